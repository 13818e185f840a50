#pragma once
// The grey hint an edit box or an editable combo box shows while it is empty ("E-mail address required").

#include "platform/rtl/sysutils.h"

class TWinControl;

// Sets the hint of an edit or an editable combo box; other controls ignore it.
void SetTextHint(TWinControl* control, const AnsiString& hint);
// The hint shown while the box is empty; empty when there is none.
AnsiString TextHint(TWinControl* control);
