// The recent-file store read from its two files (the input is recent.ini, a NUL byte, then
// columns.ini): a listing holds at most the limit, newest first, and what it drops stays
// dropped; recent codes are those of the last 30 days; the column settings read as shown or
// hidden; the default visibilities of "data options" outlive the store's start and end.
#include "fuzzsupport.h"
#include "r_File.h"
#include "r_wait2.h"

namespace {

std::string recentName, columnsName;
const TDateTime testNow = EncodeDate(2024, 6, 30) + 0.5;

void writeFiles(const std::string& bytes) {
    const size_t nul = bytes.find('\0');
    WriteFileBytes(recentName, bytes.substr(0, nul));
    WriteFileBytes(columnsName, nul == std::string::npos ? std::string() : bytes.substr(nul + 1));
}

std::string readFiles() {
    std::string r, c;
    ReadFileBytes(recentName, r);
    ReadFileBytes(columnsName, c);
    return r + std::string(1, '\0') + c;
}

bool hasDataOptions(const std::string& file) {
    TKXini ini(file, true);
    const TStringList* sec = ini.getSection("data options");
    for (int i = 0; sec && i < sec->Count(); ++i)
        if (!sec->Strings(i).empty()) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_wait2", r_wait2::r_wait2_initialization, r_wait2::r_wait2_finalization},
                     {"r_File", r_File_initialization, r_File_finalization}});
    fileClock = [] { return testNow; };
    const std::string n = os->ExtractFilePrefix(ParamStr0());
    recentName = os->appDataDir() + n + "-recent.ini";
    columnsName = os->appDataDir() + n + "-columns.ini";
    writeSeeds([](const auto& add) {
        writeFiles(std::string(1, '\0'));
        {
            Trecent r;
            for (int i = 0; i < 14; ++i) r.add("dra", "/data/f" + std::to_string(i) + ".dra");
            r.add("dra", os->LocationOf(CSIDL_PERSONAL) + "maps/a.dra|roads");
            r.addEPSG(4326);
            r.addEPSG(27700);
            r.addfont("Arial");
            r.updateCol("/data/f1.dra", "height", 6, 120, false);
            r.updateCol("", "KX:datafirst", 1, 200, true);
            (void)r.ColVisible("/data/f1.dra", "height");
        }
        add(readFiles());
        {
            // Default attributes with an option of no "=" and one that holds a key=value pair.
            Trecent r;
            Tcolumns cols;
            cols.Add(3, "count")->default_ = "0";
            cols.Add(1, "note")->default_ = "a, b";
            TStringList options;
            options.Add("bold");
            options.Add("sort=name");
            r.saveDefaultAttributes(r.dataIni.get(), "dra default", &options, &cols);
        }
        add(readFiles());
        add("[dra]\r\n/a.dra=2024-05-01 10:00:00\r\n/b.dra=garbage\r\n[epsg]\r\nx=2024-06-29\r\n" + std::string(1, '\0') +
            "[data options]\r\nKX:datafirst=yes\r\n[dra default]\r\nid=no,abc,pick\r\nlast viewed=1900-01-01\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFiles(fuzzBytes(data, size));
    const bool options = hasDataOptions(columnsName);
    std::vector<std::string> listed;
    {
        Trecent r;
        TStringList* l = r.getGroup("dra");
        FUZZ_CHECK(l->Count() <= r.limit);
        for (int i = 1; i < l->Count(); ++i)
            FUZZ_CHECK(static_cast<Ttime*>(l->Objects(i - 1))->jd >= static_cast<Ttime*>(l->Objects(i))->jd);
        for (int i = 0; i < l->Count(); ++i) listed.push_back(l->Strings(i));
        TStringList* codes = r.recentEPSG();
        FUZZ_CHECK(codes->Count() <= r.limit);
        const double now = dateman->DateTimeToJulian(testNow);
        for (int i = 0; i < codes->Count(); ++i) FUZZ_CHECK(now - static_cast<Ttime*>(codes->Objects(i))->jd < 30);
        Tcolumns cols;
        cols.Add(1, "height");
        r.getcolumns("/data/f1.dra", &cols);
        (void)r.ColVisible("/data/f1.dra", "KX:datafirst");
        TiList fields;
        r.getVisibleFields(r.dataIni.get(), "dra default", fields);
        FUZZ_CHECK(!fields.empty());
        Tcolumns defs;
        TStringList options2;
        r.getDefaultAttributes(r.dataIni.get(), "dra default", &defs, &options2);
        // Attribute definitions saved (with at least one column) read back as they were.
        if (defs.count() > 0) {
            TKXini saved;
            r.saveDefaultAttributes(&saved, "g", &options2, &defs);
            Tcolumns back;
            TStringList options3;
            r.getDefaultAttributes(&saved, "g", &back, &options3);
            FUZZ_CHECK(options3.Text() == options2.Text());
            FUZZ_CHECK(back.count() == defs.count());
            for (int i = 0; i < back.count() && i < defs.count(); ++i) {
                const Tcolumn* a = defs.getitem(i);
                const Tcolumn* b = back.getitem(i);
                FUZZ_CHECK(b->name == a->name && b->fttype == a->fttype && b->hidden == a->hidden &&
                           b->width == a->width && b->default_ == a->default_);
            }
        }
    }
    FUZZ_CHECK(!options || hasDataOptions(columnsName));
    // The store written back lists no more than it listed.
    {
        Trecent again;
        TStringList* l = again.getGroup("dra");
        FUZZ_CHECK(l->Count() <= static_cast<int>(listed.size()));
    }
    return 0;
}
