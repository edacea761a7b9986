// The file and folder chooser over the system's file dialogs and folder browser.
#include "r_filePicker.h"

#include "dialogs.h"
#include "r_edit.h"
#include "r_File.h"
#include "r_browse.h"
#include "r_network2.h"
#include "screen.h"
#include "sysutils.h"

#include <cmath>
#include <filesystem>

using r_edit::UseWindowsFilePicker;

namespace {
// Sets up the picker's controls, runs its tasks on the system dialogs and turns file names into
// tokens and back. A task passes its mode on in pickmode; while UseWindowsFilePicker is set it
// goes to systemPick or selectDir, otherwise windowPick, windowSave or windowFolder show the
// picker's own window. systemPick builds the dialog from ffilter, fdef, dname and the group's
// stored folder, and leaves the choice in fname, fpath, fMultiName and the two lists before it
// fires onFilePicked. tokenIze and deTokenIze share links, which readLinks reloads from fini when
// they need it.
TComponent* ownerOrMainForm(TComponent* aowner) {
    if (aowner) return aowner;
    return Application ? Application->MainForm : nullptr;
}

// A string shorter than the prefix does not match, because compare then sees fewer characters than
// the prefix has.
bool beginsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The process's current folder, with a trailing '/'.
std::string currentFolder() {
    // The error_code overload reports a failure instead of throwing; the result then falls back to
    // "/".
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string("/") : IncludeTrailingPathDelimiter(here.string());
}
} // namespace

// The buttons, the name box and the picker itself all report to doClick, which tells them apart by
// sender, so a control added here needs a branch there. The dialog host's onPreShow and onFinish
// lead to doShow and doFinish.
TfilePicker::TfilePicker(TComponent* aowner)
    : TKXcontrol(ownerOrMainForm(aowner)), fList(std::make_unique<TStringList>()),
      flonglist(std::make_unique<TStringList>()), dNames(std::make_unique<TStringList>()),
      links(std::make_unique<TStringList>()) {
    fdef = 1;
    w = 340;
    w1 = 480;
    withOverwritePrompt = true;
    allownew = true;
    fext = os->getEXT(1);
    hit = -1;
    pickmode = 0;
    setVisible(false);
    paths = std::make_unique<TStringList>();
    // The own window's parts; the tree and the list come at the first show.
    newBut = new r_edit::Tbutton(this);
    newBut->setParent(this);
    newBut->setCaption(os->wd("general", "New folder"));
    upBut = new r_edit::Tbutton(this);
    upBut->setParent(this);
    upBut->option = 28;
    upBut->Hint = os->wd("general", "Up one level");
    delBut = new r_edit::Tbutton(this);
    delBut->setParent(this);
    delBut->option = 31;
    delBut->Hint = os->wd("general", "Delete file");
    ShowHint = true;
    edit = new r_edit::Tedit(this);
    edit->setParent(this);
    edit->Font.setSize(static_cast<int>(std::lround(edit->Font.Size() * 1.2)));
    dlg = new r_edit::TKXdlg(this);
    dlg->releaseWindow = false;
    dlg->Position = poScreenCenter;
    dlg->onPreShow = [this](TObject* sender) { doShow(sender); };
    dlg->onFinish = [this](TObject* sender) { doFinish(sender); };
    for (r_edit::Tbutton* b : {newBut, upBut, delBut}) b->onClick = [this](TObject* sender) { doClick(sender); };
    edit->onChange = [this](TObject* sender) { doClick(sender); };
    OnClick = [this](TObject* sender) { doClick(sender); };
    OnMouseMove = [this](TObject* sender, TShiftState sh, int x, int y) { doMouseMove(sender, sh, x, y); };
}

TfilePicker::TfilePicker() : TfilePicker(nullptr) {}

TfilePicker::~TfilePicker() {
    log("TfilePicker destroying");
    // The dialog hosts the picker; it goes first, giving the picker back.
    if (dlg) {
        if (Parent() == dlg) setParent(nullptr);
        delete dlg;
        dlg = nullptr;
    }
}

std::string TfilePicker::path() const {
    if (!fvalid || fpath.size() <= 1) return {};
    return IncludeTrailingPathDelimiter(fpath);
}

void TfilePicker::setfilter(const bSet& value) {
    ffilter = value;
    // The count is updated before onFilter runs, so a handler sees the set and its size in step.
    // windowPick reads it to decide whether the caption names the type.
    typecnt = static_cast<int>(value.count());
    if (onFilter) onFilter(this);
}

void TfilePicker::setdefaultExt(int value) {
    fdef = value;
    if (onFilter) onFilter(this);
}

void TfilePicker::setdefaultFiles(const TStringList* value) {
    // A null or empty list leaves the earlier default files in place. selectNamed later marks the
    // files of this list in the folder list.
    if (!value || value->Count() == 0) return;
    dNames->Assign(*value);
    dname = value->Strings(0);
}

std::string TfilePicker::getgroupdir(const std::string& groupname) { return recentStore()->getrecent(groupname); }

void TfilePicker::setgroupdir(const std::string& groupname, const std::string& value) {
    recentStore()->setRecent(groupname, value);
}

bool TfilePicker::canWrite(const std::string& filename) const {
    if (FileExists(filename)) return !os->FileInUse(filename);
    return WriteAccess(ExtractFilePath(filename));
}

// ==== tasks ====

bool TfilePicker::open(const std::string& group) { return open(group, false); }

bool TfilePicker::open(const std::string& group, bool asSave) {
    // The save request travels in pickmode: the next line and systemPick both read it, and it has
    // to be set before either.
    if (asSave) pickmode = 1;
    if (!UseWindowsFilePicker) return pickmode == 1 ? windowSave(group) : windowPick(group, false);
    return systemPick(group, false);
}

bool TfilePicker::save(const std::string& group) { return open(group, true); }

bool TfilePicker::openOrNew(const std::string& group) {
    if (!UseWindowsFilePicker) return windowPick(group, true);
    return systemPick(group, true);
}

bool TfilePicker::systemPick(const std::string& group, bool allowNew) {
    setVisible(false);
    fpath = defaultPath;
    allownew = allowNew;
    os->delay(5);
    if (Application) Application->ProcessMessages();
    fList->Clear();
    flonglist->Clear();
    fMultiName.clear();
    // A mode of 1 comes from open with asSave and must survive; any other value is replaced by
    // open (0) or open-or-new (4).
    if (pickmode != 1) pickmode = allowNew ? 4 : 0;
    const std::string start = !group.empty() ? getgroupdir(group) : currentFolder();
    std::string text;
    // The dialog counts filter entries from 1. With two types in the filter and fdef the second of
    // them, the text has the form "A|*.a|B|*.b" and index ends as 2. It stays 0 when fdef is not
    // in the filter.
    int index = 0, listed = 0;
    for (int code = 0; code <= 255; ++code) {
        if (!ffilter.test(static_cast<size_t>(code))) continue;
        ++listed;
        if (code == fdef) index = listed;
        if (!text.empty()) text += "|";
        text += os->fileDescription(code) + "|*." + os->getEXT(code);
    }
    std::unique_ptr<TOpenDialog> dlg;
    if (pickmode == 0) {
        dlg = std::make_unique<TOpenDialog>(dlgOwner);
        if (multiselect) dlg->Options |= ofAllowMultiSelect;
    } else if (pickmode == 1 || pickmode == 4) {
        // Open-or-new uses the save dialog as well, because a name that has no file yet must be
        // accepted.
        dlg = std::make_unique<TSaveDialog>(nullptr);
        dlg->FileName = dname;
        // A save over an existing file is asked about; a file chosen to open or start is not.
        if (pickmode == 1 && withOverwritePrompt) dlg->Options |= ofOverwritePrompt;
    } else {
        return false;
    }
    dlg->Filter = text;
    dlg->FilterIndex = index;
    const std::string ext = os->getEXT(fdef);
    // An extension of "*" cannot be appended to a name, so the dialog gets no default extension
    // for it.
    dlg->DefaultExt = ext == "*" ? std::string() : ext;
    dlg->InitialDir = start;
    dlg->OptionsEx |= ofExNoPlacesBar;
    TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
    const bool confirmed = dlg->Execute(active ? active->Handle() : nullptr);
    if (confirmed) {
        butWin = nullptr;
        fname = dlg->FileName;
        fpath = IncludeTrailingPathDelimiter(ExtractFilePath(fname));
        // The folder comes first and each name follows after a bar: "/data/" with a.dra and b.dra
        // gives "/data/|a.dra|b.dra".
        fMultiName = fpath;
        std::vector<std::string> chosen;
        if (multiselect && pickmode == 0 && dlg->Files()->Count() > 0)
            for (int i = 0; i < dlg->Files()->Count(); ++i) chosen.push_back(dlg->Files()->Strings(i));
        else
            chosen.push_back(fname);
        for (const std::string& f : chosen) {
            fList->Add(ExtractFileName(f));
            flonglist->Add(f);
            fMultiName += "|" + ExtractFileName(f);
        }
        if (!group.empty()) setgroupdir(group, fpath);
        // The handler runs while pickmode still holds the task's mode; the reset comes after it,
        // and also after a cancel, so that a later open is not taken for a save.
        if (onFilePicked) onFilePicked(this);
    }
    pickmode = 0;
    return confirmed;
}

bool TfilePicker::chooseFolder(const std::string& group, bool allowNewFolder) {
    if (!UseWindowsFilePicker) return windowFolder(group, allowNewFolder ? 3 : 2);
    if (!group.empty())
        fpath = getgroupdir(group);
    else if (fpath.empty())
        fpath = currentFolder();
    std::string folder;
    // The chosen folder arrives in a separate string. After a cancel fpath keeps the start folder,
    // but fvalid is false and path() therefore gives "".
    fvalid = selectDir(os->wd("general", "Choose directory"), fpath, folder, allowNewFolder);
    if (fvalid) fpath = folder;
    return fvalid;
}

bool TfilePicker::ChooseDirectory(const std::string& group) { return chooseFolder(group, false); }

bool TfilePicker::ChooseSaveDirectory(const std::string& group) { return chooseFolder(group, true); }

// ==== tokens ====

void TfilePicker::readLinks() {
    links->Clear();
    if (!fini) return;
    if (TStringList* sec = fini->getSection("data stores")) links->Assign(*sec);
}

// The longest matching folder wins. With the project in "/work" and a link maps=/work/maps,
// "/work/maps/quay.dra" becomes "<maps>quay.dra"; without the link it becomes
// "<root>maps/quay.dra". Folders are compared with their trailing '/', so "/work2/a.dra" does not
// match "/work".
std::string TfilePicker::tokenIze(const std::string& filename) {
    std::string best, token;
    if (!projectDir.empty()) {
        const std::string root = IncludeTrailingPathDelimiter(projectDir);
        if (beginsWith(filename, root)) {
            best = root;
            token = "root";
        }
    }
    readLinks();
    for (int i = 0; i < links->Count(); ++i) {
        std::string folder = links->ValueFromIndex(i);
        if (folder.find("<root>") != std::string::npos) {
            if (projectDir.empty()) continue;
            // Six characters are the length of "<root>": "<root>/maps" under "/work/" gives
            // "/work" and "/maps". The project's own trailing '/' is dropped first so that it is
            // not doubled.
            folder = ExcludeTrailingPathDelimiter(projectDir) + folder.substr(std::min<size_t>(6, folder.size()));
        }
        if (folder.empty()) continue;
        folder = IncludeTrailingPathDelimiter(folder);
        // The comparison is strict, so of two entries for the same folder the earlier one stays,
        // and "root" stays ahead of a link to the project folder itself.
        if (folder.size() > best.size() && beginsWith(filename, folder)) {
            best = folder;
            token = links->Names(i);
        }
    }
    if (best.empty()) return filename;
    return "<" + token + ">" + filename.substr(best.size());
}

std::string TfilePicker::deTokenIze(const std::string& filename) {
    if (filename.empty() || filename[0] != '<') return filename;
    const size_t close = filename.find('>');
    // A token needs at least one character: "<a>" has its '>' at index 2 and passes, while "<>"
    // has it at 1 and gives "".
    if (close == std::string::npos || close < 2) return {};
    const std::string token = LowerCase(filename.substr(1, close - 1));
    const std::string rest = filename.substr(close + 1);
    // Both words stand for the project folder and are tested before the links, so a link with
    // either name is not reached here.
    if (token == "parent" || token == "root") {
        if (projectDir.empty()) return {};
        return IncludeTrailingPathDelimiter(projectDir) + rest;
    }
    readLinks();
    for (int i = 0; i < links->Count(); ++i)
        if (SameText(links->Names(i), token)) {
            std::string folder = links->ValueFromIndex(i);
            if (folder.find("<root>") != std::string::npos) {
                if (projectDir.empty()) return {};
                folder = ExcludeTrailingPathDelimiter(projectDir) + folder.substr(std::min<size_t>(6, folder.size()));
            }
            return IncludeTrailingPathDelimiter(folder) + rest;
        }
    return {};
}
