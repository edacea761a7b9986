#pragma once
// Start and stop parts of units. The program body (and each test main) runs them explicitly:
// initializations in unit order at start, finalizations in reverse order at exit, always while the
// application object still exists. Nothing runs from static initialisers or destructors.
#include <initializer_list>

struct TUnitParts {
    const char* name;
    void (*initialization)();
    void (*finalization)();
};

// Runs the initializations in the given order and remembers the list for finalizeUnits.
void initializeUnits(std::initializer_list<TUnitParts> units);
// Runs the finalizations of every initialized unit, the last initialized first.
void finalizeUnits();
