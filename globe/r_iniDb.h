#pragma once
// The settings ini stored in SQLite: one table per section (columns key, value and blob), one row
// per key.
#include "classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TliteDb2;
class TiniLite;
class TKXini;

// What a settings database holds, as the program's start finds it.
enum TiniDbState : uint8_t {
    dsGood,       // whole, with a table "settings" that has rows: the settings were read
    dsMissing,    // no such file
    dsLocked,     // another program held the file locked for longer than the wait
    dsUnreadable, // a file this program may not open (its permissions): unknown, not damaged
    dsDamaged,    // not a database, or one that fails its integrity check or cannot be read whole
    dsNoSettings, // a sound database without a table "settings" or with that table empty
};

// What a save of the settings did to the database file.
enum TiniDbSave : uint8_t {
    svSaved,
    svFailed,        // it could not be written: the old file stays as it was
    svLocked,        // another program held its write lock for longer than the wait: left as it was
    svTooManyTables, // it would need more new tables than the library makes in seconds: left as it was
};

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
    // Stores the whole ini: the new database is written completely under a temporary name of its
    // own in one transaction, flushed, and only then renamed over the file, so that two programs
    // saving at once, a save that fails and a save cut short all leave a whole database, the old
    // or a new one. False, with the old file as it was and lastError telling why, when the new
    // database could not be written.
    bool setIni(const TiniLite* Value);
    // A new ini built from the tables, owned by the caller.
    void getAsIni(std::unique_ptr<TiniLite>& ini);

    // Reads the settings from the file without changing it: the file's integrity checked, then
    // every table read in one read transaction into a new ini (sections in the order getAsIni
    // gives). A file another program holds locked is waited for up to waitMs. Only dsGood gives
    // an ini; for the others reason says what was found.
    [[nodiscard]] static TiniDbState readSettings(const std::string& filename, std::unique_ptr<TiniLite>& ini,
                                                  std::string& reason, int waitMs = lockWait);
    // The wait for a locked settings file at the start and at a save, in milliseconds.
    static inline int lockWait = 2000;
    // Another wait for the life of the object (for tests).
    struct TlockWait {
        explicit TlockWait(int ms) : saved(lockWait) { lockWait = ms; }
        ~TlockWait() { lockWait = saved; }
        TlockWait(const TlockWait&) = delete;
        TlockWait& operator=(const TlockWait&) = delete;
        int saved;
    };
    // Stores the ini as setIni does into the file filename, without opening the file there now
    // (which may be damaged or locked): the old file stays until the new one is complete. A file
    // whose write lock another program holds for longer than lockWait is left as it is: false,
    // with locked set.
    static bool saveIni(const std::string& filename, const TiniLite* ini, std::string& error);
    static bool saveIni(const std::string& filename, const TiniLite* ini, std::string& error, bool& locked);
    // The same, telling what was done. The library makes each new table with a look through all
    // the file's tables: a save that would make so many that this takes it more than seconds
    // (more than 12,000 afresh, far fewer in a file of 100,000) leaves the file as it was.
    [[nodiscard]] static TiniDbSave save(const std::string& filename, const TiniLite* ini,
                                         std::string& error);
    // How many lines of sections the saves and asStored have made into rows, counted since the
    // program started: a save left undone for its tables builds none.
    static inline int64_t rowsBuilt = 0;
    // One stored value of the file, read without waiting for a lock and without changing the file;
    // false when the file, the table or the row is not there or cannot be read.
    static bool readStored(const std::string& filename, const std::string& section, const std::string& key,
                           std::string& value);
    // The name the database keeps a section's table under: the file's text holds names in UTF-16,
    // where the library puts U+FFFD in place of U+FFFE, U+FFFF and halves of surrogate pairs, so
    // a name that holds them would name no table once written.
    [[nodiscard]] static std::string tableName(const std::string& section);
    // The most a settings database may hold before the start reads it: a larger file is left as
    // it is, not read for minutes.
    static constexpr int64_t maxFileBytes = int64_t{1} << 30;
    // The ini of an ini file's sections as setIni stores it and getAsIni gives it back: lines split
    // and trimmed, a key's last line winning, sections in the database's order.
    [[nodiscard]] static std::unique_ptr<TiniLite> asStored(const TKXini& source);

    std::unique_ptr<TliteDb2> db;
    std::unique_ptr<TiniLite> fini;
    std::unique_ptr<TStringList> sections;
    // Why the last setIni or loadFromFile failed.
    std::string lastError;

  private:
    bool store(const std::vector<std::pair<std::string, const TStrings*>>& secs);
    void dropTables(bool keepSettings);
    std::unique_ptr<TiniLite> buildIni();
};

// The natural order of section names: without regard to case, runs of digits by their value, so
// that "location 2" comes before "location 10".
[[nodiscard]] int naturalCompare(const std::string& a, const std::string& b);
