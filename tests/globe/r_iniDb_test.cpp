#include "sqlitetest.h"

#include "r_LiteIni.h"
#include "r_base.h"
#include "r_iniDb.h"
#include "r_log.h"
#include "sysutils.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The settings database splits lines with the environment object's token reader.
class IniDbTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!os) {
            os = new Tos();
            made = true;
        }
    }
    static void TearDownTestSuite() {
        if (!made) return;
        os->discardchanges = true;
        delete os;
        os = nullptr;
        delete r_log::log;
        r_log::log = nullptr;
        made = false;
    }
    static inline bool made = false;
};

std::string sectionText(TiniLite& ini) {
    std::string s;
    for (int i = 0; i < ini.sections()->Count(); ++i) {
        s += "[" + ini.sections()->Strings(i) + "]";
        const TStringList* lines = ini.getSection(i);
        for (int j = 0; j < lines->Count(); ++j) s += lines->Strings(j) + ";";
    }
    return s;
}

std::string tableList(const std::string& file) {
    TliteDb2 db;
    db.mustExist = true;
    db.setDatabase(file);
    return db.tables()->CommaText();
}

} // namespace

TEST_F(IniDbTest, ANewFileHoldsTheEmptyTableSettings) {
    const std::string dir = sqlDir("inidb-new");
    {
        TiniDb idb(dir + "locations.db");
        EXPECT_TRUE(idb.db->valid());
        EXPECT_EQ(idb.sections->CommaText(), "settings");
        std::unique_ptr<TiniLite> ini;
        idb.getAsIni(ini);
        ASSERT_TRUE(ini);
        EXPECT_EQ(ini->sections()->Count(), 0);
        EXPECT_EQ(idb.readstring("settings", "zoomed", "no"), "no");
        EXPECT_EQ(idb.readstring("nosuch", "zoomed", "def"), "def");
    }
    EXPECT_EQ(tableList(dir + "locations.db"), "settings");

    // A folder that does not exist: nothing is made, reads give their defaults.
    TiniDb none(dir + "missing/locations.db");
    EXPECT_FALSE(none.db->valid());
    EXPECT_EQ(none.sections->Count(), 0);
    EXPECT_FALSE(none.writestring("settings", "a", "b"));
    EXPECT_EQ(none.readInteger("settings", "a", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
}

TEST_F(IniDbTest, TwelveLocationsRoundTripInOrder) {
    const std::string dir = sqlDir("inidb-round");
    TiniLite ini("");
    ini.writeString("settings", "language", "English");
    ini.writeString("settings", "logo file", "/home/o'brien/logo=1.png");
    for (int i = 1; i <= 12; ++i) {
        const std::string sec = "location " + std::to_string(i);
        ini.writeString(sec, "name", i == 3 ? "Côte d'Ivoire" : "city " + std::to_string(i));
        ini.writeFloatUK(sec, "lat", i * 1.5);
    }
    // A repeated key: the later line wins.
    TStringList lines;
    lines.Add("name=first");
    lines.Add("name=second");
    lines.Add("  ");
    lines.Add(" spaced \"key\" = spaced value ");
    ini.writeSection("extra", &lines);

    {
        TiniDb idb(dir + "locations.db");
        ASSERT_TRUE(idb.setIni(&ini));
        EXPECT_EQ(idb.sections->Count(), 14);
    }
    EXPECT_FALSE(FileExists(dir + "locations.db-new"));

    TiniDb idb(dir + "locations.db");
    std::unique_ptr<TiniLite> back;
    idb.getAsIni(back);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->sections()->Count(), 14);
    EXPECT_EQ(back->sections()->Strings(0), "extra");
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(back->sections()->Strings(i), "location " + std::to_string(i));
    EXPECT_EQ(back->sections()->Strings(13), "settings");
    EXPECT_EQ(back->readString("settings", "logo file", ""), "/home/o'brien/logo=1.png");
    EXPECT_EQ(back->readString("location 3", "name", ""), "Côte d'Ivoire");
    EXPECT_DOUBLE_EQ(back->readFloatUK("location 12", "lat", 0), 18);
    EXPECT_EQ(back->readString("extra", "name", ""), "second");
    EXPECT_EQ(back->readString("extra", "spaced key", ""), "spaced value"); // quotes dropped from keys

    // The ini read through the property stays the database object's and is built once.
    TiniLite* own = idb.ini();
    EXPECT_EQ(own, idb.ini());
    EXPECT_EQ(sectionText(*own), sectionText(*back));
}

TEST_F(IniDbTest, EmptySectionsMakeNoTable) {
    const std::string dir = sqlDir("inidb-empty");
    TiniLite ini("");
    TStringList none;
    ini.writeSection("settings", &none);
    ini.writeSection("location 1", &none);
    TiniDb idb(dir + "locations.db");
    ASSERT_TRUE(idb.setIni(&ini));
    EXPECT_EQ(idb.sections->Count(), 0);
    EXPECT_EQ(tableList(dir + "locations.db"), "");
    EXPECT_TRUE(idb.setIni(nullptr));
}

TEST_F(IniDbTest, AFailedSaveLeavesNoDatabase) {
    const std::string dir = sqlDir("inidb-fail");
    const std::string file = dir + "locations.db";
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    {
        TiniDb idb(file);
        ASSERT_TRUE(idb.setIni(&ini));
    }
    // Something in the way of the new file: the save fails, and the old database is gone, so the
    // next start reads the text file instead of stale settings.
    std::filesystem::create_directories(file + "-new/blocked");
    {
        TiniDb idb(file);
        EXPECT_FALSE(idb.setIni(&ini));
        EXPECT_FALSE(idb.db->valid());
        EXPECT_FALSE(idb.writestring("settings", "a", "b"));
    }
    EXPECT_FALSE(FileExists(file));

    // What a save cut short left behind is cleared by the next one.
    std::filesystem::remove_all(file + "-new");
    WriteFileBytes(file + "-new", "half a database");
    TiniDb idb(file);
    ASSERT_TRUE(idb.setIni(&ini));
    EXPECT_FALSE(FileExists(file + "-new"));
    EXPECT_EQ(idb.readstring("settings", "zoomed", ""), "yes");
}

TEST_F(IniDbTest, KeyByKeyValues) {
    const std::string dir = sqlDir("inidb-keys");
    TiniDb idb(dir + "k.db");
    EXPECT_TRUE(idb.writestring("settings", "it's", "a'b"));
    EXPECT_TRUE(idb.writestring("settings", "it's", "c'd")); // the existing row is updated
    EXPECT_EQ(idb.readstring("settings", "it's", ""), "c'd");
    EXPECT_TRUE(idb.writeInteger("numbers", "n", -42));
    EXPECT_EQ(idb.readInteger("numbers", "n", 0), -42);
    EXPECT_EQ(idb.readInteger("numbers", "missing", 9), 9);
    EXPECT_TRUE(idb.writeDouble("numbers", "d", 2.5));
    EXPECT_EQ(idb.readstring("numbers", "d", ""), "2.500000");
    EXPECT_DOUBLE_EQ(idb.readDouble("numbers", "d", 0), 2.5);
    EXPECT_DOUBLE_EQ(idb.readDouble("numbers", "missing", 1.25), 1.25);
    EXPECT_TRUE(idb.writestring("numbers", "text", "abc"));
    EXPECT_DOUBLE_EQ(idb.readDouble("numbers", "text", 3), 0);
    EXPECT_THROW((void)idb.readInteger("numbers", "text", 0), EConvertError);
    EXPECT_TRUE(idb.writestring("odd `name'", "k", "v"));
    EXPECT_EQ(idb.readstring("odd `name'", "k", ""), "v");

    TMemoryStream in, out;
    in.Write("\x01\x02\x00\x03", 4);
    EXPECT_TRUE(idb.writeBlob("blobs", "b", &in));
    EXPECT_EQ(idb.readstring("blobs", "b", ""), "4");
    EXPECT_EQ(idb.readBlob("blobs", "b", &out), 4);
    ASSERT_EQ(out.Size(), 4);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), 4), std::string("\x01\x02\x00\x03", 4));
    in.Write("\x04", 1);
    EXPECT_TRUE(idb.writeBlob("blobs", "b", &in)); // an existing row gets both columns
    EXPECT_EQ(idb.readBlob("blobs", "b", &out), 5);
    EXPECT_EQ(out.Size(), 5);
    EXPECT_EQ(idb.readBlob("blobs", "none", &out), 0);
    EXPECT_EQ(idb.readBlob("nosuch", "b", &out), 0);

    idb.clearAllButSettings();
    EXPECT_EQ(idb.sections->CommaText(), "settings");
    EXPECT_EQ(tableList(dir + "k.db"), "settings");
    idb.clearAll();
    EXPECT_EQ(idb.sections->Count(), 0);
    EXPECT_EQ(tableList(dir + "k.db"), "");
    EXPECT_EQ(idb.readstring("settings", "it's", "gone"), "gone");
}

TEST_F(IniDbTest, LoadFromFile) {
    const std::string dir = sqlDir("inidb-load");
    WriteFileBytes(
        dir + "locations.txt",
        "[settings]\r\nshow clock=yes\r\n\r\n[location 2]\r\nname=B\r\n[location 10]\r\nname=J\r\n");
    WriteFileBytes(dir + "notini.txt", "name=x\r\n[settings]\r\na=b\r\n");
    TiniDb idb(dir + "locations.db");
    ASSERT_TRUE(idb.loadFromFile(dir + "locations.txt"));
    EXPECT_EQ(idb.sections->CommaText(), "\"location 2\",\"location 10\",settings");
    EXPECT_EQ(idb.readstring("location 10", "name", ""), "J");
    EXPECT_EQ(idb.readstring("settings", "show clock", ""), "yes");

    // A file that does not begin with "[" is no ini: the database is left without tables.
    ASSERT_TRUE(idb.loadFromFile(dir + "notini.txt"));
    EXPECT_EQ(idb.sections->Count(), 0);
    EXPECT_EQ(tableList(dir + "locations.db"), "");
    EXPECT_TRUE(FileExists(dir + "notini.txt"));
}
