// What a screen reader calls the wizard's controls and pages where the skin
// only has a picture: the texts drawn on them. Check boxes take the skin
// text beside them; the other texts are read as the skin holds them.
#pragma once

#include "ResourceIds.h"

namespace names {

enum class Role { Button, Link, CheckBox, Edit, ReadOnlyText };

struct ControlName {
    int id;
    const char* name;  // UTF-8; null: the page's text beside the control
    Role role;
};

inline constexpr ControlName kControls[] = {
    {IDS_NEXT, "下一步", Role::Button},
    {IDS_WELCOME_CANCEL, "取消", Role::Button},
    {IDS_LICENCE_LINK, "许可协议", Role::Link},
    {IDS_ACCEPT, "接受", Role::Button},
    {IDS_LICENCE_CANCEL, "取消", Role::Button},
    {IDS_BROWSE, "浏览", Role::Button},
    {IDS_INSTALL, "安装", Role::Button},
    {IDS_OPTIONS_CANCEL, "取消", Role::Button},
    {IDS_PROGRESS_CANCEL, "取消", Role::Button},
    {IDS_FINISH, "完成", Role::Button},
    {IDS_CONFIRM_OK, "确定", Role::Button},
    {IDS_CONFIRM_CANCEL, "取消", Role::Button},
    {IDS_MINIMISE, "最小化", Role::Button},
    {IDS_CLOSE, "关闭", Role::Button},
    {IDC_AGREE, nullptr, Role::CheckBox},
    {IDC_AUTO_START, nullptr, Role::CheckBox},
    {IDC_RUN_NOW, nullptr, Role::CheckBox},
    {IDC_INSTALL_PATH, "安装位置", Role::Edit},
    {IDC_LICENCE_TEXT, "许可协议", Role::ReadOnlyText},
};

struct PageName {
    int page;
    const char* title;  // what the page's header picture says
};

inline constexpr PageName kPages[] = {
    {PAGE_WELCOME, "欢迎安装 Kelvo"},
    {PAGE_OPTIONS, "选择安装位置"},
    {PAGE_PROGRESS, "正在安装"},
    {PAGE_FINISH, "Kelvo 已准备就绪"},
    {PAGE_LICENCE, "许可协议"},
    {PAGE_CONFIRM, "确定要退出 Kelvo 安装吗？"},
};

// The confirmation box's caption, drawn in its picture: the window's name.
inline constexpr const char* kConfirmCaption = "Kelvo 安装";

// Default actions, as a reader says them.
inline constexpr const char* kPress = "按";
inline constexpr const char* kJump = "跳转";
inline constexpr const char* kCheck = "选中";
inline constexpr const char* kUncheck = "清除";
inline constexpr const char* kProgressName = "安装进度";

}  // namespace names
