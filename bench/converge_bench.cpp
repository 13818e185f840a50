// A long run of the convergence test: a school and two of its instructors, each a program of its own,
// do random work (pupils, lessons with one or two pupils, invoices, lesson moves and deletes, expenses, and
// changes of the same pupils and lessons on the school and the instructor between two exchanges) and
// exchange it through the tests' stand-in Switchboard, which drops and cuts a quarter of its connections at
// random points, while one of the programs is killed at random points of its exchanges and started again
// on its diary. Then they exchange until quiet, and every row of the replicated tables is compared.
//
// The suite runs six rounds of one seed; this runs as many rounds of any seed as asked:
//
//     BENCH_SEED (1), BENCH_ROUNDS (40), BENCH_STEPS (16 steps a diary and round)
//
// Printed: the seed and size, the steps done, the kills, the failed exchanges the diaries noticed, the rows
// compared, the seconds, and "equal" or what differs (exit code 1). The program runs in network and mount
// namespaces of its own (root needed): nothing leaves the machine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "net/converge_diaries.h"
#include "switchboard_namespace.h"

namespace {

unsigned Setting(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

int Lines(const std::string& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

} // namespace

int main() {
    // Started again as one of the diaries.
    if (test_support::TChildSettings().Scenario) test_support::ExitWithScenario<net_test::TDiaryChild>();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const unsigned seed = Setting("BENCH_SEED", 1);
    const int rounds = int(Setting("BENCH_ROUNDS", 40));
    const int steps = int(Setting("BENCH_STEPS", 16));
    setenv("TARVELIX_TEST_SOURCE", TARVELIX_TESTS_NET_DIR, 0); // where the Switchboard's script is
    EnterSwitchboardNamespaces("converge");
    FakeSwitchboard fake(net_test::kAccounts);
    auto runs = net_test::StartDiaries(fake.port, seed);
    if (runs.size() != 3) {
        std::fprintf(stderr, "converge bench: the diaries did not start\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const net_test::TRandomRounds random = net_test::RandomRounds(runs, fake, seed, rounds, steps);
    std::string trouble = random.trouble;
    const bool quiet = net_test::Settle(runs, trouble);
    std::vector<std::string> dumps, made;
    for (auto& run : runs) {
        dumps.push_back(run->Dump());
        made.push_back(run->home.Path() + "made.txt");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string differences = net_test::CompareDiaries(dumps, made);
    for (auto& run : runs) run->Quit();
    // A divergence keeps the diaries' homes for a look at their audit trails and processed updates.
    std::string kept;
    if (!differences.empty()) {
        kept = "/tmp/tarvelix-converge-" + std::to_string(seed) + "-" + std::to_string(::getpid());
        for (auto& run : runs) {
            std::filesystem::create_directories(kept + "/" + run->name);
            std::filesystem::copy(run->home.Path(), kept + "/" + run->name, std::filesystem::copy_options::recursive);
        }
    }

    std::printf("seed %u, %d rounds of %d steps a diary: %d steps\n", seed, rounds, steps, rounds * steps * 3);
    std::printf("killed %d times; %d failed exchanges noticed; %d rows at the school compared\n", random.kills,
                random.failures, Lines(dumps[0]));
    std::printf("%.1f s\n", seconds);
    if (!quiet) std::printf("the diaries kept exchanging\n");
    if (!trouble.empty()) std::printf("trouble:\n%s", trouble.c_str());
    std::printf("%s\n", differences.empty() ? "equal" : ("differences:\n" + differences).c_str());
    if (!kept.empty()) std::printf("the diaries' homes are kept in %s\n", kept.c_str());
    return quiet && trouble.empty() && differences.empty() ? 0 : 1;
}
