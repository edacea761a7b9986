#pragma once
// The small pull reader for XML files: it cuts a file into tokens (a start tag, an end tag, an
// empty-element tag, or the text between tags), tells the kind of each, gives the name and the
// attributes of the last tag and keeps the path of open elements. It builds no tree and checks no
// well-formedness; it reads the file once, in blocks of 1,000,000 bytes, so its memory does not
// grow with the file. Written for the parts of spreadsheet workbooks.
//
// Token kinds (xmlType): 0 an empty token (between two tags with nothing between them), 1 a start
// tag, 2 text (a CDATA section too), 3 an end tag, 4 an empty-element tag. Text keeps its bytes:
// tags, attribute values and text are UTF-8 as the file has them; character references are left
// to the caller.
//
// White space: in text a tab and a line feed are dropped, a carriage return reads as one blank, and
// leading blanks are dropped, so CR LF between two parts of a text joins them with one blank and a
// line feed alone joins them directly; tokens are handed out trimmed. With rawText set, text is
// handed out as the file holds it instead (blanks, tabs and line breaks kept, CR LF and a lone CR
// read as a line feed, as XML reads them), and white space between tags is a text token of its
// own. Inside a tag a tab, carriage return or line feed reads as a blank, so attributes on lines
// of their own stay apart.
#include "r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFileStream;

// ==== TxmlLite ====

class TxmlLite : public TkxObject {
    KX_CLASS(TxmlLite, r_xmlLite)
  public:
    // A buffer of 1,000,000 bytes, empty lists, no file.
    TxmlLite();
    ~TxmlLite() override;

    // ---- properties ----
    [[nodiscard]] bool cdata() const { return fcdata; }
    TStringList* attributes() { return getatt(); }
    [[nodiscard]] const std::string& tag() const { return ftag; }
    void setTag(const std::string& value) { ftag = value; }
    [[nodiscard]] std::string name() const { return getname(); }
    [[nodiscard]] int xmlType() const { return fxmlType; }
    bool setFilename(const std::string& filename) { return setname(filename); }

    // ---- the file ----
    // Opens the file for reading and reads its first block. A file that cannot be opened leaves
    // the reader without a file (every readNext false) and the reason in err: false.
    bool setname(const std::string& filename);
    // Back to the start of the file, its first block read again; the open elements stay listed.
    void returnToStart();

    // ---- tokens ----
    // The next token in s and its kind in xmlType. False at the end of the file: s then keeps what
    // was gathered, untrimmed, and xmlType is 0.
    bool readNext(std::string& s);
    // readNext; true when the token is non-empty text that reads as an integer, which goes to i.
    bool readInteger(int& i);
    // readNext; true when the token is non-empty text that reads as a number with '.' as decimal
    // separator, which goes to d.
    bool readDouble(double& d);
    // The attributes of the last token when it is a start or empty-element tag, as name=value lines
    // in document order (double quotes and single quotes around values removed); else empty. The
    // list belongs to the reader and is refilled by each call.
    TStringList* getatt();
    // The value of the last tag's attribute name (exactly as written), def when it has none; reads
    // the tag as getatt does without filling the list.
    [[nodiscard]] std::string attribute(const std::string& name, const std::string& def) const;
    // The last token's text from its second character (an end tag's third) up to its first blank,
    // or without its first (two) and last characters when it has no blank; empty for text and
    // empty tokens. An empty-element tag without attributes keeps its "/" here, unlike tag.
    [[nodiscard]] std::string getname() const;
    // The open elements from index top to the last, joined with "."; empty when top is not below
    // their number.
    [[nodiscard]] std::string dotLevel(int top) const;
    // The number of open elements. An XML declaration or a comment counts as a start tag.
    [[nodiscard]] int currentLevel() const;
    // Empties list, then adds every token readNext gives until it gives false.
    void saveToList(TStringList* list);

    // ---- fields ----
    std::unique_ptr<TFileStream> mem;
    std::unique_ptr<TStringList> att;
    // The open elements, outermost first: each start tag's text between "<" and ">".
    std::vector<std::string> levels;
    std::vector<uint8_t> buf;
    char lastchar = 0; // a "<" held back to begin the next token, 0 when none
    int fxmlType = 0;
    int lastType = 0;
    std::string last; // the last token as read, before trimming
    std::string ftag;
    bool fcdata = false;
    bool rawText = false;
    uint32_t cnt = 0;
    uint32_t bufsize = 1000000; // a new size takes effect with the next block read
    uint32_t size = 0;          // valid bytes in buf; 0 at the end of the file

  private:
    // Reads the next block into the buffer, reporting progress when onPercent is set.
    void getbuf();
    // The next byte without consuming it (reading the next block when needed); -1 at the end.
    int peek();
    // The name=value pairs of the last tag, in order, until each gives false.
    void readAttributes(const std::function<bool(std::string_view, std::string_view)>& each) const;
    // ftag := text without blanks around it.
    void takeTag(std::string_view text);
};
