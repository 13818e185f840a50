// Text typed into edits and memos: a box bound to a text field stops at the field's size while the user
// types, and letters the diary's character set (Windows-1252) cannot hold are refused with their names,
// whether typed or pasted, instead of being stored as "?".

#include <functional>

#include "face_fixture.h"
#include "records.h"
#include "stage.h"

#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/fcmemo.h"
#include "face/pops.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/edittext.h"
#include "platform/vcl/testing_unicode.h"

namespace {

// "Małgorzata" and a name whose letters the character set holds, in UTF-8.
const std::string kPolish = "Ma\xC5\x82gorzata";
const std::string kHeld = "Zo\xC3\xAB Siobh\xC3\xA1n";
const char* kRefusedL =
    "The diary cannot store the character U+0142 (latin small letter l with stroke): it keeps text in the "
    "Western European character set.\rPlease type the text without it, or with letters of that set.";

// A form with one box of the given kind on the pupils' "First" field (20 characters), or unbound, and a
// plain edit to leave to.
struct TextStage {
    TPupils pupils;
    TStage stage{nullptr};
    TfcEdit* other = nullptr;
    TCustomEdit* box = nullptr;
    TextStage(const std::function<TCustomEdit*(TStage&, TDataSource*)>& make) {
        other = stage.Put<TfcEdit>(10, 120, 100, 22);
        box = make(stage, pupils.src);
        stage.Show();
        box->SetFocus();
        box->SelectAll();
    }
};

struct TBoxKind {
    const char* what;
    std::function<TCustomEdit*(TStage&, TDataSource*)> make;
    bool bound;
};

const TBoxKind kBoxes[] = {
    {"a data edit",
     [](TStage& s, TDataSource* src) {
         auto* e = s.Put<TfcDbEdit>(10, 10, 200, 22);
         e->SetDataSource(src);
         e->SetDataField("First");
         return e;
     },
     true},
    {"a data memo",
     [](TStage& s, TDataSource* src) {
         auto* m = s.Put<TfcDbMemo>(10, 10, 200, 90);
         m->SetDataSource(src);
         m->SetDataField("First");
         return m;
     },
     true},
    {"a plain edit", [](TStage& s, TDataSource*) { return s.Put<TfcEdit>(10, 10, 200, 22); }, false},
};

} // namespace

TEST_F(FaceTest, ABoxBoundToATextFieldStopsAtTheFieldsSizeWhileTyping) {
    for (const TBoxKind& kind : kBoxes) {
        if (!kind.bound) continue;
        SCOPED_TRACE(kind.what);
        TextStage s(kind.make);
        SimulateText(s.box, "Bartholomew Alexander Smythe");
        EXPECT_EQ(s.box->Text(), "Bartholomew Alexande");
        // Letters typed into the middle of a full box are refused too; nothing at the end is pushed out.
        s.box->SetSelStart(0);
        s.box->SetSelLength(0);
        SimulateText(s.box, "Sir ");
        EXPECT_EQ(s.box->Text(), "Bartholomew Alexande");
        s.other->SetFocus();
        EXPECT_EQ(s.pupils.F("First")->AsString(), "Bartholomew Alexande");
        // A shorter text is typed whole.
        s.box->SetFocus();
        s.box->SelectAll();
        SimulateText(s.box, "Ann-Marie");
        s.other->SetFocus();
        EXPECT_EQ(s.pupils.F("First")->AsString(), "Ann-Marie");
    }
}

TEST_F(FaceTest, TypedLettersTheDiaryCannotHoldAreRefusedByName) {
    for (const TBoxKind& kind : kBoxes) {
        SCOPED_TRACE(kind.what);
        TextStage s(kind.make);
        const unsigned refusals = ValueRefusals;
        SimulateUnicodeText(s.box, kPolish);
        // The letter is not typed; the rest of the name is, in place.
        EXPECT_EQ(s.box->Text(), "Magorzata");
        EXPECT_EQ(ValueRefusals, refusals + 1);
        EXPECT_TRUE(ErrHint->ErrShowing());
        EXPECT_EQ(ErrHint->HintText(), kRefusedL);
        EXPECT_TRUE(UnmappedChars(s.box).empty());
        ErrHint->HideHint();
        // Accented letters of the character set are typed as they are.
        s.box->SelectAll();
        SimulateUnicodeText(s.box, kHeld);
        EXPECT_EQ(s.box->Text(), "Zo\xEB Siobh\xE1n");
        EXPECT_EQ(ValueRefusals, refusals + 1);
        EXPECT_FALSE(ErrHint->ErrShowing());
        s.other->SetFocus();
        if (kind.bound) {
            EXPECT_EQ(s.pupils.F("First")->AsString(), "Zo\xEB Siobh\xE1n");
        }
    }
}

TEST_F(FaceTest, PastedLettersTheDiaryCannotHoldAreRefusedOnLeaving) {
    for (const TBoxKind& kind : kBoxes) {
        if (!kind.bound) continue;
        SCOPED_TRACE(kind.what);
        TextStage s(kind.make);
        SetClipboardUnicode("Ma\xC5\x82gorzata \xC5\x81\xC3\xB3" "d\xC5\xBA");
        SimulateKey(s.box, 'V', ssCtrl);
        EXPECT_EQ(UnmappedChars(s.box), (std::u32string{U'\u0142', U'\u0141', U'\u017A'}));
        s.other->SetFocus();
        // Nothing is written, the box keeps the focus and says which letters it cannot hold.
        EXPECT_EQ(s.pupils.F("First")->AsString(), "Ann");
        EXPECT_TRUE(s.box->Focused());
        EXPECT_TRUE(ErrHint->ErrShowing());
        EXPECT_EQ(ErrHint->HintText(),
                  "The diary cannot store the characters U+0142 (latin small letter l with stroke), U+0141 "
                  "(latin capital letter l with stroke), U+017A (latin small letter z with acute): it keeps "
                  "text in the Western European character set.\rPlease type the text without them, or with "
                  "letters of that set.");
        // A Post of the record is stopped the same way.
        EXPECT_THROW(s.pupils.ds->Post(), EAbort);
        EXPECT_EQ(s.pupils.F("First")->AsString(), "Ann");
        ErrHint->HideHint();
        // The name typed with letters of the set is written.
        s.box->SelectAll();
        SimulateText(s.box, "Malgorzata");
        s.other->SetFocus();
        EXPECT_FALSE(ErrHint->ErrShowing());
        EXPECT_EQ(s.pupils.F("First")->AsString(), "Malgorzata");
    }
}
