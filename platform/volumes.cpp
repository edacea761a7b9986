// Drives and volumes as the mount table tells them.
#include "volumes.h"

#include <mntent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>

std::vector<std::string> GetLogicalDriveStrings() {
    std::vector<std::string> roots;
    FILE* f = ::setmntent("/proc/self/mounts", "r");
    if (!f) return roots;
    bool root = false;
    mntent entry{};
    char buf[4096];
    while (const mntent* m = ::getmntent_r(f, &entry, buf, sizeof(buf))) {
        const std::string source = m->mnt_fsname ? m->mnt_fsname : "";
        std::string dir = m->mnt_dir ? m->mnt_dir : "";
        if (dir == "/") {
            root = true;
            continue;
        }
        if (source.rfind("/dev/", 0) != 0 || dir.empty() || dir.front() != '/') continue;
        dir += '/';
        if (std::find(roots.begin(), roots.end(), dir) == roots.end()) roots.push_back(dir);
    }
    ::endmntent(f);
    // The root file system is always listed first, whatever its source (an overlay in a container).
    if (root || !roots.empty()) roots.insert(roots.begin(), "/");
    return roots;
}

bool GetVolumeInformation(const std::string& root) {
    struct statvfs vfs {};
    return !root.empty() && ::statvfs(root.c_str(), &vfs) == 0;
}
