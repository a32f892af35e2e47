#include "commands/view_count.hpp"

#include <algorithm>
#include <climits>

#include "commands/line_splitter.hpp"
#include "platform/system/large_buffer.hpp"

namespace linecipher {

namespace {

using platform::InputFile;

// The lines of the input before the first NUL, and the bytes their results take, with the
// encoding recognised over the whole input; the input is read through and then rewound.
struct LineCount {
  std::uint64_t lines = 0;
  std::uint64_t result_bytes = 0;
  std::optional<std::uint64_t> nul_offset;
  TextPlan plan;
  std::optional<TextPlace> not_cp1251;  // a strict UTF-8 input that is not 1251 text
};

// One pass over the input by `plan`: the count, unless a later byte contradicts the plan.
bool CountOnce(InputFile& input, platform::LargeBuffer& block, const CountSetup& setup,
               TextRecognizer& text, LineCount& count) {
  LineSplitter splitter(setup.direction.max_line_bytes);
  auto on_line = [&](std::string_view line) {
    ++count.lines;
    count.result_bytes += setup.direction.ResultBytes(line.size(), setup.line_end);
  };
  for (;;) {
    const std::size_t got = input.Read(block.data(), setup.block_size);
    const std::string_view part =
        got == 0 ? text.Finish() : text.Feed(std::string_view(block.data(), got));
    if (text.Contradicted()) return false;
    if (!splitter.Feed(part, on_line)) {
      count.nul_offset = text.NulOffset().value_or(splitter.NulOffset());
      return true;
    }
    if (got == 0) {
      splitter.Finish(on_line);
      return true;
    }
  }
}

LineCount CountLines(InputFile& input, const CountSetup& setup, TextPlan plan) {
  platform::LargeBuffer block;
  block.Reserve(setup.block_size);
  for (;;) {  // again from the first byte when a later byte contradicts the encoding
    LineCount count;
    TextRecognizer text(plan);
    const bool whole = CountOnce(input, block, setup, text, count);
    input.Rewind();
    if (whole) {
      count.plan = text.Plan();
      return count;
    }
    if (setup.strict_utf8) {
      count.not_cp1251 = text.ContradictionPlace();
      return count;
    }
    plan = text.Plan();
  }
}

}  // namespace

std::optional<CommandOutcome> CountAhead(ResultView& view, InputFile& input,
                                         const CountSetup& setup, TextPlan& plan,
                                         std::optional<Prefaulter>& prefaulter) {
  const LineCount count = CountLines(input, setup, plan);
  if (count.not_cp1251) return NotCp1251(*count.not_cp1251);
  if (count.lines == 0) {
    if (count.nul_offset) {
      return CommandOutcome{.kind = CommandOutcome::Kind::kNulByte, .offset = *count.nul_offset};
    }
    return CommandOutcome{.kind = CommandOutcome::Kind::kNoLines};
  }
  plan = count.plan;
  view.SetProgressMax(ProgressValue(count.lines - 1));
  LineList& results = view.Results();
  // Only room asked for ahead: where size_t is 32 bits, a larger list fails as it grows.
  const auto bytes = static_cast<std::size_t>(count.result_bytes);
  const auto lines = static_cast<std::size_t>(count.lines);
  results.Reserve(bytes - setup.line_end.size() * lines, lines);
  // The system fills the results' fresh pages on another core while the lines are made.
  const std::size_t start = results.TextSize();
  prefaulter.emplace(
      [&results](std::size_t from, std::size_t to) { return results.Prefault(from, to); }, start,
      start + bytes);
  return {};
}

std::int32_t ProgressValue(std::uint64_t value) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(value, INT32_MAX));
}

CommandOutcome NotCp1251(const TextPlace& place) {
  return {.kind = CommandOutcome::Kind::kNotCp1251,
          .line = place.line,
          .column = place.column,
          .code_point = place.code_point};
}

}  // namespace linecipher
