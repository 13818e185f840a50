// The colour and font dialogs take typed numbers only as numbers of their range.

#include "shell_fixture.h"

#include "dialog_helpers.h"
#include "face/fcctrl_buttons.h"
#include "platform/vcl/stdctrls.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_choosers.h"

namespace {

using ChoosersTest = ShellTest;

// A typed font size is taken on OK only as a whole number within the dialog's sizes; otherwise the
// dialog says what it must be and stays open with the box to mend.
TEST_F(ChoosersTest, AFontSizeThatIsNoNumberOfTheRangeIsRefused) {
    TFont font;
    font.SetSize(10);
    std::vector<int> stayed;
    AnswerNextModal([&](TCustomForm* f) {
        auto* size = Part<TEdit>(f, "EditSize");
        auto* ok = Part<TfcButton>(f, "BtnOK");
        for (const char* bad : {"abc", "", "30", "7", "12.5"}) {
            AnswerNextMessageBox(IDOK);
            size->SetText(bad);
            ok->Click();
            stayed.push_back(f->ModalResult() == mrNone);
        }
        size->SetText("12");
        ok->Click();
    });
    ASSERT_TRUE(SelectFont(&font, 8, 16));
    EXPECT_EQ(stayed, (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_TRUE(BoxShown("Size must be a number."));
    EXPECT_TRUE(BoxShown("Size must be between 8 and 16 points."));
    EXPECT_EQ(font.Size(), 12);
}

// Apply hands the font over as OK does: never with a size typed wrong.
TEST_F(ChoosersTest, ApplyRefusesAFontSizeTypedWrong) {
    TFontDlg dlg(nullptr);
    dlg.Font()->SetSize(10);
    std::vector<int> applied;
    dlg.OnApply = [&](TObject*) { applied.push_back(dlg.Font()->Size()); };
    AnswerNextModal([&](TCustomForm* f) {
        auto* size = Part<TEdit>(f, "EditSize");
        AnswerNextMessageBox(IDOK);
        size->SetText("abc");
        Part<TfcButton>(f, "BtnApply")->Click();
        size->SetText("14");
        Part<TfcButton>(f, "BtnApply")->Click();
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(applied, (std::vector<int>{14}));
    EXPECT_TRUE(BoxShown("Size must be a number."));
}

// A face name typed into the face box shows in the samples at once and is the font OK returns, spelt as
// the list spells it; a name the list does not hold is refused with the box to mend. Help opens the
// page of the window the dialog serves.
TEST_F(ChoosersTest, ATypedFaceNameIsShownAtOnceAndTakenOnOK) {
    TForm owner(nullptr);
    owner.SetHelpKeyword("Q_6100-Page_Format.htm");
    TFontDlg dlg(&owner);
    dlg.Font()->SetName("Nothing Like It");
    AnsiString listed, sampled, stayedAs;
    AnswerNextModal([&](TCustomForm* f) {
        auto* face = Part<TEdit>(f, "EditFace");
        auto* list = Part<TListBox>(f, "ListFace");
        ASSERT_GT(list->Items()->Count(), 0);
        listed = list->Items()->Strings(list->Items()->Count() - 1);
        face->SetFocus();
        face->SelectAll();
        SimulateText(face, "No Such Face");
        Part<TfcButton>(f, "BtnOK")->Click();
        stayedAs = f->ModalResult() == mrNone ? face->Text() : AnsiString("closed");
        Part<TfcButton>(f, "BtnHelp")->Click();
        face->SelectAll();
        SimulateText(face, LowerCase(listed));
        sampled = Part<TLabel>(f, "SampleCenter")->Font()->Name();
        EXPECT_EQ(list->ItemIndex(), list->Items()->Count() - 1) << "the list follows the typed name";
        Part<TfcButton>(f, "BtnOK")->Click();
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(stayedAs, "No Such Face");
    EXPECT_TRUE(BoxShown("There is no font with that name."));
    EXPECT_TRUE(SameText(sampled, listed)) << sampled.c_str();
    EXPECT_EQ(dlg.Font()->Name(), listed);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_6100-Page_Format.htm"), AnsiString::npos) << opened[0].c_str();
}

// The colour dialog's number boxes take digits only: a letter typed there is not taken.
TEST_F(ChoosersTest, TheColourNumberBoxesTakeDigitsOnly) {
    TColor colour = clRed;
    std::vector<char> taken;
    AnswerNextModal([&](TCustomForm* f) {
        for (const char* name : {"EditRed", "EditHue"}) {
            auto* e = Part<TEdit>(f, name);
            for (char c : {'a', '-', '7'}) {
                char key = c;
                e->OnKeyPress(e, key);
                taken.push_back(key);
            }
        }
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(SelectColor(colour));
    EXPECT_EQ(taken, (std::vector<char>{0, 0, '7', 0, 0, '7'}));
}

} // namespace
