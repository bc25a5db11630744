/*
 * Goes through the resources of the running executable and stops at the first that is missing or
 * fails its check. The release settings come first and are handed to the caller; the image
 * registry then supplies the numbers of the skin pictures to look up. Every picture passes through
 * the same chunk check, while the payload checksums are only read.
 */
#include "OwnResources.h"

#include <windows.h>

#include <tinyxml.h>

#include <memory>
#include <vector>

#include "ImageRegistry.h"
#include "guards/InstallLog.h"
#include "InstallRun.h"
#include "payload/PayloadChecksums.h"
#include "PngCodec.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace app {
namespace {

// Intact chunks, checked without decoding: the wizard decodes them anyway,
// and start-up time matters.
bool IsPng(HMODULE module, int id) {
    framework::ResourceBytes bytes;
    // The range is tested before the cast, which would cut a larger number to 16 bits: 65537 would
    // become 1 and could find another picture.
    return id > 0 && id <= 0xFFFF && framework::FindResourceBytes(module, static_cast<WORD>(id), "PNG", bytes) &&
           kit::PngChunksAreWhole(bytes.data, bytes.size);
}

bool ParsesWithRoot(const framework::ResourceBytes& bytes) {
    // Parse reads up to a terminating zero, which resource bytes need not have; the copy adds one.
    const std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    return !document.Error() && document.RootElement();
}

bool ReadReleaseSettings(HMODULE module, install::ReleaseSettings& release) {
    framework::ResourceBytes bytes;
    // Stays the logged reason when the lookup fails, because the parser that would replace it is
    // then skipped.
    std::string error = "missing";
    if (framework::FindResourceBytes(module, IDR_RELEASE_SETTINGS, "RELEASE", bytes) &&
        install::ParseReleaseSettings(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size), release,
                                      error))
        return true;
    install::LogLine("failure: the installer is damaged: its release settings: " + error);
    return false;
}

}  // namespace

bool OwnResourcesAreWhole(install::ReleaseSettings& release) {
    HMODULE module = GetModuleHandleW(nullptr);
    // Fills release before the other checks, so it can hold settings even when false is returned
    // later.
    if (!ReadReleaseSettings(module, release)) return false;
    framework::ResourceBytes bytes;
    for (WORD id : {WORD{IDD_MAIN}, WORD{IDD_CONFIRM_QUIT}})
        if (!framework::FindResourceBytes(module, id, RT_DIALOG, bytes)) return false;
    if (!framework::FindResourceBytes(module, IDI_APP, RT_GROUP_ICON, bytes)) return false;
    if (!framework::FindResourceBytes(module, IDR_LICENCE_TEXT, "txt", bytes) || bytes.size == 0) return false;

    framework::ResourceBytes layout, registry;
    if (!framework::FindResourceBytes(module, IDR_SKIN_LAYOUT, "xml", layout) || !ParsesWithRoot(layout))
        return false;
    if (!framework::FindResourceBytes(module, IDR_IMAGE_REGISTRY, "xml", registry)) return false;
    std::vector<std::unique_ptr<skin::ImageEntry>> entries;
    // An empty registry is refused here, since the loop below would have nothing to check and
    // would let it pass.
    if (!skin::ParseImageRegistry(reinterpret_cast<const char*>(registry.data), registry.size, entries) ||
        entries.empty())
        return false;
    for (const auto& entry : entries)
        if (!IsPng(module, skin::ResourceNumber(entry->path))) return false;

    // The payloads themselves are checked as they decode.
    install::PayloadChecksums sums;
    if (!install::ReadPayloadChecksums(module, sums)) return false;

    // The slides must have consecutive numbers from IDP_SLIDE_FIRST, or this loop looks up the
    // wrong ones.
    for (int i = 0; i < IDP_SLIDE_COUNT; ++i)
        if (!IsPng(module, IDP_SLIDE_FIRST + i)) return false;
    return IsPng(module, IDP_BAR_BACKGROUND) && IsPng(module, IDP_BAR_FILL);
}

}  // namespace app
