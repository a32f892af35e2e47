#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/error.hpp"

namespace linecipher::platform {

/// Which file a name or an open file stands for (device and file number), so that an output
/// that is the input under another name can be refused.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  /// The permission bits that a new file made from this one may have at most: a regular input's
  /// own (on POSIX systems), so that text decrypted from a file only its owner may read is not
  /// saved for others to read; all where nothing limits them.
  std::uint32_t permission_limit = 0777;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  /// Both known, and the same file.
  bool SameFileAs(const FileIdentity& other) const {
    return known && other.known && device == other.device && number == other.number;
  }
};

/// A file open for reading from its first byte to its last. Other processes may read it
/// meanwhile; those that honour the locks taken on it cannot write it, for as long as the object
/// lives. A file that changes all the same is refused when the change is seen: at the end of
/// the file and when it is rewound.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// Reads up to `size` bytes into `data` with one call of the system; gives the number read,
  /// 0 at the end. Throws the read error when the system fails, and the open error "Changed
  /// while it was read" at the end when the file is not what it was when it was opened.
  virtual std::size_t Read(char* data, std::size_t size) = 0;
  /// Goes back to the first byte. Throws the read error where the input cannot be read again,
  /// and the open error where it has changed since it was opened.
  virtual void Rewind() = 0;
  /// The size the file had when it was opened, or 0 where it has none (a pipe).
  virtual std::uint64_t SizeHint() const = 0;
  virtual FileIdentity Identity() const = 0;
  /// The time of the file's last change when it was opened, in nanoseconds since 1970; none
  /// where it has none (a pipe, standard input).
  virtual std::optional<std::int64_t> ModifiedTime() const { return std::nullopt; }
};

/// The new content of a file, written block by block. The file keeps its old content until
/// Commit, and keeps it for good when the object is destroyed without Commit: whatever was
/// written is then thrown away.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Appends `data`. Throws the write error.
  virtual void Write(std::string_view data) = 0;
  /// Makes what was written the whole content of the file, complete on disk. Throws the write
  /// error or the create error while the file keeps its old content; once the new content has
  /// taken its place, a failure is the error of the kind kReplacedUnflushed.
  virtual void Commit() = 0;
  /// Whether nobody sees what was written before Commit; not so for a stream (standard output,
  /// a pipe, a device), which is written straight through.
  virtual bool ShowsOnlyAtCommit() const { return true; }

  /// Where Commit replaces an existing file: the time of its last change, in nanoseconds since
  /// 1970. None for a new file and a stream.
  virtual std::optional<std::int64_t> ReplacedTime() const { return std::nullopt; }
  /// Reads up to `size` bytes of the content that Commit replaces, from `offset`; gives the
  /// number read, 0 at its end. Throws the read error.
  virtual std::size_t ReadReplaced(std::uint64_t /*offset*/, char* /*data*/, std::size_t /*size*/) {
    return 0;
  }
  /// Has Commit put the content it replaces in the system's trash (the freedesktop.org trash,
  /// the Recycle Bin), recoverable, right before the new content takes its place. A failure to
  /// do so is an error that replaces nothing and leaves nothing in the trash.
  virtual void KeepReplacedInTrash() {}
  /// After Commit: where the replaced content went in the trash (the trash's copy; on Windows
  /// the item as the Recycle Bin shows it, its original folder and name); none when it went to
  /// no trash.
  virtual std::optional<std::string> Trashed() const { return std::nullopt; }
};

/// The operating system's side of loading and saving a text file.
class FileAccess {
 public:
  virtual ~FileAccess() = default;

  /// Opens the file `name` for reading. Throws Error "Cannot open file "<full path>". <system
  /// text>" when it cannot be opened.
  virtual std::unique_ptr<InputFile> OpenInput(const std::string& name) = 0;

  /// Starts the new content of the file `name`, which no other process may hold open
  /// meanwhile. A new file gets no more permissions than `input` allows. Throws Error "Cannot
  /// create file "<full path>". <system text>" when the file cannot be created or replaced there,
  /// or when it is the file `input` (an output written over the input it is made from would destroy
  /// it); nothing is written then.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& name,
                                                   const FileIdentity& input = {}) = 0;

  /// All bytes of the file `name`, read as OpenInput does.
  std::string ReadAll(const std::string& name);

  /// Makes `data` the whole content of the file `name`: the old content stays until the new
  /// one is complete on disk, so a failure never leaves a half-written file.
  void Replace(const std::string& name, std::string_view data);
};

/// The file access of this operating system.
FileAccess& SystemFiles();

/// The system's description of an error, without trailing spaces, control characters and
/// periods.
std::string CleanSystemText(std::string text);

// The errors below name their file by its full path as NativeFileAccess::FullPathText gives it,
// so that the command line shows it exactly; a std::string stands for code page 1251 text.

/// "Cannot open file "<full_path>". <reason>".
Error OpenError(const MessageText& full_path, const MessageText& reason);

/// "Cannot read file "<full_path>". <reason>": a file that was opened fails when it is read.
Error ReadError(const MessageText& full_path, const MessageText& reason);

/// "Cannot create file "<full_path>". <reason>".
Error CreateError(const MessageText& full_path, const MessageText& reason);

/// ""<full_path>" was replaced, but <what_failed>: <reason>" ("was created" for a new
/// output), of the kind kReplacedUnflushed: the new content is in place.
Error ReplacedButError(const MessageText& full_path, bool created, const std::string& what_failed,
                       const MessageText& reason);

/// "Stream write error", with the system's reason as its detail.
Error WriteError(const std::string& reason = {});

}  // namespace linecipher::platform
