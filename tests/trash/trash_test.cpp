// The freedesktop.org trash: a file put in it stays where it is, and the trash holds the same
// file, byte for byte and after the original is replaced, with a .trashinfo that names it.
#include "platform/system/trash.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/temp_folder.hpp"
#include "platform/system/error.hpp"

namespace linecipher::platform {
namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

class TrashTest : public ::testing::Test {
 protected:
  TrashTest() : data_((std::filesystem::current_path() / "data").string()) {
    const char* old = std::getenv("XDG_DATA_HOME");
    saved_ = old ? old : "";
    had_ = old != nullptr;
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    std::filesystem::create_directory(data_);
  }
  ~TrashTest() override {
    if (had_) {
      ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  TempFolder folder_;
  std::string data_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(TrashTest, LinkedWithItsDescriptionAndKeptAfterTheOriginalIsReplaced) {
  WriteFile("1.txt", "newer text\r\n");
  const TrashedFile trashed = LinkIntoTrash("1.txt");
  EXPECT_EQ(trashed.file, data_ + "/Trash/files/1.txt");
  EXPECT_EQ(trashed.info, data_ + "/Trash/info/1.txt.trashinfo");
  EXPECT_EQ(ReadFile("1.txt"), "newer text\r\n");  // the file itself stays
  const std::string info = ReadFile(trashed.info);
  const std::string path = (std::filesystem::current_path() / "1.txt").string();
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + path + "\nDeletionDate=", 0), 0u) << info;
  EXPECT_EQ(
      info.size(),
      std::string("[Trash Info]\nPath=\nDeletionDate=2026-12-17T08:00:00\n").size() + path.size());
  // The save's rename replaces the name; the trash keeps the old content.
  WriteFile("new", "older text\r\n");
  std::filesystem::rename("new", "1.txt");
  EXPECT_EQ(ReadFile(trashed.file), "newer text\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((data_ + "/Trash").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // nobody else's to read
}

TEST_F(TrashTest, ASecondFileOfTheSameNameGetsANameOfItsOwn) {
  WriteFile("2.txt", "first");
  LinkIntoTrash("2.txt");
  WriteFile("2.txt.new", "second");
  std::filesystem::rename("2.txt.new", "2.txt");
  const TrashedFile second = LinkIntoTrash("2.txt");
  EXPECT_EQ(second.file, data_ + "/Trash/files/2.txt.2");
  EXPECT_EQ(ReadFile(data_ + "/Trash/files/2.txt"), "first");
  EXPECT_EQ(ReadFile(second.file), "second");
}

TEST_F(TrashTest, NamesThatNeedEscapingAreEscapedInTheDescription) {
  WriteFile("мой файл%.txt", "x");
  const TrashedFile trashed = LinkIntoTrash("мой файл%.txt");
  const std::string info = ReadFile(trashed.info);
  EXPECT_NE(info.find("/%D0%BC%D0%BE%D0%B9%20%D1%84%D0%B0%D0%B9%D0%BB%25.txt\n"), std::string::npos)
      << info;
}

TEST_F(TrashTest, AMissingFileIsAnErrorAndLeavesNothingInTheTrash) {
  EXPECT_THROW(LinkIntoTrash("missing.txt"), Error);
  EXPECT_FALSE(std::filesystem::exists(data_ + "/Trash/info/missing.txt.trashinfo"));
}

}  // namespace
}  // namespace linecipher::platform
