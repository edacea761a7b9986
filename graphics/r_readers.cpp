/*
 * Keeps two tables, file type to reader and file type to name lister, filled by the units that can
 * read those files and asked by controls that do not link them. Registration and lookup go through
 * setEntry and entry, which share one lock.
 */
#include "r_readers.h"

#include <map>
#include <mutex>

namespace {

// Units register at their start on the user-interface thread, but a preview may be read on a
// worker: the tables are guarded.
std::mutex registryLock;
// Built on first use, so a unit may register during start-up whatever the order of initialisation.
std::map<int, TobjectReaderMaker>& objectReaders() {
    static std::map<int, TobjectReaderMaker> readers;
    return readers;
}
std::map<int, TnameLister>& nameListers() {
    static std::map<int, TnameLister> listers;
    return listers;
}

template <class F>
void setEntry(std::map<int, F>& table, int fileType, F f) {
    const std::lock_guard<std::mutex> guard(registryLock);
    if (f) table[fileType] = f;
    else table.erase(fileType);
}

template <class F>
F entry(std::map<int, F>& table, int fileType) {
    // Held for the lookup alone: the function pointer is copied out, and the reader then runs
    // without the lock.
    const std::lock_guard<std::mutex> guard(registryLock);
    const auto it = table.find(fileType);
    return it == table.end() ? nullptr : it->second;
}

} // namespace

void registerObjectReader(int fileType, TobjectReaderMaker maker) { setEntry(objectReaders(), fileType, maker); }

void registerNameLister(int fileType, TnameLister lister) { setEntry(nameListers(), fileType, lister); }

bool hasObjectReader(int fileType) { return entry(objectReaders(), fileType) != nullptr; }

bool hasNameLister(int fileType) { return entry(nameListers(), fileType) != nullptr; }

std::unique_ptr<TobjectReader> openObjectReader(int fileType, const std::string& filename) {
    const TobjectReaderMaker maker = entry(objectReaders(), fileType);
    return maker ? maker(filename) : nullptr;
}

bool listNames(int fileType, const std::string& filename, TStringList* list) {
    if (!list) return false;
    list->Clear();
    const TnameLister lister = entry(nameListers(), fileType);
    // A lister that reports success but added no names counts as a failure.
    return lister && lister(filename, list) && list->Count() > 0;
}
