#pragma once
// Registry keys in the class library's terms. There is no system registry here: the layer serves
// the keys the library reads from data it builds itself, once per process. Values written under
// HKEY_CURRENT_USER are kept in the user's file "Corvath/registry.txt" in the XDG configuration
// folder and read again whenever a key is opened, so that the user's other programs see them;
// nothing else is writable (a key opened for writing elsewhere does not open). Served now:
// the Windows time-zone keys under HKEY_LOCAL_MACHINE (the "Time Zones" key with one subkey per
// zone holding "TZI", "Display", "Std" and "Dlt") and the computer's zone
// ("SYSTEM\CurrentControlSet\Control\TimeZoneInformation" with "TimeZoneKeyName"), both made from
// the system tz database and the Windows zone names of the Unicode locale data. Under
// HKEY_CURRENT_USER: "Control Panel\Desktop\WindowMetrics" with "AppliedDPI", the primary screen's
// logical dots per inch (96 without a screen), read when the key is first used.
#include "classes.h"
#include "sysutils.h"

#include <cstdint>
#include <string>

class ERegistryException : public Exception {
  public:
    using Exception::Exception;
    std::string ClassName() const override { return "ERegistryException"; }
};

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

struct TRegNode;

class TRegistry : public TObject {
    KX_CLASS(TRegistry, Registry)
  public:
    TRegistry() = default;
    explicit TRegistry(uint32_t access) : Access(access) {}
    // The access OpenKey asks for.
    uint32_t Access = KEY_ALL_ACCESS;
    HKEY RootKey() const { return froot; }
    void setRootKey(HKEY root);
    // Key paths use '\'; one that begins with '\' starts at the root, any other is taken below the
    // open key (or the root when none is open). False when the key does not exist.
    bool OpenKeyReadOnly(const std::string& key);
    // Opens the key with Access; with write access only under HKEY_CURRENT_USER. A missing key is
    // made when CanCreate is set, else the call fails.
    bool OpenKey(const std::string& key, bool CanCreate);
    void CloseKey();
    bool KeyExists(const std::string& key) const;
    const std::string& CurrentPath() const { return fpath; }
    // The names of the open key's subkeys, in the registry's order (sorted without regard to case).
    void GetKeyNames(TStrings& list) const;
    bool ValueExists(const std::string& name) const;
    // Copies up to bufSize bytes of a value into buffer; the number of bytes copied, 0 when the
    // value is missing or no key is open.
    int ReadBinaryData(const std::string& name, void* buffer, int bufSize) const;
    // A text value; empty when it is missing.
    std::string ReadString(const std::string& name) const;
    // A 32-bit number value; raises ERegistryException when the value is missing or no number.
    int ReadInteger(const std::string& name) const;
    // Writes a text value into the key opened for writing; raises ERegistryException when no key
    // is open for writing or the user's file cannot be written.
    void WriteString(const std::string& name, const std::string& value);
    // Removes a value written by the user's programs; false when there is none or no key is open
    // for writing.
    bool DeleteValue(const std::string& name);

  private:
    HKEY froot = HKEY_CURRENT_USER;
    const TRegNode* fcurrent = nullptr;
    std::string fpath;
    bool fwritable = false;
    const TRegNode* find(const std::string& key) const;
};

// ---- the time-zone data behind the keys ----
// The Windows zone key name of a tz database zone id, aliases resolved through the database's
// links and the locale data's lists of the names of one place ("Asia/Kolkata" and "Asia/Calcutta"
// both give "India Standard Time", and so do "Africa/Asmara" and "Africa/Asmera", though the
// database may keep the new name as a zone of its own); empty when none. Zones newer than the
// installed locale data (America/Ciudad_Juarez, America/Coyhaique in 2025) have none.
std::string WindowsZoneOfIana(const std::string& ianaId);
// The tz database zone id that a link such as /etc/localtime points to; empty when the file is no
// link into a zoneinfo folder.
std::string IanaZoneOfLocaltime(const std::string& path);
// The computer's tz database zone: the TZ variable, else the link /etc/localtime, else
// /etc/timezone, else what Qt finds.
std::string SystemIanaZone();
