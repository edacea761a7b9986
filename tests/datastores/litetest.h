#pragma once
// Helpers of the SQLite toolkit's tests: folders in the test home, a connection that keeps what it
// reports, and Python's sqlite3 module as the independent reader of the files the toolkit writes.
#include "r_sqlite.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A new empty folder under the test home, with a trailing separator.
inline std::string liteDir(const std::string& name) {
    const std::string dir = std::string(std::getenv("HOME")) + "/lite/" + name + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A connection on a file whose reports are collected (never shown): reports holds the whole text
// of each, sqls the SQL that went with it.
struct TestDb {
    explicit TestDb(const std::string& filename, bool writing = false) {
        db.forWriting = writing;
        db.onError = [this](TObject*) {
            reports.push_back(db.errorText);
            sqls.push_back(db.errorStr);
        };
        db.setfile(filename);
    }
    // Runs the statements, each of which must succeed.
    void exec(std::initializer_list<std::string> statements) {
        for (const std::string& s : statements) ASSERT_TRUE(db.ExecSQL(s)) << s << "\n" << lastReport();
    }
    std::string lastReport() const { return reports.empty() ? std::string() : reports.back(); }
    bool reported(const std::string& part) const {
        for (const std::string& r : reports)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    TliteDB* operator->() { return &db; }
    TliteDB db;
    std::vector<std::string> reports;
    std::vector<std::string> sqls;
};

inline std::string shellQuoted(const std::string& s) {
    std::string result = "'";
    for (const char ch : s) result += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return result + "'";
}

// The rows of a query run by Python's sqlite3 on the file, one line a row, the columns joined by
// "|"; use quote() and typeof() in the query to see storage classes and exact values. A query
// that fails gives "error: " and Python's message.
inline std::string pyQuery(const std::string& file, const std::string& sql) {
    const std::string dir = std::string(std::getenv("HOME")) + "/lite/";
    std::filesystem::create_directories(dir);
    const std::string script = dir + "query.py";
    const std::string out = dir + "query.out";
    std::ofstream(script) << "import sqlite3, sys\n"
                             "con = sqlite3.connect(sys.argv[1])\n"
                             "try:\n"
                             "    rows = con.execute(sys.argv[2]).fetchall()\n"
                             "    con.commit()\n"
                             "    print('\\n'.join('|'.join(str(v) for v in r) for r in rows))\n"
                             "except Exception as e:\n"
                             "    print('error: ' + str(e))\n";
    const std::string cmd = "/usr/bin/python3 " + shellQuoted(script) + " " + shellQuoted(file) + " " +
                            shellQuoted(sql) + " > " + shellQuoted(out) + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return "python failed";
    std::string text;
    ReadFileBytes(out, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// What a Python script (saved as name.py) prints for the file and further arguments, its errors
// included; "python failed: " and the output when it fails.
inline std::string pyScript(const std::string& name, const std::string& source, const std::string& file,
                            const std::vector<std::string>& args = {}) {
    const std::string dir = std::string(std::getenv("HOME")) + "/lite/";
    std::filesystem::create_directories(dir);
    const std::string script = dir + name + ".py";
    const std::string out = dir + name + ".out";
    std::ofstream(script) << source;
    std::string cmd = "/usr/bin/python3 " + shellQuoted(script) + " " + shellQuoted(file);
    for (const std::string& a : args) cmd += " " + shellQuoted(a);
    cmd += " > " + shellQuoted(out) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::string text;
    ReadFileBytes(out, text);
    return rc == 0 ? text : "python failed: " + text;
}

// The rows of a CSV file as Python's csv module reads them, one repr() of a row's fields a line.
inline std::string pyCsv(const std::string& file) {
    return pyScript("readcsv",
                    "import csv, sys\n"
                    "with open(sys.argv[1], newline='') as f:\n"
                    "    for row in csv.reader(f):\n"
                    "        print(repr(row))\n",
                    file);
}

// The stored definition of a table as Python reads it.
inline std::string pySchema(const std::string& file, const std::string& table) {
    return pyQuery(file, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
}

inline std::string pyIntegrity(const std::string& file) {
    return pyQuery(file, "PRAGMA integrity_check");
}

// Puts a binding of its own in place of the process's one for the life of the object.
class BindingSwap {
  public:
    explicit BindingSwap(TsqlBase* replacement) : saved(r_sqlite::q) { r_sqlite::q = replacement; }
    ~BindingSwap() {
        delete r_sqlite::q;
        r_sqlite::q = saved;
    }
    BindingSwap(const BindingSwap&) = delete;
    BindingSwap& operator=(const BindingSwap&) = delete;

  private:
    TsqlBase* saved;
};

// The process's binding (made by a first connection when there is none yet).
inline TsqlBase& binding() {
    if (!r_sqlite::q) TliteDB make;
    return *r_sqlite::q;
}

inline std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

inline void setBytes(TMemoryStream& m, const std::string& bytes) {
    m.setSize(static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(m.Memory(), bytes.data(), bytes.size());
    m.setPosition(0);
}
