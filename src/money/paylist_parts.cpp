/*
 * Builds the common parts of a payment list window and turns its grid into a printable report.
 * BuildPayList has to run first: it creates the bottom panel that BuildRecordID and
 * BuildExitButton look up by the name PanBottom. The controls made here are owned by the window
 * passed in. GridReport reads titles, texts and totals from the grid's columns and walks the
 * grid's own dataset, so the report follows the list on screen.
 */
#include "money/paylist_parts.h"

#include <algorithm>
#include <vector>

#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "money/report_parts.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"
#include "shell/dlgbasepay.h"
#include "shell/prnstr.h"

namespace paylist_parts {

namespace {
constexpr TColor ScheduleBack = TColor(12639424); // red 192, green 220, blue 192
constexpr TColor ScheduleText = TColor(128);      // dark red

// Format with a list of any length: the texts are put in one after another.
AnsiString FormatCells(const AnsiString& format, const std::vector<AnsiString>& cells) {
    AnsiString out;
    std::size_t next = 0, at = 0;
    while (true) {
        const std::size_t hole = format.find("%s", at);
        if (hole == AnsiString::npos) break;
        out += format.substr(at, hole - at);
        // Cells beyond the last %s are dropped, and a %s without a cell becomes empty text. With
        // the format "%s;%s" and the single cell "A" the result is "A;".
        if (next < cells.size()) out += cells[next++];
        at = hole + 2;
    }
    return out + format.substr(at);
}
} // namespace

TDataSet* TPayTable::DataSet() const { return fTable ? fTable->DataSet() : nullptr; }

// The new key is received in a local and dropped; the caller gets just success or failure. Without
// a table the answer is false.
bool TPayTable::AppendNew(bool silent) {
    AnsiString key;
    return fTable && fTable->AppendWithID(key, silent) != 0;
}

TfcSumDbGrid* BuildPayList(TFDlgBasePay* window, const AnsiString& heading, TDataSource* source,
                           std::initializer_list<TPayColumn> columns) {
    window->SetClientWidth(1024);
    window->SetClientHeight(563);
    // Equal minimum and maximum fix the width at 1024, while the height has a minimum alone and
    // may grow.
    window->Constraints().MinWidth = 1024;
    window->Constraints().MaxWidth = 1024;
    window->Constraints().MinHeight = 563;
    window->Head1->SetCaption(heading);

    auto* bottom = new TPanel(window);
    bottom->SetName("PanBottom");
    bottom->SetParent(window);
    bottom->SetAlign(alBottom);
    // Room for a themed button with a margin above and below.
    bottom->SetHeight(41);
    bottom->SetBevelOuter(bvNone);

    auto* grid = new TfcSumDbGrid(window);
    grid->SetName("Grid");
    grid->SetParent(window);
    grid->SetAlign(alClient);
    grid->WSumBarStatus("Schedule payments are in green");
    grid->SetDataSource(source);
    grid->BeginLayout();
    grid->Columns()->Clear();
    for (const TPayColumn& c : columns)
        money_parts::AddColumn(grid, c.Field, c.Title, c.Width)->Title()->aCaption()->SetMultiLine(true);
    grid->EndLayout();
    grid->WTitleHeight(40);
    return grid;
}

TfcDbText* BuildRecordID(TFDlgBasePay* window, TDataSource* source) {
    // The panel is found by name, so renaming it in BuildPayList breaks this lookup and the one in
    // BuildExitButton.
    auto* bottom = dynamic_cast<TWinControl*>(window->FindComponent("PanBottom"));
    auto* label = new TLabel(window);
    label->SetParent(bottom);
    label->SetCaption("Record ID:");
    label->SetBounds(10, 12, 70, 16);
    auto* id = new TfcDbText(window);
    id->SetName("RecordID");
    id->SetParent(bottom);
    id->SetBounds(84, 12, 220, 16);
    id->SetDataSource(source);
    id->SetDataField("SID");
    return id;
}

TfcButton* BuildExitButton(TFDlgBasePay* window) {
    auto* bottom = dynamic_cast<TWinControl*>(window->FindComponent("PanBottom"));
    auto* ok = new TfcButton(window);
    ok->SetName("BtnOK");
    ok->SetParent(bottom);
    ok->SetCaption("Exit");
    ok->SetHint("Exit - Ctrl+Enter");
    // The panel must exist here, as its width is read. On a panel 1024 wide the button spans 924
    // to 1014, and the right anchor keeps that margin of 10.
    ok->SetBounds(bottom->Width() - 100, 4, 90, 25);
    ok->SetAnchors(akTop | akRight);
    ok->SetDefault(true);
    ok->OnClick = [window](TObject* s) { window->BtnOKClick(s); };
    return ok;
}

void PaintScheduleRow(TField* scheduleName, TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell,
                      bool& handled) {
    // A highlighted cell, a title cell or a row without a schedule name returns with handled
    // untouched, so the caller's own painting stands.
    if (highlighted || titleCell || !column || !scheduleName || scheduleName->IsNull()) return;
    canvas->Brush()->SetColor(ScheduleBack);
    canvas->Font()->SetColor(ScheduleText);
    handled = true;
}

// The grid must have at least count columns. An inactive or absent dataset adds nothing to text,
// while an active but empty one still gives titles and totals.
void GridReport(TfcSumDbGrid* grid, TPrintStrings& text, char separator, int count, bool twoTitles,
                const AnsiString& rowFormat, const AnsiString& totalsFormat) {
    TDataSet* ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    auto col = [grid](int i) { return (*grid->Columns())[i]; };
    const AnsiString row = TFCodePrint::RowFormat(separator, rowFormat);
    // Each column as wide as the grid shows it in characters, at least as wide as its title.
    std::vector<int> widths;
    std::vector<AnsiString> first, second, totals;
    for (int i = 0; i < count; ++i) {
        const AnsiString caption = col(i)->Title()->Caption();
        const std::size_t bar = caption.find('|');
        // A title on two lines needs the longer of its halves: "Paid|by" has its bar at 4, so the
        // halves are 4 and 2 characters and the title width is 4.
        const int title = int(bar == AnsiString::npos ? caption.size() : std::max(bar, caption.size() - bar - 1));
        widths.push_back(std::max<int>(title, int(col(i)->PrintText(-1, ' ').size())));
        first.push_back(col(i)->Title()->PrintCaption1(widths.back(), ' '));
        second.push_back(col(i)->Title()->PrintCaption2(widths.back(), ' '));
    }
    text.InitGrid(ds);
    text.AddTitle1(FormatCells(row, first));
    if (twoTitles) text.AddTitle2(FormatCells(row, second));
    text.StartGrid();
    // The walk moves the grid's own dataset, so the user's row is remembered and the controls are
    // held still until it is current again.
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        std::vector<AnsiString> cells;
        for (int i = 0; i < count; ++i) cells.push_back(col(i)->PrintText(widths[std::size_t(i)], ' '));
        text.AddRow(FormatCells(row, cells));
    }
    if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    ds->EnableControls();
    text.FinishGrid();
    for (int i = 0; i < count; ++i) totals.push_back(col(i)->PrintTotal(widths[std::size_t(i)], ' '));
    text.AddTotal(FormatCells(TFCodePrint::RowFormat(separator, totalsFormat), totals));
}

} // namespace paylist_parts
