// The pieces of the file and folder picker: overwrite question, path bar and preview pane.
#include "r_pick.h"

#include "classes.h"
#include "r_BitBase.h"
#include "r_Font.h"
#include "r_edit2.h"
#include "r_readers.h"
#include "r_wic.h"
#include "screen.h"
#include "sysutils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace r_pick {

// ==== overwrite question ====

bool OverwriteOK(int x, int y, const std::string& filename) {
    if (TKXini* ini = os->settings())
        if (ini->readString("settings", "allow overwrite", "no") == "yes") return true;
    if (!os->FileExists(filename)) return true;
    return r_edit2::AreYouSure(x, y, "\"" + filename + "\" already exists. Overwrite?");
}

// ==== save names ====

std::string withSaveExtension(const std::string& name, const std::string& fextstr) {
    std::string first;
    const std::string lname = LowerCase(name) + ",";
    size_t start = 0;
    while (start < fextstr.size()) {
        size_t end = fextstr.find(',', start);
        if (end == std::string::npos) end = fextstr.size();
        const std::string raw = fextstr.substr(start, end - start);
        const std::string ext = LowerCase(raw);
        start = end + 1;
        if (ext.empty()) continue;
        if (first.empty()) first = raw;
        if (lname.find("." + ext + ",") != std::string::npos) return name;
    }
    return first.empty() ? name : name + "." + first;
}

// ==== file list ====

bool fileListed(const std::string& folder, const std::string& name, const std::string& lfextstr,
                int wantedBitDepth) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = LowerCase(name.substr(dot + 1));
    if (!lfextstr.empty() && lfextstr.find("," + ext + ",") == std::string::npos) return false;
    if (wantedBitDepth > 0 && (ext == "bmp" || ext == "tif")) {
        int w = 0, h = 0, depth = 0;
        if (ext == "bmp")
            GetBmpSize(folder + name, w, h, depth);
        else
            GetTifSize(folder + name, w, h, depth);
        return depth == wantedBitDepth;
    }
    return true;
}

std::string fileCountText(int count, const std::string& fextstr) {
    if (fextstr.empty()) return std::to_string(count) + " files found";
    std::string e = fextstr;
    if (!e.empty() && e.front() == ',') e.erase(0, 1);
    if (!e.empty() && e.back() == ',') e.pop_back();
    const std::string quoted = " \"" + e + "\" ";
    if (count == 0) return "no" + quoted + "files found";
    return std::to_string(count) + quoted + (count == 1 ? "file found" : "files found");
}

// ==== path bar ====

TpickPath::TpickPath(TComponent* aowner) : TKXcontrol(aowner), list(std::make_unique<TStringList>()) {
    SetBounds(Left(), Top(), os->gp(500), os->gp(12));
    Canvas()->Font.Name = os->fontname();
    Canvas()->Font.setSize(os->fontsize());
    OnMouseMove = [this](TObject*, TShiftState, int x, int y) { doMouseMove(x, y); };
    OnMouseLeave = [this](TObject*) { doMouseLeave(); };
    OnClick = [this](TObject*) { doClick(); };
}

TpickPath::~TpickPath() = default;

void TpickPath::setpath(const std::string& value) {
    list->Clear();
    box.clear();
    hit = -1;
    if (!value.empty()) {
        std::string rest = value;
        std::replace(rest.begin(), rest.end(), '\\', '/');
        // A "//" ends the first segment whole ("//server/share" starts with "//").
        if (const size_t dbl = rest.find("//"); dbl != std::string::npos) {
            list->Add(rest.substr(0, dbl + 2));
            rest.erase(0, dbl + 2);
        }
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find('/', start);
            if (end == std::string::npos) end = rest.size();
            const std::string part = rest.substr(start, end - start);
            // The root's empty name before the first '/' is a segment ("/"); empty names elsewhere
            // (a trailing or doubled '/') are not.
            if (!part.empty() || (start == 0 && end < rest.size() && list->Count() == 0)) list->Add(part + "/");
            start = end + 1;
        }
    }
    layout();
    Invalidate();
}

void TpickPath::layout() {
    box.clear();
    TCanvas* c = Canvas();
    int x = os->gp(8);
    if (!caption.empty()) x += c->TextWidth(caption) + os->gp(8);
    for (int i = 0; i < list->Count(); ++i) {
        const int w = c->TextWidth(list->Strings(i));
        box.push_back(Rect(x, 0, x + w, os->gp(12)));
        x += w;
    }
}

std::string TpickPath::getPath() const {
    std::string s;
    if (hit < 0) return s;
    for (int i = 0; i <= hit && i < list->Count(); ++i) s += list->Strings(i);
    return s;
}

void TpickPath::doMouseMove(int x, int y) {
    int h = -1;
    for (int i = 0; i < static_cast<int>(box.size()); ++i)
        if (x >= box[i].Left && x < box[i].Right && y >= box[i].Top && y < box[i].Bottom) h = i;
    if (h != hit) {
        hit = h;
        Repaint();
    }
    setCursor(hit >= 0 ? crHandPoint : crDefault);
}

void TpickPath::doMouseLeave() {
    hit = -1;
    Repaint();
    setCursor(crDefault);
}

void TpickPath::doClick() {
    if (hit >= 0 && onresult) onresult(this);
}

void TpickPath::Paint() {
    TKXcontrol::Paint();
    TCanvas* c = Canvas();
    // The layout follows the font the canvas has now.
    layout();
    c->Brush.Color = dlgColour;
    c->Brush.Style = bsSolid;
    c->FillRect(ClientRect());
    c->Brush.Style = bsClear;
    c->Font.Color = 0;
    if (!caption.empty()) fontman->TopTextOut(c, os->gp(8), os->gp(2), caption + ":");
    for (int i = 0; i < static_cast<int>(box.size()); ++i) {
        const TRect& r = box[i];
        if (i <= hit) {
            c->Brush.Style = bsSolid;
            c->Brush.Color = 0x800000;
            c->FillRect(r);
            c->Brush.Style = bsClear;
            c->Font.Color = 0xFFFFFF;
        } else {
            c->Font.Color = 0xFF0000;
        }
        fontman->TopTextOut(c, r.Left, r.Top + os->gp(2), list->Strings(i));
    }
    if (!saveFilename.empty()) {
        c->Font.Color = 0;
        const int x = box.empty() ? os->gp(8) : box.back().Right;
        fontman->TopTextOut(c, x, os->gp(2), saveFilename);
    }
}

// ==== preview ====

namespace {
// The most pixels a previewed picture may have: 25 megapixels, as many as the bytes a file may have.
constexpr int64_t largestPreviewPixels = 25000000;
} // namespace

TpickPreview::TpickPreview(TComponent* aowner)
    : TKXcontrol(aowner), view(std::make_unique<Tview>()), bm(std::make_unique<TBitmap>()) {
    bm->setPixelFormat(pf24bit);
    OnResize = [this](TObject*) { doResize(); };
    doResize();
}

TpickPreview::~TpickPreview() = default;

void TpickPreview::doResize() {
    if (!ffname.empty()) return;
    bm->SetSize(std::max(1, ClientWidth()), std::max(1, ClientHeight()));
    view->box = ClientRect();
    view->setbm(bm.get());
    view->canvas = bm->Canvas();
    TCanvas* c = bm->Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xFFFFFF;
    c->FillRect(Rect(0, 0, bm->Width(), bm->Height()));
    c->Brush.Color = 0xDCDCDC;
}

void TpickPreview::refresh() {
    Invalidate();
    Repaint();
}

void TpickPreview::copyToControl() {
    ++copies;
    refresh();
}

void TpickPreview::Paint() {
    TKXcontrol::Paint();
    Canvas()->Draw(0, 0, bm.get());
}

void TpickPreview::centreOn(double x1, double y1, double x2, double y2) {
    view->centrex = (x1 + x2) / 2;
    view->centrey = (y1 + y2) / 2;
    const int w = std::max(1, ClientWidth());
    const int h = std::max(1, ClientHeight());
    double mp = std::max((y2 - y1) / h, (x2 - x1) / w) * 1.05;
    // A single point or an empty extent still gets a usable scale.
    if (!(mp > 0)) mp = 1;
    view->setmp(mp);
}

void TpickPreview::drawObjects(int fileType, int every) {
    std::unique_ptr<TobjectReader> r = openObjectReader(fileType, ffname);
    if (!r) return;
    TCanvas* c = bm->Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xDCDCDC;
    c->Pen.Color = 0;
    centreOn(r->minx, r->miny, r->maxx, r->maxy);
    Tpoints a;
    TiList polys;
    int count = 0;
    while (r->getnext()) {
        a.clear();
        polys.clear();
        if (view->screenXY(r->xy, a, polys) && !a.empty()) {
            switch (r->obType) {
                case 1: c->Ellipse(a[0].X - 3, a[0].Y - 3, a[0].X + 4, a[0].Y + 4); break;
                case 2: {
                    // Each part on its own: joining the parts would draw lines the file does not hold.
                    size_t at = 0;
                    for (const int n : polys) {
                        if (n < 2 || at + static_cast<size_t>(n) > a.size()) break;
                        c->Polyline(Tpoints(a.begin() + static_cast<std::ptrdiff_t>(at),
                                            a.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n))));
                        at += static_cast<size_t>(n);
                    }
                    break;
                }
                case 6: os->polygon(c, a, polys); break;
                default: break;
            }
        }
        if (++count % every == 0) copyToControl();
    }
}

void TpickPreview::drawImage(int fileType) {
    int depth = 0;
    if (fileType == 3) {
        int w = 0, h = 0;
        GetBmpSize(ffname, w, h, depth);
    } else if (fileType == 5) {
        depth = 24; // decoded JPEGs are 24 bits per pixel
    } else {
        depth = getTiffDepth(ffname);
    }
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
        ++beeps;
        beep();
        return;
    }
    TCanvas* c = bm->Canvas();
    const auto tooLarge = [&] {
        const std::string s = "Too large to preview";
        c->Brush.Style = bsClear;
        c->Font.Color = 0;
        c->TextOut((bm->Width() - c->TextWidth(s)) / 2, (bm->Height() - c->TextHeight(s)) / 2, s);
    };
    if (FileSizeByName(ffname) > 24999999) {
        tooLarge();
        return;
    }
    try {
        Twic wic(ffname);
        // The picture is decoded whole for a pane of a few hundred pixels: a small compressed file
        // whose header says 20,000 x 20,000 held the program a minute and took 3 GB. The number of
        // pixels is bounded as the file's bytes are (a 24-megapixel photograph still shows).
        if (static_cast<int64_t>(wic.width()) * wic.height() > largestPreviewPixels) {
            tooLarge();
            return;
        }
        wic.BitmapToBox(c, Rect(0, 0, bm->Width(), bm->Height()));
    } catch (const std::exception&) {
        // A picture that cannot be decoded leaves the background.
    }
}

void TpickPreview::setname(const std::string& value) {
    if (value == ffname) return;
    ffname = value;
    copies = 0;
    if (Screen) Screen->setCursor(crHourGlass);
    TCanvas* c = bm->Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = os->FadeColour(dlgColour, 0xFFFFFF, 50);
    c->FillRect(ClientRect());
    if (!ffname.empty()) {
        switch (os->getFileType(ffname)) {
            case 1: drawObjects(readerDrawing, 20000); break;
            case 3:
            case 4:
            case 5: drawImage(os->getFileType(ffname)); break;
            case 6: drawObjects(readerShapefile, 5000); break;
            default: break;
        }
    }
    copyToControl();
    if (Screen) Screen->setCursor(crDefault);
}

} // namespace r_pick
