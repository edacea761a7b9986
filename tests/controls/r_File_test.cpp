#include "controlstest.h"
#include "r_File.h"
#include "r_date.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

namespace {

// The unit's clocks set for one test and put back after it.
class FileClockTest : public OsTest {
  protected:
    void TearDown() override {
        fileTicks = nullptr;
        fileClock = nullptr;
        OsTest::TearDown();
    }
};

// Ticks that step through the given values, the last one repeated.
std::function<uint32_t()> scriptedTicks(std::vector<uint32_t> values) {
    auto at = std::make_shared<size_t>(0);
    return [values, at] {
        const uint32_t v = values[std::min(*at, values.size() - 1)];
        ++*at;
        return v;
    };
}

std::vector<std::string> slowTestLines() {
    std::vector<std::string> out;
    for (const std::string& l : logLines())
        if (logText(l).rfind("Trecent ", 0) == 0) out.push_back(logText(l));
    return out;
}

} // namespace

TEST_F(FileClockTest, ExistenceOfFilesAndFolders) {
    const std::string dir = freshDir("exist");
    writeAll(dir + "a.txt", "x");
    struct Case {
        const char* name;
        std::string path;
        bool file, folder;
    };
    const Case cases[] = {
        {"a folder", dir.substr(0, dir.size() - 1), false, true},
        {"a folder with '/'", dir, false, true},
        {"the root", "/", false, true},
        {"a file", dir + "a.txt", true, false},
        {"a missing name", dir + "gone", false, false},
        {"an empty name", "", false, false},
        {"a link to the file", dir + "to-file", true, false},
        {"a link to the folder", dir + "to-folder", false, true},
        {"a link to the folder with '/'", dir + "to-folder/", false, true},
        {"a link to nothing", dir + "to-nothing", false, false},
        {"a file in a linked folder", dir + "to-folder/in.txt", true, false},
        {"a name that is not UTF-8", dir + "caf\xE9.txt", true, false},
        {"a file named as a folder", dir + "a.txt/", false, false},
        {"a pipe: a name that is no folder", dir + "pipe", true, false},
    };
    std::filesystem::create_directory(dir + "sub");
    writeAll(dir + "sub/in.txt", "x");
    writeAll(dir + "caf\xE9.txt", "x");
    std::filesystem::create_symlink(dir + "a.txt", dir + "to-file");
    std::filesystem::create_directory_symlink(dir + "sub", dir + "to-folder");
    std::filesystem::create_symlink(dir + "gone", dir + "to-nothing");
    ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExistsEx(c.path, 0), c.file);
        EXPECT_EQ(DirectoryExistsEx(c.path, 500), c.folder);
        // The standard library's own reading of the file system says the same: a file is any name
        // that is there and is no folder.
        std::error_code e;
        const bool there = !c.path.empty() && std::filesystem::exists(c.path, e);
        EXPECT_EQ(there && !std::filesystem::is_directory(c.path, e), c.file);
        EXPECT_EQ(there && std::filesystem::is_directory(c.path, e), c.folder);
    }
}

TEST_F(FileClockTest, ASlowFileTestIsLogged) {
    const std::string dir = freshDir("slow");
    writeAll(dir + "a.txt", "x");
    fileTicks = scriptedTicks({1000, 1900});
    EXPECT_TRUE(fileExistsEx(dir + "a.txt", 500));
    EXPECT_TRUE(slowTestLines().empty());
    fileTicks = scriptedTicks({1000, 2200});
    EXPECT_TRUE(fileExistsEx(dir + "a.txt", 500));
    EXPECT_EQ(slowTestLines(), std::vector<std::string>{"Trecent " + dir + "a.txt 1200"});
    // Folder tests write no line, however long they take.
    fileTicks = scriptedTicks({0, 5000});
    EXPECT_TRUE(DirectoryExistsEx(dir, 500));
    EXPECT_EQ(slowTestLines().size(), 1U);
}

namespace {

// The store's two files in the application-data folder, written by the test before the store
// reads them; the clock is the test's: 2024-06-30 12:00 UTC.
class RecentTest : public FileClockTest {
  protected:
    void SetUp() override {
        FileClockTest::SetUp();
        fileClock = [] { return EncodeDate(2024, 6, 30) + 0.5; };
        const std::string n = os->ExtractFilePrefix(ParamStr0());
        std::filesystem::remove_all(os->appDataDir() + n);
        recentName = os->appDataDir() + n + "-recent.ini";
        columnsName = os->appDataDir() + n + "-columns.ini";
        std::filesystem::remove(recentName);
        std::filesystem::remove(columnsName);
        docs = os->LocationOf(CSIDL_PERSONAL);
    }
    // The date so many days before the test's day, as columns.ini writes dates.
    static std::string daysBefore(int days) { return dateman->SQLdatestampDT(EncodeDate(2024, 6, 30) - days); }
    // The test's time as the store writes it: local time.
    static std::string localStamp() { return dateman->SQLtimestampDT(UtcToLocal(EncodeDate(2024, 6, 30) + 0.5)); }
    static std::string localDate() { return dateman->SQLdatestampDT(UtcToLocal(EncodeDate(2024, 6, 30) + 0.5)); }
    std::vector<std::string> section(const std::string& file, const std::string& name) {
        TKXini ini(file, true);
        return lines(ini.getSection(name));
    }
    std::string recentName, columnsName, docs;
};

} // namespace

TEST_F(RecentTest, FilesLiveInAFolderNamedAfterTheProgramWhenThereIsOne) {
    const std::string folder = os->appDataDir() + os->ExtractFilePrefix(ParamStr0()) + "/";
    std::filesystem::create_directories(folder);
    {
        Trecent r;
        r.add("dra", "/data/a.dra");
    }
    EXPECT_TRUE(FileExists(folder + "recent.ini"));
    EXPECT_FALSE(FileExists(recentName));
    std::filesystem::remove_all(folder);
}

TEST_F(RecentTest, AGroupListsItsTwelveNewestAndForgetsTheRest) {
    std::string text = "[groups]\r\ndra=/data/\r\n[dra]\r\n";
    // Fifteen files used on fifteen days, written oldest last but one so that the order of the
    // lines is not the order of the times.
    for (int day : {3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14})
        text += "/data/f" + std::to_string(day) + ".dra=2024-05-" + (day < 10 ? "0" : "") + std::to_string(day) +
                " 10:00:00\r\n";
    writeAll(recentName, text);
    {
        Trecent r;
        const std::vector<std::string> listed = lines(r.getGroup("dra"));
        std::vector<std::string> expected;
        for (int day = 15; day >= 4; --day) expected.push_back("/data/f" + std::to_string(day) + ".dra");
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(static_cast<Ttime*>(r.list->Objects(0))->jd, dateman->SQLtime("2024-05-15 10:00:00"));
    }
    const std::vector<std::string> kept = section(recentName, "dra");
    EXPECT_EQ(kept.size(), 12U);
    for (const char* gone : {"/data/f1.dra", "/data/f2.dra", "/data/f3.dra"})
        EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [&](const std::string& l) { return l.rfind(gone, 0) == 0; }));
}

TEST_F(RecentTest, DocumentsFilesAreStoredWithTheirToken) {
    {
        Trecent r;
        r.add("dra", docs + "maps/a.dra");
        EXPECT_EQ(lines(r.getGroup("dra")), std::vector<std::string>{docs + "maps/a.dra"});
        EXPECT_EQ(r.MyDocPath(docs + "maps/a.dra"), "Documents/maps/a.dra");
        EXPECT_EQ(r.UnMyDocPath("Documents/maps/a.dra"), docs + "maps/a.dra");
        EXPECT_EQ(r.MappedPath("/net/share/a.dra"), "/net/share/a.dra");
        EXPECT_EQ(r.mappedDrives->Count(), 0);
    }
    const std::vector<std::string> group = section(recentName, "dra");
    ASSERT_EQ(group.size(), 1U);
    EXPECT_EQ(group[0], "<mydocs>maps/a.dra=" + localStamp());
    EXPECT_EQ(section(recentName, "groups"), std::vector<std::string>{"dra=<mydocs>maps/"});
}

TEST_F(RecentTest, ATypeNoEntryHasListsNothingAndErasesNothing) {
    writeAll(recentName, "[dra]\r\n/data/a.dra=2024-05-01 10:00:00\r\n/data/b.shp=2024-05-02 10:00:00\r\n");
    {
        Trecent r;
        EXPECT_EQ(r.recentFilesOfType("dra", file_bmp)->Count(), 0);
        EXPECT_EQ(lines(r.recentFilesOfType("dra", file_dra)), std::vector<std::string>{"/data/a.dra"});
    }
    EXPECT_EQ(section(recentName, "dra").size(), 2U);
}

TEST_F(RecentTest, CheckedListingsDropWhatIsGone) {
    const std::string dir = freshDir("checked");
    writeAll(dir + "here.dra", "x");
    writeAll(recentName, "[dra]\r\n" + dir + "here.dra=2024-05-01 10:00:00\r\n" + dir +
                             "gone.dra=2024-05-02 10:00:00\r\n" + dir + "=2024-05-03 10:00:00\r\n" + dir +
                             "here.dra|layer=2024-05-04 10:00:00\r\n");
    Trecent r;
    r.checkExist = true;
    EXPECT_EQ(lines(r.getGroup("dra")),
              (std::vector<std::string>{dir + "here.dra|layer", dir, dir + "here.dra"}));
    EXPECT_EQ(lines(r.ini->getSection("dra")).size(), 3U);
}

TEST_F(RecentTest, ColumnSettingsGo180DaysAfterTheFileWasLastViewed) {
    writeAll(columnsName, "[/data/old.dra]\r\nlast viewed=" + daysBefore(181) + "\r\nheight=yes,90\r\n" +
                              "[/data/kept.dra]\r\nlast viewed=" + daysBefore(180) + "\r\nheight=yes,90\r\n" +
                              "[/data/empty.dra]\r\nlast viewed=" + daysBefore(3) + "\r\n" +
                              "[/data/new.dra]\r\nheight=no,80\r\nwidth=yes,90\r\n" +
                              "[data options]\r\nKX:datafirst=yes\r\n");
    { Trecent r; }
    TKXini ini(columnsName, true);
    EXPECT_FALSE(ini.sectionExists("/data/old.dra"));
    EXPECT_FALSE(ini.sectionExists("/data/empty.dra"));
    EXPECT_TRUE(ini.sectionExists("/data/kept.dra"));
    EXPECT_EQ(ini.readString("/data/new.dra", "last viewed", ""), localDate());
    // The default visibilities are settings, never viewed: they stay, also as a single line.
    EXPECT_EQ(ini.readString("data options", "KX:datafirst", ""), "yes");
}

// The ini finds sections without regard to case, and so does the prune's exception.
TEST_F(RecentTest, DataOptionsStayWhateverTheCaseOfTheirName) {
    writeAll(columnsName, "[Data Options]\r\nKX:datafirst=yes\r\n");
    { Trecent r; }
    TKXini ini(columnsName, true);
    EXPECT_EQ(ini.readString("data options", "KX:datafirst", ""), "yes");
}

TEST_F(RecentTest, ViewedFilesKeepTheirSettings) {
    writeAll(columnsName, "[/data/a.dra]\r\nlast viewed=" + daysBefore(100) + "\r\nheight=no,90,heights\r\n" +
                              "[dra default]\r\nlast viewed=" + daysBefore(100) + "\r\nid=no,80\r\n");
    {
        Trecent r;
        // The default drawing columns take their stored settings.
        const Tcolumn* id = r.fDefaultCols->getitem(r.fDefaultCols->indexOf("id"));
        EXPECT_TRUE(id->hidden);
        EXPECT_EQ(r.fDefaultCols->count(), 8);
        EXPECT_EQ(r.fDefaultCols->getitem(1)->fdisplay, "area in|square metres");
        Tcolumns cols;
        cols.Add(ft_double, "height");
        r.getcolumns("/data/a.dra", &cols);
        EXPECT_TRUE(cols.getitem(0)->hidden);
        EXPECT_EQ(cols.getitem(0)->width, 90);
        EXPECT_TRUE(cols.getitem(0)->customWidth);
        EXPECT_EQ(cols.getitem(0)->pickListName, "heights");
    }
    TKXini ini(columnsName, true);
    EXPECT_EQ(ini.readString("/data/a.dra", "last viewed", ""), localDate());
    EXPECT_EQ(ini.readString("dra default", "last viewed", ""), localDate());
}

TEST_F(RecentTest, ColumnEntriesOnlyForWhatDiffersFromTheDefaults) {
    Trecent r;
    TStringList settings;
    struct Case {
        const char* name;
        std::string column;
        int type, width;
        bool visible;
        std::string stored; // empty: no entry
    };
    const Case cases[] = {
        {"a visible text column of the default width", "name", ft_string, 200, true, ""},
        {"a wider one", "name", ft_string, 210, true, "yes,210"},
        {"a hidden one", "name", ft_string, 200, false, "no,200"},
        {"width 0 stands for the default", "size", ft_integer, 0, false, "no,80"},
        {"a built-in column hidden by default", "KX:datafirst", ft_string, 200, false, ""},
        {"a date-time column", "when", ft_datetime, 110, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.updateCol(&settings, "", c.column, c.type, c.width, c.visible);
        EXPECT_EQ(os->ReadS(&settings, c.column, ""), c.stored);
    }
    // A schema's column: its set's section, "dra default" without a set name.
    Tcolumns cols;
    Tcolumn* name = cols.Add(ft_string, "name");
    name->width = 210;
    r.updateCol(name);
    EXPECT_EQ(r.dataIni->readString("dra default", "name", ""), "yes,210");
    name->width = 200;
    r.updateCol(name);
    EXPECT_FALSE(r.dataIni->valueExists("dra default", "name"));
    name->pickListName = "names";
    r.updateCol(name);
    EXPECT_EQ(r.dataIni->readString("dra default", "name", ""), "yes,200,names");
}

TEST_F(RecentTest, VisibilityOfColumns) {
    writeAll(columnsName, "[data options]\r\nKX:stylename=yes\r\n[/d/a.dra]\r\nlast viewed=2024-06-01\r\n"
                          "x=no,80\r\n");
    Trecent r;
    EXPECT_FALSE(r.ColVisible("/d/a.dra", "KX:datafirst"));
    EXPECT_TRUE(r.ColVisible("/d/a.dra", "KX:stylename"));
    EXPECT_TRUE(r.ColVisible("/d/a.dra", "anything"));
    EXPECT_FALSE(r.ColVisible("/d/a.dra", "x"));
    EXPECT_GE(r.viewed->IndexOf("/d/a.dra"), 0);
}

TEST_F(RecentTest, VisibleFieldsOfTheBuiltInColumns) {
    TKXini defs;
    TiList fields;
    Trecent r;
    r.getVisibleFields(&defs, fields);
    EXPECT_EQ(fields, (TiList{-3, -4, -10, -2, -16, -5, -8, -6}));
    defs.writestring("default attributes", "KX:10", "1");
    defs.writestring("default attributes", "KX:3", "");
    defs.writestring("default attributes", "KX:100", "1"); // a key of 6 characters is no field
    r.getVisibleFields(&defs, fields);
    EXPECT_EQ(fields, (TiList{-10, -3}));
}

TEST_F(RecentTest, AttributeDefinitionsGoAndComeBack) {
    Trecent r;
    TKXini defs;
    Tcolumns cols;
    Tcolumn* a = cols.Add(ft_integer, "count");
    a->width = 60;
    a->default_ = "0";
    Tcolumn* b = cols.Add(ft_string, "note");
    b->hidden = true;
    b->width = 120;
    b->default_ = "a, b";
    TStringList options;
    options.Add("sort=name");
    defs.writestring("layer", "field:old", "real,yes,10,1");
    defs.writestring("layer", "other", "kept");
    r.saveDefaultAttributes(&defs, "layer", &options, &cols);
    EXPECT_EQ(lines(defs.getSection("layer")),
              (std::vector<std::string>{"other=kept", "field:KX:sort=name", "field:count=integer,yes,60,0",
                                        "field:note=string,no,120,a, b"}));
    Tcolumns back;
    TStringList backOptions;
    r.getDefaultAttributes(&defs, "layer", &back, &backOptions);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getitem(0)->fttype, ft_integer);
    EXPECT_EQ(back.getitem(0)->width, 60);
    EXPECT_EQ(back.getitem(1)->default_, "a, b");
    EXPECT_TRUE(back.getitem(1)->hidden);
    EXPECT_EQ(lines(&backOptions), std::vector<std::string>{"sort=name"});
    // Into an existing schema: only the columns it holds take the stored settings.
    Tcolumns existing;
    existing.Add(ft_string, "note");
    r.getExistingDefaultAttributes(&defs, "layer", &existing, &backOptions);
    EXPECT_EQ(existing.count(), 1);
    EXPECT_TRUE(existing.getitem(0)->hidden);
}

TEST_F(RecentTest, FieldOptionsWithoutAnEqualsSignAreReadBack) {
    Trecent r;
    TKXini defs;
    Tcolumns cols;
    cols.Add(ft_string, "note");
    TStringList options;
    options.Add("bold");
    options.Add("sort=name");
    r.saveDefaultAttributes(&defs, "layer", &options, &cols);
    const struct {
        const char* name;
        void (Trecent::*read)(TKXini*, const std::string&, Tcolumns*, TStrings*);
    } readers[] = {{"getDefaultAttributes", &Trecent::getDefaultAttributes},
                   {"getExistingDefaultAttributes", &Trecent::getExistingDefaultAttributes}};
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        Tcolumns back;
        back.Add(ft_string, "note");
        TStringList backOptions;
        (r.*reader.read)(&defs, "layer", &back, &backOptions);
        EXPECT_EQ(lines(&backOptions), (std::vector<std::string>{"bold", "sort=name"}));
        ASSERT_EQ(back.count(), 1) << "the column line is no option";
        EXPECT_EQ(back.getitem(0)->name, "note");
    }
}

TEST_F(RecentTest, RecentCodesAndFonts) {
    writeAll(recentName, "[epsg]\r\n2154=" + daysBefore(40) + " 10:00:00\r\n[fonts]\r\nArial=0\r\nCalibri=1\r\n");
    {
        Trecent r;
        r.addEPSG(27700);
        r.addEPSG(4326);
        EXPECT_EQ(lines(r.recentEPSG()), (std::vector<std::string>{"4326", "27700"}));
        EXPECT_EQ(lines(r.fonts.get()), (std::vector<std::string>{"Arial", "Calibri"}));
        for (const char* f : {"A", "B", "C", "D", "E", "Calibri"}) r.addfont(f);
        EXPECT_EQ(lines(r.fonts.get()), (std::vector<std::string>{"Calibri", "E", "D", "C", "B", "A"}));
    }
    EXPECT_EQ(section(recentName, "epsg").size(), 2U); // the old code is forgotten
    EXPECT_EQ(section(recentName, "fonts").front(), "Calibri=0");
}

TEST_F(RecentTest, LastFoldersOfGroups) {
    const std::string dir = freshDir("lastfolder");
    Trecent r;
    EXPECT_FALSE(r.groupExists("pictures"));
    r.add("pictures", dir + "a.png");
    EXPECT_TRUE(r.groupExists("pictures"));
    EXPECT_EQ(r.getrecent("pictures"), dir);
    // An unknown group gives the current folder; a missing default folder is forgotten.
    r.defaultdir = dir + "gone/";
    const std::string here = IncludeTrailingPathDelimiter(std::filesystem::current_path().string());
    EXPECT_EQ(r.getrecent("unknown"), here);
    EXPECT_TRUE(r.defaultdir.empty());
    r.defaultdir = dir;
    EXPECT_EQ(r.getrecent("unknown"), dir);
    r.addMultifile("maps", dir + "|a.dra|b.dra");
    EXPECT_EQ(lines(r.getGroup("maps")).size(), 2U);
    r.remove("maps", dir + "a.dra");
    EXPECT_EQ(lines(r.getGroup("maps")), std::vector<std::string>{dir + "b.dra"});
}
