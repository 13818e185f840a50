// Restructuring: what each kind of change rewrites, values carried and converted by field number, the
// data-lost callback's causes and answers, the losses that stop a restructure without a callback, and a
// duplicate found while an index is added.

#include <gtest/gtest.h>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"
#include "sample_table.h"

using namespace cursor_test;

namespace {

// One call of the data-lost callback. The equality operator lets a case compare the whole list of
// losses, with its order and its repeats, in a single EXPECT_EQ.
struct TLoss {
    Byte Cause;
    std::string Context;
    bool operator==(const TLoss& o) const { return Cause == o.Cause && Context == o.Context; }
};

// The test framework uses this to print a failed comparison. The cast to int matters because a
// Byte would otherwise be written as a raw character.
std::ostream& operator<<(std::ostream& out, const TLoss& loss) { return out << int(loss.Cause) << ":" << loss.Context; }

// Each case starts from a People table of five fields and six records whose file bytes are kept in
// `original`. The helpers take a new cursor for each step and delete it before they return, so a
// case sees what is stored in the table and not what an earlier cursor remembered.
class Restructure : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("People", true);
        TTableStructure structure = PeopleStructure(20);
        structure.Fields.push_back(MakeFieldDefinition(5, "Code", ntString, 0, 10));
        creator.CreateTable(structure, false, false);
        // NewCursor answers a reference, yet the caller ends the cursor's life, so each one taken
        // in these tests is deleted through its address.
        delete &creator;
        TDataCursor& cursor = use->NewCursor("People", true);
        cursor.OpenCursor();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        // Four of these read as integers. "abc" and "x9" do not, so records 2 and 4 are the ones
        // that lose their value when Code becomes an integer.
        const char* codes[] = {"12", "abc", "7", "x9", "40", "5"};
        for (Integer id = 1; id <= 6; ++id) {
            // The six names differ only in their last character. Cut to ten characters they all
            // become "A rather l", which the unique index case relies on.
            FillPerson(cursor, record.data(), id, "A rather long name " + IntToStr(id), id * 1.5);
            cursor.PutField(5, record.data(), codes[id - 1]);
            cursor.AppendRecord(record.data());
        }
        delete &cursor;
        // The snapshot is taken after the cursor is gone, so the files hold all that it wrote.
        original = TableImages(folder.Path(), "People");
    }
    void TearDown() override { use.reset(); }

    // The table's present structure, to be changed by a case.
    TTableStructure Current() {
        TDataCursor& cursor = use->NewCursor("People", true);
        cursor.OpenCursor();
        TTableStructure s;
        for (Integer p = 1; p <= cursor.FieldCount(); ++p)
            s.Fields.push_back(cursor.GetFieldDefinitionByPos(p));
        // The bound is inclusive because the index count leaves out slot 0. With a count of 1,
        // slots 0 and 1 are read and Indexes gets two entries.
        for (Integer slot = 0; slot <= cursor.GetIndexCount(); ++slot)
            s.Indexes.push_back(cursor.GetIndexDefinition(Byte(slot)));
        s.FullTextIndex = cursor.GetIndexDefinition(FullTextSlot);
        // With -1 no last value is dictated. The auto-increment case below shows the result: 6 for
        // a table whose highest ID is 6.
        s.LastAutoIncValue = -1;
        delete &cursor;
        return s;
    }
    // Runs the restructure with a callback that records each loss and answers as told.
    std::vector<TLoss> Alter(TTableStructure s, bool withCallback = true, bool stopAsking = false, bool keepOn = true) {
        TDataCursor& cursor = use->NewCursor("People", true);
        std::vector<TLoss> losses;
        if (withCallback)
            cursor.SetDataLostCallback(
                [&](void*, Byte cause, const AnsiString& context, bool& stop, bool& go) {
                    // The losses are captured by reference, so they are filled while AlterTable is
                    // still running.
                    losses.push_back({cause, context});
                    // A true answer here ends the questions but not the restructure. A false `go`
                    // on the next line ends the restructure itself.
                    stop = stopAsking;
                    go = keepOn;
                },
                nullptr);
        try {
            cursor.AlterTable(s, nullptr, true);
        } catch (...) {
            // The cursor is deleted on the error path too, so a case that expects an error can
            // read the files and open the table again afterwards.
            delete &cursor;
            throw;
        }
        delete &cursor;
        return losses;
    }
    // Reads one field of every record as text: "-" for a field without a value, strings as they
    // are, and anything else as a four-byte integer. It therefore suits only string and integer
    // columns.
    std::vector<std::string> Column(Integer position) {
        TDataCursor& cursor = use->NewCursor("People", true);
        cursor.OpenCursor();
        std::vector<std::string> values;
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        std::vector<Byte> value(600, 0);
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == ResultOK) {
            // Zeroing the buffer for each record keeps the tail of a longer earlier value from
            // showing up behind a shorter one.
            std::fill(value.begin(), value.end(), 0);
            if (!cursor.GetField(position, record.data(), value.data()))
                values.push_back("-");
            else if (field.DataType == ntString)
                values.push_back(reinterpret_cast<const char*>(value.data()));
            else {
                Integer n;
                std::memcpy(&n, value.data(), 4);
                values.push_back(std::to_string(n));
            }
        }
        delete &cursor;
        return values;
    }
    bool Sound() { return CheckTable(*use, "People", true); }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    std::map<std::string, std::string> original;
};

TEST_F(Restructure, ADescriptionAloneRewritesNeitherRecordsNorKeys) {
    TTableStructure s = Current();
    s.Fields[1].SetDescription("The pupil's name");
    s.Description = "Pupils";
    EXPECT_TRUE(Alter(s).empty());
    const auto after = TableImages(folder.Path(), "People");
    // With five fields this is 512 + 3840 = 4352. The bytes before that offset hold the changed
    // descriptions and may differ; from there on the file must be identical.
    const std::size_t definitions = 512 + 768 * 5;
    EXPECT_EQ(after.at(".dat").substr(definitions), original.at(".dat").substr(definitions));
    EXPECT_TRUE(after.at(".idx").substr(IndexFileHeaderSize) == original.at(".idx").substr(IndexFileHeaderSize));
    EXPECT_EQ(Current().Fields[1].GetDescription(), "The pupil's name");
    TDataCursor& cursor = use->NewCursor("People", true);
    EXPECT_EQ(cursor.GetDescription(), "Pupils");
    delete &cursor;
    EXPECT_TRUE(Sound());
}

TEST_F(Restructure, ValuesAreCarriedByNumberAndConverted) {
    // Losses are listed in the order the callback receives them, and Column is a position in the
    // new table. Turning Code into an integer reports cause 4 for "abc" and "x9" only, while
    // dropping it reports cause 3 for each of the six records.
    struct {
        const char* Name;
        std::function<void(TTableStructure&)> Change;
        std::vector<TLoss> Losses;
        Integer Column;
        std::vector<std::string> Values;
    } cases[] = {
        {"a shorter string is cut without a loss",
         [](TTableStructure& s) {
             s.Fields[1].DeclaredSize = 10;
             // Only the index in slot 0 stays, so the keys of slot 1 play no part in this case.
             s.Indexes.resize(1);
         },
         {},
         2,
         {"A rather l", "A rather l", "A rather l", "A rather l", "A rather l", "A rather l"}},
        {"texts that are no numbers are lost",
         [](TTableStructure& s) { s.Fields[4] = MakeFieldDefinition(5, "Code", ntInteger); },
         {{4, "Code"}, {4, "Code"}},
         5,
         {"12", "-", "7", "-", "40", "5"}},
        {"a dropped field is lost once per record",
         [](TTableStructure& s) { s.Fields.erase(s.Fields.begin() + 4); },
         {{3, "Code"}, {3, "Code"}, {3, "Code"}, {3, "Code"}, {3, "Code"}, {3, "Code"}},
         1,
         {"1", "2", "3", "4", "5", "6"}},
        {"fields moved and a new one added",
         [](TTableStructure& s) {
             // Code moves to position 4 but keeps its number 5. Reading column 4 must then give
             // the codes, which shows that values follow the field number and not the position.
             std::swap(s.Fields[3], s.Fields[4]);
             // No old field has this number, so there is nothing to carry over and nothing to
             // report as lost.
             s.Fields.push_back(MakeFieldDefinition(65535, "Added", ntInteger));
         },
         {},
         4,
         {"12", "abc", "7", "x9", "40", "5"}},
    };
    const auto start = original;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The database is closed before its files are replaced and made anew after, so nothing
        // held from the previous case is used with the restored bytes.
        use.reset();
        PutTableImages(folder.Path(), "People", start);
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TTableStructure s = Current();
        c.Change(s);
        EXPECT_EQ(Alter(s), c.Losses);
        EXPECT_EQ(Column(c.Column), c.Values);
        EXPECT_TRUE(Sound());
        EXPECT_FALSE(std::filesystem::exists(folder / "People.dbk"));
    }
}

TEST_F(Restructure, StopAskingAndAnsweringStop) {
    TTableStructure s = Current();
    s.Fields.erase(s.Fields.begin() + 4);
    // Dropping Code would report six losses. After the first answer the other five pass silently
    // and the field is still removed.
    EXPECT_EQ(Alter(s, true, true).size(), 1u); // asked once
    EXPECT_EQ(Current().Fields.size(), 4u);

    use.reset();
    PutTableImages(folder.Path(), "People", original);
    use = std::make_unique<TDatabaseUse>(folder.Path());
    // The structure has to be read again, because the one above has already lost its fifth field.
    s = Current();
    s.Fields[4] = MakeFieldDefinition(5, "Code", ntInteger);
    // The first record converts and the second, "abc", is the loss that gets the stop answer.
    // Alter returns without an error, and the files must equal the snapshot.
    EXPECT_EQ(Alter(s, true, false, false).size(), 1u);
    EXPECT_EQ(TableImages(folder.Path(), "People"), original);
}

// Without a callback every loss but a dropped field stops the restructure, with its error; the table stays
// as it was to the byte.
TEST_F(Restructure, WithoutACallbackLossesStop) {
    struct {
        const char* Name;
        std::function<void(TTableStructure&)> Change;
        Word Code;
    } cases[] = {
        {"a value that does not convert", [](TTableStructure& s) { s.Fields[4] = MakeFieldDefinition(5, "Code", ntInteger); },
         VANTOR_INVALIDFLDTYPE},
        {"a new unique index that two records break, on the rewrite",
         [](TTableStructure& s) {
             // All names become "A rather l", so making slot 1 unique gives a violation that
             // arises only from the shortened values.
             s.Fields[1].DeclaredSize = 10;
             s.Indexes[1].Unique = 1;
         },
         VANTOR_KEYVIOL},
        {"a new unique index that two records break",
         [](TTableStructure& s) {
             TIndexDefinition index{};
             index.SetName("ByHead");
             index.KeyFields[0] = 4; // Born: NULL in every record
             index.Unique = 1;
             s.Indexes.push_back(index);
         },
         VANTOR_KEYVIOL},
        {"a required field left empty", [](TTableStructure& s) { s.Fields[3].Required = 1; }, VANTOR_REQDERR},
    };
    // The table is not restored between cases: each failed restructure must leave the files
    // unchanged, and the comparison at the end of the loop proves it before the next case starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableStructure s = Current();
        c.Change(s);
        EXPECT_EQ(CodeOf([&] { Alter(s, false); }), c.Code);
        EXPECT_EQ(TableImages(folder.Path(), "People"), original);
    }
    TTableStructure s = Current();
    s.Fields.erase(s.Fields.begin() + 4);
    // The list is empty simply because no callback was set. That the restructure went through is
    // shown by the field count that follows.
    EXPECT_TRUE(Alter(s, false).empty());
    EXPECT_EQ(Current().Fields.size(), 4u);
}

TEST_F(Restructure, AnAddedIndexIsBuiltAndItsDuplicatesLeaveEveryIndex) {
    TTableStructure s = Current();
    TIndexDefinition index{};
    index.SetName("ByAmountBand");
    index.KeyFields[0] = fBorn; // NULL everywhere: every record after the first is a duplicate
    index.Unique = 1;
    s.Indexes.push_back(index);
    const std::vector<TLoss> losses = Alter(s);
    // Empty keys count as equal, so the first record stays and the other five are each reported
    // with cause 1 and the index's name.
    EXPECT_EQ(losses, std::vector<TLoss>(5, {1, "ByAmountBand"}));
    TDataCursor& cursor = use->NewCursor("People", true);
    cursor.OpenCursor();
    // The duplicates leave the table itself and not just the new index: of six records one
    // remains.
    EXPECT_EQ(cursor.GetRecordCount(), 1);
    EXPECT_EQ(cursor.GetIndexCount(), 2);
    EXPECT_TRUE(cursor.VerifyIndexes());
    delete &cursor;
    EXPECT_TRUE(Sound());
    EXPECT_TRUE(std::filesystem::exists(folder / "People.ibk") == false);
}

TEST_F(Restructure, AutoIncrementAndItsLastValue) {
    TTableStructure s = Current();
    // The field becomes auto-increment over IDs 1 to 6 that already exist, and those values must
    // not be renumbered or lost.
    s.Fields[0] = MakeFieldDefinition(1, "ID", ntInteger, sbAutoInc);
    s.LastAutoIncValue = -1;
    EXPECT_TRUE(Alter(s).empty());
    TDataCursor& cursor = use->NewCursor("People", true);
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetLastAutoIncID(), 6);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
    cursor.InitRecord(record.data());
    // The ID is left unset, so AppendRecord has to supply it. It puts the new number, 6 + 1 = 7,
    // into the caller's buffer, where the check below reads it.
    cursor.PutField(fName, record.data(), "new");
    cursor.AppendRecord(record.data());
    EXPECT_EQ(IDOf(cursor, record.data()), 7);
    delete &cursor;
    s = Current();
    // An explicit last value replaces the one the table has reached, here 100 in place of 7.
    s.LastAutoIncValue = 100;
    s.Fields[1].SetDescription("changed");
    EXPECT_TRUE(Alter(s).empty());
    TDataCursor& again = use->NewCursor("People", true);
    EXPECT_EQ(again.GetLastAutoIncID(), 100);
    delete &again;
    EXPECT_TRUE(Sound());
}

} // namespace
