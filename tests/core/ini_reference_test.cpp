// The two ini readers against Python's configparser (tools/refdata.sh): made files and damaged
// copies of them. Every reader takes every file without failing; every value that configparser
// reads from a line whose reading all agree on reads the same in the settings ini and, where it
// has no blank next to its '=', in the light ini.
#include "coretest.h"
#include "r_LiteIni.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class IniReference : public OsTest {};

TEST_F(IniReference, ConfigparserReadings) {
    KX_NEEDS_REF("ini/index.tsv");
    const std::string missing = "\x01missing";
    std::map<std::string, std::unique_ptr<TKXini>> kx;
    std::map<std::string, std::unique_ptr<TiniLite>> lite;
    int files = 0, values = 0, liteValues = 0;
    for (const auto& r : refRows("ini/index.tsv")) {
        const std::string path = refDataDir() + "ini/" + r[1];
        if (r[0] == "file") {
            ++files;
            SCOPED_TRACE(r[1]);
            kx[r[1]] = std::make_unique<TKXini>(path, true);
            lite[r[1]] = std::make_unique<TiniLite>(path);
            const std::string bytes = readAll(path);
            // A file that does not begin with '[' (nor with a byte-order mark) is no ini.
            if (r[3] == "0" && bytes.rfind("\xEF\xBB\xBF", 0) != 0) {
                EXPECT_FALSE(kx[r[1]]->valid);
                EXPECT_EQ(kx[r[1]]->sections()->Count(), 0);
            }
            continue;
        }
        SCOPED_TRACE(r[1] + " [" + r[2] + "] " + r[3]);
        const std::string section = refUnescape(r[2]), key = refUnescape(r[3]);
        const std::string expected = r[4] == "\\N" ? missing : refUnescape(r[4]);
        ++values;
        EXPECT_EQ(kx.at(r[1])->readString(section, key, missing), expected);
        if (r[5] == "1") {
            ++liteValues;
            EXPECT_EQ(lite.at(r[1])->readString(section, key, missing), expected);
        }
    }
    EXPECT_GE(files, 400);
    EXPECT_GT(values, 1000);
    EXPECT_GT(liteValues, 500);
}
