// The week grid against SQLite (prepared statements) on the generated diary of diary_gen.h at 2,000, 20,000
// and 200,000 lessons, one instructor for every 2,000 lessons so that a week holds about 40 bookings at
// every size; each size runs in a program of its own (this one started again), and for each pair the
// grid's time over SQLite's is printed, then the week load at each size against the smallest.
//
// Week: ten weeks of instructor 1 (the same dates at every size) shown on an offscreen grid, each loaded
//   once by LoadWeekData with the lesson records the main window gives it (the hours counter shown),
//   against TSQLiteWeek (the week range on OvuID, LsnDate, LsnTime with each lesson's Groups rows, pupil
//   names and hours); the sums of what both read must agree. One untimed round warms the caches, then
//   15 rounds are timed; the fastest round is the pair's time, and the median is printed beside it, since
//   a single fastest round of a sub-millisecond load swings with the machine more than the growth between
//   sizes does.
// Book: 40 lessons booked into an empty week the grid's way (DoBookNew, BookLesson, the week loaded again),
//   against the two INSERTs in one transaction with synchronous=FULL and the week read again.
//
// The speed of a whole process on this kind of shared machine moves from one process to the next (a slow one
// is slow on both sides of its pairs alike), so the sizes are run in passes, one program per size and pass,
// the sizes alternating; each size's figures are those of its process with the fastest week load, and the
// median of its median rounds. Every process's own line is printed as well. The booking pair, which takes
// most of a program's time after the diary is made, runs in the first passes only; the passes after them
// time the week alone, so that each size's fastest week comes from more programs within the same run time.
//
// WEEK_BENCH_SIZES: the lesson counts to run, comma-separated (default 2000,20000,200000). WEEK_BENCH_PASSES:
// how many programs each size gets (default 7). WEEK_BENCH_BOOK_PASSES: how many of them also book (default
// 2). Cache: 64 MB on each side.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dm_week_rows.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary_gen.h"
#include "foundation/fn_messages.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/diary_seam.h"

using namespace bench_data;
using namespace bench_pairs;
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
// Timed week rounds a program: a round of the largest size takes about 12 ms of both sides together, so
// that more rounds cost little beside the making of the diary and give the fastest round more chances.
constexpr int kRounds = 30;
constexpr int kWarmRounds = 1;
constexpr int kWeeks = 10;
constexpr int kBookRounds = 3;
constexpr int kBookings = 40;

struct TState {
    std::string Home;
    TDiarySize Size{};
    diary_gen::TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    TForm* Form = nullptr;
    ::TDiary* Grid = nullptr;
    std::vector<int> Mondays;      // the weeks shown, of instructor 1
    long Checksum[2] = {0, 0};     // what both sides of the week pair read
    long WeekRead = 0;             // the grid's sum of its last week round
    double WeekMedian[2] = {0, 0}; // the median round of the week pair's two sides, in ms
    int Booked[2] = {0, 0};        // lessons the last round of each booking side found in its week
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "week bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

// A diary of that many lessons with about 40 a week for each instructor.
TDiarySize SizeOf(int lessons) {
    return {std::max(1, lessons / 2000), std::max(10, lessons / 20), lessons, lessons * 3 / 2,
            std::max(10, lessons * 3 / 20)};
}

// The Monday of the empty week the round books into: weeks of 2027, where the generator puts no lesson.
int BookingMonday(int round) {
    return DayOf(2027, 1, 4) + 7 * round;
}

// ---- Week ----

// The untimed rounds, in a function of their own so that a profile of the timed rounds alone can leave
// them out (callgrind --toggle-collect='*WarmWeek*' inside --toggle-collect='*GridWeek*').
template <typename Prepare, typename Work>
[[gnu::noinline]] void WarmWeek(Prepare& prepare, Work& work) {
    for (int round = 0; round < kWarmRounds; ++round) {
        prepare(round);
        work(round);
    }
}

// Runs the work warm-up rounds untimed, then the timed rounds, each after an untimed preparation; the
// pair's time is the fastest round's, and the median round (in ms) goes to median.
template <typename Prepare, typename Work>
void TimeWeekRounds(benchmark::State& st, Prepare prepare, Work work, double& median) {
    using TClock = std::chrono::steady_clock;
    static const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
    for (auto _ : st) {
        std::vector<double> times;
        WarmWeek(prepare, work);
        for (int round = kWarmRounds; round < kWarmRounds + kRounds; ++round) {
            prepare(round);
            const TClock::time_point start = TClock::now();
            work(round);
            const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
            if (verbose) std::fprintf(stderr, "  round %d: %.3f ms\n", round, seconds * 1000);
            times.push_back(seconds);
        }
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        median = (n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2) * 1000;
        st.SetIterationTime(times.front());
    }
}

void GridWeek(benchmark::State& st) {
    TState& s = State();
    TimeWeekRounds(
        st, [&](int) { s.Checksum[0] = 0; },
        [&](int) {
            for (int monday : s.Mondays) s.Grid->ResetDate(monday);
        },
        s.WeekMedian[0]);
    // Later loads (the booking pair's) add to the sum no more.
    s.WeekRead = s.Checksum[0];
}

void SQLiteWeek(benchmark::State& st) {
    TState& s = State();
    TSQLiteWeek week(s.Db);
    TimeWeekRounds(
        st, [&](int) { s.Checksum[1] = 0; },
        [&](int) {
            for (int monday : s.Mondays) s.Checksum[1] += week.Load(1, monday, s.Grid->NeedPupilDetails);
        },
        s.WeekMedian[1]);
}

// ---- Book ----

TBooking BookingOf(int round, int n) {
    TBooking b;
    b.Clear();
    b.PupSID = State().Diary.Pupils[std::size_t(n) % State().Diary.Pupils.size()].SID;
    b.LsnDate = BookingMonday(round) + n / 8;
    b.LsnTime = 480 + 60 * (n % 8);
    b.Dura = 60;
    b.HourRate = Currency(30);
    b.Charge = Currency(30);
    return b;
}

void GridBook(benchmark::State& st) {
    TState& s = State();
    int round = 0;
    TimeRounds(
        st, kBookRounds,
        [&](int r) {
            round = r;
            s.Grid->ResetDate(BookingMonday(r));
        },
        [&](int) {
            for (int n = 0; n < kBookings; ++n) {
                TBooking b = BookingOf(round, n);
                if (!s.Grid->DoBookNew(b)) Fail("booking");
            }
            s.Booked[0] = s.Grid->LessonsCount;
        });
}

void SQLiteBook(benchmark::State& st) {
    TState& s = State();
    // Each booking is on disk when its transaction ends, as the engine's is.
    Exec(s.Db, "PRAGMA synchronous=FULL");
    sqlite3_stmt* lesson = Prepare(s.Db, "INSERT INTO lessons (OvuID, LsnDate, LsnTime, SID, Counter, VER, Dura, "
                                         "LsnKind, Flags, Status) VALUES (1,?,?,?,?,1,60,0,2,0)");
    sqlite3_stmt* group = Prepare(s.Db, "INSERT INTO groups (LsnSID, \"Order\", SID, Counter, VER, PupSID, PayKind, "
                                        "Charge, LsnDate, LsnTime, LsnDura, LsnOvuID) VALUES (?,0,?,?,1,?,0,300000,?,?,60,1)");
    TSQLiteWeek week(s.Db);
    int round = 0;
    TimeRounds(
        st, kBookRounds, [&](int r) { round = r; },
        [&](int) {
            for (int n = 0; n < kBookings; ++n) {
                const TBooking b = BookingOf(round, n);
                const int counter = 1000000 + round * kBookings + n;
                const std::string key = "B" + std::to_string(counter), row = "H" + std::to_string(counter);
                const int day = int(b.LsnDate);
                Exec(s.Db, "BEGIN");
                sqlite3_bind_int(lesson, 1, day);
                sqlite3_bind_int(lesson, 2, b.LsnTime);
                sqlite3_bind_text(lesson, 3, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(lesson, 4, counter);
                sqlite3_step(lesson);
                sqlite3_reset(lesson);
                sqlite3_bind_text(group, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(group, 2, row.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(group, 3, counter);
                sqlite3_bind_text(group, 4, std::string(b.PupSID).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(group, 5, day);
                sqlite3_bind_int(group, 6, b.LsnTime);
                sqlite3_step(group);
                sqlite3_reset(group);
                Exec(s.Db, "COMMIT");
                week.Load(1, BookingMonday(round), s.Grid->NeedPupilDetails);
            }
            sqlite3_stmt* count = Prepare(s.Db, "SELECT COUNT(*) FROM lessons WHERE OvuID=1 AND LsnDate BETWEEN ? AND ?");
            sqlite3_bind_int(count, 1, BookingMonday(round));
            sqlite3_bind_int(count, 2, BookingMonday(round) + 6);
            s.Booked[1] = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
            sqlite3_finalize(count);
        });
    sqlite3_finalize(lesson);
    sqlite3_finalize(group);
    Exec(s.Db, "PRAGMA synchronous=OFF");
}

// ---- One size ----

void MakeGrid() {
    TState& s = State();
    s.Form = new TForm(nullptr);
    s.Form->SetBounds(0, 0, 900, 620);
    auto* header = new TDiaryHeader(s.Form);
    header->SetName("Header");
    header->SetParent(s.Form);
    header->SetHeight(44);
    header->SetAlign(alTop);
    s.Grid = new ::TDiary(s.Form);
    s.Grid->SetParent(s.Form);
    s.Grid->SetAlign(alClient);
    header->WDiary(s.Grid);
    s.Grid->SetTbLsn(TbLsn->DataSet());
    // The main window's answers: the hours counted afresh for each week, the lesson record from the
    // current Lessons row, a booking through BookLesson. The record's figures are summed as SQLite's side
    // sums its own.
    s.Grid->BeforeLoadWeek = [](TObject*) { TbLsn->ClearCache(); };
    s.Grid->OnGetLesson = [](TLesson& lesson, bool loading, bool hours, bool details) {
        TbLsn->GetLesson(lesson, loading, hours, details);
        State().Checksum[0] += lesson.HoursCount + long(lesson.Charge.Raw() / 100) + lesson.Pupils.Count() +
                               long(lesson.PupKey.size());
    };
    s.Grid->OnBookNew = [](TBooking& booking) { return TbLsn->BookLesson(booking); };
    s.Form->Show();
    ProcessPendingEvents();
    s.Grid->OvuChanged(0x7F, 480, 1020);
}

// Runs the pairs on a diary of that many lessons; appends the times to the results file as one line:
// lessons, then the grid's and SQLite's milliseconds for Week and for Book.
int RunSize(int lessons, const char* results, int argc, char** argv) {
    TState& s = State();
    s.Size = SizeOf(lessons);
    s.Home = MakeBenchHome("week-bench");
    s.Diary = Generate(s.Size);
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    OpenDiaryTables(s.Dm, Fail);
    // The pupils' lessons, which count the hours, as the main data module opens them.
    LkPUL = new RLkPUL();
    if (!LkPUL->Open(true, "")) Fail("pupil lessons");
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    TbOvu->SelectInstructor(1);
    if (TbOvu->OvuID->AsInteger() != 1) Fail("instructor 1");
    for (int i = 0; i < kWeeks; ++i) s.Mondays.push_back(DayOf(2026, 3, 2) + 7 * i);
    MakeGrid();

    std::vector<TPair> pairs = {{"Week", GridWeek, SQLiteWeek}, {"Book", GridBook, SQLiteBook}};
    if (std::getenv("WEEK_BENCH_WEEK_ONLY")) pairs.pop_back();
    TRatioReporter reporter;
    RunPairs(argc, argv, "Grid", pairs, reporter);
    std::printf("\n%d lessons: %d instructors, %d pupils, %d Groups rows; hours counter %s, pupil details %s; "
                "Groups week index %s\n",
                s.Size.Lessons, s.Size.Instructors, s.Size.Pupils, s.Size.Groups, s.Grid->NeedHoursCount ? "shown" : "off",
                s.Grid->NeedPupilDetails ? "shown" : "off", GroupsHaveWeekIndex() ? "used" : "absent");
    PrintRatios(reporter, "Grid", pairs, "2x / 3x");
    std::printf("(week: fastest of %d rounds of %d weeks after %d untimed, median %.2f and %.2f ms, reads %s; book: "
                "fastest of %d rounds of %d, the week then holds %d and %d)\n",
                kRounds, kWeeks, kWarmRounds, s.WeekMedian[0], s.WeekMedian[1],
                s.WeekRead == s.Checksum[1] ? "agree" : "DIFFER", kBookRounds, kBookings, s.Booked[0], s.Booked[1]);
    std::ofstream(results, std::ios::app) << lessons << " " << SideTime(reporter, "Grid/Week") << " "
                                          << SideTime(reporter, "SQLite/Week") << " " << SideTime(reporter, "Grid/Book")
                                          << " " << SideTime(reporter, "SQLite/Book") << " " << s.WeekMedian[0] << " "
                                          << s.WeekMedian[1] << "\n";

    delete s.Form;
    sqlite3_close(s.Db);
    FreeTables(LkPUL);
    CloseDiaryTables(s.Dm);
    StopDataLayer(s.Home);
    return s.WeekRead == s.Checksum[1] ? 0 : 2;
}

// Runs this program again for one size; weekOnly leaves the booking pair out.
bool RunChild(int lessons, const std::string& results, bool weekOnly, char** argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("WEEK_BENCH_LESSONS", std::to_string(lessons).c_str(), 1);
        ::setenv("WEEK_BENCH_RESULTS", results.c_str(), 1);
        if (weekOnly) ::setenv("WEEK_BENCH_WEEK_ONLY", "1", 1);
        ::execv("/proc/self/exe", argv);
        ::_exit(97);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One size's figures from one program: times of all rounds' sides in ms (fastest rounds, medians).
struct TSizeRun {
    double Week, SQLiteWeek, Book, SQLiteBook, Median, SQLiteMedian;
};

void PrintSizeLine(int lessons, const TSizeRun& r, double first, double firstMedian) {
    std::printf("%-9d %10.3f %10.3f %7.2fx %10.2f %10.2f %7.2fx %11.2fx %11.3f %11.3f %11.2fx\n", lessons,
                r.Week / kWeeks, r.SQLiteWeek / kWeeks, r.Week / r.SQLiteWeek, r.Book, r.SQLiteBook,
                r.Book / r.SQLiteBook, r.Week / first, r.Median / kWeeks, r.SQLiteMedian / kWeeks,
                r.Median / firstMedian);
}

void PrintHeader() {
    std::printf("%-9s %10s %10s %8s %10s %10s %8s %12s %11s %11s %12s\n", "lessons", "week ms", "SQLite ms", "ratio",
                "book ms", "SQLite ms", "ratio", "week/first", "median ms", "SQLite med", "median/first");
}

} // namespace

int main(int argc, char** argv) {
    if (const char* lessons = std::getenv("WEEK_BENCH_LESSONS"))
        return RunSize(std::atoi(lessons), std::getenv("WEEK_BENCH_RESULTS"), argc, argv);

    const char* sizesText = std::getenv("WEEK_BENCH_SIZES");
    std::stringstream list(sizesText ? sizesText : "2000,20000,200000");
    std::vector<int> sizes;
    for (std::string size; std::getline(list, size, ',');) sizes.push_back(std::atoi(size.c_str()));
    const char* passesText = std::getenv("WEEK_BENCH_PASSES");
    const int passes = std::max(1, passesText ? std::atoi(passesText) : 7);
    const char* bookPassesText = std::getenv("WEEK_BENCH_BOOK_PASSES");
    const int bookPasses = std::clamp(bookPassesText ? std::atoi(bookPassesText) : 2, 1, passes);

    const std::string results = MakeBenchHome("week-bench-results") + "results.txt";
    bool ok = true;
    for (int pass = 0; pass < passes; ++pass)
        for (int lessons : sizes) ok = RunChild(lessons, results, pass >= bookPasses, argv) && ok;

    // Every program's line in the order run, then each size's best program against the smallest size's.
    std::vector<std::pair<int, TSizeRun>> runs;
    std::ifstream in(results);
    for (int lessons; in >> lessons;) {
        TSizeRun r{};
        in >> r.Week >> r.SQLiteWeek >> r.Book >> r.SQLiteBook >> r.Median >> r.SQLiteMedian;
        runs.emplace_back(lessons, r);
    }
    if (runs.empty()) return 1;
    std::printf("\nEach program (%d passes, booking in the first %d):\n", passes, bookPasses);
    PrintHeader();
    for (const auto& [lessons, r] : runs) PrintSizeLine(lessons, r, runs.front().second.Week, runs.front().second.Median);

    std::vector<std::pair<int, TSizeRun>> best;
    for (int lessons : sizes) {
        std::vector<const TSizeRun*> mine;
        for (const auto& [size, r] : runs)
            if (size == lessons) mine.push_back(&r);
        if (mine.empty()) continue;
        TSizeRun b = **std::min_element(mine.begin(), mine.end(),
                                         [](const TSizeRun* a, const TSizeRun* c) { return a->Week < c->Week; });
        // The median of the programs' median rounds, of each side.
        auto middle = [&](double TSizeRun::*field) {
            std::vector<double> v;
            for (const TSizeRun* r : mine) v.push_back(r->*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        // The booking figures of the fastest week's program among those that booked.
        const TSizeRun* booked = nullptr;
        for (const TSizeRun* r : mine)
            if (r->Book >= 0 && (!booked || r->Week < booked->Week)) booked = r;
        if (booked) {
            b.Book = booked->Book;
            b.SQLiteBook = booked->SQLiteBook;
        }
        b.Median = middle(&TSizeRun::Median);
        b.SQLiteMedian = middle(&TSizeRun::SQLiteMedian);
        best.emplace_back(lessons, b);
    }
    std::printf("\nEach size's fastest program (medians: the middle of its programs' median rounds):\n");
    PrintHeader();
    for (const auto& [lessons, r] : best) PrintSizeLine(lessons, r, best.front().second.Week, best.front().second.Median);
    std::printf("(week ms: one week's load, fastest round; median ms: the median round's; targets: week within 2x of "
                "SQLite, at the largest size within 1.5x of the smallest; booking %d lessons within 3x)\n",
                kBookings);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(results).parent_path(), ignored);
    return ok ? 0 : 1;
}
