// An output newer than its input, whose text would be lost, goes to the trash as it is
// replaced; a re-run, an older output and a new one are replaced as they always were.
#include "commands/newer_output.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher {
namespace {

using namespace std::string_literals;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::TestHost;
using testing_support::WriteFile;

constexpr std::time_t kInputTime = 1'700'000'000;

// Sets the time of change of the file `name`, in seconds since 1970.
void SetTime(const char* name, std::time_t seconds) {
  const auto time =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  std::error_code error;
  std::filesystem::last_write_time(name, time, error);
  ASSERT_FALSE(error) << name << ": " << error.message();
}

#ifdef _WIN32
// The system's own saves, except that a replaced content to be put in the Recycle Bin is read
// and kept here instead: the Recycle Bin is the user's, and the tests that count what it holds
// run beside this one. The platform's own tests put files in it.
class KeptTrashOutput final : public platform::OutputFile {
 public:
  KeptTrashOutput(std::unique_ptr<platform::OutputFile> file, std::optional<std::string>& kept)
      : file_(std::move(file)), kept_(kept) {}
  void Write(std::string_view data) override { file_->Write(data); }
  void Commit() override {
    file_->Commit();
    committed_ = true;
  }
  bool ShowsOnlyAtCommit() const override { return file_->ShowsOnlyAtCommit(); }
  std::optional<std::int64_t> ReplacedTime() const override { return file_->ReplacedTime(); }
  std::size_t ReadReplaced(std::uint64_t offset, char* data, std::size_t size) override {
    return file_->ReadReplaced(offset, data, size);
  }
  void KeepReplacedInTrash() override {
    std::string old(1 << 16, '\0');
    old.resize(file_->ReadReplaced(0, old.data(), old.size()));
    kept_ = old;
  }
  std::optional<std::string> Trashed() const override {
    if (committed_ && kept_) return std::string();  // as the Recycle Bin gives it: no path
    return std::nullopt;
  }

 private:
  std::unique_ptr<platform::OutputFile> file_;
  std::optional<std::string>& kept_;
  bool committed_ = false;
};

class KeptTrashFiles final : public platform::FileAccess {
 public:
  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    return platform::SystemFiles().OpenInput(name);
  }
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity& input) override {
    return std::make_unique<KeptTrashOutput>(platform::SystemFiles().CreateOutput(name, input),
                                             kept);
  }
  /// The content that went to the trash, once one did.
  std::optional<std::string> kept;
};
#else
using testing_support::InPrivateTrash;
using testing_support::PrivateTrashFolder;

// The trash's copy of the old `output`, which held `old_output` and was changed at `old_time`,
// with its description.
void ExpectInPrivateTrash(const std::string& folder, const char* output,
                          const std::string& old_output, std::time_t old_time) {
  const std::string kept = PrivateTrashFolder() + "/files/" + output;
  EXPECT_EQ(InPrivateTrash("files"), std::vector<std::string>{output});
  EXPECT_EQ(ReadFile(kept), old_output);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, old_time);  // the very file, with its own time
  const std::string info = ReadFile(PrivateTrashFolder() + "/info/" + output + ".trashinfo");
  const std::string head = "[Trash Info]\nPath=" + folder + "/" + output + "\nDeletionDate=";
  ASSERT_EQ(info.rfind(head, 0), 0u) << info;
  // A local time as YYYY-MM-DDThh:mm:ss, and the end of the description.
  const std::string date = info.substr(head.size());
  ASSERT_EQ(date.size(), 20u) << info;
  for (std::size_t i = 0; i < 19; ++i) {
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0') {
      EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << info;
    } else {
      EXPECT_EQ(date[i], expected) << info;
    }
  }
  EXPECT_EQ(date.back(), '\n');
}
#endif

// The cipher text of `lines`, each under header number `header`, with line ends `end`.
std::string CipherOf(const std::vector<std::string>& lines, int header, const char* end) {
  std::string cipher;
  for (const std::string& line : lines) {
    cipher += EncryptLine(line, testing_support::BuiltTable(), header) + end;
  }
  return cipher;
}

enum class Command { kEncrypt, kDecrypt };

struct Case {
  const char* name;
  Command command;
  std::string old_output;  // the output that is there before the command
  std::time_t old_time;    // its time of change, against the input's kInputTime
  bool trashed;
};

TEST(NewerOutputTest, NewerOutputWithOtherTextGoesToTheTrashByteForByte) {
  const std::string plain = "первая строка\r\nsecond line\r\n";
  const std::vector<std::string> lines = {"\xEF\xE5\xF0\xE2\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0",
                                          "second line"};
  const std::string decrypted = "первая строка\nsecond line\n";  // as the decrypt command writes
  const std::time_t newer = kInputTime + 60;
  const std::time_t older = kInputTime - 60;
  const Case cases[] = {
      {"decrypt over edited text", Command::kDecrypt, "первая строка, edited\nsecond line\n", newer,
       true},
      {"decrypt over text that ends early", Command::kDecrypt, "первая строка\n", newer, true},
      {"decrypt over text that goes on", Command::kDecrypt, decrypted + "third\n", newer, true},
      {"decrypt over the same text again", Command::kDecrypt, decrypted, newer, false},
      {"decrypt over the same text, same second", Command::kDecrypt, decrypted, kInputTime, false},
      {"decrypt over older text", Command::kDecrypt, "older text\n", older, false},
      {"decrypt over edited text, same second", Command::kDecrypt, "edited\n", kInputTime, true},
      {"encrypt over the cipher of other text", Command::kEncrypt,
       CipherOf({"other", "second line"}, 7, "\r\n"), newer, true},
      {"encrypt over the cipher of fewer lines", Command::kEncrypt, CipherOf({lines[0]}, 7, "\r\n"),
       newer, true},
      {"encrypt over the cipher of more lines", Command::kEncrypt,
       CipherOf({lines[0], lines[1], ""}, 7, "\r\n"), newer, true},
      {"encrypt over what is no cipher text", Command::kEncrypt, "received\0text"s, newer, true},
      // Other header numbers, other line ends: the same text all the same.
      {"encrypt over the cipher of the same text", Command::kEncrypt, CipherOf(lines, 7, "\r\n"),
       newer, false},
      {"encrypt over the same text with LF ends, no last end", Command::kEncrypt,
       CipherOf(lines, 100, "\n").substr(0, CipherOf(lines, 100, "\n").size() - 1), newer, false},
      {"encrypt over the same text with CR ends", Command::kEncrypt, CipherOf(lines, 9, "\r"),
       newer, false},
      {"encrypt over the cipher of older text", Command::kEncrypt, CipherOf({"old"}, 7, "\r\n"),
       older, false},
  };
  for (const Case& c : cases) {
    for (const bool window : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (window ? ", window" : ", command line"));
#ifndef _WIN32
      std::filesystem::remove_all(PrivateTrashFolder());
#endif
      TempFolder folder;
      const bool encrypt = c.command == Command::kEncrypt;
      const char* input = encrypt ? "1.txt" : "2.txt";
      const char* output = encrypt ? "2.txt" : "1.txt";
      WriteFile(input, encrypt ? plain : CipherOf(lines, 3, "\r\n"));
      WriteFile(output, c.old_output);
      SetTime(input, kInputTime);
      SetTime(output, c.old_time);
#ifdef _WIN32
      KeptTrashFiles files;
      TestHost host(window, files);
#else
      TestHost host(window);
#endif
      CommandSettings settings{input, output};
      settings.utf8_output = true;
      settings.plain_line_end = LineEnd::kLf;
      const CommandOutcome outcome =
          encrypt ? EncryptFile(host, settings) : DecryptFile(host, settings);
      if (encrypt) {
        LineList written;
        written.AssignText(ReadFile("2.txt"));
        ASSERT_EQ(written.Count(), 2u);
        EXPECT_EQ(DecryptLine(written.Line(1), testing_support::BuiltTable()), lines[1]);
      } else {
        EXPECT_EQ(ReadFile("1.txt"), decrypted);
      }
      EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
#ifdef _WIN32
      if (!c.trashed) {
        EXPECT_EQ(outcome, CommandOutcome{});
        EXPECT_EQ(files.kept, std::nullopt);
        continue;
      }
      EXPECT_EQ(outcome.trashed, std::string());
      EXPECT_EQ(files.kept, c.old_output);
#else
      if (!c.trashed) {
        EXPECT_EQ(outcome, CommandOutcome{});
        EXPECT_EQ(InPrivateTrash("files"), std::vector<std::string>{});
        EXPECT_EQ(InPrivateTrash("info"), std::vector<std::string>{});
        continue;
      }
      EXPECT_EQ(outcome.trashed, PrivateTrashFolder() + "/files/" + output);
      ExpectInPrivateTrash(folder.path().string(), output, c.old_output, c.old_time);
#endif
    }
  }
}

TEST(NewerOutputTest, WithoutTheTrashANewerOutputIsReplacedAsItWas) {
#ifndef _WIN32
  std::filesystem::remove_all(PrivateTrashFolder());
#endif
  TempFolder folder;
  WriteFile("2.txt", CipherOf({"text"}, 3, "\r\n"));
  WriteFile("1.txt", "newer text\n");
  SetTime("2.txt", kInputTime);
#ifdef _WIN32
  KeptTrashFiles files;
  TestHost host(false, files);
#else
  TestHost host(false);
#endif
  CommandSettings settings{"2.txt", "1.txt"};
  settings.utf8_output = true;
  settings.plain_line_end = LineEnd::kLf;
  settings.keep_newer_in_trash = false;
  EXPECT_EQ(DecryptFile(host, settings), CommandOutcome{});
  EXPECT_EQ(ReadFile("1.txt"), "text\n");
#ifdef _WIN32
  EXPECT_EQ(files.kept, std::nullopt);
#else
  EXPECT_EQ(InPrivateTrash("files"), std::vector<std::string>{});
#endif
}

TEST(NewerOutputTest, OnlyAnExistingFileAtLeastAsNewAsTheInputIsLookedAt) {
  TempFolder folder;
  platform::NativeFileAccess files;
  constexpr std::int64_t kSecond = 1'000'000'000;
  EXPECT_FALSE(ReplacesNewerText(*files.CreateOutput("new.txt"), std::nullopt));
  WriteFile("old.txt", "old");
  SetTime("old.txt", kInputTime);
  const auto output = files.CreateOutput("old.txt");
  EXPECT_TRUE(ReplacesNewerText(*output, std::nullopt));  // an input without a time: a pipe
  EXPECT_TRUE(ReplacesNewerText(*output, kInputTime * kSecond));
  EXPECT_TRUE(ReplacesNewerText(*output, kInputTime * kSecond - 1));
  EXPECT_FALSE(ReplacesNewerText(*output, kInputTime * kSecond + 1));
}

}  // namespace
}  // namespace linecipher
