// The latitude/longitude entry: the angle's parts, typed values and the dialog.
#include "controlstest.h"
#include "r_pickers.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace r_edit;
using namespace r_pickers;

namespace {

class LatLongTest : public InteractiveTest {
  protected:
    void SetUp() override {
        InteractiveTest::SetUp();
        ll = new TPickLatLong(form.get());
        ll->SetBounds(20, 20, 200, os->gp(114));
        ll->onChange = [this](TObject*) { ++changes; };
    }
    static TKXdlg* shownDialog() { return dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow())); }
    void type(Tedit* e, const std::string& s) {
        e->setText(s);
        ll->doClick(e);
    }
    TPickLatLong* ll = nullptr;
    int changes = 0;
};

} // namespace

TEST_F(LatLongTest, TheAnglesParts) {
    ll->setangle(-33.8568);
    EXPECT_FALSE(ll->fpositive);
    EXPECT_EQ(ll->fdegrees, 33);
    EXPECT_EQ(ll->fminutes, 51);
    EXPECT_DOUBLE_EQ(ll->fseconds, 24.48);
    EXPECT_TRUE(ll->minusChecked());
    EXPECT_EQ(ll->degEdit->text(), os->DoubleToStr(33.8568, 6));
    EXPECT_EQ(ll->secEdit->text(), os->DoubleToStr(24.48, 3));
    EXPECT_EQ(changes, 0) << "setting from code reports nothing";
    ll->setformat(201);
    EXPECT_FALSE(ll->secEdit->Visible());
}

TEST_F(LatLongTest, TypedValuesWithinTheirLimits) {
    ll->setangle(10);
    type(ll->degEdit, "91");
    EXPECT_DOUBLE_EQ(ll->angle(), 10) << "a latitude above 90 is ignored";
    type(ll->degEdit, "-91");
    EXPECT_DOUBLE_EQ(ll->angle(), 10);
    type(ll->degEdit, "90");
    EXPECT_DOUBLE_EQ(ll->angle(), 90);
    // 90° 30' is no latitude: the minutes edit is marked invalid.
    type(ll->minedit, "30");
    EXPECT_DOUBLE_EQ(ll->angle(), 90);
    EXPECT_FALSE(ll->minedit->valid());
    type(ll->degEdit, "12");
    for (const char* m : {"60", "-1", "x"}) {
        type(ll->minedit, m);
        EXPECT_FALSE(ll->minedit->valid()) << m;
    }
    type(ll->minedit, "30");
    EXPECT_TRUE(ll->minedit->valid());
    EXPECT_DOUBLE_EQ(ll->angle(), 12.5);
    type(ll->secEdit, "60");
    EXPECT_DOUBLE_EQ(ll->angle(), 12.5) << "seconds 60 are ignored";
    type(ll->secEdit, "36");
    EXPECT_DOUBLE_EQ(ll->angle(), 12.51);
    EXPECT_EQ(changes, 4);
    // A longitude takes 180 but not more.
    ll->setNorthSouth(false);
    type(ll->degEdit, "180");
    EXPECT_DOUBLE_EQ(ll->angle(), 180);
    type(ll->degEdit, "180.5");
    EXPECT_DOUBLE_EQ(ll->angle(), 180);
}

TEST_F(LatLongTest, TheHemisphereBoxAndANegativeNumber) {
    ll->setangle(20);
    ll->minusBox->setchecked(true);
    ll->doClick(ll->minusBox);
    EXPECT_DOUBLE_EQ(ll->angle(), -20);
    EXPECT_EQ(changes, 1);
    // The degrees typed keep the side the box shows; a minus says south (or west) whatever it
    // showed: "-15" over 20° S is 15° S, not the double negative 15° N.
    struct Case {
        const char* name;
        bool latitude;
        double start;
        const char* typed;
        double angle;
    };
    const Case cases[] = {
        {"-15 over 20° S", true, -20, "-15", -15},    {"15 over 20° S", true, -20, "15", -15},
        {"-15 over 20° N", true, 20, "-15", -15},     {"15 over 20° N", true, 20, "15", 15},
        {"-10 over 43° W", false, -43, "-10", -10},   {"10 over 43° E", false, 43, "10", 10},
        {"-180 over 43° E", false, 43, "-180", -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ll->setNorthSouth(c.latitude);
        ll->setangle(c.start);
        type(ll->degEdit, c.typed);
        EXPECT_DOUBLE_EQ(ll->angle(), c.angle);
        EXPECT_EQ(ll->minusChecked(), c.angle < 0);
        EXPECT_EQ(ll->fpositive, c.angle >= 0);
    }
    EXPECT_EQ(changes, 1 + 7);
    ll->setNorthSouth(true);
    ll->setangle(15);
    // A click on the box: the angle turns south once the box reports it.
    ll->doResize(ll);
    click(ll->minusBox, 4, 4);
    EXPECT_TRUE(messagesUntil([&] { return changes == 1 + 7 + 1; }));
    EXPECT_DOUBLE_EQ(ll->angle(), -15);
}

TEST_F(LatLongTest, CancelGoesBackToTheOpeningAngle) {
    ll->setangle(51.5);   // the first angle ever set
    ll->setangle(-33.25); // another location's
    int results = 0;
    ll->onResult = [&](TObject*) { ++results; };
    std::string caption;
    during({[&] {
        caption = shownDialog()->Caption();
        type(ll->degEdit, "40");
        shownDialog()->cancel();
    }});
    ll->doClick(ll);
    EXPECT_DOUBLE_EQ(ll->angle(), -33.25) << "the angle the dialog opened with, not the first one";
    EXPECT_EQ(ll->degEdit->text(), os->DoubleToStr(33.25, 6));
    EXPECT_EQ(changes, 2) << "the typed angle, then the way back";
    EXPECT_EQ(results, 1);
    EXPECT_EQ(caption, os->wd("units", "Latitude"));
    EXPECT_EQ(ll->Parent(), form.get()) << "given back to its parent";
    EXPECT_EQ(ll->Height(), os->gp(18));
    EXPECT_EQ(ll->Width(), 200);
    // OK keeps the typed angle; a cancel without typing fires nothing.
    during({[&] {
        type(ll->degEdit, "41");
        shownDialog()->ok();
    }});
    ll->doClick(ll);
    EXPECT_DOUBLE_EQ(ll->angle(), -41);
    changes = 0;
    during({[&] { shownDialog()->cancel(); }});
    ll->doClick(ll);
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(ll->angle(), -41);
}

TEST_F(LatLongTest, TheWindowThatHadTheInputHasItAgainAfterTheDialog) {
    // A frame keeps the look of an inactive window until the input comes back to it.
    form->SetFocus();
    Application->ProcessMessagesFor(20);
    ASSERT_EQ(Screen->ActiveForm(), form.get());
    during({[&] { shownDialog()->ok(); }});
    ll->doClick(ll);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(Screen->ActiveForm(), form.get());
}

namespace {

// Something done at a time after the dialog showed, in milliseconds, and not before what it
// follows has happened (until holds): a loaded machine may take longer over a report than the
// time says, never less.
struct TimedStep {
    int at;
    std::function<void()> act;
    std::function<bool()> until = nullptr;
};

// Runs the steps in order at their times while the dialog is open, checking every 5 ms.
class TimedSteps {
  public:
    explicit TimedSteps(std::vector<TimedStep> list) : steps(std::move(list)) {
        timer = std::make_unique<TTimer>(nullptr);
        timer->setInterval(5);
        timer->OnTimer = [this](TObject*) {
            if (!ActiveModalWindow()) return;
            if (shownAt == 0) shownAt = GetTickCount();
            const int now = static_cast<int>(GetTickCount() - shownAt);
            while (next < steps.size() && steps[next].at <= now &&
                   (!steps[next].until || steps[next].until()))
                steps[next++].act();
        };
    }

  private:
    std::vector<TimedStep> steps;
    size_t next = 0;
    uint32_t shownAt = 0;
    std::unique_ptr<TTimer> timer;
};

} // namespace

// Keys typed into the open dialog as a person types them: a box clicked (its text chosen whole),
// characters, pauses longer than the half second a box waits, keys in several boxes within it, OK
// or Cancel. The box being typed in keeps its text; OK takes what the boxes show, Cancel none of
// it; a number out of range marks its box and changes nothing, and OK leaves the dialog open while
// a box is marked. Keys meant to come within the half second are typed in one step, which no load
// of the machine can pull apart.
TEST_F(LatLongTest, KeysTypedAtTheirTimes) {
    const auto typeInto = [](Tedit* e, const std::string& s, bool fresh) {
        if (fresh) {
            e->SetFocus();
            e->SelectAll();
        }
        for (const char ch : s) SimulateChar(e->Handle(), static_cast<char32_t>(ch));
    };
    struct Case {
        const char* name;
        double start;
        std::vector<TimedStep> steps;
        double angle;
        int reports;
        // The texts of the boxes when the last step came, as the dialog shows them.
        std::vector<std::string> shown = {};
        bool marked = false;
    };
    const auto ok = [] { dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()))->ok(); };
    const auto cancel = [] { dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()))->cancel(); };
    const auto reports = [&](int n) { return [&changes = changes, n] { return changes >= n; }; };
    const auto noneWaits = [&] {
        return !ll->degEdit->changePending() && !ll->minedit->changePending() &&
               !ll->secEdit->changePending();
    };
    std::vector<std::string> shown;
    bool marked = false, open = false;
    const auto look = [&] {
        shown = {ll->degEdit->text(), ll->minedit->text(), ll->secEdit->text()};
        marked = !ll->degEdit->valid() || !ll->minedit->valid() || !ll->secEdit->valid();
        open = ActiveModalWindow() != nullptr;
    };
    const auto lookThenOk = [&] {
        look();
        ok();
    };
    // Keys into one box or two in one step, then OK or Cancel in the same step when asked.
    const auto typed = [&](Tedit* e, const char* s, std::function<void()> then = nullptr) {
        return [=] {
            typeInto(e, s, true);
            if (then) then();
        };
    };
    const auto typedTwice = [&](Tedit* e1, const char* s1, Tedit* e2, const char* s2,
                                std::function<void()> then = nullptr) {
        return [=] {
            typeInto(e1, s1, true);
            typeInto(e2, s2, true);
            if (then) then();
        };
    };
    Tedit* const deg = ll->degEdit;
    Tedit* const min = ll->minedit;
    Tedit* const sec = ll->secEdit;
    const std::vector<Case> cases = {
        {"12, a pause, .25",
         33.8568,
         {{0, typed(deg, "12")},
          {800, [&] { typeInto(deg, ".25", false); }, reports(1)},
          {1600, lookThenOk, reports(2)}},
         12.25,
         2,
         {"12.25", os->DoubleToStr(15, 5), os->DoubleToStr(0, 3)}},
        {"40, OK at once", 10, {{0, typed(deg, "40", ok)}}, 40, 1},
        {"40, Cancel at once", 10, {{0, typed(deg, "40", cancel)}}, 10, 0},
        {"40 and minutes 30 within the delay, OK", 10, {{0, typedTwice(deg, "40", min, "30", ok)}}, 40.5, 2},
        {"minutes 30, then the degrees 40 within the delay",
         10,
         {{0, typedTwice(min, "30", deg, "40")}, {600, lookThenOk, noneWaits}},
         40.5,
         2,
         {"40", "30", os->DoubleToStr(0, 3)}},
        {"seconds 36, then the minutes 30 within the delay",
         10,
         {{0, typedTwice(sec, "36", min, "30")}, {600, lookThenOk, noneWaits}},
         10.51,
         2,
         {os->DoubleToStr(10.51, 6), "30", "36"}},
        {"minutes 75: marked, OK refused, then Cancel",
         40.7,
         {{0, typed(min, "7")},
          {100, [&] { typeInto(min, "5", false); }},
          {900, ok, noneWaits},
          {1000, look},
          {1050, cancel}},
         40.7,
         0,
         {os->DoubleToStr(40.7, 6), "75", os->DoubleToStr(0, 3)},
         true},
        {"degrees 95 just before OK: marked there, the dialog open; then 45, OK",
         10,
         {{0, typed(deg, "95", ok)}, {100, look}, {150, typed(deg, "45", ok)}},
         45,
         1,
         {"95", os->DoubleToStr(0, 5), os->DoubleToStr(0, 3)},
         true},
        {"minutes 60 just before OK, then 6",
         10,
         {{0, typed(min, "60", ok)}, {100, look}, {150, typed(min, "6", ok)}},
         10.1,
         1,
         {os->DoubleToStr(10, 6), "60", os->DoubleToStr(0, 3)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ll->setangle(c.start);
        changes = 0;
        shown.clear();
        marked = false;
        open = false;
        {
            TimedSteps steps(c.steps);
            ll->doClick(ll);
        }
        // None left waiting, to come after the dialog closed.
        EXPECT_FALSE(ll->degEdit->changePending() || ll->minedit->changePending() ||
                     ll->secEdit->changePending());
        EXPECT_DOUBLE_EQ(ll->angle(), c.angle);
        EXPECT_EQ(changes, c.reports);
        EXPECT_EQ(ll->degEdit->text(), os->DoubleToStr(std::fabs(c.angle), 6))
            << "closed: the angle's own text";
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown) << "the boxes' texts in the open dialog";
            EXPECT_EQ(marked, c.marked);
            EXPECT_TRUE(open);
        }
    }
}
