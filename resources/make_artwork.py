#!/usr/bin/python3
"""Draws every picture of the installer's skin and writes the two skin XML
documents. Reproducible: run it again and the files come out the same.

    /usr/bin/python3 resources/make_artwork.py   (Debian's python3-pil and
    fonts-wqy-microhei; the pictures go to resources/png, and drawn again at
    twice the size to resources/png/2x for high-DPI screens)

Every picture is drawn by a function of the scale k: coordinates are the 1x
layout's pixels times k, so the 2x picture is exactly twice the 1x one and
each frame of a strip covers the same layout area at both scales.
"""
import os
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "png")
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
SCALES = {1: OUT, 2: os.path.join(OUT, "2x")}

# One palette: a clear blue brand, soft greys, one accent for success.
BRAND = (24, 119, 242)
BRAND_DARK = (14, 84, 196)
BRAND_LIGHT = (86, 160, 250)
INK = (33, 41, 54)
MUTED = (110, 122, 140)
PAPER = (250, 251, 253)
PANEL = (241, 245, 250)
LINE = (218, 225, 234)
SUCCESS = (46, 170, 110)
WHITE = (255, 255, 255)

S = 4  # supersampling for shapes; text is drawn anti-aliased at size


def font(size, bold=False):
    return ImageFont.truetype(FONT, size, index=0)


def write(d, xy, words, size, fill, k):
    """Text at the 1x position xy, placed by its baseline: the font's ascent
    at 2x is a pixel short of twice the 1x one, which would lift 2x text."""
    baseline = xy[1] + font(size).getmetrics()[0]
    d.text((xy[0] * k, baseline * k), words, font=font(size * k), fill=fill, anchor="ls")


def block(d, x0, y0, x1, y1, fill, k):
    """The 1x pixels x0..x1, y0..y1 (both ends in, as PIL fills them), each k x k.
    A 1x line of width w at y is the block y..y+w-1; a wide line drawn at 2x
    would centre on y instead."""
    d.rectangle([x0 * k, y0 * k, (x1 + 1) * k - 1, (y1 + 1) * k - 1], fill=fill)


def vertical_gradient(w, h, top, bottom):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(h - 1, 1)
        d.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def rounded(w, h, r, fill, k, outline=None, width=1):
    """An anti-aliased rounded rectangle on a transparent picture."""
    u = S * k
    big = Image.new("RGBA", (w * u, h * u), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * u - 1, h * u - 1], radius=r * u, fill=fill,
                        outline=outline, width=width * u if outline else 0)
    return big.resize((w * k, h * k), Image.LANCZOS)


def ellipses(w, h, circles, k):
    """Soft discs (cx, cy, r, rgba) on a transparent w x h picture."""
    u = S * k
    big = Image.new("RGBA", (w * u, h * u), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    for cx, cy, r, colour in circles:
        d.ellipse([(cx - r) * u, (cy - r) * u, (cx + r) * u, (cy + r) * u], fill=colour)
    return big.resize((w * k, h * k), Image.LANCZOS)


def text_centre(d, box, text, f, fill, k):
    """Centres the text's ink in the 1x box; f is the font at scale k."""
    box = [v * k for v in box]
    l, t, r, b = d.textbbox((0, 0), text, font=f)
    x = box[0] + (box[2] - box[0] - (r - l)) / 2 - l
    y = box[1] + (box[3] - box[1] - (b - t)) / 2 - t
    d.text((x, y), text, font=f, fill=fill)


def logo(size, k):
    """The product mark: a rounded square with a bold K."""
    img = rounded(size, size, size // 4, WHITE + (255,), k)
    d = ImageDraw.Draw(img)
    text_centre(d, (0, 0, size, size), "K", font(int(size * 0.72) * k), BRAND + (255,), k)
    return img


def header(img, subtitle, k):
    w = img.width // k
    band = vertical_gradient(w * k, 67 * k, BRAND_LIGHT, BRAND)
    # Soft circles give the band depth without noise.
    deco = ellipses(w, 67, [(cx, cy, r, (255, 255, 255, a)) for cx, cy, r, a in
                            ((w - 120, -10, 90, 28), (w - 40, 60, 60, 20), (w // 2 + 40, 90, 70, 14))], k)
    band = Image.alpha_composite(band.convert("RGBA"), deco)
    band.alpha_composite(logo(34, k), (18 * k, 17 * k))
    d = ImageDraw.Draw(band)
    write(d, (62, 13), "Kelvo", 22, WHITE, k)
    write(d, (63, 41), subtitle, 12, (225, 238, 255), k)
    img.paste(band.convert("RGB"), (0, 0))


def footer(img, k):
    d = ImageDraw.Draw(img)
    w, h = img.width // k, img.height // k
    block(d, 0, 355, w, h, PANEL, k)
    block(d, 0, 355, w, 355, LINE, k)


def background(subtitle, k):
    img = Image.new("RGB", (510 * k, 400 * k), PAPER)
    header(img, subtitle, k)
    footer(img, k)
    return img


def step_bar(current, k, heading=None, height=28):
    """The wizard's steps under the header; the current one in brand blue."""
    img = Image.new("RGB", (508 * k, height * k), PAPER)
    d = ImageDraw.Draw(img)
    block(d, 0, 0, 508, 27, WHITE, k)
    block(d, 0, 27, 508, 27, LINE, k)
    steps = ["欢迎", "安装选项", "正在安装", "完成"]
    x = 24
    f = font(12)  # the 1x font lays the steps out at every scale
    for i, name in enumerate(steps):
        done, now = i < current, i == current
        colour = BRAND if now else (SUCCESS if done else MUTED)
        u = S * k
        dot = Image.new("RGBA", (14 * u, 14 * u), (0, 0, 0, 0))
        ImageDraw.Draw(dot).ellipse([0, 0, 14 * u - 1, 14 * u - 1], fill=colour + (255,))
        dot = dot.resize((14 * k, 14 * k), Image.LANCZOS)
        img.paste(dot, (x * k, 7 * k), dot)
        text_centre(d, (x, 7, x + 14, 21), str(i + 1), font(9 * k), WHITE, k)
        write(d, (x + 19, 6), name, 12, INK if now else MUTED, k)
        w = d.textlength(name, font=f)
        if now:
            block(d, x, 26, int(x + 19 + w), 27, BRAND, k)  # a 1x line of width 2 at 26
        x += int(19 + w + 16)
        if i < len(steps) - 1:
            write(d, (x - 10, 5), "›", 12, LINE, k)
            x += 6
    if heading:
        write(d, (36, 38), heading[0], 16, INK, k)
        write(d, (36, 60), heading[1], 12, MUTED, k)
    return img


def button_strip(w, h, label, primary, k):
    """Normal, hover and pressed looks side by side."""
    if primary:
        looks = [(BRAND, None, WHITE), (BRAND_LIGHT, None, WHITE), (BRAND_DARK, None, WHITE)]
    else:
        looks = [(WHITE, LINE, INK), ((236, 243, 254), BRAND_LIGHT, BRAND_DARK), ((220, 232, 250), BRAND, BRAND_DARK)]
    strip = Image.new("RGBA", (w * k * len(looks), h * k), (0, 0, 0, 0))
    for i, (fill, outline, ink) in enumerate(looks):
        face = rounded(w, h, 4, fill + (255,), k, outline + (255,) if outline else None)
        d = ImageDraw.Draw(face)
        dy = 1 if i == 2 else 0
        text_centre(d, (0, dy, w, h + dy), label, font(12 * k), ink, k)
        strip.alpha_composite(face, (w * k * i, 0))
    return strip


def link_strip(k):
    w, h = 47, 12
    strip = Image.new("RGBA", (w * k * 3, h * k), (0, 0, 0, 0))
    for i, (colour, underline) in enumerate(((BRAND, False), (BRAND_LIGHT, True), (BRAND_DARK, True))):
        cell = Image.new("RGBA", (w * k, h * k), (0, 0, 0, 0))
        d = ImageDraw.Draw(cell)
        write(d, (0, -1), "许可协议", 11, colour, k)
        if underline:
            block(d, 0, 11, 44, 11, colour, k)
        strip.alpha_composite(cell, (w * k * i, 0))
    return strip


def glyph_cell(w, h, draw_glyph, back, k):
    """draw_glyph(draw, width, height, unit) draws on the supersampled cell;
    unit is one 1x pixel there."""
    u = S * k
    big = Image.new("RGBA", (w * u, h * u), back)
    draw_glyph(ImageDraw.Draw(big), w * u, h * u, u)
    return big.resize((w * k, h * k), Image.LANCZOS)


def stroke(u):
    """The glyphs' 1.4 px stroke as the 1x drawing rounds it (5 of 4 units),
    times the scale: rounded afresh at 2x it would come out bolder."""
    return int(1.4 * S) * (u // S)


def close_strip(k):
    def cross(d, w, h, u):
        c, r = (w / 2, h / 2), 4.5 * u
        for a, b in (((-1, -1), (1, 1)), ((-1, 1), (1, -1))):
            d.line([(c[0] + a[0] * r, c[1] + a[1] * r), (c[0] + b[0] * r, c[1] + b[1] * r)], fill=WHITE, width=stroke(u))
    strip = Image.new("RGBA", (36 * k * 3, 23 * k), (0, 0, 0, 0))
    for i, back in enumerate(((0, 0, 0, 0), (232, 17, 35, 255), (180, 12, 28, 255))):
        strip.alpha_composite(glyph_cell(36, 23, cross, back, k), (36 * k * i, 0))
    return strip


def minimise_strip(k):
    """Twelve frames: rest, ten hover steps fading a light back in, pressed."""
    def bar(d, w, h, u):
        d.line([(w / 2 - 5 * u, h / 2 + 1 * u), (w / 2 + 5 * u, h / 2 + 1 * u)], fill=WHITE, width=stroke(u))
    strip = Image.new("RGBA", (31 * k * 12, 23 * k), (0, 0, 0, 0))
    for i in range(12):
        if i == 11:
            back = (255, 255, 255, 90)
        else:
            back = (255, 255, 255, int(round(56 * i / 10)))
        strip.alpha_composite(glyph_cell(31, 23, bar, back, k), (31 * k * i, 0))
    return strip


def middle_panel(k):
    """The welcome page's body: a calm panel with the product's promise."""
    img = vertical_gradient(508 * k, 260 * k, (247, 250, 255), (236, 243, 252)).convert("RGBA")
    img.alpha_composite(ellipses(508, 260, ((420, 120, 92, BRAND + (30,)), (455, 60, 40, BRAND_LIGHT + (40,)),
                                            (360, 200, 30, SUCCESS + (36,))), k))
    img.alpha_composite(rounded(64, 64, 16, BRAND + (255,), k), (388 * k, 88 * k))
    text_centre(ImageDraw.Draw(img), (388, 88, 452, 152), "K", font(46 * k), WHITE, k)
    d = ImageDraw.Draw(img)
    write(d, (36, 58), "欢迎安装 Kelvo", 24, INK, k)
    write(d, (37, 100), "轻快、安全、好用的桌面助手", 13, MUTED, k)
    for i, line in enumerate(("一键完成安装，无需额外设置", "自动保持最新，后台静默更新", "占用资源少，开机即用")):
        y = 140 + i * 26
        dot = rounded(8, 8, 4, SUCCESS + (255,), k)
        img.alpha_composite(dot, (38 * k, (y + 5) * k))
        write(d, (54, y), line, 12, INK, k)
    return img


def topbar(current, k, heading=None, height=28):
    return step_bar(current, k, heading, height)


def folder(k):
    u = S * k
    img = Image.new("RGBA", (26 * u, 24 * u), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 2 * u, 11 * u, 8 * u], radius=2 * u, fill=(245, 180, 50, 255))
    d.rounded_rectangle([0, 5 * u, 26 * u - 1, 22 * u], radius=3 * u, fill=(250, 197, 70, 255))
    d.rounded_rectangle([0, 8 * u, 26 * u - 1, 22 * u], radius=3 * u, fill=(255, 210, 90, 255))
    return img.resize((26 * k, 24 * k), Image.LANCZOS)


def finish_panel(k):
    img = Image.new("RGBA", (508 * k, 288 * k), WHITE + (255,))
    d = ImageDraw.Draw(img)
    block(d, 0, 0, 508, 27, WHITE, k)
    img.paste(step_bar(3, k), (0, 0))
    u = S * k
    circle = Image.new("RGBA", (96 * u, 96 * u), (0, 0, 0, 0))
    cd = ImageDraw.Draw(circle)
    cd.ellipse([0, 0, 96 * u - 1, 96 * u - 1], fill=SUCCESS + (40,))
    cd.ellipse([12 * u, 12 * u, 84 * u, 84 * u], fill=SUCCESS + (255,))
    cd.line([(32 * u, 49 * u), (44 * u, 61 * u), (66 * u, 37 * u)], fill=WHITE, width=7 * u, joint="curve")
    img.alpha_composite(circle.resize((96 * k, 96 * k), Image.LANCZOS), (372 * k, 70 * k))
    write(d, (56, 36), "Kelvo 已准备就绪", 18, INK, k)
    block(d, 56, 160, 452, 160, LINE, k)
    write(d, (56, 172), "感谢您选择 Kelvo。点击“完成”退出安装向导。", 12, MUTED, k)
    return img


def message_box(k):
    img = Image.new("RGB", (340 * k, 150 * k), PAPER)
    band = vertical_gradient(340 * k, 30 * k, BRAND_LIGHT, BRAND)
    img.paste(band, (0, 0))
    d = ImageDraw.Draw(img)
    write(d, (12, 7), "Kelvo 安装", 12, WHITE, k)
    block(d, 0, 112, 340, 150, PANEL, k)
    block(d, 0, 112, 340, 112, LINE, k)
    u = S * k
    icon = Image.new("RGBA", (36 * u, 36 * u), (0, 0, 0, 0))
    ImageDraw.Draw(icon).ellipse([0, 0, 36 * u - 1, 36 * u - 1], fill=(245, 166, 35, 255))
    icon = icon.resize((36 * k, 36 * k), Image.LANCZOS)
    img.paste(icon, (24 * k, 54 * k), icon)
    text_centre(d, (24, 54, 60, 90), "!", font(22 * k), WHITE, k)
    write(d, (74, 52), "确定要退出 Kelvo 安装吗？", 14, INK, k)
    write(d, (74, 76), "安装尚未完成，退出后可随时重新运行。", 12, MUTED, k)
    return img


def slide(title, line, colours, motif, k):
    img = vertical_gradient(508 * k, 267 * k, colours[0], colours[1]).convert("RGBA")
    img.alpha_composite(ellipses(508, 267, [(cx, cy, r, (255, 255, 255, 34 + 10 * i))
                                            for i, (cx, cy, r) in enumerate(motif)], k))
    d = ImageDraw.Draw(img)
    write(d, (40, 78), title, 26, WHITE, k)
    write(d, (41, 124), line, 13, (235, 243, 255), k)
    return img


def progress_track(k):
    return rounded(434, 18, 9, (226, 232, 241, 255), k)


def progress_fill(k):
    fill = Image.new("RGBA", (2 * k, 18 * k), (0, 0, 0, 0))
    strip = vertical_gradient(2 * k, 14 * k, BRAND_LIGHT, BRAND).convert("RGBA")
    fill.paste(strip, (0, 2 * k))
    return fill


def icon():
    sizes = [16, 24, 32, 48, 64, 256]
    big = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    mark = rounded(256, 256, 56, BRAND + (255,), 1)
    big.alpha_composite(mark)
    text_centre(ImageDraw.Draw(big), (0, 0, 256, 256), "K", font(180), WHITE, 1)
    big.save(os.path.join(HERE, "kelvo.ico"), sizes=[(s, s) for s in sizes])


def write_crlf_gb2312(name, text):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("gb2312"))


SYS = ('  <SystemButton pos="-68,3" id="2001" size="31,23" src="IDP_BTN_SYS_MINIMIZE" alpha="60"/>\n'
       '  <SystemButton pos="-37,3" id="2002" size="36,23" src="IDB_BTN_SYS_CLOSE" alpha="60"/>\n')


def text(pos, words, colour="0x000000"):
    return '  <Text pos="%s" text="%s" font="宋体" fsize="12" Color="%s"/>\n' % (pos, words, colour)


def button(pos, size, id, src):
    return '  <SystemButton pos="%s" id="%d" size="%s" src="%s" alpha="60"/>\n' % (pos, id, size, src)


def image(pos, src):
    return '  <image pos="%s" src="%s"/>\n' % (pos, src)


def layout():
    pages = [
        ("Page1", "100,100", "511,401", SYS + image("1,95", "MIDBK-01") + image("1,67", "TOPBAR-01")
         + button("180,375", "47,12", 2003, "IDB_XUKE") + button("348,368", "71,23", 2004, "IDB_BUTTON_NEXT")
         + button("427,368", "71,23", 2005, "IDB_BUTTON_CASLL") + text("32,375", "我已阅读并已同意该软件")),
        ("Page2", "0,0", "511,401", SYS + image("1,67", "TOPBAR-02") + image("37,144", "IMAGE_FLODER")
         + text("60,200", "开机启动Kelvo", "0x0") + button("402,145", "70,25", 2000, "IDB_BUTTON_LIULAN")
         + button("348,368", "71,23", 2006, "IDB_BUTTON_INSTALL") + button("427,368", "71,23", 2007, "IDB_BUTTON_CASLL")),
        ("Page3", "0,0", "511,401", SYS + image("1,67", "TOPBAR-03") + button("427,368", "71,23", 2020, "IDB_BUTTON_CASLL")),
        ("Page4", "0,0", "511,401", image("0,0", "GBK_02") + image("1,67", "BG_04") + SYS
         + text("57,133", "安装成功！") + text("77,167", "立即运行Kelvo！") + button("427,368", "71,23", 4002, "IDB_FINDISH")),
        ("Page5", "0,0", "511,401", SYS + image("1,95", "MIDBK-01")
         + text("16,109", "在安装软件之前,请仔细阅读下面的软件协议和青少年上网引导")
         + text("32,375", "您接受前面许可协议的条款？") + button("348,368", "71,23", 1001, "IDB_BUTTON_ACCEPT")
         + button("427,368", "71,23", 1002, "IDB_BUTTON_CASLL")),
        ("Page6", "0,0", "340,150", SYS + image("0,0", "IDB_MessageBK") + button("185,122", "71,23", 6001, "IDB_ENTER")
         + button("263,122", "71,23", 6002, "IDB_BUTTON_CASLL")),
    ]
    doc = '<?xml version="1.0" encoding="gb2312"?>\n<window src="IDB_GBK">\n'
    for name, pos, size, body in pages:
        doc += '<%s pos="%s" size="%s" style="5">\n%s</%s>\n' % (name, pos, size, body, name)
    doc += "</window>\n"
    write_crlf_gb2312("skin.xml", doc)


REGISTRY = [("IDB_GBK", 149), ("IDP_BTN_SYS_MINIMIZE", 151), ("IDB_BTN_SYS_CLOSE", 150), ("MIDBK-01", 152),
            ("IDB_XUKE", 154), ("IDB_BUTTON_NEXT", 155), ("IDB_BUTTON_CASLL", 156), ("TOPBAR-01", 157),
            ("TOPBAR-02", 159), ("IDB_BUTTON_INSTALL", 160), ("IMAGE_FLODER", 161), ("IDB_BUTTON_LIULAN", 162),
            ("TOPBAR-03", 163), ("IDB_BUTTON_ACCEPT", 164), ("BG_04", 165), ("GBK_02", 166), ("IDB_FINDISH", 167),
            ("IDB_MessageBK", 168), ("IDB_ENTER", 169)]


def registry():
    doc = '<?xml version="1.0" encoding="gb2312"?>\n<MyImage>\n'
    for id, number in REGISTRY:
        doc += '  <image id="%s" path="%d"/>\n' % (id, number)
    doc += "</MyImage>\n"
    write_crlf_gb2312("images.xml", doc)


SLIDES = [("极速启动", "打开即用，常用功能一步直达", (BRAND_LIGHT, BRAND_DARK), ((430, 60, 110), (380, 220, 60))),
          ("安全守护", "实时防护，您的数据只属于您", ((72, 196, 150), (30, 140, 100)), ((440, 200, 120), (360, 40, 50))),
          ("自动更新", "新功能悄然送达，不打扰您的工作", ((140, 120, 250), (84, 70, 200)), ((80, 230, 90), (450, 50, 70))),
          ("云端同步", "多台电脑，同一份设置与文件", ((255, 160, 80), (232, 100, 60)), ((420, 130, 100), (300, 250, 40)))]

# Resource number -> the picture at scale k.
PICTURES = [
    (149, lambda k: background("安装向导", k)),
    (166, lambda k: background("安装完成", k)),
    (150, close_strip),
    (151, minimise_strip),
    (152, middle_panel),
    (154, link_strip),
    (155, lambda k: button_strip(71, 23, "下一步", True, k)),
    (156, lambda k: button_strip(71, 23, "取消", False, k)),
    (157, lambda k: topbar(0, k)),
    (159, lambda k: topbar(1, k, ("选择安装位置", "Kelvo 将安装到下面的文件夹，点击“浏览”可选择其他位置。"), 96)),
    (160, lambda k: button_strip(71, 23, "安装", True, k)),
    (161, folder),
    (162, lambda k: button_strip(70, 25, "浏览", False, k)),
    (163, lambda k: topbar(2, k)),
    (164, lambda k: button_strip(71, 23, "接受", True, k)),
    (165, finish_panel),
    (167, lambda k: button_strip(71, 23, "完成", True, k)),
    (168, message_box),
    (169, lambda k: button_strip(71, 23, "确定", True, k)),
] + [(141 + i, lambda k, s=s: slide(*s, k)) for i, s in enumerate(SLIDES)] + [
    (146, progress_track),
    (147, progress_fill),
]


def main():
    for folder_path in SCALES.values():
        os.makedirs(folder_path, exist_ok=True)
    for number, draw in PICTURES:
        sizes = {}
        for k, folder_path in SCALES.items():
            img = draw(k)
            sizes[k] = img.size
            img.save(os.path.join(folder_path, "%d.png" % number), optimize=True)
        # The program scales by this ratio: frame n of a strip must cover the
        # same layout area at every scale.
        for k, (w, h) in sizes.items():
            assert (w, h) == (sizes[1][0] * k, sizes[1][1] * k), (number, k, w, h)
    icon()
    layout()
    registry()


if __name__ == "__main__":
    main()
