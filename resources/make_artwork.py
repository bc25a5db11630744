#!/usr/bin/python3
"""Draws every picture of the installer's skin and writes the two skin XML
documents. Reproducible: run it again and the files come out the same.

    /usr/bin/python3 resources/make_artwork.py   (Debian's python3-pil and
    fonts-wqy-microhei; the pictures go to resources/png)
"""
import os
from PIL import Image, ImageDraw, ImageFont, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "png")
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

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


def save(img, number):
    img.save(os.path.join(OUT, "%d.png" % number), optimize=True)


def vertical_gradient(w, h, top, bottom):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(h - 1, 1)
        d.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def rounded(w, h, r, fill, outline=None, width=1):
    """An anti-aliased rounded rectangle on a transparent picture."""
    big = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * S - 1, h * S - 1], radius=r * S, fill=fill,
                        outline=outline, width=width * S if outline else 0)
    return big.resize((w, h), Image.LANCZOS)


def text_centre(d, box, text, f, fill):
    l, t, r, b = d.textbbox((0, 0), text, font=f)
    x = box[0] + (box[2] - box[0] - (r - l)) / 2 - l
    y = box[1] + (box[3] - box[1] - (b - t)) / 2 - t
    d.text((x, y), text, font=f, fill=fill)


def logo(size):
    """The product mark: a rounded square with a bold K."""
    img = rounded(size, size, size // 4, WHITE + (255,))
    d = ImageDraw.Draw(img)
    text_centre(d, (0, 0, size, size), "K", font(int(size * 0.72)), BRAND + (255,))
    return img


def header(img, subtitle):
    w = img.width
    band = vertical_gradient(w, 67, BRAND_LIGHT, BRAND)
    # Soft circles give the band depth without noise.
    deco = Image.new("RGBA", (w * S, 67 * S), (0, 0, 0, 0))
    dd = ImageDraw.Draw(deco)
    for cx, cy, r, a in ((w - 120, -10, 90, 28), (w - 40, 60, 60, 20), (w // 2 + 40, 90, 70, 14)):
        dd.ellipse([(cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S], fill=(255, 255, 255, a))
    band = Image.alpha_composite(band.convert("RGBA"), deco.resize((w, 67), Image.LANCZOS))
    band.alpha_composite(logo(34), (18, 17))
    d = ImageDraw.Draw(band)
    d.text((62, 13), "Kelvo", font=font(22), fill=WHITE)
    d.text((63, 41), subtitle, font=font(12), fill=(225, 238, 255))
    img.paste(band.convert("RGB"), (0, 0))


def footer(img):
    d = ImageDraw.Draw(img)
    d.rectangle([0, 355, img.width, img.height], fill=PANEL)
    d.line([(0, 355), (img.width, 355)], fill=LINE)


def background(subtitle):
    img = Image.new("RGB", (510, 400), PAPER)
    header(img, subtitle)
    footer(img)
    return img


def step_bar(current, heading=None, height=28):
    """The wizard's steps under the header; the current one in brand blue."""
    img = Image.new("RGB", (508, height), PAPER)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 508, 27], fill=WHITE)
    d.line([(0, 27), (508, 27)], fill=LINE)
    steps = ["欢迎", "安装选项", "正在安装", "完成"]
    x = 24
    f = font(12)
    for i, name in enumerate(steps):
        done, now = i < current, i == current
        colour = BRAND if now else (SUCCESS if done else MUTED)
        dot = Image.new("RGBA", (14 * S, 14 * S), (0, 0, 0, 0))
        ImageDraw.Draw(dot).ellipse([0, 0, 14 * S - 1, 14 * S - 1], fill=colour + (255,))
        img.paste(dot.resize((14, 14), Image.LANCZOS), (x, 7), dot.resize((14, 14), Image.LANCZOS))
        text_centre(d, (x, 7, x + 14, 21), str(i + 1), font(9), WHITE)
        d.text((x + 19, 6), name, font=f, fill=INK if now else MUTED)
        w = d.textlength(name, font=f)
        if now:
            d.line([(x, 26), (x + 19 + w, 26)], fill=BRAND, width=2)
        x += int(19 + w + 16)
        if i < len(steps) - 1:
            d.text((x - 10, 5), "›", font=f, fill=LINE)
            x += 6
    if heading:
        d.text((36, 38), heading[0], font=font(16), fill=INK)
        d.text((36, 60), heading[1], font=font(12), fill=MUTED)
    return img


def button_strip(w, h, label, primary, frames=3):
    """Normal, hover and pressed looks side by side."""
    strip = Image.new("RGBA", (w * frames, h), (0, 0, 0, 0))
    if primary:
        looks = [(BRAND, None, WHITE), (BRAND_LIGHT, None, WHITE), (BRAND_DARK, None, WHITE)]
    else:
        looks = [(WHITE, LINE, INK), ((236, 243, 254), BRAND_LIGHT, BRAND_DARK), ((220, 232, 250), BRAND, BRAND_DARK)]
    for i, (fill, outline, ink) in enumerate(looks):
        face = rounded(w, h, 4, fill + (255,), outline + (255,) if outline else None)
        d = ImageDraw.Draw(face)
        dy = 1 if i == 2 else 0
        text_centre(d, (0, dy, w, h + dy), label, font(12), ink)
        strip.alpha_composite(face, (w * i, 0))
    return strip


def link_strip():
    w, h = 47, 12
    strip = Image.new("RGBA", (w * 3, h), (0, 0, 0, 0))
    for i, (colour, underline) in enumerate(((BRAND, False), (BRAND_LIGHT, True), (BRAND_DARK, True))):
        cell = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        d = ImageDraw.Draw(cell)
        d.text((0, -1), "许可协议", font=font(11), fill=colour)
        if underline:
            d.line([(0, 11), (44, 11)], fill=colour)
        strip.alpha_composite(cell, (w * i, 0))
    return strip


def glyph_cell(w, h, draw_glyph, back):
    big = Image.new("RGBA", (w * S, h * S), back)
    draw_glyph(ImageDraw.Draw(big), w * S, h * S)
    return big.resize((w, h), Image.LANCZOS)


def close_strip():
    def cross(d, w, h):
        c, r = (w / 2, h / 2), 4.5 * S
        for a, b in (((-1, -1), (1, 1)), ((-1, 1), (1, -1))):
            d.line([(c[0] + a[0] * r, c[1] + a[1] * r), (c[0] + b[0] * r, c[1] + b[1] * r)], fill=WHITE, width=int(1.4 * S))
    strip = Image.new("RGBA", (36 * 3, 23), (0, 0, 0, 0))
    for i, back in enumerate(((0, 0, 0, 0), (232, 17, 35, 255), (180, 12, 28, 255))):
        strip.alpha_composite(glyph_cell(36, 23, cross, back), (36 * i, 0))
    return strip


def minimise_strip():
    """Twelve frames: rest, ten hover steps fading a light back in, pressed."""
    def bar(d, w, h):
        d.line([(w / 2 - 5 * S, h / 2 + 1 * S), (w / 2 + 5 * S, h / 2 + 1 * S)], fill=WHITE, width=int(1.4 * S))
    strip = Image.new("RGBA", (31 * 12, 23), (0, 0, 0, 0))
    for i in range(12):
        if i == 11:
            back = (255, 255, 255, 90)
        else:
            back = (255, 255, 255, int(round(56 * i / 10)))
        strip.alpha_composite(glyph_cell(31, 23, bar, back), (31 * i, 0))
    return strip


def middle_panel():
    """The welcome page's body: a calm panel with the product's promise."""
    img = vertical_gradient(508, 260, (247, 250, 255), (236, 243, 252)).convert("RGBA")
    deco = Image.new("RGBA", (508 * S, 260 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(deco)
    for cx, cy, r, colour in ((420, 120, 92, BRAND + (30,)), (455, 60, 40, BRAND_LIGHT + (40,)), (360, 200, 30, SUCCESS + (36,))):
        d.ellipse([(cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S], fill=colour)
    img.alpha_composite(deco.resize((508, 260), Image.LANCZOS))
    img.alpha_composite(rounded(64, 64, 16, BRAND + (255,)), (388, 88))
    text_centre(ImageDraw.Draw(img), (388, 88, 452, 152), "K", font(46), WHITE)
    d = ImageDraw.Draw(img)
    d.text((36, 58), "欢迎安装 Kelvo", font=font(24), fill=INK)
    d.text((37, 100), "轻快、安全、好用的桌面助手", font=font(13), fill=MUTED)
    for i, line in enumerate(("一键完成安装，无需额外设置", "自动保持最新，后台静默更新", "占用资源少，开机即用")):
        y = 140 + i * 26
        dot = rounded(8, 8, 4, SUCCESS + (255,))
        img.alpha_composite(dot, (38, y + 5))
        d.text((54, y), line, font=font(12), fill=INK)
    return img


def topbar(current, heading=None, height=28):
    return step_bar(current, heading, height)


def folder():
    img = Image.new("RGBA", (26 * S, 24 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 2 * S, 11 * S, 8 * S], radius=2 * S, fill=(245, 180, 50, 255))
    d.rounded_rectangle([0, 5 * S, 26 * S - 1, 22 * S], radius=3 * S, fill=(250, 197, 70, 255))
    d.rounded_rectangle([0, 8 * S, 26 * S - 1, 22 * S], radius=3 * S, fill=(255, 210, 90, 255))
    return img.resize((26, 24), Image.LANCZOS)


def finish_panel():
    img = Image.new("RGBA", (508, 288), WHITE + (255,))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 508, 27], fill=WHITE)
    step = step_bar(3)
    img.paste(step, (0, 0))
    circle = Image.new("RGBA", (96 * S, 96 * S), (0, 0, 0, 0))
    cd = ImageDraw.Draw(circle)
    cd.ellipse([0, 0, 96 * S - 1, 96 * S - 1], fill=SUCCESS + (40,))
    cd.ellipse([12 * S, 12 * S, 84 * S, 84 * S], fill=SUCCESS + (255,))
    cd.line([(32 * S, 49 * S), (44 * S, 61 * S), (66 * S, 37 * S)], fill=WHITE, width=7 * S, joint="curve")
    img.alpha_composite(circle.resize((96, 96), Image.LANCZOS), (372, 70))
    d.text((56, 36), "Kelvo 已准备就绪", font=font(18), fill=INK)
    d.line([(56, 160), (452, 160)], fill=LINE)
    d.text((56, 172), "感谢您选择 Kelvo。点击“完成”退出安装向导。", font=font(12), fill=MUTED)
    return img


def message_box():
    img = Image.new("RGB", (340, 150), PAPER)
    band = vertical_gradient(340, 30, BRAND_LIGHT, BRAND)
    img.paste(band, (0, 0))
    d = ImageDraw.Draw(img)
    d.text((12, 7), "Kelvo 安装", font=font(12), fill=WHITE)
    d.rectangle([0, 112, 340, 150], fill=PANEL)
    d.line([(0, 112), (340, 112)], fill=LINE)
    icon = Image.new("RGBA", (36 * S, 36 * S), (0, 0, 0, 0))
    ImageDraw.Draw(icon).ellipse([0, 0, 36 * S - 1, 36 * S - 1], fill=(245, 166, 35, 255))
    icon = icon.resize((36, 36), Image.LANCZOS)
    img.paste(icon, (24, 54), icon)
    text_centre(d, (24, 54, 60, 90), "!", font(22), WHITE)
    d.text((74, 52), "确定要退出 Kelvo 安装吗？", font=font(14), fill=INK)
    d.text((74, 76), "安装尚未完成，退出后可随时重新运行。", font=font(12), fill=MUTED)
    return img


def slide(title, line, colours, motif):
    img = vertical_gradient(508, 267, colours[0], colours[1]).convert("RGBA")
    deco = Image.new("RGBA", (508 * S, 267 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(deco)
    for i, (cx, cy, r) in enumerate(motif):
        d.ellipse([(cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S], fill=(255, 255, 255, 34 + 10 * i))
    img.alpha_composite(deco.resize((508, 267), Image.LANCZOS))
    d = ImageDraw.Draw(img)
    d.text((40, 78), title, font=font(26), fill=WHITE)
    d.text((41, 124), line, font=font(13), fill=(235, 243, 255))
    return img


def progress_pictures():
    track = rounded(434, 18, 9, (226, 232, 241, 255))
    fill = Image.new("RGBA", (2, 18), (0, 0, 0, 0))
    strip = vertical_gradient(2, 14, BRAND_LIGHT, BRAND).convert("RGBA")
    fill.paste(strip, (0, 2))
    return track, fill


def icon():
    sizes = [16, 24, 32, 48, 64, 256]
    big = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    mark = rounded(256, 256, 56, BRAND + (255,))
    big.alpha_composite(mark)
    text_centre(ImageDraw.Draw(big), (0, 0, 256, 256), "K", font(180), WHITE)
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


def main():
    os.makedirs(OUT, exist_ok=True)
    save(background("安装向导"), 149)
    save(background("安装完成"), 166)
    save(close_strip(), 150)
    save(minimise_strip(), 151)
    save(middle_panel(), 152)
    save(link_strip(), 154)
    save(button_strip(71, 23, "下一步", True), 155)
    save(button_strip(71, 23, "取消", False), 156)
    save(topbar(0), 157)
    save(topbar(1, ("选择安装位置", "Kelvo 将安装到下面的文件夹，点击“浏览”可选择其他位置。"), 96), 159)
    save(button_strip(71, 23, "安装", True), 160)
    save(folder(), 161)
    save(button_strip(70, 25, "浏览", False), 162)
    save(topbar(2), 163)
    save(button_strip(71, 23, "接受", True), 164)
    save(finish_panel(), 165)
    save(button_strip(71, 23, "完成", True), 167)
    save(message_box(), 168)
    save(button_strip(71, 23, "确定", True), 169)
    slides = [("极速启动", "打开即用，常用功能一步直达", (BRAND_LIGHT, BRAND_DARK), ((430, 60, 110), (380, 220, 60))),
              ("安全守护", "实时防护，您的数据只属于您", ((72, 196, 150), (30, 140, 100)), ((440, 200, 120), (360, 40, 50))),
              ("自动更新", "新功能悄然送达，不打扰您的工作", ((140, 120, 250), (84, 70, 200)), ((80, 230, 90), (450, 50, 70))),
              ("云端同步", "多台电脑，同一份设置与文件", ((255, 160, 80), (232, 100, 60)), ((420, 130, 100), (300, 250, 40)))]
    for i, (title, line, colours, motif) in enumerate(slides):
        save(slide(title, line, colours, motif), 141 + i)
    track, fill = progress_pictures()
    save(track, 146)
    save(fill, 147)
    icon()
    layout()
    registry()


if __name__ == "__main__":
    main()
