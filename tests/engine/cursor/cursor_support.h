#pragma once
// Test support for the table cursor: a temporary database folder, an initialised engine with short lock
// waits, a session and database on the folder, a table of people, and child processes that talk back
// through pipes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/storage/data_engine.h"
#include "support/temp_folder.h"
#include "engine/storage/engine_errors.h"

namespace cursor_test {

using TTempFolder = test_support::TTempFolder;

inline std::string FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A table's journal holds a write that its next user would recover: it is there, not empty, and not
// marked ended (state 3 at byte 8, the mark a finished write leaves over its journal's header).
inline bool JournalHoldsWrite(const std::string& name) {
    const std::string bytes = FileBytes(name);
    return !bytes.empty() && !(bytes.size() >= 64 && bytes[8] == 3);
}

// The bytes of a table's files, to compare before and after a write.
inline std::vector<std::string> TableFiles(const std::string& folder, const std::string& table) {
    std::vector<std::string> bytes;
    for (const char* extension : {".dat", ".idx", ".blb"})
        bytes.push_back(FileBytes(folder + table + extension));
    return bytes;
}

// One byte each way between a parent and a child process.
class TChannel {
public:
    TChannel() {
        if (::pipe(fFds) != 0)
            std::abort();
    }
    ~TChannel() {
        ::close(fFds[0]);
        ::close(fFds[1]);
    }
    void Send(char c) { (void)!::write(fFds[1], &c, 1); }
    char Receive() {
        char c = 0;
        return ::read(fFds[0], &c, 1) == 1 ? c : 0;
    }

private:
    int fFds[2];
};

// Runs body in a child process and returns its exit code.
class TChild {
public:
    explicit TChild(const std::function<int()>& body) {
        fPid = ::fork();
        if (fPid == 0) {
            int code = 99;
            try {
                code = body();
            } catch (const EVANTOREngineError& e) {
                code = 100 + e.ErrorCode() % 100;
            } catch (...) {
                code = 98;
            }
            ::_exit(code);
        }
    }
    int Wait() {
        int status = 0;
        ::waitpid(fPid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t fPid;
};

// The people table: ID (unique primary index), Name (case-insensitive index "ByName"), Amount, Born.
enum : Integer { fID = 1, fName = 2, fAmount = 3, fBorn = 4 };

inline std::vector<TFieldDefinition> PeopleFields(Word nameSize = 40) {
    return {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "Name", ntString, 0, nameSize),
            MakeFieldDefinition(3, "Amount", ntFloat), MakeFieldDefinition(4, "Born", ntDate)};
}

inline std::vector<TIndexDefinition> PeopleIndexes() {
    std::vector<TIndexDefinition> indexes(2);
    indexes[0].KeyFields[0] = fID;
    indexes[1].SetName("ByName");
    indexes[1].KeyFields[0] = fName;
    indexes[1].CaseInsensitive = 1;
    return indexes;
}

inline TTableStructure PeopleStructure(Word nameSize = 40) {
    TTableStructure structure;
    structure.Fields = PeopleFields(nameSize);
    structure.Indexes = PeopleIndexes();
    return structure;
}

// A process's own engine, session and database on the folder.
class TDatabaseUse {
public:
    explicit TDatabaseUse(const std::string& folder) {
        Engine.TableReadLockRetryCount = 50;
        Engine.TableWriteLockRetryCount = 50;
        Engine.TableTransLockRetryCount = 50;
        Engine.TableReadLockWaitTime = 1;
        Engine.TableWriteLockWaitTime = 1;
        Engine.TableTransLockWaitTime = 1;
        Engine.Initialize("vantor.lck");
        InstallTableStore();
        Session = std::make_unique<TDataSession>(Engine);
        Session->SetLockRetries(2);
        Session->SetLockWait(5);
        Database = Session->OpenDataDirectory("Main", folder, false);
    }
    ~TDatabaseUse() {
        Session.reset();
        Engine.Reset();
    }
    TDataCursor& NewCursor(const AnsiString& table, bool exclusive = false) {
        auto* cursor = new TDataCursor(*Database);
        cursor->SetTableName(table);
        cursor->Exclusive = exclusive;
        return *cursor;
    }

    TDataEngine Engine;
    std::unique_ptr<TDataSession> Session;
    TDataDirectory* Database = nullptr;
};

// Puts the values of a person into a record buffer of the cursor.
inline void FillPerson(TDataCursor& cursor, Byte* record, Integer id, const AnsiString& name, double amount) {
    cursor.InitRecord(record);
    cursor.PutField(fID, record, &id);
    cursor.PutField(fName, record, name.c_str());
    cursor.PutField(fAmount, record, &amount);
}

inline Integer IDOf(TDataCursor& cursor, const Byte* record) {
    Integer id = 0;
    cursor.GetField(fID, record, &id);
    return id;
}

inline AnsiString NameOf(TDataCursor& cursor, const Byte* record) {
    char text[512] = {};
    cursor.GetField(fName, record, text);
    return AnsiString(text);
}

inline Word CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EVANTOREngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

} // namespace cursor_test
