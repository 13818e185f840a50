#pragma once
// The client/server half of the session and database operations. The remote client implements it and
// hangs one on each remote session; every call runs one request under the session's request lock and
// raises the engine error that the server reports.

#include <vector>

#include "platform/rtl/types.h"

class TDataDirectory;
class TDataSession;
class TStrings;

struct TRemoteDatabaseInfo {
    Cardinal Handle = 0;
    bool ReadOnly = false;
};

class TRemoteLink {
public:
    virtual ~TRemoteLink() = default;

    // Sends the lock, flush, change-detection and progress settings again.
    virtual void SetSessionParams(TDataSession& session) = 0;
    virtual void AddPassword(TDataSession& session, const AnsiString& password) = 0;
    virtual void DeletePassword(TDataSession& session, const AnsiString& password) = 0;
    virtual void DeleteAllPasswords(TDataSession& session) = 0;
    virtual TRemoteDatabaseInfo OpenDataDirectory(TDataSession& session, const AnsiString& name,
                                                  bool keepTablesOpen) = 0;
    virtual void CloseDataDirectory(TDataSession& session, Cardinal handle) = 0;
    virtual void Disconnect(TDataSession& session) = 0;

    virtual void ListTableNames(TDataDirectory& database, TStrings& list) = 0;
    virtual bool DataTableExists(TDataDirectory& database, const AnsiString& name) = 0;
    // An empty list starts an unrestricted transaction.
    virtual void StartTransaction(TDataDirectory& database, const std::vector<AnsiString>& names) = 0;
    virtual void CommitTransaction(TDataDirectory& database, bool endTransaction, bool forceFlush) = 0;
    virtual void RollbackTransaction(TDataDirectory& database) = 0;
};
