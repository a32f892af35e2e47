/*
 * Exercises NativeFileAccess on POSIX by running ReadAll and Replace inside a TempFolder, whose
 * fresh folder is the current directory for the test, and checking the files and the thrown
 * messages. Error messages are compared as whole strings built from the absolute path given by
 * Here and the system's reason text. Locks are taken with flock on separate descriptors: an
 * exclusive holder must block both calls, and a shared holder must block only Replace. Permission
 * cases go through RunUnprivileged, because a root process would pass them. CleanSystemText is
 * checked on its own at the end.
 */
#include "platform/native_file_access.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstring>
#include <functional>

#include "file_access_support.hpp"
#include "temp_folder.hpp"

namespace linecipher::platform {
namespace {

using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::ShortWriteFiles;
using testing_support::TempFolder;
using testing_support::ThrownMessage;
using testing_support::WriteFile;

// Builds the absolute path that the error messages quote from the current folder, which TempFolder
// has set, and the relative name; a folder /tmp/linecipher-abc123 and the name 1.txt give
// /tmp/linecipher-abc123/1.txt.
std::string Here(const std::string& name) {
  return std::filesystem::current_path().string() + "/" + name;
}

// Permission checks do not bind root, so they run in a child that has given root up.
bool RunUnprivileged(const std::function<bool()>& check) {
  // A process that is already unprivileged runs the check in place; only an effective root forks.
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  // The child reports its verdict only through its exit status, and _exit skips the exit handlers
  // and stream flushing it inherited from the test process.
  if (child == 0) {
    // The group is dropped before the user because a process that has left root can no longer
    // change its group; a failure in either call counts as a failed check.
    const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Anything other than a normal exit with status 0, a death by signal included, counts as
  // failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A 3,000,000-byte file with a NUL at offset 1234 shows that reading stops neither at a NUL nor at
// a buffer boundary; an empty file must give an empty string, not an error.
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

// The reason follows the quoted path after a period, as the system words it for a missing file and
// for a directory.
TEST(NativeFileAccessTest, OpenErrorsNameTheFullPathAndTheReason) {
  TempFolder folder;
  NativeFileAccess files;
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("1.txt"); }),
            "Cannot open file \"" + Here("1.txt") + "\". No such file or directory");
  std::filesystem::create_directory("dir.txt");
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("dir.txt"); }),
            "Cannot open file \"" + Here("dir.txt") + "\". Is a directory");
}

// An exclusive flock on another descriptor stands for a writer elsewhere: both calls must refuse
// with the would-block reason, and once the lock is gone the file must still hold its old content.
TEST(NativeFileAccessTest, FileBeingWrittenElsewhereCannotBeOpened) {
  TempFolder folder;
  WriteFile("2.txt", "data");
  const int writer = ::open("2.txt", O_RDWR);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  NativeFileAccess files;
  EXPECT_EQ(ThrownMessage([&] { files.ReadAll("2.txt"); }),
            "Cannot open file \"" + Here("2.txt") + "\". Resource temporarily unavailable");
  EXPECT_EQ(ThrownMessage([&] { files.Replace("2.txt", "new"); }),
            "Cannot create file \"" + Here("2.txt") + "\". Resource temporarily unavailable");
  ::close(writer);
  EXPECT_EQ(ReadFile("2.txt"), "data");

  // Readers share: a file being read elsewhere can be read, but not replaced.
  const int reader = ::open("2.txt", O_RDONLY);
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(files.ReadAll("2.txt"), "data");
  // Here only the throw matters, not its exact message.
  EXPECT_NE(ThrownMessage([&] { files.Replace("2.txt", "new"); }), "(nothing thrown)");
  ::close(reader);
}

// CR LF pairs must pass unchanged, empty content must truncate the file, and no temporary may
// remain in the folder.
TEST(NativeFileAccessTest, ReplaceWritesExactlyTheBytes) {
  TempFolder folder;
  NativeFileAccess files;
  files.Replace("1.txt", "A\r\nB\r\n");
  EXPECT_EQ(ReadFile("1.txt"), "A\r\nB\r\n");
  files.Replace("1.txt", "");
  EXPECT_EQ(ReadFile("1.txt"), "");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"1.txt"});
}

// Replace through a symlink must write to the target, leave the link a link, and keep the target's
// 0640 mode instead of the mode a newly created file would get.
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
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each refused Replace must keep the earlier content and create nothing; the directory and
// missing-parent cases run as the current user.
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
  // readonly.txt lacks any write bit, and ro forbids new entries, so a new name in ro must fail as
  // well as the writable file already there.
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
  // ro was made writable again above so these reads and the existence check can run as the current
  // user; no refused call may have changed a file or left one behind.
  EXPECT_EQ(ReadFile("readonly.txt"), "old");
  EXPECT_EQ(ReadFile("ro/1.txt"), "old");
  EXPECT_FALSE(std::filesystem::exists("ro/2.txt"));
}

// ShortWriteFiles makes Replace fail with "Stream write error"; the earlier text must survive and
// the folder must hold only the original file.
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
  // A target that did not exist before the failed write must still not exist after it.
  EXPECT_FALSE(std::filesystem::exists("2.txt"));
}

// Spaces, CR, LF, tab and periods are stripped from the end until another character is reached, so
// text made only of them becomes empty, while a period inside the text, as in v1.2, stays.
TEST(CleanSystemTextTest, DropsTrailingSpacesControlsAndPeriods) {
  EXPECT_EQ(CleanSystemText("Access is denied. \r\n"), "Access is denied");
  EXPECT_EQ(CleanSystemText("No such file"), "No such file");
  EXPECT_EQ(CleanSystemText(". .\t"), "");
  EXPECT_EQ(CleanSystemText("v1.2 ok"), "v1.2 ok");
}

}  // namespace
}  // namespace linecipher::platform
