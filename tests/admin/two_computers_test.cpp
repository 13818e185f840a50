// Backups of a diary that a second computer shares: refused, before anything is copied, while the other
// computer holds the maintenance semaphore; consistent while the other computer keeps posting lessons and
// their group rows. The second computer is this test program started again with a home of its own.

#include <chrono>
#include <thread>

#include "../support/second_program.h"
#include "admin/postcodes.h"
#include "admin_fixture.h"
#include "data/dm_common.h"
#include "foundation/glob.h"
#include "platform/html/webbrowser.h"
#include "platform/vcl/testing.h"
#include "net/dm_wan.h"

namespace admin_test {
namespace {

constexpr const char* kOtherComputer = "AdminOtherComputer.RunsItsScenario";

// The other computer: the engine and a session on the shared diary "Ann", then its scenario.
class TOtherComputer : public data_test::TDataTest {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}

    int Run() {
        const test_support::TChildSettings settings;
        StartProgram(settings.Home, false);
        const test_support::TProgramChannel& parent = settings.Parent;
        const std::string scenario = settings.Scenario;
        if (scenario == "postcodes") {
            const int code = HoldPostcodes(parent, settings.Folder);
            StopProgram();
            return code;
        }
        if (!SESN->Connect("", "Ann", settings.Folder)) return 10;
        int code = 0;
        if (scenario == "hold")
            code = Hold(parent);
        else if (scenario == "post")
            code = Post(parent);
        SESN->Disconnect();
        StopProgram();
        return code;
    }

private:
    // Holds the maintenance semaphore until told to quit.
    static int Hold(const test_support::TProgramChannel& parent) {
        TWAN wan(nullptr);
        if (!wan.OpenLockTable() || !wan.TbWan()->LockSemaphore(ExclusiveSemaphore)) return 11;
        parent.SendLine("held");
        parent.ReceiveLine();
        wan.TbWan()->UnlockSemaphore(ExclusiveSemaphore);
        return 0;
    }
    // Holds semaphore 9 of the shared postcode table (the merge's) until told to quit.
    static int HoldPostcodes(const test_support::TProgramChannel& parent, const char* commonFolder) {
        TVANTORTable postcodes;
        postcodes.SetDatabaseName(commonFolder);
        postcodes.SetTableName("Postcodes");
        postcodes.Open();
        if (!postcodes.LockSemaphore(9)) return 14;
        parent.SendLine("held");
        parent.ReceiveLine();
        postcodes.UnlockSemaphore(9);
        return 0;
    }
    static TVANTORTable* Open(const char* name) {
        TVANTORTable* t = Dat::TableCreate(nullptr, dtVANTOR);
        t->SetSessionName(SESN->GetSessionName());
        t->SetDatabaseName(SESN->GetDatabaseName());
        t->SetTableName(name);
        t->Open();
        return t;
    }
    // Posts a lesson and then its group row, again and again, until told to quit; a post refused while the
    // other computer holds the tables is tried again. Answers the number of pairs posted.
    static int Post(const test_support::TProgramChannel& parent) {
        std::unique_ptr<TVANTORTable> lessons(Open("Lessons"));
        std::unique_ptr<TVANTORTable> groups(Open("Groups"));
        auto post = [](TVANTORTable* t, const std::vector<std::pair<const char*, AnsiString>>& values) {
            for (int tries = 0; tries < 2000; ++tries) {
                try {
                    t->Append();
                    for (const auto& [field, value] : values) t->FieldByName(field)->SetAsString(value);
                    t->Post();
                    return true;
                } catch (const std::exception&) {
                    try {
                        t->Cancel();
                    } catch (const std::exception&) {
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            return false;
        };
        int pairs = 0;
        for (; pairs < 5000 && !parent.Waiting(0); ++pairs) {
            const AnsiString n = IntToStr(pairs + 1);
            const AnsiString lesson = "L9-9-B-" + n;
            if (!post(lessons.get(), {{"SID", lesson}, {"OvuID", "7"}, {"LsnDate", "12/06/2024"}, {"LsnTime", n}}))
                return 12;
            if (!post(groups.get(), {{"SID", "G9-9-B-" + n}, {"LsnSID", lesson}, {"LsnOvuID", "7"}})) return 13;
            if (pairs == 0) parent.SendLine("posting");
        }
        parent.ReceiveLine();
        parent.SendLine(std::to_string(pairs));
        return 0;
    }
};

TEST(AdminOtherComputer, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as the other computer of a test";
    test_support::ExitWithScenario<TOtherComputer>();
}

class TTwoComputersTest : public TAdminTest {
protected:
    std::unique_ptr<test_support::TSecondProgram> Other(const std::string& scenario) {
        return std::make_unique<test_support::TSecondProgram>(kOtherComputer, scenario, other.Path(), 36,
                                                             std::string(Os(PathDatabase)));
    }
    test_support::TTempFolder other{"tarvelix-admin-other"};
};

TEST_F(TTwoComputersTest, APostcodeMergeWaitsForTheOtherComputersMerge) {
    const AnsiString common = Dat::GetDatabaseDirectory(TbZip->DataSet());
    auto b = std::make_unique<test_support::TSecondProgram>(kOtherComputer, "postcodes", other.Path(), 36,
                                                           Os(common));
    ASSERT_EQ(b->Channel().ReceiveLine(), "held");
    TbZip->OpenView(0);
    {
        TFPostCodes window(Main, "");
        // The merge asks to retry while the other computer merges; declined, nothing is downloaded.
        Global.WebHost = "127.0.0.1:9";
        AnswerNextModal([](TCustomForm* f) {
            auto* browser = dynamic_cast<TCppWebBrowser*>(f->FindComponent("WebBrowser1"));
            const TRect r = browser ? browser->LinkRect("#Downl") : TRect{};
            if (!r.IsEmpty()) SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        });
        Boxes.Shown.clear();
        Boxes.Answers = {false};
        window.MergeClick(window.Merge);
        ClearTestAnswers();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown[0].find("Postcodes"), AnsiString::npos) << Boxes.Shown[0];
        EXPECT_FALSE(fs::exists(Os(PostcodesDownloadFolder())));
    }
    TbZip->CloseView();
    b->Channel().SendLine("quit");
    EXPECT_EQ(b->WaitOrKill(30000), 0);
}

TEST_F(TTwoComputersTest, ABackupIsRefusedWhileTheOtherComputerHoldsTheSemaphore) {
    auto b = Other("hold");
    ASSERT_EQ(b->Channel().ReceiveLine(), "held");
    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    EXPECT_TRUE(Boxes.Has("Another computer is working on this diary"));
    // Nothing of the diary was copied: no folder stays that a restore would take for a copy; the box
    // says that the run failed.
    EXPECT_FALSE(DirectoryExists(copy));
    EXPECT_TRUE(Boxes.Has("Errors:    1")) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    b->Channel().SendLine("quit");
    EXPECT_EQ(b->WaitOrKill(30000), 0);
    // Once the other computer is done the backup goes through.
    FixClock(EncodeDate(2024, 6, 3) + EncodeTime(9, 30, 0, 0));
    EXPECT_TRUE(HasLine(StatusFile(MakeCopy(*form, 0)), "Errors:    0"));
}

TEST_F(TTwoComputersTest, ABackupTakenWhileTheOtherComputerPostsIsConsistent) {
    auto b = Other("post");
    ASSERT_EQ(b->Channel().ReceiveLine(), "posting");
    auto form = Window();
    // A backup refused because the other computer was writing at that moment is simply tried again.
    AnsiString copy;
    for (int attempt = 0; attempt < 20 && copy.empty(); ++attempt) {
        FixClock(EncodeDate(2024, 6, 3) + EncodeTime(10, 0, attempt, 0));
        const AnsiString made = MakeCopy(*form, 0);
        if (HasLine(StatusFile(made), "Errors:    0")) copy = made;
    }
    b->Channel().SendLine("quit");
    const int pairs = std::stoi("0" + b->Channel().ReceiveLine());
    EXPECT_EQ(b->WaitOrKill(30000), 0);
    ASSERT_FALSE(copy.empty());
    EXPECT_GT(pairs, 0);
    EXPECT_EQ(Restore(*form, 0, copy), GetDbFold(copy)) << form->Refusal;
    EXPECT_EQ(CheckDiaryTables(), "");
    // Every group row of the copy has its lesson.
    std::vector<std::string> lessons;
    for (const std::string& row : DiaryRows())
        if (row.rfind("Lessons|", 0) == 0) lessons.push_back(row.substr(row.find("|SID=") + 5, row.find('|', row.find("|SID=") + 5) - row.find("|SID=") - 5));
    int groups = 0;
    for (const std::string& row : DiaryRows()) {
        if (row.rfind("Groups|", 0) != 0) continue;
        ++groups;
        const size_t at = row.find("LsnSID=") + 7;
        const std::string lesson = row.substr(at, row.find('|', at) - at);
        EXPECT_NE(std::find(lessons.begin(), lessons.end(), lesson), lessons.end()) << lesson;
    }
    EXPECT_GE(groups, 3);
}

} // namespace
} // namespace admin_test
