// The plaintext's encoding, recognised when a file is encrypted and chosen when one is
// decrypted, in the window (which counts lines first and keeps the results) and on the
// command line, at any block size.
#include "text/text_encoding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/same_bytes.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

using namespace std::string_literals;
using Kind = CommandOutcome::Kind;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

using testing_support::TestHost;

// The code points of UTF-8 text, as UTF-16 with its byte-order mark.
std::string Utf16(const std::string& utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += little_endian ? std::string{low, high} : std::string{high, low};
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string Cp(const std::string& utf8) { return cp1251::FromUtf8(utf8); }

// The lines that the cipher received: 2.txt decrypted line by line.
std::vector<std::string> CipherInput() {
  LineList lines;
  lines.AssignText(ReadFile("2.txt"));
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    plain.push_back(DecryptLine(lines.Line(i), testing_support::BuiltTable()));
  }
  return plain;
}

// The cases write one output again and again, with other settings: the newer output's trash
// is not what they look at.
CommandSettings Auto(const char* input, const char* output, std::size_t block_size) {
  CommandSettings settings{input, output};
  settings.block_size = block_size;
  settings.keep_newer_in_trash = false;
  return settings;
}

const std::string kRussian = "Привет, мир";  // 11 letters
const std::string kSecond = "вторая строка";
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

// `count` letters ж in UTF-8.
std::string Letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "ж";
  return text;
}

CommandOutcome Kept(std::uint64_t line, std::uint64_t column, char32_t code_point) {
  CommandOutcome outcome;
  outcome.line = line;
  outcome.column = column;
  outcome.code_point = code_point;
  outcome.kept_utf8 = true;
  return outcome;
}

TEST(TextEncodingTest, InputsAreRecognisedConvertedAndWrittenBackAsTheSystemsText) {
  const std::string russian_lines = kRussian + "\r\n" + kSecond + "\r\n";
  const std::string with_emoji = "ok\r\n" + kRussian + " " + kEmoji + "\r\n";
  const std::string late_invalid = kRussian + "\r\n" + kSecond + "\r\nbad \xFF\r\n";
  const struct {
    const char* name;
    std::string file;
    CommandOutcome outcome;
    std::vector<std::string> cipher_input;  // the lines that the cipher receives
    std::string utf8_system;                // decrypted where the system's text is UTF-8
    std::string cp1251_system;              // decrypted on Windows
  } cases[] = {
      {"code page 1251 Russian",
       Cp(kRussian) + "\r\n" + Cp(kSecond) + "\n",
       {},
       {Cp(kRussian), Cp(kSecond)},
       russian_lines,
       Cp(russian_lines)},
      {"ASCII",
       "plain ascii\nlast",
       {},
       {"plain ascii", "last"},
       "plain ascii\r\nlast\r\n",
       "plain ascii\r\nlast\r\n"},
      {"UTF-8",
       kRussian + "\n" + kSecond,
       {},
       {Cp(kRussian), Cp(kSecond)},
       russian_lines,
       Cp(russian_lines)},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF" + russian_lines,
       {},
       {Cp(kRussian), Cp(kSecond)},
       russian_lines,
       Cp(russian_lines)},
      {"UTF-16 LE",
       Utf16(russian_lines, true),
       {},
       {Cp(kRussian), Cp(kSecond)},
       russian_lines,
       Cp(russian_lines)},
      {"UTF-16 BE",
       Utf16(russian_lines, false),
       {},
       {Cp(kRussian), Cp(kSecond)},
       russian_lines,
       Cp(russian_lines)},
      // Characters that code page 1251 lacks: UTF-8 byte for byte, given back exactly.
      {"UTF-8 with an emoji",
       with_emoji,
       Kept(1, 13, 0x1F600),
       {"ok", kRussian + " " + kEmoji},
       with_emoji,
       with_emoji},
      {"UTF-16 with an emoji",
       Utf16(with_emoji, true),
       Kept(1, 13, 0x1F600),
       {"ok", kRussian + " " + kEmoji},
       with_emoji,
       with_emoji},
      // Not UTF-8 after all: every byte as it is, the decrypted text taken as code page 1251.
      {"invalid UTF-8 late in the file",
       late_invalid,
       {},
       {kRussian, kSecond, "bad \xFF"},
       cp1251::ToUtf8(late_invalid),
       late_invalid},
      {"150 UTF-8 letters", Letters(150), {}, {std::string(150, '\xE6')}, "", ""},
      {"151 UTF-8 letters", "short\r\n" + Letters(151), {Kind::kLineTooLong, 1}, {}, "", ""},
      {"a UTF-8 byte-order mark alone", "\xEF\xBB\xBF", {Kind::kNoLines}, {}, "", ""},
      {"a UTF-16 byte-order mark alone", "\xFF\xFE", {Kind::kNoLines}, {}, "", ""},
      // The NUL's place counts the file's bytes, the mark and the two-byte letters included.
      {"NUL in UTF-8 text",
       "\xEF\xBB\xBF" + kRussian + "\r\nab\0c"s,
       {Kind::kNulByte, 0, 27},
       {},
       "",
       ""},
      // An unpaired surrogate is no UTF-16: the bytes as they are, whose NUL stops the command.
      {"broken UTF-16",
       "\xFF\xFE"
       "a\0\x00\xDC"s,
       {Kind::kNulByte, 0, 3},
       {},
       "",
       ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t block_size : {std::size_t{1}, std::size_t{5}, std::size_t{2} << 20}) {
      for (const bool window : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block_size) +
                     (window ? ", window" : ", command line"));
        TempFolder folder;
        WriteFile("1.txt", c.file);
        TestHost encrypt(window);
        ASSERT_EQ(EncryptFile(encrypt, Auto("1.txt", "2.txt", block_size)), c.outcome);
        if (c.outcome.kind != Kind::kDone) continue;
        EXPECT_EQ(CipherInput(), c.cipher_input);
        if (c.utf8_system.empty()) continue;
        for (const bool utf8 : {true, false}) {
          TestHost decrypt(window);
          CommandSettings settings = Auto("2.txt", "back.txt", block_size);
          settings.utf8_output = utf8;
          EXPECT_EQ(DecryptFile(decrypt, settings), CommandOutcome{});
          EXPECT_EQ(ReadFile("back.txt"), utf8 ? c.utf8_system : c.cp1251_system) << utf8;
          if (window) {
            EXPECT_EQ(decrypt.result.Count(), c.cipher_input.size());
          }
        }
        TestHost platform_default(window);
        EXPECT_EQ(DecryptFile(platform_default, Auto("2.txt", "back.txt", block_size)),
                  CommandOutcome{});
        EXPECT_EQ(ReadFile("back.txt"), kSystemTextIsUtf8 ? c.utf8_system : c.cp1251_system);
      }
    }
  }
}

TEST(TextEncodingTest, UnconvertedCipherOfUtf8RussianDecryptsToCodePage1251Bytes) {
  TempFolder folder;
  WriteFile("1.txt", kRussian + "\r\n");
  TestHost host(false);
  ASSERT_EQ(EncryptFile(host), CommandOutcome{});
  CommandSettings exact{"2.txt", "exact.txt"};
  exact.plain_encoding = TextEncoding::kCp1251;
  EXPECT_EQ(DecryptFile(host, exact), CommandOutcome{});
  EXPECT_EQ(ReadFile("exact.txt"), Cp(kRussian) + "\r\n");
  // And code page 1251 bytes exactly on the way in: the UTF-8 bytes are encrypted as they are.
  CommandSettings bytes{"1.txt", "2.txt"};
  bytes.plain_encoding = TextEncoding::kCp1251;
  bytes.keep_newer_in_trash = false;
  ASSERT_EQ(EncryptFile(host, bytes), CommandOutcome{});
  EXPECT_EQ(CipherInput(), std::vector<std::string>{kRussian});
}

// Inputs that cannot be read again, as a pipe.
class NoRewind : public platform::NativeFileAccess {
 public:
  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    class Once : public platform::InputFile {
     public:
      explicit Once(std::unique_ptr<platform::InputFile> file) : file_(std::move(file)) {}
      std::size_t Read(char* data, std::size_t size) override { return file_->Read(data, size); }
      void Rewind() override { throw platform::OpenError("pipe", "Illegal seek"); }
      std::uint64_t SizeHint() const override { return 0; }
      platform::FileIdentity Identity() const override { return file_->Identity(); }

     private:
      std::unique_ptr<platform::InputFile> file_;
    };
    return std::make_unique<Once>(NativeFileAccess::OpenInput(name));
  }
};

TEST(TextEncodingTest, ContradictionThatCannotBeStartedAgainStopsWithItsPlace) {
  std::string utf8;
  for (int i = 0; i < 40; ++i) utf8 += kRussian + "\r\n";
  const struct {
    const char* name;
    std::string tail;
    std::uint64_t column;
    char32_t code_point;
  } cases[] = {
      {"invalid UTF-8", "ab\xFF", 3, 0},
      {"a character that code page 1251 lacks", "ab" + kEmoji, 3, 0x1F600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteFile("1.txt", utf8 + c.tail + "\r\n");
    WriteFile("2.txt", "old cipher");
    NoRewind files;
    TestHost host(false, files);
    CommandOutcome mixed{Kind::kMixedText, 40, 0, c.column, c.code_point};
    mixed.retry = CommandOutcome::Retry::kCp1251;
    EXPECT_EQ(EncryptFile(host, Auto("1.txt", "2.txt", 64)), mixed);
    EXPECT_EQ(ReadFile("2.txt"), "old cipher");
    // Read again, the same file goes through.
    TestHost again(false);
    EXPECT_EQ(EncryptFile(again, Auto("1.txt", "2.txt", 64)).kind, Kind::kDone);
  }

  // Decrypted text that looked like UTF-8 and then is not.
  TempFolder folder;
  CommandSettings exact{"1.txt", "2.txt", 64};
  exact.plain_encoding = TextEncoding::kCp1251;
  WriteFile("1.txt", utf8 + Cp(kRussian) + "\r\n");
  TestHost encrypt(false);
  ASSERT_EQ(EncryptFile(encrypt, exact), CommandOutcome{});
  NoRewind files;
  TestHost host(false, files);
  CommandSettings decrypt = Auto("2.txt", "back.txt", 64);
  decrypt.utf8_output = true;
  CommandOutcome mixed{Kind::kMixedText, 40, 0, 1, 0};
  mixed.retry = CommandOutcome::Retry::kUtf8;
  EXPECT_EQ(DecryptFile(host, decrypt), mixed);
  EXPECT_FALSE(std::filesystem::exists("back.txt"));
}

// An over-long line stops the command before the rest of the file is read, yet a byte after it
// can still show that the file is in another encoding, which reads its lines otherwise: the
// outcome is the one of the whole file's encoding at every block size, as in the window, which
// recognises the encoding over the whole file before the first line.
TEST(TextEncodingTest, OverLongLineGivesTheOutcomeOfTheWholeFilesEncoding) {
  const struct {
    const char* name;
    std::string file;
    TextEncoding encoding;
    CommandOutcome outcome;
  } cases[] = {
      // As code page 1251 its first bytes are a line and a NUL.
      {"UTF-16 whose last unit is an unpaired surrogate",
       Utf16(std::string(160, 'a') + "\r\nb", true) + "\x00\xDC"s,
       TextEncoding::kAuto,
       {Kind::kNulByte, 0, 3}},
      // As code page 1251 the first line has 200 characters.
      {"UTF-8 whose last line is not UTF-8",
       Letters(100) + "\r\n" + Letters(151) + "\r\nbad \xFF\r\n",
       TextEncoding::kAuto,
       {Kind::kLineTooLong, 0}},
      {"strict UTF-8 with a character that code page 1251 lacks after the line",
       Letters(151) + "\r\nab" + kEmoji + "\r\n",
       TextEncoding::kUtf8,
       {Kind::kNotCp1251, 1, 0, 3, 0x1F600}},
  };
  for (const auto& c : cases) {
    for (const std::size_t block_size :
         {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{2} << 20}) {
      for (const bool window : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block_size) +
                     (window ? ", window" : ", command line"));
        TempFolder folder;
        WriteFile("1.txt", c.file);
        WriteFile("2.txt", "old cipher");
        TestHost host(window);
        CommandSettings settings = Auto("1.txt", "2.txt", block_size);
        settings.plain_encoding = c.encoding;
        EXPECT_EQ(EncryptFile(host, settings), c.outcome);
        EXPECT_EQ(ReadFile("2.txt"), "old cipher");
      }
    }
  }
}

TEST(TextEncodingTest, LargeDecryptionToUtf8IsTheWholeTextConverted) {
  // Enough lines for many chunks of a batch and several blocks; the first lines plain ASCII, so
  // that the text is judged on a later block; the blocks after it are converted by the threads,
  // chunk by chunk.
  std::string plain;
  for (int i = 0; i < 100000; ++i) {
    plain += i < 3000 ? "ascii line " + std::to_string(i) : Cp(kRussian) + " " + std::to_string(i);
    if (i % 7 == 0) plain += Cp(" ёЁ№«»—") + "\x98";  // letters of two and three UTF-8 bytes
    plain += "\r\n";
  }
  const std::string expected = cp1251::ToUtf8(plain);
  for (const std::size_t block_size : {std::size_t{200003}, CommandSettings{}.block_size}) {
    for (const unsigned threads : {1u, 3u}) {
      for (const bool window : {false, true}) {
        SCOPED_TRACE(std::to_string(block_size) + " bytes, " + std::to_string(threads) +
                     " threads, " + (window ? "window" : "command line"));
        TempFolder folder;
        WriteFile("1.txt", plain);
        CommandSettings exact{"1.txt", "2.txt", block_size, threads, TextEncoding::kCp1251};
        TestHost encrypt(window);
        ASSERT_EQ(EncryptFile(encrypt, exact), CommandOutcome{});
        CommandSettings decrypt{"2.txt", "back.txt", block_size, threads};
        decrypt.utf8_output = true;
        TestHost host(window);
        ASSERT_EQ(DecryptFile(host, decrypt), CommandOutcome{});
        EXPECT_TRUE(testing_support::SameBytes(ReadFile("back.txt"), expected));
      }
    }
  }
}

TEST(TextEncodingTest, RecognizerGivesTheSameTextHoweverTheBlocksFall) {
  // Every split of a short text into two blocks gives what the whole gives.
  const std::string texts[] = {"\xEF\xBB\xBF" + kRussian, Utf16(kRussian + kEmoji, false),
                               "a\xD0\xB6" + kEmoji + "b", "ab\xD0", Cp(kRussian)};
  for (const std::string& text : texts) {
    TextRecognizer whole;
    std::string expected(whole.Feed(text));
    expected += whole.Finish();
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      TextRecognizer split;
      std::string got(split.Feed(text.substr(0, cut)));
      got += split.Feed(text.substr(cut));
      got += split.Finish();
      if (split.Contradicted()) {  // read again by the plan it found
        TextRecognizer again(split.Plan());
        got = again.Feed(text);
        got += again.Finish();
        EXPECT_FALSE(again.Contradicted());
        EXPECT_EQ(again.Plan(), whole.Plan());
      }
      EXPECT_EQ(got, expected) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace linecipher
