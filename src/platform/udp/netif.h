#pragma once
// The network interfaces of this computer as the system lists them: name, state, hardware address and
// IPv4 address with its directed broadcast address.

#include <functional>
#include <vector>

#include "platform/rtl/types.h"

struct TNetInterface {
    AnsiString Name;
    bool Up = false;
    bool Loopback = false;
    bool PointToPoint = false; // a dial-up (ppp) link
    AnsiString Mac;            // "00-11-22-33-44-55"; empty when the interface has none
    AnsiString Address;        // dotted IPv4 address; empty when it has none
    AnsiString Broadcast;      // its directed broadcast address; empty when it has none
};

// Fills the list; false (the list empty) when the system's list cannot be read.
bool ListNetInterfaces(std::vector<TNetInterface>& list);
// Replaces the system's list (tests); an empty function puts it back.
extern std::function<bool(std::vector<TNetInterface>& list)> NetInterfaceSource;

// The broadcast to every computer of every network, which this program never sends to.
inline constexpr const char* LimitedBroadcast = "255.255.255.255";

// The directed broadcast addresses of the interfaces that are up and not the loopback, each once (never
// the limited broadcast).
std::vector<AnsiString> DirectedBroadcasts(const std::vector<TNetInterface>& list);
