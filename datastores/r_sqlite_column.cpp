// TLiteColumn: the value of one column in the cursor's current row, read on the first request and
// kept until the cursor moves on, its conversions between text, integer, real and blob, the values
// held for writing, the column's minimum and maximum over the table, and files and databases kept
// in a blob.
#include "r_sqlite.h"
#include "r_sqlite_internal.h"
#include "sysutils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace r_sqlite_internal {

std::string writeTempFile(const std::string& ext, const void* data, size_t size) {
    bool plain = !ext.empty() && ext.size() <= 16;
    for (const char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) plain = false;
    const std::string e = plain ? ext : std::string("tmp");
    if (!os || os->getTempDir().empty()) return {};
    // A name is free when asked for, but another process may take it before the file is made:
    // the exclusive creation tells, and the next name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = os->tempfilename(e);
        std::FILE* f = std::fopen(name.c_str(), "wbx");
        if (!f) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0) written = false;
        if (written) return name;
        std::remove(name.c_str());
        return {};
    }
    return {};
}

bool readInteger64(const std::string& s, int64_t& v) {
    int small = 0;
    if (os && os->StrToInt(s, small)) {
        v = small;
        return true;
    }
    return TryStrToInt64(Trim(s), v);
}

} // namespace r_sqlite_internal

namespace {

// x rounded to the nearest integer, halves to the even one, within the 64-bit range (NaN gives 0).
int64_t roundedInteger(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::nearbyint(x);
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// Tos.DoubleToString(d, decimals) in one formatting: the text with that many decimals without its
// trailing zeros, and without the separator when no decimal is left. Rounding the same digits at
// the fewer places that the two-pass form picks gives the same text, as dropped zeros came either
// from zeros or from a carry through nines that the shorter rounding makes too.
std::string decimalsNeeded(double d, int decimals) {
    std::string text = os->DoubleToStr(d, decimals);
    if (!std::isfinite(d) || decimals <= 0) return text;
    size_t end = text.size();
    for (int zeros = 0; zeros < decimals && end > 0 && text[end - 1] == '0'; ++zeros) --end;
    text.resize(end);
    while (!text.empty() && (text.back() < '0' || text.back() > '9')) text.pop_back();
    return text;
}

} // namespace

// ---- TLiteColumn ----

TLiteColumn::~TLiteColumn() = default;

sqlite3_stmt* TLiteColumn::source() const {
    if (!lr || !lr->db || !lr->stmt || !r_sqlite::q || startIndex < 0) return nullptr;
    return startIndex < lr->fvalues ? lr->stmt : nullptr;
}

int TLiteColumn::generic() const {
    return genericTypeOf(ftType);
}

// The rule of the connection's getvalid, by the column's own type: a blob column holds a blob of
// some bytes, any other a value that is neither NULL nor empty. A number is never empty: its size
// is not asked, which would have the library write it out as text.
bool TLiteColumn::present(sqlite3_stmt* stmt) const {
    if (!stmt) return false;
    if (generic() == 15) return lib().Sqlite3_ColumnBlob(stmt, startIndex) != nullptr;
    const int type = lib().Sqlite3_ColumnType(stmt, startIndex);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return true;
    return type != SQLITE_NULL && lib().Sqlite3_ColumnBytes(stmt, startIndex) > 0;
}

// The text of a present value, valid telling whether it is: as the connection reads it, but in
// one pass where the database keeps UTF-8.
void TLiteColumn::readText(sqlite3_stmt* stmt) {
    valid = false;
    fs.clear();
    if (!stmt) return;
    const int type = lib().Sqlite3_ColumnType(stmt, startIndex);
    if (type == SQLITE_NULL) return;
    if (lr->db->is8bit() && lib().pcolText) {
        const unsigned char* text = lib().Sqlite3_ColumnText(stmt, startIndex);
        const int size = text ? lib().Sqlite3_ColumnBytes(stmt, startIndex) : 0;
        if (size > 0) fs.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    } else {
        fs = lr->db->getstr(stmt, startIndex);
    }
    valid = !fs.empty();
}

// ---- reading ----

bool TLiteColumn::getNull() {
    if (ftoNull) return true;
    if (!used) valid = present(source());
    // An absent value is asked of the row again next time.
    if (!valid) used = false;
    return !valid;
}

int TLiteColumn::geti() {
    if (!used) {
        sqlite3_stmt* stmt = source();
        valid = present(stmt);
        fi = valid ? lib().Sqlite3_ColumnInt64(stmt, startIndex) : 0;
        used = true;
    }
    return static_cast<int>(static_cast<uint32_t>(fi));
}

double TLiteColumn::getd() {
    if (!used) {
        fd = 0;
        switch (generic()) {
        case 1:
            fd = os ? os->StrToDouble(gets()) : 0;
            break;
        case 3:
            geti();
            fd = static_cast<double>(fi);
            break;
        case 6: {
            sqlite3_stmt* stmt = source();
            valid = present(stmt);
            if (valid) fd = lib().Sqlite3_ColumnDouble(stmt, startIndex);
            break;
        }
        default:
            break;
        }
        used = true;
    }
    return fd;
}

std::string TLiteColumn::gets() {
    const int g = generic();
    if (!used) {
        fs.clear();
        if (g == 1) {
            readText(source());
            if (fs.find("''") != std::string::npos) fs = dequoted(fs);
        } else {
            readValue();
        }
        used = true;
    }
    switch (g) {
    case 3:
        fs = IntToStr(fi);
        break;
    case 6:
        fs = os ? decimalsNeeded(fd, decplaces > 0 ? decplaces : 6) : realLiteral(fd);
        break;
    case 15:
        fs = valid ? "xxxx" : "";
        break;
    default:
        break;
    }
    return fs;
}

TMemoryStream* TLiteColumn::getmem() {
    if (used) return valid ? fmem.get() : nullptr;
    try {
        sqlite3_stmt* stmt = source();
        valid = present(stmt);
        if (valid) {
            if (!fmem) fmem = std::make_unique<TMemoryStream>();
            valid = lr->db->getBlob(stmt, startIndex, fmem.get());
        }
    } catch (const std::exception&) {
        valid = false;
    }
    used = true;
    return valid ? fmem.get() : nullptr;
}

TPtrStream* TLiteColumn::getdirect() {
    if (!fptr) fptr = std::make_unique<TPtrStream>();
    const void* bytes = nullptr;
    int size = 0;
    if (sqlite3_stmt* stmt = source()) lr->db->getBlob(stmt, startIndex, bytes, size);
    fptr->SetPointer(bytes, size);
    return fptr.get();
}

void TLiteColumn::readValue() {
    switch (generic()) {
    case 1:
        gets();
        break;
    case 3:
        geti();
        break;
    case 6:
        getd();
        break;
    case 15:
        getmem();
        break;
    default:
        break;
    }
}

bool TLiteColumn::getXY(TpolyXyValues& xy) {
    if (used) return fmem && lib().MemToXY(fmem.get(), xy);
    sqlite3_stmt* stmt = source();
    if (!stmt) {
        xy.clear();
        return false;
    }
    return lr->db->getXY(stmt, startIndex, xy);
}

// ---- writing ----
// A value set is present: asking null, or the blob, afterwards must not drop it as the stale
// absence of the row it replaces.

void TLiteColumn::setd(double x) {
    fd = x;
    switch (generic()) {
    case 1:
        fs = os ? os->DoubleToStr(x) : realLiteral(x);
        break;
    case 3:
        fi = roundedInteger(x);
        break;
    default:
        break;
    }
    used = true;
    valid = true;
}

void TLiteColumn::seti(int v) {
    fi = v;
    switch (generic()) {
    case 1:
        fs = IntToStr(v);
        break;
    case 6:
        fd = v;
        break;
    default:
        break;
    }
    used = true;
    valid = true;
}

// Text is kept as given: the writer makes it a literal. Nothing is stored in a blob column, and
// the blob is left as it is.
void TLiteColumn::sets(const std::string& v) {
    switch (generic()) {
    case 1:
        fs = v;
        break;
    case 3:
        if (!readInteger64(v, fi)) fi = 0;
        break;
    case 6:
        fd = os ? os->StrToDouble(v) : 0;
        break;
    default:
        return;
    }
    used = true;
    valid = true;
}

void TLiteColumn::setmem(TMemoryStream* value) {
    if (!fmem) fmem = std::make_unique<TMemoryStream>();
    if (value && value != fmem.get()) {
        const int64_t size = value->Size();
        fmem->setSize(size);
        if (size > 0) std::memcpy(fmem->Memory(), value->Memory(), static_cast<size_t>(size));
    } else if (!value) {
        fmem->Clear();
    }
    fmem->setPosition(0);
    used = true;
    valid = fmem->Size() > 0;
}

void TLiteColumn::setxy(const TpolyXyValues& xy) {
    if (!fmem) fmem = std::make_unique<TMemoryStream>();
    lib().XYtoMem(xy, fmem.get());
    used = true;
    valid = true;
}

// The value is taken as the source's row holds it: text without folding apostrophes, and a NULL
// number (or NULL text) stays NULL when written rather than becoming 0 (or empty text).
void TLiteColumn::assign(TLiteColumn* source) {
    if (!source || source == this) return;
    const int g = genericTypeOf(source->ftType);
    std::string text = source->fs;
    bool isNull = false;
    if (!source->used) {
        switch (g) {
        case 1: {
            TliteRead* cursor = source->lr;
            sqlite3_stmt* stmt = cursor && cursor->db && cursor->stmt && r_sqlite::q ? cursor->stmt : nullptr;
            const int at = source->index;
            if (stmt && (at < 0 || at >= lib().SQLite3_DataCount(stmt))) stmt = nullptr;
            source->valid = stmt && cursor->db->getvalid(stmt, at);
            text = source->valid ? cursor->db->getstr(stmt, at) : std::string();
            isNull = !stmt || lib().Sqlite3_ColumnType(stmt, at) == SQLITE_NULL;
            break;
        }
        case 3:
            source->geti();
            break;
        case 6:
            source->getd();
            break;
        case 15:
            source->getmem();
            break;
        default:
            break;
        }
    }
    ftType = source->ftType;
    used = true;
    valid = source->valid;
    ftoNull = source->ftoNull || ((g == 3 || g == 6) && !source->valid) || (g == 1 && isNull);
    switch (g) {
    case 1:
        fs = text;
        break;
    case 3:
        fi = source->fi;
        break;
    case 6:
        fd = source->fd;
        break;
    case 15:
        if (source->fmem) {
            if (!fmem) fmem = std::make_unique<TMemoryStream>();
            const int64_t size = source->fmem->Size();
            fmem->setSize(size);
            if (size > 0) std::memcpy(fmem->Memory(), source->fmem->Memory(), static_cast<size_t>(size));
            fmem->setPosition(0);
        } else {
            fmem.reset();
        }
        break;
    default:
        break;
    }
}

// ---- aggregates over the table ----

double TLiteColumn::aggregate(const char* func) {
    const int g = generic();
    if (!lr || !lr->db || g == 15 || colnameIndex < 0 || colnameIndex >= lr->fcols->Count()) return 0;
    TliteDB* db = lr->db;
    const std::string sql = std::string("SELECT ") + func + "(" + lib().bq(lr->fcols->Strings(colnameIndex)) +
                            ") from " + tableInSQL(lr->fname);
    double result = 0;
    db->fstate = 2;
    sqlite3_stmt* stmt = db->start(sql);
    if (db->getnext(stmt)) {
        switch (g) {
        case 1:
            result = os ? os->StrToDouble(db->getstr(stmt, 0)) : 0;
            break;
        case 3:
            result = static_cast<double>(lib().Sqlite3_ColumnInt64(stmt, 0));
            break;
        default:
            result = lib().Sqlite3_ColumnDouble(stmt, 0);
            break;
        }
    }
    db->finish(stmt);
    db->fstate = 0;
    return result;
}

double TLiteColumn::getMax() {
    return aggregate("max");
}

double TLiteColumn::getMin() {
    return aggregate("min");
}

// ---- files and databases kept in a blob ----

// The step markers go into the error box when something raises.
bool TLiteColumn::openFile(const std::string& filename) {
    std::string step = "a";
    bool result = false;
    try {
        if (generic() != 15 || filename.empty()) return false;
        step = "b";
        const bool loaded = !used;
        TMemoryStream* blob = getmem();
        step = "c";
        if (!blob || blob->Size() == 0) {
            step = "d0";
        } else {
            step = "e " + filename;
            // The file holds the whole blob or stays as it was: never a part of it.
            result = WriteFileAtomic(filename, std::string_view(static_cast<const char*>(blob->Memory()),
                                                                static_cast<size_t>(blob->Size())));
        }
        step = "f";
        if (loaded) {
            fmem.reset();
            used = false;
        }
        step = "g";
    } catch (const std::exception&) {
        errmsg("openFile: " + step);
    }
    return result;
}

bool TLiteColumn::openFile(std::string& filename, const std::string& ext) {
    filename.clear();
    if (generic() != 15) return false;
    try {
        const bool loaded = !used;
        TMemoryStream* blob = getmem();
        if (blob && blob->Size() > 0)
            filename = writeTempFile(ext, blob->Memory(), static_cast<size_t>(blob->Size()));
        if (loaded) {
            fmem.reset();
            used = false;
        }
    } catch (const std::exception&) {
        errmsg("openFile: " + ext);
        filename.clear();
    }
    return !filename.empty();
}

bool TLiteColumn::storeFile(const std::string& filename) {
    if (generic() != 15) return false;
    auto bytes = std::make_unique<TMemoryStream>();
    if (filename.empty() || !bytes->LoadFromFile(filename)) return false;
    bytes->setPosition(0);
    fmem = std::move(bytes);
    used = true;
    valid = fmem->Size() > 0;
    return true;
}

// A file that could not be stored is kept.
bool TLiteColumn::closeFile(const std::string& filename) {
    if (!storeFile(filename)) return false;
    if (os) os->deletefile(filename);
    return true;
}

bool TLiteColumn::openDB(std::unique_ptr<TliteDB>& db) {
    std::string name;
    if (!openFile(name, "db3")) return false;
    auto made = std::make_unique<TliteDB>();
    made->setfile(name);
    if (!made->valid()) {
        made.reset();
        if (os) os->deletefile(name);
        return false;
    }
    db = std::move(made);
    return true;
}

void TLiteColumn::closeDB(std::unique_ptr<TliteDB>& db) {
    if (!db) return;
    const std::string name = db->database();
    db->vacuum();
    db.reset();
    if (!name.empty()) closeFile(name);
}
