// The tree and list views that the layer paints.
#include "comctrls.h"

#include "formsimpl.h"
#include "gdi.h"
#include "unicode.h"
#include "winapi.h"

#include <algorithm>

using namespace forms_internal;

namespace {
// The high word holds a signed wheel delta, hence the cast to int16_t. One notch away from the
// user, 120, gives -3 rows, so the view scrolls up, and -240 gives 6. The division truncates, so a
// delta smaller than 120 moves nothing.
int wheelRows(uintptr_t wparam) { return -static_cast<int16_t>(wparam >> 16) / 120 * 3; }

// A dotted line: every other pixel.
void dotted(TCanvas* c, int x1, int y1, int x2, int y2, TColor colour) {
    // Handles vertical and horizontal lines; when x1 and x2 differ, y2 is ignored. Both ends are
    // included. The parity comes from the sum of the coordinates, not from the start of the line,
    // so pieces drawn row by row join into one even pattern.
    if (x1 == x2)
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            if ((x1 + y) % 2 == 0) c->setPixels(x1, y, colour);
        }
    else
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
            if ((x + y1) % 2 == 0) c->setPixels(x, y1, colour);
        }
}

const TColor lineColour = 0x808080;
constexpr int vkF2 = 0x71;

// The in-place editor of a view: Enter ends the edit, Escape cancels it, leaving it ends it.
TEdit* makeEditor(TWinControl* view, const std::function<void(bool)>& end) {
    // The view is the editor's owner as well as its parent, so the editor is freed with the view
    // and callers keep a plain pointer.
    auto* e = new TEdit(view);
    e->setParent(view);
    e->setVisible(false);
    e->OnKeyDown = [end](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_RETURN || key == VK_ESCAPE) {
            const bool cancel = key == VK_ESCAPE;
            // Zeroing the key marks it as used, so that Enter or Escape does nothing further once
            // the edit has ended.
            key = 0;
            end(cancel);
        }
    };
    e->OnExit = [end](TObject*) { end(false); };
    return e;
}

// The caption editor shown over a row with the caption selected, focused when the view can be.
void showEditor(TWinControl* view, TEdit* e, const TRect& box, const std::string& text) {
    e->SetBounds(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
    e->setText(text);
    e->setVisible(true);
    e->SelectAll();
    // Without a window handle the editor is shown but not focused.
    if (view->HandleAllocated()) e->SetFocus();
}

// Hides the caption editor, the focus back to the view when the editor had it; its text.
std::string hideEditor(TWinControl* view, TEdit* e) {
    std::string s = e->Text();
    // Read before hiding, because a hidden editor can no longer tell. If the focus has already
    // gone to another control, it is left there and not pulled back to the view.
    const bool hadFocus = e->Focused();
    e->setVisible(false);
    if (hadFocus && view->HandleAllocated()) view->SetFocus();
    return s;
}
} // namespace

// ---- TTreeNode ----

TTreeNode::~TTreeNode() = default;

TTreeNode* TTreeNode::Item(int i) const {
    return i >= 0 && i < Count() ? fchildren[static_cast<size_t>(i)].get() : nullptr;
}

// A linear search of the parent's list, or of the roots for a node without a parent. The position
// is not stored, so it stays right after sorting and deleting.
int TTreeNode::Index() const {
    const auto& sib = fowner->siblingsOf(fparent);
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return static_cast<int>(i);
    return -1;
}

// Counts the ancestors: a root is at level 0, its children at level 1.
int TTreeNode::Level() const {
    int n = 0;
    for (const TTreeNode* p = fparent; p; p = p->fparent) ++n;
    return n;
}

// Opening can be refused, first by CanExpand and then by OnExpanding; closing can't. A refused
// node keeps its state without an error, so callers must check Expanded() if it matters.
void TTreeNode::setExpanded(bool v) {
    if (v == fexpanded) return;
    TTreeView* view = fowner->Owner();
    if (v && !view->CanExpand(this)) return;
    if (v && view->OnExpanding) {
        bool allow = true;
        view->OnExpanding(view, this, allow);
        if (!allow) return;
    }
    // Set before the selection is moved and the rows are counted, since visibleNodes reads this
    // flag.
    fexpanded = v;
    if (!v) {
        // A selection inside moves to the collapsed node.
        for (TTreeNode* s = view->Selected(); s; s = s->fparent)
            if (s->fparent == this) {
                // The loop climbs from the selected node until it finds a child of this one. With
                // A > B > C and C selected, closing A passes C, stops at B and selects A. If this
                // node is itself the selection, nothing matches and it stays selected.
                view->setSelected(this);
                break;
            }
    }
    view->nodesChanged();
    // The event comes last, when the scroll bar and the top row already fit the new rows.
    const TTVExpandedEvent handler = v ? view->OnExpanded : view->OnCollapsed;
    if (handler) handler(view, this);
}

// The children are expanded even if this node refused to open, so they may be open below a closed
// parent.
void TTreeNode::Expand(bool recurse) {
    setExpanded(true);
    if (recurse)
        for (auto& c : fchildren) c->Expand(true);
}

// The deepest nodes close first, so a selection climbs one level at a time: with A > B > C open
// and C selected, it goes to B and then to A, with OnChange for both steps.
void TTreeNode::Collapse(bool recurse) {
    if (recurse)
        for (auto& c : fchildren) c->Collapse(true);
    setExpanded(false);
}

bool TTreeNode::Selected() const { return fowner->Owner()->Selected() == this; }

// Clearing a node that isn't selected leaves the current selection alone.
void TTreeNode::setSelected(bool v) {
    TTreeView* view = fowner->Owner();
    if (v)
        view->setSelected(this);
    else if (view->Selected() == this)
        view->setSelected(nullptr);
}

// The next row in display order, which may be a child, a sibling or a node further up the tree.
// Scrolling plays no part here; the last row and a node under a closed parent give nullptr.
TTreeNode* TTreeNode::GetNextVisible() const {
    const std::vector<TTreeNode*> rows = fowner->Owner()->visibleNodes();
    const auto it = std::find(rows.begin(), rows.end(), this);
    return it == rows.end() || it + 1 == rows.end() ? nullptr : *(it + 1);
}

// Delete takes the node out of this list, which is what ends the loop. Working from the back
// avoids shifting the remaining entries.
void TTreeNode::DeleteChildren() {
    while (!fchildren.empty()) fchildren.back()->Delete();
}

bool TTreeNode::EditText() { return fowner->Owner()->StartEdit(this); }

// Sorts the direct children alone, not the levels below. Equal captions keep their order, and
// since the list holds pointers, TTreeNode addresses held elsewhere remain valid.
void TTreeNode::AlphaSort() {
    std::stable_sort(fchildren.begin(), fchildren.end(), [](const auto& a, const auto& b) {
        return utf8CompareText(a->Text, b->Text) < 0;
    });
    fowner->changed();
}

// Children go first, so OnDeletion reports a whole branch from the bottom up, with each node still
// in its list when its event fires. The node is freed on return, so the caller must not use it
// afterwards.
void TTreeNode::Delete() {
    DeleteChildren();
    if (fowner->fview->OnDeletion) fowner->fview->OnDeletion(fowner->fview, this);
    // Must come before the node leaves its list: cancelling an open edit still passes the node to
    // OnCancelEdit.
    fowner->removing(this);
    auto& sib = fowner->siblingsOf(fparent);
    for (auto it = sib.begin(); it != sib.end(); ++it)
        if (it->get() == this) {
            // Taking ownership here keeps the object alive through erase and changed(), so fowner
            // can still be read on the next line.
            std::unique_ptr<TTreeNode> self = std::move(*it);
            sib.erase(it);
            fowner->changed();
            return; // self frees the node here
        }
}

// ---- TTreeNodes ----

TTreeNodes::~TTreeNodes() = default;

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& s) { return AddObject(sibling, s, nullptr); }

// The sibling serves only to find the parent. The new node goes to the end of that parent's list,
// not next to the sibling; a null sibling makes a root.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& s, void* data) {
    TTreeNode* parent = sibling ? sibling->Parent() : nullptr;
    return AddChildObject(parent, s, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& s) { return AddChildObject(parent, s, nullptr); }

// The text and data are set before the node joins the list, so the refresh already measures a
// complete node. A null parent makes a root. Data is an untyped pointer that the node can't free;
// OnDeletion is the last event that sees it.
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& s, void* data) {
    auto node = std::make_unique<TTreeNode>(this, parent);
    node->Text = s;
    node->Data = data;
    TTreeNode* result = node.get();
    siblingsOf(parent).push_back(std::move(node));
    changed();
    return result;
}

void TTreeNodes::Clear() {
    // Holds back the refresh that Delete would otherwise cause for each node; EndUpdate does it
    // once. OnDeletion still fires for the nodes.
    BeginUpdate();
    while (!froots.empty()) froots.back()->Delete();
    EndUpdate();
}

// Counts the whole tree, including nodes under closed parents: two roots, one of them with three
// children, give 5. An explicit stack is used in place of recursion, so depth doesn't matter.
int TTreeNodes::Count() const {
    int n = 0;
    std::vector<const TTreeNode*> stack;
    for (const auto& r : froots) stack.push_back(r.get());
    while (!stack.empty()) {
        const TTreeNode* t = stack.back();
        stack.pop_back();
        ++n;
        for (int i = 0; i < t->Count(); ++i) stack.push_back(t->Item(i));
    }
    return n;
}

TTreeNode* TTreeNodes::Root(int i) const {
    return i >= 0 && i < RootCount() ? froots[static_cast<size_t>(i)].get() : nullptr;
}

// Calls nest: the refresh comes when the outermost update ends. A surplus call finds the counter
// at 0 and does nothing.
void TTreeNodes::EndUpdate() {
    if (fupdate > 0 && --fupdate == 0) changed();
}

void TTreeNodes::changed() {
    if (fupdate == 0) fview->nodesChanged();
}

// Drops the view's pointers to a node about to be freed. The selection is cleared directly,
// without OnChange, and a null ftop puts the view back at row 0.
void TTreeNodes::removing(TTreeNode* node) {
    if (fview->fediting == node) fview->EndEdit(true);
    if (fview->fselected == node) fview->fselected = nullptr;
    if (fview->ftop == node) fview->ftop = nullptr;
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* aowner)
    : TCustomControl(aowner), fitems(this), ftypeAhead(std::make_unique<TTypeAhead>()) {
    TabStop = true;
    fcolor = clWhite;
    fwidth = 121;
    fheight = 97;
    fscroll = new TScrollBar(this);
    fscroll->setKind(sbVertical);
    fscroll->setVisible(false);
    fscroll->setParent(this);
    // The requested position is limited by scrollToRow, and the row really reached is written back
    // so that the thumb matches it. With 20 rows and 6 in view, a request for 18 comes back as 14.
    fscroll->OnScroll = [this](TObject*, TScrollCode, int& pos) {
        scrollToRow(pos);
        pos = topRow();
    };
}

// With fediting null, a late call from the editor's OnExit returns at once from EndEdit. The nodes
// are then freed by their owning lists and not through Delete, so OnDeletion isn't raised for
// them.
TTreeView::~TTreeView() {
    fselected = nullptr;
    ftop = nullptr;
    fediting = nullptr;
}

bool TTreeView::StartEdit(TTreeNode* node) {
    if (!node || ReadOnly) return false;
    // An edit still open on another node is committed, not cancelled, before the new one asks for
    // permission.
    if (fediting) EndEdit(false);
    if (OnEditing) {
        bool allow = true;
        OnEditing(this, node, allow);
        if (!allow) return false;
    }
    // Comes before the rectangle is computed, because a new selection may open parents and scroll,
    // which changes the row's position.
    setSelected(node);
    // Made at the first edit and reused later; it lives as long as the view.
    if (!feditor) feditor = makeEditor(this, [this](bool cancel) { EndEdit(cancel); });
    fediting = node;
    const TRect r = rowRect(node);
    const int x = textLeft(node);
    // Room for the text plus 24 pixels, at least 60 and at most what is left of the client width.
    // With x at 40 and a width of 200, a text of 100 gives 124 and one of 200 gives 160. The inner
    // max keeps the upper bound from falling below 60, which std::clamp requires.
    const int w = std::clamp(Canvas()->TextWidth(node->Text) + 24, 60, std::max(60, ClientWidth() - x));
    // The height falls back to RowHeight when rowRect is empty, as for a node whose parent refused
    // to open.
    showEditor(this, feditor, TRect{x, r.Top, x + w, r.Top + std::max(r.Bottom - r.Top, RowHeight)}, node->Text);
    return true;
}

void TTreeView::EndEdit(bool cancel) {
    TTreeNode* n = fediting;
    if (!n) return;
    // Cleared before the editor is hidden. Hiding can make it lose the focus, and its OnExit calls
    // EndEdit(false); that nested call must find nothing to do, or Escape would save the text.
    fediting = nullptr;
    std::string s = hideEditor(this, feditor);
    if (cancel) {
        if (OnCancelEdit) OnCancelEdit(this, n);
    } else {
        // The text goes by reference, so OnEdited can correct it, or put the old caption back,
        // before it is stored.
        Edited(n, s);
        n->Text = s;
    }
    Invalidate();
}

bool TTreeView::CanExpand(TTreeNode*) { return true; }

void TTreeView::Edited(TTreeNode* node, std::string& S) {
    if (OnEdited) OnEdited(this, node, S);
}

// Lists the rows as displayed, parents before their children, skipping what lies under closed
// nodes. Roots A (open, with A1 and A2) and B give A, A1, A2, B. Children are pushed in reverse so
// that the first is popped first. The index in this list is the row number used throughout the
// view; the list is rebuilt on each call, so indexes don't outlast a change to the tree.
std::vector<TTreeNode*> TTreeView::visibleNodes() const {
    std::vector<TTreeNode*> rows;
    std::vector<TTreeNode*> stack;
    for (auto it = fitems.froots.rbegin(); it != fitems.froots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TTreeNode* t = stack.back();
        stack.pop_back();
        rows.push_back(t);
        if (t->Expanded())
            for (int i = t->Count() - 1; i >= 0; --i) stack.push_back(t->Item(i));
    }
    return rows;
}

// The top is kept as a node, not a number, so it holds its place when rows above it come or go. No
// top node, or one now hidden, counts as row 0.
int TTreeView::topRow() const {
    if (!ftop) return 0;
    const std::vector<TTreeNode*> rows = visibleNodes();
    const auto it = std::find(rows.begin(), rows.end(), ftop);
    return it == rows.end() ? 0 : static_cast<int>(it - rows.begin());
}

// Whole rows only: a height of 97 with rows of 16 gives 6. The result is at least 1, so paging and
// the scroll limits work in a tiny view, and a RowHeight of 0 doesn't divide by zero.
int TTreeView::rowsInView() const { return std::max(1, ClientHeight() / std::max(1, RowHeight)); }

void TTreeView::scrollToRow(int row) {
    const std::vector<TTreeNode*> rows = visibleNodes();
    if (rows.empty()) {
        ftop = nullptr;
        return;
    }
    // The last page stays full: 20 rows with 6 in view allow 14 as the highest top row. If
    // everything fits, the limit is 0.
    row = std::clamp(row, 0, std::max(0, static_cast<int>(rows.size()) - rowsInView()));
    ftop = rows[static_cast<size_t>(row)];
    updateScrollBar();
    Invalidate();
}

// A null or hidden node is ignored. A node near the end comes into view but not to the top,
// because scrollToRow keeps the last page full.
void TTreeView::setTopItem(TTreeNode* node) {
    const std::vector<TTreeNode*> rows = visibleNodes();
    const auto it = std::find(rows.begin(), rows.end(), node);
    if (it != rows.end()) scrollToRow(static_cast<int>(it - rows.begin()));
}

void TTreeView::updateScrollBar() {
    const int total = static_cast<int>(visibleNodes().size());
    const bool over = total > rowsInView();
    const int sw = GetSystemMetrics(SM_CXVSCROLL);
    // The bar lies over the right edge of the client area and ClientWidth doesn't exclude it,
    // which is why rowRect and Paint subtract its width while it is visible.
    fscroll->SetBounds(ClientWidth() - sw, 0, sw, ClientHeight());
    fscroll->setVisible(over);
    if (over) {
        fscroll->setPageSize(rowsInView());
        fscroll->SetParams(topRow(), 0, total - 1);
    }
}

void TTreeView::Resize() {
    updateScrollBar();
    TCustomControl::Resize();
}

// Must run after any change to the set of rows. If the top node has become hidden, for example by
// closing its parent, the view returns to the first row.
void TTreeView::nodesChanged() {
    if (ftop) {
        const std::vector<TTreeNode*> rows = visibleNodes();
        if (std::find(rows.begin(), rows.end(), ftop) == rows.end()) ftop = rows.empty() ? nullptr : rows.front();
    }
    updateScrollBar();
    Invalidate();
}

void TTreeView::setSelected(TTreeNode* node) {
    if (node == fselected) return;
    fselected = node;
    // The parents of a selected node open, and the node comes into view.
    if (node)
        for (TTreeNode* p = node->Parent(); p; p = p->Parent())
            if (!p->Expanded()) p->setExpanded(true);
    if (node) {
        const std::vector<TTreeNode*> rows = visibleNodes();
        const int row = static_cast<int>(std::find(rows.begin(), rows.end(), node) - rows.begin());
        // Scrolls no further than needed: a row above becomes the top one, a row below the last
        // one. With the top at 10 and 6 rows in view, selecting row 18 moves the top to 13.
        if (row < topRow())
            scrollToRow(row);
        else if (row >= topRow() + rowsInView())
            scrollToRow(row - rowsInView() + 1);
    }
    Invalidate();
    // Also called with nullptr when the selection is cleared, so handlers must expect that.
    if (OnChange) OnChange(this, node);
}

// Without ShowRoot everything moves one step left: at an Indent of 19, level 2 starts at 19
// instead of 38, and a root's button cell lies at -19, outside the view.
int TTreeView::buttonLeft(const TTreeNode* node) const { return (node->Level() + (ShowRoot ? 0 : -1)) * Indent; }

// The button cell, a gap of 2, then the image with its own gap. At level 1 with ShowRoot, an
// Indent of 19 and images 16 wide, that is 19 + 19 + 2 + 18 = 58.
int TTreeView::textLeft(const TTreeNode* node) const {
    return buttonLeft(node) + Indent + 2 + (Images ? Images->Width + 2 : 0);
}

TRect TTreeView::rowRect(TTreeNode* node) const {
    const std::vector<TTreeNode*> rows = visibleNodes();
    const auto it = std::find(rows.begin(), rows.end(), node);
    if (it == rows.end()) return TRect{};
    // Relative to the top row, so a node scrolled off above gets a negative y. A node under a
    // closed parent has no row and returned an empty rectangle above.
    const int y = (static_cast<int>(it - rows.begin()) - topRow()) * RowHeight;
    return Rect(0, y, ClientWidth() - (fscroll->Visible() ? fscroll->Width() : 0), y + RowHeight);
}

// The whole width of a row belongs to its node; GetHitTestInfoAt tells which part was hit. Below
// the last row the result is nullptr.
TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
    if (y < 0 || x < 0) return nullptr;
    const std::vector<TTreeNode*> rows = visibleNodes();
    const size_t row = static_cast<size_t>(topRow() + y / std::max(1, RowHeight));
    return row < rows.size() ? rows[row] : nullptr;
}

THitTests TTreeView::GetHitTestInfoAt(int x, int y) const {
    TTreeNode* n = GetNodeAt(x, y);
    if (!n) return htNowhere;
    const int b = buttonLeft(n);
    if (x < b) return htOnIndent;
    // A node without children has no button, so its cell counts as indent. What follows, up to the
    // end of the text, is the label, images included.
    if (x < b + Indent) return n->HasChildren() ? htOnButton : htOnIndent;
    // The 2 is the offset at which Paint starts the text and the 4 its padding, so these must
    // change together. The cast is needed because measuring goes through the non-const Canvas().
    const int textRight = textLeft(n) + 2 + const_cast<TTreeView*>(this)->Canvas()->TextWidth(n->Text) + 4;
    return x < textRight ? htOnLabel : htOnRight;
}

void TTreeView::FullExpand() {
    fitems.BeginUpdate();
    for (auto& r : fitems.froots) r->Expand(true);
    fitems.EndUpdate();
}

void TTreeView::FullCollapse() {
    fitems.BeginUpdate();
    for (auto& r : fitems.froots) r->Collapse(true);
    fitems.EndUpdate();
}

void TTreeView::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = fcolor;
    c->FillRect(ClientRect());
    c->Font.Assign(Font);
    const std::vector<TTreeNode*> rows = visibleNodes();
    const int first = topRow();
    const int w = ClientWidth() - (fscroll->Visible() ? fscroll->Width() : 0);
    const int half = RowHeight / 2;
    for (int r = first; r < static_cast<int>(rows.size()); ++r) {
        const int y = (r - first) * RowHeight;
        if (y >= ClientHeight()) break;
        TTreeNode* n = rows[static_cast<size_t>(r)];
        const int b = buttonLeft(n);
        const int mid = y + half;
        // The centre of the button cell, shared by the button and the vertical line so that they
        // meet.
        const int bx = b + Indent / 2;
        // The selection first: the lines, the box and the image stay on it.
        const int tx = textLeft(n);
        const int tw = c->TextWidth(n->Text) + 4;
        // With HideSelection the mark disappears while the view lacks the focus, though fselected
        // is kept.
        const bool sel = n == fselected && !(HideSelection && !Focused());
        TRect box = RowSelect ? Rect(0, y, w, y + RowHeight) : Rect(tx, y + 1, tx + tw, y + RowHeight - 1);
        c->Brush.Style = bsSolid;
        if (sel) {
            // Without the focus a label selection turns grey and keeps the normal text colour,
            // whereas a whole-row selection keeps the highlight colours.
            c->Brush.Color = Focused() || RowSelect ? GetSysColor(COLOR_HIGHLIGHT) : 0xDCDCDC;
            c->FillRect(box);
            c->Font.Color = Focused() || RowSelect ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Font.Color;
        } else {
            c->Font.Color = Font.Color;
        }
        if (ShowLines) {
            // Up to the node's sibling above (or parent), across to the text, down to a sibling below.
            const bool hasNext = n->Index() + 1 < (n->Parent() ? n->Parent()->Count() : fitems.RootCount());
            if (n->Level() > 0 || ShowRoot) {
                // The last sibling's line stops at the middle of the row, forming a corner;
                // otherwise it runs on to the next row.
                dotted(c, bx, y, bx, hasNext ? y + RowHeight : mid, lineColour);
                dotted(c, bx, mid, b + Indent, mid, lineColour);
            }
            // The lines of the parents that go on below.
            for (TTreeNode* p = n->Parent(); p; p = p->Parent()) {
                // An ancestor with a later sibling needs its line carried through this row, in the
                // ancestor's own column. For a last child there is nothing below to reach, so the
                // column stays empty.
                const bool more = p->Index() + 1 < (p->Parent() ? p->Parent()->Count() : fitems.RootCount());
                if (more && (p->Level() > 0 || ShowRoot)) {
                    const int px = buttonLeft(p) + Indent / 2;
                    dotted(c, px, y, px, y + RowHeight, lineColour);
                }
            }
        }
        if (ShowButtons && n->HasChildren()) {
            c->Pen.Color = lineColour;
            c->Brush.Color = fcolor;
            // Drawn after the lines, so the filled box covers their crossing. Right and bottom
            // edges are exclusive, as in GDI: the box is 9 pixels wide, from bx - 4 to bx + 4, and
            // the strokes inside are 5 long.
            c->Rectangle(bx - 4, mid - 4, bx + 5, mid + 5);
            c->Pen.Color = clBlack;
            c->MoveTo(bx - 2, mid);
            c->LineTo(bx + 3, mid);
            // The horizontal stroke alone is a minus; the vertical one turns it into a plus for a
            // closed node.
            if (!n->Expanded()) {
                c->MoveTo(bx, mid - 2);
                c->LineTo(bx, mid + 3);
            }
        }
        if (Images) {
            // Tests fselected and not sel, so the selected image stays even when HideSelection
            // hides the mark. A negative SelectedIndex falls back to the ordinary image.
            const int image = n == fselected && n->SelectedIndex >= 0 ? n->SelectedIndex : n->ImageIndex;
            Images->Draw(c, b + Indent + 2, y + (RowHeight - Images->Height) / 2, image);
        }
        // A clear brush lets the selection colour show through behind the text.
        c->Brush.Style = bsClear;
        c->TextOut(tx + 2, y + (RowHeight - c->TextHeight(n->Text)) / 2, n->Text);
        c->Brush.Style = bsSolid;
        if (OnAdvancedCustomDrawItem) {
            OnAdvancedCustomDrawItem(this, n, Rect(tx, y + 1, tx + tw, y + RowHeight - 1));
            // The handler draws on the same canvas and may change its font and brush, which the
            // next row relies on.
            c->Font.Assign(Font);
            c->Brush.Style = bsSolid;
        }
        if (n == fselected && Focused()) c->DrawFocusRect(box);
    }
    // With the focus and no node chosen, the whole view shows it.
    if (Focused() && !fselected) c->DrawFocusRect(Rect(0, 0, w, ClientHeight()));
}

// The same box Paint uses for a label selection, so the two must stay in step. A hidden node gives
// an empty rectangle.
TRect TTreeView::textRect(TTreeNode* node) const {
    const TRect r = rowRect(node);
    if (r.Bottom == r.Top) return r;
    const int tx = textLeft(node);
    const int tw = const_cast<TTreeView*>(this)->Canvas()->TextWidth(node->Text) + 4;
    return Rect(tx, r.Top + 1, tx + tw, r.Bottom - 1);
}

void TTreeView::WndProc(TMessage& msg) {
    const int x = GET_X_LPARAM(msg.LParam);
    const int y = GET_Y_LPARAM(msg.LParam);
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (Enabled()) {
            // Comes before the node lookup: an open caption editor that loses the focus commits
            // its text first, and its handlers may change the rows.
            if (HandleAllocated()) SetFocus();
            TTreeNode* n = GetNodeAt(x, y);
            const THitTests hit = GetHitTestInfoAt(x, y);
            if (n && hit == htOnButton) {
                // A click on the button toggles without selecting. A quick second click arrives as
                // a double-click message and takes this same branch, so it toggles back.
                n->setExpanded(!n->Expanded());
            } else if (n && (RowSelect || hit == htOnLabel)) {
                setSelected(n);
                if (msg.Msg == WM_LBUTTONDBLCLK && n->HasChildren()) n->setExpanded(!n->Expanded());
            }
        }
        TCustomControl::WndProc(msg);
        return;
    case WM_MOUSEWHEEL:
        TCustomControl::WndProc(msg);
        scrollToRow(topRow() + wheelRows(msg.WParam));
        msg.Result = 1;
        return;
    case WM_KEYDOWN: {
        TCustomControl::WndProc(msg);
        // The inherited handling goes first, and a key it marks as taken doesn't also move the
        // selection.
        if (msg.Result == keyTaken) return;
        const std::vector<TTreeNode*> rows = visibleNodes();
        if (rows.empty()) return;
        const auto it = std::find(rows.begin(), rows.end(), fselected);
        // With no selection this is -1, so both Up and Down choose row 0: max(0, -2) and min(last,
        // 0).
        const int cur = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
        const int last = static_cast<int>(rows.size()) - 1;
        switch (static_cast<int>(msg.WParam)) {
        case vkF2: StartEdit(fselected); break;
        case VK_UP: setSelected(rows[static_cast<size_t>(std::max(0, cur - 1))]); break;
        case VK_DOWN: setSelected(rows[static_cast<size_t>(std::min(last, cur + 1))]); break;
        case VK_HOME: setSelected(rows.front()); break;
        case VK_END: setSelected(rows.back()); break;
        case VK_RIGHT:
            // The first press opens the node and the next one moves to its first child; Left
            // mirrors this by closing first and then going to the parent.
            if (fselected && fselected->HasChildren()) {
                if (!fselected->Expanded())
                    fselected->setExpanded(true);
                else
                    setSelected(fselected->getFirstChild());
            }
            break;
        case VK_LEFT:
            if (fselected) {
                if (fselected->Expanded())
                    fselected->setExpanded(false);
                else if (fselected->Parent())
                    setSelected(fselected->Parent());
            }
            break;
        case VK_RETURN:
            if (OnClick) OnClick(this);
            break;
        default: break;
        }
        return;
    }
    case WM_CHAR: {
        TCustomControl::WndProc(msg);
        const auto ch = static_cast<char32_t>(msg.WParam);
        // Control characters such as Enter, Escape and Backspace also arrive as WM_CHAR and must
        // not enter the search text.
        if (ch < 0x20 || ch == 0x7F) return;
        const std::vector<TTreeNode*> rows = visibleNodes();
        const auto it = std::find(rows.begin(), rows.end(), fselected);
        const int cur = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
        // The search sees rows by number, with the text fetched through the lambda. It refers to
        // the local row list, so it may be used during this call only.
        const int found = ftypeAhead->find(ch, cur, static_cast<int>(rows.size()),
                                           [&](int i) { return rows[static_cast<size_t>(i)]->Text; });
        if (found >= 0) setSelected(rows[static_cast<size_t>(found)]);
        return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The selection colours and the focus frame depend on Focused(), so a focus change needs a
        // repaint.
        Invalidate();
        break;
    default: break;
    }
    TCustomControl::WndProc(msg);
}

// ---- TListItem ----

void TListItem::setSelected(bool v) {
    // With MultiSelect just this item's flag changes. Otherwise the view's selection is replaced,
    // and clearing an unselected item leaves the others alone.
    if (fview->MultiSelect)
        fview->setItemSelected(this, v);
    else if (v)
        fview->setSelected(this);
    else if (fselected)
        fview->setSelected(nullptr);
}

bool TListItem::Focused() const { return fview->ItemFocused() == this; }

void TListItem::setFocused(bool v) {
    if (v)
        fview->setItemFocused(this);
    else if (Focused())
        fview->setItemFocused(nullptr);
}

// Scrolls as little as possible: with the top at 4 and 5 rows in view, item 10 makes the top 6. An
// item already in view moves nothing.
void TListItem::MakeVisible() {
    const int i = Index();
    if (i < fview->TopIndex())
        fview->setTopIndex(i);
    else if (i >= fview->TopIndex() + fview->rowsInView())
        fview->setTopIndex(i - fview->rowsInView() + 1);
}

bool TListItem::EditCaption() { return fview->StartEdit(this); }

// A limit of 0 or less means no limit. The minimum is applied last and so wins over the maximum:
// width 50, maximum 40 and minimum 60 give 60. A result of 0 hides the column.
int TListColumn::shownWidth() const {
    int w = Width;
    if (MaxWidth > 0) w = std::min(w, MaxWidth);
    if (MinWidth > 0) w = std::max(w, MinWidth);
    return std::max(0, w);
}

int TListItem::Index() const {
    for (int i = 0; i < fview->Count(); ++i)
        if (fview->Item(i) == this) return i;
    return -1;
}

// ---- TListView ----

TListView::TListView(TComponent* aowner) : TCustomControl(aowner) {
    fcolor = clWhite;
    fwidth = 250;
    fheight = 150;
    fscroll = new TScrollBar(this);
    fscroll->setKind(sbVertical);
    fscroll->setVisible(false);
    fscroll->setParent(this);
    fscroll->OnScroll = [this](TObject*, TScrollCode, int& pos) {
        setTopIndex(pos);
        pos = ftop;
    };
}

TListView::~TListView() {
    ffocused = nullptr;
    fediting = nullptr;
    fhot = nullptr;
    // The timer was created without an owner, so nothing else frees it; if it was never created,
    // deleting nullptr does nothing.
    delete fhover;
}

void TListView::setHot(TListItem* item) {
    if (item == fhot) return;
    fhot = item;
    Invalidate();
    if (!fhover) {
        fhover = new TTimer(nullptr);
        fhover->setEnabled(false);
        fhover->OnTimer = [this](TObject*) {
            // Stopped first so that it fires once per hover. Keys of 0 make this a plain click,
            // which selects the one item and raises OnClick.
            fhover->setEnabled(false);
            if (fhot) clickAt(fhot->Index(), 0);
        };
    }
    // Moving to another item restarts the full wait, and leaving the items stops it. A HoverTime
    // of 0 or less leaves just the highlight.
    fhover->setEnabled(false);
    if (fhot && HoverTime > 0) {
        fhover->setInterval(static_cast<uint32_t>(HoverTime));
        fhover->setEnabled(true);
    }
}

void TListView::EndUpdate() {
    if (fupdate > 0 && --fupdate == 0) itemsChanged();
}

int TListView::SelCount() const {
    int n = 0;
    for (const auto& it : fitems) n += it->fselected ? 1 : 0;
    return n;
}

// Reports real changes only, so callers can apply it to whole ranges without repeated events. A
// null item is accepted, which select relies on when clearing.
void TListView::setItemSelected(TListItem* item, bool v) {
    if (!item || item->fselected == v) return;
    item->fselected = v;
    if (OnSelectItem) OnSelectItem(this, item, v);
    Invalidate();
}

void TListView::ClearSelection() {
    for (const auto& it : fitems) setItemSelected(it.get(), false);
}

void TListView::setItemFocused(TListItem* item) {
    if (item == ffocused) return;
    ffocused = item;
    if (item) item->MakeVisible();
    Invalidate();
}

int TListView::captionLeft() const { return 4 + (SmallImages ? SmallImages->Width + 2 : 0); }

bool TListView::StartEdit(TListItem* item) {
    if (!item || ReadOnly) return false;
    if (fediting) EndEdit(false);
    if (OnEditing) {
        bool allow = true;
        OnEditing(this, item, allow);
        if (!allow) return false;
    }
    // Must precede itemRect, whose result depends on the top index.
    item->MakeVisible();
    if (!feditor) feditor = makeEditor(this, [this](bool cancel) { EndEdit(cancel); });
    fediting = item;
    const TRect r = itemRect(item->Index());
    const int x = captionLeft();
    const int first = ColumnCount() > 0 ? fcolumns.front()->shownWidth() : ClientWidth();
    showEditor(this, feditor, TRect{x, r.Top, x + std::max(60, first - x), r.Bottom}, item->Caption);
    return true;
}

void TListView::EndEdit(bool cancel) {
    TListItem* item = fediting;
    if (!item) return;
    // Cleared first for the same reason as in the tree view: the OnExit of the hidden editor must
    // not end the edit a second time.
    fediting = nullptr;
    std::string s = hideEditor(this, feditor);
    if (!cancel) {
        if (OnEdited) OnEdited(this, item, s);
        item->Caption = s;
    }
    Invalidate();
}

TListColumn* TListView::addColumn(const std::string& caption, int width) {
    auto col = std::make_unique<TListColumn>();
    col->Caption = caption;
    col->Width = width;
    fcolumns.push_back(std::move(col));
    Invalidate();
    // The column is allocated on its own, so this pointer stays valid when the vector grows.
    return fcolumns.back().get();
}

TListColumn* TListView::Column(int i) const {
    return i >= 0 && i < ColumnCount() ? fcolumns[static_cast<size_t>(i)].get() : nullptr;
}

// The view is refreshed while the item is still blank; the caller fills it in through the returned
// pointer, which stays valid as more items are added.
TListItem* TListView::addItem() {
    fitems.push_back(std::make_unique<TListItem>(this));
    itemsChanged();
    return fitems.back().get();
}

// The edit, the focus and the hover are released while the items still exist, since the edit and
// the timer hold pointers to them. The selection goes with the items, without OnSelectItem.
void TListView::Clear() {
    if (fediting) EndEdit(true);
    ffocused = nullptr;
    setHot(nullptr);
    fitems.clear();
    ftop = 0;
    itemsChanged();
}

TListItem* TListView::Item(int i) const { return i >= 0 && i < Count() ? fitems[static_cast<size_t>(i)].get() : nullptr; }

// An index out of range is ignored. As in Clear, pointers to the item are dropped before it is
// freed, and the loss of a selected item raises no OnSelectItem.
void TListView::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    TListItem* item = fitems[static_cast<size_t>(i)].get();
    if (fediting == item) EndEdit(true);
    if (ffocused == item) ffocused = nullptr;
    if (fhot == item) setHot(nullptr);
    fitems.erase(fitems.begin() + i);
    itemsChanged();
}

// With several items selected this is the first in list order, not the one clicked last.
TListItem* TListView::Selected() const {
    for (const auto& it : fitems)
        if (it->fselected) return it.get();
    return nullptr;
}

int TListView::ItemIndex() const {
    const TListItem* s = Selected();
    return s ? s->Index() : -1;
}

// Out-of-range values become -1, which clears the selection. The check matters because the
// single-selection part of select uses the index directly.
void TListView::setItemIndex(int i) { select(i >= 0 && i < Count() ? i : -1, false); }

void TListView::setSelected(TListItem* item) { select(item ? item->Index() : -1, false); }

// The index must be valid or -1. byUser decides only whether OnClick is raised; OnSelectItem
// follows changes from either source.
void TListView::select(int index, bool byUser) {
    if (MultiSelect) {
        // One item alone.
        for (int i = 0; i < Count(); ++i)
            if (i != index) setItemSelected(fitems[static_cast<size_t>(i)].get(), false);
        TListItem* item = Item(index);
        setItemSelected(item, true);
        ffocused = item;
        if (item) item->MakeVisible();
        if (byUser && OnClick) OnClick(this);
        return;
    }
    const int before = ItemIndex();
    // Done even if the selection stays the same; with -1 the focused item is kept.
    if (index >= 0) ffocused = fitems[static_cast<size_t>(index)].get();
    if (index == before) {
        // Choosing the selected item again still counts as a click but raises no OnSelectItem.
        if (byUser && OnClick) OnClick(this);
        return;
    }
    if (before >= 0) {
        // The old item is cleared and reported before the new one is set, so during this event the
        // list has no selection.
        fitems[static_cast<size_t>(before)]->fselected = false;
        if (OnSelectItem) OnSelectItem(this, fitems[static_cast<size_t>(before)].get(), false);
    }
    if (index >= 0) {
        fitems[static_cast<size_t>(index)]->fselected = true;
        if (index < ftop)
            setTopIndex(index);
        else if (index >= ftop + rowsInView())
            setTopIndex(index - rowsInView() + 1);
        if (OnSelectItem) OnSelectItem(this, fitems[static_cast<size_t>(index)].get(), true);
    }
    Invalidate();
    if (byUser && OnClick) OnClick(this);
}

void TListView::clickAt(int index, uintptr_t keys) {
    TListItem* item = Item(index);
    if (!item) return;
    // Without MultiSelect the modifier keys have no effect. If both are held, Ctrl takes
    // precedence over Shift.
    if (!MultiSelect || !(keys & (MK_CONTROL | MK_SHIFT))) {
        select(index, true);
        return;
    }
    if (keys & MK_CONTROL) {
        setItemSelected(item, !item->fselected);
    } else {
        // The range runs from the focused item to the clicked one in either direction, and items
        // outside it are deselected: with the focus at 5, Shift and a click on 2 select 2 to 5.
        // The focus then moves to 2, where the next range starts.
        const int from = ffocused ? ffocused->Index() : index;
        for (int i = 0; i < Count(); ++i)
            setItemSelected(fitems[static_cast<size_t>(i)].get(), i >= std::min(from, index) && i <= std::max(from, index));
    }
    ffocused = item;
    Invalidate();
    if (OnClick) OnClick(this);
}

// The header takes its share first: a height of 150, a header of 20 and rows of 17 give 130 / 17 =
// 7 whole rows.
int TListView::rowsInView() const { return std::max(1, (ClientHeight() - HeaderHeight()) / std::max(1, RowHeight)); }

void TListView::setTopIndex(int i) {
    i = std::clamp(i, 0, std::max(0, Count() - rowsInView()));
    if (i == ftop) return;
    ftop = i;
    updateScrollBar();
    Invalidate();
}

void TListView::updateScrollBar() {
    const bool over = Count() > rowsInView();
    const int sw = GetSystemMetrics(SM_CXVSCROLL);
    fscroll->SetBounds(ClientWidth() - sw, HeaderHeight(), sw, std::max(0, ClientHeight() - HeaderHeight()));
    fscroll->setVisible(over);
    if (over) {
        fscroll->setPageSize(rowsInView());
        fscroll->SetParams(ftop, 0, Count() - 1);
    }
}

void TListView::Resize() {
    // A taller view may leave empty space below the last item, so the top moves back: 20 items
    // with the top at 14 and 10 rows now in view give 10.
    if (ftop > std::max(0, Count() - rowsInView())) ftop = std::max(0, Count() - rowsInView());
    updateScrollBar();
    TCustomControl::Resize();
}

void TListView::itemsChanged() {
    // During an update the refresh is skipped, and EndUpdate makes up for it with one call.
    if (fupdate > 0) return;
    if (ftop > std::max(0, Count() - rowsInView())) ftop = std::max(0, Count() - rowsInView());
    updateScrollBar();
    Invalidate();
}

// Plain arithmetic without a range check: items above the top get a position above the first row,
// so callers scroll first if they need the item in view.
TRect TListView::itemRect(int index) const {
    const int y = HeaderHeight() + (index - ftop) * RowHeight;
    return Rect(0, y, ClientWidth() - (fscroll->Visible() ? fscroll->Width() : 0), y + RowHeight);
}

TListItem* TListView::GetItemAt(int x, int y) const {
    if (y < HeaderHeight() || x < 0) return nullptr;
    const int i = ftop + (y - HeaderHeight()) / std::max(1, RowHeight);
    TListItem* item = Item(i);
    if (!item || RowSelect) return item;
    // Without whole-row selection only the caption's cell holds the item.
    const int first = ColumnCount() > 0 ? fcolumns.front()->shownWidth() : ClientWidth();
    return x < first ? item : nullptr;
}

void TListView::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = fcolor;
    c->FillRect(ClientRect());
    c->Font.Assign(Font);
    const int w = ClientWidth() - (fscroll->Visible() ? fscroll->Width() : 0);
    if (ShowColumnHeaders) {
        int x = 0;
        c->Brush.Color = 0xF0F0F0;
        c->FillRect(Rect(0, 0, w, HeaderHeight()));
        c->Pen.Color = 0xC0C0C0;
        for (const auto& col : fcolumns) {
            if (col->shownWidth() == 0) continue;
            c->Brush.Style = bsClear;
            c->TextOut(x + 4, (HeaderHeight() - c->TextHeight(col->Caption)) / 2, col->Caption);
            c->Brush.Style = bsSolid;
            x += col->shownWidth();
            c->MoveTo(x - 1, 2);
            c->LineTo(x - 1, HeaderHeight() - 2);
        }
        c->MoveTo(0, HeaderHeight() - 1);
        c->LineTo(w, HeaderHeight() - 1);
    }
    const int h = ClientHeight();
    for (int i = ftop; i < Count(); ++i) {
        const TRect r = itemRect(i);
        if (r.Top >= h) break;
        TListItem* item = fitems[static_cast<size_t>(i)].get();
        TOwnerDrawState st = item->fselected ? odSelected : 0;
        // Tells the handler that the view has the focus while this item is selected; it doesn't
        // depend on ffocused.
        if (Focused() && item->fselected) st |= odFocused;
        if (HotTrack && item == fhot) st |= odHotLight;
        if (OnDrawItem) {
            // The brush is only prepared; the handler fills and draws the row itself, and the
            // default text, images and grid line are skipped.
            c->Brush.Color = item->fselected ? GetSysColor(COLOR_HIGHLIGHT) : fcolor;
            OnDrawItem(this, i, r, st);
            continue;
        }
        const int firstW = ColumnCount() > 0 ? fcolumns.front()->shownWidth() : w;
        const TRect selBox =
            RowSelect ? r : Rect(0, r.Top, std::min(firstW, captionLeft() + c->TextWidth(item->Caption) + 4), r.Bottom);
        if (item->fselected) {
            c->Brush.Color = GetSysColor(COLOR_HIGHLIGHT);
            c->FillRect(selBox);
        }
        int x = 0;
        // Without columns there is still one pass, which shows the caption over the full width.
        for (int k = 0; k < std::max(1, ColumnCount()); ++k) {
            // Column 0 is the caption and column k shows sub-item k - 1; a missing sub-item is
            // drawn as empty text.
            const std::string text = k == 0 ? item->Caption : (k - 1 < item->SubItems.Count() ? item->SubItems.Strings(k - 1) : std::string());
            const int cw = ColumnCount() > 0 ? fcolumns[static_cast<size_t>(k)]->shownWidth() : w;
            if (cw == 0) continue;
            const bool inSel = item->fselected && (RowSelect || k == 0);
            c->Font.Color = inSel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Font.Color;
            int tx = x + 4;
            if (k == 0 && SmallImages) {
                SmallImages->Draw(c, x + 2, r.Top + (RowHeight - SmallImages->Height) / 2, item->ImageIndex);
                tx = x + captionLeft();
            }
            c->Brush.Style = bsClear;
            const bool right = ColumnCount() > 0 && fcolumns[static_cast<size_t>(k)]->Alignment == taRightJustify;
            // Text too long for its column starts at the left instead: with x at 100 and a width
            // of 80, a text of 30 starts at 144, while one of 90 would start at 84 and is held at
            // 104.
            if (right) tx = std::max(tx, x + cw - 6 - c->TextWidth(text));
            const TRect cell = Rect(x + 4, r.Top, x + cw - 2, r.Bottom);
            c->TextRect(cell, tx, r.Top + (RowHeight - c->TextHeight(text)) / 2, text);
            c->Brush.Style = bsSolid;
            x += cw;
        }
        if (GridLines) {
            c->Pen.Color = 0xE0E0E0;
            c->MoveTo(0, r.Bottom - 1);
            c->LineTo(w, r.Bottom - 1);
        }
    }
}

void TListView::WndProc(TMessage& msg) {
    const int x = GET_X_LPARAM(msg.LParam);
    const int y = GET_Y_LPARAM(msg.LParam);
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (Enabled()) {
            if (HandleAllocated()) SetFocus();
            if (TListItem* item = GetItemAt(x, y)) clickAt(item->Index(), msg.WParam);
        }
        TControl::WndProc(msg);
        return;
    case WM_LBUTTONUP:
        // A list reports its clicks by selection, not by release.
        if (OnMouseUp) OnMouseUp(this, mbLeft, 0, x, y);
        return;
    case WM_MOUSEMOVE:
        // Without RowSelect, x is taken as 0 so that the pointer anywhere along the row makes the
        // item hot, although a click needs the first column.
        if (HotTrack) setHot(GetItemAt(RowSelect ? x : 0, y));
        break;
    case WM_MOUSELEAVE:
        if (HotTrack) setHot(nullptr);
        break;
    case WM_MOUSEWHEEL:
        TCustomControl::WndProc(msg);
        setTopIndex(ftop + wheelRows(msg.WParam));
        msg.Result = 1;
        return;
    case WM_KEYDOWN: {
        TCustomControl::WndProc(msg);
        // An empty list must stop here, because Home would otherwise pass select an index that
        // doesn't exist.
        if (msg.Result == keyTaken || Count() == 0) return;
        // Movement starts from the focused item, which after a Ctrl click may differ from the
        // first selected one. With neither, -1 leads Up and Down to item 0. Moves count as user
        // actions and so raise OnClick.
        const int cur = ffocused ? ffocused->Index() : ItemIndex();
        switch (static_cast<int>(msg.WParam)) {
        case vkF2: StartEdit(ffocused ? ffocused : Selected()); break;
        case VK_UP: select(std::max(0, cur - 1), true); break;
        case VK_DOWN: select(std::min(Count() - 1, cur + 1), true); break;
        case VK_HOME: select(0, true); break;
        case VK_END: select(Count() - 1, true); break;
        default: break;
        }
        return;
    }
    default: break;
    }
    TCustomControl::WndProc(msg);
}
