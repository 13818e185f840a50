// The program's random number generator.

#include "foundation/fn_random.h"

#include <chrono>
#include <random>

namespace {
// Keeps one Mersenne Twister generator, built on first use and shared by Randomize and Random;
// until Randomize runs, its fixed seed gives the same sequence in each run.
std::mt19937& Generator() {
    static std::mt19937 gen(5489u);
    return gen;
}
} // namespace

void Randomize() {
    std::random_device device;
    const auto ticks = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    Generator().seed(device() ^ ticks);
}

int Random(int range) {
    if (range <= 0) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(Generator());
}
