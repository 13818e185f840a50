// The requests and statements of the data port that write a file the client names (exports, imports,
// backups) never reach a file of a database or of the server: another table's files, the lock file, the
// server's configuration and log, also through a folder that is another database's. A read-only user and
// the owner are refused alike, and the files stay as they were; an export to a new file still works.

#include <sys/stat.h>

#include "engine/remote/remote_support.h"
#include "engine/sql/query_statement.h"

namespace remote_test {
namespace {

// Main and the test users, and the database Top on the server's own folder (which holds its configuration
// file, its log and Main's folder), with the reader's and the owner's rights there too.
TServerOptions WithTop() {
    TServerOptions options;
    options.Populate = [](TConfiguration& configuration, const std::string& folder) {
        AddMainAndTestUsers(configuration, folder);
        bool failed = false;
        configuration.AddDatabase("Top", "The server's own folder", folder, failed);
        configuration.AddDatabaseUser("Top", "reader", 1u << drRead);
        configuration.AddDatabaseUser("Top", "full", AllDatabaseRights);
    };
    return options;
}

Word RunStatement(TDataDirectory& database, const std::string& text) {
    return CodeOf([&] {
        TQueryStatement statement(database);
        statement.PrepareStatement(text.c_str());
        TDataCursor* result = nullptr;
        statement.ExecuteStatement(result, 0, nullptr, 0, nullptr);
    });
}

// The ways a client names a file on the server: the cursor's export and import, the statements EXPORT
// TABLE and IMPORT TABLE, and the database's backup. Each with the answer a read-only user gets when the
// name is refused (a right it lacks is refused first).
struct TWay {
    const char* Name;
    std::function<Word(TDataDirectory& database, TDataCursor& cursor, const std::string& table, const std::string& file)> Run;
    Word ReaderCode;
};

std::vector<const TFieldDefinition*> AllFields(TDataCursor& cursor) {
    std::vector<const TFieldDefinition*> fields;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i)
        fields.push_back(&cursor.GetFieldDefinitionByPos(i));
    return fields;
}

const std::vector<TWay>& Ways() {
    static const std::vector<TWay> ways = {
        {"cursor export",
         [](TDataDirectory&, TDataCursor& cursor, const std::string&, const std::string& file) {
             return CodeOf([&] { cursor.ExportTable(file.c_str(), ',', AllFields(cursor), "yyyy-mm-dd", "hh:nn:ss", '.', true); });
         },
         11013},
        {"cursor import",
         [](TDataDirectory&, TDataCursor& cursor, const std::string&, const std::string& file) {
             return CodeOf([&] { cursor.ImportTable(file.c_str(), ',', AllFields(cursor), "yyyy-mm-dd", "hh:nn:ss", '.', true); });
         },
         11288},
        {"EXPORT TABLE",
         [](TDataDirectory& database, TDataCursor&, const std::string& table, const std::string& file) {
             return RunStatement(database, "EXPORT TABLE " + table + " TO \"" + file + "\"");
         },
         11013},
        {"IMPORT TABLE",
         [](TDataDirectory& database, TDataCursor&, const std::string& table, const std::string& file) {
             return RunStatement(database, "IMPORT TABLE " + table + " FROM \"" + file + "\"");
         },
         11288},
        {"backup",
         [](TDataDirectory& database, TDataCursor&, const std::string& table, const std::string& file) {
             return CodeOf([&] { database.Backup(file.c_str(), "", 0, {table.c_str()}); });
         },
         11288},
    };
    return ways;
}

std::string Bytes(const std::string& name) { return ReadFile(name); }

TEST(NamedFiles, NoWayOfNamingAFileReachesTheFilesOfADatabaseOrOfTheServer) {
    TServerProcess server(WithTop());
    MakePeople(server.DataFolder(), "Accounts", 2);
    MakeNotes(server.DataFolder(), "Other", 3);
    MakePeople(server.Folder, "Listing", 2);
    const std::string data = server.DataFolder();
    struct TTarget {
        const char* Database;
        const char* Table;
        const char* File;
    } targets[] = {
        {"Main", "Accounts", "Other.dat"},  {"Main", "Accounts", "Other.idx"},  {"Main", "Accounts", "Other.blb"},
        {"Main", "Accounts", "Other.jnl"},  {"Main", "Accounts", "OTHER.DAT"},  {"Main", "Accounts", "vantor.lck"},
        {"Main", "Accounts", "Later.dat"},  {"Top", "Listing", "server.scf"},   {"Top", "Listing", "Server.SCF"},
        {"Top", "Listing", "server.scb"},   {"Top", "Listing", "server.log"},   {"Top", "Listing", "data/Other.dat"},
        {"Top", "Listing", "data\\Other.idx"},
    };
    const std::vector<std::string> kept = {data + "Other.dat", data + "Other.idx", data + "Other.blb",
                                           data + "Other.jnl", server.ConfigFile()};
    std::vector<std::string> before;
    for (const std::string& file : kept)
        before.push_back(Bytes(file));
    const std::size_t logSize = Bytes(server.LogFile()).size();

    for (const char* user : {"reader", "full"}) {
        TRemoteClient::TOptions options;
        options.User = user;
        TRemoteClient client(server, options);
        TDataDirectory* top = client.Session->OpenDataDirectory("Top", "", false);
        for (const TTarget& target : targets) {
            TDataDirectory& database = SameText(target.Database, "Top") ? *top : *client.Database;
            TDataCursor& cursor = *new TDataCursor(database);
            cursor.SetTableName(target.Table);
            cursor.OpenCursor();
            for (const TWay& way : Ways()) {
                SCOPED_TRACE(std::string(user) + ": " + way.Name + " " + target.Database + "/" + target.File);
                const Word expected = SameText(user, "reader") ? way.ReaderCode : Word(11013);
                EXPECT_EQ(way.Run(database, cursor, target.Table, target.File), expected);
            }
            cursor.CloseCursor();
        }
    }

    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(Bytes(kept[i]), before[i]) << kept[i];
    EXPECT_FALSE(std::filesystem::exists(data + "Later.dat"));
    EXPECT_GE(Bytes(server.LogFile()).size(), logSize);

    // The owner reads the other table's rows as they were made.
    TRemoteClient owner(server);
    TDataCursor& other = owner.NewCursor("Other");
    other.OpenCursor();
    ASSERT_EQ(other.GetRecordCount(), 3);
    std::vector<Byte> record(std::size_t(other.RecordSize()));
    other.SetToBegin();
    for (Integer id = 1; id <= 3; ++id) {
        ASSERT_EQ(other.GetNextRecord(record.data()), ResultOK);
        const std::vector<Byte> memo = NoteMemo(id);
        std::vector<Byte> read(memo.size() + 1);
        other.OpenBlob(fNoteMemo, record.data(), BlobOpenRead);
        EXPECT_EQ(other.GetBlob(fNoteMemo, record.data(), 0, read.data(), Integer(read.size())), Integer(memo.size()));
        read.resize(memo.size());
        EXPECT_EQ(read, memo) << "note " << id;
        other.FreeAllBlobs(true);
    }
    other.CloseCursor();
}

TEST(NamedFiles, AReadOnlyUserStillExportsToANewFile) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "Accounts", 2);
    TRemoteClient::TOptions options;
    options.User = "reader";
    TRemoteClient reader(server, options);
    TDataCursor& cursor = reader.NewCursor("Accounts");
    cursor.OpenCursor();
    EXPECT_EQ(CodeOf([&] { cursor.ExportTable("accounts.txt", ',', AllFields(cursor), "yyyy-mm-dd", "hh:nn:ss", '.', false); }), 0);
    std::filesystem::create_directories(server.DataFolder() + "copy");
    EXPECT_EQ(RunStatement(*reader.Database, "EXPORT TABLE Accounts TO \"copy\\accounts.csv\""), 0);
    cursor.CloseCursor();
    const std::string lines = "1,\"P1\",1.5,\r\n2,\"P2\",3,\r\n";
    EXPECT_EQ(Bytes(server.DataFolder() + "accounts.txt"), lines);
    EXPECT_EQ(Bytes(server.DataFolder() + "copy/accounts.csv"), lines);
}

// The in-memory database's folder on the server is a text of the client's (its computer's name): no file
// name is taken there, so a client that gives a folder of the server as that text writes nothing into it.
TEST(NamedFiles, TheInMemoryDatabaseTakesNoFileNames) {
    TServerProcess server;
    std::filesystem::create_directories(server.Folder + "target");
    TWireRun run = RunWireChecks("memory-files " + std::to_string(server.MainPort) + " " + server.Folder + "target");
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_TRUE(std::filesystem::is_empty(server.Folder + "target"));
}

} // namespace
} // namespace remote_test
