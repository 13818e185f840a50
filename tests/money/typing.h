// Input as a user gives it. Typing into a checked editor: the box focused, its text selected and deleted,
// then the new text typed key by key (a masked box takes its characters from the start of the mask).
#pragma once

#include <string>

#include "face/fcedit_db.h"
#include "platform/vcl/testing.h"

namespace money_test {

inline void TypeInto(TfcDbEditScroll* edit, const AnsiString& text) {
    edit->SetFocus();
    edit->SelectAll();
    SimulateKey(edit, VK_DELETE);
    if (edit->IsMasked()) edit->SetCursor(0);
    SimulateText(edit, text);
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
