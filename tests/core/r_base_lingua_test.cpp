/*
 * Checks how the environment object translates terms: through an onLingua handler if there is one,
 * else from the word list chosen with setLanguage, else by giving the term back. A term that the
 * list lacks is added to it, and the list is written when the object is destroyed with
 * discardchanges false. The locale tests run this same program again as a child process: the
 * parent passes a locale and an output path in the environment, the child builds a new environment
 * object and writes one line, and the parent compares it.
 */
#include "coretest.h"

#include "sysutils.h"

#include <fstream>

namespace {

class LinguaTest : public OsTest {
  protected:
    std::string file;
    void SetUp() override {
        OsTest::SetUp();
        file = freshDir("lingua") + "words.txt";
    }
    // Needs a list: flingua is null until setLanguage has been called.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < os->flingua->Count(); ++i) out.push_back(os->flingua->Strings(i));
        return out;
    }
};

TEST_F(LinguaTest, WithoutListOrHandlerTheTermComesBack) {
    EXPECT_EQ(os->wd("general", "Yes"), "Yes");
    EXPECT_EQ(os->wd("a ~\"quoted\"~ term"), "a ~\"quoted\"~ term");
    EXPECT_EQ(os->flingua, nullptr);
}

TEST_F(LinguaTest, NewTermsAreAddedOnce) {
    os->setLanguage(file); // no such file yet: an empty list
    ASSERT_NE(os->flingua, nullptr);
    EXPECT_EQ(os->flinguafile, file);
    EXPECT_EQ(os->wd("general", "OK"), "OK");
    EXPECT_EQ(lines(), (std::vector<std::string>{"general.OK=\"OK\""}));
    EXPECT_EQ(os->wd("general", "OK"), "OK");
    // Found without regard to case, so the answer is the stored "OK" and not the "ok" that was
    // asked for.
    EXPECT_EQ(os->wd("GENERAL", "ok"), "OK");
    EXPECT_EQ(os->wd("Cancel"), "Cancel");
    EXPECT_EQ(lines(), (std::vector<std::string>{"general.OK=\"OK\"", "Cancel=\"Cancel\""}));
}

TEST_F(LinguaTest, TranslationsFromTheFile) {
    std::ofstream(file) << "units.metre=\"Meter\"\r\nunits.foot=Fuß\r\ngeneral.Quote=\"\r\n"
                           "general.say ~hi~=sag ~hallo~\r\n";
    os->setLanguage(file);
    EXPECT_EQ(os->wd("units", "metre"), "Meter");
    EXPECT_EQ(os->wd("UNITS", "METRE"), "Meter");
    EXPECT_EQ(os->wd("units", "foot"), "Fuß");
    // A value made of a single quote counts as an empty translation, and that is returned instead
    // of the term.
    EXPECT_EQ(os->wd("general", "Quote"), "");
    // Quotes in a term are tildes in the key; tildes in a translation are quotes.
    EXPECT_EQ(os->wd("general", "say \"hi\""), "sag \"hallo\"");
    EXPECT_EQ(os->flingua->Count(), 4);
    EXPECT_EQ(os->wd("general", "a \"new\" one"), "a \"new\" one");
    EXPECT_EQ(os->flingua->Strings(4), "general.a ~new~ one=\"a ~new~ one\"");
}

TEST_F(LinguaTest, TermsThatCannotBeKeysAreNotAdded) {
    os->setLanguage(file);
    // Repeated because a term wrongly added by one call would show in the next. A '=' would end
    // the key too early, and a line break would tear the entry apart in the saved file.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(os->wd("general", "a=b"), "a=b");
        EXPECT_EQ(os->wd("general", "two\r\nlines"), "two\r\nlines");
        EXPECT_EQ(os->wd("gr=oup", "x"), "x");
        EXPECT_EQ(os->wd("general", "line\nfeed"), "line\nfeed");
    }
    EXPECT_EQ(os->flingua->Count(), 0);
}

TEST_F(LinguaTest, AHandlerTakesPrecedence) {
    std::ofstream(file) << "general.Yes=Ja\r\n";
    os->setLanguage(file);
    std::string seenGroup, seenTerm;
    // The handler gets its input in linguaGroup and linguaTerm and leaves its answer in
    // linguaTerm.
    os->onLingua = [&](TObject* sender) {
        EXPECT_EQ(sender, os);
        seenGroup = os->linguaGroup;
        seenTerm = os->linguaTerm;
        os->linguaTerm = "«" + os->linguaTerm + "~";
    };
    // The handler sees Yes ~now~ and makes «Yes ~now~~ of it; all three tildes then become quotes.
    EXPECT_EQ(os->wd("general", "Yes \"now\""), "«Yes \"now\"\"");
    EXPECT_EQ(seenGroup, "general");
    EXPECT_EQ(seenTerm, "Yes ~now~");
    EXPECT_EQ(os->flingua->Count(), 1); // neither read nor extended
}

TEST_F(LinguaTest, TheListIsSavedSortedAtTheEnd) {
    os->setLanguage(file);
    os->wd("b", "x");
    os->wd("A", "y");
    os->discardchanges = false;
    // The destructor writes the list. A new object takes its place at once, since the rest of the
    // test uses os again.
    delete os;
    os = new Tos();
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    // The terms were added as b, then A, but are saved in sorted order.
    EXPECT_EQ(bytes, "A.y=\"y\"\r\nb.x=\"x\"\r\n");
    os->setLanguage(file);
    EXPECT_EQ(os->flingua->Count(), 2);
    os->setLanguage(file + ".missing"); // replaces the list
    EXPECT_EQ(os->flingua->Count(), 0);
}

// Run as a child under a chosen locale: reports what the environment object made of it.
TEST(LocaleProbe, Report) {
    const char* out = std::getenv("KX_LOCALE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of LocaleOfTheUser";
    Tos* o = new Tos();
    os = o;
    // The last field goes through text and back to a number, so a wrong reading of the decimal
    // comma would show there.
    std::ofstream(out) << (o->isUK() ? "uk" : "other") << " " << o->DoubleToStr(1.5, 1) << " "
                       << o->StrToDouble(o->DoubleToStr(-2.25, 2)) << "\n";
    o->discardchanges = true;
    os = nullptr;
    delete o;
}

TEST(LocaleOfTheUser, CountryAndSeparators) {
    struct Case {
        const char* locale;
        const char* report;
    };
    const Case cases[] = {
        {"en_GB.UTF-8", "uk 1.5 -2.25"},
        {"en_us.UTF-8", "other 1.5 -2.25"},
        {"de_DE.UTF-8", "other 1,5 -2.25"},
    };
    const std::string out = freshDir("localeprobe") + "out.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        std::filesystem::remove(out);
        // LC_ALL outranks the other locale variables, and the filter limits the child to the one
        // test that writes the report.
        const std::string cmd = std::string("LC_ALL=") + c.locale + " LANG=" + c.locale + " KX_LOCALE_OUT='" +
                                out + "' '" + ParamStr0() +
                                "' --gtest_filter=LocaleProbe.Report >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string report;
        ASSERT_TRUE(ReadFileBytes(out, report));
        EXPECT_EQ(report, std::string(c.report) + "\n");
    }
}

} // namespace
