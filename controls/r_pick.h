#pragma once
// The library's own file and folder picker, shown in the modal dialog host: a folder tree, the
// file list, optional lists of file types and of the tables inside a file, a path bar, a name edit
// for saving, a new-folder button and a preview pane. Its pieces: the overwrite question, the
// clickable path bar and the preview pane that draws a quick picture of a drawing file, a
// shapefile or a raster image.
#include "r_base.h"

#include <memory>
#include <string>
#include <vector>

class TStringList;
class TBitmap;
class TShellTreeView;
class TShellListView;
class TShellFolder;
class TTreeNode;
class TListItem;

namespace r_edit {
class TKXdlg;
class TVsplit;
class Tedit;
class Tbutton;
class TlistBox;
} // namespace r_edit

namespace r_pick {

// True when the file may be written: always with "allow overwrite" = "yes" in the settings, else
// when it does not exist, else the answer of the question "<name>" already exists. Overwrite?
// asked at the screen point.
bool OverwriteOK(int x, int y, const std::string& filename);

// A typed save name with the first allowed extension appended, unless it already ends with one of
// them in any case ("plan.DRA" stays). fextstr lists the extensions between commas (",dra,shp,");
// empty allows any name as typed.
[[nodiscard]] std::string withSaveExtension(const std::string& name, const std::string& fextstr);

// Whether the picker's file list shows the entry `name` of `folder` (with a trailing '/'): only
// names with an extension; with allowed extensions (lfextstr, lower case between commas) only
// those; with a wanted bit depth above 0, BMP and TIFF files only of that depth by their header.
[[nodiscard]] bool fileListed(const std::string& folder, const std::string& name, const std::string& lfextstr,
                              int wantedBitDepth);
// The count above the picker's file list: 'no "dra" files found', '1 "dra" file found', '5 "dra"
// files found', or without allowed extensions '5 files found'.
[[nodiscard]] std::string fileCountText(int count, const std::string& fextstr);

// The current folder as a row of folder names, each ending with '/'. Hovering a name highlights it
// and those before it; clicking fires onresult, and path() then gives the folder up to the name.
class TpickPath : public TKXcontrol {
    KX_CLASS(TpickPath, r_pick)
  public:
    explicit TpickPath(TComponent* aowner);
    ~TpickPath() override;
    // '/' separates (a '\' too); the text up to and including a "//" is the first segment.
    void setpath(const std::string& value);
    // The segments up to and including the hovered one; empty when none is hovered.
    [[nodiscard]] std::string getPath() const;
    [[nodiscard]] std::string path() const { return getPath(); }
    // The pointer at (x, y) in control coordinates (the mouse-move handler).
    void doMouseMove(int x, int y);
    void doMouseLeave();
    void doClick();

    int hit = -1;
    std::unique_ptr<TStringList> list; // the segments
    std::vector<TRect> box;            // one per segment, control coordinates
    TNotifyEvent onresult;
    std::string caption;
    std::string saveFilename;

  protected:
    void Paint() override;

  private:
    void layout();
};

// A quick picture of the selected file, drawn once per file name.
class TpickPreview : public TKXcontrol {
    KX_CLASS(TpickPreview, r_pick)
  public:
    explicit TpickPreview(TComponent* aowner);
    ~TpickPreview() override;
    [[nodiscard]] const std::string& fname() const { return ffname; }
    // Draws the file's preview; the same name again draws nothing.
    void setname(const std::string& value);
    // Invalidates and repaints at once.
    void refresh();
    void doResize();

    std::unique_ptr<Tview> view;
    std::unique_ptr<TBitmap> bm; // 24 bits per pixel
    // How often the picture was copied to the control while drawing the last file (the vector
    // previews copy it as they go); beeps for an image whose depth cannot be shown.
    int copies = 0;
    int beeps = 0;

  protected:
    void Paint() override;

  private:
    std::string ffname;
    void copyToControl();
    void centreOn(double x1, double y1, double x2, double y2);
    // The objects of a drawing file or shapefile; copied to the control after every `every`.
    void drawObjects(int fileType, int every);
    void drawImage(int fileType);
};

// The picker. Modes (option): 1 choose a folder; 2 choose a folder seeing the files of one type;
// 3 open a file (or several, or one table of a file); 4 save a file under a typed or chosen name.
// The caller makes it, calls one of chooseDir, Open or Save, reads getPath, getFname, getMulti or
// ftable when that returned true, and frees it.
class Tpick : public TKXcontrol {
    KX_CLASS(Tpick, r_pick)
  public:
    // Owned by aowner, else by the main form, which is focused again when the picker goes.
    explicit Tpick(TComponent* aowner);
    ~Tpick() override;

    // ---- entry points: true when confirmed with OK and the checks passed ----
    bool chooseDir(const std::string& group);
    bool chooseDir(const std::string& group, int fileType);
    bool chooseDir(TControl* button, int fileType, const std::string& group);
    bool chooseDir(int screenx, int screeny, const std::string& group);
    bool chooseDir(int screenx, int screeny, const std::string& group, int fileType);
    bool Open(int screenx, int screeny, const std::string& group, const bSet& fTypes);
    bool Open(const std::string& group, const bSet& fTypes);
    bool Open(TControl* button, const std::string& group, const bSet& ftypes);
    bool Open(int screenx, int screeny, const std::string& group, int fType);
    bool Open(const std::string& group, int fType);
    bool Open(int screenx, int screeny, int fType);
    bool Open(int fType);
    bool Open(TControl* button, int ftype);
    bool Open(TControl* button, const std::string& group, int ftype);
    bool Save(int screenx, int screeny, const std::string& group, int fType);
    bool Save(const std::string& group, int fType);
    bool Save(int fType);
    bool Save(TControl* button, int fType);
    bool Save(int screenx, int screeny, const std::string& group, const bSet& fTypes);
    bool Save(const std::string& group, const bSet& fTypes);
    bool Save(TControl* button, const std::string& group, const bSet& fTypes);
    bool Save(TControl* button, const bSet& fTypes);

    // ---- the result ----
    // The current folder with a trailing '/'; empty when none.
    [[nodiscard]] std::string getPath() const;
    // Goes to a folder ('\' read as '/'); a folder that does not exist is not entered.
    void setPath(const std::string& value);
    // Comma-separated extensions without dots; "*" for any file.
    void setext(const std::string& list);
    // Open mode: the folder and the first chosen file; save mode: the folder and the typed name
    // with the first allowed extension unless it has one; else empty.
    [[nodiscard]] std::string getFname() const;
    void setFname(const std::string& value) { defaultFname = value; }
    // Open mode with a chosen file: the folder, then '|' and each chosen name.
    [[nodiscard]] std::string getMulti() const;

    // ---- events of the parts ----
    void doClick(TObject* sender);
    void doPreShow(TObject* sender);
    void doResize(TObject* sender);
    void doAddFolder(TObject* sender, TShellFolder* folder, bool& canAdd);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doRefreshPath(TObject* sender);
    void doEdited(TObject* sender, TTreeNode* node, std::string& s);
    void doDelete(TObject* sender, TTreeNode* node);
    void doPostEdited(TObject* sender);
    // Selects the listed file of that name (without case), handled as a click, and scrolls to it.
    void scrollTo(const std::string& name);
    // Wider or narrower by extrawidth (a click on the arrow).
    void toggleWidth();

    r_edit::TKXdlg* dlg = nullptr;
    bool first = false;
    TpickPreview* pp = nullptr;
    TpickPath* pickPath = nullptr;
    r_edit::TVsplit* split = nullptr;
    TWinControl* returnControl = nullptr;
    TShellTreeView* stv = nullptr;
    TShellListView* fileList = nullptr;
    TTreeNode* parentNode = nullptr;
    std::string fextstr;
    std::string lfextstr;
    std::string fpath;
    std::string fInitialDir;
    std::string ftable;
    std::string defaultFname;
    std::string newpath;
    std::unique_ptr<TStringList> ffiles;
    std::unique_ptr<TStringList> fext;
    std::unique_ptr<TStringList> typeList; // descriptions, the type codes as ids
    r_edit::Tedit* saveedit = nullptr;
    r_edit::Tbutton* newBut = nullptr;
    r_edit::TlistBox* tableList = nullptr;
    r_edit::TlistBox* typeBox = nullptr;
    bool withPreview = false;
    bool withtable = false;
    bool withExtrawidth = false;
    int extrawidth = 250;
    bool editing = false;
    int hit = 0;
    int xdivide = 0;
    TRect extraBox;
    int option = 0;
    bool multiselect = false;
    bool wantTables = true;
    bool allowNewDir = true;
    bool allowOverwrite = false;
    bool supressPreview = false;
    int wantedBitDepth = 0;
    std::string defaultPrefix;

  protected:
    void Paint() override;

  private:
    bool chooseDirCore(int screenx, int screeny, const std::string& group, int fileType);
    bool openCore(int screenx, int screeny, const std::string& group, const bSet& fTypes);
    bool saveCore(int screenx, int screeny, const std::string& group, const bSet& fTypes, bool multi);
    // Runs the dialog: centred for a negative screenx, else at (screenx, screeny).
    int runDialog(int screenx, int screeny, bool borderless);
    void buildTree();

    // ---- going to a folder ----
    // The tree follows the folder, with the wait window while the shell looks it up.
    void moveTree();
    // The file list shows the folder: columns sized, nothing chosen, no preview, OK as the mode
    // allows.
    void listFolder();
    // Name, size, the type hidden, the date.
    void sizeColumns();

    // ---- layout ----
    // The tree, the splitter and the new-folder button above the tree; gives the tree's right edge.
    int placeTree(int top, int h);
    // On the first layout: the type list filled (its first type the filter), then the file list.
    void buildFileList();
    // The file list at x, below the type list when there is one.
    void placeFileList(int x, int top, int h);
    // The row above the lists: the path bar in open mode, the name edit in save mode.
    void placeTopRow();
    // Right of the file list: the preview and the table list as wanted, each made when first needed.
    void placeRightPane(int h);

    // ---- events of the parts, one handler each ----
    void pathBarClicked();
    // While dragging, the splitter follows within its range; the drag's end lays out and stores it.
    void splitterMoved();
    void typeChosen();
    void makeNewFolder();
    void fileListClicked();
    // The sheets or layers of the chosen file, or the single default table.
    void listTables(TListItem* sel);
    void tableChosen();
    void editChanged();
    // The listed file of that name (without case) becomes the one chosen and current; the others
    // are let go. Null when none is listed so.
    TListItem* chooseNamed(const std::string& name);
    void setOkEnabled(bool v);
    [[nodiscard]] std::string typeListText() const;
    [[nodiscard]] std::vector<int> codes(const bSet& fTypes) const;
    [[nodiscard]] std::string joinedExtensions(const bSet& fTypes) const;
    // The top-right corner of a button on the screen.
    static TPoint corner(TControl* button);
    // A deferred call of a method, which does nothing once the picker is gone.
    TNotifyEvent later(void (Tpick::*method)(TObject*));
    // Held only by the picker: its deferred calls watch it.
    std::shared_ptr<const char> flife = std::make_shared<const char>();
};

} // namespace r_pick
