// The road of a driving school's office on a real desktop of 1366x768, driven only by real keys and clicks:
// a new diary gets four instructors and pupils whose names carry apostrophes, hyphens and accents; the
// week gets a late lesson, a clash the booking refuses and a lesson booked again elsewhere, while a
// mistyped start date is refused; one pupil pays in advance and is refunded part of it, and the balance
// sheet printed to a PDF file shows what is left; the week is printed to a PDF file and read back as
// text. Every window the road opens must lie whole inside the screen. A second day at the office drags,
// edits and pays lessons and backs up the diary served by the database server. The diary's rows are read
// back through the engine once the program has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop/program.h"
#include "support/temp_folder.h"

namespace desktop_test {
namespace {

const int kWidth = 1366, kHeight = 768;
// Block Booking: its "Starting Date" box and its "Book all" button, from its client area (the time box has
// the keys when it opens).
const int kStartDateX = 167, kStartDateY = 123, kBookAllX = 213, kBookAllY = 444;
// The preview of a booking that clashes: its Cancel button.
const int kPreviewCancelX = 372, kPreviewCancelY = 452;
// Invoices (on an invoice's details): the Refund button; on any page, the Balance Sheet button.
const int kRefundX = 64, kRefundY = 279, kBalanceSheetX = 457, kBalanceSheetY = 15;
// Refund: the "Custom Refund" choice, the amount box and OK.
const int kCustomRefundX = 23, kCustomRefundY = 371, kRefundAmountX = 190, kRefundAmountY = 458, kRefundOKX = 377,
          kRefundOKY = 516;
// A report's print dialog: the "Printer" output.
const int kReportPrinterX = 30, kReportPrinterY = 353;
// The main window's print button, from the client area's top right corner.
const int kPrintWeekFromRight = 93, kPrintWeekY = 38;

// A window of the program must lie whole inside the screen: its title bar and menu included.
void ExpectInside(const TWindow& w) {
    EXPECT_TRUE(w.Valid());
    EXPECT_GE(w.x, 0) << w.title;
    EXPECT_GE(w.y, 0) << w.title;
    EXPECT_LE(w.x + w.width, kWidth) << w.title << " runs off the right of the screen";
    EXPECT_LE(w.y + w.height, kHeight) << w.title << " runs off the bottom of the screen";
}

// Waits for the focused window to be the one whose title matches, checks it lies inside the screen and
// takes its screenshot.
void Opened(const TDesktop& desk, const std::string& pattern, const std::string& shot) {
    ASSERT_TRUE(desk.WaitFocus(pattern, 30000)) << "expected " << pattern << ", the keys are in " << desk.FocusTitle();
    ExpectInside(desk.WaitWindow(pattern, 10000));
    desk.Screenshot(shot);
}

// Binds the accented letters of the pupils' names to two keys of the desktop's keyboard that carry
// nothing, before the program starts: typed, each is then a key of the keyboard like any other. Left to
// itself xdotool binds a spare key for each such letter and unbinds it at once, and a loaded program
// that reads the keyboard's map late finds the key bound to nothing and loses the letter.
void BindAccents(const TDesktop& desk) {
    const int status = desk.Shell("python3 - <<'PY'\n"
                                  "import ctypes\n"
                                  "x = ctypes.CDLL('libX11.so.6')\n"
                                  "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                                  "x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)\n"
                                  "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
                                  "lo, hi, n = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()\n"
                                  "x.XDisplayKeycodes(d, ctypes.byref(lo), ctypes.byref(hi))\n"
                                  "free = [c for c in range(hi.value, lo.value - 1, -1)\n"
                                  "        if not any(x.XGetKeyboardMapping(d, c, 1, ctypes.byref(n))[i] for i in range(n.value))]\n"
                                  "# aacute and Aacute, idiaeresis and Idiaeresis\n"
                                  "for code, syms in zip(free, ((0xE1, 0xC1), (0xEF, 0xCF))):\n"
                                  "    x.XChangeKeyboardMapping(d, code, 2, (ctypes.c_ulong * 2)(*syms), 1)\n"
                                  "x.XSync(d, 0)\n"
                                  "PY");
    ASSERT_EQ(status, 0) << "the accented letters were not bound to keys";
}

// Back on the main window once the others have closed.
void BackToMain(const TDesktop& desk) { ASSERT_TRUE(desk.WaitFocus(kMain, 30000)) << desk.FocusTitle(); }

// Profiles > Select Pupil (F3): the list's search box finds the pupil by the start of her name.
void SelectPupil(const TDesktop& desk, const std::string& start, const std::string& shot) {
    desk.Keys("F3");
    Opened(desk, "^Pupils List", shot);
    desk.Type(start);
    desk.Keys("Return");
    ASSERT_TRUE(desk.WaitGone("^Pupils List", 30000));
    BackToMain(desk);
}

// Ctrl+Enter asks for the booking of the selected pupil with the current instructor at the cursor's day;
// the time is typed over the one offered.
void OpenBooking(const TDesktop& desk, const std::string& time, const std::string& shot) {
    desk.Keys("ctrl+Return");
    Opened(desk, "^Block Booking", shot);
    desk.Type(time);
}

// Today as the diary's date boxes take it (dd/mm/yyyy; the program runs on UTC).
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &utc);
    return text;
}

// The first line of a text that holds the part, or an empty text.
std::string Line(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    if (at == std::string::npos) return std::string();
    const std::size_t start = text.rfind('\n', at), end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

// The last sum of money of a line ("-£50.00" gives -50); NaN when it holds none.
double LastPounds(const std::string& line) {
    const std::size_t pound = line.rfind("\xC2\xA3");
    if (pound == std::string::npos) return std::nan("");
    const double value = std::strtod(line.c_str() + pound + 2, nullptr);
    return pound > 0 && line[pound - 1] == '-' ? -value : value;
}

TEST(SchoolOfficeRoad, AnOfficeBooksAWeekForFourInstructorsAndRefundsPartOfAPrepayment) {
    test_support::TTempFolder folder{"tarvelix-school"};
    const std::string home = folder.Path();
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/school", 1, kWidth, kHeight);
    BindAccents(desk);
    {
        TProgram program(desk, home);
        Opened(desk, "^Create New Diary", "01-new-diary");
        desk.Type("Office");
        desk.Keys("Return");
        const TWindow main = desk.WaitWindow(kMain + ".*\\[Diary: Office\\]");
        ASSERT_TRUE(main.Valid()) << "the diary did not open";
        ExpectInside(main);
        BackToMain(desk);

        // The diary's first instructor is named in his profile; three more come from Profiles > New
        // Instructor (Shift+F2), each profile closed by Exit.
        ASSERT_TRUE(KeysUntilWindow(desk, "alt+p i", "^Instructor Profile")) << desk.FocusTitle();
        Opened(desk, "^Instructor Profile", "02-first-instructor");
        desk.Type("Sam");
        desk.Keys("Tab");
        desk.Type("Shaw");
        desk.Keys("alt+x");
        AnswerBoxIfAny(desk, 3000);
        ASSERT_TRUE(desk.WaitGone("^Instructor Profile", 30000));
        BackToMain(desk);
        const std::vector<std::pair<std::string, std::string>> instructors = {
            {"Raj", "Patel"}, {"Ewa", "Nowak"}, {"Tom", "Reid"}};
        for (const auto& [first, last] : instructors) {
            desk.Keys("shift+F2");
            Opened(desk, "^Add new instructor", "03-new-instructor-" + first);
            desk.Type(first);
            desk.Keys("Tab");
            desk.Type(last);
            desk.Keys("Return");
            Opened(desk, "^Instructor Profile", "04-instructor-" + first);
            desk.Keys("alt+x");
            AnswerBoxIfAny(desk, 3000);
            ASSERT_TRUE(desk.WaitGone("^Instructor Profile", 30000));
            BackToMain(desk);
        }

        // Three pupils (Shift+F3), each allocated to the current instructor (Tom Reid, the last made) and
        // given her last name in her profile.
        const std::vector<std::pair<std::string, std::string>> pupils = {
            {"Siobhán", "O'Neill"}, {"Mary", "Smith-Jones"}, {"Anaïs", "Hart"}};
        for (const auto& [first, last] : pupils) {
            desk.Keys("shift+F3");
            Opened(desk, "^New Pupil", "05-new-pupil-" + last);
            desk.Type(first);
            desk.Keys("Return");
            Opened(desk, "^Allocate Instructor", "06-allocate-" + last);
            desk.Keys("Return");
            Opened(desk, "^Pupil Profile", "07-pupil-" + last);
            desk.Keys("alt+l");
            desk.Type(last);
            desk.Keys("alt+x");
            AnswerBoxIfAny(desk, 3000);
            ASSERT_TRUE(desk.WaitGone("^Pupil Profile", 30000));
            BackToMain(desk);
        }

        // A late lesson for Siobhán today at 19:30. A start date that does not exist is typed first: the box
        // refuses it and keeps the keys until today's date is typed over it.
        SelectPupil(desk, "Sio", "08-select-siobhan");
        OpenBooking(desk, "19:30", "09-booking-late");
        ClickIn(desk, "^Block Booking", kStartDateX, kStartDateY);
        desk.Keys("ctrl+a");
        desk.Type("31/02/2026");
        desk.Keys("Tab");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        desk.Screenshot("10-wrong-date-refused");
        desk.Keys("ctrl+a");
        desk.Type(Today());
        desk.Keys("Tab");
        // The first click may only close the note that says so.
        ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        if (!desk.WaitGone("^Block Booking", 5000)) ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        ASSERT_TRUE(desk.WaitGone("^Block Booking", 30000)) << "Book all left the booking open";
        BackToMain(desk);

        // Mary at the same time with the same instructor clashes: the preview shows the overlap, books
        // nothing and says so; cancelled, she is booked at 10:00 instead.
        SelectPupil(desk, "Mary", "11-select-mary");
        OpenBooking(desk, "19:30", "12-booking-clash");
        ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        // The preview opens under a note of the one lesson left unbooked because it overlaps.
        Opened(desk, "^Tarvelix\\.NET$", "13-clash-told");
        desk.Keys("Return");
        Opened(desk, "^Lessons List", "13-clash-preview");
        ClickIn(desk, "^Lessons List", kPreviewCancelX, kPreviewCancelY);
        ASSERT_TRUE(desk.WaitGone("^Lessons List", 30000));
        BackToMain(desk);
        OpenBooking(desk, "10:00", "14-booking-moved");
        ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        ASSERT_TRUE(desk.WaitGone("^Block Booking", 30000));
        BackToMain(desk);
        SelectPupil(desk, "Ana", "15-select-anais");
        OpenBooking(desk, "12:00", "16-booking-anais");
        ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        ASSERT_TRUE(desk.WaitGone("^Block Booking", 30000));
        BackToMain(desk);
        desk.Screenshot("17-week-booked");

        // Siobhán's prepaid invoice of ten hours (F6 opens it on the prepaid page; Enter creates it once
        // confirmed), then £50 of it refunded from the invoice's Refund button.
        SelectPupil(desk, "Sio", "18-select-siobhan");
        desk.Keys("F6");
        Opened(desk, "^New Invoice", "19-prepaid-invoice");
        desk.Keys("Return");
        AnswerOK(desk, "prepaid-invoice");
        Opened(desk, "^Invoices", "20-invoice-details");
        ClickIn(desk, "^Invoices", kRefundX, kRefundY);
        Opened(desk, "^Refund", "21-refund");
        ClickIn(desk, "^Refund", kCustomRefundX, kCustomRefundY);
        ClickIn(desk, "^Refund", kRefundAmountX, kRefundAmountY);
        desk.Keys("ctrl+a");
        desk.Type("50");
        desk.Keys("Tab");
        desk.Screenshot("22-refund-amount");
        ClickIn(desk, "^Refund", kRefundOKX, kRefundOKY);
        // "Refund has been successfully created".
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no word of the refund: " << desk.FocusTitle();
        ExpectInside(desk.WaitWindow("^Tarvelix\\.NET$", 10000));
        desk.Screenshot("23-refund-made");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitGone("^Refund", 30000));
        AnswerBoxIfAny(desk, 2000);
        if (!desk.WaitFocus(kMain, 5000)) {
            desk.Keys("Escape");
            ASSERT_TRUE(desk.WaitGone("^Invoices", 30000));
        }
        BackToMain(desk);

        // The balance sheet from the invoices window (Ctrl+F6), printed to a PDF file.
        desk.Keys("ctrl+F6");
        Opened(desk, "^Invoices", "24-invoice-list");
        ClickIn(desk, "^Invoices", kBalanceSheetX, kBalanceSheetY);
        // The sheet's own window once its progress window (titled alike) has gone.
        ASSERT_TRUE(WaitReportWindow(desk, "^Balance Sheet", 60000)) << "no balance sheet";
        ASSERT_TRUE(desk.WaitFocus("^Balance Sheet", 30000)) << desk.FocusTitle();
        Opened(desk, "^Balance Sheet", "25-balance-sheet");
        ASSERT_TRUE(KeysUntilFocus(desk, "ctrl+p", "^Print - Balance Sheet", "^Balance Sheet")) << desk.FocusTitle();
        Opened(desk, "^Print - Balance Sheet", "26-print-balance");
        ClickIn(desk, "^Print - Balance Sheet", kReportPrinterX, kReportPrinterY);
        desk.Keys("Return");
        Opened(desk, "^Save the report as a PDF file", "27-balance-pdf");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "not told where the PDF went: " << desk.FocusTitle();
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Balance Sheet", 30000)) << desk.FocusTitle();
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Balance Sheet", 30000));
        ASSERT_TRUE(desk.WaitFocus("^Invoices", 30000)) << desk.FocusTitle();
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Invoices", 30000));
        BackToMain(desk);

        // The week printed from the toolbar's print button to the "PDF file" printer.
        {
            const TWindow w = desk.WaitWindow(kMain);
            desk.Click(w, w.width - kPrintWeekFromRight, kPrintWeekY);
        }
        Opened(desk, "^Print", "28-print-week");
        desk.Keys("Return");
        // The program then hands the file to the desktop's PDF viewer; without one it says so.
        AnswerBoxIfAny(desk, 10000);
        BackToMain(desk);
        desk.Screenshot("29-week-printed");

        desk.Keys("alt+f x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
    }

    // The balance sheet read back from its PDF as text, row by row: the prepayment of ten hours at the
    // default rate of £23.00, the £50 refunded, and the credit left, which the road works out by hand.
    const std::string pdfs = home + "Common Files/Output/Pdf/";
    // The sheet handed to a pupil names the pupil, in its title and in its file's name.
    std::string sheetFile;
    for (const auto& entry : std::filesystem::directory_iterator(pdfs))
        if (entry.path().filename().string().rfind("Balance Sheet - Pupil ", 0) == 0) sheetFile = entry.path().string();
    ASSERT_FALSE(sheetFile.empty()) << "no PDF of the balance sheet in " << pdfs;
    EXPECT_NE(sheetFile.find("Siobh\xC3\xA1n"), std::string::npos) << sheetFile;
    const std::string sheet = Capture("pdftotext -layout " + Quote(sheetFile) + " - 2>/dev/null");
    EXPECT_NE(sheet.find("Balance Sheet - Pupil: "), std::string::npos) << sheet;
    const double paid = LastPounds(Line(sheet, "Invoice \xE2\x94\x82 Prepaid")),
                 back = LastPounds(Line(sheet, "Invoice \xE2\x94\x82 Refund"));
    EXPECT_DOUBLE_EQ(paid, 230.0) << sheet;
    EXPECT_DOUBLE_EQ(back, -50.0) << sheet;
    EXPECT_DOUBLE_EQ(LastPounds(Line(sheet, "Credit:")), paid + back) << sheet;
    // Siobhán's lesson at 19:30 is to be paid in cash, so it is outstanding beside the credit.
    EXPECT_DOUBLE_EQ(LastPounds(Line(sheet, "Outstanding:")), 23.0) << sheet;

    // The week's PDF, named after the instructor and the week's Monday.
    std::string week;
    for (const auto& entry : std::filesystem::directory_iterator(pdfs))
        if (entry.path().filename().string().rfind("Tom Reid - ", 0) == 0) week = entry.path().string();
    ASSERT_FALSE(week.empty()) << "no PDF of the week in " << pdfs;
    std::ifstream file(week, std::ios::binary);
    std::string start(5, '\0');
    file.read(start.data(), 5);
    EXPECT_EQ(start, "%PDF-");
    // Its texts are text: a reader finds the instructor and the pupils booked this week.
    const std::string printed = Capture("pdftotext -layout " + Quote(week) + " - 2>/dev/null");
    for (const char* words : {"Tom Reid", "Hart", "Smith-Jones", "O'Neill"})
        EXPECT_NE(printed.find(words), std::string::npos) << words << "\n" << printed;

    const std::string diary = home + "Data/Office";
    EXPECT_EQ(Rows(diary, "SELECT OvuID, Name1, Name2 FROM Instructors ORDER BY OvuID"),
              (std::vector<std::string>{"1|Sam|Shaw", "2|Raj|Patel", "3|Ewa|Nowak", "4|Tom|Reid"}));
    // The diary keeps its texts in its own character set, where "ë" and "á" are one byte each.
    EXPECT_EQ(Rows(diary, "SELECT Name2, Name1, AllocOVU FROM Pupils ORDER BY Name2"),
              (std::vector<std::string>{"Hart|Ana\xEFs|4", "O'Neill|Siobh\xE1n|4", "Smith-Jones|Mary|4"}));
    // Three lessons of Tom Reid's today, none on the refused date, the clash not booked: each lesson's
    // pupil is found through its group row.
    auto pairs = [&](const std::string& sql) {
        std::map<std::string, std::string> found;
        for (const std::string& row : Rows(diary, sql)) found[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
        return found;
    };
    std::map<std::string, std::string> names = pairs("SELECT SID, Name1 FROM Pupils"),
                                       pupilOf = pairs("SELECT LsnSID, PupSID FROM Groups");
    std::vector<std::string> lessons;
    for (const std::string& row : Rows(diary, "SELECT LsnTime, OvuID, SID FROM Lessons WHERE LsnDate = CURRENT_DATE "
                                              "ORDER BY LsnTime")) {
        const std::size_t bar = row.rfind('|');
        lessons.push_back(row.substr(0, bar) + "|" + names[pupilOf[row.substr(bar + 1)]]);
    }
    EXPECT_EQ(lessons, (std::vector<std::string>{"600|4|Mary", "720|4|Ana\xEFs", "1170|4|Siobh\xE1n"}));
    EXPECT_EQ(Rows(diary, "SELECT COUNT(*) FROM Lessons"), std::vector<std::string>{"3"});
    const auto invoices = Rows(diary, "SELECT PayKind, Amount FROM Invoices ORDER BY PayKind");
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_EQ(invoices[0].substr(0, 2), "1|") << invoices[0];
    EXPECT_EQ(invoices[1].substr(0, 2), "4|") << invoices[1];
}


// The week grid of the main window at 1366x768: the first day's column and each day's width, and the top
// of 8:00 with a quarter of an hour's height, from the main window's client area.
const int kGridDayX = 47, kGridDayWidth = 186, kGridTop = 124, kGridQuarter = 20;
// The booking page: the pupils grid's "Paid (if cash)" and "DSA Mark" cells of the first row, and the
// mark "3 - Prompted" in the mark's dropped list, from its client area.
const int kPaidCellX = 389, kPaidCellY = 271, kMarkCellX = 470, kMarkCellY = 271, kMarkThreeX = 499,
          kMarkThreeY = 338;
// The File menu's "Open from Server" once the menu is open, from the main window's client area.
const int kOpenFromServerX = 107, kOpenFromServerY = 67;
// "Logon to Server": its Connect button and the first diary of its list, from its client area.
const int kConnectX = 242, kConnectY = 221, kFirstDiaryX = 336, kFirstDiaryY = 69;
// The Backup / Restore window's Backup button, from its client area.
const int kBackupX = 555, kBackupY = 253;

// The middle of the week grid's cell of a day (Monday 0) at a time (minutes from midnight), on the screen.
std::pair<int, int> Cell(const TWindow& main, int day, int minutes) {
    return {main.x + kGridDayX + kGridDayWidth * day + kGridDayWidth / 2,
            main.y + kGridTop + kGridQuarter * ((minutes - 8 * 60) / 15) + kGridQuarter / 2};
}

// A day of the week after this one (Monday 0 to Sunday 6) in the format given (strftime's).
std::string NextWeekDay(int day, const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const std::time_t then = now + 86400 * (7 - (utc.tm_wday + 6) % 7 + day);
    gmtime_r(&then, &utc);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

// A window of the program without a title of its own: the balloon under a box or cell that says why
// what was typed is refused, or a cell's dropped list.
bool PopupShown(const TDesktop& desk) {
    const TWindow w = desk.Named("^tarvelix$");
    return w.Valid() && w.width > 100;
}

// The school's second day at the office, on the week after this one: a lesson dragged diagonally across
// another one to a free hour moves the lesson pressed on; a block booking at a time that overlaps is
// edited from its preview and booked at another time; on a lesson's booking page its date and time are
// typed, "12,50" in "Paid (if cash)" is refused with the reason and "12.50" taken, and the DSA mark is
// picked from its list. Then the diary is served by tarvelix-dbserver on a port of its own, opened from
// the server and backed up: the backup is made and the diary is open again. The diary's rows are read
// back through the engine once the program has ended.
TEST(SchoolOfficeRoad, AnOfficeMovesEditsAndPaysLessonsAndBacksUpItsServedDiary) {
    test_support::TTempFolder folder{"tarvelix-office"};
    const std::string home = folder.Path();
    TDesktop desk(std::string(DESKTOP_GALLERY) + "/office", 2, kWidth, kHeight);
    const std::string diary = home + "Data/Office";
    TChild server;
    std::string backup;
    {
        TProgram program(desk, home);
        Opened(desk, "^Create New Diary", "01-new-diary");
        desk.Type("Office");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitWindow(kMain + ".*\\[Diary: Office\\]").Valid()) << "the diary did not open";
        BackToMain(desk);
        desk.Keys("shift+F3");
        Opened(desk, "^New Pupil", "02-new-pupil");
        desk.Type("Amy");
        desk.Keys("Return");
        Opened(desk, "^Allocate Instructor", "03-allocate");
        desk.Keys("Return");
        Opened(desk, "^Pupil Profile", "04-pupil");
        desk.Keys("alt+l");
        desk.Type("Pond");
        desk.Keys("alt+x");
        AnswerBoxIfAny(desk, 3000);
        ASSERT_TRUE(desk.WaitGone("^Pupil Profile", 30000));
        BackToMain(desk);

        // Next week (Page Down); Amy's lessons on Monday at 10:00 and Tuesday at 11:00, each booked by a
        // double click on its free cell and "Book all".
        desk.Keys("Next");
        ASSERT_TRUE(desk.WaitWindow(kMain).Valid());
        const TWindow main = desk.WaitWindow(kMain);
        auto book = [&](int day, int minutes, const std::string& shot) {
            const auto [x, y] = Cell(main, day, minutes);
            desk.Click(x, y, true);
            Opened(desk, "^Block Booking", shot);
            ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
            ASSERT_TRUE(desk.WaitGone("^Block Booking", 30000)) << "Book all left the booking open";
            BackToMain(desk);
        };
        book(0, 10 * 60, "05-book-monday");
        book(1, 11 * 60, "06-book-tuesday");
        desk.Screenshot("07-two-lessons");

        // Monday's lesson dragged diagonally to Wednesday at 12:00, passing over Tuesday's on the way: the
        // question (in the gallery) is about the lesson pressed on, which moves; Tuesday's stays.
        {
            const auto [x1, y1] = Cell(main, 0, 10 * 60);
            const auto [x2, y2] = Cell(main, 2, 12 * 60);
            desk.Drag(x1, y1, x2, y2);
        }
        AnswerOK(desk, "diagonal-move");
        BackToMain(desk);
        desk.Screenshot("08-moved");

        // A block booking on Tuesday at 10:30 overlaps the lesson at 11:00: told so, its preview opens;
        // Edit (Ctrl+D) there opens the booking again, where 14:00 is typed, and Book all books it.
        {
            const auto [x, y] = Cell(main, 1, 10 * 60 + 30);
            desk.Click(x, y, true);
        }
        Opened(desk, "^Block Booking", "09-overlapping-booking");
        desk.Keys("ctrl+a");
        desk.Type("10:30");
        ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        Opened(desk, "^Tarvelix\\.NET$", "10-overlap-told");
        desk.Keys("Return");
        Opened(desk, "^Lessons List", "11-overlap-preview");
        ASSERT_TRUE(KeysUntilFocus(desk, "ctrl+d", "^Block Booking", "^Lessons List")) << desk.FocusTitle();
        Opened(desk, "^Block Booking", "12-booking-edited");
        desk.Keys("ctrl+a");
        desk.Type("14:00");
        ClickIn(desk, "^Block Booking", kBookAllX, kBookAllY);
        ASSERT_TRUE(desk.WaitGone("^Block Booking", 30000)) << "Book all left the edited booking open";
        ASSERT_TRUE(desk.WaitGone("^Lessons List", 30000)) << "the preview stays";
        BackToMain(desk);
        desk.Screenshot("13-edited-booked");

        // Wednesday's lesson on its booking page (a double click): Date and Time, reached by their
        // captions' keys, are typed (Thursday at 15:00); "12,50" in "Paid (if cash)" is refused under the
        // cell with no box and "12.50" taken; the DSA mark is picked from its list (F4); Exit.
        {
            const auto [x, y] = Cell(main, 2, 12 * 60);
            desk.Click(x, y, true);
        }
        Opened(desk, "^Bookings", "14-booking-page");
        desk.Keys("alt+d ctrl+a");
        desk.Type(NextWeekDay(3, "%d%m%Y"));
        desk.Keys("alt+t ctrl+a");
        desk.Type("1500");
        desk.Keys("Tab");
        ClickIn(desk, "^Bookings", kPaidCellX, kPaidCellY);
        desk.Type("12,50");
        desk.Keys("Tab");
        EXPECT_TRUE(WaitFor([&] { return PopupShown(desk); }, 10000)) << "no reason under the cell";
        desk.Screenshot("15-comma-refused");
        EXPECT_EQ(desk.FocusTitle(), "Bookings") << "a box came for the refusal";
        desk.Keys("ctrl+a");
        desk.Type("12.50");
        desk.Keys("Tab");
        EXPECT_TRUE(WaitFor([&] { return !PopupShown(desk); }, 10000)) << "12.50 is refused";
        ClickIn(desk, "^Bookings", kMarkCellX, kMarkCellY);
        desk.Keys("F4");
        ASSERT_TRUE(WaitFor([&] { return PopupShown(desk); }, 10000)) << "the mark's list did not drop";
        ClickIn(desk, "^Bookings", kMarkThreeX, kMarkThreeY);
        desk.Keys("Return");
        desk.Screenshot("16-mark-picked");
        desk.Keys("ctrl+Return");
        ASSERT_TRUE(desk.WaitGone("^Bookings", 30000)) << "Exit left the booking page open";
        BackToMain(desk);
        desk.Screenshot("17-page-done");

        // tarvelix-dbserver serves the diary and the common tables to the user clerk on a port of its own
        // (not the program's usual one); File > Open from Server logs on at "127.0.0.1:<port>" and opens
        // the diary from there.
        const std::string config = home + "office.scf";
        for (const std::vector<std::string>& setUp :
             {std::vector<std::string>{"--AddUser=clerk", "--UserPassword=secret"},
              std::vector<std::string>{"--AddDatabase=Office", "--DatabaseFolder=" + diary, "--DatabaseUser=clerk"},
              std::vector<std::string>{"--AddDatabase=Common", "--DatabaseFolder=" + home + "Common Tables",
                                       "--DatabaseUser=clerk"}}) {
            std::string line = Quote(TARVELIX_DBSERVER) + " " + Quote("--ServerConfigFileName=" + config);
            for (const std::string& option : setUp) line += " " + Quote(option);
            ASSERT_EQ(std::system((line + " >>" + Quote(desk.Gallery() + "/server.log") + " 2>&1").c_str()), 0) << line;
        }
        const std::string served = desk.Gallery() + "/served.log";
        std::filesystem::remove(served);
        server.Start({TARVELIX_DBSERVER, "--ServerConfigFileName=" + config, "--ServerMainAddress=127.0.0.1",
                      "--ServerMainPort=0", "--ServerAdminPort=0"},
                     {}, served);
        std::string port;
        ASSERT_TRUE(WaitFor(
            [&] {
                std::ifstream log(served);
                std::string line;
                while (std::getline(log, line))
                    if (line.rfind("ServerMainPort=", 0) == 0) port = line.substr(15);
                return !port.empty();
            },
            30000))
            << "the server did not start";
        ASSERT_NE(port, "12005");
        for (int attempt = 0; attempt < 3 && !desk.Named("^Logon to Server").Valid(); ++attempt) {
            desk.Keys("Escape alt+f");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ClickIn(desk, kMain, kOpenFromServerX, kOpenFromServerY);
            WaitFor([&] { return desk.Named("^Logon to Server").Valid(); }, 10000);
        }
        Opened(desk, "^Logon to Server", "18-logon");
        desk.Keys("ctrl+a");
        desk.Type("127.0.0.1:" + port);
        desk.Keys("Tab Tab ctrl+a");
        desk.Type("clerk");
        desk.Keys("Tab ctrl+a");
        desk.Type("secret");
        ClickIn(desk, "^Logon to Server", kConnectX, kConnectY);
        // Connected, the local diary is closed and the server's diaries are listed.
        ASSERT_TRUE(desk.WaitWindow(kMain + ".*Diary is closed", 30000).Valid()) << "no connection to the server";
        ClickIn(desk, "^Logon to Server", kFirstDiaryX, kFirstDiaryY);
        desk.Screenshot("19-connected");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitGone("^Logon to Server", 30000));
        const std::string servedTitle = kMain + ".*\\[Diary: Office\\].*Server .*:" + port;
        ASSERT_TRUE(desk.WaitWindow(servedTitle).Valid()) << "the served diary did not open";
        BackToMain(desk);
        desk.Screenshot("20-served-open");

        // File > Backup: the served diary is copied from its server on that port into the home's backup
        // folder, with no error, and is open again from the server afterwards.
        ASSERT_TRUE(KeysUntilWindow(desk, "alt+f b", "^Backup / Restore")) << desk.FocusTitle();
        Opened(desk, "^Backup / Restore", "21-backup-window");
        ClickIn(desk, "^Backup / Restore", kBackupX, kBackupY);
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no confirmation: " << desk.FocusTitle();
        desk.Screenshot("22-backup-confirm");
        desk.Keys("shift+Tab Return");
        const std::string backups = home + "Common Files/Backups";
        ASSERT_TRUE(WaitFor(
            [&] {
                std::error_code ec;
                for (const auto& e : std::filesystem::directory_iterator(backups, ec))
                    if (std::filesystem::exists(e.path() / "BackupStatus.txt")) backup = e.path().string();
                return !backup.empty();
            },
            60000))
            << "no backup in " << backups;
        ASSERT_TRUE(desk.WaitFocus("^Tarvelix\\.NET$", 30000)) << "no summary: " << desk.FocusTitle();
        desk.Screenshot("23-backup-done");
        desk.Keys("Return");
        ASSERT_TRUE(desk.WaitFocus("^Backup / Restore", 30000)) << desk.FocusTitle();
        desk.Keys("Escape");
        ASSERT_TRUE(desk.WaitGone("^Backup / Restore", 30000));
        EXPECT_TRUE(desk.WaitWindow(servedTitle, 30000).Valid()) << "the served diary is not open again";
        BackToMain(desk);
        desk.Screenshot("24-open-again");

        desk.Keys("alt+f x");
        AnswerBoxIfAny(desk, 3000);
        EXPECT_TRUE(program.Ended()) << "File > Exit did not end the program";
    }
    server.Stop();

    // The backup holds the diary's tables and its status counts no error.
    std::ifstream status(backup + "/BackupStatus.txt");
    const std::string summary((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    EXPECT_NE(summary.find("Errors:    0"), std::string::npos) << summary;
    EXPECT_TRUE(std::filesystem::exists(backup + "/Lessons.dat")) << backup;

    // Tuesday's lessons at 11:00 and (the edited block) 14:00, the one dragged from Monday and then typed
    // on its page to Thursday at 15:00, paid £12.50 and marked "3 - Prompted"; nothing left on Monday.
    std::vector<std::string> lessons;
    for (const std::string& row : Rows(diary, "SELECT LsnDate, LsnTime FROM Lessons ORDER BY LsnDate, LsnTime"))
        lessons.push_back(row);
    EXPECT_EQ(lessons, (std::vector<std::string>{NextWeekDay(1, "%d/%m/%Y") + "|660", NextWeekDay(1, "%d/%m/%Y") + "|840",
                                                 NextWeekDay(3, "%d/%m/%Y") + "|900"}));
    std::map<std::string, std::string> startOf;
    for (const std::string& row : Rows(diary, "SELECT SID, LsnTime FROM Lessons"))
        startOf[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
    std::vector<std::string> pupils;
    for (const std::string& row : Rows(diary, "SELECT LsnSID, IFee, DSAMark FROM Groups"))
        pupils.push_back(startOf[row.substr(0, row.find('|'))] + row.substr(row.find('|')));
    std::sort(pupils.begin(), pupils.end());
    EXPECT_EQ(pupils, (std::vector<std::string>{"660||", "840||", "900|12.5|3"}));
}

} // namespace
} // namespace desktop_test
