#pragma once
// Killing a child process in the middle of a table operation: at its n-th progress report, or before its
// n-th step of the switch of the table's files. The parent then opens the table and judges what it finds.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>

#include "cursor_support.h"
#include "engine/storage/table_switch.h"

namespace cursor_test {

// The files of the folder that belong to no table: switch files, staged and discarded files.
inline std::vector<std::string> SwitchRemains(const std::string& folder) {
    std::vector<std::string> found;
    static const std::regex remains(R"(.*\.(swp|swt|sn[dib]|so[dib])$)", std::regex::icase);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), remains))
            found.push_back(entry.path().filename().string());
    return found;
}

// How the operation ended in the child.
enum class TKillOutcome { Finished, Killed, Failed };

// Runs the operation in a child that is killed at its n-th progress report (progressStop) or before its
// n-th switch step (switchStop); 0 disables either. The operation gets the child's own database and a
// function to call at each progress report.
inline TKillOutcome RunKilled(const std::string& folder, int progressStop, int switchStop,
                              const std::function<void(TDatabaseUse&, const std::function<void()>&)>& operation) {
    const pid_t child = ::fork();
    if (child == 0) {
        int progress = 0, steps = 0;
        TableSwitchProbe = [&](const char*) {
            if (++steps == switchStop)
                ::kill(::getpid(), SIGKILL);
        };
        try {
            TDatabaseUse use(folder);
            operation(use, [&] {
                if (++progress == progressStop)
                    ::kill(::getpid(), SIGKILL);
            });
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return TKillOutcome::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TKillOutcome::Finished : TKillOutcome::Failed;
}

// Kills the operation at sampled progress reports and before every switch step, each time on a fresh
// copy of the starting state; judge inspects the folder after each run (killed or not) and says whether
// it found the old (false) or the new (true) table. Both must be seen.
inline void KillEverywhere(const std::string& folder, const std::function<void()>& reset,
                           const std::function<void(TDatabaseUse&, const std::function<void()>&)>& operation,
                           const std::function<bool(bool finished)>& judge) {
    bool sawOld = false, sawNew = false;
    for (int pass = 0; pass < 2; ++pass) {
        // Progress reports 1, 2, 3, 5, 8 ...; switch steps 1, 2, 3 ... until the operation runs through.
        for (int stop = 1, previous = 1, runs = 0;; ++runs) {
            SCOPED_TRACE((pass == 0 ? "killed at progress report " : "killed before switch step ") +
                         std::to_string(stop));
            reset();
            const TKillOutcome outcome =
                RunKilled(folder, pass == 0 ? stop : 0, pass == 1 ? stop : 0, operation);
            ASSERT_NE(outcome, TKillOutcome::Failed);
            const bool finished = outcome == TKillOutcome::Finished;
            if (judge(finished))
                sawNew = true;
            else
                sawOld = true;
            if (finished)
                break;
            ASSERT_LT(runs, 40);
            if (pass == 0) {
                const int next = stop + previous;
                previous = stop;
                stop = next;
            } else {
                ++stop;
            }
        }
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

} // namespace cursor_test
