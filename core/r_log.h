#pragma once
// The program's diagnostic log: one list of stamped lines per run, saved as "log.txt" after every
// line so that it survives a crash, purged when it grows long, optionally copied into a per-user
// archive, or appended line by line to a named file instead.
#include "classes.h"

#include <cstdint>
#include <memory>
#include <string>

class Tlog : public TObject {
    KX_CLASS(Tlog, r_log)
  public:
    // logdir empty: the folder "Corvath/" in the user's Documents folder.
    explicit Tlog(const std::string& logdir);
    ~Tlog() override;

    void log(const std::string& s);
    void save();
    void saveTo(const std::string& filename);
    void takebreath();
    void purge();

    const std::string& filename() const { return fname; }
    void setName(const std::string& Value);
    const std::string& userDir() const { return fuserDir; }
    // Sets the per-user folder and deletes its logs older than limit days; empty: no copy.
    void setUserDir(const std::string& Value);

    // The lines kept in memory; null in append mode.
    const TStringList* lines() const { return list.get(); }

    uint32_t logcnt = 0;
    double limit = 30;
    std::string userName;
    std::string startTime;
    std::string logdir;
    // Each new line reaches the files at once: appended to them, which leaves the same bytes as a
    // whole save; they are written whole after a purge.
    bool saveEachTime = false;

  private:
    void saveNew();
    [[nodiscard]] std::string userFile() const;

    std::string fname;
    std::string fuserDir;
    std::unique_ptr<TStringList> list;
    std::unique_ptr<TStringList> temp;
    int savedLines = -1; // lines of list that the files hold; -1 when they must be written whole
    int64_t logBytes = 0;
    int64_t userBytes = 0;
};

// The unit's globals and routines. `log` would clash with the C library's logarithm at file
// scope, so they are reached as r_log::log, as the unit-qualified name reads.
namespace r_log {
extern Tlog* log;            // the program log; null until its first line
extern std::string logname;  // base name of the log file: "log"
std::string str2(int v);     // two digits with a leading zero
std::string SQLtimestamp();  // local now as 2024-05-01 07-05-09 (no colons: safe in file names)
void r_log_initialization();
void r_log_finalization();
} // namespace r_log
