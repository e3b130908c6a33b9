// Runs a program, looked up on PATH, without a shell, and waits for it.
#ifndef TELVO_TOOLS_RUN_PROGRAM_H
#define TELVO_TOOLS_RUN_PROGRAM_H

#include <string>
#include <vector>

// Its exit status; -1, with the reason in `error` when given, when it could
// not be started or did not exit by itself.
int RunProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

#endif
