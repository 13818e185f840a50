#!/usr/bin/env python3
"""Draws the program's three drag cursors and embeds them in one C++ source that registers them by name
("cursors/201.cur" ...) in the program's resource registry.

    make_cursors.py <output folder>

201  an arrow beside a page marked 1 (one record dragged)
202  an arrow beside two stacked pages marked 2 (several records dragged)
203  an arrow beside a hint in small letters (a hint dragged)

Each is a monochrome 32 x 32 Windows cursor file with its hot spot at the top left (the arrow's tip). The
files are also written into the output folder, to look at, beside drag_cursors.cpp.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from embed import c_array, write_if_changed  # noqa: E402

SIZE = 32
CLEAR, BLACK, WHITE = ".", "X", "o"

# The arrow, tip at the top left: X outline, o inside.
ARROW = [
    "X",
    "XX",
    "XoX",
    "XooX",
    "XoooX",
    "XooooX",
    "XoooooX",
    "XooooooX",
    "XoooooooX",
    "XooooooooX",
    "XoooooXXXXX",
    "XooXooX",
    "XoX XooX",
    "XX  XooX",
    "X    XooX",
    "     XooX",
    "      XX",
]

# Small letters and digits, three or four pixels wide and five high.
GLYPHS = {
    "1": [".X.", "XX.", ".X.", ".X.", "XXX"],
    "2": ["XX.", "..X", ".X.", "X..", "XXX"],
    "h": ["X..", "X..", "XX.", "X.X", "X.X"],
    "i": ["X", ".", "X", "X", "X"],
    "n": ["...", "...", "XX.", "X.X", "X.X"],
    "t": [".X.", "XXX", ".X.", ".X.", "..X"],
}


class Picture:
    def __init__(self):
        self.rows = [[CLEAR] * SIZE for _ in range(SIZE)]

    def set(self, x, y, value):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.rows[y][x] = value

    def art(self, left, top, lines):
        for dy, line in enumerate(lines):
            for dx, ch in enumerate(line):
                if ch in (BLACK, WHITE):
                    self.set(left + dx, top + dy, ch)

    def box(self, left, top, width, height):
        """A white box with a black frame."""
        for y in range(top, top + height):
            for x in range(left, left + width):
                edge = y in (top, top + height - 1) or x in (left, left + width - 1)
                self.set(x, y, BLACK if edge else WHITE)

    def page(self, left, top, width, height):
        """A sheet with its top right corner folded over; what lies behind shows past the fold."""
        fold = 3
        right, bottom = left + width - 1, top + height - 1
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                into_corner = (x - (right - fold)) - (y - top)
                if into_corner > 0:
                    continue  # cut away by the fold
                edge = y in (top, bottom) or x in (left, right) or into_corner == 0
                self.set(x, y, BLACK if edge else WHITE)
        for i in range(fold + 1):
            self.set(right - fold, top + i, BLACK)
            self.set(right - fold + i, top + fold, BLACK)

    def text(self, left, top, word):
        x = left
        for ch in word:
            glyph = GLYPHS[ch]
            self.art(x, top, [line.replace(".", " ") for line in glyph])
            x += len(glyph[0]) + 1


def drag_one(p):
    p.page(14, 12, 13, 16)
    p.text(19, 18, "1")


def drag_many(p):
    p.page(17, 9, 13, 16)
    p.page(13, 13, 13, 16)
    p.text(18, 19, "2")


def drag_hint(p):
    p.box(9, 18, 21, 9)
    p.text(12, 20, "hint")


DRAWINGS = ((201, drag_one), (202, drag_many), (203, drag_hint))


def cursor_picture(draw):
    """The drawing with the arrow in front of it."""
    p = Picture()
    draw(p)
    p.art(0, 0, ARROW)
    return p


def mask_rows(picture, bit_of):
    """Rows of 1-bit pixels, bottom row first, four bytes each."""
    out = b""
    for row in reversed(picture.rows):
        value = 0
        for x, ch in enumerate(row):
            if bit_of(ch):
                value |= 1 << (31 - x)
        out += struct.pack(">I", value)
    return out


def cursor_file(picture, hot_x=0, hot_y=0):
    # Colour bits: 1 = white. Mask bits: 1 = transparent (the screen shows through).
    colour = mask_rows(picture, lambda ch: ch == WHITE)
    mask = mask_rows(picture, lambda ch: ch == CLEAR)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(colour) + len(mask), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + colour + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hot_x, hot_y, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    parts = ["// Made by resources/cursors/make_cursors.py; do not edit.", "",
             "#include <string>", "", '#include "foundation/fn_cursors.h"',
             '#include "platform/vcl/resources.h"', "", "namespace {"]
    names = []
    for number, draw in DRAWINGS:
        data = cursor_file(cursor_picture(draw))
        with open(os.path.join(out, "%d.cur" % number), "wb") as f:
            f.write(data)
        parts.append(c_array("kCursor%d" % number, data))
        names.append(number)
    parts += ["} // namespace", "", "void RegisterDragCursors() {"]
    for number in names:
        parts.append('    RegisterResource("cursors/%d.cur", std::string(reinterpret_cast<const char*>(kCursor%d), '
                     "sizeof kCursor%d));" % (number, number, number))
    parts += ["}", ""]
    write_if_changed(os.path.join(out, "drag_cursors.cpp"), "\n".join(parts))


if __name__ == "__main__":
    main()
