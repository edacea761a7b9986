#include "r_recent2.h"

#include "sysutils.h"

Trecent2* recent2 = nullptr;

std::string sqlQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// ---- Trecent2 ----

Trecent2::Trecent2(std::unique_ptr<TrecentRows> connection) : db(std::move(connection)) {}

Trecent2::~Trecent2() = default;

void Trecent2::add(const std::string& name) {
    add(name, "");
}

void Trecent2::add(const std::string& name, const std::string& table) {
    if (!db) return;
    const std::string where = "`name` = " + sqlQuoted(name) + " AND `table` = " + sqlQuoted(table);
    const std::string now = os->DoubleToStrUK(Now(), 6);
    if (db->exists("files", where)) {
        db->setColumnValue("files", "datetime", where, now);
        return;
    }
    db->addnewRow("files", sqlQuoted(name) + "," + sqlQuoted(table) + "," + std::to_string(os->getFileType(name)) + "," +
                               now);
}

void r_recent2_initialization() {
    recent2 = nullptr;
}

void r_recent2_finalization() {
    if (recent2 && os)
        os->unassign(recent2);
    delete recent2;
    recent2 = nullptr;
}
