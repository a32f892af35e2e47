/*
 * Maps the program's statuses to exit codes and writes its messages to stderr, each beginning with
 * the program's name.
 */
#include "cli/status.hpp"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/system/console.hpp"

namespace linecipher::cli {

int ExitCode(Status status) {
  switch (status) {
    case Status::kDone:
      return 0;
    case Status::kFailed:
      return 1;
    case Status::kUsage:
      return 2;
    case Status::kReplacedUnflushed:
      return 3;
  }
  return 1;
}

Status Fail(std::string_view text) {
  // Flushing cerr first puts any text it buffered ahead of this message.
  std::cerr.flush();
  platform::WriteMessage(2, std::string(kProgram) + std::string(text) + '\n');
  return Status::kFailed;
}

Status UsageError(std::string_view text) {
  std::cerr.flush();
  platform::WriteMessage(
      2, std::string(kProgram) + std::string(text) + '\n' + std::string(kUsage) + '\n');
  return Status::kUsage;
}

Status Checked(Status status) {
  // Only flushing reveals a failed write, such as a full disk or a closed pipe, so even a done
  // status becomes a failure.
  std::cout.flush();
  if (!std::cout) return Fail("cannot write to standard output");
  return status;
}

Status OutOfMemory() {
  std::cout.flush();
  std::cerr.flush();
  // Writes a fixed literal with fputs, building no string.
  std::fputs(kOutOfMemory, stderr);
  std::fflush(stderr);
  return Status::kFailed;
}

}  // namespace linecipher::cli
