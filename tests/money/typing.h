// Typing into a checked editor as a user does: the box focused, its text selected and deleted, then the
// new text typed key by key (a masked box takes its characters from the start of the mask).
#pragma once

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

} // namespace money_test
