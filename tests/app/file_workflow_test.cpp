/*
 * Tests the encrypt and decrypt file commands end to end in a temporary folder. Recorder stands in
 * for the window: it provides the input and result lists, logs each message box with the progress
 * at that moment, and checks that the position only steps up by one or returns to zero. The cases
 * cover a round trip with line-ending changes, a large file, an over-long line, inputs with no
 * lines, a missing input and failed writes. Each checks which files are kept or written. A last
 * test checks when StandardErrorText adds a full stop.
 */
#include "app/file_workflow.hpp"

#include <gtest/gtest.h>
#include <cerrno>
#include <random>
#include <vector>

#include "../cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "file_access_support.hpp"
#include "platform/native_file_access.hpp"
#include "temp_folder.hpp"

namespace linecipher {
namespace {

using platform::MessageIcon;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

const AlphabetTable& Table() { return testing_support::BuiltTable(); }

struct Box {
  std::string text;
  std::string caption;
  MessageIcon icon;
  std::int32_t position;  // the progress position while the box was open
  std::int32_t max;
};

// Stands in for the window: records the progress and every message box.
class Recorder : public CommandHost {
 public:
  // Defaults to the real file system; tests pass a subclass to make calls fail.
  explicit Recorder(platform::FileAccess& files = platform::SystemFiles()) : files_(files) {}

  LineList& InputList() override { return input; }
  LineList& ResultList() override { return result; }
  const AlphabetTable& Table() const override { return linecipher::Table(); }
  void SetProgressMax(std::int32_t value) override { max = value; }
  void SetProgressPosition(std::int32_t value) override {
    // Accepts 0 or the previous position plus one; a jump such as 1 to 3 clears the flag, and
    // nothing sets it back.
    if (value != 0 && value != position + 1) positions_in_order = false;
    position = value;
  }
  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override {
    // Records the progress as it stood when the box opened, so tests can see that it was at the
    // maximum.
    boxes.push_back({std::string(text), std::string(caption), icon, position, max});
  }
  platform::FileAccess& Files() override { return files_; }

  std::vector<std::string> Results() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < result.Count(); ++i) lines.emplace_back(result.Line(i));
    return lines;
  }

  LineList input;
  LineList result;
  std::int32_t max = 100;
  std::int32_t position = 0;
  bool positions_in_order = true;
  std::vector<Box> boxes;

 private:
  platform::FileAccess& files_;
};

// Runs the command and returns the message of what it threw, which lets tests compare error texts.
std::string ErrorMessage(void (*command)(CommandHost&), CommandHost& host) {
  return testing_support::ThrownMessage([&] { command(host); });
}

// The full path, as the open and create error messages name it.
std::string Here(const std::string& name) { return platform::NativeFileAccess::FullPath(name); }

TEST(FileWorkflowTest, EncryptThenDecryptRestoresTheLines) {
  TempFolder folder;
  // Mixes a bare LF, CR-only and CR CR breaks, the bytes C0 and FF, trailing spaces and a last
  // line with no break. It reads as five lines, so progress runs 0 to 4.
  const std::string plain = "first line\n\tTabbed\xC0\xFF\r\rlast  \r" + std::string(150, 'x');
  WriteFile("1.txt", plain);
  Recorder host;
  EncryptFile(host);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, messages::EncryptDone());
  EXPECT_EQ(host.boxes[0].caption, messages::InformationCaption());
  EXPECT_EQ(host.boxes[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(host.boxes[0].position, 4);  // at the maximum while the box is open
  EXPECT_EQ(host.boxes[0].max, 4);
  // After the completion box closes, the progress is reset to 0.
  EXPECT_EQ(host.position, 0);
  EXPECT_TRUE(host.positions_in_order);
  // After a completed command the input list is left empty.
  EXPECT_EQ(host.input.Count(), 0u);
  EXPECT_EQ(host.result.Count(), 5u);
  // The file holds exactly the result list's text.
  EXPECT_EQ(ReadFile("2.txt"), host.result.Text());

  // The plaintext is removed, so decrypting must create it again from the cipher alone.
  std::filesystem::remove("1.txt");
  Recorder decrypt;
  DecryptFile(decrypt);
  ASSERT_EQ(decrypt.boxes.size(), 1u);
  EXPECT_EQ(decrypt.boxes[0].text, messages::DecryptDone());
  EXPECT_EQ(decrypt.boxes[0].position, 4);
  EXPECT_EQ(decrypt.position, 0);
  // Every break comes back as CRLF, CR CR gives an empty line, and the last line gains a CRLF.
  EXPECT_EQ(ReadFile("1.txt"),
            "first line\r\n\tTabbed\xC0\xFF\r\n\r\nlast  \r\n" + std::string(150, 'x') + "\r\n");
}

TEST(FileWorkflowTest, LargeFileRoundTripsAcrossChunks) {
  TempFolder folder;
  // A fixed seed keeps the 60000 random lines the same on every run.
  std::mt19937 gen(4);
  std::string plain;
  for (int i = 0; i < 60000; ++i) {
    const std::size_t length = gen() % 151;
    for (std::size_t k = 0; k < length; ++k) {
      char c = static_cast<char>(gen() % 256);
      // Break and NUL bytes become spaces, so each generated line stays one line.
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
      plain += c;
    }
    plain += "\r\n";
  }
  WriteFile("1.txt", plain);
  Recorder encrypt;
  EncryptFile(encrypt);
  EXPECT_TRUE(encrypt.positions_in_order);
  std::filesystem::remove("1.txt");
  Recorder decrypt;
  DecryptFile(decrypt);
  EXPECT_EQ(ReadFile("1.txt"), plain);
  EXPECT_TRUE(decrypt.positions_in_order);
}

TEST(FileWorkflowTest, OverLongLineStopsBeforeTheOutputIsTouched) {
  TempFolder folder;
  // A line of 150 characters passes and one of 151 fails. The third line stops the command at
  // position 2 of maximum 3, after the first two lines are encrypted.
  WriteFile("1.txt",
            "one\r\n" + std::string(150, 'a') + "\r\n" + std::string(151, 'b') + "\r\nfour\r\n");
  WriteFile("2.txt", "old cipher");
  Recorder host;
  EncryptFile(host);
  ASSERT_EQ(host.boxes.size(), 1u);  // no completion box
  EXPECT_EQ(host.boxes[0].text, messages::LineTooLong());
  EXPECT_EQ(host.boxes[0].caption, messages::ErrorCaption());
  EXPECT_EQ(host.boxes[0].icon, MessageIcon::kError);
  EXPECT_EQ(host.boxes[0].position, 2);
  EXPECT_EQ(host.position, 2);
  EXPECT_EQ(host.max, 3);
  ASSERT_EQ(host.result.Count(), 2u);
  EXPECT_EQ(DecryptLine(host.result.Line(0), Table()), "one");
  EXPECT_EQ(DecryptLine(host.result.Line(1), Table()), std::string(150, 'a'));
  EXPECT_EQ(host.input.Count(), 4u);
  // The output was never opened, so its old bytes stay.
  EXPECT_EQ(ReadFile("2.txt"), "old cipher");
}

TEST(FileWorkflowTest, DecryptGivesOneLineForEveryCipherLine) {
  TempFolder folder;
  // Four lines in the file give four results: the blank line and the line "xy" each decrypt to an
  // empty line.
  WriteFile("2.txt",
            EncryptLine("a", Table(), 1) + "\r\n" + EncryptLine("", Table(), 2) + "\n\nxy\r\n");
  Recorder host;
  host.result.Append("left over from before");
  DecryptFile(host);
  // The leftover result line is gone, so the list is cleared before decrypting.
  EXPECT_EQ(host.Results(), (std::vector<std::string>{"a", "", "", ""}));
  EXPECT_EQ(ReadFile("1.txt"), "a\r\n\r\n\r\n\r\n");
}

TEST(FileWorkflowTest, MissingInputGivesTheOpenErrorAndTouchesNothing) {
  TempFolder folder;
  WriteFile("1.txt", "plaintext");
  Recorder host;
  host.result.Append("previous result");
  host.position = 7;
  EXPECT_EQ(ErrorMessage(DecryptFile, host),
            "Cannot open file \"" + Here("2.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound));
  // The result list is cleared even though the input could not be opened, while the progress
  // position keeps its old value.
  EXPECT_EQ(host.result.Count(), 0u);
  EXPECT_EQ(host.position, 7);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(ReadFile("1.txt"), "plaintext");

  std::filesystem::remove("1.txt");
  WriteFile("2.txt", "cipher");
  EXPECT_EQ(ErrorMessage(EncryptFile, host),
            "Cannot open file \"" + Here("1.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kNotFound));
  EXPECT_EQ(ReadFile("2.txt"), "cipher");
}

TEST(FileWorkflowTest, InputWithoutLinesIsReportedAndKeepsTheOutput) {
  // Both an empty file and one whose first byte is NUL count as having no lines.
  const std::pair<std::string, const char*> inputs[] = {{"", "empty"},
                                                        {std::string("\0abc", 4), "NUL first"}};
  for (const auto& [bytes, what] : inputs) {
    TempFolder folder;
    WriteFile("1.txt", "my plaintext");
    WriteFile("2.txt", bytes);
    Recorder host;
    DecryptFile(host);
    ASSERT_EQ(host.boxes.size(), 1u) << what;
    EXPECT_EQ(host.boxes[0].text, messages::CipherFileEmpty());
    EXPECT_EQ(host.boxes[0].caption, messages::ErrorCaption());
    EXPECT_EQ(host.boxes[0].icon, MessageIcon::kError);
    EXPECT_EQ(ReadFile("1.txt"), "my plaintext");

    WriteFile("1.txt", bytes);
    WriteFile("2.txt", "my cipher");
    Recorder encrypt;
    EncryptFile(encrypt);
    ASSERT_EQ(encrypt.boxes.size(), 1u);
    EXPECT_EQ(encrypt.boxes[0].text, messages::PlainFileEmpty());
    EXPECT_EQ(ReadFile("2.txt"), "my cipher");
  }
}

// Fails every write with ENOSPC, so the temporary can never be filled.
class FailingWrites : public platform::NativeFileAccess {
 protected:
  std::ptrdiff_t WriteSome(NativeFile, const char*, std::size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

TEST(FileWorkflowTest, FailedSaveKeepsTheOldOutput) {
  TempFolder folder;
  WriteFile("1.txt", "a\r\nb\r\n");
  WriteFile("2.txt", "old cipher");
  FailingWrites files;
  Recorder host(files);
  EXPECT_EQ(ErrorMessage(EncryptFile, host), "Stream write error");
  EXPECT_EQ(ReadFile("2.txt"), "old cipher");
  EXPECT_EQ(host.result.Count(), 2u);  // the cipher lines stay in the result list
  EXPECT_EQ(host.input.Count(), 2u);
  EXPECT_EQ(host.position, 1);  // at the last line; no completion box, no reset
  EXPECT_TRUE(host.boxes.empty());

  std::filesystem::remove("1.txt");
  // A folder with the output's name makes creating the output fail.
  std::filesystem::create_directory("1.txt");
  Recorder decrypt;
  EXPECT_EQ(ErrorMessage(DecryptFile, decrypt),
            "Cannot create file \"" + Here("1.txt") + "\". " +
                platform::NativeFileAccess::SystemErrorText(testing_support::kDirectoryCreate));
}

// A full stop is added only when the last byte sorts after '.', with bytes compared as unsigned,
// so "\xC0" gains one; an empty text stays empty.
TEST(StandardErrorTextTest, AppendsAFullStopAfterBytesThatSortAfterIt) {
  EXPECT_EQ(platform::StandardErrorText("No such file"), "No such file.");
  EXPECT_EQ(platform::StandardErrorText("Stream write error"), "Stream write error.");
  EXPECT_EQ(platform::StandardErrorText("done."), "done.");
  EXPECT_EQ(platform::StandardErrorText("what?!"), "what?!");  // '!' sorts before '.'
  EXPECT_EQ(platform::StandardErrorText("1/2"), "1/2.");       // '/' sorts after '.'
  EXPECT_EQ(platform::StandardErrorText("\xC0"), "\xC0.");
  EXPECT_EQ(platform::StandardErrorText(""), "");
}

}  // namespace
}  // namespace linecipher
