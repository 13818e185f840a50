/*
 * Builds the cash flow window: the user's options generate a table of income and expense rows,
 * which a read-only grid shows with totals, filters, sort orders and printed or exported reports.
 * The constructor creates the filter, then the buttons, grid and menus, and only then the query
 * that the grid is bound to. The menu handlers write their choice into the one shared filter
 * object and call ApplyFilter, which turns it into the table's filter text. Regenerate replaces
 * the query altogether, so code reaches the table through Table() and keeps no pointer to it
 * across a refresh. ShowCashFlow is the way in: it asks for the options first and opens the window
 * only when they are confirmed.
 */
#include "money/cashflow.h"

#include <algorithm>

#include "data/dat.h"
#include "data/dat_sum.h"
#include "engine/access/vantor_table.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_layout.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "money/money_parts.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "money/cashflowgenerate.h"
#include "money/invoice.h"
#include "money/report_parts.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_period.h"
#include "shell/main_form.h"
#include "shell/people_seam.h"
#include "shell/prnexpo.h"
#include "shell/reports_seam.h"

using namespace money_parts;

namespace {

// The settings section that holds both the window's bounds and the column widths. Its mere
// existence decides in the constructor whether stored widths are read.
const AnsiString Section = "FCashFlow";
const AnsiString WindowHelp = "Q_4050-Cash_Flow.htm";
const AnsiString FilterHelp = "Q_4052-Cash_Flow_Filter.htm";
// The low byte of a TColor is red, so the number is 0xA6D2FF: blue 166, green 210, red 255.
constexpr TColor NegativeRow = TColor(10932991); // RGB 255, 210, 166
// A bit of the program options in APLO; bGotoClick tests it before it generates the table again
// after an edit.
constexpr DWord AutoRefreshOption = 0x4000;

// One grid column with its three sets of widths. Field is the key: Column(), the column menu and
// the reset all find a column by it. A width of 1 stands for a hidden column, because the column
// menu ticks only those wider than 1.
struct TColumnPlan {
    const char* Field;
    const char* Title;
    int Width;      // the design width
    int Reset;      // the "Reset" width (1 hidden)
    int Position;   // the "Reset" position
    int AllWidth;   // the "All Columns" width
    const char* MenuCaption;
};
// The row order is the order in which BuildGrid creates the columns, not the reset order:
// InvNumber is the fifth row here but goes to position 3, before SID. The positions must stay a
// complete 0 to 10 without repeats, since SetColumnLayout moves the columns there one after
// another.
const TColumnPlan Plan[11] = {
    {"FlowDate", "Date", 81, 81, 0, 81, "Date"},
    {"OvuName", "Instructor", 136, 1, 1, 136, "Instructor"},
    {"PupName", "Pupil", 136, 156, 2, 136, "Pupil"},
    {"SID", "Record ID", 184, 1, 4, 184, "Record ID"},
    {"InvNumber", "Invoice No.", 75, 1, 3, 75, "Invoice No."},
    {"PayKind", "Payment|Type", 86, 120, 5, 120, "Payment Type"},
    {"Description", "Description", 209, 1, 6, 209, "Description"},
    {"Comment", "Comment", 158, 1, 7, 158, "Comment"},
    {"Income", "Income", 74, 76, 8, 74, "Income"},
    {"Expenses", "Expenses", 83, 76, 9, 83, "Expenses"},
    {"Balance", "Balance", 162, 98, 10, 162, "Balance"},
};

// The width a column takes: the plan's, but the Date column's at least as wide as the widest date in the
// grid's font (the plan's 81 pixels were measured in a narrower font than this system may draw in).
int ColumnWidth(const TColumnPlan& p, int planned, TCustomDBGridCo* grid) {
    // A planned width of 1 or less passes through unchanged, otherwise measuring would bring a
    // hidden date column back into view.
    if (AnsiString(p.Field) != "FlowDate" || planned <= 1 || !grid) return planned;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* c = scratch.Canvas();
    // Text is measured in whatever font the canvas holds, so the grid's own font has to be copied
    // in before the loop.
    c->Font()->Assign(*grid->GetFaceFont()->Font());
    // The date field's own format (the small date format of the settings).
    const AnsiString format = FetchDateFormat(dfSmall);
    int widest = 0;
    // Month names differ in width, so all twelve are tried. Day 28 exists in each month and has
    // two digits. If the widest date takes 90 pixels, the column gets 97 instead of the planned
    // 81.
    for (Word month = 1; month <= 12; ++month)
        widest = std::max(widest, c->TextWidth(FormatDateTime(format, EncodeDate(2028, month, 28))));
    // The cell's margins on both sides and a pixel of air.
    return std::max(planned, widest + 7);
}

} // namespace

// The order of the steps matters. BuildMenus takes a reference to the filter object and hangs
// menus on the grid's columns, so both must exist by then. The query comes last, when the grid is
// ready to be bound.
TFCashFlow::TFCashFlow(TComponent* owner, const TCashFlowOptions& options) : TFBasePrint(owner, 0) {
    SetName("FCashFlow");
    SetCaption("Cash Flow");
    SetHelpTopic(WindowHelp);
    SetClientWidth(1024);
    SetClientHeight(560);
    Constraints().MinWidth = 1024;
    Constraints().MinHeight = 269;
    FlowOptions = options;
    FlowFilter = std::make_unique<TCashFlowFilter>();
    BuildBar();
    BuildGrid();
    BuildMenus();
    RaiseToolButtons();

    FlowQuery = new QCashFlow(this, FlowOptions);
    BindGrid();
    // The section is first written when a window closes, so a first run finds none and starts from
    // the reset layout. Later runs keep the user's own widths.
    if (Lif && Lif->SectionExists(Section))
        Grid->Columns()->ReadWidth(Section, 300);
    else
        SetColumnLayout(true);
    ReadPosition();
}

// Left, top, size and column widths are stored while the grid still exists; without a settings
// file nothing is kept.
TFCashFlow::~TFCashFlow() {
    if (Lif) {
        Lif->wInt(Section, "X", Left());
        Lif->wInt(Section, "Y", Top());
        Lif->wInt(Section, "W", Width());
        Lif->wInt(Section, "H", Height());
        Grid->Columns()->WriteWidth(Section);
    }
    // The grid lets go of the query before it is deleted, so that no repaint can read a data
    // source that is gone.
    Grid->SetDataSource(nullptr);
    delete FlowQuery;
    FlowQuery = nullptr;
}

void TFCashFlow::ReadPosition() {
    const int x = Lif ? Lif->rInt(Section, "X", -1) : -1, y = Lif ? Lif->rInt(Section, "Y", -1) : -1;
    const int w = Lif ? Lif->rInt(Section, "W", -1) : -1, h = Lif ? Lif->rInt(Section, "H", -1) : -1;
    // -1 marks a missing entry. One negative value is enough to drop all four, and the window is
    // then centred at its design size, so a half-written section never gives a mixed position.
    if (x < 0 || y < 0 || w < 0 || h < 0) {
        SetLeft(Screen->Width() / 2 - Width() / 2);
        SetTop(Screen->Height() / 2 - Height() / 2);
    } else {
        SetBounds(x, y, w, h);
    }
    // Runs for both branches: stored bounds may come from a larger screen than the present one.
    FormInScreen(this);
}

// Lays the buttons out from left to right. Several handlers open menus that BuildMenus creates
// later; this works because they read the menu pointers only when clicked.
void TFCashFlow::BuildBar() {
    int x = 120;
    auto button = [this, &x](const char* name, const AnsiString& caption, int width, const AnsiString& hint) {
        TfcButton* b = Button(this, this, name, caption, x, 4, width);
        b->SetHint(hint);
        b->SetShowHint(!hint.empty());
        x += width + 4;
        return b;
    };
    bFilterOff = button("bFilterOff", "Filter off", 80, "");
    // Takes back the last step, 80 of width and 4 of gap, so that both filter buttons lie at x =
    // 120. Only one of them is visible at a time, and Sort follows at 204.
    x -= 84;
    bFilterON = button("bFilterON", "Filter ON", 80, "");
    bFilterON->SetVisible(false);
    for (TfcButton* b : {bFilterOff, bFilterON}) {
        b->SetHelpKeyword(FilterHelp);
        b->OnClick = [this, b](TObject*) {
            // The saved names are read again at each opening, so a filter saved a moment ago is
            // already in the menu.
            FillSavedFilters();
            Popup(popFilterButton, b);
        };
    }
    bSort = button("bSort", "Sort Records", 110, "");
    bSort->OnClick = [this](TObject*) {
        auto* table = dynamic_cast<TVANTORTable*>(Table());
        const AnsiString current = table ? table->GetIndexName() : AnsiString();
        // The tick follows the table's actual index, not the last click. The date item holds an
        // empty name, so it is ticked for an empty index name as well as for "Index1".
        for (auto& [item, index] : fSortIndex) item->SetChecked(index == current || (index.empty() && current == "Index1"));
        Popup(PopSort, bSort);
    };
    bColumns = button("bColumns", "Columns", 80, "");
    bColumns->OnClick = [this](TObject*) {
        // The ticks are worked out from the column widths at each opening, since the user may also
        // have dragged a column. The items are found by field name, which BuildMenus gives them as
        // their component name.
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TGdbColumn* c = (*Grid->Columns())[i];
            if (auto* item = dynamic_cast<TMenuItem*>(PopupColumns->FindComponent(c->FieldName())))
                item->SetChecked(c->Width() > 1);
        }
        Popup(PopupColumns, bColumns);
    };
    bRefresh = button("bRefresh", "Refresh", 80, "Refresh - Ctrl+F5");
    bRefresh->OnClick = [this](TObject*) { Regenerate(); };
    bGoto = button("bGoto", "Go to", 70, "Go to lesson - Ctrl+G");
    bGoto->OnClick = [this](TObject*) { bGotoClick(false); };
    bView = button("bView", "View", 70, "View - Ctrl+V");
    bView->OnClick = [this](TObject*) { bGotoClick(true); };
    bChart = button("bChart", "Chart", 70, "");
    bChart->OnClick = [this](TObject*) {
        ReportsNeighbour().ShowChart(Caption(), Table(), "FlowDate", "Expenses", "Income|Income");
    };
    // Help: the window's and the filter's pages, then the maker's web pages.
    bHelp = button("bHelp", "Help", 60, "");
    PopHelp = NewMenu(this, "PopHelp");
    AddItem(PopHelp, "Help on Cash Flow", [] { GotoTopicHelp(WindowHelp); });
    AddItem(PopHelp, "Help on Filter", [] { GotoTopicHelp(FilterHelp); });
    AddItem(PopHelp, "-", nullptr);
    // The link items are handed back through this callback and join the same help menu, after the
    // separator.
    AddWebLinkItems(this, bHelp, [this](const AnsiString& caption, std::function<void()> click) {
        AddItem(PopHelp, caption, std::move(click));
    });
    bHelp->OnClick = [this](TObject*) { Popup(PopHelp, bHelp); };
    bExit = Button(this, this, "bExit", "Exit", 8, 4, 70);
    bExit->OnClick = [this](TObject*) { Close(); };
    // The keys the buttons' hints name.
    aRefresh = AddAction(ActionPrint, "aRefresh", "Refresh", ShortCut(VK_F5, 0), [this] { Regenerate(); });
    aGoto = AddAction(ActionPrint, "aGoto", "Go to", ShortCut('G', ssCtrl), [this] { bGotoClick(false); });
    aView = AddAction(ActionPrint, "aView", "View", ShortCut('V', ssCtrl), [this] { bGotoClick(true); });
}

// Creates the columns from Plan and attaches the grid's handlers. The handlers run for as long as
// the window lives, also between two queries, so they have to cope with a null FlowQuery.
void TFCashFlow::BuildGrid() {
    Grid = new TfcSumDbGrid(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    Grid->SetBounds(0, 36, ClientWidth(), ClientHeight() - 36);
    Grid->SetAnchors(akLeft | akTop | akRight | akBottom);
    Grid->SetReadOnly(true);
    Grid->WZebra(true);
    Grid->WTitleHeight(30);
    Grid->WSumBarStatus("Totals:");
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    // Titles with "|" take two lines.
    for (const TColumnPlan& p : Plan)
        AddColumn(Grid, p.Field, p.Title, ColumnWidth(p, p.Width, Grid))->Title()->aCaption()->SetMultiLine(true);
    Grid->EndLayout();
    // Balance is a running figure, so adding up its column would mean nothing: balances of 100, 80
    // and 130 end at 130, not at 310. Returning true tells the grid that the text has been
    // supplied; the other columns keep their own totals.
    Grid->OnBalance = [this](TGdbColumn* column, AnsiString& text) {
        if (column->FieldName() != "Balance") return false;
        text = TotalBalanceText();
        return true;
    };
    Grid->OnCellColors = [this](TGdbColumn*, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        // Selected cells and titles keep the grid's own colours. FlowQuery is tested before
        // Table() is used, because Table() gives null when there is no query.
        if (highlighted || titleCell || !FlowQuery || Table()->IsEmpty()) return;
        // The test is on the row's Income whichever column is being drawn, so the whole row
        // changes colour. An income of -20 colours it; zero does not.
        if (FlowQuery->Income->AsCurrency() >= Currency()) return;
        canvas->Brush()->SetColor(NegativeRow);
        canvas->Font()->SetColor(clBlack);
        handled = true;
    };
    Grid->OnDblClick = [this](TObject*) { bGotoClick(true); };
    // A press on a title selects its column; the click (also where the press starts a column move)
    // selects it as well, before the title's own search runs.
    Grid->OnTitleMouseDown = [this](TGdbColumn* column) { Grid->SetSelectedIndex(column->Index()); };
    Grid->OnTitleClick = [this](TGdbColumn* column) {
        Grid->SetSelectedIndex(column->Index());
        if (column->FieldName() != "SID") return;
        // The dialog starts with the last accepted search text; a cancelled dialog leaves that
        // text as it was.
        AnsiString text = fLastSidSearch;
        if (!InputString(text, "Search|Search for Record ID", FilterHelp)) return;
        fLastSidSearch = text;
        SearchPrefix("SID", text);
    };
}

// The handlers hold a reference to the filter object itself, so it may be changed or loaded in
// place but must not be replaced by a new one while the menus live.
void TFCashFlow::BuildMenus() {
    TCashFlowFilter& f = *FlowFilter;
    auto apply = [this] { ApplyFilter(); };

    popPeriod = NewMenu(this, "popPeriod");
    AddItem(popPeriod, "Set Period", [this, &f] {
        // Only a result of 2 leaves the table alone; after any other the filter is applied with
        // the period now in f.Period.
        if (SelectPeriod(f.Period, "Invoice Date Filter", FilterHelp, "Clear") != 2) ApplyFilter();
    });
    TMenuItem* clearPeriod = AddItem(popPeriod, "Clear Period", [&f, apply] {
        f.Period = TPeriod{NullDate, NullDate};
        apply();
    });
    // Set at each opening, because the filter can also change through Clear All or a loaded filter
    // file.
    popPeriod->OnPopup = [&f, clearPeriod](TObject*) { clearPeriod->SetEnabled(!IsPeriodNull(f.Period)); };

    popOVU = NewMenu(this, "popOVU");
    AddItem(popOVU, "Filter Instructor", [&f, apply] {
        // The picker works on a copy, so a cancelled choice leaves the filter untouched, and
        // picking the same instructor again does not filter the table a second time.
        int ovu = f.OvuNo;
        if (PeopleNeighbour().PickOvuID(ovu) && ovu != f.OvuNo) {
            f.OvuNo = ovu;
            apply();
        }
    });
    TMenuItem* clearOvu = AddItem(popOVU, "Clear Instructor", [&f, apply] {
        f.OvuNo = 0;
        apply();
    });
    popOVU->OnPopup = [&f, clearOvu](TObject*) { clearOvu->SetEnabled(f.OvuNo != 0); };

    popPUP = NewMenu(this, "popPUP");
    AddItem(popPUP, "Filter Pupil", [&f, apply] {
        AnsiString pupil = f.PupilSID;
        if (PeopleNeighbour().PickPupilSID(pupil) && pupil != f.PupilSID) {
            f.PupilSID = pupil;
            apply();
        }
    });
    TMenuItem* clearPup = AddItem(popPUP, "Clear Pupil", [&f, apply] {
        f.PupilSID.clear();
        apply();
    });
    popPUP->OnPopup = [&f, clearPup](TObject*) { clearPup->SetEnabled(!f.PupilSID.empty()); };

    // Search moves the cursor to a matching row and leaves all rows in view; Filter narrows the
    // table. Each remembers its own last text.
    popInvNumber = NewMenu(this, "popInvNumber");
    AddItem(popInvNumber, "Search Invoice No.", [this] {
        AnsiString text = fLastInvSearch;
        if (!InputString(text, "Search|Search for Invoice No.", FilterHelp)) return;
        fLastInvSearch = text;
        SearchPrefix("InvNumber", text);
    });
    AddItem(popInvNumber, "Filter Invoice No.", [this, &f, apply] {
        AnsiString text = fLastInvFilter;
        if (!InputString(text, "Filter|Invoice No.", FilterHelp)) return;
        fLastInvFilter = text;
        f.InvNumber = text;
        apply();
    });
    TMenuItem* clearInv = AddItem(popInvNumber, "Clear this filter", [&f, apply] {
        f.InvNumber.clear();
        apply();
    });
    popInvNumber->OnPopup = [&f, clearInv](TObject*) { clearInv->SetEnabled(!f.InvNumber.empty()); };

    popPayKind = NewMenu(this, "popPayKind");
    // Include and Exclude only say how the chosen kinds are read, so with no kind chosen the table
    // need not be filtered again.
    TMenuItem* include = AddItem(popPayKind, "Include", [&f, apply] {
        f.Include = true;
        if (f.Kinds) apply();
    });
    TMenuItem* exclude = AddItem(popPayKind, "Exclude", [&f, apply] {
        f.Include = false;
        if (f.Kinds) apply();
    });
    include->SetRadioItem(true);
    exclude->SetRadioItem(true);
    AddItem(popPayKind, "-", nullptr);
    // A menu row for a payment kind. Tag is the kind's bit in f.Kinds; a null Name makes a
    // separator.
    struct TKindItem {
        const char* Name;
        const char* Caption;
        int Tag;
    };
    // Each tag must be a separate power of two, since the chosen kinds are combined in one number:
    // Cash and Holding together give 1 + 4 = 5.
    const TKindItem kinds[] = {{"Cash1", "Cash Invoice", 1},
                               {"Prepaid1", "Prepaid Invoice", 2},
                               {"Holding1", "Holding Invoice", 4},
                               {"Topup1", "Top-up Invoice", 8},
                               {"Refund1", "Refund Invoice", 16},
                               {nullptr, "-", 0},
                               {"ReleasedBySOM1", "Holding fee released", 32},
                               {"ReceivedByOVU1", "Fee from driving school", 64},
                               {nullptr, "-", 0},
                               {"Charge1", "Charged Fee", 128},
                               {"Paid1", "Paid Fee", 256},
                               {"Expenses1", "Expenses", 512},
                               {"Franchise1", "Franchise", 1024}};
    std::vector<TMenuItem*> kindItems;
    for (const TKindItem& k : kinds) {
        if (!k.Name) {
            AddItem(popPayKind, "-", nullptr);
            continue;
        }
        const int tag = k.Tag;
        kindItems.push_back(AddItem(popPayKind, k.Caption, [&f, apply, tag] {
            // Flips one bit and leaves the others: from 5, a click on Holding (4) gives 1, and a
            // second click gives 5 again.
            f.Kinds ^= Cardinal(tag);
            apply();
        }, tag, k.Name));
    }
    AddItem(popPayKind, "-", nullptr);
    TMenuItem* clearKinds = AddItem(popPayKind, "Clear Filter", [&f, apply] {
        f.Kinds = 0;
        apply();
    }, -1, "ClearPay1Kind");
    // The pointers are copied into the handler, because the local list ends with BuildMenus while
    // the handler lives on. The ticks are read from f.Kinds each time, so they also follow a
    // loaded or cleared filter.
    popPayKind->OnPopup = [&f, include, exclude, kindItems, clearKinds](TObject*) {
        include->SetChecked(f.Include);
        exclude->SetChecked(!f.Include);
        for (TMenuItem* item : kindItems) item->SetChecked((f.Kinds & Cardinal(item->Tag())) != 0);
        clearKinds->SetEnabled(f.Kinds != 0);
    };

    // The description menu is built each time it opens: the payment and expense kinds the diary knows
    // and the two released-fee texts.
    popDescription = NewMenu(this, "popDescription");
    popDescription->OnPopup = [this, &f, apply](TObject*) {
        TMenuItem* items = popDescription->Items();
        while (items->Count() > 0) delete items->Items(items->Count() - 1);
        // Sorting together with dupIgnore merges the lists: "Franchise", which is in both fallback
        // texts, appears once.
        TStringList names;
        names.SetSorted(true);
        names.SetDuplicates(dupIgnore);
        // The fallback texts serve when the diary tables or their fields are not there, so the
        // menu never opens without kinds to choose.
        AnsiString payments = "Franchise", expenses = "Petrol;Franchise;Insurance;Road Tax;MOT";
        if (TbFra && TbFra->Payment) payments = TbFra->Payment->PickItems()->Text();
        if (TbExp && TbExp->Expense) expenses = TbExp->Expense->PickItems()->Text();
        for (const AnsiString& list : {payments, expenses}) {
            TStringList split;
            // The fallbacks are separated by semicolons and the pick lists by line breaks; after
            // the replacement both split in the same way.
            split.SetText(StringReplace(list, ";", "\r\n", {rfReplaceAll}));
            for (int i = 0; i < split.Count(); ++i)
                if (!Trim(split.Strings(i)).empty()) names.Add(Trim(split.Strings(i)));
        }
        names.Add("Driving School Expenses");
        names.Add("Instructors Income");
        for (int i = 0; i < names.Count(); ++i) {
            const AnsiString caption = names.Strings(i);
            // The caption is captured by value, because the name list is gone when the item is
            // clicked.
            AddItem(popDescription, caption, [&f, apply, caption] {
                f.Description = caption;
                apply();
            });
        }
        // The clearing item is added only while a description is set; the rebuild at the next
        // opening leaves it out again.
        if (!f.Description.empty()) {
            AddItem(popDescription, "-", nullptr);
            AddItem(popDescription, "Clear this filter", [&f, apply] {
                f.Description.clear();
                apply();
            });
        }
    };

    PopSort = NewMenu(this, "PopSort");
    const std::pair<const char*, const char*> sorts[] = {{"Sort by Date", ""},
                                                         {"Sort by Instructor", "Index2"},
                                                         {"Sort by Pupil", "Index3"},
                                                         {"Sort by Payment Type", "Index4"}};
    const char* sortNames[] = {"byDate1", "byInstructor1", "byPupil1", "byPayKind1"};
    for (int i = 0; i < 4; ++i) {
        const AnsiString index = sorts[i].second;
        // Remembers which index each item stands for, so that the Sort button can tick the current
        // one. The four names run in step with the four sorts.
        fSortIndex[AddItem(PopSort, sorts[i].first, [this, index] { SortBy(index); }, -1, sortNames[i])] = index;
    }

    PopupColumns = NewMenu(this, "PopupColumns");
    // The order in the menu, independent of Plan's. Each name here must also be a Field in Plan,
    // because the row found is used without a test.
    const char* order[] = {"FlowDate", "OvuName", "PupName", "InvNumber", "SID", "PayKind",
                           "Description", "Comment", "Income", "Expenses", "Balance"};
    for (const char* field : order) {
        const TColumnPlan* p = std::find_if(std::begin(Plan), std::end(Plan),
                                            [field](const TColumnPlan& c) { return AnsiString(c.Field) == field; });
        const AnsiString name = field;
        TMenuItem* item = AddItem(PopupColumns, p->MenuCaption, nullptr, -1, field);
        // Set after the item is created, since the handler needs the item's own pointer. The tick
        // is flipped first, and the column is then shown or hidden to match it.
        item->OnClick = [this, item, name](TObject*) {
            item->SetChecked(!item->Checked());
            if (TGdbColumn* c = Column(name)) c->HideColumn(!item->Checked());
        };
    }
    AddItem(PopupColumns, "-", nullptr);
    AddItem(PopupColumns, "Reset", [this] { SetColumnLayout(true); });
    AddItem(PopupColumns, "All Columns", [this] { SetColumnLayout(false); });

    popFilterButton = NewMenu(this, "popFilterButton");
    AddItem(popFilterButton, "Clear All", [this] { ClearFilters(); });
    // Gives an empty name when the dialog is cancelled; both callers take that as "do nothing".
    auto fileDialog = [this](bool save) {
        std::unique_ptr<TOpenDialog> dialog(save ? new TSaveDialog(this) : new TOpenDialog(this));
        dialog->SetFilter("Cash Flow Filter|*.ini");
        dialog->SetDefaultExt("ini");
        dialog->SetInitialDir(FlowFilter->GetFolder());
        dialog->SetOptions(save ? ofOverwritePrompt : ofFileMustExist);
        return dialog->Execute() ? dialog->FileName() : AnsiString();
    };
    AddItem(popFilterButton, "Open", [this, fileDialog] {
        const AnsiString file = fileDialog(false);
        if (file.empty()) return;
        FlowFilter->Load(file);
        ApplyFilter();
    });
    auto saveAs = [this, fileDialog] {
        const AnsiString file = fileDialog(true);
        if (!file.empty()) FlowFilter->Save(file);
    };
    // A filter that has a name is written back under it without a question; one without a name
    // goes through Save As.
    AddItem(popFilterButton, "Save", [this, saveAs] {
        if (FlowFilter->Name.empty())
            saveAs();
        else
            FlowFilter->Save(FlowFilter->Name);
    });
    AddItem(popFilterButton, "Save As...", saveAs);
    AddItem(popFilterButton, "-", nullptr);
    // Ten items are made once, named SavedFilter01 to SavedFilter10, and reused. They stay hidden
    // until FillSavedFilters gives them captions, and the caption is also what is loaded on a
    // click.
    for (int i = 0; i < 10; ++i) {
        TMenuItem* item = AddItem(popFilterButton, "", nullptr);
        item->SetName(Format("SavedFilter%.2d", {i + 1}));
        item->OnClick = [this, item](TObject*) {
            FlowFilter->Load(item->Caption());
            ApplyFilter();
        };
        item->SetVisible(false);
        fSavedItems.push_back(item);
    }

    Column("FlowDate")->SetPopupMenu(popPeriod);
    Column("OvuName")->SetPopupMenu(popOVU);
    Column("PupName")->SetPopupMenu(popPUP);
    Column("InvNumber")->SetPopupMenu(popInvNumber);
    Column("PayKind")->SetPopupMenu(popPayKind);
    Column("Description")->SetPopupMenu(popDescription);
    // The titles with a menu show a title button; a filtered one shows the filter picture instead.
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if (TGdbColumn* c = (*Grid->Columns())[i]; c->PopupMenu()) c->Title()->aCaption()->SetPressable(true);
    // The window owns the picture and the grid receives only a plain pointer to it, so FilterImg
    // has to be kept as long as the grid may draw titles.
    FilterImg = money_detail::FilterMarkPicture();
    Grid->SetAltTitleBtn = [this](TGdbColumn* column) {
        if (TitleFiltered(column)) Grid->AltTitleBtn = FilterImg.get();
    };
}

bool TFCashFlow::TitleFiltered(const TGdbColumn* column) const {
    if (!column) return false;
    const TCashFlowFilter& f = *FlowFilter;
    const AnsiString field = column->FieldName();
    if (field == "FlowDate") return !IsPeriodNull(f.Period);
    if (field == "OvuName") return f.OvuNo != 0;
    if (field == "PupName") return !f.PupilSID.empty();
    if (field == "PayKind") return f.Kinds != 0;
    if (field == "Description") return !f.Description.empty();
    return false;
}

// Spreads the saved names over the fixed items. With three names the first three items are shown
// and the other seven are emptied and hidden; names beyond the tenth are not offered.
void TFCashFlow::FillSavedFilters() {
    TStringList names;
    FlowFilter->ListSaved(names);
    for (std::size_t i = 0; i < fSavedItems.size(); ++i) {
        const bool named = int(i) < names.Count();
        fSavedItems[i]->SetCaption(named ? names.Strings(int(i)) : AnsiString());
        fSavedItems[i]->SetVisible(named);
    }
}

// Null when there is no query; callers that can run at such a moment test for it.
TDataSet* TFCashFlow::Table() const { return FlowQuery ? FlowQuery->DataSet() : nullptr; }

// Searches by field name because a column's index changes when the user moves it. Gives null for
// an unknown field.
TGdbColumn* TFCashFlow::Column(const AnsiString& field) const {
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if ((*Grid->Columns())[i]->FieldName() == field) return (*Grid->Columns())[i];
    return nullptr;
}

void TFCashFlow::BindGrid() { Grid->SetDataSource(FlowQuery); }

// With reset, both order and widths are taken from Plan; without it only the widths change and the
// user's column order stays.
void TFCashFlow::SetColumnLayout(bool reset) {
    Grid->BeginLayout();
    if (reset) {
        // Placed in position order so that each move leaves the earlier ones where they were put.
        std::vector<const TColumnPlan*> byPosition;
        for (const TColumnPlan& p : Plan) byPosition.push_back(&p);
        std::sort(byPosition.begin(), byPosition.end(),
                  [](const TColumnPlan* a, const TColumnPlan* b) { return a->Position < b->Position; });
        for (const TColumnPlan* p : byPosition)
            if (TGdbColumn* c = Column(p->Field)) {
                c->SetIndex(p->Position);
                c->SetWidth(ColumnWidth(*p, p->Reset, Grid));
            }
    } else {
        // Every "All Columns" width is above 1, so this also brings back the hidden columns.
        for (const TColumnPlan& p : Plan)
            if (TGdbColumn* c = Column(p.Field)) c->SetWidth(ColumnWidth(p, p.AllWidth, Grid));
    }
    Grid->EndLayout();
    Grid->SetSelectedIndex(0);
}

void TFCashFlow::SortBy(const AnsiString& indexName) {
    TDataSet* table = Table();
    if (!table || !table->Active()) return;
    Dat::SetIndexName(table, indexName);
    Dat::EnabledTotals(table, etAuto);
    Grid->Invalidate();
}

// Puts the shared filter object into effect on the table. It is called after each change in the
// menus, after loading a saved filter and after a refresh.
void TFCashFlow::ApplyFilter() {
    TAutoBusy busy;
    TDataSet* table = Table();
    if (!table) return;
    // Filtering goes off first, so that the new text is not set on a table still filtered by the
    // old one, and an empty text simply leaves it off.
    table->SetFiltered(false);
    Application->ProcessMessages();
    try {
        const AnsiString where = FlowFilter->GetWhere();
        table->SetFilter(where);
        if (!where.empty()) table->SetFiltered(true);
    } catch (const std::exception& e) {
        // If the table refuses the filter text, the user sees the message and all filters are
        // cleared, so the window does not stay on a half-applied one.
        Application->ShowException(e);
        ClearFilters();
    }
    // The buttons follow the table's real state rather than the filter object, so they are also
    // right after the clearing above.
    bFilterON->SetVisible(table->Filtered());
    bFilterOff->SetVisible(!table->Filtered());
    // The question comes only when a filter is on; a table that is empty by itself raises none.
    if (table->IsEmpty() && table->Filtered() && AskYN("No records found for the current filter\nClear all filters?"))
        ClearFilters();
    Grid->Invalidate();
}

// Clears the table's filter and the filter object together. It does not go through ApplyFilter,
// which calls it itself and would otherwise be entered again.
void TFCashFlow::ClearFilters() {
    if (TDataSet* table = Table()) {
        table->SetFilter("");
        table->SetFiltered(false);
    }
    FlowFilter->Load("");
    bFilterON->SetVisible(false);
    bFilterOff->SetVisible(true);
    Grid->Invalidate();
}

// Builds the table anew from the options chosen when the window was opened. The filter object
// outlives the query, so the user's filter can be put on the new table.
void TFCashFlow::Regenerate() {
    TAutoBusy busy;
    TDataSet* table = Table();
    // The row is remembered before the filter goes off, which may move the cursor.
    int autoID = -1;
    // autoID stays -1 for a closed or empty table, and the search for the old row at the end is
    // then left out.
    if (table && table->Active()) {
        if (!table->IsEmpty()) autoID = FlowQuery->AutoID->AsInteger();
        table->SetFilter("");
        table->SetFiltered(false);
    }
    // The same order as in the destructor: detach the grid, delete the query, clear the pointer.
    // The grid is bound again only when the new query exists.
    Grid->SetDataSource(nullptr);
    delete FlowQuery;
    FlowQuery = nullptr;
    Grid->Invalidate();
    FlowQuery = new QCashFlow(this, FlowOptions);
    BindGrid();
    // A new table starts without a filter, so the one in force has to be applied again before the
    // old row is looked for.
    if (!FlowFilter->GetWhere().empty()) ApplyFilter();
    // The row generated in the same place, when the sources are unchanged.
    if (autoID >= 0 && Table()->Active()) Table()->Locate("AutoID", Variant(autoID), {});
}

// Opens the source of the current row, chosen by its payment kind: an invoice, an expense, a
// franchise entry or a lesson. The view flag matters for lessons only. A row of another kind
// without an instructor does nothing.
void TFCashFlow::bGotoClick(bool view) {
    TDataSet* table = Table();
    if (!table || !table->Active() || table->IsEmpty()) return;
    const int kind = FlowQuery->PayKind->AsInteger();
    const AnsiString sid = FlowQuery->SID->AsString();
    const int ovu = FlowQuery->OvuID->AsInteger();
    // Whether the window or editor called reports a change: only then is the table generated again.
    bool changed = false;
    if (kind >= 0 && kind <= cfkRefund)
        changed = GotoInvoice(sid);
    else if (kind == cfkExpenses)
        changed = ReportsNeighbour().ShowExpenses(sid);
    else if (kind == cfkFranchise)
        changed = ReportsNeighbour().ShowFranchise(ovu, sid);
    else if (ovu != 0 && TbLsn) {
        // Only the editing call can report a change; just going to the lesson leaves changed
        // false, so the table is not generated again.
        if (view)
            changed = TbLsn->GotoLessonAndEdit(ovu, FlowQuery->LsnSID->AsString());
        else
            TbLsn->GotoLesson(ovu, FlowQuery->LsnSID->AsString());
    }
    // Both are needed: a reported change and the user's option. Regenerate deletes the query, so
    // it comes last, after the row's fields have been used.
    if (changed && (APLO & AutoRefreshOption)) Regenerate();
}

// Moves the cursor to a row whose field begins with the text, ignoring case: "inv1" finds
// "INV1024". A missing or closed table ends in the same message as a failed search.
bool TFCashFlow::SearchPrefix(const AnsiString& field, const AnsiString& text) {
    TDataSet* table = Table();
    if (table && table->Active() && table->Locate(field, Variant(text), {loCaseInsensitive, loPartialKey})) return true;
    Exclaim("Invoice not found");
    return false;
}

AnsiString TFCashFlow::TotalBalanceText() const {
    return FlowQuery ? ValToMoney(FlowQuery->FinalBalance()) : AnsiString();
}

// ---- Reports -------------------------------------------------------------------------------------------

void TFCashFlow::ResetReport() {
    // The base goes first, so that its own reset does not overwrite the two values set after it.
    TFBasePrint::ResetReport();
    Report.RecordCount = Table() && Table()->Active() ? Table()->RecordCount() : 0;
    Report.HeaderFilter = ftNoFilt;
}

// 0 means no override; PrepareReport then asks the text export for its font size.
int TFCashFlow::ReportFontSize() const { return ReportFontSizeOverride; }

// Warns before printing when the columns may be too wide for the page. The result is the user's
// answer, or true when there is nothing to ask.
bool TFCashFlow::PrepareReport(TPrintStrings& text) {
    if (Report.ExpoTo != extoPrint) return true;
    int width = 0;
    for (int i = 0; i < Grid->Columns()->Count(); ++i) width += (*Grid->Columns())[i]->Width();
    int size = ReportFontSize();
    if (size == 0 && text.Group)
        if (TExportBas* e = text.Group->rExpos(expoiText))
            if (TFont* font = e->rFont()) size = font->Size();
    // The larger the font, the fewer pixels fit: a width of 900 passes at size 7 (limit 1020) but
    // raises the question at size 8 (limit 876). Above 10 it is always asked, and below 6, or when
    // no size was found, never.
    const bool tooWide = (size == 6 && width > 1195) || (size == 7 && width > 1020) || (size == 8 && width > 876) ||
                         (size == 9 && width > 767) || (size == 10 && width > 681) || size > 10;
    if (!tooWide) return true;
    return AskYN("The total width of columns might not fit into the page.\nRecommendation\n  1. Export to Microsoft "
                 "Excel\n  2. Remove some columns\n  3. Reduce width of columns\n  4. Reduce font size\n\nWould you "
                 "like to continue anyway?");
}

// Writes titles, rows and totals in the grid's present column order. A blank separator means plain
// text with aligned columns; any other gives one cell per column.
bool TFCashFlow::FillReport(TStrings&, TPrintStrings& text, char separator) {
    TDataSet* table = Table();
    if (!table || !table->Active()) return true;
    LabelWidth = 8;
    // Only the columns the grid shows are reported: a hidden column (width 1) prints nothing, and as a cell
    // of its own it would double the rule beside it in a print and leave a blank column in a document.
    std::vector<TGdbColumn*> cols;
    std::vector<int> places; // each reported column's place in the grid
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if ((*Grid->Columns())[i]->RPrintSize() >= 0) {
            cols.push_back((*Grid->Columns())[i]);
            places.push_back(i);
        }
    const std::size_t n = cols.size();
    // The row format: a rule between the columns; the totals row has blanks between the first seven
    // columns of the grid (the totals stand under the money columns only).
    auto format = [&](bool totals) {
        AnsiString f;
        // The test uses the place in the grid, not among the reported columns. With places 0, 2,
        // 5, 8, 9 and 10 the totals format is "%s %s %s|%s|%s|%s", while a normal row has "|"
        // throughout.
        for (std::size_t k = 0; k < n; ++k) f += (k == 0 ? "" : totals && places[k] < 7 ? " " : "|") + AnsiString("%s");
        return RowFormat(separator, f);
    };
    // Puts the cells into the "%s" marks from left to right. Cell text is copied and not scanned
    // again, so a percent sign in a comment does no harm. Marks without a cell become empty, and
    // surplus cells are dropped.
    auto join = [](const std::vector<AnsiString>& cells, const AnsiString& row) {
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
    const AnsiString rowFormat = format(false);
    std::vector<AnsiString> t1, t2;
    for (TGdbColumn* c : cols) {
        t1.push_back(c->Title()->PrintCaption1(0, ' '));
        t2.push_back(c->Title()->PrintCaption2(0, ' '));
    }
    text.InitGrid(table);
    if (separator == ' ') {
        text.AddTitle1(join(t1, rowFormat));
        text.AddTitle2(join(t2, rowFormat));
    } else {
        // A document or a spreadsheet has one title cell per column: a title of two lines stays whole.
        std::vector<AnsiString> titles;
        // The two halves of "Payment|Type" become "Payment Type"; the outer Trim removes the blank
        // left behind a title of one line.
        for (std::size_t k = 0; k < n; ++k) titles.push_back(Trim(Trim(t1[k]) + " " + Trim(t2[k])));
        text.AddTitle1(join(titles, rowFormat));
    }
    text.StartGrid();
    // The loop walks the very table the grid shows. The bookmark brings the user's row back
    // afterwards, and the disabled controls keep the grid from following each step.
    const TBookmark mark = table->GetBookmark();
    table->DisableControls();
    for (table->First(); !table->Eof(); table->Next()) {
        std::vector<AnsiString> cells;
        for (TGdbColumn* c : cols) cells.push_back(c->PrintText(0, ' '));
        text.AddRow(join(cells, rowFormat));
        // A stop ends only the loop; the grid is still finished, the totals added and the controls
        // enabled again.
        if (!StepProgress(1)) break;
    }
    text.FinishGrid();
    std::vector<AnsiString> totals;
    for (std::size_t k = 0; k < n; ++k) {
        TGdbColumn* c = cols[k];
        AnsiString total = c->PrintTotal(0, ' ');
        // The balance reached after the last row, right-aligned in its column as the money above it.
        if (c->FieldName() == "Balance")
            total = TGdbColumn::WholePrintValues ? TotalBalanceText() : AlignStrChop(TotalBalanceText(), c->RPrintSize(), jaRight, ' ');
        // The label is used only when the first column has no total of its own, so a money column
        // moved to the front keeps its figure.
        if (k == 0 && Trim(total).empty())
            total = TGdbColumn::WholePrintValues ? AnsiString("Totals:") : AlignStrChop("Totals:", c->RPrintSize(), jaLeft, ' ');
        totals.push_back(total);
    }
    text.AddTotal(join(totals, format(true)));
    // The bookmark is tested first, as there may be no row to return to. EnableControls follows in
    // either case, to match the DisableControls above.
    if (!mark.empty() && table->BookmarkValid(mark)) table->GotoBookmark(mark);
    table->EnableControls();
    return true;
}

// HTML takes the grid's own export instead of the rows put together in FillReport; the second text
// is left untouched.
void TFCashFlow::FillHtmlTemplate(AnsiString& page, AnsiString&) { Grid->ExportToHTML(page); }

// Asks for the options and then opens the window. The inner block destroys the dialog before the
// table is generated, and any result but OK opens nothing.
void ShowCashFlow() {
    TCashFlowOptions options{};
    bool generate = false;
    {
        std::unique_ptr<TFCashFlowGenerate> dialog(new TFCashFlowGenerate(FMain ? static_cast<TComponent*>(FMain) : Application, options));
        generate = dialog->ShowModal() == mrOk;
    }
    if (!generate) return;
    // The window is not deleted here: its owner, the main form or else the application, answers
    // for it. Show returns at once, so the user can go on working elsewhere while it is open.
    auto* window = new TFCashFlow(FMain ? static_cast<TComponent*>(FMain) : Application, options);
    window->Show();
}
