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

// The signed x and y of a point a mouse message carries in its LParam.
inline int GET_X_LPARAM(intptr_t lp) {
    return static_cast<int16_t>(lp & 0xFFFF);
}
inline int GET_Y_LPARAM(intptr_t lp) {
    return static_cast<int16_t>((lp >> 16) & 0xFFFF);
}
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
// wParam 1 when the application becomes active, 0 when another program takes the input; sent to
// every top-level window of the program.
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
// A character typed into the focused window, after its WM_KEYDOWN: wParam the code point.
inline constexpr uint32_t WM_CHAR = 0x0102;
// A menu item chosen: LOWORD(wParam) its id (posted to the menu's owner window).
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_SIZING = 0x0214;
// The window that had the mouse capture lost it; lParam the window that takes it (or null).
inline constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
// Clipboard commands to an edit control.
inline constexpr uint32_t WM_CUT = 0x0300;
inline constexpr uint32_t WM_COPY = 0x0301;
inline constexpr uint32_t WM_PASTE = 0x0302;
inline constexpr uint32_t WM_USER = 0x0400;

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

// A message as the message loop takes it from the queue: the window it is for, its number and
// parameters, the tick count when it was queued and the cursor's screen position then.
struct tagMSG {
    HWND hwnd = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;
    TPoint pt;
};
using MSG = tagMSG;

// Keys of mouse messages' wParam.
inline constexpr uintptr_t MK_LBUTTON = 0x0001;
inline constexpr uintptr_t MK_RBUTTON = 0x0002;
inline constexpr uintptr_t MK_SHIFT = 0x0004;
inline constexpr uintptr_t MK_CONTROL = 0x0008;
inline constexpr uintptr_t MK_MBUTTON = 0x0010;

// Virtual keys: the key codes of key messages and of GetAsyncKeyState.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12; // Alt
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;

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
// Tests that drive modal forms with synthetic input switch this on: on the offscreen platform
// forms and boxes then wait as they would on a screen (unless setNonInteractive(true)).
void setOffscreenInteractive(bool on);
// Receives the texts of boxes shown in non-interactive mode (the program log hooks in here).
void setMessageLogger(std::function<void(const std::string&)> logger);
// Hands a line to the message logger alone: what the layer notices that nobody is shown.
void ReportToLog(const std::string& line);
int MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t flags);
// What a box that is not shown in non-interactive mode leaves: "message box [caption] text" on
// stderr and with the message logger.
void ReportUnshownBox(const std::string& caption, const std::string& text);

// ---- clipboard ----
// The clipboard's plain text; SetClipboardText replaces what the clipboard holds.
bool SetClipboardText(const std::string& text);
std::string GetClipboardText();

// ---- sounds ----
inline constexpr uint32_t SND_SYNC = 0x0000;
inline constexpr uint32_t SND_ASYNC = 0x0001;
inline constexpr uint32_t SND_FILENAME = 0x20000;
// Plays a WAV file through the sound server's player ("paplay") or the sound card's ("aplay");
// SND_ASYNC returns at once, else the call returns when the sound has ended. False when the file
// is missing or no player could play it: no sound device is not an error of the caller's.
// In non-interactive mode nothing is played.
bool PlaySound(const std::string& file, uint32_t flags);
// The system's default beep: the terminal bell of the windowing system.
bool MessageBeep(uint32_t type);
// While set, sounds and beeps are handed to the recorder instead of being played (the name of the
// file, or "beep"), and PlaySound returns true for a file that exists.
void setSoundRecorder(std::function<void(const std::string&)> recorder);

// ---- cursor confinement ----
// The pointer is never confined here: the windowing system keeps that to itself. Always true.
bool ClipCursor(const TRect* r);

// ---- memory ----
// Physical memory installed and available, in bytes; false when the system does not tell.
bool GlobalMemoryStatus(uint64_t& totalPhys, uint64_t& availPhys);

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
