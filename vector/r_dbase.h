#pragma once
// dBase III tables (".dbf"): the builder of a new, empty table from a list of fields, and the table
// object that reads a table's header into a column schema, reads and writes its cells and rows in
// place, edits its columns and writes extracts and comma-separated text.
//
// File layout (integers little-endian): a 32-byte header (0x03, the date of creation as year - 1900,
// month and day, the record count as uint32 at 4, the header size as uint16 at 8, the record size
// as uint16 at 10), one 32-byte descriptor per field (the name in 11 zero-padded bytes, the type
// letter C, N, L, D or M at 11, the width at 16 and the decimals at 17), the byte 0x0D, then the
// records: a deletion flag (a blank for a live record) and each field's bytes, no end byte. The
// rows present are taken from the file size.
//
// Text: field names are ANSI (Windows-1252); character cells are in the code page the table
// declares (a ".cpg" beside it or its language driver byte, see codePage), else in the OEM code
// page while the environment's useOEM is set (and the table's supressOEM is not), else ANSI;
// numbers are stored with '.' whatever the locale. Rows are counted from 0.
//
// Every operation runs with the environment object alive.
#include "r_base.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Tcolumn;
class Tcolumns;

// The OEM code page of character cells: 0 until first needed, then 437 when the system's country is
// the United States and 850 otherwise. A host (or a test) may set it beforehand.
extern int dbfCodePage;

// The type letter of a column type: "C" 1, "L" 5, "D" 9, 10 and 11, "M" 16, "N" any other.
[[nodiscard]] char dbfLetter(int ftType);

// ---- TdbfMake ----
// Builds a new, empty table: create, add the fields, save once. The fields are kept in memory
// until save writes the whole header.
class TdbfMake : public TkxObject {
    KX_CLASS(TdbfMake, r_dbase)
  public:
    struct TfieldDef {
        std::string name; // ANSI bytes, at most 11
        char letter = 'C';
        int width = 0;
        int decplaces = 0;
    };

    TdbfMake();
    ~TdbfMake() override;

    // The field's index, or -1 with the reason in err: after save, a width outside 1-255, decimals
    // outside 0-255, or a name holding a comma or a control character. The name is cut to its
    // first 11 characters, upper-cased unless allowLowerCase, each blank made "_".
    int add(const std::string& name, char dType, int width, int decplaces);
    // add with a name made to fit: a comma or a control character becomes "_", and a name that
    // meets an earlier field's (once cut to 11 characters) ends in "_2", "_3" ... instead.
    int addFitting(const std::string& name, char dType, int width, int decplaces);
    // The column's name, the letter of its type, its width and (numbers only) decimals; the field
    // index (or -1) in the column's tag.
    void add(Tcolumn* column);
    // Each column with its default dBase width, the field index (or -1) in the column's tag:
    // strings 40 (or their own dbfwidth when customWidth), integers 10, Booleans 4, floats 16 with
    // 2 decimals, dates 8, others their own dbfwidth and decimals.
    void add(Tcolumns* columns);
    // Writes the table with no records: a new file beside target renamed over it, so that a failure
    // leaves what was there. False with the reason in err when no field was defined, save ran
    // before, the record would pass 65535 bytes, or the file could not be written.
    bool save(const std::string& target);
    // The bytes save writes, dated today; false (header empty) when no field was defined or the
    // record would pass 65535 bytes.
    bool makeHeader(std::string& header);

    int cnt = 0;
    bool open = true; // fields may still be added
    uint16_t reclength = 0;
    bool allowLowerCase = false;
    std::vector<TfieldDef> fields;
};

// ---- Tdbf ----
// One table, held open from filename until the object goes (or another file is named). Every cell
// access seeks and reads or writes the file; a row is read in one read. A table filled row by row
// may set holdNewRow: the cells written into the row last added then wait with its record (see
// there).
class Tdbf : public TkxObject {
    KX_CLASS(Tdbf, r_dbase)
  public:
    Tdbf();
    ~Tdbf() override;

    // ---- opening ----
    // Closes any open file, clears the schema and opens the table. A missing or empty file leaves
    // no file. A read-only file opened for writing is copied into the temporary folder and the copy
    // is worked on (and deleted when the table is closed): the file itself never changes. A header that
    // cannot be trusted (header size below 33 or past the file, no field, record size 0 or short of the
    // fields) leaves the table empty with the reason in err and the log; the fields end at the byte 0x0D,
    // so the extra header bytes of other writers are passed over. A table that opens but cannot be read
    // whole (fewer rows than its header counts, a record size that is not the fields' widths plus one,
    // a code page that is not read) says so in err; err is empty when it opens whole.
    void setfname(const std::string& path);
    [[nodiscard]] const std::string& filename() const { return fname; }
    [[nodiscard]] int getcols() const;
    [[nodiscard]] int records() const { return actualrows; }

    // ---- reading cells and rows ----
    // row -3 is the current row. Outside the table: empty. A string cell in the OEM code page
    // while the environment asks for it; an empty cell "0" for integers, "N" for Booleans, 0 with
    // the column's decimals for floats; a date of 8 digits as "2024 March 05" unless wantRawDate.
    std::string getString(int col, int row);
    int getInteger(int col, int row);
    // '.' is the decimal point; a ',' is one too when the text holds no '.'.
    double getDouble(int col, int row);
    bool getBoolean(int col, int row);
    TDateTime getDate(int col, int row);
    // "yyyymmdd" (day from the 7th character on); today and validValue false when no valid date.
    TDateTime Str2Date(const std::string& s);
    // Every cell of the row as getRow shows it: Booleans "yes" or "no", empty numbers as 0. The
    // list is the object's own.
    TStringList* getRow(int row);
    // Every cell of the row as getString gives it, from one read; with storedForm empty floats
    // read 0 with '.' whatever the locale, as attribute values keep them.
    void getStrings(int row, std::vector<std::string>& cells, bool storedForm);

    // ---- writing cells ----
    // False when the row is not present, the column does not exist, the table is read-only or the
    // write fails. Dates (types 9 and 11) also take "2024 March 05" and "2024-03-05". The text is
    // cut to the field's width or padded on the right with blanks.
    bool setStringValue(int col, int row, const std::string& value);
    // Numbers are right-aligned with '.' as the point; a number wider than its field is refused.
    bool setIntegerValue(int col, int row, int value);
    bool setDoubleValue(int col, int row, double value);
    bool setBooleanValue(int col, int row, bool value);
    bool setDateValue(int col, int row, TDateTime value);
    bool setDateValue(int col, int row, int year, int month, int day);
    // String empty, integer 0, Boolean false, float 0, date today; other types untouched.
    void setdefault(int col, int row);

    // ---- rows ----
    // The new row, or -1 (read-only table, failed write).
    int addrow();
    // Writes the cells held for the row being filled (holdNewRow); false (err) when the write
    // fails, the cells then still held.
    bool flush();
    // The record of recordsize bytes given, its deletion flag made a blank.
    int addrowWithData(const void* pt);
    bool insertRow(int row);
    bool insertRowAsCopy(int row);
    bool deleteRow(int row);
    bool Swaprows(int a, int b);
    bool MoveRowUp(int row);
    bool MoveRowDown(int row);
    [[nodiscard]] int currentRow() const;
    int GoToNextRow();
    // The first live row whose cell, in lower case, equals the value in lower case; -1 for none.
    int findRowFromValue(int col, const std::string& value);

    // ---- columns ----
    [[nodiscard]] int ColumnType(int col) const;
    [[nodiscard]] int ColumnWidth(int col) const;
    [[nodiscard]] int ColumnDecPlaces(int col) const;
    [[nodiscard]] std::string ColumnName(int col) const;
    [[nodiscard]] int ColumnFromName(const std::string& name) const;

    // ---- column editing ----
    // A change of the record layout writes the new table beside the table and renames it over
    // it, so that a failure leaves the table whole (err tells why). Read-only tables are left
    // alone, schema included.
    void swapColumns(int a, int b);
    void MoveColumnLeft(int col);
    void MoveColumnRight(int col);
    // col < 0 or col = the column count: after the last. New cells hold the type's default.
    void InsertColumn(int col, int dType, int width, int dplaces, const std::string& name);
    void AddColumn(int dType, int width, int dplaces, const std::string& name);
    void DeleteColumn(int col);
    void DeleteColumns(const TiList& cols);
    void renameColumn(int col, const std::string& newname);
    // Changes name, type, width and decimals; the cells are converted unless only the name (or
    // the decimals of a number) change. A number that does not fit its new width refuses the whole
    // change.
    void AmendColumn(int col, int dType, int width, int dplaces, const std::string& name);
    // Appends the fields of a file of definition lines (name,width,letter,decimals) that the
    // table lacks, each cell with its type's default.
    void appendcolumns(const std::string& definition);

    // ---- extracts and text ----
    // Values holding a comma, a double quote or a line break are written in double quotes (quotes
    // doubled); lines end with CR LF.
    void listValues(const std::string& IDlist, int IDcol, const std::string& target,
                    const std::string& columns);
    // A new table target with this table's header, holding the rows found by the keys (in the
    // keys' order).
    void makeExtract(const std::string& target, TStrings* IDlist, int idcol);
    void makeExtract(const std::string& target, const std::string& IDlist, int idcol);
    // Rows outside the table are skipped; the record count is that of the rows written.
    void makeExtractFromRowNumbers(const std::string& target, const TiList& rows);
    void updateData(const std::string& IDList, const std::string& columns, int idcol);
    void deleteData(const std::string& IDList, int idcol);
    void saveAsCSV(const std::string& target, bool includeheader, const TiList& rows);

    int f = -1;
    int numOfRecords = 0;
    int actualrows = 0;
    int recordsize = 0;
    bool wantRawDate = false;
    TiList position;
    std::unique_ptr<TStringList> flist;
    std::string fname;
    bool validValue = false;
    bool readonly = false;
    // Character cells of a table that declares no code page as Windows-1252 even while the
    // environment asks for OEM.
    bool supressOEM = false;
    // The code page the table declares its text in, found when it is opened: a ".cpg" file beside
    // it ("UTF-8", "ISO-8859-1", "1252", "CP437" ...), else its header's language driver byte
    // (byte 29); 0 when it declares none. Text is read and written in it where it is one of 437,
    // 850, 1252, 28591 (ISO 8859-1) or 65001 (UTF-8); another is told in err and the text then
    // taken as in a table that declares none. A rebuilt table keeps the declaration.
    int codePage = 0;
    // For reading a table from first row to last that nothing else writes meanwhile: getRow and
    // getStrings then take rows from blocks read ahead (a write through this object drops the
    // block).
    bool readAhead = false;
    // For filling a table row by row: each addrow still writes its record and the record count at
    // once, but the cells then written into that row wait in memory and reach the file in one write
    // with the next addrow, before any other read or write of the table, by flush, or when the
    // table is closed. The file's size and count stay current; until then another reader of the
    // file sees the row's cells empty. Taken into account at each addrow.
    bool holdNewRow = false;
    uint16_t headersize = 0;
    std::unique_ptr<Tcolumns> columns;
    // The file worked on: fname, or its copy in the temporary folder.
    std::string workname;
    // The type letter of each field as the header has it.
    std::string letters;
    // The header as read.
    std::string fheader;

  private:
    // The object's current position in the file, and where the file itself stands (-1 unknown),
    // so that a read or write where the file stands needs no seek.
    int64_t fpos = -1;
    int64_t filePos = -1;
    std::string rowBuffer;
    // The rows read ahead: aheadRows of them from aheadFirst.
    std::string aheadBlock;
    int aheadFirst = 0;
    int aheadRows = 0;
    static constexpr int64_t aheadBytes = 1 << 20;
    // The row being filled (-1 for none) and its record, with whether a cell of it was written
    // since it reached the file.
    int heldRow = -1;
    bool heldChanged = false;
    std::string heldRec;
    // A record to append, with the held row before it.
    std::string appendBuffer;
    // The month names a date cell shows, looked up once each.
    mutable std::array<std::string, 12> monthNames;

  private:
    // The code page of character cells: the declared one when it can be read, else OEM while the
    // environment asks for it and supressOEM is not set, else Windows-1252.
    [[nodiscard]] int textPage() const;
    void closeFile();
    // Deletes the working copy of a read-only table, when there is one.
    void dropCopy();
    // Opens path and reads its header; false (no file, no columns) when that fails.
    bool openFile(const std::string& path);
    [[nodiscard]] bool validCell(int col, int row) const;
    [[nodiscard]] int64_t rowOffset(int row) const;
    // The current position, where the next read or write goes; placeFile moves the file there.
    bool seekTo(int64_t offset);
    bool placeFile(int64_t offset);
    bool readAt(int64_t offset, void* bytes, size_t size);
    // The record of row into rec (recordsize bytes); false when it cannot be read whole.
    bool readRecord(int row, std::string& rec);
    // writeAt writes the held row first; writeFile writes only what it is given.
    bool writeAt(int64_t offset, const void* bytes, size_t size);
    bool writeFile(int64_t offset, const void* bytes, size_t size);
    bool writeCount(int count);
    // The trimmed bytes of a typed getter's cell (row -3 the current row); false, and validValue
    // false, outside the table.
    bool typedCell(int col, int& row, std::string& raw);
    // The cell's bytes, trimmed, as read from the file or from a record.
    std::string rawCell(int col, int row);
    [[nodiscard]] std::string rawCell(int col, const std::string& rec) const;
    [[nodiscard]] std::string cellText(int col, const std::string& raw, bool forRow, bool storedForm) const;
    bool writeCell(int col, int row, const std::string& bytes);
    bool setNumberText(int col, int row, const std::string& text);
    // The 32 bytes of field col's descriptor as the header has them.
    [[nodiscard]] std::string descriptor(int col) const;
    // A new table beside the table with these descriptors, each record converted (its deletion
    // flag kept); renamed over the table and reopened. False, the table as it was and the reason
    // in err, when a step fails or convert refuses a record.
    bool rewrite(const std::vector<std::string>& descriptors,
                 const std::function<bool(const std::string& oldRec, std::string& newRec)>& convert);
    // The table rewritten with the listed columns, in that order.
    bool keepColumns(const TiList& order);
    // The bytes of field col in a record.
    [[nodiscard]] std::string_view fieldBytes(const std::string& rec, int col) const;
    // A field definition cleaned as the builder cleans it, as a descriptor; false (err) when the
    // builder refuses it.
    bool newDescriptor(const std::string& name, char letter, int width, int decplaces, std::string& d);
    // Rows found by the lines of a text file as keys, in order (lines without a match skipped).
    TiList rowsOfKeys(const std::vector<std::string>& keys, int idcol);
    // The live rows of each value of column idcol, in lower case, in table order.
    std::unordered_map<std::string, TiList> liveRowsByKey(int idcol);
    // Removes the rows listed (ascending, each once, all in the table) in one pass; false (err)
    // when the file cannot be rewritten.
    bool deleteRows(const TiList& sortedRows);
    // The columns named in a comma-separated list, in order; names that match nothing skipped.
    TiList columnsOf(const std::string& names) const;
    bool writeExtract(const std::string& target, const TiList& rows);
};

// The OEM code page in force (dbfCodePage, chosen on first use).
[[nodiscard]] int dbfOemCodePage();
