// Style tables: any text read as a comma-separated style table either is refused with a reason or
// gives styles that, written as a table and read again, write the same table.
#include "fuzzsupport.h"
#include "r_colour.h"
#include "r_style.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_colour", r_colour_initialization, r_colour_finalization},
                     {"r_style", r_style_initialization, r_style_finalization}});
    writeSeeds([](const auto& add) {
        // Tables written by the manager from sets made through their own edits.
        const std::string dir = fuzzDir("seeds");
        Tstylesetrec s("");
        const char* edits[][2] = {{"0.name", "Lake, \"big\""}, {"0.fill.colour", "0,128,255:40"},
                                  {"10000.name", "Road"},      {"10000.line.width", "0.5"},
                                  {"10000.description", " a  b "}, {"20000.symbol.type", "star"}};
        for (const auto& [key, value] : edits) s.setProperty(key, value);
        if (styleman->ExportStyles(&s, dir + "t.csv")) {
            std::string bytes;
            if (ReadFileBytes(dir + "t.csv", bytes)) add(bytes);
        }
        add("id,type,colour,width\r\n12,line,,0.5\r\n");
        add("id,type,\r\n3,point,\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = fuzzDir("table");
    const std::string in = dir + "in.csv", once = dir + "once.csv", twice = dir + "twice.csv";
    WriteFileBytes(in, fuzzBytes(data, size));
    Tstylesetrec first("");
    TstyleMan& m = *styleman;
    const bool read = m.importStyles(in, &first);
    if (!read) FUZZ_CHECK(!m.err().empty());
    FUZZ_CHECK(m.percent() == 0);
    if (!read) return 0;
    FUZZ_CHECK(m.ExportStyles(&first, once));
    Tstylesetrec second("");
    FUZZ_CHECK(m.importStyles(once, &second));
    FUZZ_CHECK(second.count() == first.count());
    FUZZ_CHECK(m.ExportStyles(&second, twice));
    std::string a, b;
    FUZZ_CHECK(ReadFileBytes(once, a) && ReadFileBytes(twice, b));
    FUZZ_CHECK(a == b);
    for (int i = 0; i < first.count(); ++i) FUZZ_CHECK(second.getrec(i)->uid == first.getrec(i)->uid);
    return 0;
}
