/*
 * Decodes GeoPackage geometry blobs and reads the layers of such a file, which is a SQLite
 * database, into graphic objects. A blob passes through readBlob and keepUsable, so the readers
 * build objects from checked, non-empty members alone. setname lists the layers with their
 * extents, row counts and columns; read then fills an array from them, while startRead and getNext
 * hand out one object per call. readLayer loads one named layer without that list. The row readers
 * share one open statement, opened by openLayer and ended by closeLayer, and one budget of SQLite
 * steps that stops views without end.
 */
#include "r_GeoPackage.h"

#include "r_Data.h"
#include "r_readers.h"
#include "r_Dra.h"
#include "r_sqlite.h"
#include "r_sqlite_internal.h"
#include "sysutils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// ---- geometry blobs ----

// Reads numbers of a blob; every read checks the bytes left.
class TblobReader {
  public:
    // The bytes are borrowed, not copied, so a reader must not outlive the blob it was made on.
    TblobReader(const uint8_t* p, size_t n) : p(p), n(n) {}
    // Cannot wrap below zero, because pos moves on only after the bytes it passes were checked
    // against this value.
    [[nodiscard]] size_t left() const { return n - pos; }
    bool byte(uint8_t& v) {
        if (left() < 1) return false;
        v = p[pos++];
        return true;
    }
    bool u32(bool little, uint32_t& v) {
        if (left() < 4) return false;
        // Numbers in a blob stand at odd addresses, so they are copied out rather than read
        // through a cast pointer.
        std::memcpy(&v, p + pos, 4);
        if (little != (std::endian::native == std::endian::little)) v = __builtin_bswap32(v);
        pos += 4;
        return true;
    }
    bool f64(bool little, double& v) {
        if (left() < 8) return false;
        uint64_t bits = 0;
        std::memcpy(&bits, p + pos, 8);
        // The bytes are swapped while they are still an integer; a double is formed only once they
        // are in the machine's order.
        if (little != (std::endian::native == std::endian::little)) bits = __builtin_bswap64(bits);
        std::memcpy(&v, &bits, 8);
        pos += 8;
        return true;
    }
    bool skip(size_t k) {
        if (left() < k) return false;
        pos += k;
        return true;
    }
    // Open to readPoints, which copies whole runs of points from p + pos and moves pos itself.
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
};

// A geometry as read: its well-known-binary type (1 point, 2 line, 3 polygon, 4-6 their multi
// forms) and its members, each as rings (a point as one ring of one point, a line as one chain).
struct Tgeometry {
    // The type without its Z and M marks, 1 to 6 once readType has accepted it. A multi-geometry
    // keeps 4 to 6 here, while its members were checked to be of base - 3.
    int base = 0;
    bool multi = false;
    TpolyPolyXYvalues members;
};

// 1 points, 2 lines, 3 polygons.
int familyOf(int base) {
    // Types three apart share a family: 2 (line) and 5 (multi-line) both give 2, since (5 - 1) % 3
    // + 1 = 2. A type outside 1 to 6 gives 0, which matches no family asked for.
    return base >= 1 && base <= 6 ? (base - 1) % 3 + 1 : 0;
}

// The byte order and type of a well-known-binary geometry (ISO codes with Z and M by the
// thousands, or the extended flags), its coordinates per point and an SRID skipped.
bool readType(TblobReader& r, bool& little, int& base, int& dims) {
    uint8_t order = 0;
    uint32_t t = 0;
    // The order byte is 0 for big-endian and 1 for little-endian; another value means these bytes
    // are no geometry.
    if (!r.byte(order) || order > 1) return false;
    little = order == 1;
    if (!r.u32(little, t)) return false;
    bool hasZ = (t & 0x80000000u) != 0;
    bool hasM = (t & 0x40000000u) != 0;
    const bool hasSrid = (t & 0x20000000u) != 0;
    // The flags are taken off before the thousands are looked at, else a flagged type would count
    // as a huge ISO code. 0x80000003 becomes type 3 with Z.
    t &= 0x0FFFFFFFu;
    if (t >= 1000) {
        // ISO code 3006 gives iso 3, so both Z and M, and leaves type 6: a multi-polygon of four
        // numbers a point.
        const uint32_t iso = t / 1000;
        if (iso > 3) return false;
        hasZ = hasZ || iso == 1 || iso == 3;
        hasM = hasM || iso == 2 || iso == 3;
        t %= 1000;
    }
    // The SRID stands between the type and the coordinates; left in place, its four bytes would be
    // read as a count or as part of a coordinate.
    if (hasSrid && !r.skip(4)) return false;
    base = static_cast<int>(t);
    dims = 2 + (hasZ ? 1 : 0) + (hasM ? 1 : 0);
    return base >= 1 && base <= 6;
}

// Reads a count and that many points, keeping x and y and passing over Z and M. A count of 0
// succeeds with no points; keepUsable sorts such members out later.
bool readPoints(TblobReader& r, bool little, int dims, Txyvalues& points) {
    uint32_t count = 0;
    if (!r.u32(little, count)) return false;
    const size_t pointSize = static_cast<size_t>(dims) * 8;
    // Checked before the resize, so a damaged count cannot ask for gigabytes. Dividing the bytes
    // left avoids the overflow a product could have: with 50 bytes left and 24 a point, at most 2
    // points are accepted.
    if (count > r.left() / pointSize) return false;
    points.resize(count);
    if (dims == 2 && little == (std::endian::native == std::endian::little)) {
        // Two doubles a point, in the order of xyrec.
        static_assert(sizeof(xyrec) == 16);
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (count > 0) std::memcpy(static_cast<void*>(points.data()), r.p + r.pos, count * pointSize);
        // The block copy went past the checked reads, so the position is moved here by hand.
        r.pos += count * pointSize;
    } else {
        for (xyrec& p : points)
            if (!r.f64(little, p.x) || !r.f64(little, p.y) || !r.skip(pointSize - 16)) return false;
    }
    // A coordinate that is no finite number makes no geometry.
    return std::all_of(points.begin(), points.end(),
                       [](const xyrec& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// The body of one single geometry; an empty point (not-a-number coordinates) gives no ring.
bool readBody(TblobReader& r, bool little, int base, int dims, TpolyXyValues& geometry) {
    // The result is built anew from here, and a false return can leave it half filled; callers
    // must then drop it.
    geometry.clear();
    if (base == 1) {
        xyrec p;
        if (!r.f64(little, p.x) || !r.f64(little, p.y) || !r.skip(static_cast<size_t>(dims - 2) * 8))
            return false;
        // Not-a-number coordinates are how a GeoPackage writes an empty point.
        if (std::isnan(p.x) && std::isnan(p.y)) return true;
        // Reached with one coordinate not a number or with an infinite one: that is a broken
        // point, not an empty one.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        geometry.push_back({p});
        return true;
    }
    if (base == 2) {
        // A line without points still leaves one empty chain here, which keepUsable takes for no
        // geometry.
        geometry.emplace_back();
        return readPoints(r, little, dims, geometry.back());
    }
    uint32_t rings = 0;
    // Each ring needs at least the four bytes of its own count, which bounds the resize below by
    // the size of the blob.
    if (!r.u32(little, rings) || rings > r.left() / 4) return false;
    geometry.resize(rings);
    for (Txyvalues& ring : geometry)
        if (!readPoints(r, little, dims, ring)) return false;
    return true;
}

// The GeoPackage header (magic "GP", version, flags: bit 0 byte order of the header, bits 1-3 the
// envelope's kind, bit 4 an empty geometry; then the SRS id and the envelope), then the geometry.
// False for a blob that breaks the format and for an empty geometry.
bool readBlob(const void* blob, int size, Tgeometry& g) {
    // The fixed header takes 8 bytes: two of magic, version, flags and four of SRS id. The version
    // and the SRS id are not looked at.
    if (!blob || size < 8) return false;
    const uint8_t* p = static_cast<const uint8_t*>(blob);
    if (p[0] != 'G' || p[1] != 'P') return false;
    const uint8_t flags = p[3];
    // The envelope's bytes by its kind: 4, 6, 6 or 8 doubles. Kinds 5 to 7 are turned away before
    // their entries could be used.
    static constexpr size_t envelopeSizes[8] = {0, 32, 48, 48, 64, 0, 0, 0};
    // Flags 0x03 give kind 1, an envelope of 32 bytes, so the geometry starts at byte 8 + 32 = 40.
    // Bit 0 is not needed, as the header's numbers are skipped and the geometry names its own byte
    // order.
    const int envelope = (flags >> 1) & 7;
    if (envelope > 4 || (flags & 0x10) != 0) return false;
    TblobReader r(p, static_cast<size_t>(size));
    if (!r.skip(8 + envelopeSizes[envelope])) return false;
    bool little = true;
    int dims = 2;
    if (!readType(r, little, g.base, dims)) return false;
    g.members.clear();
    g.multi = g.base > 3;
    // A single geometry is stored as a list of one member, so later steps treat single and multi
    // alike.
    if (!g.multi) {
        g.members.emplace_back();
        return readBody(r, little, g.base, dims, g.members.back());
    }
    uint32_t count = 0;
    // A member takes at least its byte order, type and one count.
    if (!r.u32(little, count) || count > r.left() / 9) return false;
    g.members.resize(count);
    // Every member carries its own byte order and type, and may differ from the whole in its order
    // and dimensions. Its base type must fit, though: a multi-polygon (6) takes only polygons (3).
    for (TpolyXyValues& member : g.members) {
        bool memberLittle = true;
        int memberBase = 0;
        int memberDims = 2;
        if (!readType(r, memberLittle, memberBase, memberDims) || memberBase != g.base - 3) return false;
        if (!readBody(r, memberLittle, memberBase, memberDims, member)) return false;
    }
    return true;
}

// The members that hold a geometry: a point, a line of some points, a polygon whose outer ring
// has four points or more (its rings of fewer than four points dropped).
void keepUsable(Tgeometry& g) {
    // Lines and points are judged by their first ring alone and need just one point there; only
    // polygons have the limit of four.
    const int family = familyOf(g.base);
    // Mostly every member is usable as it is: then nothing is moved or made.
    const bool usable = std::all_of(g.members.begin(), g.members.end(), [family](const TpolyXyValues& m) {
        if (m.empty() || m[0].empty()) return false;
        return family != 3 ||
               std::all_of(m.begin(), m.end(), [](const Txyvalues& ring) { return ring.size() >= 4; });
    });
    // The list can still be empty here, as for a multi-geometry of no members, so callers check
    // for that themselves.
    if (usable) return;
    TpolyPolyXYvalues kept;
    kept.reserve(g.members.size());
    for (TpolyXyValues& member : g.members) {
        if (member.empty()) continue;
        if (family == 3) {
            // The whole member goes with its outer ring. If only the ring were dropped, the first
            // hole would move to the front and be taken for the outline.
            if (member[0].size() < 4) continue;
            TpolyXyValues rings;
            rings.reserve(member.size());
            for (Txyvalues& ring : member)
                if (ring.size() >= 4) rings.push_back(std::move(ring));
            kept.push_back(std::move(rings));
        } else if (!member[0].empty()) {
            kept.push_back(std::move(member));
        }
    }
    g.members = std::move(kept);
}

// The geometry family an object type asks for: 1 points, 2 lines, 3 polygons, 0 none.
int familyOfType(int obType) {
    // Several object types share a family, so a blob is checked against the kind of shape and not
    // against the exact type.
    switch (obType) {
    case 1:
    case 10:
    case 20:
        return 1;
    case 2:
    case 11:
    case 200:
    case 201:
        return 2;
    case 6:
    case 12:
        return 3;
    default:
        return 0;
    }
}

// The usable members of a blob of the family asked for; false when there are none.
bool decodeMembers(int family, const void* blob, int size, Tgeometry& g) {
    // A multi-geometry passes for its single family too: types 3 and 6 are both family 3. The
    // caller decides how many members it takes.
    if (!readBlob(blob, size, g) || familyOf(g.base) != family) return false;
    keepUsable(g);
    return !g.members.empty();
}

// What a row's geometry gave: usable members, none (NULL, an empty geometry, no member left), or
// a blob that breaks the format or holds a kind that is not read (a collection).
enum class Tfound { geometry, none, broken };

// The usable members of a blob of any family, each row by its own geometry type.
Tfound decodeRow(const void* blob, int size, Tgeometry& g) {
    if (!blob || size <= 0) return Tfound::none;
    const auto* p = static_cast<const uint8_t*>(blob);
    // Looked at before readBlob, which returns false for an empty geometry as well; the row would
    // otherwise count as broken. The size test covers the flags byte at p[3].
    if (size >= 4 && p[0] == 'G' && p[1] == 'P' && (p[3] & 0x10) != 0) return Tfound::none;
    if (!readBlob(blob, size, g)) return Tfound::broken;
    keepUsable(g);
    // A blob that was read well but lost all members in keepUsable counts as a row without
    // geometry, not as a broken one.
    return g.members.empty() ? Tfound::none : Tfound::geometry;
}

// The library's steps are counted in strides of this many.
constexpr int stepStride = 1000;

// SQLite calls this after every stepStride steps, and a result other than 0 interrupts the running
// statement. A budget of 20000000 lasts until the 20000th call. Once spent it stays spent, so
// later statements are stopped as well until the budget is renewed.
int spendSteps(void* self) {
    auto* b = static_cast<TreadGpKg::TstepBudget*>(self);
    b->left -= stepStride;
    if (b->left > 0) return 0;
    b->spent = true;
    return 1;
}

// The layer code of a "GEOMETRY" layer: any of the types, each row read by its own.
constexpr int anyType = 7;

// The single object type of a family: 1 point, 2 line, 6 polygon.
int singleType(int family) {
    return family == 1 ? 1 : family == 2 ? 2 : 6;
}

// The multi object type of a family: 10, 11, 12.
int multiType(int family) {
    return family == 1 ? 10 : family == 2 ? 11 : 12;
}

// A multi-point or multi-line object keeps its members as its parts.
TpolyXyValues flattened(const TpolyPolyXYvalues& members) {
    // Joining loses nothing for points and lines, whose members hold one ring each. Polygons must
    // not come here: their holes could no longer be told from outlines.
    TpolyXyValues parts;
    for (const TpolyXyValues& m : members) parts.insert(parts.end(), m.begin(), m.end());
    return parts;
}

} // namespace

// ---- geometry blobs ----

bool decodeGeom(int obType, TpolyXyValues& xy, const void* blob, int size) {
    // Gives the one member of a single object's blob. When false is returned, xy is as it was
    // before.
    const int family = familyOfType(obType);
    // For these types true means only that nothing was decoded and xy left alone; the multi types
    // are decoded by decodeMultiGeom.
    if (family == 0 || obType == 10 || obType == 11 || obType == 12) return true;
    Tgeometry g;
    // A multi-geometry of exactly one usable member is accepted as a single one: a multi-line of
    // one line suits type 2, one of two lines does not.
    if (!decodeMembers(family, blob, size, g) || g.members.size() != 1) return false;
    xy = std::move(g.members[0]);
    return true;
}

bool decodeGeom(int obType, TpolyXyValues& xy, TMemoryStream* mem) {
    if (!mem) return false;
    // The size is cut to what an int holds; a blob shortened by that fails the checks on the bytes
    // left instead of being read past its end.
    return decodeGeom(obType, xy, mem->Memory(), static_cast<int>(std::min<int64_t>(mem->Size(), INT32_MAX)));
}

// Takes single and multi blobs of the family alike. A type without a family gives false, since a
// blob that was read is of family 1 to 3; pxy is then unchanged.
bool decodeMultiGeom(int obType, TpolyPolyXYvalues& pxy, const void* blob, int size) {
    Tgeometry g;
    if (!decodeMembers(familyOfType(obType), blob, size, g)) return false;
    pxy = std::move(g.members);
    return true;
}

bool decodeMultiGeom(int obType, TpolyPolyXYvalues& pxy, TMemoryStream* mem) {
    if (!mem) return false;
    return decodeMultiGeom(obType, pxy, mem->Memory(),
                           static_cast<int>(std::min<int64_t>(mem->Size(), INT32_MAX)));
}

// ---- listing layers ----

bool gpkgLayers(const std::string& filename, TStrings* list) {
    // False is kept for a missing list or file and leaves the list untouched. A file that is no
    // GeoPackage empties the list and gives true, so true with no names means a file without
    // layers.
    if (!list || !os->FileExists(filename)) return false;
    list->Clear();
    TliteDB db;
    // Errors are dropped here: a caller that only lists names sees fewer of them and gets no
    // message.
    db.onError = [](TObject*) {};
    // A file that is no database is not opened at all.
    if (!r_sqlite::q || !r_sqlite::q->isSQLite(filename)) return true;
    db.setfile(filename);
    if (!db.valid() || !db.db()) return true;
    // The list may be a view of endless rows: it is read within a budget of steps, as the reader's
    // statements are, and no value is longer than the file could hold.
    const int64_t bytes = std::max<int64_t>(FileSizeByName(filename), 0);
    TreadGpKg::TstepBudget budget;
    budget.left = std::max<int64_t>(20000000, 200 * bytes);
    // The limit is no lower than 1 MiB, so the ordinary statements on a tiny file still work, and
    // no higher than the int parameter can take.
    r_sqlite::q->SQLite3_Limit(db.db(), r_sqlApi::SQLITE_LIMIT_LENGTH,
                               static_cast<int>(std::clamp<int64_t>(bytes, 1 << 20, INT32_MAX)));
    r_sqlite::q->SQLite3_ProgressHandler(db.db(), stepStride, &spendSteps, &budget);
    if (!db.tableExists("gpkg_geometry_columns")) return true;
    // The layer's name is the first column of this table. When the budget ends the loop, the names
    // read so far stay in the list.
    sqlite3_stmt* stmt = db.start("SELECT * FROM `gpkg_geometry_columns`");
    while (db.getnext(stmt)) list->Add(db.getstr(stmt, 0));
    db.finish(stmt);
    return true;
}

// ==== TtableRec ====

TtableRec::TtableRec() : columns(std::make_unique<Tcolumns>()) {}

TtableRec::~TtableRec() = default;

// ==== TreadGpKg ====

TreadGpKg::TreadGpKg()
    : fcolnames(std::make_unique<TStringList>()), db(std::make_unique<TliteDB>()),
      geomTables(std::make_unique<TStringList>(true)) {
    // The reader's own reports: a damaged file tells what failed in err and the log, no box.
    db->onError = [this](TObject*) {
        seterr(db->errorText);
        log(db->errorText);
    };
}

TreadGpKg::~TreadGpKg() {
    // The statement is finished while db is still there; the members are destroyed only after this
    // body.
    closeLayer();
}

bool TreadGpKg::isSQLiteFile(const std::string& filename) const {
    // Also false when the SQLite library is not at hand, so callers turn the file away before they
    // touch the library.
    return r_sqlite::q && r_sqlite::q->isSQLite(filename);
}

// The file is someone else's: every statement on it runs within a budget of the library's steps
// (a view may compute without end), and no value it makes may be longer than the file could hold
// (a view may make one of any size from a few bytes).
bool TreadGpKg::openFile(const std::string& filename) {
    // An open statement belongs to the connection that setfile may replace, so it is ended first.
    closeLayer();
    // The connection is kept when the same file is asked for again.
    if (!db->valid() || db->database() != filename) db->setfile(filename);
    if (!db->valid() || !db->db()) return false;
    // Must be known before newBudget below, which works out the budget from it.
    fileBytes = std::max<int64_t>(FileSizeByName(filename), 0);
    r_sqlite::q->SQLite3_Limit(db->db(), r_sqlApi::SQLITE_LIMIT_LENGTH,
                               static_cast<int>(std::clamp<int64_t>(fileBytes, 1 << 20, INT32_MAX)));
    // The handler keeps the address of budget, so newBudget can refill it in place without
    // registering again.
    r_sqlite::q->SQLite3_ProgressHandler(db->db(), stepStride, &spendSteps, &budget);
    newBudget();
    return true;
}

// A read of the whole file takes a few steps a byte; a budget many times over that ends only what
// no file of this size can hold.
void TreadGpKg::newBudget() {
    // The floor of 20000000 steps holds for files up to 100000 bytes; a file of 1000000 bytes gets
    // 200000000.
    budget.left = std::max<int64_t>(20000000, 200 * fileBytes);
    budget.spent = false;
}

// Tells whether getnext stopped because the rows were done or because something failed. It reads
// the result of the last getnext and the connection's message, so it must be called before the
// statement is closed or another one is run.
bool TreadGpKg::rowsEnded(const std::string& op, const std::string& layer, int64_t rows) {
    if (db->lastGetNext == r_sqlApi::SQLITE_DONE) return true;
    const char* m = r_sqlite::q->SQLite3_ErrMsg(db->db());
    // The budget is asked first: for a statement it stopped, the library would only report an
    // interruption and not the reason.
    const std::string why = budget.spent ? std::string("it takes more work than a file of its size can hold")
                            : m && *m    ? std::string(m)
                                         : r_sqlApi::errorText(db->lastGetNext);
    seterr(op + ": layer " + layer + ": the rows end after " + std::to_string(rows) + ": " + why);
    log(err());
    return false;
}

void TreadGpKg::tellLeftOut(const std::string& op, const std::string& layer, int64_t rows, int64_t none,
                            int64_t broken) {
    // Leaves err as it is when no row was dropped, so an earlier message survives.
    if (none + broken == 0) return;
    std::string what;
    if (none > 0) what = std::to_string(none) + " without a usable geometry";
    if (broken > 0)
        what += (what.empty() ? "" : ", ") + std::to_string(broken) + " whose geometry cannot be read";
    // With 10 rows, 2 of them empty and 1 broken, the message says that 3 of 10 rows are left out
    // and then gives both counts.
    seterr(op + ": layer " + layer + ": " + std::to_string(none + broken) + " of " + std::to_string(rows) +
           " rows are left out: " + what);
    log(err());
}

void TreadGpKg::clearLayers() {
    closeLayer();
    geomTables->Clear();
    fcount = 0;
    frecords = 0;
    fvalid = false;
    major = minor = 0;
    fversion = 0;
    fdatasets = 1;
    withRtree = false;
    fminx = fminy = fmaxx = fmaxy = 0;
}

// ---- the file ----

void TreadGpKg::setname(const std::string& value) {
    fname = value;
    frecords = 0;
    if (!os->FileExists(value)) return;
    clearLayers();
    seterr("");
    if (!isSQLiteFile(value)) {
        seterr("setname: " + value + " is no GeoPackage: it is no SQLite database");
        return;
    }
    if (!openFile(value)) {
        seterr("setname: " + value + " is no GeoPackage: it cannot be opened as a database");
        return;
    }
    // Stays 0 when the text is no number, which matches neither of the ids accepted below.
    int appId = 0;
    os->StrToInt(db->getstr("PRAGMA application_id"), appId);
    // "GPKG" (GeoPackage 1.2 and later) or "GP10" (1.0).
    if (appId != 0x47504B47 && appId != 0x47503130) {
        seterr("setname: " + value + " is no GeoPackage: its application id is " + std::to_string(appId));
        return;
    }
    if (appId == 0x47503130) {
        major = 1;
    } else {
        int v = 0;
        os->StrToInt(db->getstr("PRAGMA user_version"), v);
        // A user_version of 10300 gives major 1 and minor 3.
        major = v / 10000;
        minor = (v % 10000) / 100;
    }
    if (!db->tableExists("gpkg_geometry_columns")) {
        seterr("setname: " + value + " is no GeoPackage: it has no table gpkg_geometry_columns");
        return;
    }
    // Set only after the checks above have passed; each early return leaves the reader invalid
    // with the reason in err.
    fvalid = true;

    // Without this table fversion stays 0, and read then computes the bounds of each object
    // instead of taking them and the styling from the kx_ columns.
    if (db->tableExists("Corvath_metadata")) {
        double v = 0;
        os->StrToDoubleUK(db->getstr("SELECT `value` FROM `Corvath_metadata` WHERE `key` = 'version'"), v);
        // The table alone makes the version at least 1: a missing, unreadable or negative value
        // counts as 1.
        fversion = v > 0 ? v : 1;
        int sets = 0;
        os->StrToInt(db->getstr("SELECT `value` FROM `Corvath_metadata` WHERE `key` = 'data sets'"), sets);
        fdatasets = std::max(sets, 1);
    }
    if (db->tableExists("gpkg_contents")) {
        sqlite3_stmt* s =
            db->start("SELECT min(min_x), min(min_y), max(max_x), max(max_y) FROM `gpkg_contents`");
        if (db->getnext(s)) {
            fminx = db->getdouble(s, 0);
            fminy = db->getdouble(s, 1);
            fmaxx = db->getdouble(s, 2);
            fmaxy = db->getdouble(s, 3);
        }
        db->finish(s);
    }

    sqlite3_stmt* s = db->start("SELECT * FROM `gpkg_geometry_columns`");
    // The columns are taken by position (table, geometry column, type, SRS id), so a table with
    // fewer than four is not read.
    if (db->ColumnCount(s) >= 4)
        while (db->getnext(s)) {
            auto tr = std::make_unique<TtableRec>();
            tr->gpkg = this;
            tr->name = db->getstr(s, 0);
            tr->geomColumn = db->getstr(s, 1);
            tr->rawObtype = geomType(db->getstr(s, 2));
            // rawObtype keeps the declared type and steers the reading; obType holds the single
            // type of the same shape. A mixed layer stays 7 in both, and a type that is not read
            // stays 0.
            tr->obType = tr->rawObtype == 10   ? 1
                         : tr->rawObtype == 11 ? 2
                         : tr->rawObtype == 12 ? 6
                                               : tr->rawObtype;
            if (tr->rawObtype == 1 && tr->name.find("Text") != std::string::npos) tr->obType = 20;
            tr->epsg = db->getint(s, 3);
            // Copied out first, because tr no longer leads to the record once release has handed
            // it to the list.
            const std::string name = tr->name;
            geomTables->AddObject(name, tr.release());
        }
    db->finish(s);
    fcount = static_cast<uint32_t>(geomTables->Count());

    const bool contents = db->tableExists("gpkg_contents");
    for (int i = 0; i < geomTables->Count(); ++i) {
        TtableRec* tr = getTable(i);
        // Judged by the first layer alone and for a geometry column named geom; rowCondition looks
        // up each layer's own index by its real column name.
        if (i == 0) withRtree = db->tableExists("rtree_" + tr->name + "_geom");
        countRows(tr);
        frecords += tr->records;
        if (contents) {
            s = db->start("SELECT min_x, min_y, max_x, max_y FROM `gpkg_contents` WHERE table_name = " +
                          r_sqlite::q->q(tr->name));
            if (db->getnext(s)) {
                tr->x1 = db->getdouble(s, 0);
                tr->y1 = db->getdouble(s, 1);
                tr->x2 = db->getdouble(s, 2);
                tr->y2 = db->getdouble(s, 3);
            }
            db->finish(s);
        }
        // The attribute columns: all but the feature id (the integer key) and the geometry.
        const std::string key = db->getPrimaryCol(tr->name);
        TStringList names;
        names.Assign(*db->columnNames(tr->name));
        for (int c = 0; c < names.Count(); ++c) {
            const std::string& name = names.Strings(c);
            // Without a key column the feature id cannot be told apart, and then only the geometry
            // is left out.
            if (SameText(name, tr->geomColumn) || (!key.empty() && SameText(name, key))) continue;
            Tcolumn* column = nullptr;
            if (name.compare(0, 3, "kx_") == 0) {
                // Made at the first kx_ column, so kxColumns is null for a layer without styling
                // columns.
                if (!tr->kxColumns) tr->kxColumns = std::make_unique<Tcolumns>();
                column = tr->kxColumns->Add(static_cast<int>(names.Ids(c)), name);
            } else {
                column = tr->columns->Add(static_cast<int>(names.Ids(c)), name);
            }
            // Counts the skipped columns too: in a table of fid, geom and name, the column name
            // gets rawIndex 2.
            column->rawIndex = c;
        }
    }
}

void TreadGpKg::countRows(TtableRec* tr) {
    tr->isView =
        LowerCase(db->getstr("SELECT type FROM sqlite_master WHERE name = " + r_sqlite::q->q(tr->name) +
                             " COLLATE NOCASE")) == "view";
    tr->unbounded = false;
    if (!tr->isView) {
        // A negative count is stored as 0 rows, since the field is unsigned.
        tr->records = static_cast<uint32_t>(std::max(db->GetRowCount(tr->name), 0));
        return;
    }
    // A view's rows are made as they are read, and a recursive one never ends: its count gets a
    // budget of its own, as many steps as a scan of a table filling the whole file would take many
    // times over.
    const TstepBudget outer = budget;
    newBudget();
    sqlite3_stmt* s = db->start("SELECT count(*) FROM " + r_sqlite::q->bq(tr->name));
    int64_t n = 0;
    if (db->getnext(s)) n = static_cast<int64_t>(db->getdouble(s, 0));
    db->finish(s);
    // Must be read before the outer budget is restored, which overwrites the mark.
    const bool spent = budget.spent;
    budget = outer;
    tr->records = static_cast<uint32_t>(std::clamp<int64_t>(n, 0, UINT32_MAX));
    if (spent) {
        // This mark makes openLayer and readLayer refuse the view; the zero count keeps it out of
        // the file's total.
        tr->unbounded = true;
        tr->records = 0;
        seterr("setname: layer " + tr->name + " is a view whose rows do not end: it is not read");
        log(err());
    }
}

// Compares exact upper-case names. A name not listed, such as GEOMETRYCOLLECTION, gives 0, which
// marks a layer that is listed but not read.
int TreadGpKg::geomType(const std::string& name) {
    if (name == "POINT") return 1;
    if (name == "LINESTRING") return 2;
    if (name == "POLYGON") return 6;
    if (name == "MULTIPOINT") return 10;
    if (name == "MULTILINESTRING") return 11;
    if (name == "MULTIPOLYGON") return 12;
    if (name == "GEOMETRY") return anyType;
    return 0;
}

TtableRec* TreadGpKg::getTable(int index) {
    if (index < 0 || index >= geomTables->Count()) return nullptr;
    auto* tr = static_cast<TtableRec*>(geomTables->Objects(index));
    // The name in the list is the one that counts; the record's copy is brought in line at each
    // access.
    if (tr) tr->name = geomTables->Strings(index);
    return tr;
}

TtableRec* TreadGpKg::findTable(const std::string& name) {
    // A name not in the list has index -1, which getTable turns into nullptr.
    return getTable(geomTables->IndexOf(name));
}

int TreadGpKg::getEpsg(int index) {
    const TtableRec* tr = getTable(index);
    return tr ? tr->epsg : 0;
}

// ---- reading rows ----

std::string TreadGpKg::rowCondition(TtableRec* tr) {
    // An empty condition means that the layer is read without a filter on its rows.
    if (!withBox) return {};
    // Box columns in the layer itself are preferred over the index. Their test is strict, so for a
    // box from x 0 to 10 a row whose minx is 10 is left out, while the index below would let it
    // in.
    if (db->columnExists(tr->name, "minx") && db->columnExists(tr->name, "miny") &&
        db->columnExists(tr->name, "maxx") && db->columnExists(tr->name, "maxy"))
        return "minx<" + r_sqlite_internal::realLiteral(bx2) + " AND miny<" + r_sqlite_internal::realLiteral(by2) + " AND maxx>" + r_sqlite_internal::realLiteral(bx1) + " AND maxy>" +
               r_sqlite_internal::realLiteral(by1);
    // The layer's spatial index, when it has one.
    const std::string rtree = "rtree_" + tr->name + "_" + tr->geomColumn;
    const std::string key = db->getPrimaryCol(tr->name);
    // The index lists rows by their integer key, so it is of use only when the layer has a key
    // column to compare with.
    if (!key.empty() && db->tableExists(rtree))
        return r_sqlite::q->bq(key) + " IN (SELECT id FROM " + r_sqlite::q->bq(rtree) +
               " WHERE minx <= " + r_sqlite_internal::realLiteral(bx2) + " AND maxx >= " + r_sqlite_internal::realLiteral(bx1) + " AND miny <= " + r_sqlite_internal::realLiteral(by2) +
               " AND maxy >= " + r_sqlite_internal::realLiteral(by1) + ")";
    // With neither box columns nor an index, all rows of the layer are read, those outside the box
    // too; only whole layers are then sorted out, by inView.
    return {};
}

// On success stmt stands before the first row and geomCol is known. The columns text goes into the
// statement as it is, so names in it must be quoted already; inBox false ignores a box left from
// an earlier read.
bool TreadGpKg::openLayer(TtableRec* tr, const std::string& columns, bool inBox) {
    closeLayer();
    if (tr->unbounded) {
        seterr("layer " + tr->name + " is a view whose rows do not end: it is not read");
        return false;
    }
    if (tr->rawObtype <= 0) {
        seterr("layer " + tr->name + " is of a geometry type that is not read");
        return false;
    }
    // Only the pointer is kept, so the record must live until reading of the layer is over.
    ftr = tr;
    fObType = tr->rawObtype;
    std::string sql = "SELECT " + columns + " FROM " + r_sqlite::q->bq(tr->name);
    const std::string condition = inBox ? rowCondition(tr) : std::string();
    if (!condition.empty()) sql += " WHERE " + condition;
    // A view gives no more rows than were counted in it.
    if (tr->isView) sql += " LIMIT " + std::to_string(tr->records);
    stmt = db->start(sql);
    if (!stmt) return false;
    fcolnames->Clear();
    const int n = db->ColumnCount(stmt);
    for (int c = 0; c < n; ++c) {
        fcolnames->Add(db->ColumnName(stmt, c));
        // Found by name in the statement's own result, as its position depends on the columns
        // selected. The first match counts.
        if (geomCol < 0 && SameText(fcolnames->Strings(c), tr->geomColumn)) geomCol = c;
    }
    if (geomCol >= 0) return true;
    // Rows without the geometry column are of no use, so the statement is ended again and the
    // caller sees a layer that did not open.
    closeLayer();
    return false;
}

// May be called with nothing open. Dropping pendingRow matters: members left over from the last
// row need that row's values, which go with the statement.
void TreadGpKg::closeLayer() {
    if (stmt) db->finish(stmt);
    stmt = nullptr;
    geomCol = -1;
    pendingRow = false;
}

// Puts one kx_ column into the object's own field and returns false for a name it does not know.
// The object's type must be set before, because kx_rotation turns the text of an object of type 20
// and the label of another one.
bool TreadGpKg::applyStyling(Tgob* ob, const std::string& name, int col) const {
    const double d = db->getdouble(stmt, col);
    if (name == "kx_minx")
        ob->x1 = d;
    else if (name == "kx_miny")
        ob->y1 = d;
    else if (name == "kx_maxx")
        ob->x2 = d;
    else if (name == "kx_maxy")
        ob->y2 = d;
    else if (name == "kx_caption")
        ob->fcaption = db->getstr(stmt, col);
    else if (name == "kx_id")
        ob->fid = db->getstr(stmt, col);
    else if (name == "kx_style_number")
        ob->styleNumber = db->getint(stmt, col);
    else if (name == "kx_label_x")
        ob->labelx = d;
    else if (name == "kx_label_y")
        ob->labely = d;
    else if (name == "kx_tip_x")
        ob->tipx = d;
    else if (name == "kx_tip_y")
        ob->tipy = d;
    else if (name == "kx_rotation")
        (ob->obType() == 20 ? ob->textrotation : ob->labelRotation) = d;
    else if (name == "kx_height")
        ob->textheight = d;
    else if (name == "kx_hjustify")
        ob->setHjustify(db->getint(stmt, col));
    else if (name == "kx_vjustify")
        ob->setVjustify(db->getint(stmt, col));
    else
        return false;
    return true;
}

void TreadGpKg::applyRow(Tgob* gob, bool styling) {
    // The columns given to startRead come first; read clears fcolumns, so there the columns of the
    // object's own array decide.
    const Tcolumns* schema = fcolumns ? fcolumns : (gob->g ? gob->g->fcolumns.get() : nullptr);
    for (int c = 0; c < fcolnames->Count(); ++c) {
        if (c == geomCol) continue;
        const std::string& name = fcolnames->Strings(c);
        // With styling on, a kx_ name is not stored as data even when applyStyling does not know
        // it. With styling off, it is stored if the schema lists it.
        if (styling && name.find("kx_") != std::string::npos) {
            applyStyling(gob, name, c);
        } else if (schema && schema->indexOf(name) >= 0) {
            gob->setdata(name, db->getstr(stmt, c));
        }
    }
}

bool TreadGpKg::readLayer(TgobArray* g, int& epsgCode, const std::string& filename,
                          const std::string& layername) {
    // Works from a layer record of its own and leaves the list made by setname alone, so no
    // setname call is needed before.
    seterr("");
    if (!g || !os->FileExists(filename)) return false;
    if (!isSQLiteFile(filename)) {
        seterr("readLayer: " + filename + " is no GeoPackage: it is no SQLite database");
        return false;
    }
    if (!openFile(filename)) {
        seterr("readLayer: " + filename + " is no GeoPackage: it cannot be opened as a database");
        return false;
    }
    if (!db->tableExists("gpkg_geometry_columns")) {
        if (err().empty())
            seterr("readLayer: " + filename + " is no GeoPackage: it has no gpkg_geometry_columns");
        return false;
    }
    // Lives only in this call while openLayer points ftr at it, so every way out after openLayer
    // sets ftr back to null.
    TtableRec layer;
    std::string typeName;
    sqlite3_stmt* s =
        db->start("SELECT * FROM `gpkg_geometry_columns` WHERE table_name = " + r_sqlite::q->q(layername));
    const bool found = db->ColumnCount(s) >= 4 && db->getnext(s);
    if (found) {
        layer.name = layername;
        layer.geomColumn = db->getstr(s, 1);
        typeName = db->getstr(s, 2);
        layer.rawObtype = geomType(typeName);
        layer.epsg = db->getint(s, 3);
    }
    db->finish(s);
    if (!found) {
        if (err().empty()) seterr("readLayer: " + filename + " has no layer " + layername);
        return false;
    }
    if (layer.rawObtype <= 0) {
        seterr("readLayer: layer " + layername + " is of the geometry type " + typeName +
               ", which is not read");
        return false;
    }
    countRows(&layer);
    if (layer.unbounded) {
        seterr("readLayer: layer " + layername + " is a view whose rows do not end: it is not read");
        return false;
    }
    // Set only once the layer is known to be readable; the failures above leave the caller's value
    // as it was.
    epsgCode = layer.epsg;
    // The text objects of a point layer named "... Text".
    const bool text = layer.rawObtype == 1 && layername.find("Text") != std::string::npos;

    int made = 0;
    int64_t rows = 0, none = 0, broken = 0;
    bool whole = true;
    try {
        // Up to here the array was untouched, so a file or layer refused above leaves its objects
        // in place.
        g->clear();
        // The look-ups and checks before this drew on the old budget; the rows start with a full
        // one.
        newBudget();
        if (!openLayer(&layer, "*", false)) {
            ftr = nullptr;
            seterr("readLayer: layer " + layername + " cannot be read" + (err().empty() ? "" : ": " + err()));
            return false;
        }
        std::vector<int> valueCols;
        for (int c = 0; c < fcolnames->Count(); ++c)
            if (c != geomCol) {
                g->addColumn(fcolnames->Strings(c), "", 1);
                // Links the k-th value to its column in the statement, which differ from the
                // geometry column on. The feature id and kx_ columns are plain values here.
                valueCols.push_back(c);
            }
        const size_t n = valueCols.size();
        std::vector<std::string> values(n);
        // The direct path needs both a database in UTF-8 and the library's text function;
        // otherwise getstr delivers the text.
        const bool utf8 = db->is8bit() && r_sqlite::q->pcolText;
        Tgeometry geometry;
        if (layer.records > 0) g->a.reserve(layer.records);
        while (db->getnext(stmt)) {
            ++rows;
            const void* blob = nullptr;
            int size = 0;
            db->getBlob(stmt, geomCol, blob, size);
            const Tfound got = decodeRow(blob, size, geometry);
            if (got != Tfound::geometry) {
                ++(got == Tfound::none ? none : broken);
                continue;
            }
            // A file in UTF-8 (as GeoPackages are) hands its text over as it is, into the strings
            // of the row before.
            for (size_t k = 0; k < n; ++k) {
                if (!utf8) {
                    values[k] = db->getstr(stmt, valueCols[k]);
                    continue;
                }
                const auto* p = r_sqlite::q->Sqlite3_ColumnText(stmt, valueCols[k]);
                // The length is asked for after the text, so that it is the length of the UTF-8
                // form. NULL has no pointer and gives an empty value.
                const int bytes = p ? r_sqlite::q->Sqlite3_ColumnBytes(stmt, valueCols[k]) : 0;
                if (bytes > 0)
                    values[k].assign(reinterpret_cast<const char*>(p), static_cast<size_t>(bytes));
                else
                    values[k].clear();
            }
            const int family = familyOf(geometry.base);
            const int obType = family == 1 && text ? 20 : singleType(family);
            // Each member of a multi-geometry is an object of its own with the row's values.
            for (TpolyXyValues& member : geometry.members) {
                // A multi-polygon of 3 members makes 3 objects but counts as one row, which is why
                // made and rows are kept apart.
                Tgob* ob = g->getItem(g->add(g->getcount(), obType, std::move(member)));
                ob->setcols(values);
                ++made;
            }
        }
        // Asked before closeLayer, while the connection still holds the outcome of the last step.
        whole = rowsEnded("readLayer", layername, rows);
        closeLayer();
        g->log("gpkg layer a " + std::to_string(g->getcount()) + " " + std::to_string(made));
        g->log("gpkg layer b");
        try {
            // Has its own catch, so failing bounds do not throw away the rows that were read.
            g->updateBounds();
        } catch (const std::exception&) {
            g->log("update bounds failed");
        }
        g->log("gpkg layer c");
    } catch (const std::exception&) {
        g->log("gpkg layer failed " + std::to_string(g->getcount()) + " " + std::to_string(made));
        seterr("readLayer: layer " + layername + " failed after " + std::to_string(rows) + " rows");
        closeLayer();
        ftr = nullptr;
        return false;
    }
    ftr = nullptr;
    // The objects made before the break stay in the array, and err keeps the reason from
    // rowsEnded; tellLeftOut would overwrite it.
    if (!whole) return false;
    tellLeftOut("readLayer", layername, rows, none, broken);
    if (made == 0 && err().empty()) seterr("readLayer: layer " + layername + " has no rows");
    return made > 0;
}

// Reads the chosen layers of the file given to setname. All layers draw on the one budget renewed
// here.
bool TreadGpKg::read(TgobArray* g, double x1, double y1, double x2, double y2, const bSet& datasets) {
    if (!g) return false;
    closeLayer();
    seterr("");
    newBudget();
    fcolumns = nullptr;
    // No box is told by x1 and x2 both being 0; the y values are not looked at.
    withBox = x1 != 0 || x2 != 0;
    bx1 = x1;
    by1 = y1;
    bx2 = x2;
    by2 = y2;
    g->clear();
    Tcolumns* schema = g->getColumns();
    for (int i = 0; i < geomTables->Count(); ++i) {
        TtableRec* tr = getTable(i);
        // An empty set chooses every layer; in a set that is not empty, a layer beyond its size is
        // not chosen.
        if (datasets.any() &&
            (i >= static_cast<int>(datasets.size()) || !datasets.test(static_cast<size_t>(i)))) {
            tr->inView = false;
            continue;
        }
        // A chosen layer outside the box is not read, yet its columns are added below, so the
        // columns do not change with the box.
        tr->inView = !withBox || trig->BoxesIntersect(tr->x1, tr->y1, tr->x2, tr->y2, x1, y1, x2, y2);
        for (const Tcolumn* c : tr->columns->a)
            if (schema->indexOf(c->name) < 0) g->addColumn(c->name, "", c->fttype);
    }
    int made = 0;
    bool whole = true;
    std::string problems;
    Tgeometry geometry;
    const bool styling = fversion >= 1;
    // Layers of mixed types ("GEOMETRY") come last.
    for (const int pass : {12, 6, 11, 2, 10, 1, anyType}) {
        // The layers are gone through once per type, so the array holds polygons before lines and
        // lines before points, whatever their order in the file.
        for (int i = 0; i < geomTables->Count(); ++i) {
            TtableRec* tr = getTable(i);
            if (!tr->inView || tr->rawObtype != pass) continue;
            if (!openLayer(tr, "*", true)) {
                // A layer that cannot be opened makes the result false, but the remaining layers
                // are still read.
                whole = false;
                problems += (problems.empty() ? "" : "; ") + err();
                continue;
            }
            int64_t rows = 0, none = 0, broken = 0;
            while (db->getnext(stmt)) {
                ++rows;
                const void* blob = nullptr;
                int size = 0;
                db->getBlob(stmt, geomCol, blob, size);
                const Tfound got = decodeRow(blob, size, geometry);
                if (got != Tfound::geometry) {
                    ++(got == Tfound::none ? none : broken);
                    continue;
                }
                const int family = familyOf(geometry.base);
                // A single geometry in a layer declared as multi counts as multi too: a polygon in
                // a MULTIPOLYGON layer becomes an object of type 12 with one member when multi
                // objects are wanted.
                const bool multi = geometry.multi || (pass >= 10 && pass <= 12);
                Tgob* ob = g->getItem(g->add());
                ob->groupId = static_cast<uint8_t>(i);
                if (multi && includeMultiObjects) {
                    ob->setType(multiType(family));
                    if (family == 3)
                        ob->polyxy = geometry.members;
                    else
                        ob->xy = flattened(geometry.members);
                } else {
                    ob->setType(singleType(family));
                    ob->xy = geometry.members[0];
                }
                // With styling, the bounds come from the kx_ columns in applyRow instead.
                if (!styling) ob->updateBounds();
                applyRow(ob, styling);
                ++made;
                if (!multi || includeMultiObjects) continue;
                // The first member already is ob; the others become objects with its type, group
                // and data, and with bounds computed from their own points.
                for (size_t k = 1; k < geometry.members.size(); ++k) {
                    Tgob* more = g->getItem(g->add());
                    more->setType(ob->obType());
                    more->xy = geometry.members[k];
                    more->updateBounds();
                    more->groupId = ob->groupId;
                    more->fdataList.Assign(ob->fdataList);
                    ++made;
                }
            }
            // Comes before closeLayer, which would end the statement whose outcome is being asked
            // for.
            if (!rowsEnded("read", tr->name, rows)) {
                whole = false;
                problems += (problems.empty() ? "" : "; ") + err();
            }
            closeLayer();
            tellLeftOut("read", tr->name, rows, none, broken);
            // err may still hold the message just added or one from an earlier layer; the search
            // keeps it from being listed twice.
            if (!err().empty() && problems.find(err()) == std::string::npos)
                problems += (problems.empty() ? "" : "; ") + err();
        }
    }
    g->updateBounds();
    seterr(problems);
    // Rows left out for their geometry do not make the result false; an unopened layer or rows
    // that ended early do.
    return made > 0 && whole;
}

bool TreadGpKg::read(TgobArray* g, const bSet& datasets) {
    // Four zeros stand for no box.
    return read(g, 0, 0, 0, 0, datasets);
}

bool TreadGpKg::read(TgobArray* g, double x1, double y1, double x2, double y2) {
    return read(g, x1, y1, x2, y2, bSet());
}

bool TreadGpKg::read(TgobArray* g) {
    return read(g, 0, 0, 0, 0, bSet());
}

// ---- reading row by row ----

void TreadGpKg::startRead(double x1, double y1, double x2, double y2, const bSet& tableIds,
                          const bSet& obTypes, Tcolumns* columns) {
    // Opens no statement: it only marks the layers in view and collects the columns, and the first
    // getNext opens a layer.
    closeLayer();
    seterr("");
    newBudget();
    cnt = 0;
    multiCount = 0;
    fTypes.reset();
    // Only the types 1 to 12 are kept for choosing layers and rows in getNext.
    for (size_t t = 1; t <= 12; ++t) fTypes.set(t, obTypes.test(t));
    withBox = x1 != 0 || x2 != 0;
    bx1 = x1;
    by1 = y1;
    bx2 = x2;
    by2 = y2;
    if (columns) columns->clear();
    for (int i = 0; i < geomTables->Count(); ++i) {
        TtableRec* tr = getTable(i);
        const bool chosen = tableIds.none() ||
                            (i < static_cast<int>(tableIds.size()) && tableIds.test(static_cast<size_t>(i)));
        tr->inView =
            chosen && (!withBox || trig->BoxesIntersect(tr->x1, tr->y1, tr->x2, tr->y2, x1, y1, x2, y2));
        // Decides only whose columns are collected; which layers are read is settled in getNext.
        bool typed = obTypes.none() ||
                     (tr->obType >= 0 && tr->obType < 256 && obTypes.test(static_cast<size_t>(tr->obType)));
        // A mixed layer may hold each of these shapes, so one of them being asked for is enough to
        // bring in its columns.
        if (tr->rawObtype == anyType)
            for (const int t : {1, 2, 6, 10, 11, 12, 20})
                typed = typed || obTypes.test(static_cast<size_t>(t));
        if (columns && chosen && typed)
            for (const Tcolumn* c : tr->columns->a)
                if (columns->indexOf(c->name) < 0) columns->Add(c->fttype, c->name);
    }
    // The caller's object is kept, not copied: it must live as long as getNext is called, since
    // applyRow looks columns up in it.
    fcolumns = columns;
}

void TreadGpKg::startRead(double x1, double y1, double x2, double y2, const bSet& obTypes,
                          Tcolumns* columns) {
    startRead(x1, y1, x2, y2, bSet(), obTypes, columns);
}

void TreadGpKg::startRead(const bSet& tableIds, Tcolumns* columns) {
    startRead(0, 0, 0, 0, tableIds, bSet(), columns);
}

void TreadGpKg::startRead(Tcolumns* columns) {
    startRead(0, 0, 0, 0, bSet(), bSet(), columns);
}

bool TreadGpKg::getNext(Tgob* gob) {
    if (!gob) return false;
    // The next member of a split multi-geometry is handed out without stepping the statement, so
    // applyRow still finds the row's values.
    if (stmt && pendingRow && multiCount < static_cast<int>(pxy.size())) {
        gob->clear();
        gob->setType(singleType(rowFamily));
        gob->xy = pxy[static_cast<size_t>(multiCount++)];
        gob->updateBounds();
        applyRow(gob, true);
        return true;
    }
    pendingRow = false;
    Tgeometry geometry;
    for (;;) {
        if (!stmt) {
            bool opened = false;
            // cnt is the next layer to try, so layers that are passed over or do not open are not
            // tried again in this read.
            while (!opened && cnt < static_cast<int>(fcount)) {
                TtableRec* tr = getTable(cnt++);
                if (!tr->inView || tr->rawObtype <= 0) continue;
                // A mixed layer is let through here whatever types were asked for, and its rows
                // are sorted by their own type further down.
                if (tr->rawObtype != anyType && fTypes.any() &&
                    (tr->obType > 12 || !fTypes.test(static_cast<size_t>(tr->obType))))
                    continue;
                opened = openLayer(tr, "*", true);
            }
            if (!opened) return false;
            layerRows = layerNone = layerBroken = 0;
        }
        if (!db->getnext(stmt)) {
            // The layer's rows end: early (told, and the read ends) or whole.
            tellLeftOut("getNext", ftr->name, layerRows, layerNone, layerBroken);
            if (!rowsEnded("getNext", ftr->name, layerRows)) {
                // With no layer left, further calls return false at once and do not go on to the
                // layers behind the failed one.
                cnt = static_cast<int>(fcount);
                closeLayer();
                return false;
            }
            closeLayer();
            continue;
        }
        ++layerRows;
        const void* blob = nullptr;
        int size = 0;
        db->getBlob(stmt, geomCol, blob, size);
        const Tfound got = decodeRow(blob, size, geometry);
        if (got != Tfound::geometry) {
            ++(got == Tfound::none ? layerNone : layerBroken);
            continue;
        }
        const int family = familyOf(geometry.base);
        // A layer of mixed types gives the rows of the types asked for.
        if (fObType == anyType && fTypes.any() && !fTypes.test(static_cast<size_t>(singleType(family))))
            continue;
        // Kept for the calls that hand out the row's remaining members, when the decoded geometry
        // is gone.
        rowFamily = family;
        gob->clear();
        multiCount = 0;
        const bool multi = geometry.multi || (fObType >= 10 && fObType <= 12);
        if (multi && includeMultiObjects) {
            gob->setType(multiType(family));
            if (family == 3)
                gob->polyxy = geometry.members;
            else
                gob->xy = flattened(geometry.members);
            // A file of version 1 or later brings its bounds in the kx_ columns, which applyRow
            // fills in below.
            if (fversion < 1) gob->updateBounds();
        } else if (multi) {
            gob->setType(singleType(family));
            // Copied before the members move to pxy on the next lines; the other order would read
            // from an emptied list.
            gob->xy = geometry.members[0];
            gob->updateBounds();
            pxy = std::move(geometry.members);
            // Member 0 has just been given. With 3 members the next two calls give 1 and 2, and
            // the call after that steps to the next row.
            multiCount = 1;
            pendingRow = pxy.size() > 1;
        } else {
            gob->setType(singleType(family));
            gob->xy = std::move(geometry.members[0]);
            if (fversion < 1) gob->updateBounds();
        }
        applyRow(gob, true);
        return true;
    }
}

// Steps through the geometries alone, into xy or pxy, over all readable layers and without
// startRead's choices. It shares stmt and cnt with the other getNext, so the two must not be mixed
// within one read.
bool TreadGpKg::getNext() {
    if (!stmt) {
        // No open statement means a new round from the first layer; so a call after the end starts
        // over.
        cnt = 0;
        newBudget();
    }
    Tgeometry geometry;
    for (;;) {
        if (!stmt) {
            if (cnt >= static_cast<int>(fcount)) return false;
            TtableRec* tr = getTable(cnt++);
            // Only the geometry column is selected, which saves reading values that nobody takes
            // here.
            if (tr->rawObtype <= 0 || !openLayer(tr, r_sqlite::q->bq(tr->geomColumn), false)) continue;
            layerRows = 0;
        }
        if (!db->getnext(stmt)) {
            const bool whole = rowsEnded("getNext", ftr->name, layerRows);
            closeLayer();
            // Rows that end early end the whole round, with the reason in err from rowsEnded.
            if (!whole || cnt >= static_cast<int>(fcount)) return false;
            continue;
        }
        ++layerRows;
        const void* blob = nullptr;
        int size = 0;
        db->getBlob(stmt, geomCol, blob, size);
        // A row without a usable geometry is a step too, with nothing decoded.
        if (decodeRow(blob, size, geometry) != Tfound::geometry) {
            xy.clear();
            pxy.clear();
            return true;
        }
        if (geometry.multi) {
            pxy = std::move(geometry.members);
        } else {
            xy = std::move(geometry.members[0]);
        }
        return true;
    }
}

// ==== unit start and stop ====

namespace {

// Gives gpkgLayers the signature the registry takes, with a TStringList in place of the TStrings.
bool listLayers(const std::string& filename, TStringList* list) {
    return gpkgLayers(filename, list);
}

} // namespace

void r_GeoPackage_initialization() {
    // The file picker lists a GeoPackage's layers through the registry of graphics.
    registerNameLister(readerGpkgLayers, listLayers);
}

void r_GeoPackage_finalization() {
    // Registers null in place of listLayers, so the registry no longer points into this unit after
    // it has stopped.
    registerNameLister(readerGpkgLayers, nullptr);
}
