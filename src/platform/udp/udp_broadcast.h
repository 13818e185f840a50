#pragma once
// One UDP socket that both listens and broadcasts on one port: bound to every IPv4 address of this
// computer with the address and the port shared, so that several programs on one computer each receive
// every broadcast, broadcast enabled, and watched by the main event loop, which hands each datagram that
// arrives to the read event on the main thread.
//
// Datagrams go to the broadcast address when one is set, else to the directed broadcast address of every
// network interface that is up and not the loopback. The limited broadcast 255.255.255.255 is never sent
// to.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/types.h"

class TDescriptorWatch;
class TUdpSocket;

class TUdpBroadcastSocket {
public:
    TUdpBroadcastSocket();
    ~TUdpBroadcastSocket();
    TUdpBroadcastSocket(const TUdpBroadcastSocket&) = delete;
    TUdpBroadcastSocket& operator=(const TUdpBroadcastSocket&) = delete;

    // The port to listen and send on; taken when the socket opens.
    Word Port = 0;
    // Where datagrams go: a numeric IPv4 address, empty for the interfaces' directed broadcasts.
    AnsiString BroadcastAddress;
    // One datagram and the address it came from.
    std::function<void(const AnsiString& data, const AnsiString& peerAddress)> OnRead;

    bool Active() const;
    // Binds and starts the watch; an ESocketError when the port cannot be bound.
    void Open();
    // Stops the watch and closes the socket; never raises.
    void Close();
    // Sends the datagram to every target; an ESocketError when a send fails or there is no target.
    void Broadcast(const AnsiString& data);
    // The addresses Broadcast sends to.
    std::vector<AnsiString> Targets() const;

    // The most datagrams read at one wakeup of the watch, so that a flood cannot hold the main thread.
    static constexpr int ReadsPerWakeup = 64;

private:
    void ReadWaiting();
    std::unique_ptr<TUdpSocket> fSocket;
    std::unique_ptr<TDescriptorWatch> fWatch;
};
