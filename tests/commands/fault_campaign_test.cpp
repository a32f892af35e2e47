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
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "lib/unnamed_files.hpp"
#include "lib/unprivileged.hpp"
#include "platform/system/native_file_access.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using Call = platform::SystemCalls::Call;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Makes the `nth` call of kind `call` fail with `code`. With `unnamed` false, the file system
// has no unnamed files: every temporary is named from the start.
class FaultyFilesCalls : public testing_support::UnnamedFilesSwitch<> {
 public:
  FaultyFilesCalls(Call call, int nth, int code, bool unnamed = true)
      : call_(call), nth_(nth), code_(code) {
    unnamed_files = unnamed;
  }
  bool fired = false;

 protected:
  int InjectedError(Call call) override {
    if (call != call_ || fired || ++seen_ < nth_) return 0;
    fired = true;
    return code_;
  }
  // A few kilobytes, so that a save of the campaign's text waits for its write-back as a huge
  // one does.
  std::uint64_t WriteBehindBytes() const override { return 4096; }

 private:
  Call call_;
  int nth_;
  int code_;
  int seen_ = 0;
};
using FaultyFiles = testing_support::FilesWith<FaultyFilesCalls>;

using testing_support::TestHost;

enum class Expect { kDone, kOpenError, kReadError, kCreateError, kWriteError, kReplacedError };

// Which outputs a case is made for: some calls are made only when the output exists, or only
// when it is new.
enum class Outputs { kBoth, kExisting, kNew };

// Which temporaries a case is made for: unnamed ones, or named from the start, as on a file
// system without unnamed files. A named temporary is never linked, and renamed over a new
// output too.
enum class Temporaries { kBoth, kUnnamed, kNamed };

struct Fault {
  const char* name;
  Call call;
  int nth;  // which call of that kind: the input's come before the output's, and its folder's
            // open before the output's own
  int code;
  Expect expect;
  Outputs outputs = Outputs::kBoth;
  const char* what_failed = nullptr;  // for kReplacedError: the step after the rename
  Temporaries temporaries = Temporaries::kBoth;
};

const Fault kFaults[] = {
    {"open input", Call::kOpen, 1, EACCES, Expect::kOpenError},
    {"lock input", Call::kLock, 1, EAGAIN, Expect::kOpenError},
    {"read", Call::kRead, 1, EIO, Expect::kReadError},
    {"read interrupted", Call::kRead, 1, EINTR, Expect::kDone},
    {"rewind after the count", Call::kSeek, 1, EIO, Expect::kReadError},
    {"open the output's folder", Call::kOpen, 2, EACCES, Expect::kCreateError},
    {"open output", Call::kOpen, 3, EACCES, Expect::kCreateError, Outputs::kExisting},
    {"lock output", Call::kLock, 2, EAGAIN, Expect::kCreateError, Outputs::kExisting},
    {"temporary, no room", Call::kOpen, 4, ENOSPC, Expect::kCreateError, Outputs::kExisting},
    {"temporary, no access", Call::kOpen, 4, EACCES, Expect::kCreateError, Outputs::kExisting},
    {"temporary of a new output, no room", Call::kOpen, 3, ENOSPC, Expect::kCreateError,
     Outputs::kNew},
    {"temporary of a new output, no access", Call::kOpen, 3, EACCES, Expect::kCreateError,
     Outputs::kNew},
    // A new output keeps the permissions it is created with.
    {"permissions", Call::kChmod, 1, EIO, Expect::kCreateError, Outputs::kExisting},
    {"owner", Call::kChown, 1, EIO, Expect::kCreateError, Outputs::kExisting},
    {"attribute", Call::kXattr, 1, EIO, Expect::kCreateError, Outputs::kExisting},
    {"first write", Call::kWrite, 1, ENOSPC, Expect::kWriteError},
    {"later write", Call::kWrite, 3, EIO, Expect::kWriteError},
    {"write interrupted", Call::kWrite, 2, EINTR, Expect::kDone},
    {"write-back of an early part", Call::kWriteBack, 1, EIO, Expect::kWriteError},
    {"write-back, no such call", Call::kWriteBack, 1, ENOSYS, Expect::kDone},
    {"flush", Call::kSync, 1, EIO, Expect::kWriteError},
    {"name the temporary", Call::kLink, 1, ENOSPC, Expect::kCreateError, Outputs::kBoth, nullptr,
     Temporaries::kUnnamed},
    // A new output is only linked, unless its temporary was named from the start.
    {"rename", Call::kRename, 1, EIO, Expect::kCreateError, Outputs::kExisting},
    {"rename over a new output", Call::kRename, 1, EIO, Expect::kCreateError, Outputs::kNew,
     nullptr, Temporaries::kNamed},
    // The temporary is closed before it is renamed over an existing output; a new output is
    // linked to its name first.
    {"close before the rename", Call::kClose, 1, EIO, Expect::kWriteError, Outputs::kExisting},
    {"close before the rename over a new output", Call::kClose, 1, EIO, Expect::kWriteError,
     Outputs::kNew, nullptr, Temporaries::kNamed},
    {"close after the link", Call::kClose, 1, EIO, Expect::kReplacedError, Outputs::kNew,
     "its new content could not be closed", Temporaries::kUnnamed},
    {"close after the link, interrupted", Call::kClose, 1, EINTR, Expect::kReplacedError,
     Outputs::kNew, "its new content could not be closed", Temporaries::kUnnamed},
    {"flush the folder", Call::kSync, 2, EIO, Expect::kReplacedError, Outputs::kBoth,
     "the folder could not be flushed to disk", Temporaries::kUnnamed},
    {"flush the folder after the rename", Call::kSync, 2, EIO, Expect::kReplacedError,
     Outputs::kBoth, "the folder could not be flushed to disk", Temporaries::kNamed},
    // Made only where a killed save left its temporary (kLeftTemp), which then stays; an
    // unnamed temporary takes that name only on its way over an existing output, a named one
    // when it is created.
    {"remove a killed save's temporary", Call::kRemove, 1, EIO, Expect::kCreateError,
     Outputs::kExisting},
    {"remove a killed save's temporary before a new output", Call::kRemove, 1, EIO,
     Expect::kCreateError, Outputs::kNew, nullptr, Temporaries::kNamed},
};

// What a save killed before its rename leaves beside the output.
constexpr const char* kLeftTemp = ".2.txt.lcnew";

// The message and the kind of the platform error that `action` throws.
std::pair<std::string, platform::Error::Kind> Thrown(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Error& e) {
    return {e.what(), e.GetKind()};
  }
  return {"(nothing thrown)", platform::Error::Kind::kFailed};
}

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

using testing_support::InPrivateTrash;
using testing_support::PrivateTrashFolder;

// What a case of the campaign works on, for its trace.
std::string Situation(bool existing, bool unnamed, bool window) {
  return std::string(existing ? ", output exists" : ", no output") +
         (unnamed ? ", unnamed temporary" : ", named temporary") +
         (window ? ", window" : ", command line");
}

// The input `plain`, and with `existing` an output written after it and no cipher of its text,
// which goes to the trash as it is replaced; it has an owner to keep (where the test runs as
// root, who alone can give it one) and an attribute to copy, so that those calls are made.
void WriteCampaignFiles(const std::string& plain, bool existing) {
  WriteFile("1.txt", plain);
  if (!existing) return;
  WriteFile("2.txt", "old cipher");
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown("2.txt", 65534, 65534), 0);
  }
  ::setxattr("2.txt", "user.campaign", "1", 1, 0);
}

TEST(FaultCampaignTest, EveryCallFailsOnceAndNoFileIsLost) {
  const std::string plain = PlainText();
  int cases = 0;
  int unreached = 0;
  for (const Fault& fault : kFaults) {
    for (const bool existing : {true, false}) {
      if (fault.outputs == (existing ? Outputs::kNew : Outputs::kExisting)) continue;
      for (const bool unnamed : {true, false}) {
        if (fault.temporaries == (unnamed ? Temporaries::kNamed : Temporaries::kUnnamed)) continue;
        for (const bool window : {true, false}) {
          SCOPED_TRACE(fault.name + Situation(existing, unnamed, window));
          std::filesystem::remove_all(PrivateTrashFolder());
          TempFolder folder;
          WriteCampaignFiles(plain, existing);
          const bool left_temp = fault.call == Call::kRemove;
          if (left_temp) WriteFile(kLeftTemp, "half a save");
          FaultyFiles files(fault.call, fault.nth, fault.code, unnamed);
          TestHost host(window, files);
          // Blocks of 512 bytes: a dozen writes of the output.
          const auto [message, kind] = Thrown([&] {
            EncryptFile(host, {kPlainFileName, kCipherFileName, 512, 2});
          });
          if (!files.calls().fired) {
            // Only root can give a file another owner; only some file systems keep attributes;
            // only the window counts lines first and so rewinds.
            ++unreached;
            EXPECT_TRUE(fault.call == Call::kChown || fault.call == Call::kXattr ||
                        (fault.call == Call::kSeek && !window))
                << "not reached";
            continue;
          }
          ++cases;
          const std::string output = platform::NativeFileAccess::FullPath("2.txt");
          const std::string open_error =
              "Cannot open file \"" + platform::NativeFileAccess::FullPath("1.txt") + "\". ";
          const std::string create_error = "Cannot create file \"" + output + "\". ";
          // Only a failure after the new content took the output's place is of its own kind.
          EXPECT_EQ(kind, fault.expect == Expect::kReplacedError
                              ? platform::Error::Kind::kReplacedUnflushed
                              : platform::Error::Kind::kFailed);
          switch (fault.expect) {
            case Expect::kDone:
              EXPECT_EQ(message, "(nothing thrown)");
              break;
            case Expect::kOpenError:
              EXPECT_EQ(message.rfind(open_error, 0), 0u) << message;
              break;
            case Expect::kReadError:
              EXPECT_EQ(message, "Cannot read file \"" +
                                     platform::NativeFileAccess::FullPath("1.txt") + "\". " +
                                     platform::NativeFileAccess::SystemErrorText(fault.code));
              break;
            case Expect::kCreateError:
              // The system's own reason for the call that failed, a lock's in its own words.
              EXPECT_EQ(
                  message,
                  create_error + (fault.call == Call::kLock
                                      ? platform::NativeFileAccess::kInUseReason
                                      : platform::NativeFileAccess::SystemErrorText(fault.code)));
              break;
            case Expect::kWriteError:
              EXPECT_EQ(message, "Stream write error");
              break;
            case Expect::kReplacedError:
              EXPECT_EQ(message, "\"" + output +
                                     (existing ? "\" was replaced, but " : "\" was created, but ") +
                                     fault.what_failed + ": " +
                                     platform::NativeFileAccess::SystemErrorText(fault.code));
              break;
          }
          const bool replaced =
              fault.expect == Expect::kDone || fault.expect == Expect::kReplacedError;
          if (replaced) {
            EXPECT_TRUE(IsCipherOf(ReadFile("2.txt"), plain));
          } else if (existing) {
            EXPECT_EQ(ReadFile("2.txt"), "old cipher");
          }
          std::vector<std::string> files_left = replaced || existing
                                                    ? std::vector<std::string>{"1.txt", "2.txt"}
                                                    : std::vector<std::string>{"1.txt"};
          if (left_temp) files_left.insert(files_left.begin(), kLeftTemp);
          EXPECT_EQ(FolderEntries(), files_left);
          EXPECT_EQ(ReadFile("1.txt"), plain);
          // The old content is in the trash exactly when it was replaced.
          const bool trashed = replaced && existing;
          EXPECT_EQ(InPrivateTrash("files"),
                    trashed ? std::vector<std::string>{"2.txt"} : std::vector<std::string>{});
          EXPECT_EQ(InPrivateTrash("info"), trashed ? std::vector<std::string>{"2.txt.trashinfo"}
                                                    : std::vector<std::string>{});
          if (trashed) {
            EXPECT_EQ(ReadFile(PrivateTrashFolder() + "/files/2.txt"), "old cipher");
          }
        }
      }
    }
  }
  std::printf("%d fault cases checked, %d not reachable here\n", cases, unreached);
}

// Whether `message` is one that a failed load or save gives: the open or read error of the
// input, the create error of the output, the write error, or, after the new content took the
// output's place, what failed then.
bool IsFailureMessage(const std::string& message, platform::Error::Kind kind) {
  const std::string input = platform::NativeFileAccess::FullPath("1.txt");
  const std::string output = platform::NativeFileAccess::FullPath("2.txt");
  if (kind == platform::Error::Kind::kReplacedUnflushed) {
    return message.rfind("\"" + output + "\" was ", 0) == 0;
  }
  return message.rfind("Cannot open file \"" + input + "\". ", 0) == 0 ||
         message.rfind("Cannot read file \"" + input + "\". ", 0) == 0 ||
         message.rfind("Cannot create file \"" + output + "\". ", 0) == 0 ||
         message == "Stream write error";
}

TEST(FaultCampaignTest, EachCallOfEachKindFailsInTurnAndNoFileIsLost) {
  // Every call the seam offers, the first of its kind, then the second and on until a command
  // makes no more of that kind, over an existing and a new output, with unnamed and named
  // temporaries, from the window and the command line.
  const std::pair<Call, const char*> kinds[] = {
      {Call::kOpen, "open"},   {Call::kRead, "read"},   {Call::kWrite, "write"},
      {Call::kSeek, "seek"},   {Call::kLock, "lock"},   {Call::kChmod, "chmod"},
      {Call::kChown, "chown"}, {Call::kXattr, "xattr"}, {Call::kWriteBack, "write-back"},
      {Call::kSync, "sync"},   {Call::kLink, "link"},   {Call::kRename, "rename"},
      {Call::kClose, "close"},
  };
  const std::string plain = PlainText();
  int cases = 0;
  for (const auto& [call, what] : kinds) {
    for (const bool existing : {true, false}) {
      for (const bool unnamed : {true, false}) {
        for (const bool window : {true, false}) {
          for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(what) + " call " + std::to_string(nth) +
                         Situation(existing, unnamed, window));
            std::filesystem::remove_all(PrivateTrashFolder());
            TempFolder folder;
            WriteCampaignFiles(plain, existing);
            FaultyFiles files(call, nth, EIO, unnamed);
            TestHost host(window, files);
            const auto [message, kind] = Thrown([&] {
              EncryptFile(host, {kPlainFileName, kCipherFileName, 512, 2});
            });
            if (!files.calls().fired) break;
            ++cases;
            const bool replaced =
                message == "(nothing thrown)" || kind == platform::Error::Kind::kReplacedUnflushed;
            if (message != "(nothing thrown)") {
              EXPECT_TRUE(IsFailureMessage(message, kind)) << message;
            }
            if (replaced) {
              EXPECT_TRUE(IsCipherOf(ReadFile("2.txt"), plain));
            } else if (existing) {
              EXPECT_EQ(ReadFile("2.txt"), "old cipher");
            }
            const std::vector<std::string> left = replaced || existing
                                                      ? std::vector<std::string>{"1.txt", "2.txt"}
                                                      : std::vector<std::string>{"1.txt"};
            EXPECT_EQ(FolderEntries(), left);
            EXPECT_EQ(ReadFile("1.txt"), plain);
            const std::vector<std::string> trashed = replaced && existing
                                                         ? std::vector<std::string>{"2.txt"}
                                                         : std::vector<std::string>{};
            EXPECT_EQ(InPrivateTrash("files"), trashed);
          }
        }
      }
    }
  }
  std::printf("%d calls failed in turn\n", cases);
}

TEST(FaultCampaignTest, EveryCallOfTheTrashFailsInTurnAndReplacesNothing) {
  const std::string plain = PlainText();
  // Each step of the trash: its folders, the description, the old content's link, the flushes.
  const std::pair<Call, int> kinds[] = {{Call::kTrashFolder, 4},
                                        {Call::kTrashInfo, 2},
                                        {Call::kTrashLink, 1},
                                        {Call::kTrashFlush, 4}};
  for (const auto& [kind, at_least] : kinds) {
    int calls = 0;
    for (int nth = 1;; ++nth) {
      bool fired = false;
      for (const bool window : {true, false}) {
        SCOPED_TRACE("trash call " + std::to_string(static_cast<int>(kind)) + "/" +
                     std::to_string(nth) + (window ? ", window" : ", command line"));
        std::filesystem::remove_all(PrivateTrashFolder());
        TempFolder folder;
        WriteFile("1.txt", plain);
        WriteFile("2.txt", "old cipher");
        FaultyFiles files(kind, nth, EIO);
        TestHost host(window);
        TestHost faulty(window, files);
        platform::Error::Kind error_kind = platform::Error::Kind::kFailed;
        const std::string message = testing_support::ThrownMessage([&] {
          try {
            EncryptFile(faulty, {kPlainFileName, kCipherFileName, 512, 2});
          } catch (const platform::Error& e) {
            error_kind = e.GetKind();
            throw;
          }
        });
        fired = files.calls().fired;
        if (!fired) {
          // Past the last call: the save went through, the old content in the trash.
          EXPECT_EQ(message, "(nothing thrown)");
          EXPECT_EQ(InPrivateTrash("files"), std::vector<std::string>{"2.txt"});
          continue;
        }
        // No trash can take it: the message names the trash and why.
        EXPECT_EQ(error_kind, platform::Error::Kind::kNoTrash);
        const std::string lead =
            "Cannot put file \"" + platform::NativeFileAccess::FullPath("2.txt") +
            "\" in the trash: \"" + PrivateTrashFolder() + "\" cannot be used: ";
        EXPECT_EQ(message.substr(0, lead.size()), lead);
        const std::string reason = platform::NativeFileAccess::SystemErrorText(EIO);
        EXPECT_GE(message.size(), reason.size());
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), reason.size())), reason);
        EXPECT_EQ(ReadFile("2.txt"), "old cipher");
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
        // Folders may have been made; no entry is left in them (a missing one lists nothing).
        EXPECT_EQ(InPrivateTrash("files"), std::vector<std::string>{});
        EXPECT_EQ(InPrivateTrash("info"), std::vector<std::string>{});
        // Once the trash works again, the same command puts the old content there.
        EXPECT_EQ(EncryptFile(host).trashed, PrivateTrashFolder() + "/files/2.txt");
        EXPECT_EQ(ReadFile(PrivateTrashFolder() + "/files/2.txt"), "old cipher");
        EXPECT_EQ(InPrivateTrash("info"), std::vector<std::string>{"2.txt.trashinfo"});
      }
      if (!fired) break;
      ++calls;
    }
    EXPECT_GE(calls, at_least) << static_cast<int>(kind);
    std::printf("%d calls of trash step %d checked\n", calls, static_cast<int>(kind));
  }
}

enum class Change { kTruncate, kOverwrite, kOverwriteKeepingTheTime, kEndEarly };

// Truncates the input, or overwrites part of it in place (setting its time of change back, as
// touch -r, cp -p, rsync -t and tar x do), between two of its blocks, as a program that ignores
// locks would; or ends it early there, as a network or FUSE file system can.
class ChangesTheInputCalls : public platform::SystemCalls {
 public:
  ChangesTheInputCalls(Change change, int nth) : change_(change), nth_(nth) {}

  std::ptrdiff_t ReadSome(NativeFile file, char* data, std::size_t size) override {
    if (ended_) return 0;
    return SystemCalls::ReadSome(file, data, size);
  }

 protected:
  int InjectedError(Call call) override {
    if (call != Call::kRead || ++reads_ != nth_) return 0;
    struct stat before {};
    ::stat("1.txt", &before);
    switch (change_) {
      case Change::kTruncate:
        (void)!::truncate("1.txt", 3000);
        break;
      case Change::kOverwrite:
      case Change::kOverwriteKeepingTheTime: {
        const int fd = ::open("1.txt", O_WRONLY);
        (void)!::pwrite(fd, "NOT THE SAME", 12, 100);
        ::close(fd);
        if (change_ == Change::kOverwriteKeepingTheTime) {
          const timespec times[2] = {before.st_atim, before.st_mtim};
          ::utimensat(AT_FDCWD, "1.txt", times, 0);
        }
        break;
      }
      case Change::kEndEarly:
        ended_ = true;
        break;
    }
    return 0;
  }

 private:
  Change change_;
  int nth_;
  int reads_ = 0;
  bool ended_ = false;
};
using ChangesTheInput = testing_support::FilesWith<ChangesTheInputCalls>;

TEST(FaultCampaignTest, InputChangedWhileReadIsAnOpenErrorAndTheOutputStays) {
  const std::string plain = PlainText();
  const std::pair<Change, const char*> changes[] = {
      {Change::kTruncate, "truncated"},
      {Change::kOverwrite, "overwritten"},
      {Change::kOverwriteKeepingTheTime, "overwritten, its time set back"},
      {Change::kEndEarly, "ended early"},
  };
  for (const auto& [change, what] : changes) {
    for (const bool window : {true, false}) {
      // The window reads the input twice, to count its lines and to work on them: a change
      // during either pass, or between them, is seen.
      for (const int nth : window ? std::vector<int>{3, 28, 40} : std::vector<int>{3}) {
        SCOPED_TRACE(std::string(what) + (window ? ", window, read " : ", command line, read ") +
                     std::to_string(nth));
        TempFolder folder;
        WriteFile("1.txt", plain);
        const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, "1.txt", old_times, 0), 0);
        WriteFile("2.txt", "old cipher");
        ChangesTheInput files(change, nth);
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
