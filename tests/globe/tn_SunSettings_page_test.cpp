// The settings page offscreen on fixture databases and an ini in memory: what the first layout
// loads (locations, details, zones, languages, options), a page too low for the list, the monitor
// lists with one monitor and, in a child with a two-screen offscreen configuration, with two.
#include "comctrls.h"
#include "forms.h"
#include "pngtest.h"
#include "r_Font.h"
#include "r_LiteIni.h"
#include "r_Monitors.h"
#include "r_colourPick.h"
#include "r_date.h"
#include "r_edit.h"
#include "r_edit2.h"
#include "r_pickers.h"
#include "r_tzPlaces.h"
#include "screensprobe.h"
#include "settingspage.h"
#include "sqlitetest.h"
#include "sysutils.h"
#include "tn_SunSettings.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// The fixture's ini supplies two locations, and the first is selected without any click. The
// expectations run from the lists to the details of the selected entry, then to the options and
// captions. The second half drives the same details through doClick.
TEST_F(SettingsPageTest, TheFirstLayoutListsTheLocationsAndShowsTheFirst) {
    TsettingsPage* p = make();
    ASSERT_EQ(p->listBox2->Count(), 2);
    EXPECT_EQ(p->listBox2->Items()->Strings(0), "London");
    EXPECT_EQ(p->listBox2->Items()->Strings(1), "Tokyo");
    EXPECT_EQ(p->listBox2->ItemIndex(), 0);
    // A comparison of pointers: the page hands out the entry of cities itself, so a change made
    // through selectedCity() reaches the shared list.
    EXPECT_EQ(p->selectedCity(), cities.getItem(0));
    EXPECT_EQ(p->nameEdit->text(), "London");
    EXPECT_DOUBLE_EQ(p->latEdit->angle(), 51.5);
    EXPECT_DOUBLE_EQ(p->longEdit->angle(), -0.12);
    EXPECT_TRUE(p->latEdit->NorthSouth());
    EXPECT_FALSE(p->longEdit->NorthSouth());
    EXPECT_EQ(selected(p->tzBox), "GMT Standard Time");
    // Compared with the date manager's own list rather than a number, so a change in the zones it
    // knows does not break the test.
    EXPECT_EQ(p->tzBox->Count(), getDateman()->TimeZones()->Count());
    EXPECT_FALSE(p->tzBox->Visible()) << "the zone is painted, not chosen";
    EXPECT_EQ(p->hjustBox->itemId(), hjRight);
    EXPECT_EQ(p->vJustBox->itemId(), vjBottom);
    EXPECT_TRUE(p->singleBox->checked());
    // Filling the edits and boxes goes through the same controls a user would change. If loading
    // counted as an edit, merely opening the page would mark the locations as changed.
    EXPECT_FALSE(cities.changed) << "showing is no change";
    EXPECT_EQ(p->listBox->count(), 5) << "the tree counts every row of places.db";
    EXPECT_EQ(p->colour, os->FadeColour(dlgColour, 0, 40));
    EXPECT_EQ(p->labelBox->caption(), "Show locations on the map");
    EXPECT_EQ(p->saverBut->Caption(), "Set Vantorel as the Windows screensaver");

    // Choosing the second shows it; choosing none empties the details with the zone "UTC".
    p->listBox2->setItemIndex(1);
    // The index is set first, so that the handler, called here directly with the list as its
    // sender, finds the new selection.
    p->doClick(p->listBox2);
    EXPECT_EQ(p->nameEdit->text(), "Tokyo");
    EXPECT_EQ(selected(p->tzBox), "Tokyo Standard Time");
    EXPECT_EQ(p->hjustBox->itemId(), hjCentre) << "absent: centre";
    EXPECT_FALSE(p->singleBox->checked());
    p->listBox2->setItemIndex(-1);
    // Index -1 means no selection. The handler has to clear what Tokyo left in the details, not
    // leave the old values standing beside a null selectedCity().
    p->doClick(p->listBox2);
    EXPECT_EQ(p->selectedCity(), nullptr);
    EXPECT_EQ(p->nameEdit->text(), "");
    EXPECT_DOUBLE_EQ(p->latEdit->angle(), 0);
    EXPECT_DOUBLE_EQ(p->longEdit->angle(), 0);
    EXPECT_EQ(selected(p->tzBox), "UTC");
    EXPECT_EQ(p->hjustBox->itemId(), 0);
    EXPECT_EQ(p->vJustBox->itemId(), 0);
}

TEST_F(SettingsPageTest, WithoutLocationsTheDetailsStayUnset) {
    // The ini is emptied before make(), since the first layout already reads the locations from
    // it.
    ini.eraseAll();
    TsettingsPage* p = make();
    EXPECT_EQ(p->listBox2->Count(), 0);
    EXPECT_EQ(p->nameEdit->text(), "");
    // Index -1 in all three boxes: with no location the details were never filled. This differs
    // from deselecting a location, which puts "UTC" in the zone box and item id 0 in the other
    // two.
    EXPECT_EQ(p->tzBox->ItemIndex(), -1);
    EXPECT_EQ(p->hjustBox->ItemIndex(), -1);
    EXPECT_EQ(p->vJustBox->ItemIndex(), -1);
    EXPECT_EQ(p->selectedCity(), nullptr);
}

// Checks both branches of the vertical layout. Nearly every expectation is derived from T, the top
// of the wall box, so the lists, buttons and frames must move together when the page gets lower.
TEST_F(SettingsPageTest, TheWallBoxStaysAboveTheBottomOfALowPage) {
    struct Case {
        const char* name;
        int height;
        bool low;
    };
    for (const Case& c : {Case{"tall", 900, false}, Case{"low", 560, true}}) {
        SCOPED_TRACE(c.name);
        TsettingsPage* p = make(c.height);
        // Low: the wall box, and the panel with the footer under it, end inside the page.
        TCanvas* cv = fontman->refCanvas(os->fontname(), os->fontsize());
        // The strip kept free under the wall box: a gap, one line of footer text, and a second gap
        // below it.
        const int footer = os->gp(4) + cv->TextHeight(TsettingsPage::footerText()) + os->gp(4);
        // On a tall page T is a fixed sum; on a low one it is counted up from the bottom edge. If
        // gp leaves its argument unchanged, the tall sum is 20 + 430 + 34 = 484 and the box ends
        // at 484 + 186 = 670. That fits a height of 900 but not 560, where T becomes 560 - 186 -
        // footer.
        const int T = c.low ? c.height - os->gp(186) - footer : os->gp(20) + os->gp(430) + os->gp(34);
        EXPECT_EQ(p->wallBox.Top, T);
        EXPECT_EQ(p->wallBox.Bottom, T + os->gp(186));
        // The list takes what remains between the top margin of 20 and the 34 kept above the wall
        // box. The tall case gives back the 430 in T; the low case shrinks the list.
        EXPECT_EQ(p->listBox2->Height(), T - os->gp(34) - os->gp(20));
        // The panel ends level with the wall box in both cases; only its top and left edge depend
        // on the height.
        EXPECT_EQ(p->panelBox.Bottom, T + os->gp(186));
        EXPECT_EQ(p->panelBox.Right, p->listBox->Left() + p->listBox->Width());
        // The panel is one pixel smaller than its frame on every side, so it does not cover the
        // frame's edge.
        EXPECT_EQ(p->customPanel->BoundsRect(), Rect(p->panelBox.Left + 1, p->panelBox.Top + 1,
                                                     p->panelBox.Right - 1, p->panelBox.Bottom - 1));
        if (c.low) {
            // The panel under the places tree, which ends above it.
            EXPECT_EQ(p->panelBox.Left, p->listBox->Left());
            EXPECT_EQ(p->listBox->Top() + p->listBox->Height(), p->panelBox.Top - os->gp(8));
        } else {
            EXPECT_EQ(p->panelBox.Top, T);
            EXPECT_EQ(p->panelBox.Left, p->box.Left);
            EXPECT_EQ(p->listBox->Height(), p->listBox2->Height() + os->gp(24));
        }
        EXPECT_EQ(p->importBut->Top(), p->listBox2->Top() + p->listBox2->Height() + os->gp(4));
        EXPECT_EQ(p->wallBut->Top(), T + os->gp(8));
        // Deleted before the next round, so that each case measures a fresh page and its first
        // layout.
        delete p;
    }
}

namespace {

// The visible children of a control with their names, in the parent's coordinates.
struct Placed {
    // Used only in failure messages, to tell which control is misplaced.
    std::string name;
    TRect r;
};

// The edges are inclusive: a control may touch the border of its bounds.
bool within(const TRect& a, const TRect& b) {
    return a.Left >= b.Left && a.Top >= b.Top && a.Right <= b.Right && a.Bottom <= b.Bottom;
}

// The comparisons are strict, so rectangles that only share an edge do not meet. With a.Right =
// 100 and b.Left = 100, the test 100 < 100 is false. A caption ending exactly at its list's top
// edge relies on this.
bool meet(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

std::string text(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom) + ")";
}

// Each inside bounds, and no two meet.
void expectApart(const std::vector<Placed>& items, const TRect& bounds) {
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(within(items[i].r, bounds))
            << items[i].name << " " << text(items[i].r) << " outside " << text(bounds);
        // Starting at i + 1 takes each pair once and never compares an item with itself.
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(meet(items[i].r, items[j].r))
                << items[i].name << " " << text(items[i].r) << " meets " << items[j].name << " "
                << text(items[j].r);
    }
}

// Every control of the page and its footer inside the page of w x h and none meeting another, the
// frames inside it too; the monitor lists, where shown, each under its caption inside the wall box;
// the customisation panel's controls inside the panel and apart.
void expectLaidOut(TsettingsPage* p, int w, int h) {
    std::vector<Placed> page;
    // Controls that are direct children of the page, so their bounds share its coordinates. The
    // customisation panel stands here as a single item; its own children are measured separately
    // below.
    const std::pair<const char*, TControl*> controls[] = {
        {"places tree", p->listBox},  {"locations", p->listBox2},       {"name", p->nameEdit},
        {"latitude", p->latEdit},     {"longitude", p->longEdit},       {"single line", p->singleBox},
        {"horizontal", p->hjustBox},  {"vertical", p->vJustBox},        {"delete", p->delBut},
        {"labels", p->labelBox},      {"24 hours", p->hourbox},         {"dates", p->dateBox},
        {"magnification", p->magBox}, {"language", p->linguaBox},       {"clock", p->clockBox},
        {"rotation", p->speedBox},    {"centre", p->longBox},           {"import", p->importBut},
        {"export", p->exportBut},     {"wall clock", p->wallBut},       {"screen saver", p->saverBut},
        {"monitor", p->monitorBox},   {"wall monitor", p->monitorBox2}, {"panel", p->customPanel}};
    // Hidden controls are left out, because they keep bounds that may lie under others. With one
    // monitor this drops both monitor lists.
    for (const auto& [name, control] : controls)
        if (control->Visible()) page.push_back({name, control->BoundsRect()});
    TCanvas* cv = fontman->refCanvas(os->fontname(), os->fontsize());
    const std::string footer = TsettingsPage::footerText();
    // The footer is painted text, not a control, so its rectangle is computed here: right-aligned
    // with the panel frame and a gap of 4 below it. This must follow the place where the page
    // paints it.
    const int fw = cv->TextWidth(footer);
    page.push_back({"footer", Rect(p->panelBox.Right - fw, p->panelBox.Bottom + os->gp(4), p->panelBox.Right,
                                   p->panelBox.Bottom + os->gp(4) + cv->TextHeight(footer))});
    expectApart(page, Rect(0, 0, w, h));
    // The frames are checked only against the page, not against each other or the controls, since
    // they surround controls and would meet them by design.
    for (const TRect& frame : {p->box, p->wallBox, p->panelBox})
        EXPECT_TRUE(within(frame, Rect(0, 0, w, h))) << text(frame);
    // Without a lower limit, a layout could pass the overlap checks by squeezing the tree to
    // almost nothing.
    EXPECT_GE(p->listBox->Height(), os->gp(200)) << "the tree shows rows enough to choose from";

    TcustomPanel* cp = p->customPanel;
    std::vector<Placed> panel;
    const std::pair<const char*, TControl*> inPanel[] = {{"logo", cp->openBut},
                                                         {"background", cp->colourBut},
                                                         {"margin", cp->marginBox},
                                                         {"clock colour", cp->clockBut},
                                                         {"clock side", cp->leftBox}};
    for (const auto& [name, control] : inPanel) panel.push_back({name, control->BoundsRect()});
    // These bounds are relative to the panel, so the limits start at 0,0 and not at the panel's
    // place on the page.
    expectApart(panel, Rect(0, 0, cp->Width(), cp->Height()));
    if (p->monitorBox->Visible() || p->monitorBox2->Visible()) {
        // A caption stands on its list's top edge, its letters up to one and a half times the
        // font's visible height above it.
        const int above = static_cast<int>(std::lround(1.5 * fontman->VisualFontHeight(cv))) + 2;
        // Gives the space a caption takes: from the list's left edge, as wide as the text, ending
        // at the list's top. For a visible font height of 9, above is 1.5 * 9 = 13.5, rounded to
        // 14, plus 2, so 16 pixels.
        const auto captioned = [&](TControl* list, const std::string& caption) {
            const TRect r = list->BoundsRect();
            return Rect(r.Left, r.Top - above, r.Left + cv->TextWidth(caption), r.Top);
        };
        // The caption texts are repeated here to measure their width. If the page's wording
        // changes, these must change too, or the check measures the wrong text.
        expectApart({{"wall clock", p->wallBut->BoundsRect()},
                     {"screen saver", p->saverBut->BoundsRect()},
                     {"wall monitor caption",
                      captioned(p->monitorBox2, "Start wall clock and screen saver on monitor")},
                     {"wall monitor", p->monitorBox2->BoundsRect()},
                     {"monitor caption", captioned(p->monitorBox, "Start Vantorel on monitor")},
                     {"monitor", p->monitorBox->BoundsRect()}},
                    p->wallBox);
    }
}

} // namespace

// At every size the main window takes, from its smallest (1000 x 650) up, every control of the page
// and its footer lie inside the page and none meets another; the customisation panel's controls
// lie inside the panel and none meets another. The page is the window's client area under its
// caption bar (with a frame of 3 pixels while the window is not maximised).
TEST_F(SettingsPageTest, AtEverySizeEveryControlLiesInsideThePageAndNoneOverlaps) {
    struct Case {
        const char* name;
        int width, height;
        bool maximised;
    };
    const Case cases[] = {{"the smallest window", 1000, 650, false}, {"1024 x 768", 1024, 768, false},
                          {"1280 x 720", 1280, 720, false},          {"1366 x 768", 1366, 768, true},
                          {"1920 x 1080", 1920, 1080, true},         {"wide and low", 1920, 650, false},
                          {"narrow and high", 1000, 1200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frame = c.maximised ? 0 : 3;
        // The frame is taken from both sides of the width but only once from the height, as the
        // caption bar takes the top. With gp(22) = 22, the 1000 x 650 window leaves 994 x 625, and
        // the maximised 1366 x 768 window leaves 1366 x 746.
        const int w = c.width - 2 * frame, h = c.height - os->gp(22) - frame;
        form->SetBounds(0, 0, w, h);
        TsettingsPage* p = make(h);
        // make() is given only the height, so the width of the case is set here, and pending
        // events are handled before anything is measured.
        p->SetBounds(0, 0, w, h);
        Application->ProcessMessages();
        expectLaidOut(p, w, h);
        if (c.width == 1000 && c.height == 650) {
            EXPECT_TRUE(saveControlPng(*p, besideTheProgram("settings_page_smallest.png")));
        }
        delete p;
    }
}

TEST_F(SettingsPageTest, OptionsAreLoadedFromTheIniOnEveryLayout) {
    TsettingsPage* p = make();
    // The defaults: labels, dates and 12-hour times; no clock; the globe's own rotation.
    EXPECT_TRUE(p->labelBox->checked());
    EXPECT_TRUE(p->dateBox->checked());
    EXPECT_FALSE(p->hourbox->checked());
    EXPECT_FALSE(p->clockBox->checked());
    EXPECT_DOUBLE_EQ(p->speedBox->value(), -0.5) << "a missing rotation is the speed the globe turns at";
    EXPECT_DOUBLE_EQ(p->longBox->value(), 0);
    EXPECT_DOUBLE_EQ(p->magBox->value(), 1);
    EXPECT_TRUE(p->magBox->enabled());
    EXPECT_TRUE(p->dateBox->enabled());
    EXPECT_TRUE(p->hourbox->enabled());

    // Written while the page already exists. The controls keep their old state until the next
    // layout reads the ini again.
    ini.writeString("settings", "show locations", "no");
    ini.writeString("settings", "24 hour clock", "yes");
    ini.writeString("settings", "show dates", "no");
    ini.writeString("settings", "show clock", "yes");
    ini.writeFloatUK("settings", "rotation", 0.25);
    ini.writeFloatUK("settings", "centre long", -45);
    // The magnification is held by the locations object, not read from the ini settings written
    // above.
    cities.magnify = 1.75;
    // The new bounds bring about the layout that reloads the options; nothing else tells the page
    // that the ini has changed.
    p->SetBounds(0, 0, 1400, 880);
    Application->ProcessMessages();
    EXPECT_FALSE(p->labelBox->checked());
    EXPECT_TRUE(p->hourbox->checked());
    EXPECT_FALSE(p->dateBox->checked());
    EXPECT_TRUE(p->clockBox->checked());
    EXPECT_DOUBLE_EQ(p->speedBox->value(), 0.25);
    EXPECT_DOUBLE_EQ(p->longBox->value(), -45);
    EXPECT_DOUBLE_EQ(p->magBox->value(), 1.75);
    EXPECT_FALSE(p->magBox->enabled()) << "no labels: their options are off";
    EXPECT_FALSE(p->dateBox->enabled());
    EXPECT_FALSE(p->hourbox->enabled());
    // The clock does not depend on the location labels, so it stays available when they are off.
    EXPECT_TRUE(p->clockBox->enabled());
}

TEST_F(SettingsPageTest, LanguagesAreEnglishAndTheWordsDatabasesSorted) {
    struct Case {
        const char* stored;
        const char* selected;
    };
    // The absent case has to come first: the ini belongs to the fixture and keeps what an earlier
    // round wrote. An unknown language selects nothing rather than falling back to English.
    for (const Case& c : {Case{nullptr, "English"}, Case{"Français", "Français"}, Case{"Klingon", "<none>"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        if (c.stored) ini.writeString("settings", "language", c.stored);
        TsettingsPage* p = make();
        ASSERT_EQ(p->linguaBox->Count(), 4);
        // The order ignores case. By character code, "deutsch" would come after "English" and
        // "Zulu", because capitals sort before small letters.
        EXPECT_EQ(p->linguaBox->Items()->Strings(0), "deutsch");
        EXPECT_EQ(p->linguaBox->Items()->Strings(1), "English");
        EXPECT_EQ(p->linguaBox->Items()->Strings(2), "Français");
        EXPECT_EQ(p->linguaBox->Items()->Strings(3), "Zulu");
        EXPECT_EQ(selected(p->linguaBox), c.selected);
        // The stored word survives even when no entry matches it, so "Klingon" is still in the ini
        // after the page has been shown.
        EXPECT_EQ(setting("language"), c.stored ? c.stored : "<none>") << "nothing written";
        delete p;
    }
    // Without words.db: English alone.
    auto* p = new TsettingsPage(form.get(), nullptr, &cities, &ini, places.get());
    // This page is built by hand rather than by make(), in order to pass a null words database.
    p->setParent(form.get());
    p->SetBounds(0, 0, 1400, 900);
    EXPECT_EQ(p->linguaBox->Count(), 1);
    delete p;
}

TEST_F(SettingsPageTest, OneMonitorHidesTheListsAndStoresItsName) {
    ASSERT_NE(os->monitors, nullptr);
    ASSERT_EQ(os->monitors->count(), 1) << "the offscreen platform's one screen";
    const std::string first = os->monitors->getFullName(0);
    // Neither an empty name nor that of a monitor no longer present can be matched, so both are
    // replaced by the first monitor's name. Each round writes its own value first, overwriting
    // what the previous page stored.
    for (const char* stored : {"", "2 Gone  (800 x 600)"}) {
        SCOPED_TRACE(stored);
        ini.writeString("settings", "current monitor", stored);
        TsettingsPage* p = make();
        EXPECT_FALSE(p->monitorBox->Visible());
        EXPECT_FALSE(p->monitorBox2->Visible());
        EXPECT_EQ(setting("current monitor"), first);
        EXPECT_EQ(p->monitorBox->ItemIndex(), 0);
        // The list falls back to the first monitor, yet the ini stays without an entry: here the
        // selection is only shown, not saved.
        EXPECT_EQ(p->monitorBox2->ItemIndex(), 0);
        EXPECT_EQ(setting("screensaver monitor"), "<none>") << "the wall clock's monitor is not written";
        delete p;
    }
}

TEST_F(SettingsPageTest, ReenteringClearsTheChangeFlags) {
    TsettingsPage* p = make();
    // Set by hand, in place of a user's edits to the rotation and the centre.
    p->speedChanged = true;
    p->centreChanged = true;
    p->reenter();
    EXPECT_FALSE(p->speedChanged) << "a return without a change keeps the globe's spin";
    EXPECT_FALSE(p->centreChanged);
}

TEST_F(SettingsPageTest, NoZonesDatabaseIsMade) {
    // Removed before the page is made. SQLite by default creates a database file that is missing,
    // which would leave an empty zones.db behind.
    fs::remove(dir + "zones.db");
    TsettingsPage* p = make();
    EXPECT_FALSE(p->zonesDb->valid());
    // The page is deleted before the last check, so a file created at any time in its life,
    // closing included, would be found.
    delete p;
    EXPECT_FALSE(fs::exists(dir + "zones.db"));
}

TEST_F(SettingsPageTest, PaintsThePageAndItsFooter) {
    TsettingsPage* p = make();
    // Only the fixed part is searched for, because the text after "compiled: " differs between
    // builds.
    EXPECT_NE(TsettingsPage::footerText().find("Vantorel - https://vantorel.example     Uses imagery from NASA's "
                                               "Earth Observatory     compiled: "),
              std::string::npos);
    const std::string png = besideTheProgram("settings_page.png");
    ASSERT_TRUE(saveControlPng(*p, png));
    p->PaintTo();
    // The sample is taken two pixels in from the top right corner, where the background shows and
    // no control lies.
    EXPECT_EQ(p->PaintedPixel(p->Width() - 2, 2), static_cast<TColor>(p->colour)) << "the page's colour";
    // The button may show only while isSaver is false. Written this way, the check holds whether
    // or not the machine already uses the program as its screensaver.
    EXPECT_FALSE(p->saverBut->Visible() && p->isSaver);
}

// Runs only as the child of TwoMonitorsShowBothLists, under a two-screen configuration.
TEST(SettingsPageProbe, TwoMonitors) {
    // The variable is both the switch and the path of the result file. An ordinary run of all
    // tests does not set it and skips this one.
    const char* out = std::getenv("KX_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of TwoMonitorsShowBothLists";
    TForm form(nullptr);
    form.SetBounds(0, 0, 1400, 900);
    form.Show();
    TiniLite ini("");
    Tcities cities;
    // Both databases are null and the locations are empty, so the layout is also checked without
    // any data to fill the lists.
    auto* p = new TsettingsPage(&form, nullptr, &cities, &ini, nullptr);
    p->setParent(&form);
    // As the main window shows it maximised, and at its smallest (1000 x 650 with its caption bar
    // and frame): the lists and their captions in the wall box, everything apart, after a layout
    // and after entering the tab again.
    struct Size {
        int w, h;
    };
    for (const Size& s : {Size{1400, 900}, Size{1000 - 6, 650 - os->gp(22) - 3}}) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        form.SetBounds(0, 0, s.w, s.h);
        p->SetBounds(0, 0, s.w, s.h);
        Application->ProcessMessages();
        expectLaidOut(p, s.w, s.h);
        // Entering the tab again refreshes the page, and that must not move or reveal anything so
        // that controls overlap.
        p->reenter();
        expectLaidOut(p, s.w, s.h);
    }
    EXPECT_TRUE(saveControlPng(*p, besideTheProgram("settings_page_two_monitors.png")));
    p->SetBounds(0, 0, 1400, 900);
    p->reenter();
    std::ofstream f(out);
    // Five lines, read back in this order by TwoMonitorsShowBothLists. The flags and the list
    // counts are written without a separator, so two visible lists give "11" and two entries in
    // each give "22".
    f << os->monitors->count() << "\n"
      << p->monitorBox->Visible() << p->monitorBox2->Visible() << "\n"
      << p->monitorBox->Count() << p->monitorBox2->Count() << "\n"
      << ini.readString("settings", "current monitor", "") << "\n"
      << os->monitors->getFullName(0) << "\n";
}

TEST(SettingsPageMonitors, TwoMonitorsShowBothLists) {
    const std::string dir = sqlDir("twoMonitors");
    // The second screen starts at x = 1600, where the first ends, so the two stand side by side.
    // Their different sizes let the parent tell them apart by name.
    const int rc = runProbeOnScreens(dir, {{"Left", 0, 0, 1600, 900}, {"Right", 1600, 0, 1280, 1024}},
                                     "SettingsPageProbe.TwoMonitors");
    const std::string out = dir + "out.txt", log = dir + "child.log";
    // Success alone does not prove that the probe ran, since a skipped test also returns 0. In
    // that case no result file is written, and the empty count fails below.
    ASSERT_EQ(rc, 0) << readAll(log);
    std::ifstream f(out);
    std::string count, visible, items, current, first;
    std::getline(f, count);
    std::getline(f, visible);
    std::getline(f, items);
    std::getline(f, current);
    std::getline(f, first);
    EXPECT_EQ(count, "2") << readAll(log);
    EXPECT_EQ(visible, "11") << "both lists shown";
    EXPECT_EQ(items, "22");
    EXPECT_EQ(current, first) << "no name stored: the first monitor's";
    // The full name contains the size, so this confirms that index 0 is the left screen and not
    // the 1280 x 1024 one.
    EXPECT_NE(first.find("1600 x 900"), std::string::npos) << first;
}
