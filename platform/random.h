#pragma once
// The class library's process-wide pseudo-random generator: one sequence for the whole program,
// which a caller restarts by setting RandSeed (drawing effects set it to a fixed value, so that a
// redraw repeats its random values). Not for threads: the user-interface thread's alone.
#include <cstdint>

extern uint32_t RandSeed;

// The next value in [0, range); 0 for a range of 0 or less.
int Random(int range);
// The next value in [0, 1).
double Random();
// RandSeed from the clock and the process, for a sequence that differs from run to run.
void Randomize();
