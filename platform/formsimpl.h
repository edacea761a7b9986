#pragma once
// Inside the layer only: the windowing system's widget of a library window, and what any thread
// may learn of a window.
#include "types.h"

#include <cstdint>

class QWidget;

// Null for no window.
QWidget* windowWidget(HWND wnd);
// Any thread: the window's client size as the user-interface thread last set it; false for no
// window.
bool WindowClientSize(HWND wnd, int& width, int& height);
// Any thread: the X window of the window itself; 0 while it has none (or windows are not X windows).
uint32_t WindowNativeId(HWND wnd);
// User-interface thread: gives the window an X window of its own (its ancestors stay as they are),
// so that pictures put there reach it from any thread; nothing where windows are not X windows.
void MakeNativeWindow(HWND wnd);
