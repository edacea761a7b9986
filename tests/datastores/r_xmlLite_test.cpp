// The XML tokenizer: token kinds and texts, white space, CDATA sections, attributes, the element
// path, tokens across the buffer's blocks, raw text, and input that ends anywhere.
#include "importtest.h"
#include "litetest.h"

#include "r_xmlLite.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
    int kind;
    std::string text;
    friend bool operator==(const Token&, const Token&) = default;
};

std::ostream& operator<<(std::ostream& o, const Token& t) {
    return o << t.kind << ":'" << t.text << "'";
}

std::string xmlFile(const std::string& name, const std::string& bytes) {
    const std::string file = liteDir("xml-" + name) + "in.xml";
    WriteFileBytes(file, bytes);
    return file;
}

// Every token up to the end, and the text gathered by the call that returned false.
std::vector<Token> tokens(TxmlLite& x, std::string* rest = nullptr) {
    std::vector<Token> result;
    std::string s;
    while (x.readNext(s)) result.push_back({x.xmlType(), s});
    if (rest) *rest = s;
    return result;
}

std::vector<Token> tokensOf(const std::string& name, const std::string& bytes, bool raw = false) {
    TxmlLite x;
    x.rawText = raw;
    EXPECT_TRUE(x.setname(xmlFile(name, bytes)));
    return tokens(x);
}

} // namespace

TEST(XmlLite, TokenKindsAndTexts) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<Token> expected;
    };
    const std::vector<Case> cases = {
        {"nested",
         "<a><b>x</b></a>",
         {{0, ""}, {1, "<a>"}, {0, ""}, {1, "<b>"}, {2, "x"}, {3, "</b>"}, {3, "</a>"}}},
        // No empty token between an end tag and the next tag; white space there is dropped.
        {"after end",
         "<a><b/></a>\r\n  <c>y</c>",
         {{0, ""},
          {1, "<a>"},
          {0, ""},
          {4, "<b/>"},
          {0, ""},
          {3, "</a>"},
          {1, "<c>"},
          {2, "y"},
          {3, "</c>"}}},
        // Text after an end tag is a token of its own.
        {"text after end",
         "<p><b>x</b>y</p>",
         {{0, ""}, {1, "<p>"}, {0, ""}, {1, "<b>"}, {2, "x"}, {3, "</b>"}, {2, "y"}, {3, "</p>"}}},
        {"line breaks",
         "<t>one\r\ntwo</t><t>three\nfour</t>",
         {{0, ""}, {1, "<t>"}, {2, "one two"}, {3, "</t>"}, {1, "<t>"}, {2, "threefour"}, {3, "</t>"}}},
        {"tabs and blanks", "<t>\t  a\tb  </t>", {{0, ""}, {1, "<t>"}, {2, "ab"}, {3, "</t>"}}},
        // A ">" in text is a character of it.
        {"greater than", "<t>a > b</t>", {{0, ""}, {1, "<t>"}, {2, "a > b"}, {3, "</t>"}}},
        {"cdata", "<t><![CDATA[x]]></t>", {{0, ""}, {1, "<t>"}, {2, "x"}, {3, "</t>"}}},
        // A CDATA section ends at its "]]>", whatever it holds.
        {"cdata with > and <",
         "<t><![CDATA[a>b<c/>]]></t>",
         {{0, ""}, {1, "<t>"}, {2, "a>b<c/>"}, {3, "</t>"}}},
        // A comment too: the elements it holds are none; a ">" in a quoted value is the value's.
        {"comment holding tags",
         "<a><!-- <b>x</b> --><c v=\"1>2\" w='/>'/></a>",
         {{0, ""}, {1, "<a>"}, {1, "</b> "}, {0, ""}, {4, "<c v=\"1>2\" w='/>'/>"}, {0, ""}, {3, "</a>"}}},
        {"text then cdata", "<t>a<![CDATA[b]]></t>", {{0, ""}, {1, "<t>"}, {2, "a"}, {2, "b"}, {3, "</t>"}}},
        {"non-ASCII",
         "<t a=\"Donn\xC3\xA9"
         "es\">Donn\xC3\xA9"
         "es</t>",
         {{0, ""},
          {1, "<t a=\"Donn\xC3\xA9"
              "es\">"},
          {2, "Donn\xC3\xA9"
              "es"},
          {3, "</t>"}}},
        {"empty", "", {}},
        {"text only", "just text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokensOf(c.name, c.xml), c.expected);
    }
}

TEST(XmlLite, CdataFlagTagsNamesAndAttributes) {
    TxmlLite x;
    ASSERT_TRUE(x.setname(xmlFile("attributes", "<c r=\"A1\" t='s'><v a = \"b c\" d=e/><![CDATA[x]]></c>"
                                                "<row\nspans=\"1:3\"\tr=\"2\"></row><br/>")));
    std::string s;
    ASSERT_TRUE(x.readNext(s));
    ASSERT_TRUE(x.readNext(s));
    EXPECT_EQ(x.xmlType(), 1);
    EXPECT_EQ(x.tag(), "c");
    EXPECT_EQ(x.name(), "c");
    EXPECT_EQ(x.getatt()->Text(), "r=A1\r\nt=s\r\n");
    EXPECT_EQ(x.attribute("t", "none"), "s");
    EXPECT_EQ(x.attribute("q", "none"), "none");
    ASSERT_TRUE(x.readNext(s));
    EXPECT_EQ(x.xmlType(), 0);
    EXPECT_TRUE(x.getatt()->Count() == 0);
    ASSERT_TRUE(x.readNext(s));
    EXPECT_EQ(x.xmlType(), 4);
    EXPECT_EQ(x.tag(), "v");
    EXPECT_EQ(x.getatt()->Text(), "a=b c\r\nd=e\r\n");
    ASSERT_TRUE(x.readNext(s));
    EXPECT_EQ(x.xmlType(), 2);
    EXPECT_TRUE(x.cdata());
    EXPECT_EQ(s, "x");
    ASSERT_TRUE(x.readNext(s));
    EXPECT_EQ(x.xmlType(), 3);
    EXPECT_FALSE(x.cdata());
    EXPECT_EQ(x.tag(), "c");
    EXPECT_EQ(x.name(), "c");
    // Attributes on lines of their own, or after a tab, stay apart.
    ASSERT_TRUE(x.readNext(s));
    EXPECT_EQ(x.tag(), "row");
    EXPECT_EQ(x.attribute("spans", ""), "1:3");
    EXPECT_EQ(x.attribute("r", ""), "2");
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(x.readNext(s)); // "", "</row>", "<br/>"
    // An empty-element tag without attributes: tag without the "/", name with it.
    EXPECT_EQ(x.xmlType(), 4);
    EXPECT_EQ(x.tag(), "br");
    EXPECT_EQ(x.name(), "br/");
    EXPECT_FALSE(x.readNext(s));
    EXPECT_EQ(x.xmlType(), 0);
}

TEST(XmlLite, LevelsNumbersAndLists) {
    TxmlLite x;
    ASSERT_TRUE(x.setname(xmlFile("levels", "<?xml version=\"1.0\"?>\r\n<root a=\"1\"><n>42</n><d>-2.5</d>"
                                            "<n>x</n></root>")));
    std::string s;
    while (x.readNext(s) && x.tag() != "root") {
    }
    EXPECT_EQ(x.currentLevel(), 2);
    EXPECT_EQ(x.dotLevel(1), "root a=\"1\"");
    EXPECT_EQ(x.dotLevel(0), "?xml version=\"1.0\"?.root a=\"1\"");
    EXPECT_EQ(x.dotLevel(2), "");
    EXPECT_EQ(x.dotLevel(-3), x.dotLevel(0));
    int i = 0;
    double d = 0;
    ASSERT_TRUE(x.readNext(s)); // the empty token before <n>
    ASSERT_TRUE(x.readNext(s));
    EXPECT_TRUE(x.readInteger(i));
    EXPECT_EQ(i, 42);
    ASSERT_TRUE(x.readNext(s));
    ASSERT_TRUE(x.readNext(s));
    EXPECT_TRUE(x.readDouble(d));
    EXPECT_DOUBLE_EQ(d, -2.5);
    ASSERT_TRUE(x.readNext(s));
    ASSERT_TRUE(x.readNext(s));
    EXPECT_FALSE(x.readInteger(i));

    // Reading again from the start keeps the open elements.
    x.returnToStart();
    TStringList list;
    x.saveToList(&list);
    EXPECT_EQ(list.Count(), 15);
    EXPECT_EQ(list.Strings(1), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(list.Strings(14), "</root>");
    EXPECT_EQ(x.currentLevel(), 4);
}

TEST(XmlLite, ASecondPassReadsTheSameTokens) {
    // The kind of the last token decides how a "<" reads: going back to the start right after an
    // end tag made the "<" that begins the file read as if it followed one.
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        const std::vector<Token> whole = tokensOf("again", "<a><b>t</b><c/></a>", raw);
        TxmlLite x;
        x.rawText = raw;
        ASSERT_TRUE(x.setname(xmlFile("again", "<a><b>t</b><c/></a>")));
        std::string s;
        while (x.readNext(s) && x.xmlType() != 3) {
        }
        ASSERT_EQ(s, "</b>");
        x.returnToStart();
        EXPECT_EQ(tokens(x), whole);
    }
}

TEST(XmlLite, TokensAcrossBlocksAndProgress) {
    // Tokens of every length straddle the block boundaries of a small buffer.
    std::string xml = "<sst>";
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        texts.push_back(std::string(static_cast<size_t>(i % 37) + 1, static_cast<char>('a' + i % 26)));
        xml += "<si><t x=\"" + std::to_string(i) + "\">" + texts.back() + "</t></si>";
    }
    xml += "</sst>";
    for (const uint32_t block : {1u, 2u, 3u, 7u, 64u}) {
        SCOPED_TRACE(block);
        TxmlLite x;
        x.bufsize = block;
        int reports = 0;
        x.onPercent = [&reports](TObject*) { ++reports; };
        ASSERT_TRUE(x.setname(xmlFile("blocks", xml)));
        std::vector<std::string> seen;
        std::string s;
        int n = 0;
        while (x.readNext(s))
            if (x.xmlType() == 2) {
                seen.push_back(s);
            } else if (x.xmlType() == 1 && x.tag() == "t") {
                EXPECT_EQ(x.attribute("x", ""), std::to_string(n++));
            }
        EXPECT_EQ(seen, texts);
        EXPECT_EQ(x.percent(), 100);
        EXPECT_GT(reports, 1);
    }
}

TEST(XmlLite, RawTextKeepsBlanksAndLineBreaks) {
    const std::vector<Token> expected = {{0, ""},   {1, "<t>"}, {2, " a\tb\nc\nd "}, {3, "</t>"},
                                         {2, "\n"}, {1, "<t>"}, {2, "x > y"},        {3, "</t>"}};
    EXPECT_EQ(tokensOf("raw", "<t> a\tb\r\nc\rd </t>\n<t>x > y</t>", true), expected);
}

TEST(XmlLite, MissingFileAndBrokenInput) {
    TxmlLite x;
    EXPECT_FALSE(x.setname(liteDir("xml-missing") + "none.xml"));
    EXPECT_NE(x.err().find("none.xml"), std::string::npos);
    std::string s;
    EXPECT_FALSE(x.readNext(s));
    // Input that stops anywhere ends the reading; what was gathered stays in s.
    const std::vector<std::pair<std::string, std::string>> cut = {
        {"<a b=\"1", "<a b=\"1"},     {"<a><", "<"}, {"<a>text", "text"},
        {"<![CDATA[x", "<![CDATA[x"}, {"<<<<", "<"}, {"</a></b", "</b"}};
    for (const auto& [xml, rest] : cut) {
        SCOPED_TRACE(xml);
        TxmlLite y;
        ASSERT_TRUE(y.setname(xmlFile("cut", xml)));
        std::string gathered;
        tokens(y, &gathered);
        EXPECT_EQ(gathered, rest);
        EXPECT_EQ(y.xmlType(), 0);
    }
}

namespace {

// The tokens of a file as events for the reference script: "S" a start tag with its attributes,
// "E" an end tag, "T" text (character references as written), "C" a CDATA section's text; the
// XML declaration, comments, processing instructions and the document type are left out.
std::string eventsOf(const std::string& file) {
    auto escaped = [](const std::string& s) {
        std::string r;
        for (const char c : s) {
            if (c == '\\')
                r += "\\\\";
            else if (c == '\n')
                r += "\\n";
            else if (c == '\r')
                r += "\\r";
            else if (c == '\t')
                r += "\\t";
            else
                r += c;
        }
        return r;
    };
    TxmlLite x;
    x.rawText = true;
    EXPECT_TRUE(x.setname(file));
    std::string out, s;
    while (x.readNext(s)) {
        switch (x.xmlType()) {
        case 1:
        case 4: {
            if (x.last.rfind("<?", 0) == 0 || x.last.rfind("<!", 0) == 0) break;
            out += "S\t" + escaped(x.tag());
            const TStringList* att = x.getatt();
            for (int i = 0; i < att->Count(); ++i) out += "\t" + escaped(att->Strings(i));
            out += "\n";
            if (x.xmlType() == 4) out += "E\t" + escaped(x.tag()) + "\n";
            break;
        }
        case 3:
            out += "E\t" + escaped(x.tag()) + "\n";
            break;
        case 2:
            out += (x.cdata() ? "C\t" : "T\t") + escaped(s) + "\n";
            break;
        default:
            break;
        }
    }
    return out;
}

// Python's XML parser (expat, the parser of xml.etree) on each file beside our events (the
// arguments: a file, its events, the next file ...): a line a file, "same" and the number of
// events, or the first place where they part.
const char* const xmlReference = R"PY(
import sys, re, xml.parsers.expat
def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r').replace('\t', '\\t')
def unesc(s):
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r', 't': '\t'}.get(m.group(1), m.group(1)), s)
refs = {'lt': '<', 'gt': '>', 'amp': '&', 'quot': '"', 'apos': "'"}
def decode(s):
    def one(m):
        r = m.group(1)
        if r.startswith('#x'): return chr(int(r[2:], 16))
        if r.startswith('#'): return chr(int(r[1:]))
        return refs.get(r, m.group(0))
    return re.sub(r'&(#x[0-9A-Fa-f]+|#[0-9]+|[A-Za-z]+);', one, s)
# Text between tags is one event; text outside the root element is left out.
def settle(events):
    out, text, depth = [], '', 0
    for kind, payload in events:
        if kind == 'T':
            text += payload
            continue
        if text and depth > 0: out.append('T\t' + esc(text))
        text = ''
        depth += 1 if kind == 'S' else -1
        out.append(kind + '\t' + payload)
    return out
def compare(src, ours):
    theirs = []
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    # The attributes the file gives, not the defaults its document type declares.
    p.specified_attributes = True
    p.StartElementHandler = lambda n, a: theirs.append(('S', esc(n) + ''.join(
        '\t' + esc(a[i]) + '=' + esc(a[i + 1]) for i in range(0, len(a), 2))))
    p.EndElementHandler = lambda n: theirs.append(('E', esc(n)))
    p.CharacterDataHandler = lambda d: theirs.append(('T', d))
    with open(src, 'rb') as f:
        p.ParseFile(f)
    mine = []
    for line in open(ours, encoding='utf-8', errors='surrogateescape').read().split('\n'):
        if not line: continue
        kind, _, rest = line.partition('\t')
        if kind == 'T': mine.append(('T', decode(unesc(rest))))
        elif kind == 'C': mine.append(('T', unesc(rest)))
        elif kind == 'S':
            parts = rest.split('\t')
            attrs = [a.partition('=') for a in parts[1:]]
            mine.append(('S', '\t'.join([parts[0]] + [n + '=' + esc(decode(unesc(v))) for n, _, v in attrs])))
        else: mine.append((kind, rest))
    a, b = settle(mine), settle(theirs)
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else '(none)'
        y = b[i] if i < len(b) else '(none)'
        if x != y:
            print('event %d: ours %r, expat %r' % (i, x[:160], y[:160]))
            break
    else:
        print('same %d' % len(a))
for i in range(1, len(sys.argv), 2):
    compare(sys.argv[i], sys.argv[i + 1])
)PY";

} // namespace

TEST(XmlLite, RealFilesReadAsPythonsXmlParserReadsThem) {
    // Debian's own XML: the MIME database of shared-mime-info (2.4 MB, so tokens straddle the
    // reader's blocks), fontconfig's configuration files (comments holding commented-out
    // elements, a document type) and the keyboard layouts of xkb-data.
    std::vector<std::string> files = {"/usr/share/mime/packages/freedesktop.org.xml"};
    for (const char* dir : {"/usr/share/fontconfig/conf.avail", "/etc/fonts"})
        if (std::filesystem::is_directory(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().extension() == ".conf") files.push_back(e.path().string());
    if (FileExists("/usr/share/X11/xkb/rules/evdev.xml"))
        files.push_back("/usr/share/X11/xkb/rules/evdev.xml");
    KX_NEEDS(FileExists(files[0]) && files.size() > 3,
             "shared-mime-info's and fontconfig's XML files (tools/deps.sh installs them)");
    const std::string dir = liteDir("xml-real");
    std::vector<std::string> args;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string ours = dir + "ours" + std::to_string(i) + ".txt";
        WriteFileBytes(ours, eventsOf(files[i]));
        if (i > 0) args.push_back(files[i]);
        args.push_back(ours);
    }
    std::istringstream verdicts(pyScript("xmlref", xmlReference, files[0], args));
    std::string verdict;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::getline(verdicts, verdict));
        EXPECT_EQ(verdict.rfind("same ", 0), 0u) << verdict;
    }
}
