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
// RandSeed moved on as count calls of Random would move it, in a few steps: values that would
// be drawn and thrown away (for what is out of sight) are passed over at no cost.
void RandomSkip(uint64_t count);
// RandSeed from the clock and the process, for a sequence that differs from run to run.
void Randomize();
