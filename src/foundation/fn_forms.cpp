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

void FitRect(int& width, int& height, int boxWidth, int boxHeight, int margin, double ratio, bool widthFirst) {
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
    while (GetTickCount() - start < ms) Sleep(1);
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
