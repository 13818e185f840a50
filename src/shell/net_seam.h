#pragma once
// What the shell asks of the multi-user, networking and synchronisation subsystem. Until it installs
// its own object nothing is waiting, nothing is sent and no new version is offered.

#include "foundation/fn_mailfiles.h"
#include "platform/rtl/types.h"

class TNetNeighbour {
public:
    virtual ~TNetNeighbour() = default;
    // The periodic new-version check: 6 when the user started a download, 7 otherwise.
    virtual int CheckForUpgrade(int /*mode*/) { return 7; }
    virtual bool IsWanActive() { return false; }
    virtual bool HasUnsentUpdates() { return false; }
    // The number of update messages waiting on the Switchboard (the minute clock shows it).
    virtual int CheckImailWaits() { return 0; }
    virtual void NotifyLogOff() {}
    virtual void NotifyLogOn() {}
    virtual void NotifyDiaryClosed() {}
    // Works the queue of received LAN notices.
    virtual void DrainLanQueue() {}
    // The receive of the start question, and the updates window (the Network menu's commands).
    virtual void ReceiveUpdates() {}
    virtual void ShowWanup(int /*page*/, int /*mode*/) {}

    // ---- The Network and Server menus ----

    // File > Open from Server: the log-on to a database server; true when a diary of the server was
    // opened. Nothing here.
    virtual bool LogonToServer() { return false; }

    // The LAN messages window (with a message line when given).
    virtual void ShowLocalNet(const AnsiString& /*message*/) {}
    // The received-changes window (of a changes log when named).
    virtual void ShowDiaryChanges(const AnsiString& /*logName*/) {}
    virtual void EditRemoteNetConfig() {}
    // True when confirmed / when the wizard completed.
    virtual bool EditLanSettings() { return false; }
    virtual bool ConfigureMirrorDiary() { return false; }
    // The synchronisation module's Switchboard account settings, and its account check.
    virtual TConnectionIOMA& Connection() { return fConnection; }
    virtual bool TestSwitchboardAccount(TConnectionIOMA& /*account*/) { return false; }
    // Digital invitations: the school places one for the instructor's number (tests both accounts first),
    // the instructor's installation receives its own and is set up by it. Without a Switchboard: false.
    virtual bool SendInvitation(int /*ovuID*/, const AnsiString& /*fullName*/, const AnsiString& /*mail*/,
                                const AnsiString& /*newPassword*/) {
        return false;
    }
    virtual bool ReceiveInvitation(int /*ownNumber*/) { return false; }
    // Clears an instructor's Switchboard account (its online diary), giving it the new password when one
    // is given; the Switchboard checks the password. The reply goes to the status window. Without a
    // Switchboard: false.
    virtual bool ResetSwitchboardAccount(const AnsiString& /*account*/, const AnsiString& /*password*/,
                                         const AnsiString& /*newPassword*/, const AnsiString& /*firstName*/,
                                         const AnsiString& /*lastName*/) {
        return false;
    }
    // The next sending of the Outbox offers its update messages as an invitation's (a new computer of a
    // connected instructor). Nothing here.
    virtual void SetInviteMode() {}

private:
    TConnectionIOMA fConnection;
};

TNetNeighbour& NetNeighbour();
void InstallNetNeighbour(TNetNeighbour* neighbour);
