// The Recycle Bin: the old content of an output, under a name of its own beside it, sent there
// by the shell before the output is replaced.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/win32/win32_files.hpp"

namespace linecipher::platform::win32 {

namespace {

Error RecycleError(const std::string& target, DWORD code) {
  return Error("Cannot put file \"" + target + "\" in the Recycle Bin. " +
               NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

// The root of the volume that holds `path` ("C:\", "\\server\share\").
std::string VolumeOf(const std::string& path) {
  char root[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameA(path.c_str(), root, sizeof root)) return {};
  return root;
}

}  // namespace

void RecycleCopyOf(const std::string& target, SystemCalls& calls) {
  using Call = SystemCalls::Call;
  // A volume without a Recycle Bin (a network share, some removable disks) would have the shell
  // delete the copy for good: refused before anything is made.
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  const std::string volume = VolumeOf(target);
  if (calls.Fails(Call::kTrashFolder)) throw RecycleError(target, ::GetLastError());
  if (volume.empty() || FAILED(::SHQueryRecycleBinA(volume.c_str(), &bin))) {
    throw RecycleError(target, ERROR_NOT_SUPPORTED);
  }
  // The old content under a name of its own beside the output, "1.txt.old" (or "1.txt.old2"
  // and on where that is taken): a hard link, which costs no copy, or a copy where the volume
  // has no hard links. That name is what the Recycle Bin shows and restores.
  std::string kept;
  for (int n = 1;; ++n) {
    if (n == 100) throw RecycleError(target, ERROR_FILE_EXISTS);
    kept = target + ".old" + (n == 1 ? std::string() : std::to_string(n));
    if (calls.Fails(Call::kTrashLink)) throw RecycleError(target, ::GetLastError());
    if (::CreateHardLinkA(kept.c_str(), target.c_str(), nullptr)) break;
    DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
      if (::CopyFileA(target.c_str(), kept.c_str(), TRUE)) break;
      code = ::GetLastError();
    }
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) throw RecycleError(target, code);
  }
  std::string from = kept;
  from.push_back('\0');  // the list of names ends with an empty one
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const bool failed = calls.Fails(Call::kTrashLink);
  const int result = failed ? static_cast<int>(::GetLastError()) : ::SHFileOperationA(&operation);
  // Where the shell could not recycle it after all, it deleted the copy instead: the Recycle
  // Bin holds one item more only when it took it.
  SHQUERYRBINFO after{};
  after.cbSize = sizeof after;
  const bool taken = result == 0 && !operation.fAnyOperationsAborted &&
                     SUCCEEDED(::SHQueryRecycleBinA(volume.c_str(), &after)) &&
                     after.i64NumItems > bin.i64NumItems;
  if (!taken || ::GetFileAttributesA(kept.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ::DeleteFileA(kept.c_str());
    throw RecycleError(target, result != 0 ? static_cast<DWORD>(result) : ERROR_CANCELLED);
  }
}

}  // namespace linecipher::platform::win32
