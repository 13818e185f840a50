// Themed memos: the line rules of the memo's lines, Enter without WantReturns, the data-aware memo on a
// text and a BLOB field (loading on Enter or a double click, typing before loading, writing on leaving,
// a failed write keeping the focus), its record search after a cancellation, and the gallery.

#include <utility>

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcmemo.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/clipbrd.h"

namespace {

// Pupils with a name and a notes BLOB, behind a data source.
struct TNotes {
    TNotes() {
        ds = new TClientDataSet(&owner);
        auto* name = new TStringField(ds);
        name->SetFieldName("Surname");
        name->SetSize(20);
        name->SetDataSet(ds);
        auto* notes = new TMemoField(ds);
        notes->SetFieldName("Notes");
        notes->SetDisplayLabel("Lesson notes");
        notes->SetDataSet(ds);
        ds->CreateDataSet();
        for (auto [n, t] : {std::pair{"Baker", "Nervous at roundabouts\r\nGood mirrors"}, {"Carter", "Ready for test"}}) {
            ds->Append();
            ds->FieldByName("Surname")->SetAsString(n);
            ds->FieldByName("Notes")->SetAsString(t);
            ds->Post();
        }
        ds->First();
        src = new TDataSource(&owner);
        src->SetDataSet(ds);
    }
    TComponent owner;
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
};

struct MemoStage {
    TNotes data;
    TStage stage{nullptr};
    TfcEdit* other = nullptr;
    TfcDbMemo* memo = nullptr;
    explicit MemoStage(const char* field, bool autoDisplay) {
        other = stage.Put<TfcEdit>(10, 120, 100, 22);
        memo = stage.Put<TfcDbMemo>(10, 10, 200, 90);
        memo->SetAutoDisplay(autoDisplay);
        memo->SetDataSource(data.src);
        memo->SetDataField(field);
        stage.Show();
    }
};

} // namespace

TEST_F(FaceTest, MemoLinesCountInsertDeleteAndSetText) {
    TStage stage(nullptr);
    auto* memo = stage.Put<TfcMemo>(10, 10, 185, 89);
    EXPECT_EQ(memo->Width(), 185);
    stage.Show();
    TStrings& lines = *memo->Lines();
    struct Case {
        const char* text;
        int count;
    } counts[] = {{"", 0}, {"a", 1}, {"a\r\nb", 2}, {"a\r\nb\r\n", 2}, {"a\r\n\r\n", 2}, {"\r\n", 1}};
    for (const Case& c : counts) {
        memo->SetText(c.text);
        EXPECT_EQ(lines.Count(), c.count) << c.text;
    }
    // Inserting: before an existing line, after a non-empty last line, never after an empty last line.
    struct Insert {
        const char* before;
        int index;
        const char* after;
    } inserts[] = {{"a\r\nb", 0, "x\r\na\r\nb"},   {"a\r\nb", 1, "a\r\nx\r\nb"}, {"a\r\nb", 2, "a\r\nb\r\nx"},
                   {"a\r\nb\r\n", 2, "a\r\nb\r\nx\r\n"}, {"a\r\nb\r\n", 3, "a\r\nb\r\n"}, {"a", -1, "a"},
                   {"", 0, "x\r\n"}};
    for (const Insert& c : inserts) {
        memo->SetText(c.before);
        lines.Insert(c.index, "x");
        EXPECT_EQ(memo->Text(), c.after) << c.before << " @" << c.index;
    }
    memo->SetText("a\r\nb\r\nc");
    lines.Delete(1);
    EXPECT_EQ(memo->Text(), "a\r\nc");
    lines.Delete(1);
    EXPECT_EQ(memo->Text(), "a\r\n");
    lines.SetStrings(0, "Monday");
    EXPECT_EQ(memo->Text(), "Monday\r\n");
    // A long line is read up to 4096 characters.
    memo->SetText(AnsiString(5000, 'w'));
    EXPECT_EQ(lines.Strings(0).size(), 4096u);
    // Line feeds become CR LF; the same text again is not sent to the window.
    const int sets = memo->WindowTextSets();
    lines.SetText("one\ntwo");
    lines.SetText("one\r\ntwo");
    EXPECT_EQ(memo->WindowTextSets(), sets + 1);
    EXPECT_EQ(memo->Text(), "one\r\ntwo");
    memo->SetMaxLength(5);
    EXPECT_THROW(lines.SetText("far too long"), EInvalidOperation);
    EXPECT_EQ(memo->Text(), "one\r\ntwo");
    // Enter is dropped unless the memo wants returns.
    memo->SetMaxLength(0);
    memo->SetText("ab");
    memo->SetFocus();
    memo->SetCaretPos(TPoint{1, 0});
    EXPECT_EQ(memo->GetCaretPos().X, 1);
    memo->SetWantReturns(false);
    SimulateKey(memo, VK_RETURN);
    EXPECT_EQ(memo->Text(), "ab");
    memo->SetWantReturns(true);
    SimulateKey(memo, VK_RETURN);
    EXPECT_EQ(memo->Text(), "a\r\nb");
}

TEST_F(FaceTest, DataMemoLoadsItsBlobOnDemandAndWritesOnLeaving) {
    MemoStage s("Notes", false);
    TDataSourceTaker* taker = s.memo;
    EXPECT_EQ(taker->TakerDataSource(), s.data.src);
    EXPECT_EQ(taker->TakerDataField(), "Notes");
    EXPECT_EQ(s.memo->Text(), "(Lesson notes)");
    EXPECT_FALSE(s.memo->MemoLoaded());
    // Typing before loading changes nothing; Enter loads.
    s.memo->SetFocus();
    SimulateText(s.memo, "zz");
    EXPECT_EQ(s.memo->Text(), "(Lesson notes)");
    EXPECT_EQ(s.data.ds->State(), dsBrowse);
    SimulateKey(s.memo, VK_RETURN);
    EXPECT_TRUE(s.memo->MemoLoaded());
    EXPECT_EQ(s.memo->Lines()->Count(), 2);
    EXPECT_EQ(s.memo->Lines()->Strings(1), "Good mirrors");
    EXPECT_EQ(s.memo->Lines()->Strings(0), "Nervous at roundabouts");
    // Typing now edits the record, and leaving writes the text into the field.
    s.memo->SetSelStart(0);
    SimulateText(s.memo, "Calm. ");
    EXPECT_EQ(s.data.ds->State(), dsEdit);
    s.other->SetFocus();
    EXPECT_EQ(s.data.ds->FieldByName("Notes")->AsString(), "Calm. Nervous at roundabouts\r\nGood mirrors");
    s.data.ds->Post();
    // The next record shows its label again; a double click loads it.
    s.data.ds->Next();
    EXPECT_EQ(s.memo->Text(), "(Lesson notes)");
    SimulateDblClick(s.memo, 20, 20);
    EXPECT_EQ(s.memo->Text(), "Ready for test");
    // With AutoDisplay the text shows at once.
    s.memo->SetAutoDisplay(true);
    s.data.ds->First();
    EXPECT_TRUE(s.memo->MemoLoaded());
    EXPECT_EQ(s.memo->Lines()->Strings(0), "Calm. Nervous at roundabouts");
}

TEST_F(FaceTest, DataMemoKeepsTheFocusWhenItsRecordCannotBeWrittenAndSearchesAfterACancel) {
    MemoStage s("Surname", true);
    EXPECT_EQ(s.memo->Text(), "Baker");
    s.data.ds->FieldByName("Surname")->OnValidate = [](TField*) { throw EDatabaseError("Surname refused"); };
    s.memo->SetFocus();
    s.memo->SetSelStart(5);
    SimulateText(s.memo, "s");
    const size_t boxes = Boxes().size();
    s.other->SetFocus();
    EXPECT_TRUE(s.memo->Focused());
    EXPECT_GT(Boxes().size(), boxes);
    s.data.ds->FieldByName("Surname")->OnValidate = nullptr;
    s.data.ds->Cancel();
    s.other->SetFocus();
    // A search after a cancellation answers -1 once, then searches the records.
    CancelSearch = false;
    EXPECT_EQ(s.memo->SearchText("art"), -1);
    EXPECT_TRUE(CancelSearch);
    SearchPosition = 0;
    EXPECT_EQ(s.memo->SearchText("art"), 2); // Carter
    EXPECT_EQ(s.data.ds->FieldByName("Surname")->AsString(), "Carter");
    EXPECT_FALSE(Searching);
}

// A key typed while the record cannot go into editing (another computer holds it, the refusal told) is
// refused: the memo keeps showing what is stored, and once the record is free the next key goes in.
TEST_F(FaceTest, DataMemoKeyTypedWhileTheRecordIsHeldIsRefusedAndTheStoredTextStays) {
    MemoStage s("Surname", true);
    bool held = true;
    s.data.ds->BeforeEdit = [&held](TDataSet*) {
        if (held) Abort();
    };
    s.memo->SetFocus();
    s.memo->SetSelStart(5);
    SimulateText(s.memo, "s");
    EXPECT_EQ(s.memo->Text(), "Baker");
    EXPECT_EQ(s.data.ds->State(), dsBrowse);
    s.other->SetFocus();
    EXPECT_EQ(s.data.ds->FieldByName("Surname")->AsString(), "Baker");
    held = false;
    s.memo->SetFocus();
    s.memo->SetSelStart(5);
    SimulateText(s.memo, "s");
    s.other->SetFocus();
    s.data.ds->Post();
    EXPECT_EQ(s.data.ds->FieldByName("Surname")->AsString(), "Bakers");
}

// Going into editing finds the record holding other values than the memo showed (as when another
// computer saved it after it was read, and the edit read it again): the key does not go in over them, the
// user is told, and the memo shows what is stored; the next key changes the record as it is now. On a
// text field and on a BLOB.
TEST_F(FaceTest, DataMemoKeyOnARecordChangedMeanwhileShowsTheCurrentTextFirst) {
    struct Case {
        const char* field;
        const char* saved;
        const char* expected;
    } cases[] = {{"Surname", "Bakerloo", "Bakerloos"},
                 {"Notes", "Calm now", "Calm nows"}};
    for (const Case& c : cases) {
        MemoStage s(c.field, true);
        // What the other computer saved arrives as the edit begins, once.
        bool arrives = true;
        s.data.ds->AfterEdit = [&](TDataSet* ds) {
            if (!std::exchange(arrives, false)) return;
            ds->FieldByName(c.field)->SetAsString(c.saved);
            ds->Post();
            ds->Edit();
        };
        const size_t boxes = Boxes().size();
        s.memo->SetFocus();
        s.memo->SetSelStart(int(s.memo->Text().size()));
        SimulateText(s.memo, "s");
        ASSERT_EQ(Boxes().size(), boxes + 1) << c.field;
        EXPECT_NE(Boxes().back().find("changed on another computer"), AnsiString::npos) << Boxes().back();
        EXPECT_EQ(s.memo->Text(), c.saved) << c.field;
        EXPECT_EQ(s.data.ds->State(), dsBrowse) << c.field;
        s.memo->SetSelStart(int(s.memo->Text().size()));
        SimulateText(s.memo, "s");
        s.other->SetFocus();
        s.data.ds->Post();
        EXPECT_EQ(s.data.ds->FieldByName(c.field)->AsString(), c.expected) << c.field;
        EXPECT_EQ(Boxes().size(), boxes + 1) << c.field;
    }
}

TEST_F(FaceTest, DataMemoPaintsCopiesFromItsFieldForTheRecordCurrentThen) {
    MemoStage s("Notes", true);
    EXPECT_TRUE(s.memo->ControlStyle() & csReplicatable);
    // A link over both records, as a grid that paints the memo once for each of its rows.
    TDataLink rows;
    rows.SetDataSource(s.data.src);
    rows.SetBufferCount(2);
    ASSERT_EQ(rows.RecordCount(), 2);
    auto copyOf = [&](int record) {
        const int saved = rows.ActiveRecord();
        rows.SetActiveRecord(record);
        s.memo->SetControlState(s.memo->ControlState() | csPaintCopy);
        auto pic = std::make_unique<TBitmap>();
        pic->SetSize(s.memo->Width(), s.memo->Height());
        s.memo->PaintTo(pic->Canvas(), 0, 0);
        s.memo->SetControlState(s.memo->ControlState() & ~csPaintCopy);
        rows.SetActiveRecord(saved);
        return pic;
    };
    auto baker = copyOf(0), carter = copyOf(1);
    // The copy of the current record looks as the memo itself; the other record's copy shows its text.
    EXPECT_TRUE(baker->SameAs(*GrabControl(s.memo)));
    EXPECT_FALSE(carter->SameAs(*baker));
    EXPECT_EQ(s.memo->Lines()->Strings(0), "Nervous at roundabouts");
    EXPECT_EQ(s.data.ds->FieldByName("Surname")->AsString(), "Baker");
    // What the memo's window holds unsaved does not reach a copy.
    s.memo->SetFocus();
    s.memo->SetSelStart(0);
    SimulateText(s.memo, "Calm. ");
    ASSERT_EQ(s.data.ds->State(), dsEdit);
    s.other->SetFocus();
    s.data.ds->FieldByName("Notes")->SetAsString("Nervous at roundabouts\r\nGood mirrors");
    s.memo->SetText("Typed over");
    EXPECT_TRUE(copyOf(0)->SameAs(*baker));
    s.data.ds->Cancel();
    // A BLOB not shown at once copies as its label, for every record.
    s.memo->SetAutoDisplay(false);
    EXPECT_EQ(s.memo->CopyText(), "(Lesson notes)");
    EXPECT_TRUE(copyOf(0)->SameAs(*copyOf(1)));
    picture::SaveGallery(*carter, "memos-copy");
}

TEST_F(FaceTest, DataMemoCutsPastesAndUndoesOnlyOnARecordThatMayBeEdited) {
    MemoStage s("Surname", true);
    Clipboard()->SetAsText("Dunn");
    s.memo->SetFocus();
    s.memo->SelectAll();
    s.data.src->SetAutoEdit(false);
    for (Cardinal msg : {Cardinal(WM_PASTE), Cardinal(WM_CUT), Cardinal(WM_UNDO)}) {
        s.memo->Perform(msg);
        EXPECT_EQ(s.memo->Text(), "Baker") << msg;
        EXPECT_EQ(s.data.ds->State(), dsBrowse) << msg;
    }
    s.data.src->SetAutoEdit(true);
    s.memo->SelectAll();
    s.memo->Perform(WM_PASTE);
    EXPECT_EQ(s.data.ds->State(), dsEdit);
    EXPECT_EQ(s.memo->Text(), "Dunn");
    s.memo->Perform(WM_UNDO);
    EXPECT_EQ(s.memo->Text(), "Baker");
    s.memo->SelectAll();
    s.memo->Perform(WM_CUT);
    EXPECT_EQ(s.memo->Text(), "");
    EXPECT_EQ(Clipboard()->AsText(), "Baker");
    s.data.ds->Cancel();
}

TEST_F(FaceTest, MemosGallery) {
    for (int scheme = 0; scheme < 2; ++scheme) {
        if (scheme == 1) {
            NewCustomTheme("Memos");
            THEME->EditBox1->Brush()->SetColor(0x00F0FFF0);
            THEME->EditBox1->Font()->SetColor(0x00204020);
            THEME->EditBox2->Brush()->SetColor(0x00E0F0FF);
            SaveAndLoadCustom("Memos");
        }
        TNotes data;
        TStage stage(nullptr);
        stage.SetBounds(0, 0, 640, 120);
        auto* plain = stage.Put<TfcMemo>(10, 10, 200, 90);
        plain->SetText("Pick up at the station\r\nBring the provisional licence\r\nMotorway lesson");
        auto* empty = stage.Put<TfcMemo>(220, 10, 200, 90);
        empty->SetEmptyTextLabel("Notes for the instructor");
        empty->SetVersionFace(Face2);
        auto* db = stage.Put<TfcDbMemo>(430, 10, 200, 90);
        db->SetScrollBars(ssVertical);
        db->SetDataSource(data.src);
        db->SetDataField("Notes");
        stage.Show();
        picture::SaveGallery(*stage.Picture(), scheme ? "memos-custom" : "memos-default");
    }
}
