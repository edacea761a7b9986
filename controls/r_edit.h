#pragma once
// The control set: its base control, the owner-drawn button and popup menu, the small modal form
// and the modal dialog host, the edit and memo, and the control manager with the values the set's
// controls share. The unit's names live in the namespace r_edit, as its base control bears the
// class library's name TCustomControl (::TCustomControl is the class library's).
#include "menus.h"
#include "r_base.h"
#include "stdctrls.h"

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
// hatch. Without a click handler its modal result closes its form.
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
// optional close cross, shown modally at a screen point; the caller frees it.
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
// captioned) and gives it back at the end. Kept in dlgs while it lives.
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
    void layout();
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
