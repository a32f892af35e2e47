/*
 * Writes a whole buffer through the WriteSome seam.
 */
#include "platform/native_file_access.hpp"

#include <cerrno>

namespace linecipher::platform {

void NativeFileAccess::WriteAll(NativeFile file, std::string_view data) {
  while (!data.empty()) {
    // Clearing errno first means only a failed write with EINTR retries; any other failure or a
    // zero-byte write throws.
    errno = 0;
    const std::ptrdiff_t wrote = WriteSome(file, data.data(), data.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw WriteError();
    data.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace linecipher::platform
