#include <windows.h>

#include <gtest/gtest.h>

#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher::platform {
namespace {

using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::ShortWriteFiles;
using testing_support::TempFolder;
using testing_support::ThrownMessage;
using testing_support::WriteFile;

TEST(Win32FileAccessTest, FileHeldOpenForWritingCannotBeOpenedOrReplaced) {
  TempFolder folder;
  WriteFile("2.txt", "data");
  HANDLE writer = ::CreateFileA("2.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  NativeFileAccess files;
  const std::string full = NativeFileAccess::FullPath("2.txt");
  const std::string sharing = NativeFileAccess::SystemErrorText(testing_support::kSharingViolation);
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("2.txt"); }),
            "Cannot open file \"" + full + "\". " + sharing);
  EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "new"); }),
            "Cannot create file \"" + full + "\". " + sharing);
  ::CloseHandle(writer);
  EXPECT_EQ(ReadFile("2.txt"), "data");
}

TEST(Win32FileAccessTest, ReadersShareButBlockReplacing) {
  TempFolder folder;
  WriteFile("1.txt", "plain");
  HANDLE reader = ::CreateFileA("1.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  NativeFileAccess files;
  EXPECT_EQ(files.ReadAll("1.txt"), "plain");
  EXPECT_NE(ThrownMessage([&] { files.Replace("1.txt", "x"); }), "(nothing thrown)");
  ::CloseHandle(reader);
  EXPECT_EQ(ReadFile("1.txt"), "plain");
}

TEST(Win32FileAccessTest, SavedBytesAreExactlyTheText) {
  TempFolder folder;
  NativeFileAccess files;
  files.Replace("2.txt", "A\r\nB\r\n\n\r");
  EXPECT_EQ(ReadFile("2.txt"), "A\r\nB\r\n\n\r");  // no text-mode translation
  files.Replace("2.txt", "");
  EXPECT_EQ(ReadFile("2.txt"), "");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});  // no temporary left behind
}

TEST(Win32FileAccessTest, FailedWriteKeepsTheOldContent) {
  TempFolder folder;
  WriteFile("1.txt", "previous plaintext");
  ShortWriteFiles files;
  EXPECT_EQ(ThrownMessage([&] { files.Replace("1.txt", std::string(1000, 'n')); }),
            "Stream write error");
  EXPECT_EQ(ReadFile("1.txt"), "previous plaintext");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
}

TEST(Win32FileAccessTest, DeviceNamesAreRefusedAndNothingIsCreatedEarly) {
  TempFolder folder;
  NativeFileAccess files;
  EXPECT_EQ(ThrownMessage([&] { files.Replace("NUL", "x"); }),
            "Cannot create file \"" + NativeFileAccess::FullPath("NUL") + "\". Not a regular file");
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("NUL"); }),
            "Cannot open file \"" + NativeFileAccess::FullPath("NUL") + "\". Not a regular file");
  {
    const auto output = files.CreateOutput("2.txt");
    output->Write("cipher");
    EXPECT_FALSE(std::filesystem::exists("2.txt"));  // no empty output while it is written
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

TEST(Win32FileAccessTest, MissingFileNamesTheFullPath) {
  TempFolder folder;
  NativeFileAccess files;
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("1.txt"); }),
            "Cannot open file \"" + NativeFileAccess::FullPath("1.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound));
  EXPECT_EQ(NativeFileAccess::FullPath("1.txt"),
            std::filesystem::current_path().string() + "\\1.txt");
}

}  // namespace
}  // namespace linecipher::platform
