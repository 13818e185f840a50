#pragma once
// What the shell asks of the diary grid and its day header. The diary subsystem installs its own
// object; until then the grid and the header are empty panels and no key or picture comes from them.

#include <functional>
#include <memory>
#include <vector>

#include "foundation/glob.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"
#include "platform/vcl/controls.h"

class TMenuItem;

class TBitmap;
class TStrings;

// ---- The grid's objects, and what its events carry ----
//
// The grid's cells, its copies of the lessons, the lesson lists of the copy commands, a planned copy,
// the arguments of a move and of the cell-format editor belong to the diary subsystem and the data
// module; the shell only hands them back to the operations below.
class TCell;
class TLesson;
class TLessonList;
class TLessonItem;
class TLessonMove;
class TCellFormatArgs;

// Lesson kinds and statuses as the grid holds them.
constexpr int lkLesson = 0;
constexpr int lkTest = 1;
constexpr int lkDNB = 2;
constexpr int lsBooked = 0;
constexpr int lsCancelled = 1;

// A booking request: what a new booking is to be. The grid, the booking page, the block booking and the
// test booking fill one and hand it to the booking operation, which writes the Lessons row with the
// pupil's Groups row and answers the new lesson's key in LsnSID. The texts own their storage; a request is
// copied field by field.
struct TBooking {
    Integer OvuID = 0;     // the instructor; 0 = the current one (another is made current first)
    AnsiString PupSID;     // the pupil; "D" marks a do-not-book period; empty = no pupil
    TDateTime LsnDate = NullDate;
    Word LsnTime = 0;      // start, minutes from midnight
    Word Dura = 0;         // minutes
    AnsiString Course;     // empty = the pupil's course, else the diary's default course
    Word Count = 0;        // lessons a block booking asks for (each booking written from it carries 1)
    Word WeekDays = 0;     // days of a block booking: bit 0 Monday .. bit 6 Sunday
    AnsiString InvSID;     // the invoice that pays the booking; empty = none
    TDateTime InvDate = NullDate;
    Currency Balance;      // prepaid money left on that invoice
    Word PayKind = 0;      // 0 cash, 1 prepaid, 2 prepaid with holding fee, 3 top-up
    Currency HourRate = Currency(-1); // -1 = not given: the charge comes from the pupil's rates
    Currency Charge;
    Word TestTime = 0;     // time of the driving test itself, minutes from midnight
    AnsiString TestCentre; // not empty for a driving test
    Integer BlockRow = 0;  // the planned booking of the block preview this request writes; 0 otherwise
    AnsiString LsnSID;     // the key of the Lessons row once written

    // Back to the values above, before every use.
    void Clear() { *this = TBooking(); }
};

// Where a dragged booking was dropped: the cell's date and its row's start time. The grid hands it to the
// move event, which moves the lesson there keeping its duration and pupils.
class TLessonMove {
public:
    TDateTime NewDate = NullDate;
    Word NewTime = 0; // minutes from midnight
};

// What a drop on a double booking carries from before the drop to after it.
struct TDblBookDrop {
    bool CardWasOpen = false;     // the pupil card was open and has been closed
    TCustomForm* Card = nullptr;  // the information card of the grid's double-booking list
};

// The week's figures after a load.
struct TWeekTotals {
    int Lessons = 0;
    int Minutes = 0; // booked
    Currency Gross;
    int DblBookings = 0;
    int Cancelled = 0;
    int Chargeable = 0;
};

// The grid's and the header's events, answered by the main window. The grid raises them through the
// object it was given (SetEvents); an empty member is an event nobody answers.
struct TDiaryEvents {
    std::function<int(TBooking& booking)> OnBookNew;
    std::function<void(TCell* cell)> OnEditLesson;
    std::function<int(const AnsiString& lessonKey)> OnDeleteLesson;
    std::function<int(const AnsiString& lessonKey, TLessonMove* move)> OnMoveLesson;
    std::function<int(const AnsiString& lessonKey, TBooking& booking)> OnAddPupToGroup;
    std::function<void(AnsiString& pupKey, AnsiString& pupName)> OnQuickTest;
    std::function<void(int& first, int& second)> OnGetLsnDuration;
    // The grid's three display switches of the pupil-hours figures come with each lesson drawn.
    std::function<void(TLesson* lesson, bool show1, bool show2, bool show3)> OnGetLesson;
    std::function<void()> BeforeLoadWeek;
    std::function<void()> AfterLoadWeek;
    std::function<void()> AfterOvuChanged;
    std::function<void(TCell* cell)> OnCellChange;
    std::function<void(TCell* cell, TDblBookDrop& drop)> BeforeDropDblBook;
    std::function<void(TCell* cell, TDblBookDrop* drop)> AfterDropDblBook;
    std::function<bool(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3, const AnsiString& t4,
                       const AnsiString& t5)>
        OnShowOverlap;
    std::function<int()> OnPupilDragOpt;
    // Creates the series booking panel owned by owner and answers its name.
    std::function<AnsiString(TComponent* owner)> CreateSeriesBookingForm;
    std::function<void(TPoint at, TLesson* lesson)> OnWantLessonPopup;
    std::function<void(TPoint at)> OnWantEmptyCellPopup;
    // Strings popups: the chosen index, -1 for none.
    std::function<int(TStrings* items, int selected)> PopupRequest;
    // The quick test pop-up below the control (at the mouse without one): an item whose object is a
    // string list opens it as a submenu; a chosen item is handed to onChosen with the pupil's key.
    std::function<void(TStrings* items, TControl* alignControl,
                       const std::function<void(TMenuItem* item, const AnsiString& pupKey)>& onChosen,
                       const AnsiString& pupKey)>
        PopupQuickTest;
    std::function<int(TCellFormatArgs* args)> OnEditCellFormat;
    std::function<void(TStrings* errors)> OnErrors;
    // The day header.
    std::function<void(TDateTime date)> OnDateClick;
    std::function<void()> OnAlarmClick;
    std::function<void(TDateTime start, bool marks[7])> OnUpdateMemoMarks;
    std::function<bool(TDateTime& date)> OnDropCalendar;
};

class TDiaryNeighbour {
public:
    virtual ~TDiaryNeighbour() = default;
    // The day header (44 high) and the grid on the main window.
    virtual TControl* CreateHeader(TWinControl* parent);
    virtual TControl* CreateGrid(TWinControl* parent);
    // The grid's key handling; true when the grid took the key.
    virtual bool DoDiaryKeys(Word& /*key*/, TShiftState /*shift*/) { return false; }
    virtual void DoWheel(int /*delta*/) {}
    // The application's messages (every window's keys among them): true when the grid took the message
    // (the Ctrl key while series booking is on).
    virtual bool DoAppMessage(TMessage& /*message*/) { return false; }
    // The printable picture of the displayed week; null when there is none.
    virtual std::unique_ptr<TBitmap> GetPrintPageBitmap() { return nullptr; }
    // Prints the displayed week on the printer as drawing (its texts stay text), with the title lines
    // above it; false when nothing was printed (the caller then prints the picture).
    virtual bool PrintWeek(const std::vector<AnsiString>& /*titles*/) { return false; }
    // The first date of the displayed week.
    virtual TDateTime WeekStart() { return 0; }
    virtual void CursorStartWeek() {}
    // The number of updates waiting: other than 0 blinks it in the header's corner, 0 stops it.
    virtual void WAlarm(int /*count*/) {}
    virtual void CellChange() {}
    virtual void SetSound(bool /*on*/) {}
    virtual void FocusGrid() {}

    // ---- The grid's events and the menu commands' grid operations ----

    // The main window's answers to the grid's events; the object lives as long as the main window.
    virtual void SetEvents(TDiaryEvents* /*events*/) {}
    // Opens the selected cell: a new booking on an empty cell, the lesson editor on a booking.
    virtual void OpenCell() {}
    virtual void LoadWeekData() {}
    // The date and the time (minutes) of the selected cell; without a grid, today.
    virtual TDateTime GetDate();
    virtual int GetTime() { return 0; }
    virtual void SetDate(TDateTime /*date*/) {}
    virtual void EditBookFormat() {}
    virtual void QuickNewTestPopup(const AnsiString& /*pupKey*/, const AnsiString& /*pupName*/, int /*mode*/) {}
    // Moves the cursor to the week's first lesson; false when the week has none.
    virtual bool CursorFirstLesson() { return false; }
    virtual void DayFirstLesson() {}
    virtual TWeekTotals WeekTotals() { return TWeekTotals{}; }
    virtual TDateTime RLastWeekDate() { return 0; }
    // Fills the list with the displayed week's lessons, in the grid's order.
    virtual void GetWeekLessons(TLessonList* /*list*/) {}
    // Series booking for the pupil, or for do-not-book periods with the key "D".
    virtual void SeriesBookingON(const AnsiString& /*pupKey*/, const AnsiString& /*name*/) {}
    // Deletes the selected lesson after the user confirms.
    virtual void DeleteLesson() {}
    // The selected cell; none before the grid has one.
    virtual TCell* RSelected() { return nullptr; }

    // Cells.
    virtual bool CellHasBooking(TCell* /*cell*/) { return false; }
    // The cell's own lesson (of a double booking the first); none for an empty cell.
    virtual TLesson* CellLesson(TCell* /*cell*/) { return nullptr; }
    // The cell's lesson, or of a double booking the member the user picks; none when nothing is chosen.
    virtual TLesson* IfDblBookGetDblLesson(TCell* /*cell*/) { return nullptr; }
    // The pupil of the cell's group for a command, with the lesson key; false when there is none.
    virtual bool ExtractPupFromGroup(TCell* /*cell*/, AnsiString& /*pupKey*/, AnsiString& /*lessonKey*/) {
        return false;
    }
    virtual int RPupilsCount(TCell* /*cell*/) { return 0; }
    virtual int RTimeSlot(TCell* /*cell*/) { return 0; }

    // Lessons as the grid holds them.
    virtual AnsiString LessonSID(TLesson* /*lesson*/) { return AnsiString(); }
    virtual int LessonKind(TLesson* /*lesson*/) { return lkLesson; }
    virtual int LessonStatus(TLesson* /*lesson*/) { return lsBooked; }
    // The lesson's information text (tabulated) for a popup of that many pupil items.
    virtual AnsiString InfoStr(TLesson* /*lesson*/, int /*pupilItems*/) { return AnsiString(); }
    virtual bool RLocked(TLesson* /*lesson*/) { return false; }
    virtual void WLocked(TLesson* /*lesson*/, bool /*locked*/) {}
    // The lesson's group (its pupils).
    virtual int GroupCount(TLesson* /*lesson*/) { return 0; }
    virtual AnsiString GroupItemPupSID(TLesson* /*lesson*/, int /*index*/) { return AnsiString(); }
    virtual AnsiString GroupItemGrpSID(TLesson* /*lesson*/, int /*index*/) { return AnsiString(); }

    // The booking dialogs.
    // The booking page for the current lesson of the Lessons table; true when it changed anything.
    virtual bool EditBooking() { return false; }
    // True when a block was booked.
    virtual bool BookLessonBlock(const AnsiString& /*pupKey*/, int /*start*/, TDateTime /*date*/) { return false; }
    // True when a test was booked.
    virtual bool BookDrivingTest(const AnsiString& /*pupKey*/, int /*timeSlot*/, TDateTime /*date*/) { return false; }
    virtual void FindAvailableOvu(const AnsiString& /*postcode*/, TDateTime /*date*/, int /*start*/, int /*end*/) {}
    // The available-instructor search asked by the profiles: the lesson to leave out (none: empty), the
    // postcode, the vehicle categories, the times in minutes and the date; the instructor chosen, 0 or less
    // when none was.
    virtual int FindAvailableOvu(const AnsiString& /*skipLesson*/, const AnsiString& /*postcode*/, int /*categories*/,
                                 int /*start*/, int /*end*/, TDateTime /*date*/) {
        return 0;
    }
    // The allocated-instructor dialog for a pupil on the waiting list; true when the pupil has an
    // instructor afterwards.
    virtual bool EnsureAllocatedOvu(const AnsiString& /*pupKey*/) { return false; }
    virtual void EditPreferences(int /*page*/) {}
    virtual int EditCellFormats(TCellFormatArgs* /*args*/) { return 0; }
    // 0 the day's reminders editor, 1 the reminder search.
    virtual void EditMemos(int /*mode*/, TDateTime /*date*/) {}
    // 0 cancel, 1 group member, 2 separate booking.
    virtual int AskPupilDropChoice() { return 0; }
    virtual bool AskAcceptOverlap(const AnsiString& /*t1*/, const AnsiString& /*t2*/, const AnsiString& /*t3*/,
                                  const AnsiString& /*t4*/, const AnsiString& /*t5*/) {
        return false;
    }
    virtual void ShowDiaryErrors(TStrings* /*errors*/) {}
    // The series booking panel owned by owner; its name ("" when none was made).
    virtual AnsiString CreateSeriesBooking(TComponent* /*owner*/) { return AnsiString(); }
};

TDiaryNeighbour& DiaryNeighbour();
void InstallDiaryNeighbour(TDiaryNeighbour* neighbour);

// The overlap question with its five texts given as lines of one text (date, booked start and end, new
// start and end); missing lines are empty.
bool AskAcceptOverlapText(const AnsiString& text);
