/*
 * Pins the one-based text helpers that the step-by-step cipher uses. LeftPart, RightPart and
 * MidPart clip their counts instead of failing, LastPos gives the one-based start of the last
 * match or 0, and Pad3 renders at least three digits. Each table of cases becomes a parameterized
 * suite named case by case, so a failure names the edge it broke on, down to the lowest and
 * highest int.
 */
#include "cipher/text_primitives.hpp"

#include <gtest/gtest.h>
#include <climits>

namespace linecipher {
namespace {

struct SliceCase {
  const char* name;
  const char* s;
  std::int32_t a;
  std::int32_t b;  // unused by LeftPart and RightPart
  const char* expected;
};

// Prints only the case name, so failure messages name the case instead of dumping its fields.
void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }
// Gives each case's name as its test's suffix, so the names in a table must be unique and made of
// letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<SliceCase>& info) { return info.param.name; }

class LeftPartTest : public testing::TestWithParam<SliceCase> {};
TEST_P(LeftPartTest, Clips) {
  EXPECT_EQ(LeftPart(GetParam().s, GetParam().a), GetParam().expected);
}
// A count of zero or below gives an empty text, and a count past the end gives the whole text,
// from INT_MIN up to INT_MAX.
INSTANTIATE_TEST_SUITE_P(Cases, LeftPartTest,
                         testing::Values(SliceCase{"EmptyText", "", 3, 0, ""},
                                         SliceCase{"EmptyTextNegative", "", -3, 0, ""},
                                         SliceCase{"Zero", "abcdef", 0, 0, ""},
                                         SliceCase{"Negative", "abcdef", -3, 0, ""},
                                         SliceCase{"LowestInt", "abcdef", INT_MIN, 0, ""},
                                         SliceCase{"One", "abcdef", 1, 0, "a"},
                                         SliceCase{"Four", "abcdef", 4, 0, "abcd"},
                                         SliceCase{"WholeLength", "abcdef", 6, 0, "abcdef"},
                                         SliceCase{"BeyondEnd", "abcdef", 16, 0, "abcdef"},
                                         SliceCase{"HighestInt", "abcdef", INT_MAX, 0, "abcdef"}),
                         CaseName);

class RightPartTest : public testing::TestWithParam<SliceCase> {};
TEST_P(RightPartTest, Clips) {
  EXPECT_EQ(RightPart(GetParam().s, GetParam().a), GetParam().expected);
}
// Counts up to one past the length give the last characters or the whole text, while two or more
// past it give an empty text, as INT_MAX does.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightPartTest,
    testing::Values(SliceCase{"EmptyText", "", 1, 0, ""}, SliceCase{"EmptyTextZero", "", 0, 0, ""},
                    SliceCase{"EmptyTextNegative", "", -1, 0, ""},
                    SliceCase{"One", "abcdef", 1, 0, "f"},
                    SliceCase{"Three", "abcdef", 3, 0, "def"},
                    SliceCase{"Zero", "abcdef", 0, 0, ""},
                    SliceCase{"Negative", "abcdef", -2, 0, ""},
                    SliceCase{"LowestInt", "abcdef", INT_MIN, 0, ""},
                    SliceCase{"WholeLength", "abcdef", 6, 0, "abcdef"},
                    SliceCase{"LengthPlusOneIsWhole", "abcdef", 7, 0, "abcdef"},
                    SliceCase{"LengthPlusTwoIsEmpty", "abcdef", 8, 0, ""},
                    SliceCase{"HighestInt", "abcdef", INT_MAX, 0, ""}),
    CaseName);

class MidPartTest : public testing::TestWithParam<SliceCase> {};
TEST_P(MidPartTest, Clips) {
  EXPECT_EQ(MidPart(GetParam().s, GetParam().a, GetParam().b), GetParam().expected);
}
// Start and count are one-based and clipped to the text: start 0 with count 3 covers places 0 to
// 2, of which only 1 and 2 exist, giving ab, and start -2 with count 5 covers -2 to 2, also giving
// ab.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidPartTest,
    testing::Values(SliceCase{"EmptyText", "", 1, 5, ""},
                    SliceCase{"DropsFirstThreeAndLast", "abcdefgh", 4, 4, "defg"},
                    SliceCase{"BodyOfFiveCharacters", "abcde", 4, 1, "d"},
                    SliceCase{"BodyOfFourCharactersIsEmpty", "abcd", 4, 0, ""},
                    SliceCase{"BodyOfTwoCharactersIsEmpty", "ab", 4, -2, ""},
                    SliceCase{"StartJustPastEnd", "abcdef", 7, 0, ""},
                    SliceCase{"StartFarPastEnd", "abcdef", 70, 3, ""},
                    SliceCase{"CountZero", "abcdef", 3, 0, ""},
                    SliceCase{"CountNegative", "abcdef", 3, -1, ""},
                    SliceCase{"CountBeyondEnd", "abcdef", 2, 1000, "bcdef"},
                    SliceCase{"OneCharacter", "abcdef", 3, 1, "c"},
                    SliceCase{"LastCharacter", "abcdef", 6, 1, "f"},
                    SliceCase{"StartZeroOne", "abcdef", 0, 1, ""},
                    SliceCase{"StartZeroThree", "abcdef", 0, 3, "ab"},
                    SliceCase{"StartNegative", "abcdef", -2, 5, "ab"},
                    SliceCase{"ExtremeStartAndCount", "abcdef", INT_MIN, INT_MAX, ""},
                    SliceCase{"HighestCount", "abcdef", 2, INT_MAX, "bcdef"}),
    CaseName);

struct LastPosCase {
  const char* name;
  const char* haystack;
  const char* needle;
  std::int32_t expected;
};
void PrintTo(const LastPosCase& c, std::ostream* os) { *os << c.name; }

class LastPosTest : public testing::TestWithParam<LastPosCase> {};
TEST_P(LastPosTest, FindsLastOccurrence) {
  EXPECT_EQ(LastPos(GetParam().haystack, GetParam().needle), GetParam().expected);
}
// Overlapping matches count, so aaa holds aa last at place 2. An empty needle gives the length
// plus one, but 0 on an empty haystack, and bytes above 127 compare as plain bytes.
INSTANTIATE_TEST_SUITE_P(Cases, LastPosTest,
                         testing::Values(LastPosCase{"LastOfTwo", "abcabc", "bc", 5},
                                         LastPosCase{"Overlapping", "aaa", "aa", 2},
                                         LastPosCase{"CaseMatters", "ABC", "b", 0},
                                         LastPosCase{"NeedleLonger", "ab", "abc", 0},
                                         LastPosCase{"WholeHaystack", "abc", "abc", 1},
                                         LastPosCase{"EmptyNeedle", "abcd", "", 5},
                                         LastPosCase{"EmptyHaystack", "", "a", 0},
                                         LastPosCase{"BothEmpty", "", "", 0},
                                         LastPosCase{"HighBytes", "\xC0\xE0\xC0", "\xC0", 3}),
                         [](const auto& test) { return std::string(test.param.name); });

// Negative values render by their magnitude, even INT_MIN, whose magnitude exceeds INT_MAX. Values
// of four or more digits are kept whole.
TEST(Pad3Test, RendersAtLeastThreeDigits) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "000"},   {7, "007"},     {42, "042"}, {159, "159"},
      {160, "160"}, {1000, "1000"}, {-5, "005"}, {INT_MIN, "2147483648"}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(Pad3(value), expected) << value;
}

}  // namespace
}  // namespace linecipher
