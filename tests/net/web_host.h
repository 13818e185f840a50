/*
 * Runs a python3 child process whose life is tied to a WebHost object. The constructor makes the
 * folder, forks the server and polls its port; the destructor stops the child and deletes the
 * folder. Between the two, Offer replaces the served text and Host gives the address to request.
 */
#pragma once
// A local web host for the tests: Python's own web server over a folder holding download/info.txt, on
// 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace web_host {

namespace fs = std::filesystem;

// A free TCP port of 127.0.0.1.
inline int FreeTcpPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one, which getsockname reads back.
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);
    return ntohs(a.sin_port);
}

// Python's own web server over a folder holding download/info.txt.
class WebHost {
public:
    WebHost() {
        dir = fs::temp_directory_path() / ("tvn_web_" + std::to_string(getpid()));
        fs::create_directories(dir / "download");
        port = FreeTcpPort();
        pid = fork();
        if (pid == 0) {
            const std::string p = std::to_string(port);
            execlp("python3", "python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1", "--directory",
                   dir.c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails; _exit ends the child without running the exit
            // handlers inherited from the test process.
            _exit(127);
        }
        // Ready once it accepts a connection.
        for (int i = 0; i < 600; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(s);
            if (up) break;
            // 600 tries with 50 ms pauses wait about 30 seconds, then the constructor returns
            // anyway.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~WebHost() {
        kill(pid, SIGTERM);
        // Reaps the child, so the server has ended before its folder goes.
        waitpid(pid, nullptr, 0);
        fs::remove_all(dir);
    }
    // The temporary stream closes with the statement, so the text is flushed before Offer returns.
    void Offer(const std::string& text) const { std::ofstream(dir / "download" / "info.txt") << text; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

    fs::path dir;
    int port = 0;
    pid_t pid = -1;
};

} // namespace web_host
