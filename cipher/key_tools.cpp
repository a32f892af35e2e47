#include "cipher/key_tools.hpp"

#include "cipher/random.hpp"
#include "cipher/repertoire.hpp"
#include "cipher/text_primitives.hpp"

namespace linecipher {

namespace {

void AppendRange(std::string& s, unsigned char first, unsigned char last) {
  for (int c = first; c <= last; ++c) s.push_back(static_cast<char>(c));
}

// Ё and ё stand after Е and е, in the alphabetical order of the other letters.
void AppendCyrillic(std::string& s, unsigned char a, char yo) {
  AppendRange(s, a, static_cast<unsigned char>(a + 5));
  s.push_back(yo);
  AppendRange(s, static_cast<unsigned char>(a + 6), static_cast<unsigned char>(a + 31));
}

}  // namespace

std::string KeyMakerStartText() {
  std::string text = "'";
  AppendRange(text, 'a', 'z');
  text += ' ';
  AppendRange(text, '0', '9');
  AppendRange(text, 'A', 'Z');
  text += "^#<>\";:*~_@$%&()[]";
  text += '\xB9';  // №
  AppendCyrillic(text, 0xC0, '\xA8');
  text += ".,/\\{}+-=?!";
  AppendCyrillic(text, 0xE0, '\xB8');
  return text;
}

std::string MakeKeyAlphabet() {
  Random& random = SharedRandom();
  random.SeedFromClock();
  return MakeKeyAlphabet([&random](std::int32_t n) { return random.Draw(n); });
}

std::string MakeKeyAlphabet(const std::function<std::int32_t(std::int32_t)>& draw) {
  std::string work = KeyMakerStartText();
  std::string result;
  result.reserve(work.size());
  // n is one more than the length of the working text, so the draw can fall on 0, which takes
  // the first character: that one is twice as likely as each other.
  for (std::int32_t n = static_cast<std::int32_t>(work.size()) + 1; !work.empty(); --n) {
    std::int32_t a = draw(n);
    if (a < 1) a = 1;
    if (a > static_cast<std::int32_t>(work.size())) a = static_cast<std::int32_t>(work.size());
    result += MidPart(work, a, 1);
    work = LeftPart(work, a - 1) + MidPart(work, a + 1, static_cast<std::int32_t>(work.size()));
  }
  return result;
}

std::string KeyFingerprint(std::string_view base1, std::string_view base2, std::string_view base3) {
  std::string fingerprint = "[";
  for (const std::string_view base : {base1, base2, base3}) {
    fingerprint += RightPart(base, 1) + LeftPart(base, 1);
  }
  return fingerprint + "]";
}

std::string KeyFingerprint(const AlphabetTable& table) {
  return KeyFingerprint(table.KeptBaseAlphabet(1), table.KeptBaseAlphabet(2),
                        table.KeptBaseAlphabet(3));
}

}  // namespace linecipher
