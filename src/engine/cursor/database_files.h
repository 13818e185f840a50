#pragma once
// The files a database keeps in its folder, which no file a user names (the text file of an export or an
// import, a backup file) may ever be: every table's data, index, BLOB and journal files with the backup,
// upgrade and switch copies of them, the lock file, and the files a database server registers as its own
// (its configuration). A table's files are known by their extensions, so a name that would become a
// table's file later counts too. Names compare without regard to case, as the engine finds its files.

#include "platform/rtl/types.h"

class TDataDirectory;
class TDataEngine;

// Whether a file of this name (without folder) is, or would be, a file of a database.
bool IsDatabaseFileName(const TDataEngine& engine, const AnsiString& name);

// Whether the file, named as the engine opens it (a relative name from the current folder), is a file of
// a database: a database file name in the database's own folder or in any folder holding the lock file,
// or a file registered below. A name that stands for a symbolic link counts as the file it points to.
bool IsFileOfDatabase(const TDataDirectory& database, const AnsiString& fileName);

// Raises 11013 (access denied) naming the file when it is a file of a database; nothing is touched.
void RefuseFileOfDatabase(const TDataDirectory& database, const AnsiString& fileName);

// Files outside any database folder that the process keeps for itself (a server's configuration file and
// its backup): no user-named file may be one of them. Registered while they are in use.
void RegisterOwnFile(const AnsiString& fileName);
void UnregisterOwnFile(const AnsiString& fileName);
