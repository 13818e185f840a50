// Help mode by its key: Shift+F1 (the stand-in for the title bar's help button) in a window of any of the
// bases, whichever box has the focus and whether or not the window previews keys, makes the next press on
// a themed label open that label's help instead of acting.

#include "shell_fixture.h"

#include <functional>
#include <memory>

#include "platform/vcl/stdctrls.h"
#include "shell/basenoprint.h"
#include "shell/basewincpp.h"
#include "shell/dlg_base.h"
#include "shell/dlgbasecpp.h"

namespace {

class HelpModeKeys : public ShellTest {};

struct TBaseCase {
    const char* what;
    std::function<TForm*()> make;
};

} // namespace

TEST_F(HelpModeKeys, ShiftF1ThenAPressOnALabelOpensItsHelpInEveryBase) {
    const TBaseCase cases[] = {
        {"dialog without output", [] { return new TFBaseNoPrint(Application, 0); }},
        {"dialog with output", [] { return new TFDlgBaseCpp(Application, 0); }},
        {"record window previewing no keys",
         [] {
             auto* f = new TFBaseWinCpp(Application, 0);
             f->SetKeyPreview(false);
             return f;
         }},
        {"record window previewing keys", [] { return new TFBaseWinCpp(Application, 0); }},
        {"older dialog previewing no keys",
         [] {
             auto* f = new TFDlgBasePas1(Application, "Q_1000.htm", "Older");
             f->SetKeyPreview(false);
             return f;
         }},
    };
    for (const TBaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TForm> form(c.make());
        form->SetBounds(0, 0, 600, 400);
        auto* box = new TEdit(form.get());
        box->SetParent(form.get());
        box->SetBounds(200, 100, 120, 22);
        auto* label = new TfcLabel(form.get());
        label->SetParent(form.get());
        label->SetBounds(20, 100, 150, 20);
        label->SetCaption("Instructor");
        label->SetHelpKeyword("Q_4200-Instructor.htm");
        int clicks = 0;
        label->OnClick = [&](TObject*) { ++clicks; };
        form->Show();
        box->SetFocus();
        ProcessPendingEvents();
        opened.clear();

        SimulateKey(form.get(), VK_F1, ssShift);
        EXPECT_EQ(HTHELP_Mode, 1);
        SimulateClick(label, 5, 5);
        EXPECT_EQ(clicks, 0) << "the press in help mode is no click";
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_NE(opened[0].find("Q_4200-Instructor.htm"), AnsiString::npos);
        // The next press acts.
        SimulateClick(label, 5, 5);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_EQ(box->Text(), "");
        form->Hide();
    }
}
