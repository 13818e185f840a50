#pragma once
// Refunds: the rules of which invoices may be refunded, and the refund dialog that writes a refund
// invoice linked to the refunded one and decides for each lesson of the invoice whether it stays, is
// cancelled (its charge and payments cleared) or deleted. The refund and the lesson changes are made in
// one transaction: either all of them are stored or none.

#include <functional>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"
#include "shell/basenoprint.h"

class TComboBox;
class TDataSet;
class TfcButton;
class TfcDbEditScroll;
class TfcLabel;
class TfcLink;
class TfcDbGrid;
class TfcRadio;
class TCanvas;
class TDataSource;
class TfcSumDbGrid;
class TGdbColumn;
class TPopupMenu;
class TSumClientDataSet;

enum TRefundOperation { roIgnore, roCancel, roDelete };
enum TRefundKind { rkTotal, rkPartial, rkCustom };

struct TRefundRow {
    int OvuID = 0;
    AnsiString LsnSID, GrpSID;
    TDateTime LsnDate = 0;
    int LsnTime = 0, Dura = 0;
    Currency Charge;
    int Operat = roIgnore;
};

// What the dialog knows of the invoice being refunded and its lessons.
struct TRefundFacts {
    AnsiString InvSID, PupSID, Method;
    int Hours = 0;      // minutes bought
    Currency Total;
    int HoursGiven = 0; // minutes of the lessons up to today
    Currency Charged;
    int HoursLeft = 0;
    Currency AmountLeft;
    std::vector<TRefundRow> Rows;
};

// The current invoice of the Invoices table and its lessons in date order: lessons up to today count as
// given and start as Ignore, later ones start as Delete Lesson.
TRefundFacts LoadRefundFacts(TDateTime today);
// No money left: Custom; all of it left: Total; else Partial.
int InitialRefundKind(const TRefundFacts& facts);
// The radio chosen: Total cancels every lesson and refunds the total; Partial keeps the past lessons,
// cancels the later ones and refunds the amount left; Custom keeps the operations and the amount.
Currency ApplyRefundKind(TRefundFacts& facts, int kind, TDateTime today, Currency amount);

// The refund invoice and the lesson operations in one transaction on Invoices, Lessons and Groups, under
// semaphore 10 of the Groups table and the locks of every lesson and Groups row. The refund's key; empty
// (nothing changed, no change record sent) on any failure.
AnsiString MakeRefund(const TRefundFacts& facts, const AnsiString& method, TDateTime date, Currency amount);
// Called before each lesson operation of a refund (tests make one fail by throwing).
inline std::function<void(const TRefundRow& row)> BeforeRefundLesson;

// Links a refund invoice to the invoice it refunded, the selected one: each points at the other, the
// refunded invoice's RfndA takes the refund's amount and the refund's RfndA the invoice's amount. The
// account rules (accountKind as Cc::GetImailType answers), the pupils and the amounts are checked first;
// both invoices are locked and both written in one transaction. True when linked; the success is left to
// the caller to announce.
bool LinkRefund(const AnsiString& refundSID, const AnsiString& selectedSID, int accountKind);
// The same; written tells whether the rules and locks let it reach the writing of the pair.
bool LinkRefund(const AnsiString& refundSID, const AnsiString& selectedSID, int accountKind, bool& written);
// Called with the Invoices cursor before the second of the pair is posted (tests make it fail).
inline std::function<void(TDataSet* invoices)> BeforeRefundPairPost;

// The rules for the current invoice of the Invoices table; each refusal is shown.
bool CanRefundInvoice();

class TFInvoiceRefund : public TFBaseNoPrint {
public:
    explicit TFInvoiceRefund(TComponent* owner);

    TRefundFacts Facts;
    int Kind() const;
    // The refund amount typed or set; false after the editor refused what is typed.
    bool ReadAmount(Currency& amount);
    void SetAmount(Currency v);
    void PartialRefundClick(TObject* sender);
    // The operation of the row (from 0) set, and the grid filled again.
    void SetOperation(int row, int operation);
    // The grid's rows made again from the facts.
    void FillGrid();
    // The Operation title's menu: the chosen operation for the current row.
    void GridTitleMenuClick(int operation);
    // A lesson after today drawn in the theme's red on its column's colour.
    void GridCellColors(TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled);
    void BtnOKClick(TObject* sender);
    // "View All Invoices": the invoices of the owner's window, or of the dialog's pupil, in a small list.
    void ViewInvClick(TObject* sender);
    AnsiString RefundKey;
    TfcLink* ViewInv = nullptr;

    TfcLabel *lInvoice = nullptr, *lPupil = nullptr, *lInstructor = nullptr, *lHoursRate = nullptr,
             *lTotal = nullptr, *lGiven = nullptr, *lCharged = nullptr, *lHoursLeft = nullptr,
             *lAmountLeft = nullptr, *lCount = nullptr, *lSum = nullptr;
    // The lessons of the invoice with what the refund does to each.
    TSumClientDataSet* MemTB = nullptr;
    TDataSource* DsMemTB = nullptr;
    TfcSumDbGrid* Grid = nullptr;
    TPopupMenu* GridTitlePopup = nullptr;
    TfcRadio *TotalRefund = nullptr, *PartialRefund = nullptr, *CustomRefund = nullptr;
    // The refund invoice's date and the amount refunded, typed only while Custom Refund is chosen.
    TfcDbEditScroll *eDate = nullptr, *eRefund = nullptr;
    TComboBox* ePayMethod = nullptr;
    TfcButton *BtnOK = nullptr, *CancelBtn = nullptr;

private:
    // The amount is typed (caret and knob) only with Custom Refund; otherwise it shows what the radio set.
    void SetAmountTyped(bool typed);
    // Set while the rows are written from the facts.
    bool fFilling = false;
};

// A read-only list of invoices over the data source its owner gives, with an Exit button.
class TFInvoiceList : public TFBaseWinCpp {
public:
    explicit TFInvoiceList(TComponent* owner);
    // Shows the source's invoices under the list's columns, each at its own width.
    void SetDataSource(TDataSource* source);
    TfcDbGrid* Grid = nullptr;
    TfcButton* Exit = nullptr;
};

// Checks the invoice exists, the rules, then the dialog; true when a refund was made.
bool RefundInvoice(TComponent* owner, const AnsiString& invKey);
// The same without the rules, which the invoices window checked before it closed with its refund result.
bool RefundInvoiceFromList(TComponent* owner, const AnsiString& invKey);
