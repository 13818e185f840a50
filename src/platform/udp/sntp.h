#pragma once
// A small SNTP time client (RFC 4330) over the runtime's UDP socket: one request in client mode, one
// answer checked for the server mode, a stratum above 0, a synchronised leap indicator and our own
// transmit time echoed back. The result is the server's UTC time corrected by half the round trip.

#include <array>
#include <cstdint>

#include "platform/rtl/types.h"

// An NTP timestamp: seconds since 1900-01-01 00:00 UTC (era 0, or era 1 after 2036-02-07 06:28:16 UTC
// when the top bit is clear) in the upper 32 bits, the fraction of a second in the lower 32.
using TNtpTimestamp = std::uint64_t;

TNtpTimestamp DateTimeToNtp(TDateTime utc);
TDateTime NtpToDateTime(TNtpTimestamp stamp);

constexpr int NtpPacketSize = 48;
using TNtpPacket = std::array<Byte, NtpPacketSize>;

// The big-endian 64-bit timestamp at an offset of the packet (24 originate, 32 receive, 40 transmit).
TNtpTimestamp GetNtpStamp(const TNtpPacket& packet, int offset);
void PutNtpStamp(TNtpPacket& packet, int offset, TNtpTimestamp stamp);

class TSntpClient {
public:
    // A numeric address, "localhost" or a host name (looked up as IPv4).
    AnsiString Host;
    Word Port = 123;
    // How long to wait for the answer, in milliseconds.
    DWord Timeout = 2500;

    // Sends one request and waits for its answer. True with the time in NTPTime; false when no valid
    // answer came in time (NTPTime is then 0). A host that cannot be looked up or a socket failure
    // raises ESocketError.
    bool GetSNTP();
    TDateTime NTPTime = 0;
};
