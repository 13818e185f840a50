/*
 * Builds, checks and exchanges the "key=value" text that ties an instructor's installation to a
 * school's through the Switchboard. SendInvitation tests both accounts before it places the text
 * made by FormatInvitation; ReceiveInvitation fetches such a text, lets CheckInvitation judge it
 * and changes settings only for icValid. The writer and the readers share the key names as plain
 * strings, so a key must be renamed at both ends. Progress and outcomes go to the status window,
 * and the receiving end also leaves its outcome in LastJixError.
 */
#include "net/invitation.h"

#include <cmath>

#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "net/dm_wan.h"
#include "net/net.h"
#include "net/net_pochta.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/admin_seam.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"

namespace {

void StatusError(const AnsiString& code, const AnsiString& text) {
    WnStat_Add(Format("Error: %s; %s", {code, text}), true);
}

// A short pause between the steps, so that each status line can be read.
void Pause() {
    net::Wait(150);
}

} // namespace

AnsiString FormatInvitation(int schoolNumber, int ovuNumber, TDateTime placed, const AnsiString& school,
                            const AnsiString& mail, const AnsiString& password) {
    // A TDateTime counts days, so 2 is 48 hours: placed on 30 March at 14:25:40, the text gets
    // EXPIRE_M=04, EXPIRE_D=01, EXPIRE_H=14 and EXPIRE_N=25. The seconds are dropped, which is why
    // the check works in whole minutes.
    const TDateTime expiry = placed + 2;
    return Format("SCH_ID=%d\nOVU_ID=%d\nDATE=%s\nEXPIRE_Y=%s\nEXPIRE_M=%s\nEXPIRE_D=%s\nEXPIRE_H=%s\nEXPIRE_N=%s\n"
                  "SCHOOL=%s\nOVU_IMAIL=%s\nIMAIL_PASS=%s\n",
                  {schoolNumber, ovuNumber, FormatDateTime("yyyy-mm-dd", placed), FormatDateTime("yyyy", expiry),
                   FormatDateTime("mm", expiry), FormatDateTime("dd", expiry), FormatDateTime("hh", expiry),
                   FormatDateTime("nn", expiry), school, mail, password});
}

// Writes expiry only when it returns true; on false the caller's value is untouched.
bool InvitationExpiry(const TStrings& values, TDateTime& expiry) {
    Integer parts[5] = {};
    const char* const keys[5] = {"EXPIRE_Y", "EXPIRE_M", "EXPIRE_D", "EXPIRE_H", "EXPIRE_N"};
    // A missing part, or one that is not a number, gives no expiry: the invitation counts as expired.
    for (int i = 0; i < 5; ++i)
        if (!TryStrToInt(Trim(values.Values(keys[i])), parts[i])) return false;
    TDateTime date = 0, time = 0;
    // The year is tested before the cast, because a negative number would wrap to a large Word.
    // Impossible dates such as 30 February are refused by TryEncodeDate.
    if (parts[0] <= 0 || !TryEncodeDate(Word(parts[0]), Word(parts[1]), Word(parts[2]), date)) return false;
    if (!TryEncodeTime(Word(parts[3]), Word(parts[4]), 0, 0, time)) return false;
    // The date is the whole part and the time the fraction of a day: 14:25 adds 865/1440.
    expiry = date + time;
    return true;
}

// The order decides which reason is reported: an expired invitation for another instructor gives
// icOtherInstructor, not icExpired. The number is compared as text, so a page without OVU_ID also
// ends there.
TInvitationCheck CheckInvitation(const AnsiString& replyStr, const TStrings& page, int ownNumber, TDateTime now) {
    if (Trim(replyStr) == "Code 0") return icNotFound;
    if (page.Values("OVU_ID") != IntToStr(ownNumber)) return icOtherInstructor;
    TDateTime expiry = 0;
    // The expiry minute itself still counts: compare whole minutes.
    if (!InvitationExpiry(page, expiry)) return icExpired;
    // Cuts the seconds off: with expiry 14:25, a clock at 14:25:59 still counts as 14:25 and
    // passes, while 14:26:00 is expired. The 1e-6 of a minute keeps a time stored a hair below a
    // whole minute from falling back to the one before.
    const TDateTime nowMinute = std::floor(now * 1440.0 + 1e-6) / 1440.0;
    // The 1e-7 of a day, about 0.009 seconds, absorbs rounding between two values computed in
    // different ways.
    if (nowMinute > expiry + 1e-7) return icExpired;
    return icValid;
}

bool SendInvitation(int ovuNumber, const AnsiString& fullName, const AnsiString& mail,
                    const AnsiString& newPassword) {
    if (!WAN || !WAN->POCHTA) return false;
    // The three steps match the three StepProgress calls below. The cancel handler only raises
    // FCancel, and it tests WAN again because it runs later than the check above.
    MakeProgress("Sending Invitation...", AnsiString(), 3, [] {
        if (WAN && WAN->POCHTA) WAN->POCHTA->FCancel = true;
    });
    const TDateTime placed = Now();
    // Repeats the two days that FormatInvitation adds to the same moment, so that the status line
    // names the expiry written in the text. Change both together.
    const TDateTime expiry = placed + 2;
    const AnsiString text = FormatInvitation(Installation.OwnOvuID(), ovuNumber, placed, Installation.SchoolName,
                                             mail, newPassword);
    bool result = false;
    AnsiString message;
    if (!WAN->TestSwitchboardAccount(WAN->POCHTA->Connection(), message)) {
        StatusError("IPROF-72", message);
    } else {
        WnStat_Add(message, true);
        Pause();
        StepProgress(1, false);
        WnStat_Add("Testing Switchboard Accounts", true);
        TConnectionIOMA instructor;
        // Starts from the installation's own connection and replaces just the mail, password and
        // enabled flag. This is a local object for the test and is not saved.
        instructor.Assign(&WAN->POCHTA->Connection());
        instructor.Email = mail;
        instructor.Pass = newPassword;
        instructor.Enabled = true;
        if (!WAN->TestSwitchboardAccount(instructor, message)) {
            StatusError("IPROF-71", message);
        } else {
            WnStat_Add(message, true);
            Pause();
            StepProgress(1, false);
            WnStat_Add("Connecting to Switchboard", true);
            // Reached only after both accounts have passed, so an invitation is not placed with a
            // password that failed its test.
            if (!WAN->POCHTA->SWB_Welcome(Installation.OwnOvuID(), ovuNumber, text)) {
                StatusError("IPROF-70", WAN->POCHTA->rReplyStr());
            } else {
                WnStat_Add(Format("A digital invitation has been successfully placed for %s, ID: %d",
                                  {fullName, ovuNumber}),
                           true);
                WnStat_Add(Format("The digital invitation will expire in 48 hours on %s at %s",
                                  {FormatDateTime("dd mmm yyyy", expiry), FormatDateTime("hh:nn", expiry)}),
                           true);
                result = true;
            }
            Pause();
            StepProgress(1, false);
        }
    }
    // Every path after MakeProgress comes through here, failed or not, so the progress window is
    // closed once; an early return above would leave it open.
    EndProgress();
    return result;
}

bool ReceiveInvitation(int ownNumber) {
    if (!WAN || !WAN->POCHTA) return false;
    TwPochta* pochta = WAN->POCHTA;
    TStringList page;
    // The handler is borrowed for one request. It must be put back before this function returns,
    // since the lambda holds a reference to the local page.
    auto keep = pochta->OnPochtaData2;
    pochta->OnPochtaData2 = [&page](TObject*, TStrings* lines) {
        // The invitation's own line ends travel inside the page's lines.
        for (int i = 0; i < lines->Count(); ++i) {
            TStringList split;
            // One received line may hold several pairs: "SCH_ID=5\nOVU_ID=12" has to become two
            // lines before Values can find OVU_ID.
            split.SetText(StringReplace((*lines)[i], "\n", "\r\n", rfReplaceAll));
            for (int j = 0; j < split.Count(); ++j) page.Add(split[j]);
        }
    };
    const bool fetched = pochta->SWB_GetWelcome(ownNumber);
    pochta->OnPochtaData2 = keep;
    if (!fetched) return false;
    const AnsiString school = page.Values("SCHOOL");
    switch (CheckInvitation(pochta->rReplyStr(), page, ownNumber, Now())) {
    case icNotFound:
        LastJixError = "Invitation is not found. Please notify your driving school to send you one";
        break;
    case icOtherInstructor:
        LastJixError = Format("The invitation is not valid: it was sent to instructor No. %s, and this diary belongs "
                              "to instructor No. %d",
                              {page.Values("OVU_ID"), ownNumber});
        break;
    case icExpired:
        LastJixError = Format("Digital invitation from %s has expired", {school});
        break;
    case icValid: {
        WnStat_Add("Processing...", true);
        // Here LastJixError carries good news, so callers must go by the return value and not by
        // whether it is empty.
        LastJixError = "You have received an invitation to connect to the main diary of " + school;
        WnStat_Add(LastJixError, true);
        Inform(LastJixError +
               "\n\nPlease click OK to continue\n\nThis page will now exit and automatically execute diary "
               "synchronisation");
        TConnectionIOMA& account = pochta->Connection();
        // The address is worked out from this installation's user account; OVU_IMAIL in the
        // invitation is not read. Only the password comes from the page.
        account.Email = Cc::Calc_Imail(Installation.UserAccount);
        account.Pass = page.Values("IMAIL_PASS");
        account.Enabled = true;
        account.Save();
        Switchboard.Mode = sm_SaveNetRecord;
        Switchboard.InboxStyle = 2;
        SaveSwitchboard();
        SetINOP(CompareRecVER, true);
        SetINOP(RecProtectionNoDelete, false);
        SetINOP(RecProtectionNoAlter, false);
        SetINOP(eProcessed, true);
        SetINOP(TransferPic, true);
        SaveINOP();
        // Acknowledged last, once the account, Switchboard mode and options have been saved. The
        // result is not looked at, so true means the settings were taken over.
        pochta->SWB_ThanksWelcome(ownNumber);
        return true;
    }
    }
    // Only the three refusals arrive here, as icValid returns inside the switch; each has set
    // LastJixError.
    WnStat_Add(LastJixError, true);
    Warning(LastJixError);
    return false;
}

bool ResetSwitchboardAccount(const AnsiString& account, const AnsiString& password, const AnsiString& newPassword,
                             const AnsiString& firstName, const AnsiString& lastName) {
    if (!WAN || !WAN->POCHTA2) return false;
    TwPochta* pochta = WAN->POCHTA2;
    // The request travels on the installation's own account route.
    pochta->WConnection(WAN->POCHTA->Connection());
    const bool reset = pochta->SWB_Reset_Account(account, password, newPassword, firstName, lastName,
                                                 AdminNeighbour().PlugInAccountName());
    // The reply is shown whether or not the reset succeeded, and an empty page adds nothing.
    if (pochta->rPage()->Count() > 0) WnStat_Add(*pochta->rPage(), true);
    return reset;
}
