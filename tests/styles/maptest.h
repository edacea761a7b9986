#pragma once
// Shared by the tests of the manager's map drawing: a view on a white 24-bit picture, at 4 pixels
// a millimetre and one world unit a pixel, the world's origin at the picture's bottom-left corner;
// the symbols handed to the host; a legend's captions read back.
#include "linetest.h"

#include "r_Font.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct MapView {
    explicit MapView(int w = 200, int h = 100) : p(w, h) {
        view.canvas = p.canvas();
        view.box = TRect{0, 0, w, h};
        view.xyBox = view.box;
        view.setppmm(4);
        view.setmp(1);
        view.centrex = w / 2.0;
        view.centrey = h / 2.0;
    }
    Picture p;
    Tview view;
};

// The symbols handed to the host: where, how large and in which colour each was asked for; each
// is drawn as a disc in its colour.
struct SymbolLog {
    std::vector<TPoint> places;
    std::vector<int> sizes;
    std::vector<int> colours;
    void attach(TstyleMan& m) {
        m.onSymbolDraw = [this](TObject* sender) {
            auto* s = static_cast<TsymbolDraw*>(sender);
            places.push_back(TPoint{s->xi, s->yi});
            sizes.push_back(static_cast<int>(std::lround(s->size)));
            colours.push_back(s->colour);
            s->canvas->Brush.Color = s->colour;
            s->canvas->Pen.Color = s->colour;
            const int r = static_cast<int>(s->size / 2);
            s->canvas->Ellipse(s->xi - r, s->yi - r, s->xi + r, s->yi + r);
        };
    }
    void clear() {
        places.clear();
        sizes.clear();
        colours.clear();
    }
};

// A legend's captions read back: each is written alone, as the legend writes it (the
// environment's font, black, 3 mm high; its middle at y, ending at x when right-aligned, else
// starting there; ">=" as the sign "≥" in "Arial"), on the legend's ground, and the pixels of its
// box compared with the legend's.
class LegendCaptions {
  public:
    LegendCaptions(Picture& legend, double ppmm, TColor ground = white, double mm = 3)
        : legend_(legend), ppmm_(ppmm), ground_(ground), mm_(mm) {}

    // A title: written from its top-left corner.
    bool showsFromTop(const std::string& text, int x, int top) {
        const TRect b = box(text, x, 0, false);
        return shows(text, x, top + (b.Bottom - b.Top) / 2, false);
    }

    // The caption's box at that place.
    TRect box(const std::string& text, int x, int y, bool right) {
        Picture alone(1, 1, ground_);
        return write(alone, text, x, y, right, false);
    }
    // Whether the legend shows the caption whole at that place. (The caption is written alone
    // once, the same at any whole pixel.)
    bool shows(const std::string& text, int x, int y, bool right) {
        const TRect b = box(text, x, y, right);
        if (b.Right <= b.Left) return false;
        const auto key = std::make_pair(text, right);
        auto it = alone_.find(key);
        if (it == alone_.end()) {
            auto p = std::make_unique<Picture>(b.Right - b.Left, b.Bottom - b.Top, ground_);
            write(*p, text, x - b.Left, y - b.Top, right, true);
            it = alone_.emplace(key, std::move(p)).first;
        }
        Picture& alone = *it->second;
        for (int yy = std::max(0, b.Top); yy < std::min(b.Bottom, legend_.bm.Height()); ++yy)
            for (int xx = std::max(0, b.Left); xx < std::min(b.Right, legend_.bm.Width()); ++xx)
                if (alone.at(xx - b.Left, yy - b.Top) != legend_.at(xx, yy)) return false;
        return true;
    }
    // The middle of the caption where the legend shows it whole, its middle between y1 and y2;
    // -1 where it does not.
    int find(const std::string& text, int x, bool right, int y1, int y2) {
        for (int y = y1; y <= y2; ++y)
            if (shows(text, x, y, right)) return y;
        return -1;
    }

  private:
    TRect write(Picture& p, const std::string& text, int x, int y, bool right, bool draw) {
        TCanvas* c = p.canvas();
        if (!fontman) fontman = new TfontMan();
        c->Font.Name = os->fontname();
        c->Font.Style = 0;
        c->Font.Color = black;
        c->Font.setHeight(std::min(-1, fontman->fontHeight(c, c->Font.Name, ppmm_, mm_)));
        c->Brush.Style = bsClear;
        const size_t at = text.find(">=");
        const std::string before = at == std::string::npos ? text : text.substr(0, at);
        const std::string after = at == std::string::npos ? std::string() : text.substr(at + 2);
        const int h = c->TextExtent("Ag").cy;
        const int wBefore = before.empty() ? 0 : c->TextExtent(before).cx;
        const int wAfter = after.empty() ? 0 : c->TextExtent(after).cx;
        int wSign = 0;
        if (at != std::string::npos) {
            c->Font.Name = "Arial";
            wSign = c->TextExtent("\xE2\x89\xA5").cx;
            c->Font.Name = os->fontname();
        }
        const int width = wBefore + wSign + wAfter;
        const int left = right ? x - width : x, top = y - h / 2;
        if (draw) {
            if (!before.empty()) c->TextOut(left, top, before);
            if (at != std::string::npos) {
                c->Font.Name = "Arial";
                c->TextOut(left + wBefore, top, "\xE2\x89\xA5");
                c->Font.Name = os->fontname();
                if (!after.empty()) c->TextOut(left + wBefore + wSign, top, after);
            }
        }
        c->Brush.Style = bsSolid;
        return TRect{left, top, left + width, top + h};
    }

    Picture& legend_;
    std::map<std::pair<std::string, bool>, std::unique_ptr<Picture>> alone_;
    double ppmm_;
    TColor ground_;
    double mm_;
};

inline bool overlap(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
