/*
 * On POSIX, reopens on /dev/null any of descriptors 0 to 2 that start closed and remembers which
 * ones were closed; the console settings do nothing here.
 */
#include "platform/system/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <cstring>

namespace linecipher::platform {

namespace {
std::atomic<bool> g_closed[3];
}  // namespace

void MakeStandardStreamsValid() {
  for (int fd = 0; fd < 3; ++fd) {
    // Only a descriptor that is closed (EBADF) is reopened; any other failure leaves it as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    const int null = ::open("/dev/null", O_RDWR);
    if (null != fd && null >= 0) {
      ::dup2(null, fd);
      ::close(null);
    }
    // Marked closed even when /dev/null could not be opened.
    g_closed[fd] = true;
  }
}

bool StandardStreamWasClosed(int stream) { return stream >= 0 && stream < 3 && g_closed[stream]; }

void UseUtf8Console() {}

void RestoreConsole() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string ChangeFolder(const std::string& folder) {
  // Empty on success; otherwise the system's text for the error.
  return ::chdir(folder.c_str()) == 0 ? std::string() : std::string(std::strerror(errno));
}

}  // namespace linecipher::platform
