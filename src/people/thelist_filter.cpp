// The filter panel at the foot of the filtered lists window: one box per condition of the page's list,
// each choice changing the filter module's filter at once; the links save the page's filter to a filter
// file, open one, pick one of the saved ones, or clear the page's filter.

#include <memory>

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_filter.h"
#include "data/dm_lesson.h"
#include "data/dat_fields.h"
#include "data/filt.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "platform/vcl/extctrls.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "people/motocat.h"
#include "people/people_util.h"
#include "people/thelist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "shell/dlg_input.h"
#include "shell/dlg_options.h"
#include "shell/dm_seam.h"
#include "data/dm_seam.h"

using people_detail::Place;

namespace {

// Full height of the unfolded panel. It has to hold the tallest pages, which have six boxes: the
// last box starts at 22 + 26 + 5 * 26 = 178 and ends at 200, so 18 pixels are left. A seventh row
// would end at 226 and need a higher panel.
constexpr int kPanelHeight = 218;
// Serves three ways: the strip that stays visible when the panel is folded, the offset of the
// links, and the offset of the first box.
constexpr int kTitleHeight = 22;
// The fold button: its picture's size and margins.
constexpr int kFoldSize = 18;

// The fold button's picture: a small chevron pointing down, drawn once.
TBitmap* FoldGlyph() {
    // Built on the first call and kept until the program ends, so callers borrow the pointer and
    // must not delete it.
    static std::unique_ptr<TBitmap> glyph;
    if (glyph) return glyph.get();
    // Background colour that is declared transparent further down. The chevron must be drawn in
    // another colour, or it would vanish with the background.
    constexpr TColor key = TColor(0x00FF00FF);
    glyph = std::make_unique<TBitmap>();
    glyph->SetSize(kFoldSize - 6, kFoldSize - 6);
    TCanvas& c = *glyph->Canvas();
    c.Brush()->SetColor(key);
    c.FillRect(TRect{0, 0, kFoldSize - 6, kFoldSize - 6});
    c.Brush()->SetColor(TColor(0x00404040));
    c.Pen()->SetColor(TColor(0x00404040));
    // The bitmap is 18 - 6 = 12 pixels square, so the corners must stay within 0 to 11. Changing
    // kFoldSize resizes the bitmap but does not scale these points.
    c.Polygon({{2, 4}, {9, 4}, {5, 8}});
    glyph->SetTransparentColor(key);
    glyph->SetTransparent(true);
    return glyph.get();
}
// The first line of the pupil's-lessons help; the pupil's name follows on a line of its own.
const char* const kPupilLessonsHelp = "/The lessons filter is set to pupil:";

// The caller owns the list. Where a call is written as *Items(...) inside an argument, the list is
// destroyed at the end of that statement, so a pointer to it must not be kept.
std::unique_ptr<TStringList> Items(std::initializer_list<const char*> texts) {
    auto list = std::make_unique<TStringList>();
    for (const char* t : texts) list->Add(t);
    return list;
}

// The list's dataset of the kind; null while closed.
TDataSet* ListSet(int kind) {
    // A kind other than the three tested below falls through to the pupil's lessons list, so a
    // page number of -1 gets that list rather than null.
    if (!DMF) return nullptr;
    TTableBase* list = kind == ListOvu           ? static_cast<TTableBase*>(DMF->OvuList)
                       : kind == ListLessons     ? static_cast<TTableBase*>(DMF->LessonList)
                       : kind == ListPup         ? static_cast<TTableBase*>(DMF->PupList)
                                                 : static_cast<TTableBase*>(DMF->PupilLessonList);
    return list ? list->DataSet() : nullptr;
}

// The item texts of an enumeration or pick field of the list (empty when it has none).
std::unique_ptr<TStringList> FieldItems(TDataSet* dataSet, const char* field) {
    // The result is a fresh copy that the caller owns. A null dataset or an unknown field leaves f
    // null, both casts then fail, and the list stays empty, so callers can dereference the result
    // without a test.
    auto items = std::make_unique<TStringList>();
    TField* f = dataSet ? dataSet->FindField(field) : nullptr;
    if (auto* e = dynamic_cast<JEnumField*>(f)) items->AddStrings(e->Items());
    else if (auto* p = dynamic_cast<TPickField*>(f)) {
        if (TStrings* list = p->RItems()) items->AddStrings(*list);
    }
    return items;
}

// Copies the diary's courses, so the caller may keep or change the list. Without a diary or a
// course list the result is empty, not null.
std::unique_ptr<TStringList> CourseNames() {
    auto names = std::make_unique<TStringList>();
    if (DM && DM->Diary)
        if (TStrings* courses = DM->Diary->RCourseList()) names->AddStrings(*courses);
    return names;
}

// The position of a name is its bit number in the category flags: Theory is 1, Manual 2, Automatic
// 4. The pupil category choice in FilterBoxClick writes 2 and 4 directly, so reordering or
// inserting names here would break it.
const TStringList& MotoCatNames() {
    static const std::unique_ptr<TStringList> names =
        Items({"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus"});
    return *names;
}

// The position is the bit number in the working days flags, from Monday as 1 to Sunday as 64.
// Seven bits fit the Byte that GetWeekDays works on.
const TStringList& DayNames() {
    static const std::unique_ptr<TStringList> names =
        Items({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
    return *names;
}

// The box reads its label, " = " and the names of the set flags joined by ","; no flags empty it.
void ShowFlags(JEditEmptyText* box, int flags, const TStrings& names) {
    // Flags of 6 with the category names give "Manual,Automatic". Bits beyond the last name are
    // ignored, so flags that hold nothing else show as a cleared box.
    AnsiString text;
    for (int i = 0; i < names.Count(); ++i)
        if (flags & (1 << i)) text += (text.empty() ? AnsiString() : AnsiString(",")) + names[i];
    pkfi::SetDisplayText(box, text, text.empty() ? fcClear : fcChosen);
}

// The file name the dialog answered with the page's extension: the dialog's default extension, which
// marks a name typed without one, goes first so that no empty extension is left behind.
AnsiString FilterFileName(const AnsiString& chosen, int page) {
    // With the marker, "Mine.errext" is first cut to "Mine" and then gets the page's extension.
    // The size test is strict, so a name consisting of the marker alone is not cut down to
    // nothing.
    AnsiString name = chosen;
    const AnsiString marker = ".errext";
    if (name.size() > marker.size() && name.compare(name.size() - marker.size(), marker.size(), marker) == 0)
        name.erase(name.size() - marker.size());
    return TDMF::SetFilterFileExt(name, page);
}

} // namespace

// Creates the controls in dependency order. The leaves come first because the rest are placed on
// them, and the saved fold state is applied last because folding needs both the full height and
// the fold button.
void TFTheList::BuildFilterPanel() {
    FLeafs1 = Place<TLeafs>(this, this, "FLeafs1", -1, 0, 440, Width(), kPanelHeight);
    FLeafs1->SetAlign(alBottom);
    FLeafs1->SetPageNames(*Items({"Instructors Filter", "Instructor's Lessons Filter", "Pupils Filter",
                                 "Pupil's Lessons Filter"}));
    // FilterFolded compares the panel's height with this value, so it must be set before the first
    // fold or unfold.
    fFilterHeight = kPanelHeight;
    FilterTitle = Place<TfcLabel>(FLeafs1, this, "FilterTitle", -1, 4, 3, Width() - 16 - kFoldSize - 4,
                                  kTitleHeight - 4);
    FilterTitle->SetAnchors(TAnchors(akLeft | akTop | akRight));
    FilterTitle->SetCaption("Pupils Filter");
    FilterTitle->Font()->SetStyle(fsBold);
    FilterTitle->SetHint("Click to fold or unfold the filter");
    FilterTitle->SetCursor(crHandPoint);
    FilterTitle->OnClick = [this](TObject* s) { CloseFilterClick(s); };
    // The fold button at the title's right end: pressed while the panel is folded.
    CloseFilter = new TfcToolBtn(this);
    CloseFilter->SetName("CloseFilter");
    CloseFilter->SetParent(FLeafs1);
    // The same -1 that the title and the links pass to Place where a box passes its page number.
    CloseFilter->SetTag(-1);
    CloseFilter->aGlyph()->SetTransparent(true);
    CloseFilter->aGlyph()->SetPicture(FoldGlyph());
    CloseFilter->SetBounds(Width() - 12 - kFoldSize, 2, kFoldSize, kFoldSize);
    CloseFilter->SetAnchors(TAnchors(akTop | akRight));
    CloseFilter->SetHint("Fold or unfold the filter");
    CloseFilter->SetShowHint(true);
    CloseFilter->OnClick = [this](TObject* s) { CloseFilterClick(s); };
    int left = 4;
    // The tuples carry the addresses of the member pointers, so the loop fills the members
    // themselves. A step of 72 for links 66 wide leaves gaps of 6, which puts the links at 4, 76,
    // 148 and 220.
    for (auto [slot, name, caption] : {std::tuple{&LFilters, "LFilters", "Filters"},
                                       std::tuple{&LSaveFilter, "LSaveFilter", "Save"},
                                       std::tuple{&LApplyFilter, "LApplyFilter", "Apply"},
                                       std::tuple{&LClearAll, "LClearAll", "Clear all"}}) {
        *slot = Place<TfcLink>(FLeafs1, this, name, -1, left, kTitleHeight + 4, 66, 18);
        (*slot)->SetCaption(caption);
        left += 72;
    }
    LFilters->OnClick = [this](TObject* s) { FiltersClick(s); };
    LSaveFilter->OnClick = [this](TObject* s) { SaveFilterClick(s); };
    LApplyFilter->OnClick = [this](TObject* s) { ApplyFilterClick(s); };
    LClearAll->OnClick = [this](TObject* s) { LClearAllClick(s); };

    // The boxes, one under the other, 16 pixels narrower than the panel.
    const int boxWidth = Width() - 16 - 8;
    // Makes one condition box on the given page. Row 0 starts at 22 + 26 = 48 and rows follow
    // every 26 pixels, which leaves 4 pixels between boxes 22 high. The handlers capture just the
    // window, so they outlive the locals of this method.
    const auto box = [&](int page, const char* name, const char* emptyText, const char* hint, int row) {
        auto* b = Place<TfcEditEllipsis>(FLeafs1, this, name, page, 4, kTitleHeight + 26 + row * 26, boxWidth, 22);
        // The part of this text before " = " is also the label that the report prints for the box,
        // so a new box should keep the "Label = value" form.
        b->SetEmptyTextLabel(emptyText);
        // The hint names the condition; the box shows it followed by " = " and the value.
        AnsiString label = emptyText;
        // "Grade = not set" is cut to "Grade", and with the hint "Any" the result is "Grade =
        // Any". An empty hint, as for the car model, leaves "Car Model = ".
        if (const size_t eq = label.find(" = "); eq != AnsiString::npos) label = label.substr(0, eq);
        b->SetHint(label + (hint && *hint ? AnsiString(" = ") + hint : AnsiString(" = ")));
        b->WCaret(cNoCaret);
        b->SetKnopkaKind(knopEllipsis);
        // The knob and the double click share one handler, which recognises the box by its sender
        // pointer.
        b->OnKnopkaClick = [this](TObject* s) { FilterBoxClick(s); };
        b->OnDblClick = [this](TObject* s) { FilterBoxClick(s); };
        return b;
    };
    eOvu_Active = box(ListOvu, "eOvu_Active", "Active = not set", "No", 0);
    eOvu_Grade = box(ListOvu, "eOvu_Grade", "Grade = not set", "Any", 1);
    eOvu_MotoCat = box(ListOvu, "eOvu_MotoCat", "Category = not set", "Any", 2);
    eOvu_WorkDays = box(ListOvu, "eOvu_WorkDays", "Working days = not set", "Any", 3);
    eOvu_CarModel = box(ListOvu, "eOvu_CarModel", "Car Model = not set", "", 4);
    eOvu_WorkZip = box(ListOvu, "eOvu_WorkZip", "Postcode = not set", "Any", 5);
    eOvu_WorkZip->SetCharCase(ecUpperCase);
    // This box has a class of its own, so the helper cannot make it. Its position repeats the
    // helper's formula for row 0, and the two must be changed together.
    eLsn_Period = Place<TfcEditPeriod>(FLeafs1, this, "eLsn_Period", ListLessons, 4, kTitleHeight + 26, boxWidth, 22);
    eLsn_Period->WDateFormat(dfSmall);
    // Like the other boxes, read-only and chosen through its knob or a double click (the period dialog).
    eLsn_Period->SetKnopkaKind(knopEllipsis);
    eLsn_Period->OnPeriodChanged = [this](TObject* s) { FilterBoxClick(s); };
    eLsn_Kind = box(ListLessons, "eLsn_Kind", "Kind = not set", "", 1);
    eLsn_Status = box(ListLessons, "eLsn_Status", "Status = not set", "", 2);
    eLsn_Course = box(ListLessons, "eLsn_Course", "Course = not set", "", 3);
    ePup_AllocPup = box(ListPup, "ePup_AllocPup", "Allocated pupils only = No", "No", 0);
    ePup_Waiting = box(ListPup, "ePup_Waiting", "Waiting list = No", "", 1);
    ePup_MotoCat = box(ListPup, "ePup_MotoCat", "Category = not set", "Any", 2);
    ePup_Status = box(ListPup, "ePup_Status", "Status = not set", "Any", 3);
    ePup_Course = box(ListPup, "ePup_Course", "Course = not set", "Any", 4);
    ePup_PostCode = box(ListPup, "ePup_PostCode", "Postcode = not set", "Any", 5);
    ePup_PostCode->SetCharCase(ecUpperCase);
    hPupFilter = Place<TfcParagraph>(FLeafs1, this, "hPupFilter", ListPupilLessons, 4, kTitleHeight + 26, boxWidth, 60);
    // Just the fixed first line is set here.
    hPupFilter->SetLines(*Items({kPupilLessonsHelp}));
    // The title is looked up by page number, so the names passed to SetPageNames must stand in the
    // order of the list pages.
    FLeafs1->AfterPageChange = [this](TObject*, int, int page) {
        FilterTitle->SetCaption(FLeafs1->PageNames()->Strings(page));
    };

    OpenDlg1 = new TOpenDialog(this);
    OpenDlg1->SetName("OpenDlg1");
    OpenDlg1->SetTitle("Open Filter");
    OpenDlg1->SetOptions(OpenDlg1->Options() | ofPathMustExist | ofFileMustExist);
    SaveDlg1 = new TSaveDialog(this);
    SaveDlg1->SetName("SaveDlg1");
    SaveDlg1->SetTitle("Save Filter");
    SaveDlg1->SetOptions(SaveDlg1->Options() | ofOverwritePrompt);
    AnsiString folder = PathFilters();
    // PathFilters is used elsewhere with a file name appended directly, so it ends in a slash,
    // which is taken off here for the dialogs.
    folder = DelSlash(folder);
    for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(OpenDlg1), static_cast<TOpenDialog*>(SaveDlg1)}) {
        dialog->SetInitialDir(folder);
        // Must stay the same word as the marker in FilterFileName, which recognises it at the end
        // of a name and replaces it with the page's extension.
        dialog->SetDefaultExt("errext");
    }
    // A panel folded when the window last closed starts folded.
    if (Lif && Lif->rInt("db", "ListFilter", 1) == 0) CloseFilterClick(nullptr);
}

// Lists the boxes from top to bottom. The pupil's lessons page has a help paragraph instead of
// boxes and gives an empty list, as does an unknown page. A box added to the panel has to be added
// here too.
std::vector<JEditEmptyText*> TFTheList::PageBoxes(int page) const {
    switch (page) {
    case ListOvu: return {eOvu_Active, eOvu_Grade, eOvu_MotoCat, eOvu_WorkDays, eOvu_CarModel, eOvu_WorkZip};
    case ListLessons: return {eLsn_Period, eLsn_Kind, eLsn_Status, eLsn_Course};
    case ListPup: return {ePup_AllocPup, ePup_Waiting, ePup_MotoCat, ePup_Status, ePup_Course, ePup_PostCode};
    default: return {};
    }
}

// There is no separate flag: a height other than the full one counts as folded. Code that resizes
// the panel must therefore keep fFilterHeight in step.
bool TFTheList::FilterFolded() const {
    return FLeafs1->Height() != fFilterHeight;
}

void TFTheList::CloseFilterClick(TObject*) {
    // Goes from 218 to 22 or back. The button is set afterwards from a fresh test, so it shows the
    // new state and not the one before the click.
    FLeafs1->SetHeight(FilterFolded() ? fFilterHeight : kTitleHeight);
    CloseFilter->SetSelected(FilterFolded());
}

// ---- Page set-up ----

void TFTheList::ShowOvuFilter() {
    TDataSet* ds = ListSet(ListOvu);
    if (!ds) return;
    TFilterParam filter(ds);
    filter.HiliteAsBool(eOvu_Active, "OvuActive");
    filter.HiliteByValue(eOvu_Grade, "Grade");
    filter.HiliteByValue(eOvu_CarModel, "CarModel");
    ShowFlags(eOvu_MotoCat, DMF->OvuMC, MotoCatNames());
    ShowFlags(eOvu_WorkDays, DMF->OvuWD, DayNames());
    pkfi::SetDisplayText(eOvu_WorkZip, DMF->OvuWZ, DMF->OvuWZ.empty() ? fcClear : fcChosen);
}

void TFTheList::ShowLessonFilter() {
    if (!DMF) return;
    // Has to come before ListSet, so that the dataset is looked up after the list has been opened.
    DMF->OpenLessonList();
    TDataSet* ds = ListSet(ListLessons);
    if (!ds) return;
    // The lesson kind lives in the filter module and not in the dataset's filter. Zero means that
    // no kind is chosen.
    pkfi::SetDisplayText(eLsn_Kind, DMF->ADLK ? BookKindString(DMF->ADLK) : AnsiString(), DMF->ADLK ? fcChosen : fcClear);
    TFilterParam filter(ds);
    filter.HiliteAsPeriod(eLsn_Period, "LsnDate");
    filter.HiliteAsEnum(eLsn_Status, "Status", *FieldItems(ds, "Status"));
    filter.HiliteByValue(eLsn_Course, "Course");
}

void TFTheList::ShowPupFilter() {
    TDataSet* ds = ListSet(ListPup);
    if (!ds) return;
    TFilterParam filter(ds);
    filter.HiliteAsEnum(ePup_Status, "Status", *FieldItems(ds, "Status"));
    filter.HiliteByValue(ePup_Course, "Course");
    pkfi::SetDisplayBool(ePup_AllocPup, DMF->Alloc);
    // The waiting list has no variable of its own here; the module is asked whether that condition
    // is on.
    pkfi::SetDisplayBool(ePup_Waiting, DMF->IsUnallocatedFilterOn());
    ShowFlags(ePup_MotoCat, DMF->PupMC, MotoCatNames());
    pkfi::SetDisplayText(ePup_PostCode, DMF->PupPC, DMF->PupPC.empty() ? fcClear : fcChosen);
}

// This page has no condition boxes to fill, so showing it comes down to opening its list.
void TFTheList::ShowPupilLessons() {
    if (DMF) DMF->OpenPupilLessonList();
}

// ---- Choices ----

void TFTheList::FilterBoxClick(TObject* sender) {
    // The sender must be a condition box and the current page must have a dataset; otherwise the
    // click does nothing.
    if (!DMF || !TDM_Base::IsDiaryOpen()) return;
    auto* box = dynamic_cast<JEditEmptyText*>(sender);
    const int page = Folio1->PageNumber();
    TDataSet* ds = ListSet(page);
    if (!box || !ds) return;
    int code = fcCancelled;
    if (box == eOvu_Active) {
        code = pkfi::SetAsBool(box, ds, "OvuActive");
    } else if (box == eOvu_Grade) {
        code = pkfi::SetByValue(box, ds, "Grade", "=", *FieldItems(ds, "Grade"));
    } else if (box == eOvu_CarModel) {
        code = pkfi::SetByValue(box, ds, "CarModel", "=", *FieldItems(ds, "CarModel"));
    } else if (box == eOvu_MotoCat) {
        // The picker works on a copy, so a cancelled choice leaves the module's flags as they
        // were.
        int set = DMF->OvuMC;
        if (PickMotoCat(box, set, faAsPopup)) {
            DMF->OvuMC = set;
            ShowFlags(box, set, MotoCatNames());
            code = fcChosen;
        }
    } else if (box == eOvu_WorkDays) {
        Byte days = Byte(DMF->OvuWD);
        if (GetWeekDays(box, days, faAsPopup)) {
            DMF->OvuWD = days;
            ShowFlags(box, days, DayNames());
            code = fcChosen;
        }
    } else if (box == eOvu_WorkZip || box == ePup_PostCode) {
        // A reference to the module's own string, so one branch serves both pages and clearing it
        // takes effect in the module directly.
        AnsiString& postcode = box == eOvu_WorkZip ? DMF->OvuWZ : DMF->PupPC;
        code = pkfi::SetPostCode(box, postcode);
        if (code == fcClear) postcode.clear();
    } else if (box == eLsn_Period) {
        code = pkfi::SetPeriod(eLsn_Period, ds, "LsnDate");
    } else if (box == eLsn_Kind) {
        const int chosen = pkfi::DropFilter(*Items({"Test", "DNB"}), box);
        if (chosen != fcCancelled) {
            // The items count from 0 and the stored kind from 1: "Test" gives 1 and "DNB" gives 2.
            // A negative answer other than fcCancelled removes the condition by storing 0.
            DMF->ADLK = chosen >= 0 ? chosen + 1 : 0;
            pkfi::SetDisplayText(box, DMF->ADLK ? BookKindString(DMF->ADLK) : AnsiString(),
                                 DMF->ADLK ? fcChosen : fcClear);
            // Set even when the kind was removed, because the list has to be filtered again in
            // that case too.
            code = fcChosen;
        }
    } else if (box == eLsn_Status || box == ePup_Status) {
        code = pkfi::SetAsEnum(box, ds, "Status", "=", *FieldItems(ds, "Status"));
    } else if (box == eLsn_Course || box == ePup_Course) {
        // The choices are the diary's courses, not the items of the dataset field as for grade or
        // status.
        code = pkfi::SetByValue(box, ds, "Course", "=", *CourseNames());
    } else if (box == ePup_AllocPup) {
        const int chosen = pkfi::DropYesNoFilter(box);
        // Leaves before anything has changed, so the list is not filtered again. The test for a
        // master installation below returns in the same state.
        if (chosen < 0) return;
        if (!Installation.IsMaster()) {
            Inform("To use this filter, database must have at least two instructors");
            return;
        }
        DMF->Alloc = chosen == 1;
        pkfi::SetDisplayBool(box, DMF->Alloc);
        // Runs once the new Alloc value is stored and before the list is filtered at the end of
        // the method.
        DMF->SyncPupilAllocationFilter();
        code = fcChosen;
    } else if (box == ePup_Waiting) {
        const int chosen = pkfi::DropYesNoFilter(box);
        if (chosen < 0) return;
        TFilterParam filter(ds);
        code = fcChosen;
        // Yes adds a condition for pupils whose AllocOVU is null or 0; No passes fcClear for the
        // same field.
        if (chosen == 1)
            filter.EpilogueOR("AllocOVU", "(AllocOVU=NULL or AllocOVU=0)", code);
        else {
            code = fcClear;
            filter.Epilogue("AllocOVU", code);
        }
        // Shows the state read back from the module, not the answer just given, so the box agrees
        // with the filter in force.
        pkfi::SetDisplayBool(box, DMF->IsUnallocatedFilterOn());
    } else if (box == ePup_MotoCat) {
        const int chosen = pkfi::DropFilter(*Items({"Manual", "Automatic"}), box);
        if (chosen != fcCancelled) {
            // The two items map to the bits of MotoCatNames: item 0 to 2 (Manual) and item 1 to 4
            // (Automatic). Any other answer that is not a cancel stores 0, no category.
            DMF->PupMC = chosen == 0 ? 2 : chosen == 1 ? 4 : 0;
            ShowFlags(box, DMF->PupMC, MotoCatNames());
            code = fcChosen;
        }
    }
    if (code == fcCancelled) return;
    // The result of ApplyFilter decides whether the page's filter mark is visible.
    FilterMarks[size_t(page)]->SetVisible(DMF->ApplyFilter(page));
}

// ---- Filter files ----

void TFTheList::LoadPageFilter(const AnsiString& path, int page) {
    if (!DMF) return;
    // True loads and false saves, as in SaveFilterClick.
    DMF->LoadSaveFilterFile(true, path);
    DMF->ApplyFilter(page);
    switch (page) {
    case ListOvu: ShowOvuFilter(); break;
    case ListLessons: ShowLessonFilter(); break;
    case ListPup: ShowPupFilter(); break;
    default: ShowPupilLessons(); break;
    }
    FilterMarks[size_t(page)]->SetVisible(DMF->IsListFiltered(page));
    if (DMF->Alloc) DMF->SyncPupilAllocationFilter();
}

void TFTheList::FiltersClick(TObject*) {
    const int page = Folio1->PageNumber();
    // Filter files exist for the first three pages; the pupil's lessons page has none. The test
    // also guards the arrays indexed by page below.
    if (!DMF || page < 0 || page > 2) return;
    TStringList files;
    ScanFiles(files, PathFilters(), TDMF::FileExt[size_t(page)]);
    if (files.Count() == 0) {
        Inform("There are no saved filters for this page");
        return;
    }
    TStringList names;
    int current = -1;
    for (int i = 0; i < files.Count(); ++i) {
        // Names and files are filled in step, so the index chosen in the popup is also the index
        // of the file. A current index of -1 means that no saved filter matches the page's current
        // title.
        names.Add(TDMF::FilterTitle(files[i]));
        if (names[i] == DMF->CurrentTitle[size_t(page)]) current = i;
    }
    const int chosen = Popup(&names, static_cast<TControl*>(LFilters), current, TStringsPopup::TItemDatEvent(), nullptr);
    // The scanned names carry no folder, so it is put in front. A negative answer means that
    // nothing was picked.
    if (chosen >= 0) LoadPageFilter(PathFilters() + files[chosen], page);
}

void TFTheList::SaveFilterClick(TObject*) {
    const int page = Folio1->PageNumber();
    if (!DMF || page < 0 || page > 2) return;
    // An unfiltered page is refused before the dialog opens, so no file without conditions is
    // written from here.
    if (!DMF->IsListFiltered(page)) {
        Inform("Cannot save empty filter");
        return;
    }
    SaveDlg1->SetFilter(TDMF::DialogFilter[size_t(page)]);
    if (!SaveDlg1->Execute()) return;
    const AnsiString path = FilterFileName(SaveDlg1->FileName(), page);
    // Puts the final name back, so the dialog holds the page's extension and not the marker.
    SaveDlg1->SetFileName(path);
    DMF->LoadSaveFilterFile(false, path);
}

void TFTheList::ApplyFilterClick(TObject*) {
    const int page = Folio1->PageNumber();
    if (!DMF || page < 0 || page > 2) return;
    OpenDlg1->SetFilter(TDMF::DialogFilter[size_t(page)]);
    if (!OpenDlg1->Execute()) return;
    // The name goes through the same extension rule as on saving, so the two dialogs agree on what
    // a typed name means.
    const AnsiString path = FilterFileName(OpenDlg1->FileName(), page);
    OpenDlg1->SetFileName(path);
    LoadPageFilter(path, page);
}

void TFTheList::LClearAllClick(TObject*) {
    ClearPageFilter(Folio1->PageNumber());
}
