#pragma once
// The class library's tree and list views, painted by the layer: a tree of nodes with data and
// children, drawn with dotted lines and expand boxes; a report list of items in columns under a
// header. Both can be read-only, select whole rows, report clicks and find the entry at a point,
// draw an image of an image list before an entry's text and edit an entry's text in place.
#include "forms.h"
#include "imglist.h"
#include "stdctrls.h"

#include <memory>
#include <string>
#include <vector>

namespace forms_internal {
class TTypeAhead;
}

// ---- tree view ----
class TTreeView;
class TTreeNodes;

class TTreeNode : public TObject {
    KX_CLASS(TTreeNode, ComCtrls)
  public:
    TTreeNode(TTreeNodes* owner, TTreeNode* parent) : fowner(owner), fparent(parent) {}
    ~TTreeNode() override;
    std::string Text;
    void* Data = nullptr;
    int ImageIndex = -1;
    // The image while the node is selected (-1: ImageIndex).
    int SelectedIndex = -1;
    TTreeNode* Parent() const { return fparent; }
    int Count() const { return static_cast<int>(fchildren.size()); }
    TTreeNode* Item(int i) const;
    bool HasChildren() const { return !fchildren.empty(); }
    // The node's place among its parent's children (or the roots).
    int Index() const;
    // 0 for a root.
    int Level() const;
    bool Expanded() const { return fexpanded; }
    void setExpanded(bool v);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void setSelected(bool v);
    // The next node below it as the tree shows it (expanded children first), or null.
    TTreeNode* GetNextVisible() const;
    TTreeNode* getFirstChild() const { return fchildren.empty() ? nullptr : fchildren.front().get(); }
    // Takes the node out of the tree and frees it with its children.
    void Delete();
    void DeleteChildren();
    // Starts editing the node's text in place; false when the view is read-only or OnEditing
    // refuses.
    bool EditText();
    // The children ordered by text, without case.
    void AlphaSort();

  private:
    friend class TTreeNodes;
    TTreeNodes* fowner;
    TTreeNode* fparent;
    std::vector<std::unique_ptr<TTreeNode>> fchildren;
    bool fexpanded = false;
};

// The nodes of a tree view: the roots, each with its children.
class TTreeNodes : public TObject {
    KX_CLASS(TTreeNodes, ComCtrls)
  public:
    explicit TTreeNodes(TTreeView* view) : fview(view) {}
    ~TTreeNodes() override;
    // A new last root (after sibling's last sibling when given), and a new last child.
    TTreeNode* Add(TTreeNode* sibling, const std::string& s);
    TTreeNode* AddObject(TTreeNode* sibling, const std::string& s, void* data);
    TTreeNode* AddChild(TTreeNode* parent, const std::string& s);
    TTreeNode* AddChildObject(TTreeNode* parent, const std::string& s, void* data);
    void Clear();
    // Every node, roots and children.
    int Count() const;
    TTreeNode* GetFirstNode() const { return froots.empty() ? nullptr : froots.front().get(); }
    int RootCount() const { return static_cast<int>(froots.size()); }
    TTreeNode* Root(int i) const;
    void BeginUpdate() { ++fupdate; }
    void EndUpdate();
    TTreeView* Owner() const { return fview; }

  private:
    friend class TTreeNode;
    friend class TTreeView;
    TTreeView* fview;
    std::vector<std::unique_ptr<TTreeNode>> froots;
    int fupdate = 0;
    void changed();
    std::vector<std::unique_ptr<TTreeNode>>& siblingsOf(TTreeNode* parent) { return parent ? parent->fchildren : froots; }
    // A node is going: the view forgets it.
    void removing(TTreeNode* node);
};

// Hit areas of GetHitTestInfoAt.
using THitTests = uint16_t;
inline constexpr THitTests htNowhere = 1, htOnButton = 2, htOnIndent = 4, htOnLabel = 8, htOnRight = 16;

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVEditingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
// The new text S of an edited node; the handler may change it. The node takes S afterwards.
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, std::string& S)>;
using TTVDeletionEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
// After the view painted a node: its canvas (Canvas()) and the rectangle of the node's text.
using TTVAdvancedCustomDrawItemEvent = std::function<void(TObject* Sender, TTreeNode* Node, const TRect& TextRect)>;

// Keys, as the system's tree: the arrows, Home and End move the selection (OnChange), Left and
// Right close and open, typing finds a node by the start of its text, Enter reports a click; Tab
// reaches it, and with the focus the selected row (or the whole view) shows a focus rectangle.
class TTreeView : public TCustomControl {
    KX_CLASS(TTreeView, ComCtrls)
  public:
    explicit TTreeView(TComponent* aowner);
    ~TTreeView() override;
    TTreeNodes* Items() { return &fitems; }
    TTreeNode* Selected() const { return fselected; }
    void setSelected(TTreeNode* node);
    TTreeNode* TopItem() const { return ftop; }
    void setTopItem(TTreeNode* node);
    // The node on the row at the client point, or null.
    TTreeNode* GetNodeAt(int x, int y) const;
    THitTests GetHitTestInfoAt(int x, int y) const;
    // The rows as shown (expanded children under their parents).
    std::vector<TTreeNode*> visibleNodes() const;
    TRect rowRect(TTreeNode* node) const;
    void FullExpand();
    void FullCollapse();
    bool ReadOnly = false;
    bool RowSelect = false;
    bool ShowLines = true;
    bool ShowButtons = true;
    bool ShowRoot = true;
    bool HideSelection = false;
    int Indent = 19;
    int RowHeight = 18;
    // The images of the nodes, drawn before their texts (not owned).
    TImageList* Images = nullptr;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVExpandedEvent OnCollapsed;
    TTVDeletionEvent OnDeletion;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    // The rectangle of a node's text (its label) in client coordinates; empty when not in view.
    [[nodiscard]] TRect textRect(TTreeNode* node) const;
    // In-place editing: F2 or EditText starts it over the node's text; Enter or leaving the editor
    // ends it (OnEdited, then the node takes the text), Escape cancels it (OnCancelEdit).
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;
    TTVChangedEvent OnCancelEdit;
    [[nodiscard]] bool IsEditing() const { return fediting != nullptr; }
    [[nodiscard]] TTreeNode* EditingNode() const { return fediting; }
    // The editor while editing, else null.
    [[nodiscard]] TEdit* EditControl() const { return fediting ? feditor : nullptr; }
    bool StartEdit(TTreeNode* node);
    void EndEdit(bool cancel);
    void WndProc(TMessage& msg) override;
    void nodesChanged();

  protected:
    void Paint() override;
    // The scroll bar takes the new size (and shows or hides) as the view is resized.
    void Resize() override;
    // Before a node opens (then OnExpanding asks): false keeps it closed.
    virtual bool CanExpand(TTreeNode* node);
    // The edit of a node's text ended with S: OnEdited, which may change it; the node takes S.
    virtual void Edited(TTreeNode* node, std::string& S);

  private:
    friend class TTreeNode;
    friend class TTreeNodes;
    TTreeNodes fitems;
    TTreeNode* fselected = nullptr;
    TTreeNode* ftop = nullptr;
    TScrollBar* fscroll = nullptr;
    TTreeNode* fediting = nullptr;
    TEdit* feditor = nullptr;
    std::unique_ptr<forms_internal::TTypeAhead> ftypeAhead;
    int topRow() const;
    int rowsInView() const;
    void scrollToRow(int row);
    void updateScrollBar();
    int buttonLeft(const TTreeNode* node) const;
    int textLeft(const TTreeNode* node) const;
};

// ---- list view ----
enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };

class TListColumn : public TObject {
    KX_CLASS(TListColumn, ComCtrls)
  public:
    std::string Caption;
    int Width = 50;
    // Limits of the width shown (0: none); MaxWidth 0 with MinWidth 0 and Width 0 hides it.
    int MinWidth = 0;
    int MaxWidth = 0;
    TAlignment Alignment = taLeftJustify;
    [[nodiscard]] int shownWidth() const;
};

class TListView;

class TListItem : public TObject {
    KX_CLASS(TListItem, ComCtrls)
  public:
    explicit TListItem(TListView* view) : fview(view) {}
    std::string Caption;
    TStringList SubItems;
    void* Data = nullptr;
    int ImageIndex = -1;
    bool Selected() const { return fselected; }
    // With MultiSelect only this item changes; else it becomes the one selected (or none).
    void setSelected(bool v);
    bool Focused() const;
    void setFocused(bool v);
    int Index() const;
    // Scrolls the list so that the item is in view.
    void MakeVisible();
    // Starts editing the caption in place.
    bool EditCaption();

  private:
    friend class TListView;
    TListView* fview;
    bool fselected = false;
};

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVEditingEvent = std::function<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, std::string& S)>;

// A report list: a header of columns and rows of items with their sub-items, a vertical scroll bar
// when the rows overflow. A click selects the item (or, with RowSelect off, only a click on its
// caption does), the arrows and the wheel move. With MultiSelect a click with Ctrl adds or removes
// an item, with Shift the items from the focused one; a plain click selects that item alone.
class TListView : public TCustomControl {
    KX_CLASS(TListView, ComCtrls)
  public:
    explicit TListView(TComponent* aowner);
    ~TListView() override;
    TListColumn* addColumn(const std::string& caption, int width);
    int ColumnCount() const { return static_cast<int>(fcolumns.size()); }
    TListColumn* Column(int i) const;
    TListItem* addItem();
    void Clear();
    int Count() const { return static_cast<int>(fitems.size()); }
    TListItem* Item(int i) const;
    void Delete(int i);
    // The first selected item.
    TListItem* Selected() const;
    void setSelected(TListItem* item);
    [[nodiscard]] int SelCount() const;
    void ClearSelection();
    // The current item (the last one clicked or chosen), or null.
    [[nodiscard]] TListItem* ItemFocused() const { return ffocused; }
    void setItemFocused(TListItem* item);
    int ItemIndex() const;
    void setItemIndex(int i);
    // The item on the row at the client point (below the header), or null.
    TListItem* GetItemAt(int x, int y) const;
    int TopIndex() const { return ftop; }
    void setTopIndex(int i);
    int HeaderHeight() const { return ShowColumnHeaders ? RowHeight + 4 : 0; }
    TRect itemRect(int index) const;
    TViewStyle ViewStyle = vsReport;
    bool ReadOnly = false;
    bool RowSelect = false;
    bool MultiSelect = false;
    bool ShowColumnHeaders = true;
    bool GridLines = false;
    int RowHeight = 18;
    // The images of the items, drawn before their captions (not owned).
    TImageList* SmallImages = nullptr;
    // With HotTrack the item under the mouse is the hot item (drawn with odHotLight); resting on
    // it HoverTime milliseconds selects it as a click would (0: never).
    bool HotTrack = false;
    int HoverTime = 0;
    [[nodiscard]] TListItem* HotItem() const { return fhot; }
    TLVSelectItemEvent OnSelectItem;
    TDrawItemEvent OnDrawItem;
    // In-place editing of a caption, as the tree view's.
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    [[nodiscard]] bool IsEditing() const { return fediting != nullptr; }
    [[nodiscard]] TEdit* EditControl() const { return fediting ? feditor : nullptr; }
    bool StartEdit(TListItem* item);
    void EndEdit(bool cancel);
    // Changes of the items are painted once, at the last EndUpdate.
    void BeginUpdate() { ++fupdate; }
    void EndUpdate();
    void WndProc(TMessage& msg) override;
    void itemsChanged();

  protected:
    void Paint() override;
    // The scroll bar takes the new size (and shows or hides) as the view is resized.
    void Resize() override;

  private:
    std::vector<std::unique_ptr<TListColumn>> fcolumns;
    std::vector<std::unique_ptr<TListItem>> fitems;
    int ftop = 0;
    int fupdate = 0;
    TScrollBar* fscroll = nullptr;
    TListItem* ffocused = nullptr;
    TListItem* fediting = nullptr;
    TListItem* fhot = nullptr;
    TTimer* fhover = nullptr;
    void setHot(TListItem* item);
    TEdit* feditor = nullptr;
    friend class TListItem;
    int rowsInView() const;
    void select(int index, bool byUser);
    void clickAt(int index, uintptr_t keys);
    void setItemSelected(TListItem* item, bool v);
    int captionLeft() const;
    void updateScrollBar();
};
