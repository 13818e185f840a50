/*
 * Edits the default lesson and test durations, the default test centre, two tables of rates by
 * postcode and two prepaid discount lists in one window of four pages, and prints or exports them.
 * The grids work directly on four shared tables, while the defaults pass through a one-row record
 * in memory: LoadDefaults fills it from TbDef and posting it writes the values back. The
 * constructor opens the tables before it builds the controls bound to them; the destructor saves,
 * announces changes and detaches the controls before it closes the views. For a report,
 * ResetReport posts pending edits, PrepareReport records the chosen sections, and the text and
 * HTML writers both obey that choice.
 */
#include "money/defaultrates.h"

#include <memory>
#include <vector>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_common.h"
#include "data/dm_hilite.h"
#include "data/dm_seam.h"
#include "data/net_seam.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "mail/exporthtml.h"
#include "money/defaultratesprnopt.h"
#include "money/money_parts.h"
#include "money/report_parts.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/people_seam.h"

using money_detail::Place;

namespace {

// The tag of controls placed on the window itself. Controls inside the folio carry the number of
// their page instead.
constexpr int kAll = -1;
// The width of the column of links at the right.
constexpr int kLinksWidth = 160;
// Light orange behind the weekend rates.
constexpr TColor WeekendColour = TColor(13034239);

// Places a control and stores its page in the tag. The controls of all pages share Folio1 as their
// parent, so the tag is what assigns each one to a page; labels made by MakeCaptioned need SetTag
// by hand.
template <class T>
T* Put(TWinControl* parent, TComponent* owner, const char* name, int tag, int left, int top, int width, int height) {
    T* c = Place<T>(parent, owner, name, left, top, width, height);
    c->SetTag(tag);
    return c;
}

// The four tables of the grid pages in the order they are saved.
std::vector<CTbCommon*> GridTables() { return {TbManu, TbAuto, TbDiscLsn, TbDiscPls}; }
// The five tables the window shows, the defaults first.
std::vector<CTbCommon*> AllTables() { return {TbDef, TbManu, TbAuto, TbDiscLsn, TbDiscPls}; }

// The placeholders of the text filled in order: "%s" takes the next cell.
AnsiString FillRow(const AnsiString& format, const std::vector<AnsiString>& cells) {
    // Only the exact pair "%s" is a placeholder. A lone percent sign, also one at the very end, is
    // copied as it stands, and the text of a cell is not scanned again.
    AnsiString out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            // Missing cells become empty text and surplus cells are dropped: "%s | %s" with the
            // single cell "A" gives "A | ".
            out += next < cells.size() ? cells[next++] : AnsiString();
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The position is not checked here, so callers must stay within the columns the page builders
// created.
TGdbColumn* Col(TfcDbGrid* grid, int i) { return (*grid->Columns())[i]; }

} // namespace

// Builds from the data outwards: tables opened, then the record in memory with its data source,
// then the pages that bind to both. The five shared tables must already exist, since they are used
// here without a test; EditDefaultRates makes that test before it creates the window.
TFDefaultRates::TFDefaultRates(TComponent* owner) : TFBasePrint(owner, 3) {
    TAutoBusy busy;
    SetName("FDefaultRates");
    SetCaption("Default Rates");
    // The pages take 840 pixels; the column of links beside them the rest.
    SetClientWidth(840 + kLinksWidth);
    SetClientHeight(560);
    // This text is also the title of the report, which ResetReport reads back from the head bar.
    Head1 = MakeHeadBar(this, "Lesson duration and default rates");
    RaiseToolButtons();
    // The help link and the maker's pages stand beside every page.
    InternalLinks = MakeLinksPanel(this, kLinksWidth);
    HelpTopic = MakeLinkColumn(InternalLinks, 8, 12, "Help on|Default Rates");
    SetHelpTopic("Q_0120-Default_Rates.htm");

    Folio1 = Put<TFolio>(this, this, "Folio1", kAll, 8, 44, 824, 470);
    // The order of these names is the page numbering used by the page tags, SetPage and
    // EditDefaultRates, so a page inserted in between shifts the ones after it.
    TStringList pages;
    pages.Add("Duration and|Default Test Centre");
    pages.Add("Rates by Postcode|(Manual)");
    pages.Add("Rates by Postcode|(Automatic)");
    pages.Add("Discount List|Prepaid lessons only");
    Folio1->SetLabPosition(tpTop);
    Folio1->SetLabWidth(180);
    Folio1->SetLabHeight(36);
    Folio1->SetPageNames(pages);

    UpdateDiaryEx = Put<TfcLink>(this, this, "UpdateDiaryEx", kAll, 16, 522, 130, 32);
    UpdateDiaryEx->aCaption()->SetMultiLine(true);
    UpdateDiaryEx->SetCaption("Update Diary|Exchange");
    UpdateDiaryEx->OnClick = [this](TObject*) { UpdateDiaryExClick(); };
    // Only the account that publishes the installation's rates sees the link.
    UpdateDiaryEx->SetVisible(!Installation.RatesAccount.empty() &&
                              SameText(Installation.RatesAccount, Installation.UserAccount));
    fcHelp1 = Put<TfcLabel>(this, this, "fcHelp1", kAll, 300, 522, 300, 32);
    fcHelp1->aCaption()->SetMultiLine(true);
    fcHelp1->SetCaption("To add a new record hit Ctrl+N|To delete a record hit Ctrl+Del");
    CancelBtn = Put<TfcButton>(this, this, "CancelBtn", kAll, 732, 526, 100, 27);
    CancelBtn->SetCaption("Exit");
    // Leaving with Exit does not discard edits: the destructor calls SaveAll whatever the modal
    // result is.
    CancelBtn->SetModalResult(mrCancel);

    auto* actions = new TActionList(this);
    actions->SetName("ActionList1");
    auto action = [this, actions](const char* name, const char* caption, TShortCut key, std::function<void()> run) {
        auto* a = new TAction(this);
        a->SetName(name);
        a->SetCaption(caption);
        a->SetShortCut(key);
        // The function is captured by value because the action calls it long after this helper has
        // returned.
        a->OnExecute = [run](TObject*) { run(); };
        a->SetActionList(actions);
    };
    action("aNew", "New", ShortCut('N', ssCtrl), [this] { aNewExecute(); });
    action("aSave", "Save", ShortCut('S', ssCtrl), [this] { SaveAll(); });
    action("aUndo", "Undo", ShortCut('Z', ssCtrl), [this] { aUndoExecute(); });
    action("aRefresh", "Refresh", ShortCut(VK_F5, 0), [this] { aRefreshExecute(); });

    // The five tables shown for the window's life; the rates tables with their postcode lookups.
    TbDef->OpenView(0);
    TbDiscLsn->OpenView(0);
    TbDiscPls->OpenView(0);
    TbManu->OpenView(1);
    TbAuto->OpenView(1);

    // The defaults edited in a one-row record of their own; only after loading does a post write back.
    TbInmemDef = new TClientDataSet(this);
    TbInmemDef->SetName("TbInmemDef");
    for (const char* name : {"Lsn1Duration", "Lsn2Duration", "TestDuration"}) {
        static const char* const labels[] = {"Lesson Duration 1", "Lesson Duration 2", "Test Duration"};
        // The label follows from letters of the field name: "TestDuration" starts with T and takes
        // label 2, "Lsn1Duration" has a 1 at index 3 and takes label 0, and "Lsn2Duration" is left
        // with label 1. A further field would need its own case here.
        const int i = name[0] == 'T' ? 2 : name[3] == '1' ? 0 : 1;
        New_THMTimeField(fkData, TbInmemDef, name, labels[i], 15, 1425);
    }
    New_TStringField(fkData, TbInmemDef, "TestCentre", "Test Centre", 50);
    // The fields have to exist before this call, as the structure of the dataset is made from
    // them. The row appended next is the only one, and every later load or edit changes that same
    // row.
    TbInmemDef->CreateDataSet();
    TbInmemDef->Append();
    LoadDefaults();
    // Attached after the first load, so that load cannot write anything back. Later loads run with
    // the handler in place and depend on fLoading instead.
    TbInmemDef->AfterPost = [this](TDataSet*) { TbInmemDefAfterPost(); };
    DsInmemDef = new TDataSource(this);
    DsInmemDef->SetName("DsInmemDef");
    DsInmemDef->SetDataSet(TbInmemDef);

    BuildDurationPage();
    // The last three arguments are references that the builder fills in, so one method serves both
    // rates pages.
    GridManu = BuildRatesPage(pgManual, TbManu, "Manu", SearchManu, ManuNavAdd, ManuNavig);
    GridAuto = BuildRatesPage(pgAutomatic, TbAuto, "Auto", SearchAuto, AutoNavAdd, AutoNavig);
    MakeCaptioned<TfcLabel>(Folio1, "LabDiscLsn", "Prepaid Discount", 16, 62)->SetTag(pgDiscount);
    // The number is the top of the button row; the grid starts 32 below it and is 140 high. The
    // first list therefore ends at 82 + 32 + 140 = 254, just above the second label at 262.
    GridDiscLesn = BuildDiscountGrid(82, TbDiscLsn, "GridDiscLesn", DiscNavAdd, DiscNavig);
    MakeCaptioned<TfcLabel>(Folio1, "LabDiscPls", "Pass Plus Discount", 16, 262)->SetTag(pgDiscount);
    GridDiscPlus = BuildDiscountGrid(282, TbDiscPls, "GridDiscPlus", PlusNavAdd, PlusNavig);
    // Beside the first grid, below its buttons.
    auto* example = Put<TfcParagraph>(Folio1, this, "DiscExample", pgDiscount, 300, 114, 460, 160);
    example->Lines()->Add("Example: a discount of 1.00 per hour for 10 prepaid hours means that a pupil who "
                          "buys 10 hours or more pays 1.00 less for each of them.");

    // A page change made in the folio ends in the same handler as SetPage, so the hint and the
    // focus follow the page on either way.
    Folio1->AfterPageChange = [this](TObject*, int, int newPage) {
        Folio1->SelectLab();
        Folio1AfterPageChange(newPage);
    };
    SetPage(pgDuration);
}

// The order matters. Pending rows are posted before the tables are asked whether they changed, so
// that the last edit counts too, and the tables are asked before their views are closed.
TFDefaultRates::~TFDefaultRates() {
    SaveAll();
    bool changed = false;
    for (CTbCommon* t : AllTables())
        changed = changed || (t && t->ChangedSinceShown());
    // Other computers reload their rates when this one changed any of them.
    if (changed) DataNetNeighbour().NotifyRatesChanged();
    // The grids and navigators belong to the window and are still alive during this body, so they
    // let go of their data sources before the shared tables are closed underneath them.
    for (TfcDbGrid* g : {GridManu, GridAuto, GridDiscLesn, GridDiscPlus})
        if (g) g->SetDataSource(nullptr);
    for (TDbNavig* n : {DefNavig, ManuNavig, AutoNavig, DiscNavig, PlusNavig})
        if (n) n->SetDataSource(nullptr);
    for (CTbCommon* t : AllTables())
        if (t) t->CloseView();
    DsInmemDef->SetDataSet(nullptr);
    // Both handlers call methods of this window and reach TbDef, whose view is closed by now. They
    // are removed before Close so that closing the record cannot call them.
    TbInmemDef->AfterPost = nullptr;
    TbInmemDef->BeforeEdit = nullptr;
    TbInmemDef->Close();
}

// ---- Building ------------------------------------------------------------------------------------------

TDbNavig* TFDefaultRates::Navigator(const char* prefix, int page, int left, int top, TDataSource* source) {
    // Creates the Save, Undo and Delete buttons in a row from the given position and connects them
    // to the source. The prefix keeps the component names apart: "Manu" gives "ManuNavig",
    // "ManuNavPost", "ManuNavUndo" and "ManuNavDel".
    auto* navig = new TDbNavig(this);
    navig->SetName(AnsiString(prefix) + "Navig");
    struct TButtonPlan {
        TNavigBtn Kind;
        const char* Suffix;
        const char* Caption;
        const char* Hint;
    };
    static const TButtonPlan plan[] = {{nbPost, "NavPost", "Save", "Save record - Ctrl+S"},
                                       {nbCancel, "NavUndo", "Undo", "Undo record - Ctrl+Z"},
                                       {nbDelete, "NavDel", "Delete", "Delete record - Ctrl+Del"}};
    for (const TButtonPlan& p : plan) {
        const AnsiString name = AnsiString(prefix) + p.Suffix;
        auto* b = Put<TfcButton>(Folio1, this, name.c_str(), page, left, top, 70, 25);
        b->SetButtonSize(btn97x24);
        b->SetCaption(p.Caption);
        b->SetHint(p.Hint);
        b->SetShowHint(true);
        navig->SetButton(p.Kind, b);
        // Steps by the width the button has after SetButtonSize, not by the 70 asked for, so the
        // gap stays at 4 pixels if the size changed.
        left += b->Width() + 4;
    }
    navig->SetDataSource(source);
    return navig;
}

// Lays the page out downwards with a running top: the three durations stand at 92, 122 and 152,
// the test centre at 182, its link at 208 and the buttons at 238. All inputs edit the same row, so
// Save and Undo act on the four values together.
void TFDefaultRates::BuildDurationPage() {
    const int x = 24, vx = 190;
    MakeCaptioned<TfcLabel>(Folio1, "LabDuration", "Duration", x, 64)->SetTag(pgDuration);
    struct TEditPlan {
        TfcDbEdit** Slot;
        const char* Name;
        const char* Field;
        const char* Label;
    };
    // Not static, unlike the plans of the navigators and the rates grids, because each slot is the
    // address of a member of this particular window.
    const TEditPlan plan[] = {{&eLsnDuration1, "eLsnDuration1", "Lsn1Duration", "Lesson Duration 1:"},
                              {&eLsnDuration2, "eLsnDuration2", "Lsn2Duration", "Lesson Duration 2:"},
                              {&eTestDuration, "eTestDuration", "TestDuration", "Test Duration:"}};
    int top = 92;
    for (const TEditPlan& p : plan) {
        MakeCaptioned<TfcLabel>(Folio1, "", p.Label, x, top + 3)->SetTag(pgDuration);
        *p.Slot = Put<TfcDbEdit>(Folio1, this, p.Name, pgDuration, vx, top, 90, 22);
        (*p.Slot)->SetDataSource(DsInmemDef);
        (*p.Slot)->SetDataField(p.Field);
        (*p.Slot)->OnEditAbort = [this](TObject*) { eLsnDuration1EditAbort(); };
        top += 30;
    }
    MakeCaptioned<TfcLabel>(Folio1, "", "Default Test Centre:", x, top + 3)->SetTag(pgDuration);
    eTestCentre = Put<TfcDbStringCombo>(Folio1, this, "eTestCentre", pgDuration, vx, top, 220, 22);
    eTestCentre->SetKnopkaKind(knopPickString);
    eTestCentre->SetDataSource(DsInmemDef);
    eTestCentre->SetDataField("TestCentre");
    eTestCentre->OnEditAbort = [this](TObject*) { eLsnDuration1EditAbort(); };
    // The diary's test centres, fresh before each drop.
    eTestCentre->PkStrsBeforeDrop = [](JDbStringCombo*, TStrings* items) {
        // Emptied before the diary is asked, so without a diary or a list of centres the combo
        // offers nothing rather than the names of an earlier drop.
        items->Clear();
        if (TMiniDiary* diary = DataDmNeighbour().Diary())
            if (TTestCentreList* centres = diary->RTestCntrList())
                for (int i = 0; i < centres->Count(); ++i) items->Add(centres->Name(i));
    };
    // Under the combo: the pickup note takes the right of the page.
    EditTestCentres = Put<TfcLink>(Folio1, this, "EditTestCentres", pgDuration, vx, top + 26, 140, 18);
    EditTestCentres->SetCaption("Add a Test Centre");
    EditTestCentres->OnClick = [](TObject*) { PeopleNeighbour().EditTestCentreList(); };
    top += 56;
    DefSave = Put<TfcButton>(Folio1, this, "DefSave", pgDuration, vx, top, 80, 25);
    DefSave->SetButtonSize(btn97x24);
    DefSave->SetCaption("Save");
    DefUndo = Put<TfcButton>(Folio1, this, "DefUndo", pgDuration, vx + DefSave->Width() + 4, top, 80, 25);
    DefUndo->SetButtonSize(btn97x24);
    DefUndo->SetCaption("Undo");
    DefNavig = new TDbNavig(this);
    DefNavig->SetName("DefNavig");
    DefNavig->SetButton(nbPost, DefSave);
    DefNavig->SetButton(nbCancel, DefUndo);
    DefNavig->SetDataSource(DsInmemDef);
    DefNavig->AfterAct = [this](TObject* sender) {
        // Cancelling only returns the row to what was last loaded. Loading again also picks up
        // what TbDef holds by now.
        if (sender == DefUndo) LoadDefaults();
    };

    auto* title = MakeCaptioned<TfcLabel>(Folio1, "LabPickup", "How pickup time is calculated", 420, 64);
    title->SetTag(pgDuration);
    auto* text = Put<TfcParagraph>(Folio1, this, "PickupText", pgDuration, 420, 92, 340, 220);
    text->Lines()->Add("A driving test booked at 10:00 with a test duration of 2 hours books the instructor "
                     "from 09:00 to 11:00: the lesson before the test starts half the test duration "
                     "earlier so that the pupil is picked up in time.");
    text->Lines()->Add("The lesson durations are the lengths a new booking is offered with; the default test "
                       "centre is filled in on every new driving test.");
}

// Builds everything on one rates page. The manual and automatic pages differ only in the page
// number, the table and the prefix, which also forms the component names, such as "GridManu",
// "SearchManu" and "ManuNavAdd".
TfcDbGrid* TFDefaultRates::BuildRatesPage(int page, CTbCommon* table, const char* prefix, TfcEdit*& search,
                                          TfcButton*& add, TDbNavig*& navig) {
    const AnsiString gridName = AnsiString("Grid") + prefix;
    auto* grid = Put<TfcDbGrid>(Folio1, this, gridName.c_str(), page, 8, 100, 802, 280);
    struct TColumnPlan {
        const char* Field;
        const char* Caption;
        int Width;
        const char* Group;
        bool Weekend;
    };
    // The positions are relied on elsewhere: the loops here and in PrintPostcodeRates count nine
    // columns, County and Town are locked by index, and the report takes its group titles from
    // positions 4, 6 and 8. A column added or moved here needs matching changes there.
    static const TColumnPlan plan[] = {
        {"Postcode", "Postcode", 80, nullptr, false},
        {"County", "County", 140, nullptr, false},
        {"Town", "Town", 140, "Reference from postcode table", false},
        {"Lesn_Midweek", "Midweek", 65, nullptr, false},
        {"Lesn_Weekend", "Weekend", 65, "Lesson Rates", true},
        {"Test_Midweek", "Midweek", 65, nullptr, false},
        {"Test_Weekend", "Weekend", 65, "Test Rates", true},
        {"Plus_Midweek", "Midweek", 65, nullptr, false},
        {"Plus_Weekend", "Weekend", 91, "Pass Plus Rates", true},
    };
    grid->WTitleHeight(40);
    grid->SetDataSource(table->DataSourceRef());
    grid->BeginLayout();
    grid->Columns()->Clear();
    for (int i = 0; i < 9; ++i) {
        TGdbColumn* c = money_parts::AddColumn(grid, plan[i].Field, plan[i].Caption, plan[i].Width);
        c->Title()->aCaption()->SetAlignVert(aBottom);
        if (plan[i].Weekend) c->ColorBk = WeekendColour;
        // County and Town come from the postcode lookup and not from the rates row, so they are
        // shown without being editable.
        if (i == 1 || i == 2) c->SetOptions(coNoEdit);
    }
    grid->EndLayout();
    // A group title stands on the group's last column and names its first.
    for (int i = 0; i < 9; ++i)
        if (plan[i].Group) Col(grid, i)->Title()->SetGroupTitle(plan[i].Group, i - 1);

    const AnsiString searchName = AnsiString("Search") + prefix;
    search = Put<TfcEdit>(Folio1, this, searchName.c_str(), page, 8, 68, 160, 22);
    search->SetEmptyTextLabel("Search");
    // The handlers hold the pointer itself and so do not depend on the reference parameter after
    // this call returns.
    TfcEdit* edit = search;
    grid->OnColEnter = [this, grid, edit](TObject*) { GridColEnter(grid, edit); };
    // The search works on postcodes, which are column 0. Selecting that column on entry agrees
    // with GridColEnter, which disconnects the box for other columns.
    edit->OnEnter = [grid](TObject*) { grid->SetSelectedIndex(0); };
    grid->WLocator(edit);

    const AnsiString addName = AnsiString(prefix) + "NavAdd";
    add = Put<TfcButton>(Folio1, this, addName.c_str(), page, 190, 66, 70, 25);
    add->SetButtonSize(btn97x24);
    add->SetCaption("Add");
    add->SetHint("New record - Ctrl+N");
    add->SetShowHint(true);
    add->OnClick = [this, table, grid](TObject*) { Insert(table, grid); };
    navig = Navigator(prefix, page, add->Left() + add->Width() + 4, 66, table->DataSourceRef());

    auto* note = Put<TfcParagraph>(Folio1, this, (AnsiString("Note") + prefix).c_str(), page, 8, 390, 806, 60);
    note->Lines()->Add("The rates of a pupil are taken from the row of the longest postcode part that begins the "
                     "pupil's postcode, else from the (DEFAULT) row. RATES WHICH ARE SET ON THE PUPIL PROFILE "
                     "PAGE, OVERRIDE THESE SETTINGS.");
    return grid;
}

// Builds one of the two discount lists, with its buttons above the grid. Both lists carry the same
// page tag, so they appear together and are told apart by focus, as in aNewExecute.
TfcDbGrid* TFDefaultRates::BuildDiscountGrid(int top, CTbCommon* table, const char* name,
                                             TfcButton*& add, TDbNavig*& navig) {
    auto* grid = Put<TfcDbGrid>(Folio1, this, name, pgDiscount, 16, top + 32, 250, 140);
    grid->WTitleHeight(40);
    grid->SetDataSource(table->DataSourceRef());
    grid->BeginLayout();
    grid->Columns()->Clear();
    money_parts::AddColumn(grid, "Hours", "Prepaid|Hours", 85);
    money_parts::AddColumn(grid, "Discount", "Discount|per hour", 138);
    grid->EndLayout();
    // The bar in a caption parts its two lines. PrintDiscountList prints them as two title rows,
    // with "Prepaid" above "Hours".
    for (int i = 0; i < 2; ++i) Col(grid, i)->Title()->aCaption()->SetMultiLine(true);
    // The grid's name decides the prefix of its buttons, which keeps the component names of the
    // two lists distinct. If the name passed by the constructor changes, this comparison has to
    // change with it.
    const bool lessons = AnsiString(name) == "GridDiscLesn";
    const char* prefix = lessons ? "Disc" : "Plus";
    add = Put<TfcButton>(Folio1, this, (AnsiString(prefix) + "NavAdd").c_str(), pgDiscount, 16, top, 60, 25);
    add->SetButtonSize(btn97x24);
    add->SetCaption("Add");
    add->SetHint("New record - Ctrl+N");
    add->SetShowHint(true);
    add->OnClick = [this, table, grid](TObject*) { Insert(table, grid); };
    navig = Navigator(prefix, pgDiscount, add->Left() + add->Width() + 4, top, table->DataSourceRef());
    return grid;
}

// ---- Pages, search and rows ------------------------------------------------------------------------------

void TFDefaultRates::SetPage(int page) {
    // The page handler runs last because it may move the focus to a grid of the new page, and a
    // control accepts focus only once it is visible.
    Folio1->SetPageNumber(page);
    Folio1->DoControlOnPage();
    Folio1->SelectLab();
    Folio1AfterPageChange(page);
}

int TFDefaultRates::Page() const { return Folio1->PageNumber(); }

// The hint about adding and deleting rows is hidden on the duration page, where there is just one
// fixed record. On the discount page the focus starts in the prepaid list, which makes it the
// first target of the row shortcuts.
void TFDefaultRates::Folio1AfterPageChange(int page) {
    fcHelp1->SetVisible(page >= pgManual);
    if (page == pgDiscount && GridDiscLesn->CanFocus()) SetActiveControl(GridDiscLesn);
}

// Keeps the search box connected to the grid only while the Postcode column is selected. Having no
// selected column, an index below zero, counts as a different column.
void TFDefaultRates::GridColEnter(TfcDbGrid* grid, TfcEdit* search) {
    TGdbColumn* column = grid->GetSelectedIndex() >= 0 ? Col(grid, grid->GetSelectedIndex()) : nullptr;
    if (column && column->FieldName() == "Postcode") {
        grid->WLocator(search);
    } else {
        // Disconnected before the text is cleared, so that the clearing is not taken for a new
        // search that moves the current row.
        grid->WLocator(nullptr);
        search->SetText("");
    }
}

// Opens a new row in the table and moves the focus to its grid. Nothing is stored until the row is
// posted, by its Save button or by SaveAll. A table without an open dataset is left alone.
void TFDefaultRates::Insert(CTbCommon* table, TfcDbGrid* grid) {
    TDataSet* ds = table->DataSet();
    if (!ds || !ds->Active()) return;
    ds->Insert();
    // Focusing a control that is hidden or disabled raises an exception, hence the question first.
    if (grid->CanFocus()) SetActiveControl(grid);
}

// Picks the table from the visible page. The duration page has no case, since its single row can
// be edited but not added to.
void TFDefaultRates::aNewExecute() {
    switch (Page()) {
    case pgManual: Insert(TbManu, GridManu); break;
    case pgAutomatic: Insert(TbAuto, GridAuto); break;
    case pgDiscount:
        // Two lists share this page, so the focused grid decides. With the focus anywhere else the
        // new row goes to the prepaid list.
        if (ActiveControl() == GridDiscPlus)
            Insert(TbDiscPls, GridDiscPlus);
        else
            Insert(TbDiscLsn, GridDiscLesn);
        break;
    default: break;
    }
}

// Drops only the row being edited; rows already posted stay. The discount lists are told apart by
// focus as in aNewExecute, and the duration page is undone through its own button or by aborting
// an edit.
void TFDefaultRates::aUndoExecute() {
    switch (Page()) {
    case pgManual: Dat::Cancel(TbManu->DataSet()); break;
    case pgAutomatic: Dat::Cancel(TbAuto->DataSet()); break;
    case pgDiscount: Dat::Cancel((ActiveControl() == GridDiscPlus ? TbDiscPls : TbDiscLsn)->DataSet()); break;
    default: break;
    }
}

void TFDefaultRates::aRefreshExecute() {
    for (CTbCommon* t : AllTables())
        if (t->DataSet()) Dat::Refresh(t->DataSet());
    // Has to follow the loop: TbDef is one of the refreshed tables, and the record in memory is
    // copied from it. This is also how the user gets past an edit refused by TbInmemDefBeforeEdit.
    LoadDefaults();
}

// ---- The defaults row ------------------------------------------------------------------------------------

void TFDefaultRates::LoadDefaults() {
    // Copies the stored defaults into the row in memory. Each read names the value held by TbDef
    // as its fallback, so an entry that was never stored still shows a usable value.
    fLoading = true;
    // The check must be off during a load. It would compare the old row with the newly stored
    // values and refuse the very edit that is meant to bring them in.
    TbInmemDef->BeforeEdit = nullptr;
    Dat::Edit(TbInmemDef);
    TbInmemDef->FieldByName("Lsn1Duration")->SetAsInteger(TbDef->ReadInteger("Lsn1Duration", TbDef->Lsn1Duration));
    TbInmemDef->FieldByName("Lsn2Duration")->SetAsInteger(TbDef->ReadInteger("Lsn2Duration", TbDef->Lsn2Duration));
    TbInmemDef->FieldByName("TestDuration")->SetAsInteger(TbDef->ReadInteger("TestDuration", TbDef->TestDuration));
    TbInmemDef->FieldByName("TestCentre")->SetAsString(TbDef->ReadString("TestCentre", TbDef->TestCentre));
    TbInmemDef->BeforeEdit = [this](TDataSet*) { TbInmemDefBeforeEdit(); };
    // The loading post writes nothing back: the after-post handler skips it.
    Dat::Post(TbInmemDef);
    fLoading = false;
}

// Returns the name of the first default whose stored value differs from the row, or empty text
// when all four agree. If the row holds 60 for "Lsn1Duration" and another computer has stored 90,
// the result is "Lsn1Duration". It is meaningful only while the row is unedited, as typed values
// would count as differences too.
AnsiString TFDefaultRates::StoredDefaultsDiffer() {
    // Without this the comparison could run against values read before the other computer wrote
    // its own.
    Dat::Refresh(TbDef->DataSet());
    // Read as the loading reads them: a missing entry stands for the value held in memory.
    const std::pair<const char*, int> stored[] = {{"Lsn1Duration", TbDef->Lsn1Duration},
                                                  {"Lsn2Duration", TbDef->Lsn2Duration},
                                                  {"TestDuration", TbDef->TestDuration}};
    for (const auto& [name, held] : stored)
        if (TbDef->ReadInteger(name, held) != TbInmemDef->FieldByName(name)->AsInteger()) return name;
    if (TbDef->ReadString("TestCentre", TbDef->TestCentre) != TbInmemDef->FieldByName("TestCentre")->AsString())
        return "TestCentre";
    return AnsiString();
}

// Runs while the row still holds the values last loaded or posted, before anything can be typed,
// which is what makes the comparison valid.
void TFDefaultRates::TbInmemDefBeforeEdit() {
    // Another computer changed the stored defaults since they were loaded: the edit is refused, F5 shows
    // the new values.
    if (StoredDefaultsDiffer().empty()) return;
    ErrorMsg(Format("Record has been changed or deleted by another user, session, or table cursor in the table "
                     "'%s'",
                     {TbDef->TableName()}) +
              "\nPlease try again");
    // Raises the silent exception that keeps the dataset out of edit state. A plain return would
    // let the edit go ahead after the message.
    Abort();
}

// The one place here where defaults reach TbDef, whichever command posted the row. All four values
// are written each time, including those that were not changed.
void TFDefaultRates::TbInmemDefAfterPost() {
    if (fLoading) return;
    TbDef->WriteInteger("Lsn1Duration", TbInmemDef->FieldByName("Lsn1Duration")->AsInteger());
    TbDef->WriteInteger("Lsn2Duration", TbInmemDef->FieldByName("Lsn2Duration")->AsInteger());
    TbDef->WriteInteger("TestDuration", TbInmemDef->FieldByName("TestDuration")->AsInteger());
    TbDef->WriteString("TestCentre", TbInmemDef->FieldByName("TestCentre")->AsString());
}

// Shared by the three duration edits and the test centre combo in spite of its name. Since they
// edit one row, aborting in one of them drops unsaved changes in the others as well.
void TFDefaultRates::eLsnDuration1EditAbort() {
    Dat::Cancel(TbInmemDef);
    LoadDefaults();
}

// Posts the defaults first and then the grid tables, stopping at the first that refuses. If TbAuto
// fails, TbManu is already stored and the discount lists are not tried. Callers that go on to use
// the stored data should check the result.
bool TFDefaultRates::SaveAll() {
    if (!Dat::Post(TbInmemDef)) return false;
    for (CTbCommon* t : GridTables())
        if (t->DataSet() && !Dat::Post(t->DataSet())) {
            ErrorMsg(LastJixError);
            return false;
        }
    return true;
}

// Sends the rates out only when the user confirms and all pending edits could be posted. The
// administrator test applies where DbUsers exists, and a user who fails it gets no message.
void TFDefaultRates::UpdateDiaryExClick() {
    if (DbUsers && !DbUsers->rIsAdmin()) return;
    if (!Ask("Update Diary Exchange?")) return;
    if (!SaveAll()) return;
    // The lists in memory go out as they were last built: they are rebuilt when this window closes.
    if (!DataNetNeighbour().UploadDefaultRates()) ErrorMsg(LastJixError);
}

// ---- The report ------------------------------------------------------------------------------------------

AnsiString TFDefaultRates::Minutes(const char* field) const {
    // The row keeps durations as whole minutes; both report writers go through here to show them
    // as hours.
    return MinutesToHours(TbInmemDef->FieldByName(field)->AsInteger());
}

// Pending edits are posted before anything is counted or printed, so that a row still being typed
// is included in the report.
void TFDefaultRates::ResetReport() {
    TFBasePrint::ResetReport();
    SaveAll();
    Report.Title = Head1->Caption();
    // Starts with the four default values and adds the rows of each open grid table. With 20
    // manual, 30 automatic, 3 prepaid and 2 Pass Plus rows the count is 59. The sections are
    // chosen in PrepareReport, so this count covers all of them.
    int rows = 4;
    for (CTbCommon* t : GridTables())
        if (t->DataSet() && t->DataSet()->Active()) rows += t->DataSet()->RecordCount();
    Report.RecordCount = rows;
    Report.RecordsOffered = oaList;
    // The letter filter narrows the postcode rates alone; durations and discount lists are
    // reported in full.
    Report.HeaderFilter = ftAlpha;
}

// Any answer other than OK returns false and leaves the four section flags as they were.
// FillReport and FillHtmlTemplate read the same flags, so both forms of the report hold the same
// sections.
bool TFDefaultRates::PrepareReport(TPrintStrings&) {
    TFDefaultRatesPrnOpt options(this);
    if (options.ShowModal() != mrOk) return false;
    IncDuration = options.Dura->Checked();
    IncDiscount = options.Disc->Checked();
    IncManual = options.Manu->Checked();
    IncAuto = options.Auto->Checked();
    return true;
}

// Writes the chosen sections in a fixed order: durations, both discount lists, manual rates,
// automatic rates. Each section before the last adds its own two blank lines, so leaving one out
// leaves no gap behind.
bool TFDefaultRates::FillReport(TStrings&, TPrintStrings& text, char separator) {
    text.LabelWidth = 28;
    if (IncDuration) {
        text.AddParaHead("Default Duration");
        text.Add("");
        text.AddTabStr("Lesson Duration 1", Minutes("Lsn1Duration"), separator, 4, expoiText);
        text.AddTabStr("Lesson Duration 2", Minutes("Lsn2Duration"), separator, 4, expoiText);
        text.AddTabStr("Default Test Duration", Minutes("TestDuration"), separator, 4, expoiText);
        text.AddTabStr("Default Test Centre", TbInmemDef->FieldByName("TestCentre")->AsString(), separator, 4,
                       expoiText);
        text.Add("");
        text.Add("");
    }
    if (IncDiscount) {
        PrintDiscountList(text, separator, GridDiscLesn, "Prepaid");
        text.Add("");
        text.Add("");
        PrintDiscountList(text, separator, GridDiscPlus, "Pass Plus");
        text.Add("");
        text.Add("");
    }
    if (IncManual) {
        PrintPostcodeRates(text, separator, GridManu, "Manual");
        text.Add("");
        text.Add("");
    }
    if (IncAuto) PrintPostcodeRates(text, separator, GridAuto, "Automatic");
    return true;
}

void TFDefaultRates::PrintDiscountList(TPrintStrings& text, char separator, TfcDbGrid* grid,
                                       const AnsiString& name) {
    const AnsiString format = RowFormat(separator, "%s | %s | %s");
    // The first cell carries the name of the list in the upper title row and is empty in all other
    // rows. Its fixed width of 25 keeps the hours and discounts lined up under their captions.
    auto row = [&](const AnsiString& label, const AnsiString& a, const AnsiString& b) {
        return "    " + FillRow(format, {AlignString(label, 25, jaLeft, separator), a, b});
    };
    TDataSet* ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds) return;
    text.InitGrid(ds);
    text.AddTitle1(row(Format("Discount List (%s)", {name}), Col(grid, 0)->Title()->PrintCaption1(11, ' '),
                       Col(grid, 1)->Title()->PrintCaption1(11, ' ')));
    text.AddTitle2(row("", Col(grid, 0)->Title()->PrintCaption2(11, ' '), Col(grid, 1)->Title()->PrintCaption2(11, ' ')));
    text.StartGrid();
    // There is no call to First here: the loop starts from the row where InitGrid leaves the
    // dataset.
    for (; !ds->Eof(); ds->Next()) {
        text.AddRow(row("", Col(grid, 0)->PrintText(11, ' '), Col(grid, 1)->PrintText(11, ' ')));
        StepProgress(1);
    }
    text.FinishGrid();
}

// Prints one rates table as a row of group titles, a row of column titles and the rows that pass
// the letter filter. A grid without a dataset prints nothing, not even its heading.
void TFDefaultRates::PrintPostcodeRates(TPrintStrings& text, char separator, TfcDbGrid* grid,
                                        const AnsiString& name) {
    TDataSet* ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds) return;
    text.AddParaHead(Format("Rates by Postcode (%s)", {name}));
    text.Add("");
    text.InitGrid(ds);
    auto group = [grid](int i) { return Col(grid, i)->Title()->GroupTitle()->Caption; };
    auto width = [grid](int i) { return Col(grid, i)->RPrintSize(); };
    AnsiString groups;
    // Each group title has to stand over the first column of its pair. Three separators pass
    // Postcode, County and Town, and two more pass each pair, so the groups land on columns 3, 5
    // and 7. Plain text merges widths instead: two columns of 9 give 9 + 9 + 3 = 21, the 3 being
    // the " | " between them, and the first three columns contain two such gaps, hence 6.
    if (separator == '\t')
        groups = "\t\t\t" + group(4) + "\t\t" + group(6) + "\t\t" + group(8);
    else if (separator == ',')
        groups = ",,," + group(4) + ",," + group(6) + ",," + group(8);
    else
        groups = FillRow("%s | %s | %s | %s",
                         {AlignStrChop("", width(0) + width(1) + width(2) + 6, jaLeft),
                          AlignStrChop(group(4), width(3) + width(4) + 3, jaLeft),
                          AlignStrChop(group(6), width(5) + width(6) + 3, jaLeft),
                          AlignStrChop(group(8), width(7) + width(8) + 3, jaLeft)});
    // Needs one placeholder for each of the nine columns, because FillRow silently drops cells
    // that have none.
    const AnsiString format = RowFormat(separator, "%s | %s | %s | %s | %s | %s | %s | %s | %s");
    std::vector<AnsiString> titles;
    for (int i = 0; i < 9; ++i) titles.push_back(Col(grid, i)->Title()->PrintCaption1(width(i), ' '));
    const AnsiString titleRow = FillRow(format, titles);
    text.AddIndexed(groups, expoiGridTitle);
    // The rule under the group titles spans the column titles' row, as the grid's own rules do.
    text.AddLine(int(titleRow.size()), expoiGridLnTop);
    text.AddTitle1(titleRow);
    text.StartGrid();
    // Any grid other than GridManu is taken for the automatic one. The cast gives access to the
    // Postcode field and requires both tables to be CTbRates objects.
    auto* rates = static_cast<CTbRates*>(grid == GridManu ? TbManu : TbAuto);
    for (; !ds->Eof(); ds->Next()) {
        if (MatchAlphaFilter(rates->Postcode->AsString()) == 1) {
            std::vector<AnsiString> cells;
            for (int i = 0; i < 9; ++i) cells.push_back(Col(grid, i)->PrintText(0, ' '));
            text.AddRow(FillRow(format, cells));
        }
        // Filtered rows count as progress too, because ResetReport counted every row of the table.
        StepProgress(1);
    }
    text.FinishGrid();
}

// Fills the page template section by section, following the flags set in PrepareReport. The lookup
// hook brings the letter filter of the printed report to the exported tables.
void TFDefaultRates::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    // Postcode rows pass the report's letter filter; every other field passes.
    TScopedHook<std::function<bool(TField*, AnsiString&)>> lookup(
        Exporthtml::OnAskLookup, [this](TField* field, AnsiString&) {
            // The field object is compared as well as its name, so a Postcode field of some other
            // dataset is not filtered.
            if ((field == TbManu->Postcode || field == TbAuto->Postcode) && field->FieldName() == "Postcode")
                return MatchAlphaFilter(field->AsString()) == 1;
            return true;
        });
    TScopedHook<std::function<bool()>> noCancel(Exporthtml::OnAskCancel, nullptr);
    // Works on the text between a pair of markers. A chosen section is cut out, filled and put
    // back, while one left out is replaced by empty text and so vanishes from the page. If either
    // marker is absent the page stays as it is, so a template may omit sections.
    auto block = [&page](const char* begin, const char* end, bool on, const std::function<void(AnsiString&)>& fill) {
        if (page.find(begin) == AnsiString::npos || page.find(end) == AnsiString::npos) return;
        AnsiString inner = on ? GetBetween(page, begin, end) : AnsiString();
        if (on) fill(inner);
        SetBetween(page, inner, begin, end);
    };
    block("<!--DEFAULT_DURATION_BLOCK-->", "<!--DEFAULT_DURATION_END-->", IncDuration, [this](AnsiString& t) {
        // Replaces only the first occurrence of a tag and ignores a tag the template lacks. The
        // tag's own length is removed, 14 characters for "[TestDuration]", however long the value
        // is.
        auto once = [&t](const char* tag, const AnsiString& value) {
            const std::size_t at = t.find(tag);
            if (at != AnsiString::npos) t.replace(at, std::char_traits<char>::length(tag), value);
        };
        once("[Lsn1Duration]", Minutes("Lsn1Duration"));
        once("[Lsn2Duration]", Minutes("Lsn2Duration"));
        once("[TestDuration]", Minutes("TestDuration"));
        // The test centre is free text, so characters such as an ampersand must be escaped to show
        // literally. The tag is spelled TestCenter although the field is TestCentre.
        once("[TestCenter]", HtmlEscape(TbInmemDef->FieldByName("TestCentre")->AsString()));
    });
    TExportNeighbour& html = ExportNeighbour();
    // Makes the filling step for one table. It holds the table by value, since it runs after this
    // helper has returned, and it runs only for a section that was chosen.
    auto table = [&html](CTbCommon* t) { return [&html, t](AnsiString& inner) { html.TableToHTML(t->DataSet(), inner); }; };
    block("<!--DISCOUNT_LIST_PREPAID_BLOCK-->", "<!--DISCOUNT_LIST_PREPAID_END-->", IncDiscount, table(TbDiscLsn));
    block("<!--DISCOUNT_LIST_PASSPLUS_BLOCK-->", "<!--DISCOUNT_LIST_PASSPLUS_END-->", IncDiscount, table(TbDiscPls));
    block("<!--POSTCODE_RATES_MANUAL_BLOCK-->", "<!--POSTCODE_RATES_MANUAL_END-->", IncManual, table(TbManu));
    block("<!--POSTCODE_RATES_AUTOMATIC_BLOCK-->", "<!--POSTCODE_RATES_AUTOMATIC_END-->", IncAuto, table(TbAuto));
}

// ---- Entries ---------------------------------------------------------------------------------------------

void EditDefaultRates(int page) {
    // The constructor uses all five tables without testing them, so the window is not opened
    // unless every one exists.
    if (!TbDef || !TbManu || !TbAuto || !TbDiscLsn || !TbDiscPls) return;
    // The window lives only for this call. When ShowModal returns and the block ends, the
    // destructor saves the edits and tells the other computers.
    TFDefaultRates window(Application->MainForm());
    // An out-of-range page goes to the nearest one: 7 opens the discount lists and -1 the duration
    // page.
    window.SetPage(std::clamp(page, 0, 3));
    window.ShowModal();
}

// Works because EditDefaultRates makes the main form the owner and the constructor sets this very
// name; changing either breaks the lookup. Without a main form the answer is false.
bool IsDefaultRatesOpen() {
    TComponent* main = Application->MainForm();
    return main && main->FindComponent("FDefaultRates");
}
