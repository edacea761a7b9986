#pragma once
// The class library's standard controls, as far as the library reaches into them: their fonts,
// item and row heights, column widths and colour inheritance. They keep these values and show
// nothing of their own yet.
#include "forms.h"

#include <vector>

class TLabel : public TControl {
    KX_CLASS(TLabel, StdCtrls)
  public:
    explicit TLabel(TComponent* aowner) : TControl(aowner) {}
};

class TListBox : public TWinControl {
    KX_CLASS(TListBox, StdCtrls)
  public:
    explicit TListBox(TComponent* aowner) : TWinControl(aowner) {}
    int ItemHeight = 13;
};

class TComboBox : public TWinControl {
    KX_CLASS(TComboBox, StdCtrls)
  public:
    explicit TComboBox(TComponent* aowner) : TWinControl(aowner) {}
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
