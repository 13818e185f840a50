#pragma once
// The available-instructor search's lists: the instructors found, each with its booked hours and number
// of bookings, and per instructor the free gaps of each day within the working hours. The rules that
// decide who is listed (working day, vehicle categories, postcode) and where the gaps lie are here; the
// search window walks the instructors with them.

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "shell/basenoprint.h"

// One instructor's rows of the "Also available" list: a day header (the date), "!" for a day without any
// booking, "#" for a day with bookings and no gap long enough, a gap "start|end=length", and "" after
// each day. The object of every row is the whole day number of its date.
class TAvailableTime : public TStringList {
public:
    int OvuID = 0;
    int Categories = 0;
    int ListIndex = 0;
};

// The instructors found, one item each: "hours|bookings=full name" with its TAvailableTime, owned.
// Sorted by the chosen kind and order; duplicates are kept.
class TVirtualData : public TStringList {
public:
    enum TSortKind : Word { skHours, skBookings, skName };
    TVirtualData();
    ~TVirtualData() override;
    void Clear() override;
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
    // A new kind or order sorts the list again.
    void SetSort(TSortKind kind, bool descending);
    TSortKind SortKind = skHours;
    bool Descending = false;
};

// A booking of one day as the free-time walk needs it.
struct TDayBooking {
    int Start = 0;
    int Dura = 0;
    bool Cancelled = false;
};

// Whether the date is a working day of an active instructor: bit (weekday - 1) of the working days,
// Monday 1 .. Sunday 7.
bool IsOvuWorkingDay(bool active, int wkDays, TDateTime date);
// A filter of 0 passes; otherwise every chosen category must be the instructor's.
bool OvuHasCategories(int filter, int categories);
// An empty filter passes; otherwise its first occurrence in the operating postcodes must start them or
// follow a comma.
bool OvuOperatesIn(const AnsiString& filter, const AnsiString& postcodes);
// "start|end=length" as hours and minutes.
AnsiString GapText(int start, int end);
// The rows of one working day: its header, then "!" when the day has no booking at all, else its gaps
// of at least minGap between the working start and end ("#" when none), then the separator. The
// bookings are in start order; cancelled ones leave their time free; a booking inside a longer one
// never moves the free time back.
void AddDayFreeTime(TStrings& rows, TDateTime date, int wkStart, int wkEnd, int minGap,
                    const std::vector<TDayBooking>& bookings);

// ---------------------------------------------------------------------------------------------- the window

class TListView;
class TDataSet;
class TVANTORQuery;
class TfcButton;
class TfcLink;
class TImage;
class TMenuItem;
class TPopupMenu;
class TProgressBar;
class TfcDbEditScroll;
class TfcEdit;
class TfcEditEllipsis;
class TLabel;

// "Instructor Search": the instructors of the open diary who can take a pupil at a time on a date, or
// anywhere in a period, with their booked hours and their free gaps per day.
class TFOvuFind : public TFBaseNoPrint {
public:
    TFOvuFind(TComponent* owner, const AnsiString& skipLesson, const AnsiString& postcode, int categories, int start,
              int end, TDateTime date);
    ~TFOvuFind() override;

    // "Search Time": instructors free from From to Till on the date.
    void SearchTimeClick();
    // "Search Period": every instructor's free gaps from the period's start to its end.
    void SearchPeriodClick();
    // "Set Period": the period dialog on the two dates of the period search.
    void SetPeriodClick();
    // "&OK" closes only with a row of each list selected; "&Cancel" stops a running search first.
    void OkClick();
    void CancelClick();
    void CategoryClick();
    // A kind (0 Hours, 1 Bookings, 2 Name) or an order chosen in the sort menu.
    void SortChosen(int kind, int descending);
    // The selected instructor (0 when none), day and time.
    int SelectedOvuID() const;
    TDateTime SelectedDay() const;
    int SelectedTime() const;
    bool Searching() const { return fSearching; }
    // The right list follows the instructor row selected.
    void Dispatch(TMessage& m) override;

    TVirtualData Data;
    TfcEditEllipsis* eCategory = nullptr;
    TfcEdit* ePostcode = nullptr;
    TfcDbEditScroll* eMinGap = nullptr;
    TfcDbEditScroll* ePeriodFrom = nullptr;
    TfcDbEditScroll* ePeriodTill = nullptr;
    TfcDbEditScroll* eDate = nullptr;
    TfcDbEditScroll* eFrom = nullptr;
    TfcDbEditScroll* eTill = nullptr;
    TfcButton* BtnSetPeriod = nullptr;
    TfcButton* BtnSearchPeriod = nullptr;
    TfcButton* BtnSearchTime = nullptr;
    TListView* ListOvu = nullptr;  // "Available instructors"
    TListView* ListTime = nullptr; // "Also available"
    TLabel* LabHelp = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
    TfcLink* lSort = nullptr;          // "Sort by Hours" and its menu
    TfcLink* lAlternative = nullptr;   // the help page on another way to find a free instructor
    TPopupMenu* SortMenu = nullptr;
    TMenuItem* MiAscending = nullptr;
    TMenuItem* MiDescending = nullptr;
    TProgressBar* Progress = nullptr;  // over the "Available instructors" title while searching
    // The seven categories of the selected instructor: each pair's highlighted picture shows when the
    // instructor has the category, the grey one when not.
    TImage* CatPictures[7] = {};
    bool CatShown[7] = {};

private:
    struct TOvu;
    void BuildWindow();
    // Reads the instructors (in number order) from a copy of the table, so the current one stays.
    std::vector<TOvu> ReadInstructors() const;
    bool PassesFilters(const TOvu& ovu) const;
    // An instructor's lessons of a period as the search needs them: each day's bookings in start order,
    // the booked minutes and number of bookings as the statistics statements count them, and whether a
    // lesson (other than the one left out) overlaps the span asked for.
    struct TPeriodLessons;
    struct TClashTest;
    // The period read in one walk of the search's own Lessons table on its instructor-and-date index;
    // false when the search has no such table.
    bool ReadPeriod(int ovuID, TDateTime s, TDateTime e, const TClashTest* clash, TPeriodLessons& period);
    // The days of the period read by a query, for a diary whose Lessons table the search cannot open.
    void QueryDays(int ovuID, TDateTime s, TDateTime e, TPeriodLessons& period);
    // The free-time rows of the instructor from day s to day e; false when the search was stopped.
    bool FreeTime(TAvailableTime& rows, const TOvu& ovu, TDateTime s, TDateTime e, const TPeriodLessons& period);
    void AddRow(const TOvu& ovu, int minutes, int count, TAvailableTime* rows);
    void BeginSearch(int instructors);
    void StepSearch();
    void ShowSort();
    void ShowCategories(int categories);
    void EndSearch(TDateTime s, TDateTime e);
    void ShowTimes();
    const TAvailableTime* CurrentTimes() const;
    void ShowFound();
    void OpenLessons();
    // The Lessons table the search reads the instructors' days from, while a search runs.
    std::unique_ptr<TDataSet> fLessons;
    // The statistics statements of the search: 0 the booked minutes, 1 the number of bookings.
    std::unique_ptr<TVANTORQuery> fStats[2];
    int Statistic(int which, int ovuID, TDateTime s, TDateTime e);
    // The instructor whose rows the right list shows, and the one added last by the search.
    const TAvailableTime* fTimesShown = nullptr;
    const TAvailableTime* fLastAdded = nullptr;
    AnsiString fSkipLesson;
    int fCategories = 0;
    AnsiString fPostcode;
    bool fSearching = false;
    // The minimum gap of the search under way, read once when it starts.
    int fMinGap = 60;
};

// The instructor search for the arguments; the instructor chosen (made current, the diary moved to the
// day and time chosen), or 0 when none was.
int FindAvailableOvu(const AnsiString& skipLesson, const AnsiString& postcode, int categories, int start, int end,
                     TDateTime date);
