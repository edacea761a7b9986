#pragma once
// Shared by the tests of the manager's map drawing: a view on a white 24-bit picture, at 4 pixels
// a millimetre and one world unit a pixel, the world's origin at the picture's bottom-left corner.
#include "linetest.h"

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
