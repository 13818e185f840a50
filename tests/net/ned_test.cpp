// The address helpers: packing dotted addresses, the socket error texts, and look-ups through the
// system's resolver inside namespaces of the test's own (its hosts file; a name server that knows no name).

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "net/ned.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sockets.h"
#include "support/net_namespace.h"

namespace {

// Checks the Ned address helpers against fixed answers, from packing a dotted text up to look-ups
// through the system's resolver. The first three tests need no network: they compare packed
// addresses and error texts with literals or with the C library's own words. The last one runs in
// the namespace that LookupNamespace describes, so its host names come from the hosts file set
// there. A failed look-up hands back the same "WSA Error: number - " form that the text tests pin
// down.
TEST(Ned, PacksDottedAddressesAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool valid;
        DWord packed;
    } cases[] = {
        {"10.1.2.3", true, 0x0A010203u},     {"192.168.0.254", true, 0xC0A800FEu}, {"0.0.0.0", true, 0},
        {"255.255.255.255", true, ~0u},      {"010.001.002.003", true, 0x0A010203u},
        {"10.1.2", false, 0},                {"10.1.2.256", false, 0},             {"10.1.2.x", false, 0},
        {"", false, 0},                      {"1..2.3", false, 0},                 {"1.2.3.4.5", false, 0},
        {" 1.2.3.4", false, 0},              {"1.2.3.4.", false, 0},               {"-1.2.3.4", false, 0},
        {"1.2.3.1000", false, 0},            {"host.example", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TIpStruct ip;
        // No row packs to 7, so a refused text that still wrote a zero or a half-packed value
        // would show.
        ip.Address = 7;
        EXPECT_EQ(Ned::IpToBytes(c.text, ip), c.valid);
        EXPECT_EQ(Ned::IsIP(c.text), c.valid);
        EXPECT_EQ(ip.Address, c.valid ? c.packed : 7u) << "a refused text leaves the address alone";
    }
}

// The number and a dash stand before the name and description. A code without a text, such as
// 12345 or 0, still gives that prefix and ends right after the dash.
TEST(Ned, SocketErrorTextsNameTheCodeAndDescribeIt) {
    EXPECT_EQ(Ned::GetWsaErrorStr(10061), "WSA Error: 10061 - ECONNREFUSED\nConnection refused.");
    EXPECT_EQ(Ned::GetWsaErrorStr(11001), "WSA Error: 11001 - EAI_NONAME\nName or service not known.");
    EXPECT_EQ(Ned::GetWsaErrorStr(10004), "WSA Error: 10004 - EINTR\nInterrupted system call.");
    EXPECT_EQ(Ned::GetWsaErrorStr(11004),
              "WSA Error: 11004 - EAI_NODATA\nNo address associated with hostname.\nCheck your Internet "
              "connection and Firewall.\nInternet security programs such as McAfee or Norton AntiVirus\ncan prevent "
              "from connecting to the Local Network or the Internet.");
    EXPECT_EQ(Ned::GetWsaErrorStr(11031),
              "WSA Error: 11031 - WSA_QOS_RESERVED_PETYPE\nReserved policy QoS element type.");
    EXPECT_EQ(Ned::GetWsaErrorStr(12345), "WSA Error: 12345 - ");
    EXPECT_EQ(Ned::GetWsaErrorStr(0), "WSA Error: 0 - ");
    // Every socket error number of the two ranges has its name and description; none outside them.
    int described = 0;
    // The scan goes past both ends of the numbers allowed below, 10004 to 10112 and 11001 to
    // 11031, so a text given to 10000 or 11040, for instance, is caught.
    for (const auto& [first, last] : {std::pair{10000, 10120}, std::pair{11000, 11040}})
        for (int code = first; code <= last; ++code) {
            const AnsiString text = Ned::WsaErrorText(code);
            if (text.empty()) continue;
            ++described;
            EXPECT_TRUE((code >= 10004 && code <= 10112) || (code >= 11001 && code <= 11031)) << code;
            EXPECT_NE(text.find('\n'), AnsiString::npos) << code;
        }
    // The exact total catches a lost entry, which the loop alone would pass over because a code
    // with an empty text is skipped.
    EXPECT_EQ(described, 89);
}

// Every error the sockets and the resolver of this system give is shown in the system's own words: the
// errno or resolver name and the C library's text for it, never a Windows name.
TEST(Ned, SocketErrorsOfTheSystemSpeakItsOwnWords) {
    const int errnos[] = {EINTR,        EACCES,      EINVAL,          EMFILE,          EAGAIN,
                          ENOTSOCK,     EMSGSIZE,    EADDRINUSE,      EADDRNOTAVAIL,   ENETDOWN,
                          ENETUNREACH,  ECONNABORTED, ECONNRESET,     EISCONN,         ENOTCONN,
                          ETIMEDOUT,    ECONNREFUSED, EHOSTUNREACH,   EFAULT,          EALREADY,
                          EDESTADDRREQ, EPROTOTYPE,  ENOPROTOOPT,     EPROTONOSUPPORT, ESOCKTNOSUPPORT,
                          EOPNOTSUPP,   EPFNOSUPPORT, EAFNOSUPPORT,   ENETRESET,       ENOBUFS,
                          ESHUTDOWN,    ETOOMANYREFS, ELOOP,          ENAMETOOLONG,    EHOSTDOWN,
                          ENOTEMPTY,    EUSERS,      EDQUOT,          ESTALE,          EREMOTE};
    std::set<Integer> numbers;
    for (int err : errnos) {
        const Integer number = SocketErrorFromErrno(err);
        SCOPED_TRACE(strerrorname_np(err));
        // insert gives false for a number already present, so the mapping must be one-to-one over
        // this list. Two names of one errno value, such as EAGAIN and EWOULDBLOCK, therefore
        // cannot both be listed.
        EXPECT_TRUE(numbers.insert(number).second) << "two errors share the number " << number;
        const AnsiString text = Ned::WsaErrorText(number);
        // Name and description are parted at the first line break. Without one, both substrings
        // would be the whole text (npos + 1 wraps to 0) and the comparisons would fail.
        const AnsiString name = text.substr(0, text.find('\n'));
        // EAGAIN is EWOULDBLOCK on Linux: the socket layer reports the waiting kind.
        EXPECT_EQ(name, err == EAGAIN ? AnsiString("EWOULDBLOCK") : AnsiString(strerrorname_np(err)));
        EXPECT_EQ(text.substr(text.find('\n') + 1), AnsiString(std::strerror(err)) + ".");
        EXPECT_EQ(SysErrorMessage(DWord(number)), AnsiString(std::strerror(err)) + ".") << number;
    }
    struct Lookup {
        int gai;
        Integer number;
    } lookups[] = {{EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004}};
    const char* names[] = {"EAI_NONAME", "EAI_AGAIN", "EAI_FAIL", "EAI_NODATA"};
    for (std::size_t i = 0; i < std::size(lookups); ++i) {
        const AnsiString text = Ned::WsaErrorText(lookups[i].number);
        // Only the start is compared, because a text may go on: 11004 has advice lines after its
        // description.
        EXPECT_EQ(text.rfind(AnsiString(names[i]) + "\n" + gai_strerror(lookups[i].gai) + ".", 0), 0u) << text;
    }
}

test_support::TNetNamespace LookupNamespace() {
    test_support::TNetNamespace setup;
    setup.HostName = "tarvelix-box";
    setup.Hosts = "127.0.0.2 tarvelix-box\n127.0.0.5 twin\n127.0.0.6 twin\n";
    // Twelve addresses are one more than the test expects back for "many": HostToIP has to stop at
    // eleven.
    for (int i = 1; i <= 12; ++i) setup.Hosts += "127.0.1." + std::to_string(i) + " many\n";
    return setup;
}

TEST(Ned, ResolvesNamesToTheirAddressesAndBack) {
    RUN_IN_NET_NAMESPACE(LookupNamespace());
    struct Case {
        const char* host;
        std::vector<AnsiString> addresses;
    } cases[] = {
        {"twin", {"127.0.0.5", "127.0.0.6"}},
        {"many",
         {"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.1.4", "127.0.1.5", "127.0.1.6", "127.0.1.7", "127.0.1.8",
          "127.0.1.9", "127.0.1.10", "127.0.1.11"}},
        {"", {"127.0.0.2"}}, // this computer
        {"localhost", {"127.0.0.1"}},
        {"127.0.0.7", {"127.0.0.7"}}, // an address stands for itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TStringList list;
        // The list must come back with the addresses alone, so HostToIP has to drop what it held
        // before.
        list.Add("left over");
        AnsiString error = "untouched";
        ASSERT_TRUE(Ned::HostToIP(c.host, list, error));
        EXPECT_EQ(error, "untouched");
        std::vector<AnsiString> got;
        for (Integer i = 0; i < list.Count(); ++i) got.push_back(list[i]);
        EXPECT_EQ(got, c.addresses);
        AnsiString first;
        EXPECT_TRUE(Ned::HostToIP(c.host, first));
        EXPECT_EQ(first, c.addresses[0]);
        EXPECT_EQ(Ned::HostToIP(AnsiString(c.host)), c.addresses[0]);
    }

    // A name nobody knows: the name server's answer, as the socket error.
    TStringList list;
    AnsiString error;
    EXPECT_FALSE(Ned::HostToIP("nowhere", list, error));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(error.rfind("WSA Error: 11001 - ", 0), 0u) << error;
    // With a single string to fill, a failure puts the error text where the address would go, so
    // the result must be tested before the string is used as an address.
    AnsiString address;
    EXPECT_FALSE(Ned::HostToIP("nowhere", address));
    EXPECT_EQ(address, error);

    // Reverse look-ups give the official name; an address without one is a failure.
    struct Reverse {
        const char* address;
        bool found;
        // The full name when found is true, otherwise just the start of the error text. "WSA
        // Error: 1100" leaves the last digit open, so a resolver failure from 11001 to 11004 fits,
        // while the incomplete 127.0.0 must give 10022.
        const char* host;
    } reverses[] = {
        {"127.0.0.1", true, "localhost"},
        {"127.0.0.5", true, "twin"},
        {"127.0.0.9", false, "WSA Error: 1100"},
        {"127.0.0", false, "WSA Error: 10022 - "},
    };
    for (const Reverse& r : reverses) {
        SCOPED_TRACE(r.address);
        AnsiString host;
        EXPECT_EQ(Ned::IpToHost(r.address, host), r.found);
        if (r.found)
            EXPECT_EQ(host, r.host);
        else
            EXPECT_EQ(host.rfind(r.host, 0), 0u) << host;
    }
}

} // namespace
