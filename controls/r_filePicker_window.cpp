// The file picker's own window: path bar, folder tree, file types, New folder, Up and Delete, the
// folder list and the name box, hosted in the modal dialog host.
#include "r_filePicker.h"

#include "r_File.h"
#include "r_Font.h"
#include "r_dirView.h"
#include "r_edit.h"
#include "screen.h"
#include "sysutils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

using namespace r_edit;

namespace {
// Runs the picker's own window: it shows the dialog for a task, lays out the controls and keeps
// folder, file name, list and OK button in step. A window task sets pickmode and calls showModal;
// doShow then creates or restarts the views, lays them out through doResize and applies the start
// folder or the default name. Later events come in through doClick and mostly end in setpath,
// refreshList or fileChosen. These share fpath, fname, fvalid and the file lists, and pickmode
// decides what each of them does. After the dialog closes, the task checks the name and sets
// pickmode back to 0.
std::string extOf(const std::string& name) {
    const std::string e = ExtractFileExt(name);
    return e.empty() ? e : LowerCase(e.substr(1));
}
} // namespace

// ==== tasks ====

void TfilePicker::startFolder(const std::string& group) {
    // The group's stored folder is the last resort: a folder already in fpath goes first, and a
    // default name brings its own folder, which doShow takes from dname.
    if (fpath.empty() && !group.empty() && dname.empty()) fpath = getgroupdir(group);
}

bool TfilePicker::writable(const std::string& name) {
    if (canWrite(name)) return true;
    yo(os->wd("general", "Cannot write to") + " \"" + name + "\"");
    return false;
}

bool TfilePicker::windowPick(const std::string& group, bool allowNew) {
    setVisible(false);
    // defaultPath replaces whatever fpath held, so a folder set before the call has no effect on
    // this task. windowSave, in contrast, starts from the fpath it finds.
    fpath = defaultPath;
    allownew = allowNew;
    if (pickmode != 1) pickmode = allowNew ? 4 : 0;
    if (Screen) Screen->setCursor(crHourGlass);
    const bool ownCaption = !Caption().empty();
    if (!ownCaption) {
        std::string c = os->wd("general", multiselect ? "Choose one or more files" : "Choose file");
        if (typecnt <= 1) c += " - " + os->fileDescription(fdef);
        setCaption(c);
    }
    dlg->setCaption(Caption());
    startFolder(group);
    log("before showmodal");
    const int result = dlg->showModal(this);
    bool ok = result == mrOk;
    if (ok) {
        const std::string name = filename();
        // An existing file is accepted as it is, even when it is in use. A name without a file
        // must be writable, which canWrite decides by its folder.
        if (!FileExists(name) && !writable(name)) ok = false;
        // This has to come before fpath is cleared below, because path() is built from fpath.
        if (ok && !group.empty()) setgroupdir(group, path());
    }
    // A caption set by the caller holds for one task; cleared here, it lets the next task form its
    // own.
    setCaption("");
    fpath.clear();
    pickmode = 0;
    log("filepicker end");
    return ok;
}

bool TfilePicker::windowSave(const std::string& group) {
    allownew = true;
    pickmode = 1;
    if (Screen) Screen->setCursor(crHourGlass);
    log("Tfilepicker a " + fpath);
    multiselect = false;
    // The name and the box are emptied so that a name from an earlier task is not offered again.
    fname.clear();
    edit->setText("");
    dlg->setCaption(Caption().empty() ? os->wd("general", "Save file as") : Caption());
    startFolder(group);
    log("Tfilepicker b " + path());
    const int result = dlg->showModal(this);
    bool ok = result == mrOk;
    if (ok) {
        fname = edit->Text();
        const std::string ext = extOf(Trim(filename()));
        // The type is looked up from the extension alone, behind a placeholder name. An extension
        // that is missing or whose type is not in ffilter is replaced by the default one: where
        // fdef stands for "dra", "quay.txt" becomes "quay.dra" if txt is not listed.
        const int code = os->getFileType("x." + ext);
        if (ext.empty() || code < 0 || code > 255 || !ffilter.test(static_cast<size_t>(code)))
            fname = path() + ChangeFileExt(ExtractFileName(edit->Text()), "") + "." + os->getEXT(fdef);
        else
            fname = path() + edit->Text();
        // A new name is checked too (its folder must take it): a name reported as chosen in a folder
        // the user may not write would make the caller's save fail after the picker said yes.
        if (!writable(fname)) ok = false;
        if (ok && !group.empty()) setgroupdir(group, path());
    }
    setCaption("");
    pickmode = 0;
    return ok;
}

bool TfilePicker::windowFolder(const std::string& group, int mode) {
    if (Screen) Screen->setCursor(crHourGlass);
    if (dv && pickmode != mode && !(mode == 2 && pickmode == 0)) dv->Restart();
    pickmode = mode;
    multiselect = false;
    dlg->setCaption(!Caption().empty()                ? Caption()
                    : mode == 2                        ? os->wd("general", "Choose directory")
                                                       : os->wd("general", "Choose directory to save to"));
    startFolder(group);
    okBut = dlg->okbut;
    const int result = dlg->showModal(this);
    setCaption("");
    // path() depends on fvalid, so after a cancel it gives "" although fpath keeps the folder last
    // shown.
    fvalid = result == mrOk && fvalid;
    pickmode = 0;
    return result == mrOk;
}

// ==== showing ====

int TfilePicker::listedTypes() const { return typeBox ? typeBox->Count() : 0; }

// Creates the tree and the list at the first show and restarts the tree at later ones. It must run
// before doResize, which uses both without a null check.
void TfilePicker::prepareViews() {
    if (!dv) {
        log("TfilePicker: init");
        dv = new TdirView(this);
        dl = new TDirList(this);
        dv->setdirList(dl);
        dl->Hide();
        dl->onSelect = [this](TObject* s) { doClick(s); };
        dv->onChangePath = [this](TObject* s) { doClick(s); };
    } else {
        dv->Restart();
    }
    dl->MultiSelect = multiselect;
    dl->filter.reset();
    if (fdef >= 0 && fdef < 256) dl->filter.set(static_cast<size_t>(fdef));
    // The tree is told whether the folder is for saving: modes 1, 3 and 4 can all create something
    // in it. The restart below follows once this and withDocs are set.
    dv->asSave = pickmode == 1 || pickmode == 3 || pickmode == 4;
    if (dv->withDocs != showDocumentsFolder) dv->withDocs = showDocumentsFolder;
    dv->Restart();
}

void TfilePicker::doShow(TObject*) {
    if (UseWindowsFilePicker) return;
    setVisible(false);
    if (Screen) Screen->setCursor(crHourGlass);
    log("TfilePicker: doshow");
    // A start folder that has disappeared is dropped here, so that the default name or the default
    // data folder can take its place.
    if (!fpath.empty() && !DirectoryExists(fpath)) fpath.clear();
    if (fpath.empty() && dname.empty()) {
        fpath = os->defaultDataDir;
        if (fpath.empty()) {
            std::error_code ec;
            fpath = std::filesystem::current_path(ec).string();
        }
    }
    os->delay(10);
    prepareViews();
    os->delay(10);
    // The button belongs to the dialog host. It is taken over here because refreshOK, okByMode and
    // setpath all work through okBut.
    okBut = dlg->okbut;
    switch (pickmode) {
        case 0: okBut->setCaption(allownew ? "OK" : os->wd("general", "Open")); break;
        case 1: okBut->setCaption(os->wd("general", "Save")); break;
        case 2:
        case 3: okBut->setCaption(os->wd("general", "Choose")); break;
        case 4: okBut->setCaption(os->wd("general", "Open")); break;
        default: okBut->setCaption("OK"); break;
    }
    int width = 500;
    if (pickmode != 2 && pickmode != 3) {
        w = w1 = 380;
        const int screenW = Screen ? Screen->Width() : 1024;
        // The window stays 20 pixels narrower than the screen: with a preview on a screen 1024
        // wide it becomes 1004 instead of 1192.
        width = std::min(screenW - 20, withPreview ? 1192 : 800);
    }
    // Saving and open-or-new get 28 pixels more, which hold the name box of 24 and the gap of 4
    // above it.
    SetBounds(0, 0, width, pickmode == 1 || pickmode == 4 ? 468 : 440);
    log("pre resize");
    doResize();
    fext = os->getEXT(fdef);
    log("pre collapse");
    log("post collapse");
    log("\"" + dname + "\" \"" + fpath + "\"");
    const std::string startPath = fpath;
    // The default name counts when there is no start folder. For opening, the file must exist to
    // be chosen; otherwise its folder alone is shown.
    if (!dname.empty() && startPath.empty()) {
        const std::string folder = ExtractFilePath(dname);
        if (pickmode == 0) {
            if (FileExists(dname))
                setfilename(dname);
            else
                setpath(folder);
        } else if (pickmode == 1 || pickmode == 4) {
            if (FileExists(dname)) {
                setfilename(dname);
                refreshOK();
            } else {
                setpath(folder);
                // The change event is muted, since doClick would answer it by computing fname from
                // the box. fname is set to the default name as given instead.
                const TNotifyEvent change = edit->onChange;
                edit->onChange = nullptr;
                edit->setText(ExtractFileName(dname));
                edit->onChange = change;
                fname = dname;
            }
            if (onFilePicked) onFilePicked(this);
            okBut->setEnabled(true);
            // The default name is used up here in the saving and open-or-new modes, so the next
            // task does not propose it again unless it is set anew.
            dname.clear();
        } else {
            setpath(folder);
        }
    } else if (!startPath.empty()) {
        log("start open");
        setpath(startPath);
        // setpath has already set the button by the mode; this repeats it for the name box after
        // the whole start sequence.
        if (pickmode == 1 || pickmode == 4) okBut->setEnabled(!edit->Text().empty());
    }
    log("TfilePicker: doshow end");
    Show();
    if (Screen) Screen->setCursor(crDefault);
}

void TfilePicker::doFinish(TObject*) {
    if (typeBox) typeBox->Clear();
    // The filter lasts for one showing of the window. A caller sets it again before the next task,
    // or doResize lists the default type alone.
    setfilter(bSet());
    typecnt = 0;
    if (onFinish) onFinish(this);
}

// ==== layout ====

void TfilePicker::doResize() {
    log("TfilePicker: doresize");
    // Records how far the layout got; the handler at the end shows the letter when a step throws.
    char step = 'a';
    try {
        // The space kept free at the bottom: 8 pixels for opening, 32 where the name box or the
        // New folder button needs a row.
        const int b = pickmode == 0 ? 8 : 32;
        const int H = Height();
        if (pickmode == 0 || pickmode == 1 || pickmode == 4) {
            if (!typeBox) {
                typeBox = new TlistBox(this);
                typeBox->setParent(this);
                typeBox->Hide();
                typeBox->OnClick = [this](TObject* s) { doClick(s); };
            }
            step = 'b';
            typeBox->Clear();
            bSet all = ffilter;
            // The default type is added to the filter, so the type list has an entry to select
            // even when the caller left it out.
            if (fdef >= 0 && fdef < 256) all.set(static_cast<size_t>(fdef));
            setfilter(all);
            std::string patterns;
            for (int code = 0; code < 256; ++code) {
                if (!ffilter.test(static_cast<size_t>(code))) continue;
                typeBox->add(os->fileDescription(code), code);
                patterns += (patterns.empty() ? "*." : ",*.") + os->getEXT(code);
            }
            // The entry for all types together gets the id 256, one past the last type code, so it
            // cannot collide with a real type. refreshList and doClick test for this number.
            if (typeBox->Count() > 1) typeBox->add(patterns, 256);
            typeBox->setitemId(fdef);
            step = 'c';
            dv->SetBounds(8, 28, w, std::max(0, H - b - 28));
            const int left = dv->Width() + 16;
            int top = 28;
            // With a single type there is nothing to choose, so the list is hidden and its room
            // goes to the folder list; Paint writes the type's name beside Up.
            if (typeBox->Count() < 2) {
                typeBox->Hide();
            } else {
                typeBox->SetBounds(left, 44, w1, std::min(80, typeBox->NaturalHeight()));
                typeBox->scrollIntoView();
                typeBox->Show();
                top = typeBox->Top() + typeBox->Height() + 4;
            }
            step = 'd';
            newBut->setBounds(left, top, newBut->Width(), 20);
            newBut->setVisible(allownew);
            upBut->setBounds(allownew ? left + newBut->Width() + 4 : left, top, 24, 20);
            upBut->Show();
            delBut->setBounds(left + w1 - 24, top, 24, 20);
            delBut->Show();
            // For a save at height 468 without a type list, top is 28: the list starts at 52 and
            // is 468 - 32 - 28 - 24 = 384 high, and the name box lies at 52 + 384 + 4 = 440 and
            // ends at 464.
            dl->SetBounds(left, top + 24, w1, std::max(0, H - b - top - 24));
            edit->SetBounds(dl->Left(), dl->Top() + dl->Height() + 4, dl->Width(), 24);
            edit->setVisible(pickmode == 1 || pickmode == 4);
            step = 'e';
            if (withPreview) {
                // The preview takes what is left on the right. With a window 1192 wide, a tree of
                // 380 and a list of 380, the list starts at 396 and ends at 776, so the box runs
                // from 784 to 1184.
                previewBox = Rect(dl->Left() + dl->Width() + 8, dv->Top(), Width() - 8, H - b);
                if (onSizeChanged) onSizeChanged(this);
            }
            step = 'f';
            // Setting the folder again after the layout brings the tree, the list and the buttons
            // in line with the current mode and filter.
            if (!fpath.empty()) setpath(fpath);
            refreshList();
            dv->Show();
            dl->Show();
            step = 'g';
        } else {
            // The folder modes have no file list, so the tree takes the whole width less a margin
            // of 8 on each side.
            w = Width() - 16;
            dv->SetBounds(8, 28, w, std::max(0, H - b - 28));
            dl->Hide();
            if (typeBox) typeBox->Hide();
            upBut->Hide();
            delBut->Hide();
            newBut->setBounds(8, H - 24, newBut->Width(), 20);
            newBut->setVisible(pickmode == 3);
            if (!fpath.empty()) setpath(fpath);
            dv->Show();
            edit->Hide();
        }
    } catch (const std::exception&) {
        appcap(std::string("TfilePicker resize: ") + step);
    }
}

// ==== folder, name and list ====

void TfilePicker::okByMode() {
    // The button is unknown until the dialog host has been shown once.
    if (!okBut) return;
    if (pickmode == 0)
        okBut->setEnabled(false);
    else if (pickmode == 1 || pickmode == 4)
        okBut->setEnabled(!edit->Text().empty());
    else
        okBut->setEnabled(true);
}

// The central change of folder. It brings the tree to the folder, drops the chosen name, refills
// the list and reports through onFilePicked. An empty value changes nothing, and a folder that
// does not exist clears fpath and fvalid and turns the buttons off.
void TfilePicker::setpath(const std::string& value) {
    if (value.empty()) return;
    log("TfilePicker: setpath - " + value);
    fpath = value;
    // While the dialog is not running, the folder is merely noted, and doShow checks and applies
    // it later.
    if (!dlg || dlg->state == 0) return;
    if (DirectoryExists(value)) {
        if (fpath.size() > 1) fpath = ExcludeTrailingPathDelimiter(fpath);
        try {
            if (dv) {
                // The tree's onChangePath leads back to this method through doClick. The
                // comparison keeps such a nested call from setting the same folder on the tree
                // again.
                if (dv->path() != fpath) dv->setpath(fpath);
                if (!dv->path().empty()) fpath = ExcludeTrailingPathDelimiter(dv->path());
                if (fpath.empty()) fpath = "/";
                // A chosen file belongs to the folder just left. For saving, the typed name is
                // kept and joined to the new folder.
                fname.clear();
                if (pickmode == 1 && !edit->Text().empty()) fname = saveName();
                fvalid = true;
                refreshList();
                refreshOK();
                if (onFilePicked) onFilePicked(this);
            } else {
                fvalid = true;
            }
        } catch (const std::exception&) {
            fpath = value;
        }
        // Comes after refreshOK and the handler, so the mode has the last word on whether OK is
        // enabled.
        okByMode();
        log("TfilePicker: setpath end - " + fpath);
    } else {
        fpath.clear();
        fvalid = false;
        for (Tbutton* b : {newBut, upBut, delBut}) b->setEnabled(false);
        if (okBut) okBut->setEnabled(false);
        refreshOK();
    }
}

// Everything after the first dot counts as the extension and is compared without regard to case.
// Where fdef stands for "dra", "quay" gives "quay.dra" in the current folder, while "quay.txt" is
// kept if txt is in the filter and becomes "quay.dra" if it is not.
std::string TfilePicker::saveName() const {
    const std::string text = edit->Text();
    if (text.empty()) return {};
    const size_t dot = text.find('.');
    const std::string folder = IncludeTrailingPathDelimiter(fpath);
    if (dot != std::string::npos) {
        const std::string after = LowerCase(text.substr(dot + 1));
        for (int code = 0; code < 256; ++code)
            if (ffilter.test(static_cast<size_t>(code)) && LowerCase(os->getEXT(code)) == after) return folder + text;
    }
    return folder + text.substr(0, dot) + "." + os->getEXT(fdef);
}

// Refills the list for the current folder and types and forgets the files chosen so far, so an
// opening task needs a new selection afterwards.
void TfilePicker::refreshList() {
    if (!dl) return;
    try {
        fvalid = !fpath.empty();
        newBut->setEnabled(fvalid);
        upBut->setEnabled(fvalid);
        upBut->Hint = os->wd("general", "Up one level") + ": " + (dv ? dv->parentPath() : std::string());
        delBut->setEnabled(false);
        dl->filter.reset();
        // The entry for all types passes the whole filter; otherwise the list shows the one type
        // in fdef, provided its code lies between 0 and 255.
        if (typeBox && typeBox->Count() > 1 && typeBox->itemId() == 256)
            dl->filter = ffilter;
        else if (fdef >= 0 && fdef < 256)
            dl->filter.set(static_cast<size_t>(fdef));
        dl->setpath(fpath);
        fList->Clear();
        flonglist->Clear();
        fMultiName = path();
        refreshOK();
        // A name that is still set may be marked in the list, so the selection goes only when
        // there is no name.
        if (fname.empty()) dl->ClearSelection();
        okByMode();
        Invalidate();
    } catch (const std::exception&) {
        // A folder that cannot be read leaves the list as it is.
    }
}

// Brings the OK button, the mark in the list and the path bar in line with the name to be saved or
// opened. It changes neither fname nor fpath, so it can be called after any change to them.
void TfilePicker::refreshOK() {
    if (!dv || !okBut) return;
    log("TfilePicker: refreshPathName - " + fpath);
    if (pickmode == 1 || pickmode == 4) {
        const std::string name = saveName();
        const bool exists = !name.empty() && FileExists(name);
        if (pickmode == 1) {
            if (exists) {
                // Colours are in blue-green-red order, so this is red, a warning that the save
                // would replace a file.
                okBut->fontcolour = 0x0000FF;
                okBut->setCaption(os->wd("general", "Overwrite existing file"));
            } else {
                okBut->fontcolour = 0;
                okBut->setCaption(os->wd("general", "Create new file"));
                okBut->setEnabled(!edit->Text().empty());
            }
        } else if (allownew) {
            if (exists) {
                okBut->setCaption(os->wd("general", "Open"));
            } else {
                okBut->setCaption(os->wd("general", "Create new file"));
                okBut->setEnabled(!edit->Text().empty());
            }
        }
        if (dl) {
            if (exists && dl->SelCount() == 0) {
                // Only marked in the list: were the selection taken as the user's choice, the name
                // box would be rewritten to the file's whole name while its name is being typed
                // ("quay" of "quay.dra" becomes "quay.dra", and the next keys land after it).
                const TNotifyEvent chosen = dl->onSelect;
                dl->onSelect = nullptr;
                for (int i = 0; i < dl->Count(); ++i)
                    if (dl->Item(i)->Caption == ExtractFileName(name)) dl->Item(i)->setSelected(true);
                dl->onSelect = chosen;
            } else if (!exists && dl->Selected()) {
                // The typed name no longer matches a file, so a mark left from an earlier name is
                // taken away.
                dl->Selected()->setSelected(false);
            }
        }
        okBut->redraw();
    }
    if (dlg && dlg->cancelBut && dlg->Visible()) {
        // Both buttons are aligned from the right edge. With a width of 800 and buttons of 90, OK
        // starts at 708 and Cancel at 616.
        const int right = Width();
        okBut->setBounds(right - okBut->Width() - 2, okBut->Top(), okBut->Width(), okBut->Height());
        dlg->cancelBut->setBounds(okBut->Left() - 2 - dlg->cancelBut->Width(), okBut->Top(), dlg->cancelBut->Width(),
                                  dlg->cancelBut->Height());
    }
    // The top 26 pixels hold the path and the file name; redrawing this strip is enough to show a
    // new name.
    const TRect bar = Rect(0, 0, Width(), 26);
    if (HandleAllocated()) InvalidateRect(Handle(), &bar, false);
    log("TfilePicker: refreshPathName end");
}

// Opening reads the selected entry, and without one the result is empty. Saving and open-or-new
// join the name box to the folder; the folder modes leave fname as it is.
std::string TfilePicker::filename() {
    // Only while the window shows; afterwards the choice stays as it was taken.
    if (UseWindowsFilePicker || !dlg || dlg->state == 0) return fname;
    try {
        if (pickmode == 0) {
            TListItem* sel = dl ? dl->Selected() : nullptr;
            fname = sel ? IncludeTrailingPathDelimiter(fpath) + sel->Caption : std::string();
        } else if (pickmode == 1 || pickmode == 4) {
            const std::string text = edit->Text();
            fname = IncludeTrailingPathDelimiter(fpath) + text;
            // A name whose type is not the default one loses what follows its first dot and gets
            // the default extension: "quay.txt" becomes "quay.dra" where fdef stands for "dra".
            if (!text.empty() && os->getFileType(text) != fdef)
                fname = IncludeTrailingPathDelimiter(fpath) + text.substr(0, text.find('.')) + "." + os->getEXT(fdef);
            if (okBut) okBut->setEnabled(!text.empty());
        }
    } catch (const std::exception&) {
    }
    return fname;
}

void TfilePicker::setfilename(const std::string& value) {
    if (value.empty()) {
        edit->setText("");
        fname.clear();
        return;
    }
    // The folder goes first, because setpath clears fname and reads the name box. The box is then
    // filled with its event muted, so that doClick does not work out the name a second time.
    const auto show = [&] {
        setpath(ExtractFilePath(value));
        const TNotifyEvent change = edit->onChange;
        edit->onChange = nullptr;
        edit->setText(ExtractFileName(value));
        edit->onChange = change;
    };
    if (pickmode == 1) {
        show();
        fname = value;
        // The name is marked in the list by selectNamed, which is handed to os->delay with a wait
        // of 100.
        if (FileExists(value)) os->delay(100, [this](TObject* s) { selectNamed(s); }, this);
        return;
    }
    // Outside the save mode the file must exist and have a type in the filter; any other name
    // clears the choice.
    const int code = os->getFileType(value);
    if (FileExists(value) && code >= 0 && code < 256 && ffilter.test(static_cast<size_t>(code))) {
        show();
        os->delay(100, [this](TObject* s) { selectNamed(s); }, this);
    } else {
        setfilename("");
    }
}

// Marks the file named in the box, ignoring case, and for opening also the default files of this
// folder. It adds them to the two result lists and enables OK if at least one was found.
void TfilePicker::selectNamed(TObject*) {
    if (!dl) return;
    TListItem* found = nullptr;
    for (int i = 0; i < dl->Count(); ++i) {
        TListItem* item = dl->Item(i);
        if (!SameText(item->Caption, edit->Text())) continue;
        item->setSelected(true);
        fname = path() + item->Caption;
        flonglist->Add(fname);
        fList->Add(item->Caption);
        found = item;
    }
    if ((pickmode == 0 || pickmode == 4) && dNames->Count() > 0)
        for (int i = 0; i < dl->Count(); ++i) {
            TListItem* item = dl->Item(i);
            // Default files are kept with their full names, so they match only in their own
            // folder. Entries already selected are passed over and not added again.
            if (item->Selected() || dNames->IndexOf(path() + item->Caption) < 0) continue;
            item->setSelected(true);
            flonglist->Add(path() + item->Caption);
            fList->Add(item->Caption);
            if (!found) found = item;
        }
    if (!found) return;
    // Scrolls to two entries below the match so that it does not sit at the very edge, but not
    // past the end: in a list of ten, a match at 3 shows 5 and a match at 9 shows 9.
    TListItem* below = dl->Item(std::min(dl->Count() - 1, found->Index() + 2));
    if (below) below->MakeVisible();
    if (okBut) okBut->setEnabled(true);
    if (typeBox && typeBox->Count() > 1) typeBox->setitemId(os->getFileType(edit->Text()));
}

// ==== events ====

void TfilePicker::fileChosen() {
    TListItem* sel = dl->Selected();
    if (!sel) return;
    fname = path() + sel->Caption;
    // Muted so that writing the name does not come back through doClick, which would replace fname
    // with the result of saveName.
    const TNotifyEvent change = edit->onChange;
    edit->onChange = nullptr;
    edit->setText(sel->Caption);
    edit->onChange = change;
    fList->Clear();
    flonglist->Clear();
    fMultiName = path();
    for (int i = 0; i < dl->Count(); ++i) {
        TListItem* item = dl->Item(i);
        // With multiselect every selected entry is taken; without it the one reported by
        // Selected() counts, whatever else is marked.
        if (multiselect ? !item->Selected() : item != sel) continue;
        fList->Add(item->Caption);
        flonglist->Add(path() + item->Caption);
        fMultiName += "|" + item->Caption;
    }
    refreshOK();
    Invalidate();
    delBut->setEnabled(true);
    delBut->Hint = fList->Count() == 1
                       ? os->wd("general", "delete") + " " + sel->Caption
                       : os->wd("general", "delete") + " " + std::to_string(fList->Count()) + " " + os->wd("general", "files");
    if (okBut) okBut->setEnabled(true);
    if (onFilePicked) onFilePicked(this);
}

void TfilePicker::newFolder() {
    const std::string base = path() + os->wd("general", "New folder");
    std::string candidate = base;
    // Counts up until neither a folder nor a file has the name: if "New folder" and "New folder 1"
    // exist, the result is "New folder 2".
    for (int n = 1; DirectoryExists(candidate) || FileExists(candidate); ++n) candidate = base + " " + std::to_string(n);
    os->MakeDirectory(candidate);
    try {
        // The new folder can be renamed at once: in the tree when a folder is being chosen,
        // otherwise in the file list, which must be refilled first so that the entry is there to
        // be found.
        if (pickmode == 3) {
            if (dv->Selected()) dv->RefreshNode(dv->Selected());
            os->delay(10);
            setpath(candidate);
            os->delay(10);
            if (dv->Selected()) dv->Selected()->EditText();
        } else {
            if (dv->Selected()) dv->RefreshNode(dv->Selected());
            if (dl) {
                refreshList();
                os->delay(10);
                TListItem* made = nullptr;
                for (int i = 0; i < dl->Count(); ++i)
                    if (dl->Item(i)->Caption == ExtractFileName(candidate)) made = dl->Item(i);
                if (made) {
                    dl->editing = true;
                    made->EditCaption();
                }
            }
        }
    } catch (const std::exception&) {
    }
}

void TfilePicker::deleteChosen() {
    std::vector<std::string> names;
    // Selected folders are left out, so Delete acts on files alone; with nothing but folders
    // selected it ends without a question.
    for (int i = 0; dl && i < dl->Count(); ++i)
        if (dl->Item(i)->Selected() && !TDirList::isFolder(dl->Item(i))) names.push_back(dl->Item(i)->Caption);
    if (names.empty()) return;
    // Files go for good: the user says so first.
    const std::string question = names.size() == 1 ? os->wd("general", "Delete file") + " \"" + names[0] + "\"?"
                                                    : os->wd("general", "delete") + " " + std::to_string(names.size()) +
                                                          " " + os->wd("general", "files") + "?";
    // The question opens at the lower left corner of the Delete button.
    const TPoint at = delBut->ClientToScreen(Point(0, delBut->Height()));
    if (!confirm(question, at.X, at.Y)) return;
    for (const std::string& n : names) os->deletefile(path() + n);
    delBut->setEnabled(false);
    // Setting the folder again refills the list without the deleted files.
    dl->setpath(path());
}

// Receives the events of the tree, the type list, the name box, the file list, the three buttons
// and the path bar. The views may not exist yet, so their pointers are tested before they are
// compared with the sender.
void TfilePicker::doClick(TObject* sender) {
    if (!sender) return;
    if (dv && sender == dv) {
        setpath(dv->path());
    } else if (typeBox && sender == typeBox) {
        fdef = static_cast<int>(typeBox->itemId());
        // The entry for all types is no type itself, so fdef takes the first listed one as the
        // default extension. The list keeps its selection, from which refreshList sees that all
        // types are wanted.
        if (fdef == 256) fdef = typeBox->Count() > 0 ? static_cast<int>(typeBox->getID(0)) : 1;
        fext = os->getEXT(fdef);
        fname.clear();
        // Emptying the box may raise its change event; the lists and the multiple name are
        // therefore reset after it.
        edit->setText("");
        fList->Clear();
        flonglist->Clear();
        fMultiName = path();
        refreshList();
        if (onFilePicked) onFilePicked(this);
    } else if (sender == edit) {
        fname = saveName();
        refreshOK();
        Invalidate();
        if (onFilePicked) onFilePicked(this);
    } else if (dl && sender == dl) {
        fileChosen();
    } else if (sender == newBut) {
        newFolder();
    } else if (sender == upBut) {
        const std::string up = dv ? dv->parentPath() : std::string();
        os->delay(5);
        // A parent without a '/' is no folder to go to, which leaves the picker where it is at the
        // top.
        if (up.find('/') != std::string::npos) setpath(up);
    } else if (sender == delBut) {
        deleteChosen();
    } else if (sender == this) {
        // hit is the part of the path under the mouse, as doMouseMove found it; paths holds the
        // matching folder at the same index.
        if (hit >= 0 && hit < paths->Count()) setpath(paths->Strings(hit));
    }
}

// Finds the part of the path bar under the mouse, or -1 for none, and shows the hand cursor over
// it. The rectangles come from the last Paint.
void TfilePicker::doMouseMove(TObject*, TShiftState, int x, int y) {
    hit = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
        if (os->PtInRect(boxes[static_cast<size_t>(i)], x, y)) hit = i;
    if (Screen) Screen->setCursor(hit >= 0 ? crHandPoint : crDefault);
}

// ==== path bar ====

void TfilePicker::Paint() {
    TKXcontrol::Paint();
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = dlgColour;
    c->FillRect(ClientRect());
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Color = 0;
    const bool fileMode = pickmode == 0 || pickmode == 1 || pickmode == 4;
    if (typeBox && typeBox->Visible()) fontman->CaptionT(c, typeBox, os->wd("general", "Files of type"));
    if (edit->Visible()) fontman->CaptionL(c, edit, os->wd("general", "Filename"));
    if (withPreview && (pickmode == 1 || pickmode == 4) && edit->Visible()) {
        c->Brush.Style = bsClear;
        c->TextOut(edit->Left() + edit->Width() + 4, edit->Top() + 4, " ." + os->getEXT(fdef));
        if (!fname.empty() && FileExists(fname)) {
            c->Font.Color = 0x0000FF;
            const std::string t = os->wd("general", "File exists");
            c->TextOut(edit->Left() + edit->Width() + 60, edit->Top() + (edit->Height() - c->TextHeight(t)) / 2, t);
            c->Font.Color = 0;
        }
    }
    // Stands in for the type list, which doResize hides when there is just one type.
    if (fileMode && listedTypes() <= 1 && upBut->Visible()) {
        c->Brush.Style = bsClear;
        c->TextOut(upBut->Left() + upBut->Width() + 4, upBut->Top() + 2, "     " + os->fileDescription(fdef));
    }
    // boxes and paths are rebuilt together, one entry per '/' in the path, because a click uses
    // the index of one in the other.
    boxes.clear();
    paths->Clear();
    if (fvalid) {
        // The tree is brought back to fpath if the two have drifted apart; the trailing '/' is
        // removed on both sides so that it does not count as a difference.
        if (dv && ExcludeTrailingPathDelimiter(dv->path()) != ExcludeTrailingPathDelimiter(fpath) && !fpath.empty())
            dv->setpath(fpath);
        c->Font.setSize(static_cast<int>(std::lround(os->fontsize() * 1.2)));
        c->Brush.Style = bsClear;
        const std::string label = os->wd("general", "Path") + ": ";
        c->TextOut(8, 2, label);
        int x = 8 + c->TextWidth(label);
        const std::string p = path();
        const int sel = os->selColour;
        const int faded = os->FadeColour(sel, dlgColour, 30);
        c->Brush.Style = bsSolid;
        int runStart = x;
        std::string folder;
        for (size_t i = 0; i < p.size(); ++i) {
            const std::string ch(1, p[i]);
            const bool delim = p[i] == '/';
            c->Brush.Color = delim ? faded : sel;
            c->Font.Color = delim ? 0x00FFFF : 0xFFFFFF;
            c->TextOut(x, 2, ch);
            folder += ch;
            x += c->TextWidth(ch);
            // Each '/' closes a part that can be clicked. "/data/quay/" gives three rectangles,
            // for "/", "data/" and "quay/", with the folders "/", "/data/" and "/data/quay/".
            if (delim) {
                boxes.push_back(Rect(runStart, 2, x, 22));
                paths->Add(folder);
                runStart = x;
            }
        }
        HPEN pen = os->dottedpen(os->FadeColour(0xFF0000, 0xFFFFFF, 60));
        HGDIOBJ old = SelectObject(c->Handle(), pen);
        for (const TRect& r : boxes) {
            MoveToEx(c->Handle(), r.Left, 20, nullptr);
            LineTo(c->Handle(), r.Right, 20);
        }
        // The former pen must be selected again first, since a pen may not be deleted while a
        // canvas still uses it.
        SelectObject(c->Handle(), old);
        DeleteObject(pen);
        // Behind the folder comes the rest of the chosen name in green, provided the name lies in
        // that folder: "/data/quay.dra" with the path "/data/" shows "quay.dra".
        if (!fname.empty() && fname.size() > p.size() && fname.compare(0, p.size(), p) == 0) {
            c->Brush.Style = bsClear;
            c->Font.Color = 0x008000;
            c->TextOut(x, 2, fname.substr(p.size()));
        }
        c->Font.setSize(os->fontsize());
    }
    if ((pickmode == 1 || pickmode == 4) && okBut) okBut->setEnabled(!edit->Text().empty());
    c->Brush.Style = bsSolid;
}
