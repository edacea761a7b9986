#include "random.h"

#include <chrono>
#include <unistd.h>

uint32_t RandSeed = 0;

namespace {

// A linear congruential step modulo 2^32; the high bits of the state are the value.
uint32_t nextSeed() {
    RandSeed = RandSeed * 134775813u + 1u;
    return RandSeed;
}

} // namespace

int Random(int range) {
    const uint32_t s = nextSeed();
    if (range <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(s) * static_cast<uint32_t>(range)) >> 32);
}

double Random() {
    return nextSeed() / 4294967296.0;
}

void RandomSkip(uint64_t count) {
    // The step applied count times is again a linear step: squared for every bit of count, and
    // taken into the whole where the bit is set.
    uint32_t mul = 134775813u, add = 1u, allMul = 1u, allAdd = 0u;
    for (; count != 0; count >>= 1) {
        if (count & 1u) {
            allMul *= mul;
            allAdd = allAdd * mul + add;
        }
        add = add * (mul + 1u);
        mul *= mul;
    }
    RandSeed = RandSeed * allMul + allAdd;
}

void Randomize() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    RandSeed = static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32) ^ (static_cast<uint32_t>(::getpid()) << 16);
}
