#pragma once
// Tests that ask the system's resolver run inside namespaces of their own, so that no query leaves the
// machine: the test re-runs itself in a child process with a new network namespace (only its loopback
// up), a new mount namespace (its own hosts, resolver and host settings files bound over the system's)
// and a new host name. A small name server on 127.0.0.1:53 answers every query with "no such name".
//
//     TEST(Suite, Name) {
//         RUN_IN_NET_NAMESPACE(setup);   // the rest of the body runs only inside the namespaces
//         ...
//     }

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

struct TNetNamespace {
    // Lines of the hosts file (after "127.0.0.1 localhost").
    std::string Hosts;
    // The computer's name inside.
    std::string HostName = "tarvelix-box";
    // Further IPv4 addresses of the namespace's loopback, outside 127.0.0.0/8: what another computer of
    // the network would reach this one at (a client that connects to one is seen coming from it).
    std::vector<std::string> NetworkAddresses;
};

struct TNamespaceRun {
    int Status = -1;
    std::string Output;
};

inline bool InsideNetNamespace() {
    const char* inside = std::getenv("TARVELIX_NET_NAMESPACE");
    return inside && std::string(inside) == "1";
}

namespace detail {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "namespace set-up failed: %s: %s\n", what, std::strerror(errno));
    ::_exit(90);
}

inline void BindFile(const std::string& folder, const std::string& name, const std::string& text,
                     const std::string& target) {
    const std::string path = folder + name;
    std::ofstream(path) << text;
    if (::mount(path.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) Fail(target.c_str());
}

// Answers every query on 127.0.0.1:53 with "no such name" (the question echoed back), until its parent
// ends or a bounded number of queries was answered.
[[noreturn]] inline void ServeNoSuchName() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(91);
    ::kill(::getppid(), SIGUSR1); // ready
    for (int answered = 0; answered < 100000; ++answered) {
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 12) continue;
        std::size_t end = 12;
        while (end < std::size_t(size) && query[end] != 0) end += query[end] + 1u;
        end += 5; // the root label, type and class
        if (end > std::size_t(size)) continue;
        query[2] = 0x80 | (query[2] & 0x01); // an answer, recursion desired kept
        query[3] = 0x80 | 3;                 // recursion available, "no such name"
        std::memset(query + 6, 0, 6);        // no answer, authority or additional records
        ::sendto(fd, query, end, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
    }
    ::_exit(0);
}

inline void LoopbackUp(const std::vector<std::string>& networkAddresses) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0) Fail("loopback flags");
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) Fail("loopback up");
    // A second loopback address: the resolver's "addresses configured" check counts every IPv4 address
    // but 127.0.0.1, and servers that look up their own bind address with that check need one.
    ifreq alias{};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* address = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(0x7F0000FEu); // 127.0.0.254
    if (::ioctl(fd, SIOCSIFADDR, &alias) != 0) Fail("loopback alias");
    for (std::size_t i = 0; i < networkAddresses.size(); ++i) {
        ifreq extra{};
        const std::string name = "lo:" + std::to_string(i + 2);
        std::strncpy(extra.ifr_name, name.c_str(), IFNAMSIZ - 1);
        auto* inet = reinterpret_cast<sockaddr_in*>(&extra.ifr_addr);
        inet->sin_family = AF_INET;
        if (::inet_pton(AF_INET, networkAddresses[i].c_str(), &inet->sin_addr) != 1 ||
            ::ioctl(fd, SIOCSIFADDR, &extra) != 0)
            Fail("network address");
    }
    ::close(fd);
}

} // namespace detail

// Runs the current test again in a child process inside the namespaces; its exit status and output.
inline TNamespaceRun RerunInNetNamespace(const TNetNamespace& setup) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char folderPattern[] = "/tmp/tarvelix-ns-XXXXXX";
    if (!::mkdtemp(folderPattern)) return {};
    const std::string folder = std::string(folderPattern) + "/";
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) detail::Fail("unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) detail::Fail("private mounts");
        if (::sethostname(setup.HostName.data(), setup.HostName.size()) != 0) detail::Fail("host name");
        detail::LoopbackUp(setup.NetworkAddresses);
        detail::BindFile(folder, "hosts", "127.0.0.1 localhost\n" + setup.Hosts, "/etc/hosts");
        detail::BindFile(folder, "resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n",
                         "/etc/resolv.conf");
        detail::BindFile(folder, "host.conf", "multi on\n", "/etc/host.conf");
        detail::BindFile(folder, "nsswitch.conf", "hosts: files dns\n", "/etc/nsswitch.conf");
        // The name server, ready before the test starts.
        sigset_t ready;
        sigemptyset(&ready);
        sigaddset(&ready, SIGUSR1);
        sigprocmask(SIG_BLOCK, &ready, nullptr);
        if (::fork() == 0) detail::ServeNoSuchName();
        int signal = 0;
        sigwait(&ready, &signal);
        sigprocmask(SIG_UNBLOCK, &ready, nullptr);
        ::setenv("TARVELIX_NET_NAMESPACE", "1", 1);
        std::vector<std::string> args = {"/proc/self/exe", filter};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        detail::Fail("exec");
    }
    ::close(out[1]);
    TNamespaceRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) run.Output.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

} // namespace test_support

// Re-runs the test inside the namespaces and checks that it passed there; inside, the body goes on.
#define RUN_IN_NET_NAMESPACE(setup)                                                                       \
    if (!::test_support::InsideNetNamespace()) {                                                          \
        const ::test_support::TNamespaceRun run_ = ::test_support::RerunInNetNamespace(setup);            \
        EXPECT_EQ(run_.Status, 0) << run_.Output;                                                         \
        EXPECT_NE(run_.Output.find("[  PASSED  ] 1 test"), std::string::npos) << run_.Output;             \
        return;                                                                                           \
    }
