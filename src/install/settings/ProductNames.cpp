/*
 * Pairs the names of the web link files with their addresses, and spells the install directory the
 * way the shortcuts need it, without a trailing backslash.
 */
#include "settings/ProductNames.h"

#include "paths/InstallPath.h"

namespace install {

std::array<WebLink, 4> ProductWebLinks(const std::string& base) {
    return {{
        {"\\访问Kelvo官网.url", base},
        {"\\帮助中心.url", base + "/helpCenter/com_introduce.html"},
        {"\\意见反馈.url", base + "/obj/leaveMsg_list.asp"},
        {"\\Norvane开放平台.url", base + "/obj/flatform_login.asp"},
    }};
}

std::string ShortcutInstallDir(std::string dir) {
    CutTrailingBackslash(dir);
    return dir;
}

}  // namespace install
