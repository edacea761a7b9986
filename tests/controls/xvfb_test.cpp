// What a person sees on a display: run under a virtual X display (xvfb-run, QT_QPA_PLATFORM=xcb)
// as the test "controls_xvfb"; the pictures go to build/shots/.
#include "controlstest.h"
#include "r_File.h"
#include "r_colourPick.h"
#include "r_edit.h"
#include "r_dirView.h"
#include "r_filePicker.h"
#include "r_pick.h"
#include "r_pickers.h"
#include "r_wait2.h"

#include "dialogs.h"
#include "process.h"
#include "shellctrls.h"
#include "winapi.h"

#include "xscreen.h"
#include "testpaths.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace r_wait2;

namespace {

std::string shotsFolder() {
    const std::string dir = KX_SHOTS_DIR;
    std::filesystem::create_directories(dir);
    return dir + "/";
}

class XvfbTest : public FormTest {
  protected:
    void SetUp() override {
        if (!onAnXDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        FormTest::SetUp();
        // In the middle of the 1280 x 1024 screen, where the wait window centres itself.
        form->SetBounds(240, 212, 800, 600);
        form->setColor(0xE0E0E0);
        Application->ProcessMessagesFor(300);
    }
    void TearDown() override {
        if (!onAnXDisplay()) return;
        setNonInteractive(true);
        ClearFileDialogAnswers();
        FormTest::TearDown();
    }
};

} // namespace

// The user-interface thread busy for a second right after asking for the wait window: the
// painter's frames reach the screen meanwhile, and two readings 400 ms apart differ.
TEST_F(XvfbTest, TheWaitWindowMovesWhileTheProgramIsBusy) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    wait("Loading the places", 50.0);
    ASSERT_NE(ww, nullptr);
    const TPoint at = ww->ClientToScreen(Point(0, 0));
    const int w = ww->Width(), h = ww->Height();
    std::vector<uint32_t> first, second;
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now - start < std::chrono::seconds(1); now = std::chrono::steady_clock::now()) {
        if (first.empty() && now - start >= std::chrono::milliseconds(300)) first = screen.grab(at.X, at.Y, w, h);
        if (second.empty() && now - start >= std::chrono::milliseconds(700)) second = screen.grab(at.X, at.Y, w, h);
    }
    ASSERT_EQ(first.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_NE(first, second);
    // The dark box with the bar half filled.
    const auto pixel = [&](int x, int y) { return second[static_cast<size_t>(y) * w + x]; };
    const TRect bar = TwaitThread::barRect(Rect(0, 0, w, h));
    EXPECT_EQ(pixel(2, 2), 0x3C5078U);
    EXPECT_EQ(pixel(bar.Left + 2, 57), 0xACC8EAU);
    EXPECT_EQ(pixel(bar.Right - 2, 57), 0U);
    // Once the program handles its messages again, the screen keeps showing the box.
    Application->ProcessMessagesFor(400);
    const TPoint f = form->ClientToScreen(Point(0, 0));
    EXPECT_TRUE(shootScreen("wait_window.png", Rect(f.X, f.Y, f.X + form->Width(), f.Y + form->Height())));
    const std::vector<uint32_t> after = screen.grab(at.X, at.Y, w, h);
    ASSERT_EQ(after.size(), first.size());
    EXPECT_EQ(after[static_cast<size_t>(57) * w + bar.Left + 2], 0xACC8EAU);
    waitHide();
}

// The open dialog as a person sees it, with the library's filters, answered once it is painted.
TEST_F(XvfbTest, TheOpenDialogOnTheScreen) {
    const std::string dir = freshDir("dialog");
    writeAll(dir + "roads.dra", "x");
    writeAll(dir + "rivers.dra", "x");
    writeAll(dir + "relief.bmp", "x");
    setNonInteractive(false);
    const std::string shot = shotsFolder() + "open_dialog.png";
    std::filesystem::remove(shot);
    int exitCode = -1;
    TFileDialogView shown;
    QueueFileDialogAnswer({true, {dir + "roads.dra"}, 0, [&](const TFileDialogView& v) {
                               shown = v;
                               RunAndWait("import", {"-window", "root", shot}, exitCode, 20000);
                           }});
    TwinFilePicker picker;
    picker.filter.set(file_dra);
    picker.filter.set(file_bmp);
    picker.defaultext = file_dra;
    picker.setpath(dir);
    picker.butwin = form->Handle();
    ASSERT_TRUE(picker.open(""));
    EXPECT_EQ(picker.filename(), dir + "roads.dra");
    EXPECT_EQ(shown.FilterIndex, 1);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    if (recent) os->unassign(recent, false);
}

// The control set's base controls as a person sees them: buttons in their looks, captioned edits
// and a memo on the form, a dialog host with its buttons, and over it an owner-drawn popup menu
// with its submenu open.
TEST_F(XvfbTest, TheBaseControls) {
    using namespace r_edit;
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    setNonInteractive(false);
    form->OnPaint = [this](TObject*) { cm->paint(form.get(), form->Canvas()); };
    const auto button = [&](const std::string& caption, int option, int x, int y) {
        auto* b = new Tbutton(form.get());
        b->option = option;
        b->widthLimit = 0.6;
        b->setCaption(caption);
        b->setBounds(x, y);
        return b;
    };
    int x = 20;
    x = button("OK", 0, x, 20)->BoundsRect().Right + 8;
    x = button("Help", 33, x, 20)->BoundsRect().Right + 8;
    Tbutton* options = button("Options", 0, x, 20);
    options->hasOptions = true;
    x = options->setBounds(x, 20, options->Width() + 12, os->gp(20)) + 8;
    Tbutton* disabled = button("Disabled", 0, x, 20);
    disabled->setEnabled(false);
    x = disabled->BoundsRect().Right + 8;
    Tbutton* pressed = button("Pressed", 0, x, 20);
    pressed->isStateBut = true;
    pressed->selectedColour = 0xF0D8C0;
    pressed->fstate = 513;
    x = pressed->BoundsRect().Right + 8;
    Tbutton* prohibited = button("Prohibited", 0, x, 20);
    prohibited->setprohibit(true);
    x = 20;
    for (int option : {3, 4, 5, 6, 9, 10, 24, 29, 34, 1, 12, 17}) {
        Tbutton* b = button("", option, x, 52);
        b->autoSize = false;
        b->setBounds(x, 52, os->gp(26), os->gp(22));
        x += os->gp(26) + 6;
    }
    button("Locate", 7, 20, 84);
    button("Refresh", 19, 140, 84);
    button("Tools", 23, 260, 84);

    const auto edit = [&](const std::string& left, const std::string& right, const std::string& text, int y) {
        auto* e = new Tedit(form.get());
        e->leftCaption = left;
        e->rightCaption = right;
        e->SetBounds(20 + cm->left(e), y, 120, os->gp(22));
        e->setText(text);
        return e;
    };
    edit("Width", "linear units", "12.5", 140)->numeric = 3;
    edit("Place", "", "Zürich", 176);
    edit("Mixed", "area unit", "", 212)->setvarious(true);
    edit("Off", "", "disabled", 248)->setEnabled(false);
    auto* memo = new Tmemo(form.get());
    memo->SetBounds(20, 290, 240, 90);
    memo->sethorizontalScroll(false);
    memo->setbarText("A memo of lines|second line|third line");
    form->Invalidate(); // the captions are the form's own painting
    Application->ProcessMessagesFor(200);

    // The host, shown modally at the form's right; the menu pops up over the form meanwhile.
    TKXdlg dlg(form.get());
    dlg.setCaption("Dialog host");
    dlg.yesBut->setCaption("Yes");
    auto* hosted = new Tmemo(form.get());
    hosted->SetBounds(0, 0, 240, 120);
    hosted->setbarText("The hosted control|inside the dialog");
    recent = new Trecent();
    TpopUpMenu3 menu(form.get());
    menu.add("Open", 1);
    TmenuItem3* recentItem = menu.add("Recent files", 2);
    recentItem->add(os->documents + "maps/coast.dra", 21);
    recentItem->add(os->documents + "maps/rivers.dra", 22)->bold = true;
    recentItem->add("/data/relief.tif", 23)->prompt = "(missing)";
    menu.add("-", 0);
    menu.add("Not allowed", -4);
    menu.add("Prohibited", 5)->setprohibit(true);
    TmenuItem3* prompted = menu.add("Save as", 6);
    prompted->prompt = "Ctrl+S";

    std::vector<uint32_t> seen;
    TRect menuAt, subAt;
    bool shot = false;
    const TPoint origin = form->ClientToScreen(Point(0, 0));
    // Open, then Recent files, whose submenu opens with its first item highlighted.
    const std::vector<std::function<void()>> menuSteps = {
        [&] { SimulateKey(form->Handle(), VK_DOWN, true); },
        [&] { SimulateKey(form->Handle(), VK_DOWN, true); },
        [&] { SimulateKey(form->Handle(), VK_RIGHT, true); },
        [&] { Application->ProcessMessagesFor(300); },
        [&] {
            const HWND top = GetMenuWindow(menu.menu), sub = GetMenuWindow(GetSubMenu(menu.menu, 1));
            ASSERT_NE(top, nullptr);
            ASSERT_NE(sub, nullptr);
            const TWinControl *t = FindControl(top), *s = FindControl(sub);
            const TPoint a = t->ClientToScreen(Point(0, 0)), b = s->ClientToScreen(Point(0, 0));
            menuAt = Rect(a.X, a.Y, a.X + t->Width(), a.Y + t->Height());
            subAt = Rect(b.X, b.Y, b.X + s->Width(), b.Y + s->Height());
            seen = screen.grab(subAt.Right - 8, subAt.Top + 6, 1, 1);
            shot = shootScreen("controls_base.png", Rect(origin.X, origin.Y, origin.X + form->ClientWidth(),
                                                         origin.Y + form->ClientHeight()));
        },
        [&] { EndMenu(); },
    };
    size_t menuNext = 0;
    TTimer timer(nullptr);
    timer.setInterval(80);
    timer.OnTimer = [&](TObject*) {
        if (GetMenuWindow(menu.menu) && menuNext < menuSteps.size()) menuSteps[menuNext++]();
    };
    // Once the host is on show and painted, the menu pops up over the form; after it the host closes.
    os->delay(600, [&](TObject*) {
        menu.PopUp(origin.X + 300, origin.Y + 290);
        dlg.cancel();
    });
    dlg.showModal(Rect(origin.X + 480, origin.Y + 40, origin.X + 500, origin.Y + 60), hosted);
    timer.setEnabled(false);
    EXPECT_TRUE(shot);
    ASSERT_EQ(seen.size(), 1u);
    // The highlighted submenu item in the selection colour (0x00RRGGBB on the screen).
    const auto sel = static_cast<uint32_t>(os->selColour);
    EXPECT_EQ(seen[0], ((sel & 0xFF) << 16) | (sel & 0xFF00) | ((sel >> 16) & 0xFF));
    EXPECT_GT(subAt.Left, menuAt.Left) << "the submenu opens beside its menu";
    EXPECT_EQ(hosted->Parent(), nullptr) << "given back";
    delete hosted;
    os->unassign(recent, false);
}

namespace {

// The screen pixel as 0x00BBGGRR, as the library writes colours.
TColor screenColour(const XScreen& screen, int x, int y) {
    const std::vector<uint32_t> px = screen.grab(x, y, 1, 1);
    if (px.empty()) return clNone;
    const uint32_t p = px[0];
    return static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
}

// The screen pixel once it is `want`, or what it still is after 20 seconds: on a loaded machine a
// dialog's first paint can reach the server well after the dialog opened.
TColor shownColour(const XScreen& screen, int x, int y, TColor want) {
    TColor seen = screenColour(screen, x, y);
    for (int i = 0; i < 2000 && seen != want; ++i) {
        Application->ProcessMessagesFor(10);
        seen = screenColour(screen, x, y);
    }
    return seen;
}

} // namespace

// The first frame of the done flash over the main form: the green disc with the white tick and word.
TEST_F(XvfbTest, TheDoneFlashOverAWindow) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    r_pickers::TdoneFlash flash(true, 0x00B400);
    // A button half under the badge: the badge's corners show it.
    auto* under = new r_edit::Tbutton(form.get());
    under->autoSize = false;
    under->setCaption("A button below the badge");
    const TPoint at = form->ScreenToClient(Point(flash.at.Left - 50, flash.at.Bottom - 30));
    under->setBounds(at.X, at.Y, 240, os->gp(24));
    Application->ProcessMessagesFor(300);
    bool shot = false;
    TColor disc = clNone;
    flash.onFrame = [&](int frame) {
        if (frame != 1) return;
        shot = shootScreen("done_flash.png", Rect(flash.at.Left - 60, flash.at.Top - 40, flash.at.Right + 60,
                                                  flash.at.Bottom + 40));
        // Read once the picture has been taken: the frame has reached the server by then.
        disc = screenColour(screen, flash.at.Left + 70, flash.at.Top + 8);
    };
    flash.run();
    EXPECT_TRUE(shot);
    EXPECT_TRUE(flash.screenRead) << "X11 lets the screen be read";
    // The disc at 95 per cent over the form's grey.
    EXPECT_EQ(disc, os->FadeColour(0xE0E0E0, 0x00B400, 95));
}

// The colour picker as the colour button opens it below itself.
TEST_F(XvfbTest, TheColourPickerBelowItsButton) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    setNonInteractive(false);
    auto* b = new r_colourPick::TcolourButton(form.get());
    b->setCaption("Background");
    b->SetBounds(20, 20, 160, os->gp(24));
    b->setcolourstr("32768:80");
    Application->ProcessMessagesFor(200);
    bool shot = false;
    TColor swatch = clNone;
    const TColor want = os->FadeColour(0xFFFFFF, 32768, 80);
    os->delay(700, [&](TObject*) {
        auto* d = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
        ASSERT_NE(d, nullptr);
        auto* p = dynamic_cast<r_colourPick::TcolourPick*>(d->fwin);
        ASSERT_NE(p, nullptr);
        const TPoint at = d->ClientToScreen(Point(0, 0));
        const TPoint sel = p->ClientToScreen(Point(p->selbox.Left + 4, p->selbox.Bottom - 4));
        swatch = shownColour(screen, sel.X, sel.Y, want);
        shot = shootScreen("colour_picker.png",
                           Rect(at.X - 4, at.Y - 30, at.X + d->Width() + 4, at.Y + d->Height() + 4));
        d->cancel();
    });
    b->doExecute(b);
    EXPECT_TRUE(shot);
    EXPECT_EQ(swatch, want) << "the chosen colour's swatch";
}

// The date picker's calendar for a month of six rows, with its time lists.
TEST_F(XvfbTest, TheDatePickersCalendar) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    setNonInteractive(false);
    r_pickers::TpickDate p;
    TlongTime at;
    at.setstamp("2023-10-15 09:30:00");
    p.setLong(&at);
    bool shot = false;
    TColor chosen = clNone;
    os->delay(700, [&](TObject*) {
        auto* d = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
        ASSERT_NE(d, nullptr);
        const TPoint at = d->ClientToScreen(Point(0, 0));
        const TRect day = p.days[14];
        const TPoint c = p.ClientToScreen(Point(day.Left + 3, day.Bottom - 3));
        chosen = shownColour(screen, c.X, c.Y, 0xDCDCFF);
        shot = shootScreen("date_picker.png",
                           Rect(at.X - 4, at.Y - 30, at.X + d->Width() + 4, at.Y + d->Height() + 4));
        d->ok();
    });
    const TPoint f = form->ClientToScreen(Point(40, 40));
    EXPECT_TRUE(p.execute(Rect(f.X, f.Y, f.X + 100, f.Y + 20)));
    EXPECT_TRUE(shot);
    EXPECT_EQ(chosen, 0xDCDCFF);
    EXPECT_EQ(p.getstamp(), "2023-10-15 09:30:00");
}

// The latitude entry with its dialog open, the angle in degrees, minutes and seconds: the dialog
// lies inside the window it was opened from, and each box shows its own text on the screen, that
// and no other: the box's pixels with its text are those of the box given the same text again
// after it was emptied (and they differ from the empty box's).
TEST_F(XvfbTest, TheLatitudeEntryOpen) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    setNonInteractive(false);
    auto* ll = new r_pickers::TPickLatLong(form.get());
    ll->setbounds(40, 60, 220, os->gp(114));
    ll->setangle(-33.8568);
    Application->ProcessMessagesFor(200);
    bool shot = false;
    TRect dialog, window;
    std::vector<std::string> texts;
    std::vector<int> letters;
    std::vector<bool> held;
    os->delay(700, [&](TObject*) {
        auto* d = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
        ASSERT_NE(d, nullptr);
        // No box keeps the focus: a blinking caret would come and go in the pictures.
        d->SetFocus();
        Application->ProcessMessagesFor(100);
        const TPoint at = d->ClientToScreen(Point(0, 0));
        dialog = Rect(at.X, at.Y, at.X + d->Width(), at.Y + d->Height());
        const TPoint f = form->ClientToScreen(Point(0, 0));
        window = Rect(f.X, f.Y, f.X + form->ClientWidth(), f.Y + form->ClientHeight());
        for (r_edit::Tedit* e : {ll->degEdit, ll->minedit, ll->secEdit}) {
            const TPoint p = e->ClientToScreen(Point(3, 3));
            const auto inside = [&] { return screen.grab(p.X, p.Y, e->Width() - 6, e->Height() - 6); };
            const std::vector<uint32_t> shown = inside();
            // The pixels of its letters, anything but the box's white.
            int ink = 0;
            for (const uint32_t v : shown) ink += ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 600;
            letters.push_back(ink);
            const std::string text = e->text();
            texts.push_back(text);
            e->setText("");
            bool emptied = false;
            for (int i = 0; i < 1000 && !emptied; ++i) {
                Application->ProcessMessagesFor(10);
                emptied = inside() != shown;
            }
            e->setText(text);
            bool back = false;
            for (int i = 0; i < 1000 && emptied && !back; ++i) {
                Application->ProcessMessagesFor(10);
                back = inside() == shown;
            }
            held.push_back(emptied && back);
        }
        shot = shootScreen("latlong.png",
                           Rect(at.X - 4, at.Y - 30, at.X + d->Width() + 4, at.Y + d->Height() + 4));
        d->ok();
    });
    ll->doClick(ll);
    EXPECT_TRUE(shot);
    EXPECT_DOUBLE_EQ(ll->angle(), -33.8568);
    EXPECT_TRUE(dialog.Left >= window.Left && dialog.Top >= window.Top && dialog.Right <= window.Right &&
                dialog.Bottom <= window.Bottom)
        << "the dialog inside the window";
    EXPECT_EQ(texts, (std::vector<std::string>{os->DoubleToStr(33.8568, 6), os->DoubleToStr(51.408, 5),
                                               os->DoubleToStr(24.48, 3)}));
    ASSERT_EQ(letters.size(), 3u);
    for (size_t i = 0; i < letters.size(); ++i) {
        EXPECT_GT(letters[i], 60) << "the text of box " << i;
        EXPECT_TRUE(held[i]) << "box " << i << " shows its own text";
    }
}

namespace {

// A small landscape: sky, sea, a sun and a hill, each picture in its own colours.
void paintPicture(const std::string& name, TColor sky, TColor sun) {
    TBitmap b;
    b.setPixelFormat(pf24bit);
    b.SetSize(320, 200);
    TCanvas* c = b.Canvas();
    c->Brush.Color = sky;
    c->FillRect(Rect(0, 0, 320, 120));
    c->Brush.Color = 0x804000;
    c->FillRect(Rect(0, 120, 320, 200));
    c->Pen.Color = sun;
    c->Brush.Color = sun;
    c->Ellipse(220, 20, 280, 80);
    c->Pen.Color = 0x206020;
    c->Brush.Color = 0x308030;
    c->Ellipse(-60, 90, 200, 260);
    ASSERT_TRUE(b.SaveToFile(name));
}

} // namespace

// The picker opening a folder of pictures: the tree, the list with the theme's icons, one picture
// chosen and previewed.
TEST_F(XvfbTest, ThePickerOnAFolderOfPictures) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    setNonInteractive(false);
    const std::string dir = freshDir("Pictures");
    std::filesystem::create_directories(dir + "holidays");
    paintPicture(dir + "harbour.bmp", 0xF0C080, 0x00D0FF);
    paintPicture(dir + "evening.bmp", 0x6040A0, 0x2080FF);
    paintPicture(dir + "morning.bmp", 0xFFE0C0, 0x80F0FF);
    paintPicture(dir + "winter.bmp", 0xE0E0E0, 0xFFFFFF);
    recentStore()->setRecent("pictures", dir);
    auto* p = new r_pick::Tpick(form.get());
    bool shot = false;
    TColor previewed = clNone, background = clNone;
    int iconPixels = 0;
    // Looked at once the click has been made: the preview is drawn after it.
    const TNotifyEvent look = [&](TObject*) {
        auto* d = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
        auto* q = d ? dynamic_cast<r_pick::Tpick*>(d->fwin) : nullptr;
        ASSERT_NE(q, nullptr);
        const TPoint at = d->ClientToScreen(Point(0, 0));
        // The preview's sky, once drawn, and the list's first icon against the list's white.
        const TPoint sky = q->pp->ClientToScreen(Point(q->pp->Width() / 2, q->pp->Height() / 2 - 20));
        const TPoint corner = q->pp->ClientToScreen(Point(1, 1));
        for (int i = 0; i < 2000; ++i) {
            previewed = screenColour(screen, sky.X, sky.Y);
            background = screenColour(screen, corner.X, corner.Y);
            if (previewed != background) break;
            Application->ProcessMessagesFor(10);
        }
        shot = shootScreen("picker_open.png",
                           Rect(at.X - 4, at.Y - 30, at.X + d->Width() + 4, at.Y + d->Height() + 4));
        const TRect row = q->fileList->itemRect(0);
        const TPoint icon = q->fileList->ClientToScreen(Point(2, row.Top + (row.Height() - 16) / 2));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                iconPixels += screenColour(screen, icon.X + x, icon.Y + y) != clWhite;
        d->cancel();
    };
    os->delay(900, [&](TObject*) {
        auto* d = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
        auto* q = d ? dynamic_cast<r_pick::Tpick*>(d->fwin) : nullptr;
        ASSERT_NE(q, nullptr);
        // The folder is listed by then on an idle machine; a loaded one may take longer.
        const auto listed = [&] {
            for (int i = 0; i < q->fileList->Count(); ++i)
                if (q->fileList->Item(i)->Caption == "harbour.bmp") return true;
            return false;
        };
        for (int i = 0; i < 2000 && !listed(); ++i) Application->ProcessMessagesFor(10);
        for (int i = 0; i < q->fileList->Count(); ++i)
            if (q->fileList->Item(i)->Caption == "harbour.bmp") {
                const TRect r = q->fileList->itemRect(i);
                SimulateMouse(q->fileList->Handle(), WM_LBUTTONDOWN, 40, r.Top + 3, MK_LBUTTON);
                SimulateMouse(q->fileList->Handle(), WM_LBUTTONUP, 40, r.Top + 3);
            }
        os->delay(900, look);
    });
    EXPECT_FALSE(p->Open("pictures", bSet().set(3).set(4).set(5)));
    EXPECT_TRUE(shot);
    EXPECT_GT(iconPixels, 30) << "the theme's icon before the name";
    EXPECT_NE(previewed, background) << "the picture drawn";
    delete p;
    os->unassign(recent, false);
    std::filesystem::remove_all(dir);
}

// The file picker's own window saving a drawing: the path bar, the tree, the list with its folder
// images and the name box.
TEST_F(XvfbTest, TheOwnFilePickerSaving) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    setNonInteractive(false);
    r_edit::UseWindowsFilePicker = false;
    const std::string dir = freshDir("Drawings");
    for (const char* f : {"harbour", "old town", "roads"}) std::filesystem::create_directories(dir + f);
    for (const char* f : {"plan.dra", "survey 2024.dra", "sketch.dra"}) writeAll(dir + f, std::string(3000, 'x'));
    auto* picker = new TfilePicker(form.get());
    picker->setfilter(bSet().set(file_dra));
    picker->setdefaultExt(file_dra);
    picker->setgroupdir("drawings", dir);
    bool shot = false;
    int folderInk = 0;
    os->delay(900, [&](TObject*) {
        picker->edit->setText("plan");
        picker->doClick(picker->edit);
    });
    os->delay(1600, [&](TObject*) {
        auto* d = dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow()));
        ASSERT_NE(d, nullptr);
        const TPoint at = d->ClientToScreen(Point(0, 0));
        shot = shootScreen("file_picker_save.png",
                           Rect(at.X - 4, at.Y - 30, at.X + d->Width() + 4, at.Y + d->Height() + 4));
        const TRect row = picker->dl->itemRect(0);
        const TPoint icon = picker->dl->ClientToScreen(Point(0, row.Top + 1));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) folderInk += screenColour(screen, icon.X + x, icon.Y + y) != clWhite;
        d->cancel();
    });
    EXPECT_FALSE(picker->save("drawings"));
    EXPECT_TRUE(shot);
    EXPECT_GT(folderInk, 30) << "the folder image of the first row";
    delete picker;
    r_edit::UseWindowsFilePicker = true;
    os->unassign(recent, false);
    std::filesystem::remove_all(dir);
}
