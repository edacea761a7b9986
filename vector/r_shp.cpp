/*
 * Turns shapefiles into drawing objects, with geometry from the .shp at the offsets the .shx gives
 * and attribute values from the .dbf row of the same number. setname comes first: it loads the
 * record positions, sets the unit factor and the tolerance, and creates mem, which getnext drops
 * at the end of the file. From there getnext walks the records in order, while getIndex loads
 * their boxes so that getObject can fetch chosen ones. Both ways pass through readRecord,
 * parseRecord and, for polygons, groupRings, which share rec, why, pxy and recordShapeType. A
 * damaged record is noted in err and the log, and reading goes on with the next. Without a target
 * array the shapes come out in xy and obType, as the preview reader at the end uses them.
 */
#include "r_shp.h"

#include "r_Data.h"
#include "r_Dra.h"
#include "r_Dra_internal.h"
#include "r_Geom.h"
#include "r_dbase.h"
#include "r_fileBase.h"
#include "r_readers.h"
#include "sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

// The .shp and the .shx both begin with a header of this size, so it is also the lowest offset a
// record can have.
constexpr int headerSize = 100;
// Positions are 32-bit: a ".shp" or ".shx" may not reach 2 GB.
constexpr int64_t maxFileSize = INT32_MAX;
// A coordinate beyond this ends a sequential read.
constexpr double farOut = 1e12;
// The two feet differ by about two parts in a million, which at a coordinate of 2,000,000 feet is
// some 1.2 metres, so they are kept apart.
constexpr double usSurveyFoot = 1200.0 / 3937.0;
constexpr double internationalFoot = 0.3048;

// Record headers and index entries are big-endian, the shape data little-endian. Each byte is
// widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24 would overflow a
// signed int.
int32_t bigEndian32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

int32_t little32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Starts from the highest byte and shifts down to the lowest, then copies the bits into a double,
// so the result does not depend on the byte order of the machine.
double littleDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The tens tell the plain, Z and M forms of a shape apart. All three are accepted alike because x
// and y lie at the same offsets in each; the Z and M values are not read.
bool isPointType(int t) {
    return t == 1 || t == 11 || t == 21;
}

bool isLineType(int t) {
    return t == 3 || t == 13 || t == 23;
}

bool isPolygonType(int t) {
    return t == 5 || t == 15 || t == 25;
}

bool isMultipointType(int t) {
    return t == 8 || t == 18 || t == 28;
}

// The drawing-object type of a file's shape type: 1 point, 2 line, 6 polygon, 10 multipoint.
int objectTypeOf(int shapeType) {
    // This is the type for the whole file, which getIndex stores in obType. It differs from
    // parseRecord, which gives 1 for a multipoint record because getnext makes one point object of
    // each of its points.
    if (isPointType(shapeType)) return 1;
    if (isLineType(shapeType)) return 2;
    if (isPolygonType(shapeType)) return 6;
    if (isMultipointType(shapeType)) return 10;
    return 0;
}

// The whole file through the environment's handles; false when it cannot be read or passes 2 GB.
bool readWhole(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int64_t size = FileSizeByName(path);
    if (size < 0 || size > maxFileSize) return false;
    int h = -1;
    if (!os->fileOpen(h, path)) return false;
    bytes.resize(static_cast<size_t>(size));
    const bool ok = os->FileRead(h, bytes.data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
    os->FileClose(h);
    return ok;
}

// The records of a record index; an entry whose offset or length cannot be a record gets size 0.
// declared: the records the index's header says it holds (its file length, bytes 24-27 in 16-bit
// words), -1 when it has no header.
std::vector<shprec> readShx(const std::string& path, int64_t& declared) {
    std::vector<shprec> rows;
    std::string b;
    declared = -1;
    if (!readWhole(path, b) || b.size() < headerSize) return rows;
    // An index whose header gives 90 words is 180 bytes long, so it declares (180 - 100) / 8 = 10
    // records. The length is taken as unsigned so that a large one does not turn negative.
    declared = (static_cast<int64_t>(
                    static_cast<uint32_t>(bigEndian32(reinterpret_cast<const uint8_t*>(b.data()) + 24))) *
                    2 -
                headerSize) /
               8;
    const size_t n = (b.size() - headerSize) / 8;
    rows.resize(n);
    const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + headerSize;
    for (size_t i = 0; i < n; ++i, p += 8) {
        // Offsets and lengths count 16-bit words, and the length leaves out the 8-byte record
        // header. An entry of 50 and 10 is thus a record at byte 100 with 10 * 2 + 8 = 28 bytes,
        // the size of a plain point.
        const int64_t address = static_cast<int64_t>(bigEndian32(p)) * 2;
        const int64_t size = static_cast<int64_t>(bigEndian32(p + 4)) * 2 + 8;
        // The entry is left in place rather than dropped, because a record's position in this list
        // is also its row in the attribute table; removing one would shift the attributes of all
        // that follow.
        if (address < headerSize || size < 8 || address > maxFileSize || size > maxFileSize) continue;
        rows[i].address = static_cast<int32_t>(address);
        rows[i].size = static_cast<int32_t>(size);
    }
    return rows;
}

// The records of a ".shp" found by its own record headers, from the first after the file header
// up to the first header that does not lead to a record within the file.
std::vector<shprec> walkShp(int h, int64_t fileSize) {
    std::vector<shprec> rows;
    std::vector<uint8_t> block;
    int64_t blockStart = 0;
    for (int64_t at = headerSize; at + 8 <= fileSize;) {
        // A new block is read only when the 8 bytes of the next record header are not wholly in
        // the present one. A record longer than the block is stepped over without its contents
        // being read.
        if (at < blockStart || at + 8 > blockStart + static_cast<int64_t>(block.size())) {
            const int64_t want = std::min<int64_t>(fileSize - at, 1 << 20);
            block.resize(static_cast<size_t>(want));
            if (!os->FileSeek(h, static_cast<int>(at)) ||
                os->FileRead(h, block.data(), static_cast<uint32_t>(want)) != static_cast<uint32_t>(want))
                break;
            blockStart = at;
        }
        const int64_t size = static_cast<int64_t>(bigEndian32(block.data() + (at - blockStart) + 4)) * 2 + 8;
        // A record has at least its 8-byte header and a 4-byte shape type. The test also catches
        // negative lengths, so the position moves forward on each pass and the loop ends.
        if (size < 12 || at + size > fileSize) break;
        rows.push_back({static_cast<int32_t>(at), static_cast<int32_t>(size)});
        at += size;
    }
    return rows;
}

// The sum is made in 64 bits, as address and size may each be close to the 32-bit limit. Entries
// that readShx left at size 0 fail here.
bool fits(const shprec& r, int64_t fileSize) {
    return r.address >= headerSize && r.size >= 12 && static_cast<int64_t>(r.address) + r.size <= fileSize;
}

// The box of a record as its file stores it: x, y twice for a point, zeros for a null shape, a
// record too short for its box or a shape type without one.
boundrecOld boxOf(int h, int64_t fileSize, const shprec& r) {
    boundrecOld b;
    // A record of 12 bytes holds a shape type and nothing more, so there is no box to read.
    if (r.size < 13 || !fits(r, fileSize)) return b;
    uint8_t buf[4 + 32];
    // Reads the shape type and at most four doubles. A plain point record of 28 bytes gives 20
    // here, enough for its x and y; the other shapes need the full 36.
    const uint32_t want = static_cast<uint32_t>(std::min<int>(r.size - 8, static_cast<int>(sizeof buf)));
    if (!os->FileSeek(h, r.address + 8) || os->FileRead(h, buf, want) != want) return b;
    const int type = little32(buf);
    if (isPointType(type) && want >= 20) {
        b.x1 = b.x2 = littleDouble(buf + 4);
        b.y1 = b.y2 = littleDouble(buf + 12);
    } else if ((isLineType(type) || isPolygonType(type) || isMultipointType(type)) && want >= 36) {
        b.x1 = littleDouble(buf + 4);
        b.y1 = littleDouble(buf + 12);
        b.x2 = littleDouble(buf + 20);
        b.y2 = littleDouble(buf + 28);
    }
    return b;
}

void putDouble(std::string& out, double d) {
    char b[8];
    std::memcpy(b, &d, sizeof b);
    out.append(b, sizeof b);
}

// The box cache bytes of the records of a ".shp".
std::string cacheBytes(int h, int64_t fileSize, const std::vector<shprec>& rows,
                       std::vector<boundrecOld>* boxes) {
    // Each record takes 32 bytes, also one without a box, so that box i lies at 32 * i and the
    // file size alone tells how many records the cache covers. The values stay in the file's own
    // units, which lets one cache serve readers with and without unit conversion.
    std::string out;
    out.reserve(rows.size() * 32);
    for (const shprec& r : rows) {
        const boundrecOld b = boxOf(h, fileSize, r);
        putDouble(out, b.x1);
        putDouble(out, b.y1);
        putDouble(out, b.x2);
        putDouble(out, b.y2);
        if (boxes) boxes->push_back(b);
    }
    return out;
}

// The projection text's foot factor, or the environment's setting without one.
double footFactorOf(const std::string& shpPath) {
    // A projection file that can be read decides alone: when it names no foot the factor is 1,
    // even while the environment's setting says feet.
    const std::string prj = TReadShp::companion(shpPath, "prj");
    std::string text;
    if (FileExists(prj) && readWhole(prj, text)) return TReadShp::footFactor(text);
    return os->shapefilesinfeet ? usSurveyFoot : 1.0;
}

// Ttrig's tolerance for the duration of a polygon grouping.
class TequalityScope {
  public:
    // The tolerance belongs to the shared trig object. Putting it back in the destructor restores
    // it also when the grouping throws, which getnext catches and reads on from.
    explicit TequalityScope(double value) : saved(trig->equality) { trig->equality = value; }
    ~TequalityScope() { trig->equality = saved; }
    TequalityScope(const TequalityScope&) = delete;
    TequalityScope& operator=(const TequalityScope&) = delete;

  private:
    double saved;
};

} // namespace

// ---- TReadShp ----

TReadShp::TReadShp(TgobArray* ag) : g(ag) {}

TReadShp::TReadShp() = default;

TReadShp::~TReadShp() {
    closeFiles();
    log("Treadshp destroy");
}

// Leaves the state that getnext takes for "nothing open", namely no mem. memStart is set back with
// it, so that a later block is not taken to begin at an address of the previous file.
void TReadShp::closeFiles() {
    if (f >= 0) os->FileClose(f);
    f = -1;
    mem.reset();
    memStart = -1;
    dbf.reset();
}

// The last three characters of the path are replaced, so the path must end in a three-letter
// extension: "roads.shp" with "index" gives "roads.index". When no such file exists the folder is
// searched for a name that differs only in case, as on file systems that tell "ROADS.DBF" from
// "roads.dbf". Without a match the exact name is returned, which callers use in messages or as the
// name of a file to create.
std::string TReadShp::companion(const std::string& shpPath, const std::string& ext) {
    const std::string exact = shpPath.size() >= 3 ? shpPath.substr(0, shpPath.size() - 3) + ext : ext;
    if (FileExists(exact)) return exact;
    const std::string dir = ExtractFilePath(exact);
    const std::string name = ExtractFileName(exact);
    TStringList files;
    r_fileBase::FileList(dir.empty() ? std::string(".") : dir, "*", files);
    for (int i = 0; i < files.Count(); ++i)
        if (SameText(ExtractFileName(files.Strings(i)), name))
            return dir.empty() ? ExtractFileName(files.Strings(i)) : files.Strings(i);
    return exact;
}

double TReadShp::footFactor(const std::string& projection) {
    const std::string text = LowerCase(projection);
    // The longer name is tested first, because the text of the second test also begins it:
    // UNIT["Foot_US" would otherwise be taken for the international foot. A unit in metres or
    // degrees matches neither and gives 1.
    if (text.find("unit[\"foot_us") != std::string::npos) return usSurveyFoot;
    if (text.find("unit[\"foot") != std::string::npos) return internationalFoot;
    return 1;
}

// Clears everything of the previous file before the first check, so that a failure leaves no
// records and no mem; callers test mem to learn whether the file opened. g, useOriginalUnits and
// supressOEM must be set before the call, since the scale, the columns and the table's text depend
// on them.
void TReadShp::setname(const std::string& path) {
    log("TreadShp setname " + path);
    closeFiles();
    rows.clear();
    bounds.clear();
    pxy.clear();
    xy.clear();
    pcnt = 0;
    records = 0;
    index = -1;
    obType = 0;
    minx = miny = maxx = maxy = 0;
    fname = path;
    setNote.clear();
    listed.clear();
    damaged = 0;
    lastProgress = -1;
    seterr("");
    const std::string dbfName = companion(path, "dbf");
    const std::string shxName = companion(path, "shx");
    // Both companions are required before anything is opened: the .shx gives the record positions
    // and the .dbf the attributes.
    for (const std::string& need : {dbfName, shxName})
        if (!FileExists(need)) {
            seterr("setname: missing " + need);
            yo(os->wd("general", "File missing") + ": \"" + need + "\"");
            return;
        }
    shpSize = FileSizeByName(path);
    if (shpSize > maxFileSize || FileSizeByName(shxName) > maxFileSize) {
        seterr("setname: shapefiles of 2 GB or more are not read: " + path);
        log(err());
        return;
    }
    int64_t declared = -1;
    rows = readShx(shxName, declared);
    uint8_t head[headerSize];
    // The two bytes are the end of the big-endian file code 9994, which is 0x270A.
    if (!os->fileOpen(f, path) || os->FileRead(f, head, headerSize) != headerSize || head[2] != 0x27 ||
        head[3] != 0x0A) {
        seterr("setname: no shapefile: " + path);
        log(err());
        rows.clear();
        records = 0;
        return;
    }
    // A record index shorter than its header says, or with fewer records than the attribute table
    // has rows, was cut: the records are those the ".shp" holds, found by its own record headers.
    const int64_t tableRows = dbfRowCount(dbfName);
    const int64_t indexed = static_cast<int64_t>(rows.size());
    // With 400 entries in the index where its header or the table counts 1000, the .shp is walked.
    // The walk replaces the index only when it finds more records than the index has; otherwise
    // the index stays and the shortage is just noted. A table that cannot be read counts -1 and so
    // does not start a walk.
    if (declared > indexed || tableRows > indexed) {
        std::vector<shprec> walked = walkShp(f, shpSize);
        if (static_cast<int64_t>(walked.size()) > indexed) {
            setNote = "the record index " + shxName + " holds " + std::to_string(indexed) + " of " +
                      std::to_string(std::max<int64_t>(declared, tableRows)) +
                      " records; the records are found in the .shp itself (" + std::to_string(walked.size()) +
                      ")";
            rows = std::move(walked);
        } else {
            setNote = "the record index " + shxName + " and the .shp hold " + std::to_string(indexed) +
                      " records, where the index's header or the attribute table count " +
                      std::to_string(std::max<int64_t>(declared, tableRows));
        }
        log(setNote);
    }
    records = static_cast<int32_t>(rows.size());
    if (records == 0) {
        seterr("setname: no records in " + shxName);
        log(err());
        os->FileClose(f);
        f = -1;
        return;
    }
    mem = std::make_unique<TMemoryStream>();
    fileShapeType = little32(head + 32);
    originalMultiply = footFactorOf(path);
    // With useOriginalUnits the coordinates stay as the file has them, otherwise feet become
    // metres. Every coordinate and box taken from the file later is multiplied by this same value,
    // so it must not change while the file is open.
    multiply = useOriginalUnits ? 1 : originalMultiply;
    minx = littleDouble(head + 36) * multiply;
    miny = littleDouble(head + 44) * multiply;
    maxx = littleDouble(head + 52) * multiply;
    maxy = littleDouble(head + 60) * multiply;
    // A millionth of the longer side: an extent of 50000 by 20000 gives 0.05, in the units of the
    // scaled coordinates.
    equality = std::max(maxx - minx, maxy - miny) / 1000000;
    // A box of no size (one point) or no number gives the geometry's own tolerance.
    if (!std::isfinite(equality) || !(equality > 0)) equality = Ttrig::defaultEquality;
    log("TreadShp setname DBF");
    // Attributes are stored in the objects of an array, so a reader without one does not open the
    // table. The flags are set before setfname because they govern how the table is opened and its
    // text read; readAhead suits getnext, which takes the rows from first to last.
    if (g) {
        dbf = std::make_unique<Tdbf>();
        dbf->readonly = true;
        dbf->supressOEM = supressOEM;
        dbf->readAhead = true;
        dbf->setfname(dbfName);
        // The columns are added in the table's order, which is also the order of the cells that
        // doAttributes stores.
        for (int c = 0; c < dbf->getcols(); ++c)
            g->addColumn(dbf->ColumnName(c), "", dbf->ColumnType(c), dbf->ColumnDecPlaces(c));
        std::string tableNote;
        if (!dbf->err().empty())
            tableNote = "the attribute table " + dbfName + ": " + dbf->err();
        else if (dbf->records() < records)
            tableNote = "the attribute table " + dbfName + " holds " + std::to_string(dbf->records()) +
                        " rows for " + std::to_string(records) + " records; the others have no attributes";
        if (!tableNote.empty()) {
            setNote += (setNote.empty() ? "" : "; ") + tableNote;
            log(tableNote);
        }
    }
    index = -1;
    // Each text names the operation it came from, which err puts after the unit and class.
    seterr(setNote.empty() ? std::string() : "setname: " + setNote);
    log("TreadShp setname end");
}

// Gives -1 when the header cannot be read, which is below any count of index entries. The count is
// taken as unsigned so that a large one stays positive.
int64_t TReadShp::dbfRowCount(const std::string& dbfName) {
    // The record count of the table's header: what the rows of a whole table number.
    int h = -1;
    uint8_t head[8];
    if (!os->fileOpen(h, dbfName)) return -1;
    const bool ok = os->FileRead(h, head, sizeof head) == sizeof head;
    os->FileClose(h);
    return ok ? static_cast<int64_t>(static_cast<uint32_t>(little32(head + 4))) : -1;
}

// The text in err is put together afresh on each call from the note of setname and the records
// listed so far, so neither is lost. Only the first maxListed are named there and the rest
// counted, which keeps err short for a badly damaged file; the log has a line for each.
void TReadShp::noteRecord(int i, const std::string& what) {
    ++damaged;
    const std::string line = "record " + std::to_string(i) + " " + what;
    log(line + " (" + fname + ")");
    if (damaged <= maxListed) {
        listed += (listed.empty() ? "" : "; ") + line;
    }
    std::string problem = setNote;
    if (!problem.empty()) problem += "; ";
    problem += listed;
    if (damaged > maxListed) problem += "; and " + std::to_string(damaged - maxListed) + " more records";
    seterr("read: " + problem);
}

// On success rec points into the block in mem and holds good only until the next call, which may
// replace the block. On failure rec is null and why has the reason, worded to follow "record n" in
// noteRecord.
bool TReadShp::readRecord(int i, bool ahead) {
    rec = nullptr;
    recSize = 0;
    if (i < 0 || i >= records || f < 0 || !fits(rows[static_cast<size_t>(i)], shpSize)) {
        why = "does not lie within the file";
        return false;
    }
    const shprec& r = rows[static_cast<size_t>(i)];
    // getnext drops mem at the end of the records while the file stays open, so a later getObject
    // needs a new one.
    if (!mem) mem = std::make_unique<TMemoryStream>();
    // Records read in file order come from one block read ahead; the others are read alone.
    if (r.address < memStart || r.address + r.size > memStart + mem->Size()) {
        // Reading ahead takes readAheadBytes or what is left of the file, but never less than the
        // record itself, so a record larger than the block is still read whole.
        const int64_t want =
            ahead ? std::max<int64_t>(r.size, std::min<int64_t>(shpSize - r.address, readAheadBytes))
                  : r.size;
        mem->setSize(want);
        // Marked unknown before the read, because the old contents are gone once the size has
        // changed; a failed read must not leave a block that seems to hold records.
        memStart = -1;
        if (!os->FileSeek(f, r.address) ||
            os->FileRead(f, mem->Memory(), static_cast<uint32_t>(want)) != static_cast<uint32_t>(want)) {
            mem->setSize(0);
            why = "cannot be read";
            return false;
        }
        memStart = r.address;
    }
    rec = static_cast<const uint8_t*>(mem->Memory()) + (r.address - memStart);
    recSize = r.size;
    return true;
}

// Offsets count from the record header: the shape type is at 8, a point at 12, and for the other
// shapes the box is at 12 and the counts start at 44. False means the record does not fit its own
// counts, with the reason in why. A null shape or an unsupported type is no error and gives true
// with no parts and type 0.
bool TReadShp::parseRecord(TpolyXyValues& parts, int& type, bool& outOfRange) {
    parts.clear();
    type = 0;
    outOfRange = false;
    recordShapeType = 0;
    partsDamaged = false;
    const uint8_t* p = rec;
    const int64_t n = recSize;
    auto bad = [&](const std::string& reason) {
        why = reason;
        return false;
    };
    if (!p || n < 12) return bad("is too short for a shape type");
    const int shapeType = little32(p + 8);
    recordShapeType = shapeType;
    auto take = [&](const uint8_t* at) {
        const xyrec pt{littleDouble(at) * multiply, littleDouble(at + 8) * multiply};
        // Written as a negated "within" so that a value that is not a number, for which each
        // comparison is false, also counts as out of range. The limit applies after scaling.
        if (!(std::fabs(pt.x) <= farOut) || !(std::fabs(pt.y) <= farOut)) outOfRange = true;
        return pt;
    };
    if (shapeType == 0) return true;
    if (isPointType(shapeType)) {
        if (n < 28) return bad("is too short for a point");
        parts.push_back({take(p + 12)});
        type = 1;
        return true;
    }
    if (isMultipointType(shapeType)) {
        if (n < 48) return bad("is too short for a multipoint");
        const int64_t points = little32(p + 44);
        // Three points need 48 + 16 * 3 = 96 bytes. The counts are held in 64 bits, so that a huge
        // count from a damaged record cannot overflow and pass the test.
        if (points < 0 || 48 + 16 * points > n)
            return bad("has " + std::to_string(points) + " points, which do not fit its " +
                       std::to_string(n) + " bytes");
        parts.reserve(static_cast<size_t>(points));
        // Each point becomes a part of its own, from which getnext makes separate point objects.
        // getObject keeps them together and knows them by recordShapeType, as the type given here
        // is that of a point.
        for (int64_t k = 0; k < points; ++k) parts.push_back({take(p + 48 + 16 * k)});
        type = 1;
        return true;
    }
    if (!isLineType(shapeType) && !isPolygonType(shapeType)) return true; // no geometry of ours
    if (n < 52) return bad("is too short for a line or polygon");
    const int64_t numParts = little32(p + 44);
    const int64_t numPoints = little32(p + 48);
    // Two parts with ten points need 52 + 8 + 160 = 220 bytes. A longer record is accepted, since
    // the Z and M forms carry further values behind the points.
    if (numParts < 0 || numPoints < 0 || 52 + 4 * numParts + 16 * numPoints > n)
        return bad("has " + std::to_string(numParts) + " parts and " + std::to_string(numPoints) +
                   " points, which do not fit its " + std::to_string(n) + " bytes");
    const uint8_t* starts = p + 52;
    const uint8_t* points = starts + 4 * numParts;
    for (int64_t k = 0; k < numParts; ++k) {
        const int64_t from = little32(starts + 4 * k);
        // A part ends where the next one starts, and the last at the end of the points: starts 0
        // and 5 with 12 points give points 0 to 4 and 5 to 11. Two equal starts make an empty
        // part, which is skipped without counting as damage.
        const int64_t to = k + 1 < numParts ? little32(starts + 4 * (k + 1)) : numPoints;
        // Parts whose starts do not rise within the points stay empty.
        if (from < 0 || to > numPoints || to < from) partsDamaged = true;
        if (from < 0 || to > numPoints || to <= from) continue;
        Txyvalues part;
        part.reserve(static_cast<size_t>(to - from));
        for (int64_t q = from; q < to; ++q) part.push_back(take(points + 16 * q));
        parts.push_back(std::move(part));
    }
    type = isLineType(shapeType) ? 2 : 6;
    return true;
}

// Sorts the rings of one record into pxy, each entry an outer ring followed by its holes. Nesting
// decides first, and the direction of the rings corrects it only where the record uses both
// directions.
void TReadShp::groupRings(TpolyXyValues& parts) {
    pxy.clear();
    TlineMan* lm = r_Dra_internal::lineMan();
    TequalityScope scope(equality);
    bool clockwise = false, counter = false;
    // The directions are taken from the record's own rings, as the grouping gives rings directions
    // of its own. When all run the same way the direction cannot tell outer rings from holes, and
    // the nesting stands. A ring of no area counts for neither.
    for (const Txyvalues& ring : parts) {
        const double a = lm->area(ring);
        clockwise = clockwise || a > 0;
        counter = counter || a < 0;
    }
    // The grouping orients each outer ring and its holes; no ring is dropped for its size, as
    // an island of a few square metres is a few millionths of a square degree.
    lm->ParentPolys(parts, pxy, false);
    // A record whose rings run both ways marks its outer rings (clockwise) and holes itself.
    if (clockwise && counter) followOrientation(parts);
}

// Compares the grouping in pxy with the directions in the file and rebuilds it where they
// disagree. A ring the grouping had to turn has the opposite role in the file: a turned outer ring
// is a hole there, and a turned hole an outer ring.
void TReadShp::followOrientation(const TpolyXyValues& parts) {
    TlineMan* lm = r_Dra_internal::lineMan();
    // Each ring of the grouping found among the record's rings by its first point and length: it
    // was turned when it does not run as the record's ring does.
    struct Key {
        double x, y;
        size_t n;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<double>()(k.x) ^ (std::hash<double>()(k.y) * 31) ^ (k.n * 1000003);
        }
    };
    // Several rings may share a first point and a length, so all candidates under a key are
    // compared point by point.
    std::unordered_multimap<Key, size_t, KeyHash> byStart;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty()) byStart.emplace(Key{parts[i][0].x, parts[i][0].y, parts[i].size()}, i);
    // A closed ring ends where it starts, so it keeps its first point when reversed and is found
    // under the same key either way. The key includes the length, so both comparisons stay within
    // the original. A ring that matches nothing counts as not turned, which leaves its role as the
    // grouping gave it.
    auto turned = [&](const Txyvalues& ring) {
        if (ring.empty()) return false;
        const auto [from, to] = byStart.equal_range(Key{ring[0].x, ring[0].y, ring.size()});
        for (auto it = from; it != to; ++it) {
            const Txyvalues& original = parts[it->second];
            if (std::equal(ring.begin(), ring.end(), original.begin())) return false;
            if (std::equal(ring.begin(), ring.end(), original.rbegin())) return true;
        }
        return false;
    };
    // Outer rings of the grouping that the file has as holes, and holes that it has as outer rings.
    std::vector<std::vector<bool>> turns(pxy.size());
    bool changed = false, anyOuter = false;
    for (size_t p = 0; p < pxy.size(); ++p) {
        for (const Txyvalues& ring : pxy[p]) turns[p].push_back(turned(ring));
        // The file has an outer ring if a first ring was not turned or a hole was. This relies on
        // each polygon of the grouping having at least its outer ring.
        anyOuter = anyOuter || !turns[p][0];
        for (size_t k = 1; k < pxy[p].size(); ++k) anyOuter = anyOuter || turns[p][k];
        changed = changed || std::find(turns[p].begin(), turns[p].end(), true) != turns[p].end();
    }
    if (!changed) return;
    // Without this return there would be no polygon to receive the holes, and the search below
    // would look up the area of one that does not exist.
    if (!anyOuter) {
        log("shp rings of record " + std::to_string(index) + " left as nested: no outer ring");
        return;
    }
    TpolyPolyXYvalues polygons;
    TpolyXyValues holes;
    for (size_t p = 0; p < pxy.size(); ++p) {
        TpolyXyValues& poly = pxy[p];
        // For an outer ring A with holes B and C, where only B was turned, A keeps C and B becomes
        // a polygon of its own. If A was turned as well, A and C both go to holes and nothing is
        // kept. Turned rings are reversed back to the direction they have in the file.
        const bool outerIsHole = turns[p][0];
        TpolyXyValues kept;
        if (outerIsHole) {
            std::reverse(poly[0].begin(), poly[0].end());
            holes.push_back(std::move(poly[0]));
        } else {
            kept.push_back(std::move(poly[0]));
        }
        for (size_t k = 1; k < poly.size(); ++k) {
            if (turns[p][k]) {
                std::reverse(poly[k].begin(), poly[k].end());
                polygons.push_back({std::move(poly[k])});
            } else if (outerIsHole) {
                holes.push_back(std::move(poly[k]));
            } else {
                kept.push_back(std::move(poly[k]));
            }
        }
        if (!kept.empty()) polygons.push_back(std::move(kept));
    }
    // A hole goes to the smallest outer ring that holds it, else to the smallest whose box holds
    // its box, else to the largest.
    std::vector<boundrecOld> boxes(polygons.size());
    std::vector<double> areas(polygons.size());
    for (size_t p = 0; p < polygons.size(); ++p) {
        lm->bounds(boxes[p].x1, boxes[p].y1, boxes[p].x2, boxes[p].y2, polygons[p][0]);
        areas[p] = std::fabs(lm->area(polygons[p][0]));
    }
    for (Txyvalues& hole : holes) {
        boundrecOld hb;
        lm->bounds(hb.x1, hb.y1, hb.x2, hb.y2, hole);
        int inside = -1, boxed = -1, largest = 0;
        for (size_t p = 0; p < polygons.size(); ++p) {
            const int pi = static_cast<int>(p);
            if (areas[p] > areas[static_cast<size_t>(largest)]) largest = pi;
            const boundrecOld& b = boxes[p];
            // An outer ring whose box does not hold the hole's box cannot contain it, so the
            // costlier test is skipped.
            if (!(b.x1 <= hb.x1 && b.y1 <= hb.y1 && hb.x2 <= b.x2 && hb.y2 <= b.y2)) continue;
            if (boxed < 0 || areas[p] < areas[static_cast<size_t>(boxed)]) boxed = pi;
            bool holds = false;
            // Tests the middle of an edge rather than a corner, because a hole may touch its outer
            // ring at corners, where inside and outside are uncertain. One middle found inside is
            // enough, and at most 64 edges are tried so that long rings stay quick.
            for (size_t k = 0; !holds && k + 1 < hole.size() && k < 64; ++k)
                holds = lm->inLoop((hole[k].x + hole[k + 1].x) / 2, (hole[k].y + hole[k + 1].y) / 2,
                                   polygons[p][0]);
            if (holds && (inside < 0 || areas[p] < areas[static_cast<size_t>(inside)])) inside = pi;
        }
        // If outer rings of area 100 and 10 both hold the hole, it goes to the one of 10. It is
        // added behind the outer ring, which stays first, so the boxes and areas remain right for
        // the next hole.
        const int to = inside >= 0 ? inside : boxed >= 0 ? boxed : largest;
        polygons[static_cast<size_t>(to)].push_back(std::move(hole));
    }
    pxy = std::move(polygons);
}

// Record number and table row are the same number. The cells buffer is a member so that it is
// reused from record to record.
void TReadShp::doAttributes(Tgob* ob, int row) {
    ob->fid = std::to_string(row);
    if (!dbf) return;
    dbf->getStrings(row, cells, true);
    r_Dra_internal::storeValues(cells);
    ob->fdataList.setValues(cells.data(), cells.size());
}

// Gives one result per call. A record with three polygons takes three calls: the first stores
// pxy[0] with the record itself, the next two are served from pxy at the top. False means either a
// record passed over or the end, and only a missing mem tells that it is the end.
bool TReadShp::getnext() {
    if (pcnt < static_cast<int32_t>(pxy.size())) {
        TpolyXyValues& poly = pxy[static_cast<size_t>(pcnt)];
        if (g) {
            // The further polygons of a record are added as objects of their own, each with the
            // attributes of the same row.
            Tgob* ob = g->getItem(g->add(6, poly));
            doAttributes(ob, index);
            ob->updateBounds(false);
        } else {
            xy = poly;
            obType = 6;
        }
        ++pcnt;
        if (g && pcnt >= static_cast<int32_t>(pxy.size())) pxy.clear();
        return true;
    }
    if (!mem) return false;
    ++index;
    pxy.clear();
    // The first polygon goes out as xy together with its record, so the waiting ones start at 1.
    pcnt = 1;
    if (index >= records) {
        dbf.reset();
        mem.reset();
        if (g) {
            g->updateBounds();
            // From here on records counts the objects in the array, which can differ from the
            // records of the file where one record gave several objects.
            records = g->getcount();
        }
        setpercent(0);
        return false;
    }
    // Progress is passed on when it changes, not with each of a million records.
    const int progress = static_cast<int>(std::nearbyint(index * 100.0 / records));
    if (progress != lastProgress) setpercent(progress);
    lastProgress = progress;
    bool result = true;
    // The step reached, for the notice of an exception.
    const char* step = "a";
    try {
        // Makes a slot for each record at once, so that add can place a record's object at its own
        // index. A multipoint file is left out because each of its records may give many objects,
        // which are added one after another.
        if (index == 0 && g && !isMultipointType(fileShapeType)) g->setlengthOfArray(records);
        xy.clear();
        obType = 0;
        bool outOfRange = false;
        step = "b";
        if (!readRecord(index, true) || !parseRecord(xy, obType, outOfRange)) {
            // A record that does not fit gives no geometry; the records after it are read on.
            noteRecord(index, why);
            xy.clear();
            obType = 0;
        } else if (partsDamaged) {
            noteRecord(index, "has parts outside its points");
        }
        if (outOfRange) {
            // A point beyond 1e12 or no number: the record is passed over, and a read goes on.
            result = false;
            noteRecord(index, "skipped: a coordinate beyond 1e12 or not a number");
            if (g) xy.clear();
        }
        step = "c";
        if (obType == 6 && !xy.empty()) {
            groupRings(xy);
            if (pxy.empty()) {
                log("shp empty object index: " + std::to_string(index));
                xy.clear();
            } else {
                // A copy, because pxy must keep its first entry for pcnt to count from 1.
                xy = pxy[0];
            }
        }
        step = "d";
        if (!xy.empty() && g) {
            if (isMultipointType(recordShapeType)) {
                for (const Txyvalues& point : xy) {
                    Tgob* ob = g->getItem(g->addPoint(point[0].x, point[0].y));
                    doAttributes(ob, index);
                }
            } else {
                Tgob* ob = g->getItem(g->add(index, obType, std::move(xy)));
                doAttributes(ob, index);
                ob->updateBounds(false);
            }
        }
        if (g) xy.clear();
        os->ClearNull();
    } catch (const std::exception&) {
        yo(std::string("shape file error: ") + step);
        log("shape file error " + std::to_string(index) + " of " + std::to_string(records));
        result = false;
    }
    return result;
}

// Reads the whole file into the array in the file's own units. The unit flag and g are set before
// setname, which uses both.
void TReadShp::Read(TgobArray* ag, const std::string& filename) {
    os->setabort(false);
    useOriginalUnits = true;
    g = ag;
    if (!g) return;
    g->clear();
    setname(filename);
    // getnext is false at the end and for a record passed over; the reading ends at the end.
    while (getnext() || mem)
        if (os->abort()) break;
    // A read that stopped early leaves no empty slot of the records not reached.
    g->updateBounds();
    for (Tgob* ob : g->a) ob->g = g;
}

// Adds the records whose boxes meet the given one; unlike the full read it does not clear the
// array first. Only these records are parsed, as the boxes come from getIndex.
void TReadShp::Read(TgobArray* ag, const std::string& filename, double qx1, double qy1, double qx2,
                    double qy2) {
    useOriginalUnits = true;
    g = ag;
    if (!g) return;
    setname(filename);
    getIndex();
    for (int i = 0; i < records && i < static_cast<int>(bounds.size()); ++i) {
        const boundrecOld& b = bounds[static_cast<size_t>(i)];
        // A null shape has a box of zeros and would otherwise be found by any query box that
        // covers the origin.
        if (rows[static_cast<size_t>(i)].size <= 12 ||
            !trig->BoxesIntersect(b.x1, b.y1, b.x2, b.y2, qx1, qy1, qx2, qy2))
            continue;
        getObject(g->getItem(g->add()), i);
    }
    g->updateBounds();
}

// Loads the record positions and boxes but no objects; Refresh then fills the array for the part
// wanted and may be called again with another box.
void TReadShp::Open(TgobArray* ag, const std::string& filename) {
    g = ag;
    if (!g) return;
    g->clear();
    useOriginalUnits = true;
    setname(filename);
    getIndex();
}

void TReadShp::Open(const std::string& filename) {
    if (!fg) fg = std::make_unique<TgobArray>();
    Open(fg.get(), filename);
}

void TReadShp::Refresh(double qx1, double qy1, double qx2, double qy2) {
    if (!g) return;
    try {
        // During the run err serves as a mark of the step reached, shown if an exception ends the
        // refresh. It is emptied after a normal end; damaged records met on the way remain in the
        // log.
        seterr("a");
        g->clearObjectsButNotArray();
        int n = 0;
        for (int i = 0; i < records && i < static_cast<int>(bounds.size()); ++i) {
            const boundrecOld& b = bounds[static_cast<size_t>(i)];
            if (rows[static_cast<size_t>(i)].size <= 12 ||
                !trig->BoxesIntersect(b.x1, b.y1, b.x2, b.y2, qx1, qy1, qx2, qy2))
                continue;
            Tgob* ob = g->getItem(g->add(n));
            // The index is the object's place in the array, whereas getObject stores the record
            // number in uid and fid.
            ob->index = static_cast<uint32_t>(n);
            try {
                getObject(ob, i);
            } catch (const std::exception&) {
                log("TreadShp.refresh: record " + std::to_string(i) + " left as it was");
            }
            ++n;
        }
        seterr("b");
        // Slots of an earlier refresh are reused, so when 50 objects were shown and 20 are found
        // now, the array is cut to 20.
        g->setlengthOfArray(n);
        g->updateBounds();
        seterr("");
    } catch (const std::exception&) {
        yo("TreadShp.refresh: " + err());
    }
}

// The cache must have 32 bytes for each record, so 32000 for 1000 records, and be strictly newer
// than the .shp. Equal times count as out of date, since the .shp may have been written after the
// cache within the same tick.
bool TReadShp::cacheValid(const std::string& cache) const {
    TDateTime created = 0, cacheWritten = 0, shpWritten = 0;
    return FileExists(cache) && FileSizeByName(cache) == 32 * static_cast<int64_t>(rows.size()) &&
           FileGetTimes(cache, created, cacheWritten) && FileGetTimes(fname, created, shpWritten) &&
           cacheWritten > shpWritten;
}

// Fills bounds with one box per record, in the same scale as the coordinates. It also sets obType
// for the whole file, which getObject gives to each object before it has read the record.
void TReadShp::getIndex() {
    log("get index start: " + indexFile);
    obType = objectTypeOf(fileShapeType);
    bounds.clear();
    if (f < 0) return;
    if (!indexFile.empty() && cacheValid(indexFile)) {
        std::string b;
        // The size is checked again on the bytes read, as the file may have been replaced since
        // cacheValid looked at it.
        if (readWhole(indexFile, b) && b.size() == 32 * rows.size()) {
            bounds.resize(rows.size());
            const auto* p = reinterpret_cast<const uint8_t*>(b.data());
            for (boundrecOld& box : bounds) {
                box = {littleDouble(p) * multiply, littleDouble(p + 8) * multiply,
                       littleDouble(p + 16) * multiply, littleDouble(p + 24) * multiply};
                p += 32;
            }
            log("get index finish fast");
            return;
        }
    }
    const std::string cache = cacheBytes(f, shpSize, rows, &bounds);
    // Scaled only after the cache bytes were made, which keep the file's units.
    if (multiply != 1)
        for (boundrecOld& b : bounds) {
            b.x1 *= multiply;
            b.y1 *= multiply;
            b.x2 *= multiply;
            b.y2 *= multiply;
        }
    if (!indexFile.empty()) {
        std::string error;
        // A cache that cannot be written is only logged, as the boxes are already in memory and
        // the next opening simply computes them again.
        if (!WriteFileAtomic(indexFile, cache, "", error)) log("get index: " + indexFile + ": " + error);
    }
    log("get index finish");
}

// Prepares the box cache and leaves its name in indexFile for getIndex. It takes the records from
// the .shx alone; if setname later finds more of them in the .shp, the sizes no longer agree and
// getIndex builds the cache anew.
void TReadShp::makeIndex(const std::string& filename) {
    indexFile = companion(filename, "index");
    int64_t declared = -1;
    const std::vector<shprec> entries = readShx(companion(filename, "shx"), declared);
    TDateTime created = 0, cacheWritten = 0, shpWritten = 0;
    if (FileExists(indexFile) && FileSizeByName(indexFile) == 32 * static_cast<int64_t>(entries.size()) &&
        FileGetTimes(indexFile, created, cacheWritten) && FileGetTimes(filename, created, shpWritten) &&
        cacheWritten > shpWritten)
        return;
    const int64_t size = FileSizeByName(filename);
    int h = -1;
    if (size < headerSize || size > maxFileSize || !os->fileOpen(h, filename)) {
        seterr("makeIndex: cannot read " + filename);
        log(err());
        return;
    }
    const std::string cache = cacheBytes(h, size, entries, nullptr);
    os->FileClose(h);
    std::string error;
    if (!WriteFileAtomic(indexFile, cache, "", error)) {
        seterr("makeIndex: " + indexFile + ": " + error);
        log(err());
    }
}

// Reads nothing but the header, and gives four zeros when the file cannot be read or is no
// shapefile. The foot factor is applied whatever useOriginalUnits says.
void TReadShp::getbounds(const std::string& filename, double& bx1, double& by1, double& bx2, double& by2) {
    bx1 = by1 = bx2 = by2 = 0;
    int h = -1;
    uint8_t head[headerSize];
    if (!os->fileOpen(h, filename)) return;
    const bool ok = os->FileRead(h, head, headerSize) == headerSize && head[2] == 0x27 && head[3] == 0x0A;
    os->FileClose(h);
    if (!ok) return;
    const double factor = footFactorOf(filename);
    bx1 = littleDouble(head + 36) * factor;
    by1 = littleDouble(head + 44) * factor;
    bx2 = littleDouble(head + 52) * factor;
    by2 = littleDouble(head + 60) * factor;
}

// Loads one record into an object the caller has placed. Type, number and box are set before the
// record is read, so an object whose record is damaged still has these but no geometry or
// attributes. getIndex must have run, as it supplies obType and the boxes.
void TReadShp::getObject(Tgob* ob, int i) {
    if (!ob || i < 0 || i >= records) return;
    ob->setType(obType);
    ob->uid = static_cast<uint32_t>(i);
    ob->fid = std::to_string(i);
    if (i < static_cast<int>(bounds.size())) {
        const boundrecOld& b = bounds[static_cast<size_t>(i)];
        ob->x1 = b.x1;
        ob->y1 = b.y1;
        ob->x2 = b.x2;
        ob->y2 = b.y2;
    }
    TpolyXyValues parts;
    int type = 0;
    bool outOfRange = false;
    if (!readRecord(i, false) || !parseRecord(parts, type, outOfRange)) {
        noteRecord(i, why);
        return;
    }
    if (type == 6 && !parts.empty()) {
        // This uses the same pxy in which getnext keeps its waiting polygons, so a getObject
        // between two calls of getnext would lose them.
        groupRings(parts);
        // Every polygon of the record: one as a polygon, several as a multipolygon.
        if (pxy.size() == 1) {
            ob->xy = std::move(pxy[0]);
        } else if (pxy.size() > 1) {
            // Here several polygons stay one object of type 12 with its rings in polyxy, where
            // getnext makes an object of each. One object per record is what the callers that pick
            // records by box count on.
            ob->setType(12);
            ob->polyxy = std::move(pxy);
        }
        pxy.clear();
    } else if (isMultipointType(recordShapeType)) {
        ob->setType(10);
        ob->xy = std::move(parts);
    } else {
        ob->xy = std::move(parts);
    }
    doAttributes(ob, i);
    ob->updateBounds(false);
}

// ---- unit start and stop ----

namespace {

// A shapefile as the file picker previews it: the extent in metres, then one usable object after
// another (null records passed over).
class TshapeObjects : public TobjectReader {
  public:
    bool open(const std::string& filename) {
        // A set short of a companion shows nothing rather than the reader's notice: the picker
        // previews whatever file the pointer rests on.
        if (!FileExists(filename) || !FileExists(TReadShp::companion(filename, "shx")) ||
            !FileExists(TReadShp::companion(filename, "dbf")))
            return false;
        shp.setname(filename);
        // setname creates mem only when it succeeds, so this covers each of its ways to fail.
        if (!shp.mem) return false;
        minx = shp.minx;
        miny = shp.miny;
        maxx = shp.maxx;
        maxy = shp.maxy;
        return true;
    }
    bool getnext() override {
        for (;;) {
            const bool got = shp.getnext();
            // A record passed over (false while the file is still open) does not end the preview.
            if (!got && !shp.mem) break;
            // A record skipped for its coordinates returns false but may leave points in xy, so
            // got is tested too. Null and unsupported shapes return true with obType 0 and are
            // passed over here.
            if (got && shp.obType != 0 && !shp.xy.empty()) {
                obType = shp.obType;
                xy = shp.xy;
                return true;
            }
        }
        obType = 0;
        xy.clear();
        return false;
    }

  private:
    TReadShp shp;
};

// Null tells the caller that the file cannot be previewed; the half-opened reader is destroyed on
// return, which closes its file.
std::unique_ptr<TobjectReader> openShapeObjects(const std::string& filename) {
    auto reader = std::make_unique<TshapeObjects>();
    if (!reader->open(filename)) return nullptr;
    return reader;
}

} // namespace

void r_shp_initialization() { registerObjectReader(readerShapefile, openShapeObjects); }

void r_shp_finalization() { registerObjectReader(readerShapefile, nullptr); }
