// The day and month names of the words database against Babel's copy of the Unicode locale data
// (tools/refdata.sh): for every language the database holds, each English day and month name
// gives the language's own name as a date writes it.
#include "core/refdata.h"
#include "datadir.h"
#include "sqlitetest.h"

#include "r_date.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(WordsReference, DayAndMonthNamesAsBabelHasThem) {
    KX_NEEDS_REF("names.tsv");
    const std::string dir = realDataDir();
    if (!FileExists(dir + "words.db")) GTEST_SKIP() << "no data file " << dir << "words.db";
    TdateMan* dm = getDateman();
    const bool wasEnglish = dm->inEnglish;
    dm->inEnglish = true;
    TliteDb2 words;
    words.mustExist = true;
    words.setDatabase(dir + "words.db");
    TStringList languages;
    readLanguages(words, languages);
    std::map<std::string, int> checked;
    for (const auto& r : refRows("names.tsv")) {
        // The names as a date shows them: the format forms.
        if (r[3] != "format") continue;
        const std::string& language = r[0];
        if (languages.IndexOf(language) < 0) continue;
        const int i = refInt(r[4]);
        const std::string english = r[2] == "day" ? dm->DayName(i) : dm->MonthName(i);
        EXPECT_EQ(translateWord(words, language, english), r[5]) << language << " " << english;
        ++checked[language];
    }
    dm->inEnglish = wasEnglish;
    // Every language of the database is one Babel knows, with all its 19 names.
    EXPECT_EQ(static_cast<int>(checked.size()), languages.Count());
    for (const auto& [language, n] : checked) EXPECT_EQ(n, 19) << language;
}
