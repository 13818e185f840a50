#pragma once
// What a session component needs of the remote client (a layer above this one): connecting and logging
// a remote core session in with the component's settings, and logging it out. The remote client installs
// its implementation at start-up; until then the built-in stand-in refuses every connection with engine
// error 11280 (no database server can be reached), so a remote session stays inactive.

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
// Installs the remote client (nullptr puts the stand-in back); the object stays the caller's.
void InstallRemoteSessionNeighbour(TRemoteSessionNeighbour* neighbour);
