/*
 * Serves the data layer's requests for record locks, maintenance runs and address look-ups on a
 * single computer. DataNetNeighbour answers the installed object when there is one and otherwise a
 * local instance of the base class, so callers use the same virtual calls either way. Lock calls
 * are granted and share one process-wide set of keys. BeginExclusive checks rights, asks for
 * confirmation and keeps the kind in fExclusive until EndExclusive clears it. Uploading rates and
 * renumbering fail with the reason in LastJixError, host look-ups with it in their output text.
 */
#include "data/net_seam.h"

#include <algorithm>
#include <set>

#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "shell/admin_seam.h"
#include "shell/cc_users.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_status.h"

namespace {

TDataNetNeighbour* gInstalled = nullptr;

// This computer's logical locks (nobody else's exist here).
std::set<AnsiString>& LocalLocks() {
    static std::set<AnsiString> locks;
    return locks;
}

} // namespace

// ---- The local one-computer implementation ----

bool TDataNetNeighbour::LockRecord(const AnsiString& key, TTableBase* /*table*/, bool /*show*/) {
    // An empty key is granted but not recorded. The set holds a key once however often it is
    // locked, so a single unlock releases it.
    if (!key.empty()) LocalLocks().insert(key);
    return true;
}

bool TDataNetNeighbour::LockRecordGroup(TStrings& keys, TTableBase* table) {
    for (int i = 0; i < keys.Count(); ++i) LockRecord(keys[i], table, false);
    return true;
}

bool TDataNetNeighbour::LockLessonGroup(TStrings& keys, TTableBase* groupsTable) {
    keys.Clear();
    TDataSet* groups = groupsTable ? groupsTable->DataSet() : nullptr;
    // Without an open dataset or a SID field the lock is still granted, with the list left empty.
    if (!groups || !groups->Active()) return true;
    TField* sid = groups->FindField("SID");
    if (!sid) return true;
    const TBookmark mark = groups->GetBookmark();
    // The walk moves the dataset's cursor, so bound controls are held still until the bookmark has
    // put the row back.
    groups->DisableControls();
    for (groups->First(); !groups->Eof(); groups->Next()) {
        keys.Add(sid->AsString());
        LocalLocks().insert(sid->AsString());
    }
    if (!mark.empty() && groups->BookmarkValid(mark)) groups->GotoBookmark(mark);
    groups->EnableControls();
    return true;
}

bool TDataNetNeighbour::UnlockRecord(const AnsiString& key) {
    LocalLocks().erase(key);
    return true;
}

bool TDataNetNeighbour::UnlockRecordList(TStrings& keys) {
    for (int i = 0; i < keys.Count(); ++i) LocalLocks().erase(keys[i]);
    return true;
}

bool TDataNetNeighbour::BeginExclusive(TExclusiveKind kind, const AnsiString& tableName) {
    // A request during a run succeeds at once and keeps the first kind. Runs are not counted, so
    // one EndExclusive ends them all.
    if (fExclusive != ekNone) return true;
    // A request for maintenance counts as an error of the diary open under way.
    DataDmNeighbour().SetErrorCount(DataDmNeighbour().ErrorCount() + 1);
    if (DbUsers && !DbUsers->rCanEdit()) {
        LastJixError = "Access Denied";
        AccessDenied(LastJixError);
        return false;
    }
    bool confirmed = false;
    // A conversion with no older data present needs neither a question nor the status window.
    const bool quiet = kind == ekConvert && !AdminNeighbour().HasOlderData();
    if (kind <= ekIndexMissing) {
        // The texts follow the order of the kinds from ekTableMissing on: ekBlobMissing is 2 and
        // takes entry 1. The lower limit of 0 keeps ekNone inside the array.
        static const char* const damage[] = {"is missing", "has lost its BLOB (Binary Large Object) file",
                                             "has lost its index file"};
        const AnsiString html =
            Format("<p>The diary table <b>%s</b> %s.</p><p>It can be repaired now. No other computer may "
                   "work on the diary while the repair runs.</p><p><a href=\"#Repair\">Repair</a> &nbsp; "
                   "<a href=\"#Abort\">Abort</a></p>",
                   {tableName, damage[std::max(0, int(kind) - 1)]});
        const AnsiString answer = OnRepairQuestion ? OnRepairQuestion(html) : ShowHtmlMessage(html, 420, 220);
        confirmed = answer == "#Repair";
    } else {
        // A diary copied by the import window of older installations was agreed to there; a first
        // installation's new common tables need no question.
        confirmed = kind > ekConvert || quiet ||
                    (Ask("This diary needs conversion\nClick OK to proceed") && AdminNeighbour().ShowImportPrev(kind));
    }
    if (!confirmed) return false;
    // One computer: the maintenance semaphore is always free.
    fExclusive = kind;
    if (!quiet) WnStat_Start(kind < ekImport ? "Repairing..." : "Importing...");
    return true;
}

void TDataNetNeighbour::EndExclusive() {
    if (fExclusive != ekNone) WnStat_End();
    fExclusive = ekNone;
}

bool TDataNetNeighbour::UploadDefaultRates() {
    LastJixError = "No Switchboard is set up to receive the rates";
    return false;
}

int TDataNetNeighbour::RenumberIds(int /*oldNumber*/, int /*newNumber*/, const AnsiString& /*newKey*/) {
    LastJixError = "The diary tables for renumbering are not open";
    return 0;
}

TDataNetNeighbour& DataNetNeighbour() {
    // The local instance is made on first use and keeps its state while another is installed.
    static TDataNetNeighbour local;
    return gInstalled ? *gInstalled : local;
}

void InstallDataNetNeighbour(TDataNetNeighbour* neighbour) {
    // Only the pointer is stored, so the installer keeps ownership and must pass null before
    // freeing the object.
    gInstalled = neighbour;
}

// ---- Addresses: one computer without the networking subsystem resolves nothing ----

namespace {
const char* const kNoResolver = "Host names and addresses cannot be looked up: the network services are not available";
}

bool TDataNetNeighbour::IsIP(const AnsiString& /*text*/) {
    return false;
}

bool TDataNetNeighbour::HostToIP(const AnsiString& /*host*/, AnsiString& address) {
    // The output receives the error text instead of an address, so callers must test the result
    // before using it.
    address = kNoResolver;
    return false;
}

bool TDataNetNeighbour::IpToHost(const AnsiString& /*address*/, AnsiString& host) {
    host = kNoResolver;
    return false;
}
