#pragma once
// The expenses list: the school's or instructor's own payments (petrol, insurance, road tax, and the
// chargebacks made from lessons), edited in a totalling grid over the diary's Expenses table, with the
// period and filter strip, schedule rows in green and the chargeback icon and link.

#include "money/paylist_parts.h"
#include "shell/dlgbasepay.h"

class TfcButton;
class TfcDbText;
class TfcSumDbGrid;
class TImgLink;
class TStrings;

class TFExpenses : public TFDlgBasePay {
public:
    explicit TFExpenses(TComponent* owner);
    ~TFExpenses() override;

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    // The strip's "Filters" menu gets two chargeback items after its own three.
    void AddChargebackItems(TStrings* items);
    // Item 4 shows the chargebacks only, item 5 hides them.
    void ChargebackItemChosen(int item);
    // Enabled for an expense made from a lesson.
    void GridDataSetScrolled();
    // Opens the lesson the current chargeback was made from, or says it is gone.
    void bViewChargebackClick(TObject* sender);

    TfcSumDbGrid* Grid = nullptr;
    TImgLink* bViewChargeback = nullptr;
    TfcDbText* RecordID = nullptr;
    TfcButton* BtnOK = nullptr;
    paylist_parts::TPayTable Table;
};

// The expenses list, on the expense with that key when there is one; true when a row was saved or deleted.
bool ShowExpenses(const AnsiString& expenseKey);
