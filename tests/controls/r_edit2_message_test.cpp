// The dark-red question and message form, answered with synthetic clicks.
#include "controlstest.h"
#include "r_edit2.h"
#include "screen.h"

#include <algorithm>

using namespace r_edit;
using namespace r_edit2;

namespace {

// The modal calls under test return after the form has been answered, so each test first hands its
// steps to during and then makes the call; the steps read the open form and answer it, and the
// checks follow the call.
class QuestionTest : public InteractiveTest {
  protected:
    void SetUp() override {
        // The base SetUp comes first because form is used right after it.
        InteractiveTest::SetUp();
        // The whole screen, so that the main form does not move the form inside it.
        form->SetBounds(0, 0, Screen->Width(), Screen->Height());
    }
    // The cast gives null when the active modal window is not the message form, so a step can tell
    // that the wrong window, or none, is open.
    static TpopMessage2* shown() { return dynamic_cast<TpopMessage2*>(FindControl(ActiveModalWindow())); }
    static void press(TKXbutton* b) { click(b, 4, 4); }
};

} // namespace

TEST_F(QuestionTest, AreYouSureIsCentredAThirdDownWithThePointerOnYes) {
    TRect at;
    TPoint okCentre, pointer;
    std::string title, okCaption, cancelCaption;
    int colour = 0;
    // What the step reads is copied into locals, since AreYouSure gives back just the answer and
    // the checks run after the form has been dismissed.
    during({[&] {
        TpopMessage2* f = shown();
        ASSERT_NE(f, nullptr);
        at = f->BoundsRect();
        okCentre = f->okbut->ClientToScreen(Point(f->okbut->Width() / 2, f->okbut->Height() / 2));
        pointer = GetCursorPos();
        title = f->title;
        okCaption = f->okbut->Caption();
        cancelCaption = f->cancelBut->Caption();
        colour = f->colour;
        press(f->okbut);
    }});
    EXPECT_TRUE(AreYouSure(0, 0, "Delete the file?"));
    // The horizontal place uses the form's own width and the vertical one does not: on a screen of
    // 1920 by 1080 a form 400 wide has its left edge at 760 and its top at 360.
    EXPECT_EQ(at.Left, (Screen->Width() - at.Width()) / 2);
    EXPECT_EQ(at.Top, Screen->Height() / 3);
    EXPECT_EQ(at.Height(), os->gp(75));
    EXPECT_EQ(pointer, okCentre);
    EXPECT_EQ(title, os->wd("general", "Are you sure") + "?");
    EXPECT_EQ(okCaption, os->wd("general", "Yes"));
    EXPECT_EQ(cancelCaption, os->wd("general", "No"));
    // Colours hold red in the low byte, so this is a half-strength red.
    EXPECT_EQ(colour, 0x000080);
    // No answers false.
    during({[&] { press(shown()->cancelBut); }});
    EXPECT_FALSE(AreYouSure(40, 50, "Delete the file?"));
}

TEST_F(QuestionTest, TheWidthFollowsTheTextWithALeastWidth) {
    TpopMessage2 f;
    const std::string longText(80, 'w');
    // The expected width is measured on the form's own canvas, so the font size must be set before
    // TextWidth or the sum below would be for another size.
    f.Canvas()->Font.setSize(os->fontsize(10.0));
    const int textWidth = f.Canvas()->TextWidth(longText);
    const struct {
        std::string text;
        // The short text falls under the least width and gets gp(200). The long one gets its
        // measured width plus gp(16): with gp leaving numbers as they are, a text of 900 pixels
        // needs a form of 916.
        int width;
    } cases[] = {{"Go?", os->gp(200)}, {longText, textWidth + os->gp(16)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int width = 0;
        // The start value differs from the expected empty string, so the check fails if the step
        // never ran.
        std::string title = "unset";
        during({[&] {
            width = shown()->Width();
            title = shown()->title;
            // Setting the result directly ends the form without a button, and question turns
            // mrCancel into false. The same form object then serves the second case, so its width
            // must be worked out anew per call.
            shown()->ModalResult = mrCancel;
        }});
        EXPECT_FALSE(f.question(30, 30, c.text));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(title, "") << "a question has no heading";
    }
}

TEST_F(QuestionTest, BesideAControlOrAtTheFallbackPoint) {
    auto* b = new Tbutton(form.get());
    b->SetBounds(100, 120, 80, 20);
    TRect at;
    during({[&] {
        at = shown()->BoundsRect();
        press(shown()->okbut);
    }});
    TpopMessage2 f;
    EXPECT_TRUE(f.areYouSure(b, "Sure?"));
    // The form's top left corner meets the button's top right one: in the coordinates of the
    // parent form that is (180, 120), from 100 + 80 and 120.
    EXPECT_EQ(Point(at.Left, at.Top), b->ClientToScreen(Point(b->Width(), 0)));
    during({[&] {
        at = shown()->BoundsRect();
        press(shown()->okbut);
    }});
    TpopMessage2 g;
    EXPECT_TRUE(g.question(nullptr, "Sure?"));
    // Without a control the place depends on the screen alone: 1920 by 1080 gives (840, 360). The
    // 120 is a fixed offset, not half of the form's actual width.
    EXPECT_EQ(Point(at.Left, at.Top), Point(Screen->Width() / 2 - 120, Screen->Height() / 3));
}

TEST_F(QuestionTest, TheKeyValueListAlignsKeysAndValues) {
    TStringList lines;
    lines.Add("a=short value");
    lines.Add("a much longer key=v");
    TpopMessage2 f;
    // Name and size must both match what the list is drawn with, because the expected x1 and width
    // are built from these measurements.
    f.Canvas()->Font.Name = os->fontname();
    f.Canvas()->Font.setSize(os->fontsize(10.0));
    const int longKey = f.Canvas()->TextWidth("a much longer key");
    const int longValue = f.Canvas()->TextWidth("short value");
    bool cancelShown = true;
    std::string okCaption;
    TRect at;
    // Per line: the rightmost text pixel of the key and the leftmost of the value.
    std::vector<std::pair<int, int>> edges;
    during({[&] {
        TpopMessage2* s = shown();
        cancelShown = s->cancelBut->Visible();
        okCaption = s->okbut->Caption();
        at = s->BoundsRect();
        s->PaintTo();
        for (int line = 0; line < 2; ++line) {
            int keyRight = -1, valueLeft = -1;
            // Rows are gp(18) apart and gp(16) of each is scanned, so the two scans do not overlap
            // and one line's pixels are not counted for the other.
            const int top = os->gp(4) + line * os->gp(18);
            for (int y = top; y < top + os->gp(16); ++y)
                for (int x = 2; x < s->Width() - 2; ++x) {
                    // Anything that is not the dark red background counts as text, which also
                    // takes in smoothed edges. The two outer columns on each side are left out of
                    // the scan.
                    if (s->PaintedPixel(x, y) == 0x000080) continue;
                    // The gap between key and value runs from x1 to x1 + gp(8), so a split in its
                    // middle sorts pixels safely to either side. A value of -1 means that nothing
                    // has been found yet.
                    if (x < s->x1 + os->gp(4)) keyRight = std::max(keyRight, x);
                    else if (valueLeft < 0 || x < valueLeft) valueLeft = x;
                }
            edges.emplace_back(keyRight, valueLeft);
        }
        press(s->okbut);
    }});
    f.showKeyValueList(20, 20, &lines);
    EXPECT_EQ(f.x1, os->gp(8) + longKey);
    // With gp leaving numbers as they are, a long key of 100 and a value of 60 give x1 = 108 and a
    // width of 184: the value starts at 116, ends at 176 and leaves 8 on the right.
    EXPECT_EQ(at.Width(), os->gp(16) + longValue + f.x1);
    EXPECT_EQ(at.Height(), 2 * os->gp(18) + os->gp(32));
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(okCaption, os->wd("general", "Clear"));
    ASSERT_EQ(edges.size(), 2u);
    // The two keys differ in length, yet both must end within 4 pixels of x1, which shows that
    // keys are aligned right; both values must start at the same place, aligned left.
    for (const auto& [keyRight, valueLeft] : edges) {
        EXPECT_LT(keyRight, f.x1) << "keys end at x1, colon included";
        EXPECT_GE(keyRight, f.x1 - 4);
        EXPECT_GE(valueLeft, f.x1 + os->gp(8));
        EXPECT_LE(valueLeft, f.x1 + os->gp(8) + 3);
    }
}

TEST_F(QuestionTest, EnterAnswersYesEscapeNoAndAFocusedButtonForItself) {
    const struct Case {
        const char* name;
        int vk;
        int focus; // 0 the form (or what has the focus in it), 1 Yes, 2 No
        bool answer;
    } cases[] = {
        {"Enter", VK_RETURN, 0, true},          {"Escape", VK_ESCAPE, 0, false},
        {"Space on Yes", VK_SPACE, 1, true},    {"Enter on No", VK_RETURN, 2, false},
        {"Escape on Yes", VK_ESCAPE, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWinControl* at = nullptr;
        // Focus is set in one step and the key sent in the next, so the focus change can take
        // effect in between.
        during({[&] {
                    TpopMessage2* f = shown();
                    at = c.focus == 1   ? static_cast<TWinControl*>(f->okbut)
                         : c.focus == 2 ? static_cast<TWinControl*>(f->cancelBut)
                                        : f;
                    if (at != f) at->SetFocus();
                },
                [&] {
                    // A key reaches the control with the focus, else the form.
                    TWinControl* focused = ActiveControl();
                    TWinControl* target = at;
                    // When the form itself is the target, a child of it that holds the focus gets
                    // the key instead, as it would from a real keyboard.
                    if (at == shown() && focused && focused->Parent() == at) target = focused;
                    keyOn(target, c.vk);
                }});
        EXPECT_EQ(AreYouSure(0, 0, "Delete the file?"), c.answer);
    }
}
