#pragma once
// The control set's compound pickers: the done flash, the one-value input dialog, the
// latitude/longitude entry and the date picker.
#include "r_date.h"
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
// the window itself is translucent and shows the badge at the frame's opacity.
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
    bool screenRead = false;       // the background is the screen's own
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

class TpickDate;

// ==== latitude/longitude entry ====

// One latitude or longitude: closed, a field showing the angle as text; a click opens it in a small
// dialog where it is typed as decimal degrees, minutes and seconds, with a box for south or west.
// A box reports what was typed once typing has paused for half a second, and the angle follows it
// only when it is a number in range (else the box is marked and nothing changes); the other boxes
// then show the new angle, except one that has the focus or a report of its own waiting. OK takes
// the waiting reports, degrees first, so the angle is what the boxes show; Cancel drops them.
class TPickLatLong : public r_edit::TCustomControl {
    KX_CLASS(TPickLatLong, r_pickers)
  public:
    explicit TPickLatLong(TComponent* aowner);
    ~TPickLatLong() override;

    [[nodiscard]] double angle() const { return fdecdegrees; }
    // Also the edits' texts and the hemisphere box; a report still waiting in an edit is dropped.
    void setangle(double x);
    [[nodiscard]] int format() const { return fformat; }
    void setformat(int Value);
    [[nodiscard]] bool NorthSouth() const { return fNS; }
    void setNorthSouth(bool Value);
    void setcolour(int Value);
    [[nodiscard]] bool enabled() const { return fenabled; }
    void setEnabled(bool Value) override;
    void setbounds(int aleft, int atop, int awidth, int aheight);
    // The hemisphere box: checked is south or west.
    [[nodiscard]] bool minusChecked() const { return minusBox->checked(); }
    // One handler for the control, its edits and its box.
    void doClick(TObject* Sender);
    void doResize(TObject* Sender);

    std::unique_ptr<r_edit::TKXdlg> dlg;
    int fformat = 202;
    int fh = 0;
    bool fpositive = true;
    bool fNS = true;
    double original = 0;
    int fcolour = 0xFFFFFF;
    double fdecdegrees = 0;
    double fdecMinutes = 0;
    double fseconds = 0;
    int fdegrees = 0;
    int fminutes = 0;
    r_edit::Tedit* degEdit = nullptr;
    r_edit::Tedit* minedit = nullptr;
    r_edit::Tedit* secEdit = nullptr;
    r_edit::TcheckBox* minusBox = nullptr;
    TRect fbounds;
    bool fenabled = true;
    TNotifyEvent onResult;
    TNotifyEvent onChange;
    int decplaces = 0;
    double magnify = 1.0;
    bool withDlg = true;
    std::string title;

  protected:
    void Paint() override;

  private:
    void doShow(TObject* sender);
    int sz(int n) const;
    // The limit of the angle's magnitude: 90 for a latitude, 180 for a longitude.
    [[nodiscard]] double limit() const { return fNS ? 90.0 : 180.0; }
    // The decimals of the degrees, minutes and seconds texts.
    [[nodiscard]] int decimals(int which) const;
    // The angle's parts, without showing them.
    void setParts(double x);
    // The boxes' texts from the parts, each box marked valid, but not the box typed, one with the
    // focus or one whose report still waits (null typed with all: every box).
    void showTexts(const r_edit::Tedit* typed, bool all);
    void typedIn(r_edit::Tedit* e);
    // Whether a box's own report is being taken (its text not read yet: not to be shown anew).
    [[nodiscard]] bool beingTaken(const r_edit::Tedit* e) const;
    // Every box's waiting report taken at OK: false, with the boxes that cannot be taken marked,
    // when one holds no number or one out of range.
    bool takeAllAtOk();
    std::vector<const r_edit::Tedit*> taking;
};

// ==== input dialog ====

// One value asked for in the modal dialog host: a text, several lines, an integer (type 3), a
// number (6), yes/no (5), a date (9; 10 and 11 with the time), a text with a number. A refused
// value turns the edit red and disables OK.
class Tinput : public r_edit::TCustomControl {
    KX_CLASS(Tinput, r_pickers)
  public:
    Tinput();
    // t and box: the owner's client rectangle on the screen.
    explicit Tinput(TControl* ownerControl);
    // box: the given rectangle (none for null).
    explicit Tinput(const TRect* ownerBox);
    ~Tinput() override;

    // True when the dialog ended with OK.
    bool getstr(const std::string& acaption, const std::string& aprompt, std::string& avalue);
    // Also true-like for the dialog's Yes (result 6): value and valued are filled, but false returns.
    bool getStrAndDouble(const std::string& acaption, const std::string& prompt1, const std::string& aprompt2,
                         std::string& avalue, double& valued);
    // A text and a percentage on a slider from min to max.
    bool getStrAndPercent(const std::string& acaption, const std::string& prompt1, const std::string& aprompt2,
                          std::string& avalue, int& avaluei, int amin, int amax);
    void setOptionButton(const std::string& acaption, const TNotifyEvent& onevent);
    [[nodiscard]] double magnify() const { return fmagnify; }
    void setmag(double x);
    // Whether the edit's text is refused (and the edit coloured and OK set accordingly).
    bool checkValue();
    // One handler for every source.
    void doChange(TObject* Sender);
    void doFinish(TObject* Sender);

    TTimer* timer = nullptr;
    std::unique_ptr<r_edit::TKXdlg> dlg;
    std::unique_ptr<TpickDate> pickDate;
    r_edit::Tedit* ed = nullptr;
    r_edit::Tmemo* memo = nullptr;
    r_edit::Tedit* ded = nullptr;
    r_edit::Tslider* percentSlider = nullptr;
    double valueD = 0;
    int valuei = 0;
    std::string prompt;
    std::string value;
    std::string caption;
    std::string prompt2;
    std::string foptCaption;
    TRect t;
    r_edit::TlistBox* preBox = nullptr;
    TRect* box = nullptr;
    TNotifyEvent fOnThird;
    double fmagnify = 1.0;
    TStringList* prohibited = nullptr; // not owned
    TStringList* predefined = nullptr; // not owned
    bool emptyAllowed = false;
    bool multiline = false;
    int ftType = 1;
    std::string unitStr;

  protected:
    void Paint() override;

  private:
    void init();
    void doShow(TObject* sender);
    int sz(double n) const { return os->gp(n * fmagnify); }
    // Runs the dialog (steps shared by the two questions): its modal result.
    int runDialog();
    TRect fbox;
};

// Asks for one line of text; true for OK.
bool Input(TControl* owner, const std::string& caption, const std::string& prompt, std::string& value);

// ==== date picker ====

// A month calendar with year and month stepping and a year edit, in a small modal dialog. The
// value is a calendar value, so it can also be "always" or "forever".
class TpickDate : public r_edit::TCustomControl {
    KX_CLASS(TpickDate, r_pickers)
  public:
    TpickDate();
    ~TpickDate() override;

    // Midnight of the chosen day unless a time is wanted; the picker's own object.
    TlongTime* getLong();
    // Without withAlways an "always" or "forever" value (the caller's object itself) becomes today
    // at midnight first.
    void setLong(TlongTime* Value);
    [[nodiscard]] double getJD() const { return ftime->julian(); }
    void setJD(double Value) { ftime->setj(Value); }
    [[nodiscard]] TDateTime getDT() const { return ftime->dateTime(); }
    void setDT(TDateTime Value) { ftime->setdt(Value); }
    [[nodiscard]] std::string getstamp() const { return ftime->timestamp(); }
    void setstamp(const std::string& Value) { ftime->setstamp(Value); }

    // The dialog anchored at the screen box (unanchored for an empty box); true for OK.
    bool execute(const TRect& ownerBox);
    // Below the control's client area.
    bool execute(TControl* ownerCtl);
    // The calendar into bm, at the control's size.
    void redraw();
    void UpdateButtons();
    // One handler for the picker's controls.
    void doClick(TObject* Sender);
    // The calendar rows the shown month fills.
    [[nodiscard]] int rowsUsed() const;
    // The initial a column shows for a day's name: its first character whole, which in most
    // languages is more than one byte.
    [[nodiscard]] static std::string initialOf(const std::string& dayName);

    r_edit::TKXdlg* dlg = nullptr;
    std::vector<TRect> days;
    std::unique_ptr<TlongTime> ftime;
    r_edit::TcheckBox* withTimeBox = nullptr;
    r_edit::TcheckBox* alwaysBox = nullptr;
    std::unique_ptr<TBitmap> bm;
    r_edit::TcomboBox* hrcombo = nullptr;
    r_edit::TcomboBox* mincombo = nullptr;
    r_edit::TcomboBox* seccombo = nullptr;
    r_edit::Tedit* yrBox = nullptr;
    r_edit::TKXbutton* yrplus = nullptr;
    r_edit::TKXbutton* yrminus = nullptr;
    r_edit::TKXbutton* monPlus = nullptr;
    r_edit::TKXbutton* monMinus = nullptr;
    bool asDate = false;
    bool withAlways = false;
    bool alwaysForward = false;
    bool withConfirm = true;
    bool wantTime = false;
    bool alwaysWantTime = false;

  protected:
    void Paint() override;

  private:
    void doShow(TObject* sender);
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    // The day cut to the month's length (after a year or month changed).
    void cutDay();
    void freeControls();
};

} // namespace r_pickers
