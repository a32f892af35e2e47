#pragma once

#include <string>

namespace linecipher::platform {

/// Makes the console show what the program prints as UTF-8 (a no-op where that is the rule).
void UseUtf8Console();

/// Whether the standard error stream goes to a terminal, where a progress line can be drawn.
bool StandardErrorIsTerminal();
/// Whether the standard output stream goes to a terminal, which shows UTF-8.
bool StandardOutputIsTerminal();

/// Makes `folder` the current folder. Gives the system's description of the error (UTF-8)
/// when it cannot, an empty text when it could.
std::string ChangeFolder(const std::string& folder);

}  // namespace linecipher::platform
