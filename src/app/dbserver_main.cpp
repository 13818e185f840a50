// tarvelix-dbserver: the database server program. It starts a server engine with the settings given as
// options, keeps the server's log, prints the ports it listens on and runs until SIGTERM or SIGINT, when
// it stops the listeners, frees every session and writes the configuration. With the set-up options it
// instead adds a user, or a database with a user's rights on it, to the configuration file and exits.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <pthread.h>

#include "app/dbserver_log.h"
#include "engine/access/vantor_engine.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/server/data_server.h"
#include "engine/server/server_config.h"
#include "platform/rtl/sysutils.h"

namespace {

const char* const kUsage =
    "Usage: tarvelix-dbserver [--Setting=value ...]\n"
    "Server settings (defaults in brackets):\n"
    "  --ServerName [DBSRVR]  --ServerDescription [VANTOR Database Server]\n"
    "  --ServerMainAddress [all]  --ServerMainPort [12005]  --ServerMainThreadCacheSize [10]\n"
    "  --ServerAdminAddress [all]  --ServerAdminPort [12006]  --ServerAdminThreadCacheSize [1]\n"
    "  --ServerEncryptedOnly [0]  --ServerEncryptionPassword  --ServerConfigFileName [dbsrvr.scf]\n"
    "  --ServerConfigPassword\n"
    "Program settings:\n"
    "  --LockFileName [vantor.lck]  --LogFile [none]  --LogRingSize [10000]\n"
    "  --MaxMessageSize [268435456]  --MaxConnectionsPerPort [1024]  --MaxConnectionsPerAddress [256]\n"
    "  --MaxHandlesPerSession [4096]  --FailureDelay [500, milliseconds]  --MaxFailureDelay [8000]\n"
    "  --MaxIncomingBytes [536870912]: what the incoming messages of all connections may hold together,\n"
    "    as received and inflated; --MaxPreLoginBytes [16777216]: the part of it that connections\n"
    "    without a logged-in user may hold. A message past either is answered with error 11016 and its\n"
    "    connection goes on.\n"
    "Ports 0 take free ports; the ports taken are printed as ServerMainPort=n and ServerAdminPort=n.\n"
    "Set-up (writes the configuration file named by --ServerConfigFileName, with --ServerConfigPassword,\n"
    "and exits without serving):\n"
    "  --AddUser=name --UserPassword=password: a new user\n"
    "  --AddDatabase=name --DatabaseFolder=folder [--DatabaseDescription=text]: a new database\n"
    "  --DatabaseUser=name [--DatabaseRights=all|read]: that user's rights on --AddDatabase's database\n";

Integer IntegerOption(const std::map<AnsiString, AnsiString>& options, const char* name, Integer fallback) {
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

AnsiString TextOption(const std::map<AnsiString, AnsiString>& options, const char* name, const AnsiString& fallback) {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

// The set-up options: the user and the database are added to the configuration file, which is written.
// 0 when everything asked was done; 1 with a message otherwise.
int RunSetup(const std::map<AnsiString, AnsiString>& options) {
    TConfiguration configuration(Engine()->Core());
    configuration.SetFileName(TextOption(options, "ServerConfigFileName", "dbsrvr.scf"));
    const AnsiString password = TextOption(options, "ServerConfigPassword", "");
    if (!password.empty())
        configuration.SetPassword(password);
    auto fail = [](const AnsiString& text) {
        std::fprintf(stderr, "tarvelix-dbserver: %s\n", text.c_str());
        return 1;
    };
    try {
        configuration.ReadFromFile();
        const AnsiString user = TextOption(options, "AddUser", "");
        if (!user.empty()) {
            const AnsiString userPassword = TextOption(options, "UserPassword", "");
            if (userPassword.empty())
                return fail("--AddUser needs --UserPassword");
            // As many connections as a school's computers open at once.
            if (!configuration.AddUser(user, userPassword, "", false, 100))
                return fail("the user " + user + " exists already or cannot be added");
        }
        const AnsiString database = TextOption(options, "AddDatabase", "");
        if (!database.empty()) {
            const AnsiString folder = TextOption(options, "DatabaseFolder", "");
            if (folder.empty())
                return fail("--AddDatabase needs --DatabaseFolder");
            const AnsiString rights = TextOption(options, "DatabaseRights", "all");
            if (rights != "all" && rights != "read")
                return fail("--DatabaseRights is all or read");
            bool folderFailed = false;
            if (!configuration.AddDatabase(database, TextOption(options, "DatabaseDescription", ""), folder,
                                           folderFailed) ||
                folderFailed)
                return fail("the database " + database + " exists already or its folder " + folder +
                            " cannot be used");
            const AnsiString databaseUser = TextOption(options, "DatabaseUser", "");
            if (!databaseUser.empty() &&
                !configuration.AddDatabaseUser(database, databaseUser,
                                               rights == "all" ? AllDatabaseRights : Cardinal(1u << drRead)))
                return fail("the user " + databaseUser + " cannot be given rights on " + database);
        } else if (options.count("DatabaseUser")) {
            return fail("--DatabaseUser needs --AddDatabase");
        }
        configuration.WriteToFile();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    static const char* const kKnown[] = {
        "ServerName", "ServerDescription", "ServerMainAddress", "ServerMainPort", "ServerMainThreadCacheSize",
        "ServerAdminAddress", "ServerAdminPort", "ServerAdminThreadCacheSize", "ServerEncryptedOnly",
        "ServerEncryptionPassword", "ServerConfigFileName", "ServerConfigPassword", "LockFileName", "LogFile",
        "LogRingSize", "MaxMessageSize", "MaxConnectionsPerPort", "MaxConnectionsPerAddress", "MaxHandlesPerSession",
        "FailureDelay", "MaxFailureDelay", "MaxIncomingBytes", "MaxPreLoginBytes", "AddUser", "UserPassword",
        "AddDatabase", "DatabaseFolder", "DatabaseDescription", "DatabaseUser", "DatabaseRights"};
    std::map<AnsiString, AnsiString> options;
    for (int i = 1; i < argc; ++i) {
        AnsiString argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::size_t equals = argument.find('=');
        AnsiString name = argument.substr(0, equals);
        bool known = false;
        for (const char* candidate : kKnown)
            known = known || name == AnsiString("--") + candidate;
        if (!known || equals == AnsiString::npos) {
            std::fprintf(stderr, "tarvelix-dbserver: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        options[name.substr(2)] = argument.substr(equals + 1);
    }

    if (options.count("AddUser") || options.count("AddDatabase") || options.count("DatabaseUser"))
        return RunSetup(options);

    // The signals that end the server are taken by the main thread alone.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TDbServerLog log(TextOption(options, "LogFile", ""), std::size_t(IntegerOption(options, "LogRingSize", 10000)));
    InstallDataServer();
    // The engine component in server mode; the log requests are answered from this program's own log.
    TVANTOREngine& engine = *Engine();
    engine.OnServerLogEvent = [&log](TObject*, const TDataLogRecord& record) { log.Add(record); };
    engine.OnServerLogCount = [&log](TObject*, Integer& count) { count = log.Count(); };
    engine.OnServerLogRecord = [&log](TObject*, Integer number, TDataLogRecord& record) { log.Get(number, record); };

    try {
        engine.SetEngineType(etServer);
        engine.SetLockFileName(TextOption(options, "LockFileName", "vantor.lck"));
        engine.SetServerName(TextOption(options, "ServerName", "DBSRVR"));
        engine.SetServerDescription(TextOption(options, "ServerDescription", "VANTOR Database Server"));
        engine.SetServerMainAddress(TextOption(options, "ServerMainAddress", ""));
        engine.SetServerMainPort(IntegerOption(options, "ServerMainPort", 12005));
        engine.SetServerMainThreadCacheSize(IntegerOption(options, "ServerMainThreadCacheSize", 10));
        engine.SetServerAdminAddress(TextOption(options, "ServerAdminAddress", ""));
        engine.SetServerAdminPort(IntegerOption(options, "ServerAdminPort", 12006));
        engine.SetServerAdminThreadCacheSize(IntegerOption(options, "ServerAdminThreadCacheSize", 1));
        engine.SetServerEncryptedOnly(IntegerOption(options, "ServerEncryptedOnly", 0) != 0);
        engine.SetServerEncryptionPassword(TextOption(options, "ServerEncryptionPassword", "plumwickery"));
        engine.SetServerConfigFileName(TextOption(options, "ServerConfigFileName", ""));
        engine.SetServerConfigPassword(TextOption(options, "ServerConfigPassword", ""));
        engine.SetActive(true);
        TDataServer* server = engine.Core().Server();
        if (!server)
            throw Exception("The engine made no database server");
        TServerLimits& limits = server->Limits;
        limits.MaxMessageSize = Cardinal(IntegerOption(options, "MaxMessageSize", Integer(limits.MaxMessageSize)));
        limits.MaxConnectionsPerPort = IntegerOption(options, "MaxConnectionsPerPort", limits.MaxConnectionsPerPort);
        limits.MaxConnectionsPerAddress =
            IntegerOption(options, "MaxConnectionsPerAddress", limits.MaxConnectionsPerAddress);
        limits.MaxHandlesPerSession = IntegerOption(options, "MaxHandlesPerSession", limits.MaxHandlesPerSession);
        limits.FailureDelay = Cardinal(IntegerOption(options, "FailureDelay", Integer(limits.FailureDelay)));
        limits.MaxFailureDelay = Cardinal(IntegerOption(options, "MaxFailureDelay", Integer(limits.MaxFailureDelay)));
        limits.MaxIncomingBytes =
            std::size_t(std::max(0, IntegerOption(options, "MaxIncomingBytes", Integer(limits.MaxIncomingBytes))));
        limits.MaxPreLoginBytes =
            std::size_t(std::max(0, IntegerOption(options, "MaxPreLoginBytes", Integer(limits.MaxPreLoginBytes))));
        server->StartAdminServer();
        server->StartMainServer();
        std::printf("ServerMainPort=%u\nServerAdminPort=%u\n", unsigned(server->BoundMainPort()),
                    unsigned(server->BoundAdminPort()));
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvelix-dbserver: %s\n", error.what());
        engine.SetActive(false);
        return 1;
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    engine.SetActive(false);
    return 0;
}
