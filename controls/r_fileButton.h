#pragma once
// Buttons that choose a file of given types: a click pops up the recently used files of the
// button's group that still exist and match the types, the caller's own entries and "Browse", which
// opens the system file dialog; the choice is announced through onResult.
#include "r_base.h"
#include "r_edit.h"

#include <functional>
#include <memory>
#include <string>

namespace r_fileButton {

// A menu entry drawn by the owner: the entry, the canvas, its rectangle and whether it is selected.
using TmenuDrawEvent = std::function<void(r_edit::TmenuItem3* item, TCanvas* canvas, TRect rect, bool selected)>;

class TopenFileButton : public r_edit::TKXbutton {
    KX_CLASS(TopenFileButton, r_fileButton)
  public:
    // The recent-file store is made when there is none; defaulttype is proposed when it is in the
    // filter.
    TopenFileButton(TComponent* aowner, const std::string& agroup, int defaulttype, const bSet& afilter);
    ~TopenFileButton() override;

    [[nodiscard]] int resultID() const { return fid; }
    [[nodiscard]] const bSet& filter() const { return ffilter; }
    // The set, its extensions as the caption of "Browse" and the hint ("Open: ..." / "Save: ...").
    void setF(const bSet& Value);
    // Comma-separated type names; the first becomes the proposed type.
    void setFilter(const std::string& Value);
    [[nodiscard]] const std::string& filename() const { return fname; }
    [[nodiscard]] const std::string& multiname() const { return fmultiname; }
    [[nodiscard]] int count() const { return fcount; }
    // As if the button had been clicked.
    void click();
    // The system dialog, or onBrowse in its place.
    bool browse();
    // The folder (with trailing '/') and the chosen file names; their number.
    int asList(std::string& dir, TStrings* list);
    // A click on the button (any sender but a menu entry) or a chosen menu entry.
    void doClick3(TObject* sender);

    int fid = 0;
    bSet ffilter;
    std::string filtercap;
    bool processed = false;
    TNotifyEvent onResult;
    TNotifyEvent onWantFormat;
    TNotifyEvent onWantDefault;
    TNotifyEvent onPreBrowse;
    TNotifyEvent onPreClick;
    TNotifyEvent onAbort;
    TNotifyEvent onBrowse;
    TmenuDrawEvent onDrawItem; // kept for the owner; the button's own menu does not fire it
    std::string fname;
    std::string fmultiname;
    int fcount = 0;
    int defaultext = 0;
    bool issave = false;
    bool asData = false;
    bool withMenu = true;
    bool withlive = false;
    bool withLiveAppend = false;
    bool withSelect = false;
    bool withclear = false;
    bool wantOverwritePrompt = true;
    bool pendingResult = false;
    bool rightmenu = false;
    bool multiselect = false;
    bool cumulative = false;
    bool allownew = false;
    std::string group;
    std::string sourcefile;
    std::string defaultfile;
    bool isCustom = false;
    // The caller's entries, each with an integer id as its object.
    std::unique_ptr<TStringList> customList;
    bSet TypeMustExist;
    int indent = 0;
    // The menu while a click is handled.
    std::unique_ptr<r_edit::TpopUpMenu3> popup;

  private:
    // The entries of the menu, built and popped up; false when nothing but "Browse" would show.
    bool showMenu(TStringList* files);
    void chosen(r_edit::TmenuItem3* item);
    void addToRecent();
};

class TsaveFileButton : public TopenFileButton {
    KX_CLASS(TsaveFileButton, r_fileButton)
  public:
    TsaveFileButton(TComponent* aowner, const std::string& agroup, int defaulttype, const bSet& afilter);
};

// The caption a recent entry shows in the menu: a data source "file|table" as "file  [table]".
[[nodiscard]] std::string recentCaption(const std::string& entry);

} // namespace r_fileButton
