/*
 * Keeps hit records in order in slots, each pairing a raw pointer, through which the code reaches
 * the record, with an optional holder that frees it. The searches and purges look only at the raw
 * pointer, so they treat owned and lent records alike. Both forms of assign empty the list first
 * and then go through append, which either moves slots across or fills new owned records by
 * Thitrec::assign.
 */
#include "r_hitList.h"

#include <algorithm>
#include <utility>

// ---- Thitrec ----

void Thitrec::clear() {
    xy.clear();
    allhits.clear();
    closest = 0;
    hittype = 0;
    uid = -1;
    layerIndex = -1;
    obType = 0;
    isNewVertex = false;
    isControl = false;
}

void Thitrec::assign(const Thitrec& source) {
    if (&source == this) return;
    tag = source.tag;
    x = source.x;
    y = source.y;
    u = source.u;
    hittype = source.hittype;
    eventType = source.eventType;
    vertex = source.vertex;
    loop = source.loop;
    index = source.index;
    uid = source.uid;
    layerIndex = source.layerIndex;
    obType = source.obType;
    closest = source.closest;
    isControl = source.isControl;
    isNewVertex = source.isNewVertex;
    xy = source.xy;
    allhits = source.allhits;
}

// Position, index and layer are not compared, so two hits of one kind on different spots of the
// same object count as the same.
bool Thitrec::isSame(const Thitrec& source) const {
    return hittype == source.hittype && uid == source.uid && obType == source.obType;
}

// ---- ThitList ----

namespace {
constexpr int obText = 20;
constexpr int obLine = 2;
constexpr int obPoint = 1;
constexpr int obPolygon = 6;
} // namespace

ThitList::~ThitList() {
    clear();
}

int ThitList::add() {
    auto rec = std::make_unique<Thitrec>();
    // The pointer is taken before the move, which leaves rec null. The record itself stays at its
    // heap address when the vector grows, so pointers from getitem survive later additions.
    Thitrec* p = rec.get();
    a.push_back(Tslot{p, std::move(rec)});
    owns = true;
    return getcount() - 1;
}

// h must not be null, as the searches read through it unchecked, and it must outlive its slot
// here.
int ThitList::add(Thitrec* h) {
    a.push_back(Tslot{h, nullptr});
    return getcount() - 1;
}

// An index out of range is ignored. Erasing frees an owned record and shifts later indices down by
// one.
void ThitList::Delete(int index) {
    if (index < 0 || index >= getcount()) return;
    a.erase(a.begin() + index);
}

void ThitList::clear() {
    a.clear();
    owns = false;
    isAnEnd = false;
}

// The first match wins. A fresh record has uid 0, so searching for 0 finds one not yet filled in.
int ThitList::IndexOf(int uid) const {
    const int n = getcount();
    for (int i = 0; i < n; ++i)
        if (a[i].rec->uid == uid) return i;
    return -1;
}

// Compares the index field stored in the records, not positions in this list.
bool ThitList::inList(int index) const {
    return std::any_of(a.begin(), a.end(), [&](const Tslot& s) { return s.rec->index == index; });
}

bool ThitList::IncludesObType(int obType) const {
    return std::any_of(a.begin(), a.end(), [&](const Tslot& s) { return s.rec->obType == obType; });
}

void ThitList::PurgeAllBut(int obType) {
    // One pass keeping the records in their order: deleting one at a time moved the rest down
    // for each, time growing with the square of the count.
    a.erase(std::remove_if(a.begin(), a.end(), [obType](const Tslot& s) { return s.rec->obType != obType; }),
            a.end());
}

void ThitList::PurgeAllButCommonest() {
    int texts = 0, lines = 0, points = 0, polygons = 0;
    for (const Tslot& s : a) {
        switch (s.rec->obType) {
        case obText:
            ++texts;
            break;
        case obLine:
            ++lines;
            break;
        case obPoint:
            ++points;
            break;
        case obPolygon:
            ++polygons;
            break;
        default:
            break;
        }
    }
    // With 2 texts, 2 lines and 1 point, lines replace texts since 2 >= 2, points fail at 1 >= 2,
    // and lines are kept.
    int kept = obText;
    int most = texts;
    if (lines >= most) kept = obLine, most = lines;
    if (points >= most) kept = obPoint, most = points;
    if (polygons >= most) kept = obPolygon, most = polygons;
    PurgeAllBut(kept);
}

// Moving keeps each record's ownership as it was: an owned record goes on being owned (now by
// this list), a borrowed one stays borrowed, so no record is freed by a list that was only lent it.
void ThitList::append(ThitList& source, bool clearSource) {
    // An empty source leaves this list's flags untouched as well.
    if (source.a.empty()) return;
    if (&source == this) {
        if (clearSource) return; // moving a list into itself changes nothing
        // The count is fixed beforehand because add lengthens the list being walked.
        const int n = getcount();
        for (int i = 0; i < n; ++i) {
            const int k = add();
            a[k].rec->assign(*a[i].rec);
        }
        return;
    }
    if (clearSource) {
        for (Tslot& s : source.a) a.push_back(std::move(s));
    } else {
        for (const Tslot& s : source.a) {
            const int i = add();
            a[i].rec->assign(*s.rec);
        }
    }
    owns = true;
    // Must be read before source.clear() below resets it.
    isAnEnd = source.isAnEnd;
    if (clearSource) {
        source.a.clear();
        source.owns = false;
        source.clear();
    }
}

void ThitList::append(ThitList& source) {
    append(source, false);
}

void ThitList::assign(ThitList& source, bool clearSource) {
    // Without this test, clear would destroy the records about to be copied.
    if (&source == this) return;
    clear();
    append(source, clearSource);
}

void ThitList::assign(ThitList& source) {
    assign(source, false);
}
