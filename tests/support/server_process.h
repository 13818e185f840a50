#pragma once
// The real tarvelix-dbserver of the tests: started on free ports of a loopback address with its own
// folder, configuration file and log, short time-outs and sweeps; stopped with SIGTERM when the object
// goes (or cut off with SIGKILL by a test). What the configuration serves (databases, users, rights) is
// the test's own, written through its engine. The test program defines TARVELIX_DBSERVER, the server's
// path.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/server/server_config.h"
#include "engine/storage/data_engine.h"
#include "support/temp_folder.h"

namespace test_support {

struct TServerOptions {
    Word ReceiveTimeout = 10;
    Word DeadSessionInterval = 1;
    Word DeadSessionExpires = 3600;
    Word MaxDeadSessions = 64;
    Word MaxConnections = 100;
    bool DenyLogins = false;
    bool EncryptedOnly = false;
    std::vector<AnsiString> Blocked;
    std::vector<std::string> Extra; // further program options
    // The loopback address both listeners bind to.
    std::string Address = "127.0.0.1";
    // The administration port's own address when not empty; "-" leaves the option out, so that the
    // program's default holds.
    std::string AdminAddress;
    // Adds the databases and users the test serves (the server's folder given).
    std::function<void(TConfiguration&, const std::string& folder)> Populate;
};

// Options that serve a diary and the common tables, from their folders, to the user clerk (password
// "clerk-pw") with every right.
inline TServerOptions DiaryServerOptions(const AnsiString& diaryName, const AnsiString& diaryFolder,
                                         const AnsiString& commonFolder, const AnsiString& description = "") {
    TServerOptions options;
    options.Populate = [=](TConfiguration& configuration, const std::string&) {
        bool failed = false;
        configuration.AddDatabase(diaryName, description, diaryFolder, failed);
        configuration.AddDatabase("Common", description.empty() ? AnsiString() : AnsiString("The common tables"),
                                  commonFolder, failed);
        configuration.AddUser("clerk", "clerk-pw", "", false, 10);
        configuration.AddDatabaseUser(diaryName, "clerk", AllDatabaseRights);
        configuration.AddDatabaseUser("Common", "clerk", AllDatabaseRights);
    };
    return options;
}

// The configuration of a test server in the folder: its settings and what Populate adds. An existing
// configuration file stays as it is.
inline void WriteServerConfiguration(TDataEngine& engine, const std::string& folder, const TServerOptions& options) {
    std::string file = folder + "server.scf";
    if (std::filesystem::exists(file))
        return;
    TConfiguration configuration(engine);
    configuration.SetFileName(file);
    configuration.SetPassword("test-config");
    configuration.ReadFromFile();
    TConfigServer settings = configuration.GetServer();
    settings.ReceiveTimeout = options.ReceiveTimeout;
    settings.DeadSessionInterval = options.DeadSessionInterval;
    settings.DeadSessionExpires = options.DeadSessionExpires;
    settings.MaxDeadSessions = options.MaxDeadSessions;
    settings.MaxConnections = options.MaxConnections;
    settings.DenyLogins = options.DenyLogins;
    settings.BlockedAddresses = options.Blocked;
    settings.TempDirectory = folder + "temp";
    configuration.ModifyServer(settings);
    if (options.Populate)
        options.Populate(configuration, folder);
    configuration.WriteToFile();
}

class TServerProcess {
public:
    TServerProcess(TDataEngine& engine, const TServerOptions& options = {}, std::string folder = "")
        : fOptions(options) {
        if (folder.empty()) {
            fOwnFolder = std::make_unique<TTempFolder>("tarvelix-server");
            folder = fOwnFolder->Path();
        }
        Folder = folder;
        std::filesystem::create_directories(DataFolder());
        std::filesystem::create_directories(Folder + "temp");
        WriteServerConfiguration(engine, Folder, fOptions);
        Start();
    }
    ~TServerProcess() { Stop(); }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    std::string Folder;
    Word MainPort = 0;
    Word AdminPort = 0;

    std::string DataFolder() const { return Folder + "data/"; }
    std::string ConfigFile() const { return Folder + "server.scf"; }
    std::string LogFile() const { return Folder + "server.log"; }
    std::string Log() const { return ReadWholeFile(LogFile()); }
    pid_t Pid() const { return fPid; }

    void Start() {
        int out[2];
        if (::pipe(out) != 0)
            std::abort();
        const std::string adminAddress = fOptions.AdminAddress.empty() ? fOptions.Address : fOptions.AdminAddress;
        std::vector<std::string> args = {TARVELIX_DBSERVER,
                                         "--ServerMainAddress=" + fOptions.Address,
                                         "--ServerMainPort=0",
                                         "--ServerAdminPort=0",
                                         "--ServerConfigFileName=" + ConfigFile(),
                                         "--ServerConfigPassword=test-config",
                                         "--LogFile=" + LogFile(),
                                         "--FailureDelay=50",
                                         "--MaxFailureDelay=400",
                                         "--LockFileName=vantor.lck"};
        if (adminAddress != "-")
            args.push_back("--ServerAdminAddress=" + adminAddress);
        if (fOptions.EncryptedOnly)
            args.push_back("--ServerEncryptedOnly=1");
        for (const std::string& extra : fOptions.Extra)
            args.push_back(extra);
        fPid = ::fork();
        if (fPid == 0) {
            // The server ends with the test program: a program stopped at once (by a sanitizer's report,
            // say) leaves no server behind holding its output open until the run's time-out.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() == 1)
                ::_exit(95);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir(Folder.c_str()) != 0)
                ::_exit(97);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(96);
        }
        ::close(out[1]);
        std::FILE* in = ::fdopen(out[0], "r");
        char line[256];
        while (std::fgets(line, sizeof line, in)) {
            unsigned port = 0;
            if (std::sscanf(line, "ServerMainPort=%u", &port) == 1)
                MainPort = Word(port);
            if (std::sscanf(line, "ServerAdminPort=%u", &port) == 1) {
                AdminPort = Word(port);
                break;
            }
        }
        std::fclose(in);
        if (MainPort == 0)
            throw std::runtime_error("the server did not start");
    }

    // Stops the server and returns its exit status (-1 when it had to be killed).
    int Stop() {
        if (fPid <= 0)
            return 0;
        ::kill(fPid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, &status, 0);
        fPid = 0;
        return -1;
    }

    // Cuts the server off at once, as a crash or a pulled cable would.
    void Kill() {
        if (fPid <= 0)
            return;
        ::kill(fPid, SIGKILL);
        int status = 0;
        ::waitpid(fPid, &status, 0);
        fPid = 0;
    }

    // Waits until the log holds the text (the server writes each line at once).
    bool WaitForLog(const std::string& text, int milliseconds = 5000) const {
        for (int waited = 0; waited < milliseconds; waited += 20) {
            if (Log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    TServerOptions fOptions;
    std::unique_ptr<TTempFolder> fOwnFolder;
    pid_t fPid = 0;
};

} // namespace test_support
