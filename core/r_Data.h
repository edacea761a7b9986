#pragma once
// The column schema of attribute tables: name, field type, display name, default, unit, decimals,
// widths and flags of each column, stored one column a line as a definition text.
#include "classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tcolumns;
class TKXini;

// Field-type codes shared by every table reader and writer (1-17 as the class library numbers its
// field types, 7 an unsigned 32-bit integer).
inline constexpr int ft_string = 1;
inline constexpr int ft_smallint = 2;
inline constexpr int ft_integer = 3;
inline constexpr int ft_word = 4;
inline constexpr int ft_boolean = 5;
inline constexpr int ft_double = 6;
inline constexpr int ft_cardinal = 7;
inline constexpr int ft_date = 9;
inline constexpr int ft_time = 10;
inline constexpr int ft_datetime = 11;
inline constexpr int ft_blob = 15;
inline constexpr int ft_memo = 16;
inline constexpr int ft_colour = 51;
inline constexpr int ft_filename = 54;
inline constexpr int ft_filepath = 69;

// A schema holds at most this many columns through count and assign.
inline constexpr int maxColumns = 250;

// ---- Tcolumn ----
class Tcolumn : public TObject {
    KX_CLASS(Tcolumn, r_Data)
  public:
    Tcolumn();
    ~Tcolumn() override;
    // Name "new", type 1, decimals 2, width 10, not multi-line, no unit, display name or default.
    void clear();
    // Sets the type with the default and width that go with it.
    void settype(int Value);
    [[nodiscard]] int datatype() const { return fttype; }
    [[nodiscard]] std::string getdisplay() const { return fdisplay.empty() ? name : fdisplay; }
    [[nodiscard]] std::string displayname() const { return getdisplay(); }
    void setdisplay(const std::string& Value) { fdisplay = Value; }
    // Copies the user-facing settings; position, links, dBase width, index and value stay.
    void assign(const Tcolumn* source);

    int fttype = 1;
    std::string fdisplay;
    intptr_t tag = 0;
    int rawIndex = 0;
    Tcolumns* columns = nullptr;
    bool isLink = false;
    bool hidden = false;
    std::string name;
    std::string value;
    std::string unitname;
    std::string default_; // the default value text
    int decplaces = 2;
    int width = 10;
    int dbfwidth = 0;
    bool multiline = false;
    bool isIndexed = false;
    bool readOnly = false;
    bool customWidth = false;
    std::string pickListName;
    TStringList* pickList = nullptr; // shared, not owned
};

// ---- Tcolumns ----
class Tcolumns : public TObject {
    KX_CLASS(Tcolumns, r_Data)
  public:
    Tcolumns();
    ~Tcolumns() override;
    void clear() { setcount(0); }
    // Above maxColumns the schema is emptied. Growing appends plain columns when owning.
    void setcount(int Value);
    [[nodiscard]] int getcount() const { return static_cast<int>(a.size()); }
    [[nodiscard]] int count() const { return getcount(); }
    // Positions must lie within the schema.
    [[nodiscard]] Tcolumn* getitem(int index) const { return a[index]; }
    [[nodiscard]] Tcolumn* items(int index) const { return getitem(index); }
    [[nodiscard]] std::string getName(int index) const { return a[index]->name; }
    // The schema's own list, refilled on each call: names with their type codes as ids.
    TStringList* getnames();
    TStringList* columnNames() { return getnames(); }
    // Without regard to case; -1 when none.
    [[nodiscard]] int indexOf(const std::string& name) const;
    [[nodiscard]] int indexOf(const Tcolumn* column) const;
    Tcolumn* findOrAdd(const std::string& name, int dataType);
    // index may be the count; fires onInsert.
    Tcolumn* Insert(int index, int dataType);
    Tcolumn* Add(int dataType, const std::string& name);
    Tcolumn* Add(int dataType);
    Tcolumn* Add();
    // A column read from a definition text; no event.
    Tcolumn* Add(const std::string& columnDef);
    // The object itself, neither copied nor linked; no event.
    int Add(Tcolumn* column);
    void Delete(int index);
    void Swap(int a, int b);
    void assign(const Tcolumns* source);
    // Same count and the same names position by position, letter case counting.
    [[nodiscard]] bool sameNames(const Tcolumns* source) const;
    void Merge(const Tcolumns* c);
    // dBase field kind: 1 numeric, 2 logical, 3 date, 4 memo, 0 character.
    [[nodiscard]] static int DBFtype(int ftType);
    [[nodiscard]] std::string columnDef(int index) const;
    void savetoList(TStringList* list) const;
    void LoadFromList(const TStringList* list);
    void saveToIni(TKXini* ini) const;
    void loadFromIni(const TKXini* ini);

    std::unique_ptr<TStringList> flist;
    std::vector<Tcolumn*> a;
    int fileType = 0;
    TNotifyEvent onInsert;
    TNotifyEvent onDelete;
    TNotifyEvent onSwap;
    int changedcolumn = 0;
    int swapcolumn = 0;
    bool ownsColumns = true;
    std::string setname;
    int setIndex = 0;

  private:
    void release(Tcolumn* column) const;
};

// The type code of a type name in a definition text: every name that a definition text is written
// with reads back as its code ("filename" as 69); other words are 1.
[[nodiscard]] int columnTypeFromName(const std::string& word);
// The name a definition text writes for a type code; empty for codes without one.
[[nodiscard]] std::string columnTypeName(int ftType);
