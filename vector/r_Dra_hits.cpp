// Hit tests and view tests on the object collection: which objects lie under a point (with the
// part, vertex and kind of each hit), touch a box, a circle, a chain or a polygon, or show in a view.
#include "r_Dra.h"

#include "r_Dra_internal.h"
#include "r_hitList.h"

using namespace r_Dra_internal;

namespace {

const bSet& allHitTypes() {
    static const bSet types = typeSet({1, 2, 6, 20});
    return types;
}

const bSet& edgeTypes() {
    static const bSet types = typeSet({2, 6});
    return types;
}

} // namespace

// ---- point hits ----

bool TgobArray::doHit(ThitList* hits, double x, double y, double snap, bool withInside, bool justOne,
                      const bSet& obTypes) {
    if (!hits) return false;
    hits->clear();
    hittest = 0;
    polyIn = -1;
    TlineMan* lm = lineMan();
    lm->snaptocorners = true;
    const int n = getcount();
    for (int i = 0; i < n; ++i) {
        const Tgob* ob = a[static_cast<size_t>(i)];
        if (!ob || ob->state == 128 || (justOne && hits->getcount() > 0) || !inTypes(obTypes, ob->fobtype))
            continue;
        if (!trig->BoxesIntersect(x - snap, y - snap, x + snap, y + snap, ob->x1, ob->y1, ob->x2, ob->y2))
            continue;
        const bool isText = ob->fobtype == 20;
        if (ob->fobtype == 1 || (isText && !ob->xy.empty() && ob->xy[0].size() == 1)) {
            if (ob->xy.empty() || ob->xy[0].empty()) continue;
            Thitrec* h = hits->getitem(hits->add());
            h->obType = ob->fobtype;
            h->index = i;
            h->uid = static_cast<int>(ob->uid);
            h->vertex = 0;
            h->u = 0;
            h->hittype = 36;
            h->x = ob->xy[0][0].x;
            h->y = ob->xy[0][0].y;
            hittest |= h->hittype;
            continue;
        }
        bool touched = false;
        for (int part = 0; part < static_cast<int>(ob->xy.size()); ++part) {
            const Txyvalues& chain = ob->xy[static_cast<size_t>(part)];
            int vertex = 0;
            double u = 0;
            if (!lm->PointOnLine(x, y, snap, chain, vertex, u)) continue;
            touched = true;
            // A text laid along a chain answers only at its vertices, unless it is laid letter by
            // letter along the whole chain (justification 32).
            if (isText && u != 0 && ob->fHjustify != 32) break;
            Thitrec* h = hits->getitem(hits->add());
            h->vertex = vertex;
            h->u = u;
            h->loop = part;
            h->index = i;
            h->uid = static_cast<int>(ob->uid);
            h->obType = ob->fobtype;
            h->x = lm->fxc;
            h->y = lm->fyc;
            if (u != 0) {
                h->hittype = 2;
            } else {
                h->hittype = 6;
                if (vertex == 0) {
                    h->hittype += 8;
                    hits->isAnEnd = true;
                }
                if (vertex == static_cast<int>(chain.size()) - 1) {
                    h->hittype += 16;
                    hits->isAnEnd = true;
                }
                if (vertex >= 0 && vertex < static_cast<int>(chain.size())) {
                    h->x = chain[static_cast<size_t>(vertex)].x;
                    h->y = chain[static_cast<size_t>(vertex)].y;
                }
            }
            if (isText) h->hittype += 64;
            hittest |= h->hittype;
            break;
        }
        if (!touched && ob->fobtype == 6 && lm->inPolygon(x, y, ob->xy)) {
            polyIn = i;
            if (withInside) {
                Thitrec* h = hits->getitem(hits->add());
                h->obType = ob->fobtype;
                h->index = i;
                h->uid = static_cast<int>(ob->uid);
                h->hittype = 1;
                hittest |= 1;
            }
        }
    }
    for (int k = 0; k < hits->getcount(); ++k) hits->getitem(k)->tag = reinterpret_cast<intptr_t>(this);
    return hits->getcount() > 0;
}

bool TgobArray::hit(double x, double y, double snap, const bSet& obTypes) {
    return doHit(fhits.get(), x, y, snap, true, false, obTypes);
}

bool TgobArray::hit(double x, double y, double snap) {
    return hit(x, y, snap, allHitTypes());
}

int TgobArray::hitOne(double x, double y, double snap) {
    return doHit(fhits.get(), x, y, snap, true, true, allHitTypes()) ? fhits->getitem(0)->index : -1;
}

int TgobArray::hitPoly(double x, double y) {
    static const bSet polygons = typeSet({6});
    return doHit(fhits.get(), x, y, 0, true, true, polygons) ? fhits->getitem(0)->index : -1;
}

int TgobArray::hitPolyOuterLoop(double x, double y) {
    for (int i = 0; i < getcount(); ++i) {
        const Tgob* ob = getItem(i);
        if (!ob || ob->fobtype != 6 || ob->xy.empty()) continue;
        if (trig->inBox(x, y, ob->x1, ob->y1, ob->x2, ob->y2) && lineMan()->inLoop(x, y, ob->xy[0])) return i;
    }
    return -1;
}

bool TgobArray::hitEdge(double x, double y, double snap) {
    return doHit(fhits.get(), x, y, snap, false, false, edgeTypes());
}

bool TgobArray::hitEdge(double x, double y, double snap, bool justOne) {
    static const bSet types = typeSet({1, 2, 6});
    return doHit(fhits.get(), x, y, snap, false, justOne, types);
}

bool TgobArray::hitEdge(ThitList* hits, double x, double y, double snap) {
    return doHit(hits, x, y, snap, false, false, edgeTypes());
}

bool TgobArray::hitEdge(ThitList* hits, double x, double y, double snap, const bSet& obTypes) {
    return doHit(hits, x, y, snap, false, false, obTypes);
}

// ---- area hits ----

template <class Test> bool TgobArray::areaHit(const bSet& obTypes, bool refreshBounds, Test test) {
    fhits->clear();
    for (int i = 0; i < getcount(); ++i) {
        Tgob* ob = getItem(i);
        if (!ob || ob->state == 128 || !inTypes(obTypes, ob->fobtype)) continue;
        if (refreshBounds) ob->updateBounds();
        // A text is tested as its anchor point; the zero shape box makes the geometry service
        // skip its own box test, done here already.
        if (!test(*ob, ob->fobtype == 20 ? 1 : ob->fobtype)) continue;
        Thitrec* h = fhits->getitem(fhits->add());
        h->index = i;
        h->obType = ob->fobtype;
    }
    return fhits->getcount() > 0;
}

bool TgobArray::BoxHit(double x1, double y1, double x2, double y2, const bSet& obTypes) {
    trig->order(x1, x2);
    trig->order(y1, y2);
    return areaHit(obTypes, false, [&](const Tgob& ob, int kind) {
        return trig->BoxesIntersect(x1, y1, x2, y2, ob.x1, ob.y1, ob.x2, ob.y2) &&
               lineMan()->BoxHit(ob.xy, kind, 0, 0, 0, 0, x1, y1, x2, y2);
    });
}

bool TgobArray::BoxHit(double x1, double y1, double x2, double y2) {
    return BoxHit(x1, y1, x2, y2, allHitTypes());
}

bool TgobArray::CircleHit(double x, double y, double radius, const bSet& obTypes) {
    return areaHit(obTypes, false, [&](const Tgob& ob, int kind) {
        return trig->BoxesIntersect(x - radius, y - radius, x + radius, y + radius, ob.x1, ob.y1, ob.x2,
                                    ob.y2) &&
               lineMan()->CircleHit(ob.xy, kind, 0, 0, 0, 0, x, y, radius);
    });
}

bool TgobArray::CircleHit(double x, double y, double radius) {
    return CircleHit(x, y, radius, allHitTypes());
}

bool TgobArray::LineHit(const Txyvalues& linexy, double snap, const bSet& obTypes) {
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    lineMan()->bounds(bx1, by1, bx2, by2, linexy);
    return areaHit(obTypes, true, [&](const Tgob& ob, int kind) {
        return trig->BoxesIntersect(bx1 - snap, by1 - snap, bx2 + snap, by2 + snap, ob.x1, ob.y1, ob.x2,
                                    ob.y2) &&
               lineMan()->LineHit(ob.xy, kind, 0, 0, 0, 0, linexy, snap);
    });
}

bool TgobArray::LineHit(const Txyvalues& linexy, double snap) {
    return LineHit(linexy, snap, allHitTypes());
}

bool TgobArray::PolyHit(const TpolyXyValues& poly, const bSet& obTypes) {
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    lineMan()->bounds(bx1, by1, bx2, by2, poly);
    return areaHit(obTypes, false, [&](const Tgob& ob, int kind) {
        return trig->BoxesIntersect(bx1, by1, bx2, by2, ob.x1, ob.y1, ob.x2, ob.y2) &&
               lineMan()->PolyHit(ob.xy, kind, 0, 0, 0, 0, poly);
    });
}

bool TgobArray::PolyHit(const TpolyXyValues& poly) {
    return PolyHit(poly, allHitTypes());
}

bool TgobArray::PolyHit(const Txyvalues& poly, const bSet& obTypes) {
    return PolyHit(TpolyXyValues{poly}, obTypes);
}

bool TgobArray::PolyHit(const Txyvalues& poly) {
    return PolyHit(TpolyXyValues{poly}, allHitTypes());
}

// ---- view tests ----

bool TgobArray::inView(int index, double x1, double y1, double x2, double y2) {
    const Tgob* ob = getItem(index);
    if (!ob || ob->state == 128) return false;
    return trig->BoxesIntersect(ob->x1, ob->y1, ob->x2, ob->y2, x1, y1, x2, y2);
}

bool TgobArray::inView(int index, Tview* view) {
    if (!view) return false;
    return inView(index, view->leftx(), view->bottomy(), view->rightx(), view->topy());
}
