// The command pupil (which pupil a command acts on, by where it was given) and the Search, Filter and
// Profiles menus, with the vehicle categories of the current instructor.

#include "face/fcedit.h"
#include "face/fcmenu.h"
#include "foundation/fn_messages.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/diary_seam.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/main_logo.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"

// ---- The command pupil ----

bool TFMain::CheckPupilsExist() {
    if (!SesnNeighbour().IsEmpty(tbPup)) return true;
    Exclaim("Pupils list is empty");
    // The result stays false even if the user enters a pupil here, so the interrupted command has
    // to be given again.
    Pup_New_Pupil1Click(this);
    return false;
}

int TFMain::TheListPage() {
    TCustomForm* list = PeopleNeighbour().TheListForm();
    // With no list window the page is -1, which matches neither page tested in GetBookingPupil.
    if (!list) return -1;
    // SendMessage waits for the list window's answer, and that answer is the page number.
    return int(SendMessage(list->Handle(), UM_MAINREQUEST, 8, 0));
}

namespace {

AnsiString PickedPupil() {
    AnsiString pupil = SesnNeighbour().CurrentPupSID();
    // A refused pick gives an empty key, not the current pupil the pick started from.
    return PeopleNeighbour().PickPupilSID(pupil) ? pupil : AnsiString();
}

} // namespace

// Tries the sources in a fixed order: the selected cell's pupils, the list on page 2 or 3, the
// visible pupil bar, then a pick by the user. The first source that applies decides, and lessonKey
// can be filled from the cell alone.
void TFMain::GetBookingPupil(AnsiString& lessonKey, AnsiString& pupKey) {
    lessonKey.clear();
    pupKey.clear();
    if (!CheckPupilsExist()) return;
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    if (cell && diary.RPupilsCount(cell) > 0) {
        // A failed extraction clears both keys, so no half-filled pair is left. It also ends the
        // search: a cell with pupils never falls through to the list or the bar.
        if (!diary.ExtractPupFromGroup(cell, pupKey, lessonKey)) pupKey.clear(), lessonKey.clear();
        return;
    }
    const int page = TheListPage();
    if (page == 2 || page == 3) {
        pupKey = DmNeighbour().GetListPupSID();
        return;
    }
    if (PupBar->Visible()) {
        pupKey = SesnNeighbour().CurrentPupSID();
        return;
    }
    pupKey = PickedPupil();
}

AnsiString TFMain::GetBookingPupilSID() {
    AnsiString lesson, pupil;
    GetBookingPupil(lesson, pupil);
    return pupil;
}

// Unlike GetBookingPupil, this asks the one source named by the caller: 0 the current pupil, 1 the
// selected cell, 2 the list, any other number a pick. An empty key from that source is returned as
// it is.
AnsiString TFMain::GetCommandPupilSID(int source) {
    if (!CheckPupilsExist()) return AnsiString();
    switch (source) {
    case 0: return SesnNeighbour().CurrentPupSID();
    case 1: {
        AnsiString pupil, lesson;
        TCell* cell = DiaryNeighbour().RSelected();
        if (!cell || !DiaryNeighbour().ExtractPupFromGroup(cell, pupil, lesson)) return AnsiString();
        return pupil;
    }
    case 2: return DmNeighbour().GetListPupSID();
    default: return PickedPupil();
    }
}

// Decides by the sender: named controls of this window first, then the menu an item belongs to,
// then the control or form its popup was opened from. Both keys are cleared at the start, because
// several routes set pupKey alone or nothing; callers take an empty pupKey as "do nothing".
void TFMain::GetSenderPupil(TObject* sender, AnsiString& lessonKey, AnsiString& pupKey) {
    lessonKey.clear();
    pupKey.clear();
    // The pupil icon and the tool buttons for "the selected pupil" act on the pupil bar's pupil.
    if (auto* control = dynamic_cast<TComponent*>(sender)) {
        const AnsiString name = control->Name();
        // The owner is compared as well as the name, so a control of the same name on another form
        // does not match.
        if (control->Owner() == this && (name == "PupIcon" || name == "ToolEditPup" || name == "ToolBookTest" ||
                                         name == "ToolSeriesBook" || name == "ToolInvoices")) {
            pupKey = GetCommandPupilSID(0);
            return;
        }
    }
    auto* item = dynamic_cast<TfcMenuItem*>(sender);
    if (!item) return;
    TMenu* menu = item->GetParentMenu();
    if (menu == MainMenu1) {
        GetBookingPupil(lessonKey, pupKey);
        return;
    }
    if (menu == LessonPopup) {
        if (!CheckPupilsExist()) return;
        TCell* cell = DiaryNeighbour().RSelected();
        // With no cell selected the keys simply stay cleared, and no other source is tried for
        // this popup.
        if (cell && !DiaryNeighbour().ExtractPupFromGroup(cell, pupKey, lessonKey)) pupKey.clear(), lessonKey.clear();
        return;
    }
    TComponent* from = WhereYouFrom(item);
    // A menu item with no known origin is treated like one from the main menu.
    if (!from) {
        GetBookingPupil(lessonKey, pupKey);
        return;
    }
    if (from == PupCombo || from == FindComponent("BUTTON_PupDrop")) {
        pupKey = GetCommandPupilSID(0);
        return;
    }
    TCustomForm* form = WhichFormYouFrom(item);
    // Items opened from any other form leave the keys empty.
    if (form && form->Name() == "FTheList") pupKey = GetCommandPupilSID(2);
}

AnsiString TFMain::GetSenderPupilSID(TObject* sender) {
    AnsiString lesson, pupil;
    GetSenderPupil(sender, lesson, pupil);
    return pupil;
}

// ---- Search ----

void TFMain::TOPMENU_SearchClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_Search, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::Find_available_ovu1Click(TObject*) {
    TDiaryNeighbour& diary = DiaryNeighbour();
    const int start = diary.GetTime();
    // The search covers 60 units from the diary's current time: a start of 540 gives 540 to 600.
    diary.FindAvailableOvu("", diary.GetDate(), start, start + 60);
}

void TFMain::LocateLessonClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    AnsiString lesson, pupil;
    GetSenderPupil(sender, lesson, pupil);
    // The tag is handed over with the keys, so items that differ only in their tag can share this
    // handler.
    if (!pupil.empty()) DmNeighbour().LocatePupilLessons(lesson, pupil, int(item->Tag()));
}

void TFMain::Search_Memo1Click(TObject*) {
    DiaryNeighbour().EditMemos(1, DiaryNeighbour().GetDate());
}

// ---- Filter ----

void TFMain::TOPMENU_FilterClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_Filter, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::PARENT_SortOrderClick(TObject*) {
    const int order = DmNeighbour().GetNameOrder();
    // The two marks exclude each other, and an order other than 0 or 1 leaves both unchecked.
    byFirstName1->SetChecked(order == 0);
    byLastName1->SetChecked(order == 1);
}

void TFMain::ShowFilterList1Click(TObject*) {
    if (TCustomForm* list = PeopleNeighbour().TheListForm()) {
        list->Close();
        return;
    }
    PeopleNeighbour().ShowTheList(2);
}

void TFMain::ApplyFilterClick(int code) {
    PeopleNeighbour().ShowTheList(2);
    // The list is shown first because the filter code is a message to its window. The form is
    // looked up afresh, as it may not have existed before ShowTheList.
    if (TCustomForm* list = PeopleNeighbour().TheListForm()) SendMessage(list->Handle(), UM_MAINREQUEST, code, 0);
}

void TFMain::ClearAllFilters1Click(TObject*) {
    // An open list receives the request itself; the data module is called directly when there is
    // no window to ask.
    if (TCustomForm* list = PeopleNeighbour().TheListForm())
        SendMessage(list->Handle(), UM_MAINREQUEST, 3, 0);
    else
        DmNeighbour().ClearAllFilters();
}

// ---- Profiles ----

void TFMain::TOPMENU_ProfilesClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_Profiles, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::Pup_New_Pupil1Click(TObject*) {
    PeopleNeighbour().InsertNewPupil();
}

void TFMain::Pup_Edit1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (pupil.empty()) return;
    const bool icon = sender && sender == FindComponent("PupIcon");
    // The pupil icon opens the profile with 2, other senders with 0.
    PeopleNeighbour().ShowPupilProfile(pupil, icon ? 2 : 0);
}

void TFMain::Pup_Drop1Click(TObject*) {
    // The bar is made visible before its combo is told to drop.
    if (!PupBar->Visible()) View_ShowPupBar1Click(this);
    // The handler may be unset, so it is tested before the call.
    if (PupCombo->OnKnopkaClick) PupCombo->OnKnopkaClick(PupCombo);
}

void TFMain::Instr_New_ovu1Click(TObject*) {
    PeopleNeighbour().InsertNewOvu();
}

void TFMain::Instr_Edit1Click(TObject*) {
    PeopleNeighbour().ShowOvuProfile(PeopleNeighbour().CurrentOvuID(), 0);
}

void TFMain::Instr_Drop1Click(TObject*) {
    if (!OvuBar->Visible()) View_ShowOvuBar1Click(this);
    if (OvuCombo->OnKnopkaClick) OvuCombo->OnKnopkaClick(OvuCombo);
}

void TFMain::AvatarOvu1Click(TObject*) {
    TPeopleNeighbour& people = PeopleNeighbour();
    if (people.CardVisible(0))
        people.CloseCard(0);
    else
        people.ShowCard(0, people.CurrentOvuID());
}

void TFMain::AvatarPup1Click(TObject*) {
    TPeopleNeighbour& people = PeopleNeighbour();
    if (people.CardVisible(1)) {
        people.CloseCard(1);
        return;
    }
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    // CursorFirstLesson runs only if the selected cell has no booking; when it succeeds, the card
    // is shown just as for a booked cell.
    if ((cell && diary.CellHasBooking(cell)) || diary.CursorFirstLesson())
        ShowPupilCardOnCell();
    else
        Exclaim("At least one lesson needed to display pupil's info and image");
}

// ---- Vehicle categories ----

void TFMain::VehicleCategory1Click(TObject*) {
    TSesnNeighbour& sesn = SesnNeighbour();
    const bool found = sesn.LocateOvuID(PeopleNeighbour().CurrentOvuID());
    // An instructor who cannot be located counts as having no categories, which disables all the
    // items.
    const int flags = found ? sesn.OvuCategories() : 0;
    for (int i = 0; i < VehicleCategory1->Count(); ++i)
        VehicleCategory1->Items(i)->SetEnabled(found && (flags & (1 << i)) != 0);
}

void TFMain::MotocatMeasureItem(TObject*, TCanvas*, int& width, int& height) {
    // The references carry the result. Of this width, motoAdvancedDrawItem keeps the first 52 for
    // the picture.
    width = 200;
    height = 48;
}

void TFMain::motoAdvancedDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, unsigned state) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    const bool enabled = item->Enabled() && !(state & (odMenuDisabled | odMenuGrayed));
    // Highlighting requires an enabled item, so a disabled one under the cursor stays grey on
    // white.
    const bool highlighted = enabled && (state & odMenuSelected);
    TColor text = clBlack, back = clWhite;
    if (highlighted) {
        text = clWhite;
        // TColor keeps blue in the high byte: 0x804000 is blue 128, green 64, red 0, a dark blue.
        back = 0x804000;
    } else if (!enabled) {
        text = 0xC0C0C0;
    }
    canvas->Font()->SetName("Arial");
    canvas->Font()->SetSize(16);
    canvas->Font()->SetStyle(0);
    canvas->Font()->SetColor(text);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(back);
    TRect area = rect;
    // The fill starts right of the picture strip. For a rect.Left of 0 the background begins at 52
    // and the caption at 56.
    area.Left = rect.Left + 52;
    canvas->FillRect(area);
    TRect caption = area;
    caption.Left += 4;
    canvas->SetTextTransparent(true);
    canvas->DrawText(item->Caption(), caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (enabled) {
        if (item->HasBitmap()) canvas->Draw(rect.Left, rect.Top, item->Bitmap());
    } else {
        // A disabled item's picture is made anew at each drawing and freed after it. The tag gives
        // the category number: 32103 asks for picture 3.
        std::unique_ptr<TBitmap> picture = MakeCategoryPicture(int(item->Tag()) - 32100, false);
        canvas->Draw(rect.Left, rect.Top, picture.get());
    }
}

void TFMain::MotocatClick(TObject*) {
    // Whichever category is clicked, the current instructor's profile opens, with 1 where
    // Instr_Edit1Click passes 0.
    PeopleNeighbour().ShowOvuProfile(PeopleNeighbour().CurrentOvuID(), 1);
}
