// The standard controls: edits and memos on the system's editors, panels, and the symbol fonts.
#include "forms.h"
#include "gdi.h"
#include "graphics.h"
#include "screen.h"
#include "stdctrls.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An edit that keeps the characters it is handed and passes only some of them on.
class FilteringEdit : public TEdit {
  public:
    using TEdit::TEdit;
    // Every WM_CHAR value in order of arrival, dropped ones and backspace included.
    std::u32string seen;
    std::u32string dropped = U"x";
    // The character is recorded before it is filtered, so seen shows what arrived and Text() what
    // got through. Returning without calling TEdit::WndProc is what keeps a dropped character from
    // the editor; other messages pass unchanged.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_CHAR) {
            seen += static_cast<char32_t>(m.WParam);
            if (dropped.find(static_cast<char32_t>(m.WParam)) != std::u32string::npos) return;
        }
        TEdit::WndProc(m);
    }
};

// Gives each test a shown form of its own. The controls are made with that form as their owner,
// and no test deletes them itself.
class EditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(0, 0, 300, 200);
        form->Show();
    }
    // Sends one character message per code point, so é is one step, not two bytes.
    void type(TWinControl* c, const std::u32string& text) {
        for (char32_t ch : text) SimulateChar(c->Handle(), ch);
    }
    std::unique_ptr<TForm> form;
};

} // namespace

TEST_F(EditTest, CharactersComeToTheControlFirst) {
    auto* e = new FilteringEdit(form.get());
    e->setParent(form.get());
    int changes = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    type(e, U"axbé");
    EXPECT_EQ(e->seen, U"axbé");
    EXPECT_EQ(e->Text(), "abé") << "a character not passed on never reaches the editor";
    EXPECT_EQ(changes, 3);
    // é takes two bytes in UTF-8, so a caret counted in bytes would stand at 4.
    EXPECT_EQ(e->SelStart(), 3) << "counted in characters";
    // Backspace comes as its character too.
    SimulateKey(e->Handle(), VK_BACK, true);
    SimulateKey(e->Handle(), VK_BACK, false);
    // Backspace is not in dropped, so the editor gets it and removes the whole é, not just its
    // last byte.
    EXPECT_EQ(e->seen.back(), U'\b');
    EXPECT_EQ(e->Text(), "ab");
    // A key the control takes at WM_KEYDOWN types nothing.
    e->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
        // key is passed by reference, and 0 marks it as taken.
        if (key == 'Q') key = 0;
    };
    SimulateKey(e->Handle(), 'Q', true);
    SimulateKey(e->Handle(), 'Q', false);
    EXPECT_EQ(e->Text(), "ab");
    EXPECT_EQ(e->seen.back(), U'\b') << "no WM_CHAR for it";
}

TEST_F(EditTest, SelectionTextChangeAndPaste) {
    auto* e = new TEdit(form.get());
    e->setParent(form.get());
    int changes = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    e->setText("héllo");
    EXPECT_EQ(changes, 1);
    e->setText("héllo");
    EXPECT_EQ(changes, 1) << "the same text is no change";
    e->setSelStart(2);
    e->setSelLength(2);
    EXPECT_EQ(e->SelText(), "ll");
    // EM_GETSEL packs the start into the low word and the end, one past the last selected
    // character, into the high word: 2 and 2 + 2 = 4.
    EXPECT_EQ(e->Perform(EM_GETSEL, 0, 0), 2 | (4 << 16));
    SetClipboardText("XY");
    e->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(e->Text(), "héXYo");
    e->Perform(EM_SETSEL, 0, -1);
    EXPECT_EQ(e->SelLength(), 5);
    e->setReadOnly(true);
    SimulateChar(e->Handle(), U'z');
    EXPECT_EQ(e->Text(), "héXYo") << "read-only";
}

TEST_F(EditTest, FocusEntersAndLeaves) {
    // SetUp showed the form before these switches changed, so it is hidden and shown again under
    // the new settings. They are not part of the form, so the test sets them back at its end.
    setNonInteractive(false);
    setOffscreenInteractive(true);
    form->Hide();
    form->Show();
    Application->ProcessMessagesFor(20);
    auto* a = new TEdit(form.get());
    a->setParent(form.get());
    auto* b = new TEdit(form.get());
    b->setParent(form.get());
    std::vector<std::string> seen;
    a->OnEnter = [&](TObject*) { seen.push_back("enter a"); };
    a->OnExit = [&](TObject*) { seen.push_back("exit a"); };
    b->OnEnter = [&](TObject*) { seen.push_back("enter b"); };
    a->SetFocus();
    b->SetFocus();
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"enter a", "exit a", "enter b"}));
    setOffscreenInteractive(false);
    setNonInteractive(true);
}

TEST_F(EditTest, TheTextOutlivesTheWindow) {
    auto* e = new TEdit(form.get());
    e->setParent(form.get());
    e->setText("kept");
    e->setSelStart(2);
    e->setColor(0x00FFFF);
    // Without a parent the edit has no window, so the text must be held by the control itself.
    e->setParent(nullptr);
    EXPECT_FALSE(e->HandleAllocated()) << "no top-level window";
    EXPECT_EQ(e->Text(), "kept");
    // Set while there is no window, so it must be carried into the window made by the next
    // setParent.
    e->setText("kept too");
    e->setParent(form.get());
    EXPECT_TRUE(e->HandleAllocated());
    EXPECT_EQ(e->Text(), "kept too");
    EXPECT_EQ(e->Color(), 0x00FFFF);
}

TEST_F(EditTest, MemoLinesScrollingAndCaret) {
    auto* m = new TMemo(form.get());
    m->SetBounds(0, 0, 200, 60);
    m->setParent(form.get());
    // Both CR LF and a bare LF end a line on the way in.
    m->setText("one\r\ntwo\nthree");
    EXPECT_EQ(m->Lines()->Count(), 3);
    EXPECT_EQ(m->Lines()->Strings(1), "two");
    EXPECT_EQ(m->Text(), "one\r\ntwo\r\nthree") << "lines joined with CR LF";
    m->Lines()->Add("four");
    m->Lines()->Delete(0);
    EXPECT_EQ(m->Text(), "two\r\nthree\r\nfour");
    m->setCaretPos(Point(2, 1));
    EXPECT_EQ(m->CaretPos(), Point(2, 1));
    // "two" and its CR LF make 5, and 2 columns more give 7.
    EXPECT_EQ(m->SelStart(), 7) << "a line break counts two, as in the text";
    m->setSelStart(5);
    EXPECT_EQ(m->CaretPos(), Point(0, 1)) << "5 is after the break";
    // With the three lines kept from above this makes 33, far more than a memo 60 pixels high can
    // show, so there is room to scroll.
    for (int i = 0; i < 30; ++i) m->Lines()->Add("line " + std::to_string(i));
    m->setScrollBars(ssVertical);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // EM_LINESCROLL moves by a number of lines relative to the present position, so -5 undoes 5.
    m->Perform(EM_LINESCROLL, 0, 5);
    EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 5);
    m->Perform(EM_LINESCROLL, 0, -5);
    EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_GE(m->Perform(EM_GETLINECOUNT, 0, 0), 33);
    // Enter breaks the line in a memo.
    m->setText("ab");
    m->setSelStart(1);
    SimulateKey(m->Handle(), VK_RETURN, true);
    SimulateKey(m->Handle(), VK_RETURN, false);
    EXPECT_EQ(m->Text(), "a\r\nb");
}

TEST_F(EditTest, PanelPaintsItsColourBevelAndCaption) {
    auto* p = new TPanel(form.get());
    p->SetBounds(0, 0, 120, 40);
    p->setParent(form.get());
    p->setColor(0x00C0FF);
    p->setCaption("Panel");
    p->PaintTo();
    EXPECT_EQ(p->PaintedPixel(0, 0), clWhite) << "the raised bevel's light edge";
    EXPECT_EQ(p->PaintedPixel(119, 39), clGray);
    EXPECT_EQ(p->PaintedPixel(5, 5), 0x00C0FF);
    int ink = 0;
    // Counts the pixels that differ from the panel's colour in a 60 by 20 area round the middle.
    // The bevel is out of its reach, so what is found there is the text.
    for (int x = 30; x < 90; ++x)
        for (int y = 10; y < 30; ++y) ink += p->PaintedPixel(x, y) != 0x00C0FF;
    EXPECT_GT(ink, 20) << "the caption";
}

TEST(SymbolFonts, ListedAndDrawnAsInstalledSymbols) {
    EXPECT_GE(Screen->Fonts()->IndexOf("Wingdings"), 0);
    EXPECT_GE(Screen->Fonts()->IndexOf("Webdings"), 0);
    EXPECT_EQ(SymbolFontCodes("Wingdings").size(), 20u);
    EXPECT_EQ(SymbolFontCodes("Webdings").size(), 15u);
    EXPECT_EQ(SymbolFontCharacter("Arial", 0xFE), 0u);
    EXPECT_EQ(SymbolFontCharacter("Wingdings", U'A'), 0u) << "no symbol for that code";
    EXPECT_EQ(SymbolFontCharacter("Wingdings Regular", 0xFE), SymbolFontCharacter("Wingdings", 0xFE));
    HDC dc = CreateCompatibleDC(nullptr);
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(40, 40);
    for (const char* face : {"Wingdings", "Webdings"})
        for (char32_t code : SymbolFontCodes(face)) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(code));
            // The character of an installed font that stands in for the code. The text drawn below
            // still holds the code itself, so the canvas must make the change.
            const char32_t shown = SymbolFontCharacter(face, code);
            EXPECT_NE(shown, 0u);
            EXPECT_TRUE(FontCoversCharacter(shown)) << "a glyph of an installed font";
            TCanvas* c = bm.Canvas();
            c->Brush.Color = clWhite;
            // Clears the symbol drawn before; the bitmap is shared by the whole loop, and leftover
            // ink would be counted again.
            c->FillRect(Rect(0, 0, 40, 40));
            c->Font.Name = face;
            // A negative height asks for the character height, here 28 pixels, without internal
            // leading.
            c->Font.setHeight(-28);
            c->Font.Color = clBlack;
            std::string text;
            utf8Append(text, code);
            EXPECT_GT(c->TextWidth(text), 0);
            c->TextOut(4, 2, text);
            int ink = 0;
            for (int x = 0; x < 40; ++x)
                for (int y = 0; y < 40; ++y) ink += c->Pixels(x, y) != clWhite;
            EXPECT_GT(ink, 15) << "drawn";
        }
    DeleteDC(dc);
}
