// The themed mask edit: typing through the mask, the value with and without literals, the refusal on
// leaving, Esc, the jump to a literal, paste through the mask and the cursor keys.

#include "face_fixture.h"
#include "stage.h"

#include "face/fcedit_mask.h"
#include "platform/vcl/clipbrd.h"

namespace {

struct MaskStage {
    TStage stage{nullptr};
    TfcEdit* other = nullptr;
    TfcMaskEdit* edit = nullptr;
    explicit MaskStage(const AnsiString& mask) {
        other = stage.Put<TfcEdit>(10, 60, 100, 22);
        edit = stage.Put<TfcMaskEdit>(10, 10, 100, 22);
        edit->SetEditMask(mask);
        stage.Show();
        edit->SetFocus();
        edit->SetCursor(0);
    }
};

} // namespace

TEST_F(FaceTest, MaskedTypingAndTheValueWithAndWithoutLiterals) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* editText;
        const char* text;
    };
    const Case cases[] = {
        {"00:00;1;_", "1230", "12:30", "12:30"},
        {"00:00;0;_", "1230", "12:30", "1230"},
        {"00:00;1;_", "12", "12:__", "12:"},
        {">LL-000;0;*", "ab12", "AB-12*", "AB12"},
        {"00:00;1;_", "", "__:__", ""},
        // "#" takes a digit, a blank, "+" or "-", and nothing else.
        {"#00;1;_", " 12", " 12", " 12"},
        {"#00;0;_", "-05", "-05", "-05"},
        {"#00;0;_", "+7", "+7_", "+7"},
        {"#00;1;_", "x12", "12_", "12"},
    };
    for (const Case& c : cases) {
        MaskStage s(c.mask);
        SimulateText(s.edit, c.typed);
        EXPECT_EQ(s.edit->EditText(), c.editText) << c.mask << " " << c.typed;
        EXPECT_EQ(s.edit->Text(), c.text) << c.mask << " " << c.typed;
        EXPECT_EQ(s.edit->MaxLength(), s.edit->Engine().Length());
    }
    // Text written from code is laid out in the mask.
    MaskStage s("00:00;0;_");
    s.edit->SetText("0745");
    EXPECT_EQ(s.edit->EditText(), "07:45");
}

TEST_F(FaceTest, MaskedCursorIsAOneCharacterSelectionOnAnInputPosition) {
    MaskStage s("00:00;1;_");
    SimulateText(s.edit, "12");
    EXPECT_EQ(s.edit->SelStart(), 3); // the literal was skipped
    EXPECT_EQ(s.edit->SelLength(), 1);
    SimulateKey(s.edit, VK_LEFT);
    EXPECT_EQ(s.edit->SelStart(), 1);
    SimulateKey(s.edit, VK_RIGHT);
    EXPECT_EQ(s.edit->SelStart(), 3);
    SimulateKey(s.edit, VK_HOME);
    EXPECT_EQ(s.edit->SelStart(), 0);
    SimulateKey(s.edit, VK_END);
    EXPECT_EQ(s.edit->SelStart(), 4);
    SimulateKey(s.edit, VK_UP);
    EXPECT_EQ(s.edit->SelStart(), 4);
    // Backspace blanks the position before; Delete the one under the cursor.
    SimulateKey(s.edit, VK_HOME);
    SimulateKey(s.edit, VK_RIGHT);
    SimulateKey(s.edit, VK_BACK);
    EXPECT_EQ(s.edit->EditText(), "_2:__");
    EXPECT_EQ(s.edit->SelStart(), 0);
    SimulateKey(s.edit, VK_RIGHT);
    SimulateKey(s.edit, VK_DELETE);
    EXPECT_EQ(s.edit->EditText(), "__:__");
}

TEST_F(FaceTest, LeavingWithABlankRequiredPositionIsRefusedAndEscRestores) {
    MaskStage s("000;1;_");
    s.edit->SetText("123");
    s.edit->SetCursor(0);
    s.other->SetFocus();
    s.edit->SetFocus();
    SimulateKey(s.edit, VK_END);
    SimulateKey(s.edit, VK_DELETE);
    SimulateKey(s.edit, VK_LEFT);
    SimulateText(s.edit, "4");
    EXPECT_EQ(s.edit->EditText(), "14_");
    const int beeps = BeepsHeard();
    const size_t boxes = AnsweredMessageBoxes().size();
    s.other->SetFocus();
    ProcessPendingEvents();
    ASSERT_EQ(AnsweredMessageBoxes().size(), boxes + 1);
    EXPECT_NE(AnsweredMessageBoxes().back().find("Invalid input value.  Use escape key to abandon changes"),
              std::string::npos);
    EXPECT_EQ(BeepsHeard() - beeps, 1);
    EXPECT_TRUE(s.edit->Focused());
    EXPECT_EQ(s.edit->SelStart(), 2);
    EXPECT_EQ(s.edit->SelLength(), 1);
    // Esc belongs to the changed edit and brings back the text it had on entering.
    SimulateKey(s.edit, VK_ESCAPE);
    EXPECT_EQ(s.edit->EditText(), "123");
    EXPECT_FALSE(s.edit->Modified());
    s.other->SetFocus();
    EXPECT_TRUE(s.other->Focused());
    // Enter checks as well.
    s.edit->SetFocus();
    s.edit->SetCursor(0);
    SimulateKey(s.edit, VK_DELETE);
    EXPECT_THROW(s.edit->ValidateEdit(), EDBEditErrorCo);
    s.edit->Reset();
}

TEST_F(FaceTest, ALiteralTypedAtAnInputPositionJumpsToIt) {
    MaskStage s("90:00;1;_");
    SimulateText(s.edit, "7");
    const int beeps = BeepsHeard();
    SimulateText(s.edit, ":");
    EXPECT_EQ(s.edit->SelStart(), 2);
    SimulateText(s.edit, "45");
    EXPECT_EQ(s.edit->EditText(), "7_:45");
    EXPECT_EQ(BeepsHeard(), beeps);
    // A character that fits nowhere beeps.
    s.edit->SetCursor(0);
    SimulateText(s.edit, "x");
    EXPECT_EQ(BeepsHeard(), beeps + 1);
    EXPECT_EQ(s.edit->EditText(), "7_:45");
}

// A date typed the usual way over a date, from Home: the separators the cursor passed by itself are
// taken as typed, so every part lands in its place (never the month skipped and the year pushed in).
TEST_F(FaceTest, ADateTypedWithItsSeparatorsReplacesTheDateWhole) {
    MaskStage s("!99/99/9999;1;_");
    s.edit->SetEditText("13/12/2025");
    SimulateKey(s.edit, VK_HOME);
    const int beeps = BeepsHeard();
    SimulateText(s.edit, "14/12/2026");
    EXPECT_EQ(s.edit->EditText(), "14/12/2026");
    EXPECT_EQ(BeepsHeard(), beeps);
    // A day of one digit: "/" jumps over the day's second place to the month.
    SimulateKey(s.edit, VK_HOME);
    SimulateText(s.edit, "1/3/2027");
    EXPECT_EQ(s.edit->EditText(), "1_/3_/2027") << "the places jumped over are emptied";
}

TEST_F(FaceTest, PasteGoesThroughTheMaskWithoutABeep) {
    MaskStage s("000;1;_");
    Clipboard()->SetAsText("abc");
    const int beeps = BeepsHeard();
    SimulateKey(s.edit, 'V', ssCtrl);
    EXPECT_EQ(s.edit->EditText(), "___");
    EXPECT_EQ(BeepsHeard(), beeps);
    Clipboard()->SetAsText("9x8");
    s.edit->SetCursor(0);
    s.edit->Perform(WM_PASTE);
    EXPECT_EQ(s.edit->EditText(), "9_8");
    EXPECT_TRUE(s.edit->Modified());
    // Cut copies the selection and blanks it.
    s.edit->SetSel(0, 3);
    SimulateKey(s.edit, 'X', ssCtrl);
    EXPECT_EQ(s.edit->EditText(), "___");
    EXPECT_EQ(Clipboard()->AsText(), "9_8");
}
