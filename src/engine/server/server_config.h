#pragma once
// The database server's configuration store: the server settings (address lists, log-in switch,
// connection limits, session timings, temporary folder), the users, the databases with the rights of
// their users, the procedures with theirs, and the scheduled events. Every change is written to the
// encrypted configuration file at once. The connection threads ask it who may connect, log in and do
// what; every question reads the current state under the store's lock.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/crypto.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/server_log.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"

class TStrings;

// The plain body of a configuration file is refused beyond this size.
constexpr std::size_t DefaultMaxConfigurationSize = 64u * 1024 * 1024;

// The administrator of a new configuration, with the password every copy of the server starts with.
constexpr const char* DefaultAdministratorName = "Admin";
constexpr const char* DefaultAdministratorPassword = "KQWelto";

// A configuration file that cannot be read with the configuration password given (or is damaged): the
// store refuses it and leaves the file as it is.
TARVELIX_DECLARE_EXCEPTION(EConfigurationUnreadable, EReadError)

// Item names compare without regard to case.
struct TConfigNameLess {
    bool operator()(const AnsiString& a, const AnsiString& b) const { return CompareText(a, b) < 0; }
};

constexpr Cardinal AllDatabaseRights = 2047;

inline bool IsRightSet(Cardinal rights, Integer n) { return (rights >> n) & 1u; }
inline Cardinal SetRight(Cardinal rights, Integer n, bool on) {
    return on ? rights | (1u << n) : rights & ~(1u << n);
}

struct TConfigUser {
    AnsiString FullName;
    AnsiString Password;
    AnsiString Description;
    bool Administrator = false;
    Word MaxConnections = 100;
    // Connections the user holds now; not stored.
    Word ConnectionCount = 0;
};

// A database's or procedure's user entries: user name or name pattern -> rights.
using TConfigUserRights = std::map<AnsiString, Cardinal, TConfigNameLess>;

struct TConfigDatabase {
    AnsiString Directory;
    AnsiString Description;
    TConfigUserRights Users;
    // The rights of the first entry, in sorted order, whose name as a pattern matches the user.
    Cardinal Authorize(const AnsiString& user) const;
};

struct TConfigProcedure {
    AnsiString Description;
    TConfigUserRights Users;
    Cardinal Authorize(const AnsiString& user) const;
};

class TConfiguration {
public:
    explicit TConfiguration(TDataEngine& engine);
    ~TConfiguration();
    TConfiguration(const TConfiguration&) = delete;
    TConfiguration& operator=(const TConfiguration&) = delete;

    // Where the store's failures go (category, event type, text); the server object sets it.
    std::function<void(TLogCategory category, TLogEventType eventType, const AnsiString& text)> OnLog;

    // --- Setup and the file ----------------------------------------------------------------------
    void SetFileName(const AnsiString& name) { fFileName = name; }
    const AnsiString& FileName() const { return fFileName; }
    // The files the store writes: the configuration file, its backup, and the temporary names each is
    // first written under.
    std::vector<AnsiString> OwnFileNames() const;
    // A password equal to the current one, letter case aside, changes nothing.
    void SetPassword(const AnsiString& password);
    const AnsiString& Password() const { return fPassword; }
    // Fills the store from the file, or with the defaults when there is none. A file that cannot be read
    // (another password, a damaged body) raises EConfigurationUnreadable and is left as it is: the store
    // then holds the defaults and never writes over it.
    void ReadFromFile();
    // Writes the store when it changed since the last read or write (never over an unreadable file).
    void WriteToFile();
    void SetDefault();
    void CheckTemporaryDirectory();
    bool Modified() const { return fModified; }
    // The body of the file, plain (before compression): built from and read into the store.
    std::vector<Byte> BuildBody();
    void ParseBody(const Byte* body, std::size_t length, Int64 version);

    // --- Users -----------------------------------------------------------------------------------
    void GetUserList(TStrings& list);
    bool GetUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                 Word& maxConnections);
    bool AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                 bool administrator, Word maxConnections);
    bool ModifyUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                    bool administrator, Word maxConnections);
    bool ModifyUserPassword(const AnsiString& name, const AnsiString& password);
    // Removes the user and the database and procedure entries of exactly that name (patterns stay).
    bool DeleteUser(const AnsiString& name);

    // --- Databases and their users -------------------------------------------------------------------
    void GetAllDatabaseList(TStrings& list);
    bool GetDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory);
    bool AddDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory,
                     bool& directoryFailed);
    bool ModifyDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory,
                        bool& directoryFailed);
    bool DeleteDatabase(const AnsiString& name);
    bool GetDatabaseUserList(const AnsiString& database, TStrings& list);
    bool GetDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal& rights);
    bool AddDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    bool ModifyDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    bool DeleteDatabaseUser(const AnsiString& database, const AnsiString& user);

    // --- Procedures and their users ------------------------------------------------------------------
    void GetAllProcedureList(TStrings& list);
    bool GetProcedure(const AnsiString& name, AnsiString& description);
    bool AddProcedure(const AnsiString& name, const AnsiString& description);
    bool ModifyProcedure(const AnsiString& name, const AnsiString& description);
    bool DeleteProcedure(const AnsiString& name);
    bool GetProcedureUserList(const AnsiString& procedure, TStrings& list);
    bool GetProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal& rights);
    bool AddProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    bool ModifyProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    bool DeleteProcedureUser(const AnsiString& procedure, const AnsiString& user);

    // --- Events ----------------------------------------------------------------------------------
    void GetEventList(TStrings& list);
    bool GetEvent(const AnsiString& name, TConfigEvent& event);
    // The last run of a new event is 0; a modified event keeps its last run and its in-progress mark.
    bool AddEvent(const AnsiString& name, const TConfigEvent& event);
    bool ModifyEvent(const AnsiString& name, const TConfigEvent& event);
    bool DeleteEvent(const AnsiString& name);
    bool ModifyEventInProgress(const AnsiString& name, bool inProgress);
    bool ModifyEventLastRun(const AnsiString& name, TDateTime lastRun);
    // Marks the event in progress when it is not yet and the check finds it due, in one step under the
    // store's lock, and notes the nominal time of the run; false leaves it as it was.
    bool StartEventRun(const AnsiString& name, TDateTime now, const std::function<bool(const TConfigEvent&)>& due);
    // Ends the run: a completed one stores its nominal time as the last run (and the file). False when
    // the event was deleted meanwhile.
    bool FinishEventRun(const AnsiString& name, bool completed);

    // --- Server settings -------------------------------------------------------------------------
    TConfigServer GetServer();
    // The receive time-out alone, read on every request.
    Word ReceiveTimeout();
    void ModifyServer(const TConfigServer& settings);

    // --- Checks of the connection threads -------------------------------------------------------------
    bool CheckIPAddress(const AnsiString& address);
    bool LoginUser(const AnsiString& user, const AnsiString& password);
    // Counts one more connection of the user when its limit allows it.
    bool CheckUserMaxConnections(const AnsiString& user);
    void DisconnectUser(const AnsiString& user);
    Word UserConnectionCount(const AnsiString& user);
    bool CheckForAdministrator(const AnsiString& user);
    // The administrator "Admin" still has the password every copy of the server starts with.
    bool DefaultAdministratorStands();
    static Cardinal GetAdminRights() { return AllDatabaseRights; }
    Cardinal GetDatabaseRights(const AnsiString& user, const AnsiString& database);
    // The database exists and the user may read it; directory comes back as a full path.
    bool CheckForDatabase(const AnsiString& user, const AnsiString& database, AnsiString& directory);
    bool CheckForProcedure(const AnsiString& user, const AnsiString& procedure);
    void GetDatabaseList(const AnsiString& user, bool onlyAuthorized, TStrings& list);
    void GetProcedureList(const AnsiString& user, bool onlyAuthorized, TStrings& list);

    Int64 Version() const { return fVersion; }

private:
    using TLock = std::lock_guard<std::recursive_mutex>;
    void Changed();
    void Log(TLogCategory category, const AnsiString& text);
    void Clear();
    // The directory rule of AddDatabase and ModifyDatabase: empty, existing or creatable.
    static bool AcceptDirectory(const AnsiString& directory);
    bool IsAdministrator(const AnsiString& user) const;

    TDataEngine* fEngine;
    std::recursive_mutex fLock;
    AnsiString fPassword;
    TCipherData fCipher;
    AnsiString fFileName;
    Int64 fVersion = 42900;
    TConfigServer fServer;
    std::map<AnsiString, TConfigUser, TConfigNameLess> fUsers;
    std::map<AnsiString, TConfigDatabase, TConfigNameLess> fDatabases;
    std::map<AnsiString, TConfigProcedure, TConfigNameLess> fProcedures;
    std::map<AnsiString, TConfigEvent, TConfigNameLess> fEvents;
    bool fModified = false;
    // The file could not be read: nothing is written over it.
    bool fUnreadable = false;
};
