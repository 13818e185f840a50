// The road of a user coming from older versions: the program started through its entry with main()'s
// installs. File > Open from previous version lists the diaries of an older installation's folder, copies
// one in and opens it converted; a version 1.4b diary folder in the data folder, chosen with File > Open
// Diary, converts after its conversion window: its week shows the old lessons and "Back14" keeps the old
// files. The program writes what it saw and pictures of the windows.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../diary/diary_road.h"
#include "admin/import_prev.h"
#include "data/dm_session.h"
#include "diary14_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

namespace fs = std::filesystem;
using namespace admin_test;

// An old diary of one instructor, two pupils and three lessons in the week of Monday 7 April 2003.
std::map<std::string, TPxRows> OldDiary(const char* instructor) {
    return {
        // Working Monday to Friday, 8:00 to 18:00.
        {"Ovus.DB",
         {{PxText(instructor), PxText("Baker"), PxInt(7), PxNull(), PxNull(), PxNull(), PxText("12 High Street"),
           PxText("Leeds"), PxNull(), PxBool(false), PxBool(true), PxNull(), PxNull(), PxInt(20), PxInt(31),
           PxInt(480), PxInt(1080)}}},
        {"Pupils.DB",
         {{PxText("Amy"), PxText("Pond"), PxInt(1), PxInt(1), PxMoney(25), PxInt(7)},
          {PxText("Ben"), PxText("Bell"), PxInt(2), PxInt(1), PxMoney(25), PxInt(7)}}},
        {"Lessons.DB",
         {{PxInt(7), PxDate(2003, 4, 7), PxInt(600), PxInt(1), PxInt(60), PxInt(0)},
          {PxInt(7), PxDate(2003, 4, 8), PxInt(720), PxInt(2), PxInt(90), PxInt(0)},
          {PxInt(7), PxDate(2003, 4, 10), PxInt(540), PxInt(3), PxInt(60), PxInt(0)}}},
        {"Group.DB",
         {{PxInt(1), PxInt(1), PxInt(1), PxMoney(25)},
          {PxInt(2), PxInt(2), PxInt(2), PxMoney(37.5)},
          {PxInt(3), PxInt(3), PxInt(1), PxMoney(25)}}},
    };
}

// The next modal forms of an import, each noted and answered as the user answers: the import window of
// older installations by choosing the diary, the conversion window by "Import", questions by Yes or OK,
// any other form by closing it.
void AnswerImportForms(TDiaryRoad& road, int count, const std::string& step, const std::string& choice) {
    for (int i = 0; i < count; ++i)
        AnswerNextModal([&road, step, choice](TCustomForm* form) {
            if (auto* w = dynamic_cast<TFImportPrevEx*>(form)) {
                road.Note(step + " window: " + std::string(w->VerLab->Caption()));
                std::string listed;
                for (int r = 0; r < w->Available->Items()->Count(); ++r)
                    listed += std::string(w->Available->Items()->Strings(r)) + ";";
                road.Note(step + " listed: " + listed);
                w->Available->SetItemIndex(w->Available->Items()->IndexOf(choice.c_str()));
                road.Picture("import-road-previous-window", w);
                w->OKClick(w->OK);
            } else if (auto* c = dynamic_cast<TFImportPrev*>(form)) {
                road.Note(step + " conversion window: " + std::string(c->VerLab->Caption()));
                road.Picture("import-road-conversion-window", c);
                c->OKClick(c->OK);
            } else if (auto* box = dynamic_cast<TFMsg*>(form)) {
                const std::string text = OneLine(box->fcParagraph1->Lines()->Text());
                road.Note(step + " box: " + text);
                form->SetModalResult(!text.empty() && text.back() == '?' ? mrYes : mrOk);
            } else {
                road.Note(step + " form: " + std::string(form->Name()));
                form->SetModalResult(mrCancel);
            }
        });
}

// The menu item clicked with the forms it opens answered; forms left unanswered are dropped.
void ClickMenu(TDiaryRoad& road, const char* item) {
    if (auto* menu = dynamic_cast<TMenuItem*>(FMain->FindComponent(item)))
        menu->Click();
    else
        road.Note(std::string("no menu item ") + item);
    ClearTestAnswers();
    ProcessPendingEvents();
}

void ShowOldWeek(TDiaryRoad& road, const std::string& step, const std::string& picture) {
    road.Note(step + " diary: " + (DmNeighbour().IsDiaryOpen() ? std::string(SESN->GetDiaryName()) : "none"));
    if (!DmNeighbour().IsDiaryOpen() || !road.Grid()) return;
    road.Note(step + " instructor bar: " + std::string(FMain->OvuCombo->Text()));
    road.Grid()->ResetDate(EncodeDate(2003, 4, 7));
    road.Week(step);
    road.Picture(picture);
}

void Drive(TDiaryRoad& road) {
    // File > Open from previous version: the older installation's "School" diary copied in and converted.
    AnswerImportForms(road, 8, "previous", "School=version 1.4");
    ClickMenu(road, "Import1");
    ShowOldWeek(road, "previous", "import-road-previous-week");

    // File > Open Diary on a 1.4b diary folder in the data folder.
    const std::string folder = std::string(PathDatabase) + "/Old14/";
    fs::create_directories(folder);
    road.Note(std::string("old diary written: ") + (WriteDiary14(folder, OldDiary("Carl")) ? "yes" : "no"));
    road.OpenDialog("Old14");
    AnswerImportForms(road, 8, "open", "");
    ClickMenu(road, "Db_Open1");
    ShowOldWeek(road, "open", "import-road-converted-week");
    std::string kept;
    for (const char* name : {"Ovus.DB", "Pupils.DB", "Lessons.DB", "Group.DB"})
        kept += std::string(name) + (fs::exists(folder + "Back14/" + name) ? "" : " missing") +
                (fs::exists(folder + name) ? " left" : "") + ";";
    road.Note("Back14: " + kept);
}

} // namespace

TEST(ImportRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { Drive(road); });
}

TEST(ImportRoad, AnOlderInstallationsDiaryAndAnOldDiaryFolderOpenConverted) {
    test_support::TTempFolder home{"tarvelix-import-road"};
    std::ofstream(home.Path() + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const std::string root = home.Path() + "drive_c";
    std::ofstream(home.Path() + "install.ini") << "[install]\r\nOldInstallRoots=" << root << "\r\n";
    // An older installation: its program files and a data folder with a 1.4b diary and an unknown folder.
    const std::string old = root + "/Tarvelix.NET/";
    fs::create_directories(old + "Data/School");
    fs::create_directories(old + "Data/Junk");
    for (const char* program : {"TarvelixV4.exe", "Tarvelix.exe"}) std::ofstream(old + program) << "MZ";
    ASSERT_TRUE(WriteDiary14(old + "Data/School/", OldDiary("Bob")));

    const auto [ok, all] = LaunchAndReadRoad("ImportRoadProgram.Runs", home.Path());
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("previous window: Tarvelix version detected: 4.1")) << all;
    EXPECT_TRUE(has("previous listed: Junk=version Unknown;School=version 1.4;")) << all;
    EXPECT_TRUE(has("previous box: Import selected diary?")) << all;
    EXPECT_TRUE(has("previous diary: School - Imported from 1.4")) << all;
    EXPECT_NE(all.find("previous instructor bar: [1] Bob Baker"), std::string::npos) << all;
    EXPECT_TRUE(has("previous totals: 3 lessons, 0 double")) << all;
    // The older installation is left as it was.
    EXPECT_TRUE(fs::exists(old + "Data/School/Ovus.DB"));

    EXPECT_TRUE(has("old diary written: yes")) << all;
    EXPECT_TRUE(has("open dialog: Open")) << all;
    EXPECT_TRUE(has("open box: This diary needs conversion Click OK to proceed")) << all;
    EXPECT_TRUE(has("open conversion window: Previous version detected: 1.4")) << all;
    EXPECT_TRUE(has("open diary: Old14")) << all;
    EXPECT_NE(all.find("open instructor bar: [1] Carl Baker"), std::string::npos) << all;
    EXPECT_TRUE(has("open totals: 3 lessons, 0 double")) << all;
    EXPECT_TRUE(has("Back14: Ovus.DB;Pupils.DB;Lessons.DB;Group.DB;")) << all;
}

} // namespace diary_test
