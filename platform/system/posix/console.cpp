#include "platform/system/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linecipher::platform {

void UseUtf8Console() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string ChangeFolder(const std::string& folder) {
  return ::chdir(folder.c_str()) == 0 ? std::string() : std::string(std::strerror(errno));
}

}  // namespace linecipher::platform
