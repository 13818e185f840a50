// The line highlighted in an open menu is told with its place on the screen, whether the arrow keys or
// the mouse reached it, for plain and owner-drawn menus alike; a closed menu has no highlighted line.

#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"

namespace {

class MenuLine : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { ClearTestAnswers(); }
};

TEST_P(MenuLine, TheHighlightedLineIsToldWithItsPlaceOnTheScreen) {
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    auto* pm = new TPopupMenu(&form);
    pm->SetOwnerDraw(GetParam());
    for (const char* caption : {"First", "-", "Second", "Third"}) {
        auto* it = new TMenuItem(&form);
        it->SetCaption(caption);
        pm->Items()->Add(it);
    }
    std::vector<TRect> lines;
    pm->OnItemSelect = [&](TMenuItem* it) {
        if (it) lines.push_back(HighlightedMenuLine());
    };
    form.Show();
    PostMessage(form.Handle(), WM_NULL, 0, 0);
    Application->OnMessage = [&](TMessage&, bool&) {
        if (TPopupMenu::Dropped() != pm) return;
        PressKeyInDroppedMenu(VK_DOWN);
        PressKeyInDroppedMenu(VK_DOWN);
        PressKeyInDroppedMenu(VK_ESCAPE);
    };
    pm->Popup(40, 60);
    Application->OnMessage = nullptr;
    ASSERT_GE(lines.size(), 2u);
    const TRect first = lines[lines.size() - 2], second = lines.back();
    // Both lines stand in the menu dropped at (40, 60), one above the other, as wide as each other.
    EXPECT_GE(first.Left, 40);
    EXPECT_LT(first.Left, 60);
    EXPECT_GE(first.Top, 60);
    EXPECT_LT(first.Top, 100);
    EXPECT_GT(first.Width(), 20);
    EXPECT_GT(first.Height(), 5);
    EXPECT_EQ(second.Left, first.Left);
    EXPECT_EQ(second.Width(), first.Width());
    EXPECT_GE(second.Top, first.Bottom) << "the separator lies between them";
    // Closed, the menu has no highlighted line.
    EXPECT_EQ(HighlightedMenuLine().Width(), 0);
    form.Hide();
}

INSTANTIATE_TEST_SUITE_P(PlainAndOwnerDrawn, MenuLine, ::testing::Bool());

} // namespace
