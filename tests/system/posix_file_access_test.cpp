#include "platform/system/native_file_access.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "lib/unnamed_files.hpp"
#include "lib/unprivileged.hpp"
#include "platform/system/console.hpp"
#include "text/cp1251.hpp"

namespace linecipher::platform {
namespace {

using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::RunUnprivileged;
using testing_support::ShortWriteFiles;
using testing_support::TempFolder;
using testing_support::ThrownMessage;
using testing_support::WriteFile;

std::string Here(const std::string& name) {
  return std::filesystem::current_path().string() + "/" + name;
}

TEST(NativeFileAccessTest, ReadsWholeFile) {
  TempFolder folder;
  std::string big(3'000'000, 'x');
  big[1234] = '\0';
  WriteFile("1.txt", big);
  NativeFileAccess files;
  EXPECT_EQ(files.ReadAll("1.txt"), big);
  WriteFile("empty.txt", "");
  EXPECT_EQ(files.ReadAll("empty.txt"), "");
}

TEST(NativeFileAccessTest, OpenErrorsNameTheFullPathAndTheReason) {
  TempFolder folder;
  NativeFileAccess files;
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("1.txt"); }),
            "Cannot open file \"" + Here("1.txt") + "\". No such file or directory");
  std::filesystem::create_directory("dir.txt");
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("dir.txt"); }),
            "Cannot open file \"" + Here("dir.txt") + "\". Is a directory");
}

TEST(NativeFileAccessTest, ErrorsGiveNamesExactlyForTheCommandLineAndAsTheBoxCan) {
  TempFolder folder;
  NativeFileAccess files;
  const std::string outside = "Straße 日本.txt";
  try {
    files.ReadAll(outside);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    const std::string text =
        "Cannot open file \"" + Here(outside) + "\". No such file or directory";
    EXPECT_EQ(e.Utf8(), text);
    EXPECT_EQ(e.what(), cp1251::FromUtf8(text));  // "Stra?e ??.txt"
  }
  std::filesystem::create_directory("bad\xFF");
  try {
    files.Replace("bad\xFF", "new");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Utf8(), "Cannot create file \"" + Here("bad\\xFF") + "\". Is a directory");
    EXPECT_EQ(e.what(), e.Utf8());
  }
}

TEST(NativeFileAccessTest, FileBeingWrittenElsewhereCannotBeOpened) {
  TempFolder folder;
  WriteFile("2.txt", "data");
  const int writer = ::open("2.txt", O_RDWR);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  NativeFileAccess files;
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("2.txt"); }),
            "Cannot open file \"" + Here("2.txt") + "\". Another program is using the file");
  EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "new"); }),
            "Cannot create file \"" + Here("2.txt") + "\". Another program is using the file");
  ::close(writer);
  EXPECT_EQ(ReadFile("2.txt"), "data");

  // Readers share: a file being read elsewhere can be read, but not replaced.
  const int reader = ::open("2.txt", O_RDONLY);
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(files.ReadAll("2.txt"), "data");
  EXPECT_NE(ThrownMessage([&] { files.Replace("2.txt", "new"); }), "(nothing thrown)");
  ::close(reader);
}

TEST(NativeFileAccessTest, ReplaceWritesExactlyTheBytes) {
  TempFolder folder;
  NativeFileAccess files;
  files.Replace("1.txt", "A\r\nB\r\n");
  EXPECT_EQ(ReadFile("1.txt"), "A\r\nB\r\n");
  files.Replace("1.txt", "");
  EXPECT_EQ(ReadFile("1.txt"), "");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
}

TEST(NativeFileAccessTest, ReplaceKeepsPermissionsAndLinks) {
  TempFolder folder;
  WriteFile("real.txt", "old");
  ::chmod("real.txt", 0640);
  std::filesystem::create_symlink("real.txt", "2.txt");
  NativeFileAccess files;
  files.Replace("2.txt", "new");
  EXPECT_TRUE(std::filesystem::is_symlink("2.txt"));
  EXPECT_EQ(ReadFile("real.txt"), "new");
  struct stat st {};
  ::stat("real.txt", &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(NativeFileAccessTest, CreateErrorsKeepTheOldContent) {
  TempFolder folder;
  NativeFileAccess files;
  std::filesystem::create_directory("2.txt");
  EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "x"); }),
            "Cannot create file \"" + Here("2.txt") + "\". Is a directory");
  EXPECT_EQ(ThrownMessage([&] { files.Replace("missing/1.txt", "x"); }),
            "Cannot create file \"" + Here("missing/1.txt") + "\". No such file or directory");

  std::filesystem::create_directory("ro");
  WriteFile("ro/1.txt", "old");
  WriteFile("readonly.txt", "old");
  ::chmod("readonly.txt", 0444);
  ::chmod("ro", 0555);
  ::chmod(".", 0777);
  EXPECT_TRUE(RunUnprivileged([&] {
    const std::string denied = "\". Permission denied";
    NativeFileAccess unprivileged;
    return ThrownMessage([&] { unprivileged.Replace("readonly.txt", "x"); }) ==
               "Cannot create file \"" + Here("readonly.txt") + denied &&
           ThrownMessage([&] { unprivileged.Replace("ro/2.txt", "x"); }) ==
               "Cannot create file \"" + Here("ro/2.txt") + denied &&
           // The file itself is writable, but no temporary can be made beside it.
           ThrownMessage([&] { unprivileged.Replace("ro/1.txt", "x"); }) ==
               "Cannot create file \"" + Here("ro/1.txt") + denied;
  }));
  ::chmod("ro", 0755);
  EXPECT_EQ(ReadFile("readonly.txt"), "old");
  EXPECT_EQ(ReadFile("ro/1.txt"), "old");
  EXPECT_FALSE(std::filesystem::exists("ro/2.txt"));
}

TEST(NativeFileAccessTest, FailedWriteKeepsTheOldContentAndLeavesNoTemporary) {
  TempFolder folder;
  WriteFile("1.txt", "previous plaintext");
  ShortWriteFiles files;
  EXPECT_EQ(ThrownMessage([&] { files.Replace("1.txt", std::string(1000, 'n')); }),
            "Stream write error");
  EXPECT_EQ(ReadFile("1.txt"), "previous plaintext");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});

  // A new file that could not be written is not left behind empty.
  ShortWriteFiles fresh;
  EXPECT_EQ(ThrownMessage([&] { fresh.Replace("2.txt", "cipher"); }), "Stream write error");
  EXPECT_FALSE(std::filesystem::exists("2.txt"));
}

// Ends the test program if a call hangs, instead of the whole suite.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
};

TEST(NativeFileAccessTest, SpecialFilesAreRefusedWithoutWaiting) {
  HangGuard guard(20);
  TempFolder folder;
  const std::string not_regular = "\". Not a regular file";
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink("/dev/null", "device");
  NativeFileAccess files;
  // A pipe or a device under the input's name is not read (a pipe would wait for a writer);
  // one under the output's is not replaced (as root, /dev/null itself would be).
  for (const char* name : {"fifo", "device"}) {
    EXPECT_EQ(ThrownMessage([&] { files.ReadAll(name); }),
              "Cannot open file \"" + Here(name) + not_regular)
        << name;
  }
  EXPECT_EQ(
      ThrownMessage([&] { files.ReadAll("socket"); }),
      "Cannot open file \"" + Here("socket") + "\". " + NativeFileAccess::SystemErrorText(ENXIO));
  for (const char* name : {"fifo", "device", "socket"}) {
    EXPECT_EQ(ThrownMessage([&] { files.Replace(name, "x"); }),
              "Cannot create file \"" + Here(name) + not_regular)
        << name;
  }
  EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
  EXPECT_TRUE(std::filesystem::is_socket("socket"));
  EXPECT_EQ(std::filesystem::read_symlink("device"), "/dev/null");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"device", "fifo", "socket"}));
  ::close(sock);
}

TEST(NativeFileAccessTest, NothingIsNamedUntilTheNewContentIsComplete) {
  TempFolder folder;
  NativeFileAccess files;
  {
    const auto output = files.CreateOutput("2.txt");
    output->Write("cipher");
    // Neither an empty output nor a temporary: a crash now leaves the folder as it was.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  const auto output = files.CreateOutput("2.txt");
  output->Write("cipher");
  output->Commit();
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
  EXPECT_EQ(ReadFile("2.txt"), "cipher");

  // What a save killed between naming its content and the rename leaves goes with the next.
  WriteFile(".2.txt.lcnew", "half a save");
  files.Replace("2.txt", "next");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
  EXPECT_EQ(ReadFile("2.txt"), "next");

  // One that a save under way holds is not touched, and said to be in use.
  WriteFile(".2.txt.lcnew", "a save under way");
  const int holder = ::open(".2.txt.lcnew", O_RDWR);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "refused"); }),
            "Cannot create file \"" + Here("2.txt") + "\". Another program is using the file");
  ::close(holder);
  EXPECT_EQ(ReadFile(".2.txt.lcnew"), "a save under way");
  EXPECT_EQ(ReadFile("2.txt"), "next");
  std::filesystem::remove(".2.txt.lcnew");
}

// A file system without unnamed files: saves fall back to a named temporary.
class NoUnnamedFilesCalls : public testing_support::UnnamedFilesSwitch<> {
 public:
  NoUnnamedFilesCalls() { unnamed_files = false; }
};
using NoUnnamedFiles = testing_support::FilesWith<NoUnnamedFilesCalls>;

TEST(NativeFileAccessTest, NewOutputCreatedDuringASaveIsReplacedUnlessItIsInUse) {
  // A save of a new output that another save creates while this one works: this one finds it
  // at its commit and replaces it, with an unnamed temporary and with a named one.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    TempFolder folder;
    NativeFileAccess other;
    NoUnnamedFiles without_unnamed;
    NativeFileAccess& files = unnamed ? other : without_unnamed;
    {
      const auto later = files.CreateOutput("2.txt");
      later->Write("later");
      other.Replace("2.txt", "first");
      later->Commit();
    }
    EXPECT_EQ(ReadFile("2.txt"), "later");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});

    // Created meanwhile by a program that still holds it: refused, and its file stays.
    std::filesystem::remove("2.txt");
    const int holder = [&] {
      const auto waiting = files.CreateOutput("2.txt");
      waiting->Write("mine");
      WriteFile("2.txt", "theirs");
      const int fd = ::open("2.txt", O_RDWR);
      EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      EXPECT_EQ(ThrownMessage([&] { waiting->Commit(); }),
                "Cannot create file \"" + Here("2.txt") + "\". Another program is using the file");
      return fd;
    }();
    ::close(holder);
    EXPECT_EQ(ReadFile("2.txt"), "theirs");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
  }
}

TEST(NativeFileAccessTest, NamedTemporaryGoesOnFailureAndOnSignals) {
  TempFolder folder;
  NoUnnamedFiles files;
  files.Replace("2.txt", "old");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
  {
    const auto output = files.CreateOutput("2.txt");
    output->Write("partial");
    EXPECT_EQ(FolderEntries().size(), 2u);  // the named temporary
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      NoUnnamedFiles child_files;
      const auto output = child_files.CreateOutput("2.txt");
      output->Write("new");
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(FolderEntries().size(), 2u);
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"}) << "signal " << signal;
    EXPECT_EQ(ReadFile("2.txt"), "old");
    ::close(ready[0]);
    ::close(ready[1]);
  }
}

TEST(NativeFileAccessTest, IgnoredSignalsStayIgnoredDuringASave) {
  // Under nohup, or as a background job, SIGHUP or SIGINT is ignored: a save with a named
  // temporary must not make it deadly.
  TempFolder folder;
  NoUnnamedFiles setup;
  setup.Replace("2.txt", "old");
  for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(signal, SIG_IGN);
      NoUnnamedFiles child_files;
      const auto output = child_files.CreateOutput("2.txt");
      output->Write("new");
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      if (now.sa_handler != SIG_IGN) ::_exit(3);
      ::raise(signal);
      output->Commit();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal;
    EXPECT_EQ(ReadFile("2.txt"), "new") << "signal " << signal;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
    setup.Replace("2.txt", "old");
  }
}

TEST(NativeFileAccessTest, NamedTemporaryLeftByAKilledSaveGoesWithTheNext) {
  // Without unnamed files the temporary has its name from the start; a save killed with
  // SIGKILL leaves it, and the next save of that output, new or existing, removes it.
  TempFolder folder;
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing output" : "new output");
    std::filesystem::remove("2.txt");
    if (existing) WriteFile("2.txt", "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      NoUnnamedFiles child_files;
      const auto output = child_files.CreateOutput("2.txt");
      output->Write(std::string(100'000, 'k'));
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    NoUnnamedFiles files;
    // While that save is under way its temporary is in use: another save of the output does
    // not take it for a leftover.
    if (!existing) {
      EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "meanwhile"); }),
                "Cannot create file \"" + Here("2.txt") + "\". Another program is using the file");
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const std::vector<std::string> left = existing
                                              ? std::vector<std::string>{".2.txt.lcnew", "2.txt"}
                                              : std::vector<std::string>{".2.txt.lcnew"};
    EXPECT_EQ(FolderEntries(), left);
    files.Replace("2.txt", "next");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
    EXPECT_EQ(ReadFile("2.txt"), "next");
  }
}

// A file system that cannot remove what a killed save left (EIO), and with `unnamed` false has
// no unnamed files either.
class LeftTempStaysCalls : public testing_support::UnnamedFilesSwitch<> {
 public:
  explicit LeftTempStaysCalls(bool unnamed) { unnamed_files = unnamed; }

 protected:
  int InjectedError(Call call) override { return call == Call::kRemove ? EIO : 0; }
};

TEST(NativeFileAccessTest, LeftTemporaryThatCannotBeRemovedGivesTheSystemsReason) {
  // An unnamed temporary takes the fixed name just before the rename over an existing output; a
  // named one takes it at the start.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    TempFolder folder;
    WriteFile("2.txt", "old");
    WriteFile(".2.txt.lcnew", "half a save");
    testing_support::FilesWith<LeftTempStaysCalls> files(unnamed);
    EXPECT_EQ(
        ThrownMessage([&] { files.Replace("2.txt", "new"); }),
        "Cannot create file \"" + Here("2.txt") + "\". " + NativeFileAccess::SystemErrorText(EIO));
    EXPECT_EQ(ReadFile("2.txt"), "old");
    EXPECT_EQ(ReadFile(".2.txt.lcnew"), "half a save");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{".2.txt.lcnew", "2.txt"}));
  }
}

TEST(NativeFileAccessTest, AnyNameTheFolderTakesCanBeReplaced) {
  // ".NAME.lcnew" passes the longest name for names of 249 bytes and more.
  TempFolder folder;
  for (const std::size_t length : {std::size_t{248}, std::size_t{249}, std::size_t{255}}) {
    const std::string name(length, 'n');
    NativeFileAccess unnamed;
    NoUnnamedFiles named;
    for (NativeFileAccess* files : std::vector<NativeFileAccess*>{&unnamed, &named}) {
      files->Replace(name, "first");
      EXPECT_EQ(ThrownMessage([&] { files->Replace(name, "second"); }), "(nothing thrown)")
          << length;
      EXPECT_EQ(ReadFile(name), "second");
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{name});
      std::filesystem::remove(name);
    }
  }
}

TEST(NativeFileAccessTest, NewFileGetsWhatAPlainCreateGives) {
  // A folder with a default access list: a new file is made from it, not from the umask.
  TempFolder folder;
  std::filesystem::create_directory("shared");
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  struct {
    std::uint32_t version = 2;
    Entry entries[5] = {{0x01, 6, ~0u},    // owner rw
                        {0x02, 6, 12345},  // a named user rw
                        {0x04, 6, ~0u},    // group rw
                        {0x10, 6, ~0u},    // mask rw
                        {0x20, 4, ~0u}};   // others r
  } acl;
  if (::setxattr("shared", "system.posix_acl_default", &acl, sizeof acl, 0) != 0) {
    GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
  }
  const mode_t old_umask = ::umask(022);
  ::close(::open("shared/plain", O_WRONLY | O_CREAT | O_EXCL, 0666));
  NativeFileAccess unnamed;
  NoUnnamedFiles named;
  unnamed.Replace("shared/1.txt", "x");
  named.Replace("shared/2.txt", "x");
  ::umask(old_umask);
  auto access_list = [](const char* name) {
    std::string value(256, '\0');
    const ssize_t got = ::getxattr(name, "system.posix_acl_access", value.data(), value.size());
    value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return value;
  };
  auto mode = [](const char* name) {
    struct stat st {};
    ::stat(name, &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode("shared/plain"), 0664u);
  for (const char* name : {"shared/1.txt", "shared/2.txt"}) {
    EXPECT_EQ(mode(name), mode("shared/plain")) << name;
    EXPECT_EQ(access_list(name), access_list("shared/plain")) << name;
  }
}

TEST(NativeFileAccessTest, NewFileGetsNoMorePermissionsThanItsInput) {
  TempFolder folder;
  struct Case {
    mode_t input, umask, created;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0644, 077, 0600},
      {0755, 022, 0644}, {0666, 002, 0664}, {0400, 022, 0400},
  };
  const mode_t old_umask = ::umask(022);
  for (const bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.input) + (unnamed ? ", unnamed" : ", named"));
      WriteFile("in.txt", "text");
      ASSERT_EQ(::chmod("in.txt", c.input), 0);
      ::umask(c.umask);
      NativeFileAccess plain;
      NoUnnamedFiles named;
      NativeFileAccess& files = unnamed ? plain : named;
      const auto input = files.OpenInput("in.txt");
      const auto output = files.CreateOutput("out.txt", input->Identity());
      output->Write("decrypted");
      output->Commit();
      struct stat st {};
      ASSERT_EQ(::stat("out.txt", &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.created);
      // A file that exists keeps the permissions its owner gave it.
      ASSERT_EQ(::chmod("out.txt", 0664), 0);
      const auto again = files.CreateOutput("out.txt", input->Identity());
      again->Write("again");
      again->Commit();
      ASSERT_EQ(::stat("out.txt", &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0664u);
      std::filesystem::remove("out.txt");
      std::filesystem::remove("in.txt");
    }
  }
  ::umask(old_umask);
}

TEST(NativeFileAccessTest, ReplacedFileOfAnotherUserDoesNotPassItsModeOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  // A folder that everyone may write, with a file of root's that everyone may write: a user who
  // replaces it makes a file of their own, with what their own create gives.
  TempFolder folder;
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 0777), 0);
  WriteFile("shared/1.txt", "root's");
  ASSERT_EQ(::chmod("shared/1.txt", 0666), 0);
  EXPECT_TRUE(RunUnprivileged([] {
    ::umask(022);
    NativeFileAccess files;
    files.Replace("shared/1.txt", "decrypted");
    // One of the user's own keeps the mode the user gave it.
    files.Replace("shared/own.txt", "own");
    ::chmod("shared/own.txt", 0666);
    files.Replace("shared/own.txt", "own again");
    struct stat replaced {
    }, own{};
    return ::stat("shared/1.txt", &replaced) == 0 && ::stat("shared/own.txt", &own) == 0 &&
           replaced.st_uid == ::getuid() && (replaced.st_mode & 07777) == 0644 &&
           (own.st_mode & 07777) == 0666 && ReadFile("shared/1.txt") == "decrypted";
  }));
}

// Puts another folder with another 2.txt in place of the folder "d" while a save of d/2.txt
// is between its last write and its rename.
class SwapsTheFolderCalls : public testing_support::UnnamedFilesSwitch<> {
 public:
  explicit SwapsTheFolderCalls(bool unnamed) { unnamed_files = unnamed; }

 protected:
  int InjectedError(Call call) override {
    if (call == Call::kSync && !swapped_) {
      swapped_ = true;
      std::filesystem::rename("d", "d.old");
      std::filesystem::create_directory("d");
      WriteFile("d/2.txt", "another file");
      ::chmod("d/2.txt", 0600);
    }
    return 0;
  }

 private:
  bool swapped_ = false;
};
using SwapsTheFolder = testing_support::FilesWith<SwapsTheFolderCalls>;

TEST(NativeFileAccessTest, FolderSwappedDuringASaveKeepsTheNewContentInTheOpenedFolder) {
  for (const bool unnamed : {true, false}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + " temporary, " +
                   (existing ? "existing" : "new") + " output");
      TempFolder folder;
      std::filesystem::create_directory("d");
      if (existing) WriteFile("d/2.txt", "old");
      SwapsTheFolder files(unnamed);
      EXPECT_EQ(ThrownMessage([&] { files.Replace("d/2.txt", "new"); }), "(nothing thrown)");
      EXPECT_EQ(ReadFile("d/2.txt"), "another file");
      struct stat st {};
      ASSERT_EQ(::stat("d/2.txt", &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator("d"), {}), 1);
      EXPECT_EQ(ReadFile("d.old/2.txt"), "new");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator("d.old"), {}), 1);
    }
  }
}

TEST(NativeFileAccessTest, KilledSavesLeaveTheOldOrTheNewContentAndNothingElse) {
  // A child saves two large contents in turn until it is killed, at spread-out moments. The
  // new content has no name until it is complete; only a kill in the few calls between naming
  // it and renaming it over the output can leave that one name behind, which the next save
  // removes.
  TempFolder folder;
  const std::string a(24'000'000, 'a');
  const std::string b(24'000'000, 'b');
  NativeFileAccess files;
  files.Replace("2.txt", a);
  int left_named = 0;
  for (int kill_at_ms = 0; kill_at_ms < 200; kill_at_ms += 10) {
    const pid_t child = ::fork();
    if (child == 0) {
      NativeFileAccess child_files;
      try {
        for (int round = 0;; ++round) child_files.Replace("2.txt", round % 2 ? a : b);
      } catch (...) {
        ::_exit(1);  // never back into the test: its folder would be removed
      }
    }
    ::usleep(static_cast<useconds_t>(kill_at_ms * 1000 + 1000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the saving child failed after " << kill_at_ms << " ms";
    const std::string content = ReadFile("2.txt");
    EXPECT_TRUE(content == a || content == b) << "killed after " << kill_at_ms << " ms";
    const std::vector<std::string> entries = FolderEntries();
    if (entries == std::vector<std::string>{".2.txt.lcnew", "2.txt"}) {
      ++left_named;
    } else {
      EXPECT_EQ(entries, std::vector<std::string>{"2.txt"})
          << "killed after " << kill_at_ms << " ms";
    }
  }
  files.Replace("2.txt", a);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
  std::printf("20 kills, %d left the named temporary for the next save to remove\n", left_named);
}

TEST(NativeFileAccessTest, OwnerPermissionsAndAttributesAreKept) {
  TempFolder folder;
  WriteFile("2.txt", "old");
  ::chmod("2.txt", 0604);
  const bool attributes = ::setxattr("2.txt", "user.linecipher", "kept", 4, 0) == 0;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("2.txt", 65534, 65534), 0);
  }
  NativeFileAccess files;
  files.Replace("2.txt", "new");
  struct stat st {};
  ASSERT_EQ(::stat("2.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  if (attributes) {
    char value[8] = {};
    EXPECT_EQ(::getxattr("2.txt", "user.linecipher", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  EXPECT_EQ(ReadFile("2.txt"), "new");
  if (!root || !attributes) {
    GTEST_SKIP() << (root ? "" : "owner not checked: not root; ")
                 << (attributes ? "" : "no user attributes on this file system");
  }
}

TEST(NativeFileAccessTest, DanglingAndDeepLinksAreFollowedNeverReplaced) {
  TempFolder folder;
  NativeFileAccess files;
  std::filesystem::create_symlink("later.txt", "2.txt");
  files.Replace("2.txt", "created");
  EXPECT_TRUE(std::filesystem::is_symlink("2.txt"));
  EXPECT_EQ(ReadFile("later.txt"), "created");

  // A folder whose full path is longer than PATH_MAX.
  std::string deep;
  for (int i = 0; i < 30; ++i) {
    const std::string part(200, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(std::filesystem::create_directory(part));
    ASSERT_EQ(::chdir(part.c_str()), 0);
  }
  WriteFile("real.txt", "old");
  std::filesystem::create_symlink("real.txt", "1.txt");
  const std::string message = ThrownMessage([&] { files.Replace("1.txt", "new"); });
  EXPECT_TRUE(std::filesystem::is_symlink("1.txt")) << message;
  EXPECT_TRUE(ReadFile("real.txt") == "new" || ReadFile("real.txt") == "old") << message;
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "real.txt"}));
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
}

// A shared folder as /tmp is: sticky, anyone may write it, root's. The caller is the
// unprivileged user of RunUnprivileged; another user plants names in the folder.
constexpr uid_t kCaller = 65534;
constexpr uid_t kOtherUser = 4242;

// Plants `name` -> `target` as the user `owner`.
void PlantLink(const std::string& target, const std::string& name, uid_t owner) {
  std::filesystem::create_symlink(target, name);
  ASSERT_EQ(::lchown(name.c_str(), owner, owner), 0);
}

TEST(NativeFileAccessTest, LinksOfOtherUsersInSharedFoldersAreNeverFollowed) {
  TempFolder folder;
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's links needs root";
  ::chmod(".", 0755);
  std::filesystem::create_directory("home");
  WriteFile("home/precious.txt", "precious");
  WriteFile("home/mine.txt", "mine");
  ASSERT_EQ(::chown("home", kCaller, kCaller), 0);
  ASSERT_EQ(::chown("home/precious.txt", kCaller, kCaller), 0);
  ASSERT_EQ(::chown("home/mine.txt", kCaller, kCaller), 0);
  std::filesystem::create_directory("shared");
  ::chmod("shared", 01777);
  WriteFile("home/root.txt", "root's");
  ::chmod("home/root.txt", 0666);

  // Another user's link to a file of the caller's, and a dangling one into the caller's home.
  PlantLink("../home/precious.txt", "shared/2.txt", kOtherUser);
  PlantLink(Here("home/.bash_aliases"), "shared/1.txt", kOtherUser);
  // A link of the caller's own, one of another user that leads to it, and one of the folder's
  // owner: the kernel follows the first and the last.
  PlantLink("../home/mine.txt", "shared/mine.txt", kCaller);
  PlantLink("mine.txt", "shared/via.txt", kOtherUser);
  PlantLink("../home/root.txt", "shared/root.txt", 0);

  const std::string refused = "\". Permission denied: \"";
  const std::string planted = "\" is a symbolic link of user 4242 in a shared folder";
  EXPECT_TRUE(RunUnprivileged([&] {
    NativeFileAccess files;
    bool ok = true;
    for (const char* name : {"shared/2.txt", "shared/1.txt", "shared/via.txt"}) {
      const std::string message = ThrownMessage([&] { files.Replace(name, "attacker's"); });
      const bool expected =
          message == "Cannot create file \"" + Here(name) + refused + Here(name) + planted;
      if (!expected) std::fprintf(stderr, "%s: %s\n", name, message.c_str());
      ok = ok && expected;
    }
    files.Replace("shared/mine.txt", "new mine");
    files.Replace("shared/root.txt", "new root's");
    return ok;
  }));
  EXPECT_EQ(ReadFile("home/precious.txt"), "precious");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("home/.bash_aliases")));
  EXPECT_EQ(ReadFile("home/mine.txt"), "new mine");
  EXPECT_EQ(ReadFile("home/root.txt"), "new root's");
  EXPECT_TRUE(std::filesystem::is_symlink("shared/mine.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("home"), {}), 3);

  // Outside a shared folder another user's link is followed, as the kernel follows it.
  std::filesystem::create_directory("own");
  ASSERT_EQ(::chown("own", kCaller, kCaller), 0);
  PlantLink("../home/mine.txt", "own/2.txt", kOtherUser);
  EXPECT_TRUE(RunUnprivileged([&] {
    NativeFileAccess files;
    files.Replace("own/2.txt", "through a link in a folder of the caller's");
    return true;
  }));
  EXPECT_EQ(ReadFile("home/mine.txt"), "through a link in a folder of the caller's");
}

TEST(NativeFileAccessTest, NamesPlantedForTheTemporaryAreNeverFollowedOrRemoved) {
  TempFolder folder;
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  ::chmod(".", 0755);
  std::filesystem::create_directory("shared");
  ::chmod("shared", 01777);
  WriteFile("victim.txt", "the link's target");
  WriteFile("shared/2.txt", "old");
  ASSERT_EQ(::chown("shared/2.txt", kCaller, kCaller), 0);
  const std::string temp = "shared/.2.txt.lcnew";
  const std::pair<const char*, std::function<void()>> plants[] = {
      {"a file", [&] { WriteFile(temp, "planted"); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(temp.c_str(), 0666), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(temp); }},
      {"a symbolic link", [&] { std::filesystem::create_symlink("../victim.txt", temp); }},
  };
  for (const auto& [kind, plant] : plants) {
    SCOPED_TRACE(kind);
    plant();
    ASSERT_EQ(::lchown(temp.c_str(), kOtherUser, kOtherUser), 0);
    ::fchmodat(AT_FDCWD, temp.c_str(), 0777, 0);
    const std::string expected = "Cannot create file \"" + Here("shared/2.txt") +
                                 "\". The name \"" + Here(temp) +
                                 "\" that the save needs is taken by " + kind + " of user 4242";
    EXPECT_TRUE(RunUnprivileged([&] {
      NativeFileAccess files;
      const std::string message = ThrownMessage([&] { files.Replace("shared/2.txt", "new"); });
      if (message != expected) std::fprintf(stderr, "%s\n", message.c_str());
      return message == expected;
    }));
    EXPECT_EQ(ReadFile("shared/2.txt"), "old");
    EXPECT_EQ(ReadFile("victim.txt"), "the link's target");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
    std::filesystem::remove(temp);
  }
  // A leftover of the caller's own goes with the save.
  WriteFile(temp, "left by a killed save");
  ASSERT_EQ(::chown(temp.c_str(), kCaller, kCaller), 0);
  EXPECT_TRUE(RunUnprivileged([&] {
    NativeFileAccess files;
    files.Replace("shared/2.txt", "new");
    return true;
  }));
  EXPECT_EQ(ReadFile("shared/2.txt"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("shared"), {}), 1);
}

// Runs `lock` on `name` in a child, which holds the lock until the returned function ends it.
std::function<void()> LockInChild(const char* name, int open_flags, short type) {
  int ready[2];
  if (::pipe(ready) != 0) return [] {};
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(name, open_flags);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_SETLK, &lock) == 0;  // a classic, per-process lock
    (void)!::write(ready[1], locked ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 'n';
  (void)!::read(ready[0], &answer, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(answer, 'y');
  return [child] {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  };
}

TEST(NativeFileAccessTest, FcntlLocksAreHonouredLikeFlock) {
  TempFolder folder;
  WriteFile("2.txt", "data");
  NativeFileAccess files;
  const std::string busy = "\". Another program is using the file";
  {
    const auto release = LockInChild("2.txt", O_RDWR, F_WRLCK);  // as lockf takes it
    EXPECT_EQ(ThrownMessage([&] { files.ReadAll("2.txt"); }),
              "Cannot open file \"" + Here("2.txt") + busy);
    EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "new"); }),
              "Cannot create file \"" + Here("2.txt") + busy);
    release();
  }
  {
    const auto release = LockInChild("2.txt", O_RDONLY, F_RDLCK);  // a reader elsewhere
    EXPECT_EQ(files.ReadAll("2.txt"), "data");
    EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "new"); }),
              "Cannot create file \"" + Here("2.txt") + busy);
    release();
  }
  EXPECT_EQ(ReadFile("2.txt"), "data");
  files.Replace("2.txt", "new");
  EXPECT_EQ(ReadFile("2.txt"), "new");
}

TEST(NativeFileAccessTest, FullDiskAndStickyFolderKeepTheOldContent) {
  TempFolder folder;
  if (::geteuid() != 0) GTEST_SKIP() << "disk-full and sticky-folder checks need root";
  // A file system of 1 MB, and one without free inodes.
  std::filesystem::create_directory("small");
  std::filesystem::create_directory("few");
  if (::system("mount -t tmpfs -o size=1m tmpfs small && "
               "mount -t tmpfs -o size=4m,nr_inodes=3 tmpfs few") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    ~Unmount() { (void)!::system("umount small; umount few"); }
  } unmount;
  NativeFileAccess files;
  WriteFile("small/2.txt", std::string(100'000, 'o'));
  EXPECT_EQ(ThrownMessage([&] { files.Replace("small/2.txt", std::string(2'000'000, 'n')); }),
            "Stream write error");
  EXPECT_EQ(ReadFile("small/2.txt"), std::string(100'000, 'o'));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("small"), {}), 1);

  WriteFile("few/2.txt", "old");
  WriteFile("few/other", "");  // the root folder, 2.txt and this take every inode
  EXPECT_EQ(ThrownMessage([&] { files.Replace("few/2.txt", "new"); }),
            "Cannot create file \"" + Here("few/2.txt") + "\". " +
                NativeFileAccess::SystemErrorText(ENOSPC));
  EXPECT_EQ(ReadFile("few/2.txt"), "old");

  // In a sticky folder nobody may replace another user's file, writable or not.
  std::filesystem::create_directory("sticky");
  ::chmod("sticky", 01777);
  WriteFile("sticky/2.txt", "root's");
  ::chmod("sticky/2.txt", 0666);
  EXPECT_TRUE(RunUnprivileged([&] {
    NativeFileAccess unprivileged;
    return ThrownMessage([&] { unprivileged.Replace("sticky/2.txt", "x"); }) ==
           "Cannot create file \"" + Here("sticky/2.txt") + "\". Operation not permitted";
  }));
  EXPECT_EQ(ReadFile("sticky/2.txt"), "root's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sticky"), {}), 1);
}

// Does `change` to the input before its `nth` read, as a program that ignores locks would.
class ChangesTheInputCalls : public SystemCalls {
 public:
  ChangesTheInputCalls(int nth, std::function<void()> change)
      : nth_(nth), change_(std::move(change)) {}

 protected:
  int InjectedError(Call call) override {
    if (call == Call::kRead && ++reads_ == nth_) change_();
    return 0;
  }

 private:
  int nth_;
  std::function<void()> change_;
  int reads_ = 0;
};
using ChangesTheInput = testing_support::FilesWith<ChangesTheInputCalls>;

TEST(NativeFileAccessTest, InputChangedWhileReadIsRefused) {
  TempFolder folder;
  const std::string content(1'000'000, 'r');
  const std::string changed =
      "Cannot open file \"" + Here("1.txt") + "\". " + NativeFileAccess::kChangedReason;
  auto overwrite = [] {
    const int fd = ::open("1.txt", O_WRONLY);
    (void)!::pwrite(fd, "written in place", 16, 10);
    ::close(fd);
  };
  // Overwritten in place with the time of change set back, as touch -r, cp -p, rsync -t and
  // tar x do: the size and the time are as they were, only the inode's change time is not.
  auto overwrite_keeping_the_time = [&] {
    struct stat before {};
    ::stat("1.txt", &before);
    overwrite();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, "1.txt", times, 0);
  };
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"truncated", [] { (void)!::truncate("1.txt", 100'000); }},
      {"extended", [] { (void)!::truncate("1.txt", 2'000'000); }},
      {"overwritten in place", overwrite},
      {"overwritten in place, its time set back", overwrite_keeping_the_time},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    WriteFile("1.txt", content);
    // An old time of change, so that any write gives another one.
    const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "1.txt", old_times, 0), 0);
    ChangesTheInput files(2, change);
    const auto input = files.OpenInput("1.txt");
    std::string block(300'000, '\0');
    EXPECT_EQ(input->Read(block.data(), block.size()), block.size());
    EXPECT_EQ(ThrownMessage([&] {
                while (input->Read(block.data(), block.size()) > 0) {
                }
              }),
              changed);
    // A count pass that read it all, and then a change before the work pass reads it again.
    WriteFile("1.txt", content);
    ASSERT_EQ(::utimensat(AT_FDCWD, "1.txt", old_times, 0), 0);
    ChangesTheInput later(1'000, change);
    const auto counted = later.OpenInput("1.txt");
    while (counted->Read(block.data(), block.size()) > 0) {
    }
    change();
    EXPECT_EQ(ThrownMessage([&] { counted->Rewind(); }), changed);
  }
  // An unchanged input reads to the end and rewinds as before.
  WriteFile("1.txt", content);
  NativeFileAccess files;
  const auto input = files.OpenInput("1.txt");
  std::string block(content.size() + 1, '\0');
  EXPECT_EQ(input->Read(block.data(), block.size()), content.size());
  EXPECT_EQ(input->Read(block.data(), block.size()), 0u);
  input->Rewind();
  EXPECT_EQ(input->Read(block.data(), block.size()), content.size());
}

using testing_support::EndsEarly;

TEST(NativeFileAccessTest, InputThatEndsBeforeItsSizeIsRefused) {
  TempFolder folder;
  WriteFile("1.txt", std::string(1'000'000, 'r'));
  const std::string changed =
      "Cannot open file \"" + Here("1.txt") + "\". " + NativeFileAccess::kChangedReason;
  std::string block(300'000, '\0');
  for (const int nth : {1, 2, 4}) {
    SCOPED_TRACE(nth);
    EndsEarly files(nth);
    const auto input = files.OpenInput("1.txt");
    EXPECT_EQ(ThrownMessage([&] {
                while (input->Read(block.data(), block.size()) > 0) {
                }
              }),
              changed);
  }
  // Read to its end, it ends where its size says, also after a rewind.
  EndsEarly files(5);
  const auto input = files.OpenInput("1.txt");
  std::size_t total = 0;
  while (const std::size_t got = input->Read(block.data(), block.size())) total += got;
  EXPECT_EQ(total, 1'000'000u);
  input->Rewind();
  EXPECT_EQ(ThrownMessage([&] {
              while (input->Read(block.data(), block.size()) > 0) {
              }
            }),
            changed);
}

TEST(NativeFileAccessTest, OnlyAReplacedFileHidesWhatIsWrittenUntilItsCommit) {
  TempFolder folder;
  NativeFileAccess files;
  EXPECT_TRUE(files.CreateOutput("2.txt")->ShowsOnlyAtCommit());
  EXPECT_FALSE(files.StandardOutput("standard output")->ShowsOnlyAtCommit());
  EXPECT_FALSE(files.OpenStreamOutput("/dev/null")->ShowsOnlyAtCommit());
}

TEST(NativeFileAccessTest, SystemReasonFollowsTheUsersLanguageForMessages) {
  // A Russian locale of its own, made where the test can write, and the C library's Russian
  // messages, which Debian's libc-l10n brings.
  if (::access("/usr/share/locale/ru/LC_MESSAGES/libc.mo", R_OK) != 0) {
    GTEST_SKIP() << "no Russian messages of the C library here";
  }
  TempFolder folder;
  if (std::system("localedef -i ru_RU -f UTF-8 ./ru_RU.UTF-8 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "localedef cannot make ru_RU.UTF-8 here";
  }
  const std::string locales = std::filesystem::current_path().string();
  const std::string missing = Here("1.txt");
  auto message_under = [&](const char* language) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("LOCPATH", locales.c_str(), 1);
      ::setenv("LC_ALL", language, 1);
      NativeFileAccess files;
      const std::string message = ThrownMessage([&] { files.OpenInput(missing); });
      (void)!::write(out[1], message.data(), message.size());
      ::_exit(0);
    }
    ::close(out[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
      message.append(buffer, got);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return message;
  };
  // The frame stays; the reason is the system's, in the user's language, in code page 1251.
  EXPECT_EQ(message_under("ru_RU.UTF-8"),
            "Cannot open file \"" + missing +
                "\". "
                "\xCD\xE5\xF2 \xF2\xE0\xEA\xEE\xE3\xEE \xF4\xE0\xE9\xEB\xE0 \xE8\xEB\xE8 "
                "\xEA\xE0\xF2\xE0\xEB\xEE\xE3\xE0");  // Нет такого файла или каталога
  EXPECT_EQ(message_under("C"), "Cannot open file \"" + missing + "\". No such file or directory");
}

// Runs `body` in a child started without standard input and output, and gives its exit code,
// or -1 when it did not exit normally.
int RunWithoutStandardStreams(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NativeFileAccessTest, ClosedStandardStreamsAreNeverTakenByAFile) {
  TempFolder folder;
  WriteFile("1.txt", "plaintext\r\n");
  WriteFile("2.txt", "ciphertext\r\n");
  // As the command line does it: the output is created while the input is open. Without a
  // stand-in, 1.txt would become descriptor 0 and be read as standard input, and 2.txt
  // descriptor 1, written as standard output.
  const int code = RunWithoutStandardStreams([] {
    MakeStandardStreamsValid();
    NativeFileAccess files;
    const auto input = files.OpenInput("1.txt");
    const auto output = files.CreateOutput("2.txt", input->Identity());
    struct stat in {
    }, null{};
    if (::fstat(STDIN_FILENO, &in) != 0 || ::stat("/dev/null", &null) != 0) return 10;
    if (in.st_rdev != null.st_rdev || !S_ISCHR(in.st_mode)) return 11;
    if (::write(STDOUT_FILENO, "lost", 4) != 4) return 12;
    if (!StandardStreamWasClosed(0) || !StandardStreamWasClosed(1) || StandardStreamWasClosed(2)) {
      return 13;
    }
    const std::string here = std::filesystem::current_path().string();
    if (ThrownMessage([&] { files.StandardInput(); }) !=
        "Cannot open file \"" + here + "/-\". Bad file descriptor") {
      return 14;
    }
    if (ThrownMessage([&] { files.StandardOutput("standard output"); }) !=
        "Cannot create file \"standard output\". Bad file descriptor") {
      return 15;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile("1.txt"), "plaintext\r\n");
  EXPECT_EQ(ReadFile("2.txt"), "ciphertext\r\n");

  // Open streams are left as they are.
  EXPECT_EQ(RunWithoutStandardStreams([] {
              const int file = ::open("1.txt", O_RDONLY);  // takes descriptor 0, on purpose
              MakeStandardStreamsValid();
              struct stat st {};
              return file == 0 && !StandardStreamWasClosed(0) && StandardStreamWasClosed(1) &&
                             ::fstat(0, &st) == 0 && S_ISREG(st.st_mode)
                         ? 0
                         : 1;
            }),
            0);
}

}  // namespace
}  // namespace linecipher::platform
