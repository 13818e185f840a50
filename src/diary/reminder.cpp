// The reminder pop-up.

#include "diary/reminder.h"

#include <memory>

#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcmemo.h"
#include "foundation/fn_dates.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/services.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"

using namespace diary_dialogs;

// The day is a whole TDateTime day number and the minutes count from midnight, so 570 stands for
// half past nine in the morning. The two are formatted separately and joined with a dash.
TFReminder::TFReminder(TComponent* owner, int day, int minutes, const AnsiString& text) : TFBaseNoPrint(owner, 2) {
    SetName("FReminder");
    SetCaption("Reminder");
    Head1->SetCaption("Reminder");
    SetHelpTopic("Q_4900-Reminders.htm");
    HelpTopic->SetCaption("Help on Reminders");
    SetClientWidth(520);
    SetClientHeight(280);
    LabWhen = DialogText(this, FormatDateTime(Global.DateFormats[dfMedium], TDateTime(day)) + " - " +
                                   MinutesToHours(minutes),
                         16, 48, 340);
    LabWhen->SetAlignment(taCenter);
    LabWhen->Font()->SetStyle(fsBold);
    Memo = new TfcMemo(this);
    Memo->SetName("Memo");
    Memo->SetParent(this);
    Memo->SetBounds(16, 74, 340, 150);
    Memo->SetReadOnly(true);
    Memo->SetScrollBars(ssVertical);
    Memo->Lines()->SetText(text);
    // The buttons differ in their modal result alone, and ShowReminder turns that into its answer:
    // mrOk for Done, mrCancel for Cancel.
    BtnCancel = DialogButton(this, "BtnCancel", "Cancel", 200, 236, mrCancel);
    BtnDone = DialogButton(this, "BtnDone", "Done", 96, 236, mrOk);
    // The form owns the timer, so the handler's captured pointer stays valid for as long as ticks
    // can come. 400 milliseconds give two or three flashes a second.
    Flash = new TTimer(this);
    Flash->SetInterval(400);
    // Each tick flashes the window's caption and its task-bar entry, so that a reminder due while the user
    // works elsewhere is seen.
    Flash->SetOnTimer([this](TObject*) { FlashForm(this); });
}

bool ShowReminder(int day, int minutes, const AnsiString& text) {
    auto popup = std::make_unique<TFReminder>(Application, day, minutes, text);
    // Closing the window without a button is not mrOk either and so leaves the reminder not done.
    return popup->ShowModal() == mrOk;
}
