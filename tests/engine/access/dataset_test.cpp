// The cursor dataset and the table component beyond the model test: value types in their stored forms,
// bookmarks, empty datasets, copy-on-append, labels, key buffers that refuse values, key searches,
// Locate and Lookup errors, GotoCurrent, locks on one process, and the one-record dataset.

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>

#include "access_support.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

class CursorDataSet : public TAccessTest {};

TEST_F(CursorDataSet, ValuesTravelInTheEnginesStoredForms) {
    CreateTable("values", MakeStructure({{"ID", ntInteger, 0, sbAutoInc},
                                         {"Day", ntDate},
                                         {"Clock", ntTime},
                                         {"Moment", ntTimeStamp},
                                         {"Price", ntBCD, 12, 0, 4},
                                         {"Fee", ntFloat, 0, sbMoney},
                                         {"Flag", ntBoolean},
                                         {"Small", ntSmallInt},
                                         {"Count", ntWord},
                                         {"Big", ntLargeInt},
                                         {"Code", ntString, 6, sbFixed},
                                         {"Wide", ntString, 8, sbWide}},
                                        {{"", {1}, false, true}}));
    TVANTORTable& t = NewTable("values");
    t.Open();
    const TDateTime day = EncodeDate(2024, 2, 29);
    const TDateTime clock = EncodeTime(13, 45, 30, 250);
    t.Append();
    t.FieldByName("Day")->SetAsDateTime(day);
    t.FieldByName("Clock")->SetAsDateTime(clock);
    t.FieldByName("Moment")->SetAsDateTime(day + clock);
    t.FieldByName("Price")->SetAsCurrency(Currency::FromRaw(12345678));
    t.FieldByName("Fee")->SetAsFloat(12.5);
    t.FieldByName("Flag")->SetAsBoolean(true);
    t.FieldByName("Small")->SetAsInteger(-1234);
    t.FieldByName("Count")->SetAsInteger(65000);
    t.FieldByName("Big")->SetAsLargeInt(Int64(1) << 40);
    t.FieldByName("Code")->SetAsString("AB");
    t.FieldByName("Wide")->SetAsString("wide one");
    t.Post();
    t.Append();
    t.Post(); // every field null but the counter

    t.First();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(t.FieldByName("Day")->AsDateTime(), day);
    EXPECT_NEAR(t.FieldByName("Clock")->AsDateTime(), clock, 1e-9);
    EXPECT_NEAR(t.FieldByName("Moment")->AsDateTime(), day + clock, 1e-9);
    EXPECT_EQ(t.FieldByName("Price")->AsCurrency(), Currency::FromRaw(12345678));
    EXPECT_DOUBLE_EQ(t.FieldByName("Fee")->AsFloat(), 12.5);
    EXPECT_TRUE(t.FieldByName("Flag")->AsBoolean());
    EXPECT_EQ(t.FieldByName("Small")->AsInteger(), -1234);
    EXPECT_EQ(t.FieldByName("Count")->AsInteger(), 65000);
    EXPECT_EQ(t.FieldByName("Big")->AsLargeInt(), Int64(1) << 40);
    EXPECT_EQ(t.FieldByName("Code")->AsString(), "AB");
    EXPECT_EQ(t.FieldByName("Wide")->AsString(), "wide one");

    // The engine record holds the engine's forms: the day number of 1 January of year 1 as day 1, the
    // packed decimal.
    TDataCursor& cursor = *t.Handle();
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    Integer dayNumber = 0;
    cursor.GetField(2, record.data(), &dayNumber);
    EXPECT_EQ(dayNumber, Integer(day) + DateDelta);
    TBCD bcd;
    cursor.GetField(5, record.data(), &bcd);
    EXPECT_EQ(TBCDToCurr(bcd), Currency::FromRaw(12345678));

    t.Next();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 2);
    for (const char* name : {"Day", "Clock", "Moment", "Price", "Fee", "Flag", "Small", "Big", "Code", "Wide"})
        EXPECT_TRUE(t.FieldByName(name)->IsNull()) << name;
}

TEST_F(CursorDataSet, BookmarksCompareAndGoStale) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 3; ++i)
        AddPerson(t, i, "N" + std::to_string(i), i);
    t.First();
    TBookmark first = t.GetBookmark();
    t.Next();
    TBookmark second = t.GetBookmark();
    struct TCase {
        TBookmark a, b;
        int expected;
    };
    const TCase cases[] = {{"", second, 1}, {second, "", -1}, {"", "", 0},
                           {first, second, -1}, {second, first, 1}, {first, first, 0}};
    for (const TCase& c : cases)
        EXPECT_EQ(t.CompareBookmarks(c.a, c.b), c.expected);
    EXPECT_TRUE(t.BookmarkValid(first));
    t.Delete();
    EXPECT_FALSE(t.BookmarkValid(second));
    EXPECT_FALSE(t.BookmarkValid("short"));
    t.GotoBookmark(first);
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
}

TEST_F(CursorDataSet, AnEmptyDatasetHasNoRecordToReadOrWrite) {
    TVANTORTable& t = OpenPeople();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.FieldByName("Name")->IsNull());
    EXPECT_EQ(ErrorText([&] { t.FieldByName("Name")->SetAsString("x"); }), "Table is not in edit or insert mode");
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_EQ(t.GetRecordID(), 0);
    t.Append();
    t.FieldByName("Name")->SetAsString("y");
    t.Cancel();
    EXPECT_TRUE(t.IsEmpty());
}

TEST_F(CursorDataSet, CopyOnAppendStartsFromTheCurrentRecord) {
    CreateTable("copies", MakeStructure({{"Number", ntInteger, 0, sbAutoInc}, {"Name", ntString, 10}, {"Amount", ntFloat}},
                                        {{"", {1}, false, true}}));
    TVANTORTable& t = NewTable("copies");
    t.SetCopyOnAppend(true);
    t.Open();
    t.Append(); // on an empty dataset only the defaults
    EXPECT_TRUE(t.FieldByName("Name")->IsNull());
    t.FieldByName("Name")->SetAsString("First");
    t.FieldByName("Amount")->SetAsFloat(7);
    t.Post();
    t.Append();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "First");
    EXPECT_DOUBLE_EQ(t.FieldByName("Amount")->AsFloat(), 7);
    EXPECT_TRUE(t.FieldByName("Number")->IsNull()); // the counter is not copied
    EXPECT_EQ(t.FieldByName("Name")->OldValue().AsString(), "First");
    t.FieldByName("Name")->SetAsString("Second");
    t.Post();
    EXPECT_EQ(t.FieldByName("Number")->AsInteger(), 2);
    t.SetCopyOnAppend(false);
    t.Append();
    EXPECT_TRUE(t.FieldByName("Name")->IsNull());
    EXPECT_TRUE(t.FieldByName("Name")->OldValue().IsNull());
    t.Cancel();
}

TEST_F(CursorDataSet, LabelsOriginsAndReadSizes) {
    TTableStructure structure = PeopleStructure();
    structure.Fields[1].SetDescription("[Contact] Full name");
    CreateTable("labelled", structure);
    TVANTORTable& t = NewTable("labelled");
    t.Open();
    EXPECT_EQ(t.FieldByName("Name")->DisplayLabel(), "Name");
    t.SetAutoDisplayLabels(true); // relabels the open dataset at once
    EXPECT_EQ(t.FieldByName("Name")->DisplayLabel(), "[Contact] Full name");
    EXPECT_EQ(t.FieldByName("ID")->DisplayLabel(), "ID");
    EXPECT_EQ(t.FieldByName("Name")->Origin(), "labelled.Name");

    EXPECT_EQ(t.RemoteReadSize(), 1);
    t.SetRemoteReadSize(0);
    EXPECT_EQ(t.RemoteReadSize(), 1);
    t.SetBlockReadSize(25);
    EXPECT_EQ(t.RemoteReadSize(), 25);
    t.SetBlockReadSize(0);
    EXPECT_EQ(t.RemoteReadSize(), 25);
    EXPECT_EQ(t.State(), dsBrowse);
}

TEST_F(CursorDataSet, ADatasetWithoutACursorDoesNotOpen) {
    TVANTORDataSet bare;
    EXPECT_EQ(ErrorText([&] { bare.Open(); }), "Error creating table handle");
    EXPECT_FALSE(bare.Active());
    EXPECT_EQ(bare.GetFilterRecordCount(), 0);
}

TEST_F(CursorDataSet, KeyValuesThatDoNotFitLeaveTheKeyAsItWas) {
    CreateTable("keys", MakeStructure({{"A", ntInteger}, {"B", ntInteger}, {"Name", ntString, 10}},
                                      {{"", {1, 2}, false, true}}));
    TVANTORTable& t = NewTable("keys");
    t.Open();
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 2; ++b) {
            t.Append();
            t.FieldByName("A")->SetAsInteger(a);
            t.FieldByName("B")->SetAsInteger(b);
            t.FieldByName("Name")->SetAsString("R" + std::to_string(a) + std::to_string(b));
            t.Post();
        }
    ASSERT_TRUE(t.FindKey({Variant(2)})); // fewer values than the index has fields
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "R21");

    struct TCase {
        const char* name;
        std::vector<Variant> values;
    };
    const TCase cases[] = {{"text for an integer", {Variant("two")}},
                           {"more values than key fields", {Variant(1), Variant(1), Variant(1)}}};
    for (const TCase& c : cases) {
        EXPECT_NE(ErrorText([&] { t.FindKey(c.values); }), "(no error)") << c.name;
        EXPECT_EQ(t.State(), dsBrowse) << c.name;
        EXPECT_EQ(t.FieldByName("Name")->AsString(), "R21") << c.name;
        // The lookup key still holds the last good key.
        t.EditKey();
        EXPECT_EQ(t.FieldByName("A")->AsInteger(), 2) << c.name;
        EXPECT_EQ(t.GetKeyFieldCount(), 1) << c.name;
        t.Cancel();
        EXPECT_EQ(t.State(), dsBrowse);
    }
    EXPECT_EQ(ErrorText([&] { t.SetRange({Variant(1)}, {Variant("x")}); }) != "(no error)", true);
    EXPECT_FALSE(t.GetRanged());

    // Writing a field in the set-key state.
    t.SetKey();
    EXPECT_EQ(ErrorText([&] { t.FieldByName("Name")->SetAsString("x"); }),
              "Field 'Name' is not in the current index");
    t.FieldByName("A")->SetAsInteger(3);
    t.FieldByName("B")->SetAsInteger(2);
    EXPECT_TRUE(t.GotoKey());
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "R32");
    EXPECT_EQ(ErrorText([&] { t.GetKeyFieldCount(); }), "Table is not in edit or insert mode");
}

TEST_F(CursorDataSet, KeySearchesNeedAnIndexWithFields) {
    CreateTable("plain", MakeStructure({{"Name", ntString, 10}}, {}));
    TVANTORTable& t = NewTable("plain");
    t.Open();
    t.Append();
    t.FieldByName("Name")->SetAsString("only");
    t.Post();
    // The automatic primary index keys on RecordID, which has no field of the dataset.
    EXPECT_EQ(ErrorText([&] { t.FindKey({Variant(1)}); }), "Cannot access index field 'RecordID'");
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(ErrorText([&] { t.GetIndexField(1); }), "Field index out of range");
}

// A new record's post writes the record by its key wherever the cursor stood and lands on it; a post
// that fails leaves the dataset where the framework's move before the post put it: an appended record
// at the end, an inserted one at the record that was current when the insert began.
TEST_F(CursorDataSet, PostsOfNewRecordsLandOnThemOrLeaveTheDatasetAsBefore) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 5; ++i)
        AddPerson(t, i * 10, "Name" + std::to_string(i), i);
    struct TCase {
        bool append;
        int from;      // the ID current when the new record begins
        int id;        // the new record's ID (a taken one makes the post fail)
        int after;     // the ID current after the post, or after the cancel of a failed one
        bool fails;
    };
    const TCase cases[] = {{true, 20, 60, 60, false}, {false, 20, 15, 15, false}, {true, 20, 30, 60, true},
                           {false, 40, 10, 40, true}, {false, 10, 5, 5, false}, {true, 60, 20, 60, true}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(t.FindKey({Variant(c.from)})) << c.id;
        if (c.append)
            t.Append();
        else
            t.Insert();
        t.FieldByName("ID")->SetAsInteger(c.id);
        t.FieldByName("Name")->SetAsString("New");
        if (c.fails) {
            EXPECT_FALSE(ErrorText([&] { t.Post(); }).empty()) << c.id;
            EXPECT_EQ(t.State(), dsInsert) << c.id;
            t.Cancel();
        } else {
            t.Post();
        }
        EXPECT_EQ(t.FieldByName("ID")->AsInteger(), c.after) << c.id;
    }
    EXPECT_EQ(IDs(t), (std::vector<int>{5, 10, 15, 20, 30, 40, 50, 60}));
}

// A search hands the record it found to the dataset's buffers: the values, record number and bookmark
// shown are the found record's, in a dataset of one buffer and of several, and a later read of the
// record (a refresh) sees a change another table component made, not the copy the search took.
TEST_F(CursorDataSet, SearchesShowTheRecordTheyFoundAndLaterReadsSeeItsChanges) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 6; ++i)
        AddPerson(t, i * 10, "Name" + std::to_string(i), i);
    TVANTORTable& other = NewTable("people");
    other.Open();
    TDataSource source;
    TDataLink grid;
    source.SetDataSet(&t);
    grid.SetDataSource(&source);
    struct TCase {
        const char* name;
        std::function<bool()> search;
    };
    const TCase cases[] = {
        {"FindKey", [&] { return t.FindKey({Variant(30)}); }},
        {"GotoKey", [&] {
             t.SetKey();
             t.FieldByName("ID")->SetAsInteger(30);
             return t.GotoKey();
         }},
        {"Locate on an index", [&] { return t.Locate("Name", Variant("NAME3"), {loCaseInsensitive}); }},
        {"Locate without one", [&] { return t.Locate("Amount", Variant(3.0), {}); }},
        {"FindFirst", [&] {
             t.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() == 30; });
             const bool found = t.FindFirst();
             t.SetOnFilterRecord(nullptr);
             return found;
         }},
    };
    for (int buffers : {1, 4}) {
        grid.SetBufferCount(buffers);
        for (const TCase& c : cases) {
            const std::string name = std::string(c.name) + " with " + std::to_string(buffers);
            t.Last();
            ASSERT_TRUE(c.search()) << name;
            EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 30) << name;
            EXPECT_EQ(t.FieldByName("Name")->AsString(), "Name3") << name;
            EXPECT_EQ(t.RecNo(), 3) << name;
            const TBookmark mark = t.GetBookmark();
            t.First();
            t.GotoBookmark(mark);
            EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 30) << name;

            ASSERT_TRUE(other.FindKey({Variant(30)})) << name;
            other.Edit();
            other.FieldByName("Name")->SetAsString("Changed");
            other.Post();
            t.Refresh();
            EXPECT_EQ(t.FieldByName("Name")->AsString(), "Changed") << name;
            other.Edit();
            other.FieldByName("Name")->SetAsString("Name3");
            other.Post();
            t.Refresh();
        }
    }
    grid.SetDataSource(nullptr);
}

TEST_F(CursorDataSet, LocateAndLookup) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 5; ++i)
        AddPerson(t, i, "Name" + std::to_string(i), i * 10);
    t.First();
    std::vector<std::string> events;
    t.AfterScroll = [&](TDataSet*) { events.push_back("AfterScroll"); };
    EXPECT_EQ(t.Lookup("ID", Variant(4), "Name;Amount")[1].AsDouble(), 40);
    EXPECT_TRUE(t.Lookup("ID", Variant(9), "Name").IsNull());
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1); // Lookup does not move
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(t.Locate("Name;Amount", VarArrayOf({Variant("NAME3"), Variant(30.0)}), {loCaseInsensitive}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
    EXPECT_FALSE(t.Locate("Name", Variant("NAME3"), {}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);

    AnsiString many = "ID";
    for (int i = 0; i < 128; ++i)
        many += ";ID";
    struct TCase {
        const char* fields;
        AnsiString expected;
    };
    const TCase cases[] = {{"", "No fields specified for locate"},
                           {"Nothing", "Field 'Nothing' not found"},
                           {many.c_str(), "Too many fields for locate"}};
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorText([&] { t.Locate(c.fields, Variant(1), {}); }), c.expected) << c.fields;
    EXPECT_EQ(t.State(), dsBrowse);
}

TEST_F(CursorDataSet, GotoCurrentNeedsTheSameTable) {
    TVANTORTable& a = OpenPeople();
    for (int i = 1; i <= 4; ++i)
        AddPerson(a, i, "P" + std::to_string(i), i);
    TVANTORTable& b = NewTable("PEOPLE.dat");
    b.SetIndexName("ByName");
    b.Open();
    a.Locate("ID", Variant(3), {});
    b.GotoCurrent(&a);
    EXPECT_EQ(b.FieldByName("ID")->AsInteger(), 3);
    CreateTable("others", PeopleStructure());
    TVANTORTable& c = NewTable("others");
    c.Open();
    EXPECT_EQ(ErrorText([&] { c.GotoCurrent(&a); }), "Source and destination tables are incompatible");
}

TEST_F(CursorDataSet, RecordIdentityAndLocksOfOneProcess) {
    TVANTORTable& t = OpenPeople();
    AddPerson(t, 1, "A", 1);
    AddPerson(t, 2, "B", 2);
    t.First();
    EXPECT_EQ(t.GetRecordID(), 1);
    EXPECT_EQ(t.GetRecordHash().size(), 32u);
    t.Next();
    EXPECT_EQ(t.GetRecordID(), 2);
    EXPECT_FALSE(t.TableIsLocked());
    t.LockTable();
    EXPECT_TRUE(t.TableIsLocked());
    t.UnlockTable();
    EXPECT_FALSE(t.RecordIsLocked());
    t.Edit();
    EXPECT_TRUE(t.RecordIsLocked());
    t.Cancel();
    EXPECT_FALSE(t.RecordIsLocked());
    EXPECT_TRUE(t.LockSemaphore(7));
    EXPECT_TRUE(t.UnlockSemaphore(7));
    t.FlushBuffers();
    t.Close();
    EXPECT_EQ(ErrorText([&] { t.LockTable(); }), "Cannot perform this operation on a closed dataset");
}

TEST_F(CursorDataSet, ReadOnlyTablesAndFields) {
    TVANTORTable& t = OpenPeople();
    AddPerson(t, 1, "A", 1);
    t.FieldByName("Amount")->SetReadOnly(true);
    t.Edit();
    EXPECT_EQ(ErrorText([&] { t.FieldByName("Amount")->SetAsFloat(3); }), "Field 'Amount' cannot be modified");
    t.Cancel();
    EXPECT_EQ(ErrorText([&] { t.SetReadOnly(true); }), "Cannot perform this operation on an open dataset");
    t.Close();
    t.SetReadOnly(true);
    t.Open();
    EXPECT_FALSE(t.CanModify());
    EXPECT_EQ(ErrorText([&] { t.Edit(); }), "Cannot modify a read-only dataset");
}

// A setter's value passes OnValidate before it reaches the record, in every state that writes one: the
// handler sees the new value through the field, and a refusal leaves the record or key as it was.
TEST_F(CursorDataSet, ValidationSeesTheNewValueAndARefusalKeepsTheOld) {
    TVANTORTable& t = OpenPeople();
    AddPerson(t, 1, "Ann", 10);
    AddPerson(t, 2, "Bob", 20);
    TField* id = t.FieldByName("ID");
    TField* name = t.FieldByName("Name");
    TField* born = t.FieldByName("Born");
    std::vector<AnsiString> seen;
    const auto refuse = [&](TField* field) {
        seen.push_back(field->FieldName() + "=" + field->AsString());
        if (field->AsString() == "bad" || field->AsString() == "99") DatabaseError("refused");
    };
    name->OnValidate = refuse;
    id->OnValidate = refuse;
    born->OnValidate = [&](TField* field) {
        seen.push_back("Born=" + IntToStr(Integer(field->AsDateTime())));
    };

    t.First();
    t.Edit();
    name->SetAsString("Amy");
    EXPECT_EQ(ErrorText([&] { name->SetAsString("bad"); }), "refused");
    EXPECT_EQ(name->AsString(), "Amy");
    born->SetAsDateTime(TDateTime(45000)); // a value the engine keeps in another form
    t.Post();
    EXPECT_EQ(name->AsString(), "Amy");
    EXPECT_EQ(Integer(born->AsDateTime()), 45000);

    t.Append();
    id->SetAsInteger(3);
    EXPECT_EQ(ErrorText([&] { id->SetAsInteger(99); }), "refused");
    EXPECT_EQ(id->AsInteger(), 3);
    name->SetAsString("Cy");
    t.Post();

    t.SetKey();
    id->SetAsInteger(2);
    EXPECT_EQ(ErrorText([&] { id->SetAsInteger(99); }), "refused");
    EXPECT_EQ(id->AsInteger(), 2);
    ASSERT_TRUE(t.GotoKey());
    EXPECT_EQ(name->AsString(), "Bob");
    EXPECT_EQ(seen, (std::vector<AnsiString>{"Name=Amy", "Name=bad", "Born=45000", "ID=3", "ID=99", "Name=Cy",
                                             "ID=2", "ID=99"}));
}

// Browsing reads fields straight from the active record; every other state, a field shorter than the
// table's, and a table of another layout opened with the same field objects read what they read before.
TEST_F(CursorDataSet, FieldReadsFollowTheStateTheLayoutAndTheFieldSize) {
    CreateTable("first", MakeStructure({{"ID", ntInteger}, {"Name", ntString, 20}, {"Amount", ntFloat}},
                                       {{"", {1}, false, true}}));
    CreateTable("second",
                MakeStructure({{"Note", ntString, 40}, {"Amount", ntFloat}, {"Name", ntString, 20}, {"ID", ntInteger}},
                              {{"", {4}, false, true}}));
    TVANTORTable& t = NewTable("first");
    auto* id = new TIntegerField(&t);
    id->SetFieldName("ID");
    id->SetDataSet(&t);
    auto* name = new TStringField(&t);
    name->SetFieldName("Name");
    name->SetSize(8); // shorter than the table's 20 characters
    name->SetDataSet(&t);
    auto* amount = new TFloatField(&t);
    amount->SetFieldName("Amount");
    amount->SetDataSet(&t);
    auto* twice = new TFloatField(&t);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&t);
    // Calculated while the record is read into a buffer other than the active one.
    t.OnCalcFields = [](TDataSet* d) { d->FieldByName("Twice")->SetAsFloat(d->FieldByName("Amount")->AsFloat() * 2); };
    t.Open();
    for (const auto& [key, text, value] : {std::tuple{1, "Alexandrina", 2.5}, {2, "", 7.0}, {3, "Bo", 4.0}}) {
        t.Append();
        id->SetAsInteger(key);
        if (*text) name->SetAsString(text);
        amount->SetAsFloat(value);
        t.Post();
    }
    auto rows = [&] {
        std::vector<std::string> seen;
        for (t.First(); !t.Eof(); t.Next())
            seen.push_back(id->AsString() + "|" + (name->IsNull() ? "null" : name->AsString()) + "|" +
                           amount->AsString() + "|" + twice->AsString());
        return seen;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|Alexandr|2.5|5", "2|null|7|14", "3|Bo|4|8"}));

    // Editing reads the values being edited; the record browsed again after Cancel.
    t.First();
    t.Edit();
    amount->SetAsFloat(9.5);
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 9.5);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 19);
    t.Cancel();
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 2.5);

    // The filter's test reads the record it is given, not the active one.
    t.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Amount")->AsFloat() > 3; });
    t.SetFiltered(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"2|null|7|14", "3|Bo|4|8"}));
    t.SetFiltered(false);
    t.SetOnFilterRecord(nullptr);

    // The same field objects on a table whose fields lie elsewhere in the record.
    t.Close();
    t.SetTableName("second");
    t.Open();
    t.Append();
    id->SetAsInteger(5);
    name->SetAsString("Christabel");
    amount->SetAsFloat(1.25);
    t.Post();
    EXPECT_EQ(rows(), (std::vector<std::string>{"5|Christab|1.25|2.5"}));

    // An empty dataset has no values.
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(id->IsNull());
    EXPECT_EQ(name->AsString(), "");
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 0);
}

// Field classes that read their values otherwise than the classes they come from.
class TTenfoldField : public TIntegerField {
public:
    using TIntegerField::TIntegerField;

protected:
    Integer GetAsInteger() const override { return TIntegerField::GetAsInteger() * 10; }
};

class THalvedField : public TFloatField {
public:
    using TFloatField::TFloatField;

protected:
    double GetAsFloat() const override { return TFloatField::GetAsFloat() / 2; }
};

// AsInteger and AsFloat of integer, counter, float and money fields, of classes that read their values
// their own way, of a calculated and a lookup field: while browsing, in the calculation and the filter
// of records other than the active one, in an edit and an insert, under a validation and in a key.
TEST_F(CursorDataSet, NumberReadsAnswerForTheirRecordAndStateAndTheFieldsClass) {
    CreateTable("numbers", MakeStructure({{"ID", ntInteger, 0, sbAutoInc},
                                          {"Count", ntInteger},
                                          {"Extra", ntInteger},
                                          {"Amount", ntFloat},
                                          {"Fee", ntFloat, 0, sbMoney},
                                          {"Share", ntFloat}},
                                         {{"", {1}, false, true}}));
    CreateTable("rates", MakeStructure({{"Key", ntInteger}, {"Rate", ntInteger}}, {{"", {1}, false, true}}));
    TVANTORTable& rates = NewTable("rates");
    rates.Open();
    for (int key : {4, 6}) {
        rates.Append();
        rates.FieldByName("Key")->SetAsInteger(key);
        rates.FieldByName("Rate")->SetAsInteger(key * 10);
        rates.Post();
    }
    TVANTORTable& t = NewTable("numbers");
    const auto add = [&](TField* field, const char* name, TFieldKind kind = fkData) {
        field->SetFieldName(name);
        field->SetFieldKind(kind);
        field->SetDataSet(&t);
        return field;
    };
    TField* id = add(new TAutoIncField(&t), "ID");
    TField* count = add(new TIntegerField(&t), "Count");
    TField* extra = add(new TTenfoldField(&t), "Extra");
    TField* amount = add(new TFloatField(&t), "Amount");
    TField* fee = add(new TCurrencyField(&t), "Fee");
    TField* share = add(new THalvedField(&t), "Share");
    TField* twice = add(new TIntegerField(&t), "Twice", fkCalculated);
    TField* rate = new TIntegerField(&t);
    rate->SetLookupDataSet(&rates);
    rate->SetKeyFields("Count");
    rate->SetLookupKeyFields("Key");
    rate->SetLookupResultField("Rate");
    add(rate, "Rate", fkLookup);
    // Calculated while the record is read into a buffer other than the active one.
    t.OnCalcFields = [&](TDataSet*) { twice->SetAsInteger(count->AsInteger() * 2 + extra->AsInteger()); };
    t.Open();
    const std::vector<std::tuple<int, int, double, double, double>> values = {
        {4, 1, 1.5, 2.25, 8}, {0, 2, 0, 3, 0}, {6, 3, 3.5, 0, 5}};
    for (const auto& [c, e, a, f, h] : values) {
        t.Append();
        if (c) count->SetAsInteger(c);
        extra->SetAsInteger(e);
        if (a) amount->SetAsFloat(a);
        if (f) fee->SetAsFloat(f);
        if (h) share->SetAsFloat(h);
        t.Post();
    }
    const auto row = [&] {
        return std::to_string(id->AsInteger()) + "|" + std::to_string(count->AsInteger()) + "|" +
               std::to_string(extra->AsInteger()) + "|" + FloatToStr(amount->AsFloat()) + "|" +
               FloatToStr(fee->AsFloat()) + "|" + FloatToStr(share->AsFloat()) + "|" +
               std::to_string(twice->AsInteger()) + "|" + std::to_string(rate->AsInteger());
    };
    const auto rows = [&] {
        std::vector<std::string> seen;
        for (t.First(); !t.Eof(); t.Next())
            seen.push_back(row());
        return seen;
    };
    const std::vector<std::string> all = {"1|4|10|1.5|2.25|4|18|40", "2|0|20|0|3|0|20|0", "3|6|30|3.5|0|2.5|42|60"};
    EXPECT_EQ(rows(), all);
    EXPECT_EQ(row(), all.back()); // at the end, the last record still shows

    // The filter's test reads the record it is given, in its own state, not the active one.
    std::vector<std::string> tested;
    t.SetOnFilterRecord([&](TDataSet* d, bool& accept) {
        EXPECT_EQ(d->State(), dsFilter);
        tested.push_back(std::to_string(id->AsInteger()) + "|" + std::to_string(count->AsInteger()) + "|" +
                         std::to_string(extra->AsInteger()) + "|" + FloatToStr(share->AsFloat()));
        accept = count->AsInteger() == 6 || amount->AsFloat() == 1.5 || extra->AsInteger() == 20;
        accept = accept && share->AsFloat() != 4;
    });
    t.SetFiltered(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{all[1], all[2]}));
    std::sort(tested.begin(), tested.end());
    tested.erase(std::unique(tested.begin(), tested.end()), tested.end());
    EXPECT_EQ(tested, (std::vector<std::string>{"1|4|10|4", "2|0|20|0", "3|6|30|2.5"}));
    t.SetFiltered(false);
    t.SetOnFilterRecord(nullptr);

    // An edit reads the values being edited, the validation the value offered; Cancel browses the record again.
    std::vector<std::string> validated;
    count->OnValidate = [&](TField* f) { validated.push_back("Count=" + std::to_string(f->AsInteger())); };
    fee->OnValidate = [&](TField* f) { validated.push_back("Fee=" + FloatToStr(f->AsFloat())); };
    t.First();
    t.Edit();
    count->SetAsInteger(7);
    fee->SetAsFloat(9.25);
    EXPECT_EQ(row(), "1|7|10|1.5|9.25|4|24|0");
    t.Cancel();
    EXPECT_EQ(row(), all[0]);
    t.Append();
    count->SetAsInteger(6);
    extra->SetAsInteger(5);
    EXPECT_EQ(row(), "0|6|50|0|0|0|62|60");
    t.Cancel();
    EXPECT_EQ(validated, (std::vector<std::string>{"Count=7", "Fee=9.25", "Count=6"}));
    count->OnValidate = nullptr;
    fee->OnValidate = nullptr;
    t.Last();
    EXPECT_EQ(row(), all[2]);

    // A key being entered reads the key's value.
    t.SetKey();
    id->SetAsInteger(2);
    EXPECT_EQ(id->AsInteger(), 2);
    ASSERT_TRUE(t.GotoKey());
    EXPECT_EQ(row(), all[1]);
}

// A setter's value reaches the record as the cursor's own store leaves it, in the insert and edit
// states, whether nothing listens (the field then stores it in place) or something does (a data source, a
// field's OnChange or OnValidate, a calculated field), which still hears every change: numbers, Booleans
// and texts of each kind the cursor stores apart (trailing blanks, a fixed width, an upper case, two bytes
// a character, longer than the field, empty, only blanks, a zero character inside).
TEST_F(CursorDataSet, SettersStoreWhatTheCursorStoresWhateverListens) {
    TTableStructure structure = MakeStructure({{"ID", ntInteger},
                                               {"Small", ntSmallInt},
                                               {"Count", ntWord},
                                               {"Big", ntLargeInt},
                                               {"Fee", ntFloat},
                                               {"Flag", ntBoolean},
                                               {"Name", ntString, 6},
                                               {"Code", ntString, 6, sbFixed},
                                               {"Upper", ntString, 6},
                                               {"Wide", ntString, 6, sbWide}},
                                              {{"", {1}, false, true}});
    structure.Fields[8].CharCase = 2;
    struct TRow {
        SmallInt Small;
        Integer Count;
        Int64 Big;
        double Fee;
        bool Flag;
        std::string Text;
    };
    const TRow rows[] = {{-1234, 65000, Int64(1) << 40, 12.5, true, "Ann  "},
                         {0, 0, 0, 0.0, false, ""},
                         {-32768, 1, -1, -0.25, true, "much too long"},
                         {7, 7, 7, 7.0, false, "   "},
                         {1, 2, 3, 4.0, true, std::string("ab\0cd", 5)}};
    const char* const texts[] = {"Name", "Code", "Upper", "Wide"};
    enum TListener { Nothing, Source, Change, Validate, Calculated };
    // Each record's fields as the cursor holds them: the null flag and the value's bytes.
    using TStored = std::vector<std::vector<Byte>>;
    std::vector<std::vector<TStored>> stored; // by listener, then by record
    for (TListener listener : {Nothing, Source, Change, Validate, Calculated}) {
        const AnsiString name = "kinds" + std::to_string(int(listener));
        CreateTable(name, structure);
        TVANTORTable& t = NewTable(name);
        int heard = 0, calculated = 0;
        TDataSource source;
        TDataLink link;
        if (listener == Calculated) {
            t.FieldDefs().Update();
            for (int i = 0; i < t.FieldDefs().Count(); ++i)
                t.FieldDefs()[i]->CreateField(&t);
            auto* twice = new TFloatField(&t);
            twice->SetFieldName("Twice");
            twice->SetFieldKind(fkCalculated);
            twice->SetDataSet(&t);
            t.OnCalcFields = [&](TDataSet* d) {
                ++calculated;
                d->FieldByName("Twice")->SetAsFloat(d->FieldByName("Fee")->AsFloat() * 2);
            };
        }
        t.Open();
        if (listener == Source) {
            source.SetDataSet(&t);
            link.SetDataSource(&source);
        }
        for (int i = 0; i < t.FieldCount(); ++i) {
            if (listener == Change) t.Fields(i)->OnChange = [&](TField*) { ++heard; };
            if (listener == Validate) t.Fields(i)->OnValidate = [&](TField*) { ++heard; };
        }
        const auto put = [&](int id, const TRow& row) {
            int sets = 0;
            heard = 0; // not the key value of the search before an edit
            const auto set = [&](const char* field, const std::function<void(TField*)>& setter) {
                setter(t.FieldByName(field));
                ++sets;
            };
            set("ID", [&](TField* f) { f->SetAsInteger(id); });
            set("Small", [&](TField* f) { f->SetAsInteger(row.Small); });
            set("Count", [&](TField* f) { f->SetAsInteger(row.Count); });
            set("Big", [&](TField* f) { f->SetAsLargeInt(row.Big); });
            set("Fee", [&](TField* f) { f->SetAsFloat(row.Fee); });
            set("Flag", [&](TField* f) { f->SetAsBoolean(row.Flag); });
            for (const char* text : texts)
                set(text, [&](TField* f) { f->SetAsString(row.Text); });
            EXPECT_TRUE(t.Modified()) << listener << " " << id;
            if (listener == Change || listener == Validate) {
                EXPECT_EQ(heard, sets) << listener << " " << id;
            }
            if (listener == Calculated) {
                EXPECT_DOUBLE_EQ(t.FieldByName("Twice")->AsFloat(), row.Fee * 2) << id;
            }
            t.Post();
        };
        // Appended with the values of one row, then edited to those of the row after it.
        const int count = int(std::size(rows));
        for (int i = 0; i < count; ++i) {
            t.Append();
            EXPECT_FALSE(t.Modified());
            put(i + 1, rows[i]);
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(t.FindKey({Variant(i + 1)}));
            t.Edit();
            put(i + 1, rows[(i + 1) % count]);
        }
        if (listener == Calculated) {
            EXPECT_GT(calculated, 0);
        }
        std::vector<TStored> records;
        TDataCursor& cursor = *t.Handle();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        for (t.First(); !t.Eof(); t.Next()) {
            ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
            TStored fields;
            for (Integer position = 1; position <= cursor.FieldCount(); ++position) {
                const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
                fields.emplace_back(record.begin() + field.Offset, record.begin() + field.Offset + 1 + field.DataSize);
            }
            records.push_back(fields);
        }
        ASSERT_EQ(records.size(), std::size(rows));
        stored.push_back(records);

        // What the cursor keeps of the one-byte texts: no trailing blanks but in the fixed width, the
        // upper case, at most six characters up to a zero character, an empty or blank text as null.
        std::vector<std::string> seen;
        for (t.First(); !t.Eof(); t.Next())
            for (const char* text : {"Name", "Code", "Upper"})
                seen.push_back(t.FieldByName(text)->IsNull() ? "null" : "[" + t.FieldByName(text)->AsString() + "]");
        EXPECT_EQ(seen, (std::vector<std::string>{"null", "null", "null", "[much t]", "[much t]", "[MUCH T]", "null",
                                                  "[   ]", "null", "[ab]", "[ab]", "[AB]", "[Ann]", "[Ann  ]", "[ANN]"}))
            << listener;
    }
    for (std::size_t listener = 1; listener < stored.size(); ++listener)
        EXPECT_EQ(stored[listener], stored[0]) << listener;
}

// A text field class of the caller's own: the framework knows its own field classes by their exact
// type, a class derived from them only through the class tree.
class TCallerTextField : public TStringField {
public:
    using TStringField::TStringField;
};

// Texts set through fields of the framework's text class and of a caller's class derived from it, with
// nothing listening (stored in place) and with a data source (stored by the cursor), read back after the
// dataset was closed and opened again: the same values, trailing blanks dropped, in a text of three
// characters (whose buffer has a number's size, four bytes) and of six.
TEST_F(CursorDataSet, TextSettersOfCallersFieldClassesStoreWhatTheCursorStores) {
    const TTableStructure structure =
        MakeStructure({{"ID", ntInteger}, {"Short", ntString, 3}, {"Name", ntString, 6}}, {{"", {1}, false, true}});
    const char* const texts[] = {"a  ", "ab ", " b ", "abc", "   ", "abcdefgh"};
    for (bool callersClass : {false, true})
        for (bool listened : {false, true}) {
            const AnsiString name = "texts" + std::to_string(int(callersClass)) + std::to_string(int(listened));
            CreateTable(name, structure);
            TVANTORTable& t = NewTable(name);
            if (callersClass) {
                auto* id = new TIntegerField(&t);
                id->SetFieldName("ID");
                id->SetDataSet(&t);
                for (auto [field, size] : {std::pair{"Short", 3}, std::pair{"Name", 6}}) {
                    auto* text = new TCallerTextField(&t);
                    text->SetFieldName(field);
                    text->SetSize(size);
                    text->SetDataSet(&t);
                }
            }
            TDataSource source;
            TDataLink link;
            Integer id = 0;
            // Two opens: the close takes each field's place in the record and the next open gives it again.
            for (int open = 0; open < 2; ++open) {
                t.Open();
                if (listened) {
                    source.SetDataSet(&t);
                    link.SetDataSource(&source);
                }
                for (const char* text : texts) {
                    t.Append();
                    t.FieldByName("ID")->SetAsInteger(++id);
                    t.FieldByName("Short")->SetAsString(text);
                    t.FieldByName("Name")->SetAsString(text);
                    t.Post();
                }
                t.Close();
            }
            t.Open();
            std::vector<std::string> values;
            for (t.First(); !t.Eof(); t.Next())
                for (const char* field : {"Short", "Name"})
                    values.push_back(t.FieldByName(field)->IsNull() ? "null" : "[" + t.FieldByName(field)->AsString() + "]");
            t.Close();
            const std::vector<std::string> once = {"[a]", "[a]", "[ab]", "[ab]", "[ b]", "[ b]", "[abc]", "[abc]",
                                                   "null", "null", "[abc]", "[abcdef]"};
            std::vector<std::string> twice = once;
            twice.insert(twice.end(), once.begin(), once.end());
            EXPECT_EQ(values, twice) << callersClass << listened;
        }
}

class RecordObject : public TAccessTest {};

TEST_F(RecordObject, OneRecordHandedInAsABuffer) {
    TVANTORTable& t = OpenPeople();
    AddPerson(t, 7, "Seven", 70);
    TDataCursor& cursor = *t.Handle();
    std::vector<Byte> record(std::size_t(cursor.RecordSize())), old(record.size());
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    old = record;
    Integer id = 8;
    cursor.PutField(1, old.data(), &id);

    TVANTORRecord object;
    object.Initialize(&cursor, 5, record.data(), old.data(), false);
    TVANTORRecordDataSet& ds = object.DataSet();
    EXPECT_EQ(object.GetFieldCount(), 4);
    EXPECT_EQ(object.GetFieldValue("Name").AsString(), "Seven");
    EXPECT_EQ(object.FieldByName("ID")->OldValue().AsInteger(), 8);
    EXPECT_EQ(object.GetRecNo(), 5);
    EXPECT_EQ(object.GetRecordID(), t.GetRecordID());
    EXPECT_EQ(object.GetRecordHash(), t.GetRecordHash());
    EXPECT_EQ(object.FindField("Missing"), nullptr);
    EXPECT_EQ(ds.RecordCount(), 1);
    // One record: moving off it signals the ends and leaves it current.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    ds.First();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(object.GetFieldValue("ID").AsInteger(), 7);

    object.SetFieldValue("Name", Variant("ignored")); // browse state writes nothing
    EXPECT_EQ(object.GetFieldValue("Name").AsString(), "Seven");
    object.StartUpdateableTrigger();
    EXPECT_TRUE(object.Updating());
    object.SetFieldValue("Name", Variant("Changed"));
    EXPECT_TRUE(object.GetModified());
    object.EndUpdateableTrigger();
    EXPECT_FALSE(object.Updating());
    char text[64] = {};
    cursor.GetField(2, record.data(), text);
    EXPECT_STREQ(text, "Changed");

    // The object is pointed at another record and reused.
    std::vector<Byte> other = record;
    cursor.PutField(2, other.data(), "Other");
    object.Initialize(&cursor, 6, other.data(), nullptr, false);
    EXPECT_EQ(object.GetFieldValue("Name").AsString(), "Other");
    EXPECT_EQ(object.GetRecNo(), 6);
    TStringList names;
    object.GetFieldNames(names);
    EXPECT_EQ(names.Count(), 4);
    ds.SetIndexField(0, object.FieldByName("ID"));
    EXPECT_TRUE(ds.GetIsIndexField(object.FieldByName("ID")));
    EXPECT_FALSE(ds.GetIsIndexField(object.FieldByName("Name")));
}

} // namespace

namespace {

class BlobReads : public TAccessTest {
protected:
    void SetUp() override {
        TAccessTest::SetUp();
        CreateTable("notes", MakeStructure({{"ID", ntInteger}, {"Notes", ntBlob, 0, sbMemo}, {"Photo", ntBlob, 0, sbGraphic}},
                                           {{"", {1}, false, true}}));
        // The values are written through a cursor of their own.
        TDataCursor writer(*database->Handle());
        writer.SetTableName("notes");
        writer.OpenCursor();
        for (const auto& [id, text] : std::vector<std::pair<int, std::string>>{
                 {1, "first note"}, {2, ""}, {3, std::string(1 << 20, 'x') + "end"}}) {
            std::vector<Byte> record(std::size_t(writer.RecordSize()));
            writer.InitRecord(record.data());
            Integer key = id;
            writer.PutField(1, record.data(), &key);
            writer.OpenBlob(2, record.data(), BlobOpenReadWrite);
            writer.PutBlob(2, record.data(), 0, text.data(), Integer(text.size()));
            const Byte picture[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
            writer.OpenBlob(3, record.data(), BlobOpenReadWrite);
            if (id == 1) writer.PutBlob(3, record.data(), 0, picture, Integer(sizeof picture));
            writer.AppendRecord(record.data());
            writer.FreeAllBlobs(true);
        }
    }
};

TEST_F(BlobReads, MemoAndGraphicValuesAreRead) {
    TVANTORTable& t = NewTable("notes");
    t.Open();
    EXPECT_EQ(t.FieldByName("Notes")->DataType(), ftMemo);
    EXPECT_EQ(t.FieldByName("Photo")->DataType(), ftGraphic);
    auto* notes = dynamic_cast<TBlobField*>(t.FieldByName("Notes"));
    auto* photo = dynamic_cast<TBlobField*>(t.FieldByName("Photo"));
    ASSERT_TRUE(notes && photo);
    t.First();
    EXPECT_EQ(notes->AsString(), "first note");
    EXPECT_EQ(photo->BlobSize(), 7);
    EXPECT_EQ(photo->BlobData().substr(0, 4), AnsiString("\x89PNG"));
    t.Next();
    EXPECT_TRUE(notes->IsNull()); // an empty value is NULL
    EXPECT_EQ(notes->BlobSize(), 0);
    t.Next();
    EXPECT_EQ(notes->BlobSize(), (1 << 20) + 3);
    EXPECT_EQ(notes->AsString().substr(1 << 20), "end");
    // Reading twice leaves no value open behind.
    notes->AsString();
    EXPECT_EQ(t.Handle()->OpenBlobCount(), 0);

    // A cancelled edit leaves the stored value as it was; a value read into the stream too.
    t.First();
    t.Edit();
    std::unique_ptr<TStream> stream(t.CreateBlobStream(notes, bmRead));
    EXPECT_EQ(stream->Size(), 10);
    t.Cancel();
    EXPECT_EQ(notes->AsString(), "first note");
    EXPECT_EQ(t.Handle()->OpenBlobCount(), 0);
    EXPECT_EQ(ErrorText([&] { t.Locate("Notes", Variant("first note"), {}); }),
              "Blob field 'Notes' not allowed in locate or lookup");
}

TEST_F(BlobReads, ACopiedRecordCarriesItsValues) {
    TVANTORTable& t = NewTable("notes");
    t.SetCopyOnAppend(true);
    t.Open();
    t.First();
    t.Append();
    EXPECT_EQ(t.FieldByName("Notes")->AsString(), "first note");
    t.FieldByName("ID")->SetAsInteger(4);
    t.Post();
    EXPECT_EQ(t.FieldByName("Notes")->AsString(), "first note");
    EXPECT_EQ(dynamic_cast<TBlobField*>(t.FieldByName("Photo"))->BlobSize(), 7);
}

TEST_F(BlobReads, TheRecordObjectReadsValues) {
    TVANTORTable& t = NewTable("notes");
    t.Open();
    t.First();
    TDataCursor& cursor = *t.Handle();
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    for (bool physical : {false, true}) {
        TVANTORRecord object;
        object.Initialize(&cursor, 1, record.data(), nullptr, physical);
        TBlobByteData bytes;
        const int size = object.GetBlobFieldData(object.FieldByName("Notes")->FieldNo(), bytes);
        EXPECT_EQ(AnsiString(reinterpret_cast<const char*>(bytes.data()), std::size_t(size)), "first note");
        EXPECT_EQ(object.GetFieldValue("Notes").AsString(), "first note");
    }
}

} // namespace

namespace {

TEST_F(BlobReads, AValueWrittenThroughItsFieldIsPostedOrDropped) {
    TVANTORTable& t = NewTable("notes");
    t.Open();
    t.First();
    auto* notes = dynamic_cast<TBlobField*>(t.FieldByName("Notes"));
    EXPECT_EQ(ErrorText([&] { notes->SetAsString("browsing"); }), "Table is not in edit or insert mode");
    t.Edit();
    notes->SetAsString("changed");
    EXPECT_EQ(notes->AsString(), "changed"); // the edited value reads back before the post
    t.Cancel();
    EXPECT_EQ(notes->AsString(), "first note");
    t.Edit();
    notes->SetAsString("second text");
    notes->SetAsString("third text"); // written twice before the post
    t.Post();
    EXPECT_EQ(t.Handle()->OpenBlobCount(), 0);
    t.Refresh();
    EXPECT_EQ(notes->AsString(), "third text");
    t.Append();
    t.FieldByName("ID")->SetAsInteger(9);
    notes->SetAsString(std::string(100000, 'n'));
    t.Post();
    EXPECT_EQ(notes->BlobSize(), 100000);
    t.Edit();
    notes->Clear();
    t.Post();
    EXPECT_TRUE(notes->IsNull());
}

} // namespace

namespace {

// Each open starts from the table as it stands: no key or range of the last open, and a grid's window
// of records read afresh. The same component goes back and forth between two tables whose records have
// different sizes, so that the key buffers and the record buffers change size from one open to the
// next, and a range put aside by cached updates comes back when they are cancelled.
TEST_F(CursorDataSet, EachOpenStartsWithoutTheLastOpensKeysRangesAndWindow) {
    CreateTable("narrow", MakeStructure({{"ID", ntInteger}, {"Name", ntString, 10}}, {{"", {1}, false, true}}));
    CreateTable("wide", MakeStructure({{"Note", ntString, 200}, {"ID", ntInteger}, {"Name", ntString, 60}},
                                      {{"", {2}, false, true}}));
    for (const char* name : {"narrow", "wide"}) {
        TVANTORTable& filler = NewTable(name);
        filler.Open();
        for (int i = 1; i <= 6; ++i) {
            filler.Append();
            filler.FieldByName("ID")->SetAsInteger(i * 10);
            filler.FieldByName("Name")->SetAsString(std::string(name) + std::to_string(i));
            filler.Post();
        }
        filler.Close();
    }
    TVANTORTable& t = NewTable("narrow");
    TDataSource source;
    TDataLink grid;
    source.SetDataSet(&t);
    grid.SetDataSource(&source);
    grid.SetBufferCount(3);
    // The IDs in the grid's window, from its first row.
    auto window = [&] { return WindowValues(grid, t); };
    int opens = 0;
    for (const char* name : {"narrow", "narrow", "wide", "wide", "narrow", "wide"}) {
        const std::string at = std::string(name) + " open " + std::to_string(++opens);
        t.SetTableName(name);
        t.Open();
        EXPECT_EQ(window(), (std::vector<int>{10, 20, 30})) << at;
        EXPECT_EQ(IDs(t), (std::vector<int>{10, 20, 30, 40, 50, 60})) << at;
        t.First();
        t.MoveBy(4);
        EXPECT_EQ(window(), (std::vector<int>{30, 40, 50})) << at;
        ASSERT_TRUE(t.FindKey({Variant(30)})) << at;
        EXPECT_EQ(t.FieldByName("Name")->AsString(), std::string(name) + "3") << at;
        EXPECT_FALSE(t.FindKey({Variant(35)})) << at;
        t.SetRange({Variant(20)}, {Variant(40)});
        EXPECT_EQ(IDs(t), (std::vector<int>{20, 30, 40})) << at;
        t.BeginCachedUpdates();
        t.CancelCachedUpdates();
        EXPECT_EQ(IDs(t), (std::vector<int>{20, 30, 40})) << at << ", cached updates cancelled";
        t.SetKey();
        t.FieldByName("ID")->SetAsInteger(50);
        // Left in the key state: the close drops the key and the range.
        t.Close();
    }
    grid.SetDataSource(nullptr);
}

// Fields made by hand bind to the definitions of their names in any order and any case of the name,
// also where a definition of another field stands at the field's own position.
TEST_F(CursorDataSet, FieldsBindByNameWhateverTheirOrderAndCase) {
    CreateTable("people", PeopleStructure());
    TVANTORTable& filler = NewTable("people");
    filler.Open();
    AddPerson(filler, 7, "Seven", 2.5);
    filler.Close();
    TVANTORTable& t = NewTable("people");
    const char* const names[] = {"amount", "Name", "id"};
    std::vector<TField*> fields;
    for (const char* name : names) {
        TField* field = std::string(name) == "Name" ? static_cast<TField*>(new TStringField(&t))
                        : std::string(name) == "id" ? static_cast<TField*>(new TIntegerField(&t))
                                                    : static_cast<TField*>(new TFloatField(&t));
        if (std::string(name) == "Name") field->SetSize(40);
        field->SetFieldName(name);
        field->SetDataSet(&t);
        fields.push_back(field);
    }
    for (int open = 0; open < 2; ++open) {
        t.Open();
        EXPECT_EQ(fields[0]->AsString(), "2.5");
        EXPECT_EQ(fields[1]->AsString(), "Seven");
        EXPECT_EQ(fields[2]->AsInteger(), 7);
        EXPECT_EQ(fields[2]->FieldNo(), 1);
        EXPECT_EQ(fields[0]->FieldNo(), 3);
        t.Close();
    }
}

} // namespace

namespace {

// An open that has set no key or range yet reads key ranges, searches, and puts its (untouched) keys
// aside for cached updates like one that has; a closed dataset reads no range.
TEST_F(CursorDataSet, KeyReadsAndCachedUpdatesStraightAfterAnOpenThatSetNoKey) {
    CreateTable("narrow", MakeStructure({{"ID", ntInteger}, {"Name", ntString, 10}}, {{"", {1}, false, true}}));
    TVANTORTable& filler = NewTable("narrow");
    filler.Open();
    for (int i = 1; i <= 6; ++i) {
        filler.Append();
        filler.FieldByName("ID")->SetAsInteger(i * 10);
        filler.FieldByName("Name")->SetAsString("n" + std::to_string(i));
        filler.Post();
    }
    filler.Close();
    TVANTORTable& t = NewTable("narrow");
    auto rangeCount = [&](int low, int high) {
        int count = -1;
        const bool read = t.ReadKeyRange({Variant(low)}, {Variant(high)}, [&] { count = 0; },
                                         [&](const Byte*) { ++count; });
        return read ? count : -1;
    };
    auto rangesCounts = [&] {
        std::vector<int> counts;
        const bool read = t.ReadKeyRanges({{Variant(10)}, {Variant(35)}}, {{Variant(20)}, {Variant(60)}},
                                          [&] { counts.assign(2, 0); },
                                          [&](std::size_t range, const Byte*) { ++counts[range]; });
        return read ? counts : std::vector<int>{};
    };
    for (int open = 1; open <= 3; ++open) {
        const std::string at = "open " + std::to_string(open);
        t.Open();
        EXPECT_EQ(rangeCount(20, 40), 3) << at;
        EXPECT_EQ(rangesCounts(), (std::vector<int>{2, 3})) << at;
        // Cached updates begun before any key was made put aside keys that are all empty: a range set
        // under them goes with their cancellation.
        t.BeginCachedUpdates();
        t.SetRange({Variant(30)}, {Variant(50)});
        EXPECT_EQ(IDs(t), (std::vector<int>{30, 40, 50})) << at;
        EXPECT_EQ(rangeCount(10, 60), 6) << at << ", the range read leaves the dataset's range aside";
        t.CancelCachedUpdates();
        EXPECT_EQ(IDs(t), (std::vector<int>{10, 20, 30, 40, 50, 60})) << at;
        ASSERT_TRUE(t.FindKey({Variant(40)})) << at;
        EXPECT_EQ(t.FieldByName("Name")->AsString(), "n4") << at;
        t.Close();
        EXPECT_EQ(rangeCount(20, 40), -1) << at << ", closed";
        EXPECT_TRUE(rangesCounts().empty()) << at << ", closed";
    }
}

} // namespace
