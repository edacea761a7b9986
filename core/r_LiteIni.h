#pragma once
// The light ini: a small in-memory ini file of named sections, each an ordered list of text lines,
// read whole and written back whole. It knows no comments, quoting or path tokens; numbers are
// stored with '.' whatever the locale.
#include "classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace r_LiteIni {

// The positions of a list's entries by name, without regard to case as the list compares them
// (each character case-folded), the first of equal names winning: a lookup among thousands of
// sections without comparing the name with each of them. The owner calls changed() whenever the
// list reports a change; an entry added at the end keeps the index whole (ready before the add,
// appended after it).
class TnameIndex {
  public:
    // The position of the first entry of that name; -1 when there is none.
    [[nodiscard]] int find(const TStrings& list, const std::string& name) const;
    void changed() { fvalid = false; }
    [[nodiscard]] bool ready(const TStrings& list) const { return fvalid && fcount == list.Count(); }
    void appended(const TStrings& list, int index);

  private:
    mutable std::unordered_map<std::u32string, int> fmap;
    mutable bool fvalid = false;
    mutable int fcount = 0;
};

} // namespace r_LiteIni

// ---- TiniLite ----
// Section names and keys are matched without regard to case, the first of two equal names
// winning. A key is the text before the first '=' exactly as it stands, the value all after it.
// One entry is one line of the file: line breaks in a value are written as blanks, and a key that
// would not read back as itself (see r_LiteIni::keyFits) is not written at all.
class TiniLite : public TObject {
    KX_CLASS(TiniLite, r_LiteIni)
  public:
    // Reads the file when filename names an existing file; raises EFOpenError, its text telling
    // why, when it exists but cannot be read, is no plain file (a pipe, a device) or holds more
    // than r_LiteIni::maxFileBytes.
    explicit TiniLite(const std::string& filename);
    // Writes the file back when changed is set.
    ~TiniLite() override;

    const std::string& filename() const { return fname; }
    TStringList* sections() const { return flist.get(); }

    // saveToFile(fname) when there is a file name. True when the file was written.
    bool UpdateFile();
    // Writes the sections that hold lines; the previous file stays whole until the new one is
    // complete, and a read-only file is not replaced. False when nothing was written; error then
    // tells why.
    bool saveToFile(const std::string& filename) const;
    bool saveToFile(const std::string& filename, std::string& error) const;

    // Raises EStringListError for an index outside the sections.
    [[nodiscard]] TStringList* getSection(int index) const;
    // The first section named group; nullptr when there is none.
    [[nodiscard]] TStringList* getSec(const std::string& group) const;
    // The first section named group, added at the end (without lines) when there is none, as a
    // write finds it. Does not set changed.
    TStringList* findOrAddSection(const std::string& group);
    // A missing section leaves list untouched.
    void ReadSectionWithValues(const std::string& section, TStringList* list) const;
    // An entry with nothing after '=' gives the empty text, not def.
    [[nodiscard]] std::string readString(const std::string& group, const std::string& key,
                                         const std::string& def) const;
    // def for a missing or empty value and for a value that is not a whole number.
    [[nodiscard]] int readInteger(const std::string& group, const std::string& key, int def) const;
    // A missing key gives def rounded to the six stored decimals, as does a value that is not a
    // number.
    [[nodiscard]] double readFloatUK(const std::string& group, const std::string& key, double def) const;
    // Replaces the first entry of key in place or appends key=value; a missing section is
    // appended at the end. Sets changed. Each line break in value (CR LF, CR or LF) is stored as
    // one blank; a key that does not fit (r_LiteIni::keyFits) leaves the ini unchanged.
    void writeString(const std::string& group, const std::string& key, const std::string& value);
    void writeInteger(const std::string& group, const std::string& key, int value);
    // Fixed notation, six decimals, '.'.
    void writeFloatUK(const std::string& group, const std::string& key, double value);
    [[nodiscard]] bool ValueExists(const std::string& group, const std::string& key) const;
    // The section's lines become a copy of list's (none for a null list). Does not set changed.
    void writeSection(const std::string& group, const TStrings* list);
    // Removes the first section of that name. Sets changed.
    void eraseGroup(const std::string& group);
    // Removes every section. Does not set changed.
    void eraseAll();
    // Removes every section as eraseAll does, handing over their line lists in order: a writer
    // that writes most sections anew writes over their lines in place (a list of 100,000
    // locations freed and made again cost more than a second).
    [[nodiscard]] std::vector<std::unique_ptr<TStringList>> takeSections();
    // Adds a section of that name with lines at the end, without looking for one of the name: for
    // a writer whose names are all different. Does not set changed.
    void appendSection(const std::string& group, std::unique_ptr<TStringList> lines);

    // Set by every value write and by eraseGroup, never cleared.
    bool changed = false;

  private:
    std::string fname;
    std::unique_ptr<TStringList> flist; // section names, each owning its TStringList of lines
    TTextEncoding fencoding = teNone;   // of the file read, kept when it is written back
    // An ini of thousands of sections would otherwise look each one up by comparing it with all
    // the names before it.
    r_LiteIni::TnameIndex findex;
    [[nodiscard]] int sectionIndex(const std::string& group) const;
};

namespace r_LiteIni {

// The most a settings file may hold: far more than any list of locations (100,000 of them take
// 15 MB), small enough that reading one never runs the program out of memory.
inline constexpr int64_t maxFileBytes = int64_t{128} << 20;

// The text with each line break (CR LF, CR or LF) replaced by one blank: what one line of an ini
// file can hold. Values, section names and lines are written through it.
[[nodiscard]] std::string oneLine(const std::string& s);
// Whether key, written as key=value, reads back as the same key: it holds no line break and no
// '=', and its first non-blank character is not '[' (which would start a section).
[[nodiscard]] bool keyFits(const std::string& key);
// A number as writeFloatUK writes it: fixed notation, six decimals, '.', no sign on a zero.
[[nodiscard]] std::string fixed6(double d);

// Replaces the file name by bytes so that, whatever fails, the file holds either its whole old
// text or the whole new one (the layer's WriteFileAtomic): the bytes go to a temporary file in the
// same folder, are flushed to the disk and the temporary file is renamed over name (a link is
// followed to its file). With keepAs, the previous file is also kept under that name before it is
// replaced. An existing file without write permission is not replaced. False, with every file as
// it was, when a step fails; error then tells which.
bool replaceFile(const std::string& name, std::string_view bytes, const std::string& keepAs,
                 std::string& error);
bool replaceFile(const std::string& name, std::string_view bytes);

// A new name for a temporary file beside name, of the form replaceFile gives its own: "." + the
// file's name + ".~" + this process's id + "-" + a number + ".tmp". For a writer that fills a file
// of its own and then renames it over name.
[[nodiscard]] std::string temporaryName(const std::string& name);
// Removes the temporary files beside name that a save killed half-way left behind (those named as
// temporaryName names them), except those of a process that is still running, which may be
// writing it now. Returns the names removed.
std::vector<std::string> removeLeftovers(const std::string& name);

} // namespace r_LiteIni
