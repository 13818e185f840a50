// The office export module: spreadsheet and word-processor writers over the report rows.

#include "mail/dm_mso.h"

#include <algorithm>
#include <cmath>

#include "foundation/fn_canvas.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "mail/sheet_values.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/graphics.h"
#include "shell/dlg_progress.h"

// Writes report rows to a spreadsheet or a word-processor document, saves it under a new name and
// opens it on the desktop. An export first measures the columns over the rows, then writes the
// heading lines, the rows and a closing line, and finishes through SaveAndOpen. TEasyExcel and
// TEasyWord hold the state of one export, while TMSO holds the cancel flag and the last file name.
// The element attached to a row decides its font, colour and treatment, and some rows, such as
// rules and bracketed headings, are recognised by their text.
TMSO* MSO = nullptr;

namespace {

// Points per millimetre, 72 / 25.4 rounded up; a 10 mm margin becomes 28.35 points.
constexpr double MmToPoints = 2.835;
// Stands for a line break inside a cell's text, where a real one would split the row; the exports
// turn it into CR LF.
constexpr char LineBreakInCell = 0x16;
constexpr char FilterRuleMark = char(0x97);

// The length test keeps a lone bracket out and lets callers cut two characters without underflow;
// "[]" passes and gives an empty heading.
bool IsParaHead(const AnsiString& text) { return text.size() >= 2 && text.front() == '[' && text.back() == ']'; }

TOfficeFont OfficeFont(const TFont* font, TColor color) {
    TOfficeFont f;
    // Without a font the name, size and style keep the defaults of TOfficeFont; the colour is set
    // either way.
    if (font) {
        f.Name = font->Name();
        f.Size = font->Size();
        f.Bold = (font->Style() & fsBold) != 0;
        f.Italic = (font->Style() & fsItalic) != 0;
    }
    f.Color = ColorToRGB(color);
    return f;
}

// The cells of a row; a row that ends its last cell with a tab has no empty cell after it.
std::vector<AnsiString> SplitTabs(const AnsiString& text) {
    std::vector<AnsiString> cells;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        cells.push_back(text.substr(start, tab == AnsiString::npos ? AnsiString::npos : tab - start));
        if (tab == AnsiString::npos) break;
        start = tab + 1;
    }
    // Just one empty cell is dropped: "a<tab>b<tab>" gives a and b, while "a<tab><tab>" keeps a
    // and one empty cell. An empty text still yields one empty cell.
    if (cells.size() > 1 && cells.back().empty() && !text.empty() && text.back() == '\t') cells.pop_back();
    return cells;
}

AnsiString Replace(AnsiString text, char from, const AnsiString& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched
    // character cannot loop for ever.
    for (size_t at = text.find(from); at != AnsiString::npos; at = text.find(from, at + to.size()))
        text.replace(at, 1, to);
    return text;
}

// Opens the progress window of an export with its Cancel setting the module's flag.
void StartProgress(TMSO* module, const AnsiString& text, int rows) {
    // The callback keeps a pointer to the module, which must outlive the progress window; the row
    // loops poll the flag it sets.
    MakeProgress("Export", text, rows, [module] { module->Cancelled = true; });
}

} // namespace

// ---- Column measuring ----------------------------------------------------------------------------------

TMsoColumns::TMsoColumns(const TMeasure& measure, const TPrintStringsRead& rows, int kindFilter)
    : Widths(MaxColumns, 0) {
    for (int i = 0; i < rows.Count(); ++i) {
        const TExpoKind kind = rows.rKind(i);
        // A filter of 5 takes grid rows alone, 0 takes rows of every kind, and another value takes
        // the rows outside grids.
        if (kindFilter == 5 ? kind != expokind_GRID : kindFilter != 0 && kind == expokind_GRID) continue;
        const AnsiString& text = rows[i];
        // Rows without a tab, such as long sentences, do not count, so they cannot stretch the
        // first column.
        if (text.find('\t') == AnsiString::npos) continue;
        const std::vector<AnsiString> cells = SplitTabs(text);
        Count = std::min(MaxColumns, std::max(Count, int(cells.size())));
        for (int k = 0; k < int(cells.size()) && k < MaxColumns; ++k) {
            // The extra letter leaves a gap between columns. Without a measuring function the
            // width is in characters: "Date" gives 5 + 3 = 8.
            const AnsiString measured = cells[k] + "w";
            const int width = measure ? measure(measured) : int(measured.size()) + 3;
            Widths[k] = std::max(Widths[k], width);
        }
    }
    // Measured widths become running sums, ready to serve as tab positions: 50, 40, 60 turn into
    // 50, 90, 150. Character widths stay as they are, and the first column gets 30 when no row had
    // a tab.
    if (measure)
        for (int k = 1; k < MaxColumns; ++k) Widths[k] += Widths[k - 1];
    else if (Widths[0] == 0)
        Widths[0] = 30;
}

// ---- Common base ---------------------------------------------------------------------------------------

void TEasyMsOffice::NotiInstalled(const AnsiString& message) {
    // The message box hook is used when one is installed; otherwise the plain error box carries
    // the same text.
    if (SystemMessageBox)
        SystemMessageBox(message + "\r\n\r\nCannot connect to Microsoft Office", Global.ProductCaption,
                         sbiInformation, sbbOK);
    else
        ErrorMsg(message + "\r\n\r\nCannot connect to Microsoft Office");
}

AnsiString TEasyMsOffice::OfficeFileName(const AnsiString& title, const AnsiString& extension) {
    // The file's name is shown, handed to the desktop and kept as the last export: written as this
    // desktop writes paths, with '/' between the parts.
    const AnsiString folder = OutputTo("Office");
    if (!ForceDirectory(folder)) {
        // The user has been told by the time the empty name is returned, so SaveAndOpen leaves
        // without a second message.
        NotiInstalled("The folder \"" + folder + "\" cannot be made");
        return "";
    }
    AnsiString name = folder + MakeValidFilename(title + extension);
    GetUniqueFileName(name, true);
    return name;
}

bool TEasyMsOffice::SaveAndOpen(const AnsiString& title, const AnsiString& extension,
                                const std::function<bool(const AnsiString& name, AnsiString& error)>& save) {
    const AnsiString name = OfficeFileName(title, extension);
    if (name.empty()) return false;
    AnsiString error;
    if (!save(name, error)) {
        NotiInstalled(error + "\r\n" + name);
        return false;
    }
    // Set only after a successful save, so the exports never pass on the name of a file that
    // failed to be written.
    FileName = name;
    DoShellExecute(seoOpen, name);
    return true;
}

// ---- Spreadsheet ---------------------------------------------------------------------------------------

TEasyExcel::TEasyExcel(TExpoGroup* group, const AnsiString& title) : Group(group), Title(title) {
    Writer = NewSheetWriter();
    // Without a writer the object stays unconnected, and the exports return before touching
    // Writer.
    Connected = Writer != nullptr;
    const int start = Office::ColumnIndex(AnsiString(1, Group->StartColumn));
    // A start letter that gives no column, a negative index, falls back to the first one.
    StartColumn = start < 0 ? 0 : start;
}

void TEasyExcel::InitColumnsWidth(const TPrintStringsRead& rows) {
    // With no measuring function the widths count characters, over rows of every kind.
    Columns = std::make_unique<TMsoColumns>(nullptr, rows, 0);
}

int TEasyExcel::GetColWidth(const AnsiString& letter) const {
    const int position = Office::ColumnIndex(letter) - StartColumn;
    // The answer is 10 before InitColumnsWidth has run and for columns left of the start or past
    // the measured range.
    return Columns && position >= 0 && position < TMsoColumns::MaxColumns ? Columns->Widths[position] : 10;
}

// Row counts from 1 here, as in cell names: letter "b" on row 5 gives "B5".
AnsiString TEasyExcel::GetCell(const AnsiString& letter) const { return UpperCase(letter) + IntToStr(Row); }

bool TEasyExcel::IsFilterLine(const TExportBas* element, const AnsiString& text) {
    return element && element->Kind == expokind_FILT && !text.empty() && text[0] == FilterRuleMark;
}

bool TEasyExcel::IsGridLine(const TExportBas* element) {
    return element && (element->Index == expoiGridLnTop || element->Index == expoiGridLnBtm);
}

void TEasyExcel::DoRow(const AnsiString& text, TExportBas* element) {
    const AnsiString row = Prnexpo::IsFormFeed(text) ? AnsiString() : text;
    // Tested before the plain rule below, because these bands take the colour of their own element
    // while a plain rule borrows that of the grid's bottom line.
    if (IsGridLine(element) || IsFilterLine(element, row)) {
        // A band covers the measured columns, so nothing is drawn before InitColumnsWidth or when
        // no row had a tab.
        for (int k = 0; Columns && k < Columns->Count; ++k)
            Cell(Office::ColumnName(StartColumn + k), "", true, element);
    } else if (!row.empty() && row.find_first_not_of(FilterRuleMark) == AnsiString::npos) {
        // A rule drawn across the text (a row of rule characters only) is a band as a table's rule is,
        // never a cell of dashes.
        for (int k = 0; Columns && k < Columns->Count; ++k)
            Cell(Office::ColumnName(StartColumn + k), "", true, Group->rExpos(expoiGridLnBtm));
    } else if (IsParaHead(row)) {
        // The brackets are dropped: "[Totals]" is written as "Totals" in the heading's look.
        Cell(Office::ColumnName(StartColumn), row.substr(1, row.size() - 2), false, Group->rExpos(expoiParaHead));
    } else {
        // Blanks around a cell's text are the print's spacing, not part of the value.
        const std::vector<AnsiString> cells = SplitTabs(row);
        for (size_t k = 0; k < cells.size(); ++k)
            Cell(Office::ColumnName(StartColumn + int(k)), Trim(Replace(cells[k], LineBreakInCell, "\r\n"), ' '), false,
                 element);
    }
    // Whatever was written, the row is used up; a form feed or an empty text thus leaves a blank
    // row.
    ++Row;
}

// The look of a cell is its element, whether it is a band, a white grid title, its alignment and its
// number format: one writer format per such look.
int TEasyExcel::FormatOf(TExportBas* element, int look, bool right, const AnsiString& numFormat) {
    // The key holds the element's index and not its font or colour, so these must stay unchanged
    // while one export is running.
    const auto key = std::make_tuple(int(element->Index), look, right, numFormat);
    if (auto it = fFormats.find(key); it != fFormats.end()) return it->second;
    TOfficeCellFormat f;
    f.Font = OfficeFont(element->rFont(), element->rFont() ? element->rFont()->Color() : element->rColor());
    f.Align = right ? oalRight : oalLeft;
    f.NumFormat = numFormat;
    if (look == 1) {
        f.Filled = true;
        f.Fill = ColorToRGB(element->rColor());
    } else if (look == 2) {
        f.Filled = true;
        f.Fill = 0x00FFFFFF;
    }
    const int id = Writer->AddFormat(f);
    fFormats[key] = id;
    return id;
}

void TEasyExcel::Cell(const AnsiString& letter, const AnsiString& text, bool band, TExportBas* element) {
    if (!element) element = Group->rExpos(expoiText);
    const int column = Office::ColumnIndex(letter);
    // The writer counts rows from 0 and Row from 1, hence the need for Row to be at least 1.
    const int row = Row - 1;
    int look = 0;
    // A grid title keeps its own look even when a band is asked for.
    if (element->Index == expoiGridTitle)
        look = 2;
    else if (band) {
        look = 1;
        Writer->SetRowHeight(row, Group->Underline);
    } else if (element->rFont())
        Writer->SetRowHeight(row, GetFontHeight(*element->rFont()));
    Writer->SetColumnWidth(column, GetColWidth(letter));
    // The cells of a table's rows and totals are values: money, numbers, dates and hours as numbers,
    // right-aligned, in the form the report shows them.
    // So is the value beside a name ("Date:" then the date) in a report of names and values.
    const bool besideName = element->Index == expoiText && column > StartColumn;
    if (!band && (element->Index == expoiGridText || element->Index == expoiGridTotal || besideName)) {
        // A text that is no number, such as a name in a grid row, falls through and is written as
        // text below.
        const TSheetValue value = SheetValueOf(text);
        if (value.IsNumber) {
            Writer->WriteNumber(row, column, value.Value, FormatOf(element, look, true, value.NumFormat));
            return;
        }
    }
    const AnsiString& currency = FormatSettings().CurrencyString;
    // The empty test matters: searching for an empty currency string succeeds at position 0 and
    // would right-align every text.
    const bool right = !currency.empty() && text.find(currency) != AnsiString::npos;
    Writer->WriteText(row, column, text, FormatOf(element, look, right, ""));
}

bool TEasyExcel::Finish() {
    return SaveAndOpen(Title, ".xlsx", [this](const AnsiString& name, AnsiString& error) { return Writer->Save(name, error); });
}

// ---- Word processor ------------------------------------------------------------------------------------

std::function<int(const TFont& font, const AnsiString& text)> TEasyWord::MeasureHook;

TEasyWord::TEasyWord(TExpoGroup* group, const AnsiString& title) : Group(group), Title(title) {
    Writer = NewDocWriter();
    Connected = Writer != nullptr;
}

void TEasyWord::InitColumnsWidth(const TPrintStringsRead& rows) {
    auto measureIn = [](TExportBas* element) -> TMsoColumns::TMeasure {
        TFont* font = element ? element->rFont() : nullptr;
        // One screen-resolution canvas in the element's font measures every cell.
        std::shared_ptr<TBitmap> bitmap;
        if (font && !MeasureHook) {
            // Shared ownership lets the returned function keep the canvas alive, and lets
            // std::function copy it. With a hook installed no bitmap is made.
            bitmap = std::make_shared<TBitmap>();
            bitmap->SetSize(1, 1);
            bitmap->Canvas()->Font()->Assign(*font);
        }
        return [font, bitmap](const AnsiString& text) {
            // An element without a font is estimated at 7 units a character.
            if (!font) return int(text.size()) * 7;
            if (MeasureHook) return MeasureHook(*font, text);
            return bitmap->Canvas()->TextWidth(text);
        };
    };
    // Text rows and grid rows are measured apart, each in its own font, so a wide table does not
    // push the tab stops of the text around it.
    TextColumns = std::make_unique<TMsoColumns>(measureIn(Group->rExpos(expoiText)), rows, 4);
    GridColumns = std::make_unique<TMsoColumns>(measureIn(Group->rExpos(expoiGridText)), rows, 5);
}

TOfficeAlign TEasyWord::ParaAlign(const TExportBas* element) {
    if (!element) return oalLeft;
    switch (element->rAlignment()) {
    case pnCenter: return oalCenter;
    case pnRight: return oalRight;
    case pnJustify: return oalJustify;
    default: return oalLeft;
    }
}

bool TEasyWord::InsertPara(const AnsiString& text, TExportBas* element, TOfficeAlign alignment) {
    if (!element) element = Group->rExpos(expoiText);
    AnsiString line = text;
    const bool rule = TEasyExcel::IsGridLine(element);
    // Page breaks and filter rules become an empty paragraph.
    if (Prnexpo::IsFormFeed(line) || TEasyExcel::IsFilterLine(element, line))
        line.clear();
    else if (rule)
        line = AnsiString(size_t(GridColumns ? GridColumns->Count + 1 : 1), '\t');
    else if (IsParaHead(line)) {
        // The element is exchanged along with the text, so font and colour come from the heading;
        // the alignment stays the caller's.
        line = line.substr(1, line.size() - 2);
        element = Group->rExpos(expoiParaHead);
    }
    try {
        TParaFormat f;
        f.Font = OfficeFont(element->rFont(), element->rColor());
        // A grid line has no characters of its own: its paragraph holds one tab more than there
        // are columns, 4 for 3 columns, and the double strike across them draws the rule.
        f.DoubleStrike = rule;
        f.NoProof = NoProof;
        f.Align = alignment;
        // Stops are set only for lines with tabs and after InitColumnsWidth; the monospace export
        // skips that call and gets none.
        if (TextColumns && GridColumns && line.find('\t') != AnsiString::npos) {
            const TMsoColumns& columns = element->Kind == expokind_GRID ? *GridColumns : *TextColumns;
            // Positions beyond the limit are pulled back to MaxTabPosition, which must be set
            // before the first tabbed paragraph.
            for (int k = 0; k < columns.Count; ++k) f.TabStops.push_back(std::min(MaxTabPosition, columns.Widths[k]));
        }
        Writer->AddParagraph(line, f);
        return true;
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        // The message has been shown; false tells the row loops to stop.
        return false;
    }
}

void TEasyWord::AddGeneratedOn(TExportBas* element) {
    // The alignment is that of the group's foot element, whichever element is passed in for the
    // font.
    const TOfficeAlign align = ParaAlign(Group->rExpos(expoiFoot));
    InsertPara("", element, align);
    InsertPara("", element, align);
    InsertPara(Prnexpo::GeneratedOn(), element, align);
}

bool TEasyWord::Finish() {
    return SaveAndOpen(Title, ".docx", [this](const AnsiString& name, AnsiString& error) { return Writer->Save(name, error); });
}

// ---- The module ----------------------------------------------------------------------------------------

AnsiString ExportTitle(const TStrings& head) { return head.Count() > 0 ? head[0] : Prnexpo::GeneratedBy(); }

TMSO::TMSO(TComponent* owner) : TComponent(owner) { SetName("MSO"); }

TMSO::~TMSO() {
    // A module made for a single export is not the global one and must leave that pointer alone.
    if (MSO == this) MSO = nullptr;
}

void TMSO::ExportToExcel(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group) {
    // The module is reused between exports, so a cancel from the last one has to be cleared.
    Cancelled = false;
    LastFile.clear();
    const AnsiString title = ExportTitle(head);
    TEasyExcel excel(group, title);
    if (!excel.Connected) return;
    try {
        excel.InitColumnsWidth(rows);
        // Excel allows at most 31 characters in a sheet name.
        excel.Writer->SetSheetName(title.substr(0, 31));
        excel.Row = std::max(1, group->StartRow);
        const AnsiString start = Office::ColumnName(excel.StartColumn);
        for (int i = 0; i < head.Count(); ++i) {
            excel.Cell(start, head[i], false, dynamic_cast<TExportBas*>(head.Objects(i)));
            ++excel.Row;
        }
        ++excel.Row;
        StartProgress(this, "Exporting to Microsoft Excel", rows.Count());
        for (int i = 0; i < rows.Count(); ++i) {
            // Lets a click on Cancel be handled before the flag is tested on the next line.
            ProcessMessages();
            // Cancelling ends the row loop alone: the closing line is still added and the rows
            // written so far are saved.
            if (Cancelled) break;
            excel.DoRow(rows[i], rows.rExpob(i));
            StepIt();
        }
        ++excel.Row;
        excel.Cell(start, Prnexpo::GeneratedOn(), false, group->rExpos(expoiFoot));
        ++excel.Row;
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
    }
    EndProgress();
    // LastFile was emptied at the start and stays so when saving fails.
    if (excel.Finish()) LastFile = excel.FileName;
}

namespace {

TPageSetup PageOf(int paper, bool landscape, const TMargin& mm) {
    TPageSetup page;
    // A paper number that PaperSize does not know falls back to paper 7.
    if (!PaperSize(paper, page.Width, page.Height)) PaperSize(7, page.Width, page.Height);
    page.Landscape = landscape;
    // The sizes are swapped here, before MaxTab reads the width, so the tab limit follows the
    // turned page.
    if (landscape) std::swap(page.Width, page.Height);
    page.Left = mm.Left * MmToPoints;
    page.Right = mm.Right * MmToPoints;
    page.Top = mm.Top * MmToPoints;
    page.Bottom = mm.Bottom * MmToPoints;
    return page;
}

// The whole part of the page width times 2.835 less the side margins: a bound far to the right of any
// page, so that it never piles the columns of a wide table on one stop.
int MaxTab(const TPageSetup& page) { return int(page.Width * MmToPoints - page.Right - page.Left); }

} // namespace

void TMSO::ExportToWord(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group) {
    Cancelled = false;
    LastFile.clear();
    TEasyWord word(group, ExportTitle(head));
    if (!word.Connected) return;
    try {
        word.InitColumnsWidth(rows);
        word.NoProof = group->Spell == msoSpellOFF;
        // Three cases: spelling on and off are passed on as such, and another setting leaves the
        // choice to the word processor's default.
        word.Writer->SetProofing(group->Spell == msoSpellON ? dpOn : group->Spell == msoSpellOFF ? dpOff : dpDefault);
        const TPageSetup page = PageOf(group->Paper, group->PageInfo.MsoOrientation == 1, group->PageInfo.MsoMargins);
        word.Writer->SetPage(page);
        word.MaxTabPosition = MaxTab(page);
        for (int i = 0; i < head.Count(); ++i) {
            TExportBas* e = dynamic_cast<TExportBas*>(head.Objects(i));
            word.InsertPara(head[i], e, TEasyWord::ParaAlign(e));
        }
        TExportBas* sub = group->rExpos(expoiSubtitle);
        word.InsertPara("", sub, TEasyWord::ParaAlign(sub));
        StartProgress(this, "Exporting to Microsoft Word", rows.Count());
        for (int i = 0; i < rows.Count(); ++i) {
            ProcessMessages();
            if (Cancelled) break;
            // A paragraph that failed has already shown its message, so the loop stops instead of
            // repeating it for the remaining rows.
            if (!word.InsertPara(Replace(rows[i], LineBreakInCell, "\r\n"), rows.rExpob(i), oalLeft)) break;
            StepIt();
        }
        EndProgress();
        word.AddGeneratedOn(group->rExpos(expoiFoot));
    } catch (const std::exception& e) {
        // The progress window is closed on this path too, before the error box appears.
        EndProgress();
        ErrorMsg(e.what());
    }
    if (word.Finish()) LastFile = word.FileName;
}

void TMSO::ExportMonoToWord(TStrings& head, TStrings& pages, const TFont& font, Byte orientation) {
    Cancelled = false;
    LastFile.clear();
    TPageInfo info;
    info.MsoOrientation = orientation;
    // Declared before the word object, which keeps a pointer to it, and so destroyed after it.
    TExpoGroup group("WordMono", &info, extoPrint, false);
    for (TExpoIndex i : {expoiText, expoiFoot}) {
        TExportBas* e = group.rExpos(i);
        // The caller's font replaces that of body and foot, since the text's columns depend on its
        // monospaced letters.
        if (e->rFont()) e->rFont()->Assign(&font);
        e->wAlignment(pnLeft);
    }
    TEasyWord word(&group, ExportTitle(head));
    if (!word.Connected) return;
    TPageSetup page = PageOf(7, orientation == 1, Prnexpo::Margin(10, 10, 25, 25));
    word.Writer->SetPage(page);
    word.MaxTabPosition = MaxTab(page);
    bool written = true;
    // Each line of the monospace text is a paragraph of its own, as the word processor makes of the
    // line ends of inserted text; no column positions are measured, so no tab stops are set.
    for (int i = 0; i < pages.Count() && written; ++i) {
        AnsiString text = pages[i];
        size_t start = 0;
        while (written) {
            size_t end = text.find('\n', start);
            AnsiString line = text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
            // Drops the CR of a CR LF end: "a\r\nb" gives the paragraphs "a" and "b". A text
            // ending in a line feed yields one more, empty, paragraph.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            written = word.InsertPara(line, group.rExpos(expoiText), oalLeft);
            if (end == AnsiString::npos) break;
            start = end + 1;
        }
    }
    // After a failed paragraph the closing line is left out, but the document is still saved with
    // what it has.
    if (written) word.AddGeneratedOn(group.rExpos(expoiFoot));
    if (word.Finish()) LastFile = word.FileName;
}

namespace {
// Exports reach the module the main window made; without one (a window run on its own) a module of
// the moment does the work.
template <class F>
void WithModule(F work) {
    if (MSO) return work(*MSO);
    // Destroyed on return together with its LastFile, so the saved name can be read later only
    // from the global module.
    TMSO module(nullptr);
    work(module);
}
} // namespace

void ExportReportToExcel(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group) {
    WithModule([&](TMSO& m) { m.ExportToExcel(head, rows, group); });
}

void ExportReportToWord(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group) {
    WithModule([&](TMSO& m) { m.ExportToWord(head, rows, group); });
}
