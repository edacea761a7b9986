#pragma once
// Drives and volumes: there are no drive letters here, so the roots of the "drives" are the
// mount points of the file systems that live on a device ("/" first).
#include <string>
#include <vector>

// "/" and the mount points of the other mounted file systems whose source is a device (/dev/...),
// each with a trailing '/', in the order the system mounted them, each mount point once. Empty
// when the mount table cannot be read.
std::vector<std::string> GetLogicalDriveStrings();
// True when the file system holding root answers (its volume information can be read).
bool GetVolumeInformation(const std::string& root);
