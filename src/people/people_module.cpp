/*
 * Gives the rest of the program one object through which to reach the pickers, editors, profiles
 * and lists of people. Most methods hand their arguments straight to a free function of the same
 * name. The card methods do more: OvuCard and PupCard find or make a card on the main window, and
 * showing, hiding and placing all go through them. InstallPeople has to run before the object can
 * be reached as the people neighbour.
 */
#include "people/people_module.h"
#include "people/thelist.h"

#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "data/dm_lesson.h"
#include "people/avatarovu.h"
#include "people/avatarpup.h"
#include "people/motocat.h"
#include "platform/vcl/forms.h"
#include "shell/diary_seam.h"
#include "people/newovu.h"
#include "people/newpup.h"
#include "people/editsubjects.h"
#include "people/imageman.h"
#include "people/edittestcentre.h"
#include "people/subjectselector.h"
#include "people/pickemail.h"
#include "people/pickovu.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "people/pickpup.h"

// The "::" is needed here and in the forwarding methods below: without it the name would mean the
// method itself, which would call itself without end.
bool TPeopleModule::PickOvuID(int& ovu) {
    return ::PickOvuID(ovu);
}

bool TPeopleModule::PickPupilSID(AnsiString& pupil) {
    return ::PickPupilSID(pupil);
}

bool TPeopleModule::PickOvuEdit(TfcEditEllipsis* edit) {
    return ::PickOvuEdit(edit);
}

bool TPeopleModule::PickPupilEdit(TfcEditEllipsis* edit) {
    return ::PickPupilEdit(edit);
}

bool TPeopleModule::PickOvuWithName(int& ovu, AnsiString& name) {
    return ::PickOvuWithName(ovu, name);
}

bool TPeopleModule::PickPupilWithName(AnsiString& pupil, AnsiString& name) {
    return ::PickPupilWithName(pupil, name);
}

bool TPeopleModule::PickMotoCat(TControl* edit, int& set, TFormAlign align) {
    return ::PickMotoCat(edit, set, align);
}

bool TPeopleModule::PickEmailRecipients(TMailList& list, const AnsiString& pupKey) {
    return ::PickEmailRecipients(list, pupKey);
}

void TPeopleModule::ShowImageManager(TPictureField field) {
    if (!TDM_Base::IsDiaryOpen()) return;
    // Any field other than pfPupil and pfOvu means the instructor's car picture. The image belongs
    // to the table's current record, so nothing is opened without a diary.
    TImageField* image = field == pfPupil ? (TbPup ? TbPup->Img : nullptr)
                         : field == pfOvu ? (TbOvu ? TbOvu->Img : nullptr)
                                          : (TbOvu ? TbOvu->ImgCar : nullptr);
    ::ShowImageManager(image);
}

void TPeopleModule::EditCourseSubjects() {
    ::EditCourseSubjects();
}

bool TPeopleModule::SelectSubject(AnsiString& course, AnsiString& subject) {
    return ::SelectSubject(course, subject);
}

void TPeopleModule::EditTestCentreList() {
    ::EditTestCentreList();
}

void TPeopleModule::ShowOvuProfile(int ovu, int page) {
    ::ShowOvuProfile(ovu, page);
}

void TPeopleModule::ShowPupilProfile(const AnsiString& pupil, int page) {
    ::ShowPupilProfile(pupil, page);
}
void TPeopleModule::InsertNewOvu() {
    ::InsertNewOvu();
}

void TPeopleModule::InsertNewPupil() {
    ::InsertNewPupil();
}

void TPeopleModule::ShowTheList(int page) {
    ::ShowTheList(page);
}

bool TPeopleModule::FindTheList() {
    return ::FindTheList() != nullptr;
}

TCustomForm* TPeopleModule::TheListForm() {
    return ::FindTheList();
}

int TPeopleModule::CurrentOvuID() {
    // Zero stands for no instructor, given when there is no table or the diary is closed.
    return TbOvu && TDM_Base::IsDiaryOpen() ? TbOvu->CurrentOvuID() : 0;
}

// ---- Cards ----
//
// The cards belong to the main window: they are found there by name (so that a new main window gets new
// cards) and made on first use.

TFAvatarOvu* TPeopleModule::OvuCard(bool make) {
    // Without a main window there is nobody to own a card, so the result can be null even when
    // make is true; callers must test it.
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    if (!main) return nullptr;
    auto* card = dynamic_cast<TFAvatarOvu*>(main->FindComponent("FAvatarOvu"));
    // The main window becomes the owner and destroys the card with itself, so callers must not
    // delete it.
    if (!card && make) card = new TFAvatarOvu(main);
    return card;
}

TFAvatarPup* TPeopleModule::PupCard(bool make) {
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    if (!main) return nullptr;
    auto* card = dynamic_cast<TFAvatarPup*>(main->FindComponent("FAvatarPup"));
    if (!card && make) card = new TFAvatarPup(main);
    return card;
}

bool TPeopleModule::CardVisible(int card) {
    // Card 0 is the instructor's, any other number the pupil's. Passing false keeps a mere
    // question from making a card.
    TForm* form = card == 0 ? static_cast<TForm*>(OvuCard(false)) : static_cast<TForm*>(PupCard(false));
    return form && form->Visible();
}

// The meaning of what depends on the card: for card 0 it is an instructor number; for the pupil
// card 0 means the cell selected in the diary, and any other value is the address of a TLesson
// that must be alive during the call. The content is set before the card is shown.
void TPeopleModule::ShowCard(int card, intptr_t what) {
    if (card == 0) {
        TFAvatarOvu* ovu = OvuCard(true);
        if (!ovu) return;
        ovu->ShowOvu(int(what));
        if (!ovu->Visible()) ovu->Show();
        return;
    }
    TFAvatarPup* pup = PupCard(true);
    if (!pup) return;
    if (what == 0)
        pup->ShowCell(DiaryNeighbour().RSelected());
    else
        pup->ShowLesson(*reinterpret_cast<const TLesson*>(what));
    if (!pup->Visible()) pup->Show();
}

void TPeopleModule::CloseCard(int card) {
    TForm* form = card == 0 ? static_cast<TForm*>(OvuCard(false)) : static_cast<TForm*>(PupCard(false));
    // The card is hidden, not destroyed, so the next ShowCard finds the same one.
    if (form) form->Hide();
}

void TPeopleModule::RestoreCardPosition() {
    TFAvatarOvu* ovu = OvuCard(true);
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    if (ovu && main) ovu->RestorePosition(dynamic_cast<TControl*>(main->FindComponent("SBar")));
}

void TPeopleModule::MainWindowPlaced() {
    // Moves a card that exists and still stands at its default place; one put elsewhere stays
    // there, and none is made here.
    if (TFAvatarOvu* ovu = OvuCard(false); ovu && ovu->AtDefaultPlace()) RestoreCardPosition();
}

void TPeopleModule::ShowCell(TCell* cell) {
    TFAvatarPup* pup = PupCard(true);
    if (!pup) return;
    pup->ShowCell(cell);
    if (!pup->Visible()) pup->Show();
}

TCustomForm* TPeopleModule::NewAvatarBase(TComponent* owner, int) {
    return new TFAvatarBase(owner, TColor(0x00000080));
}

void InstallPeople() {
    // Being static, the module outlives this call, so the installed pointer stays valid; calling
    // again installs the same object.
    static TPeopleModule module;
    InstallPeopleNeighbour(&module);
}
