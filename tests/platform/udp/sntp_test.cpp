#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/dateutils.h"
#include "platform/udp/sntp.h"
#include "support/sntp_responder.h"

namespace {

constexpr double kMs = 1.0 / 86400000.0;

TEST(Sntp, TimestampsConvertBothWaysAcrossTheEras) {
    struct Case {
        TDateTime utc;
        TNtpTimestamp stamp;
    } cases[] = {
        // 1900-01-01 00:00 is the start of era 0; 1970-01-01 lies 2208988800 s later.
        {2.0 + 2208988800.0 / 86400.0, TNtpTimestamp(2208988800u) << 32},
        // Half a second past that: the fraction is 2^31.
        {2.0 + 2208988800.5 / 86400.0, (TNtpTimestamp(2208988800u) << 32) | 0x80000000u},
        // 2036-02-07 06:28:16 UTC starts era 1 with the seconds at 0 again.
        {EncodeDate(2036, 2, 7) + EncodeTime(6, 28, 16, 0), 0},
        {EncodeDate(2036, 2, 7) + EncodeTime(6, 28, 17, 0), TNtpTimestamp(1) << 32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToNtp(c.utc) >> 32, c.stamp >> 32);
        EXPECT_NEAR(NtpToDateTime(c.stamp), c.utc, kMs);
    }
}

TEST(Sntp, TakesTheServersTimeFromALocalResponder) {
    test_support::TSntpResponder responder;
    const TDateTime served = EncodeDate(2031, 5, 6) + EncodeTime(7, 8, 9, 0);
    responder.SetTime(served);
    TSntpClient client;
    client.Host = "127.0.0.1";
    client.Port = responder.Port();
    ASSERT_TRUE(client.GetSNTP());
    // The answer is corrected by half the round trip on loopback: well within a second.
    EXPECT_NEAR(client.NTPTime, served, 1000 * kMs);
    EXPECT_EQ(responder.Requests(), 1);
}

TEST(Sntp, NoAnswerOrAKissOfDeathGivesNoTime) {
    test_support::TSntpResponder responder;
    responder.SetTime(EncodeDate(2030, 1, 1));
    TSntpClient client;
    client.Host = "localhost";
    client.Port = responder.Port();
    client.Timeout = 200;

    responder.SetSilent(true);
    EXPECT_FALSE(client.GetSNTP());
    EXPECT_EQ(client.NTPTime, 0);

    responder.SetSilent(false);
    responder.SetKissOfDeath(true);
    EXPECT_FALSE(client.GetSNTP());
    EXPECT_EQ(client.NTPTime, 0);
    EXPECT_EQ(responder.Requests(), 2);
}

} // namespace
