// The same work through the table component, on the bare engine cursor and on SQLite (prepared
// statements), in one run; for each pair the component's time over the cursor's and over SQLite's. The
// query pairs run through the query component, the bare statement front and SQLite.
// Table, cache and durability as in engine_bench: 100,000 people, 64 MB of cache on each side, nothing
// forced to disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_people.h"
#include "bench_pairs.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "engine/sql/query_statement.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

using namespace bench_pairs;

// Builds one data set in a temporary folder, loads it into an engine database and an SQLite
// database, and times the same work on three sides. main fills the shared TState with people and
// search values, and Setup then creates, fills and warms the tables. The benchmark functions read
// that state through State(); several of them share one table component and one bare cursor, so
// each sets the index it needs and undoes the ranges and filters it applied. The write work
// creates fresh tables for its rounds instead of touching people. main finally matches the three
// times of a pair by benchmark name, prints the ratios and releases the state before deleting the
// folder.
constexpr int kRecords = 100000;

namespace {

constexpr int kLookups = 20000;
constexpr int kUnindexedLocates = 50;
constexpr int kMasterMoves = 1000;
// The budget is in bytes: the default is 64 * 1024 * 1024 = 67,108,864. A BENCH_CACHE_MB that is
// zero, negative or not a number is raised to 1 MB by the max. Setup gives the engine half of this
// for data and half for indexes, and hands the whole to the SQLite side.
const Integer kCacheBytes =
    (getenv("BENCH_CACHE_MB") ? std::max(1, atoi(getenv("BENCH_CACHE_MB"))) : 64) * 1024 * 1024;
// Every pair repeats its work and counts its fastest round (BENCH_ROUNDS overrides the 5 rounds of the
// read pairs; Append makes a table of its own for each of its at most 3 rounds).
const int kReadRounds = getenv("BENCH_ROUNDS") ? std::max(1, atoi(getenv("BENCH_ROUNDS"))) : 5;
// With the default 5 read rounds this is 3. BENCH_ROUNDS=2 lowers it to 2, while BENCH_ROUNDS=10
// leaves it at 3, as a write round creates and fills a whole table.
const int kWriteRounds = std::min(kReadRounds, 3);
// A round of a few milliseconds (the canned result of 10,000 rows, the 1,000 master moves) meets a
// disturbance of the machine more often than not in so few rounds: those pairs take four times as many.
const int kShortRounds = 4 * kReadRounds;

// One round of the work, kReadRounds times (or as many as given); the fastest counts.
template <typename Work> void ReadRounds(benchmark::State& st, Work work, int rounds = kReadRounds) {
    // Read work changes no table, so the preparation step is empty and the round number is
    // dropped.
    TimeRounds(st, rounds, [](int) {}, [&](int) { work(); });
}

// The input vectors must be filled before Setup runs, and they stay unchanged while the benchmarks
// run; the SQLite name search binds pointers straight into LocateNames. Cursor and Db are raw
// handles which main releases by hand, the cursor before the Database it was built on.
struct TState {
    std::string Folder;
    std::vector<TPerson> People;
    std::vector<Integer> LookupIDs;
    std::vector<std::string> LocateNames;
    std::vector<Integer> LocateCodes;
    std::vector<Integer> Days; // Born values of the master table, in order
    std::unique_ptr<TVANTORDatabase> Database;
    std::unique_ptr<TVANTORTable> People_;
    TDataCursor* Cursor = nullptr; // a bare cursor on the same table
    sqlite3* Db = nullptr;
};

// The function's static object is built on the first call and lives until the process exits. That
// is why main empties it by hand before it removes the folder.
TState& State() {
    static TState state;
    return state;
}

// Needs State().Database to be set already. The cursor comes back with its table name set but not
// opened, so a caller can either create the table with it or open it. The caller owns it.
TDataCursor* NewCursor(const AnsiString& table) {
    auto* cursor = new TDataCursor(*State().Database->Handle());
    cursor->SetTableName(table);
    return cursor;
}

// A new table's name for a write round: prefix and a number no round has had, as a side runs more than once.
std::string NewTableName(const std::string& prefix) {
    // A prefix starts at 0, since the map creates a missing count as zero: "bycomponent" gives
    // bycomponent0, bycomponent1 and so on. The counts outlast a benchmark, so with 3 write rounds
    // the second pass starts at bycomponent3 and does not meet a table of the first.
    static std::map<std::string, int> made;
    return prefix + std::to_string(made[prefix]++);
}

// Lends a temporary, unopened cursor to the overload that takes a cursor and deletes it on return.
// The caller opens the new table with a cursor or component of its own.
void CreateEngineTable(const AnsiString& name) {
    std::unique_ptr<TDataCursor> creator(NewCursor(name));
    CreateEngineTable(*creator);
}

// The cursor must be open, because the buffer is sized from its RecordSize. One buffer serves all
// the people, and the whole load is one transaction.
void FillEngineTable(TDataCursor& c) {
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    State().Database->StartTransaction();
    for (const TPerson& p : State().People) {
        FillRecord(c, record.data(), p);
        c.AppendRecord(record.data(), false);
    }
    State().Database->Commit(false);
}

// The order matters. The cache limits come first, then the database is opened, the table created,
// the cursor opened and the rows loaded, and only then does the component open the table. It reads
// Folder, People and Days, so main must have filled them.
void Setup() {
    TState& s = State();
    TVANTOREngine* engine = Engine();
    engine->SetMaxTableDataBufferSize(kCacheBytes / 2);
    engine->SetMaxTableIndexBufferSize(kCacheBytes / 2);
    // The count limits are set high so that the byte limits decide. With the default budget,
    // 33,554,432 bytes over 1,048,576 buffers is 32 bytes each, so buffers larger than that on
    // average reach the byte limit first.
    engine->SetMaxTableDataBufferCount(1 << 20);
    engine->SetMaxTableIndexBufferCount(1 << 20);
    s.Database = std::make_unique<TVANTORDatabase>();
    // The table and query components find this database by the name "Bench", so the string here
    // and in their SetDatabaseName calls must agree.
    s.Database->SetDatabaseName("Bench");
    s.Database->SetDirectory(s.Folder);
    s.Database->Open();
    CreateEngineTable("people");
    s.Cursor = NewCursor("people");
    s.Cursor->OpenCursor();
    FillEngineTable(*s.Cursor);
    s.People_ = std::make_unique<TVANTORTable>();
    s.People_->SetDatabaseName("Bench");
    s.People_->SetTableName("people");
    s.People_->Open();

    // The master table of the week loads: one record per day.
    TTableStructure days;
    days.Fields = {MakeFieldDefinition(1, "Born", ntDate)};
    days.Indexes.resize(1);
    // The key refers to the field by its number, 1 for Born. The index can be unique because main
    // makes the days 7 apart, with no duplicates.
    days.Indexes[0].KeyFields[0] = 1;
    days.Indexes[0].Unique = 1;
    std::unique_ptr<TDataCursor> creator(NewCursor("days"));
    creator->Exclusive = true;
    creator->CreateTable(days, false, false);
    // The cursor that created the table was exclusive. reset destroys it before the next line
    // opens the table through the new, ordinary cursor.
    creator.reset(NewCursor("days"));
    creator->OpenCursor();
    std::vector<Byte> record(std::size_t(creator->RecordSize()));
    for (Integer day : s.Days) {
        creator->ClearRecord(record.data());
        creator->PutField(1, record.data(), &day);
        creator->AppendRecord(record.data());
    }

    s.Db = OpenSQLitePeople(s.Folder, kCacheBytes, s.People);

    // One untimed pass over both sides' tables and indexes, so that every pair starts with warm caches.
    std::vector<Byte> row(std::size_t(s.Cursor->RecordSize()));
    // The three indexes are the ones the benchmarks walk or search. The loop body is empty because
    // reading the rows is the whole purpose.
    for (const char* index : {"", "ByName", "ByBorn"}) {
        s.Cursor->SetIndexName(index);
        s.Cursor->SetToBegin();
        while (s.Cursor->GetNextRecord(row.data()) == ResultOK) {
        }
    }
    // The warming loop leaves the cursor on ByBorn; this puts it back on the first index before
    // the scan below.
    s.Cursor->SetIndexPos(0);
    // A search no index serves, as SQLite's scan for Code = -1 below: the scans' reads of the data file
    // start warm on both sides.
    {
        // The same buffer holds the search values and receives a found row. The search is by one
        // field, Code, with a value that is meant to match nobody, so that it runs through the
        // whole table instead of stopping at a hit.
        s.Cursor->ClearRecord(row.data());
        const Integer none = -1;
        const Word code = Word(fCode);
        s.Cursor->PutField(fCode, row.data(), &none);
        s.Cursor->Locate(1, &code, row.data(), false, 0, row.data());
    }
    // The first three statements follow the orders of the three engine indexes walked above, and
    // the fourth mirrors the search for Code = -1.
    for (const char* sql : {"SELECT * FROM people ORDER BY ID", "SELECT * FROM people ORDER BY Name COLLATE NOCASE",
                            "SELECT * FROM people ORDER BY Born, Category", "SELECT * FROM people WHERE Code = -1"}) {
        sqlite3_stmt* scan = Prepare(s.Db, sql);
        while (sqlite3_step(scan) == SQLITE_ROW) {
        }
        sqlite3_finalize(scan);
    }
}

// count point queries by SQLite, `rounds` times: bind(statement, i) binds the i-th; the first row's
// column is summed.
template <class TBind>
void SQLitePoints(benchmark::State& st, const char* sql, std::size_t count, int rounds, int column, TBind bind) {
    // The statement is prepared once, outside the rounds, so they pay for binding and stepping but
    // not for parsing the SQL.
    sqlite3_stmt* select = Prepare(State().Db, sql);
    Int64 sum = 0;
    TimeRounds(st, rounds, [](int) {}, [&](int) {
    for (std::size_t i = 0; i < count; ++i) {
            bind(select, i);
            // A query is stepped once, as one row is wanted; a query with no row adds nothing to
            // the sum.
            if (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_int(select, column);
            // The reset must come before the next bind, since SQLite refuses to bind to a
            // statement that has been stepped and not reset.
            sqlite3_reset(select);
        }
    });
    sqlite3_finalize(select);
    // Using the sum keeps the optimizer from dropping the reads that produced it.
    benchmark::DoNotOptimize(sum);
}

// count queries of many rows by SQLite, `rounds` times: bind(statement, i) binds the i-th; column 0
// (a double) of every row is summed, and the rows per query are counted.
template <class TBind>
void SQLiteRows(benchmark::State& st, const char* sql, std::size_t count, TBind bind, int rounds = kReadRounds) {
    sqlite3_stmt* select = Prepare(State().Db, sql);
    Int64 sum = 0, rows = 0;
    ReadRounds(st, [&] {
    for (std::size_t i = 0; i < count; ++i) {
            bind(select, i);
            while (sqlite3_step(select) == SQLITE_ROW) {
                sum += Int64(sqlite3_column_double(select, 0));
                ++rows;
            }
            sqlite3_reset(select);
        }
    }, rounds);
    sqlite3_finalize(select);
    // rows adds up over all rounds, so dividing by rounds and count gives the average per query.
    // For example, 100,000 rows read over 20 rounds of 1,000 queries are reported as 5.
    st.counters["rows"] = double(rows) / rounds / double(count);
    benchmark::DoNotOptimize(sum);
}

// --- Walks of the whole table, five fields read per record ---------------------------------------------

void ComponentWalk(benchmark::State& st, int buffers) {
    // The component is shared with other benchmarks, so the index is set here rather than assumed.
    TVANTORTable& t = *State().People_;
    t.SetIndexName("");
    TDataSource source;
    TDataLink grid;
    // Connecting a data link makes the walk run as it would under a visible control. The buffer
    // count is the only difference between Walk1 and Walk40, so comparing them shows what a larger
    // row window costs.
    source.SetDataSet(&t);
    grid.SetBufferCount(buffers);
    grid.SetDataSource(&source);
    // The fields are looked up by name once, before the rounds, so the walk measures reading
    // values and not searching for names.
    TField* fields[] = {t.FieldByName("ID"), t.FieldByName("Code"), t.FieldByName("Name"), t.FieldByName("Amount"),
                        t.FieldByName("Category")};
    Int64 sum = 0, count = 0;
    ReadRounds(st, [&] {
        t.First();
        while (!t.Eof()) {
            sum += fields[0]->AsInteger() + fields[1]->AsInteger() + fields[4]->AsInteger();
            sum += Int64(fields[3]->AsFloat()) + Int64(fields[2]->AsString().size());
            ++count;
            t.Next();
        }
    });
    // The link is detached while both it and the source still exist. The shared table outlives
    // them both and goes on to serve other benchmarks.
    grid.SetDataSource(nullptr);
    // Proves that no round stopped early or saw a leftover filter or range: with 5 rounds the
    // count must be exactly 500,000.
    if (count != Int64(kRecords) * kReadRounds) st.SkipWithError("walk count");
    benchmark::DoNotOptimize(sum);
}

void ComponentWalk1(benchmark::State& st) {
    ComponentWalk(st, 1);
}
void ComponentWalk40(benchmark::State& st) {
    ComponentWalk(st, 40);
}

void CursorWalk(benchmark::State& st) {
    TDataCursor& c = *State().Cursor;
    // CursorMasterMoves and the warming pass move this shared cursor to other indexes, so the walk
    // selects its own.
    c.SetIndexPos(0);
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    Int64 sum = 0, count = 0;
    ReadRounds(st, [&] {
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK) {
            Integer id, code, category;
            double amount;
            // The buffer must hold the name and its terminating zero. The std::string built from
            // it below stands against the string that AsString returns on the component's side.
            char name[31];
            c.GetField(fID, record.data(), &id);
            c.GetField(fCode, record.data(), &code);
            c.GetField(fName, record.data(), name);
            c.GetField(fAmount, record.data(), &amount);
            c.GetField(fCategory, record.data(), &category);
            sum += id + code + category + Int64(amount) + Int64(std::string(name).size());
            ++count;
        }
    });
    if (count != Int64(kRecords) * kReadRounds) st.SkipWithError("walk count");
    benchmark::DoNotOptimize(sum);
}

// Walks the rows of a query of ID, Code, Name, Amount and Category, expecting rows of them.
void SQLiteWalkRows(benchmark::State& st, const char* sql, Int64 rows, int rounds = kReadRounds) {
    sqlite3_stmt* select = Prepare(State().Db, sql);
    Int64 sum = 0, count = 0;
    TimeRounds(st, rounds, [](int) {}, [&](int) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            sum += sqlite3_column_int(select, 0) + sqlite3_column_int(select, 1) + sqlite3_column_int(select, 4);
            // SQLite's text pointer is good only until the next step or reset, so the length is
            // taken through a string built on the spot.
            sum += Int64(sqlite3_column_double(select, 3)) +
                   Int64(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 2))).size());
            ++count;
        }
        // After the last row the reset rewinds the statement, so that the next round runs the
        // query again from the start.
        sqlite3_reset(select);
    });
    sqlite3_finalize(select);
    if (count != rows * rounds) st.SkipWithError("walk count");
    benchmark::DoNotOptimize(sum);
}

void SQLiteWalk(benchmark::State& st) {
    SQLiteWalkRows(st, "SELECT ID, Code, Name, Amount, Category FROM people ORDER BY ID", kRecords);
}

// --- FindKey on the primary index -------------------------------------------------------------------

void ComponentFindKey(benchmark::State& st) {
    TVANTORTable& t = *State().People_;
    t.SetIndexName("");
    // A successful FindKey moves the table to the found record, so this one field object reads the
    // Code of whichever row was found last.
    TField* code = t.FieldByName("Code");
    Int64 sum = 0;
    ReadRounds(st, [&] {
    for (Integer id : State().LookupIDs)
            if (t.FindKey({Variant(id)})) sum += code->AsInteger();
    });
    benchmark::DoNotOptimize(sum);
}

void CursorFindKey(benchmark::State& st) {
    TDataCursor& c = *State().Cursor;
    c.SetIndexPos(0);
    // Search values and result have separate buffers here, unlike in CursorLocate, so a found row
    // does not overwrite the key.
    std::vector<Byte> search(std::size_t(c.RecordSize())), found(search.size());
    Int64 sum = 0;
    ReadRounds(st, [&] {
    for (Integer id : State().LookupIDs) {
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &id);
            // The 1 is the number of key fields to compare, here ID alone; the other fields of the
            // cleared search record take no part.
            if (c.Find(false, search.data(), 1, false, 0, found.data())) {
                Integer code;
                c.GetField(fCode, found.data(), &code);
                sum += code;
            }
        }
    });
    benchmark::DoNotOptimize(sum);
}

void SQLiteFindKey(benchmark::State& st) {
    // Column 1 of SELECT * is Code, the second field of the table, so the sum matches that of the
    // other two sides.
    const auto& ids = State().LookupIDs;
    SQLitePoints(st, "SELECT * FROM people WHERE ID = ?", ids.size(), kReadRounds, 1,
                 [&](sqlite3_stmt* q, std::size_t i) { sqlite3_bind_int(q, 1, ids[i]); });
}

// --- Locate on an indexed field (Name, without case) and on an unindexed one (Code) ------------------

void ComponentLocateIndexed(benchmark::State& st) {
    TVANTORTable& t = *State().People_;
    t.SetIndexName("");
    TField* id = t.FieldByName("ID");
    Int64 sum = 0;
    ReadRounds(st, [&] {
    // The names were turned to upper case in main, so a match depends on loCaseInsensitive. After
    // a hit the table stands on the found row, and id reads from it.
    for (const std::string& name : State().LocateNames)
            if (t.Locate("Name", Variant(AnsiString(name)), {loCaseInsensitive})) sum += id->AsInteger();
    });
    benchmark::DoNotOptimize(sum);
}

// byName selects three things together: the list of values, the field written into the search
// record and the case-insensitive search. field must agree with it, fName with true and fCode with
// false.
void CursorLocate(benchmark::State& st, Integer field, bool byName) {
    TDataCursor& c = *State().Cursor;
    c.SetIndexPos(0);
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    const Word number = Word(field);
    Int64 sum = 0;
    const std::size_t count = byName ? State().LocateNames.size() : State().LocateCodes.size();
    // The search by Code has no index to use: 50 searches may read up to 5,000,000 rows between
    // them, so one round is enough there.
    TimeRounds(st, byName ? kReadRounds : 1, [](int) {}, [&](int) {
        for (std::size_t i = 0; i < count; ++i) {
            // The buffer is both the search record and the result, so a found row from the
            // previous turn has to be cleared out before the next value goes in.
            c.ClearRecord(record.data());
            if (byName)
                c.PutField(fName, record.data(), State().LocateNames[i].c_str());
            else
                c.PutField(fCode, record.data(), &State().LocateCodes[i]);
            if (c.Locate(1, &number, record.data(), byName, 0, record.data())) {
                Integer id;
                c.GetField(fID, record.data(), &id);
                sum += id;
            }
        }
    });
    benchmark::DoNotOptimize(sum);
}

void CursorLocateIndexed(benchmark::State& st) {
    CursorLocate(st, fName, true);
}

void SQLiteLocateIndexed(benchmark::State& st) {
    // The strings live in the shared state and do not change during the run. That is what permits
    // SQLITE_STATIC below, which tells SQLite to use the bytes in place without copying them.
    const auto& names = State().LocateNames;
    SQLitePoints(st, "SELECT * FROM people WHERE Name = ? COLLATE NOCASE LIMIT 1", names.size(), kReadRounds, 0,
                 [&](sqlite3_stmt* q, std::size_t i) { sqlite3_bind_text(q, 1, names[i].c_str(), -1, SQLITE_STATIC); });
}

void ComponentLocateUnindexed(benchmark::State& st) {
    TVANTORTable& t = *State().People_;
    t.SetIndexName("");
    TField* id = t.FieldByName("ID");
    Int64 sum = 0;
    // One round only, the same as the other two sides of this pair, as a search without an index
    // walks the table.
    TimeRounds(st, 1, [](int) {}, [&](int) {
    for (Integer code : State().LocateCodes)
        if (t.Locate("Code", Variant(code), {})) sum += id->AsInteger();
    });
    benchmark::DoNotOptimize(sum);
}

void CursorLocateUnindexed(benchmark::State& st) {
    CursorLocate(st, fCode, false);
}

void SQLiteLocateUnindexed(benchmark::State& st) {
    const auto& codes = State().LocateCodes;
    SQLitePoints(st, "SELECT * FROM people WHERE Code = ? LIMIT 1", codes.size(), 1, 0,
                 [&](sqlite3_stmt* q, std::size_t i) { sqlite3_bind_int(q, 1, codes[i]); });
}

// --- A week load: 1,000 master moves, each re-ranging the detail and reading its rows -----------------

void ComponentMasterMoves(benchmark::State& st) {
    TState& s = State();
    // The master and the detail are tables of this benchmark's own. Linking the shared People_
    // component would leave it ranged for the others.
    TVANTORTable days;
    days.SetDatabaseName("Bench");
    days.SetTableName("days");
    days.Open();
    TVANTORTable detail;
    detail.SetDatabaseName("Bench");
    detail.SetTableName("people");
    detail.SetIndexName("ByBorn");
    detail.Open();
    TDataSource source;
    source.SetDataSet(&days);
    // The detail already uses ByBorn, whose first key field is Born, so the master's Born value
    // becomes a range on that index. The fields are named before the source is connected.
    detail.SetMasterFields("Born");
    detail.SetMasterSource(&source);
    TField* amount = detail.FieldByName("Amount");
    Int64 sum = 0, rows = 0;
    ReadRounds(st, [&] {
        days.First();
        for (int move = 0; move < kMasterMoves && !days.Eof(); ++move) {
            // There is no First() on the detail: moving the master, by First or Next, is what
            // re-ranges the detail and puts it on the first matching row. An empty day skips this
            // loop at once.
            while (!detail.Eof()) {
                sum += Int64(amount->AsFloat());
                ++rows;
                detail.Next();
            }
            days.Next();
        }
    }, kShortRounds);
    // source is declared after detail and is therefore destroyed before it, so the detail lets go
    // of it first.
    detail.SetMasterSource(nullptr);
    (void)s;
    // Shows that the link really produced detail rows; without this, a link that matched nothing
    // would appear as a very fast time.
    if (rows == 0) st.SkipWithError("no detail rows");
    st.counters["rows"] = double(rows) / kShortRounds / kMasterMoves;
    benchmark::DoNotOptimize(sum);
}

void CursorMasterMoves(benchmark::State& st) {
    TDataCursor& c = *State().Cursor;
    c.SetIndexName("ByBorn");
    std::vector<Byte> low(std::size_t(c.RecordSize())), record(low.size());
    Int64 sum = 0, rows = 0;
    ReadRounds(st, [&] {
    for (Integer day : State().Days) {
            c.ClearRecord(low.data());
            c.PutField(fBorn, low.data(), &day);
            // One record serves as both bounds, with one key field compared, so the range is
            // exactly one Born value with any Category. SetToBegin must follow, to put the cursor
            // before the first row of the new range.
            c.SetRange(false, low.data(), 1, low.data(), 1);
            c.SetToBegin();
            while (c.GetNextRecord(record.data()) == ResultOK) {
                double amount;
                c.GetField(fAmount, record.data(), &amount);
                sum += Int64(amount);
                ++rows;
            }
        }
    }, kShortRounds);
    // The cursor is shared: a range left on it would cut short the later walks and searches.
    c.ResetRange();
    c.SetIndexPos(0);
    st.counters["rows"] = double(rows) / kShortRounds / kMasterMoves;
    benchmark::DoNotOptimize(sum);
}

void SQLiteMasterMoves(benchmark::State& st) {
    const auto& days = State().Days;
    // Amount is the only column because SQLiteRows sums column 0. The ORDER BY gives the rows in
    // the order of the engine's ByBorn index.
    SQLiteRows(st, "SELECT Amount FROM people WHERE Born = ? ORDER BY Born, Category", days.size(),
               [&](sqlite3_stmt* q, std::size_t i) { sqlite3_bind_int(q, 1, days[i]); }, kShortRounds);
}

// --- Filters that keep 1% of the table, answered through the (Born, Category) index ---------------------

constexpr int kFilters = 20;

// The window of filter i: 200 of the 20,000 days, as the engine's filter text and as day numbers.
std::string FilterText(int i, Integer& from, Integer& to) {
    // The multiplication and the remainder come before the addition: filter 1 starts at 710997 and
    // ends before 711197, and filter 19 starts at 728943. The remainder keeps a start within
    // 19,800 days, so a window stays inside the 20,000 even if kFilters grows.
    from = 710000 + i * 997 % 19800;
    to = from + 200;
    auto date = [](Integer day) {
        // Born counts days from another origin than TDateTime does; subtracting DateDelta converts
        // one to the other. PutPerson does the same.
        return std::string(FormatDateTime("yyyy-mm-dd", TDateTime(day - DateDelta)).c_str());
    };
    return "(Born >= CAST('" + date(from) + "' AS DATE)) AND (Born < CAST('" + date(to) + "' AS DATE))";
}

void ComponentFilter(benchmark::State& st) {
    TVANTORTable& t = *State().People_;
    t.SetIndexName("");
    TField* amount = t.FieldByName("Amount");
    Int64 sum = 0, rows = 0;
    ReadRounds(st, [&] {
    for (int i = 0; i < kFilters; ++i) {
            Integer from, to;
            // The new text is set while filtering is off, as the end of the previous turn left it,
            // and is then switched on. The walk has no First() of its own and relies on
            // SetFiltered(true) to leave the table on the first matching row.
            t.SetFilter(FilterText(i, from, to));
            t.SetFiltered(true);
            while (!t.Eof()) {
                sum += Int64(amount->AsFloat());
                ++rows;
                t.Next();
            }
            t.SetFiltered(false);
        }
    });
    st.counters["rows"] = double(rows) / kReadRounds / kFilters;
    // The component is shared, and an active filter would hide rows from the benchmarks that
    // follow.
    if (t.Handle()->Filtered()) st.SkipWithError("filter left active");
    benchmark::DoNotOptimize(sum);
}

void CursorFilter(benchmark::State& st) {
    TDataCursor& c = *State().Cursor;
    c.SetIndexPos(0);
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    Int64 sum = 0, rows = 0;
    ReadRounds(st, [&] {
    for (int i = 0; i < kFilters; ++i) {
            Integer from, to;
            Cardinal filter = c.AddFilter(nullptr, FilterText(i, from, to), nullptr, false, nullptr, false, true,
                                          false, false);
            c.ActivateFilter(filter);
            // The walk starts over after the filter is active, so that it covers the new window
            // and does not go on from where the last one ended.
            c.SetToBegin();
            while (c.GetNextRecord(record.data()) == ResultOK) {
                double amount;
                c.GetField(fAmount, record.data(), &amount);
                sum += Int64(amount);
                ++rows;
            }
            // The filter is dropped within the loop, so the windows do not pile up on one another
            // and the shared cursor is unfiltered again afterwards.
            c.DropFilter(filter);
        }
    });
    st.counters["rows"] = double(rows) / kReadRounds / kFilters;
    benchmark::DoNotOptimize(sum);
}

void SQLiteFilter(benchmark::State& st) {
    SQLiteRows(st, "SELECT Amount FROM people WHERE Born >= ? AND Born < ? ORDER BY ID", kFilters,
               [&](sqlite3_stmt* q, std::size_t i) {
                   Integer from, to;
                   // Only the two day numbers are used here. Taking them from the same function
                   // keeps the windows equal to the engine's, and building the unused text puts
                   // that cost on this side too.
                   FilterText(int(i), from, to);
                   sqlite3_bind_int(q, 1, from);
                   sqlite3_bind_int(q, 2, to);
               });
}

// --- 100,000 appends in one transaction ---------------------------------------------------------------

// The 15 values of a person into fields or parameters, in the table's order.
// Qty and Born: a field converts what it is given; a query's parameters take the types the front's
// slots carry (a small integer, a date), so that both sides hand the statement the same values.
void PutQty(TField* f, SmallInt qty) {
    f->SetAsInteger(qty);
}
// The overloads for fields and parameters share a name, so PutPerson can be written once and the
// compiler picks the right one from the pointer type.
void PutQty(TVANTORParam* p, SmallInt qty) {
    p->SetAsSmallInt(qty);
}
void PutBorn(TField* f, TDateTime born) {
    f->SetAsDateTime(born);
}
void PutBorn(TVANTORParam* p, TDateTime born) {
    p->SetAsDate(born);
}

// f must point to 15 fields or parameters in the table's order, because the values go in by
// position. A change of that order has to be made in InsertText and in FrontQueryInsert's slots as
// well.
template <class T> void PutPerson(T* const* f, const TPerson& p) {
    f[0]->SetAsInteger(p.ID);
    f[1]->SetAsInteger(p.Code);
    PutQty(f[2], p.Qty);
    f[3]->SetAsString(p.Name);
    f[4]->SetAsString(p.City);
    f[5]->SetAsString(p.Street);
    f[6]->SetAsString(p.Postcode);
    PutBorn(f[7], TDateTime(p.Born - DateDelta));
    f[8]->SetAsFloat(p.Amount);
    f[9]->SetAsBoolean(p.Active);
    f[10]->SetAsInteger(p.Category);
    f[11]->SetAsInteger(p.Rank);
    f[12]->SetAsString(p.Notes);
    f[13]->SetAsString(p.Phone);
    f[14]->SetAsLargeInt(p.Ref);
}

void ComponentAppend(benchmark::State& st) {
    TState& s = State();
    std::unique_ptr<TVANTORTable> t;
    TField* f[15];
    TimeRounds(
        st, kWriteRounds,
        [&](int) {
            // The previous round's table component goes before a new table is made. The field
            // pointers belong to the component, so they are fetched again for the new one.
            t.reset();
            const AnsiString name = NewTableName("bycomponent");
            CreateEngineTable(name);
            t = std::make_unique<TVANTORTable>();
            t->SetDatabaseName("Bench");
            t->SetTableName(name);
            t->Open();
            for (int i = 0; i < 15; ++i)
                f[i] = t->Fields(i);
        },
        [&](int) {
            // The commit belongs to the timed work on all three sides, so the cost of ending the
            // transaction is counted alike.
            s.Database->StartTransaction();
            for (const TPerson& p : s.People) {
                t->Append();
                PutPerson(f, p);
                t->Post();
            }
            s.Database->Commit(false);
        });
    // t still holds the table of the last round, so it is that round's row count which is checked.
    if (t->RecordCount() != kRecords) st.SkipWithError("append count");
}

void CursorAppend(benchmark::State& st) {
    TState& s = State();
    std::unique_ptr<TDataCursor> c;
    std::vector<Byte> record;
    TimeRounds(
        st, kWriteRounds,
        [&](int) {
            c.reset();
            const AnsiString name = NewTableName("bycursor");
            CreateEngineTable(name);
            c.reset(NewCursor(name));
            c->OpenCursor();
            // The record is sized from the opened cursor and starts as zeros; FillRecord then
            // writes the people into it one after another.
            record.assign(std::size_t(c->RecordSize()), 0);
        },
        [&](int) {
            s.Database->StartTransaction();
            for (const TPerson& p : s.People) {
                FillRecord(*c, record.data(), p);
                c->AppendRecord(record.data());
            }
            s.Database->Commit(false);
        });
    if (c->GetRecordCount() != kRecords) st.SkipWithError("append count");
}

void SQLiteAppend(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* insert = nullptr;
    TimeRounds(
        st, kWriteRounds,
        [&](int) {
            // A prepared statement is tied to its table, so a round finishes with the old one
            // before preparing its own. The last one is finalized after the rounds.
            if (insert) sqlite3_finalize(insert);
            const std::string name = NewTableName("appended");
            CreateSQLiteTable(s.Db, name);
            // A table name cannot be a bound parameter, so it goes into the text. The 15 question
            // marks stand for the 15 values that InsertPerson binds.
            insert = Prepare(s.Db, ("INSERT INTO " + name + " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").c_str());
        },
        [&](int) {
            // Without an explicit transaction SQLite would commit after each insert, and the work
            // would no longer compare with the engine's single transaction.
            Exec(s.Db, "BEGIN");
            for (const TPerson& p : s.People)
                InsertPerson(insert, p);
            Exec(s.Db, "COMMIT");
        });
    sqlite3_finalize(insert);
}

// --- Statements through the query component, the bare statement front and SQLite ---------------------
//
// The front's side packs its parameters by hand into the engine form (fixed slots, no component), so the
// component's share is its parameter collection, its packing and the dataset it builds on each Open.

constexpr int kInsertParams = 15;
// Must equal the number of rows that kWalkSQL selects with ID <= 10000; the walks check their
// counts against it.
constexpr int kWalkRows = 10000;

// A parameter record of fixed slots: one definition per slot, written in place for each row.
struct TFrontParams {
    std::vector<TFieldDefinition> Definitions;
    std::vector<Byte> Record;
    // Slots lie back to back, one leading byte and then size bytes. The offset is taken before the
    // record grows, so it is where the new slot begins: for the insert's first four, ID is at 0,
    // Code at 5, Qty at 10 and Name at 13. All 15 slots take 186 bytes.
    void Add(Byte type, Word size) {
        TFieldDefinition definition{};
        definition.FieldNumber = Word(Definitions.size() + 1);
        definition.DataType = type;
        definition.DataSize = size;
        definition.Offset = Word(Record.size());
        Definitions.push_back(definition);
        Record.resize(Record.size() + 1 + size, 0);
    }
    // index counts from 0, while FieldNumber counts from 1. The value starts one byte after the
    // slot's offset, and the leading byte is set to 1. size must not exceed the DataSize given to
    // Add, or the copy would run into the next slot.
    void Put(int index, const void* value, std::size_t size) {
        Byte* slot = Record.data() + Definitions[std::size_t(index)].Offset;
        slot[0] = 1;
        std::memcpy(slot + 1, value, size);
    }
    // The extra byte copies the terminating zero, so a slot of 31 takes a text of at most 30
    // characters. A shorter text leaves bytes of an earlier one behind its zero.
    void PutText(int index, const std::string& text) { Put(index, text.c_str(), text.size() + 1); }
    bool Execute(TQueryStatement& statement, TDataCursor*& result) {
        return statement.ExecuteStatement(result, Integer(Definitions.size()), Definitions.data(),
                                          Integer(Record.size()), Record.data());
    }
};

const char* const kPointSQL = "SELECT Code FROM people WHERE ID = ?";
const char* const kWalkSQL = "SELECT ID, Code, Name, Amount, Category FROM people WHERE ID <= 10000 ORDER BY Code";

void ComponentQueryPoint(benchmark::State& st) {
    TVANTORQuery q;
    q.SetDatabaseName("Bench");
    q.SetSQLText("SELECT Code FROM people WHERE ID = :id");
    q.Prepare();
    // The parameter object is looked up once after preparing and reused, so the rounds do not
    // search for it by name.
    TVANTORParam* id = q.ParamByName("id");
    Int64 sum = 0;
    TimeRounds(st, kReadRounds, [](int) {}, [&](int) {
        for (Integer value : State().LookupIDs) {
            id->SetAsInteger(value);
            q.Open();
            // The field is fetched after each Open, because the query builds its dataset anew
            // there. No Eof test is needed, as main draws the IDs from 1 to 100,000, the range of
            // the table.
            sum += q.Fields(0)->AsInteger();
            q.Close();
        }
    });
    benchmark::DoNotOptimize(sum);
}

void FrontQueryPoint(benchmark::State& st) {
    TQueryStatement statement(*State().Database->Handle());
    statement.PrepareStatement(kPointSQL);
    TFrontParams params;
    params.Add(ntInteger, 4);
    Int64 sum = 0;
    TimeRounds(st, kReadRounds, [](int) {}, [&](int) {
        // The buffer is kept across the lookups of a round, so the resize allocates for the first
        // result and then finds the size already right.
        std::vector<Byte> record;
        for (Integer value : State().LookupIDs) {
            params.Put(0, &value, 4);
            TDataCursor* result = nullptr;
            params.Execute(statement, result);
            record.resize(std::size_t(result->RecordSize()));
            result->SetToBegin();
            if (result->GetNextRecord(record.data()) == ResultOK) {
                Integer code = 0;
                result->GetField(1, record.data(), &code);
                sum += code;
            }
        }
    });
    benchmark::DoNotOptimize(sum);
}

void SQLiteQueryPoint(benchmark::State& st) {
    const auto& ids = State().LookupIDs;
    // SQLite numbers named parameters in order of appearance, so :id is parameter 1.
    SQLitePoints(st, "SELECT Code FROM people WHERE ID = :id", ids.size(), kReadRounds, 0,
                 [&](sqlite3_stmt* q, std::size_t i) { sqlite3_bind_int(q, 1, ids[i]); });
}

// Each round inserts into a new table of its own.
template <class TPrepare, class TInsert> void InsertRounds(benchmark::State& st, const char* prefix, TPrepare prepare, TInsert insert) {
    TimeRounds(
        st, kWriteRounds,
        [&](int) {
            // The new name is passed on to prepare, which must build its statement against that
            // table; it runs after the table has been created, as a statement on a missing table
            // could not be prepared.
            const AnsiString name = NewTableName(prefix);
            CreateEngineTable(name);
            prepare(name);
        },
        [&](int) {
            State().Database->StartTransaction();
            for (const TPerson& p : State().People)
                insert(p);
            State().Database->Commit(false);
        });
}

// The text has no column list, so the values are taken in the table's order, and names must follow
// it. For the table qfront0 without names it begins "INSERT INTO qfront0 VALUES (?, ?, "; with
// names it begins the list with ":ID, :Code".
std::string InsertText(const AnsiString& table, bool named) {
    static const char* const names[] = {"ID", "Code", "Qty", "Name", "City", "Street", "Postcode", "Born",
                                        "Amount", "Active", "Category", "Rank", "Notes", "Phone", "Ref"};
    std::string text = "INSERT INTO " + table + " VALUES (";
    for (int i = 0; i < kInsertParams; ++i)
        text += std::string(i ? ", " : "") + (named ? std::string(":") + names[i] : std::string("?"));
    return text + ")";
}

void ComponentQueryInsert(benchmark::State& st) {
    TVANTORQuery q;
    q.SetDatabaseName("Bench");
    TVANTORParam* f[kInsertParams];
    InsertRounds(
        st, "qcomponent",
        [&](const AnsiString& table) {
            // The query is unprepared before its text changes to the new table. The new text
            // brings new parameters, so the pointers in f are taken again below.
            q.UnPrepare();
            q.SetSQLText(InsertText(table, true));
            q.Prepare();
            for (int i = 0; i < kInsertParams; ++i)
                f[i] = q.Params().Items(i);
        },
        [&](const TPerson& p) {
            PutPerson(f, p);
            q.ExecSQL();
        });
    q.UnPrepare();
}

void FrontQueryInsert(benchmark::State& st) {
    std::unique_ptr<TQueryStatement> statement;
    TFrontParams params;
    // Type and data size of the 15 slots in the table's order. The sizes must match the byte
    // counts given to Put further down, and the text sizes include the terminating zero.
    const std::pair<Byte, Word> slots[kInsertParams] = {
        {ntInteger, 4}, {ntInteger, 4}, {ntSmallInt, 2}, {ntString, 31}, {ntString, 21},
        {ntString, 31}, {ntString, 11}, {ntDate, 4},    {ntFloat, 8},   {ntBoolean, 2},
        {ntInteger, 4}, {ntInteger, 4}, {ntString, 21}, {ntString, 16}, {ntLargeInt, 8}};
    for (const auto& [type, size] : slots)
        params.Add(type, size);
    InsertRounds(
        st, "qfront",
        [&](const AnsiString& table) {
            // The statement is replaced for each new table, while params is kept, as the slot
            // layout depends on the columns and not on the table's name.
            statement = std::make_unique<TQueryStatement>(*State().Database->Handle());
            statement->PrepareStatement(InsertText(table, false));
        },
        [&](const TPerson& p) {
            // The boolean slot is two bytes wide, so the value is widened to a Word before its
            // bytes are copied.
            const Word active = p.Active;
            params.Put(0, &p.ID, 4);
            params.Put(1, &p.Code, 4);
            params.Put(2, &p.Qty, 2);
            params.PutText(3, p.Name);
            params.PutText(4, p.City);
            params.PutText(5, p.Street);
            params.PutText(6, p.Postcode);
            // Born goes in as the plain day number, without the DateDelta shift that PutPerson
            // applies for the component's TDateTime.
            params.Put(7, &p.Born, 4);
            params.Put(8, &p.Amount, 8);
            params.Put(9, &active, 2);
            params.Put(10, &p.Category, 4);
            params.Put(11, &p.Rank, 4);
            params.PutText(12, p.Notes);
            params.PutText(13, p.Phone);
            params.Put(14, &p.Ref, 8);
            TDataCursor* none = nullptr;
            params.Execute(*statement, none);
        });
    statement.reset();
}

void SQLiteQueryInsert(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* insert = nullptr;
    TimeRounds(
        st, kWriteRounds,
        [&](int) {
            if (insert) sqlite3_finalize(insert);
            const std::string name = NewTableName("qlite");
            CreateSQLiteTable(s.Db, name);
            // The named parameters get the numbers 1 to 15 from their order in the text, so
            // InsertPerson can bind them by position as it does for the question marks in
            // SQLiteAppend.
            insert = Prepare(s.Db, InsertText(name, true).c_str());
        },
        [&](int) {
            Exec(s.Db, "BEGIN");
            for (const TPerson& p : s.People)
                InsertPerson(insert, p);
            Exec(s.Db, "COMMIT");
        });
    sqlite3_finalize(insert);
}

// --- Opening a canned result of 10,000 rows and walking it ------------------------------------------

void ComponentQueryWalk(benchmark::State& st) {
    TVANTORQuery q;
    q.SetDatabaseName("Bench");
    q.SetSQLText(kWalkSQL);
    q.Prepare();
    Int64 sum = 0, count = 0;
    TimeRounds(st, kShortRounds, [](int) {}, [&](int) {
        // Open and Close are inside the round, so the time includes producing the result as well
        // as walking it. The fields are taken after Open, from the dataset it has just built.
        q.Open();
        TField* fields[] = {q.Fields(0), q.Fields(1), q.Fields(2), q.Fields(3), q.Fields(4)};
        while (!q.Eof()) {
            sum += fields[0]->AsInteger() + fields[1]->AsInteger() + fields[4]->AsInteger();
            sum += Int64(fields[3]->AsFloat()) + Int64(fields[2]->AsString().size());
            ++count;
            q.Next();
        }
        q.Close();
    });
    if (count != Int64(kWalkRows) * kShortRounds) st.SkipWithError("walk count");
    benchmark::DoNotOptimize(sum);
}

void FrontQueryWalk(benchmark::State& st) {
    TQueryStatement statement(*State().Database->Handle());
    statement.PrepareStatement(kWalkSQL);
    Int64 sum = 0, count = 0;
    TimeRounds(st, kShortRounds, [](int) {}, [&](int) {
        TDataCursor* c = nullptr;
        statement.ExecuteStatement(c);
        std::vector<Byte> record(std::size_t(c->RecordSize()));
        c->SetToBegin();
        while (c->GetNextRecord(record.data()) == ResultOK) {
            Integer id, code, category;
            double amount;
            char name[31];
            // The field numbers 1 to 5 are positions in the select list, not the table's own field
            // numbers that CursorWalk uses.
            c->GetField(1, record.data(), &id);
            c->GetField(2, record.data(), &code);
            c->GetField(3, record.data(), name);
            c->GetField(4, record.data(), &amount);
            c->GetField(5, record.data(), &category);
            sum += id + code + category + Int64(amount) + Int64(std::string(name).size());
            ++count;
        }
    });
    if (count != Int64(kWalkRows) * kShortRounds) st.SkipWithError("walk count");
    benchmark::DoNotOptimize(sum);
}

void SQLiteQueryWalk(benchmark::State& st) {
    SQLiteWalkRows(st, kWalkSQL, kWalkRows, kShortRounds);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal. The slash added below lets file names be appended directly.
    char pattern[] = "/tmp/tarvelix-access-bench-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern)) + "/";
    s.People = MakePeople(kRecords);
    // The fixed seed draws the same IDs, names and codes on every run, so results can be compared.
    // The three lists draw from one sequence, so changing kLookups also changes the codes picked
    // after it.
    std::mt19937 random(99);
    // The remainder is 0 to 99,999 and the 1 moves it to 1 to 100,000, so a lookup finds its
    // person. IDs may repeat.
    for (int i = 0; i < kLookups; ++i)
        s.LookupIDs.push_back(Integer(random() % kRecords) + 1);
    for (int i = 0; i < kLookups; ++i) {
        std::string name = s.People[random() % s.People.size()].Name;
        for (char& ch : name)
            ch = char(std::toupper(ch)); // found without regard to case
        s.LocateNames.push_back(name);
    }
    for (int i = 0; i < kUnindexedLocates; ++i)
        s.LocateCodes.push_back(s.People[random() % s.People.size()].Code);
    // One day a week from 710000 up to 716993, in rising order and without duplicates, as the
    // unique index of the days table requires.
    for (int i = 0; i < kMasterMoves; ++i)
        s.Days.push_back(710000 + i * 7);
    // Runs before the benchmark flags are read, so the tables are built even when a filter selects
    // only a few benchmarks.
    Setup();

    struct TPair {
        const char* name;
        void (*component)(benchmark::State&);
        void (*cursor)(benchmark::State&);
        void (*sqlite)(benchmark::State&);
    };
    const TPair pairs[] = {
        {"Walk1", ComponentWalk1, CursorWalk, SQLiteWalk},
        {"Walk40", ComponentWalk40, CursorWalk, SQLiteWalk},
        {"FindKey", ComponentFindKey, CursorFindKey, SQLiteFindKey},
        {"LocateIdx", ComponentLocateIndexed, CursorLocateIndexed, SQLiteLocateIndexed},
        {"LocateScan", ComponentLocateUnindexed, CursorLocateUnindexed, SQLiteLocateUnindexed},
        {"MasterMoves", ComponentMasterMoves, CursorMasterMoves, SQLiteMasterMoves},
        {"Filter1%", ComponentFilter, CursorFilter, SQLiteFilter},
        {"Append", ComponentAppend, CursorAppend, SQLiteAppend},
        {"QueryPoint", ComponentQueryPoint, FrontQueryPoint, SQLiteQueryPoint},
        {"QueryInsert", ComponentQueryInsert, FrontQueryInsert, SQLiteQueryInsert},
        {"QueryWalk", ComponentQueryWalk, FrontQueryWalk, SQLiteQueryWalk},
    };
    // A side that runs right after SQLite's is slowed for several rounds on some machines (a virtual
    // machine's memory bookkeeping after SQLite's walk over its own pages), and in one order that is
    // always the component's. Each pair therefore runs twice, the second time in the opposite order,
    // and each side counts its faster pass: every side meets once the place after SQLite's and once
    // the place after the other side of this system.
    using TSide = std::pair<const char*, void (*)(benchmark::State&)>;
    // Two passes over 11 pairs with 3 sides register 66 benchmarks, each name twice. The first
    // order is component, cursor, SQLite and the second SQLite, cursor, component.
    for (bool reversed : {false, true})
        for (const TPair& pair : pairs) {
            std::vector<TSide> sides = {{"Component/", pair.component}, {"Cursor/", pair.cursor}, {"SQLite/", pair.sqlite}};
            if (reversed) std::reverse(sides.begin(), sides.end());
            // The functions repeat the work themselves and report their own time, so the library
            // is told to run them for one iteration and to use the manual time.
            for (const auto& [side, fn] : sides)
                benchmark::RegisterBenchmark((std::string(side) + pair.name).c_str(), fn)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %13s %11s %11s %15s %15s\n", "work", "component ms", "cursor ms", "SQLite ms",
                "comp./cursor", "comp./SQLite");
    std::printf("(for the Query pairs the middle side is the bare statement front, not the cursor)\n");
    for (const TPair& pair : pairs) {
        auto time = [&](const char* side) {
            // The library appends the iteration count and the time mode to the registered name.
            // This suffix must follow the settings above: changing Iterations(1) or
            // UseManualTime() would make the lookup miss.
            auto it = reporter.Times.find(std::string(side) + pair.name + "/iterations:1/manual_time");
            return it == reporter.Times.end() ? -1.0 : it->second;
        };
        double a = time("Component/"), b = time("Cursor/"), q = time("SQLite/");
        // A side left out by the benchmark filter has no time and comes back as -1; the row is
        // then skipped, as its ratios would mean nothing.
        if (a < 0 || b < 0 || q < 0) continue;
        // For 30 ms on the component, 20 on the cursor and 40 on SQLite the row ends with 1.50x
        // and 0.75x.
        std::printf("%-12s %13.1f %11.1f %11.1f %14.2fx %14.2fx\n", pair.name, a, b, q, a / b, a / q);
    }
    std::printf("(fastest round of each side over its two passes; ratios = component time / other side's time; below 1 the component is faster)\n");

    // The handles go in order of dependence: the cursor and the table component first, then the
    // database they use, and only then the folder with its files.
    sqlite3_close(s.Db);
    delete s.Cursor;
    s.People_.reset();
    s.Database.reset();
    // With an error code passed, remove_all reports a failure there instead of throwing, so a file
    // that cannot be deleted does not spoil a finished run.
    std::error_code ignored;
    std::filesystem::remove_all(s.Folder, ignored);
    return 0;
}
