// Standard output, pipes and devices: written as the data comes.
#include <windows.h>

#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/win32/win32_files.hpp"

#include <memory>
#include <string>

namespace linecipher::platform {

using namespace win32;

namespace {

// Standard output, a pipe or a device, written as the data comes.
class StreamOutput final : public OutputFile {
 public:
  // Only an owned handle goes into handle_, which closes it when the output is destroyed; for
  // standard output handle_ stays invalid, so standard output is never closed here, while raw_ is
  // always what Write uses.
  StreamOutput(NativeFileAccess& files, HANDLE handle, bool owned)
      : files_(files), handle_(owned ? handle : INVALID_HANDLE_VALUE), raw_(handle) {}
  void Write(std::string_view data) override {
    files_.Calls().WriteAll(reinterpret_cast<SystemCalls::NativeFile>(raw_), data);
  }
  // Nothing to do: each Write has already reached the stream, which is also why ShowsOnlyAtCommit
  // gives false.
  void Commit() override {}
  bool ShowsOnlyAtCommit() const override { return false; }

 private:
  NativeFileAccess& files_;
  Handle handle_;
  HANDLE raw_;
};

}  // namespace

std::unique_ptr<OutputFile> NativeFileAccess::StandardOutput(const std::string& shown_name,
                                                             const FileIdentity& input) {
  if (StandardStreamWasClosed(1))
    throw CreateError(shown_name, SystemErrorText(ERROR_INVALID_HANDLE));
  // Identities compare volume serial and file index, so standard output redirected to the input
  // under another name or a hard link is still refused.
  if (IdentityOfHandle(::GetStdHandle(STD_OUTPUT_HANDLE)).SameFileAs(input)) {
    throw CreateError(shown_name, kSameFileReason);
  }
  return std::make_unique<StreamOutput>(*this, ::GetStdHandle(STD_OUTPUT_HANDLE), false);
}

bool NativeFileAccess::IsStream(const std::string& name) {
  // Opened with no access rights, only to ask its type; a name that cannot be opened gives false.
  Handle file(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  return file.valid() && !IsDiskFile(file.get());
}

std::unique_ptr<OutputFile> NativeFileAccess::OpenStreamOutput(const std::string& name,
                                                               const FileIdentity&) {
  // OPEN_EXISTING never creates a file, and a failure throws with the system's error text.
  HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw CreateFailure(name);
  // Owned, so the handle closes with this output.
  return std::make_unique<StreamOutput>(*this, file, true);
}

}  // namespace linecipher::platform
