/*
 * Provides the base services of the object layer: components that own other components, string
 * lists with their text forms, and streams over memory or a file. The general string list methods
 * work through accessors such as Strings, Add and Delete, which TStringList backs with one vector
 * of string and object pairs. Bulk edits run between BeginUpdate and EndUpdate, so a TStringList
 * reports them to OnChange once, when its update count falls back to zero. While a TStringList is
 * sorted, lookups and additions go through the binary search in Find, which needs the items
 * ordered by the current CompareStrings. The stream helpers for size, exact reads and writes, and
 * copying are built from the Read, Write and Seek of each concrete stream.
 */
#include "classes.h"
#include "sysutils.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

bool TObject::ClassNameIs(const std::string& name) const { return SameText(ClassName(), name); }

// ---- TComponent ----

TComponent::TComponent(TComponent* aowner) {
    if (aowner) aowner->InsertComponent(this);
}

// Deletes the components it still owns, last inserted first, then leaves its own owner's list so
// that the owner will not delete it again.
TComponent::~TComponent() {
    fdestroying = true;
    while (!fcomponents.empty()) {
        // Each child is taken off the list and loses its owner before the delete, so its
        // destructor does not call back into RemoveComponent here. The list is read afresh in each
        // round because a child's destructor may remove siblings from it.
        TComponent* c = fcomponents.back();
        fcomponents.pop_back();
        c->fowner = nullptr;
        delete c;
    }
    if (fowner) fowner->RemoveComponent(this);
}

// Takes over ownership: a component has one owner at a time, so it leaves the previous one first.
// Null and a component already owned here are ignored, which keeps it from being listed, and later
// deleted, twice.
void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->fowner == this) return;
    if (c->fowner) c->fowner->RemoveComponent(c);
    c->fowner = this;
    fcomponents.push_back(c);
}

// Gives up ownership without deleting; from here on the component's lifetime is the caller's
// concern.
void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(fcomponents.begin(), fcomponents.end(), c);
    if (it != fcomponents.end()) fcomponents.erase(it);
    if (c) c->fowner = nullptr;
}

// ---- TStrings ----

int TStrings::CompareStrings(const std::string& a, const std::string& b) const { return utf8CompareText(a, b); }

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Strings(i), s) == 0) return i;
    return -1;
}

// Object pointers are copied along with the strings, so both lists then refer to the same objects.
void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Strings(i), other.Objects(i));
    EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
    // Without this test the Clear below would empty the source as well.
    if (&other == this) return;
    BeginUpdate();
    Clear();
    AddStrings(other);
    EndUpdate();
}

// The part before the first separator; a line without one has no name and gives an empty string.
std::string TStrings::Names(int i) const {
    const std::string& s = Strings(i);
    const size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int i) const {
    // A bad index gives an empty string instead of an exception, so Values can pass on the -1 that
    // IndexOfName returns for an unknown name.
    if (i < 0 || i >= Count()) return {};
    const std::string& s = Strings(i);
    const size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = Strings(i);
        const size_t p = s.find(NameValueSeparator);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const { return ValueFromIndex(IndexOfName(name)); }

// An empty value removes the line, so a name with an empty value cannot be stored this way.
// Otherwise the first line with that name is replaced, or a new one is added.
void TStrings::setValues(const std::string& name, const std::string& value) {
    const int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const std::string line = name + NameValueSeparator + value;
    if (i < 0) Add(line);
    else setStrings(i, line);
}

// Each line gets a line break after it, the last one too; setText does not turn that final break
// into an extra empty line.
std::string TStrings::Text() const {
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        result += Strings(i);
        result += sLineBreak;
    }
    return result;
}

// Splits at CR, LF or CR LF, which may be mixed. For example "a\r\n\nb" gives "a", an empty line
// and "b": the CR LF pair counts as one break and the LF after it closes an empty line.
void TStrings::setText(const std::string& text) {
    BeginUpdate();
    Clear();
    size_t start = 0;
    const size_t n = text.size();
    while (start < n) {
        size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
        Add(text.substr(start, end - start));
        if (end < n && text[end] == '\r') {
            ++end;
            if (end < n && text[end] == '\n') ++end;
        } else if (end < n) {
            ++end;
        }
        start = end;
    }
    EndUpdate();
}

std::string TStrings::DelimitedText() const {
    const int n = Count();
    // A single empty string is written as a pair of quotes, since an empty result would read back
    // as a list without items.
    if (n == 1 && Strings(0).empty()) return std::string(2, QuoteChar);
    std::string result;
    for (int i = 0; i < n; ++i) {
        std::string s = Strings(i);
        bool quote = false;
        for (char c : s) {
            // Without StrictDelimiter, blanks and control characters force quotes too, because
            // setDelimitedText would split the item at them.
            if (c == QuoteChar || c == Delimiter || (!StrictDelimiter && static_cast<unsigned char>(c) <= ' ')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            std::string q(1, QuoteChar);
            for (char c : s) {
                q += c;
                // A quote inside the item is doubled, which the parser reads back as one.
                if (c == QuoteChar) q += c;
            }
            q += QuoteChar;
            s = q;
        }
        if (i > 0) result += Delimiter;
        result += s;
    }
    return result;
}

// Reads items that are plain or quoted. Without StrictDelimiter, blanks separate items just as the
// delimiter does: with comma and double quote, the text a b,"c ""d""", gives four items: a, then
// b, then c "d", then an empty one for the comma at the end. With StrictDelimiter, a b stays one
// item.
void TStrings::setDelimitedText(const std::string& text) {
    BeginUpdate();
    Clear();
    const size_t n = text.size();
    auto blank = [&](size_t k) { return k < n && text[k] != 0 && static_cast<unsigned char>(text[k]) <= ' '; };
    size_t p = 0;
    if (!StrictDelimiter)
        while (blank(p)) ++p;
    while (p < n) {
        std::string s;
        if (text[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (text[p] == QuoteChar) {
                    // Two quotes in a row stand for one quote character in the item; a single one
                    // closes it.
                    if (p + 1 < n && text[p + 1] == QuoteChar) {
                        s += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            const size_t p1 = p;
            while (p < n && text[p] != Delimiter &&
                   (StrictDelimiter || static_cast<unsigned char>(text[p]) > ' '))
                ++p;
            s = text.substr(p1, p - p1);
        }
        Add(s);
        if (!StrictDelimiter)
            while (blank(p)) ++p;
        if (p < n && text[p] == Delimiter) {
            // A delimiter as the last character means one more, empty item, which the outer loop
            // would not reach because the text ends there.
            if (p + 1 == n) Add("");
            do {
                ++p;
            } while (!StrictDelimiter && blank(p));
        }
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    // DelimitedText reads its settings from the object, so the comma format is set on it for the
    // call and the previous settings are put back afterwards. The list's items do not change.
    TStrings* self = const_cast<TStrings*>(this);
    const char d = Delimiter, q = QuoteChar;
    const bool strict = StrictDelimiter;
    self->Delimiter = ',';
    self->QuoteChar = '"';
    self->StrictDelimiter = false;
    std::string result = DelimitedText();
    self->Delimiter = d;
    self->QuoteChar = q;
    self->StrictDelimiter = strict;
    return result;
}

void TStrings::setCommaText(const std::string& text) {
    const char d = Delimiter, q = QuoteChar;
    const bool strict = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    setDelimitedText(text);
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

bool TStrings::LoadFromFile(const std::string& name) {
    std::string bytes;
    // The file is read before anything is touched, so on failure the list and its Encoding stay as
    // they were.
    if (!ReadFileBytes(name, bytes)) return false;
    TTextEncoding enc = teNone;
    std::string text = decodeTextBytes(bytes, enc);
    setText(text);
    // The detected encoding is kept so that SaveToFile can write the text back in it.
    Encoding = enc;
    return true;
}

bool TStrings::SaveToFile(const std::string& name) const {
    // A file read as Windows-1252 is written back as UTF-8, so no character is lost.
    const TTextEncoding enc = Encoding == teWindows1252 ? teUtf8 : Encoding;
    return WriteFileAtomic(name, encodeTextBytes(Text(), enc));
}

// ---- TStringList ----

TStringList::~TStringList() {
    // The handlers are dropped first, so that no notification goes out while the list is being
    // taken apart.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects)
        for (auto& it : fitems) delete it.o;
}

void TStringList::checkIndex(int i) const {
    if (i < 0 || i >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}

void TStringList::changed() {
    if (fupdateCount == 0 && OnChange) OnChange(this);
}

void TStringList::EndUpdate() {
    // Only the outermost EndUpdate notifies; a surplus call finds the count at zero and does
    // nothing.
    if (fupdateCount > 0 && --fupdateCount == 0) changed();
}

const std::string& TStringList::Strings(int i) const {
    checkIndex(i);
    return fitems[i].s;
}

void TStringList::setStrings(int i, const std::string& s) {
    checkIndex(i);
    // Replacing a string in place could break the order that Find relies on.
    if (fsorted) throw EStringListError("Operation not allowed on sorted list");
    fitems[i].s = s;
    changed();
}

TObject* TStringList::Objects(int i) const {
    checkIndex(i);
    return fitems[i].o;
}

void TStringList::setObjects(int i, TObject* o) {
    checkIndex(i);
    fitems[i].o = o;
    changed();
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
    if (fcaseSensitive) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    return utf8CompareText(a, b);
}

// Binary search that also gives the insertion point when nothing matches: in "a", "c" a search for
// "b" returns false with index 1. With dupAccept a match does not end the search, which goes on to
// the left and yields the first of several equal items; otherwise setting lo to mid, above hi,
// ends the loop at that match.
bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(fitems[mid].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// Duplicates matters only while the list is sorted; an unsorted list appends without looking. With
// dupIgnore the index of the existing item is returned and the object passed in is neither stored
// nor deleted, so it stays with the caller.
int TStringList::AddObject(const std::string& s, TObject* o) {
    int index = Count();
    if (fsorted) {
        if (Find(s, index)) {
            if (Duplicates == dupIgnore) return index;
            if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
        }
    }
    InsertObject(index, s, o);
    return index;
}

void TStringList::Insert(int i, const std::string& s) { InsertObject(i, s, nullptr); }

// An index equal to Count appends. The position is not checked against the sort order, so for a
// sorted list it has to be the one Find gave.
void TStringList::InsertObject(int i, const std::string& s, TObject* o) {
    if (i < 0 || i > Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    if (OnChanging && fupdateCount == 0) OnChanging(this);
    fitems.insert(fitems.begin() + i, Item{s, o});
    changed();
}

void TStringList::Delete(int i) {
    checkIndex(i);
    if (OnChanging && fupdateCount == 0) OnChanging(this);
    // The entry leaves the list before its object is deleted, so a destructor that looks at the
    // list no longer finds it.
    TObject* o = fitems[i].o;
    fitems.erase(fitems.begin() + i);
    if (OwnsObjects) delete o;
    changed();
}

void TStringList::Clear() {
    if (fitems.empty()) return;
    if (OnChanging && fupdateCount == 0) OnChanging(this);
    // The items are moved out first, so the list is already empty while the owned objects are
    // deleted.
    std::vector<Item> old;
    old.swap(fitems);
    if (OwnsObjects)
        for (auto& it : old) delete it.o;
    changed();
}

int TStringList::IndexOf(const std::string& s) const {
    if (!fsorted) return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int i, int j) {
    checkIndex(i);
    checkIndex(j);
    std::swap(fitems[i], fitems[j]);
    changed();
}

// The target is the item's index after the move: in "a", "b", "c", "d", moving 0 to 2 gives "b",
// "c", "a", "d". Removal shortens the list by one, so the last valid index then inserts at the
// end.
void TStringList::Move(int from, int to) {
    checkIndex(from);
    checkIndex(to);
    Item it = fitems[from];
    fitems.erase(fitems.begin() + from);
    fitems.insert(fitems.begin() + to, it);
    changed();
}

// The sort is stable, so strings that compare equal keep their relative order.
void TStringList::Sort() {
    std::stable_sort(fitems.begin(), fitems.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
    changed();
}

void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& compare) {
    // The comparison works on indices, so sort a permutation and apply it afterwards.
    std::vector<int> order(fitems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(fitems.size());
    for (int i : order) sorted.push_back(fitems[i]);
    fitems.swap(sorted);
    changed();
}

void TStringList::setSorted(bool v) {
    if (v && !fsorted) {
        // The flag is set before sorting, so an OnChange handler called by Sort already sees a
        // sorted list. Turning sorting off leaves the items in their present order.
        fsorted = true;
        Sort();
    }
    fsorted = v;
}

void TStringList::setCaseSensitive(bool v) {
    if (v == fcaseSensitive) return;
    fcaseSensitive = v;
    // The comparison has changed, so the old order no longer suits the binary search in Find.
    if (fsorted) Sort();
}

// ---- TStream ----

int64_t TStream::Size() {
    // The size is found by seeking to the end, and the position is put back afterwards.
    const int64_t pos = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

// All or nothing: a short read, which Read reports only by its count, becomes an exception here.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A count of 0 means the whole source from its beginning; any other count copies from the source's
// current position. Data goes through a buffer of at most 1 MiB, so 3,000,000 bytes take two
// rounds of 1,048,576 and one of 902,848. A source that ends early raises EReadError, with the
// earlier rounds already written.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.setPosition(0);
        count = source.Size();
    }
    std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t done = 0;
    while (done < count) {
        const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        done += n;
    }
    return done;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fpos >= Size()) return 0;
    const int64_t n = std::min(count, Size() - fpos);
    std::memcpy(buffer, fdata.data() + fpos, static_cast<size_t>(n));
    fpos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Seek can leave the position far beyond the data, so this is tested by subtraction, before
    // the addition below could overflow.
    if (count > INT64_MAX - fpos) throw EWriteError("Stream write error: the stream would grow beyond its largest size");
    // Writing past the end grows the data; a gap left by an earlier Seek is filled with zero
    // bytes.
    if (fpos + count > Size()) fdata.resize(static_cast<size_t>(fpos + count));
    std::memcpy(fdata.data() + fpos, buffer, static_cast<size_t>(count));
    fpos += count;
    return count;
}

// Positions before the start become 0, while those beyond the end are kept: Read then returns 0
// and Write extends the data. With 10 bytes, an offset of -3 from the end gives 7.
int64_t TMemoryStream::Seek(int64_t offset, int origin) {
    const int64_t base = origin == soFromCurrent ? fpos : origin == soFromEnd ? Size() : 0;
    int64_t p = 0;
    if (__builtin_add_overflow(base, offset, &p)) p = offset < 0 ? 0 : INT64_MAX; // saturates
    fpos = std::max<int64_t>(p, 0);
    return fpos;
}

void TMemoryStream::setSize(int64_t size) {
    size = std::max<int64_t>(0, size);
    fdata.resize(static_cast<size_t>(size));
    if (fpos > size) fpos = size;
}

void TMemoryStream::Clear() {
    fdata.clear();
    fpos = 0;
}

bool TMemoryStream::LoadFromFile(const std::string& name) {
    std::string bytes;
    if (!ReadFileBytes(name, bytes)) return false;
    fdata.assign(bytes.begin(), bytes.end());
    fpos = 0;
    return true;
}

// Writes the entire contents, whatever the current position is.
bool TMemoryStream::SaveToFile(const std::string& name) const {
    return WriteFileAtomic(name, std::string_view(reinterpret_cast<const char*>(fdata.data()), fdata.size()));
}

// Replaces the contents with the whole source, wherever that stood; afterwards this stream is at
// its start and the source at its end.
void TMemoryStream::LoadFromStream(TStream& s) {
    Clear();
    s.setPosition(0);
    const int64_t n = s.Size();
    fdata.resize(static_cast<size_t>(n));
    s.ReadBuffer(fdata.data(), n);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& name, int mode) : fname(name) {
    // The high byte of the mode chooses between creating and opening, and only the low two bits go
    // on to FileOpen. Either way a failure throws, so a constructed stream holds a valid handle
    // for the destructor to close.
    if ((mode & 0xFF00) == fmCreate) {
        fhandle = FileCreate(name);
        if (fhandle < 0) throw EFCreateError("Cannot create file \"" + name + "\"");
    } else {
        fhandle = FileOpen(name, mode & 3);
        if (fhandle < 0) throw EFOpenError("Cannot open file \"" + name + "\"");
    }
}

TFileStream::~TFileStream() { FileClose(fhandle); }

int64_t TFileStream::Read(void* buffer, int64_t count) {
    const int n = FileRead(fhandle, buffer, static_cast<uint32_t>(std::max<int64_t>(0, count)));
    // An error is reported as 0 bytes, which ReadBuffer turns into an exception.
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    const int n = FileWrite(fhandle, buffer, static_cast<uint32_t>(std::max<int64_t>(0, count)));
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, int origin) { return FileSeek(fhandle, offset, origin); }

void TFileStream::setSize(int64_t size) {
    if (::ftruncate(fhandle, size) != 0) throw EWriteError("Cannot set the size of \"" + fname + "\"");
    // Truncating does not move the file position, so it is brought back to the new end; otherwise
    // the next write would leave a gap.
    if (Position() > size) Seek(size, soFromBeginning);
}
