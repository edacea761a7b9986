/*
 * Checks two registries keyed by reader type: one opens a file as a stream of objects, the other
 * lists the names inside a file. The tests register openTwo and sheetsOf, reach them through
 * openObjectReader and listNames, and remove them by registering null. Registrations outlast a
 * test, so each test must undo its own.
 */
#include "r_readers.h"

#include <gtest/gtest.h>

namespace {

class TwoPoints : public TobjectReader {
  public:
    explicit TwoPoints(int n) : left(n) {
        maxx = 10;
        maxy = 5;
    }
    bool getnext() override {
        if (left <= 0) return false;
        // Counting down first makes x run 1, 0 for two points, after which getnext keeps returning
        // false.
        --left;
        obType = 1;
        xy = {{{static_cast<double>(left), 1}}};
        return true;
    }

  private:
    int left;
};

std::unique_ptr<TobjectReader> openTwo(const std::string& filename) {
    if (filename.empty()) return nullptr;
    return std::make_unique<TwoPoints>(2);
}

bool sheetsOf(const std::string& filename, TStringList* list) {
    if (filename != "book.xlsx") return false;
    list->Add("Sheet1");
    list->Add("Sheet2");
    return true;
}

TEST(Readers, RegisteredReadersServeTheirTypeUntilRemoved) {
    EXPECT_FALSE(hasObjectReader(readerDrawing));
    EXPECT_EQ(openObjectReader(readerDrawing, "a.dra"), nullptr);
    registerObjectReader(readerDrawing, openTwo);
    ASSERT_TRUE(hasObjectReader(readerDrawing));
    EXPECT_FALSE(hasObjectReader(readerShapefile));

    auto r = openObjectReader(readerDrawing, "a.dra");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->maxx, 10);
    int n = 0;
    while (r->getnext()) ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(openObjectReader(readerDrawing, ""), nullptr); // a file that cannot be read

    registerObjectReader(readerDrawing, nullptr);
    EXPECT_FALSE(hasObjectReader(readerDrawing));
}

TEST(Readers, ListsAreClearedAndEmptyWithoutALister) {
    TStringList list;
    list.Add("stale");
    EXPECT_FALSE(listNames(readerSheets, "book.xlsx", &list));
    // The stale entry must go even when no lister is registered.
    EXPECT_EQ(list.Count(), 0);
    registerNameLister(readerSheets, sheetsOf);
    EXPECT_TRUE(listNames(readerSheets, "book.xlsx", &list));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(listNames(readerSheets, "other.xlsx", &list));
    EXPECT_EQ(list.Count(), 0);
    // A null list is refused although the lister would accept this file, so sheetsOf never
    // dereferences it.
    EXPECT_FALSE(listNames(readerSheets, "book.xlsx", nullptr));
    registerNameLister(readerSheets, nullptr);
    EXPECT_FALSE(hasNameLister(readerSheets));
}

} // namespace
