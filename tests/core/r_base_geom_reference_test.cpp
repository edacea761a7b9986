// The trigonometry object and the random streams against references made apart from the code
// (tools/refdata.sh): distances from points to segments, points in and on triangles and boxes
// that meet or overlap by shapely (GEOS) and exact fractions; the streams by their rule written
// again in Python.
#include "r_base.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

TEST(GeometryReference, SegmentsTrianglesAndBoxes) {
    KX_NEEDS_REF("geometry.tsv");
    Ttrig t;
    int segments = 0, triangles = 0, boxes = 0;
    for (const auto& r : refRows("geometry.tsv")) {
        std::vector<double> v;
        for (size_t i = 1; i < r.size(); ++i) v.push_back(r[i] == "-" ? NAN : refDouble(r[i]));
        if (r[0] == "segment") {
            ++segments;
            SCOPED_TRACE("segment row " + std::to_string(segments));
            const double x = v[0], y = v[1], x1 = v[2], y1 = v[3], x2 = v[4], y2 = v[5];
            const double scale = std::max(
                {std::fabs(x), std::fabs(y), std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
            double u = 0, xc = 0, yc = 0;
            const double d = t.DistanceTo(x, y, x1, y1, x2, y2, u, xc, yc);
            EXPECT_NEAR(d, v[6], scale * 1e-12);
            EXPECT_NEAR(xc, v[7], scale * 1e-12);
            EXPECT_NEAR(yc, v[8], scale * 1e-12);
            if (!std::isnan(v[9])) {
                EXPECT_NEAR(u, v[9], 1e-9);
            }
            // The strict test agrees wherever the distance is not within rounding of the limit.
            for (const double limit : {v[6] * 0.999, v[6] * 1.001}) {
                if (std::fabs(limit - v[6]) < scale * 1e-11) continue;
                EXPECT_EQ(t.DistanceLessThan(x, y, x1, y1, x2, y2, limit), v[6] < limit);
            }
        } else if (r[0] == "triangle") {
            ++triangles;
            const bool inside = v[8] == 1, boundary = v[9] == 1, corner = v[10] == 1;
            SCOPED_TRACE(r[1] + "," + r[2] + " in " + r[3] + "," + r[4] + " " + r[5] + "," + r[6] + " " +
                         r[7] + "," + r[8]);
            // Strictly inside or on a corner; a point of an edge between its corners is not in.
            EXPECT_EQ(t.pointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), inside || corner);
            EXPECT_EQ(t.InOrOnTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), inside || boundary);
        } else if (r[0] == "boxes") {
            ++boxes;
            SCOPED_TRACE("boxes row " + std::to_string(boxes));
            EXPECT_EQ(t.BoxesIntersect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), v[8] == 1);
            if (!std::isnan(v[9])) {
                EXPECT_EQ(t.BoxesOverlap(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), v[9] == 1);
            }
            // Corners in any order meet as the ordered boxes do.
            EXPECT_EQ(t.ExtentsIntersect(v[2], v[3], v[0], v[1], v[6], v[7], v[4], v[5]), v[8] == 1);
        }
    }
    EXPECT_GT(segments, 1000);
    EXPECT_GT(triangles, 1000);
    EXPECT_GT(boxes, 1000);
}

TEST(RandomReference, StreamsFollowTheirRule) {
    KX_NEEDS_REF("random.tsv");
    auto r = std::make_unique<Trandom>();
    int draws = 0;
    for (const auto& row : refRows("random.tsv")) {
        if (row[0] == "clear") {
            r->clear();
        } else if (row[0] == "seed") {
            r->setStartSeed(refInt(row[1]));
        } else if (row[0] == "int") {
            ++draws;
            EXPECT_EQ(r->RandomI(refInt(row[1]), refInt(row[2])), refInt(row[3])) << "draw " << draws;
        } else {
            ++draws;
            EXPECT_EQ(r->value(refInt(row[1])), refDouble(row[2])) << "draw " << draws;
        }
    }
    EXPECT_GT(draws, 5000);
}
