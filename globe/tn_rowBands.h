#pragma once
// Work over the rows of a picture split into bands on a few threads, for the globe's grid and the
// day/night maps, whose rows are each worked out on their own.
#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// Runs work(first, last) over the rows 0..rows split into bands, on up to four threads, the
// calling one among them: the bands write rows of their own. Without threads to spare, or when a
// thread cannot be made, the calling thread does the rest.
template <class F> void inRowBands(int rows, F&& work) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int bands = std::clamp(static_cast<int>(cores > 1 ? cores - 1 : 1), 1, 4);
    if (bands == 1 || rows < 64) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> helpers;
    int first = 0;
    for (int k = 1; k < bands; ++k) {
        const int last = static_cast<int>(static_cast<int64_t>(rows) * k / bands);
        try {
            helpers.emplace_back([&work, first, last] { work(first, last); });
        } catch (const std::system_error&) {
            break; // no thread: the calling one takes these rows too
        }
        first = last;
    }
    work(first, rows);
    for (std::thread& t : helpers) t.join();
}
