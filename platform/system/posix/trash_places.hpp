#pragma once

// The trashes a file's old content may go to, chosen, opened and checked: only the files of the
// trash in this folder include it.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"
#include "platform/system/trash.hpp"

namespace linecipher::platform {

// The open folders of a trash: files/, info/, and the description of the entry staged in it.
struct TrashFolders {
  posix::Fd files;
  posix::Fd info;
  posix::Fd staged_info;  // the entry's description while it is staged, locked: the entry is in use
};

namespace posix::trash {

// A trash that was tried and could not be used, and why: the messages name it.
struct Refusal {
  std::string folder;
  MessageText reason;
};

// A trash chosen for the entry: its folders, open, and how its description names the file.
struct Place {
  std::string folder;  // Trash, .Trash/UID or .Trash-UID
  std::shared_ptr<TrashFolders> open = std::make_shared<TrashFolders>();
  std::string top;    // the top folder that Path= is relative to; empty where it is absolute
  bool copy = false;  // on another file system than the file: a copy goes there
};

// `name` made absolute against the current folder.
std::string Absolute(const std::string& name);

// Fails `call` through `calls`, with its error code in errno, when the test asks.
bool Injected(SystemCalls& calls, SystemCalls::Call call);

// Flushes the open file or folder `fd` to disk, as a trash step that a test can fail.
bool Flush(SystemCalls& calls, int fd);

// The folder that holds the user's data (XDG_DATA_HOME, else ~/.local/share), or empty.
std::string DataFolder();

// The device of `path`, or of its nearest folder that exists.
std::optional<dev_t> NearestDevice(std::string path);

// The home trash under `data`, made with the folders above it that are missing (for the owner
// alone); false with the reason where it cannot be used.
bool OpenHomeTrash(SystemCalls& calls, const std::string& data, Place& place, MessageText& why);

// The top folder of the file system that holds `path`: the last folder up the tree on its device.
std::string TopOf(std::string path, dev_t device);

// The user's own trash at the top folder `top` of the file system `device`, as the trash rules
// choose it; false where there is none, each trash tried in `refused` with the reason.
bool OpenTopTrash(SystemCalls& calls, const std::string& top, dev_t device, Place& place,
                  std::vector<Refusal>& refused);

}  // namespace posix::trash
}  // namespace linecipher::platform
