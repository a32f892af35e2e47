// The strict reading of UTF-8 text as code page 1251 that the command line uses for UTF-8
// plaintext (`--encoding utf-8`): every byte of the code page comes back, and the first
// character it cannot write is named.
#include <gtest/gtest.h>
#include <string>

#include "text/cp1251.hpp"
#include "text/text_encoding.hpp"

namespace linecipher {
namespace {

constexpr TextPlan kStrictUtf8{.source = TextPlan::Source::kUtf8, .keeps_utf8 = false};

// The text of `utf8` read strictly, or nothing with the place of the first character that code
// page 1251 lacks in `problem`.
bool ReadStrict(std::string_view utf8, std::string& out, TextPlace& problem) {
  TextRecognizer text(kStrictUtf8);
  const std::string fed(text.Feed(utf8));
  const std::string rest(text.Finish());
  if (text.Contradicted()) {
    problem = text.ContradictionPlace();
    return false;
  }
  out += fed + rest;
  return true;
}

TEST(StrictUtf8Test, EveryByteOfTheCodePageComesBack) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    std::string back;
    TextPlace problem;
    ASSERT_TRUE(ReadStrict(cp1251::ToUtf8(text), back, problem)) << byte;
    EXPECT_EQ(back, text) << byte;
  }
  const struct {
    const char* utf8;
    const char* cp1251;
  } known[] = {{"\xE2\x82\xAC", "\x88"},           // euro sign
               {"\xE2\x84\x96", "\xB9"},           // numero sign
               {"\xC2\x98", "\x98"},               // the byte the code page leaves unassigned
               {"\xD0\x81\xD1\x91", "\xA8\xB8"}};  // Ё ё
  for (const auto& k : known) {
    EXPECT_EQ(cp1251::ToUtf8(k.cp1251), k.utf8);
    std::string out;
    TextPlace problem;
    EXPECT_TRUE(ReadStrict(k.utf8, out, problem));
    EXPECT_EQ(out, k.cp1251);
  }
}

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
    TextPlace problem;
    EXPECT_FALSE(ReadStrict(c.utf8, out, problem)) << c.name;
    EXPECT_EQ(problem.column, c.column) << c.name;
    EXPECT_EQ(problem.code_point, c.code_point) << c.name;
    EXPECT_EQ(out, "kept") << c.name;
  }
}

}  // namespace
}  // namespace linecipher
