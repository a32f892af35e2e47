// The freedesktop.org trash: the old content of a replaced file goes to a trash of the user's
// own, with a description that names it, and never to a folder that another user can read.
#include "platform/system/trash.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lib/temp_folder.hpp"
#include "platform/system/error.hpp"

namespace linecipher::platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Sets an environment variable for as long as it lives (unset where `value` is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, saved_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

// The file `path`, open as a save holds the file it replaces, put in the trash and replaced by
// a new file of `text`, as a save does it.
TrashedFile ReplaceKeepingOld(const std::string& path, const std::string& text) {
  const std::string folder_name = fs::path(path).parent_path().string();
  const int folder =
      ::open(folder_name.empty() ? "." : folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (folder < 0 || file < 0) throw Error("cannot open " + path);
  const ReplacedContent old{folder, fs::path(path).filename().string(), file, path};
  struct Closer {
    int a, b;
    ~Closer() {
      ::close(a);
      ::close(b);
    }
  } closer{folder, file};
  TrashedFile trashed = PutInTrash(old, SystemCalls::Direct());
  WriteFile(path + ".new", text);
  if (::rename((path + ".new").c_str(), path.c_str()) != 0) {
    TakeOutOfTrash(trashed, old);
    throw Error("cannot rename");
  }
  FinishTrash(trashed, old);
  return trashed;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class TrashTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::string data_ = (fs::current_path() / "data").string();
  ScopedEnv xdg_{"XDG_DATA_HOME", data_.c_str()};
};

TEST_F(TrashTest, TheOldContentStaysInTheTrashWithItsDescription) {
  WriteFile("1.txt", "newer text\r\n");
  const TrashedFile trashed = ReplaceKeepingOld("1.txt", "older text\r\n");
  EXPECT_EQ(trashed.file, data_ + "/Trash/files/1.txt");
  EXPECT_EQ(trashed.info, data_ + "/Trash/info/1.txt.trashinfo");
  EXPECT_EQ(trashed.trash, data_ + "/Trash");
  EXPECT_EQ(trashed.how, TrashedFile::How::kLinked);
  EXPECT_EQ(ReadFile("1.txt"), "older text\r\n");
  EXPECT_EQ(ReadFile(trashed.file), "newer text\r\n");
  const std::string info = ReadFile(trashed.info);
  const std::string path = (fs::current_path() / "1.txt").string();
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + path + "\nDeletionDate=", 0), 0u) << info;
  EXPECT_EQ(
      info.size(),
      std::string("[Trash Info]\nPath=\nDeletionDate=2026-12-17T08:00:00\n").size() + path.size());
  // Nothing else is left in the trash: no entry under its first name.
  EXPECT_EQ(Names(data_ + "/Trash/files"), std::vector<std::string>{"1.txt"});
  EXPECT_EQ(Names(data_ + "/Trash/info"), std::vector<std::string>{"1.txt.trashinfo"});
  struct stat st {};
  ASSERT_EQ(::stat((data_ + "/Trash").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // nobody else's to read
}

TEST_F(TrashTest, ASecondFileOfTheSameNameGetsANameOfItsOwn) {
  WriteFile("2.txt", "first");
  ReplaceKeepingOld("2.txt", "second");
  const TrashedFile second = ReplaceKeepingOld("2.txt", "third");
  EXPECT_EQ(second.file, data_ + "/Trash/files/2.txt.2");
  EXPECT_EQ(second.info, data_ + "/Trash/info/2.txt.2.trashinfo");
  EXPECT_EQ(ReadFile(data_ + "/Trash/files/2.txt"), "first");
  EXPECT_EQ(ReadFile(second.file), "second");
}

TEST_F(TrashTest, NamesThatNeedEscapingAreEscapedInTheDescription) {
  WriteFile("мой файл%.txt", "x");
  const TrashedFile trashed = ReplaceKeepingOld("мой файл%.txt", "y");
  const std::string info = ReadFile(trashed.info);
  EXPECT_NE(info.find("/%D0%BC%D0%BE%D0%B9%20%D1%84%D0%B0%D0%B9%D0%BB%25.txt\n"), std::string::npos)
      << info;
}

TEST_F(TrashTest, TakenOutAgainWhenTheReplaceFails) {
  WriteFile("1.txt", "kept");
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int file = ::open("1.txt", O_RDWR | O_CLOEXEC);
  const ReplacedContent old{folder, "1.txt", file, "1.txt"};
  const TrashedFile trashed = PutInTrash(old, SystemCalls::Direct());
  TakeOutOfTrash(trashed, old);
  ::close(file);
  ::close(folder);
  EXPECT_EQ(ReadFile("1.txt"), "kept");
  EXPECT_EQ(Names(data_ + "/Trash/files"), std::vector<std::string>{});
  EXPECT_EQ(Names(data_ + "/Trash/info"), std::vector<std::string>{});
}

// A killed save leaves its entry under its first name: the next save into the same trash removes
// it where the file was never replaced (it would be a second name of the live file), and lists
// it where the trash holds the only copy of the old content.
TEST_F(TrashTest, WhatAKilledSaveLeftIsFinishedOrRemoved) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "killed after the replace" : "killed before the replace");
    fs::remove_all(data_);
    WriteFile("1.txt", "old text");
    const pid_t child = ::fork();
    if (child == 0) {
      const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int file = ::open("1.txt", O_RDWR | O_CLOEXEC);
      PutInTrash({folder, "1.txt", file, "1.txt"}, SystemCalls::Direct());
      if (replaced) {
        WriteFile("1.txt.new", "new text");
        ::rename("1.txt.new", "1.txt");
      }
      ::_exit(0);  // as if killed: the entry keeps its first names
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(Names(data_ + "/Trash/info").size(), 1u);
    EXPECT_EQ(Names(data_ + "/Trash/info")[0].rfind(".linecipher-", 0), 0u);
    WriteFile("2.txt", "other");
    ReplaceKeepingOld("2.txt", "other, newer");
    const std::vector<std::string> expected =
        replaced ? std::vector<std::string>{"1.txt", "2.txt"} : std::vector<std::string>{"2.txt"};
    EXPECT_EQ(Names(data_ + "/Trash/files"), expected);
    if (replaced) {
      EXPECT_EQ(ReadFile(data_ + "/Trash/files/1.txt"), "old text");
    }
    EXPECT_EQ(Names(data_ + "/Trash/info").size(), expected.size());
  }
}

TEST_F(TrashTest, ANewAccountGetsItsHomeTrashMade) {
  const std::string home = (fs::current_path() / "home").string();
  fs::create_directory(home);
  ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home_env("HOME", home.c_str());
  WriteFile("1.txt", "text");
  const TrashedFile trashed = ReplaceKeepingOld("1.txt", "other");
  EXPECT_EQ(trashed.file, home + "/.local/share/Trash/files/1.txt");
  EXPECT_EQ(ReadFile(trashed.file), "text");
  for (const char* made : {"/.local", "/.local/share", "/.local/share/Trash"}) {
    struct stat st {};
    ASSERT_EQ(::stat((home + made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
}

// Two users on a file system of their own whose top folder anyone may write (a shared disk, a
// stick, a tmpfs mounted 1777): what the other user plants at the top never receives the
// victim's text. As root only: the file system is mounted for the test and the users are made
// by changing to their IDs.
constexpr uid_t kVictim = 65534;
constexpr uid_t kOther = 65533;

// Runs `body` as `uid` in a child; gives whether it returned true.
bool RunAs(uid_t uid, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    bool ok = false;
    try {
      ok = ::setgid(uid) == 0 && ::setuid(uid) == 0 && body();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether `uid` can read `secret` in any file below `top`.
bool CanRead(uid_t uid, const std::string& top, const std::string& secret) {
  return RunAs(uid, [&] {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(
             top, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_regular_file(ignored)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      if (text.find(secret) != std::string::npos) return true;
    }
    return false;
  });
}

// A file system of its own at `top` whose top folder anyone may write, for as long as it lives.
struct Disk {
  explicit Disk(std::string at) : top(std::move(at)) {
    fs::create_directory(top);
    mounted = ::mount("tmpfs", top.c_str(), "tmpfs", 0, "mode=1777,size=16m") == 0;
  }
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;
  ~Disk() {
    if (mounted) ::umount2(top.c_str(), MNT_DETACH);
  }
  std::string top;
  bool mounted = false;
};

void Make(const std::string& path, uid_t owner, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct PlantCase {
  const char* name;
  std::function<void(const std::string& top, const std::string& theirs)> plant;
  const char* trash;  // where the victim's old text must go: below the top, or "home"
};

class SharedTopTest : public ::testing::TestWithParam<PlantCase> {};

TEST_P(SharedTopTest, TheOtherUserReadsNothingAndTheOldTextIsInTheVictimsOwnTrash) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system and be two users";
  TempFolder folder;
  const std::string base = fs::current_path().string();
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  const Disk disk(base + "/disk");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string& top = disk.top;
  const std::string theirs = base + "/theirs";  // a folder of the other user's, off the disk
  Make(theirs, kOther, 0777);
  const std::string home = base + "/home";  // the victim's home, on another file system
  Make(home, kVictim, 0700);
  const std::string mine = top + "/mine";
  Make(mine, kVictim, 0700);
  GetParam().plant(top, theirs);
  const std::string secret = "the victim's own words";
  ASSERT_TRUE(RunAs(kVictim, [&] {
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    WriteFile(mine + "/1.txt", secret);
    try {
      const TrashedFile trashed = ReplaceKeepingOld(mine + "/1.txt", "decrypted");
      const std::string want = std::string(GetParam().trash) == "home"
                                   ? home + "/.local/share/Trash"
                                   : top + "/" + GetParam().trash;
      return trashed.trash == want && ReadFile(trashed.file) == secret &&
             ReadFile(mine + "/1.txt") == "decrypted";
    } catch (const Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return false;
    }
  }));
  EXPECT_FALSE(CanRead(kOther, top, secret));
  EXPECT_FALSE(CanRead(kOther, theirs, secret));
  EXPECT_TRUE(CanRead(kVictim, GetParam().trash == std::string("home") ? home : top, secret));
}

const std::string kUid = std::to_string(kVictim);

INSTANTIATE_TEST_SUITE_P(
    PlantedFolders, SharedTopTest,
    ::testing::Values(PlantCase{"NothingPlanted", [](const std::string&, const std::string&) {},
                                ".Trash-65534"},
                      PlantCase{"TheOthersFolderAsTrashUid",
                                [](const std::string& top, const std::string&) {
                                  for (const char* part : {"", "/files", "/info"}) {
                                    Make(top + "/.Trash-" + kUid + part, kOther, 0777);
                                  }
                                },
                                "home"},
                      PlantCase{"ALinkAsTrashUid",
                                [](const std::string& top, const std::string& theirs) {
                                  fs::create_directory_symlink(theirs, top + "/.Trash-" + kUid);
                                },
                                "home"},
                      PlantCase{"TheVictimsFolderOpenToAll",
                                [](const std::string& top, const std::string&) {
                                  Make(top + "/.Trash-" + kUid, kVictim, 0777);
                                },
                                "home"},
                      PlantCase{"ASharedTrashWithoutTheStickyBit",
                                [](const std::string& top, const std::string&) {
                                  Make(top + "/.Trash", kOther, 0777);
                                  Make(top + "/.Trash/" + kUid, kVictim, 0700);
                                },
                                ".Trash-65534"},
                      PlantCase{"ASharedTrashWithALinkAsUid",
                                [](const std::string& top, const std::string& theirs) {
                                  Make(top + "/.Trash", kOther, 01777);
                                  fs::create_directory_symlink(theirs, top + "/.Trash/" + kUid);
                                },
                                ".Trash-65534"},
                      PlantCase{"ASharedTrashWithTheOthersFolderAsUid",
                                [](const std::string& top, const std::string&) {
                                  Make(top + "/.Trash", kOther, 01777);
                                  Make(top + "/.Trash/" + kUid, kOther, 0777);
                                },
                                ".Trash-65534"},
                      PlantCase{"ASharedTrashOfTheAdministrators",
                                [](const std::string& top, const std::string&) {
                                  Make(top + "/.Trash", 0, 01777);
                                },
                                ".Trash/65534"},
                      PlantCase{"ATopOfRootsAlone",
                                [](const std::string& top, const std::string&) {
                                  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
                                  ASSERT_EQ(::chmod((top + "/mine").c_str(), 0700), 0);
                                },
                                "home"}),
    [](const ::testing::TestParamInfo<PlantCase>& param) { return std::string(param.param.name); });

// The description in a trash at the top of a file system names the file relative to the top;
// a copy in the home trash names it in full.
TEST(TrashPathTest, RelativeAtTheTopAbsoluteInTheHomeTrash) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system";
  TempFolder folder;
  const Disk disk(fs::current_path().string() + "/disk");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string& top = disk.top;
  const std::string data = fs::current_path().string() + "/data";
  ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  fs::create_directory(top + "/sub");
  WriteFile(top + "/sub/1.txt", "a");
  const TrashedFile at_top = ReplaceKeepingOld(top + "/sub/1.txt", "b");
  EXPECT_EQ(at_top.trash, top + "/.Trash-0");
  EXPECT_NE(ReadFile(at_top.info).find("\nPath=sub/1.txt\n"), std::string::npos);
  // A trash at the top that others may use is refused: the old content is copied home.
  const std::string root_only = top + "/sub/2.txt";
  WriteFile(root_only, "c");
  ASSERT_EQ(::chmod((top + "/.Trash-0").c_str(), 0777), 0);
  const TrashedFile copied = ReplaceKeepingOld(root_only, "d");
  EXPECT_EQ(copied.trash, data + "/Trash");
  EXPECT_EQ(copied.how, TrashedFile::How::kCopied);
  EXPECT_EQ(ReadFile(copied.file), "c");
  EXPECT_NE(ReadFile(copied.info).find("\nPath=" + root_only + "\n"), std::string::npos);
}

TEST(NoTrashTest, NamesEveryTrashItCouldNotUseAndLeavesTheFile) {
  TempFolder folder;
  const std::string data = fs::current_path().string() + "/data";
  // The home trash's place is a file: nothing can be made there.
  WriteFile("data", "not a folder");
  ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  WriteFile("1.txt", "text");
  try {
    ReplaceKeepingOld("1.txt", "new");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.GetKind(), Error::Kind::kNoTrash);
    EXPECT_EQ(std::string(e.what()), "Cannot put file \"" + fs::current_path().string() +
                                         "/1.txt\" in the trash: \"" + data +
                                         "/Trash\" cannot be used: Not a directory");
  }
  EXPECT_EQ(ReadFile("1.txt"), "text");
}

}  // namespace
}  // namespace linecipher::platform
