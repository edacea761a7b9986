// The style drawers beside references written apart from them: line ends and pointer-arrow heads
// beside the same shapes worked out from their rules and filled by cairo
// (tools/graphicsdata/styleshapes.py), turned every way, each covering what cairo covers wholly and
// leaving what cairo leaves wholly (edge pixels may go either way); one-pixel dashes, dots and
// zig-zag peaks beside a model of the pattern's walk; the plain symbol discs and the hierarchy
// lines beside cairo's; the basic symbols through a style-set file and back.
#include "graphicsdata.h"
#include "linetest.h"
#include "r_wic.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixels where cairo's coverage, over the pixel and its eight neighbours, is all inside (must be
// ink) or all outside (must be paper), that the picture has the other way; and the counts checked.
struct Compared {
    int wrongInk = 0, wrongPaper = 0, inside = 0, outside = 0;
};

Compared compare(Picture& p, const std::string& cover, int w, int h, int ox, int oy) {
    Compared r;
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return static_cast<unsigned char>(cover[static_cast<size_t>(y * w + x)]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool allIn = true, allOut = true;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    allIn = allIn && at(x + i, y + j) == 255;
                    allOut = allOut && at(x + i, y + j) == 0;
                }
            const bool ink = p.at(ox + x, oy + y) != white;
            if (allIn) {
                ++r.inside;
                r.wrongPaper += !ink;
            }
            if (allOut) {
                ++r.outside;
                r.wrongInk += ink;
            }
        }
    return r;
}

} // namespace

TEST_F(StyleTest, EndsAndArrowHeadsCoverWhatCairoCovers) {
    KX_NEEDS_GRAPHICS_DATA("styleshapes/cases.tsv");
    TstyleMan& m = theManager();
    const std::string dir = graphicsDataDir() + "styleshapes/";
    const auto cases = graphicsTable(dir + "cases.tsv");
    ASSERT_GE(cases.size(), 80u);
    // Every shape side by side in one picture, cairo's coverage in grey beneath each.
    const int columns = 8;
    const int rows = static_cast<int>((cases.size() + columns - 1) / columns);
    Picture sheet(columns * 70, rows * 140);
    int index = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row[0] + " " + row[1] + " type " + row[4]);
        ASSERT_GE(row.size(), 10u);
        const int w = std::stoi(row[2]), h = std::stoi(row[3]);
        const std::string cover = graphicsBytes(dir + row[1]);
        ASSERT_EQ(cover.size(), static_cast<size_t>(w * h));
        const int ox = (index % columns) * 70, oy = (index / columns) * 140;
        ++index;
        Picture p(w, h);
        TCanvas* c = p.canvas();
        if (row[0] == "end") {
            TlineEnd e(nullptr);
            e.endType = std::stoi(row[4]);
            e.size = std::stod(row[5]);
            const int x1 = std::stoi(row[6]), y1 = std::stoi(row[7]), x2 = std::stoi(row[8]),
                      y2 = std::stoi(row[9]);
            // Without an owning line the casing takes the canvas's pen and brush: white on white.
            c->Pen.Color = white;
            c->Brush.Color = white;
            e.PreDraw(c, x1, y1, x2, y2);
            c->Brush.Color = black;
            e.Draw(c, x1, y1, x2, y2);
        } else {
            ASSERT_GE(row.size(), 11u);
            TarrowDraw a;
            a.tipType = std::stoi(row[4]);
            a.size = std::stod(row[5]) / m.ppmm;
            a.linewidth = std::stod(row[6]) / m.ppmm;
            a.colour = black;
            a.arrowHead(c, std::stoi(row[7]), std::stoi(row[8]), std::stoi(row[9]), std::stoi(row[10]));
        }
        const Compared r = compare(p, cover, w, h, 0, 0);
        EXPECT_GT(r.inside, 10);
        EXPECT_EQ(r.wrongPaper, 0) << "paper where cairo fills wholly, of " << r.inside;
        EXPECT_EQ(r.wrongInk, 0) << "ink where cairo leaves wholly, of " << r.outside;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (p.at(x, y) != white) sheet.canvas()->setPixels(ox + x, oy + y, p.at(x, y));
                const int v = static_cast<unsigned char>(cover[static_cast<size_t>(y * w + x)]);
                if (v) sheet.canvas()->setPixels(ox + x, oy + 70 + y, TColor(0x010101 * (255 - v / 2)));
            }
    }
    const std::string png = besideTheProgram("styles_ends_beside_cairo.png");
    Twic wic(&sheet.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
}

// The plain symbol a style draws when the host draws none, beside cairo's discs of the rule (the
// pixels xi - a ... xi + a, a = size / 2 rounded half to even; a one-pixel black rim, silver
// inside), level and turned: paper where cairo's whole disc leaves a pixel and its neighbours,
// silver where its inside covers them, dark (within a pixel) where the rim covers most of a pixel.
TEST_F(StyleTest, PlainSymbolDiscsCoverWhatCairoCovers) {
    KX_NEEDS_GRAPHICS_DATA("styleshapes/discs.tsv");
    theManager();
    const std::string dir = graphicsDataDir() + "styleshapes/";
    const auto cases = graphicsTable(dir + "discs.tsv");
    ASSERT_GE(cases.size(), 10u);
    // Each disc drawn level, drawn turned, and cairo's rim (dark) and inside (grey) beneath.
    Picture sheet(static_cast<int>(cases.size()) * 52, 3 * 52);
    int column = 0;
    for (const auto& row : cases) {
        ASSERT_GE(row.size(), 8u);
        SCOPED_TRACE("size " + row[4]);
        const int w = std::stoi(row[2]), h = std::stoi(row[3]), xi = std::stoi(row[5]),
                  yi = std::stoi(row[6]);
        const std::string both = graphicsBytes(dir + row[1]);
        ASSERT_EQ(both.size(), static_cast<size_t>(2 * w * h));
        auto cover = [&](int part, int x, int y) -> int {
            if (x < 0 || y < 0 || x >= w || y >= h) return 0;
            return static_cast<unsigned char>(both[static_cast<size_t>(part * w * h + y * w + x)]);
        };
        // 255: the pixel and its neighbours all covered; 0: none of them touched; else -1.
        auto whole = [&](int part, int x, int y) {
            bool in = true, out = true;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    in = in && cover(part, x + i, y + j) == 255;
                    out = out && cover(part, x + i, y + j) == 0;
                }
            return in ? 255 : out ? 0 : -1;
        };
        // The rim may lie a pixel off cairo's: the smoothing puts the box's far edge half a pixel
        // further right and down. A turned disc is drawn plainly (aliased) in its turned box, which
        // leaves out the box's far column and row: its rim may lie two pixels off.
        auto darkNear = [](Picture& p, int x, int y, int reach) {
            for (int j = -reach; j <= reach; ++j)
                for (int i = -reach; i <= reach; ++i) {
                    const TColor c = p.at(x + i, y + j);
                    if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) <= 3 * 0xA0) return true;
                }
            return false;
        };
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(turned ? "turned" : "level");
            TsymbolDraw d;
            d.size = std::stod(row[4]);
            Picture p(w, h);
            if (turned)
                d.Draw(p.canvas(), xi, yi, std::sin(0.6), std::cos(0.6));
            else
                d.Draw(p.canvas(), xi, yi);
            const int a = std::stoi(row[7]);
            const TRect box = turned ? TRect{-a, -a, a, a} : TRect{xi - a, yi - a, xi + a, yi + a};
            EXPECT_EQ(d.extent, box) << "the box about the point drawn at, in the turned frame when turned";
            int paper = 0, silver = 0, rim = 0, wrong = 0;
            std::string first;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const TColor c = p.at(x, y);
                    const char* fault = nullptr;
                    if (whole(0, x, y) == 0) {
                        ++paper;
                        if (c != white) fault = "ink outside";
                    } else if (whole(1, x, y) == 255) {
                        ++silver;
                        if (c != TColor(0xC0C0C0)) fault = "not silver";
                    } else if (cover(0, x, y) - cover(1, x, y) >= 160) {
                        ++rim;
                        if (!darkNear(p, x, y, turned ? 2 : 1)) fault = "no rim";
                    }
                    if (fault && wrong++ == 0)
                        first = std::string(fault) + " at " + std::to_string(x) + "," + std::to_string(y);
                    if (!turned) {
                        if (c != white) sheet.canvas()->setPixels(column * 52 + x, y, c);
                    } else if (c != white) {
                        sheet.canvas()->setPixels(column * 52 + x, 52 + y, c);
                    }
                    const int o = cover(0, x, y), i = cover(1, x, y);
                    if (o && !turned)
                        sheet.canvas()->setPixels(column * 52 + x, 104 + y,
                                                  TColor(0x010101 * (255 - (o - i) * 3 / 4 - i / 4)));
                }
            EXPECT_EQ(wrong, 0) << (turned ? "turned" : "level") << " size " << row[4]
                                << ", the first: " << first;
            EXPECT_GT(paper, 100);
            EXPECT_GT(rim, a >= 2 ? 4 : 0);
            if (a >= 3) {
                EXPECT_GT(silver, 0);
            }
        }
        ++column;
    }
    Twic wic(&sheet.bm);
    ASSERT_TRUE(wic.SaveAs(besideTheProgram("styles_discs_beside_cairo.png"))) << wic.err();
}

// The built-in styles of hierarchy lines by level, beside the same strokes of cairo (widths and
// dashes worked out from the levels' rules; flat ends, round joins, dashes that follow the chain
// round its vertices): ink where cairo covers a pixel and its neighbours wholly, in the level's
// colour, paper where it leaves them wholly.
TEST_F(StyleTest, HierarchyLinesCoverWhatCairoCovers) {
    KX_NEEDS_GRAPHICS_DATA("styleshapes/hierarchy.tsv");
    TstyleMan& m = theManager();
    const std::string dir = graphicsDataDir() + "styleshapes/";
    const auto cases = graphicsTable(dir + "hierarchy.tsv");
    ASSERT_GE(cases.size(), 14u);
    Picture sheet(2 * 165, static_cast<int>(cases.size() + 1) / 2 * 105);
    int index = 0;
    for (const auto& row : cases) {
        ASSERT_GE(row.size(), 11u);
        SCOPED_TRACE("level " + row[5] + " along " + row[10]);
        const int w = std::stoi(row[2]), h = std::stoi(row[3]);
        const std::string cover = graphicsBytes(dir + row[1]);
        ASSERT_EQ(cover.size(), static_cast<size_t>(w * h));
        Picture p(w, h);
        Tview v;
        v.box = TRect{0, 0, w, h};
        v.setmp(1);
        v.centrex = w / 2.0;
        v.centrey = h / 2.0;
        v.fppmm = std::stod(row[4]);
        v.canvas = p.canvas();
        // The pixels named are the world's points, y upwards.
        Txyvalues chain;
        std::istringstream points(row[10]);
        for (std::string point; points >> point;) {
            const auto comma = point.find(',');
            const int x = std::stoi(point.substr(0, comma)), y = std::stoi(point.substr(comma + 1));
            chain.push_back(xyrec{double(x), double(h - y)});
            int sx = 0, sy = 0;
            v.screenXY(chain.back().x, chain.back().y, sx, sy);
            ASSERT_EQ(sx, x);
            ASSERT_EQ(sy, y);
        }
        m.LineHierarchy->DrawHierarchicalLine(&v, std::stoi(row[5]), chain);
        const Compared r = compare(p, cover, w, h, 0, 0);
        // A stroke narrower than three pixels covers no pixel and its neighbours wholly: there each
        // pixel cairo covers wholly has ink within a pixel.
        const int width = std::stoi(row[6]);
        if (width >= 6) {
            EXPECT_GT(r.inside, 20);
        }
        int bare = 0, covered = 0;
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                if (static_cast<unsigned char>(cover[static_cast<size_t>(y * w + x)]) != 255) continue;
                ++covered;
                bool ink = false;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) ink = ink || p.at(x + i, y + j) != white;
                bare += !ink;
            }
        EXPECT_GT(covered, 20);
        EXPECT_EQ(bare, 0) << "pixels cairo covers wholly with no ink within a pixel";
        EXPECT_EQ(r.wrongPaper, 0) << "paper where cairo strokes wholly, of " << r.inside;
        EXPECT_EQ(r.wrongInk, 0) << "ink where cairo leaves wholly, of " << r.outside;
        // The colour of the level where cairo's stroke covers the pixel wholly.
        const TColor colour = static_cast<TColor>(std::stoi(row[9]));
        int wrongColour = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = static_cast<unsigned char>(cover[static_cast<size_t>(y * w + x)]);
                if (c == 255 && p.at(x, y) != white) wrongColour += p.at(x, y) != colour;
                const int ox = (index % 2) * 165, oy = (index / 2) * 105;
                if (p.at(x, y) != white) sheet.canvas()->setPixels(ox + x, oy + y, p.at(x, y));
                if (c && p.at(x, y) == white)
                    sheet.canvas()->setPixels(ox + x, oy + y, TColor(0x0000FF + 0x010100 * (255 - c / 2)));
            }
        EXPECT_EQ(wrongColour, 0) << "pixels not in the level's colour";
        ++index;
    }
    Twic wic(&sheet.bm);
    ASSERT_TRUE(wic.SaveAs(besideTheProgram("styles_hierarchy_beside_cairo.png"))) << wic.err();
}

// Every basic symbol copied into a style set, written to a file, read and written again: the file
// keeps its bytes, and each symbol read back from it is the library's own, line for line.
TEST_F(StyleTest, BasicSymbolsThroughAStyleSetFileAndBack) {
    TstyleMan& m = theManager();
    TsymbolMan* lib = m.getSymbolMan();
    const std::string dir = styleDir("symbolfile");
    Tstylesetrec first("");
    std::vector<std::string> names;
    for (int i = 0; i < lib->basicSymbols->Count(); ++i) {
        names.push_back(lib->basicSymbols->Strings(i));
        EXPECT_EQ(lib->DuplicateSymbol(&first, names.back(), true), names.back());
    }
    ASSERT_TRUE(first.savetofile(dir + "a.KXstyles"));
    Tstylesetrec back(dir + "a.KXstyles");
    ASSERT_TRUE(back.savetofile(dir + "b.KXstyles"));
    EXPECT_EQ(fileBytes(dir + "b.KXstyles"), fileBytes(dir + "a.KXstyles"));
    TStringList listedNames;
    lib->SymbolList(&back, &listedNames);
    ASSERT_EQ(listedNames.Count(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(listedNames.Strings(static_cast<int>(i)), names[i]);
        Tsymbol* read = nullptr;
        ASSERT_TRUE(
            m.getSymbol(&back, static_cast<Tstylerec*>(listedNames.Objects(static_cast<int>(i))), read));
        const std::string fromFile = read->getdef();
        const int count = read->getcount();
        Tsymbol* basic = lib->getbasic(names[i]);
        EXPECT_EQ(fromFile, basic->getdef());
        EXPECT_EQ(count, basic->getcount());
        // The stored text is the definition with its line breaks as bars.
        EXPECT_EQ(os->Bartext(basic->getdef()), os->settings()->readString("symbols", names[i], "?"));
    }
}

namespace {

// The pixels of a one-pixel dashed or dotted line along the row y of a chain of points on that
// row going right, worked out from the pattern's rules apart from the drawer: boundaries at the
// running sums of the steps from the first point, each taken on the segment where it lies (one on
// a segment's end on the next segment's start, none on the chain's last point); an "on" piece runs
// from its start pixel to its end pixel, both set, or to the pixel before the chain's last point.
std::string dashModel(const std::vector<int>& xs, const Tdlist& steps, int x1, int x2) {
    const double length = xs.back() - xs.front();
    std::string row(static_cast<size_t>(x2 - x1 + 1), '.');
    auto set = [&](long x) {
        if (x >= x1 && x <= x2) row[static_cast<size_t>(x - x1)] = 'k';
    };
    // The pixel of a boundary at distance d along the chain.
    auto pixelAt = [&](double d) {
        for (size_t i = 0; i + 1 < xs.size(); ++i)
            if (d < xs[i + 1] - xs.front() || i + 2 == xs.size())
                return static_cast<long>(std::nearbyint(xs[i] + (d - (xs[i] - xs.front()))));
        return static_cast<long>(xs.back());
    };
    double at = 0;
    for (size_t k = 0; at < length; k = (k + 1) % steps.size()) {
        const double end = at + steps[k];
        if (k % 2 == 0) {
            const long from = pixelAt(at);
            const long to = end < length ? pixelAt(end) : xs.back() - 1;
            for (long x = from; x <= to; ++x) set(x);
        }
        at = end;
    }
    return row;
}

} // namespace

// One-pixel dashes and dots along chains of many segments, some of them off the canvas, beside the
// model: the pattern runs on round the vertices, every dot is drawn (the first one and one that
// falls on a vertex too), and what lies off the canvas keeps the pattern's place.
TEST_F(StyleTest, DashesAndDotsBesideTheirModel) {
    theManager();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dashes(3, 14), gaps(2, 9);
    std::uniform_int_distribution<int> segment(0, 40), kind(0, 2);
    int dotsOnVertices = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        TSimplelineDraw d;
        d.width = 1;
        d.colour = 0;
        d.dotcolour = 0;
        const int k = kind(rng);
        // Whole-pixel dots put many dots on vertices; fractional dashes put boundaries anywhere.
        if (k == 0) {
            d.dash = dashes(rng);
            d.gap = gaps(rng);
            d.settype(ltDashed);
        } else {
            d.dot = 1;
            d.gap = k == 1 ? std::floor(gaps(rng)) : gaps(rng);
            d.settype(ltDots);
        }
        // Starting off the canvas now and then, with long segments there.
        std::vector<int> xs{trial % 5 == 0 ? -3000 + trial : 3 + trial % 7};
        while (xs.back() < 190) xs.push_back(xs.back() + (xs.back() < 0 ? 700 : segment(rng)));
        Tpoints chain;
        for (const int x : xs) chain.push_back(TPoint{x, 20});
        Picture p(200, 40);
        d.Draw(p.canvas(), chain);
        const std::string want = dashModel(xs, d.step, 0, 199);
        EXPECT_EQ(p.row(20, 0, 199), want) << "steps " << d.step[0] << " " << d.step[1];
        if (k == 1)
            for (size_t i = 1; i + 1 < xs.size(); ++i)
                dotsOnVertices += xs[i] >= 0 && std::fmod(xs[i] - xs[0], d.step[1]) == 0;
    }
    EXPECT_GT(dotsOnVertices, 20) << "the cases put dots on vertices";
}

// A zig-zag keeps its peaks where one falls on a vertex: each peak 2 x dash further on, on
// alternate sides (the first to the right of travel), the vertex's among them.
TEST_F(StyleTest, ZigZagPeaksOnVertices) {
    theManager();
    TSimplelineDraw d;
    d.width = 1;
    d.colour = 0;
    d.dash = 4;
    d.gap = 3;
    d.settype(ltZigZag);
    for (const Tpoints& chain :
         {Tpoints{{10, 20}, {22, 20}, {70, 20}}, Tpoints{{10, 20}, {30, 20}, {38, 20}, {70, 20}}}) {
        SCOPED_TRACE(chain[1].X);
        d.settype(ltZigZag);
        Picture p(80, 40);
        d.Draw(p.canvas(), chain);
        for (int j = 0; 14 + 8 * j < 70; ++j) {
            const int x = 14 + 8 * j, y = j % 2 == 0 ? 23 : 17;
            EXPECT_EQ(p.at(x, y), black) << "peak " << j << " at " << x << "," << y;
        }
    }
}
