#pragma once
// The class library's standard controls: labels, the system's editors (a line and a memo), panels,
// and the list and combo boxes, check boxes and grids as far as the library reaches into them (their
// fonts, item and row heights, column widths and colour inheritance).
#include "forms.h"

#include <vector>

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Owner drawing of an item of a control (a list's line, a button's face): the control, the item's
// index, its rectangle and its state.
using TOwnerDrawState = uint16_t;
inline constexpr TOwnerDrawState odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16;
using TDrawItemEvent = std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;

// A text label. With AutoSize it takes the size of its text: on one line, or with WordWrap
// wrapped at its width, which it keeps unless a single word is wider; an empty text is one line
// high.
class TLabel : public TGraphicControl {
    KX_CLASS(TLabel, StdCtrls)
  public:
    explicit TLabel(TComponent* aowner);
    bool Transparent = false;
    bool ShowAccelChar = true;
    TAlignment Alignment = taLeftJustify;
    bool WordWrap() const { return fwordWrap; }
    void setWordWrap(bool v);
    bool AutoSize() const { return fautoSize; }
    void setAutoSize(bool v);
    void setCaption(const std::string& s) override;
    // Measures the text again (after a change of Font).
    void AdjustBounds();

  protected:
    void Paint() override;

  private:
    bool fwordWrap = false;
    bool fautoSize = true;
    std::string shownText() const;
};

// ---- text boxes ----
// The system's editors: a line (TEdit, on QLineEdit) and a memo of lines (TMemo, on
// QPlainTextEdit), the editor being the control's window. Typed characters come to WndProc as
// WM_CHAR after the key's WM_KEYDOWN: the default handling types the character into the editor,
// so a control that handles WM_CHAR without passing it on keeps it from the editor (Backspace,
// Enter and the Ctrl keys come as their control characters). Pasting comes as WM_PASTE (Ctrl+V,
// Shift+Insert), whose default handling pastes the clipboard's text. Text, selection, colour,
// font and read-only state are kept while the control has no window and given to the next one.
// Positions (SelStart, CaretPos) count characters (code points).
inline constexpr uint32_t EM_GETSEL = 0x00B0;
inline constexpr uint32_t EM_SETSEL = 0x00B1;
inline constexpr uint32_t EM_LINESCROLL = 0x00B6;
inline constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
inline constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr uint32_t EM_SETREADONLY = 0x00CF;

class TCustomEdit : public TWinControl {
    KX_CLASS(TCustomEdit, StdCtrls)
  public:
    explicit TCustomEdit(TComponent* aowner);
    ~TCustomEdit() override;
    std::string Text() const;
    // Fires OnChange when the text differs, as the system's edit does.
    virtual void setText(const std::string& s);
    int SelStart() const;
    void setSelStart(int v);
    int SelLength() const;
    void setSelLength(int v);
    std::string SelText() const;
    void SelectAll();
    bool ReadOnly() const { return freadOnly; }
    void setReadOnly(bool v);
    // The text changed, by the user or the program.
    TNotifyEvent OnChange;
    // WM_CHAR types the character; WM_PASTE, WM_COPY and WM_CUT work with the clipboard;
    // EM_GETSEL and EM_SETSEL read and set the selection (start in the low word, end in the high
    // one), EM_SETREADONLY the read-only state.
    void WndProc(TMessage& msg) override;
    void setColor(TColor c) override;
    void FontChanged() override;
    // The editor's text changed (its own signal).
    void textChanged();

  protected:
    QWidget* CreateWindowWidget(QWidget* parent) override;
    void WindowCreated() override;
    void WindowDestroying() override;
    virtual void Change();
    // The text and selection while there is no window.
    std::string ftext;
    int fselStart = 0;
    int fselLength = 0;
    bool freadOnly = false;
    bool fsettingText = false;
};

class TEdit : public TCustomEdit {
    KX_CLASS(TEdit, StdCtrls)
  public:
    using TCustomEdit::TCustomEdit;
};

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomMemo;

// The lines of a memo: its text split at line breaks; changing them changes the text.
class TMemoStrings : public TStrings {
    KX_CLASS(TMemoStrings, StdCtrls)
  public:
    explicit TMemoStrings(TCustomMemo* memo) : fmemo(memo) {}
    int Count() const override;
    const std::string& Strings(int i) const override;
    void setStrings(int i, const std::string& s) override;
    TObject* Objects(int) const override { return nullptr; }
    void setObjects(int, TObject*) override {}
    int AddObject(const std::string& s, TObject* o) override;
    void Insert(int i, const std::string& s) override;
    void Delete(int i) override;
    void Clear() override;

  private:
    TCustomMemo* fmemo;
    mutable std::vector<std::string> flines;
    std::vector<std::string>& lines() const;
    void store(const std::vector<std::string>& l);
};

// The memo's Text joins its lines with CR LF; a text set is split at CR LF, LF or CR.
class TCustomMemo : public TCustomEdit {
    KX_CLASS(TCustomMemo, StdCtrls)
  public:
    explicit TCustomMemo(TComponent* aowner);
    ~TCustomMemo() override;
    TStrings* Lines() { return &flines; }
    TScrollStyle ScrollBars() const { return fscrollBars; }
    void setScrollBars(TScrollStyle v);
    // Long lines wrap at the width (the default) or run on under a horizontal scroll bar.
    bool WordWrap() const { return fwordWrap; }
    void setWordWrap(bool v);
    // The caret's column (X) in its line (Y).
    TPoint CaretPos() const;
    void setCaretPos(const TPoint& p);
    // EM_GETFIRSTVISIBLELINE: the first line shown (counting wrapped lines); EM_LINESCROLL scrolls
    // by lParam lines and wParam characters; EM_GETLINECOUNT: the lines shown (wrapped ones
    // counted). After each paint of the editor the memo gets WM_PAINT (nothing is left to paint).
    void WndProc(TMessage& msg) override;

  protected:
    QWidget* CreateWindowWidget(QWidget* parent) override;
    void WindowCreated() override;

  private:
    TMemoStrings flines;
    TScrollStyle fscrollBars = ssNone;
    bool fwordWrap = true;
};

class TMemo : public TCustomMemo {
    KX_CLASS(TMemo, StdCtrls)
  public:
    using TCustomMemo::TCustomMemo;
};

// ---- panels ----
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A plain panel: its colour, a bevel and its caption centred (Alignment).
class TPanel : public TCustomControl {
    KX_CLASS(TPanel, ExtCtrls)
  public:
    explicit TPanel(TComponent* aowner);
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    TAlignment Alignment = taCenter;
    void setCaption(const std::string& s) override;

  protected:
    void Paint() override;
};

// ---- list and combo boxes ----
class TCustomListBox : public TWinControl {
    KX_CLASS(TCustomListBox, StdCtrls)
  public:
    explicit TCustomListBox(TComponent* aowner);
};

class TListBox : public TCustomListBox {
    KX_CLASS(TListBox, StdCtrls)
  public:
    using TCustomListBox::TCustomListBox;
    int ItemHeight = 13;
};

class TCustomComboBox : public TWinControl {
    KX_CLASS(TCustomComboBox, StdCtrls)
  public:
    explicit TCustomComboBox(TComponent* aowner);
};

class TComboBox : public TCustomComboBox {
    KX_CLASS(TComboBox, StdCtrls)
  public:
    using TCustomComboBox::TCustomComboBox;
    int ItemHeight = 16;
};

class TCheckBox : public TWinControl {
    KX_CLASS(TCheckBox, StdCtrls)
  public:
    explicit TCheckBox(TComponent* aowner) : TWinControl(aowner) {}
    bool Checked = false;
};

class TRadioButton : public TWinControl {
    KX_CLASS(TRadioButton, StdCtrls)
  public:
    explicit TRadioButton(TComponent* aowner) : TWinControl(aowner) {}
    bool Checked = false;
};

class TStringGrid : public TWinControl {
    KX_CLASS(TStringGrid, Grids)
  public:
    explicit TStringGrid(TComponent* aowner) : TWinControl(aowner) {}
    int DefaultRowHeight = 24;
    int ColCount() const { return static_cast<int>(fcolWidths.size()); }
    void setColCount(int n) { fcolWidths.resize(n > 0 ? static_cast<size_t>(n) : 0, 64); }
    int ColWidths(int i) const { return i >= 0 && i < ColCount() ? fcolWidths[static_cast<size_t>(i)] : 0; }
    void setColWidths(int i, int w) {
        if (i >= 0 && i < ColCount()) fcolWidths[static_cast<size_t>(i)] = w;
    }

  private:
    std::vector<int> fcolWidths = std::vector<int>(5, 64);
};
