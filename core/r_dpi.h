#pragma once
// Dots per inch of a class-library monitor.
#include "screen.h"

// Raw dots per inch of the monitor; 96 when unknown or for no monitor.
[[nodiscard]] int getdPI(TMonitor* monitor);
