/*
 * Joins a shared UDP port to the event loop for receiving and sends each broadcast as one datagram
 * per target. Open creates the socket and its watch together, and Close drops both. Targets are
 * worked out anew for each Broadcast, so changed interfaces are picked up without reopening.
 */
#include "platform/udp/udp_broadcast.h"

#include "platform/rtl/sockets.h"
#include "platform/udp/netif.h"
#include "platform/vcl/fdwatch.h"

TUdpBroadcastSocket::TUdpBroadcastSocket() = default;

TUdpBroadcastSocket::~TUdpBroadcastSocket() {
    Close();
}

bool TUdpBroadcastSocket::Active() const {
    return fSocket && fSocket->IsOpen();
}

void TUdpBroadcastSocket::Open() {
    Close();
    auto socket = std::make_unique<TUdpSocket>();
    // Sharing has to be set before Bind to have an effect on it.
    socket->EnableReusePort(true);
    socket->EnableBroadcast(true);
    socket->Bind("", Port);
    fWatch = std::make_unique<TDescriptorWatch>(socket->Handle(), [this] { ReadWaiting(); });
    fSocket = std::move(socket);
}

void TUdpBroadcastSocket::Close() {
    // The watch goes first, so that it never watches a closed descriptor.
    fWatch.reset();
    fSocket.reset();
}

std::vector<AnsiString> TUdpBroadcastSocket::Targets() const {
    if (!BroadcastAddress.empty()) return {BroadcastAddress};
    std::vector<TNetInterface> interfaces;
    ListNetInterfaces(interfaces);
    return DirectedBroadcasts(interfaces);
}

void TUdpBroadcastSocket::Broadcast(const AnsiString& data) {
    if (!Active()) throw ESocketError("The UDP socket is not open");
    const std::vector<AnsiString> targets = Targets();
    if (targets.empty()) throw ESocketError("No network interface to broadcast on");
    for (const AnsiString& target : targets) {
        // Reached only through BroadcastAddress, as DirectedBroadcasts drops this address.
        if (target == LimitedBroadcast)
            throw ESocketError("The broadcast address 255.255.255.255 is not used: set the network's own");
        fSocket->SendTo(target, Port, data);
    }
}

void TUdpBroadcastSocket::ReadWaiting() {
    // Active is asked on each turn because OnRead may close the socket.
    for (int i = 0; i < ReadsPerWakeup && Active(); ++i) {
        AnsiString data, from;
        Word fromPort = 0;
        bool got = false;
        try {
            // A wait of 0 keeps the main thread from blocking once the queue is empty.
            got = fSocket->RecvFrom(data, from, fromPort, 0);
        } catch (const ESocketError&) {
            // An error report of an earlier send; the next datagram may be fine.
            continue;
        }
        if (!got) return;
        if (OnRead) OnRead(data, from);
    }
}
