/*
 * Tells the other computers of the local network about changes by UDP broadcast, and acts on the
 * notices they send. Sending goes through SendLanNotice, which opens the socket when needed and
 * writes the datagram with FormatLanNotice. Receiving has two stages: RecvUDPUDPRead parses,
 * filters and queues a datagram, and DrainLanQueue later hands the queued requests to Act one by
 * one. A socket error closes the socket and switches the notification option off.
 */
#include "net/dm_lan.h"

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/net_seam.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "net/deploysettings.h"
#include "net/localnet.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/udp/udp_broadcast.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"

// Set by the first TLAN made and cleared when that one is destroyed. Callers test it for null.
TLAN* LAN = nullptr;

namespace {

// The separators of the fields, each found as its first occurrence after the field before it.
constexpr char kSeparators[] = {'|', '@', '[', '*', ']', '&'};

// Fail fills in the port number and puts the text of the error in front.
const char* const kFailureAdvice =
    "\n\nThis error is usually happens when the connection to the Local Area Network is lost.\nUDP ports %d "
    "could be reserved by another application.\nTemporary disabling option 'LAN Notification'";

// The name of the open diary; empty while none is open.
AnsiString OpenDiaryName() {
    return SESN && TDM_Base::IsDiaryOpen() ? SESN->GetDiaryName() : AnsiString();
}

// A configuration folder as two computers compare it: without its drive, its last separator and case.
AnsiString ComparableFolder(const AnsiString& folder) {
    // "C:\Ovu\Config\" and "D:/ovu/config" compare as equal, so computers that reach the same
    // folder through different drive letters still recognise it.
    AnsiString path = RemoveDrive(folder);
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return LowerCase(StringReplace(path, "/", "\\", rfReplaceAll));
}

// The main window's activity panel around a reload.
struct TActivity {
    TActivity(const AnsiString& text, int steps) {
        if (OnLiveDataBegin) OnLiveDataBegin(text, steps);
    }
    ~TActivity() {
        if (OnLiveDataEnd) OnLiveDataEnd();
    }
    void Step(const AnsiString& text) {
        if (OnLiveDataStep) OnLiveDataStep(text, 0);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------- requests

TLanRequest::TLanRequest(const AnsiString& datagram) {
    // A datagram is text up to its first zero byte.
    const AnsiString text = datagram.substr(0, datagram.find('\0'));
    // "5|PC1@ALL[2024-03-05*Main]L&abc" splits into 5, PC1, ALL, 2024-03-05, Main, L and abc.
    AnsiString fields[7];
    std::size_t start = 0;
    for (int i = 0; i < 6; ++i) {
        const std::size_t at = text.find(kSeparators[i], start);
        // A missing separator ends the parse before any member is set, so a broken datagram never
        // leaves a half-filled request.
        if (at == AnsiString::npos) return;
        fields[i] = text.substr(start, at - start);
        start = at + 1;
    }
    // The text is all that follows the first "&" after the flag, so it may itself contain any of
    // the separators.
    fields[6] = text.substr(start);
    const int code = StrToIntDef(fields[0], 0);
    // Zero, a negative number and a code that does not read are refused, and so is one with blanks
    // around it.
    if (code <= 0 || Trim(fields[0]) != fields[0]) return;
    Code = code;
    Host = fields[1];
    Target = fields[2];
    Date = fields[3];
    Diary = fields[4];
    Flag = fields[5];
    Text = fields[6];
}

// Tells whether a waiting request already covers this one. Messages never count as the same, so
// two equal messages are both shown. For a changed table the text is left out of the comparison,
// because Act refreshes the table by its letter and does not read the text.
bool TLanRequest::SameRefresh(const TLanRequest& other) const {
    if (Code == lcMessageTo || Code == lcMessageAll || Code != other.Code) return false;
    return Host == other.Host && Target == other.Target && Date == other.Date && Diary == other.Diary &&
           Flag == other.Flag && (Code == lcTableChanged || Text == other.Text);
}

// The counterpart of the TLanRequest constructor. Nothing is escaped, so a field before the text
// must not contain the separator that ends it.
AnsiString FormatLanNotice(int code, const AnsiString& host, const AnsiString& target, TDateTime date,
                           const AnsiString& diary, const AnsiString& flag, const AnsiString& text) {
    return Format("%d|%s@%s[%s*%s]%s&%s", {code, host, target, DateToISO(date), diary, flag, text});
}

// ---------------------------------------------------------------------------------------------- module

TLAN::TLAN(TComponent* owner) : TDataModule(owner), fUDP(std::make_unique<TUdpBroadcastSocket>()) {
    SetName("LAN");
    if (!LAN) LAN = this;
    // Set before ApplyPortSettings opens the socket, so that the first datagram already finds its
    // handler.
    fUDP->OnRead = [this](const AnsiString& data, const AnsiString& from) { RecvUDPUDPRead(data, from); };
    ApplyPortSettings();
}

// The farewell notices go out first, while the socket can still be opened. Processing messages may
// queue new requests, so the queue is emptied after the socket is closed, and nothing in it is
// acted on any more.
TLAN::~TLAN() {
    NotifyLogOff();
    NotifyDiaryClosed();
    if (Application) Application->ProcessMessages();
    Stop();
    fQueue.clear();
    if (LAN == this) LAN = nullptr;
}

void TLAN::ApplyPortSettings() {
    // A running socket keeps its old port, and Start leaves an open socket alone, so it must be
    // closed for a new port to take effect.
    Stop();
    fUDP->Port = Word(SesnConfig.PortRefresh);
    Start(false);
}

bool TLAN::Active() const {
    return fUDP->Active();
}

// The socket runs only while the notification option is on and the instructor table exists; force
// waives the second condition but not the first. When the conditions no longer hold, the call
// closes a socket that is still open.
bool TLAN::Start(bool force) {
    const bool run = GetINOP(NotiLAN) && (TbOvu != nullptr || force);
    if (!run) {
        Stop();
        return false;
    }
    if (Active()) return true;
    // The port and the broadcast address are taken anew at every start: the settings may have changed
    // since the module was made.
    fUDP->Port = Word(SesnConfig.PortRefresh);
    fUDP->BroadcastAddress = Nif ? Trim(Nif->rStr("sesn", BroadcastAddressKey, "")) : AnsiString();
    try {
        fUDP->Open();
    } catch (const std::exception& e) {
        Fail(AnsiString(e.what()));
        return false;
    }
    return true;
}

void TLAN::Stop() {
    fUDP->Close();
}

// The flag is kept in the data layer's seam and not here, so both sides see the same value.
bool TLAN::Mute() const {
    return DataNetNeighbour().LanMute;
}

void TLAN::SetMute(bool mute) {
    DataNetNeighbour().LanMute = mute;
}

// Switches the option off and saves it before showing the error. Otherwise each later notice would
// try to open the socket and report the same failure again.
void TLAN::Fail(const AnsiString& message) {
    Stop();
    SetINOP(NotiLAN, false);
    SaveINOP();
    ErrorMsg(message + Format(kFailureAdvice, {int(SesnConfig.PortRefresh)}));
}

// ---------------------------------------------------------------------------------------------- sending

void TLAN::SendLanNotice(int code, const AnsiString& target, const AnsiString& text, TDateTime date,
                         const AnsiString& flag) {
    // A computer without an open diary can still say that it leaves.
    if (!Start(code == lcLogOff) || Mute()) return;
    const AnsiString datagram = FormatLanNotice(code, ThisHost, target, date, OpenDiaryName(), flag, text);
    try {
        fUDP->Broadcast(datagram);
    } catch (const std::exception& e) {
        Fail(AnsiString(e.what()));
        return;
    }
    // The log-off may have opened the socket by force, so it is not left open afterwards.
    if (code == lcLogOff) Stop();
}

void TLAN::NotifyLogOff() {
    SendLanNotice(lcLogOff, "ALL", "", 0, "$");
}
void TLAN::NotifyLogOn() {
    SendLanNotice(lcLogOn, "ALL", "", 0, "$");
}
void TLAN::NotifyDiaryClosed() {
    SendLanNotice(lcDiaryClosed, "ALL", "", 0, "$");
}
void TLAN::NotifyUpdatesReceived() {
    SendLanNotice(lcUpdatesReceived, "ALL", "", 0, "$");
}
void TLAN::NotifySubjectsChanged() {
    // The configuration folder travels as the text, so that ReloadCommonTables on the other side
    // can tell whether it uses the same folder.
    SendLanNotice(lcSubjectsChanged, "ALL", PathConfig, 0, "$");
}
void TLAN::NotifyTestCentresChanged() {
    SendLanNotice(lcTestCentresChanged, "ALL", PathConfig, 0, "$");
}
void TLAN::NotifyRatesChanged() {
    SendLanNotice(lcRatesChanged, "ALL", PathConfig, 0, "$");
}
void TLAN::QueryOnline() {
    SendLanNotice(lcQueryOnline, "ALL", "", 0, "$");
}
// The receiver uses the date to refresh just the lessons concerned, and acts on the letters "L"
// and "G" alone.
void TLAN::NotifyLessonsChanged(char tableLetter, TDateTime date) {
    SendLanNotice(lcLessonsChanged, "ALL", "", date, AnsiString(1, tableLetter));
}
void TLAN::NotifyTableChanged(char tableLetter, const AnsiString& text) {
    SendLanNotice(lcTableChanged, "ALL", text, 0, AnsiString(1, tableLetter));
}
// This too is broadcast to all. The computer name travels as the target, and Act shows the message
// only where it matches.
void TLAN::SendMessageTo(const AnsiString& computer, const AnsiString& message) {
    SendLanNotice(lcMessageTo, computer, FormatSaysText(message), 0, "$");
}
void TLAN::BroadcastMessage(const AnsiString& message) {
    SendLanNotice(lcMessageAll, "ALL", FormatSaysText(message), 0, "$");
}

AnsiString TLAN::GetMessageUserName() {
    // Without a user list, or with free access, nobody has signed in by name, so UserName() is
    // used instead.
    if (!DbUsers || DbUsers->FreeAccess) return UserName();
    return DbUsers->rCurrentUser();
}

AnsiString TLAN::FormatSaysText(const AnsiString& message) {
    return GetMessageUserName() + " says: " + message;
}

// ---------------------------------------------------------------------------------------------- receiving

void TLAN::RecvUDPUDPRead(const AnsiString& datagram, const AnsiString& peerAddress) {
    if (!GetINOP(NotiLAN)) return;
    auto request = std::make_unique<TLanRequest>(datagram);
    if (!request->Valid()) return;
    // Noted before the filters below, so that a computer with another diary open also becomes
    // known to AddressOf. The limit keeps the map from growing without end.
    if (!peerAddress.empty() && fAddresses.size() < MaxQueue) fAddresses[UpperCase(request->Host)] = peerAddress;
    // Codes from lcLessonsChanged upwards concern one diary and count only when the same one is
    // open here. The place of a new code in the numbering therefore decides whether this filter
    // applies to it.
    if (request->Code >= lcLessonsChanged && !SameText(request->Diary, OpenDiaryName())) return;
    const bool message = request->Code == lcMessageTo || request->Code == lcMessageAll;
    // A broadcast also comes back to its sender. Its own notices are dropped, but its own messages
    // pass, so a message to all appears on the sending computer as well.
    if (!message && SameText(request->Host, ThisHost)) return;
    // When the queue is full, the new request is lost and the waiting ones are kept.
    if (fQueue.size() >= MaxQueue) return;
    for (const auto& waiting : fQueue)
        if (request->SameRefresh(*waiting)) return;
    fQueue.push_back(std::move(request));
}

AnsiString TLAN::AddressOf(const AnsiString& computer) const {
    const auto it = fAddresses.find(UpperCase(computer));
    return it == fAddresses.end() ? AnsiString() : it->second;
}

void TLAN::DrainLanQueue() {
    // Acting on a request can lead back here, as a dialog may drain the queue itself. The inner
    // call returns at once, and the outer loop takes what is left.
    if (fDraining) return;
    fDraining = true;
    try {
        while (!fQueue.empty()) {
            // Taken out of the queue before it is acted on, because new requests may be queued or
            // this one compared while Act runs.
            std::unique_ptr<TLanRequest> request = std::move(fQueue.front());
            fQueue.pop_front();
            Act(*request);
        }
    } catch (...) {
        // Without this reset an exception would leave the flag set, and no later call would drain
        // anything. The requests still waiting stay in the queue.
        fDraining = false;
        throw;
    }
    fDraining = false;
}

void TLAN::Act(const TLanRequest& request) {
    switch (request.Code) {
    case lcQueryOnline:
        // The answer is broadcast as well, with text such as "PC2=Anna". The receiving case does
        // not look at the target, so other computers than the one that asked take it too.
        SendLanNotice(lcOnlineAnswer, request.Host, ThisHost + "=" + GetMessageUserName(), 0, "$");
        break;
    case lcOnlineAnswer:
        // The answer goes to the network window, the deploy dialog and the hook, each only if
        // present.
        if (TFLocalNet* window = FindLocalNet()) window->AddComputerLine(request.Text);
        DeployOnlineAnswer(request.Text);
        if (OnOnlineAnswer) OnOnlineAnswer(request.Text);
        break;
    case lcLogOff:
    case lcLogOn:
    case lcDiaryClosed:
        if (TFLocalNet* window = FindLocalNet()) window->RefreshComputers();
        break;
    case lcUpdatesReceived:
        if (DM && DM->Diary) DM->Diary->SetAlarm(0);
        break;
    case lcRefreshAll:
        if (DM) DM->RefreshAllTables();
        break;
    case lcMessageTo:
        if (SameText(request.Target, ThisHost)) ShowLocalNet(request.Text);
        break;
    case lcMessageAll:
        ShowLocalNet(request.Text);
        break;
    case lcSubjectsChanged:
    case lcTestCentresChanged:
    case lcRatesChanged:
        ReloadCommonTables(request);
        break;
    case lcLessonsChanged:
    case lcTableChanged: {
        // The flag must be a single table letter, as the registry is searched by one character.
        if (request.Flag.size() != 1) break;
        // The registry takes the table objects of the open diary (none while no diary is open).
        RegisterDiaryTables();
        TDiaryTableEntry* entry = FindDiaryTableEntryByCode(request.Flag[0]);
        auto* table = entry ? dynamic_cast<TServerTable*>(entry->Table) : nullptr;
        if (!table || !table->DataSet()) break;
        // A changed table is refreshed or marked stale as a whole. A lesson change needs the "L"
        // or "G" table and a full ten-character date, and is otherwise ignored.
        if (request.Code == lcTableChanged) {
            table->RefreshOrMarkStale();
        } else if (request.Flag == "L" || request.Flag == "G") {
            TDateTime date = 0;
            if (request.Date.size() == 10 && ISOtoDate(request.Date, date)) table->RefreshOnRemoteChange(date);
        }
        break;
    }
    default:
        break;
    }
}

void TLAN::ReloadCommonTables(const TLanRequest& request) {
    // While the default rates are open here, a rates notice is dropped, not kept for later.
    if (request.Code == lcRatesChanged && MoneyNeighbour().IsDefaultRatesOpen()) return;
    // Common tables belong to a configuration folder, so a notice from a computer that uses
    // another folder is of no concern here.
    if (ComparableFolder(request.Text) != ComparableFolder(PathConfig) || !DMC) return;
    switch (request.Code) {
    case lcSubjectsChanged: {
        TActivity activity("Updating Subjects", 1);
        if (TbSub) TbSub->Reload();
        break;
    }
    case lcTestCentresChanged: {
        TActivity activity("Updating Test Centres List", 1);
        if (TbTst) TbTst->Reload();
        break;
    }
    // Act passes three codes, so this branch means rates. A further code sent here would need its
    // own case.
    default: {
        TActivity activity("Updating Rates", 5);
        for (CTbCommon* table : {static_cast<CTbCommon*>(TbDef), static_cast<CTbCommon*>(TbManu),
                                 static_cast<CTbCommon*>(TbAuto), static_cast<CTbCommon*>(TbDiscLsn),
                                 static_cast<CTbCommon*>(TbDiscPls)}) {
            // The step is counted even for a table that does not exist, so the panel gets the five
            // steps announced above.
            if (table) table->Reload();
            activity.Step("Updating Rates");
        }
        break;
    }
    }
}
