// The connection reader whose reads wait inside the read: time-outs, late bytes, closed and shut-down
// connections, sends that must not hang on a peer that reads nothing, and the spin before a sleep.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/remote/socket_reader.h"

namespace {

using TClock = std::chrono::steady_clock;

long long MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// Both ends of one loopback connection.
struct TPair {
    TPair() {
        listener.Listen("127.0.0.1", 0);
        near.Connect("127.0.0.1", listener.Port(), 5000);
        far = listener.Accept(5000);
    }
    TTcpServer listener;
    TTcpClient near;
    std::unique_ptr<TTcpClient> far;
};

class SocketReader : public ::testing::TestWithParam<Integer> {
protected:
    void SetUp() override { reader.SpinMicroseconds = GetParam(); }
    TPair pair;
    TSocketReader reader;
};

TEST_P(SocketReader, AWaitEndsWithTheTimeOutAndAShorterOneLaterIsKept) {
    Byte buffer[16];
    auto start = TClock::now();
    EXPECT_EQ(reader.Receive(*pair.far, buffer, 16, 150), -1);
    EXPECT_GE(MillisecondsSince(start), 140);
    // The socket's own time-out was set for the first wait; a shorter wait must not sleep that long.
    start = TClock::now();
    EXPECT_EQ(reader.Receive(*pair.far, buffer, 16, 30), -1);
    long long shorter = MillisecondsSince(start);
    EXPECT_GE(shorter, 25);
    EXPECT_LT(shorter, 140);
}

TEST_P(SocketReader, BytesThatComeLaterWakeTheWaitAndArriveInOrder) {
    std::vector<Byte> sent(200000);
    std::iota(sent.begin(), sent.end(), Byte(7));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pair.near.SendAll(sent.data(), Integer(sent.size()), 5000);
    });
    // A small read through the buffer, then reads larger than the buffer straight to their destination.
    std::vector<Byte> got(sent.size());
    std::size_t done = 0;
    while (done < got.size()) {
        Integer want = done == 0 ? 10 : Integer(got.size() - done);
        Integer n = reader.Receive(*pair.far, got.data() + done, want, 5000);
        ASSERT_GT(n, 0);
        done += std::size_t(n);
    }
    writer.join();
    EXPECT_EQ(got, sent);
}

TEST_P(SocketReader, AClosedPeerAndAShutdownFromAnotherThreadEndTheWaitWithZero) {
    Byte buffer[16];
    pair.near.Close();
    EXPECT_EQ(reader.Receive(*pair.far, buffer, 16, 5000), 0);

    TPair second;
    TSocketReader waiting;
    waiting.SpinMicroseconds = GetParam();
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::shutdown(second.far->Handle(), SHUT_RDWR);
    });
    auto start = TClock::now();
    EXPECT_EQ(waiting.Receive(*second.far, buffer, 16, 10000), 0);
    closer.join();
    EXPECT_LT(MillisecondsSince(start), 5000);
}

TEST_P(SocketReader, ASendToAPeerThatReadsNothingFailsAfterItsTimeOut) {
    // The reads of this end block now; its sends must still give up on a full connection.
    Byte buffer[16];
    EXPECT_EQ(reader.Receive(*pair.far, buffer, 16, 10), -1);
    std::vector<Byte> block(1 << 20, 1);
    auto start = TClock::now();
    bool failed = false;
    try {
        for (int i = 0; i < 256; ++i) {
            Integer done = 0;
            while (done < Integer(block.size()))
                done += reader.Send(*pair.far, block.data() + done, Integer(block.size()) - done, 200);
        }
    } catch (const ESocketError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_LT(MillisecondsSince(start), 10000);
}

TEST_P(SocketReader, AWholeMessageIsToldFromAPartOfOne) {
    // The message format keeps the total length at bytes 16 to 19.
    std::vector<Byte> message(MessageHeaderSize + 8, 0);
    Cardinal total = Cardinal(message.size());
    std::memcpy(message.data() + 16, &total, 4);
    pair.near.SendAll(message.data(), 20, 5000);
    Byte first[1];
    ASSERT_EQ(reader.Receive(*pair.far, first, 1, 5000), 1);
    EXPECT_TRUE(reader.HasPending());
    EXPECT_FALSE(reader.HasWholeMessage());
    pair.near.SendAll(message.data() + 20, Integer(message.size()) - 20, 5000);
    std::vector<Byte> rest(message.size() - 1);
    std::size_t done = 0;
    while (done < rest.size()) {
        Integer n = reader.Receive(*pair.far, rest.data() + done, Integer(rest.size() - done), 5000);
        ASSERT_GT(n, 0);
        done += std::size_t(n);
    }
    EXPECT_FALSE(reader.HasPending());
}

// Without a spin, with the connections' spin, and with one longer than any of the waits here.
INSTANTIATE_TEST_SUITE_P(Spin, SocketReader, ::testing::Values(0, ConnectionSpinMicroseconds, 200000));

TEST(SocketReaderSpin, ARepliedConversationGoesOnAfterSpinsThatFindNothing) {
    // Requests answered at once and answered late, in turn: every reply arrives whole whether the spin
    // found it or the read slept (after a miss the next waits sleep at once, then spin again).
    TPair pair;
    TSocketReader client;
    TSocketReader server;
    client.SpinMicroseconds = ConnectionSpinMicroseconds;
    server.SpinMicroseconds = ConnectionSpinMicroseconds;
    constexpr int kRounds = 200;
    std::thread answering([&] {
        Byte request[4];
        for (int i = 0; i < kRounds; ++i) {
            Integer done = 0;
            while (done < 4) {
                Integer n = server.Receive(*pair.far, request + done, 4 - done, 5000);
                ASSERT_GT(n, 0);
                done += n;
            }
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (Byte& b : request)
                b = Byte(b + 1);
            ASSERT_EQ(server.Send(*pair.far, request, 4, 5000), 4);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        Byte request[4] = {Byte(i), Byte(i + 1), Byte(i + 2), Byte(i + 3)};
        ASSERT_EQ(client.Send(pair.near, request, 4, 5000), 4);
        Byte reply[4];
        Integer done = 0;
        while (done < 4) {
            Integer n = client.Receive(pair.near, reply + done, 4 - done, 5000);
            ASSERT_GT(n, 0);
            done += n;
        }
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(reply[k], Byte(i + k + 1));
    }
    answering.join();
}

} // namespace
