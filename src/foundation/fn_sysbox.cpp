// The system box of the message functions through the UI layer's application message box.

#include "foundation/fn_messages.h"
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
    // The application box has no Ignore button: the confirmation shows OK and Cancel.
    case sbbOKCancel:
    case sbbOKCancelIgnore:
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
        const int answer = Application->MessageBox(message, caption, BoxFlags(icon, buttons));
        return answer == 0 ? idCancel : answer;
    };
}
