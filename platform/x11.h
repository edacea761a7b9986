#pragma once
// Inside the layer only: the layer's own connection to the X server, through which any thread
// puts pictures into the windows of the program, and the push that sends the windowing system's
// buffered requests to the server at once.
#include <cstdint>

class QImage;
class QRect;

// Whether the program's windows are X windows (the windowing system's "xcb" platform).
bool X11Windows();
// Puts rect of image (32-bit, 0xAARRGGBB as Qt keeps it) into the X window at the same place;
// false when there is no connection, the window's pixel format is not the 32-bit one the picture
// has, or the window is gone. Any thread; the picture must not change meanwhile.
bool X11PutImage(uint32_t window, const QImage& image, const QRect& rect);
// Sends what the windowing system holds back for the server (a window shown, moved or raised) now,
// so that it happens while the user-interface thread is busy; user-interface thread only.
void X11FlushWindowSystem();
