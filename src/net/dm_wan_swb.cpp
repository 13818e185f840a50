// The synchronisation module's Switchboard clients: their event handlers, the session state, the mailbox
// poll and the account test.

#include <exception>
#include <memory>

#include "data/dm_data.h"
#include "data/dm_common.h"
#include "data/dm_diary.h"
#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "net/dm_lan.h"
#include "net/net.h"
#include "net/wan_acl.h"
#include "net/wan_sent.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/dm_wan.h"
#include "net/net_message.h"
#include "net/net_pochta.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/admin_seam.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"

// Sets up the network clients and runs the sessions made with them: sending the Outbox, receiving
// into the Inbox, polling the mailbox, testing an account and publishing rates. POCHTA carries the
// long exchanges, while POCHTA2 asks short questions on POCHTA's connection settings. Client
// events come back to the handlers here, which write to the status window and add to fErrorCount.
// fSessionBusy keeps sending, receiving and polling from overlapping; raising it also clears the
// error count and both cancel flags. CreateClients has to run first, because the other methods use
// POCHTA and fMessage without creating them.
void TWAN::CreateClients() {
    fMessage = std::make_unique<TEmailBody>();
    POCHTA = new TwPochta(this);
    POCHTA->SetName("POCHTA");
    POCHTA2 = new TwPochta(this);
    POCHTA2->SetName("POCHTA2");
    HTTPinfo = new TwHTTP(this);
    HTTPinfo->SetName("HTTPinfo");
    // Status and error lines of both clients end in the same two methods, so errors met by POCHTA2
    // inside a running session add to that session's count.
    for (TwPochta* client : {POCHTA, POCHTA2}) {
        client->OnStatus = [this](TObject*, const AnsiString& text) { WAN_Status(text); };
        client->OnError = [this](TObject*, const AnsiString& text) { WAN_Error(text); };
    }
    POCHTA->OnPageBad = [this](TwPerl*, TStrings* page) { POCHTAPageBad(page); };
    POCHTA->OnPageDebug = [this](TwPerl* sender, TStrings*) { POCHTAPageDebug(sender); };
    POCHTA2->OnPageBad = [this](TwPerl*, TStrings* page) { POCHTA2PageBad(page); };
    POCHTA2->OnPageDebug = [this](TwPerl* sender, TStrings*) { POCHTA2PageDebug(sender); };
    POCHTA2->BeforeSession = [this](TObject*) { POCHTA2BeforeSession(); };
    POCHTA2->AfterSession = [this](TObject*) { POCHTA2AfterSession(); };
    // Exchanges of up to 4000 bytes pass 0 as the maximum: 4000 gives 0, 4001 gives 4001.
    POCHTA->OnBytesTotal = [](TObject*, int bytes) { WnStat_Max(bytes > 4000 ? bytes : 0); };
    POCHTA->OnBytesSent = [](TObject*, int bytes) { WnStat_AddPosition(bytes); };
    POCHTA->OnBytesRecv = [](TObject*, int bytes) { WnStat_AddPosition(bytes); };
    POCHTA->OnDIR = [this](TObject*, TStrings* list) { POCHTADIR(list); };
    HTTPinfo->OnError = [this](TObject*, const AnsiString& text) { HTTPinfoError(text); };
    // The account settings of this installation.
    POCHTA->Connection().Load();
}

// Has two modes. In an account test the text is gathered for the final message, neither shown nor
// counted; otherwise it replaces LastJixError, goes to the status window and raises the count.
void TWAN::WAN_Error(const AnsiString& text) {
    if (fCollectErrors) {
        CollectTestError(text);
        return;
    }
    LastJixError = text;
    WnStat_Error(text);
    ++fErrorCount;
}

void TWAN::WAN_Status(const AnsiString& text) {
    WnStat_Add(text, true);
}

// A bad page counts as one error however many lines it has. It can arrive when no status window is
// open, hence the conditional start.
void TWAN::POCHTAPageBad(TStrings* page) {
    ++fErrorCount;
    WnStat_StartIfNot("Net Errors");
    WnStat_Add(*page, true);
}

// Setting FCancel does more than stop this exchange: SendOutbox reads the same flag on POCHTA
// before its next file and ends the run. The flag stays set until a session start clears it.
void TWAN::POCHTAPageDebug(TwPerl* sender) {
    sender->FCancel = true;
    ++fErrorCount;
    sender->ShowPage();
}

// POCHTA2's questions show a waiting window, closed before a bad page is reported.
void TWAN::POCHTA2PageBad(TStrings* page) {
    CloseWaitWindow();
    POCHTAPageBad(page);
}

void TWAN::POCHTA2PageDebug(TwPerl* sender) {
    CloseWaitWindow();
    POCHTAPageDebug(sender);
}

// Adds up the numbers behind the equals signs and makes the sum the progress maximum. Lines
// without '=' are passed over and an unreadable number counts as 0, so "a=100", "b=x" and "c" give
// 100.
void TWAN::POCHTADIR(TStrings* list) {
    int total = 0;
    for (int i = 0; i < list->Count(); ++i) {
        const AnsiString& line = (*list)[i];
        const std::size_t eq = line.find('=');
        if (eq != AnsiString::npos) total += StrToIntDef(line.substr(eq + 1), 0);
    }
    WnStat_Max(total);
}

// The version check's errors are shown, not counted: they belong to no Switchboard session.
void TWAN::HTTPinfoError(const AnsiString& text) {
    LastJixError = text;
    WnStat_Error(text);
}

void TWAN::POCHTA2BeforeSession() {
    // A session of its own, unless the question is asked inside one that runs (which then stays busy).
    fInnerSession = fSessionBusy;
    // Raising the flag again inside a running session would zero that session's error count and
    // wipe out a cancel already requested.
    if (!fInnerSession) SetSessionBusy(true);
    // Cancel ends the question's exchange.
    fWaitWindow = WaitProgress("Contacting Switchboard Server", AnsiString(), Inet.InetWaitTime, [this] {
        if (POCHTA2) POCHTA2->FCancel = true;
    });
    // Passed on at the start of a question, so POCHTA2 works with the account POCHTA has at that
    // moment.
    POCHTA2->WConnection(POCHTA->Connection());
}

void TWAN::CloseWaitWindow() {
    // Only the window of the question: the mailbox poll opens none, and leaves another one alone.
    if (fWaitWindow && Progress == fWaitWindow) EndProgress();
    // Forgetting the window makes a second call harmless: a bad page closes it first, and the end
    // of the session calls here again.
    fWaitWindow = nullptr;
}

// Mirrors POCHTA2BeforeSession: the busy flag is lowered only if that call raised it, so a
// question asked during a send leaves the send marked busy.
void TWAN::POCHTA2AfterSession() {
    CloseWaitWindow();
    if (!fInnerSession) SetSessionBusy(false);
    fInnerSession = false;
}

void TWAN::ClearStopFlags() {
    if (POCHTA) POCHTA->FCancel = false;
    if (POCHTA2) POCHTA2->FCancel = false;
}

// Counters and cancel flags are reset at the start, not at the end, so the error count of a
// finished session can still be read afterwards.
void TWAN::SetSessionBusy(bool busy) {
    fSessionBusy = busy;
    if (!busy) return;
    fErrorCount = 0;
    ClearStopFlags();
}

// The diary check comes first and short-circuits the rest, so POCHTA is not touched while no diary
// is open.
bool TWAN::IsWanActive() {
    return TDM_Base::IsDiaryOpen() && POCHTA->Connection().Enabled &&
           (Switchboard.Mode == sm_SaveNetRecord || Switchboard.Mode == sm_AutoScan);
}

bool TWAN::HasUnsentUpdates() {
    if (!IsWanActive()) return false;
    TSearchRec found;
    // FindFirst returns 0 on a match, and one match settles the answer; the files are not opened.
    const bool any = FindFirst(NetPath_Outbox(DiaryFolder()) + "*.tvnu", faAnyFile, found) == 0;
    FindClose(found);
    return any;
}

// Returns 0 when another session is running as well as when nothing waits, so a caller cannot take
// 0 as proof of an empty mailbox.
int TWAN::CheckImailWaits(const AnsiString& filter, char kind) {
    if (fSessionBusy) return 0;
    SetSessionBusy(true);
    // Needed here because the BeforeSession handler, which normally passes the connection on, is
    // detached for the poll.
    POCHTA2->WConnection(POCHTA->Connection());
    // The poll opens no waiting window.
    const TNotifyEvent before = POCHTA2->BeforeSession, after = POCHTA2->AfterSession;
    // With these handlers gone, this method alone raises and lowers the busy flag. They are put
    // back after the call so that later questions get their window again.
    POCHTA2->BeforeSession = nullptr;
    POCHTA2->AfterSession = nullptr;
    const int count = POCHTA2->SWB_IsImailWaits(filter, kind);
    POCHTA2->BeforeSession = before;
    POCHTA2->AfterSession = after;
    SetSessionBusy(false);
    return count;
}

// Borrows POCHTA for the test: its own connection is kept aside, the account under test takes its
// place, and the old one returns at the end. The message is built from the reply and the collected
// errors, and showing it is left to the caller.
bool TWAN::TestSwitchboardAccount(const TConnectionIOMA& account, AnsiString& message) {
    LastJixError.clear();
    TConnectionIOMA own;
    // Has to happen before WConnection below replaces the settings; otherwise there would be
    // nothing to restore.
    own.Assign(&POCHTA->Connection());
    POCHTA->WConnection(account);
    fCollectErrors = true;
    bool confirmed = false;
    try {
        confirmed = POCHTA->SWB_Test_Ioma(AdminNeighbour().PlugInAccountName());
        if (confirmed) {
            message = Format("The Switchboard Server has confirmed %s account", {account.Email});
        } else {
            message = Format("Switchboard Server unable to verify %s account.", {account.Email});
            // The collected text is one error per line, so errors A and B appear as two lines
            // between the verdict and the server's reply.
            if (!LastJixError.empty()) message += "\n\n" + LastJixError + "\n";
            message += POCHTA->rReplyStr();
        }
    } catch (const std::exception& e) {
        confirmed = false;
        ErrorMsg(e.what());
    }
    // The catch above does not rethrow, so a failed test also reaches these lines. A flag left set
    // would keep later session errors out of the status window and the count.
    fCollectErrors = false;
    POCHTA->WConnection(own);
    return confirmed;
}

// Appends, unlike WAN_Error's normal path, which keeps just the latest error. The test clears
// LastJixError beforehand.
void TWAN::CollectTestError(const AnsiString& text) {
    LastJixError += text + "\n";
}

bool TWAN::OnTestAccount(const TConnectionIOMA& account) {
    AnsiString message;
    const bool confirmed = TestSwitchboardAccount(account, message);
    if (confirmed)
        Inform(message);
    else
        Warning(message);
    return confirmed;
}

// ---------------------------------------------------------------------------------------------- sending

namespace {

// The domain of the online diary service, whose copies of an update the delivery report leaves out.
const AnsiString OnlineDiaryDomain = "online.switch";

// The number given to LockSwitchboard must be given to UnlockSwitchboard at the end of the same
// session. Sending and receiving use different ones.
constexpr int SendSemaphore = 6;
constexpr int ReceiveSemaphore = 7;

const char* const AccountDisabled =
    "Unable to contact Diary-Switchboard. Switchboard account is disabled. To enable the account, go to Network "
    "menu and click 'Set diary switchboard account'";

// The number in front of " new" in a label's text, 0 when there is none.
int NewCount(const AnsiString& caption) {
    // "3 new" gives 3, while " new" and "x new" give 0 because no number stands in front.
    const std::size_t at = caption.find(" new");
    return at == AnsiString::npos ? 0 : StrToIntDef(Trim(caption.substr(0, at)), 0);
}

} // namespace

AnsiString TWAN::FmtUpdateSubject(char tableLetter) {
    return AnsiString("Tarvelix.NET") + " Binary Data Update" + Format("/%s", {AnsiString(1, tableLetter)});
}

// Takes the same route as a full send, with a list of one file in place of the Outbox scan.
bool TWAN::SendUpdateFile(const AnsiString& path) {
    TStringList files;
    files.Add(path);
    return SendOutbox(&files);
}

// A sending or receiving session starts only when no other runs here, the account is enabled and no other
// computer holds the Switchboard's semaphore; it then marks the session busy and opens the status window.
bool TWAN::BeginSwitchboardSession(int semaphore) {
    // The semaphore is requested last, so none of the refusals leaves it held.
    if (fSessionBusy) return false;
    if (!POCHTA->Connection().Enabled) {
        Warning(AccountDisabled);
        return false;
    }
    if (!LockSwitchboard(semaphore)) return false;
    SetSessionBusy(true);
    WnStat_StartIfNot("Switchboard");
    WnStat_Add("Contacting Switchboard Server", true);
    return true;
}

// Null sends the whole Outbox, a list just those files. The result is false when the session could
// not start, was cancelled or broke off with an exception. Single updates that were refused or
// failed do not make it false.
bool TWAN::SendOutbox(const TStrings* files) {
    if (!BeginSwitchboardSession(SendSemaphore)) return false;
    bool result = true;
    fSent = 0;
    TStringList list;
    if (files)
        list.Assign(files);
    else
        ScanFilePathes(list, NetPath_Outbox(DiaryFolder()), ".tvnu");
    fTotal = list.Count();
    if (fTotal == 0) {
        WnStat_Add("Outbox is empty", true);
    } else {
        // Update file names begin with the record key, so a record's updates go out in order.
        list.Sort();
        TSendAccessList acl(fTotal, POCHTA->Connection().Email, *fMessage);
        WnStat_Add("Waiting for reply. To abort click Cancel button.", true);
        POCHTA->AfterSend = [this](TObject*) { POCHTAAfterSend(); };
        // With "Delete processed updates" a sent file is renamed aside at once and deleted off the requests'
        // path; the session waits for the deletions before it ends. The rename takes the place of the
        // deletion, so the Outbox after a crash is what it was: an update the Switchboard took but whose file
        // was not yet renamed goes again, and the receiving diary settles the repeat by the record's version
        // and change stamp, as it does for any update received twice.
        std::unique_ptr<TSentFiles> sentAside;
        if (GetINOP(eProcessed)) sentAside = std::make_unique<TSentFiles>(NetPath_Outbox(DiaryFolder()));
        try {
            for (int i = 0; i < list.Count(); ++i) {
                // Handles pending window messages before the flag is read, so a cancel waiting
                // among them takes effect ahead of this file. Files not yet reached stay in the
                // Outbox.
                Application->ProcessMessages();
                if (POCHTA->FCancel) {
                    result = false;
                    break;
                }
                WnStat_Add(AnsiString(), true);
                WnStat_Add(Format("Sending %d of %d", {i + 1, fTotal}), true);
                const AnsiString& path = list[i];
                // A refused update counts once: the access list's own error line has counted it already.
                const int errorsBefore = fErrorCount;
                // RouteUpdate fills acl for this one file; the checks below, SendUpdateMessage and
                // the picture loop all read what it left there. With 3 errors before, a refusal
                // ends at 4 whether or not the access list reported it.
                if (!acl.RouteUpdate(path)) {
                    if (fErrorCount == errorsBefore) ++fErrorCount;
                    continue;
                }
                // A withheld update is filed as processed without being sent, so it does not come
                // up again and is not part of fSent.
                if (acl.Withheld) {
                    MoveToProcessed(NetPath_Outbox_Processed(DiaryFolder()), path);
                    continue;
                }
                // With no account to send to, the file stays in the Outbox and is tried again at
                // the next full send.
                if (acl.FirstAccount.empty() && acl.SecondAccount.empty()) {
                    LogWarning("WAN-110", "PLEASE REVIEW YOUR Remote Network Configuration Settings");
                    continue;
                }
                if (OnLiveDataStep) OnLiveDataStep(Format("Sending %d of %d", {i + 1, fTotal}), fTotal);
                // A failed send also leaves its file in place, and the loop goes on with the next
                // one.
                if (!SendUpdateMessage(path, acl)) continue;
                ++fSent;
                // If the file cannot be set aside, or the option is off, it goes to the processed
                // folder instead. Either way it must leave the Outbox, or the next session would
                // send it again.
                if (sentAside && sentAside->Put(path)) {
                    if (fView) fView->RemoveFile(path);
                } else {
                    MoveToProcessed(NetPath_Outbox_Processed(DiaryFolder()), path);
                }
                // A picture travels again only after it changed.
                for (int p = 0; p < acl.Pictures.Count(); ++p) FileSetAttr(acl.Pictures[p], faNormal);
            }
            // The explanation is for a quiet run with nothing to show, for instance when every
            // update was withheld. After a cancel, an error or an unclean close the reason is
            // already known.
            if (!POCHTA->FCancel && POCHTA->ClosedCleanly() && fSent == 0 && fErrorCount == 0) ExplainNothingSent();
        } catch (const std::exception& e) {
            result = false;
            LogError("WAN-111", e.what());
        }
        // Placed after the try block so that files set aside before a cancel or an exception are
        // dealt with too.
        if (sentAside) sentAside->Finish();
        WnStat_Add(AnsiString(), true);
        WnStat_Add(Format("Sent to Switchboard %d of %d", {fSent, fTotal}), true);
        WnStat_Add(Format("Errors %d", {fErrorCount}), true);
    }
    // Reached with an empty Outbox too, so the mode does not carry over into the next run.
    POCHTA->FInviteMode = false;
    SetSessionBusy(false);
    UnlockSwitchboard(SendSemaphore);
    return result;
}

// Refills the shared fMessage from the routed update and sends it. An exception is logged and
// turned into false, so one broken update does not end the run.
bool TWAN::SendUpdateMessage(const AnsiString& path, TSendAccessList& acl) {
    try {
        // The footer is joined on before encoding and so travels inside the attachment.
        const AnsiString text = acl.Text + Netrec::FormatFooter(POCHTA->Connection().Email);
        TStringList none, body;
        // The address list is emptied because the recipients go as accounts in the send call; it
        // also removes what an earlier message left.
        fMessage->wTo(none);
        fMessage->Subject = FmtUpdateSubject(acl.Record.TableLetter);
        body.Add("Tarvelix.NET");
        body.Add("Data Update");
        fMessage->wBody(body);
        fMessage->AttachText = EncodeJX(text);
        // The attachment keeps the file's name but not its extension: "000123.tvnu" goes out as
        // "000123.tvna".
        fMessage->AttachName = ChangeFileExt(ExtractFileName(path), ".tvna");
        fMessage->RecVersion = acl.Record.Version;
        fMessage->Account = acl.Record.Account;
        return POCHTA->SWB_SEND_Imail(*fMessage, AdminNeighbour().PlugInAccountName(), acl.FirstAccount,
                                      acl.SecondAccount, acl.Record.OwnerNo, acl.Record.TableLetter);
    } catch (const std::exception& e) {
        LogError("WAN-130", e.what());
        return false;
    }
}

// Reads the server's reply line by line, as one update can have several recipients with different
// outcomes. Lines of neither known form are shown as they are.
void TWAN::POCHTAAfterSend() {
    WnStat_Add(AnsiString(), true);
    for (int i = 0; i < POCHTA->Page.Count(); ++i) {
        const AnsiString& line = POCHTA->Page[i];
        const std::size_t eq = line.find('=');
        if (line.rfind("Ok+ ", 0) == 0 && eq != AnsiString::npos) {
            // "Ok+ anna+abc=1" has '=' at 12, so the name is the 8 characters "anna+abc" and the
            // part behind its plus is "abc". The prefix holds no '=', so the length cannot go
            // below zero.
            const AnsiString name = line.substr(4, eq - 4);
            const std::size_t plus = name.find('+');
            // The online diary service's own copies are not reported.
            if (plus == AnsiString::npos || name.substr(plus + 1) != OnlineDiaryDomain)
                WnStat_Add("The data update has been delivered to " + name, true);
        } else if (line.rfind("Err- ", 0) == 0 && eq != AnsiString::npos) {
            // Counted per recipient, so one update refused for two accounts adds two errors.
            ++fErrorCount;
            WnStat_Add(line, true);
            WnStat_Add("WAN-141 The data update has NOT been delivered to " + line.substr(5, eq - 5), true);
        } else {
            WnStat_Add(line, true);
        }
    }
    if (GetAPLO(VerboseStatus)) WnStat_Add(AnsiString(52, '-'), true);
}

void TWAN::ExplainNothingSent() {
    WnStat_Add(AnsiString(), true);
    if (GetAPLO(VerboseStatus)) {
        WnStat_Add(Format("1. Track diary changes: %s", {AnsiString(Switchboard.Mode >= 1 ? "ON" : "OFF")}), true);
        WnStat_Add(Format("2. Switchboard Account: %s", {AnsiString(POCHTA->Connection().Enabled ? "ON" : "OFF")}),
                   true);
        WnStat_Add("PLEASE REVIEW YOUR SETTINGS", true);
        WnStat_Add("There are more comments at the top of the page", true);
    } else {
        WnStat_Add("To see the reasions of why updates cannot be sent", true);
        WnStat_Add("Please click Settings - Verbose Status and repeat the session", true);
    }
}

// ---------------------------------------------------------------------------------------------- receiving

bool TWAN::ReceiveUpdates(TLabel* const* labels) {
    if (!BeginSwitchboardSession(ReceiveSemaphore)) return false;
    bool result = true;
    fReceived = fRejected = fSaved = 0;
    // Asked through POCHTA, whose handlers open no waiting window. The answer also serves as the
    // total in the progress texts.
    fTotal = POCHTA->SWB_IsImailWaits("0", '$');
    if (fTotal > 0) {
        fLabels = labels;
        TRecvAccessList acl(fTotal, POCHTA->Connection().Email, DiaryFolder());
        // Points to a local object for the time of the exchange, so that SaveIncomingUpdate can
        // reach it from the event. It is cleared below before acl goes out of scope.
        fRecvAcl = &acl;
        WnStat_Add("Waiting for reply. To abort click Cancel button.", true);
        POCHTA->OnPochtaData = [this](TObject*, TPochtaSessionDataType type, TStrings* page, bool& canDelete) {
            canDelete = POCHTAPochtaData(type, page);
        };
        try {
            result = POCHTA->SWB_RECV_Imail(AdminNeighbour().PlugInAccountName());
            // Saved and rejected need not add up to received: with 10 received, 7 saved and 2
            // rejected, one message had no readable update or could not be written.
            WnStat_Add(Format("Received: %d", {fReceived}), true);
            WnStat_Add(Format("Saved:    %d", {fSaved}), true);
            WnStat_Add(Format("Rejected  %d", {fRejected}), true);
            WnStat_Add(Format("Errors:   %d", {fErrorCount}), true);
        } catch (const std::exception& e) {
            LogError("WAN-220", e.what());
        }
        fRecvAcl = nullptr;
        fLabels = nullptr;
    } else if (POCHTA->ClosedCleanly()) {
        WnStat_Add("No updates", true);
    }
    UnlockSwitchboard(ReceiveSemaphore);
    if (DM && DM->Diary) DM->Diary->SetAlarm(0);
    if (LAN) LAN->NotifyUpdatesReceived();
    if (fView) fView->Invalidate(0);
    // Lowered last, so a poll or session started from the refresh calls above is turned away
    // instead of running in between.
    SetSessionBusy(false);
    return result;
}

// The result becomes canDelete: true gives the message up, false asks for it to be kept.
bool TWAN::POCHTAPochtaData(TPochtaSessionDataType type, TStrings* page) {
    if (type != psdImail) return true;
    ++fReceived;
    WnStat_Add("Processing...", false);
    AnsiString text;
    // A message without a readable update is dropped.
    if (!net::ProcessAttachments(*page, DiaryFolder(), text)) return true;
    return SaveIncomingUpdate(text);
}

bool TWAN::SaveIncomingUpdate(const AnsiString& text) {
    // A rejected update still returns true, since the message is finished with; just a failed
    // write below returns false.
    if (!fRecvAcl || !fRecvAcl->AcceptIncoming(text)) {
        ++fRejected;
        return true;
    }
    AnsiString path = fRecvAcl->Path;
    if (!ForceDirectories(fRecvAcl->InboxFolder) || !TrySaveNewFile(path, fRecvAcl->Text)) {
        LogError("WAN-250", LastJixError);
        return false;
    }
    ++fSaved;
    // The step number counts saved updates, not received ones, so with rejections it stops short
    // of the total.
    if (OnLiveDataStep) OnLiveDataStep(Format("Receiving %d of %d", {fSaved, fTotal}), fTotal);
    const int index = fView ? fView->AddFile(path) : -1;
    // AddFile's result picks the label, so the caller's array needs three entries, of which some
    // may be null. "2 new" becomes "3 new", and an empty caption becomes "1 new".
    if (fLabels && index >= 0 && index <= 2 && fLabels[index])
        fLabels[index]->SetCaption(Format("%d new", {NewCount(fLabels[index]->Caption()) + 1}));
    return true;
}

// ---------------------------------------------------------------------------------------------- rates

bool TWAN::PublishDefaultRates() {
    // The cursor is changed and restored only if it was the default one, so a caller's own
    // hourglass stays.
    const bool cursorChanged = Screen && Screen->Cursor() == crDefault;
    if (cursorChanged) Screen->SetCursor(crHourGlass);
    WnStat_Start("Updating...");
    const AnsiString extra = AdminNeighbour().PlugInAccountName();
    TStringList list;
    // Both default tables share one list and one request, told apart by the names given here.
    if (RatesManu) RatesManu->ExportDefaults(list, "DEF_MANU");
    if (RatesAuto) RatesAuto->ExportDefaults(list, "DEF_AUTO");
    bool ok = POCHTA->SWB_DoRates("default", list, extra);
    // The requests form a chain in which the first failure skips the rest; lists accepted before
    // it have already been sent.
    if (ok) {
        // The list is reused, so without clearing it the previous table would go out again under
        // the next name. A table that does not exist is sent as an empty list.
        list.Clear();
        if (RatesManu) RatesManu->ExportList(list);
        ok = POCHTA->SWB_DoRates("manual", list, extra);
    }
    if (ok) {
        list.Clear();
        if (RatesAuto) RatesAuto->ExportList(list);
        ok = POCHTA->SWB_DoRates("automatic", list, extra);
    }
    if (ok) {
        list.Clear();
        if (Discount_Lesn) Discount_Lesn->ExportList(list);
        ok = POCHTA->SWB_DoRates("discount_lesn", list, extra);
    }
    if (ok) {
        list.Clear();
        if (Discount_Plus) Discount_Plus->ExportList(list);
        ok = POCHTA->SWB_DoRates("discount_plus", list, extra);
    }
    WnStat_End();
    if (cursorChanged) Screen->SetCursor(crDefault);
    return ok;
}
