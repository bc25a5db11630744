// Texts the wizard shows. Sources are UTF-8; the build makes them GBK.
#pragma once

namespace app::texts {

constexpr const char* kProductName = "Kelvo";
// The application's name: the executable's base name, the caption of the
// preflight's messages.
constexpr const char* kAppName = "kelvo_setup";

constexpr const char* kOverwriteQuestion = "Kelvo已经安装在您的电脑上，是否覆盖旧的版本？";
constexpr const char* kOverwriteCaption = "提示";
constexpr const char* kProductRunning = "Kelvo正在运行，请先关闭之后，再安装新版本";
constexpr const char* kPathMissing = "路径不存在";
constexpr const char* kPathTooLong = "安装路径过长，请选择不超过259个字符的路径。";
constexpr const char* kDamaged = "安装程序已损坏，请重新下载。";

constexpr const char* kLicenceFace = "宋体";

}  // namespace app::texts
