// kxdata: turns the raw material that tools/data/export.js extracts from the npm packages into the
// world clock's data files:
//   tz.bin         the zone grid (16-bit zone numbers, 3600 x 1800 cells of a tenth of a degree)
//   places.db      table places (groups of cities, one group per country and Windows zone) and
//                  table timezones (the zones of the grid: number, name and Windows zone key)
//   zones.db       table timezones (the Windows zone key of each group code of places)
//   words.db       tables languages and words (day and month names in other languages)
//   locations.txt  a first settings file with a few well-known cities
// Every zone is mapped to its Windows key name through the platform's zone table, and only keys
// that the calendar manager knows are written; where the table's key does not keep the zone's
// clock, that of a zone keeping the same time that does is taken.
//
// usage: kxdata [--force] <work folder> <output folder>
#include "r_LiteIni.h"
#include "r_date.h"
#include "registry.h"
#include "sysutils.h"
#include "tn_SunSettings.h"
#include "tn_sqlite.h"
#include "unicode.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int gridCols = 3600;
constexpr int gridRows = 1800;
constexpr uint16_t noZone = 0xFFFF;

int failures = 0;

void fail(const std::string& s) {
    std::fprintf(stderr, "kxdata: %s\n", s.c_str());
    ++failures;
}

std::string num(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A whole field as a number ('.' for decimals); false when it is not one.
bool number(const std::string& field, double& v) {
    const char* end = field.data() + field.size();
    const auto r = std::from_chars(field.data(), end, v);
    return r.ec == std::errc() && r.ptr == end;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, sep)) out.push_back(cell);
    return out;
}

std::vector<std::string> readLines(const std::string& name) {
    std::vector<std::string> out;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    if (out.empty()) fail("nothing read from " + name);
    return out;
}

bool knownZone(const std::string& windowsName) {
    return !windowsName.empty() && dateman->TimeZones()->IndexOf(windowsName) >= 0;
}

// Zone ids and the ids that keep the same time (tztwins.tsv), for zones that the zone table
// does not name.
std::map<std::string, std::vector<std::string>> twins;

void readTwins(const std::string& work) {
    for (const std::string& line : readLines(work + "tztwins.tsv")) {
        const std::vector<std::string> f = split(line, '\t');
        if (!f.empty()) twins[f[0]] = f.size() > 1 ? split(f[1], ' ') : std::vector<std::string>{};
    }
}

// The years over which a zone's Windows zone must keep its clock.
constexpr int firstYear = 2025;
constexpr int lastYear = 2027;

// How many times the Windows zone, through the calendar manager, misses the clock of the tz
// database zone at noon UTC of every day of the years and two hours either side of each of the
// zone's changes; counted up to limit. The locale data's table names a zone's Windows zone by
// place, and a place's clock can change after the table was made (Kyrgyzstan and Urumqi kept +6
// when Almaty, the table's Central Asia zone, went to +5; Mazatlán kept -7 when Chihuahua went
// to -6): such a Windows zone shows the wrong time there all year.
int misses(const std::string& iana, const std::string& windows, int limit) {
    static std::map<std::string, std::vector<std::pair<TDateTime, int>>> clocks; // UTC, offset
    auto it = clocks.find(iana);
    if (it == clocks.end()) {
        std::vector<std::pair<TDateTime, int>> clock;
        const QTimeZone zone(QByteArray::fromStdString(iana));
        if (zone.isValid()) {
            const QDateTime from(QDate(firstYear, 1, 1), QTime(12, 0), QTimeZone::utc());
            const QDateTime to(QDate(lastYear + 1, 1, 1), QTime(0, 0), QTimeZone::utc());
            std::vector<QDateTime> instants;
            for (QDateTime t = from; t < to; t = t.addDays(1)) instants.push_back(t);
            for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
                instants.push_back(change.atUtc.addSecs(-7200));
                instants.push_back(change.atUtc.addSecs(7200));
            }
            for (const QDateTime& t : instants)
                clock.emplace_back(25569.0 + static_cast<double>(t.toSecsSinceEpoch()) / 86400.0,
                                   zone.offsetFromUtc(t));
        }
        it = clocks.emplace(iana, std::move(clock)).first;
    }
    if (it->second.empty()) return limit; // a zone this Qt does not know: nothing to compare
    int n = 0;
    for (const auto& [gmt, offset] : it->second) {
        const TDateTime local = dateman->localtimeFromName(windows, gmt);
        if (std::llround((local - gmt) * 86400.0) != offset && ++n >= limit) break;
    }
    return n;
}

// The Windows zone of a zone id, of those the calendar manager knows: the one the locale data's
// table names, unless the Windows zone of a zone that keeps the same time (tztwins.tsv) keeps
// the zone's clock better; empty when there is none. The table's zone stays where no other does
// better: a yearly rule may miss some changes of a zone (Morocco's Ramadan), and so would any
// other zone's.
std::string windowsZone(const std::string& iana) {
    std::vector<std::string> candidates;
    auto add = [&](const std::string& id) {
        const std::string w = WindowsZoneOfIana(id);
        if (knownZone(w) && std::find(candidates.begin(), candidates.end(), w) == candidates.end())
            candidates.push_back(w);
    };
    add(iana);
    if (const auto it = twins.find(iana); it != twins.end())
        for (const std::string& twin : it->second) add(twin);
    if (candidates.empty()) return {};
    std::string best = candidates.front();
    int fewest = misses(iana, best, INT_MAX);
    for (size_t i = 1; i < candidates.size() && fewest > 0; ++i)
        if (const int n = misses(iana, candidates[i], fewest); n < fewest) {
            fewest = n;
            best = candidates[i];
        }
    if (best != candidates.front()) {
        static std::set<std::string> told;
        if (told.insert(iana).second)
            std::fprintf(stderr, "kxdata: zone %s keeps the time of %s, not of %s\n", iana.c_str(),
                         best.c_str(), candidates.front().c_str());
    }
    return best;
}

// A database is made under a temporary name and takes its real name only when complete.
class TdbFile {
  public:
    explicit TdbFile(const std::string& target) : target(target), part(target + ".part") {
        fs::remove(part);
        db.setDatabase(part);
        if (!db.valid()) fail("cannot create " + part);
        db.onError = [this](TObject*) { fail(db.errorText); };
        db.beginUpdate();
    }
    void exec(const std::string& sql) {
        if (!db.ExecSQL(sql)) fail("failed: " + sql);
    }
    void commit() {
        db.endUpdate();
        db.setDatabase("");
        if (failures == 0) fs::rename(part, target);
    }
    TliteDb2 db;

  private:
    std::string target;
    std::string part;
};

std::string sq(const std::string& s) {
    return tn_sqlite::q->q(s);
}

// ---- zone grid and the zones of the grid ----

void makeGrid(const std::string& work, const std::string& out, TdbFile& places) {
    const std::vector<std::string> names = readLines(work + "tznames.txt");
    // Grid numbers of the work file (line numbers of tznames) to the zone numbers written.
    std::vector<uint16_t> idOf(names.size() + 1, noZone);
    places.exec("CREATE TABLE timezones (id INTEGER, name TEXT, tz TEXT)");
    int id = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string win = windowsZone(names[i]);
        if (win.empty()) {
            std::fprintf(stderr, "kxdata: zone %s has no Windows zone; its cells are left empty\n",
                         names[i].c_str());
            continue;
        }
        idOf[i + 1] = static_cast<uint16_t>(++id);
        std::string display = names[i];
        std::replace(display.begin(), display.end(), '_', ' ');
        places.exec("INSERT INTO timezones VALUES (" + std::to_string(id) + "," + sq(display) + "," +
                    sq(win) + ")");
    }

    std::string cells;
    if (!ReadFileBytes(work + "tzgrid.bin", cells) || cells.size() != size_t(gridCols) * gridRows * 2) {
        fail("tzgrid.bin is missing or not " + std::to_string(gridCols) + " x " + std::to_string(gridRows));
        return;
    }
    std::string file(8 + cells.size(), '\0');
    auto put16 = [&file](size_t at, uint16_t v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    put16(0, 16);
    put16(2, gridCols);
    put16(4, gridRows);
    put16(6, 0);
    for (size_t c = 0; c < cells.size() / 2; ++c) {
        const unsigned g =
            static_cast<unsigned char>(cells[2 * c]) | static_cast<unsigned char>(cells[2 * c + 1]) << 8;
        put16(8 + 2 * c, g < idOf.size() ? idOf[g] : noZone);
    }
    if (!WriteFileBytes(out + "tz.bin.part", file)) fail("cannot write " + out + "tz.bin");
    if (failures == 0) fs::rename(out + "tz.bin.part", out + "tz.bin");
}

// ---- places and the zones of their groups ----

struct TsourceCity {
    std::string country, iso, province, name, win;
    double lat = 0, lon = 0;
    double pop = 0;
};

struct Tgroup {
    std::string code, name, win;
    std::vector<TsourceCity> cities;
};

void makePlaces(const std::string& work, TdbFile& places, TdbFile& zones) {
    std::map<std::pair<std::string, std::string>, std::vector<TsourceCity>> byZone; // (country, zone)
    int skipped = 0;
    for (const std::string& line : readLines(work + "cities.tsv")) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() < 8) continue;
        TsourceCity c{f[0], f[1], f[2], f[3], windowsZone(f[7])};
        if (!number(f[4], c.lat) || !number(f[5], c.lon) || !number(f[6], c.pop)) {
            fail("cities.tsv: a line whose latitude, longitude or population is not a number: " + line);
            continue;
        }
        if (c.country.empty() || c.name.empty() || c.win.empty()) {
            ++skipped;
            continue;
        }
        byZone[{c.country, c.win}].push_back(std::move(c));
    }
    if (skipped) std::fprintf(stderr, "kxdata: %d cities without a known Windows zone left out\n", skipped);

    // A country with several zones: the group of its largest city keeps the country's name, the
    // others add their zone's.
    std::map<std::string, int> zonesOfCountry;
    std::map<std::string, std::pair<double, std::string>> mainZone; // country -> (population, zone)
    for (const auto& [key, list] : byZone) {
        ++zonesOfCountry[key.first];
        for (const TsourceCity& c : list) {
            auto& best = mainZone[key.first];
            if (c.pop > best.first || best.second.empty()) best = {c.pop, key.second};
        }
    }
    std::vector<Tgroup> groups;
    for (auto& [key, list] : byZone) {
        Tgroup g;
        g.win = key.second;
        g.name = mainZone[key.first].second == key.second ? key.first : key.first + " – " + key.second;
        g.cities = std::move(list);
        groups.push_back(std::move(g));
    }
    auto before = [](const std::string& a, const std::string& b) { return utf8CompareText(a, b) < 0; };
    std::sort(groups.begin(), groups.end(),
              [&](const Tgroup& a, const Tgroup& b) { return before(a.name, b.name); });

    // Codes: the country's ISO letters, numbered when the country has several zones.
    std::map<std::string, int> used;
    std::set<std::string> codes;
    for (Tgroup& g : groups) {
        std::string iso;
        for (char ch : g.cities.front().iso)
            if (std::isalnum(static_cast<unsigned char>(ch))) iso += static_cast<char>(std::toupper(ch));
        if (iso.empty()) iso = "ZZ";
        const std::string country = g.cities.front().country;
        g.code = zonesOfCountry[country] > 1 ? iso + std::to_string(++used[country]) : iso;
        while (codes.count(g.code)) g.code += "X";
        codes.insert(g.code);
    }

    places.exec("CREATE TABLE places (code TEXT, name TEXT, lon DOUBLE, lat DOUBLE)");
    zones.exec("CREATE TABLE timezones (code TEXT, tz TEXT)");
    size_t rows = 0;
    for (Tgroup& g : groups) {
        std::sort(g.cities.begin(), g.cities.end(), [&](const TsourceCity& a, const TsourceCity& b) {
            const int c = utf8CompareText(a.name, b.name);
            return c != 0 ? c < 0 : a.pop > b.pop;
        });
        const TsourceCity* largest = &g.cities.front();
        for (const TsourceCity& c : g.cities)
            if (c.pop > largest->pop) largest = &c;
        auto row = [&](const std::string& name, const TsourceCity& at) {
            places.exec("INSERT INTO places VALUES (" + sq(g.code) + "," + sq(name) + "," + num(at.lon) +
                        "," + num(at.lat) + ")");
            ++rows;
        };
        row(g.name, *largest);
        for (size_t i = 0; i < g.cities.size(); ++i) {
            const TsourceCity& c = g.cities[i];
            const bool twin = (i > 0 && g.cities[i - 1].name == c.name) ||
                              (i + 1 < g.cities.size() && g.cities[i + 1].name == c.name);
            row(twin && !c.province.empty() && c.province != c.name ? c.name + ", " + c.province : c.name, c);
        }
        zones.exec("INSERT INTO timezones VALUES (" + sq(g.code) + "," + sq(g.win) + ")");
    }
    std::printf("places: %zu groups, %zu rows\n", groups.size(), rows);
}

// ---- day and month names ----

// The languages of words.db, with their locale names. The month names are the ones used inside a
// date ("5 January"), as the date line shows them; where that form is only a number (Japanese,
// Chinese, Korean) the number form is what the locale writes.
const std::pair<const char*, const char*> wordLanguages[] = {
    {"Arabic", "ar"},  {"Catalan", "ca"},    {"Chinese", "zh"},  {"Croatian", "hr"},  {"Czech", "cs"},
    {"Danish", "da"},  {"Dutch", "nl"},      {"Finnish", "fi"},  {"French", "fr"},    {"German", "de"},
    {"Greek", "el"},   {"Hebrew", "he"},     {"Hindi", "hi"},    {"Hungarian", "hu"}, {"Indonesian", "id"},
    {"Irish", "ga"},   {"Italian", "it"},    {"Japanese", "ja"}, {"Korean", "ko"},    {"Norwegian", "nb"},
    {"Polish", "pl"},  {"Portuguese", "pt"}, {"Romanian", "ro"}, {"Russian", "ru"},   {"Spanish", "es"},
    {"Swedish", "sv"}, {"Thai", "th"},       {"Turkish", "tr"},  {"Ukrainian", "uk"}, {"Vietnamese", "vi"},
    {"Welsh", "cy"},
};

void makeWords(TdbFile& words) {
    dateman->inEnglish = true;
    std::vector<std::string> english;
    for (int i = 0; i < 7; ++i) english.push_back(dateman->DayName(i));
    for (int i = 0; i < 12; ++i) english.push_back(dateman->MonthName(i));
    words.exec("CREATE TABLE languages (name TEXT)");
    words.exec("CREATE TABLE words (language TEXT, english TEXT, word TEXT)");
    int languages = 0;
    for (const auto& [name, tag] : wordLanguages) {
        const QLocale locale(QString::fromLatin1(tag));
        if (locale.language() == QLocale::C) {
            std::fprintf(stderr, "no calendar names for %s (%s) in Qt's locale data; left out\n", name, tag);
            continue;
        }
        std::vector<std::string> local;
        for (int d = 1; d <= 7; ++d) // Monday first, as the calendar's names
            local.push_back(locale.dayName(d, QLocale::LongFormat).toStdString());
        for (int m = 1; m <= 12; ++m) local.push_back(locale.monthName(m, QLocale::LongFormat).toStdString());
        words.exec("INSERT INTO languages VALUES (" + sq(name) + ")");
        ++languages;
        for (size_t i = 0; i < english.size(); ++i) {
            words.exec("INSERT INTO words VALUES (" + sq(name) + "," + sq(english[i]) + "," + sq(local[i]) +
                       ")");
            // The calendar's old spelling of Thursday, so that either form finds its word.
            if (english[i] == "Thursday" || english[i] == "Thurday")
                words.exec("INSERT INTO words VALUES (" + sq(name) + "," +
                           sq(english[i] == "Thursday" ? "Thurday" : "Thursday") + "," + sq(local[i]) + ")");
        }
    }
    std::printf("words: %d languages\n", languages);
}

// ---- the first settings file ----

void makeLocations(const std::string& out) {
    struct Place {
        const char* name;
        const char* zone;
        double lat, lon;
    };
    const Place places[] = {
        {"London", "GMT Standard Time", 51.507222, -0.1275},
        {"New York", "Eastern Standard Time", 40.712778, -74.006},
        {"Rio de Janeiro", "E. South America Standard Time", -22.911, -43.2094},
        {"New Delhi", "India Standard Time", 28.613889, 77.208889},
        {"Tokyo", "Tokyo Standard Time", 35.689722, 139.692222},
        {"Sydney", "AUS Eastern Standard Time", -33.868333, 151.209444},
    };
    TiniLite ini("");
    ini.writeString("settings", "show locations", "yes");
    ini.writeString("settings", "show dates", "yes");
    ini.writeString("settings", "show clock", "yes");
    ini.writeFloatUK("settings", "label magnify", 1);
    Tcities list;
    for (const Place& p : places) {
        if (!knownZone(p.zone)) fail(std::string("unknown zone ") + p.zone);
        Tcity* c = list.getItem(list.add(p.name));
        c->tzIndex = zoneIndexOf(p.zone);
        c->lat = p.lat;
        c->Long = p.lon;
        c->hjustify = hjCentre;
        c->vjustify = vjCentre;
    }
    list.saveToIni(&ini);
    if (failures == 0 && !ini.saveToFile(out + "locations.txt"))
        fail("cannot write " + out + "locations.txt");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool force = !args.empty() && args.front() == "--force";
    if (force) args.erase(args.begin());
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kxdata [--force] <work folder> <output folder>\n");
        return 2;
    }
    const std::string work = IncludeTrailingPathDelimiter(args[0]);
    const std::string out = IncludeTrailingPathDelimiter(args[1]);
    fs::create_directories(out);
    auto wanted = [&](const char* name) { return force || !fs::exists(out + name); };

    r_date_initialization();
    tn_sqlite::tn_sqlite_initialization();
    getDateman();
    {
        TliteDb2 probe;
        if (!tn_sqlite::q->loaded()) {
            std::fprintf(stderr, "kxdata: the SQLite library %s cannot be loaded\n",
                         tn_sqlite::q->dllname.c_str());
            return 1;
        }
    }
    readTwins(work);
    if (wanted("tz.bin") || wanted("places.db") || wanted("zones.db")) {
        TdbFile places(out + "places.db");
        TdbFile zones(out + "zones.db");
        makeGrid(work, out, places);
        makePlaces(work, places, zones);
        places.commit();
        zones.commit();
    }
    if (wanted("words.db")) {
        TdbFile words(out + "words.db");
        makeWords(words);
        words.commit();
    }
    if (wanted("locations.txt")) makeLocations(out);
    tn_sqlite::tn_sqlite_finalization();
    r_date_finalization();
    return failures == 0 ? 0 : 1;
}
