// The style vocabularies, read both ways through the manager's operations, the colour operations
// and the size conversions with the caption of a size field.
#include "imaging.h"
#include "r_Font.h"
#include "styletest.h"

#include <filesystem>
#include <set>
#include <string>

namespace {

using NameOp = std::string (*)(int);
using CodeOp = int (*)(const std::string&);

struct Pair {
    TstyleVocabularyId id;
    NameOp name;
    CodeOp code;
};

const Pair pairs[] = {
    {svArrow, TstyleMan::arrowName, TstyleMan::arrowCode},
    {svArrowPath, TstyleMan::arrowPathName, TstyleMan::arrowPathCode},
    {svCaptionBack, TstyleMan::captionbackName, TstyleMan::captionbackCode},
    {svCaptionFill, TstyleMan::captionfillName, TstyleMan::captionfillCode},
    {svCaption, TstyleMan::captionName, TstyleMan::captionCode},
    {svCaptionChoice, TstyleMan::captionChoiceName, TstyleMan::captionChoiceCode},
    {svLine, TstyleMan::lineName, TstyleMan::lineCode},
    {svAlignment, TstyleMan::alignmentName, TstyleMan::alignmentCode},
    {svFill, TstyleMan::FillName, TstyleMan::FillCode},
    {svJustify, TstyleMan::JustifyName, TstyleMan::JustifyCode},
    {svLineJustify, TstyleMan::lineJustifyName, TstyleMan::lineJustifyCode},
    {svText, TstyleMan::textName, TstyleMan::textCode},
    {svEndtype, TstyleMan::endtypeName, TstyleMan::endtypeCode},
    {svAnchor, TstyleMan::anchorName, TstyleMan::anchorCode},
    {svBorder, TstyleMan::borderName, TstyleMan::borderCode},
    {svFurniture, TstyleMan::furnitureName, TstyleMan::furnitureCode},
    {svPaper, TstyleMan::paperName, TstyleMan::paperCode},
    {svSymbol, TstyleMan::SymbolName, TstyleMan::SymbolCode},
    {svTree, TstyleMan::TreeFromCode, TstyleMan::TreeFromName},
    {svObject, TstyleMan::ObjectName, TstyleMan::ObjectCode},
    {svMod, TstyleMan::ModName, TstyleMan::ModCode},
    {svLabel, TstyleMan::labelName, TstyleMan::labelCode},
    {svEffect, TstyleMan::EffectFromCode, TstyleMan::EffectFromName},
    {svTextEffect, TstyleMan::TextEffectFromCode, TstyleMan::TextEffectFromName},
    {svSize, TstyleMan::sizeFromCode, TstyleMan::sizeFromName},
    {svCriteria, TstyleMan::criteriaFromCode, TstyleMan::criteriaFromName},
    {svRelation, TstyleMan::RelationFromCode, TstyleMan::RelationFromName},
    {svFind, TstyleMan::FindFromCode, TstyleMan::FindFromName},
    {svCollar, TstyleMan::NameFromCollar, TstyleMan::CollarFromName},
    {svGrid, TstyleMan::NameFromGrid, TstyleMan::gridFromName},
    {svTime, TstyleMan::NameFromTime, TstyleMan::TimeFromName},
    {svOp, TstyleMan::opStr, TstyleMan::OpCode},
    {svDataRule, TstyleMan::DataRuleName, TstyleMan::DataRuleCode},
    {svToken, TstyleMan::TokenName, TstyleMan::TokenCode},
    {svBasicStyle, TstyleMan::BasicStyleName, TstyleMan::BasicStyleCode},
    {svChart, TstyleMan::ChartName, TstyleMan::ChartCode},
};

// Every word reads back as its code and every code as its word; aliases read as their code; a code
// without a word and a text that is no word give the defaults. The operations use their own table.
TEST_F(StyleTest, EveryWordReadsBackAsItsCode) {
    std::set<int> seen;
    for (const Pair& p : pairs) {
        const TstyleVocabulary& v = styleVocabulary(p.id);
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(seen.insert(p.id).second) << "listed twice";
        ASSERT_FALSE(v.words.empty());
        int highest = v.words.front().code;
        for (const TstyleWord& w : v.words) {
            SCOPED_TRACE(w.word);
            EXPECT_EQ(p.code(w.word), w.code);
            EXPECT_EQ(p.name(w.code), w.word);
            EXPECT_GE(w.code, highest) << "in code order";
            highest = w.code;
        }
        for (const TstyleWord& w : v.aliases) EXPECT_EQ(p.code(w.word), w.code) << w.word;
        EXPECT_EQ(p.name(highest + 1), v.otherWord);
        EXPECT_EQ(p.name(-1000), v.otherWord);
        EXPECT_EQ(p.code("no such word"), v.unknownCode);
    }
    EXPECT_EQ(seen.size(), size_t(svCount)) << "every vocabulary has its pair of operations";
    EXPECT_EQ(styleVocabulary(svSymbol).words.size(), 46u);
}

TEST_F(StyleTest, VocabularyCases) {
    struct Case {
        const char* name;
        int got, expect;
    };
    const Case codes[] = {
        {"solid", TstyleMan::lineCode("solid"), 20},
        {"capitalised word is unknown", TstyleMan::lineCode("Solid"), 19},
        {"attribute caption", TstyleMan::captionChoiceCode("data.height"), 21},
        {"external attribute caption", TstyleMan::captionChoiceCode("external data 2"), 22},
        {"empty caption choice", TstyleMan::captionChoiceCode(""), 1},
        {"no symbol", TstyleMan::SymbolCode("none"), 1000},
        {"unknown symbol", TstyleMan::SymbolCode("nothing"), 3},
        {"fill is a polygon", TstyleMan::ObjectCode("fill"), 6},
        {"area is a polygon", TstyleMan::ObjectCode("area"), 6},
        {"inside", TstyleMan::RelationFromName("inside"), 8},
        {"all inside", TstyleMan::RelationFromName("all inside"), 9},
        {"unknown relation", TstyleMan::RelationFromName("between"), -1},
        {"equals", TstyleMan::OpCode("="), 4},
        {"left", TstyleMan::JustifyCode("left"), 1},
        {"stretched", TstyleMan::JustifyCode("stretched"), 1000},
        {"unknown arrow path", TstyleMan::arrowPathCode("zigzag"), 5},
        {"unknown chart", TstyleMan::ChartCode(""), 3},
    };
    for (const Case& c : codes) EXPECT_EQ(c.got, c.expect) << c.name;
    struct Word {
        const char* name;
        std::string got;
        const char* expect;
    };
    const Word words[] = {
        {"line 28", TstyleMan::lineName(28), "none"},
        {"object 6", TstyleMan::ObjectName(6), "polygon"},
        {"object 3", TstyleMan::ObjectName(3), ""},
        {"relation 8", TstyleMan::RelationFromCode(8), "entirely or partially inside"},
        {"relation -1", TstyleMan::RelationFromCode(-1), "invalid"},
        {"operator 2", TstyleMan::opStr(2), "="},
        {"justify 9999", TstyleMan::JustifyName(9999), "default"},
        {"plural points", TstyleMan::ObjectNames(1), "points"},
        {"plural text", TstyleMan::ObjectNames(20), "text"},
        {"no plural", TstyleMan::ObjectNames(0), ""},
    };
    for (const Word& w : words) EXPECT_EQ(w.got, w.expect) << w.name;
    for (int code : {-1, 0, 1, 9, 10}) EXPECT_FALSE(TstyleMan::isHatchFill(code)) << code;
    for (int code = 2; code <= 8; ++code) EXPECT_TRUE(TstyleMan::isHatchFill(code)) << code;
    EXPECT_EQ(styleVocabulary(svCount).words.size(), 0u);
}

TEST_F(StyleTest, ColourOperations) {
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(0xFFFFDC), 2015);
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(0x123456), 2004);
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0xFFFFDC), "pale blue");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0x123456), "1193046");
    EXPECT_EQ(TstyleMan::colourCodeFromName("purple"), 2023);
    EXPECT_EQ(TstyleMan::colourCodeFromName("Purple"), 2004);
    EXPECT_EQ(TstyleMan::colourFromCode(2021), 0x0000FF);
    EXPECT_EQ(TstyleMan::colourFromCode(42), 0xDCDCDC);
    EXPECT_EQ(TstyleMan::colourNameFromCode(42), "light gray");
    EXPECT_EQ(TstyleMan::colourToGray(0x0080FF), 0x7F7F7F);
    EXPECT_EQ(TstyleMan::colourToGray(0xFFFFFF), 0xFFFFFF);
    TStringList list;
    list.Add("old");
    TstyleMan::colourList(&list);
    ASSERT_EQ(list.Count(), 23);
    EXPECT_EQ(list.Strings(0), "blue");
    EXPECT_EQ(list.Strings(22), "purple");
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(TstyleMan::colourCodeFromName(list.Strings(i)), 2001 + i);
    TstyleMan m;
    EXPECT_EQ(m.toolname(static_cast<uint32_t>(m.ToolCode("zoom"))), "zoom");
}

TEST_F(StyleTest, SizeConversions) {
    TstyleMan m;
    os->UKformatDecimals = false;
    os->decimalseparator = '.';
    units->PaperUnits = 4;  // millimetres
    units->LinearUnits = 1; // kilometres
    EXPECT_EQ(m.ToMetric("2.5"), "2.500000");
    EXPECT_EQ(m.FromMetric(2.5), "2.50");
    EXPECT_EQ(m.worldToMetric("2.5"), "2500.000000");
    EXPECT_EQ(m.worldFromMetric(2500), "2.50");
    EXPECT_EQ(m.UnitStr(false), units->PaperUnitStr());
    EXPECT_EQ(m.UnitStr(true), m.worldUnitStr());
    EXPECT_NE(m.UnitStr(true), m.UnitStr(false));
    units->PaperUnits = 2; // metres on paper: a millimetre is a thousandth
    EXPECT_EQ(m.ToMetric("0.0025"), "2.500000");
    EXPECT_EQ(m.FromMetric(2500), "2.50");
    os->decimalseparator = ',';
    os->thousandseparator = '.';
    EXPECT_EQ(m.ToMetric("0,0025"), "2,500000") << "the user's separator, read and written";
    EXPECT_EQ(m.ToMetric("nonsense"), "0,000000");
}

// A size field's caption stands left of its edit box and the unit right of it, on the canvas of
// the box's parent. The picture is kept in the build folder to be looked at.
TEST_F(StyleTest, SizeCaptionBesideItsField) {
    TstyleMan m;
    units->PaperUnits = 4;
    TCustomControl parent(nullptr);
    auto* edit = new TCustomControl(nullptr); // freed by its parent
    edit->setParent(&parent);
    edit->SetBounds(150, 14, 80, 24);
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(320, 52);
    TCanvas* cv = bm.Canvas();
    cv->Brush.Color = clWhite;
    cv->FillRect(TRect{0, 0, 320, 52});
    cv->Pen.Color = 0x808080;
    cv->Rectangle(150, 14, 230, 38);
    cv->Brush.Style = bsClear;
    cv->Font.Name = "Arial";
    cv->Font.setHeight(-16);
    m.SizeCaption(cv, edit, "line width", false);
    auto inkIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 52; ++y)
            for (int x = x0; x < x1; ++x) {
                const TColor c = cv->Pixels(x, y);
                n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 100;
            }
        return n;
    };
    EXPECT_GT(inkIn(0, 148), 30) << "the caption";
    EXPECT_EQ(inkIn(151, 229), 0) << "nothing over the field";
    EXPECT_GT(inkIn(232, 320), 10) << "the unit";
    const auto screens = std::filesystem::canonical("/proc/self/exe").parent_path() / "screens";
    std::filesystem::create_directories(screens);
    TWICImage png;
    png.Assign(&bm);
    EXPECT_TRUE(png.SaveToFile((screens / "style_sizeCaption.png").string(), "png")) << png.err;
    m.SizeCaption(nullptr, edit, "line width", false); // nothing to draw on
}

} // namespace
