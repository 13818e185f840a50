#pragma once
// "Lessons List": a block booking request turned into planned lessons, one row each with its weekday,
// date, start, duration, charge, payment and whether it clashes with a lesson of the diary. The rows are
// booked all at once, one by one, or dragged onto a free cell of the diary to be booked there. The window
// is not modal: the diary may change while it is open, so a row's overlap is tested again before it is
// booked.

#include "shell/baseprint.h"
#include "shell/diary_seam.h"

class TBooleanField;
class TSumClientDataSet;
class TCurrencyField;
class TDataSource;
class TDateExField;
class TEnumField;
class TfcButton;
class TfcSumDbGrid;
class TfcLink;
class TfcRadio;
class THMTimeField;
class TSumHMTimeField;
class TSumMoneyField;
class TIntegerField;
class TLabel;
class TStringField;

// The warning after "Book all" left rows unbooked because they overlap: their number.
inline constexpr const char* kOverlapsLeft =
    "%s lesson(s) not booked: they overlap lessons in the diary (the rows in red).\rDrag each one to a free "
    "time in the diary, or change the block with Edit.";

class TFBlockBookPreview : public TFBasePrint {
public:
    TFBlockBookPreview(TComponent* owner, const TBooking& request);
    ~TFBlockBookPreview() override;

    // Books every unbooked row that does not overlap; true when every row is booked afterwards. Nothing
    // for a user who may not edit.
    bool BookPreviewRows();
    // Books the current row when it is not booked and does not overlap.
    bool BookPreviewRow();
    // "Book all" and "Book selected" of the window: the booking, then the diary's week and the grid.
    // "Book all" says why rows that overlap were left unbooked.
    void BookAllClick();
    // The warning of the rows left unbooked because they overlap a lesson of the diary, when there are
    // any.
    void TellOverlapsLeft();
    void BookSelectedClick();
    // The overlaps of unbooked rows again, booked rows again from their written lessons.
    void RefreshClick();
    // The diary shows the row's date and start, or selects its booked lesson.
    void GoToClick();
    // A block booking dialog with the request; the preview closes.
    void EditClick();
    // The row numbered itemID is booked as lesson lessonSID; the prepaid money left is balance.
    void MarkRowBooked(int itemID, const AnsiString& lessonSID, Currency balance);

    void Dispatch(TMessage& m) override;

    // Output: the people and the credit, then the rows as a grid with its totals; the HTML page repeats
    // its table block for every row.
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    const TBooking& Request() const { return fRequest; }
    int BookedCount() const { return fBooked; }
    // Whether the current row has been booked.
    bool RowBooked() const;
    // True: the row's own payment goes with it ("Ignore if not enough funds"); false: the booking
    // operation prices it ("Create a Top-up invoice").
    bool IgnoreFunds() const;

    // The rows, totalling their durations and charges.
    TSumClientDataSet* LoT = nullptr;
    TDataSource* DS = nullptr;
    TIntegerField* ItemID = nullptr;
    TDateExField* WkDay = nullptr;
    TDateExField* LsnDate = nullptr;
    THMTimeField* LsnTime = nullptr;
    TSumHMTimeField* Duration = nullptr;
    TStringField* InvNumber = nullptr;
    TStringField* PPInvSID = nullptr;
    TDateExField* InvDate = nullptr;
    TEnumField* PayKind = nullptr;
    TCurrencyField* Rate = nullptr;
    TSumMoneyField* Charge = nullptr;
    TBooleanField* Overlap = nullptr;
    TStringField* BookedLsnSID = nullptr;

    TfcSumDbGrid* Grid = nullptr;
    TLabel* LabOvu = nullptr;
    TLabel* LabPup = nullptr;
    TLabel* LabCreditBefore = nullptr;
    TLabel* LabCreditAfter = nullptr;
    // What the lessons are cut to when they would run past midnight; hidden otherwise.
    TLabel* LabCutAtMidnight = nullptr;
    TfcLink* lBookAll = nullptr;
    TfcLink* lBookSelected = nullptr;
    TfcRadio* RbIgnore = nullptr;
    TfcRadio* RbTopUp = nullptr;
    TfcButton* BtnGoTo = nullptr;
    TfcButton* BtnEdit = nullptr;
    TfcButton* BtnRefresh = nullptr;
    TfcButton* BtnCancel = nullptr;
    TfcButton* BtnHelp = nullptr;
    TLabel* StatusBar = nullptr;

private:
    void BuildWindow();
    void Plan();
    void AddRow(TBooking& w);
    // Whether a lesson of the request's instructor clashes with the current row.
    bool RowOverlaps();
    // The request's instructor and pupil become current.
    void SelectRequestPeople();
    void ShowPeople();
    void UpdateLinks();
    // The current row's payment in the booking (with "Ignore if not enough funds").
    void RowPayment(TBooking& b);
    TBooking fRequest;
    int fBooked = 0;
    int fNextItem = 1;
};

// The preview for the request, owned by the main window; with bookAll its rows are booked at once and
// the window is closed when all went in, else it is shown.
TFBlockBookPreview* ShowBlockBookPreview(const TBooking& request, bool bookAll);
