// What a control shows on screen: the lines of text it draws as it paints, and those of them that stand in
// the totals bar of a totalling grid.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "face/fcgrid.h"
#include "platform/vcl/testing.h"

namespace money_test {

// The lines the control and its children draw when painted afresh, where they can be seen.
inline std::vector<TDrawnLine> DrawnLines(TControl* control) {
    std::vector<TDrawnLine> drawn;
    RecordDrawnText(&drawn);
    InvalidateAll(control);
    GrabControl(control);
    RecordDrawnText(nullptr);
    drawn.erase(std::remove_if(drawn.begin(), drawn.end(), [](const TDrawnLine& l) { return l.Visible.IsEmpty(); }),
                drawn.end());
    return drawn;
}

// The texts drawn in the grid's totals bar, left to right.
inline std::vector<std::string> SumBarTexts(TfcSumDbGrid* grid) {
    const TRect bar = grid->GetSumBarRect();
    std::vector<TDrawnLine> lines = DrawnLines(grid);
    std::sort(lines.begin(), lines.end(), [](const TDrawnLine& a, const TDrawnLine& b) { return a.Box.Left < b.Box.Left; });
    std::vector<std::string> texts;
    for (const TDrawnLine& l : lines)
        if (l.Control == grid && l.Box.Top >= bar.Top && l.Box.Bottom <= bar.Bottom + 1) texts.push_back(std::string(l.Text));
    return texts;
}

// Whether the control (or a child) draws the text where it can be seen.
inline bool Shows(TControl* control, const std::string& text) {
    const std::vector<TDrawnLine> lines = DrawnLines(control);
    return std::any_of(lines.begin(), lines.end(), [&](const TDrawnLine& l) { return std::string(l.Text) == text; });
}

} // namespace money_test
