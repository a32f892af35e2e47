// Standard output, pipes and devices: written as the data comes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"

namespace linecipher::platform {

using namespace posix;

namespace {

// Standard output, a pipe or a device, written as the data comes.
class StreamOutput final : public OutputFile {
 public:
  // Only an owned descriptor goes into fd_; standard output is kept only as raw_, which every
  // write goes through, so the object never holds it.
  StreamOutput(NativeFileAccess& files, int fd, bool owned)
      : files_(files), fd_(owned ? fd : -1), raw_(fd) {}
  void Write(std::string_view data) override { files_.Calls().WriteAll(raw_, data); }
  // Nothing waits for a commit: each Write has already gone to the descriptor.
  void Commit() override {}
  // What was written is there for the reader at once.
  bool ShowsOnlyAtCommit() const override { return false; }

 private:
  NativeFileAccess& files_;
  Fd fd_;
  int raw_;
};

}  // namespace

std::unique_ptr<OutputFile> NativeFileAccess::StandardOutput(const std::string& shown_name,
                                                             const FileIdentity& input) {
  // A standard output that was closed is refused with EBADF before anything is written.
  if (StandardStreamWasClosed(STDOUT_FILENO)) {
    throw CreateError(shown_name, SystemErrorText(EBADF));
  }
  // A standard output that is the input file itself is refused.
  if (IdentityOfFd(STDOUT_FILENO).SameFileAs(input)) throw CreateError(shown_name, kSameFileReason);
  return std::make_unique<StreamOutput>(*this, STDOUT_FILENO, false);
}

bool NativeFileAccess::IsStream(const std::string& name) {
  struct stat st {};
  // Only pipes and character devices count; a name that cannot be looked up is not a stream.
  return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

std::unique_ptr<OutputFile> NativeFileAccess::OpenStreamOutput(const std::string& name,
                                                               const FileIdentity& input) {
  // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal.
  Fd fd(::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) throw CreateFailure(name);
  if (IdentityOfFd(fd.get()).SameFileAs(input))
    throw CreateError(FullPathText(name), kSameFileReason);
  // Release moves ownership out of fd, so the descriptor stays open for the StreamOutput, marked
  // as owned.
  return std::make_unique<StreamOutput>(*this, fd.Release(), true);
}

}  // namespace linecipher::platform
