#pragma once
// The control set: its base control, the owner-drawn button and popup menu, the small modal form
// and the modal dialog host, the edit and memo, and the control manager with the values the set's
// controls share. The unit's names live in the namespace r_edit, as its base control bears the
// class library's name TCustomControl (::TCustomControl is the class library's).
#include "menus.h"
#include "r_base.h"
#include "stdctrls.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tgradient;
class Ttrans;

namespace r_edit {

class TKXdlg;
class Tbutton;
class TcontrolMan;

// ==== process-wide values ====

// The control manager, made by the unit's start.
extern TcontrolMan* cm;
// Background of the mixed ("various") state of the value controls.
extern int varColour;
// The file picker uses the system's file dialogs; nothing sets it back to false.
extern bool UseWindowsFilePicker;
extern bool showDocumentsFolder;
// Read by the recent-file buttons; never set here.
extern bool livelayerpresent;
// The live modal dialog hosts, in the order they were made, and the one last shown below a control.
extern std::vector<TKXdlg*> dlgs;
extern TKXdlg* lastDlg;

// ==== small helpers the set's units share ====

// Rounded to the nearest whole number, ties to even.
// Rounded to the nearest integer, ties to even; beyond the integers the nearest end, and 0 for no
// number (a value a caller passes need not fit, and the conversion of one that does not is undefined).
[[nodiscard]] inline int roundi(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}
// One character as UTF-8 text.
[[nodiscard]] std::string chr(char32_t c);
// The control's client area in screen coordinates (a control without a window of its own through
// its parent's); empty for none.
[[nodiscard]] TRect clientScreenRect(const TControl* c);

// ==== TCustomControl ====

// The base of most owner-drawn controls of the set: the class library's custom control that puts
// itself on its owner when made, with a wait and a hand-cursor flag. A library object
// (isLiveObject) while it lives.
struct TUnparented {};
inline constexpr TUnparented unparented{};

class TCustomControl : public ::TCustomControl {
    KX_CLASS(TCustomControl, r_edit)
  public:
    // The owner becomes the parent when it is a windowed control; otherwise, or when that fails,
    // the control stays without a parent.
    explicit TCustomControl(TComponent* aowner);
    // createUnparented: the caller sets the parent.
    TCustomControl(TComponent* aowner, TUnparented);
    ~TCustomControl() override;

    bool wait() const { return fwait; }
    // Clears the hand-cursor flag; the cursor stays as it is.
    void setwait(bool Value);
    bool handpoint() const { return fhand; }
    // The hand-point cursor (or the default one) and the wait flag cleared.
    void sethandpoint(bool Value);

    bool fwait = false;
    bool fhand = false;
    std::string key;
};

// ==== owner-drawn popup menu ====

// An item of a menu tree; it owns the items under it.
class TmenuItem3 : public TObject {
    KX_CLASS(TmenuItem3, r_edit)
  public:
    TmenuItem3();
    ~TmenuItem3() override;
    // A new last child (caption "-": a separator); disabled for "-" or a negative id. Without an
    // onPopulate handler this item's own id becomes 0.
    TmenuItem3* add(const std::string& caption, intptr_t id);
    // The same at index; this item's id becomes 0 in any case.
    TmenuItem3* insert(int index, const std::string& caption, intptr_t id);
    [[nodiscard]] TmenuItem3* getMi(int index) const;
    // Frees the children and their list; boolValue cleared.
    void clear();
    [[nodiscard]] int count() const;
    [[nodiscard]] bool prohibit() const { return fprohibit; }
    // Prohibited is disabled (and hatched when drawn).
    void setprohibit(bool Value);

    bool fprohibit = false;
    TmenuItem3* parent = nullptr;
    TNotifyEvent onPopulate;
    intptr_t id = 0;
    intptr_t topid = 0;
    void* boolValue = nullptr;
    std::string caption;
    std::string hint;
    std::string prompt;
    bool bold = false;
    int fontcolour = 0;
    int backcolour = 0xF5F5F5;
    int specialColour = 0;
    bool enabled = true;
    bool endOfGroup = false;
    bool selected = false;
    bool highlit = false;
    // Caption strings with their TmenuItem3 as the entries' objects; null until the first child.
    std::unique_ptr<TStringList> items;

  private:
    TmenuItem3* makeChild(const std::string& caption, intptr_t id);
};

// A popup menu whose items are all drawn by it: built from the item tree when it pops up, tracked
// by the system's menu loop, answered with the chosen item. Measuring and drawing come to this
// control (WM_MEASUREITEM, WM_DRAWITEM), as the owner window of the menu.
class TpopUpMenu3 : public TCustomControl {
    KX_CLASS(TpopUpMenu3, r_edit)
  public:
    explicit TpopUpMenu3(TComponent* aowner);
    ~TpopUpMenu3() override;
    // Frees the items and starts a new system menu.
    void clear();
    // root.add with the system's menu colour as the item's back colour.
    TmenuItem3* add(const std::string& caption, intptr_t id);
    // True when an item was chosen (selected() is then that item).
    bool PopUp(int x, int y);
    bool PopUp(int x, int y, TmenuItem3* aroot);
    // At the button's bottom-left corner, or its top-right one.
    bool PopUp(TKXcontrol* button);
    bool PopUpRight(TKXcontrol* button);
    [[nodiscard]] TmenuItem3* selected() const { return fsel; }
    void WndProc(TMessage& msg) override;
    // The caption as the menu shows it: a path in the Documents folder starts with "Documents/".
    [[nodiscard]] static std::string shownCaption(const std::string& caption);

    HMENU menu = nullptr;
    std::unique_ptr<TCanvas> cv;
    TmenuItem3* fsel = nullptr;
    TNotifyEvent onMeasureItem;
    TNotifyEvent onDrawItem;
    int pendingwidth = 0;
    int pendingheight = 0;
    TRect pendingBox;
    std::string pendingCaption;
    TmenuItem3* pendingItem = nullptr;
    TCanvas* pendingCanvas = nullptr;
    std::unique_ptr<TmenuItem3> root;
    int result = 0;
    int defaultBackColour = 0;
    bool rightAlign = false;
    bool absorbAfterClick = false;

  private:
    void buildMenu(HMENU into, TmenuItem3* parent);
    void measureItem(MEASUREITEMSTRUCT& mis);
    void drawItem(const DRAWITEMSTRUCT& dis);
    HDC fmeasureDC = nullptr;
};

// ==== owner-drawn button ====

// The library's push button, painted through the environment object's shared off-screen bitmap
// (Tos::gettempbm): a caption, or one of 35 symbols with or without a caption, an icon, an options
// strip, arrows, pressed and hover looks, the disabled look, a focus frame and the prohibited
// hatch. Without a click handler its modal result closes its form. With the focus, Space and Enter
// press it as a click does.
class TKXbutton : public TKXcontrol {
    KX_CLASS(TKXbutton, r_edit)
  public:
    explicit TKXbutton(TComponent* aowner);
    // Takes the place of a placeholder panel (which it hides; the panel's Tag holds the button).
    TKXbutton(TComponent* aowner, TPanel* dummy);
    ~TKXbutton() override;

    // Bounds; on a library control the colours follow its colour. The left edge plus the width.
    int setBounds(int left, int top, int width, int height);
    // The width kept, the height gp(20).
    int setBounds(int left, int top);
    // The same with the right edge given; the left edge.
    int setBoundsR(int right, int top, int width, int height);
    int setBoundsR(int right, int top);
    // The caption, and with autoSize the width for it.
    void setCaption(const std::string& s) override;
    [[nodiscard]] int fontsize() const { return fsize; }
    void setfontsize(int Value);
    [[nodiscard]] bool enabled() const { return ffenabled; }
    // Also the control's window, the cursor (crNo when disabled), and onEnable.
    void setEnabled(bool Value) override;
    [[nodiscard]] bool prohibit() const { return fprohibit; }
    void setprohibit(bool Value);
    [[nodiscard]] int state() const { return fstate; }
    // 513 pressed, 514 released; any other value is only stored.
    void setstate(int Value);
    [[nodiscard]] bool hover() const { return fhover; }
    void sethover(bool Value);
    [[nodiscard]] TShiftState shift() const { return fshift; }
    void redraw();
    // The shared bitmap's canvas, for onDrawing handlers.
    TCanvas* backCanvas();
    // 0x8001: the font size again and the caption measured again (a TKXbutton only: the
    // environment object sends it by class name).
    void WndProc(TMessage& msg) override;

    int fstate = 514;
    bool fhover = false;
    bool ffenabled = true;
    bool fprohibit = false;
    TShiftState fshift = 0;
    std::unique_ptr<Ttrans> trans;
    int fsize = 8;
    std::unique_ptr<Tgradient> grad;
    std::unique_ptr<TBitmap> toolbm;
    TPoint downTp;
    TPoint moveTp;
    TDrawItemEvent onDraw;
    TDrawItemEvent onDrawing;
    TNotifyEvent onDown;
    TNotifyEvent onMove;
    TNotifyEvent onUp;
    TNotifyEvent onOption;
    TNotifyEvent onEnable;
    TNotifyEvent onClick;
    int option = 0;
    int hovercolour = 0;
    HICON toolicon = nullptr;
    int fixx = 0;
    int fixy = 0;
    int fontcolour = 0;
    int fontHoverColour = 0xFF0000;
    int downLineColour = 0;
    int boldEdgeColour = 0;
    int selectedColour = 0;
    int disabledColour = 0;
    bool autoSize = true;
    int extraMargin = 0;
    int texttop = 0;
    int align = 0;
    bool hasOptions = false;
    bool hasrightarrow = false;
    bool hasDownArrow = false;
    int minwidth = 0;
    // The owner's option menu (not drawn by the button).
    std::unique_ptr<TmenuItem3> menu;
    bool isStateBut = false;
    bool isQuickBut = false;
    bool bold = false;
    double rotation = 0;
    double widthLimit = 0;
    char32_t ch = 0;
    int modalResult = 0;
    std::string value;

  protected:
    void Paint() override;

  private:
    void init();
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // Space and Enter with the focus on the button press it as a click does.
    void doKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    // Both the button and its parent are enabled.
    [[nodiscard]] bool live() const;
    void paintFace(TCanvas* bc, int q);
    void paintCaption(TCanvas* bc, int q, bool en);
    void paintSymbol(TCanvas* bc, int q, bool en, int textColour);
    // A failed paint is told once, after the paint, never inside it.
    void reportPaintFailure();
    bool fpaintFailureTold = false;
};

// The buttons of the modal forms and dialogs: a TKXbutton under another class name.
class Tbutton : public TKXbutton {
    KX_CLASS(Tbutton, r_edit)
  public:
    using TKXbutton::TKXbutton;
};

// ==== modal form ====

// A borderless stay-on-top form with OK and Cancel, an optional bold title with a subtitle and an
// optional close cross, shown modally at a screen point; the caller frees it. Escape cancels.
class TmodalControl : public TCustomForm {
    KX_CLASS(TmodalControl, r_edit)
  public:
    TmodalControl();
    ~TmodalControl() override;
    // At the point, kept 24 pixels inside the main form's bottom and right edges.
    int execute(int screenx, int screeny);
    // Below the box (moved left to stay 4 pixels inside the main form); true for OK.
    bool execute(const TRect& box);
    // At the control's top-right corner.
    int execute(TWinControl* win);
    void doResize(TObject* sender);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    int hit = 0;
    TRect closeBox;
    TNotifyEvent onPreShow;
    TNotifyEvent onPostResize;
    TNotifyEvent onOk;
    TNotifyEvent onMouseWheel2;
    TNotifyEvent onPaint2;
    Tbutton* okbut = nullptr;
    Tbutton* cancelBut = nullptr;
    int colour = 0;
    std::string title;
    std::string subTitle;
    bool withClose = false;

  protected:
    void Paint() override;
};

// ==== modal dialog host ====

// A stay-on-top modal form that hosts a windowed control for one run: the control moves in, the
// dialog sizes itself around it with a row of buttons (OK and Cancel; No, Yes and Retry when
// captioned) and gives it back at the end. Escape cancels. Kept in dlgs while it lives.
class TKXdlg : public TCustomForm {
    KX_CLASS(TKXdlg, r_edit)
  public:
    explicit TKXdlg(TComponent* aowner);
    ~TKXdlg() override;
    // The dialog's top-left corner at the box's bottom-left (with rightalign the control ends at
    // the box's right edge).
    int showModal(const TRect& box, TWinControl* win);
    // Just below the control (lastDlg is this dialog then).
    int showModal(TControl* but, TWinControl* win);
    // Centred across the screen, a third of the free height down.
    int showModal(TWinControl* win);
    // Sizes and places the dialog again for the hosted control.
    void reSize();
    void ok();
    void cancel();
    // Leaving the application moves the dialog past the right edge of every monitor (it stays on
    // top); coming back brings it to its place again.
    void WndProc(TMessage& msg) override;

    TWinControl* fwin = nullptr;
    bool inside = false;
    int state = 0;
    TNotifyEvent onPreShow;
    TNotifyEvent onResult;
    TNotifyEvent onFinish;
    TNotifyEvent onPreResult;
    // Set by onPreResult to refuse that press of OK: the dialog stays open (an entry it cannot
    // take is marked there).
    bool keepOpen = false;
    int minwidth = 100;
    Tbutton* okbut = nullptr;
    Tbutton* cancelBut = nullptr;
    Tbutton* noBut = nullptr;
    Tbutton* yesBut = nullptr;
    Tbutton* retryBut = nullptr;
    bool rightalign = false;
    bool releaseWindow = true;
    std::string lowercaption;

  protected:
    void Paint() override;

  private:
    void doLayout(TObject* sender);
    void doShow(TObject* sender);
    void doClick(TObject* sender);
    [[nodiscard]] bool bordered() const { return BorderStyle != bsNone; }
    int fawayBy = 0; // how far the dialog moved away while the application is inactive
};

// ==== edit and memo ====

// The library's line edit: the interface font, coloured for disabled, invalid and mixed states,
// typed characters filtered by numeric, changes reported at once or after a quiet delay, and the
// captions the control manager paints beside it.
class Tedit : public TEdit {
    KX_CLASS(Tedit, r_edit)
  public:
    explicit Tedit(TComponent* aowner);
    ~Tedit() override;

    [[nodiscard]] double magnify() const { return fmagnify; }
    void setmagnify(double Value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setvarious(bool Value);
    [[nodiscard]] bool changed() const { return fchanged; }
    void setchanged(bool Value) { fchanged = Value; }
    [[nodiscard]] bool valid() const { return fvalid; }
    void setvalid(bool Value);
    [[nodiscard]] bool enabled() const { return Enabled(); }
    // White when enabled, disabledColour when not.
    void setEnabled(bool Value) override;
    [[nodiscard]] std::string text() const { return Text(); }
    // Sets the text without a change report; a read-only edit takes disabledColour first.
    void setText(const std::string& Value) override;
    // Reports a change as if the text had changed.
    void ForceChange();
    // A change report still waiting out its delay: taken (reported now) or dropped.
    [[nodiscard]] bool changePending() const { return de != nullptr; }
    void takeChange();
    void dropChange();
    // WM_CHAR: the character filter; 0x8001: the font again.
    void WndProc(TMessage& msg) override;
    // Whether a typed character passes the filter of numeric mode, with the text and caret before it.
    [[nodiscard]] static bool passes(int numeric, char32_t ch, const std::string& text, int selStart);

    bool fchanged = false;
    bool fvalid = true;
    bool fvarious = false;
    int colour = 0;
    int fontcolour = 0;
    HDC dc = nullptr;
    double fmagnify = 1.0;
    TDelayedEvent* de = nullptr;
    TNotifyEvent onReturn;
    TNotifyEvent onChange;
    TNotifyEvent onUpArrow;
    TNotifyEvent onDownArrow;
    int delay = 0;
    int numeric = 0;
    std::string leftCaption;
    std::string rightCaption;
    int disabledColour = 0xDCDCDC;

  private:
    void doChange(TObject* sender);
    void doKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    void doKeyUp(TObject* sender, uint16_t& key, TShiftState shift);
    void doExit(TObject* sender);
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    bool freturnFired = false;
};

// The library's memo: line geometry, scroll-bar switches, a text form with "|" for line breaks,
// and events after painting and pasting.
class Tmemo : public TMemo {
    KX_CLASS(Tmemo, r_edit)
  public:
    explicit Tmemo(TComponent* aowner);
    ~Tmemo() override;

    [[nodiscard]] double magnify() const { return fmagnify; }
    void setmagnify(double Value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setvarious(bool Value);
    [[nodiscard]] bool enabled() const { return Enabled(); }
    void setEnabled(bool Value) override;
    [[nodiscard]] int lineHeight() const { return flineheight; }
    [[nodiscard]] bool verticalScroll() const { return fvert; }
    void setverticalScroll(bool Value);
    [[nodiscard]] bool horizontalScroll() const { return fhorz; }
    void sethorizontalScroll(bool Value);
    // The text with each line break as "|", and back.
    [[nodiscard]] std::string barText() const;
    void setbarText(const std::string& Value);
    // A canvas on the memo's window (its window context).
    TCanvas* canvas() { return fcanvas.get(); }

    [[nodiscard]] int TopLine();
    void ScrollToTop();
    [[nodiscard]] int VisibleLines() const;
    [[nodiscard]] int LastLine();
    [[nodiscard]] TRect getLineRect(int index);
    [[nodiscard]] int NaturalHeight();
    // 0x8001: the font again; WM_PAINT: onPostDraw after each paint; WM_PASTE: onPostPaste after
    // the paste.
    void WndProc(TMessage& msg) override;

    int flineheight = 0;
    int fcolour = 0;
    bool fvarious = false;
    bool fhorz = false;
    bool fvert = false;
    double fmagnify = 1.0;
    std::unique_ptr<TCanvas> fcanvas;
    TNotifyEvent onDraw;
    TNotifyEvent onPostDraw;
    TNotifyEvent onPostPaste;

  private:
    void measureLine();
    void doKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    void doKeyUp(TObject* sender, uint16_t& key, TShiftState shift);
    HDC fcanvasDC = nullptr;
    TPoint fcaretAtKeyDown;
};

// ==== word wrapping ====

// One laid-out character: ch 13 marks a paragraph break; x and y relative to the block's origin
// (y the top of its line), w its advance (0 for 10 and 13).
struct charRec {
    char32_t ch = 0;
    int x = 0;
    int y = 0;
    int w = 0;
};

// Lays a text out character by character into lines no wider than width on a canvas, and draws
// it. "||" (or any longer run of bars) and a carriage return break the paragraph; a single bar is
// a character. The caller sets canvas, width, the spacing fields and fontColour, then the text.
class TwordWrapLite : public TObject {
    KX_CLASS(TwordWrapLite, r_edit)
  public:
    TwordWrapLite();
    ~TwordWrapLite() override;
    [[nodiscard]] int width() const { return fwidth; }
    void setwidth(int Value) { fwidth = Value; }
    [[nodiscard]] int height() const { return fheight; }
    [[nodiscard]] int actualWidth() const { return factualwid; }
    [[nodiscard]] double linespacing() const { return fspace; }
    void setlinespacing(double Value) { fspace = Value; }
    // The text again, each paragraph break as "||".
    [[nodiscard]] std::string value() const;
    // Builds the records and lays them out.
    void setvalue(const std::string& Value);
    void draw(int x, int y);

    std::vector<charRec> a;
    int fwidth = 0;
    int fheight = 0;
    int factualwid = 0;
    double fspace = 1.0;
    bool issmall = false;
    TCanvas* canvas = nullptr;
    int hangingIndent = 0;
    int paraSpace = 0;
    int Indent = 0;
    int fontColour = 0;

  private:
    // Lays the records out; scale is 10 while a small font is measured at ten times its size.
    // Whether it did (not for a missing canvas, too narrow a width or an unusable spacing).
    bool layout(int scale);
    // Each record's width: the characters are measured together, as they lie on a line.
    void measure();
};

// ==== check box ====

// The owner-drawn check box (or radio button): a Wingdings mark and a caption on the parent's
// colour; a click toggles it and reports 25 ms later.
class TcheckBox : public TCustomControl {
    KX_CLASS(TcheckBox, r_edit)
  public:
    explicit TcheckBox(TComponent* aowner);
    ~TcheckBox() override;
    [[nodiscard]] const std::string& caption() const { return fcaption; }
    void setcaption(const std::string& Value);
    [[nodiscard]] bool checked() const { return fchecked; }
    void setchecked(bool Value);
    [[nodiscard]] bool autosize() const { return fauto; }
    void setautosize(bool Value) { fauto = Value; }
    [[nodiscard]] bool enabled() const { return fenabled; }
    void setEnabled(bool Value) override;
    [[nodiscard]] bool various() const { return fvarious; }
    void setvarious(bool Value);
    [[nodiscard]] bool prohibit() const { return fprohibit; }
    void setprohibit(bool Value);
    [[nodiscard]] int colour() const { return fcolour; }
    void setcolour(int Value);
    [[nodiscard]] int NaturalWidth();
    [[nodiscard]] int NaturalHeight();
    // The picture drawn again (it shows at the next paint).
    void redraw();
    // The mark's colour and character as the last redraw chose them.
    [[nodiscard]] int markColour() const { return fmarkColour; }
    [[nodiscard]] int markChar() const { return fmarkChar; }
    void WndProc(TMessage& msg) override;

    std::string fcaption;
    bool fchecked = false;
    bool fauto = true;
    bool fenabled = true;
    bool fvarious = false;
    bool fprohibit = false;
    int fcolour = 0;
    std::unique_ptr<TBitmap> bm;
    bool debug = false;
    TNotifyEvent onClick;
    bool rightaligned = false;
    bool negative = false;
    int indent = 0;
    bool asRadio = false;
    int fontcolour = 0;
    int fontsize = 8;
    int selectedFontColour = 0;

  protected:
    void Paint() override;

  private:
    void doResize(TObject* sender);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    int markWidth() const;
    int fmarkColour = 0;
    int fmarkChar = 0;
};

// ==== splitter and inert panel ====

// A thin vertical bar the user drags sideways; it measures the drag (dx) and reports it, the owner
// moves the panes. With range set the pointer's x stays inside it while dragging.
class TVsplit : public TCustomControl {
    KX_CLASS(TVsplit, r_edit)
  public:
    explicit TVsplit(TComponent* aowner);
    [[nodiscard]] bool dragging() const { return fdragging; }
    [[nodiscard]] int dx() const { return fdx; }

    bool fdragging = false;
    int startx = 0;
    int fdx = 0;
    TNotifyEvent onDrag;
    TNotifyEvent onDragged;
    const TRect* range = nullptr;
    int colour = 0xFFFFFF;

  protected:
    void Paint() override;

  private:
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
};

// A white panel showing one line of text (its caption) that only reports clicks.
class TdeadPanel : public TKXcontrol {
    KX_CLASS(TdeadPanel, r_edit)
  public:
    explicit TdeadPanel(TComponent* aowner);
    TNotifyEvent& onClick() { return OnClick; }

  protected:
    void Paint() override;
};

// ==== list box ====

// The library's owner-drawn list: items with integer ids, the item under the mouse lit, the space
// below the last item hatched, blue suffixes, a check-list mode whose Wingdings boxes only a click
// in the first 20 pixels toggles, and a modal pop-up pick list beside a control.
class TlistBox : public TListBox {
    KX_CLASS(TlistBox, r_edit)
  public:
    explicit TlistBox(TComponent* aowner);
    ~TlistBox() override;
    int add(const std::string& s, intptr_t id);
    [[nodiscard]] intptr_t getID(int index) const;
    [[nodiscard]] intptr_t itemId() const;
    // Selects the item with that id; none has it: no selection.
    void setitemId(intptr_t Value);
    [[nodiscard]] bool asCheckList() const { return fcheckList; }
    void setasCheckList(bool Value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setvarious(bool Value);
    [[nodiscard]] const std::string& result() const { return fresult; }
    [[nodiscard]] const std::string& text() const { return fresult; }
    // Selects the item equal to the value (none when missing).
    void setresult(const std::string& Value);
    void settext(const std::string& Value) { setresult(Value); }
    void setvariableHeight(bool Value);
    void reCalculateHeights();
    void resetHeight(int index, int height);
    void setbounds(int left, int top, int width, int height);
    [[nodiscard]] int NaturalHeight() const;
    [[nodiscard]] int NaturalWidth();
    // Modal beside the control's client area (maxHeight gp(200) by default), or a screen box;
    // true when an item was chosen (its text in result). False at once for an empty list.
    bool PopUp(TControl* c);
    bool PopUp(TControl* c, int maxHeight);
    bool PopUp(const TRect& box, int maxHeight);
    // The space below the last item hatched as for an empty list.
    void DrawBackground();
    void scrollIntoView();
    void scrollToTop();
    [[nodiscard]] int bottomIndex() const;
    [[nodiscard]] int itemsInView() const;
    void centreOnSelected();
    void WndProc(TMessage& msg) override;

    TKXdlg* dlg = nullptr;
    int modalFlag = 0;
    std::string fresult;
    bool fcheckList = false;
    bool fvarious = false;
    bool incheck = false;
    bool supresspaint = false;
    int tag2 = 0;
    int mousex = 0, mousey = 0;
    int downx = 0, downy = 0;
    int downIndex = -1;
    int over = -1;
    TRect downRect;
    bool readonly = false;
    bool withNullFill = true;
    bool hideFocusRect = false;
    bool showItemindex = false;
    int unselectColour = 0x0000FF;
    int selectcolour = 0;
    int selectFontColour = 0xFFFFFF;
    int fontsize = 0;
    TNotifyEvent onChangeOver;
    TNotifyEvent onScroll;
    TNotifyEvent onMouseDown2;
    TNotifyEvent onMouseMove2;
    TNotifyEvent onMouseUp2;
    TNotifyEvent onMouseLeave2;
    TDrawItemEvent onPostDrawItem;
    TStringList* suffix = nullptr;

  protected:
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;

  private:
    void doDrawItem(TWinControl* control, int index, TRect rect, TOwnerDrawState state);
    void nullFill(int index, const TRect& r);
    void drawSuffix(int index, const TRect& r, int x, bool selected);
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseLeave(TObject* sender);
    void doClick(TObject* sender);
    int edgeH() const;
};

// ==== pop-up hint ====

// A small borderless stay-on-top window with a short text, optionally beside a picture, or a
// picture alone with an optional caption under it; shown beside a screen box, kept up to date and
// hidden by its caller.
class TPopHint : public TCustomForm {
    KX_CLASS(TPopHint, r_edit)
  public:
    explicit TPopHint(TComponent* aowner);
    ~TPopHint() override;
    void show(int x, int y, const std::string& caption);
    void show(int x, int y, const std::string& caption, TJPEGImage* jpeg);
    void show(const TRect& ownerbox, const std::string& caption);
    void show(const TRect& ownerbox, const std::string& caption, TJPEGImage* jpeg);
    // (x, y) in the owner's client coordinates; framed with a dotted line.
    void show(TWinControl* owner, int x, int y, const std::string& caption);
    void show(const TRect& ownerbox, TBitmap* bm);
    void showBelow(int x, int y, TBitmap* bm);
    void showBelow(int x, int y, TBitmap* bm, const std::string& caption);
    void showFixedwidth(int x, int y, int w, const std::string& caption);
    void showAutoWidth(int x, int y, const std::string& caption);
    void hide();
    // Alpha blending on at value percent.
    void setopacity(int Value);
    // Lays the text of a visible hint out again.
    void setCap(const std::string& Value);
    // Where a window of w x h goes beside the box.
    static void getxy(int& x, int& y, const TRect& ownerbox, int w, int h);

    std::string caption;
    TLabel* lab = nullptr;
    int fwidth = 0;
    TJPEGImage* jpeg = nullptr;
    bool withborder = false;
    bool closeOnMouse = false;
    bool rightaligned = false;
    TBitmap* bm = nullptr;
    static constexpr int windowColour = 0xDCFFFF;

  protected:
    void Paint() override;

  private:
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseLeave(TObject* sender);
    void labelFont(double factor);
    // Trailing 0, LF, CR and blanks taken off.
    static std::string stripped(const std::string& s);
};

// ==== slider ====

// The library's horizontal slider: a bar filled up to the value, a value edit at the right where
// the value can be typed, and a strip at the right edge whose marks step or jump to the ends.
// Plain numbers, per cent or times of day, on a linear or logarithmic scale; changes reported at
// once or throttled by delayPeriod. While the bar is dragged the pointer's x stays on the bar.
class Tslider : public TCustomControl {
    KX_CLASS(Tslider, r_edit)
  public:
    explicit Tslider(TComponent* aowner);
    // Takes the place of the scroll bar and keeps its position in step.
    Tslider(TComponent* aowner, TScrollBar* dummy);
    ~Tslider() override;
    [[nodiscard]] int position() const;
    void setposition(int Value) { setpositionD(Value); }
    [[nodiscard]] double positionD() const;
    void setpositionD(double Value);
    [[nodiscard]] int barRight() const { return Width() - cx; }
    [[nodiscard]] int thumbWidth() const { return cx; }
    [[nodiscard]] double step() const { return fstep; }
    void setstep(double Value) { fstep = Value; }
    [[nodiscard]] int colour() const { return fcolour; }
    void setcolour(int Value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setvarious(bool Value);
    [[nodiscard]] bool dragging() const { return fdragging; }
    void refreshSize();
    // The value text of x in the edit's format, and the hint text of x.
    [[nodiscard]] std::string valueText(double x) const;
    [[nodiscard]] std::string hintText(double x) const;
    // A typed text as a value of the format; false when it does not parse.
    [[nodiscard]] bool parse(const std::string& s, double& value) const;
    // The value at a mouse x over the bar.
    [[nodiscard]] double mapped(int x) const;
    void WndProc(TMessage& msg) override;

    int cx = 0;
    TTimer* timer = nullptr;
    TPopHint* ph = nullptr;
    Tgradient* grad = nullptr;
    double fposition = 50.0;
    double pending = 0;
    double farrow = 0;
    double fstep = 0;
    int fcolour = 0;
    TBitmap* bm = nullptr;
    bool fvarious = false;
    bool fdragging = false;
    TScrollBar* fscroll = nullptr;
    TNotifyEvent onChange;
    Tedit* edit = nullptr;
    double min = 0.0;
    double max = 100.0;
    bool logarithmic = false;
    int tolerance = 3;
    int format = 0;
    int decplaces = 0;
    int barcolour = 0xEAC8AC;
    double magnify = 1.0;
    int bargrad1 = 0;
    int bargrad2 = 0;
    int barIntensity = 100;
    std::string units;
    uint32_t editDelayPeriod = 0;
    uint32_t delayPeriod = 0;

  protected:
    void Paint() override;

  private:
    void init();
    void showValue(double x);
    void doEdit(TObject* sender);
    void startTimer(uint32_t interval);
    void stopTimer();
    [[nodiscard]] bool timerRunning() const { return timer && timer->Enabled(); }
    void hideHint();
    void doResize(TObject* sender);
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseLeave(TObject* sender);
    // The pointer kept on the bar as a confined cursor would be.
    [[nodiscard]] int confined(int x) const;
    bool fzero = false;     // the position is 0 on a logarithmic scale (ln 1 is 0 too)
    bool fconfined = false; // a press on the bar confines the pointer until the release
    bool fleftHeld = false;  // the left button is held during the last move
};

// ==== small slider and value entry ====

// A compact slider drawn into its own picture: a step-down box, the track with its thumb, a step-up
// box and the value text. A right click, or a click on the value text, opens the value entry.
class TsliderLite : public TKXcontrol {
    KX_CLASS(TsliderLite, r_edit)
  public:
    explicit TsliderLite(TComponent* aowner);
    ~TsliderLite() override;
    [[nodiscard]] double position() const;
    void setposition(double Value);
    [[nodiscard]] int positioni() const { return static_cast<int>(std::lround(position())); }
    [[nodiscard]] bool tracking() const { return dragging; }
    [[nodiscard]] int decplaces() const { return fdecplaces; }
    // Above 0 the step becomes 10 to the minus decplaces.
    void setdecplaces(int Value);
    [[nodiscard]] double step() const { return fstep; }
    void setstep(double Value) { fstep = Value; }
    [[nodiscard]] bool withHint() const { return fwithHint; }
    void setwithHint(bool Value) { fwithHint = Value; }
    [[nodiscard]] bool enabled() const { return fenable; }
    void setEnabled(bool Value) override;
    [[nodiscard]] bool prohibit() const { return fprohibit; }
    void setprohibit(bool Value);
    [[nodiscard]] bool various() const { return fVarious; }
    void setvarious(bool Value);
    // The track's x of a value, and the value at an x.
    [[nodiscard]] int valueToX(double v) const;
    [[nodiscard]] double xToValue(int x) const;
    // Opens the value entry (a right click, a click on the value text).
    void valueBox();

    std::unique_ptr<TBitmap> bm;
    double fpos = 0;
    double fstep = 1.0;
    double raw = 0;
    bool fprohibit = false;
    int thumbW = 8;
    int downx = 0;
    int fdecplaces = 0;
    TRect box;
    TRect thumb;
    TRect upBox;
    TRect downBox;
    TRect editBox;
    bool dragging = false;
    bool fenable = true;
    bool fwithHint = true;
    bool fVarious = false;
    TNotifyEvent onChange;
    TNotifyEvent onTrack;
    Tedit* edit = nullptr;
    double min = 0.0;
    double max = 100.0;
    int backColour = 0;
    int fontColour = 0;
    int rightMargin = 0;
    bool logarithmic = false;
    std::string units;
    bool allowHigher = false;
    // The value entry while it is open (tests reach it through here).
    class TvalueEdit* valueEdit = nullptr;

  protected:
    void Paint() override;

  private:
    void draw();
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doResize(TObject* sender);
};

// A small modal box for typing a value within min..max; OK only while the text is valid.
class TvalueEdit : public TmodalControl {
    KX_CLASS(TvalueEdit, r_edit)
  public:
    TvalueEdit();
    ~TvalueEdit() override;
    // At the mouse cursor, its vertical middle on it; the modal result.
    int execute();
    // The text checked: valid when it parses within min..max.
    void check(TObject* sender);

    Tedit* edit = nullptr;
    double min = 0;
    double max = 2147483647.0;
    double value = 0;
    int decplaces = 0;
    std::string units;

  protected:
    void Paint() override;
};

// ==== character picker ====

// Every printable character of one font as a grid of cells with a vertical scroll bar; a click
// picks one. Shown modally beside the button that asked for it.
class TcharPickLt : public TCustomControl {
    KX_CLASS(TcharPickLt, r_edit)
  public:
    explicit TcharPickLt(TComponent* aowner);
    ~TcharPickLt() override;
    [[nodiscard]] const std::string& fontname() const { return ffont; }
    void setfontname(const std::string& Value);
    // Modal beside the screen box, or beside the control; true when a character was picked
    // (in result).
    bool execute(const TRect& butBox);
    bool execute(TWinControl* but);
    // The grid laid out again for the size, and drawn.
    void relayout();
    void redraw();

    TKXdlg* dlg = nullptr;
    std::vector<int> a;
    std::unique_ptr<TBitmap> bm;
    std::unique_ptr<TBitmap> bm1;
    TScrollBar* scroll = nullptr;
    std::string ffont;
    int targetcolwidth = 0;
    int rowheight = 0;
    int colwidth = 0;
    int cols = 0;
    int rows = 0;
    int start = 0;
    char32_t result = 0;
    TNotifyEvent onClick;
    int fontsize = 0;

  protected:
    void Paint() override;

  private:
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
};

// ==== edit with buttons ====

// A line edit (or a memo) with a button that opens the character picker for its font and, with a
// list of predefined texts, a second one that pops that list up; a picked text is pasted at the
// caret. Checks the text against prohibited values (red or green), reports changes at once, after
// a quiet delay, or only when editing ends (onFinish); the memo form has its own scroll bar and
// optional line numbers with one line lit.
class TeditPlus : public TCustomControl {
    KX_CLASS(TeditPlus, r_edit)
  public:
    explicit TeditPlus(TComponent* aowner);
    TeditPlus(TComponent* aowner, bool asmemo);
    // Takes the place of a placeholder panel: a memo when it is taller than gp(36).
    explicit TeditPlus(TPanel* panel);
    ~TeditPlus() override;
    [[nodiscard]] TFont* font() { return ffont; }
    [[nodiscard]] int fontsize() const { return fsize; }
    void setfontsize(int Value);
    [[nodiscard]] int topLine() const { return ftopline; }
    [[nodiscard]] int highlitLine() const { return fhighlit; }
    void sethighlitLine(int Value);
    [[nodiscard]] int status() const { return fstatus; }
    void setstatus(int Value);
    [[nodiscard]] bool enabled() const { return fenabled; }
    void setEnabled(bool Value) override;
    [[nodiscard]] bool withLineNumbers() const { return flineNum; }
    void setwithLineNumbers(bool Value);
    [[nodiscard]] bool valid() const { return fvalid; }
    [[nodiscard]] std::string text() const;
    // Without a change report; validation runs in edit form unless singleChar.
    void settext(const std::string& Value);
    // Runs the layout (also on resize).
    void layout();
    void validate();
    // Pastes the text at the caret through the clipboard.
    void insert(const std::string& s);
    // The buttons' handler: the predefined-text button or the character button.
    void doButton(TObject* sender);

    int customIndent = 0;
    TPanel* panel = nullptr;
    TScrollBar* scroll = nullptr;
    TKXbutton* tokenBut = nullptr;
    TFont* ffont = nullptr;
    int fsize = 8;
    int ftopline = 0;
    int fhighlit = 0;
    int fstatus = 0;
    TCustomEdit* ce = nullptr;
    bool fenabled = true;
    bool flineNum = false;
    TDelayedEvent* de = nullptr;
    TlistBox* lb = nullptr;
    bool fvalid = true;
    Tmemo* memo = nullptr;
    Tedit* edit = nullptr;
    int delay = 0;
    TKXbutton* button = nullptr;
    TNotifyEvent onCharPickClose;
    TNotifyEvent onChange;
    TNotifyEvent onClick;
    TNotifyEvent onFinish;
    TStrings* prohibited = nullptr;
    TStringList* pickList = nullptr;
    bool singleChar = false;
    bool withCharPick = true;
    bool emptyallowed = true;
    std::string permitted;
    // The character picker while it is open (tests reach it through here).
    TcharPickLt* picker = nullptr;

  protected:
    void Paint() override;

  private:
    void init(bool asmemo);
    void doChange(TObject* sender);
    void doKeyUp(TObject* sender, uint16_t& key, TShiftState shift);
    void doExit(TObject* sender);
    void doScroll(TObject* sender, TScrollCode code, int& pos);
    std::string fpendingText; // memo text assigned again at the next paint
};

// ==== combo box ====

// The library's drop-down list: items with integer ids, its own drop-down button, a mixed-state
// panel, and an editable mode in which an edit with buttons takes free text; in cumulative mode
// typed texts join the list and a right click in the open list offers to delete one.
class TcomboBox : public TComboBox {
    KX_CLASS(TcomboBox, r_edit)
  public:
    explicit TcomboBox(TComponent* aowner);
    ~TcomboBox() override;
    int add(const std::string& s, intptr_t id);
    [[nodiscard]] intptr_t getID(int index) const;
    [[nodiscard]] intptr_t itemId() const;
    void setitemId(intptr_t Value);
    [[nodiscard]] int itemIndex() const { return ItemIndex(); }
    void setitemIndex(int Value);
    [[nodiscard]] std::string text() const;
    void settext(const std::string& Value);
    [[nodiscard]] std::string bartext();
    void setbartext(const std::string& Value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setvarious(bool Value);
    [[nodiscard]] bool editable() const { return feditable; }
    void seteditable(bool Value);
    [[nodiscard]] bool withCharPick() const { return fwithCharPick; }
    void setwithCharPick(bool Value);
    [[nodiscard]] bool enabled() const { return fenabled; }
    void setEnabled(bool Value) override;
    [[nodiscard]] bool cumulative() const { return fcumulative; }
    void setcumulative(bool Value) { fcumulative = Value; }
    [[nodiscard]] bool sorted() const { return fsorted; }
    void setsorted(bool Value);
    void setfontColour(int Value);
    void settopIndex(int Value) { Perform(CB_SETTOPINDEX, static_cast<uintptr_t>(std::max(0, Value)), 0); }
    void AbandonEdit();
    int addText();
    void layout();
    // The click handler, by sender (the box itself: an item chosen).
    void doClick(TObject* sender);
    void WndProc(TMessage& msg) override;

    std::string ftext;
    bool fcumulative = false;
    bool fwithCharPick = false;
    bool fsorted = false;
    bool fvarious = false;
    bool feditable = false;
    bool fenabled = true;
    TPanel* varPanel = nullptr;
    TdeadPanel* deadPanel = nullptr;
    Tbutton* downBut = nullptr;
    int tag2 = -1;
    int over = 0;
    std::unique_ptr<TStringList> values;
    TeditPlus* editBox = nullptr;
    TNotifyEvent onCloseUp;
    TNotifyEvent onPopulate;
    TNotifyEvent onFinishEdit;
    TNotifyEvent onTextEdit;
    TNotifyEvent onChange;
    TNotifyEvent onClick;
    TNotifyEvent onItemsChanged;
    int fontsize = 0;
    std::string caption;
    std::string key;

  private:
    void drawItem(TWinControl* control, int index, TRect rect, TOwnerDrawState state);
    void dropDown(TObject* sender);
    void closeUp(TObject* sender);
    void finish(TObject* sender);
    void deleteAt(int x, int y);
    void parentFocus();
    int barWidth() const;
};

// ==== control manager ====

// Paints the captions that edits carry onto their parent's canvas, and tells how far right a
// captioned edit starts.
class TcontrolMan : public TObject {
    KX_CLASS(TcontrolMan, r_edit)
  public:
    // The left and right captions of the visible edits among win's children.
    void paint(TWinControl* win, TCanvas* canvas);
    // gp(4), plus the left caption's width and gp(4) for an edit that has one.
    [[nodiscard]] int left(TControl* control) const;
    // The text a right caption shows: a unit keyword ("linear units", ...) as the current unit's
    // name, anything else as it stands.
    [[nodiscard]] std::string unitCaption(const std::string& rightCaption) const;
};

void r_edit_initialization();
void r_edit_finalization();

} // namespace r_edit
