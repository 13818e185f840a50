#pragma once
// The message and question boxes of the whole program, the error-code texts, and the last error of the
// utility layer.
//
// Message text conventions: the part before the first character 1 (when something stands before it) is
// the box's heading, where error codes stand; a leading '~' asks for attention; "\r" starts a new line.
//
// Each message function first looks at its hook; the themed message box fills all hooks at start-up.
// With its hook empty, the function shows the system box through SystemMessageBox, which the UI layer
// installs. With no UI at all the message goes to stderr and the box's default button answers.

#include <functional>

#include "platform/rtl/types.h"

enum TMsgBoxType { mbtINFO, mbtEXCL, mbtACCESS, mbtERR, mbtAPPERR, mbtSTOP, mbtQUEST, mbtWARN };

// Dialog results.
constexpr int idOK = 1;
constexpr int idCancel = 2;
constexpr int idIgnore = 5;
constexpr int idYes = 6;
constexpr int idNo = 7;

using TMsgProc = std::function<void(const AnsiString& text)>;
using TMsgBoolFunc = std::function<bool(const AnsiString& text)>;
using TMsgIntFunc = std::function<int(const AnsiString& text)>;

// The fourteen hooks, empty at start.
extern TMsgProc OnInform;
extern TMsgProc OnExclaim;
extern TMsgProc OnAccessDenied;
extern TMsgProc OnErrorMsg;
extern TMsgBoolFunc OnErrorOC;
extern TMsgProc OnAplError;
extern TMsgProc OnStopMsg;
extern TMsgBoolFunc OnAsk;
extern TMsgBoolFunc OnAskYN;
extern TMsgIntFunc OnAskYNC;
extern TMsgIntFunc OnAskOIC;
extern TMsgBoolFunc OnWarning;
extern TMsgBoolFunc OnWarningYN;
extern TMsgIntFunc OnWarningYNC;

// Empties every hook (the system boxes show again).
void ClearMessageHooks();

void Inform(const AnsiString& text);
void Exclaim(const AnsiString& text);
void AccessDenied(const AnsiString& text);
void ErrorMsg(const AnsiString& text);
bool ErrorOC(const AnsiString& text); // true for OK
void AplError(const AnsiString& text);
void StopMsg(const AnsiString& text);
bool Ask(const AnsiString& text);       // true for OK
bool AskYN(const AnsiString& text);     // true for Yes
int AskYNC(const AnsiString& text);     // idYes, idNo or idCancel
int AskOIC(const AnsiString& text);     // idOK, idCancel or idIgnore
bool Warning(const AnsiString& text);   // true for OK
bool WarningYN(const AnsiString& text); // true for Yes
int WarningYNC(const AnsiString& text); // idYes, idNo or idCancel

// ---- The system box ----

enum TSysBoxIcon { sbiInformation, sbiExclamation, sbiStop, sbiQuestion };
enum TSysBoxButtons { sbbOK, sbbOKCancel, sbbYesNo, sbbYesNoCancel, sbbOKCancelIgnore };

// Shows a modal box and answers the dialog result of the button chosen (idCancel when closed). The UI
// layer installs it; when empty the box goes to stderr and its first button answers.
using TSystemBoxFunc = std::function<int(const AnsiString& message, const AnsiString& caption,
                                         TSysBoxIcon icon, TSysBoxButtons buttons)>;
extern TSystemBoxFunc SystemMessageBox;
// The caption of system boxes without a heading; the UI layer points it at the application's title.
extern std::function<AnsiString()> ApplicationTitle;
// Points SystemMessageBox and ApplicationTitle at the UI layer's application message box and title. The
// main program's start-up of the utilities does this.
void InstallSystemMessageBox();

// How the system box reads a message text: up to two leading '~' or '.' dropped, an empty text replaced
// by "ERROR: FN-999", and (with splitHeading) the heading before the first character 1 taken as caption
// (the application title when there is none).
struct TBoxText {
    AnsiString Caption;
    AnsiString Message;
};
TBoxText ParseBoxText(const AnsiString& text, bool splitHeading = true);

// ---- Error texts ----

// "[Error: <code>]\r<text>" and "[Warning: <code>]\r<text>".
AnsiString FmtECode(const AnsiString& code, const AnsiString& text);
AnsiString FmtWCode(const AnsiString& code, const AnsiString& text);

// The last error of the utility layer and the last system error fetched by GetLastErrorStr. Nothing
// clears them; each failure overwrites them.
extern AnsiString LastJixError;
extern DWord LastSysError;

// LastJixError = "Error: <code as at least four hex digits>\r<text>".
void SetLastJixError(int code, const AnsiString& text);
// Fetches the system's last error into LastSysError and answers FmtLastErrorStr of it.
AnsiString GetLastErrorStr();
// "errno: <code> " followed by the system's message for the code.
AnsiString FmtLastErrorStr(DWord code);
// ErrorMsg of GetLastErrorStr.
void ShowLastError();
