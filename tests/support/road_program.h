#pragma once
// The start of a program that a road test runs as a separate process: its home, the offscreen platform,
// universal time, and the start page's two seconds counted on a clock of its own instead of waited.

#include <cstdlib>

#include "shell/startpage.h"

namespace test_support {

inline void PrepareRoadProgram(const char* home) {
    ::setenv("TARVELIX_HOME", home, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TZ", "UTC", 1);
    static DWord ticks = 0;
    StartPageTicks = [] { return ticks; };
    StartPageWait = [](DWord ms, bool) { ticks += ms; };
}

} // namespace test_support
