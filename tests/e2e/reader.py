"""The installer as a screen reader finds it: every page's children with the
names a person sees, their roles and states, read from another process
through Active Accessibility; and an install done by default actions alone,
as a reader's "click" does them."""
import re

import access
import checks
from checks import C_DEFAULT, EXIT
from screen import wait_for

WIZARD = "Kelvo|#32770"
BOX = "Kelvo 安装|#32770"

# oleacc.h roles
STATIC, TEXT, LINK, PUSH, CHECK, PROGRESS, DIALOG, CLIENT = 0x29, 0x2A, 0x1E, 0x2B, 0x2C, 0x30, 0x12, 0x0A

# page: (title, [(name, role, states it has, states it has not)])
PAGES = {
    "welcome": ("欢迎安装 Kelvo", [
        ("欢迎安装 Kelvo", STATIC, (), ("focusable",)),
        ("我已阅读并已同意该软件", CHECK, ("checked", "focusable"), ("focused",)),
        ("许可协议", LINK, ("focusable",), ("focused",)),
        ("下一步", PUSH, ("focusable", "focused"), ("unavailable",)),
        ("取消", PUSH, ("focusable",), ("focused",)),
        ("最小化", PUSH, ("focusable",), ()),
        ("关闭", PUSH, ("focusable",), ()),
    ]),
    "licence": ("许可协议", [
        ("许可协议", STATIC, (), ()),
        ("在安装软件之前,请仔细阅读下面的软件协议和青少年上网引导", STATIC, (), ()),
        ("许可协议", TEXT, ("readonly", "focusable"), ("invisible",)),
        ("您接受前面许可协议的条款？", CHECK, ("checked",), ()),
        ("接受", PUSH, ("focused",), ()),
        ("取消", PUSH, (), ()),
        ("最小化", PUSH, (), ()),
        ("关闭", PUSH, (), ()),
    ]),
    "options": ("选择安装位置", [
        ("选择安装位置", STATIC, (), ()),
        ("安装位置", TEXT, ("focusable",), ("readonly",)),
        ("浏览", PUSH, (), ()),
        ("开机启动Kelvo", CHECK, ("checked",), ()),
        ("安装", PUSH, ("focused",), ()),
        ("取消", PUSH, (), ()),
        ("最小化", PUSH, (), ()),
        ("关闭", PUSH, (), ()),
    ]),
    "progress": ("正在安装", [
        ("正在安装", STATIC, (), ()),
        ("安装进度", PROGRESS, ("readonly",), ("focusable",)),
        ("取消", PUSH, ("focused",), ()),
        ("最小化", PUSH, (), ()),
        ("关闭", PUSH, (), ()),
    ]),
    "finish": ("Kelvo 已准备就绪", [
        ("Kelvo 已准备就绪", STATIC, (), ()),
        ("安装成功！", STATIC, (), ()),
        ("立即运行Kelvo！", CHECK, ("checked", "focusable"), ()),
        ("完成", PUSH, ("focused",), ()),
        ("最小化", PUSH, (), ()),
        ("关闭", PUSH, (), ()),
    ]),
}
BOX_CHILDREN = [("确定要退出 Kelvo 安装吗？", STATIC, (), ()), ("确定", PUSH, (), ("focused",)),
                ("取消", PUSH, ("focused",), ())]


def read_page(road, window, title):
    """The window's children once it reads as the page of this title."""
    def shown():
        found = access.children(road, window)
        return found if found and found[0]["name"] == title else None
    return wait_for(f"the window to read as {title!r}", shown, 30)


def check_children(found, table, where):
    own, children = found[0], found[1:]
    names = [(c["name"], c["role"]) for c in children]
    assert names == [(n, r) for n, r, _, _ in table], \
        f"{where}: the children read {names}"
    for child, (name, _, has, has_not) in zip(children, table):
        states = set(child["states"] or ())
        assert set(has) <= states, f"{where}: {name} is {sorted(states)}, not {has}"
        assert not set(has_not) & states, f"{where}: {name} is {sorted(states)}"
        if child["action"] is not None:
            assert child["role"] in (PUSH, LINK, CHECK), f"{where}: {name} has an action"
        left, top, width, height = child["rect"]
        assert width > 0 and height > 0, f"{where}: {name} has no place: {child['rect']}"
    return own


def named(found, name, role):
    return next(c for c in found[1:] if c["name"] == name and c["role"] == role)


def reader_install(road):
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    window = inst.main()
    with access.Watch(road, WIZARD) as watch:
        found = read_page(road, WIZARD, PAGES["welcome"][0])
        own = check_children(found, PAGES["welcome"][1], "welcome")
        assert own["role"] == CLIENT and own["name"] == "欢迎安装 Kelvo", own
        next_button = named(found, "下一步", PUSH)
        assert next_button["rect"] == [window.x + 348, window.y + 368, 71, 23], next_button["rect"]
        assert next_button["action"] == "按", next_button["action"]
        focused = access.focus(road, WIZARD)
        assert focused and focused["name"] == "下一步", f"the focus reads {focused}"

        # The close button asks; the box reads as a dialog; its Cancel goes back.
        access.do_default(road, WIZARD, "关闭")
        box_window = inst.wait_confirm_box(shot="confirm")
        box = read_page(road, BOX, BOX_CHILDREN[0][0])
        assert box[0]["role"] == DIALOG, box[0]
        check_children(box, BOX_CHILDREN, "confirmation box")
        access.do_default(road, BOX, "取消")
        inst.display.wait_window_gone("the confirmation box", box_window)

        access.do_default(road, WIZARD, "许可协议")
        inst.wait_page("licence", shot="licence")
        check_children(read_page(road, WIZARD, PAGES["licence"][0]), PAGES["licence"][1], "licence")
        access.do_default(road, WIZARD, "接受")
        inst.wait_page("options", shot="options")
        found = read_page(road, WIZARD, PAGES["options"][0])
        check_children(found, PAGES["options"][1], "options")
        assert named(found, "安装位置", TEXT)["value"] == C_DEFAULT, named(found, "安装位置", TEXT)
        access.do_default(road, WIZARD, "开机启动Kelvo")
        wait_for("the auto-start box to read unchecked",
                 lambda: "checked" not in (named(access.children(road, WIZARD), "开机启动Kelvo",
                                                 CHECK)["states"] or ()), 10)
        assert not inst.checked("auto-start"), "the reader's action left the box checked"

        access.do_default(road, WIZARD, "安装")
        inst.wait_page("progress", shot="progress")
        found = read_page(road, WIZARD, PAGES["progress"][0])
        check_children(found, PAGES["progress"][1], "progress")
        first = named(found, "安装进度", PROGRESS)["value"]
        assert re.fullmatch(r"\d+%", first or ""), f"the progress bar's value reads {first!r}"

        def further():
            now = access.children(road, WIZARD)
            if now[0]["name"] != PAGES["progress"][0]:
                return None
            value = named(now, "安装进度", PROGRESS)["value"]
            return value if int(value[:-1]) > int(first[:-1]) else None
        wait_for(f"the progress bar's value to rise from {first}", further, 20)
        watch.wait_event("the bar's value change",
                         lambda e: e["event"] == access.EVENT_OBJECT_VALUECHANGE and e["child"] > 0, 20)

        inst.wait_page("finish", timeout=120, shot="finish")
        check_children(read_page(road, WIZARD, PAGES["finish"][0]), PAGES["finish"][1], "finish")
        # The pages' main buttons took the focus, and readers were told.
        watch.wait_event("a focus event on a page's button",
                         lambda e: e["event"] == access.EVENT_OBJECT_FOCUS and e["child"] > 0, 10)
        road.verify_install(C_DEFAULT, auto_start=False)
        access.do_default(road, WIZARD, "完成")
        code = inst.wait_exit()
        assert code == EXIT["Installed"], f"the installer exited with {code} after the reader's Finish"
    road.tarnix_started_from(checks.product_dir(C_DEFAULT))
    road.stop_tarnix()
    road.uninstall(C_DEFAULT, before)


ROADS = {
    "reader_install": (reader_install, 300, {"drive_d": False}),
}
