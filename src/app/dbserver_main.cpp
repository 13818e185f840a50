// tarvelix-dbserver: the database server program. It starts a server engine with the settings given as
// options, keeps the server's log, runs the scheduled events' scripts, prints the ports it listens on and
// runs until SIGTERM or SIGINT, when it stops the listeners, frees every session and writes the
// configuration. With the set-up options it instead changes the configuration file and exits.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <pthread.h>
#include <vector>

#include "app/dbserver_events.h"
#include "app/dbserver_log.h"
#include "app/dbserver_setup.h"
#include "engine/access/vantor_engine.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/server/data_server.h"
#include "engine/server/server_config.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/sysutils.h"

namespace {

// Printed on stdout for --help and on stderr after an unknown option. The defaults are written
// here by hand and again at the calls in main that read the options, so a changed default or a new
// option has to be entered in both places.
const char* const kUsage =
    "Usage: tarvelix-dbserver [--Setting=value ...]\n"
    "Server settings (defaults in brackets):\n"
    "  --ServerName [DBSRVR]  --ServerDescription [VANTOR Database Server]\n"
    "  --ServerMainAddress [all]  --ServerMainPort [12005]  --ServerMainThreadCacheSize [10]\n"
    "  --ServerAdminAddress [127.0.0.1]  --ServerAdminPort [12006]  --ServerAdminThreadCacheSize [1]\n"
    "    The administration port listens on this computer only unless another address is given\n"
    "    (\"0.0.0.0\" for every address). While the administrator Admin has the default password,\n"
    "    administrators may log on from this computer only: set it with --AdminPassword.\n"
    "  --ServerEncryptedOnly [0]  --ServerEncryptionPassword  --ServerConfigFileName [dbsrvr.scf]\n"
    "  --ServerConfigPassword: a configuration file that it does not read stops the server and is\n"
    "    left as it is.\n"
    "Program settings:\n"
    "  --LockFileName [vantor.lck]  --LogFile [none]  --LogRingSize [10000]\n"
    "  --MaxMessageSize [268435456]  --MaxConnectionsPerPort [1024]  --MaxConnectionsPerAddress [256]\n"
    "  --MaxHandlesPerSession [4096]  --FailureDelay [500, milliseconds]  --MaxFailureDelay [8000]\n"
    "  --MaxIncomingBytes [536870912]: what the incoming messages of all connections may hold together,\n"
    "    as received and inflated; --MaxPreLoginBytes [16777216]: the part of it that connections\n"
    "    without a logged-in user may hold. A message past either is answered with error 11016 and its\n"
    "    connection goes on.\n"
    "  --ScriptsFolder [the folder \"scripts\" beside the configuration file]: a scheduled event runs the\n"
    "    SQL statements of the file \"<event>.sql\" there, separated by \";\", on the database its\n"
    "    description names; it completes when they all ran, and a failing one is logged and the event\n"
    "    tried again at its next check.\n"
    "  --EventCheckInterval [60, seconds]: how often the scheduled events are checked.\n"
    "Ports 0 take free ports; the ports taken are printed as ServerMainPort=n and ServerAdminPort=n.\n"
    "Set-up (changes the configuration file named by --ServerConfigFileName, read and written with\n"
    "--ServerConfigPassword, and exits without serving; run it while the server is stopped):\n"
    "  --AdminPassword=password: the administrator Admin's password, in place of the default one\n"
    "  --AddUser=name --UserPassword=password: a new user\n"
    "  --ModifyUser=name --UserPassword=password: a user's new password\n"
    "  --RemoveUser=name: a user, with its rights on the databases\n"
    "  --AddDatabase=name --DatabaseFolder=folder [--DatabaseDescription=text]: a new database\n"
    "  --DatabaseUser=name [--DatabaseRights=all|read]: that user's rights on --AddDatabase's database\n"
    "  --RemoveDatabase=name: a database (its folder and tables stay)\n"
    "  --AuthorizedAddresses=pattern,...: the client addresses that may connect [*]; in a pattern \"*\"\n"
    "    stands for any run of characters (192.168.1.*)\n"
    "  --BlockedAddresses=pattern,...: the addresses refused all the same (empty for none)\n"
    "  --AddEvent=name --EventDatabase=database --EventRunType=once|hourly|daily|weekly|monthly: a\n"
    "    scheduled event, running the script \"<name>.sql\" on the database, with\n"
    "    [--EventInterval=1]: hours, days or weeks between runs (hourly, daily, weekly);\n"
    "    [--EventStartDate=today] [--EventEndDate=9999-12-31]: the days it may run, as yyyy-mm-dd;\n"
    "    [--EventStartTime=00:00] [--EventEndTime=23:59:59]: the hours of the day it may run;\n"
    "    [--EventDays=Sun,Mon,...]: the days of a weekly event [all];\n"
    "    [--EventDayOfMonth=1] [--EventMonths=1,2,...]: the day and the months of a monthly one [all];\n"
    "    a monthly event that completed runs once a day in its hours, not at every check\n"
    "  --RemoveEvent=name: a scheduled event\n";

// Gives the fallback only when the option is absent. A value that is no integer ends the program
// with status 2, the same status as an unknown option, rather than falling back silently.
Integer IntegerOption(const TServerOptions& options, const char* name, Integer fallback) {
    auto it = options.find(name);
    if (it == options.end())
        return fallback;
    Integer value = 0;
    if (!TryStrToInt(it->second, value)) {
        std::fprintf(stderr, "tarvelix-dbserver: %s is not a number: %s\n", name, it->second.c_str());
        std::exit(2);
    }
    return value;
}

// An option given with nothing after the "=" counts as given: --ServerName= yields an empty text,
// not DBSRVR.
AnsiString TextOption(const TServerOptions& options, const char* name, const AnsiString& fallback) {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

} // namespace

int main(int argc, char** argv) {
    // The names accepted on the command line, without their dashes. A name missing here is refused
    // as unknown even if code below reads it.
    std::vector<AnsiString> known = {
        "ServerName", "ServerDescription", "ServerMainAddress", "ServerMainPort", "ServerMainThreadCacheSize",
        "ServerAdminAddress", "ServerAdminPort", "ServerAdminThreadCacheSize", "ServerEncryptedOnly",
        "ServerEncryptionPassword", "ServerConfigFileName", "ServerConfigPassword", "LockFileName", "LogFile",
        "LogRingSize", "MaxMessageSize", "MaxConnectionsPerPort", "MaxConnectionsPerAddress", "MaxHandlesPerSession",
        "FailureDelay", "MaxFailureDelay", "MaxIncomingBytes", "MaxPreLoginBytes", "ScriptsFolder",
        "EventCheckInterval"};
    // The set-up options go through the same parser; IsSetupRun decides afterwards which kind of
    // run was asked for.
    known.insert(known.end(), SetupOptionNames, SetupOptionNames + SetupOptionCount);
    TServerOptions options;
    for (int i = 1; i < argc; ++i) {
        AnsiString argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::size_t equals = argument.find('=');
        // Split at the first "=", so a value may hold more of them: --ServerName=a=b gives the
        // value a=b. Without any "=", equals is npos and the name is the whole argument, which the
        // check below then refuses.
        AnsiString name = argument.substr(0, equals);
        bool isKnown = false;
        for (const AnsiString& candidate : known)
            isKnown = isKnown || name == "--" + candidate;
        if (!isKnown || equals == AnsiString::npos) {
            std::fprintf(stderr, "tarvelix-dbserver: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        // Stored without the two dashes, the form in which the option functions look names up. An
        // option given twice keeps its last value.
        options[name.substr(2)] = argument.substr(equals + 1);
    }

    // Decided before the log, the signal mask and the engine are set up, so a set-up run opens no
    // log file and starts no listener here.
    if (IsSetupRun(options))
        return RunSetup(options);

    // The signals that end the server are taken by the main thread alone.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before any thread is started, because new threads inherit the mask; a thread with
    // these signals unblocked could take one and end the process without the orderly stop. A
    // signal that arrives during start-up stays pending until sigwait below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TDbServerLog log(TextOption(options, "LogFile", ""), std::size_t(IntegerOption(options, "LogRingSize", 10000)));
    InstallDataServer();
    // The engine component in server mode; the log requests are answered from this program's own log.
    TVANTOREngine& engine = *Engine();
    // These callbacks hold references to log, a local of main, so the engine has to be inactive
    // before main returns. The log does its own locking, and the callbacks add none.
    engine.OnServerLogEvent = [&log](TObject*, const TDataLogRecord& record) { log.Add(record); };
    engine.OnServerLogCount = [&log](TObject*, Integer& count) { count = log.Count(); };
    engine.OnServerLogRecord = [&log](TObject*, Integer number, TDataLogRecord& record) { log.Get(number, record); };
    const AnsiString configFile = TextOption(options, "ServerConfigFileName", "");
    // Made absolute first, so a bare file name still yields a folder: conf/db.scf started from
    // /srv gives /srv/conf/, and the scripts are looked for in /srv/conf/scripts. The delimiter
    // that ExtractFilePath leaves at the end is needed for that joining.
    const AnsiString configFolder = ExtractFilePath(ExpandFileName(configFile.empty() ? AnsiString("dbsrvr.scf") : configFile));
    TDbServerEvents events(engine.Core(), TextOption(options, "ScriptsFolder", configFolder + "scripts"));
    engine.OnServerScheduledEvent = [&engine, &events](TObject*, const AnsiString& name, bool& completed) {
        // The server is asked for at each event, since it does not exist yet when this callback is
        // installed. Without one, nothing runs and completed stays as it was passed in.
        if (TDataServer* server = engine.Core().Server())
            events.Run(server->Configuration(), name, completed);
    };

    try {
        // The settings are made while the engine is still inactive; SetActive(true) below starts
        // it with them. A failure in any of these steps ends in the handlers below.
        engine.SetEngineType(etServer);
        engine.SetLockFileName(TextOption(options, "LockFileName", "vantor.lck"));
        engine.SetServerName(TextOption(options, "ServerName", "DBSRVR"));
        engine.SetServerDescription(TextOption(options, "ServerDescription", "VANTOR Database Server"));
        engine.SetServerMainAddress(TextOption(options, "ServerMainAddress", ""));
        engine.SetServerMainPort(IntegerOption(options, "ServerMainPort", 12005));
        engine.SetServerMainThreadCacheSize(IntegerOption(options, "ServerMainThreadCacheSize", 10));
        // Administration is for this computer unless an address is given.
        engine.SetServerAdminAddress(TextOption(options, "ServerAdminAddress", "127.0.0.1"));
        engine.SetServerAdminPort(IntegerOption(options, "ServerAdminPort", 12006));
        engine.SetServerAdminThreadCacheSize(IntegerOption(options, "ServerAdminThreadCacheSize", 1));
        engine.SetServerEncryptedOnly(IntegerOption(options, "ServerEncryptedOnly", 0) != 0);
        engine.SetServerEncryptionPassword(TextOption(options, "ServerEncryptionPassword", "plumwickery"));
        engine.SetServerConfigFileName(configFile);
        engine.SetServerConfigPassword(TextOption(options, "ServerConfigPassword", ""));
        engine.SetActive(true);
        TDataServer* server = engine.Core().Server();
        if (!server)
            throw Exception("The engine made no database server");
        // The limits belong to the server object, so they can be set only after activation, and
        // they are set before the listeners start so that the first connection already meets them.
        // Each limit not given on the command line keeps the value the server came with.
        TServerLimits& limits = server->Limits;
        limits.MaxMessageSize = Cardinal(IntegerOption(options, "MaxMessageSize", Integer(limits.MaxMessageSize)));
        limits.MaxConnectionsPerPort = IntegerOption(options, "MaxConnectionsPerPort", limits.MaxConnectionsPerPort);
        limits.MaxConnectionsPerAddress =
            IntegerOption(options, "MaxConnectionsPerAddress", limits.MaxConnectionsPerAddress);
        limits.MaxHandlesPerSession = IntegerOption(options, "MaxHandlesPerSession", limits.MaxHandlesPerSession);
        limits.FailureDelay = Cardinal(IntegerOption(options, "FailureDelay", Integer(limits.FailureDelay)));
        limits.MaxFailureDelay = Cardinal(IntegerOption(options, "MaxFailureDelay", Integer(limits.MaxFailureDelay)));
        // Negative values become 0 before the conversion to an unsigned size; -1 would otherwise
        // turn into the largest size there is and lift the limit.
        limits.MaxIncomingBytes =
            std::size_t(std::max(0, IntegerOption(options, "MaxIncomingBytes", Integer(limits.MaxIncomingBytes))));
        limits.MaxPreLoginBytes =
            std::size_t(std::max(0, IntegerOption(options, "MaxPreLoginBytes", Integer(limits.MaxPreLoginBytes))));
        // At least one second: 0 or a negative number counts as 1.
        server->SetEventCheckInterval(Cardinal(std::max(1, IntegerOption(options, "EventCheckInterval", 60))));
        server->StartAdminServer();
        server->StartMainServer();
        // Printed after both listeners have started, because a port given as 0 gets its real
        // number only then.
        std::printf("ServerMainPort=%u\nServerAdminPort=%u\n", unsigned(server->BoundMainPort()),
                    unsigned(server->BoundAdminPort()));
        // When stdout is a pipe or a file it is buffered in full, and a program waiting for these
        // two lines would not see them while the server runs.
        std::fflush(stdout);
    } catch (const EConfigurationUnreadable& error) {
        // This handler stands before the general one, since handlers are tried in order. It adds a
        // hint naming the configuration file, with dbsrvr.scf as the name when none was given.
        std::fprintf(stderr, "tarvelix-dbserver: %s\n%s\n", error.what(), StartAfreshHint(EnsureFileExt(configFile.empty() ? AnsiString("dbsrvr.scf") : configFile, ".scf", ".scf")).c_str());
        engine.SetActive(false);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvelix-dbserver: %s\n", error.what());
        // A start can fail halfway, for instance with the administration listener up and the main
        // port taken, so the engine is deactivated here as well, while log and events still exist.
        engine.SetActive(false);
        return 1;
    }

    int received = 0;
    // Blocks the main thread until one of the two signals comes; both lead to the same stop, so
    // the number received is not looked at. As no signal handler is involved, the stop runs as
    // ordinary code that may take locks and write files.
    sigwait(&stopSignals, &received);
    // Has to precede the return: log and events are destroyed when main ends, and the engine's
    // callbacks still refer to them.
    engine.SetActive(false);
    return 0;
}
