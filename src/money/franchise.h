#pragma once
// The franchise and rental list: the payments of the current instructor, edited in a totalling grid over
// the diary's Franchise table, with the period and filter strip, schedule rows in green and the choice of
// instructor.

#include "money/paylist_parts.h"
#include "shell/dlgbasepay.h"

class TfcButton;
class TfcDbText;
class TfcEditEllipsis;
class TfcSumDbGrid;

class TFFranchise : public TFDlgBasePay {
public:
    // ovu: the instructor to make current (0 keeps the current one); key: the payment to show first.
    TFFranchise(TComponent* owner, int ovu, const AnsiString& key);
    ~TFFranchise() override;

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    // Picks another instructor; the list follows.
    void eOvuKnopkaClick(TObject* sender);

    TfcSumDbGrid* Grid = nullptr;
    TfcEditEllipsis* eOvu = nullptr;
    TfcDbText* RecordID = nullptr;
    TfcButton* BtnOK = nullptr;
    paylist_parts::TPayTable Table;

private:
    void ShowInstructor();
};

bool ShowFranchise(int ovu, const AnsiString& key);
