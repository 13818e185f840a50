// The join reader against a model: small random tables (duplicates, NULLs, deleted records) chained with
// inner, left outer and cartesian joins are read forwards and backwards as nested loops, and give the
// rows a brute-force model gives under the engine's two-valued logic (NULL = NULL is true).

#include <optional>
#include <random>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

struct TRow {
    Integer ID;
    std::optional<Integer> K;
    Integer F;
};

// A table of ID, K (join key, NULL at times) and F (a flag), with some records deleted.
// With indexed, K has a secondary index, so that join filters on it are served by the index, and ID a
// unique one, so that a join on ID looks its record up by the key.
std::vector<TRow> MakeTable(TDataDirectory& database, const std::string& name, std::mt19937& random,
                            bool indexed) {
    TTableStructure structure;
    structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "K", ntInteger),
                        MakeFieldDefinition(3, "F", ntInteger)};
    if (indexed) {
        structure.Indexes.resize(3);
        structure.Indexes[1].SetName("ByK");
        structure.Indexes[1].KeyFields[0] = 2;
        structure.Indexes[2].SetName("ByID");
        structure.Indexes[2].KeyFields[0] = 1;
        structure.Indexes[2].Unique = 1;
    }
    auto& cursor = *new TDataCursor(database);
    cursor.SetTableName(name);
    cursor.Exclusive = true;
    cursor.CreateTable(structure);
    std::vector<Byte> record(size_t(cursor.RecordSize()));
    int count = int(random() % 13);
    std::vector<TRow> rows;
    for (int i = 0; i < count; ++i) {
        TRow row{i + 1, std::nullopt, Integer(random() % 2)};
        if (random() % 4 != 0) row.K = Integer(random() % 4);
        cursor.InitRecord(record.data());
        cursor.PutField(1, record.data(), &row.ID);
        cursor.PutField(2, record.data(), row.K ? &*row.K : nullptr);
        cursor.PutField(3, record.data(), &row.F);
        cursor.AppendRecord(record.data());
        rows.push_back(row);
    }
    // Some records are deleted again; the model keeps the rows whose records remain.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == ResultOK)
        if (random() % 5 == 0) cursor.DeleteRecord(record.data());
    std::vector<TRow> kept;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == ResultOK) {
        Integer id = 0;
        cursor.GetField(1, record.data(), &id);
        kept.push_back(rows[size_t(id - 1)]);
    }
    delete &cursor;
    return kept;
}

bool Equal(const std::optional<Integer>& a, const std::optional<Integer>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// One join of the chain: the type and the condition between the driving row and the joined row.
struct TChainJoin {
    TJoinType Type;
    std::function<bool(const TRow&, const TRow&)> Matches;
};

using TResultRow = std::vector<Integer>; // the IDs of A, B, C; 0 for a table without a current record

std::vector<TResultRow> ModelRows(const std::vector<std::vector<TRow>>& tables, const std::vector<TChainJoin>& joins,
                                  size_t level, const TRow* driving) {
    std::vector<TResultRow> rows;
    for (const TRow& row : tables[level]) {
        if (level > 0 && !joins[level - 1].Matches(*driving, row)) continue;
        if (level + 1 == tables.size()) {
            rows.push_back({row.ID});
            continue;
        }
        std::vector<TResultRow> below = ModelRows(tables, joins, level + 1, &row);
        if (below.empty() && joins[level].Type == jtLeftOuter) below.push_back(TResultRow(tables.size() - level - 1, 0));
        for (TResultRow& b : below) {
            b.insert(b.begin(), row.ID);
            rows.push_back(b);
        }
    }
    return rows;
}

TResultRow CurrentRow(TDataQuery& query) {
    TResultRow row;
    for (TSourceTable* table : query.SourceTables) {
        Integer id = 0;
        if (!table->AtEnd && !table->AtBeginning) table->Cursor->GetField(1, table->CurrentRecord(), &id);
        row.push_back(id);
    }
    return row;
}

struct TJoinCase {
    const char* Text;
    std::vector<TChainJoin> Joins;
};

TEST(SqlJoinReader, ReadsTheModelsRowsForwardsAndBackwards) {
    auto keys = [](const TRow& a, const TRow& b) { return Equal(a.K, b.K); };
    auto keysAndFlag = [](const TRow& a, const TRow& b) { return Equal(a.K, b.K) && b.F == 1; };
    auto keysNoFlag = [](const TRow& a, const TRow& b) { return Equal(a.K, b.K) && b.F == 0; };
    auto any = [](const TRow&, const TRow&) { return true; };
    auto keyToID = [](const TRow& a, const TRow& b) { return a.K && *a.K == b.ID; };
    const TJoinCase cases[] = {
        {"SELECT * FROM A JOIN B ON A.K = B.K", {{jtInner, keys}}},
        {"SELECT * FROM A LEFT OUTER JOIN B ON B.K = A.K", {{jtLeftOuter, keys}}},
        {"SELECT * FROM A, B", {{jtNone, any}}},
        {"SELECT * FROM A INNER JOIN B ON A.K = B.K INNER JOIN C ON C.K = B.K", {{jtInner, keys}, {jtInner, keys}}},
        {"SELECT * FROM A LEFT JOIN B ON A.K = B.K LEFT JOIN C ON B.K = C.K",
         {{jtLeftOuter, keys}, {jtLeftOuter, keys}}},
        {"SELECT * FROM A JOIN B ON A.K = B.K LEFT JOIN C ON B.K = C.K AND C.F = 1",
         {{jtInner, keys}, {jtLeftOuter, keysAndFlag}}},
        {"SELECT * FROM A LEFT JOIN B ON A.K = B.K AND B.F = 0 JOIN C ON B.K = C.K",
         {{jtLeftOuter, keysNoFlag}, {jtInner, keys}}},
        {"SELECT * FROM A LEFT JOIN B ON B.F = 1 AND A.K = B.K, C", {{jtLeftOuter, keysAndFlag}, {jtNone, any}}},
        {"SELECT * FROM A JOIN B ON A.K = B.ID", {{jtInner, keyToID}}},
        {"SELECT * FROM A LEFT JOIN B ON B.ID = A.K JOIN C ON B.K = C.ID", {{jtLeftOuter, keyToID}, {jtInner, keyToID}}},
        {"SELECT * FROM A JOIN B ON A.K = B.K LEFT JOIN C ON C.ID = B.K", {{jtInner, keys}, {jtLeftOuter, keyToID}}},
    };
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        TSqlDatabase db;
        bool indexed = round % 2 == 1;
        std::vector<std::vector<TRow>> tables = {MakeTable(*db.Database, "A", random, indexed),
                                                 MakeTable(*db.Database, "B", random, indexed),
                                                 MakeTable(*db.Database, "C", random, indexed)};
        for (const TJoinCase& c : cases) {
            std::vector<std::vector<TRow>> used(tables.begin(), tables.begin() + long(c.Joins.size() + 1));
            std::vector<TResultRow> expected = ModelRows(used, c.Joins, 0, nullptr);
            TQueryStatement& statement = db.NewStatement();
            OpenSourcesOnly(statement, c.Text);
            TDataQuery& query = *statement.Query();
            query.SetupDefaultJoins();
            query.SetupJoinExpressions(false);
            TSourceTable& master = *query.GetMasterSourceTable();
            std::vector<TResultRow> forwards, backwards;
            for (bool more = master.FirstRecordRead(); more; more = master.NextRecordRead())
                forwards.push_back(CurrentRow(query));
            for (bool more = master.LastRecordRead(); more; more = master.PriorRecordRead())
                backwards.insert(backwards.begin(), CurrentRow(query));
            // Every join with a condition reads its table through a filter of the table's cursor.
            for (TSourceTable* table : query.SourceTables)
                for (TJoin* join : table->Joins)
                    if (join->Condition) EXPECT_NE(join->FilterHandle, 0u) << c.Text;
            EXPECT_EQ(forwards, expected) << c.Text << " round " << round;
            EXPECT_EQ(backwards, expected) << c.Text << " round " << round;
            delete &statement;
        }
    }
}

} // namespace
} // namespace sqltest

namespace sqltest {
namespace {

// Memo columns take part in join conditions: as constants of the driving row in the joined cursor's
// filter, and in a scan expression the query evaluates itself.
TEST(SqlJoinReader, MemoColumnsJoinAndFilter) {
    TSqlDatabase db;
    auto makeTable = [&](const char* name, const std::vector<std::pair<Integer, const char*>>& rows) {
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "M", ntBlob, sbMemo)};
        auto& cursor = *new TDataCursor(*db.Database);
        cursor.SetTableName(name);
        cursor.Exclusive = true;
        cursor.CreateTable(structure);
        std::vector<Byte> record(size_t(cursor.RecordSize()));
        for (const auto& [id, text] : rows) {
            cursor.InitRecord(record.data());
            cursor.PutField(1, record.data(), &id);
            if (text) {
                cursor.OpenBlob(2, record.data(), BlobOpenReadWrite);
                cursor.PutBlob(2, record.data(), 0, text, Integer(std::strlen(text)));
            }
            cursor.AppendRecord(record.data());
            cursor.FreeAllBlobs(true);
        }
        delete &cursor;
    };
    makeTable("A", {{1, "apple"}, {2, "pear"}, {3, nullptr}});
    makeTable("N", {{10, "pear"}, {11, "apple"}, {12, "pear"}, {13, nullptr}, {14, "plum"}});
    auto rows = [&](const char* text, bool reduce) {
        TQueryStatement& statement = db.NewStatement();
        OpenSourcesOnly(statement, text);
        TDataQuery& query = *statement.Query();
        query.SetupDefaultJoins();
        if (!query.JoinExpressions.Empty()) query.SetupJoinExpressions(false);
        if (reduce)
            for (TSourceTable* table : query.SourceTables)
                table->ReduceJoins();
        std::vector<TResultRow> result;
        TSourceTable& master = *query.GetMasterSourceTable();
        for (bool more = master.FirstRecordRead(); more; more = master.NextRecordRead())
            result.push_back(CurrentRow(query));
        delete &statement;
        return result;
    };
    EXPECT_EQ(rows("SELECT * FROM A JOIN N ON A.M = N.M", false),
              (std::vector<TResultRow>{{1, 11}, {2, 10}, {2, 12}, {3, 13}}));
    // The whole condition of the left outer join moves to N's scan expression.
    EXPECT_EQ(rows("SELECT * FROM A LEFT JOIN N ON N.M = 'plum' AND A.ID = 2", true),
              (std::vector<TResultRow>{{1, 0}, {2, 14}, {3, 0}}));
}

} // namespace
} // namespace sqltest
