/*
 * Pins the exact results of the text, list, hex, bit and tool-name helpers reached through os.
 * Larger groups run from tables whose rows carry a name, which SCOPED_TRACE prints when a row
 * fails; smaller ones are written as single expectations. Several helpers change their argument as
 * well as returning a value, so the tests check both the piece cut off and what is left behind.
 */
#include "coretest.h"

#include "sysutils.h"

#include <fstream>

namespace {

// Adds nothing to OsTest; the separate type gives these tests a suite name of their own.
class TextTest : public OsTest {};

// ---- tokens ----

TEST_F(TextTest, GetnextExCutsTokensInOrder) {
    struct Case {
        const char* name;
        const char* s;
        char32_t ch;
        std::vector<std::string> tokens; // cut until s is empty
    };
    const Case cases[] = {
        {"blanks around tokens", "a, b ,c", U',', {"a", "b", "c"}},
        {"trailing separator", "a,", U',', {"a"}},
        {"leading separator", ",a", U',', {"", "a"}},
        {"quoted token holds the separator", "\"x,y\",z", U',', {"x,y", "z"}},
        {"quoted value holds the separator", "name=\"a,b\",next", U',', {"name=a,b", "next"}},
        {"quote never closes", "\"x,y", U',', {"x,y"}},
        // Only a blank triggers the first trim: after a tab the quoted token is cut at once.
        {"tab before a quote", "\t\"x,y\",z", U',', {"x", "y", "z"}},
        {"other separator", "1|2| 3 ", U'|', {"1", "2", "3"}},
        {"non-ASCII separator and text", "äö·ü · ß", U'·', {"äö", "ü", "ß"}},
        {"only blanks", "   ", U',', {""}},
        {"separator after a closing quote is dropped", "\"a\";b", U',', {"a;b"}},
    };
    // Each call cuts one token off the front of s, so the loop runs until s is empty. With "a,"
    // the first cut returns "a" and leaves nothing, which is why a trailing separator yields no
    // empty token, while ",a" yields "" and then "a".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.s;
        std::vector<std::string> got;
        // got.empty() forces at least one cut, so input of only blanks still records its one empty
        // token. The guard ends the loop after 10 cuts, so a cut that consumes nothing fails the
        // test instead of hanging it.
        for (int guard = 0; guard < 10 && (got.empty() || !s.empty()); ++guard)
            got.push_back(os->GetnextEx(s, c.ch));
        EXPECT_EQ(got, c.tokens);
        EXPECT_EQ(s, "");
    }
}

// With false as the last argument the quotes stay in the token but still shield the separator
// inside them. The blank after the cut separator is already gone from the rest, so s is "z" and
// not " z".
TEST_F(TextTest, GetnextExKeepsQuotesWhenAsked) {
    std::string s = "\"x,y\", z";
    EXPECT_EQ(os->GetnextEx(s, U',', false), "\"x,y\"");
    EXPECT_EQ(s, "z");
    s = "name=\"a, b\",rest";
    EXPECT_EQ(os->GetnextEx(s, U',', false), "name=\"a, b\"");
    EXPECT_EQ(s, "rest");
    std::string empty;
    EXPECT_EQ(os->GetnextEx(empty, U','), "");
    std::string dots = "1.2.3";
    EXPECT_EQ(os->getnextdot(dots), "1");
    // getnext does not split at dots, so it takes all that getnextdot left.
    EXPECT_EQ(os->getnext(dots), "2.3");
}

TEST_F(TextTest, GetLastSplitsAtTheLastSeparator) {
    struct Case {
        const char* name;
        const char* s;
        char32_t ch;
        const char* result;
        const char* rest;
    };
    // The separator itself ends up in neither part. Without one, the whole text is the result and
    // the rest becomes empty.
    const Case cases[] = {
        {"path", "c:\\a\\b.txt", U'\\', "b.txt", "c:\\a"},
        {"no separator", "abc", U',', "abc", ""},
        {"empty", "", U',', "", ""},
        {"no trimming", " a , b ", U',', " b ", " a "},
        {"non-ASCII", "x→y→z", U'→', "z", "x→y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.s;
        EXPECT_EQ(os->getLast(s, c.ch), c.result);
        EXPECT_EQ(s, c.rest);
    }
}

// ---- trimming and comparing ----

TEST_F(TextTest, TrimStripAndCompare) {
    // Trimming takes control characters such as code 1 off the ends too, not just blanks, tabs and
    // line breaks; the blank inside stays.
    EXPECT_EQ(os->Trim("\t\r\n a b \x01"), "a b");
    EXPECT_EQ(os->Trim(" \t "), "");
    // Members of the set are removed wherever they stand, not only at the ends.
    EXPECT_EQ(os->strip("a-b_c é-ü", makeCharSet("-_é")), "abc ü");
    EXPECT_EQ(os->strip("α-β", makeCharSet("α-")), "αβ"); // alpha is above 255: never a member
    EXPECT_TRUE(os->StrEqual("Größe", "GRÖßE"));
    EXPECT_TRUE(os->StrEqual("ÄRGER", "ärger"));
    EXPECT_FALSE(os->StrEqual("a", "b"));
    // The limit is code 255: ÿ is exactly 255 and does not count as wide, α is 945 and does.
    EXPECT_FALSE(os->IsWideString("abc ÿ"));
    EXPECT_TRUE(os->IsWideString("abc α"));
    EXPECT_EQ(os->StrPas(u"α😀b"), "α😀b");
    EXPECT_EQ(os->StrPas(nullptr), "");
}

// ---- ids on lists ----

TEST_F(TextTest, ListIds) {
    TStringList list;
    EXPECT_EQ(os->addListID(&list, "a", 7), 0);
    EXPECT_EQ(os->addListID(&list, "b", -3), 1);
    EXPECT_EQ(os->ListID(&list, 1), -3);
    EXPECT_EQ(os->ListIndexOfID(&list, 7), 0);
    EXPECT_EQ(os->ListIndexOfID(&list, 8), -1);
    // Replaces the id 7 at index 0, so the search for 8 that failed just above now finds index 0.
    os->AmendListID(&list, 0, 8);
    EXPECT_EQ(os->ListIndexOfID(&list, 8), 0);
    EXPECT_THROW(os->ListID(&list, 2), EStringListError);
    // An index of all one bits has to throw like any other index past the end, not be taken as -1.
    EXPECT_THROW(os->ListID(&list, 0xFFFFFFFFu), EStringListError);
    EXPECT_THROW(os->AmendListID(&list, -1, 1), EStringListError);
}

// ---- unique names ----

TEST_F(TextTest, UniqueNameInLists) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* raw;
        // Picks how the counter is attached: 0 gives "Layer (1)", 1 gives "Layer_1", 2 gives
        // "Layer1".
        int option;
        const char* result;
    };
    // The raw name is kept if free; otherwise the counter rises from 1 to the first free name,
    // ignoring case. Among key=value lines only the keys count: "Layer" and "Layer (1)" are taken
    // there, but the plain line "Layer (2)" does not block that name.
    const Case cases[] = {
        {"not present", {"a"}, "Layer", 0, "Layer"},
        {"empty list", {}, "Layer", 0, "Layer"},
        {"counter in brackets", {"Layer", "Layer (1)"}, "Layer", 0, "Layer (2)"},
        {"underscore", {"Layer"}, "Layer", 1, "Layer_1"},
        {"bare counter", {"layer", "Layer1"}, "Layer", 2, "Layer2"},
        {"without case", {"LAYER"}, "Layer", 0, "Layer (1)"},
        {"names of key=value lines", {"Layer=1", "Layer (1)=x", "Layer (2)"}, "Layer", 0, "Layer (2)"},
        {"values are not names", {"a=Layer"}, "Layer", 0, "Layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        for (const std::string& l : c.lines) list.Add(l);
        EXPECT_EQ(os->UniqueName(&list, c.raw, c.option), c.result);
    }
    TStringList one;
    one.Add("x");
    EXPECT_EQ(os->UniqueName(&one, "x"), "x (1)");
}

TEST_F(TextTest, UniqueNameInAFolder) {
    // File names are appended to dir with nothing between, so dir has to end in a separator.
    const std::string dir = freshDir("unique");
    for (const char* f : {"map.dra", "Map (1).DRA", "map (2).txt", "notes", "notes (1)"})
        std::ofstream(dir + f) << "x";
    std::filesystem::create_directories(dir + "map (3).dra");
    // "Map (1).DRA" blocks counter 1 because case is ignored; "map (2).txt" has another extension
    // and leaves counter 2 free.
    EXPECT_EQ(os->UniqueName(dir, "map.dra"), "map (2).dra");
    // The name keeps its case, while the extension comes back in lower case.
    EXPECT_EQ(os->UniqueName(dir, "Map.DRA"), "Map (2).dra");
    EXPECT_EQ(os->UniqueName(dir, "new.dra"), "new.dra");
    // A name without an extension keeps all its characters.
    EXPECT_EQ(os->UniqueName(dir, "notes"), "notes (2)");
    EXPECT_EQ(os->UniqueName(dir, "memo"), "memo");
    EXPECT_EQ(os->UniqueName(dir, "kürbis.dra"), "kürbis.dra");
}

// ---- character references ----

TEST_F(TextTest, CharacterReferencesRoundTrip) {
    // Only characters above 255 become references; é (233), the ampersand and the angle brackets
    // pass through unchanged.
    EXPECT_EQ(os->encodeToHTML("a α & <b> é"), "a &#945; & <b> é");
    EXPECT_EQ(os->decodeFromHTML("&#945;"), "α");
    // Outside the basic plane: two references, one per UTF-16 unit, and back to one character.
    EXPECT_EQ(os->encodeToHTML("😀"), "&#55357;&#56832;");
    for (const std::string s : {"α😀β", "日本語 text", "plain", ""}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(os->decodeFromHTML(os->encodeToHTML(s)), s);
    }
}

TEST_F(TextTest, DecodeFromHTML) {
    struct Case {
        const char* name;
        // Both texts are std::string because one result holds a zero character, at which a plain C
        // string would end.
        std::string s;
        std::string result;
    };
    // The results follow rounds: one reference is decoded, then the named entities are replaced
    // once over the whole text, the ampersand first. "&#65;&amp;amp;" has one round and stops at
    // "A&amp;"; a second reference brings a second pass, which turns that "&amp;" into "&". Codes
    // keep their low 16 bits, so 65601 - 65536 = 65 gives "A".
    const Case cases[] = {
        {"reference at the end and one more character", "&#945;x", "αx"},
        {"hexadecimal", "&#x41;&#X3b1;", "Aα"},
        {"named entities", "&amp;&quot;&apos;&lt;&gt;", "&\"'<>"},
        {"entities without references", "a &lt; b", "a < b"},
        {"ampersand entity first", "&amp;lt;", "<"},
        {"a pass forms a reference", "&amp;#65;", "A"},
        {"low 16 bits", "&#65601;", "A"},
        {"zero stays a character", "a&#0;b", std::string("a\0b", 3)},
        {"lone surrogate", "&#55357;x", "\xEF\xBF\xBDx"},
        // Broken references are left as they are, and the search moves on.
        {"no semicolon", "a&#65", "a&#65"},
        {"empty reference", "&#;", "&#;"},
        {"bare", "&#", "&#"},
        {"not a number", "&#abc;&#66;", "&#abc;B"},
        {"semicolon far away", "&#65 and more;", "&#65 and more;"},
        {"out of range", "&#99999999999;", "&#99999999999;"},
        {"non-ASCII inside", "&#6é;", "&#6é;"},
        {"broken then entity", "&#;&amp;", "&#;&"},
        {"a reference completes an entity", "&a&#109;p;x", "&x"},
        {"a reference makes an ampersand before a hash", "&&#35;65;", "A"},
        {"one pass per round", "&#65;&amp;amp;", "A&amp;"},
        {"two rounds, two passes", "&#65;&#66;&amp;amp;", "AB&"},
        {"many references", std::string(300, 'x') + "&#945;&#946;&#947;" + std::string(300, 'y'),
         std::string(300, 'x') + "αβγ" + std::string(300, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->decodeFromHTML(c.s), c.result);
    }
}

// ---- bar text ----

TEST_F(TextTest, BarText) {
    struct Case {
        const char* name;
        const char* s;
        const char* bar;
    };
    // The text decides which break becomes a bar. If it has CR LF pairs, only those do; otherwise
    // LF does and stray CRs are dropped; with CR alone, each CR does.
    const Case cases[] = {
        {"empty", "", ""},
        {"CR LF pairs; lone breaks stay", "a\r\nb\nc\rd", "a|b\nc\rd"},
        {"CR only", "a\rb\r", "a|b|"},
        {"LF with stray CR", "a\nb\rc\n", "a|bc|"},
        {"no break", "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->Bartext(c.s), c.bar);
    }
    // Each bar turns into CR LF, whichever kind of break it came from.
    EXPECT_EQ(os->deBarText("a|b||"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(os->deBarText(""), "");
}

// ---- hexadecimal ----

TEST_F(TextTest, HexForms) {
    EXPECT_EQ(os->hexFromStr("AB"), "4142");
    // Digits come from the character code, not the UTF-8 bytes: é is E9, and small codes are
    // padded to two digits. α needs three, while hexToStr reads pairs.
    EXPECT_EQ(os->hexFromStr("\x01é"), "01E9");
    EXPECT_EQ(os->hexFromStr("α"), "3B1");
    EXPECT_EQ(os->hexToStr("4142"), "AB");
    // The odd last digit is dropped.
    EXPECT_EQ(os->hexToStr("414"), "A");
    EXPECT_EQ(os->hexToStr("e9"), "é");
    EXPECT_EQ(os->hexToStr("zz41"), std::string("\0A", 2)); // a pair that is not hexadecimal is code 0
    EXPECT_EQ(os->hexToStr(""), "");

    TMemoryStream mem;
    // Unlike hexToStr, memFromHex reads only capital digits: "0a" still makes one byte, but its
    // value is 0.
    os->memFromHex(&mem, "0a");
    ASSERT_EQ(mem.Size(), 1);
    EXPECT_EQ(static_cast<const uint8_t*>(mem.Memory())[0], 0);
    os->memFromHex(&mem, "0A");
    EXPECT_EQ(static_cast<const uint8_t*>(mem.Memory())[0], 10);
    // Offset 2 skips "xx"; the seven digits left make three bytes and the last digit is dropped.
    os->memFromHex(&mem, "xx00FF7F1", 2);
    EXPECT_EQ(mem.Size(), 3);
    EXPECT_EQ(os->hexFromMem(&mem), "00FF7F");
    os->memFromHex(&mem, "AB", 5); // offset past the end: empty
    EXPECT_EQ(mem.Size(), 0);
    EXPECT_EQ(os->hexFromMem(&mem), "");
}

// ---- bits, pointers and tools ----

TEST_F(TextTest, BitsAndOffsets) {
    // Bits count from 0, so bit 3 is worth 8.
    EXPECT_EQ(os->setBit(0, 3, true), 8u);
    EXPECT_EQ(os->setBit(8, 3, false), 0u);
    EXPECT_EQ(os->setBit(8, 2, false), 8u);
    EXPECT_EQ(os->setBit(0, 31, true), 0x80000000u);
    EXPECT_TRUE(os->bitset(8, 3));
    EXPECT_FALSE(os->bitset(8, 2));
    EXPECT_TRUE(os->bitset(0x80000000u, 31));
    EXPECT_FALSE(os->bitset(0xFFFFFFFFu, 32)); // no such bit
    char buf[8] = {};
    EXPECT_EQ(os->GetOffset(buf, 5), static_cast<void*>(buf + 5));
    EXPECT_EQ(os->GetOffset(buf + 5, -5), static_cast<void*>(buf));
}

TEST_F(TextTest, ToolNamesAndCodes) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // These codes and names map to each other both ways; the expectations after the loop hold the
    // ones that do not.
    const Case both[] = {{1, "pan"},        {2, "zoom"},           {7, "line"},
                         {21, "select"},    {47, "vertical line"}, {65, "flood-fill"},
                         {57, "hit cutter"}};
    for (const Case& c : both) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->toolname(c.code), c.name);
        EXPECT_EQ(os->toolcode(c.name), static_cast<int>(c.code));
    }
    EXPECT_EQ(os->toolname(3), "data");
    // "data" reads back as 21, the code named "select", although it is the name of code 3.
    EXPECT_EQ(os->toolcode("data"), 21);
    EXPECT_EQ(os->toolcode("data query"), 21);
    EXPECT_EQ(os->toolname(50), "reference point");
    EXPECT_EQ(os->toolcode("reference point"), 0);
    EXPECT_EQ(os->toolname(4), "none");
    EXPECT_EQ(os->toolname(0), "none");
    EXPECT_EQ(os->toolcode("none"), 0);
    // Names are matched with case, and an unknown name gives 0.
    EXPECT_EQ(os->toolcode("Pan"), 0);
}

} // namespace
