// The shared arrays' operations against a model of their rules written apart from the code in
// Python (tools/refdata/arrays.py): random sequences of additions with the duplicate rule,
// insertions, deletions, sorted insertions, joined appends, searches with and without a
// tolerance, reversals, swaps and chain comparisons, replayed here step by step.
#include "r_base.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// An empty text gives no pieces at all, so an empty argument column becomes no numbers and an
// empty state no elements. Otherwise empty pieces are kept: "a;;b" gives three.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        // After a separator at the very end, start equals the length: find then fails and substr
        // returns "", so "a;" gives "a" and "".
        start = p + 1;
    }
}

// The operands of a row, or the members of one element. Operations without operands, such as a
// reversal, get an empty vector here and must not index it.
std::vector<double> numbers(const std::string& s) {
    std::vector<double> v;
    for (const std::string& t : split(s, ',')) v.push_back(refDouble(t));
    return v;
}

// An array as the model writes it: elements by ";", members by ",".
std::string text(double v) {
    // A stream's default precision is six significant digits, so 0.12345678 is written as
    // 0.123457. Differences beyond that do not show in the state comparison.
    std::ostringstream o;
    o << v;
    return o.str();
}
std::string text(const Txyvalues& a) {
    std::string s;
    // The separator depends on whether anything has been written yet. That works because an
    // element's text is never empty, as it holds at least the comma.
    for (const xyrec& p : a) s += (s.empty() ? "" : ";") + text(p.x) + "," + text(p.y);
    return s;
}
std::string text(const Txyzvalues& a) {
    std::string s;
    for (const xyzrec& p : a) s += (s.empty() ? "" : ";") + text(p.x) + "," + text(p.y) + "," + text(p.z);
    return s;
}
std::string text(const Tpoints& a) {
    std::string s;
    for (const TPoint& p : a) s += (s.empty() ? "" : ";") + std::to_string(p.X) + "," + std::to_string(p.Y);
    return s;
}
// For the plain lists of doubles and integers. The cast sends each element to the overload for a
// single double, so that integers are written by the same rules as the model's numbers.
template <class T> std::string text(const std::vector<T>& a) {
    std::string s;
    for (const T& v : a) s += (s.empty() ? "" : ";") + text(static_cast<double>(v));
    return s;
}
std::string text(const TpolyXyValues& a) {
    // The leading count tells "0:", no chains, from "1:", one empty chain.
    std::string s = std::to_string(a.size()) + ":";
    // The index decides the separator here, not the text so far: a chain may be empty, and
    // "2:|1,2" must keep its bar.
    for (size_t i = 0; i < a.size(); ++i) s += (i ? "|" : "") + text(a[i]);
    return s;
}

// The model's text of an array, read and written again the same way, so that both sides print
// their numbers alike (-0 and 0 stay apart).
std::string canonical(const std::string& kind, const std::string& s) {
    if (kind == "poly") {
        const size_t colon = s.find(':');
        // The array is sized from the count before any chain is read, because split gives no
        // pieces for the empty text after "1:", and the one empty chain would be lost.
        TpolyXyValues a(static_cast<size_t>(refInt(s.substr(0, colon))));
        const std::vector<std::string> chains = split(s.substr(colon + 1), '|');
        for (size_t i = 0; i < chains.size() && i < a.size(); ++i)
            for (const std::string& p : split(chains[i], ';')) {
                const std::vector<double> v = numbers(p);
                a[i].push_back({v[0], v[1]});
            }
        return text(a);
    }
    std::string out;
    // The other kinds need no type of their own: elements are split, their numbers reprinted and
    // joined again, whether an element has one, two or three members.
    for (const std::string& e : split(s, ';')) {
        std::string el;
        for (double v : numbers(e)) el += (el.empty() ? "" : ",") + text(v);
        out += (out.empty() ? "" : ";") + el;
    }
    return out;
}

// Pairs up the numbers from the given index on; a last number without a partner is dropped. With
// from = 1, {0, 3, 4, 5, 6} gives (3,4) and (5,6), the leading 0 being the flag or index of the
// operation.
Txyvalues chainOf(const std::vector<double>& v, size_t from) {
    Txyvalues c;
    for (size_t k = from; k + 1 < v.size(); k += 2) c.push_back({v[k], v[k + 1]});
    return c;
}

} // namespace

// A row holds the kind of array, the operation, its operands, the expected result and the expected
// state. The arrays live outside the loop, since each operation works on what the earlier rows
// left behind, so the order of the rows matters.
TEST(ArraysReference, OperationsFollowTheirRules) {
    KX_NEEDS_REF("arrays.tsv");
    Tutil u;
    Txyvalues xy;
    Txyzvalues xyz;
    Tpoints pt;
    Tdlist d;
    TiList il;
    TpolyXyValues poly;
    int steps = 0;
    for (const auto& r : refRows("arrays.tsv")) {
        const std::string &kind = r[0], &op = r[1];
        const std::vector<double> a = numbers(r[2]);
        // "-" and "?" both mean that the row has no result to compare; the state is compared all
        // the same.
        const bool hasResult = r[3] != "-" && r[3] != "?";
        const int want = hasResult ? refInt(r[3]) : 0;
        const std::string state = r.size() > 4 ? r[4] : "";
        // Operands are parsed as doubles for every kind; indices and integer members are cast back
        // here.
        auto I = [&](size_t k) { return static_cast<int>(a[k]); };
        int got = 0;
        SCOPED_TRACE(kind + " " + op + " (" + r[2] + ") step " + std::to_string(steps));
        ++steps;
        // Starts a new sequence: every array is emptied, whichever kind the row names, and the
        // state comparison is skipped.
        if (op == "restart") {
            xy.clear(), xyz.clear(), pt.clear(), d.clear(), il.clear(), poly.clear();
            continue;
        }
        std::string now;
        if (kind == "xy") {
            if (op == "add")
                got = u.add(xy, a[0], a[1]);
            else if (op == "addtol")
                got = u.add(xy, a[0], a[1], a[2]);
            else if (op == "insert")
                u.insert(xy, I(0), a[1], a[2]);
            else if (op == "delete")
                u.Delete(xy, I(0));
            else if (op == "addSorted")
                got = u.addSorted(xy, a[0], a[1], a[2] != 0, a[3] != 0);
            else if (op == "append")
                EXPECT_EQ(&u.append(xy, chainOf(a, 1), a[0] != 0), &xy);
            else if (op == "reverse")
                u.reverse(xy);
            else if (op == "indexOf")
                got = u.indexOf(xy, a[0], a[1]);
            else if (op == "indexSnap") {
                got = u.indexOf(xy, a[0], a[1], a[2]);
                // Membership must agree with the search: an expected index of 0 or more means
                // found, a negative one not found.
                EXPECT_EQ(u.inList(xy, a[0], a[1], a[2]), want >= 0);
            } else if (op == "duplicate") {
                // Starts as true, so that a call which ought to report false has to write it.
                bool reverse = true;
                const bool same = u.duplicate(xy, chainOf(a, 1), reverse);
                // Packs both answers into one number: 3 is the same chain with reverse set, 2 the
                // same with it clear, and 0 or 1 a different chain.
                got = same * 2 + reverse;
                // The form without the direction must give the same verdict.
                EXPECT_EQ(u.duplicate(xy, chainOf(a, 1)), same);
            } else if (op == "swap")
                u.swap(xy, I(0), I(1));
            else if (op == "clear")
                u.clear(xy);
            else
                FAIL() << "unknown operation";
            now = text(xy);
        } else if (kind == "xyz") {
            if (op == "add")
                got = u.add(xyz, a[0], a[1], a[2]);
            else if (op == "insert")
                u.insert(xyz, I(0), a[1], a[2], a[3]);
            else if (op == "delete")
                u.Delete(xyz, I(0));
            else if (op == "addSorted")
                got = u.addSorted(xyz, a[0], a[1], a[2]);
            else if (op == "reverse")
                u.reverse(xyz);
            else if (op == "indexOf")
                got = u.indexOf(xyz, a[0], a[1], a[2]);
            else if (op == "indexSnap")
                got = u.indexOf(xyz, a[0], a[1], a[2], a[3]);
            else if (op == "swap")
                u.swap(xyz, I(0), I(1));
            else if (op == "clear")
                u.clear(xyz);
            else
                FAIL() << "unknown operation";
            now = text(xyz);
        } else if (kind == "pt") {
            if (op == "add")
                got = u.add(pt, I(0), I(1));
            else if (op == "insert")
                u.insert(pt, I(0), I(1), I(2));
            else if (op == "delete")
                u.Delete(pt, I(0));
            else if (op == "addSorted")
                got = u.addSorted(pt, I(0), I(1));
            else if (op == "append") {
                // Integer points, so chainOf does not serve; the pairs again start after the flag
                // in a[0].
                Tpoints src;
                for (size_t k = 1; k + 1 < a.size(); k += 2) src.push_back({I(k), I(k + 1)});
                EXPECT_EQ(&u.append(pt, src, a[0] != 0), &pt);
            } else if (op == "reverse")
                u.reverse(pt);
            else if (op == "indexOf")
                got = u.indexOf(pt, I(0), I(1));
            else if (op == "indexX")
                got = u.indexOf(pt, I(0));
            else
                FAIL() << "unknown operation";
            now = text(pt);
        } else if (kind == "d") {
            if (op == "set")
                d = a;
            else if (op == "add")
                got = u.add(d, a[0]);
            else if (op == "insert")
                u.insert(d, I(0), a[1]);
            else if (op == "delete")
                u.Delete(d, I(0));
            else if (op == "addSorted") {
                // The third operand picks the call: nonzero leaves the last argument to its
                // default, zero passes false. Both the default and the explicit form are replayed
                // this way.
                got = a[2] != 0 ? u.addSorted(d, a[0], a[1] != 0) : u.addSorted(d, a[0], a[1] != 0, false);
            } else if (op == "append")
                EXPECT_EQ(&u.append(d, Tdlist(a.begin() + 1, a.end()), a[0] != 0), &d);
            else if (op == "reverse")
                u.reverse(d);
            else if (op == "indexOf") {
                got = u.indexOf(d, a[0]);
                EXPECT_EQ(u.inList(d, a[0]), want >= 0);
            } else if (op == "inTol")
                got = u.inList(d, a[0], a[1]);
            else if (op == "swap")
                u.swap(d, I(0), I(1));
            else
                FAIL() << "unknown operation";
            now = text(d);
        } else if (kind == "i") {
            if (op == "set")
                il.assign(a.begin(), a.end());
            else if (op == "add")
                got = u.add(il, I(0));
            else if (op == "insert")
                u.insert(il, I(0), I(1));
            else if (op == "delete")
                u.Delete(il, I(0));
            else if (op == "addSorted") {
                got = a[2] != 0 ? u.addSorted(il, I(0), a[1] != 0) : u.addSorted(il, I(0), a[1] != 0, false);
            } else if (op == "append") {
                TiList src;
                for (size_t k = 1; k < a.size(); ++k) src.push_back(I(k));
                EXPECT_EQ(&u.append(il, src, a[0] != 0), &il);
            } else if (op == "reverse")
                u.reverse(il);
            else if (op == "indexOf") {
                got = u.indexOf(il, I(0));
                EXPECT_EQ(u.inList(il, I(0)), want >= 0);
            } else if (op == "swap")
                u.swap(il, I(0), I(1));
            else
                FAIL() << "unknown operation";
            now = text(il);
        } else if (kind == "poly") {
            if (op == "addAt")
                u.add(poly, I(0), a[1], a[2]);
            else if (op == "insert")
                u.insert(poly, I(0), chainOf(a, 1));
            else if (op == "delete")
                u.Delete(poly, I(0));
            else if (op == "swap")
                u.swap(poly, I(0), I(1));
            else if (op == "addChain") {
                // With the flag set the returned value is not taken and got stays 0; only the
                // two-argument form has its result compared.
                if (a[0] != 0)
                    u.add(poly, chainOf(a, 1), true);
                else
                    got = u.add(poly, chainOf(a, 1));
            } else
                FAIL() << "unknown operation";
            now = text(poly);
            EXPECT_EQ(u.count(poly), static_cast<int>(poly.size()));
        }
        // Operations that return nothing leave got at 0, so comparing is right only where the row
        // gives a result.
        if (hasResult) {
            EXPECT_EQ(got, want);
        }
        // Stops at the first wrong state. Later rows build on this one, so going on would only
        // report the same fault again and again.
        ASSERT_EQ(now, canonical(kind, state));
    }
    // Without this an empty or cut-off table would pass, as the loop would have little or nothing
    // to check. Restart rows count too.
    EXPECT_GT(steps, 2500);
}
