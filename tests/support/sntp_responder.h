#pragma once
// An SNTP server for tests on 127.0.0.1 and a free port: it answers every request with the time the
// test sets (UTC), or stays silent, and counts the requests it saw.

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/rtl/sockets.h"
#include "platform/udp/sntp.h"

namespace test_support {

class TSntpResponder {
public:
    TSntpResponder() {
        fSocket.Bind("127.0.0.1", 0);
        fThread = std::thread([this] { Run(); });
    }
    ~TSntpResponder() {
        fStop = true;
        fThread.join();
    }
    TSntpResponder(const TSntpResponder&) = delete;
    TSntpResponder& operator=(const TSntpResponder&) = delete;

    Word Port() const { return fSocket.Port(); }
    void SetTime(TDateTime utc) {
        std::lock_guard<std::mutex> lock(fMutex);
        fTime = utc;
    }
    // Silent: requests are counted but not answered.
    void SetSilent(bool silent) { fSilent = silent; }
    // Answers with stratum 0 (a kiss-o'-death), which a client must not take as a time.
    void SetKissOfDeath(bool kiss) { fKiss = kiss; }
    int Requests() const { return fRequests; }

private:
    void Run() {
        while (!fStop) {
            AnsiString data, from;
            Word port = 0;
            if (!fSocket.RecvFrom(data, from, port, 50)) continue;
            if (data.size() < std::size_t(NtpPacketSize)) continue;
            ++fRequests;
            if (fSilent) continue;
            TNtpPacket request{}, answer{};
            std::memcpy(request.data(), data.data(), NtpPacketSize);
            TDateTime now;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                now = fTime;
            }
            answer[0] = 0x24; // no leap warning, version 4, server mode
            answer[1] = fKiss ? 0 : 1;
            PutNtpStamp(answer, 24, GetNtpStamp(request, 40));
            PutNtpStamp(answer, 32, DateTimeToNtp(now));
            PutNtpStamp(answer, 40, DateTimeToNtp(now));
            fSocket.SendTo(from, port, answer.data(), NtpPacketSize);
        }
    }

    TUdpSocket fSocket;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fSilent{false};
    std::atomic<bool> fKiss{false};
    std::atomic<int> fRequests{0};
    std::mutex fMutex;
    TDateTime fTime = 0;
};

} // namespace test_support
