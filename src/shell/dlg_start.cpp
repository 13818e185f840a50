// The shell's start-up and end.

#include "shell/dlg_start.h"

#include "face/face_theme.h"
#include "face/fcedit.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_random.h"
#include "foundation/fn_settings.h"
#include "foundation/im.h"
#include "shell/cc_users.h"
#include "shell/dlg_assets.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_pattern.h"
#include "shell/dlg_period.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"

// Connects lower units to the shell's dialogs by storing a lambda in each function hook. The
// lambdas pass their arguments on to shell functions, except the one that compares the
// installation's role. DoneShell sets the same hooks back to null, so a hook added here needs a
// matching line there. DbUsers is shared global state that InitShell replaces and DoneShell frees.
void InitShell() {
    RegisterShellAssets();
    if (!GetAPLO(UseWinMessageBox)) InitMsgBoxPtr();
    Randomize();
    // Frees the object of an earlier InitShell, so a repeated start does not leak it; deleting a
    // null pointer does nothing.
    delete DbUsers;
    DbUsers = new TDbUsers;
    // The empty file name makes MemoReport derive the Save As name from the caption.
    OnMemoReport = [](const AnsiString& caption, TStrings& lines) { MemoReport(caption, lines, AnsiString()); };
    OnShowHtmlMessage = [](const AnsiString& html, int width, int height) {
        return ShowHtmlMessage(html, width, height);
    };
    OnOpenWebLink = [](const AnsiString& url) { GotoPage(url); };
    OnIsSchoolInstallation = [] { return Installation.Role == irSchool; };
    OnInputString = [](AnsiString& text, const AnsiString& caption, const AnsiString& help, int maxLength,
                       TControl* control) { return InputString(text, caption, help, maxLength, control); };
    OnOpenDbFold = [](AnsiString& folder, const AnsiString& caption, const AnsiString& help) {
        return OpenDbFold(folder, caption, help);
    };
    OnOpenNewDbFold = [](AnsiString& folder, const AnsiString& proposed, const AnsiString& caption,
                         const AnsiString& help) { return OpenNewDbFold(folder, proposed, caption, help); };
    OnSelectColor = [](TColor& color, int left, int top) { return SelectColor(color, left, top); };
    OnEditBrushPattern = [](TFaceSet* face, AnsiString& pattern) { return EditBrushPattern(face, pattern); };
    OnInputNumber = [](int& value, const AnsiString& captionLabel, const AnsiString& help, bool showRange,
                       int maximum, int minimum) {
        return InputNumber(value, captionLabel, help, showRange, maximum, minimum);
    };
    OnSelectPeriod = [](TPeriod& period, const AnsiString& caption, const AnsiString& help,
                        const AnsiString& extraCaption) { return SelectPeriod(period, caption, help, extraCaption); };
}

// Closing the status window handles pending messages, so it comes before the users object is freed
// and the hooks are emptied: code run by those messages still finds both. DbUsers is set to null
// so that a later InitShell or DoneShell does not delete it twice.
void DoneShell() {
    EndProgress();
    WnStat_Close();
    delete DbUsers;
    DbUsers = nullptr;
    ClearMsgBoxPtr();
    OnMemoReport = nullptr;
    OnShowHtmlMessage = nullptr;
    OnOpenWebLink = nullptr;
    OnIsSchoolInstallation = nullptr;
    OnInputString = nullptr;
    OnSelectPeriod = nullptr;
    OnOpenDbFold = nullptr;
    OnOpenNewDbFold = nullptr;
    OnSelectColor = nullptr;
    OnEditBrushPattern = nullptr;
    OnInputNumber = nullptr;
}
