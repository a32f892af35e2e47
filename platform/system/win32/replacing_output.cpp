// The save: a hidden temporary beside the output, put in its place by ReplaceFile.
#include <windows.h>

#include "platform/system/native_file_access.hpp"
#include "platform/system/trash.hpp"
#include "platform/system/win32/win32_files.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace linecipher::platform {

using namespace win32;

namespace {

// A hidden name beside the output `base`, fixed for it and for `suffix`: the next save finds
// and reuses what a killed save left there. A short name made from a hash of the output's
// stands for one that would pass the longest name.
std::string HiddenNameFor(const std::string& base, const char* suffix) {
  std::string name = "." + base + suffix;
  if (name.size() <= MAX_PATH - 12 && name.size() <= 255) return name;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char hex[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = "0123456789abcdef"[hash & 15];
  hex[16] = '\0';
  return std::string(".lc") + hex + suffix;
}

// The new content goes to a temporary file in the output's folder under a hidden name fixed
// for the output, shared with nobody while it is written; Commit flushes it and puts it in the
// output's place with ReplaceFile, which keeps the output's attributes and security, the old
// content passing through a hidden backup name until the new one is in place. A save killed
// meanwhile leaves only these hidden names, which the next save of the output takes over and
// removes. Until then an existing output is held open and shared with nobody.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(NativeFileAccess& files, const std::string& name) : files_(files), name_(name) {
    // An existing output is checked as a plain create would: writable, and shared with nobody.
    // A missing one is not created before the new content is complete.
    out_.Reset(files.Calls().CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out_.valid() && ::GetLastError() != ERROR_FILE_NOT_FOUND) throw CreateFailure(name);
    if (out_.valid() && !IsDiskFile(out_.get())) {
      throw CreateError(NativeFileAccess::FullPath(name), NativeFileAccess::kNotRegularReason);
    }
    target_ = NativeFileAccess::FullPath(name);
    if (out_.valid()) attributes_ = ::GetFileAttributesA(target_.c_str());
    const std::string folder = FolderOf(target_) + "\\";
    const std::string base = BaseNameOf(target_);
    kept_ = folder + base + ".lcnew";
    backup_ = folder + HiddenNameFor(base, ".lcold");
    // A backup that a save killed after ReplaceFile left behind, while the output is in place.
    if (out_.valid()) ::DeleteFileA(backup_.c_str());

    // Taken over, when a killed save left it: CREATE_ALWAYS empties it.
    const std::string temp_path = folder + HiddenNameFor(base, ".lcnew");
    temp_.Reset(
        files.Calls().CreateFileA(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!temp_.valid()) throw CreateFailure(name);
    temp_path_.path = temp_path;
  }

  void Write(std::string_view data) override {
    files_.Calls().WriteAll(reinterpret_cast<SystemCalls::NativeFile>(temp_.get()), data);
  }

  std::optional<std::int64_t> ReplacedTime() const override {
    FILETIME written{};
    if (!out_.valid() || !::GetFileTime(out_.get(), nullptr, nullptr, &written)) {
      return std::nullopt;
    }
    return UnixNanoseconds(written);
  }

  std::size_t ReadReplaced(std::uint64_t offset, char* data, std::size_t size) override {
    if (!out_.valid()) return 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(out_.get(), data, want, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
      throw ReadFailure(name_);
    }
    return got;
  }

  void KeepReplacedInTrash() override { trash_ = true; }

  std::optional<std::string> Trashed() const override {
    if (!trashed_) return std::nullopt;
    return trashed_->file;
  }

  void Commit() override {
    if (!files_.Calls().FlushFileBuffers(temp_.get()) || !temp_.Close()) {
      throw WriteError(NativeFileAccess::SystemErrorText(NativeFileAccess::LastErrorCode()));
    }
    // The output must be closed to be replaced.
    const bool existed = out_.valid();
    out_.Close();

    const std::string& temp = temp_path_.path;
    // The old content waits beside the output for the Recycle Bin, which takes it once the new
    // content is in place; a failure before replaces nothing, and takes it away again.
    const ReplacedContent old{-1, BaseNameOf(target_), -1, target_, backup_};
    if (existed && trash_) trashed_ = PutInTrash(old, files_.Calls());
    const auto failed = [&](DWORD code) {
      if (trashed_) TakeOutOfTrash(*trashed_, old);
      trashed_.reset();
      ::SetLastError(code);
      return CreateFailure(name_);
    };
    if (existed) {
      const bool replaced =
          files_.Calls().ReplaceFileA(target_.c_str(), temp.c_str(), backup_.c_str(),
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      if (replaced) {
        if (trashed_) FinishTrash(*trashed_, old);
        ::DeleteFileA(backup_.c_str());
        // The output's own attributes, where ReplaceFile gave it the temporary's.
        if (attributes_ != INVALID_FILE_ATTRIBUTES) {
          ::SetFileAttributesA(target_.c_str(), attributes_);
        }
        temp_path_.path.clear();
        return;
      }
      const DWORD code = ::GetLastError();
      // The old content may be under the backup name now: it goes back to the output's name.
      if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
          ::GetFileAttributesA(target_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!::MoveFileExA(backup_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
          KeepTemp();  // both contents stay, under the hidden names
        }
        throw failed(code);
      }
      // Anything else leaves the output as it was, or gone (another program removed it):
      // then the new content takes its name as for a new output.
      if (::GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES) throw failed(code);
    }
    if (!files_.Calls().MoveFileExA(temp.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD code = ::GetLastError();
      // With the output gone, the temporary is the last copy of anything: it stays.
      if (existed) KeepTemp();
      throw failed(code);
    }
    // The new file shows, as a plain create would make it: hidden was only the temporary.
    ::SetFileAttributesA(target_.c_str(), ::GetFileAttributesA(target_.c_str()) &
                                              ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    temp_path_.path.clear();
    if (trashed_) FinishTrash(*trashed_, old);
  }

 private:
  // The new content, which is now the only copy of anything, under a name the user sees
  // beside the output's (or, where that too fails, the temporary's own, no longer hidden).
  void KeepTemp() {
    const std::string& temp = temp_path_.path;
    if (!::MoveFileExA(temp.c_str(), kept_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      ::SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
      ::SetFileAttributesA(kept_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    temp_path_.path.clear();
  }

  // Deletes a file that a failed save leaves behind.
  struct RemovedFile {
    std::string path;
    ~RemovedFile() {
      if (!path.empty()) ::DeleteFileA(path.c_str());
    }
  };

  NativeFileAccess& files_;
  std::string name_;
  Handle out_;  // the existing output, shared with nobody
  std::string target_;
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;  // the existing output's
  bool trash_ = false;                          // the old content goes to the Recycle Bin
  std::optional<TrashedFile> trashed_;
  std::string backup_;
  std::string kept_;  // where the new content stays when it is the last copy
  RemovedFile temp_path_;
  Handle temp_;  // closed first, then the temporary goes
};

}  // namespace

std::unique_ptr<OutputFile> NativeFileAccess::CreateOutput(const std::string& name,
                                                           const FileIdentity& input) {
  if (IdentityOfName(name).SameFileAs(input)) throw CreateError(FullPath(name), kSameFileReason);
  return std::make_unique<ReplacingOutput>(*this, name);
}

}  // namespace linecipher::platform
