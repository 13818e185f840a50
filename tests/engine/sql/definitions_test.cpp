// Preparation of the table and index statements: the 768-byte field and index definitions they build,
// read back at their byte offsets by a reader of its own, and real tables created from them.

#include <cstring>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

// Reads a definition record as bytes, without the engine's structures.
class TRecordBytes {
public:
    // Keeps a pointer and copies nothing, so a reader is valid only while the query whose
    // definition slots it points into still exists.
    explicit TRecordBytes(const void* record) : fBytes(static_cast<const unsigned char*>(record)) {}
    int U8(int offset) const { return fBytes[offset]; }
    // The low byte comes first: bytes 14 and 00 (hex) read as 20, and FF FF as 65535. The shift
    // binds tighter than the OR, so no brackets are needed.
    int U16(int offset) const { return fBytes[offset] | fBytes[offset + 1] << 8; }
    // A length byte followed by the characters.
    std::string Text(int offset) const { return std::string(reinterpret_cast<const char*>(fBytes + offset + 1), fBytes[offset]); }

private:
    const unsigned char* fBytes;
};

// Tests either call Prepare and look into the resulting query, or call PrepareError and compare
// the message. GoogleTest builds a new fixture object for each test, so every test has its own db.
class SqlDefinitions : public ::testing::Test {
protected:
    // Parses and prepares; the statement stays for the checks.
    TDataQuery& Prepare(const std::string& text) {
        // fStatement follows the latest call. A query reference from an earlier Prepare belongs to
        // an earlier statement.
        fStatement = &db.NewStatement();
        fStatement->PrepareStatement(text);
        return *fStatement->Query();
    }
    // For statements that are meant to fail: ErrorOf runs the preparation and hands back the error
    // as text, so the statement is deleted here whatever the outcome.
    std::string PrepareError(const std::string& text) {
        TQueryStatement& statement = db.NewStatement();
        std::string error = ErrorOf([&] { statement.PrepareStatement(text); });
        delete &statement;
        return error;
    }
    // Field slots count from 1, so the first column is Field(q, 1). Index slots count from 0, and
    // slot 31 holds the full-text index.
    TRecordBytes Field(TDataQuery& q, int slot) { return TRecordBytes(&(*q.FieldDefinitions)[slot]); }
    TRecordBytes Index(TDataQuery& q, int slot) { return TRecordBytes(&(*q.IndexDefinitions)[slot]); }

    // Creates the table of a prepared CREATE TABLE from its definitions, as the executor hands them on.
    void CreateTable(TDataQuery& q) {
        // Fields go in from slot 1 upwards, so the definition of slot 1 becomes the first element
        // of structure.Fields.
        TTableStructure structure;
        structure.Description = q.Description;
        structure.IndexPageSize = q.IndexPageSize;
        structure.BlobBlockSize = q.BlobBlockSize;
        for (int i = 1; i <= q.FieldDefinitionCount; ++i)
            structure.Fields.push_back((*q.FieldDefinitions)[i]);
        // Cleared first so that the definition of slot i lands at position i. The loop includes
        // HighestIndexSlot, so a value of 0 still copies one index, that of slot 0.
        structure.Indexes.clear();
        for (int i = 0; i <= q.HighestIndexSlot; ++i)
            structure.Indexes.push_back((*q.IndexDefinitions)[i]);
        // The full-text index is handed over apart, because its slot lies beyond HighestIndexSlot
        // and the loop above does not reach it.
        structure.FullTextIndex = (*q.IndexDefinitions)[FullTextIndexSlot];
        q.ResultCursor->Exclusive = true;
        q.ResultCursor->CreateTable(structure, false, false);
    }
    void Create(const std::string& text) { CreateTable(Prepare(text)); }

    TSqlDatabase db;
    TQueryStatement* fStatement = nullptr;
};

// Column b carries nearly every attribute and the others show what is left unset. The offsets
// bound the texts: a name from 2 must end before the description at 63, which leaves a length byte
// and at most 60 characters; from 63 to 164 there is room for at most 100.
TEST_F(SqlDefinitions, ColumnsBecomeFieldDefinitionsAtTheirOffsets) {
    TDataQuery& q = Prepare("CREATE TABLE t (a INTEGER, b VARCHAR(20) DESCRIPTION 'Name' NOT NULL DEFAULT 'x' "
                            "MIN 'a' MAX 'z' CHARCASE UPPER COMPRESS 4, c DECIMAL(12,3), d BYTES(7))");
    ASSERT_EQ(q.FieldDefinitionCount, 4);
    TRecordBytes a = Field(q, 1), b = Field(q, 2), c = Field(q, 3), d = Field(q, 4);
    EXPECT_EQ(a.U16(0), 1);
    EXPECT_EQ(a.Text(2), "a");
    EXPECT_EQ(a.U8(164), ntInteger);
    // INTEGER declares no length and leaves 0 here, where VARCHAR(20) has 20 and BYTES(7) has 7.
    EXPECT_EQ(a.U16(166), 0);
    EXPECT_EQ(b.U16(0), 2);
    EXPECT_EQ(b.Text(2), "b");
    EXPECT_EQ(b.Text(63), "Name");
    EXPECT_EQ(b.U8(164), ntString);
    EXPECT_EQ(b.U16(166), 20);
    EXPECT_EQ(b.U8(174), 1);
    EXPECT_EQ(b.U8(175), fcUpperCase);
    EXPECT_EQ(b.Text(176), "a");
    EXPECT_EQ(b.Text(277), "z");
    EXPECT_EQ(b.Text(378), "x");
    EXPECT_EQ(b.U8(479), 4);
    EXPECT_EQ(b.U8(480), 0);
    EXPECT_EQ(c.U8(164), ntBCD);
    // DECIMAL(12,3) keeps its 3 decimals at 168, while the 12 does not appear as a declared size
    // at 166.
    EXPECT_EQ(c.U8(168), 3);
    EXPECT_EQ(c.U16(166), 0);
    EXPECT_EQ(d.U16(166), 7);
    // Each item keeps its field number.
    EXPECT_EQ(q.CreateFields[3]->FieldNumber, 4);
}

// Slot 0 goes to the first index item of the statement. In the third case the UNIQUE of column b
// comes before PRIMARY KEY (b, a), so slot 0 has the single field 2 and the highest slot is 1.
// Without an index item slot 0 is keyed on RecordID.
TEST_F(SqlDefinitions, IndexItemsFillTheSlotsInStatementOrder) {
    struct TCase {
        const char* Text;
        int Highest;
        std::vector<int> PrimaryFields; // 65535 RecordID, 65534 RecordHash
    } cases[] = {
        {"CREATE TABLE t (a INTEGER)", 0, {65535}},
        {"CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (RecordHash))", 0, {65534}},
        {"CREATE TABLE t (a INTEGER, b INTEGER UNIQUE, PRIMARY KEY (b, a))", 1, {2}},
        // The system names are tried right after the first column, so a second column of that name loses.
        {"CREATE TABLE t (a INTEGER, RecordID INTEGER, PRIMARY KEY (RECORDID))", 0, {65535}},
        {"CREATE TABLE t (RecordID INTEGER, a INTEGER, PRIMARY KEY (recordid))", 0, {1}},
    };
    for (const TCase& c : cases) {
        TDataQuery& q = Prepare(c.Text);
        EXPECT_EQ(q.HighestIndexSlot, c.Highest) << c.Text;
        TRecordBytes primary = Index(q, 0);
        // Stops the test on a wrong count, before key positions that may not be filled are read.
        // Key field j lies at 259 + 2 * j, so the second one is at 261.
        ASSERT_EQ(primary.U8(130), int(c.PrimaryFields.size())) << c.Text;
        for (size_t j = 0; j < c.PrimaryFields.size(); ++j)
            EXPECT_EQ(primary.U16(259 + 2 * int(j)), c.PrimaryFields[j]) << c.Text;
        // The full-text slot is named even though none of these statements has a TEXT INDEX.
        EXPECT_EQ(Index(q, 31).Text(0), "Sys Text");
    }
}

// The key arrays fit together by size: one direction byte per field from 131, and 131 + 128 = 259;
// then two bytes per field number from 259, and 259 + 2 * 128 = 515, the byte that follows them.
TEST_F(SqlDefinitions, IndexAttributesAndTheTextIndexAtTheirOffsets) {
    TDataQuery& q = Prepare("CREATE TABLE t (a INTEGER, b VARCHAR(10), c MEMO, "
                            "CONSTRAINT k UNIQUE NOCASE PRIMARY KEY (b, a DESC) COMPRESS TRAILBYTE NOKEYSTATS "
                            "TEXT INDEX (c, b))");
    TRecordBytes primary = Index(q, 0);
    EXPECT_EQ(primary.Text(0), "");
    EXPECT_EQ(primary.U8(126), 1);
    EXPECT_EQ(primary.U8(127), 1);
    EXPECT_EQ(primary.U8(128), 1);
    EXPECT_EQ(primary.U8(129), icTrailingByte);
    EXPECT_EQ(primary.U8(130), 2);
    // Directions follow the order of the key, not of the table: b ascends (0 at 131) and a
    // descends (1 at 132). The field numbers below are likewise 2, then 1.
    EXPECT_EQ(primary.U8(131), 0);
    EXPECT_EQ(primary.U8(132), 1);
    EXPECT_EQ(primary.U16(259), 2);
    EXPECT_EQ(primary.U16(261), 1);
    EXPECT_EQ(primary.U8(515), 1);
    // The text index takes none of the attributes written for the primary key: no flags at 126 to
    // 128, and icFull in place of the trailing-byte compression.
    TRecordBytes text = Index(q, 31);
    EXPECT_EQ(text.Text(0), "Sys Text");
    EXPECT_EQ(text.U8(128), 0);
    EXPECT_EQ(text.U8(127), 0);
    EXPECT_EQ(text.U8(126), 0);
    EXPECT_EQ(text.U8(129), icFull);
    EXPECT_EQ(text.U8(515), 1);
    EXPECT_EQ(text.U8(130), 2);
    EXPECT_EQ(text.U16(259), 3);
    EXPECT_EQ(text.U16(261), 2);
}

// A round trip: the prepared definitions create a table, a separate cursor opens it, and what that
// cursor reports is compared with what the statement asked for.
TEST_F(SqlDefinitions, CreatedTablesReadTheirDefinitionsBack) {
    TDataQuery& q = Prepare("CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL UNIQUE CHARCASE "
                            "LOWER, born DATE DEFAULT CURRENT_DATE, amount DECIMAL(10,2) MIN 0, notes MEMO "
                            "TEXT INDEX (notes, name) DESCRIPTION 'People')");
    CreateTable(q);
    TDataCursor& cursor = *new TDataCursor(*db.Database);
    cursor.SetTableName("people");
    cursor.OpenCursor();
    ASSERT_EQ(cursor.FieldCount(), q.FieldDefinitionCount);
    for (int i = 1; i <= cursor.FieldCount(); ++i) {
        const TFieldDefinition& made = cursor.GetFieldDefinitionByPos(i);
        const TFieldDefinition& asked = (*q.FieldDefinitions)[i];
        EXPECT_EQ(made.FieldNumber, asked.FieldNumber);
        EXPECT_EQ(made.Name(), asked.Name());
        EXPECT_EQ(made.DataType, asked.DataType);
        EXPECT_EQ(made.SubType, asked.SubType);
        EXPECT_EQ(made.DeclaredSize, asked.DeclaredSize);
        EXPECT_EQ(made.DeclaredDecimals, asked.DeclaredDecimals);
        EXPECT_EQ(made.Required, asked.Required);
        EXPECT_EQ(made.CharCase, asked.CharCase);
        EXPECT_EQ(made.DefaultValueText(), asked.DefaultValueText());
        EXPECT_EQ(made.MinValueText(), asked.MinValueText());
    }
    // The table has three indexes, but the count is 1: the primary index in slot 0 and the
    // full-text index in slot 31 are not included.
    ASSERT_EQ(cursor.GetIndexCount(), 1);
    for (int slot : {0, 1, 31}) {
        const TIndexDefinition& made = cursor.GetIndexDefinition(slot);
        const TIndexDefinition& asked = (*q.IndexDefinitions)[slot];
        EXPECT_EQ(made.Name(), asked.Name()) << slot;
        // The primary index is unique whatever the statement says.
        EXPECT_EQ(made.Unique, slot == 0 ? 1 : asked.Unique) << slot;
        EXPECT_EQ(made.CaseInsensitive, asked.CaseInsensitive) << slot;
        // Must hold before the loop below, which runs to made.FieldCount and indexes both key
        // arrays with it.
        ASSERT_EQ(made.FieldCount, asked.FieldCount) << slot;
        // Compared as copies: the key fields of the packed definition lie at odd addresses.
        for (int j = 0; j < made.FieldCount; ++j)
            EXPECT_EQ(Word(made.KeyFields[j]), Word(asked.KeyFields[j])) << slot;
    }
    EXPECT_EQ(cursor.Table()->DataFile().GetDescription(), "People");
    delete &cursor;
}

// The ALTER statements are prepared but not executed, so every block starts again from the tables
// created here: t with a, b and a key on a, and auto without a primary key.
TEST_F(SqlDefinitions, AlterTableWorksOnTheTablesDefinitions) {
    Create("CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY (a))");
    Create("CREATE TABLE auto (a INTEGER, b INTEGER)");
    {
        // A new column takes the next field number, whatever its place.
        TDataQuery& q = Prepare("ALTER TABLE t ADD c INTEGER AT 1, REDEFINE b bb VARCHAR(12) NOT NULL");
        ASSERT_EQ(q.FieldDefinitionCount, 3);
        EXPECT_EQ(Field(q, 1).Text(2), "c");
        // Fields 1 and 2 are taken, so c gets number 3 although it stands first. The renamed bb
        // keeps number 2 in the same way.
        EXPECT_EQ(Field(q, 1).U16(0), 3);
        EXPECT_EQ(Field(q, 2).Text(2), "a");
        EXPECT_EQ(Field(q, 3).Text(2), "bb");
        EXPECT_EQ(Field(q, 3).U16(0), 2);
        EXPECT_EQ(Field(q, 3).U16(166), 12);
        EXPECT_EQ(Field(q, 3).U8(174), 1);
        EXPECT_TRUE(q.RestructureNeeded);
        // Index keys refer to field numbers, not positions: the key still says 1, which is a,
        // although a has moved to the second slot.
        EXPECT_EQ(Index(q, 0).U16(259), 1);
        EXPECT_FALSE(q.ResultCursor->Active());
    }
    {
        // Column names match without regard to case, so A is the existing a and nothing is left to
        // change.
        TDataQuery& q = Prepare("ALTER TABLE t ADD IF NOT EXISTS A INTEGER");
        EXPECT_EQ(q.FieldDefinitionCount, 2);
        EXPECT_FALSE(q.RestructureNeeded);
    }
    {
        // A new description alone already calls for a restructure, with the columns kept as they
        // are.
        TDataQuery& q = Prepare("ALTER TABLE t DESCRIPTION 'd'");
        EXPECT_TRUE(q.RestructureNeeded);
        EXPECT_EQ(q.FieldDefinitionCount, 2);
        EXPECT_EQ(Field(q, 2).Text(2), "b");
    }
    {
        // IF EXISTS turns a missing table into a statement with nothing to do: no field
        // definitions and no restructure.
        TDataQuery& q = Prepare("ALTER TABLE IF EXISTS missing ADD a INTEGER");
        EXPECT_FALSE(q.RestructureNeeded);
        EXPECT_EQ(q.FieldDefinitionCount, 0);
    }
    {
        // The drop has to come before the ADD, which is refused while t has a primary key, as the
        // error cases below show. Column b moves to slot 1 but keeps number 2, and the new key
        // uses that number.
        TDataQuery& q = Prepare("ALTER TABLE t DROP a, DROP PRIMARY KEY, ADD PRIMARY KEY (b DESC)");
        ASSERT_EQ(q.FieldDefinitionCount, 1);
        EXPECT_EQ(Field(q, 1).Text(2), "b");
        EXPECT_EQ(Index(q, 0).U16(259), 2);
        EXPECT_EQ(Index(q, 0).U8(126), 1);
        EXPECT_EQ(Index(q, 0).U8(131), 1);
    }
    {
        // Accepted without a drop, since auto was created without a primary key.
        TDataQuery& q = Prepare("ALTER TABLE auto ADD PRIMARY KEY (b)");
        EXPECT_EQ(Index(q, 0).U16(259), 2);
        EXPECT_EQ(Index(q, 0).U8(130), 1);
    }
    {
        // Dropping the key does not empty slot 0: it goes back to one key field, 65535, the
        // RecordID.
        TDataQuery& q = Prepare("ALTER TABLE t DROP PRIMARY KEY");
        EXPECT_EQ(Index(q, 0).U8(130), 1);
        EXPECT_EQ(Index(q, 0).U16(259), 65535);
    }
    // The position in each message is line and column of the offending word: in the first case a
    // is character 19. ADD PRIMARY KEY (x) is refused at the ADD in column 15, before the unknown
    // x is looked at; with REDEFINE the same x is reported in column 37.
    struct TCase {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"ALTER TABLE t ADD a INTEGER", "11949: Duplicate a column not allowed in ALTER TABLE SQL statement (1, 19)"},
        {"ALTER TABLE t ADD PRIMARY KEY (b)",
         "11949: Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL statement (1, 15)"},
        {"ALTER TABLE t REDEFINE x INTEGER",
         "11949: Expected column name but instead found x in ALTER TABLE SQL statement (1, 24)"},
        {"ALTER TABLE t DROP x", "11949: Expected column name but instead found x in ALTER TABLE SQL statement (1, 20)"},
        {"ALTER TABLE t ADD PRIMARY KEY (x)",
         "11949: Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL statement (1, 15)"},
        {"ALTER TABLE t REDEFINE PRIMARY KEY (x)",
         "11949: Expected column name but instead found x in ALTER TABLE SQL statement (1, 37)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PrepareError(c.Text), c.Error) << c.Text;
    // The target cursor is closed again after an error, so the table opens exclusively.
    TDataCursor& cursor = *new TDataCursor(*db.Database);
    cursor.SetTableName("t");
    cursor.Exclusive = true;
    EXPECT_NO_THROW(cursor.OpenCursor());
    delete &cursor;
}

// The new index is built in slot 0 of the query's own definitions, not in a slot of the table. The
// key may mix columns with the system field RecordID, which again appears as 65535.
TEST_F(SqlDefinitions, CreateIndexLooksItsFieldsUpInTheTable) {
    Create("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    TDataQuery& q = Prepare("CREATE UNIQUE NOCASE INDEX ix ON t (b DESC, RecordID)");
    TRecordBytes index = Index(q, 0);
    EXPECT_EQ(index.Text(0), "ix");
    EXPECT_EQ(index.U8(128), 1);
    EXPECT_EQ(index.U8(127), 1);
    EXPECT_EQ(index.U8(130), 2);
    EXPECT_EQ(index.U16(259), 2);
    EXPECT_EQ(index.U16(261), 65535);
    EXPECT_EQ(index.U8(126), 1);
    EXPECT_FALSE(q.ResultCursor->Active());
    EXPECT_EQ(PrepareError("CREATE INDEX ix ON t (a, c)"),
              "11949: Expected column name but instead found c in CREATE INDEX SQL statement (1, 26)");
    // CREATE TABLE has no table to look in, so key names are checked against the columns of the
    // statement itself.
    EXPECT_EQ(PrepareError("CREATE TABLE u (a INTEGER, PRIMARY KEY (b))"),
              "11949: Expected column name but instead found b in CREATE TABLE SQL statement (1, 41)");
}

// The definition slots are fixed: 1,024 fields, 31 indexes besides the full-text one, 128 fields in an
// index. Larger statements are refused at the first item that does not fit, not written past the slots.
TEST_F(SqlDefinitions, StatementsLargerThanTheSlotsAreRefused) {
    // Leaves the bracket open so that the caller can add a key: columns(2, " UNIQUE") gives
    // "CREATE TABLE big (c1 SMALLINT UNIQUE, c2 SMALLINT UNIQUE".
    auto columns = [](int n, const std::string& extra) {
        std::string text = "CREATE TABLE big (";
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? ", c" : "c") + std::to_string(i) + " SMALLINT" + extra;
        return text;
    };
    // The expected column 15296 follows from the text: 18 characters before the first column,
    // 13229 for the 1,024 definitions (2989 digits and 10 other characters in each) and 2048 for
    // the separators make 15295, and c1025 starts right after.
    std::string error = PrepareError(columns(1025, "") + ")");
    // At the 1,025th column.
    EXPECT_EQ(error, "11949: Maximum number of columns (1024) exceeded in CREATE TABLE SQL statement (1, 15296)");
    // Each UNIQUE takes an index slot, so the 32nd column is the first without one. Just the first
    // 47 characters are compared, which leaves the position out.
    error = PrepareError(columns(32, " UNIQUE") + ")");
    EXPECT_EQ(error.substr(0, 47), "11949: Maximum number of indexes (31) exceeded ");
    std::string key = ", PRIMARY KEY (";
    for (int i = 1; i <= 129; ++i)
        key += (i > 1 ? ", c" : "c") + std::to_string(i);
    // 129 columns are well within the column limit, so the length of the key is what gets refused.
    error = PrepareError(columns(129, "") + key + "))");
    EXPECT_EQ(error.substr(0, 53), "11949: Maximum number of index columns (128) exceeded");
    // A table of 1,024 fields takes no further column.
    Create(columns(1024, "") + ")");
    error = PrepareError("ALTER TABLE big ADD extra INTEGER");
    EXPECT_EQ(error, "11949: Maximum number of columns (1024) exceeded in ALTER TABLE SQL statement (1, 21)");
    // Column c7 is already there, so IF NOT EXISTS adds nothing and the full table is no obstacle.
    EXPECT_EQ(PrepareError("ALTER TABLE big ADD IF NOT EXISTS c7 INTEGER"), "");
}

} // namespace
} // namespace sqltest
