// Scroll bars, and the list and combo boxes that the layer paints.
#include "stdctrls.h"

#include "formsimpl.h"
#include "gdi.h"
#include "unicode.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <string>

using namespace forms_internal;

// ---- TScrollBar ----

namespace {

// Lets the TScrollBar have the last word on a user's scroll. Qt proposes a position,
// TScrollBar::Scroll clamps it and shows it to the handlers, and the result goes back into the
// slider.
class TScrollWidget : public TWindowWidget<QScrollBar> {
  public:
    TScrollWidget(TScrollBar* c, QWidget* parent) : TWindowWidget<QScrollBar>(c, parent) {
        // Qt emits actionTriggered after it has moved sliderPosition but before value follows.
        // That gap is what lets the lambda replace the proposed position.
        QObject::connect(this, &QAbstractSlider::actionTriggered, this, [this, c](int action) {
            TScrollCode code = scPosition;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
            case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
            case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
            case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
            case QAbstractSlider::SliderToMinimum: code = scTop; break;
            case QAbstractSlider::SliderToMaximum: code = scBottom; break;
            case QAbstractSlider::SliderMove: code = scTrack; break;
            default: break;
            }
            const int pos = sliderPosition();
            guarded(c, [&] { c->Scroll(code, pos); });
            // Handlers have run by now, so attachment is checked afresh. If the bar stood at 3, a
            // line down proposes 4, and a handler that sets it back to 3 makes this line return
            // the slider to 3.
            if (attached()) setSliderPosition(c->Position());
        });
    }
};

} // namespace

TScrollBar::TScrollBar(TComponent* aowner) : TWinControl(aowner) {
    fwidth = 121;
    fheight = GetSystemMetrics(SM_CYHSCROLL);
}

TScrollBar::~TScrollBar() = default;

QWidget* TScrollBar::CreateWindowWidget(QWidget* parent) { return new TScrollWidget(this, parent); }

// Properties set before the widget exists rest in the fields, because apply() returns without a
// widget. This call hands them over once there is one.
void TScrollBar::WindowCreated() { apply(); }

// A change of kind turns the bar by swapping its sides: 121 wide and 17 high becomes 17 wide and
// 121 high. Set the kind before giving final bounds, or the swap undoes them.
void TScrollBar::setKind(TScrollBarKind v) {
    if (v == fkind) return;
    fkind = v;
    SetBounds(fleft, ftop, fheight, fwidth);
    apply();
}

// The highest position at which a full page still fits. With a range of 0 to 99 and a page of 10
// it is 90, which shows 90 to 99. A page larger than the range gives fmin, so the result is a
// valid upper bound for std::clamp.
int TScrollBar::MaxPosition() const { return std::max(fmin, fpage > 0 ? fmax - fpage + 1 : fmax); }

// A larger page lowers MaxPosition(), so the position is clamped again. Unlike SetParams, this
// moves the position without calling OnChange.
void TScrollBar::setPageSize(int v) {
    fpage = std::max(0, v);
    fposition = std::clamp(fposition, fmin, MaxPosition());
    apply();
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
    // The range is stored before the clamp, since MaxPosition() reads it. A maximum below the
    // minimum is raised to it, which keeps the clamp bounds in order.
    fmin = AMin;
    fmax = std::max(AMin, AMax);
    const int p = std::clamp(APosition, fmin, MaxPosition());
    const bool changed = p != fposition;
    fposition = p;
    apply();
    // The handler comes last, when the fields and the widget already agree, and only if the
    // clamped position differs from the old one.
    if (changed && OnChange) OnChange(this);
}

// The path for user scrolling. OnScroll takes the position by reference and may change it, hence
// the second clamp. A handler that puts back the current position cancels the move, and then
// OnChange stays silent.
void TScrollBar::Scroll(TScrollCode code, int pos) {
    pos = std::clamp(pos, fmin, MaxPosition());
    if (OnScroll) OnScroll(this, code, pos);
    pos = std::clamp(pos, fmin, MaxPosition());
    if (pos == fposition) return;
    fposition = pos;
    apply();
    if (OnChange) OnChange(this);
}

// Copies the fields to the Qt widget. It does nothing without a widget, and fapplying turns away a
// call made while another is still at work.
void TScrollBar::apply() {
    auto* sb = dynamic_cast<QScrollBar*>(widgetImpl());
    if (!sb || fapplying) return;
    fapplying = true;
    // Without the blocker the setters below would emit Qt's change signals for moves that came
    // from the program.
    const QSignalBlocker block(sb);
    sb->setOrientation(fkind == sbVertical ? Qt::Vertical : Qt::Horizontal);
    // The range must precede the value, because Qt cuts a value to the range in force: 50 set
    // under an old range of 0 to 10 would become 10.
    sb->setRange(fmin, MaxPosition());
    // A page size above zero also serves as the page step; otherwise LargeChange does. Both steps
    // are at least 1, so a click moves the bar.
    sb->setPageStep(std::max(1, fpage > 0 ? fpage : LargeChange));
    sb->setSingleStep(std::max(1, SmallChange));
    sb->setValue(fposition);
    fapplying = false;
}

// ---- TListBoxStrings ----

namespace {
// Strings() returns a reference, so a bad index needs a string that outlives the call; a temporary
// would dangle.
const std::string noText;
} // namespace

const std::string& TListBoxStrings::Strings(int i) const { return valid(i) ? fitems[static_cast<size_t>(i)].s : noText; }

void TListBoxStrings::setStrings(int i, const std::string& s) {
    if (!valid(i)) return;
    fitems[static_cast<size_t>(i)].s = s;
    changed();
}

TObject* TListBoxStrings::Objects(int i) const { return valid(i) ? fitems[static_cast<size_t>(i)].o : nullptr; }

void TListBoxStrings::setObjects(int i, TObject* o) {
    if (valid(i)) fitems[static_cast<size_t>(i)].o = o;
}

// In a sorted list the new item goes after those that compare equal, because the search passes
// over them. Adding "b" to "a", "c" stops at 1, before "c". The return value is the index where
// the item landed.
int TListBoxStrings::AddObject(const std::string& s, TObject* o) {
    int at = Count();
    if (Sorted) {
        at = 0;
        while (at < Count() && utf8CompareText(fitems[static_cast<size_t>(at)].s, s) <= 0) ++at;
    }
    InsertObject(at, s, o);
    return at;
}

void TListBoxStrings::Insert(int i, const std::string& s) { InsertObject(i, s, nullptr); }

// The index is clamped, not refused: -1 inserts at the front and anything past the end appends.
// Sorted plays no part here; AddObject works out the place beforehand.
void TListBoxStrings::InsertObject(int i, const std::string& s, TObject* o) {
    i = std::clamp(i, 0, Count());
    Item item;
    item.s = s;
    item.o = o;
    fitems.insert(fitems.begin() + i, item);
    changed();
}

void TListBoxStrings::Delete(int i) {
    if (!valid(i)) return;
    fitems.erase(fitems.begin() + i);
    changed();
}

void TListBoxStrings::Clear() {
    if (fitems.empty()) return;
    fitems.clear();
    changed();
}

// While fupdate is above zero, changed() holds back its notice. The call that brings it to zero
// sends one for the whole batch; a call at zero already does nothing, so the count can't go
// negative.
void TListBoxStrings::EndUpdate() {
    if (fupdate > 0 && --fupdate == 0) changed();
}

// Whole items move, so the object, the selected flag and the own height travel with their text.
// The stable sort keeps equal texts in their earlier order.
void TListBoxStrings::Sort() {
    std::stable_sort(fitems.begin(), fitems.end(),
                     [](const Item& a, const Item& b) { return utf8CompareText(a.s, b.s) < 0; });
    changed();
}

void TListBoxStrings::changed() {
    if (fupdate == 0 && fchanged) fchanged();
}

// ---- TCustomListBox ----

namespace {
// The function keys have consecutive codes, so F4 is three after F1.
constexpr int VK_F4 = VK_F1 + 3;
// The high word of WParam is the signed wheel delta, 120 for one notch. A notch away from the user
// gives -120 / 120 * 3 = -3, three rows up. The division comes first, so a delta of 60 gives 0.
int wheelRows(intptr_t wparam) { return -static_cast<int16_t>(wparam >> 16) / 120 * 3; }
} // namespace

// The item callback reaches updateScrollBar(), which uses fscroll, so no item may be added before
// the bar is made. The bar starts hidden, and updateScrollBar() shows it when the rows overflow.
TCustomListBox::TCustomListBox(TComponent* aowner)
    : TCustomControl(aowner), fitems([this] { ItemsChanged(); }), ftypeAhead(std::make_unique<TTypeAhead>()) {
    TabStop = true;
    fcolor = clWhite;
    fwidth = 121;
    fheight = 97;
    fscroll = new TScrollBar(this);
    fscroll->setKind(sbVertical);
    fscroll->setVisible(false);
    fscroll->setParent(this);
    fscroll->OnScroll = [this](TObject* s, TScrollCode code, int& pos) { scrolled(s, code, pos); };
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::setStyle(TListBoxStyle v) {
    fstyle = v;
    Invalidate();
}

// Single mode keeps the selection in fselected, multiple mode in a flag on each item. Both are
// emptied so that nothing from one mode shows up in the other.
void TCustomListBox::setMultiSelect(bool v) {
    if (v == fmulti) return;
    fmulti = v;
    for (auto& it : fitems.fitems) it.selected = false;
    fselected = -1;
    Invalidate();
}

// Turning sorting on orders the present items at once; turning it off leaves them where they are.
void TCustomListBox::setSorted(bool v) {
    fitems.Sorted = v;
    if (v) fitems.Sort();
}

// In multiple mode this is the anchor, the item last clicked or moved to, which need not be
// selected.
int TCustomListBox::ItemIndex() const { return fmulti ? fanchor : fselected; }

// An index out of range means none. In multiple mode the item is selected in addition to the
// others, whose flags stay. Click() isn't called, so a change made by the program raises no
// OnClick, and the list doesn't scroll to the item.
void TCustomListBox::setItemIndex(int v) {
    if (v < 0 || v >= Count()) v = -1;
    if (fmulti) {
        fanchor = v;
        if (v >= 0) fitems.fitems[static_cast<size_t>(v)].selected = true;
    } else {
        fselected = v;
    }
    Invalidate();
}

int TCustomListBox::SelCount() const {
    if (!fmulti) return fselected >= 0 ? 1 : 0;
    return static_cast<int>(std::count_if(fitems.fitems.begin(), fitems.fitems.end(), [](const auto& it) { return it.selected; }));
}

bool TCustomListBox::Selected(int i) const {
    if (i < 0 || i >= Count()) return false;
    return fmulti ? fitems.fitems[static_cast<size_t>(i)].selected : i == fselected;
}

// In single mode, clearing an item has an effect only if it is the selected one; clearing another
// leaves the selection alone.
void TCustomListBox::setSelected(int i, bool v) {
    if (i < 0 || i >= Count()) return;
    if (fmulti)
        fitems.fitems[static_cast<size_t>(i)].selected = v;
    else if (v)
        fselected = i;
    else if (fselected == i)
        fselected = -1;
    Invalidate();
}

// An own height counts only in the variable style and only above zero; otherwise ItemHeight
// applies. The floor of 1 gives every row some height, which the hit testing and scrolling loops
// build on.
int TCustomListBox::itemHeightOf(int index) const {
    int h = ItemHeight;
    if (fstyle == lbOwnerDrawVariable && index >= 0 && index < Count()) {
        const int own = fitems.fitems[static_cast<size_t>(index)].height;
        if (own > 0) h = own;
    }
    return std::max(1, h);
}

// Outside the variable style the index is ignored and the height applies to all rows. Either way
// the total may now cross the window height, so the bar is worked out again.
void TCustomListBox::setItemHeightOf(int index, int h) {
    if (fstyle == lbOwnerDrawVariable) {
        if (index >= 0 && index < Count()) fitems.fitems[static_cast<size_t>(index)].height = h;
    } else {
        ItemHeight = h;
    }
    updateScrollBar();
    Invalidate();
}

// Coordinates are relative to the top row, and rows above it get negative ones. With rows of 16
// and ftop 5, item 7 spans 32 to 48 and item 3 spans -32 to -16. A visible scroll bar narrows the
// rows.
TRect TCustomListBox::ItemRect(int index) const {
    const int w = ClientWidth() - (fscroll->Visible() ? fscroll->Width() : 0);
    int y = 0;
    if (index >= ftop) {
        for (int i = ftop; i < index; ++i) y += itemHeightOf(i);
    } else {
        for (int i = index; i < ftop; ++i) y -= itemHeightOf(i);
    }
    return Rect(0, y, w, y + itemHeightOf(index));
}

// Only the vertical position counts. Without Existing, a point below the last item gives the index
// a row there would have: three rows of 16 end at 48, so y = 80 gives 3 + (80 - 48) / 16 = 5.
int TCustomListBox::ItemAtPos(TPoint p, bool Existing) const {
    if (p.Y < 0) return Existing ? -1 : ftop;
    int y = 0;
    int i = ftop;
    for (; i < Count(); ++i) {
        const int h = itemHeightOf(i);
        if (p.Y < y + h) return i;
        y += h;
    }
    if (Existing) return -1;
    return i + (p.Y - y) / std::max(1, ItemHeight);
}

// Counts rows that fit whole. If the items end early, the space left is counted in rows of
// ItemHeight: three rows of 16 in 80 pixels give 3 + 2 = 5. The result is at least 1, so that
// paging moves even in a very low window.
int TCustomListBox::rowsInView() const {
    const int h = ClientHeight();
    int y = 0;
    int n = 0;
    for (int i = ftop; i < Count(); ++i) {
        y += itemHeightOf(i);
        if (y > h) break;
        ++n;
    }
    if (ftop + n >= Count()) n += std::max(0, (h - y) / std::max(1, ItemHeight));
    return std::max(1, n);
}

void TCustomListBox::setTopIndex(int v) {
    // The last rows fill the window: the top goes no further than shows the last item at the bottom.
    int lastTop = Count();
    int y = 0;
    while (lastTop > 0 && y + itemHeightOf(lastTop - 1) <= ClientHeight()) y += itemHeightOf(--lastTop);
    // With ten rows of 16 in 80 pixels, lastTop walks back to 5, so a request for 8 gives 5. The
    // limit of Count() - 1 matters when the last item alone is taller than the window, and the
    // outer max gives 0 for an empty list.
    v = std::clamp(v, 0, std::max(0, std::min(lastTop, Count() - 1)));
    if (v == ftop) return;
    ftop = v;
    updateScrollBar();
    Invalidate();
}

// Shows the bar only when the rows are higher than the window. It reaches the bar through
// SetParams, which doesn't call OnScroll, so the list is not asked to scroll again.
void TCustomListBox::updateScrollBar() {
    int total = 0;
    for (int i = 0; i < Count(); ++i) total += itemHeightOf(i);
    const bool over = total > ClientHeight();
    const int sw = GetSystemMetrics(SM_CXVSCROLL);
    fscroll->SetBounds(ClientWidth() - sw, 0, sw, ClientHeight());
    fscroll->setVisible(over);
    if (over) {
        const int rows = std::max(1, ClientHeight() / std::max(1, ItemHeight));
        // The page comes before SetParams, which clamps with it. Ten items and five rows give a
        // highest position of 9 - 5 + 1 = 5, the same last top that setTopIndex allows.
        fscroll->setPageSize(rows);
        fscroll->SetParams(ftop, 0, Count() - 1);
        fscroll->LargeChange = rows;
    }
}

// Turns a scroll of the bar into WM_VSCROLL, with the code in the low word and the position in the
// high word. WndProc compares that code with the SB_ constants, so the TScrollCode values must
// match them. Writing ftop back makes the bar show where the list really stopped.
void TCustomListBox::scrolled(TObject*, TScrollCode code, int& pos) {
    Perform(WM_VSCROLL, static_cast<uintptr_t>(code) | (static_cast<uintptr_t>(pos) << 16), 0);
    pos = ftop;
}

// Indexes past the new end are dropped before updateScrollBar(), which passes ftop on to the bar.
// An empty list ends with ftop at 0.
void TCustomListBox::ItemsChanged() {
    if (fselected >= Count()) fselected = -1;
    if (fanchor >= Count()) fanchor = -1;
    if (ftop >= Count()) ftop = std::max(0, Count() - 1);
    updateScrollBar();
    Invalidate();
}

void TCustomListBox::Resize() {
    updateScrollBar();
    TCustomControl::Resize();
}

void TCustomListBox::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = fcolor;
    c->FillRect(ClientRect());
    const int h = ClientHeight();
    const int focusIndex = ItemIndex();
    const bool focused = Focused();
    for (int i = ftop; i < Count(); ++i) {
        const TRect r = ItemRect(i);
        // The last row may be cut off by the lower edge; painting stops at the first one that
        // starts below it.
        if (r.Top >= h) break;
        TOwnerDrawState st = 0;
        if (Selected(i)) st |= odSelected;
        if (focused && i == focusIndex) st |= odFocused;
        if (!Enabled()) st |= odDisabled;
        // Font, brush and clip are set afresh for each row, since an OnDrawItem handler may have
        // changed them for the row before.
        c->Font.Assign(Font);
        c->Brush.Style = bsSolid;
        if (st & odSelected) {
            c->Brush.Color = GetSysColor(COLOR_HIGHLIGHT);
            c->Font.Color = GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else {
            c->Brush.Color = fcolor;
        }
        c->ResetClip();
        DrawItem(i, r, st);
    }
    c->ResetClip();
    // With no current item to carry the focus rectangle, it goes around the whole row area, so the
    // focus can still be seen.
    if (focused && (focusIndex < 0 || focusIndex >= Count()))
        c->DrawFocusRect(Rect(0, 0, ClientWidth() - (fscroll->Visible() ? fscroll->Width() : 0), h));
}

// Paint() has already set the font and brush for this row's state, and a handler may rely on that.
// The handler is used only in a style other than lbStandard; without one the default drawing below
// applies.
void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    if (fstyle != lbStandard && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* c = Canvas();
    c->FillRect(rect);
    c->Brush.Style = bsClear;
    const std::string& s = fitems.Strings(index);
    c->TextOut(rect.Left + 2, rect.Top + (rect.Bottom - rect.Top - c->TextHeight(s)) / 2, s);
    c->Brush.Style = bsSolid;
    if (state & odFocused) c->DrawFocusRect(rect);
}

void TCustomListBox::Click() {
    if (OnClick) OnClick(this);
}

// In shift, bit 1 is Shift and bit 4 is Ctrl, as WndProc builds them. A point on no item returns
// -1 and leaves the selection unchanged.
int TCustomListBox::selectAt(int x, int y, TShiftState shift) {
    const int i = ItemAtPos(Point(x, y), true);
    if (i < 0) return -1;
    if (!fmulti) {
        // Ctrl, or a list without ExtendedSelect, toggles one item and moves the anchor there;
        // Ctrl wins over Shift. Shift selects from the anchor and leaves it in place: with the
        // anchor at 2, a click on 5 selects 2 to 5, and a following click on 0 selects 0 to 2.
        fselected = i;
    } else if (!ExtendedSelect || (shift & 4)) {
        auto& it = fitems.fitems[static_cast<size_t>(i)];
        it.selected = !it.selected;
        fanchor = i;
    } else if ((shift & 1) && fanchor >= 0) {
        for (auto& it : fitems.fitems) it.selected = false;
        for (int k = std::min(fanchor, i); k <= std::max(fanchor, i); ++k) fitems.fitems[static_cast<size_t>(k)].selected = true;
    } else {
        for (auto& it : fitems.fitems) it.selected = false;
        fitems.fitems[static_cast<size_t>(i)].selected = true;
        fanchor = i;
    }
    Invalidate();
    return i;
}

// Callers pass plain sums and rely on the clamp: from no selection (-1), Down gives 0 and Up gives
// -2, which becomes 0. Without ExtendedSelect a multiple list moves only the anchor and keeps its
// flags. Click() runs even if the index stays the same.
void TCustomListBox::moveSelection(int to) {
    if (Count() == 0) return;
    to = std::clamp(to, 0, Count() - 1);
    if (fmulti) {
        if (ExtendedSelect) {
            for (auto& it : fitems.fitems) it.selected = false;
            fitems.fitems[static_cast<size_t>(to)].selected = true;
        }
        fanchor = to;
    } else {
        fselected = to;
    }
    // Scrolls just far enough: with five rows in view from 0, moving to 5 sets the top to 5 - 5 +
    // 1 = 1.
    if (to < ftop)
        setTopIndex(to);
    else if (to >= ftop + rowsInView())
        setTopIndex(to - rowsInView() + 1);
    Invalidate();
    Click();
}

void TCustomListBox::WndProc(TMessage& msg) {
    const int x = GET_X_LPARAM(msg.LParam);
    const int y = GET_Y_LPARAM(msg.LParam);
    TShiftState shift = 0;
    // In mouse messages, 4 and 8 in WParam are the Shift and Ctrl flags. Other messages use WParam
    // differently, so shift has meaning only in the mouse cases.
    if (msg.WParam & 4) shift |= 1;
    if (msg.WParam & 8) shift |= 4;
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The system's list selects and reports first; the control's handlers see the press after.
        if (Enabled()) {
            if (HandleAllocated()) SetFocus();
            if (selectAt(x, y, shift) >= 0) Click();
        }
        TCustomControl::WndProc(msg);
        return;
    case WM_LBUTTONUP:
        // A list reports its clicks by selection, not by release.
        if (OnMouseUp) OnMouseUp(this, mbLeft, shift, x, y);
        return;
    case WM_MOUSEWHEEL: {
        TCustomControl::WndProc(msg);
        const int before = ftop;
        setTopIndex(ftop + wheelRows(msg.WParam));
        msg.Result = 1;
        (void)before;
        return;
    }
    case WM_KEYDOWN: {
        // The inherited handling goes first, and a result of keyTaken keeps the list from acting
        // on the key too.
        TCustomControl::WndProc(msg);
        if (msg.Result == keyTaken) return;
        const int cur = std::max(-1, ItemIndex());
        // One row less than the view, so a page step keeps a row of the former page visible: five
        // rows move by four.
        const int page = std::max(1, rowsInView() - 1);
        switch (static_cast<int>(msg.WParam)) {
        case VK_UP: moveSelection(cur - 1); break;
        case VK_DOWN: moveSelection(cur + 1); break;
        case VK_HOME: moveSelection(0); break;
        case VK_END: moveSelection(Count() - 1); break;
        case VK_PRIOR: moveSelection(cur - page); break;
        case VK_NEXT: moveSelection(cur + page); break;
        case VK_RETURN: Click(); break;
        default: break;
        }
        return;
    }
    case WM_CHAR: {
        TCustomControl::WndProc(msg);
        const auto ch = static_cast<char32_t>(msg.WParam);
        // Control characters and delete arrive as WM_CHAR as well and must not enter the
        // type-ahead search.
        if (ch < 0x20 || ch == 0x7F) return;
        const int found =
            ftypeAhead->find(ch, ItemIndex(), Count(), [this](int i) { return fitems.Strings(i); });
        if (found >= 0) moveSelection(found);
        return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus rectangle depends on the focus, so the list repaints and then lets the
        // inherited handling run.
        Invalidate();
        break;
    case WM_VSCROLL: {
        const auto code = static_cast<uintptr_t>(msg.WParam & 0xFFFF);
        const int pos = static_cast<int>((msg.WParam >> 16) & 0xFFFF);
        const int page = std::max(1, rowsInView() - 1);
        switch (code) {
        case SB_LINEUP: setTopIndex(ftop - 1); break;
        case SB_LINEDOWN: setTopIndex(ftop + 1); break;
        case SB_PAGEUP: setTopIndex(ftop - page); break;
        case SB_PAGEDOWN: setTopIndex(ftop + page); break;
        case SB_TOP: setTopIndex(0); break;
        // Count() is past the last valid top on purpose; setTopIndex cuts it back to the last full
        // view.
        case SB_BOTTOM: setTopIndex(Count()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: setTopIndex(pos); break;
        default: break;
        }
        return;
    }
    case LB_GETCOUNT: msg.Result = Count(); return;
    case LB_GETCURSEL: msg.Result = ItemIndex(); return;
    case LB_SETCURSEL:
        setItemIndex(static_cast<int>(msg.WParam));
        msg.Result = ItemIndex();
        return;
    case LB_GETTOPINDEX: msg.Result = ftop; return;
    case LB_SETTOPINDEX: setTopIndex(static_cast<int>(msg.WParam)); return;
    case LB_SETITEMHEIGHT: setItemHeightOf(static_cast<int>(msg.WParam), static_cast<int>(msg.LParam)); return;
    case LB_GETITEMHEIGHT: msg.Result = itemHeightOf(static_cast<int>(msg.WParam)); return;
    case LB_GETITEMRECT:
        if (auto* r = reinterpret_cast<TRect*>(msg.LParam)) *r = ItemRect(static_cast<int>(msg.WParam));
        msg.Result = 1;
        return;
    case LB_ITEMFROMPOINT: {
        const int i = ItemAtPos(Point(x, y), true);
        // A miss returns the last index with bit 0x10000 set, so the caller can tell it from a
        // hit: three items give 0x10002, and an empty list gives 0x10000.
        msg.Result = i >= 0 ? i : ((std::max(0, Count() - 1)) | 0x10000);
        return;
    }
    default: break;
    }
    TCustomControl::WndProc(msg);
}

// ---- TCustomComboBox and its open list ----

// The open list of a combo box: a window of its own below the box, of the system's class name.
class TComboListWindow : public TCustomListBox {
    KX_CLASS(ComboLBox, StdCtrls)
  public:
    // The list has no owner component; the combo box holds it in flist. The back pointer therefore
    // stays valid as long as the list lives.
    explicit TComboListWindow(TCustomComboBox* box) : TCustomListBox(nullptr), fbox(box) {
        setStyle(lbOwnerDrawFixed);
        // The box keeps the focus while its list is open, as a window that is never activated.
        TabStop = false;
    }
    TCustomComboBox* fbox;

  protected:
    void CreateParams(TCreateParams& Params) override {
        Params.Style = WS_POPUP | WS_BORDER;
        Params.ExStyle = WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    }
    // The combo box draws the items, on this window's canvas.
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override {
        TCanvas* bc = fbox->Canvas();
        const HDC saved = bc->HandleAllocated() ? bc->Handle() : nullptr;
        TFont savedFont;
        savedFont.Assign(bc->Font);
        bc->setHandle(Canvas()->Handle());
        bc->Font.Assign(Canvas()->Font);
        bc->Brush.Assign(Canvas()->Brush);
        guarded(fbox, [&] { fbox->DrawItem(index, rect, state); });
        bc->setHandle(saved);
        bc->Font.Assign(savedFont);
    }
    // The frame comes after the rows, which would otherwise cover it. The clear brush keeps
    // Rectangle from filling the inside.
    void Paint() override {
        TCustomListBox::Paint();
        TCanvas* c = Canvas();
        c->Brush.Style = bsClear;
        c->Pen.Color = clBlack;
        c->Rectangle(ClientRect());
        c->Brush.Style = bsSolid;
    }
    void WndProc(TMessage& msg) override {
        switch (msg.Msg) {
        case WM_MOUSEMOVE: {
            // The item under the pointer is the one a release chooses.
            const int i = ItemAtPos(Point(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)), true);
            // Only a change of item is passed on, which saves a repaint on each small move. The
            // highlight moves in the list alone; the box keeps its selection until
            // closeList(true).
            if (i >= 0 && i != ItemIndex()) setItemIndex(i);
            TCustomListBox::WndProc(msg);
            return;
        }
        // Goes straight to TControl, because the list box's own handling would take the focus from
        // the combo box and select on the press.
        case WM_LBUTTONDOWN: TControl::WndProc(msg); return;
        case WM_LBUTTONUP: {
            const int i = ItemAtPos(Point(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)), true);
            if (OnMouseUp) OnMouseUp(this, mbLeft, 0, 0, 0);
            if (i >= 0) {
                // closeList reads the choice from this window's ItemIndex(), so it must be set
                // first. A release on no item leaves the list open.
                setItemIndex(i);
                fbox->closeList(true);
            }
            return;
        }
        default: break;
        }
        TCustomListBox::WndProc(msg);
    }
};

namespace {

// The open combo box; a press anywhere outside its list closes the list.
TCustomComboBox* openCombo = nullptr;

// Sits on the application while a list is open and watches the presses meant for other widgets. It
// returns false, so the press that closes the list still reaches its target.
class TComboPressFilter : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (openCombo && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
            auto* w = qobject_cast<QWidget*>(obj);
            TCustomListBox* list = openCombo->ListWindow();
            QWidget* lw = list ? list->widgetImpl() : nullptr;
            // Presses on the list or on a child of it, such as its scroll bar, pass by. Objects
            // that aren't widgets fail the cast and are ignored.
            if (w && lw && w != lw && !lw->isAncestorOf(w)) {
                // Noted for the WM_LBUTTONDOWN that the same press brings to the box, which would
                // otherwise reopen the list. The local copy of the pointer is needed because
                // closing sets openCombo to null.
                pressedOnBox = w == openCombo->widgetImpl();
                TCustomComboBox* c = openCombo;
                c->setDroppedDown(false);
            }
        }
        return false;
    }
    bool pressedOnBox = false;
};

// One filter serves all combo boxes, as openCombo holds one box at a time. It is made on first
// use.
TComboPressFilter& pressFilter() {
    static TComboPressFilter f;
    return f;
}

} // namespace

TCustomComboBox::TCustomComboBox(TComponent* aowner) : TCustomControl(aowner), fitems([this] { ItemsChanged(); }) {
    fcolor = clWhite;
    fwidth = 145;
    fheight = 21;
}

// A box destroyed while open must not stay in openCombo, where the filter would use it. The
// application object may already be gone at shutdown, hence the test.
TCustomComboBox::~TCustomComboBox() {
    if (openCombo == this) {
        openCombo = nullptr;
        if (QApplication* app = qApp) app->removeEventFilter(&pressFilter());
    }
}

// An index out of range means none. Click() isn't called, so OnChange reports choices by the user
// and not this assignment.
void TCustomComboBox::setItemIndex(int v) {
    fselected = v >= 0 && v < Count() ? v : -1;
    Invalidate();
}

void TCustomComboBox::setSorted(bool v) {
    fitems.Sorted = v;
    if (v) fitems.Sort();
}

std::string TCustomComboBox::Text() const { return fselected >= 0 ? fitems.Strings(fselected) : ftext; }

// A text that matches an item selects it. ftext keeps the text for the case without a selection,
// which is when Text() and DrawItem use it.
void TCustomComboBox::setText(const std::string& s) {
    const int i = fitems.IndexOf(s);
    fselected = i;
    ftext = s;
    Invalidate();
}

// The open list works on a copy of the items, so it is filled again. The index follows the items
// because setItemIndex checks it against the new count.
void TCustomComboBox::ItemsChanged() {
    if (fselected >= Count()) fselected = -1;
    if (flist && flist->Visible()) {
        flist->Items()->Assign(fitems);
        flist->setItemIndex(fselected);
    }
    Invalidate();
}

bool TCustomComboBox::DroppedDown() const { return flist && flist->Visible(); }

// Null while the list is closed, although the window object is kept for the next opening.
TCustomListBox* TCustomComboBox::ListWindow() const { return DroppedDown() ? flist.get() : nullptr; }

void TCustomComboBox::setDroppedDown(bool v) {
    if (v == DroppedDown()) return;
    if (!v) {
        closeList(false);
        return;
    }
    // The handler runs before the items are copied and counted, so it can still fill or change
    // them.
    DropDown();
    if (!flist) flist = std::make_unique<TComboListWindow>(this);
    flist->Font.Assign(Font);
    flist->ItemHeight = ItemHeight;
    flist->Items()->Assign(fitems);
    // At least one row shows, even without items. Three items of 16 with a DropDownCount of 8 give
    // a height of 3 * 16 + 2 = 50.
    const int rows = std::clamp(Count(), 1, std::max(1, DropDownCount));
    const TPoint below = ClientToScreen(Point(0, Height()));
    flist->SetBounds(below.X, below.Y, Width(), rows * std::max(1, ItemHeight) + 2);
    flist->setItemIndex(fselected);
    // The former scroll position returns, then moves if the selection would lie below the view:
    // top 0, eight rows and selection 10 give 10 - 8 + 1 = 3. The bounds must be set already,
    // since setTopIndex clamps by the window's height.
    flist->setTopIndex(flistTop);
    if (fselected >= 0 && fselected >= flistTop + rows) flist->setTopIndex(fselected - rows + 1);
    // The window made first: a top-level window shows when made visible, not when made.
    flist->HandleNeeded();
    flist->setVisible(true);
    openCombo = this;
    // Cleared so that a mark left from an earlier press can't swallow the next one on the box.
    pressFilter().pressedOnBox = false;
    qApp->installEventFilter(&pressFilter());
    Invalidate();
}

// Index and top row are read before the list is hidden, and the filter is gone before any handler
// runs. With chosen, OnChange and OnClick come before OnCloseUp, even if the same item was picked
// again; without it the selection stays.
void TCustomComboBox::closeList(bool chosen) {
    if (!DroppedDown()) return;
    const int chosenIndex = flist->ItemIndex();
    flistTop = flist->TopIndex();
    flist->setVisible(false);
    if (openCombo == this) {
        openCombo = nullptr;
        qApp->removeEventFilter(&pressFilter());
    }
    if (chosen && chosenIndex >= 0) {
        fselected = chosenIndex;
        Invalidate();
        Click();
    }
    CloseUp();
    Invalidate();
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::Click() {
    if (OnChange) OnChange(this);
    if (OnClick) OnClick(this);
}

void TCustomComboBox::Paint() {
    TCanvas* c = Canvas();
    const int w = ClientWidth();
    const int h = ClientHeight();
    const int sw = GetSystemMetrics(SM_CXVSCROLL);
    c->Brush.Style = bsSolid;
    c->Brush.Color = fcolor;
    c->FillRect(ClientRect());
    TOwnerDrawState st = odComboBoxEdit;
    // While the list is open its current row carries the highlight, so the box itself is drawn
    // plain.
    if (Focused() && !DroppedDown()) st |= odSelected | odFocused;
    if (!Enabled()) st |= odDisabled;
    c->Font.Assign(Font);
    if (st & odSelected) {
        c->Brush.Color = GetSysColor(COLOR_HIGHLIGHT);
        c->Font.Color = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    DrawItem(fselected, Rect(2, 2, w - sw - 2, h - 2), st);
    // Frame and arrow follow the item with the clip reset, so that nothing an OnDrawItem handler
    // does can cover or cut them.
    c->ResetClip();
    // the frame and the arrow
    c->Brush.Style = bsClear;
    c->Pen.Color = 0x7A7A7A;
    c->Rectangle(ClientRect());
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xF0F0F0;
    c->FillRect(Rect(w - sw - 1, 1, w - 1, h - 1));
    c->Brush.Color = 0x404040;
    c->Pen.Color = 0x404040;
    // Centres the arrow in the button: for w = 145 and sw = 17 the button spans 127 to 144 and mx
    // is 136.
    const int mx = w - 1 - sw / 2;
    const int my = h / 2;
    c->Polygon({Point(mx - 4, my - 2), Point(mx + 4, my - 2), Point(mx, my + 2)});
}

// Draws both the closed box and the rows of the open list; odComboBoxEdit in the state marks the
// box. The index can be -1, which a handler has to expect and the default drawing answers with
// ftext.
void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    const bool owner = fstyle == csOwnerDrawFixed || fstyle == csOwnerDrawVariable;
    if (owner && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* c = Canvas();
    c->FillRect(rect);
    c->Brush.Style = bsClear;
    const std::string s = index >= 0 ? fitems.Strings(index) : ftext;
    c->TextOut(rect.Left + 2, rect.Top + (rect.Bottom - rect.Top - c->TextHeight(s)) / 2, s);
    c->Brush.Style = bsSolid;
}

void TCustomComboBox::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
        if (Enabled()) {
            if (HandleAllocated()) SetFocus();
            // The press that closed the open list does not open it again.
            if (pressFilter().pressedOnBox)
                pressFilter().pressedOnBox = false;
            else
                setDroppedDown(!DroppedDown());
        }
        TControl::WndProc(msg);
        return;
    case WM_LBUTTONUP: {
        const int x = GET_X_LPARAM(msg.LParam);
        const int y = GET_Y_LPARAM(msg.LParam);
        if (OnMouseUp) OnMouseUp(this, mbLeft, 0, x, y);
        return;
    }
    case WM_MOUSEWHEEL: {
        TCustomControl::WndProc(msg);
        if (DroppedDown()) {
            // An open list scrolls without changing the choice; a closed box changes its selection
            // instead.
            flist->Perform(msg.Msg, msg.WParam, msg.LParam);
        } else if (Count() > 0) {
            // Only the sign of the delta counts, so one message moves one item however large the
            // turn. With nothing selected, either direction lands on item 0.
            const int step = static_cast<int16_t>(msg.WParam >> 16) > 0 ? -1 : 1;
            const int to = std::clamp(fselected + step, 0, Count() - 1);
            if (to != fselected) {
                fselected = to;
                Invalidate();
                Click();
            }
        }
        msg.Result = 1;
        return;
    }
    case WM_KEYDOWN: {
        TCustomControl::WndProc(msg);
        if (msg.Result == keyTaken) return;
        const int key = static_cast<int>(msg.WParam);
        if (DroppedDown()) {
            // With the list open, Escape drops the highlighted item, Return and F4 take it, and
            // the arrows move the highlight without touching the box's selection.
            if (key == VK_ESCAPE) closeList(false);
            if (key == VK_RETURN || key == VK_F4) closeList(true);
            if (key == VK_UP || key == VK_DOWN) {
                // The inner max keeps the clamp bounds in order for an empty list; setItemIndex
                // then turns the resulting 0 into -1.
                const int to = std::clamp(flist->ItemIndex() + (key == VK_UP ? -1 : 1), 0, std::max(0, Count() - 1));
                flist->setItemIndex(to);
            }
            return;
        }
        if (key == VK_F4) {
            setDroppedDown(true);
        } else if ((key == VK_UP || key == VK_DOWN) && Count() > 0) {
            const int to = std::clamp(fselected + (key == VK_UP ? -1 : 1), 0, Count() - 1);
            // At either end the clamp gives the same index, and no OnChange is raised.
            if (to != fselected) {
                fselected = to;
                Invalidate();
                Click();
            }
        }
        return;
    }
    case CB_GETCOUNT: msg.Result = Count(); return;
    case CB_GETCURSEL: msg.Result = fselected; return;
    case CB_SETCURSEL:
        setItemIndex(static_cast<int>(msg.WParam));
        msg.Result = fselected;
        return;
    case CB_SHOWDROPDOWN: setDroppedDown(msg.WParam != 0); return;
    case CB_GETDROPPEDSTATE: msg.Result = DroppedDown() ? 1 : 0; return;
    case CB_GETTOPINDEX: msg.Result = DroppedDown() ? flist->TopIndex() : flistTop; return;
    case CB_SETTOPINDEX:
        // The row is kept for the next opening even while the list is closed. Just the lower bound
        // is applied here; setTopIndex sets the upper one, since it depends on the list's size.
        flistTop = std::max(0, static_cast<int>(msg.WParam));
        if (DroppedDown()) flist->setTopIndex(flistTop);
        return;
    default: break;
    }
    TCustomControl::WndProc(msg);
}
