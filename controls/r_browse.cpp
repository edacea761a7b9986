#include "r_browse.h"

#include "dialogs.h"
#include "forms.h"

std::string lg_StartFolder;

bool selectDir(const std::string& title, const std::string& startFolder, std::string& folder, bool allowNewFolder) {
    const std::string chosen = BrowseForFolder(title, startFolder, allowNewFolder);
    if (chosen.empty()) return false;
    folder = chosen;
    return true;
}

bool selectDir(const std::string& title, const std::string& startFolder, std::string& folder) {
    return selectDir(title, startFolder, folder, false);
}

std::string BrowseForFolder(const std::string& title, const std::string& startFolder, bool allowNewFolder) {
    lg_StartFolder = startFolder;
    HWND owner = Application && Application->MainForm ? Application->MainForm->Handle() : nullptr;
    return ShellBrowseForFolder(title, lg_StartFolder, allowNewFolder, owner);
}

void r_browse_initialization() {
    lg_StartFolder.clear();
}

void r_browse_finalization() {
    lg_StartFolder.clear();
}
