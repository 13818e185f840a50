#pragma once
// The generated diary of the diary benchmarks: a deterministic generator (seeded) makes instructors,
// pupils, a year of lessons (2026) with one or two Groups rows each, and two years of invoices (2025 and
// 2026), at size S (10 instructors, 1,000 pupils, 20,000 lessons, 30,000 Groups rows, 3,000 invoices) or
// M (ten times each); the diary tables and SQLite get the same rows and the same indexes.

#include <sqlite3.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_table.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace diary_gen {

struct TDiarySize {
    int Instructors, Pupils, Lessons, Groups, Invoices;
};

struct TGenPupil {
    std::string SID, Name1, Name2, TelH, TelM, Addr, Town, PoCo;
    int MotoCat;
    int AllocOVU; // 0: on the waiting list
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

inline int DayOf(int year, int month, int day) {
    return int(EncodeDate(::Word(year), ::Word(month), ::Word(day)));
}

// The deterministic diary of a size.
inline TDiary Generate(const TDiarySize& size) {
    std::mt19937 random(31);
    TDiary d;
    for (int i = 0; i < size.Pupils; ++i)
        d.Pupils.push_back({"P5-1-A-" + std::to_string(i + 1), RandomWord(random, 3 + int(random() % 8)),
                            RandomWord(random, 4 + int(random() % 10)), "01632 " + std::to_string(100000 + random() % 899999),
                            "07700 " + std::to_string(100000 + random() % 899999), std::to_string(1 + random() % 200) + " " + RandomWord(random, 8),
                            RandomWord(random, 7), "AB" + std::to_string(1 + random() % 40), random() % 4 == 0 ? 4 : 2,
                            // Allocated without drawing from the generator, so that the other rows stay
                            // as they were: every third pupil waits, the others go round the instructors.
                            i % 3 == 0 ? 0 : 1 + i % size.Instructors});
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

// The five diary tables opened on the filled diary, the master sources set; fail is told the table that
// did not open.
inline void OpenDiaryTables(TBenchDm& dm, void (*fail)(const char*)) {
    TbOvu = new OTbOvu();
    if (!TbOvu->Open(true, "")) fail("instructors");
    dm.Ovu.SetDataSet(TbOvu->DataSet());
    TbPup = new OTbPup();
    if (!TbPup->Open(true, "")) fail("pupils");
    TbLsn = new OTbLsn();
    if (!TbLsn->Open(true, "")) fail("lessons");
    dm.Lsn.SetDataSet(TbLsn->DataSet());
    TbGrp = new OTbGrp();
    if (!TbGrp->Open(true, "")) fail("groups");
    TbInv = new OTbInv();
    if (!TbInv->Open(true, "")) fail("invoices");
    dm.Inv.SetDataSet(TbInv->DataSet());
}

// Tables closed and freed, in the order given, and their pointers cleared.
template <class... T>
void FreeTables(T*&... table) {
    ((table->CloseTable(), delete table, table = nullptr), ...);
}

// The five diary tables closed and freed, the master sources cleared.
inline void CloseDiaryTables(TBenchDm& dm) {
    dm.Inv.SetDataSet(nullptr);
    dm.Lsn.SetDataSet(nullptr);
    dm.Ovu.SetDataSet(nullptr);
    FreeTables(TbGrp, TbLsn, TbInv, TbPup, TbOvu);
}

// The five tables of the generated diary on the session's diary database, made and filled; fail is told
// the step that did not work.
inline void FillDiaryTables(const TDiary& d, const TDiarySize& size, void (*fail)(const char*)) {
    {
        ETbOvu ovu;
        ETbPup pup;
        ETbLsn lsn;
        ETbGrp grp;
        ETbInv inv;
        for (TTableBase* t : std::initializer_list<TTableBase*>{&ovu, &pup, &lsn, &grp, &inv}) {
            if (!t->CreateTableFile()) fail("create");
            t->CloseTable();
        }
    }
    bench_data::FillTable("Instructors", [&](TVANTORTable& t, std::size_t i) {
        t.FieldByName("SID")->SetAsString("T" + IntToStr(int(i) + 1));
        t.FieldByName("OvuID")->SetAsInteger(int(i) + 1);
        t.FieldByName("Name1")->SetAsString("Instructor");
        t.FieldByName("Name2")->SetAsString(IntToStr(int(i) + 1));
    }, std::size_t(size.Instructors));
    bench_data::FillTable("Pupils", [&](TVANTORTable& t, std::size_t i) {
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
        t.FieldByName("AllocOVU")->SetAsInteger(p.AllocOVU);
    }, d.Pupils.size());
    bench_data::FillTable("Lessons", [&](TVANTORTable& t, std::size_t i) {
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
    bench_data::FillTable("Groups", [&](TVANTORTable& t, std::size_t i) {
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
    bench_data::FillTable("Invoices", [&](TVANTORTable& t, std::size_t i) {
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

// The data layer started in home with the engine's caches at cacheBytes (half data, half index), the
// benchmark's session connected and the diary tables made and filled; fail is told the step that did not
// work.
inline void StartFilledDiary(const std::string& home, TDataDmNeighbour* dm, const TDiary& d,
                             const TDiarySize& size, Integer cacheBytes, void (*fail)(const char*)) {
    bench_data::StartDataLayer(home, dm);
    TVANTOREngine* engine = Engine();
    engine->SetMaxTableDataBufferSize(cacheBytes / 2);
    engine->SetMaxTableIndexBufferSize(cacheBytes / 2);
    engine->SetMaxTableDataBufferCount(1 << 20);
    engine->SetMaxTableIndexBufferCount(1 << 20);
    bench_data::ConnectBench(fail);
    FillDiaryTables(d, size, fail);
}

// The same tables, indexes and rows in SQLite, in the file with that cache; the database.
inline sqlite3* FillSQLite(const TDiary& d, const std::string& file, int cacheBytes) {
    sqlite3* db = bench_pairs::OpenSQLite(file, cacheBytes);
    bench_pairs::Exec(db, "CREATE TABLE pupils (SID TEXT, Counter INTEGER, VER INTEGER, Name1 TEXT, Name2 TEXT, TelH TEXT, "
               "TelW TEXT, TelM TEXT, Addr TEXT, Street TEXT, Town TEXT, County TEXT, PoCo TEXT, PoCoPk TEXT, "
               "PickAddr TEXT, MotoCat INTEGER, Img TEXT, AllocOVU INTEGER)");
    bench_pairs::Exec(db, "CREATE UNIQUE INDEX pupName1 ON pupils (Name1 COLLATE NOCASE, Name2 COLLATE NOCASE, SID)");
    bench_pairs::Exec(db, "CREATE INDEX pupName2 ON pupils (Name2 COLLATE NOCASE, Name1 COLLATE NOCASE, SID)");
    bench_pairs::Exec(db, "CREATE INDEX pupSID ON pupils (SID)");
    bench_pairs::Exec(db, "CREATE TABLE lessons (OvuID INTEGER, LsnDate INTEGER, LsnTime INTEGER, SID TEXT, Counter INTEGER, "
               "VER INTEGER, TestTime INTEGER, Dura INTEGER, LsnKind INTEGER, Flags INTEGER, Status INTEGER, "
               "Course TEXT, Subject TEXT)");
    bench_pairs::Exec(db, "CREATE UNIQUE INDEX lsnPrimary ON lessons (OvuID, LsnDate, LsnTime, SID)");
    bench_pairs::Exec(db, "CREATE INDEX lsnSID ON lessons (SID)");
    bench_pairs::Exec(db, "CREATE TABLE groups (LsnSID TEXT, \"Order\" INTEGER, SID TEXT, Counter INTEGER, VER INTEGER, "
               "PupSID TEXT, InvSID TEXT, CbSID TEXT, PayKind INTEGER, Charge INTEGER, LsnDate INTEGER, "
               "LsnTime INTEGER, LsnDura INTEGER, LsnOvuID INTEGER)");
    bench_pairs::Exec(db, "CREATE UNIQUE INDEX grpPrimary ON groups (LsnSID, \"Order\", SID)");
    bench_pairs::Exec(db, "CREATE INDEX grpPup ON groups (PupSID COLLATE NOCASE, LsnDate, LsnTime)");
    bench_pairs::Exec(db, "CREATE INDEX grpInv ON groups (InvSID COLLATE NOCASE, LsnDate, LsnTime)");
    bench_pairs::Exec(db, "CREATE INDEX grpSID ON groups (SID)");
    bench_pairs::Exec(db, "CREATE INDEX grpOvu ON groups (LsnOvuID, LsnDate, LsnTime)");
    bench_pairs::Exec(db, "CREATE TABLE invoices (PupSID TEXT, InvDate INTEGER, SID TEXT, Counter INTEGER, VER INTEGER, "
               "PayKind INTEGER, Amount INTEGER)");
    bench_pairs::Exec(db, "CREATE UNIQUE INDEX invPrimary ON invoices (PupSID, InvDate, SID)");
    bench_pairs::Exec(db, "CREATE INDEX invDate ON invoices (InvDate)");
    bench_pairs::Exec(db, "CREATE INDEX invSID ON invoices (SID)");
    bench_pairs::Exec(db, "BEGIN");
    bench_pairs::InsertRows(db,
               "INSERT INTO pupils (SID, Counter, VER, Name1, Name2, TelH, TelM, Addr, Town, PoCo, MotoCat, "
               "AllocOVU) VALUES (?,?,1,?,?,?,?,?,?,?,?,?)",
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
                   sqlite3_bind_int(p, 11, x.AllocOVU);
               });
    bench_pairs::InsertRows(db,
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
    bench_pairs::InsertRows(db,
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
    bench_pairs::InsertRows(db,
               "INSERT INTO invoices (PupSID, InvDate, SID, Counter, VER, PayKind, Amount) VALUES (?,?,?,?,1,0,?)",
               d.Invoices, [](sqlite3_stmt* p, const TGenInvoice& x, int n) {
                   sqlite3_bind_text(p, 1, x.PupSID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 2, x.Day);
                   sqlite3_bind_text(p, 3, x.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(p, 4, n);
                   sqlite3_bind_int64(p, 5, x.Amount);
               });
    bench_pairs::Exec(db, "COMMIT");
    bench_pairs::Exec(db, "ANALYZE");
    return db;
}

// A week of an instructor read from SQLite as the diary shows it: the week's lessons, each lesson's Groups
// rows joined with the pupils' names, the first pupil's hours up to the lesson (one sum per pupil and
// week, then counted on) and the pupil's row for the twelve texts; prepared once.
class TSQLiteWeek {
public:
    explicit TSQLiteWeek(sqlite3* db)
        : week(bench_pairs::Prepare(db, "SELECT SID, LsnDate, LsnTime, TestTime, Dura, LsnKind, Flags, Status, "
                                        "Course, Subject FROM lessons WHERE OvuID=? AND LsnDate BETWEEN ? AND ? "
                                        "ORDER BY LsnDate, LsnTime, SID")),
          groups(bench_pairs::Prepare(db, "SELECT g.PupSID, g.SID, g.Charge, p.Name1, p.Name2, g.InvSID, g.CbSID, "
                                          "g.PayKind FROM groups g LEFT JOIN pupils p ON p.SID=g.PupSID "
                                          "WHERE g.LsnSID=? ORDER BY g.\"Order\", g.SID")),
          hours(bench_pairs::Prepare(db, "SELECT SUM(LsnDura), COUNT(*) FROM groups WHERE PupSID=? COLLATE NOCASE "
                                         "AND (LsnDate<? OR (LsnDate=? AND LsnTime<=?))")),
          pupil(bench_pairs::Prepare(db, "SELECT Name1, Name2, TelH, TelW, TelM, Addr, Street, Town, County, PoCo, "
                                         "PickAddr, PoCoPk, MotoCat, Img FROM pupils WHERE SID=?")) {}
    ~TSQLiteWeek() {
        for (sqlite3_stmt* q : {week, groups, hours, pupil}) sqlite3_finalize(q);
    }
    TSQLiteWeek(const TSQLiteWeek&) = delete;
    TSQLiteWeek& operator=(const TSQLiteWeek&) = delete;

    // Reads the week of the instructor from the Monday (a day number), the pupils' rows only with details;
    // the sum over its lessons of the hours counted, the charge in pence, the pupils and the length of the
    // first pupil's card text, which the diary's side of a pair sums the same way.
    long Load(int ovu, int monday, bool details = true) {
        long sum = 0;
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
                if (details && sqlite3_step(pupil) == SQLITE_ROW) {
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
            sum += counted + long(charge / 100) + long(pupils.size()) + long(card.size());
        }
        sqlite3_reset(week);
        return sum;
    }

private:
    static std::string text(sqlite3_stmt* q, int column) {
        const unsigned char* t = sqlite3_column_text(q, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    }
    sqlite3_stmt* week;
    sqlite3_stmt* groups;
    sqlite3_stmt* hours;
    sqlite3_stmt* pupil;
};

// ---- Running the pairs ----

// The size DIARY_BENCH_SIZE asks for: S, else M; small tells which it is.
inline TDiarySize SizeFromEnvironment(bool& small) {
    const char* size = std::getenv("DIARY_BENCH_SIZE");
    small = size && std::string(size) == "S";
    return small ? TDiarySize{10, 1000, 20000, 30000, 3000} : TDiarySize{100, 10000, 200000, 300000, 30000};
}

// A new folder in /tmp for a benchmark's program home, with its separator.
inline std::string MakeBenchHome(const std::string& name) {
    std::string pattern = "/tmp/tarvelix-" + name + "-XXXXXX";
    return std::string(::mkdtemp(pattern.data())) + "/";
}

// A pair: its name, the diary side's run and SQLite's.
struct TPair {
    const char* Name;
    void (*Side)(benchmark::State&);
    void (*SQLite)(benchmark::State&);
};

// Registers each pair's sides as "<side>/<name>" and "SQLite/<name>" and runs them; the reporter keeps
// their times.
inline void RunPairs(int& argc, char** argv, const std::string& side, const std::vector<TPair>& pairs,
                     bench_pairs::TRatioReporter& reporter) {
    for (const TPair& pair : pairs) {
        bench_pairs::RegisterSide(side + "/" + pair.Name, pair.Side);
        bench_pairs::RegisterSide(std::string("SQLite/") + pair.Name, pair.SQLite);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

// The table of each pair's times and the side's time over SQLite's, against the target.
inline void PrintRatios(const bench_pairs::TRatioReporter& reporter, const std::string& side,
                        const std::vector<TPair>& pairs, const char* target) {
    const std::string label = LowerCase(side.c_str()).c_str();
    std::printf("%-9s %10s %11s %12s %12s\n", "work", (label + " ms").c_str(), "SQLite ms",
                (label + "/SQLite").c_str(), "target");
    for (const TPair& pair : pairs) {
        const double d = bench_pairs::SideTime(reporter, side + "/" + pair.Name);
        const double q = bench_pairs::SideTime(reporter, std::string("SQLite/") + pair.Name);
        if (d < 0 || q < 0) continue;
        std::printf("%-9s %10.2f %11.2f %11.2fx %12s\n", pair.Name, d, q, d / q, target);
    }
}

} // namespace diary_gen
