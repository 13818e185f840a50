// Placement arithmetic, waiting and keyboard helpers.

#include "foundation/fn_forms.h"

#include <cmath>

#include "foundation/fn_system.h"
#include "platform/rtl/threads.h"

// Computes where rectangles and offsets go, fits pictures into boxes, waits for a time and sorts
// key codes. AlignD2 works out each axis through AlignSpan, then passes the result to
// RectInScreen, which hands the screen's bounds to RectInRect for the final shift. The screen size
// comes from the PrimaryScreenSize hook, so the placement has to be called after that hook is set
// if it is to be kept on the screen.
int AlignD1(THAlignment align, int size, int room, int leftMargin, int rightMargin) {
    switch (align) {
    case aLeft:
        return leftMargin;
    case aCenter:
        return room / 2 - size / 2;
    case aRight:
    default:
        return room - size - rightMargin;
    }
}

int AlignD1(TVAlignment align, int size, int room, int topMargin, int bottomMargin) {
    // Indexed by the TVAlignment value, so this order has to follow aTop, aMiddle, aBottom.
    static const THAlignment as[] = {aLeft, aCenter, aRight};
    return AlignD1(as[align], size, room, topMargin, bottomMargin);
}

std::function<TSize()> PrimaryScreenSize;

bool RectInRect(TRect& rect, const TRect& bounds) {
    auto shift = [&](int dx, int dy) {
        rect.Left += dx;
        rect.Right += dx;
        rect.Top += dy;
        rect.Bottom += dy;
    };
    bool moved = false;
    if (rect.Right > bounds.Right) {
        shift(bounds.Right - rect.Right, 0);
        moved = true;
    }
    if (rect.Bottom > bounds.Bottom) {
        shift(0, bounds.Bottom - rect.Bottom);
        moved = true;
    }
    // Left is tested after right so that it has the last word: with bounds 0 to 100, a rectangle
    // from 50 to 170 first becomes -20 to 100, then 0 to 120.
    if (rect.Left < bounds.Left) {
        shift(bounds.Left - rect.Left, 0);
        moved = true;
    }
    if (rect.Top < bounds.Top) {
        shift(0, bounds.Top - rect.Top);
        moved = true;
    }
    return moved;
}

bool IsRectInRect(const TRect& rect, const TRect& bounds) {
    return rect.Left < bounds.Left || rect.Top < bounds.Top || rect.Right > bounds.Right ||
           rect.Bottom > bounds.Bottom;
}

bool RectInScreen(TRect& rect) {
    if (!PrimaryScreenSize) return false;
    const TSize s = PrimaryScreenSize();
    return RectInRect(rect, TRect{0, 0, s.cx, s.cy});
}

namespace {

// AlignD2 passes both enumerations to AlignSpan as plain numbers, so reordering either one would
// send a place to the wrong case.
static_assert(d2LeftIN == 1 && d2Center == 2 && d2RightOUT == 4 && d2TopIN == 1 && d2Middle == 2 &&
              d2BottomOUT == 4);

// Where a span of the given size starts along one axis of the reference span [low, high): 0 outside
// before it, 1 inside at its start, 2 centred on it, 3 inside at its end, 4 outside after it. The
// horizontal and vertical alignments list their places in that order.
int AlignSpan(int where, int low, int high, int size, int margin) {
    switch (where) {
    case 0:
        return low - size - margin;
    case 1:
        return low + margin;
    case 2:
        // Both halves round down separately: a span from 0 to 101 and a size of 20 give 101 - 50 -
        // 10 = 41.
        return high - (high - low) / 2 - size / 2;
    case 3:
        return high - size - margin;
    case 4:
        return high + margin;
    default:
        return 0;
    }
}
} // namespace

bool AlignD2(TAlignD2Horz horz, TAlignD2Vert vert, const TRect& rect, TRect& result, int margin,
             const TRect& reference) {
    const int w = rect.Width();
    const int h = rect.Height();
    const int left = AlignSpan(horz, reference.Left, reference.Right, w, margin);
    const int top = AlignSpan(vert, reference.Top, reference.Bottom, h, margin);
    // Sizes and positions are already computed here, so result may be the same object as rect or
    // reference.
    result = TRect{left, top, left + w, top + h};
    return RectInScreen(result);
}

void FitRect(int& width, int& height, int boxWidth, int boxHeight, int margin, double ratio,
             bool widthFirst) {
    auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    // The incoming width and height only choose the branch; ratio must not be zero. For a box of
    // 200 by 100, margin 10 and ratio 1.5, the width becomes 180 and the height 120, which is too
    // high, so the height becomes 80 and the width 120.
    if (widthFirst || width > height) {
        width = boxWidth - 2 * margin;
        height = round(width / ratio);
        if (height > boxHeight) {
            height = boxHeight - 2 * margin;
            width = round(height * ratio);
        }
    } else {
        height = boxHeight - 2 * margin;
        width = round(height / ratio);
        if (width > boxWidth) {
            width = boxWidth - 2 * margin;
            height = round(width * ratio);
        }
    }
}

void Delay(DWord ms) {
    const DWord start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round to zero during the wait.
    while (GetTickCount() - start < ms)
        Sleep(1);
}

bool Delay(DWord ms, const volatile bool& flag) {
    const DWord start = GetTickCount();
    while (GetTickCount() - start < ms) {
        ProcessMessages();
        // Tested after the messages, since a handler may have just set the flag. With ms at 0 the
        // loop is not entered and the answer is false.
        if (flag) return true;
        Sleep(1);
    }
    return false;
}

Word IsAlphaNum(Word key) {
    // Keys are virtual key codes, not characters: 0x65 becomes '5', and 0x61 means number-pad 1,
    // not the letter a.
    if (key >= 0x60 && key <= 0x69) key = static_cast<Word>(key - 0x60 + '0'); // number pad
    if (key == ' ' || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
    return 0;
}
