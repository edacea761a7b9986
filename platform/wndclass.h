#pragma once
// Plain windows made through the system's window API: a registered window class with its window
// procedure, windows created, styled, shown and destroyed by handle, the message loop that
// PostQuitMessage ends, and windows found by class name, also those of another program of the
// same user (which then take WM_CLOSE and WM_COMMAND sent to them).
#include "forms.h"

#include <cstdint>
#include <string>

using WNDPROC = intptr_t (*)(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);

struct WNDCLASS {
    std::string lpszClassName;
    WNDPROC lpfnWndProc = nullptr;
    TCursor hCursor = crArrow;
    TColor hbrBackground = clBlack;
};

// False when the name is empty, has no procedure or is registered already.
bool RegisterClass(const WNDCLASS& wc);
// False when the class is not registered or a window of it still exists.
bool UnregisterClass(const std::string& className);

// A top-level window of a registered class (parent null) or a child window inside parent; null
// when the class is not registered. Every message the window gets goes to the class's procedure,
// and so do the key presses and left-button presses of the controls inside it, before those
// controls get them. The procedure hands what it does not handle to DefWindowProc. A top-level
// window can be found by its class name from other programs of the user while it exists.
HWND CreateWindow(const std::string& className, const std::string& title, uint32_t style, int x, int y,
                  int width, int height, HWND parent);
// Sends WM_DESTROY to the window's procedure, after the window is hidden and can no longer be
// found; the controls inside it live on (their owners free them). False for no such window.
bool DestroyWindow(HWND wnd);
// The default handling: WM_CLOSE destroys the window; input goes to the window's controls.
intptr_t DefWindowProc(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);

inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_HWNDPARENT = -8;
// A window made with style 0 is an overlapped window with a caption; clearing WS_CAPTION makes it
// frameless. GWL_HWNDPARENT is the owner: 0 for the windows made here.
intptr_t GetWindowLong(HWND wnd, int index);
intptr_t SetWindowLong(HWND wnd, int index, intptr_t value);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
// SW_SHOWMAXIMIZED fills the screen that holds the window's top-left corner: a frameless window
// covers that whole monitor.
bool ShowWindow(HWND wnd, int cmd);
// (0, 0, width, height) of the window's client area; any thread may ask.
bool GetClientRect(HWND wnd, TRect& r);

// The cursor's display counter: the cursor is hidden over the program's windows while it is below
// zero. Returns the new count.
int ShowCursor(bool show);

// Ends the message loop with the code; RunMessageLoop returns it.
void PostQuitMessage(int code);
int RunMessageLoop();

// The first top-level window of the class (and title, when not empty) in this program, else one
// of another program of the same user; null when none exists. A window of another program is
// reached only by SendMessage (forms.h), which waits for its answer for a few seconds at most.
HWND FindWindow(const std::string& className, const std::string& title = "");
// The folder, only the user may enter, where the windows of the user's programs can be found;
// empty when there is no such folder.
std::string WindowFinderFolder();

// Used by SendMessage for a window of another program: its answer, 0 when it is gone or does not
// answer in time.
intptr_t SendRemoteMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);
