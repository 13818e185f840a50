#include "net/dm_wan.h"

#include <cmath>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "net/net_message.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/admin_seam.h"
#include "shell/cc_users.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"

TWAN* WAN = nullptr;

namespace {

constexpr int kUnlockTries = 10;

// The causes of a diary file going missing or being damaged, shown on every maintenance page.
const char* const kUsualCauses =
    "<p>A diary table goes missing or is damaged when its files were deleted, moved or only partly copied, "
    "when the computer or the network stopped while the table was being written, or when another program "
    "changed the files.</p>";
// The confirmation blocks: recreate the table (or a part of it), or rebuild its index.
const char* const kConfirmRecreate =
    "<h3>Click below to confirm operation</h3><ul><li><a href=\"#Repair\">Recreate the table or the missing "
    "part of it</a> (some data may be lost)</li><li><a href=\"#Abort\">Cancel</a></li></ul><p>If you have a "
    "recent backup, you may prefer to restore the diary from it instead.</p>";
const char* const kConfirmRebuildIndex =
    "<h3>Click below to confirm operation</h3><ul><li><a href=\"#Repair\">Rebuild the table index</a></li>"
    "<li><a href=\"#Abort\">Cancel</a></li></ul><p>If you have a recent backup, you may prefer to restore "
    "the diary from it instead.</p>";

const char* const kLockedByOther = "Record is locked by another user";
const char* const kAlreadyLocked =
    "The diary is already locked for maintenance. Please wait a few minutes or contact your database "
    "administrator.";

TField* Field(TVANTORTable* table, const char* name) {
    return table->FieldByName(name);
}

// Cancels the dataset's edit or insert state; never raises.
void CancelQuietly(TDataSet* dataSet) {
    if (!dataSet) return;
    try {
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) dataSet->Cancel();
    } catch (const std::exception&) {
    }
}

} // namespace

TWAN::TWAN(TComponent* owner) : TDataModule(owner) {
    SetName("WAN");
    OwnLocks.SetSorted(true);
    OwnLocks.SetDuplicates(dupIgnore);
    OwnLocks.SetCaseSensitive(false);
    CreateClients();
    if (!WAN) WAN = this;
}

TWAN::~TWAN() {
    CloseLockTable();
    if (WAN == this) WAN = nullptr;
}

// ---------------------------------------------------------------------------------------------- the table

void TWAN::CreateLockTable() {
    const TDatabaseType type = SESN ? SESN->GetDatabaseType() : dtVANTOR;
    fTbWan = Dat::TableCreate(this, type);
    fTbWan->SetName("TbWan");
    fTbWan->SetSessionName(SESN ? SESN->GetSessionName() : AnsiString());
    fTbWan->SetDatabaseName(SESN ? SESN->GetDatabaseName() : AnsiString());
    fTbWan->SetTableName(LockTableName);
    // Display widths that let the four fields show side by side in the settings' lock page.
    New_TStringField(fkData, fTbWan, "SID", "Record ID", 29)->SetDisplayWidth(20);
    New_TStringField(fkData, fTbWan, "Host", "Computer", 31)->SetDisplayWidth(16);
    New_TDateTimeField(fkData, fTbWan, "Time", "Locked at (UTC)", "yyyy-mm-dd hh:nn:ss")->SetDisplayWidth(19);
    New_TAutoIncField(fkData, fTbWan, "AutoID", "Lock ID")->SetDisplayWidth(8);
    Dat::AddIndexDefs(fTbWan, "Index1", "SID;Host;AutoID", TIndexOptions{ixPrimary, ixUnique});
    fTbWan->SetIndexFieldNames("SID;Host;AutoID");
}

bool TWAN::OpenLockTableFile() {
    try {
        fTbWan->Open();
        fTbWan->SetIndexFieldNames("SID;Host;AutoID");
        // Reading every row finds a damaged file that opened; reading takes no lock, so another computer's
        // work on the table cannot fail it.
        for (fTbWan->First(); !fTbWan->Eof(); fTbWan->Next()) {
            Field(fTbWan, "SID")->AsString();
            Field(fTbWan, "Time")->AsDateTime();
        }
    } catch (const std::exception& e) {
        LastJixError = AnsiString(e.what());
        try {
            fTbWan->Close();
        } catch (const std::exception&) {
        }
        return false;
    }
    return fTbWan->Active();
}

bool TWAN::LockTableFileExists() const {
    // A damaged file is not a table to the engine, but it is there to be re-created.
    if (SESN->IsLocalSession()) return Dat::TableExists(AddSlash(SESN->GetDirectory()) + LockTableName);
    return Dat::TableExists(fTbWan);
}

bool TWAN::DeleteLockTableFiles() {
    if (Dat::DeleteTable(fTbWan)) return true;
    // The engine refuses to delete a table it cannot read: its files go one by one.
    if (!SESN->IsLocalSession()) return false;
    const AnsiString base = AddSlash(SESN->GetDirectory()) + LockTableName;
    bool gone = true;
    for (const char* extension : {".dat", ".idx", ".blb"})
        if (FileExists(base + extension) && !DeleteFile(base + extension)) gone = false;
    return gone;
}

bool TWAN::CreateLockTableFile() {
    return Dat::CreateTable(fTbWan, 4, 2, AnsiString());
}

bool TWAN::OpenLockTable() {
    if (fTbWan) return true;
    if (!SESN || !SESN->IsConnected()) {
        LastJixError = "No diary database is connected";
        return false;
    }
    CreateLockTable();
    bool opened = false;
    if (LockTableFileExists()) {
        opened = OpenLockTableFile();
        if (!opened) {
            DataDmNeighbour().ReportTableError("WAN-001", "Trying to recover damaged table 'wan'");
            opened = DeleteLockTableFiles() && CreateLockTableFile() && OpenLockTableFile();
        }
    } else {
        // Two computers may find the table missing at once: the one that gets the transaction makes it.
        TVANTORDatabase* database = SESN->DBvantor;
        if (Dat::TryTransaction(database)) {
            bool made = true;
            if (!LockTableFileExists()) made = CreateLockTableFile();
            // Making a table ends the transaction in the engine; one still open is committed or undone.
            if (Dat::InTransaction(database)) {
                if (made)
                    made = Dat::CommitTransaction(database);
                else
                    Dat::Rollback(database);
            }
            opened = made && OpenLockTableFile();
        }
    }
    if (!opened) {
        delete fTbWan;
        fTbWan = nullptr;
        return false;
    }
    PurgeLockTable();
    return true;
}

void TWAN::PurgeLockTable() {
    if (!fTbWan || !fTbWan->Active()) return;
    try {
        fTbWan->Refresh();
        fTbWan->First();
        while (!fTbWan->Eof()) {
            if (SameText(Field(fTbWan, "Host")->AsString(), ThisHost) || IsLockExpired())
                fTbWan->Delete();
            else
                fTbWan->Next();
        }
    } catch (const std::exception& e) {
        // A row another computer is deleting at the same moment; the next purge takes what is left.
        LastJixError = AnsiString(e.what());
        CancelQuietly(fTbWan);
    }
}

void TWAN::CloseLockTable() {
    if (!fTbWan) return;
    while (EditHolds.Count() > 0) ReleaseEdit(EditHolds[0]);
    PurgeLockTable();
    try {
        fTbWan->Close();
    } catch (const std::exception&) {
    }
    delete fTbWan;
    fTbWan = nullptr;
}

bool TWAN::IsLockExpired() {
    // Whole seconds between the row's moment and now, both in UTC, either way.
    const double days = std::fabs(NowUTC() - Field(fTbWan, "Time")->AsDateTime());
    const long long seconds = static_cast<long long>(std::floor(days * 86400.0 + 1e-6));
    return seconds > static_cast<long long>(SesnConfig.ExplicTimeout);
}

bool TWAN::FindFirstOfKey(const AnsiString& key) {
    fTbWan->FindNearest({Variant(key)});
    return !fTbWan->Eof() && Field(fTbWan, "SID")->AsString() == key;
}

// ---------------------------------------------------------------------------------------------- locks

bool TWAN::IsRecordLocked(const AnsiString& key) {
    if (key.empty() || OwnLocks.IndexOf(key) >= 0 || !fTbWan || !fTbWan->Active()) return false;
    try {
        fTbWan->Refresh();
        if (fTbWan->IsEmpty() || !FindFirstOfKey(key)) return false;
        for (; !fTbWan->Eof() && Field(fTbWan, "SID")->AsString() == key; fTbWan->Next()) {
            const AnsiString host = Field(fTbWan, "Host")->AsString();
            if (SameText(host, ThisHost) || IsLockExpired()) continue;
            LastJixError = AnsiString(kLockedByOther) + Format(" (computer: %s)", {host});
            return true;
        }
    } catch (const std::exception& e) {
        LastJixError = AnsiString(e.what());
    }
    return false;
}

AnsiString TWAN::RecordHolder(const AnsiString& key) {
    if (key.empty() || OwnLocks.IndexOf(key) >= 0 || !fTbWan || !fTbWan->Active()) return {};
    try {
        fTbWan->Refresh();
        if (fTbWan->IsEmpty() || !FindFirstOfKey(key)) return {};
        for (; !fTbWan->Eof() && Field(fTbWan, "SID")->AsString() == key; fTbWan->Next())
            if (!IsLockExpired()) return Field(fTbWan, "Host")->AsString();
    } catch (const std::exception&) {
    }
    return {};
}

void TWAN::AppendLockRow(const AnsiString& key) {
    fTbWan->Append();
    Field(fTbWan, "SID")->SetAsString(key);
    Field(fTbWan, "Host")->SetAsString(ThisHost);
    Field(fTbWan, "Time")->SetAsDateTime(NowUTC());
    fTbWan->Post();
}

bool TWAN::LockRecord(const AnsiString& key, TTableBase* table, bool show) {
    if (!table || !table->DataSet() || !table->LocateSID(key)) return true;
    if (!OpenLockTable()) return false;
    TDataDmNeighbour& dm = DataDmNeighbour();
    // The edit watch of the data module stays off while the lock is taken.
    const bool noTracking = dm.NoTracking();
    dm.SetNoTracking(true);
    bool result = false;
    if (table->Edit(!show)) {
        // The edit holds the engine's record lock now: a computer that locked the key while this one
        // waited for it is seen here.
        if (IsRecordLocked(key)) {
            CancelQuietly(table->DataSet());
            if (show) Exclaim(LastJixError);
        } else {
            try {
                AppendLockRow(key);
                table->DataSet()->Cancel();
                OwnLocks.Add(key);
                result = true;
            } catch (const std::exception& e) {
                LastJixError = AnsiString(e.what());
                CancelQuietly(table->DataSet());
                CancelQuietly(fTbWan);
                if (show)
                    Exclaim(Format("Cannot lock record in the table '%s'\rPlease wait a few seconds and then click OK "
                                   "to try again",
                                   {table->TableName()}));
            }
        }
    }
    dm.SetNoTracking(noTracking);
    return result;
}

void TWAN::HoldForEdit(const AnsiString& key) {
    if (key.empty() || OwnLocks.IndexOf(key) >= 0 || !fTbWan || !fTbWan->Active()) return;
    if (!IsSharedDiary() && !GetINOP(NotiLAN)) return;
    try {
        AppendLockRow(key);
        OwnLocks.Add(key);
        EditHolds.Add(key);
    } catch (const std::exception&) {
        // The engine's record lock still keeps the others out; they are only not told who holds it.
        CancelQuietly(fTbWan);
    }
}

void TWAN::ReleaseEdit(const AnsiString& key) {
    const int index = EditHolds.IndexOf(key);
    if (index < 0) return;
    EditHolds.Delete(index);
    UnlockRecord(key);
}

bool TWAN::UnlockRecord(const AnsiString& key) {
    bool gone = true;
    if (fTbWan && fTbWan->Active() && !key.empty()) {
        gone = false;
        for (int attempt = 0; attempt < kUnlockTries && !gone; ++attempt) {
            try {
                if (attempt > 0) fTbWan->Refresh();
                // Every row of this computer for the key: a key locked twice is released at once.
                bool found = FindFirstOfKey(key);
                while (found) {
                    if (SameText(Field(fTbWan, "Host")->AsString(), ThisHost)) {
                        fTbWan->Delete();
                    } else {
                        fTbWan->Next();
                    }
                    found = !fTbWan->Eof() && Field(fTbWan, "SID")->AsString() == key;
                }
                gone = true;
            } catch (const std::exception& e) {
                LastJixError = AnsiString(e.what());
                CancelQuietly(fTbWan);
            }
        }
    }
    const int index = OwnLocks.IndexOf(key);
    if (index >= 0) OwnLocks.Delete(index);
    if (!gone) {
        LastJixError = FmtECode("WAN-53", "Failed to unlock group of records");
        WnStat_Error(LastJixError);
    }
    return gone;
}

bool TWAN::UnlockRecordList(TStrings& keys) {
    bool all = true;
    for (int i = 0; i < keys.Count(); ++i)
        if (!UnlockRecord(keys[i])) all = false;
    if (!all) ErrorMsg(FmtECode("WAN-51", "Failed to unlock group of records"));
    return all;
}

bool TWAN::LockRecordGroup(TStrings& keys, TTableBase* table) {
    for (int i = 0; i < keys.Count(); ++i) {
        if (LockRecord(keys[i], table, false)) continue;
        const AnsiString reason = LastJixError;
        UnlockRecordList(keys);
        LastJixError = reason;
        Exclaim(Format("Failed to lock group of records in table: %s\nPlease try again",
                       {table ? table->TableName() : AnsiString()}));
        return false;
    }
    return true;
}

bool TWAN::LockLessonGroup(TStrings& keys, TTableBase* groups) {
    keys.Clear();
    TDataSet* rows = groups ? groups->DataSet() : nullptr;
    if (!rows || !rows->Active()) return true;
    TField* sid = rows->FieldByName("SID");
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const AnsiString key = sid->AsString();
        if (!LockRecord(key, groups, false)) {
            const AnsiString reason = LastJixError;
            UnlockRecordList(keys);
            keys.Clear();
            LastJixError = reason;
            return false;
        }
        keys.Add(key);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------- maintenance

bool TWAN::BeginExclusive(TExclusiveKind kind, const AnsiString& tableName) {
    if (fExclusiveKind != 0) return true;
    TDataDmNeighbour& dm = DataDmNeighbour();
    dm.SetErrorCount(dm.ErrorCount() + 1);
    if (DbUsers && !DbUsers->rCanEdit()) {
        LastJixError = "Access Denied";
        AccessDenied(LastJixError);
        return false;
    }
    bool confirmed = true;
    // A first installation's new common tables are made without a question and without a window; only a
    // conversion of an earlier installation's data is agreed to and shown.
    const bool quiet = kind == ekConvert && !AdminNeighbour().HasOlderData();
    switch (kind) {
    case ekTableMissing:
    case ekBlobMissing:
    case ekIndexMissing: {
        const char* heading = kind == ekTableMissing ? "<H1 style=\"color:red\">Table '%s' does not exist</H1>"
                                                     : "<H1 style=\"color:red\">Table '%s' is corrupted</H1>";
        const AnsiString html = Format(heading, {tableName}) + kUsualCauses +
                                (kind == ekIndexMissing ? kConfirmRebuildIndex : kConfirmRecreate);
        // The data layer's hook answers in tests; the HTML box otherwise.
        const auto& question = DataNetNeighbour().OnRepairQuestion;
        const AnsiString answer = question ? question(html) : ShowHtmlMessage(html, 740, 563);
        confirmed = answer == "#Repair";
        break;
    }
    case ekImport:
    case ekConvert:
        confirmed = quiet || (Ask("This diary needs conversion\nClick OK to proceed") && AdminNeighbour().ShowImportPrev(kind));
        break;
    default:
        break;
    }
    if (!confirmed) return false;
    if (OpenLockTable() && Dat::TrySemaphore(fTbWan, ExclusiveSemaphore)) {
        if (fExclusiveKind == 0) SetBusy(Byte(kind));
        if (!quiet) WnStat_StartIfNot(kind < ekImport ? "Repairing..." : "Importing...");
        return true;
    }
    Inform(kAlreadyLocked);
    return false;
}

void TWAN::EndExclusive() {
    if (fTbWan && fExclusiveKind != 0) Dat::UnlockSemaphore(fTbWan, ExclusiveSemaphore);
    // The status window's run of the maintenance ends with it, so that its window can be closed.
    if (fExclusiveKind != 0) WnStat_End();
    SetBusy(0);
    EndProgress();
}

void TWAN::SetBusy(Byte kind) {
    if (kind == fExclusiveKind) return;
    fExclusiveKind = kind;
    if (Screen) Screen->SetCursor(kind != 0 ? crAppStart : crDefault);
}

// ---------------------------------------------------------------------------------------------- folder view

void TWAN::AttachView(TCustomListBox* listBox, TNotifyEvent onChange, TComponent* window) {
    fView = std::make_unique<TViDat>(listBox, std::move(onChange), window);
}

void TWAN::DetachView() {
    fView.reset();
}
