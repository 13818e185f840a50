/*
 * Turns what a report window shows into monospace print, Word, Excel or CSV output, and starts the
 * HTML export. The window's request sits in Report, which the dialogs may change, so output code
 * reads it only after they return. RunOutput builds the export group, head lines and text, then
 * drives the dialogs; ProduceReport calls the window's PrepareReport and FillReport to fill the
 * text. For tab and comma outputs, RowFormat plants cell marks in the row pattern, and
 * ResolveCells must turn them into real cells before anything is written.
 */
#include "shell/codeprint.h"

#include <cmath>
#include <vector>

#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"

std::function<std::unique_ptr<TMonoPrintRun>(TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&)>
    MakeMonoPrintRun;

// ---- Export neighbour ---------------------------------------------------------------------------------

namespace {
TExportNeighbour exportStandIn;
// Null means the built-in neighbour above is used. The pointer is not owned, so an installed
// neighbour has to outlive its use; installing null goes back to the default.
TExportNeighbour* exportInstalled = nullptr;
} // namespace

TExportNeighbour& ExportNeighbour() { return exportInstalled ? *exportInstalled : exportStandIn; }
void InstallExportNeighbour(TExportNeighbour* neighbour) { exportInstalled = neighbour; }

AnsiString TExportNeighbour::FormatHtmlMoney(const AnsiString& money) {
    return HtmlEscape(money);
}

// ---- Busy cursor --------------------------------------------------------------------------------------

TAutoBusy::TAutoBusy(TCursor cursor) : fSaved(Screen ? Screen->Cursor() : crDefault) {
    // Without a Screen object both constructor and destructor do nothing to the cursor.
    if (Screen) Screen->SetCursor(cursor);
}

// Because the saved cursor is put back rather than the default one, nested instances work: the
// inner one restores the outer one's hourglass.
TAutoBusy::~TAutoBusy() {
    if (Screen) Screen->SetCursor(fSaved);
}

// ---- Report window ------------------------------------------------------------------------------------

TFCodePrint::TFCodePrint(TComponent* owner, int mode) : TFBaseWinCpp(owner, mode) {
    PopExport = new TPopupMenu(this);
    PopExport->SetName("PopExport");
    ActionPrint = new TActionList(this);
    ActionPrint->SetName("ActionPrint");
    // One row per menu command. The item member is a reference to the window's own field, so
    // filling it in the loop sets expoOnePrint and the others. The separator has no action and no
    // handler.
    struct TCommand {
        TMenuItem*& item;
        TAction** action;
        const char* itemName;
        const char* actionName;
        const char* caption;
        char key;
        void (TFCodePrint::*handler)(TObject*);
    };
    TCommand commands[] = {
        {expoOnePrint, &aPrint, "expoOnePrint", "aPrint", "Print", 'P', &TFCodePrint::OnePrintClick},
        {expoOneHTML, &aHtml, "expoOneHTML", "aHtml", "Export to HTML", 'H', &TFCodePrint::OneHtmlClick},
        {expoOneSeparator, nullptr, "expoOneSeparator", nullptr, "-", 0, nullptr},
        {expoOneMsword, &aMsword, "expoOneMsword", "aMsword", "Export to MS Word", 'W', &TFCodePrint::OneMswordClick},
        {expoOneExcel1, &aExcel, "expoOneExcel1", "aExcel", "Export to MS Excel", 'Q', &TFCodePrint::OneExcelClick},
    };
    for (TCommand& c : commands) {
        c.item = new TMenuItem(PopExport);
        c.item->SetName(c.itemName);
        c.item->SetCaption(c.caption);
        if (c.action) {
            TAction* a = new TAction(this);
            a->SetName(c.actionName);
            a->SetCaption(c.caption);
            a->SetHint(c.caption);
            // The key letter combines with Ctrl, so 'P' gives Ctrl+P.
            a->SetShortCut(ShortCut(Word(c.key), ssCtrl));
            // Copied out of the table because the table is local to the constructor, while the
            // lambda runs on later clicks.
            auto handler = c.handler;
            a->OnExecute = [this, handler](TObject* sender) { (this->*handler)(sender); };
            a->SetActionList(ActionPrint);
            *c.action = a;
            c.item->SetAction(a);
        }
        PopExport->Items()->Add(c.item);
    }
}

// Nothing is deleted by hand: the menu and actions have this window as owner and the items have
// the menu, so VCL ownership frees them.
TFCodePrint::~TFCodePrint() = default;

// Derives the template name from the help keyword by dropping everything up to the first dash:
// "win-class-list" gives "class-list.htm". A keyword without a dash is used whole.
AnsiString TFCodePrint::ReportFileName() {
    AnsiString page = HelpKeyword();
    if (auto dash = page.find('-'); dash != AnsiString::npos) page.erase(0, dash + 1);
    return ChangeFileExt(page, ".htm");
}

bool TFCodePrint::SaveChanges(bool) { return true; }
AnsiString TFCodePrint::PageFileName() { return ReportFileName(); }
AnsiString TFCodePrint::ReportName() { return Name(); }

// Runs before each output, after ExpoTo is set, so an override can look at the output kind.
// RecordCount, RecordsOffered, HeaderFilter and CssLink keep their values.
void TFCodePrint::ResetReport() {
    Report.Title = Caption();
    Report.RecordsChosen = oaNone;
    Report.RecordFilter = ftNoFilt;
    Report.Period = TPeriod{NullDate, NullDate};
    Report.AlphaLetter = 0;
    PrintFilterLine = true;
    ShowProgress = true;
}

// The default returns false, which ends print, Word, Excel and CSV output without a document; a
// window has to override it to have those outputs.
bool TFCodePrint::FillReport(TStrings&, TPrintStrings&, char) { return false; }
void TFCodePrint::FillHtmlTemplate(AnsiString&, AnsiString&) {}
bool TFCodePrint::PrepareReport(TPrintStrings&) { return true; }
TDateTime TFCodePrint::RecordDate() { return Date(); }
Byte TFCodePrint::AlphaFilterTest() { return 1; }

bool TFCodePrint::ProduceReport(TStrings& head, TPrintStrings& text, char separator) {
    TAutoBusy busy;
    if (!PrepareReport(text)) return false;
    // For an HTML page, text already holds the filled template and head is the page list, whose
    // first string is the file name suffix. This default writes the current record as page 1 of 1.
    if (Report.ExpoTo > extoCsv) return ExportHtmlRecordPages(head, text.Text(), 1, 1);
    // HeaderFilter only decides which line is printed above the report; which records get in
    // depends on RecordFilter.
    if (Report.HeaderFilter == ftPeriod)
        AddPeriodFilterLine(text, Report.Period);
    else if (Report.HeaderFilter == ftAlpha)
        AddAlphaFilterLine(text, Report.AlphaLetter);
    return FillReport(head, text, separator);
}

void TFCodePrint::OnePrintClick(TObject*) { RunOutput(extoPrint); }
void TFCodePrint::OneHtmlClick(TObject*) { ShowHtmlExport(); }
void TFCodePrint::OneMswordClick(TObject*) { RunOutput(extoWord); }
void TFCodePrint::OneExcelClick(TObject*) { RunOutput(extoExcel); }

bool TFCodePrint::ShowHtmlExport() {
    Report.ExpoTo = extoHtml;
    ResetReport();
    return ExportNeighbour().ShowExpoHtml(this);
}

void TFCodePrint::MakeHeadLines(TStrings& head, TExpoGroup* group) {
    // The title has to stay the first head line, since ExportCsv takes its file name from it.
    head.AddObject(Report.Title, group->rExpos(expoiTitle));
    head.AddObject(Installation.SchoolName, group->rExpos(expoiSubtitle));
    TCompanyInfo company;
    CompanyAddress(true, company);
    for (const AnsiString& line : {company.Address, company.Phone, company.Email, company.Web})
        if (!line.empty()) head.AddObject(line, group->rExpos(expoiCompany));
}

void TFCodePrint::RunOutput(TExpoTo kind) {
    SaveChanges(false);
    Report.Cancelled = false;
    Report.ExpoTo = kind;
    ResetReport();
    TPageInfo info;
    Prnexpo::InitPageInfo(info, poLandscape, poLandscape, 4, 4, 6, 6, 10, 10, 25, 25);
    auto group = std::make_unique<TExpoGroup>(ReportName(), &info, kind, false);
    auto head = std::make_unique<TStringList>();
    MakeHeadLines(*head, group.get());
    auto text = std::make_unique<TPrintStrings>(group.get());
    text->ShowHidden = false;
    text->LabelWidth = LabelWidth;

    if (kind == extoWord || kind == extoExcel) {
        TExportNeighbour& mso = ExportNeighbour();
        bool word = kind == extoWord;
        // A document or a spreadsheet carries each value whole; only a print cuts to its columns.
        const auto produce = [&] {
            TWholePrintValues whole;
            return ProduceReport(*head, *text, '\t');
        };
        // The dialog is asked first, so a refusal costs no report run and its changes to Report
        // are in place before the text is produced.
        if ((word ? mso.AskExportToWord(this, group.get(), &Report)
                  : mso.AskExportToExcel(this, group.get(), &Report)) &&
            produce()) {
            ResolveCells(*text, '\t');
            if (word)
                mso.ExportReportToWord(*head, *text, group.get());
            else
                mso.ExportReportToExcel(*head, *text, group.get());
        }
    } else if (kind == extoPrint) {
        std::unique_ptr<TMonoPrintRun> dlg =
            MakeMonoPrintRun ? MakeMonoPrintRun(this, group.get(), &Report, "Print - " + Report.Title) : nullptr;
        TMonoModalResult a = mmrCancel;
        // This pass has no document yet, so a regenerate answer merely asks again. With no dialog
        // the result stays mmrCancel and nothing is printed.
        if (dlg) do
                a = dlg->ExecutePrint();
            while (a == mmrRegenerate);
        if (a == mmrSaveCsv)
            ExportCsv(*head, *text);
        else if (a != mmrCancel) {
            // Each round rebuilds the text from empty, or a regenerate would append a second copy.
            // The first round hands the dialog the command already chosen, such as mmrPreview.
            do {
                text->Clear();
                if (!ProduceReport(*head, *text, ' ')) {
                    // Also keeps the CSV test after the loop from firing on a report that failed.
                    a = mmrCancel;
                    break;
                }
                a = dlg->ExecutePrint(*head, *text, a);
            } while (a == mmrRegenerate);
            // CSV can be chosen over the finished document too; ExportCsv then produces the report
            // anew, as this text is laid out for blanks, not commas.
            if (a == mmrSaveCsv) ExportCsv(*head, *text);
        }
        dlg.reset();
    }
    // The group goes last because the text was built on it and the head lines carry its objects.
    text.reset();
    head.reset();
    group.reset();
}

bool TFCodePrint::StepProgress(int n) {
    ::StepProgress(n, false);
    // Lets a click on cancel be handled in the middle of a report loop, which is why the flag is
    // read afterwards. Other window events can run here as well.
    Application->ProcessMessages();
    return !Report.Cancelled;
}

// With a tab, "%-20s | %5d" first becomes "%-20s%5d", then gets a CellMark after the s and after
// the d. The widths stay, so values still come padded and ResolveRow trims them.
AnsiString TFCodePrint::RowFormat(char separator, const AnsiString& format) {
    if (separator == ' ') return format;
    const AnsiString bare = StringReplace(StringReplace(format, "|", "", rfReplaceAll), " ", "", rfReplaceAll);
    // A conversion ends at its type letter; "%%" is a literal per cent sign.
    AnsiString out;
    for (size_t i = 0; i < bare.size(); ++i) {
        out += bare[i];
        if (bare[i] != '%') continue;
        // Both signs are copied at once; otherwise the second would be read as the start of a
        // conversion.
        if (i + 1 < bare.size() && bare[i + 1] == '%') {
            out += bare[++i];
            continue;
        }
        while (++i < bare.size() && !IsCharAlpha(bare[i])) out += bare[i];
        if (i < bare.size()) out += bare[i];
        out += CellMark;
    }
    return out;
}

// Two cells "Ann  " and " 12", each closed by a mark, become Ann, tab, 12 for the tab output and
// "Ann","12" for the comma.
AnsiString TFCodePrint::ResolveRow(const AnsiString& row, char separator) {
    if (row.find(CellMark) == AnsiString::npos) return row;
    std::vector<AnsiString> cells;
    size_t start = 0;
    // Each mark closes a cell even when nothing stands before it, so empty values keep their
    // column.
    for (size_t mark; (mark = row.find(CellMark, start)) != AnsiString::npos; start = mark + 1)
        cells.push_back(row.substr(start, mark - start));
    if (!Trim(row.substr(start)).empty()) cells.push_back(row.substr(start));
    AnsiString out;
    for (size_t k = 0; k < cells.size(); ++k) {
        AnsiString cell = cells[k];
        if (separator == ',') {
            // A cell the window wrote as a whole field already: "value", with its quotes doubled.
            if (cell.size() >= 3 && cell.front() == '"' && cell.compare(cell.size() - 2, 2, "\",") == 0)
                cell = StringReplace(cell.substr(1, cell.size() - 3), "\"\"", "\"", rfReplaceAll);
            else if (!cell.empty() && cell.back() == ',')
                cell.pop_back();
            cell = Trim(cell, ' ');
            // Quotes are doubled only here, after a ready-made field was undone above, so they are
            // never doubled twice.
            out += (k ? "," : "") + ("\"" + StringReplace(cell, "\"", "\"\"", rfReplaceAll) + "\"");
        } else {
            // Tabs never belong to a cell's value: a window's own closing tab goes with the blanks.
            size_t first = cell.find_first_not_of(" \t"), last = cell.find_last_not_of(" \t");
            // A cell of blanks alone has no first character to find and becomes empty, but is
            // still written.
            cell = first == AnsiString::npos ? AnsiString() : cell.substr(first, last - first + 1);
            out += (k ? AnsiString(1, separator) : AnsiString()) + cell;
        }
    }
    return out;
}

void TFCodePrint::ResolveCells(TStrings& text, char separator) {
    for (int i = 0; i < text.Count(); ++i)
        if (text.Strings(i).find(CellMark) != AnsiString::npos) text.SetStrings(i, ResolveRow(text.Strings(i), separator));
}

AnsiString TFCodePrint::AlphaFilterText(char letter) {
    if (letter == 0) return "All Records";
    if (letter == '9') return "Starting with '0..9' and punctuation";
    return Format("Starting with '%s'", {AnsiString(1, letter)});
}

AnsiString TFCodePrint::PeriodText(const TPeriod& period) {
    return IsPeriodNull(period) ? AnsiString("All Records") : PeriodToStr(period, dfSmall);
}

// A report of one record leaves out the filter of the list it was taken from. A report that offers no
// choice of records is always the whole of what it covers (its dialogs leave both choices off, which reads
// as "one record"): it keeps the line that says which records it covers.
bool TFCodePrint::ReportOfOneRecord() const {
    return Report.RecordsChosen == oaOne && Report.RecordsOffered != oaNone;
}

void TFCodePrint::AddAlphaFilterLine(TPrintStrings& text, char letter) {
    // ResetReport switches PrintFilterLine on again, so a window that wants no line must clear it
    // later, for instance in PrepareReport, which runs before this.
    if (ReportOfOneRecord() || !PrintFilterLine) return;
    text.AddFilter("Applied Filter: " + AlphaFilterText(letter));
    text.AddLastLine(expoiFilter);
    text.Add("");
}

void TFCodePrint::AddPeriodFilterLine(TPrintStrings& text, const TPeriod& period) {
    if (ReportOfOneRecord() || !PrintFilterLine) return;
    text.AddFilter("Applied Period: " + PeriodText(period));
    text.AddLastLine(expoiFilter);
    text.Add("");
}

// Returns 1 for a record that belongs, 2 for one to pass over and 0 for one past the period's end.
// With a period from day 10 to day 20, day 9 gives 2, day 20 at any hour gives 1 and day 21 gives
// 0.
Byte TFCodePrint::FilterRecord() {
    if (Report.RecordFilter == ftPeriod) {
        // Whole days: a record on the period's last day with a time of day still belongs to it.
        TDateTime d = RecordDate();
        if (CompareDate(d, Report.Period.End) > 0) {
            // Moves the progress to its full count, as for a loop that ends at this record.
            SetProgress(Report.RecordCount);
            return 0;
        }
        return CompareDate(d, Report.Period.Start) >= 0 ? 1 : 2;
    }
    if (Report.RecordFilter == ftAlpha) return AlphaFilterTest();
    return 1;
}

// Judges the first character only, and case counts: for 'B', "Baker" gives 1 and "baker" gives 2.
// Empty text gives 2 under every letter.
Byte TFCodePrint::MatchAlphaFilter(const AnsiString& text) {
    if (Report.RecordFilter != ftAlpha) return 1;
    if (text.empty()) return 2;
    char c = text[0];
    if (c == Report.AlphaLetter) return 1;
    if (Report.AlphaLetter == '9') {
        bool digit = c >= '0' && c <= '9';
        // The casts matter where char is signed: bytes above 127 would be negative and fail the
        // comparison with a blank.
        bool punct = static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) != 127 &&
                     !IsCharAlphaNumeric(c);
        if (digit || punct) return 1;
    }
    return 2;
}

// Always produces its own text with commas, whatever the caller had in it. If the report fails or
// is refused, no file is written.
void TFCodePrint::ExportCsv(TStrings& head, TPrintStrings& text) {
    text.Clear();
    {
        TWholePrintValues whole;
        if (!ProduceReport(head, text, ',')) return;
    }
    ResolveCells(text, ',');
    AnsiString name = head.Count() ? Trim(head.Strings(0)) : AnsiString();
    if (name.empty()) name = Caption();
    name = MakeValidFilename(Trim(name));
    AnsiString path = OutputTo("Csv") + name + ".csv";
    // Unless exports overwrite, a time mark goes before ".csv", so earlier files are kept.
    if (!GetAPLO(OverwritePrevExport)) path = InsertBeforeExt(path, TimeID());
    for (int i = 0; i < text.Count(); ++i) text.SetStrings(i, TrimLeft(text.Strings(i)));
    // Form feeds are page breaks for the printer and have no place in a data file.
    AnsiString body = StringReplace(text.Text(), "\f", "", rfReplaceAll);
    ForceDir(OutputTo("Csv"));
    if (SaveToFileEx(path, body))
        DoShellExecute(seoOpen, path);
    else
        ErrorMsg(LastJixError);
}

namespace Rs {

AnsiString FormatAlphaFilter(char letter) {
    AnsiString what = letter == 0 ? AnsiString("All records") : letter == '9' ? AnsiString("0..9") : AnsiString(1, letter);
    return Format("All records starting with letter: '%s'", {what});
}

// The noun is passed in the singular and gets a plain "s": with "message", 0 gives "No messages
// waiting", 1 gives "1 message waiting" and 3 gives "3 messages waiting".
AnsiString NumMsgWaiting(int n, const AnsiString& noun) {
    if (n == 0) return Format("No %ss waiting", {noun});
    if (n == 1) return Format("1 %s waiting", {noun});
    return Format("%d %ss waiting", {n, noun});
}

} // namespace Rs
