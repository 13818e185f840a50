// Combos: the string combo's split values and keys, dropping and closing, the list above a combo near
// the screen bottom, the lookup combo writing its key field, the record combo's type-ahead and its second
// cursor over the source's current data, and the postcode combo's range and address fields.

#include <functional>

#include "face_fixture.h"
#include "grid_records.h"
#include "stage.h"

#include "face/data_grid_seam.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"

namespace {

// Gears, instructors and postcodes for the combos.
class TComboData {
public:
    TComboData() {
        pupils = Make("Pupils", {{"ID", ftInteger, 0}, {"Gear", ftString, 20}, {"InstrID", ftInteger, 0},
                                 {"PostCode", ftString, 10}, {"County", ftString, 20}, {"Town", ftString, 20},
                                 {"Street", ftString, 30}});
        instructors = Make("Instructors", {{"InstrID", ftInteger, 0}, {"Name", ftString, 20}});
        zips = Make("Zips", {{"PostCode", ftString, 10}, {"County", ftString, 20}, {"Town", ftString, 20},
                             {"Street", ftString, 30}});
        auto* look = new TStringField(pupils);
        look->SetFieldName("Instructor");
        look->SetSize(20);
        look->SetFieldKind(fkLookup);
        look->SetLookupDataSet(instructors);
        look->SetKeyFields("InstrID");
        look->SetLookupKeyFields("InstrID");
        look->SetLookupResultField("Name");
        look->SetDataSet(pupils);
        for (auto* ds : {instructors, zips, pupils})
            ds->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            instructors->AppendRecord({Variant(i), Variant(AnsiString(i == 1 ? "Hart" : i == 2 ? "Iles" : "Jones"))});
        const char* codes[][4] = {{"AB1 1AA", "Kent", "Ashford", "High St"}, {"AB1 2BB", "Kent", "Ashford", "Mill Rd"},
                                  {"CD3 4EE", "Essex", "Colchester", "North Hill"}};
        for (auto& c : codes)
            zips->AppendRecord({Variant(AnsiString(c[0])), Variant(AnsiString(c[1])), Variant(AnsiString(c[2])),
                                Variant(AnsiString(c[3]))});
        pupils->AppendRecord({Variant(1), Variant(AnsiString("A")), Variant(1)});
        pupils->AppendRecord({Variant(2), Variant(AnsiString("M")), Variant(2)});
        pupils->First();
        instructors->First();
        zips->First();
        src = new TDataSource(&owner);
        src->SetDataSet(pupils);
        zipSrc = new TDataSource(&owner);
        zipSrc->SetDataSet(zips);
    }
    TClientDataSet* Make(const char* name, std::initializer_list<TTestColumn> columns) {
        return MakeTestTable(&owner, name, columns);
    }
    TComponent owner;
    TClientDataSet *pupils, *instructors, *zips;
    TDataSource *src, *zipSrc;
};

class ComboTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(100, 100, 400, 300);
    }
    void TearDown() override {
        stage.reset();
        ComboTickCount = [] { return 0u; };
        DatSetRangeHook = nullptr;
        DatCancelRangeHook = nullptr;
        FaceTest::TearDown();
    }
    template <class C> C* Combo(TDataSource* src, const char* field, TKnopkaKind kind, int top = 20) {
        auto* c = stage->Put<C>(20, top, 160, 22);
        c->SetDataSource(src);
        c->SetDataField(field);
        c->SetKnopkaKind(kind);
        stage->Show();
        c->SetFocus();
        return c;
    }
    std::unique_ptr<TStage> stage;
    TComboData data;
};

} // namespace

TEST_F(ComboTest, AStringComboWritesTheSplitValueItIsToldTo) {
    struct Case {
        TPkStrsSplitValue split;
        const char* stored;
    };
    int top = 10;
    for (const Case& c : {Case{svLeft, "M"}, Case{svRight, "Manual"}, Case{svBoth, "M=Manual"}}) {
        auto* combo = Combo<TfcDbStringCombo>(data.src, "Gear", knopPickString, top);
        top += 40;
        combo->PkStrsItems()->SetText("A=Automatic\nM=Manual");
        combo->PkStrsSplitValue = c.split;
        SimulateKey(combo, VK_DOWN, ssAlt);
        ASSERT_TRUE(combo->Dropped());
        EXPECT_TRUE(combo->ListWindow()->Visible());
        SimulateKey(combo, VK_DOWN); // from "A" to the next item
        SimulateKey(combo, VK_RETURN);
        EXPECT_FALSE(combo->Dropped());
        data.pupils->Post();
        EXPECT_EQ(data.pupils->FieldByName("Gear")->AsString(), c.stored);
        combo->SetVisible(false);
        data.pupils->First();
        data.pupils->Edit();
        data.pupils->FieldByName("Gear")->SetAsString("A");
        data.pupils->Post();
    }
}

TEST_F(ComboTest, EscClosesWithoutAChangeAndALetterChoosesInAReadOnlyCombo) {
    auto* combo = Combo<TfcDbStringCombo>(data.src, "Gear", knopPickString);
    combo->PkStrsItems()->SetText("A=Automatic\nM=Manual\nS=Semi");
    SimulateKey(combo, VK_DOWN, ssAlt);
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_ESCAPE);
    EXPECT_FALSE(combo->Dropped());
    EXPECT_EQ(data.pupils->State(), dsBrowse);
    EXPECT_EQ(data.pupils->FieldByName("Gear")->AsString(), "A");

    int told = 0;
    combo->OnComboValueSet = [&](JDbCombo*, const AnsiString& v, TObject*, int index) {
        ++told;
        EXPECT_EQ(v, "S");
        EXPECT_EQ(index, 2);
    };
    combo->WCaret(cNoCaret);
    SimulateText(combo, "s");
    EXPECT_FALSE(combo->Dropped());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(combo->Text(), "S");
}

TEST_F(ComboTest, TheListOpensAboveAComboNearTheScreenBottom) {
    auto* combo = Combo<TfcDbStringCombo>(data.src, "Gear", knopPickString);
    combo->PkStrsItems()->SetText("A\nB\nC\nD\nE\nF");
    combo->DropDown();
    const TRect box = combo->RBounds();
    const TPoint below = stage->ClientToScreen(TPoint{box.Left, box.Bottom});
    EXPECT_EQ(combo->ListWindow()->Top(), below.Y);
    combo->CloseUp(false);
    // A short window at the foot of the screen, still inside it: no room for the list below the combo.
    stage->SetBounds(stage->Left(), Screen->Height() - 60, stage->Width(), 60);
    combo->DropDown();
    const TPoint top = stage->ClientToScreen(TPoint{box.Left, box.Top});
    EXPECT_EQ(combo->ListWindow()->Top() + combo->ListWindow()->Height(), top.Y);
    combo->CloseUp(false);
}

TEST_F(ComboTest, TheLookupComboWritesItsKeyFieldAndPosts) {
    auto* combo = Combo<TfcDbLookupCombo>(data.src, "Instructor", knopPickLookup);
    EXPECT_TRUE(combo->IsNoCaret());
    combo->PkLookFields = "Name";
    combo->DropDown();
    ASSERT_TRUE(combo->Dropped());
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_RETURN);
    EXPECT_EQ(data.pupils->State(), dsBrowse);
    EXPECT_EQ(data.pupils->FieldByName("InstrID")->AsInteger(), 3);
    EXPECT_EQ(data.pupils->FieldByName("Instructor")->AsString(), "Jones");
    // Closing without accepting leaves the key as it was.
    combo->DropDown();
    SimulateKey(combo, VK_UP);
    SimulateKey(combo, VK_ESCAPE);
    EXPECT_EQ(data.pupils->FieldByName("InstrID")->AsInteger(), 3);
}

TEST_F(ComboTest, TheRecordCombosSecondCursorHoldsUnsavedRowsAndItsTypeAheadStartsAgainAfterAPause) {
    // A client dataset never saved to a file, with a row just appended.
    data.instructors->AppendRecord({Variant(4), Variant(AnsiString("Jolly"))});
    auto* combo = Combo<TfcDbRecordCombo>(data.src, "InstrID", knopPickRecord);
    combo->WPkRecoDataSet(data.instructors);
    combo->PkRecoIndexFieldName = "InstrID";
    combo->PkRecoFields = "InstrID;Name";
    unsigned tick = 1000;
    ComboTickCount = [&] { return tick; };
    combo->DropDown();
    ASSERT_TRUE(combo->Dropped());
    TDataSet* list = combo->ListDataSet();
    ASSERT_NE(list, data.instructors);
    EXPECT_EQ(list->RecordCount(), 4);
    combo->SetDataField("InstrID");
    // Type-ahead searches the bound field's name in the list: "Name" here.
    combo->SetDataField("Instructor");
    combo->SetDataField("InstrID");
    EXPECT_EQ(list->FieldByName("InstrID")->AsInteger(), 1);
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_RETURN);
    EXPECT_EQ(data.pupils->FieldByName("InstrID")->AsInteger(), 4);
    EXPECT_EQ(data.pupils->State(), dsBrowse);

    // The values shown, each followed by a blank.
    combo->WCaret(cNoCaret);
    EXPECT_EQ(combo->GetLookFieldsDisplayText(), "4 Jolly ");
}

TEST_F(ComboTest, RecordComboTypeAheadIsResetAfterTwoSeconds) {
    auto* combo = Combo<TfcDbRecordCombo>(data.src, "Gear", knopPickRecord);
    data.pupils->AppendRecord({Variant(3), Variant(AnsiString("MS")), Variant(1)});
    data.pupils->AppendRecord({Variant(4), Variant(AnsiString("S")), Variant(1)});
    combo->PkRecoIndexFieldName = "ID";
    unsigned tick = 5000;
    ComboTickCount = [&] { return tick; };
    combo->DropDown();
    TDataSet* list = combo->ListDataSet();
    ASSERT_TRUE(list);
    SimulateText(combo, "m");
    tick += 500;
    SimulateText(combo, "s"); // "ms" within 2000 ms
    EXPECT_EQ(list->FieldByName("ID")->AsInteger(), 3);
    tick += 2500;
    SimulateText(combo, "s"); // a new search for "s"
    EXPECT_EQ(list->FieldByName("ID")->AsInteger(), 4);
    combo->CloseUp(false);
}

TEST_F(ComboTest, ThePostcodeComboNarrowsByRangeAndFillsTheAddress) {
    std::vector<std::pair<AnsiString, AnsiString>> ranges;
    int cancelled = 0;
    DatSetRangeHook = [&](TDataSet*, const AnsiString& a, const AnsiString& b) { ranges.push_back({a, b}); };
    DatCancelRangeHook = [&](TDataSet*) { ++cancelled; };
    auto* combo = Combo<TfcDbPostCode>(data.src, "PostCode", knopPickRecord);
    combo->WPkZipDataSource(data.zipSrc);
    ASSERT_TRUE(combo->CanZip());
    SimulateText(combo, "ab1");
    ASSERT_TRUE(combo->Dropped());
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back().first, "AB1");
    EXPECT_EQ(ranges.back().second, "ABZ");
    data.zips->Locate("PostCode", Variant(AnsiString("AB1 2BB")), TLocateOptions{});
    SimulateKey(combo, VK_RETURN);
    EXPECT_EQ(data.pupils->State(), dsBrowse);
    EXPECT_EQ(data.pupils->FieldByName("PostCode")->AsString(), "AB1 2BB");
    EXPECT_EQ(data.pupils->FieldByName("Town")->AsString(), "Ashford");
    EXPECT_EQ(data.pupils->FieldByName("Street")->AsString(), "Mill Rd");
    EXPECT_EQ(data.pupils->FieldByName("County")->AsString(), "Kent");
}

// Esc while a list is dropped closes the list only: the form's key preview (where a window closes and
// throws its changes away) and its cancel button never see it, and the record being edited keeps what was
// typed. With the list closed, Esc reaches the form as before.
TEST_F(ComboTest, EscInAnOpenListClosesTheListAndNothingElse) {
    struct Case {
        const char* what;
        std::function<JDbCombo*()> drop;
        const char* text; // the combo's text after the Esc
    };
    const Case cases[] = {
        {"a string combo",
         [&] {
             auto* c = Combo<TfcDbStringCombo>(data.src, "Gear", knopPickString);
             c->PkStrsItems()->SetText("A=Automatic\nM=Manual");
             SimulateKey(c, VK_DOWN, ssAlt);
             return c;
         },
         "A"},
        {"the postcode combo",
         [&] {
             auto* c = Combo<TfcDbPostCode>(data.src, "PostCode", knopPickRecord);
             c->WPkZipDataSource(data.zipSrc);
             SimulateText(c, "ab1");
             return c;
         },
         "AB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(100, 100, 400, 300);
        int previewed = 0, cancels = 0;
        stage->SetKeyPreview(true);
        stage->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
            if (key == VK_ESCAPE) ++previewed;
        };
        auto* cancel = stage->Put<TfcButton>(250, 200, 97, 33, "Cancel");
        cancel->SetCancel(true);
        cancel->OnClick = [&](TObject*) { ++cancels; };
        data.pupils->Edit();
        data.pupils->FieldByName("Town")->SetAsString("Rye");
        JDbCombo* combo = c.drop();
        ASSERT_TRUE(combo->Dropped());
        SimulateKey(combo, VK_ESCAPE);
        EXPECT_FALSE(combo->Dropped());
        EXPECT_FALSE(combo->ListWindow()->Visible());
        EXPECT_EQ(previewed, 0);
        EXPECT_EQ(cancels, 0);
        EXPECT_TRUE(combo->Focused());
        EXPECT_EQ(combo->Text(), c.text);
        EXPECT_EQ(data.pupils->State(), dsEdit);
        EXPECT_EQ(data.pupils->FieldByName("Town")->AsString(), "Rye");
        // With the list closed, the form has the key (its cancel button or its preview).
        SimulateKey(combo, VK_ESCAPE);
        EXPECT_EQ(previewed + cancels, 1);
        data.pupils->Cancel();
    }
}

// A typed postcode the list does not hold is kept as typed, however the list is closed; one the list
// holds, typed whole, fills the address. A click on a row of the dropped list picks that row, and so does
// a double click. The combo has the pick kind of the profiles' postcode edit.
TEST_F(ComboTest, APostcodeIsKeptAsTypedOrPickedFromTheList) {
    // The postcode table's range, as the engine's would narrow it.
    DatSetRangeHook = [](TDataSet* ds, const AnsiString& from, const AnsiString& to) {
        ds->SetOnFilterRecord([from, to](TDataSet* d, bool& accept) {
            const AnsiString code = d->FieldByName("PostCode")->AsString();
            accept = code >= from && code <= to;
        });
        ds->SetFiltered(true);
    };
    DatCancelRangeHook = [](TDataSet* ds) { ds->SetFiltered(false); };
    struct Case {
        const char* typed;
        std::function<void(TfcDbPostCode*)> close;
        const char* postcode;
        const char* town;
    };
    auto enter = [](TfcDbPostCode* c) { SimulateKey(c, VK_RETURN); };
    auto esc = [](TfcDbPostCode* c) { SimulateKey(c, VK_ESCAPE); };
    auto leave = [](TfcDbPostCode*) {};
    const Case cases[] = {
        {"zz9 9zz", enter, "ZZ9 9ZZ", ""}, {"zz9 9zz", esc, "ZZ9 9ZZ", ""}, {"zz9 9zz", leave, "ZZ9 9ZZ", ""},
        {"cd3 4ee", enter, "CD3 4EE", "Colchester"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(100, 100, 400, 300);
        auto* other = stage->Put<TfcEdit>(20, 200, 100, 22);
        auto* combo = Combo<TfcDbPostCode>(data.src, "PostCode", knopPickLookup);
        combo->WPkZipDataSource(data.zipSrc);
        SimulateText(combo, c.typed);
        ASSERT_TRUE(combo->Dropped());
        c.close(combo);
        EXPECT_EQ(combo->Text(), c.postcode);
        other->SetFocus();
        EXPECT_FALSE(combo->Dropped());
        EXPECT_EQ(data.pupils->FieldByName("PostCode")->AsString(), c.postcode);
        EXPECT_EQ(data.pupils->FieldByName("Town")->AsString(), c.town);
        if (data.pupils->State() != dsBrowse) data.pupils->Cancel();
        data.zips->SetFiltered(false);
    }
    // The second row of the list, by a click and by a double click.
    data.pupils->Edit();
    data.pupils->FieldByName("PostCode")->Clear();
    data.pupils->Post();
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "double click" : "click");
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(100, 100, 400, 300);
        auto* combo = Combo<TfcDbPostCode>(data.src, "PostCode", knopPickLookup);
        combo->WPkZipDataSource(data.zipSrc);
        SimulateKey(combo, VK_DOWN, ssAlt);
        ASSERT_TRUE(combo->Dropped());
        auto* list = dynamic_cast<TfcDbGrid*>(combo->ListWindow());
        ASSERT_NE(list, nullptr);
        const TRect row = list->CellRect(0, 1);
        if (twice)
            SimulateDblClick(list, row.Left + 4, (row.Top + row.Bottom) / 2);
        else
            SimulateClick(list, row.Left + 4, (row.Top + row.Bottom) / 2);
        EXPECT_FALSE(combo->Dropped());
        EXPECT_EQ(data.pupils->FieldByName("PostCode")->AsString(), "AB1 2BB");
        EXPECT_EQ(data.pupils->FieldByName("Street")->AsString(), "Mill Rd");
        data.pupils->Edit();
        data.pupils->FieldByName("PostCode")->Clear();
        data.pupils->Post();
    }
}

TEST_F(ComboTest, TheGridsEditorIsALookupComboWithTheColumnsPickList) {
    TLessons lessons(3);
    auto* grid = stage->Put<TfcDbGrid>(8, 8, 380, 150);
    grid->SetDataSource(lessons.src);
    stage->Show();
    grid->SetFocus();
    TGdbColumn* notes = grid->FindColumn("Notes");
    notes->KnopkaKind = knopPickString;
    notes->PickList()->SetText("Town\nMotorway\nNight");
    grid->WSelectedColumn(notes);
    grid->ShowEditor();
    TInplaceEditor* ed = grid->InplaceEditor();
    ASSERT_TRUE(ed && ed->Visible());
    ed->SetFocus();
    ASSERT_TRUE(ed->Focused());
    SimulateKey(ed, VK_DOWN, ssAlt); // Alt+Down stays in the editor and drops the list
    ASSERT_TRUE(ed->Dropped());
    EXPECT_TRUE(ed->Visible());
    SimulateKey(ed, VK_DOWN);
    SimulateKey(ed, VK_DOWN);
    SimulateKey(ed, VK_RETURN);
    EXPECT_FALSE(ed->Dropped());
    EXPECT_EQ(ed->Text(), "Night");
    SimulateKey(ed, VK_RETURN); // Enter leaves the editor and writes the value
    EXPECT_FALSE(ed->Visible());
    ASSERT_EQ(lessons.ds->State(), dsEdit);
    lessons.ds->Post();
    EXPECT_EQ(lessons.ds->FieldByName("Notes")->AsString(), "Night");
}

// An open list closes without a change when another control takes the mouse, whether it takes the focus
// or not: a label, a panel, a tool button, the form's background. Presses of the combo's own (its box,
// its knob) and its list's are not such: the knob closes the list once, and a row of the list is picked.
TEST_F(ComboTest, AnOpenListClosesWithoutAChangeWhenAnotherControlTakesTheMouse) {
    auto* combo = Combo<TfcDbStringCombo>(data.src, "Gear", knopPickString);
    combo->PkStrsItems()->SetText("A=Automatic\nM=Manual\nS=Semi");
    auto* label = stage->Put<TfcLabel>(20, 80, 100, 20, "Gear");
    auto* panel = stage->Put<TContainer>(20, 120, 120, 60);
    auto* tool = stage->Put<TfcToolBtn>(200, 80, 26, 26);
    int toolClicks = 0;
    tool->OnClick = [&](TObject*) { ++toolClicks; };
    struct Case {
        const char* what;
        TControl* target;
        TPoint at;
    };
    const Case cases[] = {
        {"a label", label, {5, 5}},
        {"a panel", panel, {10, 10}},
        {"a tool button", tool, {5, 5}},
        {"the form's background", stage.get(), {300, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulateKey(combo, VK_DOWN, ssAlt);
        ASSERT_TRUE(combo->Dropped());
        SimulateKey(combo, VK_DOWN); // a row other than the value is highlighted
        SimulateClick(c.target, c.at.X, c.at.Y);
        EXPECT_FALSE(combo->Dropped());
        EXPECT_FALSE(combo->ListWindow()->Visible());
        EXPECT_EQ(combo->Text(), "A");
        EXPECT_EQ(data.pupils->State(), dsBrowse);
    }
    EXPECT_EQ(toolClicks, 1) << "the tool button still does its work";
    // The knob: a click drops the list, the next closes it, without a change.
    combo->SetFocus();
    TControl* knob = combo->Knopka();
    ASSERT_NE(knob, nullptr);
    SimulateClick(knob, 3, 3);
    ASSERT_TRUE(combo->Dropped());
    SimulateClick(knob, 3, 3);
    EXPECT_FALSE(combo->Dropped());
    EXPECT_EQ(combo->Text(), "A");
    // A click on a row of the list picks it.
    SimulateClick(knob, 3, 3);
    ASSERT_TRUE(combo->Dropped());
    auto* list = dynamic_cast<TPickStrs*>(combo->ListWindow());
    ASSERT_NE(list, nullptr);
    const TRect row = list->ItemRect(1);
    SimulateClick(list, row.Left + 5, row.Top + 2);
    EXPECT_FALSE(combo->Dropped());
    EXPECT_EQ(combo->Text(), "M");
    data.pupils->Cancel();
    // A cancel-mode notice from the system closes it too.
    SimulateKey(combo, VK_DOWN, ssAlt);
    ASSERT_TRUE(combo->Dropped());
    combo->Perform(WM_CANCELMODE);
    EXPECT_FALSE(combo->Dropped());
    EXPECT_EQ(combo->Text(), "A");
}
