// The commands with their plaintext in UTF-8, strictly (--encoding utf-8).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cipher/built_table.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/temp_folder.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Supplies only the built alphabet table and the system's files, as the command line does; every
// other host behaviour is the base class's.
class CliLikeHost : public CommandHost {
 public:
  const AlphabetTable& Table() const override { return testing_support::BuiltTable(); }
  platform::FileAccess& Files() override { return platform::SystemFiles(); }
};

// Strict UTF-8 plaintext; input, output and every other setting as the caller or the defaults give
// them.
CommandSettings Utf8(const char* input, const char* output) {
  CommandSettings settings{input, output};
  settings.plain_encoding = TextEncoding::kUtf8;
  return settings;
}

// `count` Cyrillic letters in UTF-8: twice as many bytes.
std::string Letters(int count) {
  std::string text;
  // Щ and ж take two UTF-8 bytes each, so Letters(3) is "ЩжЩ", six bytes.
  for (int i = 0; i < count; ++i) text += i % 2 ? "ж" : "Щ";
  return text;
}

TEST(Utf8CommandsTest, RussianTextRoundTripsAndTheLimitCountsCharacters) {
  TempFolder folder;
  // The first line is 150 characters but 300 bytes: it passes only because the limit counts
  // characters.
  const std::string plain =
      Letters(150) + "\r\n" + Letters(100) + " € № \t end\r\n\r\n" + "латиница and Ёё\r\n";
  // The mark is not encrypted, so the decrypted text equals plain without it.
  WriteFile("1.txt", "\xEF\xBB\xBF" + plain);  // a byte-order mark, which is dropped
  CliLikeHost host;
  EXPECT_EQ(EncryptFile(host, Utf8("1.txt", "2.txt")), CommandOutcome{});
  EXPECT_EQ(DecryptFile(host, Utf8("2.txt", "back.txt")), CommandOutcome{});
  EXPECT_EQ(ReadFile("back.txt"), plain);
  // Without conversion the same cipher gives code page 1251 bytes.
  CommandSettings raw{"2.txt", "raw.txt"};
  raw.plain_encoding = TextEncoding::kCp1251;
  EXPECT_EQ(DecryptFile(host, raw), CommandOutcome{});
  EXPECT_EQ(ReadFile("raw.txt"), cp1251::FromUtf8(plain));

  WriteFile("1.txt", Letters(151) + "\r\n");
  EXPECT_EQ(EncryptFile(host, Utf8("1.txt", "2.txt")),
            (CommandOutcome{CommandOutcome::Kind::kLineTooLong, 0}));
}

TEST(Utf8CommandsTest, ACharacterOutsideTheCodePageStopsWithTheOutputUntouched) {
  TempFolder folder;
  WriteFile("1.txt", "first\r\nsecond \xF0\x9F\x98\x80\r\n");
  WriteFile("2.txt", "old cipher");
  CliLikeHost host;
  // "second " is seven characters, so the emoji is the eighth: columns count from one, lines from
  // zero.
  EXPECT_EQ(EncryptFile(host, Utf8("1.txt", "2.txt")),
            (CommandOutcome{CommandOutcome::Kind::kNotCp1251, 1, 0, 8, 0x1F600}));
  EXPECT_EQ(ReadFile("2.txt"), "old cipher");
  // Nothing but the two inputs is left in the folder.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
}

}  // namespace
}  // namespace linecipher

namespace linecipher {
namespace {

// A line of `count` characters in byte-for-byte mode: Cyrillic letters and one `ß`, which code
// page 1251 lacks, so the whole text is encrypted as its UTF-8 bytes.
std::string ByteModeLine(int count) { return "ß" + Letters(count - 1); }

TEST(ByteModeTest, TheLimitCountsCharactersNotBytes) {
  // Here the encoding is recognised (default settings), so the ß sends the whole file to
  // byte-for-byte mode.
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "command line");
    TempFolder folder;
    const std::string plain = "first\r\n" + ByteModeLine(150) + "\r\n";
    WriteFile("1.txt", plain);
    testing_support::TestHost host(window);
    const CommandOutcome done = EncryptFile(host, CommandSettings{"1.txt", "2.txt"});
    EXPECT_EQ(done.kind, CommandOutcome::Kind::kDone);
    // kept_utf8 marks that the text was encrypted as its UTF-8 bytes.
    EXPECT_TRUE(done.kept_utf8);
    testing_support::TestHost back(window);
    EXPECT_EQ(DecryptFile(back, CommandSettings{"2.txt", "back.txt"}).kind,
              CommandOutcome::Kind::kDone);
    EXPECT_EQ(ReadFile("back.txt"), plain);

    WriteFile("1.txt", "first\r\n" + ByteModeLine(151) + "\r\n");
    WriteFile("2.txt", "old cipher");
    EXPECT_EQ(EncryptFile(host, CommandSettings{"1.txt", "2.txt"}),
              (CommandOutcome{CommandOutcome::Kind::kLineTooLong, 1}));
    EXPECT_EQ(ReadFile("2.txt"), "old cipher");
  }
}

TEST(ByteModeTest, ReadingOnNamesEveryOverLongLine) {
  TempFolder folder;
  std::string plain = "ok\r\n" + ByteModeLine(151) + "\r\n";
  for (int i = 0; i < 12; ++i) plain += "short\r\n" + Letters(160 + i) + "\r\n";
  WriteFile("1.txt", plain);
  WriteFile("2.txt", "old cipher");
  CliLikeHost host;
  // Blocks of 64 bytes, so the long lines cross block ends.
  CommandSettings settings{"1.txt", "2.txt", 64};  // lines across blocks
  settings.name_every_long_line = true;
  const CommandOutcome outcome = EncryptFile(host, settings);
  ASSERT_EQ(outcome.kind, CommandOutcome::Kind::kLineTooLong);
  EXPECT_EQ(outcome.line, 1u);
  // Thirteen over-long lines in all: the outcome lists the first ten and counts the other three.
  std::vector<CommandOutcome::LongLine> expected{{.line = 1, .characters = 151}};
  for (std::uint64_t i = 0; i < 9; ++i)
    expected.push_back({.line = 3 + 2 * i, .characters = 160 + i});
  EXPECT_EQ(outcome.long_lines, expected);
  EXPECT_EQ(outcome.more_long_lines, 3u);
  ASSERT_TRUE(outcome.first_foreign.has_value());
  EXPECT_EQ(*outcome.first_foreign, (TextPlace{.line = 1, .column = 1, .code_point = 0xDF}));
  EXPECT_EQ(ReadFile("2.txt"), "old cipher");
}

TEST(ByteModeTest, ReadingOnInCodePage1251NamesNoForeignCharacter) {
  TempFolder folder;
  // Every letter exists in code page 1251, one byte each, so there is no byte mode and no foreign
  // character.
  WriteFile("1.txt", cp1251::FromUtf8(Letters(151) + "\r\n" + Letters(2000) + "\r\nend\r\n"));
  CliLikeHost host;
  CommandSettings settings{"1.txt", "2.txt"};
  settings.name_every_long_line = true;
  const CommandOutcome outcome = EncryptFile(host, settings);
  // Both over-long lines are named with their character counts, the 2000-character one included.
  EXPECT_EQ(outcome.long_lines,
            (std::vector<CommandOutcome::LongLine>{{.line = 0, .characters = 151},
                                                   {.line = 1, .characters = 2000}}));
  EXPECT_EQ(outcome.more_long_lines, 0u);
  EXPECT_FALSE(outcome.first_foreign.has_value());
}

}  // namespace
}  // namespace linecipher
