// Scheduled events: the due rule of each run type against a fixed clock, the store's bookkeeping of a
// run (in progress, the nominal last run, deletion during a run), and the server's scheduler in a forked
// child with the test's clock and host callback: never two runs of one event at once, once per window.

#include "engine/remote/remote_support.h"
#include "engine/server/data_server.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/dateutils.h"

#include <condition_variable>

namespace remote_test {
namespace {

// Milliseconds are zero, so times made here can be compared for equality with those the store
// keeps.
TDateTime At(Word year, Word month, Word day, Word hour, Word minute, Word second = 0) {
    return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

// An event allowed all of 2026, between 02:00 and 03:00.
TConfigEvent Event(Byte runType) {
    // LastRun is left as it is in a new event, which stands for "has not run yet". All days and
    // months are flagged, so a case has to switch off just the one it is about.
    TConfigEvent event;
    event.RunType = runType;
    event.StartDate = EncodeDate(2026, 1, 1);
    event.EndDate = EncodeDate(2026, 12, 31);
    event.StartTime = EncodeTime(2, 0, 0, 0);
    event.EndTime = EncodeTime(3, 0, 0, 0);
    event.Interval = 1;
    event.Days.fill(true);
    event.Months.fill(true);
    return event;
}

// A case starts from the event above, lets Setup change what matters and asks whether the event is
// due at Now.
struct TDueCase {
    const char* Name;
    std::function<void(TConfigEvent&)> Setup;
    TDateTime Now;
    bool Due;
};

// Days is counted from 0 for Sunday, so Days[4] is Thursday, while DayOfWeek is counted from 1, so
// 6 is Friday and 3 is Tuesday. Months is counted from 0 as well, which makes Months[11] December.
// DayOfMonth holds a day up to 31. From 32 on it picks a weekday of the month: 32 the first, 33
// the second and 36 the last, while 37 is out of range.
TEST(ScheduledEvents, EachRunTypeIsDueByItsRule) {
    // The dates rest on the calendar: 10 December 2026 is a Thursday, the 1st a Tuesday and the
    // 25th the last Friday. Intervals count from the last run: hourly with interval 2 after
    // 10:00:30 is due at 12:00:30 but not at 12:00:29, and every third day after the 8th means the
    // 11th, so the 10th is too early.
    const std::vector<std::pair<Byte, std::vector<TDueCase>>> table = {
        {rtOnce,
         {{"never run, inside both windows", [](TConfigEvent&) {}, At(2026, 12, 10, 2, 30), true},
          {"ran once already", [](TConfigEvent& e) { e.LastRun = At(2026, 12, 9, 2, 0); }, At(2026, 12, 10, 2, 30), false},
          {"window start included", [](TConfigEvent&) {}, At(2026, 12, 10, 2, 0), true},
          {"window end included", [](TConfigEvent&) {}, At(2026, 12, 10, 3, 0), true},
          {"after the window", [](TConfigEvent&) {}, At(2026, 12, 10, 3, 0, 1), false},
          {"last day included", [](TConfigEvent&) {}, At(2026, 12, 31, 2, 30), true},
          {"before the first day", [](TConfigEvent& e) { e.StartDate = EncodeDate(2026, 12, 11); }, At(2026, 12, 10, 2, 30), false},
          {"after the last day", [](TConfigEvent& e) { e.EndDate = EncodeDate(2026, 12, 9); }, At(2026, 12, 10, 2, 30), false},
          {"start later than end: empty window",
           [](TConfigEvent& e) { e.StartTime = EncodeTime(3, 0, 0, 0); e.EndTime = EncodeTime(2, 0, 0, 0); },
           At(2026, 12, 10, 2, 30), false}}},
        {rtHourly,
         {{"two hours not yet passed",
           [](TConfigEvent& e) { e.Interval = 2; e.EndTime = EncodeTime(23, 0, 0, 0); e.LastRun = At(2026, 12, 10, 10, 0, 30); },
           At(2026, 12, 10, 11, 59), false},
          {"a second short of two hours",
           [](TConfigEvent& e) { e.Interval = 2; e.EndTime = EncodeTime(23, 0, 0, 0); e.LastRun = At(2026, 12, 10, 10, 0, 30); },
           At(2026, 12, 10, 12, 0, 29), false},
          {"two full hours",
           [](TConfigEvent& e) { e.Interval = 2; e.EndTime = EncodeTime(23, 0, 0, 0); e.LastRun = At(2026, 12, 10, 10, 0, 30); },
           At(2026, 12, 10, 12, 0, 30), true}}},
        {rtDaily,
         {{"the next day at the window's start", [](TConfigEvent& e) { e.LastRun = At(2026, 12, 10, 2, 0); },
           At(2026, 12, 11, 2, 0), true},
          {"the same day", [](TConfigEvent& e) { e.LastRun = At(2026, 12, 10, 2, 0); }, At(2026, 12, 10, 2, 59), false},
          {"every third day, two passed", [](TConfigEvent& e) { e.Interval = 3; e.LastRun = At(2026, 12, 8, 2, 0); },
           At(2026, 12, 10, 2, 30), false}}},
        {rtWeekly,
         {{"no weekday flagged", [](TConfigEvent& e) { e.Days.fill(false); }, At(2026, 12, 10, 2, 30), false},
          {"only Thursday flagged, on a Thursday",
           [](TConfigEvent& e) { e.Days.fill(false); e.Days[4] = true; e.LastRun = At(2026, 12, 3, 2, 0); },
           At(2026, 12, 10, 2, 30), true},
          {"only Friday flagged, on a Thursday", [](TConfigEvent& e) { e.Days.fill(false); e.Days[5] = true; },
           At(2026, 12, 10, 2, 30), false},
          {"less than a week since the last run", [](TConfigEvent& e) { e.LastRun = At(2026, 12, 4, 2, 0); },
           At(2026, 12, 10, 2, 30), false}}},
        {rtMonthly,
         {{"last Friday of December", [](TConfigEvent& e) { e.DayOfMonth = 36; e.DayOfWeek = 6; }, At(2026, 12, 25, 2, 30), true},
          {"a Friday that is not the last", [](TConfigEvent& e) { e.DayOfMonth = 36; e.DayOfWeek = 6; }, At(2026, 12, 18, 2, 30), false},
          {"first Tuesday", [](TConfigEvent& e) { e.DayOfMonth = 32; e.DayOfWeek = 3; }, At(2026, 12, 1, 2, 30), true},
          {"second Friday", [](TConfigEvent& e) { e.DayOfMonth = 33; e.DayOfWeek = 6; }, At(2026, 12, 11, 2, 30), true},
          {"the 31st in a 30-day month", [](TConfigEvent& e) { e.DayOfMonth = 31; }, At(2026, 11, 30, 2, 30), false},
          {"the 31st in December", [](TConfigEvent& e) { e.DayOfMonth = 31; }, At(2026, 12, 31, 2, 30), true},
          {"month not flagged", [](TConfigEvent& e) { e.DayOfMonth = 31; e.Months[11] = false; }, At(2026, 12, 31, 2, 30), false},
          {"day number out of range", [](TConfigEvent& e) { e.DayOfMonth = 37; e.DayOfWeek = 6; }, At(2026, 12, 25, 2, 30), false},
          {"a run completed earlier today",
           [](TConfigEvent& e) { e.DayOfMonth = 25; e.LastRun = At(2026, 12, 25, 2, 0); }, At(2026, 12, 25, 2, 20), false},
          {"a run completed last month",
           [](TConfigEvent& e) { e.DayOfMonth = 25; e.LastRun = At(2026, 11, 25, 2, 0); }, At(2026, 12, 25, 2, 20), true}}},
        {Byte(9), {{"an unknown run type", [](TConfigEvent&) {}, At(2026, 12, 10, 2, 30), false}}},
    };
    for (const auto& [runType, cases] : table)
        for (const TDueCase& c : cases) {
            // Made anew for every case, so changes by one Setup do not reach the next.
            TConfigEvent event = Event(runType);
            c.Setup(event);
            EXPECT_EQ(ScheduledEventDue(event, c.Now), c.Due) << int(runType) << ": " << c.Name;
        }
}

// Gives each test an event store of its own, with its file in a temporary folder. No server is
// involved: the tests make the calls a scheduler makes, with times of their choosing.
class EventStore : public ::testing::Test {
protected:
    EventStore() : store(TClientEngine::Get()) {
        store.SetFileName(folder.Path() + "server.scf");
        store.SetPassword("secret");
    }
    // Checks and marks in one call: the store applies the due rule through the callback and, if it
    // holds, marks the event as in progress. The result says whether the caller may launch the
    // run.
    bool Start(const AnsiString& name, TDateTime now) {
        return store.StartEventRun(name, now, [&](const TConfigEvent& event) { return ScheduledEventDue(event, now); });
    }
    // A missing event is recorded as a failure, and the test goes on with an event at its
    // defaults.
    TConfigEvent Get(const AnsiString& name) {
        TConfigEvent event;
        EXPECT_TRUE(store.GetEvent(name, event));
        return event;
    }

    // Declared before the store, so the folder exists when the constructor sets the file name, and
    // is removed only after the store is gone.
    TTempFolder folder;
    TConfiguration store;
};

TEST_F(EventStore, ARunIsMarkedWhenFoundDueAndStoresItsNominalTimeOnlyWhenCompleted) {
    ASSERT_TRUE(store.AddEvent("Nightly", Event(rtDaily)));
    TConfigEvent hourly = Event(rtHourly);
    // The usual window closes at 03:00, and the hourly run below starts at 10:00:30.
    hourly.EndTime = EncodeTime(23, 0, 0, 0);
    ASSERT_TRUE(store.AddEvent("Hourly", hourly));

    // The check that finds it due marks it, so a second check cannot launch it again.
    ASSERT_TRUE(Start("Nightly", At(2026, 12, 10, 2, 0, 40)));
    EXPECT_TRUE(Get("Nightly").InProgress);
    // A minute later the window is still open and no last run is stored, so the mark alone keeps
    // the event from being due.
    EXPECT_FALSE(Start("Nightly", At(2026, 12, 10, 2, 1, 40)));
    // Not completed: the last run stays, and the event is due again.
    ASSERT_TRUE(store.FinishEventRun("Nightly", false));
    EXPECT_EQ(Get("Nightly").LastRun, 0);
    EXPECT_FALSE(Get("Nightly").InProgress);
    ASSERT_TRUE(Start("Nightly", At(2026, 12, 10, 2, 0, 40)));
    // Completed: daily runs count from the window's start, and the file holds it at once.
    ASSERT_TRUE(store.FinishEventRun("Nightly", true));
    // The run was found due at 02:00:40, but 02:00:00 is stored. With the real time, the check at
    // 02:00:00 on the next day would come 40 seconds short of a full day.
    EXPECT_EQ(Get("Nightly").LastRun, At(2026, 12, 10, 2, 0));
    EXPECT_FALSE(Start("Nightly", At(2026, 12, 10, 2, 59)));
    EXPECT_TRUE(Start("Nightly", At(2026, 12, 11, 2, 0)));
    {
        // A second store reads the same file, so what it finds was written by FinishEventRun and
        // does not come from the first store's memory.
        TConfiguration reread(TClientEngine::Get());
        reread.SetFileName(folder.Path() + "server.scf");
        reread.SetPassword("secret");
        reread.ReadFromFile();
        TConfigEvent stored;
        ASSERT_TRUE(reread.GetEvent("NIGHTLY", stored));
        EXPECT_EQ(stored.LastRun, At(2026, 12, 10, 2, 0));
        // Nightly was started again just before, yet the event read from the file does not count
        // as running. A mark kept there could outlast a process that ended in the middle of a run.
        EXPECT_FALSE(stored.InProgress);
    }

    // Hourly runs count from the moment they were found due.
    ASSERT_TRUE(Start("Hourly", At(2026, 12, 10, 10, 0, 30)));
    ASSERT_TRUE(store.FinishEventRun("Hourly", true));
    // The 30 seconds are kept, unlike with daily runs, because the hours are counted from here.
    EXPECT_EQ(Get("Hourly").LastRun, At(2026, 12, 10, 10, 0, 30));

    // Changed through the administration port, an event keeps its last run.
    TConfigEvent changed = Event(rtDaily);
    changed.Description = "changed";
    ASSERT_TRUE(store.ModifyEvent("Hourly", changed));
    // The event passed in has no last run of its own. Taking that over would make an event that
    // has already run look as if it never had.
    EXPECT_EQ(Get("Hourly").LastRun, At(2026, 12, 10, 10, 0, 30));
}

TEST_F(EventStore, AnEventDeletedWhileItRunsStoresNothing) {
    ASSERT_TRUE(store.AddEvent("Once", Event(rtOnce)));
    ASSERT_TRUE(Start("Once", At(2026, 12, 10, 2, 30)));
    ASSERT_TRUE(store.DeleteEvent("Once"));
    // The result tells the caller that there was no event left to store the run in. The event must
    // not come back into the store that way.
    EXPECT_FALSE(store.FinishEventRun("Once", true));
    TConfigEvent event;
    EXPECT_FALSE(store.GetEvent("Once", event));
    EXPECT_FALSE(Start("Once", At(2026, 12, 10, 2, 30)));
}

// The server's own scheduler, in a child process holding the server object: a host callback that waits
// until the test lets it finish, and a clock the test sets. The child prints what it observed.
std::string RunSchedulerChild() {
    // Carries the child's report to the parent: the child writes to out[1], the parent reads from
    // out[0], and each closes the end it does not use.
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    // The engine is one object per process, so the child can turn its copy into a server without
    // disturbing the engine that the other tests use.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // A child stuck on a run that never ends is ended rather than holding the test.
        ::alarm(60);
        std::string report;
        // Collects failures as text, since checks recorded by the test framework in the child
        // would be lost with it. An empty report means that everything held.
        auto expect = [&](bool ok, const std::string& what) {
            if (!ok)
                report += what + "\n";
        };
        try {
            TTempFolder folder("tarvelix-scheduler-child");
            std::filesystem::create_directories(folder.Path() + "data");
            std::filesystem::create_directories(folder.Path() + "temp");
            TDataEngine& engine = TClientEngine::Get();
            // The child starts with whatever state the parent's engine had at the fork. It is
            // cleared before the engine type is changed and the server set up.
            engine.Reset();
            engine.EngineType = etServer;
            InstallDataServer();
            WriteTestConfiguration(engine, folder.Path(), TServerOptions{});

            // This lock guards the four values below, which the callback shares with the test.
            // running counts the callbacks that have not finished, release lets them go on, and
            // complete is the result they hand back.
            std::mutex lock;
            std::condition_variable changed;
            std::map<std::string, int> runs;
            int running = 0;
            bool release = false;
            bool complete = true;
            // Counts itself in, then waits until the test sets release. The wait gives up the
            // lock, so both events can stand here at the same time. The failing event throws after
            // running has been lowered, so the count stays right.
            engine.SetServerScheduledEventCallback([&](const AnsiString& name, bool& completed) {
                std::unique_lock<std::mutex> guard(lock);
                ++runs[name];
                ++running;
                changed.notify_all();
                changed.wait(guard, [&] { return release; });
                --running;
                completed = complete;
                if (name == "Failing")
                    throw std::runtime_error("the host failed");
            });
            // A lock of its own, so that writing a log line does not depend on the lock the runs
            // are using.
            std::mutex logLock;
            std::vector<TDataLogRecord> logged;
            engine.SetServerLogEventCallback([&](const TDataLogRecord& record) {
                std::lock_guard<std::mutex> guard(logLock);
                logged.push_back(record);
            });
            TServerStartParams params;
            params.ServerName = "CHILD";
            params.MainAddress = "127.0.0.1";
            params.AdminAddress = "127.0.0.1";
            params.ConfigFileName = folder.Path() + "server.scf";
            params.ConfigPassword = "test-config";
            params.EncryptionPassword = "plumwickery";
            engine.Initialize("vantor.lck", params);
            TDataServer& server = *engine.Server();
            // The last Friday of the month, ten minutes into the window, so both events added
            // below are due at the first check.
            TDateTime now = At(2026, 12, 25, 2, 10);
            // The clock reads now by reference: setting the variable further down moves the
            // server's time without any waiting.
            server.SetClock([&] { return now; });
            TConfigEvent monthly = Event(rtMonthly);
            monthly.DayOfMonth = 36;
            monthly.DayOfWeek = 6;
            monthly.EndTime = EncodeTime(2, 30, 0, 0);
            server.AddEvent("Monthly", monthly);
            server.AddEvent("Failing", Event(rtOnce));

            // Waits until exactly count callbacks are inside, and gives up with false after ten
            // seconds, so a run that does not start is reported and does not block the child.
            auto waitRunning = [&](int count) {
                std::unique_lock<std::mutex> guard(lock);
                return changed.wait_for(guard, std::chrono::seconds(10), [&] { return running == count; });
            };
            // Lets the waiting runs end with the given result and returns when the server has none
            // left. Only then is release taken back, so that the next runs wait again.
            auto finish = [&](bool completed) {
                {
                    // The inner block gives the lock up before the server is waited for. The
                    // callbacks need it to leave their wait, so holding it longer would block both
                    // sides.
                    std::lock_guard<std::mutex> guard(lock);
                    release = true;
                    complete = completed;
                }
                changed.notify_all();
                server.WaitForScheduledEvents();
                std::lock_guard<std::mutex> guard(lock);
                release = false;
            };

            // Both start; checks while they run launch neither again.
            server.CheckForScheduledEvents();
            expect(waitRunning(2), "two events running");
            // The clock moves on to 02:13, still inside both windows, so that nothing but the runs
            // in progress stands against a second launch.
            for (int i = 0; i < 3; ++i) {
                now = now + EncodeTime(0, 1, 0, 0);
                server.CheckForScheduledEvents();
            }
            expect(server.RunningScheduledEvents() == 2, "still two runs");
            finish(false);
            // Can be read without the lock, since finish returns after the runs have ended.
            expect(runs["Monthly"] == 1 && runs["Failing"] == 1, "one run each while in progress");
            // Not completed, the monthly event runs again in its window; the failed once-only event too.
            server.CheckForScheduledEvents();
            expect(waitRunning(2), "both relaunched");
            finish(true);
            TConfigEvent stored;
            server.GetEvent("Monthly", stored);
            // The second run was found due at 02:13, yet the start of the window is stored.
            expect(stored.LastRun == At(2026, 12, 25, 2, 0), "monthly last run is the window's start");
            server.GetEvent("Failing", stored);
            // The callback had set completed to true before it threw, so the exception must
            // outweigh the result.
            expect(stored.LastRun == 0, "a failing run stores no last run");
            // Completed today: the monthly event waits for its next month; the failing one is tried again.
            runs.clear();
            server.CheckForScheduledEvents();
            expect(waitRunning(1), "only the failing event relaunched");
            finish(true);
            // The wait above ends as soon as one run is counted. These numbers show which event it
            // was, and a name that has not run since the clear counts as 0.
            expect(runs["Monthly"] == 0 && runs["Failing"] == 1, "the monthly event ran once that day");
            // Past both ends, 02:30 for the monthly event and 03:00 for the failing one, which
            // would otherwise still be due.
            now = At(2026, 12, 25, 3, 30);
            server.CheckForScheduledEvents();
            expect(server.RunningScheduledEvents() == 0, "nothing runs after the windows");

            // The log holds the lines of each run.
            bool started = false, incomplete = false, completed = false, error = false;
            std::vector<TDataLogRecord> records;
            {
                // Copies the list under its lock, so the lines can be looked through while the
                // server may still be adding to it.
                std::lock_guard<std::mutex> guard(logLock);
                records = logged;
            }
            for (const TDataLogRecord& record : records) {
                AnsiString text = TDataLogRecord::GetText(record.Text);
                started |= text == "Scheduled event Monthly started";
                // The line must also carry the right category: an incomplete run is a warning,
                // while the exception further down is an error with its text in brackets.
                incomplete |= text == "Scheduled event Monthly did not complete" && record.Category == lcWarning;
                completed |= text == "Scheduled event Monthly completed";
                error |= text == "Scheduled event Failing error [the host failed]" && record.Category == lcError;
            }
            expect(started && incomplete && completed && error, "the run lines are logged");
            {
                // Opens the gate for good, so that a run still waiting after a failed check can
                // end when the engine is shut down.
                std::lock_guard<std::mutex> guard(lock);
                release = true;
            }
            changed.notify_all();
            engine.Reset();
        } catch (const std::exception& failure) {
            // An exception becomes part of the report, which reaches the parent in the same way as
            // a failed check.
            report += std::string("failure: ") + failure.what() + "\n";
        }
        (void)!::write(out[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    // Reads until the child's end is closed, which is why the parent closed its own writing end
    // first. Reading comes before waiting for the child: a report larger than the pipe holds would
    // otherwise leave both waiting for each other.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by the alarm did not exit by itself, so it is reported here even if it wrote
    // nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += "the child ended abnormally\n";
    return report;
}

TEST(ScheduledEvents, TheServerRunsEachEventOncePerWindowAndNeverTwiceAtOnce) {
    EXPECT_EQ(RunSchedulerChild(), "");
}

} // namespace
} // namespace remote_test
