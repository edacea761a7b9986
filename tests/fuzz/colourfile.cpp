// The colour file of the colour picker: whatever it holds reads as channels within 0-255 and an
// intensity within 0-100, and what is read writes a file that reads back the same.
#include "fuzzsupport.h"
#include "r_colourPick.h"

namespace {
std::string dir;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("colourfile");
    writeSeeds([](const auto& add) {
        std::string bytes;
        r_colourPick::writeColourFile(dir + "seed.KXcolour", 0x3366CC, 70);
        ReadFileBytes(dir + "seed.KXcolour", bytes);
        add(bytes);
        add("[unnamed colour]\r\nred=300\r\ngreen=-4\r\nblue=x\r\nintensity=250\r\n");
        add("[other]\r\nred=1\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = dir + "in.KXcolour", out = dir + "out.KXcolour";
    WriteFileBytes(in, fuzzBytes(data, size));
    int colour = -5, intensity = -5;
    FUZZ_CHECK(r_colourPick::readColourFile(in, colour, intensity));
    FUZZ_CHECK(colour >= 0 && colour <= 0xFFFFFF);
    FUZZ_CHECK(intensity >= 0 && intensity <= 100);
    FUZZ_CHECK(r_colourPick::writeColourFile(out, colour, intensity));
    int colour2 = -1, intensity2 = -1;
    FUZZ_CHECK(r_colourPick::readColourFile(out, colour2, intensity2));
    FUZZ_CHECK(colour2 == colour && intensity2 == intensity);
    return 0;
}
