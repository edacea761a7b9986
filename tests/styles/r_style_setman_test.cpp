// The register of open style sets and the style macro: edits, copies and deletions written into a
// style-set file, other open sets of that file read again, and macros that must change nothing.
#include "settest.h"

#include <set>

namespace {

// Appends to the list as it stands, without clearing it, so a caller that wants just these lines
// passes a fresh list.
void macroLines(TStringList& l, const std::vector<std::string>& lines) {
    for (const std::string& s : lines) l.Add(s);
}

// The file name is joined straight onto dir, so dir has to end in its own separator. The [other]
// section is there to show that a rewrite of the styles keeps what does not belong to them.
std::string setFile(const std::string& dir) {
    const std::string file = dir + "roads.KXstyles";
    WriteFileBytes(file, "[styles]\r\nline style=10001\r\n10001.type=line\r\n10001.id=200001\r\n10001.name=Road\r\n"
                         "10001.line.width=0.2\r\n10001.line.colour=red\r\n[other]\r\nkept=yes\r\n");
    return file;
}

TEST_F(StyleTest, MacroWritesTheFileAndReloadsItsSets) {
    const std::string dir = styleDir("macro");
    const std::string file = setFile(dir);
    // This set stays open while the macro runs; it is the one that has to be read again
    // afterwards.
    Tstylesetrec open(file);
    ASSERT_EQ(styleman->styleSetMan->list->Count(), 1);
    EXPECT_EQ(styleman->styleSetMan->list->Strings(0), file);
    TStringList m;
    // Four kinds of line meet here: a new value, "default", which takes the key out of the style,
    // an id, which must not replace 200001, and a quoted key and value, which are read without
    // their quotes and make a new style.
    macroLines(m, {"command=192", "filename=" + file, "10001.line.width=0.4", "10001.line.colour=default",
                   "10001.id=5", "\"10002.name\"=\"Lane\""});
    styleman->styleSetMan->Macro(192, &m);
    EXPECT_EQ(styleman->styleSetMan->ssr, nullptr);
    EXPECT_EQ(styleman->styleSetMan->list->Count(), 1) << "the macro's own set is gone again";

    TKXini ini(file, true);
    const TStringList* styles = ini.getSection("styles");
    ASSERT_NE(styles, nullptr);
    std::vector<std::string> road;
    // Keeps the lines of style 10001 in file order, so the comparison also pins that an edited key
    // stays in its place.
    for (int i = 0; i < styles->Count(); ++i)
        if (styles->Strings(i).starts_with("10001.")) road.push_back(styles->Strings(i));
    EXPECT_EQ(road, (std::vector<std::string>{"10001.type=line", "10001.id=200001", "10001.name=Road",
                                              "10001.line.width=0.4"}));
    EXPECT_EQ(ini.readString("other", "kept", ""), "yes");
    EXPECT_EQ(ini.readString("styles", "10002.name", ""), "Lane");

    // The other set of that file was read again.
    EXPECT_EQ(open.getrec(open.IndexOfUid("10001"))->a->Values("line.width"), "0.4");
    // A uid the file did not have goes behind the existing ones, hence index 1 after 10001 at 0.
    EXPECT_EQ(open.IndexOfUid("10002"), 1);
    // Reading again is not an edit: the flag must not mark the reloaded set as having changes of
    // its own.
    EXPECT_FALSE(open.changed);
}

TEST_F(StyleTest, MacroCopiesDeletesAndIgnores) {
    const std::string dir = styleDir("macrocopy");
    const std::string file = setFile(dir);
    // Raw bytes are compared, so even a rewrite with equal content but another layout would be
    // noticed.
    const std::string original = fileBytes(file);
    TstyleSetMan& man = *theManager().styleSetMan;
    auto run = [&](int code, const std::vector<std::string>& lines) {
        TStringList m;
        macroLines(m, lines);
        man.Macro(code, &m);
    };
    // The lines would be a valid edit, but with 191 in place of 192 nothing may be carried out.
    run(191, {"filename=" + file, "10001.line.width=9"});
    run(192, {"10001.line.width=9"}); // no file, no default set
    EXPECT_EQ(fileBytes(file), original);

    // A line without a property part names whole styles: the new uid on the left, the source uid
    // on the right.
    run(192, {"filename=" + file, "10009=10001"});
    {
        Tstylesetrec s(file);
        const Tstylerec* copy = s.getrec(s.IndexOfUid("10009"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->obType, 2);
        EXPECT_EQ(copy->a->Values("name"), "Road");
        EXPECT_NE(copy->globalUid, 200001u) << "a copy of a line style is a style of its own";
    }
    run(192, {"filename=" + file, "10009=delete"});
    // From here on this is the state to compare with, since the copy and the deletion have
    // rewritten the file.
    const std::string deleted = fileBytes(file);
    {
        Tstylesetrec s(file);
        EXPECT_EQ(s.IndexOfUid("10009"), -1);
    }
    // There is no style 55555 to copy, so no 10009 may appear, and the "command" line must not be
    // taken for a style either: the count stays 1.
    run(192, {"filename=" + file, "10009=55555", "command=192"});
    Tstylesetrec s(file);
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.IndexOfUid("10009"), -1);

    // A set the caller opened is changed in memory only.
    man.defaultSSR = &s;
    // Without a "filename" line the macro works on defaultSSR, here s.
    run(192, {"10001.line.width=3", "20000=10001"});
    // s is a local, so the manager must let go of the pointer before s is destroyed.
    man.defaultSSR = nullptr;
    EXPECT_EQ(s.getrec(0)->a->Values("line.width"), "3");
    EXPECT_EQ(s.count(), 2);
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(fileBytes(file), deleted);
    // Drops the unsaved edits' mark, so that s is destroyed as an unchanged set.
    s.changed = false;
}

TEST_F(StyleTest, MacroLeavesAFileThatIsNoIni) {
    const std::string dir = styleDir("macronoini");
    const std::string file = dir + "notes.KXstyles";
    WriteFileBytes(file, "These are notes.\r\n");
    TStringList m;
    macroLines(m, {"filename=" + file, "10001.line.width=0.4"});
    theManager().styleSetMan->Macro(192, &m);
    EXPECT_EQ(fileBytes(file), "These are notes.\r\n");
    EXPECT_NE(styleman->styleSetMan->err().find("no style-set file"), std::string::npos);
    EXPECT_FALSE(FileExists(file + "_old"));
    {
        // Nor does a set made on an ini of it, edited and freed.
        TKXini ini(file);
        // The set works on the ini by pointer. The ini is declared first and therefore destroyed
        // last, and both are gone before the bytes are compared below.
        Tstylesetrec s(&ini);
        EXPECT_NE(s.err().find("no style-set file"), std::string::npos) << s.err();
        s.setProperty("10001.name", "Road");
    }
    EXPECT_EQ(fileBytes(file), "These are notes.\r\n");
}

// A uid that begins with "[" would stand in the file as a section and take the styles written after
// it out of the set: the macro leaves such lines out, says so, and carries out the others.
TEST_F(StyleTest, MacroLeavesOutUidsTheFileCannotHold) {
    const std::string dir = styleDir("macrosection");
    const std::string file = setFile(dir);
    TStringList m;
    macroLines(m, {"filename=" + file, "[x.caption=abc]", "[y=10001", "10002.name=Lane", "10003=10001"});
    theManager().styleSetMan->Macro(192, &m);
    EXPECT_NE(styleman->styleSetMan->err().find("line 3: the uid \"[y\""), std::string::npos)
        << styleman->styleSetMan->err();
    Tstylesetrec again(file);
    std::vector<std::string> uids;
    for (int i = 0; i < again.count(); ++i) uids.push_back(again.getrec(i)->uid);
    // The good lines around the refused ones are carried out in macro order, a named style as well
    // as a copy.
    EXPECT_EQ(uids, (std::vector<std::string>{"10001", "10002", "10003"}));
    EXPECT_EQ(again.getname(again.IndexOfUid("10002")), "Lane");
    EXPECT_EQ(fileBytes(file).find("[x"), std::string::npos);
}

TEST_F(StyleTest, RegisterFollowsTheSets) {
    const std::string dir = styleDir("register");
    const std::string file = setFile(dir);
    TstyleSetMan& man = *theManager().styleSetMan;
    {
        Tstylesetrec a(file);
        Tstylesetrec b(file);
        Tstylesetrec unnamed("");
        TKXini ini(dir + "other.KXstyles");
        Tstylesetrec c(&ini);
        // Four sets are alive but three entries are expected, so not each set gets one. The
        // entries go with their sets: after the block the list is empty.
        EXPECT_EQ(man.list->Count(), 3);
        a.setProperty("10001.name", "Changed");
        b.setProperty("10001.name", "Changed too");
        // The name has to match as a whole; sharing the beginning is not enough.
        man.Update(file + "x");
        EXPECT_EQ(a.getname(0), "Changed") << "another name reloads nothing";
        // Both sets of the file are read again, which discards their unsaved names and clears
        // their flags.
        man.Update(file);
        EXPECT_EQ(a.getname(0), "Road");
        EXPECT_EQ(b.getname(0), "Road");
        EXPECT_FALSE(a.changed || b.changed);
    }
    EXPECT_EQ(man.list->Count(), 0);
    // A set that outlives the manager leaves it alone.
    auto late = std::make_unique<Tstylesetrec>(file);
    // The manager has to go first and the set second, as the set's destructor is what is tested
    // here. The null check comes last to show that freeing the set brings no manager back.
    os->unassign(styleman);
    late.reset();
    EXPECT_EQ(styleman, nullptr);
}

} // namespace
