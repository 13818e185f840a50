// The gallery of the themed calendar, the drop-down calendar window and the themed list boxes, in
// "Default" and in a custom theme, written as PNG files under the build folder.

#include "face_fixture.h"
#include "picture.h"

#include "face/fcctrl_calendar.h"
#include "face/fcctrl_lists.h"
#include "platform/rtl/dateutils.h"

namespace {

// Shows a calendar and four list boxes on one form, then pastes a picture of the drop-down
// calendar into the same bitmap and saves it. The form's constructor does all the filling and
// selecting, so Shoot only fixes the clock, shows the form and grabs it. The drop-down is a window
// of its own and has to be grabbed separately. The test runs Shoot once before and once after
// recolouring the shared THEME.
class TListsForm : public TForm {
public:
    explicit TListsForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 640, 420);
        auto* cal = new TCalendar(this);
        cal->SetParent(this);
        cal->SetBounds(10, 10, 200, 160);
        cal->SetAutoSize(true);
        // Adds bits 4 and 17, together 0x20010, to the mask and leaves its other bits alone. The
        // period is ignored, so each one asked for gets the same days. The handler has to be in
        // place before UpdateBoldDays is called.
        cal->OnGetDayState = [](TObject*, const TPeriod&, DWord& mask) { mask |= (1u << 4) | (1u << 17); };
        cal->SetDate(EncodeDate(2026, 3, 18));
        cal->UpdateBoldDays();

        auto* rates = new TfcListBox(this);
        rates->SetParent(this);
        rates->SetBounds(230, 10, 190, 160);
        // "Refresher" has no "=" part, which gives the split columns a row without a price.
        for (const char* s : {"Standard lesson=30.00", "Two hours=58.00", "Motorway=35.00", "Pass Plus=180.00",
                              "Block of ten=280.00", "Refresher", "Test day=75.00"})
            rates->Items()->Add(s);
        rates->SplitColumns()->SetSplitWidth(-60);
        rates->SplitColumns()->SetColumn2Align(aRight);
        // Indexes count from 0, so this selects "Motorway".
        rates->SetItemIndex(2);

        auto* pupils = new TMultiListBox(this);
        pupils->SetParent(this);
        pupils->SetBounds(430, 10, 200, 160);
        pupils->SetMultiSelect(true);
        pupils->SetItemHeightMin(20);
        for (const char* s : {"Adams=Mon 10:00", "Baker=Tue 14:00", "Carter=Wed 09:00", "Davies=Thu 16:00",
                              "Evans=Fri 11:00", "Foster"})
            pupils->Items()->Add(s);
        // Multiple selection was turned on above so that two rows can be selected at once; Baker
        // and Davies leave Carter unselected between them.
        pupils->SetSelected(1, true);
        pupils->SetSelected(3, true);

        auto* pick = new TfcListBox(this);
        pick->SetParent(this);
        pick->SetBounds(230, 190, 190, 120);
        pick->SetVersionFace(Face2);
        for (const char* s : {"Automatic", "Manual", "Motorcycle", "Lorry"})
            pick->Items()->Add(s);
        pick->SetItemIndex(0);

        auto* bare = new TfcListBox(this);
        bare->SetParent(this);
        bare->SetBounds(430, 190, 200, 120);
        bare->SetBorderStyle(bsNoneStyle);
        for (const char* s : {"No border=1", "Second=2"})
            bare->Items()->Add(s);
    }
};

void Shoot(const std::string& name) {
    // The same day as the calendars' date, so the picture does not depend on the day of the run.
    // It is set before the form is built, and the lambda holds its own copy of the value.
    const TDateTime now = EncodeDateTime(2026, 3, 18, 9, 0, 0, 0);
    SetClock([now] { return now; });
    TListsForm form(nullptr);
    form.Show();
    ThemeChanged();
    ProcessPendingEvents();
    auto pic = GrabControl(&form);
    // The drop-down window, as it shows under a control, copied into the free corner.
    TFDropCalendar drop(nullptr);
    drop.Calendar1->SetDate(EncodeDate(2026, 3, 18));
    drop.Show();
    auto dropPic = GrabControl(&drop);
    // The calendar starts at y 10 and is given a height of 160, and the lists start at x 230, so
    // the lower left of the form is free from y 190.
    pic->Canvas()->Draw(10, 190, dropPic.get());
    drop.Hide();
    // Removes the fixed clock once both grabs are done, so that it does not carry over into later
    // tests.
    SetClock(nullptr);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
}

} // namespace

TEST_F(FaceTest, GalleryOfCalendarAndListBoxes) {
    Shoot("lists-default");

    NewCustomTheme("Dusk");
    // Points into the current theme and is used only before SaveAndLoadCustom.
    TFaceCalendar* cal = THEME->Calendar;
    cal->Brush()->SetColor(0x00E8D8C8);
    cal->Font()->SetColor(0x00303030);
    cal->TitleBk = 0x00605040;
    cal->TitleTx = 0x00F0F0FF;
    cal->MonthBk = 0x00F8F0E8;
    cal->TrailTx = 0x00B0A090;
    THEME->ListBox->Brush()->SetColor(0x00F4F8FF);
    THEME->ListBox->Font()->SetColor(0x00402010);
    THEME->ListBox->Pen()->SetColor(0x0080C0E0);
    THEME->ListBox->Border()->OutLT = 0x00806040;
    THEME->ListBox->Border()->OutRB = 0x00806040;
    THEME->PickList->Brush()->SetColor(0x00E0F8E0);
    SaveAndLoadCustom("Dusk");
    Shoot("lists-custom");
}
