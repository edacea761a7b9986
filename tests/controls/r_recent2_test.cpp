#include "controlstest.h"
#include "r_recent2.h"

namespace {

// Records what the list hands to the connection; the rows it "holds" are the conditions of the
// inserts made so far.
class RecordingRows : public TrecentRows {
  public:
    bool exists(const std::string& table, const std::string& wherestr) override {
        calls.push_back("exists " + table + " " + wherestr);
        for (const std::string& w : inserted)
            if (w == wherestr) return true;
        return false;
    }
    void addnewRow(const std::string& table, const std::string& values) override {
        calls.push_back("insert " + table + " " + values);
        inserted.push_back(lastWhere());
    }
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value) override {
        calls.push_back("set " + table + " " + colName + " " + wherestr + " " + value);
        return true;
    }
    std::string lastWhere() const { return calls[calls.size() - 2].substr(std::string("exists files ").size()); }
    std::vector<std::string> calls;
    std::vector<std::string> inserted;
};

} // namespace

TEST_F(OsTest, RecentRowsAreFoundByNameAndTable) {
    auto rows = std::make_unique<RecordingRows>();
    RecordingRows* seen = rows.get();
    Trecent2 r(std::move(rows));
    r.add("it's.dra");
    ASSERT_EQ(seen->calls.size(), 2U);
    EXPECT_EQ(seen->calls[0], "exists files `name` = 'it''s.dra' AND `table` = ''");
    // Name, table, the file-type code and the time as days since 1899-12-30 with six decimals.
    const std::string insert = seen->calls[1];
    ASSERT_EQ(insert.rfind("insert files 'it''s.dra','',1,", 0), 0U) << insert;
    const std::string time = insert.substr(insert.rfind(',') + 1);
    EXPECT_NEAR(os->StrToDoubleUK(time), Now(), 1.0 / 1440);
    EXPECT_EQ(time.size() - time.find('.') - 1, 6U);
    // The same file again renews its row; another table of it is another row.
    r.add("it's.dra");
    EXPECT_EQ(seen->calls[3].rfind("set files datetime `name` = 'it''s.dra' AND `table` = '' ", 0), 0U);
    r.add("it's.dra", "roads");
    EXPECT_EQ(seen->calls[5].rfind("insert files 'it''s.dra','roads',1,", 0), 0U);
    EXPECT_EQ(sqlQuoted("a''b"), "'a''''b'");
}
