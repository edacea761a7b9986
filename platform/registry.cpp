/*
 * Answers registry calls from trees of nodes in memory instead of a system registry. The machine
 * tree is built once, on first use, with time-zone keys derived from locale data, the tz database
 * and Qt; the user tree holds the screen's DPI and the values kept in a text file. TRegistry walks
 * from a root to a node and then reads from that node, so a key must be opened before its values
 * are read. A write needs a key opened for writing under the user root: it changes the text file
 * first and then loads the file into the tree again. userStoreLock is held during that loading and
 * during changes to the user tree.
 */
#include "registry.h"

#include "sysutils.h"
#include "unicode.h"
#include "winapi.h"
#include "wintime.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// One key with its subkeys and values. The children are held by pointer so that a node keeps its
// address when the vector grows; TRegistry holds such addresses as its open key.
struct TRegNode {
    struct Value {
        bool binary = false;
        std::string data;
        bool integer = false; // four bytes, little-endian
    };
    std::string name;
    std::vector<std::unique_ptr<TRegNode>> children;
    std::map<std::string, Value> values; // by lower-cased name
    // The values the user's programs wrote (kept in the user's file), by lower-cased name; they
    // come before the built values of the same name.
    std::map<std::string, Value> stored;

    // The result points into a map: one taken from stored lasts only until the next clearStored.
    const Value* value(const std::string& n) const {
        const std::string key = LowerCase(n);
        if (const auto it = stored.find(key); it != stored.end()) return &it->second;
        if (const auto it = values.find(key); it != values.end()) return &it->second;
        return nullptr;
    }

    const TRegNode* child(const std::string& n) const {
        for (const auto& c : children)
            if (SameText(c->name, n)) return c.get();
        return nullptr;
    }
    // A child that matches without regard to case is reused and keeps the spelling it was first
    // made with.
    TRegNode* make(const std::string& n) {
        for (auto& c : children)
            if (SameText(c->name, n)) return c.get();
        children.push_back(std::make_unique<TRegNode>());
        children.back()->name = n;
        return children.back().get();
    }
    TRegNode* makePath(const std::string& path) {
        TRegNode* node = this;
        size_t start = 0;
        // Empty pieces are skipped, so "\A\\B" and "A\B" reach the same node and an empty path
        // gives this one. For "A\B" the start goes 0, 2, 4, and 4 is past the size of 3, which
        // ends the loop.
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) node = node->make(path.substr(start, end - start));
            start = end + 1;
        }
        return node;
    }
    void setString(const std::string& n, const std::string& v) { values[LowerCase(n)] = Value{false, v}; }
    void setBinary(const std::string& n, const std::string& v) { values[LowerCase(n)] = Value{true, v}; }
    // An integer is marked binary as well, so that ReadString gives an empty text for it; the
    // integer mark is what ReadInteger asks for.
    void setInteger(const std::string& n, int32_t v) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &v, 4);
        values[LowerCase(n)] = Value{true, bytes, true};
    }
};

namespace {
const char* const timeZonesKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
const char* const currentZoneKey = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

std::string zoneinfoDir() {
    const std::string dir = GetEnvironmentVariable("TZDIR");
    return dir.empty() ? std::string("/usr/share/zoneinfo") : dir;
}

// ---- the Windows zone names and the tz database ----
struct TWinZone {
    std::string name;
    std::string comment;              // the locale data's description, as "(UTC+01:00) Amsterdam, Berlin"
    std::string defaultIana;          // the zone of territory "001"
    std::vector<std::string> ianaIds; // every zone mapped to it
};

// The tables that tie the two kinds of zone names together. toWindows is keyed by canonical ids,
// so a lookup has to put its id through canonical as well.
struct TZoneData {
    std::vector<TWinZone> zones;                  // sorted by name without regard to case
    std::map<std::string, std::string> links;     // alias -> target
    std::map<std::string, std::string> toWindows; // canonical zone id -> Windows name
    std::string canonical(const std::string& id) const {
        std::string cur = id;
        // A link may lead to another link. The limit of eight steps ends the walk if links form a
        // ring; an id without a link comes back as it is.
        for (int step = 0; step < 8; ++step) {
            auto it = links.find(cur);
            if (it == links.end()) break;
            cur = it->second;
        }
        return cur;
    }
};

std::vector<std::string> splitBlanks(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void readCldr(std::vector<TWinZone>& zones) {
    static const char* const candidates[] = {"/usr/share/unicode/cldr/common/supplemental/windowsZones.xml",
                                             "/usr/share/unicode-cldr/common/supplemental/windowsZones.xml"};
    // The first file that yields a zone is used and the rest are not opened. An XML error ends the
    // loop too, since atEnd is then true, and the zones read up to there stay.
    for (const char* path : candidates) {
        QFile f(QString::fromUtf8(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&f);
        std::string comment;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isComment()) {
                // The description stands in a comment before the elements of its zone, so the last
                // one seen is kept and given to a zone when its name first turns up.
                comment = Trim(xml.text().toString().toStdString());
            } else if (xml.isStartElement() && xml.name() == QLatin1String("mapZone")) {
                const auto attrs = xml.attributes();
                const std::string name = attrs.value(QLatin1String("other")).toString().toStdString();
                const std::string territory =
                    attrs.value(QLatin1String("territory")).toString().toStdString();
                const std::string type = attrs.value(QLatin1String("type")).toString().toStdString();
                if (name.empty()) continue;
                auto it = std::find_if(zones.begin(), zones.end(),
                                       [&](const TWinZone& z) { return z.name == name; });
                if (it == zones.end()) {
                    zones.push_back(TWinZone{name, comment, {}, {}});
                    it = zones.end() - 1;
                }
                // One element may list several ids, separated by blanks. They are all kept, and
                // the first one of territory "001" becomes the default.
                const auto ids = splitBlanks(type);
                if (territory == "001" && !ids.empty()) it->defaultIana = ids.front();
                it->ianaIds.insert(it->ianaIds.end(), ids.begin(), ids.end());
            }
        }
        if (!zones.empty()) return;
    }
}

// The locale data's groups of names of one place ("Africa/Asmera Africa/Asmara"): the first is the
// name its Windows mapping uses, the others are aliases, new names among them, which the tz
// database may keep as zones of their own.
std::vector<std::vector<std::string>> readAliases() {
    static const char* const candidates[] = {"/usr/share/unicode/cldr/common/bcp47/timezone.xml",
                                             "/usr/share/unicode-cldr/common/bcp47/timezone.xml"};
    std::vector<std::vector<std::string>> groups;
    for (const char* path : candidates) {
        QFile f(QString::fromUtf8(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&f);
        bool inZones = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("key")) {
                // The file describes other keys besides time zones; only types inside the key
                // named "tz" are taken.
                inZones = xml.attributes().value(QLatin1String("name")) == QLatin1String("tz");
            } else if (xml.isEndElement() && xml.name() == QLatin1String("key")) {
                inZones = false;
            } else if (inZones && xml.isStartElement() && xml.name() == QLatin1String("type")) {
                auto ids =
                    splitBlanks(xml.attributes().value(QLatin1String("alias")).toString().toStdString());
                // A lone name has no alias to pass a mapping on to.
                if (ids.size() > 1) groups.push_back(std::move(ids));
            }
        }
        if (!groups.empty()) break;
    }
    return groups;
}

void readLinks(std::map<std::string, std::string>& links) {
    std::ifstream in(zoneinfoDir() + "/tzdata.zi");
    for (std::string line; std::getline(in, line);) {
        // Link lines have the form "L target alias": "L Africa/Abidjan Africa/Accra" makes
        // Africa/Accra lead to Africa/Abidjan. With no such file the map stays empty and canonical
        // returns each id unchanged.
        if (line.size() < 3 || line[0] != 'L' || line[1] != ' ') continue;
        const auto parts = splitBlanks(line);
        if (parts.size() == 3) links[parts[2]] = parts[1];
    }
}

// The order of the steps matters, because emplace keeps an entry that is already there: default
// zones are entered first, then the other mapped ids, and last the alias groups, which fill only
// what is still free.
TZoneData buildZoneData() {
    TZoneData d;
    readCldr(d.zones);
    readLinks(d.links);
    // Qt's own table fills in what the locale data lacks (or all of it when that is not installed).
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        const std::string w = QTimeZone::ianaIdToWindowsId(id).toStdString();
        if (w.empty()) continue;
        auto it =
            std::find_if(d.zones.begin(), d.zones.end(), [&](const TWinZone& z) { return z.name == w; });
        if (it == d.zones.end()) {
            // A zone known from Qt alone has no description, so displayText makes one from its
            // cities.
            d.zones.push_back(TWinZone{w, {}, QTimeZone::windowsIdToDefaultIanaId(id).toStdString(), {}});
            it = d.zones.end() - 1;
            if (it->defaultIana.empty()) it->defaultIana = id.toStdString();
        }
        // An id the locale data gave already is then listed twice. That does no harm: emplace
        // ignores the second one and displayText drops repeated cities.
        it->ianaIds.push_back(id.toStdString());
    }
    std::sort(d.zones.begin(), d.zones.end(),
              [](const TWinZone& a, const TWinZone& b) { return CompareText(a.name, b.name) < 0; });
    // The default zone of each Windows zone wins over the others that name the same place.
    for (const TWinZone& z : d.zones)
        if (!z.defaultIana.empty()) d.toWindows.emplace(d.canonical(z.defaultIana), z.name);
    for (const TWinZone& z : d.zones)
        for (const std::string& id : z.ianaIds) d.toWindows.emplace(d.canonical(id), z.name);
    // Every name of a mapped place maps as its mapped name does, also a new name that the tz
    // database keeps as a zone of its own (Africa/Asmara beside the mapped Africa/Asmera).
    for (const std::vector<std::string>& group : readAliases()) {
        // The first name in the group that has a mapping decides for the names that have none; a
        // group without any mapped name is passed over.
        std::string windows;
        for (const std::string& id : group) {
            const auto it = d.toWindows.find(d.canonical(id));
            if (it != d.toWindows.end()) {
                windows = it->second;
                break;
            }
        }
        if (windows.empty()) continue;
        for (const std::string& id : group) d.toWindows.emplace(d.canonical(id), windows);
    }
    return d;
}

const TZoneData& zoneData() {
    // Built on the first call and kept until the program ends, so zone files changed later are not
    // noticed.
    static const TZoneData data = buildZoneData();
    return data;
}

// ---- a year's transitions as a Windows rule ----
struct TWall {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

TWall wallBefore(const QTimeZone& z, const QDateTime& atUtc) {
    // The rule names the wall-clock time just before the change, on the clock that is then in force.
    const int before = z.offsetFromUtc(atUtc.addSecs(-1));
    const QDateTime wall = atUtc.addSecs(before);
    const QDate d = wall.date();
    const QTime t = wall.time();
    return TWall{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// When daylight time begins and ends in one year, each on the wall clock in force before the
// change. The offsets are set together with daylight and stay 0 without it.
struct TYearRule {
    std::optional<TWall> daylight, standard;
    int stdOffset = 0, dstOffset = 0; // seconds
};

TYearRule yearRule(const QTimeZone& z, int year) {
    TYearRule r;
    // The year is bounded in UTC, not in the zone's own time.
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (const QTimeZone::OffsetData& t : z.transitions(from, to)) {
        // Only the first change of each kind in the year counts; later ones are passed over, as a
        // Windows rule has room for one daylight and one standard date.
        if (t.daylightTimeOffset != 0 && !r.daylight) {
            r.daylight = wallBefore(z, t.atUtc);
            r.stdOffset = t.standardTimeOffset;
            r.dstOffset = t.daylightTimeOffset;
        } else if (t.daylightTimeOffset == 0 && !r.standard) {
            r.standard = wallBefore(z, t.atUtc);
        }
    }
    return r;
}

int monthDays(int y, int m) {
    return QDate(y, m, 1).daysInMonth();
}

// wDay 1-4 names an occurrence of the weekday; 5 the last. A fourth weekday that is also the
// month's last one is taken as "last" when next year's change falls on the last one too.
SYSTEMTIME toRule(const TWall& w, const std::optional<TWall>& nextYear) {
    SYSTEMTIME r;
    r.wMonth = static_cast<uint16_t>(w.month);
    // Qt counts Monday as 1 to Sunday as 7, Windows Sunday as 0 to Saturday as 6; the remainder
    // turns 7 into 0 and leaves the others.
    r.wDayOfWeek = static_cast<uint16_t>(QDate(w.year, w.month, w.day).dayOfWeek() % 7);
    // Days 1-7 give 1, 8-14 give 2, and 29-31 give 5, which already means the last.
    int occurrence = (w.day - 1) / 7 + 1;
    // In a month of 31 days, day 25 is the last of its weekday (25 + 7 = 32), while day 24 is not,
    // since another follows on the 31st.
    if (occurrence == 4 && w.day + 7 > monthDays(w.year, w.month)) {
        // With no change known for next year, the fourth and last one is taken as "last".
        const bool nextIsLast = !nextYear || nextYear->day + 7 > monthDays(nextYear->year, nextYear->month);
        if (nextIsLast) occurrence = 5;
    }
    r.wDay = static_cast<uint16_t>(occurrence);
    r.wHour = static_cast<uint16_t>(w.hour);
    r.wMinute = static_cast<uint16_t>(w.minute);
    r.wSecond = static_cast<uint16_t>(w.second);
    return r;
}

// Builds the Windows rule from the year's changes. A year that lacks either kind of change gets no
// dates, and its bias comes from the offset in force now. The following year is looked at only to
// tell a fourth weekday from a last one.
TIME_ZONE_INFORMATION zoneRule(const QTimeZone& z, int year) {
    TIME_ZONE_INFORMATION tzi;
    const TYearRule r = yearRule(z, year);
    if (r.daylight && r.standard) {
        const TYearRule next = yearRule(z, year + 1);
        // Windows counts the minutes to add to local time to get UTC, so the sign turns: an offset
        // of 19800 seconds (+05:30) becomes -330.
        tzi.Bias = -r.stdOffset / 60;
        tzi.DaylightBias = -r.dstOffset / 60;
        tzi.DaylightDate = toRule(*r.daylight, next.daylight);
        tzi.StandardDate = toRule(*r.standard, next.standard);
    } else {
        // Windows' own records give a zone without daylight time the usual hour of daylight bias
        // beside its empty daylight date; the daylight test compares with Bias + DaylightBias, so a
        // bias of 0 would call such a zone's time daylight time all year.
        tzi.Bias = -z.offsetFromUtc(QDateTime::currentDateTimeUtc()) / 60;
        tzi.DaylightBias = -60;
    }
    return tzi;
}

// Packs the rule as the TZI value holds it: three 32-bit biases at 0, 4 and 8, the standard date
// at 12 and the daylight date at 28, each date 16 bytes, 44 in all. Note that the standard date
// comes before the daylight one.
std::string tziBytes(const TIME_ZONE_INFORMATION& t) {
    std::string b(44, '\0');
    auto put32 = [&](size_t at, int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        // Shifting out the bytes gives little-endian order on any machine: -60 becomes C4 FF FF
        // FF.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    };
    auto putSys = [&](size_t at, const SYSTEMTIME& s) {
        // The weekday stands before the day of the month, as in the Windows structure; readers of
        // the value rely on that order.
        const uint16_t words[8] = {s.wYear, s.wMonth,  s.wDayOfWeek, s.wDay,
                                   s.wHour, s.wMinute, s.wSecond,    s.wMilliseconds};
        for (int i = 0; i < 8; ++i) {
            b[at + 2 * i] = static_cast<char>(words[i] & 0xFF);
            b[at + 2 * i + 1] = static_cast<char>(words[i] >> 8);
        }
    };
    put32(0, t.Bias);
    put32(4, t.StandardBias);
    put32(8, t.DaylightBias);
    putSys(12, t.StandardDate);
    putSys(28, t.DaylightDate);
    return b;
}

// Two rules are the same when their packed bytes are, so any field that tziBytes leaves out does
// not count.
bool sameRule(const TIME_ZONE_INFORMATION& a, const TIME_ZONE_INFORMATION& b) {
    return tziBytes(a) == tziBytes(b);
}

// The bias runs west, the label east: -330 gives "(UTC+05:30) " and 480 gives "(UTC-08:00) ". Sign
// and size are split first, so that the division and remainder work on a number that is not
// negative.
std::string utcLabel(int bias) {
    const int east = -bias;
    const int mag = east < 0 ? -east : east;
    char buf[32];
    std::snprintf(buf, sizeof buf, "(UTC%c%02d:%02d) ", east < 0 ? '-' : '+', mag / 60, mag % 60);
    return buf;
}

std::string cityOf(const std::string& ianaId) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole id.
    // "America/Argentina/Buenos_Aires" ends up as "Buenos Aires".
    std::string city = ianaId.substr(ianaId.rfind('/') + 1);
    std::replace(city.begin(), city.end(), '_', ' ');
    return city;
}

std::string displayText(const TWinZone& z, int bias) {
    std::string places;
    // Only the places are taken from the description; its offset is replaced by one worked out
    // from the bias, so that the text agrees with the TZI value.
    if (z.comment.rfind("(UTC", 0) == 0 && z.comment.find(')') != std::string::npos)
        places = Trim(z.comment.substr(z.comment.find(')') + 1));
    if (places.empty()) {
        std::vector<std::string> cities;
        // Without a described place, up to four different cities stand in for it. Ids under "Etc/"
        // name offsets and not places; a zone that has nothing else shows its own name.
        for (const std::string& id : z.ianaIds) {
            if (id.rfind("Etc/", 0) == 0) continue;
            const std::string c = cityOf(id);
            if (std::find(cities.begin(), cities.end(), c) == cities.end()) cities.push_back(c);
            if (cities.size() == 4) break;
        }
        for (size_t i = 0; i < cities.size(); ++i) places += (i ? ", " : "") + cities[i];
        if (places.empty()) places = z.name;
    }
    return utcLabel(bias) + places;
}

std::string daylightName(const std::string& key) {
    // "W. Europe Standard Time" becomes "W. Europe Daylight Time", the 8 being the length of
    // "Standard". A name without that word, such as "UTC", serves for both.
    const size_t at = key.find("Standard");
    return at == std::string::npos ? key : key.substr(0, at) + "Daylight" + key.substr(at + 8);
}

// Tries the default zone first, then the other ids, each under its own name and then under the one
// it links to, because the installed database may lack either. The result is an invalid zone when
// none opens, which the caller must test.
QTimeZone openZone(const TZoneData& d, const TWinZone& w) {
    std::vector<std::string> tries;
    if (!w.defaultIana.empty()) tries.push_back(w.defaultIana);
    tries.insert(tries.end(), w.ianaIds.begin(), w.ianaIds.end());
    for (const std::string& id : tries) {
        for (const std::string& name : {id, d.canonical(id)}) {
            QTimeZone z(QByteArray::fromStdString(name));
            if (z.isValid()) return z;
        }
    }
    return QTimeZone();
}

std::unique_ptr<TRegNode> buildMachine() {
    auto root = std::make_unique<TRegNode>();
    const TZoneData& d = zoneData();
    const int year = QDateTime::currentDateTimeUtc().date().year();
    TRegNode* zonesKey = root->makePath(timeZonesKey);
    std::vector<std::pair<std::string, TIME_ZONE_INFORMATION>> rules;
    for (const TWinZone& w : d.zones) {
        TRegNode* key = zonesKey->make(w.name);
        const QTimeZone z = openZone(d, w);
        // The key stays in the tree, but without values, and takes no part in the comparison of
        // rules below.
        if (!z.isValid()) continue;
        const TIME_ZONE_INFORMATION tzi = zoneRule(z, year);
        rules.emplace_back(w.name, tzi);
        key->setBinary("TZI", tziBytes(tzi));
        key->setString("Display", displayText(w, tzi.Bias));
        key->setString("Std", w.name);
        key->setString("Dlt", daylightName(w.name));
    }
    std::string current = WindowsZoneOfIana(SystemIanaZone());
    if (current.empty()) {
        // A zone unknown to the Windows names: the first Windows zone that keeps the same rule.
        const TIME_ZONE_INFORMATION own = zoneRule(QTimeZone::systemTimeZone(), year);
        // The rules stand in the sorted order of the zones, so the same zone is found on each run
        // with the same data. If none matches, the name is stored empty.
        for (const auto& [name, tzi] : rules)
            if (sameRule(tzi, own)) {
                current = name;
                break;
            }
    }
    root->makePath(currentZoneKey)->setString("TimeZoneKeyName", current);
    return root;
}

// Runs once, on the first use of the user tree, so the DPI stays what it was at that moment.
std::unique_ptr<TRegNode> buildUser() {
    auto root = std::make_unique<TRegNode>();
    int dpi = 96;
    // A screen can be asked for only when the application object is a graphical one; otherwise 96
    // stands.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        dpi = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    root->makePath("Control Panel\\Desktop\\WindowMetrics")->setInteger("AppliedDPI", dpi);
    return root;
}

TRegNode* userRoot() {
    static const std::unique_ptr<TRegNode> user = buildUser();
    return user.get();
}

// ---- the user's stored values ----
// One line per value: key path, name and text, separated by tabs, with '\\', tab, CR and LF
// escaped. Keys are made as values need them and never removed, so an open key stays valid.
// A line that holds no value (not three fields: another program's or a person's) is kept as it
// stands, in its place, when the file is written again; blank lines go.
struct TStoredValue {
    std::string key, name, value;
    std::string line; // the line as it stands, for a line that holds no value
};

// Not a recursive mutex: rootNode takes it itself, so code that holds it must not call rootNode or
// find.
std::mutex& userStoreLock() {
    static std::mutex lock;
    return lock;
}

std::string userStoreFile() {
    std::string config = GetEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the convention for that variable asks. With no
    // HOME either the result is empty, which reading takes as an empty store and writing as a
    // failure.
    if (config.empty() || config[0] != '/') {
        const std::string home = GetEnvironmentVariable("HOME");
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/Corvath/registry.txt";
}

// Tabs separate fields and line breaks separate values, so neither may stand in a field as itself.
// The backslash is doubled to keep it apart from these escapes: the key A\B is written as A\\B.
std::string escapeField(const std::string& s) {
    std::string r;
    for (const char c : s) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
        }
    }
    return r;
}

std::string unescapeField(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        const char c = s[++i];
        // A character with no meaning of its own after the backslash stands for itself, which also
        // turns a doubled backslash into one.
        r += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return r;
}

// An empty line field marks a value. This works because readUserStore drops blank lines, so a kept
// line has at least one character.
bool holdsValue(const TStoredValue& v) { return v.line.empty(); }

// Every line of the file; false when the file exists but cannot be read.
bool readUserStore(std::vector<TStoredValue>& result) {
    result.clear();
    std::string bytes;
    const std::string file = userStoreFile();
    // No path or no file yet is an empty store and not an error, so that a first write can go
    // ahead.
    if (file.empty() || !FileExists(file)) return true;
    if (!ReadFileBytes(file, bytes)) return false;
    std::istringstream in(bytes);
    std::string asWritten, line;
    while (std::getline(in, asWritten)) {
        // A kept line keeps its CR too, so that it reads back the same.
        line = asWritten;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t a = line.find('\t');
        // A value line has exactly two tabs. If there is no first tab, b takes npos from a and the
        // test below fails.
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        TStoredValue v;
        if (b != std::string::npos && line.find('\t', b + 1) == std::string::npos)
            v = {unescapeField(line.substr(0, a)), unescapeField(line.substr(a + 1, b - a - 1)),
                 unescapeField(line.substr(b + 1)), {}};
        // Catches both a line with the wrong number of fields, for which v is still empty, and one
        // whose key or name is empty.
        if (v.key.empty() || v.name.empty()) v = {{}, {}, {}, asWritten};
        result.push_back(std::move(v));
    }
    return true;
}

std::vector<TStoredValue> readUserValues() {
    std::vector<TStoredValue> all;
    // The result is not looked at: a file that cannot be read gives no values here. Changes go
    // through readForChange instead, which does stop on it.
    readUserStore(all);
    std::erase_if(all, [](const TStoredValue& v) { return !holdsValue(v); });
    return all;
}

// The file, written again after a change (lines that hold no value as they stand); false when it
// could not be written.
bool writeUserStore(const std::vector<TStoredValue>& lines) {
    const std::string file = userStoreFile();
    if (file.empty() || !ForceDirectories(ExtractFilePath(file))) return false;
    std::string bytes;
    size_t kept = 0;
    for (const TStoredValue& v : lines) {
        if (!holdsValue(v)) {
            bytes += v.line + "\n";
            ++kept;
        } else {
            bytes += escapeField(v.key) + "\t" + escapeField(v.name) + "\t" + escapeField(v.value) + "\n";
        }
    }
    if (kept > 0)
        ReportToLog(file + ": " + std::to_string(kept) + (kept == 1 ? " line holds" : " lines hold") +
                    " no value and " + (kept == 1 ? "is" : "are") + " kept as written");
    return WriteFileAtomic(file, bytes);
}

// The file's lines for a change; false, with the reason in the log, when the file exists but
// cannot be read: it is not written over then, which would lose every value it holds.
bool readForChange(std::vector<TStoredValue>& lines, const std::string& name) {
    if (readUserStore(lines)) return true;
    ReportToLog(userStoreFile() + " cannot be read: it is left as it is, and \"" + name + "\" is not stored");
    return false;
}

// Empties only the stored values, through the whole subtree. The nodes and the built values stay,
// so that a TRegistry with an open key keeps a valid pointer.
void clearStored(TRegNode* node) {
    node->stored.clear();
    for (auto& c : node->children) clearStored(c.get());
}

// Takes the user's file into the tree again (another program may have written it).
void syncUserStore() {
    // The caller holds userStoreLock. Clearing first makes values go that are no longer in the
    // file.
    TRegNode* root = userRoot();
    clearStored(root);
    // Each stored value is a plain string, so ReadInteger throws for it, even where it covers a
    // built integer of the same name. Of two lines for one value the later wins.
    for (const TStoredValue& v : readUserValues())
        root->makePath(v.key)->stored[LowerCase(v.name)] = TRegNode::Value{false, v.value};
}

// Gives the path without outer backslashes, the form in which keys stand in the file:
// "\Software\X\" becomes "Software\X". WriteString and DeleteValue compare it with the keys of the
// lines.
std::string keyPathOf(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.front() == '\\') p.erase(0, 1);
    while (!p.empty() && p.back() == '\\') p.pop_back();
    return p;
}

const TRegNode* rootNode(HKEY root) {
    static const TRegNode empty;
    if (root == HKEY_LOCAL_MACHINE) {
        static const std::unique_ptr<TRegNode> machine = buildMachine();
        return machine.get();
    }
    if (root == HKEY_CURRENT_USER) {
        std::lock_guard<std::mutex> guard(userStoreLock());
        // The file is read again at each walk from the user root, so what another program wrote
        // shows at the next such walk. A walk from an open key does not pass here.
        syncUserStore();
        return userRoot();
    }
    return &empty;
}
} // namespace

// ---- TRegistry ----

void TRegistry::setRootKey(HKEY root) {
    // The open key belongs to the old root and must not be used under the new one.
    CloseKey();
    froot = root;
}

// Walks to a key by name and gives null at the first missing piece. A leading backslash, or having
// no key open, starts at the root; otherwise the walk starts at the open key, and an empty name
// gives that key itself.
const TRegNode* TRegistry::find(const std::string& key) const {
    const bool absolute = !key.empty() && key[0] == '\\';
    const TRegNode* node = absolute || !fcurrent ? rootNode(froot) : fcurrent;
    size_t start = absolute ? 1 : 0;
    while (node && start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) node = node->child(key.substr(start, end - start));
        start = end + 1;
    }
    return node;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    const TRegNode* node = find(key);
    // Cleared before the result is tested: after a failed open the earlier key is still open, but
    // no longer for writing.
    fwritable = false;
    if (!node) return false;
    const bool relative = !key.empty() && key[0] != '\\' && fcurrent;
    // With the root itself open fpath is empty and the joined path starts with a backslash, which
    // the loop below takes off.
    std::string path = relative ? fpath + "\\" + key : key;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    fcurrent = node;
    fpath = path;
    return true;
}

bool TRegistry::OpenKey(const std::string& key, bool CanCreate) {
    // Bits that KEY_WRITE shares with KEY_READ are masked out, so that read access alone does not
    // count as writing.
    const bool writing = (Access & KEY_WRITE & ~KEY_READ) != 0;
    if (!writing) return OpenKeyReadOnly(key);
    // Only the user tree has a file behind it; keys of any other root cannot be opened for
    // writing, even when they exist.
    if (froot != HKEY_CURRENT_USER) return false;
    const bool relative = !key.empty() && key[0] != '\\' && fcurrent;
    const std::string path = keyPathOf(relative ? fpath + "\\" + key : key);
    // The backslash makes the walk start at the root, which loads the file again. It takes
    // userStoreLock while doing so, hence the lock below comes only after it.
    const TRegNode* node = find("\\" + path);
    if (!node) {
        if (!CanCreate) return false;
        std::lock_guard<std::mutex> guard(userStoreLock());
        // The new key exists in memory only; it reaches the file with the first value written
        // under it.
        node = userRoot()->makePath(path);
    }
    fcurrent = node;
    fpath = path;
    fwritable = true;
    return true;
}

void TRegistry::CloseKey() {
    fcurrent = nullptr;
    fpath.clear();
    fwritable = false;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!fcurrent || !fwritable) throw ERegistryException("Failed to set data for '" + name + "'");
    std::lock_guard<std::mutex> guard(userStoreLock());
    // The change is made to a fresh copy of the file's lines, so values another program has added
    // since the last load are kept.
    std::vector<TStoredValue> values;
    if (!readForChange(values, name)) throw ERegistryException("Failed to set data for '" + name + "'");
    bool found = false;
    // Every matching line gets the new value; if the file holds the name twice, an old later line
    // would otherwise win on loading.
    for (TStoredValue& v : values)
        if (holdsValue(v) && SameText(v.key, fpath) && SameText(v.name, name)) {
            v.value = value;
            found = true;
        }
    if (!found) values.push_back({fpath, name, value, {}});
    // A failed write throws before the tree is loaded again, so reads go on giving the earlier
    // value.
    if (!writeUserStore(values)) throw ERegistryException("Failed to set data for '" + name + "'");
    syncUserStore();
}

// Removes a stored value only. A built value of the same name cannot be deleted and shows again
// afterwards; with no stored one the result is false.
bool TRegistry::DeleteValue(const std::string& name) {
    if (!fcurrent || !fwritable) return false;
    std::lock_guard<std::mutex> guard(userStoreLock());
    std::vector<TStoredValue> values;
    if (!readForChange(values, name)) return false;
    const auto gone = std::remove_if(values.begin(), values.end(), [&](const TStoredValue& v) {
        return holdsValue(v) && SameText(v.key, fpath) && SameText(v.name, name);
    });
    if (gone == values.end()) return false;
    values.erase(gone, values.end());
    const bool ok = writeUserStore(values);
    // Done after a failed write as well, so that the tree shows what the file really holds.
    syncUserStore();
    return ok;
}

bool TRegistry::KeyExists(const std::string& key) const {
    return find(key) != nullptr;
}

void TRegistry::GetKeyNames(TStrings& list) const {
    // The list is emptied even when no key is open. The names come in the order the keys were
    // made, which for the time zones is sorted by name.
    list.Clear();
    if (!fcurrent) return;
    for (const auto& c : fcurrent->children) list.Add(c->name);
}

bool TRegistry::ValueExists(const std::string& name) const {
    return fcurrent && fcurrent->value(name);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) const {
    if (!fcurrent || !buffer || bufSize <= 0) return 0;
    const TRegNode::Value* v = fcurrent->value(name);
    if (!v) return 0;
    // A value longer than the buffer is cut to fit, with no sign of it but the count. Strings are
    // copied too, without a closing zero.
    const int n = std::min(bufSize, static_cast<int>(v->data.size()));
    std::memcpy(buffer, v->data.data(), static_cast<size_t>(n));
    return n;
}

std::string TRegistry::ReadString(const std::string& name) const {
    if (!fcurrent) return {};
    const TRegNode::Value* v = fcurrent->value(name);
    // An empty text also stands for a missing or binary value; ValueExists tells a missing one
    // apart.
    return !v || v->binary ? std::string() : v->data;
}

int TRegistry::ReadInteger(const std::string& name) const {
    if (!fcurrent) throw ERegistryException("Invalid data type for '" + name + "'");
    const TRegNode::Value* value = fcurrent->value(name);
    // Only values made by setInteger pass, and these hold exactly the four bytes copied below.
    if (!value || !value->integer) throw ERegistryException("Invalid data type for '" + name + "'");
    int32_t v = 0;
    std::memcpy(&v, value->data.data(), 4);
    return v;
}

// ---- the time-zone data behind the keys ----

std::string WindowsZoneOfIana(const std::string& ianaId) {
    if (ianaId.empty()) return {};
    const TZoneData& d = zoneData();
    // The id is tried as given and then by the name it links to, as the table is keyed by
    // canonical names. Qt's own table is the last resort.
    for (const std::string& id : {ianaId, d.canonical(ianaId)}) {
        const auto it = d.toWindows.find(id);
        if (it != d.toWindows.end()) return it->second;
    }
    return QTimeZone::ianaIdToWindowsId(QByteArray::fromStdString(ianaId)).toStdString();
}

std::string IanaZoneOfLocaltime(const std::string& path) {
    std::error_code ec;
    // Reads a single link without following it further; a path that is a plain file gives an error
    // and so an empty result.
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return {};
    std::string t = target.generic_string();
    const size_t at = t.find("zoneinfo/");
    if (at == std::string::npos) return {};
    // Skips the 9 characters of "zoneinfo/": "/usr/share/zoneinfo/Europe/Berlin" gives
    // "Europe/Berlin".
    t = t.substr(at + 9);
    // These subtrees repeat the zones, without and with leap seconds; the id is what follows them.
    for (const char* prefix : {"posix/", "right/"})
        if (t.rfind(prefix, 0) == 0) t = t.substr(std::strlen(prefix));
    return t;
}

// Asks the sources in order of precedence: TZ, the link at /etc/localtime, the name in
// /etc/timezone, and at last Qt. A source that names no zone passes on to the next.
std::string SystemIanaZone() {
    std::string tz = GetEnvironmentVariable("TZ");
    // A leading colon is allowed in TZ and is not part of the name.
    if (!tz.empty() && tz[0] == ':') tz.erase(0, 1);
    if (!tz.empty()) {
        // A path counts only if it links into a zoneinfo directory, a name only if the database
        // has that file. A rule written out, such as "CET-1CEST", is neither and falls through.
        if (tz[0] == '/') {
            const std::string id = IanaZoneOfLocaltime(tz);
            if (!id.empty()) return id;
        } else if (FileExists(zoneinfoDir() + "/" + tz)) {
            return tz;
        }
    }
    std::string id = IanaZoneOfLocaltime("/etc/localtime");
    if (!id.empty()) return id;
    std::ifstream in("/etc/timezone");
    if (std::getline(in, id) && !Trim(id).empty()) return Trim(id);
    return QTimeZone::systemTimeZoneId().toStdString();
}
