// The number and boolean text readers: any text gives a number or the failure result, and what the
// writers make reads back.
#include "fuzzsupport.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        for (double d : {0.0, -1.5, 51.50000001, 1e300, -2.2250738585072014e-308, 123456789.123})
            for (int places : {0, 6, 12}) {
                add(os->DoubleToStrUK(d, places));
                add(os->DoubleToStr(d, places));
                add(os->DoubleToString(d, places));
            }
        for (int i : {0, -1, 2147483647, -2147483647 - 1}) add(IntToStr(i));
        add(os->CardinalToStr(4294967295u));
        add(os->BoolAsStr(true));
        add(os->fuzzyBoolAsStr(2));
        add(" 1,234.5e-3 ");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s = fuzzBytes(data, size);
    double d = 0;
    if (os->StrToDoubleUK(s, d) && std::isfinite(d)) {
        // Twelve decimals hold what the text said to within the twelfth decimal.
        double back = 0;
        FUZZ_CHECK(os->StrToDoubleUK(os->DoubleToStringUK(d, 12), back));
        FUZZ_CHECK(std::fabs(back - d) <= 1e-12 + std::fabs(d) * 1e-15);
        (void)os->getdecplaces(d, 12);
    }
    (void)os->StrToDoubleUK(s);
    if (os->StrToDouble(s, d) && std::isfinite(d)) (void)os->DoubleToStr(d, 6);
    (void)os->StrToDouble(s);
    (void)os->IsNumeric(s);
    int i = 0;
    if (os->StrToInt(s, i)) FUZZ_CHECK(os->StrToInt(IntToStr(i)) == i);
    (void)os->StrToInt(s);
    uint32_t c = 0;
    if (os->StrToCardinal(s, c)) FUZZ_CHECK(os->StrToCardinal(os->CardinalToStr(c)) == c);
    try {
        (void)os->StrToCardinal(s);
    } catch (const EConvertError&) {
    }
    (void)os->StrAsBool(s);
    (void)os->StrAsFuzzyBool(s);
    return 0;
}
