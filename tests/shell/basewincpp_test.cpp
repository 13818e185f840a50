/*
 * Drives the root window classes of the shell through the hooks, messages and handlers they offer,
 * and checks the effects from outside. TFRecorder overrides the hooks and logs their names, so a
 * test can compare the exact sequence of calls. RootFormTest supplies a main form whose Tag the
 * windows use as a shared count of open dialogs. Modal runs are scripted beforehand: the answer is
 * queued first, then ShowModal is called and the queued function acts inside it. Windows that
 * close themselves are gone only after the pending events have been processed, so the checks with
 * IsOpen come after that.
 */
#include "shell_fixture.h"

#include "face/fcctrl_buttons.h"
#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/basenoprint.h"
#include "shell/basewincpp.h"
#include "shell/dlg_status.h"

namespace {

// A window that records what the base calls on it.
class TFRecorder : public TFBaseWinCpp {
public:
    TFRecorder(TComponent* owner, int mode) : TFBaseWinCpp(owner, mode) {}
    // Holds the hook names in call order. Tests compare the whole vector, so a hook that fires
    // once too often fails them just as a missing one does.
    std::vector<std::string> calls;
    // Becomes the window's answer to a reopen request: true makes the message return 1, false
    // makes it return 0.
    bool agreeToReopen = true;
    bool BeforeDiaryReopen() override {
        calls.push_back("BeforeDiaryReopen");
        return agreeToReopen;
    }
    void AfterDiaryReopen() override { calls.push_back("AfterDiaryReopen"); }
    void DataChanged() override { calls.push_back("DataChanged"); }
    void DiaryOpened() override { calls.push_back("DiaryOpened"); }
    void DiaryClosing() override { calls.push_back("DiaryClosing"); }
    void DiaryClosed() override { calls.push_back("DiaryClosed"); }
    void CancelBusy() override { calls.push_back("CancelBusy"); }
    // Records the switch without calling the base, so the controls of a recorder stay usable while
    // it is busy.
    void EnableControls(bool enable) override { calls.push_back(enable ? "Enable" : "Disable"); }
};

// Two classes of their own, for the one-window-per-class rule.
class TFListA : public TFBaseWinCpp {
public:
    TFListA(TComponent* owner, int mode) : TFBaseWinCpp(owner, mode) {}
};
// Takes its mode from BsWin_ONE, where TFListA gets the rule from the numeric mode passed in.
class TFPasOne : public TFBaseWinPas {
public:
    explicit TFPasOne(TComponent* owner) : TFBaseWinPas(owner, BsWin_ONE) {}
};

class RootFormTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        main = new TForm(Application);
        Application->SetMainForm(main);
        // The tests read absolute counts from this Tag, so it has to start at zero.
        main->SetTag(0);
        SetAPLO(ListsSameWin, false);
    }
    void TearDown() override {
        // Runs the queued releases of closed windows while the main form still exists, because a
        // dialog window changes the main form's Tag when it goes.
        ProcessPendingEvents();
        delete main;
        ShellTest::TearDown();
    }
    // Whether a form of that address is still open.
    static bool IsOpen(const TCustomForm* f) {
        // Compares addresses without touching the form, so the question may be asked about a
        // window that has already been freed.
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i) == f) return true;
        return false;
    }
    TForm* main = nullptr;
};

TEST_F(RootFormTest, DialogWindowsCountWhileTheyExist) {
    struct Case {
        int mode;
        int counted;
    };
    // Modes 2 and 3 add one to the Tag and modes 0 and 1 leave it alone. Deleting the window must
    // bring the Tag back to 0 in each case.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}}) {
        auto* w = new TFRecorder(Application, c.mode);
        EXPECT_EQ(main->Tag(), c.counted) << "mode " << c.mode;
        delete w;
        EXPECT_EQ(main->Tag(), 0) << "mode " << c.mode;
    }
    // Nested dialogs while the outer one runs modally.
    TFRecorder outer(Application, 2);
    AnswerNextModal([&](TCustomForm* f) {
        EXPECT_EQ(main->Tag(), 1);
        {
            TFRecorder inner(Application, 2);
            TFBaseForm plain(Application);
            // The outer window counts 1, the inner one 2, and the plain TFBaseForm 3, so that
            // class takes part in the count too. Leaving the block destroys both and returns the
            // Tag to 1.
            EXPECT_EQ(main->Tag(), 3);
        }
        EXPECT_EQ(main->Tag(), 1);
        f->SetModalResult(mrOk);
    });
    EXPECT_EQ(outer.ShowModal(), mrOk);
    // The modal run is over but the object still exists, so it still counts: the Tag follows
    // lifetime, not visibility.
    EXPECT_EQ(main->Tag(), 1);
}

TEST_F(RootFormTest, BusyStateTitlesTheStatusWindowAndRefusesASecondOperation) {
    struct Case {
        const char* caption;
        const char* title;
    };
    // The title is the caption without its accelerator mark. A doubled ampersand becomes one, and
    // in the third case the first mark goes while the second stays, giving "Back&up".
    for (const Case& c : {Case{"&Backup", "Backup"}, Case{"Save && Print", "Save & Print"}, Case{"B&ack&up", "Back&up"}}) {
        TFRecorder w(Application, 0);
        ASSERT_TRUE(w.BeginBusy(c.caption));
        ASSERT_NE(WinStat, nullptr);
        EXPECT_EQ(WinStat->Caption(), c.title);
        EXPECT_EQ(WnStat_Get(0), c.title);
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        EXPECT_TRUE(w.Busy());
        EXPECT_EQ(w.calls, (std::vector<std::string>{"Disable"}));
        // A second operation is refused and changes nothing.
        EXPECT_FALSE(w.BeginBusy("Other"));
        EXPECT_EQ(WinStat->Caption(), c.title);
        EXPECT_EQ(WnStat_Get(1), "Operation in progress, please wait");
        // The size is still 1, so the refused call did not disable the controls a second time.
        EXPECT_EQ(w.calls.size(), 1u);
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        // The status window's Cancel reaches the window, once.
        WinStat->ExitClick(nullptr);
        WinStat->ExitClick(nullptr);
        EXPECT_EQ(w.calls, (std::vector<std::string>{"Disable", "CancelBusy"}));
        w.EndBusy();
        EXPECT_FALSE(w.Busy());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_EQ(w.calls.back(), "Enable");
        // "END" is expected in the next to last line, so EndBusy leaves one more line after it.
        EXPECT_EQ(WnStat_Get(WinStat->Lines()->Count() - 2), "END");
    }
    EXPECT_EQ(WinStat, nullptr) << "destroying a window closes the status window";
}

TEST_F(RootFormTest, ABusyWindowRefusesEscCloseAndExitWithTheHint) {
    // Created on the heap because the window frees itself when it closes at the end of the test.
    // Deleting it here as well would free it twice.
    auto* w = new TFRecorder(Application, 0);
    auto* edit = new TEdit(w);
    edit->SetParent(w);
    w->Show();
    ProcessPendingEvents();
    ASSERT_TRUE(w->BeginBusy("Import"));
    // The status window took the focus when it showed: the user comes back to the window.
    w->BringToFront();
    edit->SetFocus();
    SimulateKey(edit, VK_ESCAPE);
    w->Close();
    // A close that was wrongly accepted would release the window in this step, so the check that
    // it is still open means something only afterwards.
    ProcessPendingEvents();
    EXPECT_TRUE(IsOpen(w));
    EXPECT_EQ(HW->HintText(), "Operation in progress, please wait");
    EXPECT_EQ(HW->Face(), THEME->HintErr);
    // While busy, Exit asks the operation to cancel instead of closing the window.
    w->ExitClick(nullptr);
    EXPECT_EQ(w->calls.back(), "CancelBusy");
    // Starts as true, so the false found afterwards must have been written by the handler.
    bool allow = true;
    w->Tabs1Change(nullptr, allow);
    EXPECT_FALSE(allow);
    w->EndBusy();
    // Not busy: Esc closes and a window that is not modal frees itself.
    edit->SetFocus();
    SimulateKey(edit, VK_ESCAPE);
    ProcessPendingEvents();
    EXPECT_FALSE(IsOpen(w));
}

TEST_F(RootFormTest, ExitEndsAModalWindowWithOk) {
    TFRecorder w(Application, 2);
    // Exit yields mrOk, while Esc in the second window yields mrCancel, so callers can tell the
    // two ways out apart.
    AnswerNextModal([&](TCustomForm*) { w.ExitClick(nullptr); });
    EXPECT_EQ(w.ShowModal(), mrOk);
    TFRecorder esc(Application, 2);
    AnswerNextModal([&](TCustomForm*) {
        Word key = VK_ESCAPE;
        esc.FormKeyDown(nullptr, key, 0);
    });
    EXPECT_EQ(esc.ShowModal(), mrCancel);
}

TEST_F(RootFormTest, ApplicationMessages) {
    TFRecorder w(Application, 0);
    // Five codes go in and four hook calls come out, in the order of the codes. One of them must
    // therefore pass without calling a hook.
    for (WPARAM code : {1, 2, 3, 4, 5})
        w.Perform(UM_DIARYNOTICE, code, 0);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"DataChanged", "DiaryOpened", "DiaryClosing", "DiaryClosed"}));
    w.calls.clear();
    // With 1 as its first parameter the message asks for consent and returns the answer. With 2 it
    // reports that the reopening is done and calls AfterDiaryReopen.
    EXPECT_EQ(w.Perform(UM_DIARYREOPEN, 1, 0), 1);
    w.agreeToReopen = false;
    EXPECT_EQ(w.Perform(UM_DIARYREOPEN, 1, 0), 0);
    w.Perform(UM_DIARYREOPEN, 2, 0);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"BeforeDiaryReopen", "BeforeDiaryReopen", "AfterDiaryReopen"}));
    // The base agrees to a reopen.
    TFBaseWinCpp plain(Application, 0);
    EXPECT_EQ(plain.Perform(UM_DIARYREOPEN, 1, 0), 1);
    // The transparency setting is taken anew.
    FormAlphaBlend = 180;
    w.Perform(UM_ALPHABLEND, 0, 0);
    EXPECT_TRUE(w.AlphaBlend());
    EXPECT_EQ(w.AlphaBlendValue(), 180);
    // Help mode from the title bar's help button, and from Shift+F1.
    w.Perform(WM_NCLBUTTONDOWN, HTHELP, 0);
    EXPECT_EQ(HTHELP_Mode, 1);
    // A press on the caption takes help mode back to 0, which also lets the Shift+F1 check below
    // start from the off state.
    w.Perform(WM_NCLBUTTONDOWN, HTCAPTION, 0);
    EXPECT_EQ(HTHELP_Mode, 0);
    Word key = VK_F1;
    w.FormKeyDown(nullptr, key, ssShift);
    EXPECT_EQ(HTHELP_Mode, 1);
}

TEST_F(RootFormTest, BlendingTakesOnlyWindowsThatAreNoDialogs) {
    struct Case {
        int mode;
        int setting;
        bool dialogBorder;
        bool blends;
    };
    const Case cases[] = {
        {0, 200, false, true}, {1, 200, false, true}, {0, 255, false, false}, {0, 200, true, false},
        {2, 200, false, false}, {3, 200, false, false},
    };
    // A window blends when its mode is 0 or 1, its border is not a dialog border and the setting
    // is below 255, which means fully opaque.
    for (const Case& c : cases) {
        FormAlphaBlend = c.setting;
        TFRecorder w(Application, c.mode);
        if (c.dialogBorder) w.SetBorderStyle(bsDialog);
        // The border may have changed since construction, so the decision has to be made again
        // here.
        w.ApplyAlphaBlend();
        EXPECT_EQ(w.AlphaBlend(), c.blends) << "mode " << c.mode << " setting " << c.setting;
        if (c.blends) {
            EXPECT_EQ(w.AlphaBlendValue(), c.setting);
        }
    }
    // Among the TFBaseWinPas modes, the sized modal window blends and the plain modal one does
    // not.
    FormAlphaBlend = 200;
    TFBaseWinPas modal(Application, BsWin_MODAL);
    TFBaseWinPas sized(Application, BsWin_MODAL_SZ);
    EXPECT_FALSE(modal.AlphaBlend());
    EXPECT_TRUE(sized.AlphaBlend());
}

TEST_F(RootFormTest, OneWindowPerClassAtItsSavedPlace) {
    // Root windows in mode 1, and mode 0 while "Open each list in the same window" is set.
    for (int mode : {1, 0}) {
        // Mode 1 keeps to one window per class with the option off, while mode 0 is tested with
        // the option on.
        SetAPLO(ListsSameWin, mode == 0);
        auto* first = new TFListA(Application, mode);
        first->SetBounds(40, 50, 300, 200);
        first->Show();
        // Show may move the window to a saved place, so the bounds are set again afterwards.
        first->SetBounds(40, 50, 300, 200);
        auto* second = new TFListA(Application, mode);
        second->Show();
        ProcessPendingEvents();
        EXPECT_FALSE(IsOpen(first)) << "mode " << mode;
        EXPECT_TRUE(IsOpen(second));
        second->SetBounds(60, 70, 320, 210);
        delete second;
        // The place is stored under the class name when the window is destroyed, and the third
        // window of that class picks it up when shown.
        EXPECT_EQ(Lif->ReadString("wpos", "TFListA", ""), "L:60;T:70;W:320;H:210;");
        TFListA third(Application, mode);
        third.Show();
        EXPECT_EQ(third.BoundsRect(), Bounds(60, 70, 320, 210));
        // Removes the saved place so that the pass for mode 0 does not start with the one from
        // mode 1.
        Lif->EraseSection("wpos");
    }
    SetAPLO(ListsSameWin, false);
    // The dialog base of the small windows keeps the same rule.
    auto* a = new TFPasOne(Application);
    a->Show();
    auto* b = new TFPasOne(Application);
    b->Show();
    ProcessPendingEvents();
    EXPECT_FALSE(IsOpen(a));
    EXPECT_TRUE(IsOpen(b));
    b->Close();
    ProcessPendingEvents();
    EXPECT_FALSE(IsOpen(b)) << "a window that is not modal frees itself when closed";
    EXPECT_NE(Lif->ReadString("wpos", "TFPasOne", ""), "");
}

// Esc closes every window of the root class once no control took it, also the dialogs without report
// output, which do not preview the keys: shown modally it ends the run, shown alone it frees the window.
TEST_F(RootFormTest, EscClosesWindowsThatDoNotPreviewTheKeys) {
    for (int mode : {0, 2}) {
        auto* w = new TFBaseNoPrint(Application, mode);
        // The case depends on this: with key preview on, the form would see Esc first and the path
        // through the edit box would go untested.
        ASSERT_FALSE(w->KeyPreview());
        auto* edit = new TEdit(w);
        edit->SetParent(w);
        edit->SetBounds(10, 50, 100, 22);
        w->SetActiveControl(edit);
        if (mode == 2) {
            AnswerNextModal([&](TCustomForm*) { SimulateKey(edit, VK_ESCAPE); });
            EXPECT_EQ(w->ShowModal(), mrCancel);
            // A modal run leaves the window alive, so the test deletes it. The window shown alone
            // frees itself and must not be deleted.
            delete w;
            continue;
        }
        w->Show();
        ProcessPendingEvents();
        SimulateKey(edit, VK_ESCAPE);
        ProcessPendingEvents();
        EXPECT_FALSE(IsOpen(w)) << "a window shown alone is freed when Esc closes it";
    }
    // A busy window refuses the close.
    TFRecorder busy(Application, 0);
    // Puts the recorder in the same state as the dialogs above, so Esc takes the same path before
    // the busy state stops it.
    busy.SetKeyPreview(false);
    busy.Show();
    ASSERT_TRUE(busy.BeginBusy("Backup"));
    SimulateKey(&busy, VK_ESCAPE);
    ProcessPendingEvents();
    EXPECT_TRUE(IsOpen(&busy));
    EXPECT_TRUE(busy.Visible());
    busy.EndBusy();
}

// A window that gives its help link no caption of its own shows "Help", not the link's name.
TEST_F(RootFormTest, AHelpLinkLeftWithoutItsCaptionReadsHelp) {
    TFBaseNoPrint plain(Application, 2), own(Application, 2);
    own.HelpTopic->SetCaption("Help on|Audit");
    // Before showing, the caption is still the component's name. The replacement happens when the
    // window is shown, which is why both windows are run modally before the captions are read
    // again.
    EXPECT_EQ(plain.HelpTopic->Caption(), "HelpTopic");
    for (TFBaseNoPrint* w : {&plain, &own}) {
        AnswerNextModalWith(mrOk);
        w->ShowModal();
    }
    EXPECT_EQ(plain.HelpTopic->Caption(), "Help");
    EXPECT_EQ(own.HelpTopic->Caption(), "Help on|Audit");
}

TEST_F(RootFormTest, HelpTopicsAndColourFrame) {
    TFBaseNoPrint w(Application, 2);
    w.SetHelpTopic("Q_6610-Generate_Html_Page.htm");
    EXPECT_EQ(w.HelpKeyword(), "Q_6610-Generate_Html_Page.htm");
    // SetHelpTopic has to reach the link as well as the window, since both carry a keyword.
    EXPECT_EQ(w.HelpTopic->HelpKeyword(), "Q_6610-Generate_Html_Page.htm");
    w.web_HelpTopicClick(w.HelpTopic);
    w.web_SupportClick(nullptr);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("Q_6610-Generate_Html_Page.htm"), AnsiString::npos);
    EXPECT_NE(opened[1].find("support.htm"), AnsiString::npos);
    EXPECT_EQ(w.BorderStyle(), bsDialog);
    EXPECT_EQ(TFBaseNoPrint(Application, 3).BorderStyle(), bsSizeable);

    TFRecorder framed(Application, 2);
    framed.SetClientWidth(200);
    framed.SetClientHeight(100);
    auto* button = new TButton(&framed);
    button->SetParent(&framed);
    button->SetBounds(10, 20, 75, 25);
    framed.AddColourFrame(clRed);
    // The frame adds 18 to both sizes: a margin of 8 and a line of 1 on either side. The frame
    // therefore starts at 8 and is 200 + 2 = 202 wide, and 8 + 202 + 8 = 218.
    EXPECT_EQ(framed.ClientWidth(), 218);
    EXPECT_EQ(framed.ClientHeight(), 118);
    TControl* frame = button->Parent();
    ASSERT_NE(frame, &framed);
    EXPECT_EQ(frame->BoundsRect(), Bounds(8, 8, 202, 102));
    // The button now belongs to the frame, so its position is relative to it: 10,20 becomes 11,21
    // because of the one-pixel line.
    EXPECT_EQ(button->BoundsRect(), Bounds(11, 21, 75, 25));

    // Children anchored to the right and the bottom keep their places inside the frame (they do not
    // stretch or move with the margin the frame adds), and follow the window when it is resized.
    TFRecorder anchored(Application, 2);
    anchored.SetClientWidth(200);
    anchored.SetClientHeight(100);
    auto* grid = new TPanel(&anchored);
    grid->SetParent(&anchored);
    grid->SetBounds(0, 30, 200, 70);
    grid->SetAnchors(akLeft | akTop | akRight | akBottom);
    auto* tool = new TButton(&anchored);
    tool->SetParent(&anchored);
    tool->SetBounds(170, 2, 26, 26);
    tool->SetAnchors(akTop | akRight);
    anchored.AddColourFrame(clRed);
    EXPECT_EQ(grid->BoundsRect(), Bounds(1, 31, 200, 70));
    EXPECT_EQ(tool->BoundsRect(), Bounds(171, 3, 26, 26));
    anchored.SetClientWidth(318);
    anchored.SetClientHeight(218);
    // The window grew by 100 each way, from 218 by 118 to 318 by 218, and the frame follows to 302
    // by 202. The grid stretches from 200 by 70 to 300 by 170, while the tool button keeps its
    // size and moves from 171 to 271.
    EXPECT_EQ(grid->Parent()->BoundsRect(), Bounds(8, 8, 302, 202));
    EXPECT_EQ(grid->BoundsRect(), Bounds(1, 31, 300, 170));
    EXPECT_EQ(tool->BoundsRect(), Bounds(271, 3, 26, 26));
}

} // namespace
