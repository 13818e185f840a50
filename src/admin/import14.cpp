/*
 * Converts a diary kept in old Paradox tables, in its own folder, into the nine tables of the
 * current format. Import copies the old files to "Back14", loads the tables from there, removes
 * the originals, creates the new tables and lets RunPass feed each old row to a Convert method.
 * The passes pass data on through fPupils, fLessons and fPrepaid, so the rows referred to must be
 * converted before the rows that refer to them. fCounter runs on through the passes and supplies
 * the new keys. A row that fails is logged and counted, and its pass goes on.
 */
#include "admin/import14.h"

#include <algorithm>

#include "admin/admin_parts.h"
#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "net/dm_wan.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_status.h"

namespace {

// The values index both OldTableNames and fOld, so a new entry needs the same position in the name
// list.
enum TOld { tOvus, tPupils, tLessons, tGroup, tDayMemo, tAccountOvu, tAccountPup, tExpenses, tPrepaid, tTestCntr,
            tCourses, tSubjects };

// The order in which the old tables are opened and counted.
constexpr TOld kOpenOrder[] = {tOvus,      tPupils,     tLessons, tGroup,   tAccountOvu, tAccountPup,
                               tExpenses, tDayMemo,    tPrepaid, tTestCntr, tCourses,    tSubjects};
// The nine new tables in their creation order.
constexpr char kNewCodes[] = {'T', 'P', 'L', 'G', 'I', 'M', 'F', 'E', 'S'};

// FieldByName raises an exception for an unknown name. In a row pass it ends that row, and RunPass
// counts it.
TField* F(TTableBase* table, const char* name) {
    return table->DataSet()->FieldByName(name);
}
void SetText(TTableBase* table, const char* name, const AnsiString& value) {
    F(table, name)->SetAsString(value);
}
void SetInt(TTableBase* table, const char* name, Int64 value) {
    F(table, name)->SetAsInteger(static_cast<Integer>(value));
}
// Brings an out-of-range old value to the field's nearest limit, so that one odd number does not
// cost the whole row.
void SetClamped(TTableBase* table, const char* name, Int64 value) {
    TField* f = F(table, name);
    f->SetAsInteger(static_cast<Integer>(ClampToField(f, value)));
}
// The same for money, where ClampToField has limits even for a field that sets none.
void SetMoney(TTableBase* table, const char* name, Currency value) {
    TField* f = F(table, name);
    f->SetAsCurrency(ClampToField(f, value));
}
// A date copied only when the old row has one.
void SetDate(TTableBase* table, const char* name, const TParadoxTable& t, const char* old) {
    // A null date leaves the new field as Append made it instead of writing day zero.
    if (!t.IsNull(old)) F(table, name)->SetAsDateTime(t.AsDateTime(old));
}

} // namespace

const char* const TFImport14::OldTableNames[kOldTables] = {
    "Ovus.DB",     "Pupils.DB",   "Lessons.DB",  "Group.DB",    "DayMemo.DB", "AccountOvu.DB",
    "AccountPup.DB", "Expenses.DB", "Prepaid.DB", "TestCntr.DB", "Courses.DB", "Subjects.DB"};

AnsiString OldPayMethodName(int code) {
    // Codes start at 1, so 4 picks the entry at index 3, "Credit Card". Codes outside 1 to 8, such
    // as 0 for not set, give an empty text.
    static const char* const names[] = {"Cash", "Cheque", "Other", "Credit Card", "Voucher", "Debit Card", "Refund",
                                        "Prepaid"};
    return code >= 1 && code <= 8 ? AnsiString(names[code - 1]) : AnsiString();
}

void SplitOldAddress(const AnsiString& address, AnsiString& addr, AnsiString& street) {
    addr.clear();
    street.clear();
    TStringList lines;
    lines.SetText(address);
    // An empty address leaves both results empty, as cleared above.
    if (lines.Count() == 0) return;
    if (lines.Count() == 1) {
        const AnsiString line = lines[0];
        const std::size_t blank = line.find(' ');
        const AnsiString first = blank == AnsiString::npos ? line : line.substr(0, blank);
        const int number = StrToIntDef(first, 0);
        // A lone line is split only after a plain house number. A first word of 12 goes to addr
        // and the rest to street, while 12a or 012 keeps the whole line in addr: 12a is no number,
        // and 012 does not come back the same from IntToStr.
        if (number > 0 && IntToStr(number) == first) {
            addr = first;
            street = blank == AnsiString::npos ? AnsiString() : Trim(line.substr(blank + 1));
        } else {
            addr = Trim(line);
        }
        return;
    }
    // With several lines the last is the street and the others stay together. Lines A, B and C
    // give street C and an addr of A and B, each ended by a line break.
    street = lines[lines.Count() - 1];
    for (int i = 0; i + 1 < lines.Count(); ++i) addr += lines[i] + "\r\n";
}

// The e-mail and postal address an old instructor or pupil row keeps, in the new table's fields.
void CopyOldAddress(const TParadoxTable& t, TTableBase* table) {
    // Just sets fields: the caller has to have appended the row and posts it afterwards.
    SetText(table, "Email", t.AsString("Email"));
    AnsiString addr, street;
    SplitOldAddress(t.AsString("Address"), addr, street);
    SetText(table, "Addr", addr);
    SetText(table, "Street", street);
    SetText(table, "Town", t.AsString("Town"));
    SetText(table, "County", t.AsString("County"));
    SetText(table, "PoCo", t.AsString("PostCode"));
}

Int64 ClampToField(TField* field, Int64 value) {
    // A field counts as limited when its minimum lies below its maximum; two equal values mean no
    // limits. With limits 0 and 100, a value of 250 becomes 100, while an unlimited field gets it
    // unchanged.
    if (auto* i = dynamic_cast<TIntegerField*>(field)) {
        if (i->MinValue() < i->MaxValue()) return std::clamp(value, i->MinValue(), i->MaxValue());
    }
    return value;
}

Currency ClampToField(TField* field, Currency value) {
    // Without limits from the field, the value is held kScale raw units inside both ends of the
    // Currency range. A float field with a minimum below its maximum replaces these bounds with
    // its own.
    Currency low = Currency::FromRaw(Currency::MinValue().Raw() + Currency::kScale);
    Currency high = Currency::FromRaw(Currency::MaxValue().Raw() - Currency::kScale);
    if (auto* f = dynamic_cast<TFloatField*>(field)) {
        if (f->MinValue() < f->MaxValue()) {
            low = Currency::FromDouble(f->MinValue());
            high = Currency::FromDouble(f->MaxValue());
        }
    }
    return value < low ? low : value > high ? high : value;
}

// ---------------------------------------------------------------------------------------------- the module

TFImport14::TFImport14(const AnsiString& folder) : fFolder(ExcludeTrailingPathDelimiter(folder)) {
    // The backup folder lies inside the diary folder itself.
    fBackFolder = fFolder + "/Back14";
    // The list must be sorted for the Find in ConvertGroup, which relies on the position of the
    // nearest entry.
    fPrepaid.SetCaseSensitive(false);
    fPrepaid.SetSorted(true);
    fPrepaid.SetDuplicates(dupIgnore);
}

TFImport14::~TFImport14() = default;

bool TFImport14::IsValid() const {
    // These four tables must be there; the others may be absent, and OpenOldTables skips them. The
    // lookup ignores case because file names may be written differently on a case-sensitive file
    // system.
    for (int i : {tOvus, tPupils, tLessons, tGroup})
        if (!FileExists(FindFileCaseInsensitive(fFolder + "/" + OldTableNames[i]))) return false;
    return true;
}

void TFImport14::CountError(const AnsiString& text) {
    WnStat_Error(text);
    // The first counter restarts with each table for its line in the log; the second runs through
    // the whole import for the closing message.
    ++fTableErrors;
    ++fTotalErrors;
}

TTableBase* TFImport14::Table(char code) const {
    // The table stays owned by fNew. Null means it was not created, which Finalize checks for.
    const auto it = fNew.find(code);
    return it == fNew.end() ? nullptr : it->second.get();
}

// Every file directly in the diary folder but lock files and the lock table is copied into "Back14" (a
// file already there is kept), those a diary's copy usually leaves out too, and each copy's size checked
// against its original. The originals are removed only later, once every old table has been read from
// its copy (RemoveOldFiles): a full disk, an unreadable file or a damaged table leaves the old diary as it
// was.
bool TFImport14::CopyOldFiles() {
    TStringList all;
    fOldFiles.Clear();
    fCopied.Clear();
    ScanFiles(all, fFolder, "");
    // Lock files belong to the programs that have the folder open (the engine holds its own while the
    // diary is connected), and the diary's lock table "wan" holds the maintenance run of this very
    // import: they are neither old diary data nor to be removed.
    for (int i = 0; i < all.Count(); ++i)
        if (!SameText(ExtractFileExt(all[i]), ".lck") && !SameText(ChangeFileExt(all[i], ""), LockTableName))
            fOldFiles.Add(all[i]);
    TStringList missing;
    // The copy shows in the "Copying..." window, which offers no Cancel: the old diary is being moved.
    std::unique_ptr<TCopyProgressView> view(MakeCopyProgressView ? MakeCopyProgressView() : nullptr);
    if (view) view->Start(fFolder, fBackFolder, fOldFiles.Count(), false);
    for (int i = 0; i < fOldFiles.Count(); ++i) {
        const AnsiString source = fFolder + "/" + fOldFiles[i];
        const AnsiString target = fBackFolder + "/" + fOldFiles[i];
        if (view) view->ShowFile(fOldFiles[i]);
        // A file already in the backup folder is not added to fCopied, so RemoveCopies will not
        // delete a backup made by an earlier run.
        if (!FileExists(target) && CopyFile(source, target, true)) fCopied.Add(fOldFiles[i]);
        const Int64 size = FileSize(source);
        // Kept files are checked too: an original of 4096 bytes against a copy of 2048 ends up in
        // the list. The test for a negative size catches an unreadable original, whose result
        // could otherwise equal that of a missing copy.
        if (size < 0 || FileSize(target) != size) missing.Add(fOldFiles[i]);
        if (view) view->ShowCopied(i + 1);
        // Keeps the window painted during a long copy.
        Application->ProcessMessages();
    }
    if (view) view->Finish();
    if (missing.Count() > 0) {
        // The file names, one a line in the list, are joined with commas; Trim first removes the
        // last line break so that no comma trails.
        LastJixError = "The old diary files could not be copied to \"Back14\": " +
                       StringReplace(Trim(missing.Text()), "\r\n", ", ", rfReplaceAll) +
                       "\nThe old diary is left as it was.";
        return false;
    }
    return true;
}

// To be called after OpenOldTables has succeeded, as the tables are then in memory and the files
// in the backup folder. It goes by fOldFiles, so lock files and the lock table stay.
void TFImport14::RemoveOldFiles() {
    for (int i = 0; i < fOldFiles.Count(); ++i) {
        const AnsiString source = fFolder + "/" + fOldFiles[i];
        // A read-only file cannot be deleted on Windows, so its attributes are cleared first.
        FileSetAttr(source, 0);
        DeleteFile(source);
    }
}

// The copies this run made go again, so that a later import after the old diary was mended copies the
// mended files instead of keeping these; a "Back14" left empty goes too.
void TFImport14::RemoveCopies() {
    for (int i = 0; i < fCopied.Count(); ++i) {
        const AnsiString target = fBackFolder + "/" + fCopied[i];
        FileSetAttr(target, 0);
        DeleteFile(target);
    }
    // RemoveDir takes away an empty folder only, so one that still holds earlier backups survives.
    RemoveDir(fBackFolder);
}

bool TFImport14::OpenOldTables(int& total) {
    total = 0;
    for (TOld i : kOpenOrder) {
        const AnsiString name = FindFileCaseInsensitive(fBackFolder + "/" + OldTableNames[i]);
        // An absent table leaves its fOld entry null, which RunPass and Merge take as nothing to
        // do.
        if (!FileExists(name)) continue;
        auto table = std::make_unique<TParadoxTable>();
        // One table that is there but does not open fails the whole step, because the originals
        // are removed once this method returns true.
        if (!table->Open(name)) {
            LastJixError = FmtECode("DAT-2850", Format("Unable to open table '%s'. The table could be locked or "
                                                       "damaged.",
                                                       {AnsiString(OldTableNames[i])})) +
                           "\n" + table->LastError() + "\nThe old diary is left as it was.";
            ErrorMsg(LastJixError);
            return false;
        }
        // Adds up the rows of the opened tables for the log line in Import.
        total += table->RecordCount();
        fOld[i] = std::move(table);
    }
    return true;
}

bool TFImport14::CreateNewTables() {
    for (char code : kNewCodes) {
        std::unique_ptr<TTableBase> table(CreateDiaryTableByCode(code));
        // Tables created before the failure are already in fNew, where the end of Import closes
        // and frees them.
        if (!table || !table->CreateTableFile()) return false;
        fNew[code] = std::move(table);
    }
    // Opening waits until all nine files exist. The empty database name stands for the open diary.
    for (char code : kNewCodes)
        if (!fNew[code]->Open(true, AnsiString())) return false;
    return true;
}

bool TFImport14::AppendKeyed(TTableBase* table) {
    // With key prefix P and a counter of 57 the key is "P57". On success the row is left in insert
    // state for the caller to fill and post. On false the error has been counted, so callers
    // simply return.
    const AnsiString key = Format("%s%d", {AnsiString(1, table->KeyPrefix()), fCounter});
    try {
        TDataSet* ds = table->DataSet();
        ds->Append();
        (table->SIDField ? table->SIDField : ds->FieldByName("SID"))->SetAsString(key);
        (table->CounterField ? table->CounterField : ds->FieldByName("Counter"))->SetAsInteger(fCounter);
        return true;
    } catch (const std::exception& e) {
        // A Cancel that fails must not hide the error that led here.
        try {
            table->DataSet()->Cancel();
        } catch (const std::exception&) {
        }
        CountError(e.what());
        return false;
    }
}

void TFImport14::RunPass(int index, void (TFImport14::*convert)(TParadoxTable&)) {
    TParadoxTable* t = fOld[index].get();
    // The old diary did not have this table, so there is nothing to log either.
    if (!t) return;
    fTableErrors = 0;
    WnStat_Add("Importing: " + AnsiString(OldTableNames[index]));
    int read = 0;
    // Go returns false past the last row, which ends the pass.
    for (int row = 0; t->Go(row); ++row) {
        Application->ProcessMessages();
        try {
            (this->*convert)(*t);
        } catch (const std::exception& e) {
            // A Convert method may fail with a new row half filled, and the next Append on that
            // table would post it. Whichever of the new tables is still in edit or insert state is
            // therefore cancelled before the next row.
            for (auto& entry : fNew) {
                TDataSet* ds = entry.second->DataSet();
                try {
                    if (ds && ds->State() != dsBrowse && ds->State() != dsInactive) ds->Cancel();
                } catch (const std::exception&) {
                }
            }
            CountError(e.what());
        }
        ++read;
        // Guards against a damaged table that keeps yielding rows: with a RecordCount of 10 the
        // pass stops after the eleventh row.
        if (read > t->RecordCount()) {
            CountError("Table corruption detected");
            break;
        }
        // Advances for skipped and failed rows as well, so the keys have gaps. It is not reset
        // between passes, because invoices come from both ConvertPrepaid and ConvertPupPayment and
        // would otherwise get the same key twice.
        ++fCounter;
    }
    WnStat_Add(Format("Table %s imported with %d errors", {AnsiString(OldTableNames[index]), fTableErrors}));
}

// ---------------------------------------------------------------------------------------------- row passes

void TFImport14::ConvertOvu(TParadoxTable& t) {
    TTableBase* ovu = Table('T');
    TDataSet* ds = ovu->DataSet();
    ds->Append();
    // Instructors keep their old number: ID 7 becomes SID "T7" and OvuID 7. Lessons, pupils and
    // payments can therefore carry their old instructor number over without a lookup, and
    // AppendKeyed, which builds keys from fCounter, is not used here.
    const int id = static_cast<int>(t.AsInteger("ID"));
    SetText(ovu, "SID", "T" + IntToStr(id));
    SetInt(ovu, "Counter", fCounter);
    SetInt(ovu, "OvuID", id);
    const AnsiString first = t.AsString("FirstName"), last = t.AsString("LastName");
    SetText(ovu, "Name1", first);
    SetText(ovu, "Name2", last);
    SetText(ovu, "TelH", t.AsString("Tel"));
    SetText(ovu, "TelM", t.AsString("Mob"));
    SetText(ovu, "Fax", t.AsString("Fax"));
    CopyOldAddress(t, ovu);
    SetText(ovu, "Grade", t.AsString("Grade"));
    SetInt(ovu, "MotoCat", t.AsBoolean("PassPlus") ? 66 : 2);
    F(ovu, "OvuActive")->SetAsBoolean(t.AsBoolean("OvuActive"));
    SetDate(ovu, "StaDate", t, "StartDate");
    SetDate(ovu, "FinDate", t, "FinishDate");
    // Hours go through the clamp, so a value outside the new field's range is cut to its limit and
    // the instructor is still imported.
    SetClamped(ovu, "ReqHours", t.AsInteger("RequestedHours"));
    SetInt(ovu, "WkDays", t.AsInteger("WorkDays"));
    SetClamped(ovu, "WkHoursSta", t.AsInteger("WorkHoursStart"));
    SetClamped(ovu, "WkHoursEnd", t.AsInteger("WorkHoursEnd"));
    SetText(ovu, "WkPoCo", t.AsString("WorkPostCode"));
    SetText(ovu, "DrvLic", t.AsString("DrivingLicence"));
    SetInt(ovu, "DsaNo", t.AsInteger("OvuNo"));
    SetText(ovu, "CarModel", t.AsString("CarModel"));
    SetText(ovu, "CarColor", t.AsString("CarColor"));
    SetText(ovu, "CarReg", t.AsString("CarReg"));
    SetText(ovu, "Memo", t.AsString("Memo"));
    ds->Post();
    // Set after Post, so an instructor whose row was refused does not become the default for
    // pupils without one.
    fLastOvuID = id;

    // The instructor's franchise fee as a weekly schedule, added disabled.
    TTableBase* sch = Table('S');
    if (!AppendKeyed(sch)) return;
    // The instructor is already posted, so a failing schedule is cancelled and counted here
    // without touching that row.
    try {
        SetDate(sch, "StaDate", t, "StartDate");
        F(sch, "DateTillEnab")->SetAsBoolean(false);
        SetText(sch, "ScheduleName", Format("Franchise - %s %s", {first, last}));
        F(sch, "ScheduleDisab")->SetAsBoolean(true);
        SetInt(sch, "Interval", 1);
        SetInt(sch, "WeekDays", 1);
        SetMoney(sch, "Amount", t.AsCurrency("FranchiseFee"));
        SetText(sch, "PayMethod", "Cash");
        SetInt(sch, "Account", 0);
        SetInt(sch, "PayerID", id);
        SetText(sch, "PayerName", Format("%s %s", {first, last}));
        sch->DataSet()->Post();
    } catch (const std::exception& e) {
        try {
            sch->DataSet()->Cancel();
        } catch (const std::exception&) {
        }
        CountError(e.what());
    }
}

void TFImport14::ConvertPup(TParadoxTable& t) {
    TTableBase* pup = Table('P');
    if (!AppendKeyed(pup)) return;
    // Read back from the row for the map below, through which later passes find this pupil.
    const AnsiString key = F(pup, "SID")->AsString();
    SetText(pup, "Name1", t.AsString("FirstName"));
    SetText(pup, "Name2", t.AsString("LastName"));
    int ovu = static_cast<int>(t.AsInteger("AllocOVU"));
    // A pupil without instructor goes to the instructor the instructors' pass ended on.
    if (ovu == 0 && fOvuRows > 0) ovu = fLastOvuID;
    SetInt(pup, "AllocOVU", ovu);
    SetDate(pup, "EnqDate", t, "EnqDate");
    const Int64 status = t.AsInteger("Status");
    // Old status 4 is stored as 5; other values are kept as they are.
    SetInt(pup, "Status", status == 4 ? 5 : status);
    SetInt(pup, "MotoCat", 2);
    SetText(pup, "Course", t.AsString("Course"));
    SetMoney(pup, "MRate", t.AsCurrency("Rate"));
    SetMoney(pup, "WRate", t.AsCurrency("WeekendRate"));
    SetText(pup, "TelH", t.AsString("TelHome"));
    SetText(pup, "TelW", t.AsString("TelWork"));
    SetText(pup, "TelM", t.AsString("TelMob"));
    SetText(pup, "TelO", t.AsString("TelOther"));
    SetText(pup, "Fax", t.AsString("Fax"));
    CopyOldAddress(t, pup);
    SetText(pup, "PickAddr", t.AsString("PickupAddr"));
    SetText(pup, "Memo", t.AsString("Memo"));
    // Leads from the old number to the new key and instructor. Prepaid, group and account rows
    // know the pupil by the old number alone.
    fPupils[static_cast<int>(t.AsInteger("ID"))] = TPupilInfo{key, ovu};
    pup->DataSet()->Post();
}

void TFImport14::ConvertLsn(TParadoxTable& t) {
    // A lesson without instructor, date or time is left out without counting as an error. As it
    // does not enter fLessons, ConvertGroup then leaves out its group rows too.
    if (t.IsNull("OvuID") || t.IsNull("LsnDate") || t.IsNull("LsnTime")) return;
    TTableBase* lsn = Table('L');
    if (!AppendKeyed(lsn)) return;
    // Collects what ConvertGroup repeats in each group row, so that it need not go back to the
    // lesson.
    TLessonInfo info;
    info.Key = F(lsn, "SID")->AsString();
    info.OvuID = static_cast<int>(t.AsInteger("OvuID"));
    info.Date = t.AsDateTime("LsnDate");
    // Clamped before it is stored, so the lesson and its group rows get the same time and length.
    info.Time = static_cast<int>(ClampToField(F(lsn, "LsnTime"), t.AsInteger("LsnTime")));
    info.Duration = static_cast<int>(ClampToField(F(lsn, "Dura"), t.AsInteger("Duration")));
    SetInt(lsn, "OvuID", info.OvuID);
    F(lsn, "LsnDate")->SetAsDateTime(info.Date);
    SetInt(lsn, "LsnTime", info.Time);
    SetInt(lsn, "Dura", info.Duration);
    const Int64 kind = t.AsInteger("LsnKind");
    // The old column mixes two things. A value from 1 to 1439 is written as kind 1 with the value
    // itself as TestTime, so 600 gives kind 1 and TestTime 600. A value of 1450 becomes kind 2,
    // and the rest, such as 0, kind 0.
    if (kind >= 1 && kind <= 1439) {
        SetInt(lsn, "LsnKind", 1);
        SetInt(lsn, "TestTime", kind);
    } else {
        SetInt(lsn, "LsnKind", kind == 1450 ? 2 : 0);
    }
    SetInt(lsn, "Status", t.AsBoolean("Cancelled") ? 1 : 0);
    SetInt(lsn, "Flags", 0);
    SetText(lsn, "Course", t.AsString("Course"));
    SetText(lsn, "Subject", t.AsString("Subject"));
    SetText(lsn, "Memo", t.AsString("Memo"));
    // Keyed by the old lesson number, which is what the old group rows hold.
    fLessons[static_cast<int>(t.AsInteger("ID"))] = info;
    lsn->DataSet()->Post();
}

void TFImport14::ConvertPrepaid(TParadoxTable& t) {
    const auto pupil = fPupils.find(static_cast<int>(t.AsInteger("PupID")));
    // A prepaid row whose pupil was not imported is dropped without counting as an error.
    if (pupil == fPupils.end()) return;
    TTableBase* inv = Table('I');
    if (!AppendKeyed(inv)) return;
    const AnsiString key = F(inv, "SID")->AsString();
    SetText(inv, "PupSID", pupil->second.Key);
    SetDate(inv, "InvDate", t, "PayDate");
    SetInt(inv, "AllocOVU", t.AsInteger("OvuID"));
    // Kind 2 sets these invoices apart from those of ConvertPupPayment, which writes 0 into the
    // same table.
    SetInt(inv, "PayKind", 2);
    SetText(inv, "PayMethod", "Other");
    SetClamped(inv, "Hours", t.AsInteger("Hours"));
    SetMoney(inv, "Amount", t.AsCurrency("Amount"));
    SetMoney(inv, "Rate", t.AsCurrency("Rate"));
    SetText(inv, "Memo", "<Imported from Prepaid table 1.4b>");
    // Stored as the old SID, an equals sign and the new invoice key, for example "A1=I57".
    // ConvertGroup searches by the part before the sign.
    fPrepaid.Add(t.AsString("PrepaidSID") + "=" + key);
    inv->DataSet()->Post();
}

void TFImport14::ConvertGroup(TParadoxTable& t) {
    const auto lesson = fLessons.find(static_cast<int>(t.AsInteger("LsnID")));
    const auto pupil = fPupils.find(static_cast<int>(t.AsInteger("PupID")));
    // A group row ties a pupil to a lesson, so it is dropped, uncounted, when either of them was
    // not imported.
    if (lesson == fLessons.end() || pupil == fPupils.end()) return;
    TTableBase* grp = Table('G');
    if (!AppendKeyed(grp)) return;
    const TLessonInfo& l = lesson->second;
    SetText(grp, "LsnSID", l.Key);
    SetText(grp, "PupSID", pupil->second.Key);
    TField* charge = F(grp, "Charge");
    // Clamped once and used for the charge, the fee and the paid-out amount, so the three agree.
    const Currency amount = ClampToField(charge, t.AsCurrency("PupDebit"));
    charge->SetAsCurrency(amount);
    const AnsiString prepaid = t.AsString("PrepaidSID");
    AnsiString invoice;
    int at = -1;
    // The search text "A1=" lacks the invoice key, so it does not match the entry "A1=I57"
    // exactly; Find returns false and puts the place where it would be inserted into at. The bound
    // check covers a text that sorts after the last entry.
    if (!prepaid.empty() && fPrepaid.Find(prepaid + "=", at) == false && at < fPrepaid.Count()) {
        // Find lands on the first entry at or after the key: the key's own entry when there is one.
        const AnsiString entry = fPrepaid[at];
        // The entry found may belong to the next SID, so the whole part before the sign has to
        // match.
        if (SameText(entry.substr(0, entry.find('=')), prepaid)) invoice = entry.substr(entry.find('=') + 1);
    }
    // A lesson dated today does not count as past.
    const bool past = l.Date < Date();
    if (!invoice.empty()) SetText(grp, "InvSID", invoice);
    // Without an invoice the fee is set on the lesson's date. With one, a past lesson gets both
    // the fee and the paid-out amount, while a lesson today or later gets just the charge and the
    // link to the invoice.
    if (invoice.empty() || past) {
        F(grp, "IFee")->SetAsCurrency(amount);
        F(grp, "IFeeDate")->SetAsDateTime(l.Date);
    }
    if (!invoice.empty() && past) {
        F(grp, "SPaidOut")->SetAsCurrency(amount);
        F(grp, "SPaidOutDate")->SetAsDateTime(l.Date);
    }
    // Repeats the lesson's own data, so that group rows can be filtered by date or instructor
    // without the lessons table.
    F(grp, "LsnDate")->SetAsDateTime(l.Date);
    SetInt(grp, "LsnTime", l.Time);
    SetInt(grp, "LsnDura", l.Duration);
    SetInt(grp, "LsnOvuID", l.OvuID);
    grp->DataSet()->Post();
}

void TFImport14::ConvertMemo(TParadoxTable& t) {
    TTableBase* mem = Table('M');
    if (!AppendKeyed(mem)) return;
    SetDate(mem, "MemDate", t, "MemDate");
    SetText(mem, "Memo", t.AsString("Memo"));
    mem->DataSet()->Post();
}

void TFImport14::ConvertPupPayment(TParadoxTable& t) {
    const auto pupil = fPupils.find(static_cast<int>(t.AsInteger("PupID")));
    // A payment of a pupil that was not imported is dropped without counting as an error.
    if (pupil == fPupils.end()) return;
    TTableBase* inv = Table('I');
    if (!AppendKeyed(inv)) return;
    SetText(inv, "PupSID", pupil->second.Key);
    SetDate(inv, "InvDate", t, "PayDate");
    // Comes from the map and so includes the instructor given to pupils who had none;
    // ConvertPrepaid uses the number in the old row instead.
    SetInt(inv, "AllocOVU", pupil->second.OvuID);
    SetInt(inv, "PayKind", 0);
    SetText(inv, "PayMethod", OldPayMethodName(static_cast<int>(t.AsInteger("PayMethod"))));
    // Hours and amount are clamped first, so that the rate below is worked out from the values
    // actually stored.
    const int hours = static_cast<int>(ClampToField(F(inv, "Hours"), t.AsInteger("Hours")));
    const Currency amount = ClampToField(F(inv, "Amount"), t.AsCurrency("Amount"));
    SetInt(inv, "Hours", hours);
    F(inv, "Amount")->SetAsCurrency(amount);
    SetMoney(inv, "Rate", HourRate(amount, hours));
    SetText(inv, "Memo", t.AsString("Comment") + "\n<Imported from Pupil's Account table 1.4b>");
    inv->DataSet()->Post();
}

void TFImport14::ConvertExpense(TParadoxTable& t) {
    // Shares this table with ConvertOvuPayment in an instructor's own diary; the running counter
    // keeps the keys of the two passes apart.
    TTableBase* exp = Table('E');
    if (!AppendKeyed(exp)) return;
    SetDate(exp, "ExpDate", t, "ExpDate");
    SetText(exp, "Expense", t.AsString("Expense"));
    SetMoney(exp, "Amount", t.AsCurrency("Amount"));
    exp->DataSet()->Post();
}

void TFImport14::ConvertOvuPayment(TParadoxTable& t) {
    // The role of the installation decides which table receives the payment. The franchise row
    // keeps instructor, method and comment; the expense row below takes over just the date, the
    // text and the amount.
    if (Installation.Role != irInstructor) {
        TTableBase* fra = Table('F');
        if (!AppendKeyed(fra)) return;
        SetInt(fra, "OvuID", t.AsInteger("OvuID"));
        SetDate(fra, "FraDate", t, "PayDate");
        SetText(fra, "Payment", t.AsString("PayType"));
        SetText(fra, "PayMethod", OldPayMethodName(static_cast<int>(t.AsInteger("PayMethod"))));
        SetMoney(fra, "Amount", t.AsCurrency("Amount"));
        SetText(fra, "Comment", t.AsString("Comment"));
        fra->DataSet()->Post();
    } else {
        // In an instructor's own diary the payments to the school are the instructor's expenses.
        TTableBase* exp = Table('E');
        if (!AppendKeyed(exp)) return;
        SetDate(exp, "ExpDate", t, "PayDate");
        SetText(exp, "Expense", t.AsString("PayType"));
        SetMoney(exp, "Amount", t.AsCurrency("Amount"));
        exp->DataSet()->Post();
    }
}

void TFImport14::MergeTestCentre(TParadoxTable& t) {
    const AnsiString name = t.AsString("TestCentre");
    // A centre of that name already in the common table stays untouched, so merging a second diary
    // adds only new names. Merge has opened the table before this runs.
    if (TbTst->LocateTestCentre(name)) return;
    TDataSet* ds = TbTst->DataSet();
    ds->Append();
    TbTst->TestCentre->SetAsString(name);
    TbTst->Address->SetAsString(t.AsString("Address"));
    TbTst->Tel->SetAsString(t.AsString("Tel"));
    TbTst->Fax->SetAsString(t.AsString("Fax"));
    TbTst->TestTime->SetAsString(t.AsString("TestTime"));
    TbTst->Comments->SetAsString(t.AsString("Memo"));
    ds->Post();
}

void TFImport14::MergeCourse(TParadoxTable& t) {
    const AnsiString name = t.AsString("Course");
    TDataSet* ds = TbSub->DataSet();
    // As with the test centres, a course that exists already keeps its own data, subjects
    // included.
    if (ds->Locate("Course", Variant(name), TLocateOptions{})) return;
    // The course's subjects, one a line, from the subjects table's rows of this course.
    AnsiString subjects;
    // Without an old subjects table the course is added with an empty list.
    if (TParadoxTable* s = fOld[tSubjects].get()) {
        const Int64 id = t.AsInteger("ID");
        // Goes through all subject rows for each course. The table is in memory and has its own
        // position, so the walk over the courses is not disturbed.
        for (int row = 0; s->Go(row); ++row)
            if (s->AsInteger("CourseID") == id) subjects += s->AsString("Subject") + "\r\n";
    }
    ds->Append();
    TbSub->Course->SetAsString(name);
    TbSub->Abbreviation->SetAsString(t.AsString("Abbreviation"));
    TbSub->ColorBk->SetAsInteger(static_cast<Integer>(t.AsInteger("ColorBk")));
    TbSub->ColorTx->SetAsInteger(static_cast<Integer>(t.AsInteger("ColorTx")));
    const std::string icon = t.AsBytes("Icon");
    // A course without an icon leaves the field unset instead of storing an empty value.
    if (!icon.empty()) TbSub->Icon->SetAsString(AnsiString(icon));
    TbSub->Subject->SetAsString(subjects);
    ds->Post();
}

void TFImport14::Merge(int index, const char* commonTable, const char* caption, bool courses) {
    if (!fOld[index]) return;
    CTbCommon* table = courses ? static_cast<CTbCommon*>(TbSub) : static_cast<CTbCommon*>(TbTst);
    // The common tables lie outside the diary folder, so they are merged into where they exist but
    // are not created here.
    if (!table || !Dat::TableExists(AddSlash(CommonTables) + commonTable)) return;
    // Asked because these tables are not part of the imported diary; a refusal leaves them as they
    // are and the import goes on.
    if (!Ask(Format("%s table exist. Would you like to merge it?", {AnsiString(caption)}))) return;
    if (!table->Open(0)) return;
    // Errors in single rows are caught inside RunPass, so the table opened above is still closed
    // afterwards.
    RunPass(index, courses ? &TFImport14::MergeCourse : &TFImport14::MergeTestCentre);
    table->CloseTable();
}

// An instructor's own diary: the imported instructor the Instructors table ends on takes the
// installation's own number.
void TFImport14::Finalize() {
    if (Installation.Role != irInstructor) return;
    WnStat_Add("Finalizing...");
    TDataNetNeighbour& net = DataNetNeighbour();
    if (!Druid || !Druid->OpenCounterFile() || !net.OpenSyncTables()) return;
    // Remembered so that the table is closed below only if it was opened here.
    const bool zip = TbZip && TbZip->Open(0);
    TTableBase* ovu = Table('T');
    if (ovu && ovu->DataSet()->Active()) {
        // The last row decides which instructor is renumbered. If it holds 3 and the
        // installation's own number is 12, the rows of 3 move to 12; equal numbers need no work.
        ovu->DataSet()->Last();
        const int old = ovu->DataSet()->FieldByName("OvuID")->AsInteger();
        AnsiString key;
        // A result of 0 alone is not taken as a failure: it is counted as an error when
        // LastJixError holds a text as well.
        if (old != Installation.OwnOvuID() && net.RenumberIds(old, Installation.OwnOvuID(), key) == 0 &&
            !LastJixError.empty())
            CountError(LastJixError);
    }
    net.CloseSyncTables();
    if (zip) TbZip->CloseTable();
}

bool TFImport14::Import() {
    fPupils.clear();
    fLessons.clear();
    fPrepaid.Clear();
    bool result = true;
    bool reachedTables = false;
    try {
        // Paradox lock files left by the old program.
        for (const AnsiString& folder : {fFolder, ExcludeTrailingPathDelimiter(MeFname(""))})
            for (const char* lock : {"PDOXUSRS.LCK", "PARADOX.LCK"}) {
                const AnsiString name = FindFileCaseInsensitive(folder + "/" + lock);
                if (FileExists(name)) DeleteFile(name);
            }
        int total = 0;
        if (!ForceDir(fBackFolder)) {
            result = false;
        } else if (!CopyOldFiles()) {
            ErrorMsg(LastJixError);
            CountError(LastJixError);
            result = false;
        } else if (!OpenOldTables(total)) {
            // A damaged table stops the import before anything of the old diary is removed.
            CountError(LastJixError);
            // The tables opened before the damaged one are released first, then this run's copies
            // are deleted.
            for (auto& t : fOld) t.reset();
            RemoveCopies();
            result = false;
        } else {
            // Every old table is read into memory: the originals can go.
            RemoveOldFiles();
        }
        if (result) {
            fOvuRows = fOld[tOvus] ? fOld[tOvus]->RecordCount() : 0;
            WnStat_Add(IntToStr(total) + " records to import");
            if (fOvuRows == 0) {
                LastJixError = "No instructors found in this diary";
                CountError(LastJixError);
                Exclaim(LastJixError);
                result = false;
            }
        }
        if (result) {
            reachedTables = true;
            // What was created before a failure stays in fNew and is closed at the end.
            if (!CreateNewTables()) {
                CountError(LastJixError);
                result = false;
            }
        }
        if (result) {
            // Set once for all the passes below, and each continues where the one before stopped.
            fCounter = 1;
            // The order matters. Pupils may need the last instructor, prepaid rows need the
            // pupils, and group rows need lessons, pupils and prepaid invoices. Run earlier,
            // ConvertGroup would find its maps empty and drop its rows without an error.
            RunPass(tOvus, &TFImport14::ConvertOvu);
            RunPass(tPupils, &TFImport14::ConvertPup);
            RunPass(tLessons, &TFImport14::ConvertLsn);
            RunPass(tPrepaid, &TFImport14::ConvertPrepaid);
            RunPass(tGroup, &TFImport14::ConvertGroup);
            RunPass(tDayMemo, &TFImport14::ConvertMemo);
            RunPass(tAccountPup, &TFImport14::ConvertPupPayment);
            RunPass(tExpenses, &TFImport14::ConvertExpense);
            RunPass(tAccountOvu, &TFImport14::ConvertOvuPayment);
            Merge(tTestCntr, "TestCentres", "Test Centres", false);
            Merge(tCourses, "Subjects", "Courses and Subjects", true);
        }
        // Also runs when the creation of the tables failed; Finalize checks for itself that the
        // instructors table is there and active.
        if (reachedTables) Finalize();
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        result = false;
    }
    for (char code : kNewCodes) {
        auto it = fNew.find(code);
        // Creation may have stopped early, leaving later codes without a table.
        if (it == fNew.end()) continue;
        // Each table is closed under its own guard, so one that fails does not keep the others
        // open.
        try {
            it->second->CloseTable();
        } catch (const std::exception&) {
        }
    }
    fNew.clear();
    for (auto& t : fOld) t.reset();
    fPupils.clear();
    fLessons.clear();
    fPrepaid.Clear();
    // The result is true even when rows failed: three bad rows give "imported with 3 errors" and
    // still count as a finished import.
    if (result)
        WnStat_Add(Format("Diary is imported with %d errors", {fTotalErrors}));
    else if (fTotalErrors > 0)
        WnStat_Add(Format("%d error(s) occurred during import", {fTotalErrors}));
    return result;
}

bool ImportDiary14() {
    TFImport14 import(LinuxPath(SESN->GetDirectory()));
    try {
        // Checked before Import touches the folder, so a diary of another kind is refused with its
        // files unchanged.
        if (!import.IsValid()) {
            ErrorMsg("This is not valid 1.4b version");
            return false;
        }
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        return false;
    }
    return import.Import();
}
