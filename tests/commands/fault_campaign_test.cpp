// Every system call of a load and a save fails in turn, as the commands make them: whatever
// fails, the old output stays byte for byte or the new one is complete, no temporary stays
// behind, and the user gets the open, create or write error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "lib/unprivileged.hpp"
#include "platform/system/native_file_access.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using Call = platform::NativeFileAccess::SystemCall;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Makes the `nth` call of kind `call` fail with `code`; a write is the call kWrite stands for.
constexpr auto kWrite = static_cast<Call>(-1);

class FaultyFiles : public platform::NativeFileAccess {
 public:
  FaultyFiles(Call call, int nth, int code) : call_(call), nth_(nth), code_(code) {}
  bool fired = false;

 protected:
  int InjectedError(Call call) override { return Due(call) ? code_ : 0; }
  // A few kilobytes, so that a save of the campaign's text waits for its write-back as a huge
  // one does.
  std::uint64_t WriteBehindBytes() const override { return 4096; }
  std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size) override {
    if (Due(kWrite)) {
      errno = code_;
      return -1;
    }
    return NativeFileAccess::WriteSome(file, data, size);
  }

 private:
  bool Due(Call call) {
    if (call != call_ || fired || ++seen_ < nth_) return false;
    fired = true;
    return true;
  }

  Call call_;
  int nth_;
  int code_;
  int seen_ = 0;
};

using testing_support::TestHost;

enum class Expect { kDone, kOpenError, kCreateError, kWriteError };

struct Fault {
  const char* name;
  Call call;
  int nth;  // which call of that kind: the input's open and lock come before the output's
  int code;
  Expect expect;
  bool after_rename;  // the new content is in place by then
  bool existing_output_only;
};

const Fault kFaults[] = {
    {"open input", Call::kOpen, 1, EACCES, Expect::kOpenError, false, false},
    {"lock input", Call::kLock, 1, EAGAIN, Expect::kOpenError, false, false},
    {"read", Call::kRead, 1, EIO, Expect::kOpenError, false, false},
    {"read interrupted", Call::kRead, 1, EINTR, Expect::kDone, false, false},
    {"rewind after the count", Call::kSeek, 1, EIO, Expect::kOpenError, false, false},
    {"open output", Call::kOpen, 2, EACCES, Expect::kCreateError, false, true},
    {"lock output", Call::kLock, 2, EAGAIN, Expect::kCreateError, false, true},
    {"temporary, no room", Call::kTempFile, 1, ENOSPC, Expect::kCreateError, false, false},
    {"temporary, no access", Call::kTempFile, 1, EACCES, Expect::kCreateError, false, false},
    {"permissions", Call::kChmod, 1, EIO, Expect::kCreateError, false, true},  // a new output
                                                                               // keeps its own
    {"owner", Call::kChown, 1, EIO, Expect::kCreateError, false, true},
    {"attribute", Call::kXattr, 1, EIO, Expect::kCreateError, false, true},
    {"first write", kWrite, 1, ENOSPC, Expect::kWriteError, false, false},
    {"later write", kWrite, 3, EIO, Expect::kWriteError, false, false},
    {"write interrupted", kWrite, 2, EINTR, Expect::kDone, false, false},
    {"write-back of an early part", Call::kWriteBack, 1, EIO, Expect::kWriteError, false, false},
    {"write-back, no such call", Call::kWriteBack, 1, ENOSYS, Expect::kDone, false, false},
    {"flush", Call::kSync, 1, EIO, Expect::kWriteError, false, false},
    {"name the temporary", Call::kLink, 1, ENOSPC, Expect::kCreateError, false, false},
    {"rename", Call::kRename, 1, EIO, Expect::kCreateError, false, true},  // a new output
                                                                           // is only linked
    {"close", Call::kClose, 1, EIO, Expect::kWriteError, true, false},
    {"flush the folder", Call::kSyncFolder, 1, EIO, Expect::kWriteError, true, false},
};

std::string PlainText() {
  std::string plain;
  for (int i = 0; i < 400; ++i) plain += "строка " + std::to_string(i) + " of the campaign\r\n";
  return plain;
}

// Whether `cipher` holds exactly the cipher lines of `plain`, UTF-8 text that reaches the
// cipher converted to code page 1251.
bool IsCipherOf(const std::string& cipher, const std::string& plain) {
  LineList lines;
  lines.AssignText(cipher);
  std::string back;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    back += DecryptLine(lines.Line(i), testing_support::BuiltTable()) + "\r\n";
  }
  return back == cp1251::FromUtf8(plain);
}

TEST(FaultCampaignTest, EveryCallFailsOnceAndNoFileIsLost) {
  const bool root = ::geteuid() == 0;
  const std::string plain = PlainText();
  int cases = 0;
  int unreached = 0;
  for (const Fault& fault : kFaults) {
    for (const bool existing : {true, false}) {
      if (fault.existing_output_only && !existing) continue;
      for (const bool window : {true, false}) {
        SCOPED_TRACE(std::string(fault.name) + (existing ? ", output exists" : ", no output") +
                     (window ? ", window" : ", command line"));
        TempFolder folder;
        WriteFile("1.txt", plain);
        if (existing) {
          WriteFile("2.txt", "old cipher");
          // An owner to keep and an attribute to copy, so that those calls are made.
          if (root) {
            ASSERT_EQ(::chown("2.txt", 65534, 65534), 0);
          }
          ::setxattr("2.txt", "user.campaign", "1", 1, 0);
        }
        FaultyFiles files(fault.call, fault.nth, fault.code);
        TestHost host(window, files);
        // Blocks of 512 bytes: a dozen writes of the output.
        const std::string message = testing_support::ThrownMessage([&] {
          EncryptFile(host, {kPlainFileName, kCipherFileName, 512, 2});
        });
        if (!files.fired) {
          // Only root can give a file another owner; only some file systems keep attributes;
          // only the window counts lines first and so rewinds.
          ++unreached;
          EXPECT_TRUE(fault.call == Call::kChown || fault.call == Call::kXattr ||
                      (fault.call == Call::kSeek && !window))
              << "not reached";
          continue;
        }
        ++cases;
        const std::string open_error =
            "Cannot open file \"" + platform::NativeFileAccess::FullPath("1.txt") + "\". ";
        const std::string create_error =
            "Cannot create file \"" + platform::NativeFileAccess::FullPath("2.txt") + "\". ";
        switch (fault.expect) {
          case Expect::kDone:
            EXPECT_EQ(message, "(nothing thrown)");
            break;
          case Expect::kOpenError:
            EXPECT_EQ(message.rfind(open_error, 0), 0u) << message;
            break;
          case Expect::kCreateError:
            EXPECT_EQ(message.rfind(create_error, 0), 0u) << message;
            break;
          case Expect::kWriteError:
            EXPECT_EQ(message, "Stream write error");
            break;
        }
        const bool replaced = fault.expect == Expect::kDone || fault.after_rename;
        if (replaced) {
          EXPECT_TRUE(IsCipherOf(ReadFile("2.txt"), plain));
        } else if (existing) {
          EXPECT_EQ(ReadFile("2.txt"), "old cipher");
        }
        const std::vector<std::string> files_left = replaced || existing
                                                        ? std::vector<std::string>{"1.txt", "2.txt"}
                                                        : std::vector<std::string>{"1.txt"};
        EXPECT_EQ(FolderEntries(), files_left);
        EXPECT_EQ(ReadFile("1.txt"), plain);
      }
    }
  }
  std::printf("%d fault cases checked, %d not reachable here\n", cases, unreached);
}

// Truncates the input, or overwrites part of it in place, between two of its blocks, as a
// program that ignores locks would.
class ChangesTheInput : public platform::NativeFileAccess {
 public:
  ChangesTheInput(bool truncate, int nth) : truncate_(truncate), nth_(nth) {}

 protected:
  int InjectedError(Call call) override {
    if (call == Call::kRead && ++reads_ == nth_) {
      if (truncate_) {
        (void)!::truncate("1.txt", 3000);
      } else {
        const int fd = ::open("1.txt", O_WRONLY);
        (void)!::pwrite(fd, "NOT THE SAME", 12, 100);
        ::close(fd);
      }
    }
    return 0;
  }

 private:
  bool truncate_;
  int nth_;
  int reads_ = 0;
};

TEST(FaultCampaignTest, InputChangedWhileReadIsAnOpenErrorAndTheOutputStays) {
  const std::string plain = PlainText();
  for (const bool truncate : {true, false}) {
    for (const bool window : {true, false}) {
      // The window reads the input twice, to count its lines and to work on them: a change
      // during either pass, or between them, is seen.
      for (const int nth : window ? std::vector<int>{3, 28, 40} : std::vector<int>{3}) {
        SCOPED_TRACE(std::string(truncate ? "truncated" : "overwritten") +
                     (window ? ", window, read " : ", command line, read ") + std::to_string(nth));
        TempFolder folder;
        WriteFile("1.txt", plain);
        const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, "1.txt", old_times, 0), 0);
        WriteFile("2.txt", "old cipher");
        ChangesTheInput files(truncate, nth);
        TestHost host(window, files);
        EXPECT_EQ(testing_support::ThrownMessage([&] {
                    EncryptFile(host, {kPlainFileName, kCipherFileName, 512, 2});
                  }),
                  "Cannot open file \"" + platform::NativeFileAccess::FullPath("1.txt") + "\". " +
                      platform::NativeFileAccess::kChangedReason);
        EXPECT_EQ(ReadFile("2.txt"), "old cipher");
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
      }
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers' shadow memory needs room of its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space this process uses now, in bytes.
std::uint64_t AddressSpaceInUse() {
  const std::string status = ReadFile("/proc/self/status");
  const auto at = status.find("VmSize:");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7)) * 1024;
}

// Runs `body` in a child that may take only `room` bytes of address space more than it has,
// and gives its exit code (-1 when it did not exit).
int RunWithAddressRoom(std::uint64_t room, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const std::uint64_t limit = AddressSpaceInUse() + room;
    const rlimit address{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FaultCampaignTest, AppendThatRunsOutOfMemoryLeavesTheListAsItWas) {
  if (kSanitized) GTEST_SKIP() << "address space limits do not hold under the sanitizers";
  // A line that fills the room the list makes for it exactly, so that its line end needs more.
  constexpr std::size_t kLine = std::size_t{64} << 20;
  const std::string line(kLine, 'x');
  const int code = RunWithAddressRoom(kLine + (8 << 20), [&] {
    LineList list;
    const std::string message = testing_support::ThrownMessage([&] { list.Append(line); });
    if (message == "(nothing thrown)") {
      return list.Count() == 1 && list.Text().size() == kLine + 2 ? 0 : 1;
    }
    if (message != "Unable to insert a line") return 2;
    // Nothing of the line stays for a save to write.
    return list.Count() == 0 && list.Text().empty() ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  // A line that can never fit leaves the lines before it, and nothing else.
  EXPECT_EQ(RunWithAddressRoom(std::size_t{16} << 20,
                               [&] {
                                 LineList list;
                                 list.Append("kept");
                                 const std::string message =
                                     testing_support::ThrownMessage([&] { list.Append(line); });
                                 return message == "Unable to insert a line" && list.Count() == 1 &&
                                                list.Text() == "kept\r\n"
                                            ? 0
                                            : 1;
                               }),
            0);
}

TEST(FaultCampaignTest, HugeLineIsRefusedInBoundedMemory) {
  if (kSanitized) GTEST_SKIP() << "address space limits do not hold under the sanitizers";
  // A 64 MB line, with only 32 MB of room: the line must never be gathered.
  TempFolder folder;
  const std::string huge(std::size_t{64} << 20, 'h');
  WriteFile("1.txt", "first\r\n" + huge + "\r\nlast\r\n");
  WriteFile("2.txt", huge + "\r\n");
  WriteFile("cipher.txt", "old cipher");
  WriteFile("plain.txt", "old plain");
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "window" : "command line");
    const int code = RunWithAddressRoom(std::size_t{32} << 20, [&] {
      platform::NativeFileAccess files;
      TestHost host(window, files);
      CommandOutcome encrypted, decrypted;
      const std::string message = testing_support::ThrownMessage([&] {
        encrypted = EncryptFile(host, {kPlainFileName, "cipher.txt", 1 << 16, 1});
        decrypted = DecryptFile(host, {kCipherFileName, "plain.txt", 1 << 16, 1});
      });
      if (message != "(nothing thrown)") {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
      }
      return encrypted == CommandOutcome{CommandOutcome::Kind::kLineTooLong, 1} &&
                     decrypted == CommandOutcome{CommandOutcome::Kind::kCipherLineTooLong, 0}
                 ? 0
                 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile("cipher.txt"), "old cipher");
    EXPECT_EQ(ReadFile("plain.txt"), "old plain");
  }
}

TEST(FaultCampaignTest, DecryptTakesLinesUpToItsLimit) {
  TempFolder folder;
  const std::string longest(kMaxCipherLineBytes, 'c');
  WriteFile("2.txt", "ab\r\n" + longest + "\r\ncd\r\n");
  platform::NativeFileAccess files;
  for (const bool window : {true, false}) {
    TestHost host(window, files);
    EXPECT_EQ(DecryptFile(host, {kCipherFileName, kPlainFileName, 4096, 2}), CommandOutcome{});
    LineList lines;
    lines.AssignText(ReadFile("1.txt"));
    EXPECT_EQ(lines.Count(), 3u);
  }
  WriteFile("2.txt", "ab\r\n" + longest + "c\r\ncd\r\n");
  WriteFile("1.txt", "old plain");
  for (const bool window : {true, false}) {
    TestHost host(window, files);
    EXPECT_EQ(DecryptFile(host, {kCipherFileName, kPlainFileName, 4096, 2}),
              (CommandOutcome{CommandOutcome::Kind::kCipherLineTooLong, 1}));
    EXPECT_EQ(ReadFile("1.txt"), "old plain");
  }
}

TEST(FaultCampaignTest, WithoutThreadsTheCommandsRunOnOne) {
  // A user allowed no more processes or threads than it has: no thread of a command starts.
  TempFolder folder;
  ::chmod(".", 0777);
  const std::string plain = PlainText() + PlainText() + PlainText();
  WriteFile("1.txt", plain);
  ::chmod("1.txt", 0666);
  EXPECT_TRUE(testing_support::RunUnprivileged([&] {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) return false;
    platform::NativeFileAccess files;
    TestHost host(false, files);
    return EncryptFile(host, {kPlainFileName, kCipherFileName, 1024, 2}) == CommandOutcome{} &&
           IsCipherOf(ReadFile("2.txt"), plain);
  }));
}

}  // namespace
}  // namespace linecipher
