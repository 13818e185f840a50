// The available-instructor search against SQLite on the same generated diary in one run.
//
// The diary: the generated diary of diary_gen.h (a year of lessons in 2026), every instructor active,
// working Monday to Friday from 08:00 to 18:00 on both sides, set outside the time.
//
// Period: "Search Period" of the search window over every instructor for the 31 days of March 2026 with
//   a minimum gap of 60 minutes: per instructor the free gaps of each day and the two statistics
//   statements; against, per instructor, the same two statistics statements and a scan of each day's
//   lessons in start order, all prepared, the gaps made by the same walk.
// Date: "Search Time" for Wednesday 11 March 2026, 10:00 to 11:00: per working instructor the overlap test,
//   the week's statistics and the day's gaps; against an overlap SELECT, the statistics and the day scan.
// Block: a 99-lesson block booking, Monday to Friday at 10:00 for an hour from Monday 4 January 2027 (after
//   every generated lesson), planned and booked through the block booking preview (each row's overlap
//   test and charge when planned, its overlap test again and the booking, one transaction each); against,
//   per row, one overlap SELECT and the lesson's two INSERTs in a transaction of their own
//   (synchronous=FULL on SQLite's side; the engine's commits flush to disk). Each round books for an
//   instructor of its own.
// Both sides must list the same rows and book the same days.
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Cache: 64 MB on each side.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dat.h"
#include "data/dat_sum.h"
#include "data/dm_tables.h"
#include "diary/blockbookpreview.h"
#include "diary/ovufind.h"
#include "diary_gen.h"
#include "face/fcedit_db.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"

using namespace bench_data;
using namespace bench_pairs;
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 3;
constexpr int kWkStart = 480, kWkEnd = 1080, kMinGap = 60;

struct TState {
    std::string Home;
    TDiarySize Size{};
    TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    std::vector<std::string> Rows[2][2]; // [search][side]: each instructor's row and gaps
    std::vector<int> Booked[2];          // [side]: the days the last block round booked
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ovufind bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

// Every instructor works Monday to Friday from 08:00 to 18:00.
void SetWorkingHours() {
    TDataSet* ovus = TbOvu->DataSet();
    for (ovus->First(); !ovus->Eof(); ovus->Next()) {
        ovus->Edit();
        ovus->FieldByName("OvuActive")->SetAsBoolean(true);
        ovus->FieldByName("WkDays")->SetAsInteger(0x1F);
        ovus->FieldByName("WkHoursSta")->SetAsInteger(kWkStart);
        ovus->FieldByName("WkHoursEnd")->SetAsInteger(kWkEnd);
        ovus->Post();
    }
}

// The rows a search lists: each instructor's text followed by its free-time rows.
std::vector<std::string> Listed(const TVirtualData& data) {
    std::vector<std::string> rows;
    for (int i = 0; i < data.Count(); ++i) {
        rows.push_back(std::string(data.Strings(i)));
        const auto* times = static_cast<const TAvailableTime*>(data.Objects(i));
        for (int k = 0; k < times->Count(); ++k) rows.push_back(std::string(times->Strings(k)));
    }
    return rows;
}

const TDateTime kMarch1 = EncodeDate(2026, 3, 1), kMarch31 = EncodeDate(2026, 3, 31), kDay = EncodeDate(2026, 3, 11);

// The search window made and its fields set before the timed search.
std::unique_ptr<TFOvuFind> Window() {
    auto f = std::make_unique<TFOvuFind>(nullptr, AnsiString(), AnsiString(), 0, 600, 660, kDay);
    f->eMinGap->Field()->SetAsInteger(kMinGap);
    f->ePeriodFrom->Field()->SetAsDateTime(kMarch1);
    f->ePeriodTill->Field()->SetAsDateTime(kMarch31);
    return f;
}

void DiaryPeriod(benchmark::State& st) {
    std::unique_ptr<TFOvuFind> f;
    TimeRounds(st, kRounds, [&](int) { f = Window(); }, [&](int) { f->SearchPeriodClick(); });
    State().Rows[0][0] = Listed(f->Data);
}

void DiaryDate(benchmark::State& st) {
    std::unique_ptr<TFOvuFind> f;
    TimeRounds(st, kRounds, [&](int) { f = Window(); }, [&](int) { f->SearchTimeClick(); });
    State().Rows[1][0] = Listed(f->Data);
}

// SQLite's side: the statements prepared once per search, the rows made as the window makes them.
struct TLiteSearch {
    sqlite3_stmt* minutes = Prepare(State().Db,
        "SELECT SUM(Dura) as Dura\nFROM Lessons\nWHERE (OvuID = ?) and\n(LsnDate >= ?) and\n(LsnDate <= ?) and\n"
        "(Status <> 1) and\n(LsnKind <> 2)\nGROUP BY Dura\nORDER BY Dura");
    sqlite3_stmt* count = Prepare(State().Db,
        "select COUNT(LsnDate) as Dura\nFROM Lessons\nWHERE (OvuID = ?) and\n(LsnDate >= ?) and\n(LsnDate <= ?) and\n"
        "(Status <> 1) and\n(LsnKind <> 2)\nGROUP BY Dura\nORDER BY Dura");
    sqlite3_stmt* day = Prepare(State().Db, "SELECT LsnTime, Dura, Status FROM lessons WHERE OvuID = ? AND LsnDate = ? "
                                            "ORDER BY LsnTime");
    sqlite3_stmt* overlap = Prepare(State().Db, "SELECT 1 FROM lessons WHERE OvuID = ? AND LsnDate = ? AND Status <> 1 "
                                                "AND LsnTime < ? AND LsnTime + Dura > ? LIMIT 1");
    ~TLiteSearch() {
        for (sqlite3_stmt* s : {minutes, count, day, overlap}) sqlite3_finalize(s);
    }
    int Sum(sqlite3_stmt* q, int ovu, int s, int e) {
        sqlite3_reset(q);
        sqlite3_bind_int(q, 1, ovu);
        sqlite3_bind_int(q, 2, s);
        sqlite3_bind_int(q, 3, e);
        int total = 0;
        while (sqlite3_step(q) == SQLITE_ROW) total += sqlite3_column_int(q, 0);
        return total;
    }
    void Day(TStrings& rows, int ovu, int d) {
        sqlite3_reset(day);
        sqlite3_bind_int(day, 1, ovu);
        sqlite3_bind_int(day, 2, d);
        std::vector<TDayBooking> bookings;
        while (sqlite3_step(day) == SQLITE_ROW)
            bookings.push_back({sqlite3_column_int(day, 0), sqlite3_column_int(day, 1), sqlite3_column_int(day, 2) == 1});
        AddDayFreeTime(rows, d, kWkStart, kWkEnd, kMinGap, bookings);
    }
    bool Overlaps(int ovu, int d, int from, int till) {
        sqlite3_reset(overlap);
        sqlite3_bind_int(overlap, 1, ovu);
        sqlite3_bind_int(overlap, 2, d);
        sqlite3_bind_int(overlap, 3, till);
        sqlite3_bind_int(overlap, 4, from);
        return sqlite3_step(overlap) == SQLITE_ROW;
    }
    // The instructor's row and its gaps, in the window's order (hours, most first).
    void Add(TVirtualData& data, int ovu, int s, int e, TAvailableTime* rows) {
        data.AddObject(MinutesToHours(Sum(minutes, ovu, s, e)) + "|" + IntToStr(Sum(count, ovu, s, e)) +
                           "=Instructor " + IntToStr(ovu),
                       rows);
    }
};

void SQLitePeriod(benchmark::State& st) {
    TimeRounds(st, kRounds, [](int) {}, [](int) {
        TLiteSearch lite;
        TVirtualData data;
        for (int ovu = 1; ovu <= State().Size.Instructors; ++ovu) {
            auto rows = std::make_unique<TAvailableTime>();
            for (int d = int(kMarch1); d <= int(kMarch31); ++d)
                if (IsOvuWorkingDay(true, 0x1F, d)) lite.Day(*rows, ovu, d);
            if (rows->Count() > 0) lite.Add(data, ovu, int(kMarch1), int(kMarch31), rows.release());
        }
        State().Rows[0][1] = Listed(data);
    });
}

void SQLiteDate(benchmark::State& st) {
    TimeRounds(st, kRounds, [](int) {}, [](int) {
        TLiteSearch lite;
        TVirtualData data;
        const int first = int(GetFirstDateOfWeek(kDay, Global.FirstDayOfWeek));
        for (int ovu = 1; ovu <= State().Size.Instructors; ++ovu) {
            if (lite.Overlaps(ovu, int(kDay), 600, 660)) continue;
            auto* rows = new TAvailableTime;
            lite.Add(data, ovu, first, first + 6, rows);
            lite.Day(*rows, ovu, int(kDay));
        }
        State().Rows[1][1] = Listed(data);
    });
}

// ---- Block booking ----

constexpr int kBlockLessons = 99, kBlockStart = 600, kBlockDura = 60;
const TDateTime kBlockFirst = EncodeDate(2027, 1, 4);

// The instructor of a block round: a generated one, its 2027 still empty.
int BlockInstructor(int round) {
    return 1 + round;
}

void DiaryBlock(benchmark::State& st) {
    TState& s = State();
    TimeRounds(st, kRounds, [](int) {}, [&](int round) {
        TBooking r;
        r.Clear();
        r.OvuID = BlockInstructor(round);
        r.PupSID = s.Diary.Pupils[std::size_t(round * 7919) % s.Diary.Pupils.size()].SID;
        r.LsnDate = kBlockFirst;
        r.LsnTime = kBlockStart;
        r.Dura = kBlockDura;
        r.Count = kBlockLessons;
        r.WeekDays = 0x1F; // Monday to Friday
        TFBlockBookPreview preview(nullptr, r);
        if (!preview.BookPreviewRows()) Fail("block booking");
        s.Booked[0].clear();
        for (preview.LoT->First(); !preview.LoT->Eof(); preview.LoT->Next())
            if (!preview.BookedLsnSID->AsString().empty()) s.Booked[0].push_back(int(preview.LsnDate->AsDateTime()));
    });
}

void SQLiteBlock(benchmark::State& st) {
    TState& s = State();
    Exec(s.Db, "PRAGMA synchronous=FULL");
    sqlite3_stmt* overlap = Prepare(s.Db, "SELECT LsnTime, Dura FROM lessons WHERE (OvuID = ?) AND (LsnDate = ?) AND "
                                          "(LsnTime+Dura > ?) AND (LsnTime < ?)");
    sqlite3_stmt* lesson = Prepare(s.Db, "INSERT INTO lessons (OvuID, LsnDate, LsnTime, SID, Counter, VER, Dura, "
                                         "LsnKind, Flags, Status, Course) VALUES (?,?,?,?,?,1,?,0,2,0,'')");
    sqlite3_stmt* group = Prepare(s.Db, "INSERT INTO groups (LsnSID, \"Order\", SID, Counter, VER, PupSID, InvSID, "
                                        "PayKind, Charge, LsnDate, LsnTime, LsnDura, LsnOvuID) "
                                        "VALUES (?,0,?,?,1,?,NULL,0,300000,?,?,?,?)");
    int next = 5000000;
    TimeRounds(st, kRounds, [](int) {}, [&](int round) {
        // The instructors of the diary's rounds are one to three; SQLite's books for the next three.
        const int ovu = BlockInstructor(round) + kRounds;
        const std::string pupil = s.Diary.Pupils[std::size_t(round * 7919) % s.Diary.Pupils.size()].SID;
        s.Booked[1].clear();
        int day = int(kBlockFirst);
        for (int i = 0; i < kBlockLessons; ++i, ++day) {
            while (DayOfTheWeek(day) > 5) ++day; // Monday 1 .. Sunday 7
            Exec(s.Db, "BEGIN");
            sqlite3_bind_int(overlap, 1, ovu);
            sqlite3_bind_int(overlap, 2, day);
            sqlite3_bind_int(overlap, 3, kBlockStart);
            sqlite3_bind_int(overlap, 4, kBlockStart + kBlockDura);
            const bool clash = sqlite3_step(overlap) == SQLITE_ROW;
            sqlite3_reset(overlap);
            if (!clash) {
                const std::string key = "K" + std::to_string(++next);
                sqlite3_bind_int(lesson, 1, ovu);
                sqlite3_bind_int(lesson, 2, day);
                sqlite3_bind_int(lesson, 3, kBlockStart);
                sqlite3_bind_text(lesson, 4, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(lesson, 5, next);
                sqlite3_bind_int(lesson, 6, kBlockDura);
                sqlite3_step(lesson);
                sqlite3_reset(lesson);
                sqlite3_bind_text(group, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(group, 2, ("G" + key).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(group, 3, next);
                sqlite3_bind_text(group, 4, pupil.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(group, 5, day);
                sqlite3_bind_int(group, 6, kBlockStart);
                sqlite3_bind_int(group, 7, kBlockDura);
                sqlite3_bind_int(group, 8, ovu);
                sqlite3_step(group);
                sqlite3_reset(group);
                s.Booked[1].push_back(day);
            }
            Exec(s.Db, "COMMIT");
        }
    });
    for (sqlite3_stmt* q : {overlap, lesson, group}) sqlite3_finalize(q);
}

void Setup() {
    TState& s = State();
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    OpenDiaryTables(s.Dm, Fail);
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    SetWorkingHours();
}

void Teardown() {
    TState& s = State();
    sqlite3_close(s.Db);
    CloseDiaryTables(s.Dm);
    StopDataLayer(s.Home);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    bool small = false;
    s.Size = SizeFromEnvironment(small);
    s.Home = MakeBenchHome("ovufind-bench");
    s.Diary = Generate(s.Size);
    Setup();
    const std::vector<TPair> pairs = {{"Period", DiaryPeriod, SQLitePeriod}, {"Date", DiaryDate, SQLiteDate},
                                      {"Block", DiaryBlock, SQLiteBlock}};
    TRatioReporter reporter;
    RunPairs(argc, argv, "Diary", pairs, reporter);
    std::printf("\nsize %s: %d instructors, %d lessons\n", small ? "S" : "M", s.Size.Instructors, s.Size.Lessons);
    PrintRatios(reporter, "Diary", pairs, "within 3x");
    std::printf("(fastest of %d rounds; rows: period %zu/%zu %s, date %zu/%zu %s)\n", kRounds, s.Rows[0][0].size(),
                s.Rows[0][1].size(), s.Rows[0][0] == s.Rows[0][1] ? "agree" : "DIFFER", s.Rows[1][0].size(),
                s.Rows[1][1].size(), s.Rows[1][0] == s.Rows[1][1] ? "agree" : "DIFFER");
    std::printf("(block: %zu/%zu lessons booked, days %s)\n", s.Booked[0].size(), s.Booked[1].size(),
                s.Booked[0] == s.Booked[1] ? "agree" : "DIFFER");
    Teardown();
    return 0;
}
