#pragma once
// The core's checks against references written apart from it: a Python script in
// tests/data/reference prints cases (fields separated by tabs, texts as the hexadecimal bytes of
// their UTF-8), and the test runs each case through the library and compares.
#include "process.h"
#include "sysutils.h"
#include "testpaths.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The cases a reference script prints, each split at its tabs; none when the script fails (the
// failure is the first field of a one-field case, so that the test shows it).
inline std::vector<std::vector<std::string>>
referenceCases(const std::string& script, const std::string& args, const std::string& outFile) {
    const std::string cmd = "/usr/bin/python3 '" + std::string(KX_TEST_DATA) + "/reference/" + script + "' " +
                            args + " > '" + outFile + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::string text;
    ReadFileBytes(outFile, text);
    std::vector<std::vector<std::string>> cases;
    if (rc != 0) {
        cases.push_back({"python failed: " + text});
        return cases;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        fields.push_back(line.substr(from));
        cases.push_back(fields);
    }
    return cases;
}

// The bytes of a hexadecimal text.
inline std::string unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// A text with its control characters and bytes beyond ASCII shown as escapes, for messages.
inline std::string shown(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127) {
            out += ch;
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// What a shell command prints, its items ended by a zero byte (find's -print0), with the given
// arguments ($1, $2, ...: names never pass through the shell's parsing); the command's standard
// error goes to err. Empty, with err saying so, when the shell cannot be run.
inline std::vector<std::string> toolItems(const std::string& command, const std::vector<std::string>& args,
                                          const std::string& outFile, std::string* err = nullptr) {
    std::vector<std::string> argv{"-c", command + " > \"$0\" 2> \"$0.err\"", outFile};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    std::vector<std::string> items;
    if (!RunAndWait("/bin/sh", argv, code, 60000)) {
        if (err) *err = "the shell could not be run";
        return items;
    }
    std::string text;
    ReadFileBytes(outFile, text);
    if (err) ReadFileBytes(outFile + ".err", *err);
    size_t from = 0;
    for (size_t z = text.find('\0'); z != std::string::npos; z = text.find('\0', from)) {
        items.push_back(text.substr(from, z - from));
        from = z + 1;
    }
    return items;
}
