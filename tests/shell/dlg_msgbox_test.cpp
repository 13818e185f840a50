/*
 * Drives the themed message box through the calls the program uses, such as Inform or AskYNC, and
 * checks its text, buttons, picture, sound and answer. A test queues an answer first and then
 * makes the call; while the box is open, the queued callback copies its state into a shared record
 * and leaves the box, and the test compares the record once the call has returned. Further tests
 * cover the switch to system boxes and the HTML page that answers with a link. Where only layout
 * or looks matter, the form is built directly, without a modal call.
 */
#include "shell_fixture.h"

#include <functional>

#include "face/fcctrl_buttons.h"
#include "platform/html/webbrowser.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_parts.h"
#include "face/picture.h"

namespace {

class MsgBoxTest : public ShellTest {
protected:
    // The base set-up runs first, then the themed hooks are installed. The title set here is what
    // the tests expect as the caption of the box.
    void SetUp() override {
        ShellTest::SetUp();
        InitMsgBoxPtr();
        Application->SetTitle("Tarvelix");
    }
    // Answers the next themed box with the action and keeps what it showed.
    void AnswerBox(std::function<void(TFMsg*)> action) {
        // Nothing runs yet: the callback waits for the next modal form, so AnswerBox has to come
        // before the call that opens the box. The action is copied into the callback and so
        // outlives this method.
        AnswerNextModal([this, action](TCustomForm* f) {
            auto* box = dynamic_cast<TFMsg*>(f);
            // ASSERT_NE returns from this callback only. With another kind of form nothing is
            // recorded and the action does not run.
            ASSERT_NE(box, nullptr);
            shown.Heading = box->Head1->Caption();
            shown.Lines = box->fcParagraph1->Lines()->Text();
            shown.ClientHeight = box->ClientHeight();
            shown.Flashing = box->Timer1->Enabled();
            shown.Caption = box->Caption();
            // The record is reused for each box, so without clearing, the names would pile up
            // behind those of the previous one.
            shown.Buttons.clear();
            // Hidden buttons are skipped, so a box with only Btn2 and Btn3 visible gives a string
            // such as "Yes/No/".
            for (TfcButton* b : {box->Btn1, box->Btn2, box->Btn3})
                if (b->Visible()) shown.Buttons += StripHotkey(b->Caption()) + "/";
            // The action comes last because it normally closes the box; the state has to be read
            // before that.
            action(box);
        });
    }
    // Holds plain copies, so the values can still be compared after the box has gone. Each
    // answered box overwrites those of the one before.
    struct TShown {
        AnsiString Heading, Lines, Caption, Buttons;
        int ClientHeight = 0;
        bool Flashing = false;
    } shown;
};

// How the user leaves the box.
enum TLeave { lvBtn1, lvBtn2, lvBtn3, lvEsc, lvClose };

// The buttons are left by a simulated mouse click and Escape by a simulated key, so the input
// handling is tested too; only lvClose calls the form directly.
void Leave(TFMsg* box, TLeave how) {
    switch (how) {
    case lvBtn1:
        SimulateClick(box->Btn1, 20, 15);
        break;
    case lvBtn2:
        SimulateClick(box->Btn2, 20, 15);
        break;
    case lvBtn3:
        SimulateClick(box->Btn3, 20, 15);
        break;
    case lvEsc:
        SimulateKey(box, VK_ESCAPE);
        break;
    case lvClose:
        box->Close();
        break;
    }
}

TEST_F(MsgBoxTest, EveryHookAnswersByItsButtons) {
    struct Case {
        const char* hook;
        std::function<int(const AnsiString&)> call;
        const char* buttons;
        const char* heading;
        TLeave leave;
        int answer;
    };
    // Turns the yes-or-no answers into 1 or 0, so that they fit the same int column as the id
    // answers of the three-button calls.
    const auto b = [](bool v) { return v ? 1 : 0; };
    // Buttons fill up from Btn3 backwards: a lone OK is Btn3, a pair is Btn2 and Btn3, and only
    // sets of three use Btn1. "AskYN yes" therefore leaves by lvBtn2 and expects 1, while "AskYNC
    // yes" leaves by lvBtn1 and expects idYes. Escape and closing count as the last button: 0 for
    // a pair, idCancel for three. The calls with a lone OK have no answer, so their lambdas return
    // 0 themselves.
    const Case cases[] = {
        {"Inform", [](const AnsiString& t) { Inform(t); return 0; }, "OK/", "Information", lvBtn3, 0},
        {"Exclaim", [](const AnsiString& t) { Exclaim(t); return 0; }, "OK/", "Information", lvEsc, 0},
        {"AccessDenied", [](const AnsiString& t) { AccessDenied(t); return 0; }, "OK/", "Access Denied", lvClose, 0},
        {"ErrorMsg", [](const AnsiString& t) { ErrorMsg(t); return 0; }, "OK/", "Error", lvBtn3, 0},
        {"AplError", [](const AnsiString& t) { AplError(t); return 0; }, "OK/", "Application Error", lvBtn3, 0},
        {"StopMsg", [](const AnsiString& t) { StopMsg(t); return 0; }, "OK/", "Stop", lvBtn3, 0},
        {"ErrorOC ok", [b](const AnsiString& t) { return b(ErrorOC(t)); }, "OK/Cancel/", "Error", lvBtn2, 1},
        {"ErrorOC cancel", [b](const AnsiString& t) { return b(ErrorOC(t)); }, "OK/Cancel/", "Error", lvBtn3, 0},
        {"Ask ok", [b](const AnsiString& t) { return b(Ask(t)); }, "OK/Cancel/", "Question", lvBtn2, 1},
        {"Ask cancel", [b](const AnsiString& t) { return b(Ask(t)); }, "OK/Cancel/", "Question", lvBtn3, 0},
        {"Ask esc", [b](const AnsiString& t) { return b(Ask(t)); }, "OK/Cancel/", "Question", lvEsc, 0},
        {"Ask close", [b](const AnsiString& t) { return b(Ask(t)); }, "OK/Cancel/", "Question", lvClose, 0},
        {"AskYN yes", [b](const AnsiString& t) { return b(AskYN(t)); }, "Yes/No/", "Question", lvBtn2, 1},
        {"AskYN no", [b](const AnsiString& t) { return b(AskYN(t)); }, "Yes/No/", "Question", lvBtn3, 0},
        {"AskYN close", [b](const AnsiString& t) { return b(AskYN(t)); }, "Yes/No/", "Question", lvClose, 0},
        {"AskYNC yes", AskYNC, "Yes/No/Cancel/", "Question", lvBtn1, idYes},
        {"AskYNC no", AskYNC, "Yes/No/Cancel/", "Question", lvBtn2, idNo},
        {"AskYNC cancel", AskYNC, "Yes/No/Cancel/", "Question", lvBtn3, idCancel},
        {"AskYNC esc", AskYNC, "Yes/No/Cancel/", "Question", lvEsc, idCancel},
        {"AskOIC ok", AskOIC, "OK/Ignore/Cancel/", "Question", lvBtn1, idOK},
        {"AskOIC ignore", AskOIC, "OK/Ignore/Cancel/", "Question", lvBtn2, idIgnore},
        {"AskOIC close", AskOIC, "OK/Ignore/Cancel/", "Question", lvClose, idCancel},
        {"Warning ok", [b](const AnsiString& t) { return b(Warning(t)); }, "OK/Cancel/", "Warning", lvBtn2, 1},
        {"Warning esc", [b](const AnsiString& t) { return b(Warning(t)); }, "OK/Cancel/", "Warning", lvEsc, 0},
        {"WarningYN yes", [b](const AnsiString& t) { return b(WarningYN(t)); }, "Yes/No/", "Warning", lvBtn2, 1},
        {"WarningYN no", [b](const AnsiString& t) { return b(WarningYN(t)); }, "Yes/No/", "Warning", lvBtn3, 0},
        {"WarningYNC no", WarningYNC, "Yes/No/Cancel/", "Warning", lvBtn2, idNo},
        {"WarningYNC close", WarningYNC, "Yes/No/Cancel/", "Warning", lvClose, idCancel},
    };
    for (const Case& c : cases) {
        AnswerBox([&](TFMsg* box) { Leave(box, c.leave); });
        // The call returns only after the queued answer has left the box, so the record is filled
        // when the next checks read it.
        EXPECT_EQ(c.call("Line one"), c.answer) << c.hook;
        EXPECT_EQ(shown.Buttons, c.buttons) << c.hook;
        EXPECT_EQ(shown.Heading, c.heading) << c.hook;
        EXPECT_EQ(shown.Caption, "Tarvelix") << c.hook;
        // An answer left in the queue would be taken by the box of the next case and shift the
        // results from there on.
        EXPECT_EQ(PendingModalAnswers(), 0) << c.hook;
    }
    EXPECT_TRUE(Boxes().empty()) << "no system box showed";
}

TEST_F(MsgBoxTest, TextHeadingMarksAndHeight) {
    struct Case {
        AnsiString text;
        const char* heading;
        const char* lines;
        bool flashing;
    };
    // A \x01 splits the heading from the text, but with nothing before it, it stays in the text
    // under the default heading. One leading "~" is taken off and starts the flashing, so
    // "~~Delete" shows "~Delete". The literals are split after \x01 because a following hex digit,
    // such as the D of "DataSet", would otherwise join the escape.
    const Case cases[] = {
        {"", "Information", "ERROR: DLG-9999\r\n", false},
        {"DAT-2241\x01" "DataSet is null", "DAT-2241", "DataSet is null\r\n", false},
        {"\x01" "Whole text", "Information", "\x01" "Whole text\r\n", false},
        {"~~Delete 'x'?\rPlease Confirm!", "Information", "~Delete 'x'?\r\nPlease Confirm!\r\n", true},
        {"~A\x01" "B", "A", "B\r\n", true},
        // A line ends at a carriage return, a line feed, or both together; two in a row leave a blank line.
        {"One\nTwo\r\nThree\n\rFour", "Information", "One\r\nTwo\r\nThree\r\n\r\nFour\r\n", false},
        {"Tested.\n\nDefault?", "Information", "Tested.\r\n\r\nDefault?\r\n", false},
        // A line that starts with a path's "/" (or "\\") keeps it: the paragraph's own mark is doubled.
        {"Saved as:\r/home/ann/Invoices.pdf", "Information", "Saved as:\r\n//home/ann/Invoices.pdf\r\n", false},
        {"\\\\server\\share", "Information", "\\\\\\server\\share\r\n", false},
    };
    for (const Case& c : cases) {
        AnswerBox([](TFMsg* box) { box->Btn3->Click(); });
        Inform(c.text);
        EXPECT_EQ(shown.Heading, c.heading) << c.text;
        EXPECT_EQ(shown.Lines, c.lines) << c.text;
        EXPECT_EQ(shown.Flashing, c.flashing) << c.text;
        // Short texts share one height: 227 is a paragraph of 128 plus the 99 that the long text
        // below is also checked with.
        EXPECT_EQ(shown.ClientHeight, 227) << c.text;
    }
    AnsiString longText;
    for (int i = 0; i < 20; ++i)
        longText += "A rather long line of the message that the box has to show in full.\r";
    // Built without being shown, so the sizes checked below come from Prepare alone.
    TFMsg box(Application);
    box.SetButtons(mbsSingle);
    box.Prepare(longText, mbtWARN);
    EXPECT_GT(box.fcParagraph1->Height(), 128);
    EXPECT_EQ(box.ClientHeight(), box.fcParagraph1->Height() + 99);
    EXPECT_EQ(box.Btn3->Top(), box.ClientHeight() - 16 - 33) << "the buttons keep to the bottom";
}

TEST_F(MsgBoxTest, EachKindHasItsPictureAndSound) {
    struct Case {
        std::function<void()> show;
        const char* sound;
        const char* picture;
    };
    const Case cases[] = {
        {[] { Inform("x"); }, "WAV_REMIND", "IMG_INFO"},    {[] { Exclaim("x"); }, "WAV_WARNING", "IMG_EXCL"},
        {[] { AccessDenied("x"); }, "WAV_ASTERISK", "IMG_ACCESS"}, {[] { ErrorMsg("x"); }, "WAV_ERROR", "IMG_ERR"},
        {[] { AplError("x"); }, "WAV_ERROR", "IMG_ERR"},    {[] { StopMsg("x"); }, "WAV_ASTERISK", "IMG_STOP"},
        {[] { Ask("x"); }, "WAV_REMIND", "IMG_QUEST"},      {[] { Warning("x"); }, "WAV_WARNING", "IMG_WARN"},
    };
    for (const Case& c : cases) {
        // Drops the sounds of earlier cases, so that front() is the first one of this box.
        sounds.clear();
        TBitmap expected;
        expected.LoadFromResourceName(c.picture);
        // Makes sure the reference picture really loaded before it is compared with the one in the
        // box.
        ASSERT_EQ(expected.Width(), 48) << c.picture;
        // Set inside the callback, as the image belongs to the open box; it stays false if no box
        // appears.
        bool same = false;
        AnswerBox([&](TFMsg* box) {
            same = box->Image1->Picture()->Bitmap()->SameAs(expected);
            box->Btn3->Click();
        });
        c.show();
        EXPECT_TRUE(same) << c.picture;
        ASSERT_FALSE(sounds.empty()) << c.sound;
        EXPECT_EQ(sounds.front(), c.sound);
    }
}

TEST_F(MsgBoxTest, WindowsMessageBoxesOptionLeavesTheSystemBoxes) {
    DoneShell();
    // The option is changed between DoneShell and InitShell, so the shell starts with it on. The
    // hooks from SetUp must then be empty, and Inform has to reach the system box.
    SetAPLO(UseWinMessageBox, true);
    InitShell();
    EXPECT_FALSE(OnInform);
    EXPECT_FALSE(OnAskYNC);
    InstallSystemMessageBox();
    Inform("Plain box");
    EXPECT_TRUE(BoxShown("Plain box"));
    // The option is switched back before the hooks are installed again, which also keeps it from
    // staying on after this test.
    SetAPLO(UseWinMessageBox, false);
    InitMsgBoxPtr();
    EXPECT_TRUE(OnInform && OnAsk && OnAskYN && OnAskYNC && OnAskOIC && OnWarning && OnWarningYN && OnWarningYNC &&
                OnExclaim && OnAccessDenied && OnErrorMsg && OnErrorOC && OnAplError && OnStopMsg);
    ClearMsgBoxPtr();
    EXPECT_FALSE(OnInform || OnAsk || OnWarningYNC);
}

TEST_F(MsgBoxTest, HtmlPageAnswersTheLinkOrAbort) {
    const AnsiString page = "<H1>Diary</H1><p>Choose:</p><p><a href=\"#New\">New diary</a></p>"
                            "<p><a href=\"#Open\">Open diary</a></p>";
    AnswerNextModal([](TCustomForm* f) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(f->FindComponent("WebBrowser1"));
        ASSERT_NE(browser, nullptr);
        // The page passed in has no background style, so finding one shows that ShowHtmlMessage
        // adds its own.
        EXPECT_NE(browser->DocumentSource().find("background: #FFFFFF"), AnsiString::npos);
        // The link is found by its href and clicked in the middle; an empty rectangle would mean
        // there is no place to click. The same href, with its "#", is the expected answer.
        const TRect r = browser->LinkRect("#New");
        ASSERT_FALSE(r.IsEmpty());
        SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    EXPECT_EQ(ShowHtmlMessage(page, 400, 300), "#New");
    EXPECT_EQ(sounds.back(), "WAV_REMIND");
    // Closing the form and pressing Escape follow no link, and both must answer "#Abort".
    AnswerNextModal([](TCustomForm* f) { f->Close(); });
    EXPECT_EQ(ShowHtmlMessage(page, 400, 300), "#Abort");
    AnswerNextModal([](TCustomForm* f) { SimulateKey(f, VK_ESCAPE); });
    EXPECT_EQ(ShowHtmlMessage(page, 400, 300), "#Abort");
}

TEST_F(MsgBoxTest, GalleryOfTheBoxes) {
    struct Case {
        const char* name;
        TMsgBoxType kind;
        TMsgButtons set;
        const char* text;
    };
    const Case cases[] = {
        {"msgbox-info", mbtINFO, mbsSingle, "The diary has been saved.\rIt holds 1,204 lessons."},
        {"msgbox-question-ync", mbtQUEST, mbsYesNoCancel, "~Save changes to the pupil's profile before closing?"},
        {"msgbox-warning-yn", mbtWARN, mbsYesNo,
         "Delete selected record?\rThe lessons booked for this pupil will stay in the diary without a pupil."},
        {"msgbox-error-heading", mbtERR, mbsOKCancel, "DAT-2241\x01" "DataSet is null"},
        {"msgbox-access", mbtACCESS, mbsSingle, "Access Denied. This operation can only be done by Administrator"},
        {"msgbox-oic", mbtQUEST, mbsOKIgnoreCancel, "The record is locked by a remote user."},
        {"msgbox-stop", mbtSTOP, mbsSingle, "Operation aborted"},
        {"msgbox-excl", mbtEXCL, mbsSingle, "Date period required"},
    };
    for (const Case& c : cases) {
        TFMsg box(Application);
        box.SetButtons(c.set);
        box.Prepare(c.text, c.kind);
        box.Show();
        // Show does not wait as a modal call does, so pending events are handled first to let the
        // box paint before it is grabbed.
        ProcessPendingEvents();
        auto pic = GrabControl(&box);
        picture::SaveGallery(*pic, c.name);
        // The picture stands on the heading bar with its background showing through.
        EXPECT_NE(picture::At(*pic, 8, 8), 0xFF00FFu) << c.name;
        box.Hide();
    }
}

} // namespace
