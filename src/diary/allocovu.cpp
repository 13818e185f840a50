// The allocate-instructor question for a pupil on the waiting list.

#include "diary/allocovu.h"

#include <memory>

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/diary_seam.h"
#include "shell/dlg_parts.h"
#include "shell/people_seam.h"

using namespace diary_dialogs;

// Asks whether a pupil without an instructor should get the current one, and writes that choice to
// the pupil's row. EnsureAllocatedOvu makes the pupil current and shows the dialog only if no
// instructor is set. The picker and the search change the current row of TbOvu, which YesClick
// then reads, so the dialog holds no choice of its own.
TFAllocOvu::TFAllocOvu(TComponent* owner) : TFBaseNoPrint(owner, 2) {
    SetName("FAllocOvu");
    SetCaption("Allocate Instructor");
    Head1->SetCaption("Allocate Instructor");
    SetHelpTopic("Q_3300-Allocated_Instructor.htm");
    HelpTopic->SetCaption("Help on allocated instructor");
    SetClientWidth(640);
    SetClientHeight(230);
    const AnsiString name = TbPup ? TbPup->GetPupilName(TbPup->SIDField->AsString()) : AnsiString();
    LabPupil = DialogText(this, Format("Pupil %s is not allocated to any instructor.", {name}), 16, 50, 420);
    DialogText(this, "Would you like to allocate currently selected instructor to this pupil?", 16, 74, 430);
    EdOvu = new TfcDbEdit(this);
    EdOvu->SetName("EdOvu");
    EdOvu->SetParent(this);
    EdOvu->SetBounds(16, 104, 260, 22);
    EdOvu->SetDataSource(DM ? DM->DsOvu : nullptr);
    EdOvu->SetDataField("Name1;Name2");
    EdOvu->SetReadOnly(true);
    EdOvu->SetKnopkaKind(knopEllipsis);
    EdOvu->OnKnopkaClick = [this](TObject*) { OvuKnopkaClick(); };
    lFindOvu = new TfcLink(this);
    lFindOvu->SetName("lFindOvu");
    lFindOvu->SetParent(this);
    // One word a line, beside the instructor's name.
    lFindOvu->SetAutoSize(false);
    lFindOvu->aCaption()->SetMultiLine(true);
    lFindOvu->aCaption()->SetAlignHorz(aLeft);
    lFindOvu->SetCaption("Find\ravailable\rinstructor");
    lFindOvu->SetBounds(290, 98, 100, 52);
    lFindOvu->OnClick = [this](TObject*) { FindOvuClick(); };
    BtnNo = DialogButton(this, "BtnNo", "&No", 340, 186, mrCancel);
    BtnYes = DialogButton(this, "BtnYes", "&Yes", 236, 186, mrNone);
    BtnYes->SetDefault(true);
    BtnYes->OnClick = [this](TObject*) { YesClick(); };
}

void TFAllocOvu::OvuKnopkaClick() {
    if (!TbOvu) return;
    int ovu = TbOvu->CurrentOvuID();
    // The picker receives the current number and changes it in place; the selection moves only
    // when the picker reports a choice.
    if (PeopleNeighbour().PickOvuID(ovu)) TbOvu->SelectInstructor(ovu);
}

void TFAllocOvu::FindOvuClick() {
    // An instructor confirmed in the search is made current there.
    DiaryNeighbour().FindAvailableOvu(AnsiString(), AnsiString(), 0, 540, 600, Date());
}

void TFAllocOvu::YesClick() {
    // If the row cannot be put into edit, the dialog stays open and nothing is written.
    if (!TbPup || !TbOvu || !TbPup->Edit(false)) return;
    TbPup->AllocOVU->SetAsInteger(TbOvu->OvuID->AsInteger());
    // BtnYes carries mrNone, so this is the only place where Yes closes the dialog; after a failed
    // post it remains open for another try or No.
    if (TbPup->Post(false)) SetModalResult(mrOk);
}

bool EnsureAllocatedOvu(const AnsiString& pupKey) {
    if (!TbPup || !TbPup->DataSet() || !TbPup->DataSet()->Active()) return false;
    // YesClick writes to whichever pupil is current, so the right row must be located before the
    // dialog opens.
    if (TbPup->SIDField->AsString() != pupKey && !TbPup->LocateSID(pupKey)) return false;
    // Both null and 0 mean that no instructor is allocated.
    if (!TbPup->AllocOVU->IsNull() && TbPup->AllocOVU->AsInteger() != 0) return true;
    // The main window owns the dialog: a passing window (the status window) could be freed while the
    // dialog shows and take the dialog with it.
    TCustomForm* owner = Application->MainForm();
    auto dialog = std::make_unique<TFAllocOvu>(owner);
    return dialog->ShowModal() == mrOk;
}
