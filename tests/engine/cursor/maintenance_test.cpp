// Table maintenance: optimizing in an index's order with and without backups, copying (indexes, hidden and
// calculated fields, other databases), the header of a closed table, and the BLOB space statistics.

#include <gtest/gtest.h>

#include "cursor_support.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_token.h"
#include "platform/rtl/sysutils.h"
#include "engine/storage/table_switch.h"
#include "sample_table.h"

using namespace cursor_test;

namespace {

// Runs maintenance calls on a small sample table and compares the table files, record contents and
// reported figures with the rows remembered when it was made. Each test starts from a fresh
// folder, engine use and table, and addresses the table through exclusive cursors that it deletes
// itself. Rewritten and copied tables are then verified and read back through new cursors, so the
// checks rest on what was stored and not on the state of the cursor that did the work.
class Maintenance : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        rows = MakeSampleTable(*use, "Lessons", 40);
    }
    void TearDown() override { use.reset(); }

    // Members are destroyed in reverse order, so the folder, declared before the database use,
    // outlives it.
    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TSampleRows rows;
};

TEST_F(Maintenance, OptimizeRewritesInTheIndexOrderAndKeepsEveryRow) {
    struct {
        bool Suppress;
        // Backups is the expected outcome, the opposite of Suppress. The case that keeps backups
        // comes first, so the second also shows that none appear on a table already optimized
        // once.
        bool Backups;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Suppress ? "backups suppressed" : "backups kept");
        // Taken anew in each round, because the round before has rewritten the files.
        const auto before = TableImages(folder.Path(), "Lessons");
        use->Session->SetProgress(10);
        TDataCursor& cursor = use->NewCursor("Lessons", true);
        std::vector<Word> progress;
        cursor.SetProgressCallback([&](void*, Word percent) { progress.push_back(percent); }, nullptr);
        // With a step of 10 and 35 records, 3 written give 8 percent and no report, 4 give 11, and
        // the next report waits for at least 21: 7 give 20, 8 give 22. The closing 100 comes
        // although it is just 9 above 91. The return value is the number of records written.
        EXPECT_EQ(cursor.OptimizeTable("ByPupil", c.Suppress), Integer(rows.size()));
        // Each report at least a tenth above the one before, by the records written of 35.
        EXPECT_EQ(progress, (std::vector<Word>{11, 22, 34, 45, 57, 68, 80, 91, 100}));
        delete &cursor;
        for (const char* backup : {"Lessons.dbk", "Lessons.ibk", "Lessons.bbk"})
            EXPECT_EQ(std::filesystem::exists(folder / backup), c.Backups) << backup;
        if (c.Backups) {
            // The backup must be the old data file byte for byte, not a second rewrite.
            EXPECT_EQ(FileBytes(folder / "Lessons.dbk"), before.at(".dat"));
            // Left in place, these files would make the next case, which expects no backups, fail.
            std::filesystem::remove(folder / "Lessons.dbk");
            std::filesystem::remove(folder / "Lessons.ibk");
            std::filesystem::remove(folder / "Lessons.bbk");
        }
        EXPECT_TRUE(CheckTable(*use, "Lessons", true));
        EXPECT_EQ(ReadSampleTable(*use, "Lessons"), rows);
        // The physical order is now the pupils' order.
        TDataCursor& physical = use->NewCursor("Lessons", true);
        physical.OpenCursor();
        physical.SetIndexPos(PhysicalOrder);
        std::vector<Byte> record(std::size_t(physical.RecordSize()), 0);
        physical.SetToBegin();
        AnsiString last;
        Integer count = 0;
        while (physical.GetNextRecord(record.data()) == ResultOK) {
            char pupil[64] = {};
            physical.GetField(sPupil, record.data(), pupil);
            // Equal neighbours pass, as several records may share a pupil. The first comparison is
            // with an empty text, which sorts before or level with whatever is read.
            EXPECT_LE(CompareText(last, pupil), 0);
            last = pupil;
            ++count;
        }
        EXPECT_EQ(count, Integer(rows.size()));
        // Physical records used equal to the live rows means that the rewrite left no deleted
        // records behind.
        EXPECT_EQ(physical.GetPhysicalRecordsUsed(), Integer(rows.size()));
        delete &physical;
    }
}

TEST_F(Maintenance, OptimizingAnEmptyTableReportsOnce) {
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    cursor.OpenCursor();
    cursor.EmptyTable();
    EXPECT_EQ(cursor.GetRecordCount(), 0);
    cursor.CloseCursor();
    std::vector<Word> progress;
    cursor.SetProgressCallback([&](void*, Word percent) { progress.push_back(percent); }, nullptr);
    // With no records written there is no step to report, so the closing 100 is the single call
    // and the result is 0.
    EXPECT_EQ(cursor.OptimizeTable("", true), 0);
    EXPECT_EQ(progress, std::vector<Word>{100});
    delete &cursor;
    EXPECT_TRUE(CheckTable(*use, "Lessons", true));
}

TEST_F(Maintenance, CopyTakesFieldsByWhatTheyAreNotByPlace) {
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    cursor.OpenCursor();
    // A view of the table: the fee hidden in the middle, a calculated field at the end.
    std::vector<TFieldDefinition> mapped;
    for (Integer p = 1; p <= cursor.FieldCount(); ++p)
        mapped.push_back(cursor.GetFieldDefinitionByPos(p));
    // Positions count from 1 and the vector from 0, so this is field 3. Hiding it moves the fields
    // after it down one place in the copy: Number to 3, the memo to 4 and the calculated field to
    // 5.
    field_mapping::SetHidden(mapped[2], true);
    struct TFree {
        void operator()(TExpToken* token) const { FreeExpressionTokens(token); }
    };
    // The expression Fee * 2, built by hand as a multiplication token with a field on its left and
    // a constant on its right. The pointer owns the root, from which the two sides hang as raw
    // pointers.
    std::unique_ptr<TExpToken, TFree> twice(new TExpToken);
    twice->TokenType = etBINARY;
    twice->Operator = eoMUL;
    twice->DataType = ntFloat;
    twice->SetDataSize(8);
    for (TExpToken** side : {&twice->Left, &twice->Right}) {
        *side = new TExpToken;
        (*side)->DataType = ntFloat;
        (*side)->SetDataSize(8);
        (*side)->Parent = twice.get();
    }
    twice->Left->TokenType = etFIELD;
    twice->Left->FieldName = "Fee";
    // The fee's number in the table itself, so the expression can still use the field that the
    // view hides.
    twice->Left->FieldNumber = sFee;
    twice->Right->TokenType = etCONST;
    const double two = 2;
    // The constant is kept as raw bytes, so the double is copied into the 8 bytes set aside by
    // SetDataSize above.
    std::memcpy(twice->Right->Value(), &two, sizeof two);
    TFieldDefinition doubled = MakeFieldDefinition(6, "Twice", ntFloat);
    doubled.Calculated = 1;
    // The tree still belongs to the unique_ptr, which lives until after the cursor is deleted at
    // the end of the test.
    field_mapping::SetExpression(doubled, twice.get());
    mapped.push_back(doubled);
    cursor.SetFieldMapping(mapped);
    struct {
        const char* Name;
        bool Indexes;
        const char* Destination;
        Integer IndexCount;
    } cases[] = {{"with indexes", true, "", 1}, {"without indexes", false, "", 0}, {"into a folder", true, "", 1}};
    TTempFolder other;
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string destination = std::string(c.Name) == "into a folder" ? other.Path() : "";
        // The first two rounds write the same name in the same folder, so the second, which
        // expects no indexes, also shows that the earlier copy was replaced.
        cursor.CopyTable(destination, "Copied", c.Indexes);
        TDatabaseUse* where = use.get();
        std::unique_ptr<TDatabaseUse> second;
        if (!destination.empty()) {
            // A copy in the other folder is opened through a database use of its own. It is
            // declared before the copy's cursor and must outlive it.
            second = std::make_unique<TDatabaseUse>(other.Path());
            where = second.get();
        }
        TDataCursor& copy = where->NewCursor("Copied", true);
        copy.OpenCursor();
        // Stops the test here on a mismatch, since the reads below go by position.
        ASSERT_EQ(copy.FieldCount(), 5);
        EXPECT_EQ(copy.GetFieldDefinitionByPos(3).Name(), "Number");
        EXPECT_EQ(copy.GetFieldDefinitionByPos(5).Name(), "Twice");
        // The calculated field has become an ordinary one whose values are stored in the copy.
        EXPECT_FALSE(copy.GetFieldDefinitionByPos(5).Calculated);
        EXPECT_EQ(copy.GetIndexCount(), c.IndexCount);
        EXPECT_EQ(copy.GetRecordCount(), Integer(rows.size()));
        std::vector<Byte> record(std::size_t(copy.RecordSize()), 0);
        copy.SetToBegin();
        while (copy.GetNextRecord(record.data()) == ResultOK) {
            Integer id = 0, number = 0;
            double twice = 0;
            copy.GetField(1, record.data(), &id);
            copy.GetField(3, record.data(), &number);
            copy.GetField(5, record.data(), &twice);
            // Opening the BLOB gives its length, which sizes the text to read into. Each one is
            // freed before the buffer takes the next record.
            const Integer size = copy.OpenBlob(4, record.data(), BlobOpenRead);
            std::string memo(std::size_t(size), '\0');
            copy.GetBlob(4, record.data(), 0, memo.data(), size);
            copy.FreeBlob(4, record.data());
            EXPECT_EQ(number, rows.at(id).Number);
            // Doubling a binary floating-point number is exact, so plain equality will do.
            EXPECT_EQ(twice, rows.at(id).Fee * 2);
            EXPECT_EQ(memo, rows.at(id).Memo);
        }
        delete &copy;
        EXPECT_TRUE(CheckTable(*where, "Copied", true));
    }
    delete &cursor;
}

TEST_F(Maintenance, TheHeaderOfAClosedTable) {
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    TDataHeader header{};
    // Starts non-empty, so that the check below proves the call cleared it.
    AnsiString password = "x";
    cursor.GetDataHeader(header, password);
    // The header is packed as the file lays it out: its fields are compared as copies.
    EXPECT_EQ(Integer(header.RecordCount), Integer(rows.size()));
    EXPECT_EQ(Word(header.FieldCount), 5);
    EXPECT_TRUE(password.empty());
    EXPECT_FALSE(cursor.GetEncrypted());

    TTableStructure secret = PeopleStructure();
    secret.Encrypted = true;
    secret.Password = "open sesame";
    secret.Description = "Kept safe";
    TDataCursor& creator = use->NewCursor("Secret", true);
    creator.CreateTable(secret, false, false);
    delete &creator;
    // Makes the session forget its passwords, so that the next call meets the encrypted table
    // without one.
    use->Session->DeleteAllPasswords();
    TDataCursor& closed = use->NewCursor("Secret", true);
    EXPECT_EQ(CodeOf([&] { closed.GetDataHeader(header, password); }), VANTOR_NOTSUFFTABLERIGHTS);
    int asked = 0;
    // Returning true has the password tried again: the first answer is wrong and the second right,
    // hence two requests.
    use->Session->OnPasswordRequest = [&](TDataSession& session) {
        ++asked;
        session.AddPassword(asked == 1 ? "wrong" : "open sesame");
        return true;
    };
    EXPECT_EQ(closed.GetPassword(), "open sesame");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed.GetDescription(), "Kept safe");

    std::string bytes = FileBytes(folder / "Lessons.dat");
    // XOR with a non-zero value changes the byte whatever it held.
    bytes[12] ^= 0x55; // the signature
    // The temporary stream is closed at the end of this statement, so the changed bytes are in the
    // file before the header is read again.
    std::ofstream(folder / "Lessons.dat", std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(CodeOf([&] { cursor.GetDataHeader(header, password); }), VANTOR_BADSIGNATURE);
    delete &cursor;
    delete &closed;
}

TEST_F(Maintenance, BlobSpaceCountsTheBlocksOfEachValue) {
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    cursor.OpenCursor();
    Int64 expected = 0;
    // Rounds up to whole blocks of 64 bytes that hold 46 bytes of the value each: an empty memo
    // takes none, 46 bytes take 64, and 47 take 128.
    for (const auto& [id, row] : rows)
        expected += Int64((row.Memo.size() + 45) / 46) * 64;
    EXPECT_EQ(cursor.GetBlobSpaceUsed(), expected);
    delete &cursor;
}

} // namespace
