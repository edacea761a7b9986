#pragma once
// The class library's shell views on the file system: a tree of folders from the root "/" whose
// branches are read when they open, and a report list of one folder's entries (name, size, kind,
// date of change) with the icon theme's icons. Both are filled synchronously: right after a folder
// is set its entries are there to count, compare and select. A folder whose name begins with '.' is
// hidden; hidden entries are shown only with otHidden.
#include "comctrls.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

using TShellObjectTypes = uint8_t;
inline constexpr TShellObjectTypes otFolders = 1, otNonFolders = 2, otHidden = 4;

// One entry of a folder as the shell offers it.
class TShellFolder : public TObject {
    KX_CLASS(TShellFolder, ShellCtrls)
  public:
    TShellFolder(std::string path, std::string name, bool folder, int64_t size, TDateTime modified)
        : fpath(std::move(path)), fname(std::move(name)), ffolder(folder), fsize(size), fmodified(modified) {}
    // The full name.
    [[nodiscard]] const std::string& PathName() const { return fpath; }
    [[nodiscard]] const std::string& DisplayName() const { return fname; }
    [[nodiscard]] bool IsFolder() const { return ffolder; }
    // Bytes; 0 for a folder.
    [[nodiscard]] int64_t Size() const { return fsize; }
    // The time of the last change, local time.
    [[nodiscard]] TDateTime Modified() const { return fmodified; }

  private:
    std::string fpath;
    std::string fname;
    bool ffolder;
    int64_t fsize;
    TDateTime fmodified;
};

// Asked for each entry before it is listed; CanAdd false leaves it out.
using TAddFolderEvent = std::function<void(TObject* Sender, TShellFolder* AFolder, bool& CanAdd)>;

// The folders of the file system. A folder's node has an expand box when it holds a folder; its
// children are read when it first opens, sorted by name without case. Editing a node's text renames
// the folder on disk, never over an existing name: a refused rename beeps and keeps the old text.
class TShellTreeView : public TTreeView {
    KX_CLASS(TShellTreeView, ShellCtrls)
  public:
    explicit TShellTreeView(TComponent* aowner);
    ~TShellTreeView() override;
    // otFolders, with otHidden the dot-folders too (set before the first path).
    TShellObjectTypes ObjectTypes = otFolders;
    // The folder icon before each node (set before the first path).
    bool ShowImages = true;
    // The selected node's folder, without a trailing '/' (except the root "/"); empty for none.
    [[nodiscard]] std::string Path() const;
    // Opens the branches down to the folder ('\' read as '/') and selects its node; with a missing
    // part it stops at the deepest folder found. False when the whole path was not found.
    bool setPath(const std::string& path);
    // The folder of a node.
    [[nodiscard]] std::string NodePath(const TTreeNode* node) const;
    // Reads the node's folders again, keeping the opened branches that remain.
    void Refresh(TTreeNode* node);
    // The root node, made on first use.
    TTreeNode* RootNode();

  protected:
    bool CanExpand(TTreeNode* node) override;
    void Edited(TTreeNode* node, std::string& S) override;

  private:
    std::unique_ptr<TImageList> fimages;
    void loadChildren(TTreeNode* node);
    [[nodiscard]] bool isPlaceholder(const TTreeNode* node) const;
    void dropPlaceholder(TTreeNode* node);
    [[nodiscard]] bool listed(const std::string& name) const;
    [[nodiscard]] bool hasSubfolder(const std::string& folder) const;
    void addFolderNode(TTreeNode* parent, const std::string& name);
};

// The entries of one folder: its folders, then its other entries, each group sorted by name
// without case; columns name, size, kind (the MIME database's name) and date of change.
class TShellListView : public TListView {
    KX_CLASS(TShellListView, ShellCtrls)
  public:
    explicit TShellListView(TComponent* aowner);
    ~TShellListView() override;
    TShellObjectTypes ObjectTypes = otFolders | otNonFolders;
    // The icon theme's icon of each entry's kind (set before the first folder).
    bool ShowImages = true;
    TAddFolderEvent OnAddFolder;
    [[nodiscard]] const std::string& Root() const { return froot; }
    // Lists the folder ('\' read as '/'); false, with the list emptied, when it cannot be read.
    bool setRoot(const std::string& path);
    // Reads the folder again.
    bool Refresh();
    // The entry of an item (by the item's index), or null.
    [[nodiscard]] TShellFolder* Folders(int index) const;
    [[nodiscard]] TShellFolder* SelectedFolder() const;
    // The size as the column shows it: "0 KB" for an empty file, else whole kilobytes rounded up
    // with thousands separated by ',' ("1 KB", "1,024 KB").
    [[nodiscard]] static std::string sizeText(int64_t bytes);

  private:
    std::string froot;
    std::vector<std::unique_ptr<TShellFolder>> fentries;
    std::unique_ptr<TImageList> fimages;
    // Per kind (a folder, or a file's lower-case extension): its name and image.
    struct Kind {
        std::string name;
        int image = -1;
    };
    std::map<std::string, Kind> fkinds;
    const Kind& kindOf(const std::string& name, bool folder);
};
