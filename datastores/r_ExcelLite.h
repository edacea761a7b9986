#pragma once
// The workbook reader: lists the sheets of an Office Open XML workbook (.xlsx) and loads one sheet
// into the table "data" of a work database, taking the first non-empty row as the column names and
// the first data row as the evidence for the column types; then serves and changes cells by row
// and column and writes the sheet as comma-separated text or as a dBase table. Formulas, styles and
// merged cells are not read: a formula cell gives its last computed value.
//
// Each reader unzips its workbook into a work folder of its own, made anew under the program's
// temporary folder ("Excel/"), and deletes it when it goes. A sheet's file is found through the
// workbook's relationships, else by its position; shared strings (one per entry, the runs of rich
// text joined, phonetic runs left out), inline strings and Booleans are read; cell text keeps its
// bytes, blanks and line breaks. Rows and columns are counted from 0.
#include "r_base.h"

#include <memory>
#include <string>
#include <vector>

class TliteDB;
class Tcolumns;

// The number of columns a sheet is read with at most: the work database's limit.
inline constexpr int maxSheetColumns = 2000;

// Appends the names of the workbook's sheets to list, in workbook order (the worksheet files'
// names when the workbook part is missing). False, list untouched, when the file cannot be
// unzipped. Nothing is left behind.
bool getSheets(const std::string& filename, TStrings* list);

// ==== TxlsxRead ====

class TxlsxRead : public TkxObject {
    KX_CLASS(TxlsxRead, r_ExcelLite)
  public:
    // Makes the work folder and reads the workbook into it (init); no sheet is loaded yet.
    explicit TxlsxRead(const std::string& filename);
    // Closes the work database and deletes the work folder with everything in it.
    ~TxlsxRead() override;

    // ---- properties ----
    std::string item(int col, int row) { return getItem(col, row); }
    [[nodiscard]] TStringList* sheets() const { return fsheets.get(); }
    [[nodiscard]] Tcolumns* columns() const { return fcolumns.get(); }
    // The data rows of the loaded sheet; -1 without a table.
    [[nodiscard]] int records() const { return frecords; }
    [[nodiscard]] bool changed() const { return fchanged; }
    [[nodiscard]] const std::string& sheet() const { return fsheet; }

    // ---- the workbook ----
    // Empties the work folder, unzips the workbook into it, lists the sheets and reads the shared
    // strings. A workbook that cannot be unzipped leaves no sheets and the reason in err.
    void init();
    // The workbook was written after it was read.
    [[nodiscard]] bool OriginalChanged() const;
    // Refills the sheet list from the unzipped workbook.
    void getsheets();
    // Reads the workbook again when it changed, then loads the current sheet again (the first one
    // when the current one is gone).
    void refreshFromOriginal();

    // ---- loading a sheet ----
    // Loads the sheet of that name (the first sheet when no sheet has it) into the table "data":
    // one column per column of the header row, one row per further non-empty row. Cells beyond the
    // header's columns are left out; the header's columns are those of the first row's spans, else
    // every column the header row fills. Without sheets, or when the sheet's file cannot be read
    // (err tells why), there is no table afterwards. A sheet part cut short keeps the rows before
    // the cut, and cells naming shared strings the workbook lacks keep the strings' numbers: err
    // says so; it is empty when the sheet was read whole.
    void setSheet(const std::string& name);

    // ---- cells ----
    // The cell's text: numbers as the workbook writes them, Booleans "yes" or "no", an empty cell
    // "0". Empty outside the table.
    std::string getItem(int col, int row);
    // Writes the cell as text; the next getItem reads it back.
    void setItem(int col, int row, const std::string& value);
    // The cell of the row getItem read last.
    [[nodiscard]] std::string getData(int col) const;

    // ---- writing the sheet ----
    // A header line of the column names, then one line per row (only the rows of a non-empty
    // rowList, by their number from 0), fields separated by ",", CR LF line ends. Names and text
    // columns stand between double quotes, as does any field holding a comma, a double quote or a
    // line break; a double quote inside is doubled. The file is replaced whole. False, with the
    // reason in err, when there is no table or the file cannot be written.
    bool saveToCsv(const std::string& filename, const TiList& rowList);
    bool saveToCsv(const std::string& filename);
    // A dBase table of the same rows: one field per column, named as the column (cut to dBase's 11
    // characters and made unique), its kind and width taken from the cells written so that no
    // cell is cut or lost: a yes/no column is logical while it holds only yes, no or empty cells,
    // a number column numeric (its widest number and most decimals) while it holds only plain
    // decimal numbers, anything else text as wide as its widest cell (at most 254 bytes, the
    // widest dBase text). The file is replaced whole. False, with the reason in err, when there is
    // no table or the file cannot be written.
    bool saveToDbf(const std::string& filename, const TiList& rowList);
    bool saveToDbf(const std::string& filename);

    // ---- fields ----
    std::string uid; // the work folder's own part of its name
    std::unique_ptr<TliteDB> db;
    std::string dir; // the work folder, without a closing separator
    std::string fname;
    std::string fsheet;
    TDateTime dt = 0;
    int frecords = -1;
    bool fchanged = false;
    std::unique_ptr<Tcolumns> fcolumns;
    bool namedSheets = false;
    std::unique_ptr<TStringList> fsheets;
    // The shared string table, in file order, character references decoded.
    std::vector<std::string> strings;
    int lastrow = -1;
    std::vector<std::string> rowvalues;
    // Each sheet's file, relative to the unzipped workbook, parallel to fsheets.
    std::vector<std::string> sheetFiles;
    // The shared string table's part, relative to the unzipped workbook, as its relationships
    // name it.
    std::string sharedStringsFile = "xl/sharedStrings.xml";
    // What was wrong with the shared string part (missing, unreadable, cut short); empty when it
    // was read whole.
    std::string stringsProblem;

  private:
    // The folder the workbook is unzipped into, with a closing separator.
    [[nodiscard]] std::string bookDir() const;
    void readSharedStrings();
    void dropTable();
    // The cells' texts of the table's rows, in table order: all rows, or those of a non-empty
    // rowList by their number from 0.
    std::vector<std::vector<std::string>> selectedRows(const TiList& rowList);
};

// ==== unit start and stop ====

void r_ExcelLite_initialization();
void r_ExcelLite_finalization();
