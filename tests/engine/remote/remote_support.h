#pragma once
// Test support for the client/server tests: the real tarvelix-dbserver started on 127.0.0.1 with free
// ports, its own folders, configuration file and log, short time-outs and sweeps; a client engine in the
// test process with remote sessions on it; and a local session on the same or a copied data folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor/cursor_support.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/remote/remote_session.h"
#include "engine/server/server_config.h"
#include "engine/storage/data_engine.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace remote_test {

using TTempFolder = test_support::TTempFolder;

// The system's Python, which starts fast; any other on the path otherwise.
inline std::string PythonProgram() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3 -B -E -s" : "python3 -B";
}

inline std::string ReadFile(const std::string& name) {
    return test_support::ReadWholeFile(name);
}

struct TWireRun {
    int Status = -1;
    std::string Output;
};

// Runs a case of the independent codec's checks (tests/engine/server/wire_checks.py) and collects its
// exit status and output.
inline TWireRun RunWireChecks(const std::string& arguments) {
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    std::string folder = std::string(source ? source : ".") + "/../server";
    std::string command = "cd '" + folder + "' && " + PythonProgram() + " wire_checks.py " + arguments + " 2>&1";
    TWireRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Output.append(buffer, n);
    int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The users of every test server: the administrator, users with every right, read only, read and write
// without delete, update only, delete only, none at all on Main, and one that may hold one connection.
struct TTestUser {
    const char* Name;
    const char* Password;
    Cardinal Rights; // on Main
    Word MaxConnections = 100;
};
inline const std::vector<TTestUser>& TestUsers() {
    static const std::vector<TTestUser> users = {
        {"Admin", "KQWelto", AllDatabaseRights},
        {"full", "full-pw", AllDatabaseRights},
        {"reader", "reader-pw", 1u << drRead},
        {"writer", "writer-pw", (1u << drRead) | (1u << drInsert) | (1u << drUpdate)},
        {"updater", "updater-pw", (1u << drRead) | (1u << drUpdate)},
        {"deleter", "deleter-pw", (1u << drRead) | (1u << drDelete)},
        {"nobody", "nobody-pw", 0},
        {"single", "single-pw", AllDatabaseRights, 1},
    };
    return users;
}

// The client engine of the test process: one per test program, with sessions made on demand.
class TClientEngine {
public:
    static TDataEngine& Get() {
        static TClientEngine instance;
        return instance.fEngine;
    }

private:
    TClientEngine() {
        fEngine.TableReadLockWaitTime = 1;
        fEngine.TableWriteLockWaitTime = 1;
        fEngine.TableTransLockWaitTime = 1;
        fEngine.Initialize("vantor.lck");
        InstallDataSessions();
        InstallTableStore();
    }
    TDataEngine fEngine;
};

using test_support::TServerOptions;

// The database Main on the folder's data folder, and the test users with their rights on it.
inline void AddMainAndTestUsers(TConfiguration& configuration, const std::string& folder) {
    bool failed = false;
    configuration.AddDatabase("Main", "The test database", folder + "data/", failed);
    for (const TTestUser& user : TestUsers()) {
        if (SameText(user.Name, "Admin"))
            continue;
        configuration.AddUser(user.Name, user.Password, "", false, user.MaxConnections);
        if (user.Rights != 0)
            configuration.AddDatabaseUser("Main", user.Name, user.Rights);
    }
}

inline TServerOptions WithTestUsers(TServerOptions options) {
    if (!options.Populate)
        options.Populate = AddMainAndTestUsers;
    return options;
}

// The configuration of a test server in the folder: its settings, the test users and the database Main.
inline void WriteTestConfiguration(TDataEngine& engine, const std::string& folder, const TServerOptions& options) {
    test_support::WriteServerConfiguration(engine, folder, WithTestUsers(options));
}

// The real server program with the test users, configured through the client engine of the tests.
class TServerProcess : public test_support::TServerProcess {
public:
    explicit TServerProcess(const TServerOptions& options = {}, std::string folder = "")
        : test_support::TServerProcess(TClientEngine::Get(), WithTestUsers(options), std::move(folder)) {}
};

// A remote session logged in to the server, with the database Main open.
class TRemoteClient {
public:
    struct TOptions {
        AnsiString User = "full";
        AnsiString Password; // the user's own when empty
        bool OpenMain = true;
        bool Encrypted = false;
        Byte Compression = 0;
        Word Port = 0; // the server's main port when 0
        bool Connect = true;
        // The server's address the client connects to (and so the client's own address as the server
        // sees it).
        AnsiString Address = "127.0.0.1";
    };
    explicit TRemoteClient(const TServerProcess& server) : TRemoteClient(server.MainPort, TOptions{}) {}
    TRemoteClient(const TServerProcess& server, const TOptions& options)
        : TRemoteClient(options.Port != 0 ? options.Port : server.MainPort, options) {}
    TRemoteClient(Word port, const TOptions& options)
        : Session(std::make_unique<TDataSession>(TClientEngine::Get())), Remote(TRemoteSession::Of(*Session)) {
        Session->RemoteAddress = options.Address;
        Session->RemotePort = port;
        Session->RemoteTimeout = 10;
        Session->CompressionLevel = options.Compression;
        Session->SetIsEncrypted(options.Encrypted);
        Remote.RemoteUser = options.User;
        Remote.RemotePassword = options.Password.empty() ? PasswordOf(options.User) : options.Password;
        if (!options.Connect)
            return;
        Remote.Connect();
        Remote.Login();
        if (options.OpenMain)
            Database = Session->OpenDataDirectory("Main", "", false);
    }

    static AnsiString PasswordOf(const AnsiString& user) {
        for (const TTestUser& candidate : TestUsers())
            if (SameText(candidate.Name, user))
                return candidate.Password;
        return "";
    }

    TDataCursor& NewCursor(const AnsiString& table) {
        auto* cursor = new TDataCursor(*Database);
        cursor->SetTableName(table);
        return *cursor;
    }

    std::unique_ptr<TDataSession> Session;
    TRemoteSession& Remote;
    TDataDirectory* Database = nullptr;
};

// A local session of the test process on a folder (the server's data folder or a copy of it).
class TLocalClient {
public:
    explicit TLocalClient(const std::string& folder) : Session(std::make_unique<TDataSession>(TClientEngine::Get())) {
        Session->SetLockRetries(50);
        Session->SetLockWait(5);
        Database = Session->OpenDataDirectory("Main", folder, false);
    }
    TDataCursor& NewCursor(const AnsiString& table) {
        auto* cursor = new TDataCursor(*Database);
        cursor->SetTableName(table);
        return *cursor;
    }
    std::unique_ptr<TDataSession> Session;
    TDataDirectory* Database = nullptr;
};

// The names a list method leaves in a list that held "left over" before (so a method that forgets to
// clear the list shows).
inline std::vector<AnsiString> Names(const std::function<void(TStrings&)>& list) {
    TStringList names;
    names.Add("left over");
    list(names);
    std::vector<AnsiString> result;
    for (Integer i = 0; i < names.Count(); ++i)
        result.push_back(names[i]);
    return result;
}

inline bool Contains(const std::vector<AnsiString>& names, const AnsiString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

using cursor_test::CodeOf;
using cursor_test::FillPerson;
using cursor_test::IDOf;
using cursor_test::NameOf;
using cursor_test::PeopleStructure;
using cursor_test::fAmount;
using cursor_test::fID;
using cursor_test::fName;

// Creates the table in the folder (the cursor exclusive) and appends records 1..count, each filled by
// fill into a fresh buffer.
inline void MakeTable(const std::string& folder, const AnsiString& table, TTableStructure structure, Integer count,
                      const std::function<void(TDataCursor&, Byte*, Integer)>& fill) {
    TLocalClient local(folder);
    TDataCursor& cursor = local.NewCursor(table);
    cursor.Exclusive = true;
    cursor.CreateTable(structure);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    for (Integer id = 1; id <= count; ++id) {
        fill(cursor, record.data(), id);
        cursor.AppendRecord(record.data());
        cursor.FreeAllBlobs(true);
    }
    cursor.CloseCursor();
}

// Creates the people table in the folder with records 1..count (names "P<id>", amount id * 1.5).
inline void MakePeople(const std::string& folder, const AnsiString& table, Integer count) {
    MakeTable(folder, table, PeopleStructure(), count, [](TDataCursor& cursor, Byte* record, Integer id) {
        FillPerson(cursor, record, id, "P" + IntToStr(id), id * 1.5);
    });
}

// A copy of a data folder's table files (without its lock file).
inline void CopyFolder(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.path().filename() != "vantor.lck")
            std::filesystem::copy_file(entry.path(), to + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
}

// The notes table: ID (primary index), a memo, a compressed BLOB and a title; BLOB blocks of 512 bytes
// (494 bytes of value each).
enum : Integer { fNoteID = 1, fNoteMemo, fNotePacked, fNoteTitle };

inline TTableStructure NotesStructure() {
    TTableStructure structure;
    TFieldDefinition packed = MakeFieldDefinition(fNotePacked, "Packed", ntBlob);
    packed.CompressionLevel = 6;
    structure.Fields = {MakeFieldDefinition(fNoteID, "ID", ntInteger),
                        MakeFieldDefinition(fNoteMemo, "Memo", ntBlob, sbMemo), packed,
                        MakeFieldDefinition(fNoteTitle, "Title", ntString, 0, 20)};
    structure.Indexes.resize(1);
    structure.Indexes[0].KeyFields[0] = fNoteID;
    structure.BlobBlockSize = 512;
    return structure;
}

// The values of note id as made by MakeNotes (wire_checks.py makes the same ones): the memo repeats
// "note <id>;" (id * 37) % 200 times, the compressed value has (id * 113) % 3000 bytes (i * 7 + id) % 256.
inline std::vector<Byte> NoteMemo(Integer id) {
    std::string part = "note " + std::to_string(id) + ";";
    std::vector<Byte> value;
    for (Integer i = 0; i < id * 37 % 200; ++i)
        value.insert(value.end(), part.begin(), part.end());
    return value;
}

inline std::vector<Byte> NotePacked(Integer id) {
    std::vector<Byte> value(std::size_t(id * 113 % 3000));
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = Byte((i * 7 + std::size_t(id)) % 256);
    return value;
}

// Puts the values into the record's BLOB fields through opens for writing, which stay open.
inline void PutNoteValues(TDataCursor& cursor, Byte* record, const std::vector<Byte>& memo,
                          const std::vector<Byte>& packed) {
    for (auto [field, value] : {std::pair{fNoteMemo, &memo}, std::pair{fNotePacked, &packed}}) {
        cursor.OpenBlob(field, record, BlobOpenReadWrite);
        cursor.TruncateBlob(field, record, 0);
        cursor.PutBlob(field, record, 0, value->data(), Integer(value->size()));
    }
}

// Creates the notes table in the folder with notes 1..count.
inline void MakeNotes(const std::string& folder, const AnsiString& table, Integer count) {
    MakeTable(folder, table, NotesStructure(), count, [](TDataCursor& cursor, Byte* record, Integer id) {
        cursor.InitRecord(record);
        cursor.PutField(fNoteID, record, &id);
        PutNoteValues(cursor, record, NoteMemo(id), NotePacked(id));
    });
}

} // namespace remote_test
