#pragma once
// The start of a program that a road test runs as a separate process: its home, the offscreen platform,
// universal time, the start page's two seconds counted on a clock of its own instead of waited, and no
// new-version check at start (it would ask the maker's web host, off this machine).

#include <cstdlib>
#include <string>

#include "platform/rtl/inifiles.h"
#include "shell/startpage.h"
#include "support/offscreen.h"

namespace test_support {

inline void PrepareRoadProgram(const char* home) {
    ::setenv("TARVELIX_HOME", home, 1);
    ::setenv("QT_QPA_PLATFORM", OffscreenPlatform(), 1);
    ::setenv("TZ", "UTC", 1);
    TMemIniFile local(std::string(home) + "/local.ini");
    local.WriteInteger("user", "UpgradeGap", 0);
    local.UpdateFile();
    static DWord ticks = 0;
    StartPageTicks = [] { return ticks; };
    StartPageWait = [](DWord ms, bool) { ticks += ms; };
}

} // namespace test_support
