#pragma once
// The geometry benchmarks' seeded inputs and the objects the line manager works with, made without
// the environment object and its folders.
#include "r_Geom.h"
#include "r_base.h"

#include <cmath>
#include <cstdint>
#include <random>

// A random walk of n unit-scale steps, started at (ox, 0).
inline Txyvalues walk(int n, double ox, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    Txyvalues w;
    w.reserve(static_cast<size_t>(n));
    double x = ox, y = 0;
    for (int i = 0; i < n; ++i) {
        w.push_back({x, y});
        x += d(rng);
        y += d(rng);
    }
    return w;
}

// A wandering line of n unit steps whose heading turns a little at every vertex (a road or a
// river drawn by hand), so it crosses itself now and then at large scale.
inline Txyvalues road(int n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> turn(0, 0.3);
    Txyvalues w;
    w.reserve(static_cast<size_t>(n));
    double x = 0, y = 0, heading = 0;
    for (int i = 0; i < n; ++i) {
        w.push_back({x, y});
        heading += turn(rng);
        x += std::sin(heading);
        y += std::cos(heading);
    }
    return w;
}

// The trigonometry and utility objects, the shared line manager and the clipper.
inline TlineMan& manager() {
    if (!trig) trig = new Ttrig();
    if (!util) util = new Tutil();
    if (!lineman) lineman = new TlineMan();
    if (!clipper) clipper = new Tclipper();
    return *lineman;
}
