// The system's own dialogs (file dialogs) opened from a window that is not the main window: once they
// close, that window is active again, so the keys typed next go where they went before the dialog.

#include <gtest/gtest.h>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

void Settle() {
    for (int i = 0; i < 20; ++i) ProcessPendingEvents();
}

TEST(OwnedDialogs, TheWindowTheDialogOpenedFromIsActiveAgainWhenItCloses) {
    TForm main(nullptr);
    main.SetCaption("main");
    main.Show();
    // A tool window beside the main window, as the filtered lists window is, with an edit taking keys.
    TForm tool(nullptr);
    tool.SetCaption("tool");
    tool.SetBorderStyle(bsSizeToolWin);
    TEdit edit(&tool);
    edit.SetParent(&tool);
    tool.Show();
    struct TCase {
        const char* What;
        bool Save;
        bool Chosen;
    };
    for (const TCase& c : {TCase{"open, cancelled", false, false}, TCase{"save, cancelled", true, false}}) {
        SCOPED_TRACE(c.What);
        main.SetFocus();
        Settle();
        tool.SetFocus();
        edit.SetFocus();
        Settle();
        ASSERT_EQ(Screen->ActiveForm(), &tool);
        bool shown = false;
        AnswerNextShownDialog([&](TCommonDialog*) {
            shown = true;
            return c.Chosen;
        });
        std::unique_ptr<TOpenDialog> dialog(c.Save ? new TSaveDialog(&tool) : new TOpenDialog(&tool));
        EXPECT_EQ(dialog->Execute(), c.Chosen);
        Settle();
        EXPECT_TRUE(shown);
        EXPECT_EQ(Screen->ActiveForm(), &tool);
        EXPECT_TRUE(edit.Focused());
    }
}

} // namespace
