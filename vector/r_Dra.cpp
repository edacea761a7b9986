// The drawing object, the words and text forms of object types and attributes, and the unit's
// start and stop. The collection, its hit tests and the user symbols have sources of their own.
#include "r_Dra.h"

#include "r_Data.h"
#include "r_Dra_internal.h"
#include "largemem.h"
#include "r_readers.h"
#include "sysutils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <mutex>
#include <new>
#include <thread>

using namespace r_Dra_internal;

TcustomSymbols* customSymbols = nullptr;

namespace {

// Starts not yet matched by a stop: only the first start and the last stop do any work.
int unitStarts = 0;

// Attribute list positions from here on address nothing.
constexpr int maxDataCode = 1000;

// Writes the '.' form whatever the locale, so that setcol, which parses with StrToDoubleUK, can
// read the text back.
std::string twoDecimals(double v) {
    return os->DoubleToStrUK(v, 2);
}

struct TcodeWord {
    int code;
    const char* word;
};

constexpr TcodeWord typeWords[] = {
    {1, "point"},         {2, "line"},  {6, "polygon"}, {10, "multipoint"}, {11, "multiline"},
    {12, "multipolygon"}, {20, "text"}, {55, "link"},   {56, "node"},       {57, "spoke"},
};

// Words for display, looked up by colTypeStr. They are not all names gobColIndex accepts: -7 is
// "altitude m" here but "z" in attributeNames.
constexpr TcodeWord attributeWords[] = {
    {-2, "style number"}, {-3, "object type"},    {-4, "id"},      {-5, "area m2"},
    {-6, "length m"},     {-7, "altitude m"},     {-8, "area ha"}, {-10, "caption"},
    {-14, "text height"}, {-15, "text rotation"}, {-17, "serial"},
};

// The built-in names gobColIndex knows, compared with their case.
constexpr TcodeWord attributeNames[] = {
    {-3, "object type"},
    {-2, "style number"},
    {-10, "caption"},
    {-7, "z"},
    {-4, "id"},
    {-4, "kx_id"},
    {-13, "style codes"},
    {-14, "text height"},
    {-15, "text rotation"},
    {-18, "line label mode"},
};

// Signed ring areas summed with ring 0 turned to run with positive area and the holes negative;
// turned tells whether any ring was reversed.
double polygonArea(TpolyXyValues& rings, bool& turned) {
    double result = 0;
    for (size_t i = 0; i < rings.size(); ++i) {
        double a = lineMan()->area(rings[i]);
        // Ring 0 must have positive area and every later ring negative. An outer ring measuring
        // -100 with a hole measuring +20 has both rings reversed and sums to 100 - 20 = 80.
        const bool wrongWay = std::isnan(a) || (i == 0 ? a < 0 : a > 0);
        if (wrongWay) {
            // The caller's points are reordered in place. Reversing a ring only flips the sign of
            // its area, so a is negated below instead of being measured again.
            std::reverse(rings[i].begin(), rings[i].end());
            a = -a;
            turned = true;
        }
        result += a;
    }
    return result;
}

} // namespace

// ---- free functions ----

std::string ObTypeStr(int obType) {
    for (const TcodeWord& w : typeWords)
        if (w.code == obType) return w.word;
    return "";
}

std::string colTypeStr(int code) {
    for (const TcodeWord& w : attributeWords)
        if (w.code == code) return w.word;
    // A data code has no word here and comes back as its number: 5 gives "5".
    return IntToStr(code);
}

// Takes a non-const object because reading can change it: the area codes go through getarea, which
// may turn rings and mark the collection changed.
std::string gobValue(Tgob* g, int code) {
    if (!g) return "";
    if (code >= 0) {
        if (code >= maxDataCode) return "";
        std::string s;
        // A list shorter than the code reads as an empty value, not as an index error.
        if (code < g->fdataList.Count()) s = g->fdataList.Strings(code);
        // Removes the one pair of quotes that storing a text with a comma puts on, so "a,b" in
        // quotes reads as a,b. The length test keeps a lone quote character as it is.
        if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
        const Tcolumns* cols = g->g ? g->g->fcolumns.get() : nullptr;
        if (cols && code < cols->getcount() && cols->getitem(code)->fttype == ft_double) {
            // Stored with '.'; shown in the locale's form with the column's decimals.
            const double v = s.empty() ? 0 : os->StrToDoubleUK(s);
            s = os->DoubleToStr(v, cols->getitem(code)->decplaces);
        }
        return s;
    }
    switch (code) {
    case -2:
        return IntToStr(g->styleNumber);
    case -3:
        return ObTypeStr(g->fobtype);
    case -4:
        return g->fid;
    case -5:
        return twoDecimals(g->getarea());
    case -6:
        return twoDecimals(g->getlength());
    case -7:
        return twoDecimals(g->z);
    case -8:
        // Square metres to hectares: 25000 gives 2.50.
        return twoDecimals(g->getarea() / 10000);
    case -10:
        return g->fcaption;
    case -13: {
        std::string result;
        // Pairs are joined as "code,value" with blanks between, the form setcol takes for -13: (3,
        // 7) and (12, 1) give "3,7 12,1".
        for (const TPoint& p : g->microstyle) {
            if (!result.empty()) result += ' ';
            result += IntToStr(p.X) + "," + IntToStr(p.Y);
        }
        return result;
    }
    case -14:
        return twoDecimals(g->textheight);
    case -15:
        return twoDecimals(g->textrotation);
    case -17:
        return IntToStr(g->index);
    case -18:
    // Both codes address symbolMultiply, which holds a line's label mode and any other object's
    // symbol size.
    case -25:
        return IntToStr(g->symbolMultiply);
    case -19:
        return twoDecimals(g->labelx);
    case -20:
        return twoDecimals(g->labely);
    case -21:
        return twoDecimals(g->tipx);
    case -22:
        return twoDecimals(g->tipy);
    case -23:
        return twoDecimals(g->labelRotation);
    case -24:
        return IntToStr(g->tipType);
    case -26:
        return IntToStr(g->fVjustify);
    case -27:
        return IntToStr(g->fHjustify);
    case -28:
        return twoDecimals(g->labelFactor);
    default:
        return "";
    }
}

// Built-in names win here, so a column called "caption" is not reached by name and -10 is
// returned. Tgob::getdata looks in the opposite order, columns first.
int gobColIndex(const TgobArray* collection, const std::string& name) {
    for (const TcodeWord& w : attributeNames)
        if (name == w.word) return w.code;
    if (collection && collection->fcolumns) {
        const int i = collection->fcolumns->indexOf(name);
        if (i >= 0) return i;
    }
    return noColumn;
}

// ---- Tgob ----

namespace {

// A lock held for a few instructions: taking a block of a room. A read of a million objects takes
// it three times an object, where a mutex's calls cost a few percent of the read.
class TroomLock {
  public:
    // Named lock and unlock so that std::lock_guard can hold it. The exchange takes the lock;
    // while another thread has it, the inner loop only reads, which spares the shared cache line
    // repeated writes, and yields the processor between reads.
    void lock() {
        while (held.exchange(true, std::memory_order_acquire))
            while (held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    // The release store pairs with the acquire in lock, so the next holder sees every change made
    // to the free lists and the slab position.
    void unlock() { held.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> held{false};
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool roomUsed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in a nested test because a preprocessor without __has_feature could not parse the call,
// even behind a defined() check on the same line.
constexpr bool roomUsed = false;
#else
constexpr bool roomUsed = true;
#endif
#else
constexpr bool roomUsed = true;
#endif

// The room of drawing objects and their attribute lists. Reading a million-record file into a
// collection spent most of its time making room for the objects: the first write to every 4 KB
// page of a fresh heap is a fault (costly on a virtual machine), and each object is near 1 KB.
// Here blocks of up to 1 KB, in steps of 16 bytes, are cut in order from slabs of huge pages (a
// fault per 2 MB), and a freed block goes onto the free list of its size for the next one. The
// slabs stay for the blocks to come (as freed memory mostly stays with the general allocator
// too). Longer blocks come from the general allocator, and so does every block under
// AddressSanitizer, so that a use after free is still caught.
class TblockRoom {
  public:
    // Every block length is a multiple of the strictest ordinary alignment, so cutting blocks one
    // after another keeps each of them aligned for an object.
    static constexpr size_t step = alignof(std::max_align_t);
    static constexpr size_t largest = 1024;
    // With a step of 16, lengths 1 and 16 give 16, and 17 gives 32. A length of 0 stays 0, which
    // take cannot serve from the room.
    static constexpr size_t roundUp(size_t bytes) { return (bytes + step - 1) / step * step; }
    // bytes: a multiple of step.
    void* take(size_t bytes) {
        // give must make the same test with the same length, or a block would be returned to the
        // wrong allocator.
        if (!roomUsed || bytes > largest) return ::operator new(bytes);
        // The free list of this length: with a step of 16, 16 bytes give list 0 and 1024 bytes
        // give list 63. At least one step is needed, since 0 would wrap round.
        const size_t k = bytes / step - 1;
        const std::lock_guard<TroomLock> lock(guard);
        // A free block stores the address of the next free one in its own first bytes, so the
        // lists need no memory besides their heads.
        if (void* p = freeLists[k]) {
            freeLists[k] = *static_cast<void**>(p);
            return p;
        }
        // A remainder too short for this request is left behind when a new slab starts. It is
        // always less than the 1 KB limit, little against a slab of 4 MB.
        if (left < bytes) {
            size_t mapped = 0;
            void* slab = MapLargeBlock(slabBytes, mapped);
            if (!slab) throw std::bad_alloc();
            next = static_cast<std::byte*>(slab);
            // Cutting goes by the length MapLargeBlock reports, not by the length asked for.
            left = mapped;
        }
        void* p = next;
        next += bytes;
        left -= bytes;
        return p;
    }
    // A block of take's, with the length it was taken with.
    void give(void* p, size_t bytes) {
        // The length has to be the one given to take, as it alone decides the allocator and the
        // free list; the block carries no mark of the room's own.
        if (!roomUsed || bytes > largest) {
            ::operator delete(p);
            return;
        }
        const size_t k = bytes / step - 1;
        const std::lock_guard<TroomLock> lock(guard);
        *static_cast<void**>(p) = freeLists[k];
        // The block becomes the head of its list and is the first to be handed out again. Its
        // first bytes now hold the link, so its former contents are gone.
        freeLists[k] = p;
    }

  private:
    static constexpr size_t slabBytes = size_t{4} << 20;
    TroomLock guard;
    std::byte* next = nullptr;
    size_t left = 0;
    // One list head per block length, 64 of them with a step of 16; null means no free block of
    // that length.
    void* freeLists[largest / step] = {};
};

// Made on first use and never freed: objects may outlive every static.
TblockRoom& room() {
    // The language makes the initialization of a local static run once even when several threads
    // arrive together, so the room's own lock is not needed here.
    static TblockRoom* made = new TblockRoom;
    return *made;
}

constexpr size_t gobBlock = TblockRoom::roundUp(sizeof(Tgob));

// A block: [0] the count, [1] the block's length in bytes, [2 .. count + 1] the end of each value
// in the characters, which follow.
constexpr size_t blockHead = 2;

// For the values "ab", "" and "xyz" the block starts with count 3, its length and the ends 2, 2,
// 5. The characters "abxyz" then begin at word 2 + 3 = 5, that is at byte 20.
const char* blockChars(const uint32_t* block) {
    return reinterpret_cast<const char*>(block + blockHead + block[0]);
}

} // namespace

// ---- TgobDataList ----

TgobDataList::~TgobDataList() {
    // The length is read from the block before give runs, which overwrites the start of the block
    // with its free-list link.
    if (fblock) room().give(fblock, fblock[1]);
}

void TgobDataList::checkIndex(int i) const {
    if (i < 0 || i >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}

// A value runs from the end of the one before it to its own end. With ends 2, 2, 5, value 1 is
// empty and value 2 starts at 2 with length 3.
std::string_view TgobDataList::view(int i) const {
    checkIndex(i);
    const uint32_t* ends = fblock + blockHead;
    const uint32_t start = i == 0 ? 0 : ends[i - 1];
    return {blockChars(fblock) + start, ends[i] - start};
}

// Every change of the list that alters a length or the count ends here: a whole new block is built
// and the old one given back. With n = 0 there is no block at all, which Count reads as 0.
void TgobDataList::setValues(const std::string_view* values, size_t n) {
    uint32_t* old = fblock;
    fblock = nullptr;
    if (n > 0) {
        size_t chars = 0;
        for (size_t k = 0; k < n; ++k) chars += values[k].size();
        const size_t head = (blockHead + n) * sizeof(uint32_t);
        if (n > UINT32_MAX / 2 || chars > UINT32_MAX / 2)
            throw std::length_error("attribute values too long");
        // Three values of five characters in total need 20 + 5 = 25 bytes, rounded to 32 with a
        // step of 16. The rounded length is kept in the block because give needs it.
        const size_t bytes = TblockRoom::roundUp(head + chars);
        auto* block = static_cast<uint32_t*>(room().take(bytes));
        block[0] = static_cast<uint32_t>(n);
        block[1] = static_cast<uint32_t>(bytes);
        char* out = reinterpret_cast<char*>(block) + head;
        uint32_t end = 0;
        for (size_t k = 0; k < n; ++k) {
            // An empty view may have a null data pointer, which memcpy must not be given even for
            // a length of 0.
            if (!values[k].empty()) std::memcpy(out + end, values[k].data(), values[k].size());
            end += static_cast<uint32_t>(values[k].size());
            block[blockHead + k] = end;
        }
        fblock = block;
    }
    // The values were copied from the old block before it goes.
    if (old) room().give(old, old[1]);
}

namespace {

// The views of a list's values, to build its next block from.
std::vector<std::string_view> viewsOf(const TgobDataList& list) {
    // The views point into the list's present block, so they can be used only until setValues has
    // replaced it.
    std::vector<std::string_view> v(static_cast<size_t>(list.Count()));
    for (size_t k = 0; k < v.size(); ++k) v[k] = list.view(static_cast<int>(k));
    return v;
}

} // namespace

void TgobDataList::setStrings(int i, std::string_view s) {
    checkIndex(i);
    std::string_view present = view(i);
    // A value of the same length is overwritten where it lies, without a new block. memmove is
    // used since s may overlap the characters it replaces.
    if (present.size() == s.size()) {
        if (!s.empty()) std::memmove(const_cast<char*>(present.data()), s.data(), s.size());
        return;
    }
    // s may be a view of this list: it is copied before the block changes.
    const std::string value(s);
    std::vector<std::string_view> v = viewsOf(*this);
    // The entry is a view of the local copy, which therefore has to live until setValues has
    // returned.
    v[static_cast<size_t>(i)] = value;
    setValues(v.data(), v.size());
}

int TgobDataList::Add(std::string_view s) {
    const int at = Count();
    Insert(at, s);
    return at;
}

// An index equal to the count is allowed and appends; Add relies on it.
void TgobDataList::Insert(int i, std::string_view s) {
    if (i < 0 || i > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    const std::string value(s);
    std::vector<std::string_view> v = viewsOf(*this);
    v.insert(v.begin() + i, value);
    setValues(v.data(), v.size());
}

void TgobDataList::Delete(int i) {
    checkIndex(i);
    std::vector<std::string_view> v = viewsOf(*this);
    v.erase(v.begin() + i);
    setValues(v.data(), v.size());
}

void TgobDataList::Clear() {
    // The cast picks the string_view overload; a bare nullptr would fit both pointer overloads and
    // not compile.
    setValues(static_cast<const std::string_view*>(nullptr), 0);
}

// The target is the position after the value has been taken out. Moving 0 to 2 in a, b, c, d first
// leaves b, c, d and then gives b, c, a, d.
void TgobDataList::Move(int from, int to) {
    checkIndex(from);
    checkIndex(to);
    if (from == to) return;
    std::vector<std::string_view> v = viewsOf(*this);
    const std::string_view moved = v[static_cast<size_t>(from)];
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, moved);
    setValues(v.data(), v.size());
}

void TgobDataList::Exchange(int i, int j) {
    checkIndex(i);
    checkIndex(j);
    if (i == j) return;
    std::vector<std::string_view> v = viewsOf(*this);
    std::swap(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
    setValues(v.data(), v.size());
}

void TgobDataList::Assign(const TgobDataList& source) {
    if (&source == this) return;
    const std::vector<std::string_view> v = viewsOf(source);
    setValues(v.data(), v.size());
}

// Added entries are default views, which setValues stores as empty texts. A negative count empties
// the list.
void TgobDataList::setCount(int n) {
    if (n < 0) n = 0;
    if (n == Count()) return;
    std::vector<std::string_view> v = viewsOf(*this);
    v.resize(static_cast<size_t>(n));
    setValues(v.data(), v.size());
}

// A derived class of another size goes to the general allocator, because room blocks for objects
// all have the length gobBlock. The destructor is virtual, so delete receives the size of the real
// object and makes the same choice.
void* Tgob::operator new(size_t size) {
    if (size != sizeof(Tgob)) return ::operator new(size);
    return room().take(gobBlock);
}

void Tgob::operator delete(void* p, size_t size) {
    if (!p) return;
    if (size != sizeof(Tgob)) {
        ::operator delete(p);
        return;
    }
    room().give(p, gobBlock);
}

Tgob::Tgob() : TkxObject(Untracked{}) {}

Tgob::~Tgob() = default;

void Tgob::setType(int value) {
    doSetType(value, true);
}

void Tgob::doSetType(int value, bool drawDataId) {
    fobtype = value;
    // The counter is raised before it is used, so the first id is 1 and 0 keeps meaning "none":
    // with highestDataId at 7 the object gets 8. An object that already has an id keeps it when
    // its type changes.
    if (drawDataId && (value == 1 || value == 2 || value == 6) && dataid == 0 && g) {
        ++g->highestDataId;
        dataid = g->highestDataId;
    }
    if (value == 2) {
        tipx = 50;
        symbolMultiply = 0;
    }
}

std::string Tgob::getcol(int code) {
    return gobValue(this, code);
}

void Tgob::setcol(int code, const std::string& s) {
    if (code >= 0) {
        if (code < maxDataCode) {
            // setStrings accepts existing positions only, so the list is padded first: with 2
            // entries and code 4 it grows to 5, entries 2 and 3 staying empty.
            if (fdataList.Count() <= code) fdataList.setCount(code + 1);
            fdataList.setStrings(code, storedValue(s));
        }
    } else {
        switch (code) {
        case -2:
            styleNumber = os->StrToInt(s);
            break;
        case -4:
            fid = s;
            break;
        case -7:
            z = os->StrToDoubleUK(s);
            break;
        case -10:
            fcaption = s;
            break;
        case -13: {
            // Each pair is added or replaces the value of its code; overrides the text does not
            // mention stay in force.
            std::string rest = s;
            while (!rest.empty()) {
                std::string token = os->GetnextEx(rest, U' ');
                // Repeated blanks give empty tokens, which are passed over.
                if (token.empty()) continue;
                const std::string styleCode = os->getnext(token);
                updateStyle(os->StrToInt(styleCode), os->StrToInt(token));
            }
            break;
        }
        case -14:
            textheight = os->StrToDoubleUK(s);
            break;
        case -15:
            textrotation = os->StrToDoubleUK(s);
            break;
        case -18:
        case -25:
            symbolMultiply = os->StrToInt(s);
            break;
        case -19:
            labelx = os->StrToDoubleUK(s);
            break;
        case -20:
            labely = os->StrToDoubleUK(s);
            break;
        case -21:
            tipx = os->StrToDoubleUK(s);
            break;
        case -22:
            tipy = os->StrToDoubleUK(s);
            break;
        case -23:
            labelRotation = os->StrToDoubleUK(s);
            break;
        case -24:
            tipType = os->StrToInt(s);
            break;
        case -26:
            // Justifications go through their setters so that the explicit bit in justifyFlags
            // follows the value.
            setVjustify(os->StrToInt(s));
            break;
        case -27:
            setHjustify(os->StrToInt(s));
            break;
        case -28:
            labelFactor = os->StrToDoubleUK(s);
            break;
        // Computed and fixed attributes such as type (-3), area (-5, -8), length (-6) and serial
        // (-17) can be read by gobValue but end here when set.
        default:
            break;
        }
    }
    if (g) g->setChanged(true);
}

void Tgob::setcols(const std::vector<std::string>& row) {
    const int n = static_cast<int>(row.size());
    // Only a row that covers the whole list may replace it in one block. With 5 stored values and
    // a row of 3, entries 3 and 4 must survive, so the values are set one by one.
    if (n > maxDataCode || n < fdataList.Count()) {
        // Codes from maxDataCode on set nothing, and entries after the row stay.
        for (int k = 0; k < n; ++k) setcol(k, row[static_cast<size_t>(k)]);
        return;
    }
    // Only a text with a comma is changed for storing, so a row without one is used directly and
    // not copied.
    const auto quoted = [](const std::string& v) { return v.find(',') != std::string::npos; };
    if (std::any_of(row.begin(), row.end(), quoted)) {
        std::vector<std::string> stored = row;
        storeValues(stored);
        fdataList.setValues(stored.data(), stored.size());
    } else {
        fdataList.setValues(row.data(), row.size());
    }
    // The whole row is reported once, where setcol reports after each value.
    if (g) g->setChanged(true);
}

// A column hides a built-in field of the same name: with a column "caption" its value is returned
// and not fcaption.
std::string Tgob::getdata(const std::string& name) {
    if (g && g->fcolumns) {
        const int i = g->fcolumns->indexOf(name);
        if (i >= 0) return getcol(i);
    }
    if (name == "caption" || name == "default caption") return fcaption;
    if (name == "id" || name == "default id") return fid;
    if (name == "style" || name == "default style") return IntToStr(styleNumber);
    return "";
}

// Writes columns only; the built-in names getdata falls back to are set through setcol with their
// negative codes.
void Tgob::setdata(const std::string& name, const std::string& s) {
    if (!g || !g->fcolumns) return;
    const int i = g->fcolumns->indexOf(name);
    if (i >= 0) setcol(i, s);
}

// ---- style overrides ----

void Tgob::updateStyle(int code, int value, int def) {
    // Only values that differ from the default are stored. Setting the default erases the pair,
    // after which styleValue returns whatever default its caller passes.
    if (value != def) {
        updateStyle(code, value);
        return;
    }
    const auto it =
        std::find_if(microstyle.begin(), microstyle.end(), [code](const TPoint& p) { return p.X == code; });
    if (it != microstyle.end()) microstyle.erase(it);
}

// Looks for the code before appending, which keeps one pair per code; styleValue and the erasing
// overload stop at the first match and depend on that.
void Tgob::updateStyle(int code, int value) {
    for (TPoint& p : microstyle)
        if (p.X == code) {
            p.Y = value;
            return;
        }
    microstyle.push_back(TPoint{code, value});
}

int Tgob::styleValue(int code, int def) const {
    for (const TPoint& p : microstyle)
        if (p.X == code) return p.Y;
    return def;
}

// ---- geometry ----

void Tgob::updateBounds() {
    updateBounds(true);
}

void Tgob::updateBounds(bool changeLabel) {
    bool first = true;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    auto visit = [&](const Txyvalues& part) {
        for (const xyrec& p : part) {
            // The box starts at the first point and not at 0, so that objects lying wholly at
            // negative or large coordinates get a tight box.
            if (first) {
                bx1 = bx2 = p.x;
                by1 = by2 = p.y;
                first = false;
                continue;
            }
            if (p.x < bx1) bx1 = p.x;
            if (p.x > bx2) bx2 = p.x;
            if (p.y < by1) by1 = p.y;
            if (p.y > by2) by2 = p.y;
        }
    };
    if (fobtype == 12) {
        for (const TpolyXyValues& poly : polyxy)
            for (const Txyvalues& ring : poly) visit(ring);
    } else {
        for (const Txyvalues& part : xy) visit(part);
    }
    if (!first) {
        x1 = bx1;
        y1 = by1;
        x2 = bx2;
        y2 = by2;
    }
    if (changeLabel) seedx = seedNotComputed;
    // Code that changes points in xy or polyxy has to call this afterwards, or getarea and
    // getlength go on returning the values of the old shape.
    farea = 0;
    flength = 0;
}

double Tgob::getarea() {
    if (fobtype != 6 && fobtype != 12) return 0;
    // Only a positive area counts as cached; a result of 0 is computed again at each call.
    if (farea > 0) return farea;
    bool turned = false;
    double result = 0;
    if (fobtype == 6) {
        result = polygonArea(xy, turned);
    } else {
        for (TpolyXyValues& poly : polyxy) result += polygonArea(poly, turned);
    }
    farea = result;
    // Turning a ring changed the stored points, so even this reading call has to report a change.
    if (turned && g) g->setChanged(true);
    return result;
}

// Rings of holes count like outer rings, so a polygon's length is its whole outline. A length of 0
// is not kept as a result and is computed again.
double Tgob::getlength() {
    if (flength != 0) return flength;
    double result = 0;
    if (fobtype == 2 || fobtype == 6 || fobtype == 11) {
        for (const Txyvalues& part : xy) result += lineMan()->linelength(part);
    } else if (fobtype == 12) {
        for (const TpolyXyValues& poly : polyxy)
            for (const Txyvalues& ring : poly) result += lineMan()->linelength(ring);
    }
    flength = result;
    return result;
}

// ---- justification ----

void Tgob::setHjustify(int value) {
    if (value == -1 || value == 99) {
        fHjustify = 6;
        justifyFlags &= ~1;
    } else {
        fHjustify = value;
        justifyFlags |= 1;
    }
}

// Unlike the horizontal setter, 99 is an ordinary value here and is stored with the explicit bit
// set.
void Tgob::setVjustify(int value) {
    if (value == -1) {
        fVjustify = 6;
        justifyFlags &= ~2;
    } else {
        fVjustify = value;
        justifyFlags |= 2;
    }
}

// ---- reset and copying ----

void Tgob::clear() {
    fdataList.Clear();
    polyxy.clear();
    xy.clear();
    microstyle.clear();
    validTimes.clear();
    fobtype = 0;
    styleNumber = 0;
    state = 0;
    // clear sets a text height of 5, whereas a newly made object starts with 0.
    textheight = 5;
    textrotation = 0;
    labelRotation = 0;
    labelFactor = 1;
    labelJustify = 0;
    fHjustify = 6;
    fVjustify = 6;
    justifyFlags = 0;
    tipType = 0;
    tipx = 0;
    tipy = 0;
    symbolMultiply = 100;
    fcaption.clear();
    fid.clear();
    farea = 0;
    flength = 0;
    seedx = seedNotComputed;
    z = 0;
}

void Tgob::inherit(const Tgob* source) {
    inherit(source, true);
}

void Tgob::inherit(const Tgob* source, bool withdata) {
    if (!source || source == this) return;
    uid = source->uid;
    styleNumber = source->styleNumber;
    textheight = source->textheight;
    textrotation = source->textrotation;
    labelRotation = source->labelRotation;
    labelFactor = source->labelFactor;
    labelJustify = source->labelJustify;
    // The setters raise the explicit bits even when the source holds the default: a source value
    // of 6 gives 6 with the bit set. The source's own justifyFlags are not consulted.
    setHjustify(source->fHjustify);
    setVjustify(source->fVjustify);
    fcaption = source->fcaption;
    fid = source->fid;
    z = source->z;
    // The geometry is not copied here, so the measures are marked as not computed and later taken
    // from this object's own points.
    farea = 0;
    flength = 0;
    if (withdata) fdataList.Assign(source->fdataList);
    microstyle = source->microstyle;
    validTimes = source->validTimes;
}

// The order matters: typing a line sets tipx to 50 and symbolMultiply to 0, and the source's
// values must be copied after that. The uid comes along through inherit, while g and index stay
// this object's own.
void Tgob::assign(const Tgob* source) {
    if (!source || source == this) return;
    clear();
    // The data id comes from the source, so typing draws none from the collection.
    doSetType(source->fobtype, false);
    dataid = source->dataid;
    x1 = source->x1;
    y1 = source->y1;
    x2 = source->x2;
    y2 = source->y2;
    z = source->z;
    inherit(source, true);
    labelx = source->labelx;
    labely = source->labely;
    tipx = source->tipx;
    tipy = source->tipy;
    tipType = source->tipType;
    symbolMultiply = source->symbolMultiply;
    seedx = seedNotComputed;
    // Copied after inherit, which has just zeroed it. The length stays 0 and is measured when
    // first asked for.
    farea = source->farea;
    // Only the container this type uses is copied; clear has already emptied the other.
    if (fobtype == 12)
        polyxy = source->polyxy;
    else
        xy = source->xy;
    styleNumber = source->styleNumber;
}

// ---- unit start and stop ----

void r_Dra_initialization() {
    // Later starts only raise the count, so symbols and the default projection set since the first
    // start are kept.
    if (unitStarts++ > 0) return;
    customSymbols = nullptr;
    defaultProjectionDef.clear();
    registerObjectReader(readerDrawing, r_Dra_internal::openDrawingObjects);
}

void r_Dra_finalization() {
    // A stop without a start is ignored, and the count does not go below 0.
    if (unitStarts <= 0 || --unitStarts > 0) return;
    registerObjectReader(readerDrawing, nullptr);
    // The global is cleared before the delete, so nothing that runs while the symbols are being
    // saved and freed can reach the dying object through it.
    TcustomSymbols* c = customSymbols;
    customSymbols = nullptr;
    delete c;
    defaultProjectionDef.clear();
}
