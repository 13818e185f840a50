#!/usr/bin/env python3
"""Draws the pictures of the message box and makes the program's sounds, and embeds them in one C++
source that registers them by name in the program's resource registry.

    make_shell_assets.py <output folder>

IMG_INFO, IMG_EXCL, IMG_ACCESS, IMG_ERR, IMG_STOP, IMG_QUEST, IMG_WARN: 48 x 48 pictures, their
background in the transparent colour (the bottom-left pixel).
WAV_ASTERISK ... WAV_SIFI: short tones, 8-bit mono PCM at 11025 Hz, each with its own pitch and rhythm.

The pictures (.bmp) and sounds (.wav) are also written into the output folder, beside shell_assets.cpp.
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from embed import registry_source, write_if_changed  # noqa: E402
from make_assets import KEY, WHITE, BLACK, Picture, mix  # noqa: E402

SIZE = 48

# Glyphs on a 5 x 7 grid, drawn with square dots.
GLYPHS = {
    'i': ["..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."],
    '!': ["..X..", "..X..", "..X..", "..X..", "..X..", ".....", "..X.."],
    '?': [".XXX.", "X...X", "....X", "..XX.", "..X..", ".....", "..X.."],
}


def glyph(p, ch, cx, cy, dot, c):
    rows = GLYPHS[ch]
    x0 = int(round(cx - 2.5 * dot))
    y0 = int(round(cy - 3.5 * dot))
    for j, row in enumerate(rows):
        for i, v in enumerate(row):
            if v == 'X':
                p.fill(x0 + i * dot, y0 + j * dot, x0 + (i + 1) * dot, y0 + (j + 1) * dot, c)


def shaded_disc(p, cx, cy, r, light, dark):
    """A disc lit from the top left, with a darker rim."""
    for y in range(p.h):
        for x in range(p.w):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d <= r:
                t = max(0.0, min(1.0, (dx + dy) / (2 * r) + 0.5))
                c = mix(light, dark, t)
                if d > r - 1.5:
                    c = mix(c, dark, 0.7)
                p.set(x, y, c)


def triangle(p, light, dark):
    pts = [(24, 3), (45.5, 43), (2.5, 43)]
    p.polygon(pts, dark)
    inner = [(24, 7.5), (41.5, 40.5), (6.5, 40.5)]
    tmp = Picture(SIZE, SIZE, KEY)
    tmp.polygon(inner, WHITE)
    for y in range(SIZE):
        for x in range(SIZE):
            if tmp.px[y][x] == WHITE:
                p.set(x, y, mix(light, dark, y / SIZE * 0.5))


def img_info():
    p = Picture(SIZE, SIZE, KEY)
    shaded_disc(p, 24, 24, 21, (120, 170, 240), (20, 70, 170))
    glyph(p, 'i', 24.5, 25, 4, WHITE)
    return p


def img_quest():
    p = Picture(SIZE, SIZE, KEY)
    shaded_disc(p, 24, 24, 21, (110, 190, 150), (20, 110, 70))
    glyph(p, '?', 24.5, 25, 4, WHITE)
    return p


def img_err():
    p = Picture(SIZE, SIZE, KEY)
    shaded_disc(p, 24, 24, 21, (240, 110, 100), (170, 20, 20))
    for d in (-2, -1, 0, 1, 2):
        p.line(14 + d, 14, 34 + d, 34, WHITE)
        p.line(34 + d, 14, 14 + d, 34, WHITE)
    return p


def img_stop():
    p = Picture(SIZE, SIZE, KEY)
    r, cx, cy = 22.0, 24.0, 24.0
    pts = [(cx + r * math.cos(math.radians(22.5 + 45 * k)), cy + r * math.sin(math.radians(22.5 + 45 * k)))
           for k in range(8)]
    p.polygon(pts, (150, 10, 10))
    inner = [(cx + (r - 2.5) * math.cos(math.radians(22.5 + 45 * k)),
              cy + (r - 2.5) * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]
    p.polygon(inner, (220, 40, 30))
    p.fill(11, 20, 37, 28, WHITE)
    return p


def img_excl():
    p = Picture(SIZE, SIZE, KEY)
    triangle(p, (255, 236, 120), (200, 150, 0))
    glyph(p, '!', 24.5, 28, 3, BLACK)
    return p


def img_warn():
    p = Picture(SIZE, SIZE, KEY)
    triangle(p, (255, 190, 110), (210, 100, 0))
    glyph(p, '!', 24.5, 28, 3, BLACK)
    return p


def img_access():
    p = Picture(SIZE, SIZE, KEY)
    shackle = (110, 110, 120)
    p.ring(24, 19, 11.5, shackle, 4.0)
    p.fill(0, 19, SIZE, 24, KEY)
    p.fill(12, 19, 16, 24, shackle)
    p.fill(32, 19, 36, 24, shackle)
    body_dark, body_light = (150, 100, 10), (240, 200, 90)
    p.round_box(8, 22, 40, 45, body_dark, body_light, mix(body_light, body_dark, 0.6), KEY)
    p.disc(24, 31, 3.2, (60, 40, 10))
    p.fill(23, 31, 26, 39, (60, 40, 10))
    return p


PICTURES = {
    'IMG_INFO': img_info,
    'IMG_EXCL': img_excl,
    'IMG_ACCESS': img_access,
    'IMG_ERR': img_err,
    'IMG_STOP': img_stop,
    'IMG_QUEST': img_quest,
    'IMG_WARN': img_warn,
}

RATE = 11025

# Each sound: a list of (frequency in Hz, milliseconds); frequency 0 is a pause.
SOUNDS = {
    'WAV_ASTERISK': [(880, 90), (0, 30), (660, 120)],
    'WAV_WARNING': [(520, 110), (0, 40), (520, 110)],
    'WAV_ERROR': [(330, 140), (0, 30), (247, 200)],
    'WAV_NEW': [(523, 70), (659, 70), (784, 110)],
    'WAV_DELETE': [(784, 70), (587, 70), (392, 110)],
    'WAV_DONE': [(659, 80), (988, 140)],
    'WAV_RECV': [(440, 60), (0, 20), (660, 60), (0, 20), (880, 90)],
    'WAV_SEND': [(880, 60), (0, 20), (660, 60), (0, 20), (440, 90)],
    'WAV_REMIND': [(698, 120), (0, 60), (698, 120)],
    'WAV_SIFI': [(1200, 40), (1500, 40), (1800, 40), (2100, 60)],
}


def wav(parts):
    """8-bit mono PCM: soft sine tones with short fades so that they do not click."""
    data = bytearray()
    for freq, ms in parts:
        n = RATE * ms // 1000
        fade = max(1, RATE * 8 // 1000)
        for i in range(n):
            if freq == 0:
                v = 0.0
            else:
                env = min(1.0, i / fade, (n - 1 - i) / fade)
                v = 0.45 * env * math.sin(2 * math.pi * freq * i / RATE)
            data.append(max(0, min(255, int(round(128 + 127 * v)))))
    fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 1, RATE, RATE, 1, 8)
    body = fmt + struct.pack('<4sI', b'data', len(data)) + bytes(data)
    if len(data) % 2:
        body += b'\0'
    return struct.pack('<4sI4s', b'RIFF', 4 + len(body), b'WAVE') + body


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    blobs = []
    for name, draw in PICTURES.items():
        data = draw().bmp()
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(data)
        blobs.append((name, data))
    for name, parts in SOUNDS.items():
        data = wav(parts)
        with open(os.path.join(out, name + '.wav'), 'wb') as f:
            f.write(data)
        blobs.append((name, data))

    write_if_changed(os.path.join(out, 'shell_assets.cpp'),
                     registry_source('resources/shell/make_shell_assets.py', 'shell/dlg_assets.h',
                                     'RegisterShellAssets', blobs))


if __name__ == '__main__':
    main()
