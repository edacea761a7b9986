// Drawing files: the 6-byte real, the writer with its companion dBase table, and the fast reader
// of their geometry.
#include "r_Data.h"
#include "r_Dra.h"
#include "r_Dra_internal.h"
#include "r_dbase.h"
#include "r_fileBase.h"
#include "r_readers.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

std::string defaultProjectionDef;

namespace {

using namespace r_Dra_internal;

constexpr int headerSize = 24;
constexpr int entrySize = 13;
constexpr uint8_t recordMark = 0xF0;
constexpr uint8_t formatVersion = 5;
// A record's first-point offset is 16 bits.
constexpr int maxPointOffset = 65535;
constexpr int maxNameBytes = 255;

// A whole number's low 32 bits (two's complement), as a 64-bit integer keeps them; values beyond
// 64 bits keep their value modulo 2^32 too.
uint32_t low32(double whole) {
    if (!std::isfinite(whole)) return 0;
    constexpr double two32 = 4294967296.0;
    double t = std::fmod(whole, two32); // exact
    if (t < 0) t += two32;              // exact: |t| < 2^32
    return static_cast<uint32_t>(t);
}

uint32_t boxValue(double v) { return low32(std::trunc(v * 100)); }
uint32_t roundedHundredths(double v) { return low32(std::nearbyint(v * 100)); }

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void add8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }

void add16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void add32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void addDouble(std::vector<uint8_t>& b, double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

bool addReal(std::vector<uint8_t>& b, double d) {
    uint8_t six[6];
    if (!toReal48(d, six)) return false;
    b.insert(b.end(), six, six + 6);
    return true;
}

void addText(std::vector<uint8_t>& b, const std::string& s) {
    const std::u16string u = utf8ToU16(s);
    add32(b, static_cast<uint32_t>(u.size()));
    for (char16_t c : u) add16(b, c);
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int32_t round32(double v) {
    const double r = std::nearbyint(v);
    return !(r >= -2147483648.0 && r <= 2147483647.0) ? 0 : static_cast<int32_t>(r);
}

bool hasParts(const Tgob& g) { return g.fobtype == 12 ? !g.polyxy.empty() : !g.xy.empty(); }

// Whether the object's shape fits its type, so that it has a record.
bool writable(const Tgob& g) {
    const TpolyXyValues& p = g.xy;
    switch (g.fobtype) {
    case 1: return p.size() == 1 && p[0].size() == 1;
    case 2: return p.size() == 1 && p[0].size() >= 2;
    case 6: return std::all_of(p.begin(), p.end(), [](const Txyvalues& r) { return r.size() >= 4; });
    case 11: return std::all_of(p.begin(), p.end(), [](const Txyvalues& r) { return r.size() >= 2; });
    case 20: return p.size() == 1 && !p[0].empty();
    default: return false;
    }
}

} // namespace

std::string r_Dra_internal::besideName(const std::string& target) {
    const std::string dir = ExtractFilePath(target);
    const std::string name = ExtractFileName(target);
    for (int n = 1;; ++n) {
        std::string s = dir + "." + name + "." + std::to_string(os->sessionID) + "-" + std::to_string(n) + ".tmp";
        if (!FileExists(s)) return s;
    }
}

// ---- the 6-byte real ----

bool toReal48(double value, uint8_t* six) {
    std::memset(six, 0, 6);
    if (!std::isfinite(value)) return false;
    if (value == 0) return true;
    int k = 0;
    const double f = std::frexp(std::fabs(value), &k); // |value| = f * 2^k, f in [0.5, 1)
    double m = std::nearbyint((2 * f - 1) * 549755813888.0); // 39 bits
    int e = k - 1 + 129;
    if (m >= 549755813888.0) {
        m = 0;
        ++e;
    }
    if (e < 1) return true; // too small: 0
    if (e > 255) return false;
    const auto bits = static_cast<uint64_t>(m);
    six[0] = static_cast<uint8_t>(e);
    for (int i = 0; i < 5; ++i) six[1 + i] = static_cast<uint8_t>(bits >> (8 * i));
    if (value < 0) six[5] |= 0x80;
    return true;
}

double fromReal48(const uint8_t* six) {
    if (six[0] == 0) return 0;
    uint64_t m = 0;
    for (int i = 4; i >= 0; --i) m = m << 8 | six[1 + i];
    m &= (uint64_t{1} << 39) - 1;
    const double v = std::ldexp(static_cast<double>(m | uint64_t{1} << 39), six[0] - 129 - 39);
    return (six[5] & 0x80) ? -v : v;
}

// ---- TwriteDra ----

TwriteDra::TwriteDra() : buf(headerSize, 0) {}

TwriteDra::~TwriteDra() = default;

void TwriteDra::fail(const std::string& why) {
    if (!abort) log("TwriteDra error " + err() + (why.empty() ? "" : ": " + why));
    abort = true;
}

bool TwriteDra::write(TgobArray* g, const std::string& filename) {
    anystate = true;
    const bool ok = writeState(g, filename, 0, nullptr);
    anystate = false;
    return ok;
}

bool TwriteDra::writeState(TgobArray* g, const std::string& filename, int state) {
    return writeState(g, filename, state, nullptr);
}

void TwriteDra::start(const std::string& filename) {
    fname = filename;
    mem = std::make_unique<TwriteStream>(filename);
    obcnt = 0;
    x1 = y1 = x2 = y2 = 0;
    // The file header, completed by finish, and the version record.
    std::fill(buf.begin(), buf.end(), 0);
    buf.resize(headerSize, 0);
    buf[0] = recordMark;
    buf[1] = 8;
    put32(buf, 2, headerSize);
    writeRecord();
    std::fill(buf.begin(), buf.end(), 0);
    buf[0] = recordMark;
    buf[1] = 69;
    put32(buf, 2, headerSize);
    put32(buf, 6, headerSize);
    buf[10] = formatVersion;
    writeRecord();
}

bool TwriteDra::writeRecord() {
    if (abort) return false;
    if (!mem || !mem->write(buf.data(), static_cast<uint32_t>(buf.size()))) {
        fail(mem ? mem->err : "no file");
        return false;
    }
    return true;
}

void TwriteDra::boxHeader(double bx1, double by1, double bx2, double by2, bool plusOne) {
    const uint32_t more = plusOne ? 1 : 0;
    put32(buf, 6, boxValue(bx1));
    put32(buf, 10, boxValue(by1));
    put32(buf, 14, boxValue(bx2) + more);
    put32(buf, 18, boxValue(by2) + more);
}

bool TwriteDra::writeGob(Tgob* g) {
    if (abort || !g || !hasParts(*g) || !writable(*g)) return false;
    setproc("writeGob");
    seterr("a");
    g->updateBounds();
    seterr("a1");
    // The record header: everything but the point offset is kept from the record before until set.
    buf.resize(headerSize);
    buf[0] = recordMark;
    const double m = multiply;
    const double sx1 = g->x1 * m, sy1 = g->y1 * m, sx2 = g->x2 * m, sy2 = g->y2 * m;
    boxHeader(sx1, sy1, sx2, sy2, true);
    seterr("a2");
    if (obcnt == 0) {
        x1 = sx1;
        y1 = sy1;
        x2 = sx2;
        y2 = sy2;
    } else {
        x1 = std::min(x1, sx1);
        y1 = std::min(y1, sy1);
        x2 = std::max(x2, sx2);
        y2 = std::max(y2, sy2);
    }
    ++obcnt;
    seterr("b");
    const int style = g->styleNumber % 10000;
    std::string name = utf8ToWindows1252(g->fid.empty() ? std::to_string(g->uid) : g->fid);
    if (name.size() > maxNameBytes) name.resize(maxNameBytes);
    const int n = static_cast<int>(name.size());
    // The caption, cut where the point offset would pass 16 bits (the attribute record keeps it
    // whole).
    std::string caption = utf8ToWindows1252(g->fcaption);
    const int fixed = g->fobtype == 1 ? n + 14 + 18 : g->fobtype == 20 ? 12 + 18 : n + 13 + 18;
    if (static_cast<int>(caption.size()) > maxPointOffset - fixed)
        caption.resize(static_cast<size_t>(maxPointOffset - fixed));
    const int c = static_cast<int>(caption.size()) + 18;
    auto addCaption = [&] {
        if (c < 254) {
            add8(buf, static_cast<uint32_t>(c));
            add8(buf, 0xFE);
        } else {
            add8(buf, 0xFE);
            add16(buf, static_cast<uint32_t>(c));
        }
        add32(buf, 1);
        add32(buf, static_cast<uint32_t>(caption.size()));
        buf.insert(buf.end(), caption.begin(), caption.end());
        add32(buf, 2);
        add32(buf, 0);
        if (c < 254) add8(buf, 0);
    };
    auto addName = [&] {
        add8(buf, static_cast<uint32_t>(n));
        buf.insert(buf.end(), name.begin(), name.end());
        add8(buf, 0);
    };
    bool numbersOk = true;
    auto addPoints = [&](double scale) {
        const size_t parts = g->xy.size();
        for (size_t p = 0; p < parts; ++p) {
            const Txyvalues& part = g->xy[p];
            for (size_t i = 0; i < part.size(); ++i) {
                numbersOk = addReal(buf, part[i].x * scale) && numbersOk;
                numbersOk = addReal(buf, part[i].y * scale) && numbersOk;
                const bool last = i + 1 == part.size();
                add8(buf, last && p + 1 < parts ? 0x90 : (i == 0 || last) ? 0x10 : 0);
            }
        }
    };
    auto addLabel = [&] {
        add32(buf, roundedHundredths(g->labelx));
        add32(buf, roundedHundredths(g->labely));
        add16(buf, static_cast<uint32_t>(round32(-g->labelRotation * 10)));
        add8(buf, static_cast<uint32_t>(g->labelJustify));
        add8(buf, static_cast<uint32_t>(round32(g->labelFactor * 100)));
        add8(buf, 0x40);
    };
    seterr("d");
    int offset = 0;
    switch (g->fobtype) {
    case 1:
        seterr("point");
        buf[1] = 3;
        add8(buf, 0xFE);
        add8(buf, 0);
        add32(buf, static_cast<uint32_t>(style));
        add32(buf, g->dataid);
        add8(buf, 1);
        addCaption();
        addName();
        addPoints(m);
        addLabel();
        offset = c + n + 14;
        break;
    case 20: {
        seterr("text " + std::to_string(c));
        buf[1] = 4;
        add8(buf, style >= 0 && style <= 255 ? static_cast<uint32_t>(style) : 0);
        add8(buf, static_cast<uint32_t>(g->flags));
        add8(buf, static_cast<uint32_t>(g->labelJustify));
        numbersOk = addReal(buf, g->textheight / 1.3);
        add16(buf, static_cast<uint32_t>(round32(g->textrotation * 10)));
        addCaption();
        addPoints(m);
        offset = c + 12;
        break;
    }
    default:
        seterr("e");
        buf[1] = g->fobtype == 2 ? 1 : g->fobtype == 6 ? 2 : 11;
        add8(buf, 0xFE);
        add8(buf, 0);
        add32(buf, static_cast<uint32_t>(style));
        add32(buf, g->dataid);
        seterr("e1");
        addCaption();
        seterr("e2");
        addName();
        seterr("e3");
        addPoints(m);
        seterr("e4");
        addLabel();
        offset = c + n + 13;
        // Line, polygon and multiline records keep the unscaled box.
        boxHeader(g->x1, g->y1, g->x2, g->y2, true);
        seterr("e5");
        break;
    }
    if (!numbersOk) {
        fail("a coordinate too large for the file");
        return true;
    }
    put32(buf, 2, static_cast<uint32_t>(buf.size()));
    put16(buf, 22, static_cast<uint32_t>(offset));
    if (!writeRecord()) return true;
    if (!writeAttributes(g)) return true;
    if (g->attachments)
        for (int i = 0; i < g->attachments->Count() && !abort; ++i) writeAttached(67, *g->attachments, i);
    return true;
}

bool TwriteDra::writeAttributes(Tgob* g) {
    setproc("writeAttributes");
    seterr("f1");
    buf.resize(headerSize);
    buf[0] = recordMark;
    buf[1] = 54;
    boxHeader(x1, y1, x2, y2, true);
    seterr("f2");
    g->seterr("f5");
    add32(buf, 10), add32(buf, g->dataid);
    add32(buf, 2), add32(buf, static_cast<uint32_t>(g->styleNumber));
    add32(buf, 4), add32(buf, static_cast<uint32_t>(g->fHjustify));
    add32(buf, 5), add32(buf, static_cast<uint32_t>(g->fVjustify));
    g->seterr("f6");
    add32(buf, 22), addDouble(buf, g->textrotation);
    add32(buf, 27), addDouble(buf, g->tipx);
    add32(buf, 28), addDouble(buf, g->tipy);
    add32(buf, 8), add32(buf, static_cast<uint32_t>(g->tipType));
    add32(buf, 9), add32(buf, static_cast<uint32_t>(g->symbolMultiply));
    g->seterr("f7");
    add32(buf, 33), addDouble(buf, g->z);
    add32(buf, 11), add32(buf, g->uid);
    add32(buf, 15), add32(buf, g->parentuid);
    add32(buf, 16), add32(buf, static_cast<uint32_t>(g->justifyFlags));
    g->seterr("f8");
    add32(buf, 51), addText(buf, g->fid);
    add32(buf, 50), addText(buf, g->fcaption);
    g->seterr("f9");
    std::string values;
    for (int i = 0; i < g->fdataList.Count(); ++i) {
        values += g->fdataList.view(i);
        values += "\r\n";
    }
    add32(buf, 54), addText(buf, values);
    g->seterr("f10");
    if (!g->microstyle.empty()) {
        add32(buf, 58);
        add32(buf, static_cast<uint32_t>(g->microstyle.size()));
        for (const TPoint& p : g->microstyle) add32(buf, static_cast<uint32_t>(p.X)), add32(buf, static_cast<uint32_t>(p.Y));
    }
    g->seterr("f11");
    if (g->symbolElements && g->symbolElements->getcount() > 0) add32(buf, 59), addText(buf, g->symbolElements->getdef());
    g->seterr("f12");
    if (!g->notes.empty()) add32(buf, 62), addText(buf, g->notes);
    if (!g->category.empty()) add32(buf, 63), addText(buf, g->category);
    seterr("f3");
    put32(buf, 2, static_cast<uint32_t>(buf.size()));
    setproc("writeGob");
    return writeRecord();
}

bool TwriteDra::writeFileRecord(int type, const std::string& name, const std::string& content) {
    buf.resize(headerSize);
    buf[0] = recordMark;
    buf[1] = static_cast<uint8_t>(type);
    boxHeader(x1, y1, x2, y2, true);
    addText(buf, name);
    const uint64_t length = buf.size() + content.size();
    if (length > INT32_MAX) {
        fail("an attached file too large for the drawing file: " + name);
        return false;
    }
    put32(buf, 2, static_cast<uint32_t>(length));
    if (!writeRecord()) return false;
    if (!content.empty() && !mem->write(content.data(), static_cast<uint32_t>(content.size()))) {
        fail(mem->err);
        return false;
    }
    return true;
}

bool TwriteDra::writeAttached(int type, const TStrings& list, int i) {
    // The entry is the local copy; its record carries the name the file was attached under.
    const auto* image = static_cast<const TfileImage*>(list.Objects(i));
    std::string content;
    if (!ReadFileBytes(list.Strings(i), content)) {
        fail("cannot read the attached file " + list.Strings(i));
        return false;
    }
    return writeFileRecord(type, image ? image->original : list.Strings(i), content);
}

void TwriteDra::writeColumns(TgobArray* g) {
    TKXini* ini = g->getIni();
    if (g->fcolumns && g->fcolumns->getcount() > 0)
        g->fcolumns->saveToIni(ini);
    else
        ini->EraseSection("columns");
    setpercent(85);
    ini->writestring("settings", "version", g->version > 0 ? os->DoubleToStr(g->version, 6) : "3");
    ini->writestring("settings", "highest id", std::to_string(g->highestDataId));
    if (!g->projectionDef.empty()) ini->writestring("context", "projection", g->projectionDef);
    if (g->HaDecPlaces != 2) ini->writeInteger("settings", "hectare dec places", g->HaDecPlaces);
    if (g->areaDecPlaces != 2) ini->writeInteger("settings", "area dec places", g->areaDecPlaces);
    if (g->linearDecPlaces != 2) ini->writeInteger("settings", "linear dec places", g->linearDecPlaces);
    setpercent(90);
    if (g->fileList) {
        const int count = g->fileList->Count();
        for (int i = 0; i < count && !abort; ++i) {
            if (!writeAttached(66, *g->fileList, i)) return;
            setpercent(static_cast<int>(std::lround((i + 1) * 100.0 / count)));
            os->doPercent(this);
        }
    }
    writeIni(ini);
}

void TwriteDra::writeIni(TKXini* ini) {
    if (abort || !mem) return;
    std::string content;
    if (!ini->filename().empty() && ini->save() && ReadFileBytes(ini->filename(), content)) {
    } else {
        TStringList lines;
        ini->saveToList(&lines);
        content.clear();
        for (int i = 0; i < lines.Count(); ++i) content += utf8ToWindows1252(lines.Strings(i)) + "\r\n";
    }
    const int64_t at = mem->getPos();
    if (!writeFileRecord(65, "", content)) return;
    std::fill(buf.begin(), buf.end(), 0);
    buf.resize(headerSize, 0);
    buf[0] = recordMark;
    buf[1] = 68;
    put32(buf, 2, headerSize);
    put32(buf, 6, static_cast<uint32_t>(at));
    buf[20] = 0xF0;
    buf[21] = 0x44;
    buf[22] = 0xF0;
    buf[23] = 0x44;
    writeRecord();
}

bool TwriteDra::finish() {
    if (!mem) return false;
    bool ok = !abort;
    if (ok) {
        std::vector<uint8_t> head(18, 0);
        put32(head, 0, boxValue(x1));
        put32(head, 4, boxValue(y1));
        put32(head, 8, boxValue(x2));
        put32(head, 12, boxValue(y2));
        put16(head, 16, static_cast<uint32_t>(obcnt));
        ok = mem->setPos(6) && mem->write(head.data(), 18) && mem->commit();
        if (!ok) fail(mem->err);
    }
    mem.reset();
    return ok;
}

bool TwriteDra::writeState(TgobArray* g, const std::string& filename, int state, const TiList* indices) {
    auto step = [this](const std::string& s) { log("writedra: " + s); };
    step("d1 " + filename);
    setpercent(1);
    if (g->projectionDef.empty() && !defaultProjectionDef.empty()) g->projectionDef = defaultProjectionDef;
    abort = false;
    step("d2");
    // The symbol lines the objects use, each with its code.
    std::vector<std::pair<int, std::string>> symbols;
    TiList order;
    if (indices)
        order = *indices;
    else
        for (int i = 0; i < g->getcount(); ++i) order.push_back(i);
    const std::string work = besideName(filename);
    start(work);
    step("d2a");
    bool anyFailed = false;
    const int n = static_cast<int>(order.size());
    auto taken = [&](Tgob* ob) { return ob && (anystate || ob->state == state); };
    for (int k = 0; k < n && !abort; ++k) {
        setpercent(static_cast<int>(std::lround(k * 80.0 / n + 1)));
        Tgob* ob = g->getItem(order[static_cast<size_t>(k)]);
        if (!taken(ob) || !hasParts(*ob)) continue;
        if (!writeGob(ob)) {
            if (!abort) {
                ob->state = 64;
                anyFailed = true;
            }
            continue;
        }
        if (ob->microstyle.empty()) continue;
        std::vector<int> codes;
        switch (ob->fobtype) {
        case 1: codes = {8113}; break;
        case 2: codes = {18113, 19113}; break;
        case 6: codes = {4113, 5113}; break;
        default: break;
        }
        for (int code : codes) {
            const auto it = std::find_if(ob->microstyle.begin(), ob->microstyle.end(),
                                         [code](const TPoint& p) { return p.X == code; });
            if (it == ob->microstyle.end()) continue;
            const int value = it->Y;
            if (std::any_of(symbols.begin(), symbols.end(), [value](const auto& s) { return s.first == value; }))
                continue;
            if (!customSymbols) customSymbols = new TcustomSymbols();
            const int line = customSymbols->list->IndexOfName(std::to_string(value));
            if (line >= 0) symbols.emplace_back(value, customSymbols->list->Strings(line));
        }
    }
    step("d3 " + os->BoolAsStr(abort));
    if (!abort) {
        step("columns " + os->BoolAsStr(g->fcolumns != nullptr));
        step("ini " + os->BoolAsStr(g->fini != nullptr));
        writeColumns(g);
        step("d4b");
    }
    const bool whole = finish();
    step("d4c");
    setpercent(93);
    step("d5");
    bool ok = whole && !abort;
    if (ok && (!symbols.empty() || g->fini)) {
        TKXini* ini = g->getIni();
        if (ini->sectionExists("symbols")) ini->EraseSection("symbols");
        if (!symbols.empty()) {
            TStringList lines;
            for (const auto& s : symbols) lines.Add(s.second);
            ini->WriteSection("symbols", &lines);
        }
    }
    std::string table, tableWork;
    if (ok && wantDBF) {
        table = database.empty() ? filename.substr(0, filename.size() >= 3 ? filename.size() - 3 : 0) + "dbf"
                                 : database;
        tableWork = besideName(table);
        setpercent(96);
        ok = writeTable(g, order, tableWork, state);
        if (!ok) step("the companion table could not be written: " + err());
    }
    if (ok && !RenameFile(work, filename)) {
        ok = false;
        step("cannot replace " + filename);
    }
    if (ok && !tableWork.empty() && !RenameFile(tableWork, table)) {
        ok = false;
        step("cannot replace " + table);
    }
    if (!ok) {
        DeleteFile(work);
        if (!tableWork.empty()) DeleteFile(tableWork);
        abort = true;
    }
    step("d6");
    if (anyFailed) step("objects that do not fit their type were not written (state 64)");
    setpercent(0);
    os->doPercent(this);
    step("d7");
    step("d8");
    step("d9");
    return ok;
}

bool TwriteDra::writeTable(TgobArray* g, const TiList& order, const std::string& target, int state) {
    Tcolumns* columns = g->getColumns();
    const int cols = columns->getcount();
    std::vector<const Tgob*> rows;
    std::vector<int> rowIndex;
    for (int index : order) {
        Tgob* ob = g->getItem(index);
        if (!ob || ob->state == 64 || !(anystate || ob->state == state)) continue;
        rows.push_back(ob);
        rowIndex.push_back(index);
    }
    auto valueOf = [&](const Tgob* ob, int c) {
        if (c < ob->fdataList.Count()) return unquoted(ob->fdataList.Strings(c));
        return unquoted(columns->getitem(c)->default_);
    };
    std::vector<int> widths(static_cast<size_t>(cols), 0);
    for (int c = 0; c < cols; ++c) {
        int longest = 0;
        for (Tgob* ob : g->a)
            if (ob) longest = std::max(longest, utf8Length(valueOf(ob, c)));
        widths[static_cast<size_t>(c)] = std::min(255, longest + 4);
    }
    const bool addId = columns->indexOf("KX_ID") < 0;
    int idWidth = 4;
    for (int index : rowIndex) idWidth = std::max(idWidth, static_cast<int>(std::to_string(index).size()));
    TdbfMake make;
    if (addId) make.add("KX_ID", 'N', idWidth, 0);
    std::vector<int> field(static_cast<size_t>(cols), -1);
    for (int c = 0; c < cols; ++c) {
        // Every column gets its field, its name made to fit when it holds a comma or meets another.
        field[static_cast<size_t>(c)] =
            make.addFitting(columns->getName(c), 'C', widths[static_cast<size_t>(c)], 0);
        if (field[static_cast<size_t>(c)] < 0) {
            seterr(make.err());
            return false;
        }
    }
    if (!make.save(target)) {
        seterr(make.err());
        return false;
    }
    Tdbf dbf;
    dbf.setfname(target);
    dbf.holdNewRow = true;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int row = dbf.addrow();
        if (row < 0) {
            seterr("cannot add a row to " + target);
            return false;
        }
        if (addId && !dbf.setIntegerValue(0, row, rowIndex[r])) {
            seterr("cannot write the key of row " + std::to_string(row));
            return false;
        }
        for (int c = 0; c < cols; ++c)
            if (!dbf.setStringValue(field[static_cast<size_t>(c)], row, valueOf(rows[r], c))) {
                seterr("cannot write row " + std::to_string(row));
                return false;
            }
    }
    if (!dbf.flush()) {
        seterr(dbf.err());
        return false;
    }
    return true;
}

void TwriteDra::saveToMem(TgobArray* g, TMemoryStream* mem) {
    const std::string tmp = os->tempfilename("dra");
    writeState(g, tmp, 0, nullptr);
    mem->Clear();
    mem->LoadFromFile(tmp);
    DeleteFile(tmp);
}

bool SaveDraFile(TgobArray* g, const std::string& filename) {
    TwriteDra w;
    return w.write(g, filename);
}

// ---- TveryFastDra ----

TveryFastDra::TveryFastDra(const std::string& filename) {
    try {
        f = std::make_unique<Treadstream>(filename);
    } catch (...) {
        f.reset();
        seterr("cannot open " + filename);
        return;
    }
    if (f->size() < headerSize || f->read(buf, headerSize) != headerSize) return;
    x1 = static_cast<int32_t>(get32(buf + 6)) / 100.0;
    y1 = static_cast<int32_t>(get32(buf + 10)) / 100.0;
    x2 = static_cast<int32_t>(get32(buf + 14)) / 100.0;
    y2 = static_cast<int32_t>(get32(buf + 18)) / 100.0;
}

TveryFastDra::~TveryFastDra() = default;

bool TveryFastDra::getnext() {
    obType = -1;
    if (!f) return false;
    const uint32_t size = f->size();
    for (;;) {
        const uint32_t at = f->position();
        if (at >= size || size - at <= headerSize) return false;
        if (f->read(buf, headerSize) != headerSize) return false;
        const uint32_t length = get32(buf + 2);
        // A record that cannot be what it says ends the reading: no loop, no step back, nothing
        // read beyond the file.
        if (length < headerSize || length > size - at) return false;
        int type = -1;
        switch (buf[1]) {
        case 1: case 21: case 24: type = 2; break;
        case 2: type = 6; break;
        case 3: case 20: type = 1; break;
        case 11: type = 11; break;
        default: break;
        }
        if (type >= 0) {
            const uint32_t start = headerSize + (static_cast<uint32_t>(buf[22]) | static_cast<uint32_t>(buf[23]) << 8);
            if (start > length) return false;
            const uint32_t region = length - start;
            if (mem.size() < region) mem.resize(region);
            f->setPos(at + start);
            if (region > 0 && f->read(mem.data(), region) != region) return false;
            const uint32_t entries = region / entrySize;
            decode(entries > 0 ? entries - 1 : 0);
            obType = type;
        }
        f->setPos(at + length);
        if (type >= 0) return true;
    }
}

void TveryFastDra::decode(uint32_t n) {
    // Counting first, so that each part is sized once.
    size_t parts = 1;
    std::vector<size_t> counts(1, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t flag = mem[i * entrySize + 12];
        if (!(flag & 0x40)) ++counts.back();
        if ((flag & 0x80) && i + 1 < n) {
            counts.push_back(0);
            ++parts;
        }
    }
    xy.resize(parts);
    for (size_t p = 0; p < parts; ++p) xy[p].resize(counts[p]);
    size_t part = 0, k = 0;
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = mem.data() + i * entrySize;
        if (!(e[12] & 0x40)) {
            const double x = fromReal48(e), y = fromReal48(e + 6);
            xy[part][k++] = {x, y};
            if (first) {
                ox1 = ox2 = x;
                oy1 = oy2 = y;
                first = false;
            } else {
                ox1 = std::min(ox1, x);
                ox2 = std::max(ox2, x);
                oy1 = std::min(oy1, y);
                oy2 = std::max(oy2, y);
            }
        }
        if ((e[12] & 0x80) && i + 1 < n) {
            ++part;
            k = 0;
        }
    }
}

// ---- the file picker's reader ----

namespace {

class TdrawingObjects : public TobjectReader {
  public:
    explicit TdrawingObjects(const std::string& filename) : dra(filename) {
        minx = dra.x1;
        miny = dra.y1;
        maxx = dra.x2;
        maxy = dra.y2;
    }
    bool readable() const { return dra.f != nullptr; }
    bool getnext() override {
        if (!dra.getnext()) {
            obType = 0;
            xy.clear();
            return false;
        }
        obType = dra.obType;
        xy = dra.xy;
        return true;
    }

  private:
    TveryFastDra dra;
};

} // namespace

std::unique_ptr<TobjectReader> r_Dra_internal::openDrawingObjects(const std::string& filename) {
    auto reader = std::make_unique<TdrawingObjects>(filename);
    if (!reader->readable()) return nullptr;
    return reader;
}
