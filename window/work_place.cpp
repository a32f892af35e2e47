/*
 * Keeps the window's working folder and its opened input file, and derives from them the file
 * names, command settings and start-up notice that the window uses. Open changes the process's
 * current folder, so every file name here is relative to it. InputName falls back to the fixed
 * plain or cipher file when no file was opened. The notice is assembled from fixed code page 1251
 * pieces around the file names and the current folder's full path.
 */
#include "window/work_place.hpp"

#include <filesystem>
#include <system_error>

#include "commands/messages.hpp"
#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"
#include "text/cp1251.hpp"
#include "text/file_name.hpp"

namespace linecipher {

namespace {

namespace fs = std::filesystem;
using platform::NativeFileAccess;

constexpr auto kNoticeStart = cp1251::Text("Файл для шифрования  ");
constexpr auto kNoticeLimit =
    cp1251::Text("  должен содержать не более 150 символов в строке! Файл для расшифровки  ");
constexpr auto kNoticeFiles = cp1251::Text(" . Вы должны файлы с информацией  1.txt  и  2.txt  ");
constexpr auto kNoticeFolder = cp1251::Text("поместить в каталог  ");
constexpr auto kNoticeOutputs = cp1251::Text(
    " . Результат шифрования будет в файле  2.txt , расшифровки — в файле  1.txt , в "
    "каталоге  ");
constexpr auto kNoticeEnd = cp1251::Text(" ! ");

// Whether the folders `a` and `b` are one folder, however each is written.
bool SameFolder(const std::string& a, const std::string& b) {
  // An empty path never matches, so a current folder that cannot be read leads to the long notice.
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  // The error_code overload gives false for a missing folder instead of throwing.
  return fs::equivalent(fs::path(a), fs::path(b), error) && !error;
}

}  // namespace

void WorkPlace::Open(const std::string& path) {
  std::error_code error;
  // A path that cannot be checked counts as a file. For example, docs/a.txt enters docs and makes
  // a.txt the input.
  const bool folder = fs::is_directory(fs::path(path), error);
  const fs::path file(path);
  const std::string enter = folder ? path : file.parent_path().string();
  // A bare file name has an empty parent, so the current folder stays as it is.
  if (!enter.empty()) {
    const std::string reason = platform::ChangeFolder(enter);
    if (!reason.empty()) {
      throw platform::OpenError(NativeFileAccess::FullPath(enter), cp1251::FromUtf8(reason));
    }
  }
  // Set only after the folder change succeeded, so a throw leaves input_ and opened_ unchanged.
  // Opening a folder clears an earlier file.
  input_ = folder ? std::string() : file.filename().string();
  opened_ = true;
}

std::string WorkPlace::InputName(bool encrypt) const {
  if (!input_.empty()) return input_;
  return encrypt ? kPlainFileName : kCipherFileName;
}

CommandSettings WorkPlace::Settings(bool encrypt) const {
  CommandSettings settings = SystemSettings(encrypt);
  settings.input = InputName(encrypt);
  return settings;
}

void WorkPlace::RefuseSameFile(bool encrypt) const {
  const std::string input = InputName(encrypt);
  const std::string output = OutputName(encrypt);
  std::error_code error;
  // The string test catches equal names even when equivalent fails because a file is missing;
  // equivalent catches two spellings of one existing file.
  if (input == output || fs::equivalent(fs::path(input), fs::path(output), error)) {
    throw platform::CreateError(NativeFileAccess::FullPath(output),
                                NativeFileAccess::kSameFileReason);
  }
}

platform::MessageText WorkPlace::Shown(const std::string& name) const {
  // Before any Open, the bare name is shown.
  return opened_ ? NativeFileAccess::FullPathText(name) : platform::MessageText::Name(name);
}

std::string WorkPlace::CurrentFolder() {
  std::string folder = NativeFileAccess::FullPath(".");
  // Trims a trailing separator and dot: /home/u/. becomes /home/u. An empty result becomes /.
  if (folder.size() > 2 && folder.ends_with(".") &&
      (folder[folder.size() - 2] == '/' || folder[folder.size() - 2] == '\\')) {
    folder.resize(folder.size() - 2);
  }
  return folder.empty() ? std::string(1, '/') : folder;
}

std::string WorkPlace::Notice(const std::string& program_folder) const {
  std::error_code error;
  // Opening a folder leaves input_ empty, so when that folder is the program's own the fixed
  // notice still appears.
  if (input_.empty() && SameFolder(fs::current_path(error).string(), program_folder)) {
    return std::string(messages::StartupNotice());
  }
  std::string text(kNoticeStart);
  text += NameIn1251(InputName(true));
  text += kNoticeLimit;
  text += NameIn1251(InputName(false));
  // With a file opened, the text names the output files in the folder instead of asking for 1.txt
  // and 2.txt to be placed there.
  if (input_.empty()) {
    text += kNoticeFiles;
    text += kNoticeFolder;
  } else {
    text += kNoticeOutputs;
  }
  text += CurrentFolder();
  text += kNoticeEnd;
  return text;
}

}  // namespace linecipher
