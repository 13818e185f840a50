/*
 * Shows the pupils or the instructors in one modal dialog and hands back the key and name of the
 * row confirmed. Build makes the controls, InitPicker restores the filter switch and calls
 * BindSource, which chooses the data source and connects the grid, the row watch and the contact
 * texts to it; these steps need that order. StoreChoice copies the current row into the Chosen
 * fields before the dialog closes, and the report methods print the same list through the letter
 * filter. The free functions wrap the modal run and change the caller's variables only after OK.
 */
#include "people/pickpup.h"

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_filter.h"
#include "data/dm_tabfun.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "foundation/ini.h"
#include "people/people_util.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

using people_detail::Place;

namespace {

constexpr int kContactPage = 1;

} // namespace

// Virtual calls made from a constructor run this class's versions, so a derived picker's own
// InitPicker or BindSource is not reached here and its constructor must do that part itself.
// Preselect comes after InitPicker because it moves in the data set that BindSource connects.
TFPickPUP::TFPickPUP(TComponent* owner, const AnsiString& pupSID) : TFDlgBaseCpp(owner, BsWin_MODAL) {
    Build();
    InitPicker();
    Preselect(0, pupSID);
    ShowPicture();
}

TFPickPUP::TFPickPUP(TComponent* owner, int ovuID) : TFDlgBaseCpp(owner, BsWin_MODAL), fInstructorMode(true) {
    Build();
    InitPicker();
    Preselect(ovuID, AnsiString());
    ShowPicture();
}

TFPickPUP::~TFPickPUP() {
    // The choice of the list filters is shared by every picker.
    if (Lif && FilterON) Lif->wBool("pickname", "filter", FilterON->Selected());
    // The row watch, the grid and the contact texts let go of the source first, so that none of
    // them reacts to the picker's own table being closed and deleted below.
    fRowWatch->OnRow = nullptr;
    fRowWatch->SetDataSource(nullptr);
    if (Grid) Grid->SetDataSource(nullptr);
    for (TfcDbText* t : ContactTexts) t->SetDataSource(nullptr);
    delete fOwnOvuSource;
    if (fOwnOvu) {
        fOwnOvu->CloseTable();
        delete fOwnOvu;
    }
}

void TFPickPUP::Build() {
    SetName(fInstructorMode ? "FPickOVU" : "FPickPUP");
    SetCaption("Pupils List");
    SetClientWidth(835);
    SetClientHeight(529);
    Head1->SetCaption("Pupils List");
    InternalLinks->SetWidth(220);
    TStringList pages;
    pages.Add("Help");
    pages.Add("Contact Info");
    InternalLinks->SetPageNames(pages);
    HelpTopic->SetCaption("Help on Pupil Selection");
    // The web links stay off this menu: off every page, so that opening the Help page does not show them.
    for (TfcLink* web : {web1, web2, web3, web4, web5, web6}) {
        web->SetTag(-1);
        web->SetVisible(false);
    }

    Locator = Place<TfcEdit>(this, this, "Locator", 0, 8, 41, 300, 22);
    Locator->SetEmptyTextLabel("Search the name");
    Container1 = Place<TPanel>(this, this, "Container1", 0, 320, 41, 130, 22);
    Container1->SetBevelOuter(bvNone);
    Container1->SetParentColor(true);
    FilterON = Place<TfcCheck>(Container1, this, "FilterON", 0, 0, 2, 120, 18);
    FilterON->SetCaption("Filter ON");
    FilterON->OnClick = [this](TObject* s) { FilterONClick(s); };

    Grid = Place<TfcDbGrid>(this, this, "Grid", 0, 8, 70, 600, 412);
    Grid->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing | goAllowNewRecords | goAllowDelRecords));
    Grid->SetReadOnly(true);
    Grid->WZebra(true);
    Grid->SetSmallFont(true);
    Grid->WLocator(Locator);
    struct TCol {
        const char* field;
        const char* title;
        int width;
    } cols[] = {{"Name1;Name2", "Name", 245}, {"TelM", "Mobile", 136}, {"SID", "ID", 196}};
    for (const TCol& c : cols) {
        TGdbColumn* col = Grid->Columns()->Add();
        col->SetFieldName(c.field);
        col->Title()->SetCaption(c.title);
        col->SetWidth(c.width);
    }
    // The third column names the record's own key.
    if (Grid->Columns()->Count() > 2) {
        TGdbColumn* id = (*Grid->Columns())[2];
        id->SetFieldName(fInstructorMode ? "OvuID" : "SID");
        id->Title()->SetCaption(fInstructorMode ? "Instructor ID" : "Pupil ID");
    }
    Grid->OnDblClick = [this](TObject* s) { GridDblClick(s); };
    fRowWatch = std::make_unique<people_detail::TRowWatch>();
    // GridDataSetScrolled is virtual, so once the instructor picker is constructed its override is
    // called for a row change as well.
    fRowWatch->OnRow = [this] { GridDataSetScrolled(this); };
    SetActiveControl(Grid);

    // The picture stands at the foot of the side menu on the contact page, the last one: on the pages
    // above it the contact page's title takes the foot.
    ProfileImage = Place<TImage>(InternalLinks, this, "ProfileImage", kContactPage, 8, 529 - 33 - 136 - 8, 204, 136);
    ProfileImage->SetCenter(true);
    ProfileImage->SetProportional(true);
    ProfileImage->SetStretch(true);

    auto* address = AddMenuLink<TfcLabel>("lAddress", "Address:", kContactPage, 0);
    address->Font()->SetColor(clGray);
    // Row 0 of the contact page is the Address label, so the seven fields take rows 1 to 7.
    int row = 1;
    for (const char* field : {"Addr", "Street", "Town", "County", "PoCo", "TelH", "TelM"}) {
        auto* text = AddMenuLink<TfcDbText>((AnsiString("db") + field).c_str(), "", kContactPage, row++);
        text->SetAutoSize(false);
        text->SetWidth(196);
        text->SetDataField(field);
        ContactTexts.push_back(text);
    }
    InternalLinks->SetPageNumber(kContactPage);

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 0, 400, 492, 100, 27);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Place<TfcButton>(this, this, "CancelBtn", 0, 508, 492, 100, 27);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
}

void TFPickPUP::InitPicker() {
    SetHelpTopic("Q_2350-Pick_Name.htm");
    // The designed width is noted before a picture is shown, because ShowPicture hands it to
    // ShowFieldPicture for each picture.
    fImageWidth = ProfileImage->Width();
    // The switch is set before BindSource, which reads it to choose between the filtered list and
    // the unfiltered one.
    FilterON->SetSelected(Lif ? Lif->rBool("pickname", "filter", false) : false);
    (*Grid->Columns())[0]->SetFieldName(TDM_Base::GetNameOrderFields());
    BindSource();
}

// Four cases: with the filter on, DMF's filtered instructors or pupils; with it off, or without
// DMF, the picker's own instructor table or the shared pupil source of DM. The source may end up
// null, for example when the diary is closed, and the rest of the method then disconnects the
// grid, the row watch and the field pointers.
void TFPickPUP::BindSource() {
    TDataSource* source = nullptr;
    if (fInstructorMode) {
        if (TbOvu) TbOvu->RefreshIfStale();
        if (FilterON->Selected() && DMF) {
            DMF->OpenOvuList();
            source = DMF->DsOvu;
        } else {
            // A list of its own, so that moving in it never moves the main window's instructor.
            if (!fOwnOvu && TDM_Base::IsDiaryOpen()) {
                // The table is opened at the first need and kept until the destructor, so
                // switching the filter back and forth reuses it. When opening fails the pointer is
                // reset, which leaves the list empty and lets the next binding try again.
                fOwnOvu = new BTbOvu(false);
                if (fOwnOvu->Open(true, "")) {
                    Dat::SetIndexFieldNames(fOwnOvu->DataSet(), TDM_Base::GetNameOrder() == 1 ? 1 : 0);
                    fOwnOvuSource = new TDataSource(DM);
                    fOwnOvuSource->SetDataSet(fOwnOvu->DataSet());
                } else {
                    delete fOwnOvu;
                    fOwnOvu = nullptr;
                }
            }
            source = fOwnOvuSource;
        }
    } else {
        if (TbPup) TbPup->RefreshIfStale();
        if (FilterON->Selected() && DMF) {
            DMF->OpenPupList();
            source = DMF->DsPup;
        } else {
            source = DM ? DM->DsPup : nullptr;
        }
    }
    Grid->SetDataSource(source);
    TDataSet* ds = ListDataSet();
    fRowWatch->SetDataSource(source);
    // Binding lays the columns out again from their fields: the designed widths stay.
    const int widths[3] = {245, 136, 196};
    for (int i = 0; i < 3 && i < Grid->Columns()->Count(); ++i) (*Grid->Columns())[i]->SetWidth(widths[i]);
    // Field objects belong to their data set, so the pointers are looked up anew at each binding;
    // keeping the old ones would read the former list.
    fName1 = ds ? ds->FindField("Name1") : nullptr;
    fName2 = ds ? ds->FindField("Name2") : nullptr;
    fImage = ds ? ds->FindField("Img") : nullptr;
    ShowPicture();
    for (TfcDbText* t : ContactTexts) t->SetDataSource(source);
}

TDataSet* TFPickPUP::ListDataSet() const {
    return Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
}

void TFPickPUP::Preselect(int ovuID, const AnsiString& pupSID) {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active()) return;
    if (fInstructorMode && ovuID != 0)
        ds->Locate("OvuID", Variant(ovuID), TLocateOptions());
    else if (!fInstructorMode && !pupSID.empty())
        ds->Locate("SID", Variant(pupSID), TLocateOptions());
    else
        ds->First();
}

void TFPickPUP::SetInstructorMode(bool on) {
    // Without a change the current row is kept; a real change of mode starts at the first row,
    // since a row of one list has no counterpart in the other.
    if (fInstructorMode == on) return;
    fInstructorMode = on;
    BindSource();
    if (TDataSet* ds = ListDataSet(); ds && ds->Active()) ds->First();
}

void TFPickPUP::ShowPicture() {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active() || !fImage) return;
    people_detail::ShowFieldPicture(fImage, ProfileImage, fImageWidth);
}

void TFPickPUP::GridDataSetScrolled(TObject*) {
    ShowPicture();
}

void TFPickPUP::FilterONClick(TObject*) {
    BindSource();
}

void TFPickPUP::GridDblClick(TObject* sender) {
    BtnOKClick(sender);
}

void TFPickPUP::BtnOKClick(TObject*) {
    // The choice is stored while the row is still current, before the modal result ends the
    // dialog. StoreChoice is virtual, so a derived picker can store something else here.
    StoreChoice();
    SetModalResult(mrOk);
}

void TFPickPUP::StoreChoice() {
    TDataSet* ds = ListDataSet();
    // An empty or closed list can still be confirmed: the key becomes 0 or empty, and callers see
    // that instead of a cancellation.
    const bool row = ds && ds->Active() && !ds->IsEmpty();
    if (fInstructorMode) {
        TField* id = row ? ds->FindField("OvuID") : nullptr;
        ChosenOvuID = id && !id->IsNull() ? id->AsInteger() : 0;
    } else {
        TField* id = row ? ds->FindField("SID") : nullptr;
        ChosenPupSID = id && !id->IsNull() ? id->AsString() : AnsiString();
    }
    Name1Text = row && fName1 ? fName1->AsString() : AnsiString();
    Name2Text = row && fName2 ? fName2->AsString() : AnsiString();
    // Name order 1 puts the second part first: with Name1 "Ann" and Name2 "Lee" the result is "Lee
    // Ann", otherwise "Ann Lee".
    ChosenName = TDM_Base::GetNameOrder() == 1 ? Name2Text + " " + Name1Text : Name1Text + " " + Name2Text;
}

// ---- Report ----

AnsiString TFPickPUP::ReportFileName() {
    return "List_Pupils.htm";
}

void TFPickPUP::ResetReport() {
    TFDlgBaseCpp::ResetReport();
    TDataSet* ds = ListDataSet();
    Report.RecordCount = ds && ds->Active() ? ds->RecordCount() : 0;
    Report.HeaderFilter = ftAlpha;
}

Byte TFPickPUP::AlphaFilterTest() {
    // The letter filter tests the part of the name that comes first in the chosen order, so the
    // letters match what the rows start with. A missing field is tested as an empty text.
    const TField* f = TDM_Base::GetNameOrder() == 1 ? fName2 : fName1;
    return MatchAlphaFilter(f ? f->AsString() : AnsiString());
}

bool TFPickPUP::FillReport(TStrings&, TPrintStrings& text, char separator) {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active()) return true;
    const AnsiString row = RowFormat(separator, "%s | %s | %s");
    TGdbColumns* cols = Grid->Columns();
    // The first two columns print at their own width and the third at a fixed 29; the title and
    // the rows must use the same widths or the columns would not line up.
    const int w0 = (*cols)[0]->RPrintSize(), w1 = (*cols)[1]->RPrintSize();
    text.AddTitle1(Format(row, {(*cols)[0]->Title()->PrintCaption1(w0, ' '), (*cols)[1]->Title()->PrintCaption1(w1, ' '),
                                (*cols)[2]->Title()->PrintCaption1(29, ' ')}));
    text.InitGrid(ds);
    text.StartGrid();
    // The loop walks the data set the grid itself shows and leaves it at its end; rows outside the
    // letter filter are skipped.
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (AlphaFilterTest() != 1) continue;
        text.AddRow(Format(row, {(*cols)[0]->PrintText(w0, ' '), (*cols)[1]->PrintText(w1, ' '),
                                 (*cols)[2]->PrintText(29, ' ')}));
    }
    text.FinishGrid();
    return true;
}

void TFPickPUP::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active()) return;
    // The rows of the letter filter only: a name field refuses the others.
    TScopedHook<std::function<bool(TField*, AnsiString&)>> test(
        Exporthtml::OnAskLookup,
        [this](TField* field, AnsiString&) { return (field != fName1 && field != fName2) || AlphaFilterTest() == 1; });
    ExportNeighbour().TableToHTML(ds, page, fName1);
}

// ---- Show functions ----

namespace {

TComponent* PickerOwner() {
    return Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application;
}

bool RunPupilPicker(AnsiString& pupSID, AnsiString& name) {
    TFPickPUP picker(PickerOwner(), pupSID);
    if (picker.ShowModal() != mrOk) return false;
    pupSID = picker.ChosenPupSID;
    name = picker.ChosenName;
    return true;
}

} // namespace

bool PickPupilWithName(AnsiString& pupSID, AnsiString& name) {
    return RunPupilPicker(pupSID, name);
}

bool PickPupilEdit(TfcEditEllipsis* edit) {
    if (!edit) return false;
    AnsiString key = edit->IdText, name;
    if (!RunPupilPicker(key, name)) return false;
    edit->IdText = key;
    edit->SetText(name);
    return true;
}

bool PickPupilSID(AnsiString& pupSID) {
    AnsiString name;
    return RunPupilPicker(pupSID, name);
}
