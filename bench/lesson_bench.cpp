// The lesson operations against SQLite (prepared statements) on the same generated diary (diary_gen.h)
// in one run; for each pair the operations' time over SQLite's.
//
// Overlap: 10,000 FindOverlappingLessons over random instructor days and times (the engine query made,
//   opened and freed each time, as the operation does), against the same SELECT prepared once and bound
//   again for each; both must find the same number of overlaps.
// ListOverlaps: the same 10,000 spans through OTbLsn::ListOverlaps on the instructor's lessons (the probes
//   taken instructor by instructor, so that the Lessons table follows a new instructor 100 times), against
//   the same prepared SELECT; both must find the same number.
// Book: 300 bookings through OTbLsn::BookLesson (lesson and pupil row in one transaction, committed to
//   disk; the charge given, so no prepaid search), against the two INSERTs in one transaction with
//   synchronous=FULL.
// Copy: a week of 40 lessons of an instructor without other lessons copied into the next 52 weeks
//   (TLessonList::PrepareCopies for each lesson, then CopyLessons, each copy its own transaction), against
//   one overlap SELECT and the two INSERTs in a transaction per copy with synchronous=FULL; both must
//   write 2,080 copies.
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Cache: 64 MB on each side. BENCH_PLAN=1 prints the engine's
// plan of the overlap query first.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dm_data.h"
#include "data/dm_data_copies.h"
#include "diary_gen.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_query.h"
#include "foundation/fn_messages.h"
#include "shell/diary_seam.h"

using namespace bench_data;
using namespace bench_pairs;
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kProbes = 10000;
constexpr int kBookings = 300;
constexpr int kWeekLessons = 40;
constexpr int kCopyWeeks = 52;

struct TProbe {
    int OvuID, Day, Start, Duration;
};

struct TState {
    std::string Home;
    TDiarySize Size{};
    TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    std::vector<TProbe> Probes;      // in random order
    std::vector<TProbe> ByInstructor; // the same, instructor by instructor
    // Per pair (0 Overlap, 1 ListOverlaps, 2 Copy) and side (0 ours, 1 SQLite): what was found or written.
    long Found[3][2] = {};
    int NextLesson = 0;
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "lesson bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

int SpanEnd(int start, int duration) {
    return std::min(start + duration, 1439);
}

// ---- Overlaps ----

sqlite3_stmt* PrepareOverlap() {
    return Prepare(State().Db, "SELECT LsnTime, Dura FROM lessons WHERE (OvuID = ?) AND (LsnDate = ?) AND "
                               "(LsnTime+Dura > ?) AND (LsnTime < ?)");
}

bool SQLiteOverlaps(sqlite3_stmt* query, int ovu, int day, int start, int end) {
    sqlite3_bind_int(query, 1, ovu);
    sqlite3_bind_int(query, 2, day);
    sqlite3_bind_int(query, 3, start);
    sqlite3_bind_int(query, 4, end);
    const bool found = sqlite3_step(query) == SQLITE_ROW;
    sqlite3_reset(query);
    return found;
}

void DataOverlap(benchmark::State& st) {
    TState& s = State();
    TimeRounds(
        st, 3, [&](int) { s.Found[0][0] = 0; },
        [&](int) {
            for (const TProbe& p : s.Probes)
                s.Found[0][0] += FindOverlappingLessons(p.OvuID, AnsiString(), p.Day, p.Start, p.Duration, false);
        });
}

void SQLiteOverlap(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* query = PrepareOverlap();
    TimeRounds(
        st, 3, [&](int) { s.Found[0][1] = 0; },
        [&](int) {
            for (const TProbe& p : s.Probes)
                s.Found[0][1] += SQLiteOverlaps(query, p.OvuID, p.Day, p.Start, SpanEnd(p.Start, p.Duration));
        });
    sqlite3_finalize(query);
}

void DataListOverlaps(benchmark::State& st) {
    TState& s = State();
    TimeRounds(
        st, 3, [&](int) { s.Found[1][0] = 0; },
        [&](int) {
            int current = -1;
            for (const TProbe& p : s.ByInstructor) {
                if (p.OvuID != current) {
                    TbOvu->SelectInstructor(p.OvuID);
                    current = p.OvuID;
                }
                s.Found[1][0] += TbLsn->ListOverlaps("0", p.Day, THMTime(p.Start), THMTime(p.Duration), false);
            }
        });
}

void SQLiteListOverlaps(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* query = PrepareOverlap();
    TimeRounds(
        st, 3, [&](int) { s.Found[1][1] = 0; },
        [&](int) {
            for (const TProbe& p : s.ByInstructor)
                s.Found[1][1] += SQLiteOverlaps(query, p.OvuID, p.Day, p.Start, SpanEnd(p.Start, p.Duration));
        });
    sqlite3_finalize(query);
}

// ---- Bookings ----

// The pupil of the nth booking, and its day: in 2027, after every generated lesson.
const TGenPupil& PupilOf(int n) {
    const TDiary& d = State().Diary;
    return d.Pupils[std::size_t(n * 7919) % d.Pupils.size()];
}
int BookingDay(int n) {
    return diary_gen::DayOf(2027, 1, 4) + n / 8;
}

void DataBook(benchmark::State& st) {
    int first = 0;
    TimeRounds(
        st, 3,
        [&](int round) {
            first = round * kBookings;
            TbOvu->SelectInstructor(1);
        },
        [&](int) {
            for (int n = first; n < first + kBookings; ++n) {
                TBooking b;
                b.OvuID = 1;
                b.PupSID = PupilOf(n).SID;
                b.LsnDate = BookingDay(n);
                b.LsnTime = Word(480 + 60 * (n % 8));
                b.Dura = 60;
                b.HourRate = Currency(30);
                b.Charge = Currency(30);
                if (!TbLsn->BookLesson(b)) Fail("booking");
            }
        });
}

void SQLiteBook(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* lesson = Prepare(s.Db, "INSERT INTO lessons (OvuID, LsnDate, LsnTime, SID, Counter, VER, Dura, "
                                         "LsnKind, Flags, Status) VALUES (1,?,?,?,?,1,60,0,2,0)");
    sqlite3_stmt* group = Prepare(s.Db, "INSERT INTO groups (LsnSID, \"Order\", SID, Counter, VER, PupSID, PayKind, "
                                        "Charge, LsnDate, LsnTime, LsnDura, LsnOvuID) VALUES (?,0,?,?,1,?,0,300000,?,?,60,1)");
    int first = 0;
    TimeRounds(
        st, 3, [&](int round) { first = round * kBookings; },
        [&](int) {
            for (int n = first; n < first + kBookings; ++n) {
                const std::string key = "B" + std::to_string(n);
                Exec(s.Db, "BEGIN");
                sqlite3_bind_int(lesson, 1, BookingDay(n));
                sqlite3_bind_int(lesson, 2, 480 + 60 * (n % 8));
                sqlite3_bind_text(lesson, 3, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(lesson, 4, 900000 + n);
                sqlite3_step(lesson);
                sqlite3_reset(lesson);
                sqlite3_bind_text(group, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(group, 2, ("G" + key).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(group, 3, 900000 + n);
                sqlite3_bind_text(group, 4, PupilOf(n).SID.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(group, 5, BookingDay(n));
                sqlite3_bind_int(group, 6, 480 + 60 * (n % 8));
                sqlite3_step(group);
                sqlite3_reset(group);
                Exec(s.Db, "COMMIT");
            }
        });
    sqlite3_finalize(lesson);
    sqlite3_finalize(group);
}

// ---- Copies ----

// The week copied: Monday 5 January 2026 to Friday, eight lessons a day from 08:00.
int WeekDay(int i) {
    return diary_gen::DayOf(2026, 1, 5) + i / 8;
}
int WeekStart(int i) {
    return 480 + 60 * (i % 8);
}

// The instructor of a copy round: one of its own, with no other lessons.
int CopyInstructor(int round) {
    return 1000 + round;
}

void DataCopy(benchmark::State& st) {
    TState& s = State();
    std::vector<AnsiString> week;
    TimeRounds(
        st, 3,
        [&](int round) {
            // The instructor and its week, written through the booking road outside the time.
            const int ovu = CopyInstructor(round);
            if (TbOvu->AddOwnerInstructor(ovu, "Copy", IntToStr(ovu)) != ovu) Fail("copy instructor");
            TbOvu->SelectInstructor(ovu);
            week.clear();
            for (int i = 0; i < kWeekLessons; ++i) {
                TBooking b;
                b.OvuID = ovu;
                b.PupSID = PupilOf(i).SID;
                b.LsnDate = WeekDay(i);
                b.LsnTime = Word(WeekStart(i));
                b.Dura = 60;
                b.HourRate = Currency(30);
                b.Charge = Currency(30);
                if (!TbLsn->BookLesson(b)) Fail("copy week");
                week.push_back(b.LsnSID);
            }
            s.Found[2][0] = 0;
        },
        [&](int) {
            TLessonList list;
            for (const AnsiString& key : week) {
                TLesson lesson;
                lesson.LsnSID = key;
                if (!TLessonList::PrepareCopies(&list, &lesson, kCopyWeeks, true)) Fail("plan");
            }
            list.LogName = "bench";
            s.Found[2][0] = TLessonList::CopyLessons(&list);
        });
}

void SQLiteCopy(benchmark::State& st) {
    TState& s = State();
    sqlite3_stmt* overlap = PrepareOverlap();
    sqlite3_stmt* lesson = Prepare(s.Db, "INSERT INTO lessons (OvuID, LsnDate, LsnTime, SID, Counter, VER, Dura, "
                                         "LsnKind, Flags, Status, Course) VALUES (?,?,?,?,?,1,60,0,2,0,'')");
    sqlite3_stmt* group = Prepare(s.Db, "INSERT INTO groups (LsnSID, \"Order\", SID, Counter, VER, PupSID, InvSID, "
                                        "PayKind, Charge, LsnDate, LsnTime, LsnDura, LsnOvuID) "
                                        "VALUES (?,0,?,?,1,?,NULL,0,300000,?,?,60,?)");
    int ovu = 0;
    TimeRounds(
        st, 3,
        [&](int round) {
            ovu = CopyInstructor(round) + 100;
            s.Found[2][1] = 0;
        },
        [&](int) {
            for (int i = 0; i < kWeekLessons; ++i)
                for (int w = 1; w <= kCopyWeeks; ++w) {
                    const int day = WeekDay(i) + 7 * w, start = WeekStart(i);
                    Exec(s.Db, "BEGIN");
                    if (!SQLiteOverlaps(overlap, ovu, day, start, start + 60)) {
                        const std::string key = "C" + std::to_string(++s.NextLesson);
                        sqlite3_bind_int(lesson, 1, ovu);
                        sqlite3_bind_int(lesson, 2, day);
                        sqlite3_bind_int(lesson, 3, start);
                        sqlite3_bind_text(lesson, 4, key.c_str(), -1, SQLITE_TRANSIENT);
                        sqlite3_bind_int(lesson, 5, s.NextLesson);
                        sqlite3_step(lesson);
                        sqlite3_reset(lesson);
                        sqlite3_bind_text(group, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                        sqlite3_bind_text(group, 2, ("G" + key).c_str(), -1, SQLITE_TRANSIENT);
                        sqlite3_bind_int(group, 3, s.NextLesson);
                        sqlite3_bind_text(group, 4, PupilOf(i).SID.c_str(), -1, SQLITE_TRANSIENT);
                        sqlite3_bind_int(group, 5, day);
                        sqlite3_bind_int(group, 6, start);
                        sqlite3_bind_int(group, 7, ovu);
                        sqlite3_step(group);
                        sqlite3_reset(group);
                        ++s.Found[2][1];
                    }
                    Exec(s.Db, "COMMIT");
                }
        });
    sqlite3_finalize(overlap);
    sqlite3_finalize(lesson);
    sqlite3_finalize(group);
}

// ---- Setting up ----

void Setup() {
    TState& s = State();
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    OpenDiaryTables(State().Dm, Fail);
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    // Writes are made durable on both sides: the engine's commit flushes its files to disk.
    Exec(s.Db, "PRAGMA synchronous=FULL");
    DmPause = [](DWord) {};
    std::mt19937 random(45);
    const int first = diary_gen::DayOf(2026, 1, 1);
    for (int i = 0; i < kProbes; ++i)
        s.Probes.push_back({1 + int(random() % unsigned(s.Size.Instructors)), first + int(random() % 365),
                            480 + 15 * int(random() % 44), 30 + 30 * int(random() % 4)});
    s.ByInstructor = s.Probes;
    std::stable_sort(s.ByInstructor.begin(), s.ByInstructor.end(),
                     [](const TProbe& a, const TProbe& b) { return a.OvuID < b.OvuID; });
}

// The engine's plan of the overlap query for one instructor day (BENCH_PLAN=1).
void PrintOverlapPlan() {
    TVANTORQuery* query = TbLsn->OverlapQuery(false);
    query->SetGeneratePlan(true);
    query->ParamByName("OvuID")->SetAsInteger(3);
    query->ParamByName("LsnDate")->SetAsDate(diary_gen::DayOf(2026, 2, 10));
    query->ParamByName("Start")->SetAsInteger(600);
    query->ParamByName("End")->SetAsInteger(660);
    query->Open();
    for (int i = 0; i < query->Plan().Count(); ++i) std::printf("%s\n", query->Plan()[i].c_str());
    query->Close();
    query->SetGeneratePlan(false);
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
    s.Home = MakeBenchHome("lesson-bench");
    s.Diary = Generate(s.Size);
    Setup();
    if (std::getenv("BENCH_PLAN")) PrintOverlapPlan();
    const std::vector<TPair> pairs = {{"Overlap", DataOverlap, SQLiteOverlap},
                                      {"ListOvl", DataListOverlaps, SQLiteListOverlaps},
                                      {"Book", DataBook, SQLiteBook},
                                      {"Copy", DataCopy, SQLiteCopy}};
    TRatioReporter reporter;
    RunPairs(argc, argv, "Lessons", pairs, reporter);

    std::printf("\nsize %s: %d instructors, %d lessons; %d probes, %d bookings, %d x %d copies\n", small ? "S" : "M",
                s.Size.Instructors, s.Size.Lessons, kProbes, kBookings, kWeekLessons, kCopyWeeks);
    PrintRatios(reporter, "Lessons", pairs, "at most 3x");
    const char* names[] = {"overlaps found", "list overlaps found", "copies written"};
    for (int pair = 0; pair < 3; ++pair)
        std::printf("(%s: %ld and %ld, %s)\n", names[pair], s.Found[pair][0], s.Found[pair][1],
                    s.Found[pair][0] == s.Found[pair][1] ? "agree" : "DIFFER");
    std::printf("(fastest of 3 rounds)\n");
    Teardown();
    return 0;
}
