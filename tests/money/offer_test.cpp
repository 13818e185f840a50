// The special offer dialog: its validation, the clamped settings it opens with, and what it stores for
// the next opening.

#include <filesystem>

#include "data/data_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/face_theme.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "typing.h"
#include "face/picture.h"
#include "foundation/ini.h"
#include "money/invoiceoffer.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

// The offer dialog is filled in and confirmed, or opened on values put into the "inv" section of
// Lif, which is read back afterwards. The fixture adds the application and the face to DataTest
// and removes the face before the base is torn down. A refusal can show in two ways: the dialog's
// own warning lands in boxes, an editor's refusal raises ValueRefusals.
class Offer : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        Application->Initialize();
        InitFace();
    }
    void TearDown() override {
        DoneFace();
        DataTest::TearDown();
    }
};

TEST_F(Offer, ValidationTable) {
    // The free lessons must stay below those bought: 1 and 0 pass, 3 and 3 don't. An empty free
    // box counts as none, while an empty or zero buy box gets its own warning.
    struct TCase {
        const char *buy, *free;
        TModalResult result;
        const char* warning; // the dialog's own warning
        bool refused;        // the box's editor refuses what is typed
    } cases[] = {
        {"10", "2", mrOk, nullptr, false},
        {"1", "0", mrOk, nullptr, false},
        {"1", "", mrOk, nullptr, false},
        {"3", "3", mrNone, "Invalid Special Offer", false},
        {"2", "5", mrNone, "Invalid Special Offer", false},
        {"0", "0", mrNone, "Number of lessons required", false},
        {"", "0", mrNone, "Number of lessons required", false},
        // A letter never enters a number box: the box stays empty.
        {"x", "1", mrNone, "Number of lessons required", false},
        {"5", "-1", mrNone, nullptr, true},
        {"100", "1", mrNone, nullptr, true},
    };
    for (const TCase& c : cases) {
        TFInvoiceOffer dialog(nullptr);
        dialog.Show();
        ProcessPendingEvents();
        money_test::TypeInto(dialog.eBuy, c.buy);
        money_test::TypeInto(dialog.eFree, c.free);
        boxes.clear();
        // Taken after the typing, so only refusals raised by OK count.
        const unsigned refusals = ValueRefusals;
        dialog.BtnOKClick(nullptr);
        EXPECT_EQ(dialog.ModalResult(), c.result) << c.buy << "/" << c.free;
        EXPECT_EQ(ValueRefusals > refusals, c.refused) << c.buy << "/" << c.free;
        if (c.warning)
            EXPECT_EQ(boxes, std::vector<AnsiString>{AnsiString("Warning:") + c.warning}) << c.buy << "/" << c.free;
        else if (!c.refused)
            EXPECT_TRUE(boxes.empty());
        // Takes away the hint a refusal may have left before the next dialog opens.
        ErrHint->HideHint();
    }
}

TEST_F(Offer, SettingsAreClampedAndStoredHoweverTheDialogEnds) {
    {
        TFInvoiceOffer dialog(nullptr);
        EXPECT_EQ(dialog.Buy(), 10);
        EXPECT_EQ(dialog.Free(), 2);
        EXPECT_EQ(dialog.RadioIndex(), 0);
    }
    // Both values lie outside their range: 150 is brought down to 99, and 5 ends on ApplyAfter.
    Lif->wInt("inv", "offerBuy", 150);
    Lif->wInt("inv", "applyDisc", 5);
    {
        TFInvoiceOffer dialog(nullptr);
        EXPECT_EQ(dialog.Buy(), 99);
        EXPECT_TRUE(dialog.ApplyAfter->Selected());
        dialog.Show();
        ProcessPendingEvents();
        money_test::TypeInto(dialog.eBuy, "6");
        money_test::TypeInto(dialog.eFree, "1");
        // ShowModal doesn't accept a form that is already visible.
        dialog.Hide();
        dialog.SetRadioIndex(1);
        AnswerNextModalWith(mrCancel);
        EXPECT_EQ(dialog.ShowModal(), mrCancel);
        dialog.SetBounds(0, 0, 480, 270);
        dialog.Show();
        ProcessPendingEvents();
        EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*GrabControl(&dialog), "invoice-offer")));
    }
    // The dialog was cancelled, yet 6, 1 and the second choice are stored. The default of 0 would
    // expose a key that was never written.
    EXPECT_EQ(Lif->rInt("inv", "offerBuy", 0), 6);
    EXPECT_EQ(Lif->rInt("inv", "offerFree", 0), 1);
    EXPECT_EQ(Lif->rInt("inv", "applyDisc", 0), 1);
}

} // namespace
