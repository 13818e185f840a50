#pragma once
// The week diary grid: one instructor's week of time slots with its bookings, built in layers, each
// adding one concern to the one before:
//   TDiaryOptions     geometry, lines, colours, fonts, slot length and the two working periods ("Diary")
//   TDiaryDlg         course highlights, course names, test centres, cell formats and pop-up requests
//   TDiaryMatrix      the week matrix, the week shown, the selected cell and the geometry of cells
//   TDiaryDraw        painting: time column, lines, booked cells with icons and marks, print pictures
//   TDiaryNavig       moving the selection and the week, mapping positions, overlaps
//   TDiarySeriesBook  the series booking mode with its panel and cursors, the wheel
//   TDiaryMouse       clicks, double clicks, dragging and dropping bookings and pupils
//   TDiaryData        loading the shown week from the Lessons dataset, with its totals and errors
//   TDiary            the keyboard commands and the alarm
// The grid writes nothing: every booking action is an event its host (the main window) carries out; the
// grid reloads the week when the host reports success.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "data/dm_seam.h"
#include "diary/diary_cells.h"
#include "diary/diarybase.h"
#include "foundation/glob.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "shell/diary_seam.h"

class TMenuItem;

class TCanvas;
class TDataSet;
class TDiaryHeader;
class TField;
class TFont;
class TNetIniFile;
class TDiaryOptions;

// The drawing surface of the grid, as high as the page; its font is the lessons font.
class TDiaryPaintBox : public TCustomControl {
public:
    explicit TDiaryPaintBox(TComponent* owner);
    TNotifyEvent OnPaint;
    // The wheel goes to the form first (the main window scrolls the grid); otherwise the grid scrolls by
    // its own wheel amount.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

protected:
    void Paint() override;
};

// ---------------------------------------------------------------------------------------------- options

class TDiaryOptions : public TScrollBox, public TMiniDiary {
public:
    explicit TDiaryOptions(TComponent* owner);
    ~TDiaryOptions() override;

    TDiaryPaintBox* PaintBox = nullptr;
    // The day header linked to this diary; null without one.
    TDiaryHeader* Header = nullptr;

    Word DefStart() const { return fDefStart; }
    Word DefEnd() const { return fDefEnd; }
    Word CurStart() const { return fCurStart; }
    Word CurEnd() const { return fCurEnd; }
    Word TimeInterval() const { return fTimeInterval; }
    Word RowHeight() const { return fRowHeight; }
    Word TimeColWidth() const { return fTimeColWidth; }
    TColor TimeColBk() const { return fTimeColBk; }
    TLineStyle LineHourStyle() const { return fLineHourStyle; }
    TLineStyle LineMinuStyle() const { return fLineMinuStyle; }
    TLineStyle LineVertStyle() const { return fLineVertStyle; }
    TColor LineHourColor() const { return fLineHourColor; }
    TColor LineMinuColor() const { return fLineMinuColor; }
    TColor LineVertColor() const { return fLineVertColor; }
    Word LsnHeadHeight() const { return fLsnHeadHeight; }
    int WheelScroll() const { return fWheelScroll; }

    // Slot length 10, 15, 20 or 30 (anything else is 15); a change rebuilds the matrix.
    void WTimeInterval(int value);
    void WRowHeight(int value);   // 10..100
    void WTimeColWidth(int value); // 0..100
    void WTimeColBk(TColor value);
    void WLineHourStyle(int value);
    void WLineMinuStyle(int value);
    void WLineVertStyle(int value);
    void WLineHourColor(TColor value);
    void WLineMinuColor(TColor value);
    void WLineVertColor(TColor value);
    void WLsnHeadHeight(int value); // 16..100
    void WWheelScroll(int value);   // -500..500
    TFont* RLessonsFont() const { return fLessonsFont.get(); }
    void WLessonsFont(const TFont& font);
    int RPageHeight() const;
    // The working period and the displayed period: the start rounded down and the end up to the slot,
    // at least an hour long.
    void SetDefWkTimePeriod(int start, int end);
    void SetCurWkTimePeriod(int start, int end);
    Word RDefWkDuration() override { return Word(fDefEnd - fDefStart); }
    Word RCurWkDuration() override { return Word(fCurEnd - fCurStart); }
    // Reads or writes the settings section "Diary" of local.ini; flush saves the file after a write.
    void AutoOptions(bool load, bool flush);
    virtual void AllocateMatrix(bool /*firstTime*/) {}
    virtual bool UpdatePageHeight() { return false; }

    TColor OvertimeTx = 0x000000FF;
    TColor LsnHeadBk = 0x008F9CCD;
    TColor LsnHeadTx = 0x00000000;
    TColor LsnHeadSelectedBk = 0x00800000;
    TColor LsnHeadSelectedTx = 0x00FFFFFF;
    TColor DblBookSpotBk = 0x00000000;
    TColor DblBookSpotTx = 0x00FFFFFF;
    TColor CancelledCross = 0x00A4A0A0;
    AnsiString DefaultCourse;

    // Repaints the page and the day header.
    void InvalidatePage();

protected:
    // The paint box follows the diary's width; its height is the page height.
    void Resize() override;
    void PlacePaintBox();
    void Notification(TComponent* component, TOperation operation) override;
    static void RoundPeriod(int slot, int& start, int& end);
    TNetIniFile* Settings() const;

    Word fDefStart = 480, fDefEnd = 1020;
    Word fCurStart = 480, fCurEnd = 1020;
    Word fTimeInterval = 0;
    Word fRowHeight = 20;
    Word fTimeColWidth = 46;
    TColor fTimeColBk = 0x00C8D7D6;
    TLineStyle fLineHourStyle = lnSolid, fLineMinuStyle = exDot, fLineVertStyle = lnSolid;
    TColor fLineHourColor = 0x00C2C8B9, fLineMinuColor = 0x00E8E8E8, fLineVertColor = 0x00E8E8E8;
    Word fLsnHeadHeight = 20;
    int fWheelScroll = 120;
    std::unique_ptr<TFont> fLessonsFont;
};

// ---------------------------------------------------------------------------------------------- dialogs

class TDiaryDlg : public TDiaryOptions {
public:
    explicit TDiaryDlg(TComponent* owner);
    ~TDiaryDlg() override;

    THiliteList* RHiliteList() override { return &fHilites; }
    TStrings* RCourseList() override { return &fCourses; }
    TTestCentreList* RTestCntrList() override { return &fCentres; }
    TStrings* GetSubjects(const AnsiString& course) override;
    TBitmap* GetCourseHiliteIcon(const AnsiString& course) override;
    bool EditBookFormat() override;
    int DropTestCentreTime(TControl* alignControl, const AnsiString& centre) override;
    AnsiString DropTestCentres(TControl* alignControl) override;
    // The host's pop-up of the items; the chosen index, -1 for none.
    int DoPopupRequest(TStrings* items, TControl* alignControl);
    // Recomputes which cell-format items the week load must fill.
    void UpdateFormatNeeds();

    std::function<bool(TCellFormatArgs& args)> OnEditCellFormat;
    std::function<int(TStrings* items, TControl* alignControl)> PopupRequest;
    // The quick test pop-up: the title lines, then each test centre with its test times as a submenu (a
    // centre's item holds the times as its object). The host shows it below the control (at the mouse
    // without one) and calls onChosen with the time's menu item and the pupil's key when one is chosen.
    using TQuickTestChosen = std::function<void(TMenuItem* item, const AnsiString& pupSID)>;
    std::function<void(TStrings* items, TControl* alignControl, const TQuickTestChosen& onChosen,
                       const AnsiString& pupSID)>
        PopupQuickTest;
    // The test times a centre offers: its own, or the built-in times when it has none.
    void TestCentreTimes(const AnsiString& centre, TStrings& times) const;
    // The host may give a window for the double-booking chooser (drop.Card); it hears when it closed.
    std::function<void(TCell* cell, TDblBookDrop& drop)> BeforeDropDblBook;
    std::function<void(TCell* cell, TDblBookDrop* drop)> AfterDropDblBook;

    TCellFormat LsnFrm, TstFrm;
    // Some format shows the hours counter (item 7), or pupil details (items above 7).
    bool NeedHoursCount = false;
    bool NeedPupilDetails = false;

protected:
    TStringList fCourses;
    THiliteList fHilites;
    TTestCentreList fCentres;
};

// ---------------------------------------------------------------------------------------------- matrix

class TDiaryMatrix : public TDiaryDlg {
public:
    explicit TDiaryMatrix(TComponent* owner);
    ~TDiaryMatrix() override;

    TMatrix* Matrix() const { return fMatrix.get(); }
    void AllocateMatrix(bool firstTime) override;
    bool UpdatePageHeight() override;
    TDateTime WeekStart() const { return fWeekStart; }
    TDateTime RLastWeekDate() const { return fWeekStart + 6; }
    TDateTime GetDate() override { return ColToDate(fSelCol); }
    THMTime GetTime() override { return RowToTime(fSelRow); }
    int SelRow() const { return fSelRow; }
    int SelCol() const { return fSelCol; }
    TCell* RSelected();
    int RTotalRows() const;
    int GetColWidth() const;
    void GetColCoord(int column, int& left, int& right) const;
    TRect GetCellCoord(int row, int column) const;
    // A booked cell's rectangle spans its booking.
    TRect GetBookedCellCoord(const TCell& cell) const;
    THMTime RowToTime(int row) const { return THMTime(row * fTimeInterval + fCurStart); }
    TDateTime ColToDate(int column) const { return fWeekStart + column; }
    TRect GetScreenCellRC() override;
    bool GetScreenCellRC(const AnsiString& lessonSID, TRect& rect) override;
    TRect GetScreenCellRC(int row, int column) override;
    bool IsDateDisplayed(TDateTime date) override;
    bool IsOvertime() const { return fCurStart < fDefStart || fCurEnd > fDefEnd; }
    // Rendering print pictures: white backgrounds, grey lines.
    bool Printing = false;

protected:
    std::unique_ptr<TMatrix> fMatrix;
    int fSelRow = 0, fSelCol = 0;
    TDateTime fWeekStart = 0;
};

// ---------------------------------------------------------------------------------------------- drawing

class TDiaryDraw : public TDiaryMatrix {
public:
    explicit TDiaryDraw(TComponent* owner);
    ~TDiaryDraw() override;

    TBitmap* GetPrepaidBM() override { return fIcons[1].get(); }
    TBitmap* GetHoldingBM() override { return fIcons[2].get(); }
    TBitmap* GetInvoiceBM() override { return fIcons[3].get(); }
    TBitmap* GetTopupBM() override { return fIcons[4].get(); }
    TBitmap* GetChargebackBM() override { return fIcons[5].get(); }
    TBitmap* GetLockBM() const { return fIcons[0].get(); }

    // Asks for the cell to be painted again (the old and new selection, a changed booking).
    void DrawCell(int row, int column);
    void DrawDoubleBooked(TCanvas& canvas, const TRect& rect, int count);
    void DrawBookedCell(TCanvas& canvas, const TCell& cell, const TRect& rect, bool selected);
    void DrawBookedCell(TCanvas& canvas, const TLesson& lesson, const TRect& rect, bool selected);
    static void DrawHatch(TCanvas& canvas, const TRect& rect, TColor lines, TColor background);
    void DrawHorzHour(TCanvas& canvas, int width, int y);
    void DrawHorzMinu(TCanvas& canvas, int width, int y);
    void DrawVert(TCanvas& canvas, int columnWidth, int height);
    // The header above the page, printed: the caller owns the picture.
    std::unique_ptr<TBitmap> GetPrintPageBitmap(int topMargin, int bottomMargin);
    std::unique_ptr<TBitmap> GetControlPrintBitmap(TControl* control, int width, int height);
    // The printed week drawn on any canvas: the header topMargin below the picture's top and the page
    // under it, scaled and moved as given (a bitmap takes it at 1, 0, 0; a printed page at its own scale,
    // which keeps the texts text). PrintPageSize is the picture's size at scale 1.
    TSize PrintPageSize(int topMargin, int bottomMargin) const;
    void PaintPrintPage(TCanvas& canvas, int topMargin, double scale, double dx, double dy);
    // Prints the week on the printer as drawing, on one page turned to the picture's shape and filled by
    // it within a margin, with the title lines centred in the room above the header (20 pixels each).
    void PrintWeek(const std::vector<AnsiString>& titles);

    // Cells painted since the count was last reset (the page paints only the cells it must).
    int CellsDrawn = 0;

    // Paints the whole page on the canvas (only what its clip shows).
    void PaintPage(TCanvas& canvas);
    int PageHeight() const;

protected:
    void PagePaint(TObject* sender);
    void FillTimeColBkground(TCanvas& canvas);
    void DrawRows(TCanvas& canvas);
    void DrawRow(TCanvas& canvas, int y, int minute);
    void PaintCell(TCanvas& canvas, int row, int column);
    void DrawLine(TCanvas& canvas, TLineStyle style, TColor color, int x1, int y1, int x2, int y2, bool horizontal);

    std::array<std::unique_ptr<TBitmap>, 6> fIcons;
    // Cells asked to be painted again (the old selection among them) that the next paint draws.
    std::vector<TPoint> fPendingCells;
};

// ---------------------------------------------------------------------------------------------- navigation

class TDiaryNavig : public TDiaryDraw {
public:
    explicit TDiaryNavig(TComponent* owner);

    void Scroll(const TRect& rect);
    void JumpOverBooked(int step);
    int MouseToRow(int y) const;
    int MouseToCol(int x) const;
    int TimeToRow(const THMTime& time) const;
    int DateToCol(TDateTime date) const;
    TCell* MoveSelected(int row, int column);
    int DayNextBooked(int row);
    int DayPrevBooked(int row);
    TPoint WeekFirstBooked();
    TPoint WeekLastBooked();
    TPoint WeekNextBooked();
    TPoint WeekPrevBooked();
    void MoveWeek(int weeks);
    TCell* GetCell(TDateTime date, const THMTime& time);
    TCell* FindCell(const AnsiString& lessonSID);
    TCell* XYtoCell(int x, int y);
    void GetWeekLessons(TStrings* list);
    void GetDayLessons(TStrings* list, int column);

    void ResetDate(TDateTime date) override;
    bool SetDate(TDateTime date) override;
    bool SetTime(THMTime time) override;
    bool ScrollInView(TDateTime date, THMTime time) override;
    void SetWorkDays(Word workDays) override;
    void UpdateMemoMarks() override;
    bool IsDoubleBooked(const AnsiString& lessonSID) override;
    AnsiString IfDblBookDropPopupAndGetLsnSID(const AnsiString& lessonSID, TControl* alignControl) override;
    bool IsLessonDisplayed(const AnsiString& lessonSID) override;
    void SetLessonStatus(const AnsiString& lessonSID, Word status) override;
    bool IsLessonOverlap(const AnsiString& lessonSID, TDateTime date, THMTime start, THMTime duration,
                         bool ask) override;

    std::function<void(TCell* cell)> OnCellChange;
    std::function<bool(const AnsiString& date, const AnsiString& start1, const AnsiString& end1,
                       const AnsiString& start2, const AnsiString& end2)>
        OnShowOverlap;

protected:
    bool IsBooked(int row, int column);
    // The drag of a booking: its key, length, date and start, and where it was dropped.
    AnsiString fDragLsnSID;
    int fDragDura = 0;
    TDateTime fDragDate = 0;
    int fDragTime = 0;
    TDateTime fDropDate = 0;
    int fDropTime = 0;
};

// ---------------------------------------------------------------------------------------------- series

class TDiarySeriesBook : public TDiaryNavig {
public:
    explicit TDiarySeriesBook(TComponent* owner);

    // A wheel step scrolls by the wheel scroll amount: down for a negative delta.
    void DoWheel(int delta);
    void SetSBCursor(bool ctrlHeld);
    // The application's messages while series booking is on: Ctrl pressed and released switch the cursor.
    bool DoAppMessage(TMessage& message);
    bool RSeriesBookingMode() override { return !fSeriesKey.empty(); }
    const AnsiString& SeriesKey() const { return fSeriesKey; }
    void CancelSeriesBooking();
    // The series panel (the component owned by the diary of the stored name); null when none.
    TCustomForm* Find_FSeriesBooking();
    void SeriesBookingON(const AnsiString& key, const AnsiString& name);
    void SeriesBookingOFF();
    void SeriesBookingCounter(int minutes);

    AnsiString SeriesFormName;
    // The host creates the series panel owned by the diary and answers its name.
    std::function<AnsiString(TComponent* owner)> CreateSeriesBookingForm;

protected:
    AnsiString fSeriesKey;
};

// ---------------------------------------------------------------------------------------------- mouse

class TDiaryMouse : public TDiarySeriesBook {
public:
    explicit TDiaryMouse(TComponent* owner);

    bool DoBookDrop(TCell* cell, TBooking& booking);
    bool DoBookNew(TBooking& booking);
    virtual void QuickNewTestPopup(const AnsiString& pupSID, const AnsiString& pupName, TControl* alignControl);
    // Books the test at the time of the item chosen in the quick test pop-up, at the centre of its parent
    // item.
    void DoBookTest(TMenuItem* item, const AnsiString& pupSID);
    void DoLessonMoved();
    bool DeleteLesson();
    void DoOpenCell(TCell* cell);
    void OpenCell() override;
    void PlayResWav(const AnsiString& name);
    // Whether Ctrl was held with the click or key being handled.
    static bool CtrlHeld();

    std::function<bool(TBooking& booking)> OnBookNew;
    std::function<bool(const AnsiString& lessonSID, TBooking& booking)> OnAddPupToGroup;
    std::function<bool(const AnsiString& lessonSID)> OnDeleteLesson;
    std::function<void(TCell* cell)> OnEditLesson;
    std::function<bool(const AnsiString& lessonSID, TDateTime newDate, int newTime)> OnMoveLesson;
    std::function<void(int x, int y, TLesson* lesson)> OnWantLessonPopup;
    std::function<void(int x, int y)> OnWantEmptyCellPopup;
    std::function<void(AnsiString& pupSID, AnsiString& pupName)> OnQuickTest;
    std::function<void(int& duration1, int& duration2)> OnGetLsnDuration;
    std::function<void(TPupDragOp& op)> OnPupilDragOpt;

protected:
    void PbMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PbMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void PbMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PbDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);
    void PbDragDrop(TObject* sender, TObject* source, int x, int y);
    void PbDblClick(TObject* sender);
    void PbStartDrag(TObject* sender);
    void PbEndDrag(TObject* sender, TObject* target, int x, int y);
    void DefaultDurations(int& duration1, int& duration2);
    // The form of a control dragged onto the grid.
    static TCustomForm* SourceForm(TObject* source);

    TPoint fLastMouse;
    // Where the left button went down, while it is held and no drag began from there.
    TPoint fPress;
    bool fPressed = false;
};

// ---------------------------------------------------------------------------------------------- data

class TDiaryData : public TDiaryMouse {
public:
    explicit TDiaryData(TComponent* owner);
    ~TDiaryData() override;

    void SetTbLsn(TDataSet* lessons) override;
    TDataSet* TbLsn() const { return fTbLsn; }
    void DoClosed() override;
    void LoadWeekData() override;
    void OvuChanged(Word workDays, Word start, Word end) override;
    void AfterLoadCorrectSelected();
    void AddErrorOnLoad(const TLesson& lesson, const AnsiString& error);
    // A booking of the week read into the totals and its day's lesson count (every booking but a
    // do-not-book period, a double booking too).
    void CountLesson(const TLesson& lesson, int column);
    void ClearTotals();
    TStrings* Errors() const { return fErrors.get(); }

    Word LessonsCount = 0;
    Word LessonsMinutes = 0;
    Currency ChargeTotal;
    Word DoubleCount = 0;
    Word CancelledCount = 0;
    Word CancelledCharged = 0;

    // Fills the lesson from the dataset's current row: loading, with the hours counter, with the first
    // pupil's details.
    std::function<void(TLesson& lesson, bool loading, bool hoursCount, bool pupilDetails)> OnGetLesson;
    TNotifyEvent BeforeLoadWeek;
    TNotifyEvent AfterLoadWeek;
    TNotifyEvent AfterOvuChanged;
    std::function<void(TStrings* errors)> OnErrors;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void PositionAtWeek();

    TDataSet* fTbLsn = nullptr;
    TField* fDateField = nullptr;
    TField* fOvuField = nullptr;
    bool fLoading = false;
    std::unique_ptr<TStringList> fErrors;
};

// ---------------------------------------------------------------------------------------------- the grid

class TDiary : public TDiaryData {
public:
    explicit TDiary(TComponent* owner);

    // Keys pressed on the diary; a handled key is set to 0.
    bool DoDiaryKeys(Word& key, TShiftState shift);
    void BeforeCursorCommand(int step);
    void AfterCursorCommand();
    void CursorRight();
    void CursorLeft();
    void CursorDown();
    void CursorUp();
    void CursorStartDay();
    void CursorStartWeek();
    void CursorEndDay();
    void CursorEndWeek();
    bool DayFirstLesson();
    bool CursorFirstLesson();
    bool CursorNextLesson();
    bool CursorPrevLesson();
    bool CursorLastLesson();
    void SetAlarm(int state) override;
    // The reminder pop-up; true when the user marked it done.
    bool ShowReminder(int day, int minutes, const AnsiString& text) override;

private:
    bool MoveToPoint(TPoint cell, int step);
    int fStep = 0;
    int fOldRow = 0, fOldCol = 0;
};
