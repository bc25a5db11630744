// The two functions the setup executable exports: another program can load
// it as a library and drive the skin through them.
#include <windows.h>

#include "DllApp.h"
#include "SkinEngine.h"
#include "Text.h"

namespace skin {
ZyCImage* CreatePictureFile(const char* path);
}

// When another program loads this executable as a library, the loader does
// not run its C runtime start-up, so references to data in other DLLs (the
// runtime's pseudo-relocations) are still unresolved. The relocator keeps
// its own once-only guard.
extern "C" void _pei386_runtime_relocator(void);

namespace {
void ReadyAsLibrary() { _pei386_runtime_relocator(); }
}  // namespace

namespace app {

DllApp* CreateSkinEngine(const char* layout, unsigned long layoutLength, const char* registry,
                         unsigned long registryLength, const char* overlayFile) {
    return skin::SkinEngine::Create(
        layout, layoutLength, registry, registryLength,
        [] {
            // This room speaks code page 936, as the exported interface does.
            MessageBoxW(nullptr, framework::WideFromGbk("iamgexml读取错误").c_str(),
                        framework::WideFromGbk("警告").c_str(), MB_OK);
        },
        overlayFile);
}

}  // namespace app

extern "C" __declspec(dllexport) DllApp* KELVO_EXPORT_CALL getPointer(const char* layout, unsigned long layoutLength,
                                                                      const char* registry,
                                                                      unsigned long registryLength) {
    ReadyAsLibrary();
    // The viewer, not elevated, fades its pictures with one from where it
    // runs, as it always has.
    return app::CreateSkinEngine(layout, layoutLength, registry, registryLength, "jianbian.png");
}

extern "C" __declspec(dllexport) ZyCImage* KELVO_EXPORT_CALL createImage(const char* path) {
    ReadyAsLibrary();
    return skin::CreatePictureFile(path);
}
