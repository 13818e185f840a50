// The form base of dialogs without report output.

#include "shell/basenoprint.h"

#include "face/fcctrl_labels.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_parts.h"

TFBaseNoPrint::TFBaseNoPrint(TComponent* owner, int mode) : TFBaseWinCpp(owner, mode) {
    // As designed: a dialog border and normal style. The dialog modes have set their own border already,
    // and the position is always the window mode's.
    if (WindowMode() < BsWin_MODAL) {
        SetBorderStyle(bsDialog);
        SetFormStyle(fsNormal);
    }
    SetKeyPreview(false);
    SetClientWidth(768);
    SetClientHeight(359);
    Head1 = MakeHeadBar(this, "", 12);
    InternalLinks = new TPanel(this);
    InternalLinks->SetName("InternalLinks");
    InternalLinks->SetParent(this);
    InternalLinks->SetCaption("");
    InternalLinks->SetBevelOuter(bvNone);
    InternalLinks->SetParentColor(true);
    InternalLinks->SetWidth(150);
    InternalLinks->SetAlign(alRight);
    HelpTopic = MakeLinkColumn(InternalLinks, 8, 8, "HelpTopic");
}
