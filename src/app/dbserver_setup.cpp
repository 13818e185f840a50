/*
 * Changes a database server's stored configuration from command-line options, without starting the
 * server. IsSetupRun tells whether the options ask for that, and RunSetup then does the whole run:
 * it points a TConfiguration at its file and password, reads it, hands it to ApplySetup and writes
 * it back. ApplySetup goes through users, databases, addresses and events in a fixed order, so a
 * later step works on what an earlier one left. The small readers above it turn option texts into
 * checked values, and Refuse leaves any depth by throwing TSetupRefusal, which RunSetup turns into
 * a message and exit code 1.
 */
#include "app/dbserver_setup.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "engine/access/vantor_engine.h"
#include "engine/server/server_config.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"

// One of these names is enough to make a run a set-up run, companions such as EventDays included.
// ServerConfigFileName and ServerConfigPassword are absent because they say which configuration to
// use and ask for no change.
const char* const SetupOptionNames[] = {
    "AdminPassword",  "AddUser",       "ModifyUser",       "RemoveUser",       "UserPassword",
    "AddDatabase",    "DatabaseFolder", "DatabaseDescription", "DatabaseUser", "DatabaseRights",
    "RemoveDatabase", "AuthorizedAddresses", "BlockedAddresses", "AddEvent",   "EventDatabase",
    "EventRunType",   "EventInterval", "EventStartDate",   "EventEndDate",     "EventStartTime",
    "EventEndTime",   "EventDays",     "EventDayOfMonth",  "EventMonths",      "RemoveEvent"};
// Counted here, where the array's size is known; the header declares the array without bounds, so
// other code must use this constant.
const std::size_t SetupOptionCount = sizeof SetupOptionNames / sizeof SetupOptionNames[0];

namespace {

// A set-up option that cannot be carried out: its message ends the run.
struct TSetupRefusal {
    AnsiString Text;
};

// Callers carry on as if the checked condition holds, so this must not return. Nothing here undoes
// the changes of steps that ran before the refusal.
[[noreturn]] void Refuse(const AnsiString& text) {
    throw TSetupRefusal{text};
}

// Tests presence alone: an option given with an empty value counts as given.
bool Given(const TServerOptions& options, const char* name) {
    return options.count(name) != 0;
}

// The fallback stands in for an absent option, not for an empty one. DatabaseRights given as empty
// text is therefore refused, while leaving it out means "all".
AnsiString Text(const TServerOptions& options, const char* name, const AnsiString& fallback = AnsiString()) {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

// A value that must be given and not be empty.
AnsiString Needed(const TServerOptions& options, const char* name, const char* forOption) {
    const AnsiString value = Text(options, name);
    // Absent and empty options both arrive here as empty text, so one test covers them.
    if (value.empty())
        Refuse(AnsiString("--") + forOption + " needs --" + name);
    return value;
}

// The items of a comma-separated list, trimmed; empty items dropped.
std::vector<AnsiString> ListOf(const AnsiString& text) {
    std::vector<AnsiString> items;
    AnsiString item;
    // The added comma closes the last item, which would otherwise be left in the buffer. "a, ,b"
    // gives "a" and "b": the middle item is empty once trimmed.
    for (char c : text + ",") {
        if (c != ',') {
            item += c;
            continue;
        }
        item = Trim(item);
        if (!item.empty())
            items.push_back(item);
        item.clear();
    }
    return items;
}

// Both bounds are allowed values. The fallback is returned without a range check, so callers must
// pass one that fits.
Integer Number(const TServerOptions& options, const char* name, Integer fallback, Integer low, Integer high) {
    if (!Given(options, name))
        return fallback;
    Integer value = 0;
    if (!TryStrToInt(Text(options, name), value) || value < low || value > high)
        Refuse(Format("--%s is a whole number from %d to %d", {AnsiString(name), low, high}));
    return value;
}

// A date option written "yyyy-mm-dd", or a time option written "hh:mm" or "hh:mm:ss".
TDateTime MomentOption(const TServerOptions& options, const char* name, TDateTime fallback, bool time) {
    if (!Given(options, name))
        return fallback;
    unsigned a = 0, b = 0, c = 0;
    char rest = 0;
    TDateTime moment = 0;
    const AnsiString text = Text(options, name);
    // The return value counts the parts read. A date needs exactly three, so "2024-05-01x" reads
    // four and is refused; "08:30" reads two and leaves the seconds at 0.
    const int read = std::sscanf(text.c_str(), time ? "%2u:%2u:%2u%c" : "%4u-%2u-%2u%c", &a, &b, &c, &rest);
    const bool ok = time ? (read == 2 || read == 3) && TryEncodeTime(Word(a), Word(b), Word(c), 0, moment)
                         : read == 3 && TryEncodeDate(Word(a), Word(b), Word(c), moment);
    if (!ok)
        Refuse(AnsiString("--") + name + (time ? " is a time written hh:mm or hh:mm:ss: " : " is a date written yyyy-mm-dd: ") +
               text);
    return moment;
}

TConfigEvent EventOf(const TServerOptions& options, TConfiguration& configuration) {
    TConfigEvent event;
    const AnsiString database = Needed(options, "EventDatabase", "AddEvent");
    AnsiString description, directory;
    // Serves as an existence check; the two texts it fills are not used. Databases are added
    // before events in ApplySetup, so one run can add a database and an event on it.
    if (!configuration.GetDatabase(database, description, directory))
        Refuse("the database " + database + " does not exist");
    // The database the event's script runs on.
    event.Description = database;
    static const char* const runTypes[] = {"once", "hourly", "daily", "weekly", "monthly"};
    const AnsiString runType = LowerCase(Needed(options, "EventRunType", "AddEvent"));
    bool known = false;
    for (Byte i = 0; i < 5; ++i)
        if (runType == runTypes[i]) {
            // The position in runTypes is the stored value, so "weekly" becomes 3; reordering the
            // names would change the meaning of saved events.
            event.RunType = i;
            known = true;
        }
    if (!known)
        Refuse("--EventRunType is once, hourly, daily, weekly or monthly");
    // The upper limit is the largest value a Word holds, so the cast loses nothing.
    event.Interval = Word(Number(options, "EventInterval", 1, 1, 65535));
    // Without date and time options the event runs from today to the end of 9999, over the whole
    // day.
    event.StartDate = MomentOption(options, "EventStartDate", Date(), false);
    event.EndDate = MomentOption(options, "EventEndDate", EncodeDate(9999, 12, 31), false);
    event.StartTime = MomentOption(options, "EventStartTime", 0, true);
    event.EndTime = MomentOption(options, "EventEndTime", EncodeTime(23, 59, 59, 999), true);
    // Equal starts and ends are allowed. Dates and times are compared separately, so a time window
    // across midnight, such as 22:00 to 02:00, is refused.
    if (event.EndDate < event.StartDate || event.EndTime < event.StartTime)
        Refuse("the event ends before it starts");
    static const char* const days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    if (Given(options, "EventDays")) {
        for (const AnsiString& item : ListOf(Text(options, "EventDays"))) {
            bool found = false;
            // Compares the first three letters in lower case, so "Monday" matches "mon" and sets
            // Days[1]; Sunday is index 0.
            for (std::size_t d = 0; d < 7; ++d)
                if (LowerCase(item).substr(0, 3) == days[d] && item.size() >= 3) {
                    event.Days[d] = true;
                    found = true;
                }
            if (!found)
                Refuse("--EventDays lists days as Sun, Mon, Tue, Wed, Thu, Fri, Sat: " + item);
        }
    } else {
        event.Days.fill(true);
    }
    event.DayOfMonth = Byte(Number(options, "EventDayOfMonth", 1, 1, 31));
    if (Given(options, "EventMonths")) {
        for (const AnsiString& item : ListOf(Text(options, "EventMonths"))) {
            Integer month = 0;
            if (!TryStrToInt(item, month) || month < 1 || month > 12)
                Refuse("--EventMonths lists months as 1 to 12: " + item);
            // Months count from 1 and the array from 0: "3" sets Months[2].
            event.Months[std::size_t(month - 1)] = true;
        }
    } else {
        event.Months.fill(true);
    }
    return event;
}

// Each step checks its options and makes its change through the configuration store.
void ApplySetup(const TServerOptions& options, TConfiguration& configuration) {
    // Both options take their password from UserPassword. These combinations are checked before
    // the first change, so refusing them leaves the configuration untouched.
    if (Given(options, "AddUser") && Given(options, "ModifyUser"))
        Refuse("--AddUser and --ModifyUser are given one at a time");
    if (Given(options, "UserPassword") && !Given(options, "AddUser") && !Given(options, "ModifyUser"))
        Refuse("--UserPassword needs --AddUser or --ModifyUser");
    if (Given(options, "AdminPassword")) {
        const AnsiString password = Needed(options, "AdminPassword", "AdminPassword");
        if (password == DefaultAdministratorPassword)
            Refuse("--AdminPassword must differ from the default password");
        // The password is changed only once the default name is confirmed as an administrator;
        // either failure gives the same message.
        if (!configuration.CheckForAdministrator(DefaultAdministratorName) ||
            !configuration.ModifyUserPassword(DefaultAdministratorName, password))
            Refuse(AnsiString("there is no administrator ") + DefaultAdministratorName);
    }
    if (Given(options, "AddUser")) {
        const AnsiString user = Needed(options, "AddUser", "AddUser");
        // As many connections as a school's computers open at once.
        if (!configuration.AddUser(user, Needed(options, "UserPassword", "AddUser"), "", false, 100))
            Refuse("the user " + user + " exists already or cannot be added");
    }
    if (Given(options, "ModifyUser")) {
        const AnsiString user = Needed(options, "ModifyUser", "ModifyUser");
        AnsiString password, description;
        bool administrator = false;
        Word connections = 100;
        // Fetches the stored values so that ModifyUser can write the description, administrator
        // flag and connection count back unchanged. The old password read here is dropped.
        if (!configuration.GetUser(user, password, description, administrator, connections))
            Refuse("the user " + user + " does not exist");
        configuration.ModifyUser(user, Needed(options, "UserPassword", "ModifyUser"), description, administrator,
                                 connections);
    }
    if (Given(options, "RemoveUser")) {
        const AnsiString user = Needed(options, "RemoveUser", "RemoveUser");
        if (!configuration.DeleteUser(user))
            Refuse("the user " + user + " does not exist");
    }
    if (Given(options, "AddDatabase")) {
        const AnsiString database = Needed(options, "AddDatabase", "AddDatabase");
        const AnsiString folder = Needed(options, "DatabaseFolder", "AddDatabase");
        // Checked before AddDatabase is called, so a mistyped right does not leave a database
        // behind without its user.
        const AnsiString rights = Text(options, "DatabaseRights", "all");
        if (rights != "all" && rights != "read")
            Refuse("--DatabaseRights is all or read");
        // A second failure signal beside the return value: the step succeeds when the call answers
        // true and this stays false.
        bool folderFailed = false;
        if (!configuration.AddDatabase(database, Text(options, "DatabaseDescription"), folder, folderFailed) ||
            folderFailed)
            Refuse("the database " + database + " exists already or its folder " + folder + " cannot be used");
        // Optional: without a user the database is added and no rights are given. For "read" the
        // right's number becomes a bit position, giving a mask with that single bit.
        const AnsiString user = Text(options, "DatabaseUser");
        if (!user.empty() &&
            !configuration.AddDatabaseUser(database, user, rights == "all" ? AllDatabaseRights : Cardinal(1u << drRead)))
            Refuse("the user " + user + " cannot be given rights on " + database);
    } else if (Given(options, "DatabaseUser")) {
        Refuse("--DatabaseUser needs --AddDatabase");
    }
    if (Given(options, "RemoveDatabase")) {
        const AnsiString database = Needed(options, "RemoveDatabase", "RemoveDatabase");
        if (!configuration.DeleteDatabase(database))
            Refuse("the database " + database + " does not exist");
    }
    if (Given(options, "AuthorizedAddresses") || Given(options, "BlockedAddresses")) {
        // Works on a local copy, so a refusal below leaves the stored settings alone, and a list
        // that was not given keeps its old content.
        TConfigServer settings = configuration.GetServer();
        if (Given(options, "AuthorizedAddresses")) {
            settings.AuthorizedAddresses = ListOf(Text(options, "AuthorizedAddresses"));
            // An empty list would refuse every computer, this one included.
            if (settings.AuthorizedAddresses.empty())
                Refuse("--AuthorizedAddresses needs at least one address or pattern (* allows every address)");
        }
        // Unlike the authorized list, this one may be empty, which clears the stored entries.
        if (Given(options, "BlockedAddresses"))
            settings.BlockedAddresses = ListOf(Text(options, "BlockedAddresses"));
        configuration.ModifyServer(settings);
    }
    if (Given(options, "AddEvent")) {
        const AnsiString name = Needed(options, "AddEvent", "AddEvent");
        // EventOf checks every event option before AddEvent runs, so a bad value adds no event.
        if (!configuration.AddEvent(name, EventOf(options, configuration)))
            Refuse("the event " + name + " exists already");
    } else {
        // Stray event options are refused rather than silently ignored. A new one belongs in this
        // list as well as in SetupOptionNames.
        for (const char* eventOption : {"EventDatabase", "EventRunType", "EventInterval", "EventStartDate",
                                        "EventEndDate", "EventStartTime", "EventEndTime", "EventDays",
                                        "EventDayOfMonth", "EventMonths"})
            if (Given(options, eventOption))
                Refuse(AnsiString("--") + eventOption + " needs --AddEvent");
    }
    if (Given(options, "RemoveEvent")) {
        const AnsiString name = Needed(options, "RemoveEvent", "RemoveEvent");
        if (!configuration.DeleteEvent(name))
            Refuse("the event " + name + " does not exist");
    }
}

} // namespace

bool IsSetupRun(const TServerOptions& options) {
    for (std::size_t i = 0; i < SetupOptionCount; ++i)
        if (Given(options, SetupOptionNames[i]))
            return true;
    return false;
}

AnsiString StartAfreshHint(const AnsiString& fileName) {
    return "To start afresh on purpose, move " + fileName +
           " away and run the set-up again: the users, databases and events it holds are then lost.";
}

int RunSetup(const TServerOptions& options) {
    const AnsiString fileName = EnsureFileExt(Text(options, "ServerConfigFileName", "dbsrvr.scf"), ".scf", ".scf");
    TConfiguration configuration(Engine()->Core());
    configuration.SetFileName(fileName);
    const AnsiString password = Text(options, "ServerConfigPassword");
    if (!password.empty())
        configuration.SetPassword(password);
    // Each change writes the file at once; a write that fails is logged by the store.
    std::vector<AnsiString> saveFailures;
    // Write failures reach this function through the log, not as exceptions, so error entries are
    // collected for the check at the end.
    configuration.OnLog = [&saveFailures](TLogCategory category, TLogEventType, const AnsiString& text) {
        if (category == lcError)
            saveFailures.push_back(text);
    };
    auto fail = [](const AnsiString& text) {
        std::fprintf(stderr, "tarvelix-dbserver: %s\n", text.c_str());
        return 1;
    };
    // Reading has its own try block so that an unreadable file returns before any step could
    // overwrite it.
    try {
        configuration.ReadFromFile();
    } catch (const EConfigurationUnreadable& error) {
        return fail(error.Message() + "\n" + StartAfreshHint(fileName));
    }
    try {
        ApplySetup(options, configuration);
        configuration.WriteToFile();
    } catch (const TSetupRefusal& refusal) {
        // TSetupRefusal does not derive from std::exception, so it needs its own handler.
        return fail(refusal.Text);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Reports the first failure alone, even if a later write succeeded.
    if (!saveFailures.empty())
        return fail(saveFailures.front());
    // Catches changes still unsaved although no error was logged.
    if (configuration.Modified())
        return fail("the configuration file " + fileName + " cannot be written");
    return 0;
}
