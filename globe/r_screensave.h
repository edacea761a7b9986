#pragma once
// The user's screen saver: the value "SCRNSAVE.EXE" of "\Control Panel\Desktop" under
// HKEY_CURRENT_USER, read and written through the registry; and the start of the product's wall
// clock from the settings page.
#include <string>

// The current screen saver's file; empty when none is set.
[[nodiscard]] std::string getSaverName();
// Makes the file name the user's screen saver; an empty name removes the setting. A name whose
// file does not exist keeps the current setting and gives false, as does a failed write. When
// the key cannot be opened for writing, installing the file through the desktop is asked for,
// which has no counterpart here: false.
bool setSaverName(const std::string& name);
// The form of a path that the setting holds: the path itself, as there are no short names here;
// empty when the file does not exist.
[[nodiscard]] std::string DosName(const std::string& name);
// The product's saver file as it is registered: "meridane_saver.scr" in the system folder.
[[nodiscard]] std::string productSaverName();
// Whether the product's saver is the current screen saver: the setting equals, ignoring the case
// of ASCII letters, the registered form of productSaverName.
[[nodiscard]] bool saverIsCurrent();

// The window class of the running wall clock or screen saver.
inline constexpr const char* saverClassName = "kxsaver";
// The saver program, started with the argument "wall": "Meridane_Saver" beside the running program.
inline constexpr const char* saverProgramName = "Meridane_Saver";
// The wall clock program that launchWallClock starts.
[[nodiscard]] std::string wallClockProgram(const std::string& baseDir);
// Closes a running wall clock or screen saver (WM_CLOSE to its window, of this or another program
// of the user), then starts wallClockProgram as the wall clock without waiting. report says what
// happened, naming the program: started, not found, or not started. False when it did not start.
bool launchWallClock(const std::string& baseDir, std::string& report);
