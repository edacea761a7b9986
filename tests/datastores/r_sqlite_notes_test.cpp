// The notes database: texts, files kept whole and links under keys, the database file's
// ownership, and the way it travels in a blob cell; checked with Python's sqlite3.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A file of some kilobytes that is no text: a PDF head, then every byte value.
std::string pdfBytes() {
    std::string bytes = "%PDF-1.4\n";
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 256);
    return bytes;
}

std::string fileBytes(const std::string& file) {
    std::string bytes;
    ReadFileBytes(file, bytes);
    return bytes;
}

// The notes database as a copy of its own, so that the notes object may delete its file.
std::string copyOf(const std::string& file, const std::string& copy) {
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

} // namespace

TEST(LiteNotes, TextsAndKeys) {
    const std::string dir = liteDir("notes-texts");
    Tnotes n;
    EXPECT_EQ(n.text("none"), ""); // no database yet
    EXPECT_FALSE(n.isLink("none"));
    EXPECT_FALSE(n.deleteKey("none"));
    n.settext("greeting", "it's here");
    const std::string file = n.database();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(ExtractFileExt(file), ".notes");
    EXPECT_EQ(n.count(), 1);
    EXPECT_EQ(n.systemKeys()->CommaText(), "greeting");
    EXPECT_TRUE(n.changed());
    EXPECT_EQ(n.text("greeting"), "it's here");
    n.settext("greeting", "again");
    n.addSystemKey("plan's");
    n.settext("plan's", "quoted key");
    EXPECT_EQ(n.count(), 2);
    EXPECT_EQ(n.text("plan's"), "quoted key");
    EXPECT_EQ(n.text("missing"), "");
    EXPECT_EQ(pyQuery(file, "SELECT name, \"is system\", text FROM notes ORDER BY name"),
              "greeting|yes|again\nplan's|yes|quoted key");

    // Keys removed and renamed.
    EXPECT_FALSE(n.deleteKey("nosuch"));
    EXPECT_TRUE(n.changed());
    EXPECT_FALSE(n.rename("greeting", "plan's"));
    EXPECT_FALSE(n.rename("greeting", ""));
    EXPECT_FALSE(n.rename("nosuch", "other"));
    n.setChanged(false);
    EXPECT_TRUE(n.rename("greeting", "hello"));
    EXPECT_FALSE(n.changed());
    EXPECT_EQ(n.systemKeys()->CommaText(), "hello,plan's");
    EXPECT_EQ(n.text("hello"), "again");
    EXPECT_TRUE(n.deleteKey("plan's"));
    EXPECT_EQ(n.count(), 1);
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(name) FROM notes"), "hello");

    // The database goes with the notes object.
    n.clear();
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(n.database(), "");
    EXPECT_EQ(n.count(), 0);
}

TEST(LiteNotes, FilesAndLinks) {
    const std::string dir = liteDir("notes-files");
    const std::string plan = dir + "plan.pdf";
    const std::string quoted = dir + "plan's.pdf";
    WriteFileBytes(plan, pdfBytes());
    WriteFileBytes(quoted, "a small one");
    WriteFileBytes(dir + "link.txt", "linked");
    Tnotes n;
    n.add(plan);
    n.add(quoted);
    n.add(dir + "missing.pdf"); // nothing to keep: no key
    n.addAsLink(dir + "link.txt");
    n.addAsLink(dir + "missing.txt");
    EXPECT_EQ(n.userKeys()->CommaText(), "link.txt,plan's.pdf,plan.pdf");
    EXPECT_EQ(n.count(), 3);
    EXPECT_EQ(pyQuery(n.database(),
                      "SELECT name, type, filename, length(file), length(date) FROM notes ORDER BY name"),
              "link.txt|link|" + dir + "link.txt|None|None\nplan's.pdf|pdf|" + quoted +
                  "|11|19\nplan.pdf|pdf|" + plan + "|3009|19");

    // Files come out as temporary files, the same one each time.
    const std::string out = n.filename("plan.pdf");
    ASSERT_FALSE(out.empty());
    EXPECT_NE(out, plan);
    EXPECT_EQ(ExtractFileExt(out), ".pdf");
    EXPECT_EQ(fileBytes(out), pdfBytes());
    EXPECT_EQ(n.filename("plan.pdf"), out);
    const std::string small = n.filename("plan's.pdf");
    EXPECT_EQ(fileBytes(small), "a small one");
    EXPECT_NE(small, out);
    EXPECT_EQ(n.filename("link.txt"), ""); // a link keeps no file
    EXPECT_EQ(n.filename("nosuch"), "");

    EXPECT_TRUE(n.isLink("link.txt"));
    EXPECT_FALSE(n.isLink("plan.pdf"));
    EXPECT_EQ(n.link("link.txt"), dir + "link.txt");
    EXPECT_EQ(n.originalFilename("link.txt"), dir + "link.txt");
    EXPECT_EQ(n.link("plan.pdf"), "");
    EXPECT_EQ(n.originalFilename("plan.pdf"), plan);

    // deleteAll takes the files taken out along.
    n.deleteAll();
    EXPECT_EQ(n.count(), 0);
    EXPECT_FALSE(FileExists(out));
    EXPECT_FALSE(FileExists(small));
    EXPECT_EQ(pyQuery(n.database(), "SELECT count(*) FROM notes"), "0");
    EXPECT_TRUE(FileExists(plan)); // the originals stay
}

TEST(LiteNotes, ADatabaseFileBelongsToItsNotes) {
    const std::string dir = liteDir("notes-owner");
    std::string written;
    {
        Tnotes n;
        n.settext("sys", "text");
        WriteFileBytes(dir + "a.txt", "a");
        n.add(dir + "a.txt");
        written = copyOf(n.database(), dir + "written.db");
    }
    // A database written earlier: its keys listed by their "is system" values.
    Tnotes n;
    n.setdata(copyOf(written, dir + "copy1.db"));
    EXPECT_EQ(n.systemKeys()->CommaText(), "sys");
    EXPECT_EQ(n.userKeys()->CommaText(), "a.txt");
    n.preserveFile = true;
    n.clear();
    EXPECT_TRUE(FileExists(dir + "copy1.db"));
    n.preserveFile = false;
    n.setdata(dir + "copy1.db");
    n.setdata(copyOf(written, dir + "copy2.db")); // a new database lets the old one go
    EXPECT_FALSE(FileExists(dir + "copy1.db"));
    {
        Tnotes other;
        other.setdata(copyOf(written, dir + "copy3.db"));
    }
    EXPECT_FALSE(FileExists(dir + "copy3.db"));
    EXPECT_TRUE(FileExists(written));

    // A type that is no extension cannot lead a taken-out file out of the temporary folder.
    {
        TestDb db(copyOf(written, dir + "copy4.db"));
        db.exec({"UPDATE notes SET type = '../../escaped' WHERE name = 'a.txt'"});
    }
    n.setdata(dir + "copy4.db");
    const std::string out = n.filename("a.txt");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(ExtractFileExt(out), ".tmp");
    EXPECT_EQ(ExtractFilePath(out), IncludeTrailingPathDelimiter(os->getTempDir()));
    EXPECT_EQ(fileBytes(out), "a");
}

TEST(LiteNotes, NotesKeptInACell) {
    const std::string dir = liteDir("notes-cell");
    const std::string file = dir + "records.db";
    TestDb db(file);
    db.exec({"CREATE TABLE records (id INTEGER PRIMARY KEY, name TEXT, notes NOTEBLOB)",
             "INSERT INTO records VALUES (1, 'one', NULL)", "INSERT INTO records VALUES (2, 'two', NULL)",
             "INSERT INTO records VALUES (3, 'small', randomblob(1999))"});
    WriteFileBytes(dir + "plan.pdf", pdfBytes());
    Tnotes n;
    EXPECT_FALSE(db->setColumnNotes("records", "notes", "id = 1", &n)); // no database yet
    n.settext("remark", "kept in a cell");
    n.add(dir + "plan.pdf");
    ASSERT_TRUE(db->setColumnNotes("records", "notes", "id = 1", &n));
    // The compacted database, byte for byte, which Python opens.
    TMemoryStream blob;
    ASSERT_TRUE(db->getColumnBlob("records", "notes", "id = 1", &blob));
    EXPECT_EQ(bytesOf(blob), fileBytes(n.database()));
    WriteFileBytes(dir + "fromcell.db", bytesOf(blob));
    EXPECT_EQ(
        pyQuery(dir + "fromcell.db", "SELECT group_concat(name) FROM (SELECT name FROM notes ORDER BY name)"),
        "plan.pdf,remark");
    EXPECT_EQ(pyIntegrity(dir + "fromcell.db"), "ok");

    // Out of the cell into another notes object.
    Tnotes m;
    ASSERT_TRUE(db->getColumnNotes("records", "notes", "id = 1", &m));
    EXPECT_NE(m.database(), n.database());
    EXPECT_EQ(m.text("remark"), "kept in a cell");
    EXPECT_EQ(fileBytes(m.filename("plan.pdf")), pdfBytes());
    const std::string mine = m.database();
    // A blob too small for notes, or none, leaves the notes object as it was.
    EXPECT_FALSE(db->getColumnNotes("records", "notes", "id = 3", &m));
    EXPECT_FALSE(db->getColumnNotes("records", "notes", "id = 2", &m));
    EXPECT_EQ(m.database(), mine);
    EXPECT_EQ(m.count(), 2);
    // Loading notes over notes that keep their file (preserveFile): the file stays.
    Tnotes kept;
    kept.setdata(copyOf(dir + "fromcell.db", dir + "users.db"));
    kept.preserveFile = true;
    ASSERT_TRUE(db->getColumnNotes("records", "notes", "id = 1", &kept));
    EXPECT_TRUE(FileExists(dir + "users.db"));
    EXPECT_EQ(kept.count(), 2);

    // Through the cursor and the column value.
    TliteRead lr(&db.db, "records");
    Tnotes k;
    EXPECT_TRUE(lr.getColumnNotes("notes", "id = 1", &k));
    EXPECT_EQ(k.text("remark"), "kept in a cell");
    ASSERT_TRUE(lr.getRow("id = 1", true));
    TLiteColumn* cell = lr.namedItem("notes");
    ASSERT_TRUE(cell->readNotes(&k));
    k.settext("more", "added");
    cell->writeNotes(&k);
    ASSERT_TRUE(lr.update("id = 1"));
    Tnotes back;
    ASSERT_TRUE(db->getColumnNotes("records", "notes", "id = 1", &back));
    EXPECT_EQ(back.text("more"), "added");
    EXPECT_EQ(back.count(), 3);
    // No notes: NULL is written; an empty cell empties the notes object.
    lr.namedItem("notes")->writeNotes(nullptr);
    ASSERT_TRUE(lr.update("id = 1"));
    EXPECT_EQ(pyQuery(file, "SELECT typeof(notes) FROM records WHERE id = 1"), "null");
    ASSERT_TRUE(lr.getRow("id = 1", true));
    EXPECT_FALSE(lr.namedItem("notes")->readNotes(&back));
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(back.database(), "");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteNotes, NotesDatabasesFromOutsideAreReadWhole) {
    // Notes databases that Python's sqlite3 wrote, as a cell may bring them: a key of bytes that
    // are no UTF-8 was listed but its text read "" (the key did not survive the way to the
    // library); a view of endless rows as the notes read for ever, growing; a generated column
    // made a value of 900 MB of a few bytes.
    const std::string dir = liteDir("notes-outside");
    const char* const columns =
        "name TEXT, date TEXT, `is system` TEXT, type TEXT, text TEXT, filename TEXT, file BLOB";
    const std::string latin = dir + "latin.db";
    ASSERT_EQ(
        pyScript(
            "latin-key",
            "import sqlite3, sys\n"
            "con = sqlite3.connect(sys.argv[1])\n"
            "con.execute('CREATE TABLE notes (" +
                std::string(columns) +
                ")')\n"
                "con.execute(\"INSERT INTO notes (name, `is system`, text) VALUES "
                "(CAST(X'636166E9' AS TEXT), 'yes', 'the caf\\u00e9 note')\")\n"
                "con.execute(\"INSERT INTO notes (name, `is system`, text) VALUES ('plain', '', 'plain')\")\n"
                "con.commit()\n",
            latin),
        "");
    {
        Tnotes n;
        n.setdata(copyOf(latin, dir + "latin-copy.db"));
        ASSERT_EQ(n.systemKeys()->Count(), 1);
        const std::string key = n.systemKeys()->Strings(0);
        EXPECT_EQ(key, "caf\xE9");
        EXPECT_EQ(n.text(key), "the café note");
        EXPECT_EQ(n.text("plain"), "plain");
        n.settext(key, "changed");
        EXPECT_EQ(n.text(key), "changed");
        EXPECT_EQ(n.count(), 2);
    }

    struct Case {
        const char* name;
        std::string sql;
        const char* told;
    };
    const std::vector<Case> cases = {
        {"endless",
         "CREATE VIEW notes AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
         "SELECT 'k' || i AS name, '' AS date, 'yes' AS `is system`, '' AS type, '' AS text, '' "
         "AS filename, NULL AS file FROM n",
         "not a table"},
        {"huge",
         "CREATE TABLE notes (name TEXT, date TEXT, `is system` TEXT, type TEXT, text TEXT AS "
         "(zeroblob(900000000)), filename TEXT, file BLOB); INSERT INTO notes (name, `is system`) "
         "VALUES ('big', 'yes')",
         "too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + c.name + ".db";
        ASSERT_EQ(pyScript("hostile-notes",
                           "import sqlite3, sys\n"
                           "con = sqlite3.connect(sys.argv[1])\n"
                           "con.executescript(sys.argv[2])\n"
                           "con.commit()\n",
                           file, {c.sql}),
                  "");
        std::vector<std::string> reports;
        Tnotes n;
        n.db->onError = [&](TObject*) { reports.push_back(n.db->errorText); };
        n.setdata(file);
        for (int i = 0; i < n.systemKeys()->Count(); ++i) EXPECT_EQ(n.text(n.systemKeys()->Strings(i)), "");
        bool told = false;
        for (const std::string& r : reports) told = told || r.find(c.told) != std::string::npos;
        EXPECT_TRUE(told) << (reports.empty() ? std::string("no report") : reports.back());
        EXPECT_LE(n.count(), 1);
    }
}
