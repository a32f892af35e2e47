/*
 * Test helpers that give each test its own empty working folder and read or write whole files in
 * binary mode, so that line endings and NUL bytes pass unchanged. TempFolder switches the current
 * directory in its constructor and restores it in its destructor, so the relative names given to
 * WriteFile and ReadFile land inside the folder.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace linecipher::testing_support {

/// A fresh folder that is the current folder for the life of the object, removed afterwards.
class TempFolder {
 public:
  TempFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "linecipher-XXXXXX").string();
    // mkdtemp fills in the X characters of pattern in place and returns that same buffer, which is
    // copied into path_ while pattern still exists.
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The earlier folder is restored before removal, and owner rights are added back because a test
  // may have left the folder unwritable; errors from these last two steps are ignored.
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

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// A missing file gives an empty string rather than an error, because the stream simply fails and
// yields nothing.
inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace linecipher::testing_support
