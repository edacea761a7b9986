// The colour text of red, green and blue: any text gives a colour, and a colour written as text
// reads back as itself, through the environment object and the settings ini alike.
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        TKXini ini;
        for (int colour : {0, 0xFF, 0x102030, 0xFFFFFF}) {
            ini.writeRGB("c", "k", colour);
            add(ini.readString("c", "k", ""));
        }
        add("255");
        add(" 300 , -1 ,0x10");
        add(",,");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s = fuzzBytes(data, size);
    const int colour = os->strToRGB(s);
    FUZZ_CHECK(colour >= 0 && colour <= 0xFFFFFF);
    TKXini ini;
    const int plain = ini.RGBstr(s);
    FUZZ_CHECK(plain >= 0 && plain <= 0xFFFFFF);
    ini.writestring("c", "k", s);
    const int read = ini.readRGB("c", "k", 0x030201);
    FUZZ_CHECK(read >= 0 && read <= 0xFFFFFF);
    ini.writeRGB("c", "k", read);
    FUZZ_CHECK(ini.readRGB("c", "k", 0) == read);
    FUZZ_CHECK(os->strToRGB(ini.readString("c", "k", "")) == read);
    TStringList list;
    os->WriteS(&list, "k", s);
    const int fromList = os->readRGB(&list, "k", 0x030201);
    FUZZ_CHECK(fromList >= 0 && fromList <= 0xFFFFFF);
    return 0;
}
