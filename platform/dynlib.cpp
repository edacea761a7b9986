#include "dynlib.h"

#include <dlfcn.h>

namespace {
thread_local std::string lastError;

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
    HMODULE m = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m)
        keepError();
    return m;
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name)
        return nullptr;
    dlerror();
    void* p = dlsym(module, name);
    if (!p)
        keepError();
    return p;
}

bool FreeLibrary(HMODULE module) {
    if (!module)
        return false;
    if (dlclose(module) != 0) {
        keepError();
        return false;
    }
    return true;
}

std::string LastLibraryError() { return lastError; }
