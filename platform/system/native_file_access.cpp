/*
 * Holds the one shared calls object that makes every call as it is, the loop that writes a whole
 * block, and the check that turns a test's injected error into a failed call.
 */
#include "platform/system/native_file_access.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace linecipher::platform {

SystemCalls& SystemCalls::Direct() {
  static SystemCalls calls;
  return calls;
}

void SystemCalls::WriteAll(NativeFile file, std::string_view data) {
  while (!data.empty()) {
    // Cleared so that an errno left by an earlier call is not read as an interrupted write.
    errno = 0;
    const std::ptrdiff_t wrote = WriteSome(file, data.data(), data.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0)
      throw WriteError(NativeFileAccess::SystemErrorText(NativeFileAccess::LastErrorCode()));
    // Without this, a device that takes nothing would make the loop spin forever.
    if (wrote == 0) throw WriteError("The device took no more data");
    data.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

bool SystemCalls::Fails(Call call) {
  const int code = InjectedError(call);
  if (code == 0) return false;
#ifdef _WIN32
  ::SetLastError(static_cast<DWORD>(code));
#else
  errno = code;
#endif
  return true;
}

}  // namespace linecipher::platform
