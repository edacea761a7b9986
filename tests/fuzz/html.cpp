// The HTML text forms: character references and entities in any text are decoded without harm,
// and text that holds no '&' comes back from its encoded form unchanged.
#include "fuzzsupport.h"
#include "unicode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        add(os->encodeToHTML("Zürich – 東京 😀 <b>"));
        add("&amp;#65;&#x1F600;&#55357;&#56832;&lt;&bogus;&#;&#99999999999;");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s = fuzzBytes(data, size);
    (void)os->decodeFromHTML(s);
    const std::string encoded = os->encodeToHTML(s);
    if (s.find('&') == std::string::npos && isValidUtf8(s)) FUZZ_CHECK(os->decodeFromHTML(encoded) == s);
    return 0;
}
