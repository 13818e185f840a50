// Popup menus built from string lists.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/fn_popup.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// What a popup looked like while it showed.
struct TSeen {
    std::vector<AnsiString> captions;
    std::vector<bool> radio, checked;
    // True when PopupDropped pointed at this very popup during its OnPopup event.
    bool dropped = false;
    TPoint at;
};

// Makes the Popup functions show plain popups that record their items while they show.
class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Prepared answers are shared by all tests, so one left over would be given to the wrong
        // popup.
        ClearTestAnswers();
        // Popup calls that take a text or a list get their menu from this factory, which lets the
        // fixture attach its recorder before the menu shows.
        PStringsPopupCreate = [this](TStrings* strings) {
            auto* p = new TStringsPopup(nullptr, strings);
            p->OnPopup = [this, p](TObject*) {
                // Starts afresh for each popup; otherwise a second one in the same test would
                // append its items to those of the first.
                seen = TSeen{};
                seen.dropped = PopupDropped == p;
                seen.at = p->PopupPoint();
                for (int i = 0; i < p->Items()->Count(); ++i) {
                    TMenuItem* it = p->Items()->Items(i);
                    seen.captions.push_back(it->Caption());
                    seen.radio.push_back(it->RadioItem());
                    seen.checked.push_back(it->Checked());
                }
            };
            return p;
        };
    }
    void TearDown() override {
        // The factory holds a pointer to this fixture, which is gone after the test.
        PStringsPopupCreate = nullptr;
        ClearTestAnswers();
    }
    TSeen seen;
};

} // namespace

TEST_F(PopupTest, TextPopupShowsRadioItemsAndAnswersTheChosenIndex) {
    // The answer must be queued before Popup is called. It names the item by its caption, and an
    // empty caption stands for closing the menu without a choice, which Popup answers with -1.
    AnswerNextPopup("Courses");
    EXPECT_EQ(Popup("Pupils;Courses;Tests", 1), 1);
    EXPECT_EQ(seen.captions, (std::vector<AnsiString>{"Pupils", "Courses", "Tests"}));
    EXPECT_EQ(seen.radio, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(seen.checked, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(seen.dropped);
    EXPECT_EQ(PopupDropped, nullptr);

    AnswerNextPopup("");
    EXPECT_EQ(Popup("Pupils;Courses;Tests", 1), -1);
}

TEST_F(PopupTest, SelectionOutsideTheListAndNoSelection) {
    AnswerNextPopup("B");
    EXPECT_EQ(Popup("A;-;B", 7), 2); // the separator counts in the index
    // A selection past the end, here 7 of 3 items, still gives radio items but checks none. With
    // -1 the items are plain ones. The separator is never a radio item.
    EXPECT_EQ(seen.radio, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(seen.checked, (std::vector<bool>{false, false, false}));
    AnswerNextPopup("A");
    EXPECT_EQ(Popup("A;-;B", -1), 0);
    EXPECT_EQ(seen.radio, (std::vector<bool>{false, false, false}));
}

TEST_F(PopupTest, SubmenuChoiceGivesItsIndexWithinTheSubmenu) {
    TStringList sub;
    sub.Add("By name");
    sub.Add("By date");
    TStringList list;
    list.Add("Refresh");
    // A string list attached as the object turns the entry into a submenu. The sub list is only
    // pointed to, so it has to live as long as the menu is used.
    list.AddObject("Sort", &sub);
    AnswerNextPopup("By date");
    // The 1 is the place of "By date" inside sub. Sort also has place 1 in the outer list, so the
    // number alone does not tell the caller which list was used.
    EXPECT_EQ(Popup(&list, -1), 1);
    AnswerNextPopup("Sort"); // the submenu's own item has no click
    EXPECT_EQ(Popup(&list, -1), -1);
}

TEST_F(PopupTest, ItemCallbacksAndControlPlacement) {
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(20, 30, 80, 25);
    form.Show();
    // The button's lower left corner in the form's client area: left 20, and top 30 plus height 25
    // makes 55.
    const TPoint below = form.ClientToScreen({20, 55});

    TStringList list;
    list.Add("One");
    list.Add("Two");
    AnswerNextPopup("Two");
    EXPECT_EQ(Popup(&list, button), 1);
    EXPECT_EQ(seen.at, below);

    int data = 42;
    AnsiString got;
    AnswerNextPopup("Two");
    // The handler receives the chosen item with the untouched data pointer, and Popup still
    // returns the index. The string form further down works the same way with a text.
    EXPECT_EQ(Popup(&list, button, 0,
                    TStringsPopup::TItemDatEvent([&](TMenuItem* item, void* p) {
                        got = item->Caption() + "/" + std::to_string(*static_cast<int*>(p));
                    }),
                    &data),
              1);
    EXPECT_EQ(got, "Two/42");
    AnswerNextPopup("One");
    EXPECT_EQ(Popup(&list, button, 1,
                    TStringsPopup::TItemStrEvent(
                        [&](TMenuItem* item, const AnsiString& text) { got = item->Caption() + "/" + text; }),
                    AnsiString("key")),
              0);
    EXPECT_EQ(got, "One/key");

    // A ready menu under the control, moved by its alignment; PopupDropped is set while it shows.
    TPopupMenu menu(nullptr);
    // The constructor argument makes the menu the owner; the item shows only after it is added to
    // Items as well.
    auto* item = new TMenuItem(&menu);
    item->SetCaption("Only");
    menu.Items()->Add(item);
    bool dropped = false;
    menu.OnPopup = [&](TObject*) { dropped = PopupDropped == &menu; };
    menu.SetAlignment(paRight);
    AnswerNextPopup("");
    Popup(&menu, button);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(PopupDropped, nullptr);
    // The alignment moves the point along the button's width of 80: the full 80 for paRight and
    // half of it, 40, for paCenter. The height stays the same.
    EXPECT_EQ(menu.PopupPoint(), (TPoint{below.X + 80, below.Y}));
    menu.SetAlignment(paCenter);
    AnswerNextPopup("");
    Popup(&menu, button);
    EXPECT_EQ(menu.PopupPoint(), (TPoint{below.X + 40, below.Y}));
}

TEST_F(PopupTest, BitmapObjectsBecomeItemPictures) {
    TBitmap tick(16, 16);
    tick.Canvas()->Brush()->SetColor(clNavy);
    tick.Canvas()->FillRect(TRect{4, 4, 12, 12});
    TStringList list;
    list.AddObject("Done", &tick);
    TStringsPopup popup(nullptr, &list);
    // Creates the items without showing the menu, so no answer has to be queued.
    popup.Build();
    TMenuItem* it = popup.Items()->Items(0);
    ASSERT_TRUE(it->HasBitmap());
    EXPECT_TRUE(it->Bitmap()->Transparent());
    // The mask removes the top byte of the pixel, leaving the colour to compare. Point 6,6 lies
    // inside the navy square, which runs from 4 to 11.
    EXPECT_EQ(it->Bitmap()->Pixel(6, 6) & 0xFFFFFF, clNavy);
}
