// Diaries kept in step through the stand-in Switchboard, each a program of its own (converge_diaries.h), in
// one network namespace with the Switchboard.
//
// A school and two of its instructors do bounded random work (pupils, lessons with groups, invoices,
// lesson changes and deletes, pupil changes on the school and the instructor alike, expenses) while the
// Switchboard drops and cuts connections at random points and one of the programs is killed at random
// points of its exchanges; then they exchange until every Outbox, Inbox and mailbox is empty, and one pupil
// is changed on two diaries from the same version and from different versions. Each instructor's diary must
// then hold exactly the school's rows of that instructor (expenses stay home), no row may differ, and
// nothing made may be lost.
//
// An instructor's diary applying the school's winning changes of the same version as its own is killed at
// each step of the batch (before, inside and after its commit), started again and applied again: both
// diaries end with the same rows. So is one that receives a new lesson twice, its later change first: the
// earlier one makes it send its own row back, which it may do only once the batch's rows are stored.
//
// A lesson deleted on one diary and moved on the other meanwhile ends the same on both. The deletion
// stands as the lesson's next version after the one it deleted: a move made from the version deleted
// reaches a later version and keeps the lesson, whatever its stamp; one made from an older version (which
// the deleting diary had moved since) does not, whatever its stamp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "converge_diaries.h"
#include "support/net_namespace.h"

namespace net_test {
namespace {

test_support::TNetNamespace SwitchboardHost() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}

// The random run's seed and rounds: fixed in the suite; TARVELIX_CONVERGE_SEED and TARVELIX_CONVERGE_ROUNDS
// run another by hand.
unsigned Setting(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

} // namespace

TEST(SwitchboardDiary, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as a diary of the convergence tests";
    test_support::ExitWithScenario<TDiaryChild>();
}

TEST(SwitchboardConvergence, ASchoolAndTwoInstructorsEndEqualRowForRow) {
    RUN_IN_NET_NAMESPACE(SwitchboardHost());
    FakeSwitchboard fake(kAccounts);
    const unsigned seed = Setting("TARVELIX_CONVERGE_SEED", 7);
    auto runs = StartDiaries(fake.port, seed);
    ASSERT_EQ(runs.size(), 3u);
    TDiaryRun& school = *runs[0];
    TDiaryRun& one = *runs[1];

    const TRandomRounds random = RandomRounds(runs, fake, seed, int(Setting("TARVELIX_CONVERGE_ROUNDS", 6)), 16);
    EXPECT_EQ(random.trouble, "");
    EXPECT_GT(random.failures, 0) << "the dropped connections were noticed";
    EXPECT_GT(random.kills, 0) << "a program was killed on the way";
    std::string trouble;
    ASSERT_TRUE(Settle(runs, trouble)) << "the diaries kept exchanging\n" << trouble;
    EXPECT_EQ(trouble, "");

    // One row changed on two diaries from the same version, then from different versions: each time both
    // diaries keep the same one.
    EXPECT_EQ(school.Ask("edit school").rfind("ok ", 0), 0u);
    EXPECT_EQ(one.Ask("edit one").rfind("ok ", 0), 0u);
    ASSERT_TRUE(Settle(runs, trouble)) << trouble;
    EXPECT_EQ(school.Ask("edit school+twice").rfind("ok ", 0), 0u);
    EXPECT_EQ(one.Ask("edit one-once").rfind("ok ", 0), 0u);
    ASSERT_TRUE(Settle(runs, trouble)) << trouble;

    std::vector<std::string> dumps, made;
    for (auto& run : runs) {
        dumps.push_back(run->Dump());
        made.push_back(run->home.Path() + "made.txt");
    }
    for (auto& run : runs) run->Quit();
    EXPECT_EQ(CompareDiaries(dumps, made), "");
    for (std::size_t i = 1; i < dumps.size(); ++i)
        for (const TCompared& t : kTables) {
            if (t.letter == 'E' || t.letter == 'I') continue;
            EXPECT_FALSE(Rows(dumps[0], t.letter, std::to_string(4000 + i)).empty()) << t.table << ": no rows made";
        }
    // The edited pupil holds the change of the later version on both diaries.
    int edited = 0;
    for (const auto& [key, row] : Rows(dumps[0], 'P', "4001")) edited += row.find("TelM=school+twice") != std::string::npos;
    EXPECT_EQ(edited, 1);
}

TEST(SwitchboardConvergence, AnApplyKilledAtAnyStepOfItsBatchIsAppliedWholeWhenStartedAgain) {
    RUN_IN_NET_NAMESPACE(SwitchboardHost());
    FakeSwitchboard fake(kAccounts);
    auto runs = StartDiaries(fake.port, 11, 2);
    ASSERT_EQ(runs.size(), 2u);
    TDiaryRun& school = *runs[0];
    TDiaryRun& one = *runs[1];
    ASSERT_EQ(school.Ask("addpupils 3"), "ok");
    std::string trouble;
    ASSERT_TRUE(Settle(runs, trouble)) << trouble;
    // The school's changes are stamped an hour after the instructor's: in every conflict below the school's
    // change of the same version wins, on both diaries.
    ASSERT_EQ(school.Ask("clock 3600"), "ok");

    // Three pupils changed on both diaries; the instructor receives the school's three changes and applies
    // them in one batch, killed at the point given, then started again and applied again. Its rows must
    // then be the school's. Whether it was killed.
    int round = 0;
    const auto conflict = [&](int stored, int writes) {
        SCOPED_TRACE("killed at stored file " + std::to_string(stored) + ", write " + std::to_string(writes));
        const std::string theirs = "school" + std::to_string(++round) + "z";
        EXPECT_EQ(one.Ask("edit one" + std::to_string(round) + " 3").rfind("ok ", 0), 0u);
        EXPECT_EQ(school.Ask("edit " + theirs + " 3").rfind("ok ", 0), 0u);
        EXPECT_EQ(school.Ask("exchange").rfind("ok 0 0 0 ", 0), 0u);
        EXPECT_EQ(one.Ask("receive"), "ok 3");
        EXPECT_EQ(one.Ask("kill " + std::to_string(stored) + " " + std::to_string(writes)), "ok");
        bool killed = false;
        const std::string answer = one.AskOrDie("apply", killed);
        if (killed) {
            EXPECT_TRUE(one.Start());
            EXPECT_EQ(one.Ask("apply"), "ok 3 0") << "every file is still in the Inbox";
        } else {
            EXPECT_EQ(answer, "ok 3 0");
        }
        const std::vector<std::string> dumps = {school.Dump(), one.Dump()};
        EXPECT_EQ(CompareDiaries(dumps, {}), "");
        int won = 0;
        for (const auto& [key, row] : Rows(dumps[1], 'P', "4001")) won += row.find("TelM=" + theirs) != std::string::npos;
        EXPECT_EQ(won, 3);
        return killed;
    };
    // Each change is audited as its row is written, and its stamp kept once the batch is stored: the
    // first and the last row written, the first and the last stamp kept.
    for (const int stored : {1, 3, 4, 6}) EXPECT_TRUE(conflict(stored, 0)) << stored;
    // The engine's writes after the last row, through the commit and the stamps, until one lets it finish.
    int writes = 1;
    while (conflict(3, writes)) {
        ASSERT_LT(writes, 4096) << "the apply ends";
        writes *= 2;
    }
    EXPECT_GT(writes, 2) << "the commit was interrupted";

    // The instructor's own changes, which lost everywhere, go out and change nothing.
    ASSERT_TRUE(Settle(runs, trouble)) << trouble;
    EXPECT_EQ(CompareDiaries({school.Dump(), one.Dump()}, {}), "");
    for (auto& run : runs) run->Quit();
}

TEST(SwitchboardConvergence, ALessonAppliedLaterChangeFirstAndKilledOnTheWayEndsOnBothDiaries) {
    RUN_IN_NET_NAMESPACE(SwitchboardHost());
    FakeSwitchboard fake(kAccounts);
    auto runs = StartDiaries(fake.port, 13, 2);
    ASSERT_EQ(runs.size(), 2u);
    TDiaryRun& school = *runs[0];
    TDiaryRun& one = *runs[1];
    ASSERT_EQ(school.Ask("addpupils 1"), "ok");
    std::string trouble;
    ASSERT_TRUE(Settle(runs, trouble)) << trouble;
    const std::filesystem::path inbox = one.home.Path() + "Data/instructor/Net/Inbox";
    const auto inboxFiles = [&inbox] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(inbox)) files.push_back(entry.path());
        return files;
    };

    // The school books a lesson and moves it; the instructor receives the booking and then the move, and
    // applies both in one batch, the move first (the Inbox's order is its receipts' time names), killed at
    // the stored file given. Started again, it applies them again. Whether it was killed.
    const auto lesson = [&](int stored) {
        SCOPED_TRACE("killed at stored file " + std::to_string(stored));
        const std::string booked = school.Ask("book");
        EXPECT_EQ(booked.rfind("ok ", 0), 0u) << booked;
        const std::string key = booked.substr(3);
        EXPECT_EQ(school.Ask("exchange").rfind("ok 0 0 0 ", 0), 0u);
        EXPECT_EQ(one.Ask("receive"), "ok 1");
        const std::vector<std::filesystem::path> first = inboxFiles();
        EXPECT_EQ(school.Ask("move " + key), "ok");
        EXPECT_EQ(school.Ask("exchange").rfind("ok 0 0 0 ", 0), 0u);
        EXPECT_EQ(one.Ask("receive"), "ok 2");
        std::vector<std::filesystem::path> both = inboxFiles();
        if (first.size() != 1 || both.size() != 2) return false;
        const std::filesystem::path booking = first.front(), move = both[0] == booking ? both[1] : both[0];
        if (booking < move) {
            // The names change places: the move's file comes first.
            const std::filesystem::path aside = inbox / "aside";
            std::filesystem::rename(booking, aside);
            std::filesystem::rename(move, booking);
            std::filesystem::rename(aside, move);
        }
        EXPECT_EQ(one.Ask("kill " + std::to_string(stored) + " 0"), "ok");
        bool killed = false;
        const std::string answer = one.AskOrDie("apply", killed);
        if (killed) {
            EXPECT_TRUE(one.Start());
            EXPECT_EQ(one.Ask("apply"), "ok 2 0") << "both files are still in the Inbox";
        } else {
            EXPECT_EQ(answer, "ok 2 0");
        }
        EXPECT_TRUE(Settle(runs, trouble)) << trouble;
        const std::vector<std::string> dumps = {school.Dump(), one.Dump()};
        EXPECT_EQ(CompareDiaries(dumps, {}), "");
        EXPECT_EQ(Rows(dumps[1], 'L', "4001").count(key), 1u) << "the lesson is on the instructor's diary";
        return killed;
    };
    // Each row written is audited, and the row sent back and its stamp are stored files too: every point
    // of the apply until one lets it finish.
    int stored = 1;
    while (lesson(stored)) {
        ASSERT_LT(stored, 40) << "the apply ends";
        ++stored;
    }
    EXPECT_GT(stored, 3) << "the apply was killed after it wrote rows";
    EXPECT_EQ(trouble, "");
    for (auto& run : runs) run->Quit();
}

TEST(SwitchboardConvergence, ALessonChangedMeanwhileItsDeletionEndsTheSameOnBothDiaries) {
    RUN_IN_NET_NAMESPACE(SwitchboardHost());
    FakeSwitchboard fake(kAccounts);
    auto runs = StartDiaries(fake.port, 17, 2);
    ASSERT_EQ(runs.size(), 2u);
    TDiaryRun& school = *runs[0];
    TDiaryRun& one = *runs[1];
    ASSERT_EQ(school.Ask("addpupils 1"), "ok");
    std::string trouble;
    ASSERT_TRUE(Settle(runs, trouble)) << trouble;
    // The school moves the lesson both diaries hold and deletes it; the instructor moves the version it
    // holds, its clock an hour ahead of the school's or behind it. The two exchange until quiet.
    const struct {
        int schoolMoves, instructorClock;
        bool kept;
    } cases[] = {
        {0, 3600, true},   // made from the version deleted, later
        {0, -3600, true},  // made from the version deleted, earlier
        {2, 3600, false},  // made from an older version, later
        {1, -3600, false}, // made from an older version, earlier
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("the school moved it " + std::to_string(c.schoolMoves) + " times, the instructor's clock at " +
                     std::to_string(c.instructorClock) + " s");
        const std::string booked = school.Ask("book");
        ASSERT_EQ(booked.rfind("ok ", 0), 0u) << booked;
        const std::string key = booked.substr(3);
        ASSERT_TRUE(Settle(runs, trouble)) << trouble;
        for (int i = 0; i < c.schoolMoves; ++i) EXPECT_EQ(school.Ask("move " + key), "ok");
        EXPECT_EQ(school.Ask("delete " + key), "ok");
        EXPECT_EQ(one.Ask("clock " + std::to_string(c.instructorClock)), "ok");
        EXPECT_EQ(one.Ask("move " + key), "ok");
        ASSERT_TRUE(Settle(runs, trouble)) << trouble;
        const std::vector<std::string> dumps = {school.Dump(), one.Dump()};
        EXPECT_EQ(CompareDiaries(dumps, {}), "");
        EXPECT_EQ(Rows(dumps[0], 'L', "4001").count(key), c.kept ? 1u : 0u);
    }
    EXPECT_EQ(trouble, "");
    for (auto& run : runs) run->Quit();
}

} // namespace net_test
