// The window system's measures and colours, as the class library's controls ask for them.
#include "gdi.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>

namespace {
// The frame the layer gives a framed form (forms.h): a title bar and edges of the sizes the
// system's own frames had at 96 dots per inch. With a window manager its decoration takes that
// place; without one (a bare display) the place stays empty.
constexpr int captionHeight = 23;
constexpr int frameWidth = 4;

QStyle* widgetStyle() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

TColor colourOf(const QColor& c) { return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16)); }
} // namespace

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYCAPTION: return captionHeight;
    case SM_CXFRAME:
    case SM_CYFRAME: return frameWidth;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYMENU: return 20;
    case SM_CXEDGE:
    case SM_CYEDGE: {
        // The frame the system's editors draw around their text.
        const QStyle* st = widgetStyle();
        return st ? st->pixelMetric(QStyle::PM_DefaultFrameWidth) : 2;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: {
        const QStyle* st = widgetStyle();
        return st ? st->pixelMetric(QStyle::PM_ScrollBarExtent) : 17;
    }
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                                           : nullptr;
        if (!s) return 0;
        return index == SM_CXSCREEN ? s->geometry().width() : s->geometry().height();
    }
    default: return 0;
    }
}

TColor GetSysColor(int index) {
    // The desktop's palette where there is one, else the palette Qt gives its widgets by default.
    const QPalette p = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                                      : QPalette(QColor(0xEF, 0xEF, 0xEF));
    switch (index) {
    case COLOR_SCROLLBAR: return colourOf(p.color(QPalette::Mid));
    case COLOR_BACKGROUND: return colourOf(p.color(QPalette::Dark));
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT: return colourOf(p.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return colourOf(p.color(QPalette::HighlightedText));
    case COLOR_MENU: return colourOf(p.color(QPalette::Window));
    case COLOR_MENUTEXT: return colourOf(p.color(QPalette::WindowText));
    case COLOR_WINDOW: return colourOf(p.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return colourOf(p.color(QPalette::Text));
    case COLOR_WINDOWFRAME: return colourOf(p.color(QPalette::Shadow));
    case COLOR_BTNFACE: return colourOf(p.color(QPalette::Button));
    case COLOR_BTNTEXT: return colourOf(p.color(QPalette::ButtonText));
    case COLOR_BTNSHADOW: return colourOf(p.color(QPalette::Dark));
    case COLOR_BTNHIGHLIGHT: return colourOf(p.color(QPalette::Light));
    case COLOR_GRAYTEXT: return colourOf(p.color(QPalette::Disabled, QPalette::Text));
    case COLOR_INFOBK: return colourOf(p.color(QPalette::ToolTipBase));
    case COLOR_INFOTEXT: return colourOf(p.color(QPalette::ToolTipText));
    default: return 0;
    }
}
