// The shapefile reader against files that other programs wrote: small fixtures of pyshp, the data
// sets of geopandas and sf compared object by object with what GDAL's ogr2ogr reads from them, the
// large countries file against its GeoJSON, damaged files, and the box cache.
#include "r_Data.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_dbase.h"
#include "r_readers.h"
#include "r_shp.h"
#include "shapedata.h"
#include "vectortest.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

class ShpTest : public VectorTest {
  protected:
    void SetUp() override {
        VectorTest::SetUp();
        KX_NEEDS(FileExists(shapeFile("countries.ref")),
                 "the shapefile data in " + shapeDataDir() + " (tools/shapedata.sh makes it)");
    }
};

// A ring as a canonical point list: the smaller of its two directions, so that rings equal up to
// direction compare equal.
WktRing canonical(WktRing r) {
    WktRing reversed(r.rbegin(), r.rend());
    return std::min(r, reversed);
}

// A polygon's rings canonical, its holes in order.
std::vector<WktRing> canonicalPolygon(const std::vector<WktRing>& rings) {
    std::vector<WktRing> out;
    for (const WktRing& r : rings) out.push_back(canonical(r));
    if (out.size() > 1) std::sort(out.begin() + 1, out.end());
    return out;
}

std::vector<WktRing> toRings(const TpolyXyValues& parts) {
    std::vector<WktRing> out;
    for (const Txyvalues& part : parts) {
        WktRing r;
        for (const xyrec& p : part) r.push_back({p.x, p.y});
        out.push_back(r);
    }
    return out;
}

double ringArea(const WktRing& r) {
    double s = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i) s += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return std::fabs(s) / 2;
}

double polygonArea(const std::vector<WktRing>& rings) {
    double a = 0;
    for (size_t i = 0; i < rings.size(); ++i) a += i == 0 ? ringArea(rings[i]) : -ringArea(rings[i]);
    return a;
}

// Equal rings, point by point, to the last digit or two: ogr2ogr's WKT writer leaves out a last
// digit that only a binary fraction put there (it writes -0.95 for -0.95000000000000007).
bool samePiece(const std::vector<WktRing>& a, const std::vector<WktRing>& b) {
    if (a.size() != b.size()) return false;
    auto near = [](double u, double v) { return std::fabs(u - v) <= 1e-15 * std::max(1.0, std::fabs(v)); };
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return false;
        for (size_t i = 0; i < a[r].size(); ++i)
            if (!near(a[r][i].x, b[r][i].x) || !near(a[r][i].y, b[r][i].y)) return false;
    }
    return true;
}

// A value of an object's attribute list without the double quotes that a comma puts round it.
std::string attribute(Tgob* g, int col) {
    std::string v = g->getDataList()->Strings(col);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

struct RealFile {
    const char* name;
    int records;
    int objects; // as ogr2ogr explodes them
};

double number(const std::string& s) {
    double d = 0;
    EXPECT_TRUE(TryStrToFloatDot(s, d)) << s;
    return d;
}

// What one record gave: its objects' parts (one entry per polygon, line part or point).
struct RecordGeometry {
    std::vector<std::vector<WktRing>> pieces;
    std::vector<Tgob*> objects;
};

} // namespace

TEST_F(ShpTest, RealFilesReadAsOgr2ogrReadsThem) {
    const RealFile files[] = {
        {"naturalearth_lowres", 177, 287},
        {"naturalearth_cities", 243, 243},
        {"nybb", 5, 106},
        {"nc", 100, 108},
        {"olinda1", 470, 470},
        {"storms_xyz", 71, 71},
        {"storms_xyzm", 71, 71},
        {"islands", 1, 2},
        {"multipoint", 1, 3},
        {"twoparts", 1, 2},
    };
    for (const RealFile& file : files) {
        SCOPED_TRACE(file.name);
        const auto csv = readCsv(shapeDataDir() + "ogr/" + file.name + ".csv");
        ASSERT_EQ(static_cast<int>(csv.size()) - 1, file.objects);
        TgobArray g;
        TReadShp reader(&g);
        reader.supressOEM = true;
        reader.Read(&g, shapeFile(std::string(file.name) + ".shp"));
        EXPECT_EQ(static_cast<int>(reader.rows.size()), file.records);
        EXPECT_EQ(reader.records, file.objects);
        EXPECT_EQ(g.getcount(), file.objects);
        // Our objects by record, each polygon or part a piece.
        std::map<int, RecordGeometry> ours;
        for (Tgob* ob : g.a) {
            RecordGeometry& r = ours[std::stoi(ob->fid)];
            r.objects.push_back(ob);
            if (ob->obType() == 6) {
                r.pieces.push_back(canonicalPolygon(toRings(ob->xy)));
            } else {
                for (const WktRing& part : toRings(ob->xy)) r.pieces.push_back({canonical(part)});
            }
        }
        std::map<int, RecordGeometry> theirs;
        std::map<int, std::vector<std::string>> theirValues;
        for (size_t row = 1; row < csv.size(); ++row) {
            const int fid = std::stoi(csv[row][1]);
            const std::vector<WktRing> parts = wktParts(csv[row][0]);
            if (csv[row][0].rfind("POLYGON", 0) == 0) {
                theirs[fid].pieces.push_back(canonicalPolygon(parts));
            } else {
                for (const WktRing& part : parts) theirs[fid].pieces.push_back({canonical(part)});
            }
            theirValues[fid] = std::vector<std::string>(csv[row].begin() + 2, csv[row].end());
        }
        EXPECT_EQ(ours.size(), theirs.size());
        const int cols = g.getColumns()->getcount();
        ASSERT_EQ(static_cast<size_t>(cols), csv[0].size() - 2);
        for (auto& [fid, record] : ours) {
            SCOPED_TRACE("record " + std::to_string(fid));
            std::vector<std::vector<WktRing>> mine = record.pieces, other = theirs[fid].pieces;
            std::sort(mine.begin(), mine.end());
            std::sort(other.begin(), other.end());
            ASSERT_EQ(mine.size(), other.size()) << fid;
            for (size_t k = 0; k < mine.size(); ++k) {
                EXPECT_TRUE(samePiece(mine[k], other[k])) << "piece " << k;
                const double a = polygonArea(mine[k]), b = polygonArea(other[k]);
                EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(1.0, std::fabs(b)));
            }
            for (Tgob* ob : record.objects)
                for (int c = 0; c < cols; ++c) {
                    const std::string mineValue = attribute(ob, c),
                                      theirValue = theirValues[fid][static_cast<size_t>(c)];
                    const int type = g.getColumns()->getitem(c)->fttype;
                    if (type == ft_string) {
                        EXPECT_EQ(mineValue, theirValue) << g.getColumns()->getName(c);
                    } else {
                        const double expected = theirValue.empty() ? 0 : number(theirValue);
                        EXPECT_EQ(number(mineValue), expected) << g.getColumns()->getName(c);
                    }
                }
        }
    }
}

TEST_F(ShpTest, CountriesGiveEveryPolygonOfTheirGeoJson) {
#if defined(__SANITIZE_ADDRESS__)
    // Over ten minutes under the sanitizers: the plain build reads the file, and the fuzz target
    // takes the reader's bounds.
    GTEST_SKIP() << "the countries file is read in the plain build";
#endif
    // 920,808 rings in 250 records, lakes in land and islands in the lakes.
    std::ifstream ref(shapeFile("countries.ref"));
    std::string word;
    int records = 0, polygons = 0, rings = 0;
    ref >> word >> records >> word >> polygons >> word >> rings;
    std::vector<double> areas(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) {
        int index = 0;
        std::string text;
        ref >> word >> index >> text;
        ASSERT_TRUE(TryStrToFloatDot(text, areas[static_cast<size_t>(index)]));
    }
    ASSERT_EQ(records, 250);
    TgobArray g;
    TReadShp reader(&g);
    reader.Read(&g, shapeFile("countries.shp"));
    EXPECT_EQ(g.getcount(), polygons);
    int ringCount = 0;
    std::vector<double> mine(static_cast<size_t>(records), 0.0);
    for (Tgob* ob : g.a) {
        ringCount += static_cast<int>(ob->xy.size());
        mine[static_cast<size_t>(std::stoi(ob->fid))] += lineman->area(ob->xy);
    }
    EXPECT_EQ(ringCount, rings);
    for (int i = 0; i < records; ++i)
        EXPECT_NEAR(mine[static_cast<size_t>(i)], areas[static_cast<size_t>(i)],
                    1e-9 * std::max(1.0, areas[static_cast<size_t>(i)]))
            << "record " << i;
}

namespace {

// Copies the files of a shapefile set into dir under a new base name (extensions as given).
void copySet(const std::string& name, const std::string& dir, const std::string& base,
             const std::vector<std::pair<std::string, std::string>>& exts) {
    for (const auto& [from, to] : exts)
        std::filesystem::copy_file(shapeFile(name + "." + from), dir + base + "." + to,
                                   std::filesystem::copy_options::overwrite_existing);
}

// Every object of a sequential read without a collection: its type and parts.
std::vector<std::pair<int, TpolyXyValues>> preview(TReadShp& reader, const std::string& file) {
    std::vector<std::pair<int, TpolyXyValues>> out;
    reader.setname(file);
    while (reader.getnext()) out.emplace_back(reader.obType, reader.xy);
    return out;
}

} // namespace

TEST_F(ShpTest, SequentialReadingWithoutACollection) {
    TReadShp reader;
    // A null record gives type 0, no geometry and goes on.
    const auto nulls = preview(reader, shapeFile("nullshape.shp"));
    ASSERT_EQ(nulls.size(), 2u);
    EXPECT_EQ(nulls[0].first, 0);
    EXPECT_TRUE(nulls[0].second.empty());
    EXPECT_EQ(nulls[1].first, 6);
    // Two separate outer rings are two polygons, the second from the next call.
    const auto two = preview(reader, shapeFile("twoparts.shp"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].second.size(), 1u);
    EXPECT_EQ(two[1].second.size(), 1u);
    EXPECT_NE(two[0].second[0][0], two[1].second[0][0]);
    // An island in a lake is land of its own: [land, lake], [island].
    const auto isles = preview(reader, shapeFile("islands.shp"));
    ASSERT_EQ(isles.size(), 2u);
    ASSERT_EQ(isles[0].second.size(), 2u);
    EXPECT_DOUBLE_EQ(lineman->area(isles[0].second), 100 - 36);
    ASSERT_EQ(isles[1].second.size(), 1u);
    EXPECT_DOUBLE_EQ(lineman->area(isles[1].second), 4);
    // A multipoint is one object of three points without a collection, three with one.
    const auto points = preview(reader, shapeFile("multipoint.shp"));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].first, 1);
    EXPECT_EQ(points[0].second.size(), 3u);
    TgobArray g;
    TReadShp withCollection(&g);
    withCollection.Read(&g, shapeFile("multipoint.shp"));
    ASSERT_EQ(g.getcount(), 3);
    for (Tgob* ob : g.a) {
        EXPECT_EQ(ob->obType(), 1);
        EXPECT_EQ(attribute(ob, 0), "three");
    }
}

TEST_F(ShpTest, FeetBecomeMetresForThePreviewOnly) {
    const double usFoot = 1200.0 / 3937.0;
    EXPECT_EQ(TReadShp::footFactor("PROJCS[\"x\",UNIT[\"Foot_US\",0.3048006096012192]]"), usFoot);
    EXPECT_EQ(TReadShp::footFactor("projcs[\"x\",unit[\"foot\",0.3048]]"), 0.3048);
    EXPECT_EQ(TReadShp::footFactor("UNIT[\"Meter\",1]"), 1.0);
    TgobArray g;
    TReadShp reader(&g);
    reader.Read(&g, shapeFile("nybb.shp"));
    TReadShp viewer;
    const auto objects = preview(viewer, shapeFile("nybb.shp"));
    ASSERT_EQ(static_cast<int>(objects.size()), g.getcount());
    EXPECT_EQ(viewer.originalMultiply, usFoot);
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    reader.getbounds(shapeFile("nybb.shp"), fx1, fy1, fx2, fy2);
    EXPECT_EQ(viewer.minx, fx1);
    EXPECT_EQ(viewer.maxy, fy2);
    EXPECT_DOUBLE_EQ(fx1, g.x1 * usFoot);
    // The same points, in metres for the viewer and in feet in the collection.
    const xyrec metres = objects[0].second[0][0];
    bool found = false;
    for (Tgob* ob : g.a)
        for (const xyrec& p : ob->xy[0])
            found = found || (p.x * usFoot == metres.x && p.y * usFoot == metres.y);
    EXPECT_TRUE(found);

    // A projection naming the international foot.
    const std::string dir = freshDir("feet");
    copySet("nc", dir, "nc", {{"shp", "shp"}, {"shx", "shx"}, {"dbf", "dbf"}});
    writeAll(dir + "nc.prj", "PROJCS[\"test\",UNIT[\"Foot\",0.3048]]");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, m1 = 0, n1 = 0, m2 = 0, n2 = 0;
    reader.getbounds(dir + "nc.shp", x1, y1, x2, y2);
    reader.getbounds(shapeFile("nc.shp"), m1, n1, m2, n2);
    EXPECT_EQ(x1, m1 * 0.3048);
    EXPECT_EQ(y2, n2 * 0.3048);
}

TEST_F(ShpTest, ThePickerPreviewsShapefilesWhileTheUnitRuns) {
    ASSERT_TRUE(hasObjectReader(readerShapefile));
    // Null records are passed over; the island in the lake is an object of its own.
    auto nulls = openObjectReader(readerShapefile, shapeFile("nullshape.shp"));
    ASSERT_NE(nulls, nullptr);
    ASSERT_TRUE(nulls->getnext());
    EXPECT_EQ(nulls->obType, 6);
    EXPECT_FALSE(nulls->getnext());
    auto isles = openObjectReader(readerShapefile, shapeFile("islands.shp"));
    ASSERT_NE(isles, nullptr);
    std::vector<size_t> rings;
    while (isles->getnext()) rings.push_back(isles->xy.size());
    EXPECT_EQ(rings, (std::vector<size_t>{2, 1}));
    // The extent and the points in metres, as the sequential reader gives them.
    TReadShp viewer;
    const auto objects = preview(viewer, shapeFile("nybb.shp"));
    auto feet = openObjectReader(readerShapefile, shapeFile("nybb.shp"));
    ASSERT_NE(feet, nullptr);
    EXPECT_EQ(feet->minx, viewer.minx);
    EXPECT_EQ(feet->maxy, viewer.maxy);
    ASSERT_TRUE(feet->getnext());
    EXPECT_EQ(feet->xy, objects[0].second);
    EXPECT_EQ(openObjectReader(readerShapefile, freshDir("nothing") + "none.shp"), nullptr);

    r_shp_finalization();
    EXPECT_FALSE(hasObjectReader(readerShapefile));
    r_shp_initialization();
    EXPECT_TRUE(hasObjectReader(readerShapefile));
}

TEST_F(ShpTest, CompanionsAreFoundInAnyCase) {
    const std::string dir = freshDir("upper");
    copySet("nc", dir, "NC", {{"shp", "SHP"}, {"shx", "SHX"}, {"dbf", "DBF"}, {"prj", "PRJ"}});
    EXPECT_EQ(TReadShp::companion(dir + "NC.SHP", "dbf"), dir + "NC.DBF");
    TgobArray g;
    TReadShp reader(&g);
    reader.Read(&g, dir + "NC.SHP");
    EXPECT_EQ(g.getcount(), 108);
    EXPECT_EQ(g.getColumns()->getcount(), 14);
    // Without its attribute table the set is not read.
    std::filesystem::remove(dir + "NC.DBF");
    reader.Read(&g, dir + "NC.SHP");
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_NE(reader.err().find("NC.dbf"), std::string::npos);
}

TEST_F(ShpTest, BoxCacheAndViewReads) {
    const std::string dir = freshDir("cache");
    copySet("naturalearth_lowres", dir, "lowres", {{"shp", "shp"}, {"shx", "shx"}, {"dbf", "dbf"}});
    const std::string shp = dir + "lowres.shp";
    TReadShp maker;
    maker.makeIndex(shp);
    EXPECT_EQ(maker.indexFile, dir + "lowres.index");
    EXPECT_EQ(FileSizeByName(maker.indexFile), 32 * 177);

    // Whole reads of every record's objects, to compare with.
    TgobArray all;
    TReadShp whole(&all);
    whole.Read(&all, shp);
    std::map<int, int> polygonsOf;
    for (Tgob* ob : all.a) ++polygonsOf[std::stoi(ob->fid)];

    // A view over Europe: the records whose boxes meet it, each with all its polygons.
    TgobArray g;
    TReadShp reader(&g);
    reader.indexFile = maker.indexFile;
    reader.Open(&g, shp);
    ASSERT_EQ(reader.bounds.size(), 177u);
    reader.Refresh(-10, 35, 30, 60);
    EXPECT_GT(g.getcount(), 20);
    int expected = 0;
    for (const boundrecOld& b : reader.bounds)
        expected += trig->BoxesIntersect(b.x1, b.y1, b.x2, b.y2, -10, 35, 30, 60);
    EXPECT_EQ(g.getcount(), expected);
    int multi = 0;
    for (Tgob* ob : g.a) {
        const int fid = std::stoi(ob->fid);
        if (polygonsOf[fid] > 1) {
            ++multi;
            EXPECT_EQ(ob->obType(), 12);
            EXPECT_EQ(static_cast<int>(ob->polyxy.size()), polygonsOf[fid]) << fid;
        } else {
            EXPECT_EQ(ob->obType(), 6);
        }
        EXPECT_FALSE(ob->getDataList()->Strings(2).empty());
    }
    EXPECT_GT(multi, 0);

    // The filtered read appends the same records.
    TgobArray view;
    TReadShp filtered(&view);
    filtered.Read(&view, shp, -10, 35, 30, 60);
    EXPECT_EQ(view.getcount(), expected);

    // A cache of the wrong length is made again when the boxes load.
    writeAll(maker.indexFile, std::string(32 * 10, '\0'));
    TReadShp again(&g);
    again.indexFile = maker.indexFile;
    again.Open(&g, shp);
    EXPECT_EQ(FileSizeByName(maker.indexFile), 32 * 177);
    EXPECT_EQ(again.bounds.size(), 177u);
    EXPECT_EQ(again.bounds[5].x1, reader.bounds[5].x1);
}

namespace {

void putBig32(std::string& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
}

void putLittle32(std::string& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

} // namespace

// pyshp's file of one record of two squares, damaged field by field: every read ends within the
// files, a record that does not fit gives nothing and says why.
TEST_F(ShpTest, DamagedFilesAreReadWithinTheirBounds) {
    const std::string shp = readAll(shapeFile("twoparts.shp")), shx = readAll(shapeFile("twoparts.shx"));
    ASSERT_EQ(shp.size(), 100u + 8 + 44 + 2 * 4 + 10 * 16);
    struct Case {
        const char* name;
        std::function<void(std::string& shp, std::string& shx)> damage;
        int objects;
        bool told; // err names what was wrong
    };
    const Case cases[] = {
        {"whole", [](std::string&, std::string&) {}, 2, false},
        {"index offset past the file", [](std::string&, std::string& x) { putBig32(x, 100, 100000); }, 0,
         true},
        {"index offset negative", [](std::string&, std::string& x) { putBig32(x, 100, -8); }, 0, true},
        {"index length past the file", [](std::string&, std::string& x) { putBig32(x, 104, 100000); }, 0,
         true},
        {"part count past the record", [](std::string& s, std::string&) { putLittle32(s, 144, 0x7FFFFFFF); },
         0, true},
        {"point count past the record", [](std::string& s, std::string&) { putLittle32(s, 148, 0x7FFFFFFF); },
         0, true},
        {"point count negative", [](std::string& s, std::string&) { putLittle32(s, 148, -1); }, 0, true},
        {"part starts falling", [](std::string& s, std::string&) { putLittle32(s, 156, 0); }, 1, false},
        {"part start past the points", [](std::string& s, std::string&) { putLittle32(s, 156, 1000); }, 0,
         true},
        {"shape file cut short", [](std::string& s, std::string&) { s.resize(120); }, 0, true},
        {"no file code", [](std::string& s, std::string&) { s[2] = 0; }, 0, true},
        // The records are found in the ".shp" itself.
        {"index shorter than its header", [](std::string&, std::string& x) { x.resize(50); }, 2, true},
        {"unknown shape type", [](std::string& s, std::string&) { putLittle32(s, 108, 77); }, 0, false},
    };
    const std::string dir = freshDir("damaged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = shp, x = shx;
        c.damage(s, x);
        writeAll(dir + "t.shp", s);
        writeAll(dir + "t.shx", x);
        std::filesystem::copy_file(shapeFile("twoparts.dbf"), dir + "t.dbf",
                                   std::filesystem::copy_options::overwrite_existing);
        TgobArray g;
        TReadShp reader(&g);
        reader.Read(&g, dir + "t.shp");
        EXPECT_EQ(g.getcount(), c.objects);
        EXPECT_EQ(!reader.err().empty(), c.told) << reader.err();
        // After the unit and class comes the operation ("r_shp.TReadShp.the record index ..." was
        // how a note read).
        if (c.told) {
            const std::string prefix = "r_shp.TReadShp.";
            ASSERT_EQ(reader.err().rfind(prefix, 0), 0u) << reader.err();
            const std::string rest = reader.err().substr(prefix.size());
            EXPECT_LT(rest.find(':'), rest.find(' ')) << reader.err();
        }
        // The box cache has one box per record whatever the records hold.
        TReadShp cache;
        cache.makeIndex(dir + "t.shp");
        EXPECT_EQ(FileSizeByName(dir + "t.index"),
                  32 * static_cast<int64_t>(std::max<size_t>(x.size(), 100) - 100) / 8);
        std::filesystem::remove(dir + "t.index");
    }

    // A coordinate beyond 1e12 is taken, and the sequential read ends there.
    std::string far = shp;
    const double big = 1e13;
    std::memcpy(far.data() + 160, &big, 8);
    writeAll(dir + "t.shp", far);
    writeAll(dir + "t.shx", shx);
    TReadShp viewer;
    viewer.setname(dir + "t.shp");
    EXPECT_FALSE(viewer.getnext());
    EXPECT_FALSE(viewer.xy.empty());

    // Files of 2 GB or more are refused before anything is read.
    std::filesystem::resize_file(dir + "t.shp", int64_t{1} << 31);
    viewer.setname(dir + "t.shp");
    EXPECT_EQ(viewer.records, 0);
    EXPECT_NE(viewer.err().find("2 GB"), std::string::npos);
    EXPECT_FALSE(viewer.getnext());
}

TEST_F(ShpTest, DamagedSetsReadWhatTheyHoldAndSayWhatWasLost) {
    // Real sets damaged as a cut copy, a full disk or a bad writer leaves them: every record the
    // files hold is read, and err names what was lost.
    struct Set {
        std::string shp, shx, dbf;
    };
    auto load = [](const std::string& name) {
        return Set{readAll(shapeFile(name + ".shp")), readAll(shapeFile(name + ".shx")),
                   readAll(shapeFile(name + ".dbf"))};
    };
    // The offset of record i's content (after its 8-byte header) in the ".shp".
    auto content = [](const Set& set, int i) {
        const auto* p = reinterpret_cast<const uint8_t*>(set.shx.data()) + 100 + 8 * i;
        return static_cast<size_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]) * 2 + 8;
    };
    auto putDouble = [](std::string& b, size_t at, double d) { std::memcpy(b.data() + at, &d, 8); };
    auto dbfHeader = [](const Set& set) {
        return static_cast<size_t>(static_cast<uint8_t>(set.dbf[8]) | static_cast<uint8_t>(set.dbf[9]) << 8);
    };
    auto dbfRecord = [](const Set& set) {
        return static_cast<size_t>(static_cast<uint8_t>(set.dbf[10]) | static_cast<uint8_t>(set.dbf[11])
                                                                           << 8);
    };
    struct Case {
        const char* name;
        const char* file;
        std::function<void(Set&)> damage;
        int lostRecord;   // the record whose objects are lost, -1 for none
        bool columns;     // the attribute columns are read
        const char* told; // what err says (empty: err is empty)
    };
    const Case cases[] = {
        {"cities whole", "naturalearth_cities", [](Set&) {}, -1, true, ""},
        {"nc whole", "nc", [](Set&) {}, -1, true, ""},
        {"cities index cut to 199 bytes", "naturalearth_cities", [](Set& s) { s.shx.resize(199); }, -1, true,
         "holds 12 of 243 records"},
        {"nc index cut to 199 bytes", "nc", [](Set& s) { s.shx.resize(199); }, -1, true,
         "holds 12 of 100 records"},
        {"cities table cut inside its rows", "naturalearth_cities",
         [&](Set& s) { s.dbf.resize(dbfHeader(s) + 42 * dbfRecord(s) + dbfRecord(s) / 2); }, -1, true,
         "holds 42 of the 243 rows"},
        {"nc table cut inside its header", "nc", [](Set& s) { s.dbf.resize(100); }, -1, false, "header"},
        {"cities first x far out", "naturalearth_cities",
         [&](Set& s) { putDouble(s.shp, content(s, 0) + 4, 1e13); }, 0, true, "record 0 skipped"},
        {"cities y of record 5 no number", "naturalearth_cities",
         [&](Set& s) { putDouble(s.shp, content(s, 5) + 12, std::nan("")); }, 5, true, "record 5 skipped"},
        {"nc record 3 short of its points", "nc",
         [&](Set& s) { putLittle32(s.shp, content(s, 3) + 40, 100000); }, 3, true,
         "100000 points, which do not fit"},
    };
    const std::string dir = freshDir("damagedsets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray whole;
        TReadShp wholeReader(&whole);
        wholeReader.Read(&whole, shapeFile(std::string(c.file) + ".shp"));
        Set set = load(c.file);
        c.damage(set);
        writeAll(dir + "t.shp", set.shp);
        writeAll(dir + "t.shx", set.shx);
        writeAll(dir + "t.dbf", set.dbf);
        TgobArray g;
        TReadShp reader(&g);
        reader.Read(&g, dir + "t.shp");
        const std::string lostFid = std::to_string(c.lostRecord);
        const auto lost =
            std::count_if(whole.a.begin(), whole.a.end(), [&](Tgob* o) { return o->fid == lostFid; });
        EXPECT_EQ(g.getcount(), whole.getcount() - static_cast<int>(lost));
        EXPECT_EQ(g.getColumns()->getcount(), c.columns ? whole.getColumns()->getcount() : 0);
        if (*c.told == 0) {
            EXPECT_EQ(reader.err(), "");
        } else {
            EXPECT_NE(reader.err().find(c.told), std::string::npos) << reader.err();
        }
    }
}

TEST_F(VectorTest, AReadStoppedEarlyLeavesNoEmptySlot) {
    // Found by the fuzz target (its input: the lengths of the ".shp" and ".shx" parts as 16-bit
    // numbers, the parts, the ".dbf"): a far point stopped the read with the array still sized
    // for every record.
    const std::string in = readAll(std::string(KX_TEST_DATA) + "/fuzz/shapefile/read-stopped-by-a-far-point");
    ASSERT_GT(in.size(), 4u);
    const size_t shp = static_cast<uint8_t>(in[0]) | static_cast<uint8_t>(in[1]) << 8;
    const size_t shx = static_cast<uint8_t>(in[2]) | static_cast<uint8_t>(in[3]) << 8;
    const std::string dir = freshDir("stopped");
    writeAll(dir + "t.shp", in.substr(4, shp));
    writeAll(dir + "t.shx", in.substr(4 + shp, shx));
    writeAll(dir + "t.dbf", in.substr(4 + shp + shx));
    TgobArray g;
    TReadShp reader(&g);
    reader.Read(&g, dir + "t.shp");
    for (Tgob* ob : g.a) EXPECT_NE(ob, nullptr);
}
