/*
 * Saves fonts, window bounds and control positions as short "name:value;" texts in an ini file and
 * restores them. The tests compare the raw text after writing, then put altered text in its place
 * to see how reading treats missing, bad or extreme parts. The last test sends the message
 * functions through the application's message box, with the answers queued beforehand so that
 * nothing waits for a user.
 */
#include "temp_home.h"

#include "foundation/ini.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"

namespace {

class IniForms : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        Application->Initialize();
    }
};

class TFSample : public TForm {
public:
    using TForm::TForm;
    // wForm and rForm use the class name as the key in the section wpos, so it is fixed here.
    AnsiString ClassName() const override { return "TFSample"; }
};

TEST_F(IniForms, FontTextForm) {
    TNetIniFile ini(home + "x.ini");
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(12);
    font.SetColor(clRed);
    font.SetStyle(fsBold | fsStrikeOut);
    ini.wFont("f", "k", &font);
    EXPECT_EQ(ini.ReadString("f", "k", ""), "nm:DejaVu Sans;sz:12;cl:clRed;b:1;i:0;u:0;s:1;");
    // Writing a null font removes the key instead of leaving the old text.
    ini.wFont("f", "k", nullptr);
    EXPECT_FALSE(ini.ValueExists("f", "k"));

    TFont back;
    EXPECT_FALSE(ini.rFont("f", "missing", &back));
    // Bad parts are replaced one by one while the rest is kept: the unknown name becomes Verdana,
    // size 100 is cut to 72 and the bad colour turns black.
    ini.WriteString("f", "k", "nm:No Such Font Anywhere;sz:100;cl:bad;b:1;i:1;u:0;s:0;");
    EXPECT_TRUE(ini.rFont("f", "k", &back));
    EXPECT_EQ(back.Name(), "Verdana");
    EXPECT_EQ(back.Size(), 72);
    EXPECT_EQ(back.Color(), clBlack);
    EXPECT_EQ(back.Style(), fsBold | fsItalic);
    // An absent style flag counts as off, and size 2 is raised to 4, the lower end of the range.
    ini.WriteString("f", "k", "nm:;sz:2;cl:$000000FF;");
    EXPECT_TRUE(ini.rFont("f", "k", &back));
    EXPECT_EQ(back.Size(), 4);
    EXPECT_EQ(back.Color(), TColor(0xFF));
    EXPECT_EQ(back.Style(), 0);
}

TEST_F(IniForms, WindowPositions) {
    TNetIniFile ini(home + "x.ini");
    TFSample form(nullptr);
    form.SetBounds(10, 20, 300, 200);
    ini.wForm(&form);
    EXPECT_EQ(ini.ReadString("wpos", "TFSample", ""), "L:10;T:20;W:300;H:200;");
    // Other bounds are set first, so the 300 x 200 found afterwards can only come from the file.
    form.SetBounds(0, 0, 100, 100);
    EXPECT_TRUE(ini.rForm(&form));
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(form.Height(), 200);

    ini.WriteString("wpos", "TFSample", "L:10;T:20;W:300;");
    EXPECT_FALSE(ini.rForm(&form)) << "a missing number leaves the form alone";
    // Four times -1 stands for a maximized window. wForm writes the same text for one, so the
    // state survives saving and reading.
    ini.WriteString("wpos", "TFSample", "L:-1;T:-1;W:-1;H:-1;");
    EXPECT_TRUE(ini.rForm(&form));
    EXPECT_EQ(form.WindowState(), wsMaximized);
    ini.wForm(&form);
    EXPECT_EQ(ini.ReadString("wpos", "TFSample", ""), "L:-1;T:-1;W:-1;H:-1;");
}

TEST_F(IniForms, ControlPositions) {
    TNetIniFile ini(home + "x.ini");
    TFSample form(nullptr);
    form.SetName("FSample");
    auto* button = new TButton(&form);
    button->SetName("btnOK");
    EXPECT_FALSE(ini.rCtrl(button)) << "no parent yet";
    button->SetParent(&form);
    button->SetBounds(5, 6, 75, 25);
    ini.wCtrl(button);
    // For a control the section is the form's Name, not its class name, and only the position is
    // stored, not the size.
    EXPECT_EQ(ini.ReadString("FSample", "btnOK", ""), "L:5;T:6;");
    // A window needs all its numbers, but a control takes the good ones: Left becomes 40, Top
    // stays at 6 and the call still answers true.
    ini.WriteString("FSample", "btnOK", "L:40;T:x;");
    EXPECT_TRUE(ini.rCtrl(button));
    EXPECT_EQ(button->Left(), 40);
    EXPECT_EQ(button->Top(), 6);
}

} // namespace

#include "platform/vcl/testing.h"

namespace {

TEST(SystemBox, MessageFunctionsReachTheApplicationBox) {
    Application->Initialize();
    // Old hooks and answers are removed first, so the three boxes counted at the end belong to
    // this test alone.
    ClearMessageHooks();
    ClearTestAnswers();
    InstallSystemMessageBox();
    // The answer has to be queued before the call that shows the box.
    AnswerNextMessageBox(IDCANCEL);
    EXPECT_FALSE(Warning("~Delete selected record?"));
    AnswerNextMessageBox(IDYES);
    EXPECT_EQ(AskYNC("Head\x01Question"), idYes);
    // The confirmation dialog has an Ignore button, and shows the whole text.
    AnswerNextMessageBox(IDIGNORE);
    EXPECT_EQ(AskOIC("~Head\x01Keep the booking?"), idIgnore);
    ASSERT_EQ(AnsweredMessageBoxes().size(), 3u);
    EXPECT_EQ(AnsweredMessageBoxes()[0], "Delete selected record?");
    // AskYNC passes on only the part after the \x01 mark, and the leading ~ is dropped from the
    // other two texts.
    EXPECT_EQ(AnsweredMessageBoxes()[1], "Question");
    EXPECT_EQ(AnsweredMessageBoxes()[2], "Head\x01Keep the booking?");
    ClearTestAnswers();
    // Both are process-wide, so they are cleared for the tests that follow.
    SystemMessageBox = nullptr;
    ApplicationTitle = nullptr;
}

} // namespace
