// The same work on the engine's table cursor and on SQLite (prepared statements), in one run, with the
// ratio of each pair printed at the end. Neither side forces data to disk. The pairs run under three
// cache conditions, each on fresh tables: equal caches that hold either side's whole table, equal caches
// smaller than the tables, and each side at its own default settings.
//
// Table: 15 fields (integers, strings, a date, a float, a boolean), records of about 200 bytes, a
// primary integer index, a case-insensitive string index and a composite (date, integer) index.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/file_map.h"
#include "engine/storage/index_file.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "bench_pairs.h"
#include "bench_people.h"

namespace {

// The IDs used below run from 1 to this number: the lookups draw from that span, the range scans
// divide it and the deletes step through it by tens.
constexpr int kRecords = 100000;
constexpr int kLookups = 20000;
constexpr int kRangeScans = 100;
// 1,000 records, a hundredth of the table, in each range scan.
constexpr int kRangeSize = kRecords / 100;
// Must not exceed kLookups, because both Modify sides take their IDs from the first kModifies
// entries of LookupIDs.
constexpr int kModifies = 10000;
// 10,000 records a round. With at most 5 write rounds, half of the table is left at the end.
constexpr int kDeletes = kRecords / 10;
// Filters: the 2-letter name prefixes and the 20-day ranges of birth dates answered from indexes.
constexpr int kPrefixFilters = 60;
constexpr int kDateFilters = 60;
// Both ends count, so a range runs from its first day to that day + 19.
constexpr int kDateSpan = 20;
// BLOB values: small and large ones, appended in one transaction and read back by key.
constexpr int kSmallBlobs = 2000;
constexpr int kSmallBlobSize = 1024;
constexpr int kLargeBlobs = 100;
// Also the size of the read buffers of the blob pair, so it must stay the larger of the two blob
// sizes.
constexpr int kLargeBlobSize = 100 * 1024;
// Word search: records of random words, and the searches of each kind.
constexpr int kWordRecords = 20000;
constexpr int kWordsPerRecord = 10;
constexpr int kVocabulary = 4000;
constexpr int kSearches = 200;
// One cache condition: the cache of each side, split evenly over the engine's data and index files; 0
// leaves both sides at their own default settings.
struct TCondition {
    // Printed as the heading of the results and searched for the text in BENCH_CONDITION, so a
    // text that several names contain, such as "equal", runs several conditions.
    const char* Name;
    Integer CacheMB;
};
// 64 MB gives the engine 67,108,864 bytes and SQLite a cache_size of -65536, which SQLite counts
// in KiB.
constexpr TCondition kConditions[] = {{"equal 64 MB", 64}, {"equal 16 MB", 16}, {"defaults", 0}};
// BENCH_CONDITION runs only the condition whose name contains it ("64", "16", "defaults").
const char* const kOnlyCondition = getenv("BENCH_CONDITION");
// BENCH_FILE_MAPS=0 makes the engine read every cache miss through the system instead of its maps.
const bool kFileMaps = !getenv("BENCH_FILE_MAPS") || atoi(getenv("BENCH_FILE_MAPS")) != 0;
// The bulk changes lock the table once, as SQLite's write transaction locks the database; with
// BENCH_RECORD_LOCKS set they lock each record instead.
const bool kRecordLocks = getenv("BENCH_RECORD_LOCKS") != nullptr;

// Every pair repeats its work this many times in its one run and counts its fastest round, so that
// disturbances of a shared machine weigh less (BENCH_ROUNDS overrides; the pairs that change the table
// take at most 5 rounds: Delete takes away a tenth of the table each round).
const int kReadRounds = getenv("BENCH_ROUNDS") ? std::max(1, atoi(getenv("BENCH_ROUNDS"))) : 9;
// With the default of 9 read rounds this is 5; with BENCH_ROUNDS=3 both are 3. It has to stay
// below kReadRounds in the file, since these constants are set at run time in the order of their
// definition.
const int kWriteRounds = std::min(kReadRounds, 5);

// What the pair functions share, since the benchmark library calls them with nothing but its own
// state. The inputs are filled once in main and stay the same for every condition; the handles of
// the two sides are made and released by RunCondition for each condition.
struct TState {
    TCondition Condition{};
    // Ends with a slash, so that file names can be appended directly.
    std::string Folder;
    std::vector<TPerson> People;
    // Drawn with repetition, so one ID can come up several times in a round.
    std::vector<Integer> LookupIDs;
    // Bound to SQLite without a copy, as the search words are, so these strings must not change
    // while a pair runs.
    std::vector<std::string> NearestNames;
    std::vector<std::string> Prefixes;
    std::vector<Integer> DateFrom;
    std::vector<std::string> WordTexts;
    std::vector<std::string> OneWord, TwoWords, WordPrefixes;
    // Engine side.
    std::unique_ptr<TDataEngine> Engine;
    // Built on Engine and declared after it, so that it is also destroyed before it.
    std::unique_ptr<TDataSession> Session;
    // Obtained from the session and not deleted here; RunCondition only clears the pointer.
    TDataDirectory* Database = nullptr;
    // Owned by hand: made with new in CreateEngineSide and deleted in RunCondition before the
    // session goes. All pairs on the people table share it, so each sets the index it needs and
    // takes off its own range or filter.
    TDataCursor* Cursor = nullptr;
    // SQLite side.
    sqlite3* Db = nullptr;
};

// A local static, made at the first call and kept to the end of the program.
TState& State() {
    static TState state;
    return state;
}

// --- Engine side -------------------------------------------------------------------------------------

// The engine with the condition's caches, a session and a database on the folder, and the table.
void CreateEngineSide() {
    TState& s = State();
    s.Engine = std::make_unique<TDataEngine>();
    if (s.Condition.CacheMB > 0) {
        // The cache sizes are given before Initialize; with 0 MB the call is left out and the
        // engine's defaults stand.
        SetEngineCaches(*s.Engine, s.Condition.CacheMB * 1024 * 1024);
    }
    s.Engine->Initialize("vantor.lck");
    InstallTableStore();
    s.Session = std::make_unique<TDataSession>(*s.Engine);
    s.Database = s.Session->OpenDataDirectory("Bench", s.Folder, false);
    s.Cursor = new TDataCursor(*s.Database);
    s.Cursor->SetTableName("people");
    // The table is left empty: the first round of EngineAppend fills this one, later rounds make
    // their own.
    CreateEngineTable(*s.Cursor);
}

// --- SQLite side -------------------------------------------------------------------------------------

void Exec(const char* sql) {
    bench_pairs::Exec(State().Db, sql);
}

// Aborts on a statement that does not compile, so that a pair cannot report the time of work that
// never ran. The caller finalizes the statement.
sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(State().Db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
}

// Kept apart from opening the database because SQLiteAppend calls it again for each new table:
// dropping a table drops its indexes too. ID as INTEGER PRIMARY KEY is SQLite's row key itself, so
// lookups by ID need no further index.
void CreateSQLiteSchema() {
    Exec("CREATE TABLE people (ID INTEGER PRIMARY KEY, Code INTEGER, Qty INTEGER, Name TEXT, City TEXT, "
         "Street TEXT, Postcode TEXT, Born INTEGER, Amount REAL, Active INTEGER, Category INTEGER, "
         "Rank INTEGER, Notes TEXT, Phone TEXT, Ref INTEGER)");
    // The collation is part of the index: a query can use its order only when it compares or sorts
    // with NOCASE as well, which is why the queries below name it.
    Exec("CREATE INDEX ByName ON people (Name COLLATE NOCASE)");
    Exec("CREATE INDEX ByBorn ON people (Born, Category)");
}

void CreateSQLiteTable() {
    TState& s = State();
    sqlite3_open((s.Folder + "bench.sqlite").c_str(), &s.Db);
    // SQLite then hands its writes to the system without waiting for the disk.
    Exec("PRAGMA synchronous=OFF");
    if (s.Condition.CacheMB > 0) {
        // A negative cache_size is an amount in KiB, a positive one a number of pages, so the
        // minus sign keeps the cache independent of the page size.
        std::string cache = "PRAGMA cache_size=-" + std::to_string(s.Condition.CacheMB * 1024);
        Exec(cache.c_str());
    }
    CreateSQLiteSchema();
}

// --- The pairs ---------------------------------------------------------------------------------------

// A pair runs its work the given number of rounds and counts its fastest round.
using bench_pairs::TimeRounds;

// A read-only pair: kReadRounds rounds of the same work.
template <typename Work> void TimeRounds(benchmark::State& st, Work work) {
    // Chosen by its two arguments; the call inside has four and goes to the shared version, with
    // nothing to prepare and the round number dropped.
    TimeRounds(st, kReadRounds, [](int) {}, [&](int) { work(); });
}

// Has to run before the other pairs on the people table, because the table its last round fills is
// the one they read and change. The whole load is one transaction, as on the SQLite side, and one
// record buffer is refilled for each person.
void EngineAppend(benchmark::State& st) {
    TState& s = State();
    auto prepare = [&](int round) {
        // Each round fills a new, empty table.
        if (round > 0) {
            // The cursor lets go of the table before the table is deleted, and CreateEngineTable
            // then makes the new one on the same cursor.
            s.Cursor->CloseCursor();
            s.Cursor->DeleteTable();
            CreateEngineTable(*s.Cursor);
        }
    };
    TimeRounds(st, kWriteRounds, prepare, [&](int) {
        TDataCursor& c = *s.Cursor;
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        s.Database->StartTransaction(false);
        for (const TPerson& p : s.People) {
            FillRecord(c, record.data(), p);
            c.AppendRecord(record.data(), false);
        }
        s.Database->CommitTransaction(false, true);
    });
}

void SQLiteAppend(benchmark::State& st) {
    TState& s = State();
    auto prepare = [&](int round) {
        // Round 0 uses the empty table from CreateSQLiteTable, as the engine side does.
        if (round > 0) {
            Exec("DROP TABLE people");
            // Gives the dropped table's pages back, so that each round grows the file anew instead
            // of reusing free pages. VACUUM fails inside a transaction or while another statement
            // is running, so it stands here, between the rounds.
            Exec("VACUUM");
            CreateSQLiteSchema();
        }
    };
    TimeRounds(st, kWriteRounds, prepare, [&](int) {
        // Prepared and finalized within the round, so no insert is still open when the next round
        // drops the table and vacuums.
        sqlite3_stmt* insert = Prepare("INSERT INTO people VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        Exec("BEGIN");
        for (const TPerson& p : s.People)
            bench_pairs::InsertPerson(insert, p);
        Exec("COMMIT");
        sqlite3_finalize(insert);
    });
}

void EngineLookup(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    // Each pair chooses its index first, because the shared cursor keeps the one the pair before
    // it set.
    c.SetIndexPos(0);
    std::vector<Byte> search(std::size_t(c.RecordSize())), found(search.size());
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (Integer id : s.LookupIDs) {
            // The buffer is cleared for each search, so that only the key field put next carries a
            // value.
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &id);
            if (c.Find(false, search.data(), 0, false, 0, found.data())) {
                Integer code;
                c.GetField(fCode, found.data(), &code);
                // Adding up a field makes both sides fetch a value from the record found, and
                // DoNotOptimize below keeps the compiler from removing that work.
                sum += code;
            }
        }
    });
    benchmark::DoNotOptimize(sum);
}

void SQLiteLookup(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* select = Prepare("SELECT * FROM people WHERE ID = ?");
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (Integer id : s.LookupIDs) {
            sqlite3_bind_int(select, 1, id);
            if (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_int(select, 1);
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset must come before the next ID.
            sqlite3_reset(select);
        }
    });
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
}

void EngineNearest(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    c.SetIndexName("ByName");
    std::vector<Byte> search(std::size_t(c.RecordSize())), found(search.size());
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (const std::string& name : s.NearestNames) {
            c.ClearRecord(search.data());
            PutString(c, fName, search.data(), name);
            // Searches on one key field of ByName for the given name or the one that follows it,
            // the counterpart of Name >= ? with LIMIT 1 on the SQLite side. The names are random,
            // so an exact match is not expected.
            c.Find(false, search.data(), 1, true, 0, found.data());
            Integer id;
            c.GetField(fID, found.data(), &id);
            sum += id;
        }
    });
    benchmark::DoNotOptimize(sum);
}

void SQLiteNearest(benchmark::State& st) {
    TState& s = State();
    // NOCASE in both the comparison and the ORDER BY lets ByName serve the two together: SQLite
    // can go to the first match in the index and stop there instead of sorting.
    sqlite3_stmt* select =
        Prepare("SELECT * FROM people WHERE Name >= ? COLLATE NOCASE ORDER BY Name COLLATE NOCASE LIMIT 1");
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (const std::string& name : s.NearestNames) {
            // SQLITE_STATIC saves the copy; the names live in State and outlast the statement.
            sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_int(select, 0);
            sqlite3_reset(select);
        }
    });
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
}

void EngineRange(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    c.SetIndexPos(0);
    std::vector<Byte> low(std::size_t(c.RecordSize())), high(low.size()), record(low.size());
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (int scan = 0; scan < kRangeScans; ++scan) {
            // The scans start 99,000 / 100 = 990 IDs apart: scan 0 reads 1 to 1000, scan 1 reads
            // 991 to 1990, and the last one 98011 to 99010. Neighbouring ranges therefore overlap
            // by ten records, and none runs past the end of the table.
            Integer from = 1 + scan * (kRecords - kRangeSize) / kRangeScans, to = from + kRangeSize - 1;
            c.ClearRecord(low.data());
            c.PutField(fID, low.data(), &from);
            c.ClearRecord(high.data());
            c.PutField(fID, high.data(), &to);
            // The same two bounds as BETWEEN on the SQLite side; each scan sets its own range in
            // place of the one before.
            c.SetRange(false, low.data(), 1, high.data(), 1);
            c.SetToBegin();
            while (c.GetNextRecord(record.data()) == ResultOK) {
                double amount;
                c.GetField(fAmount, record.data(), &amount);
                sum += Int64(amount);
            }
        }
    });
    // The cursor is shared, and a range left on it would cut short the walks of the pairs that
    // follow.
    c.ResetRange();
    benchmark::DoNotOptimize(sum);
}

void SQLiteRange(benchmark::State& st) {
    sqlite3_stmt* select = Prepare("SELECT * FROM people WHERE ID BETWEEN ? AND ? ORDER BY ID");
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (int scan = 0; scan < kRangeScans; ++scan) {
            // The same formula as in EngineRange; both must change together, or the sides read
            // different records.
            int from = 1 + scan * (kRecords - kRangeSize) / kRangeScans;
            sqlite3_bind_int(select, 1, from);
            sqlite3_bind_int(select, 2, from + kRangeSize - 1);
            while (sqlite3_step(select) == SQLITE_ROW)
                sum += Int64(sqlite3_column_double(select, 8));
            sqlite3_reset(select);
        }
    });
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
}

void EngineScan(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    c.SetIndexName("ByName");
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    Int64 count = 0;
    TimeRounds(st, [&] {
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK)
            ++count;
    });
    // The count runs on over all rounds, 900,000 with the default nine, so a round that loses or
    // repeats a record turns the pair into an error instead of a good time. This also shows when
    // Append has not filled the table. The product is taken in Int64 because a large BENCH_ROUNDS
    // would overflow an int.
    if (count != Int64(kRecords) * kReadRounds) st.SkipWithError("scan count");
}

void SQLiteScan(benchmark::State& st) {
    sqlite3_stmt* select = Prepare("SELECT * FROM people ORDER BY Name COLLATE NOCASE");
    Int64 count = 0;
    TimeRounds(st, [&] {
        while (sqlite3_step(select) == SQLITE_ROW)
            ++count;
        sqlite3_reset(select);
    });
    sqlite3_finalize(select);
    if (count != Int64(kRecords) * kReadRounds) st.SkipWithError("scan count");
}

// Finds each record by ID, reads it again as the current record, changes one field and writes it
// back, all in one transaction per round. An ID that comes up twice in a round gets the same value
// again.
void EngineModify(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    c.SetIndexPos(0);
    std::vector<Byte> search(std::size_t(c.RecordSize())), record(search.size());
    TimeRounds(st, kWriteRounds, [](int) {}, [&](int round) {
        s.Database->StartTransaction(false);
        if (!kRecordLocks) c.LockTable();
        for (int i = 0; i < kModifies; ++i) {
            Integer id = s.LookupIDs[std::size_t(i)];
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &id);
            // An ID without a record is passed over, just as the UPDATE of the other side then
            // changes no row.
            if (!c.Find(false, search.data(), 0, false, 0, record.data())) continue;
            c.GetCurrentRecord(record.data(), true);
            // The round shifts the value by one, so that a later round does not write back what
            // the round before it stored: ID 10 gets 70 % 50 = 20 in round 0 and 21 in round 1.
            // Category is also the second column of ByBorn, so the change reaches an index as well
            // as the record.
            Integer category = (id * 7 + round) % 50;
            c.PutField(fCategory, record.data(), &category);
            c.ModifyRecord(record.data(), true, false);
        }
        if (!kRecordLocks) c.UnlockTable();
        s.Database->CommitTransaction(false, true);
    });
}

void SQLiteModify(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* update = Prepare("UPDATE people SET Category = ? WHERE ID = ?");
    TimeRounds(st, kWriteRounds, [](int) {}, [&](int round) {
        Exec("BEGIN");
        for (int i = 0; i < kModifies; ++i) {
            int id = s.LookupIDs[std::size_t(i)];
            // Must give the same value as the engine side for the same ID and round.
            sqlite3_bind_int(update, 1, (id * 7 + round) % 50);
            sqlite3_bind_int(update, 2, id);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        Exec("COMMIT");
    });
    sqlite3_finalize(update);
}

void EngineDelete(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    c.SetIndexPos(0);
    std::vector<Byte> search(std::size_t(c.RecordSize())), record(search.size());
    TimeRounds(st, kWriteRounds, [](int) {}, [&](int round) {
        s.Database->StartTransaction(false);
        if (!kRecordLocks) c.LockTable();
        for (int i = 0; i < kDeletes; ++i) {
            // Round 0 takes 1, 11, 21 up to 99991, round 1 takes 2, 12, 22 and so on. The rounds
            // never share an ID as long as there are at most ten, so each finds its full 10,000
            // records and leaves the gaps spread evenly over the table.
            Integer id = i * 10 + 1 + round;
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &id);
            if (c.Find(false, search.data(), 0, false, 0, record.data()))
                c.DeleteRecord(record.data(), false);
        }
        if (!kRecordLocks) c.UnlockTable();
        s.Database->CommitTransaction(false, true);
    });
    // With five rounds 100,000 - 5 * 10,000 = 50,000 records must be left; another number means
    // that some searches or deletes failed.
    if (c.GetRecordCount() != kRecords - kWriteRounds * kDeletes) st.SkipWithError("delete count");
}

void SQLiteDelete(benchmark::State& st) {
    sqlite3_stmt* remove = Prepare("DELETE FROM people WHERE ID = ?");
    TimeRounds(st, kWriteRounds, [](int) {}, [&](int round) {
        Exec("BEGIN");
        for (int i = 0; i < kDeletes; ++i) {
            // The same IDs as in EngineDelete, round by round.
            sqlite3_bind_int(remove, 1, i * 10 + 1 + round);
            sqlite3_step(remove);
            sqlite3_reset(remove);
        }
        Exec("COMMIT");
    });
    sqlite3_finalize(remove);
}

// --- Filters ---------------------------------------------------------------------------------------

// A filter on the cursor: added, activated, its records walked with one field read, dropped.
Int64 FilterWalk(TDataCursor& c, const std::string& text, bool caseInsensitive, Integer field) {
    // The condition is passed as text and compiled for each call, so the engine's time includes
    // that work for every single filter.
    const Cardinal handle = c.AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, caseInsensitive, false);
    c.ActivateFilter(handle);
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    Int64 sum = 0;
    // The walk starts again at the first record that passes, since the cursor may stand anywhere
    // after the previous one.
    c.SetToBegin();
    while (c.GetNextRecord(record.data()) == ResultOK) {
        double amount = 0;
        c.GetField(field, record.data(), &amount);
        // The 1 counts the record itself, so that rows with an amount below one still show in the
        // sum; SQLiteRows adds up in the same way.
        sum += Int64(amount) + 1;
    }
    // Without this the filters would pile up on the shared cursor, and each walk would see only
    // what the earlier ones let through.
    c.DropFilter(handle);
    return sum;
}

void EngineFilter(benchmark::State& st) {
    TDataCursor& c = *State().Cursor;
    c.SetIndexPos(0);
    Int64 sum = 0;
    // Rank is in none of the indexes of the SQLite table, so this pair measures testing the whole
    // table rather than an index.
    TimeRounds(st, [&] { sum += FilterWalk(c, "Rank < 10", false, fAmount); });
    benchmark::DoNotOptimize(sum);
}

Int64 SQLiteRows(sqlite3_stmt* select, int column) {
    Int64 sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW)
        sum += Int64(sqlite3_column_double(select, column)) + 1;
    // Leaves the statement ready for the caller's next bindings.
    sqlite3_reset(select);
    return sum;
}

void SQLiteFilter(benchmark::State& st) {
    sqlite3_stmt* select = Prepare("SELECT * FROM people WHERE Rank < 10");
    Int64 sum = 0;
    TimeRounds(st, [&] { sum += SQLiteRows(select, 8); });
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
}

std::string DateText(Integer day) {
    // The day number goes into the date part of the time stamp with a time of 0. The engine's
    // filter takes dates as text, while SQLite compares the stored day numbers directly.
    return FormatDateTime("yyyy-mm-dd", TimeStampToDateTime(TTimeStamp{0, day})).c_str();
}

void EngineIndexFilter(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *s.Cursor;
    // The active index gives only the order of the walk; the conditions are on Name and Born,
    // which have indexes of their own.
    c.SetIndexPos(0);
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (const std::string& prefix : s.Prefixes)
            sum += FilterWalk(c, "Name = '" + prefix + "*'", true, fAmount);
        for (Integer from : s.DateFrom)
            sum += FilterWalk(c,
                              "Born BETWEEN CAST('" + DateText(from) + "' AS DATE) AND CAST('" +
                                  DateText(from + kDateSpan - 1) + "' AS DATE)",
                              false, fAmount);
    });
    benchmark::DoNotOptimize(sum);
}

void SQLiteIndexFilter(benchmark::State& st) {
    TState& s = State();
    // LIKE ignores the case of ASCII letters, so it can use ByName only because that index is
    // NOCASE. With a bound pattern SQLite plans the statement again when the pattern changes, and
    // that is part of the time measured.
    sqlite3_stmt* byName = Prepare("SELECT * FROM people WHERE Name LIKE ?");
    sqlite3_stmt* byBorn = Prepare("SELECT * FROM people WHERE Born BETWEEN ? AND ?");
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (const std::string& prefix : s.Prefixes) {
            const std::string pattern = prefix + "%";
            // The pattern ends with this pass of the loop while the binding stays on the
            // statement, so SQLite is told to take a copy.
            sqlite3_bind_text(byName, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
            sum += SQLiteRows(byName, 8);
        }
        for (Integer from : s.DateFrom) {
            sqlite3_bind_int(byBorn, 1, from);
            sqlite3_bind_int(byBorn, 2, from + kDateSpan - 1);
            sum += SQLiteRows(byBorn, 8);
        }
    });
    sqlite3_finalize(byName);
    sqlite3_finalize(byBorn);
    benchmark::DoNotOptimize(sum);
}

// --- BLOB values -----------------------------------------------------------------------------------

std::vector<Byte> BlobBytes(int id, int size) {
    // The bytes depend only on the ID and the position, so both sides store the same values. For
    // ID 1 they begin 7, 38, 69, and position 8 gives 255 % 253 = 2.
    std::vector<Byte> bytes(std::size_t(size), 0);
    for (int i = 0; i < size; ++i)
        bytes[std::size_t(i)] = Byte((i * 31 + id * 7) % 253);
    return bytes;
}

// IDs 1 to 2000 get 1,024 bytes and 2001 to 2100 get 102,400, which makes about 2 MB of small and
// 10 MB of large values.
int BlobSize(int id) { return id <= kSmallBlobs ? kSmallBlobSize : kLargeBlobSize; }

void CreateEngineBlobTable(TDataCursor& cursor) {
    TTableStructure structure;
    structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "Data", ntBlob)};
    structure.Indexes.resize(1);
    // Key fields are given by field number, counted from 1, so this is an index on ID.
    structure.Indexes[0].KeyFields[0] = 1;
    structure.BlobBlockSize = 4096;
    // Exclusive only while the table is created; the cursor is then opened without it.
    cursor.Exclusive = true;
    cursor.CreateTable(structure, true, false);
    cursor.Exclusive = false;
    cursor.OpenCursor();
}

void EngineBlob(benchmark::State& st) {
    TState& s = State();
    // A cursor of its own, so that the people table stays open on the shared one.
    TDataCursor c(*s.Database);
    c.SetTableName("blobs");
    std::vector<std::vector<Byte>> values;
    // Made before the rounds, so that computing the bytes is not part of the time.
    for (int id = 1; id <= kSmallBlobs + kLargeBlobs; ++id)
        values.push_back(BlobBytes(id, BlobSize(id)));
    Int64 sum = 0;
    auto prepare = [&](int) {
        // In the first round the cursor has no table open yet, so there is nothing to remove.
        if (c.Active()) {
            c.CloseCursor();
            c.DeleteTable();
        }
        CreateEngineBlobTable(c);
    };
    TimeRounds(st, kWriteRounds, prepare, [&](int) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        s.Database->StartTransaction(false);
        for (int id = 1; id <= kSmallBlobs + kLargeBlobs; ++id) {
            c.ClearRecord(record.data());
            c.PutField(1, record.data(), &id);
            const std::vector<Byte>& value = values[std::size_t(id - 1)];
            // The BLOB is opened on the record buffer, filled from offset 0 and then stored with
            // the record by AppendRecord, so the three calls must keep this order.
            c.OpenBlob(2, record.data(), BlobOpenReadWrite);
            c.PutBlob(2, record.data(), 0, value.data(), Integer(value.size()));
            c.AppendRecord(record.data(), false);
            // Comes after the append, which still needs the value, and before the same buffer is
            // cleared for the next ID.
            c.FreeAllBlobs(true);
        }
        s.Database->CommitTransaction(false, true);
        std::vector<Byte> read(kLargeBlobSize);
        for (int id = 1; id <= kSmallBlobs + kLargeBlobs; ++id) {
            c.ClearRecord(record.data());
            c.PutField(1, record.data(), &id);
            if (!c.Find(false, record.data(), 0, false, 0, record.data()))
                continue;
            const Integer size = c.OpenBlob(2, record.data(), BlobOpenRead);
            // Adding the last byte as well as the length makes use of the bytes read. Indexing
            // size - 1 relies on no value being empty; the smallest here has 1,024 bytes.
            sum += c.GetBlob(2, record.data(), 0, read.data(), size) + read[std::size_t(size - 1)];
            c.FreeBlob(2, record.data());
        }
    });
    c.CloseCursor();
    benchmark::DoNotOptimize(sum);
}

void SQLiteBlob(benchmark::State& st) {
    std::vector<std::vector<Byte>> values;
    for (int id = 1; id <= kSmallBlobs + kLargeBlobs; ++id)
        values.push_back(BlobBytes(id, BlobSize(id)));
    Int64 sum = 0;
    // As the engine's new table files, the values go to new space at the end of the file, not to the
    // pages the previous round's table left free.
    auto prepare = [&](int) {
        Exec("DROP TABLE IF EXISTS blobs");
        Exec("VACUUM");
        Exec("CREATE TABLE blobs (ID INTEGER PRIMARY KEY, Data BLOB)");
    };
    TimeRounds(st, kWriteRounds, prepare, [&](int) {
        sqlite3_stmt* insert = Prepare("INSERT INTO blobs VALUES (?, ?)");
        Exec("BEGIN");
        for (int id = 1; id <= kSmallBlobs + kLargeBlobs; ++id) {
            const std::vector<Byte>& value = values[std::size_t(id - 1)];
            sqlite3_bind_int(insert, 1, id);
            // No copy is needed because values outlives the statement; a copy would add to
            // SQLite's time.
            sqlite3_bind_blob(insert, 2, value.data(), int(value.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        Exec("COMMIT");
        sqlite3_finalize(insert);
        sqlite3_stmt* select = Prepare("SELECT Data FROM blobs WHERE ID = ?");
        std::vector<Byte> read(kLargeBlobSize);
        for (int id = 1; id <= kSmallBlobs + kLargeBlobs; ++id) {
            sqlite3_bind_int(select, 1, id);
            if (sqlite3_step(select) == SQLITE_ROW) {
                const int size = sqlite3_column_bytes(select, 0);
                // SQLite's pointer is good only until the statement is stepped or reset. Copying
                // into a buffer also matches GetBlob, so both sides pay for moving the bytes.
                std::memcpy(read.data(), sqlite3_column_blob(select, 0), std::size_t(size));
                sum += size + read[std::size_t(size - 1)];
            }
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
    });
    // The pages go to SQLite's free list and the file keeps its size without a VACUUM, so the file
    // sizes printed at the end still include this table's space.
    Exec("DROP TABLE blobs");
    benchmark::DoNotOptimize(sum);
}

// --- Word search -----------------------------------------------------------------------------------

TDataCursor* gWords = nullptr;

// Creates and fills the word table once per condition, outside the measured rounds, since the pair
// times only the searches. The cursor is handed over through gWords and deleted in RunCondition.
void CreateEngineWordTable() {
    TState& s = State();
    auto* cursor = new TDataCursor(*s.Database);
    cursor->SetTableName("words");
    TTableStructure structure;
    // 120 characters are enough for ten words of at most 9 letters with nine spaces between them,
    // 99 in all.
    structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "Words", ntString, 0, 120)};
    structure.Indexes.resize(1);
    structure.Indexes[0].KeyFields[0] = 1;
    const Word text[] = {2};
    structure.FullTextIndex = MakeFullTextIndex(text, 1);
    cursor->Exclusive = true;
    cursor->CreateTable(structure, false, false);
    cursor->Exclusive = false;
    cursor->OpenCursor();
    std::vector<Byte> record(std::size_t(cursor->RecordSize()));
    s.Database->StartTransaction(false);
    for (int id = 1; id <= kWordRecords; ++id) {
        cursor->ClearRecord(record.data());
        cursor->PutField(1, record.data(), &id);
        cursor->PutField(2, record.data(), s.WordTexts[std::size_t(id - 1)].c_str());
        cursor->AppendRecord(record.data(), false);
    }
    s.Database->CommitTransaction(false, true);
    gWords = cursor;
}

void CreateSQLiteWordTable() {
    TState& s = State();
    // With detail=none the index stores only which rows hold a word, without positions. That rules
    // out phrase searches, but the searches here need just single words, two words joined by
    // FTS5's implied AND, and prefixes.
    Exec("CREATE VIRTUAL TABLE words USING fts5(body, detail=none)");
    sqlite3_stmt* insert = Prepare("INSERT INTO words (rowid, body) VALUES (?, ?)");
    Exec("BEGIN");
    for (int id = 1; id <= kWordRecords; ++id) {
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_text(insert, 2, s.WordTexts[std::size_t(id - 1)].c_str(), -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
}

void EngineWords(benchmark::State& st) {
    TState& s = State();
    TDataCursor& c = *gWords;
    Int64 sum = 0;
    TimeRounds(st, [&] {
        // 200 searches of each of the three kinds, 600 a round, on both sides in the same order.
        for (const auto* searches : {&s.OneWord, &s.TwoWords, &s.WordPrefixes})
            for (const std::string& search : *searches)
                sum += FilterWalk(c, "TEXTSEARCH('" + search + "' IN Words)", false, 1);
    });
    benchmark::DoNotOptimize(sum);
}

void SQLiteWords(benchmark::State& st) {
    TState& s = State();
    // The rows found are read, as the engine's walk reads its records.
    sqlite3_stmt* select = Prepare("SELECT rowid, body FROM words WHERE words MATCH ?");
    Int64 sum = 0;
    TimeRounds(st, [&] {
        for (const auto* searches : {&s.OneWord, &s.TwoWords, &s.WordPrefixes})
            for (const std::string& search : *searches) {
                sqlite3_bind_text(select, 1, search.c_str(), -1, SQLITE_STATIC);
                while (sqlite3_step(select) == SQLITE_ROW)
                    sum += sqlite3_column_int(select, 0) + sqlite3_column_bytes(select, 1);
                sqlite3_reset(select);
            }
    });
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
}

// Shows how SQLite runs the filter pairs' statements, so that the comparison is with its indexes.
void PrintQueryPlans() {
    // The filter pairs bind their values, so these are written out with sample ones; the dates
    // span 20 days as in the pair. The conditions must be kept in step with the statements in
    // SQLiteFilter and SQLiteIndexFilter.
    for (const char* sql : {"SELECT * FROM people WHERE Name LIKE 'ab%'",
                            "SELECT * FROM people WHERE Born BETWEEN 710000 AND 710019",
                            "SELECT * FROM people WHERE Rank < 10"}) {
        sqlite3_stmt* plan = Prepare((std::string("EXPLAIN QUERY PLAN ") + sql).c_str());
        while (sqlite3_step(plan) == SQLITE_ROW)
            std::printf("plan of %s: %s\n", sql, reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
    }
}

using bench_pairs::TRatioReporter;

} // namespace

namespace {

// These names go by position with the two function tables in RunCondition, so a new pair needs an
// entry at the same place in all three. The order is also the order of running: Append comes first
// because it fills the table, and Delete after the pairs that need all records.
const char* const kPairs[] = {"Append", "Lookup", "Nearest", "Range",  "Scan",  "Filter",
                              "IndexFilter", "Modify", "Delete", "Blob", "Words"};
constexpr int kPairCount = int(sizeof kPairs / sizeof *kPairs);

// Fresh tables on both sides, the pairs in order, then the ratios and what each side holds and did.
void RunCondition(const TCondition& condition) {
    TState& s = State();
    // Stored first, because both create functions read the cache size from it.
    s.Condition = condition;
    // An array and not a pointer to a literal, since mkdtemp writes the folder's real name over
    // the X characters.
    char pattern[] = "/tmp/tarvelix-bench-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern)) + "/";
    CreateEngineSide();
    CreateSQLiteTable();

    using TFn = void (*)(benchmark::State&);
    const TFn engine[] = {EngineAppend, EngineLookup,      EngineNearest, EngineRange,
                          EngineScan,   EngineFilter,      EngineIndexFilter, EngineModify,
                          EngineDelete, EngineBlob,        EngineWords};
    const TFn sqlite[] = {SQLiteAppend, SQLiteLookup,      SQLiteNearest, SQLiteRange,
                          SQLiteScan,   SQLiteFilter,      SQLiteIndexFilter, SQLiteModify,
                          SQLiteDelete, SQLiteBlob,        SQLiteWords};
    CreateEngineWordTable();
    CreateSQLiteWordTable();
    PrintQueryPlans();
    // The registrations are global; without this the second condition would run the pairs of the
    // first once more.
    benchmark::ClearRegisteredBenchmarks();
    for (int i = 0; i < kPairCount; ++i) {
        // One iteration with manual time, because TimeRounds repeats the work itself and reports
        // the time it chose; the library must not add repetitions to pairs that change their
        // tables.
        benchmark::RegisterBenchmark((std::string("Engine/") + kPairs[i]).c_str(), engine[i])
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("SQLite/") + kPairs[i]).c_str(), sqlite[i])
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    std::printf("\n=== %s ===\n", condition.Name);
    std::fflush(stdout);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%s\n%-10s %12s %12s %10s\n", condition.Name, "work", "engine ms", "SQLite ms", "ratio");
    for (const char* pair : kPairs) {
        // The library appends these suffixes to the name because of Iterations(1) and
        // UseManualTime; if the registration changes, the text here has to follow or the pair
        // drops out of the table.
        auto e = reporter.Times.find(std::string("Engine/") + pair + "/iterations:1/manual_time");
        auto q = reporter.Times.find(std::string("SQLite/") + pair + "/iterations:1/manual_time");
        if (e == reporter.Times.end() || q == reporter.Times.end()) continue;
        std::printf("%-10s %12.1f %12.1f %9.2fx\n", pair, e->second, q->second, e->second / q->second);
    }
    std::printf("(ratio = engine time / SQLite time; below 1 the engine is faster)\n");
    Int64 engineBytes = 0, sqliteBytes = 0;
    // Whatever does not end in .sqlite counts for the engine, including its word and blob tables.
    // The MB printed below are millions of bytes, unlike the cache sizes.
    for (const auto& entry : std::filesystem::directory_iterator(s.Folder))
        (entry.path().extension() == ".sqlite" ? sqliteBytes : engineBytes) += Int64(entry.file_size());
    std::printf("files: engine %.1f MB, SQLite %.1f MB\n", double(engineBytes) / 1e6,
                double(sqliteBytes) / 1e6);
    // These counters belong to the files of the people table alone, while SQLite's below cover its
    // whole connection, so the two are not directly comparable.
    if (TDataTable* table = s.Cursor->Table()) {
        const TBufferedFile* files[] = {&table->DataFile(), &table->IndexFile()};
        const char* names[] = {"data", "index"};
        for (int i = 0; i < 2; ++i)
            std::printf("engine %-5s cache: %d buffers, %d hits, %d misses, %d reads, %d writes\n", names[i],
                        files[i]->BufferCount(), files[i]->CacheHits(), files[i]->CacheMisses(),
                        files[i]->Reads(), files[i]->Writes());
    }
    int hits = 0, misses = 0, unused = 0;
    // The last argument 0 leaves SQLite's counters running; the high-water value is required by
    // the call but not used.
    sqlite3_db_status(s.Db, SQLITE_DBSTATUS_CACHE_HIT, &hits, &unused, 0);
    sqlite3_db_status(s.Db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &unused, 0);
    std::printf("SQLite cache: %d hits, %d misses\n", hits, misses);
    std::fflush(stdout);

    // Works only because every pair has finalized its statements; with one still open,
    // sqlite3_close refuses and the database stays open.
    sqlite3_close(s.Db);
    s.Db = nullptr;
    // Taken down in the reverse of the order of making: the cursors first, then the session their
    // database came from, and the engine last.
    delete gWords;
    gWords = nullptr;
    delete s.Cursor;
    s.Cursor = nullptr;
    s.Database = nullptr;
    s.Session.reset();
    s.Engine->Reset();
    s.Engine.reset();
    std::error_code ignored;
    // With an error code the call does not throw, so a folder that cannot be removed does not stop
    // the remaining conditions.
    std::filesystem::remove_all(s.Folder, ignored);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    s.People = MakePeople(kRecords);
    // A fixed seed gives the same inputs in every run. All lists below draw from this one
    // generator in turn, so an added or moved draw changes everything after it and makes results
    // hard to compare with earlier ones.
    std::mt19937 random(99);
    for (int i = 0; i < kLookups; ++i)
        s.LookupIDs.push_back(Integer(random() % kRecords) + 1);
    for (int i = 0; i < kLookups; ++i)
        s.NearestNames.push_back(RandomWord(random, 4));
    for (int i = 0; i < kPrefixFilters; ++i)
        s.Prefixes.push_back(RandomWord(random, 2));
    // The first days run from 710000 to 729979; the span is taken off so that the last range ends
    // at 729998, inside the 20,000 days.
    for (int i = 0; i < kDateFilters; ++i)
        s.DateFrom.push_back(710000 + Integer(random() % (20000 - kDateSpan)));
    // Random lower-case words of 4 to 9 letters (no stop word among them), ten to a record.
    std::vector<std::string> vocabulary;
    while (int(vocabulary.size()) < kVocabulary) {
        // 4 plus 0 to 5 letters. Nothing checks for repeats, so a word may stand in the vocabulary
        // twice.
        std::string word = RandomWord(random, 4 + int(random() % 6));
        word[0] = char(std::tolower(word[0]));
        vocabulary.push_back(word);
    }
    for (int id = 0; id < kWordRecords; ++id) {
        std::string text;
        for (int w = 0; w < kWordsPerRecord; ++w)
            text += (w ? " " : "") + vocabulary[random() % vocabulary.size()];
        s.WordTexts.push_back(text);
    }
    for (int i = 0; i < kSearches; ++i) {
        s.OneWord.push_back(vocabulary[random() % vocabulary.size()]);
        // Two words of one record, so that the search finds something.
        const std::string& text = s.WordTexts[random() % s.WordTexts.size()];
        // Cuts the text at its second space: in "abcd efgh ijkl" the spaces are at 4 and 9, so the
        // first 9 characters, "abcd efgh", remain.
        s.TwoWords.push_back(text.substr(0, text.find(' ', text.find(' ') + 1)));
        // Three letters and a star, which both search languages take as a prefix; every word has
        // at least 4 letters, so the prefix is always shorter than its word.
        s.WordPrefixes.push_back(vocabulary[random() % vocabulary.size()].substr(0, 3) + "*");
    }
    benchmark::Initialize(&argc, argv);
    // Set before the first condition creates an engine, so that it holds for all of them.
    SetFileMapsEnabled(kFileMaps);
    for (const TCondition& condition : kConditions)
        if (!kOnlyCondition || std::strstr(condition.Name, kOnlyCondition)) RunCondition(condition);
    return 0;
}
