// The edit's character filter, change reports, states and keys; the memo's geometry and text.
#include "controlstest.h"
#include "r_Font.h"
#include "r_edit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

using namespace r_edit;

namespace {

// Each character goes in as a message of its own, so the filter and the change report see it as
// typed. setText would go past both.
void type(TWinControl* c, const std::u32string& text) {
    for (char32_t ch : text) SimulateChar(c->Handle(), ch);
}

// numeric and delay stay at their defaults: every character of a name such as Zürich gets in, and
// a change is reported at once.
Tedit* makeEdit(TWinControl* parent) {
    auto* e = new Tedit(parent);
    e->SetBounds(20, 20, 150, 22);
    return e;
}

} // namespace

TEST(EditFilter, NumericModes) {
    // text is the content before the character goes in, and caret is the place, counted from 0,
    // where it would go. A dot needs a digit just before the caret and no other dot: "-4" with
    // caret 2 takes one, "-" with caret 1 does not, and "4.5" has its dot already.
    const struct Case {
        const char* name;
        int numeric;
        char32_t ch;
        const char* text;
        int caret;
        bool passes;
    } cases[] = {
        {"backspace always", 1, 8, "12", 2, true},
        {"1: digit", 1, U'5', "", 0, true},
        {"1: minus", 1, U'-', "", 0, false},
        {"1: dot", 1, U'.', "1", 1, false},
        {"2: minus at 0", 2, U'-', "12", 0, true},
        {"2: minus elsewhere", 2, U'-', "12", 1, false},
        {"2: dot", 2, U'.', "12", 2, false},
        {"3: minus at 0", 3, U'-', "", 0, true},
        {"3: minus elsewhere", 3, U'-', "4", 1, false},
        {"3: dot after a digit", 3, U'.', "4", 1, true},
        {"3: a second dot", 3, U'.', "4.5", 3, false},
        {"3: dot right after a leading minus", 3, U'.', "-", 1, false},
        {"3: dot after minus and digit", 3, U'.', "-4", 2, true},
        {"3: dot at the start", 3, U'.', "4", 0, false},
        {"4: dot once", 4, U'.', "7", 1, true},
        {"4: never minus", 4, U'-', "7", 0, false},
        {"4: letter", 4, U'a', "7", 1, false},
        {"0: any character", 0, U'é', "", 0, true},
        {"0: not carriage return", 0, 13, "", 0, false},
        {"9: as 0", 9, U'-', "", 0, true},
    };
    // The filter is a static function of its four arguments, so no form or window is needed. The
    // trace puts the row's name into a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tedit::passes(c.numeric, c.ch, c.text, c.caret), c.passes);
    }
}

TEST_F(FormTest, TypedCharactersAreFilteredBeforeTheEditorSeesThem) {
    Tedit* e = makeEdit(form.get());
    e->numeric = 3;
    // Traced: the minus passes at caret 0, then 1, the dot after a digit and 2. The second dot is
    // dropped, 3 passes, and the last minus is dropped because the caret is no longer at 0. What
    // remains is -1.23.
    type(e, U"-1.2.3-");
    EXPECT_EQ(e->Text(), "-1.23");
    SimulateKey(e->Handle(), VK_BACK, true);
    SimulateKey(e->Handle(), VK_BACK, false);
    EXPECT_EQ(e->Text(), "-1.2") << "backspace passes";
    Tedit* digits = makeEdit(form.get());
    digits->numeric = 1;
    // Mode 1 drops the letters, the minus and the dot, which leaves 1 and 2.
    type(digits, U"a-1.2b");
    EXPECT_EQ(digits->Text(), "12");
    Tedit* any = makeEdit(form.get());
    type(any, U"Zürich");
    EXPECT_EQ(any->Text(), "Zürich");
    EXPECT_TRUE(isLiveObject(any));
}

TEST_F(FormTest, ChangesAreReportedOnceAfterTheDelay) {
    Tedit* e = makeEdit(form.get());
    int changes = 0;
    e->onChange = [&](TObject* s) {
        EXPECT_EQ(s, e);
        ++changes;
    };
    type(e, U"a");
    EXPECT_EQ(changes, 1) << "without a delay at once";
    e->delay = 500;
    changes = 0;
    // Keys 100 ms apart; on a loaded machine a gap can outlast the delay, and then a report is right.
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    // longest keeps the widest gap between two keys. The strict checks below are made only if it
    // stayed under 400 ms, which leaves 100 ms to spare before the delay of 500 could run out
    // between keys.
    clock::duration longest{};
    for (char32_t ch : std::u32string(U"bcdef")) {
        longest = std::max(longest, clock::now() - last);
        last = clock::now();
        SimulateChar(e->Handle(), ch);
        Application->ProcessMessagesFor(100);
    }
    // The stretch from the last key to here counts as well, because the report could have come due
    // in it.
    longest = std::max(longest, clock::now() - last);
    if (longest < std::chrono::milliseconds(400)) {
        EXPECT_EQ(changes, 0) << "still typing";
    }
    // Waits in steps of 10 ms for at most 1000 rounds, about ten seconds, and stops as soon as the
    // count is reached, so a slow machine gets time and a fast one loses none.
    const auto waitFor = [&](int n) {
        for (int i = 0; i < 1000 && changes < n; ++i) Application->ProcessMessagesFor(10);
    };
    waitFor(1);
    // 700 ms are longer than the delay, so a second report wrongly started by the same typing
    // would turn up here.
    Application->ProcessMessagesFor(700);
    if (longest < std::chrono::milliseconds(400)) {
        EXPECT_EQ(changes, 1) << "once, after the quiet time";
    }
    changes = 1; // as many as a loaded machine's gaps gave, counted as one from here
    EXPECT_EQ(e->de, nullptr);
    // A text set by the program reports nothing, now or later.
    e->setText("set");
    Application->ProcessMessagesFor(600);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(e->Text(), "set");
    // ForceChange reports without any typing, but it also goes through the delay, hence the wait.
    e->ForceChange();
    waitFor(2);
    EXPECT_EQ(changes, 2);
}

TEST_F(FormTest, AnEditFreedWhileItsReportWaitsIsNotCalled) {
    Tedit* e = makeEdit(form.get());
    int changes = 0;
    e->delay = 100;
    e->onChange = [&](TObject*) { ++changes; };
    type(e, U"x");
    // A non-null de is the report that is waiting. Without this check the test could pass with
    // nothing pending at the delete.
    ASSERT_NE(e->de, nullptr);
    delete e;
    // Three times the delay: a report still scheduled would have fired into the deleted edit.
    Application->ProcessMessagesFor(300);
    EXPECT_EQ(changes, 0);
}

TEST_F(FormTest, AReportDueWhenNoOneListensAnyMoreIsLetGo) {
    Tedit* e = makeEdit(form.get());
    int changes = 0;
    e->delay = 50;
    e->onChange = [&](TObject*) { ++changes; };
    e->ForceChange();
    ASSERT_NE(e->de, nullptr);
    // The listener goes while the report is still waiting. When it comes due there is no one to
    // call, but de must become null all the same, or the next change and the destructor would work
    // on a freed event.
    e->onChange = nullptr;
    EXPECT_TRUE(messagesUntil([&] { return e->de == nullptr; })) << "the event that went is not held";
    // A later change starts a new report (not the freed one), and the edit frees only its own.
    e->onChange = [&](TObject*) { ++changes; };
    type(e, U"x");
    EXPECT_TRUE(messagesUntil([&] { return changes == 1; }));
    EXPECT_EQ(e->de, nullptr);
    // This change starts another report, and the delete must drop it: the count stays at the 1
    // that came from x.
    type(e, U"y");
    delete e;
    Application->ProcessMessagesFor(100);
    EXPECT_EQ(changes, 1);
}

TEST_F(FormTest, ValidEnabledReadOnlyAndMixedColours) {
    Tedit* e = makeEdit(form.get());
    EXPECT_TRUE(e->valid());
    e->setvalid(false);
    // Colours are written blue, green, red, so this is a light red.
    EXPECT_EQ(e->Color(), 0xEBEBFF);
    e->setvalid(true);
    EXPECT_EQ(e->Color(), clWhite);
    e->setEnabled(false);
    EXPECT_EQ(e->Color(), 0xDCDCDC);
    EXPECT_FALSE(IsWindowEnabled(e->Handle()));
    e->setEnabled(true);
    e->setColor(0x00EEFF);
    e->Font.Color = 0x112233;
    // Entering the mixed state saves both colours and shows its own. The second setvarious(true)
    // must not save again, or varColour and 0x80 would be kept as the colours to go back to.
    e->setvarious(true);
    EXPECT_EQ(e->Color(), varColour);
    EXPECT_EQ(e->Font.Color, 0x80);
    e->setvarious(true);
    e->setvarious(false);
    EXPECT_EQ(e->Color(), 0x00EEFF) << "the colours of the first entry";
    EXPECT_EQ(e->Font.Color, 0x112233);
    e->setReadOnly(true);
    // Read-only does not keep the program from setting the text.
    e->setText("read only");
    EXPECT_EQ(e->Color(), e->disabledColour);
    // The size is twice the system font's, rounded to a whole number. After message 0x8001 it is
    // ArialFontSize(8) again, without the magnification.
    e->setmagnify(2);
    EXPECT_EQ(e->Font.Size(), static_cast<int>(std::nearbyint(os->fontsize() * 2.0)));
    e->Perform(0x8001, 0, 0);
    EXPECT_EQ(e->Font.Size(), os->ArialFontSize(8));
}

TEST_F(FormTest, LeavingAMixedStateNeverEnteredKeepsTheColours) {
    Tedit* e = makeEdit(form.get());
    auto* m = new Tmemo(form.get());
    const struct {
        const char* name;
        TWinControl* control;
        // The controls are held by their common base class, so what is called on the edit or memo
        // itself is wrapped in functions.
        std::function<void(bool)> setvarious;
        std::function<int()> fontColour;
    } cases[] = {
        {"edit", e, [e](bool v) { e->setvarious(v); }, [e] { return e->Font.Color; }},
        {"memo", m, [m](bool v) { m->setvarious(v); }, [m] { return m->Font.Color; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int colour = c.control->Color(), font = c.fontColour();
        // The two colours have to differ. If leaving swapped them, or gave both the same unset
        // value, equal ones could hide it.
        ASSERT_NE(colour, font);
        // Nothing has been saved yet, so there is nothing to restore and leaving must change
        // nothing. The same holds for the second leaving further down.
        c.setvarious(false);
        EXPECT_EQ(c.control->Color(), colour);
        EXPECT_EQ(c.fontColour(), font);
        c.setvarious(true);
        c.setvarious(false);
        c.setvarious(false);
        EXPECT_EQ(c.control->Color(), colour) << "left twice";
        EXPECT_EQ(c.fontColour(), font);
    }
}

TEST_F(InteractiveTest, EnterReportsTheChangeOnceAndArrowsAreTold) {
    Tedit* e = makeEdit(form.get());
    int returns = 0, ups = 0, downs = 0;
    e->onReturn = [&](TObject*) { ++returns; };
    e->onUpArrow = [&](TObject*) { ++ups; };
    e->onDownArrow = [&](TObject*) { ++downs; };
    e->SetFocus();
    Application->ProcessMessagesFor(20);
    ASSERT_TRUE(e->Focused());
    SimulateKey(e->Handle(), 'A', true);
    SimulateKey(e->Handle(), 'A', false);
    // Return reports the change and hands the focus to the parent. Leaving a changed edit reports
    // too, so the change mark has to be gone by then, or returns would be 2.
    SimulateKey(e->Handle(), VK_RETURN, true);
    SimulateKey(e->Handle(), VK_RETURN, false);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(returns, 1) << "once, though the focus left with a change pending";
    EXPECT_FALSE(e->Focused()) << "the parent took the focus";
    EXPECT_FALSE(e->changed());
    // Leaving with a change reports it too.
    e->SetFocus();
    SimulateKey(e->Handle(), 'B', true);
    SimulateKey(e->Handle(), 'B', false);
    form->SetFocus();
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(returns, 2);
    e->SetFocus();
    // One key up and two down, so that handlers mixed up with each other would give the wrong
    // counts.
    for (int vk : {VK_UP, VK_DOWN, VK_DOWN}) {
        SimulateKey(e->Handle(), vk, true);
        SimulateKey(e->Handle(), vk, false);
    }
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 2);
}

TEST_F(FormTest, MemoGeometryAndBarText) {
    auto* m = new Tmemo(form.get());
    m->SetBounds(10, 10, 200, 100);
    EXPECT_EQ(m->lineHeight(), fontman->refCanvas(m->Font.Name, m->Font.Size())->TextHeight("Ay"));
    // The bar separates the lines: two bars make three lines, and barText joins them again in the
    // same way.
    m->setbarText("one|two|three");
    EXPECT_EQ(m->Lines()->Count(), 3);
    EXPECT_EQ(m->barText(), "one|two|three");
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE) + 2;
    // The natural height holds one line more than the text, four for three. With a line height of
    // 15 and edges of 6 that would be 66. A horizontal scroll bar adds its own height, as checked
    // next.
    EXPECT_EQ(m->NaturalHeight(), 4 * m->lineHeight() + edges);
    m->sethorizontalScroll(true);
    EXPECT_EQ(m->ScrollBars(), ssHorizontal);
    EXPECT_EQ(m->NaturalHeight(), 4 * m->lineHeight() + GetSystemMetrics(SM_CYHSCROLL) + edges);
    // The two switches are kept apart: both on give ssBoth, and turning the horizontal one off
    // leaves the vertical one.
    m->setverticalScroll(true);
    EXPECT_EQ(m->ScrollBars(), ssBoth);
    m->sethorizontalScroll(false);
    EXPECT_EQ(m->ScrollBars(), ssVertical);
    // The whole height of 100 is divided by the line height and the remainder dropped. LastLine
    // counts from 0 and stops at 2, the last of three lines, though more would fit.
    EXPECT_EQ(m->VisibleLines(), 100 / m->lineHeight());
    EXPECT_EQ(m->LastLine(), 2) << "at most the last line";
    EXPECT_EQ(m->getLineRect(1), Rect(0, m->lineHeight(), 200, 2 * m->lineHeight()));
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "|";
    m->setbarText(lines);
    // The last argument is the number of lines to scroll down, so the top line goes from 0 to 6.
    m->Perform(EM_LINESCROLL, 0, 6);
    EXPECT_EQ(m->TopLine(), 6);
    m->ScrollToTop();
    EXPECT_EQ(m->TopLine(), 0);
    m->setvarious(true);
    EXPECT_EQ(m->Color(), varColour);
    m->setvarious(false);
    EXPECT_EQ(m->Color(), clWhite);
    m->setEnabled(false);
    EXPECT_EQ(m->Color(), 0xDCDCDC);
}

TEST_F(FormTest, MemoPasteAndPaintAreFollowedByTheirEvents) {
    auto* m = new Tmemo(form.get());
    m->SetBounds(10, 10, 200, 100);
    int pasted = 0, painted = 0;
    m->onPostPaste = [&](TObject*) { ++pasted; };
    m->onPostDraw = [&](TObject*) { ++painted; };
    SetClipboardText("from the clipboard");
    // Perform returns only when the paste is done, so the text and the event can be checked right
    // after it.
    m->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(m->Text(), "from the clipboard");
    EXPECT_EQ(pasted, 1);
    m->Repaint();
    Application->ProcessMessagesFor(20);
    // At least one and not exactly one, since the system may ask for more than one painting.
    EXPECT_GE(painted, 1);
}

TEST_F(InteractiveTest, TheMemosCaretMovesOneLinePerKey) {
    auto* m = new Tmemo(form.get());
    m->SetBounds(10, 10, 300, 150);
    m->setbarText("first line|second line|third line|fourth");
    m->SetFocus();
    Application->ProcessMessagesFor(20);
    // A point is column, then line, both from 0, so this is after the third character of "third
    // line". That text has 10 characters, which is the column End goes to.
    m->setCaretPos(Point(3, 2));
    SimulateKey(m->Handle(), VK_UP, true);
    SimulateKey(m->Handle(), VK_UP, false);
    EXPECT_EQ(m->CaretPos(), Point(3, 1)) << "one line up, the column kept";
    SimulateKey(m->Handle(), VK_DOWN, true);
    SimulateKey(m->Handle(), VK_DOWN, false);
    EXPECT_EQ(m->CaretPos(), Point(3, 2));
    SimulateKey(m->Handle(), VK_END, true);
    SimulateKey(m->Handle(), VK_END, false);
    EXPECT_EQ(m->CaretPos(), Point(10, 2));
    SimulateKey(m->Handle(), VK_HOME, true);
    SimulateKey(m->Handle(), VK_HOME, false);
    EXPECT_EQ(m->CaretPos(), Point(0, 2));
    m->setCaretPos(Point(2, 0));
    SimulateKey(m->Handle(), VK_UP, true);
    SimulateKey(m->Handle(), VK_UP, false);
    EXPECT_EQ(m->CaretPos().Y, 0) << "not above the first line";
}
