// The gallery of the main window's menus and option dialogs: each top-level menu as it opens with a
// diary, the lesson popup of a group lesson, the vehicle categories and the small dialogs, written as
// PNG files under the build folder.

#include "menu_fixture.h"

#include <functional>

#include "dialog_helpers.h"
#include "face/picture.h"
#include "shell/dlg_diskinfo.h"
#include "shell/dlg_options.h"
#include "shell/dlg_pattern.h"

namespace {

// The visible items of a menu level one below another at their measured heights, as wide as the
// widest, with the item at `hot` drawn selected; a frame around them.
std::unique_ptr<TBitmap> DrawMenu(TMenuItem* parent, int hot) {
    TBitmap measure(8, 8);
    int width = 0;
    std::vector<std::pair<TMenuItem*, int>> lines;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        int w = 0, h = 0;
        item->MeasureItem(measure.Canvas(), w, h);
        width = std::max(width, w + 24);
        lines.emplace_back(item, h);
    }
    int height = 0;
    for (const auto& l : lines) height += l.second;
    auto pic = std::make_unique<TBitmap>(width + 2, height + 2);
    pic->Canvas()->Brush()->SetColor(clGray);
    pic->Canvas()->FillRect(TRect{0, 0, pic->Width(), pic->Height()});
    int y = 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        TMenuItem* item = lines[i].first;
        unsigned state = int(i) == hot ? unsigned(odMenuSelected) : 0u;
        if (!item->Enabled()) state |= odMenuDisabled;
        if (item->Checked()) state |= odMenuChecked;
        item->AdvancedDrawItem(pic->Canvas(), TRect{1, y, width + 1, y + lines[i].second}, state, false);
        y += lines[i].second;
    }
    return pic;
}

} // namespace

using MenuGallery = MenuTest;

TEST_F(MenuGallery, TopLevelMenusOpenWithADiary) {
    MakeMain();
    TLesson* lesson = MakeLesson("L1", 2);
    lesson->Locked = true;
    Select(lesson);
    mdm.marks[1] = TDiaryBookmark{7, EncodeDate(2024, 6, 5), 600};
    TMenuItem* root = main->MainMenu1->Items();
    ASSERT_EQ(root->Count(), 15);
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* top = root->Items(i);
        if (top->OnClick) top->OnClick(top);
        AnsiString name = StringReplace(top->Caption(), "&", "", rfReplaceAll);
        for (char& c : name) c = char(std::tolower((unsigned char)c));
        auto pic = DrawMenu(top, 1);
        EXPECT_GT(pic->Height(), 40) << name;
        picture::SaveGallery(*pic, "main-menu-" + std::to_string(i) + "-" + std::string(name));
    }
    // Two sub-menus as they open.
    main->BookmarkBeforeOpenClick(main->BookmarkGoto1);
    picture::SaveGallery(*DrawMenu(main->BookmarkGoto1, -1), "main-menu-bookmarks-goto");
    main->MHelp->OnClick(main->MHelp);
    picture::SaveGallery(*DrawMenu(main->HowTo1, 2), "main-menu-help-howto");
    // Without a diary the "db" items are grey.
    mdm.open = false;
    main->TOPMENU_BookingClick(main->TOPMENU_Booking);
    picture::SaveGallery(*DrawMenu(main->TOPMENU_Booking, -1), "main-menu-bookings-closed");
}

TEST_F(MenuGallery, LessonPopupOfAGroupLesson) {
    MakeMain();
    TLesson* lesson = MakeLesson("L7", 3);
    Select(lesson);
    std::unique_ptr<TBitmap> pic;
    AnswerNextPopupWith([&](TPopupMenu* popup) -> TMenuItem* {
        pic = DrawMenu(popup->Items(), 2);
        return nullptr;
    });
    main->DiaryWantLessonPopup(TPoint{10, 10}, lesson);
    ASSERT_NE(pic, nullptr);
    picture::SaveGallery(*pic, "main-lesson-popup");
    // The lesson's line is drawn in the menu information face.
    EXPECT_FALSE(picture::InkBox(*pic, TRect{0, 0, pic->Width(), 20}, THEME->MenuInfo->Background, 4).IsEmpty());
}

TEST_F(MenuGallery, VehicleCategories) {
    MakeMain();
    msesn.categories = vcManual | vcAutomatic | vcPassPlus;
    main->VehicleCategory1Click(main->VehicleCategory1);
    auto pic = DrawMenu(main->VehicleCategory1, 1);
    picture::SaveGallery(*pic, "main-vehicle-categories");
    ASSERT_EQ(pic->Height(), 7 * 48 + 2);
    // Line 1 (Manual) is highlighted in 0x804000, line 0 (Theory) is disabled on white.
    EXPECT_EQ(picture::At(*pic, 150, 1 + 48 + 2), TColor(0x804000));
    EXPECT_EQ(picture::At(*pic, 150, 3), clWhite);
    EXPECT_FALSE(picture::InkBox(*pic, TRect{60, 1, 200, 48}, 0xC0C0C0, 10).IsEmpty()) << "grey text when disabled";
}

TEST_F(MenuGallery, OptionsAndSmallDialogs) {
    APLO = DefaultAPLO;
    auto shot = ShootDialog("options-application", [] { EditAplo(); });
    EXPECT_GT(shot->Width(), 600);
    TPanel anchor(nullptr);
    Byte days = 0x15;
    ShootDialog("options-week-days", [&] { GetWeekDays(&anchor, days, faAsDialog); });
    ShootDialog("options-no-connection", [] { AskNoConnection(); });
    ShootDialog("options-locked-file", [] {
        ShowLockedAudiFile("C:\\Data\\Audit\\Lessons.dat", "Lock time-out after 2000 ms", "Lessons.dat");
    });
    ShootDialog("options-disk-info", [] { DiskInfo('C'); });
    THEME->Box1->Brush()->WPattern("");
    ShootDialog("options-brush-pattern", [] {
        AnsiString pattern;
        EditBrushPattern(THEME->Box1, pattern);
    });
    ShootDialog("options-input-password", [] {
        AnsiString p;
        InputPassword(p);
    });
    ShootDialog("options-reset-password", [] {
        AnsiString a, b;
        ResetPassword(a, b, "lee_school", "lee_ann");
    });
}
