#include "dynlib.h"

#include "gdi.h"
#include "screen.h"
#include "sysutils.h"

#include <dlfcn.h>


namespace {
thread_local std::string lastError;

// The system libraries that the layer provides itself, with their functions.
struct TBuiltinFunction {
    const char* name;
    void* address;
};
struct TBuiltinModule {
    const char* name;
    TBuiltinFunction functions[1];
};
const TBuiltinModule builtins[] = {
    {"msimg32", {{"GradientFill", reinterpret_cast<void*>(&GradientFill)}}},
    {"Shcore", {{"GetDpiForMonitor", reinterpret_cast<void*>(&GetDpiForMonitor)}}},
};

const TBuiltinModule* builtinOf(const void* handle) {
    for (const TBuiltinModule& m : builtins)
        if (handle == &m) return &m;
    return nullptr;
}

HMODULE builtinNamed(const std::string& name) {
    std::string base = name;
    if (base.size() > 4 && SameText(base.substr(base.size() - 4), ".dll")) base.resize(base.size() - 4);
    for (const TBuiltinModule& m : builtins)
        if (SameText(base, m.name)) return const_cast<TBuiltinModule*>(&m);
    return nullptr;
}

void keepError() {
    const char* e = dlerror();
    lastError = e ? e : "";
}
} // namespace

HMODULE LoadLibrary(const std::string& name) {
    if (name.empty()) {
        lastError = "no library name";
        return nullptr;
    }
    if (HMODULE b = builtinNamed(name)) return b;
    HMODULE m = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m)
        keepError();
    return m;
}

HMODULE GetModuleHandle(const std::string& name) {
    if (name.empty()) return nullptr;
    if (HMODULE b = builtinNamed(name)) return b;
    // Asking without loading still counts a reference, which is given back at once: the library
    // stays loaded by whoever loaded it, as the handle does not own it.
    HMODULE m = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (m) dlclose(m);
    return m;
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name)
        return nullptr;
    if (const TBuiltinModule* b = builtinOf(module)) {
        for (const TBuiltinFunction& f : b->functions)
            if (std::string(f.name) == name) return f.address;
        lastError = std::string("no function ") + name;
        return nullptr;
    }
    dlerror();
    void* p = dlsym(module, name);
    if (!p)
        keepError();
    return p;
}

bool FreeLibrary(HMODULE module) {
    if (!module)
        return false;
    if (builtinOf(module)) return true;
    if (dlclose(module) != 0) {
        keepError();
        return false;
    }
    return true;
}

std::string LastLibraryError() { return lastError; }
