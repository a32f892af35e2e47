// The plaintext recognizer and the decrypt judge give the same text however the file is cut
// into blocks: read whole, or in blocks of 1 to 64 bytes (the first input byte picks), with
// the restarts the commands make when a later byte contradicts the plan, the result is one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text_encoding.hpp"

namespace {

using linecipher::DecryptedTextJudge;
using linecipher::TextPlan;
using linecipher::TextRecognizer;

struct Read {
  TextPlan plan;
  std::string text;
};

// Reads `data` in blocks of `block` bytes as the commands do, starting again from the first
// byte with the recognizer's new plan after a contradiction.
Read ReadInBlocks(std::string_view data, std::size_t block) {
  TextPlan plan;
  for (int attempt = 0; attempt < 8; ++attempt) {
    TextRecognizer recognizer(plan);
    std::string text;
    bool contradicted = false;
    for (std::size_t at = 0;; at += block) {
      const bool end = at >= data.size();
      const std::string_view part =
          end ? recognizer.Finish() : recognizer.Feed(data.substr(at, block));
      if (recognizer.Contradicted()) {
        contradicted = true;
        break;
      }
      text += part;
      if (end) break;
    }
    if (!contradicted) return {recognizer.Plan(), text};
    if (recognizer.Plan() == plan) std::abort();  // a restart that changes nothing never ends
    plan = recognizer.Plan();
  }
  std::abort();  // the plan can change only a few times
}

// The judge's choice for the lines of `text`, looked at `lines` at a time, with its restart.
DecryptedTextJudge::Choice Judge(std::string_view text, std::size_t lines) {
  DecryptedTextJudge::Choice choice = DecryptedTextJudge::Choice::kUndecided;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DecryptedTextJudge judge(choice);
    bool again = false;
    std::size_t start = 0;
    while (start < text.size() && !again) {
      std::size_t end = start;
      for (std::size_t n = 0; n < lines && end < text.size(); ++n) {
        const auto line_end = text.find('\n', end);
        end = line_end == std::string_view::npos ? text.size() : line_end + 1;
      }
      std::size_t bad_at = 0;
      again = !judge.Look(text.substr(start, end - start), bad_at);
      start = end;
    }
    if (!again) return judge.choice();
    choice = judge.choice();
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = data[0] % 64 + 1;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Read whole = ReadInBlocks(file, file.size() + 1);
  const Read cut = ReadInBlocks(file, block);
  if (!(whole.plan == cut.plan) || whole.text != cut.text) std::abort();

  if (Judge(file, ~std::size_t{0}) != Judge(file, block % 4 + 1)) std::abort();
  return 0;
}
