#pragma once
// What a session component needs of the remote client: connecting and logging a remote core session in
// with the component's settings and events, and logging it out. The built-in implementation goes through
// the remote client (engine/remote); a test may install its own in its place.

class TDataSession;
class TVANTORSession;

class TRemoteSessionNeighbour {
public:
    virtual ~TRemoteSessionNeighbour() = default;
    // Connects the core session (its remote settings already given), logs it in and sends the session
    // parameters; raises the engine's error when any step fails.
    virtual void Connect(TVANTORSession& session, TDataSession& core);
    // Logs the core session out and removes the callbacks it installed; never raises.
    virtual void Disconnect(TVANTORSession& session, TDataSession& core);
};

TRemoteSessionNeighbour& RemoteSessionNeighbour();
// Installs another implementation (nullptr puts the built-in one back); the object stays the caller's.
void InstallRemoteSessionNeighbour(TRemoteSessionNeighbour* neighbour);
