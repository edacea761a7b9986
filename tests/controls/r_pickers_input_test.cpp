// The input dialog, answered with synthetic input.
#include "controlstest.h"
#include "r_pickers.h"

using namespace r_edit;
using namespace r_pickers;

namespace {

class InputTest : public InteractiveTest {
  protected:
    static TKXdlg* shownDialog() { return dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow())); }
    // Types the text into the edit as a person would change it.
    static void type(Tedit* e, const std::string& s) {
        e->setText(s);
        e->ForceChange();
    }
};

} // namespace

TEST_F(InputTest, AnEmptyValueOpensAsAQuestionMark) {
    std::string value, shown;
    bool okEnabled = false;
    // OK is enabled by a timer and not at the moment the dialog opens. The four empty steps let
    // time pass before the fifth looks at the button. Input makes its own Tinput, so the step
    // reaches it through the dialog's fwin.
    during({[&] {}, [&] {}, [&] {}, [&] {}, [&] {
                Tinput* in = dynamic_cast<Tinput*>(shownDialog()->fwin);
                shown = in->ed->text();
                okEnabled = shownDialog()->okbut->enabled();
                shownDialog()->ok();
            }});
    EXPECT_TRUE(Input(form.get(), "Name", "name", value));
    EXPECT_EQ(shown, "?");
    EXPECT_TRUE(okEnabled) << "the timer enables OK for a value that is not empty";
    EXPECT_EQ(value, "?");
}

TEST_F(InputTest, IntegersNumbersAndProhibitedValues) {
    TStringList taken;
    taken.Add("used");
    // Type 3 takes whole numbers, negative ones included, but not an empty text; type 6 also takes
    // a decimal point. Prohibited values are compared after trimming, so " used " is refused
    // because "used" is on the list.
    const struct {
        int type;
        bool withProhibited;
        const char* text;
        bool refused;
    } cases[] = {
        {3, false, "12a", true}, {3, false, "-5", false}, {3, false, "", true},   {6, false, "2.5", false},
        {6, false, "2,5x", true}, {1, true, " used ", true}, {1, true, "free", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new input for each case starts without the colours and the button state that the case
        // before left behind.
        Tinput in(form.get());
        in.ftType = c.type;
        if (c.withProhibited) in.prohibited = &taken;
        std::string value = "1";
        bool okEnabled = true;
        TColor back = 0, text = 0;
        during({[&] {
            type(in.ed, c.text);
            // The button is read in the same step as the typing, so a refused text has to turn OK
            // off at once and not only at the next tick of the timer.
            okEnabled = in.dlg->okbut->enabled();
            back = in.ed->Color();
            text = in.ed->Font.Color;
            shownDialog()->cancel();
        }});
        EXPECT_FALSE(in.getstr("Value", "value", value));
        EXPECT_EQ(value, "1") << "cancel keeps the value";
        EXPECT_EQ(okEnabled, !c.refused);
        // Red is the low byte: a refused text is dark red on pale red, an accepted one green on
        // pale green.
        EXPECT_EQ(back, c.refused ? 0xF0F0FF : 0xF0FFF0);
        EXPECT_EQ(text, c.refused ? 0x0000B4 : 0x00A000);
    }
}

TEST_F(InputTest, OkReturnsTheTrimmedValueAndReturnFinishes) {
    TStringList none;
    Tinput in(form.get());
    in.prohibited = &none;
    std::string value = "start";
    // doFinish with the edit as its sender stands for the Return key. It has to close the dialog
    // by itself, since no step calls ok(). The empty list of prohibited values must not refuse the
    // text, and the spaces around it are gone from the result.
    during({[&] { type(in.ed, "  typed  "); }, [&] { in.doFinish(in.ed); }});
    EXPECT_TRUE(in.getstr("Value", "value", value));
    EXPECT_EQ(value, "typed");
}

// Escape after typing cancels: the focus leaving the changed edit as the dialog closes is no
// answer, and the caller's value stays.
TEST_F(InputTest, EscapeAfterTypingCancels) {
    Tinput in(form.get());
    std::string value = "start";
    during({[&] {
                // The edit needs the focus first, because the case to be covered is the focus
                // leaving a changed edit while the dialog closes.
                in.ed->SetFocus();
                type(in.ed, "xyz");
                keyOn(in.ed, 'X');
            },
            [&] { keyOn(in.ed, VK_ESCAPE); }});
    EXPECT_FALSE(in.getstr("Value", "value", value));
    EXPECT_EQ(value, "start");
}

TEST_F(InputTest, ElevenPredefinedValuesAddTenRows) {
    TStringList offered;
    for (int i = 0; i < 11; ++i) offered.Add("v" + std::to_string(i));
    Tinput in(form.get());
    in.predefined = &offered;
    int height = 0, listHeight = 0;
    std::string edText;
    int selected = 0;
    during({[&] {
                height = in.Height();
                ASSERT_NE(in.preBox, nullptr);
                listHeight = in.preBox->Height();
                in.preBox->setItemIndex(3);
                // Choosing from the list copies the text into the edit and then clears the
                // selection. The edit is thus the one place that holds the answer, and typing over
                // it later leaves no stale choice marked in the list.
                in.doChange(in.preBox);
                edText = in.ed->text();
                selected = in.preBox->ItemIndex();
            },
            [&] { shownDialog()->ok(); }});
    std::string value = "x";
    EXPECT_TRUE(in.getstr("Value", "value", value));
    // The list grows by a row for each value only up to ten; with eleven it stays at ten rows of
    // gp(16), which come on top of the gp(40) for the edit alone.
    EXPECT_EQ(height, os->gp(40) + 10 * os->gp(16));
    EXPECT_EQ(listHeight, os->gp(16) * 10);
    EXPECT_EQ(edText, "v3");
    EXPECT_EQ(selected, -1) << "the list's selection is cleared";
    EXPECT_EQ(value, "v3");
}

TEST_F(InputTest, TextAndPercentage) {
    Tinput in(form.get());
    std::string value = "label";
    int percent = 30;
    int shown = 0;
    during({[&] {
                shown = in.percentSlider->position();
                // The slider can stand between whole numbers, but the caller gets an int: 64.6 is
                // rounded to 65 and not cut to 64.
                in.percentSlider->setpositionD(64.6);
            },
            [&] { shownDialog()->ok(); }});
    EXPECT_TRUE(in.getStrAndPercent("Opacity", "name", "opacity", value, percent, 0, 100));
    EXPECT_EQ(shown, 30);
    EXPECT_EQ(percent, 65);
    EXPECT_EQ(in.percentSlider->units, "%");
}

// A cancelled question leaves the caller's percentage as it was: moved on the slider, or out of
// the slider's range.
TEST_F(InputTest, ACancelledPercentageStaysAsItWas) {
    // 150 lies outside the slider's 0 to 100, so the slider cannot hold it. Writing the slider's
    // position back after a cancel would change the caller's value even if nobody had moved it.
    for (int before : {30, 150}) {
        Tinput in(form.get());
        std::string value = "label";
        int percent = before;
        during({[&] {
            in.percentSlider->setpositionD(80);
            shownDialog()->ModalResult = mrCancel;
        }});
        EXPECT_FALSE(in.getStrAndPercent("Opacity", "name", "opacity", value, percent, 0, 100));
        EXPECT_EQ(percent, before);
        EXPECT_EQ(value, "label");
    }
}

TEST_F(InputTest, TextAndNumberEndedWithYesFillBothButIsFalse) {
    Tinput in(form.get());
    std::string value = "a";
    double number = 1.5;
    std::string shownNumber;
    during({[&] {
        shownNumber = in.ded->text();
        type(in.ed, "b");
        in.ded->setText("7.25");
        // Yes is a third way out beside OK and cancel: both values are written back although the
        // result is false. A caller that takes false to mean "nothing changed" would be wrong
        // here.
        shownDialog()->ModalResult = mrYes;
    }});
    EXPECT_FALSE(in.getStrAndDouble("Pair", "name", "number", value, number));
    EXPECT_EQ(shownNumber, os->DoubleToString(1.5, 4));
    EXPECT_EQ(value, "b");
    EXPECT_DOUBLE_EQ(number, 7.25);
    EXPECT_EQ(in.Height(), os->gp(68));
}

TEST_F(InputTest, YesNoTogglesOnAClick) {
    Tinput in(form.get());
    // Type 5 hides the edit and answers by clicks on the input itself. The empty start value reads
    // as no, so one click has to give "yes", and a second would take it back.
    in.ftType = 5;
    in.emptyAllowed = true;
    std::string value;
    bool edVisible = true;
    during({[&] {
                edVisible = in.ed->Visible();
                click(&in, in.Width() / 2, in.Height() / 2);
            },
            [&] { shownDialog()->ok(); }});
    EXPECT_TRUE(in.getstr("Answer", "", value));
    EXPECT_FALSE(edVisible);
    EXPECT_EQ(value, "yes") << "empty reads as no, a click makes it yes";
    EXPECT_EQ(in.Width(), os->gp(120));
}

TEST_F(InputTest, DatesOpenTheDatePicker) {
    for (int type : {9, 10, 11}) {
        SCOPED_TRACE(type);
        Tinput in(form.get());
        in.ftType = type;
        std::string value = "2024-05-01 00:00:00";
        // The flags start as the opposite of what is expected. For the date types dlg stays null,
        // so the active dialog the step cancels is the date picker's own, and code that uses dlg
        // must not count on it for these types.
        bool picker = false, host = true;
        during({[&] {
            picker = in.pickDate != nullptr;
            host = in.dlg != nullptr;
            shownDialog()->cancel();
        }});
        EXPECT_FALSE(in.getstr("When", "date", value));
        EXPECT_TRUE(picker);
        EXPECT_FALSE(host) << "no input dialog host for dates";
        EXPECT_EQ(value, "2024-05-01 00:00:00");
    }
    Tinput in(form.get());
    in.ftType = 9;
    std::string value = "2024-05-01 00:00:00";
    // Confirmed without a change, the picker gives back the same stamp, midnight included.
    during({[&] { shownDialog()->ok(); }});
    EXPECT_TRUE(in.getstr("When", "date", value));
    EXPECT_EQ(value, "2024-05-01 00:00:00");
}
