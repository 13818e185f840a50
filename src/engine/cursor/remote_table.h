#pragma once
// A table of a database on a database server, as the client keeps it: use counts and transaction marks
// for the database's bookkeeping, and a table object without files whose flags, headers and definitions
// come from the server's replies, so that the cursors of the table read their fields, indexes and table
// information as they would from a local table.

#include <memory>

#include "engine/cursor/directory_store.h"
#include "engine/storage/open_table.h"

class TRemoteTable : public TDirectoryTable {
public:
    TRemoteTable(TDataDirectory& database, const AnsiString& name, const AnsiString& displayName, bool exclusive,
                 bool temporary);

    const AnsiString& TableName() const override { return fName; }
    AnsiString ProperTableName() const override { return fDisplayName.empty() ? fName : fDisplayName; }
    Integer UseCount() const override { return fUseCount; }
    Integer ClientUseCount() const override { return fClientUseCount; }
    void IncClientUseCount() override { ++fClientUseCount; }
    void DecClientUseCount() override {
        if (fClientUseCount > 0)
            --fClientUseCount;
    }
    bool InTransaction() const override { return fInTransaction; }
    bool Exclusive() const override { return fExclusive; }
    void SetExclusive(bool value) override { fExclusive = value; }
    void SetTemporary(bool) override {}
    Integer TableID() const override { return 0; }
    void OpenTable(bool keepUseCount, bool checkHeaders) override;
    void CloseTable(bool discard, bool keepUseCount) override;
    // Tables are made, renamed and deleted by the server's own requests, never through this object.
    void CreateTable(const TTableCreateParams& params) override;
    void DeleteTable() override;
    void RenameTable(TDataDirectory& target, const AnsiString& newName, bool toBackupNames) override;
    void Reset() override {}
    void StartTransaction() override { fInTransaction = true; }
    void CommitTransaction(bool, bool endTransaction) override {
        if (endTransaction)
            fInTransaction = false;
    }
    void RollbackTransaction() override { fInTransaction = false; }
    TDataTable* Storage() override { return fTable.get(); }

    // The server sent the table's static information once; later cursors of the table use it.
    bool StaticInfoLoaded = false;

private:
    [[noreturn]] void RaiseNotRemote() const;

    TDataDirectory& fDatabase;
    AnsiString fName;
    AnsiString fDisplayName;
    bool fExclusive;
    Integer fUseCount = 0;
    Integer fClientUseCount = 0;
    bool fInTransaction = false;
    std::unique_ptr<TDataTable> fTable;
};
