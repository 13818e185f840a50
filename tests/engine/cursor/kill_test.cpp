// Operations that replace a table's files, killed at any moment in a child process: afterwards the table
// opens, verifies clean and is wholly the old one or wholly the new one, and no remains of the switch are
// left.

#include <gtest/gtest.h>

#include "kill_support.h"
#include "platform/rtl/sysutils.h"
#include "sample_table.h"

using namespace cursor_test;

namespace {

class Kills : public ::testing::Test {
protected:
    void SetUp() override {
        {
            TDatabaseUse use(folder.Path());
            rows = MakeSampleTable(use, "Lessons", 60);
        }
        original = TableImages(folder.Path(), "Lessons");
    }
    // The folder as it was before the operation.
    void Reset() {
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove(entry.path());
        PutTableImages(folder.Path(), "Lessons", original);
    }
    // Opens the table after the run: true when it holds the new files. It must verify clean, hold every
    // row, and leave no remains of a switch.
    bool Judge(const std::function<void(TDatabaseUse&)>& checkNew) {
        TDatabaseUse use(folder.Path());
        EXPECT_TRUE(use.Database->DataTableExists("Lessons", false, false));
        EXPECT_TRUE(SwitchRemains(folder.Path()).empty());
        const bool isNew = TableImages(folder.Path(), "Lessons") != original;
        EXPECT_TRUE(CheckTable(use, "Lessons", true));
        EXPECT_EQ(ReadSampleTable(use, "Lessons"), rows);
        if (isNew)
            checkNew(use);
        return isNew;
    }

    TTempFolder folder;
    TSampleRows rows;
    std::map<std::string, std::string> original;
};

TEST_F(Kills, Optimize) {
    KillEverywhere(
        folder.Path(), [&] { Reset(); },
        [](TDatabaseUse& use, const std::function<void()>& progress) {
            use.Session->SetProgress(100);
            TDataCursor& cursor = use.NewCursor("Lessons", true);
            cursor.SetProgressCallback([&](void*, Word) { progress(); }, nullptr);
            cursor.OptimizeTable("ByPupil", true);
        },
        [&](bool) {
            return Judge([](TDatabaseUse& use) {
                // The new table lies in the pupils' order.
                TDataCursor& cursor = use.NewCursor("Lessons", true);
                cursor.OpenCursor();
                cursor.SetIndexPos(PhysicalOrder);
                std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
                cursor.SetToBegin();
                std::string last;
                while (cursor.GetNextRecord(record.data()) == ResultOK) {
                    char pupil[64] = {};
                    cursor.GetField(sPupil, record.data(), pupil);
                    EXPECT_LE(CompareText(last, pupil), 0);
                    last = pupil;
                }
                delete &cursor;
            });
        });
}

// The structure of the sample table with one change, restructured in the child.
void RunAlter(TDatabaseUse& use, const std::function<void()>& progress, const std::function<void(TTableStructure&)>& change) {
    use.Session->SetProgress(100);
    TTableStructure s = SampleStructure();
    s.LastAutoIncValue = -1;
    change(s);
    TDataCursor& cursor = use.NewCursor("Lessons", true);
    cursor.SetProgressCallback([&](void*, Word) { progress(); }, nullptr);
    cursor.AlterTable(s);
    delete &cursor;
}

TEST_F(Kills, RestructureRewritingTheRecords) {
    KillEverywhere(
        folder.Path(), [&] { Reset(); },
        [](TDatabaseUse& use, const std::function<void()>& progress) {
            RunAlter(use, progress, [](TTableStructure& s) { s.Fields[sPupil - 1].DeclaredSize = 40; });
        },
        [&](bool) {
            return Judge([](TDatabaseUse& use) {
                TDataCursor& cursor = use.NewCursor("Lessons", true);
                cursor.OpenCursor();
                EXPECT_EQ(cursor.GetFieldDefinitionByPos(sPupil).DeclaredSize, 40);
                delete &cursor;
            });
        });
}

TEST_F(Kills, RestructureAddingAnIndex) {
    KillEverywhere(
        folder.Path(), [&] { Reset(); },
        [](TDatabaseUse& use, const std::function<void()>& progress) {
            RunAlter(use, progress, [](TTableStructure& s) {
                TIndexDefinition byFee{};
                byFee.SetName("ByFee");
                byFee.KeyFields[0] = sFee;
                s.Indexes.push_back(byFee);
            });
        },
        [&](bool) {
            return Judge([](TDatabaseUse& use) {
                TDataCursor& cursor = use.NewCursor("Lessons", true);
                cursor.OpenCursor();
                EXPECT_EQ(cursor.GetIndexCount(), 2);
                EXPECT_TRUE(cursor.VerifyIndexes());
                delete &cursor;
            });
        });
}

} // namespace
