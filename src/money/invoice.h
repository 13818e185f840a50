#pragma once
// The invoices window: a list of the diary's invoices and the details of one, with the lessons charged to
// the current invoice below both pages. It filters its invoices by conditions picked from column and
// button menus (some of them evaluated per invoice from a snapshot of the lesson rows), prints and
// exports the list or one invoice, and serves as a picker of a prepaid invoice with enough money left.

#include <memory>

#include "money/invfilter.h"
#include "money/invsnapshot.h"
#include "shell/dlgbasedbprint.h"

class TfcButton;
class TfcDbEdit;
class TfcDbEditScroll;
class TfcDbGrid;
class TfcSumDbGrid;
class TGdbColumn;
class TBitmap;
class TfcDbMemo;
class TfcDbStringCombo;
class TfcLabel;
class TLabel;
class TAction;
class TfcToolBtn;
class TMenuItem;
class TPanel;
class TPopupMenu;

class TFInvoice : public TFDlgBaseDbPrint {
public:
    TFInvoice(TComponent* owner, Currency requestedAmount, const AnsiString& invKey);
    ~TFInvoice() override;

    // ---- State ----
    Byte AccountKind = 0; // the kind of this installation's Switchboard account (TImailType)
    std::unique_ptr<TInvFilter> Filter;
    TStringList PayKindCaptions;
    bool UserLock = true;
    bool ForcedLock = false;
    bool CancelRequested = false;
    Currency RequestedAmount;
    // The modal result of the Refund button: the caller runs the refund dialog on ChosenSID.
    static constexpr int RefundResult = 10;
    AnsiString ChosenSID;
    SmallInt ChosenKind = 0;

    // ---- Pages and the current invoice ----
    enum { pgList, pgDetails };
    int Page() const { return fPage; }
    void ShowPage(int page);
    bool HasInvoice() const;
    bool HasLessons() const;
    // Amount less the absolute refund amount less the lessons' charges, unrounded.
    Currency AmountLeft() const;
    // The kind caption of the current invoice (the value clipped to the five kinds); empty without one.
    AnsiString KindCaption() const;
    AnsiString InstructorName(int ovuID) const;

    void UpdateActionStates() override;
    bool CanExit() override;
    // New: the new invoice dialog for the filter's pupil or the current invoice's, the filters cleared so
    // that the new invoice is listed. Delete: the current invoice with its refund link and lessons freed;
    // the window closes when no invoice is left.
    void NewRecord() override;
    void DeleteRecord() override;

    // ---- The details lock ----
    // The details' editors are read-only while the user's lock or the forced lock (a school's instructor
    // on a holding invoice) holds; the lessons' money columns stay editable.
    bool DetailsLocked() const { return UserLock || ForcedLock; }
    void ApplyLockState();
    // Not for an empty list, nor a school's instructor on a holding invoice; otherwise administrators only.
    bool CanUnlock();
    void popLockPopup();
    void Lockrecords1Click(TObject* sender);
    void UnlockInvoices1Click(TObject* sender);
    TfcButton *bLock = nullptr, *bUnlocked = nullptr;
    TPopupMenu* popLock = nullptr;
    TMenuItem *Lockrecords1 = nullptr, *UnlockInvoices1 = nullptr;

    // ---- Commands of the details page ----
    // The paid status chosen: Paid stamps today as the paid date, any other status clears it.
    void ePaidComboValueSet(int index);
    // The searches; false after "Invoice not found". The number is compared whole, the key and the
    // transaction number by prefix ignoring case.
    bool FindInvNumber(const AnsiString& number);
    bool FindInvID(const AnsiString& text);
    bool FindTransNum(const AnsiString& text);
    void bFindInvNumberClick(TObject* sender);
    void bFindInvIDClick(TObject* sender);
    void eFindTransNumKnopkaClick(TObject* sender);
    void BalanceSheetClick(TObject* sender);
    void bRefundClick(TObject* sender);
    // Sends the current invoice to the other diaries again ("No records" without one).
    void bSynchroniseClick(TObject* sender);
    // The list editor of the payment methods.
    void EditPayMethodsClick();
    // The instructor picker, starting on the filter's instructor; the choice is stored on the invoice.
    void eAllocOVUKnopkaClick();
    // The comments searched for a new text, or for the last one again; false after "Not found".
    bool FindMemo(bool fresh);
    TfcButton* bSynchronise = nullptr;
    // Help: the menu of the window's help pages and the maker's web pages.
    void bHelpClick(TObject* sender);
    void HelponInvoice1Click(TObject* sender);
    void HelponPrepaidLessons1Click(TObject* sender);
    void HelponHoldingAmount1Click(TObject* sender);
    TfcButton* bHelp = nullptr;
    TPopupMenu* PopHelp = nullptr;
    // The ellipsis knob of the allocated instructor: the instructor picker.
    TfcToolBtn* bAllocOVU = nullptr;
    TfcToolBtn *EditPayMethod = nullptr, *bFindMemo = nullptr, *bFindMemoNext = nullptr;

    // ---- Refund links ----
    // Picking the invoice an unlinked refund paid back: the refund being linked, its amount and pupil.
    AnsiString RefundSID, RefundPupilSID;
    Currency RefundAmount;
    bool SelectingRefund = false;
    // On: the commands that would leave the selection (New, Delete, Refund, OK, Cancel and the action
    // list) are off; off: they work again.
    void SetSelectionMode(bool on);
    // The refund link texts: an unlinked refund starts the selection, a linked invoice moves to its
    // partner ("Invoice not found" when it is gone).
    void eRefundLinkClick(TObject* sender);
    // "Select": links the refund to the current invoice; the rules and locks may keep the selection on.
    void SelRefundOKClick(TObject* sender);
    // "Cancel", also the end of a selection: the refunds listed and the refund invoice's details shown.
    void SelRefundCancelClick(TObject* sender);
    TLabel *eRefundNum = nullptr, *eRefundLink = nullptr, *SelRefundText = nullptr;
    TPanel* SelRefundPan = nullptr;
    TfcButton *SelRefundOK = nullptr, *SelRefundCancel = nullptr;

    // ---- Filtering ----
    // Applies the filter; true when an invoice is left (with ask, an empty result offers to clear all).
    bool ApplyFilter(bool askWhenEmpty);
    void ClearAllFilters();
    void FilterToPupil(const AnsiString& pupSID);
    void UpdateFilterMarks();
    // Once the window is on the screen: a pupil's filter that left no invoice is said over the window.
    void Activate() override;
    // Whether a column title of the list or the lessons grid stands for a condition in force; such a title
    // shows the small filter picture FilterImg in place of its title button.
    bool TitleFiltered(const TfcDbGrid* grid, const TGdbColumn* column) const;
    std::unique_ptr<TBitmap> FilterImg;
    // What the record filters know of each invoice's lessons, gathered once per window.
    void BuildGroupSnapshot();
    bool HasSnapshot() const { return fSnapshot.Made(); }
    // The current invoice's amount left from the snapshot: Amount less the rounded charges.
    Currency SnapshotAmountLeft() const;
    // The twelve value items of the menus by their index into the filter's ValueRefs.
    void ValueItemClick(int index);
    // The current value a value item (hours, rate, amount due or amount left conditions, 0 to 11) shows
    // at its right: hours when not 0, money when above 0, else nothing.
    AnsiString ValueItemText(int index) const;

    // ---- Reports ----
    AnsiString ReportFileName() override;
    AnsiString PageFileName() override;
    AnsiString ReportName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    // ---- Controls ----
    // The page buttons, a radio pair: the button of the page shown stays pressed.
    TfcButton *PageBtnList = nullptr, *PageBtnDetails = nullptr;
    // The page keys: F3 the list, F4 the details (in the action list, so a refund selection stops them).
    TAction *aList = nullptr, *aDetails = nullptr;
    TfcButton *bFilterOff = nullptr, *bFilterON = nullptr;
    TfcButton *BalanceSheet = nullptr, *bRefund = nullptr;
    TPanel *PageList = nullptr, *PageDetails = nullptr, *PanGrids = nullptr;
    TfcDbGrid* GridInv = nullptr;
    TfcSumDbGrid* GridLsn = nullptr;
    TfcLabel *eInvNumber = nullptr, *eAllocOVULook = nullptr;
    // The pupil's name; its filter knob opens the pupil filter menu and is marked while that filter holds.
    TfcDbEdit* ePupName = nullptr;
    TfcDbEdit *eSID = nullptr, *eTransNum = nullptr;
    // The invoice's date and the day it was paid, each with its calendar knob.
    TfcDbEditScroll *eDate = nullptr, *ePaidDate = nullptr;
    TfcDbStringCombo *ePayKind = nullptr, *ePaid = nullptr, *ePayMethod = nullptr;
    TLabel *eHoursRate = nullptr, *eAmountDue = nullptr, *eAmountLeft = nullptr;
    TfcDbMemo* eMemo = nullptr;
    TfcToolBtn *fiPayKind = nullptr, *fiDate = nullptr, *fiPaid = nullptr, *fiPaidDate = nullptr,
               *fiPayMethod = nullptr, *fiAllocOVU = nullptr, *fiHoursRate = nullptr, *fiAmountDue = nullptr,
               *fiAmountLeft = nullptr, *bFindInvNumbe = nullptr, *bFindInvID = nullptr, *bFindTransNum = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
    TPopupMenu *popInvType = nullptr, *PopFi_Paid = nullptr, *popHours = nullptr, *popAmountDue = nullptr,
               *popAmountLeft = nullptr, *popUnpaid = nullptr, *popPending = nullptr, *popDatePeriod = nullptr,
               *popPaidPeriod = nullptr, *popPUP = nullptr, *popOVU = nullptr, *popFilterButton = nullptr,
               *popPayMethod = nullptr;

private:
    void BuildTopBar();
    void BuildButtons();
    void BuildList();
    void BuildDetails();
    void BuildLessons();
    void BuildMenus();
    void BuildRefundBanner();
    // The saved filters' names into the filter button's menu.
    void FillSavedFilters();
    bool RecordAccepted(TDataSet* invoices);
    void ListReport(TPrintStrings& text, char separator);
    void DetailsReport(TPrintStrings& text, char separator);
    // The pupil's full name, then the lines of the pupil's address.
    void PupilAddress(const AnsiString& pupil, TStringList& lines);

    int fPage = pgList;
    bool fPupilChecked = false; // the pupil's empty list was looked at on the first activation
    TGroupSnapshot fSnapshot;
    std::vector<TMenuItem*> fSavedItems;
    AnsiString fLastNumber, fLastID, fLastTrans;
    std::vector<bool> fSelectionSaved;
};

// ---- Entries ----
// The general entry: the window on the invoice or the pupil's invoices, new invoices allowed or not, as a
// picker when an amount is requested. The chosen invoice's key and kind; empty when none was chosen.
AnsiString ShowInvoices(const AnsiString& invKey, const AnsiString& pupSID, bool allowNew, SmallInt& kind,
                        Currency requested);
void ShowInvoice(const AnsiString& invKey);
// For the Go to commands of the balance sheet and the cash flow: the window on the invoice without its
// Refund button (on the first invoice for an empty key); whether anything was posted or deleted in it.
// False at once when the invoice is missing and not restored.
bool GotoInvoice(const AnsiString& invKey);
// The details report of the invoice printed without showing the window; "Invoice not found" when it is
// not in the table.
void PrintInvoice(const AnsiString& invKey);
void ShowPupilInvoices(const AnsiString& pupSID, bool allowNew);
AnsiString SelectInvoice(const AnsiString& pupSID, SmallInt& kind, Currency requested);

// The invoices window in the shell's money seam; called once by the program's start-up.
void InstallMoney();
