// The Lessons and Groups tables: bookings, the pupils of each booking with their charges and payments,
// the deletion of a whole booking, the lesson records the week grid reads, the pupil hours counter and
// the pupil-lessons view.

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/dm_week_rows.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/dataset/db_consts.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/dlg_msgbox.h"
#include "shell/money_seam.h"

namespace {

// A charge for `from` minutes turned into the charge for `to` minutes at the same rate, cut at thousandths
// as a fee is.
Currency ChargeForMinutes(Currency charge, int from, int to) {
    const __int128 thousandths = static_cast<__int128>(charge.Raw()) * to / (static_cast<__int128>(from) * 10);
    return Currency::FromRaw(static_cast<Int64>(thousandths * 10));
}

Integer WholeDay(TField* date) {
    return date->IsNull() ? 0 : Integer(std::floor(date->AsDateTime()));
}

AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

// The four edit handlers of a dataset, taken off while another table's rule posts it.
struct TSavedHandlers {
    TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforePost, AfterPost;
    void Take(TDataSet* d) {
        BeforeEdit = std::exchange(d->BeforeEdit, nullptr);
        AfterEdit = std::exchange(d->AfterEdit, nullptr);
        BeforePost = std::exchange(d->BeforePost, nullptr);
        AfterPost = std::exchange(d->AfterPost, nullptr);
    }
    void Restore(TDataSet* d) {
        d->BeforeEdit = BeforeEdit;
        d->AfterEdit = AfterEdit;
        d->BeforePost = BeforePost;
        d->AfterPost = AfterPost;
    }
};

const char* const kPayKinds = "Cash;Prepaid;Prepaid/Holding;Top-up;Refund";

const char* const kWeekIndexFields = "LsnOvuID;LsnDate;LsnTime";

bool TableHasIndex(TVANTORTable* table, const AnsiString& name) {
    TStringList names;
    table->GetIndexNames(names);
    for (int i = 0; i < names.Count(); ++i)
        if (SameText(names[i], name)) return true;
    return false;
}

// Points the closed table component at the same session, database and table as the dataset.
void SameTable(TVANTORTable* of, TVANTORTable& table) {
    table.SetSessionName(of->SessionName());
    table.SetDatabaseName(of->DatabaseName());
    table.SetTableName(of->TableName());
}

// One Groups row as the week grid's lesson record needs it.
struct TWeekRow {
    AnsiString LsnSID, SID, PupSID, InvSID, CbSID;
    int Order = 0;
    int PayKind = 0;
    Currency Charge;
    bool Released = false; // a payment was released for the row
    Integer Day = 0;       // the lesson's day and time, as the row carries them
    int Time = 0;
};

// A pupil's hours up to the first lesson of the week the pupil is the first pupil of.
struct TWeekHours {
    Integer Day = 0;
    int Time = 0;
    int Minutes = -1;
};

// The week grid's reader of the Groups table's week index: a second dataset on the table, owned by the
// Groups table object's dataset (so it goes when that does), holding the rows of the last week it read,
// by lesson key, each lesson's rows in the order of the lesson index.
class TGroupsWeekReader;
// The reader last found or made, so that the two or three asks of each lesson of a week need not search
// the Groups dataset's components by name; it forgets itself when it goes.
TGroupsWeekReader* gLastWeekReader = nullptr;

class TGroupsWeekReader : public TVANTORTable {
public:
    explicit TGroupsWeekReader(TComponent* owner) : TVANTORTable(owner) {}
    ~TGroupsWeekReader() override {
        if (gLastWeekReader == this) gLastWeekReader = nullptr;
    }
    bool HasIndex = false;
    bool WeekLoaded = false;
    int WeekOvuID = 0;
    Integer WeekFirst = 0, WeekLast = -1;
    std::map<AnsiString, std::vector<TWeekRow>> WeekRows;
    // The hours of the week's pupils, read together at the first count of the week (HoursRead).
    bool HoursRead = false;
    std::map<AnsiString, TWeekHours> WeekHours;
};

const char* const kWeekReaderName = "GroupsWeekReader";

// The reader of the diary's Groups table, made at the first week read.
TGroupsWeekReader* WeekReader(bool make) {
    TVANTORTable* groups = TbGrp ? TbGrp->DataSet() : nullptr;
    if (!groups || !groups->Active()) return nullptr;
    // Only the reader of this Groups dataset will do: another dataset (the table opened again) has its own.
    if (gLastWeekReader && gLastWeekReader->Owner() == groups) return gLastWeekReader;
    if (auto* reader = dynamic_cast<TGroupsWeekReader*>(groups->FindComponent(kWeekReaderName)))
        return gLastWeekReader = reader;
    if (!make) return nullptr;
    auto* reader = new TGroupsWeekReader(groups);
    reader->SetName(kWeekReaderName);
    SameTable(groups, *reader);
    reader->SetReadOnly(true);
    reader->HasIndex = TableHasIndex(groups, GroupsWeekIndex);
    return gLastWeekReader = reader;
}

// Drops the kept week: after every change of Groups or Lessons rows and before each week load.
void ForgetWeekRows() {
    if (TGroupsWeekReader* reader = WeekReader(false)) {
        reader->WeekLoaded = false;
        reader->WeekRows.clear();
        reader->HoursRead = false;
        reader->WeekHours.clear();
    }
}

bool LoadWeekRows(TGroupsWeekReader& t, int ovuID, Integer firstDay) {
    t.WeekLoaded = false;
    t.WeekRows.clear();
    t.HoursRead = false;
    t.WeekHours.clear();
    try {
        if (!t.Active()) {
            t.SetIndexName(GroupsWeekIndex);
            t.Open();
        }
        t.SetRange({Variant(ovuID), Variant::FromDateTime(firstDay)}, {Variant(ovuID), Variant::FromDateTime(firstDay + 6)});
        TField* lessonKey = t.FieldByName("LsnSID");
        TField* key = t.FieldByName("SID");
        TField* pupil = t.FieldByName("PupSID");
        TField* invoice = t.FieldByName("InvSID");
        TField* chargeback = t.FieldByName("CbSID");
        TField* order = t.FieldByName("Order");
        TField* payKind = t.FieldByName("PayKind");
        TField* charge = t.FieldByName("Charge");
        TField* paidOut = t.FieldByName("SPaidOut");
        TField* date = t.FieldByName("LsnDate");
        TField* time = t.FieldByName("LsnTime");
        for (t.First(); !t.Eof(); t.Next()) {
            TWeekRow row;
            row.LsnSID = lessonKey->AsString();
            row.SID = key->AsString();
            row.PupSID = pupil->AsString();
            row.InvSID = invoice->AsString();
            row.CbSID = chargeback->AsString();
            row.Order = order->AsInteger();
            row.PayKind = payKind->AsInteger();
            row.Charge = charge->AsCurrency();
            row.Released = !paidOut->IsNull() && paidOut->AsCurrency() != Currency();
            row.Day = Integer(std::floor(date->AsDateTime()));
            row.Time = time->AsInteger();
            t.WeekRows[row.LsnSID].push_back(std::move(row));
        }
    } catch (const std::exception&) {
        // This week is read lesson by lesson; the reader opens again at the next one.
        try {
            t.Close();
        } catch (const std::exception&) {
        }
        t.WeekRows.clear();
        return false;
    }
    // The lesson index's order of each lesson's rows: order number, then row key.
    for (auto& [lessonSID, rows] : t.WeekRows)
        std::sort(rows.begin(), rows.end(), [](const TWeekRow& a, const TWeekRow& b) {
            return a.Order != b.Order ? a.Order < b.Order : a.SID < b.SID;
        });
    t.WeekOvuID = ovuID;
    t.WeekFirst = firstDay;
    t.WeekLast = firstDay + 6;
    t.WeekLoaded = true;
    return true;
}

// Fills the lesson record's pupils, invoice, chargeback and payment kind from the week's rows of the week
// index, as OTbGrp::CollectLessonGroup does from the lesson's own range, and its charge from their sum.
// False when the rows must come from the lesson's own range: no week index, or a lesson other than a DNB
// period (kind 2, the one booking without pupil rows of its own) without rows in the week's range.
bool CollectWeekLessonGroup(TLesson& lesson, int ovuID) {
    TGroupsWeekReader* reader = WeekReader(true);
    if (!reader || !reader->HasIndex) return false;
    const Integer day = Integer(std::floor(lesson.LsnDate));
    if (!reader->WeekLoaded || ovuID != reader->WeekOvuID || day < reader->WeekFirst || day > reader->WeekLast)
        if (!LoadWeekRows(*reader, ovuID, day)) return false;
    static const std::vector<TWeekRow> none;
    const auto found = reader->WeekRows.find(lesson.LsnSID);
    const std::vector<TWeekRow>& rows = found == reader->WeekRows.end() ? none : found->second;
    if (rows.empty() && lesson.LsnKind != 2) return false;
    Currency total;
    lesson.PayKind = 0;
    lesson.InvSID.clear();
    lesson.CbSID.clear();
    lesson.Pupils.Clear();
    const std::size_t nameSize = std::size_t(TbGrp->PupName ? TbGrp->PupName->Size() : 41);
    for (const TWeekRow& row : rows) {
        total += row.Charge;
        // The name as the row's calculated field holds it.
        const AnsiString name = TbPup && !row.PupSID.empty() ? TbPup->LookupName(row.PupSID) : AnsiString();
        AddGroupItem(lesson.Pupils, name.substr(0, nameSize), row.PupSID, row.SID);
        if (lesson.PayKind == 0) lesson.PayKind = Word(row.PayKind == 2 || row.Released ? 2 : row.PayKind);
        if (lesson.InvSID.empty()) lesson.InvSID = row.InvSID;
        if (lesson.CbSID.empty()) lesson.CbSID = row.CbSID;
    }
    lesson.Charge = total;
    return true;
}

// The hours of the lesson's first pupil up to the lesson, when the week's rows were read through the week
// index: at the week's first count, the hours of every pupil who is first in a lesson of the week are read
// together, up to that pupil's first such lesson, in one read of the pupil index (the rows of the pupils lie
// scattered over the table; read together, their memory arrives at once). A lesson with another bound
// (a pupil counted first at a later lesson) is not answered here. False when not answered.
bool WeekHoursOf(const AnsiString& pupil, const TLesson& lesson, int& minutes) {
    TGroupsWeekReader* reader = WeekReader(false);
    if (!reader || !reader->WeekLoaded || !LkPUL) return false;
    const Integer day = Integer(std::floor(lesson.LsnDate));
    if (day < reader->WeekFirst || day > reader->WeekLast) return false;
    if (!reader->HoursRead) {
        reader->HoursRead = true;
        for (const auto& [lessonSID, rows] : reader->WeekRows) {
            if (rows.empty() || rows.front().PupSID.empty()) continue;
            const TWeekRow& first = rows.front();
            auto [at, added] = reader->WeekHours.try_emplace(first.PupSID, TWeekHours{first.Day, first.Time, -1});
            if (!added && std::make_pair(first.Day, first.Time) < std::make_pair(at->second.Day, at->second.Time))
                at->second = TWeekHours{first.Day, first.Time, -1};
        }
        std::vector<RLkPUL::TPupilBound> bounds;
        bounds.reserve(reader->WeekHours.size());
        for (const auto& [pupSID, hours] : reader->WeekHours) bounds.push_back({pupSID, hours.Day, hours.Time});
        std::vector<int> read;
        if (!LkPUL->MinutesUntilMany(bounds, read)) {
            reader->WeekHours.clear();
            return false;
        }
        std::size_t i = 0;
        for (auto& [pupSID, hours] : reader->WeekHours) hours.Minutes = read[i++];
    }
    const auto found = reader->WeekHours.find(pupil);
    if (found == reader->WeekHours.end() || found->second.Day != day || found->second.Time != lesson.LsnTime.Minutes())
        return false;
    minutes = found->second.Minutes;
    return true;
}

// Whether TNetTable::SaveNetRecord would store a record of the table's current row now (the owner aside):
// the same test it makes first, asked before a lesson package (the lesson's rows, pupils and invoices) is
// built for nothing.
bool StoresNetRecords(TTableBase& table) {
    return table.Snapshot() && !DataDmNeighbour().NoTracking() && table.SIDField &&
           !table.SIDField->AsString().empty() && Switchboard.Mode != sm_None;
}

} // namespace

std::function<AnsiString(const AnsiString& html)> OnInvoicedLessonQuestion;

bool NewLessonPupilCounted = false;

void AddGroupsWeekIndex() {
    if (!SESN || !SESN->IsLocalSession() || !SESN->DBvantor || (DbUsers && !DbUsers->rCanEdit())) return;
    // Read and built through the default session on the diary's folder: the diary's own database keeps
    // every table it opened open, and the engine adds an index only through an exclusive open, which fails
    // while any dataset (of this program or another) has the table open; then the table stays as it is.
    const AnsiString folder = DelSlash(SESN->DBvantor->Directory());
    if (folder.empty()) return;
    {
        TVANTORTable table;
        table.SetSessionName(AnsiString());
        table.SetDatabaseName(folder);
        table.SetTableName("Groups");
        try {
            if (!TableHasIndex(&table, GroupsWeekIndex)) {
                table.SetExclusive(true);
                table.Open();
                table.AddIndex(GroupsWeekIndex, kWeekIndexFields, TIndexOptions{});
            }
        } catch (const std::exception&) {
            // No table yet (it is made with the index), or another dataset holds it.
        }
        try {
            table.Close();
        } catch (const std::exception&) {
        }
    }
    // The default session would keep the folder's database, and so the table, open.
    if (TVANTORSession* session = Session()) session->DropConnections();
}

bool GroupsHaveWeekIndex() {
    TVANTORTable* groups = TbGrp ? TbGrp->DataSet() : nullptr;
    return groups && groups->Active() && TableHasIndex(groups, GroupsWeekIndex);
}

// ---------------------------------------------------------------------------------------------- group items

void AddGroupItem(TGroupList& list, const AnsiString& name, const AnsiString& pupSID, const AnsiString& grpSID) {
    list.Add(name + '\x01' + pupSID + '\x02' + grpSID);
}

namespace {
AnsiString ItemPart(const TGroupList& list, int index, int part) {
    if (index < 0 || index >= list.Count()) return AnsiString();
    const AnsiString& item = list[index];
    const std::size_t a = item.find('\x01');
    if (part == 0) return item.substr(0, a);
    if (a == AnsiString::npos) return AnsiString();
    const std::size_t b = item.find('\x02', a + 1);
    if (b == AnsiString::npos) return AnsiString();
    return part == 1 ? item.substr(a + 1, b - a - 1) : item.substr(b + 1);
}
} // namespace

AnsiString GroupItemName(const TGroupList& list, int index) {
    return ItemPart(list, index, 0);
}
AnsiString GroupItemPupSID(const TGroupList& list, int index) {
    return ItemPart(list, index, 1);
}
AnsiString GroupItemGrpSID(const TGroupList& list, int index) {
    return ItemPart(list, index, 2);
}

// ---------------------------------------------------------------------------------------------- BTbLsn

BTbLsn::BTbLsn(bool events) : TNetTable("Lessons", "Lesson") {
    SetOptions(0, events, 2, 'L', 'L');
}

void BTbLsn::DefineFields() {
    TDataSet* ds = DataSet();
    OvuID = New_TIntegerField(fkData, ds, "OvuID", " Instructor No.", 0, 0);
    LsnDate = New_TDateField(fkData, ds, "LsnDate", "Date", "");
    LsnTime = New_THMTimeField(fkData, ds, "LsnTime", "Time", 0, 1425);
    SIDField = New_TStringField(fkData, ds, "SID", " Lesson ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    TestTime = New_THMTimeField(fkData, ds, "TestTime", "Test Time", 0, 1425);
    Dura = New_THMTimeField(fkData, ds, "Dura", "Duration", 15, 1425);
    LsnKind = New_TEnumField(fkData, ds, "LsnKind", "Booking Type", "Lesson;Test;DNB");
    Flags = New_TFlagsField(fkData, ds, "Flags", " Flags", "Locked;Need Update;Online Update;Lock Connection");
    Status = New_TEnumField(fkData, ds, "Status", "Status", "Booked;Cancelled");
    Course = New_TStringField(fkData, ds, "Course", "Course", 50);
    Subject = New_TStringField(fkData, ds, "Subject", "Subject", 120);
    MemoField = New_TMemoField(fkData, ds, "Memo", "Instructor's Comments", 240);
    DefineIndexes();
}

void BTbLsn::DefineIndexes() {
    TDataSet* ds = DataSet();
    Dat::AddIndexDefs(ds, "Index1", "OvuID;LsnDate;LsnTime;SID", TIndexOptions{ixPrimary, ixUnique});
    Dat::AddIndexDefs(ds, "IndexSID", "SID", TIndexOptions{});
}

void BTbLsn::RefreshViews() {
    DataDmNeighbour().RefreshList('L');
}

void BTbLsn::AfterRefresh() {
    TAutoBusy busy(crHourGlass);
    ForgetWeekRows();
    RefreshViews();
    if (TbGrp && TbGrp->DataSet()) TbGrp->Refresh();
}

void BTbLsn::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    if (OvuID->IsNull()) {
        TNetTable::GetNetOwner(account, ovuID);
        return;
    }
    account = DataDmNeighbour().GetInstructorAccount(OvuID->AsInteger());
    ovuID = IntToStr(OvuID->AsInteger());
}

bool BTbLsn::IsLesson() {
    return LsnKind->AsInteger() == 0;
}
bool BTbLsn::IsTest() {
    return LsnKind->AsInteger() == 1;
}
bool BTbLsn::IsDNB() {
    return LsnKind->AsInteger() == 2;
}

bool BTbLsn::DeleteLesson(const AnsiString& lessonSID, TTableBase* groups, bool interactive, TTableBase*) {
    TDataSet* grp = groups ? groups->DataSet() : nullptr;
    if (!grp || !Dat::GetMasterSource(grp)) {
        ErrorMsg("Error! Cannot delete lessons, Groups Master is null");
        return false;
    }
    TAutoBusy busy(crAppStart);
    if (!LocateSID(lessonSID)) return true;
    bool result = true;
    TField* invSID = grp->FindField("InvSID");
    TField* cbSID = grp->FindField("CbSID");
    for (grp->First(); !grp->Eof(); grp->Next()) {
        if (!invSID->AsString().empty()) {
            if (!interactive) {
                LastJixError = "Cannot delete invoiced lesson";
                result = false;
                break;
            }
            const AnsiString html =
                "<H1>An invoice has been found for this lesson</H1>Please select one of the following options:"
                "<ul><li><a href=\"#See\">See the invoice</a></li><li><a href=\"#Del\">Delete the lesson</a></li>"
                "<li><a href=\"#Abort\">Cancel operation</a></li></ul>";
            const AnsiString answer =
                OnInvoicedLessonQuestion ? OnInvoicedLessonQuestion(html) : ShowHtmlMessage(html, 500, 360);
            if (answer == "#See") MoneyNeighbour().ShowInvoice(invSID->AsString());
            if (answer != "#Del") {
                result = false;
                break;
            }
        }
        if (!cbSID->AsString().empty()) {
            if (!interactive) {
                LastJixError = "Cannot delete chargeback lesson";
                result = false;
                break;
            }
            if (!WarningYN("Are you sure you want to delete chargeback lesson?")) result = false;
        }
    }
    if (!result) return false;

    const TDateTime date = LsnDate->AsDateTime();
    TStringList keys;
    TDataNetNeighbour& net = DataNetNeighbour();
    if (!net.LockRecord(lessonSID, this, true)) return false;
    if (!net.LockLessonGroup(keys, groups)) {
        net.UnlockRecord(lessonSID);
        return false;
    }
    const bool wasMuted = net.LanMute;
    net.LanMute = true;
    // The Groups rows and the lesson go in one transaction over the two tables: a booking is never left
    // with some of its pupils, charges or payments gone.
    auto* database = dynamic_cast<TVANTORDBDataSet*>(DataSet())->Database();
    bool inTransaction = false;
    try {
        database->StartTransaction({TableName(), groups->TableName()});
        inTransaction = true;
    } catch (const std::exception& e) {
        LastJixError = FmtECode("DAT-2620", MessageOf(e));
    }
    bool groupsGone = false;
    if (inTransaction) {
        DataDmNeighbour().SetNoTracking(true);
        groupsGone = true;
        grp->First();
        while (!grp->IsEmpty()) {
            if (!groups->Delete(!interactive)) {
                groupsGone = false;
                break;
            }
        }
        DataDmNeighbour().SetNoTracking(false);
    }
    result = false;
    if (groupsGone) {
        DataDmNeighbour().ForgetMonth(date);
        fHoldDeletion = true;
        result = LocateSID(lessonSID) && Delete(false);
        fHoldDeletion = false;
        if (result) result = Dat::CommitTransaction(database);
    } else {
        LastJixError = "Cannot delete this lesson. Please try again";
        if (interactive) Warning(LastJixError);
    }
    if (!result && inTransaction) {
        if (Dat::InTransaction(database)) Dat::Rollback(database);
        fPendingDeletion.reset();
        try {
            DataSet()->Refresh();
            LocateSID(lessonSID);
            grp->Refresh();
        } catch (const std::exception&) {
        }
    }
    if (result) StorePendingDeletion();
    net.UnlockRecordList(keys);
    net.LanMute = wasMuted;
    net.UnlockRecord(lessonSID);
    if (result) net.NotifyLessonsChanged('L', date);
    return result;
}

void BTbLsn::StorePendingDeletion() {
    if (!fPendingDeletion) return;
    const TPendingDeletion d = *fPendingDeletion;
    fPendingDeletion.reset();
    if (fAudit)
        fAudit->SaveNetRecord("Deleted", d.Version, d.Account, AnsiString(), d.Owner, "0", d.Record, Netrec::ntDelete);
}

// ---------------------------------------------------------------------------------------------- DTbLsn

void DTbLsn::LinkToMaster(bool link) {
    if (link)
        Dat::ConnectToMaster(DataSet(), "OvuID", DataDmNeighbour().DsOvu(), "OvuID");
    else
        Dat::ConnectToMaster(DataSet(), "OvuID", nullptr, "");
}

// ---------------------------------------------------------------------------------------------- hours cache

TPupHoursCountCache::TPupHoursCountCache() : DTbLsn(true) {
    fHoursCache.SetCapacity(20);
    fHoursCache.SetSorted(true);
    fHoursCache.SetDuplicates(dupIgnore);
}

void TPupHoursCountCache::ClearCache() {
    ForgetWeekRows();
    fHoursCache.Clear();
    fRangeQueries = 0;
    fWeekHoursAnswers = 0;
    RefreshIfStale();
}

void TPupHoursCountCache::GetLesson(TLesson& lesson, bool extras, bool hours, bool pupilTexts) {
    lesson.LsnSID = SIDField->AsString();
    lesson.LsnDate = LsnDate->AsDateTime();
    lesson.LsnTime = LsnTime->AsInteger();
    lesson.TestTime = TestTime->AsInteger();
    lesson.Dura = Dura->AsInteger();
    lesson.LsnKind = Word(LsnKind->AsInteger());
    lesson.Flags = Word(Flags->AsInteger());
    lesson.Status = Word(Status->AsInteger());
    lesson.Course = Course->AsString();
    lesson.Subject = Subject->AsString();
    lesson.HoursCount = -1;
    if (!TbGrp) {
        lesson.Charge = Currency();
        lesson.Pupils.Clear();
    } else if (!extras || !DataSet()->ControlsDisabled()) {
        lesson.Charge = TbGrp->CollectLessonGroup(lesson);
    } else if (!CollectWeekLessonGroup(lesson, OvuID->AsInteger())) {
        // The week grid walks its lessons with the links of the Lessons table held, so that the Groups
        // table does not follow every lesson; the lesson's rows come from the week's range of the week
        // index, or else the Groups table is ranged on the lesson here, as its link would.
        TbGrp->DataSet()->SetRange({Variant(lesson.LsnSID)}, {Variant(lesson.LsnSID)});
        lesson.Charge = TbGrp->CollectLessonGroup(lesson);
    }
    if (lesson.Pupils.Count() == 0) {
        AddGroupItem(lesson.Pupils, "<No Pupil>", AnsiString(), AnsiString());
        return;
    }
    if (!extras) return;
    if (hours) CountPupilHours(lesson);
    if (pupilTexts) FillPupilDetails(lesson);
}

void TPupHoursCountCache::CountPupilHours(TLesson& lesson) {
    if (lesson.Status == 1 && lesson.Charge == Currency()) return;
    if (GroupItemName(lesson.Pupils, 0).empty()) return;
    const AnsiString pupil = GroupItemPupSID(lesson.Pupils, 0);
    const int at = fHoursCache.IndexOf(pupil);
    if (at >= 0) {
        lesson.HoursCount = fHoursCache.GetInteger(at) + lesson.Dura.Minutes();
        fHoursCache.PutInteger(at, lesson.HoursCount);
        return;
    }
    if (!LkPUL || !LkPUL->DataSet()) return;
    ++fRangeQueries;
    int minutes = -1;
    if (WeekHoursOf(pupil, lesson, minutes)) {
        ++fWeekHoursAnswers;
    } else if (!LkPUL->MinutesUntil(pupil, lesson.LsnTime.Minutes(), lesson.LsnDate, minutes)) {
        LkPUL->SetPupilUntil(pupil, lesson.LsnTime.Minutes(), lesson.LsnDate);
        // The running balance at the range's last row is the range's total.
        if (!LkPUL->DataSet()->IsEmpty()) minutes = LkPUL->LsnDura->Sum();
    }
    if (minutes < 0) return;
    lesson.HoursCount = minutes;
    fHoursCache.AddInteger(pupil, lesson.HoursCount);
}

void TPupHoursCountCache::FillPupilDetails(TLesson& lesson) {
    if (lesson.Pupils.Count() == 0 || GroupItemName(lesson.Pupils, 0).empty()) return;
    if (TbPup && TbPup->DataSet()) TbPup->GetAvatarText(GroupItemPupSID(lesson.Pupils, 0), lesson);
}

// ---------------------------------------------------------------------------------------------- ETbLsn

void ETbLsn::HookEvents() {
    TPupHoursCountCache::HookEvents();
    if (TMiniDiary* diary = DataDmNeighbour().Diary()) diary->SetTbLsn(DataSet());
}

void ETbLsn::BeforeEdit(TDataSet* dataSet) {
    TPupHoursCountCache::BeforeEdit(dataSet);
    fRememberedDay = WholeDay(LsnDate);
}

void ETbLsn::OnNewRecord(TDataSet*) {
    if (TbOvu && TbOvu->DataSet() && TbOvu->DataSet()->Active()) OvuID->SetAsInteger(TbOvu->OvuID->AsInteger());
    Status->SetAsInteger(0);
    fRememberedDay = 0;
}

void ETbLsn::BeforePost(TDataSet* dataSet) {
    TPupHoursCountCache::BeforePost(dataSet);
    Flags->SetAsInteger(Flags->AsInteger() | 2);
    const int start = LsnTime->AsInteger(), duration = Dura->AsInteger();
    if (DurationWithinDay(start, duration) != duration) Dura->SetAsInteger(DurationWithinDay(start, duration));
}

void ETbLsn::BeforeDelete(TDataSet* dataSet) {
    fPendingDeletion.reset();
    TPupHoursCountCache::BeforeDelete(dataSet);
    if (!fAudit || Switchboard.Mode < sm_SaveNetRecord) return;
    AnsiString account, owner;
    GetNetOwner(account, owner);
    if (owner == "0") return;
    const AnsiString current = TbOvu && TbOvu->DataSet() ? TbOvu->GetCurrentAccount() : AnsiString();
    const AnsiString key = AnsiString("OVU_account") + RecNameSep + current + RecFieldSep + "SID" + RecNameSep +
                           SIDField->AsString() + RecFieldSep;
    // The record is made while the row is still there and stored once the delete went through.
    TPendingDeletion d;
    d.Record = fAudit->FmtAudiRecord(ChangeKind(), DataDmNeighbour().AuditAuthor(), key);
    d.Version = IntToStr(VERField->AsInteger());
    d.Account = account;
    d.Owner = owner;
    fPendingDeletion = d;
}

void ETbLsn::AfterDelete(TDataSet* dataSet) {
    TPupHoursCountCache::AfterDelete(dataSet);
    ForgetWeekRows();
    if (!fHoldDeletion) StorePendingDeletion();
}

void ETbLsn::AfterPost(TDataSet* dataSet) {
    ForgetWeekRows();
    const Integer day = WholeDay(LsnDate);
    const int start = LsnTime->AsInteger(), duration = Dura->AsInteger(), ovuID = OvuID->AsInteger();
    // The booked days of the month the lesson is in now, and of the month it left.
    DataDmNeighbour().ForgetMonth(TDateTime(day));
    if (fRememberedDay != 0 && fRememberedDay != day) DataDmNeighbour().ForgetMonth(TDateTime(fRememberedDay));
    // A booked lesson that grew or shrank is charged for its new length at each pupil's own rate (a fee
    // of the row's charge for the minutes it had): a test's fee, a chargeback's amount, a cancelled
    // lesson's charge and a row without a charge stay as they are.
    const bool timeCharged = LsnKind->AsInteger() == LsnKindLesson && Status->AsInteger() == LsnStatusBooked;
    TDataSet* grp = TbGrp ? TbGrp->DataSet() : nullptr;
    if (grp && grp->Active() && !grp->IsEmpty()) {
        TStringList errors;
        const TDataSetNotifyEvent afterPost = std::exchange(grp->AfterPost, nullptr);
        TbGrp->BeginUpdate(true);
        auto finish = [&] {
            if (!TbGrp->EndUpdate(true)) TbGrp->AfterRefresh();
            grp->AfterPost = afterPost;
        };
        try {
            const AnsiString lessonSID = SIDField->AsString();
            for (grp->First(); !grp->Eof(); grp->Next()) {
                // In a bulk walk the Groups table does not follow the lesson: rows of another lesson are
                // never given this lesson's date and time.
                if (TbGrp->LsnSID->AsString() != lessonSID) continue;
                if (WholeDay(TbGrp->LsnDate) == day && TbGrp->LsnTime->AsInteger() == start &&
                    TbGrp->LsnDura->AsInteger() == duration && TbGrp->LsnOvuID->AsInteger() == ovuID)
                    continue;
                const int charged = TbGrp->LsnDura->AsInteger();
                const bool recharge = timeCharged && charged > 0 && charged != duration &&
                                      TbGrp->CbSID->AsString().empty() && TbGrp->Charge->AsCurrency() != Currency();
                try {
                    if (!TbGrp->Edit(false)) continue;
                    if (recharge) TbGrp->Charge->SetAsCurrency(ChargeForMinutes(TbGrp->Charge->AsCurrency(), charged, duration));
                    if (TbGrp->Post(false)) {
                        if (TAudit* audit = TbGrp->Snapshot())
                            audit->SaveAuditRec(audit->FmtAudiRecord('A', DataDmNeighbour().AuditAuthor()));
                    }
                } catch (const std::exception& e) {
                    errors.Add(MessageOf(e));
                }
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
        if (errors.Count() > 0) ErrorMsg(TrimRight(errors.Text()));
    }
    TPupHoursCountCache::AfterPost(dataSet);
}

void ETbLsn::BroadcastChange() {
    DataNetNeighbour().NotifyLessonsChanged('L', LsnDate->AsDateTime());
}

bool ETbLsn::SendNetRecord(bool) {
    // The package reads the lesson's rows, pupils and invoices: only made when it is stored.
    if (!StoresNetRecords(*this)) return false;
    return SaveNetRecord(SIDField->AsString(), BuildLessonPackage(ChangeKind()), IntToStr(VERField->AsInteger()));
}

// ---------------------------------------------------------------------------------------------- BTbGrp

BTbGrp::BTbGrp(bool events) : TNetTable("Groups", "Lesson") {
    SetOptions(1, events, 3, 'L', 'G');
}

void BTbGrp::DefineFields() {
    TDataSet* ds = DataSet();
    LsnSID = New_TStringField(fkData, ds, "LsnSID", " Lesson ID", 29);
    Order = New_TSmallintField(fkData, ds, "Order", " Order", 0, 0);
    SIDField = New_TStringField(fkData, ds, "SID", " Record ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    PupSID = New_TStringField(fkData, ds, "PupSID", "Pupil ID", 29);
    InvSID = New_TStringField(fkData, ds, "InvSID", "Invoice No.", 29);
    CbSID = New_TStringField(fkData, ds, "CbSID", "Chargeback ID", 29);
    PayKind = New_TEnumField(fkData, ds, "PayKind", "Payment Kind", kPayKinds);
    Charge = New_TSumMoneyField(fkData, ds, "Charge", "Charge", 0, 9999);
    IFee = New_TSumMoneyField(fkData, ds, "IFee", "Paid", 0, 9999);
    IFeeDate = New_TDateField(fkData, ds, "IFeeDate", "Date", "");
    SPaidOut = New_TSumMoneyField(fkData, ds, "SPaidOut", "Released payment", 0, 9999);
    SPaidOutDate = New_TDateField(fkData, ds, "SPaidOutDate", "Date", "");
    LsnDate = New_TDateField(fkData, ds, "LsnDate", " Date", "");
    LsnTime = New_THMTimeField(fkData, ds, "LsnTime", " Time", 0, 0);
    LsnDura = New_TBalanceHMTimeField(fkData, ds, "LsnDura", " Duration");
    LsnOvuID = New_TIntegerField(fkData, ds, "LsnOvuID", " Instructor No.", 0, 0);
    DSAMark = New_TEnumField(fkData, ds, "DSAMark", "DSA Mark",
                             ";1 - Introduced;2 - Under full instruction;3 - Prompted;4 - Seldom prompted;"
                             "5 - Independent;Failed;Passed");
    MemoField = New_TMemoField(fkData, ds, "PupProg", "Pupil's Progress", 240);
    Charge->EnabledTotal = true;
    IFee->EnabledTotal = true;
    SPaidOut->EnabledTotal = false;
    LsnDura->EnabledTotal = false;
    DefineIndexes();
}

void BTbGrp::DefineIndexes() {
    TDataSet* ds = DataSet();
    Dat::AddIndexDefs(ds, "LsnIndex", "LsnSID;Order;SID", TIndexOptions{ixPrimary, ixUnique});
    Dat::AddIndexDefs(ds, "PupIndex", "PupSID;LsnDate;LsnTime", TIndexOptions{ixCaseInsensitive});
    Dat::AddIndexDefs(ds, "InvIndex", "InvSID;LsnDate;LsnTime", TIndexOptions{ixCaseInsensitive});
    Dat::AddIndexDefs(ds, "IndexSID", "SID", TIndexOptions{});
    Dat::AddIndexDefs(ds, GroupsWeekIndex, kWeekIndexFields, TIndexOptions{});
}

void BTbGrp::RefreshViews() {
    if (LkPUL && LkPUL->DataSet() && LkPUL->DataSet()->Active()) LkPUL->DataSet()->Refresh();
    if (DuGIN && DuGIN->DataSet()) DuGIN->Refresh();
    DataDmNeighbour().RefreshList('G');
}

void BTbGrp::AfterRefresh() {
    TAutoBusy busy(crHourGlass);
    ForgetWeekRows();
    RefreshViews();
    if (TbLsn && TbLsn->DataSet()) TbLsn->Refresh();
}

void BTbGrp::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    if (LsnOvuID->IsNull()) {
        TNetTable::GetNetOwner(account, ovuID);
        return;
    }
    account = DataDmNeighbour().GetInstructorAccount(LsnOvuID->AsInteger());
    ovuID = IntToStr(LsnOvuID->AsInteger());
}

void BTbGrp::PaymentEntry(TField* amount, TField* date, const AnsiString& text) {
    // An empty text or zero clears the payment; a text that is no amount ("abc", "12,50") is refused, so
    // that a slip of the keys never wipes or changes a payment already entered.
    TValueRule rule = DefaultValueRule(vkMoney, amount->DisplayName());
    rule.AllowEmpty = true;
    TTypedValue typed;
    AnsiString reason;
    if (!ReadTypedValue(text, rule, typed, reason)) DatabaseErrorFmt(SInvalidFloatValue, {text, amount->DisplayName()});
    const Currency value = typed.Empty ? Currency() : typed.Money;
    if (value == Currency()) {
        amount->Clear();
        date->Clear();
        return;
    }
    amount->SetAsCurrency(value);
    if (date->IsNull() || date->AsDateTime() == 0) date->SetAsDateTime(Date());
}

// ---------------------------------------------------------------------------------------------- DTbGrp

void DTbGrp::DefineCalcFields() {
    PupName = New_TStringField(fkCalculated, DataSet(), "PupName", "Pupil Name", 41);
    DataSet()->OnCalcFields = [this](TDataSet*) { CalcPupName(); };
}

void DTbGrp::CalcPupName() {
    if (!PupName) return;
    const AnsiString key = PupSID->AsString();
    PupName->SetAsString(TbPup && !key.empty() ? TbPup->LookupName(key) : AnsiString());
}

// ---------------------------------------------------------------------------------------------- ETbGrp

void ETbGrp::HookEvents() {
    DTbGrp::HookEvents();
    if (!EventsFlag()) return;
    PupSID->OnChange = [this](TField*) {
        if (!TbLsn || !TbLsn->DataSet()) return;
        const Currency rate = DataDmNeighbour().GetHourRate(PupSID->AsString(), TbLsn->LsnDate->AsDateTime());
        Charge->SetAsCurrency(TheFee(rate, TbLsn->Dura->AsInteger()));
    };
    IFee->OnSetText = [this](TField*, const AnsiString& text) { PaymentEntry(IFee, IFeeDate, text); };
}

void ETbGrp::BeforePost(TDataSet* dataSet) {
    DTbGrp::BeforePost(dataSet);
    ForgetWeekRows();
    if (!TbLsn || !TbLsn->DataSet()) return;
    ETbLsn& lsn = *TbLsn;
    // A row's copy of its lesson's day, time, length and instructor is the lesson as it was charged: while
    // the lesson itself is being changed (a new length typed, not saved yet) an existing row keeps its copy,
    // and the lesson's own save brings every row along, charging it for the new length. A new row is
    // charged at the lesson as it stands.
    const bool lessonPending = lsn.DataSet()->State() == dsEdit && dataSet->State() == dsEdit;
    if (!lessonPending) {
        LsnDate->SetAsDateTime(lsn.LsnDate->AsDateTime());
        LsnTime->SetAsInteger(lsn.LsnTime->AsInteger());
        LsnDura->SetAsInteger(lsn.Dura->AsInteger());
        if (lsn.OvuID->IsNull())
            LsnOvuID->Clear();
        else
            LsnOvuID->SetAsInteger(lsn.OvuID->AsInteger());
    }
    // The lesson's version goes up with every change of its pupils, with no table rule running meanwhile.
    TDataSet* lessons = lsn.DataSet();
    TSavedHandlers mine, theirs;
    mine.Take(dataSet);
    theirs.Take(lessons);
    try {
        const TDataSetState state = lessons->State();
        if (state == dsEdit || state == dsInsert) {
            lsn.VERField->SetAsInteger(lsn.VERField->AsInteger() + 1);
        } else if (NewLessonPupilCounted) {
            NewLessonPupilCounted = false;
        } else if (lsn.Edit(false)) {
            lsn.VERField->SetAsInteger(lsn.VERField->AsInteger() + 1);
            lsn.Post(false);
        }
    } catch (...) {
        mine.Restore(dataSet);
        theirs.Restore(lessons);
        throw;
    }
    mine.Restore(dataSet);
    theirs.Restore(lessons);
}

void ETbGrp::AfterDelete(TDataSet* dataSet) {
    DTbGrp::AfterDelete(dataSet);
    ForgetWeekRows();
    SendNetRecord(false);
}

void ETbGrp::OnNewRecord(TDataSet*) {
    if (TbLsn && TbLsn->DataSet()) LsnSID->SetAsString(TbLsn->SIDField->AsString());
}

void ETbGrp::LinkToMaster(bool link) {
    if (link)
        Dat::ConnectToMaster(DataSet(), "LsnSID", DataDmNeighbour().DsLsn(), "SID");
    else
        Dat::ConnectToMaster(DataSet(), "LsnSID", nullptr, "");
}

void ETbGrp::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('G', SIDField->AsString());
}

void ETbGrp::NotifyLessonDate() {
    DataNetNeighbour().NotifyLessonsChanged('G', LsnDate->AsDateTime());
}

bool ETbGrp::SendNetRecord(bool) {
    if (!TbLsn || !TbLsn->DataSet()) return false;
    const bool lastRemoved = DataSet()->IsEmpty();
    if (!(lastRemoved ? StoresNetRecords(*TbLsn) : StoresNetRecords(*this))) return false;
    const AnsiString package = BuildLessonPackage(ChangeKind());
    const AnsiString version = IntToStr(TbLsn->VERField->AsInteger());
    if (!lastRemoved) return SaveNetRecord(LsnSID->AsString(), package, version);
    // The lesson's last pupil was removed: no Groups row is left to name the lesson and its owner, so the
    // package goes out under the lesson's own key and owner; the other diaries must learn of the removal.
    return TbLsn->SaveNetRecord(TbLsn->SIDField->AsString(), package, version);
}

// ---------------------------------------------------------------------------------------------- RLkPUL

void RLkPUL::DefineFields() {
    DTbGrp::DefineFields();
    Charge->EnabledTotal = false;
    IFee->EnabledTotal = false;
    SPaidOut->EnabledTotal = false;
    LsnDura->EnabledTotal = true;
}

void RLkPUL::DefineCalcFields() {
    DTbGrp::DefineCalcFields();
    Hours = New_TIntegerField(fkCalculated, DataSet(), "Hours", "Hours", 0, 0);
    Hours->SetAlignment(taRightJustify);
    DataSet()->SetAutoCalcFields(false);
}

void RLkPUL::HookEvents() {
    Hours->OnGetText = [this](TField*, AnsiString& text, bool) { text = LsnDura->GetBalanceText(); };
}

void RLkPUL::LinkToMaster(bool) {
    Dat::SetIndexName(DataSet(), "PupIndex");
}

bool RLkPUL::Initialize() {
    if (!DTbGrp::Initialize()) return false;
    Dat::EnabledTotals(DataSet(), etManual);
    return true;
}

void RLkPUL::SetPupil(const AnsiString& pupSID) {
    TAutoBusy busy(crHourGlass);
    Dat::SetRange(DataSet(), {Variant(pupSID)}, {Variant(pupSID)});
    CalculateTotals();
}

void RLkPUL::SetPupilUntil(const AnsiString& pupSID, int time, TDateTime date) {
    TAutoBusy busy(crHourGlass);
    Dat::SetRange(DataSet(), {Variant(pupSID)},
                  {Variant(pupSID), Variant::FromDateTime(std::floor(date)), Variant(time)});
    CalculateTotals();
}

bool RLkPUL::MinutesUntilMany(const std::vector<TPupilBound>& bounds, std::vector<int>& minutes) {
    TVANTORTable* table = DataSet();
    if (!table || !table->Active() || !LsnDura) return false;
    const TFieldType type = LsnDura->DataType();
    if (type != ftSmallint && type != ftInteger) return false;
    const int fieldNo = LsnDura->FieldNo();
    std::vector<std::vector<Variant>> lows, highs;
    lows.reserve(bounds.size());
    highs.reserve(bounds.size());
    for (const TPupilBound& bound : bounds) {
        lows.push_back({Variant(bound.PupSID)});
        highs.push_back({Variant(bound.PupSID), Variant::FromDateTime(TDateTime(bound.Day)), Variant(bound.Time)});
    }
    std::vector<int> totals, rows;
    const bool read = table->ReadKeyRanges(
        lows, highs,
        [&] {
            totals.assign(bounds.size(), 0);
            rows.assign(bounds.size(), 0);
        },
        [&](std::size_t range, const Byte* record) {
            ++rows[range];
            // A null duration adds nothing, as in the view's total.
            if (type == ftSmallint) {
                SmallInt value = 0;
                if (table->RecordFieldValue(fieldNo, record, &value)) totals[range] += value;
            } else {
                Integer value = 0;
                if (table->RecordFieldValue(fieldNo, record, &value)) totals[range] += value;
            }
        },
        {fieldNo});
    if (!read) return false;
    minutes.assign(bounds.size(), -1);
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (rows[i] > 0) minutes[i] = totals[i];
    return true;
}

bool RLkPUL::MinutesUntil(const AnsiString& pupSID, int time, TDateTime date, int& minutes) {
    std::vector<int> read;
    if (!MinutesUntilMany({{pupSID, Integer(std::floor(date)), time}}, read)) return false;
    minutes = read[0];
    return true;
}
