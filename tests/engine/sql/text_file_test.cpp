// EXPORT and IMPORT: where the text file may lie.

#include <filesystem>

#include "engine/sql/sql_support.h"
#include "engine/storage/data_engine.h"

namespace sqltest {
namespace {

using TRows = std::vector<std::string>;

TEST(SqlExecution, TextFilesOfAServersClientStayInTheDatabasesFolder) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, S VARCHAR(10), PRIMARY KEY (ID))");
    sql.Run("INSERT INTO t VALUES (1, 'one')");
    // Locally a name is the caller's own: any folder will do.
    test_support::TTempFolder elsewhere{"tarvelix-sql-out"};
    EXPECT_EQ(sql.Error("EXPORT TABLE t TO \"" + elsewhere / "t.txt" + "\""), "");
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "t.txt"));
    // A server's client names files inside the database's folder only.
    db.Engine.EngineType = etServer;
    for (const char* name : {"..\\t.txt", "sub\\..\\..\\t.txt", "\\etc\\t.txt", "/etc/t.txt", "c:t.txt", ""}) {
        SCOPED_TRACE(name);
        std::string error = sql.Error(std::string("EXPORT TABLE t TO \"") + name + "\"");
        EXPECT_NE(error.find("Invalid file name"), std::string::npos) << error;
        error = sql.Error(std::string("IMPORT TABLE t FROM \"") + name + "\"");
        EXPECT_NE(error.find("Invalid file name"), std::string::npos) << error;
    }
    EXPECT_EQ(sql.Error("EXPORT TABLE t TO \"out.txt\""), "");
    EXPECT_TRUE(std::filesystem::exists(db.Folder / "out.txt"));
    sql.Run("EMPTY TABLE t");
    EXPECT_EQ(sql.Error("IMPORT TABLE t FROM \"out.txt\""), "");
    EXPECT_EQ(sql.RowsAffected, 1);
    db.Engine.EngineType = etClient;
    EXPECT_EQ(sql.Run("SELECT ID, S FROM t"), TRows{"1|one"});
}

} // namespace
} // namespace sqltest
