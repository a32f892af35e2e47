#include "commands/batch_work.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include "text/cp1251.hpp"

namespace linecipher {

namespace {

// A batch of fewer bytes is worked on by the calling thread alone.
constexpr std::size_t kParallelBytes = std::size_t{1} << 16;
// Lines of a batch worked on by one thread at a time.
constexpr std::size_t kChunkLines = 256;
// The shortest average line that a batch has room for from the start.
constexpr std::size_t kLineBytesAhead = 32;

std::int32_t ProgressValue(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX));
}

// Whether `line` lies within `text`.
bool Within(std::string_view text, std::string_view line) {
  const std::less<const char*> before;
  return !before(line.data(), text.data()) &&
         !before(text.data() + text.size(), line.data() + line.size());
}

// The characters of UTF-8 text: its bytes but the continuation bytes.
std::size_t Utf8Characters(std::string_view text) {
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters;
}

// Where `at`, an index into the batch's results, stands in the text.
TextPlace PlaceInBatch(const Batch& batch, std::string_view made, std::size_t at) {
  const auto& ends = batch.result_ends;
  const auto k =
      static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
  std::uint64_t column = 1;
  for (std::size_t i = batch.Start(k); i < at; ++i) {
    if ((static_cast<unsigned char>(made[i]) & 0xC0) != 0x80) ++column;
  }
  return {.line = batch.first_line + k, .column = column, .code_point = 0};
}

}  // namespace

void Batch::Clear() {
  lines.clear();
  result_ends.clear();
  carried.clear();
  input = nullptr;
  output = nullptr;
  base = nullptr;
}

BatchWork::BatchWork(const BatchSetup& setup, BlockReader& reader, BlockWriter& writer,
                     LineWorkers& workers)
    : setup_(setup),
      results_(setup.view ? &setup.view->Results() : nullptr),
      reader_(reader),
      writer_(writer),
      workers_(workers),
      judge_(setup.choice),
      short_line_bytes_(std::min(setup.gather_bytes, setup.direction.max_line_characters)) {
  // Room for a block of lines of kLineBytesAhead bytes on average, kept from the start: the
  // lists do not move and copy themselves as they grow over the first blocks, and memory is
  // only taken where lines are put (more lines still find room).
  for (Batch& batch : batches_) {
    batch.lines.reserve(setup.block_size / kLineBytesAhead);
    batch.result_ends.reserve(setup.block_size / kLineBytesAhead);
  }
}

BatchWork::~BatchWork() {
  if (working_) workers_.JoinQuietly();
}

void BatchWork::Split(Block& block, std::string_view part, LineSplitter& splitter, bool at_end,
                      bool utf8) {
  Batch& batch = batches_[turn_];
  batch.input = &block;
  batch.first_line = lines_collected_;
  auto collect = [&](std::string_view line) { Collect(batch, part, line, utf8); };
  splitter.Feed(part, collect);
  if (at_end) splitter.Finish(collect);
}

std::optional<Restart> BatchWork::Turn() {
  Batch& batch = batches_[turn_];
  if (auto restart = Settle()) return restart;
  if (batch.lines.empty()) {
    reader_.Recycle(*batch.input);
    batch.Clear();
    return {};
  }
  Start(batch);
  working_ = &batch;
  turn_ ^= 1;
  return {};
}

std::optional<Restart> BatchWork::Settle() {
  if (!working_) return {};
  Batch& batch = *working_;
  working_ = nullptr;
  workers_.Join();
  auto restart = Finish(batch);
  reader_.Recycle(*batch.input);
  batch.Clear();
  return restart;
}

bool BatchWork::NotedLong(std::string_view line, bool utf8) {
  const bool cut = line.size() > setup_.gather_bytes;  // cut short by the splitter
  const std::size_t most = setup_.direction.max_line_characters;
  if (!cut && line.size() <= most) return false;
  const std::size_t characters = utf8 ? Utf8Characters(line) : line.size();
  if (!cut && characters <= most) return false;
  const std::uint64_t index = lines_seen_ - 1;
  if (!too_long_) too_long_ = index;
  if (long_lines_.size() < kNamedLongLines) {
    long_lines_.push_back({.line = index, .characters = characters, .cut = cut});
  } else {
    ++more_long_lines_;
  }
  return true;
}

// Each line that the splitter gives joins the batch, until an over-long one stops the command,
// or, where the run reads on, is noted with every over-long line after it. `part` is the text
// fed to the splitter: a line from outside it stands in the splitter's own buffer, which the
// next block reuses, and is copied.
void BatchWork::Collect(Batch& batch, std::string_view part, std::string_view line, bool utf8) {
  if (too_long_ && !setup_.read_on) return;
  ++lines_seen_;
  // A line within both limits is never over-long; only a longer one is looked at.
  if (line.size() > short_line_bytes_ || too_long_) [[unlikely]] {
    if (NotedLong(line, utf8) || too_long_) return;  // nothing after an over-long line is worked on
  }
  // Header numbers come from the one generator in line order, whatever thread encrypts the
  // line.
  const int header = setup_.direction.draws_headers ? SharedRandom().Draw(kHeaderNumbers) : 0;
  if (!Within(part, line)) [[unlikely]]
    line = batch.carried.emplace_back(line);
  batch.lines.push_back({.text = line, .header = header});
  batch.result_ends.push_back(batch.Bytes() +
                              setup_.direction.ResultBytes(line.size(), setup_.line_end));
  ++lines_collected_;
}

// Shows the batch's lines to the host, finds room for their results and has the workers start
// on them.
void BatchWork::Start(Batch& batch) {
  const std::size_t count = batch.lines.size();
  if (setup_.view) {
    for (std::size_t k = 0; k < count; ++k)
      setup_.view->SetProgressPosition(ProgressValue(batch.first_line + k));
  }
  const std::size_t bytes = batch.Bytes();
  // Where the results are kept, the lines are made in the result list and written from there;
  // it can grow only once nothing is being written from it. UTF-8 output is made from the
  // code-page-1251 lines afterwards.
  if (results_ && results_->SpareBytes() < bytes) {
    if (setup_.prefaulter) setup_.prefaulter->Stop();  // the list is about to move
    writer_.Drain();
  }
  batch.output = &writer_.Free();
  if (results_) {
    batch.base = results_->AppendUnfilled(bytes, batch.result_ends.data(), count);
  } else {
    platform::LargeBuffer& lines = setup_.judged ? plain_lines_ : batch.output->bytes;
    lines.Resize(bytes);
    batch.base = lines.data();
  }
  batch.per_chunk = bytes < kParallelBytes ? count : kChunkLines;
  const std::size_t chunks = (count + batch.per_chunk - 1) / batch.per_chunk;
  // Once the text is known to need converting, the threads convert it too.
  batch.converts = setup_.judged && judge_.choice() == DecryptedTextJudge::Choice::kConvert;
  if (batch.converts) {
    batch.output->bytes.Resize(3 * bytes);
    batch.converted.assign(chunks, 0);
  }
  workers_.Start(chunks, [this, &batch](std::size_t chunk) { Work(batch, chunk); });
}

// One chunk of the batch's lines, on whichever thread takes it.
void BatchWork::Work(Batch& batch, std::size_t chunk) const {
  const std::size_t first = chunk * batch.per_chunk;
  const std::span<const BatchLine> lines =
      std::span<const BatchLine>(batch.lines)
          .subspan(first, std::min(batch.per_chunk, batch.lines.size() - first));
  char* const at = batch.base + batch.Start(first);
  char* const end = setup_.direction.work(lines, setup_.table, setup_.line_end, at);
  if (batch.converts) {
    char* const to = batch.output->bytes.data() + 3 * batch.Start(first);
    batch.converted[chunk] = static_cast<std::size_t>(
        cp1251::ToUtf8(std::string_view(at, static_cast<std::size_t>(end - at)), to) - to);
  }
}

// Once the batch's lines are made: judges decrypted text, and hands the results to the writer.
std::optional<Restart> BatchWork::Finish(Batch& batch) {
  Block& out = *batch.output;
  const std::string_view made(batch.base, batch.Bytes());
  out.written = made;
  if (batch.converts) {
    // The chunks' UTF-8 stands at three times their places: close the gaps.
    char* const text = out.bytes.data();
    std::size_t size = 0;
    for (std::size_t chunk = 0; chunk < batch.converted.size(); ++chunk) {
      std::memmove(text + size, text + 3 * batch.Start(chunk * batch.per_chunk),
                   batch.converted[chunk]);
      size += batch.converted[chunk];
    }
    out.bytes.Resize(size);
    out.written = out.bytes.view();
  } else if (setup_.judged) {
    if (auto restart = JudgeDecrypted(batch, out, made)) return restart;
  }
  written_ += out.written.size();
  writer_.Write(out);
  lines_done_ += batch.lines.size();
  return {};
}

// Decrypted text that the judge has not yet found to need converting: written as it is, or
// converted once the judge decides so; a restart where it contradicts writing it as it is.
std::optional<Restart> BatchWork::JudgeDecrypted(const Batch& batch, Block& out,
                                                 std::string_view made) {
  std::size_t bad_at = 0;
  if (!judge_.Look(made, bad_at)) {
    return Restart{.place = PlaceInBatch(batch, made, bad_at), .plan = {}, .convert = true};
  }
  if (judge_.choice() == DecryptedTextJudge::Choice::kConvert) {
    // Into the block's own buffer, used again block after block.
    out.bytes.Resize(3 * made.size());
    const char* const end = cp1251::ToUtf8(made, out.bytes.data());
    out.bytes.Resize(static_cast<std::size_t>(end - out.bytes.data()));
    out.written = out.bytes.view();
  } else if (!results_) {
    std::swap(plain_lines_, out.bytes);  // the block's own buffer is free: trade them
    out.written = out.bytes.view();
  }
  return {};
}

}  // namespace linecipher
