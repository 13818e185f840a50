#include "people/people_module.h"

#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "people/motocat.h"
#include "people/newovu.h"
#include "people/newpup.h"
#include "people/pickovu.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "people/pickpup.h"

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

int TPeopleModule::CurrentOvuID() {
    return TbOvu && TDM_Base::IsDiaryOpen() ? TbOvu->CurrentOvuID() : 0;
}

bool TPeopleModule::CardVisible(int) {
    return false;
}
void TPeopleModule::ShowCard(int, intptr_t) {}
void TPeopleModule::CloseCard(int) {}
void TPeopleModule::RestoreCardPosition() {}
void TPeopleModule::ShowCell(TCell*) {}
TCustomForm* TPeopleModule::NewAvatarBase(TComponent*, int) {
    return nullptr;
}
TFAvatarOvu* TPeopleModule::OvuCard(bool) {
    return nullptr;
}
TFAvatarPup* TPeopleModule::PupCard(bool) {
    return nullptr;
}

void InstallPeople() {
    static TPeopleModule module;
    InstallPeopleNeighbour(&module);
}
