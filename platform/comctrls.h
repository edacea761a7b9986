#pragma once
// The class library's tree and list views, painted by the layer: a tree of nodes with data and
// children, drawn with dotted lines and expand boxes; a report list of items in columns under a
// header. Both can be read-only, select whole rows, report clicks and find the entry at a point.
#include "forms.h"
#include "stdctrls.h"

#include <memory>
#include <string>
#include <vector>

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
    TTVChangedEvent OnChange;
    TTVExpandedEvent OnExpanded;
    TTVExpandedEvent OnCollapsed;
    void WndProc(TMessage& msg) override;
    void nodesChanged();

  protected:
    void Paint() override;

  private:
    friend class TTreeNodes;
    TTreeNodes fitems;
    TTreeNode* fselected = nullptr;
    TTreeNode* ftop = nullptr;
    TScrollBar* fscroll = nullptr;
    int topRow() const;
    int rowsInView() const;
    void scrollToRow(int row);
    void updateScrollBar();
    int buttonLeft(const TTreeNode* node) const;
};

// ---- list view ----
enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };

class TListColumn : public TObject {
    KX_CLASS(TListColumn, ComCtrls)
  public:
    std::string Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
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
    void setSelected(bool v);
    int Index() const;

  private:
    friend class TListView;
    TListView* fview;
    bool fselected = false;
};

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;

// A report list: a header of columns and rows of items with their sub-items, a vertical scroll bar
// when the rows overflow. A click selects the item (or, with RowSelect off, only a click on its
// caption does), the arrows and the wheel move.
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
    TListItem* Selected() const;
    void setSelected(TListItem* item);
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
    bool ShowColumnHeaders = true;
    bool GridLines = false;
    int RowHeight = 18;
    TLVSelectItemEvent OnSelectItem;
    TDrawItemEvent OnDrawItem;
    void WndProc(TMessage& msg) override;
    void itemsChanged();

  protected:
    void Paint() override;

  private:
    std::vector<std::unique_ptr<TListColumn>> fcolumns;
    std::vector<std::unique_ptr<TListItem>> fitems;
    int ftop = 0;
    TScrollBar* fscroll = nullptr;
    int rowsInView() const;
    void select(int index, bool byUser);
    void updateScrollBar();
};
