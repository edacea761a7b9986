// Style tables: any text read as a comma-separated style table either is refused with a reason or
// gives styles that, written as a table and read again, write the same table (from the second one
// on: see below), and that a style-set file made from the table holds under the same ids.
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
    const std::string in = dir + "in.csv", once = dir + "once.csv", twice = dir + "twice.csv",
                      thrice = dir + "thrice.csv";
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
    // A table whose byte-order mark says UTF-8 keeps bytes that are not UTF-8 as they are when it is
    // read, and the table written from it is read without a mark, as Windows-1252: the texts settle
    // from the second table on.
    FUZZ_CHECK(m.ExportStyles(&second, twice));
    Tstylesetrec third("");
    FUZZ_CHECK(m.importStyles(twice, &third));
    FUZZ_CHECK(m.ExportStyles(&third, thrice));
    std::string a, b;
    FUZZ_CHECK(ReadFileBytes(twice, a) && ReadFileBytes(thrice, b));
    FUZZ_CHECK(a == b);
    FUZZ_CHECK(third.count() == first.count());
    for (int i = 0; i < third.count(); ++i) FUZZ_CHECK(third.getrec(i)->uid == second.getrec(i)->uid);
    // Through a style-set file: the same styles under the same ids, of the same types.
    const std::string file = dir + "set.KXstyles";
    DeleteFile(file);
    FUZZ_CHECK(m.importStyles(twice, file));
    Tstylesetrec fromFile(file);
    FUZZ_CHECK(fromFile.count() == third.count());
    for (int i = 0; i < fromFile.count() && i < third.count(); ++i) {
        FUZZ_CHECK(fromFile.getrec(i)->uid == third.getrec(i)->uid);
        FUZZ_CHECK(fromFile.getrec(i)->obType == third.getrec(i)->obType);
    }
    fromFile.changed = false;
    return 0;
}
