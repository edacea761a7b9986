#pragma once
// Libraries loaded at run time: a module handle, its functions looked up by name.
#include <string>

using HMODULE = void*;

// Loads a shared library by file name or path; nullptr when it cannot be loaded. The system
// libraries whose functions the layer itself provides ("msimg32.dll" with GradientFill, "Shcore"
// with GetDpiForMonitor; the name's case and a ".dll" ending do not matter) are always loaded and
// are never freed.
HMODULE LoadLibrary(const std::string& name);
// A library already loaded into the process, without loading it; nullptr when it is not.
HMODULE GetModuleHandle(const std::string& name);
// The address of an exported function, nullptr when the module does not export it.
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
// The loader's text for the last failure of this thread, "" when none.
std::string LastLibraryError();
