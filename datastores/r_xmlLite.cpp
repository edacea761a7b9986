#include "r_xmlLite.h"

#include "sysutils.h"

#include <cmath>
#include <cstring>

namespace {

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Without the leading and trailing characters below 33, in place.
void trimInPlace(std::string& s) {
    size_t end = s.size();
    while (end > 0 && isBlank(s[end - 1])) --end;
    s.resize(end);
    size_t start = 0;
    while (start < end && isBlank(s[start])) ++start;
    if (start > 0) s.erase(0, start);
}

// Bytes that end a run of plain text inside the read loop.
bool specialByte(uint8_t c) {
    return c == '<' || c == '>' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// ==== TxmlLite ====

TxmlLite::TxmlLite() : att(std::make_unique<TStringList>()) {
    buf.resize(bufsize);
}

TxmlLite::~TxmlLite() = default;

// ---- the file ----

bool TxmlLite::setname(const std::string& filename) {
    mem.reset();
    size = 0;
    cnt = 0;
    lastchar = 0;
    try {
        mem = std::make_unique<TFileStream>(filename, fmOpenRead);
    } catch (const std::exception& e) {
        seterr(std::string("setname: ") + e.what());
        return false;
    }
    getbuf();
    return true;
}

void TxmlLite::returnToStart() {
    // Every state the first token is read from; the kind of the last token above all, which
    // decides how a "<" is read.
    lastchar = 0;
    fxmlType = 0;
    lastType = 0;
    fcdata = false;
    last.clear();
    ftag.clear();
    size = 0;
    cnt = 0;
    if (!mem) return;
    mem->Seek(0, soFromBeginning);
    getbuf();
}

void TxmlLite::getbuf() {
    cnt = 0;
    size = 0;
    if (!mem) return;
    if (onPercent) {
        const int64_t position = mem->Seek(0, soFromCurrent);
        const int64_t total = mem->Size();
        if (total > 0)
            setpercent(static_cast<int>(std::nearbyint(position * 100.0 / static_cast<double>(total))));
    }
    if (bufsize == 0) bufsize = 1;
    if (buf.size() != bufsize) buf.resize(bufsize);
    const int64_t n = mem->Read(buf.data(), bufsize);
    size = n > 0 ? static_cast<uint32_t>(n) : 0;
}

int TxmlLite::peek() {
    if (cnt >= size) getbuf();
    return cnt < size ? buf[cnt] : -1;
}

// ---- tokens ----

bool TxmlLite::readNext(std::string& s) {
    s.clear();
    fcdata = false;
    const int prev = fxmlType;
    bool ended = false;
    // A "<" held back by the previous token begins this one.
    if (lastchar) {
        s = "<";
        lastchar = 0;
        fcdata = peek() == '!';
    }
    // A comment and a CDATA section run to their own ends ("-->", "]]>") whatever they hold, "<"
    // and ">" included; in a tag a ">" inside a quoted value is part of the value. The quotes of a
    // tag are followed once over its bytes, as the decisions come.
    char quote = 0;
    size_t scanned = 1;
    auto quoteOpen = [&s, &quote, &scanned] {
        for (; scanned < s.size(); ++scanned) {
            const char c = s[scanned];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
        }
        return quote != 0;
    };
    auto isComment = [&s] { return s.compare(0, 4, "<!--") == 0; };
    auto isCdata = [&s] { return s.compare(0, 9, "<![CDATA[") == 0; };
    while (!ended) {
        if (cnt >= size) {
            getbuf();
            if (size == 0) break;
        }
        const bool inTag = !s.empty() && s[0] == '<';
        // The text of a CDATA section is text: its blanks and line breaks are read as text's.
        const bool inCdata = inTag && isCdata();
        const bool asTag = inTag && !inCdata;
        // Plain bytes after the token's first (raw text from its first) go in as one run.
        if (!s.empty() || rawText) {
            const uint8_t* p = buf.data() + cnt;
            const uint8_t* e = buf.data() + size;
            const uint8_t* q = p;
            if (rawText && !asTag)
                while (q < e && *q != '<' && *q != '>' && *q != '\r') ++q;
            else
                while (q < e && !specialByte(*q)) ++q;
            if (q > p) {
                s.append(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
                cnt += static_cast<uint32_t>(q - p);
                continue;
            }
        }
        const char c = static_cast<char>(buf[cnt++]);
        switch (c) {
        case '<':
            if (inTag && (inCdata || isComment())) {
                s += c;
            } else if (s.empty() && (prev == 3 || peek() == '!')) {
                // After an end tag a tag follows without an empty token between; "<!" begins a
                // CDATA section, a comment or a declaration.
                s = "<";
                fcdata = peek() == '!';
            } else {
                // The token ends here (possibly empty) and the "<" begins the next one, so that
                // text after an end tag is a token of its own.
                lastchar = '<';
                ended = true;
            }
            break;
        case '>':
            s += c;
            // In text a ">" is a character like any other.
            if (inCdata)
                ended = s.size() >= 12 && s.compare(s.size() - 3, 3, "]]>") == 0;
            else if (inTag && isComment())
                ended = s.size() >= 7 && s.compare(s.size() - 3, 3, "-->") == 0;
            else if (inTag)
                ended = s[1] == '!' || !quoteOpen();
            break;
        case '\t':
        case '\n':
            if (asTag)
                s += ' ';
            else if (rawText)
                s += c;
            break;
        case '\r':
            if (asTag) {
                s += ' ';
            } else if (rawText) {
                s += '\n';
                if (peek() == '\n') ++cnt;
            } else if (!s.empty()) {
                s += ' ';
            }
            break;
        case ' ':
            if (!s.empty() || rawText) s += c;
            break;
        default:
            s += c;
        }
    }
    last.assign(s);
    if (!ended) {
        fxmlType = 0;
        lastType = 0;
        fpercent = 100;
        if (onPercent) onPercent(this);
        return false;
    }
    if (!rawText || (!s.empty() && s[0] == '<')) trimInPlace(s);
    int kind = s.empty() ? 0 : 2;
    if (!s.empty() && s[0] == '<') {
        if (s.compare(0, 3, "<![") == 0) {
            kind = 2;
            // A CDATA section ends at its "]]>": the "<" of the tag after it is taken now, so that
            // no empty token comes between.
            if (peek() == '<') {
                ++cnt;
                lastchar = '<';
            }
        } else if (s.compare(0, 2, "<!") == 0) {
            // A comment or a declaration counts as a start tag, whatever it holds.
            kind = 1;
        } else if (s.size() >= 3 && s.compare(s.size() - 2, 2, "/>") == 0) {
            // Only its end makes a tag empty: "/>" may stand inside a quoted value.
            kind = 4;
        } else if (s.compare(0, 2, "</") == 0) {
            kind = 3;
        } else {
            kind = 1;
        }
    }
    fxmlType = kind;
    const size_t close = !s.empty() && s.back() == '>' ? s.size() - 1 : s.size();
    switch (kind) {
    case 1: {
        const std::string_view inner = std::string_view(s).substr(1, close > 1 ? close - 1 : 0);
        takeTag(inner.substr(0, inner.find(' ')));
        levels.emplace_back(inner);
        break;
    }
    case 3:
        if (!levels.empty()) levels.pop_back();
        takeTag(std::string_view(s).substr(2, close > 2 ? close - 2 : 0));
        break;
    case 4: {
        const size_t blank = s.find(' ');
        if (blank != std::string::npos) {
            takeTag(std::string_view(s).substr(1, blank - 1));
        } else {
            const size_t slash = s.rfind("/>");
            takeTag(std::string_view(s).substr(1, slash > 1 ? slash - 1 : 0));
        }
        break;
    }
    default:
        break;
    }
    // The opening "<![CDATA[" and the closing "]]>" of a CDATA section.
    if (fcdata) s = s.size() > 12 ? s.substr(9, s.size() - 12) : std::string();
    lastType = fxmlType;
    return true;
}

bool TxmlLite::readInteger(int& i) {
    std::string s;
    readNext(s);
    s = Trim(s);
    return fxmlType == 2 && !s.empty() && os->StrToInt(s, i);
}

bool TxmlLite::readDouble(double& d) {
    std::string s;
    readNext(s);
    s = Trim(s);
    return fxmlType == 2 && !s.empty() && os->StrToDoubleUK(s, d);
}

void TxmlLite::takeTag(std::string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    ftag.assign(text.substr(start, end - start));
}

void TxmlLite::readAttributes(const std::function<bool(std::string_view, std::string_view)>& each) const {
    if (fxmlType != 1 && fxmlType != 4) return;
    const std::string_view t = last;
    size_t end = t.size();
    if (end > 0 && t[end - 1] == '>') {
        --end;
        if (end > 0 && t[end - 1] == '/') --end;
    }
    // Past "<" and the tag's name.
    size_t i = 0;
    while (i < end && isBlank(t[i])) ++i;
    while (i < end && !isBlank(t[i])) ++i;
    while (i < end) {
        while (i < end && isBlank(t[i])) ++i;
        const size_t nameStart = i;
        while (i < end && t[i] != '=' && !isBlank(t[i])) ++i;
        const std::string_view attName = t.substr(nameStart, i - nameStart);
        while (i < end && isBlank(t[i])) ++i;
        std::string_view value;
        if (i < end && t[i] == '=') {
            ++i;
            while (i < end && isBlank(t[i])) ++i;
            if (i < end && (t[i] == '"' || t[i] == '\'')) {
                const char quote = t[i++];
                const size_t valueStart = i;
                while (i < end && t[i] != quote) ++i;
                value = t.substr(valueStart, i - valueStart);
                if (i < end) ++i;
            } else {
                const size_t valueStart = i;
                while (i < end && !isBlank(t[i])) ++i;
                value = t.substr(valueStart, i - valueStart);
            }
        }
        if (!attName.empty() && !each(attName, value)) return;
    }
}

TStringList* TxmlLite::getatt() {
    att->Clear();
    readAttributes([this](std::string_view n, std::string_view v) {
        att->Add(std::string(n) + "=" + std::string(v));
        return true;
    });
    return att.get();
}

std::string TxmlLite::attribute(const std::string& attName, const std::string& def) const {
    std::string result = def;
    readAttributes([&](std::string_view n, std::string_view v) {
        if (n != attName) return true;
        result.assign(v);
        return false;
    });
    return result;
}

std::string TxmlLite::getname() const {
    size_t from = 0;
    if (fxmlType == 1 || fxmlType == 4)
        from = 1;
    else if (fxmlType == 3)
        from = 2;
    else
        return {};
    if (last.size() <= from) return {};
    const size_t blank = last.find(' ', from);
    if (blank != std::string::npos) return last.substr(from, blank - from);
    return last.substr(from, last.size() - from - 1);
}

std::string TxmlLite::dotLevel(int top) const {
    std::string result;
    const int first = std::max(top, 0);
    for (int i = first; i < currentLevel(); ++i) {
        if (i > first) result += '.';
        result += levels[static_cast<size_t>(i)];
    }
    return result;
}

int TxmlLite::currentLevel() const {
    return static_cast<int>(levels.size());
}

void TxmlLite::saveToList(TStringList* list) {
    list->Clear();
    std::string s;
    while (readNext(s)) list->Add(s);
}
