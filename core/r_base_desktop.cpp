// The desktop: running programs, shortcuts and desktop entries, blob formats, the file-type table,
// data-type names, files opened for the user and file associations.
#include "r_base.h"
#include "r_base_internal.h"
#include "r_Data.h"
#include "r_fileBase.h"
#include "icons.h"
#include "process.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace r_base_internal;

// ---- shell, shortcuts and blob formats ----

std::string Tos::LocationOf(int code) const {
    return r_fileBase::LocationOf(code);
}

namespace r_base_internal {

// Splits a command line at blanks; double quotes keep an argument together and are dropped.
std::vector<std::string> splitArguments(const std::string& line) {
    std::vector<std::string> result;
    std::string arg;
    bool quoted = false, inArg = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) result.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) result.push_back(arg);
    return result;
}

} // namespace r_base_internal

// ---- desktop entries ----
// A value is written with the escapes of desktop-entry strings; an Exec value quotes each argument
// and doubles its '%' before that.

namespace {

std::string escapeEntryValue(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescapeEntryValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string quoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return out + "\"";
}

// The arguments of an Exec value (already unescaped as a string); field codes such as %f drop out.
std::vector<std::string> execArguments(const std::string& exec) {
    std::vector<std::string> result;
    std::string arg;
    bool quoted = false, inArg = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            arg += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) result.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) result.push_back(arg);
    std::vector<std::string> args;
    for (const std::string& a : result) {
        if (a.size() == 2 && a[0] == '%' && a[1] != '%') continue;
        std::string plain;
        for (size_t i = 0; i < a.size(); ++i) {
            plain += a[i];
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        }
        args.push_back(plain);
    }
    return args;
}

std::string fileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string urlPath(const std::string& url) {
    std::string out;
    for (size_t i = 7; i < url.size(); ++i) {
        int v = 0;
        if (url[i] == '%' && i + 2 < url.size() &&
            std::from_chars(url.data() + i + 1, url.data() + i + 3, v, 16).ptr == url.data() + i + 3) {
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

bool unwritableControl(char32_t c) {
    return (c < 32 && c != '\t' && c != '\n' && c != '\r') || c == 127;
}

// Whether a value can stand in a desktop entry: the desktops read only UTF-8 entries (one that is
// not is not loaded at all), and a control character other than tab, line feed and carriage
// return has no escape there.
bool writableValue(const std::string& s) {
    return isValidUtf8(s) && std::none_of(s.begin(), s.end(), [](char c) {
               return unwritableControl(static_cast<unsigned char>(c));
           });
}

// The name shown for an entry, made writable from a file's name (which need not be UTF-8): each
// byte that is not part of a character, and each control character without an escape, becomes
// U+FFFD.
std::string writableName(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = utf8Next(s, i);
        utf8Append(out, unwritableControl(c) ? char32_t(0xFFFD) : c);
    }
    return out;
}

std::string desktopName(std::string name) {
    if (asciiLower(name.size() >= 4 ? name.substr(name.size() - 4) : name) == ".lnk")
        name = name.substr(0, name.size() - 4) + ".desktop";
    return name;
}

} // namespace

void Tos::RefreshAssociations() const {}

bool Tos::ExecAndWait(std::string ExecuteFile, const std::string& ParamString) const {
    if (ExecuteFile.size() >= 2 && ExecuteFile.front() == '"' && ExecuteFile.back() == '"')
        ExecuteFile = ExecuteFile.substr(1, ExecuteFile.size() - 2);
    const std::vector<std::string> args = splitArguments(ParamString);
    // The program runs and is waited for on a worker thread, while this thread keeps handling the
    // application's messages; so other user-interface code may run during the wait.
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        try {
            int exitCode = 0;
            result = RunAndWait(ExecuteFile, args, exitCode);
        } catch (...) {
            result = false;
        }
        done = true;
    });
    // The worker is joined on every way out, an exception from a message handler included. While
    // the application is terminating no more messages are handled; the program is waited for, as
    // the layer's wait cannot be cut short without a time limit fixed at its start.
    struct Joiner {
        std::thread& t;
        ~Joiner() {
            if (t.joinable()) t.join();
        }
    } joiner{worker};
    while (!done && Application && !Application->Terminated()) {
        Application->ProcessMessages();
        Sleep(5);
    }
    worker.join();
    return result;
}

bool Tos::RegisterOCX(const std::string&) const {
    return false;
}

std::string Tos::GetShortcutTarget(const std::string& LinkFileName) const {
    std::string name = LinkFileName;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        name = desktopName(name);
        if (::lstat(name.c_str(), &st) != 0) return {};
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
        if (ec) return {};
        if (target.is_absolute()) return target.string();
        return (std::filesystem::path(ExtractFilePath(name)) / target).lexically_normal().string();
    }
    if (!S_ISREG(st.st_mode) || st.st_size > 1000000) return {};
    TStringList lines;
    lines.setText(ReadTextFile(name));
    bool inEntry = false;
    std::string type, exec, url;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = Trim(lines.Strings(i));
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inEntry || eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = unescapeEntryValue(Trim(line.substr(eq + 1)));
        if (key == "Type")
            type = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "URL")
            url = value;
    }
    if (type == "Link") return url.compare(0, 7, "file://") == 0 ? urlPath(url) : url;
    if (type == "Application") {
        const std::vector<std::string> args = execArguments(exec);
        return args.empty() ? std::string() : args.front();
    }
    return {};
}

bool Tos::MakeShortcut(std::string LinkFileName, const std::string& target, const std::string& params) const {
    LinkFileName = desktopName(LinkFileName);
    struct stat st {};
    const bool program =
        ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0;
    // A program and its arguments stand in the entry as they are; a file goes as a URL, which
    // writes any byte.
    const std::string url = target.find("://") != std::string::npos ? target : fileUrl(target);
    if (program ? !writableValue(target) || !writableValue(params) : !writableValue(url)) return false;
    std::string text = "[Desktop Entry]\n";
    text += "Name=" + escapeEntryValue(writableName(ExtractFilePrefix(LinkFileName))) + "\n";
    if (program) {
        // Each argument quoted: a blank, '&', ';' or any other reserved character outside quotes
        // makes the entry invalid, and the desktop would not start it.
        std::string exec = quoteExecArgument(target);
        for (const std::string& arg : splitArguments(params)) exec += " " + quoteExecArgument(arg);
        text += "Type=Application\n";
        text += "Exec=" + escapeEntryValue(exec) + "\n";
        const std::string dir = ExtractFilePath(target);
        if (dir != target) text += "Path=" + escapeEntryValue(dir) + "\n";
    } else {
        text += "Type=Link\n";
        text += "URL=" + escapeEntryValue(url) + "\n";
    }
    if (!WriteTextFile(LinkFileName, text)) return false;
    // Desktops start only the entries that their owner may run.
    if (program) ::chmod(LinkFileName.c_str(), 0755);
    return true;
}

int Tos::blobFormat(const void* pt, int64_t size, std::string& name) const {
    name.clear();
    if (!pt || size <= 0) return 0;
    const auto* b = static_cast<const uint8_t*>(pt);
    const std::string head(reinterpret_cast<const char*>(b), static_cast<size_t>(std::min<int64_t>(size, 6)));
    int result = 0;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
        result = file_jpeg;
    } else if (head.compare(0, 2, "BM") == 0) {
        result = file_bmp;
    } else if (head.compare(0, 4, "%PDF") == 0) {
        result = file_pdf;
    } else if (head.size() >= 4 && head.compare(1, 3, "PNG") == 0) {
        result = file_png;
    } else if (head == "KXNOTE") {
        result = file_kxnotes;
    } else if (head == "KXBLOB" && size >= 10) {
        int32_t n = 0;
        std::memcpy(&n, b + 6, 4);
        // The stored name must lie wholly inside the blob.
        if (n > 0 && n <= (size - 10) / 2) {
            std::u16string wide(static_cast<size_t>(n), u'\0');
            std::memcpy(wide.data(), b + 10, static_cast<size_t>(n) * 2);
            name = u16ToUtf8(wide);
            result = getFileType(name);
        }
    }
    return result == 0 ? file_jpeg : result;
}

int Tos::blobFormat(const void* pt, int64_t size) const {
    std::string name;
    return blobFormat(pt, size, name);
}

void Tos::SaveBitmap(TBitmap* bm, TMemoryStream* mem) const {
    if (!bm || !mem) return;
    int w = 0, h = 0, bpp = 0, rowL = 0;
    void* bits = nullptr;
    // An empty bitmap leaves an empty stream rather than headers' room holding the old bytes.
    if (bm->Empty() || !GetBitmapInfo(bm->Handle(), w, h, bpp, rowL, bits)) {
        mem->Clear();
        return;
    }
    mem->setSize(static_cast<int64_t>(rowL) * h + 54);
    mem->setPosition(0);
    bm->SaveToStream(*mem);
}

bool Tos::BlobsEqual(TMemoryStream* msOne, TMemoryStream* msTwo) const {
    if (!msOne || !msTwo) return msOne == msTwo;
    const int64_t n = msOne->Size();
    if (n != msTwo->Size()) return false;
    return n == 0 || std::memcmp(msOne->Memory(), msTwo->Memory(), static_cast<size_t>(n)) == 0;
}

bool Tos::isEqual(const void* a, const void* b, int size) const {
    if (size <= 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

// ---- file-type table ----

namespace {

struct TfileTypeRow {
    int code;
    const char* keys[2];
    const char* ext;
    const char* description; // empty: made from the extension
};

// Keys are compared in this order and a later match wins.
const TfileTypeRow fileTypeRows[] = {
    {0, {}, "*", "Any file (*.*)"},
    {1, {"dra", "dr$"}, "dra", "Corvath Drawing file (*.dra)"},
    {2, {"loc"}, "loc", "Corvath location file (*.loc)"},
    {3, {"bmp"}, "bmp", "Windows bitmap (*.bmp)"},
    {4, {"tiff", "tif"}, "tif", "Tagged Image File Format (*.tif)"},
    {5, {"jpg", "jpeg"}, "jpg", "JPEG Image (*.jpg)"},
    {6, {"shp"}, "shp", "ArcView Shape file (*.shp)"},
    {7, {"dxf"}, "dxf", "AutoCAD drawing exchange (*.dxf)"},
    {8, {"mif"}, "mif", "MapInfo interchange (*.mif)"},
    {9, {"ntf"}, "ntf", "Ordnance Survey (*.ntf)"},
    {10, {"htm"}, "htm", "Web page (*.htm)"},
    {11, {"ter"}, "ter", "Corvath terrain (*.ter)"},
    {12, {"rst"}, "rst", "Idrisi raster image (*.rst)"},
    {13, {"doq"}, "doq", "USGS Digital Orthoquad (*.doq)"},
    {14, {"ecw", "ncm"}, "ecw", "Enhanced Compression Wavelet (*.ecw)"},
    {15, {"dbf"}, "dbf", "dBase/FoxPro data file (*.dbf)"},
    {16, {"mdb"}, "mdb", "Microsoft Access database (*.mdb)"},
    {17, {"geo"}, "geo", "Geographic data file (*.geo)"},
    {18, {"emf"}, "emf", "Enhanced metafile (*.emf)"},
    {19, {"rtf"}, "rtf", "Rich text (*.rtf)"},
    {20, {"txt"}, "txt", "ASCII text file (*.txt)"},
    {21, {"mpk"}, "*", ""},
    {22, {"xy"}, "xy", "XY coordinate list (*.xy)"},
    {23, {"stl"}, "stl", "Stereolithography model (*.stl)"},
    {24, {"xls"}, "xls", "Excel workbook (*.xls)"},
    {25, {"zip"}, "zip", "Zip archive (*.zip)"},
    {26, {"pmf"}, "pmf", "Corvath page file (*.pmf)"},
    {27, {"csv"}, "csv", "Comma separated variables (*.csv)"},
    {28, {"ntf_ll"}, "ntf", "Ordnance Survey Land-Line (*.ntf)"},
    {29, {"ntf_contours"}, "ntf", "Ordnance Survey Contours (*.ntf)"},
    {30, {"ntf_dtm"}, "ntf", "Ordnance Survey DTM (*.ntf)"},
    {31, {"adf", "arcinfo"}, "adf", "ArcInfo coverage (*.adf, arc.*)"},
    {32, {"doc"}, "doc", "Word document (*.doc)"},
    {33, {"pdf"}, "pdf", "Adobe Acrobat (*.pdf)"},
    {34, {"wpt"}, "wpt", ""},
    {35, {"dll"}, "dll", "Dynamic link library (*.dll)"},
    {36, {"elk"}, "elk", "Corvath elevation file (*.elk)"},
    {37, {"clp"}, "clp", "Corvath clipboard file (*.clp)"},
    {38, {"rub"}, "rub", "Corvath rubber-band file (*.rub)"},
    {39, {"syb"}, "syb", "Corvath symbol file (*.syb)"},
    {40, {"kxs"}, "kxs", "Corvath settings (*.kxs)"},
    {41, {"ntf_oscar"}, "ntf", "Ordnance Survey Oscar (*.ntf)"},
    {42, {"log"}, "log", "Log file (*.log)"},
    {43, {"mtx"}, "mtx", "Matrix file (*.mtx)"},
    {44, {"grd"}, "grd", "Arc Grid (*.grd)"},
    {45, {"srf"}, "srf", "Surfer grid (*.srf)"},
    {46, {"ap_csv"}, "csv", "Address point (*.csv)"},
    {47, {"exe"}, "exe", ""},
    {48, {"e00"}, "e00", "ArcInfo export (*.e00)"},
    {49, {"dlg"}, "dlg", "USGS Digital Line Graph (*.dlg)"},
    {50, {"grs"}, "grs", "GRASS vector (*.grs)"},
    {51, {"ini"}, "ini", "Settings file (*.ini)"},
    {52, {"rt1"}, "rt1", "TIGER/Line file (*.rt1)"},
    {53, {"vxp"}, "vxp", "Vector exchange file (*.vxp)"},
    {54, {"kxe"}, "kxe", "Corvath extension (*.kxe)"},
    {55, {"ktb"}, "ktb", "Corvath table (*.ktb)"},
    {56, {"trk"}, "trk", "GPS track (*.trk)"},
    {57, {"mst"}, "mst", "Corvath map style (*.mst)"},
    {58, {"mtk"}, "mtk", "Corvath map task (*.mtk)"},
    {59, {"tra"}, "tra", "Corvath traverse (*.tra)"},
    {61, {"xyz"}, "xyz", "XYZ point file (*.xyz)"},
    {62, {"dem"}, "*", "USGS DEM (*.*)"},
    {63, {"ddf"}, "ddf", "SDTS data definition (*.ddf)"},
    {64, {"tri"}, "tri", "Triangulated network (*.tri)"},
    {65, {"smp"}, "smp", "Sample points (*.smp)"},
    {66, {"lin"}, "lin", "Line file (*.lin)"},
    {67, {"map"}, "map", "Map file (*.map)"},
    {68, {"nes"}, "nes", "Orthoquad north-east quarter (*.nes)"},
    {69, {"ses"}, "ses", "Orthoquad south-east quarter (*.ses)"},
    {70, {"sws"}, "sws", "Orthoquad south-west quarter (*.sws)"},
    {71, {"nws"}, "nws", "Orthoquad north-west quarter (*.nws)"},
    {72, {"gpl"}, "gpl", ""},
    {73, {"gml"}, "gml", "Geography Markup Language (*.gml)"},
    {74, {"svg"}, "svg", "Scalable Vector Graphics (*.svg)"},
    {75, {"bna"}, "bna", "Atlas boundary file (*.bna)"},
    {76, {"dat"}, "dat", "Data file (*.dat)"},
    {77, {"apr"}, "apr", "ArcView project (*.apr)"},
    {78, {"img"}, "img", "ERDAS Imagine image (*.img)"},
    {79, {"hgt"}, "hgt", "SRTM height file (*.hgt)"},
    {80, {"ptp"}, "ptp", "Corvath point table (*.ptp)"},
    {81, {"mat"}, "mat", "Material file (*.mat)"},
    {82, {"act"}, "act", "Action file (*.act)"},
    {83, {"sfb"}, "sfb", "Corvath survey field book (*.sfb)"},
    {84, {}, "asc", "EDX DEM (*.asc)"},
    {85, {"xml"}, "xml", "XML document (*.xml)"},
    {86, {"vot"}, "vot", "Corvath volume table (*.vot)"},
    {87, {"vog"}, "vog", "Corvath volume grid (*.vog)"},
    {88, {"vod"}, "vod", "Corvath volume data (*.vod)"},
    {89, {"sdf"}, "sdf", "Spatial data file (*.sdf)"},
    {90, {"svb"}, "svb", "Corvath survey book (*.svb)"},
    {91, {"plh"}, "plh", "Corvath plan header (*.plh)"},
    {92, {"svk"}, "svk", "Corvath survey key (*.svk)"},
    {93, {"sva"}, "sva", "Corvath survey archive (*.sva)"},
    {94, {"svp"}, "svp", "Corvath survey points (*.svp)"},
    {95, {"svn"}, "svn", "Corvath survey notes (*.svn)"},
    {96, {"svs"}, "*", "Corvath survey set (*.*)"},
    {97, {"mbk"}, "mbk", "Corvath map bookmarks (*.mbk)"},
    {98, {"mpp"}, "mpp", "Corvath map page (*.mpp)"},
    {99, {"vol"}, "vol", "Corvath volumes (*.vol)"},
    {100, {"jp2"}, "jp2", "JPEG 2000 image (*.jp2)"},
    {101, {"kxdra"}, "KXdra", "Corvath 4 Drawing file (*.KXdra)"},
    {102, {"svt"}, "svt", "Corvath survey table (*.svt)"},
    {103, {"svtp"}, "svtp", "Corvath survey template (*.svtp)"},
    {104, {"styles"}, "styles", "Corvath styles (*.styles)"},
    {105, {"projection"}, "projection", "Corvath projection (*.projection)"},
    {106, {"textpanel"}, "textpanel", "Corvath text panel (*.textpanel)"},
    {107, {"scalebar"}, "scalebar", "Corvath scale bar (*.scalebar)"},
    {108, {"north"}, "north", "Corvath north arrow (*.north)"},
    {109, {"title"}, "title", "Corvath title (*.title)"},
    {110, {"legend"}, "legend", "Corvath legend (*.legend)"},
    {111, {"word"}, "word", "Corvath word list (*.word)"},
    {112, {"image"}, "image", "Corvath image (*.image)"},
    {113, {"page"}, "page", "Corvath page (*.page)"},
    {114, {"ps"}, "ps", "PostScript (*.ps)"},
    {115, {"eps"}, "eps", "Encapsulated PostScript (*.eps)"},
    {116, {"vector"}, "vector", "Corvath vector layer (*.vector)"},
    {117, {"layers"}, "layers", "Corvath layers (*.layers)"},
    {118, {"mapproject"}, "mapproject", "Corvath map project (*.mapproject)"},
    {119, {"multi"}, "multi", "Corvath multiple layers (*.multi)"},
    {120, {"surface"}, "surface", "Corvath surface (*.surface)"},
    {121, {"palette"}, "palette", "Corvath palette (*.palette)"},
    {122, {"dsn"}, "dsn", "ODBC data source (*.dsn)"},
    {123, {"datalink"}, "datalink", "Corvath data link (*.datalink)"},
    {124, {"picklist"}, "picklist", "Corvath pick list (*.picklist)"},
    {125, {"kml"}, "kml", "Keyhole Markup Language (*.kml)"},
    {126, {"kmz"}, "kmz", "Zipped Keyhole Markup Language (*.kmz)"},
    {127, {"featurelist"}, "featurelist", "Corvath feature list (*.featurelist)"},
    {128, {"symbol"}, "symbol", "Corvath symbol (*.symbol)"},
    {129, {"symbols"}, "symbols", "Corvath symbols (*.symbols)"},
    {130, {"kxcolour"}, "KXcolour", "Corvath colours (*.KXcolour)"},
    {131, {"sid"}, "sid", "MrSID image (*.sid)"},
    {132, {"html"}, "html", "Web page (*.html)"},
    {133, {"view"}, "view", "Corvath view (*.view)"},
    {135, {"topo"}, "topo", "Corvath topology (*.topo)"},
    {136, {"kxxml"}, "kxxml", "Corvath XML (*.kxxml)"},
    {137, {"mdf"}, "mdf", "SQL Server database (*.mdf)"},
    {138, {"myd"}, "myd", "MySQL table (*.myd)"},
    {139, {"oracle"}, "oracle", "Oracle database (*.oracle)"},
    {140, {"png"}, "png", "Portable Network Graphics (*.png)"},
    {141, {"time"}, "time", "Corvath time series (*.time)"},
    {142, {"avi"}, "avi", "Video clip (*.avi)"},
    {143, {"db3"}, "db", "SQLite database (*.db)"},
    {144, {"ado"}, "ado", "ADO data source (*.ado)"},
    {145, {"kxform"}, "KXform", "Corvath form (*.KXform)"},
    {146, {"gpx"}, "gpx", "GPS exchange format (*.gpx)"},
    {147, {"kxbits"}, "KXbits", "Corvath bitmap tiles (*.KXbits)"},
    {148, {"kxter"}, "KXter", "Corvath terrain model (*.KXter)"},
    {149, {"kxstyle"}, "KXstyle", "Corvath style (*.KXstyle)"},
    {150, {"kxtemplate"}, "KXtemplate", "Corvath template (*.KXtemplate)"},
    {152, {"kxlayer"}, "KXlayer", "Corvath layer (*.KXlayer)"},
    {153, {"kxsymbol"}, "KXsymbol", "Corvath symbol set (*.KXsymbol)"},
    {154, {"asc"}, "asc", "Arc Grid (*.asc)"},
    {155, {"kxrange"}, "KXrange", "Corvath colour range (*.KXrange)"},
    {156, {"kxnotes"}, "KXnotes", "Corvath notes (*.KXnotes)"},
    {157, {"kxdatum"}, "KXdatum", "Corvath datum (*.KXdatum)"},
    {158, {"kxproj"}, "KXproj", "Corvath projection settings (*.KXproj)"},
    {159, {"kxlist"}, "KXlist", "Corvath list (*.KXlist)"},
    {160, {"docx"}, "docx", "Word 2007 document (*.docx)"},
    {161, {"gif"}, "gif", "Graphics Interchange Format (*.gif)"},
    {162, {"xlsx"}, "xlsx", "Excel 2007 workbook (*.xlsx)"},
    {163, {"accdb"}, "accdb", "Access 2007 database (*.accdb)"},
    {164, {"kxproject"}, "KXproject", "Corvath project (*.KXproject)"},
    {165, {"vml"}, "vml", "Vector Markup Language (*.vml)"},
    {166, {"wms"}, "wms", "Web Map Service (*.wms)"},
    {167, {"mp3"}, "mp3", "MP3 audio (*.mp3)"},
    {168, {"mov"}, "mov", "QuickTime movie (*.mov)"},
    {169, {"qt"}, "qt", "QuickTime movie (*.qt)"},
    {170, {"kxtokens"}, "KXtokens", "Corvath tokens (*.KXtokens)"},
    {171, {"kxlingua"}, "KXlingua", "Corvath language file (*.KXlingua)"},
    {172, {"kxwebmap"}, "KXwebmap", "Corvath web map (*.KXwebmap)"},
    {173, {"kxprojection"}, "KXprojection", "Corvath projection definition (*.KXprojection)"},
    {174, {"kxsight"}, "KXsight", "Corvath sight lines (*.KXsight)"},
    {175, {"kxbands"}, "KXbands", "Corvath colour bands (*.KXbands)"},
    {176, {"kxcontext"}, "KXcontext", "Corvath context (*.KXcontext)"},
    {177, {"kxnet"}, "KXnet", "Corvath network (*.KXnet)"},
    {178, {"kxnal"}, "KXnal", "Corvath network analysis (*.KXnal)"},
    {179, {"kxwms"}, "KXwms", "Corvath web map layer (*.KXwms)"},
    {180, {"swf"}, "swf", "Flash movie (*.swf)"},
    {181, {"kxstyles"}, "KXstyles", "Corvath style sets (*.KXstyles)"},
    {182, {"osm"}, "osm", "OpenStreetMap data (*.osm)"},
    {183, {"kxlegend"}, "kxlegend", "Corvath legend (*.kxlegend)"},
    {184, {"kxcollar"}, "kxcollar", "Corvath map collar (*.kxcollar)"},
    {185, {"kxpage"}, "kxpage", "Corvath page layout (*.kxpage)"},
    {186, {"kxweb"}, "KXweb", "Web-based file (*.KXweb)"},
    {187, {"tab"}, "tab", "MapInfo table (*.tab)"},
    {188, {"kxscript"}, "kxscript", "Corvath script (*.kxscript)"},
    {189, {"kxtri"}, "KXtri", "Corvath triangulation (*.KXtri)"},
    {190, {"wmf"}, "wmf", "Windows metafile (*.wmf)"},
    {191, {"kxtree"}, "KXtree", "Corvath tree (*.KXtree)"},
    {192, {"brindle"}, "Brindle", "Brindle file (*.Brindle)"},
    {193, {"views"}, "Views", "Corvath views (*.Views)"},
    {194, {"kxroad"}, "KXroad", "Corvath road design (*.KXroad)"},
    {195, {"bz"}, "bz", "Bzip archive (*.bz)"},
    {196, {"camera"}, "camera", "Corvath camera (*.camera)"},
    {197, {"ukbase"}, "ukbase", "UK base map (*.ukbase)"},
    {198, {"landform"}, "landform", "Landform panel (*.landform)"},
    {199, {"template"}, "template", "Map template (*.template)"},
    {200, {"tokens"}, "tokens", "Token list (*.tokens)"},
    {201, {"prj"}, "prj", "Projection file (*.prj)"},
    {202, {"basemap"}, "basemap", "Base map (*.basemap)"},
    {203, {"gaz"}, "gaz", "Gazetteer (*.gaz)"},
    {204, {"obj"}, "obj", "Wavefront 3D object (*.obj)"},
    {205, {"script"}, "script", "Script (*.script)"},
    {206, {"colours"}, "colours", "Colour list (*.colours)"},
    {207, {"shortcuts"}, "shortcuts", "Shortcut list (*.shortcuts)"},
    {208, {"criteria"}, "criteria", "Selection criteria (*.criteria)"},
    {209, {"gz"}, "gz", "g-Zipped file (*.gz)"},
    {210, {"j2k"}, "j2k", "JPEG 2000 codestream (*.j2k)"},
    {211, {"gpkg"}, "gpkg", "GeoPackage (*.gpkg)"},
    {212, {"analysis"}, "analysis", "Analysis (*.analysis)"},
    {213, {"terstyle"}, "terstyle", "Terrain style (*.terstyle)"},
    {214, {"geojson"}, "geojson", "GeoJSON (*.geojson)"},
    {215, {"kxtiles"}, "KXtiles", "Corvath image tiles (*.KXtiles)"},
    {216, {"locations"}, "locations", "Corvath locations (*.locations)"},
    {217, {"wmts"}, "wmts", "Web Map Tile Service (*.wmts)"},
    {218, {"wkt"}, "wkt", "Well-known text (*.wkt)"},
    {219, {"trees"}, "trees", "Tree survey (*.trees)"},
    {220, {"brindledb"}, "brindledb", "Brindle database (*.brindledb)"},
    {221, {"terdb"}, "terdb", "Terrain database (*.terdb)"},
    {222, {"db"}, "db", "SQLite database (*.db)"},
    {223, {"wnp"}, "wnp", "Corvath window positions (*.wnp)"},
    {224, {"fields"}, "fields", "Field list (*.fields)"},
    {225, {"dradb"}, "dradb", "Corvath Drawing 2 (*.draDb)"},
    {254, {"\\"}, "", "directory"},
    {255, {"*"}, "*", "Any file (*.*)"},
};

const TfileTypeRow* fileTypeRow(int code) {
    for (const TfileTypeRow& row : fileTypeRows)
        if (row.code == code) return &row;
    return nullptr;
}

// The key of a name: a backslash for a folder, the whole name when it has no dot, "htm" for a web address,
// otherwise the text after the last dot.
std::string fileTypeKey(const std::string& name) {
    const std::string lower = LowerCase(name);
    if (isDelim(lower.back())) return "\\";
    const size_t dot = lower.rfind('.');
    if (dot == std::string::npos) return lower;
    if (lower.compare(0, 4, "http") == 0) return "htm";
    return lower.substr(dot + 1);
}

bool isDOQ(const std::string& name) {
    static const std::string header = "BEGIN_USGS_DOQ_HEADER";
    // Only a plain file has a header: opening a named pipe would wait for a writer for ever, and a
    // device gives bytes that are no file's.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return false;
    int f = -1;
    if (!r_fileBase::fileOpen(f, name)) return false;
    std::string start(header.size(), '\0');
    const int n = r_fileBase::FileRead(f, start.data(), static_cast<uint32_t>(start.size()));
    r_fileBase::FileClose(f);
    return n == static_cast<int>(header.size()) && start == header;
}

// File classes by code: 1 vector, 2 bitmap, 3 data, 4 terrain, 5 resource, 6 remote.
int fileClassOf(int code) {
    struct Range {
        int from, to, cls;
    };
    static const Range ranges[] = {
        {1, 2, 1},     {6, 9, 1},     {28, 28, 1},   {48, 50, 1},   {52, 53, 1},   {73, 73, 1},
        {75, 75, 1},   {90, 90, 1},   {101, 101, 1}, {114, 116, 1}, {125, 126, 1}, {146, 146, 1},
        {165, 165, 1}, {182, 182, 1}, {187, 187, 1}, {211, 211, 1}, {214, 214, 1}, {219, 219, 1},
        {3, 5, 2},     {12, 14, 2},   {100, 100, 2}, {131, 131, 2}, {140, 140, 2}, {147, 147, 2},
        {166, 166, 2}, {179, 179, 2}, {210, 210, 2}, {215, 215, 2}, {15, 16, 3},   {24, 24, 3},
        {27, 27, 3},   {137, 139, 3}, {143, 143, 3}, {222, 222, 3}, {11, 11, 4},   {30, 30, 4},
        {44, 44, 4},   {61, 62, 4},   {79, 79, 4},   {102, 102, 4}, {120, 120, 4}, {148, 148, 4},
        {154, 154, 4}, {189, 189, 4}, {204, 204, 4}, {221, 221, 4}, {10, 10, 5},   {142, 142, 5},
        {152, 152, 5}, {167, 178, 5}, {180, 180, 5}, {183, 185, 5}, {188, 188, 5}, {191, 203, 5},
        {205, 209, 5}, {212, 213, 5}, {216, 218, 5}, {220, 220, 5}, {223, 224, 5}, {186, 186, 6},
    };
    for (const Range& r : ranges)
        if (code >= r.from && code <= r.to) return r.cls;
    return 0;
}

} // namespace

int Tos::getFileTypeEx(const std::string& name, int Default) const {
    if (name.empty()) return 0;
    int result = Default;
    const std::string key = fileTypeKey(name);
    for (const TfileTypeRow& row : fileTypeRows)
        for (const char* k : row.keys)
            if (k && key == k) result = row.code;
    if (result == 0 && name.find('.') != std::string::npos && isDOQ(name)) result = file_doq;
    return result;
}

int Tos::getFileType(const std::string& name) const {
    return getFileTypeEx(name, 0);
}

std::string Tos::getEXT(int ftype) const {
    const TfileTypeRow* row = fileTypeRow(ftype);
    return row ? row->ext : "*";
}

std::string Tos::fileDescription(int code) {
    const TfileTypeRow* row = fileTypeRow(code);
    std::string text;
    if (row && row->description[0] != '\0') {
        text = row->description;
    } else {
        const std::string ext = getEXT(code);
        text = UpperCase(ext) + " file (*." + ext + ")";
    }
    return wd("file types", text);
}

int Tos::FileClass(int fType) const {
    return fType >= 0 && fType <= 224 ? fileClassOf(fType) : 0;
}

std::string Tos::fileclassName(int value) const {
    switch (value) {
    case file_class_vector:
        return "vector";
    case file_class_bitmap:
        return "bitmap";
    case file_class_dem:
        return "terrain";
    default:
        return {};
    }
}

HICON Tos::getIcon(int fType, bool small) const {
    SHFILEINFO info;
    const uint32_t flags =
        SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | (small ? SHGFI_SMALLICON : 0);
    if (!SHGetFileInfo("." + getEXT(fType), FILE_ATTRIBUTE_NORMAL, &info, flags)) return nullptr;
    return info.hIcon;
}

std::unique_ptr<TBitmap> Tos::CursorToBitmap(int cursor) const {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(32, 32);
    TCanvas* canvas = bm->Canvas();
    canvas->Brush.Color = clRed;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(Rect(0, 0, 32, 32));
    if (HCURSOR c = ScreenCursor(cursor)) DrawIcon(canvas->Handle(), 0, 0, c);
    return bm;
}

// ---- data-type names, viewing files and file associations ----

std::string Tos::dataTypeStr(int ftType) const { return columnTypeName(ftType); }

int Tos::dataTypeFromStr(const std::string& s) const {
    if (s == "multi-line string") return 19;
    if (s == "datetime") return 11;
    if (s == "date") return 9;
    if (s == "double") return 6;
    if (s == "boolean") return 5;
    if (s == "integer") return 3;
    return 1;
}

int Tos::genericType(int ftType) const {
    switch (ftType) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 52: return 3;
    case 6:
    case 26:
    case 27:
    case 28: return 6;
    case 15:
    case 17:
    case 29:
    case 54:
    case 61:
    case 67: return 15;
    default: return 1;
    }
}

namespace {

// The user's data folder and the shared ones, by the desktop's base-directory rules.
std::string xdgDataHome() {
    const char* d = std::getenv("XDG_DATA_HOME");
    if (d && *d == '/') return d;
    const char* h = std::getenv("HOME");
    return std::string(h ? h : "") + "/.local/share";
}

std::vector<std::string> xdgDirs(const char* var, const std::string& fallback) {
    const char* v = std::getenv(var);
    std::string s = v && *v ? v : fallback;
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t colon = s.find(':', start);
        const std::string d = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!d.empty() && d.front() == '/') dirs.push_back(d);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return dirs;
}

std::vector<std::string> xdgDataDirs() {
    std::vector<std::string> dirs{xdgDataHome()};
    for (const std::string& d : xdgDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) dirs.push_back(d);
    return dirs;
}

std::vector<std::string> textLines(const std::string& name) {
    std::string bytes;
    std::vector<std::string> lines;
    if (!ReadFileBytes(name, bytes)) return lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The MIME type of an extension by the shared MIME database's weighted globs: as the desktop
// decides, a pattern that minds case and matches the extension as written wins over every other
// (a ".c" file is C, not C++ by the C++ pattern "*.C" that ignores case); then the highest weight,
// the first folder winning a tie.
std::string mimeTypeOfExtension(const std::string& ext) {
    std::string best[2];
    int bestWeight[2] = {-1, -1};
    const std::string pattern = "*." + ext;
    for (const std::string& dir : xdgDataDirs()) {
        for (const std::string& line : textLines(dir + "/mime/globs2")) {
            if (line.empty() || line[0] == '#') continue;
            const size_t a = line.find(':');
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const size_t c = line.find(':', b + 1);
            const std::string glob = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            const bool caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
            if (caseSensitive ? glob != pattern : !SameText(glob, pattern)) continue;
            int weight = 0;
            if (!TryStrToInt(line.substr(0, a), weight)) continue;
            if (weight > bestWeight[caseSensitive]) {
                bestWeight[caseSensitive] = weight;
                best[caseSensitive] = line.substr(a + 1, b - a - 1);
            }
        }
    }
    return best[1].empty() ? best[0] : best[1];
}

// The desktop entries listed for a MIME type in a section of an applications list.
std::vector<std::string> listedApps(const std::string& file, const std::string& section, const std::string& type) {
    std::vector<std::string> apps;
    bool inSection = false;
    for (const std::string& raw : textLines(file)) {
        const std::string line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (!inSection || line.compare(0, type.size() + 1, type + "=") != 0) continue;
        std::string rest = line.substr(type.size() + 1);
        size_t start = 0;
        while (start < rest.size()) {
            size_t semi = rest.find(';', start);
            if (semi == std::string::npos) semi = rest.size();
            if (semi > start) apps.push_back(rest.substr(start, semi - start));
            start = semi + 1;
        }
    }
    return apps;
}

// The file of a desktop entry by its id. The id is the entry's path below an applications folder
// with each "/" turned into "-", so "kde4-foo.desktop" may live in kde4/foo.desktop.
std::string desktopEntryFile(const std::string& folder, const std::string& id, int depth = 0) {
    if (FileExists(folder + id)) return folder + id;
    if (depth >= 8) return "";
    for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
        const std::string sub = folder + id.substr(0, dash) + "/";
        if (!DirectoryExists(sub)) continue;
        const std::string found = desktopEntryFile(sub, id.substr(dash + 1), depth + 1);
        if (!found.empty()) return found;
    }
    return "";
}

// A program named in a desktop entry: a full path when it is executable, else found on the search
// path; empty when neither.
std::string programOnPath(const std::string& prog) {
    if (prog.empty()) return "";
    if (prog.front() == '/') return ::access(prog.c_str(), X_OK) == 0 && FileExists(prog) ? prog : "";
    if (prog.find('/') != std::string::npos) return "";
    for (const std::string& p : xdgDirs("PATH", "/usr/local/bin:/usr/bin:/bin")) {
        const std::string full = p + "/" + prog;
        if (::access(full.c_str(), X_OK) == 0 && FileExists(full)) return full;
    }
    return "";
}

// The program of a desktop entry's Exec line, found on the search path when not given in full. An
// entry whose TryExec program is missing belongs to software that is not installed: it has none.
std::string programOfEntry(const std::string& id) {
    for (const std::string& dir : xdgDataDirs()) {
        const std::string name = desktopEntryFile(dir + "/applications/", id);
        if (name.empty()) continue;
        bool inEntry = false;
        std::string exec, tryExec;
        for (const std::string& raw : textLines(name)) {
            const std::string line = Trim(raw);
            if (!line.empty() && line.front() == '[') {
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (!inEntry) continue;
            if (line.compare(0, 5, "Exec=") == 0 && exec.empty()) exec = Trim(line.substr(5));
            if (line.compare(0, 8, "TryExec=") == 0 && tryExec.empty()) tryExec = Trim(line.substr(8));
        }
        if (!tryExec.empty() && programOnPath(tryExec).empty()) return "";
        std::string prog;
        if (!exec.empty() && exec.front() == '"') {
            const size_t q = exec.find('"', 1);
            prog = exec.substr(1, q == std::string::npos ? std::string::npos : q - 1);
        } else {
            prog = exec.substr(0, exec.find(' '));
        }
        return programOnPath(prog);
    }
    return "";
}

// Lines "a b" of a file of the MIME database in every data folder (aliases, subclasses).
std::vector<std::pair<std::string, std::string>> mimePairs(const char* file) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& dir : xdgDataDirs())
        for (const std::string& line : textLines(dir + "/mime/" + file)) {
            const size_t blank = line.find(' ');
            if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
            pairs.emplace_back(line.substr(0, blank), Trim(line.substr(blank + 1)));
        }
    return pairs;
}

// A MIME type with the types it is a kind of, nearest first, as the desktop falls back on them when
// nothing is set for the type itself (a CSV file opens in the text editor): its canonical name,
// the parents it is a subclass of, and theirs in turn.
std::vector<std::string> typeAndParents(const std::string& type) {
    std::string canonical = type;
    for (const auto& [alias, name] : mimePairs("aliases"))
        if (alias == type) {
            canonical = name;
            break;
        }
    const auto subclasses = mimePairs("subclasses");
    std::vector<std::string> types{canonical};
    for (size_t i = 0; i < types.size() && types.size() < 64; ++i)
        for (const auto& [child, parent] : subclasses)
            if (child == types[i] && std::find(types.begin(), types.end(), parent) == types.end())
                types.push_back(parent);
    return types;
}

} // namespace

bool Tos::ViewFile(const std::string& filename) { return ViewFile(filename, "", false); }

bool Tos::ViewFile(const std::string& filename, const std::string& parameters) {
    return ViewFile(filename, parameters, false);
}

bool Tos::ViewFile(const std::string& filename, const std::string& parameters, bool hidden) {
    (void)hidden; // no minimised start through the desktop here
    std::string name = filename;
    auto open = [this](const std::string& target) { return onShellOpen ? onShellOpen(target) : ShellOpen(target); };
    if (name.find(".kxlink") != std::string::npos) {
        name = ReadTextFile(name);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == '\x14')) name.pop_back();
        if (name.compare(0, 4, "http") == 0) {
            gotoWeb(name);
            return false;
        }
    }
    // The desktop would take a name it cannot find as an address; a missing file is refused.
    if (name.empty() || !FileExists(name)) return false;
    switch (getFileType(name)) {
    case 3:
    case 4:
    case 5:
    case 140:
    case 161:
        open(name); // shown in the picture viewer, not reported as opened
        return false;
    default: break;
    }
    if (parameters.empty()) return open(name);
    const std::string program = GetAssociation(name);
    if (program.empty()) return false;
    std::vector<std::string> args;
    std::string rest = parameters;
    while (!rest.empty()) {
        const std::string a = GetnextEx(rest, U' ');
        if (!a.empty()) args.push_back(a);
    }
    args.push_back(name);
    return StartProgram(program, args, ExtractFilePath(name));
}

std::string Tos::GetAssociation(const std::string& FileName) const {
    // Extensions are told apart without regard to case, also where a MIME pattern minds it.
    const std::string ext =
        LowerCase(FileName.find('.') == std::string::npos ? FileName : ExtractFileExt(FileName));
    if (ext.empty()) return "";
    const std::string type = mimeTypeOfExtension(ext);
    if (type.empty()) return "";
    // The places of applications lists, in the desktop's order of precedence; the data folders
    // also hold the MIME caches of their desktop entries.
    const char* ch = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    struct Place {
        std::string list, cache, legacy;
    };
    std::vector<Place> places{
        {(ch && *ch == '/' ? ch : std::string(home ? home : "") + "/.config") + "/mimeapps.list", "", ""}};
    for (const std::string& d : xdgDirs("XDG_CONFIG_DIRS", "/etc/xdg"))
        places.push_back({d + "/mimeapps.list", "", ""});
    for (const std::string& d : xdgDataDirs())
        places.push_back({d + "/applications/mimeapps.list", d + "/applications/mimeinfo.cache",
                          d + "/applications/defaults.list"});
    const std::vector<std::string> types = typeAndParents(type);
    // The defaults set for the type, then for each type it is a kind of.
    for (const std::string& t : types) {
        for (const Place& p : places)
            for (const std::string& id : listedApps(p.list, "Default Applications", t))
                if (std::string program = programOfEntry(id); !program.empty()) return program;
        for (const Place& p : places)
            for (const std::string& id : listedApps(p.legacy, "Default Applications", t))
                if (std::string program = programOfEntry(id); !program.empty()) return program;
    }
    // Else the first application that claims the type: those a list adds, then those of the MIME
    // caches, place by place; an association a list removes counts neither there nor in the
    // places after it.
    for (const std::string& t : types) {
        std::vector<std::string> removed;
        auto allowed = [&removed](const std::string& id) {
            return std::find(removed.begin(), removed.end(), id) == removed.end();
        };
        for (const Place& p : places) {
            for (const std::string& id : listedApps(p.list, "Added Associations", t))
                if (std::string program = allowed(id) ? programOfEntry(id) : ""; !program.empty())
                    return program;
            for (const std::string& id : listedApps(p.list, "Removed Associations", t)) removed.push_back(id);
            for (const std::string& id : listedApps(p.cache, "MIME Cache", t))
                if (std::string program = allowed(id) ? programOfEntry(id) : ""; !program.empty())
                    return program;
        }
    }
    return "";
}

bool Tos::AssociateIcon(int ftype, const std::string& icoFile, const std::string& description) {
    const std::string ext = getEXT(ftype);
    if (ext.empty() || ext == "*") return false;
    const std::string type = "application/x-kx-" + LowerCase(ext);
    const std::string iconName = "application-x-kx-" + LowerCase(ext);
    std::string icon;
    if (!ReadFileBytes(icoFile, icon)) return false;
    const std::string iconDir = xdgDataHome() + "/icons/hicolor/48x48/mimetypes/";
    std::error_code ec;
    std::filesystem::create_directories(iconDir, ec);
    std::string iconExt = ExtractFileExt(icoFile);
    const std::string iconPath = iconDir + iconName + (iconExt.empty() ? "" : "." + iconExt);
    std::string installed;
    if (ReadFileBytes(iconPath, installed) && installed == icon) return false;
    if (!WriteFileBytes(iconPath, icon)) return false;
    // The kind of file and its description; a failure here leaves the icon installed.
    const std::string packages = xdgDataHome() + "/mime/packages/";
    std::filesystem::create_directories(packages, ec);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"" + type + "\">\n"
                            "    <comment>" + encodeToHTML(description) + "</comment>\n"
                            "    <icon name=\"" + iconName + "\"/>\n"
                            "    <glob pattern=\"*." + ext + "\"/>\n"
                            "  </mime-type>\n"
                            "</mime-info>\n";
    WriteFileBytes(packages + "KX_" + ext + ".xml", xml);
    return true;
}
