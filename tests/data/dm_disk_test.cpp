// The File menu's diary operations with scripted answers: new, open, rename, delete, reopen, the
// remembered diary and the own-instructor check.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dm_fixture.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_install.h"
#include "foundation/fn_text.h"
#include "foundation/fn_settings.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/dateutils.h"

namespace data_test {
namespace {

class DiaryFiles : public TDmTest {
protected:
    static bool Exists(const AnsiString& folder) { return std::filesystem::is_directory(ToOSPath(folder)); }
    // An audit folder for the diary, with one file in it.
    static void MakeAudit(const AnsiString& diary) {
        const std::string folder = ToOSPath(DelSlash(AuditDbParent(MakeDbName(diary))));
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Lessons.audit") << "x";
    }
};

TEST_F(DiaryFiles, NewDiaryMakesAndOpensTheTypedName) {
    Boxes.Answers.push_back(true); // the common tables' question
    TypeName("Ann");
    EXPECT_TRUE(DM->NewDiary());
    EXPECT_EQ(SESN->GetDiaryName(), "Ann");
    EXPECT_EQ(TbOvu->CurrentOvuID(), 1) << "a fresh installation's own instructor is number 1";
    // A name already there is refused by the dialog, which then is cancelled here.
    TypeName("ann");
    EXPECT_FALSE(DM->NewDiary());
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    // Choosing the open diary keeps it open.
    ChooseDiary("Ann");
    EXPECT_FALSE(DM->OpenDiaryFromFolder());
    EXPECT_TRUE(Boxes.Has("Database 'Ann' already open"));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    // Another one opens in its place.
    ChooseDiary("Smith");
    EXPECT_FALSE(DM->OpenDiaryFromFolder());
    EXPECT_TRUE(Boxes.Has("'Smith' is not Tarvelix.NET database"));
}

// Renaming: the open diary is refused; another is renamed, its audit folder with it, or alone when it
// has none; a name that is not a plain name is refused by the dialog.
TEST_F(DiaryFiles, RenamingMovesTheDiaryAndItsAudit) {
    ASSERT_TRUE(NewDiary("Bob"));
    DM->CloseDiary(false, false);
    ASSERT_TRUE(NewDiary("Ann"));
    ChooseDiary("Ann");
    TypeName("Anne");
    DM->RenameDiary();
    EXPECT_TRUE(Boxes.Has("The diary you are trying to rename is currently open."));
    EXPECT_TRUE(Exists(MakeDbName("Ann")));

    MakeAudit("Bob");
    const struct {
        const char* From;
        const char* To;
        bool Audit;
    } cases[] = {{"Bob", "Robert", true}, {"Smith", "Jones", false}};
    for (const auto& c : cases) {
        Boxes.Shown.clear();
        ChooseDiary(c.From);
        TypeName(c.To);
        DM->RenameDiary();
        EXPECT_TRUE(Boxes.Has(Format("The diary '%s' has been successfully renamed to '%s'", {c.From, c.To})))
            << c.From;
        EXPECT_FALSE(Exists(MakeDbName(c.From)));
        EXPECT_TRUE(Exists(MakeDbName(c.To)));
        EXPECT_EQ(Exists(AuditDbParent(MakeDbName(c.To))), c.Audit) << c.To;
    }

    // A typed folder part would leave the data folder: the dialog says so and nothing moves.
    for (const char* name : {"..\\..\\Away", "../Away", "..", "Sub\\Name"}) {
        Boxes.Shown.clear();
        ChooseDiary("Robert");
        TypeName(name);
        DM->RenameDiary();
        EXPECT_TRUE(Boxes.Has("a plain name")) << name;
        EXPECT_TRUE(Exists(MakeDbName("Robert"))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "Away"));
}

// Deleting: the open diary is refused (in any letter case); two confirmations; the audit folder kept or,
// after its own confirmation, removed.
TEST_F(DiaryFiles, DeletingAsksTwiceAndOffersToKeepTheAudit) {
    ASSERT_TRUE(NewDiary("Ann"));
    ChooseDiary("Ann");
    DM->DeleteDiary();
    EXPECT_TRUE(Boxes.Has("The diary you are trying to delete is currently open."));
    DM->CloseDiary(false, false);

    const struct {
        std::deque<bool> Answers;
        bool Deleted, AuditKept;
    } cases[] = {
        {{false}, false, true},                   // not sure
        {{true, false}, false, true},             // not confirmed
        {{true, true, true}, true, true},         // keeps the audit
        {{true, true, false, false}, true, true}, // does not keep it, but does not confirm its removal
        {{true, true, false, true}, true, false}, // removes it too
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        const AnsiString name = Format("Diary %d", {++round});
        ASSERT_TRUE(NewDiary(name));
        DM->CloseDiary(false, false);
        MakeAudit(name);
        Boxes.Shown.clear();
        Boxes.Answers = c.Answers;
        ChooseDiary(name);
        DM->DeleteDiary();
        EXPECT_EQ(Exists(MakeDbName(name)), !c.Deleted);
        EXPECT_EQ(Exists(AuditDbParent(MakeDbName(name))), c.AuditKept);
        EXPECT_EQ(Boxes.Has("has been removed from your hard drive."), c.Deleted);
        EXPECT_TRUE(Boxes.Answers.empty());
    }
}

// A diary that another copy of the program works in (its engine holds a table of it open) is neither
// renamed nor deleted: the system's sharing message is shown and every file stays. Once that copy lets
// go, both go ahead.
TEST_F(DiaryFiles, ADiaryAnotherCopyHasOpenKeepsItsNameAndItsFiles) {
    ASSERT_TRUE(NewDiary("Bob"));
    DM->CloseDiary(false, false);
    ASSERT_TRUE(NewDiary("Ann"));
    auto files = [](const AnsiString& diary) {
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ToOSPath(MakeDbName(diary))))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    };
    const int bobFiles = files("Bob");
    ASSERT_GT(bobFiles, 0);
    {
        TVANTORDatabase otherDiary;
        otherDiary.SetDatabaseName("OtherCopy");
        otherDiary.SetDirectory(DelSlash(MakeDbName("Bob")));
        otherDiary.Open();
        TVANTORTable other;
        other.SetDatabaseName("OtherCopy");
        other.SetTableName("Lessons");
        other.Open();
        ASSERT_TRUE(other.Active());

        ChooseDiary("Bob");
        TypeName("Robert");
        DM->RenameDiary();
        EXPECT_TRUE(Boxes.Has("being used by another process"));
        EXPECT_FALSE(Boxes.Has("successfully renamed"));
        EXPECT_TRUE(Exists(MakeDbName("Bob")));
        EXPECT_FALSE(Exists(MakeDbName("Robert")));

        Boxes.Shown.clear();
        Boxes.Answers = {true, true};
        ChooseDiary("Bob");
        DM->DeleteDiary();
        EXPECT_TRUE(Boxes.Has("being used by another process"));
        EXPECT_FALSE(Boxes.Has("removed from your hard drive"));
        EXPECT_EQ(files("Bob"), bobFiles) << "not one file of the diary in use is removed";
        EXPECT_TRUE(other.Active());
        other.Close();
        otherDiary.Close();
    }
    Boxes.Shown.clear();
    ChooseDiary("Bob");
    TypeName("Robert");
    DM->RenameDiary();
    EXPECT_TRUE(Boxes.Has("The diary 'Bob' has been successfully renamed to 'Robert'"));
    Boxes.Answers = {true, true, true};
    ChooseDiary("Robert");
    DM->DeleteDiary();
    EXPECT_TRUE(Boxes.Has("removed from your hard drive"));
    EXPECT_FALSE(Exists(MakeDbName("Robert")));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen()) << "the open diary is not touched";
}

// A reopen keeps the instructor, the pupil, the date and the time; File/Save reopens only after changes;
// a callback's failure or a diary that does not open again answer false.
TEST_F(DiaryFiles, ReopenKeepsThePlaceAndReportsFailures) {
    const AnsiString pupil = DiaryWithBobAndAmy();
    ASSERT_FALSE(HasFailure());
    Main->Grid->ResetDate(EncodeDate(2024, 3, 4));
    Main->Grid->SetTime(THMTime(615));

    // With no change counted a save does nothing; after one it reopens.
    RemSave.ChangeCount = 0;
    Main->Notices.clear();
    EXPECT_TRUE(DM->ReopenDiary());
    EXPECT_EQ(Main->Notices, "") << "without changes a save does nothing";
    RemSave.ChangeCount = 1;
    Main->Grid->Calls.clear();
    EXPECT_TRUE(DM->ReopenDiary());
    EXPECT_EQ(Main->Notices, "34342");
    EXPECT_EQ(TbOvu->CurrentOvuID(), 7);
    EXPECT_EQ(TbPup->CurrentPupSID(), pupil);
    EXPECT_EQ(Main->Grid->Calls.back(), "SetTime 615");
    EXPECT_EQ(Main->Grid->SelectedDate, EncodeDate(2024, 3, 4));
    EXPECT_EQ(RemSave.ChangeCount, 0);
    EXPECT_FALSE(DM->Reopening);

    // The callback runs between the close and the open, and may change the diary.
    bool ran = false;
    EXPECT_TRUE(DM->ReopenDiary([&](AnsiString& diary) {
        ran = !TDM_Base::IsDiaryOpen() && diary == "Ann";
        return true;
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    // An exception in the callback is shown and fails the reopen.
    EXPECT_FALSE(DM->ReopenDiary([](AnsiString&) -> bool { throw Exception("Restore went wrong"); }));
    EXPECT_TRUE(Boxes.Has("Restore went wrong"));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    // A diary that does not open again fails it too, whatever the callback said.
    EXPECT_FALSE(DM->ReopenDiary([](AnsiString& diary) {
        diary = "Missing";
        return true;
    }));
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    // With the callback's empty name nothing opens, and that is what was asked.
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    EXPECT_TRUE(DM->ReopenDiary([](AnsiString& diary) {
        diary.clear();
        return true;
    }));
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
}

TEST_F(DiaryFiles, ARememberedDiaryIsRestored) {
    TRememberDiary none;
    EXPECT_EQ(none.Diary, "");
    EXPECT_EQ(none.Instructor, 0);
    EXPECT_EQ(none.Time, 600);
    ASSERT_TRUE(NewDiary("Ann"));
    AddInstructorRow(7, "Bob", "Baker");
    TbOvu->SelectInstructor(7);
    Main->Grid->ResetDate(EncodeDate(2024, 3, 4));
    Main->Grid->SetTime(THMTime(615));
    TRememberDiary remembered;
    EXPECT_EQ(remembered.Diary, "Ann");
    EXPECT_EQ(remembered.Instructor, 7);
    remembered.CloseDiary();
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    remembered.Restore();
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    EXPECT_EQ(TbOvu->CurrentOvuID(), 7);
    EXPECT_EQ(Main->Grid->Calls.back(), "SetTime 615");
    // A diary remembered as closed is closed again.
    none.Restore();
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
}

// An instructor's installation whose own instructor is missing offers to create or open another diary;
// the request reaches the main window once the open has ended.
TEST_F(DiaryFiles, AnInstructorsDiaryWithoutItsInstructorOffersAnother) {
    ASSERT_TRUE(NewDiary("Ann"));
    DM->CloseDiary(false, false);
    Installation.Role = irInstructor;
    Installation.UserAccount = "Acme_3000";
    Installation.OvuID = 3000;
    const struct {
        const char* Link;
        std::vector<int> Requests;
    } cases[] = {{"#New", {21}}, {"#Open", {20}}, {"#Abort", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        AnsiString page;
        AnswerNextModal([&page, &c](TCustomForm* form) {
            auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
            if (!browser) return form->SetModalResult(mrCancel);
            page = browser->DocumentSource();
            const TRect r = browser->LinkRect(c.Link);
            SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        });
        Main->Requests.clear();
        ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
        EXPECT_NE(page.find("The instructor's diary No. 3000 (Registered User) is not found"), AnsiString::npos);
        EXPECT_TRUE(Main->Requests.empty()) << "nothing runs inside the open";
        ProcessPendingEvents();
        EXPECT_EQ(Main->Requests, c.Requests);
        DM->CloseDiary(false, false);
    }
    // A school's installation, or the own instructor present, is not asked.
    bool asked = false;
    for (TInstallRole role : {irSchool, irInstructor}) {
        Installation.Role = role;
        Installation.OvuID = role == irSchool ? 3000 : 1;
        AnswerNextModal([&asked](TCustomForm* form) {
            asked = true;
            form->SetModalResult(mrCancel);
        });
        ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
        EXPECT_FALSE(asked) << int(role);
        ClearTestAnswers();
        DM->CloseDiary(false, false);
    }
    // Nor is an instructor's installation that is not attached to a school.
    Installation.Role = irInstructor;
    Installation.UserAccount = "Acme";
    Installation.OvuID = 3000;
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    EXPECT_FALSE(asked) << "independent";
    DM->CloseDiary(false, false);
    Installation = TInstallSettings{};
}

// The maintenance program of the engine's diaries, started on the diary folder with "-R"; a missing one
// is offered for download; other database types have none.
TEST_F(DiaryFiles, TheMaintenanceUtilityRunsOnTheDiaryFolder) {
    EXPECT_FALSE(RunMaintenanceUtility(dtBDE, "/x"));
    EXPECT_TRUE(Boxes.Has("No Maintenance Utility is available for this type of database"));
    Boxes.Answers.push_back(false);
    EXPECT_FALSE(RunMaintenanceUtility(dtVANTOR, "/x"));
    EXPECT_TRUE(Boxes.Has("Maintenance Utility is not installed\nWould you like to download it?"));

    const std::string program = std::string(ToOSPath(MeFname(MaintenanceUtilityPath)));
    const std::string ran = home.Path() + "ran.txt";
    std::filesystem::create_directories(std::filesystem::path(program).parent_path());
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << ran << ".part'\nmv '" << ran << ".part' '" << ran
                           << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EXPECT_TRUE(RunMaintenanceUtility(dtVANTOR, "/data/My Diary"));
    for (int waited = 0; waited < 5000 && !std::filesystem::exists(ran); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(ran);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "/data/My Diary -R");
}

// A version 1.4b diary is imported under the maintenance gate; with nothing imported the open ends
// closed.
TEST_F(DiaryFiles, AnOldDiaryThatIsNotImportedEndsClosed) {
    ASSERT_TRUE(std::filesystem::create_directories(std::string(PathDatabase) + "/Old"));
    std::ofstream(std::string(PathDatabase) + "/Old/Ovus.DB") << "old";
    Boxes.Answers.push_back(true);
    EXPECT_FALSE(DM->ConnectAndOpenDiary("", "Old", "", 0));
    EXPECT_TRUE(Boxes.Has("This diary needs conversion"));
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    EXPECT_FALSE(SESN->IsConnected());
    EXPECT_EQ(DM->Tag(), 2) << "the gate's request and the failed open";
    EXPECT_EQ(DataNetNeighbour().ExclusiveKind(), ekNone);
}

} // namespace
} // namespace data_test
