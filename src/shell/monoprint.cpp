/*
 * Turns a report's head and body lines into pages of character cells and prints, previews, saves
 * or exports them as the print dialog says. PrepareJob measures the font on the printer, works out
 * how many characters and lines fit, and has a TJob wrap the text into TTextPage objects; DrawPage
 * then draws a page for both printer and preview. The dialog's extra controls live only while its
 * form is shown: BuildControls makes them, ReadControls copies them into fChoices, and GetValues
 * applies the copies after an accepted OK. The Changed mark tells ExecutePrint that the pages must
 * be made again.
 */
#include "shell/monoprint.h"

#include <cmath>

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_period.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/export_seam.h"
#include "shell/preview.h"

namespace {

// Stands for the page count in a footer until the pages are all made.
const AnsiString CountMark = "\x01\x02\x03";

// Rounds halves to the even number, as the page drawing's zoom needs.
int RoundEven(double v) { return int(std::nearbyint(v)); }

} // namespace

// ---- Margins ------------------------------------------------------------------------------------------

void TPageCharMargin::Write(int& field, int v) {
    // Writing the value a margin already has does not set the owner's Changed mark, so reading
    // unaltered controls back does not cause a new pagination.
    if (field == v) return;
    field = v;
    if (fOwner) fOwner->Changed = true;
}

// ---- Pages --------------------------------------------------------------------------------------------

TTextPage::TTextPage(TJob& job) {
    // NewPage adds the page to the job after constructing it, so Count() here is still the number
    // of pages before this one.
    PageNumber = job.Count() + 1;
    // All lines exist from the start as blanks and AddLine overwrites them in place. With the rule
    // and the footer added below, a page has exactly LinesPerPage lines: 58 blanks and 2 more for
    // 60.
    for (int i = 0; i < job.LinesPerPage - 2; ++i) Add("");
    const int width = job.CharsPerLine;
    AnsiString footer = AlignString(Format("Page %d of ", {PageNumber}) + CountMark, width, jaCenter);
    // The maker's web host goes into the first run of blanks long enough to hold it.
    if (const AnsiString& host = Global.WebHost; !host.empty())
        if (auto at = footer.find(AnsiString(host.size(), ' ')); at != AnsiString::npos)
            footer.replace(at, host.size(), host);
    const AnsiString printed = Format("Printed on %s", {DateToStr(Date())});
    // The print date takes the right end of the footer and overwrites what stood there. In a
    // footer of 80 characters a date text of 21 leaves the first 59; if the footer is no longer
    // than the date text, the date text alone remains.
    footer = footer.substr(0, footer.size() > printed.size() ? footer.size() - printed.size() : 0) + printed;
    TExpoGroup* g = job.Group;
    AddObject(MakeLine(int(footer.size())), g ? g->rExpos(expoiLineBtm) : nullptr);
    AddObject(footer, g ? g->rExpos(expoiFoot) : nullptr);
    // The last four lines are kept from the text: two blanks, the rule and the footer. A page of
    // 60 lines is full when NextIndex reaches 56.
    Full = NextIndex >= Count() - 4;
}

// Puts one line that already fits the width into the next free slot. Text given to a full page is
// dropped, so callers look at Full after each line and start a new page at once.
void TTextPage::AddLine(const AnsiString& text, int width, Byte tableAlign, TExportBas* element) {
    if (Full) return;
    // A page that has received nothing but empty strings still counts as Empty, which lets
    // MakePage drop it or go on using it at a form feed.
    if (!text.empty()) Empty = false;
    AnsiString line = text;
    // Table rows take the group's table alignment, other elements their own. Without an element
    // the text goes in as it stands.
    if (element)
        line = AlignString(text, width, TJAlignment(element->Kind == expokind_GRID ? tableAlign : element->rAlignment()));
    SetStrings(NextIndex, line);
    SetObjects(NextIndex, element);
    ++NextIndex;
    Full = NextIndex >= Count() - 4;
}

TTextPage* TJob::NewPage() {
    auto* page = new TTextPage(*this);
    Add(page);
    return page;
}

// Breaks a line into pieces of at most CharsPerLine, at tabs, blanks, hyphens or full stops where
// it can, and gives each piece the line's element. A page that becomes full is followed by a new
// one at once, so Last() has room when the next piece comes.
void TJob::AddWrapped(const AnsiString& line, TExportBas* element) {
    Byte tableAlign = Group ? Group->TableAlign : 0;
    TStringList pieces;
    AnsiString wrapped = WrapText(line, "\r", "\t -.", CharsPerLine);
    if (!wrapped.empty()) StrToList(pieces, "\r", wrapped);
    // An empty line gives no pieces but must still take up a line on the page, or blank lines in
    // the report would vanish.
    if (pieces.Count() == 0) {
        Last()->AddLine("", CharsPerLine, tableAlign, nullptr);
        if (Last()->Full) NewPage();
        return;
    }
    for (int i = 0; i < pieces.Count(); ++i) {
        Last()->AddLine(pieces.Strings(i), CharsPerLine, tableAlign, element);
        if (Last()->Full) NewPage();
    }
}

// Makes the pages afresh: the head, a rule, a blank line, then the body. The total can be written
// into the footers only at the end, when the number of pages is known.
void TJob::MakePage(const TStrings& head, const TStrings& body, bool pageBreak) {
    Clear();
    // Without room for one character and a body line the pages could never fill up.
    if (CharsPerLine < 1 || LinesPerPage < 5) return;
    // The first page must be there before any text is added, because adding works on Last().
    NewPage();
    auto element = [](const TStrings& s, int i) { return dynamic_cast<TExportBas*>(s.Objects(i)); };
    for (int i = 0; i < head.Count(); ++i) AddWrapped(head.Strings(i), element(head, i));
    TExportBas* top = Group ? Group->rExpos(expoiLineTop) : nullptr;
    Byte tableAlign = Group ? Group->TableAlign : 0;
    auto add = [&](const AnsiString& text, TExportBas* e) {
        Last()->AddLine(text, CharsPerLine, tableAlign, e);
        if (Last()->Full) NewPage();
    };
    add(MakeLine(CharsPerLine), top);
    add(" ", nullptr);
    for (int i = 0; i < body.Count(); ++i) {
        // A form feed starts a new page when page breaks are wanted and otherwise becomes a rule
        // across the page. If the current page is still empty no other is started, so a form feed
        // just after a full page leaves no blank sheet.
        if (Prnexpo::IsFormFeed(body.Strings(i))) {
            if (pageBreak) {
                if (!Last()->Empty) NewPage();
            } else
                add(MakeLine(CharsPerLine), top);
        } else
            AddWrapped(body.Strings(i), element(body, i));
    }
    // Text that exactly fills its last page has already opened another one. With 56 text lines to
    // a page, 112 lines open a third page, which goes here, before the count is taken, so the
    // footers say 2.
    if (Count() > 0 && Last()->Empty) Delete(Count() - 1);
    // The count is padded to the three characters of the mark, so replacing it leaves the footer's
    // width and the date at its right end in place: 12 becomes "12 ".
    const AnsiString count = AlignString(IntToStr(Count()), 3, jaLeft);
    for (int p = 0; p < Count(); ++p) {
        TTextPage* page = Items(p);
        // The search covers the last two lines of the page, the rule and the footer, and leaves
        // the report's own text alone.
        for (int i = page->Count() - 1; i >= 0 && i >= page->Count() - 2; --i)
            page->SetStrings(i, StringReplace(page->Strings(i), CountMark, count));
    }
}

// Joins the pages into one list, footers included, with a blank line after each page. The elements
// travel along as the objects of their lines, and the padding at line ends is cut off.
void TJob::GetPages(TStrings& list) const {
    for (int p = 0; p < Count(); ++p) {
        TTextPage* page = Items(p);
        for (int i = 0; i < page->Count(); ++i) list.AddObject(TrimRight(page->Strings(i)), page->Objects(i));
        list.Add("");
    }
}

bool TJob::SavePages(AnsiString& path) const {
    TAutoBusy busy;
    TStringList list;
    list.Add("NOTE: This document should be viewed with a monospace font such as 'Courier New'");
    list.Add("");
    GetPages(list);
    return SaveText(list, path);
}

// ---- Dialog -------------------------------------------------------------------------------------------

namespace Monoprint {
// Empty until InstallMonoPrint sets it; ExpoToMSWord tests it before the call.
std::function<void(TMonoPrintDlg*, TStrings&, TStrings&)> PrintExportToMSWord;
}

TMonoPrintDlg::TMonoPrintDlg(TComponent* owner)
    : TPrintDialog(owner), fFont(std::make_unique<TFont>()), fMargins(std::make_unique<TPageCharMargin>(this)) {
    fFont->SetName("Courier New");
    fFont->SetSize(8);
    fFont->SetColor(clBlack);
    SetOptions(poPageNums | poWarning);
    // The base dialog's events drive the extra controls: they are made when the form shows,
    // checked while closing can still be refused, and read when it closes.
    OnShow = [this](TObject* s) { BuildControls(s); };
    OnClose = [this](TObject* s) { ReadControls(s); };
    OnCanClose = [this](TObject*, bool& canClose) { canClose = MarginsAreNumbers(); };
}

// Checks the four margin edits and refuses the close at the first bad one, after a message and
// with that edit selected.
bool TMonoPrintDlg::MarginsAreNumbers() {
    TEdit* edits[] = {EdLeft, EdRight, EdTop, EdBottom};
    const char* names[] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        // The edits are null while the form is not up, and there is then nothing to check.
        if (!edits[i]) continue;
        const AnsiString text = Trim(edits[i]->Text());
        // One to three digits and nothing else: "0" and " 12 " pass, while an empty text, "-1" and
        // "1000" do not.
        const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == AnsiString::npos;
        if (digits) continue;
        StopMsg(Format("Page Margin %s: enter a whole number of %s from 0 to 999.",
                       {names[i], i < 2 ? "characters" : "lines"}));
        if (edits[i]->CanFocus()) edits[i]->SetFocus();
        edits[i]->SelectAll();
        return false;
    }
    return true;
}

TMonoPrintDlg::~TMonoPrintDlg() = default;

// Sets the Changed mark without comparing, unlike the setters below, so giving the same font again
// also leads to a new pagination.
void TMonoPrintDlg::WFont(const TFont& font) {
    fFont->Assign(font);
    Changed = true;
}

void TMonoPrintDlg::WOrientation(TPrinterOrientation v) {
    if (v == fOrientation) return;
    fOrientation = v;
    Changed = true;
}

void TMonoPrintDlg::WLineSpacing(TLineSpacing v) {
    if (v == fLineSpacing) return;
    fLineSpacing = v;
    Changed = true;
}

// Takes line spacing, orientation and margins from the group; with a null group the present ones
// stay. The group is held by pointer and written to later by GetParams, so it must live as long as
// the dialog is run with it.
void TMonoPrintDlg::WExpoGroup(TExpoGroup* group) {
    fGroup = group;
    if (group) {
        WLineSpacing(TLineSpacing(group->LineSpacing));
        WOrientation(TPrinterOrientation(group->PageInfo.PrintOrientation));
        const TMargin& m = group->PageInfo.PrintMargins;
        fMargins->WLeft(m.Left);
        fMargins->WRight(m.Right);
        fMargins->WTop(m.Top);
        fMargins->WBottom(m.Bottom);
    }
    // Loading the settings went through the setters, which may have set the mark. It is cleared
    // last, so that it stands for changes made after the load.
    Changed = false;
}

bool TMonoPrintDlg::CheckPrinter() {
    // The printer object always offers "PDF file" when no printer is installed.
    if (Printer()) return true;
    Exclaim("Printer not found");
    return false;
}

// Translates the dialog's command number for the caller. 1201, the preview, has no case of its own
// and falls under the default.
TMonoModalResult TMonoPrintDlg::CommandResult() const {
    switch (Command) {
    case 1202: return mmrPrint;
    case 1203: return mmrSaveTxt;
    case 1204: return mmrSaveCsv;
    case 1205: return mmrMsMonoWord;
    case 4444: return mmrRegenerate;
    default: return mmrPreview;
    }
}

bool TMonoPrintDlg::RunDialog() {
    // Cleared before each showing, so that an OK from an earlier one does not count. The choices
    // are applied only when Execute succeeds and the OK or Page Format handler has set this flag.
    fAccepted = false;
    bool ok = Execute();
    if (ok && fAccepted) GetValues();
    return ok;
}

// The pass before a report exists: it asks for the choices, prints nothing and hands the command
// back to the caller. The null head and body are what SetValues and GetValues go by to tell this
// pass from the one with a report.
TMonoModalResult TMonoPrintDlg::ExecutePrint() {
    Changed = false;
    if (!CheckPrinter()) return mmrCancel;
    fHead = fBody = nullptr;
    SetMinPage(1);
    SetMaxPage(1);
    SetFromPage(1);
    SetToPage(1);
    if (!RunDialog()) return mmrCancel;
    return CommandResult();
}

// The pass with a finished report: it paginates, then carries out commands until one ends the run.
// Head and body stay the caller's and must live until the call returns.
TMonoModalResult TMonoPrintDlg::ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult preset) {
    Changed = false;
    if (!CheckPrinter()) return mmrCancel;
    fHead = &head;
    fBody = &body;
    bool room = PrepareJob();
    // PrepareJob leaves fJob null when it finds no room, so room has to be tested before the job
    // is asked for its count.
    if (room && fJob->Count() == 0) {
        Exclaim("Cannot print an empty document");
        fJob.reset();
        fHead = fBody = nullptr;
        return mmrCancel;
    }
    SetMinPage(1);
    SetFromPage(1);
    SetMaxPage(room ? fJob->Count() : 1);
    SetToPage(MaxPage());
    // A preset chooses the first command without the dialog; none (or a regeneration) shows it first.
    bool showDialog = true;
    switch (preset) {
    case mmrPrint: Command = 1202; showDialog = false; break;
    case mmrSaveTxt: Command = 1203; showDialog = false; break;
    case mmrSaveCsv: Command = 1204; showDialog = false; break;
    case mmrMsMonoWord: Command = 1205; showDialog = false; break;
    case mmrNone:
    case mmrRegenerate: break;
    default: Command = 1201; showDialog = false; break;
    }
    // Margins that leave no page can be put right only in the dialog, so it is shown even for a
    // preset, and the command then comes from the dialog.
    if (!room) showDialog = true;
    TMonoModalResult result = mmrCancel;
    // A preview leads back to the dialog; print, save, export and regeneration leave the loop with
    // their result. Closing the dialog without OK gives mmrCancel, even after a preview.
    for (;;) {
        if (showDialog && !RunDialog()) {
            result = mmrCancel;
            break;
        }
        showDialog = true;
        // New margins, spacing or orientation make the old pages wrong, so they are made again
        // before the command runs, and the dialog's highest page number follows.
        if (Changed || !room) {
            room = PrepareJob();
            if (!room) continue; // the margins leave no page: back to the dialog
            SetMaxPage(fJob->Count());
        }
        if (Command == 1202) {
            Print();
            result = mmrPrint;
        } else if (Command == 1203) {
            SaveToAsText();
            result = mmrSaveTxt;
        } else if (Command == 1204) {
            // The pages are not used here; the result alone passes the request on to the caller.
            result = mmrSaveCsv;
        } else if (Command == 1205) {
            ExpoToMSWord();
            result = mmrMsMonoWord;
        } else if (Command == 4444) {
            result = mmrRegenerate;
        } else {
            Preview();
            continue;
        }
        break;
    }
    fJob.reset();
    fHead = fBody = nullptr;
    return result;
}

// Measures the print font and makes the job's pages from it. Returns false, with fJob null, when
// the margins leave too little room. The report must be present, since fBody is read without a
// test.
bool TMonoPrintDlg::PrepareJob() {
    TAutoBusy busy;
    fJob.reset();
    TPrinter* printer = Printer();
    // The orientation goes first because the page width and height read below depend on it.
    printer->SetOrientation(fOrientation);
    TCanvas* canvas = printer->Canvas();
    canvas->Font()->Assign(*fFont);
    if (canvas->Font()->PixelsPerInch() != printer->Resolution()) {
        int size = fFont->Size();
        canvas->Font()->SetPixelsPerInch(printer->Resolution());
        // The point size is set again after the resolution, so that the font's height is worked
        // out in the printer's dots: 8 points at 600 dots per inch are about 67 dots.
        canvas->Font()->SetSize(size);
    }
    // The width of one "W" serves as the cell for every character, which suits a fixed-pitch font.
    // The lower limit of 1 here and for the height keeps the divisions below from dividing by
    // zero.
    CharWidth = std::max(1, canvas->TextWidth("W"));
    int h = std::max(1, canvas->TextHeight("Wg"));
    int extra = 0;
    // For a text height of 100 dots the settings add 12, 25, 50, 75 or 100 dots, as whole numbers;
    // any other setting adds nothing.
    switch (fLineSpacing) {
    case lsEighthLine: extra = h / 8; break;
    case lsQuorterLine: extra = h / 4; break;
    case lsHalfLine: extra = h / 2; break;
    case ls3QuortersLine: extra = (h / 4) * 3; break;
    case lsOneLine: extra = h; break;
    default: break;
    }
    LineHeight = h + extra;
    // Margins are counted in characters and lines, not in dots. A page 4800 dots wide with cells
    // of 60 holds 80 characters; margins of 5 on both sides leave 70.
    const int chars = printer->PageWidth() / CharWidth - fMargins->Left - fMargins->Right;
    const int lines = printer->PageHeight() / LineHeight - fMargins->Top - fMargins->Bottom;
    // The same limits as in MakePage, tested here so that the user hears of it instead of getting
    // a job without pages.
    if (chars < 1 || lines < 5) {
        Exclaim(Format("The margins leave no room on the page: %d characters per line and %d lines per page. "
                       "Please make the margins smaller.",
                       {chars, lines}));
        return false;
    }
    fJob = std::make_unique<TJob>(chars, lines, fGroup);
    // A missing head is replaced by a temporary empty list, which lives to the end of this
    // statement and so for the whole of MakePage.
    fJob->MakePage(fHead ? *fHead : static_cast<TStrings&>(*std::make_unique<TStringList>()),
                   *fBody, PageBreak);
    return true;
}

// Printer dots per preview pixel. A page 4800 dots wide shown 600 pixels wide gives 8, so a cell
// of 60 dots becomes 7.5 pixels. Without a preview form it is 1, which makes DrawPage work in the
// printer's own dots.
double TMonoPrintDlg::PreviewZoom() const {
    return fPreview && fPreviewWidth > 0 ? double(Printer()->PageWidth()) / fPreviewWidth : 1.0;
}

// Draws one page, counted from 0, on the printer's or the preview's canvas. A page out of range
// draws nothing. The canvas must already carry the font at the right size, because only its colour
// and style are changed here.
void TMonoPrintDlg::DrawPage(TCanvas* canvas, int page, TProgressBar* bar) {
    if (!fJob || page < 0 || page >= fJob->Count()) return;
    // The page's grid of characters at the zoom: cells of the character width and the line height, each
    // line and character placed from the page's corner, so that no rounding gathers along a line or down
    // the page and the grid ends where the preview's page box ends.
    const double zoom = PreviewZoom();
    const double cellWidth = CharWidth / zoom, cellHeight = LineHeight / zoom;
    const double left = fMargins->Left * cellWidth;
    TTextPage* p = fJob->RPages(page);
    if (bar) bar->SetMax(p->Count());
    canvas->SetTextTransparent(true);
    TExportBas* text = fGroup ? fGroup->rExpos(expoiText) : nullptr;
    for (int i = 0; i < p->Count(); ++i) {
        TExportBas* e = p->rExpob(i);
        // Lines without an element look like the report's plain text. If there is no group either,
        // the canvas keeps the colour and style it has.
        if (!e) e = text;
        if (e) {
            canvas->Font()->SetColor(e->rColor());
            if (TFont* f = e->rFont(); f && f->Style() != canvas->Font()->Style()) canvas->Font()->SetStyle(f->Style());
        }
        // With a top margin of 3, a cell height of 12.5 and i at 2, the line goes to 5 * 12.5 =
        // 62.5, rounded to the even 62.
        const int y = RoundEven((fMargins->Top + i) * cellHeight);
        // Each character goes to its own cell of the page's grid, so columns stay aligned even where the
        // font that stands in for the print font is not fixed-pitch.
        const AnsiString& text = p->Strings(i);
        for (size_t c = 0; c < text.size(); ++c) {
            if (text[c] == ' ') continue;
            // A '|' is drawn as the box-drawing vertical line, the other characters as their
            // Unicode values.
            std::u16string ch(1, text[c] == '|' ? char16_t(0x2502) : char16_t(CharToUnicode(text[c])));
            canvas->ExtTextOutW(RoundEven(left + double(c) * cellWidth), y, ch);
        }
        if (bar) bar->StepIt();
    }
}

// Prints the chosen pages of the job. The progress window is opened only when there is a title, so
// each way out tests the title before closing it.
void TMonoPrintDlg::Print() {
    if (!fJob) return;
    const AnsiString title = fHead && fHead->Count() ? fHead->Strings(0) : AnsiString();
    TPrinter* printer = Printer();
    if (!title.empty()) {
        MakeProgress("Printing...", title, 1);
        printer->SetTitle(title);
    }
    int first = 0, last = fJob->Count() - 1;
    // The dialog counts pages from 1 and includes both ends, the job counts from 0: pages 3 to 5
    // become 2 to 4. Numbers outside the job are drawn in to its first and last page.
    if (PrintRange() == prPageNums) {
        first = std::max(1, FromPage()) - 1;
        last = std::min(ToPage(), fJob->Count()) - 1;
    }
    // Without a printer the pages become a PDF file: the user names it (the report's name in the home's
    // output folder is offered) and is told where it went.
    AnsiString pdf;
    // An output file name set beforehand is respected, and the question is left out.
    if (printer->OutputFileName().empty() && printer->Printers().empty()) {
        pdf = AskPdfFile(title.empty() ? AnsiString("Report") : title);
        if (pdf.empty()) {
            if (!title.empty()) EndProgress();
            return;
        }
        printer->SetOutputFileName(pdf);
    }
    try {
        printer->BeginDoc();
        for (int p = first; p <= last; ++p) {
            // BeginDoc has already opened the first page, so a new one is asked for only between
            // pages.
            if (p > first) printer->NewPage();
            TProgressBar* bar = Progress && Progress->Form() ? Progress->Form()->PBar : nullptr;
            DrawPage(printer->Canvas(), p, bar);
        }
        printer->EndDoc();
    } catch (...) {
        // The printer object outlives this job. A file name left on it after a failure would make
        // the next print go to the same file without a question, because the test above would find
        // it set.
        if (!pdf.empty()) printer->SetOutputFileName("");
        if (!title.empty()) EndProgress();
        throw;
    }
    if (!title.empty()) EndProgress();
    if (pdf.empty()) return;
    // Cleared after success for the same reason as after a failure.
    printer->SetOutputFileName("");
    Inform("The report was saved as a PDF file:\r" + FromOSPath(ToOSPath(pdf)));
}

AnsiString TMonoPrintDlg::AskPdfFile(const AnsiString& title) {
    return AskPdfOutputFile(this, "Save the report as a PDF file", title);
}

// Shows the pages in a modal form and prints them when it closes with OK.
void TMonoPrintDlg::Preview() {
    if (!fJob) return;
    const AnsiString title = fHead && fHead->Count() ? fHead->Strings(0) : AnsiString("Report");
    auto* form = new TPreviewForm(Application);
    // The form is destroyed here when the preview ends, instead of waiting for its owner, the
    // application.
    std::unique_ptr<TPreviewForm> owned(form);
    form->PageCount = fJob->Count();
    form->SetCaption(form->Caption() + title);
    form->OnResize = [this](TObject* s) { PreviewFormResize(s); };
    form->Box->OnPaint = [this](TObject* s) { PreviewBoxPaint(s); };
    // Set before the form is shown, because the resize and paint handlers do nothing without it
    // and PreviewZoom depends on it.
    fPreview = form;
    const bool print = form->ShowModal() == mrOk;
    // Must be null before Print runs, otherwise DrawPage would draw on the printer at the
    // preview's reduced scale.
    fPreview = nullptr;
    owned.reset();
    if (print) Print();
}

void TMonoPrintDlg::PreviewFormResize(TObject*) {
    if (!fPreview || !fJob) return;
    TPrinter* printer = Printer();
    const int ch = fPreview->ScrollBox1->ClientHeight(), cw = fPreview->ScrollBox1->ClientWidth();
    // The page is fitted to the height of the scroll box less 16 pixels, keeping its proportions.
    // With a client height of 816 and a page of 4800 by 6600 dots the width is 800 / 1.375, cut to
    // 581.
    fPreviewWidth = int((ch - 16) / (double(printer->PageHeight()) / printer->PageWidth()));
    // Where the box is too narrow for that, its width less 64 pixels decides instead.
    if (cw < fPreviewWidth) fPreviewWidth = cw - 64;
    if (fPreviewWidth < 1) fPreviewWidth = 1;
    const double zoom = PreviewZoom();
    TCanvas* canvas = fPreview->Box->Canvas();
    canvas->Font()->Assign(*printer->Canvas()->Font());
    // The preview font keeps the print font's point size at a lower resolution: 600 dots per inch
    // at zoom 8 become 75. The size is set again after it, as in PrepareJob.
    canvas->Font()->SetPixelsPerInch(std::max(1, RoundEven(printer->Canvas()->Font()->PixelsPerInch() / zoom)));
    canvas->Font()->SetSize(printer->Canvas()->Font()->Size());
    // The page box holds the grid DrawPage draws the page on: the width of a "W" of the zoomed font would
    // differ from the grid's cell where that font is not the print font's exact reduction, and a heading
    // set to the right would be cut by the box's edge.
    fPreview->Box->SetWidth(RoundEven(CharWidth / zoom * (fMargins->Left + fMargins->Right + fJob->CharsPerLine)));
    fPreview->Box->SetHeight(RoundEven(LineHeight / zoom * (fMargins->Top + fMargins->Bottom + fJob->LinesPerPage)));
    fPreview->CenterPage();
    fPreview->Box->Invalidate();
}

void TMonoPrintDlg::PreviewBoxPaint(TObject*) {
    if (!fPreview) return;
    TCanvas* canvas = fPreview->Box->Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->Pen()->SetColor(clBlack);
    canvas->Rectangle(0, 0, fPreview->Box->Width(), fPreview->Box->Height());
    // DrawPage changes the colour and style of the canvas font. The copy puts back the font that
    // PreviewFormResize prepared, so one painting does not affect the next.
    TFont keep;
    keep.Assign(*canvas->Font());
    DrawPage(canvas, fPreview->CurPage, nullptr);
    canvas->Font()->Assign(keep);
}

// Saves the pages under the report's first head line, or "Noname" without one, and opens the file
// if the saving succeeded.
void TMonoPrintDlg::SaveToAsText() {
    if (!fJob) return;
    AnsiString name = fHead && fHead->Count() ? fHead->Strings(0) : AnsiString("Noname");
    // Unless earlier exports are to be overwritten, the date and the time to the second go into
    // the name, so that a later export gets a file of its own.
    if (!GetAPLO(OverwritePrevExport))
        name += " " + FormatDateTime(FetchDateFormat(dfSmall), Date()) + FormatDateTime(" hh.nn.ss", Now());
    name += ".txt";
    const AnsiString folder = OutputTo("Text");
    if (!ForceDirectory(folder)) return;
    AnsiString path = folder + MakeValidFilename(name);
    if (fJob->SavePages(path)) DoShellExecute(seoOpen, path);
}

// Hands the finished pages to the installed export. Nothing happens without a head or before
// InstallMonoPrint has set the function.
void TMonoPrintDlg::ExpoToMSWord() {
    if (!fJob) return;
    TAutoBusy busy;
    TStringList pages;
    fJob->GetPages(pages);
    if (Monoprint::PrintExportToMSWord && fHead) Monoprint::PrintExportToMSWord(this, *fHead, pages);
}

// Lets the caller's editor change the page format and loads the outcome into the dialog. False
// means there is no editor or it reported no change; true makes the Page Format button end the
// dialog and ask for regeneration.
bool TMonoPrintDlg::DoShowFormat() {
    if (!OnShowFormat) return false;
    GetParams();
    if (!OnShowFormat(this, fGroup)) return false;
    if (fGroup) {
        if (TExportBas* e = fGroup->rExpos(expoiText); e && e->rFont()) WFont(*e->rFont());
    }
    WExpoGroup(fGroup);
    SetParams();
    return true;
}

void TMonoPrintDlg::ShowSetupDlg() {
    // The orientation in the combo box goes to the printer first, so the setup dialog opens with
    // it, and whatever is chosen there comes back to the dialog below. An empty selection, -1,
    // counts as 0.
    if (CbOrientation) WOrientation(TPrinterOrientation(std::max(0, CbOrientation->ItemIndex())));
    Printer()->SetOrientation(fOrientation);
    TPageSetupDialog setup(this);
    setup.Execute();
    WOrientation(Printer()->Orientation());
    if (CbOrientation) CbOrientation->SetItemIndex(fOrientation);
}

// ---- The dialog's own controls --------------------------------------------------------------------------

namespace {

// Makes a control owned by the form, which destroys it, and shown inside the given parent. Edits
// and combo boxes take no caption, so the argument is ignored for them.
template <class T> T* Put(TWinControl* parent, TComponent* owner, const char* name, const AnsiString& caption, int l,
                          int t, int w, int h) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    if constexpr (!std::is_same_v<T, TEdit> && !std::is_same_v<T, TComboBox>) c->SetCaption(caption);
    return c;
}

} // namespace

// Adds the report's controls to the print dialog's form each time it is shown, then fills them
// through SetValues.
void TMonoPrintDlg::BuildControls(TObject*) {
    TForm* f = Form();
    if (!f) return;
    const int dy = 40; // room for the state text across the top
    // Moves the base dialog's own controls down. This has to come before any control is added
    // below, or those would be moved too; OK and Cancel are left out because they get their place
    // at the bottom later.
    for (int i = 0; i < f->ControlCount(); ++i) {
        TControl* c = f->Controls(i);
        if (c->Name() == "BtnOK" || c->Name() == "BtnCancel") continue;
        c->SetTop(c->Top() + dy);
    }
    f->SetClientWidth(720);
    f->SetClientHeight(440);
    f->SetBorderStyle(bsDialog); // takes the new size as the dialog's fixed size
    if (!DlgCaption.empty()) f->SetCaption(DlgCaption);

    LabState = Put<TLabel>(f, f, "LabState",
                           fBody ? "Report has been successfully generated"
                                 : "Report has not been generated yet. To print specific page, select Preview and click OK",
                           12, 12, 690, 20);
    if (fBody) {
        LabState->Font()->SetColor(clRed);
        LabState->SetTransparent(true);
    }
    BtnPrinterSetup = Put<TButton>(f, f, "BtnPrinterSetup", "Printer setup", 260, 150, 110, 24);
    BtnPrinterSetup->OnClick = [this](TObject*) { ShowSetupDlg(); };

    GrpMargins = Put<TGroupBox>(f, f, "GrpMargins", "Page Margin (in characters)", 430, 44, 280, 84);
    const char* names[] = {"EdLeft", "EdRight", "EdTop", "EdBottom"};
    const char* caps[] = {"Left", "Right", "Top", "Bottom"};
    TEdit** edits[] = {&EdLeft, &EdRight, &EdTop, &EdBottom};
    for (int i = 0; i < 4; ++i) {
        // Two columns and two rows: Left at 12, 22, Right at 147, 22, Top at 12, 50 and Bottom at
        // 147, 50.
        int l = 12 + (i % 2) * 135, t = 22 + (i / 2) * 28;
        Put<TLabel>(GrpMargins, f, "", caps[i], l, t + 3, 50, 18);
        *edits[i] = Put<TEdit>(GrpMargins, f, names[i], "", l + 60, t, 50, 22);
        // Numbers only: other characters are not taken.
        (*edits[i])->SetMaxLength(3);
        (*edits[i])->OnKeyPress = [](TObject*, char& key) {
            // Codes below the blank pass, so that Backspace still works. This filter sees typed
            // keys only; the whole text is checked by MarginsAreNumbers when the dialog closes.
            if (key >= ' ' && (key < '0' || key > '9')) key = 0;
        };
    }

    GrpLayout = Put<TGroupBox>(f, f, "GrpLayout", "Layout", 430, 136, 280, 84);
    Put<TLabel>(GrpLayout, f, "", "Orientation:", 12, 25, 90, 18);
    CbOrientation = Put<TComboBox>(GrpLayout, f, "CbOrientation", "", 110, 22, 158, 22);
    Put<TLabel>(GrpLayout, f, "", "Line Spacing:", 12, 53, 90, 18);
    CbSpacing = Put<TComboBox>(GrpLayout, f, "CbSpacing", "", 110, 50, 158, 22);

    RbCurrent = Put<TRadioButton>(f, f, "RbCurrent", "Current record", 430, 232, 260, 20);
    RbAll = Put<TRadioButton>(f, f, "RbAll", "All records", 430, 254, 260, 20);
    CbPageBreak = Put<TCheckBox>(f, f, "CbPageBreak", "Page break", 450, 276, 200, 20);
    RbAll->OnClick = [this](TObject* s) { AllRecordsClick(s); };
    RbCurrent->OnClick = [this](TObject* s) { AllRecordsClick(s); };
    // All three start disabled, and SetValues enables what the report offers.
    for (TControl* c : std::initializer_list<TControl*>{RbCurrent, RbAll, CbPageBreak}) c->SetEnabled(false);
    LabFilter = Put<TLabel>(f, f, "LabFilter", "No filter available for this data", 430, 304, 200, 36);
    LabFilter->SetWordWrap(true);
    BtnFilter = Put<TButton>(f, f, "BtnFilter", "Filter", 634, 304, 76, 24);
    BtnFilter->SetEnabled(false);
    BtnFilter->OnClick = [this](TObject* s) { FilterClick(s); };

    GrpOutput = Put<TGroupBox>(f, f, "GrpOutput", "Output", 12, 300, 200, 96);
    RbPreview = Put<TRadioButton>(GrpOutput, f, "RbPreview", "Preview", 12, 20, 170, 20);
    RbPrinter = Put<TRadioButton>(GrpOutput, f, "RbPrinter", "Printer", 12, 44, 170, 20);
    RbFile = Put<TRadioButton>(GrpOutput, f, "RbFile", "Print to file", 12, 68, 170, 20);
    GrpUnformatted = Put<TGroupBox>(f, f, "GrpUnformatted", "Unformatted Export", 220, 300, 200, 72);
    RbWord = Put<TRadioButton>(GrpUnformatted, f, "RbWord", "MS Word", 12, 20, 170, 20);
    RbCsv = Put<TRadioButton>(GrpUnformatted, f, "RbCsv", "Excel (.csv)", 12, 44, 170, 20);
    // The two groups share one choice of output.
    TRadioButton* outputs[] = {RbPreview, RbPrinter, RbFile, RbWord, RbCsv};
    // Radio buttons exclude each other only within one parent, so a click has to clear those in
    // the other group box by hand.
    for (TRadioButton* r : outputs)
        r->OnClick = [this, r, outputs](TObject*) {
            for (TRadioButton* o : outputs)
                if (o != r) o->SetChecked(false);
        };

    BtnPageFormat = Put<TButton>(f, f, "BtnPageFormat", "Page Format", 12, 406, 100, 26);
    // This button ends the dialog without passing through OK, so it sets the command and the
    // accepted mark itself.
    BtnPageFormat->OnClick = [this, f](TObject*) {
        if (DoShowFormat()) {
            Command = 4444;
            fAccepted = true;
            f->SetModalResult(mrOk);
        }
    };
    BtnHelp = Put<TButton>(f, f, "BtnHelp", "Help", 120, 406, 80, 26);
    BtnHelp->OnClick = [](TObject*) { GotoTopicHelp("Q_6510-Print.htm"); };
    for (const char* n : {"BtnOK", "BtnCancel"})
        if (auto* b = dynamic_cast<TControl*>(f->FindComponent(n))) b->SetTop(406);
    // OK is the print dialog's own, which takes the numbers only when they are right; it is accepted when
    // the dialog then ends with OK.
    if (auto* ok = dynamic_cast<TButton*>(f->FindComponent("BtnOK"))) {
        // The dialog's own handler is kept and called from the new one, because assigning OnClick
        // replaces it.
        TNotifyEvent dialogOk = ok->OnClick;
        ok->OnClick = [this, f, dialogOk](TObject* sender) {
            if (dialogOk)
                dialogOk(sender);
            else
                f->SetModalResult(mrOk);
            // The dialog's handler may leave the form open, so its result is looked at before the
            // choices count as accepted.
            if (f->ModalResult() == mrOk) fAccepted = true;
        };
    }

    // Each showing starts with the preview selected. SetValues reads the command, so it has to be
    // set first.
    Command = 1201;
    SetValues();
}

void TMonoPrintDlg::SetValues() {
    switch (Command) {
    case 1202: RbPrinter->SetChecked(true); break;
    case 1203: RbFile->SetChecked(true); break;
    case 1204: RbCsv->SetChecked(true); break;
    case 1205: RbWord->SetChecked(true); break;
    default: RbPreview->SetChecked(true); break;
    }
    // The order of the entries matters: GetParams casts the selected index straight to the
    // orientation and the line spacing.
    for (const char* s : {"Portrait", "Landscape"}) CbOrientation->Items()->Add(s);
    for (const char* s : {"None", "Eighth Line", "Quorter Line", "Half Line", "3 Quorters", "One Line"})
        CbSpacing->Items()->Add(s);
    SetParams();
    BtnPageFormat->SetEnabled(!NoPageFormat && fGroup);
    if (!ReportInfo) return;
    TReportInfo& r = *ReportInfo;
    // Without a body the report is still to be made, so its scope and filter can be chosen. With
    // one, they are shown but stay disabled.
    if (!fBody) {
        switch (r.RecordsOffered) {
        case oaOne:
            RbCurrent->SetEnabled(true);
            RbCurrent->SetChecked(true);
            break;
        case oaList:
            RbAll->SetEnabled(true);
            RbAll->SetChecked(true);
            break;
        case oaAll:
            RbCurrent->SetEnabled(true);
            RbAll->SetEnabled(true);
            RbCurrent->SetChecked(true);
            CbPageBreak->SetEnabled(true);
            break;
        default: break;
        }
        BtnFilter->SetEnabled(r.HeaderFilter == ftPeriod || r.HeaderFilter == ftAlpha);
        PageBreak = false;
    } else {
        // The report was made with the first pass's scope and page break: show them as they stand.
        RbAll->SetChecked(r.RecordsChosen == oaAll || r.RecordsChosen == oaList);
        RbCurrent->SetChecked(r.RecordsChosen == oaOne);
        CbPageBreak->SetChecked(PageBreak);
    }
    switch (r.HeaderFilter) {
    case ftNoFilt: LabFilter->SetCaption("No filter available for this data"); break;
    case ftLocal: LabFilter->SetCaption(Format("Please use the filter on the %s page", {r.Title})); break;
    case ftPeriod: LabFilter->SetCaption("Click filter to select a period"); break;
    case ftAlpha: LabFilter->SetCaption(Rs::FormatAlphaFilter(r.AlphaLetter)); break;
    }
    // A count of 0 leaves the number out of the caption.
    if (r.RecordsOffered == oaList)
        RbAll->SetCaption(r.RecordCount ? Format("List of all %d records", {r.RecordCount}) : "List of all records");
    else if (r.RecordsOffered == oaAll)
        RbAll->SetCaption(r.RecordCount ? Format("All %d records", {r.RecordCount}) : "All records");
}

void TMonoPrintDlg::SetParams() {
    // The controls are made and dropped together, so this one pointer tells whether the form is
    // up.
    if (!CbOrientation) return;
    CbOrientation->SetItemIndex(fOrientation);
    CbSpacing->SetItemIndex(fLineSpacing);
    EdLeft->SetText(IntToStr(fMargins->Left));
    EdRight->SetText(IntToStr(fMargins->Right));
    EdTop->SetText(IntToStr(fMargins->Top));
    EdBottom->SetText(IntToStr(fMargins->Bottom));
}

void TMonoPrintDlg::AllRecordsClick(TObject*) {
    bool on = ReportInfo && ReportInfo->RecordsOffered == oaAll && RbAll->Checked();
    CbPageBreak->SetEnabled(on);
}

// The chosen period or letter is written straight into ReportInfo; GetValues later decides from it
// whether the report is filtered.
void TMonoPrintDlg::FilterClick(TObject*) {
    if (!ReportInfo) return;
    TReportInfo& r = *ReportInfo;
    if (r.HeaderFilter == ftPeriod) {
        if (SelectPeriod(r.Period, "", "", "All records") != 2)
            LabFilter->SetCaption(IsPeriodNull(r.Period) ? AnsiString() : PeriodToStr(r.Period, dfSmall));
    } else if (r.HeaderFilter == ftAlpha) {
        if (SelectAlpha(r.AlphaLetter)) LabFilter->SetCaption(Rs::FormatAlphaFilter(r.AlphaLetter));
    }
}

// Copies the controls' state when the form closes, because GetValues runs after Execute has
// returned. The texts and indexes are kept raw, and GetParams brings them into range.
void TMonoPrintDlg::ReadControls(TObject*) {
    // Null when the controls were not built or have been read already.
    if (!RbPreview) return;
    int command = 1201;
    if (RbPrinter->Checked()) command = 1202;
    else if (RbFile->Checked()) command = 1203;
    else if (RbCsv->Checked()) command = 1204;
    else if (RbWord->Checked()) command = 1205;
    fChoices.command = command;
    fChoices.allRecords = RbAll->Checked();
    fChoices.pageBreak = CbPageBreak->Checked();
    fChoices.orientation = CbOrientation->ItemIndex();
    fChoices.spacing = CbSpacing->ItemIndex();
    TEdit* edits[] = {EdLeft, EdRight, EdTop, EdBottom};
    for (int i = 0; i < 4; ++i) fChoices.margins[i] = edits[i]->Text();
    // The controls go with the form.
    LabState = nullptr;
    BtnPrinterSetup = BtnFilter = BtnPageFormat = BtnHelp = nullptr;
    GrpMargins = GrpLayout = GrpOutput = GrpUnformatted = nullptr;
    EdLeft = EdRight = EdTop = EdBottom = nullptr;
    CbOrientation = CbSpacing = nullptr;
    RbCurrent = RbAll = RbPreview = RbPrinter = RbFile = RbWord = RbCsv = nullptr;
    CbPageBreak = nullptr;
    LabFilter = nullptr;
}

void TMonoPrintDlg::GetValues() {
    // The regeneration command comes from the Page Format button and not from the radio buttons,
    // so their choice must not replace it.
    if (Command != 4444) Command = fChoices.command;
    // While a report is present its scope, filter and page break stay as the first pass chose them, so
    // a regenerated or repaginated report stays the report the user asked for.
    if (ReportInfo && !fBody) {
        TReportInfo& r = *ReportInfo;
        // "All records" means oaAll when the report offered both scopes, and oaList when it
        // offered just the list.
        r.RecordsChosen = !fChoices.allRecords ? oaOne : r.RecordsOffered == oaAll ? oaAll : oaList;
        // Starts from no filter, so a period filter takes effect only if a period has really been
        // chosen.
        r.RecordFilter = ftNoFilt;
        if (r.HeaderFilter == ftPeriod && !IsPeriodNull(r.Period))
            r.RecordFilter = ftPeriod;
        else if (r.HeaderFilter == ftAlpha && r.AlphaLetter > '8')
            r.RecordFilter = ftAlpha;
    }
    if (!fBody) PageBreak = fChoices.pageBreak;
    GetParams();
    // GetParams has just written the values into the group, so this stores the new ones. Without a
    // change nothing is stored.
    if (fGroup && Changed) fGroup->Save();
}

// Brings the raw choices into range and passes them through the setters, which set Changed where a
// value differs, then copies the results to the group.
void TMonoPrintDlg::GetParams() {
    WOrientation(TPrinterOrientation(std::clamp(fChoices.orientation, 0, 1)));
    WLineSpacing(TLineSpacing(std::clamp(fChoices.spacing, 0, int(lsOneLine))));
    // An empty, unreadable or negative text gives 0, and " 12 " gives 12.
    auto number = [](const AnsiString& s) { return std::max(0, StrToIntDef(Trim(s), 0)); };
    fMargins->WLeft(number(fChoices.margins[0]));
    fMargins->WRight(number(fChoices.margins[1]));
    fMargins->WTop(number(fChoices.margins[2]));
    fMargins->WBottom(number(fChoices.margins[3]));
    if (fGroup) {
        fGroup->LineSpacing = fLineSpacing;
        fGroup->PageInfo.PrintOrientation = fOrientation;
        fGroup->PageInfo.PrintMargins =
            Prnexpo::Margin(fMargins->Left, fMargins->Right, fMargins->Top, fMargins->Bottom);
    }
}

// ---- Stand-alone printing -------------------------------------------------------------------------------

namespace Monoprint {

// Prints text that has no export group of its own. A temporary group supplies the layout settings
// and takes the dialog's font, and mmrNone makes the dialog appear first.
TMonoModalResult ExecutePrint(TStrings& head, TStrings& body) {
    TMonoPrintDlg dlg(Application);
    TExpoGroup group("dummy", nullptr, extoPrint, false);
    group.AssignFont(*dlg.Font());
    dlg.WExpoGroup(&group);
    // Keeps the Page Format button disabled, as there is no lasting format to edit.
    dlg.NoPageFormat = true;
    return dlg.ExecutePrint(head, body, mmrNone);
}

// Splits the head into lines; the first of them becomes the print title and the name of a saved
// file.
TMonoModalResult ExecutePrint(const AnsiString& head, TStrings& body) {
    TStringList lines;
    lines.SetText(head);
    return ExecutePrint(lines, body);
}

// Fills the function hooks through which other code reaches this dialog. Until it has run, the
// export to the word processor does nothing.
void InstallMonoPrint() {
    MakeMonoPrintRun = [](TFCodePrint* owner, TExpoGroup* group, TReportInfo* report, const AnsiString& caption) {
        auto dlg = std::make_unique<TMonoPrintDlg>(owner);
        // The group must not be null here. Only the name and size of its text font are taken;
        // colour and style are set line by line in DrawPage.
        if (TExportBas* e = group->rExpos(expoiText); e && e->rFont()) {
            dlg->Font()->SetName(e->rFont()->Name());
            dlg->Font()->SetSize(e->rFont()->Size());
        }
        dlg->WExpoGroup(group);
        dlg->ReportInfo = report;
        dlg->DlgCaption = caption;
        dlg->OnShowFormat = [](TMonoPrintDlg*, TExpoGroup* g) { return ExportNeighbour().EditPageFormatMono(g); };
        // The caller owns the dialog and sees it as a TMonoPrintRun.
        return std::unique_ptr<TMonoPrintRun>(std::move(dlg));
    };
    // The word-processor output of the dialog goes to the office export with the report's head lines and
    // the dialog's font and orientation.
    PrintExportToMSWord = [](TMonoPrintDlg* dialog, TStrings& head, TStrings& pages) {
        ExportNeighbour().ExportMonoToWord(head, pages, *dialog->Font(), Byte(dialog->Orientation()));
    };
    OnStatusPrint = [](const AnsiString& head, TStrings& text) {
        // Comma-separated values are the caller's to write.
        return ExecutePrint(head, text) == mmrSaveCsv;
    };
}

} // namespace Monoprint
