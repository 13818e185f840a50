#pragma once
// Replacing the files of a table by a new set as one step. Optimize, restructure, upgrade and restore
// build the new files apart; the switch then puts them in place so that a failure or a kill at any
// moment leaves the table wholly old or wholly new:
//   1. The new files are moved (or, from another folder, copied) beside the table under staging names
//      and flushed to disk, under a lock on a pending switch file.
//   2. The pending file receives the list of moves and a digest, is flushed, and is renamed to the
//      switch file: from here on the switch is decided.
//   3. Each old file goes to the name it keeps (backup or upgrade names) or to a discard name, and the
//      staged file takes its place.
//   4. The discarded files and the switch file are deleted.
// The next open of the table finishes a decided switch (every move is repeated only while its staged
// file still exists) and throws away the remains of one that was not decided yet. A process that opens
// the table while another switches it waits on the switch file's lock.

#include <functional>
#include <vector>

#include "platform/rtl/types.h"

// The file roles of a table, in the order the switch handles them.
enum TTableFileRole : Integer { tfData = 0, tfIndex = 1, tfBlob = 2 };
constexpr Integer TableFileRoles = 3;

struct TTableSwitch {
    AnsiString Folder; // the table's folder (a trailing separator is optional)
    AnsiString TableName; // without extension
    AnsiString DatabaseName; // for messages
    bool InMemory = false;
    // Per role: the complete new file (any folder), or empty when the table keeps no such file.
    AnsiString NewFiles[TableFileRoles];
    // Per role: the extension of the table's file (".dat" ...).
    AnsiString Extensions[TableFileRoles];
    // Per role: the extension the old file keeps (backup or upgrade names), or empty to discard it.
    AnsiString KeepExtensions[TableFileRoles];
};

// One switch in two steps, for a caller that writes the new files itself: the constructor takes the
// switch's lock (after finishing what an earlier switch left), the caller writes each new file under
// its staged name, and Commit switches. A switcher that ends without Commit deletes the staged files;
// one that was killed leaves them to the next open, which deletes them.
class TTableSwitcher {
public:
    explicit TTableSwitcher(const TTableSwitch& request);
    ~TTableSwitcher();
    TTableSwitcher(const TTableSwitcher&) = delete;
    TTableSwitcher& operator=(const TTableSwitcher&) = delete;

    // Where the new file of a role is staged beside the table.
    AnsiString StagedName(Integer role) const;
    // Names the new file of a role (it may be the staged name itself).
    void SetNewFile(Integer role, const AnsiString& name);
    // Stages the request's new files (those not already written under their staged names) and switches.
    // Before the switch is decided a failure raises its engine error and leaves the old table as it was
    // (the new files are gone); after that the switch is finished by the next open.
    void Commit();

private:
    struct TState;
    TState* fState;
};

// The extensions of the files a switch keeps beside a table while it works (switch, staged and discarded
// files): they belong to the table like its own files.
std::vector<AnsiString> TableSwitchExtensions();

// Runs a whole switch of the request's new files.
void SwitchTableFiles(const TTableSwitch& request);

// Finishes or clears what a switch of the table left behind; returns at once when there is nothing.
// Raises 8961 naming the table when a decided switch cannot be read.
void RecoverTableSwitch(const AnsiString& folder, const AnsiString& tableName, const AnsiString& databaseName,
                        bool inMemory);

// Called before each step of a switch that changes names on disk, with the step's name ("stage",
// "decide", "move old", "move new", "clean"); tests end the process there.
extern std::function<void(const char* step)> TableSwitchProbe;
