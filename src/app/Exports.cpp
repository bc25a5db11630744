// The two functions the setup executable exports: another program can load
// it as a library and drive the skin through them.
#include <windows.h>

#include "DllApp.h"
#include "SkinEngine.h"

namespace skin {
ZyCImage* CreatePictureFile(const char* path);
}

extern "C" __declspec(dllexport) DllApp* getPointer(const char* layout, unsigned long layoutLength,
                                                    const char* registry, unsigned long registryLength) {
    return skin::SkinEngine::Create(layout, layoutLength, registry, registryLength, [] {
        MessageBoxA(nullptr, "iamgexml读取错误", "警告", MB_OK);
    });
}

extern "C" __declspec(dllexport) ZyCImage* createImage(const char* path) {
    return skin::CreatePictureFile(path);
}
