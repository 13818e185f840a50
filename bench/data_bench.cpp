// The data layer's work against SQLite (prepared statements) in one run, with the ratio of each pair.
//
// Totals: a totalling table of 100,000 lesson rows (a key, minutes and a money charge) adds up its minutes
// and money columns in one pass (the totalling fields, money rounded to pennies before it is added), against
// SQLite's SUM of the same two columns over the same rows.
//
// Cache and durability as in the other benchmarks: 64 MB of cache on each side, nothing forced to disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "foundation/fn_messages.h"

using namespace bench_pairs;

namespace {

constexpr int kLessons = 100000;
const Integer kCacheBytes = 64 * 1024 * 1024;
const int kRounds = getenv("BENCH_ROUNDS") ? std::max(1, atoi(getenv("BENCH_ROUNDS"))) : 5;

struct TLesson {
    std::string SID;
    SmallInt Minutes;
    double Charge; // whole pennies
};

struct TState {
    std::string Folder;
    std::vector<TLesson> Lessons;
    std::unique_ptr<TVANTORDatabase> Database;
    std::unique_ptr<TSumVantorTable> Totals;
    TSumHMTimeField* Minutes = nullptr;
    TSumMoneyField* Charge = nullptr;
    sqlite3* Db = nullptr;
};

TState& State() {
    static TState state;
    return state;
}

void MakeLessons() {
    std::mt19937 random(2024);
    for (int i = 0; i < kLessons; ++i)
        State().Lessons.push_back(
            {"L" + std::to_string(i + 1), SmallInt(30 + random() % 8 * 15), double(random() % 6000) / 100});
}

void SetupEngine() {
    TState& s = State();
    TVANTOREngine* engine = Engine();
    engine->SetMaxTableDataBufferSize(kCacheBytes / 2);
    engine->SetMaxTableIndexBufferSize(kCacheBytes / 2);
    engine->SetMaxTableDataBufferCount(1 << 20);
    engine->SetMaxTableIndexBufferCount(1 << 20);
    s.Database = std::make_unique<TVANTORDatabase>();
    s.Database->SetDatabaseName("Bench");
    s.Database->SetDirectory(s.Folder);
    s.Database->Open();

    s.Totals = std::make_unique<TSumVantorTable>();
    TSumVantorTable& t = *s.Totals;
    t.SetName("TbLsn");
    t.SetDatabaseName("Bench");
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

void SetupSQLite() {
    TState& s = State();
    sqlite3_open((s.Folder + "bench.sqlite").c_str(), &s.Db);
    Exec(s.Db, "PRAGMA synchronous=OFF");
    Exec(s.Db, ("PRAGMA cache_size=-" + std::to_string(kCacheBytes / 1024)).c_str());
    Exec(s.Db, "CREATE TABLE Lessons (SID TEXT PRIMARY KEY, Minutes INTEGER, Charge REAL)");
    sqlite3_stmt* insert = Prepare(s.Db, "INSERT INTO Lessons VALUES (?,?,?)");
    Exec(s.Db, "BEGIN");
    for (const TLesson& l : s.Lessons) {
        sqlite3_bind_text(insert, 1, l.SID.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, l.Minutes);
        sqlite3_bind_double(insert, 3, l.Charge);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    Exec(s.Db, "COMMIT");
    sqlite3_finalize(insert);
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
    sqlite3_stmt* sum = Prepare(State().Db, "SELECT SUM(Minutes), SUM(Charge) FROM Lessons");
    Int64 check = 0;
    TimeRounds(st, kRounds, [](int) {}, [&](int) {
        if (sqlite3_step(sum) == SQLITE_ROW) check += sqlite3_column_int64(sum, 0) + Int64(sqlite3_column_double(sum, 1));
        sqlite3_reset(sum);
    });
    sqlite3_finalize(sum);
    benchmark::DoNotOptimize(check);
}


} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    char pattern[] = "/tmp/tarvelix-data-bench-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern)) + "/";
    MakeLessons();
    SetupEngine();
    SetupSQLite();
    // One untimed pass over each side so that both start warm.
    s.Totals->CalculateTotals();
    Exec(s.Db, "SELECT SUM(Minutes), SUM(Charge) FROM Lessons");

    struct TPair {
        const char* name;
        void (*data)(benchmark::State&);
        void (*sqlite)(benchmark::State&);
        double target; // the data layer's time may be at most this many times SQLite's
    };
    const TPair pairs[] = {
        {"Totals100k", DataTotals, SQLiteTotals, 2.0},
    };
    for (const TPair& pair : pairs) {
        RegisterSide(std::string("Data/") + pair.name, pair.data);
        RegisterSide(std::string("SQLite/") + pair.name, pair.sqlite);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %10s %10s %12s %8s\n", "work", "data ms", "SQLite ms", "data/SQLite", "target");
    for (const TPair& pair : pairs) {
        const double d = SideTime(reporter, std::string("Data/") + pair.name);
        const double q = SideTime(reporter, std::string("SQLite/") + pair.name);
        if (d < 0 || q < 0) continue;
        std::printf("%-12s %10.2f %10.2f %11.2fx %7.1fx\n", pair.name, d, q, d / q, pair.target);
    }
    std::printf("(fastest round of each; below 1 the data layer is faster)\n");

    sqlite3_close(s.Db);
    s.Totals.reset();
    s.Database.reset();
    std::error_code ignored;
    std::filesystem::remove_all(s.Folder, ignored);
    return 0;
}
