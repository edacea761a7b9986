// The edit and the memo.
#include "r_edit.h"
#include "r_edit_internal.h"

#include "r_Font.h"
#include "unicode.h"

#include <cmath>

namespace r_edit {

namespace {
// Adds input filtering and change reports to a one-line edit, and line measuring, caret moves and
// after-paint and after-paste hooks to a memo. In the edit, passes judges each WM_CHAR before the
// editor sees it, and doChange reports at once or through one waiting event, de, that further
// changes restart. The Return key and the loss of focus share onReturn, with fchanged and
// freturnFired deciding which of them reports. The memo's line arithmetic rests on flineheight,
// which measureLine takes from the font.
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
} // namespace

// ---- Tedit ----

Tedit::Tedit(TComponent* aowner) : TEdit(aowner) {
    addLiveObject(this);
    r_edit_internal::placeOnOwner(this, aowner);
    fmagnify = 1.0;
    fvalid = true;
    Font.Name = os->fontname();
    Font.setSize(os->fontsize());
    FontChanged();
    disabledColour = 0xDCDCDC;
    OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { doKeyDown(s, k, sh); };
    OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) { doKeyUp(s, k, sh); };
    OnExit = [this](TObject* s) { doExit(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnChange = [this](TObject*) { doChange(nullptr); };
}

Tedit::~Tedit() {
    removeLiveObject(this);
    // A change report still waiting would call this edit after it is gone.
    if (de) {
        TDelayedEvent* pending = de;
        de = nullptr;
        delete pending;
    }
}

void Tedit::setmagnify(double Value) {
    fmagnify = Value;
    // In the default mode nearbyint rounds halves to the even number: 9 * 1.5 = 13.5 gives 14, but
    // 7 * 1.5 = 10.5 gives 10.
    Font.setSize(static_cast<int>(std::nearbyint(os->fontsize() * Value)));
    FontChanged();
}

// Text set by the program is not reported, as doChange does nothing while onChange is empty. A
// delayed report already waiting is left alone; dropChange removes it.
void Tedit::setText(const std::string& Value) {
    const TNotifyEvent saved = onChange;
    onChange = nullptr;
    if (ReadOnly()) setColor(disabledColour);
    TEdit::setText(Value);
    onChange = saved;
}

void Tedit::setEnabled(bool Value) {
    try {
        TEdit::setEnabled(Value);
    } catch (...) {
    }
    // This replaces any background that setvalid or setvarious has set.
    setColor(Value ? clWhite : disabledColour);
}

void Tedit::setvalid(bool Value) {
    if (Value == fvalid) return;
    fvalid = Value;
    setColor(Value ? clWhite : 0xEBEBFF);
    Invalidate();
}

void Tedit::setvarious(bool Value) {
    // Only leaving the mixed state restores the colours saved on entering it: an edit never mixed
    // has none saved.
    const bool leaving = !Value && fvarious;
    if (Value && !fvarious) {
        // The colours are saved only on entering; a second call with true would otherwise save the
        // mixed colours as the normal ones.
        colour = Color();
        fontcolour = Font.Color;
    }
    fvarious = Value;
    if (Value) {
        Font.Color = 0x80;
        setColor(varColour);
    } else if (leaving) {
        Font.Color = fontcolour;
        setColor(colour);
    }
    FontChanged();
    Invalidate();
}

// Delivers a waiting report now instead of when it is due. The event is dropped first, so a change
// made by the handler starts a new one. With nothing waiting, nothing is reported.
void Tedit::takeChange() {
    if (!de) return;
    dropChange();
    if (onChange) onChange(this);
}

void Tedit::dropChange() {
    TDelayedEvent* pending = de;
    de = nullptr;
    delete pending;
}

bool Tedit::passes(int numeric, char32_t ch, const std::string& text, int selStart) {
    // Backspace arrives as a character too and must pass in every mode, or nothing could be erased
    // with it.
    if (ch == 8) return true;
    const auto dotPasses = [&] {
        // After a leading "-" the caret counts one less.
        std::string t = text;
        int s = selStart;
        if (!t.empty() && t[0] == '-') {
            t.erase(0, 1);
            --s;
        }
        // A dot needs a digit place before it and may occur once. In "-5" with the caret at 2, the
        // text becomes "5" and the caret 1, so it passes; right after a lone "-" the caret becomes
        // 0 and it is refused.
        return s > 0 && t.find('.') == std::string::npos;
    };
    switch (numeric) {
    case 1: return isDigit(ch);
    // The minus passes only with the caret at the very start.
    case 2: return isDigit(ch) || (ch == U'-' && selStart == 0);
    case 3: return isDigit(ch) || (ch == U'-' && selStart == 0) || (ch == U'.' && dotPasses());
    case 4: return isDigit(ch) || (ch == U'.' && dotPasses());
    default: return ch != 13;
    }
}

void Tedit::WndProc(TMessage& msg) {
    if (msg.Msg == WM_CHAR) {
        // A character that does not pass never reaches the editor.
        if (!passes(numeric, static_cast<char32_t>(msg.WParam), Text(), SelStart())) return;
    } else if (msg.Msg == 0x8001) {
        Font.Name = os->fontname();
        Font.setSize(os->ArialFontSize(8));
        FontChanged();
        return;
    }
    TEdit::WndProc(msg);
}

void Tedit::ForceChange() { doChange(nullptr); }

// The sender tells the two uses apart: the waiting event passes itself, while a fresh change
// passes null.
void Tedit::doChange(TObject* sender) {
    if (sender && sender == de) {
        // The delayed report is due; the event frees itself after this call, so it is let go even
        // when no one listens any more.
        de = nullptr;
        if (onChange) onChange(this);
        return;
    }
    if (!onChange) return;
    if (delay > 0) {
        if (de) {
            // Each further change starts the wait again, so a run of quick typing ends in a single
            // report.
            de->restart();
        } else {
            de = new TDelayedEvent(static_cast<uint32_t>(delay), [this](TObject* s) { doChange(s); });
        }
        return;
    }
    onChange(this);
}

void Tedit::doKeyDown(TObject*, uint16_t& key, TShiftState) {
    // Any key counts as a change, even one that leaves the text as it was, so leaving the edit
    // after an arrow key also reports.
    fchanged = true;
    if (key == VK_RETURN && onReturn) {
        // The parent takes the focus: the exit report comes first when a change is pending, and
        // is then the only one.
        freturnFired = false;
        if (TWinControl* p = Parent()) p->SetFocus();
        // Moving the focus runs handlers that may free this edit, so no member may be read before
        // this test.
        if (!isLiveObject(this)) return;
        if (freturnFired) return;
        // Cleared before the report, so that a later exit without another key press does not
        // report again.
        fchanged = false;
        if (onReturn) onReturn(this);
    }
}

void Tedit::doKeyUp(TObject*, uint16_t& key, TShiftState) {
    if (key == VK_UP && onUpArrow) onUpArrow(this);
    else if (key == VK_DOWN && onDownArrow) onDownArrow(this);
}

void Tedit::doExit(TObject*) {
    if (onReturn && fchanged) {
        fchanged = false;
        freturnFired = true;
        onReturn(this);
    }
}

void Tedit::doMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft) return;
    const TRect r = clientScreenRect(this);
    // While the left button is held the cursor cannot leave the edit, so a selection drag stays
    // inside it. The release handler must lift this, as the limit holds for the whole screen.
    ClipCursor(&r);
}

void Tedit::doMouseUp(TObject*, TMouseButton, TShiftState, int, int) { ClipCursor(nullptr); }

// ---- Tmemo ----

Tmemo::Tmemo(TComponent* aowner) : TMemo(aowner) {
    addLiveObject(this);
    r_edit_internal::placeOnOwner(this, aowner);
    fmagnify = 1.0;
    Font.Name = os->fontname();
    Font.setSize(os->fontsize());
    FontChanged();
    measureLine();
    fcanvas = std::make_unique<TCanvas>();
    // The device context is fetched on first use and then kept for the memo's life; the destructor
    // gives it back.
    fcanvas->OnHandleNeeded = [this] {
        if (!fcanvasDC) fcanvasDC = GetDC(Handle());
        return fcanvasDC;
    };
    OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { doKeyDown(s, k, sh); };
    OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) { doKeyUp(s, k, sh); };
}

Tmemo::~Tmemo() {
    removeLiveObject(this);
    // The canvas goes first, since it still refers to the device context released next.
    fcanvas.reset();
    if (fcanvasDC) ReleaseDC(HandleAllocated() ? Handle() : nullptr, fcanvasDC);
}

// The sample has a capital and a descender, so the height covers both. Without a font manager the
// old height stays.
void Tmemo::measureLine() {
    if (fontman) flineheight = fontman->refCanvas(Font.Name, Font.Size())->TextHeight("Ay");
}

void Tmemo::setmagnify(double Value) {
    fmagnify = Value;
    Font.setSize(static_cast<int>(std::nearbyint(os->fontsize() * Value)));
    FontChanged();
    // Measured after the font is set, because it reads the new size.
    measureLine();
}

void Tmemo::setvarious(bool Value) {
    if (Value && !fvarious) fcolour = Color();
    // As the edit's: only leaving the mixed state restores the saved colour.
    const bool leaving = !Value && fvarious;
    fvarious = Value;
    if (Value)
        setColor(varColour);
    else if (leaving)
        setColor(fcolour);
}

void Tmemo::setEnabled(bool Value) {
    TMemo::setEnabled(Value);
    setColor(Value ? clWhite : 0xDCDCDC);
}

namespace {
TScrollStyle scrollStyle(bool horz, bool vert) { return horz ? (vert ? ssBoth : ssHorizontal) : (vert ? ssVertical : ssNone); }
} // namespace

void Tmemo::setverticalScroll(bool Value) {
    fvert = Value;
    setScrollBars(scrollStyle(fhorz, fvert));
}

void Tmemo::sethorizontalScroll(bool Value) {
    fhorz = Value;
    setScrollBars(scrollStyle(fhorz, fvert));
}

std::string Tmemo::barText() const { return os->Bartext(Text()); }

void Tmemo::setbarText(const std::string& Value) { setText(os->deBarText(Value)); }

int Tmemo::TopLine() { return static_cast<int>(Perform(EM_GETFIRSTVISIBLELINE, 0, 0)); }

void Tmemo::ScrollToTop() {
    const int t = TopLine();
    if (t > 0) Perform(EM_LINESCROLL, 0, -t);
}

// Counts whole lines only: a height of 100 with lines of 16 gives 6. An unmeasured line height
// gives 0 rather than a division by zero.
int Tmemo::VisibleLines() const { return flineheight > 0 ? Height() / flineheight : 0; }

int Tmemo::LastLine() { return std::min(TopLine() + VisibleLines() - 1, Lines()->Count() - 1); }

TRect Tmemo::getLineRect(int index) {
    const int top = (index - TopLine()) * flineheight;
    return Rect(0, top, Width(), top + flineheight);
}

int Tmemo::NaturalHeight() {
    // One line more than the text has is allowed for.
    int h = (Lines()->Count() + 1) * flineheight;
    if (fhorz) h += GetSystemMetrics(SM_CYHSCROLL);
    return h + 2 * GetSystemMetrics(SM_CXEDGE) + 2;
}

void Tmemo::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case 0x8001:
        Font.Name = os->fontname();
        Font.setSize(os->fontsize());
        FontChanged();
        return;
    case WM_PAINT:
        TMemo::WndProc(msg);
        // Called after the memo has painted, so that what the handler draws lies on top of the
        // text.
        if (onPostDraw) onPostDraw(this);
        if (ReadOnly()) msg.Result = 0;
        return;
    case WM_PASTE:
        TMemo::WndProc(msg);
        if (onPostPaste) onPostPaste(this);
        return;
    default: TMemo::WndProc(msg);
    }
}

// Runs before the memo acts on the key, so this is the caret's old place, which doKeyUp starts
// from.
void Tmemo::doKeyDown(TObject*, uint16_t&, TShiftState) { fcaretAtKeyDown = CaretPos(); }

void Tmemo::doKeyUp(TObject*, uint16_t& key, TShiftState) {
    // The caret goes from where it was when the key went down (the memo has moved it already):
    // a line up or down keeping its column, or to the start or end of its line.
    const TPoint was = fcaretAtKeyDown;
    const int last = std::max(0, Lines()->Count() - 1);
    TPoint to = CaretPos();
    switch (key) {
    case VK_UP:
        // On the first line there is nowhere to go, and the caret stays where the memo put it.
        if (was.Y > 0) to = Point(was.X, was.Y - 1);
        break;
    case VK_DOWN:
        if (was.Y < last) to = Point(was.X, was.Y + 1);
        break;
    case VK_HOME: to = Point(0, to.Y); break;
    // The column comes from utf8Length, because the byte length of the string would be too large
    // for text beyond ASCII.
    case VK_END: to = Point(utf8Length(Lines()->Strings(to.Y)), to.Y); break;
    default: return;
    }
    setCaretPos(to);
}

} // namespace r_edit
