// How messages show a name: exactly, but for what would garble or split them.
#include "text/file_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "text/cp1251.hpp"

namespace linecipher {
namespace {

#ifndef _WIN32
TEST(FileNameTest, NamesShowExactlyButForBytesThatAreNoUtf8AndControlCharacters) {
  const struct {
    std::string name;  // the file system's bytes
    const char* utf8;
    const char* in_1251;  // UTF-8 here, for the reader
  } cases[] = {
      {"notes.txt", "notes.txt", "notes.txt"},
      {"Привет.txt", "Привет.txt", "Привет.txt"},
      {"Straße 日本 😀.txt", "Straße 日本 😀.txt", "Stra?e ?? ?.txt"},
      {"back\\slash", "back\\slash", "back\\slash"},
      {"bad\xFF.txt", "bad\\xFF.txt", "bad\\xFF.txt"},
      {"cut\xD0", "cut\\xD0", "cut\\xD0"},                   // a sequence the end cuts short
      {"over\xC0\xAF", "over\\xC0\\xAF", "over\\xC0\\xAF"},  // an over-long form of '/'
      {"line\nend\t\x7F", "line\\x0Aend\\x09\\x7F", "line\\x0Aend\\x09\\x7F"},
      {"c1\xC2\x9B", "c1\\xC2\\x9B", "c1\\xC2\\x9B"},  // U+009B, a terminal's escape
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(NameInUtf8(c.name), c.utf8);
    EXPECT_EQ(NameIn1251(c.name), cp1251::FromUtf8(c.in_1251));
  }
}
#else
TEST(FileNameTest, WindowsNamesAreCodePage1251) {
  const std::string name = cp1251::FromUtf8("Привет №1.txt");
  EXPECT_EQ(NameInUtf8(name), "Привет №1.txt");
  EXPECT_EQ(NameIn1251(name), name);
}
#endif

}  // namespace
}  // namespace linecipher
