#pragma once
// The real TFTP server of the tests: tftpd-hpa's in.tftpd run in the foreground on 127.0.0.1 with a free
// port, serving a root folder, allowed to create files, with the rule that turns "|" into "/" (so that
// "db|file" names the file in the folder of database db). Or tftpd-hpa started with exactly the command
// and rules of the README's server set-up, read from the README itself. And a loopback UDP relay between a
// client and that server that can go silent after a given data block, to make a client's transfer time
// out.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/sockets.h"
#include "platform/udp/tftp.h"
#include "support/temp_folder.h"

namespace test_support {

// A free UDP port of 127.0.0.1 (free when asked).
inline Word FreeUdpPort(const std::string& host = "127.0.0.1") {
    TUdpSocket probe;
    probe.Bind(host, 0);
    return probe.Port();
}

// The command and rules of the README's server set-up: the rules file's lines and the words of the
// in.tftpd command, as the README writes them.
struct TReadmeTftpSetUp {
    std::string Rules;
    std::vector<std::string> Command;
};

// The README of the checkout the tests were built from (found above the test's source folder).
inline std::string ReadmeText() {
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    for (std::filesystem::path folder = source ? source : "."; !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "README.md") && std::filesystem::exists(folder / "src"))
            return ReadWholeFile((folder / "README.md").string());
        if (folder == folder.parent_path()) break;
    }
    throw std::runtime_error("README.md not found above the test's source folder");
}

// The rules between "cat > /etc/tftpd-rules <<'EOF'" and "EOF", and the line that starts in.tftpd, split
// into words (double quotes keep a word whole).
inline TReadmeTftpSetUp ReadmeTftpSetUp() {
    TReadmeTftpSetUp setUp;
    std::istringstream lines(ReadmeText());
    bool inRules = false, rulesRead = false;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        const std::string text = first == std::string::npos ? std::string() : line.substr(first);
        if (inRules) {
            if (text == "EOF") {
                inRules = false;
                rulesRead = true;
            } else {
                setUp.Rules += text + "\n";
            }
        } else if (text == "cat > /etc/tftpd-rules <<'EOF'") {
            inRules = true;
        } else if (text.rfind("in.tftpd ", 0) == 0 && setUp.Command.empty()) {
            std::string word;
            bool quoted = false, any = false;
            for (char c : text + " ") {
                if (c == '"') {
                    quoted = !quoted;
                    any = true;
                } else if (c == ' ' && !quoted) {
                    if (any) setUp.Command.push_back(word);
                    word.clear();
                    any = false;
                } else {
                    word += c;
                    any = true;
                }
            }
        }
    }
    if (!rulesRead || setUp.Command.empty()) throw std::runtime_error("the README's TFTP set-up was not found");
    return setUp;
}

class TTftpServer {
public:
    explicit TTftpServer(const std::string& root, const std::string& host = "127.0.0.1",
                         const std::string& barTo = "/")
        : Root(root) {
        fRules = Root + ".tftp-rules";
        std::ofstream(fRules) << "rg \\| " << barTo << "\n";
        Host = host;
        Port = FreeUdpPort(host);
        const std::string address = host + ":" + std::to_string(Port);
        // -T: a silent client is given up after a tenth of a second; -p: the folder's own permissions
        // decide (files need not be world-readable); -u: the server keeps the test's user, who owns the
        // folder.
        Launch({"/usr/sbin/in.tftpd", "-L", "-a", address, "-s", Root, "-c", "-p", "-T", "100000", "-u", User(),
                "-m", fRules});
    }

    // tftpd-hpa as the README sets it up, serving root (the program home's data folder) on host: the
    // README's rules, and its command with only the listening address, the folder, the user and the rules
    // file put in for the README's placeholders.
    static std::unique_ptr<TTftpServer> AsReadme(const std::string& root, const std::string& host = "127.0.0.1") {
        std::unique_ptr<TTftpServer> server(new TTftpServer());
        server->Root = root;
        server->Host = host;
        server->Port = FreeUdpPort(host);
        server->fRules = root + ".tftp-rules";
        const TReadmeTftpSetUp setUp = ReadmeTftpSetUp();
        std::ofstream(server->fRules) << setUp.Rules;
        std::vector<std::string> command;
        for (const std::string& word : setUp.Command) {
            if (word == "in.tftpd")
                command.push_back("/usr/sbin/in.tftpd");
            else if (word == "0.0.0.0:12008")
                command.push_back(host + ":" + std::to_string(server->Port));
            else if (word == "$HOME_DIR/Data")
                command.push_back(root);
            else if (word == "$USER")
                command.push_back(User());
            else if (word == "/etc/tftpd-rules")
                command.push_back(server->fRules);
            else if (word.find('$') != std::string::npos)
                throw std::runtime_error("the README's in.tftpd command has an unknown placeholder: " + word);
            else
                command.push_back(word);
        }
        server->Launch(command);
        return server;
    }

    ~TTftpServer() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            int status = 0;
            ::waitpid(fPid, &status, 0);
        }
        ::unlink(fRules.c_str());
    }
    TTftpServer(const TTftpServer&) = delete;
    TTftpServer& operator=(const TTftpServer&) = delete;

    std::string Root;
    std::string Host;
    Word Port = 0;

private:
    TTftpServer() = default;

    // The user the server runs as: the test's own.
    static std::string User() {
        const passwd* entry = ::getpwuid(::getuid());
        return entry ? entry->pw_name : "root";
    }

    // Starts in.tftpd in the foreground (-L) with the words, its output thrown away, and waits until it
    // answers.
    void Launch(std::vector<std::string> words) {
        fPid = ::fork();
        if (fPid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(96);
        }
        WaitReady();
    }

    // A read request for a file that is not there (or not allowed) is answered with an error once the
    // server listens.
    void WaitReady() {
        TUdpSocket probe;
        probe.Bind(Host, 0);
        for (int i = 0; i < 200; ++i) {
            probe.SendTo(Host, Port, TftpRequest(tftpRRQ, "no-such-file-probe"));
            AnsiString data, from;
            Word port = 0;
            if (probe.RecvFrom(data, from, port, 25)) return;
        }
        throw std::runtime_error("in.tftpd did not start");
    }

    std::string fRules;
    pid_t fPid = 0;
};

// Relays datagrams between one client and the server: the client talks to the relay's port only; the
// server's transfer port is learned from its answers. While Silent, or once a data block above
// SilentAfterBlock passed, nothing goes either way.
class TTftpRelay {
public:
    explicit TTftpRelay(Word serverPort, std::string host = "127.0.0.1") : fHost(std::move(host)), fServerPort(serverPort) {
        fFront.Bind(fHost, 0);
        Port = fFront.Port();
        fThread = std::thread([this] { Run(); });
    }
    ~TTftpRelay() {
        fStop = true;
        fThread.join();
    }
    TTftpRelay(const TTftpRelay&) = delete;
    TTftpRelay& operator=(const TTftpRelay&) = delete;

    Word Port = 0;
    // Data blocks with a higher number are dropped (and everything after them); -1: none.
    std::atomic<int> SilentAfterBlock{-1};
    std::atomic<bool> Silent{false};
    // Requests seen from the client.
    std::atomic<int> Requests{0};

private:
    bool Drops(const AnsiString& packet) {
        if (Silent) return true;
        if (SilentAfterBlock >= 0 && packet.size() >= 4 && Byte(packet[1]) == tftpDATA &&
            ((Byte(packet[2]) << 8) | Byte(packet[3])) > SilentAfterBlock) {
            Silent = true;
            return true;
        }
        return false;
    }

    void Run() {
        // Bounded: the loop ends when the relay goes, or after ten minutes at the latest.
        for (int round = 0; round < 60000 && !fStop; ++round) {
            AnsiString data, from;
            Word port = 0;
            if (fFront.RecvFrom(data, from, port, 5)) {
                const bool request = data.size() >= 2 && (Byte(data[1]) == tftpRRQ || Byte(data[1]) == tftpWRQ);
                if (request) ++Requests;
                if (request && port != fClient) {
                    // A new transfer (the client's new port) talks to the server from a new port too.
                    fBack = std::make_unique<TUdpSocket>();
                    fBack->Bind(fHost, 0);
                    fTransfer = 0;
                }
                fClient = port;
                if (!Drops(data) && fBack)
                    fBack->SendTo(fHost, request || fTransfer == 0 ? fServerPort : fTransfer, data);
            }
            if (fBack && fBack->RecvFrom(data, from, port, 5)) {
                fTransfer = port;
                if (!Drops(data) && fClient != 0) fFront.SendTo(fHost, fClient, data);
            }
        }
    }

    std::string fHost;
    Word fServerPort;
    Word fClient = 0;
    Word fTransfer = 0;
    TUdpSocket fFront;
    std::unique_ptr<TUdpSocket> fBack;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

} // namespace test_support
