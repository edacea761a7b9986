// The done flash.
#include "r_pickers.h"

#include "r_Font.h"

#include <cmath>

namespace r_pickers {

namespace {

constexpr int doneGreen = 0x00B400;

// The top-most tool window that shows the frames: it paints the frame it is given, nothing else.
class TflashWindow : public TCustomForm {
  public:
    TflashWindow() : TCustomForm(nullptr) {
        Position = poDesigned;
        BorderStyle = bsNone;
        FormStyle = fsStayOnTop;
    }
    void CreateParams(TCreateParams& Params) override {
        TCustomForm::CreateParams(Params);
        Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    }
    TBitmap* shown = nullptr;

  protected:
    void Paint() override {
        if (shown) Canvas()->Draw(0, 0, shown);
    }
};

std::unique_ptr<TBitmap> newBitmap24() {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(TdoneFlash::size, TdoneFlash::size);
    return bm;
}

} // namespace

TdoneFlash::TdoneFlash(bool asuccess, int acolour) : success(asuccess), colour(acolour) {
    const TRect wa = os->workarea();
    const int left = (wa.Left + wa.Right) / 2, top = (wa.Top + wa.Bottom) / 2;
    at = Rect(left, top, left + size, top + size);
}

TdoneFlash::~TdoneFlash() = default;

void TdoneFlash::takeBackground() {
    background = newBitmap24();
    TCanvas* c = background->Canvas();
    // What shows below where the screen cannot be read: the colour of the library's window there.
    TWinControl* below = FindVCLWindow(Point(at.Left + size / 2, at.Top + size / 2));
    c->Brush.Color = below ? below->Color() : clWhite;
    c->Brush.Style = bsSolid;
    c->FillRect(Rect(0, 0, size, size));
    HDC screen = GetDC(nullptr);
    // Whether a blit from the screen copies anything: a pixel filled twice, in two colours.
    TBitmap probe;
    probe.setPixelFormat(pf24bit);
    probe.SetSize(1, 1);
    screenRead = false;
    for (TColor fill : {clBlack, clWhite}) {
        probe.Canvas()->setPixels(0, 0, fill);
        BitBlt(probe.Canvas()->Handle(), 0, 0, 1, 1, screen, at.Left, at.Top, SRCCOPY);
        screenRead = screenRead || probe.Canvas()->Pixels(0, 0) != fill;
    }
    if (screenRead) BitBlt(c->Handle(), 0, 0, size, size, screen, at.Left, at.Top, SRCCOPY);
    ReleaseDC(nullptr, screen);
}

void TdoneFlash::makeBadge() {
    if (!background) takeBackground();
    badge = newBitmap24();
    TCanvas* c = badge->Canvas();
    c->Draw(0, 0, background.get());
    c->Brush.Color = colour;
    c->Brush.Style = bsSolid;
    c->Pen.Color = clBlack;
    c->Pen.Width = 1;
    c->Ellipse(0, 0, size, size);

    c->Font.Name = os->fontname();
    c->Font.Color = clWhite;
    c->Font.Style = 0;
    const std::string english = success ? "DONE" : "FAILED";
    c->Font.setSize(os->fontsize(success ? 17.0 : 14.0));
    const int englishWidth = c->TextWidth(english);
    const std::string word = os->wd("general", english);
    const int wordWidth = c->TextWidth(word);
    const double size15 = wordWidth > 0 ? 15.0 * englishWidth / wordWidth : 15.0;
    wordSize = os->fontsize(std::nearbyint(size15));
    c->Font.setSize(wordSize);
    SetBkMode(c->Handle(), TRANSPARENT);
    SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
    const std::string symbol = r_edit::chr(success ? 0xFC : 0xFB);
    const std::string symbolFont = fontman->getFontName("Wingdings");
    const TRect symbolBox = Rect(35, 17, 105, 105);
    const auto draw = [&] {
        c->Font.Name = os->fontname();
        c->Font.setSize(wordSize);
        SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
        fontman->TopTextOut(c, 70, 105, word);
        fontman->drawCharInBox(c, symbol, symbolFont, symbolBox);
    };
    draw();
    outlined = colour != doneGreen;
    if (outlined) {
        c->Pen.Color = clBlack;
        c->Pen.Width = 1;
        BeginPath(c->Handle());
        draw();
        EndPath(c->Handle());
        StrokePath(c->Handle());
    }
    SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
}

void TdoneFlash::run() {
    takeBackground();
    makeBadge();
    frame = newBitmap24();
    TflashWindow window;
    window.SetBounds(at.Left, at.Top, size, size);
    window.shown = frame.get();
    // The window's own context: each frame reaches the screen as it is copied, while this thread
    // waits between the frames.
    HDC wdc = nullptr;
    for (int i = 1; i <= 20; ++i) {
        const int opacity = 100 - 5 * i;
        frame->Canvas()->Draw(0, 0, background.get());
        if (screenRead) {
            os->blend->PercentBlend(frame->Canvas(), badge.get(), 0, 0, opacity);
        } else {
            // Over what cannot be read the window itself fades: the badge at the frame's opacity.
            frame->Canvas()->Draw(0, 0, badge.get());
            window.setAlphaBlend(true);
            window.setAlphaBlendValue(opacity * 255 / 100);
        }
        opacities.push_back(opacity);
        if (i == 1) {
            window.Show();
            UpdateWindow(window.Handle());
            wdc = GetDC(window.Handle());
        }
        BitBlt(wdc, 0, 0, size, size, frame->Canvas()->Handle(), 0, 0, SRCCOPY);
        if (onFrame) onFrame(i);
        os->delay(i == 1 ? 500 : 50);
    }
    // The background back in place, then the window goes.
    window.shown = background.get();
    BitBlt(wdc, 0, 0, size, size, background->Canvas()->Handle(), 0, 0, SRCCOPY);
    ReleaseDC(window.Handle(), wdc);
    window.Hide();
}

void doDone(bool success, int colour) {
    TdoneFlash flash(success, colour);
    flash.run();
}

void done() { doDone(true, doneGreen); }

} // namespace r_pickers
