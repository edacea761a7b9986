#pragma once
// The geometry benchmarks' seeded inputs and the objects the line manager works with, made without
// the environment object and its folders.
#include "r_Geom.h"
#include "r_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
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

// A star polygon of n outer vertices (radii 500..1000 round the origin, clockwise) with three
// star holes of n / 10 vertices each, anticlockwise.
inline TpolyXyValues starWithHoles(int n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> radius(0.5, 1), jitter(0.1, 0.9);
    auto ring = [&](double cx, double cy, double r, int count, double sign) {
        Txyvalues out;
        out.reserve(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i) {
            const double a = sign * 2 * std::numbers::pi * (i + jitter(rng)) / count;
            const double q = r * radius(rng);
            out.push_back({cx + q * std::sin(a), cy + q * std::cos(a)});
        }
        out.push_back(out[0]);
        return out;
    };
    TpolyXyValues poly = {ring(0, 0, 1000, n, 1)};
    for (int h = 0; h < 3; ++h) {
        const double a = 2 * std::numbers::pi * h / 3;
        poly.push_back(ring(250 * std::sin(a), 250 * std::cos(a), 100, std::max(n / 10, 8), -1));
    }
    return poly;
}

// A comb: a ring of n / 4 teeth 100 high, which the line y = 50 crosses n / 2 times.
inline Txyvalues comb(int n) {
    Txyvalues r;
    const int teeth = std::max(n / 4, 1);
    r.reserve(static_cast<size_t>(4 * teeth + 4));
    for (int i = 0; i < teeth; ++i) {
        r.push_back({i * 2.0, 0});
        r.push_back({i * 2.0, 100});
        r.push_back({i * 2.0 + 1, 100});
        r.push_back({i * 2.0 + 1, 0.5});
    }
    r.push_back({teeth * 2.0, 0.5});
    r.push_back({teeth * 2.0, -10});
    r.push_back({0, -10});
    r.push_back(r[0]);
    return r;
}

// The trigonometry and utility objects, the shared line manager and the clipper.
inline TlineMan& manager() {
    if (!trig) trig = new Ttrig();
    if (!util) util = new Tutil();
    if (!lineman) lineman = new TlineMan();
    if (!clipper) clipper = new Tclipper();
    return *lineman;
}
