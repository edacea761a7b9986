/*
 * Exercises TKXini, the ini-file object, mostly against real files in a fresh directory: how text
 * is split into sections and lines, how keys are found, what text each typed value becomes, and
 * what a save does to the disk. A typical test writes a fixture with writeAll, loads it, changes
 * it through the object and compares sections, values or file bytes. A changed object that has a
 * file name writes itself when it is destroyed. Tests therefore put objects in inner scopes when
 * they check the file afterwards, and clear changed where that last write is not wanted. The log
 * is searched for the messages that saves leave behind.
 */
#include "coretest.h"
#include "filefaults.h"
#include "testpaths.h"

#include <algorithm>

namespace {

// The text that logText takes from a line must equal the wanted one exactly. A message known by
// its beginning alone, such as a failed save with its reason, has to be searched for separately.
bool logHas(const std::string& text) {
    const std::vector<std::string> l = logLines();
    return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return logText(s) == text; });
}

class IniTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        dir = freshDir("kxini");
    }
    // Ends in a path separator, so tests append a bare file name to it.
    std::string dir;
};

// Each text goes through a file on disk, then validity, section names and the first section's
// lines are compared. A file is valid when its very first line is a header. A blank line or a
// comment in front of it makes the whole file refused, although a proper [s] follows.
TEST_F(IniTest, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        // False goes with an empty section list: nothing is taken from a refused file, not even
        // the sections after the offending line.
        bool valid;
        std::vector<std::string> sections;
        // Belongs to section 0 and is not compared when sections is empty, because there is then
        // no section 0 to ask for.
        std::vector<std::string> firstLines;
    };
    // A CR without LF is dropped and the line goes on, so "[s]\ra=1" is the single line "[s]a=1".
    // A header's name is the line without its first and last character, whatever the last one is:
    // "[s]a=1" gives "s]a=" and "[Zürich" gives "Züric". Blanks around a line stay, while empty
    // lines are left out of the section.
    const Case cases[] = {
        {"blank line before the first header", "\r\n[s]\r\na=1\r\n", false, {}, {}},
        {"comment before the first header", ";c\r\n[s]\r\na=1\r\n", false, {}, {}},
        {"empty file", "", false, {}, {}},
        {"lines kept as they stand", "[s]\r\n zoom=2 \r\n;note\r\n\r\n", true, {"s"}, {" zoom=2 ", ";note"}},
        {"header without lines is kept in memory", "[e]\n[s]\na=1\n", true, {"e", "s"}, {}},
        {"LF line ends and a stray CR", "[s]\nab\rc=1\nd=2", true, {"s"}, {"abc=1", "d=2"}},
        {"a lone CR does not end a line", "[s]\ra=1\n", true, {"s]a="}, {}},
        {"header lacking its bracket", "[Zürich\nk=v\n", true, {"Züric"}, {"k=v"}},
        {"byte-order mark", "\xEF\xBB\xBF[s]\r\nort=Zürich\r\n", true, {"s"}, {"ort=Zürich"}},
        {"Windows-1252", "[s]\r\nort=Z\xFCrich\r\n", true, {"s"}, {"ort=Zürich"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir + "r.ini";
        writeAll(f, c.text);
        TKXini ini(f);
        EXPECT_EQ(ini.valid, c.valid);
        EXPECT_EQ(lines(ini.sections()), c.sections);
        if (!c.sections.empty()) {
            EXPECT_EQ(lines(ini.getSection(0)), c.firstLines);
        }
        // Loading must not set the mark, for refused files either, or the object would write the
        // file back at the end of each pass.
        EXPECT_FALSE(ini.changed);
    }
}

// Section names match as the lists compare texts without case, by case folding: final and plain
// sigma, the micro sign and mu.
TEST_F(IniTest, SectionNamesMatchByCaseFolding) {
    TKXini ini;
    ini.writestring("\u039F\u0394\u039F\u03A3", "k", "road");               // capital sigma at the end
    ini.writestring("\u00B5m", "k", "micro");                               // the micro sign
    // Lower-casing would not do here: it turns the capital sigma into the plain one, which still
    // differs from the final sigma asked for. Folding brings all three to one letter.
    EXPECT_EQ(ini.readString("\u03BF\u03B4\u03BF\u03C2", "k", ""), "road"); // final sigma
    // The micro sign is already lower case, so lower-casing would leave it different from mu.
    // Folding maps it to mu, and M to m.
    EXPECT_EQ(ini.readString("\u03BCM", "k", ""), "micro");                 // mu
    EXPECT_TRUE(ini.sectionExists("\u03BF\u03B4\u03BF\u03C2"));
    // Still the two sections written above: reading under another spelling found them and added
    // none.
    EXPECT_EQ(ini.sections()->Count(), 2);
}

// The searches differ in how they treat blanks. readString ignores blanks around the key and trims
// the value, so " zoom=2 " answers to ZOOM with "2". valueExists compares the text before the
// first '=' as it stands, apart from case, so it needs "name " with the blank that the file has
// before its '='.
TEST_F(IniTest, KeysAndBlanks) {
    const std::string f = dir + "k.ini";
    writeAll(f, "[Settings]\r\n zoom=2 \r\nName = a=b \r\n");
    TKXini ini(f);
    EXPECT_EQ(ini.readString("settings", "ZOOM", "?"), "2");
    EXPECT_FALSE(ini.valueExists("settings", "zoom")); // the list's own search: the key begins with a blank
    EXPECT_TRUE(ini.valueExists("SETTINGS", "name "));
    // The line is split at its first '=', so the second one belongs to the value.
    EXPECT_EQ(ini.readString("settings", "name", "?"), "a=b");
    EXPECT_EQ(ini.readString("none", "name", "?"), "?");
    EXPECT_EQ(ini.valueCount("settings"), 2);
    EXPECT_EQ(ini.valueCount("none"), 0);
    EXPECT_EQ(ini.readInteger("settings", "name", 7), 0); // letters: 0, not the default
    EXPECT_EQ(ini.readInteger("settings", "missing", 7), 7);
    EXPECT_EQ(ini.readInteger("settings", "zoom", 7), 2);
    EXPECT_EQ(ini.readCardinal("settings", "missing", 9u), 9u);
    // Stricter than readInteger, which gives 0 for the same "a=b". In both, the default serves a
    // missing key and not an unreadable value.
    EXPECT_THROW((void)ini.readCardinal("settings", "name", 9u), EConvertError);
    EXPECT_EQ(ini.readFloat("settings", "name", 3), 0);
    EXPECT_EQ(ini.readFloatUK("settings", "name", 3), 0);
    // Even a default comes back rounded to eight decimals, the precision that writeFloat stores:
    // 0.123456789 becomes 0.12345679.
    EXPECT_EQ(ini.readFloat("settings", "missing", 0.123456789), 0.12345679);
}

// A value's line breaks become blanks, so that one entry stays one line of the file; a key that the
// file could not give back (a line break, '=', a leading '[') is not written.
TEST_F(IniTest, WritesCannotAddLinesToTheFile) {
    struct Case {
        const char* name;
        std::string key, value;
        std::string stored; // empty: nothing written
    };
    // CR LF counts as one break, so "a\r\nb\rc" gets one blank for the pair and one for the lone
    // CR. A key is refused for its '[' even when blanks stand before it.
    const Case cases[] = {
        {"line breaks in the value", "name", "Paris\n[settings]\nchanged=yes", "Paris [settings] changed=yes"},
        {"CR LF and a lone CR", "name", "a\r\nb\rc", "a b c"},
        {"key with a line break", "na\n[me]", "x", ""},
        {"key with '='", "a=b", "x", ""},
        {"key read as a header", "[settings]", "x", ""},
        {"key read as a header after blanks", " [settings", "x", ""},
    };
    const std::string f = dir + "inject.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKXini ini;
        ini.writestring("places", "keep", "1");
        ini.writestring("places", c.key, c.value);
        ASSERT_TRUE(ini.saveAs(f));
        // The second argument opens the file read-only: this object just shows what reached the
        // disk.
        TKXini again(f, true);
        // If the breaks of the first case went through, the reload would find a second section,
        // settings, holding changed=yes.
        EXPECT_EQ(lines(again.sections()), (std::vector<std::string>{"places"}));
        std::vector<std::string> expected{"keep=1"};
        // For a refused key the expected list stays at keep=1: the write is dropped without an
        // exception and the entries beside it are unharmed.
        if (!c.stored.empty()) expected.push_back(c.key + "=" + c.stored);
        EXPECT_EQ(lines(again.getSection("places")), expected);
    }
    std::string text;
    // WriteS appends an entry to a string instead of a section. It follows the same rule for
    // breaks and ends its line with CR LF.
    os->WriteS(text, "k", "1\n2=3");
    EXPECT_EQ(text, "k=1 2=3\r\n");

    // Section names and lines put in directly are written as one line each too.
    TKXini ini;
    ini.writestring("a\n[b]", "k", "v");
    // The returned list is the section itself, so this line goes past writestring and its checks.
    // The rule has to hold when the file is written as well.
    ini.getOrCreateSection("c")->Add("x=1\r\ny=2");
    ASSERT_TRUE(ini.saveAs(f));
    TKXini again(f, true);
    EXPECT_EQ(lines(again.sections()), (std::vector<std::string>{"a [b]", "c"}));
    EXPECT_EQ(lines(again.getSection("c")), (std::vector<std::string>{"x=1 y=2"}));
}

// Writes values of each kind and checks their exact text, then saves and reads them through a
// second object, which knows nothing but the file.
TEST_F(IniTest, TypedValuesRoundTrip) {
    const std::string f = dir + "t.ini";
    TMemoryStream blob;
    const uint8_t bytes[] = {0x00, 0x7F, 0xAB, 0xFF};
    blob.Write(bytes, sizeof bytes);
    {
        // The file does not exist yet: the object starts without sections and keeps the path as
        // the place to save to.
        TKXini ini(f);
        ini.writestring("s", "text", "a=b \"quoted\", with comma");
        ini.writestring("s", "Zürich", "Grüße");
        ini.writeInteger("s", "int", -123);
        ini.writeCardinal("s", "card", 4294967295u);
        ini.writeFloat("s", "third", 1.0 / 3);
        ini.writeFloatUK("s", "half", 51.5);
        ini.writeFloat("s", "neg", -2.25);
        ini.writestring("s", "yes", os->BoolAsStr(true));
        ini.writestring("s", "no", os->BoolAsStr(false));
        ini.writeRGB("s", "red", 255);
        // The lowest byte is red and is written first: 0x00332211 has 0x11, 0x22 and 0x33 from the
        // bottom up, which gives 17,34,51.
        ini.writeRGB("s", "colour", 0x00332211);
        // Bytes are stored as two hex digits each, so the four bytes 00 7F AB FF become "007FABFF"
        // on one line.
        ini.writeBinaryStream("s", "blob", &blob);
        EXPECT_TRUE(ini.changed);
        EXPECT_EQ(lines(ini.getSection("s")),
                  (std::vector<std::string>{"text=a=b \"quoted\", with comma", "Zürich=Grüße", "int=-123",
                                            "card=4294967295", "third=0.33333333", "half=51.50000000",
                                            "neg=-2.25000000", "yes=yes", "no=no", "red=255,0,0",
                                            "colour=17,34,51", "blob=007FABFF"}));
        ASSERT_TRUE(ini.save());
        EXPECT_FALSE(ini.changed);
    }
    TKXini ini(f);
    EXPECT_TRUE(ini.valid);
    EXPECT_EQ(ini.readString("s", "text", ""), "a=b \"quoted\", with comma");
    EXPECT_EQ(ini.readString("S", "zürich", ""), "Grüße");
    EXPECT_EQ(ini.readInteger("s", "int", 0), -123);
    EXPECT_EQ(ini.readCardinal("s", "card", 0), 4294967295u);
    // Eight decimals were stored, so a third comes back as 0.33333333 and not as the double that
    // went in. 51.5 and -2.25 survive exactly.
    EXPECT_EQ(ini.readFloatUK("s", "third", 0), 0.33333333);
    EXPECT_EQ(ini.readFloat("s", "half", 0), 51.5);
    EXPECT_EQ(ini.readFloat("s", "neg", 0), -2.25);
    EXPECT_TRUE(os->StrAsBool(ini.readString("s", "yes", "")));
    EXPECT_FALSE(os->StrAsBool(ini.readString("s", "no", "")));
    EXPECT_EQ(ini.readRGB("s", "red", 0), 255);
    EXPECT_EQ(ini.readRGB("s", "colour", 0), 0x00332211);
    EXPECT_EQ(ini.RGBstr("1,2,3"), 0x030201);
    TMemoryStream back;
    EXPECT_EQ(ini.readBinaryStream("s", "blob", &back), 4u);
    // Both strings are built with an explicit length, because the first byte is 0 and would end a
    // C string at once.
    EXPECT_EQ(std::string(static_cast<const char*>(static_cast<const TMemoryStream&>(back).Memory()), 4),
              std::string(reinterpret_cast<const char*>(bytes), 4));
}

TEST_F(IniTest, ColoursWithMissingParts) {
    TKXini ini;
    ini.writestring("c", "two", "10,20");
    ini.writestring("c", "gap", ",20,");
    // Out-of-range parts are cut to a byte, not refused: 256 becomes 0, 257 becomes 1 and -1
    // becomes 255.
    ini.writestring("c", "big", "256,257,-1");
    // The default's parts are 1, 2 and 3, all different, so that a part filled in from the wrong
    // place would show. "10,20" lacks blue and takes the 3; ",20," takes the 1 and the 3.
    const int def = 1 + 2 * 256 + 3 * 65536;
    EXPECT_EQ(ini.readRGB("c", "two", def), 10 + 20 * 256 + 3 * 65536);
    EXPECT_EQ(ini.readRGB("c", "gap", def), 1 + 20 * 256 + 3 * 65536);
    EXPECT_EQ(ini.readRGB("c", "missing", def), def);
    EXPECT_EQ(ini.readRGB("c", "big", def), 0 + 1 * 256 + 255 * 65536); // low 8 bits of each
}

TEST_F(IniTest, StoredRealsReadTheSameInACommaLocale) {
    TKXini ini;
    ini.writeFloat("n", "half", 0.5);
    ini.writestring("n", "typed", "1.234,5");
    // Switched after the writes, so "half" was stored under the earlier separators, as in a file
    // from another setting.
    os->decimalseparator = U',';
    os->thousandseparator = U'.';
    EXPECT_EQ(ini.readString("n", "half", ""), "0.50000000");
    // If the point were taken as the thousand separator now in force, it would vanish and the text
    // would read as 50000000.
    EXPECT_EQ(ini.readFloat("n", "half", 0), 0.5);
    // A value typed in the user's own form is read too: the point groups thousands and the comma
    // starts the decimals, which gives 1234.5.
    EXPECT_EQ(ini.readFloat("n", "typed", 0), 1234.5);
    EXPECT_EQ(ini.readFloat("n", "missing", 2.5), 2.5);
    EXPECT_EQ(ini.readFloatUK("n", "half", 0), 0.5);
}

// Runs a chain of changes on one object, where each step builds on those before it, then checks
// the resulting order, the reading methods and a copy. Steps cannot be moved or left out without
// changing the lists expected at the end.
TEST_F(IniTest, SectionOperationsKeepOrderAndMarkChanges) {
    const std::string f = dir + "o.ini";
    writeAll(f, "[b]\r\nk=1\r\n[a]\r\nk=2\r\n[c]\r\nk=3\r\n");
    TKXini ini(f);
    TStringList names;
    ini.ReadSections(&names);
    EXPECT_EQ(lines(&names), (std::vector<std::string>{"b", "a", "c"}));

    struct Step {
        const char* name;
        std::function<void()> change;
        // Whether the step has to set changed. Erasing what is not there must leave it alone, or
        // an untouched file would be rewritten.
        bool marks;
    };
    const Step steps[] = {
        {"line changed through the returned list", [&] { ini.getSection("a")->Add("x=1"); }, true},
        {"insertSection", [&] { ini.insertSection(1, "new"); }, true},
        {"writestring", [&] { ini.writestring("z", "k", "v"); }, true},
        {"EraseValue", [&] { ini.EraseValue("z", "K"); }, true},
        {"EraseValue of a missing key", [&] { ini.EraseValue("z", "k"); }, false},
        {"EraseSection of a missing name", [&] { ini.EraseSection("none"); }, false},
        {"EraseSection by name", [&] { ini.EraseSection("C"); }, true},
        {"EraseSection by index", [&] { ini.EraseSection(0); }, true},
        {"ClearSection", [&] { ini.ClearSection("new"); }, true},
        {"WriteSection", [&] { ini.WriteSection("w", &names); }, true},
        {"readOrCreateString in an existing section", [&] { (void)ini.readOrCreateString("a", "q", "d"); },
         false},
        {"readOrCreateString in a new section", [&] { (void)ini.readOrCreateString("r", "q", "d"); }, true},
        {"writestring with clearBlanks", [&] { ini.writestring("r", "q", "", true); }, true},
        {"writestring of key=value", [&] { ini.writestring("r", " key = v a l "); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Cleared before each step, because a mark left by the previous one would hide a step that
        // sets none.
        ini.changed = false;
        s.change();
        EXPECT_EQ(ini.changed, s.marks);
    }
    ini.ReadSections(&names);
    // From b, a, c the insertion at 1 gives b, new, a, c and writestring appends z. Erasing "C" by
    // name and index 0 removes c and b, and w and r join at the end. z stays in the list although
    // its only value was erased.
    EXPECT_EQ(lines(&names), (std::vector<std::string>{"new", "a", "z", "w", "r"}));
    // No q here: readOrCreateString returned its default for the existing section without storing
    // it, which is why that step sets no mark.
    EXPECT_EQ(lines(ini.getSection("a")), (std::vector<std::string>{"k=2", "x=1"}));
    // An entry given as one text is trimmed on both sides of its '=', while blanks inside the
    // value stay. The earlier q went when it was written empty with clearBlanks.
    EXPECT_EQ(lines(ini.getSection("r")), std::vector<std::string>{"key=v a l"});
    // A missing name gives a null pointer, whereas an index out of range throws.
    EXPECT_EQ(ini.ReadSection("missing"), nullptr);
    EXPECT_EQ(ini.getSection("w"), ini.getOrCreateSection("W"));
    EXPECT_THROW((void)ini.getSection(9), EStringListError);

    TStringList out;
    // For a missing section, ReadSection and ReadSectionWithValues leave the target list as it is,
    // while ReadSectionValues empties it.
    out.Add("untouched");
    ini.ReadSection("missing", &out);
    ini.ReadSectionWithValues("missing", &out);
    EXPECT_EQ(lines(&out), std::vector<std::string>{"untouched"});
    // A line without '=' yields an empty string both as key and as value, so entry n of either
    // list still belongs to line n of the section.
    ini.getSection("a")->Add("plain");
    ini.ReadSection("a", &out);
    EXPECT_EQ(lines(&out), (std::vector<std::string>{"k", "x", ""}));
    ini.ReadSectionValues("a", &out);
    EXPECT_EQ(lines(&out), (std::vector<std::string>{"2", "1", ""}));
    // ReadSectionValues leaves sub at the section it has just used.
    EXPECT_EQ(ini.sub, ini.getSection("a"));
    ini.ReadSectionValues("missing", &out);
    EXPECT_TRUE(lines(&out).empty());
    ini.ReadSectionWithValues("A", &out);
    EXPECT_EQ(lines(&out), (std::vector<std::string>{"k=2", "x=1", "plain"}));

    TKXini copy;
    copy.assign(&ini);
    EXPECT_TRUE(copy.changed);
    EXPECT_EQ(copy.asText(), ini.asText());
    copy.changed = false;
    copy.getSection("a")->Add("in the copy");
    EXPECT_TRUE(copy.changed); // the copied sections report too
    // The copy has lists of its own: the original keeps k=2, x=1 and plain.
    EXPECT_EQ(ini.valueCount("a"), 3);
    copy.EraseAll();
    EXPECT_EQ(copy.sections()->Count(), 0);
    copy.changed = false;
    copy.EraseAll();
    EXPECT_FALSE(copy.changed); // nothing to erase
    // Drops the pending changes, so that ini does not write them to its file on destruction.
    ini.changed = false;
}

// A section without lines is not written, so it hides no later section of its name: every value
// read before a save reads the same after a reload. The fixtures are what the fuzzer found.
TEST_F(IniTest, AnEmptySectionHidesNoLaterSectionOfItsName) {
    struct Case {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        const char* value; // read before and after the save
    };
    const std::string data = std::string(KX_TEST_DATA) + "/fuzz/kxini/";
    // Among three of a name the empty first [a] is passed over and x=0 comes from [A], since names
    // match without case. Where the empty [a] is the only one, the default "d" comes both before
    // the save and after it, though the saved file no longer has that section.
    const Case cases[] = {
        {"found by the fuzzer", readAll(data + "shadow-empty-section.ini"), "a", "k", "1"},
        {"found by the fuzzer, minimised", readAll(data + "shadow-empty-section.min"), "", "", "d"},
        {"three of a name", "[a]\r\n[A]\r\nx=0\r\n[a]\r\nk=2\r\n", "a", "x", "0"},
        {"only the empty one", "[a]\r\n[b]\r\nk=1\r\n", "a", "k", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir + "shadow.ini";
        writeAll(f, c.text);
        TKXini before(f);
        EXPECT_EQ(before.readString(c.section, c.key, "d"), c.value);
        // Taken before the save, so that the section's lines are compared as well as the one
        // value.
        const std::vector<std::string> seen = lines(before.getSection(c.section));
        ASSERT_TRUE(before.saveAs(dir + "again.ini"));
        TKXini after(dir + "again.ini");
        EXPECT_EQ(after.readString(c.section, c.key, "d"), c.value);
        EXPECT_EQ(lines(after.getSection(c.section)), seen);
        // A write goes where the reads look.
        before.writestring(c.section, "new", "n");
        EXPECT_EQ(before.readString(c.section, "new", "d"), "n");
    }
    // The empty key's entry written as one text keeps the lines that have no '='.
    TKXini ini;
    ini.getOrCreateSection("s")->Add("plain");
    ini.writestring("s", "=x");
    EXPECT_EQ(lines(ini.getSection("s")), (std::vector<std::string>{"plain", "=x"}));
    EXPECT_EQ(ini.readString("s", "", "d"), "x");
}

TEST_F(IniTest, WrittenForm) {
    TStringList src;
    // Unlike a file, a list may begin with a line outside any section: "pre=dropped" is left out
    // and the sections after it are still read.
    for (const char* l : {"pre=dropped", "[a]", "k=1", "", "j=2", "[empty]", "[b]", " x "}) src.Add(l);
    TKXini ini(&src);
    EXPECT_EQ(lines(ini.sections()), (std::vector<std::string>{"a", "empty", "b"}));
    ini.getSection("a")->Insert(1, ""); // an empty line inside a section
    // The text form closes each section with a blank line, leaves out [empty] and keeps the empty
    // line inserted between k and j.
    EXPECT_EQ(ini.asText(), "[a]\r\nk=1\r\n\r\nj=2\r\n\r\n[b]\r\n x \r\n\r\n");
    const std::string f = dir + "w.ini";
    ASSERT_TRUE(ini.saveAs(f));
    EXPECT_EQ(readAll(f), "[a]\r\nk=1\r\nj=2\r\n\r\n[b]\r\n x \r\n\r\n"); // the file leaves it out
    // saveAs wrote to the path it was given but did not adopt it, so the plain save that follows
    // has nowhere to go.
    EXPECT_EQ(ini.filename(), "");
    EXPECT_FALSE(ini.save()); // no file name: nothing written, changed kept
    EXPECT_TRUE(ini.changed);
    ini.changed = false;

    TMemoryStream mem;
    // From a stream a lone CR does end a line, unlike in a file: "[m]\rk=1" gives the header m and
    // the line k=1.
    const std::string text = "\xEF\xBB\xBF[m]\rk=1\r\nj=2\n";
    mem.Write(text.data(), static_cast<int64_t>(text.size()));
    TKXini fromStream(&mem);
    EXPECT_EQ(lines(fromStream.getSection("m")), (std::vector<std::string>{"k=1", "j=2"}));
    // The cast selects the stream constructor. A null stream gives an object without sections.
    TKXini fromNull(static_cast<TMemoryStream*>(nullptr));
    EXPECT_EQ(fromNull.sections()->Count(), 0);
    EXPECT_EQ(TKXini::createEmpty()->sections()->Count(), 0);
}

TEST_F(IniTest, PathTokens) {
    const std::string data = dir + "data/";
    // The maps directory is never created: the tokens depend on the text of the paths alone.
    TKXini ini(data + "maps/x.ini");
    EXPECT_EQ(ini.dir(), data + "maps/");
    EXPECT_EQ(ini.parentDir(), data);
    // A path in the ini's own directory is stored with <root>, one in the directory above with
    // <root parent>, and any other path is stored whole. readFilename turns the tokens back into
    // directories.
    ini.writeFilename("f", "a", data + "maps/a.bmp");
    ini.writeFilename("f", "b", data + "b.bmp");
    ini.writeFilename("f", "c", "/elsewhere/c.bmp");
    // With a directory as first argument, <root> stands for that directory during this one call,
    // so d.bmp in other/ gets the token too.
    ini.writeFilename(data + "other/", "f", "d", data + "other/d.bmp");
    EXPECT_EQ(ini.readString("f", "a", ""), "<root>a.bmp");
    EXPECT_EQ(ini.readString("f", "b", ""), "<root parent>b.bmp");
    EXPECT_EQ(ini.readString("f", "c", ""), "/elsewhere/c.bmp");
    EXPECT_EQ(ini.readString("f", "d", ""), "<root>d.bmp");
    EXPECT_EQ(ini.dir(), data + "maps/"); // restored after the call
    EXPECT_EQ(ini.readFilename("f", "a", ""), data + "maps/a.bmp");
    EXPECT_EQ(ini.readFilename("f", "b", ""), data + "b.bmp");
    // Tokens are expanded in the default as well, not just in stored values.
    EXPECT_EQ(ini.readFilename("f", "missing", "<root>m.bmp"), data + "maps/m.bmp");
    // Otherwise the destructor would try to save into a directory that does not exist.
    ini.changed = false;

    TKXini top("/x.ini", true);
    EXPECT_EQ(top.dir(), "/");
    EXPECT_EQ(top.parentDir(), "");
    EXPECT_EQ(top.filename(), ""); // read-only
    TKXini bare("x.ini", true);
    EXPECT_EQ(bare.dir(), "");
    // Without a directory there is nothing to shorten by. An empty directory taken as a prefix
    // would match any path.
    EXPECT_EQ(bare.enToken("/a/b"), "/a/b");

    TKXini words;
    // wd looks in the section "words", without regard to case, and gives the term itself back when
    // there is no entry.
    words.writestring("words", "Open", "Öffnen");
    EXPECT_EQ(words.wd("open"), "Öffnen");
    EXPECT_EQ(words.wd("Close"), "Close");
    words.changed = false;
}

TEST_F(IniTest, SavingAndDestruction) {
    const std::string f = dir + "s.ini";
    const std::string original = "[s]\r\nk=1\r\n\r\n";
    writeAll(f, original);
    {
        TKXini ro(f, true);
        ro.writestring("s", "k", "2");
        EXPECT_TRUE(ro.changed);
    }
    EXPECT_EQ(readAll(f), original); // read-only: never written
    {
        TKXini ini(f);
        ini.writestring("s", "k", "2");
    }
    EXPECT_EQ(readAll(f), "[s]\r\nk=2\r\n\r\n"); // written at destruction
    EXPECT_TRUE(logHas("TKXini save as " + f + " 1"));
    EXPECT_TRUE(logHas("finished saving"));
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"s.ini"}); // no backup, no temporary file

    // Starts the log afresh, so that the search at the end cannot find the "finished saving" of
    // the block above.
    delete r_log::log;
    r_log::log = nullptr;
    {
        TKXini ini(f);
        // With autoUpdate a change is saved within the call that makes it, which is why changed is
        // false again right after writestring.
        ini.autoUpdate = true;
        ini.writestring("s", "k", "3");
        EXPECT_FALSE(ini.changed);
        EXPECT_EQ(readAll(f), "[s]\r\nk=3\r\n\r\n"); // at once
        ini.EraseSection("s");
        // Once its only section is erased, the file holds nothing.
        EXPECT_EQ(readAll(f), "");
    }
    EXPECT_FALSE(logHas("finished saving")); // automatic saves are not logged
}

// Makes saves fail in four ways: a full disk, a read-only file, a missing directory and a
// directory closed to writing. Each must return false and leave neither a damaged file nor a
// leftover one.
TEST_F(IniTest, FailedSavesLeaveThePreviousFile) {
    const std::string f = dir + "f.ini";
    const std::string original = "[s]\r\nk=old\r\n\r\n";
    writeAll(f, original);
    TKXini ini(f);
    // These lines come to 3380 bytes (10 of 8, 90 of 10 and 200 of 12), well above the 1024 given
    // to FullDisk.
    for (int i = 0; i < 300; ++i) ini.writeInteger("big", "key" + IntToStr(i), i);
    {
        FullDisk full(1024);
        ASSERT_TRUE(full.active);
        EXPECT_FALSE(ini.save());
    }
    EXPECT_TRUE(ini.changed); // still to be saved
    EXPECT_EQ(readAll(f), original);
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"f.ini"});
    const std::vector<std::string> l = logLines();
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const std::string& s) {
        return logText(s).starts_with("TKXini save failed: ");
    }));

    ASSERT_TRUE(FileSetReadOnly(f, true));
    EXPECT_FALSE(ini.save());
    ASSERT_TRUE(FileSetReadOnly(f, false));
    EXPECT_FALSE(ini.saveAs(dir + "missing/f.ini"));
    // Mode bits do not hold back a privileged user, so this part runs only where they take effect.
    if (permissionsApply()) {
        // Without write permission on the directory no entry can be created or renamed in it.
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        EXPECT_FALSE(ini.save());
        ::chmod(dir.c_str(), 0755);
    }
    EXPECT_EQ(readAll(f), original);
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"f.ini"});
    // With the obstacles gone the same object saves everything, so the failed attempts have cost
    // it no data.
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(TKXini(f).readInteger("big", "key299", 0), 299);
}

// A file that was refused on loading is not overwritten: the first save moves its content to the
// next free name, _old, then _old2, then _old3.
TEST_F(IniTest, AFileThatIsNoIniIsKeptAside) {
    const std::string f = dir + "app.ini";
    const std::string foreign = "; written by hand\r\n[s]\r\nk=1\r\n";
    writeAll(f, foreign);
    {
        TKXini ini(f);
        EXPECT_FALSE(ini.valid);
        ini.writestring("s", "k", "2");
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(readAll(f), "[s]\r\nk=2\r\n\r\n");
        EXPECT_EQ(readAll(f + "_old"), foreign);
        ini.writestring("s", "k", "3");
        ASSERT_TRUE(ini.save()); // the file is ours now: no second backup
    }
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"app.ini", "app.ini_old"}));
    writeAll(f, "not an ini either");
    {
        // This time the save comes from the destructor, which has to keep the foreign file in the
        // same way.
        TKXini ini(f);
        ini.writestring("s", "k", "4");
    }
    EXPECT_EQ(readAll(f + "_old"), foreign); // an earlier backup is never replaced
    EXPECT_EQ(readAll(f + "_old2"), "not an ini either");
    EXPECT_EQ(TKXini(f).readInteger("s", "k", 0), 4);

    if (permissionsApply()) { // a file that cannot be read is not lost either
        // Mode 0200 leaves the file writable but not readable, so loading fails although a save
        // could still replace it.
        ASSERT_EQ(::chmod(f.c_str(), 0200), 0);
        TKXini ini(f);
        EXPECT_FALSE(ini.valid);
        ini.writestring("s", "k", "5");
        EXPECT_TRUE(ini.save());
        ::chmod((f + "_old3").c_str(), 0600);
        // This is the text that the destructor above wrote, k=4: content the object never managed
        // to read has survived its save.
        EXPECT_EQ(readAll(f + "_old3"), "[s]\r\nk=4\r\n\r\n");
    }
}

TEST_F(IniTest, ApplicationIni) {
    ASSERT_EQ(fsettings, nullptr);
    // The first call creates the object and stores it in fsettings. Later calls, through os too,
    // return the same one.
    TKXini* ini = settings();
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini, fsettings);
    EXPECT_EQ(os->settings(), ini);
    EXPECT_EQ(ini->filename(), applicationIniName());
    EXPECT_EQ(ExtractFilePath(ini->filename()), os->appDataDir());

    setChanged();
    EXPECT_EQ(ini->readString("settings", "changed", ""), "yes");
    EXPECT_TRUE(ini->save());
    os->setChanged(nullptr);
    EXPECT_FALSE(ini->changed); // "yes" already: nothing written
    ini->writestring("settings", "changed", "no");
    os->setChanged(nullptr);
    EXPECT_EQ(ini->readString("settings", "changed", ""), "yes");
    delete fsettings; // saves it, as the unit's finalization does
    fsettings = nullptr;
    EXPECT_EQ(TKXini(applicationIniName()).readString("settings", "changed", ""), "yes");
    DeleteFile(applicationIniName());
    setChanged(); // no application ini: nothing happens
    EXPECT_EQ(fsettings, nullptr);
}

} // namespace
