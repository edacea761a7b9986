/*
 * Tells what the desktop shows for a file and turns theme icons and cursor files into the layer's
 * handles. An icon goes from a MIME type or a theme name to a QIcon, is painted into a QImage and
 * becomes a handle in CreateIconFromImage; a cursor goes from a theme search to a file's bytes,
 * through the Xcursor parser and into the same call. Icon work is refused off the interface
 * thread, and ensureIconTheme runs before a theme is asked for an icon. Cursor lookup has no such
 * thread rule; its process-wide cache is guarded by a mutex.
 */
#include "icons.h"
#include "gdiimpl.h"
#include "sysutils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace {

// ---- the icon theme ----

bool onInterfaceThread() {
    // The cast gives null both without an application and for a plain QCoreApplication, so a
    // console program counts as having no interface thread.
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

std::string homeFolder() {
    return GetEnvironmentVariable("HOME");
}

bool themeHasDirectories(const QString& folder) {
    QFile f(folder + QStringLiteral("/index.theme"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The newline in front ties the key to the start of a line, so "ScaledDirectories=" does not
    // match. A theme that holds only cursors usually has no such key and is passed over.
    return f.readAll().contains("\nDirectories=");
}

// Without a desktop to name it (the offscreen and minimal platforms), the icon theme is the first
// full theme installed of a few common ones; hicolor, which every theme inherits, comes last.
void ensureIconTheme() {
    // Set before the search, so that it runs once even when it finds nothing. The flag has no
    // lock: callers must have passed onInterfaceThread first.
    static bool done = false;
    if (done) return;
    done = true;
    if (!QIcon::themeName().isEmpty()) return;
    QStringList paths = QIcon::themeSearchPaths();
    const QString home = QString::fromStdString(homeFolder());
    // The order of the paths matters, since the loop below takes the first folder that fits: the
    // user's own icons go to the front, the system's data folders to the end.
    if (!home.isEmpty()) paths.prepend(home + QStringLiteral("/.icons"));
    for (const QString& dir : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(dir)) paths.append(dir);
    QIcon::setThemeSearchPaths(paths);
    // Themes are the outer loop, so Adwaita in the last folder still wins over breeze in the
    // first.
    for (const char* theme : {"Adwaita", "breeze", "gnome", "Tango", "hicolor"})
        for (const QString& dir : paths)
            if (themeHasDirectories(dir + QLatin1Char('/') + QLatin1String(theme))) {
                QIcon::setThemeName(QLatin1String(theme));
                return;
            }
}

QIcon iconOfKind(const QMimeType& kind, bool folder) {
    ensureIconTheme();
    QStringList names;
    // Names run from the exact kind to the vaguest: text/plain asks for "text-plain", then
    // "text-x-generic", then the fixed fallbacks. An invalid kind starts at the fallbacks.
    if (kind.isValid()) names << kind.iconName() << kind.genericIconName();
    names << (folder ? QStringLiteral("folder") : QStringLiteral("application-x-generic"))
          << QStringLiteral("text-x-generic") << QStringLiteral("unknown");
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    // Only a widget application has a style to ask. Under a bare QGuiApplication the result is a
    // null icon, which iconPicture turns into a null handle.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app->style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    return QIcon();
}

HICON iconPicture(const QIcon& icon, int size) {
    if (icon.isNull()) return nullptr;
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the icon may not cover the whole square.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is handed on.
        QPainter p(&picture);
        icon.paint(&p, QRect(0, 0, size, size));
    }
    return CreateIconFromImage(picture, TPoint{}, false);
}

// ---- cursor files ----
// An Xcursor file: "Xcur", the header's length, a version and the number of table entries; then
// per entry its type, subtype (an image's nominal size) and position. An image chunk holds its
// header length (36), type, nominal size, version, width, height, hot spot x and y, a delay, then
// width x height premultiplied ARGB pixels; every number is 32-bit little-endian.
constexpr uint32_t xcursorImage = 0xFFFD0002;
constexpr uint32_t xcursorMaxSide = 0x7FFF;

// Puts the number together byte by byte, so the host's byte order does not matter. There is no
// bounds check: the caller must have made sure that at + 4 lies within b. The top byte is widened
// before its shift because 0x80 and above would not fit a signed int.
uint32_t u32(const std::string& b, uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool readImageChunk(const std::string& b, uint64_t pos, QImage& image, TPoint& hot) {
    const uint64_t size = b.size();
    // pos comes from the file; testing it against size first keeps the unsigned subtraction from
    // wrapping round.
    if (pos > size || size - pos < 36) return false;
    const uint32_t width = u32(b, pos + 16), height = u32(b, pos + 20);
    const uint32_t hotX = u32(b, pos + 24), hotY = u32(b, pos + 28);
    if (u32(b, pos) != 36 || u32(b, pos + 4) != xcursorImage || width == 0 || height == 0 ||
        width > xcursorMaxSide || height > xcursorMaxSide || hotX > width || hotY > height)
        return false;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // Counts the whole pixels left after the 36-byte header before anything is allocated: a 32 x
    // 32 image needs 1024 of them, 4096 bytes. The unchecked u32 reads below rely on this.
    if ((size - pos - 36) / 4 < pixels) return false;
    QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return false;
    uint64_t at = pos + 36;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x, at += 4) {
            const QRgb v = u32(b, at);
            // Premultiplied colours never exceed their alpha; a file that breaks that is clamped.
            const int a = qAlpha(v);
            // With alpha 128, a red of 200 becomes 128.
            row[x] = qRgba(std::min(qRed(v), a), std::min(qGreen(v), a), std::min(qBlue(v), a), a);
        }
    }
    // The results are set only once every pixel is read, so a refused chunk leaves image and hot
    // as they were and the caller can try another.
    image = std::move(img);
    hot = TPoint{static_cast<int>(hotX), static_cast<int>(hotY)};
    return true;
}

// The image whose nominal size is nearest to want (the first of equals), among those readable.
bool readXcursor(const std::string& b, int want, QImage& image, TPoint& hot) {
    const uint64_t size = b.size();
    if (size < 16 || b.compare(0, 4, "Xcur") != 0) return false;
    const uint64_t header = u32(b, 4), count = u32(b, 12);
    // The table starts after the header and takes 12 bytes an entry. A 40-byte file with a 16-byte
    // header has room for (40 - 16) / 12 = 2 entries; a larger count is refused, which keeps the
    // reads in the loop inside the data.
    if (header < 16 || header > size || (size - header) / 12 < count) return false;
    struct Entry {
        uint64_t distance, order, pos;
    };
    std::vector<Entry> entries;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = header + 12 * i;
        // The table may list other chunks, such as comments.
        if (u32(b, at) != xcursorImage) continue;
        const int64_t nominal = u32(b, at + 4);
        // For want 32, nominal sizes 24 and 48 give distances 8 and 16, so 24 is tried first. The
        // signed 64-bit nominal keeps the difference from wrapping.
        entries.push_back({static_cast<uint64_t>(std::llabs(nominal - want)), i, u32(b, at + 8)});
    }
    // std::sort does not keep equal elements in order, so the table index decides between equal
    // distances.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& e) {
        return a.distance != e.distance ? a.distance < e.distance : a.order < e.order;
    });
    // A damaged nearest image does not spoil the file: the next nearest is tried.
    for (const Entry& e : entries)
        if (readImageChunk(b, e.pos, image, hot)) return true;
    return false;
}

HCURSOR loadCursorFile(const std::string& name, bool shared) {
    std::string bytes;
    if (name.empty() || !FileExists(name) || !ReadFileBytes(name, bytes)) return nullptr;
    QImage image;
    TPoint hot;
    if (!readXcursor(bytes, GetSystemMetrics(SM_CXCURSOR), image, hot)) return nullptr;
    return CreateIconFromImage(image, hot, shared);
}

// ---- the cursor theme ----

std::vector<std::string> cursorFolders() {
    const std::string home = homeFolder();
    auto expand = [&](const std::string& dir) {
        // substr(1) drops the tilde and keeps the slash: "~/.icons" becomes "/home/user/.icons"
        // for the home "/home/user". Other forms, such as a bare "~", stay as they are.
        return dir.rfind("~/", 0) == 0 ? home + dir.substr(1) : dir;
    };
    std::vector<std::string> out;
    const std::string path = GetEnvironmentVariable("XCURSOR_PATH");
    // A set XCURSOR_PATH replaces the default folders altogether; it does not add to them.
    if (!path.empty()) {
        std::istringstream in(path);
        for (std::string dir; std::getline(in, dir, ':');)
            if (!dir.empty()) out.push_back(expand(dir));
        return out;
    }
    return {expand("~/.local/share/icons"), expand("~/.icons"), "/usr/share/icons", "/usr/share/pixmaps"};
}

// The themes named by "Inherits" in the first index.theme of the theme found in the folders.
std::vector<std::string> parentThemes(const std::vector<std::string>& folders, const std::string& theme) {
    for (const std::string& dir : folders) {
        std::ifstream in(dir + "/" + theme + "/index.theme");
        // Only a missing or unreadable file moves on to the next folder. The first one that opens
        // settles the answer, even if it names no parents.
        if (!in) continue;
        std::vector<std::string> parents;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Inherits", 0) != 0) continue;
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string list = line.substr(eq + 1);
            // Both separators are accepted, and blanks around names are trimmed:
            // "Inherits=Adwaita; hicolor" gives "Adwaita" and "hicolor".
            std::replace(list.begin(), list.end(), ';', ',');
            std::istringstream names(list);
            for (std::string n; std::getline(names, n, ',');)
                if (!Trim(n).empty()) parents.push_back(Trim(n));
        }
        return parents;
    }
    return {};
}

// Searches the theme itself in every folder before any parent, then the parents depth first, so
// the first parent's whole ancestry comes before the second parent. The shared seen set also ends
// the recursion when two themes inherit each other.
std::string findThemeCursor(const std::vector<std::string>& folders, const std::string& theme,
                            const std::string& name, std::set<std::string>& seen) {
    // Theme names come from files and the environment: no path parts, and every theme once.
    if (theme.empty() || theme.find('/') != std::string::npos || theme == "." || theme == ".." ||
        !seen.insert(theme).second)
        return {};
    for (const std::string& dir : folders) {
        const std::string file = dir + "/" + theme + "/cursors/" + name;
        if (FileExists(file)) return file;
    }
    for (const std::string& parent : parentThemes(folders, theme)) {
        const std::string file = findThemeCursor(folders, parent, name, seen);
        if (!file.empty()) return file;
    }
    return {};
}

} // namespace

// ---- the shell's file information ----

bool SHGetFileInfo(const std::string& path, uint32_t fileAttributes, SHFILEINFO* info, uint32_t flags) {
    if (!info) return false;
    *info = SHFILEINFO{};
    const bool attributesOnly = (flags & SHGFI_USEFILEATTRIBUTES) != 0;
    if (path.empty() || (!attributesOnly && !FileExists(path) && !DirectoryExists(path))) return false;
    const std::string fileName = ExtractFileName(path);
    const bool folder =
        attributesOnly ? (fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : DirectoryExists(path);
    QMimeDatabase db;
    QMimeType kind;
    if (folder) {
        kind = db.mimeTypeForName(QStringLiteral("inode/directory"));
    } else if (attributesOnly) {
        // A name that is an extension alone would be a hidden file without one.
        const std::string name = !fileName.empty() && fileName[0] == '.' ? "file" + fileName : fileName;
        kind = db.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    } else {
        // Without the attributes flag the database may look into the file when its name does not
        // settle the kind.
        kind = db.mimeTypeForFile(QString::fromStdString(path));
    }
    if (flags & SHGFI_TYPENAME) {
        // A kind the database does not know (or no database) is named after the extension.
        const std::string ext = ExtractFileExt(fileName);
        // The default kind, application/octet-stream, is valid but says nothing, so it counts as
        // unknown: "data.xyz" becomes "XYZ File" and a name without an extension "File".
        const bool known = kind.isValid() && !kind.isDefault();
        if (known || folder) info->szTypeName = kind.comment().toStdString();
        if (info->szTypeName.empty())
            info->szTypeName =
                folder ? "File folder" : (ext.size() > 1 ? UpperCase(ext.substr(1)) + " File" : "File");
    }
    if (flags & SHGFI_ICON) {
        if (!onInterfaceThread()) return false;
        const int size = GetSystemMetrics((flags & SHGFI_SMALLICON) ? SM_CXSMICON : SM_CXICON);
        // An invalid kind still gets an icon here, since iconOfKind goes on to its generic names
        // and the style.
        info->hIcon = iconPicture(iconOfKind(kind, folder), size);
        if (!info->hIcon) {
            info->szTypeName.clear();
            return false;
        }
    }
    return true;
}

HICON LoadThemeIcon(const std::vector<std::string>& names, int size) {
    if (!onInterfaceThread() || size <= 0) return nullptr;
    ensureIconTheme();
    for (const std::string& name : names) {
        if (name.empty()) continue;
        const QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
        if (!icon.isNull()) return iconPicture(icon, size);
    }
    // Only the first name picks the style's icon: {"folder-open", "computer"} falls back to a
    // folder, and an empty list to a file.
    const std::string first = names.empty() ? std::string() : names.front();
    QStyle::StandardPixmap kind = QStyle::SP_FileIcon;
    if (first == "folder" || first.rfind("folder-", 0) == 0) kind = QStyle::SP_DirIcon;
    if (first == "computer") kind = QStyle::SP_ComputerIcon;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return iconPicture(app->style()->standardIcon(kind), size);
    return nullptr;
}

// ---- cursors ----

HCURSOR LoadCursorFromFile(const std::string& name) {
    return loadCursorFile(name, false);
}

HCURSOR LoadThemeCursor(const std::vector<std::string>& names) {
    // The theme's cursors by their files; shared, they live as long as the process.
    static std::mutex lock;
    // Allocated and never deleted, so that no destructor runs at exit while handles may still be
    // in use.
    static auto* cache = new std::map<std::string, HCURSOR>;
    const std::vector<std::string> folders = cursorFolders();
    std::string theme = GetEnvironmentVariable("XCURSOR_THEME");
    if (theme.empty()) theme = "default";
    for (const std::string& name : names) {
        // The name becomes part of a path, so one with a slash is skipped.
        if (name.empty() || name.find('/') != std::string::npos) continue;
        // Fresh for each name: themes marked during the search for an earlier name would otherwise
        // be skipped.
        std::set<std::string> seen;
        std::string file = findThemeCursor(folders, theme, name, seen);
        if (file.empty()) continue;
        // Themes often link several names to one file. Resolving the links gives them one cache
        // key and so one handle. If the file has vanished the path is empty, and loadCursorFile
        // answers null.
        file = QFileInfo(QString::fromStdString(file)).canonicalFilePath().toStdString();
        // Held from lookup to insertion, so that two threads cannot make two handles for the same
        // file.
        std::lock_guard guard(lock);
        const auto it = cache->find(file);
        if (it != cache->end()) return it->second;
        HCURSOR cursor = loadCursorFile(file, true);
        // A failure is not cached: the next name gets its turn, and a later call reads the file
        // again.
        if (!cursor) continue;
        cache->emplace(file, cursor);
        return cursor;
    }
    return nullptr;
}
