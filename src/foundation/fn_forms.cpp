// Placement arithmetic, waiting and keyboard helpers.

#include "foundation/fn_forms.h"

#include <cmath>

#include "foundation/fn_system.h"
#include "platform/rtl/threads.h"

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

bool AlignD2(TAlignD2Horz horz, TAlignD2Vert vert, const TRect& rect, TRect& result, int margin,
             const TRect& reference) {
    const int w = rect.Width();
    const int h = rect.Height();
    int left = 0;
    switch (horz) {
    case d2LeftOUT:
        left = reference.Left - w - margin;
        break;
    case d2LeftIN:
        left = reference.Left + margin;
        break;
    case d2Center:
        left = reference.Right - reference.Width() / 2 - w / 2;
        break;
    case d2RightIN:
        left = reference.Right - w - margin;
        break;
    case d2RightOUT:
        left = reference.Right + margin;
        break;
    }
    int top = 0;
    switch (vert) {
    case d2TopOUT:
        top = reference.Top - h - margin;
        break;
    case d2TopIN:
        top = reference.Top + margin;
        break;
    case d2Middle:
        top = reference.Bottom - reference.Height() / 2 - h / 2;
        break;
    case d2BottomIN:
        top = reference.Bottom - h - margin;
        break;
    case d2BottomOUT:
        top = reference.Bottom + margin;
        break;
    }
    result = TRect{left, top, left + w, top + h};
    return RectInScreen(result);
}

void FitRect(int& width, int& height, int boxWidth, int boxHeight, int margin, double ratio,
             bool widthFirst) {
    auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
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
    while (GetTickCount() - start < ms)
        Sleep(1);
}

bool Delay(DWord ms, const volatile bool& flag) {
    const DWord start = GetTickCount();
    while (GetTickCount() - start < ms) {
        ProcessMessages();
        if (flag) return true;
        Sleep(1);
    }
    return false;
}

Word IsAlphaNum(Word key) {
    if (key >= 0x60 && key <= 0x69) key = static_cast<Word>(key - 0x60 + '0'); // number pad
    if (key == ' ' || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
    return 0;
}
