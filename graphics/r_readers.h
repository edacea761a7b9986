#pragma once
// Readers of the library's outside files as the controls see them. The file picker previews
// drawing files and shapefiles and lists the sheets of workbooks and the layers of GeoPackages,
// but the controls may not link the vector and data-store libraries: the units that read those
// files register their readers here at their start and remove them at their stop. A file type
// without a registered reader is simply not previewed or listed.
#include "classes.h"
#include "r_base.h"

#include <memory>
#include <string>

// The file types of the registrations (the library's file-type codes).
inline constexpr int readerDrawing = 1;      // drawing files, objects one after the other
inline constexpr int readerShapefile = 6;    // shapefile sets, shapes one after the other
inline constexpr int readerSheets = 162;     // workbooks: the names of their sheets
inline constexpr int readerGpkgLayers = 211; // GeoPackages: the names of their layer tables

// A file's objects one after the other, for previews: the extent is known once the reader is
// made, then each getnext fills the kind and the rings of the next usable object.
class TobjectReader {
  public:
    virtual ~TobjectReader() = default;
    double minx = 0, miny = 0, maxx = 0, maxy = 0; // the extent, world units
    int obType = 0;                                // 1 point, 2 line, 6 polygon
    TpolyXyValues xy;                              // the current object's rings
    // The next usable object; false at the end.
    virtual bool getnext() = 0;
};

// Opens a file for reading its objects; null when it cannot be read.
using TobjectReaderMaker = std::unique_ptr<TobjectReader> (*)(const std::string& filename);
// Fills the list with the names a file holds (sheets, layers); false when it holds none or cannot
// be read.
using TnameLister = bool (*)(const std::string& filename, TStringList* list);

// A registration replaces the one of its type; a null reader removes it.
void registerObjectReader(int fileType, TobjectReaderMaker maker);
void registerNameLister(int fileType, TnameLister lister);
[[nodiscard]] bool hasObjectReader(int fileType);
[[nodiscard]] bool hasNameLister(int fileType);
// Null when no reader of the type is registered or the file cannot be read.
[[nodiscard]] std::unique_ptr<TobjectReader> openObjectReader(int fileType, const std::string& filename);
// The list is cleared first; false when no lister of the type is registered or it finds nothing.
bool listNames(int fileType, const std::string& filename, TStringList* list);
