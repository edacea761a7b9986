// File access checks for the process's effective user and groups.
#include "security.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

uint32_t AccessCheckFile(const std::string& name, uint32_t desiredAccess) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return 0;
    int mode = 0;
    if (desiredAccess & (FILE_READ_DATA | FILE_READ_EA)) mode |= R_OK;
    if (desiredAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES)) mode |= W_OK;
    if (desiredAccess & FILE_EXECUTE) mode |= X_OK;
    if (S_ISDIR(st.st_mode) && (mode & (R_OK | W_OK))) mode |= X_OK;
    if (::faccessat(AT_FDCWD, name.c_str(), mode == 0 ? F_OK : mode, AT_EACCESS) != 0) return 0;
    return desiredAccess;
}
