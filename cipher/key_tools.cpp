#include "cipher/key_tools.hpp"

#include "cipher/random.hpp"
#include "cipher/repertoire.hpp"
#include "cipher/text_primitives.hpp"

namespace linecipher {

namespace {

std::string ByteRange(unsigned char first, unsigned char last) {
  std::string s;
  for (int c = first; c <= last; ++c) s.push_back(static_cast<char>(c));
  return s;
}

// Ё and ё stand after Я and я, in the alphabetical order of the other letters.
std::string CyrillicCapitals() { return ByteRange(0xC0, 0xC5) + '\xA8' + ByteRange(0xC6, 0xDF); }
std::string CyrillicSmall() { return ByteRange(0xE0, 0xE5) + '\xB8' + ByteRange(0xE6, 0xFF); }

}  // namespace

std::string KeyMakerStartText() {
  return "'" + ByteRange('a', 'z') + " " + ByteRange('0', '9') + ByteRange('A', 'Z') +
         "^#<>\";:*~_@$%&()[]" + "\xB9" + CyrillicCapitals() + ".,/\\{}+-=?!" + CyrillicSmall();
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

}  // namespace linecipher
