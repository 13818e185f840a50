/*
 * Runs the modal dialog that adds an instructor and then opens the new profile. BtnOKClick checks
 * the two names, asks about a namesake, adds the record through TbOvu and keeps the new number in
 * NewOvuID. The radios write the counter choice into the settings at once, so the destructor uses
 * NewOvuID to tell whether that choice stays or the one found at opening comes back. InsertNewOvu
 * copies the number out before the dialog is destroyed.
 */
#include "people/newovu.h"
#include "people/people_util.h"

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/net_seam.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_status.h"
#include "shell/people_seam.h"

using people_detail::Place;

namespace {

// An installation that is not the master counts as an instructor's. There the dialog still opens,
// but OK and the reset link are disabled and the counter radios cannot change the setting.
bool InstructorInstallation() {
    return !Installation.IsMaster();
}

} // namespace

TFNewOvu::TFNewOvu(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {
    SetName("FNewOvu");
    SetCaption("Add new instructor");
    SetBorderIcons(0);
    SetHelpTopic("Q_2250-New_Instructor.htm");
    SetClientWidth(640);
    SetClientHeight(300);
    Head1->SetCaption("Add new instructor and create new diary in this Database");
    people_detail::SetLinkLines(HelpTopic, "Help on|new instructor", 134, true);

    MakeCaptioned<TfcLabel>(this, "lName1", "Instructor First Name:", 16, 56);
    eName1 = Place<TfcEdit>(this, this, "eName1", 0, 180, 52, 240, 22);
    MakeCaptioned<TfcLabel>(this, "lName2", "Instructor Last Name:", 16, 90);
    eName2 = Place<TfcEdit>(this, this, "eName2", 0, 180, 86, 240, 22);
    // Typing is limited to the size of the table's fields; without the table the edits keep their
    // own limit.
    if (TbOvu && TbOvu->Name1) eName1->SetMaxLength(TbOvu->Name1->Size());
    if (TbOvu && TbOvu->Name2) eName2->SetMaxLength(TbOvu->Name2->Size());

    Container1 = Place<TPanel>(this, this, "Container1", 0, 16, 124, 420, 110);
    Container1->SetBevelOuter(bvNone);
    Container1->SetParentColor(true);
    GlobalCounter = Place<TfcRadio>(Container1, this, "GlobalCounter", 0, 0, 4, 140, 20);
    GlobalCounter->SetCaption("Global Counter");
    GlobalCounter->SetRadioGroup(1);
    LocalCounter = Place<TfcRadio>(Container1, this, "LocalCounter", 0, 0, 30, 140, 20);
    LocalCounter->SetCaption("Local Counter");
    LocalCounter->SetRadioGroup(1);
    fcParagraph1 = Place<TfcParagraph>(Container1, this, "fcParagraph1", 0, 150, 4, 260, 70);
    fcParagraph1->Lines()->Add("Global counter will contact diary switchboard to allocate temporary instructor ID. "
                               "Recommended if you have Mirror Diaries");
    ResetID = MakeCaptioned<TfcLink>(Container1, "ResetID", "Reset Global ID counter", 150, 80);
    // Both radios share one handler, which tells them apart by its sender.
    GlobalCounter->OnClick = [this](TObject* s) { GlobalCounterClick(s); };
    LocalCounter->OnClick = [this](TObject* s) { GlobalCounterClick(s); };
    ResetID->OnClick = [this](TObject* s) { ResetIDClick(s); };

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 0, 220, 256, 100, 27);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Place<TfcButton>(this, this, "CancelBtn", 0, 330, 256, 100, 27);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    // The "::" picks the setting; the plain name inside this class is the radio button. The value
    // is read before any click can change it, as the destructor needs the original.
    fGlobalAtStart = GetINOP(::GlobalCounter);
    BtnOK->SetEnabled(!InstructorInstallation());
    ResetID->SetEnabled(!InstructorInstallation() && fGlobalAtStart);
    (fGlobalAtStart ? this->GlobalCounter : LocalCounter)->SetSelected(true);
    SetActiveControl(eName1);
}

TFNewOvu::~TFNewOvu() {
    // The counter choice is written only with an added instructor; otherwise the choice made in the
    // dialog must not reach network.ini with the next settings write.
    if (NewOvuID == 0) SetINOP(::GlobalCounter, fGlobalAtStart);
    WnStat_Close();
}

// Writes the choice to the settings in memory; SaveINOP in BtnOKClick makes it lasting. Where the
// choice is not allowed, both radios are set back to match the stored value and nothing is
// written.
void TFNewOvu::GlobalCounterClick(TObject* sender) {
    if (InstructorInstallation()) {
        GlobalCounter->SetSelected(GetINOP(::GlobalCounter));
        LocalCounter->SetSelected(!GetINOP(::GlobalCounter));
        return;
    }
    SetINOP(::GlobalCounter, sender == GlobalCounter);
    ResetID->SetEnabled(GetINOP(::GlobalCounter));
}

bool TFNewOvu::AskIfNameExists() {
    bool exists = false;
    {
        THourglass wait;
        // The search walks a table object of its own rather than TbOvu. Both names must match,
        // ignoring case, so "ann LEE" finds "Ann Lee"; the loop stops at the first match. The
        // block ends the hourglass and the list before the question appears.
        BTbOvu list(false);
        if (list.Open(true, "")) {
            TDataSet* ds = list.DataSet();
            const AnsiString n1 = UpperCase(eName1->Text()), n2 = UpperCase(eName2->Text());
            for (ds->First(); !ds->Eof() && !exists; ds->Next())
                exists = UpperCase(list.Name1->AsString()) == n1 && UpperCase(list.Name2->AsString()) == n2;
            list.CloseTable();
        }
    }
    if (!exists) return false;
    // The answer is inverted: OK in the question gives false, which lets BtnOKClick go on with the
    // add.
    return !Ask(Format("An instructor with the name %s %s already exists\rPlease click OK to insert instructor with "
                       "the same name\r\rNote:\rIt is not recommended to insert second instructor with the same "
                       "name. Please click cancel and add an extra character or digit at the end of the name.",
                       {eName1->Text(), eName2->Text()}));
}

void TFNewOvu::BtnOKClick(TObject*) {
    if (Trim(eName1->Text()).empty()) {
        ErrorMsg("First Name cannot be blank");
        if (eName1->CanFocus()) eName1->SetFocus();
        return;
    }
    if (Trim(eName2->Text()).empty()) {
        ErrorMsg("Last Name cannot be blank");
        if (eName2->CanFocus()) eName2->SetFocus();
        return;
    }
    if (AskIfNameExists()) return;
    const int number = TbOvu ? TbOvu->AddInstructor(eName1->Text(), eName2->Text()) : 0;
    // Zero means that no instructor was added. The dialog stays open with the names still in
    // place, and NewOvuID stays 0, so closing it later restores the counter choice.
    if (number == 0) return;
    // Saved after the add has succeeded, so a failed add does not store the counter choice.
    SaveINOP();
    TbOvu->SelectInstructor(number);
    NewOvuID = number;
    SetModalResult(mrOk);
}

void TFNewOvu::ResetIDClick(TObject*) {
    people_detail::ResetGlobalCounter();
}

bool InsertNewOvu() {
    if (DbUsers && DbUsers->rAccessDenied()) return false;
    int number = 0;
    bool ok = false;
    {
        TFNewOvu dialog(Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application);
        ok = dialog.ShowModal() == mrOk;
        number = dialog.NewOvuID;
    }
    if (TbOvu) TbOvu->RefreshIfStale();
    if (ok) PeopleNeighbour().ShowOvuProfile(number, 0);
    return ok;
}
