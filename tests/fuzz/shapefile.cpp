// One input split into a shapefile set: two little-endian 16-bit lengths, then the ".shp" bytes,
// the ".shx" bytes and the rest as the ".dbf". Every way of reading (into a collection, object by
// object, by view through the box cache) ends within the files; objects name records that exist,
// and the box cache has one box per record.
#include "fuzzsupport.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_dbase.h"
#include "r_shp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string setPath() {
    static const std::string dir = fuzzDir("shapefile");
    return dir + "t.";
}

void putBig(std::string& b, int32_t v) {
    for (int i = 3; i >= 0; --i) b += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

void putLittle(std::string& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

void putDouble(std::string& b, double d) {
    char c[8];
    std::memcpy(c, &d, 8);
    b.append(c, 8);
}

struct Shape {
    int type = 0;
    std::vector<std::vector<std::pair<double, double>>> parts;
};

// The main file and its index of shapes of one type, as the published layout has them (Z and M
// arrays of zeros for the Z types).
void writeSet(int type, const std::vector<Shape>& shapes, std::string& shp, std::string& shx) {
    std::string records, index;
    int offset = 50;
    for (size_t n = 0; n < shapes.size(); ++n) {
        const Shape& s = shapes[n];
        std::string c;
        putLittle(c, s.type);
        std::vector<std::pair<double, double>> all;
        for (const auto& p : s.parts) all.insert(all.end(), p.begin(), p.end());
        if (s.type == 1) {
            putDouble(c, all[0].first);
            putDouble(c, all[0].second);
        } else if (s.type != 0) {
            for (int k = 0; k < 4; ++k) putDouble(c, k < 2 ? -10 : 10);
            if (s.type != 8) putLittle(c, static_cast<int32_t>(s.parts.size()));
            putLittle(c, static_cast<int32_t>(all.size()));
            int start = 0;
            if (s.type != 8)
                for (const auto& p : s.parts) {
                    putLittle(c, start);
                    start += static_cast<int>(p.size());
                }
            for (const auto& [x, y] : all) {
                putDouble(c, x);
                putDouble(c, y);
            }
            if (s.type == 13)
                for (size_t k = 0; k < 2 + all.size(); ++k) putDouble(c, 0);
        }
        putBig(records, static_cast<int32_t>(n + 1));
        putBig(records, static_cast<int32_t>(c.size() / 2));
        records += c;
        putBig(index, offset);
        putBig(index, static_cast<int32_t>(c.size() / 2));
        offset += 4 + static_cast<int>(c.size() / 2);
    }
    auto header = [&](int words) {
        std::string h;
        putBig(h, 9994);
        h += std::string(20, '\0');
        putBig(h, words);
        putLittle(h, 1000);
        putLittle(h, type);
        for (int k = 0; k < 4; ++k) putDouble(h, k < 2 ? -10 : 10);
        h += std::string(32, '\0');
        return h;
    };
    shp = header(offset) + records;
    shx = header(50 + static_cast<int>(index.size() / 2)) + index;
}

std::string attributes(int rows) {
    const std::string path = setPath() + "dbf";
    TdbfMake make;
    make.add("NAME", 'C', 10, 0);
    make.add("VALUE", 'N', 8, 2);
    make.save(path);
    Tdbf t;
    t.setfname(path);
    for (int r = 0; r < rows; ++r) {
        t.setStringValue(0, t.addrow(), "row " + std::to_string(r));
        t.setDoubleValue(1, r, r * 1.5);
    }
    t.setfname("");
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

std::string input(int type, const std::vector<Shape>& shapes) {
    std::string shp, shx;
    writeSet(type, shapes, shp, shx);
    std::string in;
    in += static_cast<char>(shp.size() & 0xFF);
    in += static_cast<char>(shp.size() >> 8);
    in += static_cast<char>(shx.size() & 0xFF);
    in += static_cast<char>(shx.size() >> 8);
    return in + shp + shx + attributes(static_cast<int>(shapes.size()));
}

std::vector<std::pair<double, double>> square(double x, double y, double side, bool clockwise) {
    std::vector<std::pair<double, double>> r = {
        {x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
    if (!clockwise) std::reverse(r.begin(), r.end());
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                     {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                     {"r_shp", r_shp_initialization, r_shp_finalization}});
    writeSeeds([](const auto& add) {
        add(input(5, {{5, {square(0, 0, 10, true), square(2, 2, 6, false), square(4, 4, 2, true)}},
                      {0, {}},
                      {5, {square(20, 0, 1, true), square(30, 0, 1, true)}}}));
        add(input(1, {{1, {{{1, 2}}}}, {1, {{{3, 4}}}}}));
        add(input(8, {{8, {{{1, 2}}, {{3, 4}}, {{5, 6}}}}}));
        add(input(13, {{13, {{{0, 0}, {1, 1}, {2, 0}}, {{5, 5}, {6, 6}}}}}));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t shpSize = std::min<size_t>(data[0] | data[1] << 8, size - 4);
    const size_t shxSize = std::min<size_t>(data[2] | data[3] << 8, size - 4 - shpSize);
    const std::string base = setPath();
    WriteFileBytes(base + "shp", fuzzBytes(data + 4, shpSize));
    WriteFileBytes(base + "shx", fuzzBytes(data + 4 + shpSize, shxSize));
    WriteFileBytes(base + "dbf", fuzzBytes(data + 4 + shpSize + shxSize, size - 4 - shpSize - shxSize));
    DeleteFile(base + "index");
    const int records = shxSize < 100 ? 0 : static_cast<int>((shxSize - 100) / 8);
    // A cut record index gives way to the records found in the ".shp" itself, each of 12 bytes at
    // least.
    const int readable = std::max(records, shpSize < 100 ? 0 : static_cast<int>((shpSize - 100) / 12));

    TgobArray g;
    TReadShp reader(&g);
    reader.Read(&g, base + "shp");
    FUZZ_CHECK(static_cast<int>(reader.rows.size()) <= readable);
    for (Tgob* ob : g.a) {
        FUZZ_CHECK(ob != nullptr);
        const int fid = std::stoi(ob->fid);
        FUZZ_CHECK(fid >= 0 && fid < static_cast<int>(reader.rows.size()));
        FUZZ_CHECK(ob->obType() == 1 || ob->obType() == 2 || ob->obType() == 6);
    }

    // Object by object without a collection; every call moves on, so the reading ends.
    TReadShp viewer;
    viewer.setname(base + "shp");
    int calls = 0;
    while (viewer.getnext()) {
        FUZZ_CHECK(++calls <= 4 * static_cast<int>(size) + 10);
        FUZZ_CHECK(viewer.index >= 0 && viewer.index < static_cast<int>(viewer.rows.size()));
    }

    // The box cache: one box per record whenever it is written.
    TReadShp cache;
    cache.makeIndex(base + "shp");
    if (FileExists(base + "index"))
        FUZZ_CHECK(FileSizeByName(base + "index") == 32 * static_cast<int64_t>(records));
    TgobArray view;
    TReadShp boxes(&view);
    boxes.indexFile = cache.indexFile;
    boxes.Open(&view, base + "shp");
    boxes.Refresh(-1e300, -1e300, 1e300, 1e300);
    FUZZ_CHECK(static_cast<int>(boxes.rows.size()) <= readable);
    FUZZ_CHECK(view.getcount() <= static_cast<int>(boxes.rows.size()));
    return 0;
}
