// Colour ranges: the definition texts of ranges and bands, the colour, size and style of a value,
// editing and the preset ranges, with spans of width 0 giving a fraction of 0.
#include "graphics.h"
#include "r_colour.h"
#include "styletest.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int red = 0x0000FF;
constexpr int blue = 0xFF0000;
constexpr int green = 0x00FF00; // the colour name "green"
constexpr int white = 0xFFFFFF;

class RangeTest : public StyleTest {
  protected:
    void SetUp() override {
        StyleTest::SetUp();
        man = std::make_unique<TstyleMan>();
    }
    void TearDown() override {
        man.reset();
        StyleTest::TearDown();
    }
    // Solid bands at 0 red and 10 blue, top value 20.
    static void twoBands(TcolourRange& r) {
        r.initRange({red, blue}, 0, 10, 0);
        r.topvalue = 20;
    }
    std::unique_ptr<TstyleMan> man;
};

TEST_F(RangeTest, NewRangeTextAndDefaultBand) {
    TcolourRange r;
    EXPECT_EQ(r.getCount(), 0);
    const std::string font = os->fontname();
    EXPECT_EQ(r.getdef(), "type=range\r\ntop value=100.000000\r\nlegend font=" + font + "\r\nlegend title font=" + font);
    r.setdef("type=range");
    ASSERT_EQ(r.getCount(), 1);
    EXPECT_EQ(r.getItem(0)->minColour, 0);
    EXPECT_EQ(r.getItem(0)->maxColour, white);
    EXPECT_EQ(r.getItem(0)->mode, 2); // graded to its own end colour
    EXPECT_EQ(r.getColour(50), os->FadeColour(0, white, 50));
    EXPECT_EQ(r.getItem(1), nullptr);
    r.setType("point");
    EXPECT_EQ(r.rangeType(), "point");
    ASSERT_EQ(r.getCount(), 1);
    EXPECT_EQ(r.getItem(0)->maxColour, 0); // only colour ranges grade the default band to white
}

TEST_F(RangeTest, ColourOfAValue) {
    TcolourRange r;
    EXPECT_EQ(r.getColour(5), white);
    EXPECT_EQ(r.getSize(5), 1.0);
    EXPECT_EQ(r.getStyle(5), "");
    EXPECT_EQ(r.getmin(), 0);
    EXPECT_EQ(r.getmax(), 0);
    twoBands(r);
    EXPECT_EQ(r.getColour(-3), red);
    EXPECT_EQ(r.getColour(5), red);
    EXPECT_EQ(r.getColour(10), blue);
    EXPECT_EQ(r.getColour(15), blue);
    r.bands[0]->minIntensity = 40; // below the first band: its colour without the intensity
    EXPECT_EQ(r.getColour(-1), red);
    EXPECT_EQ(r.getColour(5), os->FadeColour(red, white, 60));
    r.grayscale = true;
    EXPECT_EQ(r.getColour(15), colourToGray(blue));

    TcolourRange three;
    three.setdef("type=range\r\ntop value=30\r\nband 0=mincolour=red,maxcolour=white,mode=use max\r\n"
                 "band 1=mincolour=blue,maxcolour=blue,min=10\r\nband 2=mincolour=green,maxcolour=green,min=20");
    ASSERT_EQ(three.getCount(), 3);
    EXPECT_EQ(three.getColour(5), os->FadeColour(red, white, 50));
    EXPECT_EQ(three.getColour(10), white); // a band graded to its end colour owns its upper boundary
    EXPECT_EQ(three.getColour(20), green);
    EXPECT_EQ(three.getmin(), 0);
    EXPECT_EQ(three.getmax(), 20);
}

// A graded last band grades up to the top value on the map as in its legend; a solid one stays
// solid.
TEST_F(RangeTest, AGradedLastBandRunsToTheTopValue) {
    TcolourRange r;
    r.setdef("type=range\r\ntop value=30\r\nband 0=mincolour=blue,maxcolour=white,mode=use max\r\n"
             "band 1=mincolour=yellow,min=10\r\nband 2=mincolour=orange,maxcolour=red,mode=use max,min=20");
    const int orange = r.bands[2]->minColour;
    EXPECT_EQ(r.getColour(20), orange);
    EXPECT_EQ(r.getColour(25), os->FadeColour(orange, red, 50));
    EXPECT_EQ(r.getColour(27.5), os->FadeColour(orange, red, 75));
    EXPECT_EQ(r.getColour(30), red);
    EXPECT_EQ(r.getColour(45), red) << "past the top value: the end colour";
    // The legend's band shows the colours the map gets, from the band's min at the bottom to the
    // top value at the top.
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(10, 100);
    r.DrawBand(bm.Canvas(), 2, Rect(0, 0, 10, 100), 4);
    for (const int y : {5, 30, 50, 70, 95}) {
        SCOPED_TRACE(y);
        const TColor shown = bm.Canvas()->Pixels(5, y);
        const int want = r.getColour(20 + 10 * (100 - y - 0.5) / 100);
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF), (want >> shift) & 0xFF, 4);
    }
    r.bands[2]->mode = 2; // graded towards its own end colour, as the last band
    EXPECT_EQ(r.getColour(25), os->FadeColour(orange, red, 50));
    r.bands[2]->mode = 0;
    EXPECT_EQ(r.getColour(25), orange);
    EXPECT_EQ(r.getColour(45), orange);
}

TEST_F(RangeTest, SpansOfWidthZeroGiveTheStart) {
    TcolourRange r;
    r.initRange({red, blue}, 4, 4, 1); // two bands at one min
    r.bands[0]->maxColour = blue;
    r.bands[1]->maxColour = white;
    r.bands[1]->maxsize = 9;
    r.topvalue = 4; // the top at the last band's min
    EXPECT_EQ(r.getCount(), 2);
    EXPECT_EQ(r.getColour(4), red);
    TcolourRange one;
    one.initRange({red}, 7, 9, 1);
    ASSERT_EQ(one.getCount(), 1);
    EXPECT_EQ(one.getItem(0)->min, 7);
    one.bands[0]->maxColour = blue;
    one.bands[0]->maxsize = 9;
    one.topvalue = 7;
    EXPECT_EQ(one.getColour(7), red);
    one.topvalue = 8;
    EXPECT_EQ(one.getColour(7.5), os->FadeColour(red, blue, 50));
    EXPECT_DOUBLE_EQ(one.getSize(7.5), 7);
    one.topvalue = 7.5; // the span stays finite at the boundary
    EXPECT_TRUE(std::isfinite(one.getSize(7.25)));
    one.initRange({}, 0, 1, 0);
    EXPECT_EQ(one.getCount(), 0);
}

TEST_F(RangeTest, BandDefinitionReadsAndWritesInOrder) {
    Tbandrec b;
    b.setdef("mincolour=red,maxcolour=blue:50,mode=use max,min=2.5");
    EXPECT_EQ(b.mode, 1);
    EXPECT_EQ(b.minColour, red);
    EXPECT_EQ(b.minIntensity, 100);
    EXPECT_EQ(b.maxColour, blue);
    EXPECT_EQ(b.maxIntensity, 50);
    EXPECT_EQ(b.min, 2.5);
    EXPECT_EQ(b.stylename, "default");
    EXPECT_EQ(b.getdef(), "mincolour=red,maxcolour=blue:50,mode=use max,min=2.5");
    b.setdef("min=0.0000001,minsize=5.00001,style=\"road\",caption=\"a, b\",string=x,junk=1");
    // Reading keeps the colours it is not given; values that round to a new band's are not
    // written, so the text reads back the same.
    EXPECT_EQ(b.getdef(), "mincolour=red,maxcolour=blue,style=\"road\",string=x,caption=\"a, b\"");
    Tbandrec back;
    back.setdef(b.getdef());
    EXPECT_EQ(back.caption, "a, b");
    EXPECT_EQ(back.getdef(), b.getdef());
}

// Double quotes in a band's caption, text value or style name are written so that they read
// back; what was written before quotes were doubled reads as it always did.
TEST_F(RangeTest, QuotesInBandTextsReadBack) {
    Tbandrec b;
    b.caption = "6\" to 12\", wet";
    b.strValue = "12\" rain";
    b.stylename = "the \"best\" road";
    Tbandrec back;
    back.setdef(b.getdef());
    EXPECT_EQ(back.caption, b.caption) << b.getdef();
    EXPECT_EQ(back.strValue, b.strValue);
    EXPECT_EQ(back.stylename, b.stylename);
    EXPECT_EQ(back.getdef(), b.getdef());
    TcolourRange r;
    r.setdef("type=range\r\nas strings=yes\r\nband 0=mincolour=red");
    r.bands[0]->caption = "\"quoted\", then more";
    TcolourRange again;
    again.setdef(r.getdef());
    EXPECT_EQ(again.bands[0]->caption, "\"quoted\", then more");
    EXPECT_EQ(again.getdef(), r.getdef());

    struct Case {
        const char* name;
        const char* def;
        const char* caption;
        const char* style;
        const char* str = "";
    };
    for (const Case& c :
         {Case{"quoted for a comma", "caption=\"a, b\",style=\"road\"", "a, b", "road"},
          Case{"unquoted with a quote", "caption=12\" rain", "12 rain", "default"},
          Case{"quoted round quotes", "caption=\"6\" to 12\", wet\"", "6 to 12", "default"},
          Case{"a style with a comma", "style=\"a, b\",caption=x", "x", "a, b"},
          // An "=\"" inside an unquoted value opens no quoted value.
          Case{"a caption holding =\"", "caption=size=\"large\"", "size=large", "default"},
          Case{"a text holding =\"", "string=a=\"b\",caption=c", "c", "default", "a=b"},
          Case{"then a quoted style", "caption=size=\"large\",style=\"road\"", "size=large", "road"}}) {
        SCOPED_TRACE(c.name);
        Tbandrec old;
        old.setdef(c.def);
        EXPECT_EQ(old.caption, c.caption);
        EXPECT_EQ(old.stylename, c.style);
        EXPECT_EQ(old.strValue, c.str);
    }
}

// Sizes read from a range's text are held within what a legend can draw: a font of 1e300 mm
// reached the font manager as a height no int can hold.
TEST_F(RangeTest, SizesReadAreHeldInRange) {
    TcolourRange r;
    r.setdef("type=range\r\nlegend font size=1e300\r\nlegend title font size=1e12\r\nlegend title=Huge\r\n"
             "legend width=-5\r\nlegend margin=1e300\r\nband 0=mincolour=red,minsize=1e300,maxsize=-2");
    EXPECT_EQ(r.legFontSize, 200);
    EXPECT_EQ(r.legTitleFontSize, 200);
    EXPECT_EQ(r.legWidth, 0);
    EXPECT_EQ(r.legMargin, 10000);
    EXPECT_EQ(r.bands[0]->minsize, 10000);
    EXPECT_EQ(r.bands[0]->maxsize, 0);
    TcolourRange back;
    back.setdef(r.getdef());
    EXPECT_EQ(back.getdef(), r.getdef());
    // The legend of sizes at their bounds draws within its box.
    r.setdef("type=range\r\nlegend font size=1e300\r\nlegend title font size=1e12\r\nlegend title=Huge\r\n"
             "band 0=mincolour=red,caption=big");
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(400, 400);
    bm.Canvas()->Brush.Color = clWhite;
    bm.Canvas()->FillRect(Rect(0, 0, 400, 400));
    r.DrawLegend(bm.Canvas(), 20, 20, 4);
    EXPECT_EQ(bm.Canvas()->Pixels(10, 10), static_cast<TColor>(white));
    EXPECT_EQ(bm.Canvas()->Pixels(345, 200), static_cast<TColor>(white));
}

TEST_F(RangeTest, RangeTextReadsBack) {
    TcolourRange r;
    r.setdef("type=range\r\nrange type=fill\r\nname=Depth\r\nas strings=yes\r\ndefault style=\"sea\"\r\n"
             "band 0=mincolour=red,maxcolour=red,string=deep,style=\"dark\"\r\nwith contours=no\r\n"
             "contour spacing=25\r\nslope max=30\r\nlegend title=Depths\r\nlegend width=90\r\n"
             "legend style=terrain\r\nlegend bold=yes\r\nlegend back colour=white\r\nall others=Rest");
    EXPECT_EQ(r.rangeType(), "fill");
    EXPECT_TRUE(r.asStrings);
    EXPECT_EQ(r.defaultstyle, "sea");
    EXPECT_EQ(r.getStrStyle("deep"), "dark");
    EXPECT_EQ(r.getStrStyle("shallow"), "sea");
    EXPECT_FALSE(r.withcontours);
    EXPECT_EQ(r.contourspacing, 25);
    EXPECT_EQ(r.slopemax, 30);
    EXPECT_EQ(r.legWidth, 90);
    EXPECT_TRUE(r.LegTerrain);
    EXPECT_TRUE(r.legBold);
    const std::string text = r.getdef();
    EXPECT_NE(text.find("default style=\"sea\"\r\nband 0=mincolour=red,maxcolour=red,style=\"dark\",string=deep\r\n"
                        "with contours=no\r\ncontour spacing=25.000000\r\nslope max=30\r\n"),
              std::string::npos)
        << text;
    TcolourRange back;
    back.setdef(text);
    EXPECT_EQ(back.getdef(), text);
    // The default colour of a text range is kept unless it is a cleared range's (black at 30).
    back.setdef("type=range\r\nas strings=yes\r\ndefault colour=0:100");
    EXPECT_NE(back.getdef().find("default colour=0:100"), std::string::npos);
    back.setdef("type=range\r\nas strings=yes");
    EXPECT_EQ(back.getdef().find("default colour"), std::string::npos);
    EXPECT_EQ(back.defaultintensity, 30);
    // Units are written by a name that reads back to them (metres once read as "metre", lost).
    back.setdef("type=range\r\nunits=\r\nlegend units=feet");
    EXPECT_EQ(back.units, 2);
    TcolourRange again;
    again.setdef(back.getdef());
    EXPECT_EQ(again.units, 2);
    EXPECT_EQ(again.LegUnits, back.LegUnits);
    EXPECT_GT(again.LegUnits, 0);
}

TEST_F(RangeTest, EditingAndPresets) {
    TcolourRange r;
    twoBands(r);
    r.insert(0);
    ASSERT_EQ(r.getCount(), 3);
    EXPECT_EQ(r.getItem(0)->min, 0);
    EXPECT_EQ(r.getItem(0)->minColour, red);
    EXPECT_EQ(r.getItem(1)->min, 5);
    const int middle = os->FadeColour(red, blue, 50);
    EXPECT_EQ(r.getItem(1)->minColour, middle);
    EXPECT_EQ(r.getItem(0)->maxColour, middle);
    r.insert(2); // the last band splits towards the top value
    EXPECT_EQ(r.getItem(3)->min, 15);
    r.swap(0, 3);
    EXPECT_EQ(r.getItem(0)->min, 15);
    r.deleteBand(0);
    r.deleteBand(7);
    EXPECT_EQ(r.getCount(), 3);

    r.DataSurface(3, 3);
    ASSERT_EQ(r.getCount(), 2);
    EXPECT_EQ(r.getItem(0)->min, -8000);
    EXPECT_EQ(r.getItem(0)->maxColour, 0xF42400);
    EXPECT_EQ(r.getItem(1)->min, 8000);
    r.TerrainColours(300);
    ASSERT_EQ(r.getCount(), 6);
    EXPECT_EQ(r.getItem(0)->min, -300);
    EXPECT_EQ(r.getItem(1)->mode, 1);
    EXPECT_EQ(r.topvalue, 300);
    r.UKterraincolours();
    ASSERT_EQ(r.getCount(), 7);
    EXPECT_EQ(r.getItem(6)->min, 1000);
    EXPECT_EQ(r.topvalue, 1500);
    EXPECT_EQ(r.getColour(150), 0x32D264);
}

} // namespace

namespace {

TEST_F(RangeTest, BandsPaintTheirColours) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(40, 100);
    TCanvas* c = bm.Canvas();
    c->Brush.Color = clWhite;
    c->FillRect(Rect(0, 0, 40, 100));
    TcolourRange r;
    r.initRange({red, blue, 0x00FF00}, 0, 20, 0);
    r.bands[1]->mode = 2;
    r.bands[2]->mode = 1;
    r.bands[2]->maxColour = white;
    r.bands[0]->minIntensity = 50;
    r.DrawBand(c, 0, Rect(0, 0, 10, 100), 4);
    r.DrawBand(c, 1, Rect(10, 0, 20, 100), 4);
    r.DrawBand(c, 2, Rect(20, 0, 30, 100), 4);
    r.DrawBand(c, -1, Rect(30, 0, 40, 100), 4);
    r.DrawBand(c, 3, Rect(30, 0, 40, 100), 4); // no such band: nothing
    EXPECT_EQ(c->Pixels(5, 50), static_cast<TColor>(os->FadeColour(red, white, 50)));
    // Own start colour (blue) at the bottom, the next band's (green) at the top.
    EXPECT_GE((c->Pixels(15, 99) >> 16) & 0xFF, 0xF0u);
    EXPECT_LE((c->Pixels(15, 99) >> 8) & 0xFF, 0x10u);
    EXPECT_GE((c->Pixels(15, 0) >> 8) & 0xFF, 0xF0u);
    EXPECT_LE((c->Pixels(15, 0) >> 16) & 0xFF, 0x10u);
    EXPECT_GE(c->Pixels(25, 0) & 0xFF, 0xF0u); // graded to its own end colour, white
    EXPECT_GE((c->Pixels(25, 0) >> 16) & 0xFF, 0xF0u);
    EXPECT_GE((c->Pixels(25, 99) >> 8) & 0xFF, 0xF0u);
    EXPECT_LE(c->Pixels(25, 99) & 0xFF, 0x10u);
    EXPECT_EQ(c->Pixels(35, 50), static_cast<TColor>(os->FadeColour(white, 0, 30)));
}

// A damaged definition (bytes that are no UTF-8, zero bytes inside a quoted value) reads as a range
// whose text reads back to itself.
TEST_F(RangeTest, DamagedTextReadsBackToItself) {
    const std::string damaged("\x74\x79\x70\x65\x3d\x0a\x62\x61\x6e\x64\x20\x30\x3d\x6d\x61\x78\x63\x6f\x6c\x6f\x75\x72\x3d\x72\x65\x64\x2c\x6d\x61\x78\x63\x6f\x9c\xff\xff\xff\xff\xff\xff\xff\x27\x6d\x6f\x64\x65\x3d\x75\x73\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x67\x3d\x22\x61\x2c\x61\x78\x63\x6f\x9c\xff\xff\xff\xff\xff\xff\xff\x27\x6d\x6f\x64\x65\x3d\x75\x73\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x6c\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x67\x3d\x22\x61\x2c\x61\x78\x63\x6f\x9c\xff\xff\xff\xff\xff\xff\xff\x27\x6d\x6f\x64\x65\x3d\x75\x73\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x67\x3d\x22\x61\x2c\x62\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x79\x70\x65\x3d\x0a\x62\x61\x6e\x64\x20\x30\x3d\x6d\x61\x78\x63\x6f\x6c\x6f\x75\x72\x3d\x72\x65\x64\x2c\x6d\x61\x78\x63\x6f\x9c\xff\xff\xff\xff\xff\xff\xff\x27\x6d\x6f\x64\x65\x3d\x75\x73\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x67\x3d\x22\x61\x2c\x61\x78\x63\x6f\x9c\xff\xff\xff\xff\xff\xff\xff\x27\x6d\x6f\x64\x65\x3d\x75\x73\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x73\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x67\x3d\x22\x61\x2c\x61\x78\x63\x6f\x9c\xff\xff\xff\xff\xff\xff\xff\x27\x6d\x6f\x64\x65\x3d\x75\x73\x3f\x65\x20\x6d\x61\x78\x2c\x73\x74\x72\x69\x6e\x67\x3d\x22\xc8\x9f\xf9\xfb\xb8\xbc\x99\xe4\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x22\x2c\x63\x61\x70\x74\x69\x6f\x6e\x3d\x66\x69\x72\x73\x74\x0d\x0a\x62\x61\x6e\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xdf\x66\x6f\x6e\x74\x3d\x22\x2c\x63\x61\x70\x74\x69\x6f\x6e\x3d\x66\x69\x72\x73\x74\x0d\x0a\x62\x61\x6e\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xdf\x66\x6f\x6e\x74\x3d\x4f\x70\x65\x6e\x20\x53\x61\x6e\x73", 523);
    TcolourRange r;
    r.setdef(damaged);
    const std::string text = r.getdef();
    TcolourRange back;
    back.setdef(text);
    EXPECT_EQ(back.getdef(), text);
}

} // namespace
