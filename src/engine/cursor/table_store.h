#pragma once
// The table store of the engine: databases reach their shared open tables and lock files through it.
// Install it once per process with InstallTableStore (sessions made by the engine need it).

#include <memory>

#include "engine/cursor/directory_store.h"
#include "engine/storage/open_table.h"

struct TTableCreateParams {
    TTableStructure Structure;
};

class TTableStore : public TDirectoryStore {
public:
    std::unique_ptr<TDirectoryTable> NewTable(TDataDirectory& database, const AnsiString& name,
                                              const AnsiString& displayName, bool exclusive, bool temporary,
                                              bool readOnly) override;
    std::unique_ptr<TDirectoryLockFile> NewLockFile(TDataDirectory& database) override;
    void GetFileNames(const AnsiString& pattern, bool inMemory, TStrings& list) override;
    bool FileExists(const AnsiString& name, bool inMemory) override;
};

void InstallTableStore();
