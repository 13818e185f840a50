#pragma once
// "Pupil's Payments Report": lesson by lesson, what was charged to pupils and what they paid at their
// lessons, for all pupils or one, over all dates or a period, calculated on demand into an in-memory
// table shown on three pages (charges, payments, both) and printed or exported.

#include <array>

#include "shell/dlgbasecpp.h"

class TClientDataSet;
class TDataSource;
class TfcButton;
class TfcSumDbGrid;
class TImage;
class TfcLink;
class TfcParagraph;
class TSumMoneyField;
class TDateExField;
class TStringField;
class TProgressBar;

class TFFeesSummary : public TFDlgBaseCpp {
public:
    TFFeesSummary(TComponent* owner, const AnsiString& pupSID, const AnsiString& pupName);
    ~TFFeesSummary() override;

    AnsiString ReportPupil, ReportPupilName;
    TPeriod ReportPeriod{NullDate, NullDate};
    bool Calculating = false;
    bool CancelRequested = false;
    // The last calculation was stopped by Cancel: its rows are what it found until then.
    bool CalculationCancelled = false;

    TClientDataSet* TB = nullptr;
    TDataSource* DS = nullptr;
    TDateExField* TBDate = nullptr;
    TStringField* TBPup = nullptr;
    TSumMoneyField *TBCharge = nullptr, *TBPaid = nullptr;
    enum { pgCharge, pgPaid, pgBoth };
    std::array<TfcButton*, 3> PageButtons{};
    // Each grid totals its money columns in the bar under its rows.
    std::array<TfcSumDbGrid*, 3> Grids{};
    // The notes beside the charges and the paid pages' grids (none on "Both").
    std::array<TfcParagraph*, 3> Notes{};
    TfcSumDbGrid *GridChrg = nullptr, *GridPaid = nullptr, *GridBoth = nullptr;
    // The picture that opens the window's help page.
    TImage* Image1 = nullptr;
    TfcLink *SelPup = nullptr, *SelPeriod = nullptr, *AllPup = nullptr;
    TProgressBar* PBar = nullptr;
    TfcButton *BtnOK = nullptr, *Cancel = nullptr;
    // Runs between the rows of a calculation (a test presses Cancel here).
    std::function<void(int row)> OnCalculateRow;

    int Page() const { return fPage; }
    void ShowPage(int page);
    void ShowTitle();
    void ClearResults();
    void Calculate();
    void SelPupClick();
    void SelPeriodClick();
    void AllPupClick();
    void CancelClick();
    bool CanClose();

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

private:
    int fPage = pgBoth;
};

// The report for a pupil (empty: all pupils), the period preset when given; shown modally.
void ShowPaymentsReport(const AnsiString& pupSID, const TPeriod* period);
