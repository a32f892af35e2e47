// Every system call of a load and a save fails in turn, as the commands make them: whatever
// fails, the old output stays byte for byte or the new one is complete, no temporary stays
// behind, and the user gets the open, create or write error.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "app/file_workflow.hpp"
#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "lib/unprivileged.hpp"
#include "platform/system/cp1251.hpp"
#include "platform/system/native_file_access.hpp"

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

class Host : public CommandHost {
 public:
  Host(platform::FileAccess& files, bool window) : files_(files), window_(window) {}
  const AlphabetTable& Table() const override { return testing_support::BuiltTable(); }
  platform::FileAccess& Files() override { return files_; }
  LineList* ResultList() override { return window_ ? &result_ : nullptr; }
  bool CountsLines() const override { return window_; }

 private:
  platform::FileAccess& files_;
  bool window_;
  LineList result_;
};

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
    {"permissions", Call::kChmod, 1, EIO, Expect::kCreateError, false, false},
    {"owner", Call::kChown, 1, EIO, Expect::kCreateError, false, true},
    {"attribute", Call::kXattr, 1, EIO, Expect::kCreateError, false, true},
    {"first write", kWrite, 1, ENOSPC, Expect::kWriteError, false, false},
    {"later write", kWrite, 3, EIO, Expect::kWriteError, false, false},
    {"write interrupted", kWrite, 2, EINTR, Expect::kDone, false, false},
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
        Host host(files, window);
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
    Host host(files, false);
    return EncryptFile(host, {kPlainFileName, kCipherFileName, 1024, 2}) == CommandOutcome{} &&
           IsCipherOf(ReadFile("2.txt"), plain);
  }));
}

}  // namespace
}  // namespace linecipher
