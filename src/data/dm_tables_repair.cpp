// The repair layer of the table framework: opening each table, creating a missing one, and repairing a
// lost BLOB file, a lost index file or a table of another version by copying its records into a freshly
// created table. Creation and repairs happen only inside a maintenance run of the gate, so that no other
// computer works on the diary meanwhile.

#include <algorithm>
#include <memory>

#include "data/dat_factories.h"
#include "data/dat_records.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/dm_tables_util.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/fun.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "shell/dlg_status.h"

using namespace dm_tables_detail;

namespace {

// Bad records of a copy reported one by one; the next one is reported as "Too many errors".
constexpr int kReportedBadRecords = 20;

void ReportTableError(const AnsiString& code, const AnsiString& text) {
    DataDmNeighbour().ReportTableError(code, text);
}

void CountError() {
    TDataDmNeighbour& dm = DataDmNeighbour();
    dm.SetErrorCount(dm.ErrorCount() + 1);
}

TDatabaseType DatabaseType() {
    return SESN ? SESN->GetDatabaseType() : dtVANTOR;
}

// A closed table component on the same session and database as the dataset.
std::unique_ptr<TVANTORTable> SiblingTable(TVANTORTable* of, const AnsiString& tableName) {
    std::unique_ptr<TVANTORTable> table(Dat::TableCreate(nullptr, DatabaseType()));
    table->SetSessionName(of->SessionName());
    table->SetDatabaseName(of->DatabaseName());
    table->SetTableName(tableName);
    return table;
}

AnsiString Quoted(const AnsiString& name) {
    return "\"" + name + "\"";
}

} // namespace

void TTableRepair::CloseTable() {
    if (!fDataSet) return;
    if (fDataSet->Active()) {
        Post(true);
        fDataSet->Close();
    }
    delete fDataSet;
    fDataSet = nullptr;
}

bool TTableRepair::OpenTable() {
    if (!fDataSet) return false;
    if (fDataSet->Active()) return true;
    try {
        fDataSet->Open();
    } catch (const std::exception& e) {
        ReportTableError(TableCode("T-730", fTableName), MessageOf(e));
        return false;
    }
    return true;
}

bool TTableRepair::Initialize() {
    if (!fDataSet) return false;
    if (Dat::TableExists(fDataSet)) return CheckAndRepair();
    TDataNetNeighbour& net = DataNetNeighbour();
    if (net.BeginExclusive(ekTableMissing, fTableName)) {
        // Another computer may have made it while the question was asked.
        if (Dat::TableExists(fDataSet)) return CheckAndRepair();
        if (!Dat::CreateTable(fDataSet, TableVersionMajor, TableVersionMinor, GetUUID())) {
            ReportTableError("T-735", LastJixError);
        } else {
            if (net.ExclusiveKind() < ekImport)
                ReportTableError("T-734", Format("Table '%s' has been recreated", {fTableName}));
            else
                WnStat_Add(Format("New table '%s' has been created", {fTableName}), true);
            if (OpenTable()) {
                AfterCreate();
                return true;
            }
        }
    }
    ReportTableError("T-736", Format("Failed to initialize table: %s", {fTableName}));
    return false;
}

bool TTableRepair::CheckAndRepair() {
    bool result = true;
    bool indexLost = false, blobLost = false, outdated = false;
    if (!SESN || SESN->IsLocalSession()) {
        indexLost = IsIndexFileMissing();
        if (HasBlobFields()) blobLost = IsBlobFileMissing();
    }
    if (!indexLost && !blobLost) outdated = IsVersionOutdated();
    if (indexLost || blobLost || outdated) {
        const TExclusiveKind kind = blobLost ? ekBlobMissing : indexLost ? ekIndexMissing : ekConvert;
        if (!DataNetNeighbour().BeginExclusive(kind, fTableName)) {
            result = false;
        } else {
            // Under the gate again: another computer may have repaired the table meanwhile.
            if (blobLost) blobLost = IsBlobFileMissing();
            if (indexLost) indexLost = IsIndexFileMissing();
            outdated = IsVersionOutdated();
            if (blobLost || indexLost || outdated) {
                if (blobLost) {
                    ReportTableError(TableCode("T-740", fTableName), "Table BLOB (Binary Large Object) is missing");
                    result = RecreateBlobFile();
                }
                if (result) {
                    if (indexLost) ReportTableError(TableCode("T-741", fTableName), "Table index is missing");
                    result = RebuildTable();
                }
            }
        }
    }
    if (result) result = OpenTable();
    return result;
}

AnsiString TTableRepair::GetDatabaseFolder() const {
    if (!fDataSet) return AnsiString();
    if (SESN) {
        if (SameText(fDataSet->DatabaseName(), SESN->DBcommon->DatabaseName())) return LinuxPath(SESN->DBcommon->Directory());
        if (SameText(fDataSet->DatabaseName(), SESN->DBvantor->DatabaseName())) return SESN->GetDirectory();
    }
    return Dat::GetDatabaseDirectory(fDataSet);
}

AnsiString TTableRepair::TableFile(const AnsiString& name, const char* extension) const {
    return AddSlash(GetDatabaseFolder()) + name + extension;
}

bool TTableRepair::IsFileMissing(const char* extension) const {
    return !FileExists(TableFile(fTableName, extension));
}

bool TTableRepair::IsBlobFileMissing() const {
    return IsFileMissing(".blb");
}

bool TTableRepair::IsIndexFileMissing() const {
    return IsFileMissing(".idx");
}

bool TTableRepair::IsVersionOutdated() const {
    return Dat::GetTableVersion(fDataSet) != CurrentTableVersion;
}

bool TTableRepair::HasBlobFields() const {
    if (!fDataSet) return false;
    for (int i = 0; i < fDataSet->FieldCount(); ++i) {
        const TFieldType type = fDataSet->Fields(i)->DataType();
        if (type == ftMemo || type == ftFmtMemo || type == ftGraphic) return true;
    }
    return false;
}

bool TTableRepair::RecreateBlobFile() {
    CountError();
    WnStat_Error(Format("Trying to recreate blob for table '%s'", {fTableName}));
    std::unique_ptr<TVANTORTable> blob;
    try {
        blob = SiblingTable(fDataSet, "blob");
        for (int i = 0; i < fDataSet->FieldCount(); ++i) {
            TField* field = fDataSet->Fields(i);
            if (field->FieldKind() != fkData) continue;
            if (field->DataType() == ftMemo || field->DataType() == ftFmtMemo)
                New_TMemoField(fkData, blob.get(), field->FieldName(), field->FieldName(), field->Size());
            else if (field->DataType() == ftGraphic)
                New_TGraphicField(fkData, blob.get(), field->FieldName(), field->FieldName());
        }
    } catch (const std::exception& e) {
        ReportTableError("T-750", MessageOf(e));
        return false;
    }
    Dat::DeleteTable(blob.get());
    Dat::CreateTable(blob.get(), 1, 0, AnsiString());
    blob.reset();
    // The table "blob" stays in the folder; its empty BLOB file becomes the table's.
    if (!CopyFile(TableFile("blob", ".blb"), TableFile(fTableName, ".blb"), true)) {
        ReportTableError("T-752", GetLastErrorStr());
        return false;
    }
    fDataSet->RepairTable(true);
    ReportTableError("T-751", Format("Part of table '%s' has been recreated", {fTableName}));
    return true;
}

bool TTableRepair::RebuildTable() {
    CountError();
    WnStat_Error("Trying to rebuild table: " + fTableName);
    const bool local = !SESN || SESN->IsLocalSession();
    if (local) {
        const AnsiString counter = TableFile(fTableName, ".counter");
        if (FileExists(counter)) DeleteFile(counter);
    }
    std::unique_ptr<TVANTORQuery> query(Dat::QueryCreate(nullptr, DatabaseType(), "select * from " + Quoted(fTableName)));
    query->SetSessionName(fDataSet->SessionName());
    query->SetDatabaseName(fDataSet->DatabaseName());
    const AnsiString newName = fTableName + "-new";
    std::unique_ptr<TVANTORTable> fresh = SiblingTable(fDataSet, newName);
    if (!Dat::DeleteTable(fresh.get())) ReportTableError("T-761", LastJixError);

    bool ok = true;
    // The new table gets the field and index definitions the program declares today.
    fDataSet->SetTableName(newName);
    const bool created = Dat::CreateTable(fDataSet, TableVersionMajor, TableVersionMinor, GetUUID());
    fDataSet->SetTableName(fTableName);
    if (!created) {
        ReportTableError("T-769", LastJixError);
        ok = false;
    } else if (!Dat::Open(query.get()) || !Dat::Open(fresh.get())) {
        ReportTableError("T-764", LastJixError);
        ok = false;
        query->Close();
        fresh->Close();
    } else {
        const int bad = CopyRecords(query.get(), fresh.get(), nullptr);
        query->Close();
        fresh->Close();
        // A clean copy keeps the previous table as "_<name>". When records could not be copied they live
        // only in the previous table, so it goes to a name of its own that no later rebuild drops.
        AnsiString kept = "_" + fTableName;
        if (bad > 0) {
            for (int n = 2;; ++n) {
                kept = "_" + fTableName + "_" + IntToStr(n);
                if (!SiblingTable(fDataSet, kept)->Exists()) break;
            }
        }
        try {
            if (bad == 0) {
                Dat::SetSQL(query.get(), "drop table if exists " + Quoted(kept));
                if (!Dat::ExecSQL(query.get())) {
                    ReportTableError("T-765", LastJixError);
                    ok = false;
                }
            }
            Dat::SetSQL(query.get(), "rename table " + Quoted(fTableName) + " to " + Quoted(kept));
            if (!Dat::ExecSQL(query.get())) {
                ReportTableError("T-766", LastJixError);
                ok = false;
            }
        } catch (const std::exception& e) {
            ReportTableError("T-767", MessageOf(e));
            ok = false;
        }
        if (!Dat::RenameTable(fresh.get(), fTableName)) {
            ReportTableError("T-768", LastJixError);
            ok = false;
        }
        if (bad > 0)
            WnStat_Error(Format("%d records of table '%s' could not be copied; the previous table is kept as '%s'",
                                {bad, fTableName, kept}));
    }
    query.reset();
    fresh.reset();
    ProcessMessages();
    if (ok) WnStat_Add(Format("Table '%s' has been successfully rebuilt", {fTableName}), true);
    return ok;
}

int TTableRepair::CopyRecords(TDataSet* source, TDataSet* target, const TStrings* fieldMap) {
    int bad = 0;
    const auto countBad = [&](const char* code, const char* tooMany) {
        ++bad;
        if (bad <= kReportedBadRecords)
            ReportTableError(TableCode(code, fTableName), LastJixError);
        else if (bad == kReportedBadRecords + 1)
            ReportTableError(tooMany, "Too many errors");
    };
    const int total = source->RecordCount();
    int handled = 0; // source records copied or counted bad
    WnStat_Max(total);
    try {
        for (source->First(); !source->Eof(); source->Next()) {
            {
                Dat::TRecord record(source, true);
                if (record.ReadFailed()) {
                    countBad("T-800", "T-801");
                } else {
                    target->Append();
                    record.CopyToRecord(target, fieldMap);
                    if (record.WriteFailed()) {
                        countBad("T-802", "T-803");
                        Dat::Cancel(target);
                    }
                }
            }
            ++handled;
            WnStat_AddPosition(1);
        }
    } catch (const std::exception& e) {
        Dat::Cancel(target);
        LastJixError = MessageOf(e);
        ReportTableError(TableCode("T-804", fTableName), LastJixError);
        // The records the copy never handled live only in the source: they count as not copied (at least
        // one), so that a rebuild keeps the previous table instead of dropping it.
        bad += std::max(total - handled, 1);
    }
    return bad;
}
