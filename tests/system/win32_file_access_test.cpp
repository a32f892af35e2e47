#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

TEST(Win32FileAccessTest, InputThatEndsBeforeItsSizeIsRefused) {
  TempFolder folder;
  WriteFile("1.txt", std::string(1'000'000, 'r'));
  const std::string changed = "Cannot open file \"" + NativeFileAccess::FullPath("1.txt") + "\". " +
                              NativeFileAccess::kChangedReason;
  std::string block(300'000, '\0');
  const auto read_through = [&](InputFile& input) {
    std::size_t total = 0;
    while (const std::size_t got = input.Read(block.data(), block.size())) total += got;
    return total;
  };
  for (const int nth : {1, 3}) {
    SCOPED_TRACE(nth);
    testing_support::EndsEarly files(nth);
    const auto input = files.OpenInput("1.txt");
    EXPECT_EQ(ThrownMessage([&] { read_through(*input); }), changed);
  }
  // Read to its end, it ends where its size says, also after a rewind.
  testing_support::EndsEarly files(5);
  const auto input = files.OpenInput("1.txt");
  EXPECT_EQ(read_through(*input), 1'000'000u);
  input->Rewind();
  EXPECT_EQ(ThrownMessage([&] { read_through(*input); }), changed);
}

// The names in the current folder that the user sees: those without the hidden attribute.
std::vector<std::string> VisibleEntries() {
  std::vector<std::string> names;
  for (const std::string& name : FolderEntries()) {
    if ((::GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) names.push_back(name);
  }
  return names;
}

constexpr const char* kChildFolder = "LINECIPHER_TEST_SAVE_FOLDER";

// Not a test of its own: the child that KilledSaveLeavesNothingTheNextSaveKeeps starts, which
// begins a save in the folder it is given and waits there to be killed.
TEST(Win32FileAccessTest, SaveThatWaitsToBeKilled) {
  const char* folder = std::getenv(kChildFolder);
  if (folder == nullptr) GTEST_SKIP() << "run by another test";
  ASSERT_TRUE(::SetCurrentDirectoryA(folder));
  NativeFileAccess files;
  const auto output = files.CreateOutput("2.txt");
  output->Write(std::string(1 << 20, 'k'));
  std::ofstream(std::string(folder) + ".ready") << "ready";
  ::Sleep(INFINITE);
}

TEST(Win32FileAccessTest, KilledSaveLeavesNothingTheNextSaveKeeps) {
  char self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing output" : "new output");
    TempFolder folder;
    if (existing) WriteFile("2.txt", "old");
    const std::string ready = folder.path().string() + ".ready";
    ::SetEnvironmentVariableA(kChildFolder, folder.path().string().c_str());
    std::string command =
        std::string("\"") + self + "\" --gtest_filter=Win32FileAccessTest.SaveThatWaitsToBeKilled";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &child));
    ::SetEnvironmentVariableA(kChildFolder, nullptr);
    for (int waited = 0; waited < 600 && !std::filesystem::exists(ready); ++waited) ::Sleep(50);
    EXPECT_TRUE(std::filesystem::exists(ready));
    ::TerminateProcess(child.hProcess, 9);
    ::WaitForSingleObject(child.hProcess, 20000);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    std::filesystem::remove(ready);
    // Nothing the user sees but the output as it was.
    EXPECT_EQ(VisibleEntries(),
              existing ? std::vector<std::string>{"2.txt"} : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(ReadFile("2.txt"), "old");
    }
    NativeFileAccess files;
    files.Replace("2.txt", "next");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
    EXPECT_EQ(ReadFile("2.txt"), "next");
    EXPECT_EQ(::GetFileAttributesA("2.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
  // A hidden output stays hidden.
  TempFolder folder;
  WriteFile("2.txt", "old");
  ::SetFileAttributesA("2.txt", FILE_ATTRIBUTE_HIDDEN);
  NativeFileAccess files;
  files.Replace("2.txt", "new");
  EXPECT_NE(::GetFileAttributesA("2.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// ReplaceFile fails as it does when another program interferes, and the move that follows
// fails too.
class InterferedReplaceCalls : public SystemCalls {
 public:
  explicit InterferedReplaceCalls(DWORD code) : code_(code) {}

 protected:
  int InjectedError(Call call) override {
    if (call == Call::kRename) {
      if (code_ == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // ReplaceFile has moved the old content to the backup name and stopped there.
        std::filesystem::rename("2.txt", ".2.txt.lcold");
      } else {
        std::filesystem::remove("2.txt");  // removed by another program
      }
      return static_cast<int>(code_);
    }
    if (call == Call::kLink) return ERROR_ACCESS_DENIED;
    return 0;
  }

 private:
  DWORD code_;
};
using InterferedReplace = testing_support::FilesWith<InterferedReplaceCalls>;

TEST(Win32FileAccessTest, FailedReplaceNeverDeletesTheLastCopy) {
  {
    // The old content is back under its name; the new one is not kept.
    TempFolder folder;
    WriteFile("2.txt", "old");
    InterferedReplace files(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    EXPECT_NE(ThrownMessage([&] { files.Replace("2.txt", "new"); }), "(nothing thrown)");
    EXPECT_EQ(ReadFile("2.txt"), "old");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
  }
  {
    // The output is gone and the new content cannot take its name: it is the last copy, and
    // it stays where the user can see it.
    TempFolder folder;
    WriteFile("2.txt", "old");
    InterferedReplace files(ERROR_FILE_NOT_FOUND);
    EXPECT_NE(ThrownMessage([&] { files.Replace("2.txt", "new"); }), "(nothing thrown)");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt.lcnew"});
    EXPECT_EQ(VisibleEntries(), std::vector<std::string>{"2.txt.lcnew"});
    EXPECT_EQ(ReadFile("2.txt.lcnew"), "new");
  }
}

// The Recycle Bin's items and bytes now, on the volume of the current folder.
SHQUERYRBINFO RecycleBinNow() {
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  char root[MAX_PATH + 1] = {};
  ::GetVolumePathNameA(NativeFileAccess::FullPath("1.txt").c_str(), root, sizeof root);
  EXPECT_TRUE(SUCCEEDED(::SHQueryRecycleBinA(root, &bin)));
  return bin;
}

TEST(Win32FileAccessTest, OldContentAskedForGoesToTheRecycleBinBeforeTheReplace) {
  TempFolder folder;
  const std::string old = "newer text, edited\r\n";
  WriteFile("1.txt", old);
  const SHQUERYRBINFO before = RecycleBinNow();
  NativeFileAccess files;
  auto output = files.CreateOutput("1.txt");
  ASSERT_TRUE(output->ReplacedTime().has_value());
  std::string read(64, '\0');
  read.resize(output->ReadReplaced(0, read.data(), read.size()));
  EXPECT_EQ(read, old);
  output->KeepReplacedInTrash();
  output->Write("new\r\n");
  output->Commit();
  EXPECT_EQ(output->Trashed(), std::string());
  EXPECT_EQ(ReadFile("1.txt"), "new\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
  const SHQUERYRBINFO after = RecycleBinNow();
  EXPECT_EQ(after.i64NumItems, before.i64NumItems + 1);
  EXPECT_EQ(after.i64Size, before.i64Size + static_cast<LONGLONG>(old.size()));
  // Not asked for, it goes nowhere.
  auto again = files.CreateOutput("1.txt");
  again->Write("newer\r\n");
  again->Commit();
  EXPECT_EQ(again->Trashed(), std::nullopt);
  EXPECT_EQ(RecycleBinNow().i64NumItems, after.i64NumItems);
}

// Makes the `nth` call of the trash fail.
class TrashFails : public SystemCalls {
 public:
  explicit TrashFails(int nth) : nth_(nth) {}
  bool fired = false;

 protected:
  int InjectedError(Call call) override {
    if ((call != Call::kTrashFolder && call != Call::kTrashLink) || fired || ++seen_ < nth_) {
      return 0;
    }
    fired = true;
    return ERROR_ACCESS_DENIED;
  }

 private:
  int nth_;
  int seen_ = 0;
};

TEST(Win32FileAccessTest, AFailureOfTheRecycleBinReplacesNothing) {
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    TempFolder folder;
    WriteFile("1.txt", "old");
    testing_support::FilesWith<TrashFails> files(nth);
    const std::string message = ThrownMessage([&] {
      auto output = files.CreateOutput("1.txt");
      output->KeepReplacedInTrash();
      output->Write("new");
      output->Commit();
    });
    if (!files.calls().fired) {
      EXPECT_EQ(message, "(nothing thrown)");
      EXPECT_GE(nth, 3);  // the check of the volume, the copy beside, the shell's operation
      break;
    }
    EXPECT_EQ(message, "Cannot put file \"" + NativeFileAccess::FullPath("1.txt") +
                           "\" in the Recycle Bin. " +
                           NativeFileAccess::SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFile("1.txt"), "old");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
  }
}

TEST(Win32FileAccessTest, ConsoleCodePageIsPutBack) {
  if (::GetConsoleOutputCP() == 0 || !::SetConsoleOutputCP(866)) {
    GTEST_SKIP() << "no console";
  }
  UseUtf8Console();
  EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  RestoreConsole();
  EXPECT_EQ(::GetConsoleOutputCP(), 866u);
}

}  // namespace
}  // namespace linecipher::platform
