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

constexpr char kInstructorSection = 0x10;
constexpr char kLessonSection = 0x11;
constexpr char kGroupsSection = 0x12;
constexpr char kPupilsSection = 0x13;
constexpr char kInvoicesSection = 0x14;

// The record text of a table's current row, without calculated fields.
AnsiString RecordOf(TTableBase& table) {
    if (TAuditWriter* writer = table.Snapshot()) return writer->GetRecord(false);
    return DataNetNeighbour().NewAudit(table.DataSet(), table.KeyPrefix())->GetRecord(false);
}

AnsiString Wrap(char mark, const AnsiString& content) {
    return AnsiString(1, mark) + content + AnsiString(1, mark);
}

// The content of one section of a package ("" when it is missing).
AnsiString SectionOf(const AnsiString& data, char mark) {
    const std::size_t open = data.find(mark);
    if (open == AnsiString::npos) return AnsiString();
    const std::size_t close = data.find(mark, open + 1);
    if (close == AnsiString::npos) return AnsiString();
    return data.substr(open + 1, close - open - 1);
}

// A record text as name=value lines.
std::unique_ptr<TStringList> LinesOf(const AnsiString& record) {
    auto lines = std::make_unique<TStringList>();
    std::size_t start = 0;
    for (std::size_t at; (at = record.find(RecFieldSep, start)) != AnsiString::npos; start = at + 1) {
        AnsiString line = record.substr(start, at - start);
        const std::size_t sep = line.find(RecNameSep);
        if (sep != AnsiString::npos) line[sep] = '=';
        lines->Add(line);
    }
    return lines;
}

// The records of a list section, each ended by 0x1E.
std::vector<std::unique_ptr<TStringList>> RowsOf(const AnsiString& section) {
    std::vector<std::unique_ptr<TStringList>> rows;
    std::size_t start = 0;
    for (std::size_t at; (at = section.find(RecRowSep, start)) != AnsiString::npos; start = at + 1)
        rows.push_back(LinesOf(section.substr(start, at - start)));
    return rows;
}

void AddRows(TPrintStrings& report, const AnsiString& caption, TTableBase* table, const AnsiString& section) {
    if (!table || !table->DataSet()) return;
    const auto rows = RowsOf(section);
    std::vector<const TStrings*> list;
    for (const auto& row : rows) list.push_back(row.get());
    if (!list.empty()) report.AddFldValList(caption, table->DataSet(), list);
}

} // namespace

AnsiString BuildLessonPackage(char changeKind) {
    if (!TbLsn || !TbLsn->DataSet()) return AnsiString();
    const AnsiString lesson = RecordOf(*TbLsn);
    AnsiString groups, pupils, invoices;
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
            TbGrp->EndUpdate(true);
            throw;
        }
        TbGrp->EndUpdate(true);
    }
    for (const auto& [pupSID, invSID] : keys) {
        if (!pupSID.empty() && TbPup && TbPup->DataSet() && TbPup->LocateSID(pupSID))
            pupils += RecordOf(*TbPup) + RecRowSep;
        if (!invSID.empty() && TbInv && TbInv->DataSet() && TbInv->LocateSID(invSID))
            invoices += RecordOf(*TbInv) + RecRowSep;
    }
    const AnsiString data = Wrap(kInstructorSection, AnsiString()) + Wrap(kLessonSection, lesson) +
                            Wrap(kGroupsSection, groups) + Wrap(kPupilsSection, pupils) +
                            Wrap(kInvoicesSection, invoices);
    std::unique_ptr<TAuditWriter> temporary;
    TAuditWriter* writer = TbLsn->Snapshot();
    if (!writer) {
        temporary = DataNetNeighbour().NewAudit(TbLsn->DataSet(), TbLsn->KeyPrefix());
        writer = temporary.get();
    }
    return writer->FmtAudiRecord(changeKind, DataDmNeighbour().AuditAuthor(), data);
}

bool FormatUpdateRecord(const AnsiString& recordText, TStrings& lines) {
    lines.Clear();
    TNetRecord record;
    DataNetNeighbour().ReadNetString(recordText, record);
    if (record.ErrorCode != 0) {
        LastJixError = record.GetNetErrorStr();
        return false;
    }
    TPrintStrings report;
    report.ShowHidden = true;
    const bool package = record.NetType == Netrec::ntLesson || (!record.Values.empty() && record.Values[0] ==
                                                                                             kInstructorSection);
    if (package) {
        const AnsiString data = record.Values;
        if (TbLsn && TbLsn->DataSet())
            report.AddFldVal("Lesson", TbLsn->DataSet(), *LinesOf(SectionOf(data, kLessonSection)));
        AddRows(report, "Group", TbGrp, record.Groups.empty() ? SectionOf(data, kGroupsSection) : record.Groups);
        AddRows(report, "Pupil", TbPup, record.Pupils.empty() ? SectionOf(data, kPupilsSection) : record.Pupils);
        AddRows(report, "Invoice", TbInv,
                record.Invoices.empty() ? SectionOf(data, kInvoicesSection) : record.Invoices);
        const AnsiString instructor =
            record.Instructor.empty() ? SectionOf(data, kInstructorSection) : record.Instructor;
        if (!instructor.empty() && TbOvu && TbOvu->DataSet())
            report.AddFldVal("Instructor", TbOvu->DataSet(), *LinesOf(instructor));
    } else {
        // The open diary's tables, registered as they are now.
        RegisterDiaryTables();
        if (TDiaryTableEntry* entry = FindDiaryTableEntryByCode(record.TableLetter)) {
            auto* table = dynamic_cast<TTableBase*>(entry->Table);
            if (table && table->DataSet()) report.AddFldVal(entry->Name, table->DataSet(), *LinesOf(record.Values));
        }
    }

    lines.Add("[" + Global.ProductCaption + " Update]");
    lines.Add("  Update Type:   " + GetUpdateTitle(record.TableLetter));
    lines.Add("  Instructor No. " + record.OvuID);
    lines.Add("  Computer       " + record.Computer);
    lines.Add("  User           " + record.User);
    lines.Add("  DbUser         " + record.DbUser);
    if (StrToIntDef(record.PrevOvuID, 0) != 0) lines.Add("  Previous No.   " + record.PrevOvuID);
    lines.Add("  Status:        " + record.GetCommandStr());
    lines.Add("  Date:          " + record.DateText);
    lines.Add("  Time:          " + record.TimeText);
    lines.Add("");
    for (int i = 0; i < report.Count(); ++i) lines.Add(report[i]);
    return true;
}
