// Field and index definitions of the table component: the size rule and default sizes, the rules of
// index options and descending fields, GetIndexForFields, and the definitions read back from a table's
// files, with the database held only for the reading.

#include <functional>

#include "access_support.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

// Checks definition lists that are built in memory as well as lists filled from tables written by
// CreateTable. The in-memory tests take their lists from a table called "unused" that is never
// opened, so they depend only on the calls made on the definitions. The other tests create a table
// first, point a component at it and compare what comes back with the structure that was written.
// Refusals are compared as text: ErrorText runs a lambda and yields "(no error)" when nothing was
// thrown. The class adds no state of its own to the fixture.
class Definitions : public TAccessTest {};

TEST_F(Definitions, FieldDefinitionsKeepTheSizeRule) {
    TVANTORTable& table = NewTable("unused");
    TVANTORFieldDefs& defs = table.FieldDefs();
    struct TCase {
        TFieldType type;
        int size;
        const char* error;
    };
    // The string and BCD limits are tried on both sides: 512 passes and 513 fails, 32 passes and
    // 33 fails. A string needs a size, so 0 fails there, while an integer takes 0 and refuses an
    // explicit 4.
    const TCase cases[] = {
        {ftString, 0, "Invalid field size"}, {ftString, 513, "Invalid field size"}, {ftString, 512, nullptr},
        {ftInteger, 4, "Invalid field size"}, {ftInteger, 0, nullptr},           {ftBCD, 33, "Invalid field size"},
        {ftBCD, 32, nullptr},                {ftGuid, 38, nullptr},              {ftMemo, 1, "Invalid field size"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // Each case gets its own name, F1 to F9, so the IndexOf check below cannot find an item
        // that an earlier case added.
        AnsiString name = "F" + std::to_string(++n);
        AnsiString error = ErrorText([&] { defs.Add(name, c.type, c.size); });
        EXPECT_EQ(error, c.error ? c.error : "(no error)") << FieldTypeName(c.type) << " " << c.size;
        EXPECT_EQ(defs.IndexOf(name) >= 0, c.error == nullptr) << "a refused item is freed again";
    }
    // An integer without a size is valid, which leaves the empty name as the only reason for the
    // refusal.
    EXPECT_EQ(ErrorText([&] { defs.Add("", ftInteger); }), "Field name missing");
    EXPECT_EQ(ErrorText([&] { defs.Find("Nope"); }), "Field 'Nope' not found");

    struct TDefault {
        TFieldType type;
        int size;
    };
    const TDefault defaults[] = {{ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20}, {ftBCD, 4},
                                 {ftBytes, 16},  {ftVarBytes, 16},  {ftArray, 10},      {ftGuid, 38},
                                 {ftInteger, 0}, {ftMemo, 0}};
    // One item goes through every type, so SetDataType has to replace the size left by the type
    // before it: ftGuid leaves 38, and the following ftInteger must bring it back to 0.
    TVANTORFieldDef* item = defs.AddFieldDef();
    for (const TDefault& d : defaults) {
        item->SetDataType(d.type);
        EXPECT_EQ(item->Size(), d.size) << FieldTypeName(d.type);
    }
    // The loop ends on ftMemo, so the type is set back to have 600 measured against the string
    // limit of 512.
    item->SetDataType(ftString);
    EXPECT_EQ(ErrorText([&] { item->SetSize(600); }), "Invalid field size");
    EXPECT_NO_THROW(item->SetSize(0)); // a size of 0 is not checked
}

// Insert places a new item at a position, with or without its engine field number; a refused value
// frees the item again.
TEST_F(Definitions, InsertedFieldDefinitionsTakeTheirPlaceAndNumber) {
    TVANTORTable& table = NewTable("unused");
    TVANTORFieldDefs& defs = table.FieldDefs();
    defs.Add("First", ftInteger);
    defs.Add("Last", ftInteger);
    // Each position refers to the list as it stands at that call. First, Last becomes First,
    // Plain, Last; then Numbered goes to the front; then Notes at 2 lands between First and Plain.
    TVANTORFieldDef* plain = defs.Insert(1, "Plain", ftString, 30);
    // After the position come the field number, name, type, size, required flag, default, minimum,
    // maximum, description, character case and compression. Several neighbours are plain strings,
    // so a swapped pair would still compile; the distinct values here reveal it.
    TVANTORFieldDef* numbered =
        defs.Insert(0, 7, "Numbered", ftString, 12, true, "'x'", "'a'", "'z'", "Shown", fcUpperCase, 0);
    TVANTORFieldDef* memo = defs.Insert(2, 9, "Notes", ftMemo, 0, false, "", "", "", "", fcNoChange, 5);
    std::vector<std::string> order;
    for (int i = 0; i < defs.Count(); ++i)
        order.push_back(defs.Items(i)->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"Numbered", "First", "Notes", "Plain", "Last"}));
    // The overload without a field number leaves it at 0.
    EXPECT_EQ(plain->FieldNo(), 0);
    EXPECT_EQ(numbered->FieldNo(), 7);
    EXPECT_EQ(numbered->Size(), 12);
    EXPECT_TRUE(numbered->GetRequired());
    EXPECT_EQ(numbered->DefaultValue(), "'x'");
    EXPECT_EQ(numbered->MinValue(), "'a'");
    EXPECT_EQ(numbered->MaxValue(), "'z'");
    EXPECT_EQ(numbered->Description(), "Shown");
    EXPECT_EQ(numbered->CharCase(), fcUpperCase);
    EXPECT_EQ(memo->FieldNo(), 9);
    EXPECT_EQ(memo->Compression(), 5);
    // Position 1 and number 4 are acceptable in both calls, so only the size and the empty name
    // can be refused. The count of 5 afterwards shows that neither item stayed in the list.
    EXPECT_EQ(ErrorText([&] { defs.Insert(1, 4, "Wide", ftString, 600, false, "", "", "", "", fcNoChange, 0); }),
              "Invalid field size");
    EXPECT_EQ(ErrorText([&] { defs.Insert(1, 4, "", ftInteger, 0, false, "", "", "", "", fcNoChange, 0); }),
              "Field name missing");
    EXPECT_EQ(defs.Count(), 5);
}

TEST_F(Definitions, IndexOptionsAndDescendingFields) {
    TVANTORTable& table = NewTable("unused");
    TVANTORIndexDefs& defs = table.IndexDefs();
    // With ixDescending and no list of descending fields, every field of the index counts as
    // descending.
    TVANTORIndexDef* down = defs.Add("Down", "Name;Amount", {ixDescending});
    EXPECT_EQ(down->DescFields(), "Name;Amount");
    // The rule also works the other way: naming a descending field sets ixDescending although the
    // options passed are empty.
    TVANTORIndexDef* part = defs.Add("Part", "Name;Amount", {}, "Amount");
    EXPECT_TRUE(part->Options().Contains(ixDescending));
    TVANTORIndexDef* plain = defs.AddIndexDef();
    plain->SetName("Plain");
    plain->SetFields("Born");
    // The fields must already be set here, because the descending list is expected to be taken
    // from them.
    plain->SetOptions({ixDescending});
    EXPECT_EQ(plain->DescFields(), "Born");
    // An index is built either on an expression or on fields, so choosing ixExpression empties the
    // field list.
    plain->SetOptions({ixExpression});
    EXPECT_EQ(plain->Fields(), "");
    plain->SetFields("Born"); // a field list ends the expression
    EXPECT_EQ(plain->Fields(), "Born");
    EXPECT_FALSE(plain->Options().Contains(ixExpression));
    // Index names are compared without case, so "DOWN" collides with "Down"; the message quotes
    // the name as it was passed.
    EXPECT_EQ(ErrorText([&] { defs.Add("DOWN", "ID", {}); }), "Duplicate index name 'DOWN'");
    EXPECT_EQ(ErrorText([&] { defs.Find("Missing"); }), "Index 'Missing' not found");
    // The primary index may have an empty name, and DisplayName supplies a readable one in its
    // place.
    TVANTORIndexDef* primary = defs.Add("", "ID", {ixPrimary});
    EXPECT_EQ(primary->DisplayName(), "<Primary>");
}

TEST_F(Definitions, AnIndexForFieldsPrefersAnExactMatch) {
    // Index columns are numbers counted from 1, so {1, 3} means A;B. The flags behind them are
    // case-insensitive, unique and descending, in that order. The primary index and ByAAB both
    // begin with A and stand before ByA, so taking the first index that fits would give the wrong
    // answer for "A".
    CreateTable("picks", MakeStructure({{"A", ntInteger}, {"AB", ntInteger}, {"B", ntString, 10}, {"C", ntInteger}},
                                       {{"", {1, 3}, false, true},
                                        {"ByAAB", {1, 2}},
                                        {"ByA", {1}},
                                        {"ByBci", {3}, true},
                                        {"ByCdown", {4}, false, false, true}}));
    TVANTORTable& table = NewTable("picks");
    TVANTORIndexDefs& defs = table.IndexDefs();
    struct TCase {
        const char* fields;
        bool caseInsensitive;
        const char* expected; // nullptr: none
    };
    // A request that is case-sensitive accepts a case-insensitive index, as "B" shows, but a
    // case-insensitive request for "A" finds nothing, because no index on A ignores case.
    const TCase cases[] = {
        {"A", false, "ByA"},       // exactly that field before an index that begins with it
        {"a;ab", false, "ByAAB"},  // names without case
        {"A;B", false, ""},        // the primary index
        {"A;A", false, nullptr},   // "A;AB" only begins with "A;A" and continues without ";"
        {"B", false, "ByBci"},     {"B", true, "ByBci"}, {"A", true, nullptr},
        {"C", false, nullptr},     // a descending index is never chosen
    };
    for (const TCase& c : cases) {
        TVANTORIndexDef* found = defs.GetIndexForFields(c.fields, c.caseInsensitive);
        // A null expectation and an empty one differ: null means no index, while "" is the name of
        // the primary index. The check for a missing result comes before Name() is called, so one
        // failed case does not stop the rest.
        if (!c.expected)
            EXPECT_EQ(found, nullptr) << c.fields;
        else if (!found)
            ADD_FAILURE() << c.fields << " found nothing";
        else
            EXPECT_EQ(found->Name(), c.expected) << c.fields;
    }
    // FindIndexForFields throws where GetIndexForFields returns null.
    EXPECT_EQ(ErrorText([&] { defs.FindIndexForFields("C"); }), "No index for fields 'C'");
    // The field list is set while the table is closed and takes effect on opening, where the
    // cursor's current index must be ByA. On the open table, a list without an index is refused at
    // once.
    table.SetIndexFieldNames("A");
    table.Open();
    EXPECT_EQ(table.Handle()->GetIndexDefinition(table.Handle()->IndexPos()).Name(), "ByA");
    EXPECT_EQ(ErrorText([&] { table.SetIndexFieldNames("C"); }), "No index for fields 'C'");
}

TEST_F(Definitions, DefinitionsAreReadBackFromTheFiles) {
    CreateTable("kinds", MakeStructure({{"Number", ntInteger, 0, sbAutoInc},
                                        {"Code", ntString, 12, sbFixed},
                                        {"Price", ntBCD, 20},
                                        {"Fee", ntFloat, 0, sbMoney},
                                        {"Notes", ntBlob, 0, sbMemo},
                                        {"Key", ntString, 38, sbGUID}},
                                       {{"", {}}, {"ByCode", {2, 1}, true, true, true}}));
    TVANTORTable& table = NewTable("kinds");
    // The closed table opens its database for the reading only.
    TVANTORFieldDefs& fields = table.FieldDefs();
    fields.Update();
    EXPECT_EQ(table.Database(), nullptr);
    // The loop below indexes six items, so a shorter list has to end the test here.
    ASSERT_EQ(fields.Count(), 6);
    struct TCase {
        const char* name;
        TFieldType type;
        int size;
    };
    // The stored type and subtype together decide the field type: ntString comes back as
    // ftFixedChar or ftGuid, ntBlob as ftMemo. Only Code and Key return a size; Price was created
    // with 20 and reads back as 0.
    const TCase cases[] = {{"Number", ftAutoInc, 0}, {"Code", ftFixedChar, 12}, {"Price", ftBCD, 0},
                           {"Fee", ftCurrency, 0},   {"Notes", ftMemo, 0},      {"Key", ftGuid, 38}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fields[i]->Name(), cases[i].name);
        EXPECT_EQ(fields[i]->DataType(), cases[i].type) << cases[i].name;
        EXPECT_EQ(fields[i]->Size(), cases[i].size) << cases[i].name;
        EXPECT_EQ(fields[i]->FieldNo(), i + 1);
    }
    EXPECT_FALSE(table.StoreDefs()); // filling from the files is no change of the definitions

    TVANTORIndexDefs& indexes = table.IndexDefs();
    indexes.Update();
    EXPECT_EQ(table.Database(), nullptr);
    ASSERT_EQ(indexes.Count(), 2);
    // The first index was created with an empty column list and comes back on RecordID.
    EXPECT_EQ(indexes[0]->Fields(), "RecordID");
    EXPECT_TRUE(indexes[0]->Options().Contains(ixPrimary));
    EXPECT_EQ(indexes[1]->Name(), "ByCode");
    // The columns {2, 1} keep the order of the index, not that of the table.
    EXPECT_EQ(indexes[1]->Fields(), "Code;Number");
    EXPECT_TRUE(indexes[1]->Options().Contains(ixCaseInsensitive));
    EXPECT_TRUE(indexes[1]->Options().Contains(ixUnique));
    EXPECT_TRUE(indexes[1]->Options().Contains(ixDescending));
    TStringList names;
    table.GetIndexNames(names);
    // The unnamed primary index contributes an empty first line.
    EXPECT_EQ(names.Text(), "\r\nByCode\r\n");

    // An open table keeps its database after reading its definitions again.
    table.Open();
    // The flag is cleared so that Update has to read the definitions again.
    indexes.SetUpdated(false);
    indexes.Update();
    EXPECT_NE(table.Database(), nullptr);
    // Unlike the filling from files above, a change made through a setter marks the definitions as
    // ones to store.
    table.FieldDefs()[1]->SetDescription("changed here");
    EXPECT_TRUE(table.StoreDefs());
}

TEST_F(Definitions, AMissingTableNameIsReported) {
    // The component is built by hand with a database name, so the table name is the only thing
    // missing. Both refusals must also leave no database held.
    TVANTORTable table;
    table.SetDatabaseName(database->DatabaseName());
    EXPECT_EQ(ErrorText([&] { table.Open(); }), "Missing table name");
    EXPECT_EQ(ErrorText([&] { table.FieldDefs().Update(); }), "Missing table name");
    EXPECT_EQ(table.Database(), nullptr);
}

} // namespace
