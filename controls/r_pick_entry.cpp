// The picker's modal entry points: choose a folder, open files or a table, save a file.
#include "r_pick.h"

#include "r_BitBase.h"
#include "r_File.h"
#include "r_edit.h"
#include "r_recent2.h"
#include "sysutils.h"

#include <vector>

using namespace r_edit;

namespace r_pick {

namespace {
// Runs the picker as a modal dialog in each of its modes. The public overloads only turn their
// arguments into a screen point, a group and the wanted types, and end in chooseDirCore, openCore
// or saveCore. A core first sets the members that the layout and the events read, such as the
// option, the extensions and the size, then looks for a start folder and calls runDialog, which
// returns when the dialog closes. After OK, open and save still check the chosen file; only then
// is the folder stored under the group, where the next call looks for it.
bool isPreviewable(int code) { return code == 1 || code == 3 || code == 4 || code == 5 || code == 6; }
} // namespace

TPoint Tpick::corner(TControl* button) { return button->ClientToScreen(Point(button->Width(), 0)); }

// Gives the codes in rising order, so the lowest code comes first both in the joined extensions
// and in the type list, whose first entry is the filter at the start. A set of 3 and 7 gives {3,
// 7}.
std::vector<int> Tpick::codes(const bSet& fTypes) const {
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
        if (fTypes.test(static_cast<size_t>(i))) v.push_back(i);
    return v;
}

std::string Tpick::joinedExtensions(const bSet& fTypes) const {
    std::string e;
    for (const int code : codes(fTypes)) e += (e.empty() ? "" : ",") + os->getEXT(code);
    return e;
}

// dlg is set only while this runs, and the other methods test it for null before they touch the
// dialog. A screenx of -1, which the overloads without a point pass, centres the dialog and keeps
// its border; a point is passed on as a rectangle without width or height.
int Tpick::runDialog(int screenx, int screeny, bool borderless) {
    dlg = new TKXdlg(this);
    if (screenx != -1 && borderless) dlg->BorderStyle = bsNone;
    dlg->setCaption(Caption());
    dlg->onPreShow = [this](TObject* s) { doPreShow(s); };
    const int result = screenx < 0 ? dlg->showModal(this) : dlg->showModal(Rect(screenx, screeny, screenx, screeny), this);
    delete dlg;
    dlg = nullptr;
    return result;
}

// ==== choose a folder ====

bool Tpick::chooseDir(const std::string& group) { return chooseDir(group, 0); }
bool Tpick::chooseDir(const std::string& group, int fileType) { return chooseDirCore(-1, -1, group, fileType); }
bool Tpick::chooseDir(TControl* button, int fileType, const std::string& group) {
    const TPoint p = corner(button);
    return chooseDirCore(p.X, p.Y, group, fileType);
}
bool Tpick::chooseDir(int screenx, int screeny, const std::string& group) {
    return chooseDirCore(screenx, screeny, group, 0);
}
bool Tpick::chooseDir(int screenx, int screeny, const std::string& group, int fileType) {
    return chooseDirCore(screenx, screeny, group, fileType);
}

bool Tpick::chooseDirCore(int screenx, int screeny, const std::string& group, int fileType) {
    setproc("Choosedir");
    log("choosedir a");
    // Type 0 stands for no type: only folders are chosen, and the caption names no extension.
    if (fileType != 0) {
        option = 2;
        setext(os->getEXT(fileType));
    } else {
        option = 1;
    }
    // In mode 1 the tree's 320 and a margin of 4 on either side fill the 328, so the file list,
    // which starts at 328, lies outside the window.
    SetBounds(0, 0, os->gp(fileType != 0 ? 662 : 328), os->gp(400));
    log("choosedir b");
    // A start folder that is already set wins over the group's recent one, unlike in openCore. A
    // recent folder that has gone since is ignored.
    if (!group.empty() && fInitialDir.empty()) {
        const std::string last = recentStore()->getrecent(group);
        if (DirectoryExists(last)) fInitialDir = last;
    }
    // A caption given by the caller is kept. The default one is taken away again after the dialog,
    // so that the next call can build one for its own type.
    const bool defaultCaption = Caption().empty();
    if (defaultCaption) {
        if (fileType > 0) {
            std::string t = os->wd("general", "Choose directory of \"XXX\" files");
            const std::string ext = os->getEXT(fileType);
            // The search goes on behind the inserted extension, so the new text is not searched
            // again and the loop ends even if the extension contained the placeholder.
            for (size_t at = t.find("XXX"); at != std::string::npos; at = t.find("XXX", at + ext.size()))
                t.replace(at, 3, ext);
            setCaption(t);
        } else {
            setCaption(os->wd("general", "Choose directory"));
        }
    }
    log("choosedir c");
    const int result = runDialog(screenx, screeny, true);
    log("choosedir d");
    if (defaultCaption) setCaption("");
    if (result != mrOk) return false;
    log("choosedir e");
    recentStore()->setRecent(group, getPath());
    if (recent2) {
        if (fileType > 0)
            recent2->add(getPath(), os->getEXT(fileType));
        else
            recent2->add(getPath());
    }
    log("choosedir f");
    return true;
}

// ==== open ====

bool Tpick::Open(int screenx, int screeny, const std::string& group, const bSet& fTypes) {
    return openCore(screenx, screeny, group, fTypes);
}
bool Tpick::Open(const std::string& group, const bSet& fTypes) { return openCore(-1, -1, group, fTypes); }
bool Tpick::Open(TControl* button, const std::string& group, const bSet& ftypes) {
    const TPoint p = corner(button);
    return openCore(p.X, p.Y, group, ftypes);
}
bool Tpick::Open(int screenx, int screeny, const std::string& group, int fType) {
    bSet s;
    // A code outside 0 to 255 has no place in the set and leaves it empty.
    if (fType >= 0 && fType < 256) s.set(static_cast<size_t>(fType));
    return openCore(screenx, screeny, group, s);
}
bool Tpick::Open(const std::string& group, int fType) {
    bSet s;
    if (fType >= 0 && fType < 256) s.set(static_cast<size_t>(fType));
    return Open(group, s);
}
// Without a group the extension serves as one, so calls for the same type share their recent
// folder and files.
bool Tpick::Open(int screenx, int screeny, int fType) { return Open(screenx, screeny, os->getEXT(fType), fType); }
bool Tpick::Open(int fType) { return Open(os->getEXT(fType), fType); }
bool Tpick::Open(TControl* button, int ftype) {
    const TPoint p = corner(button);
    return Open(p.X, p.Y, ftype);
}
bool Tpick::Open(TControl* button, const std::string& group, int ftype) {
    const TPoint p = corner(button);
    return Open(p.X, p.Y, group, ftype);
}

bool Tpick::openCore(int screenx, int screeny, const std::string& group, const bSet& fTypes) {
    setproc("Open");
    const std::vector<int> types = codes(fTypes);
    // The preview needs a picture for every wanted type: a single code that cannot be drawn turns
    // it off for the whole dialog.
    withPreview = !supressPreview;
    for (const int code : types)
        if (!isPreviewable(code)) withPreview = false;
    const std::string e = joinedExtensions(fTypes);
    // Several types need a list to choose from. The entries are only collected here; buildFileList
    // moves them into the box on the first layout.
    if (types.size() > 1) {
        if (!typeBox) {
            typeBox = new TlistBox(this);
            typeBox->setParent(this);
        }
        typeList->Clear();
        for (const int code : types) os->addListID(typeList.get(), os->fileDescription(code), code);
    }
    option = 3;
    // placeTopRow deletes the path bar in the other modes, so a picker used again for opening may
    // have to make a new one.
    if (!pickPath) {
        pickPath = new TpickPath(this);
        pickPath->setParent(this);
    }
    pickPath->caption = os->wd("general", "current directory");
    pickPath->onresult = [this](TObject* s) { doClick(s); };
    setext(e);
    // A spreadsheet among several types is enough for the table list, but gpkg must be the only
    // type: "xlsx,dra" shows it, "gpkg,shp" does not. A table belongs to one file, so several
    // files cannot be chosen then.
    withtable = wantTables && (e.find("xlsx") != std::string::npos || e == "gpkg");
    if (withtable) multiselect = false;
    // The file list ends at 654 and the right pane starts at 658, which leaves 274 for the preview
    // or 174 for the tables. The extra width is in pixels and is not scaled.
    const int width = withPreview ? 932 : withtable ? 832 : 662;
    SetBounds(0, 0, os->gp(width) + (withExtrawidth ? extrawidth : 0), os->gp(400));
    // The folder of a default file name goes before the recent one, and the recent one replaces a
    // start folder set earlier.
    if (!defaultFname.empty()) {
        fInitialDir = ExtractFilePath(defaultFname);
    } else if (!group.empty()) {
        const std::string last = recentStore()->getrecent(group);
        if (DirectoryExists(last)) fInitialDir = last;
    }
    log("pick start");
    const bool defaultCaption = Caption().empty();
    if (defaultCaption) {
        if (multiselect)
            setCaption(os->wd("general", "Choose file or files of type") + " \"" + e + "\"");
        else if (withtable)
            setCaption(os->wd("general", "Choose file and table"));
        else
            setCaption(os->wd("general", "Choose file of type") + " \"" + e + "\"");
    }
    log("pick a");
    const int result = runDialog(screenx, screeny, true);
    if (defaultCaption) setCaption("");
    if (result != mrOk) return false;
    const std::string name = getFname();
    // A file of type 4 is accepted only with a depth of 1, 8, 24 or 32. Another one, such as 16,
    // ends the call with a message and is not stored as recent.
    if (os->getFileType(name) == 4) {
        const int depth = getTiffDepth(name);
        if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
            yo("this TIF sub-format not supported");
            return false;
        }
    }
    Trecent* store = recentStore();
    store->setRecent(group, getPath());
    // Several files make one recent entry in the form of getMulti; a table is stored behind its
    // file, as in "/d/book.xlsx[Sheet1]".
    if (ffiles->Count() > 1) {
        store->addMultifile(group, getMulti());
    } else if (!ftable.empty()) {
        store->add(group, name + "[" + ftable + "]");
        if (recent2) recent2->add(name, ftable);
    } else {
        store->add(group, name);
        if (recent2) recent2->add(name);
    }
    return true;
}

// ==== save ====

bool Tpick::Save(int screenx, int screeny, const std::string& group, int fType) {
    bSet s;
    if (fType >= 0 && fType < 256) s.set(static_cast<size_t>(fType));
    return saveCore(screenx, screeny, group, s, false);
}
bool Tpick::Save(const std::string& group, int fType) { return Save(-1, -1, group, fType); }
bool Tpick::Save(int fType) { return Save(os->getEXT(fType), fType); }
bool Tpick::Save(TControl* button, int fType) {
    const TPoint p = corner(button);
    return Save(p.X, p.Y, os->getEXT(fType), fType);
}
bool Tpick::Save(int screenx, int screeny, const std::string& group, const bSet& fTypes) {
    return saveCore(screenx, screeny, group, fTypes, true);
}
bool Tpick::Save(const std::string& group, const bSet& fTypes) { return saveCore(-1, -1, group, fTypes, true); }
bool Tpick::Save(TControl* button, const std::string& group, const bSet& fTypes) {
    const TPoint p = corner(button);
    return saveCore(p.X, p.Y, group, fTypes, true);
}
bool Tpick::Save(TControl* button, const bSet& fTypes) {
    const TPoint p = corner(button);
    return saveCore(p.X, p.Y, joinedExtensions(fTypes), fTypes, true);
}

// multi comes from the overloads that take a set of types: it allows the type list and keeps the
// dialog's border even at a screen point.
bool Tpick::saveCore(int screenx, int screeny, const std::string& group, const bSet& fTypes, bool multi) {
    setproc("Save");
    const std::vector<int> types = codes(fTypes);
    const std::string e = joinedExtensions(fTypes);
    option = 4;
    if (multi && types.size() > 1) {
        if (!typeBox) {
            typeBox = new TlistBox(this);
            typeBox->setParent(this);
        }
        typeList->Clear();
        for (const int code : types) os->addListID(typeList.get(), os->fileDescription(code), code);
    }
    setext(e);
    withPreview = false;
    SetBounds(0, 0, os->gp(662) + (withExtrawidth ? extrawidth : 0), os->gp(400));
    // This folder is only a proposal: when the caller has set a default file name, doPreShow
    // replaces it with the folder of that name.
    if (!group.empty()) {
        const std::string last = recentStore()->getrecent(group);
        if (DirectoryExists(last)) fInitialDir = last;
    }
    const bool defaultCaption = Caption().empty();
    if (defaultCaption)
        setCaption(os->wd("general", "Select or name new") + " \"" + e + "\" " + os->wd("general", "file"));
    const int result = runDialog(screenx, screeny, !multi);
    if (defaultCaption && !multi) setCaption("");
    if (result != mrOk) return false;
    const std::string name = getFname();
    // A name typed with folders of its own ("new/x") may name a folder that is not there: the save
    // is refused, and the folder is never kept as the group's recent one.
    const std::string folder = ExtractFilePath(name);
    // Logs and shows the reason, and gives false so that a check can return its result directly.
    const auto refuse = [&](const std::string& reason) {
        const std::string text = "\"" + name + "\" cannot be saved: " + reason;
        ::log(text);
        errmsg(text);
        return false;
    };
    // The folder is checked before the overwrite question, so nobody is asked about a file whose
    // folder is not there. A "no" to that question returns without a message.
    if (!DirectoryExists(folder)) return refuse("the folder \"" + folder + "\" does not exist");
    if (!allowOverwrite && !OverwriteOK(screenx, screeny, name)) return false;
    if (!os->IsDirectoryWriteable(folder))
        return refuse("the folder \"" + folder + "\" cannot be written to");
    Trecent* store = recentStore();
    // The recent folder is the one shown in the picker, while the recent file carries its full
    // name: "new/x" typed in "/d/" stores "/d/" and "/d/new/x.dra".
    store->setRecent(group, getPath());
    store->add(group, name);
    return true;
}

} // namespace r_pick
