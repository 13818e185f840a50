#pragma once
// The namespaces of the benchmarks that run the tests' stand-in Switchboard (root needed): a network
// namespace with only its loopback up, and a mount namespace whose hosts file maps "www.switch.test" to
// 127.0.0.1, so that nothing leaves the machine.

#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/net_namespace.h"

inline void EnterSwitchboardNamespaces(const std::string& bench) {
    const auto fail = [&bench](const char* what) {
        std::fprintf(stderr, "%s bench: %s\n", bench.c_str(), what);
        std::exit(1);
    };
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) fail("unshare (run as root)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private mounts");
    test_support::detail::LoopbackUp({});
    std::string folder = "/tmp/tarvelix-" + bench + "-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) fail("temporary folder");
    test_support::detail::BindFile(folder + "/", "hosts", "127.0.0.1 localhost\n127.0.0.1 www.switch.test\n",
                                   "/etc/hosts");
    test_support::detail::BindFile(folder + "/", "nsswitch.conf", "hosts: files\n", "/etc/nsswitch.conf");
}
