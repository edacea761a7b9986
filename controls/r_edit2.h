#pragma once
// Further controls of the set: the painted slider.
#include "r_base.h"
#include "r_edit.h"

#include <string>

namespace r_edit2 {

// ==== painted slider ====

// A light slider drawn by the library: a caption above a flat bar, the value in the middle of the
// bar, the end values above its ends, the part up to the value filled. The value follows the
// pointer while a button pressed over the bar is held; a linear range snaps to step.
class TsliderLite2 : public TKXcontrol {
    KX_CLASS(TsliderLite2, r_edit2)
  public:
    explicit TsliderLite2(TComponent* aowner);
    // Moves the control, its size kept.
    void setBounds(int x, int y);
    [[nodiscard]] double value() const { return fvalue; }
    // Clamped to min..max (not a number: min), the bar repainted.
    void setValue(double Value);
    [[nodiscard]] int valuei() const;
    [[nodiscard]] bool enabled() const { return fenable; }
    void setenable(bool Value);
    // The pointer at (x, y) (the mouse-move handler).
    void doMouseMove(TShiftState shift, int x, int y);

    double hit = -1;
    double fvalue = 0;
    double v = 0;
    double zeroFix = 0;
    double save = 0;
    bool fenable = true;
    TRect t;
    TNotifyEvent onChange;
    TNotifyEvent onTracking;
    bool logarithmic = false;
    double min = 0;
    double max = 100;
    double step = 1;
    int decplaces = 0;
    int forcedColour = -1;
    int fontcolour = 0;
    int disabledFontColour = 0x808080;
    std::string caption;
    bool dragging = false;
    std::string minCaption;
    std::string maxCaption;
    std::string units;

  protected:
    void Paint() override;

  private:
    void doMouseDown(TMouseButton button, int x, int y);
    void doMouseUp(int x, int y);
    // The shown value's text.
    [[nodiscard]] std::string shown(double value, bool logScale) const;
};

} // namespace r_edit2
