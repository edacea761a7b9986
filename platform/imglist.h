#pragma once
// The class library's image list: icons of one size, each drawn by its index. The tree and list
// views draw their entries' images from one.
#include "classes.h"
#include "gdi.h"

#include <vector>

class TCanvas;

class TImageList : public TComponent {
    KX_CLASS(TImageList, ImgList)
  public:
    explicit TImageList(TComponent* aowner);
    ~TImageList() override;
    int Width = 16;
    int Height = 16;
    // Takes the icon over (the list destroys it); its index, or -1 for a null icon.
    int AddIcon(HICON icon);
    [[nodiscard]] int Count() const { return static_cast<int>(ficons.size()); }
    [[nodiscard]] HICON Icon(int index) const;
    // Draws the image scaled to the list's size with its top-left corner at (x, y); nothing for an
    // index out of range.
    void Draw(TCanvas* canvas, int x, int y, int index) const;
    void Clear();

  private:
    std::vector<HICON> ficons;
};
