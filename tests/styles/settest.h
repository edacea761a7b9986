#pragma once
// Shared by the style-set tests: a sample set with a style of every basic kind, based-on links, two
// symbols (one using the other) and a picture, each style with a fixed global id; the checked-in
// style-set files; fresh folders of the test's own.
#include "styletest.h"

#include "r_style.h"
#include "testpaths.h"

#include <filesystem>
#include <string>
#include <vector>

// The process-wide style manager, made when there is none; the fixture frees it.
inline TstyleMan& theManager() {
    if (!styleman) new TstyleMan(); // becomes the global
    return *styleman;
}

// A file name beside the test program, in the build folder (pictures a person looks at).
inline std::string besideTheProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// A folder of the test program's home, made empty.
inline std::string styleDir(const std::string& name) {
    const std::string dir = std::string(std::getenv("HOME")) + "/styles-" + name + "/";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

inline std::string styleFixture(const std::string& name) {
    return std::string(KX_TEST_DATA) + "/styles/" + name;
}

inline std::string fileBytes(const std::string& file) {
    std::string bytes;
    ReadFileBytes(file, bytes);
    return bytes;
}

// A 4 x 3 picture with a different colour in every pixel.
inline std::unique_ptr<TBitmap> samplePicture() {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) bm->Canvas()->setPixels(x, y, static_cast<TColor>(0x102030 * (x + 1) + 0x40 * y));
    return bm;
}

// The sample set's lines; the global ids are 1000000 plus the style's position.
inline void fillSample(Tstylesetrec& s) {
    const char* lines[][2] = {
        {"0.name", "Sea"},
        {"0.fill.colour", "blue"},
        {"1.name", "Woodland"},
        {"1.fill.type", "left hatch"},
        {"1.fill.colour", "green:40"},
        {"1.based on", "0"},
        {"10000.name", "Road"},
        {"10000.line.width", "0.5"},
        {"10000.line.colour", "red"},
        {"10001.name", "Track"},
        {"10001.based on", "1000002"},
        {"10001.line.type", "dashed"},
        {"20000.name", "Church"},
        {"20000.symbol.type", "1000006"},
        {"20000.symbol.size", "3"},
        {"20000.caption.symbol.type", "target"},
        {"20000.data.height", "yes"},
        {"30000.name", "Label"},
        {"30000.text.height", "2.5"},
        {"40000.name", "tree"},
        {"40000.count", "2"},
        {"40000.element.0.type", "line"},
        {"40000.element.0.xy", "0.00 -100.00,0.00 100.00"},
        {"40000.element.1.type", "symbol"},
        {"40000.element.1.symbol", "dot"},
        {"40001.name", "dot"},
        {"40001.count", "1"},
        {"40001.element.0.type", "circle"},
        {"40001.element.0.radius", "50.00"},
    };
    for (const auto& [key, value] : lines) s.setProperty(key, value);
    for (int i = 0; i < s.count(); ++i) s.getrec(i)->globalUid = 1000000 + static_cast<uint32_t>(i);
    std::unique_ptr<TBitmap> bm = samplePicture();
    s.bitmaps()->AddObject("dot.bmp", bm.release());
}

// The lines of a set as savetolist writes them.
inline std::vector<std::string> listed(Tstylesetrec& s) {
    TStringList out;
    s.savetolist(&out);
    std::vector<std::string> v;
    for (int i = 0; i < out.Count(); ++i) v.push_back(out.Strings(i));
    return v;
}

inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a Python 3 script with the arguments; its output, or "python failed: " and the output.
inline std::string runPython(const std::string& dir, const std::string& script, const std::vector<std::string>& args) {
    const std::string file = dir + "script.py";
    const std::string out = dir + "script.out";
    WriteFileBytes(file, script);
    std::string cmd = "/usr/bin/python3 " + shellQuoted(file);
    for (const std::string& a : args) cmd += " " + shellQuoted(a);
    cmd += " > " + shellQuoted(out) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::string text;
    ReadFileBytes(out, text);
    return rc == 0 ? text : "python failed: " + text;
}

// A set read from the lines of a style-set file ("[styles]" put first when they begin with no section).
inline std::unique_ptr<Tstylesetrec> setFromLines(const std::vector<std::string>& lines, bool allowEmpty = false) {
    TStringList text;
    if (lines.empty() || lines[0].empty() || lines[0][0] != '[') text.Add("[styles]");
    for (const std::string& l : lines) text.Add(l);
    TKXini ini(&text);
    return std::make_unique<Tstylesetrec>(&ini, allowEmpty);
}
