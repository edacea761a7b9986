#pragma once
// Inside the layer only: device contexts over pictures that the layer's controls own.
#include "gdi.h"

class QImage;
class QPoint;
class QWidget;

// A 32-bit RGB picture of w x h whose pixels lie where a bitmap of that size would have them: one
// of a megabyte or more in a mapping of its own backed by huge pages where the system has them
// (a window-sized picture made at each size takes far fewer page faults). Not filled.
QImage MakeLargeImage(int w, int h);

// A memory context drawing into image, which the caller owns and keeps alive (and never copies)
// until the context is deleted. Formats: 32-bit RGB, 24-bit BGR or 1-bit.
HDC CreateImageDC(QImage* image);
// The picture that dc draws into; null for an invalid context or one holding the stock bitmap.
QImage* ImageOfDC(HDC dc);

// An icon made from a copy of image (any format; converted to premultiplied alpha). A shared icon
// lives as long as the process and is not destroyed by DestroyIcon.
HICON CreateIconFromImage(const QImage& image, TPoint hotSpot, bool shared);
// The icon's picture and hot spot; false for no icon.
bool IconImage(HICON icon, QImage& image, QPoint& hotSpot);

// Paints onto the window's widget the last pictures that contexts of the window (GetDC) drew, over
// what the control painted; nothing while the window has no such context. User-interface thread,
// inside the widget's paint event.
void PaintWindowContexts(HWND wnd, QWidget* widget);
