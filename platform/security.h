#pragma once
// File access checks by the Windows names of the access rights, answered for the process's
// effective user and groups.
#include <cstdint>
#include <string>

inline constexpr uint32_t FILE_READ_DATA = 0x0001;
inline constexpr uint32_t FILE_WRITE_DATA = 0x0002;
inline constexpr uint32_t FILE_APPEND_DATA = 0x0004;
inline constexpr uint32_t FILE_READ_EA = 0x0008;
inline constexpr uint32_t FILE_WRITE_EA = 0x0010;
inline constexpr uint32_t FILE_EXECUTE = 0x0020;
inline constexpr uint32_t FILE_WRITE_ATTRIBUTES = 0x0100;
inline constexpr uint32_t FILE_GENERIC_READ = 0x120089;
inline constexpr uint32_t FILE_GENERIC_WRITE = 0x120116;
inline constexpr uint32_t FILE_GENERIC_EXECUTE = 0x1200A0;

// desiredAccess when every right it asks for is granted on the file or folder, else 0 (also for a
// missing one). Reading asks for read permission, writing for write permission, executing for
// execute permission; on a folder reading and writing also need the right to search it. Rights that
// only concern attributes and the security description are granted to whoever may see the name.
uint32_t AccessCheckFile(const std::string& name, uint32_t desiredAccess);
