#pragma once
// The database component: names one engine database for the datasets of a session (a folder of table
// files, the in-memory database "Memory", or a database on a server). Opening it opens the engine's
// database object for that folder, shared by every component on the same folder; it carries transactions
// over all or some of its tables.

#include <functional>
#include <vector>

#include "engine/access/vantor_engine.h"
#include "engine/cursor/data_directory.h"

class TVANTORParams;
class TVANTORQuery;
class TVANTORSession;

class TVANTORDatabase : public TCustomConnection {
public:
    explicit TVANTORDatabase(TComponent* owner = nullptr);
    ~TVANTORDatabase() override;

    AnsiString EngineVersion() const { return VANTOREngineVersion; }
    void SetEngineVersion(const AnsiString&) {}
    const AnsiString& DatabaseName() const { return fDatabaseName; }
    void SetDatabaseName(const AnsiString& name);
    // The folder of a local database, kept without trailing backslashes.
    const AnsiString& Directory() const { return fDirectory; }
    void SetDirectory(const AnsiString& path);
    // The database's name on the server, kept without leading or trailing backslashes.
    const AnsiString& RemoteDatabase() const { return fRemoteDatabase; }
    void SetRemoteDatabase(const AnsiString& name);
    const AnsiString& SessionName() const { return fSessionName; }
    void SetSessionName(const AnsiString& name);
    bool KeepConnection() const { return fKeepConnection; }
    void SetKeepConnection(bool value);
    bool KeepTablesOpen() const { return fKeepTablesOpen; }
    void SetKeepTablesOpen(bool value);
    TVANTORSession* Session() const { return fSession; }
    TDataDirectory* Handle() const { return fHandle; }
    // Adopts a database object made elsewhere (not closed by this component).
    void SetHandle(TDataDirectory* handle);
    bool Temporary() const { return fTemporary; }
    void SetTemporary(bool value) { fTemporary = value; }
    int UseCount() const { return fUseCount; }
    void IncUseCount() { ++fUseCount; }
    void DecUseCount() {
        if (fUseCount > 0) --fUseCount;
    }

    // --- Transactions ----------------------------------------------------------------------------
    // Over the listed tables only, or over every table of the database when none are listed.
    virtual void StartTransaction(const std::vector<AnsiString>& tables = {});
    virtual void Commit(bool forceFlush = true);
    virtual void Rollback();
    bool GetInTransaction() const;

    // --- Statements --------------------------------------------------------------------------------
    // Runs the SQL text through the query given (or a query of its own, freed afterwards), with a copy of
    // the parameters; answers the rows affected.
    Integer Execute(const AnsiString& sql, const TVANTORParams* params = nullptr, TVANTORQuery* query = nullptr);

    // --- Backup files --------------------------------------------------------------------------------
    bool Backup(const AnsiString& fileName, const AnsiString& description, Byte compression,
                const std::vector<AnsiString>& tables);
    bool BackupInfo(const AnsiString& fileName, AnsiString& description, TDateTime& backedUp,
                    TStrings& tables);
    bool Restore(const AnsiString& fileName, const std::vector<AnsiString>& tables);
    TSteppedProgressEvent OnBackupProgress, OnRestoreProgress;
    TLogEvent OnBackupLog, OnRestoreLog;

    // --- Checks ----------------------------------------------------------------------------------------
    void CheckActive() const;
    void CheckInactive() const;
    void CheckDatabaseName() const;
    void CheckSessionName(bool required);
    void ValidateName(const AnsiString& name);
    // Closes every dataset that uses the database, the last registered first.
    void CloseDataSets();

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    bool GetConnected() const override { return fHandle != nullptr; }
    void DoConnect() override;
    void DoDisconnect() override;

private:
    // The database's name for messages.
    AnsiString MessageName() const;

    bool fKeepConnection = true;
    bool fKeepTablesOpen = false;
    bool fTemporary = false;
    int fUseCount = 0;
    bool fSharedHandle = false;
    TDataDirectory* fHandle = nullptr;
    TVANTORSession* fSession = nullptr;
    AnsiString fSessionName;
    AnsiString fDatabaseName;
    AnsiString fDirectory;
    AnsiString fRemoteDatabase;
};
