#pragma once
// The GeoPackage reader: lists a GeoPackage's feature layers, checks that a file is a GeoPackage,
// collects each layer's type, spatial reference id, extent, row count and attribute columns, and
// turns the rows of one or several layers into drawing objects of a collection: the geometry from
// the GeoPackage geometry blob, the attributes from the other columns and, in files that carry the
// library's metadata table "Corvath_metadata", caption, id, style number, label and text placement
// from the styling columns whose names begin with "kx_". Read only: the file is never written.
//
// Layer types (the geometry type name of gpkg_geometry_columns, compared exactly): "POINT" 1,
// "LINESTRING" 2, "POLYGON" 6, "MULTIPOINT" 10, "MULTILINESTRING" 11, "MULTIPOLYGON" 12, any other
// 0 (listed, never read). A layer's object type is its single type (10 gives 1, 11 gives 2, 12
// gives 6), and a "POINT" layer whose table name holds "Text" gives text objects (20).
//
// Geometry blobs: the GeoPackage header (its flags tell the envelope's size and whether the
// geometry is empty), then a well-known-binary geometry in either byte order; Z and M values are
// skipped, every count is checked against the bytes left, and a blob that breaks any rule or holds
// a coordinate that is no finite number gives no geometry (an empty point is no geometry either).
// The geometry's own type counts, not the layer's: a multi-polygon stored in a polygon layer (as
// GDAL writes multi-part shapes into polygon layers) gives all of its polygons. Polygon rings of
// fewer than four points are dropped, and a polygon whose outer ring is dropped with it.
//
// Names and values go into SQL quoted (names between backquotes, values between apostrophes).
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TMemoryStream;
class TliteDB;
class Tcolumns;
class Tgob;
class TgobArray;
class TreadGpKg;
struct sqlite3_stmt;

// Fills list with the feature layers of a GeoPackage, in the order of its gpkg_geometry_columns.
// False, list untouched, when no such file exists; otherwise true, also when the file holds no
// layers or is no GeoPackage or no database (the list is then empty).
bool gpkgLayers(const std::string& filename, TStrings* list);

// Decodes a geometry blob by the object type asked for: 1 and 20 a point (one part of one point),
// 2 and the line codes 200 and 201 a line (one part), 6 a polygon (one part per ring). False, xy
// as it was, when the blob does not hold exactly one geometry of that kind (a multi-geometry of one
// member counts), breaks the format, or leaves no point, line or outer ring. Other codes leave xy
// as it was and give true.
bool decodeGeom(int obType, TpolyXyValues& xy, TMemoryStream* mem);
bool decodeGeom(int obType, TpolyXyValues& xy, const void* blob, int size);
// Decodes a blob of the kind of obType (10 or 1 points, 11 or 2 lines, 12 or 6 polygons) into one
// entry per member: a point as one ring of one point, a line as one chain, a polygon as its rings.
// A single geometry gives one member. False, pxy as it was, when no member is left.
bool decodeMultiGeom(int obType, TpolyPolyXYvalues& pxy, TMemoryStream* mem);
bool decodeMultiGeom(int obType, TpolyPolyXYvalues& pxy, const void* blob, int size);

// ==== TtableRec ====

// One feature layer of the file examined last.
class TtableRec : public TObject {
    KX_CLASS(TtableRec, r_GeoPackage)
  public:
    TtableRec();
    ~TtableRec() override;

    TreadGpKg* gpkg = nullptr; // not owned
    bool inView = false;       // taken by the current read
    bool visible = true;
    // The columns whose names begin with "kx_", made with the first one; the other attribute
    // columns. Each column's rawIndex is its position in the table.
    std::unique_ptr<Tcolumns> kxColumns;
    std::unique_ptr<Tcolumns> columns;
    int32_t rawObtype = 0;
    int32_t obType = 0;
    int32_t epsg = 0;
    uint32_t records = 0;
    // The layer's table is a view: its rows are counted within a budget of the library's steps and
    // read no further than counted; one whose rows do not end within it (a recursive view of
    // endless rows) is unbounded and never read.
    bool isView = false;
    bool unbounded = false;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    std::string geomColumn;
    std::string name;
};

// ==== TreadGpKg ====

class TreadGpKg : public TkxObject {
    KX_CLASS(TreadGpKg, r_GeoPackage)
  public:
    TreadGpKg();
    ~TreadGpKg() override;

    // The library's steps an operation may still take on the file; spent when it ran out.
    struct TstepBudget {
        int64_t left = 0;
        bool spent = false;
    };

    // ---- properties ----
    [[nodiscard]] bool valid() const { return fvalid; }
    [[nodiscard]] const std::string& filename() const { return fname; }
    void setFilename(const std::string& value) { setname(value); }
    [[nodiscard]] uint32_t count() const { return fcount; }
    [[nodiscard]] uint32_t records() const { return frecords; }
    [[nodiscard]] double version() const { return fversion; }
    [[nodiscard]] int datasets() const { return fdatasets; }
    TtableRec* table(int index) { return getTable(index); }

    // ---- the file ----
    // Opens and examines a file: whether it is a GeoPackage (application id "GPKG" or "GP10" and a
    // table gpkg_geometry_columns), its version, the library's metadata, its extent and its layers.
    // A missing file changes nothing; any other file drops the layers of the file before.
    void setname(const std::string& value);
    // The layer type code of a geometry type name.
    [[nodiscard]] static int geomType(const std::string& name);
    // Null for an index outside the layers.
    TtableRec* getTable(int index);
    // The layer of that name (without regard to case); null when none.
    TtableRec* findTable(const std::string& name);
    // 0 for an index outside the layers.
    int getEpsg(int index);

    // ---- reading layers into a collection ----
    // Reads one layer of a file into g: g is cleared and gets one text column per column of the
    // layer's table but the geometry column; each geometry becomes one object (each member of a
    // multi-geometry one object, all with the row's values); epsgCode gets the layer's spatial
    // reference id. False, g untouched, when the file is no GeoPackage or the layer is missing or
    // of no readable type; false also when no object was made. A layer that is a view of endless
    // rows is not read (err).
    bool readLayer(TgobArray* g, int& epsgCode, const std::string& filename, const std::string& layername);
    // Reads the layers of the file opened by setname into g (after clearing it): the layers of a
    // non-empty set of layer indices, those whose extent meets the box when one is given (x1 or x2
    // not 0), in passes by type (multi-polygons, polygons, multi-lines, lines, multi-points,
    // points). Rows are chosen by the box through the layer's minx, miny, maxx and maxy columns,
    // else through its spatial index, else all rows are read. Each object's groupId is its layer's
    // index; a multi-geometry gives one object per member, or with includeMultiObjects one object
    // of its multi type. True when an object was read.
    bool read(TgobArray* g, double x1, double y1, double x2, double y2, const bSet& datasets);
    bool read(TgobArray* g, const bSet& datasets);
    bool read(TgobArray* g, double x1, double y1, double x2, double y2);
    bool read(TgobArray* g);

    // ---- reading row by row ----
    // Prepares a read of the layers in tableIds (all when empty) whose extent meets the box (when
    // given) and whose type is in obTypes (all when empty); columns, when given, is emptied and
    // gets those layers' attribute columns. getNext(gob) then fills one object per call: gob is
    // cleared and gets the geometry, the styling values and the values of the columns its
    // collection has; further members of a multi-geometry follow as objects of their own.
    void startRead(double x1, double y1, double x2, double y2, const bSet& tableIds, const bSet& obTypes,
                   Tcolumns* columns);
    void startRead(double x1, double y1, double x2, double y2, const bSet& obTypes, Tcolumns* columns);
    void startRead(const bSet& tableIds, Tcolumns* columns);
    void startRead(Tcolumns* columns);
    bool getNext(Tgob* gob);
    // Steps through the geometries of every layer, decoding each into xy (single geometries) or
    // pxy (multi-geometries); false after the last.
    bool getNext();

    // ---- fields ----
    std::string fwhere; // the box's row condition of the current read
    std::unique_ptr<TStringList> fcolnames;
    int32_t fObType = 0;
    int32_t multiCount = 0;
    bSet fTypes;
    TtableRec* ftr = nullptr;
    Tcolumns* fcolumns = nullptr; // not owned
    bool fvalid = false;
    std::string fname;
    uint32_t fcount = 0;
    uint32_t frecords = 0;
    double fminx = 0;
    double fminy = 0;
    double fmaxx = 0;
    double fmaxy = 0;
    double fversion = 0;
    int32_t fdatasets = 1;
    int32_t cnt = 0;
    bool withRtree = false;
    sqlite3_stmt* stmt = nullptr;
    std::unique_ptr<TliteDB> db;
    // The layer names, each with its TtableRec (owned).
    std::unique_ptr<TStringList> geomTables;
    int32_t major = 0;
    int32_t minor = 0;
    TpolyXyValues xy;
    TpolyPolyXYvalues pxy;
    bool includeMultiObjects = false;
    TstepBudget budget;

  private:
    double bx1 = 0; // the box of the current filtered read
    double by1 = 0;
    double bx2 = 0;
    double by2 = 0;
    bool withBox = false;
    bool pendingRow = false; // members of the last multi-geometry remain for getNext(gob)
    int geomCol = -1;        // the geometry column's position in stmt
    int rowFamily = 0;       // the geometry family of the row getNext(gob) read last
    // The rows of the layer being read row by row, and those left out without a usable geometry
    // or with one that cannot be read.
    int64_t layerRows = 0;
    int64_t layerNone = 0;
    int64_t layerBroken = 0;
    int64_t fileBytes = 0;
    bool isSQLiteFile(const std::string& filename) const;
    // Opens the file (when it is not open already) with every statement on it bounded: a budget of
    // the library's steps and a longest value of the file's size. False when it cannot be opened.
    bool openFile(const std::string& filename);
    // A new budget of steps for the next operation, as a whole read of the file could take many
    // times over.
    void newBudget();
    // Whether the rows of the layer stepped through ended whole; else err says where and why.
    bool rowsEnded(const std::string& op, const std::string& layer, int64_t rows);
    // err says how many rows of the layer were left out, and why, when any were.
    void tellLeftOut(const std::string& op, const std::string& layer, int64_t rows, int64_t none,
                     int64_t broken);
    void clearLayers();
    // The condition that picks the rows of a layer inside the current box; empty without a box or
    // when the layer offers no way to pick.
    std::string rowCondition(TtableRec* tr);
    // The layer's row count, and whether it is a view and an unbounded one (err says so).
    void countRows(TtableRec* tr);
    // Opens the rows of the layer (inBox: those the current box's condition picks); false when
    // it cannot or the layer is unbounded (err).
    bool openLayer(TtableRec* tr, const std::string& columns, bool inBox);
    void closeLayer();
    // Applies the row's styling column col (named name) to ob; false when name is none.
    bool applyStyling(Tgob* ob, const std::string& name, int col) const;
    // The row's values into gob: styling columns (when the file has the library's metadata) and
    // the columns gob's collection has.
    void applyRow(Tgob* gob, bool styling);
};

// ==== unit start and stop ====

void r_GeoPackage_initialization();
void r_GeoPackage_finalization();
