#pragma once

#include <string>
#include <string_view>

namespace linecipher::platform {

/// Gives every standard stream (input, output, error) that the program was started without
/// something to stand for it (the null device), so that no file the program opens later takes
/// its place and is read or written as that stream. Called first thing in main.
void MakeStandardStreamsValid();

/// Whether standard stream `stream` (0 input, 1 output, 2 error) was closed when
/// MakeStandardStreamsValid ran.
bool StandardStreamWasClosed(int stream);

/// Makes the console show what the program prints as UTF-8 (a no-op where that is the rule),
/// until the program ends: the console's own setting is put back then.
void UseUtf8Console();
/// Puts back the console's setting that UseUtf8Console changed, as the end of the program does.
void RestoreConsole();

/// Writes the message `utf8` whole to standard stream `stream` (1 output, 2 error). A Windows
/// console gets it as UTF-16 through the console's own call, in one piece, so that it never
/// sees part of a character; files, pipes and terminals get the bytes as they are. Gives false
/// when it could not all be written.
bool WriteMessage(int stream, std::string_view utf8);

/// Whether the standard error stream goes to a terminal, where a progress line can be drawn.
bool StandardErrorIsTerminal();
/// Whether the standard output stream goes to a terminal, which shows UTF-8.
bool StandardOutputIsTerminal();

/// Makes `folder` the current folder. Gives the system's description of the error (UTF-8)
/// when it cannot, an empty text when it could.
std::string ChangeFolder(const std::string& folder);

}  // namespace linecipher::platform
