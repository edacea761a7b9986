// Any bytes as a drawing file through the fast reader: every call moves forward, so the reading
// ends; no part holds more points than the file has entries; the picker's reader gives the same.
// Seeds are files the drawing-file writer wrote.
#include "fuzzsupport.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_readers.h"

#include <string>

namespace {

std::string inputPath() {
    static const std::string dir = fuzzDir("drawfile");
    return dir + "t.dra";
}

Txyvalues square(double x, double y, double side) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

std::string written(TgobArray& g) {
    const std::string file = fuzzDir("drawseed") + "s.dra";
    TwriteDra w;
    w.write(&g, file);
    std::string bytes;
    ReadFileBytes(file, bytes);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                     {"r_Dra", r_Dra_initialization, r_Dra_finalization}});
    writeSeeds([](const auto& add) {
        TgobArray empty;
        add(written(empty));
        TgobArray g;
        g.addColumn("name", "", 1);
        g.add(6, TpolyXyValues{square(0, 0, 10), square(2, 2, 2)});
        g.getItem(g.addPoint(-5.5, 1e6))->setcol(0, "point");
        g.add(2, TpolyXyValues{{{0, 0}, {3, 4}, {6, 0}}});
        g.add(11, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
        const int text = g.add(20, TpolyXyValues{{{1, 1}}});
        g.getItem(text)->fcaption = "a caption";
        g.getItem(text)->textheight = 12;
        g.getItem(0)->notes = "notes";
        add(written(g));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = inputPath();
    WriteFileBytes(file, fuzzBytes(data, size));
    TveryFastDra r(file);
    int calls = 0;
    size_t points = 0;
    while (r.getnext()) {
        FUZZ_CHECK(++calls <= static_cast<int>(size / 24));
        FUZZ_CHECK(r.obType == 1 || r.obType == 2 || r.obType == 6 || r.obType == 11);
        FUZZ_CHECK(!r.xy.empty());
        for (const Txyvalues& part : r.xy) points += part.size();
        FUZZ_CHECK(points <= size / 13);
    }
    FUZZ_CHECK(r.obType == -1);
    auto preview = openObjectReader(readerDrawing, file);
    int objects = 0;
    if (preview)
        while (preview->getnext()) ++objects;
    FUZZ_CHECK(objects == calls);
    return 0;
}
