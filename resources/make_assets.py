#!/usr/bin/env python3
"""Draws the pictures the themed controls need and embeds them, with the built-in theme text, in one C++
source that registers them by name in the program's resource registry.

    make_assets.py <output folder>

Writes every picture as a .bmp file into the output folder (to look at) and face_assets.cpp beside them.
Every picture is drawn here by code in the colours of the "Default" theme; the theme text is read from
themes/Default/Theme.xml beside this script.
"""

import os
import struct
import sys

from embed import registry_source, write_if_changed

HERE = os.path.dirname(os.path.abspath(__file__))

# Transparent pictures keep this colour where nothing is drawn; the program takes the bottom-left pixel
# of each image as its transparent colour.
KEY = (255, 0, 255)


def hexrgb(text):
    """A colour given as the program stores it ($00BBGGRR) as an (r, g, b) tuple."""
    v = int(text.lstrip('$'), 16)
    return (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GRAY = (128, 128, 128)
SILVER = (192, 192, 192)
EDGE = hexrgb('$00C2C8B9')        # the edit boxes' outer border
FACE_LIGHT = hexrgb('$00EEF5F7')  # the form background
HOT_EDGE = hexrgb('$000080FF')    # mouse-over orange of links and labels
HOT_FILL = (255, 243, 224)
FOCUS = hexrgb('$00804000')       # the links' dark blue
PRESS_EDGE = (144, 160, 152)
DISABLED_FILL = hexrgb('$00FAFAFA')
DISABLED_EDGE = (208, 212, 208)
DISABLED_INK = GRAY
# The edge of check boxes and radio buttons: dark, so that the dotted focus frame, which inverts what it
# is drawn on, shows light on it (inverted, a mid-grey edge stays mid-grey and the frame cannot be seen).
CHECK_EDGE = (80, 92, 86)


class Picture:
    def __init__(self, w, h, bg=WHITE):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Right and bottom edges exclusive."""
        for y in range(max(y0, 0), min(y1, self.h)):
            row = self.px[y]
            for x in range(max(x0, 0), min(x1, self.w)):
                row[x] = c

    def line(self, x0, y0, x1, y1, c):
        """Both ends included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, pts, c):
        """Fills the polygon (pixel centres inside it)."""
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            cy = y + 0.5
            xs = []
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.set(x, y, c)

    def arrow(self, x, y, size, direction, c):
        """A solid arrow head pointing in direction ('up', 'down', 'left', 'right'): size rows of widths
        2 * size - 1, 2 * size - 3 ... 1, its base centred on (x, y)."""
        for k in range(size):
            half = size - 1 - k
            for t in range(-half, half + 1):
                if direction == 'down':
                    self.set(x + t, y + k, c)
                elif direction == 'up':
                    self.set(x + t, y - k, c)
                elif direction == 'right':
                    self.set(x + k, y + t, c)
                else:
                    self.set(x - k, y + t, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c, width=1.0):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if r - width <= d <= r:
                    self.set(x, y, c)

    def vgrad(self, x0, y0, x1, y1, top, bottom):
        n = max(y1 - y0 - 1, 1)
        for y in range(y0, y1):
            self.fill(x0, y, x1, y + 1, mix(top, bottom, (y - y0) / n))

    def round_box(self, x0, y0, x1, y1, edge, top, bottom, outside):
        """A box with corners cut by one pixel (the cut corners take outside)."""
        self.vgrad(x0 + 1, y0 + 1, x1 - 1, y1 - 1, top, bottom)
        self.line(x0 + 1, y0, x1 - 2, y0, edge)
        self.line(x0 + 1, y1 - 1, x1 - 2, y1 - 1, edge)
        self.line(x0, y0 + 1, x0, y1 - 2, edge)
        self.line(x1 - 1, y0 + 1, x1 - 1, y1 - 2, edge)
        for (x, y) in ((x0, y0), (x1 - 1, y0), (x0, y1 - 1), (x1 - 1, y1 - 1)):
            self.set(x, y, outside)

    def blit(self, other, x, y):
        for j in range(other.h):
            for i in range(other.w):
                self.set(x + i, y + j, other.px[j][i])

    def bmp(self):
        """A 24-bit bitmap file."""
        stride = (self.w * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for (r, g, b) in self.px[y]:
                row += bytes((b, g, r))
            row += b'\0' * (stride - len(row))
            data += row
        header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return header + info + bytes(data)


def strip(images):
    """State images stacked from the top."""
    w, h = images[0].w, sum(i.h for i in images)
    out = Picture(w, h)
    y = 0
    for img in images:
        out.blit(img, 0, y)
        y += img.h
    return out


# ------------------------------------------------------------------------------------ push buttons

def button(w, h, state):
    p = Picture(w, h, KEY)
    if state == 'normal':
        p.round_box(0, 0, w, h, EDGE, WHITE, FACE_LIGHT, KEY)
    elif state == 'disabled':
        p.round_box(0, 0, w, h, DISABLED_EDGE, DISABLED_FILL, DISABLED_FILL, KEY)
    elif state == 'hot':
        p.round_box(0, 0, w, h, HOT_EDGE, WHITE, HOT_FILL, KEY)
    elif state == 'pressed':
        p.round_box(0, 0, w, h, PRESS_EDGE, (222, 228, 222), (246, 248, 244), KEY)
    else:  # focused: the normal face inside a dark blue frame
        p.round_box(0, 0, w, h, FOCUS, WHITE, FACE_LIGHT, KEY)
        p.line(2, 1, w - 3, 1, mix(FOCUS, WHITE, 0.6))
        p.line(2, h - 2, w - 3, h - 2, mix(FOCUS, WHITE, 0.6))
        p.line(1, 2, 1, h - 3, mix(FOCUS, WHITE, 0.6))
        p.line(w - 2, 2, w - 2, h - 3, mix(FOCUS, WHITE, 0.6))
    return p


def button_strip(w, h):
    return strip([button(w, h, s) for s in ('normal', 'disabled', 'hot', 'pressed', 'focused')])


# -------------------------------------------------------------------------------- checks and radios

def tick(p, x, y, c):
    for d in range(2):
        p.line(x, y + 2 + d, x + 2, y + 4 + d, c)
        p.line(x + 2, y + 4 + d, x + 6, y + d, c)


def check(state, checked):
    p = Picture(13, 13, FACE_LIGHT)
    edge = {'normal': CHECK_EDGE, 'disabled': DISABLED_EDGE, 'hot': HOT_EDGE}[state]
    fill_top = DISABLED_FILL if state == 'disabled' else (236, 240, 234)
    fill_bottom = DISABLED_FILL if state == 'disabled' else WHITE
    p.fill(0, 0, 13, 13, edge)
    p.vgrad(1, 1, 12, 12, fill_top, fill_bottom)
    if checked:
        tick(p, 3, 3, DISABLED_INK if state == 'disabled' else FOCUS)
    return p


def radio(state, checked):
    p = Picture(13, 13, KEY)
    edge = {'normal': CHECK_EDGE, 'disabled': DISABLED_EDGE, 'hot': HOT_EDGE}[state]
    p.disc(6.5, 6.5, 6.4, edge)
    p.disc(6.5, 6.5, 5.4, DISABLED_FILL if state == 'disabled' else WHITE)
    if checked:
        p.disc(6.5, 6.5, 2.6, DISABLED_INK if state == 'disabled' else FOCUS)
    return p


def check_strip(kind):
    draw = check if kind == 'check' else radio
    return strip([draw('normal', False), draw('disabled', False), draw('hot', False), draw('normal', True),
                  draw('hot', True)])


# ------------------------------------------------------------------------------------------- knobs

def knob_face(w, h, state):
    p = Picture(w, h)
    if state == 'disabled':
        p.fill(0, 0, w, h, DISABLED_FILL)
        edge = DISABLED_EDGE
    elif state == 'hot':
        p.vgrad(0, 0, w, h, WHITE, HOT_FILL)
        edge = HOT_EDGE
    elif state == 'pressed':
        p.vgrad(0, 0, w, h, (222, 228, 222), (246, 248, 244))
        edge = PRESS_EDGE
    else:
        p.vgrad(0, 0, w, h, WHITE, FACE_LIGHT)
        edge = EDGE
    p.line(0, 0, 0, h - 1, edge)
    return p


def ink(state):
    return DISABLED_INK if state == 'disabled' else (64, 64, 64)


def glyph_ellipsis(p, dx, dy, c):
    for x in (4, 7, 10):
        p.fill(x + dx, 12 + dy, x + 2 + dx, 14 + dy, c)


def glyph_find(p, dx, dy, c):
    p.ring(7.0 + dx, 8.0 + dy, 3.6, c, 1.2)
    p.line(9 + dx, 11 + dy, 12 + dx, 14 + dy, c)
    p.line(10 + dx, 11 + dy, 12 + dx, 13 + dy, c)


def glyph_filter(p, dx, dy, c):
    p.polygon([(3 + dx, 5 + dy), (13 + dx, 5 + dy), (9 + dx, 10 + dy), (9 + dx, 15 + dy), (7 + dx, 15 + dy),
               (7 + dx, 10 + dy)], c)


def glyph_date(p, dx, dy, c):
    p.fill(3 + dx, 5 + dy, 13 + dx, 7 + dy, c)
    for x in (3, 12):
        p.line(x + dx, 7 + dy, x + dx, 14 + dy, c)
    p.line(3 + dx, 14 + dy, 12 + dx, 14 + dy, c)
    for y in (9, 12):
        for x in (5, 7, 9):
            p.set(x + dx, y + dy, c)


def glyph_combo(p, dx, dy, c):
    p.arrow(8 + dx, 8 + dy, 4, 'down', c)


def knob_strip(glyph):
    rows = []
    for state in ('normal', 'disabled', 'hot', 'pressed'):
        p = knob_face(15, 20, state)
        d = 1 if state == 'pressed' else 0
        glyph(p, d, d, ink(state))
        rows.append(p)
    return strip(rows)


def spin_strip():
    rows = []
    for up, down in (('normal', 'normal'), ('disabled', 'disabled'), ('hot', 'hot'), ('pressed', 'normal'),
                     ('normal', 'pressed')):
        p = Picture(15, 20)
        p.blit(knob_face(15, 10, up), 0, 0)
        p.blit(knob_face(15, 10, down), 0, 10)
        du = 1 if up == 'pressed' else 0
        dd = 1 if down == 'pressed' else 0
        p.arrow(8 + du, 6 + du, 3, 'up', ink(up))
        p.arrow(8 + dd, 13 + dd, 3, 'down', ink(down))
        p.line(1, 9, 14, 9, EDGE if up != 'disabled' else DISABLED_EDGE)
        rows.append(p)
    return strip(rows)


# ------------------------------------------------------------------------------------- menu marks

def menu_check():
    p = Picture(16, 16, WHITE)
    for d in range(3):
        p.line(4, 7 + d, 6, 9 + d, FOCUS)
        p.line(6, 9 + d, 11, 4 + d, FOCUS)
    return p


def menu_radio():
    p = Picture(8, 8, KEY)
    p.disc(4.0, 4.0, 2.9, FOCUS)
    return p


# ------------------------------------------------------------------ page bar button (portfolio menu)

def chevrons(p, ox, c, up):
    for k in (0, 4):
        for d in range(2):
            y = (8 - k + d) if up else (5 + k + d)
            if up:
                p.line(ox + 4, y + 3, ox + 7, y, c)
                p.line(ox + 8, y, ox + 11, y + 3, c)
            else:
                p.line(ox + 4, y - 2, ox + 7, y + 1, c)
                p.line(ox + 8, y + 1, ox + 11, y - 2, c)


def lt_btn():
    p = Picture(64, 16, (244, 248, 252))
    for i, (c, up) in enumerate((((32, 80, 192), False), ((160, 160, 160), False), ((224, 32, 32), False),
                                 ((112, 168, 240), True))):
        ox = i * 16
        border = (160, 184, 216)
        p.line(ox, 0, ox + 15, 0, border)
        p.line(ox, 15, ox + 15, 15, border)
        p.line(ox, 0, ox, 15, border)
        p.line(ox + 15, 0, ox + 15, 15, border)
        chevrons(p, ox, c, up)
    return p


# ------------------------------------------------------------------------------- tab scroll arrows

def scroll_arrow(left, state):
    face = (236, 233, 216) if state != 'down' else (216, 212, 196)
    p = Picture(12, 13, face)
    p.line(0, 0, 11, 0, WHITE if state != 'down' else GRAY)
    p.line(0, 0, 0, 12, WHITE if state != 'down' else GRAY)
    p.line(0, 12, 11, 12, GRAY if state != 'down' else WHITE)
    p.line(11, 0, 11, 12, GRAY if state != 'down' else WHITE)
    d = 1 if state == 'down' else 0
    x, direction = (7 + d, 'left') if left else (4 + d, 'right')
    if state == 'disabled':
        p.arrow(x + 1, 7, 4, direction, WHITE)
        p.arrow(x, 6, 4, direction, GRAY)
    else:
        p.arrow(x, 6 + d, 4, direction, BLACK)
    return p


# --------------------------------------------------------------------------------- grid indicators

def indicator(kind):
    p = Picture(10, 12, WHITE)
    if kind in ('arrow', 'multiarrow'):
        p.arrow(2, 6, 5, 'right', BLACK)
        if kind == 'multiarrow':
            p.disc(8.0, 6.0, 1.5, BLACK)
    elif kind == 'edit':
        p.line(3, 2, 7, 2, BLACK)
        p.line(3, 9, 7, 9, BLACK)
        p.line(5, 2, 5, 9, BLACK)
    elif kind == 'insert':
        p.line(5, 2, 5, 9, BLACK)
        p.line(2, 4, 8, 7, BLACK)
        p.line(2, 7, 8, 4, BLACK)
    else:  # a selected row
        p.disc(5.0, 6.0, 2.2, BLACK)
    return p


def title_button():
    p = Picture(11, 11, (236, 233, 216))
    p.line(0, 0, 10, 0, WHITE)
    p.line(0, 0, 0, 10, WHITE)
    p.line(0, 10, 10, 10, GRAY)
    p.line(10, 0, 10, 10, GRAY)
    p.arrow(5, 4, 3, 'down', BLACK)
    return p


# -------------------------------------------------------------------------------------- the output

def assets():
    pics = {
        'FACE_DEF_SCROLL': spin_strip(),
        'FACE_DEF_ELLIPSIS': knob_strip(glyph_ellipsis),
        'FACE_DEF_FIND': knob_strip(glyph_find),
        'FACE_DEF_FILTER': knob_strip(glyph_filter),
        'FACE_DEF_DATE': knob_strip(glyph_date),
        'FACE_DEF_COMBO': knob_strip(glyph_combo),
        'FACE_DEF_BTN97x33': button_strip(97, 33),
        'FACE_DEF_BTN97x24': button_strip(97, 24),
        'FACE_DEF_CHECK': check_strip('check'),
        'FACE_DEF_RADIO': check_strip('radio'),
        'FACE_DEF_MENUCHECK': menu_check(),
        'FACE_DEF_MENURADIO': menu_radio(),
        'LT_Btn': lt_btn(),
        'SBLEFT': scroll_arrow(True, 'up'),
        'SBLEFTDN': scroll_arrow(True, 'down'),
        'SBLEFTDIS': scroll_arrow(True, 'disabled'),
        'SBRIGHT': scroll_arrow(False, 'up'),
        'SBRIGHTDN': scroll_arrow(False, 'down'),
        'SBRIGHTDIS': scroll_arrow(False, 'disabled'),
        'DBGARROW': indicator('arrow'),
        'DBEDIT': indicator('edit'),
        'DBINSERT': indicator('insert'),
        'DBMULTIDOT': indicator('multidot'),
        'DBMULTIARROW': indicator('multiarrow'),
        'GTBUTTON': title_button(),
    }
    return pics


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    blobs = []
    for name, pic in assets().items():
        data = pic.bmp()
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(data)
        blobs.append((name, data))
    with open(os.path.join(HERE, 'themes', 'Default', 'Theme.xml'), 'rb') as f:
        blobs.append(('FACE_DEF_THEME', f.read()))

    write_if_changed(os.path.join(out, 'face_assets.cpp'),
                     registry_source('resources/make_assets.py', 'face/face_assets.h', 'RegisterFaceAssets', blobs))


if __name__ == '__main__':
    main()
