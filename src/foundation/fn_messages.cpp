// Message boxes through their hooks or the system box, and the error-code texts.

#include "foundation/fn_messages.h"

#include <cstdio>

#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

// Shows messages and questions to the user and builds error texts. Every public box function
// passes its own hook to Show, Confirm or Choose; a hook that is set takes over completely,
// otherwise ShowSystemBox parses the text and calls SystemMessageBox. If that is not set either,
// the message goes to the error stream and the first button counts as pressed. The hooks and the
// last-error values are global and shared by all callers.
TMsgProc OnInform;
TMsgProc OnExclaim;
TMsgProc OnAccessDenied;
TMsgProc OnErrorMsg;
TMsgBoolFunc OnErrorOC;
TMsgProc OnAplError;
TMsgProc OnStopMsg;
TMsgBoolFunc OnAsk;
TMsgBoolFunc OnAskYN;
TMsgIntFunc OnAskYNC;
TMsgIntFunc OnAskOIC;
TMsgBoolFunc OnWarning;
TMsgBoolFunc OnWarningYN;
TMsgIntFunc OnWarningYNC;

TSystemBoxFunc SystemMessageBox;
std::function<AnsiString()> ApplicationTitle;

AnsiString LastJixError;
DWord LastSysError = 0;

// Leaves SystemMessageBox and ApplicationTitle in place, so messages then go to the system box if
// there is one. A newly added hook needs its line here too.
void ClearMessageHooks() {
    OnInform = nullptr;
    OnExclaim = nullptr;
    OnAccessDenied = nullptr;
    OnErrorMsg = nullptr;
    OnErrorOC = nullptr;
    OnAplError = nullptr;
    OnStopMsg = nullptr;
    OnAsk = nullptr;
    OnAskYN = nullptr;
    OnAskYNC = nullptr;
    OnAskOIC = nullptr;
    OnWarning = nullptr;
    OnWarningYN = nullptr;
    OnWarningYNC = nullptr;
}

TBoxText ParseBoxText(const AnsiString& text, bool splitHeading) {
    AnsiString s = text.empty() ? AnsiString("ERROR: FN-999") : text;
    // At most two leading marks are removed: "~.Text" becomes "Text", but "~~~Text" keeps one
    // mark.
    for (int mark = 0; mark < 2 && !s.empty() && (s[0] == '~' || s[0] == '.'); ++mark)
        s.erase(0, 1);
    TBoxText box;
    const std::size_t one = splitHeading ? s.find('\x01') : AnsiString::npos;
    // The character \x01 parts heading from message: "Save", \x01, "Continue?" gives the caption
    // "Save" and the message "Continue?". At the very start it would leave an empty heading, so
    // the text is then shown undivided under the application title.
    if (one != AnsiString::npos && one > 0) {
        box.Caption = s.substr(0, one);
        box.Message = s.substr(one + 1);
    } else {
        box.Caption = ApplicationTitle ? ApplicationTitle() : AnsiString("Tarvelix");
        box.Message = s;
    }
    return box;
}

namespace {

// The agreeing button of each set. When no box can be shown, questions are therefore answered with
// Yes or OK.
int FirstButton(TSysBoxButtons buttons) {
    switch (buttons) {
    case sbbYesNo:
    case sbbYesNoCancel:
        return idYes;
    default:
        return idOK;
    }
}

int ShowSystemBox(const AnsiString& text, TSysBoxIcon icon, TSysBoxButtons buttons,
                  bool splitHeading = true) {
    const TBoxText box = ParseBoxText(text, splitHeading);
    if (SystemMessageBox) return SystemMessageBox(box.Message, box.Caption, icon, buttons);
    // Message texts break lines with a carriage return, which would overwrite the line on a
    // console, so it becomes a line feed.
    const AnsiString line =
        AnsiToUtf8(box.Caption + ": " + StringReplace(box.Message, "\r", "\n", rfReplaceAll));
    std::fprintf(stderr, "%s\n", line.c_str());
    return FirstButton(buttons);
}

void Show(const TMsgProc& hook, const AnsiString& text, TSysBoxIcon icon) {
    const AnsiString keep = text; // the hook may change what the caller's reference points at
    if (hook)
        hook(keep);
    else
        ShowSystemBox(keep, icon, sbbOK);
}

bool Confirm(const TMsgBoolFunc& hook, const AnsiString& text, TSysBoxIcon icon, TSysBoxButtons buttons,
             int yes) {
    const AnsiString keep = text;
    // The hook gets the raw text, with its leading marks and any \x01 still in it, and has to deal
    // with them itself.
    if (hook) return hook(keep);
    return ShowSystemBox(keep, icon, buttons) == yes;
}

int Choose(const TMsgIntFunc& hook, const AnsiString& text, TSysBoxIcon icon, TSysBoxButtons buttons,
           bool splitHeading = true) {
    const AnsiString keep = text;
    // The hook's number is returned as it is, so it must use the same button codes as the system
    // box.
    if (hook) return hook(keep);
    return ShowSystemBox(keep, icon, buttons, splitHeading);
}

} // namespace

void Inform(const AnsiString& text) {
    Show(OnInform, text, sbiInformation);
}
void Exclaim(const AnsiString& text) {
    Show(OnExclaim, text, sbiExclamation);
}
void AccessDenied(const AnsiString& text) {
    Show(OnAccessDenied, text, sbiStop);
}
void ErrorMsg(const AnsiString& text) {
    Show(OnErrorMsg, text, sbiStop);
}
bool ErrorOC(const AnsiString& text) {
    return Confirm(OnErrorOC, text, sbiStop, sbbOKCancel, idOK);
}
void AplError(const AnsiString& text) {
    Show(OnAplError, text, sbiStop);
}
void StopMsg(const AnsiString& text) {
    Show(OnStopMsg, text, sbiStop);
}
bool Ask(const AnsiString& text) {
    return Confirm(OnAsk, text, sbiQuestion, sbbOKCancel, idOK);
}
bool AskYN(const AnsiString& text) {
    return Confirm(OnAskYN, text, sbiQuestion, sbbYesNo, idYes);
}
int AskYNC(const AnsiString& text) {
    return Choose(OnAskYNC, text, sbiQuestion, sbbYesNoCancel);
}
// The confirmation dialog shows the whole text: no heading is split off.
int AskOIC(const AnsiString& text) {
    return Choose(OnAskOIC, text, sbiQuestion, sbbOKCancelIgnore, false);
}
bool Warning(const AnsiString& text) {
    return Confirm(OnWarning, text, sbiExclamation, sbbOKCancel, idOK);
}
bool WarningYN(const AnsiString& text) {
    return Confirm(OnWarningYN, text, sbiExclamation, sbbYesNo, idYes);
}
int WarningYNC(const AnsiString& text) {
    return Choose(OnWarningYNC, text, sbiExclamation, sbbYesNoCancel);
}

AnsiString FmtECode(const AnsiString& code, const AnsiString& text) {
    return "[Error: " + code + "]\r" + text;
}
AnsiString FmtWCode(const AnsiString& code, const AnsiString& text) {
    return "[Warning: " + code + "]\r" + text;
}

void SetLastJixError(int code, const AnsiString& text) {
    // The code is padded to four hexadecimal digits: 26 gives "001A". The cast makes a negative
    // code print as its unsigned pattern, so -1 gives "FFFFFFFF".
    LastJixError = "Error: " + IntToHex(static_cast<unsigned>(code), 4) + "\r" + text;
}

AnsiString FmtLastErrorStr(DWord code) {
    return "errno: " + IntToStr(code) + " " + SysErrorMessage(code);
}

AnsiString GetLastErrorStr() {
    // Read before the text is built, because later system calls may replace the thread's error
    // code; the number stays available in LastSysError.
    LastSysError = GetLastError();
    return FmtLastErrorStr(LastSysError);
}

void ShowLastError() {
    ErrorMsg(GetLastErrorStr());
}
