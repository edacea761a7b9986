/*
 * Checks the settings kept as key=value lines in a string list: finding keys and values, typed
 * reads with defaults, writes, colours and the sorting of numbers. The reads and writes rest on
 * the same key search, so its rules (trimmed names, A-Z folded, first match wins) show through in
 * the later tests. Several methods also take a plain text, which is parsed into lines and, on a
 * write, put back with CR LF ends. Number texts depend on the separators held by the environment
 * object, which some tests change before they read or sort.
 */
#include "coretest.h"
#include "testpaths.h"

namespace {

class SettingsListTest : public OsTest {
  protected:
    // Copies the list out, so one comparison covers content, order and count together and a
    // failure prints the whole list.
    static std::vector<std::string> lines(const TStrings& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i));
        return out;
    }
    // Adds line by line instead of parsing a text, so blanks and tabs reach the list exactly as
    // written in the test.
    static void fill(TStrings& l, const std::vector<std::string>& v) {
        l.Clear();
        for (const std::string& s : v) l.Add(s);
    }
};

TEST_F(SettingsListTest, KeysMatchTrimmedNamesWithoutCase) {
    TStringList list;
    // Index 1 has blanks and a tab around its name and still matches before the plain "width" at
    // index 2. In "x==y" the first '=' ends the key, so the value is "=y".
    fill(list, {"noequals", " Width \t= 10 ", "width=20", "Größe=1", "x==y"});
    EXPECT_EQ(os->IndexOfKey(&list, "width"), 1);
    EXPECT_EQ(os->IndexOfKey(&list, "WIDTH"), 1);
    EXPECT_EQ(os->IndexOfKey(&list, " width"), -1); // the key itself is not trimmed
    EXPECT_EQ(os->IndexOfKey(&list, "größe"), 3);
    EXPECT_EQ(os->IndexOfKey(&list, "GRÖSSE"), -1); // only A-Z are folded
    EXPECT_EQ(os->IndexOfKey(&list, "x"), 4);
    EXPECT_EQ(os->IndexOfKey(&list, "noequals"), -1);
    EXPECT_EQ(os->IndexOfKey(nullptr, "width"), -1);
    EXPECT_EQ(os->ReadS(&list, "x", ""), "=y");
    EXPECT_EQ(os->IndexOfValue(&list, "10"), 1);
    EXPECT_EQ(os->IndexOfValue(&list, "=Y"), 4);
    EXPECT_EQ(os->IndexOfValue(nullptr, "10"), -1);
    // Values are compared with case folded beyond ASCII, unlike keys, where "Ö" and "ö" stay
    // different.
    fill(list, {"a=ÄRGER"});
    EXPECT_EQ(os->IndexOfValue(&list, "ärger"), 0);
}

TEST_F(SettingsListTest, ReadsValuesAndDefaults) {
    TStringList list;
    fill(list, {"name =  value with blanks  ", "empty=", "n=12", "bad=abc", "d=2.5", "c=4294967295"});
    EXPECT_EQ(os->ReadS(&list, "name", "x"), "value with blanks");
    EXPECT_EQ(os->ReadS(&list, "empty", "x"), "");
    // A value from the list is trimmed, but a default comes back as given, blanks included.
    EXPECT_EQ(os->ReadS(&list, "missing", " def "), " def ");
    EXPECT_EQ(os->ReadS(nullptr, "name", "d"), "d");
    EXPECT_EQ(os->ReadI(&list, "n", 7), 12);
    EXPECT_EQ(os->ReadI(&list, "bad", 7), 0); // present but not a number: 0, not the default
    EXPECT_EQ(os->ReadI(&list, "missing", 7), 7);
    // A default takes the same six-decimal form as a stored number, so 0.1234567 comes back as
    // 0.123457.
    EXPECT_EQ(os->ReadD(&list, "missing", 0.1234567), 0.123457);
    EXPECT_EQ(os->ReadDUK(&list, "missing", 0.1234567), 0.123457);
    EXPECT_EQ(os->ReadD(&list, "bad", 3), 0);
    EXPECT_EQ(os->ReadDUK(&list, "d", 0), 2.5);
    // 4294967295 is the largest 32-bit unsigned value and must not be cut to the signed range.
    EXPECT_EQ(os->ReadC(&list, "c", 1), 4294967295u);
    EXPECT_EQ(os->ReadC(&list, "missing", 5), 5u);
    // ReadC throws on a text that is no number, where ReadI and ReadD return 0.
    EXPECT_THROW(os->ReadC(&list, "bad", 5), EConvertError);
    // The text form accepts LF and CR LF line ends side by side.
    EXPECT_EQ(os->ReadS(std::string("a=1\r\nb = 2\nc=3"), "B", "x"), "2");
    EXPECT_EQ(os->ReadS(std::string(""), "B", "x"), "x");
}

TEST_F(SettingsListTest, FirstOfTwoEqualKeysWins) {
    TStringList list;
    fill(list, {"k=1", "K=2"});
    EXPECT_EQ(os->ReadS(&list, "k", ""), "1");
    // The write changes the first match and leaves "K=2" alone. Removing the first match then
    // uncovers the second one.
    os->WriteS(&list, "k", "3");
    EXPECT_EQ(lines(list), (std::vector<std::string>{"k=3", "K=2"}));
    os->clearKey(&list, "k");
    EXPECT_EQ(os->ReadS(&list, "k", ""), "2");
    os->clearKey(&list, "none");
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(SettingsListTest, WritesReplaceInPlaceOrAppend) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    fill(list, {"a=1", "Colour=red", "z=2"});
    // Filling the list has already raised the event, so the count starts anew here.
    changes = 0;
    os->WriteS(&list, "colour", "blue");
    EXPECT_EQ(changes, 1); // one notification for the whole write
    os->WriteI(&list, "Count", -5);
    os->WriteDUK(&list, "scale", 0.5);
    // The replaced line keeps its place but takes the caller's spelling of the key, "colour" for
    // "Colour". Doubles are written with six decimals.
    EXPECT_EQ(lines(list),
              (std::vector<std::string>{"a=1", "colour=blue", "z=2", "Count=-5", "scale=0.500000"}));
    std::string text = "a=1\r\nb=2";
    os->WriteS(text, "B", "3");
    // The whole text is rebuilt, so the last line gains a CR LF that it did not have.
    EXPECT_EQ(text, "a=1\r\nB=3\r\n");
    std::string empty;
    os->WriteS(empty, "k", "v");
    EXPECT_EQ(empty, "k=v\r\n");
}

// A line without '=' is no entry, so the empty key neither reads nor overwrites it; "=v" is the
// empty key's own entry. The fixtures are inputs of the key=value lists' fuzz target: the first
// byte picks its operations, the key runs from the second byte to the first zero byte, and the
// rest is the list's text.
TEST_F(SettingsListTest, TheEmptyKeyLeavesPlainLinesAlone) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string dir = std::string(KX_TEST_DATA) + "/fuzz/keyvalue/";
    // The lengths 3 and 18 are given because the text holds a zero byte, at which a string built
    // from the bare literal would end.
    const Case cases[] = {
        {"a blank line", std::string("j\0 ", 3)},
        {"plain lines and an empty key's entry", std::string("j\0plain\r\n=old\r\nk=1", 18)},
        {"found by the fuzzer, minimised", readAll(dir + "writes-emptykey.min")},
        {"found by the fuzzer", readAll(dir + "writes-emptykey.crash")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search starts at the second byte, since the first one picks operations and is not
        // part of the key. A zero byte at position 1 gives a key of length 0.
        const size_t nul = c.bytes.find('\0', 1);
        ASSERT_NE(nul, std::string::npos);
        const std::string key = c.bytes.substr(1, nul - 1);
        TStringList list;
        list.setText(c.bytes.substr(nul + 1));
        // Taken before the write, then changed by the one line the write may touch; any other
        // difference in the list fails the comparison.
        std::vector<std::string> expected = lines(list);
        const int own = os->IndexOfKey(&list, key);
        // A match for the empty key must be a real entry; a plain line without '=' would be
        // overwritten by the write below.
        if (own >= 0) {
            EXPECT_NE(list.Strings(own).find('='), std::string::npos);
        }
        EXPECT_EQ(os->ReadS(&list, key, "default"), own < 0 ? "default" : "old");
        os->WriteS(&list, key, "v");
        if (own < 0)
            expected.push_back("=v");
        else
            expected[own] = "=v";
        EXPECT_EQ(lines(list), expected);
        EXPECT_EQ(os->ReadS(&list, key, "default"), "v");
    }
    TStringList text;
    fill(text, {"plain"});
    EXPECT_EQ(os->ReadS(&text, "", "default"), "default");
    std::string asText = "plain\r\n";
    os->WriteS(asText, "", "v");
    EXPECT_EQ(asText, "plain\r\n=v\r\n");
}

// A value written with '.' reads back as written when the locale's decimal separator is ',' (the
// point is not taken for a thousands separator); a value typed in the locale form reads too.
TEST_F(SettingsListTest, DoublesSurviveACommaLocale) {
    os->decimalseparator = U',';
    os->thousandseparator = U'.';
    TStringList list;
    // 1.234 is the telling value: with '.' as thousands separator it could be read as 1234.
    // 0.000001 is the smallest step that six decimals can hold.
    const double values[] = {2.5, -1234.125, 0.000001, 1.234, 1e6};
    for (double v : values) {
        SCOPED_TRACE(v);
        os->WriteDUK(&list, "v", v);
        EXPECT_EQ(os->ReadS(&list, "v", "").find(','), std::string::npos);
        EXPECT_DOUBLE_EQ(os->ReadD(&list, "v", 0), v);
        EXPECT_DOUBLE_EQ(os->ReadDUK(&list, "v", 0), v);
    }
    os->WriteS(&list, "typed", "1.234,5");
    EXPECT_EQ(os->ReadD(&list, "typed", 0), 1234.5);
    EXPECT_EQ(os->ReadD(&list, "missing", 0.25), 0.25);
    os->decimalseparator = U'.';
    os->thousandseparator = U',';
    os->WriteS(&list, "typed", "1,234.5");
    EXPECT_EQ(os->ReadD(&list, "typed", 0), 1234.5);
}

TEST_F(SettingsListTest, ColoursFromTheList) {
    struct Case {
        const char* name;
        const char* value; // nullptr: no entry
        int def;
        int colour;
    };
    // Red sits in the low byte, green in the next, blue in the third, so "x,1,2" gives 0 + 1 * 256
    // + 2 * 65536 = 0x020100. Parts are cut to 8 bits: 300 - 256 = 44. The default fills in for
    // absent parts and for an empty value, but not for an absent key.
    const Case cases[] = {
        {"pure red", "255,0,0", 0, 255},
        {"missing parts from the default", "255", 0xFF00FF, 0xFF00FF},
        {"missing key gives black", nullptr, 0x123456, 0},
        {"low 8 bits", "300, 0 ,0", 0, 44},
        {"not a number", "x,1,2", 0xFFFFFF, 0x020100},
        {"empty value", "", 0x010203, 0x010203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        if (c.value) list.Add(std::string("rgb=") + c.value);
        EXPECT_EQ(os->readRGB(&list, "RGB", c.def), c.colour);
    }
}

TEST_F(SettingsListTest, NumberSort) {
    struct Case {
        const char* name;
        std::vector<std::string> in;
        bool alpha;
        std::vector<std::string> out;
    };
    // Numbers come first in ascending order and are rewritten in their shortest form, so "2.50"
    // becomes "2.5" and "1,000" becomes "1000". Other lines follow, sorted without case if alpha
    // is set, else in their old order.
    const Case cases[] = {
        {"numbers first", {"10", "b", "2", "a", "2.50"}, true, {"2", "2.5", "10", "a", "b"}},
        {"negative fraction", {"3", "-1.5"}, true, {"-1.5", "3"}},
        {"normal form", {"007", "5"}, true, {"5", "7"}},
        {"others keep their order", {"b", "1", "A", "c"}, false, {"1", "b", "A", "c"}},
        {"others sorted without case", {"b", "1", "A", "c"}, true, {"1", "A", "b", "c"}},
        {"one line", {"x"}, true, {"x"}},
        {"duplicates stay", {"2", "1", "2"}, false, {"1", "2", "2"}},
        {"thousands", {"1,000", "999"}, false, {"999", "1000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        fill(list, c.in);
        os->numberSort(&list, c.alpha);
        EXPECT_EQ(lines(list), c.out);
    }
    // A null list must be accepted and ignored.
    os->numberSort(nullptr, true);
    os->decimalseparator = U',';
    os->thousandseparator = U'.';
    TStringList list;
    fill(list, {"2,5", "1"});
    os->numberSort(&list, false);
    // The comma is read as the decimal separator and is also used when the number is written back.
    EXPECT_EQ(lines(list), (std::vector<std::string>{"1", "2,5"}));
}

} // namespace
