#pragma once
// What the pairs of a benchmark share: SQLite's side of the people table (bench_people.h) with its
// indexes and rows inserted through a prepared statement, the timing of a pair as its fastest round, and
// a reporter that keeps each run's time for the ratios.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_people.h"

namespace bench_pairs {

inline void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::abort();
    }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return statement;
}

// Creates the table named so with the benchmarks' columns and indexes.
inline void CreateSQLiteTable(sqlite3* db, const std::string& name) {
    Exec(db, ("CREATE TABLE " + name +
              " (ID INTEGER PRIMARY KEY, Code INTEGER, Qty INTEGER, Name TEXT, City TEXT, Street TEXT, "
              "Postcode TEXT, Born INTEGER, Amount REAL, Active INTEGER, Category INTEGER, Rank INTEGER, "
              "Notes TEXT, Phone TEXT, Ref INTEGER)")
                 .c_str());
    Exec(db, ("CREATE INDEX " + name + "ByName ON " + name + " (Name COLLATE NOCASE)").c_str());
    Exec(db, ("CREATE INDEX " + name + "ByBorn ON " + name + " (Born, Category)").c_str());
}

// One row through a prepared "INSERT INTO t VALUES (?, ... 15 ...)".
inline void InsertPerson(sqlite3_stmt* insert, const TPerson& p) {
    sqlite3_bind_int(insert, 1, p.ID);
    sqlite3_bind_int(insert, 2, p.Code);
    sqlite3_bind_int(insert, 3, p.Qty);
    sqlite3_bind_text(insert, 4, p.Name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, p.City.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, p.Street.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, p.Postcode.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 8, p.Born);
    sqlite3_bind_double(insert, 9, p.Amount);
    sqlite3_bind_int(insert, 10, p.Active);
    sqlite3_bind_int(insert, 11, p.Category);
    sqlite3_bind_int(insert, 12, p.Rank);
    sqlite3_bind_text(insert, 13, p.Notes.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 14, p.Phone.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 15, p.Ref);
    sqlite3_step(insert);
    sqlite3_reset(insert);
}

// A SQLite database file with the cache given and nothing forced to disk.
inline sqlite3* OpenSQLite(const std::string& path, long cacheBytes) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheBytes / 1024)).c_str());
    return db;
}

// Every row through one prepared insert: bind(statement, row, number) binds a row, numbered from 1.
template <typename Row, typename Bind>
void InsertRows(sqlite3* db, const char* sql, const std::vector<Row>& rows, Bind bind) {
    sqlite3_stmt* insert = Prepare(db, sql);
    int number = 0;
    for (const Row& row : rows) {
        bind(insert, row, ++number);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

// SQLite's side of a benchmark: a database file in the folder with the cache given, nothing forced to
// disk, and the people table filled in one transaction.
inline sqlite3* OpenSQLitePeople(const std::string& folder, long cacheBytes, const std::vector<TPerson>& people) {
    sqlite3* db = OpenSQLite(folder + "bench.sqlite", cacheBytes);
    CreateSQLiteTable(db, "people");
    sqlite3_stmt* insert = Prepare(db, "INSERT INTO people VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    Exec(db, "BEGIN");
    for (const TPerson& p : people)
        InsertPerson(insert, p);
    Exec(db, "COMMIT");
    sqlite3_finalize(insert);
    return db;
}

// A pair runs its work the given number of rounds, each after an untimed preparation; its time is the
// fastest round's, so that disturbances of a shared machine weigh less. BENCH_VERBOSE prints every round.
template <typename Prepare, typename Work>
void TimeRounds(benchmark::State& st, int rounds, Prepare prepare, Work work) {
    using TClock = std::chrono::steady_clock;
    static const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
    for (auto _ : st) {
        double best = 0;
        for (int round = 0; round < rounds; ++round) {
            prepare(round);
            const TClock::time_point start = TClock::now();
            work(round);
            const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
            if (verbose) std::fprintf(stderr, "  round %d: %.1f ms\n", round, seconds * 1000);
            best = round == 0 ? seconds : std::min(best, seconds);
        }
        st.SetIterationTime(best);
    }
}

// Keeps every run's time so that the pairs can be compared at the end; a side registered more than
// once keeps its fastest run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double time = run.GetAdjustedRealTime();
            auto [it, added] = Times.emplace(run.benchmark_name(), time);
            if (!added) it->second = std::min(it->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

// Registers one side of a pair: one iteration whose time is the one TimeRounds sets, in milliseconds.
inline void RegisterSide(const std::string& name, void (*run)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The time the reporter kept for a side registered by RegisterSide; -1 when it did not run.
inline double SideTime(const TRatioReporter& reporter, const std::string& name) {
    auto it = reporter.Times.find(name + "/iterations:1/manual_time");
    return it == reporter.Times.end() ? -1.0 : it->second;
}

} // namespace bench_pairs
