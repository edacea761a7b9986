// The date picker.
#include "r_pickers.h"

#include "r_Font.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace r_pickers {

using namespace r_edit;

namespace {
constexpr int weekdayCell = 0xF0FBFF, weekendCell = 0xDCDCDC, chosenCell = 0xDCDCFF, initialsGrey = 0xA0A0A0;

// The calendar's column of a date: Monday 0 to Sunday 6.
int columnOf(int year, int month, int day) {
    // Sunday is 0 in dayOfWeek but the grid ends with it, so 0 becomes 6 and the other days move
    // down by one: Monday 1 gives column 0, Saturday 6 gives column 5.
    const int dow = dateman->dayOfWeek(year, month, day); // 0 = Sunday
    return dow == 0 ? 6 : dow - 1;
}
} // namespace

TpickDate::TpickDate()
    : TCustomControl(nullptr), ftime(std::make_unique<TlongTime>()), bm(std::make_unique<TBitmap>()) {
    withConfirm = true;
    bm->setPixelFormat(pf24bit);
}

TpickDate::~TpickDate() { days.clear(); }

// The time is cleared in ftime itself, so getJD, getDT and getstamp called afterwards give
// midnight too. A wanted time is left as it stands.
TlongTime* TpickDate::getLong() {
    if (!wantTime && !alwaysWantTime) {
        ftime->hour = 0;
        ftime->minute = 0;
        ftime->second = 0;
        ftime->millisecond = 0;
    }
    return ftime.get();
}

void TpickDate::setLong(TlongTime* Value) {
    if (!Value) return;
    if (!withAlways && (Value->always() || Value->forever())) {
        // Truncating drops the fraction of the date value, which is the time of day, so the test
        // below finds no time and wantTime comes out false.
        Value->setdt(std::trunc(Now()));
        Value->mode = 1;
    }
    ftime->assign(Value);
    // A time is taken as wanted only when the value is past midnight; a value at exactly 00:00:00
    // opens with the time lists off.
    wantTime = ftime->timeInHours() > 0;
}

void TpickDate::cutDay() {
    // A month outside 1 to 12 has no length to cut to, so the day then stays as it is.
    if (ftime->month < 1 || ftime->month > 12) return;
    ftime->day = std::clamp(ftime->day, 1, dateman->DaysInMonth(ftime->year, ftime->month));
}

std::string TpickDate::initialOf(const std::string& dayName) {
    return utf8Copy(dayName, 0, 1);
}

int TpickDate::rowsUsed() const {
    // The days lie in date order and those of one week share a Top, so each change of Top is a new
    // row. A 31-day month that starts on a Sunday has 1 day, four full weeks and 2 days: 6 rows.
    // Before the first redraw there are no cells and the result is 0.
    int rows = 0, lastTop = -1;
    for (const TRect& r : days)
        if (r.Top != lastTop) {
            ++rows;
            lastTop = r.Top;
        }
    return rows;
}

// Draws the whole calendar anew from ftime and rebuilds the cells in days that the mouse handlers
// test against. It needs the control's size to be set, and the time lists to be in place if there
// are any, because their captions are positioned from them.
void TpickDate::redraw() {
    const int W = Width(), H = Height();
    bm->SetSize(W, H);
    TCanvas* c = bm->Canvas();
    c->Brush.Color = dlgColour;
    c->Brush.Style = bsSolid;
    c->FillRect(Rect(0, 0, W, H));
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Style = 0;
    c->Font.Color = clBlack;
    SetBkMode(c->Handle(), TRANSPARENT);
    if (hrcombo) {
        // The same condition enables the lists in UpdateButtons, so captions and lists grey
        // together.
        c->Font.Color = wantTime || alwaysWantTime ? clBlack : 0x808080;
        const int captionTop = hrcombo->Top() - os->gp(16);
        c->TextOut(hrcombo->Left(), captionTop, os->wd("data", "Hours"));
        c->TextOut(mincombo->Left(), captionTop, os->wd("data", "Minutes"));
        c->TextOut(seccombo->Left(), captionTop, os->wd("data", "Seconds"));
        c->Font.Color = clBlack;
    }
    const int off = withAlways ? os->gp(16) : 0;
    const int gridTop = os->gp(48) + off;
    SetBkMode(c->Handle(), TRANSPARENT);
    SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
    // The clamp keeps the month name and the month's length within the twelve months without
    // changing ftime.
    const int year = ftime->year, month = std::clamp(ftime->month, 1, 12);
    c->TextOut(W / 2, os->gp(24) + off, dateman->MonthName(month - 1));
    const int colW = W / 7;
    // Six rows are allowed for whatever the month needs, so the grid doesn't change size between
    // months. The part kept free below holds the time controls, unless only a date is asked for.
    // If gp left sizes as they are, a height of 252 would give (252 - 48 - 58) / 6 = 24 per row.
    const int rowH = (H - gridTop - (asDate ? os->gp(4) : os->gp(58))) / 6;
    // The weekday initials in the first and the sixth row; the day cells cover them where they lie.
    c->Font.Color = initialsGrey;
    const int daysInMonth = dateman->DaysInMonth(year, month);
    // The first seven days fall on seven different weekdays, so each column gets its initial once.
    // This must come before the cells are drawn, or the initials would lie on top of them.
    for (int d = std::min(7, daysInMonth); d >= 1; --d) {
        const int col = columnOf(year, month, d);
        const std::string initial = initialOf(dateman->DayName(col));
        const int x = col * colW + colW / 2;
        c->TextOut(x, gridTop + os->gp(4), initial);
        c->TextOut(x, gridTop + 5 * rowH + os->gp(4), initial);
    }
    // Entry i is the cell of day i + 1; doMouseDown turns the index back into the day on that
    // basis.
    days.assign(static_cast<size_t>(daysInMonth), TRect());
    const int marked = std::clamp(ftime->day, 1, daysInMonth);
    int col = columnOf(year, month, 1), rowTop = gridTop;
    c->Pen.Color = clBlack;
    c->Font.Color = clBlack;
    for (int d = 1; d <= daysInMonth; ++d) {
        const int x = col * colW;
        c->Brush.Color = d == marked ? chosenCell : (col >= 5 ? weekendCell : weekdayCell);
        // The extra pixel lets neighbouring cells share one border line instead of showing a
        // double one. A point on a shared line is in both cells, and doMouseDown then takes the
        // earlier day.
        const TRect cell = Rect(x, rowTop, x + colW + 1, rowTop + rowH + 1);
        days[static_cast<size_t>(d - 1)] = cell;
        c->Rectangle(cell);
        SetBkMode(c->Handle(), TRANSPARENT);
        c->TextOut(x + colW / 2, rowTop + os->gp(4), std::to_string(d));
        if (++col > 6) {
            col = 0;
            rowTop += rowH;
        }
    }
    // Back to left alignment, which the captions over the time lists rely on at the next redraw.
    SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
    Invalidate();
}

// Only copies the finished bitmap; a change to the value shows after redraw has run.
void TpickDate::Paint() { Canvas()->Draw(0, 0, bm.get()); }

// Brings the controls in line with ftime and the two check boxes. Controls that this form of the
// dialog doesn't have are null and are passed over.
void TpickDate::UpdateButtons() {
    if (withAlways && alwaysBox) {
        const bool dated = !alwaysBox->checked();
        for (TControl* c : {static_cast<TControl*>(yrBox), static_cast<TControl*>(yrplus),
                            static_cast<TControl*>(yrminus), static_cast<TControl*>(monPlus),
                            static_cast<TControl*>(monMinus), static_cast<TControl*>(hrcombo),
                            static_cast<TControl*>(mincombo), static_cast<TControl*>(seccombo)})
            if (c) c->setEnabled(dated);
    }
    if (yrBox) yrBox->setText(std::to_string(ftime->year));
    if (hrcombo) {
        // The lists are filled from 0 upwards without gaps, so the hour, minute or second is also
        // its index.
        hrcombo->setitemIndex(ftime->hour);
        mincombo->setitemIndex(ftime->minute);
        seccombo->setitemIndex(ftime->second);
        // The wanted time decides for the lists.
        for (TcomboBox* list : {hrcombo, mincombo, seccombo}) list->setEnabled(wantTime || alwaysWantTime);
    }
}

// The pointers must be nulled as well as deleted: the time lists and both check boxes are made
// only in some forms of the dialog, and redraw, UpdateButtons and doClick take a non-null pointer
// to mean that the control exists.
void TpickDate::freeControls() {
    for (TControl** c : {reinterpret_cast<TControl**>(&hrcombo), reinterpret_cast<TControl**>(&mincombo),
                         reinterpret_cast<TControl**>(&seccombo), reinterpret_cast<TControl**>(&withTimeBox),
                         reinterpret_cast<TControl**>(&alwaysBox),
                         reinterpret_cast<TControl**>(&yrBox), reinterpret_cast<TControl**>(&yrplus),
                         reinterpret_cast<TControl**>(&yrminus), reinterpret_cast<TControl**>(&monPlus),
                         reinterpret_cast<TControl**>(&monMinus)}) {
        delete *c;
        *c = nullptr;
    }
}

// Runs before each showing and builds the controls afresh, since their presence and places depend
// on asDate, withAlways and the size that execute has set.
void TpickDate::doShow(TObject*) {
    freeControls();
    setColor(dlgColour);
    yrBox = new Tedit(this);
    yrBox->setParent(this);
    yrBox->Font.Name = os->fontname();
    yrBox->Font.setSize(os->fontsize());
    // The year edit is made first because its height also gives the side of the square step
    // buttons.
    const int h = yrBox->Height();
    int a = os->gp(4);
    const TNotifyEvent click = [this](TObject* s) { doClick(s); };
    if (withAlways) {
        alwaysBox = new TcheckBox(this);
        alwaysBox->setcaption(os->wd("data", "Always or undefined"));
        alwaysBox->onClick = click;
        alwaysBox->SetBounds(os->gp(4), os->gp(2), alwaysBox->NaturalWidth(), os->gp(14));
        alwaysBox->setchecked(ftime->always() || ftime->forever());
        // Moves the year and month rows down by the height of the extra box; redraw shifts the
        // month name and the grid by the same 16.
        a += os->gp(16);
    }
    yrBox->SetBounds(os->gp(61), a, os->gp(48), h);
    yrBox->onChange = [this](TObject* s) { doClick(s); };
    const auto stepper = [&](int opt, const std::string& hint, int left, int top) {
        auto* b = new TKXbutton(this);
        b->option = opt;
        b->autoSize = false;
        b->Hint = os->wd("data", hint);
        b->ShowHint = true;
        b->onClick = [this](TObject* s) { doClick(s); };
        b->setBounds(left, top, h, h);
        return b;
    };
    yrminus = stepper(3, "One year earlier", yrBox->Left() - h, a);
    yrplus = stepper(4, "One year later", yrBox->Left() + yrBox->Width(), a);
    monMinus = stepper(3, "One month earlier", os->gp(2), a + os->gp(18));
    monPlus = stepper(4, "One month later", Width() - os->gp(2) - h, a + os->gp(18));
    if (!asDate) {
        withTimeBox = new TcheckBox(this);
        withTimeBox->setcaption(os->wd("data", "Want time"));
        withTimeBox->onClick = click;
        // This box, the captions and the lists all lie in the lowest 58 units, which redraw keeps
        // free of day cells.
        withTimeBox->SetBounds(os->gp(4), Height() - os->gp(52), withTimeBox->NaturalWidth(), os->gp(14));
        withTimeBox->setchecked(wantTime);
        withTimeBox->setVisible(!alwaysWantTime);
        const auto list = [&](int left, int count) {
            auto* l = new TcomboBox(this);
            l->setParent(this);
            for (int i = 0; i < count; ++i) l->add((i < 10 ? "0" : "") + std::to_string(i), i);
            l->SetBounds(left, Height() - os->gp(20), os->gp(50), l->Height());
            l->onClick = click;
            return l;
        };
        hrcombo = list(os->gp(4), 24);
        mincombo = list(os->gp(58), 60);
        seccombo = list(os->gp(112), 60);
    }
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    // Comes after the lists are placed, because the captions are drawn from their positions.
    redraw();
    UpdateButtons();
}

void TpickDate::doMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    for (size_t i = 0; i < days.size(); ++i)
        if (os->PtInRect(days[i], x, y)) {
            // Picking a day makes an always or forever value a dated one. A click outside the
            // cells changes nothing.
            ftime->mode = 1;
            ftime->day = static_cast<int>(i) + 1;
            if (dlg) dlg->okbut->setEnabled(true);
            redraw();
            return;
        }
}

void TpickDate::doMouseMove(TObject*, TShiftState, int x, int y) {
    const bool over = std::any_of(days.begin(), days.end(), [&](const TRect& r) { return os->PtInRect(r, x, y); });
    setCursor(over ? crHandPoint : crDefault);
}

void TpickDate::doClick(TObject* Sender) {
    // Goes before the branches, because the one for the always box may make the value always or
    // forever again.
    ftime->mode = 1;
    if (hrcombo && Sender == hrcombo) {
        ftime->hour = hrcombo->itemIndex();
    } else if (mincombo && Sender == mincombo) {
        ftime->minute = mincombo->itemIndex();
    } else if (seccombo && Sender == seccombo) {
        ftime->second = seccombo->itemIndex();
    } else if (Sender == yrBox) {
        int y = 0;
        // Text that is no whole number, such as an empty box, leaves the last year in force. The
        // edit's text isn't rewritten here, so typing goes on undisturbed; the calendar follows
        // after each change.
        if (TryStrToInt(yrBox->text(), y)) {
            ftime->year = y;
            cutDay();
            redraw();
        }
    } else if (Sender == yrminus || Sender == yrplus) {
        // A typed year may be the largest the count holds: the steps stop there.
        const int64_t year = static_cast<int64_t>(ftime->year) + (Sender == yrplus ? 1 : -1);
        ftime->year = static_cast<int>(std::clamp<int64_t>(year, -2147483647, 2147483647));
        // 29 February a year on or back is the 28th.
        cutDay();
        yrBox->setText(std::to_string(ftime->year));
        redraw();
    } else if (alwaysBox && Sender == alwaysBox) {
        if (!alwaysBox->checked())
            ftime->setdt(Now());
        else if (alwaysForward)
            ftime->setforever(true);
        else
            ftime->setAlways(true);
        redraw();
        UpdateButtons();
    } else if (withTimeBox && Sender == withTimeBox) {
        wantTime = withTimeBox->checked();
        UpdateButtons();
        redraw();
    } else if (Sender == monMinus || Sender == monPlus) {
        ftime->addMonth(Sender == monPlus ? 1 : -1);
        // The year changes only when the step crosses the turn of the year: back from January
        // lands on December, forward from December on January. Other steps leave the year edit
        // alone.
        if ((Sender == monMinus && ftime->month == 12) || (Sender == monPlus && ftime->month == 1))
            yrBox->setText(std::to_string(ftime->year));
        redraw();
    }
    if (dlg) dlg->okbut->setEnabled(true);
}

// The controls change ftime directly and nothing restores it on Cancel, so the picker's value
// counts as chosen only when this returns true. The size is set first because doShow and redraw
// lay everything out from it.
bool TpickDate::execute(const TRect& ownerBox) {
    setWidth(os->gp(170));
    setHeight((asDate ? os->gp(184) : os->gp(252)) + (withAlways ? os->gp(16) : 0));
    TKXdlg dialog(nullptr);
    dialog.setCaption(os->wd("general", "Pick date"));
    dialog.onPreShow = [this](TObject* s) { doShow(s); };
    const int result = ownerBox.IsEmpty() ? dialog.showModal(this) : dialog.showModal(ownerBox, this);
    return result == mrOk;
}

bool TpickDate::execute(TControl* ownerCtl) { return execute(clientScreenRect(ownerCtl)); }

} // namespace r_pickers
