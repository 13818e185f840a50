#pragma once
// What the database server and its administrators exchange about scheduled events, the server settings
// and the server's sessions: the same values on the server, on the administration port and in the engine
// component's Server and Remote methods.

#include <array>
#include <vector>

#include "platform/rtl/types.h"

// The rights a database user may hold and the rights on a server procedure; bit n of a rights mask
// stands for right n.
enum TDatabaseRight : Byte {
    drRead,
    drInsert,
    drUpdate,
    drDelete,
    drCreate,
    drAlter,
    drDrop,
    drRename,
    drMaintain,
    drBackup,
    drRestore
};
enum TProcedureRight : Byte { prExecute };

enum TEventRunType : Byte { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly };
// The day of a monthly event: a day of the month, or the first to fourth or the last of the event's day
// of the week in the month. A stored or sent event (TConfigEvent) holds each of these as its ordinal plus 1.
enum TEventDayOfMonth : Byte {
    md1st, md2nd, md3rd, md4th, md5th, md6th, md7th, md8th, md9th, md10th, md11th, md12th, md13th, md14th,
    md15th, md16th, md17th, md18th, md19th, md20th, md21st, md22nd, md23rd, md24th, md25th, md26th, md27th,
    md28th, md29th, md30th, md31st, mdFirstDayOfWeek, mdSecondDayOfWeek, mdThirdDayOfWeek, mdFourthDayOfWeek,
    mdLastDayOfWeek
};
enum TEventDayOfWeek : Byte { wdSunday, wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday };

struct TConfigEvent {
    AnsiString Description;
    Byte RunType = rtOnce;
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    Word Interval = 0;
    std::array<bool, 7> Days{};    // Sunday first
    Byte DayOfMonth = 0;
    Byte DayOfWeek = 0;
    std::array<bool, 12> Months{}; // January first
    TDateTime LastRun = 0;
    // A run is under way, and the nominal time it stores as its last run once it completes; not stored.
    bool InProgress = false;
    TDateTime PendingLastRun = 0;
};

// The server settings as GetServer and ModifyServer move them.
struct TConfigServer {
    bool DenyLogins = false;
    Word MaxConnections = 100;
    Word ReceiveTimeout = 300;
    Word DeadSessionInterval = 30;
    Word DeadSessionExpires = 43200;
    Word MaxDeadSessions = 64;
    AnsiString TempDirectory;
    std::vector<AnsiString> AuthorizedAddresses{"*"};
    std::vector<AnsiString> BlockedAddresses;
};

struct TServerSessionInfo {
    Cardinal SessionID = 0;
    TDateTime Created = 0;
    TDateTime LastActivity = 0;
    AnsiString UserName;
    AnsiString Address;
    bool Encrypted = false;
    AnsiString LastAddress;
};

class TStrings;
struct TDataLogRecord;

// The administration of a running database server as the engine component's Server methods reach it in
// a server engine (the server object implements it). Each operation raises the engine error of a
// refused or missing item, naming the server.
class TServerAdministration {
public:
    virtual ~TServerAdministration() = default;
    virtual void GetUserNames(TStrings& list) = 0;
    virtual void GetUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                         Word& maxConnections) = 0;
    virtual void AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                         bool administrator, Word maxConnections) = 0;
    virtual void ModifyUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                            bool administrator, Word maxConnections) = 0;
    virtual void ModifyUserPassword(const AnsiString& name, const AnsiString& password) = 0;
    virtual void DeleteUser(const AnsiString& name) = 0;
    virtual void GetDatabaseNames(TStrings& list) = 0;
    virtual void GetDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) = 0;
    virtual void AddDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory) = 0;
    virtual void ModifyDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory) = 0;
    virtual void DeleteDatabase(const AnsiString& name) = 0;
    virtual void GetDatabaseUserNames(const AnsiString& database, TStrings& list) = 0;
    virtual Cardinal GetDatabaseUser(const AnsiString& database, const AnsiString& user) = 0;
    virtual void AddDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) = 0;
    virtual void ModifyDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) = 0;
    virtual void DeleteDatabaseUser(const AnsiString& database, const AnsiString& user) = 0;
    virtual void GetProcedureNames(TStrings& list) = 0;
    virtual void GetProcedure(const AnsiString& name, AnsiString& description) = 0;
    virtual void AddProcedure(const AnsiString& name, const AnsiString& description) = 0;
    virtual void ModifyProcedure(const AnsiString& name, const AnsiString& description) = 0;
    virtual void DeleteProcedure(const AnsiString& name) = 0;
    virtual void GetProcedureUserNames(const AnsiString& procedure, TStrings& list) = 0;
    virtual Cardinal GetProcedureUser(const AnsiString& procedure, const AnsiString& user) = 0;
    virtual void AddProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) = 0;
    virtual void ModifyProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) = 0;
    virtual void DeleteProcedureUser(const AnsiString& procedure, const AnsiString& user) = 0;
    virtual void GetEventNames(TStrings& list) = 0;
    virtual void GetEvent(const AnsiString& name, TConfigEvent& event) = 0;
    virtual void AddEvent(const AnsiString& name, const TConfigEvent& event) = 0;
    virtual void ModifyEvent(const AnsiString& name, const TConfigEvent& event) = 0;
    virtual void DeleteEvent(const AnsiString& name) = 0;
    virtual TConfigServer GetServerConfig() = 0;
    virtual void ModifyServerConfig(const TConfigServer& settings) = 0;
    virtual Integer GetLogCount() = 0;
    virtual void GetLogRecord(Integer number, TDataLogRecord& record) = 0;
    virtual void StartMainServer() = 0;
    virtual void StopMainServer() = 0;
    virtual void StartAdminServer() = 0;
    virtual void StopAdminServer() = 0;
    virtual TDateTime GetUTCDateTime() const = 0;
    virtual Int64 GetUpTime() const = 0;
    virtual double GetMemoryUsage() const = 0;
    virtual Integer GetServerSessionCount() = 0;
    virtual Integer GetServerConnectedSessionCount() = 0;
    virtual bool GetServerSessionInfo(Integer number, TServerSessionInfo& info) = 0;
    virtual bool DisconnectSession(Cardinal sessionID) = 0;
    virtual bool RemoveServerSession(Cardinal sessionID) = 0;
};
