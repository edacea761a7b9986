// The value grid file (the time-zone grid's form): a file that does not hold every cell its header
// promises is refused and leaves the grid as it was; a grid read writes back to the same file.
#include "fuzzsupport.h"
#include "r_depthBase.h"

namespace {
std::string dir;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("grids");
    writeSeeds([](const auto& add) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}}) {
            Tdepth2 g;
            g.setSize(w, h);
            g.clear();
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    if ((c + r) % 2) g.setitem(c, r, c * 100 + r);
            std::string bytes;
            if (g.savetofile(dir + "seed.grid") && ReadFileBytes(dir + "seed.grid", bytes)) add(bytes);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = dir + "in.grid", out = dir + "out.grid";
    const std::string bytes = fuzzBytes(data, size);
    WriteFileBytes(in, bytes);
    Tdepth2 g;
    g.setSize(2, 1);
    g.setitem(0, 0, 5);
    g.setitem(1, 0, -1);
    if (!g.loadfromfile(in)) {
        FUZZ_CHECK(g.cols() == 2 && g.rows() == 1 && g.getitem(0, 0) == 5 && g.getitem(1, 0) == -1);
        return 0;
    }
    FUZZ_CHECK(g.cols() > 0 && g.rows() > 0);
    int lo = 0, hi = 0;
    g.getMinMax(lo, hi);
    FUZZ_CHECK(lo >= -1 && hi <= 65534 && lo <= hi);
    if (g.savetofile(out)) {
        Tdepth2 again;
        FUZZ_CHECK(again.loadfromfile(out));
        FUZZ_CHECK(again.cols() == g.cols() && again.rows() == g.rows());
        for (int r = 0; r < g.rows(); ++r)
            for (int c = 0; c < g.cols(); ++c) FUZZ_CHECK(again.getitem(c, r) == g.getitem(c, r));
    }
    return 0;
}
