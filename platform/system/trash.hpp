#pragma once

#include <memory>
#include <string>

#include "platform/system/native_file_access.hpp"

namespace linecipher::platform {

/// The file that a save is about to replace, whose old content goes to the user's trash.
struct ReplacedContent {
  SystemCalls::NativeFile folder = -1;  ///< its folder, open (POSIX; unused on Windows)
  std::string base;                     ///< its name in that folder
  SystemCalls::NativeFile file = -1;    ///< the file itself, open and locked (POSIX)
  std::string path;                     ///< its full path, as the trash records and shows it
  std::string aside = {};  ///< where the replace keeps the old content until it ends (Windows)
};

/// The open folders of the trash that holds an entry, as each system keeps them.
struct TrashFolders;

/// Where the old content went: the trash's entry for it.
struct TrashedFile {
  /// How the old content got there.
  enum class How {
    kLinked,  ///< a second name of the same file, in a trash on its own file system
    kMoved,   ///< the file itself, renamed into the trash of its own file system (no links)
    kCopied,  ///< a flushed copy, in a trash on another file system
  };
  How how = How::kLinked;
  std::string file;    ///< the entry as the trash shows it: its path (POSIX), or the item's name
                       ///< in the Recycle Bin ("C:\Users\anna\1.txt.old")
  std::string info;    ///< its description (POSIX: the .trashinfo), empty where there is none
  std::string trash;   ///< the trash that holds it, as the messages name it
  std::string staged;  ///< the entry's first name, which the trash's readers do not list
  std::shared_ptr<TrashFolders> folders;  ///< where the entry is, open
  SystemCalls* calls = nullptr;           ///< the calls of its later steps (Windows)
};

/// Puts the old content of `old` in the user's own trash, as the save's last step before its
/// new content takes the file's name, so that nothing else can fail in between: on POSIX the
/// freedesktop.org trash (the home trash for a file on its file system, else the trash at the
/// top of the file's file system that is the user's own, else a copy in the home trash), on
/// Windows the Recycle Bin (of the file's volume, else of the user's profile volume, a copy).
/// The entry is on disk when it returns; until FinishTrash, it may be under names that a
/// trash's reader does not list (on Windows it waits beside the file under the name the Recycle
/// Bin shows: nothing goes there before the file is replaced). Throws platform::Error when it
/// cannot be done, of Kind::kNoTrash when no trash could take the old content (the message names
/// the trash that could not be used, and why); then nothing is left in any trash. On Windows it
/// first checks that the file can be replaced (its read-only attribute, other programs holding
/// it), and throws the create error the replace would give.
TrashedFile PutInTrash(const ReplacedContent& old, SystemCalls& calls);

/// After the new content took the file's name: gives the entry its final names, so that the
/// trash's readers list it. Failures are not reported: an entry that keeps its first names is
/// finished by the next PutInTrash into the same trash.
void FinishTrash(TrashedFile& trashed, const ReplacedContent& old);

/// When the new content could not take the file's name after all: takes the entry out of the
/// trash again, and a file moved there comes back under its name.
void TakeOutOfTrash(const TrashedFile& trashed, const ReplacedContent& old);

}  // namespace linecipher::platform
