// Any bytes, two ways. As a file: listed (gpkgLayers), examined (setname) and every layer read
// (readLayer, read, row by row and plain stepping): the file is never changed, and a layer's
// objects hold only decoded geometry. As a geometry blob through the decoders: what they accept
// lies within the blob's bytes, the single and multi decoders agree, and a refused blob leaves the
// caller's rings as they were.
#include "fuzzsupport.h"
#include "r_Data.h"
#include "r_Dra.h"
#include "r_GeoPackage.h"
#include "r_Geom.h"
#include "r_sqlite.h"

#include <cstring>

namespace {

std::string dir;

void put32(std::string& b, uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}

void putDouble(std::string& b, double d) {
    b.append(reinterpret_cast<const char*>(&d), 8);
}

// A GeoPackage blob (little-endian, a 32-byte envelope unless none) of a well-known-binary body.
std::string blob(const std::string& wkb, bool envelope = true) {
    std::string b = "GP";
    b += '\0';
    b += envelope ? '\x03' : '\x01';
    put32(b, 4326);
    for (int i = 0; envelope && i < 4; ++i) putDouble(b, i);
    return b + wkb;
}

std::string wkb(uint32_t type, const std::string& body) {
    std::string b(1, '\x01');
    put32(b, type);
    return b + body;
}

std::string ring(const Txyvalues& pts) {
    std::string b;
    put32(b, static_cast<uint32_t>(pts.size()));
    for (const xyrec& p : pts) {
        putDouble(b, p.x);
        putDouble(b, p.y);
    }
    return b;
}

const Txyvalues square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};

std::string polygon() {
    std::string body;
    put32(body, 1);
    return wkb(3, body + ring(square));
}

std::string multiPolygon() {
    std::string body;
    put32(body, 2);
    return wkb(6, body + polygon() + polygon());
}

size_t points(const TpolyXyValues& xy) {
    size_t n = 0;
    for (const Txyvalues& r : xy) n += r.size();
    return n;
}

void decodeBlob(const uint8_t* data, size_t size) {
    const TpolyXyValues marker = {{{7, 7}}};
    for (const int obType : {1, 2, 6, 10, 11, 12, 20, 200}) {
        TpolyXyValues xy = marker;
        const bool single = decodeGeom(obType, xy, data, static_cast<int>(size));
        TpolyPolyXYvalues pxy = {marker};
        const bool multi = decodeMultiGeom(obType, pxy, data, static_cast<int>(size));
        if (!multi) FUZZ_CHECK(pxy == TpolyPolyXYvalues{marker});
        if (obType >= 10 && obType <= 12) {
            FUZZ_CHECK(single && xy == marker);
            continue;
        }
        if (!single) {
            FUZZ_CHECK(xy == marker);
            continue;
        }
        // A geometry of one member, read alike by both.
        FUZZ_CHECK(multi && pxy.size() == 1 && pxy[0] == xy);
        FUZZ_CHECK(points(xy) * 16 <= size);
        for (const Txyvalues& r : xy) FUZZ_CHECK(!r.empty() && (obType != 6 || r.size() >= 4));
    }
}

void readFile(const std::string& file) {
    TStringList layers;
    FUZZ_CHECK(gpkgLayers(file, &layers));
    TreadGpKg r;
    r.setname(file);
    FUZZ_CHECK(r.count() == 0 || r.valid());
    for (int i = 0; i < layers.Count() && i < 4; ++i) {
        TgobArray g;
        int epsg = 0;
        // A layer that is not read says why.
        if (r.readLayer(&g, epsg, file, layers.Strings(i)))
            FUZZ_CHECK(g.getcount() > 0);
        else
            FUZZ_CHECK(!r.err().empty());
        for (int k = 0; k < g.getcount(); ++k) FUZZ_CHECK(g.getItem(k) && !g.getItem(k)->xy.empty());
    }
    r.setname(file);
    TgobArray g;
    r.read(&g);
    r.includeMultiObjects = true;
    r.read(&g, -10, -10, 10, 10);
    TgobArray holder;
    r.startRead(holder.getColumns());
    Tgob* gob = holder.getItem(holder.add());
    for (int n = 0; n < 1000 && r.getNext(gob); ++n) {
    }
    for (int n = 0; n < 1000 && r.getNext(); ++n) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                     {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                     {"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization},
                     {"r_GeoPackage", r_GeoPackage_initialization, r_GeoPackage_finalization}});
    dir = fuzzDir("geopackage");
    writeSeeds([](const auto& add) {
        add(blob(polygon()));
        add(blob(multiPolygon()));
        add(blob(wkb(1, std::string("\0\0\0\0\0\0\xF0?\0\0\0\0\0\0\0@", 16)), false));
        add(blob(wkb(2, ring(square))));
        const std::string file = dir + "seed.gpkg";
        std::error_code ec;
        std::filesystem::remove(file, ec);
        {
            TliteDB db;
            db.onError = [](TObject*) {};
            db.setfile(file);
            db.RawExecSQL("PRAGMA page_size = 1024");
            db.RawExecSQL("PRAGMA encoding = 'UTF-8'");
            db.RawExecSQL("PRAGMA application_id = 1196444487");
            db.RawExecSQL("PRAGMA user_version = 10200");
            db.ExecSQL(
                "CREATE TABLE gpkg_contents (table_name TEXT, data_type TEXT, min_x DOUBLE, min_y DOUBLE, "
                "max_x DOUBLE, max_y DOUBLE, srs_id INTEGER)");
            db.ExecSQL("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, "
                       "geometry_type_name TEXT, srs_id INTEGER, z TINYINT, m TINYINT)");
            db.ExecSQL("INSERT INTO gpkg_contents VALUES ('plots', 'features', 0, 0, 1, 1, 4326)");
            db.ExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('plots', 'geom', 'POLYGON', 4326, 0, 0)");
            // The same rows as a layer of mixed types, and as a view with a column of its own.
            db.ExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('mixed', 'geom', 'GEOMETRY', 4326, 0, 0)");
            db.ExecSQL("CREATE VIEW mixed AS SELECT fid, geom, upper(name) AS name FROM plots");
            db.ExecSQL("CREATE TABLE plots (fid INTEGER PRIMARY KEY, geom BLOB, name TEXT, kx_caption TEXT)");
            db.ExecSQL("CREATE TABLE Corvath_metadata (key TEXT, value TEXT)");
            db.ExecSQL("INSERT INTO Corvath_metadata VALUES ('version', '1')");
            for (const std::string& b : {blob(polygon()), blob(multiPolygon())}) {
                TMemoryStream m;
                m.Write(b.data(), static_cast<int64_t>(b.size()));
                db.ExecSQL("INSERT INTO plots VALUES (NULL, ?, 'a, b', 'c')", &m);
            }
        }
        std::string bytes;
        if (ReadFileBytes(file, bytes)) add(bytes);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeBlob(data, size);
    const std::string file = dir + "in.gpkg";
    const std::string bytes = fuzzBytes(data, size);
    writeDatabaseInput(file, bytes);
    readFile(file);
    std::string after;
    FUZZ_CHECK(ReadFileBytes(file, after));
    FUZZ_CHECK(after == bytes);
    return 0;
}
