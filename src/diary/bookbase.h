#pragma once
// The common base of the dialogs that book new lessons from a form rather than from a diary cell (the
// block booking and the driving-test booking): the instructor and the pupil with their pickers, the
// pupil's credit panel, the links to the pupil's invoices and rates, and the instructor search. It books
// nothing itself.

#include <vector>

#include "shell/basenoprint.h"

class TfcButton;
class TfcDbEdit;
class TfcLink;
class TImage;
class TLabel;
class TPanel;

class TFBookBase : public TFBaseNoPrint {
public:
    // name: the component name, which also keys the stored credit display in local.ini [AutoCredit].
    TFBookBase(TComponent* owner, const AnsiString& name, const AnsiString& pupKey);
    ~TFBookBase() override;

    // Whether the pupil's credit is shown: the "Invoices:-" label lies above the cover panel's top.
    bool CreditShown() const;
    // Shows or hides the credit (the cover panel moves), then refills it.
    void SetCreditShown(bool shown);
    // Refills the three credit values while the credit is shown.
    void RefreshCredit();
    // The available-instructor search with no postcode for the date and the time range.
    void FindAvailable(int start, int end, TDateTime date);

    void OvuComboKnopkaClick();
    void PupComboKnopkaClick();
    void AutoCalculateCreditClick();
    void bSeeInvoicesClick();
    void bNewInvoiceClick();
    void DefRatesClick();
    void PupRatesClick();

    TfcLink* lOvu = nullptr;       // "Select Instructor"
    TfcDbEdit* OvuCombo = nullptr; // the current instructor's name
    TfcLink* lPup = nullptr;       // "Select Pupil"
    TfcDbEdit* PupCombo = nullptr; // the current pupil's name
    TfcLink* FindOVU = nullptr;    // "Find available instructor"; the derived dialog binds it
    TfcLink* CreditTitle = nullptr; // "Click here for pupil's credit"
    TImage* CreditImage = nullptr;  // beside the title; toggles the credit as the title does
    TfcLink* HelpPrepaid = nullptr; // "How to book prepaid lessons", under the help links
    TLabel* LabTotal = nullptr;    // the second captions of "Total:-", "Left:-" and "Invoices:-"
    TLabel* LabLeft = nullptr;
    TLabel* LabInvoices = nullptr;
    TLabel* TitleInvoices = nullptr; // "Invoices:-"
    TPanel* Cover = nullptr;       // lies over the credit while it is hidden
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;

protected:
    // The top of the dialog's own part, under the instructor and pupil rows.
    static constexpr int kOwnTop = 112;
    // The top of the credit panel and of the buttons row.
    int CreditTop() const { return fCreditTop; }
    void PlaceCredit(int top);

private:
    int fCreditTop = 0;
    // The credit's titles and figures, shown only while the cover is moved below them.
    std::vector<TControl*> fCreditLines;
};
