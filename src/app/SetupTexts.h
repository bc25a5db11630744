// Texts the wizard shows. Sources are UTF-8; the build makes them GBK.
#pragma once

#include "InstallTexts.h"

namespace app::texts {

constexpr const char* kProductName = "Kelvo";
// The application's name: the executable's base name, the caption of the
// preflight's messages.
constexpr const char* kAppName = "kelvo_setup";

constexpr const char* kOverwriteQuestion = "Kelvo已经安装在您的电脑上，是否覆盖旧的版本？";
constexpr const char* kQuestionCaption = "提示";
constexpr const char* kOverwriteCaption = kQuestionCaption;
constexpr const char* kProductRunning = "Kelvo正在运行，请先关闭之后，再安装新版本";
constexpr const char* kPathMissing = "路径不存在";
constexpr const char* kPathInvalid = "安装路径含有Windows不允许的字符（< > \" | ? * :）或名称，请重新选择。";
constexpr const char* kPathTooLong = "安装路径过长，请选择不超过259个字符的路径。";
constexpr const char* kPathIsFile = "安装路径是一个文件，不是文件夹，请重新选择。";
constexpr const char* kPathLinked =
    "安装路径中有文件夹是链接（联接点、符号链接或装入点），为了安全不能安装到这里，请选择其他路径。";
constexpr const char* kPathNotTrusted =
    "安装路径中有文件夹可以被其他用户更改，为了安全不能安装到这里，请选择其他路径。";
constexpr const char* kRootNotTrusted =
    "该磁盘的根目录允许其他用户删除或移走其中的文件夹，为了安全不能安装到这里，请选择其他磁盘。";
constexpr const char* kDriveNotTrusted =
    "该磁盘不是本机的固定磁盘，或不能保存访问权限（如U盘、存储卡、光盘或FAT格式），请选择其他磁盘。";
// The same words as the install run's, whichever finds the damage.
constexpr const char* kDamaged = install::texts::kInstallerDamaged;
constexpr const char* kCancelQuestion = "确定要取消安装吗？";
constexpr const char* kNoBackup = "无法在安装目录所在的磁盘上写入，安装未开始。";

// Followed by the backup folder's path on a line of its own.
constexpr const char* kUndoIncomplete =
    "安装未能完全撤销，原来的文件保存在下面的文件夹中。请关闭正在使用Kelvo文件的程序，"
    "再运行一次安装程序，它会先恢复原来的安装：\n";
constexpr const char* kRecoveryRefused =
    "上次未完成的安装留下的记录无法核对，安装程序不会撤销或覆盖它，原来的文件保存在下面的文件夹中。"
    "请管理员检查该文件夹：\n";
constexpr const char* kRecoveryPending =
    "上次未完成的安装还未能撤销，原来的文件保存在下面的文件夹中。请关闭正在使用Kelvo文件的程序后"
    "再运行安装程序：\n";

constexpr const char* kAnotherInstaller = "另一个Kelvo安装或卸载程序正在运行，请等它结束后再试。";
constexpr const char* kNeedsAdministrator = "安装Kelvo需要管理员权限，请以管理员身份运行安装程序。";

constexpr const char* kLicenceFace = "宋体";

constexpr const char* kUsage =
    "用法：kelvo_setup.exe [/S] [/NOAUTOSTART] [/LOG=日志文件] [/D=安装目录]\n\n"
    "/S\t静默安装，不显示任何窗口\n"
    "/NOAUTOSTART\t不设置开机启动\n"
    "/LOG=文件\t把安装过程写入日志文件（UTF-8）\n"
    "/D=目录\t安装目录，须为完整路径，放在最后\n"
    "/?\t显示本说明\n\n"
    "退出代码：0 已安装；1 用户取消；2 Kelvo正在运行；3 安装目录无效；"
    "4 安装程序已损坏；5 文件无法写入；6 注册表无法写入；7 命令行参数无效；8 另一个安装或卸载程序正在运行；"
    "740 需要管理员权限";

}  // namespace app::texts
