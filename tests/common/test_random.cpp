// XRandom against the standard library's MT19937, the scaling of Below, and draws from threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "common/random.h"

namespace {

// A bound of 0 makes Below return the raw 32-bit draw without scaling, which is what allows a
// direct comparison with std::mt19937.
TEST(XRandom, MatchesStdMt19937ForTheSameSeed) {
    auto random = std::make_unique<XRandom>();
    for (uint32_t seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 20240607u}) {
        random->Seed(seed);
        std::mt19937 reference(seed);
        // Several regenerations of the 624-word state.
        for (int i = 0; i < 624 * 4 + 7; ++i) ASSERT_EQ(random->Below(0), reference()) << "seed " << seed << " draw " << i;
    }
    random->Seed(5489);
    // These are the generator's well-known first two outputs for its default seed, written out so
    // that the check does not rest on the library alone.
    EXPECT_EQ(random->Below(0), 3499211612u);
    EXPECT_EQ(random->Below(0), 581869302u);
}

TEST(XRandom, BelowScalesWithoutReachingTheBound) {
    // The largest draw gives 9999 * (2^32 - 1) / 2^32, just under 9999, which is cut down to 9998.
    // Rounding up anywhere would return the bound itself.
    EXPECT_EQ(XRandom::ScaleBelow(0xFFFFFFFFu, 9999), 9998u);
    EXPECT_EQ(XRandom::ScaleBelow(0, 9999), 0u);
    EXPECT_EQ(XRandom::ScaleBelow(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
    // Below 2^21 the double arithmetic is exact, so it must equal the integer floor of r * n / 2^32.
    std::mt19937 gen(7);
    for (int i = 0; i < 20000; ++i) {
        // The bound runs from 1 to 2^21; the added 1 keeps out 0, which has its own meaning in
        // Below. The product then stays under 2^53, the range in which a double holds every
        // integer.
        uint32_t r = gen(), n = gen() % (1u << 21) + 1;
        ASSERT_EQ(XRandom::ScaleBelow(r, n), uint32_t((uint64_t(r) * n) >> 32)) << r << " " << n;
    }
    auto random = std::make_unique<XRandom>();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(random->Below(1), 0u);
}

TEST(XRandom, ThreadsDrawTheOneSequenceWithoutLosingOrRepeatingDraws) {
    auto random = std::make_unique<XRandom>();
    random->Seed(5489);
    constexpr int kThreads = 4, kDraws = 5000;
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread appends to its own inner vector and the outer one already has its full
            // size, so the generator is the sole object they contend for.
            for (int i = 0; i < kDraws; ++i) drawn[t].push_back(random->Below(0));
        });
    for (std::thread& t : threads) t.join();
    std::vector<uint32_t> all, expected;
    for (auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
    std::mt19937 reference(5489);
    for (int i = 0; i < kThreads * kDraws; ++i) expected.push_back(reference());
    // How the draws fall to the threads changes from run to run, so both sides are sorted. A lost
    // or repeated draw still shows up as a difference.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(XRandom, TheProcessGeneratorIsBuiltAtLoad) {
    uint32_t first = ProcessRandom().Below(0), second = ProcessRandom().Below(0);
    // No seed is set here, so the test can compare two draws and check the range, but not exact
    // values.
    EXPECT_NE(first, second);
    EXPECT_LT(ProcessRandom().Below(9999), 9999u);
}

}  // namespace
