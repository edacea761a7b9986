#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

TlineMan* lineman = nullptr;
Tclipper* clipper = nullptr;

namespace {

int unitStarts = 0;

} // namespace

namespace r_Geom_internal {

std::string numberText(double v) {
    std::string s = std::to_string(v);
    return s;
}

} // namespace r_Geom_internal

// ---- TlineMan ----

TlineMan::TlineMan() {
    std::string step = "b1";
    try {
        fhit = std::make_unique<Thitrec>();
        step = "b2";
        polyIntersect = std::make_unique<TpolyIntersect>();
        step = "b3";
        curve = std::make_unique<Tsinuous>();
        if (!clipper) clipper = new Tclipper();
    } catch (const std::exception& e) {
        yo("TlineMan.create " + step + ": " + e.what());
    }
}

TlineMan::~TlineMan() = default;

void TlineMan::debugShow(const std::string& s) const {
    if (debug) yo(s);
}

void TlineMan::debugShow(double a, double b) const {
    if (debug) yo(numberText(a) + "\n" + numberText(b));
}

// ---- unit start and end ----

void r_Geom_initialization() {
    if (unitStarts++ > 0) return;
    lineman = nullptr;
    clipper = nullptr;
}

void r_Geom_finalization() {
    if (unitStarts <= 0 || --unitStarts > 0) return;
    Tclipper* c = clipper;
    clipper = nullptr;
    delete c;
    TlineMan* l = lineman;
    lineman = nullptr;
    delete l;
}
