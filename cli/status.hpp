#pragma once

#include <string_view>

namespace linecipher::cli {

/// How the program ends; kReplacedUnflushed: the output was replaced, but the save could not
/// make sure of it on disk.
enum class Status { kDone, kFailed, kUsage, kReplacedUnflushed };

/// The one place that gives the exit status: 0 done, 1 failed, 2 usage error, 3 replaced but
/// not flushed.
int ExitCode(Status status);

/// What every message of the program begins with.
inline constexpr std::string_view kProgram = "linecipher-cli: ";

/// The line that follows every usage error.
inline constexpr std::string_view kUsage =
    "Usage: linecipher-cli [-C DIR] [-q] COMMAND [OPTIONS] [FILE]   (commands: encrypt, decrypt, "
    "key, fingerprint, help)\nRun 'linecipher-cli --help' for more.";

/// An error of the program on stderr (`text` UTF-8).
Status Fail(std::string_view text);

/// A wrong command line: the error, then the usage line.
Status UsageError(std::string_view text);

/// What was printed on standard output must have arrived: a full disk or a closed pipe is a
/// failure too.
Status Checked(Status status);

/// Out of memory, wherever it happened: one message, printed without taking memory.
Status OutOfMemory();
/// That message, as it is printed (before main too, where nothing else is ready).
inline constexpr const char* kOutOfMemory = "linecipher-cli: out of memory\n";

}  // namespace linecipher::cli
