#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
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

// Replaces 1.txt with `text` through `files`, its old content asked to go to the Recycle Bin:
// where it went, or the message of the failure.
template <class Files>
std::string ReplaceKeepingOld(Files& files, const std::string& text) {
  std::optional<std::string> trashed;
  const std::string message = ThrownMessage([&] {
    auto output = files.CreateOutput("1.txt");
    output->KeepReplacedInTrash();
    output->Write(text);
    output->Commit();
    trashed = output->Trashed();
  });
  return trashed ? *trashed : message;
}

TEST(Win32FileAccessTest, OldContentAskedForGoesToTheRecycleBinOnceReplaced) {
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
  // Named as the Recycle Bin shows it: its original folder and name.
  EXPECT_EQ(output->Trashed(), NativeFileAccess::FullPath("1.txt.old"));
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

// A second name of the output that a save killed before its replace left beside it is removed
// by the next save, which takes that name again; another file under that name is left alone.
TEST(Win32FileAccessTest, SecondNameThatAKilledSaveLeftIsTakenAgain) {
  TempFolder folder;
  WriteFile("1.txt", "old");
  ASSERT_TRUE(::CreateHardLinkA("1.txt.old", "1.txt", nullptr));
  WriteFile("1.txt.old2", "the user's own");
  const SHQUERYRBINFO before = RecycleBinNow();
  NativeFileAccess files;
  EXPECT_EQ(ReplaceKeepingOld(files, "new"), NativeFileAccess::FullPath("1.txt.old"));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "1.txt.old2"}));
  EXPECT_EQ(ReadFile("1.txt.old2"), "the user's own");
  EXPECT_EQ(RecycleBinNow().i64NumItems, before.i64NumItems + 1);
}

// A read-only output cannot be replaced: it is refused before anything is kept for the Recycle
// Bin, on every try.
TEST(Win32FileAccessTest, ReadOnlyOutputPutsNothingInTheRecycleBin) {
  TempFolder folder;
  WriteFile("1.txt", "old");
  ASSERT_TRUE(::SetFileAttributesA("1.txt", FILE_ATTRIBUTE_READONLY));
  const SHQUERYRBINFO before = RecycleBinNow();
  NativeFileAccess files;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(ReplaceKeepingOld(files, "new"),
              "Cannot create file \"" + NativeFileAccess::FullPath("1.txt") + "\". " +
                  NativeFileAccess::SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFile("1.txt"), "old");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
    EXPECT_EQ(RecycleBinNow().i64NumItems, before.i64NumItems);
  }
  ::SetFileAttributesA("1.txt", FILE_ATTRIBUTE_NORMAL);
}

// Another program opens the output without letting it be renamed at the `when` call of the save
// (once armed): before the check that it can be replaced, or right before the replace.
class HeldByAnotherProgramCalls : public SystemCalls {
 public:
  explicit HeldByAnotherProgramCalls(Call when) : when_(when) {}
  ~HeldByAnotherProgramCalls() override { Release(); }
  bool armed = false;
  void Release() {
    if (held_ != INVALID_HANDLE_VALUE) ::CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
  }

 protected:
  int InjectedError(Call call) override {
    if (armed && call == when_ && held_ == INVALID_HANDLE_VALUE) {
      held_ = ::CreateFileA("1.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_NE(held_, INVALID_HANDLE_VALUE);
    }
    return 0;
  }

 private:
  Call when_;
  HANDLE held_ = INVALID_HANDLE_VALUE;
};
using HeldByAnotherProgram = testing_support::FilesWith<HeldByAnotherProgramCalls>;

TEST(Win32FileAccessTest, OutputHeldByAnotherProgramPutsNothingInTheRecycleBin) {
  for (const SystemCalls::Call when : {SystemCalls::Call::kOpen, SystemCalls::Call::kRename}) {
    SCOPED_TRACE(when == SystemCalls::Call::kOpen ? "before the check" : "before the replace");
    TempFolder folder;
    WriteFile("1.txt", "old");
    const SHQUERYRBINFO before = RecycleBinNow();
    HeldByAnotherProgram files(when);
    const std::string message = ThrownMessage([&] {
      auto output = files.CreateOutput("1.txt");
      output->KeepReplacedInTrash();
      output->Write("new");
      files.calls().armed = true;
      output->Commit();
    });
    EXPECT_EQ(message, "Cannot create file \"" + NativeFileAccess::FullPath("1.txt") + "\". " +
                           NativeFileAccess::SystemErrorText(testing_support::kSharingViolation));
    EXPECT_EQ(ReadFile("1.txt"), "old");
    // Held from before the check, nothing is kept for the Recycle Bin. Held from after it, the
    // second name waiting beside the output cannot be removed while the other program holds
    // the file (no name of it can): it is not in the Recycle Bin, and the next save takes it.
    const std::vector<std::string> left = when == SystemCalls::Call::kOpen
                                              ? std::vector<std::string>{"1.txt"}
                                              : std::vector<std::string>{"1.txt", "1.txt.old"};
    EXPECT_EQ(FolderEntries(), left);
    EXPECT_EQ(RecycleBinNow().i64NumItems, before.i64NumItems);
    // Once the other program lets it go, the next save keeps it, once.
    files.calls().Release();
    files.calls().armed = false;
    EXPECT_EQ(ReplaceKeepingOld(files, "new"), NativeFileAccess::FullPath("1.txt.old"));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
    EXPECT_EQ(RecycleBinNow().i64NumItems, before.i64NumItems + 1);
  }
}

// Makes the calls of the step `kind` whose numbers are in `which` fail.
class TrashFails : public SystemCalls {
 public:
  TrashFails(Call kind, std::vector<int> which) : kind_(kind), which_(std::move(which)) {}
  std::size_t fired = 0;

 protected:
  int InjectedError(Call call) override {
    if (call != kind_ || std::find(which_.begin(), which_.end(), ++seen_) == which_.end()) return 0;
    ++fired;
    return ERROR_ACCESS_DENIED;
  }

 private:
  Call kind_;
  std::vector<int> which_;
  int seen_ = 0;
};

std::string VolumeRoot(const std::string& path) {
  char root[MAX_PATH + 1] = {};
  EXPECT_TRUE(::GetVolumePathNameA(path.c_str(), root, sizeof root));
  return root;
}

// The folder where the old content of a volume without a Recycle Bin is copied.
std::string CopiesFolder() {
  char local[MAX_PATH] = {};
  EXPECT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)));
  return std::string(local) + "\\linecipher\\Old files";
}

TEST(Win32FileAccessTest, EachStepOfTheRecycleBinFailsInTurn) {
  using Call = SystemCalls::Call;
  const std::string denied = NativeFileAccess::SystemErrorText(ERROR_ACCESS_DENIED);
  // What a failing step leaves: nothing done; the old content copied to the profile volume's
  // Recycle Bin (its own volume has none); none anywhere; kept beside the output.
  enum class Left { kNothing, kCopied, kNoTrash, kBeside };
  struct Case {
    Call kind;
    std::vector<int> which;
    Left left;
  };
  const Case cases[] = {
      {Call::kTrashFolder, {1}, Left::kCopied},      // the output's volume: no Recycle Bin
      {Call::kTrashFolder, {1, 2}, Left::kNoTrash},  // nor the profile volume
      {Call::kTrashFolder, {1, 3}, Left::kNoTrash},  // nor can the folder for copies be made
      {Call::kTrashFolder, {1, 4}, Left::kNoTrash},
      {Call::kTrashLink, {1}, Left::kNothing},  // the second name beside the output
      {Call::kTrashFlush, {1}, Left::kNothing},
      {Call::kTrashInfo, {1}, Left::kBeside},  // the shell's taking of it, once replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + ", calls " +
                 std::to_string(c.which.front()) + " and " + std::to_string(c.which.back()));
    TempFolder folder;
    WriteFile("1.txt", "old");
    const SHQUERYRBINFO before = RecycleBinNow();
    testing_support::FilesWith<TrashFails> files(c.kind, c.which);
    const std::string result = ReplaceKeepingOld(files, "new");
    EXPECT_EQ(files.calls().fired, c.which.size());
    const bool replaced = c.left == Left::kCopied || c.left == Left::kBeside;
    EXPECT_EQ(ReadFile("1.txt"), replaced ? "new" : "old");
    EXPECT_EQ(RecycleBinNow().i64NumItems, before.i64NumItems + (c.left == Left::kCopied ? 1 : 0));
    switch (c.left) {
      case Left::kNothing:
        EXPECT_EQ(result, "Cannot put file \"" + NativeFileAccess::FullPath("1.txt") +
                              "\" in the Recycle Bin. " + denied);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
        break;
      case Left::kCopied:
        EXPECT_EQ(result, CopiesFolder() + "\\1.txt.old");
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
        EXPECT_TRUE(std::filesystem::is_empty(CopiesFolder()));
        break;
      case Left::kNoTrash: {
        // Each place named, with why it could not be used.
        const std::string second =
            c.which.back() == 2
                ? "\"" + VolumeRoot(CopiesFolder()) + "\" cannot be used: " + denied
                : "\"" + CopiesFolder() + "\" cannot be used: it cannot be made: " + denied;
        EXPECT_EQ(result, "Cannot put file \"" + NativeFileAccess::FullPath("1.txt") +
                              "\" in the Recycle Bin: \"" +
                              VolumeRoot(NativeFileAccess::FullPath("1.txt")) +
                              "\" cannot be used: " + denied + "; " + second);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
        break;
      }
      case Left::kBeside:
        EXPECT_EQ(result, NativeFileAccess::FullPath("1.txt.old"));
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "1.txt.old"}));
        EXPECT_EQ(ReadFile("1.txt.old"), "old");
        break;
    }
  }
}

TEST(Win32FileAccessTest, NoRecycleBinAnywhereIsItsOwnKindOfError) {
  TempFolder folder;
  WriteFile("1.txt", "old");
  testing_support::FilesWith<TrashFails> files(SystemCalls::Call::kTrashFolder,
                                               std::vector<int>{1, 2});
  try {
    auto output = files.CreateOutput("1.txt");
    output->KeepReplacedInTrash();
    output->Write("new");
    output->Commit();
    ADD_FAILURE() << "replaced";
  } catch (const Error& e) {
    EXPECT_EQ(e.GetKind(), Error::Kind::kNoTrash);
  }
  EXPECT_EQ(ReadFile("1.txt"), "old");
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
