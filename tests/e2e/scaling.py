"""The installer at the scales people run Windows at, 100 % to 200 %.

LogPixels in the prefix sets the DPI Wine reports. The installer must draw
at it: the window, every page, every control where the layout puts it times
DPI / 96, found there by clicks, and as sharp as at 96 DPI."""
from PIL import Image

import checks
from checks import EXIT, QUESTION_CAPTION
from wizard import CHECK_BOX_IDS, CHECK_BOXES, LICENCE_TEXT, PATH_FIELD, PATH_FIELD_ID, _size, edges, is_filled, px

LICENCE_TEXT_ID = 1010
# page: {control id: its 96-DPI rectangle}; the page shows these controls.
PAGE_CONTROLS = {
    "welcome": {CHECK_BOX_IDS["agreement"]: CHECK_BOXES["agreement"]},
    "licence": {CHECK_BOX_IDS["agreement"]: CHECK_BOXES["agreement"], LICENCE_TEXT_ID: LICENCE_TEXT},
    "options": {CHECK_BOX_IDS["auto-start"]: CHECK_BOXES["auto-start"], PATH_FIELD_ID: PATH_FIELD},
    "finish": {CHECK_BOX_IDS["run now"]: CHECK_BOXES["run now"]},
}
# A line of the skin's own text and a button's label, in 96-DPI units.
AGREEMENT_TEXT = (30, 372, 150, 18)
NEXT_LABEL = (353, 373, 61, 13)  # inside the focus mark


def controls_in_place(inst, page):
    """Every real control of the page stands exactly where the layout puts it
    at this DPI (screen rectangles read by the window probe)."""
    window = inst.main()
    want = PAGE_CONTROLS[page]
    found = {}
    for top in inst.controls():
        if _size(top) != inst.main_size:
            continue
        for child in top["children"]:
            if child["id"] in want and child["visible"]:
                found[child["id"]] = child["rect"]
    for control_id, rect in want.items():
        x, y, w, h = inst.scaled(rect)
        expected = [window.x + x, window.y + y, window.x + x + w, window.y + y + h]
        assert found.get(control_id) == expected, \
            f"at {inst.dpi} DPI on the {page} page control {control_id} stands at " \
            f"{found.get(control_id)}, not at {expected}"


def open_at(road, dpi):
    road.set_dpi(dpi)
    inst = road.installer()
    inst.start()
    window = inst.main(timeout=60)  # found only at the scaled size
    inst.wait_page("welcome", shot=f"{dpi}-welcome")
    assert (window.w, window.h) == (px(511, dpi), px(401, dpi)), (window.w, window.h)
    return inst


def walk_every_page(road, dpi, installed_before):
    """Welcome to finish by clicks at the scaled places, a picture of every
    page and of the confirmation box, an install (over the earlier one: Yes
    to the question, which keeps the earlier folder; so one folder for all)."""
    inst = open_at(road, dpi)
    controls_in_place(inst, "welcome")
    inst.click("close")
    inst.wait_confirm_box(shot=f"{dpi}-confirm")
    box = inst.confirm_box()
    inst.click_box("cancel")
    inst.display.wait_window_gone("the confirmation box", box)

    inst.toggle("agreement")
    assert not inst.checked("agreement"), f"at {dpi} DPI a click at the agreement box left it checked"
    inst.toggle("agreement")
    assert inst.checked("agreement"), f"at {dpi} DPI a second click left the agreement box unchecked"

    inst.click("licence link")
    text = inst.wait_page("licence", shot=f"{dpi}-licence")
    assert is_filled(text.crop(edges(inst.scaled(LICENCE_TEXT)))), "the licence text box is empty"
    controls_in_place(inst, "licence")
    inst.click("accept")
    inst.wait_page("options", shot=f"{dpi}-options")
    controls_in_place(inst, "options")
    target = "C:\\Kelvo Scaled"
    inst.type_path(target)

    inst.click("install")
    if installed_before:
        _, box = inst.wait_message_box(QUESTION_CAPTION, shot=f"{dpi}-overwrite")
        inst.answer_message_box(box, "y")
    inst.wait_page("progress", shot=f"{dpi}-progress")
    inst.wait_page("finish", timeout=120, shot=f"{dpi}-finish")
    controls_in_place(inst, "finish")
    inst.toggle("run now")
    assert not inst.checked("run now"), f"at {dpi} DPI a click at the run-now box left it checked"
    inst.click("finish")
    code = inst.wait_exit()
    assert code == EXIT["Installed"], f"the installer exited with {code} after Finish at {dpi} DPI"
    checks.product_tree(road.session, target, road.args.stage, road.args.manifest)


def every_scale(road):
    """100, 125, 150 and 200 %, each walked page by page with an install."""
    for i, dpi in enumerate((96, 120, 144, 192)):
        walk_every_page(road, dpi, installed_before=i > 0)
        print(f"{dpi} DPI: every page in place, installed")


def whole_road_144(road):
    """The whole road of a machine without D: at 150 %: agreement given on
    the licence page, every box toggled, installed, checked, uninstalled."""
    import roads
    road.set_dpi(144)
    roads.whole_road_c_drive(road)


def transition_width(image):
    """The mean number of pixels an edge takes to go from the picture's dark
    to its light (from half its range to the top tenth), along rows and
    columns. A
    picture drawn at its size has edges a pixel or so wide; one stretched
    from a smaller picture has them wider by the stretch."""
    grey = image.convert("L")
    w, h = grey.size
    pixels = grey.load()
    lo, hi = grey.getextrema()
    assert hi - lo >= 96, f"too little contrast to measure edges ({lo}..{hi})"
    low, high = lo + (hi - lo) * 0.5, hi - (hi - lo) * 0.1
    widths = []

    def scan(values):
        last_kind, last_at = None, 0
        for i, v in enumerate(values):
            kind = "dark" if v <= low else "light" if v >= high else None
            if kind is None:
                continue
            if last_kind is not None and kind != last_kind:
                widths.append(i - last_at - 1)
            last_kind, last_at = kind, i

    for y in range(h):
        scan([pixels[x, y] for x in range(w)])
    for x in range(w):
        scan([pixels[x, y] for y in range(h)])
    assert len(widths) >= 20, f"only {len(widths)} edges found"
    return sum(widths) / len(widths)


def sharp_at_192(road):
    """At 192 DPI the skin's text and a button's label are as hard-edged as
    at 96 DPI, unlike the 96-DPI picture stretched to twice its size."""
    crops = {}
    for dpi in (96, 192):
        inst = open_at(road, dpi)
        inst.session.display.move(2, 2)  # no button lit
        image = inst.wait_page("welcome")
        for name, rect in (("text", AGREEMENT_TEXT), ("button", NEXT_LABEL)):
            crop = image.crop(edges(inst.scaled(rect)))
            crop.save(inst.shots.path(f"{dpi}-{name}"))
            crops[(dpi, name)] = crop
        inst.click("cancel")
        code = inst.wait_exit()
        assert code == EXIT["Cancelled"], f"Cancel on the welcome page exited with {code}"
    for name in ("text", "button"):
        at96, at192 = transition_width(crops[(96, name)]), transition_width(crops[(192, name)])
        small = crops[(96, name)]
        double = (small.size[0] * 2, small.size[1] * 2)
        # The softest a stretch can be: every pixel doubled.
        stretched = min(transition_width(small.resize(double, Image.NEAREST)),
                        transition_width(small.resize(double, Image.BILINEAR)))
        print(f"{name}: edge width {at96:.2f} px at 96 DPI, {at192:.2f} at 192, "
              f"{stretched:.2f} for the 96-DPI picture stretched")
        assert at192 <= at96 * 1.25 + 0.1, \
            f"the {name}'s edges at 192 DPI take {at192:.2f} px, at 96 DPI {at96:.2f}"
        assert at192 < stretched * 0.8, \
            f"the {name}'s edges at 192 DPI ({at192:.2f} px) are as soft as a stretched picture's " \
            f"({stretched:.2f})"


ROADS = {
    "every_scale": (every_scale, 500, {}),
    "whole_road_144": (whole_road_144, 240, {"drive_d": False}),
    "sharp_at_192": (sharp_at_192, 180, {}),
}
