#pragma once
// The library's main-window frame: a borderless form that draws its own caption bar (icon or menu
// box, title, status line, caption buttons), moves and resizes itself, remembers its box and
// monitor in the application ini, and the tabbed frame built on it.
#include "forms.h"
#include "graphics.h"
#include "r_base.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

// ---- TbaseForm ----
class TbaseForm : public TForm {
    KX_CLASS(TbaseForm, r_baseForm)
  public:
    using TForm::TForm;
    ~TbaseForm() override;

    TNotifyEvent onInternalSizeChanged;
    TNotifyEvent onInternalPaint;
    int x0 = 0, y0 = 0;
    int mouseX = 0;
    int fcapH = 0;
    int hit = 0;
    int leftx = 0;
    int statusx = 0;
    int menuW = 0;
    int captionW = 0;
    int lastMonitor = 0;
    bool rightEdge = false;
    bool topedge = false;
    bool active = false;
    bool firstResize = false;
    TNotifyEvent fonMenu;
    TRect fclient;
    TRect fmenuBox;
    TRect lastBox;
    TRect xBox;
    TRect fstatusRect;
    bool fmaximized = false;
    std::string fstatus;
    std::string frStatus;
    std::string menuStr;
    std::string fTitle;
    std::string fname;
    std::unique_ptr<TBitmap> iconbm;
    std::unique_ptr<TBitmap> statusBm;
    std::unique_ptr<TBitmap> titlebm, titlebm2;
    TNotifyEvent onActivate;
    TNotifyEvent onMoveX;
    TNotifyEvent onPostPaint;
    TNotifyEvent onSizeChanged;
    TNotifyEvent onMaximized;
    TNotifyEvent onError;
    TNotifyEvent onOverStatus;
    TPoint menuXY;
    TNotifyEvent onHelp;
    TControl* main = nullptr;
    int colour = 0;
    int iconTransparentColour = 0x0000FF;
    int linecolour = 0x808080;
    int statusFontColour = 0;
    int sizeStatus = 0;
    int minwidth = 0, minheight = 0;
    std::string helpHint;

    void start();
    void closedown();
    void setTitle(const std::string& value);
    void setCapH(int value);
    void SimulateMagnification(double value);
    void setMaximized(bool value);
    void setMonitor(int index);
    void ResetMonitor();
    void workArea(TRect& rect);
    void setBounds(int x, int y, int width, int height);
    void setOnmenu(const TNotifyEvent& value);
    void DrawMenuBox(bool down);
    void setStatus(const std::string& value);
    void setRStatus(const std::string& value);
    void setFname(const std::string& value);
    void doCommand(int command);
    void log(const std::string& s);
    void MyExceptionHandler(TObject* Sender, const std::exception& E);

    void doMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void doMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void doMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void doMouseLeave(TObject* Sender);
    void doResize(TObject* Sender);
    void doDblClick(TObject* Sender);
    void WndProc(TMessage& msg) override;

  protected:
    void Paint() override;

  private:
    bool hitedge(int X, int Y);
    void edgeResize(int X, int Y);
    int findMonitor();
    // Puts the window on the monitor of that index in os->monitors (where monitors are desktops of
    // their own, its position alone would leave it on the first).
    void putOnMonitor(int index);
    void wm_displaychange();
    void wm_ncactivate(bool wParam);
    void wm_size(TMessage& msg);
    // Minimised by the window system; the timer that ends a resize by the window system.
    bool iconic = false;
    std::unique_ptr<TTimer> settle;
};

// ---- TformTab and TformButton ----
class TtabForm;

class TformTab : public TKXcontrol {
    KX_CLASS(TformTab, r_baseForm)
  public:
    explicit TformTab(TComponent* aowner);
    ~TformTab() override;
    TtabForm* form = nullptr;
    std::unique_ptr<TBitmap> bm;
    std::string fname;
    bool fshort = false;
    TWinControl* page = nullptr;
    int id = 0;
    int spacer = 0;
    std::string currentStatusStr;
    int backcolour = 0;
    int colour = 0xFFFFFF;
    int selcolour = 0;
    int nonselcolour = 0xFFFFF5;
    int nonSelFontColour = 0;
    void setname(const std::string& value);
    void setshort(bool value);
    void redraw();

  protected:
    void Paint() override;
};

class TformButton : public TKXcontrol {
    KX_CLASS(TformButton, r_baseForm)
  public:
    explicit TformButton(TComponent* aowner);
    ~TformButton() override;
    TtabForm* form = nullptr;
    bool active = true;
    std::unique_ptr<TBitmap> bm;
    int ftype = 0;
    std::string fname;
    bool fup = false;
    bool fProhibit = false;
    int id = 0;
    int colour = 0;
    void setname(const std::string& value);
    void setType(int value);
    void setProhibit(bool value);
    void redraw();

  protected:
    void Paint() override;
};

// ---- TtabForm ----
class TtabForm : public TbaseForm {
    KX_CLASS(TtabForm, r_baseForm)
  public:
    using TbaseForm::TbaseForm;
    ~TtabForm() override;

    std::vector<TformTab*> a;    // owned through the form (their owner)
    std::vector<TformButton*> b; // the same
    TformTab* fsel = nullptr;
    int fx = 0;
    std::string fleft;
    int maxXdivide = 0;
    int minXdivide = 0;
    TformTab* priorTab = nullptr;
    int disabledColour = 0xFFFFFF;
    TNotifyEvent onSelect;
    TNotifyEvent onLeaveTab;
    TNotifyEvent onNeedpage;
    TNotifyEvent onXdivide;
    TNotifyEvent onActivateForm;
    TNotifyEvent onButton;

    void start();
    TformTab* add(const std::string& name, int id);
    TformButton* addLeftButton(const std::string& name, int id);
    [[nodiscard]] int getCount() const { return static_cast<int>(a.size()); }
    [[nodiscard]] TformTab* getTab(int index) const { return a[static_cast<size_t>(index)]; }
    [[nodiscard]] TformTab* find(int id) const;
    void selectTab(int index);
    void setSel(TformTab* value);
    void redrawtabs();
    void redrawtabs(bool startFirst);
    void RefreshButtons();
    void setLeftStatus(const std::string& value);
    void setx(int value);
    void doClick(TObject* Sender);
    void doActivate(TObject* Sender);
    void doDeActivate(TObject* Sender);
    void doResize(TObject* Sender);
    void doResize2(TObject* Sender);
    void doMoveX(TObject* Sender);
    void doPaint2(TObject* Sender);

  private:
    // Cleared when the form goes, so a re-layout still pending then does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// The frame made last by start.
extern TbaseForm* baseform;
