// Style sets: the style-set file read and written (as written, edited by hand, damaged, written by
// Python), when a set counts as changed and is written back, global ids, uids, names, edits through
// dotted keys, selections, and styles resolved along their based-on chains and second fills.
#include "settest.h"

#include "sysutils.h"

#include <set>

namespace {

std::vector<std::string> linesOf(const Tstylerec* r) {
    std::vector<std::string> v;
    for (int i = 0; i < r->a->Count(); ++i) v.push_back(r->a->Strings(i));
    return v;
}

// The fixture copied into the test's folder, so that writing it back cannot touch the original.
std::string copied(const std::string& dir, const std::string& name) {
    const std::string file = dir + name;
    std::filesystem::copy_file(styleFixture(name), file, std::filesystem::copy_options::overwrite_existing);
    return file;
}

TEST_F(StyleTest, SetReadsTheStylesSection) {
    auto s = setFromLines({"polygon style=0", "0.type=polygon", "0.name=Sea", "0.fill.colour=blue"});
    ASSERT_EQ(s->count(), 1);
    const Tstylerec* r = s->getrec(0);
    EXPECT_EQ(r->uid, "0");
    EXPECT_EQ(r->obType, 6);
    EXPECT_GE(r->globalUid, 100000u);
    EXPECT_LT(r->globalUid, 2000100000u);
    EXPECT_EQ(linesOf(r), (std::vector<std::string>{"name=Sea", "fill.colour=blue"}));
    EXPECT_TRUE(s->changed) << "the style got a global id its file lacks";

    // A uid whose lines another uid interrupts makes two styles.
    s = setFromLines({"5.name=a", "6.name=b", "5.fill.colour=red"});
    ASSERT_EQ(s->count(), 3);
    EXPECT_EQ(s->getrec(2)->uid, "5");
    EXPECT_EQ(s->IndexOf(0, "a"), 0);

    // Keys without a dot other than the four defaults, and blanks round the parts, are read as meant.
    s = setFromLines({"unknown=1", " 7 . type=line ", "7.id=123456", "7 .name = x"});
    ASSERT_EQ(s->count(), 1);
    EXPECT_EQ(s->getrec(0)->obType, 2);
    EXPECT_EQ(s->getrec(0)->globalUid, 123456u);
    EXPECT_EQ(linesOf(s->getrec(0)), std::vector<std::string>{"name = x"});
    EXPECT_FALSE(s->changed) << "every style had its id";
    EXPECT_EQ(s->linestyleID, "7") << "the default line style is the first line style";
}

TEST_F(StyleTest, SetFitsTheDefaultStylesToTheirTypes) {
    auto s = setFromLines({"line style=10005", "10001.type=line", "10002.type=line", "10005.type=point"});
    EXPECT_EQ(s->linestyleID, "10001") << "10005 is no line style: the first line style";
    s = setFromLines({"line style=10005", "10002.type=line", "10002.name=Road"});
    EXPECT_EQ(s->linestyleID, "10002");
    EXPECT_EQ(s->linestyle(), "Road");
    s = setFromLines({"line style=10005", "0.type=polygon"});
    EXPECT_EQ(s->linestyleID, "10005") << "no line style: kept";
    EXPECT_EQ(s->linestyle(), "unclassified line");
    EXPECT_EQ(s->linestyleID, "10000");
    EXPECT_EQ(s->polystyle(), "");
    EXPECT_EQ(s->polystyleID, "0");
}

TEST_F(StyleTest, DefaultStyleFileOfTheBaseFolder) {
    const std::string dir = styleDir("basefolder");
    const std::string base = os->basedir();
    os->setBaseDir(dir);
    // A set of a file without styles takes the default styles, and keeps its own name.
    WriteFileBytes(dir + "default styles.KXstyles", "[styles]\r\n0.type=polygon\r\n0.id=100001\r\n0.name=Land\r\n");
    {
        Tstylesetrec s(dir + "new.KXstyles");
        ASSERT_EQ(s.count(), 1);
        EXPECT_EQ(s.polystyle(), "Land");
        EXPECT_EQ(s.filename(), dir + "new.KXstyles");
        Tstylesetrec none("");
        EXPECT_EQ(none.count(), 1) << "no name: the default style file";
        EXPECT_EQ(none.filename(), "");
        TKXini empty;
        Tstylesetrec allowed(&empty, true);
        EXPECT_EQ(allowed.count(), 0);
    }
    EXPECT_FALSE(FileExists(dir + "new.KXstyles")) << "nothing changed: nothing written";
    // A default style file without styles does not read itself again and again.
    WriteFileBytes(dir + "default styles.KXstyles", "[other]\r\nx=1\r\n");
    Tstylesetrec s(dir + "new.KXstyles");
    EXPECT_EQ(s.count(), 0);
    os->setBaseDir(base);
}

TEST_F(StyleTest, WrittenSetReadsAndWritesBackByteForByte) {
    const std::string dir = styleDir("written");
    const std::string file = copied(dir, "written.KXstyles");
    const std::string original = fileBytes(file);
    std::vector<std::string> first;
    {
        Tstylesetrec s(file);
        EXPECT_FALSE(s.changed);
        ASSERT_EQ(s.count(), 8);
        ASSERT_EQ(s.bitmaps()->Count(), 1);
        auto* bm = static_cast<TBitmap*>(s.bitmaps()->Objects(0));
        std::unique_ptr<TBitmap> sample = samplePicture();
        ASSERT_EQ(bm->Width(), 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(bm->Canvas()->Pixels(x, y), sample->Canvas()->Pixels(x, y));
        EXPECT_EQ(s.customFields->Text(), "height\r\n");
        EXPECT_EQ(s.StylesWithCapSymbols()->Text(), "20000\r\n");
        // Written into a file that holds another section, it is the fixture again.
        const std::string again = dir + "again.KXstyles";
        WriteFileBytes(again, "[other]\r\nkept=yes\r\n");
        ASSERT_TRUE(s.savetofile(again));
        EXPECT_EQ(fileBytes(again), original);
        first = listed(s);
        EXPECT_FALSE(s.changed);
    }
    EXPECT_EQ(fileBytes(file), original) << "a set freed unchanged writes nothing";
    // The sample made anew, saved and read back, lists the same lines.
    Tstylesetrec sample("");
    fillSample(sample);
    EXPECT_EQ(listed(sample), first);
    ASSERT_TRUE(sample.savetofile(dir + "sample.KXstyles"));
    Tstylesetrec back(dir + "sample.KXstyles");
    EXPECT_EQ(listed(back), first);
}

TEST_F(StyleTest, SetListsWithoutPicturesEndOnOneEmptyLine) {
    auto s = setFromLines({"0.type=polygon", "0.id=123456", "40000.type=symbol", "40000.id=0", "40000.name=s"});
    const std::vector<std::string> v = listed(*s);
    EXPECT_EQ(v.back(), "");
    EXPECT_EQ(std::count(v.begin(), v.end(), ""), 1);
    EXPECT_EQ(std::find(v.begin(), v.end(), "[bitmaps]"), v.end());
    EXPECT_EQ(std::find(v.begin(), v.end(), "0.id=123456"), v.end()) << "only symbols list their ids";
    EXPECT_NE(std::find(v.begin(), v.end(), "40000.id=" + std::to_string(s->getrec(1)->globalUid)), v.end());
}

TEST_F(StyleTest, HandEditedSetReadsAsMeant) {
    const std::string dir = styleDir("edited");
    const std::string file = copied(dir, "edited.KXstyles");
    Tstylesetrec s(file);
    ASSERT_EQ(s.count(), 9);
    EXPECT_FALSE(s.changed);
    Tstyledef sd;
    ASSERT_TRUE(s.getStyleDef(&sd, 6, "Sea"));
    ASSERT_TRUE(sd.Fill);
    EXPECT_EQ(sd.Fill->colour, 0x0000FF);
    EXPECT_EQ(sd.Fill->tint, 50);
    ASSERT_TRUE(s.getStyleDef(&sd, s.IndexOfUid("10002"), nullptr));
    EXPECT_EQ(sd.obType, 2);
    EXPECT_EQ(sd.Line->base->width, 0.5);
    EXPECT_EQ(s.getrec(s.IndexOfUid("10002"))->globalUid, 1000008u);
    // Track is based on Road by its global id.
    ASSERT_TRUE(s.getStyleDef(&sd, 2, "Track"));
    EXPECT_EQ(sd.Line->base->width, 0.5);
    EXPECT_EQ(sd.Line->base->linetype, 21);
    EXPECT_EQ(sd.Line->base->colour, 0x0000FF);
}

TEST_F(StyleTest, DamagedSetsLoadWhatTheyCan) {
    struct Case {
        const char* name;
        const char* file;
        int styles;
        int pictures;
        const char* reason; // in err, "" for none
    };
    const Case cases[] = {
        {"cut mid-line after the ids", "cut.KXstyles", 7, 0, ""},
        {"no ini", "noini.KXstyles", 0, 0, "is no style-set file"},
        {"odd-length picture hex", "oddhex.KXstyles", 8, 0, "odd number of hexadecimal digits"},
        {"a BMP header claiming 100000 x 100000", "hugebmp.KXstyles", 8, 0, "more than a style set keeps"},
        {"a symbol with count=2000000000", "count.KXstyles", 8, 1, ""},
    };
    const std::string dir = styleDir("damaged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = copied(dir, c.file);
        const std::string original = fileBytes(file);
        {
            Tstylesetrec s(file);
            EXPECT_EQ(s.count(), c.styles);
            EXPECT_EQ(s.bitmaps()->Count(), c.pictures);
            if (*c.reason) {
                EXPECT_NE(s.err().find(c.reason), std::string::npos) << s.err();
                EXPECT_NE(styleman->err().find(c.reason), std::string::npos) << styleman->err();
            } else {
                EXPECT_EQ(s.err(), "");
            }
            EXPECT_FALSE(s.changed);
            Tsymbol* sym = nullptr;
            if (const int i = s.IndexOfUid("40001"); i >= 0) {
                styleman->getSymbol(&s, s.getrec(i), sym);
                ASSERT_NE(sym, nullptr);
                EXPECT_LE(sym->getcount(), Tsymbol::maxElements);
            }
            // Even an edited set never writes over a file that is no ini.
            if (std::string(c.file) == "noini.KXstyles") s.setProperty("0.name", "Sea");
        }
        EXPECT_EQ(fileBytes(file), original);
    }
}

TEST_F(StyleTest, PicturesTooLargeForASetAreLeftOut) {
    // A BMP whose header asks for 4 x 3145728 pixels: refused before anything is decoded.
    std::unique_ptr<TBitmap> bm = samplePicture();
    TMemoryStream mem;
    ASSERT_TRUE(bm->SaveToStream(mem));
    auto* bytes = static_cast<uint8_t*>(mem.Memory());
    bytes[22] = 0x00; // biHeight, little-endian: 0x00300000
    bytes[23] = 0x00;
    bytes[24] = 0x30;
    const std::string hex = os->hexFromMem(&mem);
    // A PNG header asking for 70000 x 70000 pixels (its chunk's check sum aside), and a GIF picture.
    const std::string png = "89504E470D0A1A0A0000000D494844520001117000011170080200000000000000";
    const std::string gif = "474946383961010001000000002C00000000010001000002024401003B";
    auto s = setFromLines({"[styles]", "0.type=polygon", "0.id=123456", "[bitmaps]", "tall.bmp=" + hex,
                           "dot.bmp=" + hex.substr(0, 22 * 2) + "03000000" + hex.substr(26 * 2),
                           "wide.png=" + png, "dot.gif=" + gif});
    ASSERT_EQ(s->bitmaps()->Count(), 1);
    EXPECT_EQ(s->bitmaps()->Strings(0), "dot.bmp");
    EXPECT_NE(s->err().find("no BMP, PNG, JPEG or TIFF picture"), std::string::npos) << s->err();
    EXPECT_FALSE(s->changed);
    s = setFromLines({"[bitmaps]", "wide.png=" + png, "[styles]"});
    EXPECT_NE(s->err().find("4900000000 pixels, more than a style set keeps"), std::string::npos) << s->err();
}

TEST_F(StyleTest, PythonWrittenSetReads) {
    const std::string dir = styleDir("python");
    const std::string file = dir + "py.KXstyles";
    // configparser as an independent writer of the ini, PIL of the picture it holds.
    const std::string script = R"(import configparser, io, sys
from PIL import Image
img = Image.new('RGB', (3, 2))
img.putdata([(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30), (200, 100, 50), (255, 255, 255)])
b = io.BytesIO()
img.save(b, 'BMP')
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c['styles'] = {'polygon style': '3', '3.type': 'polygon', '3.id': '555555', '3.name': 'Lake',
               '3.fill.colour': '0,128,255:70', '10001.type': 'line', '10001.name': 'Path',
               '10001.based on': '555555', '10001.line.width': '0.7'}
c['bitmaps'] = {'px.bmp': b.getvalue().hex().upper()}
with open(sys.argv[1], 'w', newline='\r\n') as f:
    c.write(f, space_around_delimiters=False)
)";
    ASSERT_EQ(runPython(dir, script, {file}), "");
    Tstylesetrec s(file);
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s.getrec(0)->globalUid, 555555u);
    EXPECT_EQ(s.polystyle(), "Lake");
    EXPECT_TRUE(s.changed) << "the line style got an id";
    Tstyledef sd;
    ASSERT_TRUE(s.getStyleDef(&sd, 2, "Path"));
    EXPECT_EQ(sd.Line->base->width, 0.7);
    ASSERT_TRUE(s.getStyleDef(&sd, 6, "Lake"));
    EXPECT_EQ(sd.Fill->colour, 0xFF8000);
    EXPECT_EQ(sd.Fill->tint, 70);
    ASSERT_EQ(s.bitmaps()->Count(), 1);
    auto* bm = static_cast<TBitmap*>(s.bitmaps()->Objects(0));
    ASSERT_EQ(bm->Width(), 3);
    ASSERT_EQ(bm->Height(), 2);
    EXPECT_EQ(bm->Canvas()->Pixels(0, 0), 0x0000FF);
    EXPECT_EQ(bm->Canvas()->Pixels(2, 0), 0xFF0000);
    EXPECT_EQ(bm->Canvas()->Pixels(1, 1), 0x3264C8);
}

TEST_F(StyleTest, SetIsWrittenBackOnlyWhenChanged) {
    const std::string dir = styleDir("changed");
    const std::string file = copied(dir, "written.KXstyles");
    {
        // A stale second set of the file, freed unchanged, keeps the first one's saved edit.
        Tstylesetrec first(file);
        Tstylesetrec second(file);
        first.setProperty("10000.line.width", "0.9");
        EXPECT_TRUE(first.changed);
        ASSERT_TRUE(first.savetofile(file));
        EXPECT_FALSE(first.changed);
    }
    {
        Tstylesetrec s(file);
        EXPECT_EQ(s.getrec(s.IndexOfUid("10000"))->a->Values("line.width"), "0.9");
        s.moveup(0);
        EXPECT_TRUE(s.changed) << "moving changes the set even where it cannot move";
    }
    Tstylesetrec s(file);
    EXPECT_EQ(s.getrec(1)->uid, "0") << "the change was written when the set was freed";

    // A file whose styles lack ids gets them written back.
    const std::string bare = dir + "bare.KXstyles";
    WriteFileBytes(bare, "[styles]\r\n0.type=polygon\r\n0.name=Sea\r\n");
    uint32_t id = 0;
    {
        Tstylesetrec b(bare);
        id = b.getrec(0)->globalUid;
    }
    Tstylesetrec b(bare);
    EXPECT_EQ(b.getrec(0)->globalUid, id);
    EXPECT_FALSE(b.changed);
}

TEST_F(StyleTest, FailedSaveKeepsTheSetChanged) {
    const std::string dir = styleDir("failed");
    WriteFileBytes(dir + "file", "x");
    const std::string nowhere = dir + "file/set.KXstyles"; // under a file: no folder to write in
    Tstylesetrec s("");
    fillSample(s);
    s.fname = nowhere;
    s.changed = true;
    EXPECT_FALSE(s.savetofile(nowhere));
    EXPECT_TRUE(s.changed);
    EXPECT_NE(s.err().find("could not be written"), std::string::npos) << s.err();
    s.fname.clear();
}

TEST_F(StyleTest, SaveWithUidListKeepsOtherSections) {
    const std::string dir = styleDir("uidlist");
    const std::string file = dir + "part.KXstyles";
    WriteFileBytes(file, "[styles]\r\n99.type=polygon\r\n[other]\r\nkept=yes\r\n[bitmaps]\r\nold.bmp=00\r\n");
    Tstylesetrec s("");
    fillSample(s);
    TStringList uids;
    uids.Add("10001");
    uids.Add("40000");
    ASSERT_TRUE(s.savetofile(file, &uids));
    TKXini ini(file, true);
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.Text(), "other\r\nbitmaps\r\nstyles\r\n") << "the styles come last, other sections stay";
    const TStringList* styles = ini.getSection("styles");
    ASSERT_NE(styles, nullptr);
    std::set<std::string> written;
    for (int i = 0; i < styles->Count(); ++i) {
        const std::string& l = styles->Strings(i);
        if (l.find('.') < l.find('=')) written.insert(l.substr(0, l.find('.')));
    }
    EXPECT_EQ(written, (std::set<std::string>{"10001", "40000"}));
    EXPECT_EQ(ini.readString("other", "kept", ""), "yes");
    EXPECT_EQ(ini.readString("bitmaps", "old.bmp", ""), "00") << "a picture the set lacks stays";
    EXPECT_FALSE(ini.readString("bitmaps", "dot.bmp", "").empty());
}

TEST_F(StyleTest, GlobalIdsAreDistinctAndNotRepeated) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back(std::to_string(i) + ".name=s" + std::to_string(i));
    auto a = setFromLines(lines);
    auto b = setFromLines(lines);
    std::set<uint32_t> ids;
    int same = 0;
    for (int i = 0; i < a->count(); ++i) {
        const uint32_t id = a->getrec(i)->globalUid;
        EXPECT_GE(id, 100000u);
        ids.insert(id);
        if (id == b->getrec(i)->globalUid) ++same;
    }
    EXPECT_EQ(ids.size(), 3000u);
    EXPECT_LT(same, 3) << "a second read draws ids of its own";
    EXPECT_EQ(a->IndexOf(a->newGlobalId()), -1);
}

TEST_F(StyleTest, NewStylesGetFreeUids) {
    Tstylesetrec s("");
    EXPECT_EQ(s.NextFreeName(2), "10000");
    Tstylerec* r = s.add(2);
    EXPECT_EQ(r->uid, "10001") << "add asks for the next name";
    EXPECT_GE(r->globalUid, 100000u);
    EXPECT_EQ(s.lastNew, 2);

    Tstylesetrec t("");
    t.append("10000", 2);
    t.append("10001", 2);
    EXPECT_EQ(t.NextFreeName(2), "10002");
    EXPECT_EQ(t.lastNew, 3);
    EXPECT_EQ(t.NextFreeName(6), "3") << "lastNew is shared by all types";
    EXPECT_EQ(t.NextFreeName(99), "70004");
}

TEST_F(StyleTest, AddedStylesAreRenamedOrOverwrite) {
    Tstylesetrec s("");
    s.setProperty("10000.name", "Road");
    s.setProperty("10001.name", "Road (1)");
    auto road = std::make_unique<Tstylerec>(nullptr);
    road->obType = 2;
    road->a->Add("name=Road");
    Tstylerec* added = s.add(std::move(road), false);
    EXPECT_EQ(os->ReadS(added->a.get(), "name", ""), "Road (2)");
    EXPECT_EQ(s.count(), 3);
    EXPECT_EQ(added->fssr, &s);
    s.changed = false;
    added->a->Add("x=1");
    EXPECT_TRUE(s.changed) << "the style reports to its new set";

    auto again = std::make_unique<Tstylerec>(nullptr);
    again->obType = 2;
    again->a->Add("name=Road");
    again->a->Add("line.width=3");
    Tstylerec* over = s.insert(0, std::move(again), true);
    EXPECT_EQ(s.count(), 3);
    EXPECT_EQ(s.IndexOf(over), 0) << "the old style's place";
    EXPECT_EQ(over->uid, "10000");

    // Unnamed styles do not clash.
    auto unnamed = std::make_unique<Tstylerec>(nullptr);
    unnamed->obType = 2;
    s.append("10009", 2);
    EXPECT_EQ(os->ReadS(s.add(std::move(unnamed), false)->a.get(), "name", "-"), "-");
}

TEST_F(StyleTest, SetPropertyEditsStylesAndRanges) {
    Tstylesetrec s("");
    for (const char* uid : {"10004", "10005", "10012", "10020", "10021", "20005", "15000"})
        s.setProperty(std::string(uid) + ".name", uid);
    EXPECT_EQ(s.getrec(s.IndexOfUid("20005"))->obType, 1);
    EXPECT_EQ(s.getrec(s.IndexOfUid("15000"))->obType, 2);
    auto widths = [&s] {
        std::string w;
        for (int i = 0; i < s.count(); ++i) w += os->ReadS(s.getrec(i)->a.get(), "line.width", "-") + " ";
        return w;
    };
    s.setProperty("line,5,20.line.width", "1");
    EXPECT_EQ(widths(), "- 1 1 1 - - - ");
    s.setProperty("line.line.width", "2");
    EXPECT_EQ(widths(), "2 2 2 2 2 - 2 ");
    s.setProperty("symbol.line.width", "3");
    s.setProperty("Road.line.width", "3");
    EXPECT_EQ(widths(), "2 2 2 2 2 - 2 ") << "only the four type words make ranges";
    EXPECT_EQ(s.count(), 7);

    s.setProperty("10007.name", "Lane");
    const int i = s.IndexOfUid("10007");
    ASSERT_GE(i, 0);
    EXPECT_EQ(s.getrec(i)->obType, 2);
    s.setProperty("10007.name", "");
    EXPECT_EQ(s.getrec(i)->a->Count(), 0);
    s.setProperty("10007.type", "polygon");
    EXPECT_EQ(s.getrec(i)->obType, 6);
    s.setProperty("10007", "");
    EXPECT_EQ(s.IndexOfUid("10007"), -1);
    s.setProperty("line,10,20", "");
    EXPECT_EQ(s.count(), 5) << "a range with no property key deletes its styles";
    s.setProperty("10004.data.height", "1");
    EXPECT_EQ(s.customFields->Text(), "height\r\n");
}

TEST_F(StyleTest, StyleNamesAndLookups) {
    Tstylesetrec s("");
    for (const char* uid : {"0", "10000", "20000", "30000", "40000", "-10000", "Road", "10003"})
        s.append(uid, 2);
    s.setName(4, "Tree");
    s.setName(6, "Main road");
    struct Case {
        int index;
        const char* name;
    };
    const Case cases[] = {{0, "unclassified polygon"}, {1, "unclassified line"}, {2, "unclassified point"},
                          {3, "unclassified text"},    {4, "Tree"},              {5, ""},
                          {6, "Main road"},            {7, "7"}};
    for (const Case& c : cases) EXPECT_EQ(s.getname(c.index), c.name) << c.index;
    EXPECT_EQ(s.getrec(8), nullptr);
    s.getrec(1)->globalUid = 123456;
    EXPECT_EQ(s.IndexOf(123456u), 1);
    EXPECT_EQ(s.IndexOf(10003u), 7);
    EXPECT_EQ(s.IndexOf(2, "Tree"), 4);
    EXPECT_EQ(s.IndexOf(6, "Tree"), -1);
    EXPECT_EQ(s.IndexOf("Main road"), 6);
    EXPECT_TRUE(s.ContainsType(2));
    EXPECT_FALSE(s.ContainsType(6));
    EXPECT_FALSE(s.sortDescending());
    s.setSortDescending(true);
    EXPECT_TRUE(s.sortDescending());
    EXPECT_EQ(s.getrec(s.IndexOfUid("options"))->obType, 0);
}

TEST_F(StyleTest, BasedOnChainsResolve) {
    Tstylesetrec s("");
    s.setProperty("10001.name", "A");
    s.setProperty("10001.line.width", "1");
    s.setProperty("10001.based on", "222222");
    s.setProperty("10002.name", "B");
    s.setProperty("10002.line.width", "2");
    s.setProperty("10002.line.colour", "red");
    s.setProperty("10002.based on", "111111");
    s.setProperty("10003.name", "C");
    s.setProperty("10003.line.type", "dashed");
    s.setProperty("10003.based on", "10002");
    s.setProperty("0.name", "zero");
    s.setProperty("0.fill.colour", "green");
    s.setProperty("5.name", "D");
    s.setProperty("5.based on", "abc");
    s.getrec(0)->globalUid = 111111;
    s.getrec(1)->globalUid = 222222;
    Tstyledef sd;
    // A based on B based on A: A's lines, then B's for what A lacks, once.
    ASSERT_TRUE(s.getStyleDef(&sd, 2, "A"));
    EXPECT_EQ(sd.Line->base->width, 1);
    EXPECT_EQ(sd.Line->base->colour, 0x0000FF);
    EXPECT_EQ(sd.thisdef->Count(), 4) << sd.thisdef->Text();
    EXPECT_EQ(sd.basedon, "222222");
    // A uid written as a number finds that uid; text that is no number finds uid 0.
    ASSERT_TRUE(s.getStyleDef(&sd, 2, "C"));
    EXPECT_EQ(sd.Line->base->linetype, 21);
    EXPECT_EQ(sd.Line->base->width, 2);
    ASSERT_TRUE(s.getStyleDef(&sd, 6, "D"));
    ASSERT_TRUE(sd.Fill);
    EXPECT_EQ(sd.Fill->colour, 0x00FF00);
    // Modifiers come first, before the style's own lines and its base's.
    TStringList mods;
    mods.Add("line.width=7");
    ASSERT_TRUE(s.getStyleDef(&sd, 2, "A", &mods));
    EXPECT_EQ(sd.Line->base->width, 7);
    EXPECT_EQ(sd.Line->base->colour, 0x0000FF);
    EXPECT_FALSE(s.getStyleDef(&sd, 2, "none"));
    EXPECT_EQ(sd.name, "A") << "a missing style leaves the definition";
    EXPECT_FALSE(s.getStyleDef(&sd, -1, nullptr));
    ASSERT_TRUE(s.getStyleDef(&sd, 20, "new", true));
    EXPECT_EQ(sd.obType, 20);
    EXPECT_EQ(sd.name, "new");
    EXPECT_EQ(sd.ssr, &s);
}

TEST_F(StyleTest, SecondFillsEndAtAStyleBeingResolved) {
    Tstylesetrec s("");
    s.setProperty("0.name", "A");
    s.setProperty("0.fill.colour", "red");
    s.setProperty("0.fill.second fill", "B");
    s.setProperty("1.name", "B");
    s.setProperty("1.fill.colour", "blue");
    s.setProperty("1.fill.second fill", "A");
    s.setProperty("2.name", "Self");
    s.setProperty("2.fill.second fill", "Self");
    s.setProperty("3.name", "ByUid");
    s.setProperty("3.fill.second fill", "1");
    Tstyledef sd;
    ASSERT_TRUE(s.getStyleDef(&sd, 6, "A"));
    ASSERT_TRUE(sd.Fill->secondSD);
    EXPECT_EQ(sd.Fill->secondSD->name, "B");
    EXPECT_EQ(sd.Fill->secondSD->Fill->colour, 0xFF0000);
    const Tstyledef* third = sd.Fill->secondSD->Fill->secondSD.get();
    EXPECT_TRUE(!third || third->name.empty()) << "A is being resolved: B's second fill is left out";
    ASSERT_TRUE(s.getStyleDef(&sd, 6, "Self"));
    EXPECT_TRUE(sd.Fill->secondSD->name.empty());
    ASSERT_TRUE(s.getStyleDef(&sd, 6, "ByUid"));
    EXPECT_EQ(sd.Fill->secondSD->name, "B") << "a second fill naming a uid";
}

TEST_F(StyleTest, RefreshKeepsItsModifiers) {
    Tstylesetrec s("");
    s.setProperty("10000.name", "Road");
    s.setProperty("10000.line.width", "2");
    Tstyledef sd;
    sd.ssr = &s;
    sd.obType = 2;
    sd.name = "Road";
    sd.modifiers->Add("line.width=1");
    int events = 0;
    sd.onChanged = [&events](TObject*) { ++events; };
    sd.storeValues = true;
    sd.refresh();
    EXPECT_EQ(sd.Line->base->width, 1);
    EXPECT_EQ(sd.modifiers->Text(), "line.width=1\r\n");
    EXPECT_EQ(events, 0) << "no event while the definition is rebuilt";
    EXPECT_TRUE(sd.storeValues);
    sd.setProperty("caption", "x");
    EXPECT_EQ(events, 1);

    // apply: the very style, made the manager's current definition.
    s.setProperty("10001.name", "Road");
    s.setProperty("10001.line.width", "5");
    Tstyledef* applied = s.apply(2, 1);
    EXPECT_EQ(applied, s.sd.get());
    EXPECT_EQ(applied->Line->base->width, 5) << "the second style of the name, not the first";
    EXPECT_EQ(styleman->styleDef(), applied);
    EXPECT_EQ(s.lastIndex, 1);
    s.apply(20, -1);
    EXPECT_EQ(s.sd->obType, 20);
    sd.name = "Lane";
    sd.setProperty("line.width", "4");
    sd.uid = "10001";
    EXPECT_TRUE(s.update(&sd));
    EXPECT_EQ(s.getrec(1)->a->Values("name"), "Lane");
    styleman->setStyleDef(nullptr);
}

TEST_F(StyleTest, SelectionsFilterAndSort) {
    Tstylesetrec s("");
    const char* styles[][4] = {{"10000", "Road", "b", "no"},  {"10001", "Broad", "a", ""},
                               {"10002", "Track", "a", "No"}, {"0", "Lake", "b", ""},
                               {"10003", "rope", "c", "yes"}, {"20000", "Church", "a", ""}};
    for (const auto& st : styles) {
        s.setProperty(std::string(st[0]) + ".name", st[1]);
        s.setProperty(std::string(st[0]) + ".category", st[2]);
        s.setProperty(std::string(st[0]) + ".hide in legends", st[3]);
    }
    bSet lines;
    lines.set(2);
    auto names = [&s] {
        std::string out;
        for (int i : s.selection) out += s.getrec(i)->a->Values("name") + " ";
        return out;
    };
    struct Case {
        const char* name;
        bool byName, byCat, hidden;
        const char* nameFilter;
        const char* idFilter;
        const char* selected;
    };
    const Case cases[] = {
        {"in order, hidden left out", false, false, false, "", "", "Road Broad "},
        {"with the hidden ones", false, false, true, "", "", "Road Broad Track rope "},
        {"*oad", false, false, true, "*oad", "", "Road Broad "},
        {"ro", false, false, true, "ro", "", "Road rope "},
        {"* filters nothing", true, false, true, "*", "", "Broad Road rope Track "},
        {"by category and name", true, true, true, "", "", "Broad Track Road rope "},
        {"id filter", false, false, true, "", "*02", "Track "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.select(lines, false, c.byName, c.byCat, c.hidden, c.nameFilter, c.idFilter);
        EXPECT_EQ(names(), c.selected);
    }
    bSet some;
    some.set(2);
    some.set(6);
    some.set(1);
    EXPECT_TRUE(s.select(some, true, false, false, false, "", ""));
    EXPECT_EQ(names(), "Lake Road Broad Church ") << "polygons, lines, points";
    EXPECT_FALSE(s.select(some, true, false, false, false, "zzz", ""));
}

} // namespace
