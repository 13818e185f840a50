#pragma once
// The real TFTP server of the tests: tftpd-hpa's in.tftpd run in the foreground on 127.0.0.1 with a free
// port, serving a root folder, allowed to create files, with the rule that turns "|" into "/" (so that
// "db|file" names the file in the folder of database db). And a loopback UDP relay between a client and
// that server that can go silent after a given data block, to make a client's transfer time out. A
// server set up as the README shows turns "|" into "/Images/" instead: the pictures of a diary lie in its
// "Images" folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/sockets.h"
#include "platform/udp/tftp.h"

namespace test_support {

// A free UDP port of 127.0.0.1 (free when asked).
inline Word FreeUdpPort(const std::string& host = "127.0.0.1") {
    TUdpSocket probe;
    probe.Bind(host, 0);
    return probe.Port();
}

class TTftpServer {
public:
    explicit TTftpServer(const std::string& root, const std::string& host = "127.0.0.1",
                         const std::string& barTo = "/")
        : Root(root) {
        fRules = Root + ".tftp-rules";
        std::ofstream(fRules) << "rg \\| " << barTo << "\n";
        Port = FreeUdpPort(host);
        Host = host;
        const std::string address = host + ":" + std::to_string(Port);
        fPid = ::fork();
        if (fPid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // -T: a silent client is given up after about a second; -p: the folder's own permissions decide (files need not be world-readable); -u: the
            // server keeps the test's user, who owns the folder.
            const std::string user = ::getuid() == 0 ? "root" : "nobody";
            ::execl("/usr/sbin/in.tftpd", "in.tftpd", "-L", "-a", address.c_str(), "-s", Root.c_str(), "-c", "-p", "-T", "100000",
                    "-u", user.c_str(), "-m", fRules.c_str(), static_cast<char*>(nullptr));
            ::_exit(96);
        }
        WaitReady();
    }
    ~TTftpServer() {
        ::kill(fPid, SIGTERM);
        int status = 0;
        ::waitpid(fPid, &status, 0);
        ::unlink(fRules.c_str());
    }
    TTftpServer(const TTftpServer&) = delete;
    TTftpServer& operator=(const TTftpServer&) = delete;

    std::string Root;
    std::string Host;
    Word Port = 0;

private:
    // A read request for a file that is not there is answered with an error once the server listens.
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
