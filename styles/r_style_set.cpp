// Style sets: the stored styles of a set, the style-set file with its pictures, lookups, edits,
// selections for lists and legends, and the resolution of a stored style along its based-on chain
// into a style definition.
#include "r_style_internal.h"

#include "r_BitBase.h"
#include "r_wic.h"
#include "sysutils.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <random>
#include <unordered_set>

using namespace r_style_internal;

namespace {

constexpr const char* defaultStyleFileName = "default styles.KXstyles";

std::string defaultStyleFile() {
    return os ? IncludeTrailingPathDelimiter(os->basedir()) + defaultStyleFileName : std::string();
}

// The first uid of the styles of an object type; the ten-thousands of a uid tell its type.
int firstUid(int obType) {
    switch (obType) {
    case 6:
        return 0;
    case 2:
        return 10000;
    case 1:
        return 20000;
    case 20:
        return 30000;
    case 17:
        return 40000;
    case 14:
        return 50000;
    case 15:
        return 60000;
    default:
        return 70000;
    }
}

// The generator of global ids: one of the style sets' own, since drawing reseeds the process-wide
// one, so that ids drawn after a drawing would repeat.
std::mt19937& idGenerator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

uint32_t drawGlobalId() {
    std::uniform_int_distribution<uint32_t> d(0, 2000000000u - 1);
    return 100000 + d(idGenerator());
}

// A stored global id: a positive whole number, else none (0).
uint32_t storedGlobalId(const std::string& text) {
    int i = 0;
    return os && os->StrToInt(text, i) && i > 0 ? static_cast<uint32_t>(i) : 0;
}

// A based-on reference as a number for IndexOf(globalUID): text that is not one reads as 0.
uint32_t reference(const std::string& text) {
    int i = 0;
    if (!os || !os->StrToInt(text, i)) return 0;
    return static_cast<uint32_t>(i);
}

std::string keyOf(const std::string& line) {
    return line.substr(0, line.find('='));
}

std::string valueOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string readS(const TStrings* lines, const std::string& key) {
    return os ? os->ReadS(lines, key, "") : std::string();
}

bool fileHasBytes(const std::string& filename) {
    return FileSizeByName(filename) > 0;
}

// The hexadecimal digits of a stored picture as bytes; false, with the reason, for digits that do
// not make whole bytes.
bool bytesFromHex(const std::string& hex, TMemoryStream& mem, std::string& why) {
    std::string upper = hex;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            why = "its text is not hexadecimal";
            return false;
        }
    }
    if (upper.size() % 2 != 0) {
        why = "an odd number of hexadecimal digits";
        return false;
    }
    os->memFromHex(&mem, upper);
    return true;
}

// The picture formats a style set reads, by the file-type codes of the imaging component.
enum TpictureType : int { ptNone = 0, ptBmp = 3, ptTiff = 4, ptJpeg = 5, ptPng = 140 };

uint32_t littleEndian(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t bigEndian(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The format of a picture's bytes and the pixels its header asks for (-1 when it names no size).
// Decoders make what a header asks for, and a few bytes (a BMP header, a compressed picture) can ask
// for any size: this is read before anything is decoded.
TpictureType pictureType(TMemoryStream& mem, int64_t& pixels) {
    pixels = -1;
    const int64_t n = mem.Size();
    const auto* b = static_cast<const uint8_t*>(static_cast<const TMemoryStream&>(mem).Memory());
    int w = 0, h = 0, depth = 0;
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        if (littleEndian(b + 14) == 12) {
            // The old core header: 16-bit width and height.
            pixels = int64_t{b[18] | (b[19] << 8)} * (b[20] | (b[21] << 8));
        } else {
            const auto width = static_cast<int32_t>(littleEndian(b + 18));
            const auto height = static_cast<int32_t>(littleEndian(b + 22));
            pixels = std::abs(int64_t{width}) * std::abs(int64_t{height});
        }
        return ptBmp;
    }
    static constexpr uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 24 && std::equal(png, png + 8, b)) {
        pixels = int64_t{bigEndian(b + 16)} * bigEndian(b + 20);
        return ptPng;
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
        if (GetJPGSize(mem, w, h)) pixels = int64_t{w} * h;
        return ptJpeg;
    }
    if (n >= 8 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) {
        w = h = -1;
        GetTifSize(mem, w, h, depth);
        if (w >= 0 && h >= 0) pixels = int64_t{w} * h;
        return ptTiff;
    }
    return ptNone;
}

// More pixels than a style set keeps, said in why.
bool tooLarge(int64_t pixels, std::string& why) {
    if (pixels <= Tstylesetrec::maxPicturePixels) return false;
    why = "a picture of " + std::to_string(pixels) + " pixels, more than a style set keeps";
    return true;
}

} // namespace

namespace r_style_internal {

std::unique_ptr<TBitmap> pictureFromStream(TMemoryStream& mem, std::string& why) {
    int64_t pixels = -1;
    const TpictureType type = pictureType(mem, pixels);
    if (type == ptNone) {
        why = "no BMP, PNG, JPEG or TIFF picture";
        return nullptr;
    }
    if (pixels < 0) {
        why = "a picture whose header gives no size";
        return nullptr;
    }
    // Checked before decoding: the decoders make what the header asks for.
    if (tooLarge(pixels, why)) return nullptr;
    auto bm = std::make_unique<TBitmap>();
    mem.setPosition(0);
    if (type == ptBmp) {
        if (!bm->LoadFromStream(mem) || bm->Empty()) {
            why = "a damaged BMP picture (its header does not fit its bytes)";
            return nullptr;
        }
    } else {
        Twic wic(&mem, type);
        wic.getAsBm(bm.get());
        if (bm->Empty()) {
            why = wic.err().empty() ? "no picture that can be decoded" : wic.err();
            return nullptr;
        }
    }
    if (tooLarge(int64_t{bm->Width()} * bm->Height(), why)) return nullptr;
    return bm;
}

std::unique_ptr<TBitmap> pictureFromFile(const std::string& filename, std::string& why) {
    TMemoryStream mem;
    if (!mem.LoadFromFile(filename)) {
        why = "the picture file cannot be read";
        return nullptr;
    }
    return pictureFromStream(mem, why);
}

} // namespace r_style_internal

// ---- Tstylerec ----

Tstylerec::Tstylerec(Tstylesetrec* ssr) : fssr(ssr), a(std::make_unique<TStringList>()) {
    a->OnChange = [this](TObject* sender) { doChange(sender); };
    if (ssr) onChange = [ssr](TObject* sender) { ssr->doChange(sender); };
}

Tstylerec::~Tstylerec() = default;

void Tstylerec::doChange(TObject* /*sender*/) {
    fpreview.reset();
    // Last: the handler may free the record.
    if (onChange) onChange(this);
}

void Tstylerec::assign(const Tstylerec& sr) {
    if (&sr == this) return;
    fpreview.reset();
    obType = sr.obType;
    // Styles refer to symbols by their global ids, so a symbol keeps its id wherever it is copied;
    // any other copy is a style of its own and gets an id when it is saved.
    if (obType == 17) globalUid = sr.globalUid;
    const TNotifyEvent handler = a->OnChange;
    a->OnChange = nullptr;
    a->Assign(*sr.a);
    a->OnChange = handler;
    if (sr.fpreview) {
        fpreview = std::make_unique<TBitmap>();
        fpreview->Assign(sr.fpreview.get());
    }
}

// ---- Tstylesetrec ----

Tstylesetrec::Tstylesetrec(const std::string& filename) {
    manager();
    makeLists();
    loadFromFile(filename);
    if (!filename.empty()) manager().styleSetMan->doCreate(this, filename);
}

Tstylesetrec::Tstylesetrec(TKXini* ini) : Tstylesetrec(ini, false) {}

Tstylesetrec::Tstylesetrec(TKXini* ini, bool allowEmpty) {
    manager();
    makeLists();
    this->allowEmpty = allowEmpty;
    if (allowEmpty && ini && !ini->sectionExists("styles"))
        takeFileOf(ini);
    else
        loadFromFile(ini);
    if (!fname.empty()) manager().styleSetMan->doCreate(this, fname);
}

Tstylesetrec::~Tstylesetrec() {
    const char* step = "a";
    try {
        // The manager may be gone (or be another one) by now: nothing here makes one.
        if (styleman && styleman->styleSetMan) styleman->styleSetMan->doDestroy(this);
        if (changed && !fname.empty() && !fnotIni) savetofile(fname);
        forgetPictures();
        step = "b";
        fBitmaps.reset();
        step = "c";
        list.reset();
        stylesUsed.reset();
        step = "d";
        fCapSymb.reset();
        temp.reset();
        customFields.reset();
        sd.reset();
    } catch (const std::exception&) {
        errmsg(std::string("Tstylesetrec ") + step);
    }
}

void Tstylesetrec::makeLists() {
    sd = std::make_unique<Tstyledef>();
    sd->ssr = this;
    fBitmaps = std::make_unique<TStringList>(true);
    fCapSymb = std::make_unique<TStringList>();
    temp = std::make_unique<TStringList>();
    list = std::make_unique<TStringList>(true);
    list->OnChange = [this](TObject* sender) { doChange(sender); };
    stylesUsed = std::make_unique<TStringList>();
    stylesUsed->Duplicates = dupIgnore;
    stylesUsed->setSorted(true);
    customFields = std::make_unique<TStringList>();
}

void Tstylesetrec::resetDefaultIds() {
    polystyleID = "0";
    linestyleID = "10000";
    pointstyleID = "20000";
    textstyleID = "30000";
}

void Tstylesetrec::report(const std::string& why) {
    seterr(why);
    log(why);
    if (styleman) styleman->seterr(why);
}

void Tstylesetrec::doChange(TObject* /*sender*/) {
    changed = true;
}

void Tstylesetrec::forgetPictures() {
    if (fBitmaps) fBitmaps->Clear();
}

// ---- Tstylesetrec: files ----

void Tstylesetrec::loadFromFile(const std::string& filename) {
    if (filename.empty()) {
        const std::string def = defaultStyleFile();
        if (!def.empty() && FileExists(def))
            loadFromFile(def);
        else if (os)
            loadFromFile(os->settings());
        fname.clear();
        fnotIni = false;
        return;
    }
    TKXini ini(filename, true);
    const bool notIni = !ini.valid && fileHasBytes(filename);
    if (notIni) reportNotIni(filename);
    loadFromFile(&ini);
    fnotIni = notIni;
    fname = filename;
}

void Tstylesetrec::reportNotIni(const std::string& filename) {
    report("loadFromFile: " + filename + " is no style-set file (it does not begin with a section); " +
           "the default styles are used and the file is not written");
}

void Tstylesetrec::takeFileOf(const TKXini* ini) {
    fname = ini ? ini->filename() : std::string();
    fnotIni = ini && !ini->valid && !fname.empty() && fileHasBytes(fname);
    if (fnotIni) reportNotIni(fname);
}

void Tstylesetrec::loadFromFile(TKXini* ini) {
    resetDefaultIds();
    const TStringList* styles = ini ? ini->getSection("styles") : nullptr;
    if (!styles) {
        // A default style file without styles must not read itself again.
        if (!floadingDefaults) loaddefaults();
        takeFileOf(ini);
        return;
    }
    list->Clear();
    fCapSymb->Clear();
    customFields->Clear();
    if (const TStringList* pictures = ini->getSection("bitmaps")) readPictures(pictures);

    Tstylerec* current = nullptr;
    for (int i = 0; i < styles->Count(); ++i) {
        const std::string& line = styles->Strings(i);
        const size_t dot = line.find('.');
        if (dot == std::string::npos) {
            const std::string key = os->Trim(keyOf(line));
            const std::string value = os->Trim(valueOf(line));
            if (key == "polygon style")
                polystyleID = value;
            else if (key == "line style")
                linestyleID = value;
            else if (key == "point style")
                pointstyleID = value;
            else if (key == "text style")
                textstyleID = value;
            continue;
        }
        const std::string uid = os->Trim(line.substr(0, dot));
        // A uid the file cannot hold at the start of a line: it would read back as a section.
        if (!uid.empty() && uid[0] == '[') continue;
        const std::string property = os->Trim(line.substr(dot + 1));
        if (!current || uid != current->uid) current = append(uid, 0);
        if (property.starts_with("type="))
            current->obType = TstyleMan::ObjectCode(property.substr(5));
        else if (property.starts_with("id="))
            current->globalUid = storedGlobalId(property.substr(3));
        else {
            current->a->Add(property);
            noteKey(uid, keyOf(property));
        }
    }
    // Ids are drawn once every style is read, so that none repeats an id read later.
    const int given = giveGlobalIds();
    fitDefaultIds();
    // The set is what its file holds unless styles got ids the file lacks.
    changed = given > 0;
    fname = ini->filename();
    fnotIni = false;
}

void Tstylesetrec::readPictures(const TStringList* lines) {
    for (int i = 0; i < lines->Count(); ++i) {
        const std::string name = lines->Names(i);
        const std::string hex = lines->ValueFromIndex(i);
        if (hex.empty() || fBitmaps->IndexOf(name) >= 0) continue;
        TMemoryStream mem;
        std::string why;
        std::unique_ptr<TBitmap> bm;
        if (bytesFromHex(hex, mem, why)) bm = pictureFromStream(mem, why);
        if (!bm) {
            report("loadFromFile: the picture \"" + name + "\" is left out: " + why);
            continue;
        }
        fBitmaps->AddObject(name, bm.release());
    }
}

int Tstylesetrec::giveGlobalIds() {
    std::unordered_set<uint32_t> used;
    for (int i = 0; i < count(); ++i) used.insert(getrec(i)->globalUid);
    int given = 0;
    for (int i = 0; i < count(); ++i) {
        Tstylerec* r = getrec(i);
        if (r->globalUid != 0) continue;
        uint32_t id = drawGlobalId();
        while (used.contains(id)) id = drawGlobalId();
        used.insert(id);
        r->globalUid = id;
        ++given;
    }
    return given;
}

void Tstylesetrec::fitDefaultIds() {
    const std::pair<int, std::string*> defaults[] = {
        {6, &polystyleID}, {2, &linestyleID}, {1, &pointstyleID}, {20, &textstyleID}};
    for (const auto& [type, id] : defaults) {
        bool found = false;
        std::string first;
        bool hasFirst = false;
        for (int i = 0; i < count() && !found; ++i) {
            const Tstylerec* r = getrec(i);
            if (r->obType != type) continue;
            if (r->uid == *id) found = true;
            if (!hasFirst) {
                first = r->uid;
                hasFirst = true;
            }
        }
        if (!found && hasFirst) *id = first;
    }
}

void Tstylesetrec::noteKey(const std::string& uid, const std::string& key) {
    if (key.starts_with("data")) {
        const size_t dot = key.find('.');
        if (dot == std::string::npos) return;
        const std::string field = key.substr(dot + 1);
        if (customFields->IndexOf(field) < 0) customFields->Add(field);
    } else if (key == "caption.symbol.type") {
        if (fCapSymb->IndexOf(uid) < 0) fCapSymb->Add(uid);
    }
}

bool Tstylesetrec::savetofile(const std::string& filename) {
    const bool result = savetofile(filename, nullptr);
    if (result && filename == fname) changed = false;
    return result;
}

bool Tstylesetrec::savetofile(const std::string& filename, const TStrings* uidList) {
    if (filename.empty()) return false;
    TKXini ini(filename);
    savetofile(&ini, uidList);
    if (!ini.save()) {
        // The ini would try again when it is freed; the file stays as it was.
        ini.changed = false;
        report("savetofile: " + filename + " could not be written; it is left as it was");
        return false;
    }
    return true;
}

void Tstylesetrec::savetofile(TKXini* ini) {
    savetofile(ini, nullptr);
}

void Tstylesetrec::savetofile(TKXini* ini, const TStrings* uidList) {
    if (!ini) return;
    while (ini->sectionExists("styles")) ini->EraseSection("styles");
    ini->writestring("styles", "polygon style", polystyleID);
    TStringList* lines = ini->getOrCreateSection("styles");
    lines->BeginUpdate();
    lines->Add("line style=" + linestyleID);
    lines->Add("point style=" + pointstyleID);
    lines->Add("text style=" + textstyleID);
    const int n = count();
    for (int i = 0; i < n; ++i) {
        Tstylerec* r = getrec(i);
        if (uidList && uidList->IndexOf(r->uid) < 0) continue;
        if (styleman) styleman->setProgress(i * 0.8 / n);
        lines->Add(r->uid + ".type=" + TstyleMan::ObjectName(r->obType));
        if (r->globalUid == 0) r->globalUid = newGlobalId();
        lines->Add(r->uid + ".id=" + std::to_string(r->globalUid));
        for (int k = 0; k < r->a->Count(); ++k) lines->Add(r->uid + "." + r->a->Strings(k));
    }
    lines->EndUpdate();
    const int pictures = fBitmaps->Count();
    for (int i = 0; i < pictures; ++i) {
        if (styleman) styleman->setProgress(0.8 + i * 0.2 / pictures);
        TMemoryStream mem;
        auto* bm = static_cast<TBitmap*>(fBitmaps->Objects(i));
        if (bm && bm->SaveToStream(mem)) ini->writeBinaryStream("bitmaps", fBitmaps->Strings(i), &mem);
    }
    if (styleman) styleman->setProgress(0);
}

void Tstylesetrec::savetolist(TStrings* out) {
    if (!out) return;
    out->BeginUpdate();
    out->Clear();
    out->Add("[styles]");
    out->Add("polygon style=" + polystyleID);
    out->Add("line style=" + linestyleID);
    out->Add("point style=" + pointstyleID);
    out->Add("text style=" + textstyleID);
    for (int i = 0; i < count(); ++i) {
        const Tstylerec* r = getrec(i);
        out->Add(r->uid + ".type=" + TstyleMan::ObjectName(r->obType));
        if (r->obType == 17) out->Add(r->uid + ".id=" + std::to_string(r->globalUid));
        for (int k = 0; k < r->a->Count(); ++k) out->Add(r->uid + "." + r->a->Strings(k));
    }
    out->Add("");
    if (fBitmaps->Count() > 0) {
        out->Add("[bitmaps]");
        for (int i = 0; i < fBitmaps->Count(); ++i) {
            TMemoryStream mem;
            auto* bm = static_cast<TBitmap*>(fBitmaps->Objects(i));
            if (bm && bm->SaveToStream(mem)) out->Add(fBitmaps->Strings(i) + "=" + os->hexFromMem(&mem));
        }
        out->Add("");
    }
    out->EndUpdate();
    changed = false;
}

void Tstylesetrec::loaddefaults() {
    if (allowEmpty) return;
    const std::string def = defaultStyleFile();
    if (def.empty() || !FileExists(def)) return;
    floadingDefaults = true;
    loadFromFile(def);
    floadingDefaults = false;
}

void Tstylesetrec::reload() {
    forgetPictures();
    fCapSymb->Clear();
    customFields->Clear();
    if (!fname.empty()) loadFromFile(fname);
    changed = false;
}

void Tstylesetrec::clear() {
    resetDefaultIds();
    changed = false;
    reload();
}

void Tstylesetrec::assign(const Tstylesetrec* ssr) {
    if (!ssr || ssr == this) return;
    forgetPictures();
    list->Clear();
    fCapSymb->Clear();
    customFields->Clear();
    polystyleID = ssr->polystyleID;
    linestyleID = ssr->linestyleID;
    pointstyleID = ssr->pointstyleID;
    textstyleID = ssr->textstyleID;
    for (int i = 0; i < ssr->count(); ++i) {
        const Tstylerec* from = ssr->getrec(i);
        Tstylerec* to = append(from->uid, from->obType);
        to->assign(*from);
        // A copy of the whole set: based-on references by global id must find the same styles.
        to->globalUid = from->globalUid;
    }
    fCapSymb->Assign(*ssr->fCapSymb);
    customFields->Assign(*ssr->customFields);
    for (int i = 0; i < ssr->fBitmaps->Count(); ++i) {
        auto bm = std::make_unique<TBitmap>();
        bm->Assign(static_cast<TBitmap*>(ssr->fBitmaps->Objects(i)));
        fBitmaps->AddObject(ssr->fBitmaps->Strings(i), bm.release());
    }
    changed = true;
}

// ---- Tstylesetrec: styles ----

Tstylerec* Tstylesetrec::getrec(int index) const {
    if (index < 0 || index >= list->Count()) return nullptr;
    auto* r = static_cast<Tstylerec*>(list->Objects(index));
    r->uid = list->Strings(index);
    return r;
}

std::string Tstylesetrec::getname(int index) const {
    const Tstylerec* r = getrec(index);
    if (!r) return {};
    int u = 0;
    // A uid that is no number is a style's own key: the style has its name.
    if (os->StrToInt(r->uid, u) && u % 10000 == 0 && u <= 30000) {
        switch (u) {
        case 0:
            return os->wd("styles", "unclassified polygon");
        case 10000:
            return os->wd("styles", "unclassified line");
        case 20000:
            return os->wd("styles", "unclassified point");
        case 30000:
            return os->wd("styles", "unclassified text");
        default:
            return {};
        }
    }
    const std::string name = readS(r->a.get(), "name");
    return name.empty() ? std::to_string(index) : name;
}

void Tstylesetrec::setName(int index, const std::string& value) {
    if (Tstylerec* r = getrec(index)) os->WriteS(r->a.get(), "name", value);
}

int Tstylesetrec::IndexOf(int obtype, const std::string& name) const {
    for (int i = 0; i < count(); ++i) {
        const auto* r = static_cast<const Tstylerec*>(list->Objects(i));
        if ((obtype == 0 || r->obType == obtype) && readS(r->a.get(), "name") == name) return i;
    }
    return -1;
}

int Tstylesetrec::IndexOf(const std::string& name) const {
    return IndexOf(0, name);
}

int Tstylesetrec::IndexOf(uint32_t globalUID) const {
    if (globalUID <= 99999) return IndexOfUid(std::to_string(globalUID));
    for (int i = 0; i < count(); ++i)
        if (static_cast<const Tstylerec*>(list->Objects(i))->globalUid == globalUID) return i;
    return -1;
}

int Tstylesetrec::IndexOf(const Tstylerec* sr) const {
    if (!sr) return -1;
    for (int i = 0; i < count(); ++i)
        if (list->Objects(i) == sr) return i;
    return -1;
}

int Tstylesetrec::IndexOfUid(const std::string& uid) const {
    return list->IndexOf(uid);
}

bool Tstylesetrec::ContainsType(int obType) const {
    for (int i = 0; i < count(); ++i)
        if (static_cast<const Tstylerec*>(list->Objects(i))->obType == obType) return true;
    return false;
}

std::string Tstylesetrec::NextFreeName(int obType) {
    const int base = firstUid(obType);
    const std::string next = std::to_string(base + lastNew);
    if (IndexOfUid(next) < 0) {
        ++lastNew;
        return next;
    }
    int f = base + 1;
    while (IndexOfUid(std::to_string(f)) >= 0) ++f;
    lastNew = f - base + 1;
    return std::to_string(f);
}

uint32_t Tstylesetrec::newGlobalId() const {
    uint32_t id = drawGlobalId();
    while (IndexOf(id) >= 0) id = drawGlobalId();
    return id;
}

Tstylerec* Tstylesetrec::append(const std::string& uid, int obType) {
    auto r = std::make_unique<Tstylerec>(this);
    r->uid = uid;
    r->obType = obType;
    Tstylerec* result = r.get();
    list->AddObject(uid, r.release());
    return result;
}

Tstylerec* Tstylesetrec::add(int obtype) {
    return insert(count(), obtype);
}

Tstylerec* Tstylesetrec::insert(int index, int obType) {
    auto r = std::make_unique<Tstylerec>(this);
    r->obType = obType;
    r->uid = NextFreeName(obType);
    r->globalUid = newGlobalId();
    Tstylerec* result = r.get();
    list->InsertObject(std::clamp(index, 0, count()), result->uid, r.release());
    return result;
}

Tstylerec* Tstylesetrec::add(std::unique_ptr<Tstylerec> sr, bool overwriteIfExists) {
    return place(count(), std::move(sr), overwriteIfExists);
}

Tstylerec* Tstylesetrec::insert(int index, std::unique_ptr<Tstylerec> sr, bool overwriteIfExists) {
    return place(index, std::move(sr), overwriteIfExists);
}

Tstylerec* Tstylesetrec::place(int index, std::unique_ptr<Tstylerec> sr, bool overwriteIfExists) {
    if (!sr) return nullptr;
    sr->fssr = this;
    sr->onChange = [this](TObject* sender) { doChange(sender); };
    const std::string name = readS(sr->a.get(), "name");
    // Unnamed styles do not clash: a name is what tells styles apart in lists.
    const int existing = name.empty() ? -1 : IndexOf(sr->obType, name);
    if (existing >= 0) {
        if (overwriteIfExists) {
            std::unique_ptr<Tstylerec> old(static_cast<Tstylerec*>(list->Objects(existing)));
            sr->uid = list->Strings(existing);
            Tstylerec* result = sr.get();
            list->setObjects(existing, sr.release());
            return result;
        }
        std::string unique;
        for (int n = 1;; ++n) {
            unique = name + " (" + std::to_string(n) + ")";
            if (IndexOf(sr->obType, unique) < 0) break;
        }
        os->WriteS(sr->a.get(), "name", unique);
    }
    sr->uid = NextFreeName(sr->obType);
    Tstylerec* result = sr.get();
    list->InsertObject(std::clamp(index, 0, count()), result->uid, sr.release());
    return result;
}

void Tstylesetrec::Delete(int index) {
    if (index >= 0 && index < count()) list->Delete(index);
}

void Tstylesetrec::swap(int a, int b) {
    if (a < 0 || b < 0 || a >= count() || b >= count()) return;
    list->Exchange(a, b);
    changed = true;
}

void Tstylesetrec::swap(const Tstylerec* a, const Tstylerec* b) {
    const int i = IndexOf(a), j = IndexOf(b);
    if (i >= 0 && j >= 0) swap(i, j);
}

void Tstylesetrec::moveup(int index) {
    if (index >= 0 && index < count() - 1) list->Move(index, index + 1);
    changed = true;
}

void Tstylesetrec::movedown(int index) {
    if (index > 0 && index < count()) list->Move(index, index - 1);
    changed = true;
}

// ---- Tstylesetrec: default styles ----

std::string Tstylesetrec::defaultName(std::string& id, int obType, const std::string& firstUid,
                                      const char* word) {
    for (int i = 0; i < count(); ++i) {
        const Tstylerec* r = getrec(i);
        if (r->uid == id && r->obType == obType) return readS(r->a.get(), "name");
    }
    id = firstUid;
    return os->wd("styles", word);
}

std::string Tstylesetrec::polystyle() {
    return defaultName(polystyleID, 6, "0", "unclassified polygon");
}

std::string Tstylesetrec::linestyle() {
    return defaultName(linestyleID, 2, "10000", "unclassified line");
}

std::string Tstylesetrec::pointstyle() {
    return defaultName(pointstyleID, 1, "20000", "unclassified point");
}

std::string Tstylesetrec::textstyle() {
    return defaultName(textstyleID, 20, "30000", "unclassified text");
}

bool Tstylesetrec::sortDescending() const {
    const Tstylerec* r = getrec(IndexOfUid("options"));
    return r && yesNo(readS(r->a.get(), "descending"));
}

void Tstylesetrec::setSortDescending(bool value) {
    Tstylerec* r = getrec(IndexOfUid("options"));
    if (!r) r = append("options", 0);
    os->WriteS(r->a.get(), "descending", os->BoolAsStr(value));
}

// ---- Tstylesetrec: resolving styles ----

Tstyledef* Tstylesetrec::apply(int obtype, int index) {
    if (Tstylerec* r = getrec(index)) {
        apply(r, sd.get());
    } else {
        sd->clear();
        sd->obType = obtype;
        manager().setStyleDef(sd.get());
    }
    lastIndex = index;
    return sd.get();
}

Tstyledef* Tstylesetrec::apply(Tstylerec* sr) {
    return apply(sr, sd.get());
}

Tstyledef* Tstylesetrec::apply(Tstylerec* sr, Tstyledef* asd) {
    if (!sr || !asd) return asd;
    Tstylesetrec* set = sr->fssr ? sr->fssr : this;
    asd->clear();
    asd->ssr = set;
    asd->obType = sr->obType;
    asd->uid = sr->uid;
    asd->thisdef->Assign(*sr->a);
    asd->name = readS(sr->a.get(), "name");
    asd->basedon = readS(sr->a.get(), "based on");
    const int index = set->IndexOf(sr);
    if (index >= 0) {
        // The very style: a rebuild by name would find the first style of that name.
        const TNotifyEvent handler = asd->onChanged;
        const bool values = asd->storeValues, modified = asd->storeModifiedValues;
        asd->onChanged = nullptr;
        asd->storeValues = asd->storeModifiedValues = false;
        set->getStyleDef(asd, index, nullptr);
        asd->storeValues = values;
        asd->storeModifiedValues = modified;
        asd->onChanged = handler;
    } else {
        asd->refresh();
    }
    manager().setStyleDef(asd);
    return asd;
}

bool Tstylesetrec::update(const Tstyledef* source) {
    if (!source) return false;
    Tstylerec* r = getrec(IndexOfUid(source->uid));
    if (!r) return false;
    r->a->Assign(*source->thisdef);
    os->WriteS(r->a.get(), "based on", source->basedon);
    os->WriteS(r->a.get(), "name", source->name);
    return true;
}

bool Tstylesetrec::select(const bSet& obTypes, bool sortByType, bool sortByName, bool sortByCat,
                          bool includeHidden, const std::string& nameStartsWith, const std::string& IdStartsWith) {
    selection.clear();
    if (count() == 0) return false;
    const std::string nameFilter = utf8Lower(nameStartsWith);
    if (sortByType) {
        for (int type : {6, 2, 1, 20}) {
            if (!obTypes.test(static_cast<size_t>(type))) continue;
            bSet one;
            one.set(static_cast<size_t>(type));
            appendSelection(one, sortByName, sortByCat, includeHidden, nameFilter, IdStartsWith);
        }
    } else {
        appendSelection(obTypes, sortByName, sortByCat, includeHidden, nameFilter, IdStartsWith);
    }
    return !selection.empty();
}

namespace {

// A filter "*x" asks for texts holding x, any other for texts beginning with it; "" and "*" pass all.
bool passes(const std::string& text, const std::string& filter) {
    if (filter.empty() || filter == "*") return true;
    if (filter[0] == '*') return text.find(filter.substr(1)) != std::string::npos;
    return text.starts_with(filter);
}

} // namespace

void Tstylesetrec::appendSelection(const bSet& types, bool sortByName, bool sortByCat, bool includeHidden,
                                   const std::string& nameFilter, const std::string& idFilter) {
    const bool nameFiltered = !nameFilter.empty() && nameFilter != "*";
    TStringList keys;
    for (int i = 0; i < count(); ++i) {
        const Tstylerec* r = getrec(i);
        if (r->obType < 0 || r->obType > 255 || !types.test(static_cast<size_t>(r->obType))) continue;
        if (!includeHidden && os->IndexOfKey(r->a.get(), "hide in legends") >= 0 &&
            readS(r->a.get(), "hide in legends") != "no")
            continue;
        const std::string name = readS(r->a.get(), "name");
        if (!passes(utf8Lower(name), nameFilter) || !passes(r->uid, idFilter)) continue;
        if (!sortByName && !sortByCat) {
            selection.push_back(i);
            continue;
        }
        std::string key = sortByCat ? readS(r->a.get(), "category") + "." : std::string();
        if (sortByName || nameFiltered) key += name;
        keys.AddId(key, i);
    }
    keys.Sort();
    for (int k = 0; k < keys.Count(); ++k) selection.push_back(static_cast<int>(keys.Ids(k)));
}

bool Tstylesetrec::getStyleDef(Tstyledef* asd, int index, const TStrings* modifiers) {
    Tstylerec* r = getrec(index);
    if (!r || !asd) return false;
    // A second fill that comes back to a style being resolved, or a chain of them too long to be
    // meant, is left out.
    if (std::find(fresolving.begin(), fresolving.end(), r) != fresolving.end() ||
        static_cast<int>(fresolving.size()) >= maxResolveDepth)
        return false;
    // Taken first: the modifiers may be the definition's own, which clearing empties.
    TStringList mods;
    if (modifiers) mods.Assign(*modifiers);
    asd->clear();
    asd->ssr = this;
    asd->obType = r->obType;
    asd->uid = r->uid;
    asd->name = readS(r->a.get(), "name");
    asd->category = readS(r->a.get(), "category");

    TStringList& merged = *asd->thisdef;
    auto addMissing = [&merged](const TStringList& lines) {
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines.Strings(i);
            if (!line.empty() && merged.IndexOfName(keyOf(line)) < 0) merged.Add(line);
        }
    };
    if (modifiers) {
        merged.Assign(mods);
        addMissing(*r->a);
    } else {
        merged.Assign(*r->a);
    }
    asd->basedon = readS(r->a.get(), "based on");
    if (!asd->basedon.empty()) {
        std::vector<std::string> visited{r->uid};
        std::string ref = asd->basedon;
        // Each step follows a reference not seen before; the bound ends any walk the set's styles
        // cannot make.
        for (int steps = 0; steps <= count(); ++steps) {
            const Tstylerec* base = getrec(IndexOf(reference(ref)));
            if (!base) break;
            visited.push_back(ref);
            addMissing(*base->a);
            ref = readS(base->a.get(), "based on");
            if (ref.empty() || std::find(visited.begin(), visited.end(), ref) != visited.end()) break;
        }
    }

    fresolving.push_back(r);
    // A copy: the properties may start resolutions (a second fill) and record into the list.
    const std::vector<std::string> lines = [&merged] {
        std::vector<std::string> v;
        v.reserve(static_cast<size_t>(merged.Count()));
        for (int i = 0; i < merged.Count(); ++i) v.push_back(merged.Strings(i));
        return v;
    }();
    for (const std::string& line : lines) asd->setProperty(keyOf(line), valueOf(line));
    if (asd->obType == 6 && asd->Fill && !asd->Fill->secondfill.empty()) {
        const int second = IndexOfUid(asd->Fill->secondfill);
        if (second >= 0) {
            if (!asd->Fill->secondSD) asd->Fill->secondSD = std::make_unique<Tstyledef>();
            getStyleDef(asd->Fill->secondSD.get(), second, nullptr);
        }
    }
    fresolving.pop_back();

    if (asd->obType == 1 && asd->Symbol && asd->Symbol->symb && asd->Symbol->symb->uid == 18) {
        const int picture = fBitmaps->IndexOf(asd->Symbol->symb->fname);
        if (picture >= 0) asd->Symbol->bm = static_cast<TBitmap*>(fBitmaps->Objects(picture));
    }
    return true;
}

bool Tstylesetrec::getStyleDef(Tstyledef* asd, int obtype, const std::string& name, const TStrings* modifiers) {
    const int index = IndexOf(obtype, name);
    return index >= 0 && getStyleDef(asd, index, modifiers);
}

bool Tstylesetrec::getStyleDef(Tstyledef* asd, int obtype, const std::string& name) {
    return getStyleDef(asd, obtype, name, static_cast<const TStrings*>(nullptr));
}

bool Tstylesetrec::getStyleDef(Tstyledef* asd, int obtype, const std::string& name, bool allowNew) {
    const int index = IndexOf(obtype, name);
    if (index >= 0) return getStyleDef(asd, index, nullptr);
    if (!allowNew || !asd) return false;
    asd->clear();
    asd->ssr = this;
    asd->obType = obtype;
    asd->name = name;
    return true;
}

// ---- Tstylesetrec: editing through dotted keys ----

void Tstylesetrec::setProperty(const std::string& key, const std::string& value) {
    const size_t dot = key.find('.');
    const std::string uid = os->Trim(key.substr(0, dot));
    const std::string property = dot == std::string::npos ? std::string() : os->Trim(key.substr(dot + 1));
    int index = IndexOfUid(uid);
    if (index < 0 && !os->IsNumeric(uid)) {
        // A range "<type word>[,from[,to]]". Only the four words act: any other uid the set lacks is
        // a style that is not there, not every polygon.
        std::string rest = uid;
        const std::string word = os->Trim(os->GetnextEx(rest, U','));
        const int type = TstyleMan::ObjectCode(word);
        if (word != "point" && word != "line" && word != "polygon" && word != "text") return;
        const std::string fromText = os->GetnextEx(rest, U',');
        const int from = firstUid(type) + (fromText.empty() ? 0 : os->StrToInt(fromText) % 10000);
        const int to = firstUid(type) + (rest.empty() ? 9999 : os->StrToInt(os->Trim(rest)) % 10000);
        // The uids as they stand now, so that deleting (an empty property key) reaches them all.
        std::vector<std::string> uids;
        for (int i = 0; i < count(); ++i) {
            int u = 0;
            const std::string& text = list->Strings(i);
            if (os->StrToInt(text, u) && u >= from && u <= to) uids.push_back(text);
        }
        for (const std::string& u : uids) setProperty(property.empty() ? u : u + "." + property, value);
        return;
    }
    if (index < 0) {
        int u = 0;
        os->StrToInt(uid, u);
        int type = 6;
        switch (u / 10000) {
        case 1:
            type = 2;
            break;
        case 2:
            type = 1;
            break;
        case 3:
            type = 20;
            break;
        case 4:
            type = 17;
            break;
        default:
            break;
        }
        append(uid, type);
        index = count() - 1;
    }
    Tstylerec* r = getrec(index);
    if (property == "type") {
        r->obType = TstyleMan::ObjectCode(value);
        changed = true;
        return;
    }
    if (property.empty()) {
        Delete(index);
        return;
    }
    if (value.empty())
        os->clearKey(r->a.get(), property);
    else
        os->WriteS(r->a.get(), property, value);
    noteKey(uid, property);
}
