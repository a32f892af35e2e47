#include "commands/line_splitter.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/line_list.hpp"

namespace linecipher {
namespace {

using namespace std::string_literals;

struct Split {
  std::vector<std::string> lines;
  bool ended = false;  // a NUL ended the text
  std::uint64_t nul_offset = 0;
  friend bool operator==(const Split&, const Split&) = default;
};

std::ostream& operator<<(std::ostream& os, const Split& split) {
  os << "{";
  for (const auto& line : split.lines) os << '"' << testing::PrintToString(line) << "\" ";
  return os << (split.ended ? "NUL at " + std::to_string(split.nul_offset) : "") << "}";
}

// The lines of `text` fed to the splitter `block_size` bytes at a time.
Split SplitInBlocks(const std::string& text, std::size_t block_size,
                    std::size_t max_line = static_cast<std::size_t>(-1)) {
  Split split;
  LineSplitter splitter(max_line);
  auto keep = [&](std::string_view line) { split.lines.emplace_back(line); };
  for (std::size_t at = 0; at < text.size(); at += block_size) {
    if (!splitter.Feed(std::string_view(text).substr(at, block_size), keep)) break;
  }
  splitter.Finish(keep);
  split.ended = splitter.Ended();
  split.nul_offset = splitter.NulOffset();
  return split;
}

// The lines of `text` as the line list's whole-buffer load splits it.
std::vector<std::string> SplitWhole(const std::string& text) {
  LineList list;
  list.AssignText(text);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.Count(); ++i) lines.emplace_back(list.Line(i));
  return lines;
}

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, std::size_t{2} << 20};

struct Case {
  const char* name;
  std::string text;
};

// A and B stand for texts without CR, LF and NUL.
const Case kLoadRuleCases[] = {
    {"CrLf", "A\r\nB"},
    {"Lf", "A\nB"},
    {"Cr", "A\rB"},
    {"CrLfAtEnd", "A\r\nB\r\n"},
    {"LfCrIsTwoEnds", "A\n\rB"},
    {"CrCrLfIsTwoEnds", "A\r\r\nB"},
    {"TrailingEmptyLine", "A\r\n\r\n"},
    {"OnlyCrLf", "\r\n"},
    {"OnlyCr", "\r"},
    {"NulEndsText", "A\0B\r\nC"s},
    {"LeadingNul", "\0A\r\n"s},
    {"NulAfterCr", "AB\r\0\nC"s},
    {"NulAfterLineEnd", "AB\r\n\0"s},
    {"Empty", ""},
    {"SpacesAndTabsKept", " \tA \r\n\t B\t "},
    {"LongLines",
     std::string(40, 'x') + "\r\n" + std::string(13, 'y') + "\r" + std::string(9, 'z')},
    {"EmptyLinesKept", "\n\nA\n\n"},
};

TEST(FindLineByteTest, FindsTheFirstLineByteFromAnyStartAtEveryPlace) {
  // Every length around the 8-, 16- and 32-byte steps, each line byte at every place, behind
  // bytes that differ from a line byte in one bit (or have the high bit set) and must be passed
  // over; by every search this processor runs.
  std::vector<std::pair<const char*, std::size_t (*)(std::string_view, std::size_t)>> searches = {
      {"chosen", &FindLineByte}, {"baseline", &detail::FindLineByteBaseline}};
#if LINECIPHER_AVX2_LINE_SEARCH
  if (detail::kHasAvx2) searches.emplace_back("avx2", &detail::FindLineByteAvx2);
#endif
  const std::string near = "\x01\x08\x09\x0B\x0C\x0E\x1A\x80\x8A\x8D\xFF a";
  for (const auto& [name, search] : searches) {
    SCOPED_TRACE(name);
    for (const char line_byte : {'\0', '\n', '\r'}) {
      for (std::size_t size = 0; size <= 72; ++size) {
        for (std::size_t place = 0; place <= size; ++place) {  // place == size: none
          std::string text(size, 'x');
          for (std::size_t k = 0; k < size; ++k) text[k] = near[(k * 5 + size) % near.size()];
          if (place < size) text[place] = line_byte;
          for (std::size_t start = 0; start <= size; ++start) {
            const std::size_t expected = start <= place ? place : size;
            ASSERT_EQ(search(text, start), expected)
                << "byte " << int(line_byte) << ", size " << size << ", at " << place << ", from "
                << start;
          }
        }
      }
    }
  }
}

TEST(LineSplitterTest, GivesTheLinesOfTheWholeBufferSplitAtEveryBlockSize) {
  for (const Case& c : kLoadRuleCases) {
    const std::string::size_type nul = c.text.find('\0');
    for (const std::size_t block_size : kBlockSizes) {
      const Split split = SplitInBlocks(c.text, block_size);
      EXPECT_EQ(split.lines, SplitWhole(c.text)) << c.name << ", blocks of " << block_size;
      EXPECT_EQ(split.ended, nul != std::string::npos) << c.name;
      if (split.ended) {
        EXPECT_EQ(split.nul_offset, nul) << c.name << ", blocks of " << block_size;
      }
    }
  }
}

TEST(LineSplitterTest, RandomTextsOfLineBytesSplitAlikeAtEveryBlockSize) {
  std::mt19937 gen(8);
  const char alphabet[] = {'\r', '\n', 'a', 'b', ' '};
  for (int round = 0; round < 2000; ++round) {
    std::string text(gen() % 40, ' ');
    // Rare NULs, so that most texts are split to their end.
    for (char& c : text) c = gen() % 60 == 0 ? '\0' : alphabet[gen() % 5];
    const Split whole = SplitInBlocks(text, text.size() + 1);
    ASSERT_EQ(whole.lines, SplitWhole(text)) << testing::PrintToString(text);
    for (const std::size_t block_size : kBlockSizes) {
      ASSERT_EQ(SplitInBlocks(text, block_size), whole)
          << testing::PrintToString(text) << ", blocks of " << block_size;
    }
  }
}

TEST(LineSplitterTest, ACarriedLineSurvivesTheCarryOfTheNext) {
  // The lines of a block are worked on after Feed returns; by then the same call has begun
  // carrying the next unfinished line.
  LineSplitter splitter;
  std::vector<std::string_view> seen;
  auto keep = [&](std::string_view line) { seen.push_back(line); };
  splitter.Feed("abc", keep);
  splitter.Feed("d\nefghijklmnopqrstuvwxyz0123456789", keep);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "abcd");
}

TEST(LineSplitterTest, LinesPastTheLimitAreCutShortInTheirPlace) {
  // With a limit of 4: a line of 4 bytes is whole, one of 5 or more comes as its first 5
  // bytes, and what follows it splits as before, at every block size.
  const struct {
    std::string text;
    std::vector<std::string> lines;
    bool ended = false;
  } cases[] = {
      {"abcd\r\nefghij\r\nk", {"abcd", "efghi", "k"}},
      {"0123456789abcdef\r\n\r\nx", {"01234", "", "x"}},
      {"0123456789\r", {"01234"}},
      {"0123456789\n\r", {"01234", ""}},
      {"0123456789", {"01234"}},
      {"01234", {"01234"}},
      {"0123456\0tail"s, {"01234"}, true},
      {"ab\r\n0123456789\r\ncd\0"s, {"ab", "01234", "cd"}, true},
  };
  for (const auto& c : cases) {
    for (const std::size_t block_size : kBlockSizes) {
      const Split split = SplitInBlocks(c.text, block_size, 4);
      EXPECT_EQ(split.lines, c.lines)
          << testing::PrintToString(c.text) << ", blocks of " << block_size;
      EXPECT_EQ(split.ended, c.ended) << testing::PrintToString(c.text);
    }
  }
}

TEST(LineSplitterTest, AnOverLongLineIsReportedAsSoonAsItPassesTheLimit) {
  // Nothing waits for the end of a huge line, and nothing of it is kept.
  LineSplitter splitter(150);
  std::vector<std::size_t> lengths;
  auto keep = [&](std::string_view line) { lengths.push_back(line.size()); };
  const std::string block(1 << 16, 'x');
  splitter.Feed("short\n", keep);
  splitter.Feed(std::string_view(block).substr(0, 100), keep);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{5}));
  splitter.Feed(block, keep);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{5, 151}));
  for (int i = 0; i < 100; ++i) splitter.Feed(block, keep);
  splitter.Feed("end\nnext", keep);
  splitter.Finish(keep);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{5, 151, 4}));
}

}  // namespace
}  // namespace linecipher
