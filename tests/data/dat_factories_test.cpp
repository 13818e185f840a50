// Field factories: attributes, registration, definitions from which an engine table is created, label
// widths, lookups and labels made from field names.

#include "data_fixture.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "platform/dataset/client_dataset.h"

namespace {

using TDatFactories = DataTest;

// The same size of 200 is passed to two kinds of dataset. The engine table ignores it and keeps 0
// in both the field and its definition, while the client dataset keeps 200 in both, so code that
// reads a memo's size has to know which kind of dataset it has.
TEST_F(TDatFactories, MemoSizeFollowsTheKindOfDataset) {
    TVANTORTable& table = NewTable("Memo");
    TMemoField* onTable = New_TMemoField(fkData, &table, "Text", "Text", 200);
    EXPECT_EQ(onTable->Size(), 0);
    EXPECT_EQ(table.FieldDefs().Find("Text")->DataType(), ftMemo);
    EXPECT_EQ(table.FieldDefs().Find("Text")->Size(), 0);
    TClientDataSet client;
    TMemoField* onClient = New_TMemoField(fkData, &client, "Text", "Text", 200);
    EXPECT_EQ(onClient->Size(), 200);
    EXPECT_EQ(client.FieldDefs().Find("Text")->Size(), 200);
}

TEST_F(TDatFactories, AttributesAndDisplayWidths) {
    TClientDataSet client;
    // The dataset gets its name before any factory runs, because the factories build component
    // names from it, as the check on TbLsn_Start shows.
    client.SetName("TbLsn");
    // Limits of 0 and 0 mean that no range was given. The width then has to hold the largest
    // 32-bit integer instead of the text of 0.
    TIntegerField* counter = New_TIntegerField(fkData, &client, "Counter", "Counter", 0, 0);
    TIntegerField* small = New_TIntegerField(fkData, &client, "Small", "Small", 1, 999);
    TSmallintField* word = New_TSmallintField(fkData, &client, "Word", "Word", -5, 12000);
    TCurrencyField* fee = New_TCurrencyField(fkData, &client, "Fee", "Fee", 0, 0);
    TSumMoneyField* charge = New_TSumMoneyField(fkData, &client, "Charge", "Charge", -10, 500);
    TBalanceMoneyField* balance = New_TBalanceMoneyField(fkData, &client, "Balance", "Balance");
    THMTimeField* start = New_THMTimeField(fkData, &client, "Start", "Start", 0, 0);
    TSumHMTimeField* hours = New_TSumHMTimeField(fkData, &client, "Hours", "Hours");
    TBalanceHMTimeField* left = New_TBalanceHMTimeField(fkData, &client, "Left", "Left");
    TBooleanField* paid = New_TBooleanField(fkData, &client, "Paid", "Paid", "Yes;No");
    TDateExField* day = New_TDateField(fkData, &client, "Day", "Day", "");
    TDateExField* born = New_TDateField(fkData, &client, "Born", "Born", "yyyy-mm-dd");
    TDateTimeField* moment = New_TDateTimeField(fkData, &client, "Moment", "Moment", "dd/mm/yyyy hh:nn");
    TAutoIncField* id = New_TAutoIncField(fkData, &client, "ID", "ID");

    // The expected widths are taken from the formatter's own output, so they stay right whatever
    // digit grouping or currency text the formatter applies.
    EXPECT_EQ(counter->DisplayWidth(), int(FormatNumber(2147483647).size()));
    EXPECT_EQ(small->DisplayWidth(), 3);
    EXPECT_EQ(small->MinValue(), 1);
    EXPECT_EQ(word->DisplayWidth(), int(FormatNumber(12000).size()));
    EXPECT_EQ(fee->DisplayWidth(), int(ValToMoney(2999999999.99).size()));
    // The upper limit alone sets the width here: 500 as money text, with -10 kept only as the
    // least value.
    EXPECT_EQ(charge->DisplayWidth(), int(ValToMoney(500.0).size()));
    EXPECT_EQ(charge->MinValue(), -10);
    EXPECT_EQ(balance->DisplayWidth(), int(ValToMoney(2999999999.99).size()));
    // Five characters hold a time of day such as 23:59. A total needs six, because its largest
    // value, 32760 minutes, is 546 hours and shows as 546:00.
    EXPECT_EQ(start->DisplayWidth(), 5);
    EXPECT_EQ(hours->DisplayWidth(), 6);
    // The totals are stored as 16-bit integers, which end at 32767. 546 hours times 60 is 32760,
    // the last whole hour that fits.
    EXPECT_EQ(hours->MaxValue(), 32760);
    EXPECT_EQ(left->MaxValue(), 32760);
    EXPECT_EQ(paid->DisplayValues(), "Yes;No");
    // An empty format argument selects the program's small date format, and the width follows from
    // that format's length. A format that is passed in, as for Born, is kept unchanged.
    EXPECT_EQ(day->DisplayFormat(), FetchDateFormat(dfSmall));
    EXPECT_EQ(day->DisplayWidth(), int(FetchDateFormat(dfSmall).size()));
    EXPECT_EQ(day->EditMask(), GetDateEditMask());
    EXPECT_EQ(born->DisplayFormat(), "yyyy-mm-dd");
    // The width is the length of the format text: 10 for the date, 1 for the blank and 5 for the
    // time.
    EXPECT_EQ(moment->DisplayWidth(), 16);

    // Registration: names, labels, order, component names, definitions.
    EXPECT_EQ(client.FieldCount(), 14);
    // Fields are numbered in the order of the factory calls, so the first one made is 0 and the
    // last of the fourteen is 13.
    EXPECT_EQ(client.Fields(0), counter);
    EXPECT_EQ(client.Fields(13), id);
    EXPECT_EQ(start->Name(), "TbLsn_Start");
    EXPECT_EQ(client.FieldDefs().Count(), 14);
    struct Def {
        const char* name;
        TFieldType type;
    };
    // The definition carries the storage type, not the field class: minutes fields are stored as
    // ftSmallint and the money classes as ftCurrency.
    for (const Def& d : std::vector<Def>{{"Counter", ftInteger},
                                         {"Word", ftSmallint},
                                         {"Fee", ftCurrency},
                                         {"Balance", ftCurrency},
                                         {"Start", ftSmallint},
                                         {"Hours", ftSmallint},
                                         {"Paid", ftBoolean},
                                         {"Day", ftDate},
                                         {"Moment", ftDateTime},
                                         {"ID", ftAutoInc}})
        EXPECT_EQ(client.FieldDefs().Find(d.name)->DataType(), d.type) << d.name;
}

TEST_F(TDatFactories, CalculatedFieldsAddNoDefinition) {
    TVANTORTable& table = NewTable("Lessons");
    New_TStringField(fkData, &table, "SID", "Key", 29);
    TStringField* full = New_TStringField(fkCalculated, &table, "Full", "Full name", 60);
    TStringField* look = New_TStringField(fkLookup, &table, "Look", "Looked up", 20);
    // Only SID is stored data. The calculated and the lookup field join the field list, which
    // therefore holds 3, but they must stay out of the definitions from which a table is created.
    EXPECT_EQ(table.FieldDefs().Count(), 1);
    EXPECT_EQ(full->FieldKind(), fkCalculated);
    EXPECT_EQ(look->FieldKind(), fkLookup);
    EXPECT_EQ(table.FieldCount(), 3);
}

// The dataset's Tag gathers the longest label length plus 4. A leading group in square brackets
// and the outer blanks do not count: "[Contact]   Phone  " leaves Phone, 5 + 4 = 9. A bracket that
// is never closed leaves no label at all, so "[Broken" gives 0 + 4 = 4.
TEST_F(TDatFactories, TagHoldsTheWidestLabelPlusFour) {
    struct Case {
        const char* label;
        int width;
    };
    for (const Case& c : std::vector<Case>{{"Name", 8},
                                           {" Name", 8},
                                           {"[Contact] Name", 8},
                                           {"[Contact]   Phone  ", 9},
                                           {"Date of birth", 17},
                                           {"[Broken", 4}}) {
        // Each case needs a fresh dataset, since Tag keeps the widest label so far and a long
        // label would hide the shorter ones after it.
        TClientDataSet client;
        New_TStringField(fkData, &client, "F", c.label, 10);
        EXPECT_EQ(client.Tag(), c.width) << "'" << c.label << "'";
    }
    TClientDataSet client;
    New_TStringField(fkData, &client, "A", "Surname", 10);
    New_TStringField(fkData, &client, "B", "Name", 10);
    // Surname gives 7 + 4 = 11, and the shorter Name added afterwards must not lower it.
    EXPECT_EQ(client.Tag(), 11);
}

// Goes the whole way from factory calls through definitions to a created table, then writes a
// record and reads it back through the same field objects.
TEST_F(TDatFactories, AnEngineTableIsCreatedFromItsFactoryFields) {
    TSumVantorTable& table = NewTable<TSumVantorTable>("Groups");
    New_TStringField(fkData, &table, "SID", "Key", 29);
    New_TIntegerField(fkData, &table, "Counter", "Counter", 0, 0);
    New_TEnumField(fkData, &table, "PayKind", "Payment kind", "Cash;Prepaid");
    New_TFlagsField(fkData, &table, "Cats", "Categories", "A;B");
    New_TPickField(fkData, &table, "Colour", "Colour", 20, "Red", "", true);
    New_TSumMoneyField(fkData, &table, "Charge", "Charge", 0, 0);
    New_TSumHMTimeField(fkData, &table, "Minutes", "Minutes");
    New_TDateField(fkData, &table, "Day", "Day", "");
    New_TMemoField(fkData, &table, "Notes", "Notes", 100);
    New_TGraphicField(fkData, &table, "Pic", "Picture");
    New_TBooleanField(fkData, &table, "Done", "Done", "");
    // The key index is defined before CreateTable, so that the table is created with it.
    table.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
    ASSERT_TRUE(Dat::CreateTable(&table, 4, 2, "groups")) << LastJixError;
    ASSERT_TRUE(Dat::Open(&table));
    // Opening must keep the objects the factories made. A plain integer field in place of the
    // TEnumField would lose the item texts.
    EXPECT_NE(dynamic_cast<TEnumField*>(table.FieldByName("PayKind")), nullptr);
    table.Append();
    table.FieldByName("SID")->SetAsString("G1");
    table.FieldByName("PayKind")->SetText("Prepaid");
    // B is the second item and so stands for bit 1, which is why the stored integer is checked as
    // 2 further down.
    table.FieldByName("Cats")->SetText("B");
    table.FieldByName("Charge")->SetAsFloat(12.5);
    table.FieldByName("Minutes")->SetText("1:30");
    table.FieldByName("Notes")->SetAsString("long text");
    ASSERT_TRUE(Dat::Post(&table));
    // Closing and opening again makes the checks read what the table stored, not what the record
    // buffer still holds.
    table.Close();
    ASSERT_TRUE(Dat::Open(&table));
    EXPECT_EQ(table.FieldByName("PayKind")->DisplayText(), "Prepaid");
    EXPECT_EQ(table.FieldByName("Cats")->AsInteger(), 2);
    // The text typed as 1:30 was stored as minutes, so it comes back in the fixed two-digit form.
    EXPECT_EQ(table.FieldByName("Minutes")->DisplayText(), "01:30");
    EXPECT_EQ(table.FieldByName("Notes")->AsString(), "long text");
    EXPECT_DOUBLE_EQ(table.FieldByName("Charge")->AsFloat(), 12.5);
}

TEST_F(TDatFactories, LookupFieldsAndLabels) {
    TClientDataSet people;
    New_TStringField(fkData, &people, "PID", "Key", 5);
    New_TStringField(fkData, &people, "Name", "Name", 20);
    // The fields come first, because CreateDataSet builds the dataset from what the factories have
    // registered.
    people.CreateDataSet();
    people.AppendRecord({Variant("P1"), Variant("Ann")});
    people.AppendRecord({Variant("P2"), Variant("Bob")});

    TClientDataSet lessons;
    New_TStringField(fkData, &lessons, "Pupil", "Pupil", 5);
    TStringField* name = New_TStringField(fkCalculated, &lessons, "PupilName", "Pupil name", 20);
    // Turns the calculated field into a lookup: the value of Pupil in the lessons is searched in
    // PID of the people, and Name of the record found becomes the field's value.
    SetLookupField(&people, name, "PID", "Pupil", "Name");
    EXPECT_EQ(name->FieldKind(), fkLookup);
    lessons.CreateDataSet();
    // Only Pupil is given. P2 leads to the second person, so the lookup must yield Bob without
    // being assigned.
    lessons.AppendRecord({Variant("P2")});
    EXPECT_EQ(name->AsString(), "Bob");

    struct Case {
        const char* name;
        const char* label;
    };
    // A blank goes before each capital except one at the very start, so SID becomes three separate
    // letters. A small first letter is not raised, and an empty name stays empty.
    for (const Case& c : std::vector<Case>{
             {"FirstName", "First Name"}, {"SID", "S I D"}, {"", ""}, {"pupilName", "pupil Name"}, {"x", "x"}})
        EXPECT_EQ(LabelFromField(c.name), c.label) << c.name;
}

} // namespace
