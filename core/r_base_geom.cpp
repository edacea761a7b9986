// The helper objects: shared geometry arrays (Tutil), plane geometry with tolerance (Ttrig) and
// random streams (Trandom).
#include "r_base.h"

#include "r_geomBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ==== helper objects: Tutil, Ttrig, Trandom ====

Tutil* util = nullptr;
Ttrig* trig = nullptr;

namespace {

// The long double digits let arcTan round the value to a double just once, where it is returned.
constexpr long double halfPiExt = 1.570796326794896619231321691640L;

// An index of -1, which the searches give for "not found", fails here, so it can be passed on to
// Delete or swap without changing the list.
bool inRange(int index, int count) {
    return index >= 0 && index < count;
}

// Elements behind the index move down by one, so a loop that deletes several indexes has to run
// from the highest to the lowest.
template <class T> void deleteAt(std::vector<T>& list, int index) {
    if (inRange(index, static_cast<int>(list.size()))) list.erase(list.begin() + index);
}

// The value comes in by value, so it may be a copy of an element of this same list. The index is
// clamped to 0..size: with three elements, -4 inserts at the front and 9 appends.
template <class T> void insertAt(std::vector<T>& list, int index, T value) {
    list.insert(list.begin() + std::clamp(index, 0, static_cast<int>(list.size())), std::move(value));
}

template <class T> void swapAt(std::vector<T>& list, int a, int b) {
    const int n = static_cast<int>(list.size());
    if (inRange(a, n) && inRange(b, n)) std::swap(list[a], list[b]);
}

// An empty list gives -1. The insert methods rely on this: a prior of -1 is then already "at the
// end" and they take the appending branch.
template <class T> int lastIndex(const std::vector<T>& list) {
    return static_cast<int>(list.size()) - 1;
}

// The first element that a new value must precede: in ascending order the first greater one, in
// descending order the first smaller one; -1 when none.
template <class T, class Key>
int sortedStop(const std::vector<T>& list, double value, bool lowestFirst, Key key) {
    // An equal element does not stop the scan, so a new value lands behind its equals: 3 into 1,
    // 3, 3, 5 in ascending order stops at index 3. The scan is linear and expects a list already
    // sorted in the same direction.
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        const double k = key(list[i]);
        if (lowestFirst ? k > value : k < value) return i;
    }
    return -1;
}

// Joins two runs that may share an end point. If the first source element, in the order it is
// read, equals the last one of the list, it is left out: 1, 2, 3 joined with 3, 4 gives 1, 2, 3,
// 4, and so does joining with 4, 3 when reverse is set.
template <class T>
std::vector<T>& appendJoined(std::vector<T>& list, const std::vector<T>& source, bool reverse) {
    if (source.empty()) return list;
    // A list appended to itself is read from a copy, so that the elements read do not depend on
    // the vector being grown. The copy is another object, so the recursion goes one level deep.
    if (&source == &list) {
        const std::vector<T> copy = source;
        return appendJoined(list, copy, reverse);
    }
    const int n = static_cast<int>(source.size());
    // This is the number of elements to skip, 1 or 0. It counts in reading order, which is why the
    // loop below starts at it for both directions and converts k to n - 1 - k when reversed.
    const int from = !list.empty() && list.back() == (reverse ? source[n - 1] : source[0]) ? 1 : 0;
    list.reserve(list.size() + static_cast<size_t>(n - from));
    for (int k = from; k < n; ++k) list.push_back(reverse ? source[n - 1 - k] : source[k]);
    return list;
}

} // namespace

// ---- Tutil ----

void Tutil::clear(TiList& list) {
    list.clear();
}
void Tutil::clear(TcList& list) {
    list.clear();
}
void Tutil::clear(Tdlist& list) {
    list.clear();
}
void Tutil::clear(Txyvalues& list) {
    list.clear();
}
void Tutil::clear(Txyzvalues& list) {
    list.clear();
}
void Tutil::clear(Tpoints& list) {
    list.clear();
}
void Tutil::clear(TpolyIlist& list) {
    list.clear();
}
void Tutil::clear(TpolyDlist& list) {
    list.clear();
}
void Tutil::clear(TpolyPoints& list) {
    list.clear();
}
void Tutil::clear(TpolyXyValues& list) {
    list.clear();
}
void Tutil::clear(TpolyPolyXYvalues& list) {
    list.clear();
}
void Tutil::clear(TpolyXyzValues& list) {
    list.clear();
}

// Vector assignment copies nested arrays one by one and leaves a self-copy unchanged.
void Tutil::copy(const TiList& source, TiList& target) {
    target = source;
}
void Tutil::copy(const TcList& source, TcList& target) {
    target = source;
}
void Tutil::copy(const Tdlist& source, Tdlist& target) {
    target = source;
}
void Tutil::copy(const Tpoints& source, Tpoints& target) {
    target = source;
}
void Tutil::copy(const Txyvalues& source, Txyvalues& target) {
    target = source;
}
void Tutil::copy(const Txyzvalues& source, Txyzvalues& target) {
    target = source;
}
void Tutil::copy(const TpolyXyValues& source, TpolyXyValues& target) {
    target = source;
}
void Tutil::copy(const TpolyPolyXYvalues& source, TpolyPolyXYvalues& target) {
    target = source;
}
void Tutil::copy(const TpolyXyzValues& source, TpolyXyzValues& target) {
    target = source;
}
void Tutil::copy(const TpolyIlist& source, TpolyIlist& target) {
    target = source;
}

// An index outside the list is ignored without notice; this holds for all the Delete overloads, as
// they share deleteAt.
void Tutil::Delete(TiList& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Tdlist& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Tpoints& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Txyvalues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Txyzvalues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyXyValues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyPolyXYvalues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyPoints& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyIlist& list, int index) {
    deleteAt(list, index);
}

// A prior below -1 is taken as -1 (insert at the front).
void Tutil::insert(Tpoints& list, int prior, int x, int y) {
    // At the end of the list the point goes through add, which drops it when allowduplicates is
    // off and it equals the last point. An insertion further forward makes no such check: with
    // (0,0), (5,5) and duplicates off, (5,5) after prior 1 is dropped, but after prior 0 it is
    // inserted.
    if (prior >= lastIndex(list))
        add(list, x, y);
    else
        insertAt(list, prior + 1, TPoint{x, y});
}

void Tutil::insert(Txyvalues& list, int prior, double x, double y) {
    if (prior >= lastIndex(list))
        add(list, x, y);
    else
        insertAt(list, prior + 1, xyrec{x, y});
}

void Tutil::insert(Txyzvalues& list, int prior, double x, double y, double z) {
    if (prior >= lastIndex(list))
        add(list, x, y, z);
    else
        insertAt(list, prior + 1, xyzrec{x, y, z});
}

void Tutil::insert(TpolyXyValues& list, int prior, const Txyvalues& xy) {
    // Both branches store a copy made before the list changes, so xy may itself be an element of
    // this list.
    if (prior >= lastIndex(list))
        add(list, xy);
    else
        insertAt(list, prior + 1, Txyvalues(xy));
}

void Tutil::insert(TiList& list, int prior, int value) {
    // Plain numbers are pushed directly, since the number lists have no duplicate rule in add.
    if (prior >= lastIndex(list))
        list.push_back(value);
    else
        insertAt(list, prior + 1, value);
}

void Tutil::insert(Tdlist& list, int prior, double value) {
    if (prior >= lastIndex(list))
        list.push_back(value);
    else
        insertAt(list, prior + 1, value);
}

int Tutil::add(TiList& list, int value) {
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::add(TcList& list, uint32_t value) {
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::add(Tdlist& list, double value) {
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::add(Txyvalues& list, double x, double y) {
    // With allowduplicates off, a point is compared with the last one only, and exactly. The index
    // of that last point is returned, so the caller gets a usable index whether or not anything
    // was added.
    if (!allowduplicates && !list.empty() && list.back().x == x && list.back().y == y) return lastIndex(list);
    list.push_back(xyrec{x, y});
    return lastIndex(list);
}

int Tutil::add(Txyvalues& list, double x, double y, double tolerance) {
    // Each axis is compared on its own, so the tolerance describes a square, not a circle: with
    // tolerance 1, offsets of 0.9 and 0.9 count as the same point. The test is strict, so a
    // tolerance of 0 adds even an identical point.
    if (!allowduplicates && !list.empty() && std::fabs(x - list.back().x) < tolerance &&
        std::fabs(y - list.back().y) < tolerance)
        return lastIndex(list);
    list.push_back(xyrec{x, y});
    return lastIndex(list);
}

int Tutil::add(Txyvalues& list, const xyrec& xy) {
    return add(list, xy.x, xy.y);
}

int Tutil::add(Txyzvalues& list, double x, double y, double z) {
    // All three coordinates must agree, so a point above the last one, with the same x and y but
    // another z, is kept.
    if (!allowduplicates && !list.empty() && list.back() == xyzrec{x, y, z}) return lastIndex(list);
    list.push_back(xyzrec{x, y, z});
    return lastIndex(list);
}

int Tutil::add(Tpoints& list, int x, int y) {
    if (!allowduplicates && !list.empty() && list.back() == TPoint{x, y}) return lastIndex(list);
    list.push_back(TPoint{x, y});
    return lastIndex(list);
}

int Tutil::add(TpolyIlist& list, const TiList& value) {
    list.push_back(TiList(value));
    return lastIndex(list);
}

void Tutil::add(TpolyPoints& list, const Tpoints& xy, bool reverse) {
    // The reversal works on a copy; the caller's list keeps its order.
    Tpoints item(xy);
    if (reverse) std::reverse(item.begin(), item.end());
    list.push_back(std::move(item));
}

int Tutil::add(TpolyXyValues& list, const Txyvalues& xy) {
    list.push_back(Txyvalues(xy));
    return lastIndex(list);
}

void Tutil::add(TpolyXyValues& list, const Txyvalues& xy, bool reverse) {
    Txyvalues item(xy);
    if (reverse) std::reverse(item.begin(), item.end());
    list.push_back(std::move(item));
}

void Tutil::add(TpolyXyValues& list, int index, double x, double y) {
    // A negative index is ignored, while one past the end makes the list grow with empty lines up
    // to it: with one line present, index 3 gives four lines, of which 1 and 2 are empty.
    if (index < 0) return;
    if (static_cast<int>(list.size()) < index + 1) list.resize(static_cast<size_t>(index) + 1);
    add(list[index], x, y);
}

void Tutil::add(TpolyXyValues& list, const TpolyXyValues& xy) {
    const TpolyXyValues items(xy); // xy may be list itself
    list.insert(list.end(), items.begin(), items.end());
}

void Tutil::add(TpolyPolyXYvalues& list, const TpolyXyValues& xy) {
    list.push_back(TpolyXyValues(xy));
}

void Tutil::add(TpolyXyzValues& list, const Txyzvalues& xyz) {
    list.push_back(Txyzvalues(xyz));
}

// The parameter allowduplicates hides the member of the same name, so this call does not depend on
// the setting of the object.
int Tutil::addSorted(Tdlist& list, double value, bool lowestFirst, bool allowduplicates) {
    // The empty list is dealt with first because the duplicate test further down reads
    // list.back(), which needs at least one element.
    if (list.empty()) {
        list.push_back(value);
        return 0;
    }
    const int i = sortedStop(list, value, lowestFirst, [](double v) { return v; });
    if (i >= 0) {
        // The stop lies behind any equal values, so an equal one can be found directly before it.
        // For 3 into 1, 3, 5 the stop is 2 and element 1 holds the 3: nothing is inserted and the
        // stop position is the result.
        if (!allowduplicates && i > 0 && list[i - 1] == value) return i;
        insertAt(list, i, value);
        return i;
    }
    // No element has to come after the value, so in a sorted list an equal one can only be the
    // last.
    if (!allowduplicates && list.back() == value) return lastIndex(list);
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::addSorted(Tdlist& list, double value, bool lowestFirst) {
    return addSorted(list, value, lowestFirst, true);
}

int Tutil::addSorted(TiList& list, int value, bool lowestFirst) {
    // A 32-bit integer fits a double exactly, so the shared comparison on doubles loses nothing
    // here.
    const int i = sortedStop(list, value, lowestFirst, [](int v) { return static_cast<double>(v); });
    if (i >= 0) {
        insertAt(list, i, value);
        return i;
    }
    list.push_back(value);
    return lastIndex(list);
}

// A value already present is not added again; its first index is the result.
int Tutil::addSorted(TiList& list, int value, bool lowestFirst, bool allowduplicates) {
    // The whole list is searched, so this check does not depend on the list being sorted.
    if (!allowduplicates) {
        const int found = indexOf(list, value);
        if (found >= 0) return found;
    }
    return addSorted(list, value, lowestFirst);
}

int Tutil::addSorted(Txyzvalues& xyu, double x, double y, double u) {
    // The list is kept ascending on z, the coordinate that holds u here; x and y play no part in
    // the order.
    const int i = sortedStop(xyu, u, true, [](const xyzrec& p) { return p.z; });
    if (i < 0) return add(xyu, x, y, u);
    if (i > 0 && xyu[i - 1].z == u) return i;
    insertAt(xyu, i, xyzrec{x, y, u});
    return i;
}

int Tutil::addSorted(Txyvalues& xu, double x, double u, bool lowestfirst, bool allowduplicates) {
    // add follows the member allowduplicates, so the member takes the parameter's value for the
    // length of this call and is put back before returning. A new return path in between would
    // have to restore it too, or later calls of add would follow the wrong setting.
    const bool kept = this->allowduplicates;
    this->allowduplicates = allowduplicates;
    int result;
    // The sort key u is stored in y. With u values 1, 2, 4 in ascending order, a new u of 3 stops
    // at index 2 and is inserted before the 4.
    const int i = xu.empty() ? -1 : sortedStop(xu, u, lowestfirst, [](const xyrec& p) { return p.y; });
    if (i < 0)
        result = add(xu, x, u);
    else if (i > 0 && xu[i - 1].y == u && !allowduplicates)
        result = i;
    else {
        insertAt(xu, i, xyrec{x, u});
        result = i;
    }
    this->allowduplicates = kept;
    return result;
}

int Tutil::addSorted(Txyvalues& xu, double x, double u, bool allowduplicates) {
    // The bool of this overload is allowduplicates, not the direction; the order is ascending.
    return addSorted(xu, x, u, true, allowduplicates);
}

int Tutil::addSorted(Txyvalues& xu, double x, double u) {
    // Without flags, duplicates are refused, whereas the overload for a plain list of doubles
    // without that flag accepts them.
    return addSorted(xu, x, u, true, false);
}

int Tutil::addSorted(Tpoints& pt, int x, int y) {
    // The order is by X alone. Points with the same X stay in the order in which they were added,
    // whatever their Y.
    const int i = sortedStop(pt, x, true, [](const TPoint& p) { return static_cast<double>(p.X); });
    if (i < 0) return add(pt, x, y);
    insertAt(pt, i, TPoint{x, y});
    return i;
}

bool Tutil::inList(const TiList& list, int value) const {
    return indexOf(list, value) >= 0;
}

bool Tutil::inList(const Tdlist& list, double value) const {
    return indexOf(list, value) >= 0;
}

bool Tutil::inList(const Tdlist& list, double value, double tolerance) const {
    // The limit is inclusive, so a tolerance of 0 still finds an exactly equal value.
    return std::any_of(list.begin(), list.end(), [&](double v) { return std::fabs(v - value) <= tolerance; });
}

bool Tutil::inList(const Txyvalues& list, double x, double y) const {
    return indexOf(list, x, y) >= 0;
}

bool Tutil::inList(const Txyvalues& list, double x, double y, double snap) const {
    return indexOf(list, x, y, snap) >= 0;
}

namespace {

// The search behind the indexOf overloads: it runs from the front, stops at the first element that
// satisfies pred and gives -1 when none does.
template <class T, class Pred> int firstIndex(const std::vector<T>& list, Pred pred) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i)
        if (pred(list[i])) return i;
    return -1;
}

} // namespace

int Tutil::indexOf(const TiList& list, int value) const {
    return firstIndex(list, [&](int v) { return v == value; });
}

int Tutil::indexOf(const TcList& list, uint32_t value) const {
    return firstIndex(list, [&](uint32_t v) { return v == value; });
}

int Tutil::indexOf(const Tdlist& list, double value) const {
    // The comparison is exact; for values that come out of a calculation, inList with a tolerance
    // is the one that allows for rounding.
    return firstIndex(list, [&](double v) { return v == value; });
}

int Tutil::indexOf(const Tpoints& list, int x, int y) const {
    return firstIndex(list, [&](const TPoint& p) { return p.X == x && p.Y == y; });
}

int Tutil::indexOf(const Tpoints& list, int x) const {
    return firstIndex(list, [&](const TPoint& p) { return p.X == x; });
}

int Tutil::indexOf(const Txyvalues& list, const xyrec& value) const {
    return indexOf(list, value.x, value.y);
}

int Tutil::indexOf(const Txyvalues& list, double x, double y) const {
    return firstIndex(list, [&](const xyrec& p) { return p.x == x && p.y == y; });
}

int Tutil::indexOf(const Txyvalues& list, double x, double y, double snap) const {
    // The result is the first point within snap on both axes, not the nearest. With snap 1 and the
    // points (0,0), (1,0), a search for (1,0) gives index 0.
    return firstIndex(
        list, [&](const xyrec& p) { return std::fabs(p.x - x) <= snap && std::fabs(p.y - y) <= snap; });
}

int Tutil::indexOf(const Txyzvalues& list, double x, double y, double z) const {
    return firstIndex(list, [&](const xyzrec& p) { return p.x == x && p.y == y && p.z == z; });
}

int Tutil::indexOf(const Txyzvalues& list, double x, double y, double z, double xysnap) const {
    return firstIndex(list, [&](const xyzrec& p) {
        // The snap covers x and y alone; z has to match exactly.
        return std::fabs(p.x - x) <= xysnap && std::fabs(p.y - y) <= xysnap && p.z == z;
    });
}

int Tutil::indexOf(const TpolyIlist& list, const TiList& value) const {
    return firstIndex(list, [&](const TiList& v) { return v == value; });
}

int Tutil::count(const TiList& list) const {
    return static_cast<int>(list.size());
}
int Tutil::count(const Txyvalues& list) const {
    return static_cast<int>(list.size());
}
int Tutil::count(const TpolyXyValues& list) const {
    return static_cast<int>(list.size());
}

int Tutil::count(int index, const TpolyXyValues& list) const {
    // An index outside the list counts as a line without points, so callers may ask without
    // checking the index first.
    return inRange(index, count(list)) ? static_cast<int>(list[index].size()) : 0;
}

void Tutil::reverse(TiList& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Tdlist& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Tpoints& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Txyvalues& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Txyzvalues& list) {
    std::reverse(list.begin(), list.end());
}

Txyvalues& Tutil::append(Txyvalues& list, const Txyvalues& source, bool reverse) {
    // The result is a reference to list itself, not a copy, so calls can be chained.
    return appendJoined(list, source, reverse);
}

Tpoints& Tutil::append(Tpoints& list, const Tpoints& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

Tdlist& Tutil::append(Tdlist& list, const Tdlist& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

TiList& Tutil::append(TiList& list, const TiList& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

void Tutil::append(Txyvalues& list, const Txyvalues& source) {
    appendJoined(list, source, false);
}

void Tutil::append(std::string& commaStr, const std::string& item) {
    // An item holding a comma is put in quotes so that it stays one item in the joined text:
    // adding a,b to x gives x,"a,b".
    const std::string quoted = item.find(',') != std::string::npos ? "\"" + item + "\"" : item;
    if (commaStr.empty())
        commaStr = quoted;
    else
        commaStr += "," + quoted;
}

bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b) const {
    bool reverse = false;
    return duplicate(a, b, reverse);
}

// Tells whether two lines have the same points in the same or the opposite order, compared
// exactly. A line that reads the same both ways is reported with reverse false, since the forward
// comparison comes first; two empty lines are duplicates.
bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const {
    reverse = false;
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    // This form of std::equal takes no end for the second range, so it depends on the size check
    // above to stay within b.
    if (!std::equal(a.begin(), a.end(), b.rbegin())) return false;
    reverse = true;
    return true;
}

void Tutil::swap(int& a, int& b) {
    std::swap(a, b);
}
void Tutil::swap(double& a, double& b) {
    std::swap(a, b);
}
void Tutil::swap(TiList& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(Tdlist& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(Txyvalues& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(Txyzvalues& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(TpolyIlist& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(TpolyXyValues& list, int a, int b) {
    swapAt(list, a, b);
}

// ---- Ttrig ----

namespace {

// The cross value of (x, y) against the directed line (x1, y1)-(x2, y2), rounded to a double:
// above 0 left of the direction of travel, below 0 right of it.
double crossValue(double x, double y, double x1, double y1, double x2, double y2) {
    // For the line (0,0)-(10,0) and the point (5,2) this is 2 * 10 - 5 * 0 = 20, so the point is
    // on the left. A line of zero length gives 0, as if the point were on it.
    const double c = (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1);
    return c;
}

// Reduces the cross value to its sign, 1, 0 or -1, so that the sides of several edges can be
// compared with each other. There is no tolerance around 0.
int Orientation(double x, double y, double x1, double y1, double x2, double y2) {
    const double c = crossValue(x, y, x1, y1, x2, y2);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

void insertAscending(Tdlist& heights, double h) {
    // Equal heights are kept side by side; InOrOnTriangle reads the lowest and highest from the
    // two ends, so the order must hold after each insertion.
    heights.insert(std::upper_bound(heights.begin(), heights.end(), h), h);
}

// One edge against the vertical line through (x, y): true when the point lies on the edge;
// otherwise a crossing height may be added to heights.
bool testX(double x, double y, double ax, double ay, double bx, double by, Tdlist& heights) {
    // The end points are tested first, so the branches below need not treat them, and an edge of
    // zero length can be dropped on the next line before it leads to a division by zero.
    if ((x == ax && y == ay) || (x == bx && y == by)) return true;
    if (ax == bx && ay == by) return false;
    // A vertical edge has no single crossing height, so it adds none; it can only report that the
    // point lies on it. Here ay and by differ, as the zero-length case has already left.
    if (ax == bx) {
        if (x != ax) return false;
        const double t = (y - ay) / (by - ay);
        return t > 0 && t < 1;
    }
    const double t = (x - ax) / (bx - ax);
    // Both ends are included, so a line through a corner is counted for each sloping edge that
    // meets there.
    if (t < 0 || t > 1) return false;
    // For the edge (0,0)-(10,20) and x = 5, t is 0.5 and the crossing height 10.
    const double h = ay + (by - ay) * t;
    if (h == y) return true;
    insertAscending(heights, h);
    return false;
}

// Relative closeness shared by greaterEqual, lesserEqual, greater and lesser.
bool relativelyEqual(double a, double b) {
    // The margin is a 1e-12 part of the smaller magnitude, but at least 1e-12. Around 1000000 it
    // is 0.000001; near zero the fixed floor takes over, where a purely relative margin would
    // shrink to nothing.
    const double e = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= e;
}

// Sums of squares and their root in extended precision, rounded once at the end.
double rootOfSquares(long double dx, long double dy, long double dz = 0) {
    return static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

} // namespace

double Ttrig::arcTan(double opposite, double adjacent) const {
    // With adjacent 0 the result is plus or minus half pi, and plus also when both are 0, where
    // atan2 would give 0. In the other cases atan2 uses both signs, so the full circle is covered.
    if (adjacent == 0)
        return opposite >= 0 ? static_cast<double>(halfPiExt) : -static_cast<double>(halfPiExt);
    return std::atan2(opposite, adjacent);
}

void Ttrig::sinCos(double angle, double& sinA, double& cosA) const {
    ::sinCos(angle, sinA, cosA);
}

long double Ttrig::ArcCos(long double X) const {
    return ::ArcCos(X);
}

long double Ttrig::ArcSin(long double X) const {
    return ::ArcSin(X);
}

double Ttrig::Tan(double angle) const {
    return std::tan(angle);
}

double Ttrig::in2pi(double value) const {
    return ::in2pi(value);
}

double Ttrig::inPi(double value) const {
    return ::inpi(value);
}

double Ttrig::changeOfDirection(double x1, double y1, double x2, double y2, double x3, double y3) const {
    // The x difference is passed as the opposite side, so directions are measured from the y axis,
    // clockwise. From (0,0) over (0,1) to (1,1) d1 is 0 and d2 half pi: a turn to the right is
    // positive.
    const double d1 = arcTan(x2 - x1, y2 - y1);
    const double d2 = arcTan(x3 - x2, y3 - y2);
    return inPi(d2 - d1);
}

double Ttrig::AngleFromKnownSides(double a, double b, double c) const {
    if (a >= b + c) return 0;
    const long double la = a, lb = b, lc = c;
    // The cosine rule for the angle opposite side a: with a = 5, b = 3 and c = 4 the fraction is
    // (9 + 16 - 25) / 24 = 0, a right angle.
    return static_cast<double>(ArcCos((lb * lb + lc * lc - la * la) / (2 * lb * lc)));
}

double Ttrig::AngleBetweenLines(double x1, double y1, double x2, double y2, double x3, double y3) const {
    // The angle is the one at the second point: the distance between the outer points goes in
    // first, as the side opposite to it.
    return AngleFromKnownSides(getdistance(x1, y1, x3, y3), getdistance(x1, y1, x2, y2),
                               getdistance(x2, y2, x3, y3));
}

double Ttrig::AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                                double y3, double z3) const {
    return AngleFromKnownSides(getdistance(x1, y1, z1, x3, y3, z3), getdistance(x1, y1, z1, x2, y2, z2),
                               getdistance(x2, y2, z2, x3, y3, z3));
}

bool Ttrig::equal(double a, double b, double snap) const {
    // The limit is inclusive, so a snap of 0 asks for exact equality.
    return std::fabs(a - b) <= snap;
}
bool Ttrig::equal(double a, double b) const {
    return std::fabs(a - b) <= equality;
}
bool Ttrig::equal(const xyrec& a, const xyrec& b) const {
    return equal(a.x, b.x) && equal(a.y, b.y);
}

bool Ttrig::greaterEqual(double a, double b) const {
    return a > b || relativelyEqual(a, b);
}
bool Ttrig::lesserEqual(double a, double b) const {
    return a < b || relativelyEqual(a, b);
}
bool Ttrig::greater(double a, double b) const {
    // Values that are relatively equal count as neither greater nor lesser, so greater is the
    // opposite of lesserEqual and the two cannot both hold for a pair.
    return a > b && !relativelyEqual(a, b);
}
bool Ttrig::lesser(double a, double b) const {
    return a < b && !relativelyEqual(a, b);
}

bool Ttrig::lessthan(double v, double v1, double v2) const {
    // v must lie below both values; v1 and v2 are not the limits of a range.
    return v < v1 && v < v2;
}
bool Ttrig::lessthan(double v, double v1, double v2, double v3) const {
    return v < v1 && v < v2 && v < v3;
}
bool Ttrig::morethan(double v, double v1, double v2) const {
    return v > v1 && v > v2;
}
bool Ttrig::morethan(double v, double v1, double v2, double v3) const {
    return v > v1 && v > v2 && v > v3;
}

double Ttrig::greatest(double a, double b) const {
    return b > a ? b : a;
}
double Ttrig::greatest(double a, double b, double c) const {
    return greatest(greatest(a, b), c);
}
double Ttrig::greatest(double a, double b, double c, double d) const {
    return greatest(greatest(a, b, c), d);
}
double Ttrig::least(double a, double b) const {
    return b < a ? b : a;
}
double Ttrig::least(double a, double b, double c) const {
    return least(least(a, b), c);
}
double Ttrig::least(double a, double b, double c, double d) const {
    return least(least(a, b, c), d);
}

void Ttrig::order(double& min, double& max) const {
    if (min > max) std::swap(min, max);
}

void Ttrig::order(int& min, int& max) const {
    if (min > max) std::swap(min, max);
}

void Ttrig::swap(double& a, double& b) const {
    std::swap(a, b);
}

double Ttrig::getdistance(double x1, double y1, double z1, double x2, double y2, double z2) const {
    // The coordinates are widened before subtracting, so the differences are not rounded to double
    // before they are squared.
    return rootOfSquares(static_cast<long double>(x2) - x1, static_cast<long double>(y2) - y1,
                         static_cast<long double>(z2) - z1);
}

double Ttrig::getdistance(double x, double y) const {
    return rootOfSquares(x, y);
}

// The box test comes first: this runs in the geometry's inner loops.
bool Ttrig::DistanceLessThan(double x1, double y1, double x2, double y2, double& d) const {
    // d is both the limit and the result. Calling this for a series of points with the same d
    // leaves the smallest distance in it: from 5, a point at distance 3 gives true and d = 3,
    // after which one at distance 4 gives false.
    if (x1 < x2 - d || x1 > x2 + d || y1 < y2 - d || y1 > y2 + d) return false;
    const double dist = getdistance(x1, y1, x2, y2);
    // Written as a negation so that a distance that is not a number is refused as well; such
    // coordinates pass the box test, whose comparisons are all false for them.
    if (!(dist < d)) return false;
    d = dist;
    return true;
}

namespace {

// The nearest point of the segment to (x, y) and its position u along it.
void nearestOnSegment(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xn,
                      double& yn) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    // For the segment (0,0)-(10,0) and the point (3,4), u is 30 / 100 = 0.3 and the nearest point
    // (3,0). A segment of zero length takes u = 0, which makes its start the nearest point.
    u = len2 == 0 ? 0 : ((x - x1) * dx + (y - y1) * dy) / len2;
    // The nearest point is held to the ends of the segment but u is not: a u of -0.2 or 1.5 still
    // tells the caller that the point projects beyond an end, and by how much.
    if (u <= 0) {
        xn = x1;
        yn = y1;
    } else if (u >= 1) {
        xn = x2;
        yn = y2;
    } else {
        xn = x1 + dx * u;
        yn = y1 + dy * u;
    }
}

} // namespace

bool Ttrig::DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2, double d) {
    double left = x1, right = x2, bottom = y1, top = y2;
    order(left, right);
    order(bottom, top);
    // Leaving here does not touch u, xc and yc, so they still hold what an earlier call stored.
    // They belong to this segment once the box test has been passed, even if the final result is
    // false.
    if (!inBox(x, y, left - d, bottom - d, right + d, top + d)) return false;
    nearestOnSegment(x, y, x1, y1, x2, y2, u, xc, yc);
    // Both sides are squared, which saves the root.
    return (xc - x) * (xc - x) + (yc - y) * (yc - y) < d * d;
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& pu,
                         double& px, double& py) const {
    nearestOnSegment(x, y, x1, y1, x2, y2, pu, px, py);
    return getdistance(px, py, x, y);
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2) const {
    double pu = 0, px = 0, py = 0;
    return DistanceTo(x, y, x1, y1, x2, y2, pu, px, py);
}

void Ttrig::getCut(double x1, double y1, double x2, double y2, double pu, double& x, double& y) const {
    // pu is the same kind of position as the u of nearestOnSegment: 0.25 on (0,0)-(8,4) gives
    // (2,1). Values outside 0..1 give points on the extension of the line.
    x = x1 + (x2 - x1) * pu;
    y = y1 + pu * (y2 - y1);
}

double Ttrig::DefaultSnap(double x1, double y1, double x2, double y2) const {
    // The larger side of the area counts, so 2000 by 1000 gives 0.02 before rounding to a neat
    // number. The differences carry their sign, so the lower corner has to come first.
    const double extent = std::max(x2 - x1, y2 - y1) / 100000;
    if (units) return units->NeatNumber(extent, 2);
    const Tunits plain; // the series are the same whatever the settings
    return plain.NeatNumber(extent, 2);
}

bool Ttrig::inBox(double x, double y, double x1, double y1, double x2, double y2) const {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

bool Ttrig::BoxesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                           double y4) const {
    // Boxes that merely touch intersect here, but do not overlap in BoxesOverlap: x ranges 0..10
    // and 10..20 show the difference. Both expect the lower corner first.
    return x3 <= x2 && x4 >= x1 && y3 <= y2 && y4 >= y1;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                         double y4) const {
    return x4 > x1 && x3 < x2 && y4 > y1 && y3 < y2;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                         double y4, boxrec& box) const {
    if (!BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return false;
    // The common area runs from the greater of the lower limits to the lesser of the upper ones: x
    // ranges 0..10 and 5..20 give 5..10. When there is no overlap, box is left as it was.
    box.left = greatest(x1, x3);
    box.right = least(x2, x4);
    box.bottom = greatest(y1, y3);
    box.top = least(y2, y4);
    return true;
}

bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                             double y4) const {
    return ExtentsIntersect(x1, y1, x2, y2, x3, y3, x4, y4, 0);
}

bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                             double y4, double snap) const {
    // The corners may come in any order; they are sorted in the parameters, which are copies, so
    // the caller's values stay as they are.
    order(x1, x2);
    order(y1, y2);
    order(x3, x4);
    order(y3, y4);
    // Widening one of the two boxes is enough to bridge a gap of up to snap: 0..10 and 10.5..20
    // intersect with a snap of 0.5.
    return BoxesIntersect(x1 - snap, y1 - snap, x2 + snap, y2 + snap, x3, y3, x4, y4);
}

bool Ttrig::TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3, double x1,
                          double y1, double x2, double y2) const {
    double left = 0, bottom = 0, right = 0, top = 0;
    // The test uses the extent of the triangle, not its shape. For (0,0), (10,0), (0,10) a box of
    // 8..9 on both axes gives true, although it lies beyond the sloping edge.
    triangleExtent(tx1, ty1, tx2, ty2, tx3, ty3, left, bottom, right, top);
    return BoxesIntersect(left, bottom, right, top, x1, y1, x2, y2);
}

bool Ttrig::TriangleInBox(int tx1, int ty1, int tx2, int ty2, int tx3, int ty3, const TRect& box) const {
    // Top is passed as the lower y limit, so the rectangle must have Top no greater than Bottom.
    return TriangleInBox(tx1, ty1, tx2, ty2, tx3, ty3, box.Left, box.Top, box.Right, box.Bottom);
}

void Ttrig::triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3, double& left,
                           double& bottom, double& right, double& top) const {
    left = least(x1, x2, x3);
    right = greatest(x1, x2, x3);
    bottom = least(y1, y2, y3);
    top = greatest(y1, y2, y3);
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2,
                        bool& onTheLine) const {
    const double c = crossValue(x, y, x1, y1, x2, y2);
    // On the line means a cross value of exactly 0, without a tolerance.
    onTheLine = c == 0;
    return c < 0;
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2) const {
    return crossValue(x, y, x1, y1, x2, y2) < 0;
}

bool Ttrig::rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2) const {
    return crossValue(x, y, x1, y1, x2, y2) <= 0;
}

bool Ttrig::pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                            double y3) const {
    const int d1 = Orientation(x, y, x1, y1, x2, y2);
    const int d2 = Orientation(x, y, x2, y2, x3, y3);
    const int d3 = Orientation(x, y, x3, y3, x1, y1);
    // A point inside is on the same side of all three edges, whichever way round the corners are
    // given.
    if (d1 == d2 && d2 == d3) return true;
    // Two zeros mean a corner, where two edge lines meet. A point along one edge has a single zero
    // and is not inside: (5,0) in (0,0), (10,0), (0,10) gives false here, but true in
    // InOrOnTriangle.
    return (d1 == 0) + (d2 == 0) + (d3 == 0) >= 2;
}

bool Ttrig::InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                           double y3) const {
    if (lessthan(x, x1, x2, x3) || morethan(x, x1, x2, x3)) return false;
    if (lessthan(y, y1, y2, y3) || morethan(y, y1, y2, y3)) return false;
    // The three edge tests collect their crossings in this one list. For the triangle (0,0),
    // (10,0), (0,10) and the point (2,3) they add 0 and 8, and the vertical edge adds nothing; 3
    // lies between, so the point is inside.
    Tdlist heights;
    if (testX(x, y, x1, y1, x2, y2, heights)) return true;
    if (testX(x, y, x2, y2, x3, y3, heights)) return true;
    if (testX(x, y, x3, y3, x1, y1, heights)) return true;
    // The vertical line through a corner crosses both edges that meet there, so that corner's
    // height comes twice and the list holds three heights: the triangle spans from the lowest to
    // the highest of them.
    return heights.size() >= 2 && heights.front() < y && y < heights.back();
}

// ---- Trandom ----

Trandom::~Trandom() {
    clear();
}

// Forgets all streams and starts the seeds from 1 again, so the same sequence of calls afterwards
// gives the same numbers. The index and the remembered stream must go along with pt, as they hold
// positions in it.
void Trandom::clear() {
    pt.clear();
    findex.clear();
    findexSize = 0;
    currentId = -1;
    lastIndex = -1;
    defStartSeed = 1;
}

void Trandom::setStartSeed(int value) {
    // This is the seed of the next new stream; streams that already exist keep their own.
    defStartSeed = value;
}

// The cache is consulted only once a stream has been used, so that id -1 on a fresh object is
// looked up like any other id rather than taken for the "none" marker.
int Trandom::getIndex(int id) {
    if (lastIndex >= 0 && id == currentId) return lastIndex;
    const int n = static_cast<int>(pt.size());
    // pt is open to its users: the index is made again when pt's length is not the one it knows,
    // and an entry it names is believed only where pt still says so.
    if (findexSize != n) {
        findex.clear();
        // emplace keeps the entry it already has, so if an id occurs twice in pt, the first one
        // counts, as in the search from the front below.
        for (int i = 0; i < n; ++i) findex.emplace(pt[i].X, i);
        findexSize = n;
    }
    int index = -1;
    if (const auto it = findex.find(id); it != findex.end()) {
        if (pt[it->second].X == id) {
            index = it->second;
        } else {
            for (int i = 0; i < n && index < 0; ++i)
                if (pt[i].X == id) index = i;
        }
    }
    if (index < 0) {
        // An entry holds the id in X and the current seed in Y. On a fresh object the first id
        // used gets seed 1 and the second seed 2, so the numbers of a stream depend on the order
        // in which ids are first used.
        pt.push_back(TPoint{id, defStartSeed});
        index = n;
        // Assignment is needed instead of emplace, because the index may still hold an outdated
        // position for this id, which has to be replaced.
        findex[id] = n;
        // Keeping the known length in step with pt spares the next call from building the index
        // again.
        findexSize = n + 1;
        // The addition is done unsigned, so that it wraps at the largest integer instead of
        // overflowing a signed value.
        defStartSeed = static_cast<int>(static_cast<uint32_t>(defStartSeed) + 1u);
    }
    currentId = id;
    lastIndex = index;
    return index;
}

namespace {

// The stream's seed steps on 32 bits with wrap-around and is stored back before it is used.
uint32_t stepSeed(TPoint& entry) {
    const uint32_t seed = static_cast<uint32_t>(entry.Y) * 134775813u + 1u;
    entry.Y = static_cast<int>(seed);
    return seed;
}

} // namespace

int Trandom::RandomI(int id, int range) {
    // getIndex may append to pt and so move its elements; the reference handed to stepSeed is
    // taken after that. It is not to be kept for a later call.
    const uint32_t seed = stepSeed(pt[getIndex(id)]);
    // The seed is scaled as a fraction of 2^32, giving 0 to range - 1 for a positive range. A
    // first seed of 1 steps to 134775814; with range 100 the product divided by 2^32 is about
    // 3.14, so the result is 3.
    return static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(range)) >> 32);
}

double Trandom::RandomD(int id) {
    const uint32_t seed = stepSeed(pt[getIndex(id)]);
    // Dividing by 2^32 gives a value from 0 up to but not including 1, and is exact because a
    // double holds 32 bits in full. This steps the same seed as RandomI, so mixing the two on one
    // id moves both along.
    return std::ldexp(static_cast<double>(seed), -32);
}

double Trandom::value(int id) {
    return RandomD(id);
}

int Trandom::value(int id, int range) {
    return RandomI(id, range);
}

// ==== end of helper objects ====
