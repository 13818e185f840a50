#pragma once
// "Diary Summary": the payments of each payer over a period, counted and totalled, in one of two
// summaries: the instructors' franchise payments or the pupils' invoices. Each output link builds the
// chosen summary and prints it, exports it or writes an HTML page of it.

#include <functional>
#include <memory>

#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"
#include "shell/dlgbasecpp.h"

class TfcEditPeriod;
class TfcLabel;
class TTableBase;

// One payer's payments.
struct TPaySummary {
    Integer PayCount = 0;
    Currency PaySum;
    AnsiString PayName; // at most 41 characters
};

class TFSummary : public TFDlgBaseCpp {
public:
    explicit TFSummary(TComponent* owner);
    ~TFSummary() override;

    TfcEditPeriod* ePeriod = nullptr;
    TfcLabel *Ovu_Title = nullptr, *Pup_Title = nullptr;
    // The four output links of each box, in the order print, HTML, word processor, spreadsheet.
    std::vector<TfcLink*> OvuLinks, PupLinks;
    bool ForInstructors = true;
    AnsiString BoxTitle;
    // The last output stopped by Cancel: it covers the rows read until then.
    bool CollectionCancelled = false;
    // Runs after each payer's row is written and the progress stepped (a test reads the bar here).
    std::function<void(int payer)> OnPayerWritten;

    TPeriod Period() const;
    void SelectBox(bool instructors);
    // The payers of the chosen summary in the period, ordered by name (case-sensitive).
    std::vector<TPaySummary> CollectPayments();
    // Whether the chosen summary has a row in the period (read up to the first one).
    bool HasPayments();
    // An output link: the chosen box's summary, or "No results" at once when it has nothing to sum.
    void OutputClick(bool instructors, int output);
    void PrintClick(bool instructors);
    void GenerateHtmlClick(bool instructors);

    void ResetReport() override;
    // The page of the chosen summary is named for it, so that one summary's page never replaces the other's.
    AnsiString PageFileName() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

private:
    // A private table of the chosen summary, opened on the diary (null when it cannot be opened).
    std::unique_ptr<TTableBase> OpenPayerTable();
    bool InPeriod(TDateTime day) const;
    void OpenProgress(int rows);
    // One payer written: the progress moves on by the rows that were not payers, shared out over them.
    void StepPayer(int payer, int payers);
    int fRows = 0; // the rows of the table read by the last collection
};

void ShowPaymentsSummary();
