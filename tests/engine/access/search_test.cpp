// Locate, Lookup and FindKey run again and again on one table component: the fields and engine numbers a
// search keeps for its field names, the values handed to the key fields, and what the search shows while
// indexes, fields, filters, ranges and states change between searches.

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "access_support.h"

using namespace access_test;

namespace {

class TNoticeLink : public TDataLink {
public:
    std::vector<std::string> Calls;
    std::vector<std::string> Take() { return std::exchange(Calls, {}); }

protected:
    void DataSetChanged() override { Calls.push_back("DataSetChanged"); }
    void DataSetScrolled(int) override { Calls.push_back("DataSetScrolled"); }
    void RecordChanged(TField* field) override {
        Calls.push_back("RecordChanged " + (field ? field->FieldName() : AnsiString("-")));
    }
    void EditingChanged() override { Calls.push_back("EditingChanged"); }
};

class Searches : public TAccessTest {
protected:
    // Five people: ID i, Name "Name<i>", Amount 10 * i.
    TVANTORTable& FivePeople() {
        TVANTORTable& t = OpenPeople();
        for (int i = 1; i <= 5; ++i)
            AddPerson(t, i, "Name" + std::to_string(i), 10.0 * i);
        t.First();
        return t;
    }
    static int ID(TVANTORTable& t) { return t.FieldByName("ID")->AsInteger(); }
};

// Each search runs from the last record; the names of consecutive searches repeat and change, so that
// both the kept fields and a new look-up are taken, in either order.
TEST_F(Searches, LocatesAndLookupsWithRepeatedAndChangingNames) {
    TVANTORTable& t = FivePeople();
    struct TCase {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int found; // 0: not found, the record stays the last one
    };
    const TCase cases[] = {
        {"Name", Variant("NAME3"), {loCaseInsensitive}, 3},
        {"Name", Variant("NAME4"), {loCaseInsensitive}, 4},
        {"Name", Variant("NAME4"), {}, 0},
        {"Name", Variant("Name4"), {}, 4},
        {"Name", Variant("NOBODY"), {loCaseInsensitive}, 0},
        {"name", Variant("name2"), {loCaseInsensitive}, 2},
        {"Name", Variant("NAM"), {loCaseInsensitive, loPartialKey}, 1},
        {"Name", Variant("Name5"), {loPartialKey}, 5},
        {"Amount", Variant(30.0), {}, 3},
        {"Name;Amount", VarArrayOf({Variant("NAME2"), Variant(20.0)}), {loCaseInsensitive}, 2},
        {"Name;Amount", VarArrayOf({Variant("NAME2"), Variant(30.0)}), {loCaseInsensitive}, 0},
        {"Name;Amount", VarArrayOf({Variant("Name5"), Variant(50.0)}), {}, 5},
        {"Amount;Name", VarArrayOf({Variant(40.0), Variant("Name4")}), {}, 4},
        {"ID", Variant(3), {}, 3},
        {"ID", Variant("4"), {}, 4},
        {"Name", Variant::Null(), {}, 0},
        {"Name", Variant("Name1"), {}, 1},
    };
    for (int round = 0; round < 2; ++round)
        for (const TCase& c : cases) {
            const std::string name = std::string(c.fields) + " #" + std::to_string(&c - cases);
            t.Last();
            EXPECT_EQ(t.Locate(c.fields, c.values, c.options), c.found != 0) << name;
            EXPECT_EQ(ID(t), c.found != 0 ? c.found : 5) << name;
            EXPECT_EQ(t.State(), dsBrowse) << name;
            // A Lookup with other names between two locates leaves the record where it is.
            EXPECT_EQ(t.Lookup("ID", Variant(2), "Name").AsString(), "Name2") << name;
            EXPECT_EQ(ID(t), c.found != 0 ? c.found : 5) << name;
        }
}

// The kept fields belong to one opening: a table opened again on another file, whose field of the same
// name has another number and another field object, is searched by that field.
TEST_F(Searches, ANewOpeningSearchesItsOwnFields) {
    TVANTORTable& t = FivePeople();
    ASSERT_TRUE(t.Locate("Name", Variant("NAME2"), {loCaseInsensitive}));
    EXPECT_EQ(t.Lookup("Name", Variant("Name4"), "ID").AsInteger(), 4);
    t.Close();
    CreateTable("pets", MakeStructure({{"ID", ntInteger}, {"Kind", ntString, 20}, {"Name", ntString, 40}},
                                      {{"", {1}, false, true}, {"ByName", {3}, true}}));
    t.SetTableName("pets");
    t.Open();
    const std::pair<int, std::pair<const char*, const char*>> pets[] = {{7, {"Name2", "Rex"}}, {8, {"Rex", "Name2"}}};
    for (const auto& [id, values] : pets) {
        t.Append();
        t.FieldByName("ID")->SetAsInteger(id);
        t.FieldByName("Kind")->SetAsString(values.first);
        t.FieldByName("Name")->SetAsString(values.second);
        t.Post();
    }
    t.First();
    ASSERT_TRUE(t.Locate("Name", Variant("NAME2"), {loCaseInsensitive}));
    EXPECT_EQ(ID(t), 8);
    EXPECT_EQ(t.Lookup("Name", Variant("Rex"), "ID").AsInteger(), 7);
    EXPECT_EQ(ErrorText([&] { t.Locate("Amount", Variant(1.0), {}); }), "Field 'Amount' not found");
}

// Between two searches by the same names the table's order changes, the index that serves them goes and
// comes back; each search finds the same record whichever road the cursor takes.
TEST_F(Searches, IndexesSwitchedDroppedAndAddedBetweenSearches) {
    CreateTable("people", PeopleStructure());
    TVANTORTable& t = NewTable("people");
    t.SetExclusive(true);
    t.Open();
    for (int i = 1; i <= 5; ++i)
        AddPerson(t, i, "Name" + std::to_string(i), 10.0 * i);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"order by name", [&] { t.SetIndexName("ByName"); }},
        {"order by the primary index", [&] { t.SetIndexName(""); }},
        {"the name index dropped", [&] { t.DeleteIndex("ByName"); }},
        {"a name index added", [&] { t.AddIndex("ByName", "Name", {ixCaseInsensitive}); }},
        {"order by the new index", [&] { t.SetIndexName("ByName"); }},
    };
    for (const auto& [change, make] : changes) {
        make();
        t.Last();
        EXPECT_TRUE(t.Locate("Name", Variant("NAME3"), {loCaseInsensitive})) << change;
        EXPECT_EQ(ID(t), 3) << change;
        EXPECT_FALSE(t.Locate("Name", Variant("NAME9"), {loCaseInsensitive})) << change;
        EXPECT_EQ(ID(t), 3) << change;
        EXPECT_TRUE(t.Locate("Name", Variant("Name4"), {})) << change;
        EXPECT_EQ(ID(t), 4) << change;
        EXPECT_TRUE(t.Lookup("Name", Variant("NAME1"), "Amount").IsNull()) << change << ": a lookup minds case";
        EXPECT_EQ(t.Lookup("Name", Variant("Name1"), "Amount").AsDouble(), 10.0) << change;
    }
}

// A filter and a range hide records from every search, kept names or not; an edit is posted first.
TEST_F(Searches, FiltersRangesAndEditsBetweenSearches) {
    TVANTORTable& t = FivePeople();
    ASSERT_TRUE(t.Locate("Name", Variant("NAME3"), {loCaseInsensitive}));

    t.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() != 3; });
    t.SetFiltered(true);
    t.First();
    EXPECT_FALSE(t.Locate("Name", Variant("NAME3"), {loCaseInsensitive}));
    EXPECT_TRUE(t.Locate("Name", Variant("NAME4"), {loCaseInsensitive}));
    EXPECT_EQ(ID(t), 4);
    t.SetFiltered(false);
    t.SetOnFilterRecord(nullptr);

    t.SetRange({Variant(2)}, {Variant(4)});
    EXPECT_FALSE(t.Locate("Name", Variant("NAME5"), {loCaseInsensitive}));
    EXPECT_TRUE(t.Locate("Name", Variant("NAME2"), {loCaseInsensitive}));
    EXPECT_EQ(ID(t), 2);
    EXPECT_FALSE(t.FindKey({Variant(1)}));
    EXPECT_TRUE(t.FindKey({Variant(4)}));
    EXPECT_EQ(ID(t), 4);
    t.CancelRange();

    ASSERT_TRUE(t.Locate("Name", Variant("NAME2"), {loCaseInsensitive}));
    t.Edit();
    t.FieldByName("Amount")->SetAsFloat(99);
    EXPECT_TRUE(t.Locate("Name", Variant("NAME5"), {loCaseInsensitive}));
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(ID(t), 5);
    EXPECT_EQ(t.Lookup("ID", Variant(2), "Amount").AsDouble(), 99.0);
    // The search's values went to a scratch record, not to the edited or the current one.
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "Name5");
}

// The first search by a list of names and the ones after it are seen alike: the same scroll events, the
// same notices to a data link, the same field-change events of the searched field.
TEST_F(Searches, RepeatedSearchesFireTheSameEvents) {
    TVANTORTable& t = FivePeople();
    TDataSource source;
    TNoticeLink link;
    source.SetDataSet(&t);
    link.SetDataSource(&source);
    std::vector<std::string> events;
    t.BeforeScroll = [&](TDataSet*) { events.push_back("BeforeScroll"); };
    t.AfterScroll = [&](TDataSet*) { events.push_back("AfterScroll"); };
    t.FieldByName("Name")->OnChange = [&](TField*) { events.push_back("Name changed"); };
    t.FieldByName("ID")->OnChange = [&](TField*) { events.push_back("ID changed"); };
    const std::pair<const char*, std::function<bool()>> searches[] = {
        {"Locate", [&] { return t.Locate("Name", Variant("NAME3"), {loCaseInsensitive}); }},
        {"Locate not found", [&] { return t.Locate("Name", Variant("NAME9"), {loCaseInsensitive}); }},
        {"FindKey", [&] { return t.FindKey({Variant(3)}); }},
        {"FindKey from a vector", [&] { return t.FindKey(std::vector<Variant>{Variant(3)}); }},
        {"FindKey not found", [&] { return t.FindKey({Variant(9)}); }},
    };
    for (const auto& [name, search] : searches) {
        std::vector<std::string> first;
        for (int round = 0; round < 3; ++round) {
            t.Last();
            link.Take();
            events.clear();
            search();
            std::vector<std::string> seen = events;
            for (const std::string& call : link.Take())
                seen.push_back("link: " + call);
            if (round == 0)
                first = seen;
            else
                EXPECT_EQ(seen, first) << name << ", round " << round;
        }
        EXPECT_FALSE(first.empty()) << name;
    }
    link.SetDataSource(nullptr);
}

// FindKey with the values written in the call and with a vector: the same key, found or not, whole or
// partial, and a value that does not fit leaves the key buffer as it was.
TEST_F(Searches, FindKeyFromAListOrAVector) {
    CreateTable("visits", MakeStructure({{"Pupil", ntInteger}, {"Day", ntInteger}, {"Note", ntString, 20}},
                                        {{"", {1, 2}, false, true}}));
    TVANTORTable& t = NewTable("visits");
    t.Open();
    for (int pupil = 1; pupil <= 3; ++pupil)
        for (int day = 1; day <= 3; ++day) {
            t.Append();
            t.FieldByName("Pupil")->SetAsInteger(pupil);
            t.FieldByName("Day")->SetAsInteger(day);
            t.FieldByName("Note")->SetAsString(std::to_string(pupil) + "/" + std::to_string(day));
            t.Post();
        }
    struct TCase {
        std::vector<Variant> key;
        const char* found; // "" when not found
    };
    const TCase cases[] = {
        {{Variant(2), Variant(3)}, "2/3"},
        {{Variant(3), Variant(1)}, "3/1"},
        {{Variant(2), Variant(9)}, ""},
        {{Variant(2)}, "2/1"},
        {{Variant("3"), Variant(2.0)}, "3/2"},
        {{Variant(4)}, ""},
    };
    auto search = [&](const std::vector<Variant>& key, bool asList) {
        t.Last();
        bool found;
        if (!asList)
            found = t.FindKey(key);
        else if (key.size() == 1)
            found = t.FindKey({key[0]});
        else
            found = t.FindKey({key[0], key[1]});
        return std::string(found ? t.FieldByName("Note")->AsString().c_str() : "");
    };
    for (const TCase& c : cases)
        for (bool asList : {false, true})
            EXPECT_EQ(search(c.key, asList), c.found) << c.found << (asList ? " from a list" : " from a vector");

    ASSERT_EQ(search({Variant(1), Variant(2)}, true), "1/2");
    EXPECT_NE(ErrorText([&] { t.FindKey({Variant("x")}); }), "(no error)");
    EXPECT_NE(ErrorText([&] { t.FindKey({Variant(1), Variant(2), Variant(3)}); }), "(no error)");
    EXPECT_EQ(t.State(), dsBrowse);
    // The key buffer still holds the last key that was searched for.
    EXPECT_TRUE(t.GotoKey());
    EXPECT_EQ(t.FieldByName("Note")->AsString(), "1/2");
}

// An integer key field's handlers and bounds are heard and kept by FindKey as by its setter, whatever
// road the value takes to the key: OnChange and OnValidate run once a search, a failing validation or a
// value outside the field's bounds raises and leaves the state and the key buffer as they were; the key
// filled is the one that EditKey shows and GotoKey searches for again.
TEST_F(Searches, AnIntegerKeysHandlersAndBoundsHoldInFindKey) {
    TVANTORTable& t = FivePeople();
    TIntegerField& id = static_cast<TIntegerField&>(*t.FieldByName("ID"));
    std::vector<std::string> heard;
    struct TCase {
        const char* what;
        std::function<void()> arrange;
        int key;
        int found; // 0: not found, -1: raises
        std::vector<std::string> heard;
    };
    const TCase cases[] = {
        {"plain, found", [] {}, 3, 3, {}},
        {"plain, not found", [] {}, 9, 0, {}},
        {"OnChange", [&] { id.OnChange = [&](TField* f) { heard.push_back("change " + f->AsString()); }; }, 4, 4,
         {"change 4"}},
        {"OnValidate", [&] { id.OnValidate = [&](TField* f) { heard.push_back("validate " + f->AsString()); }; },
         2, 2, {"validate 2"}},
        {"OnValidate raising",
         [&] { id.OnValidate = [](TField*) { throw Exception("refused"); }; }, 2, -1, {}},
        {"bounded, inside", [&] { id.SetMaxValue(4); }, 4, 4, {}},
        {"bounded, outside", [&] { id.SetMaxValue(4); }, 5, -1, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        id.OnChange = nullptr;
        id.OnValidate = nullptr;
        id.SetMaxValue(0);
        // The key buffer holds 1 from a search before.
        ASSERT_TRUE(t.FindKey({Variant(1)}));
        t.Last();
        heard.clear();
        c.arrange();
        if (c.found < 0) {
            EXPECT_NE(ErrorText([&] { t.FindKey({Variant(c.key)}); }), "(no error)");
            EXPECT_EQ(t.State(), dsBrowse);
            EXPECT_EQ(ID(t), 5);
        } else {
            EXPECT_EQ(t.FindKey({Variant(c.key)}), c.found != 0);
            EXPECT_EQ(ID(t), c.found != 0 ? c.found : 5);
        }
        EXPECT_EQ(heard, c.heard);
        id.OnChange = nullptr;
        id.OnValidate = nullptr;
        // The key buffer: the value searched for, or the one before a search that raised.
        const int kept = c.found < 0 ? 1 : c.key;
        t.EditKey();
        EXPECT_EQ(id.AsInteger(), kept);
        EXPECT_EQ(t.GetKeyFieldCount(), 1);
        t.Cancel();
        t.First();
        EXPECT_EQ(t.GotoKey(), kept <= 5);
        if (kept <= 5) EXPECT_EQ(ID(t), kept);
    }
    id.SetMaxValue(0);
}

} // namespace
