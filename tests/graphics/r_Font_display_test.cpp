// On a real display (a suite named Xvfb*, run under xvfb-run with QT_QPA_PLATFORM=xcb): the text
// helpers as a person sees them in a window: text placed by its capitals against guide lines, a
// halo, per-character colours, a word-wrapped paragraph, bracketed and stretched text, captions
// beside controls (one disabled), angled text about a point and text along a circle, upright over
// its top and flipped under its bottom.
#include "r_Font.h"
#include "r_base.h"
#include "process.h"
#include "screen.h"
#include "screenshots.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A box with its own colour that stands for a control beside which captions are drawn.
class Box : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;

  protected:
    void Paint() override {
        Canvas()->Brush.Color = Enabled() ? 0xF0E0D0 : 0xE8E8E8;
        Canvas()->Pen.Color = 0x808080;
        Canvas()->Rectangle(0, 0, Width(), Height());
    }
};

// A white board that draws the text helpers' output in its paint.
class Board : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    Box* left = nullptr;
    Box* right = nullptr;
    Box* below = nullptr;

  protected:
    void Paint() override {
        TCanvas* c = Canvas();
        c->Brush.Color = clWhite;
        c->FillRect(Rect(0, 0, Width(), Height()));
        c->Brush.Style = bsClear;
        c->Font.Name = "Arial";
        c->Font.Color = clBlack;
        c->Font.setHeight(-22);
        c->Font.Style = 0;
        // Text by its capitals: a red guide at each y.
        guide(c, 20, 40, 300);
        fontman->TopTextOut(c, 20, 40, "Top at the line");
        guide(c, 340, 40, 300);
        fontman->BaseTextOut(c, 340, 40, "Baseline on it");
        guide(c, 660, 40, 300);
        fontman->VCentredText(c, 660, 40, "Centred on it");
        // A halo on a dark band, and per-character colours.
        c->Brush.Style = bsSolid;
        c->Brush.Color = 0x503010;
        c->FillRect(Rect(20, 80, 320, 120));
        c->Brush.Style = bsClear;
        c->Font.Color = 0x0000C0;
        fontman->TopTextOut(c, 30, 90, "Halo: Reykjavik", 0x00FFFF, 4);
        c->Font.Color = clBlack;
        const std::string coloured = "RGB colours";
        fontman->charAtt.clear();
        const int colours[] = {0x0000FF, 0x00A000, 0xFF0000};
        for (size_t i = 0; i < coloured.size(); ++i) fontman->charAtt.push_back(attRec{colours[i % 3], 0});
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        fontman->doText(c, 340, 84, coloured);
        // Bracketed text in blue, and text stretched over a marked width.
        fontman->BracketText(c, 660, 90, "Wellington", "New Zealand");
        c->Pen.Color = 0x0000FF;
        c->MoveTo(20, 150);
        c->LineTo(20, 180);
        c->MoveTo(460, 150);
        c->LineTo(460, 180);
        fontman->StretchText(c, 20, 155, 440, "STRETCHED");
        // A word-wrapped paragraph in a framed width.
        c->Font.setHeight(-16);
        c->Pen.Color = 0xC0C0C0;
        c->Rectangle(500, 140, 800, 290);
        fontman->WordWrap(c, 505, 146, 290,
                          "Word wrapping keeps each line within its width, every word on the line it "
                          "fits.|A second paragraph follows the bar.");
        // Captions beside controls: left, right, above, below; the lower box is disabled (silver).
        c->Font.setHeight(-16);
        fontman->CaptionL(c, left, "Latitude");
        fontman->CaptionR(c, left, "degrees north");
        fontman->CaptionT(c, right, "Place name above");
        fontman->CaptionB(c, below, "Disabled caption below");
        fontman->CaptionL(c, below, "Longitude");
        // Text at angles about a marked point.
        c->Font.setHeight(-18);
        c->Font.Color = clBlack;
        cross(c, 150, 470);
        for (const double deg : {0.0, 30.0, 90.0, -45.0})
            fontman->AngleText(c, 150, 470, 0, 6, deg * M_PI / 180, 0,
                               "  angle " + std::to_string(static_cast<int>(deg)));
        // Text along a circle: upright over its top, flipped (still reading left to right) under it.
        c->Pen.Color = 0xC0C0C0;
        c->Ellipse(600 - 110, 470 - 110, 600 + 110, 470 + 110);
        cross(c, 600, 470);
        c->Font.Color = 0x006000;
        fontman->ArcText(c, 600, 470, 110, 0, 0.1, "ALONG THE TOP OF A CIRCLE");
        c->Font.Color = 0x800000;
        fontman->ArcText(c, 600, 470, 110, M_PI, 0.1, "UNDER ITS BOTTOM");
        c->Font.Color = 0x000080;
        fontman->Arctext(c, 600, 470, 150, M_PI / 2, 0.05, "prefixed", "* ", "Arial");
        fontman->drawCharInBox(c, "G", "Arial", Rect(880, 400, 960, 480), 20);
        c->Pen.Color = 0xC0C0C0;
        c->Rectangle(880, 400, 960, 480);
    }

  private:
    static void guide(TCanvas* c, int x, int y, int w) {
        c->Pen.Color = 0x0000FF;
        c->MoveTo(x - 6, y);
        c->LineTo(x + w, y);
    }
    static void cross(TCanvas* c, int x, int y) {
        c->Pen.Color = 0x0000FF;
        c->MoveTo(x - 5, y);
        c->LineTo(x + 6, y);
        c->MoveTo(x, y - 5);
        c->LineTo(x, y + 6);
    }
};

TEST(XvfbTextTest, TextHelpersOnTheDisplay) {
    KX_NEEDS_DISPLAY();
    const bool madeOs = !os;
    if (madeOs) {
        os = new Tos();
        os->discardchanges = true;
    }
    if (!fontman) fontman = new TfontMan();
    std::filesystem::create_directories("screenshots");
    const std::string file = std::filesystem::absolute("screenshots/text_helpers_xvfb.png").string();
    std::filesystem::remove(file);
    {
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBounds(10, 10, 1000, 640);
        auto* board = new Board(form.get());
        board->setParent(form.get());
        board->SetBounds(0, 0, 1000, 640);
        auto box = [&](int x, int y, int w, int h) {
            auto* b = new Box(board);
            b->setParent(board);
            b->SetBounds(x, y, w, h);
            return b;
        };
        board->left = box(140, 210, 120, 26);
        board->right = box(140, 290, 200, 26);
        board->below = box(140, 330, 120, 26);
        board->below->setEnabled(false);
        form->Show();
        Application->ProcessMessagesFor(600);
        int exitCode = -1;
        RunAndWait("import", {"-window", "root", file}, exitCode, 20000);
        EXPECT_EQ(exitCode, 0);
        // White board with black text, the blue bracketed part, the green arc text and the
        // yellow halo all show.
        EXPECT_GT(colourShare(file, clWhite), 0.3);
        EXPECT_GT(colourShare(file, clBlack, 60, 1), 0.003);
        EXPECT_GT(colourShare(file, 0xFF0000, 60, 1), 0.0003);
        EXPECT_GT(colourShare(file, 0x006000, 40, 1), 0.0003);
        EXPECT_GT(colourShare(file, 0x00FFFF, 40, 1), 0.0003);
        form->Hide();
    }
    if (madeOs) {
        delete os;
        os = nullptr;
    }
}

} // namespace
