#pragma once

// The new side of a save: the temporary file that holds its new content. Only the files in
// this folder include it.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/flush_behind.hpp"
#include "platform/system/posix/posix_files.hpp"

namespace linecipher::platform::posix {

// The new content of an output, written to a temporary file in the output's folder.
//
// The temporary goes through these states, each field as it stands in it:
//
//   state              fd_    named_  guard_  on disk
//   -----------------  -----  ------  ------  --------------------------------------------
//   not created        -1     false   none    nothing of this save
//   unnamed            open   false   none    a file without a name (O_TMPFILE), gone with
//                                             its descriptor, even when the program is killed
//   named              open   true    armed   the file under name_ beside the output, locked
//   named, closed      -1     true    armed   the same, closed on its way to the rename
//   linked as output   open   false   none    the output itself, under the output's name
//                      or -1
//   renamed over it    -1     false   none    the output itself
//
//   not created --Create()--> unnamed, or named where the file system has no unnamed files
//   unnamed --LinkAs(base)--> linked as output                  (a new output)
//   unnamed --Name()--------> named      (one that a killed save left there removed first)
//   named --Close()---------> named, closed --RenameOver(base)--> renamed over it
//   named or named, closed --(destroyed, or an exception)--> removed
//
// Whatever the state, name_ is the temporary's name in folder_ (fixed for the output, so that
// the next save finds one that a killed save left), folder_ belongs to the ReplacedFile that
// outlives this object, written_ counts the writes and flush_behind_ flushes them. Only a
// named temporary can outlive a killed save, under its fixed name, for the next save to remove;
// the guard removes it on SIGINT, SIGTERM and SIGHUP, and the destructor in every other case,
// also when a constructor that holds this object throws after it was named.
class TempFile {
 public:
  // The temporary `name` in `folder`, not created yet, of the save of `output` (the name its
  // messages give), which replaces the file at `replaced` (its path as the links tell it).
  TempFile(SystemCalls& calls, int folder, std::string name, std::string output,
           const std::string& replaced);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Refuses the save where the temporary's name is taken by anything but a leftover of the
  // caller's: said before any work, not at the rename.
  void CheckLeftover() const;

  // Creates the temporary with `mode`: unnamed where the file system has unnamed files, else
  // under its name.
  void Create(mode_t mode);

  // Gives the temporary the owner, the group, the permissions and the extended attributes of
  // the replaced output `st`, open as `old`; a file of another user's that becomes the
  // caller's gets no more than `permission_limit` and the caller's own create allow.
  void KeepAttributesOf(const struct stat& st, int old, mode_t permission_limit);

  void Write(std::string_view data);

  // Flushes the content to disk. Throws the write error.
  void Flush();

  bool Named() const { return named_; }

  // Links the unnamed temporary as `base` in the folder; false with errno set when it cannot.
  bool LinkAs(const std::string& base) { return Link(base); }

  // Gives the unnamed temporary its name, removing one that a killed save left there first.
  void Name();

  // Closes the temporary; gives 0, or the error code of the failed close. Closed either way.
  int Close();

  // Renames the named temporary over `base`; false with errno set when it cannot.
  bool RenameOver(const std::string& base);

 private:
  void CreateNamed(mode_t mode);
  bool Link(const std::string& name);
  MessageText ShownTemp() const { return NativeFileAccess::FullPathText(shown_); }
  bool CopyOwner(const struct stat& st);
  void CopyAttributes(int old, bool owner_kept);

  SystemCalls& calls_;
  int folder_;          // the output's folder
  std::string name_;    // the temporary's name in it
  std::string output_;  // the output's name, for the messages
  std::string shown_;   // the temporary's path, beside the replaced file, for the messages
  Fd fd_;
  bool named_ = false;  // the temporary is under name_
  std::unique_ptr<SignalGuard> guard_;
  std::uint64_t written_ = 0;
  FlushBehind flush_behind_;  // stopped before fd_ is closed
};

}  // namespace linecipher::platform::posix
