// The road of a new driving instructor on a real desktop: the program starts on an empty home under a
// window manager and is driven only by real keys and clicks. It makes and opens a diary, names the
// diary's instructor, adds a pupil with her address, books a lesson, lengthens it and moves it in the
// week grid, makes a cash invoice paid by typing into its Paid cell and a prepaid invoice printed to a
// PDF file, has a refund amount typed as "abc" refused, exports the cash flow to a workbook, drops the calendar from the menu, backs the diary up and
// restores the backup into the same home, then ends and starts again on the restored diary with
// everything there. Each step waits for what a user would see and saves a screenshot of the screen in the
// gallery; the diaries' rows are read back through the engine once the program has ended.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/program.h"
#include "support/temp_folder.h"

namespace desktop_test {
namespace {

// The "Printer" output of the print dialog, from its client area.
const int kPrintToPrinterX = 30, kPrintToPrinterY = 359;
// The Backup / Restore window's Backup and Restore buttons and its "Restore from" box, from its client area.
// openbox's close button on a window's title bar, from the client area's top right corner.
const int kCloseFromRight = 9, kCloseAbove = 11;
// The Instructor Profile's Street, Town and Home telephone boxes, from its client area.
const int kStreetX = 280, kStreetY = 218, kTownY = 247, kHomeTelX = 582, kHomeTelY = 187;
// The Application Options' "School name" box, from its client area.
const int kSchoolNameX = 520, kSchoolNameY = 263;
// The invoices window's Refund button on its details page, and the refund dialog's "Custom Refund" radio
// and amount box, from their client areas.
const int kRefundX = 64, kRefundY = 279, kCustomRefundX = 30, kCustomRefundY = 372, kRefundAmountX = 180,
          kRefundAmountY = 459;
const int kBackupX = 558, kBackupY = 249, kRestoreX = 558, kRestoreY = 425, kRestoreFromX = 300, kRestoreFromY = 298;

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

// The cells of a workbook's first sheet read by openpyxl, one row a line, cells parted by '|'.
std::string XlsxCells(const std::string& path) {
    const std::string script = "import openpyxl,sys\n"
                               "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                               "for r in ws.iter_rows(values_only=True):\n"
                               "    print('|'.join('' if c is None else str(c) for c in r))\n";
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return Capture(python + " -c " + Quote(script) + " " + Quote(path) + " 2>&1");
}

// Monday 0 to Sunday 6 of today (the program runs on UTC).
int TodayColumn() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return (utc.tm_wday + 6) % 7;
}

// What the road leaves in a diary, read through the engine: the named instructor, the pupil with her
// address allocated to him, the lesson at 11:00 for an hour and a half paid £23.00 in cash on its cash invoice, and the
// prepaid invoice of ten hours.
void ExpectEverythingKept(const std::string& diary) {
    SCOPED_TRACE(diary);
    ASSERT_TRUE(std::filesystem::exists(diary)) << "no diary folder";
    EXPECT_EQ(Rows(diary, "SELECT OvuID, Name1, Name2 FROM Instructors"), std::vector<std::string>{"1|Sam|Shaw"});
    EXPECT_EQ(Rows(diary, "SELECT Name1, Name2, Street, Town, AllocOVU FROM Pupils"),
              std::vector<std::string>{"Ann|Hill|5 Park Road|York|1"});
    EXPECT_EQ(Rows(diary, "SELECT LsnTime FROM Lessons"), std::vector<std::string>{"660"});
    auto number = [](const std::string& text) {
        try {
            return std::stod(text);
        } catch (...) {
            return -1.0;
        }
    };
    const auto paid = Rows(diary, "SELECT LsnDura, IFee FROM Groups");
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].substr(0, 3), "90|") << paid[0];
    EXPECT_DOUBLE_EQ(number(paid[0].substr(3)), 23.0) << paid[0];
    const auto invoices = Rows(diary, "SELECT PayKind, Amount FROM Invoices ORDER BY PayKind");
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_EQ(invoices[0].substr(0, 2), "0|");
    EXPECT_EQ(invoices[1].substr(0, 2), "1|");
    EXPECT_DOUBLE_EQ(number(invoices[1].substr(2)), 230.0) << invoices[1];
}

TEST(DesktopRoad, ANewInstructorMakesADiaryNamesHimselfAndFindsItAgain) {
    test_support::TTempFolder folder{"tarvelix-desktop"};
    const std::string home = folder.Path();
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/road");
    std::string restored;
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
        ASSERT_TRUE(KeysUntilWindow(desk, "alt+p i", "^Instructor Profile")) << "no instructor profile";
        ASSERT_TRUE(desk.WaitFocus("^Instructor Profile", 30000));
        ExpectOnScreen(desk.WaitWindow("^Instructor Profile"));
        desk.Type("Sam");
        desk.Keys("Tab");
        desk.Type("Shaw");
        // His street, town and home telephone are the school's address, printed on its reports.
        ClickIn(desk, "^Instructor Profile", kStreetX, kStreetY);
        desk.Type("12 High Street");
        ClickIn(desk, "^Instructor Profile", kStreetX, kTownY);
        desk.Type("Leeds");
        ClickIn(desk, "^Instructor Profile", kHomeTelX, kHomeTelY);
        desk.Type("0113 496 0000");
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
        // Her last name and address typed into the profile, each box reached by its caption's key; the
        // printed invoice is addressed to her there.
        desk.Keys("alt+l");
        desk.Type("Hill");
        desk.Keys("alt+s");
        desk.Type("5 Park Road");
        desk.Keys("alt+t");
        desk.Type("York");
        desk.Screenshot("07-pupil-profile");
        desk.Keys("alt+x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(desk.WaitGone("^Pupil Profile", 30000)) << "Exit did not close the pupil's profile";
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();

        // A lesson booked at the cursor (today at the start of the working day): Ctrl+Enter asks for the
        // booking of the selected pupil, and "Book all" books it.
        desk.Keys("ctrl+Return");
        ASSERT_TRUE(desk.WaitFocus("^Block Booking", 30000)) << desk.FocusTitle();
        desk.Screenshot("10-block-booking");
        ClickIn(desk, "^Block Booking", 212, 443);
        ASSERT_TRUE(desk.WaitGone("^Block Booking", 30000)) << "Book all left the booking open";
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        desk.Screenshot("11-lesson-booked");
        // The week grid: a time column, then seven days of 222 pixels; a quarter of an hour is 20 pixels
        // from 8:00 at 124 below the main window's client top.
        const int dayX = 46 + 222 * TodayColumn() + 110;
        auto rowY = [](int quarters) { return 124 + 20 * quarters + 10; };
        // Lengthened on its booking page: a double click opens it, the duration is typed, Exit keeps it.
        ClickIn(desk, kMain, dayX, rowY(2), true);
        ASSERT_TRUE(desk.WaitFocus("^Bookings", 30000)) << desk.FocusTitle();
        ClickIn(desk, "^Bookings", 284, 152);
        desk.Keys("ctrl+a");
        desk.Type("01:30");
        desk.Keys("Tab");
        desk.Screenshot("12-lesson-lengthened");
        ClickIn(desk, "^Bookings", 530, 570);
        ASSERT_TRUE(desk.WaitGone("^Bookings", 30000)) << "Exit left the booking page open";
        // Dragged towards 11:00 with Esc pressed before the button is let go: the drag ends with nothing
        // dropped and no question, and the lesson stays where it was (the next drag takes it from there).
        {
            const TWindow main = desk.WaitWindow(kMain);
            desk.Drag(main.x + dayX, main.y + rowY(2), main.x + dayX, main.y + rowY(12), true);
            EXPECT_FALSE(desk.WaitWindow("^Tarvelix\\.NET$", 4000).Valid()) << "a question after Esc in the drag";
            desk.Screenshot("13-drag-cancelled");
            AnswerBoxIfAny(desk, 100);
            EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        }
        // Moved by drag and drop to 11:00 on the same day, once the move is confirmed.
        {
            const TWindow main = desk.WaitWindow(kMain);
            desk.Drag(main.x + dayX, main.y + rowY(2), main.x + dayX, main.y + rowY(12));
        }
        AnswerOK(desk, "move");
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        desk.Screenshot("13-lesson-moved");

        // A cash invoice for the selected lesson (Shift+F6), paid in cash in the invoices window (Ctrl+F6):
        // "23" typed into the lesson's Paid cell is the payment, and the balance sheet shows it.
        desk.Keys("shift+F6");
        AnswerOK(desk, "cash-invoice");
        desk.Keys("ctrl+F6");
        ASSERT_TRUE(desk.WaitFocus("^Invoices", 30000)) << desk.FocusTitle();
        ClickIn(desk, "^Invoices", 653, 387);
        desk.Type("23");
        desk.Keys("Return");
        desk.Screenshot("14-paid-in-cash");
        ClickIn(desk, "^Invoices", 456, 19);
        // The sheet's own window (680 wide) once its progress window (titled alike) has gone.
        ASSERT_TRUE(WaitReportWindow(desk, "^Balance Sheet", 30000)) << "no balance sheet";
        ASSERT_TRUE(desk.WaitFocus("^Balance Sheet", 30000)) << desk.FocusTitle();
        desk.Screenshot("15-balance-sheet");
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Balance Sheet", 30000));
        ASSERT_TRUE(desk.WaitFocus("^Invoices", 30000)) << desk.FocusTitle();
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Invoices", 30000));
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();

        // A prepaid invoice (F6 opens the new invoice on its prepaid page; Enter creates it once
        // confirmed), which the invoices window then shows; Ctrl+P prints it to a PDF file the user names.
        // Settings > Application Options (Alt+E O): the school's name, typed into its box, heads the printed
        // reports; OK (the default button) keeps it.
        ASSERT_TRUE(KeysUntilWindow(desk, "alt+e o", "^Application Options")) << desk.FocusTitle();
        ASSERT_TRUE(desk.WaitFocus("^Application Options", 30000)) << desk.FocusTitle();
        ClickIn(desk, "^Application Options", kSchoolNameX, kSchoolNameY);
        desk.Keys("ctrl+a");
        desk.Type("Shaw Driving School");
        desk.Screenshot("16-school-name");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitGone("^Application Options", 30000)) << "OK left the options open";
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();

        desk.Keys("F6");
        ASSERT_TRUE(desk.WaitFocus("^New Invoice", 30000)) << desk.FocusTitle();
        desk.Screenshot("16-new-invoice-prepaid");
        desk.Keys("Return");
        AnswerOK(desk, "prepaid-invoice");
        ASSERT_TRUE(desk.WaitFocus("^Invoices", 30000)) << desk.FocusTitle();
        desk.Screenshot("17-prepaid-invoice");
        ASSERT_TRUE(KeysUntilFocus(desk, "ctrl+p", "^Print - Invoices", "^Invoices")) << desk.FocusTitle();
        ClickIn(desk, "^Print - Invoices", kPrintToPrinterX, kPrintToPrinterY);
        desk.Screenshot("18-print");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Save the report as a PDF file", 30000)) << desk.FocusTitle();
        desk.Screenshot("19-pdf-file");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "not told where the PDF went: " << desk.FocusTitle();
        desk.Screenshot("20-pdf-saved");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Invoices", 30000)) << desk.FocusTitle();

        // A refund of the prepaid invoice, of a custom amount typed as "abc": OK refuses it and the dialog
        // stays open on it; Cancel then refunds nothing (the invoices are checked after the program ends).
        ClickIn(desk, "^Invoices", kRefundX, kRefundY);
        ASSERT_TRUE(desk.WaitFocus("^Refund( |$)", 30000)) << "no refund dialog: " << desk.FocusTitle();
        ExpectOnScreen(desk.WaitWindow("^Refund( |$)"));
        ClickIn(desk, "^Refund( |$)", kCustomRefundX, kCustomRefundY);
        ClickIn(desk, "^Refund( |$)", kRefundAmountX, kRefundAmountY);
        desk.Keys("ctrl+a");
        desk.Keys("Delete");
        // The letters are refused as they are typed (the box stays empty), and OK refuses the empty box.
        desk.Type("abc");
        desk.Keys("Return");
        // The refusal: the reason under the amount (pictured while it shows), no success box, the dialog
        // still open with the keys.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        desk.Screenshot("20b-refund-refused");
        EXPECT_FALSE(desk.WaitWindow("^Tarvelix\\.NET$", 3000).Valid()) << "the refund was taken";
        EXPECT_TRUE(desk.WaitFocus("^Refund( |$)", 10000)) << desk.FocusTitle();
        // The first Esc takes the refused text back and keeps the dialog; the second one cancels it.
        desk.Keys("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_TRUE(desk.WaitFocus("^Refund( |$)", 10000)) << "the first Esc closed the refund dialog";
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Refund( |$)", 30000)) << "Cancel left the refund dialog open";
        ASSERT_TRUE(desk.WaitGone("^Invoices", 30000));
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        const std::string pdf = home + "Common Files/Output/Pdf/Invoices.pdf";
        ASSERT_TRUE(std::filesystem::exists(pdf)) << "no PDF at " << pdf;
        const std::string printed = PdfText(pdf);
        for (const char* part : {"Shaw Driving School", "12 High Street, Leeds", "Tel: 0113 496 0000", "Invoice To:",
                                 "Ann Hill", "5 Park Road", "York", "Sam Shaw", "Prepaid", "230.00"})
            EXPECT_NE(printed.find(part), std::string::npos) << part << " not in the PDF:\n" << printed;

        // The cash flow (Shift+F7 asks how to generate it) exported to a workbook from its spreadsheet
        // button; the export dialog opens in front of the cash flow and Enter starts it.
        desk.Keys("shift+F7");
        ASSERT_TRUE(desk.WaitFocus("^Generate Cash Flow", 30000)) << desk.FocusTitle();
        desk.Keys("Return");
        // The report's own window once its progress window (titled alike) has gone.
        ASSERT_TRUE(WaitReportWindow(desk, "^Cash Flow", 60000)) << "no cash flow";
        ASSERT_TRUE(desk.WaitFocus("^Cash Flow", 30000)) << desk.FocusTitle();
        desk.Screenshot("21-cash-flow");
        {
            const TWindow flow = desk.WaitWindow("^Cash Flow");
            desk.Click(flow, flow.width - 23, 17);
        }
        ASSERT_TRUE(desk.WaitFocus("^Microsoft Excel Export", 30000)) << desk.FocusTitle();
        EXPECT_TRUE(desk.WaitTop("^Microsoft Excel Export", 10000)) << "the export opened behind " << desk.TopTitle();
        desk.Screenshot("22-excel-export");
        desk.Keys("Return");
        const std::string office = home + "Common Files/Output/Office/";
        auto workbook = [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(office, ec))
                if (e.path().extension() == ".xlsx") return e.path().string();
            return std::string();
        };
        ASSERT_TRUE(WaitFor([&] { return !workbook().empty(); }, 30000)) << "no workbook in " << office;
        AnswerBoxIfAny(desk, 5000);
        ASSERT_TRUE(desk.WaitFocus("^Cash Flow", 30000)) << desk.FocusTitle();
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Cash Flow", 30000));
        const std::string cells = XlsxCells(workbook());
        // The cash invoice is the lesson lengthened to 01:30 at £23 an hour: £34.50, and £230 prepaid.
        for (const char* part : {"Ann", "Cash Invoice", "Prepaid Invoice", "34.5", "264.5"})
            EXPECT_NE(cells.find(part), std::string::npos) << part << " not in the workbook:\n" << cells;

        // Navigate > Set Date (Alt+G D) drops the calendar as F12 does; a click elsewhere closes it, and so
        // does Esc.
        EXPECT_TRUE(KeysUntilWindow(desk, "alt+g d", "^Select Date")) << "Set Date showed no calendar";
        desk.Screenshot("08-set-date");
        desk.Click(800, 960);
        EXPECT_TRUE(desk.WaitGone("^Select Date", 10000)) << "the calendar stays";
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        EXPECT_TRUE(KeysUntilWindow(desk, "F12", "^Select Date")) << "F12 showed no calendar";
        ASSERT_TRUE(desk.WaitFocus("^Select Date", 30000)) << desk.FocusTitle();
        desk.Keys("Escape");
        EXPECT_TRUE(desk.WaitGone("^Select Date", 10000)) << "Esc left the calendar open";

        // File > Backup (Alt+F B): the open diary is copied into the home's backup folder once confirmed,
        // and the run's summary says it counted no error.
        ASSERT_TRUE(KeysUntilWindow(desk, "alt+f b", "^Backup / Restore")) << desk.FocusTitle();
        ASSERT_TRUE(desk.WaitFocus("^Backup / Restore", 30000)) << desk.FocusTitle();
        desk.Screenshot("23-backup-window");
        ClickIn(desk, "^Backup / Restore", kBackupX, kBackupY);
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no confirmation: " << desk.FocusTitle();
        desk.Screenshot("24-backup-confirm");
        desk.Keys("shift+Tab Return");
        // The copy is done once its status file is written beside it; its summary box follows.
        const std::string backups = home + "Common Files/Backups";
        auto backup = [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(backups, ec))
                if (std::filesystem::exists(e.path() / "BackupStatus.txt")) return e.path().filename().string();
            return std::string();
        };
        ASSERT_TRUE(WaitFor([&] { return !backup().empty(); }, 60000)) << "no backup in " << backups;
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no summary: " << desk.FocusTitle();
        desk.Screenshot("25-backup-done");
        desk.Keys("Return");
        const bool back = desk.WaitFocus("^Backup / Restore", 30000);
        desk.Screenshot("26-backup-after");
        ASSERT_TRUE(back) << "the keys did not come back to the backup window: " << desk.FocusTitle();

        // The restore of that backup into the same home: its name typed into "Restore from", Restore
        // confirmed; the restored diary gets the backup's name and opens. No re-audit.
        ClickIn(desk, "^Backup / Restore", kRestoreFromX, kRestoreFromY);
        desk.Type(backup());
        ClickIn(desk, "^Backup / Restore", kRestoreX, kRestoreY);
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no confirmation: " << desk.FocusTitle();
        desk.Screenshot("27-restore-confirm");
        desk.Keys("shift+Tab Return");
        restored = home + "Data/" + backup();
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(restored + "/BackupStatus.txt"); }, 60000))
            << "no restored diary at " << restored;
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no summary: " << desk.FocusTitle();
        desk.Screenshot("28-restore-done");
        desk.Keys("Return");
        // "Would you like to re-audit newly restored diary?": No (its default).
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no re-audit question: " << desk.FocusTitle();
        desk.Screenshot("29-reaudit-question");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Backup / Restore", 30000)) << desk.FocusTitle();
        // The backup window closed by the window manager's close button, as a user may (its status log goes
        // with it, or is closed by its own button): the menu bar still opens (Navigate > Set Date drops its
        // calendar).
        desk.Screenshot("30-before-closing");
        for (const char* pattern : {"^Backup / Restore", "^Restore"}) {
            const TWindow w = desk.Named(pattern);
            if (std::string(pattern) == "^Restore" && !w.Valid()) continue;
            ASSERT_TRUE(w.Valid()) << pattern;
            desk.Click(w.x + w.width - kCloseFromRight, w.y - kCloseAbove);
            ASSERT_TRUE(WaitFor([&] { return !desk.Named(pattern).Valid(); }, 30000))
                << pattern << " stays after its close button";
        }
        ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        EXPECT_TRUE(KeysUntilWindow(desk, "alt+g d", "^Select Date")) << "the menu bar no longer opens";
        desk.Screenshot("31-menu-after-closing");
        desk.Click(800, 960);
        EXPECT_TRUE(desk.WaitGone("^Select Date", 10000)) << "the calendar stays";
        const std::string title = "\\[Diary: " + backup() + "\\]";
        EXPECT_TRUE(desk.WaitWindow(kMain + ".*" + std::regex_replace(title, std::regex("\\."), "\\."), 30000).Valid())
            << "the restored diary is not open";
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        desk.Screenshot("32-restored-open");

        desk.Keys("alt+f x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
    }
    ExpectEverythingKept(home + "Data/My Diary");

    // The second start opens the restored diary, the last one open, at once, with no question and no
    // error window; everything is there.
    {
        TProgram program(desk, home);
        const std::string name = std::filesystem::path(restored).filename().string();
        const TWindow main = desk.WaitWindow(kMain + ".*\\[Diary: " + std::regex_replace(name, std::regex("\\."), "\\.") + "\\]");
        ASSERT_TRUE(main.Valid()) << "the restored diary did not open again";
        ExpectOnScreen(main);
        EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
        EXPECT_TRUE(desk.Windows("^Errors|^Create New Diary").empty());
        EXPECT_TRUE(WaitFor([&] { return Untitled(desk).empty(); }, 30000)) << "the start page stays";
        desk.Screenshot("09-second-start");
        desk.Keys("alt+f x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
    }
    ExpectEverythingKept(restored);
}

// Without user accounts Log Off (Ctrl+F12) asks nobody to log on: it closes the other windows (the year
// calendar here), reopens the diary and shows the main window again at once, which takes the keys.
TEST(DesktopRoad, LogOffWithoutAccountsShowsTheDiaryAgainWithoutALogOn) {
    test_support::TTempFolder folder{"tarvelix-desktop"};
    const std::string home = folder.Path();
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/logoff");
    TProgram program(desk, home);
    ASSERT_TRUE(desk.WaitWindow("^Create New Diary").Valid()) << "no new-diary dialog";
    ASSERT_TRUE(desk.WaitFocus("^Create New Diary", 30000)) << desk.FocusTitle();
    desk.Type("My Diary");
    desk.Keys("Return");
    ASSERT_TRUE(desk.WaitWindow(kMain + ".*\\[Diary: My Diary\\]").Valid()) << "the diary did not open";
    ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
    ASSERT_TRUE(KeysUntilWindow(desk, "ctrl+y", "^Year Calendar")) << "no year calendar";
    // The calendar took the focus; a click on the main window's title bar gives it back.
    const TWindow main = desk.WaitWindow(kMain);
    desk.Click(main, main.width / 2, -kCloseAbove);
    ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
    desk.Screenshot("01-before-log-off");
    desk.Keys("ctrl+F12");
    EXPECT_TRUE(desk.WaitGone("^Year Calendar", 30000)) << "Log Off did not close the other windows";
    EXPECT_TRUE(desk.WaitWindow(kMain + ".*\\[Diary: My Diary\\]", 30000).Valid()) << "the diary is not shown again";
    EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
    // Nothing asks for a log-on, now or a moment later.
    desk.Shell("xdotool sleep 2");
    desk.Screenshot("02-after-log-off");
    EXPECT_TRUE(desk.Windows("^Password$").empty()) << "a log-on prompt under free access";
    EXPECT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
    // The window works on: the calendar opens again by its key.
    EXPECT_TRUE(KeysUntilWindow(desk, "ctrl+y", "^Year Calendar")) << "the main window took no keys after the log-off";
    desk.Click(main, main.width / 2, -kCloseAbove);
    ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle();
    desk.Keys("alt+f x");
    AnswerBoxIfAny(desk, 3000);
    EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
}

// A home whose diary users are in force: the log-on comes first. A question asked in the middle of it
// (Esc asks whether to leave, and the answer is No) gives the keys back to the box the user was typing in,
// so the log-on goes on by the keyboard.
TEST(DesktopRoad, TheLogOnGoesOnByTheKeyboardAfterTheQuestionToLeave) {
    test_support::TTempFolder folder{"tarvelix-desktop"};
    const std::string home = folder.Path();
    // The users file as the administration dialog writes it: free access off and the operator "Mary"
    // with the password "abc123", each line in the program's own text coding.
    std::ofstream(home + "mua", std::ios::binary) << "T8HRv/UpYhNtMxkOcBq3eQdn6l5b9Fgm7LAW+jEaDrzVfJ1ZuKi4GPS2XswC0IoydGlilde7cdxWlnx4n3Gu\r\n"
                                                     "7zoYGMhDVaPBwCriXvy8E9ZlgL0kU3FxK1jJqdneQbO4I5T6fRt/uWmHps2Sc+NAUn+63YWR3Zdj3h9tkef/\r\n"
                                                     "9LqW7AxHFp+UTrtvy6aQczDmk1X/oIEYMdZBb5lh2iVgnjSfReG4w3Cs8u0NJPKOQDAGEQ3dklTeTBrJTM==\r\n";
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/logon");
    TProgram program(desk, home);
    ASSERT_TRUE(desk.WaitWindow("^Password$").Valid()) << "no log-on";
    ASSERT_TRUE(desk.WaitFocus("^Password$", 30000)) << desk.FocusTitle();
    desk.Type("x");
    desk.Keys("Escape");
    ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no question to leave: " << desk.FocusTitle();
    desk.Screenshot("01-leave-question");
    desk.Keys("Escape");
    ASSERT_TRUE(desk.WaitFocus("^Password$", 30000)) << desk.FocusTitle();
    desk.Type("Mary");
    desk.Keys("Tab");
    desk.Type("abc123");
    desk.Keys("Return");
    const TWindow next = desk.WaitWindow("^Create New Diary", 60000);
    desk.Screenshot("02-after-log-on");
    ASSERT_TRUE(next.Valid()) << "the log-on did not go on: "
                              << desk.Out("xdotool search --onlyvisible --name . getwindowname %@");
    ASSERT_TRUE(desk.WaitFocus("^Create New Diary", 30000));
    desk.Type("Logged");
    desk.Keys("Return");
    EXPECT_TRUE(desk.WaitWindow(kMain + ".*\\[User: Mary\\]").Valid())
        << desk.Out("xdotool search --onlyvisible --name . getwindowname %@");
}

} // namespace
} // namespace desktop_test
