/*
 * Runs a Python script as a child process for the lifetime of one object and exchanges port, fault
 * and log with it through files in a private folder. The constructor returns once the port file
 * appears or the wait runs out, so Host and port are meant for use after construction. Tests steer
 * replies by writing the fault file and check requests by reading the log file.
 */
#pragma once
// Starts the stand-in Switchboard (swb_fake.py) in its own folder on 127.0.0.1 and stops it at the end.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/net_namespace.h"

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FakeSwitchboard {
public:
    // Accounts as "name=password".
    explicit FakeSwitchboard(std::vector<std::string> accounts = {"anna_01=secret"}) {
        namespace fs = std::filesystem;
        // The process id separates test programs running side by side and the counter separates
        // objects within one, so the first object of process 4711 uses swb_fake_4711_1.
        dir = fs::temp_directory_path() / ("swb_fake_" + std::to_string(getpid()) + "_" + std::to_string(++count));
        fs::create_directories(dir);
        const char* source = std::getenv("TARVELIX_TEST_SOURCE");
        const std::string script = std::string(source ? source : ".") + "/swb_fake.py";
        std::vector<std::string> args = {"python3", script, (dir / "port").string(), (dir / "log").string(),
                                         (dir / "fault").string()};
        args.insert(args.end(), accounts.begin(), accounts.end());
        pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            // The pointers refer to the strings in args, which must stay unchanged until execvp;
            // execvp finds the end of the list by the null pointer.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            // Reached only if execvp fails; _exit skips the exit handlers and buffered output
            // inherited from the test program.
            _exit(127);
        }
        // Waits at most 600 × 50 ms = 30 s; if no file came, the text read below is empty and port
        // becomes 0.
        for (int i = 0; i < 600 && !fs::exists(dir / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port = std::atoi(ReadFile(dir / "port").c_str());
    }
    ~FakeSwitchboard() {
        kill(pid, SIGTERM);
        // Collects the ended child, so that no zombie stays and it no longer writes when its
        // folder is removed.
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(dir);
    }
    // A copy would signal the same process and delete the same folder a second time.
    FakeSwitchboard(const FakeSwitchboard&) = delete;
    FakeSwitchboard& operator=(const FakeSwitchboard&) = delete;

    // The fault of the next replies (empty: none); see swb_fake.py.
    void SetFault(const std::string& fault) const { std::ofstream(dir / "fault") << fault; }
    // The recorded requests, one JSON line each.
    std::string Log() const { return ReadFile(dir / "log"); }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void ClearLog() const { std::ofstream(dir / "log", std::ios::trunc); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

    std::filesystem::path dir;
    pid_t pid = -1;
    int port = 0;
    static inline int count = 0;
};

// A network namespace of the tests in which the stand-in's host name "www.switch.test" is 127.0.0.1.
inline test_support::TNetNamespace SwitchboardHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}
