#pragma once

#include <string>

#include "platform/system/native_file_access.hpp"

namespace linecipher::platform {

/// Where a file put in the trash went: its place in the trash and the description beside it.
struct TrashedFile {
  std::string file;  ///< the trash's copy (a hard link to the same file)
  std::string info;  ///< its .trashinfo, which names the original path and the time
};

/// Puts the file `name` in the user's trash as freedesktop.org's trash standard has it,
/// so that a file manager can restore it: in $XDG_DATA_HOME/Trash (~/.local/share/Trash) when
/// the file is on the same file system, else in the .Trash-UID folder at the top of the file's
/// own file system. It goes there as a hard link, which costs no copy: the file itself stays
/// where it is, for the caller to replace it with an atomic rename, after which the trash holds
/// the only name of the old content. Throws platform::Error when it cannot be done; then
/// nothing is left in the trash. POSIX systems only.
TrashedFile LinkIntoTrash(const std::string& name);

/// The same for the file open as `fd`, which is `name` (the path the description gives): the
/// very file that is open goes to the trash, whatever its name stands for meanwhile. Each
/// system call that changes the trash is a SystemCalls::Call::kTrash of `calls`. The
/// description, the link and the trash's folders are on disk when it returns, so that a rename
/// that follows cannot reach the disk without them.
TrashedFile LinkIntoTrash(const std::string& name, int fd, SystemCalls& calls);

/// Takes out of the trash what LinkIntoTrash put there, when the replace that was to follow
/// failed: the file stays where it is.
void RemoveFromTrash(const TrashedFile& trashed);

}  // namespace linecipher::platform
