// Any bytes as a notes database kept in a cell: the blob is loaded into notes objects three ways
// (LoadFromMem, the connection's getColumnNotes, the column value's readNotes), and their keys,
// texts, links and files are read. Reading never changes the cell; a file taken out is a new file
// of the temporary folder (whatever type the note claims) holding the note's bytes, handed out
// again while it is there; the notes' keys are counted; nothing is left behind.
#include "fuzzsupport.h"
#include "r_sqlite.h"

#include <cstring>
#include <filesystem>

namespace {

std::string dir;
std::string cells;

void quiet(TliteDB& db) {
    db.onError = [](TObject*) {};
}

std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

void setBytes(TMemoryStream& m, const std::string& bytes) {
    m.setSize(static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(m.Memory(), bytes.data(), bytes.size());
    m.setPosition(0);
}

bool tempFolderEmpty() {
    std::error_code ec;
    return std::filesystem::is_empty(os->getTempDir(), ec);
}

// Reads whatever the notes hold, key by key (the first keys of a long list).
void readAll(Tnotes& n) {
    FUZZ_CHECK(n.count() == n.systemKeys()->Count() + n.userKeys()->Count());
    TStringList keys;
    keys.AddStrings(*n.systemKeys());
    keys.AddStrings(*n.userKeys());
    const std::string temp = IncludeTrailingPathDelimiter(os->getTempDir());
    for (int i = 0; i < keys.Count() && i < 16; ++i) {
        const std::string key = keys.Strings(i);
        (void)n.text(key);
        const bool link = n.isLink(key);
        FUZZ_CHECK(link || n.link(key).empty());
        if (link) FUZZ_CHECK(n.link(key) == n.originalFilename(key));
        const std::string file = n.filename(key);
        if (file.empty()) continue;
        FUZZ_CHECK(ExtractFilePath(file) == temp);
        std::string taken;
        FUZZ_CHECK(ReadFileBytes(file, taken));
        FUZZ_CHECK(n.filename(key) == file);
        TMemoryStream stored;
        if (n.db->getColumnBlob("notes", "file", "`name` = " + r_sqlite::q->q(key), &stored))
            FUZZ_CHECK(bytesOf(stored) == taken);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization}});
    dir = fuzzDir("notes");
    cells = dir + "cells.db";
    {
        TliteDB db;
        quiet(db);
        db.setfile(cells);
        db.ExecSQL("CREATE TABLE records (id INTEGER PRIMARY KEY, name TEXT, notes NOTEBLOB)");
        db.ExecSQL("INSERT INTO records VALUES (1, 'one', NULL)");
    }
    writeSeeds([](const auto& add) {
        WriteFileBytes(dir + "plan.pdf", "%PDF-1.4\nnot much of a plan\n");
        WriteFileBytes(dir + "link.txt", "linked");
        Tnotes n;
        quiet(*n.db);
        n.settext("remark", "it's a note");
        n.addSystemKey("system");
        n.add(dir + "plan.pdf");
        n.addAsLink(dir + "link.txt");
        n.db->vacuum();
        std::string bytes;
        if (ReadFileBytes(n.database(), bytes)) add(bytes);
        n.deleteKey("plan.pdf");
        n.settext("plan's.pdf", "");
        n.db->vacuum();
        if (ReadFileBytes(n.database(), bytes)) add(bytes);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzzBytes(data, size);
    {
        TliteDB db;
        quiet(db);
        db.setfile(cells);
        TMemoryStream blob;
        setBytes(blob, bytes);
        FUZZ_CHECK(db.setColumnBlob("records", "notes", "id = 1", &blob));
        {
            Tnotes n;
            quiet(*n.db);
            n.LoadFromMem(&blob);
            readAll(n);
        }
        {
            Tnotes n;
            quiet(*n.db);
            const bool loaded = db.getColumnNotes("records", "notes", "id = 1", &n);
            FUZZ_CHECK(loaded == (size >= 2000));
            readAll(n);
        }
        {
            Tnotes n;
            quiet(*n.db);
            TliteRead lr(&db, "records");
            FUZZ_CHECK(lr.getRow("id = 1", true));
            FUZZ_CHECK(lr.namedItem("notes")->readNotes(&n) == !bytes.empty());
            readAll(n);
        }
        TMemoryStream after;
        db.getColumnBlob("records", "notes", "id = 1", &after);
        FUZZ_CHECK(bytesOf(after) == bytes);
        FUZZ_CHECK(!db.inTrans && db.state() == 0);
    }
    FUZZ_CHECK(tempFolderEmpty());
    return 0;
}
