#pragma once
// The operating-system services the library asks for by their Windows names: special folders,
// registered messages, message boxes, version queries and window-message numbers.
#include "types.h"

#include <cstdint>
#include <functional>
#include <string>

// ---- special folders ----
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005; // the user's Documents folder
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_SYSTEM = 0x0025;        // the system's programs: /usr/bin
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026; // programs installed apart, one folder each: /opt
inline constexpr int CSIDL_PICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;
// The folder of a special-folder number, without a trailing separator; empty when there is none.
// Folders are the user's real XDG folders; the common application data is the user's own data
// folder, since nothing system-wide is writable for a user here. The system and program folders
// are the system's own, which a user reads only, as on Windows.
std::string SpecialFolderPath(int csidl);

// ---- messages ----
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_SIZING = 0x0214;
inline constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
inline constexpr uint32_t WM_USER = 0x0400;

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

// Ids of registered messages: the same name gives the same id within the process, from 0xC000 up.
uint32_t RegisterWindowMessage(const std::string& name);

// ---- message boxes ----
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// In non-interactive mode (tests, CI, no display) no modal box waits for a person: the text goes to
// the message logger and to stderr, and the box returns its default answer.
void setNonInteractive(bool on);
bool isNonInteractive();
// Receives the texts of boxes shown in non-interactive mode (the program log hooks in here).
void setMessageLogger(std::function<void(const std::string&)> logger);
int MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t flags);

// ---- system ----
struct TOSVersion {
    int Major = 0;
    int Minor = 0;
    bool NT = true;
    bool AMD64 = false;
};
// The version the library's version tests see. This is not Windows, so it reports a version that
// falls in the "every other version" group, and a 64-bit processor when the machine has one.
TOSVersion GetVersionInfo();
