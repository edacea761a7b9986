// The GeoPackage reader reading a whole layer into drawing objects: 250 rows of multi-polygons
// (2,000,000 points) made here, or the layer KX_BENCH_GPKG_LAYER of the file KX_BENCH_GPKG
// (tools/bench_import.sh gives the countries GeoPackage ogr2ogr makes of the shapefile tests'
// countries and times ogr2ogr reading it as well).
#include "forms.h"
#include "r_Dra.h"
#include "r_GeoPackage.h"
#include "r_Geom.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "r_sqlite.h"
#include "sysutils.h"
#include "units.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The file made here, removed at the end.
std::string madeFile;

// The bytes go in as they lie in memory, so the number takes the byte order of the machine. The
// byte-order marks written as 1 in multiPolygon hold true on a little-endian host.
void put32(std::string& b, uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}

void putDouble(std::string& b, double d) {
    b.append(reinterpret_cast<const char*>(&d), 8);
}

// A multi-polygon of members rings of points each, around (cx, cy), as a GeoPackage blob with
// an envelope (little-endian, as the writers of this machine write it).
std::string multiPolygon(double cx, double cy, int members, int points) {
    // The header takes 8 bytes, the envelope 32, the collection head 9 and each member 13 + 16 *
    // points. With 40 members of 200 points that makes 49 + 40 * 3213 = 128,569 bytes a row.
    std::string b = "GP";
    // Added as a char, because a string literal "\0" would end at once and append nothing.
    b += '\0';
    b += '\x03';
    put32(b, 4326);
    // The envelope holds both x bounds first, then both y bounds, unlike the points below, which
    // alternate x and y.
    for (const double d : {cx - 1, cx + 1, cy - 1, cy + 1}) putDouble(b, d);
    b += '\x01';
    put32(b, 6);
    put32(b, static_cast<uint32_t>(members));
    for (int m = 0; m < members; ++m) {
        b += '\x01';
        put32(b, 3);
        put32(b, 1);
        put32(b, static_cast<uint32_t>(points));
        for (int k = 0; k < points; ++k) {
            // The modulo brings the last point back to angle 0, so the ring closes on exactly its
            // first point: with 200 points, k = 199 gives 0 again. It needs points to be at least
            // 2, or it divides by zero.
            const double a = 2 * M_PI * (k % (points - 1)) / (points - 1);
            putDouble(b, cx + (m + 1) * 0.01 * std::cos(a));
            putDouble(b, cy + (m + 1) * 0.01 * std::sin(a));
        }
    }
    return b;
}

// The path is kept in a static, so later calls return it without building again. A file given by
// the environment leaves madeFile empty, which keeps main from deleting it.
std::string layerFile() {
    static std::string file;
    if (!file.empty()) return file;
    if (const char* given = std::getenv("KX_BENCH_GPKG"); given && *given) return file = given;
    file = madeFile = "/tmp/kxbench-gpkg-" + std::to_string(::getpid()) + ".gpkg";
    // A file left under the same process id would already hold these tables, and CREATE TABLE
    // would fail on them.
    std::remove(file.c_str());
    TliteDB db;
    db.setfile(file);
    // SQLite fixes the text encoding once the database has content, so this comes before the first
    // table.
    db.RawExecSQL("PRAGMA encoding = 'UTF-8'");
    db.RawExecSQL("PRAGMA application_id = 1196444487");
    db.ExecSQL("CREATE TABLE gpkg_contents (table_name TEXT, data_type TEXT, min_x DOUBLE, min_y DOUBLE, "
               "max_x DOUBLE, max_y DOUBLE, srs_id INTEGER)");
    db.ExecSQL(
        "CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, geometry_type_name TEXT, "
        "srs_id INTEGER, z TINYINT, m TINYINT)");
    db.ExecSQL("INSERT INTO gpkg_contents VALUES ('countries', 'features', -180, -90, 180, 90, 4326)");
    db.ExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('countries', 'geom', 'MULTIPOLYGON', 4326, 0, 0)");
    db.ExecSQL("CREATE TABLE countries (fid INTEGER PRIMARY KEY, geom BLOB, name TEXT, code TEXT)");
    db.beginUpdate();
    for (int i = 0; i < 250; ++i) {
        TMemoryStream m;
        // Centres step by 1.3 both ways; y starts over every 120 rows. Row 119 lies at y = 74.7,
        // row 120 at -80 again, and the last x is 153.7, all within the extent declared above.
        const std::string blob = multiPolygon(-170 + i * 1.3, -80 + (i % 120) * 1.3, 40, 200);
        m.Write(blob.data(), static_cast<int64_t>(blob.size()));
        // The NULL key lets SQLite number the rows itself. The blob is bound to the question mark,
        // while the texts are safe to join in since they hold no quotes.
        db.ExecSQL("INSERT INTO countries VALUES (NULL, ?, 'country " + std::to_string(i) + "', 'C" +
                       std::to_string(i) + "')",
                   &m);
    }
    db.endUpdate();
    return file;
}

std::string layerName() {
    if (const char* given = std::getenv("KX_BENCH_GPKG_LAYER"); given && *given) return given;
    return "countries";
}

void BM_GpkgReadLayer(benchmark::State& state) {
    // Fetched ahead of the loop, so making the file stays out of the measured time.
    const std::string file = layerFile();
    int64_t rows = 0;
    for (auto _ : state) {
        TreadGpKg r;
        TgobArray g;
        int epsg = 0;
        r.readLayer(&g, epsg, file, layerName());
        // Summed over the passes, since SetItemsProcessed wants the total for the whole run.
        rows += g.getcount();
        benchmark::DoNotOptimize(g.getcount());
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_GpkgReadLayer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        {"r_Geom", r_Geom_initialization, r_Geom_finalization},
        {"r_Dra", r_Dra_initialization, r_Dra_finalization},
        {"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization},
        {"r_GeoPackage", r_GeoPackage_initialization, r_GeoPackage_finalization},
    });
    os = new Tos();
    os->discardchanges = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when the file was given or when a filter kept the benchmark from running; then there
    // is nothing to remove.
    if (!madeFile.empty()) std::remove(madeFile.c_str());
    finalizeUnits();
    return 0;
}
