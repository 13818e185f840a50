// ANDed conditions on the leading fields of a compound index answered by one key range: every shape of
// WHERE clause gives on an indexed table the rows it gives on the same rows without any index (each row
// tested), whatever the index's field directions and case folding; the plan tells the level.

#include <algorithm>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

const char* const Dates[] = {"2024-03-04", "2024-03-05", "2024-03-06"};
const char* const Texts[] = {"a", "ab", "Ab", "AB", "b", "B", "abc"};

std::string Date(int i) { return std::string("CAST('") + Dates[i] + "' AS DATE)"; }

// The same rows in "keyed" (with the world's indexes) and "plain" (none): NULLs in every field, equal
// keys, and times at the ends of the integer range.
void Fill(TSqlRunner& sql, const std::vector<std::string>& indexes) {
    const std::string columns = "(ID INTEGER, O INTEGER, D DATE, T INTEGER, S VARCHAR(8))";
    sql.Run("CREATE TABLE keyed " + columns);
    sql.Run("CREATE TABLE plain " + columns);
    for (const std::string& index : indexes)
        sql.Run(index);
    unsigned seed = 7;
    auto pick = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    sql.Run("START TRANSACTION");
    for (int id = 1; id <= 400; ++id) {
        const std::string o = pick(12) == 0 ? "NULL" : std::to_string(pick(4) + 1);
        const std::string d = pick(12) == 0 ? "NULL" : Date(int(pick(3)));
        const unsigned t = pick(14);
        const std::string time = t == 12 ? "NULL" : t == 13 ? (pick(2) ? "2147483647" : "-2147483647")
                                                            : std::to_string(t);
        const unsigned s = pick(9);
        const std::string text = s == 7 ? "NULL" : s == 8 ? "''" : std::string("'") + Texts[s] + "'";
        const std::string values = " VALUES (" + std::to_string(id) + ", " + o + ", " + d + ", " + time + ", " +
                                   text + ")";
        sql.Run("INSERT INTO keyed" + values);
    }
    sql.Run("INSERT INTO plain SELECT * FROM keyed");
    sql.Run("COMMIT");
}

std::vector<std::string> Rows(TSqlRunner& sql, const std::string& table, const std::string& where) {
    std::vector<std::string> rows = sql.Run("SELECT ID, O, D, T, S FROM " + table + " WHERE " + where);
    std::sort(rows.begin(), rows.end());
    return rows;
}

const std::string d1 = Date(1);

// Shapes of WHERE clause over the fields of the worlds' indexes.
const std::vector<std::string> Shapes = {
    // Equalities on a prefix, in any order and with constants first.
    "O = 2 AND D = " + d1,
    "O = 2 AND D = " + d1 + " AND T = 3",
    "T = 3 AND D = " + d1 + " AND O = 2",
    "2 = O AND " + d1 + " = D",
    // A prefix and a range on the next field.
    "O = 2 AND D = " + d1 + " AND T < 5",
    "O = 2 AND D = " + d1 + " AND T > 5",
    "O = 2 AND D = " + d1 + " AND T >= 3 AND T <= 7",
    "O = 2 AND D = " + d1 + " AND T BETWEEN 3 AND 7",
    "O = 2 AND D = " + d1 + " AND T > 7 AND T < 3",
    "O = 2 AND D = " + d1 + " AND T > 2 AND T > 6 AND T <= 9 AND T < 8",
    "O = 2 AND D = " + d1 + " AND T > 2147483646",
    "O = 2 AND D = " + d1 + " AND T > 2147483647",
    "O = 2 AND D = " + d1 + " AND T < -2147483646",
    "O = 2 AND D >= " + d1,
    "O = 3 AND T > 4 AND T < 8",
    "O = 3 AND T <= 4",
    // Gaps in the prefix, no leading field, a field twice.
    "O = 2 AND T = 3",
    "D = " + d1 + " AND T = 3",
    "O = 2 AND O = 3 AND D = " + d1,
    "O = 2 AND D = " + d1 + " AND D = " + Date(2),
    // Terms the range does not answer.
    "O = 2 AND D = " + d1 + " AND T + 1 > 4 AND ID <> 7",
    "O = 2 AND D = " + d1 + " AND T < 9 AND S <> 'a'",
    // OR and NOT mixed in.
    "(O = 2 AND D = " + d1 + ") OR (O = 3 AND T = 1)",
    "O = 2 AND (D = " + d1 + " OR T = 3)",
    "NOT (O = 2 AND D = " + d1 + ")",
    "O = 1 AND NOT (D = " + d1 + " AND T > 3)",
    // NULLs and values that no key holds exactly.
    "O = NULL AND D = " + d1,
    "O IS NULL AND D = " + d1,
    "O = 2 AND D = " + d1 + " AND T = NULL",
    "O = 2 AND D IS NULL",
    "O = 2.5 AND D = " + d1,
    "O = 2 AND D = " + d1 + " AND T > 2.5 AND T < 6.5",
    // Texts: equal, ordered, folded, empty.
    "O = 2 AND S = 'ab'",
    "O = 2 AND S = 'ab' AND T >= 3",
    "O = 2 AND S > 'ab'",
    "O = 2 AND S <= 'B'",
    "O = 2 AND S BETWEEN 'a' AND 'b'",
    "O = 2 AND S = ''",
    "O = 2 AND S > ''",
    "S = 'ab' AND T = 3",
    "S = 'AB' AND T > 2",
    "UPPER(S) = UPPER('ab') AND T = 3",
    "UPPER(S) = 'AB' AND T < 6",
    "UPPER(S) > 'AB' AND UPPER(S) < 'B' AND T = 3",
};

TEST(SqlCompoundRanges, GiveTheRowsOfAFullScanOnEveryIndexShape) {
    const std::vector<std::vector<std::string>> worlds = {
        {"CREATE INDEX ByODT ON keyed (O, D, T, ID)"},
        {"CREATE INDEX ByOT ON keyed (O DESC, T DESC)"},
        {"CREATE INDEX ByOT ON keyed (O, T DESC)", "CREATE INDEX ByDT ON keyed (D DESC, T)"},
        {"CREATE NOCASE INDEX ByST ON keyed (S, T)", "CREATE INDEX ByOS ON keyed (O, S DESC, T)"},
        {"CREATE INDEX BySO ON keyed (S, O)", "CREATE INDEX ByOD ON keyed (O, D)", "CREATE INDEX ByO ON keyed (O)",
         "CREATE INDEX ByDO ON keyed (D, O, T)"},
    };
    for (std::size_t w = 0; w < worlds.size(); ++w) {
        TSqlDatabase db;
        TSqlRunner sql(db);
        Fill(sql, worlds[w]);
        for (const std::string& shape : Shapes) {
            SCOPED_TRACE("world " + std::to_string(w) + ": " + shape);
            const std::vector<std::string> plain = Rows(sql, "plain", shape);
            EXPECT_EQ(Rows(sql, "keyed", shape), plain);
        }
    }
}

// The plan line of the WHERE condition: its level and the rows or keys it covers.
std::string Level(TSqlRunner& sql, const std::string& where, std::string* covers = nullptr) {
    sql.Run("SELECT ID FROM keyed WHERE " + where, false, true);
    const std::string plan = sql.Plan;
    const std::size_t at = plan.find(" OPTIMIZED");
    const std::size_t partial = plan.find("PARTIALLY-OPTIMIZED");
    const std::size_t none = plan.find("UN-OPTIMIZED");
    if (covers) {
        const std::size_t from = plan.find("covers ");
        *covers = from == std::string::npos ? "" : plan.substr(from + 7, plan.find(' ', from + 7) - from - 7);
    }
    return none != std::string::npos      ? "none"
           : partial != std::string::npos ? "partial"
           : at != std::string::npos      ? "full"
                                          : plan;
}

TEST(SqlCompoundRanges, AnswerAPrefixFromTheIndexAloneAndCountItsKeys) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    Fill(sql, {"CREATE INDEX ByODT ON keyed (O, D, T, ID)"});
    const std::string week = "O = 2 AND D = " + d1 + " AND T BETWEEN 3 AND 7";
    std::string covers;
    // Equalities and a range: answered by the keys alone, which the estimate counts exactly.
    EXPECT_EQ(Level(sql, week, &covers), "full");
    EXPECT_EQ(covers, std::to_string(Rows(sql, "plain", week).size()));
    EXPECT_EQ(Level(sql, "O = 2 AND D = " + d1 + " AND T < 5"), "full");
    // The overlap search's shape: the records of the range are read for the other terms, and only they.
    const std::string overlap = "O = 2 AND ID <> 7 AND D = " + d1 + " AND T + 1 > 4 AND T < 9";
    EXPECT_EQ(Level(sql, overlap, &covers), "partial");
    EXPECT_EQ(covers, std::to_string(Rows(sql, "plain", "O = 2 AND D = " + d1 + " AND T < 9").size()));
    // A term on a field outside the index is tested on the range's records.
    EXPECT_EQ(Level(sql, "O = 2 AND D = " + d1 + " AND S > 'a'"), "partial");
    // Without the leading field no range is formed.
    EXPECT_EQ(Level(sql, "D = " + d1 + " AND T = 3"), "none");
}

} // namespace
} // namespace sqltest
