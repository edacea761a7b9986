#pragma once
// Further controls of the set: the painted slider and the dark-red question and message form.
#include "r_base.h"
#include "r_edit.h"

#include <string>

class TStringList;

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
    // Clamped to min..max less zeroFix, the shown range (not a number: its start), the bar repainted.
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

// ==== question and message list ====

// A small dark-red modal form that asks a yes/no question beside a control or at a screen point, or
// shows key=value lines. The pointer moves onto OK before it shows, so Enter or a click answers yes.
class TpopMessage2 : public r_edit::TmodalControl {
    KX_CLASS(TpopMessage2, r_edit2)
  public:
    TpopMessage2();
    // The translated "Are you sure" and "?" as the title; true for OK ("Yes"). A screen x below 1
    // centres the form across the screen a third of the way down.
    bool areYouSure(int screenx, int screeny, const std::string& s);
    // At the control's top-right corner; without one at (screen width / 2 - 120, screen height / 3).
    bool areYouSure(TControl* c, const std::string& s);
    // The same without a heading.
    bool question(int screenx, int screeny, const std::string& s);
    bool question(TControl* c, const std::string& s);
    // The lines, keys right-aligned with ":" and values beside them; one button, "Clear".
    void showKeyValueList(int screenx, int screeny, TStringList* alist);
    // The pre-show handler: the pointer to the centre of the OK button.
    void doPreShow(TObject* sender);

    TStringList* list = nullptr; // not owned
    int x1 = 0;
    std::string title;
    std::string caption;
    int fontcolour = 0xFFFFFF;

  protected:
    void Paint() override;

  private:
    // Dark red with white text, the canvas at the interface font of size 10.
    TCanvas* darkRedLook();
    bool ask(int screenx, int screeny, const std::string& s);
    // The screen point of a control's top-right corner, or the fallback point without a control.
    static TPoint cornerOf(TControl* c);
};

// Moves the mouse pointer to the screen point where the window system allows it (not on Wayland).
void movePointer(TPoint screenPoint);

// One question with a form of its own.
bool AreYouSure(int screenx, int screeny, const std::string& text);

} // namespace r_edit2
