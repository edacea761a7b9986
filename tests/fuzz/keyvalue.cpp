// The key=value lists of the environment object. An input is: one byte that picks the operations,
// the key up to the first zero byte, and the list's text (split at its line breaks).
#include "fuzzsupport.h"
#include "r_LiteIni.h"

#include <vector>

namespace {

std::vector<std::string> linesOf(const TStrings& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        TStringList list;
        os->WriteS(&list, "Width", "10");
        os->WriteI(&list, "count", -5);
        os->WriteDUK(&list, "scale", 0.5);
        os->WriteS(&list, "colour", "255,0,0");
        os->WriteS(&list, "", "empty key");
        list.Add("a plain line");
        for (const char* key : {"width", "colour", "", "scale"})
            for (char op : {'\x00', '\x07', '\x1F'}) add(std::string(1, op) + key + std::string(1, '\0') + list.Text());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzzBytes(data, size);
    if (in.empty()) return 0;
    const uint8_t op = static_cast<uint8_t>(in[0]);
    const size_t nul = in.find('\0', 1);
    if (nul == std::string::npos) return 0;
    const std::string key = in.substr(1, nul - 1);
    const std::string text = in.substr(nul + 1);
    TStringList list;
    list.setText(text);
    const std::vector<std::string> before = linesOf(list);

    // Only an entry (a line with '=') is found, and reads give its trimmed value or the default.
    const int found = os->IndexOfKey(&list, key);
    FUZZ_CHECK(found < 0 || before[found].find('=') != std::string::npos);
    const std::string read = os->ReadS(&list, key, "\x01" "default");
    FUZZ_CHECK(read == (found < 0 ? "\x01" "default" : Trim(before[found].substr(before[found].find('=') + 1))));
    FUZZ_CHECK(os->ReadS(text, key, "\x01" "default") == read);
    (void)os->readRGB(&list, key, 0x010203);
    (void)os->ReadI(&list, key, 7);
    (void)os->ReadD(&list, key, 0.5);
    (void)os->ReadDUK(&list, key, 0.5);
    try {
        (void)os->ReadC(&list, key, 5);
    } catch (const EConvertError&) {
    }
    (void)os->IndexOfValue(&list, key);

    if (op & 1) {
        // A write sets exactly its own entry: every other line stays, and the value reads back.
        const std::string value = "v" + std::to_string(op);
        os->WriteS(&list, key, value);
        std::vector<std::string> expected = before;
        if (r_LiteIni::keyFits(key)) {
            if (found < 0)
                expected.push_back(key + "=" + value);
            else
                expected[found] = key + "=" + value;
            // Names are trimmed when matched, keys are not: only a key without blanks or control
            // characters at its ends reads its own entry back.
            if (key == Trim(key)) FUZZ_CHECK(os->ReadS(&list, key, "\x01" "default") == value);
        }
        FUZZ_CHECK(linesOf(list) == expected);
        std::string asText = text;
        os->WriteS(asText, key, value);
        if (r_LiteIni::keyFits(key) && key == Trim(key))
            FUZZ_CHECK(os->ReadS(asText, key, "\x01" "default") == value);
    } else if (op & 2) {
        os->clearKey(&list, key);
        std::vector<std::string> expected = before;
        if (found >= 0) expected.erase(expected.begin() + found);
        FUZZ_CHECK(linesOf(list) == expected);
    }
    if (op & 4) {
        const int n = list.Count();
        os->numberSort(&list, (op & 8) != 0);
        FUZZ_CHECK(list.Count() == n);
    }
    return 0;
}
