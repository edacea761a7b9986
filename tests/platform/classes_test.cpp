/*
 * Checks string lists, component ownership and the memory and file streams by calling them as
 * other code would and comparing the results. Each test builds its own objects. The tests that
 * need the disk share one helper that places fixed file names under the HOME directory, write
 * bytes there, and read them back through a list or a stream. Steps within a test build on each
 * other, so many expected counts and positions depend on the calls before them.
 */
#include "classes.h"
#include "core/filefaults.h"
#include "sysutils.h"

#include <gtest/gtest.h>

namespace {

// Only builds the path: nothing is created or removed, so files stay behind after a test and HOME
// must be a writable directory.
std::string tempFile(const std::string& name) { return GetEnvironmentVariable("HOME") + "/" + name; }

TEST(StringList, SortedIsCaseInsensitiveAndHonoursDuplicates) {
    TStringList l;
    l.setSorted(true);
    l.Add("beta");
    l.Add("Alpha");
    l.Add("ALPHA"); // ignored: the same text in another case
    l.Add("Émile");
    l.Add("zeta");
    // Five adds less the ignored "ALPHA" leave four. This is an ASSERT because the reads by index
    // below need the entries to exist.
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Strings(0), "Alpha");
    EXPECT_EQ(l.Strings(1), "beta");
    EXPECT_EQ(l.IndexOf("BETA"), 1);
    l.Duplicates = dupError;
    EXPECT_THROW(l.Add("alpha"), EStringListError);
    l.Duplicates = dupAccept;
    l.Add("alpha");
    // The four entries plus the accepted duplicate make five, which also shows that the add that
    // threw left nothing behind.
    EXPECT_EQ(l.Count(), 5);
}

TEST(StringList, NamesValuesAndIds) {
    TStringList l;
    l.Add("Width=10");
    l.Add("name = x=y");
    l.AddId("plain", 42);
    EXPECT_EQ(l.Values("width"), "10");
    // The split is at the first '=' and blanks are kept, so "name = x=y" gives "name " and " x=y".
    EXPECT_EQ(l.Names(1), "name ");
    EXPECT_EQ(l.ValueFromIndex(1), " x=y");
    EXPECT_EQ(l.IndexOfName("plain"), -1);
    EXPECT_EQ(l.Ids(2), 42);
    // No entry has this name yet, so the pair is appended at index 3; an empty value, as for
    // "width" below, removes the entry instead.
    l.setValues("height", "5");
    EXPECT_EQ(l.Strings(3), "height=5");
    l.setValues("width", "");
    EXPECT_EQ(l.IndexOfName("Width"), -1);
}

TEST(StringList, CommaAndDelimitedText) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"plain", "a,b,c", {"a", "b", "c"}},
        {"blanks split", "a b,c", {"a", "b", "c"}},
        {"quoted", "\"a b\",\"c,d\"", {"a b", "c,d"}},
        {"doubled quote", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"trailing delimiter", "a,", {"a", ""}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList l;
        l.setCommaText(c.text);
        ASSERT_EQ(l.Count(), static_cast<int>(c.items.size()));
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(l.Strings(static_cast<int>(i)), c.items[i]);
    }
    TStringList l;
    l.Add("a b");
    l.Add("c");
    l.Add("q\"");
    // Only entries with a blank or a quote are quoted here, and an inner quote is doubled: q" is
    // written as "q""", while c stays bare.
    EXPECT_EQ(l.CommaText(), "\"a b\",c,\"q\"\"\"");
    TStringList strict;
    // Must be set before the text is split: blanks then no longer separate or get trimmed, and
    // only ';' divides.
    strict.StrictDelimiter = true;
    strict.Delimiter = ';';
    strict.setDelimitedText(" a b ;c");
    ASSERT_EQ(strict.Count(), 2);
    EXPECT_EQ(strict.Strings(0), " a b ");
}

TEST(StringList, TextSplitsEveryLineEndAndJoinsWithCrLf) {
    TStringList l;
    l.setText("one\r\ntwo\nthree\rfour\r\n\r\nsix");
    ASSERT_EQ(l.Count(), 6);
    EXPECT_EQ(l.Strings(3), "four");
    EXPECT_EQ(l.Strings(4), "");
    // Every entry ends with CR LF, the last one too, although the text set above had no line end
    // after "six".
    EXPECT_EQ(l.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nsix\r\n");
}

TEST(StringList, LoadsUtf8Bom1252AndUtf16) {
    struct Case {
        const char* name;
        // A std::string with an explicit length, because the UTF-16 bytes contain zeros: 2 for the
        // mark and 5 units of 2 make 12.
        std::string bytes;
        TTextEncoding encoding;
        std::string first;
    } cases[] = {
        {"utf-8", "Z\xC3\xBCrich\r\nb", teUtf8, "Zürich"},
        {"utf-8 with bom", "\xEF\xBB\xBFZ\xC3\xBCrich\nb", teUtf8Bom, "Zürich"},
        {"windows-1252", "Z\xFCrich \x80\r\nb", teWindows1252, "Zürich €"},
        {"utf-16le", std::string("\xFF\xFEZ\0\xFC\0r\0\n\0b\0", 12), teUtf16LE, "Zür"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = tempFile("enc.txt");
        ASSERT_TRUE(WriteFileBytes(f, c.bytes));
        TStringList l;
        ASSERT_TRUE(l.LoadFromFile(f));
        EXPECT_EQ(l.Encoding, c.encoding);
        ASSERT_EQ(l.Count(), 2);
        EXPECT_EQ(l.Strings(0), c.first);
        // Saved back, nothing is lost: a Windows-1252 file comes back as UTF-8.
        ASSERT_TRUE(l.SaveToFile(f));
        TStringList again;
        ASSERT_TRUE(again.LoadFromFile(f));
        EXPECT_EQ(again.Strings(0), c.first);
    }
    TStringList missing;
    EXPECT_FALSE(missing.LoadFromFile(tempFile("no such file")));
}

TEST(StringList, BrokenBytesAfterAMarkReadBackAlikeFromACopyWithoutTheMark) {
    // A mark that promises UTF-8 before a byte that is not: the broken byte is held as U+FFFD and
    // the line before it keeps its accent, in the file and in a copy saved without the mark.
    const std::string f = tempFile("marked.txt");
    // The literal is cut after the mark because a hex escape takes every hex digit that follows,
    // so \xBF would swallow "1000001".
    ASSERT_TRUE(WriteFileBytes(f, "\xEF\xBB\xBF" "1000001=caf\xC3\xA9;circle\r\n1000002=x\xEA\r\n"));
    TStringList l;
    ASSERT_TRUE(l.LoadFromFile(f));
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Strings(0), "1000001=café;circle");
    EXPECT_EQ(l.Strings(1), "1000002=x\uFFFD");
    // The encoding held by the list decides how it is saved; teUtf8 writes no mark.
    l.Encoding = teUtf8;
    const std::string copy = tempFile("copy.txt");
    ASSERT_TRUE(l.SaveToFile(copy));
    TStringList back;
    ASSERT_TRUE(back.LoadFromFile(copy));
    EXPECT_EQ(back.Encoding, teUtf8);
    EXPECT_EQ(back.Text(), l.Text());
}

TEST(StringList, OnChangeFiresOncePerUpdateBracket) {
    TStringList l;
    int changes = 0;
    l.OnChange = [&](TObject*) { ++changes; };
    l.Add("a");
    l.BeginUpdate();
    l.Add("b");
    l.Add("c");
    l.EndUpdate();
    // One change for "a" and one for the whole bracket around "b" and "c".
    EXPECT_EQ(changes, 2);
}

TEST(Component, OwnerFreesWhatItOwns) {
    // Static because a local struct cannot use an automatic variable of the function around it.
    static int destroyed = 0;
    struct Probe : TComponent {
        using TComponent::TComponent;
        ~Probe() override { ++destroyed; }
    };
    auto* owner = new TComponent(nullptr);
    new Probe(owner);
    auto* freedEarly = new Probe(owner);
    // A component deleted early must leave its owner's list, or the owner would delete it a second
    // time.
    delete freedEarly;
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    EXPECT_EQ(destroyed, 2);
}

TEST(Streams, MemoryAndFileStreams) {
    TMemoryStream m;
    const char data[] = "hello";
    m.WriteBuffer(data, 5);
    m.setPosition(1);
    char buf[4] = {};
    // From position 1 of 5 bytes only 4 are left, so asking for 10 gives a short count; ReadBuffer
    // below raises instead when it cannot fill the request.
    EXPECT_EQ(m.Read(buf, 10), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
    const std::string f = tempFile("stream.bin");
    ASSERT_TRUE(m.SaveToFile(f));
    {
        TFileStream fs(f, fmOpenRead);
        EXPECT_EQ(fs.Size(), 5);
        fs.Seek(2, soFromBeginning);
        EXPECT_EQ(fs.Position(), 2);
    }
    EXPECT_THROW(TFileStream(tempFile("missing.bin"), fmOpenRead), EFOpenError);
}

TEST(Streams, MemoryStreamPositionsStayInsideTheirRange) {
    TMemoryStream m;
    const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m.WriteBuffer(data, 8);
    // A negative size empties the stream and takes the position back to its start.
    m.setSize(-8);
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
    char out[8] = {};
    EXPECT_EQ(m.Read(out, 8), 0);
    // Seeks saturate instead of overflowing, and a write that cannot fit raises.
    EXPECT_EQ(m.Seek(INT64_MAX - 2, soFromBeginning), INT64_MAX - 2);
    EXPECT_EQ(m.Seek(INT64_MAX, soFromCurrent), INT64_MAX);
    EXPECT_THROW(m.Write(data, 8), EWriteError);
    // INT64_MAX plus INT64_MIN is -1, which is held at 0. The seek below comes to 0 - 5 on the
    // empty stream and ends there too.
    EXPECT_EQ(m.Seek(INT64_MIN, soFromCurrent), 0);
    EXPECT_EQ(m.Seek(-5, soFromEnd), 0);
}

TEST(Streams, AFailedSaveKeepsTheOldFile) {
    const std::string f = tempFile("kept.txt");
    TStringList old;
    old.Add("old text");
    ASSERT_TRUE(old.SaveToFile(f));
    TStringList l;
    for (int i = 0; i < 100; ++i) l.Add("a longer new line of text");
    TMemoryStream m;
    m.WriteBuffer(l.Text().data(), static_cast<int64_t>(l.Text().size()));
    {
        // The limit lasts for this block only, so the same save can succeed further down.
        FullDisk disk(64); // the new text cannot be written whole
        ASSERT_TRUE(disk.active);
        EXPECT_FALSE(l.SaveToFile(f));
        EXPECT_FALSE(m.SaveToFile(f));
    }
    TStringList back;
    ASSERT_TRUE(back.LoadFromFile(f));
    EXPECT_EQ(back.Text(), "old text\r\n");
    EXPECT_EQ(filesIn(GetEnvironmentVariable("HOME")).count("kept.txt"), 1u);
    ASSERT_TRUE(l.SaveToFile(f));
    ASSERT_TRUE(back.LoadFromFile(f));
    // Loading replaces what the list held: 100 lines, not 101 with the old one.
    EXPECT_EQ(back.Count(), 100);
}

} // namespace
