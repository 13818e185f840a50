// Drives a client dataset shown through a grid-sized link with a long random sequence of edits and
// moves, and checks after every step that the records the link shows are a contiguous window of the
// expected record order that holds the current record.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/dataset/client_dataset.h"
#include "platform/rtl/format_settings.h"

namespace {

// One expected record. The model vector keeps these in physical order, whatever index or filter
// the dataset has on.
struct ModelRow {
    int id;
    std::string name;
    int status;
};

class WindowLink : public TDataLink {};

class BufferRingTest : public ::testing::Test {
protected:
    // The link is attached last, to a dataset that is already open and empty, so it sees each
    // later record arrive through a window of 4.
    void SetUp() override {
        FormatSettings() = TFormatSettings::EnglishGB();
        cds.FieldDefs().Add("ID", ftInteger);
        cds.FieldDefs().Add("Name", ftString, 10);
        cds.FieldDefs().Add("Status", ftInteger);
        cds.CreateDataSet();
        src.SetDataSet(&cds);
        link.SetBufferCount(4);
        link.SetDataSource(&src);
    }

    // Filters a copy first and sorts it second, leaving the model in physical order so that
    // switching the index off needs no undoing. Equal names fall back to the id: bee/3, ant/5,
    // bee/1 gives 5, 1, 3.
    std::vector<int> Expected() const {
        std::vector<ModelRow> rows;
        for (const ModelRow& r : model)
            if (!filtered || r.status != 2) rows.push_back(r);
        if (indexed)
            std::stable_sort(rows.begin(), rows.end(), [](const ModelRow& a, const ModelRow& b) {
                return a.name != b.name ? a.name < b.name : a.id < b.id;
            });
        std::vector<int> ids;
        for (const ModelRow& r : rows)
            ids.push_back(r.id);
        return ids;
    }

    int CurrentId() { return cds.FieldByName("ID")->AsInteger(); }

    // Compares count, current record, record number and window with the model. The current
    // record's own position comes from the dataset, so the model need not predict where each move
    // lands.
    void Check(const std::string& step) {
        std::vector<int> want = Expected();
        ASSERT_EQ(cds.RecordCount(), static_cast<int>(want.size())) << step;
        if (want.empty()) {
            ASSERT_TRUE(cds.IsEmpty()) << step;
            return;
        }
        int current = CurrentId();
        auto at = std::find(want.begin(), want.end(), current);
        ASSERT_NE(at, want.end()) << step;
        ASSERT_EQ(cds.RecNo(), static_cast<int>(at - want.begin()) + 1) << step;
        std::vector<int> shown;
        // Moving the link's active record changes which record the fields read, so the walk over
        // the window must put it back. The next assertion proves that this restores the same
        // current record.
        int saved = link.ActiveRecord();
        for (int r = 0; r < link.RecordCount(); ++r) {
            link.SetActiveRecord(r);
            shown.push_back(CurrentId());
        }
        link.SetActiveRecord(saved);
        ASSERT_EQ(CurrentId(), current) << step;
        ASSERT_FALSE(shown.empty()) << step;
        ASSERT_LE(static_cast<int>(shown.size()), link.BufferCount()) << step;
        ASSERT_EQ(shown[static_cast<size_t>(saved)], current) << step;
        auto first = std::find(want.begin(), want.end(), shown[0]);
        ASSERT_NE(first, want.end()) << step;
        // Guards std::equal, which would otherwise read past the end of want: 10 expected ids, a
        // window starting at index 7 and 4 shown ids make 11, and the check fails first.
        ASSERT_LE(static_cast<size_t>(first - want.begin()) + shown.size(), want.size()) << step;
        ASSERT_TRUE(std::equal(shown.begin(), shown.end(), first)) << step;
        // The window is full when there are enough records.
        ASSERT_EQ(shown.size(), std::min(want.size(), static_cast<size_t>(link.BufferCount()))) << step;
    }

    TClientDataSet cds;
    TDataSource src;
    WindowLink link;
    std::vector<ModelRow> model;
    bool indexed = false;
    bool filtered = false;
    // Ids are not reused after a delete, so an id names one record for the whole run.
    int nextId = 1;
};

TEST_F(BufferRingTest, RandomEditsAndMovesKeepTheWindowConsistent) {
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message is enough to find the step again.
    std::mt19937 rng(20261212);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* names[] = {"ant", "bee", "cat", "dog", "eel"};
    for (int step = 0; step < 600; ++step) {
        int op = pick(12);
        std::string what;
        // Gives a record's index in the model, which differs from its place in the view once an
        // index or filter is on.
        auto physicalOf = [&](int id) {
            return static_cast<int>(
                std::find_if(model.begin(), model.end(), [id](const ModelRow& r) { return r.id == id; }) -
                model.begin());
        };
        switch (op) {
        case 0:
        case 1: {
            // Braced initialisation evaluates from left to right, so the two random draws keep
            // their order; as plain function arguments they could be swapped between compilers.
            ModelRow r{nextId++, names[pick(5)], pick(3)};
            what = "append " + std::to_string(r.id);
            cds.AppendRecord({r.id, r.name, r.status});
            model.push_back(r);
            break;
        }
        case 2: {
            ModelRow r{nextId++, names[pick(5)], pick(3)};
            what = "insert " + std::to_string(r.id);
            // An insert goes before the current record in physical order, even under an index. Ids
            // start at 1, so -1 can stand for an empty view, where the record goes to the end of
            // the model.
            int before = cds.IsEmpty() ? -1 : CurrentId();
            cds.InsertRecord({r.id, r.name, r.status});
            if (before < 0)
                model.push_back(r);
            else
                model.insert(model.begin() + physicalOf(before), r);
            break;
        }
        case 3: {
            if (cds.IsEmpty()) break;
            int id = CurrentId();
            what = "delete " + std::to_string(id);
            std::vector<int> before = Expected();
            size_t pos = static_cast<size_t>(std::find(before.begin(), before.end(), id) - before.begin());
            cds.Delete();
            model.erase(model.begin() + physicalOf(id));
            std::vector<int> after = Expected();
            if (!after.empty()) {
                // The record that follows takes the deleted one's place. From 3, 5, 8, deleting 5
                // at position 1 leaves 8 there; deleting 8 at position 2 leaves nothing there, so
                // the last one, 5, is expected.
                int want = pos < after.size() ? after[pos] : after.back();
                ASSERT_EQ(CurrentId(), want) << what;
            }
            break;
        }
        case 4: {
            if (cds.IsEmpty()) break;
            int id = CurrentId();
            std::string name = names[pick(5)];
            int status = pick(3);
            what = "edit " + std::to_string(id);
            cds.Edit();
            cds.FieldByName("Name")->SetAsString(name);
            cds.FieldByName("Status")->SetAsInteger(status);
            cds.Post();
            ModelRow& m = model[static_cast<size_t>(physicalOf(id))];
            m.name = name;
            m.status = status;
            // An edit to status 2 under the filter drops the record from the view, so it can't
            // stay current; Check then accepts another record of the view.
            if (!filtered || status != 2) {
                ASSERT_EQ(CurrentId(), id) << what;
            }
            break;
        }
        case 5:
            what = "next";
            cds.Next();
            break;
        case 6:
            what = "prior";
            cds.Prior();
            break;
        case 7: {
            // Gives -4 to 4, including a move by 0, which can exceed the window in either
            // direction.
            int d = pick(9) - 4;
            what = "moveby " + std::to_string(d);
            cds.MoveBy(d);
            break;
        }
        case 8:
            what = pick(2) ? "first" : "last";
            if (what == "first") {
                cds.First();
            } else {
                cds.Last();
            }
            break;
        case 9:
            indexed = !indexed;
            what = indexed ? "index on" : "index off";
            cds.SetIndexFieldNames(indexed ? "Name" : "");
            break;
        case 10:
            filtered = !filtered;
            what = filtered ? "filter on" : "filter off";
            cds.SetFilter("Status <> 2");
            cds.SetFiltered(filtered);
            break;
        default: {
            int n = 1 + pick(6);
            what = "buffers " + std::to_string(n);
            link.SetBufferCount(n);
            break;
        }
        }
        Check(std::to_string(step) + ": " + what);
        // A failed ASSERT inside Check returns from Check only, so the loop has to stop itself.
        if (HasFatalFailure()) return;
    }
}

} // namespace

// Long walks one way and the other through windows of several sizes: every step past the records a full
// list holds turns the whole list, many times over in each direction, and the window must show the
// records around the current one in order, with their bookmarks leading back to them, throughout; a
// change of the window's size in the middle of a walk keeps it whole.
TEST_F(BufferRingTest, LongWalksBothWaysKeepTheWindowInOrder) {
    // The index and filter stay off, so the expected order is simply 1 to 150 and each step's
    // record can be computed from the loop counter.
    for (int id = 1; id <= 150; ++id) {
        cds.AppendRecord({id, "n" + std::to_string(id), 0});
        model.push_back({id, "n" + std::to_string(id), 0});
    }
    for (int buffers : {2, 3, 7, 40}) {
        SCOPED_TRACE(buffers);
        link.SetBufferCount(buffers);
        cds.First();
        for (int step = 1; step < 150; ++step) {
            cds.Next();
            ASSERT_EQ(CurrentId(), step + 1);
            Check("next " + std::to_string(step));
            if (HasFatalFailure()) return;
            // Record 101 is current here, far from both ends, so growing by 3 has records to fetch
            // on either side and shrinking has to drop some while keeping the current one.
            if (step == 100) {
                link.SetBufferCount(buffers + 3);
                Check("grown");
                link.SetBufferCount(buffers);
                Check("shrunk");
                if (HasFatalFailure()) return;
            }
        }
        // The walk has ended on record 150; one more Next sets Eof without leaving it, so the
        // bookmark taken below belongs to 150.
        cds.Next();
        EXPECT_TRUE(cds.Eof());
        const TBookmark end = cds.GetBookmark();
        for (int step = 149; step >= 1; --step) {
            cds.Prior();
            ASSERT_EQ(CurrentId(), step);
            Check("prior " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
        cds.Prior();
        EXPECT_TRUE(cds.Bof());
        // Jumps across the whole list from record 1, so unless the window is rebuilt around record
        // 150 it would still show records near the start.
        cds.GotoBookmark(end);
        EXPECT_EQ(CurrentId(), 150);
        Check("back to the end");
    }
}
