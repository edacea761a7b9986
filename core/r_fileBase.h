#pragma once
// The lowest file layer: plain routines on integer file handles, file listing and dates, copying,
// special folders and a short wait. No objects and no use of the environment object, so the binary
// formats and the log can stand on it.
#include "classes.h"

#include <cstdint>
#include <string>

// The routines keep the names the binary formats call them by; several of those names are taken
// by the class library's own helpers with other results, so the unit's routines live in its
// namespace and callers qualify them.
namespace r_fileBase {

// The special folder with that number (CSIDL_* of winapi.h), with a trailing separator; empty when
// there is no such folder.
std::string LocationOf(int csidl);
std::string LocationOfProgramData();

// A date-time rounded down to what a DOS file date can hold: even seconds, years 1980-2107.
TDateTime dosResolution(TDateTime dt);

// False for an empty name; true only for a regular file (not a folder, pipe or device), links
// followed.
bool FileExists(const std::string& name);
// The name up to and including its last '\' or '/'; the whole name when it holds neither.
std::string ExtractFilePath(const std::string& name);

// Handles are -1 when not open.
// An existing regular file, for reading; a folder, pipe or device is refused (at once, errno
// telling why).
bool fileOpen(int& f, const std::string& name);
bool fileCreate(int& f, const std::string& name); // created or emptied, for writing
// Why the file cannot be opened for reading, in the system's words ("Permission denied"); empty
// when it can. A file that exists but cannot be opened is not thereby damaged: its bytes are
// unknown, not wrong.
[[nodiscard]] std::string openError(const std::string& name);
// What name is when it is not a plain file, links followed ("a named pipe (FIFO)", "a device");
// empty for a plain file and for a name that is not there. A pipe or a device is never read as a
// file: a read waits for a writer that may never come, or never ends.
[[nodiscard]] std::string notAFile(const std::string& name);
// The whole of a plain file of at most maxBytes, read without waiting on a pipe or a device.
// False, with bytes empty and why telling it in the system's words or naming what the file is or
// how large, otherwise.
bool readPlainFile(const std::string& name, std::string& bytes, int64_t maxBytes, std::string& why);
// Reading and writing, created when missing, a read-only file made writable first; at position 0.
bool Fileamend(int& f, const std::string& name);
bool FileClose(int f);
// Takes the open file for this handle alone, without waiting: false while another handle holds it,
// in this program or another. The hold ends when the handle is closed, and with the program
// however it ends, so a program that is killed leaves no stale hold behind.
bool FileTryLock(int f);
int FileRead(int f, void* buffer, uint32_t size); // bytes read; 0 on a bad handle
bool FileWrite(int f, const void* buffer, uint32_t size);
bool FileSeek(int f, int offset); // from the start; true when the new position is not negative
int FilePosition(int f);
int filesize(int f); // leaves the position where it was

// Clears items and fills it with the full names of the visible files in dir matching "*." + ext
// (an empty ext: the files without an extension), sorted by name without regard to case; true
// when at least one was found.
bool FileList(const std::string& dir, const std::string& ext, TStrings& items);
// Creation and last-write times in UTC at the two-second resolution of DOS file dates; 0 when
// the file does not exist.
TDateTime FileDateTime(const std::string& name);
TDateTime FileLastModified(const std::string& name);
// Copies source over target: the copy is made beside the target and takes its place only when
// whole, so a failed copy (a full disk) leaves the old target. Through a link, the file it leads
// to is replaced. False for a source that is no regular file, a target that is the source itself
// or may not be written (read-only, or not this user's to write), or a copy that fails.
bool copyFile(const std::string& source, const std::string& target);
// Writes all n bytes to the open descriptor f, again after an interrupted write; false when a
// write fails (errno says why).
bool writeAll(int f, const char* p, size_t n);
// Waits ms milliseconds by the tick count without processing messages.
void delay(uint32_t ms);

} // namespace r_fileBase
