// Icons and cursors: cursor files read safely, icons drawn through their alpha, the cursor theme's
// lookup, and the desktop's icons and names of kinds of files.
#include "forms.h"
#include "gdi.h"
#include "icons.h"
#include "picture.h"
#include "sysutils.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

constexpr COLORREF white = RGB(255, 255, 255);


class CursorFiles : public testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("kxcursors-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string f = (dir / name).string();
        std::filesystem::create_directories(std::filesystem::path(f).parent_path());
        EXPECT_TRUE(WriteFileBytes(f, bytes));
        return f;
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(CursorFiles, TheImageNearestTheCursorSizeIsTaken) {
    const std::string f = write(
        "three",
        xcursorBytes({{24, 24, 0xFF00FF00, 1, 2}, {32, 32, 0xFFFF0000, 5, 6}, {48, 48, 0xFF0000FF, 7, 7}}));
    HCURSOR c = LoadCursorFromFile(f);
    ASSERT_NE(c, nullptr);
    int w = 0, h = 0;
    TPoint hot;
    ASSERT_TRUE(GetIconSize(c, w, h, hot));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(hot, (TPoint{5, 6}));
    Picture p(40, 40, white);
    ASSERT_TRUE(DrawIcon(p.dc, 0, 0, c));
    EXPECT_EQ(GetPixel(p.dc, 31, 31), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(p.dc, 32, 32), white);
    EXPECT_TRUE(DestroyCursor(c));
    EXPECT_FALSE(DestroyCursor(c)); // gone
    EXPECT_FALSE(DrawIcon(p.dc, 0, 0, c));

    // Only a larger image: it is taken, at its own size unless a default size is asked for.
    c = LoadCursorFromFile(write("big", xcursorBytes({{64, 64, 0xFF0000FF}})));
    ASSERT_NE(c, nullptr);
    Picture q(70, 70, white);
    ASSERT_TRUE(DrawIconEx(q.dc, 0, 0, c, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(q.dc, 63, 63), RGB(0, 0, 255));
    DestroyCursor(c);
}

TEST_F(CursorFiles, BrokenFilesGiveNoCursor) {
    const std::string good = xcursorBytes({{32, 4, 0xFF000000, 1, 1}});
    auto with = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    const size_t chunk = 16 + 12; // the one image's header
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", "Xcur"},
        {"wrong magic", "Ycur" + good.substr(4)},
        {"header length below 16", with(4, 8)},
        {"header length beyond the file", with(4, 0x7FFFFFFF)},
        {"table longer than the file", with(12, 0x0FFFFFFF)},
        {"image beyond the file", with(16 + 8, 0xFFFFFFF0)},
        {"chunk header length not 36", with(chunk, 40)},
        {"chunk of another type", with(chunk + 4, 0xFFFE0001)},
        {"width 0", with(chunk + 16, 0)},
        {"width above the limit", with(chunk + 16, 0x8000)},
        {"huge height", with(chunk + 20, 0x7FFF)},
        {"hot spot outside", with(chunk + 24, 5)},
        {"pixels cut short", good.substr(0, good.size() - 1)},
        {"table entry of another type only", with(16, 0xFFFE0001)},
    };
    ASSERT_NE(LoadCursorFromFile(write("good", good)), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadCursorFromFile(write("broken", c.bytes)), nullptr);
    }
    EXPECT_EQ(LoadCursorFromFile((dir / "missing").string()), nullptr);
    EXPECT_EQ(LoadCursorFromFile(dir.string()), nullptr); // a folder
    EXPECT_EQ(LoadCursorFromFile(""), nullptr);
}

TEST_F(CursorFiles, IconsBlendThroughTheirAlpha) {
    // Premultiplied half-transparent red over white: red stays full, green and blue halve.
    HCURSOR c = LoadCursorFromFile(write("half", xcursorBytes({{32, 2, 0x80800000}})));
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* name;
        uint32_t flags;
        COLORREF expected;
    } cases[] = {
        {"normal", DI_NORMAL, RGB(255, 127, 127)},
        {"colours only", DI_IMAGE, RGB(255, 0, 0)},
        {"shape only", DI_MASK, RGB(127, 127, 127)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Picture p(4, 4, white);
        ASSERT_TRUE(DrawIconEx(p.dc, 1, 1, c, 0, 0, 0, nullptr, k.flags));
        const COLORREF got = GetPixel(p.dc, 1, 1);
        EXPECT_NEAR(GetRValue(got), GetRValue(k.expected), 1);
        EXPECT_NEAR(GetGValue(got), GetGValue(k.expected), 1);
        EXPECT_NEAR(GetBValue(got), GetBValue(k.expected), 1);
        EXPECT_EQ(GetPixel(p.dc, 0, 0), white);
        EXPECT_EQ(GetPixel(p.dc, 3, 3), white);
    }
    {
        // Scaled to the default size, clipped by the context, and over a flicker-free brush.
        Picture p(40, 40, white);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        IntersectClipRect(p.dc, 0, 0, 20, 40);
        ASSERT_TRUE(DrawIconEx(p.dc, 0, 0, c, 0, 0, 0, blue, DI_NORMAL | DI_DEFAULTSIZE));
        const COLORREF inside = GetPixel(p.dc, 10, 30);
        EXPECT_NEAR(GetRValue(inside), 128, 1);
        EXPECT_EQ(GetGValue(inside), 0);
        EXPECT_NEAR(GetBValue(inside), 127, 1);
        SelectClipRgn(p.dc, nullptr);
        EXPECT_EQ(GetPixel(p.dc, 25, 10), white);
        DeleteObject(blue);
    }
    Picture p(4, 4, white);
    EXPECT_FALSE(DrawIconEx(p.dc, 0, 0, c, -1, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(DrawIconEx(p.dc, 0, 0, c, 0, 0, 0, nullptr, 0));
    EXPECT_FALSE(DrawIconEx(nullptr, 0, 0, c, 0, 0, 0, nullptr, DI_NORMAL));
    // An icon is no drawing object, and no drawing object is an icon.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(c)));
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(c)), 0);
    EXPECT_FALSE(DrawIcon(p.dc, 0, 0, reinterpret_cast<HICON>(p.bm)));
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(p.bm)));
    EXPECT_TRUE(DestroyCursor(c));
}

TEST_F(CursorFiles, TheThemesCursorsAreFoundThroughInheritance) {
    write("icons/kxchild/index.theme", "[Icon Theme]\nName=child\nInherits=kxloop, kxbase\n");
    write("icons/kxloop/index.theme", "[Icon Theme]\nInherits=kxchild\n"); // a cycle ends
    write("icons/kxbase/cursors/hand2", xcursorBytes({{32, 8, 0xFF00FF00}}));
    write("icons/kxbase/cursors/text", xcursorBytes({{32, 8, 0xFF0000FF}}));
    write("icons/kxbase/cursors/watch", "no cursor file");
    EnvVar path("XCURSOR_PATH", (dir / "nothing").string() + ":" + (dir / "icons").string());
    EnvVar theme("XCURSOR_THEME", "kxchild");

    HCURSOR hand = ScreenCursor(crHandPoint);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(ScreenCursor(crHandPoint), hand); // shared
    EXPECT_TRUE(DestroyCursor(hand));           // which destroys nothing
    Picture p(8, 8, white);
    ASSERT_TRUE(DrawIconEx(p.dc, 0, 0, hand, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(p.dc, 7, 7), RGB(0, 255, 0));

    HCURSOR beam = ScreenCursor(crIBeam); // its newer name
    ASSERT_NE(beam, nullptr);
    EXPECT_NE(beam, hand);
    EXPECT_EQ(ScreenCursor(crHourGlass), nullptr); // a broken file
    EXPECT_EQ(ScreenCursor(crArrow), nullptr);     // not in the theme
    EXPECT_EQ(ScreenCursor(crNone), nullptr);
    EXPECT_EQ(ScreenCursor(12345), nullptr);
    EXPECT_EQ(LoadThemeCursor({"../kxbase/cursors/hand2", ""}), nullptr);
    {
        EnvVar other("XCURSOR_THEME", "../icons/kxbase");
        EXPECT_EQ(ScreenCursor(crHandPoint), nullptr);
    }
}

TEST(FileInfo, KindsOfFilesHaveNamesAndIcons) {
    struct Case {
        const char* name;
        std::string path;
        uint32_t attributes;
        uint32_t flags;
        int side;
    } cases[] = {
        {"an extension, small", ".pdf", FILE_ATTRIBUTE_NORMAL, SHGFI_SMALLICON, 16},
        {"an extension, large", ".pdf", FILE_ATTRIBUTE_NORMAL, SHGFI_LARGEICON, 32},
        {"a full name", "/nowhere/report.pdf", FILE_ATTRIBUTE_NORMAL, SHGFI_SMALLICON, 16},
        {"an unknown kind", ".qqzzx", FILE_ATTRIBUTE_NORMAL, SHGFI_LARGEICON, 32},
        {"a folder", "/nowhere/maps", FILE_ATTRIBUTE_DIRECTORY, SHGFI_SMALLICON, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SHFILEINFO info;
        ASSERT_TRUE(SHGetFileInfo(c.path, c.attributes, &info,
                                  SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | c.flags));
        ASSERT_NE(info.hIcon, nullptr);
        EXPECT_FALSE(info.szTypeName.empty());
        int w = 0, h = 0;
        TPoint hot;
        ASSERT_TRUE(GetIconSize(info.hIcon, w, h, hot));
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(h, c.side);
        // Something of the icon shows on a red ground.
        Picture p(c.side, c.side, RGB(255, 0, 0));
        ASSERT_TRUE(DrawIconEx(p.dc, 0, 0, info.hIcon, 0, 0, 0, nullptr, DI_NORMAL));
        int changed = 0;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) changed += GetPixel(p.dc, x, y) != RGB(255, 0, 0);
        EXPECT_GT(changed, 0);
        EXPECT_TRUE(DestroyIcon(info.hIcon));
    }
    SHFILEINFO info;
    ASSERT_TRUE(
        SHGetFileInfo(".qqzzx", FILE_ATTRIBUTE_NORMAL, &info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES));
    EXPECT_EQ(info.szTypeName, "QQZZX File");
    EXPECT_EQ(info.hIcon, nullptr); // not asked for
    // Without SHGFI_USEFILEATTRIBUTES the file must exist.
    EXPECT_FALSE(SHGetFileInfo("/nowhere/report.pdf", 0, &info, SHGFI_TYPENAME));
    EXPECT_TRUE(SHGetFileInfo(ParamStr0(), 0, &info, SHGFI_TYPENAME));
    EXPECT_FALSE(SHGetFileInfo("", FILE_ATTRIBUTE_NORMAL, &info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES));
    EXPECT_FALSE(
        SHGetFileInfo(".pdf", FILE_ATTRIBUTE_NORMAL, nullptr, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES));
    // Icons are made on the user-interface thread only.
    bool made = true;
    std::thread worker([&] {
        SHFILEINFO w;
        made = SHGetFileInfo(".pdf", FILE_ATTRIBUTE_NORMAL, &w, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES);
        if (w.hIcon) DestroyIcon(w.hIcon);
    });
    worker.join();
    EXPECT_FALSE(made);
}
