// The standard controls: labels, and the text, list and combo boxes.
#include "stdctrls.h"

#include "formsimpl.h"
#include "gdi.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <string>

using namespace forms_internal;

// ---- TLabel ----

TLabel::TLabel(TComponent* aowner) : TGraphicControl(aowner) {
    fwidth = 65;
    fheight = 17;
    fcolor = clBtnFace;
}

// AdjustBounds measures this same string and Paint draws it, so the box and the drawn text agree
// on whether accelerator marks are shown.
std::string TLabel::shownText() const {
    const std::string t = ShowAccelChar ? forms_internal::withoutAccelerators(fcaption) : fcaption;
    // An empty label is as high as one line.
    return t.empty() ? std::string(" ") : t;
}

void TLabel::setWordWrap(bool v) {
    if (v == fwordWrap) return;
    fwordWrap = v;
    AdjustBounds();
}

void TLabel::setAutoSize(bool v) {
    if (v == fautoSize) return;
    fautoSize = v;
    AdjustBounds();
}

// The base class stores the caption before AdjustBounds measures it. Invalidate is called
// separately because the bounds may stay as they are, with AutoSize off or a new text of equal
// size, and the label must still be redrawn.
void TLabel::setCaption(const std::string& s) {
    TControl::setCaption(s);
    AdjustBounds();
    Invalidate();
}

void TLabel::AdjustBounds() {
    if (!fautoSize) return;
    // Measuring needs a device context but no window, so a memory one is made for the call. The
    // old font goes back in before DeleteDC, so the control's font is not left selected in a
    // deleted context.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, Font.Handle());
    TRect r = Rect(0, 0, fwordWrap ? std::max(1, fwidth) : 0, 0);
    // DT_CALCRECT makes DrawText grow the rectangle to fit the text instead of drawing. With
    // wrapping, the rectangle's width is the wrap width, held to at least 1.
    DrawText(dc, shownText(), &r, DT_CALCRECT | (fwordWrap ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    // Wrapped text keeps the width it wraps at, unless a word is wider.
    const int w = fwordWrap ? std::max(fwidth, r.Width()) : r.Width();
    int x = fleft;
    // Keeps the right edge where it was: with fleft 10, fwidth 100 and a new width of 60, x
    // becomes 50 and the edge stays at 110.
    if (Alignment == taRightJustify) x += fwidth - w;
    SetBounds(x, ftop, w, r.Height());
}

void TLabel::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    if (!Transparent) {
        c->Brush.Color = fcolor;
        c->Brush.Style = bsSolid;
        c->FillRect(BoundsRect());
    }
    c->Font.Assign(Font);
    HDC dc = c->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    // The label draws inside its bounds rectangle rather than one starting at 0, 0, as the
    // background fill above does.
    TRect r = BoundsRect();
    uint32_t format = fwordWrap ? DT_WORDBREAK : 0;
    if (Alignment == taCenter) format |= DT_CENTER;
    if (Alignment == taRightJustify) format |= DT_RIGHT;
    DrawText(dc, shownText(), &r, format);
}

// ---- text boxes ----

namespace {
QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Character (code point) positions and the editors' UTF-16 positions.
int toCharacters(const QString& t, int utf16) {
    int n = 0;
    for (int i = 0; i < utf16 && i < t.size(); ++i)
        if (!t[i].isLowSurrogate()) ++n;
    return n;
}
// The inverse of toCharacters: steps over two units for a surrogate pair and one otherwise, and
// stops at the end of the text when asked for more characters than there are.
int toUtf16(const QString& t, int characters) {
    int i = 0;
    for (int n = 0; i < t.size() && n < characters; ++n) i += t[i].isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
    return i;
}
// The same for a memo, whose text counts each line break as two characters (CR LF).
int memoCharacters(const QString& t, int utf16) {
    int n = toCharacters(t, utf16);
    // Adds the CR that the editor's text lacks for each line break before the position: in "a\nb",
    // UTF-16 position 2 is character 3.
    for (int i = 0; i < utf16 && i < t.size(); ++i) n += t[i] == QChar('\n');
    return n;
}
int memoUtf16(const QString& t, int characters) {
    int i = 0;
    for (int n = 0; i < t.size() && n < characters; ++n) {
        // In "a\nb", character 3 gives UTF-16 position 2, the start of "b". Character 2 would fall
        // between CR and LF, so the walk stops at 1, before the break. The loop's own ++n counts
        // one character and n += step - 1 adds the other one of a break.
        const int step = t[i] == QChar('\n') ? 2 : 1;
        if (n + step > characters && step == 2) break; // inside a line break: before it
        n += step - 1;
        i += t[i].isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
    }
    return i;
}

// The lowest byte is red and the third is blue, so 0x000000FF becomes QColor(255, 0, 0).
QColor qcolour(TColor c) {
    const auto v = static_cast<uint32_t>(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QFont qfontOf(const TFont& font) {
    QFont f(qstr(font.Name));
    const int h = font.Height();
    // A negative height is the characters' height, a positive one the cell's.
    f.setPixelSize(std::max(1, h < 0 ? -h : h * 4 / 5));
    f.setBold(font.Bold());
    f.setItalic(font.Italic());
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

// The editor's colours and font from the control.
void applyLook(QWidget* w, TColor back, const TFont& font) {
    QPalette p = w->palette();
    // Qt keeps separate colours for each group, so all three are set; otherwise the editor would
    // change its background on losing the focus or being disabled. Just the disabled text differs,
    // in the system's grey.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, qcolour(back));
        p.setColor(g, QPalette::Window, qcolour(back));
        p.setColor(g, QPalette::Text, qcolour(g == QPalette::Disabled ? GetSysColor(COLOR_GRAYTEXT) : font.Color));
    }
    w->setPalette(p);
    w->setFont(qfontOf(font));
}

// What the control asks of its editor's widget.
class TEditorHost {
  public:
    virtual ~TEditorHost() = default;
    // Types the character: the key being pressed when it is that key's character, else the
    // character itself (a printable one; Backspace deletes, Enter breaks a memo's line).
    virtual void typeCharacter(char32_t ch) = 0;
};

// An editor as a library window: its keys go through the control's window procedure first.
template <class Base> class TEditorWidget : public TWindowWidget<Base>, public TEditorHost {
  public:
    TEditorWidget(TCustomEdit* c, QWidget* parent) : TWindowWidget<Base>(c, parent) {}
    void typeCharacter(char32_t ch) override {
        // An unchanged character goes to Qt as the original key event, and fkeyUsed lets that
        // event through once. If a WM_CHAR handler passes on "A" for a typed "a", the characters
        // differ and "A" is inserted below instead.
        if (fkey && !fkeyUsed && fkeyChars.size() == 1 && fkeyChars[0] == ch) {
            fkeyUsed = true;
            Base::keyPressEvent(fkey);
            return;
        }
        if (ch == U'\b') {
            backspace();
        } else if (ch == U'\r') {
            newline();
        } else if (ch >= 0x20 && ch != 0x7F) {
            insertText(QString::fromStdU32String(std::u32string(1, ch)));
        }
    }

  protected:
    virtual void backspace() = 0;
    virtual void insertText(const QString& s) = 0;
    // Does nothing by default, so Enter adds no text to a one-line editor; the memo's widget
    // overrides it.
    virtual void newline() {}
    void keyPressEvent(QKeyEvent* e) override {
        e->accept();
        if (!this->keyDown(e)) return;
        // The clipboard keys become messages rather than going to Qt, so the control's WndProc can
        // handle or drop them before the editor acts.
        if (e->matches(QKeySequence::Paste)) {
            this->perform(WM_PASTE, 0, 0);
            return;
        }
        if (e->matches(QKeySequence::Copy)) {
            this->perform(WM_COPY, 0, 0);
            return;
        }
        if (e->matches(QKeySequence::Cut)) {
            this->perform(WM_CUT, 0, 0);
            return;
        }
        const std::u32string chars = typedCharacters(e);
        // Keys that type nothing, such as the arrows, have no WM_CHAR to send and go straight to
        // Qt's own handling.
        if (chars.empty()) {
            Base::keyPressEvent(e);
            return;
        }
        // The event is borrowed for the length of this call. typeCharacter reads these fields when
        // WM_CHAR comes back through WndProc, and clearing fkey afterwards makes a WM_CHAR sent by
        // the program insert its character directly.
        fkey = e;
        fkeyUsed = false;
        fkeyChars = chars;
        for (char32_t ch : chars) {
            // A handler of the previous character may have detached the window, in which case the
            // remaining characters are dropped.
            if (!this->attached()) break;
            this->perform(WM_CHAR, ch, 1);
        }
        fkey = nullptr;
    }

  private:
    QKeyEvent* fkey = nullptr; // the key being pressed, while its characters go round
    bool fkeyUsed = false;
    std::u32string fkeyChars;
};

class TLineWidget : public TEditorWidget<QLineEdit> {
  public:
    TLineWidget(TCustomEdit* c, QWidget* parent) : TEditorWidget<QLineEdit>(c, parent) {
        // Passing the widget as context ends the connection with the widget. The lambda holds a
        // plain pointer to the control, so the control must outlive its widget.
        QObject::connect(this, &QLineEdit::textChanged, this, [c] { c->textChanged(); });
    }
  protected:
    // The class name is needed: an unqualified call would find this override again and recurse
    // without end.
    void backspace() override { QLineEdit::backspace(); }
    void insertText(const QString& s) override { insert(s); }
};

class TPlainWidget : public TEditorWidget<QPlainTextEdit> {
  public:
    TPlainWidget(TCustomEdit* c, QWidget* parent) : TEditorWidget<QPlainTextEdit>(c, parent) {
        setTabChangesFocus(true);
        QObject::connect(this, &QPlainTextEdit::textChanged, this, [c] { c->textChanged(); });
    }

  protected:
    void backspace() override { textCursor().deletePreviousChar(); }
    void insertText(const QString& s) override { insertPlainText(s); }
    void newline() override { insertPlainText("\n"); }
    void paintEvent(QPaintEvent* e) override {
        QPlainTextEdit::paintEvent(e);
        if (attached()) perform(WM_PAINT, 0, 0);
    }
};

// The memo's line breaks are CR LF; the editor's are LF.
QString toEditor(const std::string& s) {
    QString t = qstr(s);
    // The pairs must be replaced before single CRs, or "a\r\nb" would turn into two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    return t;
}
std::string fromEditor(QString t) { return t.replace(QChar('\n'), QStringLiteral("\r\n")).toStdString(); }
} // namespace

TCustomEdit::TCustomEdit(TComponent* aowner) : TWinControl(aowner) {
    fcolor = clWhite;
    fwidth = 121;
    fheight = 21;
}

TCustomEdit::~TCustomEdit() = default;

QWidget* TCustomEdit::CreateWindowWidget(QWidget* parent) { return new TLineWidget(this, parent); }

namespace {
// Gives null both when there is no window and when the editor is of the other kind. The methods
// below rely on this to choose between line, memo and the stored fields.
QLineEdit* lineOf(const TWinControl* c) { return qobject_cast<QLineEdit*>(c->widgetImpl()); }
QPlainTextEdit* plainOf(const TWinControl* c) { return qobject_cast<QPlainTextEdit*>(c->widgetImpl()); }
} // namespace

// While an editor exists it holds the current text and ftext may be out of date; WindowDestroying
// brings ftext up to date again.
std::string TCustomEdit::Text() const {
    if (const QLineEdit* l = lineOf(this)) return l->text().toStdString();
    if (const QPlainTextEdit* p = plainOf(this)) return fromEditor(p->toPlainText());
    return ftext;
}

void TCustomEdit::setText(const std::string& s) {
    if (QLineEdit* l = lineOf(this)) {
        l->setText(qstr(s));
    } else if (QPlainTextEdit* p = plainOf(this)) {
        // Setting equal text again would still reset the memo's caret and raise its change signal,
        // so it is skipped. With an editor, OnChange comes through that signal and textChanged;
        // without one, the branch below calls Change itself.
        if (fromEditor(p->toPlainText()) != s) p->setPlainText(toEditor(s));
    } else if (s != ftext) {
        ftext = s;
        fselStart = fselLength = 0;
        Change();
    }
}

// Loading the stored text into a new editor also raises the signal, but the control's text has not
// changed then, so WindowCreated sets the flag to keep OnChange quiet.
void TCustomEdit::textChanged() {
    if (!fsettingText) Change();
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

int TCustomEdit::SelStart() const {
    // QLineEdit reports a selection start of -1 when nothing is selected, so the caret position
    // stands in for it.
    if (const QLineEdit* l = lineOf(this))
        return toCharacters(l->text(), l->hasSelectedText() ? l->selectionStart() : l->cursorPosition());
    if (const QPlainTextEdit* p = plainOf(this))
        return memoCharacters(p->toPlainText(), p->textCursor().selectionStart());
    return fselStart;
}

int TCustomEdit::SelLength() const {
    if (const QLineEdit* l = lineOf(this)) {
        const QString t = l->text();
        if (!l->hasSelectedText()) return 0;
        // Both ends are converted and then subtracted, because a UTF-16 length alone does not tell
        // how many surrogate pairs it covers.
        return toCharacters(t, l->selectionEnd()) - toCharacters(t, l->selectionStart());
    }
    if (const QPlainTextEdit* p = plainOf(this)) {
        const QString t = p->toPlainText();
        const QTextCursor c = p->textCursor();
        return memoCharacters(t, c.selectionEnd()) - memoCharacters(t, c.selectionStart());
    }
    return fselLength;
}

namespace {
// Selects length characters from start (the caret at the end).
void selectIn(TWinControl* c, int start, int length) {
    if (QLineEdit* l = lineOf(c)) {
        const QString t = l->text();
        const int a = toUtf16(t, std::max(0, start)), b = toUtf16(t, std::max(0, start) + std::max(0, length));
        l->setSelection(a, b - a);
        if (b == a) l->setCursorPosition(a);
    } else if (QPlainTextEdit* p = plainOf(c)) {
        const QString t = p->toPlainText();
        QTextCursor cur = p->textCursor();
        cur.setPosition(memoUtf16(t, std::max(0, start)));
        // KeepAnchor leaves the anchor at the start set just before, so the range between the two
        // is selected and the caret stands at its end.
        cur.setPosition(memoUtf16(t, std::max(0, start) + std::max(0, length)), QTextCursor::KeepAnchor);
        p->setTextCursor(cur);
    }
}
} // namespace

// Drops the selection's length, so a caller sets the start first: setSelStart(2) followed by
// setSelLength(3) selects characters 2 up to, not including, 5.
void TCustomEdit::setSelStart(int v) {
    fselStart = std::max(0, v);
    fselLength = 0;
    selectIn(this, fselStart, 0);
}

void TCustomEdit::setSelLength(int v) {
    // The user may have moved the caret since fselStart was last stored, so the start is read from
    // the editor before the new length is applied.
    fselStart = SelStart();
    fselLength = std::max(0, v);
    selectIn(this, fselStart, fselLength);
}

std::string TCustomEdit::SelText() const {
    if (const QLineEdit* l = lineOf(this)) return l->selectedText().toStdString();
    // QTextCursor marks line breaks in selected text with U+2029, which must become LF before
    // fromEditor can turn it into CR LF.
    if (const QPlainTextEdit* p = plainOf(this)) return fromEditor(p->textCursor().selectedText().replace(QChar(0x2029), QChar('\n')));
    const QString t = qstr(ftext);
    const int a = toUtf16(t, fselStart), b = toUtf16(t, fselStart + fselLength);
    return t.mid(a, b - a).toStdString();
}

void TCustomEdit::SelectAll() {
    if (QLineEdit* l = lineOf(this)) l->selectAll();
    else if (QPlainTextEdit* p = plainOf(this)) p->selectAll();
    else {
        fselStart = 0;
        // The length is taken from the UTF-32 form because selection positions count code points,
        // not bytes or UTF-16 units.
        fselLength = static_cast<int>(qstr(ftext).toStdU32String().size());
    }
}

void TCustomEdit::setReadOnly(bool v) {
    freadOnly = v;
    if (QLineEdit* l = lineOf(this)) l->setReadOnly(v);
    if (QPlainTextEdit* p = plainOf(this)) p->setReadOnly(v);
}

void TCustomEdit::setColor(TColor c) {
    TWinControl::setColor(c);
    if (QWidget* w = widgetImpl()) applyLook(w, fcolor, Font);
}

void TCustomEdit::FontChanged() {
    if (QWidget* w = widgetImpl()) applyLook(w, fcolor, Font);
}

void TCustomEdit::WindowCreated() {
    QWidget* w = widgetImpl();
    applyLook(w, fcolor, Font);
    fsettingText = true;
    if (QLineEdit* l = lineOf(this)) {
        l->setText(qstr(ftext));
        l->setReadOnly(freadOnly);
    } else if (QPlainTextEdit* p = plainOf(this)) {
        p->setPlainText(toEditor(ftext));
        p->setReadOnly(freadOnly);
    }
    fsettingText = false;
    // The selection comes last, since putting the text into the editor moves the caret.
    selectIn(this, fselStart, fselLength);
}

// Must run while the editor still exists: Text, SelStart and SelLength read from it and would
// otherwise return the old stored values.
void TCustomEdit::WindowDestroying() {
    ftext = Text();
    fselStart = SelStart();
    fselLength = SelLength();
}

void TCustomEdit::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_CHAR: {
        const auto ch = static_cast<char32_t>(msg.WParam);
        // The cast gives null when there is no window; the character then replaces the stored
        // selection in ftext directly.
        if (auto* host = dynamic_cast<TEditorHost*>(widgetImpl())) {
            host->typeCharacter(ch);
        } else if (ch >= 0x20 && !freadOnly) {
            const QString t = qstr(ftext);
            const int a = toUtf16(t, fselStart), b = toUtf16(t, fselStart + fselLength);
            setText((t.left(a) + QString::fromStdU32String(std::u32string(1, ch)) + t.mid(b)).toStdString());
            // setText has just reset the selection, so the caret is put after the new character:
            // "abc" with "b" selected and "x" typed becomes "axc" with the caret at 2.
            fselStart = toCharacters(qstr(ftext), a) + 1;
        }
        return;
    }
    case WM_PASTE:
        if (QLineEdit* l = lineOf(this)) l->paste();
        if (QPlainTextEdit* p = plainOf(this)) p->paste();
        return;
    case WM_COPY:
        if (QLineEdit* l = lineOf(this)) l->copy();
        if (QPlainTextEdit* p = plainOf(this)) p->copy();
        return;
    case WM_CUT:
        if (QLineEdit* l = lineOf(this)) l->cut();
        if (QPlainTextEdit* p = plainOf(this)) p->cut();
        return;
    case EM_GETSEL: {
        const int start = SelStart(), end = start + SelLength();
        // Start 2 and length 3 give 0x00050002. Each half has 16 bits, so larger positions do not
        // fit in the result.
        msg.Result = static_cast<intptr_t>((static_cast<uint32_t>(start) & 0xFFFF) | (static_cast<uint32_t>(end) << 16));
        return;
    }
    case EM_SETSEL: {
        const auto a = static_cast<int>(msg.WParam), b = static_cast<int>(msg.LParam);
        // Reversed ends are swapped: 5 and 2 select from 2 to 5. A negative end means the end of
        // the text, so 0 and -1 select everything. A memo's Text has CR LF breaks, so its length
        // matches the memo's own way of counting positions.
        const int start = a < 0 ? 0 : std::min(a, b < 0 ? a : b);
        const int end = b < 0 ? static_cast<int>(qstr(Text()).toStdU32String().size()) : std::max(a, b);
        fselStart = start;
        fselLength = end - start;
        selectIn(this, fselStart, fselLength);
        return;
    }
    case EM_SETREADONLY:
        setReadOnly(msg.WParam != 0);
        msg.Result = 1;
        return;
    default: TWinControl::WndProc(msg);
    }
}

// ---- TCustomMemo ----

int TMemoStrings::Count() const { return static_cast<int>(lines().size()); }

// Splits the memo's text afresh on each call and refills flines, so a reference from here or from
// Strings holds just until the next call that reads the lines.
std::vector<std::string>& TMemoStrings::lines() const {
    TStringList l;
    l.setText(fmemo->Text());
    flines.clear();
    for (int i = 0; i < l.Count(); ++i) flines.push_back(l.Strings(i));
    return flines;
}

void TMemoStrings::store(const std::vector<std::string>& l) {
    std::string text;
    // Breaks go between lines and not after the last: "a" and "b" become "a\r\nb". The whole text
    // is replaced in one setText, so an edit of one line is one change.
    for (size_t i = 0; i < l.size(); ++i) text += (i ? "\r\n" : "") + l[i];
    fmemo->setText(text);
}

const std::string& TMemoStrings::Strings(int i) const {
    static const std::string none;
    const std::vector<std::string>& l = lines();
    return i >= 0 && i < static_cast<int>(l.size()) ? l[static_cast<size_t>(i)] : none;
}

void TMemoStrings::setStrings(int i, const std::string& s) {
    // Works on a copy, as the other edits do: store can fire OnChange, and a handler that reads
    // Lines refills flines in the meantime.
    std::vector<std::string> l = lines();
    if (i < 0 || i >= static_cast<int>(l.size())) return;
    l[static_cast<size_t>(i)] = s;
    store(l);
}

// The object is dropped, as a memo's lines are plain text and Objects returns null for each of
// them.
int TMemoStrings::AddObject(const std::string& s, TObject*) {
    std::vector<std::string> l = lines();
    l.push_back(s);
    store(l);
    return static_cast<int>(l.size()) - 1;
}

void TMemoStrings::Insert(int i, const std::string& s) {
    std::vector<std::string> l = lines();
    // An index out of range is moved to the nearest end, so -1 inserts at the front, whereas
    // setStrings and Delete ignore such an index.
    l.insert(l.begin() + std::clamp(i, 0, static_cast<int>(l.size())), s);
    store(l);
}

void TMemoStrings::Delete(int i) {
    std::vector<std::string> l = lines();
    if (i < 0 || i >= static_cast<int>(l.size())) return;
    l.erase(l.begin() + i);
    store(l);
}

void TMemoStrings::Clear() { fmemo->setText(std::string()); }

TCustomMemo::TCustomMemo(TComponent* aowner) : TCustomEdit(aowner), flines(this) {
    fwidth = 185;
    fheight = 89;
}

TCustomMemo::~TCustomMemo() = default;

QWidget* TCustomMemo::CreateWindowWidget(QWidget* parent) { return new TPlainWidget(this, parent); }

void TCustomMemo::WindowCreated() {
    TCustomEdit::WindowCreated();
    // The setters store their value in any case but reach the editor just when there is one, so
    // calling them again with the stored values applies settings made before the window existed.
    setScrollBars(fscrollBars);
    setWordWrap(fwordWrap);
}

void TCustomMemo::setScrollBars(TScrollStyle v) {
    fscrollBars = v;
    if (QPlainTextEdit* p = plainOf(this)) {
        p->setHorizontalScrollBarPolicy(v == ssHorizontal || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        p->setVerticalScrollBarPolicy(v == ssVertical || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

void TCustomMemo::setWordWrap(bool v) {
    fwordWrap = v;
    if (QPlainTextEdit* p = plainOf(this))
        p->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

TPoint TCustomMemo::CaretPos() const {
    if (const QPlainTextEdit* p = plainOf(this)) {
        const QTextCursor c = p->textCursor();
        // A block is a line between line breaks, so a long line wrapped over several rows still
        // counts as one here, unlike in EM_GETLINECOUNT.
        return Point(toCharacters(c.block().text(), c.positionInBlock()), c.blockNumber());
    }
    // Without a window: from the kept caret position in the kept text.
    const std::u32string t = qstr(ftext).toStdU32String();
    int line = 0, col = 0;
    for (int i = 0; i < fselStart && i < static_cast<int>(t.size()); ++i) {
        if (t[static_cast<size_t>(i)] == U'\n') {
            ++line;
            col = 0;
        } else if (t[static_cast<size_t>(i)] != U'\r') {
            ++col;
        }
    }
    return Point(col, line);
}

void TCustomMemo::setCaretPos(const TPoint& pos) {
    QPlainTextEdit* p = plainOf(this);
    if (!p) return;
    const QTextDocument* doc = p->document();
    // Line and column are both held within the text: column 10 in the line "abc" puts the caret
    // after "c". Without an editor the call has no effect.
    const QTextBlock block = doc->findBlockByNumber(std::clamp(pos.Y, 0, std::max(0, doc->blockCount() - 1)));
    QTextCursor c = p->textCursor();
    const int col = std::clamp(toUtf16(block.text(), std::max(0, pos.X)), 0, static_cast<int>(block.text().size()));
    c.setPosition(block.position() + col);
    p->setTextCursor(c);
}

void TCustomMemo::WndProc(TMessage& msg) {
    QPlainTextEdit* p = plainOf(this);
    switch (msg.Msg) {
    case EM_GETFIRSTVISIBLELINE: msg.Result = p ? p->verticalScrollBar()->value() : 0; return;
    case EM_LINESCROLL:
        if (p) {
            p->verticalScrollBar()->setValue(p->verticalScrollBar()->value() + static_cast<int>(msg.LParam));
            // The editor's vertical scroll bar counts lines but its horizontal one counts pixels,
            // so the character count is multiplied by the width of an "x".
            const int cw = QFontMetrics(p->font()).horizontalAdvance(QChar('x'));
            p->horizontalScrollBar()->setValue(p->horizontalScrollBar()->value() + static_cast<int>(msg.WParam) * cw);
        }
        msg.Result = p ? 1 : 0;
        return;
    // Without an editor there is no wrapping to count, so the text's own lines are used. An empty
    // memo still reports 1.
    case EM_GETLINECOUNT: msg.Result = p ? std::max(1, p->document()->lineCount()) : std::max(1, flines.Count()); return;
    // The editor has already painted itself when this message is sent, so it stops here instead of
    // going on to the inherited handling.
    case WM_PAINT: return;
    default: TCustomEdit::WndProc(msg);
    }
}

// ---- TPanel ----

TPanel::TPanel(TComponent* aowner) : TCustomControl(aowner) {
    fwidth = 185;
    fheight = 41;
    fcolor = clBtnFace;
}

void TPanel::setCaption(const std::string& s) {
    TCustomControl::setCaption(s);
    Invalidate();
}

void TPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush.Color = fcolor;
    c->Brush.Style = bsSolid;
    c->FillRect(r);
    // A bevel: light edges at the top and left, dark ones at the bottom and right when raised.
    auto bevel = [&](TBevelCut cut) {
        // r is captured by reference and shrinks by one pixel on each pass, so the inner bevel
        // lies inside the outer one and the caption in what remains. bvNone leaves r alone, while
        // bvSpace draws in the panel's colour and still takes up its width.
        if (cut == bvNone) return;
        const TColor topLeft = cut == bvRaised ? clWhite : cut == bvLowered ? clGray : fcolor;
        const TColor bottomRight = cut == bvRaised ? clGray : cut == bvLowered ? clWhite : fcolor;
        for (int i = 0; i < BevelWidth; ++i) {
            c->Pen.Color = topLeft;
            c->MoveTo(r.Left, r.Top);
            // LineTo leaves out its end point, as in GDI, so the top right and bottom left corners
            // take the bottomRight colour.
            c->LineTo(r.Right - 1, r.Top);
            c->MoveTo(r.Left, r.Top);
            c->LineTo(r.Left, r.Bottom - 1);
            c->Pen.Color = bottomRight;
            c->MoveTo(r.Right - 1, r.Top);
            c->LineTo(r.Right - 1, r.Bottom);
            c->MoveTo(r.Left, r.Bottom - 1);
            c->LineTo(r.Right, r.Bottom - 1);
            r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        }
    };
    bevel(BevelOuter);
    bevel(BevelInner);
    if (fcaption.empty()) return;
    c->Font.Assign(Font);
    // A clear brush keeps the caption from painting over the background; it is set back to solid
    // after the text. The return for an empty caption comes earlier, so the brush is left solid
    // there too.
    c->Brush.Style = bsClear;
    uint32_t format = DT_SINGLELINE | DT_VCENTER;
    format |= Alignment == taCenter ? DT_CENTER : Alignment == taRightJustify ? DT_RIGHT : 0;
    HDC dc = c->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, fcaption, &r, format);
    c->Brush.Style = bsSolid;
}

// ---- list and combo boxes ----

