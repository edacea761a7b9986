#include "r_network2.h"

#include "security.h"
#include "sysutils.h"
#include "volumes.h"

TnetMan* netman = nullptr;

// ---- TnetMan ----

TnetMan::TnetMan(TComponent* aowner)
    : TKXcontrol(aowner), shares(std::make_unique<TStringList>()), computers(std::make_unique<TStringList>()),
      drives(std::make_unique<TStringList>()) {
    Hide();
    name = ComputerName();
    refresh();
}

// The shared manager is owned by the form that was the main form when it was made; freed with that
// form, the global must not go on pointing at it (a later folder view would make a new one).
TnetMan::~TnetMan() {
    if (netman == this) netman = nullptr;
}

void TnetMan::refresh() {
    shares->Clear();
    computers->Clear();
    GetDriveLetters(drives.get());
}

void TnetMan::GetDriveLetters(TStrings* drivelist) {
    if (!drivelist) return;
    const std::vector<std::string> roots = GetLogicalDriveStrings();
    if (roots.empty()) return;
    drivelist->Clear();
    for (const std::string& root : roots)
        if (GetVolumeInformation(root)) drivelist->Add(root);
}

// ---- access checks ----

std::string ComputerName() {
    return GetComputerName();
}

uint32_t CheckFileAccess(const std::string& filename, uint32_t desiredAccess) {
    try {
        return AccessCheckFile(filename, desiredAccess);
    } catch (...) {
        return 0;
    }
}

bool ReadAccess(const std::string& filename) {
    return CheckFileAccess(filename, FILE_GENERIC_READ) == FILE_GENERIC_READ;
}

bool WriteAccess(const std::string& filename) {
    return CheckFileAccess(filename, FILE_GENERIC_WRITE) == FILE_GENERIC_WRITE;
}

void r_network2_initialization() {
    netman = nullptr;
}

void r_network2_finalization() {
    if (netman && isLiveObject(netman)) {
        if (os)
            os->unassign(netman);
        else
            delete netman;
    }
    netman = nullptr;
}
