#pragma once
// What the sources of r_Dra share: the geometry service's line manager made on first use, sets of
// object types, and the attribute list's stored form.
#include "r_Dra.h"
#include "r_Geom.h"

#include <initializer_list>
#include <memory>
#include <string>

class TobjectReader;

namespace r_Dra_internal {

inline TlineMan* lineMan() {
    if (!lineman) lineman = new TlineMan();
    return lineman;
}

inline bSet typeSet(std::initializer_list<int> types) {
    bSet result;
    for (int t : types) result.set(static_cast<size_t>(t));
    return result;
}

// Type codes outside 0..255 are in no set.
inline bool inTypes(const bSet& types, int obType) {
    return obType >= 0 && obType < 256 && types.test(static_cast<size_t>(obType));
}

// An attribute value as the attribute list stores it: a text holding a comma in double quotes.
inline std::string storedValue(const std::string& s) {
    return !s.empty() && s.find(',') != std::string::npos ? "\"" + s + "\"" : s;
}

// A row of values made as the attribute list stores them, in place: what readers hand to
// TgobDataList::setValues.
inline void storeValues(std::vector<std::string>& values) {
    for (std::string& v : values)
        if (v.find(',') != std::string::npos) v = storedValue(v);
}

// Whether an object has any point: in polyxy for a multipolygon, else in xy.
inline bool hasPoints(const Tgob& g) {
    if (g.fobtype == 12) {
        for (const TpolyXyValues& poly : g.polyxy)
            for (const Txyvalues& ring : poly)
                if (!ring.empty()) return true;
        return false;
    }
    for (const Txyvalues& part : g.xy)
        if (!part.empty()) return true;
    return false;
}

// An attribute value without the double quotes the attribute list keeps around a text holding a
// comma.
inline std::string unquoted(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// A new name beside target: a file is written there whole, then renamed over target.
std::string besideName(const std::string& target);

// The file picker's reader of drawing files (null when the file cannot be opened).
std::unique_ptr<TobjectReader> openDrawingObjects(const std::string& filename);

} // namespace r_Dra_internal
