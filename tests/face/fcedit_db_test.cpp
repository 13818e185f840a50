// Data-aware themed edits over a client dataset: binding one or two fields, typing into data and
// calculated fields, failures to edit, the record search, the required-field stop of the themed button,
// the dataset-less edit and the rolling edits with their steps, snapping and their refusal of what is no
// value of their kind.

#include "face_fixture.h"
#include "picture.h"
#include "records.h"
#include "stage.h"

#include "face/fcctrl_buttons.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/tb.h"
#include "platform/rtl/format.h"

namespace {

// A form with a data edit (or rolling edit) on one field of the pupils, and a plain edit to leave to.
template <class E = TfcDbEdit> struct DbStage {
    TPupils pupils;
    TStage stage{nullptr};
    TfcEdit* other = nullptr;
    E* edit = nullptr;
    explicit DbStage(const AnsiString& field, TKnopkaKind kind = knopNone) {
        other = stage.Put<TfcEdit>(10, 80, 100, 22);
        edit = stage.Put<E>(10, 10, 160, 22);
        edit->SetDataSource(pupils.src);
        edit->SetDataField(field);
        if (kind != knopNone) edit->SetKnopkaKind(kind);
        stage.Show();
    }
    void Enter() {
        edit->SetFocus();
        edit->SelectAll();
    }
    void Leave() { other->SetFocus(); }
};

} // namespace

TEST_F(FaceTest, DataEditShowsItsFieldAndWritesTypedText) {
    DbStage<> s("Surname");
    EXPECT_EQ(s.edit->Text(), "Baker");
    EXPECT_EQ(s.edit->Field(), s.pupils.F("Surname"));
    s.pupils.ds->Next();
    EXPECT_EQ(s.edit->Text(), "Carter");
    EXPECT_EQ(s.edit->MaxLength(), 20); // the string field's size
    EXPECT_TRUE(s.edit->TCustomEdit::ReadOnly()); // browsing
    s.Enter();
    SimulateText(s.edit, "Cole");
    EXPECT_EQ(s.pupils.ds->State(), dsEdit);
    EXPECT_FALSE(s.edit->TCustomEdit::ReadOnly());
    s.Leave();
    EXPECT_EQ(s.pupils.F("Surname")->AsString(), "Cole");
    // Esc shows the field's value again.
    s.Enter();
    SimulateText(s.edit, "Zed");
    SimulateKey(s.edit, VK_ESCAPE);
    EXPECT_EQ(s.edit->Text(), "Cole");
    s.pupils.ds->Cancel();
}

// A masked date field shows its display text whole while the box only shows it (a display format longer
// than the mask, with letters where the mask has literals); the mask lays out the text while it is typed.
TEST_F(FaceTest, AMaskedDateShowsItsDisplayTextUntilItIsEdited) {
    for (const char* format : {"dd mmm yyyy", "ddd dd/mm/yyyy"}) {
        DbStage<> s("Born");
        auto* born = dynamic_cast<TDateTimeField*>(s.pupils.F("Born"));
        ASSERT_NE(born, nullptr);
        born->SetDisplayFormat(format);
        s.pupils.ds->Next();
        s.pupils.ds->First();
        EXPECT_EQ(s.edit->EditText(), born->DisplayText()) << format;
        EXPECT_FALSE(s.edit->IsMasked()) << format;
        s.Enter();
        EXPECT_TRUE(s.edit->IsMasked()) << format;
        EXPECT_EQ(s.edit->EditText(), "15/02/2024") << format;
        s.edit->SetCursor(0);
        SimulateText(s.edit, "01032024");
        s.Leave();
        EXPECT_EQ(born->AsDateTime(), EncodeDate(2024, 3, 1)) << format;
        EXPECT_EQ(s.edit->EditText(), born->DisplayText()) << format;
        s.pupils.ds->Cancel();
    }
}

TEST_F(FaceTest, TwoFieldNamesFollowTheNameOrder) {
    for (bool order : {true, false}) {
        OrderBy = order;
        DbStage<> s("First;Surname");
        EXPECT_EQ(s.edit->Text(), order ? "Baker Ann" : "Ann Baker");
        EXPECT_EQ(FULL_NAME(s.pupils.F("First"), nullptr), "Ann");
        // A change of either field shows at once.
        s.pupils.ds->Edit();
        s.pupils.F("Surname")->SetAsString("Bell");
        EXPECT_EQ(s.edit->Text(), order ? "Bell Ann" : "Ann Bell");
        s.pupils.ds->Cancel();
    }
    OrderBy = false;
}

TEST_F(FaceTest, TypingIntoACalculatedFieldIsRefusedWithABeep) {
    DbStage<> s("Initials");
    EXPECT_EQ(s.edit->Text(), "AB");
    s.Enter();
    const int beeps = BeepsHeard();
    SimulateText(s.edit, "x");
    EXPECT_EQ(BeepsHeard(), beeps + 1);
    EXPECT_EQ(s.edit->Text(), "AB");
    EXPECT_EQ(s.pupils.ds->State(), dsBrowse);
    // A character the field does not take is refused the same way.
    DbStage<> n("ID");
    n.Enter();
    SimulateText(n.edit, "q");
    EXPECT_EQ(BeepsHeard(), beeps + 2);
    EXPECT_EQ(n.edit->Text(), "1");
}

TEST_F(FaceTest, ARecordThatCannotBeEditedIsReportedAndAnAbortAsked) {
    DbStage<> s("Surname");
    int aborts = 0;
    s.edit->OnEditAbort = [&](TObject*) { ++aborts; };
    s.pupils.ds->BeforeEdit = [](TDataSet*) { throw EDatabaseError("Record locked by another user"); };
    const size_t boxes = Boxes().size();
    s.Enter();
    SimulateText(s.edit, "x");
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_NE(Boxes().back().find("Record locked by another user"), std::string::npos);
    EXPECT_EQ(s.edit->Text(), "Baker");
    s.pupils.ds->BeforeEdit = [](TDataSet*) { throw EAbort("quiet"); };
    SimulateText(s.edit, "x");
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(s.pupils.ds->State(), dsBrowse);
}

TEST_F(FaceTest, RecordSearchWalksTheRecordsAndAsksAtTheEnd) {
    DbStage<> s("Surname");
    s.pupils.ds->Next(); // Carter
    SearchReset();
    EXPECT_EQ(SearchText(s.edit, "er"), 5); // Carter
    EXPECT_EQ(s.pupils.F("ID")->AsInteger(), 2);
    // Nothing more from here to the end: "no" ends the search where it is.
    ClearTestAnswers();
    AnswerNextMessageBox(IDNO);
    EXPECT_EQ(SearchText(s.edit, "er"), -1);
    ASSERT_EQ(AnsweredMessageBoxes().size(), 1u);
    EXPECT_NE(AnsweredMessageBoxes()[0].find("End of records reached.\rContinue to search from the beginning?"),
              std::string::npos);
    // "yes" goes on from the first record: Baker.
    s.pupils.ds->Last();
    SearchPosition = 0;
    AnswerNextMessageBox(IDYES);
    EXPECT_EQ(SearchText(s.edit, "er"), 4);
    EXPECT_EQ(s.pupils.F("ID")->AsInteger(), 1);
    EXPECT_EQ(s.edit->SelStart(), 3);
    EXPECT_TRUE(CancelSearch);
    EXPECT_FALSE(Searching);
    AnswerBoxes(IDOK, 20);
}

TEST_F(FaceTest, RequiredDataEditStopsAThemedButtonButNotACancelButton) {
    DbStage<> s("First");
    s.edit->SetNeedValue(true);
    int oks = 0, cancels = 0;
    auto* ok = s.stage.Put<TfcButton>(200, 10, 97, 33, "OK");
    ok->OnClick = [&](TObject*) { ++oks; };
    auto* cancel = s.stage.Put<TfcButton>(200, 50, 97, 33, "Cancel");
    cancel->SetCancel(true);
    cancel->OnClick = [&](TObject*) { ++cancels; };
    s.Enter();
    SimulateKey(s.edit, VK_DELETE);
    EXPECT_EQ(s.edit->Text(), "");
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(s.edit->Focused());
    EXPECT_TRUE(ErrHint->ErrShowing());
    EXPECT_EQ(ErrHint->HintText(), "Field 'First' must have a value");
    SimulateClick(cancel, 10, 10);
    EXPECT_EQ(cancels, 1);
    ErrHint->HideHint();
    s.Enter();
    SimulateText(s.edit, "Amy");
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(s.pupils.F("First")->AsString(), "Amy");
}

TEST_F(FaceTest, RightAlignedValuesAreDrawnAtTheRightWhileUnfocused) {
    DbStage<> s("Lessons");
    s.pupils.F("Lessons")->SetAlignment(taRightJustify);
    s.pupils.ds->Next();
    s.Leave();
    ProcessPendingEvents();
    auto pic = s.stage.Picture();
    const TRect area = s.edit->RBounds();
    const TRect ink = picture::InkBox(*pic, area, s.edit->Font()->Color(), 80);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_NEAR(ink.Right, area.Left + s.edit->Width() - s.edit->GetTextMargins() - 1, 2);
    EXPECT_GT(ink.Left, area.Left + s.edit->Width() / 2);
}

TEST_F(FaceTest, DatasetLessEditsMakeTheirOwnFieldByKnobKind) {
    struct Case {
        TKnopkaKind kind;
        int min, max;
        TFieldType type;
        const char* value; // FakeValue given
        const char* shown; // what the field reads then
    };
    const Case cases[] = {
        {knopRolNumber, 5, 20, ftInteger, "40", "20"}, // clamped into the bounds
        {knopRolMoney, 5, 20, ftFloat, "2", "5"},
        {knopRolHMTime, 0, 0, ftSmallint, "450", "07:30"}, // no bounds: no clamping
        {knopEllipsis, 0, 20, ftString, "Notes", "Notes"},
        {knopRolDate, 0, 0, ftDate, "", ""},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* edit = stage.Put<TfcDbEditScroll>(10, 10, 160, 22);
        edit->SetName("Amount");
        edit->WFakeMin(c.min);
        edit->WFakeMax(c.max);
        edit->SetFakeDisplayLabel("Amount");
        edit->WFakeValue(c.value);
        edit->SetKnopkaKind(c.kind);
        ASSERT_NE(edit->FakeDataSet(), nullptr) << c.kind;
        EXPECT_EQ(edit->FakeDataSet()->Name(), "AmountFakeTB");
        TField* f = edit->Field();
        ASSERT_NE(f, nullptr) << c.kind;
        EXPECT_EQ(f->FieldName(), "Fake");
        EXPECT_EQ(f->DisplayLabel(), "Amount");
        EXPECT_EQ(f->DataType() == ftCurrency ? ftFloat : f->DataType(), c.type) << c.kind;
        if (c.kind == knopRolMoney) {
            EXPECT_DOUBLE_EQ(f->AsFloat(), 5.0);
        } else {
            EXPECT_EQ(f->DisplayText(), c.shown) << c.kind;
        }
        if (c.kind == knopRolNumber) {
            EXPECT_EQ(edit->RFieldMaxValue(), 20);
        }
    }
    // Without a label, or for a lookup knob, there is no private dataset.
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcDbEditScroll>(10, 10, 160, 22);
    edit->SetKnopkaKind(knopRolNumber);
    EXPECT_EQ(edit->FakeDataSet(), nullptr);
    edit->SetFakeDisplayLabel("Count");
    EXPECT_NE(edit->FakeDataSet(), nullptr);
    edit->SetKnopkaKind(knopPickLookup);
    EXPECT_EQ(edit->FakeDataSet(), nullptr);
    EXPECT_EQ(edit->DataSource(), nullptr);
}

TEST_F(FaceTest, StepsOfEveryModifierSetWithAndWithoutTheKnobBit) {
    const std::pair<TShiftState, int> columns[] = {
        {ssShift | ssCtrl, 0}, {ssShift | ssAlt, 1}, {ssAlt | ssCtrl, 2}, {ssCtrl, 3},
        {ssShift, 4},          {ssAlt, 5},           {0, 6},              {ssShift | ssAlt | ssCtrl, 6},
    };
    const std::pair<TKnopkaKind, int> rows[] = {{knopRolNumber, 0}, {knopRolYear, 0},   {knopRolMoney, 1},
                                                {knopRolDate, 2},   {knopRolHMTime, 3}, {knopRolDuration, 4}};
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcDbEditScroll>(10, 10, 160, 22);
    for (auto [kind, row] : rows) {
        edit->SetKnopkaKind(kind);
        for (auto [shift, column] : columns) {
            const int step = ScrollAmounts[size_t(row)][size_t(column)];
            const bool keyboardRolls = column != 6;
            EXPECT_EQ(edit->GetDelta(VK_UP | KnopkaKeyBit, shift), step) << kind << " " << shift;
            EXPECT_EQ(edit->GetDelta(VK_DOWN | KnopkaKeyBit, shift), -step) << kind << " " << shift;
            EXPECT_EQ(edit->GetDelta(VK_UP, shift), keyboardRolls ? step : 0) << kind << " " << shift;
            EXPECT_EQ(edit->GetDelta(VK_LEFT, shift), 0);
        }
    }
    edit->SetKnopkaKind(knopEllipsis);
    EXPECT_EQ(edit->GetDelta(VK_UP | KnopkaKeyBit, ssCtrl), 0);
}

TEST_F(FaceTest, RollingNumbersDatesAndTimesByKeyAndKnob) {
    struct Case {
        const char* field;
        TKnopkaKind kind;
        Word key;
        TShiftState shift;
        const char* before; // typed first ("" keeps the field's text)
        const char* after;
    };
    const Case cases[] = {
        {"Lessons", knopRolNumber, VK_UP, ssCtrl, "", "4"},
        {"Lessons", knopRolNumber, VK_UP, 0, "", "3"},
        {"Lessons", knopRolNumber, VK_DOWN, ssShift | ssAlt, "", "1"}, // clamped to the field's minimum
        {"ID", knopRolNumber, VK_UP, ssShift | ssAlt, "", "51"},     // no range
        {"Born", knopRolDate, VK_UP, ssShift | ssCtrl, "", "15/03/2024"}, // February 2024 has 29 days
        {"Born", knopRolDate, VK_DOWN, ssShift | ssCtrl, "", "15/01/2024"},
        {"Born", knopRolDate, VK_UP, ssShift | ssAlt, "", "15/02/2025"}, // 2024 has 366 days
        {"Start", knopRolHMTime, VK_UP, ssShift | ssCtrl, "", "07:15"},
        {"Start", knopRolHMTime, VK_DOWN, ssShift | ssCtrl, "", "06:45"},
        {"Start", knopRolHMTime, VK_UP, ssAlt | ssCtrl, "2330", "23:59"}, // 0 .. 0 is the whole day
        {"Length", knopRolDuration, VK_UP, ssAlt | ssCtrl, "9800", "99:59"}, // durations to 5999
        {"Fee", knopRolMoney, VK_UP, ssAlt | ssCtrl, "", "115.5"},
        {"Fee", knopRolMoney, VK_DOWN, ssAlt | ssCtrl, "", "0"},
    };
    for (const Case& c : cases) {
        DbStage<TfcDbEditScroll> s(c.field, c.kind);
        s.Enter();
        if (*c.before) {
            s.edit->SelectAll();
            SimulateText(s.edit, c.before);
        }
        SimulateKey(s.edit, c.key, c.shift);
        EXPECT_EQ(s.edit->Text(), c.after) << c.field << " " << c.key << " " << c.shift;
        s.pupils.ds->Cancel();
    }
    // The spin knob steps by the knob column.
    DbStage<TfcDbEditScroll> s("Length", knopRolDuration);
    s.Enter();
    TKnopka* knob = s.edit->Knopka();
    SimulateMouseDown(knob, 3, 2);
    SimulateMouseUp(knob, 3, 2);
    EXPECT_EQ(s.edit->Text(), "01:15");
    s.Leave();
    EXPECT_EQ(s.pupils.F("Length")->AsInteger(), 75);
}

// Leaving a rolling edit bound to a field writes a value of its kind within the field's range, and
// refuses anything else: the reason under the edit, the focus kept, the field unchanged, a Post stopped.
TEST_F(FaceTest, LeavingABoundRollingEditRefusesWhatIsNotAValueInRange) {
    struct Case {
        const char* field;
        TKnopkaKind kind;
        const char* typed;
        const char* stored; // the field's text afterwards
        const char* message; // "" when taken
    };
    const Case cases[] = {
        {"Lessons", knopRolNumber, "15", "3", "Invalid value for the field Lessons booked\rThe allowed range is 1 to 10"},
        {"Lessons", knopRolNumber, "", "3", "Field 'Lessons booked' must have a value"},
        {"Lessons", knopRolNumber, "7", "7", ""},
        {"Fee", knopRolMoney, "612.5", "15.50", "Invalid value for the field Fee\rThe allowed range is 0 to 500"},
        {"Fee", knopRolMoney, "12,50", "15.50", "Invalid value for the field Fee\r'12,50' is not an amount of money"},
        {"Fee", knopRolMoney, "12.50", "12.50", ""},
        {"Born", knopRolDate, "31022024", "15/02/2024", "Invalid value for the field Born\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {"Born", knopRolDate, "01032024", "01/03/2024", ""},
        {"Length", knopRolDuration, "9999", "01:00", "Invalid value for the field Length\r'99:99' is not a duration (hh:mm)"},
    };
    for (const Case& c : cases) {
        DbStage<TfcDbEditScroll> s(c.field, c.kind);
        s.Enter();
        SimulateKey(s.edit, VK_DELETE);
        if (s.edit->IsMasked()) s.edit->SetCursor(0);
        SimulateText(s.edit, c.typed);
        s.Leave();
        const bool refused = *c.message != 0;
        EXPECT_EQ(s.pupils.F(c.field)->Text(), c.stored) << c.field << " " << c.typed;
        EXPECT_EQ(s.edit->Focused(), refused) << c.field << " " << c.typed;
        EXPECT_EQ(ErrHint->ErrShowing(), refused) << c.field << " " << c.typed;
        if (refused) {
            EXPECT_EQ(ErrHint->HintText(), c.message) << c.field << " " << c.typed;
            // A Post of the record is stopped the same way and writes nothing.
            EXPECT_THROW(s.pupils.ds->Post(), EAbort) << c.field << " " << c.typed;
            EXPECT_EQ(s.pupils.F(c.field)->Text(), c.stored) << c.field << " " << c.typed;
        }
        ErrHint->HideHint();
        s.pupils.ds->Cancel();
    }
}

// Punctuation typed into a box of numbers or money goes into the text, and the whole text is refused
// with its reason when the box is left or Enter pressed, where dropping the character would have
// written another number ("1:30" as 130, "12,50" as 1250); Esc then shows the field's value again, and
// a second Esc is the window's.
TEST_F(FaceTest, PunctuationInANumberOrMoneyBoxIsRefusedWholeAndEscUndoesIt) {
    struct Case {
        const char* field;
        bool rolling;
        TKnopkaKind kind;
        const char* typed;
        Word leave;
        const char* stored;
    };
    const Case cases[] = {
        {"Fee", false, knopNone, "1:30", VK_TAB, "15.50"},
        {"Fee", false, knopNone, "12,50", VK_RETURN, "15.50"},
        {"Lessons", false, knopNone, "1:30", VK_TAB, "3"},
        {"Lessons", false, knopNone, "12,50", VK_RETURN, "3"},
        {"Lessons", true, knopRolNumber, "1:30", VK_TAB, "3"},
        {"Fee", true, knopRolMoney, "1:30", VK_RETURN, "15.50"},
        {"Fee", true, knopRolMoney, "3/4", VK_TAB, "15.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.rolling ? " rolling " : " ") + c.typed);
        const auto run = [&](auto& s) {
            s.Enter();
            const AnsiString shown = s.edit->Text();
            SimulateText(s.edit, c.typed);
            EXPECT_EQ(s.edit->Text(), c.typed) << "a character was dropped";
            const unsigned refusals = ValueRefusals;
            SimulateKey(s.edit, c.leave);
            ProcessPendingEvents();
            EXPECT_GT(ValueRefusals, refusals);
            EXPECT_TRUE(s.edit->Focused());
            EXPECT_TRUE(ErrHint->ErrShowing());
            EXPECT_EQ(s.pupils.F(c.field)->Text(), c.stored);
            SimulateKey(s.edit, VK_ESCAPE);
            EXPECT_EQ(s.edit->Text(), shown);
            EXPECT_FALSE(ErrHint->ErrShowing());
            ErrHint->HideHint();
            s.pupils.ds->Cancel();
        };
        if (c.rolling) {
            DbStage<TfcDbEditScroll> s(c.field, c.kind);
            run(s);
        } else {
            DbStage<> s(c.field);
            run(s);
        }
    }
}

// Each kind of checked editor, without a dataset, through its keys: what it refuses (with the reason,
// the focus back and nothing written) and what it takes (written to its field and read back).
TEST_F(FaceTest, EveryKindOfCheckedEditorRefusesWhatIsNotItsValue) {
    struct Case {
        TKnopkaKind kind;
        int min, max;
        const char* typed;
        const char* stored; // the field's text afterwards (the starting value when refused)
        AnsiString message; // "" when taken
    };
    const char* notMoney = "Invalid value for the field Value\r'%s' is not an amount of money";
    const char* notNumber = "Invalid value for the field Value\r'%s' is not a whole number";
    const char* required = "Field 'Value' must have a value";
    const Case cases[] = {
        // Letters are not typed; separators are, so that a misplaced one is refused rather than dropped.
        {knopRolMoney, 0, 2000, "abc", "5", required},
        {knopRolMoney, 0, 2000, "-1", "5", "Invalid value for the field Value\rThe allowed range is 0 to 2000"},
        {knopRolMoney, 0, 2000, "2500", "5", "Invalid value for the field Value\rThe allowed range is 0 to 2000"},
        // The slashes are typed too: the text is no amount, not the number 31022024.
        {knopRolMoney, 0, 2000, "31/02/2024", "5", "Invalid value for the field Value\rThe text typed is not an amount of money"},
        {knopRolMoney, 0, 2000, "12,50", "5", Format(notMoney, {"12,50"}).c_str()},
        {knopRolMoney, 0, 2000, "", "5", required},
        {knopRolMoney, 0, 2000, "1,250.75", "1250.75", ""},
        {knopRolNumber, 1, 99, "abc", "5", required},
        {knopRolNumber, 1, 99, "-1", "5", "Invalid value for the field Value\rThe allowed range is 1 to 99"},
        {knopRolNumber, 1, 99, "100", "5", "Invalid value for the field Value\rThe allowed range is 1 to 99"},
        {knopRolNumber, 1, 99, "31/02/2024", "5", "Invalid value for the field Value\rThe text typed is not a whole number"},
        {knopRolNumber, 1, 99, "2.5", "5", Format(notNumber, {"2.5"}).c_str()},
        {knopRolNumber, 1, 99, "12,50", "5", Format(notNumber, {"12,50"}).c_str()},
        {knopRolNumber, 1, 99, "", "5", required},
        {knopRolNumber, 1, 99, "42", "42", ""},
        {knopRolYear, 0, 0, "abc", "5", required},
        {knopRolYear, 0, 0, "-1", "5", "Invalid value for the field Value\rThe allowed range is 1 to 9999"},
        {knopRolYear, 0, 0, "10000", "5", "Invalid value for the field Value\rThe allowed range is 1 to 9999"},
        {knopRolYear, 0, 0, "12,50", "5", "Invalid value for the field Value\r'12,50' is not a year"},
        {knopRolYear, 0, 0, "", "5", required},
        {knopRolYear, 0, 0, "2026", "2026", ""},
        // The masks of dates and times take digits only: letters and signs are refused as they are typed.
        {knopRolDate, 0, 0, "abc", "01/01/2024", required},
        {knopRolDate, 0, 0, "-1", "01/01/2024", "Invalid value for the field Value\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {knopRolDate, 0, 0, "31/02/2024", "01/01/2024", "Invalid value for the field Value\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {knopRolDate, 0, 0, "12,50", "01/01/2024", "Invalid value for the field Value\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {knopRolDate, 0, 0, "14/12/1220", "01/01/2024", "Invalid value for the field Value\rThe allowed range is 1 January 1753 to 31 December 9999"},
        {knopRolDate, 0, 0, "", "01/01/2024", required},
        {knopRolDate, 0, 0, "14/12/2026", "14/12/2026", ""},
        {knopRolHMTime, 0, 0, "abc", "00:05", required},
        {knopRolHMTime, 0, 0, "-1", "00:05", "Invalid value for the field Value\r'1:' is not a time of day (hh:mm)"},
        {knopRolHMTime, 0, 0, "24:00", "00:05", "Invalid value for the field Value\rThe allowed range is 00:00 to 23:59"},
        {knopRolHMTime, 0, 0, "12,50", "12:50", ""}, // the comma beeps; the digits fill the hours and minutes
        {knopRolHMTime, 0, 0, "", "00:05", required},
        {knopRolHMTime, 0, 0, "07:30", "07:30", ""},
        // A full stop where the mask has its separator is the separator, as on a British desktop.
        {knopRolHMTime, 0, 0, "7.30", "07:30", ""},
        {knopRolHMTime, 0, 0, "7.5", "00:05", "Invalid value for the field Value\r'7:5' is not a time of day (hh:mm)"},
        {knopRolDuration, 15, 1425, "abc", "00:15", required},
        {knopRolDuration, 15, 1425, "-1", "00:15", "Invalid value for the field Value\r'1:' is not a duration (hh:mm)"},
        {knopRolDuration, 15, 1425, "24:00", "00:15", "Invalid value for the field Value\rThe allowed range is 00:15 to 23:45"},
        {knopRolDuration, 15, 1425, "", "00:15", required},
        {knopRolDuration, 15, 1425, "01:30", "01:30", ""},
        {knopRolDuration, 15, 1425, "1:30", "01:30", ""},
        {knopRolDuration, 15, 1425, "1.45", "01:45", ""},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* other = stage.Put<TfcEdit>(10, 80, 100, 22);
        auto* edit = stage.Put<TfcDbEditScroll>(10, 10, 160, 22);
        edit->WFakeMin(c.min);
        edit->WFakeMax(c.max);
        edit->SetFakeDisplayLabel("Value");
        edit->SetKnopkaKind(c.kind);
        if (c.kind == knopRolDate)
            edit->Field()->SetAsDateTime(EncodeDate(2024, 1, 1));
        else
            edit->WFakeValue("5");
        const AnsiString before = edit->Field()->Text();
        stage.Show();
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        if (edit->IsMasked()) edit->SetCursor(0);
        SimulateText(edit, c.typed);
        const AnsiString label = AnsiString(1, char('0' + c.kind)) + " '" + c.typed + "'";
        // The window's read: refused with the reason, the variable untouched.
        const bool refused = !c.message.empty();
        Currency money = Currency(-7);
        int number = -7;
        TDateTime date = -7;
        const bool read = c.kind == knopRolMoney  ? edit->TryGetAsMoney(money)
                          : c.kind == knopRolDate ? edit->TryGetAsDate(date)
                          : c.kind == knopRolHMTime || c.kind == knopRolDuration ? edit->TryGetAsShortTime(number)
                                                                                  : edit->TryGetAsInteger(number);
        EXPECT_EQ(read, !refused) << label;
        if (refused) {
            EXPECT_EQ(money, Currency(-7)) << label;
            EXPECT_EQ(number, -7) << label;
            EXPECT_DOUBLE_EQ(date, -7) << label;
            EXPECT_EQ(ErrHint->HintText(), c.message) << label;
        }
        ErrHint->HideHint();
        // Leaving the edit: the same refusal, the focus kept, nothing written.
        other->SetFocus();
        EXPECT_EQ(edit->Focused(), refused) << label;
        EXPECT_EQ(ErrHint->ErrShowing(), refused) << label;
        if (refused) {
            EXPECT_EQ(ErrHint->HintText(), c.message) << label;
        }
        EXPECT_EQ(edit->Field()->Text(), refused ? before : AnsiString(c.stored)) << label;
        ErrHint->HideHint();
    }
}

// A date typed the usual way into a rolling date edit: the caret somewhere in the date, Home, then the
// date with its separators. The edit takes the typed date whole, bound to a field or on its own field.
TEST_F(FaceTest, ADateTypedFromHomeIsTakenWhole) {
    for (bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "on its own field");
        TPupils pupils;
        TStage stage(nullptr);
        auto* other = stage.Put<TfcEdit>(10, 80, 100, 22);
        auto* edit = stage.Put<TfcDbEditScroll>(10, 10, 160, 22);
        if (bound) {
            edit->SetDataSource(pupils.src);
            edit->SetDataField("Born");
        } else {
            edit->WFakeMin(0);
            edit->WFakeMax(0);
            edit->SetFakeDisplayLabel("Starting Date");
        }
        edit->SetKnopkaKind(knopRolDate);
        if (!bound) edit->Field()->SetAsDateTime(EncodeDate(2025, 12, 13));
        stage.Show();
        edit->SetFocus();
        SimulateKey(edit, VK_RIGHT);
        SimulateKey(edit, VK_HOME);
        SimulateText(edit, "14/12/2026");
        EXPECT_EQ(edit->Text(), "14/12/2026");
        other->SetFocus();
        EXPECT_FALSE(ErrHint->ErrShowing());
        EXPECT_EQ(FormatDateTime("dd/mm/yyyy", edit->Field()->AsDateTime()), "14/12/2026");
        TDateTime date = 0;
        ASSERT_TRUE(edit->TryGetAsDate(date));
        EXPECT_DOUBLE_EQ(date, EncodeDate(2026, 12, 14));
    }
}

// A themed button whose click leaves a refusing edit does not click; a cancel button still does.
TEST_F(FaceTest, AButtonDoesNotClickPastARefusedValue) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcDbEditScroll>(10, 10, 120, 22);
    edit->WFakeMin(0);
    edit->WFakeMax(100);
    edit->SetFakeDisplayLabel("Amount");
    edit->SetKnopkaKind(knopRolMoney);
    int oks = 0, cancels = 0;
    auto* ok = stage.Put<TfcButton>(200, 10, 97, 33, "OK");
    ok->OnClick = [&](TObject*) { ++oks; };
    auto* cancel = stage.Put<TfcButton>(200, 50, 97, 33, "Cancel");
    cancel->SetCancel(true);
    cancel->OnClick = [&](TObject*) { ++cancels; };
    stage.Show();
    edit->SetFocus();
    SimulateText(edit, "12,50");
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(ErrHint->HintText(), "Invalid value for the field Amount\r'12,50' is not an amount of money");
    SimulateClick(cancel, 10, 10);
    EXPECT_EQ(cancels, 1);
    ErrHint->HideHint();
    edit->SetFocus();
    edit->SelectAll();
    SimulateText(edit, "40");
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(edit->Field()->AsCurrency(), Currency(40));
}

// An unfocused masked edit shows its field's display text whole, whether the record was read before or
// after the edit's window existed, and the edit mask again once the user enters it.
TEST_F(FaceTest, AMaskedDateShowsItsDisplayTextWhileUnfocused) {
    TPupils pupils;
    TField* born = pupils.F("Born");
    born->SetEditMask(GetDateEditMask());
    static_cast<TDateField*>(born)->SetDisplayFormat("dd mmm yyyy");
    TStage stage{nullptr};
    TfcEdit* other = stage.Put<TfcEdit>(10, 80, 100, 22);
    auto* edit = stage.Put<TfcDbEdit>(10, 10, 160, 22);
    edit->SetDataSource(pupils.src);
    edit->SetDataField("Born");
    const AnsiString first = born->DisplayText();
    ASSERT_EQ(first.size(), 11u) << first;
    stage.Show();
    ProcessPendingEvents();
    EXPECT_EQ(edit->EditText(), first);
    pupils.ds->Next();
    EXPECT_EQ(edit->EditText(), born->DisplayText());
    edit->SetFocus();
    EXPECT_EQ(edit->EditText(), born->Text());
    other->SetFocus();
    EXPECT_EQ(edit->EditText(), born->DisplayText());
}
