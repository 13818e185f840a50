// The synchronisation module's Switchboard clients: their event handlers, the session state, the mailbox
// poll and the account test.

#include <exception>

#include "data/dm_data.h"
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
#include "shell/dlg_status.h"

void TWAN::CreateClients() {
    fMessage = std::make_unique<TEmailBody>();
    POCHTA = new TwPochta(this);
    POCHTA->SetName("POCHTA");
    POCHTA2 = new TwPochta(this);
    POCHTA2->SetName("POCHTA2");
    HTTPinfo = new TwHTTP(this);
    HTTPinfo->SetName("HTTPinfo");
    for (TwPochta* client : {POCHTA, POCHTA2}) {
        client->OnStatus = [this](TObject*, const AnsiString& text) { WAN_Status(text); };
        client->OnError = [this](TObject*, const AnsiString& text) { WAN_Error(text); };
        client->OnPageBad = [this](TwPerl*, TStrings* page) { PageBad(page); };
        client->OnPageDebug = [this](TwPerl* sender, TStrings*) {
            sender->FCancel = true;
            ++fErrorCount;
            sender->ShowPage();
        };
    }
    POCHTA->OnBytesTotal = [](TObject*, int bytes) { WnStat_Max(bytes > 4000 ? bytes : 0); };
    POCHTA->OnBytesSent = [](TObject*, int bytes) { WnStat_AddPosition(bytes); };
    POCHTA->OnBytesRecv = [](TObject*, int bytes) { WnStat_AddPosition(bytes); };
    POCHTA->OnDIR = [](TObject*, TStrings* list) {
        int total = 0;
        for (int i = 0; i < list->Count(); ++i) {
            const AnsiString& line = (*list)[i];
            const std::size_t eq = line.find('=');
            if (eq != AnsiString::npos) total += StrToIntDef(line.substr(eq + 1), 0);
        }
        WnStat_Max(total);
    };
    HTTPinfo->OnError = [](TObject*, const AnsiString& text) {
        LastJixError = text;
        WnStat_Error(text);
    };
    // The account settings of this installation.
    POCHTA->Connection().Load();
}

void TWAN::WAN_Error(const AnsiString& text) {
    if (fCollectErrors) {
        LastJixError += text + "\n";
        return;
    }
    LastJixError = text;
    WnStat_Error(text);
    ++fErrorCount;
}

void TWAN::WAN_Status(const AnsiString& text) {
    WnStat_Add(text, true);
}

void TWAN::PageBad(TStrings* page) {
    ++fErrorCount;
    WnStat_StartIfNot("Net Errors");
    WnStat_Add(*page, true);
}

void TWAN::ClearStopFlags() {
    if (POCHTA) POCHTA->FCancel = false;
    if (POCHTA2) POCHTA2->FCancel = false;
}

void TWAN::SetSessionBusy(bool busy) {
    fSessionBusy = busy;
    if (!busy) return;
    fErrorCount = 0;
    ClearStopFlags();
}

bool TWAN::IsWanActive() {
    return TDM_Base::IsDiaryOpen() && POCHTA->Connection().Enabled &&
           (Switchboard.Mode == sm_SaveNetRecord || Switchboard.Mode == sm_AutoScan);
}

bool TWAN::HasUnsentUpdates() {
    if (!IsWanActive()) return false;
    TSearchRec found;
    const bool any = FindFirst(NetPath_Outbox(DiaryFolder()) + "*.tvnu", faAnyFile, found) == 0;
    FindClose(found);
    return any;
}

int TWAN::CheckImailWaits(const AnsiString& filter, char kind) {
    if (fSessionBusy) return 0;
    SetSessionBusy(true);
    POCHTA2->WConnection(POCHTA->Connection());
    // The poll opens no waiting window.
    const TNotifyEvent before = POCHTA2->BeforeSession, after = POCHTA2->AfterSession;
    POCHTA2->BeforeSession = nullptr;
    POCHTA2->AfterSession = nullptr;
    const int count = POCHTA2->SWB_IsImailWaits(filter, kind);
    POCHTA2->BeforeSession = before;
    POCHTA2->AfterSession = after;
    SetSessionBusy(false);
    return count;
}

bool TWAN::TestSwitchboardAccount(const TConnectionIOMA& account, AnsiString& message) {
    LastJixError.clear();
    TConnectionIOMA own;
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
            if (!LastJixError.empty()) message += "\n\n" + LastJixError + "\n";
            message += POCHTA->rReplyStr();
        }
    } catch (const std::exception& e) {
        confirmed = false;
        ErrorMsg(e.what());
    }
    fCollectErrors = false;
    POCHTA->WConnection(own);
    return confirmed;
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
