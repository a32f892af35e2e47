#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace linecipher::testing_support {

/// Runs `check` as a user without privileges: permission checks do not bind root, so as root
/// it runs in a child that has given root up (user and group 65534). Gives what it gave.
inline bool RunUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace linecipher::testing_support
