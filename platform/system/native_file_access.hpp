#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/file_access.hpp"

namespace linecipher::platform {

/// The system calls that loading and saving make, in one object that tests replace to make any
/// of them fail: the program itself uses Direct(), which makes every call as it is. Each call
/// is offered under the system's own name and with its arguments, and the file access makes it
/// through this object; it fails, with errno (or the Windows error code) set, when the test's
/// InjectedError asks for it, and a test may also put a call of its own in its place.
class SystemCalls {
 public:
  /// An open file: a file descriptor, or a Windows handle.
  using NativeFile = std::intptr_t;

  /// The kinds of the calls, each of which a test can make fail, counting the calls of that
  /// kind. The calls of a load and a save on their files whose failure they tell or act on are
  /// made through here; the others (a hint to the system, closing what is given up, removing a
  /// temporary on the way out) are made as they are.
  enum class Call {
    kOpen,         ///< open, openat; CreateFileA: an input, an output, its folder, a temporary
    kRead,         ///< ReadSome: a block of the input
    kWrite,        ///< WriteSome: a block of the output
    kSeek,         ///< lseek; SetFilePointerEx: back to the input's first byte
    kLock,         ///< flock: the input, the output, a temporary
    kChmod,        ///< fchmod: the output's permissions for the temporary
    kChown,        ///< fchown: the output's owner and group for the temporary
    kXattr,        ///< fsetxattr: an extended attribute for the temporary
    kWriteBack,    ///< fdatasync: the temporary flushed to disk behind its writes
    kSync,         ///< fsync: the temporary, then the folder after the rename; FlushFileBuffers
    kLink,         ///< linkat: the unnamed temporary's name; MoveFileExA: a new output's
    kRename,       ///< renameat; ReplaceFileA: the temporary in the output's place
    kClose,        ///< close: the temporary, before its rename or after its link
    kRemove,       ///< unlinkat: the temporary that a killed save left
    kTrashFolder,  ///< opening or making a folder of the trash
    kTrashInfo,    ///< writing the description of what goes to the trash
    kTrashLink,    ///< putting the replaced content in the trash: a link, a move or a copy
    kTrashFlush,   ///< flushing the trash's entry and folders to disk
  };

  virtual ~SystemCalls() = default;

  /// The calls as the system makes them.
  static SystemCalls& Direct();

  /// Whether `call` is to fail now; then errno (or the Windows error code) is set.
  bool Fails(Call call);

  /// Writes all of `data` to `file` through WriteSome, retrying when a write is interrupted or
  /// takes only part of the data. Throws the write error.
  void WriteAll(NativeFile file, std::string_view data);

  /// Writes up to `size` bytes to `file` and gives the number written, or -1 with the system's
  /// error code set.
  virtual std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size);

  /// Reads up to `size` bytes of `file` and gives the number read, 0 at the end, or -1 with
  /// the system's error code set.
  virtual std::ptrdiff_t ReadSome(NativeFile file, char* data, std::size_t size);

#ifdef _WIN32
  // The Windows calls, with the types that windows.h gives them (HANDLE, BOOL, DWORD; a
  // LARGE_INTEGER as its 64-bit value).
  virtual void* CreateFileA(const char* name, unsigned long access, unsigned long share,
                            void* security, unsigned long disposition, unsigned long flags,
                            void* model);
  virtual int SetFilePointerEx(void* file, std::int64_t to, std::int64_t* at, unsigned long method);
  virtual int FlushFileBuffers(void* file);
  virtual int MoveFileExA(const char* from, const char* to, unsigned long flags);
  virtual int ReplaceFileA(const char* replaced, const char* replacement, const char* backup,
                           unsigned long flags, void* exclude, void* reserved);
#else
  // The POSIX calls, with the types that the system's headers give them on Linux (mode_t,
  // uid_t, gid_t as unsigned, off_t as a 64-bit integer).
  virtual int open(const char* path, int flags);
  virtual int openat(int folder, const char* path, int flags, unsigned mode = 0);
  virtual std::int64_t lseek(int fd, std::int64_t offset, int whence);
  virtual int flock(int fd, int operation);
  virtual int fchmod(int fd, unsigned mode);
  virtual int fchown(int fd, unsigned owner, unsigned group);
  virtual int fsync(int fd);
  virtual int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags);
  virtual int renameat(int from_folder, const char* from, int to_folder, const char* to);
  virtual int close(int fd);
  virtual int unlinkat(int folder, const char* name, int flags);
#ifdef __linux__
  virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
  virtual int fdatasync(int fd);
#endif
#endif

  /// How many bytes of a save's new content may wait in the system's cache for the disk (on
  /// Linux). A quarter of that not yet on disk starts a flush behind the writes, after which the
  /// cache drops what the disk took; past twice that, the save waits for the flush. So a huge
  /// output goes to the disk as it is made, through the same memory, and the final flush finds
  /// little left.
  virtual std::uint64_t WriteBehindBytes() const { return std::uint64_t{32} << 20; }

 protected:
  /// The error code with which `call` is to fail, or 0 for none.
  virtual int InjectedError(Call /*call*/) { return 0; }
};

/// The file access of the operating system the program runs on.
///
/// An input must be a regular file; it is read while other processes may read it but not write
/// it (on POSIX systems through non-blocking advisory locks, flock and open-file-description
/// locks both). An output must be a regular file or missing; an existing one is shared with
/// nobody until it is replaced. Its new content goes to a temporary file in the output's folder
/// (on Linux an unnamed one; elsewhere one under a hidden name fixed for the output, which the
/// next save removes when a killed save left it), which gets the output's permissions, owner
/// and extended attributes (a new output what a plain create gives) and is flushed to disk. A
/// missing output is then linked to its name; an existing one is replaced in one rename,
/// through a fixed name beside it on Linux, which a save killed just before the rename leaves
/// for the next save to remove. The folder is flushed after it. On POSIX systems the output's
/// folder is opened once, at the start, and every name is taken in it; a symbolic link stays
/// and its target is replaced, where the kernel's rules let the caller follow it.
class NativeFileAccess : public FileAccess {
 public:
  /// The file access that makes its reads, writes and other calls through `calls`: the
  /// system's own, or a test's that makes them fail.
  explicit NativeFileAccess(SystemCalls& calls = SystemCalls::Direct()) : calls_(calls) {}

  std::unique_ptr<InputFile> OpenInput(const std::string& name) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& name,
                                           const FileIdentity& input = {}) override;

  /// The process's standard input, read as it comes; it cannot be rewound.
  std::unique_ptr<InputFile> StandardInput();
  /// The process's standard output, written straight through: a failure leaves what was
  /// written so far. Refused, with the create error for `shown_name`, when it is the file
  /// `input`.
  std::unique_ptr<OutputFile> StandardOutput(const std::string& shown_name,
                                             const FileIdentity& input = {});

  /// Whether `name` is a pipe or a device (a character device on POSIX systems), which can be
  /// read or written only as a stream.
  static bool IsStream(const std::string& name);
  /// The pipe or device `name`, read as it comes.
  std::unique_ptr<InputFile> OpenStreamInput(const std::string& name);
  /// The pipe or device `name`, written straight through.
  std::unique_ptr<OutputFile> OpenStreamOutput(const std::string& name,
                                               const FileIdentity& input = {});

  /// `name` resolved against the current folder, as messages show it: in both the forms of a
  /// MessageText, the name as it came (the file system's bytes, or the ANSI code page's on
  /// Windows) shown by each as near as it can.
  static MessageText FullPathText(const std::string& name);
  /// The same as a box shows it (code page 1251).
  static std::string FullPath(const std::string& name) { return FullPathText(name).Box(); }

  /// The system's description of the error code `code` (errno, or a Windows error code), as
  /// the messages show it.
  static std::string SystemErrorText(int code);
  /// The error code of the last failed system call of this thread.
  static int LastErrorCode();

  /// The reason given when an output is the input file under another name.
  static constexpr const char* kSameFileReason = "It is the input file itself";
  /// The reason given when an input was written by another program while it was read, which
  /// the locks cannot prevent: its size or its times of change are not what they were, or it
  /// ended before its size.
  static constexpr const char* kChangedReason = "Changed while it was read";
  /// The reason given when another program holds the file locked.
  static constexpr const char* kInUseReason = "Another program is using the file";
  /// The reason given for a special file (a device, a pipe, a socket) under a file's name.
  static constexpr const char* kNotRegularReason = "Not a regular file";

  /// The system calls this file access makes through.
  SystemCalls& Calls() const { return calls_; }

 private:
  SystemCalls& calls_;
};

}  // namespace linecipher::platform
