// The register of open style sets and the style macro.
#include "r_style_internal.h"

#include "sysutils.h"
#include "unicode.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace r_style_internal;

namespace {

bool sameWord(const std::string& a, const char* b) {
    return utf8Lower(a) == b;
}

// A style-set file begins each line of a style with "<uid>.": a uid that begins with "[" would
// read back as a section, which takes the lines after it out of the styles.
bool fileCanHold(const std::string& uid) {
    return !uid.starts_with('[');
}

// A uid as the set's list compares it (case folded, character by character).
std::u32string uidKey(const std::string& uid) {
    std::u32string key;
    for (size_t i = 0; i < uid.size();) key += unicodeFold(utf8Next(uid, i));
    return key;
}

// The styles of a set by uid, each uid's first as the list's own lookup finds it: a look through
// the whole list for every line made a macro over all the styles of a set take the square of its
// size (30,000 styles took minutes).
class TuidTable {
  public:
    explicit TuidTable(Tstylesetrec& set) : fset(set) {
        for (int i = set.count() - 1; i >= 0; --i) {
            std::u32string key = uidKey(set.getrec(i)->uid);
            if (fby.contains(key)) frepeated.insert(key);
            fby[std::move(key)] = set.getrec(i);
        }
    }
    [[nodiscard]] Tstylerec* find(const std::string& uid) const {
        const auto it = fby.find(uidKey(uid));
        return it == fby.end() ? nullptr : it->second;
    }
    Tstylerec* append(const std::string& uid) {
        Tstylerec* r = fset.append(uid, 0);
        fby.emplace(uidKey(uid), r);
        return r;
    }
    void erase(const std::string& uid) {
        const Tstylerec* r = find(uid);
        if (!r) return;
        const std::u32string key = uidKey(uid);
        fby.erase(key);
        fset.Delete(fset.IndexOf(r));
        // A later style of the same uid is found now (only a set read with repeated uids has one).
        if (!frepeated.contains(key)) return;
        for (int i = 0; i < fset.count(); ++i)
            if (uidKey(fset.getrec(i)->uid) == key) {
                fby.emplace(key, fset.getrec(i));
                break;
            }
    }

  private:
    Tstylesetrec& fset;
    std::unordered_map<std::u32string, Tstylerec*> fby;
    std::unordered_set<std::u32string> frepeated;
};

} // namespace

// ---- TstyleSetMan ----

TstyleSetMan::TstyleSetMan() : list(std::make_unique<TStringList>()) {}

TstyleSetMan::~TstyleSetMan() {
    close();
}

void TstyleSetMan::doCreate(Tstylesetrec* set, const std::string& filename) {
    if (set && !filename.empty()) list->AddObject(filename, set);
}

void TstyleSetMan::doDestroy(const Tstylesetrec* set) {
    for (int i = 0; i < list->Count(); ++i)
        if (list->Objects(i) == set) {
            list->Delete(i);
            return;
        }
}

void TstyleSetMan::Update(const std::string& filename) {
    // The sets of the file as they stand now: reading one registers nothing, but stays safe if it did.
    std::vector<Tstylesetrec*> sets;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Strings(i) == filename) sets.push_back(static_cast<Tstylesetrec*>(list->Objects(i)));
    for (Tstylesetrec* set : sets) set->reload();
}

void TstyleSetMan::close() {
    if (!ini) {
        ssr = nullptr;
        return;
    }
    if (ownSet) {
        ownSet->savetofile(ini.get());
        // The ini holds the set now; the set must not write the file a second time when freed.
        ownSet->changed = false;
    }
    ownSet.reset();
    ssr = nullptr;
    const std::string name = ini->filename();
    if (ini->changed && !ini->save()) {
        ini->changed = false;
        seterr("close: the style file " + name + " could not be written; it is left as it was");
        log(err());
    }
    ini.reset();
    Update(name);
}

void TstyleSetMan::Macro(int code, const TStrings* lines) {
    if (code != 192 || !lines || !os) return;
    if (!ssr) {
        const std::string file = os->ReadS(lines, "filename", "");
        if (!file.empty() && FileExists(file)) {
            auto opened = std::make_unique<TKXini>(file);
            if (!opened->valid && FileSizeByName(file) > 0) {
                // The macro would put the default styles in the place of what the file holds.
                seterr("Macro: " + file + " is no style-set file; it is left as it is");
                log(err());
                return;
            }
            ini = std::move(opened);
            ownSet = std::make_unique<Tstylesetrec>(ini.get());
            ssr = ownSet.get();
        } else {
            ssr = defaultSSR;
        }
        if (!ssr) return;
    }
    // A style whose uid the file cannot hold is not made: the line is left out, and said.
    const auto refuse = [this](const std::string& uid, int line) {
        seterr("Macro: line " + std::to_string(line + 1) + ": the uid \"" + uid +
               "\" begins with [, which a style-set file cannot hold; the line is left out");
        log(err());
    };
    TuidTable styles(*ssr);
    for (int i = 0; i < lines->Count(); ++i) {
        std::string value = lines->Strings(i);
        const std::string key = os->GetnextEx(value, U'=');
        std::erase(value, '"');
        const size_t dot = key.find('.');
        if (dot != std::string::npos) {
            const std::string uid = os->Trim(key.substr(0, dot));
            const std::string property = os->Trim(key.substr(dot + 1));
            if (!fileCanHold(uid)) {
                refuse(uid, i);
                continue;
            }
            Tstylerec* r = styles.find(uid);
            if (!r) r = styles.append(uid);
            if (property == "id" || property == "command" || property == "filename") continue;
            if (property == "type") {
                r->obType = TstyleMan::ObjectCode(value);
                ssr->changed = true;
            } else if (value == "default") {
                os->clearKey(r->a.get(), property);
            } else {
                os->WriteS(r->a.get(), property, value);
                ssr->noteKey(uid, property);
            }
            continue;
        }
        if (sameWord(key, "command") || sameWord(key, "filename")) continue;
        if (value == "delete") {
            styles.erase(key);
            continue;
        }
        const Tstylerec* source = styles.find(value);
        if (!source) continue;
        if (!fileCanHold(key)) {
            refuse(key, i);
            continue;
        }
        Tstylerec* target = styles.find(key);
        if (!target) target = styles.append(key);
        target->assign(*source);
        ssr->changed = true;
    }
    if (ini) close();
}
