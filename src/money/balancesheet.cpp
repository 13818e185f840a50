/*
 * Shows one pupil's invoices and lessons in a grid and turns the same rows into a text report or
 * an HTML page. The window builds its buttons and grid, then a QBalanceSheet, which fills a table
 * and sums the totals; the grid, the sum bar and the reports all read that one object. A rebuild
 * throws the object away and makes another, so the grid and its drawing hooks must be detached
 * first. Open windows are kept in a list, through which a second request for the same pupil finds
 * the window already there.
 */
#include "money/balancesheet.h"

#include <algorithm>
#include <vector>

#include "data/dat.h"
#include "data/dat_sum.h"
#include "data/dm_data.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_layout.h"
#include "face/face_theme.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "mail/exporthtml.h"
#include "money/invoice.h"
#include "money/report_parts.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "shell/prnstr.h"

using namespace money_parts;

namespace {

constexpr DWord AutoRefreshOption = 0x4000;
// Plain pointers that own nothing: the constructor adds the window, the destructor takes it out,
// and ShowBalanceSheet searches the list by pupil.
std::vector<TFBalanceSheet*> OpenSheets;

AnsiString Money(Currency c) { return ValToMoney(c); }
// A text already as wide as the column comes back whole, so a long amount pushes its row wider and
// loses no digits.
AnsiString PadLeft(const AnsiString& s, int width) {
    return int(s.size()) >= width ? s : AnsiString(std::size_t(width) - s.size(), ' ') + s;
}

} // namespace

// The order matters: the buttons come first because BuildGrid measures Exit, the grid must exist
// before it gets a data source, and the window enters OpenSheets last, when it is complete.
TFBalanceSheet::TFBalanceSheet(TComponent* owner, int mode, const AnsiString& pupSID)
    : TFBasePrint(owner, mode == 1 ? BsWin_MODAL : 0), SheetPupil(pupSID), Modal(mode == 1) {
    SetName("FBalanceSheet");
    SetCaption("Balance Sheet");
    SetHelpTopic("Q_4060-Balance_Sheet.htm");
    SetClientWidth(680);
    SetClientHeight(460);
    // The least and the greatest width are the same, so the window can be stretched in height
    // alone.
    Constraints().MinWidth = Width();
    Constraints().MaxWidth = Width();
    Constraints().MinHeight = 300;
    Head1 = MakeHeadBar(this, "Balance Sheet - Pupil: " + (TbPup ? TbPup->GetPupilName(pupSID) : AnsiString()));

    // These positions are provisional; the loop after Exit is made sets the final ones.
    int x = 90;
    auto button = [this, &x](const char* name, const AnsiString& caption, int width, const AnsiString& hint) {
        TfcButton* b = Button(this, this, name, caption, x, 37, width);
        b->SetHint(hint);
        b->SetShowHint(!hint.empty());
        x += width + 4;
        return b;
    };
    NewInvoice1 = button("NewInvoice1", "New Invoice", 100, "");
    NewInvoice1->OnClick = [this](TObject*) { NewInvoiceClick(); };
    bRefresh = button("bRefresh", "Refresh", 76, "Refresh - Ctrl+F5");
    bRefresh->OnClick = [this](TObject*) { Rebuild(); };
    bGoto = button("bGoto", "Go to", 66, "Go to lesson - Ctrl+G");
    bGoto->OnClick = [this](TObject*) { GotoClick(false); };
    bView = button("bView", "View", 66, "View - Ctrl+V");
    bView->OnClick = [this](TObject*) { GotoClick(true); };
    Exit = Button(this, this, "Exit", "Exit", 8, 37, 76);
    Exit->OnClick = [this](TObject*) {
        if (Modal)
            SetModalResult(mrOk);
        else
            Close();
    };
    // The commands follow Exit side by side, each after the width its button really takes (a themed button
    // is as wide as the theme's picture).
    x = Exit->Left() + Exit->Width() + 4;
    // With Exit at 8 and 76 wide, x starts at 88; a New Invoice button 100 wide then puts Refresh
    // at 192.
    for (TfcButton* b : {NewInvoice1, bRefresh, bGoto, bView}) {
        b->SetLeft(x);
        x += b->Width() + 4;
    }
    // The keys the buttons' hints name.
    aRefresh = AddAction(ActionPrint, "aRefresh", "Refresh", ShortCut(VK_F5, 0), [this] { Rebuild(); });
    aGoto = AddAction(ActionPrint, "aGoto", "Go to", ShortCut('G', ssCtrl), [this] { GotoClick(false); });
    aView = AddAction(ActionPrint, "aView", "View", ShortCut('V', ssCtrl), [this] { GotoClick(true); });
    // The actions are switched off along with the buttons, since their keys would otherwise still
    // reach GotoClick.
    if (Modal) {
        bGoto->SetEnabled(false);
        bView->SetEnabled(false);
        aGoto->SetEnabled(false);
        aView->SetEnabled(false);
    }
    BuildGrid();
    RaiseToolButtons();
    Sheet = std::make_unique<QBalanceSheet>(this, SheetPupil);
    Grid->SetDataSource(Sheet.get());
    HookGrid(true);
    if (Modal) AddColourFrame(TColor(0xC0C0C0));
    OpenSheets.push_back(this);
}

// The list entry goes first, so that ShowBalanceSheet cannot find a window being destroyed. The
// grid then lets go of the sheet before the sheet is freed, as it would otherwise keep a pointer
// to a dead data source.
TFBalanceSheet::~TFBalanceSheet() {
    OpenSheets.erase(std::remove(OpenSheets.begin(), OpenSheets.end(), this), OpenSheets.end());
    Grid->SetDataSource(nullptr);
    Sheet.reset();
}

// Sets up the columns and the sum bar without touching any data, so it can run before Sheet
// exists. Column order is fixed by the list below, and FillReport addresses the columns by these
// positions, 0 to 7; a column added or moved here must be followed there.
void TFBalanceSheet::BuildGrid() {
    Grid = new TfcSumDbGrid(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    // Below the row of buttons, whose height is the theme's.
    const int top = Exit->Top() + Exit->Height() + 4;
    Grid->SetBounds(0, top, ClientWidth(), ClientHeight() - top);
    Grid->SetAnchors(akLeft | akTop | akRight | akBottom);
    Grid->SetReadOnly(true);
    Grid->WZebra(true);
    Grid->WTitleHeight(40);
    Grid->WSumBarHeight(60);
    Grid->WSumBarStatus("Totals:");
    Grid->Font()->SetName("Arial");
    Grid->Font()->SetStyle(fsBold);
    Grid->Font()->SetColor(clGray);
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    // The date column is wide enough for a date with the month first ("May 22, 2027") in the bold font.
    const std::tuple<const char*, const char*, int> cols[] = {
        {"BalanceDate", "Date", 90},         {"RecIsInvoice", "Type", 64},           {"PayKind", "Transaction", 84},
        {"LsnDura", "Booked|Hours", 60},     {"Hours", "Prepaid|Hours", 60},         {"Charge", "Booking|Charge", 77},
        {"IFee", "Booking|Paid Cash", 97},   {"Amount", "Invoice|Amount Due", 125}};
    for (const auto& [field, title, width] : cols)
        AddColumn(Grid, field, title, width)->Title()->aCaption()->SetMultiLine(true);
    Grid->EndLayout();
    Grid->OnDblClick = [this](TObject*) { GotoClick(true); };
    // Draws the labels at the left of the sum bar. The four lines must stay in step with the four
    // that SumLines returns for the money columns, as both are drawn from the top with line breaks
    // alone.
    Grid->OnCustomSumDrawStat = [this](TGdbColumn*, const TRect& rect, const AnsiString& status, bool& handled) {
        TCanvas* c = Grid->Canvas();
        TRect r = rect;
        r.Left += 4;
        c->Brush()->SetStyle(bsClear);
        c->DrawText("  " + status + "  \n  Total Charge:\n  Outstanding:\n  Credit:", r, DT_LEFT | DT_TOP | DT_NOPREFIX);
        c->Brush()->SetStyle(bsSolid);
        handled = true;
    };
    Grid->OnCustomSumDrawText = [this](TGdbColumn* column, const TRect& rect, const AnsiString&, bool& handled) {
        const AnsiString lines = SumLines(column);
        // Leaving here without setting handled hands the column back to the grid's own drawing.
        if (lines.empty()) return;
        TCanvas* c = Grid->Canvas();
        TRect r = rect;
        r.Top += 1;
        const bool hours = column->FieldName() == "LsnDura" || column->FieldName() == "Hours";
        c->Brush()->SetStyle(bsClear);
        c->DrawText(lines, r, (hours ? DT_CENTER : DT_RIGHT) | DT_TOP | DT_NOPREFIX);
        c->Brush()->SetStyle(bsSolid);
        handled = true;
    };
}

// Attaches or removes the two handlers that read the current row through Sheet's fields. Rebuild
// removes them while it swaps the sheet, so that no cell is painted from fields that are going
// away.
void TFBalanceSheet::HookGrid(bool on) {
    if (!on) {
        Grid->OnCellColors = nullptr;
        Grid->OnDrawCustomCell = nullptr;
        return;
    }
    Grid->OnCellColors = [this](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        if (titleCell || !Sheet || Sheet->DataSet()->IsEmpty() || Sheet->RecIsInvoice->AsInteger() == 0) return;
        // The payment of a lesson with an invoice key is greyed. This comes before the date test,
        // so the cell stays grey for a future lesson too.
        if (column->FieldName() == "IFee" && !Sheet->SID->AsString().empty()) {
            canvas->Font()->SetColor(TColor(0x808080));
            return;
        }
        // What is left is a lesson dated after today on a row that is not highlighted; a lesson of
        // today keeps the usual colours.
        if (highlighted || Sheet->BalanceDate->AsDateTime() <= Date()) return;
        if (THEME && THEME->GridColumn) canvas->Font()->SetColor(THEME->GridColumn->RedTx);
        canvas->Brush()->SetColor(column->CanvasColor());
        handled = true;
    };
    Grid->OnDrawCustomCell = [this](TObject*, const TRect& rect, int, TGdbColumn* column, TfcGridDrawState state) {
        if ((state & fgdFixed) || column->FieldName() != "IFee" || !Sheet || Sheet->DataSet()->IsEmpty() ||
            Sheet->RecIsInvoice->AsInteger() == 0 || !DM || !DM->Diary)
            return;
        TBitmap* icon = nullptr;
        switch (Sheet->PayKind->AsInteger()) {
        case 1: icon = DM->Diary->GetPrepaidBM(); break;
        case 2: icon = DM->Diary->GetHoldingBM(); break;
        case 3: icon = DM->Diary->GetTopupBM(); break;
        // Kind 0, and a lesson whose key matched none of the pupil's invoices, get the invoice
        // picture as long as a key is present; a lesson without a key gets none.
        default: icon = Sheet->SID->AsString().empty() ? nullptr : DM->Diary->GetInvoiceBM();
        }
        // Centred in height: a picture 16 high in a cell 20 high starts 2 below the top.
        if (icon && icon->Width() > 0)
            Grid->Canvas()->Draw(rect.Left + 2, rect.Top + (rect.Height() - icon->Height()) / 2, icon);
    };
}

// A balance is charge less money received. Charges of 100 against 60 paid give 40, shown as
// outstanding with the credit line empty; 60 against 100 give -40, shown as a credit of 40. At
// exactly 0 the credit line shows the zero amount.
AnsiString TFBalanceSheet::Outstanding(Currency balance) { return balance > Currency() ? Money(balance) : AnsiString(); }
AnsiString TFBalanceSheet::Credit(Currency balance) {
    return balance <= Currency() ? Money(Currency() - balance) : AnsiString();
}

// Picks the sums by the column's field name. The hours columns and Charge return a single line;
// IFee carries the cash figures and Amount the prepaid ones, each as total, charge, outstanding
// and credit. An empty balance text still keeps its line break, so the credit stays beside its
// label.
AnsiString TFBalanceSheet::SumLines(TGdbColumn* column) const {
    if (!Sheet) return AnsiString();
    const QBalanceSheet& s = *Sheet;
    const AnsiString f = column->FieldName();
    if (f == "LsnDura") return MinutesToHours(s.BookedMinutes);
    if (f == "Hours") return MinutesToHours(s.PrepaidMinutes);
    if (f == "Charge") return Money(s.TotalCharge);
    if (f == "IFee")
        return Money(s.CashPaid) + "\n" + Money(s.CashCharge) + "\n" + Outstanding(s.CashBalance) + "\n" + Credit(s.CashBalance);
    if (f == "Amount")
        return Money(s.InvoicedAmount) + "\n" + Money(s.PrepaidCharge) + "\n" + Outstanding(s.PrepaidBalance) + "\n" +
               Credit(s.PrepaidBalance);
    return AnsiString();
}

// Reads the invoices and lessons afresh by making a new QBalanceSheet, and tries to return to the
// row that was current.
void TFBalanceSheet::Rebuild() {
    TAutoBusy busy;
    HookGrid(false);
    int autoID = -1;
    // Read before the old sheet is freed, since the field belongs to it; -1 means there was no
    // current row, and the new table then stays on its first one.
    if (Sheet && Sheet->DataSet()->Active() && !Sheet->DataSet()->IsEmpty()) autoID = Sheet->AutoID->AsInteger();
    Grid->SetDataSource(nullptr);
    // Freed before the next one is made, so the old table is closed and deleted before the new one
    // is created.
    Sheet.reset();
    Sheet = std::make_unique<QBalanceSheet>(this, SheetPupil);
    Grid->SetDataSource(Sheet.get());
    HookGrid(true);
    if (autoID >= 0 && Sheet->DataSet()->Active()) Sheet->DataSet()->Locate("AutoID", Variant(autoID), {});
    Grid->Invalidate();
}

// An invoice row opens its invoice whichever command was used; view makes a difference for lessons
// alone. Going to a lesson without editing never asks for a rebuild.
void TFBalanceSheet::GotoClick(bool view) {
    if (Modal || !Sheet || !Sheet->DataSet()->Active() || Sheet->DataSet()->IsEmpty()) return;
    bool rebuild = false;
    if (Sheet->RecIsInvoice->AsInteger() == 0) {
        rebuild = GotoInvoice(Sheet->SID->AsString());
    } else if (TbLsn) {
        if (view)
            rebuild = TbLsn->GotoLessonAndEdit(Sheet->LsnOvuID->AsInteger(), Sheet->LsnSID->AsString());
        else
            TbLsn->GotoLesson(Sheet->LsnOvuID->AsInteger(), Sheet->LsnSID->AsString());
    }
    // Both must hold: the visit reported a reason to rebuild, and the option bit is set in APLO.
    if (rebuild && (APLO & AutoRefreshOption)) Rebuild();
}

void TFBalanceSheet::NewInvoiceClick() {
    const AnsiString key = MoneyNeighbour().NewInvoice(SheetPupil);
    // A modal sheet does not open the new invoice's window, just as Go to and View are off there.
    if (!key.empty() && !Modal) ShowInvoice(key);
    if (Sheet && Sheet->DataSet()->Active()) Sheet->DataSet()->Refresh();
}

// ---- Reports -------------------------------------------------------------------------------------------

AnsiString TFBalanceSheet::PageFileName() {
    // The pupil's name goes into a file name: separators and other characters a file name may not hold
    // are replaced, so that the page cannot land in another folder.
    AnsiString name = TbPup ? TbPup->GetPupilName(SheetPupil) : AnsiString();
    // Done ahead of MakeValidFilename, so a name like "A/B" enters it as "A-B".
    for (char& c : name)
        if (c == '\\' || c == '/') c = '-';
    // The pupil's key follows the name, which keeps the pages of two pupils with the same name
    // apart.
    return InsertBeforeExt(ReportFileName(), "-" + MakeValidFilename(name) + "-" + MakeValidFilename(SheetPupil));
}

void TFBalanceSheet::ResetReport() {
    TFBasePrint::ResetReport();
    // A sheet handed to a pupil names the pupil, as the window's header does: the title heads the print and
    // the documents and names their files, so one pupil's export never takes another's name.
    Report.Title = Head1->Caption();
    Report.RecordCount = Sheet && Sheet->DataSet()->Active() ? Sheet->DataSet()->RecordCount() : 0;
    Report.HeaderFilter = ftNoFilt;
}

// Writes titles, rows, totals and the three summary lines as text, one column at a time through
// the grid's columns. Without an open table it adds nothing and still returns true.
bool TFBalanceSheet::FillReport(TStrings&, TPrintStrings& text, char separator) {
    if (!Sheet || !Sheet->DataSet()->Active()) return true;
    TDataSet* ds = Sheet->DataSet();
    auto col = [this](int i) { return (*Grid->Columns())[i]; };
    // Column 4, the prepaid hours, prints 7 wide whatever its own print size. Titles, rows and
    // totals all take their widths from here, which keeps them aligned.
    auto width = [&col](int i) { return i == 4 ? 7 : col(i)->RPrintSize(); };
    // Puts the cells into the row pattern in order. The scan runs over the pattern and not over
    // the result, so a "%s" inside a cell's own text is copied as it is; a place without a cell
    // becomes empty.
    auto join = [separator](const AnsiString& format, const std::vector<AnsiString>& cells) {
        const AnsiString row = RowFormat(separator, format);
        AnsiString out;
        std::size_t next = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] == '%' && i + 1 < row.size() && row[i + 1] == 's') {
                out += next < cells.size() ? cells[next++] : AnsiString();
                ++i;
            } else {
                out += row[i];
            }
        }
        return out;
    };
    const AnsiString rowFormat = "%s | %s | %s | %s | %s | %s | %s | %s";
    std::vector<AnsiString> t1, t2;
    for (int i = 0; i < 8; ++i) {
        t1.push_back(col(i)->Title()->PrintCaption1(width(i), ' '));
        t2.push_back(col(i)->Title()->PrintCaption2(width(i), ' '));
    }
    text.InitGrid(ds);
    text.AddTitle1(join(rowFormat, t1));
    text.AddTitle2(join(rowFormat, t2));
    text.StartGrid();
    // The loop below moves the table's own cursor, which the grid shares. The bookmark brings the
    // user's row back afterwards, and DisableControls keeps the grid from following every step; it
    // needs the matching EnableControls at the end.
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        std::vector<AnsiString> cells;
        for (int i = 0; i < 8; ++i) cells.push_back(col(i)->PrintText(width(i), ' '));
        text.AddRow(join(rowFormat, cells));
    }
    std::vector<AnsiString> totals{PadRight("Totals:", width(0))};
    for (int i = 1; i < 8; ++i) totals.push_back(col(i)->PrintTotal(width(i), ' '));
    text.AddTotal(join("%s   %s | %s | %s | %s | %s | %s | %s", totals));
    text.FinishGrid();
    const QBalanceSheet& s = *Sheet;
    const std::pair<const char*, std::pair<AnsiString, AnsiString>> summary[] = {
        {"Total Charge:", {Money(s.CashCharge), Money(s.PrepaidCharge)}},
        {"Outstanding:", {Outstanding(s.CashBalance), Outstanding(s.PrepaidBalance)}},
        {"Credit:", {Credit(s.CashBalance), Credit(s.PrepaidBalance)}}};
    // The label borrows 5 characters from the type column: with widths 12 and 10 it takes 17 and
    // leaves 5, still 22 together, so the amounts keep their place. The limit at 0 covers a type
    // column narrower than 5.
    for (const auto& [label, values] : summary)
        text.AddTotal(join("%s   %s   %s   %s   %s   %s   %s | %s",
                           {PadRight(label, width(0) + 5), PadRight("", std::max(0, width(1) - 5)), PadRight("", width(2)),
                            PadRight("", width(3)), PadRight("", width(4) + 1), PadRight("", width(5)),
                            PadLeft(values.first, width(6)), PadLeft(values.second, width(7))}));
    // An empty table may give no bookmark, hence both tests before the jump.
    if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    ds->EnableControls();
    return true;
}

// The rows are put into the page first, then each summary tag is replaced wherever it occurs.
void TFBalanceSheet::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    if (!Sheet) return;
    TableToHTML(Sheet->DataSet(), page);
    const QBalanceSheet& s = *Sheet;
    // An empty balance stays empty and skips the money formatting, so its tag simply vanishes from
    // the page.
    auto html = [](const AnsiString& money) { return money.empty() ? money : FormatHtmlMoney(money); };
    const std::pair<const char*, AnsiString> tags[] = {
        {"[/PupilName]", TbPup ? TbPup->GetPupilName(SheetPupil) : AnsiString()},
        {"[/CsCharge]", html(Money(s.CashCharge))},
        {"[/PPCharge]", html(Money(s.PrepaidCharge))},
        {"[/CsOutstand]", html(Outstanding(s.CashBalance))},
        {"[/PPOutstand]", html(Outstanding(s.PrepaidBalance))},
        {"[/CsCredit]", html(Credit(s.CashBalance))},
        {"[/PPCredit]", html(Credit(s.PrepaidBalance))}};
    for (const auto& [tag, value] : tags) page = StringReplace(page, tag, value, {rfReplaceAll});
}

void ShowBalanceSheet(const AnsiString& pupSID, int mode) {
    TComponent* owner = FMain ? static_cast<TComponent*>(FMain) : Application;
    if (mode != 1) {
        // Modal windows are in the list as well and are passed over here, as their commands are
        // restricted.
        for (TFBalanceSheet* open : OpenSheets)
            if (!open->Modal && open->SheetPupil == pupSID) {
                if (open->Sheet && open->Sheet->DataSet()->Active()) open->Sheet->DataSet()->Refresh();
                open->BringToFront();
                return;
            }
        (new TFBalanceSheet(owner, 0, pupSID))->Show();
        return;
    }
    // The modal window is freed when this function ends; the other kind is left to its owner.
    std::unique_ptr<TFBalanceSheet> window(new TFBalanceSheet(owner, 1, pupSID));
    window->ShowModal();
}
