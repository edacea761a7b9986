// The GeoPackage reader: the GeoPackages of r-cran-sf and those ogr2ogr makes of naturalearth read
// as ogr2ogr reads them; versions and validity; geometry blobs of every envelope, byte order and
// dimension, multi-geometries in single layers, short rings and broken blobs; layers read whole,
// by box and row by row, with the library's styling columns; names that need quoting.
#include "importtest.h"
// The reading of ogr2ogr's CSV and WKT that the shapefile tests use.
#include "../vector/shapedata.h"

#include "r_Data.h"
#include "r_Dra.h"
#include "r_GeoPackage.h"
#include "r_readers.h"
#include "r_sqlite.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- geometry blobs made here ----

// Well-known binary in either byte order, with Z and M values by the ISO type codes.
struct Wkb {
    bool little = true;
    int dims = 2; // 2, 3 (Z), 4 (ZM)
    std::string b;
    void u8(uint8_t v) { b += static_cast<char>(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((little ? v >> (8 * i) : v >> (8 * (3 - i))) & 0xFF);
    }
    void f64(double d) {
        uint64_t v = 0;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            b += static_cast<char>((little ? v >> (8 * i) : v >> (8 * (7 - i))) & 0xFF);
    }
    void type(uint32_t base) {
        u8(little ? 1 : 0);
        u32(base + (dims == 3 ? 1000 : dims == 4 ? 3000 : 0));
    }
    void point(const xyrec& p) {
        f64(p.x);
        f64(p.y);
        for (int d = 2; d < dims; ++d) f64(99);
    }
    void points(const Txyvalues& pts) {
        u32(static_cast<uint32_t>(pts.size()));
        for (const xyrec& p : pts) point(p);
    }
    void polygonBody(const TpolyXyValues& rings) {
        u32(static_cast<uint32_t>(rings.size()));
        for (const Txyvalues& r : rings) points(r);
    }
};

std::string wkbPoint(const xyrec& p, Wkb w = {}) {
    w.type(1);
    w.point(p);
    return w.b;
}

std::string wkbLine(const Txyvalues& pts, Wkb w = {}) {
    w.type(2);
    w.points(pts);
    return w.b;
}

std::string wkbPolygon(const TpolyXyValues& rings, Wkb w = {}) {
    w.type(3);
    w.polygonBody(rings);
    return w.b;
}

std::string wkbMultiPolygon(const TpolyPolyXYvalues& polygons, Wkb w = {}) {
    w.type(6);
    w.u32(static_cast<uint32_t>(polygons.size()));
    for (const TpolyXyValues& p : polygons) {
        Wkb m = w;
        m.b.clear();
        m.type(3);
        m.polygonBody(p);
        w.b += m.b;
    }
    return w.b;
}

std::string wkbMultiPoint(const Txyvalues& pts, Wkb w = {}) {
    w.type(4);
    w.u32(static_cast<uint32_t>(pts.size()));
    for (const xyrec& p : pts) w.b += wkbPoint(p, Wkb{w.little, w.dims, {}});
    return w.b;
}

// The GeoPackage header: "GP", version 0, the flags (bit 0 little-endian header, bits 1-3 the
// envelope's kind, bit 4 empty), the SRS id, and an envelope of that kind's size.
std::string gp(const std::string& wkb, int envelope = 1, bool empty = false) {
    static const int sizes[] = {0, 32, 48, 48, 64, 0, 0, 0};
    std::string b = "GP";
    b += '\0';
    b += static_cast<char>(1 | (envelope << 1) | (empty ? 0x10 : 0));
    b += std::string("\xE6\x10\0\0", 4);
    b += std::string(static_cast<size_t>(sizes[envelope & 7]), '\x11');
    return b + wkb;
}

const TpolyXyValues square = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}};
const TpolyXyValues squareWithHole = {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}},
                                      {{1, 1}, {2, 1}, {2, 2}, {1, 1}}};

// ---- GeoPackages made here ----

// A GeoPackage with the given application id and user version and the tables of the layers.
class Gpkg {
  public:
    Gpkg(const std::string& file, int appId = 0x47504B47, int userVersion = 10300) : db(file) {
        db.exec({"PRAGMA application_id = " + std::to_string(appId),
                 "PRAGMA user_version = " + std::to_string(userVersion),
                 "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, "
                 "min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER)",
                 "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
                 "geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT "
                 "NOT NULL)"});
    }
    // A layer table "CREATE TABLE name (columns)" registered with its geometry column and type.
    void layer(const std::string& name, const std::string& columns, const std::string& geomColumn,
               const std::string& type, const boxrec& extent = {0, 10, 10, 0}, int srs = 4326) {
        const std::string n = binding().bq(name);
        db.exec({"CREATE TABLE " + n + " (" + columns + ")",
                 "INSERT INTO gpkg_contents VALUES (" + binding().q(name) + ", 'features', " +
                     std::to_string(extent.left) + ", " + std::to_string(extent.bottom) + ", " +
                     std::to_string(extent.right) + ", " + std::to_string(extent.top) + ", " +
                     std::to_string(srs) + ")",
                 "INSERT INTO gpkg_geometry_columns VALUES (" + binding().q(name) + ", " +
                     binding().q(geomColumn) + ", '" + type + "', " + std::to_string(srs) + ", 0, 0)"});
    }
    // A row: the blob goes to the statement's "?".
    void row(const std::string& insert, const std::string& blob) {
        TMemoryStream m;
        setBytes(m, blob);
        ASSERT_TRUE(db->ExecSQL(insert, &m)) << insert << "\n" << db.lastReport();
    }
    TestDb db;
};

// ---- ogr2ogr's reading ----

// GDAL writes coordinates with 17 significant digits but drops a last digit it takes for noise
// ("...0000000007"): points agree within a few units of the last place.
bool sameParts(const TpolyXyValues& a, const std::vector<WktRing>& b) {
    if (a.size() != b.size()) return false;
    auto near = [](double x, double y) { return std::fabs(x - y) <= 4e-16 * std::max(1.0, std::fabs(x)); };
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (size_t k = 0; k < a[i].size(); ++k)
            if (!near(a[i][k].x, b[i][k].x) || !near(a[i][k].y, b[i][k].y)) return false;
    }
    return true;
}

// Values read as numbers when both are numbers, else as text.
bool sameValue(const std::string& a, const std::string& b) {
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (!a.empty() && !b.empty() && *endA == 0 && *endB == 0) return x == y;
    return a == b;
}

// The objects of g are the rows of ogr2ogr's exploded reading: one per row, parts point for
// point, and every attribute of the row.
void expectAsOgrReadsIt(TgobArray& g, const std::string& layer, int obType) {
    const auto rows = readCsv(importDataDir() + "ogr/" + layer + ".csv");
    ASSERT_GT(rows.size(), 1u) << layer;
    ASSERT_EQ(g.getcount(), static_cast<int>(rows.size()) - 1);
    const std::vector<std::string>& names = rows[0];
    for (size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        Tgob* ob = g.getItem(static_cast<int>(r) - 1);
        ASSERT_NE(ob, nullptr);
        EXPECT_EQ(ob->obType(), obType);
        EXPECT_TRUE(sameParts(ob->xy, wktParts(rows[r][0]))) << rows[r][0].substr(0, 200);
        for (size_t c = 1; c < names.size(); ++c)
            EXPECT_TRUE(sameValue(ob->getdata(names[c]), rows[r][c]))
                << names[c] << ": " << ob->getdata(names[c]) << " " << rows[r][c];
    }
}

std::string gpkgFile(const std::string& name) {
    return importDataDir() + "gpkg/" + name;
}

std::vector<std::string> layersOf(const std::string& file) {
    TStringList list;
    EXPECT_TRUE(gpkgLayers(file, &list));
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back(list.Strings(i));
    return result;
}

} // namespace

TEST(GeoPackage, FilesOfRSfReadAsOgrReadsThem) {
    KX_NEEDS_IMPORT_DATA();
    struct Case {
        const char* file;
        const char* layer;
        int major, minor, rawType, objects, obType;
    };
    const std::vector<Case> cases = {
        {"nc.gpkg", "nc.gpkg", 1, 0, 12, 108, 6},
        {"b_pump.gpkg", "b_pump", 1, 2, 1, 1, 1},
        {"buildings.gpkg", "buildings", 1, 2, 6, 158, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = gpkgFile(c.file);
        ASSERT_TRUE(FileExists(file)) << "tools/importdata.sh makes " << file;
        EXPECT_EQ(layersOf(file), std::vector<std::string>{c.layer});
        TreadGpKg r;
        r.setname(file);
        EXPECT_TRUE(r.valid());
        EXPECT_EQ(r.major, c.major);
        EXPECT_EQ(r.minor, c.minor);
        ASSERT_EQ(r.count(), 1u);
        EXPECT_EQ(r.getTable(0)->rawObtype, c.rawType);
        EXPECT_EQ(r.findTable(c.layer), r.getTable(0));
        EXPECT_EQ(r.getTable(0)->columns->indexOf("fid"), -1);
        EXPECT_EQ(r.getTable(0)->columns->indexOf("geom"), -1);
        EXPECT_DOUBLE_EQ(r.version(), 0);
        TgobArray g;
        int epsg = 0;
        ASSERT_TRUE(r.readLayer(&g, epsg, file, c.layer));
        EXPECT_EQ(g.getcount(), c.objects);
        EXPECT_EQ(epsg, r.getEpsg(0));
        expectAsOgrReadsIt(g, c.layer, c.obType);
        // Each object knows its box, and the collection the box of all.
        Tgob* first = g.getItem(0);
        EXPECT_LE(first->x1, first->x2);
        EXPECT_LE(g.x1, first->x1);
        EXPECT_GE(g.x2, first->x2);
    }
    EXPECT_EQ(TreadGpKg().getEpsg(3), 0);

    // An empty table of type GEOMETRY is listed, and reading it gives nothing, and says so.
    const std::string nospatial = gpkgFile("nospatial.gpkg");
    EXPECT_EQ(layersOf(nospatial), std::vector<std::string>{"ogr_empty_table"});
    TgobArray g;
    g.addColumn("kept", "", 1);
    int epsg = -1;
    TreadGpKg empty;
    EXPECT_FALSE(empty.readLayer(&g, epsg, nospatial, "ogr_empty_table"));
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_NE(empty.err().find("no rows"), std::string::npos) << empty.err();
}

TEST(GeoPackage, ALayerOfMixedTypesIsReadAsOgrReadsIt) {
    // ogr2ogr registers the GeoJSON of polygons and multi-polygons as a layer of type GEOMETRY:
    // it was never read (false, no object, no word) where GDAL reads every feature.
    KX_NEEDS_IMPORT_DATA();
    const std::string file = gpkgFile("mixed.gpkg");
    TreadGpKg r;
    TgobArray g;
    int epsg = 0;
    ASSERT_TRUE(r.readLayer(&g, epsg, file, "mixed")) << r.err();
    EXPECT_TRUE(r.err().empty()) << r.err();
    EXPECT_EQ(epsg, 4326);
    expectAsOgrReadsIt(g, "mixed", 6);
    r.setname(file);
    ASSERT_EQ(r.count(), 1u);
    TgobArray all;
    ASSERT_TRUE(r.read(&all)) << r.err();
    EXPECT_EQ(all.getcount(), g.getcount());
    TgobArray holder;
    r.startRead(holder.getColumns());
    Tgob* gob = holder.getItem(holder.add());
    int rows = 0;
    while (r.getNext(gob)) ++rows;
    EXPECT_EQ(rows, g.getcount());
    // A type that is not read is named.
    const std::string dir = liteDir("gpkg-curves");
    {
        Gpkg p(dir + "curves.gpkg");
        p.layer("arcs", "fid INTEGER PRIMARY KEY, geom BLOB", "geom", "CIRCULARSTRING");
    }
    TreadGpKg curves;
    EXPECT_FALSE(curves.readLayer(&g, epsg, dir + "curves.gpkg", "arcs"));
    EXPECT_NE(curves.err().find("CIRCULARSTRING"), std::string::npos) << curves.err();
}

TEST(GeoPackage, ADamagedFileIsToldNotReadAsAShorterLayer) {
    // NY8_bna_utm18 of r-cran-spdata reads as ogr2ogr reads it; a copy with a leaf page of the
    // layer damaged gave 154 of its 286 objects with an empty err, where GDAL says "database disk
    // image is malformed".
    KX_NEEDS_IMPORT_DATA();
    TreadGpKg r;
    TgobArray g;
    int epsg = 0;
    ASSERT_TRUE(r.readLayer(&g, epsg, gpkgFile("NY8_bna_utm18.gpkg"), "sf_bna2_utm18")) << r.err();
    expectAsOgrReadsIt(g, "sf_bna2_utm18", 6);
    EXPECT_EQ(g.getcount(), 286);

    const std::string damaged = importDataDir() + "damaged/NY8_bna_utm18.gpkg";
    std::string gdal, rows;
    ReadFileBytes(damaged + ".ogr", gdal);
    EXPECT_NE(gdal.find("malformed"), std::string::npos) << gdal;
    ReadFileBytes(damaged + ".rows", rows);
    const int before = std::atoi(rows.c_str());
    ASSERT_GT(before, 0);
    TreadGpKg d;
    EXPECT_FALSE(d.readLayer(&g, epsg, damaged, "sf_bna2_utm18"));
    EXPECT_NE(d.err().find("malformed"), std::string::npos) << d.err();
    EXPECT_NE(d.err().find("after " + std::to_string(before)), std::string::npos) << d.err();
    EXPECT_GE(g.getcount(), before);
    // Read whole, row by row and step by step, alike.
    d.setname(damaged);
    ASSERT_TRUE(d.valid());
    EXPECT_FALSE(d.read(&g));
    EXPECT_NE(d.err().find("malformed"), std::string::npos) << d.err();
    TgobArray holder;
    d.startRead(holder.getColumns());
    Tgob* gob = holder.getItem(holder.add());
    while (d.getNext(gob)) {
    }
    EXPECT_NE(d.err().find("malformed"), std::string::npos) << d.err();
    d.setname(damaged);
    int steps = 0;
    while (d.getNext()) ++steps;
    EXPECT_EQ(steps, before);
    EXPECT_NE(d.err().find("malformed"), std::string::npos) << d.err();
}

TEST(GeoPackage, FilesThatAreNoGeoPackageSaySo) {
    // A file of 0 or 1 bytes failed with an empty err.
    const std::string dir = liteDir("gpkg-tiny");
    for (const std::string& bytes : {std::string(), std::string("G"), std::string("SQLite format 2")}) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        WriteFileBytes(dir + "tiny.gpkg", bytes);
        TreadGpKg r;
        TgobArray g;
        int epsg = 0;
        EXPECT_FALSE(r.readLayer(&g, epsg, dir + "tiny.gpkg", "l"));
        EXPECT_NE(r.err().find("no GeoPackage"), std::string::npos) << r.err();
        TreadGpKg s;
        s.setname(dir + "tiny.gpkg");
        EXPECT_FALSE(s.valid());
        EXPECT_NE(s.err().find("no GeoPackage"), std::string::npos) << s.err();
    }
}

TEST(GeoPackage, HostileViewsAreRefusedInBoundedTimeAndMemory) {
    // A few kilobytes whose layers are views: one with a column computed without end hung the
    // reader, one with a column of 900 MB made of nothing took that memory.
    const std::string dir = liteDir("gpkg-hostile");
    const std::string file = dir + "hostile.gpkg";
    {
        Gpkg p(file);
        p.layer("points", "fid INTEGER PRIMARY KEY, geom BLOB, name TEXT", "geom", "POINT");
        p.row("INSERT INTO points VALUES (NULL, ?, 'one')", gp(wkbPoint({1, 2}), 0));
        p.db.exec({"CREATE VIEW slow AS SELECT fid, geom, (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                   "SELECT i + 1 FROM n) SELECT max(i) FROM n) AS name FROM points",
                   "CREATE VIEW huge AS SELECT fid, geom, zeroblob(900000000) AS name FROM points",
                   "INSERT INTO gpkg_geometry_columns VALUES ('slow', 'geom', 'POINT', 4326, 0, 0)",
                   "INSERT INTO gpkg_geometry_columns VALUES ('huge', 'geom', 'POINT', 4326, 0, 0)"});
    }
    for (const char* layer : {"slow", "huge"}) {
        SCOPED_TRACE(layer);
        TreadGpKg r;
        TgobArray g;
        int epsg = 0;
        EXPECT_FALSE(r.readLayer(&g, epsg, file, layer));
        EXPECT_NE(r.err().find(std::string("layer ") + layer), std::string::npos) << r.err();
        EXPECT_EQ(g.getcount(), 0);
    }
    TreadGpKg r;
    r.setname(file);
    TgobArray g;
    EXPECT_FALSE(r.read(&g));
    EXPECT_NE(r.err().find("slow"), std::string::npos) << r.err();
    EXPECT_NE(r.err().find("huge"), std::string::npos) << r.err();
    EXPECT_EQ(g.getcount(), 1);
}

TEST(GeoPackage, NaturalEarthAsOgrReadsIt) {
    KX_NEEDS_IMPORT_DATA();
    for (const char* layer : {"naturalearth_lowres", "naturalearth_xyz"}) {
        SCOPED_TRACE(layer);
        const std::string file = gpkgFile(std::string(layer) + ".gpkg");
        TreadGpKg r;
        TgobArray g;
        int epsg = 0;
        // Multi-polygons stored in the POLYGON layer give all their polygons.
        ASSERT_TRUE(r.readLayer(&g, epsg, file, layer));
        EXPECT_EQ(epsg, 4326);
        expectAsOgrReadsIt(g, layer, 6);
    }
    // A point layer named "... Text": text objects from readLayer, points from read.
    const std::string cities = gpkgFile("cities.gpkg");
    TreadGpKg r;
    TgobArray g;
    int epsg = 0;
    ASSERT_TRUE(r.readLayer(&g, epsg, cities, "Place Text"));
    expectAsOgrReadsIt(g, "Place Text", 20);
    r.setname(cities);
    EXPECT_EQ(r.getTable(0)->obType, 20);
    ASSERT_TRUE(r.read(&g));
    ASSERT_EQ(g.getcount(), 243);
    EXPECT_EQ(g.getItem(0)->obType(), 1);
    EXPECT_EQ(g.getItem(0)->getdata("name"), "Vatican City");
}

TEST(GeoPackage, MultiPolygonsReadWholeOrByMember) {
    KX_NEEDS_IMPORT_DATA();
    const std::string file = gpkgFile("nc.gpkg");
    TreadGpKg r;
    r.setname(file);
    TgobArray g;
    ASSERT_TRUE(r.read(&g));
    EXPECT_EQ(g.getcount(), 108);
    EXPECT_EQ(g.getItem(0)->obType(), 6);
    // The further members of a row carry its values.
    int withTwins = 0;
    for (int i = 1; i < g.getcount(); ++i)
        if (g.getItem(i)->getdata("NAME") == g.getItem(i - 1)->getdata("NAME")) ++withTwins;
    EXPECT_EQ(withTwins, 8);
    r.includeMultiObjects = true;
    ASSERT_TRUE(r.read(&g));
    ASSERT_EQ(g.getcount(), 100);
    size_t polygons = 0;
    for (int i = 0; i < g.getcount(); ++i) {
        EXPECT_EQ(g.getItem(i)->obType(), 12);
        polygons += g.getItem(i)->polyxy.size();
    }
    EXPECT_EQ(polygons, 108u);
    EXPECT_EQ(g.getItem(0)->getdata("NAME"), "Ashe");
    EXPECT_EQ(g.getItem(0)->groupId, 0);
}

TEST(GeoPackage, VersionsAndValidity) {
    const std::string dir = liteDir("gpkg-versions");
    struct Case {
        const char* name;
        int appId, userVersion;
        bool valid;
        int major, minor;
    };
    const std::vector<Case> cases = {
        {"zero", 0, 10200, false, 0, 0},
        {"gpkg", 0x47504B47, 10201, true, 1, 2},
        {"gp10", 0x47503130, 0, true, 1, 0},
        {"other", 0x12345678, 10300, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + c.name + ".gpkg";
        {
            Gpkg p(file, c.appId, c.userVersion);
            p.layer("l", "fid INTEGER PRIMARY KEY, geom BLOB", "geom", "POINT");
        }
        TreadGpKg r;
        r.setname(file);
        EXPECT_EQ(r.valid(), c.valid);
        EXPECT_EQ(r.major, c.major);
        EXPECT_EQ(r.minor, c.minor);
        EXPECT_EQ(r.count(), c.valid ? 1u : 0u);
        // The layers are listed whatever the application id.
        EXPECT_EQ(layersOf(file), std::vector<std::string>{"l"});
    }
    // The file picker lists them through the registry while the unit runs.
    TStringList listed;
    ASSERT_TRUE(listNames(readerGpkgLayers, dir + "gpkg.gpkg", &listed));
    EXPECT_EQ(listed.Text(), "l\r\n");
    r_GeoPackage_finalization();
    EXPECT_FALSE(hasNameLister(readerGpkgLayers));
    EXPECT_FALSE(listNames(readerGpkgLayers, dir + "gpkg.gpkg", &listed));
    r_GeoPackage_initialization();
    EXPECT_TRUE(hasNameLister(readerGpkgLayers));
    // A file that is no database, or no GeoPackage: listed as empty, and never changed.
    WriteFileBytes(dir + "text.gpkg", "just text");
    TStringList list;
    list.Add("old");
    EXPECT_TRUE(gpkgLayers(dir + "text.gpkg", &list));
    EXPECT_EQ(list.Count(), 0);
    list.Add("old");
    EXPECT_FALSE(gpkgLayers(dir + "missing.gpkg", &list));
    EXPECT_EQ(list.Count(), 1);
    {
        TestDb plain(dir + "plain.db");
        plain.exec({"CREATE TABLE t (a)"});
    }
    EXPECT_TRUE(layersOf(dir + "plain.db").empty());
    std::string before;
    ReadFileBytes(dir + "text.gpkg", before);
    TreadGpKg r;
    r.setname(dir + "gpkg.gpkg");
    ASSERT_EQ(r.count(), 1u);
    r.setname(dir + "missing.gpkg");
    EXPECT_EQ(r.count(), 1u);
    r.setname(dir + "text.gpkg");
    EXPECT_FALSE(r.valid());
    EXPECT_EQ(r.count(), 0u);
    TgobArray g;
    int epsg = 0;
    EXPECT_FALSE(r.readLayer(&g, epsg, dir + "text.gpkg", "l"));
    EXPECT_FALSE(r.readLayer(&g, epsg, dir + "plain.db", "t"));
    std::string after;
    ReadFileBytes(dir + "text.gpkg", after);
    EXPECT_EQ(after, before);
}

TEST(GeoPackage, BlobsOfEveryEnvelopeByteOrderAndDimension) {
    const Txyvalues line = {{1.5, -2}, {3, 4.25}, {1e300, -1e-300}};
    struct Case {
        const char* name;
        std::string blob;
        int obType;
        TpolyXyValues expected;
    };
    Wkb big{false, 2, {}};
    Wkb z{true, 3, {}};
    Wkb zmBig{false, 4, {}};
    const std::vector<Case> cases = {
        {"point without envelope", gp(wkbPoint({7, 8}), 0), 1, {{{7, 8}}}},
        {"point with an envelope", gp(wkbPoint({7, 8}), 1), 20, {{{7, 8}}}},
        {"big-endian point", gp(wkbPoint({7, 8}, big), 0), 1, {{{7, 8}}}},
        {"line, envelope of 48", gp(wkbLine(line), 2), 2, {line}},
        {"line Z, envelope of 48", gp(wkbLine(line, z), 3), 200, {line}},
        {"line ZM big-endian, envelope of 64", gp(wkbLine(line, zmBig), 4), 201, {line}},
        {"polygon with a hole", gp(wkbPolygon(squareWithHole)), 6, squareWithHole},
        // A ring of three points is dropped, the polygon stays.
        {"short hole", gp(wkbPolygon({square[0], {{0, 0}, {1, 1}, {0, 0}}})), 6, square},
        {"multi of one", gp(wkbMultiPolygon({square})), 6, square},
        {"multipoint of one", gp(wkbMultiPoint({{5, 6}})), 1, {{{5, 6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpolyXyValues xy;
        EXPECT_TRUE(decodeGeom(c.obType, xy, c.blob.data(), static_cast<int>(c.blob.size())));
        EXPECT_EQ(xy, c.expected);
        TMemoryStream m;
        setBytes(m, c.blob);
        xy.clear();
        EXPECT_TRUE(decodeGeom(c.obType, xy, &m));
        EXPECT_EQ(xy, c.expected);
        TpolyPolyXYvalues pxy;
        EXPECT_TRUE(decodeMultiGeom(c.obType, pxy, &m));
        EXPECT_EQ(pxy, TpolyPolyXYvalues{c.expected});
    }
    // Multi-geometries: one entry per member.
    const std::string two = gp(wkbMultiPolygon({square, squareWithHole}, big));
    TpolyPolyXYvalues pxy;
    ASSERT_TRUE(decodeMultiGeom(12, pxy, two.data(), static_cast<int>(two.size())));
    EXPECT_EQ(pxy, (TpolyPolyXYvalues{square, squareWithHole}));
    const std::string points = gp(wkbMultiPoint({{1, 2}, {3, 4}}, z));
    ASSERT_TRUE(decodeMultiGeom(10, pxy, points.data(), static_cast<int>(points.size())));
    EXPECT_EQ(pxy, (TpolyPolyXYvalues{{{{1, 2}}}, {{{3, 4}}}}));
    // Other object types leave xy as it was.
    TpolyXyValues xy = square;
    EXPECT_TRUE(decodeGeom(57, xy, two.data(), static_cast<int>(two.size())));
    EXPECT_EQ(xy, square);
}

TEST(GeoPackage, BrokenBlobsGiveNoGeometry) {
    const std::string good = gp(wkbPolygon(square));
    std::string wrongCount = gp(wkbLine({{1, 1}, {2, 2}}));
    wrongCount[8 + 32 + 5] = '\x7F'; // a point count far past the blob's end
    std::string wrongMember = gp(wkbMultiPolygon({square}));
    wrongMember[8 + 32 + 9 + 1] = 2; // a line inside a multi-polygon
    struct Case {
        const char* name;
        std::string blob;
        int obType;
    };
    const std::vector<Case> cases = {
        {"empty", "", 6},
        {"header only", good.substr(0, 8), 6},
        {"no magic", "XX" + good.substr(2), 6},
        {"envelope kind 5", gp(wkbPolygon(square), 5), 6},
        {"empty flag", gp(wkbPoint({NAN, NAN}), 0, true), 1},
        {"empty point", gp(wkbPoint({NAN, NAN}), 0), 1},
        {"infinite point", gp(wkbPoint({INFINITY, 1}), 0), 1},
        {"not a number in a ring", gp(wkbPolygon({{{0, 0}, {0, NAN}, {1, 1}, {1, 0}, {0, 0}}})), 6},
        {"cut", good.substr(0, good.size() - 1), 6},
        {"counts past the end", wrongCount, 2},
        {"wrong member type", wrongMember, 6},
        {"other type than asked", good, 2},
        {"byte order 7", gp(std::string(1, '\x07') + wkbPoint({1, 1}).substr(1), 0), 1},
        {"collection", gp(std::string("\x01\x07\0\0\0\0\0\0\0", 9)), 6},
        {"outer ring short", gp(wkbPolygon({{{0, 0}, {1, 1}, {0, 0}}, square[0]})), 6},
        {"multi of two", gp(wkbMultiPolygon({square, square})), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpolyXyValues xy = squareWithHole;
        EXPECT_FALSE(decodeGeom(c.obType, xy, c.blob.data(), static_cast<int>(c.blob.size())));
        EXPECT_EQ(xy, squareWithHole);
        if (std::string(c.name) == "multi of two") continue;
        TpolyPolyXYvalues pxy = {squareWithHole};
        EXPECT_FALSE(decodeMultiGeom(c.obType, pxy, c.blob.data(), static_cast<int>(c.blob.size())));
        EXPECT_EQ(pxy, TpolyPolyXYvalues{squareWithHole});
    }
    TpolyXyValues xy;
    EXPECT_FALSE(decodeGeom(6, xy, static_cast<TMemoryStream*>(nullptr)));
}

TEST(GeoPackage, AViewOfEndlessRowsIsNotReadAndTheOthersAre) {
    // A file of 1 KB whose layer "endless" is a recursive view that never ends: the reader said
    // nothing and grew the collection until memory ran out. A view that ends reads as a table.
    const std::string dir = liteDir("gpkg-endless");
    const std::string file = dir + "endless.gpkg";
    std::string blob = gp(wkbPoint({1, 2}), 0);
    std::string hex;
    for (const char c : blob) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[static_cast<uint8_t>(c) >> 4];
        hex += digits[static_cast<uint8_t>(c) & 15];
    }
    {
        Gpkg p(file);
        p.layer("points", "fid INTEGER PRIMARY KEY, geom BLOB, name TEXT", "geom", "POINT");
        p.row("INSERT INTO points VALUES (NULL, ?, 'one')", blob);
        p.db.exec({"CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                   "SELECT i AS fid, x'" +
                       hex + "' AS geom FROM n",
                   "CREATE VIEW few AS SELECT fid, geom, name FROM points",
                   "INSERT INTO gpkg_geometry_columns VALUES ('endless', 'geom', 'POINT', 4326, 0, 0)",
                   "INSERT INTO gpkg_geometry_columns VALUES ('few', 'geom', 'POINT', 4326, 0, 0)"});
    }
    TreadGpKg r;
    r.setname(file);
    ASSERT_TRUE(r.valid());
    EXPECT_NE(r.err().find("endless"), std::string::npos) << r.err();
    ASSERT_NE(r.findTable("endless"), nullptr);
    EXPECT_TRUE(r.findTable("endless")->unbounded);
    EXPECT_EQ(r.findTable("few")->records, 1u);
    EXPECT_FALSE(r.findTable("points")->isView);
    TgobArray g;
    // The others are read, and the read says that one layer was not.
    EXPECT_FALSE(r.read(&g));
    EXPECT_NE(r.err().find("endless"), std::string::npos) << r.err();
    EXPECT_EQ(g.getcount(), 2);
    int steps = 0;
    while (r.getNext() && steps < 10) ++steps;
    EXPECT_EQ(steps, 2);
    int epsg = 0;
    TreadGpKg one;
    EXPECT_FALSE(one.readLayer(&g, epsg, file, "endless"));
    EXPECT_NE(one.err().find("endless"), std::string::npos) << one.err();
    EXPECT_TRUE(one.readLayer(&g, epsg, file, "few"));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->getdata("name"), "one");

    // The file of 1 KB as it was found, kept among the fuzz target's inputs.
    const std::string found = dir + "found.gpkg";
    std::filesystem::copy_file(std::string(KX_TEST_DATA) + "/fuzz/geopackage/view-of-endless-rows", found);
    TreadGpKg f;
    f.setname(found);
    EXPECT_NE(f.err().find("endless"), std::string::npos) << f.err();
    EXPECT_FALSE(f.read(&g));
    EXPECT_EQ(g.getcount(), 0);
}

TEST(GeoPackage, LayersWithQuotedNamesAndAGeometryColumnOfItsOwn) {
    const std::string dir = liteDir("gpkg-names");
    const std::string file = dir + "names.gpkg";
    {
        Gpkg p(file);
        p.layer("Plot's", "`O'Brien` TEXT, shape BLOB, fid INTEGER PRIMARY KEY, n REAL", "shape", "POLYGON");
        p.row("INSERT INTO `Plot's` VALUES ('first', ?, NULL, 1.5)", gp(wkbPolygon(square)));
        // A multi-polygon in the polygon layer, and a row whose ring is too short.
        p.row("INSERT INTO `Plot's` VALUES ('second, two', ?, NULL, 2)",
              gp(wkbMultiPolygon({square, squareWithHole})));
        p.row("INSERT INTO `Plot's` VALUES ('short', ?, NULL, 3)",
              gp(wkbPolygon({{{0, 0}, {1, 1}, {0, 0}}})));
        p.row("INSERT INTO `Plot's` VALUES ('broken', ?, NULL, 4)", "GP");
    }
    EXPECT_EQ(layersOf(file), std::vector<std::string>{"Plot's"});
    TreadGpKg r;
    r.setname(file);
    ASSERT_TRUE(r.valid());
    TtableRec* tr = r.getTable(0);
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(r.getTable(1), nullptr);
    EXPECT_EQ(r.getTable(-1), nullptr);
    EXPECT_EQ(tr->geomColumn, "shape");
    EXPECT_EQ(tr->records, 4u);
    ASSERT_EQ(tr->columns->getcount(), 2);
    EXPECT_EQ(tr->columns->getName(0), "O'Brien");
    EXPECT_EQ(tr->columns->getitem(1)->rawIndex, 3);
    TgobArray g;
    int epsg = 0;
    ASSERT_TRUE(r.readLayer(&g, epsg, file, "Plot's"));
    ASSERT_EQ(g.getcount(), 3);
    // The rows left out are told.
    EXPECT_NE(r.err().find(
                  "2 of 4 rows are left out: 1 without a usable geometry, 1 whose geometry cannot be read"),
              std::string::npos)
        << r.err();
    EXPECT_EQ(g.getColumns()->getcount(), 3);
    EXPECT_EQ(g.getItem(0)->xy, square);
    EXPECT_EQ(g.getItem(1)->xy, square);
    EXPECT_EQ(g.getItem(2)->xy, squareWithHole);
    EXPECT_EQ(g.getItem(2)->getdata("O'Brien"), "second, two");
    EXPECT_EQ(g.getItem(2)->getdata("n"), "2.0");
    EXPECT_FALSE(r.readLayer(&g, epsg, file, "nosuch"));
    EXPECT_FALSE(r.readLayer(&g, epsg, file, "it's'; DROP TABLE gpkg_contents; --"));
    EXPECT_TRUE(r.getTable(0) != nullptr);
}

TEST(GeoPackage, StylingColumnsBoxesAndRowByRowReading) {
    const std::string dir = liteDir("gpkg-styling");
    const std::string file = dir + "styled.gpkg";
    {
        Gpkg p(file);
        p.db.exec({"CREATE TABLE Corvath_metadata (key TEXT, value TEXT)",
                   "INSERT INTO Corvath_metadata VALUES ('version', '2'), ('data sets', '3')"});
        p.layer("roads",
                "fid INTEGER PRIMARY KEY, geom BLOB, name TEXT, kx_caption TEXT, kx_style_number INTEGER, "
                "kx_minx REAL, kx_miny REAL, kx_maxx REAL, kx_maxy REAL, minx REAL, miny REAL, maxx REAL, "
                "maxy REAL",
                "geom", "LINESTRING", {0, 10, 10, 0});
        p.row("INSERT INTO roads VALUES (NULL, ?, 'near', 'Main St', 7, 0, 0, 1, 1, 0, 0, 1, 1)",
              gp(wkbLine({{0, 0}, {1, 1}})));
        p.row("INSERT INTO roads VALUES (NULL, ?, 'far', 'Far Rd', 8, 8, 8, 9, 9, 8, 8, 9, 9)",
              gp(wkbLine({{8, 8}, {9, 9}})));
        p.layer("Place Text",
                "fid INTEGER PRIMARY KEY, geom BLOB, label TEXT, kx_rotation REAL, kx_height REAL, "
                "kx_hjustify INTEGER",
                "geom", "POINT", {0, 10, 10, 0});
        p.row("INSERT INTO `Place Text` VALUES (NULL, ?, 'here', 45, 2.5, 3)", gp(wkbPoint({2, 2}), 0));
        // A point layer far away, with a spatial index and no box columns.
        p.layer("wells", "fid INTEGER PRIMARY KEY, geom BLOB, depth INTEGER", "geom", "MULTIPOINT",
                {100, 110, 110, 100});
        p.row("INSERT INTO wells VALUES (1, ?, 30)", gp(wkbMultiPoint({{101, 101}, {102, 102}})));
        p.row("INSERT INTO wells VALUES (2, ?, 40)", gp(wkbMultiPoint({{108, 108}})));
        p.db.exec({"CREATE VIRTUAL TABLE rtree_wells_geom USING rtree(id, minx, maxx, miny, maxy)",
                   "INSERT INTO rtree_wells_geom VALUES (1, 101, 102, 101, 102), (2, 108, 108, 108, 108)"});
    }
    TreadGpKg r;
    r.setname(file);
    ASSERT_TRUE(r.valid());
    EXPECT_DOUBLE_EQ(r.version(), 2);
    EXPECT_EQ(r.datasets(), 3);
    EXPECT_EQ(r.count(), 3u);
    EXPECT_EQ(r.records(), 5u);
    EXPECT_DOUBLE_EQ(r.fmaxx, 110);
    ASSERT_TRUE(r.getTable(0)->kxColumns);
    EXPECT_EQ(r.getTable(0)->kxColumns->getcount(), 6);
    EXPECT_EQ(r.getTable(0)->columns->getcount(), 5);

    // Everything, in passes by type: lines, then points.
    TgobArray g;
    ASSERT_TRUE(r.read(&g));
    ASSERT_EQ(g.getcount(), 6);
    Tgob* road = g.getItem(0);
    EXPECT_EQ(road->obType(), 2);
    EXPECT_EQ(road->getcaption(), "Main St");
    EXPECT_EQ(road->styleNumber, 7);
    EXPECT_DOUBLE_EQ(road->x2, 1);
    EXPECT_EQ(road->getdata("name"), "near");
    // A multi-point's points, each with the row's values and layer.
    EXPECT_EQ(g.getItem(2)->obType(), 1);
    EXPECT_EQ(g.getItem(2)->groupId, 2);
    EXPECT_EQ(g.getItem(3)->getdata("depth"), "30");
    EXPECT_EQ(g.getItem(3)->xy, (TpolyXyValues{{{102, 102}}}));
    EXPECT_EQ(g.getItem(3)->groupId, 2);
    EXPECT_EQ(g.getItem(4)->getdata("depth"), "40");
    Tgob* text = g.getItem(5);
    EXPECT_EQ(text->obType(), 1);
    EXPECT_DOUBLE_EQ(text->labelRotation, 45);
    EXPECT_DOUBLE_EQ(text->textheight, 2.5);
    EXPECT_EQ(text->fHjustify, 3);

    // A box picks rows by the box columns, or by the spatial index.
    ASSERT_TRUE(r.read(&g, -1, -1, 2, 2));
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(0)->getdata("name"), "near");
    ASSERT_TRUE(r.read(&g, 100, 100, 103, 103));
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(1)->xy, (TpolyXyValues{{{102, 102}}}));
    // A box of an earlier read chooses nothing for readLayer.
    int epsg = 0;
    ASSERT_TRUE(r.readLayer(&g, epsg, file, "wells"));
    EXPECT_EQ(g.getcount(), 3);
    // Chosen layers only; with includeMultiObjects a multi-point keeps its points.
    bSet wells;
    wells.set(2);
    r.includeMultiObjects = true;
    ASSERT_TRUE(r.read(&g, wells));
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(0)->obType(), 10);
    EXPECT_EQ(g.getItem(0)->xy, (TpolyXyValues{{{101, 101}}, {{102, 102}}}));
    r.includeMultiObjects = false;
    EXPECT_FALSE(r.read(&g, 500, 500, 600, 600));

    // Row by row into an object of a collection with the chosen layers' columns.
    TgobArray holder;
    Tcolumns* columns = holder.getColumns();
    bSet tables;
    tables.set(0);
    tables.set(2);
    r.startRead(tables, columns);
    EXPECT_EQ(columns->getcount(), 6);
    Tgob* gob = holder.getItem(holder.add());
    std::vector<std::string> seen;
    while (r.getNext(gob))
        seen.push_back(gob->getdata("name") + "|" + gob->getdata("depth") + "|" +
                       std::to_string(gob->obType()) + "|" + std::to_string(gob->xy[0][0].x));
    EXPECT_EQ(seen, (std::vector<std::string>{"near||2|0.000000", "far||2|8.000000", "|30|1|101.000000",
                                              "|30|1|102.000000", "|40|1|108.000000"}));
    EXPECT_EQ(gob->getcaption(), "");

    // Plain stepping through every geometry.
    int singles = 0;
    int multis = 0;
    while (r.getNext()) {
        if (!r.pxy.empty() && r.getTable(2) == r.ftr)
            ++multis;
        else
            ++singles;
        r.pxy.clear();
    }
    EXPECT_EQ(singles, 3);
    EXPECT_EQ(multis, 2);
}
