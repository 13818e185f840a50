// Statements run end to end through the statement front.

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

TEST(SqlExecution, Smoke) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, Name VARCHAR(20), Amount FLOAT, PRIMARY KEY (ID))");
    sql.Run("INSERT INTO t VALUES (1, 'one', 1.5)");
    sql.Run("INSERT INTO t VALUES (2, 'two', 2.5)");
    sql.Run("INSERT INTO t (ID, Name) VALUES (3, 'three')");
    EXPECT_EQ(sql.Run("SELECT * FROM t"),
              (std::vector<std::string>{"1|one|1.5", "2|two|2.5", "3|three|NULL"}));
    EXPECT_EQ(sql.Run("SELECT * FROM t", true),
              (std::vector<std::string>{"1|one|1.5", "2|two|2.5", "3|three|NULL"}));
    EXPECT_EQ(sql.Run("SELECT MAX(ID) FROM t"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(sql.Run("SELECT Name FROM t WHERE ID > 1 ORDER BY Name"),
              (std::vector<std::string>{"three", "two"}));
    EXPECT_EQ(sql.Run("SELECT COUNT(*), SUM(Amount) FROM t"), (std::vector<std::string>{"3|4"}));
    sql.Run("UPDATE t SET Amount = 10 WHERE ID = 3");
    EXPECT_EQ(sql.RowsAffected, 1);
    sql.Run("DELETE FROM t WHERE ID = 1");
    EXPECT_EQ(sql.Run("SELECT ID, Amount FROM t"), (std::vector<std::string>{"2|2.5", "3|10"}));
    sql.Run("RENAME TABLE t TO u");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM u"), (std::vector<std::string>{"2"}));
    sql.Run("DROP TABLE IF EXISTS t");
    sql.Run("DROP TABLE IF EXISTS u");
    EXPECT_NE(sql.Error("SELECT * FROM u"), "");
}

} // namespace
} // namespace sqltest
