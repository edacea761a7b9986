#include "r_base.h"

// ==== TkxObject and TKXcontrol ====

// ==== end of TkxObject and TKXcontrol ====

// ==== Tos ====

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
