// The same SQL on the engine's statement front and on SQLite, in one run, over the benchmarks' 100,000
// people and a second table of 50 categories to join: both sides prepare every statement once and bind
// its parameters for each execution, every result row is fetched, nothing is forced to disk and both get
// 64 MB of cache. For each pair the engine's time over SQLite's (below 1 the engine is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "bench_people.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_engine.h"

using namespace bench_pairs;

// Measures matching SQL statements on two databases built from the same generated rows. main fills
// the shared TState with people, lookup IDs and range starts, builds the engine's tables and then
// SQLite's, and registers an engine and a SQLite function for each pair. Each function prepares
// its statement, runs it for a fixed number of rounds and checks or reports the rows it saw. The
// reporter's times are then looked up by benchmark name to print the ratios. Order matters: both
// sides must be built before a benchmark runs, and the pairs that change people come last because
// the others read it.
constexpr int kRecords = 100000;

namespace {

// Executions of the point SELECT in one round; with 5 rounds that makes 100,000 rows expected in
// total.
constexpr int kLookups = 20000;
constexpr int kRanges = 20;       // ranges of 1,000 birth days, about 5,000 rows each
// Lower bound of the range starts. main adds 0 to 18,999, so the last range can end at 710000 +
// 18999 + 999 = 729998.
constexpr Integer kFirstDay = 710000;
// Text that is not a number reads as 0 in atoi and is raised to 1 MB. The product is computed in
// int, which holds up to 2047 MB.
const Integer kCacheBytes =
    (getenv("BENCH_CACHE_MB") ? std::max(1, atoi(getenv("BENCH_CACHE_MB"))) : 64) * 1024 * 1024;
const int kReadRounds = getenv("BENCH_ROUNDS") ? std::max(1, atoi(getenv("BENCH_ROUNDS"))) : 5;
// UPDATE and DELETE change the table they read, five categories a round: at most three rounds. INSERT ...
// SELECT makes its table anew each round, so it takes as many as the reading pairs.
const int kWriteRounds = std::min(kReadRounds, 3);
const int kCopyRounds = kReadRounds;
// Every pair should take at most SQLite's time.
constexpr double kTarget = 1.0;

// The statements of the pairs, the same text on both sides ("?" parameters).
const char* const kPointSelect = "SELECT * FROM people WHERE ID = ?";
// BETWEEN includes both ends, so a range of 1,000 days binds start and start + 999. The order is
// by Name, not by the column that selects the rows, so ordering them is part of the timed work.
const char* const kRangeSelect = "SELECT ID, Name, Born FROM people WHERE Born BETWEEN ? AND ? ORDER BY Name";
// The labels run from "Category 0" to "Category 49", so the second condition removes no row; only
// Rank narrows the result.
const char* const kJoin = "SELECT p.ID, p.Name, c.Label FROM people p INNER JOIN cats c ON p.Category = c.ID "
                          "WHERE p.Rank < 100 AND c.Label <> 'None'";
// One row per category: EngineGroup and SQLiteGroup both expect exactly 50 a round.
const char* const kGroup =
    "SELECT Category, COUNT(*), SUM(Amount), AVG(Amount), MIN(Rank), MAX(Rank) FROM people GROUP BY Category";
// Rounds of the changing pairs touch about 10% of the rows each: five of the 50 categories.
const char* const kUpdate = "UPDATE people SET Rank = Rank + 1, Amount = Amount * 2 WHERE Category >= ? AND Category < ?";
// The upper bound is exclusive, so bounds 5 and 10 delete categories 5 to 9. The UPDATE before it
// leaves Category alone, so the same bounds still find their rows.
const char* const kDelete = "DELETE FROM people WHERE Category >= ? AND Category < ?";
const char* const kInsertSelect = "INSERT INTO copy SELECT * FROM people";

// INSERT ... SELECT * fills columns by position, so this order has to follow the columns of
// people.
const char* const kCopyColumns =
    "(ID INTEGER, Code INTEGER, Qty SMALLINT, Name VARCHAR(30), City VARCHAR(20), Street VARCHAR(30), "
    "Postcode VARCHAR(10), Born DATE, Amount FLOAT, Active BOOLEAN, Category INTEGER, Rank INTEGER, "
    "Notes VARCHAR(20), Phone VARCHAR(15), Ref LARGEINT, PRIMARY KEY (ID))";
// The same columns in the same order in SQLite's types: dates and booleans become integers, and
// INTEGER PRIMARY KEY makes ID the rowid itself.
const char* const kCopyColumnsLite =
    "(ID INTEGER PRIMARY KEY, Code INTEGER, Qty INTEGER, Name TEXT, City TEXT, Street TEXT, Postcode TEXT, "
    "Born INTEGER, Amount REAL, Active INTEGER, Category INTEGER, Rank INTEGER, Notes TEXT, Phone TEXT, "
    "Ref INTEGER)";

// What the benchmark functions share. Session is declared after Engine, so it is also destroyed
// first; Database is a plain pointer obtained from Session and is not freed here.
struct TState {
    std::string Folder;
    std::vector<TPerson> People;
    std::vector<Integer> LookupIDs;
    std::vector<Integer> RangeStarts;
    std::unique_ptr<TDataEngine> Engine;
    std::unique_ptr<TDataSession> Session;
    TDataDirectory* Database = nullptr;
    sqlite3* Db = nullptr;
};

// Benchmarks are registered as plain function pointers and cannot capture anything, so they reach
// their data through this one object, built on the first call.
TState& State() {
    static TState state;
    return state;
}

// Runs work with no preparation between rounds. The callers' row checks count on exactly
// kReadRounds calls, so an extra warm-up call would make them fail.
template <typename Work> void ReadRounds(benchmark::State& st, Work work) {
    TimeRounds(st, kReadRounds, [](int) {}, [&](int) { work(); });
}

// --- Engine side -------------------------------------------------------------------------------------

// A prepared statement of the engine with a record of parameters of one 32-bit type.
class TEngineStatement {
public:
    // Lays the parameters out in 5-byte slots, a flag byte and then a 4-byte value: parameter 0
    // starts at offset 0, parameter 1 at offset 5. State().Database must be open already, because
    // the statement is prepared on it.
    TEngineStatement(const char* text, int parameters, Byte type = ntInteger) {
        fStatement = new TQueryStatement(*State().Database);
        fStatement->PrepareStatement(text);
        fDefinitions.resize(size_t(parameters));
        for (int i = 0; i < parameters; ++i) {
            fDefinitions[size_t(i)] = MakeFieldDefinition(Word(i + 1), "P", type);
            fDefinitions[size_t(i)].DataSize = 4;
            fDefinitions[size_t(i)].Offset = Word(i * 5);
        }
        // All flags start at 0 until Set is called; without parameters the record is empty.
        fRecord.assign(size_t(parameters * 5), 0);
    }
    ~TEngineStatement() { delete fStatement; }
    // The index counts from 0, while the field numbers in the definitions count from 1.
    void Set(int index, Integer value) {
        fRecord[size_t(index * 5)] = 1;
        // The value of parameter 1 sits in bytes 6 to 9, which is not aligned for a 32-bit store,
        // so it is copied bytewise.
        std::memcpy(&fRecord[size_t(index * 5 + 1)], &value, 4);
    }
    // Executes and fetches every row of the result; the number of rows (or the rows affected).
    Int64 Run() {
        TDataCursor* cursor = nullptr;
        fStatement->ExecuteStatement(cursor, Integer(fDefinitions.size()), fDefinitions.data(),
                                     Integer(fRecord.size()), fRecord.data());
        // The cursor stays null when the statement yields no result set, as with INSERT, UPDATE or
        // DELETE.
        if (!cursor) return fStatement->RowsAffected;
        // The buffer is a member, so repeated runs with the same record size do not allocate
        // again.
        fRow.resize(size_t(cursor->RecordSize()));
        Int64 rows = 0;
        cursor->SetToBegin();
        // Any code other than ResultOK ends the count, so a result cut short shows up only in the
        // callers' row totals.
        while (cursor->GetNextRecord(fRow.data()) == ResultOK)
            ++rows;
        return rows;
    }

private:
    TQueryStatement* fStatement = nullptr;
    std::vector<TFieldDefinition> fDefinitions;
    std::vector<Byte> fRecord, fRow;
};

// Prepares, runs once and frees the statement; used for building tables, outside the timed part of
// the rounds.
void EngineExec(const char* text) {
    TEngineStatement statement(text, 0);
    statement.Run();
}

void CreateEngineSide() {
    TState& s = State();
    s.Engine = std::make_unique<TDataEngine>();
    SetEngineCaches(*s.Engine, kCacheBytes);
    s.Engine->Initialize("vantor.lck");
    InstallTableStore();
    s.Session = std::make_unique<TDataSession>(*s.Engine);
    // Has to be stored before the first EngineExec below, which prepares its statement on
    // State().Database.
    s.Database = s.Session->OpenDataDirectory("Bench", s.Folder, true);
    {
        TDataCursor cursor(*s.Database);
        cursor.SetTableName("people");
        CreateEngineTable(cursor);
        std::vector<Byte> record(size_t(cursor.RecordSize()));
        // One transaction spans all the appended people, rather than one for each row.
        s.Database->StartTransaction(false);
        for (const TPerson& p : s.People) {
            FillRecord(cursor, record.data(), p);
            cursor.AppendRecord(record.data(), false);
        }
        s.Database->CommitTransaction(false, true);
    }
    EngineExec("CREATE TABLE cats (ID INTEGER, Label VARCHAR(20), PRIMARY KEY (ID))");
    // IDs 0 to 49 are the values the join matches against people.Category.
    for (int i = 0; i < 50; ++i)
        EngineExec(("INSERT INTO cats VALUES (" + std::to_string(i) + ", 'Category " + std::to_string(i) + "')")
                       .c_str());
}

void EnginePoint(benchmark::State& st) {
    // Prepared before the rounds begin, so only binding, execution and fetching are repeated in
    // them.
    TEngineStatement select(kPointSelect, 1);
    Int64 rows = 0;
    ReadRounds(st, [&] {
        for (Integer id : State().LookupIDs) {
            select.Set(0, id);
            rows += select.Run();
        }
    });
    // Every looked-up ID lies in 1 to 100,000 and must find exactly one row: 20,000 lookups in 5
    // rounds give 100,000.
    if (rows != Int64(kLookups) * kReadRounds) st.SkipWithError("point rows");
}

void EngineRange(benchmark::State& st) {
    // The parameters are typed as dates, but Set still stores them as 32-bit day numbers.
    TEngineStatement select(kRangeSelect, 2, ntDate);
    Int64 rows = 0;
    ReadRounds(st, [&] {
        for (Integer start : State().RangeStarts) {
            select.Set(0, start);
            select.Set(1, start + 999);
            rows += select.Run();
        }
    });
    // No fixed count is known for the random ranges, so the average per round is reported, to be
    // compared with the SQLite side's.
    st.counters["rows"] = double(rows) / kReadRounds;
}

void EngineJoin(benchmark::State& st) {
    TEngineStatement select(kJoin, 0);
    Int64 rows = 0;
    ReadRounds(st, [&] { rows += select.Run(); });
    st.counters["rows"] = double(rows) / kReadRounds;
}

void EngineGroup(benchmark::State& st) {
    TEngineStatement select(kGroup, 0);
    Int64 rows = 0;
    ReadRounds(st, [&] { rows += select.Run(); });
    if (rows != 50 * kReadRounds) st.SkipWithError("group rows");
}

void EngineInsertSelect(benchmark::State& st) {
    // Held by pointer because the statement has to be prepared anew for each round's new table.
    std::unique_ptr<TEngineStatement> insert;
    Int64 rows = 0;
    TimeRounds(
        st, kCopyRounds,
        [&](int) {
            // The statement of the previous round refers to copy, so it is released before that
            // table is dropped.
            insert.reset();
            EngineExec("DROP TABLE IF EXISTS copy");
            EngineExec((std::string("CREATE TABLE copy ") + kCopyColumns).c_str());
            insert = std::make_unique<TEngineStatement>(kInsertSelect, 0);
        },
        [&](int) { rows += insert->Run(); });
    insert.reset();
    if (rows != Int64(kRecords) * kCopyRounds) st.SkipWithError("insert rows");
}

// UPDATE and DELETE: round r works on the categories 5r to 5r + 4.
void EngineChange(benchmark::State& st, const char* text) {
    TEngineStatement statement(text, 2);
    Int64 rows = 0;
    // Round 2 binds 10 and 15. The rounds must not overlap: a DELETE repeated on the same
    // categories would find nothing left.
    TimeRounds(st, kWriteRounds, [](int) {}, [&](int round) {
        statement.Set(0, round * 5);
        statement.Set(1, round * 5 + 5);
        rows += statement.Run();
    });
    st.counters["rows"] = double(rows) / kWriteRounds;
}
void EngineUpdate(benchmark::State& st) { EngineChange(st, kUpdate); }
void EngineDelete(benchmark::State& st) { EngineChange(st, kDelete); }

// --- SQLite side -------------------------------------------------------------------------------------

void CreateSQLiteSide() {
    TState& s = State();
    s.Db = OpenSQLitePeople(s.Folder, kCacheBytes, s.People);
    Exec(s.Db, "CREATE TABLE cats (ID INTEGER PRIMARY KEY, Label TEXT)");
    for (int i = 0; i < 50; ++i)
        Exec(s.Db, ("INSERT INTO cats VALUES (" + std::to_string(i) + ", 'Category " + std::to_string(i) + "')")
                       .c_str());
    // Gathers the planner's statistics, and comes after both tables are filled so that they
    // describe the data the queries will see.
    Exec(s.Db, "ANALYZE");
}

// Steps every row, reading each column as its type; the number of rows (or the rows changed).
Int64 SQLiteRun(sqlite3_stmt* statement) {
    Int64 rows = 0;
    // Adding up the values gives each column read a use; together with DoNotOptimize it keeps the
    // compiler from dropping that work.
    double sink = 0;
    int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i)
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: sink += double(sqlite3_column_int64(statement, i)); break;
            case SQLITE_FLOAT: sink += sqlite3_column_double(statement, i); break;
            // Text adds its length in bytes; NULL and blobs fall to the default and add nothing.
            case SQLITE_TEXT: sink += sqlite3_column_bytes(statement, i); break;
            default: break;
            }
    }
    // Anything but a normal end aborts the program, so a failed statement never yields a time.
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(State().Db));
        std::abort();
    }
    // Makes the statement ready for the next execution; the bound values survive a reset until
    // they are bound again.
    sqlite3_reset(statement);
    benchmark::DoNotOptimize(sink);
    // A statement without result columns is a change, so its count comes from the connection
    // instead of the loop.
    return columns ? rows : sqlite3_changes(State().Db);
}

void SQLitePoint(benchmark::State& st) {
    sqlite3_stmt* select = Prepare(State().Db, kPointSelect);
    Int64 rows = 0;
    ReadRounds(st, [&] {
        for (Integer id : State().LookupIDs) {
            // SQLite numbers parameters from 1, where TEngineStatement::Set counts from 0.
            sqlite3_bind_int(select, 1, id);
            rows += SQLiteRun(select);
        }
    });
    sqlite3_finalize(select);
    if (rows != Int64(kLookups) * kReadRounds) st.SkipWithError("point rows");
}

void SQLiteRange(benchmark::State& st) {
    sqlite3_stmt* select = Prepare(State().Db, kRangeSelect);
    Int64 rows = 0;
    ReadRounds(st, [&] {
        for (Integer start : State().RangeStarts) {
            sqlite3_bind_int(select, 1, start);
            sqlite3_bind_int(select, 2, start + 999);
            rows += SQLiteRun(select);
        }
    });
    sqlite3_finalize(select);
    st.counters["rows"] = double(rows) / kReadRounds;
}

// expected is the row count of one round; a negative value, as the join passes, skips the check.
void SQLiteOnce(benchmark::State& st, const char* text, Int64 expected) {
    sqlite3_stmt* select = Prepare(State().Db, text);
    Int64 rows = 0;
    ReadRounds(st, [&] { rows += SQLiteRun(select); });
    sqlite3_finalize(select);
    st.counters["rows"] = double(rows) / kReadRounds;
    if (expected >= 0 && rows != expected * kReadRounds) st.SkipWithError("rows");
}
void SQLiteJoin(benchmark::State& st) { SQLiteOnce(st, kJoin, -1); }
void SQLiteGroup(benchmark::State& st) { SQLiteOnce(st, kGroup, 50); }

void SQLiteInsertSelect(benchmark::State& st) {
    // Null in the first round, where sqlite3_finalize does nothing with it.
    sqlite3_stmt* insert = nullptr;
    Int64 rows = 0;
    TimeRounds(
        st, kCopyRounds,
        [&](int) {
            sqlite3_finalize(insert);
            Exec(State().Db, "DROP TABLE IF EXISTS copy");
            Exec(State().Db, (std::string("CREATE TABLE copy ") + kCopyColumnsLite).c_str());
            // Can only be prepared once copy exists again, since SQLite resolves table names while
            // preparing.
            insert = Prepare(State().Db, kInsertSelect);
        },
        [&](int) { rows += SQLiteRun(insert); });
    sqlite3_finalize(insert);
    if (rows != Int64(kRecords) * kCopyRounds) st.SkipWithError("insert rows");
}

// Binds the same five categories per round as EngineChange, so the "rows" counters of both sides
// can be compared.
void SQLiteChange(benchmark::State& st, const char* text) {
    sqlite3_stmt* statement = Prepare(State().Db, text);
    Int64 rows = 0;
    TimeRounds(st, kWriteRounds, [](int) {}, [&](int round) {
        sqlite3_bind_int(statement, 1, round * 5);
        sqlite3_bind_int(statement, 2, round * 5 + 5);
        rows += SQLiteRun(statement);
    });
    sqlite3_finalize(statement);
    st.counters["rows"] = double(rows) / kWriteRounds;
}
void SQLiteUpdate(benchmark::State& st) { SQLiteChange(st, kUpdate); }
void SQLiteDelete(benchmark::State& st) { SQLiteChange(st, kDelete); }

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tarvelix-sql-bench-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern)) + "/";
    s.People = MakePeople(kRecords);
    // The fixed seed gives the same lookups and ranges on every run. Both loops draw from this
    // generator, so changing kLookups also changes the ranges.
    std::mt19937 random(77);
    // The remainder is 0 to 99,999, and adding 1 turns it into the IDs 1 to 100,000.
    for (int i = 0; i < kLookups; ++i)
        s.LookupIDs.push_back(Integer(random() % kRecords) + 1);
    for (int i = 0; i < kRanges; ++i)
        s.RangeStarts.push_back(kFirstDay + Integer(random() % 19000));
    CreateEngineSide();
    CreateSQLiteSide();

    struct TPair {
        const char* name;
        void (*engine)(benchmark::State&);
        void (*sqlite)(benchmark::State&);
    };
    // In this order: the reading pairs, then INSERT ... SELECT over the whole table, then the changes.
    const TPair pairs[] = {
        {"PointSelect", EnginePoint, SQLitePoint},      {"RangeOrderBy", EngineRange, SQLiteRange},
        {"Join", EngineJoin, SQLiteJoin},               {"GroupBy", EngineGroup, SQLiteGroup},
        {"InsertSelect", EngineInsertSelect, SQLiteInsertSelect},
        {"Update10%", EngineUpdate, SQLiteUpdate},      {"Delete10%", EngineDelete, SQLiteDelete},
    };
    for (const TPair& pair : pairs) {
        const std::pair<const char*, void (*)(benchmark::State&)> sides[] = {{"Engine/", pair.engine},
                                                                             {"SQLite/", pair.sqlite}};
        // Registers the two sides of a pair one after the other, as "Engine/Join" and then
        // "SQLite/Join". One iteration is enough because the function runs its own rounds.
        for (const auto& [side, fn] : sides)
            benchmark::RegisterBenchmark((std::string(side) + pair.name).c_str(), fn)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-14s %11s %11s %13s %9s\n", "pair", "engine ms", "SQLite ms", "engine/SQLite", "target");
    for (const TPair& pair : pairs) {
        // The suffix is what Google Benchmark appends for Iterations(1) and UseManualTime(). If
        // those options change above, this key must change too, or the lookup returns -1.
        auto time = [&](const char* side) {
            auto it = reporter.Times.find(std::string(side) + pair.name + "/iterations:1/manual_time");
            return it == reporter.Times.end() ? -1.0 : it->second;
        };
        double e = time("Engine/"), q = time("SQLite/");
        // A pair with a side missing, for example through --benchmark_filter, is left out of the
        // table.
        if (e < 0 || q < 0) continue;
        // 80 ms against 100 ms prints 0.80x and "met"; a ratio of exactly 1 still meets the
        // target.
        std::printf("%-14s %11.1f %11.1f %12.2fx %9s\n", pair.name, e, q, e / q, e / q <= kTarget ? "met" : "MISSED");
    }
    std::printf("(fastest round of each; ratio = engine time / SQLite time; the target is at most %.2f)\n", kTarget);

    sqlite3_close(s.Db);
    // The session was built on the engine, so it goes before the engine is reset.
    s.Session.reset();
    s.Engine->Reset();
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail a finished run.
    std::filesystem::remove_all(s.Folder, ignored);
    return 0;
}
