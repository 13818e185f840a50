/*
 * Lets the user put together a mailing list from the e-mail addresses of pupils and instructors,
 * and keeps such lists as .lst files. The grid on the left supplies a row, StoreChoice turns it
 * into a formatted address, and Include adds it to the caller's TMailList, which the virtual list
 * box on the right only displays. Changes to the list must therefore be followed by ListChanged,
 * and by SetListModified so that the save commands match. Printing and export serve both sides,
 * with the ListOutput flag telling which one is meant. OK saves the list and closes, while a
 * double click returns a single address without saving.
 */
#include "people/pickemail.h"

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_filter.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/menus.h"
#include "shell/baseprint.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

using people_detail::Place;

namespace {

// Shared by the printed name column and the name field of the HTML table, so both outputs of the
// list have the same room for names.
constexpr int kNameWidth = 41;
const char* const kSection = "FPickEmail";

// The display name and the address of a list entry: "\"Name\" <address>" or a bare address.
void SplitEntry(const AnsiString& entry, AnsiString& name, AnsiString& address) {
    const std::size_t open = entry.rfind('<');
    if (open == AnsiString::npos || entry.empty() || entry.back() != '>') {
        name.clear();
        address = Trim(entry);
        return;
    }
    address = Trim(entry.substr(open + 1, entry.size() - open - 2));
    name = Trim(entry.substr(0, open));
    // The size test keeps a name that is one lone quote, which would otherwise count as both the
    // opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
}

// The longest address the input box takes, and the width of the address column in the list's
// report and HTML table; 60 applies when the field is missing or has no size.
int EmailSize(TField* email) {
    return email && email->Size() > 0 ? email->Size() : 60;
}

} // namespace

// Judges the trimmed name but does not hand it back, so a caller has to trim again before building
// the file name. The reason is written only when the result is false.
bool ValidMailListName(const AnsiString& name, AnsiString& why) {
    const AnsiString plain = Trim(name);
    if (plain.empty()) {
        why = "Please type a name for the Mailing List";
        return false;
    }
    bool bad = plain.find("..") != AnsiString::npos;
    // Taken as unsigned, because bytes above 127 could be negative as plain char and would then
    // pass for control characters.
    for (unsigned char c : plain)
        if (c < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c)) bad = true;
    if (bad) {
        why = "A Mailing List name is a file name: it cannot hold \\ / : * ? \" < > |, \"..\" or control characters";
        return false;
    }
    return true;
}

// The list stays the caller's: the form keeps a pointer, edits it in place and does not delete it.
// Build must come first, since the calls after it use the list box, the save button and the save
// action that it makes.
TFPickEmail::TFPickEmail(TComponent* owner, TMailList* list, const AnsiString& pupSID)
    : TFPickPUP(owner, pupSID), MailList(list) {
    Build();
    InitPicker();
    Preselect(0, pupSID);
    MList->SetCount(MailList->Count());
    // An empty list starts from the list used last.
    if (MailList->Count() == 0) {
        const AnsiString last = Lif ? Lif->rStr(kSection, "MList", "Default") : AnsiString("Default");
        // The extension is stripped and put back, so the stored name works with or without one.
        // ListChanged is needed because the count set above was that of the empty list.
        if (!last.empty() && MailList->LoadList(RemoveFileExt(last) + ".lst")) ListChanged();
    }
    // What was passed in or just loaded is the starting point, so saving stays disabled until the
    // user changes something.
    SetListModified(false);
    ShowListName();
}

TFPickEmail::~TFPickEmail() {
    if (Lif && MailList) Lif->wStr(kSection, "MList", MailList->FileName);
    // The list box belongs to the form and outlives this destructor's body, while its handler
    // reads MailList through this object; unhooking it stops late requests for rows.
    MList->OnData = nullptr;
}

void TFPickEmail::Build() {
    SetName("FPickEmail");
    SetCaption("Mailing list");
    Head1->SetCaption("Mailing list");
    HelpTopic->SetCaption("Help on Mailing List");
    TStringList pages;
    pages.Add("Pupils");
    pages.Add("Contact Info");
    InternalLinks->SetPageNames(pages);
    SetClientWidth(1080);

    Locator->SetEmptyTextLabel("Search name or e-mail");
    RadioPup = Place<TfcRadio>(this, this, "RadioPup", 0, 8, 456, 80, 20);
    RadioPup->SetCaption("Pupils");
    RadioPup->SetRadioGroup(1);
    RadioPup->SetSelected(true);
    RadioPup->OnClick = [this](TObject* s) { RadioPupClick(s); };
    RadioOvu = Place<TfcRadio>(this, this, "RadioOvu", 0, 92, 456, 100, 20);
    RadioOvu->SetCaption("Instructors");
    RadioOvu->SetRadioGroup(1);
    RadioOvu->WRadioIndex(1);
    RadioOvu->OnClick = [this](TObject* s) { RadioOvuClick(s); };

    Grid->SetWidth(430);
    Grid->SetHeight(380);
    Grid->Columns()->Clear();
    // The first column shows two fields joined by the semicolon. BindSource sets the same two
    // widths again, so a change here has to be made there as well.
    for (auto [field, title, width] : {std::tuple{"Name1;Name2", "Name", 154}, std::tuple{"Email", "E-mail address", 248}}) {
        TGdbColumn* col = Grid->Columns()->Add();
        col->SetFieldName(field);
        col->Title()->SetCaption(title);
        col->SetWidth(width);
    }
    Grid->OnDblClick = [this](TObject* s) { GridDblClickEmail(s); };
    fcHelp1 = MakeCaptioned<TfcLabel>(this, "fcHelp1", "Double click to select a single e-mail address", 8, 484);
    bEditEmail = new TActiveLabel(this);
    bEditEmail->SetName("bEditEmail");
    bEditEmail->SetParent(this);
    bEditEmail->SetAutoSize(true);
    bEditEmail->SetCaption("Edit E-mail Address");
    bEditEmail->SetLeft(300);
    bEditEmail->SetTop(458);
    bEditEmail->OnClick = [this](TObject* s) { bEditEmailClick(s); };

    // The four moving buttons between the two lists.
    struct {
        // A reference to the form's own member, so the loop below stores each new button where the
        // rest of the class finds it.
        TfcToolBtn*& slot;
        const char* name;
        TDlgToolGlyph glyph;
        const char* hint;
        void (TFPickEmail::*click)(TObject*);
    } moves[] = {{IncAll, "IncAll", dtgLast, "Include All", &TFPickEmail::IncAllClick},
                 {IncOne, "IncOne", dtgNext, "Include Selected - Ins Key", &TFPickEmail::aInsExecute},
                 {ExlOne, "ExlOne", dtgPrior, "Exclude Selected - Del Key", &TFPickEmail::aDelExecute},
                 {ExlAll, "ExlAll", dtgFirst, "Exclude All", &TFPickEmail::ExlAllClick}};
    int top = 150;
    for (auto& m : moves) {
        m.slot = MakeDlgToolBtn(this, this, m.name, m.glyph, m.hint, 446, top);
        // The method pointer is copied into the handler, because the table is local to Build and
        // is gone by the time of a click.
        m.slot->OnClick = [this, click = m.click](TObject* s) { (this->*click)(s); };
        top += 40;
    }

    // The mailing list: its name and file menus, the save button, the list and its outputs.
    BtnMailLists = new TActiveLabel(this);
    BtnMailLists->SetName("BtnMailLists");
    BtnMailLists->SetParent(this);
    BtnMailLists->SetAutoSize(true);
    BtnMailLists->SetCaption("Mailing List:");
    BtnMailLists->SetMenuButton(true);
    BtnMailLists->SetLeft(486);
    BtnMailLists->SetTop(74);
    BtnMailLists->OnPopup = [this](TObject*, TStrings* list, TPopupAlignment&) {
        MailListNames(*list);
        // Rebuilt at each opening of the menu, so that the index of the clicked item refers to the
        // names just shown, even if files have come or gone since the last time.
        fShownListNames.clear();
        for (int i = 0; i < list->Count(); ++i) fShownListNames.push_back(list->Strings(i));
    };
    // The item's caption may carry a hot-key mark; the name is the one shown at the item's place.
    BtnMailLists->MenuItemClick = [this](TMenuItem* item, const AnsiString&) {
        const int index = item ? item->MenuIndex() : -1;
        if (index >= 0 && index < int(fShownListNames.size())) BtnMailListsMenuItemClick(fShownListNames[index]);
    };
    bMailListFile = new TActiveLabel(this);
    bMailListFile->SetName("bMailListFile");
    bMailListFile->SetParent(this);
    bMailListFile->SetAutoSize(true);
    bMailListFile->SetCaption("File");
    bMailListFile->SetMenuButton(true);
    bMailListFile->SetLeft(486);
    bMailListFile->SetTop(46);
    bMailListFile->OnPopup = [](TObject*, TStrings* list, TPopupAlignment&) {
        list->Add("New");
        list->Add("Duplicate");
        list->Add("Delete");
    };
    bMailListFile->MenuItemClick = [this](TMenuItem* item, const AnsiString&) {
        // Goes by position, so the cases must keep the order in which OnPopup adds the items;
        // Delete takes the default branch.
        switch (item->MenuIndex()) {
        case 0: MailingList_NewClick(item); break;
        case 1: MailingList_DupClick(item); break;
        default: MailingList_DelClick(item); break;
        }
    };
    bMailListSave = Place<TfcButton>(this, this, "bMailListSave", 0, 520, 38, 97, 33);
    bMailListSave->SetCaption("Save");
    bMailListSave->OnClick = [this](TObject* s) { MailingList_SaveClick(s); };
    bAdd = Place<TfcButton>(this, this, "bAdd", 0, 622, 38, 97, 33);
    bAdd->SetCaption("Add");
    bAdd->OnClick = [this](TObject* s) { bAddClick(s); };

    MList = Place<TfcListBox>(this, this, "MList", 0, 486, 100, 360, 350);
    MList->SetVirtualData(true);
    MList->SetItemHeight(16);
    // The box holds no strings of its own and asks for a row's text when it needs it. The range
    // check gives an empty text when its count is briefly ahead of the list, as between a deletion
    // and ListChanged.
    MList->OnData = [this](TWinControl*, int index, AnsiString& data) {
        data = index >= 0 && index < MailList->Count() ? MailList->Strings(index) : AnsiString();
    };
    struct {
        TfcToolBtn*& slot;
        const char* name;
        TDlgToolGlyph glyph;
        const char* hint;
        void (TFCodePrint::*click)(TObject*);
    } outputs[] = {{PrintBtn2, "PrintBtn2", dtgPrint, "Print the Mailing List", &TFCodePrint::OnePrintClick},
                   {HtmlBtn2, "HtmlBtn2", dtgHtml, "Export the Mailing List to HTML", &TFCodePrint::OneHtmlClick},
                   {ExportMsWord2, "ExportMsWord2", dtgWord, "Export the Mailing List to MS Word",
                    &TFCodePrint::OneMswordClick},
                   {ExportMsExcel2, "ExportMsExcel2", dtgExcel, "Export the Mailing List to MS Excel",
                    &TFCodePrint::OneExcelClick}};
    int left = 728;
    for (auto& o : outputs) {
        o.slot = MakeDlgToolBtn(this, this, o.name, o.glyph, o.hint, left, 40);
        o.slot->OnClick = [this, click = o.click](TObject* s) {
            // Set before the print method runs, since the report methods further down look at this
            // flag to choose between the list and the grid. It keeps its value until another
            // output button is clicked.
            ListOutput = true;
            (this->*click)(s);
        };
        left += 30;
    }
    // The grid's outputs on the top bar.
    for (auto [button, click] : {std::pair{PrintBtn, &TFCodePrint::OnePrintClick},
                                 std::pair{HtmlBtn, &TFCodePrint::OneHtmlClick},
                                 std::pair{ExportMsWord, &TFCodePrint::OneMswordClick},
                                 std::pair{ExportMsExcel, &TFCodePrint::OneExcelClick}})
        if (button)
            button->OnClick = [this, click](TObject* s) {
                ListOutput = false;
                (this->*click)(s);
            };

    // The keys of the list commands.
    auto* actions = new TActionList(this);
    actions->SetName("ActionList1");
    struct {
        TAction*& slot;
        const char* name;
        TShortCut key;
        void (TFPickEmail::*run)(TObject*);
    } keyed[] = {{aIns, "aIns", ShortCut(VK_INSERT, 0), &TFPickEmail::aInsExecute},
                 {aDel, "aDel", ShortCut(VK_DELETE, 0), &TFPickEmail::aDelExecute},
                 {aMailListSave, "aMailListSave", ShortCut('S', ssCtrl), &TFPickEmail::MailingList_SaveClick}};
    // Insert and Delete run the same methods as the include and exclude buttons, and Ctrl+S the
    // same one as Save. The actions are kept in members because SetListModified switches the save
    // action on and off.
    for (auto& k : keyed) {
        k.slot = new TAction(this);
        k.slot->SetName(k.name);
        k.slot->SetShortCut(k.key);
        k.slot->OnExecute = [this, run = k.run](TObject* s) { (this->*run)(s); };
        k.slot->SetActionList(actions);
    }

    BtnOK->SetCaption("Select List");
    BtnOK->SetLeft(640);
    BtnOK->SetTop(490);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClickEmail(s); };
    CancelBtn->SetLeft(748);
    CancelBtn->SetTop(490);
}

void TFPickEmail::InitPicker() {
    TFPickPUP::InitPicker();
    SetHelpTopic("Q_8110-Mailing_List.htm");
}

// Looks the e-mail field up again in the dataset now bound, as a field pointer from the previous
// one would not belong to the rows shown. It may be null, which the users of fEmail check for.
void TFPickEmail::BindSource() {
    TFPickPUP::BindSource();
    TDataSet* ds = ListDataSet();
    fEmail = ds ? ds->FindField("Email") : nullptr;
    // The base lays out its own three columns; these are the two of this list.
    if (Grid->Columns()->Count() >= 2) {
        (*Grid->Columns())[0]->SetWidth(154);
        (*Grid->Columns())[1]->SetWidth(248);
    }
}

// Returns an empty text for a closed or empty dataset, a missing field and a null or blank value
// alike, so that callers need just one test before they offer to enter an address.
AnsiString TFPickEmail::RowEmail() const {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || !fEmail || fEmail->IsNull()) return AnsiString();
    return Trim(fEmail->AsString());
}

// The base runs first, because the names that go into the address are not filled in here. Without
// an e-mail the address is left empty rather than made of the name alone, and Include then ignores
// it.
void TFPickEmail::StoreChoice() {
    TFPickPUP::StoreChoice();
    const AnsiString email = RowEmail();
    ChosenAddress = email.empty() ? AnsiString() : FormatEmailAddr(Name1Text, Name2Text, email);
}

void TFPickEmail::RadioPupClick(TObject*) {
    SetInstructorMode(false);
}

void TFPickEmail::RadioOvuClick(TObject*) {
    SetInstructorMode(true);
}

// Writes the address through the main pupil or instructor table, then brings the lists up to date.
// False means that the input was cancelled or the record could not be edited or posted. True does
// not promise an address, since a blank text is stored too; callers still have to cope with an
// empty ChosenAddress.
bool TFPickEmail::EditEmail() {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    AnsiString text = RowEmail();
    if (!InputString(text, "E-mail address", HelpKeyword(), EmailSize(fEmail))) return false;
    // Fixes the ID of the current row before the tables are moved and refreshed; the searches
    // below rely on it.
    StoreChoice();
    text = Trim(text);
    if (InstructorMode()) {
        if (!TbOvu) return false;
        TbOvu->SelectInstructor(ChosenOvuID);
        if (!TbOvu->LocateOvuID(ChosenOvuID) || !TbOvu->Edit(false)) return false;
        TbOvu->Email->SetAsString(text);
        if (!TbOvu->Post(false)) return false;
        if (DMF) DMF->RefreshOvuList();
        // The list's own copy of the instructors reads the new address.
        if (ds != TbOvu->DataSet()) {
            ds->Refresh();
            // Returns to the edited person after the refresh, because the StoreChoice at the end
            // reads whichever row is current.
            ds->Locate("OvuID", Variant(ChosenOvuID), TLocateOptions());
        }
    } else {
        if (!TbPup) return false;
        TbPup->SelectPupil(ChosenPupSID);
        if (!TbPup->Edit(false)) return false;
        TbPup->Email->SetAsString(text);
        if (!TbPup->Post(false)) return false;
        if (DMF) DMF->RefreshPupList();
        if (ds != TbPup->DataSet()) {
            ds->Refresh();
            ds->Locate("SID", Variant(ChosenPupSID), TLocateOptions());
        }
    }
    // Run a second time so that ChosenAddress is made from the new e-mail instead of the one
    // before the edit.
    StoreChoice();
    return true;
}

void TFPickEmail::bEditEmailClick(TObject*) {
    EditEmail();
}

void TFPickEmail::SetListModified(bool on) {
    fListModified = on;
    bMailListSave->SetEnabled(on);
    aMailListSave->SetEnabled(on);
}

// The box learns the number of rows only from here. The repaint matters when another list of the
// same length is loaded, where the count alone shows no difference.
void TFPickEmail::ListChanged() {
    MList->SetCount(MailList->Count());
    MList->Invalidate();
}

void TFPickEmail::ShowListName() {
    AnsiString caption = BtnMailLists->Caption();
    // Cuts off the name shown before: "Mailing List: Default" becomes "Mailing List" and then gets
    // the current name. Without the cut, names would pile up in the caption.
    const std::size_t colon = caption.find(':');
    if (colon != AnsiString::npos) caption.resize(colon);
    BtnMailLists->SetCaption(caption + ": " + RemoveFileExt(MailList->FileName));
}

// A negative index from Add means nothing to select. A valid index with an unchanged count is
// taken as an entry already present: it is selected, but the list is not marked as modified.
void TFPickEmail::Include(const AnsiString& address) {
    if (address.empty()) return;
    const int before = MailList->Count();
    const int index = MailList->Add(address);
    if (index < 0) return;
    if (MailList->Count() != before) {
        SetListModified(true);
        ListChanged();
    }
    MList->SetItemIndex(index);
}

void TFPickEmail::aInsExecute(TObject*) {
    // A row without an address opens the input box first; cancelling it leaves the list as it was.
    if (RowEmail().empty() && !EditEmail()) return;
    StoreChoice();
    Include(ChosenAddress);
}

void TFPickEmail::IncAllClick(TObject*) {
    TDataSet* ds = ListDataSet();
    if (!ds || !ds->Active() || !fEmail) return;
    TAutoBusy busy;
    // Keeps the grid from following the cursor through the whole dataset; the loop has no early
    // exit, so EnableControls is reached. The cursor ends on the first row, not on the one
    // selected before.
    ds->DisableControls();
    const int before = MailList->Count();
    TField* name1 = ds->FindField("Name1");
    TField* name2 = ds->FindField("Name2");
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // People without an address are passed over silently, unlike in aInsExecute, which asks
        // for one.
        if (fEmail->IsNull() || Trim(fEmail->AsString()).empty()) continue;
        MailList->Add(FormatEmailAddr(name1 ? name1->AsString() : AnsiString(), name2 ? name2->AsString() : AnsiString(),
                                      Trim(fEmail->AsString())));
    }
    ds->First();
    ds->EnableControls();
    if (MailList->Count() != before) SetListModified(true);
    ListChanged();
}

void TFPickEmail::aDelExecute(TObject*) {
    const int index = MList->ItemIndex();
    if (index < 0 || index >= MailList->Count()) return;
    MailList->Delete(index);
    SetListModified(true);
    ListChanged();
    // Keeps the selection at the same place so that Del can be pressed repeatedly. Deleting index
    // 4 of five entries leaves four, and min(4, 3) selects the new last one.
    if (MailList->Count() > 0) MList->SetItemIndex(std::min(index, MailList->Count() - 1));
}

void TFPickEmail::ExlAllClick(TObject*) {
    // Leaves early so that clearing an already empty list does not enable saving.
    if (MailList->Count() == 0) return;
    MailList->Clear();
    SetListModified(true);
    ListChanged();
}

void TFPickEmail::bAddClick(TObject*) {
    AnsiString text;
    if (!InputString(text, "E-mail address", HelpKeyword(), EmailSize(fEmail))) return;
    // Typed text goes in as it stands, without a display name; SplitEntry later reads such an
    // entry as a bare address. Blank input is dropped by Include.
    Include(Trim(text));
}

// ---- Mailing list files ----

void TFPickEmail::MailListNames(TStrings& names) {
    TStringList files;
    ScanFiles(files, PathMailingList(), "lst");
    // With no list files yet, the list being edited is written out as Default.lst and counts as
    // saved from then on, which gives the menu an entry to show.
    if (files.Count() == 0) {
        MailList->SaveList("Default.lst");
        ShowListName();
        SetListModified(false);
        files.Add("Default.lst");
    }
    files.Sort();
    for (int i = 0; i < files.Count(); ++i) names.Add(RemoveFileExt(files[i]));
}

void TFPickEmail::BtnMailListsMenuItemClick(const AnsiString& name) {
    // The menu shows names without extension, so it is added back here. After a failed load the
    // display and the modified state stay as they are.
    if (!MailList->LoadList(name + ".lst")) return;
    ListChanged();
    ShowListName();
    SetListModified(false);
}

void TFPickEmail::SaveList() {
    if (MailList->FileName.empty()) {
        ForceDir(PathMailingList());
        AnsiString path = PathMailingList() + "Default.lst";
        // May change the path to one not yet taken, so the file name is extracted from it
        // afterwards instead of assuming Default.lst.
        GetUniqueFileName(path, true);
        MailList->SaveList(ExtractFile(path));
    } else {
        MailList->SaveList(MailList->FileName);
    }
    // Comes after the save because the caption is made from the list's FileName, which was empty
    // for a list not yet named.
    ShowListName();
    SetListModified(false);
}

void TFPickEmail::MailingList_SaveClick(TObject*) {
    SaveList();
}

// Serves New with clear set and Duplicate without it. The input, the name check and the search for
// an existing file all come before Clear, so a cancelled or refused name leaves the current
// entries untouched.
bool TFPickEmail::SaveUnderNewName(bool clear) {
    AnsiString name;
    if (!InputString(name, "Mailing List", HelpKeyword(), 29)) return false;
    AnsiString why;
    if (!ValidMailListName(name, why)) {
        Exclaim(why);
        return false;
    }
    const AnsiString file = Trim(name) + ".lst";
    if (FileExists(PathMailingList() + file)) {
        Exclaim("Mailing List with the same name already exists");
        return false;
    }
    if (clear) MailList->Clear();
    ForceDir(PathMailingList());
    MailList->SaveList(file);
    ListChanged();
    ShowListName();
    SetListModified(false);
    return true;
}

void TFPickEmail::MailingList_NewClick(TObject*) {
    SaveUnderNewName(true);
}

void TFPickEmail::MailingList_DupClick(TObject*) {
    if (MailList->FileName.empty()) {
        Exclaim("Mailing List is not loaded yet");
        return;
    }
    SaveUnderNewName(false);
}

void TFPickEmail::MailingList_DelClick(TObject*) {
    // When nothing was deleted, the list, its caption and its modified state are left alone.
    if (!MailList->DeleteList()) return;
    ListChanged();
    ShowListName();
    SetListModified(false);
}

// ---- Confirming ----

void TFPickEmail::BtnOKClickEmail(TObject*) {
    if (MailList->Count() == 0) {
        Exclaim("Mailing List is empty");
        return;
    }
    // Saves even an unmodified list, and before the modal result is set, so a confirmed list has
    // been passed to its file by the time the caller goes on.
    SaveList();
    SetModalResult(mrOk);
}

void TFPickEmail::GridDblClickEmail(TObject*) {
    if (RowEmail().empty() && !EditEmail()) return;
    StoreChoice();
    if (ChosenAddress.empty()) return;
    // The single address replaces the whole list, and dropping the name keeps it from passing for
    // the list file loaded earlier. Nothing is saved on this way out.
    MailList->FileName.clear();
    MailList->Clear();
    MailList->Add(ChosenAddress);
    ListChanged();
    SetModalResult(mrOk);
}

// ---- Report ----

AnsiString TFPickEmail::ReportFileName() {
    // The two outputs have different file names, so exporting the list does not overwrite the
    // export of the grid.
    return ListOutput ? "Mailing_List2.htm" : "Mailing_List1.htm";
}

AnsiString TFPickEmail::ReportName() {
    return ListOutput ? "FMailing_List2" : "FMailing_List1";
}

void TFPickEmail::ResetReport() {
    if (!ListOutput) {
        TFPickPUP::ResetReport();
        return;
    }
    // Calls the print base directly and passes over the pupil picker's version, since the count
    // and filter heading wanted here are those of the mailing list, not of the grid.
    TFCodePrint::ResetReport();
    Report.RecordCount = MailList->Count();
    Report.HeaderFilter = ftNoFilt;
}

bool TFPickEmail::FillReport(TStrings& head, TPrintStrings& text, char separator) {
    TGdbColumns* cols = Grid->Columns();
    const AnsiString row = RowFormat(separator, "%s | %s ");
    if (!ListOutput) {
        TDataSet* ds = ListDataSet();
        if (!ds || !ds->Active()) return true;
        // The grid's report takes its widths from the columns, while the list's report below uses
        // kNameWidth and the e-mail size, having only plain strings to print.
        const int w0 = (*cols)[0]->RPrintSize(), w1 = (*cols)[1]->RPrintSize();
        text.AddTitle1(Format(row, {(*cols)[0]->Title()->PrintCaption1(w0, ' '), (*cols)[1]->Title()->PrintCaption1(w1, ' ')}));
        text.InitGrid(ds);
        text.StartGrid();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Rows that the alphabet filter does not pass are left out of the report, though the
            // loop visits them.
            if (AlphaFilterTest() != 1) continue;
            text.AddRow(Format(row, {(*cols)[0]->PrintText(w0, ' '), (*cols)[1]->PrintText(w1, ' ')}));
        }
        text.FinishGrid();
        return true;
    }
    (void)head;
    const int size = EmailSize(fEmail);
    text.AddTitle1(Format(row, {(*cols)[0]->Title()->PrintCaption1(kNameWidth, ' '),
                                (*cols)[1]->Title()->PrintCaption1(size, ' ')}));
    text.StartGrid();
    for (int i = 0; i < MailList->Count(); ++i) {
        AnsiString name, address;
        SplitEntry(MailList->Strings(i), name, address);
        text.AddRow(Format(row, {AlignString(name, kNameWidth, jaLeft),
                                 AlignString(address, size, jaLeft)}));
    }
    text.FinishGrid();
    return true;
}

void TFPickEmail::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    if (!ListOutput) {
        TFPickPUP::FillHtmlTemplate(page, link);
        return;
    }
    // The HTML export works on a dataset, so the entries are copied into a temporary one in
    // memory. Its fields must be in place before CreateDataSet, and being owned by the table they
    // go with it at the end of the method.
    TClientDataSet table(nullptr);
    auto* name = new TStringField(&table);
    name->SetFieldName("Name12");
    name->SetSize(kNameWidth);
    name->SetDataSet(&table);
    auto* email = new TStringField(&table);
    email->SetFieldName("Email");
    email->SetSize(EmailSize(fEmail));
    email->SetDataSet(&table);
    table.CreateDataSet();
    for (int i = 0; i < MailList->Count(); ++i) {
        AnsiString display, address;
        SplitEntry(MailList->Strings(i), display, address);
        table.Append();
        name->SetAsString(display);
        email->SetAsString(address);
        table.Post();
    }
    // Appending leaves the cursor on the last entry; this takes it back to the start for the
    // export.
    table.First();
    ExportNeighbour().TableToHTML(&table, page, nullptr);
}

// ---- Show function ----

bool PickEmailRecipients(TMailList& list, const AnsiString& pupSID) {
        // The picker works on the caller's list itself, so changes remain in it after Cancel too;
        // only the returned value tells whether the user confirmed.
        TFPickEmail picker(people_detail::ModalOwner(), &list, pupSID);
    return picker.ShowModal() == mrOk;
}
