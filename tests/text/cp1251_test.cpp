// The code page 1251 conversions, over every byte, against the code page's published table.
#include "text/cp1251.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace linecipher {
namespace {

// The UTF-8 of bytes 0x80 to 0xFF, eight a row. 0x98, unassigned in the code page, stands for
// U+0098; 0xA0 is the no-break space, 0xAD the soft hyphen.
constexpr std::array<std::string_view, 128> kHighHalf = {
    "Ђ",        "Ѓ", "‚", "ѓ", "„", "…",        "†", "‡",  // 0x80
    "€",        "‰", "Љ", "‹", "Њ", "Ќ",        "Ћ", "Џ",  // 0x88
    "ђ",        "‘", "’", "“", "”", "•",        "–", "—",  // 0x90
    "\xC2\x98", "™", "љ", "›", "њ", "ќ",        "ћ", "џ",  // 0x98
    "\xC2\xA0", "Ў", "ў", "Ј", "¤", "Ґ",        "¦", "§",  // 0xA0
    "Ё",        "©", "Є", "«", "¬", "\xC2\xAD", "®", "Ї",  // 0xA8
    "°",        "±", "І", "і", "ґ", "µ",        "¶", "·",  // 0xB0
    "ё",        "№", "є", "»", "ј", "Ѕ",        "ѕ", "ї",  // 0xB8
    "А",        "Б", "В", "Г", "Д", "Е",        "Ж", "З",  // 0xC0
    "И",        "Й", "К", "Л", "М", "Н",        "О", "П",  // 0xC8
    "Р",        "С", "Т", "У", "Ф", "Х",        "Ц", "Ч",  // 0xD0
    "Ш",        "Щ", "Ъ", "Ы", "Ь", "Э",        "Ю", "Я",  // 0xD8
    "а",        "б", "в", "г", "д", "е",        "ж", "з",  // 0xE0
    "и",        "й", "к", "л", "м", "н",        "о", "п",  // 0xE8
    "р",        "с", "т", "у", "ф", "х",        "ц", "ч",  // 0xF0
    "ш",        "щ", "ъ", "ы", "ь", "э",        "ю", "я",  // 0xF8
};

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// The UTF-8 of byte b: itself below 0x80, the table's entry above.
std::string Utf8Of(int b) { return b < 0x80 ? Byte(b) : std::string(kHighHalf[b - 0x80]); }

TEST(Cp1251Test, EveryByteToUtf8AndBack) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(cp1251::ToUtf8(Byte(b)), Utf8Of(b)) << "byte " << b;
    EXPECT_EQ(cp1251::FromUtf8(Utf8Of(b)), Byte(b)) << "byte " << b;
  }
}

TEST(Cp1251Test, AllBytesInOneText) {
  std::string bytes;
  std::string utf8;
  for (int b = 0; b < 256; ++b) {
    bytes += Byte(b);
    utf8 += Utf8Of(b);
  }
  EXPECT_EQ(cp1251::ToUtf8(bytes), utf8);
  EXPECT_EQ(cp1251::FromUtf8(utf8), bytes);
}

// Texts converted many bytes at a time: ASCII runs, Russian letters (both rows of the lower
// case, where the UTF-8 lead byte changes), the other bytes beyond ASCII among them, at every
// length and every start, so that every byte stands at every place of a group and at the tail.
TEST(Cp1251Test, MixedTextsAtEveryLengthAndStart) {
  const std::string pieces[] = {"plain ASCII text, ", "\xC0\xEF\xF0\xFF", "\xE0\xE1\xE2 ",
                                "\xB8\xA8",           "\x85\x96\x97\xB9", "\x98\xA0",
                                "\x80\xBF\xC0",       "\x0D\x0A",         std::string(1, '\0')};
  std::string text;
  unsigned seed = 1;
  while (text.size() < 600) {
    seed = seed * 1103515245 + 12345;
    text += pieces[(seed >> 16) % std::size(pieces)];
  }
  for (int b = 0; b < 256; ++b) text += Byte(b);
  std::string expected_all;
  for (const char c : text) expected_all += Utf8Of(static_cast<unsigned char>(c));
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t length = 0; start + length <= text.size(); ++length) {
      const std::string_view part = std::string_view(text).substr(start, length);
      std::string expected;
      for (const char c : part) expected += Utf8Of(static_cast<unsigned char>(c));
      ASSERT_EQ(cp1251::ToUtf8(part), expected) << "from " << start << ", " << length << " bytes";
    }
  }
  EXPECT_EQ(cp1251::ToUtf8(text), expected_all);
}

TEST(Cp1251Test, CharactersThatAreEasyToMixUp) {
  struct Case {
    int byte;
    const char* utf8;
  };
  for (const Case& c : {Case{0x88, "\xE2\x82\xAC"},  // U+20AC euro sign
                        Case{0xB9, "\xE2\x84\x96"},  // U+2116 numero sign
                        Case{0x98, "\xC2\x98"},      // unassigned: U+0098
                        Case{0xA8, "\xD0\x81"},      // U+0401 Ё
                        Case{0xB8, "\xD1\x91"},      // U+0451 ё
                        Case{0xC0, "\xD0\x90"},      // U+0410 А
                        Case{0xFF, "\xD1\x8F"}}) {   // U+044F я
    EXPECT_EQ(cp1251::ToUtf8(Byte(c.byte)), c.utf8) << c.byte;
    EXPECT_EQ(cp1251::FromUtf8(c.utf8), Byte(c.byte)) << c.byte;
  }
}

TEST(Cp1251Test, WhatTheCodePageLacksBecomesAQuestionMark) {
  struct Case {
    const char* name;
    std::string_view utf8;
    std::string_view bytes;
  };
  for (const Case& c : {
           Case{"Greek omega", "a\xCE\xA9z", "a?z"},
           Case{"four-byte emoji", "\xF0\x9F\x98\x80!", "?!"},
           Case{"lone continuation byte", "\x80x", "?x"},
           Case{"byte 0xFF", "\xFFx", "?x"},
           Case{"sequence cut short at the end", "x\xD0", "x?"},
           Case{"sequence broken by ASCII", "\xD0x", "?x"},
       }) {
    EXPECT_EQ(cp1251::FromUtf8(c.utf8), c.bytes) << c.name;
  }
}

TEST(Cp1251Test, LiteralsAreConvertedAtCompileTime) {
  static_assert(std::string_view(cp1251::Text("№ 5, 3€")) == "\xB9 5, 3\x88");
  static_assert(std::string_view(cp1251::Text("Ёё")) == "\xA8\xB8");
  constexpr auto empty = cp1251::Text("");
  EXPECT_EQ(std::string_view(empty), "");
}

}  // namespace
}  // namespace linecipher
