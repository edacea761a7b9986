#pragma once
// Inside the layer only: the windowing system's widget of a library window.
#include "types.h"

class QWidget;

// Null for no window.
QWidget* windowWidget(HWND wnd);
