// The postcode dialog as a user meets it: a refused empty postcode gives the box back to the typing.

#include <gtest/gtest.h>

#include "../data/dm_fixture.h"
#include "admin/postcodes.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "foundation/fn_messages.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace admin_test {
namespace {

using TPostcodeDialogTest = data_test::TDmTest;

// Enter on an empty postcode says "Please specify postcode"; what the user types next goes into the
// postcode box, not onto the OK button (where a blank would press it again).
TEST_F(TPostcodeDialogTest, AfterTheRefusalTheTypingGoesIntoThePostcode) {
    TFPostCodesNew dialog(nullptr);
    dialog.Show();
    dialog.ePostCode->SetFocus();
    ProcessPendingEvents();
    Boxes.Shown.clear();
    SimulateKey(dialog.ePostCode, VK_RETURN);
    ProcessPendingEvents();
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{PostcodeMissingText}));
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    ASSERT_NE(Screen->ActiveControl(), nullptr);
    EXPECT_EQ(Screen->ActiveControl(), dialog.ePostCode) << Screen->ActiveControl()->Name();
    SimulateText(Screen->ActiveControl(), "ab1 2cd");
    EXPECT_EQ(dialog.ePostCode->Text(), "AB1 2CD");
    EXPECT_EQ(dialog.ModalResult(), mrNone);
}

} // namespace
} // namespace admin_test

#include "admin/extract.h"
#include "admin_fixture.h"
#include "face/fcedit_db.h"

namespace admin_test {
namespace {

using TExtractPeriodTest = TAdminTest;

// A "From:" after "Till:" typed and Extract clicked: "Invalid Period" is said and the user is back in
// "From:" to put it right, with no new diary made.
TEST_F(TExtractPeriodTest, AnInvalidPeriodGivesFromBackToTheTyping) {
    const std::vector<std::string> before = Folders(PathDatabase);
    TFExtractRecords form(Main);
    form.Show();
    for (auto [edit, text] : {std::pair{form.eFrom, "12/06/2024"}, std::pair{form.eTill, "10/06/2024"}}) {
        edit->SetFocus();
        SimulateKey(edit, VK_HOME);
        SimulateText(edit, text);
        ASSERT_EQ(edit->Text(), text);
    }
    Boxes.Shown.clear();
    SimulateClick(form.BtnOK, 5, 5);
    ProcessPendingEvents();
    EXPECT_TRUE(Boxes.Has("Invalid Period"));
    ASSERT_NE(Screen->ActiveControl(), nullptr);
    EXPECT_EQ(Screen->ActiveControl(), form.eFrom) << Screen->ActiveControl()->Name();
    EXPECT_EQ(Folders(PathDatabase), before);
}

} // namespace
} // namespace admin_test
