#pragma once

// The old side of a save: the file that its new content replaces. Only the files in this
// folder include it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/file_access.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"

namespace linecipher::platform::posix {

// The output as it stands when a save starts, and until its new content takes its place.
//
// Where the output's name is a symbolic link, the replaced file is where the chain of links
// ends, so that the links stay; it may not exist yet (a dangling link names the file to
// create). Its folder is opened once, here, and every name of the save is taken in it: a folder
// renamed or replaced meanwhile gets the new content in the folder that was opened, never in
// another one. An existing output is held open and locked until the save ends, so that no
// other program of ours writes it meanwhile; what Commit replaces is read through it.
class ReplacedFile {
 public:
  // Resolves `name` and, where it leads to a file, opens and locks it; throws the create error
  // where the output cannot be replaced: the input itself, not a regular file, in use.
  ReplacedFile(NativeFileAccess& files, const std::string& name, const FileIdentity& input);

  int Folder() const { return folder_.get(); }
  // The replaced file's name in Folder().
  const std::string& Base() const { return base_; }
  // Its path as far as the links tell it, for the messages.
  const std::string& Path() const { return path_; }
  bool Exists() const { return exists_; }
  // The existing output, open and locked; -1 for a new one.
  int Open() const { return out_.get(); }
  // The existing output's status when it was opened.
  const struct stat& Status() const { return status_; }
  // The existing output's time of change.
  std::optional<std::int64_t> Time() const { return time_; }

  // Reads up to `size` bytes of the existing output from `offset`; 0 at its end or for a new
  // output. Throws the read error.
  std::size_t Read(std::uint64_t offset, char* data, std::size_t size) const;

  // Where the output did not exist when the save started: one that another program created
  // while this save worked (another save of it, most often) is replaced as an existing one is,
  // when it is a regular file, not the input, and nobody holds it, which the lock on it tells;
  // else the save is refused and the other's file stays. One that is gone again stays new.
  void TakeOverCreatedMeanwhile();

 private:
  void Refuse(int code) const;

  NativeFileAccess& files_;
  std::string name_;  // the output's name as given, for the messages
  FileIdentity input_;
  Fd folder_;         // the output's folder, in which every name is taken
  std::string base_;  // the replaced file's name in it
  std::string path_;  // the replaced file's path, where links lead elsewhere
  bool exists_ = false;
  Fd out_;  // the existing output, locked
  struct stat status_ {};
  std::optional<std::int64_t> time_;
};

}  // namespace linecipher::platform::posix
