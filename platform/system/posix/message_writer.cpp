// Messages on a POSIX system: the bytes as they are, whatever the stream is.
#include <unistd.h>

#include <cerrno>

#include "platform/system/console.hpp"

namespace linecipher::platform {

bool WriteMessage(int stream, std::string_view utf8) {
  while (!utf8.empty()) {
    const ssize_t written = ::write(stream, utf8.data(), utf8.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    utf8.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace linecipher::platform
