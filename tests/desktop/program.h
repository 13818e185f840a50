#pragma once
// What the desktop roads share beside the desktop itself: the real program started on a home of its own,
// the rows it leaves in a diary read back through the engine, and the answers and clicks every road gives
// the program's windows.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "desktop/desktop.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_query.h"

namespace desktop_test {

// The main window's title.
inline const std::string kMain = "^Tarvelix\\.NET";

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
inline std::vector<std::string> Rows(const std::string& folder, const std::string& sql) {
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

// A click at a place of the newest visible window whose title matches, measured from its client area.
inline void ClickIn(const TDesktop& desk, const std::string& pattern, int dx, int dy, bool twice = false) {
    const TWindow w = desk.WaitWindow(pattern, 30000);
    ASSERT_TRUE(w.Valid()) << pattern;
    desk.Click(w, dx, dy, twice);
}

// Presses keys that open a window and waits for it to take the focus. On a loaded machine a window may
// take the focus from the window manager a moment before the program reads keys in it, and the keys are
// then lost: while the focus stays where it was, they are pressed again (a window that opens late takes
// the focus away, so it never gets them twice).
inline bool KeysUntilFocus(const TDesktop& desk, const std::string& keys, const std::string& pattern,
                           const std::string& from) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        desk.Keys(keys);
        if (desk.WaitFocus(pattern, attempt < 2 ? 10000 : 30000)) return true;
        const std::regex was(from);
        if (!std::regex_search(desk.FocusTitle(), was)) return false;
    }
    return false;
}

// Presses keys that open a window (a menu's item, say) until it shows: on a heavily loaded machine the
// keys may reach the program before the window manager has given the focus back, or the menu they open
// may show after its item's letter was read. Between tries Escape closes whatever menu was left open.
inline bool KeysUntilWindow(const TDesktop& desk, const std::string& keys, const std::string& pattern) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        desk.Keys(keys);
        if (WaitFor([&] { return desk.Named(pattern).Valid(); }, attempt < 2 ? 10000 : 30000)) return true;
        desk.Keys("Escape Escape");
    }
    return false;
}

// Waits for a report's own window (at least 600 wide) to be the only one whose title matches: its
// progress window, titled alike and narrower, shows first.
inline bool WaitReportWindow(const TDesktop& desk, const std::string& pattern, int timeoutMs) {
    return WaitFor(
        [&] {
            const std::vector<TWindow> found = desk.Windows(pattern);
            for (const TWindow& w : found)
                if (w.width >= 600) return found.size() == 1;
            return false;
        },
        timeoutMs);
}

// Answers a question box ("OK" beside the default "Cancel") with OK: Shift+Tab moves to it, Enter presses it.
inline void AnswerOK(const TDesktop& desk, const std::string& what) {
    ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no question for " << what << ": " << desk.FocusTitle();
    desk.Screenshot("question-" + what);
    desk.Keys("shift+Tab Return");
    EXPECT_TRUE(desk.WaitGone("^Tarvelix\\.NET$", 30000)) << what;
}

// What a command line printed.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The text of a PDF file (pdftotext).
inline std::string PdfText(const std::string& path) { return Capture("pdftotext " + Quote(path) + " - 2>/dev/null"); }

// Answers a question box that may come (a save question) with its default button.
inline void AnswerBoxIfAny(const TDesktop& desk, int timeoutMs) {
    if (desk.WaitWindow("^Tarvelix\\.NET$", timeoutMs).Valid()) {
        desk.Screenshot("question");
        desk.Keys("Return");
        desk.WaitGone("^Tarvelix\\.NET$", 20000);
    }
}

} // namespace desktop_test
