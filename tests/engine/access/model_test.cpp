// The table component against a sorted in-test model: random appends, inserts, edits, posts, cancels,
// deletes, moves, record numbers, bookmarks, index switches, key searches, ranges and Locate on a real
// engine table with small index pages, checked after each step: the visible rows, the position, Bof and
// Eof, and the events each step fires. MODEL_SEEDS=n runs n seeds instead of 3.

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "access_support.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

// Rows kept in a plain map stand in for the table: each step applies one random operation to both,
// then predicts where the dataset should stand and, for many operations, which events it should
// have fired. Step picks the operation and records its predictions through Expect, Visible
// recomputes the filtered and sorted rows from the map, and Check compares all this with the
// dataset. The active order and the range bounds are shared state, so a step that changes them on
// the table must change them here before Check runs. A prediction left unset is not compared.
struct TRow {
    int ID;
    AnsiString Name; // unique without regard to case
    std::optional<double> Amount;
};

// The values index kIndexNames and are also drawn as a random number below 3, so both lists must
// keep the same sequence and length.
enum TOrder { orID, orName, orAmount };
const char* const kIndexNames[] = {"", "ByName", "ByAmount"};

// A strict order for std::sort. Since names are unique without regard to case, no two rows tie in
// any order, and the model's sequence is fully determined. By amount, (null, "b"), (2.5, "a"),
// (2.5, "C") sort in just that sequence.
bool Less(TOrder order, const TRow& a, const TRow& b) {
    switch (order) {
    case orID:
        return a.ID < b.ID;
    case orName:
        return AnsiCompareText(a.Name, b.Name) < 0;
    case orAmount:
        // A missing amount sorts before any number. Two missing amounts pass both tests and are
        // decided by name.
        if (a.Amount.has_value() != b.Amount.has_value()) return !a.Amount.has_value();
        if (a.Amount && *a.Amount != *b.Amount) return *a.Amount < *b.Amount;
        return AnsiCompareText(a.Name, b.Name) < 0;
    }
    return false;
}

class Model : public TAccessTest {
protected:
    void SetUp() override {
        TAccessTest::SetUp();
        // The numbers in braces are one-based field positions: {3, 2} is Amount, then Name, which
        // is the tie rule that Less follows.
        TTableStructure structure =
            MakeStructure({{"ID", ntInteger}, {"Name", ntString, 20}, {"Amount", ntFloat}},
                          {{"", {1}, false, true}, {"ByName", {2}, true, true}, {"ByAmount", {3, 2}, true}});
        structure.IndexPageSize = 1024;
        CreateTable("model", structure);
        table = &NewTable("model");
        // Builds a handler that appends its own event name to the log, so the log keeps the order
        // in which the events fired.
        auto log = [this](const char* name) { return [this, name](TDataSet*) { events.push_back(name); }; };
        table->BeforeScroll = log("BeforeScroll");
        table->AfterScroll = log("AfterScroll");
        table->BeforePost = log("BeforePost");
        table->AfterPost = log("AfterPost");
        table->BeforeDelete = log("BeforeDelete");
        table->AfterDelete = log("AfterDelete");
        table->BeforeInsert = log("BeforeInsert");
        table->AfterInsert = log("AfterInsert");
        table->BeforeCancel = log("BeforeCancel");
        table->AfterCancel = log("AfterCancel");
        table->Open();
    }

    // The rows the dataset shows, in the active order and inside the range.
    std::vector<TRow> Visible() const {
        std::vector<TRow> rows;
        for (const auto& [id, row] : rows_)
            if (InRange(row)) rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [&](const TRow& a, const TRow& b) { return Less(order, a, b); });
        return rows;
    }

    // Both bounds are inclusive and an unset bound is an open end: with a low of 10 and no high,
    // 10 and 400 are inside and 9 is not.
    bool InRange(const TRow& row) const {
        if (!range) return true;
        switch (order) {
        case orID:
            return (!rangeLow || row.ID >= int(rangeLow->AsInteger())) &&
                   (!rangeHigh || row.ID <= int(rangeHigh->AsInteger()));
        case orName:
            return (!rangeLow || AnsiCompareText(row.Name, rangeLow->AsString()) >= 0) &&
                   (!rangeHigh || AnsiCompareText(row.Name, rangeHigh->AsString()) <= 0);
        // Both bounds are dereferenced untested. This holds because the range step sets both in
        // this order, and a switch from another order always changes the index text and so drops
        // the old range. A row with no amount is outside any such range.
        case orAmount:
            // Ranges on the composite index are on the amount alone, with both ends given.
            return row.Amount && *row.Amount >= rangeLow->AsDouble() && *row.Amount <= rangeHigh->AsDouble();
        }
        return true;
    }

    // Zero-based place in the visible order, or -1 for a row that is unknown or outside the range.
    // The dataset's record number is one more.
    int Position(int id) const {
        std::vector<TRow> rows = Visible();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].ID == id) return int(i);
        return -1;
    }

    // 0 means no current row; it cannot clash with a real row because the steps draw IDs from 1
    // up.
    int CurrentID() const { return table->IsEmpty() ? 0 : table->FieldByName("ID")->AsInteger(); }

    // The dataset against the model: the row it stands on, its record number, the counts and the rows.
    void Check(const std::string& step) {
        SCOPED_TRACE(step);
        std::vector<TRow> rows = Visible();
        // These are fatal checks because the code below indexes the rows by position and needs
        // both sides to agree on the count.
        ASSERT_EQ(table->RecordCount(), int(rows.size()));
        ASSERT_EQ(table->IsEmpty(), rows.empty());
        if (rows.empty()) {
            EXPECT_TRUE(table->Bof());
            EXPECT_TRUE(table->Eof());
            return;
        }
        // The place is looked up from the dataset's own ID, so the record number and field values
        // are checked even when the step predicted no row.
        int at = Position(CurrentID());
        ASSERT_GE(at, 0) << "current row " << CurrentID() << " is not visible";
        if (expected) ASSERT_EQ(CurrentID(), *expected);
        const TRow& row = rows[std::size_t(at)];
        EXPECT_EQ(table->RecNo(), at + 1);
        EXPECT_EQ(table->FieldByName("Name")->AsString(), row.Name);
        EXPECT_EQ(table->FieldByName("Amount")->IsNull(), !row.Amount.has_value());
        if (row.Amount) EXPECT_DOUBLE_EQ(table->FieldByName("Amount")->AsFloat(), *row.Amount);
        if (expectBof) EXPECT_EQ(table->Bof(), *expectBof);
        if (expectEof) EXPECT_EQ(table->Eof(), *expectEof);
        // The whole log is compared, so a missing, extra or reordered event fails.
        if (expectedEvents) EXPECT_EQ(events, *expectedEvents);
    }

    // A walk of all rows both ways now and then, which must equal the model's order.
    void CheckWalk() {
        // Both loops rely on Eof and Bof staying false on the last and first row until a further
        // Next or Prior cannot move; otherwise an end row would be left out. The backward walk
        // inserts at the front, so both lists compare with the same sequence. The walk moves the
        // dataset and fills the event log, which is harmless between steps because Step reads the
        // position afresh and clears the log.
        std::vector<TRow> rows = Visible();
        std::vector<int> forward, backward, want;
        for (const TRow& row : rows)
            want.push_back(row.ID);
        table->First();
        while (!table->Eof()) {
            forward.push_back(CurrentID());
            table->Next();
        }
        table->Last();
        while (!table->Bof()) {
            backward.insert(backward.begin(), CurrentID());
            table->Prior();
        }
        ASSERT_EQ(forward, want);
        ASSERT_EQ(backward, want);
    }

    // Draws one to six letters and draws again while a held row has the same name without regard
    // to case: "Ab" is refused if "aB" exists. Less and the key searches by name depend on this
    // uniqueness.
    AnsiString NewName() {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (;;) {
            AnsiString name;
            int length = 1 + int(random() % 6);
            for (int i = 0; i < length; ++i)
                name += letters[random() % 52];
            bool taken = std::any_of(rows_.begin(), rows_.end(),
                                     [&](const auto& entry) { return SameText(entry.second.Name, name); });
            if (!taken) return name;
        }
    }
    // One in five is null; the rest are quarters from 0 to 9.75. Quarters are exact in binary, so
    // amounts can be compared with ==, and the small set of values makes duplicates likely.
    std::optional<double> NewAmount() {
        if (random() % 5 == 0) return std::nullopt;
        return double(random() % 40) / 4;
    }

    // Replaces all four predictions at once, so an omitted bof or eof becomes unchecked. An empty
    // event list means that no event may fire; a step that does not want the events compared must
    // reset expectedEvents afterwards.
    void Expect(std::optional<int> id, std::vector<std::string> eventList,
                std::optional<bool> bof = std::nullopt, std::optional<bool> eof = std::nullopt) {
        expected = id;
        expectedEvents = std::move(eventList);
        expectBof = bof;
        expectEof = eof;
    }

    void Step();

    TVANTORTable* table = nullptr;
    // Posted rows by ID, including those outside the current range.
    std::map<int, TRow> rows_;
    TOrder order = orID;
    // Together with indexByFields, the index selection last made; the index step compares against
    // both to tell whether the range survives.
    AnsiString indexText;
    bool indexByFields = false;
    bool range = false;
    // An unset bound is an open end while a range is active; both are unset when there is none.
    std::optional<Variant> rangeLow, rangeHigh;
    std::mt19937 random;
    std::vector<std::string> events;
    std::optional<int> expected;
    std::optional<std::vector<std::string>> expectedEvents;
    std::optional<bool> expectBof, expectEof;
};

// Runs one random operation on the table and the model. A case that cannot apply returns before
// changing the table and skips Check; the others fall out of the switch into it.
void Model::Step() {
    events.clear();
    expected.reset();
    expectedEvents.reset();
    expectBof.reset();
    expectEof.reset();
    // The view before the operation. The cases predict from this snapshot, so it must be taken
    // before the table or the model changes.
    std::vector<TRow> rows = Visible();
    const int current = CurrentID();
    const int at = rows.empty() ? -1 : Position(current);
    std::string name;
    switch (random() % 16) {
    case 0:
    case 1: { // a new row, appended or inserted, posted or cancelled
        // Inside a range the new row could fall outside the bounds, and the predicted current row
        // would not be visible.
        if (range) return;
        // IDs run from 1 to 400, so some draws hit a held ID and lead to the key violation below.
        // The braces evaluate the three draws from left to right, which keeps a seed repeatable.
        TRow row{int(random() % 400) + 1, NewName(), NewAmount()};
        const bool insert = random() % 2;
        const bool post = random() % 4 != 0;
        name = std::string(insert ? "Insert " : "Append ") + std::to_string(row.ID) + (post ? "" : " cancelled");
        insert ? table->Insert() : table->Append();
        table->FieldByName("ID")->SetAsInteger(row.ID);
        table->FieldByName("Name")->SetAsString(row.Name);
        if (row.Amount) table->FieldByName("Amount")->SetAsFloat(*row.Amount);
        if (!post) {
            table->Cancel();
            // The row the dataset returns to is left open. The log holds two scroll pairs, one for
            // entering the new row and one for leaving it.
            Expect(std::nullopt, {"BeforeInsert", "BeforeScroll", "AfterInsert", "AfterScroll", "BeforeCancel",
                                  "BeforeScroll", "AfterCancel", "AfterScroll"});
            break;
        }
        // Names are drawn unique, so a repeated ID is the one key that can collide. The failed
        // Post leaves the insert pending, and Cancel ends it; the model stays as it was.
        if (rows_.count(row.ID)) {
            EXPECT_THROW(table->Post(), EVANTOREngineError) << name;
            table->Cancel();
            name += " (key violation)";
            expectedEvents.reset();
            break;
        }
        table->Post();
        rows_[row.ID] = row;
        Expect(row.ID, {"BeforeInsert", "BeforeScroll", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost"});
        break;
    }
    case 2: { // an edit of the name or the amount, posted or cancelled
        if (rows.empty()) return;
        // A copy, so the model keeps the old values unless the edit is posted.
        TRow row = rows_[current];
        const bool post = random() % 3 != 0;
        table->Edit();
        if (random() % 2) {
            row.Name = NewName();
            table->FieldByName("Name")->SetAsString(row.Name);
        } else {
            row.Amount = NewAmount();
            if (row.Amount)
                table->FieldByName("Amount")->SetAsFloat(*row.Amount);
            else
                table->FieldByName("Amount")->Clear();
        }
        name = "Edit " + std::to_string(current) + (post ? "" : " cancelled");
        // An edit that would push the row out of the range is cancelled, because the row could not
        // stay current. With amounts from 2 to 5 in view, a change to 7 ends here.
        if (!post || (range && !InRange(row))) {
            table->Cancel();
            Expect(current, {"BeforeCancel", "AfterCancel"});
            break;
        }
        table->Post();
        // The new value may shift the row within the active order. The same ID must stay current,
        // and Check works out its new record number.
        rows_[current] = row;
        Expect(current, {"BeforePost", "AfterPost"});
        break;
    }
    case 3: { // a delete: the next row becomes current, or the one before at the end
        if (rows.empty()) return;
        name = "Delete " + std::to_string(current);
        table->Delete();
        rows_.erase(current);
        // The snapshot still holds the deleted row. With IDs 3, 7, 9, deleting 7 expects 9,
        // deleting 9 expects 7, and deleting a sole row expects none.
        std::optional<int> next;
        if (std::size_t(at + 1) < rows.size())
            next = rows[std::size_t(at + 1)].ID;
        else if (at > 0)
            next = rows[std::size_t(at - 1)].ID;
        Expect(next, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"});
        break;
    }
    case 4:
        name = "First";
        table->First();
        // The scroll pair is expected even when the dataset already stands on the first row.
        Expect(rows.empty() ? std::nullopt : std::optional<int>(rows.front().ID), {"BeforeScroll", "AfterScroll"},
               true, rows.empty());
        break;
    case 5:
        name = "Last";
        table->Last();
        Expect(rows.empty() ? std::nullopt : std::optional<int>(rows.back().ID), {"BeforeScroll", "AfterScroll"},
               rows.empty(), true);
        break;
    case 6:
    case 7: { // MoveBy
        if (rows.empty()) return;
        int distance = int(random() % 11) - 5;
        name = "MoveBy " + std::to_string(distance);
        int moved = table->MoveBy(distance);
        // The move stops at the ends, and MoveBy returns the distance really covered. With 10
        // rows, from place 8 by 5, the target is 9, the result is 1 and Eof is expected since 13
        // is past the end. A move by 1 also lands on 9, but predicts nothing about Eof.
        int target = std::clamp(at + distance, 0, int(rows.size()) - 1);
        EXPECT_EQ(moved, target - at) << name;
        Expect(rows[std::size_t(target)].ID, {});
        expectedEvents.reset();
        if (distance > 0 && at + distance >= int(rows.size())) expectEof = true;
        if (distance < 0 && at + distance < 0) expectBof = true;
        break;
    }
    case 8: { // record number
        if (rows.empty()) return;
        int target = int(random() % rows.size());
        name = "RecNo " + std::to_string(target + 1);
        table->SetRecNo(target + 1);
        Expect(rows[std::size_t(target)].ID, {});
        expectedEvents.reset();
        break;
    }
    case 9: { // a bookmark taken here, then another move, then back to it
        if (rows.empty()) return;
        TBookmark mark = table->GetBookmark();
        table->MoveBy(int(random() % 5) - 2);
        name = "Bookmark of " + std::to_string(current);
        EXPECT_TRUE(table->BookmarkValid(mark));
        table->GotoBookmark(mark);
        Expect(current, {});
        expectedEvents.reset();
        break;
    }
    case 10: { // another index, by name or by fields; a change of the index text removes the range
        TOrder next = TOrder(random() % 3);
        const bool byFields = next != orAmount && random() % 2;
        AnsiString text = byFields ? AnsiString(next == orID ? "ID" : "Name") : AnsiString(kIndexNames[next]);
        name = std::string("Index ") + text;
        if (byFields)
            table->SetIndexFieldNames(text);
        else
            table->SetIndexName(text);
        // Going from the unnamed index to the field list "ID" counts as a change and drops the
        // range, although the order is the same. Choosing the same text in the same way keeps it.
        if (text != indexText || byFields != indexByFields) {
            range = false;
            rangeLow.reset();
            rangeHigh.reset();
        }
        indexText = text;
        indexByFields = byFields;
        order = next;
        // If the old range hid all rows, dropping it may bring rows into view, and no prediction
        // is made about which becomes current.
        Expect(rows.empty() ? std::nullopt : std::optional<int>(current), {});
        expectedEvents.reset();
        break;
    }
    case 11: { // FindKey on the active index (the first field alone on the composite one)
        if (rows_.empty()) return;
        // The probe comes from all rows, not just the visible ones, so with a range active the
        // search may have to fail for a row that exists.
        const TRow& probe = std::next(rows_.begin(), long(random() % rows_.size()))->second;
        bool missing = random() % 4 == 0;
        // The missing keys cannot match: IDs end at 400, names hold no digits and amounts end at
        // 9.75. The upper-cased name checks that the search ignores case.
        Variant key = order == orID     ? Variant(missing ? 1000 : probe.ID)
                      : order == orName ? Variant(missing ? AnsiString("zz9") : UpperCase(probe.Name))
                      : probe.Amount    ? Variant(missing ? 99.0 : *probe.Amount)
                                        : Variant::Null();
        if (key.IsNull()) return;
        name = "FindKey " + key.AsString();
        std::optional<int> want;
        // The first match in the active order is the one required, so among equal amounts it is
        // the row with the lowest name.
        for (const TRow& row : rows) {
            bool equal = order == orID     ? row.ID == key.AsInteger()
                         : order == orName ? SameText(row.Name, key.AsString())
                                           : row.Amount && *row.Amount == key.AsDouble();
            if (equal) {
                want = row.ID;
                break;
            }
        }
        bool found = table->FindKey({key});
        EXPECT_EQ(found, want.has_value()) << name;
        // A failed search must stay on the current row and fire BeforeScroll without AfterScroll.
        Expect(want ? want : (rows.empty() ? std::nullopt : std::optional<int>(current)),
               want ? std::vector<std::string>{"BeforeScroll", "AfterScroll"} : std::vector<std::string>{"BeforeScroll"});
        break;
    }
    case 12: { // FindNearest on the primary or the name index
        if (rows.empty() || order == orAmount) return;
        Variant key = order == orID ? Variant(int(random() % 420)) : Variant(NewName());
        name = "FindNearest " + key.AsString();
        table->FindNearest({key});
        // The last row is the answer when the key lies beyond all rows. With IDs 5, 9, 12, key 9
        // gives 9, key 10 gives 12 and key 15 gives 12. Keys reach 419, past the highest ID.
        std::optional<int> want = rows.back().ID;
        for (const TRow& row : rows)
            if (order == orID ? row.ID >= key.AsInteger() : AnsiCompareText(row.Name, key.AsString()) >= 0) {
                want = row.ID;
                break;
            }
        Expect(want, {"AfterScroll"});
        break;
    }
    case 13: { // a range, with open ends on the primary index; the same range again does not move
        const bool hadRange = range;
        const std::optional<Variant> oldLow = rangeLow, oldHigh = rangeHigh;
        if (order == orAmount) {
            double a = double(random() % 40) / 4, b = a + double(random() % 12) / 4;
            rangeLow = Variant(a);
            rangeHigh = Variant(b);
            table->SetRange({*rangeLow}, {*rangeHigh});
        } else if (order == orID) {
            int a = int(random() % 300), b = a + int(random() % 200);
            rangeLow = random() % 4 ? std::optional<Variant>(Variant(a)) : std::nullopt;
            // The high end is left open only if a low end was drawn, so at least one bound is
            // given.
            rangeHigh = random() % 4 || !rangeLow ? std::optional<Variant>(Variant(b)) : std::nullopt;
            // An empty list passes an open end to SetRange.
            std::vector<Variant> low, high;
            if (rangeLow) low.push_back(*rangeLow);
            if (rangeHigh) high.push_back(*rangeHigh);
            table->SetRange(low, high);
        } else {
            AnsiString a = NewName(), b = NewName();
            // The bounds must be in index order, low first, by the same caseless comparison the
            // model sorts with.
            if (AnsiCompareText(a, b) > 0) std::swap(a, b);
            rangeLow = Variant(a);
            rangeHigh = Variant(b);
            table->SetRange({*rangeLow}, {*rangeHigh});
        }
        range = true;
        name = "SetRange";
        // Taken after the bounds change, so it is the new view, while rows still holds the old
        // one.
        std::vector<TRow> now = Visible();
        // Repeating the same bounds keeps the current row; any other range goes to its first row
        // with Bof set, and Eof too if nothing is inside.
        if (hadRange && oldLow == rangeLow && oldHigh == rangeHigh)
            Expect(now.empty() ? std::nullopt : std::optional<int>(current), {});
        else
            Expect(now.empty() ? std::nullopt : std::optional<int>(now.front().ID), {}, true, now.empty());
        expectedEvents.reset();
        break;
    }
    case 14: { // the range removed; the row stays current
        if (!range) return;
        name = "CancelRange";
        table->CancelRange();
        range = false;
        rangeLow.reset();
        rangeHigh.reset();
        // When the range was empty there was no current row to keep, so the position is left open.
        Expect(rows.empty() ? std::nullopt : std::optional<int>(current), {});
        expectedEvents.reset();
        break;
    }
    case 15: { // Locate by name (either case rule, whole or partial) or by amount (null included)
        if (rows_.empty()) return;
        const TRow& probe = std::next(rows_.begin(), long(random() % rows_.size()))->second;
        TLocateOptions options;
        AnsiString fields;
        Variant value;
        std::function<bool(const TRow&)> matches;
        if (random() % 2) {
            fields = "Name";
            AnsiString text = probe.Name;
            // The comma joins both actions under the if, so the option and the changed text go
            // together. With both options, "Abc" becomes "ABC" and then "AB", which matches any
            // name starting with "ab" in either case. The length test below keeps a partial key
            // from becoming empty.
            if (random() % 2) options.Include(loCaseInsensitive), text = UpperCase(text);
            if (random() % 2 && text.size() > 1) options.Include(loPartialKey), text.resize(text.size() - 1);
            value = Variant(text);
            // Captured by value because text is local to this branch, while matches is called
            // after it ends.
            matches = [=](const TRow& row) {
                AnsiString have = row.Name;
                if (options.Contains(loPartialKey)) have = have.substr(0, text.size());
                return options.Contains(loCaseInsensitive) ? SameText(have, text) : have == text;
            };
        } else {
            fields = "Amount";
            value = probe.Amount ? Variant(*probe.Amount) : Variant::Null();
            std::optional<double> want = probe.Amount;
            // Two empty optionals compare equal, so a null key matches the rows with no amount.
            matches = [=](const TRow& row) { return row.Amount == want; };
        }
        name = "Locate " + fields + "=" + VarToStr(value);
        bool any = std::any_of(rows.begin(), rows.end(), matches);
        bool found = table->Locate(fields, value, options);
        EXPECT_EQ(found, any) << name;
        // Several rows may share an amount or a prefix, so no particular ID is predicted; the row
        // reached just has to match.
        if (found) EXPECT_TRUE(matches(rows_[CurrentID()])) << name;
        if (!found && !rows.empty()) expected = current;
        expectedEvents = found ? std::vector<std::string>{"BeforeScroll", "AfterScroll"}
                               : std::vector<std::string>{"BeforeScroll"};
        break;
    }
    }
    Check(name);
}

TEST_F(Model, RandomStepsAgreeWithTheModel) {
    // Rows, index and range carry over from one seed to the next, so a later seed starts from the
    // state the earlier ones left.
    for (unsigned seed = 1; seed <= (getenv("MODEL_SEEDS") ? unsigned(atoi(getenv("MODEL_SEEDS"))) : 3u); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        // A failed ASSERT only returns from the helper it is in, so the loop has to test for it to
        // stop at the first fatal mismatch.
        for (int step = 0; step < 700 && !HasFatalFailure(); ++step) {
            Step();
            // True at steps 99, 199 and so on to 699, seven walks for each seed, besides the one
            // after the loop.
            if (step % 100 == 99) CheckWalk();
        }
        if (HasFatalFailure()) return;
        CheckWalk();
    }
}

} // namespace
