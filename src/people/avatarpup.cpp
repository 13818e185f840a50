/*
 * Shows the pupil of a diary cell on a small card window. ShowCell checks the cell, reloads the
 * week if the pupils' details were not loaded with it, places the card beside the cell and hands
 * the lesson to ShowLesson, which fills the labels and the picture. The texts come from the lesson
 * itself, not from a pupil table. The hint of the name label carries the pupil key from ShowLesson
 * to the double click that opens the profile.
 */
#include "people/avatarpup.h"

#include "data/dm_data.h"
#include "face/fcctrl_grbuttons.h"
#include "data/dm_lesson.h"
#include "diary/diary.h"
#include "diary/diary_cells.h"
#include "face/face_theme.h"
#include "people/people_util.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/people_seam.h"

TFAvatarPup::TFAvatarPup(TComponent* owner) : TFAvatarBase(owner, TColor(0x000080FF), "FAvatarPup") {
    SetClientWidth(381);
    HideOnEscape();
    SetClientHeight(212);
    dbName = AddText("dbName", 8, 26, 160, 18);
    dbName->Font()->SetStyle(fsBold);
    dbMotoCat = AddText("dbMotoCat", 8, 46, 160);
    dbAddr = AddText("dbAddr", 8, 66, 160, 32);
    dbAddr->SetWordWrap(true);
    dbStreet = AddText("dbStreet", 8, 98, 160);
    dbTown = AddText("dbTown", 8, 114, 160);
    dbCounty = AddText("dbCounty", 8, 130, 160);
    dbPoCo = AddText("dbPoCo", 8, 146, 160);
    dbTelH = AddText("dbTelH", 8, 164, 160);
    dbTelW = AddText("dbTelW", 8, 180, 160);
    dbTelM = AddText("dbTelM", 8, 196, 160);
    AddPicturePanel(171, 2);
    // The key is read from the hint at the double click, so the profile opened is that of the
    // pupil last filled in, even after Blank.
    auto open = [this](TObject*) { PeopleNeighbour().ShowPupilProfile(dbName->Hint(), 0); };
    OnDblClick = open;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Components(i)); c && static_cast<TComponent*>(c) != static_cast<TComponent*>(Btn)) c->OnDblClick = open;
    ShowDefaultPicture();
}

void TFAvatarPup::Blank() {
    ShowDefaultPicture();
    for (TLabel* l : {dbName, dbMotoCat, dbAddr, dbStreet, dbTown, dbCounty, dbPoCo, dbTelH, dbTelW, dbTelM})
        l->SetCaption("");
}

bool TFAvatarPup::ShowCell(TCell* cell) {
    auto* grid = DM ? dynamic_cast<TDiary*>(DM->Diary) : nullptr;
    // The null test stands before MergedToCell, which needs a cell. Lessons are counted on the
    // cell that a merged one belongs to, not on the covered cell.
    if (!TDM_Base::IsDiaryOpen() || !cell || cell->MergedToCell()->LessonsCount == 0 || !grid) {
        Blank();
        return false;
    }
    THourglass wait;
    // The lessons carry the pupils' card texts only when the week was loaded with them.
    if (!grid->NeedPupilDetails) {
        // Set before LoadWeekData so that this load brings the details. The flag stays set, so the
        // next cell is shown without another reload.
        grid->NeedPupilDetails = true;
        ++DetailReloads;
        grid->LoadWeekData();
    }
    // Fetched after the possible reload, since the lesson used below must come from the week as it
    // is now loaded.
    TCell* shown = cell->MergedToCell();
    const TLesson& lesson = shown->ShownLesson();
    // This return comes before AlignForm, so the blanked card stays where it was.
    if (lesson.LsnKind == LsnKindDNB) {
        Blank();
        return false;
    }
    shown->AlignForm(this, false);
    return ShowLesson(lesson);
}

bool TFAvatarPup::ShowLesson(const TLesson& lesson) {
    // The text before the first bar is the name and the rest is the key: "Ann Lee|17" gives the
    // caption "Ann Lee" and the hint "17". Without a bar the whole text is the name and the hint
    // is emptied.
    const size_t bar = lesson.PupKey.find('|');
    dbName->SetCaption(bar == AnsiString::npos ? lesson.PupKey : lesson.PupKey.substr(0, bar));
    dbName->SetHint(bar == AnsiString::npos ? AnsiString() : lesson.PupKey.substr(bar + 1));
    dbMotoCat->SetCaption(lesson.Vehicle);
    dbAddr->SetCaption(lesson.Address);
    dbStreet->SetCaption(lesson.Street);
    dbTown->SetCaption(lesson.Town);
    dbCounty->SetCaption(lesson.County);
    dbPoCo->SetCaption(lesson.Postcode);
    dbTelH->SetCaption(lesson.HomeTel);
    dbTelW->SetCaption(lesson.WorkTel);
    dbTelM->SetCaption(lesson.CellPhone);
    if (!lesson.ImageFile.empty() && people_detail::ShowPictureFile(lesson.ImageFile, ProfileImage, 204)) {
        ProfileImage->SetTag(0);
        return true;
    }
    // Tag 0 marks a picture loaded from a file. It belongs to an earlier pupil here, so the
    // default replaces it; with another tag the image is left alone.
    if (ProfileImage->Tag() == 0) ShowDefaultPicture();
    return false;
}
