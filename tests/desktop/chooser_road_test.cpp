// The backup folder chooser on a real desktop, driven by real keys and clicks. The program starts on a
// home whose backups folder holds a backup beside a plain folder; File > Backup's "Restore" with no copy
// named opens the chooser. The hint that tells whether the folder under the cursor is a backup shows its
// path on one line and never lies over OK, so one click on OK chooses the backup; a backup's path typed
// into the chooser's name box is chosen with one click on OK as well.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/program.h"
#include "support/temp_folder.h"

namespace desktop_test {
namespace {

// The Backup / Restore window's Restore button and the ellipsis of its "Restore from" box, from its
// client area.
const int kRestoreX = 558, kRestoreY = 425, kRestoreFromKnobX = 597, kRestoreFromKnobY = 299;
// The chooser's OK button, from its client area's bottom right corner, and its list's first row, from
// its client area's top left corner.
const int kOkFromRight = 53, kOkFromBottom = 54, kFirstRowX = 150, kFirstRowY = 70;
const std::string kChooser = "^Select Backup Directory";

// The chooser's OK button on the screen.
void OkButton(const TWindow& chooser, int& x, int& y) {
    x = chooser.x + chooser.width - kOkFromRight;
    y = chooser.y + chooser.height - kOkFromBottom;
}

TEST(DesktopChooser, OneClickOnOKChoosesAPickedOrTypedBackup) {
    test_support::TTempFolder folder{"tarvelix-chooser"};
    const std::string home = folder.Path();
    const std::string backups = home + "Common Files/Backups/";
    const std::string backup = backups + "My Diary.2026-12-17";
    std::filesystem::create_directories(backup);
    std::filesystem::create_directories(backups + "Another");
    std::ofstream(backup + "/BackupStatus.txt") << "Tarvelix.NET backup status\r\nCompleted\r\n";
    std::ofstream(backup + "/Instructors.DAT");
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/chooser");
    TProgram program(desk, home);

    ASSERT_TRUE(desk.WaitWindow("^Create New Diary").Valid()) << "no new-diary dialog";
    ASSERT_TRUE(desk.WaitFocus("^Create New Diary", 30000)) << desk.FocusTitle();
    desk.Type("My Diary");
    desk.Keys("Return");
    ASSERT_TRUE(desk.WaitWindow(kMain + ".*\\[Diary: My Diary\\]").Valid()) << "the diary did not open";
    ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
    ASSERT_TRUE(KeysUntilWindow(desk, "alt+f b", "^Backup / Restore"));
    ASSERT_TRUE(desk.WaitFocus("^Backup / Restore", 30000)) << desk.FocusTitle();

    // "Restore" with no copy named opens the chooser in the backups folder.
    ClickIn(desk, "^Backup / Restore", kRestoreX, kRestoreY);
    TWindow chooser = desk.WaitWindow(kChooser, 30000);
    ASSERT_TRUE(chooser.Valid()) << "no chooser";
    ASSERT_TRUE(desk.WaitFocus(kChooser, 30000)) << desk.FocusTitle();
    int okX = 0, okY = 0;
    OkButton(chooser, okX, okY);
    // The plain folder, first in the list, is picked; then, with the cursor resting a hundred pixels left
    // of OK, End picks the backup: its hint comes up beside the cursor, where OK is.
    desk.Click(chooser, kFirstRowX, kFirstRowY);
    desk.Shell("xdotool mousemove --sync " + std::to_string(okX - 100) + " " + std::to_string(okY));
    desk.Keys("End");
    desk.Shell("xdotool sleep 1");
    desk.Screenshot("01-hint-beside-ok");
    desk.Click(okX, okY);
    EXPECT_TRUE(desk.WaitGone(kChooser, 10000)) << "one click on OK did not choose the backup";
    desk.Screenshot("02-after-one-click");
    // The restore goes on to its confirmation, which is declined.
    ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no confirmation of the restore: " << desk.FocusTitle();
    desk.Keys("Escape");
    ASSERT_TRUE(desk.WaitFocus("^Backup / Restore", 30000)) << desk.FocusTitle();

    // The chooser again, from the box's ellipsis: the backup's path typed into its name box and one
    // click on OK.
    ClickIn(desk, "^Backup / Restore", kRestoreFromKnobX, kRestoreFromKnobY);
    chooser = desk.WaitWindow(kChooser, 30000);
    ASSERT_TRUE(chooser.Valid()) << "no chooser from the ellipsis";
    ASSERT_TRUE(desk.WaitFocus(kChooser, 30000)) << desk.FocusTitle();
    OkButton(chooser, okX, okY);
    desk.Type(backup);
    desk.Shell("xdotool sleep 1");
    desk.Screenshot("03-path-typed");
    desk.Click(okX, okY);
    EXPECT_TRUE(desk.WaitGone(kChooser, 10000)) << "one click on OK did not choose the typed backup";
    desk.Screenshot("04-typed-chosen");
    EXPECT_TRUE(desk.WaitFocus("^Backup / Restore", 30000)) << desk.FocusTitle();
}

} // namespace
} // namespace desktop_test
