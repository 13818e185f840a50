#!/usr/bin/env python3
"""Draws the diary grid's icons and its series booking cursors, and embeds them in one C++ source that
registers them by name in the program's resource registry.

    make_diary_assets.py <output folder>

32001  lock, 16 x 16: a padlock, drawn in a locked booking's head band
32002  prepaid, 15 x 15: a green coin marked P
32003  prepaid with holding fee, 15 x 15: an amber coin marked H
32004  invoice, 15 x 15: a sheet with ruled lines
32005  top-up, 15 x 15: a blue coin marked +
32006  chargeback, 15 x 15: a red coin with a returning arrow
The icons' background is the transparent colour (the bottom-left pixel).

Cursors (monochrome 32 x 32 cursor files, hot spot at the arrow's tip):
101  series booking: an arrow beside a page marked 1 (one lesson a click)
102  series booking with Ctrl held: an arrow beside a page marked 2 (the longer lesson)
103  DNB series: an arrow beside a hatched block
104  DNB series with Ctrl held: an arrow beside a tall hatched block (the whole day)

The files are also written into the output folder, to look at, beside diary_assets.cpp.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'cursors'))
from embed import registry_source, write_if_changed  # noqa: E402
from make_assets import KEY, WHITE, BLACK, Picture  # noqa: E402
import make_cursors  # noqa: E402

# Five-by-seven letters for the coins.
LETTERS = {
    'P': ["XXX.", "X..X", "X..X", "XXX.", "X...", "X...", "X..."],
    'H': ["X..X", "X..X", "X..X", "XXXX", "X..X", "X..X", "X..X"],
    '+': ["....", ".X..", ".X..", "XXX.", ".X..", ".X..", "...."],
}


def letter(p, ch, x0, y0, c):
    for j, row in enumerate(LETTERS[ch]):
        for i, v in enumerate(row):
            if v == 'X':
                p.set(x0 + i, y0 + j, c)


def coin(fill, edge, mark):
    p = Picture(15, 15, KEY)
    p.disc(7.5, 7.5, 7.2, edge)
    p.disc(7.5, 7.5, 6.0, fill)
    if mark in LETTERS:
        letter(p, mark, 6 if mark != '+' else 6, 4, WHITE)
    return p


def lock():
    p = Picture(16, 16, KEY)
    steel = (96, 96, 104)
    # The shackle: an arch over the body.
    for x in (4, 5, 10, 11):
        p.fill(x, 3, x + 1, 8, steel)
    p.fill(5, 1, 11, 3, steel)
    p.fill(6, 3, 10, 4, KEY)
    # The body, with a keyhole.
    gold = (236, 180, 40)
    dark = (150, 100, 10)
    p.fill(2, 7, 14, 15, dark)
    p.fill(3, 8, 13, 14, gold)
    p.fill(7, 9, 9, 11, BLACK)
    p.fill(7, 11, 9, 13, dark)
    return p


def invoice():
    p = Picture(15, 15, KEY)
    edge = (70, 70, 80)
    p.fill(2, 0, 13, 15, edge)
    p.fill(3, 1, 12, 14, WHITE)
    for y in (3, 5, 7, 9):
        p.fill(4, y, 11, y + 1, (90, 110, 170))
    p.fill(7, 11, 11, 12, (200, 40, 40))
    return p


def chargeback():
    p = coin((200, 40, 40), (120, 20, 20), '')
    # A returning arrow: a hook to the left with its head.
    for x in range(5, 11):
        p.set(x, 5, WHITE)
    for y in range(5, 10):
        p.set(10, y, WHITE)
    for x in range(5, 11):
        p.set(x, 9, WHITE)
    p.arrow(5, 9, 3, 'left', WHITE)
    return p


ICONS = (
    ('32001', lock),
    ('32002', lambda: coin((40, 150, 60), (20, 90, 30), 'P')),
    ('32003', lambda: coin((225, 150, 30), (150, 90, 10), 'H')),
    ('32004', invoice),
    ('32005', lambda: coin((40, 100, 200), (20, 50, 130), '+')),
    ('32006', chargeback),
)


def hatched(p, left, top, width, height):
    """A framed block crossed by diagonal lines, as the diary hatches do-not-book periods."""
    p.box(left, top, width, height)
    for y in range(top + 1, top + height - 1):
        for x in range(left + 1, left + width - 1):
            if (x + y) % 3 == 0:
                p.set(x, y, make_cursors.BLACK)


def series_one(p):
    p.page(14, 12, 13, 16)
    p.text(19, 18, "1")


def series_two(p):
    p.page(14, 12, 13, 16)
    p.text(19, 18, "2")


def dnb(p):
    hatched(p, 13, 16, 15, 10)


def dnb_day(p):
    hatched(p, 15, 8, 12, 22)


CURSORS = ((101, series_one), (102, series_two), (103, dnb), (104, dnb_day))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    blobs = []
    for name, draw in ICONS:
        data = draw().bmp()
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(data)
        blobs.append((name, data))
    for number, draw in CURSORS:
        data = make_cursors.cursor_file(make_cursors.cursor_picture(draw))
        with open(os.path.join(out, '%d.cur' % number), 'wb') as f:
            f.write(data)
        blobs.append(('cursors/%d.cur' % number, data))
    write_if_changed(os.path.join(out, 'diary_assets.cpp'),
                     registry_source('resources/diary/make_diary_assets.py', 'diary/diarydef.h',
                                     'RegisterDiaryAssets', blobs))


if __name__ == '__main__':
    main()
