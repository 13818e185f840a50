// The road of a new user: the program started on a fresh home with main()'s installs, File > New Diary
// (the first start's own New Diary dialog cancelled) makes a diary that opens after the common-tables
// question; then Save, Close, Open, a second diary, Rename and Delete with their messages. The program
// runs in a child process; it writes what it saw, line by line, and pictures of its main window.

#include <fstream>
#include <string>
#include <vector>

#include "data/dm_tabfun.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "road_fixture.h"
#include "support/temp_folder.h"

namespace {

void DriveTheRoad(TRoad& road) {
    road.State("start");
    // File > New Diary: the name; a fresh home makes its common tables without a question.
    road.NewDiaryDialog("My Diary");
    road.Click("Db_New1");
    road.State("new");
    road.Note(std::string("diary folder: ") + (DirectoryExists(MakeDbName("My Diary")) ? "made" : "missing"));
    road.Picture("road-new-diary");

    // Save with nothing changed does nothing; after a new pupil it reopens the diary on that pupil.
    road.Click("Db_Save1");
    TbPup->AddPupil("Amy", "Pond");
    road.Note("changes: " + std::to_string(RemSave.ChangeCount));
    road.Click("Db_Save1");
    road.State("saved");
    road.Picture("road-saved");
    road.Note("changes after save: " + std::to_string(RemSave.ChangeCount));

    road.Click("Db_Close1");
    road.State("closed");
    road.Picture("road-closed");

    road.OpenDialog("My Diary");
    road.Click("Db_Open1");
    road.State("opened");
    // Choosing the open diary again keeps it open.
    road.OpenDialog("My Diary");
    road.Box(mrOk);
    road.Click("Db_Open1");

    // A second diary; the common tables exist now, so no question comes.
    road.NewDiaryDialog("Spare");
    road.Click("Db_New1");
    road.State("spare");

    // The first diary renamed, the open one refused, the renamed one deleted.
    road.OpenDialog("My Diary");
    road.NewDiaryDialog("Renamed");
    road.Box(mrOk);
    road.Click("Db_Rename1");
    road.OpenDialog("Spare");
    road.NewDiaryDialog("Other");
    road.Box(mrOk);
    road.Click("Db_Rename1");
    road.OpenDialog("Renamed");
    road.Box(mrOk);
    road.Box(mrOk);
    // The diary's tables began its audit trail: it is kept.
    road.Box(mrYes);
    road.Box(mrOk);
    road.Click("Db_Delete1");
    for (const char* name : {"My Diary", "Renamed", "Spare", "Other"})
        road.Note(std::string("folder ") + name + ": " + (DirectoryExists(MakeDbName(name)) ? "present" : "absent"));
    road.State("end");
    road.Picture("road-spare");
}

} // namespace

// The program itself: this test program started again with the home to run in (see below).
TEST(NewDiaryRoadProgram, Runs) {
    TRoad road;
    // The first start finds no diary and asks for a new one: cancelled.
    RunRoadProgram(road, [&road] { road.NewDiaryDialog(""); }, [&road] { DriveTheRoad(road); });
}

TEST(NewDiaryRoad, ANewUserMakesOpensClosesRenamesAndDeletesDiaries) {
    test_support::TTempFolder folder{"tarvelix-road"};
    const std::string home = folder.Path();
    const std::string report = home + "road.txt";
    // A fresh home, but the record keys never wait for an Internet time server in tests.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ended, status] = LaunchRoadProgram("NewDiaryRoadProgram.Runs", home);
    const std::vector<std::string> lines = ReadLines(report);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_TRUE(ended) << "the program did not end\n" << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    const std::string product = "Tarvelix.NET";
    const std::string open = "  [Diary: My Diary] - [User: Free Access] - [Access Method: Single-user at Local Computer]";
    EXPECT_TRUE(has("new-diary dialog: Create New Diary")) << all;
    EXPECT_TRUE(has("start caption: " + product + " - Diary is closed")) << all;
    EXPECT_FALSE(has("box: This diary needs conversion Click OK to proceed")) << all;
    EXPECT_TRUE(has("new caption: " + product + open)) << all;
    EXPECT_TRUE(has("new instructor bar: [1]  (M)  (H)  - ")) << all;
    EXPECT_TRUE(has("new OvuActv: Instructor is active")) << all;
    EXPECT_TRUE(has("new OvuConn: Instructor is disconnected")) << all;
    EXPECT_TRUE(has("new pupil bar: ")) << all;
    EXPECT_TRUE(has("diary folder: made")) << all;
    EXPECT_TRUE(has("changes: 1")) << all;
    EXPECT_TRUE(has("changes after save: 0")) << all;
    EXPECT_NE(all.find("saved pupil bar: ["), std::string::npos) << all;
    EXPECT_NE(all.find("] Amy Pond (M)  (H) \n"), std::string::npos) << all;
    EXPECT_TRUE(has("closed caption: " + product + " - Diary is closed")) << all;
    EXPECT_TRUE(has("closed instructor bar: ")) << all;
    EXPECT_TRUE(has("closed OvuActv: none")) << all;
    EXPECT_TRUE(has("opened caption: " + product + open)) << all;
    EXPECT_TRUE(has("box: Database 'My Diary' already open")) << all;
    EXPECT_TRUE(has("spare caption: " + product +
                    "  [Diary: Spare] - [User: Free Access] - [Access Method: Single-user at Local Computer]"))
        << all;
    EXPECT_TRUE(has("box: The diary 'My Diary' has been successfully renamed to 'Renamed'")) << all;
    EXPECT_TRUE(has("box: The diary you are trying to rename is currently open. To rename this diary, please go "
                    "to file Menu and click Close, then repeat this operation."))
        << all;
    EXPECT_TRUE(has("box: Are you sure you want to delete current Diary? All data in it will be lost!")) << all;
    EXPECT_NE(all.find("Renamed' has been removed from your hard drive."), std::string::npos) << all;
    for (const char* line : {"folder My Diary: absent", "folder Renamed: absent", "folder Spare: present",
                             "folder Other: absent"})
        EXPECT_TRUE(has(line)) << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
}
