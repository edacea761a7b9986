// Closure tests, cutting and trimming, moving, cleaning and resampling of chains.
#include "geomtest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using EditTest = GeomTest;

TEST_F(EditTest, ClosureAndTurns) {
    const Txyvalues tri = chain({{0, 0}, {1, 0}, {0, 0}});
    // The form with a tolerance does not take three points as closed although the ends coincide,
    // while the form without one does.
    EXPECT_FALSE(lm->closed(tri, 0.1));
    EXPECT_TRUE(lm->closed(tri));
    // The tolerance applies to x and y apart and includes the limit: the ends differ by 0.1 in
    // each, which is about 0.141 in a straight line.
    EXPECT_TRUE(lm->closed(chain({{0, 0}, {1, 0}, {1, 1}, {0.1, -0.1}}), 0.1));
    // The default tolerance works the same way, with 1e-6 in each coordinate still equal and 2e-6
    // not.
    EXPECT_TRUE(lm->equal(xyrec{0, 0}, xyrec{1e-6, -1e-6}));
    EXPECT_FALSE(lm->equal(xyrec{0, 0}, xyrec{2e-6, 0}));
    EXPECT_FALSE(lm->acute(chain({{0, 0}, {1, 0}, {1, 1}})));
    // The chain turns by 1.75 radians, a little more than a right angle, which leaves a corner of
    // about 80 degrees. The exact right angle above does not count as acute.
    EXPECT_TRUE(lm->acute(chain({{0, 0}, {1, 0}, {1 + std::cos(1.75), std::sin(1.75)}})));
    EXPECT_FALSE(lm->acute(chain({{0, 0}, {1, 0}})));

    Txyvalues open = chain({{0, 0}, {1, 0}, {1, 1}});
    lm->closeLoop(open);
    EXPECT_EQ(open.size(), 4u);
    EXPECT_EQ(open.back(), open[0]);
    Txyvalues nearly = chain({{0, 0}, {1, 0}, {1, 1}, {1e-7, 0}});
    // The last point is within the default tolerance of the first, so it is replaced by an exact
    // copy of it and no fifth point is added.
    lm->closeLoop(nearly);
    EXPECT_EQ(nearly.size(), 4u);
    EXPECT_EQ(nearly.back(), (xyrec{0, 0}));
}

TEST_F(EditTest, TrimmingAndExtracting) {
    const Txyvalues line = chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    Txyvalues xy = line;
    // A position is a vertex and a fraction towards the next one. Everything before 1 + 0.5 goes
    // and the cut point becomes the new first point.
    lm->shorten(xy, 1, 0.5);
    EXPECT_EQ(xy, chain({{1.5, 0}, {2, 0}, {3, 0}}));
    xy = line;
    lm->truncate(xy, 1.25);
    EXPECT_EQ(xy, chain({{0, 0}, {1, 0}, {1.25, 0}}));
    xy = line;
    // Two positions on the same segment keep the part between them, with both cut points made new.
    lm->truncate(xy, 1, 0.25, 1, 0.75);
    EXPECT_EQ(xy, chain({{1.25, 0}, {1.75, 0}}));
    xy = line;
    // The positions may come in either order: 2.5 and 0.5 keep the same part as 0.5 and 2.5.
    lm->truncate(xy, 2, 0.5, 0, 0.5);
    EXPECT_EQ(xy, chain({{0.5, 0}, {1, 0}, {2, 0}, {2.5, 0}}));

    Txyvalues piece, back;
    // Two equal positions enclose nothing, so there is no piece to extract.
    EXPECT_FALSE(lm->extract(piece, line, 1.5, 1.5));
    ASSERT_TRUE(lm->extract(piece, line, 0.5, 2.0));
    // Positions given backwards still give the piece in the direction of the chain, not reversed.
    ASSERT_TRUE(lm->extract(back, line, 2.0, 0.5));
    EXPECT_EQ(piece, chain({{0.5, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(back, piece);

    // Positions outside the chain change nothing and read nothing past it.
    struct Bad {
        const char* name;
        int vertex;
        double u;
    } bad[] = {{"negative", -1, 0},
               {"past the end", 4, 0},
               {"last vertex with a fraction", 3, 0.5},
               {"fraction above 1", 1, 1.5},
               {"nan", 1, std::nan("")}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // xy is filled once per case, and each later call in the case relies on the one before
        // having left it unchanged.
        xy = line;
        lm->shorten(xy, b.vertex, b.u);
        EXPECT_EQ(xy, line);
        lm->truncate(xy, b.vertex, b.u);
        EXPECT_EQ(xy, line);
        // The second position is valid, so the bad first one alone must stop the call.
        lm->truncate(xy, b.vertex, b.u, 1, 0.5);
        EXPECT_EQ(xy, line);
        Txyvalues a = line, cut;
        EXPECT_FALSE(lm->splitChain(a, cut, b.vertex, b.u));
        EXPECT_EQ(a, line);
        EXPECT_FALSE(lm->extract(piece, line, b.vertex, b.u, 0, 0.5));
    }
    xy = line;
    // The forms with a single number have to turn down positions outside 0 to 3 as well.
    lm->shorten(xy, 9);
    EXPECT_EQ(xy, line);
    lm->truncate(xy, -1.5);
    EXPECT_EQ(xy, line);
}

TEST_F(EditTest, SplittingAtPositions) {
    const Txyvalues line = chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    Txyvalues a = line, b;
    // The cut vertex belongs to both parts: it ends the first and starts the second.
    lm->splitChain(a, b, 2);
    EXPECT_EQ(a, chain({{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(b, chain({{2, 0}, {3, 0}}));

    TpolyXyValues pieces;
    // Positions at the two ends cut nothing and a repeated position cuts once, so four entries
    // give one cut and two pieces.
    EXPECT_TRUE(lm->splitchain(line, pieces, Tdlist{0, 1.5, 1.5, 3}));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], chain({{0, 0}, {1, 0}, {1.5, 0}}));
    EXPECT_EQ(pieces[1], chain({{1.5, 0}, {2, 0}, {3, 0}}));

    // The later cut first; the earlier one is then rescaled on the shortened segment.
    EXPECT_TRUE(lm->splitchain(line, pieces, Tdlist{1.25, 1.75}));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].back(), (xyrec{1.25, 0}));
    EXPECT_EQ(pieces[1], chain({{1.25, 0}, {1.75, 0}}));
    EXPECT_EQ(pieces[2][0], (xyrec{1.75, 0}));

    // None of these positions is inside the chain, so the result is false and the whole chain
    // comes back as one piece.
    EXPECT_FALSE(lm->splitchain(line, pieces, Tdlist{0, 3, 7, -1}));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], line);

    // Given cut points are set exactly at the joints.
    EXPECT_TRUE(lm->splitchain(line, pieces, Txyzvalues{{1.5, 0.001, 1.5}}));
    EXPECT_EQ(pieces[0].back(), (xyrec{1.5, 0.001}));
    EXPECT_EQ(pieces[1][0], (xyrec{1.5, 0.001}));
}

// splitchain gives, point for point, what cutting a copy of the chain at each position from the
// last does (each cut taking the end off, earlier cuts on the same segment rescaled on it): cuts at
// vertices, several on one segment, on the last segment, given cut points, near duplicates.
TEST_F(EditTest, SplittingEqualsCuttingOneByOne) {
    // u is taken by value because the function rescales it while it cuts. exact may be null, in
    // which case the computed cut points stay.
    auto oneByOne = [&](const Txyvalues& a, Tdlist u, const Txyvalues* exact) {
        TpolyXyValues b(1, a);
        std::vector<Txyvalues> tails;
        // Going backwards keeps the earlier positions usable, since each cut takes only the end
        // off b[0].
        for (int i = static_cast<int>(u.size()) - 1; i >= 0; --i) {
            // A position counts if it is strictly inside the chain, and of a run of equal
            // positions only the first one does.
            const bool counts = u[i] > 0 && u[i] < static_cast<double>(a.size()) - 1 && (i == 0 || u[i] != u[i - 1]);
            if (!counts) continue;
            const int vertex = static_cast<int>(std::trunc(u[i]));
            const double f = u[i] - vertex;
            Txyvalues piece;
            if (lm->splitChain(b[0], piece, vertex, f) && exact) {
                b[0].back() = (*exact)[static_cast<size_t>(i)];
                piece[0] = (*exact)[static_cast<size_t>(i)];
            }
            // The piece is kept even when the cut failed and left it empty, because the number of
            // pieces is compared too.
            tails.push_back(piece);
            // Earlier cuts on this segment are fractions of its old length. With cuts at 2.2 and
            // 2.8, f is 0.8 and 2.2 becomes 2 + 0.2 / 0.8 = 2.25. A cut at a vertex shortens no
            // segment, so it needs no rescaling.
            if (f > 0)
                for (int k = i - 1; k >= 0 && static_cast<int>(std::trunc(u[k])) == vertex; --k)
                    u[k] = vertex + (u[k] - vertex) / f;
        }
        // The tails were collected from the end of the chain, so they are put back in reverse.
        b.insert(b.end(), tails.rbegin(), tails.rend());
        for (Txyvalues& p : b) lm->eliminateDuplicates(p);
        return b;
    };
    std::mt19937_64 rng(17);
    for (int round = 0; round < 400; ++round) {
        const int n = 2 + static_cast<int>(rng() % 12);
        Txyvalues a;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && rng() % 6 == 0)
                a.push_back({a.back().x + 1e-7, a.back().y}); // a near duplicate
            else
                a.push_back({static_cast<double>(rng() % 100), static_cast<double>(rng() % 100)});
        }
        Tdlist u;
        const int cuts = static_cast<int>(rng() % 7);
        for (int c = 0; c < cuts; ++c) {
            // The vertex runs from -1 to the last index, so with the fraction added some positions
            // fall outside either end.
            const int vertex = static_cast<int>(rng() % (a.size() + 1)) - 1;
            const int kind = static_cast<int>(rng() % 4);
            u.push_back(vertex + (kind == 0 ? 0.0 : kind == 1 ? 0.5 : static_cast<double>(rng() % 1000) / 1000));
        }
        // The order matters: equal positions have to be neighbours to be counted once, and cuts on
        // one segment have to stand together for the rescaling.
        std::sort(u.begin(), u.end());
        TpolyXyValues pieces;
        const bool result = lm->splitchain(a, pieces, u);
        EXPECT_EQ(pieces, oneByOne(a, u, nullptr)) << "round " << round;
        // A first piece is there even without a cut, so true needs a later piece that has points.
        EXPECT_EQ(result, pieces.size() > 1 && std::any_of(pieces.begin() + 1, pieces.end(),
                                                           [](const Txyvalues& p) { return !p.empty(); }))
            << "round " << round;
        Txyzvalues given;
        Txyvalues exact;
        for (const double v : u) {
            // The given points are mostly far from the chain, so a joint that was computed instead
            // of copied would show.
            given.push_back({v * 3, -v, v});
            exact.push_back({v * 3, -v});
        }
        lm->splitchain(a, pieces, given);
        EXPECT_EQ(pieces, oneByOne(a, u, &exact)) << "round " << round;
    }
}

TEST_F(EditTest, PrependMoveAndTurn) {
    Txyvalues a = chain({{2, 0}, {3, 0}});
    // The end of the added chain and the start of a are the same point, which is kept once.
    lm->prePend(a, chain({{0, 0}, {1, 0}, {2, 0}}), false);
    EXPECT_EQ(a, chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    a = chain({{2, 0}, {3, 0}});
    // With true the added chain is turned round first, so its start (2, 0) is what meets a.
    lm->prePend(a, chain({{2, 0}, {1, 0}}), true);
    EXPECT_EQ(a, chain({{1, 0}, {2, 0}, {3, 0}}));

    TpolyXyValues xy = {chain({{1, 0}, {2, 2}})};
    lm->shift(xy, 1, -1);
    EXPECT_EQ(xy[0], chain({{2, -1}, {3, 1}}));
    // The first pair is the fixed point, the second the factors in x and y: (3, 1) goes to 2 + 1 *
    // 2 and -1 + 2 * 3.
    lm->stretch(xy, 2, -1, 2, 3);
    EXPECT_EQ(xy[0], chain({{2, -1}, {4, 5}}));
    TpolyXyValues r = {chain({{1, 0}, {0, 1}})};
    // A positive angle turns clockwise: (1, 0) goes to (0, -1).
    lm->rotate(r, 0, 0, std::numbers::pi / 2);
    EXPECT_NEAR(r[0][0].x, 0, 1e-12);
    EXPECT_NEAR(r[0][0].y, -1, 1e-12);
    EXPECT_NEAR(r[0][1].x, 1, 1e-12);
    // Stretching along turned axes: without a turn the plain stretch.
    TpolyXyValues s1 = {chain({{3, 4}, {-1, 2}})}, s2 = s1;
    lm->stretch(s1, 1, 1, 2, 0.5);
    lm->stretch(s2, 1, 1, 2, 0.5, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(s1[0][i].x, s2[0][i].x, 1e-12);
        EXPECT_NEAR(s1[0][i].y, s2[0][i].y, 1e-12);
    }
}

TEST_F(EditTest, Cleaning) {
    Txyvalues dup = chain({{0, 0}, {0.5e-6, 0}, {1e-6, 0}, {5, 5}});
    lm->eliminateDuplicates(dup);
    ASSERT_EQ(dup.size(), 2u);
    // Merging runs from the end and takes the mean each time: 1e-6 and 0.5e-6 give 0.75e-6, which
    // with 0 gives 0.375e-6.
    EXPECT_DOUBLE_EQ(dup[0].x, (0 + (0.5e-6 + 1e-6) / 2) / 2);

    const xyrec A{0, 0}, B{5, 5}, C{10, 0}, D{10, -10};
    // B is a spike because the points on both sides of it are the same. It goes together with one
    // of the two A, so no double point is left.
    Txyvalues spiky = {A, B, A, C, D, A};
    lm->eliminateSpikes(spiky);
    EXPECT_EQ(spiky, (Txyvalues{A, C, D, A}));
    // Traced out and back along itself: nothing is left.
    Txyvalues traced = {A, B, C, B, A};
    lm->eliminateSpikes(traced);
    EXPECT_TRUE(traced.empty());

    // A thin spike out of a ring's side: its tip goes, the ring stays closed. The angle of a
    // point on the straight line between its neighbours counts as 0, so the spike's foot that
    // is then tested goes too.
    Txyvalues sharp = chain({{0, 0}, {0, 10}, {10, 10}, {10, 5.1}, {30, 5.05}, {10, 5}, {10, 0}, {0, 0}});
    // The sides of the spike are 0.1 apart over a length of 20, an angle of about 0.005, well
    // below the 0.1 given.
    lm->eliminateSpikes(sharp, 0.1);
    EXPECT_EQ(sharp, chain({{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10, 0}, {0, 0}}));

    Txyvalues shortSegs = chain({{0, 0}, {10, 0}, {10.1, 0}, {20, 0}});
    EXPECT_TRUE(lm->removeShortSegments(shortSegs, 1));
    EXPECT_EQ(shortSegs.size(), 3u);
    Txyvalues two = chain({{0, 0}, {0.1, 0}});
    // The segment is too short, so the result is true, but a chain keeps its two end points.
    EXPECT_TRUE(lm->removeShortSegments(two, 1));
    EXPECT_EQ(two.size(), 2u);
    EXPECT_FALSE(lm->removeShortSegments(two, 0));
}

// The cleaning operations work in one pass; on chains full of repeats, spikes and short segments
// they leave what erasing point after point leaves (models of that below, on small and on long
// chains), and a long run of cuts on one segment is cut where one-by-one cutting cuts it.
TEST_F(EditTest, CleaningInOnePassMatchesErasingPointByPoint) {
    auto wrap = [](int i, int n) {
        while (i >= n) i -= n;
        while (i < 0) i += n;
        return i;
    };
    // The mean replaces the later point and is then compared with the point before it, so a run of
    // close points shrinks to one step by step.
    auto dupModel = [&](Txyvalues xy, double snap) {
        for (int i = static_cast<int>(xy.size()) - 1; i >= 1; --i)
            if (lm->equal(xy[i], xy[i - 1], snap)) {
                xy[i] = {(xy[i].x + xy[i - 1].x) / 2, (xy[i].y + xy[i - 1].y) / 2};
                xy.erase(xy.begin() + i - 1);
            }
        return xy;
    };
    auto spikeModel = [&](Txyvalues xy) {
        if (xy.size() < 3) return xy;
        const bool wasClosed = lm->closed(xy);
        // The closing point goes for the time of the loop, since the neighbours wrap round the end
        // and the first point would otherwise be there twice. closeLoop puts it back.
        if (wasClosed) xy.pop_back();
        for (int n = static_cast<int>(xy.size()) - 2; n >= 0; --n) {
            const int c = static_cast<int>(xy.size());
            if (c == 0) break;
            // One step can erase two points, so n may be past the new end.
            n = std::min(n, c - 1);
            const int next = wrap(n + 1, c), prev = wrap(n - 1, c);
            if (!lm->equal(xy[next], xy[prev])) continue;
            xy.erase(xy.begin() + next);
            // If next wrapped round to the front, erasing it moved the tip down by one.
            if (next < n) --n;
            if (n >= 0 && n < static_cast<int>(xy.size())) xy.erase(xy.begin() + n);
        }
        if (wasClosed) lm->closeLoop(xy);
        return xy;
    };
    auto angleModel = [&](Txyvalues xy, double minangle) {
        if (xy.size() < 3) return xy;
        const bool wasClosed = lm->closed(xy);
        if (wasClosed) xy.pop_back();
        int b = static_cast<int>(xy.size()) - 1;
        while (b >= 0 && xy.size() > 2) {
            const int c = static_cast<int>(xy.size());
            b = std::min(b, c - 1);
            // The ends take each other as neighbours in an open chain too.
            const xyrec &p = xy[wrap(b - 1, c)], &q = xy[b], &r = xy[wrap(b + 1, c)];
            if (trig->AngleBetweenLines(p.x, p.y, q.x, q.y, r.x, r.y) < minangle) {
                xy.erase(xy.begin() + b);
                // b now holds the point that followed the erased one. Its angle has changed, so it
                // is tested again before going on.
                if (b < static_cast<int>(xy.size()) - 2) continue;
            }
            --b;
        }
        if (wasClosed) lm->closeLoop(xy);
        return xy;
    };
    auto shortModel = [&](Txyvalues xy, double minlength, bool& result) {
        auto len = [&](int i) { return trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y); };
        // The lengths are measured once and then updated only next to an erased point. Later
        // choices depend on these stored values, so the order of the updates is part of the model.
        std::vector<double> L;
        for (int i = 0; i + 1 < static_cast<int>(xy.size()); ++i) L.push_back(len(i));
        result = false;
        int j = static_cast<int>(xy.size()) - 2;
        for (int i = j; i >= 0; --i) {
            if (!(L[i] < minlength)) continue;
            const int c = static_cast<int>(xy.size());
            // At the first segment the second point goes, not the first, so the chain keeps its
            // start.
            if (i == 0) {
                if (c > 2) xy.erase(xy.begin() + 1);
            } else if (i < j && L[i - 1] > L[i + 1] && i + 1 < c) {
                // The segment before is longer than the one after, so the far point goes and the
                // short segment joins the shorter neighbour. Otherwise, and at the last segment,
                // the near point goes, which keeps the chain's end.
                xy.erase(xy.begin() + i + 1);
                if (i + 1 < static_cast<int>(xy.size())) L[i] = len(i);
            } else if (i < c) {
                xy.erase(xy.begin() + i);
                // The segment before now reaches further, and it is the next one tested.
                if (i < static_cast<int>(xy.size())) L[i - 1] = len(i - 1);
            }
            --j;
            result = true;
        }
        return xy;
    };
    std::mt19937_64 rng(2408);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Points from a few places (repeats, spikes out and back), some near each other, some
        // closed into rings; every tenth chain long.
        const int n = round % 10 == 0 ? 3000 : 1 + static_cast<int>(rng() % 14);
        // Two of the places are 0.5e-6 apart, within the small snap, and others 0.1 or 0.2 apart,
        // within the large one.
        const xyrec places[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5e-6, 0}, {3, 2}, {0.2, 0}, {0.2, 0.1}};
        Txyvalues xy;
        for (int k = 0; k < n; ++k) {
            const xyrec p = places[rng() % 8];
            // A third of the points get an offset that grows with k, so that long chains are not
            // made of repeats alone.
            xy.push_back(rng() % 3 == 0 ? xyrec{p.x + k * 0.01, p.y} : p);
        }
        if (rng() % 3 == 0 && !xy.empty()) xy.push_back(xy[0]);
        for (double snap : {1e-6, 0.3}) {
            Txyvalues got = xy;
            lm->eliminateDuplicates(got, snap);
            EXPECT_EQ(got, dupModel(xy, snap));
        }
        Txyvalues spikes = xy;
        lm->eliminateSpikes(spikes);
        EXPECT_EQ(spikes, spikeModel(xy));
        // At 2.0 radians even right-angled corners are sharp enough to go, so many points are
        // erased in a row.
        for (double minangle : {0.3, 2.0}) {
            Txyvalues sharp = xy;
            lm->eliminateSpikes(sharp, minangle);
            EXPECT_EQ(sharp, angleModel(xy, minangle));
        }
        for (double minlength : {0.15, 0.9}) {
            Txyvalues cleaned = xy;
            bool expected = false;
            const Txyvalues model = shortModel(xy, minlength, expected);
            EXPECT_EQ(lm->removeShortSegments(cleaned, minlength), expected);
            EXPECT_EQ(cleaned, model);
        }
    }
    // 300 cuts on one segment, with repeats: every cut point where it lies on the segment.
    const Txyvalues line = {{0, 0}, {1000, 0}, {1000, 1}};
    Tdlist u;
    for (int k = 1; k <= 300; ++k) u.push_back(k / 301.0 + (k % 50 == 0 ? 0 : k % 7 * 1e-9));
    // The last position is there twice and must cut once: 301 positions, 300 cuts, 301 pieces.
    u.push_back(u.back());
    std::sort(u.begin(), u.end());
    TpolyXyValues pieces;
    ASSERT_TRUE(lm->splitchain(line, pieces, u));
    ASSERT_EQ(pieces.size(), 301u);
    for (size_t k = 1; k < pieces.size(); ++k) {
        // Segment 0 is 1000 long, so a cut at position u lies at x = 1000 * u. The limit is tight
        // enough to show errors that build up when one cut is rescaled after another.
        EXPECT_NEAR(pieces[k][0].x, 1000 * u[k - 1 + (k > 300 ? 1 : 0)], 1e-9);
        EXPECT_EQ(pieces[k][0], pieces[k - 1].back());
    }
}

TEST_F(EditTest, Resampling) {
    Txyvalues five = chain({{0, 0}, {5, 0}});
    ASSERT_TRUE(lm->resample(five, 2, 0)); // 2.5 steps round to 2
    EXPECT_EQ(five, chain({{0, 0}, {2.5, 0}, {5, 0}}));
    Txyvalues bent = chain({{0, 0}, {3, 0}, {3, 3}});
    // The chain is 6 long, which gives six steps of 1. Point 4 is 4 along it: 3 on the first leg
    // and 1 up the second.
    ASSERT_TRUE(lm->resample(bent, 1, 0));
    ASSERT_EQ(bent.size(), 7u);
    EXPECT_NEAR(bent[4].x, 3, 1e-12);
    EXPECT_NEAR(bent[4].y, 1, 1e-12);
    Txyvalues shortLine = chain({{0, 0}, {1, 0}});
    // 1 / 3 of a step rounds to none, so with 0 as the last argument the call fails and leaves the
    // chain alone. With 1 it goes through.
    EXPECT_FALSE(lm->resample(shortLine, 3, 0));
    EXPECT_EQ(shortLine.size(), 2u);
    EXPECT_TRUE(lm->resample(shortLine, 3, 1));
    EXPECT_FALSE(lm->resample(shortLine, 0, 1));
    Tpoints pts = {{0, 0}, {10, 0}};
    // 10 / 3 rounds to three steps, and the points at 3.33 and 6.67 are rounded to whole
    // coordinates.
    lm->resample(pts, 3);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[1].X, 3);
    EXPECT_EQ(pts[2].X, 7);

    Txyvalues ten = chain({{0, 0}, {10, 0}});
    // The step is an upper limit here: 10 / 4 is rounded up to three parts of 3.33 each, where
    // rounding to the nearest could give steps longer than 4.
    lm->resampleWithoutloss(ten, 4);
    ASSERT_EQ(ten.size(), 4u);
    EXPECT_DOUBLE_EQ(ten[1].x, 10.0 / 3);
    EXPECT_DOUBLE_EQ(ten[2].x, 20.0 / 3);
    Txyvalues exact = chain({{0, 0}, {4, 0}});
    // A segment of exactly the step length fits the limit and gets no new point.
    lm->resampleWithoutloss(exact, 4);
    EXPECT_EQ(exact.size(), 2u);
}

} // namespace
