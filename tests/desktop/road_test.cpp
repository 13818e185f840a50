// The road of a new driving instructor on a real desktop: the program starts on an empty home under a
// window manager and is driven only by real keys and clicks. It makes and opens a diary, names the
// diary's instructor, adds a pupil, drops the calendar from the menu, then ends and starts again with
// everything there. Each step waits for what a user would see and saves a screenshot of the screen in
// the gallery; the diary's rows are read back through the engine once the program has ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_query.h"
#include "support/temp_folder.h"

namespace desktop_test {
namespace {

const std::string kMain = "^Tarvelix\\.NET";

// The program on the desktop with its own home: no new-version check, the time server and the LAN
// broadcast on this machine (a port where nothing answers, so the time look-up fails as it does on a
// computer without a network).
class TProgram {
public:
    TProgram(const TDesktop& desk, const std::string& home) : fDesk(desk), fHome(home) {
        if (!std::filesystem::exists(home + "local.ini"))
            std::ofstream(home + "local.ini") << "[user]\r\nUpgradeGap=0\r\n[sntp]\r\nhost=127.0.0.1\r\nport=9\r\n";
        if (!std::filesystem::exists(home + "network.ini"))
            std::ofstream(home + "network.ini") << "[sesn]\r\nBroadcastAddress=127.255.255.255\r\n";
        fChild.Start({TARVELIX_PROGRAM},
                     {{"DISPLAY", desk.Display()}, {"TARVELIX_HOME", home}, {"TZ", "UTC"}, {"LANG", "C.UTF-8"},
                      {"QT_QPA_PLATFORM", "xcb"}},
                     desk.Gallery() + "/program.log");
    }
    // Waits for the program to end by itself (after File > Exit); true when it did with code 0.
    bool Ended(int timeoutMs = 60000) { return fChild.WaitExit(timeoutMs) && fChild.ExitCode() == 0; }
    bool Running() { return fChild.Running(); }

private:
    const TDesktop& fDesk;
    std::string fHome;
    TChild fChild;
};

// The rows of a query on a diary's tables, one line each with the fields joined by '|'.
std::vector<std::string> Rows(const std::string& folder, const std::string& sql) {
    TVANTORDatabase database;
    static int counter = 0;
    database.SetDatabaseName("Desktop" + std::to_string(++counter));
    database.SetDirectory(folder);
    database.Open();
    TVANTORQuery query;
    query.SetDatabaseName(database.DatabaseName());
    query.SetSQLText(sql);
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        std::string line;
        for (int i = 0; i < query.FieldCount(); ++i) line += (i ? "|" : "") + std::string(query.Fields(i)->AsString());
        rows.push_back(line);
    }
    query.Close();
    database.Close();
    return rows;
}

// The menu bar and title of a window must lie on the screen.
void ExpectOnScreen(const TWindow& w) {
    EXPECT_GE(w.x, 0) << w.title;
    EXPECT_GE(w.y, 0) << w.title << ": its top (and menu bar) is off the screen";
    EXPECT_LE(w.x + w.width, 1600) << w.title;
    EXPECT_LE(w.y + w.height, 1000) << w.title;
}

// The windows of the program that have no title: the start page (borderless) is the only one.
std::vector<TWindow> Untitled(const TDesktop& desk) {
    std::vector<TWindow> found;
    std::istringstream ids(desk.Out("xdotool search --onlyvisible --class tarvelix"));
    std::string id;
    while (ids >> id) {
        const TWindow w = desk.Describe(id);
        if (w.Valid() && w.title.empty() && w.width > 100 && w.height > 100) found.push_back(w);
    }
    return found;
}

// Answers a question box that may come (a save question) with its default button.
void AnswerBoxIfAny(const TDesktop& desk, int timeoutMs) {
    if (desk.WaitWindow("^Tarvelix\\.NET$", timeoutMs).Valid()) {
        desk.Screenshot("question");
        desk.Keys("Return");
        desk.WaitGone("^Tarvelix\\.NET$", 20000);
    }
}

TEST(DesktopRoad, ANewInstructorMakesADiaryNamesHimselfAndFindsItAgain) {
    test_support::TTempFolder folder{"tarvelix-desktop"};
    const std::string home = folder.Path();
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/road");
    {
        TProgram program(desk, home);
        // The first start: the start page gives way to the new-diary dialog, which has the keys.
        const TWindow dialog = desk.WaitWindow("^Create New Diary");
        ASSERT_TRUE(dialog.Valid()) << "no new-diary dialog";
        EXPECT_TRUE(desk.WaitFocus("^Create New Diary", 30000)) << desk.FocusTitle();
        EXPECT_TRUE(WaitFor([&] { return Untitled(desk).empty(); }, 10000)) << "the start page hides the dialog";
        ExpectOnScreen(dialog);
        desk.Screenshot("01-first-start");
        desk.Type("My Diary");
        desk.Keys("Return");
        // A fresh home makes its diary without a conversion question and without an error window: the
        // failed time look-up only shows in the status bar.
        TWindow main = desk.WaitWindow(kMain + ".*\\[Diary: My Diary\\]");
        ASSERT_TRUE(main.Valid()) << "the diary did not open: " << desk.Out("xdotool search --onlyvisible --name . getwindowname %@");
        ExpectOnScreen(main);
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        EXPECT_TRUE(desk.Windows("^Errors|^Importing").empty()) << "an error window at start";
        desk.Screenshot("02-diary-open");

        // Profiles > Instructor's Profile: the diary's first instructor is named by typing.
        desk.Keys("alt+p i");
        ASSERT_TRUE(desk.WaitWindow("^Instructor Profile").Valid()) << "no instructor profile";
        ASSERT_TRUE(desk.WaitFocus("^Instructor Profile", 30000));
        ExpectOnScreen(desk.WaitWindow("^Instructor Profile"));
        desk.Type("Sam");
        desk.Keys("Tab");
        desk.Type("Shaw");
        desk.Screenshot("03-instructor-named");
        desk.Keys("alt+x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(desk.WaitGone("^Instructor Profile", 30000)) << "Exit did not close the profile";
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        desk.Screenshot("04-named-in-the-bar");

        // Profiles > New Pupil (Shift+F3, as "&N" also names New Instructor in that menu): the name typed
        // in the search box is inserted as a new pupil, whose profile then opens.
        desk.Keys("shift+F3");
        ASSERT_TRUE(desk.WaitWindow("^New Pupil", 30000).Valid()) << "no new-pupil dialog";
        ASSERT_TRUE(desk.WaitFocus("^New Pupil", 30000));
        ExpectOnScreen(desk.WaitWindow("^New Pupil"));
        desk.Type("Ann");
        desk.Screenshot("05-new-pupil");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitWindow("^Pupil Profile", 30000).Valid()) << "the new pupil's profile did not open";
        // The profile offers the diary's instructor to the new pupil: Yes allocates him.
        ASSERT_TRUE(desk.WaitFocus("^Allocate Instructor", 30000)) << desk.FocusTitle();
        desk.Screenshot("06-allocate-instructor");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Pupil Profile", 30000)) << desk.FocusTitle();
        desk.Screenshot("07-pupil-profile");
        desk.Keys("alt+x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(desk.WaitGone("^Pupil Profile", 30000)) << "Exit did not close the pupil's profile";
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();

        // Navigate > Set Date drops the calendar as F12 does; a click elsewhere closes it. Alt+N opens
        // Network first (both menus are named by N): Navigate is three menus on.
        desk.Keys("alt+n Right Right Right d");
        EXPECT_TRUE(desk.WaitWindow("^Select Date", 10000).Valid()) << "Set Date showed no calendar";
        desk.Screenshot("08-set-date");
        desk.Click(800, 960);
        EXPECT_TRUE(desk.WaitGone("^Select Date", 10000)) << "the calendar stays";

        desk.Keys("alt+f x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
    }
    // What the program kept, read through the engine.
    const std::string diary = home + "Data/My Diary";
    ASSERT_TRUE(std::filesystem::exists(diary)) << "no diary folder";
    EXPECT_EQ(Rows(diary, "SELECT OvuID, Name1, Name2 FROM Instructors"),
              std::vector<std::string>{"1|Sam|Shaw"});
    EXPECT_EQ(Rows(diary, "SELECT Name1, AllocOVU FROM Pupils"), std::vector<std::string>{"Ann|1"});

    // The second start opens the same diary at once, named, with no question and no error window.
    {
        TProgram program(desk, home);
        const TWindow main = desk.WaitWindow(kMain + ".*\\[Diary: My Diary\\]");
        ASSERT_TRUE(main.Valid()) << "the diary did not open again";
        ExpectOnScreen(main);
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        EXPECT_TRUE(desk.Windows("^Errors|^Create New Diary").empty());
        EXPECT_TRUE(WaitFor([&] { return Untitled(desk).empty(); }, 30000)) << "the start page stays";
        desk.Screenshot("09-second-start");
        desk.Keys("alt+f x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
    }
}

} // namespace
} // namespace desktop_test
