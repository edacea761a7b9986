// The folder tree and folder list of the file picker's own window.
#include "r_dirView.h"

#include "icons.h"
#include "imglist.h"
#include "r_Font.h"
#include "r_date.h"
#include "r_network2.h"
#include "sysutils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {
// The mark of a branch not read yet: its one child, which gives the node its expand box.
char placeholderMark;

// The Unix convention of a leading dot; an empty name does not count as hidden.
bool hiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

std::string oneDecimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}
} // namespace

// ==== TDirList ====

TDirList::TDirList(TComponent* aowner) : TListView(aowner) {
    if (auto* p = dynamic_cast<TWinControl*>(aowner)) setParent(p);
    ShowHint = true;
    // Hot tracking without hover selection.
    HotTrack = true;
    HoverTime = 1000000;
    Font.Name = os->fontname();
    RowSelect = true;
    ViewStyle = vsReport;
    GridLines = true;
    addColumn(os->wd("general", "FILENAME"), 150);
    addColumn(os->wd("general", "SIZE"), 80);
    addColumn(os->wd("general", "DATE MODIFIED"), 130);
    addColumn(os->wd("general", "DATE CREATED"), 130);
    OnSelectItem = [this](TObject* s, TListItem* i, bool sel) { doSelectItem(s, i, sel); };
    OnDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState st) { doDrawItem(c, i, r, st); };
    // While a name is being edited this flag makes doSelectItem ignore selection events, so a
    // rename does not open the folder or pick the file; doEdited clears it.
    OnEditing = [this](TObject*, TListItem*, bool&) { editing = true; };
    OnEdited = [this](TObject* s, TListItem* i, std::string& t) { doEdited(s, i, t); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseLeave = [this](TObject* s) { doMouseLeave(s); };
}

TDirList::~TDirList() {
    // List and tree point at each other, so whichever goes first clears the other's pointer, and
    // does so only if that pointer still refers to itself.
    if (dirView && dirView->fdirList == this) dirView->fdirList = nullptr;
}

// Steps of 1024 with one decimal from Kb upward: 1023 gives "1023 bytes", 1536 gives "1.5 Kb". Gb
// is the last unit, so larger sizes just grow in number. The text is never empty, which isFolder
// relies on.
std::string TDirList::sizeText(int64_t size) {
    if (size <= 1023) return std::to_string(size) + " bytes";
    const double k = static_cast<double>(size) / 1024;
    if (k < 1024) return oneDecimal(k) + " Kb";
    const double m = k / 1024;
    if (m < 1024) return oneDecimal(m) + " Mb";
    return oneDecimal(m / 1024) + " Gb";
}

std::string TDirList::dateText(TDateTime utc) {
    // Zero stands for an unknown date and gives a blank cell.
    if (utc == 0) return {};
    const TDateTime local = UtcToLocal(utc);
    // Without a date manager the text falls back to a fixed year-month-day form with a 24-hour
    // time.
    if (dateman) return dateman->shortDateStrDT(local) + " " + dateman->TimeStrDT(local, true);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(local, y, mo, d);
    DecodeTime(local, h, mi, s, ms);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

// A row is a folder when its size cell is blank: setpath gives folders three empty cells, while a
// file has at least "0 bytes". A null item is not a folder. Filling in a size for folders would
// break this test.
bool TDirList::isFolder(const TListItem* item) {
    return item && (item->SubItems.Count() == 0 || item->SubItems.Strings(0).empty());
}

void TDirList::setpath(const std::string& value) {
    fpath = IncludeTrailingPathDelimiter(value);
    BeginUpdate();
    Clear();
    // Clear destroys the items, so the hovered one must be forgotten before a repaint or mouse
    // move compares against it.
    overItem = nullptr;
    TStringList dirs;
    os->SubDirListShort(fpath, &dirs);
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::string name = dirs.Strings(i);
        if (hiddenName(name)) continue;
        TListItem* item = addItem();
        item->Caption = name;
        for (int k = 0; k < 3; ++k) item->SubItems.Add("");
        item->ImageIndex = 0;
    }
    TStringList files;
    os->ShortFileList(fpath, "*", &files);
    for (int i = 0; i < files.Count(); ++i) {
        const std::string name = files.Strings(i);
        const std::string full = fpath + name;
        const int code = os->getFileType(full);
        // The type code is the index into filter, so codes outside 0-255 are dropped before the
        // test is made.
        if (hiddenName(name) || code < 0 || code > 255 || !filter.test(static_cast<size_t>(code))) continue;
        TListItem* item = addItem();
        item->Caption = name;
        // A negative size is shown as "0 bytes".
        item->SubItems.Add(sizeText(std::max<int64_t>(0, FileSizeByName(full))));
        item->SubItems.Add(dateText(os->FileLastModified(full)));
        item->SubItems.Add(dateText(os->FileDateTime(full)));
    }
    EndUpdate();
}

void TDirList::doSelectItem(TObject*, TListItem* item, bool selected) {
    // A change of selection can also report the row being left; only the row that is now selected
    // may trigger an action.
    if (editing || !selected || item != Selected()) return;
    if (isFolder(item)) {
        if (onDirectory) onDirectory(this);
    } else if (onSelect) {
        onSelect(this);
    }
}

void TDirList::doDrawItem(TWinControl*, int index, TRect rect, TOwnerDrawState state) {
    TListItem* item = Item(index);
    if (!item) return;
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xFFFFFF;
    // Selection outranks hovering, so a selected row keeps its colour under the mouse.
    if (state & odSelected)
        c->Brush.Color = dlgColour;
    else if ((state & odHotLight) || item == overItem)
        c->Brush.Color = 0xFCFAF5;
    c->FillRect(rect);
    int x = rect.Left + 4;
    if (isFolder(item)) {
        // Folder names are indented by 16 even when there is no image list; with the image drawn
        // the indent becomes 22.
        x = rect.Left + 16;
        // The folder's own image (the tree's image 0; image 1 is the computer).
        if (dirView && dirView->Images) {
            dirView->Images->Draw(c, rect.Left, rect.Top + 1, 0);
            x += 6;
        }
    }
    c->Font.Name = os->fontname();
    c->Font.Color = 0;
    c->Brush.Style = bsClear;
    int left = rect.Left;
    for (int k = 0; k < ColumnCount(); ++k) {
        const int w = Column(k)->shownWidth();
        // Column 0 is the caption and column k takes sub-item k - 1; a row with too few sub-items
        // shows blanks.
        const std::string text = k == 0 ? item->Caption : (k - 1 < item->SubItems.Count() ? item->SubItems.Strings(k - 1) : "");
        const TRect cell = Rect(left, rect.Top, left + w, rect.Bottom);
        const int tx = k == 0 ? x : left + 4;
        c->TextRect(cell, tx, rect.Top + (rect.Height() - c->TextHeight(text)) / 2, text);
        left += w;
    }
    c->Brush.Style = bsSolid;
}

// The text in s is what the row will show, so a refused or failed rename puts the old name back
// into it and beeps. An unchanged name touches nothing on disk.
void TDirList::doEdited(TObject*, TListItem* item, std::string& s) {
    const std::string old = item->Caption;
    if (s != old) {
        const bool usable = !s.empty() && s.find('/') == std::string::npos && s != "." && s != "..";
        // Never over an existing file or folder.
        if (!usable || FileExists(fpath + s) || DirectoryExists(fpath + s) || !MoveFile(fpath + old, fpath + s)) {
            s = old;
            beep();
        }
    }
    editing = false;
}

void TDirList::doMouseMove(TObject*, TShiftState, int x, int y) {
    TListItem* item = GetItemAt(x, y);
    // Moves within one row end here, which avoids a repaint for each mouse message.
    if (item == overItem) return;
    overItem = item;
    // The hint on screen belongs to the previous row and is taken down before the new text is set.
    if (Application) Application->CancelHint();
    Hint = item ? fpath + item->Caption : std::string();
    Invalidate();
}

void TDirList::doMouseLeave(TObject*) {
    if (!overItem) return;
    overItem = nullptr;
    Invalidate();
}

// ==== TdirView ====

TdirView::TdirView(TComponent* aowner) : TTreeView(aowner) {
    if (auto* p = dynamic_cast<TWinControl*>(aowner)) setParent(p);
    cil = std::make_unique<TImageList>(nullptr);
    cil->Width = cil->Height = 16;
    cil->AddIcon(LoadThemeIcon({"folder"}, 16));
    cil->AddIcon(LoadThemeIcon({"computer"}, 16));
    // Nodes use the fixed indexes 0 for a folder and 1 for a computer. If either icon failed to
    // load the numbers could be shifted, so the list is attached only when both are there.
    if (cil->Count() == 2) Images = cil.get();
    Font.Name = os->fontname();
    ShowButtons = true;
    RowSelect = true;
    ShowHint = true;
    // Restart reads the computers and drives from netman, so the manager has to exist before the
    // call below.
    if (!netman) netman = new TnetMan(Application ? Application->MainForm : nullptr);
    thisComputer = netman->name;
    Restart();
    OnClick = [this](TObject* s) { doClick(s); };
    OnExpanding = [this](TObject* s, TTreeNode* n, bool& allow) { doExpanding(s, n, allow); };
    OnAdvancedCustomDrawItem = [this](TObject* s, TTreeNode* n, const TRect& r) { doAdvancedDraw(s, n, r); };
    OnEdited = [this](TObject* s, TTreeNode* n, std::string& t) { doEdited(s, n, t); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
}

TdirView::~TdirView() {
    if (fdirList && fdirList->dirView == this) fdirList->dirView = nullptr;
    // The image list is a member and is destroyed before the base class, so the tree must let go
    // of it first.
    Images = nullptr;
}

bool TdirView::isUseableDir(const std::string& dir) const { return asSave ? WriteAccess(dir) : ReadAccess(dir); }

bool TdirView::isVisible(const std::string& path) const {
    const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
    return !hiddenName(name) && (FileExists(path) || DirectoryExists(path));
}

// Stops at the first visible subfolder, so a large folder need not be read to its end. The error
// codes keep unreadable folders from throwing; a folder that cannot be opened counts as having
// none.
bool TdirView::hasSubDir(const std::string& dir) const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code dec;
        if (!hiddenName(it->path().filename().string()) && it->is_directory(dec)) return true;
    }
    return false;
}

void TdirView::addFolder(TTreeNode* parent, const std::string& name, const std::string& folder, int image) {
    TTreeNode* n = parent ? Items()->AddChild(parent, name) : Items()->Add(nullptr, name);
    n->ImageIndex = n->SelectedIndex = image;
    // Reading one level ahead decides whether the node gets an expand box; the contents themselves
    // wait until RefreshNode replaces the placeholder.
    if (hasSubDir(folder)) Items()->AddChildObject(n, "", &placeholderMark);
}

void TdirView::Restart() {
    log("restart");
    // Expand events are off while the tree is built, so the setExpanded calls below do not send
    // doExpanding to read the disk.
    fexpandEvents = false;
    Items()->BeginUpdate();
    Items()->Clear();
    thisNd = Items()->Add(nullptr, os->wd("general", "This PC"));
    thisNd->ImageIndex = thisNd->SelectedIndex = 1;
    docNd = nullptr;
    if (withDocs) {
        docPath = IncludeTrailingPathDelimiter(os->LocationOf(5));
        docNd = Items()->Add(nullptr, os->wd("general", "Documents"));
        docNd->ImageIndex = docNd->SelectedIndex = 0;
        if (hasSubDir(docPath)) Items()->AddChildObject(docNd, "", &placeholderMark);
    }
    for (int i = 0; i < netman->computers->Count(); ++i) {
        TTreeNode* n = Items()->Add(nullptr, netman->computers->Strings(i));
        n->ImageIndex = n->SelectedIndex = 1;
    }
    for (int i = 0; i < netman->drives->Count(); ++i) {
        const std::string root = IncludeTrailingPathDelimiter(netman->drives->Strings(i));
        if (isUseableDir(root)) addFolder(thisNd, root, root, 0);
    }
    // Top-level nodes with nothing below them go.
    for (int i = Items()->RootCount() - 1; i >= 0; --i) {
        TTreeNode* n = Items()->Root(i);
        if (n->HasChildren()) continue;
        // The pointers are cleared before the node goes, since later code takes a null thisNd or
        // docNd to mean that the branch is absent.
        if (n == thisNd) thisNd = nullptr;
        if (n == docNd) docNd = nullptr;
        n->Delete();
    }
    for (int i = 0; i < Items()->RootCount(); ++i) {
        TTreeNode* n = Items()->Root(i);
        // Documents stays closed with its placeholder, so its folders are read when it is first
        // opened.
        if (n == docNd) continue;
        n->ImageIndex = n->SelectedIndex = 1;
        n->setExpanded(true);
    }
    Items()->EndUpdate();
    // With the path and its nodes forgotten, the next click on a folder counts as a change and no
    // deleted node is left marked as on the path.
    fpath.clear();
    pathNd.clear();
    parentNode = nullptr;
    fexpandEvents = true;
    log("restart end");
}

void TdirView::setdirList(TDirList* value) {
    fdirList = value;
    if (!value) return;
    // The list passes itself as sender, which is how doClick tells a folder opened in the list
    // from a click in the tree.
    value->onDirectory = [this](TObject* s) { doClick(s); };
    value->dirView = this;
}

// Builds the path from the node upward: for "user" below "home" below the drive "/", the text
// grows from "user" to "home/user" to "/home/user". The walk stops at the computer node, which
// itself has no path and gives an empty string.
std::string TdirView::getPath(TTreeNode* node) const {
    if (!node || node == thisNd) return {};
    if (node == docNd) return docPath;
    // A drive node's text is its root.
    if (node->Parent() == thisNd && thisNd) return node->Text;
    std::string path = node->Text;
    for (TTreeNode* p = node->Parent(); p && p != thisNd; p = p->Parent()) {
        const std::string above = p == docNd ? docPath : (p->Parent() == thisNd && thisNd ? p->Text : p->Text + "/");
        path = IncludeTrailingPathDelimiter(above) + path;
    }
    return path;
}

std::string TdirView::parentPath() const { return Selected() ? getPath(Selected()->Parent()) : std::string(); }

// With a node, searches its direct children; with null, the whole tree from top to bottom. Case is
// ignored, and the last match wins because the loops do not stop at the first.
TTreeNode* TdirView::find(TTreeNode* node, const std::string& text) const {
    TTreeNode* found = nullptr;
    if (node) {
        for (int i = 0; i < node->Count(); ++i)
            if (SameText(node->Item(i)->Text, text)) found = node->Item(i);
        return found;
    }
    std::vector<TTreeNode*> stack;
    TTreeNodes* nodes = const_cast<TdirView*>(this)->Items();
    // Pushed in reverse so that the stack hands the nodes back in display order.
    for (int i = nodes->RootCount() - 1; i >= 0; --i) stack.push_back(nodes->Root(i));
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        if (SameText(n->Text, text)) found = n;
        for (int i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
    }
    return found;
}

bool TdirView::RefreshNode(TTreeNode* node) {
    const std::string path = getPath(node);
    // The computer node has no folder to read; its children are kept and it may be expanded.
    if (path.empty()) return true;
    // The former setting is restored at the end, not simply switched on, so a caller that turned
    // events off keeps them off.
    const bool events = fexpandEvents;
    fexpandEvents = false;
    Items()->BeginUpdate();
    // Removes the placeholder as well as folders from an earlier reading, so a branch shows the
    // disk as it is now.
    node->DeleteChildren();
    TStringList dirs;
    os->SubDirListShort(IncludeTrailingPathDelimiter(path), &dirs);
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::string folder = IncludeTrailingPathDelimiter(path) + dirs.Strings(i);
        if (isVisible(folder) && isUseableDir(folder)) addFolder(node, dirs.Strings(i), folder, 0);
    }
    Items()->EndUpdate();
    fexpandEvents = events;
    return dirs.Count() > 0;
}

void TdirView::doExpanding(TObject*, TTreeNode* node, bool& allow) {
    if (fexpandEvents) allow = RefreshNode(node);
}

// An exact match comes first, since "Docs" and "docs" can be two folders side by side; find then
// accepts a difference in case.
TTreeNode* TdirView::childNamed(TTreeNode* node, const std::string& name) const {
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text == name) return node->Item(i);
    return find(node, name);
}

// Records the chain from the node to the top for doAdvancedDraw: the top-level node goes into
// parentNode, those below it into pathNd.
void TdirView::notePathNodes(TTreeNode* node) {
    pathNd.clear();
    parentNode = nullptr;
    for (TTreeNode* n = node; n; n = n->Parent()) {
        if (n->Parent())
            pathNd.push_back(n);
        else
            parentNode = n;
    }
}

void TdirView::setpath(const std::string& value) {
    if (value.empty()) return;
    log("set path " + value);
    // A backslash is part of a name here (a\b is one folder), never a separator.
    const std::string& v = value;
    if (fdirList) fdirList->setpath(v);
    TTreeNode* node = nullptr;
    std::string rest;
    // docPath ends with a delimiter, so a sibling such as "Documents2" does not match. Documents
    // is tried before the drives, which hold the same folder by a longer way.
    if (withDocs && docNd && v.rfind(docPath, 0) == 0) {
        node = docNd;
        rest = v.substr(docPath.size());
    } else if (thisNd) {
        // The drive whose root is the longest prefix of the path.
        size_t best = 0;
        for (int i = 0; i < thisNd->Count(); ++i) {
            const std::string root = thisNd->Item(i)->Text;
            // With roots "/" and "/media/usb/", the path "/media/usb/a" matches both, and the 11
            // characters of the second win, leaving "a". The second test lets "/media/usb" without
            // its delimiter match that root too.
            if ((v.rfind(root, 0) == 0 || IncludeTrailingPathDelimiter(v) == root) && root.size() > best) {
                best = root.size();
                node = thisNd->Item(i);
            }
        }
        // A root matched without its delimiter is one character longer than the path, and substr
        // would throw for a start beyond the end.
        if (node) rest = v.size() > best ? v.substr(best) : std::string();
    }
    if (node) {
        size_t start = 0;
        while (start < rest.size()) {
            size_t end = rest.find('/', start);
            if (end == std::string::npos) end = rest.size();
            const std::string part = rest.substr(start, end - start);
            start = end + 1;
            // Doubled or trailing slashes give empty parts, which are skipped.
            if (part.empty()) continue;
            // Expanding sends doExpanding to read the branch, so real folders have replaced the
            // placeholder before the name is looked up.
            node->setExpanded(true);
            TTreeNode* next = childNamed(node, part);
            // A folder the tree does not show ends the walk; the deepest node reached is selected,
            // while fpath still takes the full value.
            if (!next) break;
            node = next;
        }
        setSelected(node);
        notePathNodes(node);
    }
    fpath = v;
    if (onChangePath) onChangePath(this);
    Invalidate();
    log("set path end " + value);
}

void TdirView::doClick(TObject* sender) {
    if (fdirList && sender == fdirList) {
        // The new path is built in full before setpath clears the list, which destroys item.
        if (TListItem* item = fdirList->Selected()) setpath(IncludeTrailingPathDelimiter(fpath) + item->Caption);
    } else {
        const std::string p = getPath(Selected());
        // The computer node has no path, and a click on the current folder changes nothing, so
        // neither refills the list or calls onChangePath.
        if (!p.empty() && p != fpath) {
            fpath = p;
            notePathNodes(Selected());
            if (fdirList) fdirList->setpath(fpath);
            if (onChangePath) onChangePath(this);
        }
    }
    Invalidate();
}

void TdirView::doAdvancedDraw(TObject*, TTreeNode* node, const TRect& textRect) {
    // The whole chain down to the current folder is highlighted, not just the selected node.
    const bool onPath = node == parentNode || std::find(pathNd.begin(), pathNd.end(), node) != pathNd.end();
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = onPath ? os->selColour : 0xFFFFFF;
    c->FillRect(Rect(textRect.Left, textRect.Top + 1, textRect.Right, textRect.Bottom + 1));
    c->Font.Color = onPath ? 0xFFFFFF : 0;
    c->Brush.Style = bsClear;
    c->TextOut(textRect.Left + 1, textRect.Top + 1 + (textRect.Height() - c->TextHeight(node->Text)) / 2, node->Text);
}

void TdirView::doEdited(TObject*, TTreeNode* node, std::string& s) {
    const std::string from = getPath(node);
    // The computer, Documents and drive nodes carry labels or roots, not plain folder names, so
    // their old text is put back.
    if (from.empty() || node->Parent() == thisNd || node == docNd) {
        s = node->Text;
        return;
    }
    if (s == node->Text) return;
    const std::string to = IncludeTrailingPathDelimiter(getPath(node->Parent())) + s;
    const bool usable = !s.empty() && s.find('/') == std::string::npos && s != "." && s != "..";
    if (!usable || !MoveFile(from, to)) {
        s = node->Text;
        return;
    }
    // getPath and childNamed work from node texts, so the new name must be in place before setpath
    // looks for it.
    node->Text = s;
    setpath(to);
}

void TdirView::doMouseMove(TObject*, TShiftState, int x, int y) {
    TTreeNode* n = GetNodeAt(x, y);
    if (n == overNd) return;
    overNd = n;
    if (Application) Application->CancelHint();
    Hint = getPath(n);
}
