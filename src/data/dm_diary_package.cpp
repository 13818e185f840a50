// The lesson package (a booking with its Groups rows, pupils and invoices, as one change record) and the
// readable listing of a change record for the diary-updates windows.

#include <memory>
#include <vector>

#include "data/dm_data.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "data/net_seam.h"
#include "foundation/fn_messages.h"
#include "foundation/glob.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/prnstr.h"

namespace {

// The record text of a table's current row, without calculated fields.
AnsiString RecordOf(TTableBase& table) {
    // The table's own snapshot writer is preferred; a table without one gets a throwaway writer
    // over the same dataset and key prefix, so callers need not care which kind they hold.
    if (TSnapshot* writer = table.Snapshot()) return writer->GetRecord(false);
    return TSnapshot(table.DataSet(), table.KeyPrefix()).GetRecord(false);
}

// Puts the mark on both sides of the content, so an empty section still leaves its two marks in
// the record.
AnsiString Wrap(char mark, const AnsiString& content) {
    return AnsiString(1, mark) + content + AnsiString(1, mark);
}

// Gathers pointers to the rows, not copies, so the change record must outlive this call. With no
// rows nothing is added, not even the caption.
void AddRows(TPrintStrings& report, const AnsiString& caption, TTableBase* table, const TFldValList* rows) {
    if (!table || !table->DataSet() || !rows) return;
    std::vector<const TStrings*> list;
    for (int i = 0; i < rows->Count(); ++i) list.push_back(rows->GetFldVal(i));
    if (!list.empty()) report.AddFldValList(caption, table->DataSet(), list);
}

} // namespace

// Packs the lesson that is current in TbLsn, so the caller must already stand on it. The Groups
// rows are read as the table holds them at that moment. Without an open lesson table the result is
// an empty string.
AnsiString BuildLessonPackage(char changeKind) {
    if (!TbLsn || !TbLsn->DataSet()) return AnsiString();
    const AnsiString lesson = RecordOf(*TbLsn);
    AnsiString groups, pupils, invoices;
    // The keys are collected during the walk and looked up after it, so no pupil or invoice table
    // is moved while Groups is being stepped through.
    std::vector<std::pair<AnsiString, AnsiString>> keys;
    if (TbGrp && TbGrp->DataSet() && TbGrp->DataSet()->Active()) {
        TDataSet* grp = TbGrp->DataSet();
        const int count = grp->RecordCount();
        TbGrp->BeginUpdate(true);
        try {
            grp->First();
            for (int i = 0; i < count && !grp->Eof(); ++i) {
                groups += RecordOf(*TbGrp) + RecRowSep;
                keys.emplace_back(TbGrp->PupSID->AsString(), TbGrp->InvSID->AsString());
                grp->Next();
            }
        } catch (...) {
            // BeginUpdate must be matched on the way out of a failed walk too, or the table would
            // stay in its update state.
            TbGrp->EndUpdate(true);
            throw;
        }
        TbGrp->EndUpdate(true);
    }
    for (const auto& [pupSID, invSID] : keys) {
        // An empty key or a row that isn't found adds nothing, while a key shared by two Groups
        // rows adds its record twice. The sections therefore need not have as many rows as Groups.
        if (!pupSID.empty() && TbPup && TbPup->DataSet() && TbPup->LocateSID(pupSID))
            pupils += RecordOf(*TbPup) + RecRowSep;
        if (!invSID.empty() && TbInv && TbInv->DataSet() && TbInv->LocateSID(invSID))
            invoices += RecordOf(*TbInv) + RecRowSep;
    }
    const AnsiString data = Wrap(RecInstructorSec, AnsiString()) + Wrap(RecLessonSec, lesson) +
                            Wrap(RecGroupsSec, groups) + Wrap(RecPupilsSec, pupils) +
                            Wrap(RecInvoicesSec, invoices);
    // Declared outside the branch so that the temporary writer still exists when the record is
    // formatted below.
    std::unique_ptr<TSnapshot> temporary;
    TSnapshot* writer = TbLsn->Snapshot();
    if (!writer) {
        temporary = std::make_unique<TSnapshot>(TbLsn->DataSet(), TbLsn->KeyPrefix());
        writer = temporary.get();
    }
    return writer->FmtAudiRecord(changeKind, DataDmNeighbour().AuditAuthor(), data);
}

// Clears the lines first, so after a false result they are empty and LastJixError holds the reason
// the text could not be read.
bool FormatUpdateRecord(const AnsiString& recordText, TStrings& lines) {
    lines.Clear();
    TNetRecord record;
    if (!record.ReadNetString(recordText)) {
        LastJixError = record.GetNetErrorStr();
        return false;
    }
    TPrintStrings report;
    report.ShowHidden = true;
    if (record.NetType == Netrec::ntLesson) {
        if (TbLsn && TbLsn->DataSet() && record.LessonValues)
            report.AddFldVal("Lesson", TbLsn->DataSet(), *record.LessonValues);
        AddRows(report, "Group", TbGrp, record.Groups);
        AddRows(report, "Pupil", TbPup, record.Pupils);
        AddRows(report, "Invoice", TbInv, record.Invoices);
        if (record.Values && record.Values->Count() > 0 && TbOvu && TbOvu->DataSet())
            report.AddFldVal("Instructor", TbOvu->DataSet(), *record.Values);
    } else {
        // The open diary's tables, registered as they are now.
        RegisterDiaryTables();
        // An unknown table letter, or a table that isn't open here, leaves out the field listing;
        // the header lines are still written and the result is still true.
        if (TDiaryTableEntry* entry = FindDiaryTableEntryByCode(record.TableLetter)) {
            auto* table = dynamic_cast<TTableBase*>(entry->Table);
            if (table && table->DataSet() && record.Values)
                report.AddFldVal(entry->Name, table->DataSet(), *record.Values);
        }
    }

    lines.Add("[" + Global.ProductCaption + " Update]");
    lines.Add("  Update Type:   " + GetUpdateTitle(record.TableLetter));
    lines.Add("  Instructor No. " + IntToStr(record.OwnerNo));
    lines.Add("  Computer       " + record.Computer);
    lines.Add("  User           " + record.WinUser);
    lines.Add("  DbUser         " + record.DbUser);
    // The previous number belongs to instructor records alone, and a target of zero or less counts
    // as none.
    if (record.TableLetter == 'T' && record.TargetNo > 0) lines.Add("  Previous No.   " + IntToStr(record.TargetNo));
    lines.Add("  Status:        " + record.GetCommandStr());
    lines.Add("  Date:          " + record.Date);
    lines.Add("  Time:          " + record.Time);
    lines.Add("");
    for (int i = 0; i < report.Count(); ++i) lines.Add(report[i]);
    return true;
}
