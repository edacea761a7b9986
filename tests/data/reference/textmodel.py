#!/usr/bin/python3
"""The environment object's text rules, written apart from the library from their description,
with Python's str and ICU as the reference for case, trimming and lengths in characters.

Prints one case a line: the operation, its arguments and the expected result, each field the
hexadecimal bytes of its UTF-8 text (a list result as its items joined by the character 0x1F), separated
by tabs. The inputs are drawn from a seeded random stream, so the cases are the same each run.

    textmodel.py SEED COUNT
"""
import random
import sys

import icu


def trim(s):
    """Every character of code 32 or below off both ends."""
    i, j = 0, len(s)
    while i < j and ord(s[i]) <= 32:
        i += 1
    while j > i and ord(s[j - 1]) <= 32:
        j -= 1
    return s[i:j]


def getnextex(s, ch):
    """Cuts the next token off s with separator ch, quotes removed: (token, rest). Positions
    below count from 1, as the rules are written."""
    if s == "":
        return "", ""
    if s[0] == " " or s[-1] == " ":
        s = trim(s)
    i = s.find(ch) + 1
    if i == 0:
        return trim(s).replace('"', ""), ""
    token = ""
    if i > 1:
        token = s[: i - 1]
        if '="' in token:
            j = s.find('"', i - 2) + 1  # the first quote at or after position i - 1
            if j > 0:
                token = s[:j]
                i = j + 1
        elif token.startswith('"') and not token.endswith('"'):
            q = s.find('"', i - 1) + 1  # the next quote from position i on
            if q > 0:
                token += s[i - 1 : q - 1] + '"'
                i = q + 1
            else:
                token += s[i - 1 :] + '"'
                i = len(s) + 1
        token = trim(token)
    rest = trim(s[i:]) if i < len(s) else ""
    return token.replace('"', ""), rest


def tokens(s, ch):
    """Every token of s, cut one after the other until nothing is left."""
    out = []
    while s != "":
        t, s = getnextex(s, ch)
        out.append(t)
    return out


def getlast(s, ch):
    p = s.rfind(ch)
    if p < 0:
        return s, ""
    return s[p + 1 :], s[:p]


def units(s):
    """The UTF-16 units of a text, each as one Python character (surrogates kept apart)."""
    b = s.encode("utf-16-le", "surrogatepass")
    return [chr(int.from_bytes(b[k : k + 2], "little")) for k in range(0, len(b), 2)]


def from_units(us):
    return "".join(us).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


def encode_html(s):
    return "".join(u if ord(u) < 256 else "&#%d;" % ord(u) for u in units(s))


def read_integer(t):
    """The class library's integer reading: blanks, a sign, decimal digits or hexadecimal after
    '$', '0x' or 'x'; a 32-bit value (hexadecimal: its bit pattern). None when it is no number."""
    i = 0
    while i < len(t) and t[i] == " ":
        i += 1
    neg = False
    if i < len(t) and t[i] in "+-":
        neg = t[i] == "-"
        i += 1
    base = 10
    if t[i : i + 1] in ("$", "x", "X") and i < len(t):
        base, i = 16, i + 1
    elif t[i : i + 2] in ("0x", "0X"):
        base, i = 16, i + 2
    digits = t[i:]
    ok = "0123456789abcdefABCDEF" if base == 16 else "0123456789"
    if digits == "" or any(c not in ok for c in digits):
        return None
    v = int(digits, base)
    if base == 16:
        if v > 0xFFFFFFFF:
            return None
        return -v if neg else v
    v = -v if neg else v
    return v if -(2**31) <= v < 2**31 else None


ENTITIES = [("&amp;", "&"), ("&quot;", '"'), ("&apos;", "'"), ("&lt;", "<"), ("&gt;", ">")]
HELD = "\uE000HELD\uE000"  # stands for the '&' of a reference that is no number


def decode_html(s):
    """References replaced one at a time, each followed by a pass over the five entities, for as
    long as a reference is left; a reference that is no number stays as it is."""
    text = units(s)
    # Work on a list of units; a held ampersand is one element that is not "&".
    while True:
        p = next((k for k in range(len(text) - 1) if text[k] == "&" and text[k + 1] == "#"), -1)
        if p >= 0:
            semi = next((k for k in range(p + 2, len(text)) if text[k] == ";"), -1)
            number = "".join(text[p + 2 : semi]) if semi > p + 2 else None
            code = None
            if number is not None and all(ord(c) < 0x80 for c in number):
                code = read_integer("$" + number[1:] if number[:1] in "xX" else number)
            if code is None:
                text[p] = HELD
            else:
                text[p : semi + 1] = [chr(code & 0xFFFF)]
        joined = text
        for name, ch in ENTITIES:
            out, k = [], 0
            while k < len(joined):
                if "".join(joined[k : k + len(name)]) == name:
                    out.append(ch)
                    k += len(name)
                else:
                    out.append(joined[k])
                    k += 1
            joined = out
        text = joined
        if not any(text[k] == "&" and text[k + 1] == "#" for k in range(len(text) - 1)):
            break
    return from_units(["&" if u == HELD else u for u in text])


def bartext(s):
    if s == "":
        return ""
    if "\r\n" in s:
        return s.replace("\r\n", "|")
    if "\n" not in s:
        return s.replace("\r", "|")
    return s.replace("\r", "").replace("\n", "|")


def hex_to_str(h):
    out = []
    cs = list(h)
    for k in range(0, len(cs) - 1, 2):
        pair = cs[k] + cs[k + 1]
        v = read_integer("$" + pair)
        # A pair that is no hexadecimal number, a sign or blank among its two, gives 0.
        out.append(chr(v) if v is not None and all(c in "0123456789abcdefABCDEF" for c in pair) else "\0")
    return "".join(out)


def unique_name(names, raw, option, by_name):
    """The first name not in the list, compared as the class library's lists compare: without
    regard to case."""
    keys = [n.split("=", 1)[0] if by_name else n for n in names]
    folded = {icu.UnicodeString(k).toLower(icu.Locale.getRoot()) for k in keys}
    fold = lambda t: icu.UnicodeString(t).toLower(icu.Locale.getRoot())
    result, n = raw, 1
    while names and fold(result) in folded:
        result = raw + ("_%d" % n if option == 1 else "%d" % n if option == 2 else " (%d)" % n)
        n += 1
    return result


def fold(s):
    """Each character by its simple case folding (ICU's, the comparison without case that keeps
    one character one character)."""
    return [icu.Char.foldCase(ord(c), 0) for c in s]


# Letters whose case forms the lower-case mapping alone does not bring together, or brings
# together wrongly: final and plain sigma, micro and mu, long s, Kelvin and Angstrom signs, dotted
# and dotless i, capital sharp s, Greek symbol forms, title-case digraphs, Cherokee.
CASE_GROUPS = [["σ", "ς", "Σ"], ["µ", "μ", "Μ"], ["ſ", "s", "S"], ["\u212a", "k", "K"], ["\u212b", "å", "Å"],
               ["İ", "i", "I", "ı"], ["ß", "ẞ"], ["ϐ", "β", "Β"], ["ϑ", "θ", "Θ"], ["ǅ", "ǆ", "Ǆ"],
               ["Ꭰ", "ꭰ"], ["a", "A"], ["é", "É"], ["ж", "Ж"], ["1", "1"], [" ", " "]]


def case_pair(rng):
    """Two texts made of the same letters, each letter written in a form picked from its group."""
    groups = [rng.choice(CASE_GROUPS) for _ in range(rng.randrange(1, 5))]
    a = "".join(rng.choice(g) for g in groups)
    b = "".join(rng.choice(g) for g in groups)
    if rng.random() < 0.1:
        b += rng.choice(["a", "σ", ""])
    return a, b


# ---- the random inputs ----

ALPHABET = list('ab ,;="|&#x;AZ\t\r\n~') + ["é", "α", "Ω", "€", "\u00a0", "ß", "𝄞", "\x01", "1", "9", "F", "-", "$"]


def text(rng, n):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(n + 1)))


def html_text(rng, n):
    parts = []
    for _ in range(rng.randrange(n + 1)):
        r = rng.random()
        if r < 0.3:
            parts.append("&#%s;" % rng.choice(["65", "945", "x41", "X3b1", "38", "35", "59", "-1", " 66", "+67",
                                               "99999999999", "", "zz", "x", "0x26", "55357", "56606"]))
        elif r < 0.5:
            parts.append(rng.choice([e for e, _ in ENTITIES] + ["&amp", "&#", "&", "#", ";", "amp;", "lt;"]))
        else:
            parts.append(text(rng, 3))
    return "".join(parts)


def hx(s):
    return s.encode("utf-8", "surrogatepass").hex()


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    out = []

    def case(op, args, expected):
        out.append("\t".join([op] + [hx(a) for a in args] + [hx(expected)]))

    fixed = ['a, b ,c', 'a,', ',a', '"x,y",z', 'name="a,b",next', '"x,y', '\t"a,b",c', 'x=",b"', '""', '"',
             ' a ', '=",', 'k="v"x,y', '"a"b,c', 'a,,b', '  ,  ', 'é,α', '"é,α"ß,x']
    for s in fixed + [text(rng, 12) for _ in range(count)]:
        for ch in [",", ";", "=", "α"]:
            case("tokens", [s, ch], "\x1f".join(tokens(s, ch)))
        t, r = getlast(s, ",")
        case("getLast", [s, ","], t + "\x1f" + r)
        case("Trim", [s], trim(s))
        case("Bartext", [s], bartext(s))
        case("encodeToHTML", [s], encode_html(s))
        case("IsWideString", [s], "1" if any(ord(c) > 255 for c in s) else "0")
        case("length", [s], str(len(s)))
    for s in ["&amp;lt;", "&amp;#65;", "a&#945;", "&#945;x", "&#x41;&#X42;", "&#;", "&#", "&#65", "&#zz;A",
              "&amp;amp;", "&#38;#65;", "&#55357;&#56606;"] + [html_text(rng, 8) for _ in range(count)]:
        case("decodeFromHTML", [s], decode_html(s))
    for h in ["4142", "414", "", "zz41", " 141", "-141", "ff", "0a0A", "\u00e941"] + [
            "".join(rng.choice("0123456789abcdefABCDEFxz $-") for _ in range(rng.randrange(9))) for _ in range(count)]:
        case("hexToStr", [h], hex_to_str(h))
    for a, b in [("ΟΔΟΣ", "οδος"), ("ΟΔΟΣ", "οδοσ"), ("µm", "μM"), ("İ", "i"), ("Straße", "STRAẞE"), ("ab", "abc")] + [
            case_pair(rng) for _ in range(count)]:
        case("StrEqual", [a, b], "1" if fold(a) == fold(b) else "0")
    for _ in range(count):
        raw = rng.choice(["Layer", "layer", "Ébène", "x"])
        by_name = rng.random() < 0.3
        names = []
        for _ in range(rng.randrange(6)):
            n = raw if rng.random() < 0.5 else raw + rng.choice([" (1)", " (2)", "_1", "1", "2", " (3)"])
            n = n.upper() if rng.random() < 0.2 else n
            names.append(n + ("=v" if by_name else ""))
        option = rng.choice([0, 1, 2])
        case("UniqueName", ["\n".join(names), raw, str(option)], unique_name(names, raw, option, by_name))
    print("\n".join(out))


main()
