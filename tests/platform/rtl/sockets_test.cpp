/*
 * Runs TCP and UDP sockets against each other on the loopback interface, with helper threads
 * playing the other side. Listening or binding on port 0 lets the system pick a free port, which
 * is then asked for with Port(), so no fixed port is needed. Failures appear as an ESocketError or
 * a return value, and several tests then read the Windows-style code from GetLastSocketError()
 * before another socket call can change it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/rtl/sockets.h"

namespace {

// Reads until count bytes arrived, the peer closed or a read timed out.
std::string ReadExactly(TTcpClient& c, size_t count) {
    // TCP keeps no message borders, so one Recv may bring any part of the data. Asking for no more
    // than is still missing leaves later bytes in the socket; a result shorter than count tells
    // the caller that reading stopped early.
    std::string got;
    char buf[4096];
    while (got.size() < count) {
        Integer n = c.Recv(buf, Integer(std::min(sizeof buf, count - got.size())), 5000);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

} // namespace

TEST(Sockets, ErrnoMapping) {
    EXPECT_EQ(SocketErrorFromErrno(ECONNREFUSED), WSAECONNREFUSED);
    EXPECT_EQ(SocketErrorFromErrno(ETIMEDOUT), WSAETIMEDOUT);
    EXPECT_EQ(SocketErrorFromErrno(EADDRINUSE), WSAEADDRINUSE);
    EXPECT_EQ(SocketErrorFromErrno(ECONNRESET), WSAECONNRESET);
    // Writing to a closed connection and being reset by the peer share one code, so callers need a
    // single test for a lost connection.
    EXPECT_EQ(SocketErrorFromErrno(EPIPE), WSAECONNRESET);
}

TEST(Sockets, TcpEchoOnLoopback) {
    TTcpServer server;
    server.Listen("127.0.0.1", 0);
    const Word port = server.Port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(server.LocalAddress(), "127.0.0.1");

    // The bytes run 3, 10, 17 and so on, wrapping at 256, so lost or shifted data would show up in
    // the comparison.
    std::string payload(200000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + 3);

    // The loop ends when Recv gives 0 after the client closes, or -1 on a time-out, so the thread
    // can be joined either way.
    std::thread echo([&] {
        std::unique_ptr<TTcpClient> peer = server.Accept(5000);
        if (!peer) return;
        char buf[8192];
        for (;;) {
            Integer n = peer->Recv(buf, sizeof buf, 5000);
            if (n <= 0) break;
            peer->SendAll(buf, n, 5000);
        }
    });

    TTcpClient client;
    client.Connect("127.0.0.1", port, 5000);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.PeerAddress(), "127.0.0.1");
    EXPECT_EQ(client.PeerPort(), port);
    // Sending needs its own thread because the echo comes back meanwhile. If nobody read until all
    // 200000 bytes were sent, the buffers in both directions could fill and both sides would wait.
    std::thread sender([&] { client.SendAll(payload, 5000); });
    EXPECT_EQ(ReadExactly(client, payload.size()), payload);
    sender.join();

    char c;
    EXPECT_EQ(client.Recv(&c, 1, 20), -1); // nothing more within the time-out
    EXPECT_EQ(GetLastSocketError(), WSAETIMEDOUT);
    // Closing comes before echo.join(), since it is what ends the echo thread's Recv without
    // waiting for its time-out.
    client.Close();
    EXPECT_FALSE(client.IsConnected());
    echo.join();
}

TEST(Sockets, TimeOutsAndFailures) {
    TTcpServer server;
    server.Listen("localhost", 0);
    EXPECT_EQ(server.Accept(20), nullptr);

    // A connection whose peer has gone: reads give 0, writes fail without a signal.
    std::thread closer([&] { server.Accept(5000); });
    TTcpClient client;
    client.Connect("localhost", server.Port(), 5000);
    // The accepted client is a temporary that dies at the end of its statement, so after the join
    // the peer's end is surely closed.
    closer.join();
    char c;
    EXPECT_EQ(client.Recv(&c, 1, 5000), 0);
    EXPECT_FALSE(client.IsConnected());
    // The first sends may still succeed because the system only buffers them. Repeating 64 KiB
    // blocks gives the peer's reset time to arrive and make a later send fail.
    std::string block(65536, 'x');
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i)
                client.SendAll(block, 1000);
        },
        ESocketError);

    // Refused: nobody listens on a port that was just closed.
    Word freePort = server.Port();
    server.Close();
    TTcpClient refused;
    EXPECT_THROW(refused.Connect("127.0.0.1", freePort, 5000), ESocketError);
    EXPECT_EQ(GetLastSocketError(), WSAECONNREFUSED);
    EXPECT_FALSE(refused.IsOpen());

    // Only numeric addresses and localhost are understood.
    EXPECT_THROW(refused.Connect("server.example", 80, 100), ESocketError);
    EXPECT_EQ(GetLastSocketError(), WSAHOST_NOT_FOUND);

    // The same port cannot be listened on twice.
    TTcpServer first, second;
    first.Listen("127.0.0.1", 0);
    EXPECT_THROW(second.Listen("127.0.0.1", first.Port()), ESocketError);
    EXPECT_EQ(GetLastSocketError(), WSAEADDRINUSE);
}

TEST(Sockets, TcpOverIPv6Loopback) {
    TTcpServer server;
    try {
        server.Listen("::1", 0);
    } catch (const ESocketError&) {
        // A host without IPv6 fails at Listen, which says nothing about the class, so the test is
        // skipped instead of failed.
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    std::thread echo([&] {
        if (auto peer = server.Accept(5000)) peer->SendAll("six");
    });
    TTcpClient client;
    client.Connect("::1", server.Port(), 5000);
    EXPECT_EQ(client.PeerAddress(), "::1");
    EXPECT_EQ(ReadExactly(client, 3), "six");
    echo.join();
}

TEST(Sockets, UdpOnLoopback) {
    TUdpSocket a, b;
    a.Bind("127.0.0.1", 0);
    b.Bind("127.0.0.1", 0);
    ASSERT_NE(b.Port(), 0);

    AnsiString data, from;
    Word fromPort = 0;
    EXPECT_FALSE(b.RecvFrom(data, from, fromPort, 20));

    // The explicit length 11 counts five letters, the zero byte and five more. Without it the
    // literal would end at the zero.
    a.SendTo("127.0.0.1", b.Port(), AnsiString("hello\0world", 11));
    ASSERT_TRUE(b.RecvFrom(data, from, fromPort, 5000));
    EXPECT_EQ(data, AnsiString("hello\0world", 11));
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, a.Port());

    // The answer goes back to the sender's address; an unbound socket opens itself on the first send.
    b.SendTo(from, fromPort, "reply");
    ASSERT_TRUE(a.RecvFrom(data, from, fromPort, 5000));
    EXPECT_EQ(data, "reply");
    TUdpSocket unbound;
    // An empty datagram is still a message: RecvFrom returns true with empty data, whereas a
    // time-out returns false.
    unbound.SendTo("127.0.0.1", b.Port(), "");
    ASSERT_TRUE(b.RecvFrom(data, from, fromPort, 5000));
    EXPECT_EQ(data, "");
    EXPECT_EQ(fromPort, unbound.Port());

    a.EnableBroadcast(true);
    a.EnableBroadcast(false);
}

TEST(Sockets, UdpBroadcastOnLoopback) {
    TUdpSocket receiver, sender;
    receiver.Bind("", 0);
    // Without the broadcast option the system refuses a broadcast address.
    EXPECT_THROW(sender.SendTo("127.255.255.255", receiver.Port(), "x"), ESocketError);
    EXPECT_EQ(GetLastSocketError(), WSAEACCES);
    // The address and port stay the same as in the refused send, so the option alone makes the
    // difference.
    sender.EnableBroadcast(true);
    sender.SendTo("127.255.255.255", receiver.Port(), "all");
    AnsiString data, from;
    Word fromPort = 0;
    ASSERT_TRUE(receiver.RecvFrom(data, from, fromPort, 5000));
    EXPECT_EQ(data, "all");
}
