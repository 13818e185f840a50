/*
 * Builds the print form by hand, runs it modally and copies its answers into the dialog's fields
 * only after OK. OK does not close the form by itself: its click handler checks copies, then
 * pages, then asks OnCanClose, and only then sets the form's modal result. Of the answers, just an
 * installed printer's index goes on to the shared printer object; copies, range, collation and the
 * PDF choice stay in the dialog for the caller to read. Page setup works the other way round,
 * running Qt's own dialog on a temporary printer and carrying only the orientation back.
 */
#include "platform/vcl/printdlg.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>

#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"

const char* const PdfPrinterName = "PDF file";

TPrintDialog::TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}

namespace {

// The form is both owner and parent of the new control, so nothing here deletes it. The caller
// names the type, as in Place<TEdit>, and gets that type back.
template <class T> T* Place(TForm* form, const char* name, int l, int t, int w, int h) {
    auto* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    c->SetBounds(l, t, w, h);
    return c;
}

// The whole number a box holds, within a range; false for anything else (an empty box, "abc", "2x").
bool WholeNumberIn(TEdit* edit, int low, int high, int& value) {
    // Digits only, so a sign or a decimal point is refused as well. At most nine of them keeps
    // std::stoi from overflowing: 999999999 still fits an int. Leading zeros pass, so "007" gives
    // 7.
    const AnsiString text = Trim(edit->Text());
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != AnsiString::npos) return false;
    // value is written before the range test, so it can hold an out-of-range number when the
    // result is false.
    value = std::stoi(text);
    return value >= low && value <= high;
}

// Refuses what a box holds: says what it must hold and gives it the focus back.
void Refuse(TEdit* edit, const AnsiString& what) {
    // The message box runs first, so that the focus goes back to the edit after the box has
    // closed. The whole text is then selected, and typing replaces it.
    Application->MessageBox(what, "Print", MB_OK | MB_ICONWARNING);
    if (edit->CanFocus()) edit->SetFocus();
    edit->SelectAll();
}

TLabel* Caption(TForm* form, const char* text, int l, int t) {
    auto* lab = new TLabel(form);
    lab->SetParent(form);
    lab->SetCaption(text);
    lab->SetLeft(l);
    lab->SetTop(t);
    return lab;
}

} // namespace

bool TPrintDialog::Execute() {
    // The printer offered first: the current installed printer, else "PDF file".
    const std::vector<AnsiString> installed = Printer()->Printers();
    // The index is -1 until a printer has been chosen, and the list is read anew here, so the
    // index is checked against it before use.
    const int current = Printer()->PrinterIndex();
    const bool hasCurrent = current >= 0 && current < int(installed.size());
    fPrinterName = hasCurrent ? installed[size_t(current)] : AnsiString(PdfPrinterName);
    bool answer = false;
    // When TakeAnswer gives an answer, Execute ends here without a form. fPrinterName is set
    // before this, so PrinterName and PdfChosen hold for that path too.
    if (TakeAnswer(answer)) return answer;

    TForm form(nullptr);
    fForm = &form;
    form.SetName("PrintDialog");
    form.SetCaption(Title().empty() ? AnsiString("Print") : Title());
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    form.SetClientWidth(420);
    form.SetClientHeight(250);

    Caption(&form, "&Name:", 12, 16);
    auto* printers = Place<TComboBox>(&form, "Printers", 80, 12, 220, 22);
    printers->SetStyle(csDropDownList);
    for (const AnsiString& p : installed) printers->Items()->Add(p);
    printers->Items()->Add(PdfPrinterName);
    // Installed printers are added in the order of the printer list, so a line's index is also the
    // printer's index, and the PDF entry follows them. With two printers installed the lines are 0
    // and 1, and PDF is 2.
    printers->SetItemIndex(hasCurrent ? current : int(installed.size()));
    auto* toFile = Place<TCheckBox>(&form, "PrintToFile", 310, 14, 100, 20);
    toFile->SetCaption("Print to fi&le");
    toFile->SetChecked(fPrintToFile);
    // Two separate options: poPrintToFile shows the box, poDisablePrintToFile greys it.
    toFile->SetVisible((fOptions & poPrintToFile) != 0);
    toFile->SetEnabled(!(fOptions & poDisablePrintToFile));

    Caption(&form, "Print range", 12, 52);
    auto* all = Place<TRadioButton>(&form, "RangeAll", 20, 72, 120, 20);
    all->SetCaption("&All");
    auto* pages = Place<TRadioButton>(&form, "RangePages", 20, 96, 70, 20);
    pages->SetCaption("Pa&ges");
    pages->SetEnabled((fOptions & poPageNums) != 0);
    auto* selection = Place<TRadioButton>(&form, "RangeSelection", 20, 120, 120, 20);
    selection->SetCaption("&Selection");
    selection->SetEnabled((fOptions & poSelection) != 0);
    Caption(&form, "&from:", 92, 98);
    auto* from = Place<TEdit>(&form, "FromPage", 130, 96, 40, 22);
    from->SetText(IntToStr(fFromPage));
    Caption(&form, "&to:", 178, 98);
    auto* to = Place<TEdit>(&form, "ToPage", 200, 96, 40, 22);
    to->SetText(IntToStr(fToPage));
    (fRange == prPageNums ? pages : fRange == prSelection ? selection : all)->SetChecked(true);

    Caption(&form, "Number of &copies:", 260, 52);
    auto* copies = Place<TEdit>(&form, "Copies", 370, 50, 40, 22);
    copies->SetText(IntToStr(fCopies));
    auto* collate = Place<TCheckBox>(&form, "Collate", 260, 80, 120, 20);
    collate->SetCaption("C&ollate");
    collate->SetChecked(fCollate);

    auto* ok = Place<TButton>(&form, "BtnOK", 230, 210, 85, 26);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = Place<TButton>(&form, "BtnCancel", 325, 210, 85, 26);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    // OK takes the numbers only when they are numbers of their range; the dialog stays open otherwise.
    int copiesValue = fCopies, fromValue = fFromPage, toValue = fToPage;
    // Takes back the mrOk set above. With mrNone the button does not close the form, which leaves
    // that to the handler once the checks have passed.
    ok->SetModalResult(mrNone);
    // Captures by reference are sound because the handler runs inside ShowModal below, while these
    // locals still exist.
    ok->OnClick = [&](TObject*) {
        if (!WholeNumberIn(copies, 1, 9999, copiesValue)) {
            Refuse(copies, "Number of copies: enter a whole number from 1 to 9999.");
            return;
        }
        // The page boxes are checked only when the page range is chosen, so odd text in them does
        // not block printing everything.
        if (pages->Checked()) {
            // A limit of 0 means none was set: the range is then 1 to 32767. With MinPage 2 and
            // MaxPage 10 it is 2 to 10.
            const int last = fMaxPage > 0 ? fMaxPage : 32767, first = std::max(1, fMinPage);
            const AnsiString range = Format("Pages: enter page numbers from %d to %d.", {first, last});
            if (!WholeNumberIn(from, first, last, fromValue)) {
                Refuse(from, range);
                return;
            }
            // The first page just read is the lower limit here, so from 5 to 4 is refused and from
            // 5 to 5 is one page.
            if (!WholeNumberIn(to, fromValue, last, toValue)) {
                Refuse(to, range + " The last page is not before the first.");
                return;
            }
        }
        bool canClose = true;
        if (OnCanClose) OnCanClose(this, canClose);
        if (canClose) form.SetModalResult(mrOk);
    };
    if (OnShow) OnShow(this);
    const bool accepted = form.ShowModal() == mrOk;
    if (OnClose) OnClose(this);
    // The form is a local, so the pointer is cleared on both OK and Cancel before the form goes.
    fForm = nullptr;
    if (!accepted) return false;

    const int chosen = printers->ItemIndex();
    fPrinterName = chosen >= 0 ? printers->Items()->Strings(chosen) : AnsiString(PdfPrinterName);
    // The PDF line lies past the installed ones and is skipped, so the printer object keeps its
    // former index. Callers must ask PdfChosen.
    if (chosen >= 0 && chosen < int(installed.size())) Printer()->SetPrinterIndex(chosen);
    fPrintToFile = toFile->Checked();
    fRange = pages->Checked() ? prPageNums : selection->Checked() ? prSelection : prAllPages;
    // Stored only for a page range, as otherwise the two values may not have passed the checks.
    if (fRange == prPageNums) {
        fFromPage = fromValue;
        fToPage = toValue;
    }
    fCopies = copiesValue;
    fCollate = collate->Checked();
    return true;
}

bool TPageSetupDialog::Execute() {
    bool answer = false;
    if (TakeAnswer(answer)) return answer;
    detail::EnsureApp();
    // A temporary printer, used to feed the dialog and read its result. Anything but the
    // orientation is dropped with it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(Printer()->Orientation() == poLandscape ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
    QPageSetupDialog dlg(&printer);
    if (!Title().empty()) dlg.setWindowTitle(detail::ToQ(Title()));
    if (OnShow) OnShow(this);
    const detail::TOwnedDialog owned(&dlg);
    answer = dlg.exec() == QDialog::Accepted;
    if (OnClose) OnClose(this);
    if (answer)
        Printer()->SetOrientation(printer.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape
                                                                                               : poPortrait);
    return answer;
}
