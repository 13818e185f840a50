/*
 * Checks the string list classes: lists that keep several parts or a number in one string, the
 * sorted list with its duplicate rules, the key and value list, the token splitter, and a sort and
 * search that work through callbacks. Most tests build a list in memory and compare its Text, in
 * which every item ends with CR LF. The last test saves and loads real files in a temporary home.
 */
#include "temp_home.h"

#include <algorithm>
#include <vector>

#include "foundation/fn_strlists.h"
#include "platform/rtl/sysutils.h"

namespace {

TEST(StrLists, UniqueList) {
    TUniqList list;
    list.Add("Smith");
    // Comparison ignores case, so this is a duplicate and is dropped. The list also sorts itself,
    // which puts Adams first.
    list.Add("SMITH");
    list.Add("Adams");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "Adams");
    list.Replace("smith", "Jones");
    EXPECT_EQ(list.Text(), "Adams\r\nJones\r\n");
    // Replacing with an empty text removes the old item and adds nothing.
    list.Replace("Adams", "");
    EXPECT_EQ(list.Text(), "Jones\r\n");
    list.Remove("nobody");
    EXPECT_EQ(list.Count(), 1);
}

TEST(StrLists, PartsAndIntegers) {
    TString2List two;
    two.Add2("key", "value");
    two.Add("plain");
    EXPECT_EQ(two.rStrings1(0), "key");
    EXPECT_EQ(two.rStrings2(0), "value");
    EXPECT_EQ(two.rStrings1(1), "plain");
    EXPECT_EQ(two.rStrings2(1), "");
    EXPECT_EQ(two.rText1(), "key\r\nplain\r\n");

    TString3List three;
    three.Add3("a", "b", "c");
    // A text holding a single \x01 yields neither a second nor a third part.
    three.Add("x\x01y");
    EXPECT_EQ(three.rStrings2(0), "b");
    EXPECT_EQ(three.rStrings3(0), "c");
    EXPECT_EQ(three.rStrings2(1), "");
    EXPECT_EQ(three.rStrings3(1), "");

    TStrIntList ints;
    ints.AddInteger("minus", -7);
    ints.AddInteger("big", 123456);
    EXPECT_EQ(ints.GetInteger(0), -7);
    ints.PutInteger(1, 5);
    EXPECT_EQ(ints.GetInteger(1), 5);
}

TEST(StrLists, OwnListSortedRules) {
    TStrList list;
    list.Add("b");
    list.Add("a");
    list.Add("c");
    list.SetSorted(true);
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(list.Add("B"), 1) << "ignored duplicate answers the existing index";
    EXPECT_EQ(list.Count(), 3);
    // A sorted list chooses the positions itself, so inserting at, or writing to, a given index is
    // refused by an exception.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    try {
        list.Insert(0, "x");
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
    list.Move(0, 2);
    EXPECT_EQ(list[0], "a") << "Move does nothing on a sorted list";
    try {
        list.Delete(9);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (9)");
    }
    // Until now a duplicate was quietly ignored; with dupError the same kind of Add throws.
    list.SetDuplicates(dupError);
    try {
        list.Add("A");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }

    TStrList dups;
    // The rule has to be set before the items are added, or the repeated "m" would be dropped.
    dups.SetDuplicates(dupAccept);
    dups.SetSorted(true);
    for (const char* s : {"m", "x", "m", "a", "m"})
        dups.Add(s);
    int index = -1;
    EXPECT_TRUE(dups.Find("m", index));
    EXPECT_EQ(index, 1) << "first of the three equal items";
    EXPECT_FALSE(dups.Find("n", index));
    // The items are a, m, m, m, x. A failed Find gives the place where the text would be inserted,
    // and n belongs at 4, before x.
    EXPECT_EQ(index, 4);

    TStrList cs;
    cs.SetCaseSensitive(true);
    cs.Add("a");
    cs.Add("A");
    cs.SetSorted(true);
    EXPECT_EQ(cs.Count(), 2);
    // With case taken into account both letters stay, and the lower-case one sorts first.
    EXPECT_EQ(cs.IndexOf("A"), 1);
}

TEST(StrLists, SortManyAndEvents) {
    TStrList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("x");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // Between BeginUpdate and EndUpdate the change events are held back, so 200 additions count as
    // one.
    list.BeginUpdate();
    for (int i = 0; i < 200; ++i)
        list.Add(IntToStr((i * 7919) % 1000));
    list.EndUpdate();
    EXPECT_EQ(changed, 2) << "one notice for the whole bracket";
    list.Sort();
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(AnsiCompareText(list[i - 1], list[i]), 0);
    EXPECT_GE(list.Capacity(), list.Count());

    TStrList sorted;
    sorted.SetSorted(true);
    TStringList other;
    other.SetText("q\r\nb\r\nb\r\n");
    sorted.AddStrings(other);
    EXPECT_EQ(sorted.Text(), "b\r\nq\r\n") << "sorting and the duplicates rule apply";
}

TEST(StrLists, KeyValueListFindsByKey) {
    TStr2List list;
    list.SetSorted(true);
    list.Add2("beta", "2");
    list.Add2("alpha", "1");
    list.Add2("gamma", "3");
    int index = -1;
    EXPECT_TRUE(list.Find("beta", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.rStrings2(index), "2");
    EXPECT_EQ(list.IndexOf("GAMMA"), 2);
    // Only the key is compared, so the new value is dropped and "2" stays, as rText2 shows below.
    EXPECT_EQ(list.Add2("beta", "other"), 1) << "same key ignored";
    EXPECT_EQ(list.rText1(), "alpha\r\nbeta\r\ngamma\r\n");
    EXPECT_EQ(list.rText2(), "1\r\n2\r\n3\r\n");
    TStr2List eq('=');
    eq.Add2("k", "v");
    EXPECT_EQ(eq[0], "k=v");
}

TEST(StrLists, Tokens) {
    TStrToken t("a;;b", ';');
    EXPECT_EQ(t.Count(), 3);
    // An empty token still counts, but it reads as the default, just like an index past the end.
    EXPECT_EQ(t.AsString(1, "def"), "def");
    EXPECT_EQ(t.AsString(2, "def"), "b");
    EXPECT_EQ(t.AsString(9, "def"), "def");
    // A line break ends a token as well: after 3.5 comes an empty token closed by CR LF, so 7 has
    // index 4. The separator at the very end adds no sixth token.
    TStrToken n("12|x|3.5|\r\n7|", '|');
    EXPECT_EQ(n.Count(), 5);
    EXPECT_EQ(n.AsInteger(0, -1), 12);
    EXPECT_EQ(n.AsInteger(1, -1), -1);
    EXPECT_EQ(n.AsCurrency(2, Currency()), Currency::FromDouble(3.5));
    EXPECT_EQ(n.AsCurrency(1, Currency(9)), Currency(9));
    EXPECT_EQ(n.AsInteger(4, -1), 7);
}

TEST(StrLists, QuickSortAndFindOverCallbacks) {
    std::vector<int> v = {5, 3, 9, 1, 5, 7, 2, 8, 6, 4, 0};
    int exchangesWithSelf = 0;
    int target = 0;
    // TQuick never sees the data, just indexes. The first callback compares two items, the second
    // exchanges them, and the third compares one item with target, which is captured by reference
    // so that it can change between searches.
    TQuick q([&](TObject*, int a, int b) { return v[a] - v[b]; }, nullptr,
             [&](TObject*, int a, int b) {
                 if (a == b) ++exchangesWithSelf;
                 std::swap(v[a], v[b]);
             },
             nullptr, [&](TObject*, int i) { return v[i] - target; }, nullptr);
    q.Sort(0, static_cast<int>(v.size()) - 1);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(exchangesWithSelf, 0);
    int index = -1;
    target = 7;
    EXPECT_TRUE(q.Find(static_cast<int>(v.size()), index));
    EXPECT_EQ(v[index], 7);
    target = 10;
    EXPECT_FALSE(q.Find(static_cast<int>(v.size()), index));
    // The value 10 is larger than all items, so the insertion place is one past the last.
    EXPECT_EQ(index, static_cast<int>(v.size()));
}

using StrListFiles = TempHome;

TEST_F(StrListFiles, LoadAndSaveThroughTheSharedStream) {
    TStrList list;
    list.Add("one");
    list.Add("two");
    list.SaveToFile(home + "list.txt");
    EXPECT_EQ(Read(home + "list.txt"), "one\r\ntwo\r\n");
    TStrList back;
    // Loading must replace the contents, so this item may not survive.
    back.Add("stale");
    back.LoadFromFile(home + "list.txt");
    EXPECT_EQ(back.Text(), "one\r\ntwo\r\n");
    // A missing file does not throw; it leaves the list empty, without the two items loaded
    // before.
    back.LoadFromFile(home + "missing.txt");
    EXPECT_EQ(back.Count(), 0);
}

} // namespace
