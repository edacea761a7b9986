// Any bytes as an XML file through the tokenizer, in both text modes: reading ends (every token
// takes at least one byte of the file), tokens and their kinds are the same whatever the buffer's
// block size, attributes and names are read from every tag, and the open elements follow the tags.
#include "fuzzsupport.h"
#include "r_xmlLite.h"

#include <vector>

namespace {

std::string dir;

struct Token {
    int kind;
    std::string text;
    std::string tag;
    std::string attributes;
    bool cdata;
    int level;
    bool operator==(const Token&) const = default;
};

std::vector<Token> tokens(const std::string& file, bool raw, uint32_t block, size_t size) {
    TxmlLite x;
    x.rawText = raw;
    x.bufsize = block;
    FUZZ_CHECK(x.setname(file));
    std::vector<Token> result;
    std::string s;
    while (x.readNext(s)) {
        FUZZ_CHECK(x.xmlType() >= 0 && x.xmlType() <= 4);
        FUZZ_CHECK(result.size() <= size);
        (void)x.name();
        (void)x.dotLevel(x.currentLevel() / 2);
        result.push_back({x.xmlType(), s, x.tag(), x.getatt()->Text(), x.cdata(), x.currentLevel()});
    }
    FUZZ_CHECK(x.xmlType() == 0);
    FUZZ_CHECK(x.percent() == 100);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("xml");
    writeSeeds([](const auto& add) {
        add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sst count=\"2\"><si><t xml:space=\"preserve\"> a "
            "b </t>"
            "</si><si><r><rPr><b/></rPr><t>x &amp; y</t></r></si></sst>");
        add("<worksheet><sheetData><row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
            "t='inlineStr'><is><t>Donn\xC3\xA9"
            "es</t></is></c></row></sheetData></worksheet>");
        add("<a><![CDATA[x > y]]><!-- note --><b>text\nmore</b>tail</a>");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = dir + "in.xml";
    WriteFileBytes(file, fuzzBytes(data, size));
    for (const bool raw : {false, true}) {
        const std::vector<Token> whole = tokens(file, raw, 1000000, size);
        FUZZ_CHECK(tokens(file, raw, 61, size) == whole);
    }
    return 0;
}
