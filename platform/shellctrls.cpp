// The shell's folder tree and folder list, read from the file system as they are shown.
#include "shellctrls.h"

#include "icons.h"
#include "sysutils.h"
#include "unicode.h"
#include "winapi.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// The mark of a folder's unread children: the one child that gives its node an expand box.
char placeholderMark;

std::string slashed(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool isHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

bool isFolder(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_directory(ec);
}

bool byName(const std::string& a, const std::string& b) {
    const int c = utf8CompareText(a, b);
    return c != 0 ? c < 0 : a < b;
}

// The local time of a file's last change.
TDateTime localModified(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    std::tm t{};
    const time_t secs = st.st_mtim.tv_sec;
    if (!localtime_r(&secs, &t)) return 0;
    TDateTime d = 0, tm = 0;
    if (!TryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, d)) return 0;
    TryEncodeTime(t.tm_hour, t.tm_min, std::min(t.tm_sec, 59), 0, tm);
    return d + tm;
}

std::string dateText(TDateTime dt) {
    if (dt == 0) return {};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
    return buf;
}

HICON smallIcon(const std::string& name, bool folder) {
    SHFILEINFO info;
    const uint32_t attrs = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!SHGetFileInfo(name, attrs, &info, SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON)) return nullptr;
    return info.hIcon;
}
} // namespace

// ---- TShellTreeView ----

TShellTreeView::TShellTreeView(TComponent* aowner) : TTreeView(aowner) { ReadOnly = false; }

TShellTreeView::~TShellTreeView() { Images = nullptr; }

TTreeNode* TShellTreeView::RootNode() {
    if (TTreeNode* root = Items()->GetFirstNode()) return root;
    if (ShowImages && !fimages) {
        fimages = std::make_unique<TImageList>(nullptr);
        fimages->Width = fimages->Height = GetSystemMetrics(SM_CXSMICON);
        if (fimages->AddIcon(smallIcon("/", true)) >= 0) Images = fimages.get();
    }
    TTreeNode* root = Items()->Add(nullptr, "/");
    root->ImageIndex = 0;
    Items()->AddChildObject(root, "", &placeholderMark);
    return root;
}

bool TShellTreeView::isPlaceholder(const TTreeNode* node) const { return node && node->Data == &placeholderMark; }

void TShellTreeView::dropPlaceholder(TTreeNode* node) {
    // The mark is no folder: its going is nobody's business.
    const TTVDeletionEvent deletion = OnDeletion;
    OnDeletion = nullptr;
    node->Delete();
    OnDeletion = deletion;
}

bool TShellTreeView::listed(const std::string& name) const {
    return name != "." && name != ".." && (!isHiddenName(name) || (ObjectTypes & otHidden));
}

bool TShellTreeView::hasSubfolder(const std::string& folder) const {
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec))
        if (listed(it->path().filename().string()) && isFolder(*it)) return true;
    return false;
}

std::string TShellTreeView::NodePath(const TTreeNode* node) const {
    if (!node) return {};
    std::string path;
    for (const TTreeNode* n = node; n && n->Parent(); n = n->Parent()) path = "/" + n->Text + path;
    return path.empty() ? "/" : path;
}

std::string TShellTreeView::Path() const { return Selected() ? NodePath(Selected()) : std::string(); }

void TShellTreeView::addFolderNode(TTreeNode* parent, const std::string& name) {
    TTreeNode* n = Items()->AddChild(parent, name);
    n->ImageIndex = 0;
    const std::string path = NodePath(n);
    if (hasSubfolder(path)) Items()->AddChildObject(n, "", &placeholderMark);
}

void TShellTreeView::loadChildren(TTreeNode* node) {
    if (!(node->Count() == 1 && isPlaceholder(node->Item(0)))) return;
    Items()->BeginUpdate();
    dropPlaceholder(node->Item(0));
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(NodePath(node), fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (listed(name) && isFolder(*it)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), byName);
    for (const std::string& name : names) addFolderNode(node, name);
    Items()->EndUpdate();
}

bool TShellTreeView::CanExpand(TTreeNode* node) {
    loadChildren(node);
    return node->HasChildren();
}

bool TShellTreeView::setPath(const std::string& path) {
    const std::string p = slashed(path);
    TTreeNode* node = RootNode();
    bool whole = true;
    size_t start = 0;
    while (start < p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        loadChildren(node);
        TTreeNode* next = nullptr;
        for (int i = 0; i < node->Count() && !next; ++i)
            if (node->Item(i)->Text == part) next = node->Item(i);
        if (!next) {
            whole = false;
            break;
        }
        node = next;
    }
    setSelected(node);
    return whole;
}

void TShellTreeView::Refresh(TTreeNode* node) {
    if (!node) return;
    // The opened branches below, by folder, to open again.
    std::vector<std::string> opened;
    std::vector<TTreeNode*> stack{node};
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        if (n->Expanded() && n != node) opened.push_back(NodePath(n));
        for (int i = 0; i < n->Count(); ++i) stack.push_back(n->Item(i));
    }
    const std::string selected = Path();
    const bool wasOpen = node->Expanded();
    Items()->BeginUpdate();
    node->DeleteChildren();
    Items()->AddChildObject(node, "", &placeholderMark);
    node->setExpanded(false);
    if (wasOpen) {
        loadChildren(node);
        node->setExpanded(node->HasChildren());
    } else if (!hasSubfolder(NodePath(node))) {
        dropPlaceholder(node->Item(0));
    }
    Items()->EndUpdate();
    std::sort(opened.begin(), opened.end());
    for (const std::string& p : opened) {
        // Folders that went stay closed.
        const std::string before = Path();
        if (setPath(p)) Selected()->setExpanded(true);
        if (!before.empty()) setPath(before);
    }
    if (!selected.empty()) setPath(selected);
}

void TShellTreeView::Edited(TTreeNode* node, std::string& S) {
    TTreeView::Edited(node, S);
    if (S == node->Text || !node->Parent()) return;
    const std::string from = NodePath(node);
    const std::string to = IncludeTrailingPathDelimiter(NodePath(node->Parent())) + S;
    const bool usable = !S.empty() && S != "." && S != ".." && S.find('/') == std::string::npos;
    if (!usable || !MoveFile(from, to)) {
        MessageBeep(0);
        S = node->Text;
    }
}

// ---- TShellListView ----

TShellListView::TShellListView(TComponent* aowner) : TListView(aowner) {
    ViewStyle = vsReport;
    addColumn("Name", 200);
    addColumn("Size", 80)->Alignment = taRightJustify;
    addColumn("Type", 120);
    addColumn("Date Modified", 120);
}

TShellListView::~TShellListView() { SmallImages = nullptr; }

std::string TShellListView::sizeText(int64_t bytes) {
    const int64_t kb = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    std::string digits = std::to_string(kb);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits + " KB";
}

const TShellListView::Kind& TShellListView::kindOf(const std::string& name, bool folder) {
    const std::string ext = folder ? std::string("/") : LowerCase(ExtractFileExt(name));
    const auto found = fkinds.find(ext);
    if (found != fkinds.end()) return found->second;
    Kind k;
    // The kind follows from the name alone, as the extension decides which files are listed.
    const std::string probe = folder ? name : "file" + (ext.empty() ? std::string() : ext);
    SHFILEINFO info;
    if (SHGetFileInfo(probe, folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info,
                      SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME))
        k.name = info.szTypeName;
    if (ShowImages) {
        if (!fimages) {
            fimages = std::make_unique<TImageList>(nullptr);
            fimages->Width = fimages->Height = GetSystemMetrics(SM_CXSMICON);
        }
        k.image = fimages->AddIcon(smallIcon(probe, folder));
        if (k.image >= 0) SmallImages = fimages.get();
    }
    return fkinds.emplace(ext, k).first->second;
}

bool TShellListView::setRoot(const std::string& path) {
    froot = slashed(path);
    BeginUpdate();
    Clear();
    fentries.clear();
    std::vector<std::unique_ptr<TShellFolder>> found;
    std::error_code ec;
    fs::directory_iterator it(froot, fs::directory_options::skip_permission_denied, ec);
    const bool ok = !ec;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isHiddenName(name) && !(ObjectTypes & otHidden)) continue;
        const bool folder = isFolder(*it);
        if (!(ObjectTypes & (folder ? otFolders : otNonFolders))) continue;
        std::error_code sec;
        const int64_t size = folder ? 0 : static_cast<int64_t>(it->file_size(sec));
        const std::string full = IncludeTrailingPathDelimiter(froot) + name;
        found.push_back(std::make_unique<TShellFolder>(full, name, folder, sec ? 0 : size, localModified(full)));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a->IsFolder() != b->IsFolder()) return a->IsFolder();
        return byName(a->DisplayName(), b->DisplayName());
    });
    for (auto& f : found) {
        bool canAdd = true;
        if (OnAddFolder) OnAddFolder(this, f.get(), canAdd);
        if (!canAdd) continue;
        const Kind& k = kindOf(f->DisplayName(), f->IsFolder());
        TListItem* item = addItem();
        item->Caption = f->DisplayName();
        item->SubItems.Add(f->IsFolder() ? std::string() : sizeText(f->Size()));
        item->SubItems.Add(k.name);
        item->SubItems.Add(dateText(f->Modified()));
        item->ImageIndex = k.image;
        item->Data = f.get();
        fentries.push_back(std::move(f));
    }
    EndUpdate();
    return ok && !ec;
}

bool TShellListView::Refresh() { return setRoot(froot); }

TShellFolder* TShellListView::Folders(int index) const {
    TListItem* item = Item(index);
    return item ? static_cast<TShellFolder*>(item->Data) : nullptr;
}

TShellFolder* TShellListView::SelectedFolder() const {
    TListItem* item = Selected();
    return item ? static_cast<TShellFolder*>(item->Data) : nullptr;
}
