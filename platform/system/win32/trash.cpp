// The Recycle Bin: the old content of an output waits beside it, under the name the Recycle Bin
// shows and restores ("1.txt.old"), while the output is replaced, and goes to the Recycle Bin
// once the new content has taken its place; should the replace fail, it is removed again, and
// nothing went to the Recycle Bin. A volume without one has its old content copied to the
// user's profile volume, whose Recycle Bin takes it.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/trash.hpp"
#include "platform/system/win32/win32_files.hpp"

namespace linecipher::platform {

using namespace win32;

namespace {

using Call = SystemCalls::Call;

// The folder on the user's profile volume that holds the copies of old content from volumes
// without a Recycle Bin until that of the profile volume takes them.
constexpr const char kCopiesFolder[] = "linecipher\\Old files";

std::string ErrorText(DWORD code) {
  return NativeFileAccess::SystemErrorText(static_cast<int>(code));
}

Error RecycleError(const std::string& path, DWORD code) {
  return Error(MessageText("Cannot put file \"") + NativeFileAccess::FullPathText(path) +
               "\" in the Recycle Bin. " + ErrorText(code));
}

// The root of the volume that holds `path` ("C:\", "\\server\share\").
std::string VolumeOf(const std::string& path) {
  char root[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameA(path.c_str(), root, sizeof root)) return {};
  return root;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A place that was tried and could not be used, and why: the messages name it.
struct Refusal {
  std::string place;
  MessageText reason;
};

// Whether the volume `root` has a Recycle Bin, with its items now in `bin`; else why not.
bool HasRecycleBin(SystemCalls& calls, const std::string& root, SHQUERYRBINFO& bin,
                   MessageText& why) {
  bin = {};
  bin.cbSize = sizeof bin;
  if (calls.Fails(Call::kTrashFolder)) {
    why = ErrorText(::GetLastError());
    return false;
  }
  if (root.empty() || FAILED(::SHQueryRecycleBinA(root.c_str(), &bin))) {
    why = "it has no Recycle Bin";
    return false;
  }
  return true;
}

// The folder for copies on the profile volume, made when missing; empty, with the reason, when
// it cannot be had.
std::string CopiesFolder(SystemCalls& calls, MessageText& why, std::string& shown) {
  char local[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0,
                                local))) {
    shown = "%LOCALAPPDATA%";
    why = "the folder of the user's program data is unknown";
    return {};
  }
  std::string folder = local;
  shown = folder + "\\" + kCopiesFolder;
  SHQUERYRBINFO bin{};
  if (!HasRecycleBin(calls, VolumeOf(folder), bin, why)) {
    shown = VolumeOf(folder);
    return {};
  }
  for (const char* part : {"linecipher", "Old files"}) {
    folder += std::string("\\") + part;
    if (calls.Fails(Call::kTrashFolder) || (!::CreateDirectoryA(folder.c_str(), nullptr) &&
                                            ::GetLastError() != ERROR_ALREADY_EXISTS)) {
      why = MessageText("it cannot be made: ") + ErrorText(::GetLastError());
      return {};
    }
  }
  return folder;
}

// Flushes the file `path` to disk: its content and its names.
bool Flush(SystemCalls& calls, const std::string& path) {
  if (calls.Fails(Call::kTrashFlush)) return false;
  Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() && ::FlushFileBuffers(file.get());
}

// A copy of the file `from` as the new file `to`, with its time of change.
bool CopyOf(SystemCalls& calls, const std::string& from, const std::string& to) {
  Handle in(::CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return false;
  Handle out(::CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) return false;
  bool done = true;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      done = false;
      break;
    }
    if (got == 0) break;
    try {
      calls.WriteAll(reinterpret_cast<SystemCalls::NativeFile>(out.get()),
                     std::string_view(buffer.data(), got));
    } catch (const Error&) {
      done = false;
      break;
    }
  }
  FILETIME written{};
  if (done && ::GetFileTime(in.get(), nullptr, nullptr, &written)) {
    ::SetFileTime(out.get(), nullptr, nullptr, &written);
  }
  const DWORD code = ::GetLastError();
  out.Close();
  if (!done) {
    ::DeleteFileA(to.c_str());
    ::SetLastError(code != 0 ? code : ERROR_WRITE_FAULT);
  }
  return done;
}

// Puts the old content of `path` under the new name `name`: a second name of the same file where
// `link` allows it and the volume has them, else a copy. Gives the system's error code on
// failure, ERROR_FILE_EXISTS when the name is taken.
DWORD Stage(SystemCalls& calls, const std::string& path, const std::string& name, bool link,
            TrashedFile::How& how) {
  if (calls.Fails(Call::kTrashLink)) return ::GetLastError();
  how = TrashedFile::How::kLinked;
  if (link && ::CreateHardLinkA(name.c_str(), path.c_str(), nullptr)) return 0;
  DWORD code = ::GetLastError();
  if (link && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) return ERROR_FILE_EXISTS;
  how = TrashedFile::How::kCopied;
  if (CopyOf(calls, path, name)) return 0;
  code = ::GetLastError();
  return code == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : code;
}

// Sends the file `name` to the Recycle Bin: whether the Recycle Bin took it. Where the shell
// cannot recycle it after all (a file too large for the Recycle Bin, one that deletes for
// good), it deletes it instead: the Recycle Bin took it only when it holds one item more.
bool Recycle(SystemCalls& calls, const std::string& name) {
  const std::string volume = VolumeOf(name);
  SHQUERYRBINFO before{};
  before.cbSize = sizeof before;
  if (volume.empty() || FAILED(::SHQueryRecycleBinA(volume.c_str(), &before))) return false;
  std::string from = name;
  from.push_back('\0');  // the list of names ends with an empty one
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  // The shell writes the Recycle Bin's description of the item as it takes it.
  if (calls.Fails(Call::kTrashInfo) || ::SHFileOperationA(&operation) != 0 ||
      operation.fAnyOperationsAborted) {
    return false;
  }
  SHQUERYRBINFO after{};
  after.cbSize = sizeof after;
  return SUCCEEDED(::SHQueryRecycleBinA(volume.c_str(), &after)) &&
         after.i64NumItems > before.i64NumItems && !Exists(name);
}

Error NoTrashError(const std::string& path, const std::vector<Refusal>& refused) {
  MessageText text = MessageText("Cannot put file \"") + NativeFileAccess::FullPathText(path) +
                     "\" in the Recycle Bin";
  const char* separator = ": ";
  for (const Refusal& refusal : refused) {
    text += MessageText(separator) + "\"" + MessageText::Name(refusal.place) +
            "\" cannot be used: " + refusal.reason;
    separator = "; ";
  }
  return Error(Error::Kind::kNoTrash, text);
}

// The replace must be possible before the old content is kept for the Recycle Bin: the file is
// not read-only, and no other program holds it without letting it be renamed (it is opened as
// the replace opens it).
void CheckReplaceable(SystemCalls& calls, const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    throw CreateFailure(path);
  }
  Handle file(calls.Fails(Call::kOpen)
                  ? INVALID_HANDLE_VALUE
                  : ::CreateFileA(path.c_str(), GENERIC_READ | DELETE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) throw CreateFailure(path);
}

}  // namespace

TrashedFile PutInTrash(const ReplacedContent& old, SystemCalls& calls) {
  const std::string& path = old.path;
  CheckReplaceable(calls, path);
  std::vector<Refusal> refused;
  MessageText why;
  SHQUERYRBINFO bin{};
  // Beside the file where its volume has a Recycle Bin, else copied to the profile volume.
  std::string folder;
  const std::string volume = VolumeOf(path);
  const bool beside = HasRecycleBin(calls, volume, bin, why);
  if (beside) {
    folder = FolderOf(path);
  } else {
    refused.push_back({volume.empty() ? FolderOf(path) : volume, why});
    std::string shown;
    folder = CopiesFolder(calls, why, shown);
    if (folder.empty()) {
      refused.push_back({shown, why});
      throw NoTrashError(path, refused);
    }
  }
  TrashedFile trashed;
  trashed.trash = "the Recycle Bin";
  trashed.calls = &calls;
  const std::string base = folder + "\\" + BaseNameOf(path) + ".old";
  const FileIdentity live = IdentityOfName(path);
  for (int n = 1;; ++n) {
    if (n == 100) throw RecycleError(path, ERROR_FILE_EXISTS);
    const std::string name = n == 1 ? base : base + std::to_string(n);
    // A second name of the file itself there is what a save killed before its replace left:
    // it is removed, and its name taken again.
    if (beside && Exists(name) && IdentityOfName(name).SameFileAs(live)) {
      ::DeleteFileA(name.c_str());
    }
    const DWORD code = Stage(calls, path, name, beside, trashed.how);
    if (code == ERROR_FILE_EXISTS) continue;
    if (code != 0) throw RecycleError(path, code);
    if (!Flush(calls, name)) {
      const DWORD failed = ::GetLastError();
      ::DeleteFileA(name.c_str());
      throw RecycleError(path, failed);
    }
    trashed.file = name;
    trashed.staged = name;
    return trashed;
  }
}

void FinishTrash(TrashedFile& trashed, const ReplacedContent& old) {
  if (trashed.staged.empty()) return;
  SystemCalls& calls = trashed.calls != nullptr ? *trashed.calls : SystemCalls::Direct();
  const std::string& name = trashed.staged;
  if (Recycle(calls, name)) {
    trashed.staged.clear();
    return;
  }
  // The Recycle Bin did not take it: it stays under its name, where the old content comes back
  // from the replace's own name for it should the shell have deleted it.
  if (!Exists(name) && !old.aside.empty()) {
    ::MoveFileExA(old.aside.c_str(), name.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
    ::SetFileAttributesA(name.c_str(), ::GetFileAttributesA(name.c_str()) &
                                           ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  }
  trashed.trash = FolderOf(name);
  trashed.staged.clear();
}

void TakeOutOfTrash(const TrashedFile& trashed, const ReplacedContent& old) {
  if (trashed.staged.empty()) return;
  // Only while the old content is still in the file: else the entry is its last copy, and stays.
  const bool redundant = trashed.how == TrashedFile::How::kLinked
                             ? IdentityOfName(trashed.staged).SameFileAs(IdentityOfName(old.path))
                             : Exists(old.path);
  if (redundant) ::DeleteFileA(trashed.staged.c_str());
}

}  // namespace linecipher::platform
