// The UI layer's windows on a real desktop of 1366 by 768 under a window manager, driven by real keys and
// clicks: a modal dialog belongs to the window it was opened from and stays in front of it, the window
// below takes no clicks and no keys while the dialog runs, Esc cancels the dialog, and a window asked
// for at the foot of the screen opens inside it.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "desktop/desktop.h"
#include "support/temp_folder.h"

namespace desktop_test {
namespace {

// The lines the probe wrote so far.
std::string Notes(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Noted(const std::string& file, const std::string& line) {
    return Notes(file).find(line + "\n") != std::string::npos;
}

// The window a window belongs to for the window manager (WM_TRANSIENT_FOR), as a number; 0 for none.
unsigned long OwnerOf(const TDesktop& desk, const TWindow& w) {
    std::smatch m;
    const std::string out = desk.Out("xprop -id " + w.id + " WM_TRANSIENT_FOR");
    if (!std::regex_search(out, m, std::regex("window id # (0x[0-9a-fA-F]+)"))) return 0;
    return std::stoul(m[1], nullptr, 16);
}

// The probe on a desktop of its own, writing its notes into a home of its own.
struct TProbeRun {
    explicit TProbeRun(const std::string& gallery)
        : desk(std::string(DESKTOP_GALLERY) + "/" + gallery, 2, 1366, 768), notes(home.Path() + "/notes.txt"),
          probe({WINDOW_PROBE, notes}, {{"DISPLAY", desk.Display()}, {"QT_QPA_PLATFORM", "xcb"}},
                desk.Gallery() + "/probe.log") {}
    test_support::TTempFolder home;
    TDesktop desk;
    std::string notes;
    TChild probe;

    // The probe's main window once it shows and has the focus; an invalid window when it does not.
    TWindow Main() const {
        const TWindow main = desk.WaitWindow("^Probe Main$", 60000);
        return main.Valid() && desk.WaitFocus("^Probe Main$", 30000) ? main : TWindow{};
    }
};

TEST(Windows, AModalDialogStaysInFrontOfItsOwnerWhichTakesNoInputAndEscCancelsIt) {
    test_support::TTempFolder home;
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/windows", 2, 1366, 768);
    const std::string notes = home.Path() + "/notes.txt";
    TChild probe({WINDOW_PROBE, notes}, {{"DISPLAY", desk.Display()}, {"QT_QPA_PLATFORM", "xcb"}},
                 desk.Gallery() + "/probe.log");
    // Each window's caption is its own, with nothing of the program's title added to it.
    const TWindow main = desk.WaitWindow("^Probe Main$", 60000);
    ASSERT_TRUE(main.Valid()) << desk.Out("xdotool search --onlyvisible --name . getwindowname %@");
    ASSERT_TRUE(desk.WaitFocus("^Probe Main$", 30000));

    desk.Click(main, 80, 85); // "Dialog"
    const TWindow dialog = desk.WaitWindow("^Probe Dialog$", 30000);
    ASSERT_TRUE(dialog.Valid());
    EXPECT_EQ(OwnerOf(desk, dialog), std::stoul(main.id)) << "the dialog belongs to the main window";
    EXPECT_TRUE(desk.WaitTop("^Probe Dialog", 10000)) << desk.TopTitle();
    desk.Screenshot("windows-modal-dialog");

    // A click on the window below and F3 sent to it do nothing there; the dialog stays in front.
    desk.Click(main, 80, 35);
    desk.Shell("xdotool windowfocus --sync " + main.id + " key F3");
    EXPECT_TRUE(desk.WaitTop("^Probe Dialog", 10000)) << desk.TopTitle();
    EXPECT_TRUE(desk.WaitFocus("^Probe Dialog$", 10000)) << "the dialog takes the focus back: " << desk.FocusTitle();
    EXPECT_FALSE(Noted(notes, "main clicked"));
    EXPECT_FALSE(Noted(notes, "main heard F3"));
    desk.Screenshot("windows-modal-after-clicks");

    // Esc, with no Cancel button on the dialog, cancels it; the window below takes input again.
    desk.Keys("Escape");
    EXPECT_TRUE(desk.WaitGone("^Probe Dialog$", 30000));
    EXPECT_TRUE(WaitFor([&] { return Noted(notes, "dialog result 2"); }, 10000)) << Notes(notes);
    ASSERT_TRUE(desk.WaitFocus("^Probe Main$", 30000));
    desk.Click(main, 80, 35);
    EXPECT_TRUE(WaitFor([&] { return Noted(notes, "main clicked"); }, 10000)) << Notes(notes);

    // A window asked for below the screen's foot opens inside the screen, its frame included.
    desk.Click(main, 80, 135); // "Low"
    const TWindow low = desk.WaitWindow("^Probe Low$", 30000);
    ASSERT_TRUE(low.Valid());
    desk.Screenshot("windows-low");
    EXPECT_GE(low.y, 0);
    EXPECT_LE(low.y + low.height, 768) << "the window's foot is below the screen";
    // The frame's bottom edge as the window manager drew it.
    std::smatch m;
    const std::string frame = desk.Out("xwininfo -frame -id " + low.id);
    ASSERT_TRUE(std::regex_search(frame, m, std::regex("Absolute upper-left Y:\\s+(-?\\d+)[\\s\\S]*Height:\\s+(\\d+)")));
    EXPECT_LE(std::stoi(m[1]) + std::stoi(m[2]), 768) << frame;
}

// A refusal made by a dialog's OK puts the focus in the box it names after its message: on a real desktop
// the window below the message box is activated again by the window manager after the box has gone, and
// the keys typed next must go to that box, not to the OK button pressed nor the dialog's first box.
TEST(Windows, TheFocusSetAfterAMessageBoxIsWhereTheNextKeysGo) {
    TProbeRun run("refusal");
    const TDesktop& desk = run.desk;
    const std::string& notes = run.notes;
    const TWindow main = run.Main();
    ASSERT_TRUE(main.Valid());
    for (const bool byMouse : {true, false}) {
        SCOPED_TRACE(byMouse ? "OK clicked" : "OK pressed by Enter on it");
        desk.Click(main, 220, 85); // "Refuse"
        const TWindow dialog = desk.WaitWindow("^Probe Refusal$", 30000);
        ASSERT_TRUE(dialog.Valid());
        ASSERT_TRUE(desk.WaitFocus("^Probe Refusal$", 10000));
        if (byMouse) {
            desk.Click(dialog, 80, 125);
        } else {
            desk.Keys("Tab Tab"); // from the first box past the second one to OK
            desk.Keys("space");
        }
        ASSERT_TRUE(desk.WaitFocus("^Warning$", 30000)) << desk.FocusTitle();
        desk.Screenshot(byMouse ? "refusal-message-click" : "refusal-message-key");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Probe Refusal$", 30000)) << desk.FocusTitle();
        desk.Shell("xdotool type --delay 60 xyz");
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Probe Refusal$", 30000));
        EXPECT_TRUE(WaitFor([&] { return Noted(notes, "refusal first 'filled' second 'xyz'"); }, 10000))
            << Notes(notes);
        std::ofstream(notes, std::ios::trunc).close();
    }
}

// Keys typed while the program is busy wait in the queue and are read after the user let go of Ctrl,
// Shift and Alt: the window's shortcut handler still reads each key with the modifiers it was typed with.
TEST(Windows, AKeyTypedAheadKeepsTheModifiersItWasTypedWith) {
    TProbeRun run("typeahead");
    const TDesktop& desk = run.desk;
    const std::string& notes = run.notes;
    const TWindow main = run.Main();
    ASSERT_TRUE(main.Valid());
    desk.Click(main, 220, 135); // "Busy"
    ASSERT_TRUE(WaitFor([&] { return Noted(notes, "busy"); }, 10000)) << Notes(notes);
    desk.Keys("ctrl+Home shift+End alt+End Home");
    EXPECT_TRUE(WaitFor([&] { return Noted(notes, "shortcut Home"); }, 20000)) << Notes(notes);
    EXPECT_EQ(Notes(notes), "busy\nshortcut Home ctrl\nshortcut End shift\nshortcut End alt\nshortcut Home\n");
}

// Ctrl+Enter typed in an editable grid while the program is busy is read after Ctrl was let go: the grid
// still leaves it to the window's Ctrl+Enter button, as it does a Ctrl+Enter read at once. Plain Enter
// stays the grid's.
TEST(Windows, ACtrlEnterTypedAheadInAGridStillPressesTheCtrlEnterButton) {
    test_support::TTempFolder home;
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/grid-typeahead", 2, 1366, 768);
    const std::string notes = home.Path() + "/notes.txt";
    TChild probe({GRID_PROBE, notes},
                 {{"DISPLAY", desk.Display()}, {"QT_QPA_PLATFORM", "xcb"}, {"TARVELIX_HOME", home.Path()}},
                 desk.Gallery() + "/probe.log");
    ASSERT_TRUE(desk.WaitWindow("^Grid Probe$", 60000).Valid());
    ASSERT_TRUE(desk.WaitFocus("^Grid Probe$", 30000)) << desk.FocusTitle();
    desk.Keys("ctrl+Return");
    ASSERT_TRUE(WaitFor([&] { return Noted(notes, "exit pressed"); }, 20000)) << Notes(notes);
    desk.Keys("F5 ctrl+Return");
    EXPECT_TRUE(WaitFor([&] { return Notes(notes).find("exit pressed\nbusy\nexit pressed\n") != std::string::npos; },
                        20000))
        << Notes(notes);
    desk.Screenshot("01-after-typed-ahead");
    EXPECT_EQ(Notes(notes).find("grid heard Enter ctrl"), std::string::npos) << Notes(notes);
}

// A window the user restores through the window manager (a double click on its title bar) is no longer
// maximised for the program, and where the user then drags it is its place: what the program saves of it
// in its settings when it closes is that place and its size, not the maximised state it was opened in.
// Maximised again the same way, it is saved maximised.
TEST(Windows, AWindowRestoredMovedOrMaximisedByTheUserClosesAsTheUserLeftIt) {
    TProbeRun run("maximised");
    const TDesktop& desk = run.desk;
    const std::string& notes = run.notes;
    const TWindow main = run.Main();
    ASSERT_TRUE(main.Valid());
    const auto isMaximised = [&](const TWindow& w) {
        return desk.Out("xprop -id " + w.id + " _NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_HORZ") !=
               std::string::npos;
    };
    // The place of the window's frame on the screen, as the window manager put it: the client area's place
    // less the frame's left and top edges.
    const auto frameAt = [&](const TWindow& w) {
        std::smatch m;
        const std::string extents = desk.Out("xprop -id " + w.id + " _NET_FRAME_EXTENTS");
        if (!std::regex_search(extents, m, std::regex("= (\\d+), (\\d+), (\\d+), (\\d+)"))) return std::string("unknown");
        const TWindow now = desk.Describe(w.id);
        return "L:" + std::to_string(now.x - std::stoi(m[1])) + ";T:" + std::to_string(now.y - std::stoi(m[3])) + ";";
    };
    // Opens the window maximised and restores it by a double click on its title bar.
    const auto openAndRestore = [&]() {
        desk.Click(main, 360, 135); // "Big"
        const TWindow big = desk.WaitWindow("^Probe Big$", 30000);
        if (!big.Valid() || !WaitFor([&] { return isMaximised(big); }, 10000)) return TWindow{};
        desk.Click(big.x + big.width / 2, big.y - 10, true);
        if (!WaitFor([&] { return !isMaximised(big); }, 10000)) return TWindow{};
        return desk.Named("^Probe Big$");
    };
    const auto closeBig = [&](const TWindow& big) {
        desk.Shell("xdotool windowfocus --sync " + big.id + " key alt+F4");
        return desk.WaitGone("^Probe Big$", 30000);
    };

    TWindow big = openAndRestore();
    ASSERT_TRUE(big.Valid());
    const std::string before = frameAt(big);
    desk.Drag(big.x + 60, big.y - 10, big.x + 140, big.y + 50);
    ASSERT_TRUE(WaitFor([&] { return frameAt(big) != before; }, 10000));
    const std::string moved = frameAt(big);
    big = desk.Named("^Probe Big$");
    desk.Screenshot("big-restored-and-moved");
    ASSERT_TRUE(closeBig(big));
    const std::string saved =
        moved + "W:" + std::to_string(big.width) + ";H:" + std::to_string(big.height) + ";";
    EXPECT_TRUE(WaitFor([&] { return Noted(notes, "big closed " + saved); }, 10000))
        << Notes(notes) << "the frame at " << moved;
    std::ofstream(notes, std::ios::trunc).close();

    ASSERT_TRUE(desk.WaitFocus("^Probe Main$", 30000));
    big = openAndRestore();
    ASSERT_TRUE(big.Valid());
    desk.Click(big.x + big.width / 2, big.y - 10, true);
    ASSERT_TRUE(WaitFor([&] { return isMaximised(big); }, 10000));
    desk.Screenshot("big-maximised-again");
    ASSERT_TRUE(closeBig(big));
    EXPECT_TRUE(WaitFor([&] { return Noted(notes, "big closed L:-1;T:-1;W:-1;H:-1;"); }, 10000))
        << Notes(notes);
}

} // namespace
} // namespace desktop_test
