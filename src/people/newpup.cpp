/*
 * Runs the modal dialog that finds a pupil or adds one, and then opens the profile. The Search
 * page shows the pupil table in a grid driven by Locator; the Simple Input page takes a first and
 * a last name. ArrangePage resizes the window and carries the typed name from one page to the
 * other, while Bind connects or disconnects the grid, the contact texts and the row watch
 * together. The handlers leave the pupil's key in PupSID and end with mrOk for a new pupil or
 * mrYes for a found one. The same grid columns and name order also shape the printed and HTML
 * lists.
 */
#include "people/newpup.h"
#include "people/people_util.h"

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "foundation/fn_messages.h"
#include "foundation/ini.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_parts.h"
#include "shell/people_seam.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

using people_detail::Place;

namespace {

// These are the positions of the page names added to Folio1, and also the tags that put a control
// on its page.
constexpr int kSearch = 0;
constexpr int kSimple = 1;

// A link or label on a page of the side menu, in the page's column at row (20 pixels a row), shown only
// while its page is open. A caption with a "|" breaks there and takes two rows.
template <class T>
T* MenuItem(TLeafMenu* menu, TComponent* owner, const AnsiString& name, const AnsiString& caption, int page, int row) {
    // The top is counted below the title bars up to and including the page's own: page 1, row 3
    // lies at 2 * TitleHeight() + 10 + 60. An item of a closed page is made hidden and 10000
    // pixels to the left.
    auto* l = new T(owner);
    l->SetName(name);
    l->SetParent(menu);
    l->SetTag(page);
    l->aCaption()->SetMultiLine(caption.find('|') != AnsiString::npos);
    l->SetWidth(1000);
    l->SetAutoSize(true);
    l->SetCaption(caption);
    l->SetLeft(14 + (page == menu->PageNumber() ? 0 : -10000));
    l->SetTop((page + 1) * menu->TitleHeight() + 10 + row * 20);
    l->SetVisible(page == menu->PageNumber());
    return l;
}

} // namespace

TFNewPup::TFNewPup(TComponent* owner) : TFBasePrint(owner, BsWin_MODAL) {
    SetName("FNewPup");
    SetBorderStyle(bsDialog);
    SetCaption("New Pupil");
    SetClientWidth(760);
    SetClientHeight(555);
    Head1 = MakeHeadBar(this, "New Pupil", 12);
    Head1->SetAlign(alTop);
    RaiseToolButtons();

    Folio1 = Place<TFolio>(this, this, "Folio1", -1, 8, 41, 744, 473);
    TStringList pages;
    pages.Add("Search");
    pages.Add("Simple Input");
    Folio1->SetLabPosition(tpTop);
    Folio1->SetPageNames(pages);

    // ---- Search ----
    Label1 = Place<TfcLabel>(Folio1, this, "Label1", kSearch, 10, 48, 60, 20);
    Label1->SetCaption("&Search");
    Locator = Place<TfcEdit>(Folio1, this, "Locator", kSearch, 70, 44, 310, 22);
    Locator->SetEmptyTextLabel("Search for a name before entering a new record");
    Grid = Place<TfcDbGrid>(Folio1, this, "Grid", kSearch, 10, 74, 390, 391);
    // Row selection is added to the default options, and editing, adding and deleting in the grid
    // are taken out: records are added by the buttons alone.
    Grid->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing | goAllowNewRecords | goAllowDelRecords));
    Grid->SetReadOnly(true);
    Grid->WZebra(true);
    Grid->WLocator(Locator);
    // Two empty columns are enough here; SetNameColumns gives them their fields and titles. Other
    // methods index columns 0 and 1 directly, so both must exist before ArrangePage or
    // SetNameColumns runs.
    for (int i = 0; i < 2; ++i) Grid->Columns()->Add()->SetWidth(180);
    // The group titles take the upper half of the title row: two lines of titles.
    Grid->WTitleHeight(40);
    ProfileImage = Place<TImage>(Folio1, this, "ProfileImage", kSearch, 412, 44, 204, 136);
    ProfileImage->SetCenter(true);
    ProfileImage->SetProportional(true);
    ProfileImage->SetStretch(true);
    // The tips of the search, beside its box.
    ActiveImage1 = Place<TfcLink>(Folio1, this, "ActiveImage1", kSearch, 386, 46, 14, 18);
    ActiveImage1->SetCaption("?");
    ActiveImage1->SetHint("How the search works");
    ActiveImage1->SetShowHint(true);
    ActiveImage1->OnClick = [this](TObject* s) { ActiveImage1Click(s); };
    // The sort choice on one line under the picture, the side menu below it.
    SortL = Place<TfcLabel>(Folio1, this, "SortL", kSearch, 412, 186, 90, 20);
    SortL->SetCaption("Sort order by");
    Sort1 = Place<TfcRadio>(Folio1, this, "Sort1", kSearch, 506, 184, 104, 20);
    Sort1->SetCaption("First Name");
    Sort1->SetRadioGroup(1);
    Sort2 = Place<TfcRadio>(Folio1, this, "Sort2", kSearch, 614, 184, 110, 20);
    Sort2->SetCaption("Last Name");
    Sort2->SetRadioGroup(1);
    Sort1->OnClick = [this](TObject* s) { Sort1Click(s); };
    Sort2->OnClick = [this](TObject* s) { Sort1Click(s); };
    InternalLinks = Place<TLeafMenu>(Folio1, this, "InternalLinks", kSearch, 412, 210, 320, 222);
    InternalLinks->SetAnimationDelay(0);
    TStringList menuPages;
    menuPages.Add("Help");
    menuPages.Add("Contact Info");
    InternalLinks->SetPageNames(menuPages);
    constexpr int kHelpPage = 0, kContactPage = 1;
    // Each pair holds the address of a member pointer and the link it opens, so the loop below can
    // fill the members. The order of the pairs is the order in the menu.
    const std::pair<TfcLink**, TWebLink> menuLinks[] = {{&HelpTopic, wlHelpTopic}, {&web1, wlSupport},
                                                        {&web2, wlSearch},         {&web3, wlNews},
                                                        {&web4, wlDownloads},      {&web5, wlLogin},
                                                        {&web6, wlUpgrades}};
    int menuRow = 0;
    // The help link takes rows 0 and 1, so the next link sits at row 2 and gets the name "web1" (2
    // - 1), and the last sits at row 7 as "web6". The click handler captures the link by value
    // because it outlives the loop.
    for (auto [slot, link] : menuLinks) {
        const bool help = link == wlHelpTopic;
        const AnsiString name = help ? AnsiString("HelpTopic") : "web" + IntToStr(menuRow - 1);
        *slot = MenuItem<TfcLink>(InternalLinks, this, name,
                                         help ? AnsiString("Help on|new pupil") : WebLinkCaption(link), kHelpPage,
                                         menuRow);
        (*slot)->OnClick = [link](TObject* s) { OpenWebLink(link, dynamic_cast<TControl*>(s)); };
        menuRow += help ? 2 : 1;
        if (!help) continue;
        // The help link breaks at its "|" only, in two rows of the menu.
        HelpTopic->SetAutoSize(false);
        HelpTopic->SetBounds(HelpTopic->Left(), HelpTopic->Top(), InternalLinks->Width() - 28, 34);
    }
    auto* address = MenuItem<TfcLabel>(InternalLinks, this, "lAddress", "Address:", kContactPage, 0);
    address->Font()->SetColor(clGray);
    int row = 1;
    // The names are table fields and also make the component names, such as "dbTown". Rows run
    // from 1 to 7 under the "Address:" heading in row 0. Only the field is set here; the data
    // source comes later from Bind.
    for (const char* field : {"Addr", "Street", "Town", "County", "PoCo", "TelH", "TelM"}) {
        auto* text = MenuItem<TfcDbText>(InternalLinks, this, AnsiString("db") + field, "",
                                                kContactPage, row++);
        text->SetAutoSize(false);
        text->SetWidth(290);
        text->SetDataField(field);
    }
    InternalLinks->SetPageNumber(kContactPage);
    NewPupBtn = Place<TfcButton>(Folio1, this, "NewPupBtn", kSearch, 412, 438, 100, 27);
    NewPupBtn->SetCaption("Insert New");
    NewPupBtn->SetDefault(true);
    NewPupBtn->OnClick = [this](TObject* s) { NewPupBtnClick(s); };
    BtnOK = Place<TfcButton>(Folio1, this, "BtnOK", kSearch, 520, 438, 100, 27);
    BtnOK->SetCaption("Edit");
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Place<TfcButton>(Folio1, this, "CancelBtn", kSearch, 628, 438, 100, 27);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    // ---- Simple Input ----
    MakeCaptioned<TfcLabel>(Folio1, "fcLabel1", "First Name:", 16, 44)->SetTag(kSimple);
    eName1 = Place<TfcEdit>(Folio1, this, "eName1", kSimple, 110, 40, 260, 22);
    MakeCaptioned<TfcLabel>(Folio1, "fcLabel2", "Last Name:", 16, 78)->SetTag(kSimple);
    eName2 = Place<TfcEdit>(Folio1, this, "eName2", kSimple, 110, 74, 260, 22);
    fcParagraph1 = Place<TfcParagraph>(Folio1, this, "fcParagraph1", kSimple, 16, 110, 420, 60);
    fcParagraph1->Lines()->Add("To avoid duplicates, search for the pupil's name before entering a new record.");
    fcParagraph1->Lines()->Add("The record might be inserted by another operator.");
    fcParagraph1->SetJustifyHeight();
    // The paragraph's height must be settled first, since the buttons hang 12 pixels below it: a
    // height of 40 would put them at 110 + 40 + 12 = 162.
    const int buttonsTop = fcParagraph1->Top() + fcParagraph1->Height() + 12;
    NewPupBtn2 = Place<TfcButton>(Folio1, this, "NewPupBtn2", kSimple, 160, buttonsTop, 100, 27);
    NewPupBtn2->SetCaption("OK");
    // Each page has its own default button: Enter in a name box adds the pupil.
    NewPupBtn2->SetDefault(true);
    NewPupBtn2->OnClick = [this](TObject* s) { NewPupBtn2Click(s); };
    CancelBtn2 = Place<TfcButton>(Folio1, this, "CancelBtn2", kSimple, 270, buttonsTop, 100, 27);
    CancelBtn2->SetCaption("&Cancel");
    CancelBtn2->SetCancel(true);
    CancelBtn2->SetModalResult(mrCancel);
    fcLink7 = MakeCaptioned<TfcLink>(Folio1, "fcLink7", "Help on new pupil", 16, buttonsTop + 50);
    fcLink7->SetTag(kSimple);
    fcLink7->OnClick = [this](TObject* s) { web_HelpTopicClick(s); };
    // The maker's pages in a column at the right of the page, as the other dialogs offer them.
    const std::pair<TfcLink**, TWebLink> webLinks[] = {{&fcLink1, wlSupport},   {&fcLink2, wlSearch},
                                                       {&fcLink3, wlNews},      {&fcLink4, wlDownloads},
                                                       {&fcLink5, wlUpgrades},  {&fcLink6, wlLogin}};
    int webTop = 44, number = 1;
    // Same scheme as the side menu: the loop fills the members fcLink1 to fcLink6, 18 pixels apart
    // from 44 down, so the sixth lies at 44 + 5 * 18 = 134.
    for (auto [slot, link] : webLinks) {
        const AnsiString name = "fcLink" + IntToStr(number++);
        *slot = MakeCaptioned<TfcLink>(Folio1, name.c_str(), WebLinkCaption(link), 560, webTop);
        (*slot)->SetTag(kSimple);
        (*slot)->OnClick = [link](TObject* s) { OpenWebLink(link, dynamic_cast<TControl*>(s)); };
        webTop += 18;
    }

    // The work is split around the change: ArrangePage moves the names and sizes the window
    // beforehand, and the search for the carried name runs once the new page is in place.
    Folio1->BeforePageChange = [this](TObject*, int, int newPage, bool&) { ArrangePage(newPage); };
    Folio1->AfterPageChange = [this](TObject*, int, int newPage) {
        Folio1->SelectLab();
        Folio1AfterPageChange(newPage);
    };

    // Creation: the page of the last run, the columns in the name order, the picture, the sort radios.
    SetHelpTopic("Q_2275-New_Pupil.htm");
    if (TbPup) TbPup->RefreshIfStale();
    // The page is remembered under the form's name by the destructor. Without the settings object
    // the dialog starts on Search.
    const int page = Lif && Lif->rBool(Name(), "nosearch", false) ? kSimple : kSearch;
    ArrangePage(page);
    Folio1->SetPageNumber(page);
    Folio1->DoControlOnPage();
    Folio1->SelectLab();
    SetNameColumns();
    // The row watch must exist before Bind, which uses it without a test.
    fRowWatch = std::make_unique<people_detail::TRowWatch>();
    fRowWatch->OnRow = [this] { GridDataSetScrolled(this); };
    Bind(true);
    // The width at creation is kept as the fixed measure handed to ShowFieldPicture for each
    // picture shown later.
    fImageWidth = ProfileImage->Width();
    GridDataSetScrolled(this);
    (TDM_Base::GetNameOrder() == 1 ? Sort2 : Sort1)->SetSelected(true);
}

TFNewPup::~TFNewPup() {
    // Whichever page is open at the end is where the next dialog starts, whether or not it was
    // cancelled.
    if (Lif) Lif->wBool(Name(), "nosearch", Folio1->PageNumber() != kSearch);
    // The callback is cleared before unbinding, so that a row change reported meanwhile cannot
    // call into a form being destroyed.
    fRowWatch->OnRow = nullptr;
    Bind(false);
}

// Switching off hands a null source to all three users. The same happens when switching on without
// DM, so the dialog then simply shows no data.
void TFNewPup::Bind(bool on) {
    TDataSource* source = on && DM ? DM->DsPup : nullptr;
    SetDataSourceToOwner(this, source);
    Grid->SetDataSource(source);
    fRowWatch->SetDataSource(source);
}

// Tells which name the selected column stands for, and so which name the text in Locator is. With
// two columns the last name is at 1 minus this value.
int TFNewPup::FirstNameColumn() const {
    return TDM_Base::GetNameOrder() == 1 ? 1 : 0;
}

// Name order 1 gives Name2, Name1; any other value gives Name1, Name2. The fields and titles are
// chosen by the same test as in FirstNameColumn, and the two must stay in step.
void TFNewPup::SetNameColumns() {
    const bool lastFirst = TDM_Base::GetNameOrder() == 1;
    const char* fields[2] = {lastFirst ? "Name2" : "Name1", lastFirst ? "Name1" : "Name2"};
    const char* titles[2] = {lastFirst ? "Last Name" : "First Name", lastFirst ? "First Name" : "Last Name"};
    for (int i = 0; i < 2; ++i) {
        TGdbColumn* col = (*Grid->Columns())[i];
        col->SetFieldName(fields[i]);
        col->Title()->SetCaption(titles[i]);
        col->Title()->SetGroupTitle(titles[i], i);
        col->SetWidth(180);
    }
}

void TFNewPup::ActiveImage1Click(TObject*) {
    if (HW)
        HW->ShowHint("- The list is searched automatically as you type\r- Names are sorted and similar names are "
                     "grouped\r- No filter is applied to this list\r- The search is applied to the selected column only",
                     ActiveImage1, hsInfo, 0);
}

// Serves both radios by looking at Sort2 alone. The controls are unbound while the order and the
// column fields change, so they do not follow the data halfway; after binding again the picture is
// brought to the current row.
void TFNewPup::Sort1Click(TObject*) {
    Bind(false);
    if (DM) DM->SetNameOrder(Sort2->Selected() ? 1 : 0);
    SetNameColumns();
    Bind(true);
    GridDataSetScrolled(this);
}

// Sizes the window for the coming page and carries the name over. Both layouts leave 41 pixels
// under the folio, whose top is at 41: 555 - (41 + 473) and 363 - (41 + 281).
void TFNewPup::ArrangePage(int page) {
    const bool search = page == kSearch;
    for (TfcToolBtn* b : {PrintBtn, HtmlBtn, ExportMsWord, ExportMsExcel})
        if (b) b->SetVisible(search);
    if (!search) {
        Folio1->SetHeight(281);
        SetClientHeight(363);
        // The edits are emptied first, so that one name at most is carried over and an old entry
        // does not come back.
        eName1->SetText("");
        eName2->SetText("");
        // The selected column decides which edit gets the text. In last-name-first order with
        // column 0 selected, FirstNameColumn() is 1, so the text goes to eName2.
        TfcEdit* target = Grid->GetSelectedIndex() == FirstNameColumn() ? eName1 : eName2;
        // With nothing typed in the search, the name comes from the current record's field in the
        // selected column; a closed diary or a missing field gives an empty text.
        if (Locator->Text().empty()) {
            TGdbColumn* col = (*Grid->Columns())[Grid->GetSelectedIndex() == 1 ? 1 : 0];
            TDataSet* ds = TbPup && TDM_Base::IsDiaryOpen() ? TbPup->DataSet() : nullptr;
            TField* f = ds && ds->Active() ? ds->FindField(col->FieldName()) : nullptr;
            target->SetText(f ? f->AsString() : AnsiString());
        } else {
            target->SetText(Locator->Text());
        }
        return;
    }
    SetClientHeight(555);
    Folio1->SetHeight(473);
    // On the way back the first name wins, and the last name is used only when the first is empty.
    // The matching column is selected too, because the search works on the selected column. With
    // both empty, Locator keeps its text.
    if (!eName1->Text().empty()) {
        Locator->SetText(eName1->Text());
        Grid->SetSelectedIndex(FirstNameColumn());
    } else if (!eName2->Text().empty()) {
        Locator->SetText(eName2->Text());
        Grid->SetSelectedIndex(1 - FirstNameColumn());
    }
}

void TFNewPup::Folio1AfterPageChange(int newPage) {
    // ArrangePage may have put a new text into Locator, so the search is run here explicitly, on
    // the page now open.
    if (newPage == kSearch) Grid->LocatorOnChange(Locator);
}

void TFNewPup::GridDataSetScrolled(TObject*) {
    // Row changes can arrive while Simple Input is open or with no diary, when there is no picture
    // to show; the next row change on the Search page loads it again.
    if (!Folio1 || Folio1->PageNumber() != kSearch || !TbPup || !TDM_Base::IsDiaryOpen()) return;
    people_detail::ShowFieldPicture(TbPup->Img, ProfileImage, fImageWidth);
}

void TFNewPup::NewPupBtnClick(TObject*) {
    if (Locator->Text().empty()) {
        ErrorMsg("Please enter a name");
        if (Locator->CanFocus()) Locator->SetFocus();
        return;
    }
    // The search holds a single text, so it becomes the first or the last name according to the
    // selected column, and the other name is passed empty.
    const bool first = Grid->GetSelectedIndex() == FirstNameColumn();
    const AnsiString key = TbPup ? TbPup->AddPupil(first ? Locator->Text() : AnsiString(),
                                                   first ? AnsiString() : Locator->Text())
                                 : AnsiString();
    // An empty key means that no pupil was added; the dialog stays open and PupSID is untouched.
    if (key.empty()) return;
    PupSID = key;
    SetModalResult(mrOk);
}

void TFNewPup::NewPupBtn2Click(TObject*) {
    if (eName1->Text().empty()) {
        ErrorMsg("Please enter a name");
        if (eName1->CanFocus()) eName1->SetFocus();
        return;
    }
    // Only the first name is required on this page; an empty last name is passed on as it is.
    const AnsiString key = TbPup ? TbPup->AddPupil(eName1->Text(), eName2->Text()) : AnsiString();
    if (key.empty()) return;
    PupSID = key;
    SetModalResult(mrOk);
}

void TFNewPup::BtnOKClick(TObject*) {
    PupSID = TbPup && TDM_Base::IsDiaryOpen() && !TbPup->DataSet()->IsEmpty() ? TbPup->SIDField->AsString()
                                                                             : AnsiString();
    // mrYes marks a pupil picked from the list, as against mrOk for a new one. InsertNewPupil
    // treats them alike, since it tests for mrCancel alone.
    SetModalResult(mrYes);
}

// ---- Report of the search list ----

AnsiString TFNewPup::ReportFileName() {
    return "List_Pupils.htm";
}

void TFNewPup::ResetReport() {
    // The base class resets first, so that the values set below are not overwritten by it.
    TFBasePrint::ResetReport();
    Report.Title = "Pupils List";
    // This counts the whole table; the letter filter is applied later, row by row, so the list may
    // come out shorter.
    Report.RecordCount = TbPup && TDM_Base::IsDiaryOpen() ? TbPup->DataSet()->RecordCount() : 0;
    Report.HeaderFilter = ftAlpha;
}

// Tests the current record by the name the list is sorted on: the last name in order 1, else the
// first. FillReport takes a row on the answer 1 alone, so the 2 given without a table keeps it
// out.
Byte TFNewPup::AlphaFilterTest() {
    if (!TbPup) return 2;
    return MatchAlphaFilter((TDM_Base::GetNameOrder() == 1 ? TbPup->Name2 : TbPup->Name1)->AsString());
}

bool TFNewPup::FillReport(TStrings&, TPrintStrings& text, char separator) {
    if (!TbPup || !TDM_Base::IsDiaryOpen()) return true;
    const AnsiString row = RowFormat(separator, "%s | %s");
    TGdbColumn* c0 = (*Grid->Columns())[0];
    TGdbColumn* c1 = (*Grid->Columns())[1];
    // The widths are taken once and used for the titles and the rows alike, which keeps the two
    // columns in line.
    const int w0 = c0->RPrintSize(), w1 = c1->RPrintSize();
    text.AddTitle1(Format(row, {c0->Title()->PrintCaption1(w0, ' '), c1->Title()->PrintCaption1(w1, ' ')}));
    TDataSet* ds = TbPup->DataSet();
    text.InitGrid(ds);
    text.StartGrid();
    // AlphaFilterTest and PrintText both read the current record, so the loop has to move the
    // table itself.
    for (ds->First(); !ds->Eof(); ds->Next())
        if (AlphaFilterTest() == 1) text.AddRow(Format(row, {c0->PrintText(w0, ' '), c1->PrintText(w1, ' ')}));
    text.FinishGrid();
    return true;
}

void TFNewPup::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    if (!TbPup || !TDM_Base::IsDiaryOpen()) return;
    // The hook must be in place before TableToHTML runs, and being local it lasts for this call
    // only. It answers true for other fields at once; for the two name fields the answer depends
    // on the record's letter.
    TScopedHook<std::function<bool(TField*, AnsiString&)>> test(
        Exporthtml::OnAskLookup, [this](TField* field, AnsiString&) {
            return (field != TbPup->Name1 && field != TbPup->Name2) || AlphaFilterTest() == 1;
        });
    ExportNeighbour().TableToHTML(TbPup->DataSet(), page, TbPup->Name1);
}

bool InsertNewPupil() {
    if (DbUsers && DbUsers->rAccessDenied()) return false;
    AnsiString key;
    TModalResult result = mrCancel;
    {
        TFNewPup dialog(Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application);
        result = dialog.ShowModal();
        key = dialog.PupSID;
    }
    if (result == mrCancel) return false;
    PeopleNeighbour().ShowPupilProfile(key, 0);
    return true;
}
