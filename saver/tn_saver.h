#pragma once
// The wall clock and screen saver: the program's command line, the full-screen window of the class
// "kxsaver" on the chosen monitor that hosts the globe page, its message loop, and the rules that
// end it (a key, a click, a mouse move of more than 10 pixels, WM_CLOSE, command 199).
#include "screen.h"
#include "types.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TiniLite;
class TWinControl;

// Makes the page the window shows inside the window wnd, with the base folder and the settings ini,
// in place of the globe page's wall-clock page (tests put a stand-in here). The saver frees the
// page after its message loop.
using TwallPageFactory = std::function<TWinControl*(HWND wnd, const std::string& dir, TiniLite* ini)>;

namespace tn_saver {

// Empty: the globe page's wall-clock page, whose globe control forwards the mouse moves over it to
// the window and which closes the window on a click.
extern TwallPageFactory wallPageFactory;

// The program-wide state while the window lives.
extern TiniLite* settingsIni;   // D's "locations.txt"; never saved
extern TWinControl* page;       // the wall-clock page
// Where the pointer was when the window was made, on the screen: a move of more than
// moveLimit pixels from there, in x or in y, over any window of the program, ends the saver.
extern TPoint startPos;
inline constexpr int moveLimit = 10;
// The start position while it is not known (a window system that tells the pointer's place only
// with input): the first move then gives the start.
inline constexpr TPoint noPosition{INT_MIN, INT_MIN};
inline constexpr const char* className = "kxsaver";
// The command that ends the saver when sent as WM_COMMAND.
inline constexpr uintptr_t endCommand = 199;
// The saver's own log in D, so that the main program's log there stays.
inline constexpr const char* logName = "saverlog";

enum TsaverMode : uint8_t { smPreview, smFullScreen };
// The mode of a command line (the arguments after the program's name): preview when the first
// argument, upper-cased, begins with "/P" or "-P" or its first character is "P"; full screen for
// anything else and for none.
[[nodiscard]] TsaverMode saverMode(const std::vector<std::string>& args);

// The program: full screen unless the command line asks for the preview, which has no counterpart
// here (drawing into another program's window), so the program ends at once. Returns the exit code.
// Two starts at one instant give one window: the start holds the file lockName in the folder
// where the windows of the user's programs are found from before it looks for a running saver
// until its window is gone; a start that finds the file held ends at once.
int SaverMain(const std::vector<std::string>& args);
inline constexpr const char* lockName = "kxsaver.lock";
// The file whose hold makes one saver at a time.
[[nodiscard]] std::string lockFile();
// The window is made at (x, y) on the monitor (none: the one that holds that point).
HWND CreateSaverWindow(int x, int y, int width, const std::string& title, int height, HMONITOR monitor = nullptr);
intptr_t SaverWndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace tn_saver
