#pragma once
// Icons and cursors of the desktop: the shell's file information (the kind of a file and its icon,
// from the shared MIME database and the icon theme) and cursors from cursor files and the cursor
// theme (Xcursor files, as the X and Wayland desktops keep them).
#include "gdi.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- the shell's file information ----
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x0080;
inline constexpr uint32_t SHGFI_LARGEICON = 0x0000;
inline constexpr uint32_t SHGFI_SMALLICON = 0x0001;
inline constexpr uint32_t SHGFI_USEFILEATTRIBUTES = 0x0010;
inline constexpr uint32_t SHGFI_ICON = 0x0100;
inline constexpr uint32_t SHGFI_TYPENAME = 0x0400;

struct SHFILEINFO {
    HICON hIcon = nullptr;
    std::string szTypeName; // UTF-8
};

// What the desktop shows for a file. The kind of file follows from its name (with
// SHGFI_USEFILEATTRIBUTES the file is not read and need not exist, and FILE_ATTRIBUTE_DIRECTORY
// makes it a folder; without, its content counts too). A bare extension (".pdf") names that kind.
// SHGFI_TYPENAME gives the kind's name ("PDF document"; an unknown extension "XYZ File");
// SHGFI_ICON its icon, 32 pixels or with SHGFI_SMALLICON 16, which the caller destroys: the icon
// theme's icon of the kind, else the theme's generic one, else the style's file icon (so also with
// no icon theme, as on the offscreen platform). Icons are made on the user-interface thread of a
// running application only. False, with info cleared, when no kind could be found (an empty name,
// or an icon asked for where none can be made).
bool SHGetFileInfo(const std::string& path, uint32_t fileAttributes, SHFILEINFO* info, uint32_t flags);

// The icon theme's icon of the first of names that the theme has ("folder", "computer"), size x
// size pixels; without one, the widget style's own icon of a folder (for "folder" and names
// starting "folder-"), a computer ("computer") or a file. The caller destroys it. Made on the
// user-interface thread of a running application only; null elsewhere.
HICON LoadThemeIcon(const std::vector<std::string>& names, int size);

// ---- cursors ----
// A cursor from a cursor file: its image whose nominal size is nearest to the system's cursor size,
// with its hot spot; the caller destroys it. Null when the file cannot be read or is no cursor file.
HCURSOR LoadCursorFromFile(const std::string& name);
// The cursor theme's cursor of the first of names that the theme has ("left_ptr", "hand2" ...).
// The theme is $XCURSOR_THEME, else "default", with the themes it inherits (its index.theme's
// "Inherits"); its folders are those of $XCURSOR_PATH, else ~/.local/share/icons, ~/.icons,
// /usr/share/icons and /usr/share/pixmaps. The cursor is shared: the same file gives the same
// handle, which nobody destroys. Null when the theme has none of the names.
HCURSOR LoadThemeCursor(const std::vector<std::string>& names);
