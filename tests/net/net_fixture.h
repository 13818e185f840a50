#pragma once
// The program with its networking modules as main() installs them, on a program home whose network.ini
// sets a free refresh port, the loopback broadcast address and LAN notification on; plus the Python peer
// that injects, hears and answers LAN notices on that port.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/dm_fixture.h"
#include "foundation/cc.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "net/dm_lan.h"
#include "net/dm_wan.h"
#include "net/net.h"
#include "net/net_modules.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/vcl/forms.h"
#include "shell/net_seam.h"

namespace net_test {

// A UDP port no socket holds now.
inline int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The settings a Switchboard test changes: kept at its start, put back at its end.
struct TSavedSwitchboardSettings {
    TInstallSettings installation;
    TSwitchboard switchboard;
    TInet inet;
    DWord inop = 0;
    void Save() {
        installation = Installation;
        switchboard = Switchboard;
        inet = Inet;
        inop = INOP;
    }
    void Restore() const {
        Installation = installation;
        Switchboard = switchboard;
        Inet = inet;
        INOP = inop;
    }
};

// Points a Switchboard account at the stand-in on 127.0.0.1:port, as the tests' accounts all are.
inline void AccountOnFake(TConnectionIOMA& account, int port, const AnsiString& name, const AnsiString& pass) {
    account.Email = name.empty() ? AnsiString() : Cc::Calc_Imail(name);
    account.Pass = pass;
    account.Port = Word(port);
    account.cgi_bin = "Jix2";
    account.http_ver = "1.0";
    account.Enabled = true;
}

// network.ini of a test home: the refresh port, the loopback broadcast address, LAN notification on or
// off (the other network options as installed).
inline void WriteNetworkIni(const std::string& home, int port, bool lanOn) {
    std::ofstream(home + "network.ini") << "[sesn]\r\nPortRefresh=" << port
                                        << "\r\nBroadcastAddress=127.255.255.255\r\n[user]\r\nINOP="
                                        << (lanOn ? 6928 | 32 : 6928) << "\r\n";
}

inline std::string PeerScript() {
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    return std::string(source ? source : ".") + "/lan_peer.py";
}

// Quotes one argument for the shell.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Sends the datagrams in order to the loopback broadcast address on the port.
inline void Inject(int port, const std::vector<std::string>& datagrams) {
    std::string command = "python3 " + Quoted(PeerScript()) + " inject " + std::to_string(port) + " 127.255.255.255";
    for (const std::string& d : datagrams) command += " " + Quoted(d);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A running peer command ("listen" or "answer"), started once it is bound.
class TPeer {
public:
    explicit TPeer(const std::string& arguments) {
        const std::string command = "python3 " + Quoted(PeerScript()) + " " + arguments;
        fPipe = ::popen(command.c_str(), "r");
        char line[64] = {};
        fReady = fPipe && std::fgets(line, sizeof line, fPipe) && std::string(line) == "ready\n";
    }
    ~TPeer() { Wait(); }
    bool Ready() const { return fReady; }
    // Waits for the peer to end; its exit code.
    int Wait() {
        if (!fPipe) return -1;
        const int status = ::pclose(fPipe);
        fPipe = nullptr;
        return status;
    }

private:
    FILE* fPipe = nullptr;
    bool fReady = false;
};

// A datagram in the notice format.
inline std::string Notice(int code, const std::string& host, const std::string& target, const std::string& diary,
                          const std::string& flag, const std::string& text, const std::string& date = "1899-12-30") {
    return std::to_string(code) + "|" + host + "@" + target + "[" + date + "*" + diary + "]" + flag + "&" + text;
}

// Handles events until the condition holds or twenty seconds pass (a loaded machine is slow); whether it
// holds.
template <class F> bool PumpUntil(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The update files (".tvnu") in the folder.
inline int CountUpdateFiles(const AnsiString& folder) {
    std::error_code ignored;
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ToOSPath(folder).c_str(), ignored))
        if (entry.path().extension() == ".tvnu") ++n;
    return n;
}

class TNetTest : public data_test::TDmTest {
protected:
    void SetUp() override {
        Port = FreeUdpPort();
        WriteNetworkIni(home.Path(), Port, LanOn);
        data_test::TDataTest::SetUp();
        ThisHost = "OFFICE1";
        // The waits for answers handle events without the real clock's length.
        net::WaitProcessing = [](DWord) {
            Application->ProcessMessages();
            if (LAN) LAN->DrainLanQueue();
        };
        InstallNetModules();
        StartDataModule();
    }
    void TearDown() override {
        data_test::TDmTest::TearDown();
        InstallNetNeighbour(nullptr);
        net::WaitProcessing = nullptr;
    }

    int Port = 0;
    bool LanOn = true;
};

} // namespace net_test
