#pragma once
// A recent-file list kept as rows of the table "files" of an SQLite database: the file's name,
// the table or layer used within it (empty for the whole file), its file-type code and the time
// of its last use (days since 1899-12-30, six decimals, '.').
#include "r_base.h"

#include <memory>
#include <string>

// ---- TrecentRows ----
// What the list needs of an SQLite connection (the data stores' TliteDB serves it); table and
// column names are put in backquotes by the connection, values are SQL texts.
class TrecentRows {
  public:
    virtual ~TrecentRows() = default;
    // Whether a row of the table meets the condition; false on any error.
    virtual bool exists(const std::string& table, const std::string& wherestr) = 0;
    // Inserts a row of the values (or of the defaults when the text is empty).
    virtual void addnewRow(const std::string& table, const std::string& values) = 0;
    // Sets the column of the rows that meet the condition to the value, which the connection
    // quotes; whether the statement succeeded.
    virtual bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                                const std::string& value) = 0;
};

// ---- Trecent2 ----
class Trecent2 : public TkxObject {
    KX_CLASS(Trecent2, r_recent2)
  public:
    // The list owns its connection, whose database has the table "files".
    explicit Trecent2(std::unique_ptr<TrecentRows> connection);
    ~Trecent2() override;
    // Records a use of the file, or of one table of it, now: the row's time is renewed, or a row
    // is added.
    void add(const std::string& name);
    void add(const std::string& name, const std::string& table);

    std::unique_ptr<TrecentRows> db;
};

// The text as an SQL string literal: in single quotes, each single quote inside doubled.
[[nodiscard]] std::string sqlQuoted(const std::string& s);

// Nil unless a program makes one; freed by the unit's finalization.
extern Trecent2* recent2;

void r_recent2_initialization();
void r_recent2_finalization();
