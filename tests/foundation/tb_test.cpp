/*
 * Checks datasets that keep their fields as text: a single value, name=value lines, or one line
 * per field. It works in both directions: a typed setter rewrites the text, and a new text is at
 * once what the typed getters read. Fields are created and attached before Open. Text that does
 * not fit the field's type mostly reads as null, with the boolean field as the exception.
 */
#include "temp_home.h"

#include "foundation/tb.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"

namespace {

// Creates a field with the dataset as its owner, so the tests never delete it. Name and size are
// set before the field is attached, and size 0 leaves the type's own size alone.
template <class F> F* AddField(TDataSet& ds, const char* name, int size = 0) {
    auto* f = new F(&ds);
    f->SetFieldName(name);
    if (size) f->SetSize(size);
    f->SetDataSet(&ds);
    return f;
}

class TextDataTest : public TempHome {};

TEST_F(TextDataTest, CurrencyFieldReadsAndWritesMoneyText) {
    TFieldDataSet ds;
    TField* f = AddField<TCurrencyField>(ds, "Fee");
    ds.Open();
    int changes = 0;
    // Counts changes from both sides: a new text and a typed setter each raise it by one.
    f->OnChange = [&](TField*) { ++changes; };
    // The literal is split because the digit 1 would otherwise be read as part of the hex escape.
    // \xA3 is the pound sign in Latin-1; it and the comma are skipped when the amount is read.
    ds.WValue("\xA3"
              "1,234.50");
    EXPECT_DOUBLE_EQ(f->AsFloat(), 1234.5);
    EXPECT_EQ(changes, 1);
    f->SetAsFloat(4.29);
    EXPECT_EQ(ds.RValue(), "\xA3"
                           "4.29");
    EXPECT_EQ(changes, 2);
    ds.WValue("abc");
    EXPECT_TRUE(f->IsNull());
    ds.WValue("");
    EXPECT_TRUE(f->IsNull());
    // The text survives closing and reopening.
    ds.WValue("2.00");
    ds.Close();
    ds.Open();
    EXPECT_DOUBLE_EQ(f->AsFloat(), 2.0);
}

TEST_F(TextDataTest, NameValueLinesByFieldName) {
    TNameValueDataSet ds;
    TField* a = AddField<TIntegerField>(ds, "A");
    TField* b = AddField<TIntegerField>(ds, "B");
    ds.Open();
    TStringList lines;
    lines.Add("A=5");
    lines.Add("C=9");
    // C belongs to no field but its line is kept, and B has no line, so it is null until setting
    // it adds one at the end.
    ds.WItems(&lines);
    EXPECT_EQ(a->AsInteger(), 5);
    EXPECT_TRUE(b->IsNull());
    b->SetAsInteger(2);
    EXPECT_EQ(ds.RItems().Text(), "A=5\r\nC=9\r\nB=2\r\n");
    ds.WItems(nullptr);
    EXPECT_EQ(ds.RItems().Count(), 0);
    EXPECT_TRUE(a->IsNull());
}

TEST_F(TextDataTest, StringsByLineAndTheConversionTable) {
    TStringsDataSet ds;
    TField* s = AddField<TStringField>(ds, "S", 4);
    TField* n = AddField<TIntegerField>(ds, "N");
    TField* yes = AddField<TBooleanField>(ds, "Y");
    TField* x = AddField<TFloatField>(ds, "X");
    TField* d = AddField<TDateTimeField>(ds, "D");
    TField* sm = AddField<TSmallintField>(ds, "M");
    ds.Open();
    // Open provides one line for each of the six fields, in the order they were added.
    EXPECT_EQ(ds.RItems().Count(), 6);
    TStringList one;
    one.Add("abcdef");
    // A shorter list is filled up to six lines, so N reads as null, and the text is cut to the
    // field's size of 4.
    ds.WItems(one);
    EXPECT_EQ(s->AsString(), "abcd");
    EXPECT_TRUE(n->IsNull());
    EXPECT_EQ(ds.RItems().Count(), 6);

    n->SetAsInteger(-42);
    yes->SetAsBoolean(true);
    x->SetAsFloat(2.5);
    d->SetAsDateTime(EncodeDateTime(2010, 11, 2, 14, 5, 0, 0));
    sm->SetAsInteger(90);
    EXPECT_EQ(ds.RItems()[1], "-42");
    // True is stored as -1 and false as 0.
    EXPECT_EQ(ds.RItems()[2], "-1");
    EXPECT_EQ(ds.RItems()[3], "2.5");
    EXPECT_EQ(ds.RItems()[4], "2010-11-02");
    EXPECT_EQ(ds.RItems()[5], "90");
    // A date and time reads back as the date at midnight.
    EXPECT_DOUBLE_EQ(d->AsDateTime(), EncodeDate(2010, 11, 2));
    yes->SetAsBoolean(false);
    EXPECT_EQ(ds.RItems()[2], "0");
    // The line is changed directly, and the fields read it afresh: a bad text gives false for the
    // boolean but null for the integer and the date.
    ds.RItems().SetStrings(2, "x");
    EXPECT_FALSE(yes->AsBoolean()); // not a number: false, still a value
    EXPECT_FALSE(yes->IsNull());
    ds.RItems().SetStrings(1, "12x");
    EXPECT_TRUE(n->IsNull());
    ds.RItems().SetStrings(4, "not a date");
    EXPECT_TRUE(d->IsNull());
    // Clearing empties the line without removing it, so the other fields keep their line numbers.
    n->Clear();
    EXPECT_EQ(ds.RItems()[1], "");
}

TEST_F(TextDataTest, MinutesFieldsUseHoursText) {
    // The hook picks by name the fields that hold minutes: 90 is written as 01:30, and 10:15 reads
    // as 10 * 60 + 15 = 615.
    IsMinutesField = [](const TField* f) { return f->FieldName() == "Start"; };
    TFieldDataSet ds;
    TField* f = AddField<TSmallintField>(ds, "Start");
    ds.Open();
    f->SetAsInteger(90);
    EXPECT_EQ(ds.RValue(), "01:30");
    ds.WValue("10:15");
    EXPECT_EQ(f->AsInteger(), 615);
    IsMinutesField = nullptr;
}

} // namespace
