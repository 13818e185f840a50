/*
 * Exercises the string lists, pointer lists, object lists and collections of the runtime library
 * through their public calls, and pins down exact results, exception texts and notification order.
 * Most tests build a list, act on it and compare a snapshot taken by Items with literal Lines;
 * tables of cases do the same for text parsing and duplicate rules. Small subclasses override the
 * protected hooks (comparison, insertion, update, notify) and record what arrives there, so a test
 * can see which path a call took as well as its result. Counters bumped in destructors show who
 * owns an object. The recorders keep their logs until cleared, so tests empty them after the setup
 * and before the step they measure.
 */
#include "platform/rtl/classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/rtl/streams.h"
#include "support/temp_folder.h"

namespace {

// Copies the texts out by index, so the snapshot stays valid after the list changes and a whole
// list can be compared in one EXPECT_EQ.
std::vector<AnsiString> Items(const TStrings& list) {
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

using Lines = std::vector<AnsiString>;
using namespace std::string_literals;


// ---------------------------------------------------------------------------------------------------

TEST(TObjectTest, ClassNameIsTheMostDerivedClass) {
    // The name has to come from the object and not from the pointer: through a plain TObject
    // pointer the answer is still "TStringList".
    TStringList list;
    EXPECT_EQ(list.ClassName(), "TStringList");
    TObject* obj = &list;
    EXPECT_EQ(obj->ClassName(), "TStringList");
}

// Both messages name the source first and the target second; a null source is reported as "nil"
// instead of being dereferenced for its class name.
TEST(TPersistentTest, AssignBetweenUnrelatedClassesRaises) {
    TStringList list;
    TCollection coll(TCollection::ItemClassOf<TCollectionItem>());
    try {
        list.Assign(&coll);
        // Reached only when Assign returns normally. FAIL() records the failure and returns from
        // the test, so a missing exception cannot pass unnoticed.
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TCollection to a TStringList");
    }
    try {
        list.Assign(static_cast<const TPersistent*>(nullptr));
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
    }
}

// ---------------------------------------------------------------------------------------------------
// Sorted lists

TEST(TStringListTest, SortedAddAndFindWithDuplicateRules) {
    struct Case {
        TDuplicates rule;
        Lines expected;
        bool raises;
    };
    // The five adds below hold three texts that are equal without regard to case. Ignoring or
    // refusing duplicates keeps the first one, "Banana"; accepting them puts "banana" before
    // "Banana" and then "BANANA" before both.
    const Case cases[] = {
        {dupIgnore, {"apple", "Banana", "cherry"}, false},
        // A new equal text goes before the equal ones already there.
        {dupAccept, {"apple", "BANANA", "banana", "Banana", "cherry"}, false},
        {dupError, {"apple", "Banana", "cherry"}, true},
    };
    // The searches after the adds are the same for each rule, because index 1 is the first banana
    // whether the list holds one or three of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.rule);
        bool raised = false;
        for (const char* s : {"cherry", "Banana", "apple", "banana", "BANANA"}) {
            // The try sits inside the loop so that a refused duplicate does not end the adding:
            // with dupError both "banana" and "BANANA" raise, and the list still has to come out
            // intact.
            try {
                list.Add(s);
            } catch (const EStringListError& e) {
                EXPECT_EQ(e.Message(), "String list does not allow duplicates");
                raised = true;
            }
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(Items(list), c.expected);
        int index = -1;
        EXPECT_TRUE(list.Find("BANANA", index));
        EXPECT_EQ(index, 1); // the first of the equal items
        EXPECT_EQ(list.IndexOf("banana"), 1);
        // A failed Find still sets index, to the insertion point. With three items "blueberry"
        // gives 2, a text after the last gives Count() and the empty text gives 0.
        EXPECT_FALSE(list.Find("blueberry", index));
        EXPECT_EQ(index, list.Count() - 1); // where it would go: before "cherry"
        EXPECT_FALSE(list.Find("zzz", index));
        EXPECT_EQ(index, list.Count());
        EXPECT_FALSE(list.Find("", index));
        EXPECT_EQ(index, 0);
    }
}

// A binary search may land anywhere in a run of equal items, so Find has to go on to the start of
// the run. The 50 adds give 17 "a" (0 to 16), 17 "b" (17 to 33) and 16 "c" (34 to 49), hence 17
// and 34.
TEST(TStringListTest, FindReturnsFirstOfManyEqualItems) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    for (int i = 0; i < 50; ++i)
        list.Add(i % 3 == 0 ? "b" : (i % 3 == 1 ? "a" : "c"));
    int index = -1;
    ASSERT_TRUE(list.Find("b", index));
    EXPECT_EQ(index, 17);
    EXPECT_EQ(list.Strings(index - 1), "a");
    ASSERT_TRUE(list.Find("c", index));
    EXPECT_EQ(index, 34);
}

TEST(TStringListTest, CaseSensitivity) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupIgnore);
    list.Add("Alpha");
    // An ignored duplicate answers with the index of the item already there, so the caller gets a
    // usable position although nothing was added.
    EXPECT_EQ(list.Add("ALPHA"), 0); // ignored: equal without regard to case
    EXPECT_EQ(list.Count(), 1);

    // The switch changes what counts as a duplicate: under dupIgnore the two adds that follow are
    // now kept, since they differ from "Alpha" in case.
    list.SetCaseSensitive(true);
    list.Add("ALPHA");
    list.Add("alpha");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf("alpha"), list.IndexOf("alpha"));
    EXPECT_EQ(list.Strings(list.IndexOf("ALPHA")), "ALPHA");
    EXPECT_EQ(list.IndexOf("aLPHA"), -1);

    // Switching back re-sorts, so the list stays searchable.
    list.SetCaseSensitive(false);
    int index;
    EXPECT_TRUE(list.Find("alpha", index));
    EXPECT_EQ(index, 0);

    // The cp1252 letters compare without regard to case too.
    TStringList accents;
    accents.Add("\xC9t\xE9"); // Été
    EXPECT_EQ(accents.IndexOf("\xE9T\xC9"), 0);
}

// Lists of the program replace the order of a sorted list; adding, searching and re-sorting follow it.
class TByLengthList : public TStringList {
public:
    // Counts the calls that reach the overridden Find, which shows that Add and IndexOf on a
    // sorted list go through the virtual method.
    int finds = 0;
    bool Find(const AnsiString& s, int& index) const override {
        // Find is const, so the cast is needed to count. It is well defined as long as the list
        // object itself was not declared const, as in the test below.
        ++const_cast<TByLengthList*>(this)->finds;
        return TStringList::Find(s, index);
    }

protected:
    // Shorter texts come first; equal lengths fall back to the inherited comparison, which also
    // brings in the case setting. That is why "bb" matches "BB" until SetCaseSensitive(true).
    int CompareStrings(const AnsiString& a, const AnsiString& b) const override {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return TStringList::CompareStrings(a, b);
    }
};

TEST(TStringListTest, SubclassOrderIsUsedThroughout) {
    TByLengthList list;
    list.SetCommaText("ccc,a,BB,dddd");
    list.SetSorted(true);
    EXPECT_EQ(Items(list), (Lines{"a", "BB", "ccc", "dddd"}));
    // "ee" has the length of "BB" and sorts after it, so it lands at index 2, ahead of "ccc".
    // Plain text order would have put it after "dddd".
    list.Add("ee");
    EXPECT_EQ(Items(list), (Lines{"a", "BB", "ee", "ccc", "dddd"}));
    EXPECT_EQ(list.IndexOf("bb"), 1);
    // One Find came from Add("ee") and one from IndexOf("bb"). Filling the list by SetCommaText
    // happened before it was sorted and did not search.
    EXPECT_EQ(list.finds, 2);
    list.SetCaseSensitive(true);
    EXPECT_EQ(Items(list), (Lines{"a", "BB", "ee", "ccc", "dddd"}));
    EXPECT_EQ(list.IndexOf("bb"), -1);
}

// While a list is sorted, calls that choose a position or replace a text in place are refused, as
// they could break the order that Find relies on. Turning sorting off allows them again.
TEST(TStringListTest, SetSortedSortsAndInsertIsRefused) {
    TStringList list;
    list.SetCommaText("pear,apple,fig");
    list.SetSorted(true);
    EXPECT_EQ(Items(list), (Lines{"apple", "fig", "pear"}));
    try {
        list.Insert(0, "kiwi");
        FAIL() << "no exception";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
    EXPECT_THROW(list.Move(0, 2), EStringListError);
    EXPECT_EQ(Items(list), (Lines{"apple", "fig", "pear"})); // nothing lost

    list.SetSorted(false);
    // Now the range check is what raises: with three items the highest target is 2. A failed Move
    // must leave the count alone, so the item may not be taken out before the target is checked.
    EXPECT_THROW(list.Move(0, 3), EStringListError);
    EXPECT_EQ(list.Count(), 3);
    // The target index counts after the removal: "apple" leaves 0, the others shift down, and it
    // ends up at 2.
    list.Move(0, 2);
    EXPECT_EQ(Items(list), (Lines{"fig", "pear", "apple"}));
}

TEST(TStringListTest, IndexOutOfBounds) {
    TStringList list;
    list.Add("a");
    // With one item the valid index is 0, so the cases cover one below, one past the end and far
    // past it. The message carries the offending index.
    for (int bad : {-1, 1, 5}) {
        try {
            (void)list.Strings(bad);
            FAIL() << bad;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_THROW(list.Delete(1), EStringListError);
    EXPECT_THROW(list.Exchange(0, 1), EStringListError);
    // Insert accepts one index more than the other calls: Count() means append. With one item 1 is
    // allowed and 2 raises.
    EXPECT_THROW(list.Insert(2, "x"), EStringListError);
    list.Insert(1, "b"); // at the end is fine
    EXPECT_EQ(Items(list), (Lines{"a", "b"}));
}

TEST(TStringListTest, CustomSortAndSortWithManyItems) {
    TStringList list;
    // 7919 leaves 119 modulo 200, which shares no factor with 200, so the 200 values are 0 to 199,
    // each once and well mixed. After the numeric sort item i must therefore read i.
    for (int i = 0; i < 200; ++i)
        list.Add(std::to_string((i * 7919) % 200));
    // The callback gets two indexes and not two texts, so it has to read the items through the
    // list as they stand at that moment of the sort.
    list.CustomSort(
        [](TStringList& l, int a, int b) { return std::stoi(l.Strings(a)) - std::stoi(l.Strings(b)); });
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(list.Strings(i), std::to_string(i));
    // Text order compares character by character, so "10" comes directly after "1" and before "2",
    // and "99" is last.
    list.Sort(); // text order
    EXPECT_EQ(list.Strings(0), "0");
    EXPECT_EQ(list.Strings(1), "1");
    EXPECT_EQ(list.Strings(2), "10");
    EXPECT_EQ(list.Strings(199), "99");
}

TEST(QuickSortIndexRangeTest, SortsOnlyTheGivenRangeThroughTheCallbacks) {
    struct Case {
        std::vector<int> items;
        int lo, hi;
        std::vector<int> sorted;
    };
    // In the fourth case only indexes 1 to 4 are sorted, so the 9 in front and the 0 behind stay
    // where they are. The last case is an empty range, written as hi one below lo, which must not
    // call back at all.
    const Case cases[] = {
        {{3, 1, 2}, 0, 2, {1, 2, 3}},
        {{5, 4, 3, 2, 1, 0}, 0, 5, {0, 1, 2, 3, 4, 5}},
        {{2, 2, 1, 1, 2, 1}, 0, 5, {1, 1, 1, 2, 2, 2}},
        {{9, 5, 3, 4, 1, 0}, 1, 4, {9, 1, 3, 4, 5, 0}},
        {{7}, 0, 0, {7}},
        {{}, 0, -1, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> v = c.items;
        QuickSortIndexRange(
            c.lo, c.hi,
            [&](int a, int b) {
                // Checks each index before it is used on the vector, because a scan running past
                // the range would read outside the items.
                EXPECT_TRUE(a >= c.lo && a <= c.hi && b >= c.lo && b <= c.hi);
                return v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)];
            },
            [&](int a, int b) { std::swap(v[static_cast<size_t>(a)], v[static_cast<size_t>(b)]); });
        EXPECT_EQ(v, c.sorted);
    }
    // Many items, with the pivot moved by the exchanges.
    std::vector<int> many;
    // 503 is prime and i stays below it, so the 500 values are distinct and the sorted result is
    // unique; std::sort supplies the reference.
    for (int i = 0; i < 500; ++i)
        many.push_back((i * 7919) % 503);
    std::vector<int> expected = many;
    std::sort(expected.begin(), expected.end());
    QuickSortIndexRange(
        0, static_cast<int>(many.size()) - 1,
        [&](int a, int b) { return many[static_cast<size_t>(a)] - many[static_cast<size_t>(b)]; },
        [&](int a, int b) { std::swap(many[static_cast<size_t>(a)], many[static_cast<size_t>(b)]); });
    EXPECT_EQ(many, expected);
}

// A change outside a bracket fires OnChanging and OnChange once each. Inside nested brackets
// OnChanging fires at the start, OnChange waits for the outermost EndUpdate, and the edits between
// them are silent.
TEST(TStringListTest, ChangeEventsRespectUpdateBrackets) {
    TStringList list;
    int changing = 0;
    int changed = 0;
    list.OnChanging = [&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changing;
    };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("a");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Delete(0);
    list.EndUpdate();
    // The inner EndUpdate closes one of two levels, so the count is still that of the first Add.
    EXPECT_EQ(changed, 1);
    list.EndUpdate();
    // The Add and the Delete share one pair of events with the bracket: one from the first Add
    // plus one for the bracket makes 2.
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    list.SetText("x\r\ny\r\nz"); // one bracket for the whole replacement
    EXPECT_EQ(changed, 3);
}

TEST(TStringListTest, ObjectsAreNotOwned) {
    struct Probe : TObject {
        explicit Probe(int& c) : count(c) {}
        ~Probe() override { ++count; }
        int& count;
    };
    int destroyed = 0;
    // The probe lives on the stack outside the list's scope, so a list that deleted its objects
    // would raise the counter before the final check. The counter is declared first because the
    // probe's destructor still writes to it at the end of the test.
    Probe probe(destroyed);
    {
        TStringList list;
        list.AddObject("p", &probe);
        list.AddObject("q", nullptr);
        EXPECT_EQ(list.Objects(0), &probe);
        EXPECT_EQ(list.IndexOfObject(&probe), 0);
        // Objects travel with their texts: Exchange turns p,q into q,p with the probe at index 1,
        // and Move brings both back to index 0.
        list.Exchange(0, 1);
        EXPECT_EQ(list.Objects(1), &probe);
        list.Move(1, 0);
        EXPECT_EQ(list.Strings(0), "p");
        EXPECT_EQ(list.Objects(0), &probe);
        list.Clear();
    }
    EXPECT_EQ(destroyed, 0);
}

// Notes the storage of every text that reaches the list's one insertion point.
class TArrivalList : public TStringList {
public:
    std::vector<const char*> arrivals;

protected:
    void InsertItem(int index, AnsiString&& s, TObject* obj) override {
        // The address is noted before the text is passed on, because afterwards the storage
        // belongs to the list's item and s no longer has to refer to it.
        arrivals.push_back(s.data());
        TStringList::InsertItem(index, std::move(s), obj);
    }
};

// Long enough to live outside the string object, so only a move hands the same storage over.
AnsiString LongText(char c) { return AnsiString(100, c); }

TEST(TStringListTest, TemporariesHandTheirTextOverUnderTheListsRules) {
    // Any object will do as the mark; its address is compared and the list does not own it.
    TObject mark;
    using Op = std::function<int(TStringList&, AnsiString&&)>;
    const Op add = [](TStringList& l, AnsiString&& s) { return l.Add(std::move(s)); };
    const Op addObject = [&](TStringList& l, AnsiString&& s) { return l.AddObject(std::move(s), &mark); };
    struct Case {
        const char* what;
        bool sorted;
        TDuplicates rule;
        Op op;
        char text;      // the added text is 100 of this letter
        int index;      // the answer, or for Insert the place asked for
        Lines expected; // the first letter of each item
        TObject* object;
        bool stored; // the text reached the list (and one change was notified)
    };
    // Each case starts from the items a,c. A refused text leaves index at -1 and an ignored
    // duplicate answers 1, the place of "c"; in neither case may the text reach InsertItem or a
    // change be notified.
    const Case cases[] = {
        {"Add", false, dupIgnore, add, 'b', 2, {"a", "c", "b"}, nullptr, true},
        {"AddObject sorted", true, dupIgnore, addObject, 'b', 1, {"a", "b", "c"}, &mark, true},
        {"Insert", false, dupIgnore, [](TStringList& l, AnsiString&& s) { l.Insert(1, std::move(s)); return 1; },
         'b', 1, {"a", "b", "c"}, nullptr, true},
        {"InsertObject", false, dupIgnore,
         [&](TStringList& l, AnsiString&& s) { l.InsertObject(0, std::move(s), &mark); return 0; }, 'b', 0,
         {"b", "a", "c"}, &mark, true},
        // Equal without regard to case to the item "c...".
        {"duplicate ignored", true, dupIgnore, addObject, 'C', 1, {"a", "c"}, nullptr, false},
        {"duplicate accepted", true, dupAccept, addObject, 'C', 1, {"a", "C", "c"}, &mark, true},
        {"duplicate refused", true, dupError, add, 'C', -1, {"a", "c"}, nullptr, false},
        {"insert into sorted refused", true, dupIgnore,
         [](TStringList& l, AnsiString&& s) { l.Insert(0, std::move(s)); return 0; }, 'b', -1, {"a", "c"}, nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArrivalList list;
        list.Add(LongText('c'));
        list.Add(LongText('a'));
        list.SetSorted(c.sorted);
        // Sorting already turns c,a into a,c; an unsorted list needs the exchange to reach the
        // same start.
        if (!c.sorted) list.Exchange(0, 1);
        list.SetDuplicates(c.rule);
        // Drops the two setup arrivals. OnChange is likewise attached after the setup, so both
        // records hold the tested call alone.
        list.arrivals.clear();
        int changes = 0;
        list.OnChange = [&](TObject*) { ++changes; };

        AnsiString text = LongText(c.text);
        // The address has to be taken before the move, as text can no longer be relied on
        // afterwards.
        const char* storage = text.data();
        int index = -1;
        try {
            index = c.op(list, std::move(text));
        } catch (const EStringListError&) {
        }
        // The variable keeps its -1 when the operation raises, which is what the refused cases
        // expect.
        EXPECT_EQ(index, c.index);
        Lines firsts;
        for (const AnsiString& s : Items(list)) {
            EXPECT_EQ(s, AnsiString(100, s[0])); // every text whole
            firsts.push_back(s.substr(0, 1));
        }
        EXPECT_EQ(firsts, c.expected);
        EXPECT_EQ(changes, c.stored ? 1 : 0);
        if (c.stored) {
            ASSERT_EQ(list.arrivals, std::vector<const char*>{storage}); // moved, not copied
            // Besides the new item's object this checks that the neighbours got none, so the
            // object was not stored at a shifted index.
            for (int i = 0; i < list.Count(); ++i)
                EXPECT_EQ(list.Objects(i), i == c.index ? c.object : nullptr);
        } else {
            EXPECT_TRUE(list.arrivals.empty());
        }
    }

    // A named text is copied and stays as it was, through the same insertion point.
    TArrivalList list;
    const AnsiString kept = LongText('k');
    list.AddObject(kept, &mark);
    list.Insert(0, kept);
    ASSERT_EQ(list.arrivals.size(), 2u);
    // The insertion point takes an rvalue, so the copy has to be made before it. A different
    // address shows that the list received the copy and not the caller's own storage.
    EXPECT_NE(list.arrivals[0], kept.data());
    EXPECT_EQ(kept, LongText('k'));
    EXPECT_EQ(Items(list), (Lines{kept, kept}));
    // The second text went in at 0 without an object, pushing the marked one to index 1.
    EXPECT_EQ(list.Objects(1), &mark);
}

// ---------------------------------------------------------------------------------------------------
// Text forms

TEST(TStringsTest, TextSplitting) {
    struct Case {
        AnsiString text;
        Lines lines;
    };
    // CR LF counts as one break, while LF CR counts as two. A break ends an item and does not open
    // another, so "a\n\n" is "a" plus one empty item, and "\r\n" alone is a single empty item.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r\rb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\r", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {" x \r\n\r\n y", {" x ", "", " y"}},
        {AnsiString("a\0b\nc", 5), {AnsiString("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Items(list), c.lines);
    }
    TStringList list;
    list.SetText("a\nb\r");
    // Reading the text back writes CR LF after each item, the last included, whatever breaks came
    // in. An empty list gives an empty text.
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
    list.Clear();
    EXPECT_EQ(list.Text(), "");
}

TEST(TStringsTest, CommaTextBothWays) {
    struct Case {
        Lines lines;
        AnsiString text;
    };
    // A lone empty item is written as two quotes, since an empty text already stands for no items;
    // between others it needs none, as in a,,b. Blanks, commas, quotes, tabs and NULs force
    // quoting, and a quote inside is doubled.
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b", "c"}, "a,b,c"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"x,y", "say \"hi\""}, "\"x,y\",\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"tab\there"}, "\"tab\there\""},
        {{"nul\0in"s, "x"}, "\"nul\0in\",x"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        for (const auto& s : c.lines)
            list.Add(s);
        EXPECT_EQ(list.CommaText(), c.text);
        // Parsing the written text has to give back the same items, so the writer's quoting and
        // the reader's splitting must be changed together.
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(Items(back), c.lines);
    }
}

TEST(TStringsTest, SetCommaTextParsing) {
    struct Case {
        AnsiString text;
        Lines lines;
    };
    // Blanks separate items just as commas do, and blanks around a comma are skipped. A comma at
    // the very end adds an empty item, yet "a," followed by a NUL gives just "a". A missing
    // closing quote is tolerated and the item runs to the end.
    const Case cases[] = {
        {"a b", {"a", "b"}},      {"  a ,  b  ", {"a", "b"}},  {"a,", {"a", ""}},
        {",a", {"", "a"}},        {"\"a,b\" c", {"a,b", "c"}}, {"\"unterminated", {"unterminated"}},
        {"\"a\"\"b\"", {"a\"b"}}, {"\"\",x", {"", "x"}},
        // A NUL outside quotes is a blank wherever it stands; inside quotes it is kept.
        {"\0a,b"s, {"a", "b"}},  {"a\0,b"s, {"a", "b"}},    {"a,\0b"s, {"a", "b"}},
        {"a,b\0"s, {"a", "b"}},  {"a\0b"s, {"a", "b"}},     {"\0\0"s, {}},
        {"a,\0"s, {"a"}},        {"\"a\0\",b"s, {"a\0"s, "b"}}, {"\"a\"\0,\0\"b\""s, {"a", "b"}},
        {"\"\0"s, {"\0"s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(Items(list), c.lines);
    }
}

TEST(TStringsTest, DelimitedTextWithOwnDelimiterAndStrictMode) {
    struct Case {
        char delimiter;
        char quote;
        bool strict;
        AnsiString text;
        Lines lines;
    };
    // Without strict mode a blank splits as well as the delimiter, so "a;b c" has three items. In
    // strict mode only the delimiter splits and blanks and NULs belong to the item; text right
    // after a closing quote then becomes an item of its own.
    const Case cases[] = {
        {';', '"', false, "a;b c;d", {"a", "b", "c", "d"}},
        {';', '"', true, "a;b c; d ", {"a", "b c", " d "}},
        {';', '\'', true, "'x;y';z", {"x;y", "z"}},
        {'|', '"', true, "|", {"", ""}},
        {';', '"', false, "\0a;b"s, {"a", "b"}},
        {';', '"', true, "a\0;\0b"s, {"a\0"s, "\0b"s}},
        {';', '"', true, "\"a\"\0;b"s, {"a", "\0"s, "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetDelimiter(c.delimiter);
        list.SetQuoteChar(c.quote);
        list.SetStrictDelimiter(c.strict);
        list.SetDelimitedText(c.text);
        EXPECT_EQ(Items(list), c.lines);
    }
    TStringList list;
    list.SetDelimiter(';');
    list.SetStrictDelimiter(true);
    list.Add("a b");
    list.Add("c;d");
    // Strict mode also governs writing: "a b" needs no quotes when blanks do not split, while
    // "c;d" is quoted in both modes.
    EXPECT_EQ(list.DelimitedText(), "a b;\"c;d\"");
    list.SetStrictDelimiter(false);
    EXPECT_EQ(list.DelimitedText(), "\"a b\";\"c;d\"");
}

TEST(TStringsTest, NamesAndValues) {
    TStringList list;
    // The first separator divides name from value, so url has the value "a=b". A line without a
    // separator has an empty name, and names are matched without regard to case.
    list.SetText("Name=Ann\r\nnote\r\nurl=a=b\r\n=empty name\r\nCity=");
    EXPECT_EQ(list.Names(0), "Name");
    EXPECT_EQ(list.Names(1), "");
    EXPECT_EQ(list.Names(2), "url");
    EXPECT_EQ(list.Values("NAME"), "Ann");
    EXPECT_EQ(list.Values("url"), "a=b");
    EXPECT_EQ(list.Values("note"), "");
    // A missing separator and an empty value both read as empty text; IndexOfName is what tells
    // that "City=" exists.
    EXPECT_EQ(list.Values("City"), "");
    EXPECT_EQ(list.IndexOfName("city"), 4);
    EXPECT_EQ(list.ValueFromIndex(2), "a=b");
    EXPECT_EQ(list.ValueFromIndex(1), "");

    list.SetValues("name", "Bob");
    // The whole line is rewritten with the name as the caller spelled it, so "Name=Ann" becomes
    // "name=Bob". An unknown name is appended.
    EXPECT_EQ(list.Strings(0), "name=Bob");
    list.SetValues("Zip", "AB1");
    EXPECT_EQ(list.Strings(list.Count() - 1), "Zip=AB1");
    // Setting an empty value removes the line instead of leaving "url=" behind.
    list.SetValues("url", "");
    EXPECT_EQ(list.IndexOfName("url"), -1);
    list.SetValueFromIndex(0, "Cy");
    EXPECT_EQ(list.Strings(0), "name=Cy");

    list.SetNameValueSeparator(':');
    list.Add("k:v");
    EXPECT_EQ(list.Values("K"), "v");
}

TEST(TStringsTest, AssignAddStringsAndEquals) {
    TStringList a;
    a.SetCommaText("z,y,x");
    TStringList b;
    b.SetSorted(true);
    // The target keeps its own sorting: z,y,x arrives as x,y,z, and Equals then fails because it
    // compares by position.
    b.Assign(a);
    EXPECT_EQ(Items(b), (Lines{"x", "y", "z"}));
    EXPECT_FALSE(a.Equals(b));
    TStringList c;
    c.Assign(a);
    EXPECT_TRUE(a.Equals(c));
    c.SetStrings(0, "Z");
    EXPECT_FALSE(a.Equals(c)); // byte-exact
    c.AddStrings(a);
    EXPECT_EQ(c.Count(), 6);
}

TEST(TStringsTest, FilesAndStreamsKeepBytesAndWriteCrLf) {
    test_support::TTempFolder dir("tarvelix-classes");
    AnsiString name = dir / "list.txt";
    {
        // Binary mode keeps the platform from translating line ends, and the block closes the file
        // before the list reads it.
        std::ofstream f(name, std::ios::binary);
        // The literal is split after \xA3 because a hex escape takes in all hex digits that
        // follow, and the "5" would become part of it.
        f << "\xA3"
             "5\nline two\r\n\x80\r";
    }
    TStringList list;
    list.LoadFromFile(name);
    EXPECT_EQ(Items(list), (Lines{"\xA3"
                                  "5",
                                  "line two", "\x80"}));
    list.SaveToFile(name);
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "\xA3"
                        "5\r\nline two\r\n\x80\r\n");

    // Loading from a stream starts at its position.
    TStringStream stream("skip|a\nb");
    // Position 5 is just behind "skip|", so those five characters must not turn up in the first
    // item.
    stream.SetPosition(5);
    list.LoadFromStream(stream);
    EXPECT_EQ(Items(list), (Lines{"a", "b"}));

    EXPECT_THROW(list.LoadFromFile(dir / "missing.txt"), EFOpenError);
}

// ---------------------------------------------------------------------------------------------------
// TList, TObjectList

TEST(TListTest, BasicOperationsAndErrors) {
    // The list stores bare addresses, so locals serve as items. The order runs c,a,b after the
    // insert, a,b,c after the move and b,a,c after the exchange.
    int a = 1, b = 2, c = 3;
    TList list;
    list.Add(&a);
    list.Add(&b);
    list.Insert(0, &c);
    EXPECT_EQ(list.Items(0), &c);
    EXPECT_EQ(list.IndexOf(&b), 2);
    list.Move(0, 2);
    EXPECT_EQ(list.Last(), &c);
    list.Exchange(0, 1);
    EXPECT_EQ(list.First(), &b);
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.Remove(&a), -1);
    // Growing by SetCount fills the new places with null, and Pack removes them. It has to run
    // before Sort, whose callback here dereferences both pointers.
    list.SetCount(4);
    EXPECT_EQ(list.Count(), 4);
    list.Pack();
    EXPECT_EQ(list.Count(), 2);
    list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
    EXPECT_EQ(list.First(), &b);
    try {
        list.Items(2);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
}

struct Counted : TObject {
    // Holds a reference to the test's counter, so that counter must outlive the object.
    explicit Counted(int& c) : count(c) {}
    ~Counted() override { ++count; }
    int& count;
};

TEST(TObjectListTest, OwnsObjectsUnlessExtracted) {
    int destroyed = 0;
    auto* kept = new Counted(destroyed);
    {
        // The typed list hands back Counted pointers without a cast, which Items(0)->count relies
        // on.
        TObjectListOf<Counted> list;
        list.Add(new Counted(destroyed));
        list.Add(kept);
        list.Add(new Counted(destroyed));
        list.Delete(0);
        EXPECT_EQ(destroyed, 1);
        // Extract gives ownership back: the object leaves the list undestroyed, and the test has
        // to delete it itself at the end.
        EXPECT_EQ(list.Extract(kept), kept);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(list.Items(0)->count, 1);
    }
    EXPECT_EQ(destroyed, 2); // the remaining one went with the list
    delete kept;

    destroyed = 0;
    Counted onStack(destroyed);
    {
        TObjectList notOwning(false);
        // Adding a stack object is acceptable solely because the list was built with false; an
        // owning list would try to delete it.
        notOwning.Add(&onStack);
        notOwning.Clear();
    }
    EXPECT_EQ(destroyed, 0);
}

// ---------------------------------------------------------------------------------------------------
// Collections

class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    AnsiString name;
    void SetName(const AnsiString& n) {
        name = n;
        // Passing false reports a change of this one item, so the collection's Update receives the
        // item; null would mean the whole collection.
        Changed(false);
    }
    void Assign(const TPersistent* source) override {
        // A null or foreign source fails the cast and goes to the base class. For a named item the
        // name is set directly, without a change report of its own.
        if (auto* src = dynamic_cast<const TNamedItem*>(source)) {
            name = src->name;
            return;
        }
        TCollectionItem::Assign(source);
    }

protected:
    AnsiString GetDisplayName() const override {
        return name.empty() ? TCollectionItem::GetDisplayName() : name;
    }
};

class TRecordingCollection : public TCollection {
public:
    TRecordingCollection() : TCollection(ItemClassOf<TNamedItem>()) {}
    std::vector<AnsiString> log;
    // The static cast holds because the constructor fixes the item class to TNamedItem, so Add and
    // Insert create that type.
    TNamedItem* Item(int i) const { return static_cast<TNamedItem*>(Items(i)); }
    AnsiString Order() const {
        AnsiString s;
        for (int i = 0; i < Count(); ++i)
            s += Item(i)->name;
        return s;
    }

protected:
    void Update(TCollectionItem* item) override {
        log.push_back(item == nullptr ? "all" : "item:" + static_cast<TNamedItem*>(item)->name);
    }
    void Notify(TCollectionItem* item, TCollectionNotification action) override {
        // Indexed by the enum value, so the texts must stay in the order of
        // TCollectionNotification.
        static const char* names[] = {"added", "extracting", "deleting"};
        // Logs the ID and not the name, because the ID belongs to the base part of the item.
        log.push_back(AnsiString(names[action]) + ":" + std::to_string(item->ID()));
    }
};

TEST(TCollectionTest, AddDeleteAndNotifications) {
    TRecordingCollection coll;
    auto* a = static_cast<TNamedItem*>(coll.Add());
    a->name = "A";
    auto* b = static_cast<TNamedItem*>(coll.Add());
    b->name = "B";
    // Each Add gives a notification with the item's ID and then a general update. Setting name
    // directly adds nothing to the log.
    EXPECT_EQ(coll.log, (Lines{"added:0", "all", "added:1", "all"}));
    EXPECT_EQ(a->Collection(), &coll);
    EXPECT_EQ(a->GetOwner(), &coll);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(b->DisplayName(), "B");
    coll.log.clear();

    b->SetName("Bee");
    EXPECT_EQ(coll.log, (Lines{"item:Bee"}));
    coll.log.clear();

    coll.Delete(0);
    // A deletion reports "deleting" before "extracting", and the update follows once the item is
    // out. The remaining item moves to index 0 but keeps ID 1.
    EXPECT_EQ(coll.log, (Lines{"deleting:0", "extracting:0", "all"}));
    EXPECT_EQ(coll.Count(), 1);
    EXPECT_EQ(b->Index(), 0);
    EXPECT_EQ(coll.FindItemID(1), b);
    EXPECT_EQ(coll.FindItemID(0), nullptr);

    // IDs are never reused.
    EXPECT_EQ(coll.Add()->ID(), 2);

    coll.log.clear();
    coll.BeginUpdate();
    coll.Add();
    b->SetName("silent");
    coll.EndUpdate();
    // Notify comes through at once even inside a bracket, while updates are held back: the Add and
    // the renaming merge into a single "all".
    EXPECT_EQ(coll.log, (Lines{"added:3", "all"}));
}

// An item whose own members are set after its base part has joined the collection.
class TMadeItem : public TCollectionItem {
public:
    explicit TMadeItem(TCollection* c) : TCollectionItem(c) {}
    // Initialised after the base constructor has run, so an update sent from that constructor
    // would read it before it has a value.
    int made = 7;
};

class TReadingCollection : public TCollection {
public:
    TReadingCollection() : TCollection(ItemClassOf<TMadeItem>()) {}
    std::vector<int> seen;

protected:
    void Update(TCollectionItem*) override {
        for (int i = 0; i < Count(); ++i)
            seen.push_back(static_cast<TMadeItem*>(Items(i))->made);
    }
};

TEST(TCollectionTest, TheChangeOfAnAddIsReportedOnceTheItemIsWhole) {
    TReadingCollection coll;
    coll.Add();
    coll.Add();
    // The first Add sees one item and the second sees two, which makes three readings of 7.
    EXPECT_EQ(coll.seen, (std::vector<int>{7, 7, 7}));
}

TEST(TCollectionTest, IndexMovesItems) {
    TRecordingCollection coll;
    for (const char* n : {"a", "b", "c", "d"})
        static_cast<TNamedItem*>(coll.Add())->name = n;
    coll.log.clear();
    // SetIndex takes the item out and puts it back, so "a" going to 3 turns abcd into bcda, with
    // one update for the whole move.
    coll.Item(0)->SetIndex(3);
    EXPECT_EQ(coll.Order(), "bcda");
    EXPECT_EQ(coll.log, (Lines{"all"}));
    coll.Item(3)->SetIndex(1);
    EXPECT_EQ(coll.Order(), "bacd");
    coll.Item(1)->SetIndex(1); // no move, no notification
    EXPECT_EQ(coll.log.size(), 2u);
    // With four items the highest index is 3; Count() is not accepted as a target here, unlike in
    // Insert of a list.
    EXPECT_THROW(coll.Item(0)->SetIndex(4), EListError);

    auto* inserted = static_cast<TNamedItem*>(coll.Insert(0));
    inserted->name = "z";
    EXPECT_EQ(coll.Order(), "zbacd");

    // Deleting an item directly takes it out of its collection.
    delete coll.Item(2);
    EXPECT_EQ(coll.Order(), "zbcd");
}

TEST(TCollectionTest, AssignCopiesItemsAndMoveBetweenCollections) {
    TRecordingCollection src;
    for (const char* n : {"x", "y"})
        static_cast<TNamedItem*>(src.Add())->name = n;
    TRecordingCollection dst;
    // The item already in the target has to disappear: Assign replaces the contents and does not
    // append.
    dst.Add();
    dst.log.clear();
    dst.Assign(&src);
    EXPECT_EQ(dst.Order(), "xy");
    EXPECT_EQ(dst.log.back(), "all");

    // Changing the collection moves the item itself to the end of the new one: "x" leaves xy and
    // makes the target xyx.
    src.Item(0)->SetCollection(&dst);
    EXPECT_EQ(src.Order(), "y");
    EXPECT_EQ(dst.Order(), "xyx");
}

} // namespace
