// The booking page's side menu on its "Help" page: the help on bookings and the maker's web links, each
// opening its page when clicked.

#include <algorithm>

#include "../face/picture.h"
#include "diary/celledit.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_help.h"
#include "foundation/fn_system.h"
#include "real_diary_fixture.h"

namespace diary_test {
namespace {

// The fixture puts a recorder in place of the hook that opens links, so a click on a web link adds
// its target to Opened. The test queues a lambda with AnswerNextModal, and EditBooking then shows
// the page and runs the lambda on it. The lambda reads the links from the side menu's child
// controls, checks their order and spacing, clicks two of them and leaves through BtnOK.
class BookingHelpPage : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        amy = OpenDiaryWithBob();
        Grid()->ResetDate(EncodeDate(2025, 3, 12));
        ShellOpenHook = [this](const AnsiString&, const AnsiString& target) {
            Opened.push_back(std::string(target));
            return 0;
        };
    }
    void TearDown() override {
        // The hook's lambda holds a pointer to this fixture, so it is cleared before the fixture
        // is destroyed.
        ShellOpenHook = nullptr;
        ClearTestAnswers();
        TRealDiaryTest::TearDown();
    }
    // Clicks the page's title bar as a user would, then runs the pending events so that the change
    // is done before PageNumber is read. A failed ASSERT here leaves just this helper, not the
    // calling test.
    static void OpenMenuPage(TLeafMenu* menu, int page) {
        TLeafTitle* bar = menu->GetTitleBar(page);
        ASSERT_NE(bar, nullptr);
        SimulateClick(bar, 10, bar->Height() / 2);
        ProcessPendingEvents();
        ASSERT_EQ(menu->PageNumber(), page);
    }
    AnsiString amy;
    std::vector<std::string> Opened;
};

TEST_F(BookingHelpPage, TheHelpPageHoldsTheHelpOnBookingsAndTheWebLinks) {
    const AnsiString key = AddLesson(EncodeDate(2025, 3, 12), 600, 60, amy);
    ASSERT_TRUE(TbLsn->LocateSID(key));
    bool ran = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        ASSERT_NE(page, nullptr);
        // Checked after EditBooking: if the page did not open, none of the checks in here would
        // run.
        ran = true;
        ProcessPendingEvents();
        TLeafMenu* menu = page->InternalLinks;
        OpenMenuPage(menu, 0);
        // Shown on the page, top to bottom.
        std::vector<TControl*> shown;
        for (int i = 0; i < menu->ControlCount(); ++i) {
            TControl* c = menu->Controls(i);
            if (dynamic_cast<TfcLink*>(c) && c->Visible() && c->Left() >= 0) shown.push_back(c);
        }
        // The order of the child controls need not be the order on the screen, so the links are
        // compared by Top.
        std::sort(shown.begin(), shown.end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
        std::vector<std::string> captions;
        for (TControl* c : shown) captions.push_back(std::string(c->Caption()));
        std::vector<std::string> expected{"Help on Bookings"};
        for (TfcLink* web : {page->web1, page->web2, page->web3, page->web4, page->web5, page->web6})
            expected.push_back(std::string(web->Caption()));
        EXPECT_EQ(captions, expected);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_LE(shown[i - 1]->Top() + shown[i - 1]->Height(), shown[i]->Top()) << captions[i];
        ASSERT_FALSE(shown.empty());
        // The title bars other than the open page's take up the bottom of the menu. For instance,
        // 8 bars of height 20 in a menu 500 high leave 500 - 7 * 20 = 360 as the lowest edge
        // allowed for the last link.
        EXPECT_LE(shown.back()->Top() + shown.back()->Height(), menu->Height() - (menu->TitleCount() - 1) * menu->TitleHeight())
            << "above the title bars of the pages below";
        picture::SaveGallery(*GrabControl(page), "diary-booking-help-page");
        // "Support" and "Upgrades" open the maker's pages.
        SimulateClick(page->web1, 5, 5);
        SimulateClick(page->web6, 5, 5);
        ProcessPendingEvents();
        EXPECT_EQ(Opened, (std::vector<std::string>{std::string(web_Support()), std::string(web_Upgrades())}));
        // The calendar's page shows none of them.
        OpenMenuPage(menu, 1);
        EXPECT_FALSE(page->web1->Visible());
        page->BtnOK->Click();
    });
    EditBooking();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace diary_test
