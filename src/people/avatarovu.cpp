/*
 * Shows one instructor on a small card window whose labels and picture are filled from the shared
 * instructor table. ShowOvu moves that table to the wanted instructor, copies the texts and the
 * picture, and then moves it back, so the table's position is only borrowed. The destructor writes
 * the card's place to the settings as text, and RestorePosition reads it back through
 * ParseCardPlace or works out a default place. RestorePosition also records whether it used the
 * default, which AtDefaultPlace later compares with the card's actual position.
 */
#include "people/avatarovu.h"

#include "platform/vcl/windowframe.h"

#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "face/fcctrl_grbuttons.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "face/fcedit_db.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "people/people_util.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/people_seam.h"

// Each value runs from its tag to the next semicolon, or to the end of the text when none follows.
// "L:120;T:45;" gives 120 and 45, while "L:120" alone gives 120 and -1.
void ParseCardPlace(const AnsiString& text, int& left, int& top) {
    auto value = [&text](const char* tag) {
        const size_t at = text.find(tag);
        if (at == AnsiString::npos) return -1;
        // Both tags are two characters long, so at + 2 is the first character of the number; a
        // longer tag would need another step.
        const size_t from = at + 2, end = text.find(';', from);
        return StrToIntDef(Trim(text.substr(from, end == AnsiString::npos ? AnsiString::npos : end - from)), -1);
    };
    left = value("L:");
    top = value("T:");
}

TFAvatarOvu::TFAvatarOvu(TComponent* owner) : TFAvatarBase(owner, TColor(0x00804000), "FAvatarOvu") {
    SetCaption("Instructor");
    HideOnEscape();
    SetClientWidth(381);
    SetClientHeight(212);
    dbName = AddText("dbName", 8, 26, 160, 18);
    dbName->Font()->SetStyle(fsBold);
    dbTelH = AddText("dbTelH", 8, 48, 160);
    dbTelM = AddText("dbTelM", 8, 66, 160);
    AddText("lCat", 8, 88, 160)->SetCaption("Categories:");
    dbCat = AddText("dbCat", 8, 104, 160, 30);
    dbCat->SetWordWrap(true);
    AddText("lDays", 8, 134, 160)->SetCaption("Working Days:");
    // Two lines at most, broken after a comma, above the postcode.
    dbDays = AddText("dbDays", 8, 150, 160, 30);
    dbDays->SetWordWrap(true);
    AddText("lPoCo", 8, 180, 60)->SetCaption("Postcode:");
    dbPoCo = AddText("dbPoCo", 68, 180, 100, 30);
    dbPoCo->SetWordWrap(true);
    AddPicturePanel(171, 2);
    // The current instructor is asked for at the moment of the double click, and without the table
    // nothing opens.
    auto open = [](TObject*) {
        if (TbOvu) PeopleNeighbour().ShowOvuProfile(TbOvu->CurrentOvuID(), 0);
    };
    OnDblClick = open;
    // The labels and the picture cover much of the form and receive the double clicks themselves,
    // so they share its handler, while Btn keeps its own. The loop must follow the creation of the
    // controls, as it reaches only those that already exist.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Components(i)); c && static_cast<TComponent*>(c) != static_cast<TComponent*>(Btn)) c->OnDblClick = open;
    ShowDefaultPicture();
}

TFAvatarOvu::~TFAvatarOvu() {
    // A negative coordinate is saved as it stands, and the next RestorePosition then takes the
    // default place.
    if (Lif) Lif->wStr(Name(), "pos", Format("L:%d;T:%d;", {Left(), Top()}));
}

void TFAvatarOvu::RestorePosition(TControl* statusBar) {
    int left = -1, top = -1;
    ParseCardPlace(Lif ? Lif->rStr(Name(), "pos", "") : AnsiString(), left, top);
    // One missing or negative coordinate discards the other too: "L:300;" alone leads to the
    // default place, not to a left of 300.
    const bool byDefault = left < 0 || top < 0;
    if (byDefault) {
        // On the main window's foot: the card's frame stands right of the diary's time column with its
        // bottom on the status bar's top, as they show on the screen.
        TCustomForm* main = statusBar ? statusBar->GetParentForm() : nullptr;
        auto* grid = DM ? dynamic_cast<TDiary*>(DM->Diary) : nullptr;
        const TPoint client = main ? main->ClientToScreen(TPoint{0, 0}) : TPoint{0, 0};
        // The foot is the status bar's top, else the bottom of the main window's client area, else
        // the card's own height.
        const int foot = statusBar && statusBar->Parent() ? statusBar->ClientToScreen(TPoint{0, 0}).Y
                         : main                           ? client.Y + main->ClientHeight()
                                                          : Height();
        left = client.X + (grid ? grid->TimeColWidth() : 0);
        // With the foot at 700, a height of 240 and a frame of 30, the top becomes 430.
        top = foot - Height() - ExpectedFrameSize(this).cy;
    }
    SetBounds(left, top, Width(), Height());
    FormInScreen(this);
    // Recorded after FormInScreen, which may shift the card: the place asked for could differ from
    // the place it got, and AtDefaultPlace would then answer false for a card nobody moved.
    fDefaultPlaced = byDefault;
    fDefaultPlace = TPoint{Left(), Top()};
}

bool TFAvatarOvu::AtDefaultPlace() const {
    return fDefaultPlaced && Left() == fDefaultPlace.X && Top() == fDefaultPlace.Y;
}

void TFAvatarOvu::ShowOvu(int ovuID) {
    if (!TbOvu || !TDM_Base::IsDiaryOpen()) return;
    // Remembered before the search, because LocateOvuID moves the table that the rest of the
    // program shares.
    const int current = TbOvu->CurrentOvuID();
    if (TbOvu->LocateOvuID(ovuID)) {
        dbName->SetCaption(FULL_NAME(TbOvu->Name1, TbOvu->Name2));
        dbTelH->SetCaption(TbOvu->TelH->DisplayText());
        dbTelM->SetCaption(TbOvu->TelM->DisplayText());
        dbCat->SetCaption(FlagsToString(DWord(TbOvu->MotoCat->AsInteger()),
                                        {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus"}, ", "));
        dbDays->SetCaption(FlagsToString(DWord(TbOvu->WkDays->AsInteger()),
                                         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, ", "));
        dbPoCo->SetCaption(TbOvu->WkPoCo->DisplayText());
        // A field of another class yields an empty file name, which leads to the default picture
        // just as a file that fails to load does.
        auto* img = dynamic_cast<TImageField*>(TbOvu->Img);
        const AnsiString file = img ? img->GetFileName() : AnsiString();
        if (!file.empty() && people_detail::ShowPictureFile(file, ProfileImage, 204))
            ProfileImage->SetTag(0);
        else
            ShowDefaultPicture();
    }
    // Filling the card never changes the current instructor.
    TbOvu->LocateOvuID(current);
}
