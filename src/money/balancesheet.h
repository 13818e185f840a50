#pragma once
// The balance sheet window: one pupil's invoices and booked lessons by date in a totalling grid, with a
// sum bar of booked and prepaid hours, the total charge, and for cash and prepaid lessons the charge, the
// amount outstanding and the credit. Go to and View open the invoice or the lesson; New Invoice, rebuild,
// print and export.

#include <memory>

#include "money/balancesheet_table.h"
#include "shell/baseprint.h"

class TAction;
class TDlgBar;
class TfcButton;
class TfcSumDbGrid;
class TGdbColumn;

class TFBalanceSheet : public TFBasePrint {
public:
    TFBalanceSheet(TComponent* owner, int mode, const AnsiString& pupSID);
    ~TFBalanceSheet() override;

    TDlgBar* Head1 = nullptr;
    TfcSumDbGrid* Grid = nullptr;
    TfcButton *NewInvoice1 = nullptr, *bRefresh = nullptr, *bGoto = nullptr, *bView = nullptr, *Exit = nullptr;
    // Go to (Ctrl+G), View (Ctrl+V) and Refresh (F5); Go to and View are off while the window is modal.
    TAction *aGoto = nullptr, *aView = nullptr, *aRefresh = nullptr;
    std::unique_ptr<QBalanceSheet> Sheet;
    AnsiString SheetPupil;
    bool Modal = false;

    void Rebuild();
    // Go to (view false) or View: the invoice, or the lesson in the diary (View also opens it); nothing
    // while the window is modal.
    void GotoClick(bool view);
    void NewInvoiceClick();
    // The four lines of a column of the sum bar; empty when the bar draws the column itself.
    AnsiString SumLines(TGdbColumn* column) const;
    // The money text of a balance on the "Outstanding:" line (above 0) and on the "Credit:" line (0 or
    // below, as its magnitude).
    static AnsiString Outstanding(Currency balance);
    static AnsiString Credit(Currency balance);

    AnsiString PageFileName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

private:
    void BuildGrid();
    void HookGrid(bool on);
};

// Not modal: the window of the pupil brought forward (its rows re-read) or a new one; modal (mode 1): a
// new window with Go to and View off, shown modally.
void ShowBalanceSheet(const AnsiString& pupSID, int mode);
