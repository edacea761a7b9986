/*
 * Takes a list of locations, Tcities, from ini text to Tcity objects and back, through an ini in
 * memory, a text file and the settings database. Loading replaces the list's content and, from a
 * file, clears the changed flag and remembers the name that updatefile later writes to. Saving
 * keeps the settings section and replaces the rest. Time zones are compared as indices looked up
 * by name, so the zones a test relies on have to be in the zone list.
 */
#include "earthtest.h"
#include "sqlitetest.h"

#include "graphics.h"
#include "r_LiteIni.h"
#include "r_base.h"
#include "r_date.h"
#include "r_iniDb.h"
#include "sysutils.h"
#include "tn_SunSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives the position in the zone list, or -1 for an unknown name. Some tests therefore assert that
// a zone exists before they compare, since two lookups that both fail would be equal.
int zoneIndex(const std::string& name) {
    return getDateman()->TimeZones()->IndexOf(name);
}

std::string fileText(const std::string& name) {
    std::string s;
    ReadFileBytes(name, s);
    return s;
}

} // namespace

TEST(Locations, LoadingReadsEverySectionNamedLocation) {
    const std::string dir = sqlDir("loc-load");
    ASSERT_GE(zoneIndex("India Standard Time"), 0);
    // A section counts when its name contains "location" in small letters: "location 1", "my
    // location list" and "location 3" do, "Location 2" and "other" do not, which leaves three.
    WriteFileBytes(dir + "l.txt", "[settings]\nlabel magnify=1.5\n"
                                  "[location 1]\nname=Delhi\nwindows name=India Standard Time\nlat=28.6\n"
                                  "long=77.2\nhjustify=right\nvjustify=bottom\nsingle line=1\n"
                                  "[Location 2]\nname=capital L, not a location\n"
                                  "[other]\nname=not a location\n"
                                  "[my location list]\nname=Nowhere\nwindows name=Atlantis Standard Time\n"
                                  "hjustify=Right\nvjustify=middle\nsingle line=yes\n"
                                  "[location 3]\nname=Defaults\n");
    Tcities list;
    list.changed = true;
    list.loadFromFile(dir + "l.txt");
    EXPECT_FALSE(list.changed);
    EXPECT_EQ(list.inifile, dir + "l.txt");
    EXPECT_DOUBLE_EQ(list.magnify, 1.5);
    ASSERT_EQ(list.count(), 3);

    const Tcity* delhi = list.getItem(0);
    EXPECT_EQ(delhi->name, "Delhi");
    EXPECT_EQ(delhi->tzIndex, zoneIndex("India Standard Time"));
    EXPECT_DOUBLE_EQ(delhi->lat, 28.6);
    EXPECT_DOUBLE_EQ(delhi->Long, 77.2);
    EXPECT_EQ(delhi->hjustify, hjRight);
    EXPECT_EQ(delhi->vjustify, vjBottom);
    EXPECT_TRUE(delhi->single);

    const Tcity* nowhere = list.getItem(1);
    EXPECT_EQ(nowhere->name, "Nowhere");
    EXPECT_EQ(nowhere->tzIndex, zoneIndex("GMT Standard Time")); // an unknown zone, and the log says so
    const std::string log = earthtest::logText();
    EXPECT_NE(log.find("[my location list] Nowhere: the time zone \"Atlantis Standard Time\" is not known here, "
                       "GMT Standard Time is used"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Defaults: the time zone"), std::string::npos) << "no zone named is the default zone";
    EXPECT_EQ(nowhere->hjustify, hjLeft);                        // "Right" is no "right"
    EXPECT_EQ(nowhere->vjustify, vjTop);
    // "single line=yes" does not count as set, while the first location's 1 does.
    EXPECT_FALSE(nowhere->single);

    const Tcity* defaults = list.getItem(2);
    EXPECT_EQ(defaults->tzIndex, zoneIndex("GMT Standard Time"));
    // A missing key gives centre, whereas the unknown words of the second location gave left and
    // top.
    EXPECT_EQ(defaults->hjustify, hjCentre);
    EXPECT_EQ(defaults->vjustify, vjCentre);
    EXPECT_DOUBLE_EQ(defaults->lat, 0);

    // An index out of range at either end gives null; with three locations, 3 is the first one
    // past the end.
    EXPECT_EQ(list.getItem(-1), nullptr);
    EXPECT_EQ(list.getItem(3), nullptr);
}

TEST(Locations, MissingFilesGiveAnEmptyList) {
    const std::string dir = sqlDir("loc-missing");
    WriteFileBytes(dir + "nosettings.txt", "[location 1]\nname=A\n");
    Tcities list;
    list.loadFromFile(dir + "nosettings.txt");
    EXPECT_DOUBLE_EQ(list.magnify, 1);
    EXPECT_EQ(list.count(), 1);
    // The same list is used again: a missing file must still drop the location read before and
    // leave magnify at 1, and loading must not create the file.
    list.loadFromFile(dir + "missing.txt");
    EXPECT_EQ(list.count(), 0);
    EXPECT_DOUBLE_EQ(list.magnify, 1);
    EXPECT_FALSE(FileExists(dir + "missing.txt"));
}

TEST(Locations, AddAndDelete) {
    Tcities list;
    EXPECT_EQ(list.add("A"), 0);
    EXPECT_EQ(list.add("B"), 1);
    EXPECT_TRUE(list.changed);
    const Tcity* b = list.getItem(1);
    EXPECT_EQ(b->tzIndex, 0);
    EXPECT_EQ(b->hjustify, 0);
    EXPECT_EQ(b->vjustify, 0);
    // Cleared so that the next lines can show that deletes out of range leave it alone. With two
    // locations, 2 is the first index out of range.
    list.changed = false;
    list.Delete(-1);
    list.Delete(2);
    EXPECT_EQ(list.count(), 2);
    EXPECT_FALSE(list.changed);
    list.Delete(0);
    EXPECT_TRUE(list.changed);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.getItem(0)->name, "B");
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST(Locations, EveryLocationOwnsALabelBitmap) {
    const std::string dir = sqlDir("loc-bitmap");
    WriteFileBytes(dir + "l.txt", "[location 1]\nname=A\n[location 2]\nname=B\n");
    Tcities list;
    list.loadFromFile(dir + "l.txt");
    list.add("C");
    ASSERT_EQ(list.count(), 3);
    for (int i = 0; i < list.count(); ++i) {
        SCOPED_TRACE(i);
        const Tbm24* bm = list.getItem(i)->bm.get();
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->width(), 100);
        EXPECT_EQ(bm->height(), 20);
    }
    // Each label draws into its own pixels.
    Tbm24& a = *list.getItem(0)->bm;
    Tbm24& b = *list.getItem(1)->bm;
    a.fillWhite();
    b.fillWhite();
    TCanvas* cv = a.canvas();
    cv->Brush.Color = clBlack;
    // The right and bottom edges of a rectangle are not painted, so (49, 19) is the last black
    // pixel. Were the pixels shared, the second label would turn black there too.
    cv->FillRect(Rect(0, 0, 50, 20));
    int colour = 0;
    a.getPixel(49, 19, colour);
    EXPECT_EQ(colour, 0);
    b.getPixel(49, 19, colour);
    EXPECT_EQ(colour, 0xFFFFFF);
    // Deleting and clearing free the bitmaps with their locations (the sanitizer build sees a leak).
    list.Delete(0);
    list.clear();
}

TEST(Locations, SavingKeepsSettingsAndReplacesTheRest) {
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    ini.writeString("settings", "language", "German");
    // Neither this old location nor the unrelated section after it belongs to the new list, so
    // both have to be gone after saving.
    ini.writeString("location 7", "name", "old");
    ini.writeString("extra", "k", "v");

    Tcities list;
    list.add("Paris");
    Tcity* p = list.getItem(0);
    p->tzIndex = zoneIndex("Romance Standard Time");
    p->lat = 48.8566;
    p->Long = 2.3522;
    p->hjustify = hjCentre;
    p->vjustify = vjTop;
    list.add("Odd codes");
    // Codes outside the known ones: no hjustify or vjustify line is written for them, and the zone
    // index past the list is saved as GMT Standard Time.
    list.getItem(1)->hjustify = 3;
    list.getItem(1)->vjustify = 7;
    list.getItem(1)->single = true;
    list.getItem(1)->tzIndex = 100000; // outside the zone list
    list.saveToIni(&ini);

    EXPECT_TRUE(ini.changed);
    // CommaText puts quotes round names with a space. The locations are numbered from 1 in list
    // order.
    ASSERT_EQ(ini.sections()->CommaText(), "settings,\"location 1\",\"location 2\"");
    EXPECT_EQ(ini.getSection(0)->CommaText(), "zoomed=yes,language=German");
    // Coordinates are written with six decimals, 48.8566 as 48.856600, and "single line" is left
    // out when it is not set.
    EXPECT_EQ(ini.getSection(1)->Text(),
              "name=Paris\r\nwindows name=Romance Standard Time\r\nlat=48.856600\r\n"
              "long=2.352200\r\nhjustify=centre\r\nvjustify=top\r\n");
    EXPECT_EQ(ini.getSection(2)->Text(),
              "name=Odd codes\r\nwindows name=GMT Standard Time\r\nlat=0.000000\r\n"
              "long=0.000000\r\nsingle line=1\r\n");
}

// A close writes the list over the sections it was read from, their lines written over in place:
// what the ini then holds, and finds by name, is what a list written into a fresh ini holds,
// whether the list grew, shrank or lost a line of a location.
TEST(Locations, SavingOverTheListsOwnSectionsWritesWhatAFreshIniWould) {
    // Puts the headings and lines of the sections in one string, so a comparison also catches
    // sections in the wrong order.
    auto text = [](const TiniLite& ini) {
        std::string all;
        for (int i = 0; i < ini.sections()->Count(); ++i)
            all += "[" + ini.sections()->Strings(i) + "]\n" + ini.getSection(i)->Text();
        return all;
    };
    Tcities list;
    for (int i = 1; i <= 6; ++i) {
        list.add("Place " + std::to_string(i));
        list.getItem(i - 1)->single = i % 2 == 0;
        list.getItem(i - 1)->hjustify = hjCentre;
        list.getItem(i - 1)->lat = -i * 10.5;
    }
    const struct {
        const char* what;
        std::function<void(Tcities&)> change;
    } cases[] = {
        {"unchanged", [](Tcities&) {}},
        {"shrunk, lines dropped",
         [](Tcities& l) {
             // Of six places the first delete leaves 2 to 6, and index 3 is then place 5. Places
             // 2, 3, 4 and 6 remain, so sections 5 and 6 have to disappear.
             l.Delete(0);
             l.Delete(3);
             for (auto& c : l.a) c->single = false, c->hjustify = hjLeft;
         }},
        {"grown, lines added, odd values",
         [](Tcities& l) {
             // A line break would split the entry in an ini; the check by name below expects the
             // text as oneLine gives it.
             for (int i = 0; i < 4; ++i) l.add("New\r\nline " + std::to_string(i));
             l.getItem(0)->storedZone = "Mars Standard Time";
             l.getItem(0)->storedIndex = l.getItem(0)->tzIndex;
             l.getItem(1)->Long = -0.0000001;
             l.getItem(2)->vjustify = vjBottom;
         }},
        {"emptied", [](Tcities& l) { l.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TiniLite ini("");
        ini.writeString("extra", "k", "v");
        // The capital differs from the fresh ini's "settings", yet the headings are compared too
        // and have to come out alike.
        ini.writeString("Settings", "zoomed", "yes");
        ini.writeString("location 3", "name", "read from the file");
        // The first save drops the stray sections and gives the ini the six places. Loading them
        // into another list then makes the second save one over that list's own sections.
        list.saveToIni(&ini);
        ini.writeString("settings", "second", "no"); // a section of this case's own name
        Tcities changed;
        changed.loadfromIni(&ini);
        c.change(changed);
        changed.saveToIni(&ini);

        TiniLite fresh("");
        fresh.writeString("settings", "zoomed", "yes");
        fresh.writeString("settings", "second", "no");
        changed.saveToIni(&fresh);
        EXPECT_EQ(text(ini), text(fresh));
        EXPECT_TRUE(ini.changed);
        // Found by name: the sections' index holds the new ones.
        for (int i = 0; i < changed.count(); ++i)
            EXPECT_EQ(ini.readString("location " + std::to_string(i + 1), "name", "?"),
                      r_LiteIni::oneLine(changed.getItem(i)->name));
        // One past the last number finds nothing: location 5 in the shrunk case, location 11 in
        // the grown one.
        EXPECT_EQ(ini.readString("location " + std::to_string(changed.count() + 1), "name", "none"), "none");
        // Section names are found whatever their case: the line goes to the end of the first
        // section, not into a new one.
        ini.writeString("SETTINGS", "after", "1");
        EXPECT_EQ(ini.getSection(0)->Text(), "zoomed=yes\r\nsecond=no\r\nafter=1\r\n");
    }
}

TEST(Locations, FilesRoundTripAndAnEmptiedListReachesTheFile) {
    const std::string dir = sqlDir("loc-files");
    const std::string file = dir + "my.locations";
    WriteFileBytes(file, "[settings]\nshow clock=yes\n[location 1]\nname=A\n[location 2]\nname=B\n");
    Tcities list;
    list.loadFromFile(file);
    ASSERT_EQ(list.count(), 2);
    list.getItem(1)->name = "B'";
    EXPECT_TRUE(list.updatefile());

    Tcities back;
    back.loadFromFile(file);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getItem(1)->name, "B'");
    EXPECT_NE(fileText(file).find("show clock=yes"), std::string::npos);

    back.Delete(0);
    // The second delete also uses index 0, as the remaining location has moved up.
    back.Delete(0);
    EXPECT_TRUE(back.updatefile());
    EXPECT_EQ(fileText(file).find("location"), std::string::npos);
    EXPECT_NE(fileText(file).find("show clock=yes"), std::string::npos);

    // A list tied to no file writes nothing.
    Tcities loose;
    loose.add("x");
    EXPECT_FALSE(loose.updatefile());
    EXPECT_FALSE(loose.saveToFile(""));
}

TEST(Locations, TwelveLocationsKeepTheirOrderThroughTheSettingsDatabase) {
    const std::string dir = sqlDir("loc-db");
    Tcities list;
    // Twelve, because names sorted as text would put "location 10" before "location 2", and the
    // order checked at the end would be lost.
    for (int i = 1; i <= 12; ++i) list.add("city " + std::to_string(i));
    list.getItem(11)->tzIndex = zoneIndex("Tokyo Standard Time");
    TiniLite ini("");
    ini.writeString("settings", "label magnify", "1.250000");
    list.saveToIni(&ini);
    {
        // The block ends this object's life before the next one opens the database, so the
        // settings have to come back from what was stored.
        TiniDb idb(dir + "locations.db");
        ASSERT_TRUE(idb.setIni(&ini));
    }
    std::unique_ptr<TiniLite> back;
    {
        TiniDb idb(dir + "locations.db");
        idb.getAsIni(back);
    }
    Tcities restored;
    restored.loadfromIni(back.get());
    ASSERT_EQ(restored.count(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(restored.getItem(i)->name, "city " + std::to_string(i + 1));
    EXPECT_EQ(restored.getItem(11)->tzIndex, zoneIndex("Tokyo Standard Time"));
    EXPECT_DOUBLE_EQ(restored.magnify, 1.25);
    // Loading from an ini, unlike loading from a file, ties the list to no file.
    EXPECT_EQ(restored.inifile, "");
}

// A name with blanks at either end (typed, added, or in a hand-edited file) is kept without them,
// so that the text file and the database, which drops them, give the same name back.
TEST(Locations, NamesLoseTheirEndBlanksSoBothStoresGiveThemBackAlike) {
    const std::string dir = sqlDir("loc-blanks");
    // The two blanks inside the last name have to survive; blanks and tabs at the ends go.
    const std::vector<std::string> kept = {"Road Town", "Tab Bay", "Inner  Blanks"};
    Tcities list;
    for (const char* typed : {"  Road Town  ", "\tTab Bay ", "Inner  Blanks"}) list.add(typed);
    TiniLite ini("");
    list.saveToIni(&ini);
    ASSERT_TRUE(ini.saveToFile(dir + "locations.txt"));
    {
        TiniDb idb(dir + "locations.db");
        ASSERT_TRUE(idb.setIni(&ini));
    }
    Tcities fromText, fromDb;
    fromText.loadFromFile(dir + "locations.txt");
    std::unique_ptr<TiniLite> back;
    {
        TiniDb idb(dir + "locations.db");
        idb.getAsIni(back);
    }
    fromDb.loadfromIni(back.get());
    // The first list is among the three, so the names in memory must be trimmed too, not just
    // those read back.
    for (const Tcities* l : {&list, &fromText, &fromDb}) {
        std::vector<std::string> names;
        for (int i = 0; i < l->count(); ++i) names.push_back(l->getItem(i)->name);
        EXPECT_EQ(names, kept);
    }
    WriteFileBytes(dir + "hand.txt", "[location 1]\nname=   Lead Mine  \n");
    Tcities hand;
    hand.loadFromFile(dir + "hand.txt");
    ASSERT_EQ(hand.count(), 1);
    EXPECT_EQ(hand.getItem(0)->name, "Lead Mine");
}

// A locations file written by another program, Python's configparser, imports whole: every
// location with its name (beyond ASCII too), coordinates, zone and label options; the file becomes
// the list's, and the list is unchanged since.
TEST(Locations, AFileThatPythonsConfigparserWroteImports) {
    const std::string dir = sqlDir("loc-configparser");
    const std::string file = dir + "python.locations", script = dir + "write.py", out = dir + "write.out";
    // configparser makes keys lower-case unless optionxform is replaced, and treats % as special
    // without interpolation=None. Delimiters without spaces give plain key=value lines.
    std::ofstream(script)
        << "import configparser, sys\n"
           "c = configparser.ConfigParser(interpolation=None)\n"
           "c.optionxform = str\n"
           "c['settings'] = {'show clock': 'yes'}\n"
           "c['location 1'] = {'name': 'Zürich', 'windows name': 'W. Europe Standard Time',\n"
           "                   'lat': '47.376900', 'long': '8.541700', 'hjustify': 'right'}\n"
           "c['location 2'] = {'name': 'Tōkyō', 'windows name': 'Tokyo Standard Time',\n"
           "                   'lat': '35.689500', 'long': '139.691700', 'single line': '1'}\n"
           "with open(sys.argv[1], 'w', encoding='utf-8') as f:\n"
           "    c.write(f, space_around_delimiters=False)\n";
    ASSERT_GE(zoneIndex("W. Europe Standard Time"), 0);
    // The quotes keep paths with spaces whole, and both output streams go to one file, which the
    // next line prints if the script fails.
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + file + "' > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << fileText(out);
    Tcities list;
    std::string error;
    ASSERT_TRUE(list.importFile(file, error)) << error;
    EXPECT_EQ(error, "");
    // An import ties the list to the imported file, so a later updatefile would write there.
    EXPECT_EQ(list.inifile, file);
    EXPECT_FALSE(list.changed);
    ASSERT_EQ(list.count(), 2);
    const Tcity* zurich = list.getItem(0);
    EXPECT_EQ(zurich->name, "Zürich");
    EXPECT_DOUBLE_EQ(zurich->lat, 47.3769);
    EXPECT_DOUBLE_EQ(zurich->Long, 8.5417);
    EXPECT_EQ(zurich->tzIndex, zoneIndex("W. Europe Standard Time"));
    EXPECT_EQ(zurich->hjustify, hjRight);
    const Tcity* tokyo = list.getItem(1);
    EXPECT_EQ(tokyo->name, "Tōkyō");
    EXPECT_EQ(tokyo->tzIndex, zoneIndex("Tokyo Standard Time"));
    EXPECT_TRUE(tokyo->single);
}
