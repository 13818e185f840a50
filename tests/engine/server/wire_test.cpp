// The server checked with an independent codec of the message format (wire_codec.py), case by case.

#include <cstdio>

#include "engine/remote/remote_support.h"

namespace remote_test {
namespace {

// Built with AddressSanitizer, the server holds beside what it keeps for its clients a quarantine of freed
// blocks (up to 256 MB, the large messages' buffers among them) and shadow memory (an eighth of what it
// holds): the bounds on its memory are measured with that much on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerMegabytes = 350;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSanitizerMegabytes = 350;
#else
constexpr int kSanitizerMegabytes = 0;
#endif
#else
constexpr int kSanitizerMegabytes = 0;
#endif

struct TWireCase {
    const char* Name;
    // After the port; {timeout} stands for the receive time-out, {pid} for the server's process and the
    // megabytes a sanitizer adds to its memory.
    const char* Arguments;
    TServerOptions Options;
};

void PrintTo(const TWireCase& wire, std::ostream* out) { *out << wire.Name; }

class Wire : public ::testing::TestWithParam<TWireCase> {};

TEST_P(Wire, HoldsAgainstTheIndependentCodec) {
    const TWireCase& wire = GetParam();
    TServerProcess server(wire.Options);
    MakePeople(server.DataFolder(), "People", 120);
    MakeNotes(server.DataFolder(), "Notes", 3);
    std::string arguments = wire.Arguments;
    std::size_t at = arguments.find("{timeout}");
    if (at != std::string::npos)
        arguments.replace(at, 9, std::to_string(wire.Options.ReceiveTimeout));
    at = arguments.find("{pid}");
    if (at != std::string::npos)
        arguments.replace(at, 5, std::to_string(server.Pid()) + " " + std::to_string(kSanitizerMegabytes));
    TWireRun run = RunWireChecks(arguments.substr(0, arguments.find(' ')) + " " + std::to_string(server.MainPort) +
                         (arguments.find(' ') == std::string::npos ? "" : arguments.substr(arguments.find(' '))));
    EXPECT_EQ(run.Status, 0) << run.Output;
}

TServerOptions Blocked() {
    TServerOptions options;
    options.Blocked = {"127.*"};
    return options;
}

TServerOptions EncryptedOnly() {
    TServerOptions options;
    options.EncryptedOnly = true;
    return options;
}

TServerOptions OneConnection() {
    TServerOptions options;
    options.MaxConnections = 1;
    return options;
}

// One disconnected session kept, whatever its age.
TServerOptions OneDeadSession() {
    TServerOptions options;
    options.MaxDeadSessions = 1;
    options.DeadSessionExpires = 0;
    return options;
}

TServerOptions Hostile() {
    TServerOptions options;
    options.Extra = {"--MaxMessageSize=1048576"};
    return options;
}

// Idle connections wait through the large-message phase, which takes long on a loaded machine.
TServerOptions Patient() {
    TServerOptions options;
    options.ReceiveTimeout = 120;
    return options;
}

TServerOptions Slow() {
    TServerOptions options;
    options.ReceiveTimeout = 3;
    options.Extra = {"--MaxConnectionsPerAddress=200"};
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Server, Wire,
    ::testing::Values(TWireCase{"CompressionCodes", "compression", {}},
                      TWireCase{"ClearSpansOfEncipheredMessages", "encryption", {}},
                      TWireCase{"ErrorBlocksByClientVersion", "errors", {}},
                      TWireCase{"HandshakeReply", "handshake plain", {}},
                      TWireCase{"VersionBeforeAddress", "handshake blocked", Blocked()},
                      TWireCase{"EncryptedOnly", "handshake encrypted-only", EncryptedOnly()},
                      TWireCase{"ConnectionLimit", "handshake one-connection", OneConnection()},
                      TWireCase{"DisconnectedSessionsTakeNoPlace", "sessions one-connection", OneConnection()},
                      TWireCase{"ResumingMovesTheSessionToTheNewConnection", "sessions open-connection", {}},
                      TWireCase{"TheSweepKeepsTheFirstDisconnectedSessions", "sessions dead", OneDeadSession()},
                      TWireCase{"RequestsBeforeLogIn", "before-login", {}},
                      TWireCase{"HostileFrames", "hostile", Hostile()},
                      TWireCase{"SlowAndIdleConnections", "slow {timeout}", Slow()},
                      TWireCase{"IncomingMessagesStayWithinTheirBounds", "memory {pid}", Patient()},
                      TWireCase{"BlobValues", "blobs", {}},
                      TWireCase{"StatementFieldsByClientVersion", "statements", {}},
                      TWireCase{"RequestsSentWithoutWaiting", "pipelined", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace remote_test
