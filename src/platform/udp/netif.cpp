/*
 * Folds the system's list, which can hold several entries for one interface, into one record per
 * interface name, and picks the broadcast targets from such records. ListNetInterfaces merges the
 * entries, while two helpers turn raw socket addresses into text, empty when the address is of
 * another family. DirectedBroadcasts works only on the records handed to it, so a list from
 * NetInterfaceSource is treated the same way.
 */
#include "platform/udp/netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>

std::function<bool(std::vector<TNetInterface>& list)> NetInterfaceSource;

namespace {

AnsiString Dotted(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return AnsiString();
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

AnsiString HardwareAddress(const sockaddr* address) {
    if (!address || address->sa_family != AF_PACKET) return AnsiString();
    const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
    if (link->sll_halen != 6) return AnsiString();
    // The Linux loopback reports six zero bytes; that counts as having no hardware address.
    bool allZero = true;
    for (int i = 0; i < 6; ++i) allZero = allZero && link->sll_addr[i] == 0;
    if (allZero) return AnsiString();
    // Six pairs, five dashes and the terminator: 12 + 5 + 1 = 18.
    char text[18] = {};
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", link->sll_addr[0], link->sll_addr[1],
                  link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
    return text;
}

} // namespace

bool ListNetInterfaces(std::vector<TNetInterface>& list) {
    list.clear();
    if (NetInterfaceSource) return NetInterfaceSource(list);
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return false;
    for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name) continue;
        auto it = std::find_if(list.begin(), list.end(),
                               [entry](const TNetInterface& i) { return i.Name == entry->ifa_name; });
        if (it == list.end()) {
            list.push_back(TNetInterface{});
            // push_back may move the elements, so the iterator is taken anew.
            it = list.end() - 1;
            it->Name = entry->ifa_name;
        }
        it->Up = (entry->ifa_flags & IFF_UP) != 0;
        it->Loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        it->PointToPoint = (entry->ifa_flags & IFF_POINTOPOINT) != 0;
        // The flags are stored before this test, so an interface without an address is still
        // listed.
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            if (it->Mac.empty()) it->Mac = HardwareAddress(entry->ifa_addr);
        } else if (entry->ifa_addr->sa_family == AF_INET && it->Address.empty()) {
            it->Address = Dotted(entry->ifa_addr);
            // Linux keeps the broadcast and the point-to-point peer address in the same field; the
            // flag tells which it is.
            if (entry->ifa_flags & IFF_BROADCAST) it->Broadcast = Dotted(entry->ifa_broadaddr);
        }
    }
    ::freeifaddrs(all);
    return true;
}

std::vector<AnsiString> DirectedBroadcasts(const std::vector<TNetInterface>& list) {
    std::vector<AnsiString> addresses;
    for (const TNetInterface& i : list) {
        if (!i.Up || i.Loopback || i.Broadcast.empty() || i.Broadcast == LimitedBroadcast) continue;
        if (std::find(addresses.begin(), addresses.end(), i.Broadcast) == addresses.end())
            addresses.push_back(i.Broadcast);
    }
    return addresses;
}
