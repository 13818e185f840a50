/*
 * Runs the pupil picker's list in instructor mode and adds a strip of seven category pictures that
 * follows the current row. The base constructor builds and binds the list, the derived one then
 * adds its pictures, and a row change reaches ShowCategories through GridDataSetScrolled. The free
 * functions at the end run the dialog and copy its result out only after OK.
 */
#include "people/pickovu.h"
#include "people/people_util.h"

#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/dlg_parts.h"
#include "shell/main_logo.h"

namespace {

const char* const kCategoryNames[7] = {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "PassPlus"};
const char* const kCategoryHints[7] = {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus"};

} // namespace

intptr_t MainRequest(int code, intptr_t value) {
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    return main ? intptr_t(main->Perform(UM_MAINREQUEST, WPARAM(code), LPARAM(value))) : 0;
}

TFPickOVU::TFPickOVU(TComponent* owner, int ovuID) : TFPickPUP(owner, ovuID) {
    // The card would stand over the list: closed while the picker is open.
    fCardWasOpen = MainRequest(41, 0) != 0;
    SetCaption("Instructors List");
    Head1->SetCaption("Select Instructor's Diary");
    people_detail::SetLinkLines(HelpTopic, "Help on|Instructor Selection", 150, true);
    Grid->SetHeight(360);
    auto* label = MakeCaptioned<TfcLabel>(this, "lCategories", "Instructor qualified in highlighted categories", 8, 436);
    (void)label;
    for (int i = 0; i < 7; ++i) {
        for (int grey = 0; grey < 2; ++grey) {
            auto* image = new TImage(this);
            image->SetName(AnsiString("moto") + kCategoryNames[i] + (grey ? "2" : "1"));
            image->SetParent(this);
            // The two pictures of a category share one place, 52 pixels from the next: category 3
            // stands at 8 + 3 * 52 = 164.
            image->SetBounds(8 + i * 52, 458, 48, 48);
            image->SetHint(kCategoryHints[i]);
            image->SetShowHint(true);
            image->SetTransparent(true);
            image->Picture()->Assign(MakeCategoryPicture(i, grey == 0).get());
            (grey ? GreyImages : ColourImages)[i] = image;
        }
    }
    // The base constructor placed the row before these pictures existed, and virtual calls made
    // there stay in the base class, so the first row's categories are shown here.
    ShowCategories();
}

TFPickOVU::~TFPickOVU() {
    if (fCardWasOpen && TbOvu) MainRequest(40, TbOvu->CurrentOvuID());
}

AnsiString TFPickOVU::ReportFileName() {
    return "List_Instructors.htm";
}

void TFPickOVU::ShowCategories() {
    TDataSet* ds = ListDataSet();
    TField* cat = ds && ds->Active() ? ds->FindField("MotoCat") : nullptr;
    if (!cat || !ColourImages[0]) return;
    // A null field counts as no category. Bit i belongs to picture i: a value of 5 has bits 0 and
    // 2 set, so Theory and Automatic are coloured and the other five are grey.
    const int set = cat->IsNull() ? 0 : cat->AsInteger();
    for (int i = 0; i < 7; ++i) {
        const bool on = (set & (1 << i)) != 0;
        ColourImages[i]->SetVisible(on);
        GreyImages[i]->SetVisible(!on);
    }
}

void TFPickOVU::GridDataSetScrolled(TObject* sender) {
    ShowCategories();
    TFPickPUP::GridDataSetScrolled(sender);
}

// ---- Show functions ----

namespace {

bool RunOvuPicker(int& ovuID, AnsiString& name) {
    TComponent* owner = Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application;
    TFPickOVU picker(owner, ovuID);
    if (picker.ShowModal() != mrOk) return false;
    ovuID = picker.ChosenOvuID;
    name = picker.ChosenName;
    return true;
}

} // namespace

bool PickOvuWithName(int& ovuID, AnsiString& name) {
    return RunOvuPicker(ovuID, name);
}

bool PickOvuEdit(TfcEditEllipsis* edit) {
    if (!edit) return false;
    int number = edit->rID();
    AnsiString name;
    // A cancelled picker leaves both the edit's number and its text as they were.
    if (!RunOvuPicker(number, name)) return false;
    edit->wID(number);
    edit->SetText(name);
    return true;
}

bool PickOvuID(int& ovuID) {
    AnsiString name;
    return RunOvuPicker(ovuID, name);
}
