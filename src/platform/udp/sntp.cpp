#include "platform/udp/sntp.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/rtl/dateutils.h"
#include "platform/rtl/sockets.h"

namespace {

constexpr double kSecsPerDay = 86400.0;
// 1900-01-01 as a date-time, and the start of NTP era 1 in seconds after it.
constexpr double kNtpEpochDays = 2.0;
constexpr double kEraSeconds = 4294967296.0;

// The first IPv4 address of a host name; numeric texts and "localhost" pass unchanged.
AnsiString LookUp(const AnsiString& host) {
    in_addr probe{};
    if (host == "localhost" || ::inet_pton(AF_INET, host.c_str(), &probe) == 1) return host;
    in6_addr probe6{};
    if (::inet_pton(AF_INET6, host.c_str(), &probe6) == 1) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) throw ESocketError("Resolving " + host + ": " + ::gai_strerror(rc));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

double StampSeconds(TNtpTimestamp stamp) {
    const double seconds = double(stamp >> 32) + double(stamp & 0xFFFFFFFFu) / kEraSeconds;
    // Era 1 starts when the seconds wrap in 2036; their top bit is then clear again.
    return (stamp >> 63) ? seconds : seconds + kEraSeconds;
}

} // namespace

TNtpTimestamp DateTimeToNtp(TDateTime utc) {
    double seconds = (utc - kNtpEpochDays) * kSecsPerDay;
    if (seconds >= kEraSeconds) seconds -= kEraSeconds;
    if (seconds < 0) seconds = 0;
    const double whole = std::floor(seconds);
    const auto fraction = static_cast<std::uint64_t>((seconds - whole) * kEraSeconds);
    return (static_cast<std::uint64_t>(whole) << 32) | (fraction & 0xFFFFFFFFu);
}

TDateTime NtpToDateTime(TNtpTimestamp stamp) {
    return kNtpEpochDays + StampSeconds(stamp) / kSecsPerDay;
}

TNtpTimestamp GetNtpStamp(const TNtpPacket& packet, int offset) {
    TNtpTimestamp value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | packet[std::size_t(offset + i)];
    return value;
}

void PutNtpStamp(TNtpPacket& packet, int offset, TNtpTimestamp stamp) {
    for (int i = 7; i >= 0; --i) {
        packet[std::size_t(offset + i)] = Byte(stamp & 0xFF);
        stamp >>= 8;
    }
}

bool TSntpClient::GetSNTP() {
    NTPTime = 0;
    const AnsiString address = LookUp(Host);
    TUdpSocket socket;
    socket.Bind(address.find(':') != AnsiString::npos ? "::" : "0.0.0.0", 0);

    TNtpPacket request{};
    request[0] = 0x23; // no leap warning, version 4, client mode
    const TDateTime sentAt = NowUTC();
    // The transmit time doubles as the request's identity: the answer must echo it as its originate time.
    const TNtpTimestamp sentStamp = DateTimeToNtp(sentAt);
    PutNtpStamp(request, 40, sentStamp);
    socket.SendTo(address, Port, request.data(), NtpPacketSize);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        AnsiString data, from;
        Word fromPort = 0;
        if (!socket.RecvFrom(data, from, fromPort, DWord(left.count()))) return false;
        if (fromPort != Port || data.size() < std::size_t(NtpPacketSize)) continue;
        TNtpPacket answer{};
        std::memcpy(answer.data(), data.data(), NtpPacketSize);
        const int leap = answer[0] >> 6;
        const int mode = answer[0] & 7;
        const int stratum = answer[1];
        if (mode != 4 && mode != 5) continue;
        if (GetNtpStamp(answer, 24) != sentStamp) continue;
        // A server that is not synchronised, or a kiss-o'-death answer, gives no time.
        if (leap == 3 || stratum == 0) return false;
        const TNtpTimestamp transmit = GetNtpStamp(answer, 40);
        if (transmit == 0) return false;
        const TDateTime arrivedAt = NowUTC();
        const double t1 = StampSeconds(sentStamp);
        const double t3 = StampSeconds(transmit);
        // A server that leaves its receive time empty answered at its transmit time.
        const TNtpTimestamp received = GetNtpStamp(answer, 32);
        const double t2 = received ? StampSeconds(received) : t3;
        const double t4 = StampSeconds(DateTimeToNtp(arrivedAt));
        const double offset = ((t2 - t1) + (t3 - t4)) / 2;
        NTPTime = arrivedAt + offset / kSecsPerDay;
        return true;
    }
}
