// Where the manager puts captions, beside a model of the placement rules written apart from the
// drawer: every location and justification, at points and along lines at many slopes, level and
// turned. The model places the caption's box (text and panel) by its centre; the box's size is the
// drawer's own measure, read from a level caption.
#include "maptest.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;

struct Placed {
    double x, y; // centre of the box
    double angle;
};

// The angle a caption is read at: never upside down.
double upright(double a) {
    if (a > pi / 2) return a - pi;
    if (a < -pi / 2) return a + pi;
    return a;
}

// A move (along, across) in the caption's own axes, turned with it (y downwards on the screen).
void moveTurned(Placed& p, double along, double down, double a) {
    p.x += along * std::cos(a) - down * std::sin(a);
    p.y += along * std::sin(a) + down * std::cos(a);
}

// A caption at a point: location 1 by its justifications; 2 to 4 on the point (no offsets here);
// 5 and 6 with the box's near edge at the point. Turned by rotation, read upright.
Placed modelAtPoint(int location, int hj, int vj, double W, double H, int x, int y, double rotation) {
    Placed p{double(x), double(y), rotation};
    const double a = upright(rotation);
    double along = 0, down = 0;
    if (location == 1) {
        along = hj == 1 ? W / 2 : hj == 2 ? -W / 2 : 0;
        down = vj == 100 ? -H / 2 : vj == 500 ? H / 2 : 0;
    } else if (location == 5) {
        along = -W / 2;
    } else if (location == 6) {
        along = W / 2;
    }
    moveTurned(p, along, down, a);
    return p;
}

// A caption at the point (x, y) of a line running along (dx, dy), c pixels off its middle.
Placed modelOnLine(int location, int hj, int vj, double W, double H, int x, int y, double dx, double dy,
                   double c) {
    const double angle = std::atan2(dy, dx);
    if (location == 0) location = 1;
    if (location == 1) return modelAtPoint(1, hj, vj, W, H, x, y, 0);
    if (location == 2) return Placed{double(x), double(y), angle};
    const double a = upright(angle);
    Placed p{double(x), double(y), a};
    if (location == 3) moveTurned(p, 0, -(c + H / 2), a);
    if (location == 4) moveTurned(p, 0, c + H / 2, a);
    // Beside the point: c above the line, and the box's near edge half its height from the point.
    if (location == 5 || location == 6) {
        moveTurned(p, 0, -c, a);
        moveTurned(p, (location == 5 ? -1 : 1) * (W / 2 + H / 2), 0, a);
    }
    return p;
}

const char* const locations[] = {"no label",    "horizontal label",  "label centred on line", "label above",
                                 "label below", "label to the left", "label to the right"};
const char* const hjs[] = {"centre", "left", "right"};
const int hjCodes[] = {0, 1, 2};
const char* const vjs[] = {"centre", "bottom", "top"};
const int vjCodes[] = {0, 100, 500};

class CaptionPlaces : public StyleTest {
  protected:
    void SetUp() override {
        StyleTest::SetUp();
        m = &theManager();
        sd.ssr = &set;
        sd.obType = 2;
        sd.setProperty("caption.height", "3");
    }
    void TearDown() override {
        m->setStyleDef(nullptr);
        StyleTest::TearDown();
    }
    // The size of the box (text and panel) of "Mill Lane" in this style, from a level caption on
    // its point: the drawn box reaches a pixel past the panel at the right and bottom.
    void measure() {
        sd.setProperty("caption.location", "label centred on line");
        sd.setProperty("caption.hjustify", "centre");
        sd.setProperty("caption.vjustify", "centre");
        m->setStyleDef(&sd);
        m->DrawCaption(&v.view, 200, 200, "Mill Lane");
        const TRect b = m->LastCaptionBox;
        W = b.Right - b.Left - 1;
        H = b.Bottom - b.Top - 1;
        ASSERT_GT(W, 3 * H / 2);
        ASSERT_GT(H, 8);
    }
    // The drawn box against the model: its size the level one's, its centre within two and a half
    // pixels (a whole-pixel centre; a box above or left of its anchor a pixel further off, for the
    // outline that runs through its far edge; turned moves rounded away from the anchor), the
    // angle as given; ink inside the box.
    void clean() {
        v.p.canvas()->Brush.Color = white;
        v.p.canvas()->FillRect(TRect{0, 0, 400, 400});
    }
    void expectAt(const Placed& p) {
        const TRect b = m->LastCaptionBox;
        EXPECT_EQ(b.Right - b.Left - 1, W);
        EXPECT_EQ(b.Bottom - b.Top - 1, H);
        EXPECT_NEAR((b.Left + b.Right - 1) / 2.0, p.x, 2.5);
        EXPECT_NEAR((b.Top + b.Bottom - 1) / 2.0, p.y, 2.5);
        EXPECT_NEAR(m->LastCaptionAngle, p.angle, 1e-9);
        EXPECT_GT(v.p.inked(b.Left, b.Top, b.Right - 1, b.Bottom - 1), 0);
    }

    TstyleMan* m = nullptr;
    Tstylesetrec set{""};
    Tstyledef sd;
    int W = 0, H = 0;
    MapView v{400, 400};
};

TEST_F(CaptionPlaces, AtPointsBesideTheModel) {
    measure();
    for (int location = 1; location <= 6; ++location)
        for (int j = 0; j < 9; ++j) {
            if (location != 1 && j > 0) continue; // justifications place horizontal labels only
            for (const double rotation : {0.0, -1.2, 2.5, -3.0}) {
                const int hj = j % 3, vj = j / 3;
                SCOPED_TRACE(std::string(locations[location]) + ", " + hjs[hj] + ", " + vjs[vj] +
                             ", turned " + std::to_string(rotation));
                sd.setProperty("caption.location", locations[location]);
                sd.setProperty("caption.hjustify", hjs[hj]);
                sd.setProperty("caption.vjustify", vjs[vj]);
                m->setStyleDef(&sd);
                clean();
                // Drawn with a tip away from the point: the tip does not move the caption.
                m->DrawCaption(&v.view, 180, 210, 150, 320, rotation, "Mill Lane");
                expectAt(modelAtPoint(location, hjCodes[hj], vjCodes[vj], W, H, 180, 210, rotation));
                // Measured where it is drawn (the drawn box has the outline's extra pixel).
                const TRect measured = m->MeasureCaption(&v.view, 180, 210, 150, 320, rotation, "Mill Lane");
                EXPECT_EQ(measured.Left, m->LastCaptionBox.Left);
                EXPECT_EQ(measured.Top, m->LastCaptionBox.Top);
                EXPECT_EQ(measured.Right + 1, m->LastCaptionBox.Right);
                EXPECT_EQ(measured.Bottom + 1, m->LastCaptionBox.Bottom);
            }
        }
}

TEST_F(CaptionPlaces, AlongLinesBesideTheModel) {
    measure();
    struct LineStyle {
        const char* width;  // base line width, mm (empty: no line part)
        const char* back;   // back line's extra width, mm (empty: no back line)
        const char* type;   // base line type
        const char* offset; // the caption's "offset y", mm
        double c;           // the model's offset from the line's middle: (w/2 + offset) mm
    };
    const LineStyle styles[] = {
        {"", "", "", "0", 0.1},
        {"1", "", "solid", "1.5", 0.5 + 1.5},
        {"1", "0.6", "solid", "0", 0.8},
        {"2", "", "symbol", "2", 2},
    };
    for (const LineStyle& ls : styles) {
        Tstyledef style;
        style.ssr = &set;
        style.obType = 2;
        style.setProperty("caption.height", "3");
        style.setProperty("caption.offset y", ls.offset);
        if (*ls.width) {
            style.setProperty("line.type", ls.type);
            style.setProperty("line.width", ls.width);
        }
        if (*ls.back) {
            style.setProperty("line.back line", "yes");
            style.setProperty("line.back extra width", ls.back);
        }
        const double c = ls.c * 4; // 4 pixels a millimetre
        // Only locations 3 to 6 stand off the line: the others are tried with the first style.
        const int firstLocation = &ls == &styles[0] ? 0 : 3;
        for (int location = firstLocation; location <= 6; ++location)
            for (int j = 0; j < 9; ++j) {
                if (location > 1 && j > 0) continue;
                const int hj = j % 3, vj = j / 3;
                for (const int degrees : {0, 30, 90, 135, 180, -60, -120, 200}) {
                    // A horizontal label and "no label" do not follow the line: three slopes do.
                    if (location <= 1 && degrees != 0 && degrees != 135 && degrees != -60) continue;
                    const double a = degrees * pi / 180;
                    // Directions of any length: the offset does not grow with them.
                    const double dx = 37 * std::cos(a), dy = 37 * std::sin(a);
                    SCOPED_TRACE(std::string("line ") + ls.width + "+" + ls.back + " " + ls.type +
                                 ", offset " + ls.offset + ", " + locations[location] + ", " + hjs[hj] +
                                 ", " + vjs[vj] + ", " + std::to_string(degrees) + " degrees");
                    style.setProperty("caption.location", locations[location]);
                    style.setProperty("caption.hjustify", hjs[hj]);
                    style.setProperty("caption.vjustify", vjs[vj]);
                    m->setStyleDef(&style);
                    clean();
                    m->DrawLineCaption(&v.view, 200, 190, dx, dy, "Mill Lane");
                    if (location == 0) {
                        // "no label": the caption part says no label, and the drawer draws none.
                        EXPECT_EQ(v.p.inked(100, 90, 300, 290), 0);
                        continue;
                    }
                    expectAt(modelOnLine(location, hjCodes[hj], vjCodes[vj], W, H, 200, 190, dx, dy, c));
                }
            }
    }
}

} // namespace
