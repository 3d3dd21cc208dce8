#!/usr/bin/env python3
"""Draws the icons of the component libraries and of the palette's groups.

Every component library carries an icon (components/icons/<Deliverable>.svg,
put into the library by corvane_component); the palette's groups and the
default icons are the host's own (host/palette/icons/<number>.svg). All are
drawn here, in one style: a 32 x 32 grid, one stroke width, the colours of
PALETTE, flat fills. A family of components shares one drawing and each member
carries its own mark, so no two libraries look alike.

    python3 tools/icons/make-icons.py        # rewrites both folders

Run it after adding a component library (with its row in LIBRARIES) and commit
the pictures it writes.
"""

import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMPONENT_ICONS = os.path.join(ROOT, "components", "icons")
HOST_ICONS = os.path.join(ROOT, "host", "palette", "icons")

STROKE = 2
INK = "#27364a"
WHITE = "#ffffff"
# Each hue: a line colour and its light fill.
PALETTE = {
    "green": ("#2f8f55", "#d5efdd"),
    "blue": ("#2f6db5", "#d6e6f7"),
    "orange": ("#d9822b", "#fbe6cc"),
    "red": ("#c4443a", "#f8d7d3"),
    "purple": ("#7a4fb0", "#e6dcf4"),
    "teal": ("#1f8a8a", "#d0eeee"),
    "yellow": ("#b8860b", "#fbefc4"),
    "grey": ("#5f6c7b", "#e3e8ee"),
}
FONT = "Liberation Sans"


# ---- drawing primitives ------------------------------------------------------------------------

def line_style(colour, fill="none"):
    return (f'stroke="{colour}" stroke-width="{STROKE}" fill="{fill}" '
            f'stroke-linecap="round" stroke-linejoin="round"')


def rect(x, y, w, h, colour, fill="none", rx=2):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" {line_style(colour, fill)}/>'


def circle(cx, cy, r, colour, fill="none"):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" {line_style(colour, fill)}/>'


def path(d, colour, fill="none"):
    return f'<path d="{d}" {line_style(colour, fill)}/>'


def dot(cx, cy, r, fill):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"/>'


def box(x, y, w, h, fill, rx=0):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}"/>'


def polyline(points, colour):
    d = "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in points)
    return path(d, colour)


def text(x, y, s, size, fill=INK, weight="bold"):
    s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'fill="{fill}" text-anchor="middle">{s}</text>')


def big_glyph(s, cx=16, cy=16, fill=INK, room=1.0):
    """The mark as the drawing's own glyph, centred."""
    size = {1: 17, 2: 13, 3: 10, 4: 8}.get(len(s), 7) * room
    return text(cx, cy + size * 0.36, s, round(size, 1), fill)


def badge(s, hue):
    """The mark in a small tag at the lower right corner."""
    colour, _ = PALETTE[hue]
    if not s:
        return ""
    width = min(24, 6 + 5 * len(s))
    x = 31 - width
    size = 8 if len(s) <= 3 else 6.5
    return (f'<rect x="{x}" y="20" width="{width}" height="11" rx="4" {line_style(colour, WHITE)}/>'
            + text(x + width / 2, 28.5, s, size))


def wave(x0, x1, y, amp, periods, steps=24, fn=math.sin):
    return [(x0 + (x1 - x0) * i / steps, y - amp * fn(2 * math.pi * periods * i / steps)) for i in range(steps + 1)]


# ---- the families ----------------------------------------------------------------------------------
# Each takes the member's mark and the group's hue and returns the SVG body.

def block(mark, hue):
    c, f = PALETTE[hue]
    return (path("M2 16 H5 M27 16 H30", c) + rect(5, 5, 22, 22, c, f, 3) + big_glyph(mark))


def decision(mark, hue):
    c, f = PALETTE[hue]
    return (path("M2 16 H4 M28 16 H30", c) + path("M16 3 L29 16 L16 29 L3 16 Z", c, f) + big_glyph(mark, room=0.8))


def gate(mark, hue):
    """A logic element: its function in the body, two or more inputs, an output."""
    c, f = PALETTE[hue]
    symbol, inputs = mark
    ys = {1: [16], 2: [11, 21], 3: [9, 16, 23]}[inputs]
    stubs = " ".join(f"M2 {y} H7" for y in ys)
    out = path("M25 16 H30", c)
    if symbol == "1":  # the inverter: the output starts with a circle
        out = circle(27, 16, 2, c, WHITE) + path("M29 16 H30", c)
    return path(stubs, c) + rect(7, 4, 18, 24, c, f, 2) + out + big_glyph(symbol if symbol != "1" else "1", room=0.9)


def bits(mark, hue):
    c, f = PALETTE[hue]
    cells = "".join(rect(3 + 7 * i, 5, 5, 8, c, c if i in (0, 2) else f, 1) for i in range(4))
    return cells + badge(mark, hue) + path("M3 17 H17", c)


def flipflop(mark, hue):
    c, f = PALETTE[hue]
    return (rect(7, 3, 18, 26, c, f, 2) + path("M2 9 H7 M2 23 H7 M25 9 H30 M25 23 H30", c)
            + path("M7 20 L10 23 L7 26", c) + text(16, 14, mark, 9 if len(mark) < 2 else 7)
            + text(20.5, 25.5, "Q", 6))


def mux(mark, hue):
    c, f = PALETTE[hue]
    kind = mark
    if kind == "mux":
        return path("M9 3 L23 9 V23 L9 29 Z", c, f) + path("M2 9 H9 M2 16 H9 M2 23 H9 M23 16 H30", c)
    if kind == "demux":
        return path("M23 3 L9 9 V23 L23 29 Z", c, f) + path("M30 9 H23 M30 16 H23 M30 23 H23 M9 16 H2", c)
    if kind == "text":
        return (path("M23 3 L9 9 V23 L23 29 Z", c, f) + path("M30 9 H23 M30 16 H23 M30 23 H23 M9 16 H2", c)
                + text(15.5, 19.5, "A", 9))
    if kind == "hub":
        return (circle(16, 16, 6, c, f) + path("M2 6 L11 12 M2 26 L11 20 M2 16 H10 M22 16 H30", c))
    if kind == "key":
        return (rect(4, 6, 24, 20, c, f, 3) + path("M2 20 H9 M23 20 H30", c) + dot(9, 20, 2.5, c) + dot(23, 20, 2.5, c)
                + path("M9 20 L22 11", c) + path("M16 5 V10", c))
    raise ValueError(kind)


def holder(mark, hue):
    c, f = PALETTE[hue]
    return path("M3 6 H23 L29 16 L23 26 H3 Z", c, f) + big_glyph(mark, cx=14, room=0.85)


def loop(mark, hue):
    c, f = PALETTE[hue]
    return (circle(16, 15, 11, c, f) + path("M16 4 L20 1.5 M16 4 L20 7", c) + big_glyph(mark, cy=15, room=0.8))


def clock(mark, hue):
    c, f = PALETTE[hue]
    face = circle(14, 14, 11, c, f) + path("M14 7 V14 L19 17", INK)
    return face + badge(mark, hue)


def regulator(mark, hue):
    c, f = PALETTE[hue]
    body = rect(8, 4, 16, 12, c, f, 2) + path("M2 10 H8 M24 10 H30 M27 10 V23 H5 V10", c) + text(16, 13.5, "PID", 7)
    if mark:
        body += rect(10, 19, 12, 9, c, WHITE, 1) + path("M10 23.5 H22 M16 19 V28", c)
    return body


def convert(mark, hue):
    c, f = PALETTE[hue]
    a, b = mark
    return (rect(2, 8, 12, 16, c, f, 2) + rect(18, 8, 12, 16, c, WHITE, 2) + path("M13 16 H18 M15.5 13.5 L18 16 L15.5 18.5", INK)
            + text(8, 20, a, 9 if len(a) == 1 else 6.5) + text(24, 20, b, 9 if len(b) == 1 else 6.5))


def textdoc(mark, hue):
    c, f = PALETTE[hue]
    return (rect(4, 3, 20, 22, c, f, 2) + path("M8 9 H20 M8 14 H20 M8 19 H15", c) + badge(mark, hue))


def channel(mark, hue):
    c, f = PALETTE[hue]
    return (rect(3, 4, 26, 15, c, f, 2) + polyline(wave(6, 26, 11.5, 4, 1.5), INK) + badge(mark, hue))


def dial(mark, hue):
    c, f = PALETTE[hue]
    return (path("M4 22 A12 12 0 0 1 28 22 Z", c, f) + path("M16 22 L23 12", INK) + dot(16, 22, 2, INK)
            + path("M7 17 L9 18 M16 11 V13 M25 17 L23 18", c) + badge(mark, hue))


def bar(mark, hue):
    c, f = PALETTE[hue]
    if mark == "h":
        return rect(3, 10, 26, 12, c, WHITE, 2) + box(5, 12, 14, 8, c)
    if mark == "v":
        return rect(10, 3, 12, 26, c, WHITE, 2) + box(12, 13, 8, 14, c)
    if mark == "steps":
        return rect(3, 6, 26, 20, c, WHITE, 2) + "".join(box(6 + 5 * i, 22 - 3 * i, 3, 2 + 3 * i, c) for i in range(4))
    if mark == "2":
        return (rect(3, 6, 26, 9, c, WHITE, 2) + box(5, 8, 16, 5, c) + rect(3, 18, 26, 9, c, WHITE, 2)
                + box(5, 20, 9, 5, c))
    raise ValueError(mark)


def thermometer(mark, hue):
    c, f = PALETTE[hue]
    return (path("M13 20 V6 A3 3 0 0 1 19 6 V20", c, WHITE) + circle(16, 24, 5, c, c) + box(15, 11, 2, 10, c)
            + path("M22 8 H25 M22 12 H25 M22 16 H25", c))


def flask(mark, hue):
    c, f = PALETTE[hue]
    return path("M12 3 H20 M13 3 V12 L5 27 H27 L19 12 V3", c, WHITE) + path("M9 20 H23 L26 26 H6 Z", c, c)


def display(mark, hue):
    c, f = PALETTE[hue]
    body = rect(2, 7, 28, 18, INK if mark == "lcd" else c, f if mark != "lcd" else "#cfe6c8", 2)
    if mark == "lcd":
        return body + path("M6 11 H11 V16 H6 Z M6 16 V21 H11 V16 M15 11 H20 V21 H15 Z", INK) + dot(24, 21, 1.5, INK)
    return body + text(16, 21, "8.8", 11, c)


def lamp(mark, hue):
    c, f = PALETTE[hue]
    return (circle(16, 13, 9, c, "#ffd34d") + path("M12 23 H20 M13 27 H19", c)
            + path("M16 1.5 V2.5 M4 13 H3 M29 13 H28", c))


def figure(mark, hue):
    c, f = PALETTE[hue]
    return circle(10, 10, 7, c, f) + rect(15, 15, 14, 14, c, WHITE, 0) + path("M4 29 L10 18 L16 29 Z", c, c)


def knob(mark, hue):
    c, f = PALETTE[hue]
    return (circle(14, 14, 10, c, f) + path("M14 14 L14 6", INK) + dot(14, 14, 2, INK)
            + path("M3 4 L5 6 M25 4 L23 6 M2 16 H3", c) + badge(mark, hue))


def listbox(mark, hue):
    c, f = PALETTE[hue]
    body = rect(3, 3, 26, 26, c, WHITE, 2)
    if mark == "list":
        return body + box(5, 10, 22, 5, f) + path("M7 7.5 H21 M7 12.5 H21 M7 17.5 H18 M7 22.5 H21", INK)
    if mark == "table":
        return body + box(4, 4, 24, 6, f) + path("M3 10 H29 M3 16 H29 M3 22 H29 M12 3 V29 M21 3 V29", c)
    if mark == "combo":
        return (rect(3, 9, 26, 14, c, WHITE, 2) + box(20, 10, 8, 12, f) + path("M21 14 L24 18 L27 14", INK)
                + path("M7 16 H16", INK))
    if mark == "text":
        return (rect(3, 8, 26, 16, c, WHITE, 2) + path("M7 12 H17 M7 16 H21 M7 20 H14", INK) + path("M24 11 V21", c))
    if mark == "calendar":
        return (rect(3, 5, 26, 24, c, WHITE, 2) + box(4, 6, 24, 5, c) + path("M10 3 V7 M22 3 V7", INK)
                + "".join(box(7 + 6 * (i % 3), 14 + 5 * (i // 3), 4, 3, f if i != 4 else c) for i in range(6)))
    if mark == "colour":
        return (circle(16, 16, 13, c, WHITE) + dot(11, 11, 3, "#c4443a") + dot(19, 9, 3, "#2f8f55")
                + dot(23, 16, 3, "#2f6db5") + dot(10, 19, 3, "#ffd34d") + dot(17, 22, 2, INK))
    if mark == "check":
        return rect(5, 5, 22, 22, c, WHITE, 3) + path("M9 16 L14 21 L23 10", INK)
    raise ValueError(mark)


def panel(mark, hue):
    c, f = PALETTE[hue]
    if mark == "group":
        return rect(3, 6, 26, 23, c, "none", 2) + box(6, 3, 12, 6, WHITE) + path("M8 6 H16", INK) + box(8, 14, 16, 10, f)
    return (rect(3, 3, 26, 26, c, "none", 2) + rect(7, 8, 9, 8, c, f, 1) + rect(16, 16, 9, 8, c, f, 1)
            + path("M7 25 L11 29 M25 3 L29 7", c))


def slider(mark, hue):
    c, f = PALETTE[hue]
    if mark == "h":
        return path("M3 16 H29", INK) + rect(14, 8, 7, 16, c, f, 2) + path("M5 25 V27 M16 26 V28 M27 25 V27", c)
    return path("M16 3 V29", INK) + rect(8, 11, 16, 7, c, f, 2) + path("M25 5 H27 M26 16 H28 M25 27 H27", c)


def button(mark, hue):
    c, f = PALETTE[hue]
    body = rect(3, 7, 26, 18, c, f, 4) + path("M5 23 H27", c)
    if mark == "std":
        return body + text(16, 19.5, "OK", 9)
    if mark == "latch":
        return body + rect(10, 13, 12, 7, INK, WHITE, 1) + path("M12 13 V11 A4 4 0 0 1 20 11 V13", INK)
    if mark == "picture":
        return body + path("M8 21 L13 14 L17 19 L20 16 L24 21 Z", INK, INK) + dot(22, 12, 2, INK)
    raise ValueError(mark)


def toggle(mark, hue):
    c, f = PALETTE[hue]
    return rect(9, 3, 14, 26, c, f, 3) + circle(16, 20, 4, INK, WHITE) + path("M16 16 L12 6", INK) + dot(12, 6, 2, INK)


def label(mark, hue):
    c, f = PALETTE[hue]
    if mark == "tag":
        return path("M3 9 H21 L29 16 L21 23 H3 Z", c, f) + big_glyph("A", cx=12, room=0.8)
    return rect(3, 6, 26, 20, c, "none", 2) + big_glyph("T", room=0.9)


def picture(mark, hue):
    c, f = PALETTE[hue]
    return rect(3, 5, 26, 22, c, WHITE, 2) + path("M5 25 L12 14 L18 21 L22 17 L27 25 Z", c, f) + circle(22, 11, 3, c, "#ffd34d")


def message(mark, hue):
    c, f = PALETTE[hue]
    return path("M4 5 H28 V21 H14 L8 27 V21 H4 Z", c, f) + path("M16 9 V14", INK) + dot(16, 18, 1.5, INK)


def chanlist(mark, hue):
    c, f = PALETTE[hue]
    body = rect(3, 3, 26, 26, c, WHITE, 2) + polyline(wave(6, 26, 9, 3, 1.5, 16), c)
    if mark == "field":
        return body + path("M7 17 H25 M7 23 H20", INK)
    return body + box(5, 15, 22, 6, f) + path("M7 18 H22 M7 24 H17", INK)


def encoder(mark, hue):
    c, f = PALETTE[hue]
    ticks = " ".join(f"M{16 + 9 * math.cos(a):.1f} {16 + 9 * math.sin(a):.1f} L{16 + 12 * math.cos(a):.1f} "
                     f"{16 + 12 * math.sin(a):.1f}" for a in [i * math.pi / 4 for i in range(8)])
    body = circle(16, 16, 8, c, f) + path(ticks, c) + dot(16, 16, 2, INK)
    return body + badge(mark, hue) if mark else body


def screen(mark, hue):
    c, f = PALETTE[hue]
    frame = rect(2, 4, 28, 22, c, WHITE, 2) + path("M10 29 H22", c)
    inner = {
        "multi": polyline(wave(5, 27, 11, 3, 2), c) + polyline(wave(5, 27, 19, 3, 1), INK),
        "scope": path("M5 15 H27 M16 7 V23", f) + polyline(wave(5, 27, 15, 6, 3, 36), INK),
        "chart": path("M5 8 V23 H27", INK) + polyline([(6, 20), (11, 14), (16, 17), (21, 9), (26, 12)], c),
        "polar": circle(16, 15, 8, f) + circle(16, 15, 4, f) + path("M16 15 L22 9", INK) + dot(22, 9, 1.5, INK),
        "gramma": "".join(box(4, 6 + 4 * i, 24, 3, col) for i, col in enumerate(
            ["#2f6db5", "#1f8a8a", "#2f8f55", "#d9822b", "#c4443a"])),
        "xyzosc": path("M9 20 V8 M9 20 H25 M9 20 L5 24", INK) + polyline(wave(10, 26, 14, 4, 1), c),
        "xyzplot": path("M9 20 V8 M9 20 H25 M9 20 L5 24", INK) + path("M12 18 C14 6 22 22 24 10", c),
        "map": path("M5 9 L12 6 L19 9 L27 6 V22 L19 25 L12 22 L5 25 Z", c, f)
        + path("M16 11 A3 3 0 0 1 19 14 C19 16 16 19 16 19 C16 19 13 16 13 14 A3 3 0 0 1 16 11 Z", INK, "#c4443a"),
        "model": path("M10 10 L16 7 L23 10 V19 L16 22 L10 19 Z M10 10 L16 13 L23 10 M16 13 V22", INK, f),
    }[mark]
    if mark == "map":
        return inner + path("M3 28 H29", c)
    return frame + inner


def array(mark, hue):
    """An array's bars between brackets; what the block does in the tag."""
    c, f = PALETTE[hue]
    kind, tag = mark
    brackets = path("M6 4 H3 V22 H6 M20 4 H23 V22 H20", c)
    bars = "".join(box(6 + 4 * i, 18 - h, 2.5, h, c) for i, h in enumerate([8, 12, 6]))
    if kind == "make":
        return brackets + bars + path("M25 5 V11 M22 8 H28", INK) + badge(tag, hue)
    if kind == "num":  # an array reduced to one number
        return path("M6 4 H3 V22 H6 M17 4 H20 V22 H17", c) + "".join(
            box(5 + 4 * i, 18 - h, 2.5, h, c) for i, h in enumerate([8, 12, 6])) + dot(26, 13, 3, INK) + badge(tag, hue)
    return brackets + bars + path("M25 9 L28 13 L25 17", INK) + badge(tag, hue)


def grid(mark, hue):
    c, f = PALETTE[hue]
    if mark == "matrix":
        return (path("M7 3 H3 V29 H7 M25 3 H29 V29 H25", c)
                + "".join(box(7 + 7 * (i % 3), 6 + 7 * (i // 3), 4, 4, c if i % 4 == 0 else f) for i in range(9)))
    if mark == "range":
        return rect(3, 4, 26, 14, c, f, 2) + path("M4 23 H28 M4 20 V26 M28 20 V26", INK) + "".join(box(7 + 4 * i, 17 - 2 * i, 2.5, 2 * i + 3, c) for i in range(5))
    if mark == "table":
        return (rect(3, 3, 26, 26, c, WHITE, 2) + path("M3 10 H29 M3 17 H29 M3 24 H29 M14 3 V29", c)
                + text(21.5, 8.5, "f", 6) + box(4, 4, 10, 6, f))
    # The Excel chain: a workbook (sheets stacked), a worksheet (its columns' row lit), a cell (one lit).
    sheet = rect(3, 7, 22, 21, c, WHITE, 2) + path("M3 14 H25 M3 21 H25 M10 7 V28 M17 7 V28", c)
    if mark == "book":
        return rect(9, 2, 20, 19, c, f, 2) + rect(6, 4.5, 21, 20, c, WHITE, 2) + sheet
    if mark == "sheet":
        return box(3.5, 7.5, 21, 6, f) + sheet + text(27.5, 8, "1", 7)
    if mark == "cell":
        return sheet + rect(10, 14, 7, 7, INK, f, 0)
    raise ValueError(mark)


def meter(mark, hue):
    c, f = PALETTE[hue]
    return (rect(3, 3, 26, 26, c, f, 4) + path("M7 17 A9 9 0 0 1 25 17", c) + path("M16 17 L21 10", INK)
            + dot(16, 17, 2, INK) + text(16, 26.5, mark, 8 if len(mark) <= 3 else 6.5))


def spectrum(mark, hue):
    c, f = PALETTE[hue]
    heights = [6, 14, 9, 17, 7, 11, 4]
    body = path("M3 3 V22 H29", INK) + "".join(box(5 + 3.4 * i, 21 - h, 2.2, h, c) for i, h in enumerate(heights))
    return body + badge(mark, hue)


def analysis(mark, hue):
    c, f = PALETTE[hue]
    if mark == "hist":
        body = path("M3 3 V22 H29", INK) + "".join(rect(5 + 5 * i, 21 - h, 4, h, c, f, 0) for i, h in enumerate([4, 10, 15, 9, 3]))
        return body
    if mark == "corr":
        return rect(3, 3, 26, 22, c, f, 2) + path("M5 14 H27", WHITE) + polyline(
            [(4 + i, 13 - 8 * math.exp(-((i - 12) / 3) ** 2) * math.cos((i - 12) / 1.5)) for i in range(25)], c)
    if mark == "thd":
        return path("M3 3 V22 H29", INK) + "".join(box(6 + 6 * i, 21 - h, 2.5, h, c) for i, h in enumerate([17, 7, 4, 2])) + badge("THD", hue)
    if mark == "modal":
        return path("M3 18 H29", INK) + path("M4 18 C9 2 15 2 16 18 C17 30 23 30 28 18", c) + path("M4 18 C12 8 20 8 28 18", INK)
    raise ValueError(mark)


def generator(mark, hue):
    """The generator's circle with the wave it makes."""
    c, f = PALETTE[hue]
    body = circle(16, 16, 13, c, f)
    w = {
        "sine": lambda: polyline(wave(7, 25, 16, 6, 1), INK),
        "am": lambda: polyline([(7 + 18 * i / 36, 16 - 6 * math.sin(math.pi * i / 36) * math.sin(2 * math.pi * 4 * i / 36))
                                for i in range(37)], INK),
        "fm": lambda: polyline([(7 + 18 * i / 48, 16 - 5 * math.sin(2 * math.pi * (1 + 3 * (i / 48)) * i / 48 * 1.5))
                                for i in range(49)], INK),
        "lin": lambda: polyline([(7 + 18 * i / 48, 16 - 5 * math.sin(2 * math.pi * 2.5 * (i / 48) ** 2)) for i in range(49)], INK)
        + path("M9 25 L23 23", c),
        "log": lambda: polyline([(7 + 18 * i / 48, 16 - 5 * math.sin(2 * math.pi * 2.5 * (i / 48) ** 3)) for i in range(49)], INK)
        + path("M9 25 C16 25 20 24 23 21", c),
        "noise": lambda: polyline([(7 + 1.5 * i, 16 + [0, -5, 3, -2, 6, -6, 1, 4, -4, 5, -1, 2, -3][i]) for i in range(13)], INK),
        "pulse": lambda: path("M7 20 H11 V11 H15 V20 H19 V11 H23 V20 H25", INK),
        "radio": lambda: path("M7 16 H10", INK) + polyline(wave(10, 22, 16, 6, 3, 36), INK) + path("M22 16 H25", INK),
        "saw": lambda: path("M7 20 L13 11 V20 L19 11 V20 L25 11", INK),
        "file": lambda: rect(10, 8, 12, 16, INK, WHITE, 1) + polyline(wave(12, 20, 16, 3, 1, 12), c),
        "all": lambda: polyline(wave(7, 25, 16, 6, 1), INK) + polyline(wave(7, 25, 16, 3, 3, 36), c),
        "input": lambda: path("M5 16 H15 M12 13 L15 16 L12 19", INK) + polyline(wave(16, 26, 16, 4, 1, 12), INK),
        "multi": lambda: polyline(wave(8, 24, 11, 3, 1, 16), INK) + polyline(wave(8, 24, 16, 3, 1, 16), INK)
        + polyline(wave(8, 24, 21, 3, 1, 16), INK),
        "synchro": lambda: polyline(wave(7, 25, 13, 4, 1), INK) + polyline(wave(7, 25, 20, 3, 1), c),
        "random": lambda: rect(10, 10, 12, 12, INK, WHITE, 2) + dot(13.5, 13.5, 1.5, INK) + dot(18.5, 18.5, 1.5, INK)
        + dot(16, 16, 1.5, INK),
    }[mark]()
    return body + w


def detector(mark, hue):
    c, f = PALETTE[hue]
    trace = [(3 + i, 12 + ([0, 0, 1, -1, 0, 1, 0, -6, 8, -9, 7, -5, 4, -3, 2, -1, 1, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0][i]))
             for i in range(27)]
    return path("M3 4 H29", f) + path("M9 3 V22", c) + polyline(trace, INK) + badge(mark, hue)


def rotor(mark, hue):
    c, f = PALETTE[hue]
    return circle(16, 16, 12, c, f) + dot(16, 16, 2.5, INK) + dot(22, 10, 3, "#c4443a") + path("M16 16 L22 10", INK)


def compass(mark, hue):
    c, f = PALETTE[hue]
    return circle(16, 16, 12, c, f) + path("M16 6 L19 16 L16 26 L13 16 Z", INK, WHITE) + path("M16 6 L19 16 H13 Z", INK, "#c4443a")


def device(mark, hue):
    c, f = PALETTE[hue]
    return (rect(3, 4, 26, 18, c, f, 2) + path("M8 22 V27 M13 22 V27 M18 22 V27 M23 22 V27", c)
            + dot(8, 9, 1.5, "#2f8f55") + big_glyph(mark, cx=16, cy=14.5, room=0.62))


def sensor(mark, hue):
    c, f = PALETTE[hue]
    return (rect(6, 3, 20, 16, c, f, 6) + path("M16 19 V24 C16 28 22 28 26 28", INK) + dot(11, 8, 1.5, INK)
            + big_glyph(mark, cx=16, cy=11.5, room=0.6))


def script(mark, hue):
    c, f = PALETTE[hue]
    return (path("M6 3 H22 L26 7 V25 H6 Z", c, f) + path("M10 9 H20 M10 13 H18 M10 17 H21", INK) + badge(mark, hue))


def chain(mark, hue):
    c, f = PALETTE[hue]
    return rect(3, 11, 14, 10, c, f, 5) + rect(15, 11, 14, 10, c, "none", 5) + path("M11 16 H21", INK)


def folder(mark, hue):
    """A palette group: a folder with the group's sign."""
    c, f = PALETTE[hue]
    return path("M3 7 H12 L15 10 H29 V27 H3 Z", c, f) + mark


def speaker(mark, hue):
    """What plays sound: a loudspeaker with its waves."""
    c, f = PALETTE[hue]
    return (path("M4 11 H9 L16 5 V23 L9 17 H4 Z", c, f) + path("M19 10 A5 5 0 0 1 19 18 M22 7 A9 9 0 0 1 22 21", INK)
            + badge(mark, hue))


def utility(mark, hue):
    """A system utility: a window of the desktop with the member's sign."""
    c, f = PALETTE[hue]
    return (rect(3, 4, 26, 22, c, f, 2) + box(4, 5, 24, 4, c) + big_glyph(mark, cy=17.5, room=0.7))


def default_component(mark, hue):
    c, f = PALETTE[hue]
    return path("M2 16 H6 M26 16 H30", c) + rect(6, 5, 20, 22, c, f, 3) + path("M11 12 H21 M11 17 H21 M11 22 H17", c)


FAMILIES = {name: fn for name, fn in globals().items() if callable(fn) and name in {
    "block", "decision", "gate", "bits", "flipflop", "mux", "holder", "loop", "clock", "regulator", "convert",
    "textdoc", "channel", "dial", "bar", "thermometer", "flask", "display", "lamp", "figure", "knob", "listbox",
    "panel", "slider", "button", "toggle", "label", "picture", "message", "chanlist", "encoder", "screen", "array",
    "grid", "meter", "spectrum", "analysis", "generator", "detector", "rotor", "compass", "device", "sensor",
    "script", "chain", "folder", "speaker", "utility", "default_component"}}

# ---- every component library: its family, its mark and its group's hue ---------------------------------

LIBRARIES = {
    # logic: arithmetic, comparison and logic on values (green)
    "OrvSum": ("block", "+"), "OrvSubtraction": ("block", "−"), "OrvMultiplication": ("block", "×"),
    "OrvDivision": ("block", "÷"), "OrvDivisionRem": ("block", "%"), "OrvDegree": ("block", "xⁿ"),
    "OrvLogarithm": ("block", "log"), "ORVAtan": ("block", "atg"), "OrvModule": ("block", "|x|"),
    "OrvRound": ("block", "≈"), "OrvDeltaMeter": ("block", "Δ"), "OrvIncrement": ("block", "++"),
    "OrvCalc": ("block", "+−×"), "OrvAdder": ("block", "Σ"), "OrvIntegrator": ("block", "∫"),
    "ORVColorRGB": ("block", "RGB"),
    "OrvComparison": ("decision", ">"), "OrvEqual": ("decision", "="), "ORVRange": ("decision", "∈"),
    "OrvLogicalAnd": ("gate", ("&", 2)), "OrvLogicalAndPoly": ("gate", ("&", 3)), "OrvLogicalOr": ("gate", ("≥1", 2)),
    "OrvLogicalOrPoly": ("gate", ("≥1", 3)), "OrvLogicalNot": ("gate", ("1", 1)),
    "OrvBitMask": ("bits", "&"), "OrvBitValue": ("bits", "01"), "OrvMasking": ("bits", "M"),
    "OrvRSTrigger": ("flipflop", "RS"), "OrvTrigger": ("flipflop", "D"),
    "OrvMultiplexer": ("mux", "mux"), "OrvDemultiplexer": ("mux", "demux"), "ORVTextDemultiplexer": ("mux", "text"),
    "ORVHub": ("mux", "hub"), "ORVKeyConnector": ("mux", "key"),
    "ORVConst": ("holder", "C"), "ORVVariable": ("holder", "x"),
    "OrvCycleFor": ("loop", "for"), "OrvCycleWhile": ("loop", "wh"),
    "OrvTimer": ("clock", ""), "OrvTimeDelay": ("clock", "Δt"), "OrvTimeAverage": ("clock", "x̄"),
    "ORVPIDregulator": ("regulator", ""), "ORVPIDRegulatorFromTable": ("regulator", "table"),
    "ORVBoolToFltConv": ("convert", ("?", "1")), "OrvBoolInterpreter": ("convert", ("?", "a")),
    "OrvFloatToStr": ("convert", ("1", "a")), "OrvStrToFloat": ("convert", ("a", "1")),
    "OrvFloatArrToStrArr": ("convert", ("[1]", "[a]")), "OrvStrArrToFloatArr": ("convert", ("[a]", "[1]")),
    "ORVStrArrToStr": ("convert", ("[a]", "a")),
    "OrvStrSum": ("textdoc", "+"), "ORVFindSubString": ("textdoc", "?"), "OrvTextSplitter": ("textdoc", "/"),
    "ORVTextLogQualMark": ("textdoc", "✓"),
    "OrvArrayRecorder": ("textdoc", "[]"), "ORVFileWrite": ("textdoc", "W"), "ORVFileRead": ("textdoc", "R"),
    "OrvTextLog": ("textdoc", "≡"), "ORVTextLogEx": ("textdoc", "#"),
    "ORVChanActivity": ("channel", "?"), "OrvChanConverter": ("channel", "→"), "OrvVirtualChannel": ("channel", "V"),
    "OrvFormula": ("channel", "f"), "OrvUnitWork": ("channel", "fx"),
    # indicators (orange)
    "OrvGauge": ("dial", "2"), "ORVProcessInd": ("bar", "h"), "ORVVertProcessInd": ("bar", "v"),
    "OrvProcessIndicator": ("bar", "2"), "OrvTintBar": ("bar", "steps"), "ORVTermometr": ("thermometer", ""),
    "ORVColba": ("flask", ""), "OrvTable": ("display", "digits"), "OrvTableLCD": ("display", "lcd"),
    "OrvLampInd": ("lamp", ""), "ORVGeometricFigure": ("figure", ""), "OrvSelector": ("knob", "1"),
    "OrvLineSelector": ("knob", "2"), "OrvKnob": ("knob", "3"), "ORVInfinitySelector": ("knob", "∞"),
    "ORVListBox": ("listbox", "list"), "OrvStrViewer": ("listbox", "table"), "OrvTextField": ("listbox", "text"),
    "ORVDateTime": ("listbox", "calendar"), "OrvColor": ("listbox", "colour"), "OrvCheckBox": ("listbox", "check"),
    "OrvGroupBox": ("panel", "group"), "OrvBlock": ("panel", "select"),
    # operator controls (yellow)
    "OrvAnalogIndicator": ("dial", "1"), "ORVHorSlider": ("slider", "h"), "ORVVertSlider": ("slider", "v"),
    "OrvPush": ("button", "latch"), "OrvStdNewPush": ("button", "std"), "ORVIconicPush": ("button", "picture"),
    "OrvSwitchUpDown": ("toggle", ""), "OrvLabelText": ("label", "tag"), "OrvStdLabelText": ("label", "text"),
    "OrvPicture": ("picture", ""), "ORVMessage": ("message", ""), "OrvChanField": ("chanlist", "field"),
    "OrvChannelList": ("chanlist", "list"), "OrvComboBox": ("listbox", "combo"), "ORVEncoderS4E": ("encoder", "S4E"),
    # plots (teal)
    "OrvMultiOsc": ("screen", "multi"), "ORVScope": ("screen", "scope"), "ORVChartGrid": ("screen", "chart"),
    "OrvPolarGrid": ("screen", "polar"), "OrvGramma": ("screen", "gramma"), "OrvXYControl": ("screen", "xyzosc"),
    "OrvXYPlot": ("screen", "xyzplot"), "ORVMap": ("screen", "map"), "ORVGLModelView": ("screen", "model"),
    # arrays (blue)
    "OrvArrayMaker": ("array", ("make", "")), "OrvArrayMakerPoly": ("array", ("make", "n")),
    "OrvArrayMakerStr": ("array", ("make", "a")), "ORVArrayMakerDate": ("array", ("make", "t")),
    "OrvArrayAnalyzerSimple": ("array", ("num", "f")), "OrvArrayAnalyzerAverage": ("array", ("num", "x̄")),
    "OrvArrayAnalyzerSum": ("array", ("num", "Σ")), "OrvArrayAnalyzerMax": ("array", ("num", "max")),
    "OrvArrayAnalyzerMin": ("array", ("num", "min")), "OrvArrayAnalyzerRMS": ("array", ("num", "rms")),
    "OrvArrayAnalyzerStdDev": ("array", ("num", "σ")), "OrvArrayAnalyzerSize": ("array", ("num", "n")),
    "ORVArrayAnalyzerStrSize": ("array", ("num", "na")), "OrvArrayAnalyzerSweep": ("array", ("num", "↕")),
    "OrvArrayAnalyzerValue": ("array", ("num", "[i]")), "OrvArrayAnalyzerStrValue": ("array", ("num", "[a]")),
    "OrvArrayAnalyzerUpindex": ("array", ("num", "i>")), "OrvArrayAnalyzerSynchro": ("array", ("num", "↑")),
    "OrvArrayAnalyzer": ("array", ("proc", "f")), "OrvArrayAnalyzerAbs": ("array", ("proc", "|x|")),
    "OrvArrayAnalyzerConst": ("array", ("proc", "+c")), "OrvArrayAnalyzerDB": ("array", ("proc", "dB")),
    "OrvArrayAnalyzerDiff": ("array", ("proc", "d")), "OrvArrayAnalyzerInteg": ("array", ("proc", "∫")),
    "OrvArrayAnalyzerInv": ("array", ("proc", "-x")), "OrvArrayAnalyzerEnvelope": ("array", ("proc", "env")),
    "OrvArrayAnalyzerFourier": ("array", ("proc", "F")), "OrvArrayAnalyzerIFourier": ("array", ("proc", "F⁻¹")),
    "OrvArrayAnalyzerHist": ("array", ("proc", "hist")), "OrvArrayAnalyzerLPF": ("array", ("proc", "LPF")),
    "OrvArrayAnalyzerLSFit": ("array", ("proc", "fit")), "OrvArrayAnalyzerMedian": ("array", ("proc", "med")),
    "OrvArrayAnalyzerRestrict": ("array", ("proc", "lim")), "OrvArrayAnalyzerSort": ("array", ("proc", "sort")),
    "OrvArrayAnalyzerTrim": ("array", ("proc", "cut")), "ORVArrayAnalyzerCartToPolar": ("array", ("proc", "r,φ")),
    "ORVArrayAnalyzerPolarToCart": ("array", ("proc", "x,y")),
    "OrvMatrix": ("grid", "matrix"), "OrvTimeArray": ("grid", "range"), "OrvDetArray": ("grid", "table"),
    # meters (red)
    "OrvVoltmetr": ("meter", "V~"), "OrvVoltmetrDC": ("meter", "V="), "OrvVoltmeterSel": ("meter", "Vf"),
    "OrvFreqmetr": ("meter", "Hz"), "OrvFasoMeter": ("meter", "φ"), "OrvTCouple": ("meter", "°C"),
    "OrvThermoMeter": ("meter", "°R"), "OrvTenzoMeter": ("meter", "ε"), "ORVTahoMeter": ("meter", "rpm"),
    "ORVEncoder": ("meter", "enc"), "OrvTimeValue": ("meter", "x(t)"), "OrvServerTime": ("meter", "t"),
    "OrvFilter": ("meter", "LPF"), "ORVFormulaChannel": ("meter", "f"), "OrvArithmometr": ("meter", "+−"),
    "OrvCompare": ("meter", "><"), "OrvCurrenlLevel": ("meter", "L"), "OrvVibroMetr": ("meter", "vib"),
    # analysis front-ends (purple)
    "OrvMultiUzSpectr": ("spectrum", "N"), "OrvSpectr": ("spectrum", "1/n"), "ORVVSpectr": ("spectrum", "N×"),
    "ORVDVSpectr": ("spectrum", "×n"), "ORVHistograph": ("analysis", "hist"), "OrvCorr": ("analysis", "corr"),
    "OrvHarmDist": ("analysis", "thd"), "ORVPrqsAnalysis": ("analysis", "modal"),
    # generators (blue)
    "OrvGenerator": ("generator", "sine"), "OrvGeneratorAM": ("generator", "am"), "OrvGeneratorCHM": ("generator", "fm"),
    "OrvGeneratorLinCHM": ("generator", "lin"), "OrvGeneratorLogCHM": ("generator", "log"),
    "OrvGeneratorNoise": ("generator", "noise"), "OrvGeneratorImp": ("generator", "pulse"),
    "OrvGeneratorRadioImp": ("generator", "radio"), "OrvGeneratorSaw": ("generator", "saw"),
    "OrvGeneratorFile": ("generator", "file"), "OrvGeneratorAll": ("generator", "all"),
    "ORVGeneratorInput": ("generator", "input"), "OrvMultiGen": ("generator", "multi"),
    "ORVSynchroGenerator": ("generator", "synchro"), "ORVRandomFloat": ("generator", "random"),
    # detectors (red)
    "ORVDetectorSTA_LTA": ("detector", "STA"), "OrvSTA_LTA": ("detector", "ev"), "ORVEarthQuake": ("detector", "EQ"),
    "ORVSeismicControl": ("detector", "near"), "ORVSeismicPeleng": ("detector", "far"), "OrvPeak": ("detector", "pk"),
    "OrvSynchro": ("detector", "syn"), "OrvSynchro4ch": ("detector", "4ch"), "ORVImBalance": ("rotor", ""),
    "OrvPeling": ("compass", ""),
    # DAQ devices (grey)
    "ORV_M1": ("device", "M1"), "ORV_M2": ("device", "M2"), "ORV_M3": ("device", "M3"), "ORV_M4": ("device", "M4"),
    "ORV_M5": ("device", "M5"), "ORV_NA": ("device", "NA"), "OrvAmpADC": ("device", "NB"), "OrvDevice": ("device", "ORV"),
    "OrvDigitalIO": ("device", "I/O"), "DqDigitalPort": ("device", "DP"), "OrvGPS": ("device", "GPS"),
    "ORVCableTest": ("device", "Ω"), "ORVDeviceCalibration": ("device", "cal"), "OrvCalibr": ("device", "K"),
    "ORVRegistrator": ("device", "rec"), "OrvChanWatch": ("device", "Δ"), "OrvUniCommBlock": ("device", "com"),
    # sensor modules (teal)
    "ORVS1": ("sensor", "S1"), "ORVS2": ("sensor", "S2"), "ORVS3": ("sensor", "S3"), "ORVS4G": ("sensor", "S4"),
    "ORVS5": ("sensor", "S5"), "ORVS7": ("sensor", "S7"), "OrvS0EventChan": ("sensor", "S0"),
    "OrvChangeNode": ("sensor", "#"),
    # bench instruments (grey)
    "OrvLPS305": ("device", "2U"), "OrvPSM2010": ("device", "U"), "OrvHLE_ID": ("device", "mm"),
    "OrvBP05MC": ("device", "kg"),
    # files and archives (grey)
    "ORVWriter": ("channel", "W"), "ORVBinaryArray": ("array", ("make", "A")),
    # scripting (purple)
    "OrvScript": ("script", "VB"), "OrvAssistant": ("script", "1.2"), "OrvInitialization": ("script", "ini"),
    "ORVPropertyManager": ("script", "P"), "ORVStdPropertyManager": ("script", "Ps"), "ORVGroupCtrl": ("script", "G"),
    "OrvVariableList": ("script", "x="), "OrvExternalConnect": ("chain", ""),
    # network (teal)
    "OrvOPCInput": ("channel", "OPC"),
    "ORVTelemetrySender": ("channel", "TX"), "ORVTelemetryReceiver": ("channel", "RX"),
    "OrvTelemetry": ("device", "КТВ"), "OrvTelemetryBRT": ("device", "БРТ"), "OrvTelemetryPKiN": ("device", "ПКиН"),
    "OrvDataLink_PKiN_GDK": ("channel", "П›Г"), "OrvDataLink_BRT_PKIN": ("channel", "Б›П"),
    "OrvDataLink_PKiN_BRT": ("channel", "›П"), "OrvDataLink_BRT": ("channel", "›Б"),
    "ORVPing": ("channel", "ping"),
    "OrvComPort": ("channel", "232"), "ORVAcousticModem": ("channel", "AM"),
    # bench instruments on serial lines (grey)
    "ORVDS360": ("device", "DS360"), "OrvPSH3610": ("device", "PSH"),
    # files and databases (grey)
    "ORVDataBaseLogin": ("device", "ID"), "OrvOPCHistory": ("device", "DB"), "ORVDataBase": ("textdoc", "SQL"),
    "OrvReport": ("textdoc", "&"),
    "ORVExcelDocument": ("grid", "book"), "ORVExcelWorkSheet": ("grid", "sheet"), "ORVExcelWorkCell": ("grid", "cell"),
    "ORVArchiveClient": ("channel", "arch"),
    # sound and speech (grey)
    "ORVListener": ("speaker", "ch"), "ORVTextToSpeech": ("speaker", "abc"), "OrvSound": ("speaker", "!"),
    # system utilities (grey)
    "OrvFileSelector": ("utility", "F?"), "OrvFolderSelector": ("utility", "D?"), "ORVFindDirFiles": ("utility", "*.*"),
    "ORVPathSettings": ("utility", "~/"), "OrvDate": ("clock", "31"), "ORVCreateProcess": ("utility", "▶"),
    "ORVExit": ("utility", "×"), "ORVPageNavigator": ("utility", "→"),
    # bench instruments on a serial line (grey)
    "OrvAgillent": ("device", "DMM"), "ORVKeithley2182a": ("device", "nV"),
    "OrvPPE3323": ("device", "PPE"), "ORVB5_85_1": ("device", "Б5"), "OrvPwrSupply": ("device", "MCA"),
}

# The hue of each library: its group's.
GROUP_HUES = {
    "logic": "green", "indicators": "orange", "controls": "yellow", "plots": "teal", "arrays": "blue",
    "meters": "red", "analysis": "purple", "generators": "blue", "detectors": "red", "daq": "grey",
    "sensors": "teal", "scripting": "purple", "network": "teal", "instruments": "grey", "io": "grey",
}

# The palette's groups (tools/libinfo's folders) and their icon numbers among
# the host's icons; 317 is the default component icon, 385 the default group icon.
GROUP_ICONS = {
    "logic": 386, "indicators": 387, "controls": 388, "plots": 389, "arrays": 390, "meters": 391,
    "analysis": 392, "generators": 393, "detectors": 394, "devices": 395, "daq": 396, "sensors": 397,
    "instruments": 398, "io": 399, "network": 400, "scripting": 401,
}
GROUP_SIGNS = {
    "logic": lambda c: text(16, 24, "+", 12, c),
    "indicators": lambda c: path("M9 24 A7 7 0 0 1 23 24", c) + path("M16 24 L20 18", INK),
    "controls": lambda c: path("M8 20 H24", INK) + box(13, 16, 5, 8, c),
    "plots": lambda c: polyline(wave(7, 25, 19, 4, 1, 16), c),
    "arrays": lambda c: path("M10 13 H8 V25 H10 M22 13 H24 V25 H22", c) + box(12, 17, 2, 6, c) + box(16, 15, 2, 8, c),
    "meters": lambda c: circle(16, 19, 6, c) + path("M16 19 L19 16", INK),
    "analysis": lambda c: "".join(box(9 + 3.5 * i, 25 - h, 2.2, h, c) for i, h in enumerate([5, 10, 7, 12, 4])),
    "generators": lambda c: circle(16, 19, 6, c) + polyline(wave(12, 20, 19, 2.5, 1, 12), INK),
    "detectors": lambda c: polyline([(7, 19), (11, 19), (13, 13), (15, 25), (17, 15), (19, 21), (21, 19), (25, 19)], c),
    "devices": lambda c: rect(9, 14, 14, 9, c) + path("M12 23 V26 M16 23 V26 M20 23 V26", c),
    "daq": lambda c: rect(9, 14, 14, 9, c) + path("M12 23 V26 M16 23 V26 M20 23 V26", c) + dot(12.5, 17.5, 1.2, INK),
    "sensors": lambda c: rect(10, 13, 12, 9, c, "none", 3) + path("M16 22 V26 H22", c),
    "instruments": lambda c: rect(8, 13, 16, 12, c) + dot(20, 19, 1.5, INK) + path("M11 17 H16", INK),
    "io": lambda c: path("M9 15 H20 V26 H9 Z M13 19 H23 M20 16 L23 19 L20 22", c),
    "network": lambda c: circle(10, 20, 2.5, c) + circle(22, 16, 2.5, c) + circle(22, 24, 2.5, c) + path("M12 19 L20 16.5 M12 21 L20 23.5", c),
    "scripting": lambda c: path("M11 15 L7 19 L11 23 M21 15 L25 19 L21 23 M17 14 L15 24", c),
}
GROUP_SIGN_HUES = {
    "logic": "green", "indicators": "orange", "controls": "yellow", "plots": "teal", "arrays": "blue",
    "meters": "red", "analysis": "purple", "generators": "blue", "detectors": "red", "devices": "grey",
    "daq": "grey", "sensors": "teal", "instruments": "grey", "io": "grey", "network": "teal", "scripting": "purple",
}


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            + body + "</svg>\n")


def group_of_library():
    """The group folder of every library, from the tree."""
    groups = {}
    components = os.path.join(ROOT, "components")
    for group in sorted(os.listdir(components)):
        folder = os.path.join(components, group)
        if not os.path.isdir(folder) or group in ("icons", "conformance"):
            continue
        for lib in sorted(os.listdir(folder)):
            if lib in ("common", "tests"):
                continue
            cmake = os.path.join(folder, lib, "CMakeLists.txt")
            if os.path.isfile(cmake) and "corvane_component(" in open(cmake, encoding="utf-8").read():
                groups[lib] = group
    return groups


def write(folder, name, body):
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as out:
        out.write(svg(body))


def main():
    groups = group_of_library()
    missing = sorted(set(groups) - set(LIBRARIES))
    if missing:
        sys.exit("no icon drawn for: " + ", ".join(missing) + " (add them to LIBRARIES)")
    seen = {}
    for lib, (family, mark) in LIBRARIES.items():
        key = (family, repr(mark))
        if key in seen:
            sys.exit(f"{lib} and {seen[key]} would look alike: give one of them a mark of its own")
        seen[key] = lib

    os.makedirs(COMPONENT_ICONS, exist_ok=True)
    os.makedirs(HOST_ICONS, exist_ok=True)
    for old in os.listdir(COMPONENT_ICONS):
        if old.endswith(".svg"):
            os.remove(os.path.join(COMPONENT_ICONS, old))
    for lib, (family, mark) in sorted(LIBRARIES.items()):
        if lib not in groups:
            sys.exit(f"{lib} is drawn but no component library of that name is built")
        write(COMPONENT_ICONS, lib + ".svg", FAMILIES[family](mark, GROUP_HUES[groups[lib]]))

    for group, number in GROUP_ICONS.items():
        colour, _ = PALETTE[GROUP_SIGN_HUES[group]]
        c, f = PALETTE[GROUP_SIGN_HUES[group]]
        write(HOST_ICONS, f"{number}.svg", path("M3 7 H12 L15 10 H29 V27 H3 Z", c, f) + GROUP_SIGNS[group](colour))
    grey, grey_fill = PALETTE["grey"]
    write(HOST_ICONS, "385.svg", path("M3 7 H12 L15 10 H29 V27 H3 Z", grey, grey_fill))
    write(HOST_ICONS, "317.svg", default_component("", "grey"))
    print(f"{len(LIBRARIES)} component icons, {len(GROUP_ICONS) + 2} host icons")


if __name__ == "__main__":
    main()
