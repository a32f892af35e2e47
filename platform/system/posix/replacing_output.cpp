// The replacing output: where a save goes, and how its new content takes the old one's place.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"
#include "platform/system/posix/replaced_file.hpp"
#include "platform/system/posix/temp_file.hpp"
#include "platform/system/trash.hpp"

namespace linecipher::platform {

using namespace posix;

namespace {

// A save in two parts: the old side, the output as it stands (ReplacedFile), and the new side,
// the temporary that takes its place (TempFile), each of which cleans up after itself. Commit
// flushes the temporary, puts it in the output's place and flushes the folder. After the new
// content is in place, a failure (closing, flushing the folder) is told as such, never as a
// failed save. A save that does not reach its rename leaves nothing: an unnamed temporary goes
// by itself even when the program is killed, a named one left by a killed save goes with the
// next save.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(NativeFileAccess& files, const std::string& name, const FileIdentity& input)
      : files_(files),
        name_(name),
        old_(files, name, input),
        temp_(files.Calls(), old_.Folder(), TempNameFor(old_.Folder(), old_.Base()), name,
              old_.Path()) {
    // The name the replacement goes through must be free, or a leftover of the caller's.
    if (old_.Exists()) temp_.CheckLeftover();
    // A new output is created as a plain create would make it; an existing one's temporary
    // for the owner alone, until it has the output's permissions.
    temp_.Create(old_.Exists() ? 0600 : 0666 & input.permission_limit);
    if (old_.Exists()) temp_.KeepAttributesOf(old_.Status(), old_.Open(), input.permission_limit);
    IgnoreFileSizeSignal();
  }

  void Write(std::string_view data) override { temp_.Write(data); }

  std::optional<std::int64_t> ReplacedTime() const override { return old_.Time(); }

  std::size_t ReadReplaced(std::uint64_t offset, char* data, std::size_t size) override {
    return old_.Read(offset, data, size);
  }

  void KeepReplacedInTrash() override { trash_ = true; }

  std::optional<std::string> Trashed() const override {
    if (!trashed_) return std::nullopt;
    return trashed_->file;
  }

  void Commit() override {
    temp_.Flush();
    const Placed placed = PutInPlace();
    // The new content is the output now: what fails from here on is said as such, never as a
    // failed save. Both steps are tried; the first failure is told.
    // A new output, linked or (through a named temporary) renamed to its name.
    const bool created = placed == Placed::kLinkedAsNew || !old_.Exists();
    const int close_error = temp_.Close();
    // The new name must be on disk too before the save counts as done.
    if (files_.Calls().fsync(old_.Folder()) != 0) {
      throw ReplacedButError(NativeFileAccess::FullPathText(name_), created,
                             "the folder could not be flushed to disk",
                             NativeFileAccess::SystemErrorText(errno));
    }
    if (close_error != 0) {
      throw ReplacedButError(NativeFileAccess::FullPathText(name_), created,
                             "its new content could not be closed",
                             NativeFileAccess::SystemErrorText(close_error));
    }
  }

 private:
  enum class Placed { kLinkedAsNew, kRenamed };

  // Puts the flushed temporary in the output's place and says how. A new output takes the
  // unnamed temporary's link at once, unless another program created the output meanwhile;
  // anything else is renamed over the output through the temporary's name, closed first, so
  // that a failure to close it is still a failed save that leaves the old content.
  Placed PutInPlace() {
    if (!old_.Exists()) {
      if (!temp_.Named()) {
        if (temp_.LinkAs(old_.Base())) return Placed::kLinkedAsNew;
        if (errno != EEXIST) throw CreateFailure(name_);
      }
      old_.TakeOverCreatedMeanwhile();
    }
    if (!temp_.Named()) temp_.Name();
    if (const int code = temp_.Close(); code != 0) {
      throw WriteError(NativeFileAccess::SystemErrorText(code));
    }
    // The old content goes to the trash last, so that nothing else can fail between its link
    // there and the rename; when the rename fails, it is taken out again.
    const ReplacedContent old{old_.Folder(), old_.Base(), old_.Open(), old_.Path()};
    if (trash_ && old_.Open() >= 0) trashed_ = PutInTrash(old, files_.Calls());
    if (!temp_.RenameOver(old_.Base())) {
      const int code = errno;
      if (trashed_) TakeOutOfTrash(*trashed_, old);
      trashed_.reset();
      throw CreateFailure(name_, code);
    }
    if (trashed_) FinishTrash(*trashed_, old);
    return Placed::kRenamed;
  }

  NativeFileAccess& files_;
  std::string name_;
  ReplacedFile old_;  // outlives temp_, whose names are taken in its folder
  TempFile temp_;
  bool trash_ = false;  // the old content goes to the trash
  std::optional<TrashedFile> trashed_;
};

}  // namespace

std::unique_ptr<OutputFile> NativeFileAccess::CreateOutput(const std::string& name,
                                                           const FileIdentity& input) {
  return std::make_unique<ReplacingOutput>(*this, name, input);
}

}  // namespace linecipher::platform
