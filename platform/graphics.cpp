#include "graphics.h"
#include "canvasimpl.h"

#include <QFont>
#include <QPainter>

namespace {
QColor toQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Starts a painter on the canvas's picture with its exclusions applied; false when there is none.
bool begin(const TCanvasImpl& impl, QPainter& p) {
    if (!impl.image || impl.image->isNull() || !p.begin(impl.image)) return false;
    if (!impl.excluded.isEmpty()) p.setClipRegion(QRegion(impl.image->rect()).subtracted(impl.excluded));
    return true;
}
} // namespace

TCanvas::TCanvas() : fimpl(std::make_unique<TCanvasImpl>()) {}
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& r) {
    if (Brush.Clear) return;
    QPainter p;
    if (!begin(*fimpl, p)) return;
    p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), toQColor(Brush.Color));
}

void TCanvas::ExcludeClipRect(const TRect& r) {
    fimpl->excluded += QRect(r.Left, r.Top, r.Width(), r.Height());
}

void TCanvas::ResetClip() { fimpl->excluded = QRegion(); }

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter p;
    if (!begin(*fimpl, p)) return;
    QFont f(QString::fromStdString(Font.Name));
    f.setPointSize(Font.Size > 0 ? Font.Size : 9);
    f.setBold(Font.Bold);
    f.setItalic(Font.Italic);
    p.setFont(f);
    p.setPen(toQColor(Font.Color));
    const QFontMetrics m(f);
    const QString s = QString::fromStdString(text);
    if (!Brush.Clear) p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), toQColor(Brush.Color));
    p.drawText(x, y + m.ascent(), s);
}

TColor TCanvas::Pixel(int x, int y) const {
    if (!fimpl->image || !fimpl->image->valid(x, y)) return clNone;
    const QRgb c = fimpl->image->pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}
