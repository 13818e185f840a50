#pragma once
// An invoice that lessons still name but the Invoices table lacks (lost in a synchronisation or deleted
// elsewhere) is re-created under the same key from those lessons, once: two computers restoring the same
// key are serialised by semaphore 5 of the Invoices table, and the second finds it present.

#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"
#include "shell/basenoprint.h"

class TComboBox;
class TfcButton;
class TfcDbEditScroll;
class TfcLabel;
class TfcLink;
class TfcToolBtn;
class TStringGrid;

// One Groups row naming the missing invoice.
struct TMissingRow {
    AnsiString PupSID, LsnSID;
    int OvuID = 0, PayKind = 0, LsnTime = 0, Dura = 0;
    TDateTime LsnDate = 0;
    Currency Charge;
    bool Released = false; // a released payment (SPaidOut) is set
};

// The rows naming the key, in lesson date and time order.
std::vector<TMissingRow> MissingInvoiceRows(const AnsiString& invSID);
// Holding (2) when a row is of kind 2 or has a released payment; else the first row's kind.
int MissingInvoiceKind(const std::vector<TMissingRow>& rows);
// The restore after the dialog's OK: the account questions, then the invoice written under the key from
// the rows, paid on the first lesson's date. True when the invoice exists afterwards.
bool RestoreMissingInvoice(const AnsiString& invSID, const std::vector<TMissingRow>& rows, const AnsiString& method,
                           Currency amount, int accountKind);

class TFInvoiceMissing : public TFBaseNoPrint {
public:
    TFInvoiceMissing(TComponent* owner, const AnsiString& invSID);
    void BtnOKClick(TObject* sender);
    // Shown: the exclamation sound.
    void FormShow(TObject* sender);
    // The pupil's profile on its first page.
    void ViewPupilClick(TObject* sender);
    // The booking page of the selected lesson, its instructor made current.
    void ViewLessonClick(TObject* sender);
    // The list editor of the payment methods; the drop-down follows it.
    void EditPayMethodClick(TObject* sender);
    // The index of the selected lesson in Rows (the first when none is selected).
    int CurrentRow() const;

    AnsiString InvSID;
    std::vector<TMissingRow> Rows;
    TStringGrid* GridLessons = nullptr;
    TfcLabel* ePup = nullptr;
    TComboBox* ePayMethod = nullptr;
    TfcDbEditScroll* eAmount = nullptr;
    TfcButton *BtnOK = nullptr, *CancelBtn = nullptr;
    TfcToolBtn* EditPayMethod = nullptr;
    TfcLink *ViewPupil = nullptr, *ViewLesson = nullptr;
};

// False for an empty key or an invoice that exists (it is then the current invoice); otherwise the
// dialog, and true (stop) unless it re-created the invoice.
bool CheckMissingInvoice(const AnsiString& invSID);
