#pragma once
// What the database server and its administrators exchange about scheduled events, the server settings
// and the server's sessions: the same values on the server, on the administration port and in the engine
// component's Server and Remote methods.

#include <array>
#include <vector>

#include "platform/rtl/types.h"

enum TEventRunType : Byte { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly };

struct TConfigEvent {
    AnsiString Description;
    Byte RunType = rtOnce;
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    Word Interval = 0;
    std::array<bool, 7> Days{};    // Sunday first
    Byte DayOfMonth = 0;
    Byte DayOfWeek = 0;
    std::array<bool, 12> Months{}; // January first
    TDateTime LastRun = 0;
    // A run is under way, and the nominal time it stores as its last run once it completes; not stored.
    bool InProgress = false;
    TDateTime PendingLastRun = 0;
};

// The server settings as GetServer and ModifyServer move them.
struct TConfigServer {
    bool DenyLogins = false;
    Word MaxConnections = 100;
    Word ReceiveTimeout = 300;
    Word DeadSessionInterval = 30;
    Word DeadSessionExpires = 43200;
    Word MaxDeadSessions = 64;
    AnsiString TempDirectory;
    std::vector<AnsiString> AuthorizedAddresses{"*"};
    std::vector<AnsiString> BlockedAddresses;
};

struct TServerSessionInfo {
    Cardinal SessionID = 0;
    TDateTime Created = 0;
    TDateTime LastActivity = 0;
    AnsiString UserName;
    AnsiString Address;
    bool Encrypted = false;
    AnsiString LastAddress;
};
