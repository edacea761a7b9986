#pragma once
// The class library's standard controls, as far as the library reaches into them: their fonts,
// item and row heights, column widths and colour inheritance; the label draws its text, the others
// keep these values and show nothing of their own yet.
#include "forms.h"

#include <vector>

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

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

// ---- text, list and combo boxes ----
// The class library's boxes that take the keyboard for themselves (a focused text box keeps its
// arrow keys, as do lists and combo boxes). Here they carry their text; their editing belongs to
// the control set built on them.
class TCustomEdit : public TWinControl {
    KX_CLASS(TCustomEdit, StdCtrls)
  public:
    explicit TCustomEdit(TComponent* aowner);
    std::string Text() const { return fcaption; }
    void setText(const std::string& s) { setCaption(s); }
};

class TEdit : public TCustomEdit {
    KX_CLASS(TEdit, StdCtrls)
  public:
    using TCustomEdit::TCustomEdit;
};

class TCustomMemo : public TCustomEdit {
    KX_CLASS(TCustomMemo, StdCtrls)
  public:
    using TCustomEdit::TCustomEdit;
};

class TMemo : public TCustomMemo {
    KX_CLASS(TMemo, StdCtrls)
  public:
    using TCustomMemo::TCustomMemo;
};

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
