#pragma once
// Starting other programs and documents.
#include <string>
#include <vector>

// Opens a document, folder or URL with the user's preferred application; false when none took it.
bool ShellOpen(const std::string& target);
// Starts a program without waiting; false when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workDir = "");
// Runs a program and waits for it up to timeoutMs (-1: no limit). Returns false when it could not
// be started or did not end in time (it is then killed); exitCode holds its exit status.
bool RunAndWait(const std::string& program, const std::vector<std::string>& args, int& exitCode,
                int timeoutMs = -1, const std::string& workDir = "");
