// The layer's own connection to the X server: pictures put into the program's windows from any
// thread, and the windowing system's held-back requests sent at once.
#include "x11.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct TXState {
    std::mutex m;
    xcb_connection_t* c = nullptr;
    bool tried = false;
    uint32_t gc[33] = {}; // a graphics context per window depth, made on first use
};

TXState& xstate() {
    static TXState s;
    return s;
}

// Opened once, on first use, to the display the windowing system uses; kept for the process's
// life, so that a picture never waits for a new connection.
xcb_connection_t* connection(TXState& s) {
    if (s.tried) return s.c;
    s.tried = true;
    const char* display = std::getenv("DISPLAY");
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    s.c = c;
    return c;
}

// Whether the server takes pixels of this depth as 32-bit words, least significant byte first:
// the memory form of the pictures the layer draws into.
bool takesOurPixels(xcb_connection_t* c, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

// The errors of requests nobody waits for (a window destroyed meanwhile) arrive as events; they
// are dropped so that they do not pile up.
void dropEvents(xcb_connection_t* c) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
}

} // namespace

bool X11Windows() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

bool X11PutImage(uint32_t window, const QImage& image, const QRect& rect) {
    const QRect r = rect & image.rect();
    if (window == 0 || r.isEmpty() || image.depth() != 32) return false;
    TXState& s = xstate();
    std::lock_guard lock(s.m);
    xcb_connection_t* c = connection(s);
    if (!c) return false;
    // The window's depth; a window that is gone answers with an error.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) {
        dropEvents(c);
        return false;
    }
    const uint8_t depth = g->depth;
    std::free(g);
    if (!takesOurPixels(c, depth)) return false;
    if (s.gc[depth] == 0) {
        s.gc[depth] = xcb_generate_id(c);
        const uint32_t noExposures = 0;
        xcb_create_gc(c, s.gc[depth], window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    // As many whole rows per request as the server takes in one.
    const uint32_t rowBytes = static_cast<uint32_t>(r.width()) * 4;
    const uint64_t room = uint64_t{xcb_get_maximum_request_length(c)} * 4;
    if (room <= 24 + rowBytes) return false;
    const int band = static_cast<int>((room - 24) / rowBytes);
    std::vector<uint8_t> rows;
    for (int y = r.top(); y <= r.bottom(); y += band) {
        const int n = std::min(band, r.bottom() + 1 - y);
        rows.resize(static_cast<size_t>(rowBytes) * n);
        for (int i = 0; i < n; ++i)
            std::memcpy(rows.data() + static_cast<size_t>(rowBytes) * i, image.constScanLine(y + i) + r.left() * 4,
                        rowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, s.gc[depth], static_cast<uint16_t>(r.width()),
                      static_cast<uint16_t>(n), static_cast<int16_t>(r.left()), static_cast<int16_t>(y), 0, depth,
                      static_cast<uint32_t>(rows.size()), rows.data());
    }
    xcb_flush(c);
    dropEvents(c);
    return xcb_connection_has_error(c) == 0;
}

void X11FlushWindowSystem() {
    if (!X11Windows()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection()) xcb_flush(x11->connection());
}
