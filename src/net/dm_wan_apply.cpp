// Applying received update files to the open diary, and renumbering an instructor, through private table
// objects of the synchronised tables.

#include <memory>
#include <utility>

#include "data/dat.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/dm_wan.h"
#include "net/net.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/diary_seam.h"
#include "shell/dlg_status.h"

namespace {

constexpr int ApplySemaphore = 8;
constexpr int RenumberSemaphore = 12;
// The updates applied in one transaction. A batch holds the flushes of the files it writes until its
// commit, and the files held are a few dozen at most (one change stamp for each update and the day's
// audit and diary-change files), beyond which they are flushed one by one as they are written.
constexpr int ApplyBatchSize = 24;

// The letters of the private tables, in the order they are opened.
constexpr char kSyncLetters[] = {'T', 'P', 'L', 'G', 'I', 'F', 'E'};

// A private table object: made with the dataset's edit events off, given only its audit writer.
class TSyncAudit {
public:
    virtual ~TSyncAudit() = default;
    virtual void MakeAuditWriter() = 0;
};

// One class per table, so that each dataset gets a plain component name of its class.
#define SYNC_TABLE(Name, Base)                                                                                    \
    class Name : public Base, public TSyncAudit {                                                               \
    public:                                                                                                     \
        Name() : Base(false) {}                                                                                 \
        void MakeAuditWriter() override {                                                                       \
            fEvents = true;                                                                                     \
            CreateHelpers();                                                                                    \
        }                                                                                                       \
    };
SYNC_TABLE(TSyncOvu, BTbOvu)
SYNC_TABLE(TSyncPup, BTbPup)
SYNC_TABLE(TSyncLsn, BTbLsn)
SYNC_TABLE(TSyncGrp, BTbGrp)
SYNC_TABLE(TSyncInv, BTbInv)
SYNC_TABLE(TSyncFra, BTbFra)
SYNC_TABLE(TSyncExp, BTbExp)
SYNC_TABLE(TSyncSch, BTbSch)
#undef SYNC_TABLE

std::unique_ptr<TTableBase> NewSyncTable(char letter) {
    switch (letter) {
    case 'T': return std::make_unique<TSyncOvu>();
    case 'P': return std::make_unique<TSyncPup>();
    case 'L': return std::make_unique<TSyncLsn>();
    case 'G': return std::make_unique<TSyncGrp>();
    case 'I': return std::make_unique<TSyncInv>();
    case 'F': return std::make_unique<TSyncFra>();
    case 'E': return std::make_unique<TSyncExp>();
    default: return nullptr;
    }
}

TField* VersionField(TTableBase* table) {
    if (!table || !table->DataSet()) return nullptr;
    return table->VERField ? static_cast<TField*>(table->VERField) : table->DataSet()->FindField("VER");
}

AnsiString Quoted(const AnsiString& text) {
    return "'" + StringReplace(text, "'", "''", rfReplaceAll) + "'";
}

} // namespace

// ---------------------------------------------------------------------------------------------- session

bool TWAN::LockSwitchboard(int semaphore) {
    // A diary on a database server is not synchronised: its update folders belong beside its database, on
    // the server's computer, which this one cannot reach.
    if (SESN && (SESN->GetDatabaseType() != dtVANTOR || SESN->IsRemote())) {
        ErrorMsg("Wrong database type");
        return false;
    }
    if (!OpenLockTable()) return false;
    // One try: the session that holds the semaphore on another computer may run for minutes, so this one
    // ends at once and the user starts it again later.
    TVANTORTable* table = fTbWan;
    bool taken = false;
    try {
        taken = table->LockSemaphore(semaphore);
    } catch (const Exception&) {
    }
    if (taken) return true;
    Warning("Switchboard is Locked");
    if (fView) fView->Invalidate(TViDat::vdInbox);
    return false;
}

void TWAN::UnlockSwitchboard(int semaphore) {
    if (fTbWan && fTbWan->Active()) Dat::UnlockSemaphore(fTbWan, semaphore);
}

void TWAN::LogError(const AnsiString& code, const AnsiString& text) {
    LastJixError = Format("[Error: %s] %s", {code, text});
    WnStat_Error(LastJixError);
    ++fErrorCount;
}

// A warning reads as one and leaves the session's error count alone (the summary's "Errors %d" counts
// only what failed); the running session keeps its Cancel.
void TWAN::LogWarning(const AnsiString& code, const AnsiString& text) {
    LastJixError = Format("[Warning: %s] %s", {code, text});
    WnStat_Add(LastJixError, true);
}

AnsiString TWAN::DiaryFolder() const {
    if (TTableBase* table = SyncTableByLetter('L')) return table->GetDatabaseFolder();
    return TbLsn ? TbLsn->GetDatabaseFolder() : AnsiString();
}

bool TWAN::MoveToProcessed(const AnsiString& path) {
    return MoveToProcessed(NetPath_Inbox_Processed(DiaryFolder()), path);
}

bool TWAN::DeleteUpdateFile(const AnsiString& path) {
    const bool deleted = DeleteFile(path);
    if (fView) fView->RemoveFile(path);
    return deleted;
}

bool TWAN::MoveToProcessed(const AnsiString& folder, const AnsiString& path) {
    if (GetINOP(eProcessed)) return DeleteUpdateFile(path);
    if (fView) fView->RemoveFile(path);
    const AnsiString target = folder + ExtractFileName(path);
    ForceDirectory(ExtractFilePath(target));
    if (FileExists(target)) DeleteFile(target);
    const bool moved = RenameFile(path, target);
    if (moved && fView) fView->AddFile(target);
    if (!moved) {
        LogError("WAN-090", LastJixError);
        WnStat_Add(" - Cannot move update to processed folder", true);
    }
    return moved;
}

// ---------------------------------------------------------------------------------------------- private tables

TTableBase* TWAN::SyncTableByLetter(char letter) const {
    for (std::size_t i = 0; i < fSyncTables.size(); ++i)
        if (kSyncLetters[i] == letter) return fSyncTables[i].get();
    return nullptr;
}

bool TWAN::OpenSyncTable(TTableBase* table) {
    if (!table || !table->Open(true, AnsiString())) return false;
    TDataSet* dataSet = table->DataSet();
    try {
        // Rows are found by their key; the Instructors table's own index is on the number.
        if (table->KeyPrefix() != 'T') {
            TStringList names;
            table->DataSet()->GetIndexNames(names);
            if (names.IndexOf("IndexSID") >= 0) table->DataSet()->SetIndexName("IndexSID");
        }
    } catch (const std::exception&) {
    }
    if (auto* sync = dynamic_cast<TSyncAudit*>(table)) sync->MakeAuditWriter();
    // The apply audit: every post is audited as received, with the identity of the update's sender.
    dataSet->AfterPost = [table](TDataSet* d) {
        if (TAudit* audit = table->Snapshot())
            audit->SaveAuditRec(audit->FmtAudiRecord('R', DataDmNeighbour().AuditAuthor()));
        if (TbZip && (table->KeyPrefix() == 'T' || table->KeyPrefix() == 'P'))
            TbZip->AddIfUnknown(d->FindField("PoCo"), d->FindField("County"), d->FindField("Street"),
                                d->FindField("Town"));
    };
    return true;
}

bool TWAN::OpenSyncTables() {
    if (SyncTablesOpen()) return true;
    for (const char letter : kSyncLetters) {
        fSyncTables.push_back(NewSyncTable(letter));
        if (!OpenSyncTable(fSyncTables.back().get())) {
            const AnsiString reason = LastJixError;
            CloseSyncTables();
            LastJixError = reason;
            ErrorMsg(reason);
            return false;
        }
    }
    if (DM) DM->SyncRunning = true;
    if (SESN) SESN->SetSyncLockTimes();
    if (!fCopyTable) {
        fCopyTable = std::make_unique<TCopyTable>(nullptr);
        fCopyTable->OnNetEdit = [this](TKernelTable* table, const AnsiString& key, bool& success) {
            CopyTableNetEdit(table, key, success);
        };
        fCopyTable->OnNetPost = [this](TKernelTable* table, const AnsiString& key, bool& success) {
            CopyTableNetPost(table, key, success);
        };
        fCopyTable->OnError = [this](TObject*, const AnsiString& text) { CopyTableError(text); };
        fCopyTable->OnWarning = fCopyTable->OnError;
    }
    return true;
}

void TWAN::CopyTableNetEdit(TKernelTable* table, const AnsiString& key, bool& success) {
    success = false;
    if (key.empty()) return;
    auto* base = dynamic_cast<TTableBase*>(table);
    // Lesson and Groups rows are locked by the lesson package already.
    if (key[0] != 'L' && key[0] != 'G' && !LockRecord(key, base, false)) {
        ++fLockFailures;
        WnStat_Add(LastJixError, true);
        return;
    }
    success = table->Edit(false);
    if (!success) UnlockRecord(key);
}

void TWAN::CopyTableNetPost(TKernelTable* table, const AnsiString& key, bool& success) {
    success = table->Post(false);
    if (!success) LogError("WAN-376", LastJixError);
    UnlockRecord(key);
}

void TWAN::CopyTableError(const AnsiString& text) {
    WnStat_Add(text, true);
}

void TWAN::CloseSyncTables() {
    for (auto& table : fSyncTables)
        if (table) table->CloseTable();
    fSyncTables.clear();
    if (SESN) SESN->SetNormalLockTimes();
    if (DM) DM->SyncRunning = false;
}

// ---------------------------------------------------------------------------------------------- the Inbox

int TWAN::ApplyInbox(const TStrings* given) {
    if (fSessionBusy) return 0;
    if (!LockSwitchboard(ApplySemaphore)) return 0;
    // A new session: the errors and the stop flags of the last one are forgotten.
    SetSessionBusy(true);
    int applied = 0;
    if (fCopyTable) fCopyTable->ErrorCount = 0;
    TStringList files;
    if (given) {
        files.Assign(given);
    } else if (TbLsn) {
        const AnsiString inbox = NetPath_Inbox(TbLsn->GetDatabaseFolder());
        for (const AnsiString& name : ListFolder(inbox, "*.tvnu")) files.Add(inbox + name);
    }
    files.Sort();
    if (files.Count() > 0) {
        WnStat_Add("Trying to lock a table", false);
        if (OpenSyncTables()) {
            WnStat_Add("Table is locked", false);
            applied = ApplyUpdateFile(files);
            CloseSyncTables();
            if (DM) DM->RefreshAllTables();
        }
        if (DM) DM->UpdateSource.clear();
    } else {
        WnStat_Add("The Inbox is empty", true);
    }
    WnStat_Add("", true);
    WnStat_Add(Format("Updated %d of %d", {applied, files.Count()}), true);
    UnlockSwitchboard(ApplySemaphore);
    if (fView) fView->Invalidate(TViDat::vdInbox);
    DiaryNeighbour().LoadWeekData();
    SetSessionBusy(false);
    return applied;
}

int TWAN::ApplyUpdateFile(const TStrings& files) {
    fLockFailures = 0;
    int applied = 0;
    WnStat_Max(files.Count());
    const int own = DataDmNeighbour().InstructorNumber();
    // Updates are applied a batch at a time in one transaction over the private tables: the rows, audit
    // lines, change stamps and diary-change lines of the whole batch go to disk together at its commit,
    // instead of a flush for each file and row. An update file leaves the Inbox only once its batch is
    // committed, so that a crash before then leaves it to be applied again.
    std::unique_ptr<TDiaryTransaction> batch;
    TStringList done; // the files applied in the open batch
    // The change stamps of the open batch are kept in memory and written only once its rows are stored,
    // before its files leave the Inbox: a batch that stops anywhere short of its commit leaves neither.
    // So are the local rows it sends back: a row sent with a stamp of this diary before the batch that
    // brought it is stored would be lost here and held everywhere else.
    const auto endBatch = [&] {
        if (!batch) return;
        const bool stored = batch->Commit();
        batch.reset();
        fHoldingStamps = false;
        if (!stored) {
            fBatchStamps.clear();
            fBatchReplicas.clear();
            LogError("WAN-328", LastJixError);
            applied -= done.Count();
        } else if (!StoreBatchStamps()) {
            // The rows are stored; their files stay to be applied again, which writes the stamps then.
            fBatchReplicas.clear();
            LogError("WAN-329", LastJixError);
            applied -= done.Count();
        } else if (!SendBatchReplicas()) {
            // Applied again, the files that asked for them ask again.
            applied -= done.Count();
        } else {
            for (int i = 0; i < done.Count(); ++i) MoveToProcessed(done[i]);
        }
        done.Clear();
    };
    for (int i = 0; i < files.Count(); ++i) {
        const AnsiString path = files[i];
        try {
            // The window's events (and with them a Cancel) are taken between batches: what a user does
            // meanwhile is not written inside a batch's transaction.
            if (Application && !batch) Application->ProcessMessages();
            if (POCHTA->FCancel) break;
            AnsiString text;
            if (!LoadFromFileExIfExists(path, text)) {
                LogError("WAN-326", LastJixError);
                continue;
            }
            TNetRecord record;
            if (!record.ReadNetString(text)) {
                LogError("WAN-320", record.GetNetErrorStr());
                continue;
            }
            if (record.Kind < 4) {
                LogError("WAN-321", "Invalid diary update");
                continue;
            }
            if (record.TableLetter == 'T' && record.TargetNo != 0 && StrToIntDef(record.InstallationID, 0) == own) {
                // Renumbering rewrites whole tables under a lock of its own: the rows before it are stored.
                endBatch();
                if (ApplyInstructorChange(record, path)) ++applied;
                continue;
            }
            if (DM) DM->UpdateSource = record.Identity;
            WnStat_Add(Format("Updating %d of %d", {i + 1, files.Count()}), false);
            // A lesson's deletion runs in a transaction of its own over the lesson and its Groups rows.
            if (record.NetType == Netrec::ntDelete) endBatch();
            if (!batch && record.NetType != Netrec::ntDelete) {
                std::vector<TTableBase*> tables;
                for (const auto& table : fSyncTables) tables.push_back(table.get());
                batch = std::make_unique<TDiaryTransaction>(tables);
                // Without a transaction every row and file is flushed as it is written.
                if (!batch->Started()) batch.reset();
                fHoldingStamps = batch != nullptr;
            }
            if (ApplyNetRecord(record)) {
                ++applied;
                if (batch)
                    done.Add(path);
                else
                    MoveToProcessed(path);
            }
            if (done.Count() >= ApplyBatchSize) endBatch();
            WnStat_Position(i + 1);
        } catch (const std::exception& e) {
            LogError("WAN-327", AnsiString(e.what()));
        }
    }
    endBatch();
    return applied;
}

// ---------------------------------------------------------------------------------------------- versions

bool TWAN::VersionsCount() const {
    return Switchboard.Mode == sm_LiveData || GetINOP(CompareRecVER);
}

Netrec::TRecordStamp TWAN::DeletionStamp(Netrec::TRecordStamp stamp) const {
    // Where versions do not settle two changes, they do not place a deletion among them either.
    if (!VersionsCount()) stamp.Version = 0;
    return stamp;
}

int TWAN::CompareVersions(TField* local, const AnsiString& incoming) {
    const int theirs = StrToIntDef(incoming, 0);
    if (local && VersionsCount() && local->AsInteger() >= theirs)
        return local->AsInteger() > theirs ? 1 : 0;
    return 2;
}

bool TWAN::LosesToHeldVersion(TNetRecord& record, const AnsiString& key, TField* localVersion,
                              const AnsiString& incomingVersion) {
    // Records of different versions are settled by the versions (or applied as they come).
    if (!localVersion || localVersion->AsInteger() != StrToIntDef(incomingVersion, 0)) return false;
    Netrec::TRecordStamp held;
    const bool known = HeldStamp(key, held);
    if (Netrec::IncomingWins(Netrec::StampOf(record), known ? &held : nullptr)) return false;
    WnStat_Add("The change of the same version held here is kept", false);
    return true;
}

bool TWAN::HeldStamp(const AnsiString& key, Netrec::TRecordStamp& stamp) {
    if (const auto kept = fBatchStamps.find(key); kept != fBatchStamps.end()) {
        stamp = kept->second;
        return true;
    }
    return Netrec::ReadRecordStamp(DiaryFolder(), key, stamp);
}

void TWAN::KeepIncomingStamp(const TNetRecord& record, const AnsiString& key) {
    if (key.empty()) return;
    // Inside a batch the stamp waits for the batch's rows: a stamp on disk for a row that was never
    // stored would make the repeat of the same record look applied already.
    if (fHoldingStamps)
        fBatchStamps[key] = Netrec::StampOf(record);
    else
        Netrec::KeepRecordStamp(DiaryFolder(), key, Netrec::StampOf(record));
}

bool TWAN::StoreBatchStamps() {
    if (fBatchStamps.empty()) return true;
    // Written together, with one wait for the disk.
    net::TFlushHold hold;
    bool written = true;
    for (const auto& [key, stamp] : fBatchStamps)
        if (!Netrec::KeepRecordStamp(DiaryFolder(), key, stamp)) written = false;
    fBatchStamps.clear();
    return hold.End() && written;
}

bool TWAN::SendBatchReplicas() {
    const std::map<AnsiString, TBatchReplica> replicas = std::exchange(fBatchReplicas, {});
    bool sent = true;
    for (const auto& [key, replica] : replicas)
        if (!ReplicateLocalRow(replica.Letter, key, replica.Owner, replica.Table)) sent = false;
    return sent;
}

bool TWAN::ReplicateLocalRow(char letter, const AnsiString& key, int ownerNumber, const AnsiString& table) {
    WnStat_Add("Older version of record, Table: " + table, true);
    if (fHoldingStamps) {
        // The row may be one this batch wrote: it is sent as stored, once the batch is.
        fBatchReplicas[key] = {letter, ownerNumber, table};
        return true;
    }
    WnStat_Add("Replicating the new version of the record", true);
    RegisterDiaryTables();
    TDiaryTableEntry* entry = FindDiaryTableEntryByCode(letter);
    auto* main = entry ? dynamic_cast<TAuditTable*>(entry->Table) : nullptr;
    // The main table object may still show the row as it was before this run changed it: the record sent
    // must be the row as stored.
    try {
        if (main && main->DataSet() && main->DataSet()->Active()) main->DataSet()->Refresh();
    } catch (const std::exception&) {
    }
    bool found = false;
    if (letter == 'T' || letter == 'L') {
        if (TbOvu) {
            TbOvu->SelectInstructor(ownerNumber);
            found = TbOvu->OvuID->AsInteger() == ownerNumber;
        }
        if (letter == 'L') found = found && TbLsn && TbLsn->LocateSID(key);
    } else {
        found = main && main->LocateSID(key);
    }
    if (!found || !main) {
        if (letter == 'L') return true;
        LogError("WAN-332", "Cannot locate record");
        return false;
    }
    AnsiString message;
    fSessionBusy = false;
    main->ReplicateRecord(message);
    fSessionBusy = true;
    WnStat_Add(message, true);
    return true;
}

// ---------------------------------------------------------------------------------------------- one record

bool TWAN::ApplyNetRecord(TNetRecord& record) {
    if (record.NetType == Netrec::ntMessage) return false;
    auto* instructors = static_cast<BTbOvu*>(SyncTableByLetter('T'));
    if (!instructors->LocateOvuID(record.OwnerNo)) {
        if (record.TableLetter == 'T') {
            if (!Ask(Format("Request to insert new instructor No. %d\nName: %s %s",
                            {record.OwnerNo, record.Value("Name1"), record.Value("Name2")})))
                return false;
        } else {
            LogError("WAN-330", "Cannot update, instructor not found");
            return false;
        }
    }
    bool result = false;
    const char letter = record.TableLetter;
    if (record.NetType == Netrec::ntLesson) {
        result = ApplyLessonRecord(record);
    } else if (record.NetType == Netrec::ntTable) {
        // Deletions of plain rows are not applied.
        if (record.Command == 'D') {
            result = true;
        } else {
            TTableBase* table = SyncTableByLetter(letter);
            const AnsiString key = record.Values ? record.Values->Values("SID") : AnsiString();
            const AnsiString version = record.Values ? record.Values->Values("VER") : AnsiString();
            bool settled = false;
            if (table && table->LocateSID(key)) {
                TField* local = VersionField(table);
                if (CompareVersions(local, version) == 1) {
                    const int owner = letter == 'T' ? table->DataSet()->FieldByName("OvuID")->AsInteger() : 0;
                    result = ReplicateLocalRow(letter, key, owner, AnsiString(1, letter));
                    settled = true;
                } else if (LosesToHeldVersion(record, key, local, version)) {
                    result = settled = true;
                }
            }
            if (!settled) {
                result = RestoreNetRow(letter, record, record.Values);
                if (result) KeepIncomingStamp(record, key);
            }
        }
    } else if (record.NetType == Netrec::ntDelete && letter == 'L') {
        if (GetINOP(RecProtectionNoDelete)) return false;
        auto* lessons = static_cast<BTbLsn*>(SyncTableByLetter('L'));
        TTableBase* groups = SyncTableByLetter('G');
        const AnsiString key = record.Value("SID");
        result = true;
        // A change of the lesson that stands after the deletion (a later version, or one made from the
        // version deleted with a later stamp), here or received, keeps it: the diaries that deleted it get
        // it back with that change, so that all of them end with the lesson.
        const Netrec::TRecordStamp deletion = DeletionStamp(Netrec::StampOf(record));
        Netrec::TRecordStamp held;
        const bool known = HeldStamp(key, held);
        held = DeletionStamp(held);
        const bool here = lessons->LocateSID(key);
        TField* version = here ? VersionField(lessons) : nullptr;
        const bool outlived =
            here && Netrec::OutlivesDeletion(version ? version->AsInteger() : 0, known ? &held : nullptr, deletion);
        if (outlived) {
            WnStat_Add("The lesson was changed after this deletion", false);
        } else if (here) {
            TDataSource source(nullptr);
            source.SetDataSet(lessons->DataSet());
            Dat::ConnectToMaster(groups->DataSet(), "LsnSID", &source, "SID");
            result = lessons->DeleteLesson(key, groups, false, SyncTableByLetter('I'));
            Dat::ConnectToMaster(groups->DataSet(), "", nullptr, "");
            static_cast<TVANTORTable*>(groups->DataSet())->SetIndexName("IndexSID");
            if (!result) LogError("WAN-338", LastJixError);
        }
        // Remembered, so that the lesson's earlier changes arriving late do not bring it back: the deletion
        // done here, or one newer than what is held for a lesson not here.
        if (result && !outlived && (here || Netrec::DeletionWins(deletion, known ? &held : nullptr)))
            KeepIncomingStamp(record, key);
    } else {
        LogError("WAN-339", "Unknown Data Update");
        return false;
    }
    if (result) {
        WnStat_Add("Success", false);
        WnStat_Add("", false);
    }
    return result;
}

bool TWAN::RestoreNetRow(char letter, TNetRecord& record, const TFldVal* values) {
    TTableBase* table = SyncTableByLetter(letter);
    if (!table) {
        LogError("WAN-370", "Unknown Table");
        return false;
    }
    return fCopyTable->RestoreRecord(table, record, values, false, AnsiString());
}

// ---------------------------------------------------------------------------------------------- lesson package

bool TWAN::ApplyLessonRecord(TNetRecord& record) {
    if (GetINOP(RecProtectionNoAlter)) return false;
    // Pupils and invoices the diary does not know yet; those it knows stay as they are.
    const std::pair<char, TFldValList*> lists[] = {{'P', record.Pupils}, {'I', record.Invoices}};
    for (const auto& [letter, rows] : lists) {
        TTableBase* table = SyncTableByLetter(letter);
        for (int i = 0; rows && i < rows->Count(); ++i) {
            TFldVal* row = rows->GetFldVal(i);
            if (!table->LocateSID(row->Values("SID")) && !RestoreNetRow(letter, record, row)) return false;
        }
    }
    if (!record.LessonValues) return false;
    auto* lessons = static_cast<BTbLsn*>(SyncTableByLetter('L'));
    const AnsiString key = record.LessonValues->Values("SID");
    const AnsiString version = record.LessonValues->Values("VER");
    const bool existed = lessons->LocateSID(key);
    if (existed) {
        TField* local = VersionField(lessons);
        if (CompareVersions(local, version) == 1)
            return ReplicateLocalRow('L', key, lessons->OvuID->AsInteger(), record.Caption);
        if (LosesToHeldVersion(record, key, local, version)) return true;
    } else {
        // A lesson deleted here stays deleted for a change that does not stand after the deletion.
        Netrec::TRecordStamp held;
        const Netrec::TRecordStamp change = Netrec::StampOf(record);
        if (HeldStamp(key, held) && !Netrec::OutlivesDeletion(StrToIntDef(version, 0), &change, DeletionStamp(held))) {
            WnStat_Add("The lesson was deleted after this change", false);
            return true;
        }
    }
    if (!ApplyLessonGroups(record)) return false;
    KeepIncomingStamp(record, key);
    if (DM && lessons->LocateSID(key) &&
        !DM->LogDiaryChange(FormatDateTime("yyyy-mm-dd", Date()) + " (data transmission)",
                            lessons->LsnTime->AsInteger(), existed ? 1 : 0, key, record.OwnerNo,
                            lessons->LsnDate->AsDateTime()))
        LogError("WAN-331", LastJixError);
    return true;
}

bool TWAN::ApplyLessonGroups(TNetRecord& record) {
    TTableBase* lessons = SyncTableByLetter('L');
    TTableBase* groups = SyncTableByLetter('G');
    const AnsiString key = record.LessonValues->Values("SID");
    if (!LockRecord(key, lessons, false)) {
        ++fLockFailures;
        LogError("WAN-360", Format("Failed to lock record in the table '%s'", {lessons->TableName()}));
        return false;
    }
    TStringList keys;
    for (int i = 0; record.Groups && i < record.Groups->Count(); ++i)
        keys.Add(record.Groups->GetFldVal(i)->Values("SID"));
    if (!LockRecordGroup(keys, groups)) {
        UnlockRecord(key);
        LogError("WAN-361", Format("Failed to lock record in the table '%s'", {groups->TableName()}));
        return false;
    }
    bool result = fCopyTable->RestoreRecord(lessons, record, record.LessonValues, false, "Flags");
    if (result) {
        for (int i = 0; record.Groups && i < record.Groups->Count(); ++i)
            if (!fCopyTable->RestoreRecord(groups, record, record.Groups->GetFldVal(i), false, AnsiString()))
                result = false;
        // A pupil taken off the lesson elsewhere leaves it here too, charge and all.
        if (result && !GetINOP(RecProtectionNoDelete)) result = DropUnlistedGroups(key, keys);
    }
    UnlockRecord(key);
    UnlockRecordList(keys);
    return result;
}

bool TWAN::DropUnlistedGroups(const AnsiString& lessonKey, const TStrings& listed) {
    TTableBase* groups = SyncTableByLetter('G');
    TStringList gone;
    {
        std::unique_ptr<TVANTORQuery> query(
            Dat::QueryCreate(nullptr, dtVANTOR, "select SID from " + groups->TableName() + " where LsnSID = " +
                                                    Quoted(lessonKey)));
        Dat::SetSessionName(query.get(), SESN ? SESN->GetSessionName() : AnsiString());
        Dat::SetDatabaseName(query.get(), SESN ? SESN->GetDatabaseName() : AnsiString());
        query->Open();
        for (; !query->Eof(); query->Next()) {
            const AnsiString sid = query->FieldByName("SID")->AsString();
            if (listed.IndexOf(sid) < 0) gone.Add(sid);
        }
    }
    bool result = true;
    TDataSet* rows = groups->DataSet();
    for (int i = 0; i < gone.Count(); ++i) {
        rows->Refresh();
        if (!groups->LocateSID(gone[i])) continue;
        if (!LockRecord(gone[i], groups, false)) {
            ++fLockFailures;
            LogError("WAN-361", Format("Failed to lock record in the table '%s'", {groups->TableName()}));
            result = false;
            continue;
        }
        try {
            if (TAudit* audit = groups->Snapshot())
                audit->SaveAuditRec(audit->FmtAudiRecord('D', DataDmNeighbour().AuditAuthor()));
            rows->Delete();
        } catch (const std::exception& e) {
            LogError("WAN-338", AnsiString(e.what()));
            result = false;
        }
        UnlockRecord(gone[i]);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------- renumbering

bool TWAN::ApplyInstructorChange(TNetRecord& record, const AnsiString& path) {
    const int previous = record.TargetNo;
    const int newNumber = StrToIntDef(record.Value("OvuID"), 0);
    AnsiString key = newNumber >= 4000 ? record.Value("SID") : AnsiString();
    if (newNumber == 0) {
        LogError("WAN-322", "Invalid Instructor ID");
        return false;
    }
    auto* instructors = static_cast<BTbOvu*>(SyncTableByLetter('T'));
    if (instructors->LocateOvuID(newNumber)) {
        MoveToProcessed(path);
        LogWarning("WAN-323", Format("Instructor No. %d has been changed to %d already; the update is discarded",
                                     {previous, newNumber}));
        return false;
    }
    if (!instructors->LocateOvuID(previous)) {
        LogError("WAN-325", Format("Unknown Instructor - No. %d is not in this diary", {previous}));
        return false;
    }
    const AnsiString question =
        Format("Instructor No: %d (%s %s) has been changed to %d\n\nThe number was changed by:\n    Computer: %s\n"
               "    User: %s\n    Database User: %s\n    Return E-mail: %s\n\nPlease confirm that it is an "
               "authorised changed",
               {previous, instructors->DataSet()->FieldByName("Name1")->AsString(),
                instructors->DataSet()->FieldByName("Name2")->AsString(), newNumber, record.Computer, record.WinUser,
                record.DbUser, record.ReturnAddress});
    if (!AskYN(question)) return false;
    if (RenumberIds(previous, newNumber, key) != newNumber) return false;
    if (!LockRecord(key, instructors, true)) {
        ++fLockFailures;
        return false;
    }
    const bool applied = fCopyTable->RestoreRecord(instructors, record, record.Values, false, AnsiString());
    if (applied) MoveToProcessed(path);
    UnlockRecord(key);
    return applied;
}

bool TWAN::RenumberField(TDataSet* dataSet, TField* field) {
    if (!fBatchTable) {
        fBatchTable = std::make_unique<TBatchTable>(nullptr);
        fBatchTable->OnConditions = [this](TDataSet*, bool& accept) {
            accept = fRenumberField && fRenumberField->AsInteger() == fRenumberFrom;
        };
        fBatchTable->OnProcess = [this](TDataSet*) { fRenumberField->SetAsInteger(fRenumberTo); };
    }
    fRenumberField = field;
    const bool done = fBatchTable->ProcessRecords(dataSet);
    fRenumberField = nullptr;
    return done;
}

int TWAN::RenumberIds(int previous, int newNumber, AnsiString& key) {
    if (previous == DataDmNeighbour().InstructorNumber()) {
        LogError("WAN-400", "The instructor of this installation cannot be renumbered. Please undo the change of "
                            "the instructor number");
        return 0;
    }
    if (!SyncTablesOpen()) {
        LastJixError = "The diary tables for renumbering are not open";
        return 0;
    }
    fRenumberFrom = previous;
    fRenumberTo = newNumber;
    int result = 0;
    auto schedule = std::make_unique<TSyncSch>();
    if (!OpenSyncTable(schedule.get())) {
        ErrorMsg(LastJixError);
        return 0;
    }
    // Another computer renumbering the diary holds the semaphore for as long as that takes: the user waits
    // and tries again, or cancels (nothing renumbered, nothing more to say).
    if (!OpenLockTable() || !Dat::TrySemaphore(fTbWan, RenumberSemaphore)) {
        schedule->CloseTable();
        return 0;
    }
    auto* instructors = static_cast<BTbOvu*>(SyncTableByLetter('T'));
    int counter = -1;
    if (key.empty()) counter = instructors->MakeRecordID(key);
    if (!instructors->LocateOvuID(previous)) {
        LastJixError = Format("Instructor No. %d is not in this diary", {previous});
    } else {
        const AnsiString oldPicture = instructors->Img->GetFileName();
        const AnsiString oldCarPicture = instructors->ImgCar->GetFileName();
        if (counter != 0 && instructors->Edit(false)) {
            const std::pair<TTableBase*, const char*> fields[] = {
                {SyncTableByLetter('P'), "AllocOVU"}, {SyncTableByLetter('I'), "AllocOVU"},
                {SyncTableByLetter('L'), "OvuID"},    {SyncTableByLetter('F'), "OvuID"},
                {SyncTableByLetter('G'), "LsnOvuID"}, {schedule.get(), "PayerID"}};
            bool all = true;
            for (const auto& [table, name] : fields) {
                TDataSet* dataSet = table->DataSet();
                if (!RenumberField(dataSet, dataSet->FieldByName(name))) {
                    all = false;
                    break;
                }
            }
            if (!all) {
                instructors->DataSet()->Cancel();
            } else {
                instructors->OvuID->SetAsInteger(newNumber);
                instructors->SIDField->SetAsString(key);
                if (counter > 0 && instructors->CounterField) instructors->CounterField->SetAsInteger(counter);
                if (instructors->Post(false)) {
                    // The pictures follow the number only once the row carries it.
                    const std::pair<AnsiString, AnsiString> pictures[] = {
                        {oldPicture, instructors->Img->GetFileName()},
                        {oldCarPicture, instructors->ImgCar->GetFileName()}};
                    for (const auto& [from, to] : pictures)
                        if (!from.empty() && !to.empty() && from != to && FileExists(from)) RenameFile(from, to);
                    result = newNumber;
                    if (OnRenumberInstructor && !OnRenumberInstructor(instructors, previous)) result = 0;
                }
            }
        }
    }
    Dat::UnlockSemaphore(fTbWan, RenumberSemaphore);
    schedule->CloseTable();
    return result;
}
