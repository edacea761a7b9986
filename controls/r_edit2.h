#pragma once
// The control set's further controls: the dark-red question and message form.
#include "r_edit.h"

#include <string>

class TStringList;

namespace r_edit2 {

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
    // Where doPreShow last put the pointer (screen coordinates).
    TPoint pointerAt;

  protected:
    void Paint() override;

  private:
    // Dark red with white text, the canvas at the interface font of size 10.
    TCanvas* darkRedLook();
    bool ask(int screenx, int screeny, const std::string& s);
    // The screen point of a control's top-right corner, or the fallback point without a control.
    static TPoint cornerOf(TControl* c);
};

// Moves the mouse pointer to the screen point where the window system allows it.
void movePointer(TPoint screenPoint);

// One question with a form of its own.
bool AreYouSure(int screenx, int screeny, const std::string& text);

} // namespace r_edit2
