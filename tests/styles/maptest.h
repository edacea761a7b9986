#pragma once
// Shared by the tests of the manager's map drawing: a view on a white 24-bit picture, at 4 pixels
// a millimetre and one world unit a pixel, the world's origin at the picture's bottom-left corner.
#include "linetest.h"

#include <cmath>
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
