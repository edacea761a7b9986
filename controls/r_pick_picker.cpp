// The file and folder picker: its parts, layout, browsing, filtering, selection, renaming of a new
// folder and painting.
#include "r_pick.h"

#include "r_File.h"
#include "r_Font.h"
#include "r_edit.h"
#include "r_readers.h"
#include "r_wait2.h"
#include "screen.h"
#include "shellctrls.h"
#include "sysutils.h"
#include "winapi.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace r_pick {

namespace {
// Builds the picker's parts, lays them out and answers their events. doPreShow starts it: it
// builds the tree, whose first layout also makes the file list, and then enters the start folder.
// Folder changes go through setPath, which lists the folder and drops the chosen files; the flag
// first tells it to move the tree too. Clicks, edits and drags of the parts meet in doClick, which
// picks the handler by sender. The handlers keep the chosen names in ffiles and the table in
// ftable, from which the result methods answer. Work that must wait for an event to finish is
// posted through later.
TComponent* ownerOrMainForm(TComponent* aowner) {
    if (aowner) return aowner;
    return Application ? Application->MainForm : nullptr;
}

// The other methods look only for '/', so a path from outside must pass through here first:
// "C:\d\a.dra" becomes "C:/d/a.dra".
std::string slashed(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The file of the folder named so, or differing only in case (names are told apart by case here,
// but a name on the clipboard may come from a system that does not); empty when there is none.
std::string existingName(const std::string& folder, const std::string& name) {
    // The exact name goes first, so with both "Plan.dra" and "plan.dra" in the folder each can
    // still be reached.
    if (FileExists(IncludeTrailingPathDelimiter(folder) + name)) return name;
    std::error_code ec;
    // With the error code a missing or unreadable folder ends the loop instead of throwing, and
    // the result is empty.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (SameText(n, name) && FileExists(IncludeTrailingPathDelimiter(folder) + n)) return n;
    }
    return {};
}

// The hourglass while the picker works; the default cursor again on every way out.
class TpickHourglass {
  public:
    TpickHourglass() {
        if (Screen) Screen->setCursor(crHourGlass);
    }
    ~TpickHourglass() {
        if (Screen) Screen->setCursor(crDefault);
    }
    // A copy would set the default cursor when it goes, while the first one is still at work.
    TpickHourglass(const TpickHourglass&) = delete;
    TpickHourglass& operator=(const TpickHourglass&) = delete;
};
} // namespace

// The call holds only a weak pointer, which does not keep flife alive. Once the picker is
// destroyed the pointer has expired, and neither this nor the method is touched.
TNotifyEvent Tpick::later(void (Tpick::*method)(TObject*)) {
    // Not isLiveObject: a picker made after this one went may stand at its address.
    return [this, method, life = std::weak_ptr<const char>(flife)](TObject* s) {
        if (!life.expired()) (this->*method)(s);
    };
}

Tpick::Tpick(TComponent* aowner)
    : TKXcontrol(ownerOrMainForm(aowner)), ffiles(std::make_unique<TStringList>()),
      fext(std::make_unique<TStringList>()), typeList(std::make_unique<TStringList>()) {
    addLiveObject(this);
    // Null when the owner is not a window control: then no parent is set here, and the destructor
    // has nothing to focus.
    returnControl = dynamic_cast<TWinControl*>(Owner());
    setVisible(false);
    if (returnControl) setParent(returnControl);
    recentStore();
    allowNewDir = true;
    wantTables = true;
    if (TKXini* ini = os->settings()) {
        allowOverwrite = ini->readString("settings", "allow overwrite", "no") == "yes";
        withExtrawidth = ini->readString("settings", "show picker wide", "no") == "yes";
        // The divider is stored in pixels as it was dragged, so only the default goes through gp.
        xdivide = ini->readInteger("settings", "picker divider", os->gp(250));
    } else {
        xdivide = os->gp(250);
    }
    newBut = new r_edit::Tbutton(this);
    newBut->setParent(this);
    newBut->setCaption(os->wd("general", "New sub-directory"));
    newBut->Hide();
    newBut->onClick = [this](TObject* s) { doClick(s); };
    // The filter until an entry point calls setext. The commas at both ends let an extension be
    // looked up whole, as ",dra,", so that "dr" does not match.
    fextstr = ",dra,";
    lfextstr = fextstr;
    saveedit = new r_edit::Tedit(this);
    saveedit->setParent(this);
    saveedit->Hide();
    saveedit->onChange = [this](TObject* s) { doClick(s); };
    split = new r_edit::TVsplit(this);
    split->setParent(this);
    split->onDrag = [this](TObject* s) { doClick(s); };
    split->onDragged = [this](TObject* s) { doClick(s); };
    OnResize = [this](TObject* s) { doResize(s); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
}

Tpick::~Tpick() {
    // The parts go with the control; their events must not reach a picker half gone.
    if (stv) {
        stv->OnDeletion = nullptr;
        stv->OnEdited = nullptr;
    }
    if (fileList) fileList->OnAddFolder = nullptr;
    removeLiveObject(this);
    // Not while the owner frees its components (it is half gone then and has let go of us).
    if (Owner() && returnControl && returnControl->Visible() && returnControl->HandleAllocated())
        returnControl->SetFocus();
}

// ==== result ====

std::string Tpick::getPath() const {
    if (fpath.find('/') == std::string::npos) return {};
    return IncludeTrailingPathDelimiter(fpath);
}

// "dra,SHP" gives ",dra,SHP," in fextstr, the same in lower case in lfextstr for fileListed, and
// two entries in fext. "*" leaves all three empty, which lets any extension pass.
void Tpick::setext(const std::string& list) {
    if (list == "*")
        fextstr.clear();
    else
        fextstr = "," + list + ",";
    lfextstr = LowerCase(fextstr);
    fext->Clear();
    size_t start = 0;
    while (list != "*" && start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        // Empty pieces are skipped, so "dra,,shp" still gives two entries.
        if (end > start) fext->Add(list.substr(start, end - start));
        start = end + 1;
    }
}

// Depends on the mode, so it is meaningful only after an entry point has set option. In save mode
// the typed text is put behind the current folder even if it holds folders of its own.
std::string Tpick::getFname() const {
    if (option == 3) return ffiles->Count() > 0 ? getPath() + ffiles->Strings(0) : std::string();
    if (option == 4) return getPath() + withSaveExtension(saveedit->Text(), fextstr);
    return {};
}

// With "a.dra" and "b.dra" chosen in "/d" this gives "/d/|a.dra|b.dra".
std::string Tpick::getMulti() const {
    if (option != 3 || ffiles->Count() == 0) return {};
    std::string s = getPath();
    for (int i = 0; i < ffiles->Count(); ++i) s += "|" + ffiles->Strings(i);
    return s;
}

// Does nothing outside runDialog, so setPath may also be called before the dialog exists.
void Tpick::setOkEnabled(bool v) {
    if (dlg && dlg->okbut) dlg->okbut->setEnabled(v);
}

// ==== going to a folder ====

void Tpick::setPath(const std::string& value) {
    setproc("setPath");
    log("setPath a " + value);
    const TpickHourglass hourglass;
    try {
        // No network places here: a "//" name is looked up as a folder like any other.
        const std::string v = slashed(value);
        seterr("e");
        // An empty or missing folder changes nothing: the current folder, the list and the chosen
        // files stay.
        if (v.empty() || !DirectoryExists(v)) return;
        log("setPath b");
        // The trailing slash is cut here and put back by getPath; a lone "/" is kept, since it
        // would become empty.
        fpath = v.size() > 1 ? ExcludeTrailingPathDelimiter(v) : v;
        if (fInitialDir.empty()) fInitialDir = fpath;
        if (option == 3 && pickPath) pickPath->setpath(fpath);
        seterr("e0");
        // The tree is moved only when the folder came from elsewhere, such as the start, the path
        // bar or the clipboard. After a click in the tree it already stands there.
        if (first && stv) moveTree();
        first = false;
        log("setPath b1");
        // Before the first layout there is no file list, and only the folder modes can judge the
        // OK button by the folder alone.
        if (fileList)
            listFolder();
        else if (option == 1 || option == 2)
            setOkEnabled(!getPath().empty());
        log("setPath b2");
        Invalidate();
        log("setPath c");
    } catch (const std::exception& e) {
        // The error ends here and is only logged; fpath may already hold the new folder.
        log(std::string("setPath failed to set path ") + e.what());
        seterr("x");
    }
}

void Tpick::moveTree() {
    log("setPath b0");
    r_wait2::wait("Windows discovering locations");
    stv->setPath(fpath);
    r_wait2::waitHide();
}

void Tpick::listFolder() {
    seterr("f1");
    fileList->MultiSelect = multiselect;
    seterr("f2");
    if (!fileList->setRoot(fpath)) fileList->Clear();
    seterr("f3");
    sizeColumns();
    seterr("f4");
    // The names belong to the folder just left; kept, they would be joined to the new path by
    // getFname. The empty preview name also lets a file of the same name be drawn again.
    ffiles->Clear();
    if (pp) pp->setname("");
    seterr("f5");
    // Opening needs a file, which nobody has chosen yet; saving needs a typed name; the folder
    // modes need only the folder.
    if (option == 3)
        setOkEnabled(false);
    else if (option == 4)
        setOkEnabled(!saveedit->Text().empty());
    else
        setOkEnabled(!getPath().empty());
    seterr("f6");
}

// The name column takes what the others leave. In a list 400 wide, with a date column of 104, it
// gets 192; the size has 80, and 24 stay free. The type column is held at zero by its limits as
// well.
void Tpick::sizeColumns() {
    if (fileList->ColumnCount() < 4) return;
    fileList->Column(3)->Width = os->gp(104);
    TListColumn* type = fileList->Column(2);
    type->Width = 0;
    type->MinWidth = 0;
    type->MaxWidth = 0;
    fileList->Column(1)->Width = 80;
    fileList->Column(0)->Width = fileList->Width() - os->gp(104) - 104;
}

void Tpick::doAddFolder(TObject*, TShellFolder* folder, bool& canAdd) {
    canAdd = folder && fileListed(ExtractFilePath(folder->PathName()), folder->DisplayName(), lfextstr, wantedBitDepth);
}

// ==== layout ====

void Tpick::doResize(TObject*) {
    // Resizing before buildTree has made the tree has nothing to place; buildTree calls this
    // itself at its end.
    if (!stv) return;
    log("doResize a");
    const int top = os->gp(40);
    const int h = std::max(0, Height() - top - os->gp(8));
    // The order matters: the file list starts at the tree's right edge, and the name edit and the
    // right pane take their places from the file list.
    const int treeRight = placeTree(top, h);
    log("doResize b");
    if (!fileList) buildFileList();
    placeFileList(treeRight + os->gp(4), top, h);
    log("doResize c");
    placeTopRow();
    placeRightPane(h);
    split->BringToFront();
    log("doResize d");
}

int Tpick::placeTree(int top, int h) {
    const int left = os->gp(4);
    // Outside mode 1 the tree ends exactly at xdivide and the file list starts 4 further on; the
    // splitter fills that gap.
    const int treeW = option == 1 ? os->gp(320) : xdivide - os->gp(4);
    stv->SetBounds(left, top, treeW, h);
    split->SetBounds(xdivide, top, os->gp(4), h);
    newBut->setBounds(left, top - os->gp(20), newBut->Width(), os->gp(18));
    return left + treeW;
}

void Tpick::buildFileList() {
    // The box is filled once. Its first type becomes the filter in place of the joined list of all
    // types, so the files shown match the selected entry.
    if (typeBox && typeBox->Count() == 0) {
        for (int i = 0; i < typeList->Count(); ++i) typeBox->add(typeList->Strings(i), os->ListID(typeList.get(), static_cast<uint32_t>(i)));
        typeBox->setItemIndex(0);
        if (typeBox->Count() > 0) setext(os->getEXT(static_cast<int>(typeBox->getID(0))));
        typeBox->OnClick = [this](TObject* s) { doClick(s); };
    }
    fileList = new TShellListView(this);
    fileList->setParent(this);
    fileList->RowSelect = true;
    fileList->ShowColumnHeaders = false;
    fileList->Font.Name = os->fontname();
    fileList->Font.setSize(os->fontsize());
    fileList->RowHeight = std::max(fileList->RowHeight, os->gp(18));
    fileList->OnAddFolder = [this](TObject* s, TShellFolder* f, bool& can) { doAddFolder(s, f, can); };
    fileList->OnClick = [this](TObject* s) { doClick(s); };
    fileList->MultiSelect = multiselect;
    // In this mode the files are only there to be seen, so the list is grey and read-only.
    if (option == 2) {
        fileList->ReadOnly = true;
        fileList->setColor(0xDCDCDC);
        fileList->Font.Color = 0x808080;
    }
}

void Tpick::placeFileList(int x, int top, int h) {
    // The list's right edge stays at 654 wherever the divider stands: with the divider at 250 the
    // list starts at 254 and is 400 wide. The extra width goes wholly to the list.
    const int w = std::max(0, os->gp(650) - xdivide + (withExtrawidth ? extrawidth : 0));
    if (typeBox) {
        const int th = typeBox->NaturalHeight();
        typeBox->SetBounds(x, top, w, th);
        // The gap of 20 below the type list leaves room for the file count that Paint draws above
        // the file list.
        fileList->SetBounds(x, top + th + os->gp(20), w, std::max(0, h - th - os->gp(20)));
    } else {
        fileList->SetBounds(x, top, w, h);
    }
}

void Tpick::placeTopRow() {
    if (option == 3) {
        if (pickPath) pickPath->SetBounds(os->gp(4), os->gp(4), Width(), os->gp(12));
    } else if (pickPath) {
        // The pointer must be cleared with the bar, because setPath and doClick test it for null.
        delete pickPath;
        pickPath = nullptr;
    }
    if (option == 4) {
        saveedit->SetBounds(fileList->Left() + fileList->Width() - os->gp(200), os->gp(2), os->gp(200), os->gp(20));
        if (!defaultPrefix.empty()) {
            // Only an empty edit gets the prefix, so a new layout does not overwrite what the user
            // has typed.
            if (saveedit->Text().empty()) saveedit->setText(defaultPrefix);
            setOkEnabled(true);
        }
    } else {
        saveedit->Hide();
    }
}

// Parts not wanted are hidden and not deleted, so a picker used again finds them with their
// handlers.
void Tpick::placeRightPane(int h) {
    const int rx = fileList->Left() + fileList->Width() + os->gp(4);
    const int rw = std::max(0, Width() - rx);
    if (withPreview) {
        if (!pp) {
            pp = new TpickPreview(this);
            pp->setParent(this);
        }
        pp->SetBounds(rx, fileList->Top(), rw, h);
        pp->Show();
    } else if (pp) {
        pp->Hide();
    }
    if (withtable) {
        if (!tableList) {
            tableList = new r_edit::TlistBox(this);
            tableList->setParent(this);
            tableList->OnClick = [this](TObject* s) { doClick(s); };
        }
        tableList->SetBounds(rx, fileList->Top(), std::max(0, rw - os->gp(4)), h);
        tableList->Show();
    } else if (tableList) {
        tableList->Hide();
    }
}

// ==== showing ====

void Tpick::buildTree() {
    stv = new TShellTreeView(this);
    stv->setParent(this);
    stv->ObjectTypes = otFolders | otHidden;
    stv->RowSelect = true;
    stv->HideSelection = false;
    stv->Font.Name = os->fontname();
    stv->Font.setSize(os->fontsize());
    stv->RowHeight = std::max(stv->RowHeight, os->gp(18));
    stv->OnClick = [this](TObject* s) { doClick(s); };
    stv->OnDeletion = [this](TObject* s, TTreeNode* n) { doDelete(s, n); };
    stv->RootNode();
    doResize(this);
}

void Tpick::doPreShow(TObject* sender) {
    setproc("doPreShow");
    // The dialog's event arrives with another sender and only posts the call again, with the
    // picker as sender. That second call does the work, unless the picker has gone in between.
    if (sender != this) {
        os->delay(120, later(&Tpick::doPreShow), this);
        return;
    }
    log("dopreshow a " + fInitialDir);
    setCursor(crHourGlass);
    // Makes setPath below take the tree along to the start folder.
    first = true;
    if (!stv) buildTree();
    log("dopreshow b");
    // "/d/plan.dra" gives the folder "/d/" and the prefix "plan". The extension is left off
    // because getFname appends the one of the type then chosen.
    if (option == 4 && !defaultFname.empty()) {
        fInitialDir = ExtractFilePath(slashed(defaultFname));
        defaultPrefix = ChangeFileExt(ExtractFileName(slashed(defaultFname)), "");
        saveedit->setText(defaultPrefix);
    }
    if (option == 4) saveedit->Show();
    log("dopreshow d");
    newBut->setVisible(allowNewDir && option != 3);
    if (!fInitialDir.empty()) setPath(fInitialDir);
    log("dopreshow e");
    // Without a start folder setPath has not run, so the OK button is set here once more by the
    // mode's own rule.
    if (option == 3) setOkEnabled(false);
    if (option == 4) setOkEnabled(!defaultPrefix.empty() || !saveedit->Text().empty());
    log("dopreshow f");
    Show();
    stv->Show();
    if (dlg) dlg->Show();
    Invalidate();
    setCursor(crDefault);
    log("dopreshow g");
}

// ==== events ====

void Tpick::doClick(TObject* sender) {
    // Without this test a null sender would match a part that has not been made.
    if (!sender) return;
    if (pickPath && sender == pickPath)
        pathBarClicked();
    else if (sender == split)
        splitterMoved();
    else if (stv && sender == stv)
        setPath(stv->Path());
    else if (typeBox && sender == typeBox)
        typeChosen();
    else if (sender == newBut)
        makeNewFolder();
    else if (fileList && sender == fileList)
        fileListClicked();
    else if (tableList && sender == tableList)
        tableChosen();
    else if (sender == saveedit)
        editChanged();
}

void Tpick::pathBarClicked() {
    // The tree has not seen this click and must follow. When no segment is hovered the path is
    // empty, and setPath stays where it is.
    first = true;
    setPath(pickPath->path());
}

void Tpick::splitterMoved() {
    if (split->dragging()) {
        const int l = split->Left() + split->dx();
        // A step outside the range is dropped, so the bar rests at its last allowed place. The
        // panes are laid out again only when the drag ends.
        if (l > os->gp(150) && l < os->gp(400)) split->setLeft(l);
        return;
    }
    xdivide = split->Left();
    doResize(this);
    if (TKXini* ini = os->settings()) ini->writeInteger("settings", "picker divider", xdivide);
    Invalidate();
}

void Tpick::typeChosen() {
    setext(os->getEXT(static_cast<int>(typeBox->itemId())));
    // Entering the same folder again lists it with the new filter and drops the chosen files; the
    // tree stays as it is.
    setPath(fpath);
}

void Tpick::makeNewFolder() {
    if (!stv || stv->Path().empty()) return;
    // Set before the tree is refreshed: the refresh may delete nodes, and doDelete must not take
    // that for a change of its own. It stays set until the renaming is over.
    editing = true;
    const std::string base = IncludeTrailingPathDelimiter(stv->Path()) + os->wd("general", "new sub-directory");
    // A folder of that name already there is the user's: the new one gets the next free number.
    std::string folder = base;
    // With "new sub-directory" taken, the next tries are "new sub-directory 2", then 3 and so on;
    // a file of that name counts as taken too.
    for (int n = 2; DirectoryExists(folder) || FileExists(folder); ++n) folder = base + " " + std::to_string(n);
    os->MakeDirectory(folder);
    newpath = folder;
    os->delay(50, later(&Tpick::doRefreshPath), this);
    stv->Refresh(stv->Selected());
}

void Tpick::tableChosen() {
    if (tableList->itemId() == 99)
        ftable.clear();
    else if (tableList->ItemIndex() >= 0)
        ftable = tableList->Items()->Strings(tableList->ItemIndex());
}

void Tpick::fileListClicked() {
    try {
        ffiles->Clear();
        // The focused entry is preferred while it is selected, so with several files chosen the
        // preview shows the one clicked last. If that click let it go, another selected one is
        // taken.
        TListItem* sel = fileList->ItemFocused() && fileList->ItemFocused()->Selected() ? fileList->ItemFocused()
                                                                                       : fileList->Selected();
        if (multiselect && option == 3) {
            // The names are gathered in list order, so getFname gives the topmost chosen file and
            // not the one clicked first.
            for (int i = 0; i < fileList->Count(); ++i)
                if (fileList->Item(i)->Selected()) ffiles->Add(fileList->Item(i)->Caption);
        } else if (sel) {
            ffiles->Add(sel->Caption);
            // In save mode the result is read from the edit and not from ffiles, so the clicked
            // name has to go there.
            if (option == 4) saveedit->setText(sel->Caption);
            InvalidateRect(Handle(), nullptr, false);
        }
        if (withPreview && pp && sel) pp->setname(getPath() + sel->Caption);
        if (withtable && tableList && tableList->Visible()) listTables(sel);
        setOkEnabled(fileList->SelCount() > 0 || (option == 4 && !saveedit->Text().empty()));
    } catch (const std::exception&) {
        // A file that cannot be looked at leaves the lists as they are.
    }
}

void Tpick::listTables(TListItem* sel) {
    const TpickHourglass hourglass;
    tableList->Clear();
    ftable.clear();
    const std::string name = sel ? getPath() + sel->Caption : std::string();
    const int ftype = sel ? os->getFileType(name) : 0;
    TStringList names;
    if ((ftype == readerSheets || ftype == readerGpkgLayers) && listNames(ftype, name, &names)) {
        for (int i = 0; i < names.Count(); ++i) tableList->add(names.Strings(i), i);
        tableList->setItemIndex(0);
        // The first sheet or layer is chosen at once, so OK without a click in the table list
        // still returns a table.
        ftable = names.Strings(0);
    } else {
        // ftable stays empty here, and openCore then stores the file without a table.
        tableList->add(os->wd("data", "default table"), 99);
        tableList->setItemIndex(0);
    }
}

// The first match wins when names differ only in case. The match is selected after the loop has
// let the others go, and without a match the focus is cleared too.
TListItem* Tpick::chooseNamed(const std::string& name) {
    TListItem* match = nullptr;
    for (int i = 0; i < fileList->Count(); ++i) {
        TListItem* item = fileList->Item(i);
        if (!match && SameText(item->Caption, name))
            match = item;
        else if (item->Selected())
            item->setSelected(false);
    }
    if (match) match->setSelected(true);
    fileList->setItemFocused(match);
    return match;
}

void Tpick::editChanged() {
    if (!fileList) return;
    // Typing "plan" marks a listed "plan.dra", which shows that the name is taken. OK depends only
    // on the text, since a new name is not in the list.
    chooseNamed(withSaveExtension(saveedit->Text(), fextstr));
    fileList->Invalidate();
    setOkEnabled(!saveedit->Text().empty());
}

void Tpick::scrollTo(const std::string& name) {
    if (!fileList) return;
    TListItem* match = chooseNamed(name);
    if (!match) return;
    // The handler is called directly so that ffiles, the preview, the tables and the OK button
    // follow the choice made in code.
    fileListClicked();
    match->MakeVisible();
}

// ==== renaming the new folder ====

void Tpick::doRefreshPath(TObject*) {
    if (!stv) return;
    first = true;
    const std::string name = ExtractFileName(newpath);
    setPath(IncludeTrailingPathDelimiter(stv->Path()) + name + "/");
    TTreeNode* found = nullptr;
    for (TTreeNode* n : stv->visibleNodes())
        if (n->Text == name) found = n;
    if (!found) {
        // Without a node there is no renaming to wait for, and doDelete must work again.
        editing = false;
        return;
    }
    stv->OnEdited = [this](TObject* s, TTreeNode* n, std::string& text) { doEdited(s, n, text); };
    // Kept for doPostEdited, which refreshes the parent so that the renamed folder is read anew.
    parentNode = found->Parent();
    found->EditText();
}

void Tpick::doEdited(TObject*, TTreeNode*, std::string&) {
    // Posted, so that the tree is not refreshed inside its own edit event.
    os->delay(100, later(&Tpick::doPostEdited), this);
}

void Tpick::doDelete(TObject*, TTreeNode* node) {
    // A deleted node must not be refreshed later by doPostEdited.
    if (node == parentNode) parentNode = nullptr;
    // Deletions during the renaming come with the picker's own refreshes and post nothing.
    if (editing) return;
    parentNode = nullptr;
    os->delay(100, later(&Tpick::doPostEdited), this);
}

void Tpick::doPostEdited(TObject*) {
    if (!stv) return;
    if (parentNode) stv->Refresh(parentNode);
    if (!stv->Path().empty()) setPath(stv->Path());
    Invalidate();
    // Cleared last, because the refresh above can delete nodes and doDelete would then post this
    // call again.
    editing = false;
}

// ==== mouse ====

void Tpick::doMouseMove(TObject*, TShiftState, int x, int y) {
    // The box is the one last drawn by Paint, so the hand and the hint follow the arrow wherever
    // the layout puts it.
    const int h = os->PtInRect(extraBox, x, y) ? 1 : 0;
    hit = h;
    if (hit == 1) {
        setCursor(crHandPoint);
        Hint = withExtrawidth ? "narrower" : "wider";
        ShowHint = true;
    } else {
        setCursor(crDefault);
        Hint.clear();
        ShowHint = false;
    }
}

void Tpick::doMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    // A right click takes a file name from the clipboard. A bare name is looked for in the current
    // folder; one with a path changes the folder first, and only if the file exists, so a bad path
    // leaves the picker where it was.
    if (button == mbRight) {
        const std::string text = slashed(Trim(GetClipboardText()));
        if (text.empty()) return;
        std::string name;
        if (text.find('/') == std::string::npos) {
            if (getPath().empty()) return;
            name = existingName(getPath(), text);
        } else {
            name = existingName(ExtractFilePath(text), ExtractFileName(text));
            if (!name.empty()) {
                first = true;
                setPath(ExtractFilePath(text));
            }
        }
        // Comes after setPath, because the name is looked for in the list of the new folder. A
        // file the filter hides is not chosen.
        if (!name.empty()) scrollTo(name);
        return;
    }
    if (os->PtInRect(extraBox, x, y)) toggleWidth();
}

// With an extra width of 250 a picker 662 wide becomes 912 and its file list grows from 400 to
// 650; the next click takes the same amount away.
void Tpick::toggleWidth() {
    withExtrawidth = !withExtrawidth;
    const int d = withExtrawidth ? extrawidth : -extrawidth;
    setWidth(Width() + d);
    if (fileList) fileList->setWidth(fileList->Width() + d);
    doResize(this);
    if (fileList && fileList->ColumnCount() > 3)
        fileList->Column(0)->Width = fileList->Width() - fileList->Column(3)->Width - 104;
    if (dlg) dlg->reSize();
    if (fileList) fileListClicked();
    if (TKXini* ini = os->settings()) {
        ini->writestring("settings", "show picker wide", withExtrawidth ? "yes" : "no");
        ini->writeInteger("settings", "picker extra width", extrawidth);
    }
    Invalidate();
    if (dlg) dlg->Invalidate();
    // The file name is unchanged, so setname would draw nothing; the preview has to be repainted
    // here.
    if (pp) pp->refresh();
}

// ==== painting ====

void Tpick::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = dlgColour;
    c->FillRect(ClientRect());
    // Until the first layout there is only the background, as the places below are taken from the
    // file list.
    if (!fileList) return;
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Color = 0;
    fontman->CaptionT(c, fileList, fileCountText(fileList->Count(), fextstr));
    if (tableList) fontman->CaptionT(c, tableList, os->wd("data", "tables"));
    if (option == 3 || option == 4) {
        if (typeBox) fontman->CaptionT(c, typeBox, os->wd("general", "file type"), 0xFF0000);
    }
    if (option == 4) {
        c->Font.Color = 0xFF0000;
        const std::string label = os->wd("general", "filename") + ": ";
        const int right = saveedit->Left() - os->gp(4);
        // The room is what the label leaves to the left of the edit; a long folder is shortened to
        // fit, so the label stays readable.
        const int room = std::max(0, right - os->gp(4) - c->TextWidth(label));
        const std::string s = label + os->shortenedFilename(c, room, getPath());
        c->Brush.Style = bsClear;
        c->TextOut(right - c->TextWidth(s), saveedit->Top() + (saveedit->Height() - c->TextHeight(s)) / 2, s);
    } else if (option == 1 || option == 2) {
        c->Font.Color = 0xFF0000;
        c->Brush.Style = bsClear;
        fontman->TopTextOut(c, os->gp(4), os->gp(6), os->wd("general", "current directory") + ": " + getPath());
    }
    c->Font.Name = "Arial";
    c->Font.Color = 0;
    const int ft = fileList->Top();
    // A square of 12 just above the right end of the lists, worked out anew on each paint. The
    // mouse handlers test this same box.
    extraBox = Rect(Width() - os->gp(16), ft - os->gp(16), Width() - os->gp(4), ft - os->gp(4));
    const std::string arrow = withExtrawidth ? "\u25C4" : "\u25BA";
    c->Brush.Style = bsClear;
    c->TextOut(extraBox.Left, ft - os->gp(10) - c->TextHeight(arrow) / 2, arrow);
    c->Font.Name = os->fontname();
    c->Brush.Style = bsSolid;
}

} // namespace r_pick
