#pragma once
// The installation settings that the utility layer reads: the user account and the Switchboard this
// installation talks to. The application shell loads them at start-up; until then they hold the
// defaults below.

#include "platform/rtl/types.h"

struct TInstallSettings {
    AnsiString UserAccount;     // "<customer>_<user>" or a plain account name
    AnsiString SwitchboardHost; // host name of the Switchboard server
    AnsiString SwitchboardPort = "80";
    AnsiString SwitchboardHttpVer = "1.0";
    AnsiString SwitchboardCgiBin = "Jix2";
};

extern TInstallSettings Installation;
