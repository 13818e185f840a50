/*
 * Passes calls down to one week grid and one day header, and passes their events back up. The
 * overrides go to the grid, to a cell or lesson handed in, or to a dialog function, while
 * BindEvents puts the upward handlers on both controls. Controls, events object and sound setting
 * may arrive in any order, since each arrival links up with what is already there. While there is
 * no grid, the grid calls do nothing or return a neutral value.
 */
#pragma once
// The diary subsystem's place in the shell: the main window's day header ("Header") and week grid
// ("Diary"), their events carried to the main window's answers, and the grid's operations for the
// menus. InstallDiary() puts it in place; the program's main() calls it.

#include <functional>

#include "shell/diary_seam.h"

// Declared by name only, so users of this header do not pull in the grid's own headers.
class TDiary;
class TDiaryHeader;
class TCellFormatArgs;

class TDiaryGrid : public TDiaryNeighbour {
public:
    // Constructor and destructor are defined in the source file, because TWatch is incomplete here
    // and the unique_ptr needs its full type to delete it.
    TDiaryGrid();
    ~TDiaryGrid() override;

    // The grid and header made last; null once freed.
    TDiary* Grid() const { return fGrid; }
    TDiaryHeader* DayHeader() const { return fHeader; }

    TControl* CreateHeader(TWinControl* parent) override;
    // A second call makes the new grid the current one and leaves the earlier one to its owner.
    TControl* CreateGrid(TWinControl* parent) override;
    bool DoDiaryKeys(Word& key, TShiftState shift) override;
    void DoWheel(int delta) override;
    bool DoAppMessage(TMessage& message) override;
    std::unique_ptr<TBitmap> GetPrintPageBitmap() override;
    bool PrintWeek(const std::vector<AnsiString>& titles) override;
    TDateTime WeekStart() override;
    void CursorStartWeek() override;
    void WAlarm(int count) override;
    void CellChange() override;
    void SetSound(bool on) override;
    void FocusGrid() override;

    void SetEvents(TDiaryEvents* events) override;
    void OpenCell() override;
    void LoadWeekData() override;
    TDateTime GetDate() override;
    // In minutes.
    int GetTime() override;
    void SetDate(TDateTime date) override;
    void EditBookFormat() override;
    void QuickNewTestPopup(const AnsiString& pupKey, const AnsiString& pupName, int mode) override;
    bool CursorFirstLesson() override;
    void DayFirstLesson() override;
    TWeekTotals WeekTotals() override;
    TDateTime RLastWeekDate() override;
    void GetWeekLessons(TLessonList* list) override;
    void SeriesBookingON(const AnsiString& pupKey, const AnsiString& name) override;
    void DeleteLesson() override;
    TCell* RSelected() override;

    bool CellHasBooking(TCell* cell) override;
    // Null when the cell is null or has no booking.
    TLesson* CellLesson(TCell* cell) override;
    TLesson* IfDblBookGetDblLesson(TCell* cell) override;
    bool ExtractPupFromGroup(TCell* cell, AnsiString& pupKey, AnsiString& lessonKey) override;
    int RPupilsCount(TCell* cell) override;
    int RTimeSlot(TCell* cell) override;

    AnsiString LessonSID(TLesson* lesson) override;
    int LessonKind(TLesson* lesson) override;
    int LessonStatus(TLesson* lesson) override;
    AnsiString InfoStr(TLesson* lesson, int pupilItems) override;
    bool RLocked(TLesson* lesson) override;
    void WLocked(TLesson* lesson, bool locked) override;
    int GroupCount(TLesson* lesson) override;
    AnsiString GroupItemPupSID(TLesson* lesson, int index) override;
    AnsiString GroupItemGrpSID(TLesson* lesson, int index) override;

    bool EditBooking() override;
    bool BookLessonBlock(const AnsiString& pupKey, int start, TDateTime date) override;
    bool EnsureAllocatedOvu(const AnsiString& pupKey) override;
    bool BookDrivingTest(const AnsiString& pupKey, int timeSlot, TDateTime date) override;
    void FindAvailableOvu(const AnsiString& postcode, TDateTime date, int start, int end) override;
    // Returns the finder's number, which the shorter overload discards.
    int FindAvailableOvu(const AnsiString& skipLesson, const AnsiString& postcode, int categories, int start, int end,
                         TDateTime date) override;
    void EditMemos(int mode, TDateTime date) override;
    int AskPupilDropChoice() override;
    bool AskAcceptOverlap(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3, const AnsiString& t4,
                          const AnsiString& t5) override;
    void ShowDiaryErrors(TStrings* errors) override;
    void EditPreferences(int page) override;
    int EditCellFormats(TCellFormatArgs* args) override;
    AnsiString CreateSeriesBooking(TComponent* owner) override;

private:
    // Receives the removal notices, so that TDiaryGrid itself need not be a component.
    class TWatch;
    void BindEvents();
    void Forget(TComponent* component);

    std::unique_ptr<TWatch> fWatch;
    // Neither control is owned. Forget clears these pointers when a control is removed, so test
    // them before each use.
    TDiary* fGrid = nullptr;
    TDiaryHeader* fHeader = nullptr;
    // Not owned and may be null; the handlers read it afresh at each event.
    TDiaryEvents* fEvents = nullptr;
    // Remembered for grids that are made later.
    bool fSound = false;
};

// Installs the diary subsystem's objects in the shell's seams.
void InstallDiary();
