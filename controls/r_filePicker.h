#pragma once
// The control set's file and folder chooser: one interface for five tasks (open one or several
// files, save a file, open an existing or name a new file, choose a folder, choose a folder to save
// into), each remembering its last folder per caller-chosen group in the recent-file store. While
// UseWindowsFilePicker is set (always, here) the tasks run the system's open and save dialogs and
// the folder browser. The picker also turns file names into tokens ("<name>" and a relative path)
// against named data folders, and back (the switch and showDocumentsFolder are r_edit's). With the
// switch clear the tasks run the picker's own window
// in a modal dialog host: a path bar, the folder tree, the file types, New folder, Up and Delete,
// the folder list and, for saving, a name box.
#include "r_base.h"

#include <memory>
#include <string>
#include <vector>

class TdirView;
class TDirList;
class TKXini;

namespace r_edit {
class TlistBox;
class Tedit;
class Tbutton;
class TKXdlg;
} // namespace r_edit


class TfilePicker : public TKXcontrol {
    KX_CLASS(TfilePicker, r_filePicker)
  public:
    explicit TfilePicker(TComponent* aowner);
    TfilePicker();
    ~TfilePicker() override;

    // ---- tasks: true when the user confirmed a choice ----
    bool open(const std::string& group);
    // asSave runs the save task.
    bool open(const std::string& group, bool asSave);
    bool save(const std::string& group);
    bool openOrNew(const std::string& group);
    bool ChooseDirectory(const std::string& group);
    bool ChooseSaveDirectory(const std::string& group);
    // Without a group nothing is remembered.
    bool open() { return open(std::string()); }
    bool save() { return save(std::string()); }
    bool openOrNew() { return openOrNew(std::string()); }
    bool chooseDirectory() { return ChooseDirectory(std::string()); }
    bool chooseSaveDirectory() { return ChooseSaveDirectory(std::string()); }

    // ---- results ----
    // As chosen; while the own window runs, as its controls say.
    [[nodiscard]] std::string filename();
    // Empty clears the choice; else the file's folder is shown and the file chosen (for saving,
    // as the name to save under).
    void setfilename(const std::string& value);
    [[nodiscard]] TStringList* filenames() const { return flonglist.get(); }
    [[nodiscard]] TStringList* shortfilenames() const { return fList.get(); }
    [[nodiscard]] const std::string& multiname() const { return fMultiName; }
    // fpath with a trailing '/' while validPath is set and it is longer than one character.
    [[nodiscard]] std::string path() const;
    // The own window goes to the folder; one that does not exist disables its buttons.
    void setpath(const std::string& value);
    [[nodiscard]] bool validPath() const { return fvalid; }

    // ---- settings ----
    [[nodiscard]] const bSet& filter() const { return ffilter; }
    void setfilter(const bSet& value);
    [[nodiscard]] int defaultExt() const { return fdef; }
    void setdefaultExt(int value);
    // Keeps a non-empty list, its first entry as the default file name.
    void setdefaultFiles(const TStringList* value);
    [[nodiscard]] const std::string& defaultFilename() const { return dname; }
    void setdefaultFilename(const std::string& value) { dname = value; }

    // The group's last folder in the recent-file store, and storing it.
    std::string getgroupdir(const std::string& groupname);
    void setgroupdir(const std::string& groupname, const std::string& value);
    // An existing file may be written when it is not in use; a new one when its folder grants
    // write access.
    [[nodiscard]] bool canWrite(const std::string& filename) const;
    // "<name>" and the rest of the name for the longest data folder (or the project folder,
    // "<root>") that the file name begins with; unchanged outside them all.
    [[nodiscard]] std::string tokenIze(const std::string& filename);
    // Back to a full name; a token that names no data folder gives "".
    [[nodiscard]] std::string deTokenIze(const std::string& filename);

    // ---- the own window ----
    void doShow(TObject* sender);
    void doFinish(TObject* sender);
    void doResize();
    void doClick(TObject* sender);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    // The name the edit box gives, with the default type's extension unless it has a listed one.
    [[nodiscard]] std::string saveName() const;
    void refreshList();
    void refreshOK();
    // OK by the mode: off for opening until a file is chosen, on for a name to save, on for folders.
    void okByMode();
    void selectNamed(TObject* sender);

    TdirView* dv = nullptr;
    TDirList* dl = nullptr;
    r_edit::TlistBox* typeBox = nullptr;
    int typecnt = 0;
    std::unique_ptr<TStringList> fList;
    std::unique_ptr<TStringList> flonglist;
    std::unique_ptr<TStringList> dNames;
    std::string fpath;
    std::string fext;
    std::string fMultiName;
    std::string fname;
    std::string dname;
    bool fvalid = false;
    TKXini* fini = nullptr;
    std::unique_ptr<TStringList> links;
    bSet ffilter;
    bool allownew = true;
    int fdef = 1;
    int w = 340;
    int w1 = 480;
    int hit = -1;
    r_edit::Tedit* edit = nullptr;
    r_edit::Tbutton* newBut = nullptr;
    r_edit::Tbutton* upBut = nullptr;
    r_edit::Tbutton* delBut = nullptr;
    r_edit::Tbutton* okBut = nullptr;
    r_edit::TKXdlg* dlg = nullptr;
    std::vector<TRect> boxes;
    std::unique_ptr<TStringList> paths;
    TRect previewBox;
    HWND butWin = nullptr;
    TComponent* dlgOwner = nullptr;
    TNotifyEvent onFilePicked;
    TNotifyEvent onSizeChanged;
    TNotifyEvent onFinish;
    TNotifyEvent onFilter;
    int pickmode = 0; // 0 open, 1 save, 2 choose folder, 3 choose folder to save into, 4 open or new
    bool multiselect = false;
    bool withPreview = false;
    std::string projectDir;
    std::string defaultPath;
    // A save (not open-or-new) on the system dialog asks before it replaces an existing file.
    bool withOverwritePrompt = true;

  protected:
    void Paint() override;

  private:
    bool systemPick(const std::string& group, bool allowNew);
    bool windowPick(const std::string& group, bool allowNew);
    bool windowSave(const std::string& group);
    bool windowFolder(const std::string& group, int mode);
    void startFolder(const std::string& group);
    // The written name is refused with a notice when it cannot be written.
    bool writable(const std::string& name);
    void prepareViews();
    void fileChosen();
    void newFolder();
    void deleteChosen();
    [[nodiscard]] int listedTypes() const;
    bool chooseFolder(const std::string& group, bool allowNewFolder);
    void readLinks();
};
