#pragma once

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace linecipher::testing_support {

/// A fresh folder that is the current folder for the life of the object, removed afterwards.
class TempFolder {
 public:
  TempFolder() : previous_(std::filesystem::current_path()) {
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / ("linecipher-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
    std::filesystem::current_path(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

#ifndef _WIN32
/// The trash of a test program: XDG_DATA_HOME points at a fresh folder beside the temporary
/// folders (on their file system, so that the home trash is used) for as long as the program
/// runs, and the folder goes at its end. Outputs that tests replace never reach the user's
/// own trash.
class PrivateTrash {
 public:
  PrivateTrash() {
    std::error_code ignored;
    std::random_device random;
    path_ = std::filesystem::temp_directory_path(ignored) /
            ("linecipher-data-" + std::to_string(random()));
    if (std::filesystem::create_directory(path_, ignored)) {
      ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
  }
  PrivateTrash(const PrivateTrash&) = delete;
  PrivateTrash& operator=(const PrivateTrash&) = delete;
  ~PrivateTrash() {
    // A child that a test forks ends without taking it from the program.
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  pid_t owner_ = ::getpid();
};

inline const PrivateTrash kPrivateTrash;

/// The private trash's folder Trash, as the program finds it through XDG_DATA_HOME.
inline std::string PrivateTrashFolder() { return (kPrivateTrash.path() / "Trash").string(); }

/// The names in the private trash's folder `part` (files or info), sorted.
inline std::vector<std::string> InPrivateTrash(const char* part) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(PrivateTrashFolder() + "/" + part, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
#endif

/// The error codes of a file that does not exist, of creating a file where a folder is, and of
/// a file that another process holds.
#ifdef _WIN32
inline constexpr int kNotFound = 2;           // ERROR_FILE_NOT_FOUND
inline constexpr int kDirectoryCreate = 5;    // ERROR_ACCESS_DENIED
inline constexpr int kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
#else
inline constexpr int kNotFound = ENOENT;
inline constexpr int kDirectoryCreate = EISDIR;
#endif

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

/// The names in the current folder, sorted: a failed save must leave no temporary behind.
inline std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace linecipher::testing_support
