#pragma once
// The class library's system utilities: exceptions, text and number basics, file and path helpers,
// date-time values, tick counts and the locale's separators.
#include "types.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// ---- exceptions ----
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
    std::string Message() const { return what(); }
    virtual std::string ClassName() const { return "Exception"; }
};
#define KX_EXCEPTION(name, parent)                                                                      \
    class name : public parent {                                                                        \
      public:                                                                                           \
        using parent::parent;                                                                           \
        std::string ClassName() const override { return #name; }                                        \
    };
KX_EXCEPTION(EConvertError, Exception)
KX_EXCEPTION(EInOutError, Exception)
KX_EXCEPTION(EStreamError, Exception)
KX_EXCEPTION(EFOpenError, EStreamError)
KX_EXCEPTION(EFCreateError, EStreamError)
KX_EXCEPTION(EReadError, EStreamError)
KX_EXCEPTION(EWriteError, EStreamError)
KX_EXCEPTION(EStringListError, Exception)
KX_EXCEPTION(EListError, Exception)
KX_EXCEPTION(EInvalidOperation, Exception)
KX_EXCEPTION(EAbort, Exception)
KX_EXCEPTION(EOutOfResources, Exception)
#undef KX_EXCEPTION

// ---- text ----
std::string Trim(std::string_view s);      // drops leading and trailing characters <= ' '
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s); // every letter, non-ASCII included
std::string LowerCase(std::string_view s);
int CompareText(std::string_view a, std::string_view b); // case-insensitive
bool SameText(std::string_view a, std::string_view b);
std::string IntToStr(int64_t v);
std::string IntToHex(uint64_t v, int digits);
int StrToInt(const std::string& s);         // raises EConvertError
int StrToIntDef(const std::string& s, int def);
bool TryStrToInt(const std::string& s, int& v);
bool TryStrToInt64(const std::string& s, int64_t& v);
// A stored real, '.' as its point whatever the locale: leading blanks, an optional sign, digits with
// an optional fraction and an optional exponent, and nothing after. Overflow, infinities and NaN
// are not numbers; a value too small for a double reads as that double (or 0).
bool TryStrToFloatDot(const std::string& s, double& v);
inline constexpr const char* sLineBreak = "\r\n";

// ---- paths and files ----
inline constexpr char PathDelim = '/';
bool IsPathDelimiter(char c); // '/' and, for stored paths, '\\'
std::string IncludeTrailingPathDelimiter(std::string_view s);
std::string ExcludeTrailingPathDelimiter(std::string_view s);
std::string ExtractFilePath(std::string_view name); // up to and including the last delimiter; "" when none
std::string ExtractFileDir(std::string_view name);  // the same without the trailing delimiter
std::string ExtractFileName(std::string_view name);
std::string ExtractFileExt(std::string_view name);  // ".ext" of the file name part only
std::string ChangeFileExt(std::string_view name, std::string_view ext);
std::string ExpandFileName(std::string_view name);
bool FileExists(const std::string& name);      // a file, not a folder; links followed
bool DirectoryExists(const std::string& name);
bool ForceDirectories(const std::string& dir); // creates the folder and its parents
bool CreateDir(const std::string& dir);
bool RemoveDir(const std::string& dir);
bool DeleteFile(const std::string& name);
bool RenameFile(const std::string& oldName, const std::string& newName);
// Moves a file or a folder to the new name, never over an existing file or folder: false, nothing
// moved, when the new name exists (or the old one does not). A file moves to another file system
// as a copy that then replaces nothing, and the original goes; a folder does not.
bool MoveFile(const std::string& oldName, const std::string& newName);
bool FileIsReadOnly(const std::string& name);
bool FileSetReadOnly(const std::string& name, bool readOnly);
int64_t FileSizeByName(const std::string& name); // -1 when missing
bool FileGetTimes(const std::string& name, TDateTime& creationUtc, TDateTime& lastWriteUtc);
bool FileSetLastWrite(const std::string& name, TDateTime lastWriteUtc);
// Whole-file bytes; false when the file cannot be read.
bool ReadFileBytes(const std::string& name, std::string& bytes);
// Writes all bytes, replacing the file; false when it cannot be opened or a write fails.
bool WriteFileBytes(const std::string& name, std::string_view bytes);
// Replaces the file name by bytes so that, whatever fails, the file holds either its whole old
// content or the whole new one: the bytes go to a hidden temporary file in the same folder, are
// flushed to the disk, and the temporary file is renamed over name; the folder is flushed then. A
// link is followed, so that it stays and its file gets the bytes (a broken link gets its file
// made). The new file keeps the owner and permissions of the old one as far as this process may
// set them. An existing file that is read-only (no owner write permission, also for the superuser)
// or that this process may not write is not replaced, nor is anything that is not a file. With
// keepAs, the old file is also kept under that name (a name in use stops the replacement). False,
// with every file as it was and error telling which step failed, when a step fails.
bool WriteFileAtomic(const std::string& name, std::string_view bytes, const std::string& keepAs,
                     std::string& error);
bool WriteFileAtomic(const std::string& name, std::string_view bytes);

// Raw file handles of the class library: -1 is "not open".
inline constexpr int fmOpenRead = 0x0000;
inline constexpr int fmOpenWrite = 0x0001;
inline constexpr int fmOpenReadWrite = 0x0002;
int FileOpen(const std::string& name, int mode);
int FileCreate(const std::string& name);
int FileRead(int handle, void* buffer, uint32_t count);   // bytes read, -1 on error
int FileWrite(int handle, const void* buffer, uint32_t count); // bytes written, -1 on error
int64_t FileSeek(int handle, int64_t offset, int origin);    // new position, -1 on error
void FileClose(int handle);

// ---- dates and times ----
TDateTime Now();
TDateTime NowUTC();
TDateTime Date();
TDateTime EncodeDate(int year, int month, int day); // raises EConvertError on a bad date
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& dt);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int DayOfWeek(TDateTime dt); // 1 = Sunday .. 7 = Saturday
TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime dt);
// Local time of a UTC date-time through the computer's zone, and back.
TDateTime UtcToLocal(TDateTime utc);
TDateTime LocalToUtc(TDateTime local);

// ---- process and system ----
uint32_t GetTickCount(); // milliseconds from a monotonic clock, wrapping like a 32-bit counter
void Sleep(uint32_t ms);
std::string ParamStr0();     // full path of the program file
std::string GetUserName();   // the user's login name
std::string GetComputerName(); // the machine's host name; empty when it has none
std::string GetEnvironmentVariable(const std::string& name);

// The locale's separators of numbers shown to the user.
struct TFormatSettings {
    char32_t DecimalSeparator = '.';
    char32_t ThousandSeparator = ',';
};
TFormatSettings& FormatSettings(); // read from the system locale on first use

// ---- locale values and shortened file names ----
inline constexpr int LOCALE_SDECIMAL = 0x000E;
inline constexpr int LOCALE_STHOUSAND = 0x000F;
inline constexpr int LOCALE_SENGCOUNTRY = 0x1002; // English name of the locale's country
// A value of the user's locale; empty when the locale has none of that kind.
std::string GetLocaleInfoString(int lctype);
// Width in pixels of text in a font of the given name and point size, as a canvas draws it.
int FontTextWidth(const std::string& fontName, int sizePt, bool bold, bool italic, const std::string& text);
// The class library's shortening of a file name: folder names from the left give way to "..."
// until textWidth of the result is at most maxLen, or only the file name is left.
std::string MinimizeName(const std::string& filename, int maxLen,
                         const std::function<int(const std::string&)>& textWidth);
