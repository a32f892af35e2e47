// Plaintext in UTF-8: the strict conversion to code page 1251, and the commands that use it.
#include <gtest/gtest.h>
#include <string>

#include "../cipher/built_table.hpp"
#include "app/file_workflow.hpp"
#include "platform/cp1251.hpp"
#include "temp_folder.hpp"

namespace linecipher {
namespace {

using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Every byte except NUL, turned into UTF-8 and then back by the strict converter, must come back
// as itself, the unassigned byte included.
TEST(StrictUtf8Test, EveryByteOfTheCodePageComesBack) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    std::string back;
    cp1251::Utf8Problem problem;
    ASSERT_TRUE(cp1251::AppendFromUtf8Strict(cp1251::ToUtf8(text), back, problem)) << byte;
    EXPECT_EQ(back, text) << byte;
  }
  const struct {
    const char* utf8;
    const char* cp1251;
  } known[] = {{"\xE2\x82\xAC", "\x88"},           // euro sign
               {"\xE2\x84\x96", "\xB9"},           // numero sign
               {"\xC2\x98", "\x98"},               // the byte the code page leaves unassigned
               {"\xD0\x81\xD1\x91", "\xA8\xB8"}};  // Ё ё
  // Each known pair is checked in both directions: ToUtf8 from the code page, and the strict
  // conversion back to it.
  for (const auto& k : known) {
    EXPECT_EQ(cp1251::ToUtf8(k.cp1251), k.utf8);
    std::string out;
    cp1251::Utf8Problem problem;
    EXPECT_TRUE(cp1251::AppendFromUtf8Strict(k.utf8, out, problem));
    EXPECT_EQ(out, k.cp1251);
  }
}

// The column is 1-based and counts characters, not bytes: in the CJK case the two-byte Cyrillic
// letter takes column 1, so the failing character is at column 2. code_point stays 0 when the
// bytes are not valid UTF-8, as with the over-long, surrogate and out-of-range forms.
TEST(StrictUtf8Test, NamesTheFirstCharacterItCannotWrite) {
  const struct {
    const char* name;
    std::string utf8;
    std::size_t column;
    char32_t code_point;  // 0: not UTF-8
  } cases[] = {
      {"emoji", "ab\xF0\x9F\x98\x80", 3, 0x1F600},
      {"CJK after Cyrillic", "\xD0\xAF\xE4\xB8\xAD", 2, 0x4E2D},
      {"stray continuation byte", "a\x80", 2, 0},
      {"Latin-1 byte", "caf\xE9", 4, 0},
      {"over-long NUL", "\xC0\x80", 1, 0},
      {"surrogate", "\xED\xA0\x80", 1, 0},
      {"cut short", "ok\xE2\x82", 3, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, 0},
  };
  for (const auto& c : cases) {
    std::string out = "kept";
    cp1251::Utf8Problem problem;
    EXPECT_FALSE(cp1251::AppendFromUtf8Strict(c.utf8, out, problem)) << c.name;
    EXPECT_EQ(problem.column, c.column) << c.name;
    EXPECT_EQ(problem.code_point, c.code_point) << c.name;
    // A failed conversion appends nothing, so whatever out held before stays as it was.
    EXPECT_EQ(out, "kept") << c.name;
  }
}

// Command host that supplies the shared built table and platform::SystemFiles to EncryptFile and
// DecryptFile.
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

// The 150-letter line must pass although it takes 300 bytes, because the limit counts converted
// characters, while 151 letters give kLineTooLong. The byte-order mark is dropped on the way in,
// so the decrypted file equals plain without it.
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
  EXPECT_EQ(DecryptFile(host, {"2.txt", "raw.txt"}), CommandOutcome{});
  EXPECT_EQ(ReadFile("raw.txt"), cp1251::FromUtf8(plain));

  WriteFile("1.txt", Letters(151) + "\r\n");
  EXPECT_EQ(EncryptFile(host, Utf8("1.txt", "2.txt")),
            (CommandOutcome{CommandOutcome::Kind::kLineTooLong, 0}));
}

// The emoji follows seven characters on the second line, which gives the 1, the 8 and the code
// point in the outcome; the existing cipher file must be untouched, and no temporary may be left
// beside it.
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
