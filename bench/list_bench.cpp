// The list filter module's pupil list against SQLite (prepared statements) on the same generated diary
// (diary_gen.h) in one run; for each pair the list's time over SQLite's.
//
// Open: the pupil list opened as the diary open opens it (the diary's own Pupils table open beside it),
//   with a saved filter file (postcode prefix "AB1", category Manual, allocated to instructor 3), and
//   walked in its name order (first name, last name) reading the names and the key; closed again. Against SELECT ... WHERE PoCo GLOB 'AB1*' AND
//   (MotoCat & 2) = 2 AND AllocOVU = 3 ORDER BY Name1, Name2, SID.
// Reorder: the open, filtered list switched to the surname index (ApplyPupNameOrder) and walked again,
//   against the same SELECT ... ORDER BY Name2, Name1, SID.
// Report: the list window's pupil page as the user prints it: the list opened with the saved filter, its
//   first screen (30 rows) read, then the report's text of every row: the full name cut or padded to 41
//   characters, " | " and the mobile number to 20, as the report writes its rows. Against the same
//   SELECT ... ORDER BY Name1, Name2, SID with TelM, its lines formatted by the same routine.
// Both sides must list the same pupils in the same order (for Report: the same lines).
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Cache: 64 MB on each side; nothing forced to disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "diary_gen.h"
#include "engine/access/vantor_engine.h"
#include "face/fcedit_db.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"

using namespace bench_data;
using namespace bench_pairs;
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 7;

struct TState {
    std::string Home;
    TDiarySize Size{};
    TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    // Per side (0 the list, 1 SQLite) and pair (0 Open, 1 Reorder): rows listed and a hash of their keys
    // in order.
    long Rows[2][3] = {{0, 0, 0}, {0, 0, 0}};
    unsigned long Hash[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "list bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

// The order of the keys met, folded into one number.
void Note(int side, int pair, const char* key) {
    TState& s = State();
    unsigned long h = s.Hash[side][pair] * 31u;
    for (const char* c = key; *c; ++c) h = h * 131u + static_cast<unsigned char>(*c);
    s.Hash[side][pair] = h;
    ++s.Rows[side][pair];
}

// Walks the pupil list reading the names and the key.
void WalkList(int pair) {
    TState& s = State();
    s.Rows[0][pair] = 0;
    s.Hash[0][pair] = 0;
    BTbPup& list = *DMF->PupList;
    TDataSet* ds = list.DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        benchmark::DoNotOptimize(list.Name1->AsString());
        benchmark::DoNotOptimize(list.Name2->AsString());
        Note(0, pair, list.SIDField->AsString().c_str());
    }
}

void WalkQuery(sqlite3_stmt* query, int pair) {
    TState& s = State();
    s.Rows[1][pair] = 0;
    s.Hash[1][pair] = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(query, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(query, 2));
        Note(1, pair, reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    }
    sqlite3_reset(query);
}

const char* const kWhere = "SELECT SID, Name1, Name2 FROM pupils WHERE PoCo GLOB 'AB1*' AND (MotoCat & 2) = 2 "
                           "AND AllocOVU = 3 ";

// A report row: the name and the mobile number cut or padded to the pupil page's print widths.
AnsiString ReportRow(const AnsiString& name1, const AnsiString& name2, const AnsiString& mobile) {
    return AlignStrChop(name1 + " " + name2, 41, jaLeft) + " | " + AlignStrChop(mobile, 20, jaLeft);
}

constexpr int kScreenRows = 30;

void ListReport(benchmark::State& st) {
    TimeRounds(
        st, kRounds, [&](int) { OrderBy = false; },
        [&](int) {
            TState& s = State();
            DMF->OpenPupList();
            BTbPup& list = *DMF->PupList;
            TDataSet* ds = list.DataSet();
            // The first screen of the grid.
            int shown = 0;
            for (ds->First(); !ds->Eof() && shown < kScreenRows; ds->Next(), ++shown)
                benchmark::DoNotOptimize(list.Name1->AsString());
            // The report's rows.
            s.Rows[0][2] = 0;
            s.Hash[0][2] = 0;
            for (ds->First(); !ds->Eof(); ds->Next()) {
                const AnsiString row = ReportRow(list.Name1->AsString(), list.Name2->AsString(), list.TelM->AsString());
                Note(0, 2, row.c_str());
            }
            DMF->SavePupListFilter();
        });
}

void SQLiteReport(benchmark::State& st) {
    sqlite3_stmt* query = Prepare(State().Db, "SELECT Name1, Name2, TelM FROM pupils WHERE PoCo GLOB 'AB1*' AND "
                                              "(MotoCat & 2) = 2 AND AllocOVU = 3 ORDER BY Name1 COLLATE NOCASE, "
                                              "Name2 COLLATE NOCASE, SID");
    const auto text = [query](int column) {
        const unsigned char* t = sqlite3_column_text(query, column);
        return AnsiString(t ? reinterpret_cast<const char*>(t) : "");
    };
    TimeRounds(st, kRounds, [&](int) {},
               [&](int) {
                   TState& s = State();
                   s.Rows[1][2] = 0;
                   s.Hash[1][2] = 0;
                   while (sqlite3_step(query) == SQLITE_ROW) Note(1, 2, ReportRow(text(0), text(1), text(2)).c_str());
                   sqlite3_reset(query);
               });
    sqlite3_finalize(query);
}

void ListOpen(benchmark::State& st) {
    TimeRounds(
        st, kRounds, [&](int) { OrderBy = false; },
        [&](int) {
            DMF->OpenPupList();
            WalkList(0);
            DMF->SavePupListFilter();
        });
}

void SQLiteOpen(benchmark::State& st) {
    sqlite3_stmt* query = Prepare(State().Db, (std::string(kWhere) + "ORDER BY Name1 COLLATE NOCASE, Name2 COLLATE "
                                                                      "NOCASE, SID").c_str());
    TimeRounds(st, kRounds, [&](int) {}, [&](int) { WalkQuery(query, 0); });
    sqlite3_finalize(query);
}

void ListReorder(benchmark::State& st) {
    TimeRounds(
        st, kRounds,
        [&](int) {
            // Back on the first-name index, outside the time.
            OrderBy = false;
            DMF->OpenPupList();
            DMF->ApplyPupNameOrder();
        },
        [&](int) {
            OrderBy = true;
            DMF->ApplyPupNameOrder();
            WalkList(1);
        });
    DMF->SavePupListFilter();
    OrderBy = false;
}

void SQLiteReorder(benchmark::State& st) {
    sqlite3_stmt* query = Prepare(State().Db, (std::string(kWhere) + "ORDER BY Name2 COLLATE NOCASE, Name1 COLLATE "
                                                                      "NOCASE, SID").c_str());
    TimeRounds(st, kRounds, [&](int) {}, [&](int) { WalkQuery(query, 1); });
    sqlite3_finalize(query);
}

void Setup() {
    TState& s = State();
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    // The diary's own Pupils table is open while its lists open, as the diary open has it.
    TbPup = new OTbPup();
    if (!TbPup->Open(true, "")) Fail("pupils");
    // The saved filter the list reads when it opens.
    new TDMF(nullptr);
    std::ofstream(std::string(ToOSPath(PathFilters() + "Bench.pfilter")))
        << "[DMF]\r\nAlloc=0\r\nPupPC=AB1\r\nPupMC=2\r\nPup=AllocOVU=3\r\n";
    Lif->wStr("Filter", "FPup", "Bench");
}

void Teardown() {
    TState& s = State();
    sqlite3_close(s.Db);
    delete DMF;
    delete TbPup;
    TbPup = nullptr;
    StopDataLayer(s.Home);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    bool small = false;
    s.Size = SizeFromEnvironment(small);
    s.Home = MakeBenchHome("list-bench");
    s.Diary = Generate(s.Size);
    Setup();
    const std::vector<TPair> pairs = {{"Open", ListOpen, SQLiteOpen},
                                      {"Reorder", ListReorder, SQLiteReorder},
                                      {"Report", ListReport, SQLiteReport}};
    TRatioReporter reporter;
    RunPairs(argc, argv, "List", pairs, reporter);

    std::printf("\nsize %s: %d pupils, of them %ld listed by the filter\n", small ? "S" : "M", s.Size.Pupils,
                s.Rows[1][0]);
    PrintRatios(reporter, "List", pairs, "at most 2x");
    for (int pair = 0; pair < 3; ++pair)
        std::printf("(%s: %s)\n", pair == 0 ? "open" : pair == 1 ? "reorder" : "report",
                    s.Rows[0][pair] == s.Rows[1][pair] && s.Hash[0][pair] == s.Hash[1][pair] ? "same pupils, same order"
                                                                                            : "the lists DIFFER");
    std::printf("(fastest of %d rounds)\n", kRounds);
    Teardown();
    return 0;
}
