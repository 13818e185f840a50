// The diary tables against SQLite (prepared statements) on the same generated diary in one run; for each
// pair the diary tables' time over SQLite's.
//
// The diary: a deterministic generator (seeded) makes instructors, pupils, a year of lessons (2026) with
// one or two Groups rows each, and two years of invoices (2025 and 2026), at size S (10 instructors, 1,000
// pupils, 20,000 lessons, 30,000 Groups rows, 3,000 invoices) or M (ten times each). Both sides get the
// same rows and the same indexes, filled outside the time.
//
// Week: ten instructor-weeks loaded as the diary loads them: a range on Lessons (instructor and the
//   week's dates on the primary index), for each lesson its Groups rows as the detail of the lesson, and
//   the lesson record with charge, pupils, the first pupil's hours (one range over the pupil-lessons view
//   per pupil and week) and its twelve pupil texts; against prepared queries doing the same: the week's
//   lessons, each lesson's Groups rows joined with the pupils' names, the hours sum per pupil and week,
//   and the pupil's row.
// Invoices: the invoices of 2026 (a range on the date index) with the column total of Amount, against
//   SELECT SUM(Amount) ... WHERE InvDate BETWEEN ... AND ...; both totals must agree to the penny.
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Cache: 64 MB on each side; nothing forced to disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dat.h"
#include "data/dm_tabfun.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "face/face_theme.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"

using namespace bench_data;
using namespace bench_pairs;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 7;
constexpr int kWeeks = 10;

struct TDiarySize {
    int Instructors, Pupils, Lessons, Groups, Invoices;
};

struct TGenPupil {
    std::string SID, Name1, Name2, TelH, TelM, Addr, Town, PoCo;
    int MotoCat;
};
struct TGenLesson {
    std::string SID;
    int OvuID, Day, Time, Dura;
};
struct TGenGroup {
    std::string SID, LsnSID, PupSID, InvSID;
    int Order, Day, Time, Dura, OvuID;
    std::int64_t Charge; // 1/10,000
};
struct TGenInvoice {
    std::string SID, PupSID;
    int Day;
    std::int64_t Amount;
};

struct TDiary {
    std::vector<TGenPupil> Pupils;
    std::vector<TGenLesson> Lessons;
    std::vector<TGenGroup> Groups;
    std::vector<TGenInvoice> Invoices;
};

int DayOf(int year, int month, int day) {
    return int(EncodeDate(::Word(year), ::Word(month), ::Word(day)));
}

// The deterministic diary of a size.
TDiary Generate(const TDiarySize& size) {
    std::mt19937 random(31);
    TDiary d;
    for (int i = 0; i < size.Pupils; ++i)
        d.Pupils.push_back({"P5-1-A-" + std::to_string(i + 1), RandomWord(random, 3 + int(random() % 8)),
                            RandomWord(random, 4 + int(random() % 10)), "01632 " + std::to_string(100000 + random() % 899999),
                            "07700 " + std::to_string(100000 + random() % 899999), std::to_string(1 + random() % 200) + " " + RandomWord(random, 8),
                            RandomWord(random, 7), "AB" + std::to_string(1 + random() % 40), random() % 4 == 0 ? 4 : 2});
    const int first = DayOf(2026, 1, 1);
    for (int i = 0; i < size.Lessons; ++i)
        d.Lessons.push_back({"L5-1-A-" + std::to_string(i + 1), 1 + int(random() % unsigned(size.Instructors)),
                             first + int(random() % 365), 480 + 30 * int(random() % 22), 60 + 30 * int(random() % 3)});
    const int invoiceFirst = DayOf(2025, 1, 1);
    for (int i = 0; i < size.Invoices; ++i)
        d.Invoices.push_back({"I5-1-A-" + std::to_string(i + 1),
                              d.Pupils[random() % d.Pupils.size()].SID, invoiceFirst + int(random() % 730),
                              (std::int64_t(random() % 40000) - 4000) * 100});
    // Every lesson has one pupil; the rest of the rows give second pupils to lessons.
    for (int i = 0; i < size.Groups; ++i) {
        const TGenLesson& lesson = d.Lessons[std::size_t(i < size.Lessons ? i : int(random() % unsigned(size.Lessons)))];
        const TGenPupil& pupil = d.Pupils[random() % d.Pupils.size()];
        d.Groups.push_back({"G5-1-A-" + std::to_string(i + 1), lesson.SID, pupil.SID,
                            random() % 5 == 0 ? d.Invoices[random() % d.Invoices.size()].SID : std::string(),
                            i < size.Lessons ? 0 : 1 + int(random() % 3), lesson.Day, lesson.Time, lesson.Dura,
                            lesson.OvuID, std::int64_t(lesson.Dura) * 5000 / 10});
    }
    return d;
}

// The main data module of the benchmark: the master sources of the diary tables.
class TBenchDm : public TDataDmNeighbour {
public:
    int InstructorNumber() override { return 5; }
    int DatabaseNumber() override { return 1; }
    TDataSource* DsOvu() override { return &Ovu; }
    TDataSource* DsLsn() override { return &Lsn; }
    TDataSource* DsInv() override { return &Inv; }
    TDataSource Ovu, Lsn, Inv;
};

struct TState {
    std::string Home;
    TDiarySize Size{};
    TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    std::vector<std::pair<int, int>> Weeks; // instructor, Monday
    long Checksum[2] = {0, 0};
    Currency InvoiceTotal[2];
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "diary bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

// ---- Filling the diary tables and SQLite ----

void FillDiaryTables() {
    TState& s = State();
    const TDiary& d = s.Diary;
    {
        ETbOvu ovu;
        ETbPup pup;
        ETbLsn lsn;
        ETbGrp grp;
        ETbInv inv;
        for (TTableBase* t : std::initializer_list<TTableBase*>{&ovu, &pup, &lsn, &grp, &inv}) {
            if (!t->CreateTableFile()) Fail("create");
            t->CloseTable();
        }
    }
    FillTable("Instructors", [&](TVANTORTable& t, std::size_t i) {
        t.FieldByName("SID")->SetAsString("T" + IntToStr(int(i) + 1));
        t.FieldByName("OvuID")->SetAsInteger(int(i) + 1);
        t.FieldByName("Name1")->SetAsString("Instructor");
        t.FieldByName("Name2")->SetAsString(IntToStr(int(i) + 1));
    }, std::size_t(s.Size.Instructors));
    FillTable("Pupils", [&](TVANTORTable& t, std::size_t i) {
        const TGenPupil& p = d.Pupils[i];
        t.FieldByName("SID")->SetAsString(p.SID);
        t.FieldByName("Counter")->SetAsInteger(int(i) + 1);
        t.FieldByName("VER")->SetAsInteger(1);
        t.FieldByName("Name1")->SetAsString(p.Name1);
        t.FieldByName("Name2")->SetAsString(p.Name2);
        t.FieldByName("TelH")->SetAsString(p.TelH);
        t.FieldByName("TelM")->SetAsString(p.TelM);
        t.FieldByName("Addr")->SetAsString(p.Addr);
        t.FieldByName("Town")->SetAsString(p.Town);
        t.FieldByName("PoCo")->SetAsString(p.PoCo);
        t.FieldByName("MotoCat")->SetAsInteger(p.MotoCat);
    }, d.Pupils.size());
    FillTable("Lessons", [&](TVANTORTable& t, std::size_t i) {
        const TGenLesson& l = d.Lessons[i];
        t.FieldByName("SID")->SetAsString(l.SID);
        t.FieldByName("Counter")->SetAsInteger(int(i) + 1);
        t.FieldByName("VER")->SetAsInteger(1);
        t.FieldByName("OvuID")->SetAsInteger(l.OvuID);
        t.FieldByName("LsnDate")->SetAsDateTime(l.Day);
        t.FieldByName("LsnTime")->SetAsInteger(l.Time);
        t.FieldByName("Dura")->SetAsInteger(l.Dura);
        t.FieldByName("LsnKind")->SetAsInteger(0);
        t.FieldByName("Status")->SetAsInteger(0);
        t.FieldByName("Flags")->SetAsInteger(2);
    }, d.Lessons.size());
    FillTable("Groups", [&](TVANTORTable& t, std::size_t i) {
        const TGenGroup& g = d.Groups[i];
        t.FieldByName("SID")->SetAsString(g.SID);
        t.FieldByName("Counter")->SetAsInteger(int(i) + 1);
        t.FieldByName("VER")->SetAsInteger(1);
        t.FieldByName("LsnSID")->SetAsString(g.LsnSID);
        t.FieldByName("Order")->SetAsInteger(g.Order);
        t.FieldByName("PupSID")->SetAsString(g.PupSID);
        if (!g.InvSID.empty()) t.FieldByName("InvSID")->SetAsString(g.InvSID);
        t.FieldByName("PayKind")->SetAsInteger(0);
        t.FieldByName("Charge")->SetAsCurrency(Currency::FromRaw(g.Charge));
        t.FieldByName("LsnDate")->SetAsDateTime(g.Day);
        t.FieldByName("LsnTime")->SetAsInteger(g.Time);
        t.FieldByName("LsnDura")->SetAsInteger(g.Dura);
        t.FieldByName("LsnOvuID")->SetAsInteger(g.OvuID);
    }, d.Groups.size());
    FillTable("Invoices", [&](TVANTORTable& t, std::size_t i) {
        const TGenInvoice& v = d.Invoices[i];
        t.FieldByName("SID")->SetAsString(v.SID);
        t.FieldByName("Counter")->SetAsInteger(int(i) + 1);
        t.FieldByName("VER")->SetAsInteger(1);
        t.FieldByName("PupSID")->SetAsString(v.PupSID);
        t.FieldByName("InvDate")->SetAsDateTime(v.Day);
        t.FieldByName("Amount")->SetAsCurrency(Currency::FromRaw(v.Amount));
        t.FieldByName("PayKind")->SetAsInteger(0);
    }, d.Invoices.size());
}

void OpenDiaryTables() {
    TState& s = State();
    TbOvu = new OTbOvu();
    if (!TbOvu->Open(true, "")) Fail("instructors");
    s.Dm.Ovu.SetDataSet(TbOvu->DataSet());
    TbPup = new OTbPup();
    if (!TbPup->Open(true, "")) Fail("pupils");
    TbLsn = new OTbLsn();
    if (!TbLsn->Open(true, "")) Fail("lessons");
    s.Dm.Lsn.SetDataSet(TbLsn->DataSet());
    TbGrp = new OTbGrp();
    if (!TbGrp->Open(true, "")) Fail("groups");
    TbInv = new OTbInv();
    if (!TbInv->Open(true, "")) Fail("invoices");
    LkPUL = new RLkPUL();
    if (!LkPUL->Open(true, "")) Fail("pupil lessons");
    // The week is ranged on the primary index, not through the instructor master.
    TbLsn->LinkToMaster(false);
    Dat::SetIndexFieldNames(TbLsn->DataSet(), "OvuID;LsnDate;LsnTime;SID");
    Dat::SetIndexFieldNames(TbInv->DataSet(), "InvDate");
}

void FillSQLite() {
    TState& s = State();
    const TDiary& d = s.Diary;
    s.Db = OpenSQLite(s.Home + "diary.sqlite", kCacheBytes);
    Exec(s.Db, "CREATE TABLE pupils (SID TEXT, Counter INTEGER, VER INTEGER, Name1 TEXT, Name2 TEXT, TelH TEXT, "
               "TelW TEXT, TelM TEXT, Addr TEXT, Street TEXT, Town TEXT, County TEXT, PoCo TEXT, PoCoPk TEXT, "
               "PickAddr TEXT, MotoCat INTEGER, Img TEXT)");
    Exec(s.Db, "CREATE UNIQUE INDEX pupName1 ON pupils (Name1 COLLATE NOCASE, Name2 COLLATE NOCASE, SID)");
    Exec(s.Db, "CREATE INDEX pupName2 ON pupils (Name2 COLLATE NOCASE, Name1 COLLATE NOCASE, SID)");
    Exec(s.Db, "CREATE INDEX pupSID ON pupils (SID)");
    Exec(s.Db, "CREATE TABLE lessons (OvuID INTEGER, LsnDate INTEGER, LsnTime INTEGER, SID TEXT, Counter INTEGER, "
               "VER INTEGER, TestTime INTEGER, Dura INTEGER, LsnKind INTEGER, Flags INTEGER, Status INTEGER, "
               "Course TEXT, Subject TEXT)");
    Exec(s.Db, "CREATE UNIQUE INDEX lsnPrimary ON lessons (OvuID, LsnDate, LsnTime, SID)");
    Exec(s.Db, "CREATE INDEX lsnSID ON lessons (SID)");
    Exec(s.Db, "CREATE TABLE groups (LsnSID TEXT, \"Order\" INTEGER, SID TEXT, Counter INTEGER, VER INTEGER, "
               "PupSID TEXT, InvSID TEXT, CbSID TEXT, PayKind INTEGER, Charge INTEGER, LsnDate INTEGER, "
               "LsnTime INTEGER, LsnDura INTEGER, LsnOvuID INTEGER)");
    Exec(s.Db, "CREATE UNIQUE INDEX grpPrimary ON groups (LsnSID, \"Order\", SID)");
    Exec(s.Db, "CREATE INDEX grpPup ON groups (PupSID COLLATE NOCASE, LsnDate, LsnTime)");
    Exec(s.Db, "CREATE INDEX grpInv ON groups (InvSID COLLATE NOCASE, LsnDate, LsnTime)");
    Exec(s.Db, "CREATE INDEX grpSID ON groups (SID)");
    Exec(s.Db, "CREATE TABLE invoices (PupSID TEXT, InvDate INTEGER, SID TEXT, Counter INTEGER, VER INTEGER, "
               "PayKind INTEGER, Amount INTEGER)");
    Exec(s.Db, "CREATE UNIQUE INDEX invPrimary ON invoices (PupSID, InvDate, SID)");
    Exec(s.Db, "CREATE INDEX invDate ON invoices (InvDate)");
    Exec(s.Db, "CREATE INDEX invSID ON invoices (SID)");
    Exec(s.Db, "BEGIN");
    InsertRows(s.Db,
               "INSERT INTO pupils (SID, Counter, VER, Name1, Name2, TelH, TelM, Addr, Town, PoCo, MotoCat) "
               "VALUES (?,?,1,?,?,?,?,?,?,?,?)",
               d.Pupils, [](sqlite3_stmt* p, const TGenPupil& x, int n) {
                   sqlite3_bind_text(p, 1, x.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 2, n);
                   sqlite3_bind_text(p, 3, x.Name1.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(p, 4, x.Name2.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(p, 5, x.TelH.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(p, 6, x.TelM.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(p, 7, x.Addr.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(p, 8, x.Town.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(p, 9, x.PoCo.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 10, x.MotoCat);
               });
    InsertRows(s.Db,
               "INSERT INTO lessons (OvuID, LsnDate, LsnTime, SID, Counter, VER, Dura, LsnKind, Flags, Status) "
               "VALUES (?,?,?,?,?,1,?,0,2,0)",
               d.Lessons, [](sqlite3_stmt* p, const TGenLesson& x, int n) {
                   sqlite3_bind_int(p, 1, x.OvuID);
                   sqlite3_bind_int(p, 2, x.Day);
                   sqlite3_bind_int(p, 3, x.Time);
                   sqlite3_bind_text(p, 4, x.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 5, n);
                   sqlite3_bind_int(p, 6, x.Dura);
               });
    InsertRows(s.Db,
               "INSERT INTO groups (LsnSID, \"Order\", SID, Counter, VER, PupSID, InvSID, PayKind, Charge, "
               "LsnDate, LsnTime, LsnDura, LsnOvuID) VALUES (?,?,?,?,1,?,?,0,?,?,?,?,?)",
               d.Groups, [](sqlite3_stmt* p, const TGenGroup& x, int n) {
                   sqlite3_bind_text(p, 1, x.LsnSID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 2, x.Order);
                   sqlite3_bind_text(p, 3, x.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 4, n);
                   sqlite3_bind_text(p, 5, x.PupSID.c_str(), -1, SQLITE_STATIC);
                   if (x.InvSID.empty())
                       sqlite3_bind_null(p, 6);
                   else
                       sqlite3_bind_text(p, 6, x.InvSID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int64(p, 7, x.Charge);
                   sqlite3_bind_int(p, 8, x.Day);
                   sqlite3_bind_int(p, 9, x.Time);
                   sqlite3_bind_int(p, 10, x.Dura);
                   sqlite3_bind_int(p, 11, x.OvuID);
               });
    InsertRows(s.Db,
               "INSERT INTO invoices (PupSID, InvDate, SID, Counter, VER, PayKind, Amount) VALUES (?,?,?,?,1,0,?)",
               d.Invoices, [](sqlite3_stmt* p, const TGenInvoice& x, int n) {
                   sqlite3_bind_text(p, 1, x.PupSID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 2, x.Day);
                   sqlite3_bind_text(p, 3, x.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 4, n);
                   sqlite3_bind_int64(p, 5, x.Amount);
               });
    Exec(s.Db, "COMMIT");
    Exec(s.Db, "ANALYZE");
}

// ---- Week ----

void DataWeek(benchmark::State& st) {
    TState& s = State();
    TDataSet* lessons = TbLsn->DataSet();
    TimeRounds(
        st, kRounds, [&](int) { s.Checksum[0] = 0; },
        [&](int) {
            for (const auto& [ovu, monday] : s.Weeks) {
                TbLsn->ClearCache();
                Dat::SetRange(lessons, {Variant(ovu), Variant::FromDateTime(monday)},
                              {Variant(ovu), Variant::FromDateTime(monday + 6)});
                for (lessons->First(); !lessons->Eof(); lessons->Next()) {
                    TLesson lesson;
                    TbLsn->GetLesson(lesson, true, true, true);
                    s.Checksum[0] += lesson.Hours + long(lesson.Charge.Raw() / 100) + lesson.Pupils.Count() +
                                     long(lesson.PupilTexts[0].size());
                }
            }
        });
}

void SQLiteWeek(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* week = Prepare(s.Db, "SELECT SID, LsnDate, LsnTime, TestTime, Dura, LsnKind, Flags, Status, "
                                       "Course, Subject FROM lessons WHERE OvuID=? AND LsnDate BETWEEN ? AND ? "
                                       "ORDER BY LsnDate, LsnTime, SID");
    sqlite3_stmt* groups = Prepare(s.Db, "SELECT g.PupSID, g.SID, g.Charge, p.Name1, p.Name2, g.InvSID, g.CbSID, "
                                         "g.PayKind FROM groups g LEFT JOIN pupils p ON p.SID=g.PupSID "
                                         "WHERE g.LsnSID=? ORDER BY g.\"Order\", g.SID");
    sqlite3_stmt* hours = Prepare(s.Db, "SELECT SUM(LsnDura), COUNT(*) FROM groups WHERE PupSID=? COLLATE NOCASE AND (LsnDate<? OR "
                                        "(LsnDate=? AND LsnTime<=?))");
    sqlite3_stmt* pupil = Prepare(s.Db, "SELECT Name1, Name2, TelH, TelW, TelM, Addr, Street, Town, County, PoCo, "
                                        "PickAddr, PoCoPk, MotoCat, Img FROM pupils WHERE SID=?");
    auto text = [](sqlite3_stmt* q, int column) {
        const unsigned char* t = sqlite3_column_text(q, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    TimeRounds(
        st, kRounds, [&](int) { s.Checksum[1] = 0; },
        [&](int) {
            for (const auto& [ovu, monday] : s.Weeks) {
                std::map<std::string, long> cache;
                sqlite3_bind_int(week, 1, ovu);
                sqlite3_bind_int(week, 2, monday);
                sqlite3_bind_int(week, 3, monday + 6);
                while (sqlite3_step(week) == SQLITE_ROW) {
                    const std::string sid = text(week, 0);
                    const int day = sqlite3_column_int(week, 1), start = sqlite3_column_int(week, 2);
                    const int duration = sqlite3_column_int(week, 4), status = sqlite3_column_int(week, 7);
                    std::vector<std::pair<std::string, std::string>> pupils; // name, key
                    std::int64_t charge = 0;
                    sqlite3_bind_text(groups, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
                    while (sqlite3_step(groups) == SQLITE_ROW) {
                        charge += sqlite3_column_int64(groups, 2);
                        pupils.emplace_back(text(groups, 3) + " " + text(groups, 4), text(groups, 0));
                    }
                    sqlite3_reset(groups);
                    long counted = -1;
                    std::string card;
                    if (pupils.empty()) {
                        pupils.emplace_back("<No Pupil>", "");
                    } else {
                        if (!(status == 1 && charge == 0)) {
                            const std::string& key = pupils[0].second;
                            auto at = cache.find(key);
                            if (at != cache.end()) {
                                counted = at->second += duration;
                            } else {
                                sqlite3_bind_text(hours, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                                sqlite3_bind_int(hours, 2, day);
                                sqlite3_bind_int(hours, 3, day);
                                sqlite3_bind_int(hours, 4, start);
                                if (sqlite3_step(hours) == SQLITE_ROW && sqlite3_column_int(hours, 1) > 0) {
                                    counted = sqlite3_column_int(hours, 0);
                                    cache.emplace(key, counted);
                                }
                                sqlite3_reset(hours);
                            }
                        }
                        sqlite3_bind_text(pupil, 1, pupils[0].second.c_str(), -1, SQLITE_TRANSIENT);
                        if (sqlite3_step(pupil) == SQLITE_ROW) {
                            std::string texts[12];
                            texts[0] = text(pupil, 0) + " " + text(pupil, 1) + "|" + pupils[0].second;
                            for (int i = 1; i < 9; ++i) texts[i] = text(pupil, i + 1);
                            texts[9] = text(pupil, 10) + "\n" + text(pupil, 11);
                            const int category = sqlite3_column_int(pupil, 12);
                            texts[10] = category == 2 ? "Manual" : category == 4 ? "Automatic" : "";
                            texts[11] = text(pupil, 13);
                            card = texts[0];
                        }
                        sqlite3_reset(pupil);
                    }
                    s.Checksum[1] += counted + long(charge / 100) + long(pupils.size()) + long(card.size());
                }
                sqlite3_reset(week);
            }
        });
    sqlite3_finalize(week);
    sqlite3_finalize(groups);
    sqlite3_finalize(hours);
    sqlite3_finalize(pupil);
}

// Where the week's time goes: the same weeks walked with less of the lesson record each time.
void PrintWeekParts() {
    TState& s = State();
    TDataSet* lessons = TbLsn->DataSet();
    auto run = [&](int level) {
        double best = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& [ovu, monday] : s.Weeks) {
                TbLsn->ClearCache();
                Dat::SetRange(lessons, {Variant(ovu), Variant::FromDateTime(monday)},
                              {Variant(ovu), Variant::FromDateTime(monday + 6)});
                for (lessons->First(); !lessons->Eof(); lessons->Next()) {
                    TLesson lesson;
                    if (level > 0) TbLsn->GetLesson(lesson, level > 1, level == 2 || level == 4, level >= 3);
                }
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best * 1000;
    };
    std::printf("week parts (ms): walk %.2f, records %.2f, with hours %.2f, with texts %.2f, all %.2f\n", run(0),
                run(1), run(2), run(3), run(4));
    const TEnabledTotals saved = Dat::EnabledTotals(TbGrp->DataSet(), etDisabled);
    std::printf("Groups totals held: walk %.2f, records %.2f, all %.2f\n", run(0), run(1), run(4));
    Dat::EnabledTotals(TbGrp->DataSet(), saved);
    TbGrp->LinkToMaster(false);
    std::printf("lessons alone: walk %.2f\n", run(0));
    TbGrp->LinkToMaster(true);
    // The hours ranges alone: each pupil of the weeks once.
    std::vector<std::pair<AnsiString, int>> ranges;
    for (const TGenGroup& g : s.Diary.Groups)
        for (const auto& [ovu, monday] : s.Weeks)
            if (g.OvuID == ovu && g.Day >= monday && g.Day <= monday + 6 && g.Order == 0) ranges.emplace_back(g.PupSID, g.Day);
    TDataSet* view = LkPUL->DataSet();
    auto ranged = [&](int level) {
        double best = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& [pupil, day] : ranges) {
                if (level == 0)
                    Dat::SetRange(view, {Variant(pupil)}, {Variant(pupil), Variant::FromDateTime(day), Variant(600)});
                else
                    LkPUL->SetPupilUntil(pupil, 600, day);
                if (level == 2) view->Last();
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best * 1000;
    };
    std::printf("%d pupil ranges: range %.2f, with totals %.2f, then last %.2f\n", int(ranges.size()), ranged(0),
                ranged(1), ranged(2));
    TVANTORTable plain;
    plain.SetSessionName(SESN->GetSessionName());
    plain.SetDatabaseName(SESN->GetDatabaseName());
    plain.SetTableName("Groups");
    plain.SetIndexName("PupIndex");
    plain.Open();
    TField* dura = plain.FieldByName("LsnDura");
    double best = 1e9;
    long total = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [pupil, day] : ranges) {
            plain.SetRange({Variant(pupil)}, {Variant(pupil), Variant::FromDateTime(day), Variant(600)});
            for (plain.First(); !plain.Eof(); plain.Next()) total += dura->AsInteger();
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("plain table: range and walk %.2f (%ld)\n", best * 1000, total);
}

// ---- Invoices ----

void DataInvoices(benchmark::State& st) {
    TState& s = State();
    TDataSet* invoices = TbInv->DataSet();
    const int from = DayOf(2026, 1, 1), to = DayOf(2026, 12, 31);
    TimeRounds(
        st, kRounds, [&](int) { Dat::CancelRange(invoices); },
        [&](int) {
            Dat::SetRange(invoices, {Variant::FromDateTime(from)}, {Variant::FromDateTime(to)});
            TbInv->CalculateTotals();
            s.InvoiceTotal[0] = TbInv->Amount->Sum();
        });
}

void SQLiteInvoices(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* sum = Prepare(s.Db, "SELECT SUM(Amount) FROM invoices WHERE InvDate BETWEEN ? AND ?");
    TimeRounds(
        st, kRounds, [&](int) {},
        [&](int) {
            sqlite3_bind_int(sum, 1, DayOf(2026, 1, 1));
            sqlite3_bind_int(sum, 2, DayOf(2026, 12, 31));
            if (sqlite3_step(sum) == SQLITE_ROW) s.InvoiceTotal[1] = Currency::FromRaw(sqlite3_column_int64(sum, 0));
            sqlite3_reset(sum);
        });
    sqlite3_finalize(sum);
}

// ---- Set-up ----

void Setup() {
    TState& s = State();
    StartDataLayer(s.Home, &s.Dm);
    TVANTOREngine* engine = Engine();
    engine->SetMaxTableDataBufferSize(kCacheBytes / 2);
    engine->SetMaxTableIndexBufferSize(kCacheBytes / 2);
    engine->SetMaxTableDataBufferCount(1 << 20);
    engine->SetMaxTableIndexBufferCount(1 << 20);
    ConnectBench(Fail);
    FillDiaryTables();
    OpenDiaryTables();
    FillSQLite();
    // Ten instructor-weeks through the spring.
    for (int i = 0; i < kWeeks; ++i)
        s.Weeks.emplace_back(1 + i % s.Size.Instructors, DayOf(2026, 3, 2) + 7 * i);
}

void Teardown() {
    TState& s = State();
    sqlite3_close(s.Db);
    s.Dm.Lsn.SetDataSet(nullptr);
    s.Dm.Ovu.SetDataSet(nullptr);
    for (TTableBase* t : std::initializer_list<TTableBase*>{LkPUL, TbGrp, TbLsn, TbInv, TbPup, TbOvu}) {
        t->CloseTable();
        delete t;
    }
    StopDataLayer(s.Home);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    const char* size = std::getenv("DIARY_BENCH_SIZE");
    const bool small = size && std::string(size) == "S";
    s.Size = small ? TDiarySize{10, 1000, 20000, 30000, 3000} : TDiarySize{100, 10000, 200000, 300000, 30000};
    char pattern[] = "/tmp/tarvelix-diary-bench-XXXXXX";
    s.Home = std::string(::mkdtemp(pattern)) + "/";
    s.Diary = Generate(s.Size);
    Setup();

    struct TPair {
        const char* name;
        void (*data)(benchmark::State&);
        void (*sqlite)(benchmark::State&);
    };
    const TPair pairs[] = {{"Week", DataWeek, SQLiteWeek}, {"Invoices", DataInvoices, SQLiteInvoices}};
    for (const TPair& pair : pairs) {
        RegisterSide(std::string("Diary/") + pair.name, pair.data);
        RegisterSide(std::string("SQLite/") + pair.name, pair.sqlite);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nsize %s: %d instructors, %d pupils, %d lessons, %d Groups rows, %d invoices\n", small ? "S" : "M",
                s.Size.Instructors, s.Size.Pupils, s.Size.Lessons, s.Size.Groups, s.Size.Invoices);
    std::printf("%-9s %10s %11s %12s %12s\n", "work", "diary ms", "SQLite ms", "diary/SQLite", "target");
    for (const TPair& pair : pairs) {
        const double d = SideTime(reporter, std::string("Diary/") + pair.name);
        const double q = SideTime(reporter, std::string("SQLite/") + pair.name);
        if (d < 0 || q < 0) continue;
        std::printf("%-9s %10.2f %11.2f %11.2fx %12s\n", pair.name, d, q, d / q, "at most 3x");
    }
    std::printf("(fastest of %d rounds; checks: week %s, invoice totals %s)\n", kRounds,
                s.Checksum[0] == s.Checksum[1] ? "agree" : "DIFFER",
                s.InvoiceTotal[0] == s.InvoiceTotal[1] ? "agree" : "DIFFER");
    if (std::getenv("BENCH_WEEK_PARTS")) PrintWeekParts();
    Teardown();
    return 0;
}
