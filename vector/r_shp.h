#pragma once
// The shapefile reader: the geometry file ".shp" with its record index ".shx", attribute table
// ".dbf" (dBase III) and projection text ".prj" (companions found with the ".shp" name's case
// first, then in any case). X and Y only: points, multipoints (each point an object of its own),
// lines and polygons (rings grouped into polygons with their holes, one object per polygon); Z and
// M values are passed over. Coordinates in feet become metres (US survey foot for "Foot_US", else
// the international foot) unless the caller keeps the file's units.
//
// Three ways of use: a whole file into a drawing-object collection (Read); object by object
// without a collection, as a preview draws (setname, then getnext until false: xy by obType within
// minx .. maxy); or the records whose box meets a view (Open, then Refresh), helped by a box cache
// ".index" beside the file: 32 bytes per record, xmin, ymin, xmax, ymax as doubles in the file's
// units (a point x, y, x, y; a null record zeros), valid while newer than the ".shp" and 32 bytes
// per record long.
//
// Files are checked before they are read: every offset, length, part and point count must lie
// within its record and the record within the file; files of 2 GB or more are refused.
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tdbf;
class Tgob;
class TgobArray;

// One record of the record index: byte offset in the ".shp" and length with its 8-byte header.
struct shprec {
    int32_t address = 0;
    int32_t size = 0;
};

struct boundrecOld {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// ---- TReadShp ----
class TReadShp : public TkxObject {
    KX_CLASS(TReadShp, r_shp)
  public:
    // Reads into g (not owned).
    explicit TReadShp(TgobArray* ag);
    // No collection: one object after another.
    TReadShp();
    ~TReadShp() override;

    // Opens the file set: a missing record index or attribute table shows "File missing" and
    // leaves the reader without records; a ".shp" without its file code reads no record.
    void setname(const std::string& path);
    [[nodiscard]] const std::string& filename() const { return fname; }
    // The next object: with a collection it is added there with its attributes; without one it is
    // left in xy and obType (0 for a null record). False at the end (mem then gone), and for a
    // record passed over because a point lies beyond 1e12 (or is no number) or after an error; err
    // then names the records passed over or damaged, with what was wrong, after what setname
    // found wrong with the set (a cut record index, whose records are then found in the ".shp"
    // itself, or a damaged or short attribute table).
    bool getnext();
    // Every record into g (cleared first), in the file's units; records passed over are named in
    // err.
    void Read(TgobArray* ag, const std::string& filename);
    // The records whose box meets the query box, appended to g, in the file's units.
    void Read(TgobArray* ag, const std::string& filename, double qx1, double qy1, double qx2, double qy2);
    // Clears g, opens the file set and loads the record boxes for Refresh.
    void Open(TgobArray* ag, const std::string& filename);
    // The same with the reader's own collection.
    void Open(const std::string& filename);
    // The collection's objects made anew from the records whose box meets the query box.
    void Refresh(double qx1, double qy1, double qx2, double qy2);
    // The file's box from its header times the foot factor; the other files are not opened.
    void getbounds(const std::string& filename, double& bx1, double& by1, double& bx2, double& by2);
    // Writes the box cache unless a valid one exists; indexFile names it.
    void makeIndex(const std::string& filename);

    // The companion of a ".shp" path with another extension ("shx", "dbf", "prj", "index"): the
    // name with its last three characters replaced when that file exists, else a file of that
    // name in any case, else the replaced name.
    [[nodiscard]] static std::string companion(const std::string& shpPath, const std::string& ext);
    // The foot factor a projection text names: 1200 / 3937 for foot_us, 0.3048 for foot, else 1.
    [[nodiscard]] static double footFactor(const std::string& projection);

    std::string fname;
    std::unique_ptr<TMemoryStream> mem;
    TgobArray* g = nullptr;
    std::unique_ptr<TgobArray> fg;
    double multiply = 1;
    double equality = 0;
    int f = -1;
    int32_t index = -1;
    std::unique_ptr<Tdbf> dbf;
    TpolyPolyXYvalues pxy;
    int32_t pcnt = 0;
    TpolyXyValues xy;
    int32_t obType = 0;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double originalMultiply = 1;
    bool useOriginalUnits = false;
    // Character cells of the attribute table as ANSI (Windows-1252) whatever the environment's
    // OEM setting; set before the file is named.
    bool supressOEM = false;
    std::string indexFile;
    std::vector<shprec> rows;
    std::vector<boundrecOld> bounds;
    int32_t records = 0;

  private:
    void closeFiles();
    // Record i at rec (recSize bytes) in mem: with ahead, mem holds a block of the records after it
    // too, so that records read in file order cost one file read a block. False (why) when the
    // index entry does not fit the file.
    bool readRecord(int i, bool ahead);
    // The geometry of the record at rec into parts, with obType; false (why) when a count does not
    // fit the record. outOfRange tells of a point beyond 1e12 or no number.
    bool parseRecord(TpolyXyValues& parts, int& type, bool& outOfRange);
    // The record count of a dBase table's header; -1 when it cannot be read.
    static int64_t dbfRowCount(const std::string& dbfName);
    // Notes what was wrong with record i and puts the set's notes and the records' (the first
    // maxListed named, the others counted) into err.
    void noteRecord(int i, const std::string& what);
    // Groups the rings of a polygon record into pxy: outer rings with their holes.
    void groupRings(TpolyXyValues& parts);
    // Where the rings of a record run both ways, the grouping is made to follow the record's own
    // marks: clockwise rings are outer rings and the others holes, each in the smallest outer ring
    // that holds it (when none does, the smallest whose box holds it, else the largest).
    void followOrientation(const TpolyXyValues& parts);
    void doAttributes(Tgob* ob, int row);
    // The boxes of every record into bounds, from the cache when valid.
    void getIndex();
    // The box of record i as stored in the ".shp" (zeros for a null or bad record).
    bool recordBox(int i, boundrecOld& b);
    void getObject(Tgob* ob, int i);
    [[nodiscard]] bool cacheValid(const std::string& cache) const;
    int32_t fileShapeType = 0;
    int32_t recordShapeType = 0; // of the record parsed last
    bool partsDamaged = false;   // the record parsed last had parts outside its points
    int64_t shpSize = 0;
    std::vector<std::string> cells;
    // The file offset of mem's first byte (-1: none), and the record read last.
    int64_t memStart = -1;
    const uint8_t* rec = nullptr;
    int64_t recSize = 0;
    // Why the record read last could not be read.
    std::string why;
    // What setname found wrong with the set; the damaged records named so far and their number;
    // err as noted.
    std::string setNote;
    std::string listed;
    int damaged = 0;
    static constexpr int maxListed = 10;
    // The progress passed on last.
    int lastProgress = -1;
    static constexpr int64_t readAheadBytes = 1 << 20;
};

// The unit's start and stop.
void r_shp_initialization();
void r_shp_finalization();
