// Texts the install engine shows, UTF-8 like every text inside the program;
// they reach Windows through the wide functions.
#pragma once

namespace install::texts {

constexpr const char* kExtractCaption = "解压缩提示";
constexpr const char* kCannotOpenTarget = "压缩打开目标文件失败";
constexpr const char* kCannotWriteTarget = "写入目标文件失败";
constexpr const char* kPathTooLong = "安装路径过长";
constexpr const char* kNoInstallDir = "安装路径无效";
// A payload, the list or the checksum table failed its check; shown once.
constexpr const char* kInstallerDamaged = "安装程序已损坏，请重新下载。";

constexpr const char* kInstallErrorCaption = "安装错误";
constexpr const char* kRegistryOpenError = "注册表打开错误";

constexpr const char* kAutoStartError = "系统参数错误,不能随系统启动";

}  // namespace install::texts
