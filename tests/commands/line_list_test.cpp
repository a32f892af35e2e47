/*
 * Tests LineList, which keeps its lines together with their saved form. AssignText splits a buffer
 * by the load rules, Append and AppendUnfilled add lines, and Text gives every line followed by CR
 * LF. The load rules end a line at CR LF, at LF alone or at CR alone, add no empty line for a
 * final line end, and drop everything from the first NUL on.
 */
#include "commands/line_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace linecipher {
namespace {

std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.Count(); ++i) lines.emplace_back(list.Line(i));
  return lines;
}

struct LoadCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};
// Lets gtest print a failing case by its name.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadRulesTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadRulesTest, SplitsLikeTheLoadRules) {
  LineList list;
  list.Append("old content");
  // AssignText replaces the old content rather than adding to it.
  list.AssignText(GetParam().text);
  EXPECT_EQ(Lines(list), GetParam().lines);
  // The buffer is always the saved form of the lines.
  std::string saved;
  for (const auto& line : GetParam().lines) saved += line + "\r\n";
  EXPECT_EQ(list.Text(), saved);
}

using namespace std::string_literals;
// LF then CR, or CR then CR LF, counts as two ends with an empty line between.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadRulesTest,
    testing::Values(LoadCase{"CrLf", "A\r\nB", {"A", "B"}}, LoadCase{"Lf", "A\nB", {"A", "B"}},
                    LoadCase{"Cr", "A\rB", {"A", "B"}},
                    LoadCase{"CrLfAtEnd", "A\r\nB\r\n", {"A", "B"}},
                    LoadCase{"LfAtEnd", "A\nB\n", {"A", "B"}},
                    LoadCase{"LfCrIsTwoEnds", "A\n\rB", {"A", "", "B"}},
                    LoadCase{"CrCrLfIsTwoEnds", "A\r\r\nB", {"A", "", "B"}},
                    LoadCase{"TrailingEmptyLine", "A\r\n\r\n", {"A", ""}},
                    LoadCase{"OnlyCrLf", "\r\n", {""}},
                    LoadCase{"NulEndsText", "A\0B\r\nC"s, {"A"}},
                    LoadCase{"LeadingNul", "\0A\r\n"s, {}}, LoadCase{"Empty", "", {}},
                    LoadCase{"SpacesAndTabsKept", " \tA \r\n\t B\t ", {" \tA ", "\t B\t "}},
                    LoadCase{"MixedEnds", "A\r\nB\nC\rD\r\n", {"A", "B", "C", "D"}},
                    LoadCase{"EmptyLinesKept", "\n\nA\n\n", {"", "", "A", ""}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LineListTest, SaveFormIsEveryLineWithCrLf) {
  LineList list;
  EXPECT_EQ(list.Text(), "");
  list.Append("");
  EXPECT_EQ(list.Text(), "\r\n");
  list.Clear();
  list.Append("A");
  list.Append("B");
  EXPECT_EQ(list.Text(), "A\r\nB\r\n");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "B"}));
}

TEST(LineListTest, SavedLinesAreAppendedWhole) {
  LineList list;
  list.Append("first");
  list.Reserve(9, 3);
  // Each end is the offset just past a line's CR LF in the saved bytes: 5 after "abc\r\n", 7 after
  // the empty line, 11 after "de\r\n".
  const std::size_t ends[] = {5, 7, 11};
  const std::string_view saved = "abc\r\n\r\nde\r\n";
  // The test fills the returned space afterwards, and the lines and text are read only once it is
  // filled.
  char* const at = list.AppendUnfilled(saved.size(), ends, 3);
  std::copy(saved.begin(), saved.end(), at);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"first", "abc", "", "de"}));
  EXPECT_EQ(list.Text(), "first\r\nabc\r\n\r\nde\r\n");
}

TEST(LineListTest, ClearEmptiesTheList) {
  LineList list;
  list.AssignText("A\r\nB\r\n");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Text(), "");
}

}  // namespace
}  // namespace linecipher
