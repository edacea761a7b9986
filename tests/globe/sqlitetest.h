#pragma once
// Helpers of the SQLite, settings database and locations tests: folders in the test home and
// small databases made through the product's own connection.
#include "sysutils.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

// A new empty folder under the test home, with a trailing separator.
inline std::string sqlDir(const std::string& name) {
    const std::string dir = std::string(std::getenv("HOME")) + "/sql/" + name + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Makes (or opens) a database and runs the statements in it; each must succeed.
inline void makeDb(const std::string& filename, std::initializer_list<std::string> statements) {
    TliteDb2 db;
    db.setDatabase(filename);
    ASSERT_TRUE(db.valid()) << filename;
    for (const std::string& s : statements) ASSERT_TRUE(db.ExecSQL(s)) << s << "\n" << db.errorText;
}

// Puts a binding of its own in place of the process's one for the life of the object.
class BindingSwap {
  public:
    explicit BindingSwap(TsqlBase2* replacement) : saved(tn_sqlite::q) { tn_sqlite::q = replacement; }
    ~BindingSwap() {
        delete tn_sqlite::q;
        tn_sqlite::q = saved;
    }
    BindingSwap(const BindingSwap&) = delete;
    BindingSwap& operator=(const BindingSwap&) = delete;

  private:
    TsqlBase2* saved;
};
