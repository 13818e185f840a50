// A hint of a main-menu line shows just right of the open menu, level with the highlighted line, where
// the menu reports that line, wherever the mouse pointer is (the arrow keys move the highlight, not the
// pointer).

#include "main_fixture.h"

#include "face/fcmenu.h"
#include "face/pops.h"
#include "platform/vcl/menus.h"

TEST_F(MainTest, AMenuLineHintStandsBesideTheOpenMenu) {
    MakeMain();
    auto* exit = dynamic_cast<TMenuItem*>(main->FindComponent("Exit1"));
    ASSERT_NE(exit, nullptr);
    exit->SetHint("Close the program");
    // The line as the open File menu shows it, far from the mouse pointer.
    Mouse->SetCursorPos(TPoint{700, 600});
    const TRect line{10, 300, 210, 320};
    SetHighlightedMenuLine(exit, line);
    main->MainMenu1->OnItemSelect(exit);
    ASSERT_TRUE(HW->Visible());
    // Moved right by the line's own width, the menu's edge and one.
    EXPECT_EQ(HW->Left(), 213);
    EXPECT_LE(std::abs(HW->Top() - line.Top), 4) << HW->Top();
    SetHighlightedMenuLine(nullptr, TRect{});
    main->MainMenu1->OnItemSelect(nullptr);
    EXPECT_FALSE(HW->Visible());
}
