#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/block_pipeline.hpp"
#include "commands/command_direction.hpp"
#include "commands/command_vocabulary.hpp"
#include "platform/system/file_access.hpp"
#include "text/text_encoding.hpp"

namespace linecipher {

/// How the count ahead reads the input: as the command will.
struct CountSetup {
  const CommandDirection& direction;
  std::size_t block_size = 0;
  /// How the command's output lines end, which the results' room counts.
  std::string_view line_end;
  /// Whether the input is strict UTF-8, which stops at a character that code page 1251 lacks.
  bool strict_utf8 = false;
};

/// What a command with a result view does before its first line (see ResultView): it counts
/// the input's lines before the first NUL byte and recognises the encoding over the whole input,
/// which it reads through and rewinds; `plan` becomes the plan recognised. Then it sets the
/// progress bar's maximum and makes room for every result, whose fresh pages `prefaulter`
/// fills ahead on another core while the lines are made. Gives an outcome, and leaves the view
/// as it is, where the input has no lines to work on.
std::optional<CommandOutcome> CountAhead(ResultView& view, platform::InputFile& input,
                                         const CountSetup& setup, TextPlan& plan,
                                         std::optional<Prefaulter>& prefaulter);

/// A line index or a count as the progress bar takes it, at most INT32_MAX.
std::int32_t ProgressValue(std::uint64_t value);

/// The outcome of a strict UTF-8 input with a character that code page 1251 lacks, or bytes
/// that are not UTF-8, at `place`.
CommandOutcome NotCp1251(const TextPlace& place);

}  // namespace linecipher
