// Execution plans against golden files (plans/*.txt): the lines a statement writes for its tables, its
// result, its WHERE conditions, joins, grouping, merges and sub-queries. Costs, row counts and times vary
// with the build and the machine and are masked as "#".

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

// Each match keeps its leading words through $1 and loses only its digits, so "costs 4096" becomes
// "costs #", and a time such as "in 0.002 seconds" becomes "in # seconds". Carriage returns go
// last, which leaves plain line feeds for the golden comparison and for splitting into lines.
std::string Masked(const std::string& plan) {
    static const std::regex numbers(R"((costs? |covers |has |>>>>> |estimated to cost )[0-9]+)");
    static const std::regex seconds(R"(in [0-9.eE+-]+ seconds)");
    std::string text = std::regex_replace(plan, numbers, "$1#");
    text = std::regex_replace(text, seconds, "in # seconds");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The folder is taken from the environment variable, or is the working directory when that is
// unset. A file that cannot be opened yields an empty string, so a missing golden file shows up as
// a failed comparison with the actual plan printed.
std::string Golden(const std::string& name) {
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    std::ifstream file(std::string(source ? source : ".") + "/plans/" + name + ".txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SqlPlans, MatchTheGoldenFiles) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE cust (ID INTEGER, Name VARCHAR(20), City VARCHAR(20), PRIMARY KEY (ID))");
    sql.Run("CREATE TABLE lessons (ID INTEGER, Cust INTEGER, Hours INTEGER, Kind VARCHAR(10), PRIMARY KEY (ID))");
    sql.Run("CREATE INDEX ByCust ON lessons (Cust)");
    for (const char* row : {"1, 'Ann', 'Leeds'", "2, 'Bob', 'York'"})
        sql.Run(std::string("INSERT INTO cust VALUES (") + row + ")");
    // Ann has 2 + 1 = 3 hours and Bob has 3, so both groups pass HAVING SUM(Hours) > 2. Kind =
    // 'road' keeps lessons 1 and 3.
    for (const char* row : {"1, 1, 2, 'road'", "2, 1, 1, 'theory'", "3, 2, 3, 'road'"})
        sql.Run(std::string("INSERT INTO lessons VALUES (") + row + ")");
    struct TCase {
        const char* Name;
        const char* Select;
    } cases[] = {
        {"no_where", "SELECT * FROM cust"},
        {"indexed_where", "SELECT Name FROM cust WHERE ID = 2"},
        {"unindexed_where_join", "SELECT c.Name, l.Hours FROM cust c, lessons l WHERE l.Cust = c.ID AND l.Kind = 'road'"},
        {"reordered_join", "SELECT c.Name, l.Hours FROM lessons l INNER JOIN cust c ON c.ID = l.Cust WHERE c.City = 'York'"},
        {"group_having", "SELECT Cust, SUM(Hours) AS Total FROM lessons GROUP BY Cust HAVING SUM(Hours) > 2"},
        {"union", "SELECT Name FROM cust UNION SELECT Kind FROM lessons"},
        {"in_sub_query", "SELECT Name FROM cust WHERE ID IN (SELECT Cust FROM lessons WHERE Kind = 'road')"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        sql.Run(c.Select, false, true);
        std::string plan = Masked(sql.Plan);
        EXPECT_EQ(plan, Golden(c.Name)) << plan;
        // Every line fits 80 columns.
        std::istringstream lines(plan);
        // Lengths are measured on the masked text, where a masked number takes one column. A
        // carriage return left at a line's end would count as a column too.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
}

} // namespace
} // namespace sqltest
