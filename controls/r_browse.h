#pragma once
// Choosing a folder in the folder browser.
#include "types.h"

#include <string>

// Shows the folder browser at startFolder (empty: its default place); when the user chooses a
// folder, folder receives it and the result is true, otherwise folder stays and the result is
// false. Without allowNewFolder the browser makes no folders.
bool selectDir(const std::string& title, const std::string& startFolder, std::string& folder, bool allowNewFolder);
bool selectDir(const std::string& title, const std::string& startFolder, std::string& folder);
// The chosen folder, empty when the user cancelled.
[[nodiscard]] std::string BrowseForFolder(const std::string& title, const std::string& startFolder,
                                          bool allowNewFolder);

// The start folder handed to the browser last.
extern std::string lg_StartFolder;

void r_browse_initialization();
void r_browse_finalization();
