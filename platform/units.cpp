#include "units.h"

#include <vector>

namespace {
std::vector<TUnitParts>& started() {
    static std::vector<TUnitParts> list;
    return list;
}
} // namespace

void initializeUnits(std::initializer_list<TUnitParts> units) {
    for (const TUnitParts& u : units) {
        if (u.initialization) u.initialization();
        started().push_back(u);
    }
}

void finalizeUnits() {
    auto& list = started();
    while (!list.empty()) {
        const TUnitParts u = list.back();
        list.pop_back();
        if (u.finalization) u.finalization();
    }
}
