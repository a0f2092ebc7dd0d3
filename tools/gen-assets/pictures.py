"""Deterministic PNG artwork for the shipped assets: catalog tiles, logo, card."""
import io
import math
import os

from PIL import Image, ImageDraw, ImageFont

SCALE = 4  # draw large, then downsample for smooth edges
FONT_DIRS = ("/usr/share/fonts/truetype/dejavu",)


def _font(size, bold=True):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return None


def _hex(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def _mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def _gradient(size, c0, c1, angle_deg=35.0):
    """Linear gradient across the image at the given angle."""
    w, h = size
    # a 256-step ramp stretched over a square that covers the image at any angle
    ramp = Image.new("RGB", (256, 1))
    ramp.putdata([_mix(c0, c1, i / 255.0) for i in range(256)])
    diag = int(math.hypot(w, h)) + 2
    band = ramp.resize((diag, diag), Image.BILINEAR)
    band = band.rotate(-angle_deg, resample=Image.BILINEAR, expand=False)
    left = (diag - w) // 2
    top = (diag - h) // 2
    return band.crop((left, top, left + w, top + h))


def _finish(img, size, colors=None):
    out = img.resize(size, Image.LANCZOS)
    if colors:
        if out.mode == "RGBA":
            out = out.quantize(colors=colors, method=Image.FASTOCTREE, dither=Image.NONE)
        else:
            out = out.convert("RGB").quantize(colors=colors, method=Image.MEDIANCUT,
                                              dither=Image.NONE)
    buf = io.BytesIO()
    out.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


# --- glyphs -------------------------------------------------------------------
# Each glyph paints into the square (x, y, s) with colour `c` and stroke `w`.

def _g_bars(d, x, y, s, c, w):
    n = 4
    gap = s * 0.08
    bw = (s - gap * (n + 1)) / n
    for i in range(n):
        hgt = s * (0.3 + 0.17 * i)
        bx = x + gap + i * (bw + gap)
        d.rounded_rectangle([bx, y + s - hgt, bx + bw, y + s], radius=bw * 0.2, fill=c)


def _g_cylinder(d, x, y, s, c, w):
    rx0, rx1 = x + s * 0.12, x + s * 0.88
    eh = s * 0.22
    for k in range(3):
        top = y + s * 0.06 + k * s * 0.27
        d.ellipse([rx0, top, rx1, top + eh], outline=c, width=w)
        d.line([rx0, top + eh / 2, rx0, top + eh / 2 + s * 0.27], fill=c, width=w)
        d.line([rx1, top + eh / 2, rx1, top + eh / 2 + s * 0.27], fill=c, width=w)
    bottom = y + s * 0.06 + 3 * s * 0.27
    d.arc([rx0, bottom - eh / 2 + 1, rx1, bottom + eh / 2], 0, 180, fill=c, width=w)


def _g_shield(d, x, y, s, c, w):
    pts = [(x + s * 0.5, y + s * 0.04), (x + s * 0.9, y + s * 0.18), (x + s * 0.86, y + s * 0.55),
           (x + s * 0.5, y + s * 0.96), (x + s * 0.14, y + s * 0.55), (x + s * 0.1, y + s * 0.18)]
    d.polygon(pts, outline=c, width=w)
    d.line([(x + s * 0.3, y + s * 0.5), (x + s * 0.45, y + s * 0.65), (x + s * 0.72, y + s * 0.35)],
           fill=c, width=w, joint="curve")


def _g_nodes(d, x, y, s, c, w):
    pts = [(0.5, 0.5), (0.15, 0.18), (0.85, 0.18), (0.15, 0.82), (0.85, 0.82)]
    pts = [(x + px * s, y + py * s) for px, py in pts]
    for p in pts[1:]:
        d.line([pts[0], p], fill=c, width=w)
    for i, (px, py) in enumerate(pts):
        r = s * (0.14 if i == 0 else 0.09)
        d.ellipse([px - r, py - r, px + r, py + r], fill=c)


def _g_camera(d, x, y, s, c, w):
    d.rounded_rectangle([x + s * 0.05, y + s * 0.28, x + s * 0.95, y + s * 0.85], radius=s * 0.1,
                        outline=c, width=w)
    d.rounded_rectangle([x + s * 0.3, y + s * 0.15, x + s * 0.62, y + s * 0.3], radius=s * 0.04,
                        fill=c)
    r = s * 0.19
    cx, cy = x + s * 0.5, y + s * 0.565
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=c, width=w)
    r2 = r * 0.4
    d.ellipse([cx - r2, cy - r2, cx + r2, cy + r2], fill=c)


def _g_waves(d, x, y, s, c, w):
    cx, cy = x + s * 0.5, y + s * 0.78
    r0 = s * 0.08
    d.ellipse([cx - r0, cy - r0, cx + r0, cy + r0], fill=c)
    for k in range(1, 4):
        r = s * 0.18 * k + s * 0.04
        d.arc([cx - r, cy - r, cx + r, cy + r], 225, 315, fill=c, width=w)


def _g_gauge(d, x, y, s, c, w):
    cx, cy, r = x + s * 0.5, y + s * 0.62, s * 0.44
    d.arc([cx - r, cy - r, cx + r, cy + r], 180, 360, fill=c, width=w)
    for k in range(7):
        a = math.radians(180 + k * 30)
        d.line([cx + math.cos(a) * r * 0.78, cy + math.sin(a) * r * 0.78,
                cx + math.cos(a) * r * 0.92, cy + math.sin(a) * r * 0.92], fill=c, width=max(1, w // 2))
    a = math.radians(300)
    d.line([cx, cy, cx + math.cos(a) * r * 0.75, cy + math.sin(a) * r * 0.75], fill=c, width=w)
    r2 = s * 0.06
    d.ellipse([cx - r2, cy - r2, cx + r2, cy + r2], fill=c)


def _g_chip(d, x, y, s, c, w):
    d.rounded_rectangle([x + s * 0.22, y + s * 0.22, x + s * 0.78, y + s * 0.78], radius=s * 0.06,
                        outline=c, width=w)
    d.rectangle([x + s * 0.38, y + s * 0.38, x + s * 0.62, y + s * 0.62], fill=c)
    for k in range(4):
        t = 0.3 + k * 0.133
        d.line([x + s * t, y + s * 0.05, x + s * t, y + s * 0.22], fill=c, width=w)
        d.line([x + s * t, y + s * 0.78, x + s * t, y + s * 0.95], fill=c, width=w)
        d.line([x + s * 0.05, y + s * t, x + s * 0.22, y + s * t], fill=c, width=w)
        d.line([x + s * 0.78, y + s * t, x + s * 0.95, y + s * t], fill=c, width=w)


def _g_clock(d, x, y, s, c, w):
    cx, cy, r = x + s * 0.5, y + s * 0.5, s * 0.44
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=c, width=w)
    d.line([cx, cy, cx, cy - r * 0.65], fill=c, width=w)
    d.line([cx, cy, cx + r * 0.45, cy + r * 0.2], fill=c, width=w)


def _g_alert(d, x, y, s, c, w):
    pts = [(x + s * 0.5, y + s * 0.06), (x + s * 0.95, y + s * 0.9), (x + s * 0.05, y + s * 0.9)]
    d.polygon(pts, outline=c, width=w)
    d.line([x + s * 0.5, y + s * 0.36, x + s * 0.5, y + s * 0.64], fill=c, width=w)
    r = w * 0.8
    d.ellipse([x + s * 0.5 - r, y + s * 0.76 - r, x + s * 0.5 + r, y + s * 0.76 + r], fill=c)


def _g_terminal(d, x, y, s, c, w):
    d.rounded_rectangle([x + s * 0.04, y + s * 0.14, x + s * 0.96, y + s * 0.86], radius=s * 0.08,
                        outline=c, width=w)
    d.line([(x + s * 0.2, y + s * 0.36), (x + s * 0.38, y + s * 0.5), (x + s * 0.2, y + s * 0.64)],
           fill=c, width=w, joint="curve")
    d.line([x + s * 0.46, y + s * 0.66, x + s * 0.72, y + s * 0.66], fill=c, width=w)


def _g_cloud(d, x, y, s, c, w):
    d.ellipse([x + s * 0.08, y + s * 0.42, x + s * 0.42, y + s * 0.76], fill=c)
    d.ellipse([x + s * 0.26, y + s * 0.2, x + s * 0.7, y + s * 0.64], fill=c)
    d.ellipse([x + s * 0.56, y + s * 0.38, x + s * 0.92, y + s * 0.74], fill=c)
    d.rounded_rectangle([x + s * 0.25, y + s * 0.5, x + s * 0.75, y + s * 0.76], radius=s * 0.05, fill=c)


def _g_lock(d, x, y, s, c, w):
    d.rounded_rectangle([x + s * 0.18, y + s * 0.44, x + s * 0.82, y + s * 0.92], radius=s * 0.08, fill=c)
    d.arc([x + s * 0.3, y + s * 0.08, x + s * 0.7, y + s * 0.6], 180, 360, fill=c, width=w)
    d.line([x + s * 0.3, y + s * 0.34, x + s * 0.3, y + s * 0.46], fill=c, width=w)
    d.line([x + s * 0.7, y + s * 0.34, x + s * 0.7, y + s * 0.46], fill=c, width=w)


def _g_bolt(d, x, y, s, c, w):
    pts = [(0.58, 0.02), (0.18, 0.56), (0.46, 0.56), (0.38, 0.98), (0.82, 0.4), (0.54, 0.4)]
    d.polygon([(x + px * s, y + py * s) for px, py in pts], fill=c)


def _g_eye(d, x, y, s, c, w):
    d.ellipse([x + s * 0.04, y + s * 0.26, x + s * 0.96, y + s * 0.74], outline=c, width=w)
    r = s * 0.17
    d.ellipse([x + s * 0.5 - r, y + s * 0.5 - r, x + s * 0.5 + r, y + s * 0.5 + r], fill=c)


def _g_flow(d, x, y, s, c, w):
    b = s * 0.24
    boxes = [(0.04, 0.1), (0.72, 0.1), (0.38, 0.66)]
    for bx, by in boxes:
        d.rounded_rectangle([x + bx * s, y + by * s, x + bx * s + b, y + by * s + b], radius=b * 0.2, fill=c)
    d.line([x + 0.28 * s, y + 0.22 * s, x + 0.72 * s, y + 0.22 * s], fill=c, width=w)
    d.line([x + 0.84 * s, y + 0.34 * s, x + 0.84 * s, y + 0.78 * s, x + 0.62 * s, y + 0.78 * s],
           fill=c, width=w)
    d.line([x + 0.16 * s, y + 0.34 * s, x + 0.16 * s, y + 0.78 * s, x + 0.38 * s, y + 0.78 * s],
           fill=c, width=w)


def _g_play(d, x, y, s, c, w):
    r = s * 0.45
    cx, cy = x + s * 0.5, y + s * 0.5
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=c, width=w)
    d.polygon([(cx - r * 0.3, cy - r * 0.45), (cx + r * 0.5, cy), (cx - r * 0.3, cy + r * 0.45)], fill=c)


def _g_box(d, x, y, s, c, w):
    top = [(0.5, 0.08), (0.92, 0.28), (0.5, 0.48), (0.08, 0.28)]
    d.polygon([(x + px * s, y + py * s) for px, py in top], outline=c, width=w)
    d.line([x + 0.08 * s, y + 0.28 * s, x + 0.08 * s, y + 0.72 * s, x + 0.5 * s, y + 0.92 * s,
            x + 0.92 * s, y + 0.72 * s, x + 0.92 * s, y + 0.28 * s], fill=c, width=w, joint="curve")
    d.line([x + 0.5 * s, y + 0.48 * s, x + 0.5 * s, y + 0.92 * s], fill=c, width=w)


GLYPHS = {
    "bars": _g_bars, "cylinder": _g_cylinder, "shield": _g_shield, "nodes": _g_nodes,
    "camera": _g_camera, "waves": _g_waves, "gauge": _g_gauge, "chip": _g_chip,
    "clock": _g_clock, "alert": _g_alert, "terminal": _g_terminal, "cloud": _g_cloud,
    "lock": _g_lock, "bolt": _g_bolt, "eye": _g_eye, "flow": _g_flow, "play": _g_play,
    "box": _g_box,
}


def initials(name):
    """Two letters that stand for a container name, without the vendor prefix."""
    parts = [p for p in name.replace("_", "-").split("-") if p]
    if parts and parts[0].lower() == "orvale" and len(parts) > 1:
        parts = parts[1:]
    if len(parts) >= 2:
        return (parts[0][0] + parts[1][0]).upper()
    return parts[0][:2].upper() if parts else "?"


def tile(name, glyph, c0, c1, size=(160, 90), colors=48):
    """A catalog picture: gradient ground, a frosted rounded tile with a glyph, initials."""
    w, h = size[0] * SCALE, size[1] * SCALE
    a, b = _hex(c0), _hex(c1)
    img = _gradient((w, h), a, b).convert("RGBA")
    over = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(over)
    # soft decorative rings in the far corner
    for k in range(3):
        r = h * (0.55 + 0.25 * k)
        d.ellipse([w - r * 0.6, -r * 0.6, w + r * 1.2, r * 1.2], outline=(255, 255, 255, 28),
                  width=SCALE * 3)
    pad = h * 0.14
    ts = h - 2 * pad
    d.rounded_rectangle([pad, pad, pad + ts, pad + ts], radius=ts * 0.22, fill=(255, 255, 255, 52),
                        outline=(255, 255, 255, 110), width=SCALE)
    gs = ts * 0.6
    GLYPHS[glyph](d, pad + (ts - gs) / 2, pad + (ts - gs) / 2, gs, (255, 255, 255, 255), SCALE * 3)
    font = _font(int(h * 0.34))
    if font is not None:
        text = initials(name)
        tx = pad * 2 + ts
        box = d.textbbox((0, 0), text, font=font)
        tw, th = box[2] - box[0], box[3] - box[1]
        area = w - tx - pad * 0.5
        px = tx + (area - tw) / 2 - box[0]
        py = (h - th) / 2 - box[1] - h * 0.06
        d.text((px + SCALE * 2, py + SCALE * 2), text, font=font, fill=(0, 0, 0, 60))
        d.text((px, py), text, font=font, fill=(255, 255, 255, 240))
        bar_y = py + box[3] + h * 0.08
        d.rounded_rectangle([px + box[0], bar_y, px + box[0] + tw, bar_y + SCALE * 3],
                            radius=SCALE, fill=(255, 255, 255, 150))
    img = Image.alpha_composite(img, over).convert("RGB")
    return _finish(img, size, colors)


def logo(size=(480, 120)):
    """Wordmark on a transparent ground, readable on the dark header."""
    w, h = size[0] * SCALE, size[1] * SCALE
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = h * 0.12
    s = h - 2 * m
    # mark: pink-to-blue rounded square with a white stacked-box glyph
    grad = _gradient((int(s), int(s)), _hex("FF00A3"), _hex("00A1BE"), 45).convert("RGBA")
    mask = Image.new("L", (int(s), int(s)), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, s - 1, s - 1], radius=s * 0.24, fill=255)
    img.paste(grad, (int(m), int(m)), mask)
    gs = s * 0.58
    _g_box(d, m + (s - gs) / 2, m + (s - gs) / 2, gs, (255, 255, 255, 255), SCALE * 5)
    font = _font(int(h * 0.52))
    if font is not None:
        tx = m * 2 + s
        box = d.textbbox((0, 0), "Orvale", font=font)
        ty = (h - (box[3] - box[1])) / 2 - box[1]
        d.text((tx, ty), "Orvale", font=font, fill=(255, 255, 255, 255))
        sub = _font(int(h * 0.15), bold=False)
        end = tx + box[2]
        d.text((end + h * 0.08, ty + box[3] - h * 0.16), "LAUNCHER", font=sub,
               fill=(200, 201, 199, 255))
    return _finish(img, size)


def card(size=(400, 225)):
    """Neutral picture for entries that bring none of their own."""
    w, h = size[0] * SCALE, size[1] * SCALE
    img = _gradient((w, h), _hex("6679A1"), _hex("53565A"), 30).convert("RGBA")
    over = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(over)
    step = h / 6
    for k in range(1, 12):  # faint diagonal hatching
        d.line([k * step * 1.6 - h, h, k * step * 1.6, 0], fill=(255, 255, 255, 14), width=SCALE * 2)
    gs = h * 0.42
    _g_box(d, (w - gs) / 2, (h - gs) / 2 - h * 0.04, gs, (255, 255, 255, 170), SCALE * 5)
    d.rounded_rectangle([w * 0.38, h * 0.8, w * 0.62, h * 0.8 + SCALE * 4], radius=SCALE * 2,
                        fill=(255, 255, 255, 90))
    img = Image.alpha_composite(img, over).convert("RGB")
    return _finish(img, size, 96)
