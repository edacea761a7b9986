// The desktop services the font manager, the scaling and the gradients rest on: the font list with
// the Windows names, monitors and their physical size, device capabilities, extra character
// spacing, kerning pairs, a font's characters, gradients in software and the libraries the layer
// provides by name.
#include "dynlib.h"
#include "gdi.h"
#include "graphics.h"
#include "registry.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A small bitmap that gives a test a drawing context without a window. The context belongs to the
// bitmap's canvas, so the object must outlive each use of dc(), and the tests do not release the
// handle.
struct Canvas24 {
    explicit Canvas24(int w, int h) {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(w, h);
        // The white ground is what the gradient test reads back where no gradient was drawn.
        bm.Canvas()->Brush.Color = clWhite;
        bm.Canvas()->FillRect(Rect(0, 0, w, h));
    }
    HDC dc() { return bm.Canvas()->Handle(); }
    TBitmap bm;
};

TEST(Screen, FontListHasEachFamilyOnceAndTheWindowsNames) {
    TStrings* fonts = Screen->Fonts();
    ASSERT_GT(fonts->Count(), 0);
    for (int i = 0; i < fonts->Count(); ++i) {
        EXPECT_EQ(fonts->Strings(i).find(" ["), std::string::npos) << fonts->Strings(i);
        if (i > 0) {
            // Strictly less proves two things at once: the list is sorted without regard to case,
            // and no name stands in it twice, as equal neighbours would compare as 0.
            EXPECT_LT(CompareText(fonts->Strings(i - 1), fonts->Strings(i)), 0);
        }
    }
    for (const char* name : {"Arial", "Times New Roman", "Courier New", "Calibri", "Open Sans"})
        EXPECT_GE(fonts->IndexOf(name), 0) << name;
}

// The same monitor is read through the Screen's object and through the monitor calls, with its
// Handle as the link between the two, and both must agree.
TEST(Screen, MonitorsMatchTheMonitorCalls) {
    ASSERT_GE(Screen->MonitorCount(), 1);
    TMonitor* m = Screen->PrimaryMonitor();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Primary);
    MONITORINFOEX info;
    ASSERT_TRUE(GetMonitorInfo(m->Handle, &info));
    EXPECT_EQ(info.rcMonitor, m->BoundsRect);
    EXPECT_EQ(info.rcWork, m->WorkareaRect);
    // Masked, so that other flags may be set without failing the test.
    EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, MONITORINFOF_PRIMARY);
    double w = -1, h = -1;
    // Both start at -1, so a call that returned true but wrote nothing would not pass for a
    // measured width.
    ASSERT_TRUE(GetMonitorPhysicalSize(m->Handle, w, h));
    EXPECT_EQ(w, m->mmWidth);
    DISPLAY_DEVICE dd;
    EXPECT_TRUE(EnumDisplayDevices(info.szDevice, 0, &dd, 0));
    EXPECT_FALSE(dd.DeviceString.empty());
    DEVMODE dm;
    ASSERT_TRUE(EnumDisplaySettings("", ENUM_CURRENT_SETTINGS, &dm));
    EXPECT_EQ(static_cast<int>(dm.dmPelsWidth), m->Width());
    int count = 0;
    // A lambda without captures converts to a plain function pointer, so the counter travels as an
    // integer in the data argument and is cast back inside. Returning true asks for the next
    // monitor; false would end the count early.
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr,
                                    [](HMONITOR, HDC, TRect*, intptr_t data) {
                                        ++*reinterpret_cast<int*>(data);
                                        return true;
                                    },
                                    reinterpret_cast<intptr_t>(&count)));
    // Copied before the Screen is asked again, so that the values can be compared after the
    // re-reading.
    const TRect box = m->BoundsRect;
    EXPECT_EQ(count, Screen->MonitorCount());
    EXPECT_EQ(m, Screen->PrimaryMonitor()); // re-reading keeps the objects
    EXPECT_EQ(m->BoundsRect, box);
    EXPECT_FALSE(GetMonitorInfo(nullptr, &info));
}

// Raw DPI is pixels per inch of the real panel: 1920 pixels over 508 mm give 1920 * 25.4 / 508 =
// 96. A monitor that reports no width in millimetres counts as 96, which also avoids a division by
// zero.
TEST(Screen, RawDpiIsPixelsOverPhysicalWidth) {
    TMonitor* m = Screen->PrimaryMonitor();
    ASSERT_NE(m, nullptr);
    uint32_t x = 0, y = 0;
    // The call returns 0 for success and something else for failure, the reverse of the monitor
    // calls that return true.
    ASSERT_EQ(GetDpiForMonitor(m->Handle, MDT_RAW_DPI, &x, &y), 0);
    const int expected = m->mmWidth > 0 ? static_cast<int>(std::lround(m->Width() * 25.4 / m->mmWidth)) : 96;
    EXPECT_EQ(static_cast<int>(x), expected);
    EXPECT_NE(GetDpiForMonitor(nullptr, MDT_RAW_DPI, &x, &y), 0);
}

TEST(Screen, DeviceCapsReportTheScreen) {
    Canvas24 c(4, 4);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSX), 96);
    // The context belongs to a bitmap of 4 x 4, yet the answer is the width of the screen, not 4.
    EXPECT_EQ(GetDeviceCaps(c.dc(), HORZRES), Screen->Width());
    // The monitor keeps its width in fractions of a millimetre while a capability is a whole
    // number, so 344.6 has to arrive as 345.
    EXPECT_EQ(GetDeviceCaps(c.dc(), HORZSIZE), static_cast<int>(std::lround(Screen->PrimaryMonitor()->mmWidth)));
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 0);
}

TEST(Screen, AppliedDpiIsTheLogicalDpi) {
    TRegistry reg;
    reg.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Control Panel\\Desktop\\WindowMetrics"));
    EXPECT_GE(reg.ReadInteger("AppliedDPI"), 72);
    // A value that is not there throws instead of reading as 0, so a caller must be ready to catch
    // it.
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
}

// Case and the ".dll" ending do not matter in a library's name. The address found must be that of
// the function linked here, so calls by name and direct calls run the same code.
TEST(Screen, BuiltInLibrariesAreFoundByName) {
    for (const char* name : {"msimg32.dll", "MSIMG32.DLL", "msimg32"}) {
        HMODULE m = GetModuleHandle(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(GetProcAddress(m, "GradientFill"), reinterpret_cast<void*>(&GradientFill));
        // Only what the layer offers under that library is found: Windows has AlphaBlend in it
        // too, but here the answer is null.
        EXPECT_EQ(GetProcAddress(m, "AlphaBlend"), nullptr);
    }
    EXPECT_EQ(GetProcAddress(LoadLibrary("Shcore"), "GetDpiForMonitor"), reinterpret_cast<void*>(&GetDpiForMonitor));
    EXPECT_EQ(GetModuleHandle("no-such-library.so"), nullptr);
}

TEST(Screen, CharacterExtraWidensTextAndSurvivesSaveDC) {
    Canvas24 c(10, 10);
    HDC dc = c.dc();
    c.bm.Canvas()->Font.Name = "Arial";
    c.bm.Canvas()->Font.setHeight(-20);
    // The measuring calls use dc directly, past the canvas, so the canvas's new font has to be
    // brought into the context first.
    c.bm.Canvas()->RequiredState();
    SIZE plain, wide;
    ASSERT_TRUE(GetTextExtentPoint32(dc, "abcd", &plain));
    EXPECT_EQ(SetTextCharacterExtra(dc, 5), 0);
    ASSERT_TRUE(GetTextExtentPoint32(dc, "abcd", &wide));
    // The extra is added after each character, the last one too: 4 * 5 = 20, with one pixel left
    // for rounding.
    EXPECT_NEAR(wide.cx - plain.cx, 20, 1);
    const int saved = SaveDC(dc);
    // Changed between save and restore, so the 5 read afterwards can only come from the saved
    // state.
    SetTextCharacterExtra(dc, 0);
    RestoreDC(dc, saved);
    EXPECT_EQ(GetTextCharacterExtra(dc), 5);
    EXPECT_EQ(SetTextCharacterExtra(nullptr, 1), static_cast<int>(0x80000000u));
}

TEST(Screen, KerningPairsComeFromPairAdvances) {
    Canvas24 c(10, 10);
    HDC dc = c.dc();
    c.bm.Canvas()->Font.Name = "Arial";
    // Kerning amounts are whole units. At a height of 100, three hundredths of the height are 3
    // units; at 10 they would round to nothing.
    c.bm.Canvas()->Font.setHeight(-100);
    c.bm.Canvas()->RequiredState();
    // Called twice: without a buffer it returns the number of pairs, then it fills a buffer of
    // that size.
    const uint32_t n = GetKerningPairs(dc, 0, nullptr);
    ASSERT_GT(n, 0u);
    std::vector<KERNINGPAIR> pairs(n);
    ASSERT_EQ(GetKerningPairs(dc, n, pairs.data()), n);
    bool av = false;
    for (const KERNINGPAIR& p : pairs) {
        EXPECT_NE(p.iKernAmount, 0);
        if (p.wFirst == 'A' && p.wSecond == 'V') {
            av = true;
            EXPECT_LT(p.iKernAmount, 0);
        }
    }
    EXPECT_TRUE(av);
    // A buffer shorter than the list is filled only as far as it goes, and the return is the
    // number written.
    EXPECT_EQ(GetKerningPairs(dc, 1, pairs.data()), 1u);
}

TEST(Screen, UnicodeRangesListTheFontsCharacters) {
    Canvas24 c(10, 10);
    HDC dc = c.dc();
    c.bm.Canvas()->Font.Name = "Arial";
    c.bm.Canvas()->RequiredState();
    const uint32_t size = GetFontUnicodeRanges(dc, nullptr);
    ASSERT_GT(size, sizeof(GLYPHSET));
    // Whole 32-bit words keep the structure aligned, and the size is rounded up: 18 bytes need (18
    // + 3) / 4 = 5 words.
    std::vector<uint32_t> buffer((size + 3) / 4);
    auto* gs = reinterpret_cast<GLYPHSET*>(buffer.data());
    ASSERT_EQ(GetFontUnicodeRanges(dc, gs), size);
    ASSERT_GT(gs->cRanges, 0u);
    bool hasA = false;
    uint32_t total = 0;
    for (uint32_t i = 0; i < gs->cRanges; ++i) {
        const WCRANGE& r = gs->ranges[i];
        total += r.cGlyphs;
        // A range is a first character and a count, so its end is exclusive: from 32 with 95
        // characters it runs to 126, and 'A' (65) lies within.
        if (r.wcLow <= 'A' && 'A' < r.wcLow + r.cGlyphs) hasA = true;
    }
    EXPECT_TRUE(hasA);
    EXPECT_EQ(total, gs->cGlyphsSupported);
}

TEST(Screen, AddFontResourceNeedsAFontFile) {
    EXPECT_EQ(AddFontResource("/no/such/font.ttf"), 0);
    EXPECT_GE(AddFontResource("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"), 1);
}

TEST(Screen, GradientRectanglesAndTrianglesBlendTheirCorners) {
    Canvas24 c(100, 100);
    HDC dc = c.dc();
    TRIVERTEX v[3];
    // Colours are 16 bits a channel with the visible value in the high byte, so 0xFF00 is a full
    // 255.
    v[0] = {0, 0, 0xFF00, 0, 0, 0};
    v[1] = {100, 50, 0, 0, 0xFF00, 0};
    GRADIENT_RECT r{0, 1};
    ASSERT_NE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H), 0);
    // Not quite the corner's colour: the value fits the middle of the pixel, 0.5 / 100 of the way,
    // where red is 255 * 0.995 = 253 and blue 1, both rounded down.
    EXPECT_EQ(GetPixel(dc, 0, 10), RGB(253, 0, 1));
    EXPECT_EQ(GetPixel(dc, 99, 10), RGB(1, 0, 253));
    EXPECT_NEAR(GetRValue(GetPixel(dc, 50, 10)), 127, 2);
    // The box's lower edge is exclusive, so row 50 stays white.
    EXPECT_EQ(GetPixel(dc, 50, 50), RGB(255, 255, 255));
    ASSERT_NE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V), 0);
    // The same corners blended downwards over 50 rows: 0.5 / 50 is a hundredth of the way, so red
    // is 252 and blue 2.
    EXPECT_EQ(GetPixel(dc, 90, 0), RGB(252, 0, 2));
    v[0] = {0, 50, 0, 0xFF00, 0, 0};
    v[1] = {100, 50, 0, 0xFF00, 0, 0};
    v[2] = {0, 99, 0, 0xFF00, 0, 0};
    GRADIENT_TRIANGLE t{0, 1, 2};
    ASSERT_NE(GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE), 0);
    EXPECT_EQ(GetPixel(dc, 2, 60), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 95, 95), RGB(255, 255, 255));
    // Index 3 lies beyond the three vertices. Such a mesh, an unknown mode and a null context each
    // return 0.
    GRADIENT_TRIANGLE bad{0, 1, 3};
    EXPECT_EQ(GradientFill(dc, v, 3, &bad, 1, GRADIENT_FILL_TRIANGLE), 0);
    EXPECT_EQ(GradientFill(dc, v, 3, &t, 1, 7), 0);
    EXPECT_EQ(GradientFill(nullptr, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE), 0);
}

// A gradient box far larger than the picture (40,000 x 10,100 pixels, more than a picture of the
// box may hold) sets the pixels the part of it over the picture sets, row for row: those of a box
// as tall whose width is the picture's.
TEST(Screen, GradientBoxFarLargerThanThePictureShowsItsPart) {
    Canvas24 huge(100, 100), narrow(100, 100);
    TRIVERTEX v[2];
    v[0] = {-20000, -5000, 0xFF00, 0x2000, 0, 0};
    v[1] = {20000, 5100, 0, 0xE000, 0xFF00, 0};
    GRADIENT_RECT r{0, 1};
    ASSERT_NE(GradientFill(huge.dc(), v, 2, &r, 1, GRADIENT_FILL_RECT_V), 0);
    // Only the sides move. A vertical gradient depends on the row alone, so both boxes must give
    // the same colours.
    v[0].x = 0;
    v[1].x = 100;
    ASSERT_NE(GradientFill(narrow.dc(), v, 2, &r, 1, GRADIENT_FILL_RECT_V), 0);
    for (int y = 0; y < 100; ++y)
        for (int x : {0, 37, 99})
            ASSERT_EQ(GetPixel(huge.dc(), x, y), GetPixel(narrow.dc(), x, y)) << x << "," << y;
    // Row 0 lies 5,000.5 rows down a box of 10,100, nearly halfway, so red is near half of 255.
    EXPECT_NEAR(GetRValue(GetPixel(huge.dc(), 50, 0)), 127, 2);
}

} // namespace
