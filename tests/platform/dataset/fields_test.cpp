/*
 * Checks how fields convert, format and refuse values, how definitions build fields, and how
 * indexes are looked up by name or by field list. The fixture tests share a dataset named People,
 * which starts closed, and an owner that also holds the extra datasets they create. Building
 * fields from definitions needs a closed dataset, while reading records needs an open one and most
 * writes need edit or insert state, so each test moves through those states in order. Expected
 * failures are compared by exact message where the wording matters, and by exception type
 * elsewhere.
 */
#include "dataset_fixture.h"

#include <array>
#include <thread>

namespace {

TEST_F(PeopleTest, ErrorTexts) {
    struct Case {
        // The action runs when its loop reaches it, not when the table is built, so what it
        // reports depends on the state of ds at that moment. That is why there are three tables,
        // each run before ds moves on to the next state.
        std::function<void()> action;
        const char* text;
    };
    TIndexDefs indexes(ds);
    // Gives the duplicate case something to collide with: "BYNAME" clashes with "ByName" because
    // names are compared without regard to case, while the message quotes the name as the caller
    // typed it.
    indexes.Add("ByName", "Name", {});
    // This dataset is given no name here, and its message carries no "People: " prefix. The same
    // goes for the parameter list below, which has no owner.
    auto* bad = new TArrayDataSet(owner.get());
    bad->FieldDefs().Add("X", ftCursor);
    TParams params;
    const Case closed[] = {
        {[&] { ds->Next(); }, "People: Cannot perform this operation on a closed dataset"},
        {[&] { ds->Edit(); }, "People: Cannot perform this operation on a closed dataset"},
        {[&] { indexes.Add("BYNAME", "ID", {}); }, "People: Duplicate index name 'BYNAME'"},
        {[&] { indexes.Find("ByID"); }, "People: Index 'ByID' not found"},
        {[&] { indexes.FindIndexForFields("Amount"); }, "People: No index for fields 'Amount'"},
        {[&] { ds->FieldDefs().Add("", ftString, 5); }, "People: Field name missing"},
        {[&] { ds->FieldDefs().Find("Nope"); }, "People: Field 'Nope' not found"},
        {[&] { bad->Open(); }, "Field 'X' is of an unknown type"},
        {[&] { params.ParamByName("P1"); }, "Parameter 'P1' not found"},
        {[&] {
             TStringField f(nullptr);
             f.SetSize(-1);
         },
         "Invalid field size"},
        {[&] {
             TIntegerField f(nullptr);
             f.SetSize(4);
         },
         "Invalid field size"},
    };
    for (const Case& c : closed)
        EXPECT_EQ(ErrorOf(c.action), c.text);
    ds->Open();
    // The rows show which check comes first. Outside edit state, "x" for Name is refused because
    // of the state, but "maybe" for Active is refused for its text, so a boolean field parses
    // before the state is looked at.
    const Case open[] = {
        {[&] { ds->FieldByName("Missing"); }, "People: Field 'Missing' not found"},
        {[&] { ds->FieldByName("Name")->SetAsString("x"); }, "People: Table is not in edit or insert mode"},
        {[&] { ds->Post(); }, "People: Table is not in edit or insert mode"},
        {[&] { ds->FieldDefs().Items(0)->CreateField(ds); },
         "People: Cannot perform this operation on an open dataset"},
        {[&] { ds->FieldByName("Active")->SetAsString("maybe"); }, "'maybe' is not a valid boolean value"},
    };
    for (const Case& c : open)
        EXPECT_EQ(ErrorOf(c.action), c.text);
    // Edit state rules out the "not in edit or insert mode" refusal, so the next messages can only
    // be about the text or the conversion. Dates are read day first, and 31/02 fails because
    // February has no such day.
    ds->Edit();
    const Case editing[] = {
        {[&] { ds->FieldByName("ID")->SetAsString("12x"); },
         "'12x' is not a valid integer value for field 'ID'"},
        {[&] { ds->FieldByName("Amount")->SetAsString("1,2,3"); },
         "'1,2,3' is not a valid floating point value for field 'Amount'"},
        {[&] { ds->FieldByName("Born")->SetAsString("31/02/2001"); }, "'31/02/2001' is not a valid date"},
        {[&] { ds->FieldByName("Name")->AsDateTime(); },
         "Could not convert variant of type (String) into type (Date)"},
    };
    for (const Case& c : editing)
        EXPECT_EQ(ErrorOf(c.action), c.text);
}

TEST_F(PeopleTest, IntegerRangesAndTypes) {
    auto* small = new TArrayDataSet(owner.get());
    small->FieldDefs().Add("S", ftSmallint);
    small->FieldDefs().Add("W", ftWord);
    small->FieldDefs().Add("L", ftLargeint);
    small->FieldDefs().Add("A", ftAutoInc);
    small->Open();
    auto* s = dynamic_cast<TSmallintField*>(small->FieldByName("S"));
    // An assertion rather than an expectation, because s is dereferenced throughout the rest of
    // the test.
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<TWordField*>(small->FieldByName("W")), nullptr);
    EXPECT_NE(dynamic_cast<TLargeintField*>(small->FieldByName("L")), nullptr);
    EXPECT_NE(dynamic_cast<TAutoIncField*>(small->FieldByName("A")), nullptr);
    small->Append();
    s->SetAsInteger(-32768);
    EXPECT_EQ(s->AsInteger(), -32768);
    EXPECT_EQ(ErrorOf([&] { s->SetAsInteger(40000); }),
              "40000 is not a valid value for field 'S'. The allowed range is -32768 to 32767");
    small->FieldByName("W")->SetAsInteger(65535);
    EXPECT_EQ(small->FieldByName("W")->AsInteger(), 65535);
    EXPECT_THROW(small->FieldByName("W")->SetAsInteger(-1), EDatabaseError);
    // Nine billion does not fit in 32 bits, so a narrower step anywhere between setting and
    // reading would change the number. The variant type is checked as well, since a float could
    // hold the same value.
    small->FieldByName("L")->SetAsLargeInt(9000000000LL);
    EXPECT_EQ(small->FieldByName("L")->AsLargeInt(), 9000000000LL);
    EXPECT_EQ(small->FieldByName("L")->Value().Type(), varInt64);
    // Limits set by the caller replace the type's own range in both the check and the message: 11
    // fits a 16-bit integer easily but is now refused.
    s->SetMinValue(1);
    s->SetMaxValue(10);
    EXPECT_EQ(ErrorOf([&] { s->SetAsInteger(11); }),
              "11 is not a valid value for field 'S'. The allowed range is 1 to 10");
    // A float is rounded, not cut: 2.6 becomes 3. Truncation would give 2, which also lies within
    // 1 to 10, so the range check could not reveal the difference.
    s->SetAsFloat(2.6);
    EXPECT_EQ(s->AsInteger(), 3);
    EXPECT_TRUE(s->IsValidChar('5'));
    EXPECT_FALSE(s->IsValidChar('a'));
    EXPECT_EQ(s->Alignment(), taRightJustify);
    small->Cancel();
}

TEST_F(PeopleTest, TextsOfTypedFields) {
    ds->Open();
    auto* amount = ds->FieldByName("Amount");
    auto* born = dynamic_cast<TDateField*>(ds->FieldByName("Born"));
    auto* active = dynamic_cast<TBooleanField*>(ds->FieldByName("Active"));
    ASSERT_TRUE(born && active);
    // One value has three texts: the display text has the currency sign and two decimals, the
    // editing text drops the sign, and the plain string drops the trailing zero too. The literal
    // is split because a hex escape takes in every hex digit after it, so "\xA310" would be read
    // as one oversized character.
    EXPECT_EQ(amount->DisplayText(), "\xA3"
                                     "10.50");
    EXPECT_EQ(amount->Text(), "10.50");
    EXPECT_EQ(amount->AsString(), "10.5");
    EXPECT_EQ(born->DisplayText(), "02/01/1980");
    // The display format changes only the display text. The editing text keeps the day-first form
    // that SetAsString reads.
    born->SetDisplayFormat("yyyy-mm-dd");
    EXPECT_EQ(born->DisplayText(), "1980-01-02");
    EXPECT_EQ(born->Text(), "02/01/1980");
    EXPECT_EQ(active->DisplayText(), "True");
    // The text for true comes first, then the one for false. They serve for reading as well as for
    // showing, so from here on "n" and "Y" are matched against No and Yes.
    active->SetDisplayValues("Yes;No");
    EXPECT_EQ(active->AsString(), "Yes");
    ds->Edit();
    active->SetAsString("n"); // a prefix of the false text
    EXPECT_FALSE(active->AsBoolean());
    active->SetAsString("Y");
    EXPECT_TRUE(active->AsBoolean());
    // Empty text clears the field to null instead of failing as an invalid date.
    born->SetAsString("");
    EXPECT_TRUE(born->IsNull());
    EXPECT_EQ(born->DisplayText(), "");
    // 2000 is a leap year because it divides by 400, so this date must be accepted.
    born->SetAsString("29/02/2000");
    EXPECT_DOUBLE_EQ(born->AsDateTime(), DateOf(2000, 2, 29));
    amount->SetAsFloat(-3.5);
    EXPECT_EQ(amount->DisplayText(), "-\xA3"
                                     "3.50");
    // Text longer than the field is cut to its size.
    ds->FieldByName("Name")->SetAsString(std::string(25, 'x'));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), std::string(20, 'x'));
    ds->FieldByName("Name")->SetText("caf\xE9");
    EXPECT_EQ(ds->FieldByName("Name")->Value(), Variant("caf\xE9"));
    // OnGetText replaces the text completely, OnSetText the assignment.
    ds->FieldByName("Name")->OnGetText = [](TField* f, AnsiString& text, bool display) {
        text = (display ? "D:" : "E:") + f->AsString();
    };
    EXPECT_EQ(ds->FieldByName("Name")->DisplayText(), "D:caf\xE9");
    EXPECT_EQ(ds->FieldByName("Name")->Text(), "E:caf\xE9");
    // For the same reason this handler assigns through SetAsString: SetText would call OnSetText
    // again. The added "!" proves that the handler's assignment is the one that counted.
    ds->FieldByName("Name")->OnSetText = [](TField* f, const AnsiString& text) {
        f->SetAsString(text + "!");
    };
    ds->FieldByName("Name")->SetText("hi");
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "hi!");
    ds->Cancel();
}

// Money typed as text is read as money is written: a thousand separator only between groups of three
// digits and the currency sign, which are taken as typed rather than dropped.
TEST_F(PeopleTest, TypedMoneyIsReadAsMoneyIsWritten) {
    ds->Open();
    TField* amount = ds->FieldByName("Amount");
    // These are the characters an editor may let through one by one. The letter e is refused in
    // both cases, because an exponent is not a way of writing money, and "1e3" is refused as a
    // whole text below.
    for (char c : {',', '\xA3', '.', '7'})
        EXPECT_TRUE(amount->IsValidChar(c)) << c;
    for (char c : {'a', 'e', 'E'})
        EXPECT_FALSE(amount->IsValidChar(c)) << c;
    ds->Edit();
    struct Case {
        const char* text;
        bool refused;
        double value;
    };
    // "12,50" fails because two digits follow the comma and "1,2500" because four do. "12.34567"
    // fails with five decimals, and a lone currency sign fails for want of a digit. Outer spaces
    // are ignored, and a minus goes before the sign.
    const Case cases[] = {{"1,250.00", false, 1250}, {"\xA3" "12.50", false, 12.5}, {"-\xA3" "1,000", false, -1000},
                          {" 7 ", false, 7},         {"12,50", true, 0},            {"1,2500", true, 0},
                          {"1.2.3", true, 0},        {"12.34567", true, 0},         {"\xA3", true, 0},
                          {"1e3", true, 0}};
    for (const Case& c : cases) {
        // A known value before each case shows two things: a refused text must leave the 3
        // untouched, and an accepted one cannot pass on what the previous case left behind.
        amount->SetAsFloat(3);
        if (c.refused) {
            EXPECT_THROW(amount->SetText(c.text), EDatabaseError) << c.text;
            EXPECT_DOUBLE_EQ(amount->AsFloat(), 3) << c.text;
        } else {
            amount->SetText(c.text);
            EXPECT_DOUBLE_EQ(amount->AsFloat(), c.value) << c.text;
        }
    }
    amount->SetText("");
    EXPECT_TRUE(amount->IsNull());
    ds->Cancel();
}

TEST_F(PeopleTest, DateTimeValuesRoundTripThroughNativeForms) {
    auto* t = new TArrayDataSet(owner.get());
    t->FieldDefs().Add("D", ftDate);
    t->FieldDefs().Add("T", ftTime);
    t->FieldDefs().Add("DT", ftDateTime);
    t->Open();
    t->Append();
    // A time is a fraction of a day: 13:45:30 is 49530 seconds, and 49530 / 86400 is about 0.573.
    // The date alone is the whole part.
    TDateTime stamp = DateOf(2011, 3, 31) + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    t->FieldByName("D")->SetAsDateTime(stamp);
    t->FieldByName("T")->SetAsDateTime(stamp);
    t->FieldByName("DT")->SetAsDateTime(stamp);
    t->Post();
    EXPECT_DOUBLE_EQ(t->FieldByName("D")->AsDateTime(), DateOf(2011, 3, 31)); // time dropped
    // The tolerance of 1e-9 day is about 86 microseconds, enough for rounding in the stored form
    // but far below the second shown in the texts.
    EXPECT_NEAR(t->FieldByName("T")->AsDateTime(), stamp - DateOf(2011, 3, 31), 1e-9);
    EXPECT_NEAR(t->FieldByName("DT")->AsDateTime(), stamp, 1e-9);
    EXPECT_EQ(t->FieldByName("DT")->AsString(), "31/03/2011 13:45:30");
    EXPECT_EQ(t->FieldByName("T")->AsString(), "13:45:30");
    // Before 1899-12-30 the day count is negative.
    t->Edit();
    // Here a fraction is added to a negative whole number, so a conversion that splits day and
    // time must put the two together again with the right signs.
    t->FieldByName("DT")->SetAsDateTime(DateOf(1850, 7, 1) + 0.5);
    EXPECT_NEAR(t->FieldByName("DT")->AsDateTime(), DateOf(1850, 7, 1) + 0.5, 1e-9);
    t->Cancel();
}

TEST_F(PeopleTest, FieldDefsCreateMatchingFieldClasses) {
    struct Case {
        TFieldType type;
        int size;
        const char* cls;
        int dataSize;
    };
    // The last column is the size in the record, not the declared size. Strings and GUIDs take one
    // byte more than declared (10 gives 11, 38 gives 39), variable bytes take two more (6 gives
    // 8), and blob kinds take 0.
    const Case cases[] = {
        {ftString, 10, "TStringField", 11},   {ftFixedChar, 4, "TStringField", 5},
        {ftSmallint, 0, "TSmallintField", 2}, {ftInteger, 0, "TIntegerField", 4},
        {ftWord, 0, "TWordField", 2},         {ftBoolean, 0, "TBooleanField", 2},
        {ftFloat, 0, "TFloatField", 8},       {ftCurrency, 0, "TCurrencyField", 8},
        {ftBCD, 4, "TBCDField", 8},           {ftDate, 0, "TDateField", 4},
        {ftTime, 0, "TTimeField", 4},         {ftDateTime, 0, "TDateTimeField", 8},
        {ftBytes, 6, "TBytesField", 6},       {ftVarBytes, 6, "TVarBytesField", 8},
        {ftAutoInc, 0, "TAutoIncField", 4},   {ftBlob, 0, "TBlobField", 0},
        {ftMemo, 0, "TMemoField", 0},         {ftGraphic, 0, "TGraphicField", 0},
        {ftLargeint, 0, "TLargeintField", 8}, {ftGuid, 38, "TGuidField", 39},
    };
    for (const Case& c : cases) {
        auto* d = new TArrayDataSet(owner.get());
        d->FieldDefs().Add("F", c.type, c.size);
        d->FieldDefs().Update();
        TField* f = d->FieldDefs()[0]->CreateField(d);
        EXPECT_EQ(f->DataType(), c.type) << c.cls;
        EXPECT_EQ(f->DataSize(), c.dataSize) << c.cls;
        // The size worked out from type and declared size alone must agree with the one the
        // created field reports.
        EXPECT_EQ(FieldBufferSize(c.type, c.size), c.dataSize) << c.cls;
        // Stays false if the class name matches no branch below, so a new row in the table also
        // needs a branch here. A cast also accepts derived classes, which is why the data type is
        // checked separately above.
        bool ok = false;
        std::string cls = c.cls;
        if (cls == "TStringField")
            ok = dynamic_cast<TStringField*>(f);
        else if (cls == "TSmallintField")
            ok = dynamic_cast<TSmallintField*>(f);
        else if (cls == "TIntegerField")
            ok = dynamic_cast<TIntegerField*>(f);
        else if (cls == "TWordField")
            ok = dynamic_cast<TWordField*>(f);
        else if (cls == "TBooleanField")
            ok = dynamic_cast<TBooleanField*>(f);
        else if (cls == "TCurrencyField")
            ok = dynamic_cast<TCurrencyField*>(f);
        else if (cls == "TFloatField")
            ok = dynamic_cast<TFloatField*>(f);
        else if (cls == "TBCDField")
            ok = dynamic_cast<TBCDField*>(f);
        else if (cls == "TDateField")
            ok = dynamic_cast<TDateField*>(f);
        else if (cls == "TTimeField")
            ok = dynamic_cast<TTimeField*>(f);
        else if (cls == "TDateTimeField")
            ok = dynamic_cast<TDateTimeField*>(f);
        else if (cls == "TBytesField")
            ok = dynamic_cast<TBytesField*>(f);
        else if (cls == "TVarBytesField")
            ok = dynamic_cast<TVarBytesField*>(f);
        else if (cls == "TAutoIncField")
            ok = dynamic_cast<TAutoIncField*>(f);
        else if (cls == "TBlobField")
            ok = dynamic_cast<TBlobField*>(f);
        else if (cls == "TMemoField")
            ok = dynamic_cast<TMemoField*>(f);
        else if (cls == "TGraphicField")
            ok = dynamic_cast<TGraphicField*>(f);
        else if (cls == "TLargeintField")
            ok = dynamic_cast<TLargeintField*>(f);
        else if (cls == "TGuidField")
            ok = dynamic_cast<TGuidField*>(f);
        EXPECT_TRUE(ok) << c.cls;
    }
    // Fixed-character definitions give fixed-character string fields.
    auto* d = new TArrayDataSet(owner.get());
    d->FieldDefs().Add("F", ftFixedChar, 3);
    d->Open();
    EXPECT_TRUE(dynamic_cast<TStringField*>(d->Fields(0))->FixedChar());
}

TEST_F(PeopleTest, FieldsMadeAgainFromDefinitionsTakeEachDefinitionsFixedCharAndPrecision) {
    // Three rounds of one dataset's opens: after the first every class is one met before, and the
    // fixed-character flag and the precision still come from each definition, not from the class.
    auto* d = new TArrayDataSet(owner.get());
    for (int round = 0; round < 3; ++round) {
        // Rounds 0 and 2 make the first field fixed and round 1 the second, so each reopening
        // reverses both flags. The precision also moves, from 10 to 11 to 12, so a value left over
        // from the round before would show.
        const bool fixedFirst = round % 2 == 0;
        d->FieldDefs().Clear();
        d->FieldDefs().Add("A", fixedFirst ? ftFixedChar : ftString, 3);
        d->FieldDefs().Add("B", fixedFirst ? ftString : ftFixedChar, 3);
        d->FieldDefs().Add("N", ftBCD, 4);
        d->FieldDefs().Add("I", ftInteger, 0);
        d->FieldDefs()[2]->SetPrecision(10 + round);
        d->Open();
        EXPECT_EQ(dynamic_cast<TStringField*>(d->Fields(0))->FixedChar(), fixedFirst) << round;
        EXPECT_EQ(dynamic_cast<TStringField*>(d->Fields(1))->FixedChar(), !fixedFirst) << round;
        EXPECT_EQ(dynamic_cast<TBCDField*>(d->Fields(2))->Precision(), 10 + round) << round;
        EXPECT_EQ(dynamic_cast<TIntegerField*>(d->Fields(3))->DataType(), ftInteger) << round;
        d->Close();
    }
}

// A field class larger than any of the framework's, its whole payload written at construction: a block
// of another class's size handed to it would be overrun.
template <std::size_t Bytes>
class TPaddedField : public TIntegerField {
public:
    // The base is constructed first, then the mark and the whole payload are written, so every
    // byte of the object's extra size is touched at once.
    explicit TPaddedField(TComponent* owner, unsigned char mark) : TIntegerField(owner), fMark(mark) {
        fPayload.fill(mark);
    }
    // Compares the payload with the mark kept in the same object. A write from a neighbour with a
    // different mark shows up as a mismatch.
    bool Intact() const {
        for (unsigned char b : fPayload)
            if (b != fMark) return false;
        return true;
    }

private:
    unsigned char fMark;
    std::array<unsigned char, Bytes> fPayload;
};

TEST_F(PeopleTest, DefaultFieldsMadeAtEachOpenStartAsNewWhateverTheLastOnesWereGiven) {
    // Each round opens the dataset (five default fields of four classes), dresses every field as a
    // caller may, reads the first row and closes; in between, more fields of more sizes than are kept
    // are made and freed out of order, some on another thread. Every open's fields are new objects in
    // their first state, and the padded fields keep their payloads.
    bool textAsked = false;
    for (int round = 0; round < 4; ++round) {
        ds->Open();
        // Must hold before the fixed indexes below are used, so a wrong count ends the test here.
        ASSERT_EQ(ds->FieldCount(), 5) << round;
        EXPECT_EQ(ds->Fields(0)->AsInteger(), 1) << round;
        EXPECT_EQ(ds->Fields(1)->AsString(), "Ann") << round;
        EXPECT_DOUBLE_EQ(ds->Fields(2)->AsFloat(), 10.5) << round;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            const std::string at = std::to_string(round) + " " + f->FieldName();
            EXPECT_EQ(f->Owner(), ds) << at;
            EXPECT_EQ(f->DataSet(), ds) << at;
            EXPECT_EQ(f->DisplayLabel(), f->FieldName()) << at;
            EXPECT_TRUE(f->Visible()) << at;
            EXPECT_EQ(f->Tag(), 0) << at;
            EXPECT_FALSE(f->OnGetText) << at;
            EXPECT_EQ(f->Name(), "") << at;
            // Everything checked above is now changed from its first state, apart from the owner,
            // dataset and name. If the next open handed back any of it, those checks would fail in
            // the following round.
            f->SetDisplayLabel("Label " + at);
            f->SetVisible(false);
            f->SetTag(100 + i);
            f->SetDisplayWidth(3 + i);
            // Captures textAsked by reference, which is sound because Close removes these fields
            // while the variable is still in scope.
            f->OnGetText = [&](TField*, AnsiString& text, bool) {
                textAsked = true;
                text = "x";
            };
        }
        EXPECT_EQ(ds->Fields(1)->DisplayText(), "x");
        ds->Close();
        EXPECT_EQ(ds->FieldCount(), 0) << round;

        // Each pass adds five objects of different classes, giving 100 here and 110 after the
        // thread's ten. The marks run over 1 to 20, 101 to 120 and 201 to 220, with 77 for the
        // thread, so no two groups share a value and all fit in a byte.
        std::vector<TField*> made;
        for (int i = 0; i < 20; ++i) {
            made.push_back(new TPaddedField<1500>(owner.get(), static_cast<unsigned char>(i + 1)));
            made.push_back(new TPaddedField<2600>(owner.get(), static_cast<unsigned char>(i + 101)));
            made.push_back(new TStringField(owner.get()));
            made.push_back(new TBooleanField(nullptr));
            made.push_back(new TPaddedField<40>(nullptr, static_cast<unsigned char>(i + 201)));
        }
        std::thread other([&] {
            // Fields made on this thread are freed on the main one, and some of the main thread's here.
            for (int i = 0; i < 10; ++i)
                made.push_back(new TPaddedField<1500>(nullptr, 77));
            // Frees indexes 0, 3, 6 and so on up to 42. As the classes repeat every five entries,
            // this takes three of each. The slots are set to null so that the loops below skip
            // them or delete a null pointer, which does nothing.
            for (int i = 0; i < 15; ++i) {
                delete made[std::size_t(i) * 3];
                made[std::size_t(i) * 3] = nullptr;
            }
        });
        // Joined before the main thread touches anything again, so the vector and the owner are
        // never used by both threads at once.
        other.join();
        for (TField* f : made)
            if (f) {
                if (auto* a = dynamic_cast<TPaddedField<1500>*>(f)) EXPECT_TRUE(a->Intact()) << round;
                if (auto* b = dynamic_cast<TPaddedField<2600>*>(f)) EXPECT_TRUE(b->Intact()) << round;
                if (auto* c = dynamic_cast<TPaddedField<40>*>(f)) EXPECT_TRUE(c->Intact()) << round;
            }
        // Odd indexes go first, from the back, then even ones from the front, so the order of
        // freeing differs from the order of creation. The condition tests i before lowering it, so
        // the body sees 109 down to 0 and the unsigned counter does not wrap inside the loop.
        for (std::size_t i = made.size(); i-- > 0;)
            if (i % 2 == 1) delete made[i];
        for (std::size_t i = 0; i < made.size(); i += 2)
            delete made[i];
        // Only two components may remain, so every padded or string field created with this owner
        // must have left its list when it was freed, including those freed on the other thread.
        EXPECT_EQ(owner->ComponentCount(), 2) << round; // the dataset and its data source
    }
    EXPECT_TRUE(textAsked);
}

TEST_F(PeopleTest, FieldsFreedInAnyOrderLeaveTheOthersInTheirOrder) {
    // Fields made by hand from the definitions, freed middle, last, first and so on: the field list
    // keeps the rest in order whichever end a freed field is found from.
    const std::vector<std::vector<int>> orders = {{2, 4, 0, 1, 3}, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}, {1, 3, 4, 0, 2}};
    for (const auto& order : orders) {
        std::vector<TField*> made;
        // The dataset is still closed here, as CreateField requires. Each order frees all five
        // fields, so the next one starts from an empty list.
        for (int i = 0; i < ds->FieldDefs().Count(); ++i)
            made.push_back(ds->FieldDefs()[i]->CreateField(ds));
        // Mirrors the expected field list by original position. With the first order, freeing 2
        // leaves 0, 1, 3, 4, and freeing 4 then leaves 0, 1, 3.
        std::vector<int> left = {0, 1, 2, 3, 4};
        for (int gone : order) {
            delete made[std::size_t(gone)];
            left.erase(std::find(left.begin(), left.end(), gone));
            // Stops the test on a wrong count, before the loop below asks for a field by an index
            // that may not exist.
            ASSERT_EQ(ds->FieldCount(), int(left.size()));
            for (std::size_t i = 0; i < left.size(); ++i)
                EXPECT_EQ(ds->Fields(int(i)), made[std::size_t(left[i])]) << gone << " " << i;
        }
    }
}

// Samples numbers along the whole enumeration, so a type inserted or removed in a way that shifts
// the later ones shows up at the next sampled value.
TEST(FieldTypes, OrdinalsAreStable) {
    EXPECT_EQ(ftUnknown, 0);
    EXPECT_EQ(ftString, 1);
    EXPECT_EQ(ftBCD, 8);
    EXPECT_EQ(ftAutoInc, 14);
    EXPECT_EQ(ftBlob, 15);
    EXPECT_EQ(ftCursor, 22);
    EXPECT_EQ(ftFixedChar, 23);
    EXPECT_EQ(ftLargeint, 25);
    EXPECT_EQ(ftOraClob, 31);
    EXPECT_EQ(ftGuid, 35);
    EXPECT_EQ(ftFMTBcd, 37);
}

TEST(IndexDefs, FindIndexForFieldsPrefersExactAndSkipsDescending) {
    TIndexDefs defs(nullptr);
    defs.Add("Desc", "A", {ixDescending});
    defs.Add("AB", "A;B", {});
    // Listed after "Desc" and "AB" and written in lower case, so finding it for "A" shows that an
    // exact match beats an earlier longer one and that field names ignore case.
    defs.Add("A", "a", {ixCaseInsensitive});
    defs.Add("Expr", "A", {ixExpression});
    EXPECT_EQ(defs.FindIndexForFields("A")->Name(), "A");
    EXPECT_EQ(defs.FindIndexForFields("A;B")->Name(), "AB");
    // Removes the index named "A", the third added. "Desc" and "Expr" still list exactly that
    // field but are passed over, which leaves "A;B" as a match on its leading field.
    defs.Delete(2);
    EXPECT_EQ(defs.FindIndexForFields("A")->Name(), "AB"); // fields beginning with A
    // With true, the remaining "AB" no longer qualifies, since the only case-insensitive index has
    // just been deleted. "B" finds nothing either, as it is not the leading field of "A;B".
    EXPECT_EQ(defs.GetIndexForFields("A", true), nullptr);
    EXPECT_EQ(defs.GetIndexForFields("B", false), nullptr);
    // The same failed lookup gives null from GetIndexForFields but raises from FindIndexForFields.
    EXPECT_THROW(defs.FindIndexForFields("B"), EDatabaseError);
}

} // namespace
