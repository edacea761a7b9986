// Translation lookup of the environment object.
#include "r_base.h"
#include "r_base_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace r_base_internal;

namespace {

std::string checkquotes(std::string text) {
    std::replace(text.begin(), text.end(), '"', '~');
    return text;
}

std::string reversequotes(std::string text) {
    std::replace(text.begin(), text.end(), '~', '"');
    return text;
}

} // namespace

std::string Tos::wd(const std::string& group, const std::string& term) {
    std::string result = term;
    const std::string working = checkquotes(term);
    if (onLingua) {
        linguaGroup = group;
        linguaTerm = working;
        onLingua(this);
        return reversequotes(linguaTerm);
    }
    if (flingua) {
        const std::string key = group.empty() ? working : group + "." + working;
        // A key with '=' or a line break cannot be one key=value line of the file: it would
        // never be found again and would add a line at every call.
        if (key.find_first_of("=\r\n") == std::string::npos) {
            const int i = flingua->IndexOfName(key);
            if (i < 0) {
                flingua->Add(key + "=\"" + working + "\"");
            } else {
                result = flingua->ValueFromIndex(i);
                if (result.size() >= 2 && result.front() == '"' && result.back() == '"')
                    result = result.substr(1, result.size() - 2);
                else if (result == "\"")
                    result.clear();
            }
        }
        result = reversequotes(result);
    }
    return result;
}

std::string Tos::wd(const std::string& term) {
    return wd(std::string(), term);
}

void Tos::setLanguage(const std::string& filename) {
    unassign(flingua);
    flingua = std::make_unique<TStringList>();
    if (::FileExists(filename)) flingua->LoadFromFile(filename);
    flinguafile = filename;
}

bool Tos::isUK() const {
    return asciiLower(GetLocaleInfoString(LOCALE_SENGCOUNTRY)) == "united kingdom";
}
