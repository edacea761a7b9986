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
    // A negative number typed while the box is checked: positive, and the box cleared.
    type(ll->degEdit, "-15");
    EXPECT_DOUBLE_EQ(ll->angle(), 15);
    EXPECT_FALSE(ll->minusChecked());
    EXPECT_TRUE(ll->fpositive);
    // A click on the box: the angle turns south once the box reports it.
    ll->doResize(ll);
    click(ll->minusBox, 4, 4);
    Application->ProcessMessagesFor(100);
    EXPECT_DOUBLE_EQ(ll->angle(), -15);
    EXPECT_EQ(changes, 3);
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

// Something done at a time after the dialog showed, in milliseconds.
struct TimedStep {
    int at;
    std::function<void()> act;
};

// Runs the steps at their times while the dialog is open, checking every 5 ms.
class TimedSteps {
  public:
    explicit TimedSteps(std::vector<TimedStep> list) : steps(std::move(list)) {
        timer = std::make_unique<TTimer>(nullptr);
        timer->setInterval(5);
        timer->OnTimer = [this](TObject*) {
            if (!ActiveModalWindow()) return;
            if (shownAt == 0) shownAt = GetTickCount();
            const int now = static_cast<int>(GetTickCount() - shownAt);
            while (next < steps.size() && steps[next].at <= now) steps[next++].act();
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
// characters, pauses longer and shorter than the half second a box waits, OK or Cancel. The box
// being typed in keeps its text; OK takes what the boxes show, Cancel none of it; a number out of
// range marks its box and changes nothing.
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
    };
    std::string degText;
    bool minutesMarked = false;
    const auto ok = [] { dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()))->ok(); };
    const auto cancel = [] { dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()))->cancel(); };
    const std::vector<Case> cases = {
        {"12, a pause, .25",
         33.8568,
         {{0, [&] { typeInto(ll->degEdit, "12", true); }},
          {800, [&] { typeInto(ll->degEdit, ".25", false); }},
          {1600, [&] { degText = ll->degEdit->text(); }},
          {1650, ok}},
         12.25,
         2},
        {"40, OK at 30 ms", 10, {{0, [&] { typeInto(ll->degEdit, "40", true); }}, {30, ok}}, 40, 1},
        {"minutes 75",
         40.7,
         {{0, [&] { typeInto(ll->minedit, "7", true); }},
          {100, [&] { typeInto(ll->minedit, "5", false); }},
          {900, [&] { minutesMarked = !ll->minedit->valid(); }},
          {950, ok}},
         40.7,
         0},
        {"40, Cancel at 30 ms", 10, {{0, [&] { typeInto(ll->degEdit, "40", true); }}, {30, cancel}}, 10, 0},
        {"40 and minutes 30 within the delay, OK",
         10,
         {{0, [&] { typeInto(ll->degEdit, "40", true); }},
          {100, [&] { typeInto(ll->minedit, "30", true); }},
          {200, ok}},
         40.5,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ll->setangle(c.start);
        changes = 0;
        {
            TimedSteps steps(c.steps);
            ll->doClick(ll);
        }
        // A report left waiting would come now.
        Application->ProcessMessagesFor(700);
        EXPECT_DOUBLE_EQ(ll->angle(), c.angle);
        EXPECT_EQ(changes, c.reports);
        EXPECT_EQ(ll->degEdit->text(), os->DoubleToStr(std::fabs(c.angle), 6))
            << "closed: the angle's own text";
    }
    EXPECT_EQ(degText, "12.25") << "the box typed in is not rewritten under the caret";
    EXPECT_TRUE(minutesMarked);
}
