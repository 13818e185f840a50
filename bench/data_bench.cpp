// The data layer against SQLite (prepared statements) in one run; for each pair the data layer's time
// over SQLite's.
//
// Totals: a totalling table of 100,000 lesson rows (a key, minutes and a money charge) adds up its minutes
//   and money columns in one pass (the totalling fields, money rounded to pennies before it is added),
//   against SQLite's SUM of the same two columns over the same rows. Nothing forced to disk on either side.
// Append: 10,000 keyed appends through a table object of the table framework (a key from the record-key
//   service with its counter file written through to disk, VER, the memo trimmed, an audit record and a
//   change record for each post into a recording sink), each post written by the engine on its own,
//   against 10,000 INSERTs each committed on its own with synchronous=FULL. Same columns and indexes:
//   SID (unique), Counter, VER, OvuID, Title (indexed), Notes.
// Lookup: the lookup cache of 50,000 pupils built from their table (key and "first last" name, sorted
//   once), against reading the same keys and names from SQLite into a sorted map.
//
// Cache: 64 MB on each side. The whole program stack runs as in the program: utilities, the session module on a diary folder, the
// record-key service (time server off), the dataset framework over the engine's components.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "face/face_theme.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "data/test_tables.h"

using namespace bench_data;
using namespace bench_pairs;

namespace {

constexpr int kLessons = 100000;
const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kAppends = 10000;
constexpr int kPupils = 50000;
// Each pair counts its fastest round (BENCH_ROUNDS overrides the 5 rounds of Totals and Lookup; Append,
// whose SQLite side waits for the disk 20,000 times a round, takes at most 2).
const int kRounds = getenv("BENCH_ROUNDS") ? std::max(1, atoi(getenv("BENCH_ROUNDS"))) : 5;
const int kAppendRounds = std::min(kRounds, 2);

// Installation numbers of the benchmark.
class TBenchDm : public TDataDmNeighbour {
public:
    int InstructorNumber() override { return 5; }
    int DatabaseNumber() override { return 35; }
};

struct TLesson {
    std::string SID;
    SmallInt Minutes;
    double Charge; // whole pennies
};

struct TPupil {
    std::string SID, First, Last;
};

struct TState {
    std::string Home;
    std::string Folder; // the totalling table's and its SQLite twin's
    std::vector<TLesson> Lessons;
    std::unique_ptr<TVANTORDatabase> Database;
    std::unique_ptr<TSumVantorTable> Totals;
    TSumHMTimeField* Minutes = nullptr;
    TSumMoneyField* Charge = nullptr;
    sqlite3* TotalsDb = nullptr;
    std::vector<std::string> Titles;
    std::vector<TPupil> Pupils;
    TBenchDm Dm;
    data_test::TCallLog Log;
    data_test::TRecordingNet Sink{&Log};
    std::unique_ptr<data_test::TTestNotes> Notes;
    std::unique_ptr<data_test::TTestPupils> PupilsTable;
    sqlite3* Db = nullptr;
};

TState& State() {
    static TState state;
    return state;
}

std::string Word(std::mt19937& random, int length) {
    std::string s(std::size_t(length), 'a');
    for (char& c : s) c = char('a' + random() % 26);
    s[0] = char(std::toupper(s[0]));
    return s;
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, LastJixError.c_str());
    std::abort();
}

void MakeLessons() {
    std::mt19937 random(2024);
    for (int i = 0; i < kLessons; ++i)
        State().Lessons.push_back(
            {"L" + std::to_string(i + 1), SmallInt(30 + random() % 8 * 15), double(random() % 6000) / 100});
}

void SetupTotals() {
    TState& s = State();
    TVANTOREngine* engine = Engine();
    engine->SetMaxTableDataBufferSize(kCacheBytes / 2);
    engine->SetMaxTableIndexBufferSize(kCacheBytes / 2);
    engine->SetMaxTableDataBufferCount(1 << 20);
    engine->SetMaxTableIndexBufferCount(1 << 20);
    s.Database = std::make_unique<TVANTORDatabase>();
    s.Database->SetDatabaseName("Totals");
    s.Database->SetDirectory(s.Folder);
    s.Database->Open();

    s.Totals = std::make_unique<TSumVantorTable>();
    TSumVantorTable& t = *s.Totals;
    t.SetName("TbLsn");
    t.SetDatabaseName("Totals");
    t.SetTableName("Lessons");
    TStringField* sid = New_TStringField(fkData, &t, "SID", "Key", 29);
    s.Minutes = New_TSumHMTimeField(fkData, &t, "Minutes", "Minutes");
    s.Charge = New_TSumMoneyField(fkData, &t, "Charge", "Charge", 0, 0);
    t.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
    if (!Dat::CreateTable(&t, 4, 2, "")) {
        std::fprintf(stderr, "%s\n", LastJixError.c_str());
        std::abort();
    }
    t.Open();
    s.Database->StartTransaction();
    for (const TLesson& l : s.Lessons) {
        t.Append();
        sid->SetAsString(l.SID);
        s.Minutes->SetAsInteger(l.Minutes);
        s.Charge->SetAsFloat(l.Charge);
        t.Post();
    }
    s.Database->Commit(false);
    t.WEnabledTotals(etManual);
    t.First();
}

void SetupSQLiteTotals() {
    TState& s = State();
    s.TotalsDb = OpenSQLite(s.Folder + "totals.sqlite", kCacheBytes);
    Exec(s.TotalsDb, "CREATE TABLE Lessons (SID TEXT PRIMARY KEY, Minutes INTEGER, Charge REAL)");
    Exec(s.TotalsDb, "BEGIN");
    InsertRows(s.TotalsDb, "INSERT INTO Lessons VALUES (?,?,?)", s.Lessons,
               [](sqlite3_stmt* insert, const TLesson& l, int) {
                   sqlite3_bind_text(insert, 1, l.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(insert, 2, l.Minutes);
                   sqlite3_bind_double(insert, 3, l.Charge);
               });
    Exec(s.TotalsDb, "COMMIT");
}

// --- Totals: minutes and money over 100,000 rows ------------------------------------------------------

void DataTotals(benchmark::State& st) {
    TState& s = State();
    Int64 check = 0;
    TimeRounds(st, kRounds, [](int) {}, [&](int) {
        s.Totals->CalculateTotals();
        check += s.Minutes->Sum() + s.Charge->Sum().Trunc();
    });
    benchmark::DoNotOptimize(check);
}

void SQLiteTotals(benchmark::State& st) {
    sqlite3_stmt* sum = Prepare(State().TotalsDb, "SELECT SUM(Minutes), SUM(Charge) FROM Lessons");
    Int64 check = 0;
    TimeRounds(st, kRounds, [](int) {}, [&](int) {
        if (sqlite3_step(sum) == SQLITE_ROW) check += sqlite3_column_int64(sum, 0) + Int64(sqlite3_column_double(sum, 1));
        sqlite3_reset(sum);
    });
    sqlite3_finalize(sum);
    benchmark::DoNotOptimize(check);
}

// ---- Append ----

void DataAppend(benchmark::State& st) {
    TState& s = State();
    TimeRounds(
        st, kAppendRounds,
        [&](int) {
            // A new empty table for each round.
            if (s.Notes) s.Notes->CloseTable();
            s.Notes = std::make_unique<data_test::TTestNotes>(nullptr, '$');
            if (!s.Notes->CreateDataset("")) Fail("dataset");
            Dat::DeleteTable(s.Notes->DataSet());
            s.Notes->CloseTable();
            if (!s.Notes->CreateTableFile()) Fail("create");
            s.Notes->CloseTable();
            if (!s.Notes->Open(true, "")) Fail("open");
            s.Sink.Audits.clear();
            s.Sink.Changes.clear();
            s.Log.Clear();
        },
        [&](int) {
            data_test::TTestNotes& notes = *s.Notes;
            for (int i = 0; i < kAppends; ++i) {
                AnsiString sid;
                if (notes.AppendWithID(sid, true) == 0) Fail("append");
                notes.Title->SetAsString(s.Titles[std::size_t(i)]);
                notes.MemoField->SetAsString("Lesson notes\r\n");
                if (!notes.Post(true)) Fail("post");
            }
        });
    if (s.Sink.Audits.size() != std::size_t(kAppends) || s.Sink.Changes.size() != std::size_t(kAppends))
        Fail("records");
}

void SQLiteAppend(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* insert = nullptr;
    TimeRounds(
        st, kAppendRounds,
        [&](int) {
            if (insert) sqlite3_finalize(insert);
            Exec(s.Db, "DROP TABLE IF EXISTS notes");
            Exec(s.Db, "VACUUM");
            Exec(s.Db, "CREATE TABLE notes (SID TEXT NOT NULL, Counter INTEGER, VER INTEGER, OvuID INTEGER, "
                       "Title TEXT, Notes TEXT)");
            Exec(s.Db, "CREATE UNIQUE INDEX notesBySID ON notes (SID)");
            Exec(s.Db, "CREATE INDEX notesByTitle ON notes (Title COLLATE NOCASE)");
            insert = Prepare(s.Db, "INSERT INTO notes VALUES (?,?,1,7,?,?)");
        },
        [&](int) {
            for (int i = 0; i < kAppends; ++i) {
                const std::string sid = "M5-Z-8HT6PS-" + std::to_string(i + 2);
                sqlite3_bind_text(insert, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 2, i + 2);
                sqlite3_bind_text(insert, 3, s.Titles[std::size_t(i)].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, "Lesson notes", -1, SQLITE_STATIC);
                if (sqlite3_step(insert) != SQLITE_DONE) Fail("sqlite insert");
                sqlite3_reset(insert);
            }
        });
    sqlite3_finalize(insert);
}

// ---- Lookup ----

void DataLookup(benchmark::State& st) {
    TState& s = State();
    TimeRounds(st, kRounds, [](int) {}, [&](int) { s.PupilsTable->BuildLookup(); });
    if (s.PupilsTable->LookupCache()->Count() != kPupils) Fail("lookup count");
}

void SQLiteLookup(benchmark::State& st) {
    TState& s = State();
    std::map<std::string, std::string> names;
    sqlite3_stmt* select = Prepare(s.Db, "SELECT SID, FirstName, LastName FROM pupils");
    TimeRounds(
        st, kRounds, [&](int) { names.clear(); },
        [&](int) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                const std::string first = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                const std::string last = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                names.emplace(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), first + " " + last);
            }
            sqlite3_reset(select);
        });
    sqlite3_finalize(select);
    if (names.size() != std::size_t(kPupils)) Fail("sqlite lookup count");
}

// ---- Set-up ----

void Setup() {
    TState& s = State();
    StartDataLayer(s.Home, &s.Dm);
    InstallDataNetNeighbour(&s.Sink);
    Switchboard.Mode = sm_SaveNetRecord;
    ConnectBench(Fail);

    std::mt19937 random(2024);
    for (int i = 0; i < kAppends; ++i) s.Titles.push_back(Word(random, 6 + int(random() % 30)));
    for (int i = 0; i < kPupils; ++i)
        s.Pupils.push_back({"P5-Z-8HT6PS-" + std::to_string(i + 2), Word(random, 4 + int(random() % 8)),
                            Word(random, 5 + int(random() % 12))});
    // The pupils on both sides, appended in one transaction each, outside the time.
    std::shuffle(s.Pupils.begin(), s.Pupils.end(), random);
    {
        data_test::TTestPupils maker;
        if (!maker.CreateTableFile()) Fail("pupils");
        maker.CloseTable();
        FillTable("Pupils", [&](TVANTORTable& table, std::size_t i) {
            const TPupil& p = s.Pupils[i];
            table.FieldByName("SID")->SetAsString(p.SID);
            table.FieldByName("Counter")->SetAsInteger(int(i) + 2);
            table.FieldByName("VER")->SetAsInteger(1);
            table.FieldByName("FirstName")->SetAsString(p.First);
            table.FieldByName("LastName")->SetAsString(p.Last);
        }, s.Pupils.size());
    }
    s.PupilsTable = std::make_unique<data_test::TTestPupils>();
    if (!s.PupilsTable->Open(true, "")) Fail("pupils open");

    sqlite3_open((s.Home + "bench.sqlite").c_str(), &s.Db);
    Exec(s.Db, "PRAGMA synchronous=FULL");
    Exec(s.Db, "CREATE TABLE pupils (SID TEXT NOT NULL, Counter INTEGER, VER INTEGER, FirstName TEXT, "
               "LastName TEXT)");
    Exec(s.Db, "CREATE UNIQUE INDEX pupilsBySID ON pupils (SID)");
    Exec(s.Db, "BEGIN");
    InsertRows(s.Db, "INSERT INTO pupils VALUES (?,?,1,?,?)", s.Pupils,
               [](sqlite3_stmt* insert, const TPupil& p, int number) {
                   sqlite3_bind_text(insert, 1, p.SID.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_int(insert, 2, number + 1);
                   sqlite3_bind_text(insert, 3, p.First.c_str(), -1, SQLITE_STATIC);
                   sqlite3_bind_text(insert, 4, p.Last.c_str(), -1, SQLITE_STATIC);
               });
    Exec(s.Db, "COMMIT");
}

void Teardown() {
    TState& s = State();
    sqlite3_close(s.Db);
    sqlite3_close(s.TotalsDb);
    s.Totals.reset();
    s.Database.reset();
    s.Notes.reset();
    s.PupilsTable.reset();
    StopDataLayer(s.Home);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    char pattern[] = "/tmp/tarvelix-data-bench-XXXXXX";
    s.Home = std::string(::mkdtemp(pattern)) + "/";
    s.Folder = s.Home + "totals/";
    std::filesystem::create_directories(s.Folder);
    MakeLessons();
    SetupTotals();
    SetupSQLiteTotals();
    // One untimed pass over each side so that both start warm.
    s.Totals->CalculateTotals();
    Exec(s.TotalsDb, "SELECT SUM(Minutes), SUM(Charge) FROM Lessons");
    Setup();

    struct TPair {
        const char* name;
        void (*data)(benchmark::State&);
        void (*sqlite)(benchmark::State&);
        const char* target;
    };
    const TPair pairs[] = {
        {"Totals", DataTotals, SQLiteTotals, "at most 2x"},
        {"Append", DataAppend, SQLiteAppend, "parity"},
        {"Lookup", DataLookup, SQLiteLookup, "at most 2x"},
    };
    for (const TPair& pair : pairs) {
        RegisterSide(std::string("Data/") + pair.name, pair.data);
        RegisterSide(std::string("SQLite/") + pair.name, pair.sqlite);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-8s %10s %11s %12s %12s\n", "work", "data ms", "SQLite ms", "data/SQLite", "target");
    for (const TPair& pair : pairs) {
        const double d = SideTime(reporter, std::string("Data/") + pair.name);
        const double q = SideTime(reporter, std::string("SQLite/") + pair.name);
        if (d < 0 || q < 0) continue;
        std::printf("%-8s %10.1f %11.1f %11.2fx %12s\n", pair.name, d, q, d / q, pair.target);
    }
    std::printf("(fastest of %d rounds for Append, %d for the others; below 1 the data layer is faster)\n",
                kAppendRounds, kRounds);
    Teardown();
    return 0;
}
