#pragma once
// What the concerns of the style unit share: the process-wide manager made on first need, the
// conversions of property values, the split of dotted keys, the listing of properties for an
// editor, and the key tables of the style parts.
#include "r_style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace r_style_internal {

// The process-wide style manager, made when there is none.
TstyleMan& manager();

// ---- conversions of property values ----
enum TpartConversion : uint8_t {
    pcNumber,  // a dot as decimal separator, commas ignored; 0 when it does not read
    pcInteger, // 0 when it is not an integer
    pcYesNo,   // true for "yes", "true", "1", "y" or "t" in any case
    pcColour,  // a colour text: the colour and its tint
    pcCode,    // a word of a style vocabulary
    pcText     // the text as given
};

[[nodiscard]] double number(const std::string& value);
[[nodiscard]] int integer(const std::string& value);
[[nodiscard]] bool yesNo(const std::string& value);
void colour(const std::string& value, int& colour, int& tint);
// The colour of a colour text faded toward white by its tint.
[[nodiscard]] int fadedColour(const std::string& value);
// A given colour faded toward white by its tint: the colour as painted, -1 for none.
[[nodiscard]] int painted(int colour, int tint);

// ---- pictures of style sets ----
// A picture from the bytes of the stream: a BMP file as the bitmap reads it, a PNG, JPEG or TIFF
// picture through the imaging component. Null, with the reason in why, when there is none or when
// its header asks for more pixels than a style set keeps (checked before it is decoded).
std::unique_ptr<TBitmap> pictureFromStream(TMemoryStream& mem, std::string& why);
// The same from a picture file.
std::unique_ptr<TBitmap> pictureFromFile(const std::string& filename, std::string& why);

// ---- pixels ----
// A real as the nearest whole pixel, within +-1e9; a value that is no number gives 0.
[[nodiscard]] inline int roundPixel(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// ---- slides ----
[[nodiscard]] double slid(double old, double target, double percent);
// Each channel of old moved percent of the way towards the target colour; a target of -1 gives -1.
[[nodiscard]] int fadedTowards(int old, double target, double percent);

// ---- dotted keys ----
// Splits a key at its first dot into the segment before it and the rest, both trimmed; false, and
// nothing split, for a key without a dot.
bool splitKey(const std::string& key, std::string& first, std::string& rest);

// ---- property lists ----
// Adds the line parent.key=def (key alone when parent is empty) with its id.
void listProperty(TStrings* list, const std::string& parent, const std::string& key, const std::string& def,
                  int id);
// A number of the manager as a listed default: at most six decimals.
[[nodiscard]] std::string listedNumber(double value);
// A property's value as a style's lines keep it: a description's line breaks as "|", which it
// reads back as breaks (a style-set file, one line per property, would keep them only as blanks);
// any other value as it is.
[[nodiscard]] std::string storedValue(const std::string& key, const std::string& value);

// ---- key tables ----
// One row per key of a part: how its value reads, where the editor's list shows it, how it is
// applied and whether it slides. The rows stand in the order of the part's property list.
template <class T> struct TpartKey {
    const char* key;
    TpartConversion conversion;
    int listId;                                                     // -1: not listed
    const char* def;                                                // the listed default, or
    std::string (*defOf)(const T* part, const std::string& parent); // one worked out when listed
    void (*apply)(T& part, const std::string& value);               // nullptr: listed for editors only
    void (*slide)(T& part, double value, double percent);           // nullptr: does not slide
};

template <class T> const TpartKey<T>* findKey(std::span<const TpartKey<T>> keys, std::string_view key) {
    for (const TpartKey<T>& k : keys)
        if (key == k.key) return &k;
    return nullptr;
}

// False when the part has no such key to apply.
template <class T>
bool applyKey(std::span<const TpartKey<T>> keys, T& part, const std::string& key, const std::string& value) {
    const TpartKey<T>* k = findKey(keys, key);
    if (!k || !k->apply) return false;
    k->apply(part, value);
    return true;
}

template <class T>
void slideKey(std::span<const TpartKey<T>> keys, T& part, const std::string& key, double value,
              double percent) {
    const TpartKey<T>* k = findKey(keys, key);
    if (k && k->slide) k->slide(part, value, percent);
}

template <class T>
void listKeys(std::span<const TpartKey<T>> keys, const T* part, const std::string& parent, TStrings* list,
              int parentCode) {
    for (const TpartKey<T>& k : keys)
        if (k.listId >= 0)
            listProperty(list, parent, k.key, k.defOf ? k.defOf(part, parent) : std::string(k.def),
                         k.listId + parentCode);
}

template <class T> bool keyReadsReal(std::span<const TpartKey<T>> keys, std::string_view key) {
    const TpartKey<T>* k = findKey(keys, key);
    return k && k->apply && k->conversion == pcNumber;
}

// Appliers and slides of one field, for the rows of the tables.
template <class T, double T::*field> void setNumber(T& part, const std::string& value) {
    part.*field = number(value);
}
template <class T, int T::*field> void setInteger(T& part, const std::string& value) {
    part.*field = integer(value);
}
template <class T, bool T::*field> void setYesNo(T& part, const std::string& value) {
    part.*field = yesNo(value);
}
template <class T, std::string T::*field> void setText(T& part, const std::string& value) {
    part.*field = value;
}
template <class T, int T::*field, int T::*tint> void setColour(T& part, const std::string& value) {
    colour(value, part.*field, part.*tint);
}
template <class T, double T::*field> void slideNumber(T& part, double value, double percent) {
    part.*field = slid(part.*field, value, percent);
}
template <class T, int T::*field> void slideColour(T& part, double value, double percent) {
    part.*field = fadedTowards(part.*field, value, percent);
}

} // namespace r_style_internal
