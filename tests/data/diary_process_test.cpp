// Two programs on one diary's tables: each second program is this test program started again with a
// scenario, a program home of its own and the shared diary folder, so that it has an engine of its own.

#include <set>

#include "diary_fixture.h"
#include "support/second_program.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace data_test {
using namespace test_support;
namespace {

// The suite and name of the TEST below, given to each TSecondProgram; change the two together, or
// the second program finds no scenario to run.
constexpr const char* kChildTest = "DiarySecondProgram.RunsItsScenario";
// Two "book" programs make 2 * 15 = 30 lessons and, at two group rows a lesson, 60 rows.
constexpr int kLessonsPerProgram = 15;
const TDateTime kDay = EncodeDate(2026, 3, 4);

// The second program: its own start on the shared diary, the tables opened as the data module does.
class TDiaryChild : public TDiaryTest {
public:
    // Emptied so that the fixture's own start does not run: Run starts the program with the home
    // and folder from its settings. TestBody is pure in the base, and no TEST macro defines it for
    // this class.
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}
    // Every failing check returns a code of its own, 10 and 11 here and 12 to 30 in Scenario, so
    // that the value the first program gets from Wait tells where this one stopped; 0 means done.
    int Run() {
        const TChildSettings settings;
        const std::string scenario = settings.Scenario;
        const TProgramChannel& parent = settings.Parent;
        ddm.Database = settings.Database;
        StartProgram(settings.Home, false);
        if (!SESN->Connect("", "Smith", settings.Folder)) return 10;
        ddm.Calls = &log.Calls;
        InstallDataDmNeighbour(&ddm);
        InstallDataNetNeighbour(&net);
        Switchboard = TSwitchboard{};
        Druid = new TDruid();
        if (!Druid->OpenCounterFile()) return 11;
        const int code = Scenario(scenario, parent);
        CloseDiary();
        InstallDataDmNeighbour(nullptr);
        StopProgram();
        return code;
    }

private:
    int Scenario(const std::string& scenario, const TProgramChannel& parent) {
        if (scenario == "owner") {
            // Made before 'r', and without OpenDiary, so that after 'g' only the Open is left to
            // run against the other program's Open.
            TbOvu = new OTbOvu();
            parent.Send('r');
            if (parent.Receive() != 'g') return 12;
            if (!TbOvu->Open(true, "")) return 13;
            return 0;
        }
        OpenDiary();
        // A fatal assertion leaves only the function it stands in, so OpenDiary can come back
        // unfinished; the scenario must not go on then.
        if (::testing::Test::HasFatalFailure()) return 14;
        if (scenario == "book") {
            const AnsiString pupil = AddPupil("Child", "Pupil");
            parent.Send('r');
            if (parent.Receive() != 'g') return 15;
            for (int i = 0; i < kLessonsPerProgram; ++i) {
                // Both programs write the same fifteen days at the same time of day, so only the
                // keys tell their lessons apart.
                AddLesson(kDay + i, 600, 60);
                AddGroupRow(pupil, 0);
                AddGroupRow(pupil, 1);
            }
            return ::testing::Test::HasFailure() ? 16 : 0;
        }
        // Strict turns: this program books and sends 'b', the first moves the lesson a day and
        // invoices its rows, then sends 'm'; this one checks that, deletes the lesson and sends
        // 'd'.
        if (scenario == "unit") {
            Switchboard.Mode = sm_SaveNetRecord;
            ddm.Accounts[5] = "ann@school";
            const AnsiString a = AddPupil("Ann", "Able"), b = AddPupil("Bob", "Baker");
            const AnsiString lesson = AddLesson(kDay, 600, 60);
            AddGroupRow(a, 0);
            AddGroupRow(b, 1);
            parent.Send('b');
            // The other program moves and invoices it.
            if (parent.Receive() != 'm') return 17;
            TbLsn->DataSet()->Refresh();
            if (!TbLsn->LocateSID(lesson)) return 18;
            if (TbLsn->LsnDate->AsDateTime() != kDay + 1) return 19;
            TbGrp->DataSet()->Refresh();
            int rows = 0;
            // The first program writes only InvSID to these rows itself; their new date has to
            // come from its posting of the moved lesson.
            for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next(), ++rows)
                if (TbGrp->LsnDate->AsDateTime() != kDay + 1 || TbGrp->InvSID->AsString().empty()) return 20;
            if (rows != 2) return 21;
            // Answers the question about an invoiced lesson in code, so that the deletion does not
            // wait for a user; withdrawn right after the call.
            OnInvoicedLessonQuestion = [](const AnsiString&) { return AnsiString("#Del"); };
            const bool deleted = TbLsn->DeleteLesson(lesson, TbGrp, true, TbInv);
            OnInvoicedLessonQuestion = nullptr;
            if (!deleted) return 22;
            int packages = 0, deletions = 0;
            for (const auto& change : net.Changes) {
                packages += change.NetType == Netrec::ntLesson ? 1 : 0;
                deletions += change.NetType == Netrec::ntDelete ? 1 : 0;
            }
            // The count runs over the whole scenario, booking included: one lesson package or
            // more, but exactly one deletion for the lesson and its two rows together.
            if (packages == 0 || deletions != 1) return 23;
            parent.Send('d');
            return 0;
        }
        return 30;
    }
};

// In an ordinary run no scenario is set and the test is skipped.
TEST(DiarySecondProgram, RunsItsScenario) {
    if (!TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    ExitWithScenario<TDiaryChild>();
}

class DiaryTwoPrograms : public TDiaryTest {
protected:
    static std::string Folder() { return std::string(PathDatabase); }
};

TEST_F(DiaryTwoPrograms, LessonsWithGroupsFromTwoHomesGetDistinctKeys) {
    test_support::TTempFolder homeA{"tarvelix-diary-a"}, homeB{"tarvelix-diary-b"};
    TSecondProgram a(kChildTest, "book", homeA.Path(), 36, Folder());
    TSecondProgram b(kChildTest, "book", homeB.Path(), 37, Folder());
    // Both programs are awaited before either gets 'g': their pupils are then stored and the two
    // loops of bookings overlap.
    ASSERT_EQ(a.Receive(), 'r');
    ASSERT_EQ(b.Receive(), 'r');
    a.Send('g');
    b.Send('g');
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    TbLsn->DataSet()->Refresh();
    // Opened again without the link to the lessons, so that the walk meets the rows of all lessons
    // and not just the current one's.
    TbGrp->CloseTable();
    ASSERT_TRUE(TbGrp->Open(true, ""));
    TbGrp->LinkToMaster(false);
    std::set<AnsiString> lessons, rows;
    std::map<AnsiString, std::vector<int>> counters; // by the key's database part
    for (TbLsn->DataSet()->First(); !TbLsn->DataSet()->Eof(); TbLsn->DataSet()->Next())
        lessons.insert(TbLsn->SIDField->AsString());
    TbGrp->DataSet()->IndexDefs();
    Dat::SetIndexFieldNames(TbGrp->DataSet(), "SID");
    for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next()) {
        const AnsiString sid = TbGrp->SIDField->AsString();
        rows.insert(sid);
        // The search for the dash starts at index 3, so an earlier dash stays in the part: a text
        // like "AB-CD-7" would give "AB-CD".
        counters[sid.substr(0, sid.find('-', 3))].push_back(TbGrp->CounterField->AsInteger());
    }
    EXPECT_EQ(lessons.size(), std::size_t(2 * kLessonsPerProgram));
    EXPECT_EQ(rows.size(), std::size_t(4 * kLessonsPerProgram));
    ASSERT_EQ(counters.size(), std::size_t(2));
    for (auto& [database, numbers] : counters) {
        // A set drops repeats, so numbers 1, 2, 2 would leave two of three and fail. It is also
        // sorted, which makes its first element the smallest counter.
        std::set<int> distinct(numbers.begin(), numbers.end());
        EXPECT_EQ(distinct.size(), numbers.size()) << database;
        EXPECT_GT(*distinct.begin(), 0) << database;
    }
}

TEST_F(DiaryTwoPrograms, AnEmptyInstructorsTableGetsOneOwner) {
    CloseDiary();
    // Empty the Instructors table as a new diary has it.
    TVANTORTable raw(nullptr);
    raw.SetSessionName(SESN->GetSessionName());
    raw.SetDatabaseName(SESN->GetDatabaseName());
    raw.SetTableName("Instructors");
    raw.Open();
    while (!raw.IsEmpty()) raw.Delete();
    raw.Close();
    test_support::TTempFolder other{"tarvelix-diary-owner"};
    TSecondProgram child(kChildTest, "owner", other.Path(), 36, Folder());
    ASSERT_EQ(child.Receive(), 'r');
    TbOvu = new OTbOvu();
    // Sent just before this program's own Open, so that both find the table empty or nearly at
    // once; whichever comes first, one owner may result.
    child.Send('g');
    EXPECT_TRUE(TbOvu->Open(true, "")) << LastJixError;
    EXPECT_EQ(child.Wait(), 0);
    TbOvu->DataSet()->Refresh();
    EXPECT_EQ(Count(TbOvu->DataSet()), 1);
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 5);
}

TEST_F(DiaryTwoPrograms, ABookingIsBookedMovedInvoicedAndDeletedAsOneUnit) {
    test_support::TTempFolder other{"tarvelix-diary-unit"};
    TSecondProgram child(kChildTest, "unit", other.Path(), 36, Folder());
    ASSERT_EQ(child.Receive(), 'b');
    TbPup->DataSet()->Refresh();
    TbPup->BuildLookup();
    TbLsn->DataSet()->Refresh();
    ASSERT_FALSE(TbLsn->DataSet()->IsEmpty());
    TbLsn->DataSet()->First();
    TbGrp->DataSet()->Refresh();
    ASSERT_EQ(Count(TbGrp->DataSet()), 2);
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->LsnDate->SetAsDateTime(kDay + 1);
    ASSERT_TRUE(TbLsn->Post(true)) << LastJixError;
    ASSERT_TRUE(TbInv->AppendNew(true));
    TbInv->DateField->SetAsDateTime(kDay + 1);
    TbInv->Amount->SetAsCurrency(Currency(60));
    ASSERT_TRUE(TbInv->Post(true));
    const AnsiString invoice = TbInv->SIDField->AsString();
    for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next()) {
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(invoice);
        ASSERT_TRUE(TbGrp->Post(true));
    }
    child.Send('m');
    // An expectation, not an assertion, so that Wait still runs and reports the second program's
    // code when 'd' does not come.
    EXPECT_EQ(child.Receive(), 'd');
    EXPECT_EQ(child.Wait(), 0);
    TbLsn->DataSet()->Refresh();
    EXPECT_TRUE(TbLsn->DataSet()->IsEmpty());
    // With no lesson left, a linked table would show no rows whatever it holds; only the unlinked
    // one can prove that the pupil rows are gone.
    TbGrp->CloseTable();
    ASSERT_TRUE(TbGrp->Open(true, ""));
    TbGrp->LinkToMaster(false);
    TbGrp->DataSet()->Refresh();
    EXPECT_EQ(Count(TbGrp->DataSet()), 0);
}

} // namespace
} // namespace data_test
