// The commands with their plaintext in UTF-8, strictly (--encoding utf-8).
#include <gtest/gtest.h>
#include <string>

#include "cipher/built_table.hpp"
#include "commands/file_commands.hpp"
#include "lib/temp_folder.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

class CliLikeHost : public CommandHost {
 public:
  const AlphabetTable& Table() const override { return testing_support::BuiltTable(); }
  platform::FileAccess& Files() override { return platform::SystemFiles(); }
};

CommandSettings Utf8(const char* input, const char* output) {
  CommandSettings settings{input, output};
  settings.plain_encoding = TextEncoding::kUtf8;
  return settings;
}

// `count` Cyrillic letters in UTF-8: twice as many bytes.
std::string Letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += i % 2 ? "ж" : "Щ";
  return text;
}

TEST(Utf8CommandsTest, RussianTextRoundTripsAndTheLimitCountsCharacters) {
  TempFolder folder;
  const std::string plain =
      Letters(150) + "\r\n" + Letters(100) + " € № \t end\r\n\r\n" + "латиница and Ёё\r\n";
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
  EXPECT_EQ(EncryptFile(host, Utf8("1.txt", "2.txt")),
            (CommandOutcome{CommandOutcome::Kind::kNotCp1251, 1, 0, 8, 0x1F600}));
  EXPECT_EQ(ReadFile("2.txt"), "old cipher");
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"1.txt", "2.txt"}));
}

}  // namespace
}  // namespace linecipher
