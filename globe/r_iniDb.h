#pragma once
// The settings ini stored in SQLite: one table per section (columns key, value and blob), one row
// per key.
#include "classes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TliteDb2;
class TiniLite;

// ---- TiniDb ----
class TiniDb : public TObject {
    KX_CLASS(TiniDb, r_iniDb)
  public:
    // Opens the file (made when missing) and makes the table settings when it has no table.
    explicit TiniDb(const std::string& filename);
    ~TiniDb() override;

    // Rereads the table names into sections, in natural order ("location 2" before "location 10").
    void refresh();
    void initTable(const std::string& section);

    // The writes return whether the value was stored.
    bool writestring(const std::string& group, const std::string& key, const std::string& value);
    [[nodiscard]] std::string readstring(const std::string& group, const std::string& key,
                                         const std::string& def);
    bool writeInteger(const std::string& group, const std::string& key, int value);
    // Raises EConvertError for a stored text that is not a whole number.
    [[nodiscard]] int readInteger(const std::string& group, const std::string& key, int def);
    bool writeDouble(const std::string& group, const std::string& key, double value);
    [[nodiscard]] double readDouble(const std::string& group, const std::string& key, double def);
    bool writeBlob(const std::string& group, const std::string& key, TMemoryStream* mem);
    // The stored size; raises EConvertError when the stored size is not a whole number.
    int readBlob(const std::string& group, const std::string& key, TMemoryStream* mem);

    void clearAll();
    void clearAllButSettings();
    // The database becomes the contents of the ini file (none when it does not begin with "[").
    bool loadFromFile(const std::string& inifile);

    // The ini built from the tables; owned by this object.
    TiniLite* ini() { return getIni(); }
    TiniLite* getIni();
    // Stores the whole ini: the new database is written completely under a temporary name in one
    // transaction and only then takes the file's name. Until then the file is gone, so that a save
    // that fails or is cut short leaves no database that would be read instead of the text file
    // saved with it. False when the database could not be written.
    bool setIni(const TiniLite* Value);
    // A new ini built from the tables, owned by the caller.
    void getAsIni(std::unique_ptr<TiniLite>& ini);

    std::unique_ptr<TliteDb2> db;
    std::unique_ptr<TiniLite> fini;
    std::unique_ptr<TStringList> sections;

  private:
    using TsectionLines = std::vector<std::pair<std::string, const TStrings*>>;
    bool store(const TsectionLines& secs);
    bool exec(const std::string& sql, TMemoryStream* blob);
    std::string keyClause(const std::string& key) const;
    void dropTables(bool keepSettings);
    std::unique_ptr<TiniLite> buildIni();
};
