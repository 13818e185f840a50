#pragma once
// The booking page "Bookings": one booking of the diary viewed and changed on the current rows of the
// Lessons and Groups tables. Its date, start, duration, kind, status, course and subject are edited and
// tested for overlaps before the Lessons row is written; its pupils are listed below.

#include <memory>

#include "shell/dlgbasefind.h"

#include <functional>

class DTbLsn;
class RLkPUL;
class TBitmap;
class TCalendar;
class TDataSource;
class TfcToolBtn;
class TPopupMenu;
class TfcButton;
class TfcDbEdit;
class TfcDbEditScroll;
class TfcDbGrid;
class TfcSumDbGrid;
class TfcDbMemo;
class TfcDbStringCombo;
class TfcEdit;
class TfcLink;
class TLabel;
class TLeafs;
class TMailList;
class TPanel;
class TShape;
class TStrings;

// The short date format with two-digit days and months, as the date edits' mask has them.
AnsiString MaskDateFormat();

// The payment icon of a pupil's row: prepaid wins, then a holding fee (or a released payment), then a
// top-up, then any invoice.
enum TPaymentIcon { piNone, piPrepaid, piHolding, piTopUp, piInvoice };
TPaymentIcon PaymentIcon(int payKind, bool paidOut, bool hasInvoice);

// Whether the grid's current row is a lesson after today (the lessons lists draw such rows in the theme's
// colour for future rows).
bool IsFutureLesson(TfcDbGrid* grid);

// The caption of the link that makes an invoiced payment cash; "|" breaks its lines.
inline constexpr const char* kRemovePaymentLink = "Remove this payment|from the Invoice and|count it as cash";

class TFCellEdit : public TFDlgBaseFind {
public:
    explicit TFCellEdit(TComponent* owner);
    ~TFCellEdit() override;
    void DoAfterScroll2(TDataSet* dataSet) override;

    // Output: the booking as name and value lines, its HTML page from the template of its kind, and the
    // exported page "Booking-<key>.htm".
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    AnsiString ReportFileName() override;
    AnsiString PageFileName() override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    TDateTime RecordDate() override;

    // The lesson reminder e-mails: to the pupils, the instructor or both (pupils first).
    enum TReminderTo { rmPupils, rmInstructor, rmBoth };
    void ReminderRecipients(int who, TMailList& list);
    // Saves the page, fills the reminder template of the booking's kind and hands the e-mail on; true
    // when it was handed on.
    bool EmailReminder(int who);

    bool SaveChanges(bool closing) override;
    bool CanExit() override;
    void PageChanged(int page) override;
    void NewRecord() override;
    void DeleteRecord() override;
    void UpdateActionStates() override;
    void DoBeforePost(TDataSet* dataSet) override;
    void DoAfterPost(TDataSet* dataSet) override;
    void DoAfterScroll(TDataSet* dataSet) override;

    // Binds the data-aware controls to their sources (on) or takes them off (off). Off suspends the
    // Lessons and Groups scroll events; on gives them back once the controls are bound.
    void Binding(bool on);

    // The page's commands.
    // A kind or a status chosen in its combo (the item's index).
    void KindChosen(int index);
    void StatusChosen(int index);
    void DoubleBookingClick();
    void TimeListClick();
    void SubjectSelectorClick();
    void EditCoursesClick();
    void EditTestCentresClick();
    void EditToDoListClick();
    void InstructorClick();
    void SubjectBeforeDrop(TStrings* items);
    // The pupils' commands on the current Groups row.
    void PupilDetailsClick();
    void AddPupilClick();
    void RemovePupilClick();
    void ChangePupilClick();
    // 1 one place up, 2 one place down.
    void MovePupilClick(int direction);
    void SortPupilsClick();
    void PupilIdsClick();
    void RemovePaymentClick();
    // A subject for the current row's pupil as a second row without a charge.
    void AddSubjectClick();
    // An extra charge on the lesson: a second row of the current row's pupil and an Expenses row that
    // point at each other, written together or not at all; the memo notes it.
    void ChargebackClick();
    // The expenses window on the current row's chargeback.
    void ViewChargebackClick();
    // The links that hand the current row's pupil to another window: the lesson's progress request (the
    // page then closes), the new-pupil dialog, the pupil's profile, balance sheet and payments report.
    void ProgressReportClick();
    void NewPupilClick();
    void ProfileClick();
    void BalanceSheetClick();
    void PaymentsCalculatorClick();
    // The row's invoice: shown when it has one, else assigned from the pupil's invoices or created as a
    // cash invoice; a new cash invoice; a refund of the row's invoice.
    void ViewAssignInvoiceClick();
    void NewCashInvoiceClick();
    void NewRefundClick();
    TPaymentIcon CurrentPaymentIcon() const;
    // The links pages of lessons: the calendar's date, a lesson of the instructor's list and a lesson of
    // the pupil's list become the page's lesson.
    void CalendarChosen();
    void OvuLessonChosen();
    void PupilLessonChosen();
    // The pupil's lessons list follows the current Groups row's pupil.
    void RefreshPupilLessons();
    // Sends the lesson to the other diaries again.
    void SynchroniseClick();
    // The lesson's date as weekday and long date beside the date edit.
    void ShowLongDate();

    // Parts of the window.
    TfcLink* lOvu = nullptr;          // "Select|Instructor"
    TfcDbEdit* EdOvu = nullptr;       // the instructor's name
    TfcDbEditScroll* EdDate = nullptr;      // LsnDate
    TLabel* LabLongDate = nullptr;    // the date as weekday and long date
    TfcDbEdit* EdSID = nullptr;       // the booking's key
    TfcDbStringCombo* CbStatus = nullptr;
    TShape* CancelFrame = nullptr;    // red while the booking is cancelled
    TLeafs* BookPages = nullptr;      // "Lesson", "Test", "DNB"
    TfcDbStringCombo* CbKind = nullptr;
    TLabel* LabTime = nullptr;        // "&Time:" or "&Pickup:"
    TfcDbEditScroll* EdTime = nullptr;      // LsnTime
    TfcDbEditScroll* EdDura = nullptr;      // Dura
    TLabel* LabSubject = nullptr;     // "&Subject:", "Centre:" or "To do:"
    TfcDbStringCombo* CbSubject = nullptr;
    TLabel* LabCourse = nullptr;
    TfcDbStringCombo* CbCourse = nullptr;
    TfcDbEditScroll* EdTestTime = nullptr;  // TestTime
    TLabel* LabTest = nullptr;        // "TEST"
    TfcLink* lDouble = nullptr;       // "Double booking"
    TfcLink* lEditCourses = nullptr;
    TfcLink* lSubjectSelector = nullptr;
    TfcLink* lEditCentres = nullptr;
    TfcLink* lTimeList = nullptr;
    TfcLink* lEditToDo = nullptr;
    TfcSumDbGrid* PupGrid = nullptr;  // the booking's pupils (Groups), with the charge and payment sums
    TPanel* PupButtons = nullptr;     // details, add, remove, change, up, down, sort
    TPopupMenu* PupMenu = nullptr;
    TLabel* LabProgress = nullptr;
    TfcDbMemo* MemoProgress = nullptr; // PupProg of the current Groups row
    TPanel* DnbPanel = nullptr;       // "DNB" in place of the pupils' part
    TLabel* LabMemo = nullptr;
    TfcDbMemo* MemoOvu = nullptr;     // the lesson's Memo
    TfcButton* BtnOK = nullptr;       // "Exit"
    TfcLink* lViewChargeback = nullptr; // enabled while the current row has a chargeback
    TCalendar* Calendar1 = nullptr;   // "Calendar": the instructor's booked days in bold
    TfcDbGrid* OvuLsnGrid = nullptr;  // "Instructor's Lessons"
    TLabel* LabPupLessons = nullptr;  // "Lessons for " and the pupil's name
    TfcDbGrid* PupLsnGrid = nullptr;  // "Pupils's Lessons"
    TLabel* LabPupHours = nullptr;    // "Total Hours:" of the pupil's lessons
    TfcToolBtn* bSynchronise = nullptr;
    TfcLink* BtnReminder = nullptr;   // "Lessons Reminder" with its e-mail menu
    TPopupMenu* ReminderMenu = nullptr;

private:
    void BuildLessonPart();
    void BuildPupilPart();
    void BuildLinks();
    void BuildPupilColumns();
    void BuildLinkPages();
    void BuildReminderMenu();
    // Makes what a links page shows ready before it opens.
    void PrepareLinkPage(int page);
    // Both removal questions; true to delete the current Groups row.
    bool ConfirmRemovePupil();
    // The picker's pupil as a new Groups row; true when posted.
    bool AddPupil();
    // Runs a reordering of the lesson's rows as one bulk walk and replicates the lesson.
    void ReorderPupils(const std::function<void()>& operation);
    // The current row's pupil for the links that need one: false, after "Please select a pupil", for a
    // DNB booking or a lesson without pupils.
    bool RowPupilChosen();
    // Runs an operation of the invoices module with the page unbound and puts the Lessons and Groups rows
    // back where they were.
    void KeepingRows(const std::function<void()>& operation);
    // The DNB to-do list with its default items.
    static TStrings* ToDoList();
    static void SaveToDoList();
    // Gives the tables their suspended scroll events back.
    void ScrollEventsBack();
    // The help glyph on the payment's title.
    std::unique_ptr<TBitmap> fHelpGlyph;
    bool fSuspended = false;
    // While the block booking of "New Lesson" or "New Test" writes through the page's tables.
    bool fHandedOver = false;
    int fSavedTotals = 0;
    // The instructor's lessons and the pupil's lessons, made on first use, and the pupil last listed.
    std::unique_ptr<DTbLsn> fOvuLessons;
    std::unique_ptr<RLkPUL> fPupLessons;
    TDataSource* fDsOvuLessons = nullptr;
    TDataSource* fDsPupLessons = nullptr;
    AnsiString fListedPupil;
};

// Opens the booking page for the current lesson of the Lessons table; true when the page changed
// anything. Nothing opens (false) while the page is open already or while updates for the lesson's diary
// wait elsewhere (the user may then go to the diary-updates window).
bool EditBooking();
