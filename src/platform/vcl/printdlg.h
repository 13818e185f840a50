#pragma once
// The print dialog: the installed printers and, always last, "PDF file"; the print range, the number of
// copies, collation and "Print to file". Execute runs it modally; on OK the chosen printer becomes the
// printer object's current one ("PDF file" selects no installed printer).

#include "platform/vcl/dialogs.h"

class TComboBox;
class TCheckBox;
class TRadioButton;
class TEdit;

using TPrintDialogOptions = unsigned;
enum : TPrintDialogOptions { poPrintToFile = 1, poPageNums = 2, poSelection = 4, poWarning = 8, poDisablePrintToFile = 16 };
enum TPrintRange { prAllPages, prSelection, prPageNums };

// The name that stands for writing a PDF file in the printer list.
extern const char* const PdfPrinterName;

class TPrintDialog : public TCommonDialog {
public:
    explicit TPrintDialog(TComponent* owner);
    bool Execute() override;

    TPrintDialogOptions Options() const { return fOptions; }
    void SetOptions(TPrintDialogOptions v) { fOptions = v; }
    int Copies() const { return fCopies; }
    void SetCopies(int v) { fCopies = v < 1 ? 1 : v; }
    bool Collate() const { return fCollate; }
    void SetCollate(bool v) { fCollate = v; }
    bool PrintToFile() const { return fPrintToFile; }
    void SetPrintToFile(bool v) { fPrintToFile = v; }
    TPrintRange PrintRange() const { return fRange; }
    void SetPrintRange(TPrintRange v) { fRange = v; }
    int FromPage() const { return fFromPage; }
    void SetFromPage(int v) { fFromPage = v; }
    int ToPage() const { return fToPage; }
    void SetToPage(int v) { fToPage = v; }
    int MinPage() const { return fMinPage; }
    void SetMinPage(int v) { fMinPage = v; }
    int MaxPage() const { return fMaxPage; }
    void SetMaxPage(int v) { fMaxPage = v; }
    // The printer chosen: an installed printer's name or PdfPrinterName.
    const AnsiString& PrinterName() const { return fPrinterName; }
    bool PdfChosen() const { return fPrinterName == PdfPrinterName; }

    // The dialog's form while Execute runs (tests fill it through the modal seam).
    TForm* Form() const { return fForm; }
    // Asked on OK, once the dialog's own numbers are right: false in canClose keeps the dialog open (the
    // handler says why), as for the choices a program adds to the dialog.
    std::function<void(TObject* Sender, bool& canClose)> OnCanClose;

private:
    TPrintDialogOptions fOptions = 0;
    int fCopies = 1;
    bool fCollate = false;
    bool fPrintToFile = false;
    TPrintRange fRange = prAllPages;
    int fFromPage = 0, fToPage = 0, fMinPage = 0, fMaxPage = 0;
    AnsiString fPrinterName;
    TForm* fForm = nullptr;
};

// The page setup of the program's printer: the system page setup dialog over the printer's paper and
// orientation. On OK the printer takes the chosen orientation.
class TPageSetupDialog : public TCommonDialog {
public:
    explicit TPageSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
    bool Execute() override;
};
