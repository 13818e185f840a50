// The diary tables against SQLite (prepared statements) on the same generated diary in one run; for each
// pair the diary tables' time over SQLite's.
//
// The diary: the generated diary of diary_gen.h, on both sides with the same rows and the same indexes,
// filled outside the time.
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
#include "diary_gen.h"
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
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 7;
constexpr int kWeeks = 10;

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

void OpenTables() {
    OpenDiaryTables(State().Dm, Fail);
    LkPUL = new RLkPUL();
    if (!LkPUL->Open(true, "")) Fail("pupil lessons");
    // The week is ranged on the primary index, not through the instructor master.
    TbLsn->LinkToMaster(false);
    Dat::SetIndexFieldNames(TbLsn->DataSet(), "OvuID;LsnDate;LsnTime;SID");
    Dat::SetIndexFieldNames(TbInv->DataSet(), "InvDate");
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
                    s.Checksum[0] += lesson.HoursCount + long(lesson.Charge.Raw() / 100) + lesson.Pupils.Count() +
                                     long(lesson.PupKey.size());
                }
            }
        });
}

void SQLiteWeek(benchmark::State& st) {
    TState& s = State();
    TSQLiteWeek week(s.Db);
    TimeRounds(
        st, kRounds, [&](int) { s.Checksum[1] = 0; },
        [&](int) {
            for (const auto& [ovu, monday] : s.Weeks) s.Checksum[1] += week.Load(ovu, monday);
        });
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
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    OpenTables();
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    // Ten instructor-weeks through the spring.
    for (int i = 0; i < kWeeks; ++i)
        s.Weeks.emplace_back(1 + i % s.Size.Instructors, DayOf(2026, 3, 2) + 7 * i);
}

void Teardown() {
    TState& s = State();
    sqlite3_close(s.Db);
    FreeTables(LkPUL);
    CloseDiaryTables(s.Dm);
    StopDataLayer(s.Home);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    bool small = false;
    s.Size = SizeFromEnvironment(small);
    s.Home = MakeBenchHome("diary-bench");
    s.Diary = Generate(s.Size);
    Setup();
    const std::vector<TPair> pairs = {{"Week", DataWeek, SQLiteWeek}, {"Invoices", DataInvoices, SQLiteInvoices}};
    TRatioReporter reporter;
    RunPairs(argc, argv, "Diary", pairs, reporter);

    std::printf("\nsize %s: %d instructors, %d pupils, %d lessons, %d Groups rows, %d invoices\n", small ? "S" : "M",
                s.Size.Instructors, s.Size.Pupils, s.Size.Lessons, s.Size.Groups, s.Size.Invoices);
    PrintRatios(reporter, "Diary", pairs, "at most 3x");
    std::printf("(fastest of %d rounds; checks: week %s, invoice totals %s)\n", kRounds,
                s.Checksum[0] == s.Checksum[1] ? "agree" : "DIFFER",
                s.InvoiceTotal[0] == s.InvoiceTotal[1] ? "agree" : "DIFFER");
    if (std::getenv("BENCH_WEEK_PARTS")) PrintWeekParts();
    Teardown();
    return 0;
}
