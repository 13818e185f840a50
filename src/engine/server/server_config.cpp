/*
 * Holds the server's configuration in memory: users, databases, procedures, scheduled events and
 * general settings, and answers the access checks built on them. The public operations take fLock
 * before they touch this state, while helpers such as IsAdministrator and Changed take no lock and
 * rely on the caller holding it. An edit looks up its item, returns false when the item is missing
 * or already there, and otherwise alters the map and calls Changed, which writes the file. Rights
 * sit as pattern entries inside each database or procedure, and administrators pass without
 * consulting them. Connection counts and running events are tracked here too, through paired calls
 * that open and close them.
 */
#include "engine/server/server_config.h"

#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/wildcard.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"

namespace {

// Plain pattern matching of the access lists and rights entries: "*" matches any run of characters,
// letter case is ignored, there is no other wildcard and no escape.
bool MatchPattern(const AnsiString& text, const AnsiString& pattern) {
    return pattern == "*" || MatchString(text, pattern, false, "", false);
}

// Returns the rights of the first entry whose pattern fits the user, in the container's iteration
// order. Rights of several matching entries are not combined, and an entry naming the user exactly
// gets no preference over a pattern that comes earlier. With no match the result is 0, which
// grants nothing.
Cardinal AuthorizeEntries(const TConfigUserRights& users, const AnsiString& user) {
    for (const auto& [pattern, rights] : users)
        if (MatchPattern(user, pattern))
            return rights;
    return 0;
}

// Appends the keys to the list without clearing it first, so names the caller already has in there
// stay.
template <class TMap>
void ListNames(const TMap& items, TStrings& list) {
    for (const auto& item : items)
        list.Add(item.first);
}

// Limits stored text to its first 255 characters: a text of 300 loses the last 45, while a shorter
// or empty one comes back unchanged.
AnsiString Short(const AnsiString& text) { return text.substr(0, 255); }

// The user entries of a database or procedure, or none when the item does not exist.
template <class TMap>
TConfigUserRights* EntriesOf(TMap& items, const AnsiString& name) {
    // The returned pointer leads into the map's own item, so edits through it change the
    // configuration directly. It must be used under the same lock, before the item can be erased.
    auto it = items.find(name);
    return it == items.end() ? nullptr : &it->second.Users;
}

// The result separates a missing item (false, list untouched) from an item that has no entries
// (true, nothing added).
bool ListEntries(const TConfigUserRights* users, TStrings& list) {
    if (!users)
        return false;
    ListNames(*users, list);
    return true;
}

// Finds an entry by its key and does no pattern matching. If the only entry is "*", asking for
// "ann" returns false here although Authorize would grant "ann" the rights of "*". The rights
// argument keeps its old value on failure.
bool GetEntry(const TConfigUserRights* users, const AnsiString& user, Cardinal& rights) {
    if (!users)
        return false;
    auto entry = users->find(user);
    if (entry == users->end())
        return false;
    rights = entry->second;
    return true;
}

// Refuses a second entry under the same key instead of overwriting it; changing rights goes
// through ModifyEntry. A null pointer, meaning the database or procedure is unknown, fails in the
// same way as a duplicate.
bool AddEntry(TConfigUserRights* users, const AnsiString& user, Cardinal rights) {
    if (!users || users->count(user))
        return false;
    users->emplace(Short(user), rights);
    return true;
}

bool ModifyEntry(TConfigUserRights* users, const AnsiString& user, Cardinal rights) {
    if (!users)
        return false;
    auto entry = users->find(user);
    if (entry == users->end())
        return false;
    entry->second = rights;
    return true;
}

// The null test must come first because the item may not exist. Erasing reports how many entries
// went, so false tells the caller that nothing changed and no write is needed.
bool DeleteEntry(TConfigUserRights* users, const AnsiString& user) { return users && users->erase(user) != 0; }

} // namespace

Cardinal TConfigDatabase::Authorize(const AnsiString& user) const { return AuthorizeEntries(Users, user); }

Cardinal TConfigProcedure::Authorize(const AnsiString& user) const { return AuthorizeEntries(Users, user); }

// Keeps a pointer to the engine and not a copy. The engine must outlive this object, since the
// destructor still calls it to release the cipher.
TConfiguration::TConfiguration(TDataEngine& engine) : fEngine(&engine) {
    fPassword = "plumwickery";
    TMD5Digest key = MD5String(fPassword);
    fEngine->CryptoInit(key.data(), Integer(key.size()), fCipher);
    // Gives the settings a usable temporary directory from the start, before ModifyServer supplies
    // another one.
    fServer.TempDirectory = OSGetTempDirectory();
}

TConfiguration::~TConfiguration() { fEngine->CryptoReset(fCipher); }

// The handler is optional: without one the message is dropped. Messages from here carry the
// leConfiguration tag.
void TConfiguration::Log(TLogCategory category, const AnsiString& text) {
    if (OnLog)
        OnLog(category, leConfiguration, text);
}

// Last step of an edit, called with fLock still held so that the file is written from the state
// the edit just produced. The flag is set before the write begins.
void TConfiguration::Changed() {
    fModified = true;
    WriteToFile();
}

void TConfiguration::SetPassword(const AnsiString& password) {
    TLock guard(fLock);
    if (SameText(password, fPassword))
        return;
    fPassword = password;
    // Hashing yields a key of fixed length, 16 bytes for MD5, however long or short the password
    // is.
    TMD5Digest key = MD5String(fPassword);
    // The old cipher state has to be released before CryptoInit sets up the new one in the same
    // variable.
    fEngine->CryptoReset(fCipher);
    fEngine->CryptoInit(key.data(), Integer(key.size()), fCipher);
}

// Makes sure the configured temporary directory exists, creating it if needed, and falls back to
// the system's own when that fails or throws. The fallback replaces the setting in memory without
// calling Changed, so this method does not itself write it to the file.
void TConfiguration::CheckTemporaryDirectory() {
    TLock guard(fLock);
    try {
        if (!DirectoryExists(fServer.TempDirectory) && !ForceDirectories(fServer.TempDirectory))
            fServer.TempDirectory = OSGetTempDirectory();
    } catch (...) {
        fServer.TempDirectory = OSGetTempDirectory();
    }
}

// Tells whether a database may use this directory, and creates it when it is not there yet. An
// empty name is accepted without touching the disk. Exceptions from expanding or creating the path
// become false, so callers have a single failure case to report.
bool TConfiguration::AcceptDirectory(const AnsiString& directory) {
    if (directory.empty())
        return true;
    try {
        AnsiString full = ExpandFileName(ConvertSlashes(directory));
        return DirectoryExists(full) || ForceDirectories(full);
    } catch (...) {
        return false;
    }
}

// Takes no lock itself, so that methods already holding fLock can use it; CheckForAdministrator is
// the locking form. An unknown user counts as not an administrator.
bool TConfiguration::IsAdministrator(const AnsiString& user) const {
    auto it = fUsers.find(user);
    return it != fUsers.end() && it->second.Administrator;
}

// --- Users ----------------------------------------------------------------------------------------------

void TConfiguration::GetUserList(TStrings& list) {
    TLock guard(fLock);
    ListNames(fUsers, list);
}

// The output arguments are written only when the user exists; on false they keep what the caller
// had in them.
bool TConfiguration::GetUser(const AnsiString& name, AnsiString& password, AnsiString& description,
                             bool& administrator, Word& maxConnections) {
    TLock guard(fLock);
    auto it = fUsers.find(name);
    if (it == fUsers.end())
        return false;
    password = it->second.Password;
    description = it->second.Description;
    administrator = it->second.Administrator;
    maxConnections = it->second.MaxConnections;
    return true;
}

bool TConfiguration::AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                             bool administrator, Word maxConnections) {
    TLock guard(fLock);
    if (fUsers.count(name))
        return false;
    TConfigUser user;
    user.Password = Short(password);
    user.Description = Short(description);
    user.Administrator = administrator;
    user.MaxConnections = maxConnections;
    fUsers.emplace(Short(name), user);
    Changed();
    return true;
}

bool TConfiguration::ModifyUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                                bool administrator, Word maxConnections) {
    TLock guard(fLock);
    auto it = fUsers.find(name);
    if (it == fUsers.end())
        return false;
    // Fields are assigned one by one on the stored user, not by replacing the object, so the live
    // ConnectionCount survives the edit. Lowering MaxConnections therefore closes nothing and
    // takes effect at the next connection check.
    it->second.Password = Short(password);
    it->second.Description = Short(description);
    it->second.Administrator = administrator;
    it->second.MaxConnections = maxConnections;
    Changed();
    return true;
}

bool TConfiguration::ModifyUserPassword(const AnsiString& name, const AnsiString& password) {
    TLock guard(fLock);
    auto it = fUsers.find(name);
    if (it == fUsers.end())
        return false;
    it->second.Password = Short(password);
    Changed();
    return true;
}

bool TConfiguration::DeleteUser(const AnsiString& name) {
    TLock guard(fLock);
    auto it = fUsers.find(name);
    if (it == fUsers.end())
        return false;
    // The connection count disappears along with the user. A later DisconnectUser for that name
    // finds no user and does nothing.
    fUsers.erase(it);
    // Entries named exactly after the user go with it, so that a new user of that name starts without
    // the old one's rights; pattern entries serve other users and stay.
    for (auto& database : fDatabases)
        database.second.Users.erase(name);
    for (auto& procedure : fProcedures)
        procedure.second.Users.erase(name);
    Changed();
    return true;
}

// --- Databases ------------------------------------------------------------------------------------------

void TConfiguration::GetAllDatabaseList(TStrings& list) {
    TLock guard(fLock);
    ListNames(fDatabases, list);
}

bool TConfiguration::GetDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) {
    TLock guard(fLock);
    auto it = fDatabases.find(name);
    if (it == fDatabases.end())
        return false;
    description = it->second.Description;
    directory = it->second.Directory;
    return true;
}

bool TConfiguration::AddDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory,
                                 bool& directoryFailed) {
    TLock guard(fLock);
    // Cleared at the start so that a false result with the flag unset means a duplicate name, and
    // with the flag set a directory that could not be used.
    directoryFailed = false;
    // The duplicate test precedes AcceptDirectory because that call may create a directory, which
    // a refused name should not leave behind.
    if (fDatabases.count(name))
        return false;
    if (!AcceptDirectory(directory)) {
        directoryFailed = true;
        return false;
    }
    TConfigDatabase database;
    database.Description = Short(description);
    // The path is stored as given apart from its slashes and length; expansion to a full path
    // waits until CheckForDatabase hands it out.
    database.Directory = Short(ConvertSlashes(directory));
    fDatabases.emplace(Short(name), database);
    Changed();
    return true;
}

bool TConfiguration::ModifyDatabase(const AnsiString& name, const AnsiString& description,
                                    const AnsiString& directory, bool& directoryFailed) {
    TLock guard(fLock);
    directoryFailed = false;
    auto it = fDatabases.find(name);
    if (it == fDatabases.end())
        return false;
    // Checked before any field is assigned, so a rejected directory leaves the old description and
    // directory both in place.
    if (!AcceptDirectory(directory)) {
        directoryFailed = true;
        return false;
    }
    it->second.Description = Short(description);
    it->second.Directory = Short(ConvertSlashes(directory));
    Changed();
    return true;
}

bool TConfiguration::DeleteDatabase(const AnsiString& name) {
    TLock guard(fLock);
    // The user entries live inside the database item and go with it. Only the configuration entry
    // is removed here; the directory on disk is not touched.
    if (fDatabases.erase(name) == 0)
        return false;
    Changed();
    return true;
}

bool TConfiguration::GetDatabaseUserList(const AnsiString& database, TStrings& list) {
    TLock guard(fLock);
    return ListEntries(EntriesOf(fDatabases, database), list);
}

bool TConfiguration::GetDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal& rights) {
    TLock guard(fLock);
    return GetEntry(EntriesOf(fDatabases, database), user, rights);
}

bool TConfiguration::AddDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    TLock guard(fLock);
    // EntriesOf gives null for an unknown database and AddEntry turns that into false, so a
    // missing database and a duplicate user look the same to the caller. The file is written only
    // after a real change.
    if (!AddEntry(EntriesOf(fDatabases, database), user, rights))
        return false;
    Changed();
    return true;
}

bool TConfiguration::ModifyDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    TLock guard(fLock);
    if (!ModifyEntry(EntriesOf(fDatabases, database), user, rights))
        return false;
    Changed();
    return true;
}

bool TConfiguration::DeleteDatabaseUser(const AnsiString& database, const AnsiString& user) {
    TLock guard(fLock);
    if (!DeleteEntry(EntriesOf(fDatabases, database), user))
        return false;
    Changed();
    return true;
}

// --- Procedures -----------------------------------------------------------------------------------------

void TConfiguration::GetAllProcedureList(TStrings& list) {
    TLock guard(fLock);
    ListNames(fProcedures, list);
}

bool TConfiguration::GetProcedure(const AnsiString& name, AnsiString& description) {
    TLock guard(fLock);
    auto it = fProcedures.find(name);
    if (it == fProcedures.end())
        return false;
    description = it->second.Description;
    return true;
}

bool TConfiguration::AddProcedure(const AnsiString& name, const AnsiString& description) {
    TLock guard(fLock);
    if (fProcedures.count(name))
        return false;
    TConfigProcedure procedure;
    procedure.Description = Short(description);
    fProcedures.emplace(Short(name), procedure);
    Changed();
    return true;
}

bool TConfiguration::ModifyProcedure(const AnsiString& name, const AnsiString& description) {
    TLock guard(fLock);
    auto it = fProcedures.find(name);
    if (it == fProcedures.end())
        return false;
    it->second.Description = Short(description);
    Changed();
    return true;
}

bool TConfiguration::DeleteProcedure(const AnsiString& name) {
    TLock guard(fLock);
    if (fProcedures.erase(name) == 0)
        return false;
    Changed();
    return true;
}

bool TConfiguration::GetProcedureUserList(const AnsiString& procedure, TStrings& list) {
    TLock guard(fLock);
    return ListEntries(EntriesOf(fProcedures, procedure), list);
}

bool TConfiguration::GetProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal& rights) {
    TLock guard(fLock);
    return GetEntry(EntriesOf(fProcedures, procedure), user, rights);
}

// Works like AddDatabaseUser on the procedures map. The user argument may be a pattern such as
// "*", since Authorize matches the stored keys as patterns.
bool TConfiguration::AddProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    TLock guard(fLock);
    if (!AddEntry(EntriesOf(fProcedures, procedure), user, rights))
        return false;
    Changed();
    return true;
}

bool TConfiguration::ModifyProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    TLock guard(fLock);
    if (!ModifyEntry(EntriesOf(fProcedures, procedure), user, rights))
        return false;
    Changed();
    return true;
}

bool TConfiguration::DeleteProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    TLock guard(fLock);
    if (!DeleteEntry(EntriesOf(fProcedures, procedure), user))
        return false;
    Changed();
    return true;
}

// --- Events ---------------------------------------------------------------------------------------------

void TConfiguration::GetEventList(TStrings& list) {
    TLock guard(fLock);
    ListNames(fEvents, list);
}

bool TConfiguration::GetEvent(const AnsiString& name, TConfigEvent& event) {
    TLock guard(fLock);
    auto it = fEvents.find(name);
    if (it == fEvents.end())
        return false;
    event = it->second;
    return true;
}

bool TConfiguration::AddEvent(const AnsiString& name, const TConfigEvent& event) {
    TLock guard(fLock);
    if (fEvents.count(name))
        return false;
    TConfigEvent added = event;
    added.Description = Short(added.Description);
    // A new event starts with no recorded run and not running, whatever the caller's structure
    // held in these two fields.
    added.LastRun = 0;
    added.InProgress = false;
    fEvents.emplace(Short(name), added);
    Changed();
    return true;
}

bool TConfiguration::ModifyEvent(const AnsiString& name, const TConfigEvent& event) {
    TLock guard(fLock);
    auto it = fEvents.find(name);
    if (it == fEvents.end())
        return false;
    TConfigEvent changed = event;
    changed.Description = Short(changed.Description);
    // The last run time and the running flag belong to the scheduler, so they are taken from the
    // stored event. Otherwise an edit with stale values could make the event due again or allow a
    // second start during a run.
    changed.LastRun = it->second.LastRun;
    changed.InProgress = it->second.InProgress;
    it->second = changed;
    Changed();
    return true;
}

bool TConfiguration::DeleteEvent(const AnsiString& name) {
    TLock guard(fLock);
    if (fEvents.erase(name) == 0)
        return false;
    Changed();
    return true;
}

bool TConfiguration::ModifyEventInProgress(const AnsiString& name, bool inProgress) {
    TLock guard(fLock);
    auto it = fEvents.find(name);
    if (it == fEvents.end())
        return false;
    // Changes the flag in memory without calling Changed, unlike ModifyEventLastRun, which writes
    // the file at once.
    it->second.InProgress = inProgress;
    return true;
}

bool TConfiguration::ModifyEventLastRun(const AnsiString& name, TDateTime lastRun) {
    TLock guard(fLock);
    auto it = fEvents.find(name);
    if (it == fEvents.end())
        return false;
    it->second.LastRun = lastRun;
    Changed();
    return true;
}

// Tests and claims an event under one lock, so two callers cannot both start the same run. The due
// callback is asked only about an existing event that is not running, and it runs while fLock is
// held. A true result must be followed by FinishEventRun, or InProgress stays set and later starts
// are refused.
bool TConfiguration::StartEventRun(const AnsiString& name, TDateTime now,
                                   const std::function<bool(const TConfigEvent&)>& due) {
    TLock guard(fLock);
    auto it = fEvents.find(name);
    if (it == fEvents.end() || it->second.InProgress || !due(it->second))
        return false;
    TConfigEvent& event = it->second;
    event.InProgress = true;
    if (event.RunType == rtHourly) {
        // The time is parked in PendingLastRun and becomes LastRun only if the run completes.
        event.PendingLastRun = now;
    } else {
        // Daily, weekly and monthly runs count from the start of their window.
        TTimeStamp stamp = DateTimeToTimeStamp(now);
        TTimeStamp start = DateTimeToTimeStamp(event.StartTime);
        // A time of day before the start means the window opened yesterday. With a start of 22:00,
        // a run at 01:30 on the 5th is recorded as the 4th at 22:00, while one at 23:00 on the 5th
        // is recorded as the 5th at 22:00. Without the step back, the first would get a time still
        // in the future.
        if (stamp.Time < start.Time)
            --stamp.Date;
        stamp.Time = start.Time;
        event.PendingLastRun = TimeStampToDateTime(stamp);
    }
    return true;
}

// Closes what StartEventRun opened. The running flag is cleared in either case, but LastRun moves
// forward only for a completed run, so a failed one does not count as done. Returns false if the
// event was deleted in the meantime.
bool TConfiguration::FinishEventRun(const AnsiString& name, bool completed) {
    TLock guard(fLock);
    auto it = fEvents.find(name);
    if (it == fEvents.end())
        return false;
    it->second.InProgress = false;
    if (completed) {
        it->second.LastRun = it->second.PendingLastRun;
        Changed();
    }
    return true;
}

// --- Server settings ----------------------------------------------------------------------------------

TConfigServer TConfiguration::GetServer() {
    TLock guard(fLock);
    return fServer;
}

Word TConfiguration::ReceiveTimeout() {
    TLock guard(fLock);
    return fServer.ReceiveTimeout;
}

void TConfiguration::ModifyServer(const TConfigServer& settings) {
    TLock guard(fLock);
    // Replaces the whole settings structure, including both address lists. To change one value,
    // start from GetServer and alter the copy.
    fServer = settings;
    fServer.TempDirectory = Short(fServer.TempDirectory);
    Changed();
}

// --- Checks ---------------------------------------------------------------------------------------------

bool TConfiguration::CheckIPAddress(const AnsiString& address) {
    TLock guard(fLock);
    // An address must match an authorized pattern and no blocked one. An empty authorized list
    // therefore admits nobody, and blocking wins: with "*" authorized, an address that also fits a
    // blocked pattern is refused.
    bool allowed = false;
    for (const AnsiString& pattern : fServer.AuthorizedAddresses) {
        if (MatchPattern(address, pattern)) {
            allowed = true;
            break;
        }
    }
    if (!allowed)
        return false;
    for (const AnsiString& pattern : fServer.BlockedAddresses)
        if (MatchPattern(address, pattern))
            return false;
    return true;
}

bool TConfiguration::LoginUser(const AnsiString& user, const AnsiString& password) {
    TLock guard(fLock);
    auto it = fUsers.find(user);
    return it != fUsers.end() && it->second.Password == password;
}

// Tests the limit and takes a connection slot in one locked step, so simultaneous logins cannot
// both get the last one. With a limit of 2 and one connection open, 1 + 1 is not above 2 and the
// count becomes 2; the next call sees 3 and is refused. A limit of 0 refuses every connection.
// Each success needs a matching DisconnectUser.
bool TConfiguration::CheckUserMaxConnections(const AnsiString& user) {
    TLock guard(fLock);
    auto it = fUsers.find(user);
    if (it == fUsers.end() || it->second.ConnectionCount + 1 > it->second.MaxConnections)
        return false;
    ++it->second.ConnectionCount;
    return true;
}

void TConfiguration::DisconnectUser(const AnsiString& user) {
    TLock guard(fLock);
    auto it = fUsers.find(user);
    // The count is unsigned, so taking one from 0 would wrap to its largest value and lock the
    // user out.
    if (it != fUsers.end() && it->second.ConnectionCount > 0)
        --it->second.ConnectionCount;
}

Word TConfiguration::UserConnectionCount(const AnsiString& user) {
    TLock guard(fLock);
    auto it = fUsers.find(user);
    return it == fUsers.end() ? 0 : it->second.ConnectionCount;
}

bool TConfiguration::CheckForAdministrator(const AnsiString& user) {
    TLock guard(fLock);
    return IsAdministrator(user);
}

// True while the default administrator account still exists, still has administrator status and
// still has the default password; changing any one of these makes it false.
bool TConfiguration::DefaultAdministratorStands() {
    TLock guard(fLock);
    auto it = fUsers.find(DefaultAdministratorName);
    return it != fUsers.end() && it->second.Administrator && it->second.Password == DefaultAdministratorPassword;
}

Cardinal TConfiguration::GetDatabaseRights(const AnsiString& user, const AnsiString& database) {
    TLock guard(fLock);
    // Tested before the lookup, so an administrator gets full rights even for a name that is not
    // configured, whereas other users get 0 for it.
    if (IsAdministrator(user))
        return GetAdminRights();
    auto it = fDatabases.find(database);
    return it == fDatabases.end() ? 0 : it->second.Authorize(user);
}

// Needs the database to exist even for an administrator, because the point is to deliver its
// directory. Others also need the drRead right. The directory argument is set only on success, as
// a fully expanded path.
bool TConfiguration::CheckForDatabase(const AnsiString& user, const AnsiString& database, AnsiString& directory) {
    TLock guard(fLock);
    auto it = fDatabases.find(database);
    if (it == fDatabases.end())
        return false;
    if (!IsAdministrator(user) && !IsRightSet(it->second.Authorize(user), drRead))
        return false;
    directory = ExpandFileName(ConvertSlashes(it->second.Directory));
    return true;
}

bool TConfiguration::CheckForProcedure(const AnsiString& user, const AnsiString& procedure) {
    TLock guard(fLock);
    auto it = fProcedures.find(procedure);
    // Existence comes first here as well, so administrators too get false for an unknown
    // procedure.
    if (it == fProcedures.end())
        return false;
    return IsAdministrator(user) || IsRightSet(it->second.Authorize(user), prExecute);
}

void TConfiguration::GetDatabaseList(const AnsiString& user, bool onlyAuthorized, TStrings& list) {
    TLock guard(fLock);
    // Looked up once before the loop, since the answer cannot change while the lock is held.
    bool administrator = IsAdministrator(user);
    for (const auto& [name, database] : fDatabases)
        if (!onlyAuthorized || administrator || IsRightSet(database.Authorize(user), drRead))
            list.Add(name);
}

// Follows GetDatabaseList, but the deciding right is prExecute, the same one CheckForProcedure
// asks for.
void TConfiguration::GetProcedureList(const AnsiString& user, bool onlyAuthorized, TStrings& list) {
    TLock guard(fLock);
    bool administrator = IsAdministrator(user);
    for (const auto& [name, procedure] : fProcedures)
        if (!onlyAuthorized || administrator || IsRightSet(procedure.Authorize(user), prExecute))
            list.Add(name);
}
