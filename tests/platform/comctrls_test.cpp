// The tree and list views the layer paints.
#include "comctrls.h"
#include "forms.h"
#include "gdi.h"
#include "icons.h"
#include "stdctrls.h"
#include "sysutils.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(50, 50, 400, 300);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override { form.reset(); }
    static void press(TWinControl* c, int x, int y) {
        SimulateMouse(c->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SimulateMouse(c->Handle(), WM_LBUTTONUP, x, y);
        Application->ProcessMessages();
    }
    std::unique_ptr<TForm> form;
};

} // namespace

TEST_F(ViewTest, TreeNodesWithDataChildrenAndClicks) {
    auto* tv = new TTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 0, 200, 200);
    int data = 7;
    TTreeNode* europe = tv->Items()->AddObject(nullptr, "Europe", &data);
    TTreeNode* paris = tv->Items()->AddChild(europe, "Paris");
    tv->Items()->AddChild(europe, "London");
    TTreeNode* asia = tv->Items()->Add(europe, "Asia");
    tv->Items()->AddChild(asia, "Tokyo");
    EXPECT_EQ(tv->Items()->Count(), 5);
    EXPECT_EQ(europe->Data, &data);
    EXPECT_EQ(paris->Parent(), europe);
    EXPECT_EQ(paris->Level(), 1);
    EXPECT_EQ(asia->Index(), 1);
    EXPECT_EQ(tv->visibleNodes().size(), 2u) << "collapsed";
    std::vector<std::string> changes;
    tv->OnChange = [&](TObject*, TTreeNode* n) { changes.push_back(n ? n->Text : "-"); };
    int clicks = 0;
    tv->OnClick = [&](TObject*) { ++clicks; };
    // The expand box of the first row opens it; a click on a label selects.
    const int mid = tv->RowHeight / 2;
    EXPECT_EQ(tv->GetHitTestInfoAt(tv->Indent / 2, mid), htOnButton);
    press(tv, tv->Indent / 2, mid);
    EXPECT_TRUE(europe->Expanded());
    EXPECT_EQ(tv->GetNodeAt(5, tv->RowHeight + mid), paris);
    press(tv, 2 * tv->Indent + 10, tv->RowHeight + mid);
    EXPECT_EQ(tv->Selected(), paris);
    EXPECT_EQ(clicks, 2);
    // Right of the label selects only with whole-row selection.
    press(tv, 190, 2 * tv->RowHeight + mid);
    EXPECT_EQ(tv->Selected(), paris);
    tv->RowSelect = true;
    press(tv, 190, 2 * tv->RowHeight + mid);
    EXPECT_EQ(tv->Selected()->Text, "London");
    EXPECT_EQ(changes, (std::vector<std::string>{"Paris", "London"}));
    EXPECT_EQ(tv->GetNodeAt(5, 150), nullptr);
    // Collapsing moves the selection to the parent; deleting forgets it.
    europe->Collapse(false);
    EXPECT_EQ(tv->Selected(), europe);
    europe->Delete();
    EXPECT_EQ(tv->Selected(), nullptr);
    EXPECT_EQ(tv->Items()->Count(), 2);
}

TEST_F(ViewTest, TreeDrawsDottedLinesAndSelection) {
    auto* tv = new TTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 0, 200, 120);
    TTreeNode* root = tv->Items()->Add(nullptr, "Root");
    tv->Items()->AddChild(root, "One");
    tv->Items()->AddChild(root, "Two");
    tv->FullExpand();
    tv->RowSelect = true;
    tv->setSelected(root->Item(1));
    tv->PaintTo();
    // The line down from the root's box to its children: grey every other pixel.
    const int x = tv->Indent + tv->Indent / 2;
    int grey = 0, white = 0;
    for (int y = tv->RowHeight; y < 2 * tv->RowHeight; ++y) {
        grey += tv->PaintedPixel(x, y) == 0x808080;
        white += tv->PaintedPixel(x, y) == clWhite;
    }
    EXPECT_GT(grey, 4);
    EXPECT_GT(white, 4) << "dotted, not solid";
    EXPECT_EQ(tv->PaintedPixel(190, 2 * tv->RowHeight + 3), GetSysColor(COLOR_HIGHLIGHT)) << "the whole row";
}

TEST_F(ViewTest, ListViewColumnsItemsAndTheItemAtAPoint) {
    auto* lv = new TListView(form.get());
    lv->setParent(form.get());
    lv->SetBounds(0, 0, 300, 120);
    lv->addColumn("Name", 120);
    lv->addColumn("Size", 80);
    for (int i = 0; i < 10; ++i) {
        TListItem* it = lv->addItem();
        it->Caption = "file" + std::to_string(i);
        it->SubItems.Add(std::to_string(i * 100));
        it->Data = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    }
    std::vector<int> selected;
    lv->OnSelectItem = [&](TObject*, TListItem* it, bool sel) {
        if (sel) selected.push_back(it->Index());
    };
    const int row = lv->HeaderHeight() + lv->RowHeight + 3;
    EXPECT_EQ(lv->GetItemAt(10, row), lv->Item(1));
    EXPECT_EQ(lv->GetItemAt(10, 2), nullptr) << "the header";
    EXPECT_EQ(lv->GetItemAt(150, row), nullptr) << "outside the caption without whole-row selection";
    press(lv, 10, row);
    EXPECT_EQ(lv->ItemIndex(), 1);
    lv->RowSelect = true;
    press(lv, 150, row + lv->RowHeight);
    EXPECT_EQ(lv->ItemIndex(), 2);
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
    SimulateKey(lv->Handle(), VK_END, true);
    SimulateKey(lv->Handle(), VK_END, false);
    Application->ProcessMessages();
    EXPECT_EQ(lv->ItemIndex(), 9);
    EXPECT_GT(lv->TopIndex(), 0) << "scrolled to show the last item";
    EXPECT_EQ(reinterpret_cast<intptr_t>(lv->Selected()->Data), 10);
    lv->PaintTo();
    EXPECT_EQ(lv->PaintedPixel(250, lv->itemRect(9).Top + 2), GetSysColor(COLOR_HIGHLIGHT));
    lv->Delete(9);
    EXPECT_EQ(lv->Selected(), nullptr);
}

// Resized, a view's scroll bar keeps to its right edge and shows only while rows are left over;
// a list made taller than its rows shows them all from the first.
TEST_F(ViewTest, TheScrollBarFollowsAResize) {
    auto* lv = new TListView(form.get());
    lv->setParent(form.get());
    lv->SetBounds(0, 0, 300, 120);
    lv->addColumn("Name", 120);
    for (int i = 0; i < 10; ++i) lv->addItem()->Caption = "file" + std::to_string(i);
    lv->setTopIndex(9);
    ASSERT_GT(lv->TopIndex(), 0);
    TScrollBar* bar = nullptr;
    for (int i = 0; i < lv->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TScrollBar*>(lv->Controls(i))) bar = b;
    ASSERT_NE(bar, nullptr);
    lv->SetBounds(0, 0, 220, 100);
    Application->ProcessMessages();
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Left() + bar->Width(), lv->ClientWidth());
    EXPECT_EQ(bar->Height(), lv->ClientHeight() - lv->HeaderHeight());
    lv->SetBounds(0, 0, 220, lv->HeaderHeight() + 12 * lv->RowHeight);
    Application->ProcessMessages();
    EXPECT_FALSE(bar->Visible());
    EXPECT_EQ(lv->TopIndex(), 0);

    auto* tv = new TTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 150, 200, 200);
    for (int i = 0; i < 10; ++i) tv->Items()->Add(nullptr, "node" + std::to_string(i));
    TScrollBar* tbar = nullptr;
    for (int i = 0; i < tv->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TScrollBar*>(tv->Controls(i))) tbar = b;
    ASSERT_NE(tbar, nullptr);
    EXPECT_FALSE(tbar->Visible());
    tv->SetBounds(0, 150, 160, 3 * tv->RowHeight);
    Application->ProcessMessages();
    EXPECT_TRUE(tbar->Visible());
    EXPECT_EQ(tbar->Left() + tbar->Width(), tv->ClientWidth());
    EXPECT_EQ(tbar->Height(), tv->ClientHeight());
}

TEST_F(ViewTest, ListViewSelectsSeveralWithControlAndShift) {
    auto* lv = new TListView(form.get());
    lv->setParent(form.get());
    lv->SetBounds(0, 0, 300, 200);
    lv->RowSelect = true;
    lv->MultiSelect = true;
    lv->addColumn("Name", 120);
    for (int i = 0; i < 6; ++i) lv->addItem()->Caption = "f" + std::to_string(i);
    int clicks = 0;
    lv->OnClick = [&](TObject*) { ++clicks; };
    const auto rowY = [&](int i) { return lv->itemRect(i).Top + 3; };
    const auto clickWith = [&](int i, uintptr_t keys) {
        SimulateMouse(lv->Handle(), WM_LBUTTONDOWN, 10, rowY(i), MK_LBUTTON | keys);
        SimulateMouse(lv->Handle(), WM_LBUTTONUP, 10, rowY(i));
        Application->ProcessMessages();
    };
    const auto chosen = [&] {
        std::vector<int> v;
        for (int i = 0; i < lv->Count(); ++i)
            if (lv->Item(i)->Selected()) v.push_back(i);
        return v;
    };
    clickWith(1, 0);
    clickWith(3, MK_CONTROL);
    EXPECT_EQ(chosen(), (std::vector<int>{1, 3}));
    EXPECT_EQ(lv->ItemFocused(), lv->Item(3));
    clickWith(1, MK_CONTROL);
    EXPECT_EQ(chosen(), (std::vector<int>{3}));
    // Shift: from the item clicked last (the one just taken out) to this one.
    clickWith(5, MK_SHIFT);
    EXPECT_EQ(chosen(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(lv->SelCount(), 5);
    clickWith(0, 0);
    EXPECT_EQ(chosen(), (std::vector<int>{0})) << "a plain click chooses one alone";
    EXPECT_EQ(clicks, 5);
    // From code: an item's own state only.
    lv->Item(2)->setSelected(true);
    EXPECT_EQ(chosen(), (std::vector<int>{0, 2}));
    // Without MultiSelect one at most.
    lv->MultiSelect = false;
    lv->ClearSelection();
    lv->Item(4)->setSelected(true);
    lv->Item(2)->setSelected(true);
    EXPECT_EQ(chosen(), (std::vector<int>{2}));
}

TEST_F(ViewTest, HiddenColumnsAndImages) {
    auto* lv = new TListView(form.get());
    lv->setParent(form.get());
    lv->SetBounds(0, 0, 300, 120);
    lv->ShowColumnHeaders = false;
    TListColumn* name = lv->addColumn("Name", 100);
    TListColumn* kind = lv->addColumn("Kind", 0);
    lv->addColumn("Size", 80);
    kind->MaxWidth = 0;
    EXPECT_EQ(kind->shownWidth(), 0);
    name->MaxWidth = 60;
    EXPECT_EQ(name->shownWidth(), 60);
    name->MaxWidth = 0;
    // The desktop's icon of a folder as the item's image.
    TImageList images(nullptr);
    images.Width = images.Height = 16;
    SHFILEINFO info;
    ASSERT_TRUE(SHGetFileInfo("/", FILE_ATTRIBUTE_DIRECTORY, &info, SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON));
    ASSERT_EQ(images.AddIcon(info.hIcon), 0);
    lv->SmallImages = &images;
    TListItem* it = lv->addItem();
    it->Caption = "picture";
    it->SubItems.Add("hidden kind");
    it->SubItems.Add("12 KB");
    it->ImageIndex = 0;
    lv->PaintTo();
    int drawn = 0;
    const int top = lv->itemRect(0).Top + (lv->RowHeight - 16) / 2;
    for (int y = top; y < top + 16; ++y)
        for (int x = 2; x < 18; ++x) drawn += lv->PaintedPixel(x, y) != clWhite;
    EXPECT_GT(drawn, 30) << "the image before the caption";
    // The caption starts after it.
    int textLeft = 300;
    for (int y = lv->itemRect(0).Top; y < lv->itemRect(0).Bottom; ++y)
        for (int x = 19; x < 100; ++x)
            if (lv->PaintedPixel(x, y) != clWhite) textLeft = std::min(textLeft, x);
    EXPECT_GE(textLeft, 20);
    EXPECT_LT(textLeft, 30);
    // The hidden column's text is nowhere: the size comes right after the name's 100 pixels.
    int sizeLeft = 300;
    for (int y = lv->itemRect(0).Top; y < lv->itemRect(0).Bottom; ++y)
        for (int x = 100; x < 300; ++x)
            if (lv->PaintedPixel(x, y) != clWhite) sizeLeft = std::min(sizeLeft, x);
    EXPECT_LT(sizeLeft, 180);
    lv->SmallImages = nullptr;
}

TEST_F(ViewTest, EditingInPlaceEndsWithEnterAndCancelsWithEscape) {
    auto* tv = new TTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 0, 200, 200);
    TTreeNode* root = tv->Items()->Add(nullptr, "Root");
    TTreeNode* child = tv->Items()->AddChild(root, "old");
    std::vector<std::string> edited;
    tv->OnEdited = [&](TObject*, TTreeNode*, std::string& s) {
        edited.push_back(s);
        if (s == "refused") s = "kept";
    };
    ASSERT_TRUE(child->EditText());
    EXPECT_TRUE(tv->IsEditing());
    EXPECT_TRUE(root->Expanded()) << "the node comes into view";
    ASSERT_NE(tv->EditControl(), nullptr);
    EXPECT_EQ(tv->EditControl()->Text(), "old");
    tv->EditControl()->setText("new");
    SimulateKey(tv->EditControl()->Handle(), VK_RETURN, true);
    Application->ProcessMessages();
    EXPECT_FALSE(tv->IsEditing());
    EXPECT_EQ(child->Text, "new");
    // Escape keeps the text and tells nobody of an edit.
    child->EditText();
    tv->EditControl()->setText("other");
    SimulateKey(tv->EditControl()->Handle(), VK_ESCAPE, true);
    Application->ProcessMessages();
    EXPECT_EQ(child->Text, "new");
    // The handler's text is the node's.
    child->EditText();
    tv->EditControl()->setText("refused");
    tv->EndEdit(false);
    EXPECT_EQ(child->Text, "kept");
    EXPECT_EQ(edited, (std::vector<std::string>{"new", "refused"}));
    // A node going while edited ends the edit; a read-only tree is not edited.
    child->EditText();
    child->Delete();
    EXPECT_FALSE(tv->IsEditing());
    tv->ReadOnly = true;
    EXPECT_FALSE(root->EditText());
    // Expanding may be refused.
    tv->ReadOnly = false;
    tv->Items()->AddChild(root, "again");
    root->Collapse(false);
    tv->OnExpanding = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
    root->Expand(false);
    EXPECT_FALSE(root->Expanded());
}

TEST_F(ViewTest, TheHotItemFollowsTheMouseAndHoverSelects) {
    auto* lv = new TListView(form.get());
    lv->setParent(form.get());
    lv->SetBounds(0, 0, 300, 200);
    lv->RowSelect = true;
    lv->HotTrack = true;
    lv->addColumn("Name", 120);
    for (int i = 0; i < 4; ++i) lv->addItem()->Caption = "f" + std::to_string(i);
    std::vector<TOwnerDrawState> drawn(4, 0);
    lv->OnDrawItem = [&](TWinControl*, int i, TRect, TOwnerDrawState st) { drawn[static_cast<size_t>(i)] = st; };
    int clicks = 0;
    lv->OnClick = [&](TObject*) { ++clicks; };
    SimulateMouse(lv->Handle(), WM_MOUSEMOVE, 200, lv->itemRect(2).Top + 3);
    Application->ProcessMessages();
    EXPECT_EQ(lv->HotItem(), lv->Item(2));
    lv->PaintTo();
    EXPECT_TRUE(drawn[2] & odHotLight);
    EXPECT_FALSE(drawn[1] & odHotLight);
    // Resting without a hover time selects nothing; with one, the hot item is chosen as by a click.
    Application->ProcessMessagesFor(100);
    EXPECT_EQ(lv->Selected(), nullptr);
    lv->HoverTime = 50;
    SimulateMouse(lv->Handle(), WM_MOUSEMOVE, 200, lv->itemRect(1).Top + 3);
    Application->ProcessMessagesFor(200);
    EXPECT_EQ(lv->Selected(), lv->Item(1));
    EXPECT_EQ(clicks, 1);
    SimulateMouse(lv->Handle(), WM_MOUSELEAVE, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(lv->HotItem(), nullptr);
}

namespace {

// What a list of keys does to a tree: the node selected after them, the changes and clicks reported.
struct TreeKeysCase {
    const char* name;
    std::vector<std::u32string> typed; // each a run of keys; a pause of more than a second between runs
    std::string selected;
    int clicks;
};

} // namespace

// The keys as the system's tree takes them: the arrows, Home and End move the selection and report
// it; typing finds the next visible node whose text starts with what was typed within a second (one
// letter again and again moves on), without regard to case; Enter reports a click. Keys: U'\u2193'
// stands for Down, U'\u2191' Up, U'\u2196' Home, U'\u2198' End, U'\u2192' Right, '\r' Enter.
TEST_F(ViewTest, TreeKeysMoveTypeToFindAndEnterClicks) {
    const std::vector<TreeKeysCase> cases = {
        {"down from none", {U"\u2193"}, "Spain", 0},
        {"down, down, up", {U"\u2193\u2193\u2193\u2191"}, "Sweden", 0},
        {"end, home", {U"\u2198", U"\u2196"}, "Spain", 0},
        {"end", {U"\u2198"}, "Österreich", 0},
        {"swi", {U"swi"}, "Switzerland", 0},
        {"s again and again", {U"sss"}, "Switzerland", 0},
        {"upper case", {U"SY"}, "Syria", 0},
        {"not the start of a word", {U"den"}, "-", 0},
        {"a pause starts again", {U"s", U"y"}, "Spain", 0},
        {"a letter beyond ASCII", {U"ö"}, "Österreich", 0},
        {"opened, then into it", {U"sw\u2192\u2193"}, "Stockholm", 0},
        {"enter", {U"swi\r"}, "Switzerland", 1},
    };
    for (const TreeKeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tv = new TTreeView(form.get());
        tv->setParent(form.get());
        tv->SetBounds(0, 0, 200, 200);
        for (const char* name : {"Spain", "Sweden", "Switzerland", "Syria", "Österreich"})
            tv->Items()->Add(nullptr, name);
        tv->Items()->AddChild(tv->Items()->Root(1), "Stockholm");
        int changes = 0, clicks = 0;
        tv->OnChange = [&](TObject*, TTreeNode*) { ++changes; };
        tv->OnClick = [&](TObject*) { ++clicks; };
        for (size_t run = 0; run < c.typed.size(); ++run) {
            if (run > 0) Sleep(1100);
            for (const char32_t k : c.typed[run]) {
                const int vk = k == U'\u2193'   ? VK_DOWN
                               : k == U'\u2191' ? VK_UP
                               : k == U'\u2196' ? VK_HOME
                               : k == U'\u2198' ? VK_END
                               : k == U'\u2192' ? VK_RIGHT
                                                : 0;
                if (vk) {
                    SimulateKey(tv->Handle(), vk, true);
                    SimulateKey(tv->Handle(), vk, false);
                } else {
                    SimulateChar(tv->Handle(), k);
                }
                Application->ProcessMessages();
            }
        }
        EXPECT_EQ(tv->Selected() ? tv->Selected()->Text : std::string("-"), c.selected);
        EXPECT_EQ(clicks, c.clicks);
        if (tv->Selected()) {
            EXPECT_GE(changes, 1) << "a selection by the keys is reported";
        }
        delete tv;
    }
}

// Tab reaches the tree from an editor; with the focus the selected row shows a focus rectangle
// (every other pixel of its frame inverted), or with none selected the whole view; without the
// focus neither does.
TEST_F(ViewTest, TabReachesTheTreeAndItsFocusShows) {
    auto* edit = new TEdit(form.get());
    edit->setParent(form.get());
    edit->SetBounds(0, 0, 100, 20);
    auto* tv = new TTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 40, 200, 120);
    tv->RowSelect = true;
    tv->Items()->Add(nullptr, "One");
    tv->Items()->Add(nullptr, "Two");
    Application->ProcessMessages();
    const auto framed = [&](const TRect& r) {
        tv->PaintTo();
        int inverted = 0;
        for (int x = r.Left + 2; x < r.Right - 2; ++x)
            inverted += tv->PaintedPixel(x, r.Top) != tv->PaintedPixel(x + 1, r.Top);
        return inverted > (r.Right - r.Left) / 2;
    };
    const TRect whole = Rect(0, 0, tv->ClientWidth(), tv->ClientHeight());
    EXPECT_FALSE(framed(whole));
    edit->SetFocus();
    SimulateChar(edit->Handle(), U'\t');
    Application->ProcessMessages();
    ASSERT_TRUE(tv->Focused()) << "Tab from the editor";
    EXPECT_TRUE(framed(whole)) << "no node: the whole view";
    tv->setSelected(tv->Items()->Root(1));
    const TRect row = tv->rowRect(tv->Items()->Root(1));
    EXPECT_TRUE(framed(row));
    EXPECT_FALSE(framed(whole));
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(framed(row)) << "the focus gone";
}
