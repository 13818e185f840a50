// The money roads' program and test sides: the program runs at 09:00 on 14 March 2025 with main()'s
// installs and a new diary "My Diary"; the test starts it on a home and reads back its report.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "platform/rtl/dateutils.h"

namespace money_test {

// The program's side: notes whether the diary opened, then drives the road with the test's home.
inline void RunMoneyRoadProgram(TRoad& road, const std::function<void(const std::string& home)>& drive) {
    const char* home = std::getenv("TARVELIX_ROAD_HOME");
    RunRoadProgram(
        road,
        [&road] {
            const TDateTime now = EncodeDateTime(2025, 3, 14, 9, 0, 0, 0);
            SetClock([now] { return now; });
            InstallProgramModules();
            road.NewDiaryDialog("My Diary");
        },
        [&road, home, drive] {
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            if (DmNeighbour().IsDiaryOpen()) drive(home ? home : "");
        });
}

// The window of the class shown last, or none.
template <class T>
T* OpenWindow() {
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto* w = dynamic_cast<T*>(Screen->Forms(i))) return w;
    return nullptr;
}

// The value after the label in a line of the road's report.
inline std::string After(const std::string& all, const std::string& label) {
    const std::size_t at = all.find(label);
    if (at == std::string::npos) return std::string();
    const std::size_t end = all.find('\n', at);
    return all.substr(at + label.size(), end - at - label.size());
}

} // namespace money_test
