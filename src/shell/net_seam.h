#pragma once
// What the shell asks of the multi-user, networking and synchronisation subsystem. Until it installs
// its own object nothing is waiting, nothing is sent and no new version is offered.

#include "platform/rtl/types.h"

class TNetNeighbour {
public:
    virtual ~TNetNeighbour() = default;
    // The periodic new-version check: 6 when the user started a download, 7 otherwise.
    virtual int CheckForUpgrade(int /*mode*/) { return 7; }
    virtual bool IsWanActive() { return false; }
    virtual bool HasUnsentUpdates() { return false; }
    virtual bool CheckImailWaits() { return false; }
    virtual void NotifyLogOff() {}
    virtual void NotifyLogOn() {}
    virtual void NotifyDiaryClosed() {}
    // Works the queue of received LAN notices.
    virtual void DrainLanQueue() {}
    // The Network menu's send and receive, and the updates window.
    virtual void SendUpdates() {}
    virtual void ReceiveUpdates() {}
    virtual void ShowWanup(int /*page*/, int /*mode*/) {}
};

TNetNeighbour& NetNeighbour();
void InstallNetNeighbour(TNetNeighbour* neighbour);
