#pragma once
// The class library's canvas, font, pen and brush. A canvas draws into a 24-bit picture in memory.
#include "classes.h"
#include "types.h"

#include <memory>
#include <string>

class TCanvasImpl;

class TFont {
  public:
    std::string Name = "Arial";
    int Size = 9; // points
    TColor Color = clBlack;
    bool Bold = false;
    bool Italic = false;
};

class TBrush {
  public:
    TColor Color = clWhite;
    bool Clear = false; // bsClear: nothing is filled
};

class TPen {
  public:
    TColor Color = clBlack;
    int Width = 1;
};

class TCanvas : public TObject {
    KX_CLASS(TCanvas, Graphics)
  public:
    TCanvas();
    ~TCanvas() override;
    TFont Font;
    TBrush Brush;
    TPen Pen;
    void FillRect(const TRect& r);
    // Leaves the rectangle out of every later drawing until the clip is reset.
    void ExcludeClipRect(const TRect& r);
    void ResetClip();
    void TextOut(int x, int y, const std::string& text);
    TColor Pixel(int x, int y) const;

    // The layer binds a canvas to a picture in memory; the picture stays owned by the caller.
    TCanvasImpl* impl() const { return fimpl.get(); }

  private:
    std::unique_ptr<TCanvasImpl> fimpl;
};
