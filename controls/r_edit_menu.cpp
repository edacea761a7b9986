// The owner-drawn popup menu: its item tree, the system menu built from it, and measuring and
// drawing the items.
#include "r_edit.h"

#include "r_File.h"
#include "r_Font.h"

#include <cmath>

namespace r_edit {

// ---- TmenuItem3 ----

TmenuItem3::TmenuItem3() = default;

TmenuItem3::~TmenuItem3() { clear(); }

// Makes the child without listing it; add and insert do that, and insert relies on the list
// existing after this call. The child takes over topid. A separator ("-") or an item with a
// negative id starts disabled, so it cannot be chosen.
TmenuItem3* TmenuItem3::makeChild(const std::string& acaption, intptr_t aid) {
    if (!items) items = std::make_unique<TStringList>();
    auto* mi = new TmenuItem3();
    mi->parent = this;
    mi->id = aid;
    mi->topid = topid;
    mi->caption = acaption;
    if (acaption == "-" || aid < 0) mi->enabled = false;
    return mi;
}

TmenuItem3* TmenuItem3::add(const std::string& acaption, intptr_t aid) {
    if (!items) items = std::make_unique<TStringList>();
    // An item with children is a submenu and no choice, so its id becomes 0, which PopUp takes as
    // nothing chosen. With onPopulate set the id is kept.
    if (!onPopulate) id = 0;
    TmenuItem3* mi = makeChild(acaption, aid);
    items->AddObject(acaption, mi);
    return mi;
}

TmenuItem3* TmenuItem3::insert(int index, const std::string& acaption, intptr_t aid) {
    id = 0;
    TmenuItem3* mi = makeChild(acaption, aid);
    // The upper bound is Count() itself, so an insert can also append: with 3 items, index 10
    // becomes 3 and index -1 becomes 0. makeChild has to run first, as it creates the list counted
    // here.
    const int at = std::clamp(index, 0, items->Count());
    items->Insert(at, acaption);
    items->setObjects(at, mi);
    return mi;
}

TmenuItem3* TmenuItem3::getMi(int index) const {
    if (!items || index < 0 || index >= items->Count()) return nullptr;
    return static_cast<TmenuItem3*>(items->Objects(index));
}

int TmenuItem3::count() const { return items ? items->Count() : 0; }

void TmenuItem3::clear() {
    boolValue = nullptr;
    if (!items) return;
    // Each slot is nulled before its object goes, so the list holds no dangling pointer meanwhile.
    // Where os is null the child is deleted here, and its destructor clears its own children, so
    // the whole subtree goes with it.
    for (int i = items->Count() - 1; i >= 0; --i) {
        auto* mi = static_cast<TmenuItem3*>(items->Objects(i));
        items->setObjects(i, nullptr);
        if (os) os->unassign(mi, false);
        else delete mi;
    }
    if (os) os->unassign(items, false);
    items.reset();
}

void TmenuItem3::setprohibit(bool Value) {
    fprohibit = Value;
    enabled = !Value;
}

// ---- TpopUpMenu3 ----

TpopUpMenu3::TpopUpMenu3(TComponent* aowner) : TCustomControl(aowner) {
    SetBounds(-500, 500, 100, 100);
    defaultBackColour = GetSysColor(COLOR_MENU);
    root = std::make_unique<TmenuItem3>();
    cv = std::make_unique<TCanvas>();
    // The control's canvas measures the items; it needs a context of its own for that, as the
    // control, off screen, never paints.
    Canvas()->setHandle(fmeasureDC = CreateCompatibleDC(nullptr));
    Canvas()->Font.Name = os->fontname();
    Canvas()->Font.setSize(os->fontsize());
    cv->setHandle(Canvas()->Handle());
    menu = CreatePopupMenu();
}

TpopUpMenu3::~TpopUpMenu3() {
    try {
        root.reset();
    } catch (...) {
    }
    DestroyMenu(menu);
    cv.reset();
    // Canvas() has to let go of the context before DeleteDC frees it.
    Canvas()->setHandle(nullptr);
    if (fmeasureDC) DeleteDC(fmeasureDC);
}

void TpopUpMenu3::clear() {
    root->clear();
    // The entries of the system menu carry pointers to the items just cleared, so the menu has to
    // go with them; a new empty one takes its place.
    DestroyMenu(menu);
    menu = CreatePopupMenu();
}

TmenuItem3* TpopUpMenu3::add(const std::string& caption, intptr_t id) {
    TmenuItem3* mi = root->add(caption, id);
    mi->backcolour = defaultBackColour;
    return mi;
}

std::string TpopUpMenu3::shownCaption(const std::string& caption) {
    return recent ? recent->MyDocPath(caption) : caption;
}

void TpopUpMenu3::buildMenu(HMENU into, TmenuItem3* parent) {
    for (int i = 0; i < parent->count(); ++i) {
        TmenuItem3* mi = parent->getMi(i);
        // Each entry carries its item as data, and that pointer comes back in itemData when the
        // system asks for the entry to be measured or drawn. The items must therefore live as long
        // as the menu built from them is in use.
        const auto data = reinterpret_cast<uintptr_t>(mi);
        if (mi->count() > 0) {
            mi->id = 0;
            HMENU sub = CreatePopupMenu();
            AppendMenu(into, MF_POPUP | MF_OWNERDRAW | (mi->enabled ? 0 : MF_DISABLED), reinterpret_cast<uintptr_t>(sub),
                       data);
            buildMenu(sub, mi);
        } else {
            AppendMenu(into, MF_OWNERDRAW | (mi->enabled ? 0 : MF_DISABLED), static_cast<uintptr_t>(mi->id), data);
        }
    }
}

namespace {
// The first item under parent, depth first in list order (children right after their parent),
// whose id is id.
TmenuItem3* findId(TmenuItem3* parent, intptr_t id) {
    for (int i = 0; i < parent->count(); ++i) {
        TmenuItem3* mi = parent->getMi(i);
        if (mi->id == id) return mi;
        if (TmenuItem3* found = findId(mi, id)) return found;
    }
    return nullptr;
}
} // namespace

bool TpopUpMenu3::PopUp(int x, int y) { return PopUp(x, y, root.get()); }

bool TpopUpMenu3::PopUp(int x, int y, TmenuItem3* aroot) {
    fsel = nullptr;
    if (!aroot) return false;
    // onPopulate runs before the count, so it can fill an item that had no children until now; if
    // there are still none, no menu opens.
    if (aroot->onPopulate) aroot->onPopulate(aroot);
    if (aroot->count() == 0) return false;
    buildMenu(menu, aroot);
    // TPM_RETURNCMD gives back the chosen id instead of posting a command, and 0 when the menu
    // closes without a choice. So an item with id 0 is never reported as chosen, and of two items
    // sharing an id findId reports the first.
    result = TrackPopupMenu(menu, TPM_RETURNCMD | (rightAlign ? TPM_RIGHTALIGN : 0), x, y, 0, Handle());
    if (result != 0) {
        fsel = findId(aroot, result);
        return true;
    }
    if (absorbAfterClick)
        if (TWinControl* below = FindVCLWindow(GetCursorPos())) {
            // The press that closed the menu waits for the control; it and its release go.
            tagMSG m;
            PeekMessage(m, below->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
            PeekMessage(m, below->Handle(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE);
        }
    return false;
}

bool TpopUpMenu3::PopUp(TKXcontrol* button) {
    if (!button) return false;
    const TPoint p = button->ClientToScreen(Point(0, button->Height()));
    return PopUp(p.X, p.Y);
}

bool TpopUpMenu3::PopUpRight(TKXcontrol* button) {
    if (!button) return false;
    const TPoint p = button->ClientToScreen(Point(button->Width(), 0));
    return PopUp(p.X, p.Y);
}

void TpopUpMenu3::WndProc(TMessage& msg) {
    if (msg.Msg == WM_MEASUREITEM && msg.LParam) {
        measureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam));
        msg.Result = 1;
        return;
    }
    if (msg.Msg == WM_DRAWITEM && msg.LParam) {
        drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(msg.LParam));
        msg.Result = 1;
        return;
    }
    TCustomControl::WndProc(msg);
}

void TpopUpMenu3::measureItem(MEASUREITEMSTRUCT& mis) {
    auto* item = reinterpret_cast<TmenuItem3*>(mis.itemData);
    if (!item) return;
    pendingCaption = shownCaption(item->caption);
    TCanvas* c = Canvas();
    c->Font.Style = item->bold ? fsBold : 0;
    // The 12 units are 6 on each side of the caption. With gp giving its argument back, a caption
    // 80 wide and a prompt 30 wide make 80 + 12 + 8 + 30 = 130, and drawItem puts the prompt at
    // 92.
    int w = c->TextWidth(pendingCaption) + os->gp(12);
    int h = static_cast<int>(std::nearbyint(c->TextHeight("Ay") * 1.2));
    if (!item->prompt.empty()) w += os->gp(8) + c->TextWidth(item->prompt);
    if (item->caption == "-") h = os->gp(6);
    if (onMeasureItem) {
        pendingwidth = w;
        pendingheight = h;
        pendingItem = item;
        onMeasureItem(this);
        w = pendingwidth;
        h = pendingheight;
    }
    // A handler may have left a negative size, which would turn into a huge one as unsigned.
    mis.itemWidth = static_cast<uint32_t>(std::max(0, w));
    mis.itemHeight = static_cast<uint32_t>(std::max(0, h));
}

void TpopUpMenu3::drawItem(const DRAWITEMSTRUCT& dis) {
    auto* item = reinterpret_cast<TmenuItem3*>(dis.itemData);
    if (!item) return;
    const TRect r = dis.rcItem;
    cv->setHandle(dis.hDC);
    cv->Refresh();
    cv->Font.Name = os->fontname();
    cv->Font.setSize(Canvas()->Font.Size());
    cv->Font.Style = item->bold ? fsBold : 0;
    const bool systemSelected = (dis.itemState & ODS_SELECTED) != 0;
    // The order of the cases decides: selection first, then enabled items and separators, then
    // disabled items with a negative id in white on dark red (colours are 0xBBGGRR), then the
    // other disabled ones. The system's selection does not light up separators or negative ids,
    // while selected and highlit do.
    if ((systemSelected && item->caption != "-" && item->id >= 0) || item->selected || item->highlit) {
        cv->Brush.Color = item->highlit ? os->FadeColour(os->selColour, clWhite, 50) : os->selColour;
        cv->Font.Color = clWhite;
    } else if (item->enabled || item->caption == "-") {
        cv->Brush.Color = item->backcolour;
        cv->Font.Color = item->fontcolour;
    } else if (item->id < 0) {
        cv->Brush.Color = 0x000080;
        cv->Font.Color = clWhite;
    } else {
        cv->Brush.Color = item->specialColour != 0 ? item->specialColour : os->FadeColour(defaultBackColour, 0, 1);
        cv->Font.Color = 0xAAAAAA;
    }
    cv->Brush.Style = bsSolid;
    cv->FillRect(r);
    if (item->caption == "-") {
        cv->Pen.Color = 0x808080;
        cv->MoveTo(r.Left, (r.Top + r.Bottom) / 2);
        cv->LineTo(r.Right, (r.Top + r.Bottom) / 2);
    } else {
        // The handler gets the raw caption and may replace it; shownCaption is applied afterwards
        // to whatever it leaves. The font is reset to plain for it, and what it sets on cv stays
        // in force for the caption.
        pendingCaption = item->caption;
        if (onDrawItem) {
            pendingItem = item;
            pendingBox = r;
            cv->Font.Name = os->fontname();
            cv->Font.setSize(os->fontsize());
            cv->Font.Style = 0;
            pendingCanvas = cv.get();
            onDrawItem(this);
        }
        pendingCaption = shownCaption(pendingCaption);
        HDC dc = cv->RequiredState();
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        if (!pendingCaption.empty()) fontman->VCentredText(cv.get(), r.Left + os->gp(6), r.Top, r.Bottom, pendingCaption);
        if (!item->prompt.empty()) {
            const int x = os->gp(12) + cv->TextWidth(pendingCaption);
            if (item->enabled) cv->Font.Color = systemSelected ? 0xC0C0C0 : 0xFF0000;
            fontman->VCentredText(cv.get(), x, r.Top, r.Bottom, item->prompt);
        }
    }
    if (item->prohibit()) {
        cv->Pen.Color = 0xB4B4FF;
        // Parallel lines at 45 degrees, 3 pixels apart, from the left edge down to the bottom. In
        // an item 18 high the first runs from (0, 0) to (18, 18) and the last from (0, 15) to (3,
        // 18), so the hatch fills a triangle at the left.
        for (int y = r.Top; y < r.Bottom; y += 3) {
            cv->MoveTo(r.Left, y);
            cv->LineTo(r.Left + r.Bottom - y, r.Bottom);
        }
    }
}

} // namespace r_edit
