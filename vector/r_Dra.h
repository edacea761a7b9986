#pragma once
// Vector drawing objects and what holds them: the drawing object (a point, line, polygon, text,
// multi-part or network object with its parts in world metres, attribute values, caption, label
// placement and style overrides), the collection that keeps objects in drawing order with the
// attribute column schema, bounds, data ids, links, attachments and hit tests, and the user
// symbols (lists of drawing elements, each stored as one line of text) with their collection.
//
// Object type codes: 1 point, 2 line, 6 polygon, 10 multipoint, 11 multiline, 12 multipolygon,
// 20 text, 55 link, 56 node, 57 spoke (0: not typed yet). Object states: 0 normal, 4 selected,
// 64 not writable to a drawing file, 128 passed over by hit and view tests.
//
// Attribute codes: 0 and above address the collection's attribute columns (the position in an
// object's attribute list); negative codes address built-in attributes (-2 style number, -3 object
// type, -4 id, -5 area m2, -6 length m, -7 altitude, -8 area ha, -10 caption, -13 style codes,
// -14 text height, -15 text rotation, -17 serial, -18 line label mode, -19/-20 label x/y,
// -21/-22 tip x/y, -23 label rotation, -24 tip type, -25 symbol size, -26/-27 vertical and
// horizontal justification, -28 label factor); -99 is "no such column".
//
// Every operation runs with the environment object alive (numbers, files and words go through it).
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBitmap;
class TKXini;
class TMemoryStream;
class Treadstream;
class TwriteStream;
class Tcolumns;
class ThitList;
class TgobArray;

// seedx holds this while an object's label seed is not computed.
inline constexpr double seedNotComputed = 2147483647.0;
// The code of a name that is no attribute.
inline constexpr int noColumn = -99;
// A user symbol's code is valid from here on; new codes lie between it and this plus 2000000000.
inline constexpr int firstSymbolCode = 1000000;

// ==== user symbols ====

// ---- TelementRec ----
// One drawing element of a user symbol. Types: 1 symbol (a reference to the numbered symbol
// `symbol`), 2 line, 6 polygon, 20 text, 24 circle, 25 rectangle, 27 ellipse, 70 bitmap,
// 71 metafile. Positions are in the symbol's own frame. A metafile keeps the hexadecimal text it
// was read from in emfDef (no metafile can be played here) and writes it back unchanged.
class TelementRec : public TObject {
    KX_CLASS(TelementRec, r_Dra)
  public:
    TelementRec();
    ~TelementRec() override;

    // Every stored field, the points, and copies of the bitmap and the metafile (the target's own
    // are freed when the source has none); not `selected`.
    void assign(const TelementRec* source);
    // Key-value form for editors and importers; keys are matched exactly, numbers use '.'.
    void setProperty(const std::string& key, const std::string& value);

    int obType = 0;
    bool transparent = false;
    bool bold = false;
    bool italic = false;
    bool selected = false; // editor selection: neither stored nor copied
    int symbol = 0;
    int colour = -1;
    int anchorx = -100; // not stored
    int anchory = -100;
    int fillColour = -1;
    // Centre of circles, ellipses, symbols, bitmaps and metafiles; the anchor of texts.
    double cx = 0;
    double cy = 0;
    double radius = 0;
    // For texts the text height.
    double linewidth = 2.5;
    // Ellipse extent; rectangle extent while it has no corner points.
    double width = 0;
    double height = 0;
    std::string textstr;
    std::string fontname;
    // Points of lines and polygons; the two corners of a rectangle.
    Txyvalues xy;
    std::unique_ptr<TBitmap> bm;
    std::unique_ptr<TMetafile> emf;
    std::string emfDef;
};

// ---- TsymbolElements ----
// A user symbol: its elements in drawing order, a code, a name and an insertion point ((0, 0) for
// none), and its text form, the symbol line:
//   <code>=<name>[;insert,<x>,<y>];<record>;<record>...
// with numbers written with two decimals and '.', colours as decimal integers.
class TsymbolElements : public TObject {
    KX_CLASS(TsymbolElements, r_Dra)
  public:
    // A new random code.
    TsymbolElements();
    ~TsymbolElements() override;

    // No elements, no name, code 0, no insertion point.
    void clear();
    // The name, the insertion point and copies of the elements; the code stays.
    void assign(const TsymbolElements* source);
    int add();
    // Indices outside the list change nothing.
    void delete_(int index);
    void swap(int index1, int index2);
    [[nodiscard]] int indexof(const TelementRec* e) const;
    // Null outside the list.
    [[nodiscard]] TelementRec* getitem(int index) const;
    [[nodiscard]] int getcount() const { return static_cast<int>(a.size()); }
    // Frees every element and makes n new ones.
    void setcount(int n);
    // Any element is a line or is transparent.
    [[nodiscard]] bool getHasLines() const;
    // The symbol line. A rectangle without its two corners gets them from its centre and extent
    // first. Lines of fewer than 2 points, polygons of fewer than 3, bitmaps without a picture and
    // elements of other types give no record.
    std::string getdef();
    // Reads a symbol line (after clear). False, with the reason in err, when something of the text
    // could not be kept: no "=" before the name, a record of an unknown kind, a line or polygon
    // short of points, a bitmap whose picture cannot be decoded. What could be read is kept;
    // unreadable numbers read as 0.
    bool setdef(const std::string& text);

    std::vector<std::unique_ptr<TelementRec>> a;
    double insertx = 0;
    double inserty = 0;
    std::string name;
    int code = 0;
    std::string err;
};

// ---- TcustomSymbols ----
// A collection of user symbols kept as their symbol lines: `list` holds one line per symbol (its
// name is the code), with the symbol object, once made, as the line's object (owned); `names`
// holds the codes as text, parallel to `list`. Stored as a text file of symbol lines (an optional
// "[...]" header line first) or as the section "symbols" of an ini file.
class TcustomSymbols : public TObject {
    KX_CLASS(TcustomSymbols, r_Dra)
  public:
    // The configuration folder's "custom symbols.txt", read when it exists.
    TcustomSymbols();
    // A project, style-set or symbols file (".geo", ".styles", ".symbols") read as an ini, its
    // section "symbols" (a file that is no ini is read as lines and never written back); any
    // other file read as lines, a "[...]" header line left out.
    explicit TcustomSymbols(const std::string& filename);
    // No file.
    [[nodiscard]] static std::unique_ptr<TcustomSymbols> createEmpty();
    // When changed, with a file name and not read-only, the symbols are written to the file's
    // section "symbols" (its "filename" lines kept, lines without a definition left out).
    ~TcustomSymbols() override;

    void clear();
    [[nodiscard]] int getcount() const;
    // False and a new random code when code is below firstSymbolCode.
    bool checkCode(int& code);
    void loadfromini(TKXini* ini);
    // The section "symbols" (else "custom symbols"): every line whose code is not yet here.
    void addfromini(TKXini* ini);
    // <code>=<definition> unless that code is here already.
    bool add(const std::string& name, const std::string& definition);
    // <new code>=<definition>; the line's index.
    int add(const std::string& definition);
    // <new code>=<definition> at index; the new code.
    int insert(int index, const std::string& definition);
    void savetoIni(TKXini* ini);
    // Lines of symbols; invalid codes are replaced and then written back to the file.
    void loadFromTextFile(const std::string& filename);
    void loadFromFile(const std::string& filename);
    void saveToFile(const std::string& filename);
    [[nodiscard]] int indexOf(const TsymbolElements* sy) const;
    // The symbol object of a code (made from its line on first request), or null.
    TsymbolElements* find(int uid);
    TsymbolElements* FindOrAdd(int uid);
    // A copy of the source's symbol uid under the same code; its index, -1 when the source has
    // none.
    int copy(TcustomSymbols* source, int uid);
    // Null outside 0 .. count - 1.
    TsymbolElements* getItem(int index);
    [[nodiscard]] bool exists(int uid) const;
    // Rewrite the line of a symbol from its object.
    void update(int uid);
    void update(TsymbolElements* sy);
    void update();
    TsymbolElements* new_();
    void delete_(int index);
    void swap(int a, int b);
    // A copy of sy with its code (replacing the symbol of that code when there is one); its index.
    int add(const TsymbolElements* sy);
    void append(TcustomSymbols* symbols);

    TsymbolElements* se = nullptr; // the symbol object made last by getItem
    std::string fname;
    bool changed = false;
    bool readonly = false;
    std::unique_ptr<TStringList> list;
    std::unique_ptr<TStringList> names;

  private:
    struct Tempty {};
    explicit TcustomSymbols(Tempty);
    void doChange(TObject* sender);
    // The symbol object of line index, made when missing.
    TsymbolElements* objectOf(int index);
    // Appends or inserts <code>=<definition> with its code in names.
    int addLine(int index, int code, const std::string& definition);
    void rewrite(int index);
};

// ==== drawing objects ====

// ---- Tfilerec ----
// A record an object may carry for its users; the object frees it.
class Tfilerec : public TObject {
    KX_CLASS(Tfilerec, r_Dra)
  public:
    int32_t address = 0;
    int32_t size = 0;
    Tpoints attach;
    Tpoints att;
    int32_t extras = 0;
};

// ---- TgobDataList ----
// The attribute values of an object: a string list of its own, held in one block (the count,
// the end of each value, then the characters one after another). A collection holds one per
// object and objects are made by the hundred thousand; a list of separate strings took four
// blocks of the heap per object. The blocks come from the unit's room of small blocks.
// Indexes out of the list raise EStringListError, as a string list's do.
class TgobDataList {
  public:
    TgobDataList() = default;
    TgobDataList(const TgobDataList&) = delete;
    TgobDataList& operator=(const TgobDataList&) = delete;
    ~TgobDataList();

    [[nodiscard]] int Count() const { return fblock ? static_cast<int>(fblock[0]) : 0; }
    [[nodiscard]] std::string Strings(int i) const { return std::string(view(i)); }
    // The value in place, valid until the list next changes.
    [[nodiscard]] std::string_view view(int i) const;
    void setStrings(int i, std::string_view s);
    int Add(std::string_view s);
    void Insert(int i, std::string_view s);
    void Delete(int i);
    void Clear();
    void Move(int from, int to);
    void Exchange(int i, int j);
    void Assign(const TgobDataList& source);
    // Cut to n values, or padded with empty ones.
    void setCount(int n);
    // Every value at once, n of them from first, in one block; the views may point into this list.
    void setValues(const std::string_view* first, size_t n);
    void setValues(const std::string* first, size_t n) {
        setValuesOf(n, [first](size_t k) { return std::string_view(first[k]); });
    }
    // Every value at once, value(k) giving each of n (k from 0).
    template <class F>
    void setValuesOf(size_t n, F value) {
        std::string_view local[32];
        std::vector<std::string_view> more;
        std::string_view* v = local;
        if (n > std::size(local)) {
            more.resize(n);
            v = more.data();
        }
        for (size_t k = 0; k < n; ++k) v[k] = value(k);
        setValues(v, n);
    }

  private:
    void checkIndex(int i) const;
    uint32_t* fblock = nullptr;
};

// ---- Tgob ----
// One drawing object. Parts live in xy (every type but 12) or polyxy (12: one ring list per
// member polygon, outer ring first). An object made by a collection has g, uid and index set and
// an attribute list with every column's default; an object also works alone (g null).
class Tgob : public TkxObject {
    KX_CLASS(Tgob, r_Dra)
  public:
    // Type 0, state 0, label factor 1, justifications 6, symbol size 100, seed not computed.
    Tgob();
    ~Tgob() override;
    // Objects are made and freed by the hundred thousand: their room comes from slabs of the
    // unit's own (see r_Dra.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    // ---- type, caption, id, attributes ----
    // Types 1, 2 and 6 draw the collection's next data id while dataid is 0; a line puts its
    // label at 50 percent of its length (tipx) in label mode 0 (symbolMultiply).
    void setType(int value);
    [[nodiscard]] int obType() const { return fobtype; }
    [[nodiscard]] const std::string& getcaption() const { return fcaption; }
    [[nodiscard]] const std::string& getid() const { return fid; }
    TgobDataList* getDataList() { return &fdataList; }
    // gobValue(this, code).
    [[nodiscard]] std::string getcol(int code);
    // Sets an attribute from its text form and marks the collection changed. Data codes 0 to 999
    // pad the attribute list to that position and store a text holding a comma in double quotes;
    // -13 takes blank-separated "code,value" pairs; codes that address nothing set nothing.
    void setcol(int code, const std::string& s);
    // The attributes of codes 0 to row's length - 1 at once, from their text forms, as setcol
    // would store each: a reader's row, in one block.
    void setcols(const std::vector<std::string>& row);
    // A column of the collection by name (in any case), else, with their exact case,
    // "caption"/"default caption", "id"/"default id", "style"/"default style"; empty for anything
    // else.
    [[nodiscard]] std::string getdata(const std::string& name);
    void setdata(const std::string& name, const std::string& s);

    // ---- style overrides ----
    // A value equal to def removes the pair of code.
    void updateStyle(int code, int value, int def);
    void updateStyle(int code, int value);
    [[nodiscard]] int styleValue(int code, int def) const;

    // ---- geometry ----
    void updateBounds();
    // The box of every point (bounds kept without points); changeLabel marks the seed not
    // computed; the cached area and length are always reset.
    void updateBounds(bool changeLabel);
    // Square metres of a polygon or multipolygon, outer rings turned to run with positive area and
    // holes negative in place (the collection is marked changed when a ring turns); 0 for other
    // types. A positive area is cached.
    double getarea();
    // Metres along every part of a line, polygon or multiline (every ring of a multipolygon);
    // cached while not 0.
    double getlength();

    // ---- justification ----
    // -1 and 99 restore 6 and clear the explicit flag (bit value 1).
    void setHjustify(int value);
    // -1 restores 6 and clears the explicit flag (bit value 2); any other value is kept.
    void setVjustify(int value);

    // ---- reset and copying ----
    // Back to an untyped object; uid, parentuid, index, dataid, g, bounds, label position, flags,
    // group, notes, category, attachments, symbol and file record stay.
    void clear();
    void inherit(const Tgob* source);
    // uid, style, text and label settings, justifications (set explicitly), caption, id, z,
    // style overrides and valid times; the attribute values too with withdata.
    void inherit(const Tgob* source, bool withdata);
    // clear, then the source's type (without drawing a data id), data id, bounds, geometry and
    // everything inherit copies, label and tip settings.
    void assign(const Tgob* source);

    std::unique_ptr<Tfilerec> filerec;
    int32_t flags = 0;
    int32_t fobtype = 0;
    TgobArray* g = nullptr; // the collection the object belongs to, not owned
    uint32_t uid = 0;
    uint32_t parentuid = 0; // 0: no parent
    uint32_t index = 0;
    TgobDataList fdataList;
    int32_t state = 0;
    int32_t fHjustify = 6;
    int32_t fVjustify = 6;
    double z = 0;
    double seedx = seedNotComputed;
    double seedy = 0;
    std::string fid;
    std::string fcaption;
    // Working fields for the library's users.
    std::string lastStyleName;
    TObject* transitory = nullptr;
    int32_t transitoryIndex = 0;
    uint8_t transitoryHjustify = 0;
    uint8_t transitoryVjustify = 0;
    uint8_t groupId = 0;
    bool isNoSymbol = false;
    uint32_t dataid = 0;
    TpolyXyValues xy;
    TpolyPolyXYvalues polyxy;
    int32_t styleNumber = 0;
    double textheight = 0;
    double textrotation = 0;
    double labelRotation = 0;
    double labelFactor = 1;
    int32_t labelJustify = 0;
    double labelx = 0;
    double labely = 0;
    // For a line tipx is the label's place along it in percent of its length.
    double tipx = 0;
    double tipy = 0;
    double farea = 0;   // 0: not computed
    double flength = 0; // 0: not computed
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // Attached files: the working copy's path, with its TfileImage as the entry's object (owned).
    std::unique_ptr<TStringList> attachments;
    int32_t tipType = 0;
    // Bit value 1: horizontal justification set explicitly; 2: vertical.
    int32_t justifyFlags = 0;
    // Symbol size in percent; for a line its label mode.
    int32_t symbolMultiply = 100;
    // Style overrides: (code, value) pairs, one per code.
    Tpoints microstyle;
    std::unique_ptr<TsymbolElements> symbolElements;
    std::string notes;
    std::string category;
    Txyvalues validTimes;

  private:
    void doSetType(int value, bool drawDataId);
};

// The word of an object type code; empty for codes without one.
[[nodiscard]] std::string ObTypeStr(int obType);
// The word of an attribute code; the code as decimal text when it has none.
[[nodiscard]] std::string colTypeStr(int code);
// The text form of an attribute of g: data codes 0 to 999 the attribute value without enclosing
// double quotes (a real column's value with the column's decimals in the locale's form), negative
// codes the built-in attribute's text; empty for codes that address nothing.
[[nodiscard]] std::string gobValue(Tgob* g, int code);
// The code of an attribute name: the built-in names with their exact case first, then the
// collection's column of that name in any case; noColumn for none.
[[nodiscard]] int gobColIndex(const TgobArray* collection, const std::string& name);

// ==== object collection ====

// ---- TfileImage ----
// The record behind an attachment entry: the attached file's name as given and its size when
// copied.
class TfileImage : public TObject {
    KX_CLASS(TfileImage, r_Dra)
  public:
    std::string original;
    uint32_t size = 0;
    uint32_t usecount = 0; // kept for users
};

// ---- TgobArray ----
// Drawing objects in drawing order (index 0 at the back). Slots may be empty while a reader fills
// the array. The collection frees its objects while `owned`; adding an existing object (add(g))
// turns that off for good, so that deleting and clearing only drop references from then on.
class TgobArray : public TkxObject {
    KX_CLASS(TgobArray, r_Dra)
  public:
    TgobArray();
    ~TgobArray() override;

    // ---- life cycle ----
    // Objects, bounds, projection, version, hits, drawing attachments, the settings ini (its file
    // deleted) and the schema go; the data-id counter, metadata, decimals and events stay.
    void clear();
    void clearObjects();
    // Frees the objects (while owned) and empties their slots; the length stays.
    void clearObjectsButNotArray();
    // New slots are empty; slots cut off are dropped without freeing.
    void setlengthOfArray(int value);

    // ---- changed flag and access ----
    // true fires onChanged every time.
    void setChanged(bool value);
    [[nodiscard]] int getcount() const { return static_cast<int>(a.size()); }
    [[nodiscard]] int count() const { return getcount(); }
    // An empty slot is first offered to onGetItem (pendingIndex tells which); null outside the
    // array.
    Tgob* getItem(int index);
    // Made empty on first use.
    Tcolumns* getColumns();
    // A copy of the source's schema; the objects' lists stay.
    void inheritColumns(TgobArray* source);
    // The drawing's settings ini, held in a temporary file.
    TKXini* getIni();

    // ---- adding objects ----
    // A new object gets uid and index = its slot, g = this collection and every column's default;
    // onAdd fires with it (not for insert and add(g)).
    int add();
    // Slot index: -1 appends, an index past the end grows the array (empty slots between), a slot
    // inside is taken over (an object there is freed while owned).
    int add(int index);
    int add(int obType, const Txyvalues& xy);
    int addPoint(double x, double y);
    int add(int obType, const TpolyXyValues& xy);
    int add(int index, int obType, const TpolyXyValues& xy);
    // The parts moved in, for readers that hand over what they decoded.
    int add(int index, int obType, TpolyXyValues&& xy);
    // An existing object appended: owned is turned off; its index and uid become its position,
    // and with parentOwned its g this collection.
    int add(Tgob* g);
    // Slot index (which must exist) takes the object; owned is turned off.
    int add(Tgob* g, int index);
    // A new object at index, the later ones moved up and renumbered; no event, no changed flag.
    int insert(int index);

    // ---- removing and reordering ----
    // False outside the array; frees the object while owned (after onDelete).
    bool delete_(int index);
    // The objects' index fields stay.
    void Exchange(int index1, int index2);
    // The objects between shift towards fromIndex; all moved objects renumbered.
    void MoveItem(int fromIndex, int toIndex);
    // These return the index asked for, also when the move was refused.
    int Bringtotop(int index);
    int SendToBack(int index);
    int UpOne(int index);
    int BackOne(int index);

    // ---- columns ----
    // Every operation keeps each object's attribute list at one entry per column.
    int addColumn(const std::string& name, const std::string& def, int ftType);
    int addColumn(const std::string& name, const std::string& def, int ftType, int decplaces);
    void insertColumn(int index, const std::string& name, const std::string& def, int ftType);
    // A negative index (or one past the end) appends.
    void insertColumn(int index, const std::string& name, const std::string& def, int ftType, int decplaces);
    void DeleteColumn(int index);
    void DeleteColumns(const TiList& cols);
    void DeleteAllColumns();
    void swapColumns(int indexA, int indexB);

    // ---- bounds ----
    void updateBounds();
    // The box of the objects' own bounds (objects without points left out, and with
    // excludeNegative those whose x1 or y1 is 0 or below); empty slots are removed on the way.
    void updateBounds(bool excludeNegative);
    // Every object's bounds recomputed first.
    void repairBounds();

    // ---- search and links ----
    // The first object whose attribute matches exactly: -10 caption, -4 id, -2 style number,
    // 0 and above the stored attribute value; -1 for none and for other codes.
    [[nodiscard]] int FindFromDataValue(int col, const std::string& value) const;
    [[nodiscard]] int FindFromDataValue(const std::string& key, const std::string& value) const;
    [[nodiscard]] int findParent(const Tgob* g) const;
    bool findChildren(const Tgob* g, TiList& list) const;
    [[nodiscard]] int IndexOf(const Tgob* g) const;
    [[nodiscard]] int IndexOf(const Tgob* g, int max) const;
    [[nodiscard]] int IndexOf(int uid) const;
    // Zeroes the object's cached area and fires onChangeArea with it.
    void ChangeArea(int index);

    // ---- copying ----
    // clear, then the source's schema and copies of its objects (selected ones only with
    // selectionOnly, the bounds then recomputed), projection, data-id counter and version.
    void copy(TgobArray* source);
    void copy(TgobArray* source, bool selectionOnly);
    void copy(TgobArray* source, const TiList& idList);
    void copy(TgobArray* source, const bSet& obTypes);
    // Copies of the source's objects appended with fresh data ids, their attribute values taken
    // by column name; with appendData the source's columns missing here are added first.
    void append(TgobArray* source, bool appendData, bool selectionOnly);

    // ---- attachments ----
    // index below 0: the drawing's own list (fileList); else object index's attachments.
    [[nodiscard]] int FindFile(int index, const std::string& filename) const;
    // The working copy's path; a new attachment copies the file into the temporary folder.
    std::string FindOrAddFile(int index, const std::string& filename, bool updateIfExists);
    // The working copy stays on disk.
    void deleteAttachment(int index, const std::string& filename);
    // The attached files' names as given; true when there are any.
    bool ListAttachments(int index, TStrings* list);

    // ---- label seed ----
    // While g's seed is not computed: the first point of a point or text, the point at tipx
    // percent along a line's first part (its direction left in lastDx, lastDy), a point inside a
    // polygon.
    void getseed(Tgob* g);

    // ---- hit tests ----
    // Point hits fill the hit list with one record per object hit (tag this collection, index,
    // uid, type, part, vertex, position and kind: 1 inside a polygon, 2 on an edge, 4 on a vertex,
    // 8 the part's first vertex, 16 its last, 32 a point, 64 a text hit along its chain); hittest
    // gets every kind ORed, polyIn the polygon the point lies in (-1). Slots are visited from the
    // back, empty ones and state 128 skipped. Area hits record index and type only.
    bool doHit(ThitList* hits, double x, double y, double snap, bool withInside, bool justOne,
               const bSet& obTypes);
    bool hit(double x, double y, double snap, const bSet& obTypes);
    bool hit(double x, double y, double snap);
    // The index of the first object hit, -1 for none.
    int hitOne(double x, double y, double snap);
    // The first polygon whose outline or inside holds the point, -1 for none.
    int hitPoly(double x, double y);
    // The first polygon whose bounds and outer ring hold the point, whatever its state.
    int hitPolyOuterLoop(double x, double y);
    // Outline hits only (polyIn is still set).
    bool hitEdge(double x, double y, double snap);
    bool hitEdge(double x, double y, double snap, bool justOne);
    bool hitEdge(ThitList* hits, double x, double y, double snap);
    bool hitEdge(ThitList* hits, double x, double y, double snap, const bSet& obTypes);
    bool BoxHit(double x1, double y1, double x2, double y2, const bSet& obTypes);
    bool BoxHit(double x1, double y1, double x2, double y2);
    bool CircleHit(double x, double y, double radius, const bSet& obTypes);
    bool CircleHit(double x, double y, double radius);
    // Recomputes the bounds of every object it tests.
    bool LineHit(const Txyvalues& linexy, double snap, const bSet& obTypes);
    bool LineHit(const Txyvalues& linexy, double snap);
    bool PolyHit(const TpolyXyValues& poly, const bSet& obTypes);
    bool PolyHit(const TpolyXyValues& poly);
    bool PolyHit(const Txyvalues& poly, const bSet& obTypes);
    bool PolyHit(const Txyvalues& poly);
    // The object's bounds meet the box; never for state 128.
    bool inView(int index, double x1, double y1, double x2, double y2);
    bool inView(int index, Tview* view);

    // ---- caption templates and attribute export ----
    // Sets g's caption from a template: each "[field]" is replaced by "#" (the index),
    // "#+n" / "#-n" (the index plus or minus n), "#area" / "#hectares" (two decimals, the locale's
    // separator), a column's value, or "caption", "id", "style number"; any other field stays as
    // written, brackets and all, and a "]" before the first "[" is plain text.
    void setCaption(Tgob* g, const std::string& value);
    // The attribute table as a dBase table (".dbf") or comma-separated text (".csv"): with
    // includeIntrinsicAttributes the type word, caption, id, area, hectares, length and style
    // number first, else with withid the id; then every column. rows lists the objects to write
    // in its order (else all, only state 4 ones with onlyselected). False, nothing written, when
    // there is nothing to write (no columns, no intrinsic fields, no id) or the file could not be
    // written; other extensions write nothing.
    bool SaveAttributes(const std::string& filename, bool withId);
    bool SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected);
    bool SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected,
                        const TiList* rows);
    bool SaveAttributes(const std::string& filename, bool withid, bool includeIntrinsicAttributes,
                        bool onlyselected, const TiList* rows);
    // The chosen attribute codes (-17 serial, -10 caption, -8 area ha, -6 length, -5 area m2,
    // -4 id, -3 type, -2 style number, columns by index) of every object, as a drawing file
    // (".dra", ".dr$"), a dBase table or comma-separated text; codes without a name or whose name
    // an earlier code took are dropped. True when a file was written.
    bool SaveAttributes(const std::string& filename, const TiList& colList);

    std::unique_ptr<ThitList> fhits;
    bool fchanged = false;
    std::unique_ptr<TKXini> fini;
    std::vector<Tgob*> a;
    bool owned = true;
    bool parentOwned = false;
    bool ignoreUpdateBounds = false;
    double version = 3;
    uint32_t highestDataId = 0;
    std::unique_ptr<Tcolumns> fcolumns;
    int HaDecPlaces = 2;
    int areaDecPlaces = 2;
    int linearDecPlaces = 2;
    double lastDx = 0;
    double lastDy = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int hittest = 0;
    int pendingIndex = 0;
    int polyIn = -1;
    TNotifyEvent onChanged;
    TNotifyEvent onDelete;
    TNotifyEvent onAdd;
    TNotifyEvent onChangeArea;
    TNotifyEvent onGet; // kept for users
    TNotifyEvent onGetItem;
    std::unique_ptr<TStringList> metadata;
    std::unique_ptr<TStringList> fileList;
    std::string projectionDef;

  private:
    // A new object in slot index (see add(index)) with the column defaults; no event.
    Tgob* makeAt(int index);
    // Every object's attribute list padded with empty entries or cut to n entries.
    void fitLists(int n);
    // The schema made a copy of source's, column by column.
    void copyColumns(const TgobArray* source);
    // The attachment list of index (fileList below 0); null when the object has none.
    [[nodiscard]] TStringList* attachmentList(int index) const;
    template <class Pick> void copyPicked(TgobArray* source, Pick pick, bool recomputeBounds);
    template <class Test> bool areaHit(const bSet& obTypes, bool refreshBounds, Test test);
};

// ==== drawing files ====
// A drawing file (".dra") is a sequence of records, each with a 24-byte header: the mark 0xF0, the
// record type, the record's length (header included), a box (four int32, coordinates times 100)
// and a 16-bit word (in object records the offset of the first point entry after the header). The
// file header (type 8: extent and object count) and the version record (type 69) come first; then
// per object its geometry record (3 point, 1 line, 2 polygon, 11 multiline, 4 text), its
// attribute record (54) and a record per attached file (67); then the drawing's attached files
// (66), its settings ini (65) and the trailer (68, ending F0 44 F0 44) pointing at the ini record.
// Coordinates are 6-byte reals; captions and names are Windows-1252, attribute texts UTF-16LE.

// The 6-byte real: byte 0 the exponent biased by 129 (0: the value 0), bytes 1-5 a 39-bit
// mantissa without its leading 1, least significant byte first, and the sign in the top bit of
// byte 5. Rounded to nearest; a value too small becomes 0; false for one too large or no number.
bool toReal48(double value, uint8_t* six);
[[nodiscard]] double fromReal48(const uint8_t* six);

// ---- TwriteDra ----
// Writes a collection as a drawing file and, with wantDBF, its companion dBase table (KX_ID, the
// object's index, then a character field per column). Both are written beside their targets and
// renamed over them when whole: a failed save leaves the old files as they were. Objects whose
// shape does not fit their type (a point of two points, a line of one, a ring of fewer than 4
// points, multipoints, multipolygons) get state 64, no record and no row, and stay in the
// collection.
class TwriteDra : public TkxObject {
    KX_CLASS(TwriteDra, r_Dra)
  public:
    TwriteDra();
    ~TwriteDra() override;

    // Every object whatever its state.
    bool write(TgobArray* g, const std::string& filename);
    // The objects whose state equals state (all while anystate).
    bool writeState(TgobArray* g, const std::string& filename, int state);
    // The objects listed, in the list's order, else all in collection order. False (the step in
    // the log) when the files could not be written whole.
    bool writeState(TgobArray* g, const std::string& filename, int state, const TiList* indices);
    // The objects of state 0 as drawing-file bytes into mem (through a temporary file).
    void saveToMem(TgobArray* g, TMemoryStream* mem);

    // The parts of a save, for callers that build a file record by record: start creates the file
    // (the blank file header and the version record), writeGob writes one object with its
    // attribute and attached-file records (false: not written), writeColumns the drawing's
    // settings, attached files, ini record and trailer, finish completes the header and closes the
    // file. start and finish write the named file itself.
    void start(const std::string& filename);
    bool writeGob(Tgob* g);
    void writeColumns(TgobArray* g);
    void writeIni(TKXini* ini);
    bool finish();

    std::unique_ptr<TwriteStream> mem;
    std::vector<uint8_t> buf;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int32_t obcnt = 0;
    std::string fname;
    double multiply = 1;
    bool wantDBF = false;
    bool abort = false;
    bool anystate = false;
    std::string database;

  private:
    bool writeRecord();
    bool writeAttributes(Tgob* g);
    bool writeFileRecord(int type, const std::string& name, const std::string& content);
    // Entry i of an attachment list as a record of the type (67 an object's, 66 the drawing's).
    bool writeAttached(int type, const TStrings& list, int i);
    void boxHeader(double bx1, double by1, double bx2, double by2, bool plusOne);
    bool writeTable(TgobArray* g, const TiList& order, const std::string& target, int state);
    void fail(const std::string& why);
};

// ---- TveryFastDra ----
// Reads the geometry of a drawing file object by object, without drawing objects: the file's
// extent, then per getnext the type (1 point, 2 line, 6 polygon, 11 multiline), parts and box of
// the next geometry record. Other records are passed over; a record that cannot be read (a length
// below 24, a point offset past its record, a record past the file) ends the reading.
class TveryFastDra : public TkxObject {
    KX_CLASS(TveryFastDra, r_Dra)
  public:
    explicit TveryFastDra(const std::string& filename);
    ~TveryFastDra() override;
    bool getnext();

    std::unique_ptr<Treadstream> f;
    std::vector<uint8_t> mem;
    uint8_t buf[24] = {};
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double ox1 = 0;
    double oy1 = 0;
    double ox2 = 0;
    double oy2 = 0;
    int32_t obType = -1;
    TpolyXyValues xy;

  private:
    void decode(uint32_t n);
};

// Writes g to filename as a drawing file; false when it could not be written whole.
bool SaveDraFile(TgobArray* g, const std::string& filename);

// ==== unit globals ====

// The user symbols that drawing files take their symbol lines from: made with the configuration
// folder's file by the first writer that needs it, freed (and so saved when changed) by the unit's
// finalization.
extern TcustomSymbols* customSymbols;
// The projection a collection without one takes when it is saved as a drawing file.
extern std::string defaultProjectionDef;

void r_Dra_initialization();
void r_Dra_finalization();
