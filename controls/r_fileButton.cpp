// Buttons that choose a file from a menu of recent files, the caller's entries and the file dialog.
#include "r_fileButton.h"

#include "r_File.h"
#include "screen.h"

namespace r_fileButton {

using namespace r_edit;

namespace {

// Menu ids tell chosen() what was picked. A recent entry gets 100 plus its index and a custom
// entry 300 plus its own id, so the recent list must hold at most 200 entries for the two ranges
// to stay apart.
constexpr int idClear = 1, idRecent = 2, idBrowse = 3, idLoadLive = 4, idSaveLive = 5, idAppendLive = 8,
              idSelect = 9, firstRecentId = 100, firstCustomId = 300, lastCustomId = 10000;

// Whether the part of a recent entry before its first '|' (a data source's file) is a file or a
// folder that is still there.
bool entryExists(const std::string& entry) {
    // Without a '|' find returns npos, and substr then takes the whole entry.
    const std::string file = entry.substr(0, entry.find('|'));
    return fileExistsEx(file, 500) || DirectoryExistsEx(file, 500);
}

} // namespace

// Turns "a.gdb|roads" into "a.gdb  [roads]"; an entry without a bar is shown unchanged.
std::string recentCaption(const std::string& entry) {
    const size_t bar = entry.find('|');
    if (bar == std::string::npos) return entry;
    return entry.substr(0, bar) + "  [" + entry.substr(bar + 1) + "]";
}

TopenFileButton::TopenFileButton(TComponent* aowner, const std::string& agroup, int defaulttype, const bSet& afilter)
    : TKXbutton(aowner), group(agroup), customList(std::make_unique<TStringList>()) {
    onClick = [this](TObject* sender) { doClick3(sender); };
    option = 7;
    // The filter has to be in place before the next test, which accepts the default type only if
    // the filter contains it.
    setF(afilter);
    if (defaulttype >= 0 && defaulttype <= 255 && ffilter.test(static_cast<size_t>(defaulttype)))
        defaultext = defaulttype;
    recentStore();
}

TopenFileButton::~TopenFileButton() = default;

TsaveFileButton::TsaveFileButton(TComponent* aowner, const std::string& agroup, int defaulttype,
                                 const bSet& afilter)
    : TopenFileButton(aowner, agroup, defaulttype, afilter) {
    issave = true;
    option = 8;
    // The base constructor built its hint before issave was set, so it is made again here with the
    // save wording. The substr strips the parentheses around filtercap.
    Hint = os->wd("general", "Save") + ": " + filtercap.substr(1, filtercap.size() - 2);
}

void TopenFileButton::setF(const bSet& Value) {
    ffilter = Value;
    std::string exts;
    for (int code = 0; code <= 255; ++code) {
        if (!ffilter.test(static_cast<size_t>(code))) continue;
        if (!exts.empty()) exts += ",";
        exts += os->getEXT(code);
    }
    Hint = os->wd("general", issave ? "Save" : "Open") + ": " + exts;
    filtercap = "(" + exts + ")";
}

// Takes the type names off the list one by one. Names without a code in 0..255 are skipped, and
// the first one accepted becomes the default type; if none is, the filter stays empty and the
// default is 0.
void TopenFileButton::setFilter(const std::string& Value) {
    ffilter.reset();
    defaultext = 0;
    std::string rest = Value;
    bool first = true;
    while (!rest.empty()) {
        const std::string name = os->getnext(rest);
        const int code = os->getFileType(name);
        if (code < 0 || code > 255) continue;
        ffilter.set(static_cast<size_t>(code));
        if (first) defaultext = code;
        first = false;
    }
    setF(ffilter);
}

void TopenFileButton::click() { doClick3(this); }

bool TopenFileButton::browse() {
    if (onPreBrowse) onPreBrowse(this);
    // An onBrowse handler replaces the file dialog altogether. It has to leave its outcome in
    // pendingResult, and the file fields are then its own responsibility.
    if (onBrowse) {
        onBrowse(this);
        return pendingResult;
    }
    TwinFilePicker picker;
    picker.filter = ffilter;
    picker.defaultext = defaultext;
    picker.multiselect = multiselect;
    picker.butwin = HandleAllocated() ? Handle() : nullptr;
    const bool ok = issave ? picker.save(group) : picker.open(group);
    // The picker is local, so its results are copied out, and only after a confirmed choice; a
    // cancel keeps the previous names.
    if (ok) {
        fname = picker.filename();
        fmultiname = picker.multiname();
        fcount = picker.filenames() ? picker.filenames()->Count() : 0;
    }
    return ok;
}

// Splits the choice into a folder and bare names. In fmultiname the first piece is the folder and
// the rest are files, so "dir|a|b" yields dir and two entries. A single name is cut after its last
// path delimiter, which stays with the folder. With no file chosen the list still gets one empty
// entry, and the count is 1.
int TopenFileButton::asList(std::string& dir, TStrings* list) {
    list->Clear();
    if (!fmultiname.empty()) {
        std::string rest = fmultiname;
        dir = os->GetnextEx(rest, U'|');
        while (!rest.empty()) list->Add(os->GetnextEx(rest, U'|'));
    } else {
        const size_t slash = fname.rfind(PathDelim);
        dir = slash == std::string::npos ? std::string() : fname.substr(0, slash + 1);
        list->Add(slash == std::string::npos ? fname : fname.substr(slash + 1));
    }
    return list->Count();
}

void TopenFileButton::addToRecent() {
    if (recent && !fname.empty() && !asData) recent->add(group, fname);
}

// Returns false when there is nothing to offer beyond browsing, which tells doClick3 to open the
// dialog directly. A menu that was shown gives true even if it was dismissed.
bool TopenFileButton::showMenu(TStringList* files) {
    popup = std::make_unique<TpopUpMenu3>(this);
    TpopUpMenu3& menu = *popup;
    TmenuItem3* last = nullptr;
    // The menu is drawn by its owner, which writes a caption as it stands: an "&" in a file name is
    // shown as such, and is not escaped for the system's menus.
    const auto entry = [&](const std::string& text, intptr_t id) {
        TmenuItem3* item = nullptr;
        // A text starting with a dot becomes a child of the latest top-level item, shown without
        // the dot.
        if (!text.empty() && text[0] == '.' && last)
            item = last->add(text.substr(1), id);
        else
            last = item = menu.add(recentCaption(text), id);
        // The hint carries the full text, and chosen() reads the file name from it rather than
        // from the reformatted caption.
        item->hint = text;
        return item;
    };
    for (int i = 0; i < customList->Count(); ++i)
        entry(customList->Strings(i), customList->Ids(i) + firstCustomId);
    TmenuItem3* b = menu.add(os->wd("layers", "Browse"), idBrowse);
    b->prompt = filtercap;
    b->hint = filtercap;
    b->backcolour = 0xFFFFFF;
    last = b;
    if (withclear) last = menu.add(os->wd("general", "clear"), idClear);
    if (withlive) {
        TmenuItem3* liveItem = menu.add(os->wd("general", issave ? "Save as live layer" : "Load from live layer"),
                                        issave ? idSaveLive : idLoadLive);
        if (issave && withLiveAppend) liveItem = menu.add(os->wd("general", "Add to live layer"), idAppendLive);
        // When the append item exists it is the one disabled for want of a live layer, and plain
        // saving stays available.
        liveItem->enabled = livelayerpresent;
        last = liveItem;
    }
    if (withSelect && livelayerpresent)
        last = menu.add(
            os->wd("general", issave ? "Save as live layer selection" : "Load from live layer selection"), idSelect);
    bool anyRecent = false;
    for (int i = 0; files && i < files->Count(); ++i) {
        const std::string& name = files->Strings(i);
        const int code = os->getFileType(name);
        const bool typed = code >= 0 && code <= 255 && ffilter.test(static_cast<size_t>(code));
        // An entry is listed if its type is in the filter, if the filter holds code 255, or if
        // asData is set and the name contains a '|'.
        if (!typed && !ffilter.test(255) && !(asData && name.find('|') != std::string::npos)) continue;
        if (!anyRecent) menu.add("-", 0);
        anyRecent = true;
        entry(name, firstRecentId + i);
    }
    if (!anyRecent && !withclear && customList->Count() == 0) {
        popup.reset();
        return false;
    }
    const bool picked = rightmenu ? menu.PopUpRight(this) : menu.PopUp(this);
    processed = false;
    if (Screen) Screen->setCursor(crDefault);
    if (picked && menu.selected())
        doClick3(menu.selected());
    else if (onAbort)
        onAbort(this);
    // A handler run above may have deleted this button, so popup is touched only if the object
    // still exists.
    if (isLiveObject(this)) popup.reset();
    return true;
}

// Serves both the button and its menu: a menu item goes to chosen(), any other sender counts as a
// click on the button. Without a recent store the click goes straight to browsing.
void TopenFileButton::doClick3(TObject* sender) {
    fcount = 0;
    if (auto* item = dynamic_cast<TmenuItem3*>(sender)) {
        chosen(item);
        return;
    }
    if (onPreClick) onPreClick(this);
    if (!recent) {
        if (browse()) {
            if (onResult) onResult(this);
        } else if (onAbort)
            onAbort(this);
        return;
    }
    if (Screen) Screen->setCursor(crHourGlass);
    TStringList* files = recent->getGroup(group);
    // Files that are gone leave the listing and the store.
    for (int i = files->Count() - 1; i >= 0; --i)
        if (!entryExists(files->Strings(i))) {
            // The name is copied before Delete removes the entry it comes from, and is then used
            // to clear the store. Walking backwards keeps the indices still to be visited valid.
            const std::string gone = files->Strings(i);
            files->Delete(i);
            recent->remove(group, gone);
        }
    const auto browseAtOnce = [this] {
        if (Screen) Screen->setCursor(crDefault);
        // Cancelling here ends quietly, without the onAbort call that the other browsing paths
        // make.
        if (!browse()) return;
        if (recent) recent->addMultifile(group, fmultiname);
        if (onResult) onResult(this);
    };
    if (files->Count() == 0 && !withclear && customList->Count() == 0) {
        browseAtOnce();
        return;
    }
    if (!showMenu(files)) browseAtOnce();
}

void TopenFileButton::chosen(TmenuItem3* item) {
    processed = true;
    fid = static_cast<int>(item->id);
    switch (fid) {
    case idBrowse:
        if (browse()) {
            addToRecent();
            if (onResult) onResult(this);
        } else if (onAbort)
            onAbort(this);
        return;
    case idLoadLive:
    case idSaveLive:
    case idAppendLive:
        if (!withlive) return;
        // For live layers and selections fname holds a fixed word instead of a path, so an
        // onResult handler has to check for these before opening anything.
        fname = fid == idAppendLive ? "live append" : "live";
        if (onResult) onResult(this);
        return;
    case idSelect:
        fname = "select";
        if (onResult) onResult(this);
        return;
    default:
        break;
    }
    if (fid >= firstCustomId && fid <= lastCustomId) {
        fname = item->hint;
        // The caller gets back the id it gave in customList, so menu id 305 becomes 5. isCustom is
        // true only while onResult runs, and is reset only if the handler has not deleted the
        // button.
        fid -= firstCustomId;
        isCustom = true;
        if (onResult) onResult(this);
        if (isLiveObject(this)) isCustom = false;
        return;
    }
    fname = fid == idClear ? std::string() : item->hint;
    // The ids of recent entries collapse into the single code idRecent; the file itself is
    // identified by fname.
    if (fid >= firstRecentId) fid = idRecent;
    // An old multiple selection would otherwise take precedence over fname in asList. After a
    // clear, fname is empty and addToRecent stores nothing.
    fmultiname.clear();
    addToRecent();
    if (onResult) onResult(this);
}

} // namespace r_fileButton
