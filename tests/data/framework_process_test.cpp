// Two programs on one diary: each second program is this test program started again with a scenario,
// a program home of its own and the shared diary's folder, so that it begins with an engine of its own
// and shares no file or lock with the first.

#include <set>

#include "framework_fixture.h"
#include "support/second_program.h"
#include "platform/rtl/sysutils.h"

namespace data_test {
using namespace test_support;
namespace {

// Checks that two running programs can share one diary without giving out the same key or stealing
// a held record. The parent test starts this same executable again with a scenario, and the child
// ends with an exit code that Wait hands back, 0 meaning every step worked. Single letters sent
// both ways set the order of events, so each Send needs its matching Receive on the other side.
constexpr const char* kChildTest = "SecondProgram.RunsItsScenario";
constexpr int kNotesPerProgram = 40;

// The second program: a program start like the fixture's, on the shared diary.
class TChildProgram : public TFrameworkTest {
public:
    void TestBody() override {}
    // Each failing step returns its own code, so the number the parent sees from Wait tells which
    // step failed.
    int Run() {
        const TChildSettings settings;
        // The scenario must not be null here, since a std::string cannot be built from null;
        // RunsItsScenario skips before this in an ordinary test run.
        const std::string scenario = settings.Scenario;
        const TProgramChannel& parent = settings.Parent;
        dm.Database = settings.Database;
        StartProgram(settings.Home, false);
        if (!SESN->Connect("", "Smith", settings.Folder)) return 10;
        InstallDataNetNeighbour(&net);
        Druid = new TDruid();
        if (!Druid->OpenCounterFile()) return 11;
        TTestNotes notes;
        if (!notes.Open(true, "")) return 12;
        if (scenario == "append") {
            // Reports ready only once the table is open, then waits, so that both children append
            // at the same time.
            parent.Send('r');
            if (parent.Receive() != 'g') return 13;
            for (int i = 0; i < kNotesPerProgram; ++i) {
                AnsiString sid;
                if (notes.AppendWithID(sid, true) == 0) return 14;
                notes.Title->SetAsString("child " + IntToStr(i));
                if (!notes.Post(true)) return 15;
            }
            return 0;
        }
        if (scenario == "hold") {
            notes.DataSet()->First();
            if (!notes.Edit(true)) return 16;
            parent.Send('h');
            if (parent.Receive() != 'r') return 17;
            // Cancel gives up the record before 'd' is sent; the parent tries its edit again on
            // that letter.
            notes.DataSet()->Cancel();
            parent.Send('d');
            return 0;
        }
        return 20;
    }
};

TEST(SecondProgram, RunsItsScenario) {
    if (!TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    ExitWithScenario<TChildProgram>();
}

class TwoPrograms : public TFrameworkTest {
protected:
    std::string DataFolder() const { return std::string(PathDatabase); }
};

TEST_F(TwoPrograms, TwoHomesAppendingToOneDiaryGetDistinctKeys) {
    CreateNotesFile();
    test_support::TTempFolder homeA{"tarvelix-data-a"}, homeB{"tarvelix-data-b"};
    TSecondProgram a(kChildTest, "append", homeA.Path(), 35, DataFolder());
    TSecondProgram b(kChildTest, "append", homeB.Path(), 36, DataFolder());
    ASSERT_EQ(a.Receive(), 'r');
    ASSERT_EQ(b.Receive(), 'r');
    a.Send('g');
    b.Send('g');
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);

    TTestNotes& notes = Notes();
    std::set<AnsiString> keys;
    std::set<AnsiString> databases;
    for (notes.DataSet()->First(); !notes.DataSet()->Eof(); notes.DataSet()->Next()) {
        const AnsiString sid = notes.SIDField->AsString();
        keys.insert(sid);
        // The search starts at 3 to pass the first dash, at index 2: "M5-Z-..." is cut to "M5-Z".
        databases.insert(sid.substr(0, sid.find('-', 3)));
    }
    // A set drops duplicates, so 80 keys means that none of the 2 * 40 was given twice.
    EXPECT_EQ(keys.size(), std::size_t(2 * kNotesPerProgram));
    // The database number stands in the key in base 36: 35 is Z and 36 is 10.
    EXPECT_EQ(databases, (std::set<AnsiString>{"M5-Z", "M5-10"}));
}

TEST_F(TwoPrograms, OKTriesAgainARecordAnotherProgramHolds) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    const AnsiString sid = AddNote(notes, "Held");
    test_support::TTempFolder other{"tarvelix-data-other"};
    TSecondProgram holder(kChildTest, "hold", other.Path(), 36, DataFolder());
    ASSERT_EQ(holder.Receive(), 'h');
    notes.DataSet()->Refresh();
    ASSERT_TRUE(notes.LocateSID(sid));
    std::vector<AnsiString> asked;
    // Answers as OK would, but only after the holder has let go, so one question is enough.
    OnErrorOC = [&](const AnsiString& text) {
        asked.push_back(text);
        holder.Send('r');
        return holder.Receive() == 'd';
    };
    EXPECT_TRUE(notes.Edit(false));
    EXPECT_EQ(asked, (std::vector<AnsiString>{"Failed to lock record in the table 'Memo'"}));
    notes.Title->SetAsString("Mine now");
    EXPECT_TRUE(notes.Post(false));
    EXPECT_EQ(holder.Wait(), 0);
}

} // namespace
} // namespace data_test
