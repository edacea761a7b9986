#pragma once
// The library's base unit: the environment object, the root object and base control, object
// release and delayed events, and the process-wide helper objects.
#include "classes.h"
#include "forms.h"
#include "sysutils.h"
#include "types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tos;
class TKXini;

// ==== shared records and arrays ====

// ==== end of shared records and arrays ====

// ==== TkxObject and TKXcontrol ====

// ==== end of TkxObject and TKXcontrol ====

// ==== Tos ====
// The environment object's operations are grouped by topic; each group keeps its own block in the
// class below so that the groups grow independently.

// ==== end of Tos ====

// ==== TDelayedEvent ====

// ==== end of TDelayedEvent ====

// ==== helper objects: Tutil, Ttrig, Trandom ====

// ==== end of helper objects ====

// ==== settings ini ====

// ==== end of settings ini ====

// ==== frame bitmap with canvas ====

// ==== end of frame bitmap with canvas ====

// ==== unit globals and routines ====

// ==== end of unit globals and routines ====
