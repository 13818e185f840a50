// The question asked when a pupil is dropped on a booked cell.

#include <memory>

#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/services.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"

using namespace diary_dialogs;

namespace {

// Both choices carry radio group 1, which makes them exclude each other; a choice put in another
// group could be selected alongside them. The form owns the radio and frees it.
TfcRadio* Radio(TFPupilDragOp* form, const char* name, const char* caption, int top, bool selected) {
    auto* r = new TfcRadio(form);
    r->SetName(name);
    r->SetParent(form);
    r->SetCaption(caption);
    r->SetRadioGroup(1);
    r->SetBounds(24, top, 420, 22);
    r->SetSelected(selected);
    return r;
}

} // namespace

TFPupilDragOp::TFPupilDragOp(TComponent* owner) : TFBaseNoPrint(owner, 2) {
    SetName("FPupilDragOp");
    SetCaption("Double Booking");
    Head1->SetCaption("Double booking is detected");
    SetHelpTopic("Q_2091-Double_Booking.htm");
    HelpTopic->SetCaption("Help on Double Booking");
    SetClientWidth(620);
    SetClientHeight(250);
    DialogText(this, "Please select what you want to do", 16, 48, 300);
    // Joining the existing lesson is preselected, so pressing OK straight away gives pdoAsGroup.
    RbGroup = Radio(this, "RbGroup", "Insert as a group member in the existing lesson", 76, true);
    RbSeparate = Radio(this, "RbSeparate", "Make a separate lesson", 102, false);
    DialogText(this, "Note:", 16, 140, 50)->Font()->SetStyle(fsBold);
    auto* note = DialogText(this, "If you choose 'Make a separate lesson' option then the lesson will be double booked",
                      64, 140, 380);
    note->SetHeight(36);
    note->SetWordWrap(true);
    // The modal result of each button closes the dialog and is what AskPupilDropChoice tests.
    BtnOK = DialogButton(this, "BtnOK", "&OK", 132, 200, mrOk);
    BtnCancel = DialogButton(this, "BtnCancel", "&Cancel", 240, 200, mrCancel);
}

TPupDragOp AskPupilDropChoice() {
    std::unique_ptr<TFPupilDragOp> form(new TFPupilDragOp(Application));
    Beep();
    // Any result other than mrOk counts as a cancel, closing the window by its title bar included,
    // and the radios are then not looked at.
    if (form->ShowModal() != mrOk) return pdoCancel;
    // The selection is read while the form still exists; the unique_ptr frees it on return.
    return form->RbGroup->Selected() ? pdoAsGroup : pdoMakeDiff;
}
