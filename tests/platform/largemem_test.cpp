#include "largemem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// A large block starts on a huge page's boundary, is zeroed and can be written to its last byte;
// a container that grows from the heap into a mapping and back keeps its values on each move.
TEST(LargeMemory, BlocksAreAlignedZeroedAndContainersKeepTheirValuesAcrossTheThreshold) {
    for (const size_t bytes : {largeBlockMin, largeBlockMin + 1, size_t{9} << 20}) {
        size_t mapped = 0;
        auto* p = static_cast<uint8_t*>(MapLargeBlock(bytes, mapped));
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_GE(mapped, bytes);
        EXPECT_EQ(mapped % 4096, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t{2} << 20), 0u) << bytes;
        size_t nonZero = 0;
        for (size_t k = 0; k < mapped; k += 4096) nonZero += p[k] != 0;
        EXPECT_EQ(nonZero, 0u);
        p[0] = 1;
        p[mapped - 1] = 2;
        UnmapLargeBlock(p, mapped);
    }

    using Tbig = std::vector<uint32_t, TlargeAllocator<uint32_t>>;
    Tbig v(1000);
    std::iota(v.begin(), v.end(), 0u);
    v.resize(3 << 20); // 12 MB: from the heap into a mapping
    for (uint32_t k = 0; k < 1000; ++k) ASSERT_EQ(v[k], k);
    EXPECT_EQ(v.back(), 0u);
    v.back() = 7;
    Tbig moved = std::move(v);
    EXPECT_EQ(moved.back(), 7u);
    moved.resize(10);
    moved.shrink_to_fit(); // back to the heap
    for (uint32_t k = 0; k < 10; ++k) ASSERT_EQ(moved[k], k);
    Tbig copy = moved;
    copy.assign(size_t{1} << 20, 5u);
    EXPECT_EQ(copy[123456], 5u);
}

} // namespace
