// The system box of the message functions through the UI layer's application message box.

#include "foundation/fn_messages.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace {

Cardinal BoxFlags(TSysBoxIcon icon, TSysBoxButtons buttons) {
    Cardinal flags = 0;
    switch (icon) {
    case sbiInformation:
        flags = MB_ICONINFORMATION;
        break;
    case sbiExclamation:
        flags = MB_ICONEXCLAMATION;
        break;
    case sbiStop:
        flags = MB_ICONSTOP;
        break;
    case sbiQuestion:
        flags = MB_ICONQUESTION;
        break;
    }
    switch (buttons) {
    case sbbOK:
        return flags | MB_OK;
    case sbbYesNo:
        return flags | MB_YESNO;
    case sbbYesNoCancel:
        return flags | MB_YESNOCANCEL;
    case sbbOKCancel:
    case sbbOKCancelIgnore: // shown by the confirmation dialog instead
        return flags | MB_OKCANCEL;
    }
    return flags;
}

} // namespace

void InstallSystemMessageBox() {
    ApplicationTitle = [] { return Application ? Application->Title() : AnsiString("Tarvelix"); };
    SystemMessageBox = [](const AnsiString& message, const AnsiString& caption, TSysBoxIcon icon,
                          TSysBoxButtons buttons) {
        if (!Application) return buttons == sbbYesNo || buttons == sbbYesNoCancel ? idYes : idOK;
        // OK, Cancel and Ignore is the confirmation dialog's set; its results are the dialog results.
        const int answer = buttons == sbbOKCancelIgnore
                               ? MessageDlg(message, mtConfirmation, mbOK | mbCancel | mbIgnore, 0)
                               : Application->MessageBox(message, caption, BoxFlags(icon, buttons));
        return answer == 0 ? idCancel : answer;
    };
}
