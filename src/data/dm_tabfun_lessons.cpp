// The lesson operations: the booking road from a booking request to its Lessons and Groups rows, moving,
// locking, cancelling and deleting lessons, the period walks, going to a lesson, the overlap test on the
// instructor's lessons, re-sending a period to the other diaries, and the lesson's HTML template row.

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "data/dm_week_rows.h"
#include "data/druid.h"
#include "data/filt.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_table.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/fn_windows.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/dlg_period.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"

namespace {

AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

TMiniDiary* TheDiary() {
    return DM ? DM->Diary : nullptr;
}

// The bulk-update flags of some tables, set for the object's life and cleared whatever happens.
class TBulkFlags {
public:
    explicit TBulkFlags(std::vector<TTableBase*> tables) : fTables(std::move(tables)) {
        for (TTableBase* table : fTables)
            if (table) table->SetBulkUpdateFlag(true);
    }
    ~TBulkFlags() {
        for (TTableBase* table : fTables)
            if (table) table->SetBulkUpdateFlag(false);
    }
    TBulkFlags(const TBulkFlags&) = delete;
    TBulkFlags& operator=(const TBulkFlags&) = delete;

private:
    std::vector<TTableBase*> fTables;
};

// A span of the day as the diary's time values hold it: the end stays within the day.
int SpanEnd(int start, int duration) {
    return std::min(start + duration, 1439);
}

// The course of lessons booked without one and for pupils without one: the diary's setting.
AnsiString DefaultCourse() {
    return Lif ? Lif->rStr("Diary", "DefaultCourse", AnsiString()) : AnsiString();
}

void ReplaceFirst(AnsiString& text, const AnsiString& tag, const AnsiString& value) {
    const std::size_t at = text.find(tag);
    if (at != AnsiString::npos) text.replace(at, tag.size(), value);
}

void RepaintDiary() {
    if (auto* control = dynamic_cast<TControl*>(TheDiary())) control->Invalidate();
}

} // namespace

// ---------------------------------------------------------------------------------------------- transactions

TDiaryTransaction::TDiaryTransaction(std::vector<TTableBase*> tables) : fTables(std::move(tables)) {
    TTableBase* first = fTables.empty() ? nullptr : fTables.front();
    auto* ds = first ? dynamic_cast<TVANTORDBDataSet*>(first->DataSet()) : nullptr;
    TVANTORDatabase* database = ds ? ds->Database() : nullptr;
    fDatabase = database;
    if (!database) {
        LastJixError = FmtECode("DAT-2620", "No diary is open");
        return;
    }
    if (Dat::InTransaction(database)) {
        fStarted = true;
        return;
    }
    std::vector<AnsiString> names;
    for (TTableBase* table : fTables) names.push_back(table->TableName());
    try {
        database->StartTransaction(names);
        fStarted = fOwn = true;
        // The keys the transaction takes and the audit lines of its posts go to disk together, just
        // before its commit.
        if (Druid) Druid->HoldFlushes();
        HoldWriteThroughFlushes();
        fHolding = true;
    } catch (const std::exception& e) {
        LastJixError = FmtECode("DAT-2620", MessageOf(e));
    }
}

TDiaryTransaction::~TDiaryTransaction() {
    Rollback();
}

bool TDiaryTransaction::Commit() {
    if (fDone || !fStarted) return false;
    if (!fOwn) {
        fDone = true;
        return true;
    }
    // The keys reach the disk before the records holding them are stored.
    if (ReleaseHold() && Dat::CommitTransaction(fDatabase)) {
        fDone = true;
        return true;
    }
    // The commit was rolled back: the tables read again what is stored.
    Rollback();
    return false;
}

bool TDiaryTransaction::ReleaseHold() {
    if (!fHolding) return true;
    fHolding = false;
    const THeldFiles written = ReleaseWriteThroughFlushes();
    bool ok = Druid ? Druid->ReleaseFlushes(written.First) : TDruid::FlushTogether(written.First);
    // The files that refer to the others follow once those are on disk.
    if (ok) ok = TDruid::FlushRound(written.Then);
    CloseHeldFiles(written);
    return ok;
}

void TDiaryTransaction::Rollback() {
    // The keys taken stay used: their counters go to disk even when the records do not.
    ReleaseHold();
    if (fDone) return;
    fDone = true;
    // Pending rows are cancelled first, details before their masters: a master that moves would post a
    // detail row still being inserted, after the rollback.
    for (auto table = fTables.rbegin(); table != fTables.rend(); ++table) {
        try {
            if ((*table)->DataSet()) Dat::Cancel((*table)->DataSet());
        } catch (const std::exception&) {
        }
    }
    if (!fOwn) return;
    if (Dat::InTransaction(fDatabase)) Dat::Rollback(fDatabase);
    for (TTableBase* table : fTables) {
        try {
            if (table->DataSet() && table->DataSet()->Active()) table->DataSet()->Refresh();
        } catch (const std::exception&) {
        }
    }
}

// ---------------------------------------------------------------------------------------------- the table

OTbLsn::OTbLsn() = default;
OTbLsn::~OTbLsn() = default;

void OTbLsn::CloseTable() {
    for (auto& query : fOverlapQuery) query.reset();
    fOverlapReader.reset();
    fOverlapReaderFailed = false;
    ETbLsn::CloseTable();
}

TVANTORQuery* OTbLsn::OverlapQuery(bool withSkip) {
    std::unique_ptr<TVANTORQuery>& query = fOverlapQuery[withSkip ? 1 : 0];
    if (query || !DataSet() || !DataSet()->Active()) return query.get();
    TStringList sql;
    FormatOverlapParams(sql, withSkip);
    query.reset(Dat::QueryCreate(nullptr, TDatabaseType(Dat::GetTbType(DataSet())), sql));
    if (!query) return nullptr;
    Dat::SetSessionName(query.get(), Dat::GetSessionName(DataSet()));
    Dat::SetDatabaseName(query.get(), Dat::GetDatabaseName(DataSet()));
    query->Prepare();
    return query.get();
}

int OTbLsn::FirstOverlap(int ovuID, const AnsiString& skipSID, TDateTime date, int start, int end, int& clashStart,
                         int& clashDuration) {
    if (fOverlapReaderFailed || !DataSet() || !DataSet()->Active()) return -1;
    try {
        if (!fOverlapReader) {
            std::unique_ptr<TDataSet> reader(Dat::CloneTable(DataSet()));
            if (!reader || !Dat::SetIndexFieldNames(reader.get(), "OvuID;LsnDate;LsnTime;SID")) {
                fOverlapReaderFailed = true;
                return -1;
            }
            reader->Open();
            fOverlapReader = std::move(reader);
        }
        TDataSet* ds = fOverlapReader.get();
        const Variant day = Variant::FromDateTime(std::floor(date));
        Dat::SetRange(ds, {Variant(ovuID), day}, {Variant(ovuID), day});
        TField* time = ds->FieldByName("LsnTime");
        TField* dura = ds->FieldByName("Dura");
        TField* sid = skipSID.empty() ? nullptr : ds->FieldByName("SID");
        // The day's lessons come in order of start: none from the end of the span on can overlap it.
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (time->IsNull() || dura->IsNull()) continue;
            const int rs = time->AsInteger();
            if (rs >= end) break;
            const int minutes = dura->AsInteger();
            if (rs + minutes <= start || (sid && sid->AsString() == skipSID)) continue;
            clashStart = rs;
            clashDuration = minutes;
            return 1;
        }
        return 0;
    } catch (const std::exception&) {
        // A table that cannot be read by its key (another engine's, or a missing index) is asked by query.
        fOverlapReader.reset();
        fOverlapReaderFailed = true;
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------- booking

bool OTbLsn::CanBookLesson() {
    if (DbUsers && DbUsers->rAccessDenied()) return false;
    if (!TbOvu || !TbOvu->DataSet() || TbOvu->DataSet()->IsEmpty()) {
        Exclaim("Please select an instructor");
        return false;
    }
    return true;
}

bool OTbLsn::WriteLesson(const std::function<void()>& fillLesson,
                         const std::function<bool(const AnsiString& key)>& addPupils, AnsiString& key,
                         bool withInvoices, bool withPupils) {
    std::vector<TTableBase*> tables{this, TbGrp};
    if (withInvoices) tables.push_back(TbInv);
    if (withPupils) tables.push_back(TbPup);
    TBulkFlags bulk(tables);
    TDiaryTransaction transaction(tables);
    if (!transaction.Started()) {
        ErrorMsg(LastJixError);
        return false;
    }
    if (AppendWithID(key, false) == 0) return false;
    fillLesson();
    if (!Post(false)) return false;
    // The pupils' rows go in with the lesson or neither stays: a lesson without its pupils would show
    // as a booking nobody pays for.
    if (addPupils && !addPupils(key)) return false;
    if (transaction.Commit()) return true;
    ErrorMsg(LastJixError);
    return false;
}

void OTbLsn::AnnounceLesson(const AnsiString& lessonSID) {
    if (!LocateSID(lessonSID)) return;
    SendNetRecord(false);
    BroadcastChange();
    DataNetNeighbour().NotifyLessonsChanged('G', LsnDate->AsDateTime());
}

bool OTbLsn::BookLesson(TBooking& booking) {
    if (!CanBookLesson()) return false;
    if (booking.OvuID != 0) {
        TbOvu->SelectInstructor(booking.OvuID);
        // A number no instructor has would leave the first instructor current: never book on them.
        if (TbOvu->OvuID->AsInteger() != booking.OvuID) {
            ErrorMsg("Cannot find instructor");
            return false;
        }
    }
    const bool dnb = booking.PupSID == "D";
    const bool test = !booking.TestCentre.empty();
    const bool withPupil = !dnb && !booking.PupSID.empty();
    AnsiString course;
    if (!test) {
        course = booking.Course;
        if (course.empty() && withPupil) course = TbPup->GetPupilCourse(booking.PupSID);
        if (course.empty()) course = DefaultCourse();
    }
    // A booking that would reach midnight keeps what is left of its day, and is charged for that: a lesson
    // priced already at its rate is priced again on the minutes it keeps.
    const Word asked = booking.Dura;
    booking.Dura = Word(DurationWithinDay(booking.LsnTime, booking.Dura));
    if (booking.Dura != asked && !test && booking.HourRate != Currency(-1) && booking.Charge != Currency())
        booking.Charge = TheFee(booking.HourRate, booking.Dura);
    // The booking is priced before anything is written: the funds dialog may ask the user, and no
    // transaction waits for an answer.
    if (withPupil && booking.HourRate == Currency(-1)) TbPup->ComputeBookingCharge(booking, true);
    // A pupil on the waiting list is allocated to the instructor in the booking's own transaction: the
    // two stay or go together, and the pupil's audit line goes to disk with the booking's.
    const bool allocate = withPupil && TbPup->IsUnallocated(booking.PupSID);
    const int ovuID = TbOvu->OvuID->AsInteger();

    AnsiString key;
    bool result = false;
    try {
        result = WriteLesson(
            [&] {
                LsnDate->SetAsDateTime(booking.LsnDate);
                LsnTime->SetAsInteger(booking.LsnTime);
                Dura->SetAsInteger(booking.Dura);
                if (test) {
                    TestTime->SetAsInteger(booking.TestTime);
                    LsnKind->SetAsInteger(1);
                    Subject->SetAsString(booking.TestCentre);
                } else {
                    LsnKind->SetAsInteger(dnb ? 2 : 0);
                    Course->SetAsString(course);
                }
                // The lesson goes in with the version its pupil row gives it (one more than a lesson
                // alone), so that the row's post does not post the lesson a second time.
                if (withPupil) VERField->SetAsInteger(1);
            },
            [&](const AnsiString& lessonSID) {
                TbGrp->ClearLessonRows(lessonSID);
                if (!withPupil) return true;
                if (allocate && !TbPup->AllocateIfUnallocated(booking.PupSID, ovuID)) return false;
                NewLessonPupilCounted = true;
                bool added = false;
                try {
                    added = TbGrp->AddPupilToLesson(lessonSID, booking);
                } catch (...) {
                    NewLessonPupilCounted = false;
                    throw;
                }
                NewLessonPupilCounted = false;
                return added;
            },
            key, false, allocate);
    } catch (const std::exception& e) {
        result = false;
        ErrorMsg(MessageOf(e));
    }
    if (!result) return false;

    booking.LsnSID = key;
    // The change records of the allocation and of the lesson go to disk together, their stamps after.
    TWriteThroughHold hold;
    // The allocation's change record and notice, now that it is stored with the booking.
    if (allocate && TbPup->LocateSID(booking.PupSID)) {
        TbPup->SendNetRecord(false);
        TbPup->BroadcastChange();
    }
    if (withPupil) {
        if ((booking.PayKind == 1 || booking.PayKind == 2) && !IsAnyModals() && HW) {
            booking.Balance -= booking.Charge;
            HW->ShowHint(Format("%s left in prepaid lessons for pupil %s",
                                {ValToMoney(booking.Balance), TbPup->GetPupilName(booking.PupSID)}),
                         hsInfo, 0, false, false);
        }
    }
    // One change record and one notice for the whole booking, now that all of it is stored.
    AnnounceLesson(key);
    return true;
}

int OTbLsn::DeleteLesson(const AnsiString& lessonSID, bool interactive) {
    if (DbUsers && DbUsers->rAccessDenied()) return 0;
    return BTbLsn::DeleteLesson(lessonSID, TbGrp, interactive, TbInv) ? 1 : 0;
}

namespace {

// After a move of the current lesson from the day from: a lesson moved to a day of another rate (a weekend
// lesson to a weekday) is charged at each pupil's rate of the new day.
void ChargeAtNewDaysRate(OTbLsn& lsn, TDateTime from) {
    const TDateTime to = std::floor(lsn.LsnDate->AsDateTime());
    TDataSet* grp = TbGrp ? TbGrp->DataSet() : nullptr;
    if (to == from || !TbPup || !grp || !grp->Active() || lsn.LsnKind->AsInteger() != LsnKindLesson ||
        lsn.Status->AsInteger() != LsnStatusBooked)
        return;
    const AnsiString lessonSID = lsn.SIDField->AsString();
    TStringList errors;
    for (grp->First(); !grp->Eof(); grp->Next()) {
        if (TbGrp->LsnSID->AsString() != lessonSID) continue;
        // Only a cash charge that is what the pupil's rate of the old day gave for the minutes booked:
        // an invoiced or prepaid row, a chargeback and a charge set by hand keep what they are.
        if (!TbGrp->CbSID->AsString().empty() || !TbGrp->InvSID->AsString().empty() ||
            TbGrp->PayKind->AsInteger() != 0 || TbGrp->Charge->AsCurrency() == Currency())
            continue;
        const AnsiString pupil = TbGrp->PupSID->AsString();
        const int minutes = TbGrp->LsnDura->AsInteger();
        const Currency was = TbPup->GetHourRate(pupil, from), now = TbPup->GetHourRate(pupil, to);
        if (was == now || TbGrp->Charge->AsCurrency() != TheFee(was, minutes)) continue;
        try {
            if (!TbGrp->Edit(false)) continue;
            TbGrp->Charge->SetAsCurrency(TheFee(now, minutes));
            if (!TbGrp->Post(false)) Dat::Cancel(grp);
        } catch (const std::exception& e) {
            Dat::Cancel(grp);
            errors.Add(MessageOf(e));
        }
    }
    if (errors.Count() > 0) ErrorMsg(TrimRight(errors.Text()));
}

} // namespace

bool OTbLsn::MoveLesson(const AnsiString& lessonSID, int time, TDateTime date) {
    if (!LocateSID(lessonSID)) return false;
    if (CheckRemoteLock() > 0) {
        Exclaim(LastJixError);
        return false;
    }
    if (IsTest()) {
        Exclaim("Cannot move driving test\nPlease edit manually");
        return false;
    }
    if (!Edit(false)) return false;
    const TDateTime from = std::floor(LsnDate->AsDateTime());
    LsnDate->SetAsDateTime(date);
    LsnTime->SetAsInteger(time);
    if (!Post(false)) {
        Dat::Cancel(DataSet());
        return false;
    }
    ChargeAtNewDaysRate(*this, from);
    return true;
}


// ---------------------------------------------------------------------------------------------- lock, cancel

bool OTbLsn::IsLocked() {
    return (Flags->AsInteger() & 1) != 0;
}

void OTbLsn::SetLocked(bool lock) {
    const int flags = Flags->AsInteger();
    if (!Edit(false)) return;
    Flags->SetAsInteger(lock ? (flags | 1) : (flags & ~1));
    if (!Post(false)) Dat::Cancel(DataSet());
}

void OTbLsn::ToggleCancelled(TLesson* lesson) {
    if (!lesson) return;
    lesson->Status = lesson->Status != 1 ? 1 : 0;
    if (!LocateSID(lesson->LsnSID) || !Edit(false)) return;
    Status->SetAsInteger(lesson->Status);
    if (Post(false))
        RepaintDiary();
    else
        Dat::Cancel(DataSet());
}

void OTbLsn::LockLessonsInPeriod(bool lock) {
    TMiniDiary* diary = TheDiary();
    const TDateTime date = diary ? diary->GetDate() : Date();
    const THMTime time = diary ? diary->GetTime() : THMTime();
    TPeriod period{std::floor(date), std::floor(date) + 7};
    const int answer = SelectPeriod(period, AnsiString(), AnsiString(), "All records");
    if (answer != 1 && answer != 5) return;
    if (answer == 5) period = TPeriod{NullDate, NullDate};
    {
        TAutoBusy busy(crAppStart);
        BeginPeriodScan(period);
        TDataSet* ds = DataSet();
        try {
            for (ds->First(); !ds->Eof(); ds->Next())
                if (IsLocked() != lock) SetLocked(lock);
        } catch (...) {
            EndPeriodScan();
            throw;
        }
        EndPeriodScan();
    }
    if (diary) {
        diary->ResetDate(date);
        diary->SetTime(time);
    }
}

// ---------------------------------------------------------------------------------------------- period walks

void OTbLsn::FilterPeriod(const TPeriod& period) {
    if (period.Start == NullDate || period.End == NullDate) return;
    TDataSet* ds = DataSet();
    ds->SetFilter(filt::FormatPeriodFilter(LsnDate, period));
    ds->SetFiltered(true);
    ds->Refresh();
    if (!ds->Bof()) ds->First();
}

void OTbLsn::ClearPeriodFilter() {
    TDataSet* ds = DataSet();
    ds->SetFiltered(false);
    ds->SetFilter(AnsiString());
    ds->Refresh();
}

void OTbLsn::BeginPeriodScan(const TPeriod& period) {
    BeginUpdate(true);
    FilterPeriod(period);
}

void OTbLsn::EndPeriodScan() {
    TDataSet* ds = DataSet();
    ds->SetFiltered(false);
    ds->SetFilter(AnsiString());
    if (!EndUpdate(true)) Refresh();
}

// ---------------------------------------------------------------------------------------------- going to lessons

bool OTbLsn::GotoDate(TDateTime date) {
    if (std::floor(LsnDate->AsDateTime()) == std::floor(date)) return true;
    return Dat::FindKey(DataSet(), {Variant(OvuID->AsInteger()), Variant::FromDateTime(std::floor(date))});
}

bool OTbLsn::GotoLesson(int ovuID, const AnsiString& lessonSID) {
    TbOvu->SelectInstructor(ovuID);
    if (TbOvu->DataSet()->IsEmpty() || TbOvu->OvuID->AsInteger() != ovuID) {
        ErrorMsg("Cannot find instructor");
        return false;
    }
    if (!LocateSID(lessonSID)) {
        ErrorMsg("Cannot find lesson");
        return false;
    }
    TMiniDiary* diary = TheDiary();
    if (!diary) return false;
    TDataSet* ds = DataSet();
    const TBookmark position = ds->GetBookmark();
    const bool shown = diary->ScrollInView(LsnDate->AsDateTime(), THMTime(LsnTime->AsInteger()));
    if (!shown) ErrorMsg(LastJixError);
    try {
        if (!position.empty() && ds->BookmarkValid(position)) ds->GotoBookmark(position);
    } catch (const std::exception&) {
        LocateSID(lessonSID);
    }
    return shown;
}

bool OTbLsn::GotoLessonAndEdit(int ovuID, const AnsiString& lessonSID) {
    // The booking page's answer: whether it changed anything.
    if (!GotoLesson(ovuID, lessonSID)) return false;
    return DiaryNeighbour().EditBooking();
}

// ---------------------------------------------------------------------------------------------- overlaps

bool OTbLsn::ListOverlaps(const AnsiString& skipSID, TDateTime date, THMTime start, THMTime duration, bool ask) {
    TAutoBusy busy(crHourGlass);
    BeginUpdate(true);
    const int s = start.Minutes(), e = SpanEnd(s, duration.Minutes());
    const double day = std::floor(date);
    TDataSet* ds = DataSet();
    // The rows of the date are walked in the primary index's order, from the first of them: a key search
    // on (instructor, date) rather than a filter, which the engine would have to compile and apply anew for
    // every span. A filter in force meanwhile is off for the walk and back afterwards.
    const bool filtered = ds->Filtered();
    bool found = false;
    int clashStart = 0, clashEnd = 0;
    try {
        if (filtered) ds->SetFiltered(false);
        auto* table = dynamic_cast<TVANTORTable*>(ds);
        const int ovuID = TbOvu && TbOvu->DataSet() ? TbOvu->OvuID->AsInteger() : OvuID->AsInteger();
        if (table && !ds->IsEmpty()) {
            table->FindNearest({Variant(ovuID), Variant::FromDateTime(day)});
            for (; !ds->Eof() && std::floor(LsnDate->AsDateTime()) == day; ds->Next()) {
                if (SIDField->AsString() == skipSID) continue;
                const int rs = LsnTime->AsInteger(), re = SpanEnd(rs, Dura->AsInteger());
                if (re > s && rs < e) {
                    found = true;
                    clashStart = rs;
                    clashEnd = re;
                    break;
                }
            }
        }
    } catch (...) {
        if (filtered) ds->SetFiltered(true);
        EndUpdate(true);
        throw;
    }
    if (filtered) ds->SetFiltered(true);
    if (found && ask &&
        DiaryNeighbour().AskAcceptOverlap(FormatDateTime(Global.DateFormats[dfMedium], date), MinutesToHours(clashStart),
                                          MinutesToHours(clashEnd), MinutesToHours(s), MinutesToHours(e)))
        found = false;
    EndUpdate(true);
    return found;
}

// ---------------------------------------------------------------------------------------------- re-sending

int OTbLsn::Resynchronise(const TPeriod& period, AnsiString& message) {
    TAutoBusy busy(crHourGlass);
    const int count = DataSet()->RecordCount();
    MakeProgress("Re-synchronising, please wait", TbOvu->GetFullName(), count + std::max(3, count / 3));
    TMiniDiary* diary = TheDiary();
    const bool wasLocked = diary && diary->LoadingLocked;
    if (diary) diary->LoadingLocked = true;
    const Byte oldMode = Switchboard.Mode;
    Switchboard.Mode = sm_SaveNetRecord;
    int result = 0;
    try {
        if (!TbOvu->ReplicateRecord(message)) {
            result = -1;
        } else {
            result = 1;
            const TDateTime date = diary ? diary->GetDate() : Date();
            const THMTime time = diary ? diary->GetTime() : THMTime();
            FilterPeriod(period);
            SetChangeKind('N');
            TDataSet* ds = DataSet();
            for (ds->First(); !ds->Eof(); ds->Next()) {
                if (!ReplicateRecord(message)) {
                    result = -1;
                    break;
                }
                ++result;
                StepProgress(1, false);
            }
            ClearPeriodFilter();
            if (diary) {
                diary->ResetDate(date);
                diary->SetTime(time);
            }
        }
    } catch (const std::exception& e) {
        result = -1;
        message = MessageOf(e);
    }
    Switchboard.Mode = oldMode;
    if (diary) diary->LoadingLocked = wasLocked;
    DmPause(250);
    EndProgress();
    return result;
}

// ---------------------------------------------------------------------------------------------- templates

AnsiString OTbLsn::FieldTextOrSpace(TField* field) {
    if (!field || field->IsNull()) return "&nbsp;";
    return HtmlEscape(field->DisplayText());
}

AnsiString OTbLsn::FillLessonTemplate(const AnsiString& templateText) {
    AnsiString text = templateText;
    ReplaceFirst(text, "[LsnDate]", FormatDateTime(Global.DateFormats[dfMedium], LsnDate->AsDateTime()));
    ReplaceFirst(text, "[Pickup]", FieldTextOrSpace(LsnTime));
    ReplaceFirst(text, "[LsnTime]", FieldTextOrSpace(IsTest() ? TestTime : LsnTime));
    ReplaceFirst(text, "[Duration]", FieldTextOrSpace(Dura));
    ReplaceFirst(text, "[LsnKind]", FieldTextOrSpace(LsnKind));
    ReplaceFirst(text, "[Status]", FieldTextOrSpace(Status));
    TStringList pupils, home, work, mobile;
    TDataSet* grp = TbGrp && TbGrp->DataSet() && TbGrp->DataSet()->Active() ? TbGrp->DataSet() : nullptr;
    if (grp) {
        TExportNeighbour& html = ExportNeighbour();
        for (grp->First(); !grp->Eof(); grp->Next()) {
            pupils.Add(Format("%s - %s/%s", {HtmlEscape(TbGrp->PupName->AsString()),
                                             html.FormatHtmlMoney(TbGrp->Charge->DisplayText()),
                                             html.FormatHtmlMoney(TbGrp->IFee->DisplayText())}));
            if (TbPup && TbPup->LocateSID(TbGrp->PupSID->AsString())) {
                home.Add(FieldTextOrSpace(TbPup->TelH));
                work.Add(FieldTextOrSpace(TbPup->TelW));
                mobile.Add(FieldTextOrSpace(TbPup->TelM));
            } else {
                home.Add("&nbsp;");
                work.Add("&nbsp;");
                mobile.Add("&nbsp;");
            }
        }
    }
    auto joined = [](const TStringList& lines) {
        AnsiString result;
        for (int i = 0; i < lines.Count(); ++i) result += (i ? "<br>" : "") + lines[i];
        return result;
    };
    ReplaceFirst(text, "[Pupil - Charge/Paid]", joined(pupils));
    ReplaceFirst(text, "[Home Tel]", joined(home));
    ReplaceFirst(text, "[Work Tel]", joined(work));
    ReplaceFirst(text, "[Mobile]", joined(mobile));
    return text;
}
