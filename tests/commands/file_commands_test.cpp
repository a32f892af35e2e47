/*
 * Runs EncryptFile and DecryptFile on real files in a temporary folder, then checks the cipher
 * file, the plaintext file, the result list and the progress they leave behind. A Recorder acts as
 * the command host. In window mode it hands out its own result list and records progress
 * positions; in command-line mode it gives no view and records only the bytes read. Other hosts
 * swap in a file access that returns one byte until rewound, fails a chosen write, or throws on
 * open. Each failure test checks that the old output file is untouched and no extra entries remain
 * in the folder.
 */
#include "commands/file_commands.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "lib/file_access_support.hpp"
#include "lib/same_bytes.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher {
namespace {

using namespace std::string_literals;
using Kind = CommandOutcome::Kind;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::SameBytes;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Recorders and the direct EncryptLine and DecryptLine calls share this one table, so a cipher
// line built in a test decrypts with the host's table.
const AlphabetTable& Table() { return testing_support::BuiltTable(); }

// Stands in for the window, which keeps every result line and counts lines for its progress
// bar, or, with `window` false, for the command line, which keeps nothing and counts bytes.
class Recorder : public CommandHost, public ResultView {
 public:
  explicit Recorder(bool window = true, platform::FileAccess& files = platform::SystemFiles())
      : window_(window), files_(files) {}

  const AlphabetTable& Table() const override { return linecipher::Table(); }
  platform::FileAccess& Files() override { return files_; }
  // With null the command has no result list to fill, which is how the command-line tests run.
  ResultView* View() override { return window_ ? this : nullptr; }
  LineList& Results() override { return result; }
  void SetProgressMax(std::int32_t value) override { max = value; }
  void SetProgressPosition(std::int32_t value) override {
    // Clears the flag for any step other than a restart at 0 or one past the last position: 0, 1,
    // 2, 4 fails at 4, while 0, 1, 0, 1 passes.
    if (value != 0 && value != position + 1) positions_in_order = false;
    position = value;
  }
  // Only the first count is recorded, and the flag clears if it ever goes down, so the counts must
  // be running totals.
  void InputRead(std::uint64_t bytes, std::uint64_t) override {
    if (bytes < bytes_read) bytes_in_order = false;
    bytes_read = bytes;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < result.Count(); ++i) lines.emplace_back(result.Line(i));
    return lines;
  }

  LineList result;
  // Starts at 100, a value no test expects, so a passing check of max shows the command set it.
  std::int32_t max = 100;
  std::int32_t position = 0;
  bool positions_in_order = true;
  std::uint64_t bytes_read = 0;
  bool bytes_in_order = true;

 private:
  bool window_;
  platform::FileAccess& files_;
};

// These tests are about blocks, threads and files: their plaintext is taken byte for byte
// (the encodings have tests of their own).
CommandSettings Encrypting(std::size_t block_size = CommandSettings{}.block_size,
                           unsigned threads = 0) {
  // Input first, output second: encrypting reads 1.txt and writes 2.txt in these tests.
  return {kPlainFileName, kCipherFileName, block_size, threads, TextEncoding::kCp1251};
}

CommandSettings Decrypting(std::size_t block_size = CommandSettings{}.block_size,
                           unsigned threads = 0) {
  // The same names swapped, so a decrypt reads the cipher file and rewrites the plaintext file.
  return {kCipherFileName, kPlainFileName, block_size, threads, TextEncoding::kCp1251};
}

// The open and create error messages quote this full path, not the bare name.
std::string Here(const std::string& name) { return platform::NativeFileAccess::FullPath(name); }

// Lines of random bytes of up to 150 characters, none of them a line end or NUL, each with
// CR LF.
std::string RandomPlaintext(int lines, unsigned seed) {
  // A fixed seed gives the same text on every run, so a failure can be replayed.
  std::mt19937 gen(seed);
  std::string plain;
  for (int i = 0; i < lines; ++i) {
    // Lengths run from 0 to 150, the longest line an encrypt accepts; one more byte gives
    // kLineTooLong.
    const std::size_t length = gen() % 151;
    for (std::size_t k = 0; k < length; ++k) {
      char c = static_cast<char>(gen() % 256);
      // Replacing these bytes keeps every line whole: a CR, LF or NUL here would split the line or
      // end the text early.
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
      plain += c;
    }
    plain += "\r\n";
  }
  return plain;
}

TEST(FileCommandsTest, EncryptThenDecryptRestoresTheLinesAtAnyBlockSize) {
  // Five lines: "first line", the tabbed line, an empty one between the two CRs, "last  ", and 150
  // x's with no end; LF alone and CR alone each end a line.
  const std::string plain = "first line\n\tTabbed\xC0\xFF\r\rlast  \r" + std::string(150, 'x');
  for (const std::size_t block_size :
       {std::size_t{1}, std::size_t{7}, CommandSettings{}.block_size}) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size));
    TempFolder folder;
    WriteFile("1.txt", plain);
    Recorder host;
    EXPECT_EQ(EncryptFile(host, Encrypting(block_size)), CommandOutcome{Kind::kDone});
    // The progress runs over line indexes, so five lines give a maximum of 4.
    EXPECT_EQ(host.max, 4);
    EXPECT_EQ(host.position, 4);  // at the last line, for the completion box
    EXPECT_TRUE(host.positions_in_order);
    EXPECT_EQ(host.result.Count(), 5u);
    // The cipher file is the result list's saved text, with CR LF after every line.
    EXPECT_EQ(ReadFile("2.txt"), host.result.Text());
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));

    // Removed so that the decrypt has to create the plaintext file anew.
    std::filesystem::remove("1.txt");
    Recorder decrypt;
    EXPECT_EQ(DecryptFile(decrypt, Decrypting(block_size)), CommandOutcome{Kind::kDone});
    EXPECT_EQ(decrypt.position, 4);
    // Each line comes back with CR LF, including the last, which had none, and the empty line kept
    // between the two CRs.
    EXPECT_EQ(ReadFile("1.txt"),
              "first line\r\n\tTabbed\xC0\xFF\r\n\r\nlast  \r\n" + std::string(150, 'x') + "\r\n");
    EXPECT_EQ(decrypt.result.Text(), ReadFile("1.txt"));
  }
}

TEST(FileCommandsTest, LargeFileRoundTripsAcrossBlocksAndThreads) {
  const std::string plain = RandomPlaintext(60000, 4);
  const std::pair<std::size_t, unsigned> runs[] = {
      {CommandSettings{}.block_size, 0}, {4096, 1}, {4096, 2}, {100003, 4}};
  for (const auto& [block_size, threads] : runs) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size) + ", " + std::to_string(threads) +
                 " threads");
    TempFolder folder;
    WriteFile("1.txt", plain);
    // Command-line mode, where only the byte counts are recorded.
    Recorder encrypt(false);
    EXPECT_EQ(EncryptFile(encrypt, Encrypting(block_size, threads)), CommandOutcome{Kind::kDone});
    // The last count is the whole file's size, whatever the block size or thread count.
    EXPECT_EQ(encrypt.bytes_read, plain.size());
    EXPECT_TRUE(encrypt.bytes_in_order);
    std::filesystem::remove("1.txt");
    Recorder decrypt(false);
    EXPECT_EQ(DecryptFile(decrypt, Decrypting(block_size, threads)), CommandOutcome{Kind::kDone});
    EXPECT_TRUE(SameBytes(ReadFile("1.txt"), plain));
  }
}

// An input that, read the first time, ends after its first byte, as a file that grows after
// the window has counted its lines.
class GrowsAfterTheCount : public platform::NativeFileAccess {
 public:
  // Wraps each opened input: until Rewind, the first read gives one byte and every later read
  // gives 0; after Rewind, reads pass through to the real file.
  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    class Growing : public platform::InputFile {
     public:
      explicit Growing(std::unique_ptr<platform::InputFile> file) : file_(std::move(file)) {}
      std::size_t Read(char* data, std::size_t size) override {
        if (rewound_) return file_->Read(data, size);
        if (gave_) return 0;
        gave_ = true;
        return file_->Read(data, 1);
      }
      void Rewind() override {
        file_->Rewind();
        rewound_ = true;
      }
      std::uint64_t SizeHint() const override { return file_->SizeHint(); }
      platform::FileIdentity Identity() const override { return file_->Identity(); }

     private:
      std::unique_ptr<platform::InputFile> file_;
      bool gave_ = false;
      bool rewound_ = false;
    };
    return std::make_unique<Growing>(NativeFileAccess::OpenInput(name));
  }
};

TEST(FileCommandsTest, ResultListThatGrowsWhileBlocksAreWrittenFromIt) {
  // Counted short, the list has little room kept: it grows while earlier blocks are still
  // being written from it.
  TempFolder folder;
  const std::string plain = RandomPlaintext(30000, 7);
  WriteFile("1.txt", plain);
  GrowsAfterTheCount files;
  Recorder host(true, files);
  ASSERT_EQ(EncryptFile(host, Encrypting(4096, 2)), CommandOutcome{Kind::kDone});
  // All 30000 lines reach the list, although the first pass saw a single byte.
  EXPECT_EQ(host.result.Count(), 30000u);
  EXPECT_TRUE(SameBytes(ReadFile("2.txt"), host.result.Text()));
  // The decrypt opens its input through the same wrapper, so it too sees one byte before the
  // rewind.
  Recorder decrypt(true, files);
  ASSERT_EQ(DecryptFile(decrypt, {kCipherFileName, "back.txt", 4096, 2, TextEncoding::kCp1251}),
            CommandOutcome{Kind::kDone});
  EXPECT_TRUE(SameBytes(ReadFile("back.txt"), plain));
  EXPECT_TRUE(SameBytes(decrypt.result.Text(), plain));
}

TEST(FileCommandsTest, SeededEncryptGivesTheSameBytesAtAnyThreadCountAndBlockSize) {
  TempFolder folder;
  WriteFile("1.txt", RandomPlaintext(20000, 5));
  std::string first;
  for (const auto& [block_size, threads] :
       {std::pair<std::size_t, unsigned>{1 << 20, 1}, {1 << 20, 2}, {5000, 2}, {333333, 3}}) {
    // Reseeding before each run makes the shared random source start alike, so any difference in
    // 2.txt comes from the block size or the threads.
    SharedRandom().Seed(2026);
    Recorder host(false);
    ASSERT_EQ(EncryptFile(host, Encrypting(block_size, threads)), CommandOutcome{Kind::kDone});
    // The first run's cipher is the reference for the later ones.
    if (first.empty()) {
      first = ReadFile("2.txt");
    } else {
      EXPECT_TRUE(SameBytes(ReadFile("2.txt"), first))
          << block_size << " bytes, " << threads << " threads";
    }
  }
}

TEST(FileCommandsTest, OverLongLineStopsWithTheOutputUntouched) {
  // Blocks of 64 bytes: the over-long line stands in the first block, in a middle one, and in
  // the last.
  std::vector<std::string> lines(12, "line");
  for (const std::size_t v : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
    for (const bool window : {true, false}) {
      SCOPED_TRACE("line " + std::to_string(v) + (window ? ", window" : ", command line"));
      TempFolder folder;
      std::string plain;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        plain += (i == v ? std::string(151, 'b') : lines[i] + std::to_string(i)) + "\r\n";
      }
      WriteFile("1.txt", plain);
      WriteFile("2.txt", "old cipher");
      Recorder host(window);
      // The outcome names the index of the over-long line.
      EXPECT_EQ(EncryptFile(host, Encrypting(64)), (CommandOutcome{Kind::kLineTooLong, v}));
      EXPECT_EQ(ReadFile("2.txt"), "old cipher");
      EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
      if (!window) continue;
      // Progress stops at the over-long line, out of a maximum of 11 for 12 lines.
      EXPECT_EQ(host.position, static_cast<std::int32_t>(v));
      EXPECT_EQ(host.max, 11);
      ASSERT_EQ(host.result.Count(), v);  // the cipher lines of the lines before it
      for (std::size_t i = 0; i < v; ++i) {
        EXPECT_EQ(DecryptLine(host.result.Line(i), Table()), lines[i] + std::to_string(i));
      }
    }
  }
  TempFolder folder;  // 150 characters are accepted
  WriteFile("1.txt", std::string(150, 'a'));
  Recorder host;
  EXPECT_EQ(EncryptFile(host, Encrypting(7)), CommandOutcome{Kind::kDone});
}

TEST(FileCommandsTest, DecryptGivesOneLineForEveryCipherLine) {
  TempFolder folder;
  // Four cipher lines: those of "a" and of the empty line, an empty line between the two LFs, and
  // "xy".
  WriteFile("2.txt",
            EncryptLine("a", Table(), 1) + "\r\n" + EncryptLine("", Table(), 2) + "\n\nxy\r\n");
  Recorder host;
  // This old line is dropped, so the list ends up holding only the four decrypted lines.
  host.result.Append("left over from before");
  EXPECT_EQ(DecryptFile(host), CommandOutcome{Kind::kDone});
  // The empty line and "xy" both come out as empty lines.
  EXPECT_EQ(host.Lines(), (std::vector<std::string>{"a", "", "", ""}));
  // The window writes the system's text: UTF-8 with LF, or code page 1251 with CR LF on Windows.
  EXPECT_EQ(ReadFile("1.txt"), kSystemTextIsUtf8 ? "a\n\n\n\n" : "a\r\n\r\n\r\n\r\n");
}

TEST(FileCommandsTest, DecryptedLinesEndAsSetInEveryBlockAndThread) {
  std::string cipher;
  std::string plain;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = i % 7 == 0 ? "" : "line " + std::to_string(i);
    // Cipher lines end with CR LF, while the expected plaintext ends each line with LF only.
    cipher += EncryptLine(line, Table(), i % 100) + "\r\n";
    plain += line + '\n';
  }
  for (const bool window : {true, false}) {
    for (const auto& [block_size, threads] :
         std::vector<std::pair<std::size_t, unsigned>>{{7, 1}, {4096, 2}, {100003, 4}}) {
      TempFolder folder;
      WriteFile("2.txt", cipher);
      Recorder host(window);
      CommandSettings settings = Decrypting(block_size, threads);
      // Set explicitly, the LF ending gives the same expected file in both modes.
      settings.plain_line_end = LineEnd::kLf;
      EXPECT_EQ(DecryptFile(host, settings), CommandOutcome{Kind::kDone});
      EXPECT_EQ(ReadFile("1.txt"), plain) << block_size;
      if (window) {
        ASSERT_EQ(host.result.Count(), 3000u);
        EXPECT_EQ(host.result.Line(1), "line 1");
        EXPECT_EQ(host.result.Line(7), "");
      }
    }
  }
  // Code page 1251 with true and kAuto with false give CR LF; kAuto with true follows the system's
  // text.
  EXPECT_EQ(SystemLineEnd(TextEncoding::kCp1251, true), LineEnd::kCrLf);
  EXPECT_EQ(SystemLineEnd(TextEncoding::kAuto, false), LineEnd::kCrLf);
  EXPECT_EQ(SystemLineEnd(TextEncoding::kAuto, true),
            kSystemTextIsUtf8 ? LineEnd::kLf : LineEnd::kCrLf);
}

TEST(FileCommandsTest, MissingInputGivesTheOpenErrorAndTouchesNothing) {
  TempFolder folder;
  WriteFile("1.txt", "plaintext");
  Recorder host;
  host.result.Append("previous result");
  // Position 7 is checked afterwards to show that the failed open leaves the progress alone.
  host.position = 7;
  EXPECT_EQ(testing_support::ThrownMessage([&] { DecryptFile(host); }),
            "Cannot open file \"" + Here("2.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound));
  // The result list is emptied even though the open failed, yet the progress stays where it was.
  EXPECT_EQ(host.result.Count(), 0u);
  EXPECT_EQ(host.position, 7);
  EXPECT_EQ(ReadFile("1.txt"), "plaintext");

  std::filesystem::remove("1.txt");
  WriteFile("2.txt", "cipher");
  EXPECT_EQ(testing_support::ThrownMessage([&] { EncryptFile(host); }),
            "Cannot open file \"" + Here("1.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound));
  EXPECT_EQ(ReadFile("2.txt"), "cipher");
  // No output file is created for the missing input.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"2.txt"});
}

TEST(FileCommandsTest, InputWithoutLinesOrWithANulByteKeepsTheOutput) {
  // The NUL sits at byte 14: 5 for "abc" with CR LF, 7 for "defgh" with CR LF, and 2 for "ij".
  const std::string later_nul = "abc\r\ndefgh\r\nij\0kl\r\n"s;
  const struct {
    const char* name;
    std::string bytes;
    CommandOutcome outcome;
    std::size_t lines_before;  // what the window's result list shows
  } cases[] = {
      {"empty", "", {Kind::kNoLines}, 0},
      {"NUL first", "\0abc"s, {Kind::kNulByte, 0, 0}, 0},
      {"NUL in a later block", later_nul, {Kind::kNulByte, 0, 14}, 3},
  };
  // Each case runs as a decrypt of 2.txt and then as an encrypt of 1.txt, with 4-byte blocks, and
  // both must leave the other file's old content.
  for (const auto& c : cases) {
    for (const bool window : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (window ? ", window" : ", command line"));
      TempFolder folder;
      WriteFile("1.txt", "my plaintext");
      WriteFile("2.txt", c.bytes);
      Recorder decrypt(window);
      EXPECT_EQ(DecryptFile(decrypt, Decrypting(4)), c.outcome);
      EXPECT_EQ(ReadFile("1.txt"), "my plaintext");
      if (window) {
        // The window keeps one line for each line read before the NUL, counting "ij", which the
        // NUL cuts off.
        EXPECT_EQ(decrypt.result.Count(), c.lines_before);
      }

      WriteFile("1.txt", c.bytes);
      WriteFile("2.txt", "my cipher");
      Recorder encrypt(window);
      EXPECT_EQ(EncryptFile(encrypt, Encrypting(4)), c.outcome);
      EXPECT_EQ(ReadFile("2.txt"), "my cipher");
      EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
    }
  }
}

// Counts the writes of the output, and makes write number `fail_at` fail (none when 0).
class CountedWritesCalls : public platform::SystemCalls {
 public:
  explicit CountedWritesCalls(int fail_at = 0) : fail_at_(fail_at) {}
  int writes = 0;

 protected:
  // Writes are numbered from 1, so a fail_at of 0 never matches; the chosen write fails as a full
  // disk would, returning -1 with ENOSPC.
  std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size) override {
    if (++writes == fail_at_) {
      errno = ENOSPC;
      return -1;
    }
    return SystemCalls::WriteSome(file, data, size);
  }

 private:
  int fail_at_;
};
using CountedWrites = testing_support::FilesWith<CountedWritesCalls>;

TEST(FileCommandsTest, FailedWriteOfAnyBlockKeepsTheOldOutput) {
  TempFolder folder;
  WriteFile("1.txt", RandomPlaintext(300, 6));
  CountedWrites counting;
  Recorder probe(false, counting);
  // A first run without failures counts the writes, so the failing runs below can target the
  // first, the middle and the last one.
  ASSERT_EQ(EncryptFile(probe, Encrypting(1024)), CommandOutcome{Kind::kDone});
  const int blocks = counting.calls().writes;
  ASSERT_GT(blocks, 10);

  for (const int k : {1, blocks / 2, blocks}) {
    for (const bool window : {true, false}) {
      SCOPED_TRACE("write " + std::to_string(k) + (window ? ", window" : ", command line"));
      // Restored before each run, since the probe run has already overwritten it.
      WriteFile("2.txt", "old cipher");
      CountedWrites files(k);
      Recorder host(window, files);
      EXPECT_EQ(testing_support::ThrownMessage([&] { EncryptFile(host, Encrypting(1024)); }),
                "Stream write error");
      EXPECT_EQ(ReadFile("2.txt"), "old cipher");
      EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
      if (window) {
        // The window still shows every line, with the progress at the last.
        EXPECT_EQ(host.result.Count(), 300u);
        // Position 299 is the last of 300 lines.
        EXPECT_EQ(host.position, 299);
      } else {
        EXPECT_LE(files.calls().writes, k + 3);  // it stops soon after
      }
    }
  }
}

TEST(FileCommandsTest, OutputThatCannotBeCreatedKeepsTheOldContent) {
  TempFolder folder;
  WriteFile("1.txt", "a\r\nb\r\n");
  // A folder named 2.txt makes creating the output fail.
  std::filesystem::create_directory("2.txt");
  const std::string error =
      "Cannot create file \"" + Here("2.txt") + "\". " +
      platform::NativeFileAccess::SystemErrorText(testing_support::kDirectoryCreate);
  Recorder window;
  EXPECT_EQ(testing_support::ThrownMessage([&] { EncryptFile(window); }), error);
  EXPECT_EQ(window.result.Count(), 2u);  // all cipher lines, as after a failed save
  // Progress ends at the second line, index 1.
  EXPECT_EQ(window.position, 1);
  Recorder cli(false);
  EXPECT_EQ(testing_support::ThrownMessage([&] { EncryptFile(cli); }), error);
  // The folder 2.txt still stands, and nothing else was added.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
}

TEST(FileCommandsTest, MemoryRunningOutGivesTheListMessage) {
  // However deep in a command memory runs out, the user reads the message of a list that
  // cannot take another line, not "std::bad_alloc".
  class NoMemory : public platform::NativeFileAccess {
   public:
    std::unique_ptr<platform::InputFile> OpenInput(const std::string&) override {
      // Fails at the first step of the command, before any file is read.
      throw std::bad_alloc();
    }
  };
  TempFolder folder;
  WriteFile("1.txt", "a\r\n");
  NoMemory files;
  for (const bool window : {true, false}) {
    Recorder host(window, files);
    EXPECT_EQ(testing_support::ThrownMessage([&] { EncryptFile(host); }),
              "Unable to insert a line");
  }
}

TEST(FileCommandsTest, OutputThatIsTheInputIsRefused) {
  TempFolder folder;
  WriteFile("1.txt", "plain\r\n");
  // The hard link and the symbolic link reach the same file as 1.txt under another name, and each
  // must be refused.
  std::filesystem::create_hard_link("1.txt", "hard.txt");
  std::vector<std::string> outputs = {"1.txt", "hard.txt"};
#ifndef _WIN32
  std::filesystem::create_symlink("1.txt", "link.txt");
  outputs.push_back("link.txt");
#endif
  for (const auto& output : outputs) {
    for (const bool window : {true, false}) {
      Recorder host(window);
      EXPECT_EQ(testing_support::ThrownMessage([&] {
                  // Only the two names are given; the other settings keep their defaults.
                  EncryptFile(host, {kPlainFileName, output});
                }),
                "Cannot create file \"" + Here(output) + "\". " +
                    platform::NativeFileAccess::kSameFileReason)
          << output;
      EXPECT_EQ(ReadFile("1.txt"), "plain\r\n");
    }
  }
}

}  // namespace
}  // namespace linecipher
