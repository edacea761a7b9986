#pragma once
// The body of the file picker's own window: a folder tree (the computer "This PC" with its drives,
// an optional Documents branch, folders read when a branch opens) and a report list of one folder's
// subfolders and its files of the wanted types (name, size, date modified, date created). Choosing
// a folder in the list moves the tree there, and moving the tree fills the list. Drives are "/" and
// the mounted file systems (netman's drives); a path starts at the drive whose root is its longest
// prefix. There are no computers or shares here. Hidden means a name starting with '.'.
#include "r_base.h"

#include "comctrls.h"

#include <memory>
#include <string>
#include <vector>

class TdirView;
class TImageList;

class TDirList : public TListView {
    KX_CLASS(TDirList, r_dirView)
  public:
    explicit TDirList(TComponent* aowner);
    ~TDirList() override;
    [[nodiscard]] const std::string& path() const { return fpath; }
    // Lists the folder's subfolders, then its files whose type is in filter.
    void setpath(const std::string& value);
    // "1023 bytes", "1.0 Kb", "1.0 Mb", "1.0 Gb" (from the 64-bit size).
    [[nodiscard]] static std::string sizeText(int64_t size);
    // The short date and the time with seconds, local time, of a UTC date-time.
    [[nodiscard]] static std::string dateText(TDateTime utc);
    // An item whose first sub-item is empty is a folder.
    [[nodiscard]] static bool isFolder(const TListItem* item);

    std::string fpath;
    TListItem* overItem = nullptr;
    TdirView* dirView = nullptr;
    bool editing = false;
    bSet filter;
    TNotifyEvent onSelect;
    TNotifyEvent onDirectory;

    void doSelectItem(TObject* sender, TListItem* item, bool selected);
    void doDrawItem(TWinControl* control, int index, TRect rect, TOwnerDrawState state);
    void doEdited(TObject* sender, TListItem* item, std::string& s);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseLeave(TObject* sender);
};

class TdirView : public TTreeView {
    KX_CLASS(TdirView, r_dirView)
  public:
    // withDocs and asSave are read by Restart; the constructor builds the tree with them false.
    explicit TdirView(TComponent* aowner);
    ~TdirView() override;
    // Builds the tree again.
    void Restart();
    [[nodiscard]] TDirList* dirList() const { return fdirList; }
    // Links a list: its folder choices move this tree.
    void setdirList(TDirList* value);
    [[nodiscard]] const std::string& path() const { return fpath; }
    // Moves the tree to the folder; a missing part stops at the deepest node found.
    void setpath(const std::string& value);
    // The path of the selected node's parent.
    [[nodiscard]] std::string parentPath() const;
    // A node's folder: a drive's root (with its '/'), the Documents folder, else the parent's
    // folder and the node's name; empty for "This PC" or null.
    [[nodiscard]] std::string getPath(TTreeNode* node) const;
    [[nodiscard]] bool hasSubDir(const std::string& dir) const;
    // The last node whose text equals text without case: among all nodes when node is null, else
    // among its children.
    [[nodiscard]] TTreeNode* find(TTreeNode* node, const std::string& text) const;
    // Reads the node's subfolders; false when it has none.
    bool RefreshNode(TTreeNode* node);
    [[nodiscard]] bool isUseableDir(const std::string& dir) const;
    [[nodiscard]] bool isVisible(const std::string& path) const;

    TTreeNode* thisNd = nullptr;
    TTreeNode* docNd = nullptr;
    TTreeNode* overNd = nullptr;
    std::string thisComputer;
    TDirList* fdirList = nullptr;
    std::string docPath;
    std::string fpath;
    TTreeNode* parentNode = nullptr;
    std::vector<TTreeNode*> pathNd;
    std::unique_ptr<TImageList> cil; // 0 a folder, 1 the computer
    bool withDocs = false;
    bool asSave = false;
    TNotifyEvent onChangePath;

    void doClick(TObject* sender);
    void doExpanding(TObject* sender, TTreeNode* node, bool& allow);
    void doAdvancedDraw(TObject* sender, TTreeNode* node, const TRect& textRect);
    void doEdited(TObject* sender, TTreeNode* node, std::string& s);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);

  private:
    bool fexpandEvents = false;
    void addFolder(TTreeNode* parent, const std::string& name, const std::string& folder, int image);
    [[nodiscard]] TTreeNode* childNamed(TTreeNode* node, const std::string& name) const;
    void notePathNodes(TTreeNode* node);
};
