#pragma once
// The control set's compound pickers: the done flash, the one-value input dialog, the
// latitude/longitude entry and the date picker.
#include "r_edit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace r_pickers {

// ==== done flash ====

// A round "DONE" or "FAILED" badge of 140 x 140 screen pixels right of and below the centre of the
// work area, faded out in twenty frames over about 1.45 s. The frames show in a top-most tool
// window over the screen's own pixels where the window system lets the screen be read; elsewhere
// over the colour of the library window below the badge.
class TdoneFlash : public TObject {
    KX_CLASS(TdoneFlash, r_pickers)
  public:
    TdoneFlash(bool success, int colour);
    ~TdoneFlash() override;
    // Takes the background, draws the badge on it, shows the frames and puts the background back.
    void run();
    // The badge over the background, without the frames: what run draws first.
    void makeBadge();

    static constexpr int size = 140;
    bool success = true;
    int colour = 0x00B400;
    TRect at;                      // the badge's place on the screen
    int wordSize = 0;              // the font size the word was drawn at
    bool outlined = false;         // the word and the symbol have a black outline
    std::vector<int> opacities;    // the opacity of each frame shown, in per cent
    std::unique_ptr<TBitmap> background;
    std::unique_ptr<TBitmap> badge;
    std::unique_ptr<TBitmap> frame;
    // Called after each frame is on show (tests look at the screen then); the frame's number from 1.
    std::function<void(int)> onFrame;

  private:
    void takeBackground();
};

// The flash, returning when it has faded.
void doDone(bool success, int colour);
// The success flash in green.
void done();

} // namespace r_pickers
