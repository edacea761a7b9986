#pragma once
// The saver test program starts itself as a second program: "--saver-child ARGS" runs the saver's
// program body with ARGS and a stand-in page; "--saver-name" prints the current screen saver.
// Such a child shares the test's home, configuration and runtime folders through its environment.
#include "forms.h"
#include "tn_saver.h"

#include <string>
#include <vector>

namespace savertest {

// The page the tests put into the saver window: a plain dark-green panel filling the window.
class TstandInPage : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    std::string ClassName() const override { return "TstandInPage"; }

  protected:
    void Paint() override {
        Canvas()->Brush.Color = 0x206020;
        Canvas()->FillRect(ClientRect());
    }
};

inline TWinControl* standInPage(HWND wnd, const std::string&, TiniLite*) {
    auto* p = new TstandInPage(nullptr);
    p->setParent(FindControl(wnd));
    return p;
}

// The child modes; -1 when argv asks for none.
int runChild(int argc, char** argv);

} // namespace savertest
