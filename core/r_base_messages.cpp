// The application's message hook, input state and sounds; message boxes, the message form and the
// hint window.
#include "r_base.h"
#include "r_base_internal.h"
#include "r_Font.h"
#include "comctrls.h"
#include "process.h"
#include "stdctrls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace r_base_internal;

// ---- message boxes ----

void Tos::winYo(const std::string& s) { MessageBox(nullptr, s, appTitle, MB_OK | MB_ICONQUESTION); }

// ---- application message hook, input state and sounds ----

namespace {

// The library control of a window, when it is a TKXcontrol; null for a window that is gone.
TKXcontrol* kxControlOf(HWND wnd) { return dynamic_cast<TKXcontrol*>(FindControl(wnd)); }

// Tells the control about a mouse, key or size event through its onMouseEvent.
void notifyControl(TKXcontrol* c, int code) {
    if (!c || !c->onMouseEvent) return;
    c->mouseEvent = code;
    const TNotifyEvent handler = c->onMouseEvent;
    handler(c);
}

int loWord(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int hiWord(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// Text, list and combo boxes, tree and list views keep their arrow keys: they move in them.
bool keepsArrowKeys(const TWinControl* c) {
    return dynamic_cast<const TCustomEdit*>(c) || dynamic_cast<const TCustomListBox*>(c) ||
           dynamic_cast<const TCustomComboBox*>(c) || dynamic_cast<const TTreeView*>(c) ||
           dynamic_cast<const TListView*>(c);
}

void trackMouse(Tos& o, const tagMSG& Msg) {
    if (Msg.hwnd != o.priorWin) {
        // Both windows are looked up again: a window that is gone has no control to tell.
        if (o.priorWin) notifyControl(kxControlOf(o.priorWin), 6);
        notifyControl(kxControlOf(Msg.hwnd), 7);
        o.priorWin = Msg.hwnd;
    }
    TKXcontrol* c = kxControlOf(Msg.hwnd);
    if (!c) return;
    c->mousex = loWord(Msg.lParam);
    c->mousey = hiWord(Msg.lParam);
    int code = 0;
    switch (Msg.message) {
    case WM_MOUSEMOVE: code = 1; break;
    case WM_LBUTTONDOWN: code = 2; break;
    case WM_LBUTTONUP: code = 3; break;
    case WM_RBUTTONDOWN: code = 4; break;
    case WM_RBUTTONUP: code = 5; break;
    default: break;
    }
    notifyControl(c, code);
    if (Msg.message == WM_LBUTTONUP && o.fsizing) notifyControl(kxControlOf(Msg.hwnd), 13);
}

void notifyKey(Tos& o, const tagMSG& Msg) {
    TKXcontrol* c = kxControlOf(o.priorWin);
    if (!c || !c->onMouseEvent) return;
    c->mouseParam = static_cast<int>(Msg.wParam);
    notifyControl(c, Msg.message == WM_KEYDOWN ? 10 : 9);
}

void notifySize(Tos& o, const tagMSG& Msg) {
    TKXcontrol* c = kxControlOf(Msg.hwnd);
    if (!c || !c->onMouseEvent) return;
    c->mouseParam = static_cast<int>(Msg.wParam);
    if (Msg.message == WM_SIZE) {
        c->mousex = static_cast<int>(Msg.lParam & 0xFFFF);
        c->mousey = static_cast<int>((Msg.lParam >> 16) & 0xFFFF);
        notifyControl(c, 11);
    } else {
        o.fsizing = true;
        notifyControl(c, 12);
    }
}

void wheel(Tos& o) {
    const int delta = hiWord(static_cast<intptr_t>(o.lastwparam));
    o.wheelPos = Point(loWord(o.lastLparam), hiWord(o.lastLparam));
    o.wheelWin = WindowFromPoint(o.wheelPos);
    o.wheelCtrl = FindControl(o.wheelWin);
    o.wheelPositive = delta > 0;
    if (auto* c = dynamic_cast<TKXcontrol*>(o.wheelCtrl)) {
        if (c->onMouseWheel2) {
            const TNotifyEvent handler = c->onMouseWheel2;
            handler(c);
            return;
        }
        if (c->onMouseEvent) {
            c->mousex = o.wheelPos.X;
            c->mousey = o.wheelPos.Y;
            c->mouseParam = o.wheelPositive ? 1 : 0;
            notifyControl(c, 8);
            return;
        }
    }
    if (o.onMouseWheel) {
        const TNotifyEvent handler = o.onMouseWheel;
        handler(&o);
    }
}

// A right click in the open list of the library's combo box goes to the combo box.
bool forwardComboListClick(const tagMSG& Msg) {
    if (GetClassName(Msg.hwnd).substr(0, 80) != "ComboLBox" || hiWord(Msg.lParam) <= 0) return false;
    TPoint p = Point(10, -10);
    if (!ClientToScreen(Msg.hwnd, p)) return false;
    TWinControl* c = FindVCLWindow(p);
    if (c) c = c->Parent();
    if (c) c = c->Parent();
    if (!c || c->ClassName() != "TcomboBox") return false;
    PostMessage(c->Handle(), WM_RBUTTONUP, 0, Msg.lParam);
    return true;
}

} // namespace

void Tos::MsgHandler(tagMSG& Msg, bool& Handled) {
    Handled = false;
    if (absorbWin && Msg.message == WM_LBUTTONUP && Msg.hwnd == absorbWin) {
        absorbWin = nullptr;
        Handled = true;
        return;
    }
    lastWindowsMessage = Msg.message;
    lastwparam = static_cast<uint32_t>(Msg.wParam);
    lastLparam = Msg.lParam;
    if (Msg.message == wm_corvath && onWmCorvath) onWmCorvath(this);
    const uint32_t m = Msg.message;
    if ((m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN) && onMouseActivity)
        onMouseActivity(reinterpret_cast<TObject*>(Msg.hwnd));
    switch (m) {
    case WM_MOUSEMOVE:
        trackMouse(*this, Msg);
        if (onMouseMoving) {
            lastMsg = Msg;
            onMouseMoving(reinterpret_cast<TObject*>(Msg.lParam));
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: trackMouse(*this, Msg); break;
    case WM_MOUSEWHEEL: wheel(*this); break;
    case WM_KEYUP: notifyKey(*this, Msg); break;
    case WM_KEYDOWN:
        notifyKey(*this, Msg);
        if (!keepsArrowKeys(FindControl(Msg.hwnd)) &&
            ((Msg.wParam >= VK_LEFT && Msg.wParam <= VK_DOWN) || Msg.wParam == VK_ADD || Msg.wParam == VK_SUBTRACT)) {
            Handled = true;
            arrowCode = static_cast<uint16_t>(Msg.wParam);
            if (onArrowKey) onArrowKey(this);
        }
        break;
    default: break;
    }
    fsizing = false;
    if (m == WM_SIZE || m == WM_SIZING) notifySize(*this, Msg);
    if (m == WM_RBUTTONUP && forwardComboListClick(Msg)) Handled = true;
}

bool Tos::getabort() {
    fabort = fabort || GetAsyncKeyState(VK_ESCAPE) != 0;
    return fabort;
}

void Tos::setabort(bool Value) { fabort = Value || (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

void Tos::absorbMouseUp(HWND win) {
    if (!GetAsyncKeyStateNow(VK_LBUTTON) || !Application) return;
    absorbWin = win;
    while (absorbWin && GetAsyncKeyStateNow(VK_LBUTTON) && Application && !Application->Terminated()) {
        Application->ProcessMessages();
        Sleep(1);
    }
    absorbWin = nullptr;
}

void Tos::toScreen(HWND win, int& x, int& y) const {
    TPoint p = Point(x, y);
    ClientToScreen(win, p);
    x = p.X;
    y = p.Y;
}

bool Tos::isMouseButtonDown() const { return GetAsyncKeyStateNow(VK_LBUTTON); }
bool Tos::isShiftKeyDown() const { return GetAsyncKeyStateNow(VK_SHIFT); }
bool Tos::isControlKeyDown() const { return GetAsyncKeyStateNow(VK_CONTROL); }
bool Tos::isAltKeyDown() const { return GetAsyncKeyStateNow(VK_MENU); }

bool Tos::isEditActive() const { return dynamic_cast<TCustomEdit*>(ActiveControl()) != nullptr; }

bool Tos::checkmenu() {
    const uint32_t now = GetTickCount();
    const bool result = now - menuTickcount > 200;
    menuTickcount = now;
    return result;
}

void Tos::ClearNull() {}

void Tos::sound(int choice) {
    if (nosounds) return;
    std::string name;
    switch (choice) {
    case 1: name = "sound_snap"; break;
    case 2: name = "sound_delete"; break;
    case 3: beep(); return;
    case 4: name = "sound_tada"; break;
    case 5: name = "sound_minibeep"; break;
    case 6: name = "sound_tap"; break;
    case 7: name = "sound_backup"; break;
    case 8: name = "sound_bigdelete"; break;
    default: name = "sound_beep"; break;
    }
    const std::string file = resourcedir + name + ".wav";
    if (!::FileExists(file) || !PlaySound(file, SND_SYNC | SND_FILENAME)) beep();
}

std::string Tos::webTarget(const std::string& base, const std::string& page) {
    std::string b = base;
    if (b.rfind("file:", 0) == 0) {
        // The path of the address, kept as it is: an empty host ("file:///home/...") or none
        // ("file:/home/...") leaves the path; a named host is dropped with its slashes.
        b.erase(0, 5);
        if (b.rfind("//", 0) == 0) {
            b.erase(0, 2);
            if (!b.empty() && b[0] != '/') {
                const size_t slash = b.find('/');
                b = slash == std::string::npos ? std::string() : b.substr(slash);
            }
        }
        std::string decoded;
        for (size_t i = 0; i < b.size(); ++i) {
            if (b.compare(i, 3, "%20") == 0) {
                decoded += ' ';
                i += 2;
            } else {
                decoded += b[i];
            }
        }
        const size_t hash = decoded.find('#');
        b = hash == std::string::npos ? decoded : decoded.substr(0, hash);
    }
    return b + page;
}

void Tos::gotoWeb(const std::string& url) { gotoWeb(url, std::string()); }

void Tos::gotoWeb(const std::string& base, const std::string& page) {
    // The desktop opens the address with the user's browser (or the file's own program).
    const std::string target = webTarget(base, page);
    if (isNonInteractive()) {
        log("gotoWeb " + target);
        return;
    }
    ShellOpen(target);
}

void Tos::setTopic(const std::string& Value) {
    ftopic = Value;
    if (onHelpTopic) onHelpTopic(this);
}

void Tos::Launch(const std::string& exeName, const std::string& commandLine, bool) {
    // A started program shows its own windows: there is no hiding another program's window here.
    if (!StartProgram(exeName, splitArguments(commandLine))) log("Launch failed: " + exeName);
}

void Tos::ReStart(const std::string& commandLine) {
    StartProgram(ParamStr0(), commandLine.empty() ? std::vector<std::string>() : splitArguments(commandLine));
    if (Application) Application->Terminate();
}

bool Tos::windowsServices(TStrings*) { return false; }

void Tos::MemoryStatus(uint32_t& totalMb, uint32_t& usedMb) {
    uint64_t total = 0, avail = 0;
    totalMb = 0;
    usedMb = 0;
    if (!GlobalMemoryStatus(total, avail)) return;
    totalMb = static_cast<uint32_t>(total / 1048576);
    usedMb = static_cast<uint32_t>((total - avail) / 1048576);
}

void Tos::doShowHint(std::string&, bool&, THintInfo& HintInfo) { HintInfo.ReshowTimeout = 50; }

void Tos::installMessageHook() {
    if (!Application) return;
    Application->ModalPopupMode = pmAuto;
    Application->OnMessage = [this](tagMSG& Msg, bool& Handled) { MsgHandler(Msg, Handled); };
    Application->setShowHint(false);
    hintclass = Application->HintWindowClass;
    Application->HintWindowClass = [] { return new TKXhintWindow(nullptr); };
    Application->setShowHint(true);
    Application->OnShowHint = [this](std::string& HintStr, bool& CanShow, THintInfo& HintInfo) {
        doShowHint(HintStr, CanShow, HintInfo);
    };
}

void Tos::removeMessageHook() {
    if (!Application) return;
    Application->OnMessage = nullptr;
    Application->OnShowHint = nullptr;
    Application->CancelHint();
}

// ==== message form and hint window ====

namespace {

int uiPixels(int n) { return os ? os->gp(n) : n; }

std::string uiFontName() { return os && !os->fontname().empty() ? os->fontname() : std::string("Arial"); }

std::string general(const std::string& term) { return os ? os->wd("general", term) : term; }

// The width of text in the font.
int textWidthIn(TFont& font, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SIZE size{};
    GetTextExtentPoint32(dc, text, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

} // namespace

// ---- Tyo ----

Tyo::Tyo() : TCustomForm(nullptr) {
    colour = 0xFFFFFF;
    labelwidth = uiPixels(240);
    cap1 = general("OK");
    lab = new TLabel(this);
    lab->setParent(this);
    lab->Font.Name = uiFontName();
    lab->Font.setSize(fontsize());
    lab->setWordWrap(true);
    lab->setAutoSize(true);
    lab->ShowAccelChar = false;
    lab->setColor(colour);
    FormStyle = fsStayOnTop;
    BorderStyle = bsNone;
    Position = poScreenCenter;
    Font.Assign(lab->Font);
    setCaption(appTitle);
    setCursor(crHandPoint);
    OnResize = [this](TObject* sender) { doResize(sender); };
    auto down = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    auto up = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    auto move = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseDown = down;
    OnMouseUp = up;
    OnMouseMove = move;
    lab->OnMouseDown = down;
    lab->OnMouseUp = up;
    lab->OnMouseMove = move;
    OnKeyDown = [this](TObject* s, uint16_t& key, TShiftState sh) { doKeyDown(s, key, sh); };
    OnKeyUp = [this](TObject* s, uint16_t& key, TShiftState sh) { doKeyUp(s, key, sh); };
}

Tyo::~Tyo() = default;

int Tyo::fontsize() const { return std::max(os ? os->fontsize() : 8, 11); }

std::string Tyo::caption() const { return lab->Caption(); }

void Tyo::setcaption(const std::string& Value) {
    setColor(colour);
    lab->setColor(colour);
    lab->Font.Color = fontcolour;
    lab->setCaption(Value);
    if (lab->Width() < labelwidth) {
        // Wrapped again at the width the form is meant to have.
        lab->setCaption("");
        lab->setHeight(0);
        lab->setWidth(labelwidth);
        lab->setCaption(Value);
        if (lab->Width() < uiPixels(120)) lab->setWidth(uiPixels(120));
    }
    SetBounds(0, 0, lab->Width() + uiPixels(12), lab->Height() + uiPixels(32));
}

void Tyo::doResize(TObject*) {
    HandleNeeded();
    TFont f;
    f.Name = uiFontName();
    f.setSize(fontsize());
    const int w = Width(), h = Height();
    auto place = [&](TRect& box, int right, const std::string& cap) {
        box.Right = right;
        box.Bottom = h - uiPixels(4);
        box.Left = right - uiPixels(8) - textWidthIn(f, cap);
        box.Top = box.Bottom - uiPixels(18);
    };
    place(box1, w - uiPixels(4), cap1);
    if (!cap2.empty()) place(box2, box1.Left - uiPixels(4), cap2);
    if (!cap3.empty()) place(box3, box2.Left - uiPixels(4), cap3);
    lab->SetBounds(uiPixels(6), uiPixels(4), lab->Width(), lab->Height());
}

void Tyo::Paint() {
    TCanvas* c = Canvas();
    c->Font.Name = uiFontName();
    c->Font.setSize(fontsize());
    c->Font.Color = fontcolour;
    c->Brush.Color = colour;
    c->Brush.Style = bsSolid;
    c->Pen.Color = clBlack;
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Rectangle(ClientRect());
    c->Pen.Color = fontcolour;
    c->Rectangle(1, 1, Width() - 1, Height() - 1);
    const std::pair<const TRect*, const std::string*> buttons[] = {{&box1, &cap1}, {&box2, &cap2}, {&box3, &cap3}};
    for (const auto& [box, cap] : buttons) {
        if (cap->empty()) continue;
        c->Rectangle(*box);
        if (fontman) fontman->VCentredText(c, box->Left + uiPixels(3), box->Top, box->Bottom, *cap);
        else c->TextOut(box->Left + uiPixels(3), box->Top + uiPixels(2), *cap);
    }
}

void Tyo::doMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    downx = X;
    downy = Y;
    dragging = true;
}

void Tyo::doMouseMove(TObject*, TShiftState, int X, int Y) {
    if (dragging) SetBounds(Left() + X - downx, Top() + Y - downy, Width(), Height());
}

void Tyo::doMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    dragging = false;
    auto inside = [X, Y](const TRect& r) { return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom; };
    if (Button == mbRight) ModalResult = mrCancel;
    else if (inside(box1)) ModalResult = mrOk;
    else if (!cap2.empty() && inside(box2)) ModalResult = mrCancel;
    else if (!cap3.empty() && inside(box3)) ModalResult = mrNo;
}

void Tyo::doKeyDown(TObject*, uint16_t&, TShiftState) { gonedown = true; }

void Tyo::doKeyUp(TObject*, uint16_t&, TShiftState) {
    if (!gonedown) return;
    gonedown = false;
    ModalResult = mrCancel;
}

int Tyo::ShowModal() {
    setColor(colour);
    if (isNonInteractive()) {
        ReportUnshownBox(appTitle, lab->Caption());
        return mrNone;
    }
    // The buttons are laid out again: a caption set after the text has no box yet.
    doResize(this);
    return TCustomForm::ShowModal();
}

// ---- TKXhintWindow ----

TKXhintWindow::TKXhintWindow(TComponent* aowner) : THintWindow(aowner) {}

TKXhintWindow::~TKXhintWindow() = default;

void TKXhintWindow::CreateParams(TCreateParams& Params) {
    THintWindow::CreateParams(Params);
    Params.Style &= ~WS_BORDER;
}

void TKXhintWindow::ActivateHint(const TRect& Rect, const std::string& AHint) {
    THintWindow::ActivateHint(Rect, AHint);
    setcaption(AHint);
}

void TKXhintWindow::setcaption(const std::string& Value) {
    fcaption = Value;
    canvas()->Font.Name = uiFontName();
    canvas()->Font.setSize(os ? os->fontsize(9) : 9);
    if (Value.empty()) {
        SetBounds(Left(), Top(), 1, 1);
        return;
    }
    // Measured as one line, line breaks and all.
    HDC dc = CreateCompatibleDC(nullptr);
    SIZE size{};
    if (dc) {
        HGDIOBJ old = SelectObject(dc, canvas()->Font.Handle());
        GetTextExtentPoint32(dc, Value, &size);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    SetBounds(Left(), Top(), size.cx + uiPixels(9), size.cy + uiPixels(2));
}

void TKXhintWindow::WndProc(TMessage& msg) {
    if (msg.Msg == WM_ERASEBKGND) {
        msg.Result = 1; // never erased: Paint covers the window
        return;
    }
    THintWindow::WndProc(msg);
}

void TKXhintWindow::Paint() {
    THintWindow::Paint();
    TCanvas* c = canvas();
    c->Pen.Color = 0x808080;
    c->Pen.Style = psSolid;
    c->Brush.Color = 0xDCFFFF;
    c->Brush.Style = bsSolid;
    c->Rectangle(ClientRect());
    c->Font.Name = uiFontName();
    c->Font.setSize(os ? os->fontsize(9) : 9);
    c->Font.Color = clBlack;
    c->Brush.Style = bsClear;
    std::string line = fcaption;
    for (char& ch : line)
        if (ch == '\r' || ch == '\n') ch = ' ';
    c->TextOut(uiPixels(4), 0, line);
    c->Brush.Style = bsSolid;
}

// ---- routines ----

void yo(const std::string& s) {
    Tyo f;
    f.colour = 0x800000;
    f.fontcolour = 0xFFFFFF;
    f.setcaption(s);
    f.ShowModal();
}

bool confirm(const std::string& s, int left, int top) {
    Tyo f;
    f.colour = 0x008000;
    f.fontcolour = 0xFFFFFF;
    f.cap1 = general("Yes");
    f.cap2 = general("No");
    f.setcaption(s);
    f.Position = poDesigned;
    f.SetBounds(left, top, f.Width(), f.Height());
    return f.ShowModal() == mrOk;
}

void errmsg(const std::string& s) {
    ClipCursor(nullptr);
    Tyo f;
    f.colour = 0x000080;
    f.fontcolour = 0xFFFFFF;
    f.labelwidth = uiPixels(500);
    f.setcaption(s);
    f.cap2 = "copy to clipboard";
    if (f.ShowModal() == mrCancel) SetClipboardText(s);
}

void errmsg(const TObject* obj, const std::string& s) { errmsg((obj ? obj->ClassName() : std::string("nil")) + " " + s); }

void appcap(const std::string& s) {
    if (Application && Application->MainForm)
        Application->MainForm->setCaption(std::to_string(GetTickCount() % 1000) + "  " + s);
}

void beep() {
    if (os) {
        const std::string file = os->resourcedir + "sound_beep.wav";
        if (::FileExists(file) && PlaySound(file, SND_ASYNC | SND_FILENAME)) return;
    }
    MessageBeep(0);
}

int getdecplaces(double x, int limit) {
    if (limit <= 0 || x - std::trunc(x) == 0) return 0;
    if (!std::isfinite(x)) return 2;
    const std::string text = fixedText(x, limit);
    int zeros = 0;
    for (size_t k = text.size(); k > 0 && text[k - 1] == '0'; --k) ++zeros;
    const int n = limit - zeros;
    return n <= 0 ? limit : n;
}

std::string st(double x) { return fixedText(x, getdecplaces(x, 10)); }

namespace {

void yoLines(std::string text, std::initializer_list<double> values, bool leadingText) {
    std::string s = leadingText ? text : std::string();
    bool first = !leadingText;
    for (double v : values) {
        if (!first) s += '\r';
        s += st(v);
        first = false;
    }
    yo(s);
}

} // namespace

void YoNumbers(const std::string& text, double a, double b, double c, double d, double e, double f) {
    yoLines(text, {a, b, c, d, e, f}, true);
}
void YoNumbers(const std::string& text, double a, double b, double c, double d) { yoLines(text, {a, b, c, d}, true); }
void YoNumbers(const std::string& text, double a, double b, double c) { yoLines(text, {a, b, c}, true); }
void YoNumbers(const std::string& text, double a, double b) { yoLines(text, {a, b}, true); }
void YoNumbers(const std::string& text, double a) { yoLines(text, {a}, true); }
void Numbers(double a, double b, double c) { yoLines({}, {a, b, c}, false); }
void Numbers(double a, double b) { yoLines({}, {a, b}, false); }
void Numbers(double a, double b, double c, double d, double e, double f, double g, double h) {
    yoLines({}, {a, b, c, d, e, f, g, h}, false);
}

// ==== end of message form and hint window ====
