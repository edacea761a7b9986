// Style-set files: any text read as a style-set file (an ini with the sections "styles" and
// "bitmaps") lists the same lines when its listing is read again, saves into an ini that reads
// back to that listing, and resolves, selects and turns into symbols without end or excess.
#include "fuzzsupport.h"
#include "testpaths.h"
#include "r_colour.h"
#include "r_style.h"
#include "r_wic.h"

#include <memory>

namespace {

std::string listing(Tstylesetrec& s) {
    TStringList out;
    s.savetolist(&out);
    return out.Text();
}

std::unique_ptr<Tstylesetrec> readText(const std::string& text) {
    TStringList lines;
    lines.setText(text);
    TKXini ini(&lines);
    return std::make_unique<Tstylesetrec>(&ini, false);
}

// How many styles an input resolves: enough to reach every path, few enough for long sets.
constexpr int resolved = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_wic", r_wic_initialization, r_wic_finalization},
                     {"r_colour", r_colour_initialization, r_colour_finalization},
                     {"r_style", r_style_initialization, r_style_finalization}});
    writeSeeds([](const auto& add) {
        for (const char* name : {"written", "edited", "cut", "noini", "oddhex", "hugebmp", "count"}) {
            std::string bytes;
            if (ReadFileBytes(KX_TEST_DATA + "/styles/" + name + ".KXstyles", bytes)) add(bytes);
        }
        // A set made through its own edits and written by the set.
        Tstylesetrec s("");
        const char* edits[][2] = {{"0.name", "Sea"},
                                  {"0.fill.second fill", "1"},
                                  {"1.name", "Shallows"},
                                  {"1.fill.second fill", "Sea"},
                                  {"10000.name", "Road"},
                                  {"10001.based on", "10000"},
                                  {"10000.based on", "10001"},
                                  {"20000.symbol.type", "40000"},
                                  {"20000.symbol.filename", "pic"},
                                  {"40000.name", "tree"},
                                  {"40000.count", "1"},
                                  {"40000.element.0.type", "symbol"},
                                  {"40000.element.0.symbol", "tree"},
                                  {"options.descending", "yes"},
                                  {"30000.hide in legends", "No"}};
        for (const auto& [key, value] : edits) s.setProperty(key, value);
        auto bm = std::make_unique<TBitmap>();
        bm->setPixelFormat(pf24bit);
        bm->SetSize(2, 2);
        s.bitmaps()->AddObject("pic", bm.release());
        add(listing(s));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Tstylesetrec> first = readText(fuzzBytes(data, size));
    const std::string listed = listing(*first);
    std::unique_ptr<Tstylesetrec> second = readText(listed);
    FUZZ_CHECK(listing(*second) == listed);
    FUZZ_CHECK(second->count() == first->count());

    // Saved into an ini (every style with its id now), it reads back to the same listing.
    TKXini saved;
    first->savetofile(&saved);
    TStringList savedLines;
    saved.saveToList(&savedLines);
    std::unique_ptr<Tstylesetrec> third = readText(savedLines.Text());
    FUZZ_CHECK(!third->changed);
    FUZZ_CHECK(listing(*third) == listed);

    Tstyledef sd;
    Tsymbol* sym = nullptr;
    const int n = std::min(first->count(), resolved);
    for (int i = 0; i < n; ++i) {
        FUZZ_CHECK(first->getStyleDef(&sd, i, nullptr));
        if (first->getrec(i)->obType == 17) {
            styleman->getSymbol(first.get(), first->getrec(i), sym);
            FUZZ_CHECK(sym && sym->getcount() <= Tsymbol::maxElements);
        }
        (void)first->getname(i);
    }
    bSet all;
    all.set();
    first->select(all, true, true, true, false, "*a", "");
    for (int i : first->selection) FUZZ_CHECK(i >= 0 && i < first->count());
    first->changed = false;
    styleman->setStyleDef(nullptr);
    return 0;
}
