// The picker's pieces: the overwrite question, the path bar and the preview pane.
#include "controlstest.h"
#include "graphics.h"
#include "r_edit2.h"
#include "r_pick.h"
#include "r_readers.h"
#include "testpaths.h"

#include <filesystem>
#include <unistd.h>

using namespace r_pick;

namespace {

// Where a picture of the preview goes: the folder of all tests' pictures.
std::string shotFile(const std::string& name) {
    // Creating the folder first lets a picture be saved on a clean checkout; create_directories
    // does not mind a folder that is already there.
    std::filesystem::create_directories(std::string(KX_SHOTS_DIR));
    return std::string(KX_SHOTS_DIR) + "/" + name;
}

// ---- save names ----

TEST(PickSaveName, TheFirstExtensionIsAddedUnlessOneIsThereInAnyCase) {
    // The list of extensions is wrapped in commas, and only the name's last ending is compared
    // with it. So "plan.dra.bak" counts as having no allowed extension and gets ".dra" added,
    // "plan.txt" keeps its own ending in front of the new one, and an empty list adds nothing.
    const struct {
        std::string name, fextstr, result;
    } cases[] = {
        {"plan", ",dra,", "plan.dra"},
        {"plan.dra", ",dra,", "plan.dra"},
        {"plan.DRA", ",dra,", "plan.DRA"}, // not plan.DRA.dra, which would skip the overwrite question
        {"plan.shp", ",dra,shp,", "plan.shp"},
        {"plan.txt", ",dra,shp,", "plan.txt.dra"},
        {"plan.dra.bak", ",dra,", "plan.dra.bak.dra"},
        {"plan", "", "plan"},
    };
    for (const auto& c : cases) EXPECT_EQ(withSaveExtension(c.name, c.fextstr), c.result) << c.name << " " << c.fextstr;
}

// ---- file list ----

TEST(PickFileList, OnlyNamesWithAnAllowedExtensionAreListed) {
    // The process id keeps two runs at the same time out of each other's folder. The slash at the
    // end is needed because file names are appended to dir as they are.
    const std::string dir = std::filesystem::temp_directory_path().string() + "/kx_pick_list_" +
                            std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    // A 24-bit picture and a 1-bit one.
    for (const auto& [name, format] : {std::pair{"colour.bmp", pf24bit}, std::pair{"mono.bmp", pf1bit}}) {
        TBitmap b;
        b.setPixelFormat(format);
        b.SetSize(4, 4);
        // The depth cases below read these two files back, so a failed save ends the test here
        // instead of showing up as a wrong listing.
        ASSERT_TRUE(b.SaveToFile(dir + name));
    }
    // A depth of 0 leaves the decision to the name: "a.DRA" is listed although no such file was
    // written. With another depth the file itself has to match, so "mono.bmp" is listed for 1 but
    // not for 24, and "missing.bmp" is left out. An empty list lets "b.txt" through, yet "c",
    // which has no extension, is refused even then.
    const struct {
        std::string name, lfextstr;
        int depth;
        bool listed;
    } cases[] = {
        {"a.DRA", ",dra,", 0, true},   {"b.txt", ",dra,", 0, false},       {"c", ",dra,", 0, false},
        {"c", "", 0, false},           {"b.txt", "", 0, true},             {"x.dra.bak", ",dra,", 0, false},
        {"colour.bmp", ",bmp,tif,", 24, true}, {"mono.bmp", ",bmp,tif,", 24, false},
        {"mono.bmp", ",bmp,tif,", 1, true},    {"missing.bmp", ",bmp,", 24, false},
        {"mono.bmp", ",bmp,", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileListed(dir, c.name, c.lfextstr, c.depth), c.listed) << c.name << " " << c.lfextstr << " " << c.depth;
    std::filesystem::remove_all(dir);
}

// The outer commas of the list are dropped and the inner ones kept, so ",dra,shp," reads
// "dra,shp". Zero is written as "no" only when extensions are named; without a list it stays the
// figure 0. Only a count of one takes the singular.
TEST(PickFileList, TheCountNamesTheExtensions) {
    EXPECT_EQ(fileCountText(0, ",dra,"), "no \"dra\" files found");
    EXPECT_EQ(fileCountText(1, ",dra,"), "1 \"dra\" file found");
    EXPECT_EQ(fileCountText(5, ",dra,shp,"), "5 \"dra,shp\" files found");
    EXPECT_EQ(fileCountText(5, ""), "5 files found");
    EXPECT_EQ(fileCountText(0, ""), "0 files found");
}

// ---- path bar ----

class PickPathTest : public InteractiveTest {};

TEST_F(PickPathTest, SegmentsEndWithASlash) {
    TpickPath* p = new TpickPath(form.get());
    p->setParent(form.get());
    // Backslashes are turned into slashes before the split. A leading pair of slashes stays
    // together as one root segment, a relative path has no root segment, and a missing slash at
    // the end is added to the last segment. An empty path gives no segments and so no boxes.
    const struct {
        std::string path;
        std::vector<std::string> segments;
    } cases[] = {
        {"/home/ann", {"/", "home/", "ann/"}},
        {"/home/ann/", {"/", "home/", "ann/"}},
        {"/", {"/"}},
        {"//server/share/dir", {"//", "server/", "share/", "dir/"}},
        {"\\home\\ann", {"/", "home/", "ann/"}},
        {"\\\\server\\share", {"//", "server/", "share/"}},
        {"docs/plans", {"docs/", "plans/"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // One control takes all the paths in turn, so setpath has to replace the earlier segments
        // and boxes: the four of "//server/share/dir" must be gone when the next path brings
        // three.
        p->setpath(c.path);
        EXPECT_EQ(lines(p->list.get()), c.segments);
        ASSERT_EQ(p->box.size(), c.segments.size());
        // The boxes follow one another from the left margin.
        for (size_t i = 0; i < p->box.size(); ++i) {
            // No caption is set in this test, so the first box starts at the scaled margin itself.
            // The boxes touch without a gap, which leaves no dead strip between two segments.
            EXPECT_EQ(p->box[i].Left, i == 0 ? os->gp(8) : p->box[i - 1].Right);
            EXPECT_GT(p->box[i].Width(), 0);
        }
        EXPECT_EQ(p->getPath(), "") << "nothing hovered";
    }
}

TEST_F(PickPathTest, HoveringAndClickingASegmentReportsThePathUpToIt) {
    TpickPath* p = new TpickPath(form.get());
    p->setParent(form.get());
    p->SetBounds(10, 10, 500, 20);
    p->caption = "Look in";
    p->setpath("//server/share/dir");
    std::vector<std::string> reported;
    // The path is read inside the handler, at the moment of the report, because path() follows the
    // segment that is hit and is empty again once the mouse is elsewhere.
    p->onresult = [&](TObject*) { reported.push_back(p->path()); };
    Application->ProcessMessagesFor(20);
    // Box 0 is "//", box 1 "server/" and box 2 "share/", so a hit on index 2 must report the three
    // joined: "//server/share/". The rectangle is copied, so the click below does not depend on
    // later changes to the boxes.
    const TRect share = p->box[2];
    EXPECT_GT(share.Left, os->gp(8)) << "the caption comes first";
    click(p, (share.Left + share.Right) / 2, share.Top + 3);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(p->hit, 2);
    EXPECT_EQ(reported, std::vector<std::string>{"//server/share/"});
    // Off the segments: no hit, a click reports nothing.
    click(p, p->box.back().Right + 20, 3);
    Application->ProcessMessagesFor(20);
    // Minus one stands for no segment. The list of reports still has only its first entry, which
    // shows that the second click did not call onresult.
    EXPECT_EQ(p->hit, -1);
    EXPECT_EQ(p->path(), "");
    EXPECT_EQ(reported.size(), 1u);
}

// ---- overwrite question ----

class OverwriteTest : public InteractiveTest {
  protected:
    // The cast gives null when the active modal window is not an overwrite question or there is
    // none, so callers have to test the result before they use it.
    static r_edit2::TpopMessage2* shown() { return dynamic_cast<r_edit2::TpopMessage2*>(FindControl(ActiveModalWindow())); }
};

TEST_F(OverwriteTest, AsksOnlyForAnExistingFileUnlessAllowed) {
    const std::string dir = freshDir("overwrite");
    const std::string existing = dir + "plan.dra";
    writeAll(existing, "x");
    int asked = 0;
    std::string text;
    bool answer = false;
    // Each question is recorded and answered with `answer`.
    auto answering = [&] {
        // OverwriteOK does not return until its question is answered, so the step has to be handed
        // over before the call and does its work while the question is open. Setting ModalResult
        // is what closes the question and lets the call return.
        during({[&] {
            if (auto* f = shown()) {
                ++asked;
                text = f->caption;
                f->ModalResult = answer ? mrOk : mrCancel;
            }
        }});
    };
    // A file that does not exist needs no answer: the result is true at once and the count stays
    // at 0.
    answering();
    EXPECT_TRUE(OverwriteOK(100, 100, dir + "missing.dra"));
    EXPECT_EQ(asked, 0);

    answering();
    EXPECT_FALSE(OverwriteOK(100, 100, existing));
    EXPECT_EQ(asked, 1);
    EXPECT_NE(text.find("\"" + existing + "\" already exists. Overwrite?"), std::string::npos) << text;
    // The lambda holds answer by reference, so changing it here is enough to have the next
    // question confirmed. The count is not reset between the calls: 1 after the refusal, 2 after
    // the consent.
    answer = true;
    answering();
    EXPECT_TRUE(OverwriteOK(100, 100, existing));
    EXPECT_EQ(asked, 2);

    // The setting is read through os->settings(), so it takes effect on the next call. The result
    // is then true as after a consent, but the count staying at 2 shows that nobody was asked.
    os->settings()->writestring("settings", "allow overwrite", "yes");
    answering();
    EXPECT_TRUE(OverwriteOK(100, 100, existing));
    EXPECT_EQ(asked, 2) << "allowed: no question";
    std::filesystem::remove_all(dir);
}

// ---- preview ----

// A file of n objects in the extent 0..100: points, lines of two parts and polygons in turn.
class ManyObjects : public TobjectReader {
  public:
    explicit ManyObjects(int n) : left(n) {
        maxx = 100;
        maxy = 100;
    }
    // v runs from 1 to 97 and so stays inside the extent however many objects are asked for. The
    // count drops before the type is chosen: with n = 10 the first call gives v = 11 and left = 9,
    // a point at (11, 11); the second gives v = 10 and left = 8, a polygon; the third v = 9 and
    // left = 7, a line.
    bool getnext() override {
        if (left <= 0) return false;
        const double v = (left-- % 97) + 1;
        obType = left % 3 == 0 ? 1 : left % 3 == 1 ? 2 : 6;
        if (obType == 1)
            xy = {{{v, v}}};
        else if (obType == 2)
            xy = {{{0, v}, {v, v}}, {{v, 0}, {v, v / 2}}};
        else
            xy = {{{v / 2, v / 2}, {v, v / 2}, {v, v}, {v / 2, v / 2}}};
        return true;
    }

  private:
    int left;
};

// These two sit outside the fixture because openMany is registered as a plain function and has no
// object to reach. SetUp clears opened but not objectCount, so a test that depends on the number
// of objects has to set it first.
int opened = 0;
int objectCount = 50000;
std::unique_ptr<TobjectReader> openMany(const std::string& filename) {
    // The whole path is searched, not just the file's name, and the return comes before the count,
    // so a refused file leaves opened unchanged.
    if (filename.find("broken") != std::string::npos) return nullptr;
    ++opened;
    return std::make_unique<ManyObjects>(objectCount);
}

class PreviewTest : public FormTest {
  protected:
    // The base SetUp has to run first because the preview is built on its form. Both kinds of
    // reader get the same function, so differences between drawings and shapefiles in these tests
    // come from the preview and not from the data.
    void SetUp() override {
        FormTest::SetUp();
        dir = freshDir("preview");
        opened = 0;
        registerObjectReader(readerDrawing, openMany);
        registerObjectReader(readerShapefile, openMany);
        setSoundRecorder([this](const std::string&) { ++sounds; });
        p = new TpickPreview(form.get());
        p->setParent(form.get());
        p->SetBounds(0, 0, 200, 150);
    }
    // The recorder's lambda points at this fixture, and the readers are registered outside it, so
    // both are taken back here; otherwise a later test would count sounds in an object that is
    // gone or open made-up objects.
    void TearDown() override {
        setSoundRecorder(nullptr);
        registerObjectReader(readerDrawing, nullptr);
        registerObjectReader(readerShapefile, nullptr);
        std::filesystem::remove_all(dir);
        FormTest::TearDown();
    }
    // A picture of 60 x 40 in one colour, written in the format of the name's extension.
    std::string picture(const std::string& name, TColor colour) {
        TBitmap b;
        b.setPixelFormat(pf24bit);
        b.SetSize(60, 40);
        b.Canvas()->Brush.Color = colour;
        b.Canvas()->FillRect(Rect(0, 0, 60, 40));
        // This has to be EXPECT, since the ASSERT macros return without a value and cannot be used
        // in a function that returns a string.
        EXPECT_TRUE(b.SaveToFile(dir + name));
        return dir + name;
    }
    // The point is the middle of the 200 x 150 given in SetUp; a change of the bounds there has to
    // be followed here and in the loops over the pixels below.
    TColor centre() { return p->bm->Canvas()->Pixels(100, 75); }
    TColor background() const { return os->FadeColour(dlgColour, 0xFFFFFF, 50); }
    std::string dir;
    TpickPreview* p = nullptr;
    int sounds = 0;
};

// The copy at the end comes on top of the ones on the way: 40,000 objects in a drawing give copies
// at 20,000 and 40,000 and a last one, three in all. 12,000 in a shapefile give 5,000, 10,000 and
// the end, and 10 objects only the last. "plan.DRA" shows that the case of the extension does not
// matter.
TEST_F(PreviewTest, VectorFilesAreCopiedToTheControlAsTheyGrow) {
    // Drawing files every 20,000 objects, shapefiles every 5,000, and once at the end.
    const struct {
        std::string name;
        int objects, copies;
    } cases[] = {{"few.shp", 10, 1}, {"plan.DRA", 40000, 3}, {"parcels.shp", 12000, 3}, {"plan.dra", 50000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        objectCount = c.objects;
        opened = 0;
        p->setname(dir + c.name);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(p->copies, c.copies);
    }
    // The picture holds the objects: not only background.
    int drawn = 0;
    // Every third pixel each way is enough: 67 x 50 = 3,350 samples, of which more than 50 must
    // differ from the background. The bitmap still holds the last case, the drawing of 50,000
    // objects.
    for (int y = 0; y < 150; y += 3)
        for (int x = 0; x < 200; x += 3) drawn += p->bm->Canvas()->Pixels(x, y) != background();
    EXPECT_GT(drawn, 50);
    EXPECT_TRUE(p->bm->SaveToFile(shotFile("picker_preview_vector.png")));
}

TEST_F(PreviewTest, TheSameFileTwiceDrawsOnce) {
    objectCount = 10;
    p->setname(dir + "a.dra");
    p->setname(dir + "a.dra");
    EXPECT_EQ(opened, 1);
    // An empty name blanks the pane and also forgets the file, so the same name afterwards is
    // opened again and opened reaches 2.
    p->setname("");
    EXPECT_EQ(p->fname(), "");
    EXPECT_EQ(centre(), background());
    p->setname(dir + "a.dra");
    EXPECT_EQ(opened, 2);
}

TEST_F(PreviewTest, UnreadableAndUnknownFilesLeaveTheBackground) {
    for (const std::string name : {"broken.dra", "notes.txt", "c"}) {
        SCOPED_TRACE(name);
        p->setname(dir + name);
        EXPECT_EQ(opened, 0);
        // The blank pane is copied to the control as well. Without that one copy the picture of
        // the file chosen before would stay on the screen.
        EXPECT_EQ(p->copies, 1);
        EXPECT_EQ(centre(), background());
    }
}

TEST_F(PreviewTest, BitmapsAndJpegsAreDrawnFromTheirOwnDepth) {
    // Colours keep red in the low byte and blue in the high one, so 0x0000FF is red. A BMP gives
    // its colour back exactly and is compared for equality; JPEG loses a little, so the blue one
    // is only held to bounds for its high and low bytes.
    p->setname(picture("red.bmp", 0x0000FF));
    EXPECT_EQ(p->beeps, 0);
    EXPECT_EQ(centre(), 0x0000FF);
    EXPECT_TRUE(p->bm->SaveToFile(shotFile("picker_preview_bmp.png")));
    p->setname(picture("blue.jpg", 0xFF0000));
    EXPECT_EQ(p->beeps, 0);
    const TColor c = centre();
    EXPECT_GT((c >> 16) & 0xFF, 0xE0) << std::hex << c;
    EXPECT_LT(c & 0xFF, 0x20) << std::hex << c;
    EXPECT_EQ(sounds, 0);
}

TEST_F(PreviewTest, AnUnsupportedDepthBeepsAndShowsNothing) {
    // A 16-bit BMP of 2 x 2.
    std::string bmp = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { bmp += static_cast<char>(v & 0xFF); bmp += static_cast<char>(v >> 8); };
    // The file header gives the size, 62 bytes, and the start of the pixels at 54, after 14 bytes
    // of file header and 40 of picture header. Two pixels of 16 bits fill a row of 4 bytes, which
    // needs no padding, so two rows make the 8 bytes written last.
    u32(54 + 8); u32(0); u32(54);
    u32(40); u32(2); u32(2); u16(1); u16(16); u32(0); u32(8); u32(2835); u32(2835); u32(0); u32(0);
    bmp += std::string(8, '\x7f');
    writeAll(dir + "deep.bmp", bmp);
    p->setname(dir + "deep.bmp");
    // The preview's own count and the recorder both have to say one: the first shows the decision,
    // the second that a sound was really asked for.
    EXPECT_EQ(p->beeps, 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(centre(), background());
}

TEST_F(PreviewTest, AHugeJpegIsNotDecoded) {
    const std::string name = picture("huge.jpg", 0x00FF00);
    // The file grows with zero bytes behind the finished picture, so its start is still a readable
    // JPEG and only its length can be the ground for not decoding it. This is not treated as an
    // unsupported depth, so no beep follows.
    std::filesystem::resize_file(name, 30000000);
    p->setname(name);
    EXPECT_EQ(p->beeps, 0);
    // Dark text in the middle, the background at the corners, nothing green.
    int dark = 0, green = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const TColor c = p->bm->Canvas()->Pixels(x, y);
            // A pixel counts as dark when both its red and its green are below 0x60; the
            // comparison adds 0 or 1.
            dark += (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60;
            green += c == 0x00FF00;
        }
    EXPECT_GT(dark, 30);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(p->bm->Canvas()->Pixels(2, 2), background());
    EXPECT_TRUE(p->bm->SaveToFile(shotFile("picker_preview_large.png")));
}

} // namespace

// A file of 72 KB whose header says 8,000 x 8,000 (every row's strip the same 8,000 grey bytes):
// decoded whole for the pane it took half a gigabyte; a picture of that many pixels is not decoded,
// as a file of that many bytes is not.
TEST_F(PreviewTest, APictureOfTooManyPixelsIsNotDecoded) {
    constexpr uint32_t side = 8000;
    std::string tif = "II";
    auto u16 = [&](uint16_t v) { tif += static_cast<char>(v & 0xFF), tif += static_cast<char>(v >> 8); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) tif += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u16(42);
    u32(8);
    // The three tables follow one another: 8 bytes of header, 2 for the number of entries, 9
    // entries of 12 bytes and 4 for the next directory put the offsets at 122. With 8,000 values
    // of 4 bytes each, the counts start at 32,122 and the one row of pixels at 64,122, so the file
    // ends at 72,122.
    const uint32_t offsets = 8 + 2 + 9 * 12 + 4, counts = offsets + 4 * side, row = counts + 4 * side;
    u16(9);
    // Tag, type (3 short, 4 long), count, value.
    const uint32_t entries[9][4] = {{256, 4, 1, side}, {257, 4, 1, side}, {258, 3, 1, 8},
                                    {259, 3, 1, 1},    {262, 3, 1, 1},    {273, 4, side, offsets},
                                    {277, 3, 1, 1},    {278, 4, 1, 1},    {279, 4, side, counts}};
    for (const auto& e : entries) {
        u16(static_cast<uint16_t>(e[0]));
        u16(static_cast<uint16_t>(e[1]));
        u32(e[2]);
        // The value field is four bytes wide for both types. A short fills the first two and needs
        // two zero bytes after it; without them the entry would be 10 bytes long and the positions
        // worked out above would no longer hold.
        if (e[1] == 3) {
            u16(static_cast<uint16_t>(e[3]));
            u16(0);
        } else {
            u32(e[3]);
        }
    }
    u32(0);
    // All 8,000 strips point at the same row, which is how a small file can truthfully describe 64
    // million pixels.
    for (uint32_t i = 0; i < side; ++i) u32(row);
    for (uint32_t i = 0; i < side; ++i) u32(side);
    tif += std::string(side, '\x80');
    writeAll(dir + "many.tif", tif);
    p->setname(dir + "many.tif");
    EXPECT_EQ(p->beeps, 0);
    // The text in the middle; where the grey square would lie, its top, the background.
    int dark = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const TColor c = p->bm->Canvas()->Pixels(x, y);
            dark += (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60;
        }
    EXPECT_GT(dark, 30);
    EXPECT_EQ(p->bm->Canvas()->Pixels(100, 5), background());
}
