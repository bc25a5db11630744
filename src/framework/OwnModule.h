// The module that holds the calling code: the setup executable, also when
// another program has loaded it as a library, where GetModuleHandle(nullptr)
// would name that program instead.
#pragma once

#include <windows.h>

namespace framework {

inline HMODULE OwnModule() {
    static const wchar_t kAnchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       &kAnchor, &module);
    return module;
}

}  // namespace framework
