/*
 * Builds the window shared by the person profiles and ties it to one record of the primary data
 * source. The constructor lays out the names row, the paged folder and the side menu, and the Add
 * helpers let derived profiles put labelled, field-bound controls on further pages. Scrolling,
 * posting and page changes end in picture methods that the derived class supplies. The report and
 * export methods read the same record set, which is taken once in the constructor and may be null.
 * Derived profiles fill their pages first and then shift them below the page titles.
 */
#include "people/dlgbaseprofile.h"
#include "people/imageman.h"
#include "people/people_util.h"

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/admin_seam.h"
#include "shell/baseprint.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/main_form.h"
#include "shell/prnstr.h"
#include "data/dm_tables.h"

using people_detail::Place;

namespace {

// The folder starts below the names row; its height is 705 - 112 - 8 = 585, which leaves 8 pixels
// free at the foot of the window.
constexpr int kFolioTop = 112;

} // namespace

TFDlgBaseProfile::TFDlgBaseProfile(TComponent* owner, TDataSource* primary, TDataSource* secondary)
    : TFDlgBaseFind(owner, BsWin_MODAL, primary, secondary) {
    SetClientWidth(1009);
    SetClientHeight(705);
    Head1->SetHeight(65);

    // The names row.
    lMrs = AddLabel(-1, "lMrs", "Title:", 12, 78);
    eMrs = Place<TfcDbStringCombo>(this, this, "eMrs", -1, 50, 74, 70, 22);
    eMrs->SetDataField("Mrs");
    // The titles drop from the field's own list ("Mr;Mrs;Ms;Miss").
    eMrs->SetKnopkaKind(knopPickString);
    lName1 = AddLabel(-1, "lName1", "&First Name:", 130, 78);
    eFirstName = Place<TfcDbEdit>(this, this, "eFirstName", -1, 210, 74, 180, 22);
    eFirstName->SetDataField("Name1");
    // The first name may not stay empty: Exit stops at it while it is.
    eFirstName->SetNeedValue(true);
    lName2 = AddLabel(-1, "lName2", "&Last Name:", 400, 78);
    eLastName = Place<TfcDbEdit>(this, this, "eLastName", -1, 478, 74, 150, 22);
    eLastName->SetDataField("Name2");
    // Both name edits lead to the same virtual method, by knob or by double click, so a derived
    // profile overrides one place to offer the choice of another person.
    for (TfcDbEdit* name : {eFirstName, eLastName}) {
        name->SetKnopkaKind(knopEllipsis);
        name->OnKnopkaClick = [this](TObject* sender) { SelectTheManClick(sender); };
        name->OnDblClick = [this](TObject* sender) { SelectTheManClick(sender); };
    }
    lID = AddLabel(-1, "lID", "ID", 640, 78);
    eID = Place<TfcDbEdit>(this, this, "eID", -1, 712, 74, 92, 22);
    eID->SetDataField("SID");
    // The record key is for reading only: it takes no typing, shows no caret and is skipped by the
    // Tab key.
    eID->SetReadOnly(true);
    eID->WCaret(cNoCaret);
    eID->SetTabStop(false);
    // The captions' underlined letters take the user to their edits.
    lMrs->SetFocusControl(eMrs);
    lName1->SetFocusControl(eFirstName);
    lName2->SetFocusControl(eLastName);
    // Off until the profile knows the diary's changes are tracked.
    bSynchronise = MakeDlgToolBtn(this, this, "bSynchronise", dtgSync, "Synchronise", 806, 71);
    bSynchronise->SetEnabled(false);

    Folio1 = Place<TFolio>(this, this, "Folio1", -1, 8, kFolioTop, 822, 705 - kFolioTop - 8);
    Folio1->SetLabPosition(tpTop);
    Folio1->SetLabWidth(108);
    // A page reached from code marks its label too, and shows the pictures.
    Folio1->AfterPageChange = [this](TObject*, int, int) {
        Folio1->SelectLab();
        // ShowImages has no body in this class, so a page change may reach it only once the
        // derived profile is constructed.
        ShowImages();
    };
    TStringList pages;
    pages.Add("Contact");
    Folio1->SetPageNames(pages);

    // The picture at the top right of the folder.
    ProfileImageFrame2 = Place<TShape>(Folio1, this, "ProfileImageFrame2", -1, 604, 34, 208, 208);
    ProfileImageFrame2->Pen()->SetColor(TColor(0x00E4E4E4));
    ProfileImageFrame2->Brush()->SetStyle(bsClear);
    // The picture lies two pixels inside its frame: it spans 606 to 810 across, and the frame 604
    // to 812.
    ProfileImage = Place<TImage>(Folio1, this, "ProfileImage", -1, 606, 36, 204, 136);
    // Together these three settings scale a picture to fit the box, keep its proportions and
    // centre it in the space left over.
    ProfileImage->SetCenter(true);
    ProfileImage->SetProportional(true);
    ProfileImage->SetStretch(true);

    // The contact page.
    TfcLabel* lAddr = AddLabel(0, "lAddr", "&Address:", 12, 38);
    eAddr = Place<TfcDbMemo>(Folio1, this, "eAddr", 0, 122, 34, 300, 54);
    eAddr->SetDataField("Addr");
    lAddr->SetFocusControl(eAddr);
    eStreet = AddEdit(0, "eStreet", "&Street:", "Street", 12, 94, 300);
    eTown = AddEdit(0, "eTown", "&Town:", "Town", 12, 122, 300);
    eCounty = AddEdit(0, "eCounty", "&County:", "County", 12, 150, 300);
    // The postcode drops the postcode table, narrowed as the user types; a choice fills the address.
    TfcLabel* lPostCode = AddLabel(0, "lPostCode", "&Postcode:", 12, 182);
    DsZip = new TDataSource(this);
    DsZip->SetName("DsZip");
    // Without the postcode table the source stays without a dataset, and the postcode box is still
    // built.
    if (TbZip) DsZip->SetDataSet(TbZip->DataSet());
    ePostCode = Place<TfcDbPostCode>(Folio1, this, "ePostCode", 0, 122, 178, 120, 22);
    ePostCode->SetDataField("PoCo");
    lPostCode->SetFocusControl(ePostCode);
    ePostCode->SetKnopkaKind(knopPickLookup);
    ePostCode->WPkZipDataSource(DsZip);
    EditPostCodes = new TfcToolBtn(this);
    EditPostCodes->SetName("EditPostCodes");
    EditPostCodes->SetParent(Folio1);
    EditPostCodes->SetBounds(250, 177, 24, 24);
    EditPostCodes->SetTag(0);
    EditPostCodes->SetHint("Edit Post Codes List");
    // No picture of its own: the ellipsis says that the button opens a list, as on the other edit buttons.
    EditPostCodes->SetCaption("...");
    EditPostCodes->OnClick = [this](TObject* s) { EditPostCodesClick(s); };
    AddLabel(0, "lTelephones", "Contact", 440, 38)->Font()->SetStyle(fsBold);
    // The telephones end left of the picture.
    eTel = AddEdit(0, "eTel", "&Home:", "TelH", 440, 62, 100, 60);
    eMob = AddEdit(0, "eMob", "Mo&bile:", "TelM", 440, 90, 100, 60);
    eFax = AddEdit(0, "eFax", "Fa&x:", "Fax", 440, 118, 100, 60);
    eMail = Place<TfcDbEdit>(Folio1, this, "eMail", 0, 122, 214, 300, 22);
    eMail->SetDataField("Email");
    eMail->SetEmptyTextLabel("E-mail address");
    eMail->SetKnopkaKind(knopEllipsis);
    eMail->OnKnopkaClick = [this](TObject* s) { eSendMailClick(s); };
    bSendMail = Place<TfcButton>(Folio1, this, "bSendMail", 0, 430, 213, 70, 24);
    bSendMail->SetCaption("Send");
    bSendMail->OnClick = [this](TObject* s) { eSendMailClick(s); };
    // The comments stand at the foot of the folder, where the profiles show them on several pages.
    lMemo = AddLabel(0, "lMemo", "Co&mments", 12, 430);
    eMemo = Place<TfcDbMemo>(Folio1, this, "eMemo", 0, 122, 426, 480, 130);
    eMemo->SetDataField("Memo");
    lMemo->SetFocusControl(eMemo);
    eMemo->SetEmptyTextLabel("Comments");

    // The side menu: the image link, the hidden locator and list grid, and Exit.
    SetImageBtn = AddMenuLink<TImgLink>("SetImageBtn", "Set Image", 2, 6);
    // PictureField is asked at the click, not here, because it too is supplied by the derived
    // class and cannot be called during this constructor.
    SetImageBtn->OnClick = [this](TObject*) { OpenImageManager(PictureField()); };
    ProfileImage->OnDblClick = [this](TObject*) { OpenImageManager(PictureField()); };
    Locator = new TfcEdit(this);
    Locator->SetName("Locator");
    Locator->SetParent(InternalLinks);
    // Off every page of the side menu: the paged container never shows it.
    Locator->SetTag(-1);
    Locator->SetVisible(false);
    Locator->SetEmptyTextLabel("Search");
    // The source starts empty. A derived profile attaches the dataset of its list, and that
    // dataset then belongs to this window, whose destructor deletes it.
    LeafGridDataSource = new TDataSource(this);
    LeafGridDataSource->SetName("LeafGridDataSource");
    LeafGrid = Place<TfcDbGrid>(InternalLinks, this, "LeafGrid", 1, 4, 3 * InternalLinks->TitleHeight() + 4, 162, 360);
    // The list serves only for choosing a row: editing, adding and deleting are taken out of the
    // default options, and so are the titles and the row indicator.
    LeafGrid->SetOptions((DefaultFcGridOptions | goRowSelect) &
                         ~(goEditing | goAllowNewRecords | goAllowDelRecords | dgTitles | goIndicator));
    LeafGrid->SetReadOnly(true);
    LeafGrid->WZebra(true);
    LeafGrid->SetSmallFont(true);
    LeafGrid->SetDataSource(LeafGridDataSource);
    // The name order is read once, while the window is built. The width below goes to column 0,
    // which is this one as long as no column is added before it.
    LeafGrid->Columns()->Add()->SetFieldName(TDM_Base::GetNameOrderFields());
    (*LeafGrid->Columns())[0]->SetWidth(150);
    InternalLinks->DoControlOnPage();
    // Exit stands at the foot of the side menu, below the page titles folded to its bottom.
    InternalLinks->SetTitleMarginBtm(46);
    BtnOK = Place<TfcButton>(InternalLinks, this, "BtnOK", -1, 0, 0, 130, 30);
    // The side menu takes its height from the form's layout: the button follows its foot.
    const auto placeExit = [this] {
        // Centred across the menu with 8 pixels below it: in a menu 170 wide and 600 high the
        // button stands at left 20 and top 562. Its 30 pixels and the gap take 38 of the 46 kept
        // free by the title margin.
        BtnOK->SetBounds((InternalLinks->Width() - BtnOK->Width()) / 2, InternalLinks->Height() - BtnOK->Height() - 8,
                         BtnOK->Width(), BtnOK->Height());
    };
    placeExit();
    // The handler keeps its own copy of the lambda, since the local one ends with the constructor.
    InternalLinks->OnResize = [placeExit](TObject*) { placeExit(); };
    BtnOK->SetCaption("E&xit");
    BtnOK->SetHint("Exit - Ctrl+Enter");
    BtnOK->SetDefault(true);
    // The class name in the call switches virtual dispatch off: an override of BtnOKClick in a
    // derived profile is not run by this button.
    BtnOK->OnClick = [this](TObject* s) { TFDlgBaseDb::BtnOKClick(s); };

    // Kept as the width the picture was laid out with, whatever size the control is given later.
    fPictureWidth = ProfileImage->Width();
    // Taken once: a dataset given to the primary source later is not noticed here. Without a
    // primary source it stays null, which is why the methods below test it.
    fRecordSet = primary ? primary->DataSet() : nullptr;
    SetActiveControl(eFirstName);
}

// The list's dataset is detached before it is deleted, so neither the source nor the grid is left
// pointing at a destroyed object. When no list was attached, deleting null does nothing.
TFDlgBaseProfile::~TFDlgBaseProfile() {
    // The list grid's dataset belongs to the window.
    TDataSet* leaf = LeafGridDataSource->DataSet();
    LeafGridDataSource->SetDataSet(nullptr);
    delete leaf;
    SetDataSourceToOwner(this, nullptr);
}

// A negative page puts the label on the window itself, any other on the folder. The tag carries
// the page number that the folder's paging goes by.
TfcLabel* TFDlgBaseProfile::AddLabel(int page, const char* name, const AnsiString& caption, int left, int top) {
    TWinControl* parent = page < 0 ? static_cast<TWinControl*>(this) : Folio1;
    auto* label = MakeCaptioned<TfcLabel>(parent, name, caption, left, top);
    label->SetTag(page);
    return label;
}

// The label's name is the edit's name with its first letter replaced by "l", so "eStreet" gets
// "lStreet"; the name must therefore not be empty. The label sits 4 pixels lower to line up with
// the text in the edit. With left 12 and the usual label width of 110 the edit starts at 122.
TfcDbEdit* TFDlgBaseProfile::AddEdit(int page, const char* name, const AnsiString& label, const char* field,
                                     int left, int top, int width, int labelWidth) {
    TfcLabel* caption = AddLabel(page, (AnsiString("l") + (name + 1)).c_str(), label, left, top + 4);
    auto* edit = Place<TfcDbEdit>(Folio1, this, name, page, left + labelWidth, top, width, 22);
    edit->SetDataField(field);
    // The caption's underlined letter takes the user to the edit.
    caption->SetFocusControl(edit);
    return edit;
}

// Laid out and named like AddEdit, but with the checking editor, whose knob follows the kind of
// value.
TfcDbEditScroll* TFDlgBaseProfile::AddValueEdit(int page, const char* name, const AnsiString& label,
                                                const char* field, TKnopkaKind kind, int left, int top, int width,
                                                int labelWidth) {
    TfcLabel* caption = AddLabel(page, (AnsiString("l") + (name + 1)).c_str(), label, left, top + 4);
    auto* edit = Place<TfcDbEditScroll>(Folio1, this, name, page, left + labelWidth, top, width, 22);
    edit->SetDataField(field);
    // Lets the user clear the value; an empty box would otherwise be subject to the check as well.
    edit->SetAllowEmpty(true);
    edit->SetKnopkaKind(kind);
    caption->SetFocusControl(edit);
    return edit;
}

// The height of 40 is provisional. It is adjusted once the paragraphs are in, because it depends
// on how they wrap at the given width.
TfcParagraph* TFDlgBaseProfile::AddNote(int page, const char* name, std::initializer_list<const char*> texts,
                                        int left, int top, int width) {
    auto* note = Place<TfcParagraph>(Folio1, this, name, page, left, top, width, 40);
    for (const char* text : texts) note->Lines()->Add(text);
    note->SetJustifyHeight();
    return note;
}

// Boxes run down each column first: with perColumn 4, box 5 falls in column 1, row 1, so it stands
// one columnWidth to the right and 24 pixels down. perColumn must not be zero, as it divides the
// index. Without captions the returned list is empty and no master is made.
std::vector<TControl*> TFDlgBaseProfile::AddFlagChecks(int page, const char* prefix, const char* field,
                                                       const std::vector<AnsiString>& captions, int left, int top,
                                                       int perColumn, int columnWidth, int checkWidth) {
    if (checkWidth <= 0) checkWidth = columnWidth - 8;
    std::vector<TControl*> checks;
    TfcDbMasterCheck* master = nullptr;
    for (int i = 0; i < int(captions.size()); ++i) {
        const AnsiString name = AnsiString(prefix) + IntToStr(i);
        const int l = left + (i / perColumn) * columnWidth, t = top + (i % perColumn) * 24;
        JChainCheck* check = nullptr;
        if (!master) {
            master = Place<TfcDbMasterCheck>(Folio1, this, name.c_str(), page, l, t, checkWidth, 20);
            // Only the master is bound to the field; the others reach it through SetMasterCheck,
            // so one integer holds all the boxes.
            master->SetDataField(field);
            check = master;
        } else {
            auto* slave = Place<TfcDbSlaveCheck>(Folio1, this, name.c_str(), page, l, t, checkWidth, 20);
            slave->SetMasterCheck(master);
            check = slave;
        }
        // The position of a caption decides its bit, so the order of captions is part of the
        // stored data: moving one would change the meaning of values already saved. Caption 3, for
        // example, stands for the bit worth 8.
        check->SetBitNumber(i);
        check->SetCaption(captions[size_t(i)]);
        // Links the box before to this one, forming a chain in caption order. The cast holds
        // because the list receives nothing but chain checks.
        if (!checks.empty()) static_cast<JChainCheck*>(checks.back())->SetNextCheck(check);
        checks.push_back(check);
    }
    return checks;
}

// Follows the naming and label layout of AddEdit; the knob drops the list of items.
TfcDbStringCombo* TFDlgBaseProfile::AddPickEdit(int page, const char* name, const AnsiString& label,
                                                const char* field, int left, int top, int width, int labelWidth) {
    TfcLabel* caption = AddLabel(page, (AnsiString("l") + (name + 1)).c_str(), label, left, top + 4);
    auto* combo = Place<TfcDbStringCombo>(Folio1, this, name, page, left + labelWidth, top, width, 22);
    combo->SetDataField(field);
    combo->SetKnopkaKind(knopPickString);
    caption->SetFocusControl(combo);
    return combo;
}

TfcButton* TFDlgBaseProfile::AddListEditButton(int page, const char* name, const char* field, TControl* beside) {
    // An edit with a knob stands in a frame of its own on the page: the button goes beside the frame.
    const TControl* box = beside;
    while (box->Parent() && box->Parent() != Folio1) box = box->Parent();
    // The button takes its place from the outermost box found by the climb, 8 pixels to its right
    // and one pixel higher. The control given must already stand on the folder, or the climb ends
    // at some other ancestor.
    auto* button = people_detail::PlaceLowButton(Folio1, this, name, "Edit", box->Left() + box->Width() + 8,
                                                 box->Top() - 1, 60);
    button->SetTag(page);
    button->SetHint("Edit the list");
    button->SetShowHint(true);
    // Copied into a string because the handler runs long after this call, when the caller's
    // character pointer may no longer be valid.
    const AnsiString fieldName = field;
    // The field is looked up at each click, and a click does nothing when the record set is
    // missing or the field is not a pick field.
    button->OnClick = [this, fieldName](TObject*) {
        if (auto* pick = fRecordSet ? dynamic_cast<TPickField*>(fRecordSet->FindField(fieldName)) : nullptr)
            pick->EditItems();
    };
    return button;
}

// The names replace the whole list, so "Contact" has to be among them to keep its title. The
// controls are matched to the pages afterwards, when the new pages exist.
void TFDlgBaseProfile::SetPages(const TStrings& names) {
    Folio1->SetPageNames(names);
    Folio1->DoControlOnPage();
}

// The shift is relative to where the controls stand, so a second call would move them again. With
// a title offset of 10 and a title height of 24 it is 10 + 24 + 6 - 34 = 6, and a row laid out at
// 34 ends at 40.
void TFDlgBaseProfile::PlacePagesBelowTitles() {
    // The titles hang from the folder's top; the first row keeps a gap of 6 pixels below them.
    const int by = Folio1->LabOffsetVert() + Folio1->LabHeight() + 6 - kPageTop;
    for (int i = 0; i < Folio1->ControlCount(); ++i) {
        TControl* c = Folio1->Controls(i);
        // The titles are children of the folder too and must stay, as the shift is measured from
        // them. Only direct children are moved; whatever lies inside a frame travels with it.
        if (!dynamic_cast<TFolioLabel*>(c)) c->SetTop(c->Top() + by);
    }
}

// The base class resets first, so the values set here are the ones that remain. A closed or absent
// record set counts as 0 records.
void TFDlgBaseProfile::ResetReport() {
    TFDlgBaseFind::ResetReport();
    Report.RecordCount = fRecordSet && fRecordSet->Active() ? fRecordSet->RecordCount() : 0;
    Report.HeaderFilter = ftAlpha;
}

// Nothing is printed without a person table or an open diary, yet the answer is still true. The
// table has to be given through SetPersonTable beforehand.
bool TFDlgBaseProfile::FillReport(TStrings&, TPrintStrings& text, char separator) {
    if (fTable && TDM_Base::IsDiaryOpen()) fTable->PrintRecord(&text, separator);
    return true;
}

// Accepts the field and leaves its text unchanged; a derived profile overrides it to alter a value
// or refuse the record.
bool TFDlgBaseProfile::HtmlValue(TField*, AnsiString&) {
    return true;
}

// With no record set or with the diary closed, both the page and the link keep what the caller put
// in them.
void TFDlgBaseProfile::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    if (!fRecordSet || !TDM_Base::IsDiaryOpen()) return;
    TField* name1 = fRecordSet->FindField("Name1");
    TField* name2 = fRecordSet->FindField("Name2");
    // The record passes the letter filter by its name fields.
    TScopedHook<std::function<bool(TField*, AnsiString&)>> values(
        Exporthtml::OnAskLookup, [this, name1, name2](TField* field, AnsiString& value) {
            // The derived profile is asked first and may refuse. After that the two name fields
            // also need the letter filter to answer 1, while other fields pass.
            if (!HtmlValue(field, value)) return false;
            return (field != name1 && field != name2) || AlphaFilterTest() == 1;
        });
    // The hook above has to be in place during this call, since it is the export that asks it for
    // the values.
    ExportNeighbour().RecordToHTML(fRecordSet, page, name1);
    link = FULL_NAME(name1, name2);
}

// A page of all records, or a person without a name, keeps the base name. For one person,
// "page.htm" and "Ann Lee" give "page Ann Lee.htm".
AnsiString TFDlgBaseProfile::PageFileName() {
    const AnsiString base = TFDlgBaseFind::PageFileName();
    const AnsiString name = Report.RecordsChosen == oaAll ? AnsiString() : PersonName();
    return name.empty() ? base : InsertBeforeExt(base, " " + name);
}

AnsiString TFDlgBaseProfile::PersonName() {
    if (!fRecordSet || !fRecordSet->Active()) return AnsiString();
    return FULL_NAME(fRecordSet->FindField("Name1"), fRecordSet->FindField("Name2"));
}

// Name order 1 tests the last name, any other order the first name. When the field cannot be
// found, an empty text is matched instead.
Byte TFDlgBaseProfile::AlphaFilterTest() {
    TField* name = fRecordSet ? fRecordSet->FindField(TDM_Base::GetNameOrder() == 1 ? "Name2" : "Name1") : nullptr;
    return MatchAlphaFilter(name ? name->AsString() : AnsiString());
}

void TFDlgBaseProfile::PageChanged(int newPage) {
    TFDlgBaseFind::PageChanged(newPage);
    // A search text typed for the list of the page just left would not fit the new one.
    Locator->SetText("");
}

// The first page is brought up before the focus moves, because the address box stands on it and a
// control on a hidden page cannot take the focus. CanFocus covers the remaining cases, in which
// SetFocus would raise an error.
void TFDlgBaseProfile::NewRecord() {
    Folio1->MovePages(0);
    if (eAddr->CanFocus()) eAddr->SetFocus();
}

void TFDlgBaseProfile::DoBeforePost(TDataSet* dataSet) {
    TFDlgBaseFind::DoBeforePost(dataSet);
    // The postcode list offers to learn an address only while the user was typing one.
    TWinControl* focused = ActiveControl();
    const bool address = focused && (focused == eAddr || focused == eStreet || focused == eTown ||
                                     focused == eCounty || focused == ePostCode);
    // Assigned on every post, true or false, so an answer from an earlier post is never carried
    // over.
    if (TbZip) TbZip->AddressEditing = address;
}

// The flag is lowered last, once the base class and the pictures have dealt with the post.
void TFDlgBaseProfile::DoAfterPost(TDataSet* dataSet) {
    TFDlgBaseFind::DoAfterPost(dataSet);
    ShowImagesAfterPost();
    if (TbZip) TbZip->AddressEditing = false;
}

// The pictures belong to the record, so they are shown anew each time another one becomes current.
void TFDlgBaseProfile::DoAfterScroll(TDataSet* dataSet) {
    TFDlgBaseFind::DoAfterScroll(dataSet);
    ShowImages();
}

// The record is posted first so that an address just typed is the one used; if posting fails, no
// mail is started. A record set lacking one of the three fields gives the error message instead.
void TFDlgBaseProfile::eSendMailClick(TObject*) {
    if (!fRecordSet || !Dat::Post(fRecordSet)) return;
    TField* email = fRecordSet->FindField("Email");
    TField* name1 = fRecordSet->FindField("Name1");
    TField* name2 = fRecordSet->FindField("Name2");
    if (!email || !name1 || !name2) {
        ErrorMsg("Error PF-001");
        return;
    }
    SendEmail(FormatEmailAddr(name1->AsString(), name2->AsString(), email->AsString()), "", "", nullptr);
}

void TFDlgBaseProfile::EditPostCodesClick(TObject*) {
    // The list opens on the postcode as typed, even while the postcode box still holds it.
    if (Dat::IsEdit(fRecordSet)) fRecordSet->UpdateRecord();
    TField* postcode = fRecordSet ? fRecordSet->FindField("PoCo") : nullptr;
    AdminNeighbour().ShowPostCodes(postcode ? postcode->AsString() : AnsiString());
}

// A null field means there is no picture to manage, and the call ends quietly. Otherwise the
// pictures are shown again even if nothing was changed, as no result is asked for.
void TFDlgBaseProfile::OpenImageManager(TImageField* field) {
    if (!field) return;
    ShowImageManager(field);
    ShowImages();
}
