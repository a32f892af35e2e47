#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/alphabet_table.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/block_pipeline.hpp"
#include "commands/command_direction.hpp"
#include "commands/command_vocabulary.hpp"
#include "commands/line_splitter.hpp"
#include "platform/system/large_buffer.hpp"
#include "text/text_encoding.hpp"

namespace linecipher {

/// Why a run must start again from the input's first byte, and what the next attempt does
/// differently: the text's encoding or the choice for decrypted text changed at `place`.
struct Restart {
  TextPlace place;
  /// The plan by which the next attempt reads the input, where the recognition changed it.
  std::optional<TextPlan> plan;
  /// Whether the next attempt converts the decrypted text, which the judge found not UTF-8.
  bool convert = false;
};

/// The lines of one input block, worked on while the next block is split.
struct Batch {
  std::vector<BatchLine> lines;
  std::vector<std::size_t> result_ends;  // where each line's result ends in the block
  // Lines that the splitter gave from its own buffer, which the next block's lines reuse.
  std::deque<std::string> carried;
  Block* input = nullptr;   // the block the lines stand in, until they are done
  Block* output = nullptr;  // the block the results are written from
  char* base = nullptr;     // where the results are made
  std::uint64_t first_line = 0;
  std::size_t per_chunk = 0;  // lines a chunk
  // Decrypted text to be written as UTF-8 is converted by each chunk into the output block, at
  // three times the chunk's place; how many bytes each chunk's text became.
  bool converts = false;
  std::vector<std::size_t> converted;

  /// Where line `k`'s result begins.
  std::size_t Start(std::size_t k) const { return k == 0 ? 0 : result_ends[k - 1]; }
  std::size_t Bytes() const { return result_ends.empty() ? 0 : result_ends.back(); }
  void Clear();
};

/// What the work on batches needs of its run.
struct BatchSetup {
  const CommandDirection& direction;
  std::string_view line_end;
  const AlphabetTable& table;
  /// The host's result view, or null: then nothing is kept and the results are made in the
  /// output's blocks.
  ResultView* view = nullptr;
  /// The one that fills the result list's fresh pages ahead, or null.
  Prefaulter* prefaulter = nullptr;
  /// The longest line the splitter gathers, in bytes.
  std::size_t gather_bytes = 0;
  /// The bytes of an input block, by which the room for a batch's lines is kept ahead.
  std::size_t block_size = 0;
  /// Whether an over-long line is only noted, and the lines after it looked at, rather than
  /// stopping the collection.
  bool read_on = false;
  /// Whether decrypted text goes through the judge, and what it has decided so far.
  bool judged = false;
  DecryptedTextJudge::Choice choice = DecryptedTextJudge::Choice::kUndecided;
};

/// The line work of one attempt: each block's lines gather in a batch, which the line workers
/// work on while the next block is read and split; one batch is being split, the other worked
/// on. Whatever ends the attempt, nothing that the work uses goes while it runs, and the results
/// of lines handed to the workers are made (the window shows them).
class BatchWork {
 public:
  BatchWork(const BatchSetup& setup, BlockReader& reader, BlockWriter& writer,
            LineWorkers& workers);
  ~BatchWork();
  BatchWork(const BatchWork&) = delete;
  BatchWork& operator=(const BatchWork&) = delete;

  /// Splits `part`, the text of `block`, into lines for the next batch; at the end of the input
  /// the splitter's last line too.
  /// `utf8` tells that the text is UTF-8 kept as it is, whose characters may take more than a
  /// byte.
  void Split(Block& block, std::string_view part, LineSplitter& splitter, bool at_end, bool utf8);
  /// Finishes the batch being worked on and starts the one just split.
  std::optional<Restart> Turn();
  /// Waits for the batch being worked on and hands its results to the writer.
  std::optional<Restart> Settle();

  /// The index of the first line past the limit, once one is.
  const std::optional<std::uint64_t>& TooLong() const { return too_long_; }
  /// The first kNamedLongLines over-long lines, and how many more were seen.
  const std::vector<CommandOutcome::LongLine>& LongLines() const { return long_lines_; }
  std::uint64_t MoreLongLines() const { return more_long_lines_; }
  /// The lines whose results went to the writer.
  std::uint64_t LinesDone() const { return lines_done_; }
  /// The bytes handed to the writer.
  std::uint64_t Written() const { return written_; }

 private:
  void Collect(Batch& batch, std::string_view part, std::string_view line, bool utf8);
  // Whether `line` is over-long; notes it if so.
  bool NotedLong(std::string_view line, bool utf8);
  void Start(Batch& batch);
  void Work(Batch& batch, std::size_t chunk) const;
  std::optional<Restart> Finish(Batch& batch);
  std::optional<Restart> JudgeDecrypted(const Batch& batch, Block& out, std::string_view made);

  BatchSetup setup_;
  LineList* results_;
  BlockReader& reader_;
  BlockWriter& writer_;
  LineWorkers& workers_;
  DecryptedTextJudge judge_;
  std::size_t short_line_bytes_;  // the longest line that no limit makes over-long
  Batch batches_[2];
  Batch* working_ = nullptr;  // the batch the workers are on
  int turn_ = 0;              // the batch being split
  std::uint64_t lines_collected_ = 0;
  std::uint64_t lines_seen_ = 0;  // the lines the splitter gave, the over-long ones included
  std::uint64_t lines_done_ = 0;
  std::uint64_t written_ = 0;
  std::optional<std::uint64_t> too_long_;
  std::vector<CommandOutcome::LongLine> long_lines_;
  std::uint64_t more_long_lines_ = 0;
  platform::LargeBuffer plain_lines_;  // the batch's decrypted lines before they are judged
};

}  // namespace linecipher
