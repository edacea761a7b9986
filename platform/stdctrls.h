#pragma once
// The class library's standard controls: labels, the system's editors (a line and a memo), panels,
// and the list and combo boxes, check boxes and grids as far as the library reaches into them (their
// fonts, item and row heights, column widths and colour inheritance).
#include "forms.h"

#include <memory>
#include <vector>

namespace forms_internal {
class TTypeAhead;
}

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Owner drawing of an item of a control (a list's line, a button's face): the control, the item's
// index, its rectangle and its state.
using TOwnerDrawState = uint16_t;
inline constexpr TOwnerDrawState odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16,
                                 odHotLight = 32;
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

// ---- scroll bars ----
enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
enum TScrollCode : uint8_t { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uintptr_t SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                           SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

// The system's scroll bar. Position runs from Min to Max - PageSize + 1 (to Max without a page);
// the user's scrolls come to OnScroll, which may change the position it is given, and then to
// OnChange; changes made by the program fire OnChange only.
class TScrollBar : public TWinControl {
    KX_CLASS(TScrollBar, StdCtrls)
  public:
    explicit TScrollBar(TComponent* aowner);
    ~TScrollBar() override;
    TScrollBarKind Kind() const { return fkind; }
    void setKind(TScrollBarKind v);
    int Min() const { return fmin; }
    int Max() const { return fmax; }
    int Position() const { return fposition; }
    int PageSize() const { return fpage; }
    void setMin(int v) { SetParams(fposition, v, fmax); }
    void setMax(int v) { SetParams(fposition, fmin, v); }
    void setPosition(int v) { SetParams(v, fmin, fmax); }
    void setPageSize(int v);
    void SetParams(int APosition, int AMin, int AMax);
    // The highest position the bar takes.
    int MaxPosition() const;
    int LargeChange = 1;
    int SmallChange = 1;
    TScrollEvent OnScroll;
    TNotifyEvent OnChange;
    // A scroll by the user (the window's own, and synthetic input): OnScroll, then the position.
    void Scroll(TScrollCode code, int pos);

  protected:
    QWidget* CreateWindowWidget(QWidget* parent) override;
    void WindowCreated() override;

  private:
    TScrollBarKind fkind = sbHorizontal;
    int fmin = 0, fmax = 100, fposition = 0, fpage = 0;
    bool fapplying = false;
    void apply();
};

// ---- list and combo boxes ----
// The list messages the library uses, and the combo box's.
inline constexpr uint32_t LB_SETCURSEL = 0x0186;
inline constexpr uint32_t LB_GETCURSEL = 0x0188;
inline constexpr uint32_t LB_GETCOUNT = 0x018B;
inline constexpr uint32_t LB_GETTOPINDEX = 0x018E;
inline constexpr uint32_t LB_GETITEMRECT = 0x0198;
inline constexpr uint32_t LB_SETTOPINDEX = 0x0197;
inline constexpr uint32_t LB_SETITEMHEIGHT = 0x01A0;
inline constexpr uint32_t LB_GETITEMHEIGHT = 0x01A1;
inline constexpr uint32_t LB_ITEMFROMPOINT = 0x01A9;
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_GETCURSEL = 0x0147;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;
inline constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
inline constexpr uint32_t CB_GETTOPINDEX = 0x015B;
inline constexpr uint32_t CB_SETTOPINDEX = 0x015C;
// Owner drawing of the box of a combo box (its selected item on its face).
inline constexpr TOwnerDrawState odComboBoxEdit = 0x1000;

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;

class TCustomListBox;

// The items of a list box: texts with objects (or ids), each with its selection and its height.
class TListBoxStrings : public TStrings {
    KX_CLASS(TListBoxStrings, StdCtrls)
  public:
    // changed is told of every change (after the last EndUpdate of a run).
    explicit TListBoxStrings(std::function<void()> changed) : fchanged(std::move(changed)) {}
    int Count() const override { return static_cast<int>(fitems.size()); }
    const std::string& Strings(int i) const override;
    void setStrings(int i, const std::string& s) override;
    TObject* Objects(int i) const override;
    void setObjects(int i, TObject* o) override;
    int AddObject(const std::string& s, TObject* o) override;
    void Insert(int i, const std::string& s) override;
    void InsertObject(int i, const std::string& s, TObject* o);
    void Delete(int i) override;
    void Clear() override;
    void BeginUpdate() override { ++fupdate; }
    void EndUpdate() override;
    // Alphabetical, without regard to case; the selection goes with its items.
    void Sort();
    bool Sorted = false;

  private:
    friend class TCustomListBox;
    friend class TCustomComboBox;
    struct Item {
        std::string s;
        TObject* o = nullptr;
        bool selected = false;
        int height = 0;
    };
    std::function<void()> fchanged;
    std::vector<Item> fitems;
    int fupdate = 0;
    void changed();
    bool valid(int i) const { return i >= 0 && i < Count(); }
};

// A list box painted by the layer: its items in rows of ItemHeight (or each its own height with
// lbOwnerDrawVariable), drawn by OnDrawItem when set (owner-drawn styles) or as their text; one
// selected item (ItemIndex) or several (MultiSelect); a vertical scroll bar when the rows overflow;
// keys (arrows, Home, End, the page keys, typing to find an item by the start of its text, Enter
// as a click), the wheel (three rows a notch) and the LB_ messages. Tab reaches it; with the focus,
// its current item (or, with none, the whole list) shows a focus rectangle, which the drawing of
// an owner-drawn item leaves to the owner.
// A selection by the user fires OnClick; by the program, nothing.
class TCustomListBox : public TCustomControl {
    KX_CLASS(TCustomListBox, StdCtrls)
  public:
    explicit TCustomListBox(TComponent* aowner);
    ~TCustomListBox() override;
    TStrings* Items() { return &fitems; }
    int Count() const { return fitems.Count(); }
    void Clear() { fitems.Clear(); }
    TListBoxStyle Style() const { return fstyle; }
    void setStyle(TListBoxStyle v);
    // The row height of the fixed styles (kept as set; rows are at least 1 pixel).
    int ItemHeight = 13;
    int ItemIndex() const;
    void setItemIndex(int v);
    int TopIndex() const { return ftop; }
    void setTopIndex(int v);
    bool MultiSelect() const { return fmulti; }
    void setMultiSelect(bool v);
    bool ExtendedSelect = false;
    bool Sorted() const { return fitems.Sorted; }
    void setSorted(bool v);
    int SelCount() const;
    bool Selected(int i) const;
    void setSelected(int i, bool v);
    // The item at a client point; with Existing -1 below the last item, else the index it would
    // have (Count for the row after the last).
    int ItemAtPos(TPoint p, bool Existing) const;
    TRect ItemRect(int index) const;
    // The height of item index (its own in the variable style).
    int itemHeightOf(int index) const;
    void setItemHeightOf(int index, int h);
    // How many whole rows the client area shows from the top row.
    int rowsInView() const;
    TScrollBar* scrollBar() const { return fscroll; }
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;
    // The items changed (count, texts, order).
    virtual void ItemsChanged();
    void WndProc(TMessage& msg) override;

  protected:
    void Paint() override;
    // Draws one item: OnDrawItem in an owner-drawn style, else the text.
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    // The selection changed by the user.
    virtual void Click();
    void Resize() override;
    // The item under the press, selected as the user's click selects it; -1 for none.
    int selectAt(int x, int y, TShiftState shift);
    void moveSelection(int to);
    void updateScrollBar();

  private:
    friend class TListBoxStrings;
    TListBoxStrings fitems;
    TListBoxStyle fstyle = lbStandard;
    int fselected = -1; // single selection
    int ftop = 0;
    int fanchor = -1;   // multi selection: the focused item
    bool fmulti = false;
    TScrollBar* fscroll = nullptr;
    std::unique_ptr<forms_internal::TTypeAhead> ftypeAhead;
    void scrolled(TObject*, TScrollCode, int& pos);
};

class TListBox : public TCustomListBox {
    KX_CLASS(TListBox, StdCtrls)
  public:
    using TCustomListBox::TCustomListBox;
};

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboListWindow;

// A drop-down list painted by the layer: the box shows the selected item (drawn by OnDrawItem with
// odComboBoxEdit in the owner-drawn styles); dropped down, its list opens just below it as a
// window of its own of the class "ComboLBox" (as the system's), which closes on a choice (the
// button's release over an item: the selection, then OnClick and OnCloseUp), on Escape, or on a
// press anywhere outside it. The arrow keys move the selection (OnClick), F4 and Alt+Down open
// and close the list; the wheel moves the selection of a closed box.
class TCustomComboBox : public TCustomControl {
    KX_CLASS(TCustomComboBox, StdCtrls)
  public:
    explicit TCustomComboBox(TComponent* aowner);
    ~TCustomComboBox() override;
    TStrings* Items() { return &fitems; }
    int Count() const { return fitems.Count(); }
    TComboBoxStyle Style() const { return fstyle; }
    void setStyle(TComboBoxStyle v) { fstyle = v; }
    int ItemHeight = 16;
    // Rows the open list shows at most.
    int DropDownCount = 8;
    int ItemIndex() const { return fselected; }
    void setItemIndex(int v);
    bool Sorted() const { return fitems.Sorted; }
    void setSorted(bool v);
    // The selected item's text, or the text set when none is.
    std::string Text() const;
    void setText(const std::string& s);
    bool DroppedDown() const;
    void setDroppedDown(bool v);
    // The open list's window (null while closed).
    TCustomListBox* ListWindow() const;
    TDrawItemEvent OnDrawItem;
    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    void WndProc(TMessage& msg) override;
    // The items changed.
    void ItemsChanged();

  protected:
    void Paint() override;
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    virtual void Click();
    virtual void DropDown();
    virtual void CloseUp();

  private:
    friend class TComboListWindow;
    TListBoxStrings fitems;
    TComboBoxStyle fstyle = csDropDown;
    int fselected = -1;
    int flistTop = 0;
    std::string ftext;
    std::unique_ptr<TComboListWindow> flist;
    void closeList(bool chosen);
};

class TComboBox : public TCustomComboBox {
    KX_CLASS(TComboBox, StdCtrls)
  public:
    using TCustomComboBox::TCustomComboBox;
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
