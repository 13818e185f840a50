// Input as a user gives it. Typing into a checked editor: the box focused, its text selected and deleted,
// then the new text typed key by key (a masked box takes its characters from the start of the mask).
#pragma once

#include <string>

#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "platform/vcl/testing.h"

namespace money_test {

inline void TypeInto(TfcDbEditScroll* edit, const AnsiString& text) {
    edit->SetFocus();
    edit->SelectAll();
    SimulateKey(edit, VK_DELETE);
    if (edit->IsMasked()) edit->SetCursor(0);
    SimulateText(edit, text);
}

// A click on a column's title as a user gives it: the mouse pressed and released on the title's lower
// half (below a group band), through the grid's own mouse handling.
inline void ClickTitle(TCustomDBGridCo* grid, int column) {
    const TRect r = grid->CellRect(grid->DataToRawColumn(column), 0);
    SimulateClick(grid, (r.Left + r.Right) / 2, r.Bottom - 4);
}

// The caption of the window a key opens modally in the target (answered with Cancel); empty when none.
inline std::string ModalOpenedBy(TWinControl* target, Word key, TShiftState shift) {
    std::string opened;
    AnswerNextModal([&opened](TCustomForm* f) {
        opened = std::string(f->Caption());
        f->SetModalResult(mrCancel);
    });
    SimulateKey(target, key, shift);
    ClearTestAnswers();
    return opened;
}

} // namespace money_test
