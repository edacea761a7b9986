// A locations file imported on the settings page, from any bytes: a file that gives no location
// leaves the list, its changed flag and its file as they were, with a reason; one that gives
// locations replaces the list, and the list exported and imported again comes back the same.
#include "fuzzsupport.h"
#include "r_LiteIni.h"
#include "tn_SunSettings.h"

#include <string>
#include <vector>

namespace {

std::string dir;

// What a location keeps, as text, in list order.
std::vector<std::string> contents(const Tcities& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.count(); ++i) {
        const Tcity& c = *list.getItem(i);
        result.push_back(c.name + "|" + std::to_string(c.tzIndex) + "|" + std::to_string(c.hjustify) + "|" +
                         std::to_string(c.vjustify) + "|" + std::to_string(c.single));
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("locationsfile");
    writeSeeds([](const auto& add) {
        Tcities list;
        list.add("Paris");
        list.getItem(0)->lat = 48.8566;
        list.getItem(0)->Long = 2.3522;
        list.add("  Zürich ");
        list.getItem(1)->single = true;
        list.getItem(1)->hjustify = hjRight;
        list.saveToFile(dir + "seed.locations");
        std::string bytes;
        if (ReadFileBytes(dir + "seed.locations", bytes)) add(bytes);
        add("[settings]\nshow clock=yes\n");
        add("[location 1]\nname=\n[my location]\nlat=x\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = dir + "in.locations", out = dir + "out.locations";
    WriteFileBytes(in, fuzzBytes(data, size));
    Tcities list;
    list.add("Kept");
    list.changed = true;
    list.inifile = "before";
    std::string error;
    if (!list.importFile(in, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(list.count() == 1 && list.getItem(0)->name == "Kept");
        FUZZ_CHECK(list.changed && list.inifile == "before");
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(list.count() > 0 && !list.changed && list.inifile == in);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    FUZZ_CHECK(list.saveToFile(out, error));
    Tcities back;
    FUZZ_CHECK(back.importFile(out, error));
    FUZZ_CHECK(contents(back) == contents(list));
    return 0;
}
