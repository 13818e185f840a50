// The engine's SQL against SQLite: a seeded generator writes the same rows to both and runs the same
// queries on both in the subset both speak. SQLite is given the engine's two-valued logic in each
// comparison (NULL = NULL holds, a NULL text orders as the empty text), the engine's integer AVG and a
// multiset model of INTERSECT ALL and EXCEPT ALL; columns are always qualified; text compares
// case-sensitively on both sides. Every SELECT that can have a live result runs as one as well, and is
// read back in blocks by record number.

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

std::vector<std::string> SortedCopy(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

class TLite {
public:
    TLite() {
        sqlite3_open(":memory:", &fDb);
        Exec("PRAGMA case_sensitive_like = ON");
    }
    ~TLite() { sqlite3_close(fDb); }
    void Exec(const std::string& text) {
        char* error = nullptr;
        if (sqlite3_exec(fDb, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + message + " in " + text);
        }
    }
    std::vector<std::string> Rows(const std::string& text) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(fDb, text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(fDb) + " in " + text);
        std::vector<std::string> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i) row += "|";
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL:
                    row += "NULL";
                    break;
                case SQLITE_INTEGER:
                    row += std::to_string(sqlite3_column_int64(statement, i));
                    break;
                default:
                    row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    break;
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* fDb = nullptr;
};

// One condition in both dialects.
struct TCond {
    std::string Engine, Lite;
};

// A column of the generator's tables.
struct TColumn {
    std::string Name;
    bool Text;
};

// Texts with the characters that lie between the capitals and the small letters ([ ^ _ `): their order
// depends on the case they are folded to ('a_b' < 'ab', 'A_B' > 'AB').
const char* const Words[] = {"a", "ab", "Ab", "b", "ba", "B", "c", "abc", "a_b", "A_B", "a^", "A[b", "`"};
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);

class TGenerator {
public:
    explicit TGenerator(unsigned seed) : fRandom(seed) {}
    int Pick(int n) { return int(fRandom() % unsigned(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    std::string Int() { return std::to_string(Pick(8) - 1); }
    std::string Word() { return std::string("'") + Words[Pick(WordCount)] + "'"; }

    // A comparison of a column with a value or another column.
    TCond Compare(const std::string& table, const std::vector<TColumn>& columns,
                  const std::vector<std::pair<std::string, std::vector<TColumn>>>& others) {
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const TColumn& column = columns[size_t(Pick(int(columns.size())))];
        std::string x = table + "." + column.Name;
        std::string op = ops[Pick(6)];
        int kind = Pick(10);
        if (kind == 0) {
            bool is = Chance(50);
            return {x + (is ? " IS NULL" : " IS NOT NULL"), "(" + x + (is ? " IS NULL)" : " IS NOT NULL)")};
        }
        if (kind == 1 && !column.Text) {
            std::string low = Int(), high = std::to_string(Pick(8) + 2);
            return {x + " BETWEEN " + low + " AND " + high,
                    "COALESCE(" + x + " BETWEEN " + low + " AND " + high + ", 0)"};
        }
        if (kind == 2) {
            std::string list = column.Text ? Word() + ", " + Word() : Int() + ", " + Int() + ", " + Int();
            return {x + " IN (" + list + ")", "COALESCE(" + x + " IN (" + list + "), 0)"};
        }
        if (kind == 1 && column.Text) return Folded(x);
        if (kind == 3 && column.Text) {
            std::string pattern = std::string("'") + Words[Pick(WordCount)] + (Chance(50) ? "%'" : "_'");
            return {x + " LIKE " + pattern, "COALESCE(" + x + " LIKE " + pattern + ", 0)"};
        }
        std::string y;
        bool yColumn = false;
        if (kind >= 8) {
            // Another column of the same kind, of this table or of another one.
            std::vector<std::string> candidates;
            for (const TColumn& other : columns)
                if (other.Text == column.Text) candidates.push_back(table + "." + other.Name);
            for (const auto& [name, list] : others)
                for (const TColumn& other : list)
                    if (other.Text == column.Text) candidates.push_back(name + "." + other.Name);
            y = candidates[size_t(Pick(int(candidates.size())))];
            yColumn = true;
        } else {
            y = column.Text ? Word() : Int();
        }
        return Comparison(x, op, y, column.Text, yColumn);
    }

    // Both sides folded to one case (which a case-insensitive index may answer): ordered, equal, or
    // BETWEEN; NULL orders as the empty text, also between the bounds.
    TCond Folded(const std::string& x) {
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const std::string fold = Chance(50) ? "LOWER" : "UPPER";
        const std::string folded = fold + "(" + x + ")";
        auto word = [&] { return fold + "(" + Word() + ")"; };
        if (Chance(20)) {
            const std::string low = word(), high = word();
            const std::string between = "(COALESCE(" + folded + ", '') >= " + low + " AND COALESCE(" + folded +
                                        ", '') <= " + high + ")";
            if (Chance(50)) return {folded + " BETWEEN " + low + " AND " + high, between};
            return {folded + " NOT BETWEEN " + low + " AND " + high, "NOT " + between};
        }
        const std::string op = ops[Pick(6)];
        const std::string y = word();
        if (op != "=" && op != "<>" && Chance(30)) {
            // The constant on the left: the engine turns the comparison around.
            const std::string mirrored = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : "<=";
            return {y + " " + mirrored + " " + folded, "(" + y + " " + mirrored + " COALESCE(" + folded + ", ''))"};
        }
        return Comparison(folded, op, y, true, false);
    }

    static TCond Comparison(const std::string& x, const std::string& op, const std::string& y, bool text,
                            bool yColumn) {
        std::string engine = x + " " + op + " " + y;
        if (op == "=") return {engine, "(" + x + " IS " + y + ")"};
        if (op == "<>") return {engine, "(" + x + " IS NOT " + y + ")"};
        if (text)
            return {engine,
                    "(COALESCE(" + x + ", '') " + op + " " + (yColumn ? "COALESCE(" + y + ", '')" : y) + ")"};
        if ((op == "<=" || op == ">=") && yColumn)
            return {engine, "(CASE WHEN " + x + " IS NULL AND " + y + " IS NULL THEN 1 ELSE COALESCE(" + x +
                                " " + op + " " + y + ", 0) END)"};
        return {engine, "COALESCE(" + x + " " + op + " " + y + ", 0)"};
    }

    TCond Condition(int depth, const std::string& table, const std::vector<TColumn>& columns,
                    const std::vector<std::pair<std::string, std::vector<TColumn>>>& others = {}) {
        int kind = depth > 0 ? Pick(10) : 0;
        if (kind < 5) {
            // Mostly conditions on this table, at times on another one.
            if (!others.empty() && Chance(30)) {
                const auto& [name, list] = others[size_t(Pick(int(others.size())))];
                return Compare(name, list, {});
            }
            return Compare(table, columns, others);
        }
        if (kind == 9) {
            TCond inner = Condition(depth - 1, table, columns, others);
            return {"NOT (" + inner.Engine + ")", "NOT (" + inner.Lite + ")"};
        }
        TCond left = Condition(depth - 1, table, columns, others);
        TCond right = Condition(depth - 1, table, columns, others);
        std::string op = kind < 8 ? " AND " : " OR ";
        return {"(" + left.Engine + op + right.Engine + ")", "(" + left.Lite + op + right.Lite + ")"};
    }

private:
    std::mt19937 fRandom;
};

const std::vector<TColumn> ColumnsA = {{"ID", false}, {"K", false}, {"V", false}, {"S", true}};
const std::vector<TColumn> ColumnsB = {{"ID", false}, {"K", false}, {"W", false}, {"T", true}};
const std::vector<TColumn> ColumnsC = {{"ID", false}, {"K", false}, {"S", true}};

// The same tables on both sides.
class TWorld {
public:
    explicit TWorld(unsigned seed) { Fill(seed); }

    // Tables a, b and c with 0 to 50 rows each (NULLs, duplicates), on both sides; which columns are indexed
    // changes with the seed.
    void Fill(unsigned seed) {
        TGenerator g(seed);
        struct TTable {
            const char* Name;
            const std::vector<TColumn>* Columns;
        } tables[] = {{"a", &ColumnsA}, {"b", &ColumnsB}, {"c", &ColumnsC}};
        for (const TTable& table : tables) {
            std::string columns, liteColumns;
            for (const TColumn& column : *table.Columns) {
                columns += std::string(columns.empty() ? "" : ", ") + column.Name +
                           (column.Text ? " VARCHAR(8)" : " INTEGER");
                liteColumns += std::string(liteColumns.empty() ? "" : ", ") + column.Name +
                               (column.Text ? " TEXT" : " INTEGER");
            }
            bool keyed = std::string(table.Name) != "c";
            sql.Run(std::string("CREATE TABLE ") + table.Name + " (" + columns +
                    (keyed ? ", PRIMARY KEY (ID))" : ")"));
            lite.Exec(std::string("CREATE TABLE ") + table.Name + " (" + liteColumns + ")");
            if (keyed && g.Chance(70))
                sql.Run(std::string("CREATE INDEX ") + table.Name + "K ON " + table.Name + " (K)");
            if (table.Columns->back().Text && g.Chance(50)) {
                std::string text = table.Columns->back().Name;
                sql.Run(std::string("CREATE INDEX ") + table.Name + text + " ON " + table.Name + " (" + text +
                        ")");
            }
            int rows = g.Pick(51);
            for (int i = 1; i <= rows; ++i) {
                std::string values = std::to_string(i);
                for (size_t c = 1; c < table.Columns->size(); ++c) {
                    const TColumn& column = (*table.Columns)[c];
                    values += ", ";
                    if (g.Chance(15))
                        values += "NULL";
                    else
                        values += column.Text ? g.Word()
                                              : std::to_string(g.Pick(6) + (column.Name == "K" ? 0 : -3));
                }
                std::string insert = std::string("INSERT INTO ") + table.Name + " VALUES (" + values + ")";
                sql.Run(insert);
                lite.Exec(insert);
            }
            // A case-insensitive index, made over the rows there are.
            if (table.Columns->back().Text && g.Chance(60)) {
                std::string text = table.Columns->back().Name;
                sql.Run(std::string("CREATE NOCASE INDEX ") + table.Name + text + "Folded ON " + table.Name +
                        " (" + text + ")");
            }
        }
    }

    // The same query on both sides; ordered compares lists, otherwise multisets. A SELECT that can have a
    // live result is run as one too: its rows are the canned result's and the reference's, and each block
    // of them read by record number starts with the row of that number.
    void Same(const std::string& engineText, const std::string& liteText, bool ordered = false) {
        std::vector<std::string> theirs = lite.Rows(liteText);
        if (!ordered) theirs = SortedCopy(theirs);
        std::vector<std::string> mine, live;
        bool isLive = false;
        try {
            isLive = sql.Prepare(engineText, engineText.rfind("SELECT ", 0) == 0);
            if (isLive) {
                live = sql.Execute();
                ReadLiveInBlocks(engineText, live);
            }
        } catch (const EVANTOREngineError& e) {
            ADD_FAILURE() << engineText << " (live)\n  raised " << e.ErrorCode() << ": " << e.ErrorMessage();
            return;
        }
        try {
            mine = isLive ? sql.Run(engineText) : sql.Execute();
        } catch (const EVANTOREngineError& e) {
            ADD_FAILURE() << engineText << "\n  raised " << e.ErrorCode() << ": " << e.ErrorMessage();
            return;
        }
        if (!ordered) mine = SortedCopy(mine);
        EXPECT_EQ(mine, theirs) << engineText << "\n  against " << liteText;
        Compared += theirs.size();
        if (!isLive) return;
        ++LiveResults;
        if (!ordered) live = SortedCopy(live);
        EXPECT_EQ(live, mine) << engineText << " (live against canned)";
        EXPECT_EQ(live, theirs) << engineText << " (live against the reference)";
    }
    void SameText(const std::string& text) { Same(text, text); }

    // The live result just run read back in blocks from every record number, each against the rows its
    // forward read gave.
    void ReadLiveInBlocks(const std::string& engineText, const std::vector<std::string>& forward) {
        TDataCursor& cursor = *sql.Statement().GetResultTable();
        const Integer count = Integer(forward.size());
        EXPECT_EQ(cursor.GetRecordCount(), count) << engineText << " (live)";
        for (Integer n = 1; n <= count + 1; ++n) {
            Word code = 0;
            const std::vector<std::string> block = BlockRows(cursor, n, BlockSize, &code);
            const auto from = forward.begin() + (n - 1);
            const std::vector<std::string> expected(from, from + std::min<Integer>(BlockSize, count - n + 1));
            EXPECT_EQ(block, expected) << engineText << " (live, block from " << n << ")";
            EXPECT_EQ(code, Integer(expected.size()) == BlockSize ? ResultOK : VANTOR_EOF)
                << engineText << " (live, block from " << n << ")";
        }
    }

    // Every row of both sides' table, in ID order.
    void SameTable(const char* table, const std::string& after) {
        std::string text = std::string("SELECT * FROM ") + table + " ORDER BY ID";
        EXPECT_EQ(sql.Run(text), lite.Rows(text)) << table << " after " << after;
    }

    TSqlDatabase db;
    TSqlRunner sql{db};
    TLite lite;
    size_t Compared = 0;
    size_t LiveResults = 0;
    static constexpr Integer BlockSize = 4;
};

constexpr unsigned Seeds = 5;

using TOthers = std::vector<std::pair<std::string, std::vector<TColumn>>>;

// Runs the body on fresh tables of every seed, with a generator of its own; the number of rows compared
// (and in live, when given, the number of live results compared).
template <class F> size_t EachSeed(unsigned salt, F body, size_t* live = nullptr) {
    size_t total = 0;
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
        SCOPED_TRACE(seed);
        TWorld w(seed);
        TGenerator g(seed * salt);
        body(w, g);
        total += w.Compared;
        if (live) *live += w.LiveResults;
    }
    return total;
}

// Also live: the table's rows through a filter, a range or both, with computed columns, and along an index
// the ORDER BY names.
TEST(SqlDifferential, FiltersOnIndexedAndPlainColumns) {
    size_t live = 0;
    size_t total = EachSeed(
        31,
        [](TWorld& w, TGenerator& g) {
            for (int i = 0; i < 25; ++i) {
                TCond c = g.Condition(3, "a", ColumnsA);
                w.Same("SELECT a.ID, a.K, a.V, a.S FROM a WHERE " + c.Engine,
                       "SELECT a.ID, a.K, a.V, a.S FROM a WHERE " + c.Lite);
                if (i % 5 == 0) {
                    w.Same("SELECT a.ID, a.K + a.V, UPPER(a.S) FROM a WHERE " + c.Engine,
                           "SELECT a.ID, a.K + a.V, UPPER(a.S) FROM a WHERE " + c.Lite);
                    w.Same("SELECT a.K, a.ID FROM a WHERE " + c.Engine + " ORDER BY a.K",
                           "SELECT a.K, a.ID FROM a WHERE " + c.Lite + " ORDER BY a.K");
                }
            }
        },
        &live);
    EXPECT_GT(total, 500u);
    EXPECT_GT(live, 100u);
}

TEST(SqlDifferential, InnerAndOuterJoins) {
    size_t total = EachSeed(37, [](TWorld& w, TGenerator& g) {
        for (int i = 0; i < 12; ++i) {
            TCond c = g.Condition(2, "a", ColumnsA, TOthers{{"b", ColumnsB}});
            TCond onExtra = g.Compare("b", ColumnsB, {});
            w.Same("SELECT a.ID, b.ID, b.W FROM a INNER JOIN b ON a.K = b.K WHERE " + c.Engine,
                   "SELECT a.ID, b.ID, b.W FROM a INNER JOIN b ON a.K IS b.K WHERE " + c.Lite);
            w.Same("SELECT a.ID, b.ID FROM a, b WHERE a.K = b.K AND " + c.Engine,
                   "SELECT a.ID, b.ID FROM a, b WHERE a.K IS b.K AND " + c.Lite);
            w.Same("SELECT a.ID, b.ID, b.T FROM a LEFT OUTER JOIN b ON a.K = b.K AND " + onExtra.Engine,
                   "SELECT a.ID, b.ID, b.T FROM a LEFT OUTER JOIN b ON a.K IS b.K AND " + onExtra.Lite);
            TCond onA = g.Compare("a", ColumnsA, {});
            w.Same("SELECT a.ID, b.ID FROM a LEFT OUTER JOIN b ON a.K = b.K WHERE " + onA.Engine,
                   "SELECT a.ID, b.ID FROM a LEFT OUTER JOIN b ON a.K IS b.K WHERE " + onA.Lite);
            w.Same("SELECT b.ID, a.ID FROM a RIGHT OUTER JOIN b ON a.K = b.K",
                   "SELECT b.ID, a.ID FROM b LEFT OUTER JOIN a ON a.K IS b.K");
            TCond cc = g.Condition(1, "c", ColumnsC);
            w.Same("SELECT a.ID, b.ID, c.ID FROM a, b, c WHERE a.K = b.K AND b.K = c.K AND " + cc.Engine,
                   "SELECT a.ID, b.ID, c.ID FROM a, b, c WHERE a.K IS b.K AND b.K IS c.K AND " + cc.Lite);
            // Joins on the joined table's unique key (looked up by the key), with conditions on both
            // tables, NULL driving values, and a second join hanging from the looked-up table.
            TCond onB = g.Condition(1, "b", ColumnsB);
            w.Same("SELECT a.ID, b.ID, b.W FROM a INNER JOIN b ON a.K = b.ID WHERE " + c.Engine,
                   "SELECT a.ID, b.ID, b.W FROM a INNER JOIN b ON a.K IS b.ID WHERE " + c.Lite);
            w.Same("SELECT a.ID, b.ID, b.T FROM a LEFT OUTER JOIN b ON a.V = b.ID WHERE " + onB.Engine,
                   "SELECT a.ID, b.ID, b.T FROM a LEFT OUTER JOIN b ON a.V IS b.ID WHERE " + onB.Lite);
            w.Same("SELECT a.ID, b.ID FROM a LEFT OUTER JOIN b ON a.K = b.ID AND " + onExtra.Engine,
                   "SELECT a.ID, b.ID FROM a LEFT OUTER JOIN b ON a.K IS b.ID AND " + onExtra.Lite);
            w.Same("SELECT c.ID, a.ID, b.ID FROM c INNER JOIN a ON c.K = a.ID INNER JOIN b ON a.K = b.ID WHERE " +
                       cc.Engine,
                   "SELECT c.ID, a.ID, b.ID FROM c INNER JOIN a ON c.K IS a.ID INNER JOIN b ON a.K IS b.ID WHERE " +
                       cc.Lite);
        }
    });
    EXPECT_GT(total, 1000u);
}

TEST(SqlDifferential, GroupingAggregatesAndHaving) {
    size_t total = EachSeed(41, [](TWorld& w, TGenerator& g) {
        for (int i = 0; i < 8; ++i) {
            TCond c = g.Condition(2, "a", ColumnsA);
            std::string having = std::to_string(g.Pick(4));
            w.Same("SELECT a.K, COUNT(*), COUNT(a.V), SUM(a.V), MIN(a.V), MAX(a.S), AVG(a.V) FROM a WHERE " +
                       c.Engine + " GROUP BY a.K",
                   "SELECT a.K, COUNT(*), COUNT(a.V), SUM(a.V), MIN(a.V), MAX(a.S), SUM(a.V) / COUNT(a.V) "
                   "FROM a "
                   "WHERE " +
                       c.Lite + " GROUP BY a.K");
            w.Same("SELECT a.S, COUNT(*), SUM(a.K) FROM a GROUP BY a.S HAVING COUNT(*) > " + having,
                   "SELECT a.S, COUNT(*), SUM(a.K) FROM a GROUP BY a.S HAVING COUNT(*) > " + having);
            w.Same("SELECT COUNT(*), SUM(a.V), MIN(a.K), MAX(a.K), MIN(a.S) FROM a WHERE " + c.Engine,
                   "SELECT COUNT(*), SUM(a.V), MIN(a.K), MAX(a.K), MIN(a.S) FROM a WHERE " + c.Lite);
            w.Same("SELECT MIN(a.K) FROM a WHERE " + c.Engine, "SELECT MIN(a.K) FROM a WHERE " + c.Lite);
            w.Same("SELECT COUNT(*) FROM a WHERE " + c.Engine, "SELECT COUNT(*) FROM a WHERE " + c.Lite);
            w.Same("SELECT b.K, COUNT(*), SUM(a.V) FROM a INNER JOIN b ON a.K = b.K GROUP BY b.K",
                   "SELECT b.K, COUNT(*), SUM(a.V) FROM a INNER JOIN b ON a.K IS b.K GROUP BY b.K");
            w.Same("SELECT a.K, SUM(a.V) + 1, COUNT(*) * 2 FROM a GROUP BY a.K",
                   "SELECT a.K, SUM(a.V) + 1, COUNT(*) * 2 FROM a GROUP BY a.K");
            // Ordered by an aggregate: a group's key in the result moves as its rows come.
            w.Same("SELECT a.K, COUNT(*), SUM(a.V) FROM a WHERE " + c.Engine +
                       " GROUP BY a.K ORDER BY 2 DESC, 3",
                   "SELECT a.K, COUNT(*), SUM(a.V) FROM a WHERE " + c.Lite +
                       " GROUP BY a.K ORDER BY 2 DESC, 3");
        }
        w.SameText("SELECT MAX(a.K) FROM a");
        w.SameText("SELECT MIN(a.S), MAX(a.S) FROM a");
    });
    EXPECT_GT(total, 200u);
}

TEST(SqlDifferential, DistinctOrderAndTop) {
    size_t total = EachSeed(43, [](TWorld& w, TGenerator& g) {
        for (int i = 0; i < 8; ++i) {
            TCond c = g.Condition(2, "a", ColumnsA);
            std::string n = std::to_string(g.Pick(6));
            w.Same("SELECT DISTINCT a.K, a.S FROM a WHERE " + c.Engine,
                   "SELECT DISTINCT a.K, a.S FROM a WHERE " + c.Lite);
            w.Same("SELECT DISTINCT b.T FROM b", "SELECT DISTINCT b.T FROM b");
            w.Same("SELECT a.ID, a.S FROM a WHERE " + c.Engine + " ORDER BY a.S, a.ID",
                   "SELECT a.ID, a.S FROM a WHERE " + c.Lite + " ORDER BY a.S, a.ID", true);
            w.Same("SELECT a.ID, a.V FROM a ORDER BY a.V DESC, a.ID",
                   "SELECT a.ID, a.V FROM a ORDER BY a.V DESC, a.ID", true);
            w.Same("SELECT a.ID, a.K FROM a WHERE " + c.Engine + " ORDER BY a.ID TOP " + n,
                   "SELECT a.ID, a.K FROM a WHERE " + c.Lite + " ORDER BY a.ID LIMIT " + n, true);
            w.Same("SELECT a.ID, a.V FROM a ORDER BY a.V, a.ID TOP " + n,
                   "SELECT a.ID, a.V FROM a ORDER BY a.V, a.ID LIMIT " + n, true);
            w.Same("SELECT a.ID, b.ID FROM a INNER JOIN b ON a.K = b.K ORDER BY a.ID, b.ID TOP " + n,
                   "SELECT a.ID, b.ID FROM a INNER JOIN b ON a.K IS b.K ORDER BY a.ID, b.ID LIMIT " + n,
                   true);
        }
    });
    EXPECT_GT(total, 500u);
}

// INTERSECT ALL and EXCEPT ALL against a multiset model of the two parts' rows.
std::vector<std::string> MultisetMerge(const std::vector<std::string>& left,
                                       const std::vector<std::string>& right, bool intersect) {
    std::map<std::string, int> counts;
    for (const std::string& row : right)
        ++counts[row];
    std::vector<std::string> result;
    for (const std::string& row : left) {
        int& count = counts[row];
        if (intersect == (count > 0)) result.push_back(row);
        if (count > 0) --count;
    }
    return result;
}

TEST(SqlDifferential, SetOperationsAndSubQueries) {
    size_t total = EachSeed(47, [](TWorld& w, TGenerator& g) {
        for (int i = 0; i < 8; ++i) {
            TCond ca = g.Condition(1, "a", ColumnsA);
            TCond cb = g.Condition(1, "b", ColumnsB);
            std::string left = "SELECT a.K, a.S FROM a WHERE ", right = "SELECT b.K, b.T FROM b WHERE ";
            for (const char* op : {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "})
                w.Same(left + ca.Engine + op + right + cb.Engine, left + ca.Lite + op + right + cb.Lite);
            std::vector<std::string> l = w.lite.Rows(left + ca.Lite), r = w.lite.Rows(right + cb.Lite);
            for (bool intersect : {true, false}) {
                std::string text =
                    left + ca.Engine + (intersect ? " INTERSECT ALL " : " EXCEPT ALL ") + right + cb.Engine;
                EXPECT_EQ(SortedCopy(w.sql.Run(text)), SortedCopy(MultisetMerge(l, r, intersect))) << text;
            }
            // Each INTERSECT keeps what matches its own query.
            TCond cc = g.Condition(1, "c", ColumnsC);
            std::string third = "SELECT c.K, c.S FROM c WHERE ";
            w.Same(left + ca.Engine + " INTERSECT " + right + cb.Engine + " INTERSECT " + third + cc.Engine,
                   left + ca.Lite + " INTERSECT " + right + cb.Lite + " INTERSECT " + third + cc.Lite);
            w.Same("SELECT a.K FROM a UNION ALL SELECT b.K FROM b UNION SELECT c.K FROM c",
                   "SELECT a.K FROM a UNION ALL SELECT b.K FROM b UNION SELECT c.K FROM c");
            w.Same("SELECT a.ID FROM a WHERE a.K IN (SELECT b.K FROM b WHERE " + cb.Engine + ")",
                   "SELECT a.ID FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.K IS a.K AND " + cb.Lite + ")");
            w.Same("SELECT a.ID FROM a WHERE " + ca.Engine + " AND a.S NOT IN (SELECT c.S FROM c)",
                   "SELECT a.ID FROM a WHERE " + ca.Lite +
                       " AND NOT EXISTS (SELECT 1 FROM c WHERE c.S IS a.S)");
        }
    });
    EXPECT_GT(total, 500u);
}

// Columns computed from a memo read its whole text and its NULL mark, live as canned.
TEST(SqlDifferential, ComputedColumnsOverAMemo) {
    size_t live = 0;
    EachSeed(
        61,
        [](TWorld& w, TGenerator& g) {
            w.sql.Run("CREATE TABLE m (ID INTEGER, K INTEGER, N MEMO, PRIMARY KEY (ID))");
            w.lite.Exec("CREATE TABLE m (ID INTEGER, K INTEGER, N TEXT)");
            if (g.Chance(50)) w.sql.Run("CREATE INDEX mK ON m (K)");
            const int rows = 1 + g.Pick(40);
            for (int i = 1; i <= rows; ++i) {
                const std::string insert = "INSERT INTO m VALUES (" + std::to_string(i) + ", " +
                                           (g.Chance(15) ? "NULL" : std::to_string(g.Pick(6))) + ", " +
                                           (g.Chance(20) ? "NULL" : g.Word()) + ")";
                w.sql.Run(insert);
                w.lite.Exec(insert);
            }
            const std::vector<TColumn> columns = {{"ID", false}, {"K", false}};
            for (int i = 0; i < 6; ++i) {
                TCond c = g.Condition(2, "m", columns);
                w.Same("SELECT m.ID, CAST(m.N AS VARCHAR(8)), m.N IS NULL, m.K FROM m WHERE " + c.Engine,
                       "SELECT m.ID, CAST(m.N AS TEXT), m.N IS NULL, m.K FROM m WHERE " + c.Lite);
                const std::string like = "m.N LIKE '" + std::string(1, char('a' + g.Pick(3))) + "%' AND ";
                w.Same("SELECT m.ID, UPPER(m.N), SUBSTRING(m.N FROM 1 FOR 1) FROM m WHERE " + like + c.Engine,
                       "SELECT m.ID, UPPER(m.N), SUBSTR(m.N, 1, 1) FROM m WHERE " + like + c.Lite);
            }
        },
        &live);
    EXPECT_GE(live, 25u);
}

TEST(SqlDifferential, UpdateDeleteAndInsertSelect) {
    EachSeed(53, [](TWorld& w, TGenerator& g) {
        for (int i = 0; i < 4; ++i) {
            TCond c = g.Condition(2, "a", ColumnsA);
            std::string update = "UPDATE a SET V = a.V + 1, S = 'z' WHERE ";
            w.sql.Run(update + c.Engine);
            w.lite.Exec(update + c.Lite);
            w.SameTable("a", update + c.Engine);
            // The walked index's key moves ahead of the walk.
            std::string move = "UPDATE a SET K = a.K + 2 WHERE a.K > ";
            std::string bound = g.Int();
            w.sql.Run(move + bound);
            w.lite.Exec(move + bound);
            w.SameTable("a", move + bound);
            TCond d = g.Condition(2, "b", ColumnsB);
            std::string remove = "DELETE FROM b WHERE ";
            w.sql.Run(remove + d.Engine);
            w.lite.Exec(remove + d.Lite);
            w.SameTable("b", remove + d.Engine);
            TCond e = g.Condition(1, "a", ColumnsA);
            std::string insert =
                "INSERT INTO c SELECT a.ID + " + std::to_string(1000 * (i + 1)) + ", a.K, a.S FROM a WHERE ";
            w.sql.Run(insert + e.Engine);
            w.lite.Exec(insert + e.Lite);
            w.SameTable("c", insert + e.Engine);
        }
    });
}

// Grouping over hundreds of rows of every number type, written in another order than their keys', with
// NULLs: a group's rows after its first add their values to the group straight from the source records,
// and a table read whole may be read in the order of its file. The floats are quarters, whose sums do not
// depend on the order of the rows.
TEST(SqlDifferential, GroupingOfEveryNumberTypeOverManyRows) {
    const std::vector<TColumn> columns = {{"ID", false}, {"K", false}, {"S", false}, {"T", true}};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        TWorld w(seed);
        TGenerator g(seed * 59);
        w.sql.Run("CREATE TABLE n (ID INTEGER, K SMALLINT, G INTEGER, S SMALLINT, L LARGEINT, F FLOAT, T VARCHAR(4), "
                  "PRIMARY KEY (ID))");
        w.lite.Exec("CREATE TABLE n (ID INTEGER, K INTEGER, G INTEGER, S INTEGER, L INTEGER, F REAL, T TEXT)");
        if (g.Chance(50)) w.sql.Run("CREATE INDEX nK ON n (K)");
        for (const char* text : {"CREATE TABLE m (ID INTEGER, K INTEGER, PRIMARY KEY (ID))",
                                 "INSERT INTO m VALUES (0, 7)", "INSERT INTO m VALUES (1, 8)",
                                 "INSERT INTO m VALUES (2, 7)"}) {
            w.sql.Run(text);
            w.lite.Exec(text);
        }
        std::vector<int> ids(400);
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = int(i) + 1;
        std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
        auto orNull = [&](const std::string& value) { return g.Chance(10) ? std::string("NULL") : value; };
        for (int id : ids) {
            std::string values = std::to_string(id) + ", " + orNull(std::to_string(g.Pick(6))) + ", " +
                                 std::to_string(g.Pick(3)) + ", " + orNull(std::to_string(g.Pick(101) - 50)) + ", " +
                                 orNull(std::to_string((Int64(g.Pick(2000)) - 1000) * 1000000007LL)) + ", " +
                                 orNull(std::to_string(g.Pick(801) - 400) + " / 4.0") + ", " + orNull(g.Word());
            std::string insert = "INSERT INTO n VALUES (" + values + ")";
            w.sql.Run(insert);
            w.lite.Exec(insert);
        }
        // SQLite writes a float as the engine's test runner does; AVG of integers divides as the engine.
        auto f = [](const std::string& value) {
            return "CASE WHEN " + value + " IS NULL THEN NULL ELSE printf('%.10g', " + value + ") END";
        };
        const std::string all = "COUNT(*), COUNT(n.S), SUM(n.S), MIN(n.S), MAX(n.S), AVG(n.S), SUM(n.L), MIN(n.L), "
                                "MAX(n.L), AVG(n.L), SUM(n.F), MIN(n.F), MAX(n.F), AVG(n.F)";
        const std::string allLite = "COUNT(*), COUNT(n.S), SUM(n.S), MIN(n.S), MAX(n.S), SUM(n.S) / COUNT(n.S), "
                                    "SUM(n.L), MIN(n.L), MAX(n.L), SUM(n.L) / COUNT(n.L), " +
                                    f("SUM(n.F)") + ", " + f("MIN(n.F)") + ", " + f("MAX(n.F)") + ", " +
                                    f("AVG(n.F)");
        // Without MIN and MAX of floats the rows of a table read whole come in the order of its file.
        const std::string sums = "COUNT(*), COUNT(n.L), SUM(n.S), MIN(n.S), MAX(n.L), AVG(n.S), SUM(n.F), AVG(n.F)";
        const std::string sumsLite = "COUNT(*), COUNT(n.L), SUM(n.S), MIN(n.S), MAX(n.L), SUM(n.S) / COUNT(n.S), " +
                                     f("SUM(n.F)") + ", " + f("AVG(n.F)");
        w.Same("SELECT n.K, " + all + " FROM n GROUP BY n.K", "SELECT n.K, " + allLite + " FROM n GROUP BY n.K");
        w.Same("SELECT n.K, n.G, " + sums + " FROM n GROUP BY n.K, n.G",
               "SELECT n.K, n.G, " + sumsLite + " FROM n GROUP BY n.K, n.G");
        w.Same("SELECT " + sums + " FROM n", "SELECT " + sumsLite + " FROM n");
        w.Same("SELECT n.K, n.G, " + all + " FROM n GROUP BY n.K, n.G",
               "SELECT n.K, n.G, " + allLite + " FROM n GROUP BY n.K, n.G");
        w.Same("SELECT n.T, " + all + " FROM n GROUP BY n.T", "SELECT n.T, " + allLite + " FROM n GROUP BY n.T");
        w.Same("SELECT " + all + " FROM n", "SELECT " + allLite + " FROM n");
        w.Same("SELECT COUNT(*), n.G, MAX(n.L) FROM n GROUP BY n.G", "SELECT COUNT(*), n.G, MAX(n.L) FROM n GROUP BY n.G");
        w.Same("SELECT n.K, SUM(n.S), COUNT(*) FROM n GROUP BY n.K HAVING COUNT(*) > 60",
               "SELECT n.K, SUM(n.S), COUNT(*) FROM n GROUP BY n.K HAVING COUNT(*) > 60");
        w.Same("SELECT m.K, COUNT(*), SUM(n.L), MAX(n.S), SUM(n.F) FROM n INNER JOIN m ON n.G = m.ID GROUP BY m.K",
               "SELECT m.K, COUNT(*), SUM(n.L), MAX(n.S), " + f("SUM(n.F)") +
                   " FROM n INNER JOIN m ON n.G IS m.ID GROUP BY m.K");
        for (int i = 0; i < 6; ++i) {
            TCond c = g.Condition(2, "n", columns);
            w.Same("SELECT n.K, " + all + " FROM n WHERE " + c.Engine + " GROUP BY n.K",
                   "SELECT n.K, " + allLite + " FROM n WHERE " + c.Lite + " GROUP BY n.K");
            w.Same("SELECT " + all + " FROM n WHERE " + c.Engine, "SELECT " + allLite + " FROM n WHERE " + c.Lite);
            w.Same("SELECT n.G, " + sums + " FROM n WHERE " + c.Engine + " GROUP BY n.G",
                   "SELECT n.G, " + sumsLite + " FROM n WHERE " + c.Lite + " GROUP BY n.G");
        }
        // Deleted rows leave free records among those a read in file order passes over; a key of an
        // INTEGER and a LARGEINT takes more than one word of 8 bytes.
        w.sql.Run("DELETE FROM n WHERE n.ID > 100 AND n.ID < 180");
        w.lite.Exec("DELETE FROM n WHERE n.ID > 100 AND n.ID < 180");
        w.Same("SELECT n.K, n.G, " + sums + " FROM n GROUP BY n.K, n.G",
               "SELECT n.K, n.G, " + sumsLite + " FROM n GROUP BY n.K, n.G");
        w.Same("SELECT n.G, n.L, COUNT(*), SUM(n.S), MIN(n.K) FROM n GROUP BY n.G, n.L",
               "SELECT n.G, n.L, COUNT(*), SUM(n.S), MIN(n.K) FROM n GROUP BY n.G, n.L");
        w.Same("SELECT " + sums + " FROM n", "SELECT " + sumsLite + " FROM n");
        EXPECT_GT(w.Compared, 50u);
    }
}

// Fixed cases on two small tables: CASE and IF in conditions built into filters, over one table and
// over a join, and a UNION after an INTERSECT.
TEST(SqlDifferential, CaseAndIfInConditionsAndUnionAfterIntersect) {
    TWorld w(1);
    for (const char* text : {"CREATE TABLE t (id INTEGER, a INTEGER, s VARCHAR(10), PRIMARY KEY (id))",
                             "INSERT INTO t VALUES (1, 2, 'x')", "INSERT INTO t VALUES (2, 7, 'zz')",
                             "CREATE TABLE u (id INTEGER, k INTEGER, PRIMARY KEY (id))",
                             "INSERT INTO u VALUES (1, 1)", "INSERT INTO u VALUES (2, 2)"}) {
        w.sql.Run(text);
        w.lite.Exec(text);
    }
    struct TCase {
        std::string Engine, Lite;
    } cases[] = {
        {"SELECT t.id FROM t WHERE t.id IN (1, 2) AND CASE WHEN t.a > 5 THEN 1 ELSE 0 END = 1", ""},
        {"SELECT t.id FROM t WHERE CASE WHEN t.a > 5 THEN t.s ELSE 'a' END > 'r' AND t.id > 0", ""},
        {"SELECT t.id FROM t WHERE CASE WHEN 1 IS NULL THEN t.s ELSE 'q' END > 'r'", ""},
        {"SELECT t.id FROM t WHERE CASE t.a WHEN 2 THEN 'y' WHEN 7 THEN t.s END = 'y'", ""},
        {"SELECT u.id FROM t INNER JOIN u ON (t.id = u.k) WHERE CASE WHEN u.id > t.a THEN 'x' ELSE t.s END = 'x'", ""},
        {"SELECT u.id FROM t INNER JOIN u ON (t.id = u.k) WHERE u.k >= IF(u.id > t.a THEN 1 ELSE t.a)",
         "SELECT u.id FROM t INNER JOIN u ON (t.id = u.k) WHERE u.k >= IIF(u.id > t.a, 1, t.a)"},
        {"SELECT t.id, u.id FROM t, u WHERE IF(t.a > u.k THEN t.id ELSE u.id) = 2 AND t.id >= 1",
         "SELECT t.id, u.id FROM t, u WHERE IIF(t.a > u.k, t.id, u.id) = 2 AND t.id >= 1"},
        {"SELECT t.s FROM t INTERSECT SELECT t.s FROM t UNION SELECT t.s FROM t", ""},
        {"SELECT t.s FROM t INTERSECT SELECT t.s FROM t WHERE t.id = 1 UNION SELECT t.s FROM t WHERE t.id = 1",
         ""},
    };
    for (const TCase& c : cases) {
        const std::string& lite = c.Lite.empty() ? c.Engine : c.Lite;
        w.Same(c.Engine, lite);
        // The same with a live result where the query can have one.
        std::vector<std::string> live;
        try {
            live = w.sql.Run(c.Engine, true);
        } catch (const EVANTOREngineError& e) {
            ADD_FAILURE() << c.Engine << " (live)\n  raised " << e.ErrorCode() << ": " << e.ErrorMessage();
            continue;
        }
        EXPECT_EQ(SortedCopy(live), SortedCopy(w.lite.Rows(lite))) << c.Engine << " (live)";
    }
}

// Results made inside a transaction are no part of it: a rollback after them still takes back what the
// transaction wrote, also when the session's private folder is the database's own.
TEST(SqlDifferential, ResultsInsideATransactionLeaveItToTheRollback) {
    TWorld w(2);
    for (const char* text : {"CREATE TABLE d1 (id INTEGER, a INTEGER, PRIMARY KEY (id))",
                             "INSERT INTO d1 VALUES (1, 5)"}) {
        w.sql.Run(text);
        w.lite.Exec(text);
    }
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        std::string id = commit ? "3" : "2";
        w.sql.Run("START TRANSACTION");
        w.lite.Exec("BEGIN");
        std::string insert = "INSERT INTO d1 (id, a) VALUES (" + id + ", 2)";
        w.sql.Run(insert);
        w.lite.Exec(insert);
        w.Same("SELECT d1.id, d1.a FROM d1 ORDER BY d1.a", "SELECT d1.id, d1.a FROM d1 ORDER BY d1.a", true);
        w.SameText("SELECT COUNT(*), SUM(d1.a) FROM d1");
        w.Same("SELECT d1.a, COUNT(*) FROM d1 GROUP BY d1.a", "SELECT d1.a, COUNT(*) FROM d1 GROUP BY d1.a");
        EXPECT_EQ(w.sql.Run("SELECT * FROM d1 WHERE d1.id = " + id, true).size(), 1u);
        EXPECT_TRUE(w.db.Database->InTransaction());
        const char* end = commit ? "COMMIT" : "ROLLBACK";
        EXPECT_EQ(w.sql.Error(end), "");
        w.lite.Exec(end);
        w.SameTable("d1", end);
        EXPECT_FALSE(w.db.Database->InTransaction());
    }
}

} // namespace
} // namespace sqltest

namespace sqltest {
namespace {

// Joins compared on folded text: a comparison of LOWER or UPPER of two tables' columns in a join keeps
// every row the comparison holds for, with every operator, after an empty first select of a UNION ALL,
// in a self join under two names and across two tables. The texts hold characters between the two
// alphabets ('_', '['), which order differently once folded to either case.
TEST(SqlDifferential, JoinsOnFoldedTextKeepTheirRows) {
    TWorld w(1);
    for (const char* text : {"CREATE TABLE t1 (id INTEGER, k INTEGER, s VARCHAR(12), PRIMARY KEY (id))",
                             "CREATE TABLE t3 (id INTEGER, a INTEGER, s VARCHAR(12))",
                             "CREATE TABLE t4 (id INTEGER, s VARCHAR(12))",
                             "INSERT INTO t3 (id, a, s) VALUES (38, 12, 'o''k')",
                             "INSERT INTO t4 (id, s) VALUES (1, 'O''K')", "INSERT INTO t4 (id, s) VALUES (2, 'b_')",
                             "INSERT INTO t4 (id, s) VALUES (3, 'B[')", "INSERT INTO t4 (id, s) VALUES (4, 'bA')",
                             "INSERT INTO t4 (id, s) VALUES (5, 'Ba')"}) {
        w.sql.Run(text);
        w.lite.Exec(text);
    }
    w.sql.Run("CREATE INDEX t1_s ON t1 (s)");
    w.sql.Run("CREATE INDEX t1_k ON t1 (k)");
    // The reduced statement that lost its row.
    w.SameText("SELECT 1 AS c0 FROM t1 AS a1 UNION ALL "
               "SELECT a2.id AS c0 FROM t3 a1, t3 a2 WHERE (LOWER(a1.s) >= LOWER(a2.s))");
    for (const char* op : {"=", "<>", "<", "<=", ">", ">="})
        for (const char* fold : {"LOWER", "UPPER"})
            for (const char* tables : {"t3 a1, t3 a2", "t4 a1, t4 a2", "t3 a1, t4 a2", "t4 a1 INNER JOIN t4 a2 ON"}) {
                const std::string f(fold), o(op), from(tables);
                const std::string condition = f + "(a1.s) " + o + " " + f + "(a2.s)";
                const bool on = from.find(" ON") != std::string::npos;
                const std::string select =
                    "SELECT a1.id, a2.id FROM " + from + (on ? " (" : " WHERE (") + condition + ")";
                w.SameText(select);
                w.SameText("SELECT 1, 1 FROM t1 UNION ALL " + select);
                // One side folded only.
                w.SameText("SELECT a1.id, a2.id FROM t4 a1, t4 a2 WHERE (a1.s " + o + " " + f + "(a2.s))");
            }
    EXPECT_GT(w.Compared, 100u);
}

// A zero and its negative are one value: negating or multiplying a zero gives the zero every other zero
// is, so UNION, DISTINCT, GROUP BY, INTERSECT and EXCEPT keep it once, and it reads back as 0.
TEST(SqlDifferential, AZeroAndItsNegativeAreOneValue) {
    TWorld w(1);
    // Money holds whole pounds here so that both sides print it alike.
    w.sql.Run("CREATE TABLE t2 (id INTEGER, k INTEGER, m MONEY, PRIMARY KEY (id))");
    w.lite.Exec("CREATE TABLE t2 (id INTEGER, k INTEGER, m INTEGER)");
    for (const char* text : {"INSERT INTO t2 (id, k, m) VALUES (1, 1, 0)", "INSERT INTO t2 (id, k, m) VALUES (2, NULL, 5)",
                             "INSERT INTO t2 (id, k, m) VALUES (3, 2, 0)"}) {
        w.sql.Run(text);
        w.lite.Exec(text);
    }
    for (const char* text :
         {"SELECT a1.m AS c0 FROM t2 a1 UNION SELECT (-a1.m) AS c0 FROM t2 a1 WHERE (a1.k IS NOT NULL)",
          "SELECT DISTINCT (-a1.m) FROM t2 a1", "SELECT DISTINCT a1.m * -1 FROM t2 a1",
          "SELECT a1.m FROM t2 a1 INTERSECT SELECT (-a1.m) FROM t2 a1",
          "SELECT a1.m FROM t2 a1 EXCEPT SELECT (-a1.m) FROM t2 a1",
          "SELECT a1.m * -1 AS n, COUNT(*) FROM t2 a1 GROUP BY n",
          "SELECT a1.id FROM t2 a1 WHERE a1.m = -a1.m"})
        w.SameText(text);

    // Floating-point columns alike, and a negative zero stored through an insert reads back as 0.
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE f (id INTEGER, x FLOAT, PRIMARY KEY (id))");
    sql.Run("INSERT INTO f (id, x) VALUES (1, 0)");
    sql.Run("INSERT INTO f (id, x) VALUES (2, -0.0)");
    sql.Run("INSERT INTO f (id, x) VALUES (3, 1.5)");
    sql.Run("INSERT INTO f (id, x) SELECT 4, -f.x FROM f WHERE f.id = 1");
    const struct {
        const char* Select;
        std::vector<std::string> Rows;
    } cases[] = {
        {"SELECT x FROM f WHERE id <> 3 UNION SELECT -x FROM f WHERE id <> 3", {"0"}},
        {"SELECT DISTINCT x FROM f", {"0", "1.5"}},
        {"SELECT x, COUNT(*) FROM f GROUP BY x", {"0|3", "1.5|1"}},
        {"SELECT x FROM f INTERSECT SELECT -x FROM f", {"0"}},
        {"SELECT x FROM f EXCEPT SELECT -x FROM f", {"1.5"}},
        {"SELECT id, x FROM f WHERE x = 0 ORDER BY id", {"1|0", "2|0", "4|0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SortedCopy(sql.Run(c.Select)), SortedCopy(c.Rows)) << c.Select;
}

} // namespace
} // namespace sqltest
