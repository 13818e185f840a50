// Comparisons of texts folded to one case give the same rows whether or not a case-insensitive index on
// the field exists. Such an index keeps its texts in upper case; LOWER's results sort otherwise wherever a
// text holds one of the characters between the capitals and the small letters ([ \ ] ^ _ `) or a letter
// whose two cases lie on either side of others (cp1252's Ÿ and ÿ).

#include <algorithm>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

// The texts of the rows, one row each (ID from 1), then a NULL and an empty text.
const char* const Texts[] = {"a_b",  "aab",  "A_B",  "ab",  "AB",   "a[b", "A^B", "a`b", "a\\b",
                             "A]B",  "Z",    "z",    "_",   "\xFF", "\x9F", "\xE9", "\xC9", "abc"};

void Fill(TSqlRunner& sql, const std::string& table) {
    sql.Run("CREATE TABLE " + table + " (id INTEGER, s VARCHAR(10))");
    int id = 0;
    for (const char* text : Texts)
        sql.Run("INSERT INTO " + table + " VALUES (" + std::to_string(++id) + ", '" + text + "')");
    sql.Run("INSERT INTO " + table + " VALUES (" + std::to_string(++id) + ", NULL)");
    sql.Run("INSERT INTO " + table + " VALUES (" + std::to_string(++id) + ", '')");
}

std::vector<std::string> Ids(TSqlRunner& sql, const std::string& table, const std::string& where) {
    std::vector<std::string> rows = sql.Run("SELECT id FROM " + table + " WHERE " + where);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Conditions of every shape a case-insensitive index could be asked to serve.
const char* const Conditions[] = {
    "LOWER('ab') > LOWER(s)",
    "LOWER(s) < LOWER('ab')",
    "LOWER(s) <= LOWER('a_b')",
    "LOWER(s) > LOWER('a_b')",
    "LOWER(s) >= LOWER('z')",
    "LOWER(s) < LOWER('\xE9')",
    "LOWER(s) > LOWER('\xC9')",
    "LOWER(s) BETWEEN LOWER('a_b') AND LOWER('ab')",
    "LOWER(s) NOT BETWEEN LOWER('a') AND LOWER('ab')",
    "LOWER(s) = LOWER('A_b')",
    "LOWER(s) <> LOWER('A_b')",
    "LOWER(s) IN (LOWER('A_B'), LOWER('\x9F'))",
    "LOWER(s) LIKE LOWER('A_%')",
    "LOWER(s) < 'ab'",
    "UPPER('AB') > UPPER(s)",
    "UPPER(s) < UPPER('ab')",
    "UPPER(s) >= UPPER('a_b')",
    "UPPER(s) > UPPER('\xFF')",
    "UPPER(s) BETWEEN UPPER('a') AND UPPER('a_b')",
    "UPPER(s) NOT BETWEEN UPPER('a') AND UPPER('a_b')",
    "UPPER(s) = UPPER('a_b')",
};

TEST(SqlFoldedOrder, AnIndexNeverChangesTheRowsOfAFoldedComparison) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    Fill(sql, "d1");
    Fill(sql, "plain");
    sql.Run("CREATE NOCASE INDEX d1_s ON d1 (s)");
    for (const char* condition : Conditions) {
        SCOPED_TRACE(condition);
        EXPECT_EQ(Ids(sql, "d1", condition), Ids(sql, "plain", condition));
    }
    // LOWER's results compare as any texts do: 'a_b' and 'A_B' fold to 'a_b', which sorts before 'ab'.
    const std::vector<std::string> below = Ids(sql, "d1", "LOWER('ab') > LOWER(s)");
    for (const char* id : {"1", "2", "3"})
        EXPECT_NE(std::find(below.begin(), below.end(), id), below.end()) << id;
    EXPECT_EQ(below, Ids(sql, "d1", "LOWER(s) < 'ab'"));
}

// The plan line's level of the WHERE condition.
std::string Level(TSqlRunner& sql, const std::string& where) {
    sql.Run("SELECT id FROM d1 WHERE " + where, false, true);
    const std::string plan = sql.Plan;
    if (plan.find("UN-OPTIMIZED") != std::string::npos) return "none";
    if (plan.find("PARTIALLY-OPTIMIZED") != std::string::npos) return "partial";
    return plan.find(" OPTIMIZED") != std::string::npos ? "full" : plan;
}

TEST(SqlFoldedOrder, TheIndexServesWhatItsOrderAnswers) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    Fill(sql, "d1");
    sql.Run("CREATE NOCASE INDEX d1_s ON d1 (s)");
    // Equal texts are equal in either case; the keys' order is UPPER's.
    EXPECT_EQ(Level(sql, "LOWER(s) = LOWER('a_b')"), "full");
    EXPECT_EQ(Level(sql, "LOWER(s) IN (LOWER('a_b'), LOWER('ab'))"), "full");
    EXPECT_EQ(Level(sql, "UPPER(s) < UPPER('ab')"), "full");
    EXPECT_EQ(Level(sql, "UPPER(s) BETWEEN UPPER('a') AND UPPER('b')"), "full");
    // An ordering of LOWER's results is tested on every record.
    EXPECT_EQ(Level(sql, "LOWER(s) < LOWER('ab')"), "none");
    EXPECT_EQ(Level(sql, "LOWER(s) BETWEEN LOWER('a') AND LOWER('b')"), "none");
}

} // namespace
} // namespace sqltest
