#include "commands/file_commands.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "commands/batch_work.hpp"
#include "commands/block_pipeline.hpp"
#include "commands/command_direction.hpp"
#include "commands/line_splitter.hpp"
#include "commands/newer_output.hpp"
#include "commands/view_count.hpp"
#include "text/text_encoding.hpp"

namespace linecipher {

namespace {

using platform::InputFile;
using platform::OutputFile;

constexpr unsigned kMaxLineThreads = 4;

unsigned LineThreads(unsigned asked) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return asked ? asked : std::min(cores, kMaxLineThreads);
}

// The output of one attempt. Where the host shows every line, the user sees every line worked
// on even when the output cannot be created: that failure is raised at the commit.
struct PendingOutput {
  std::unique_ptr<OutputFile> file;
  std::exception_ptr failure;

  bool HidesWrites() const { return !file || file->ShowsOnlyAtCommit(); }
  void Commit() {
    if (failure) std::rethrow_exception(failure);
    file->Commit();
  }
};

// How a command's output lines end: cipher lines with CR LF, decrypted ones as set.
std::string_view LineEndOf(const CommandDirection& direction, const CommandSettings& settings) {
  if (!direction.reads_plaintext && settings.plain_line_end == LineEnd::kLf) return "\n";
  return direction.line_end;
}

// One run of a command, from the open input to the committed output.
class CommandRun {
 public:
  CommandRun(CommandHost& host, const CommandSettings& settings, const CommandDirection& direction)
      : host_(host),
        settings_(settings),
        direction_(direction),
        view_(host.View()),
        block_size_(std::max<std::size_t>(settings.block_size, 1)),
        line_end_(LineEndOf(direction, settings)),
        strict_utf8_(direction.reads_plaintext && settings.plain_encoding == TextEncoding::kUtf8),
        read_on_(settings.name_every_long_line &&
                 direction.too_long == CommandOutcome::Kind::kLineTooLong),
        gather_bytes_(read_on_ ? std::max(direction.max_line_bytes, kMaxCipherLineBytes)
                               : direction.max_line_bytes) {
    ChooseText();
  }

  CommandOutcome Run() {
    if (view_) view_->Results().Clear();
    const auto input = host_.Files().OpenInput(settings_.input);
    if (view_) {
      const CountSetup count{.direction = direction_,
                             .block_size = block_size_,
                             .line_end = line_end_,
                             .strict_utf8 = strict_utf8_};
      if (auto early = CountAhead(*view_, *input, count, plan_, prefaulter_)) return *early;
    }
    LineWorkers workers(LineThreads(settings_.line_threads));
    for (;;) {
      auto attempt = RunOnce(*input, workers);
      if (const auto* outcome = std::get_if<CommandOutcome>(&attempt)) return *outcome;
      // A later byte contradicted the encoding: start again from the first byte, when the input
      // can be read again and nothing that cannot be taken back was written.
      const Restart& restart = std::get<Restart>(attempt);
      try {
        input->Rewind();
      } catch (const platform::Error&) {
        return Mixed(restart.place);
      }
      if (restart.plan) plan_ = *restart.plan;
      if (restart.convert) choice_ = DecryptedTextJudge::Choice::kConvert;
      if (view_) {
        if (prefaulter_) prefaulter_->Stop();  // its pages go with the lines
        prefaulter_.reset();
        view_->Results().Clear();
      }
    }
  }

 private:
  using Attempt = std::variant<CommandOutcome, Restart>;

  // How the plaintext is read or written, by the settings.
  void ChooseText() {
    using Choice = DecryptedTextJudge::Choice;
    const TextPlan cp1251{.source = TextPlan::Source::kCp1251, .keeps_utf8 = false};
    if (direction_.reads_plaintext) {
      if (settings_.plain_encoding == TextEncoding::kCp1251) plan_ = cp1251;
      if (strict_utf8_) plan_ = {.source = TextPlan::Source::kUtf8, .keeps_utf8 = false};
      return;
    }
    plan_ = cp1251;  // cipher text is code page 1251 by its making
    switch (settings_.plain_encoding) {
      case TextEncoding::kAuto:
        judged_ = settings_.utf8_output;
        break;
      case TextEncoding::kCp1251:
        break;
      case TextEncoding::kUtf8:
        judged_ = true;
        choice_ = Choice::kConvert;
        break;
    }
  }

  PendingOutput OpenOutput(InputFile& input) {
    PendingOutput output;
    try {
      output.file = host_.Files().CreateOutput(settings_.output, input.Identity());
      if (settings_.keep_newer_in_trash && ReplacesNewerText(*output.file, input.ModifiedTime())) {
        output.file = std::make_unique<NewerOutputCheck>(
            std::move(output.file),
            direction_.reads_plaintext ? OutputText::kDecrypted : OutputText::kBytes,
            host_.Table());
      }
    } catch (const platform::Error&) {
      if (!view_) throw;
      output.failure = std::current_exception();
    }
    return output;
  }

  // What an attempt is stopped by.
  enum class Stop {
    kContradicted,  // a later byte contradicts the text's encoding
    kRestart,       // the line work asks to start again (AttemptParts::restart)
    kTooLong,       // an over-long line; the rest of the text has been recognised
    kNulByte,       // a NUL byte ends the text
    kEnd,           // the input ended, or the output failed where nobody waits for the lines
  };

  // What one attempt works with, from the input's first byte on. The parts are made in this
  // order and go in the reverse one, the line work first: nothing that it uses goes while it
  // runs.
  struct AttemptParts {
    AttemptParts(PendingOutput opened, InputFile& input, std::size_t block_size,
                 const TextPlan& plan, std::size_t gather_bytes, const BatchSetup& setup,
                 LineWorkers& workers)
        : output(std::move(opened)),
          writer(output.file.get()),
          reader(input, block_size),
          text(plan),
          splitter(gather_bytes),
          work(setup, reader, writer, workers) {}

    PendingOutput output;
    BlockWriter writer;
    BlockReader reader;
    TextRecognizer text;
    LineSplitter splitter;
    BatchWork work;
    std::uint64_t read = 0;          // the input's bytes read so far
    std::optional<Restart> restart;  // what the line work asked for, at Stop::kRestart
  };

  Attempt RunOnce(InputFile& input, LineWorkers& workers) {
    AttemptParts attempt(OpenOutput(input), input, block_size_, plan_, gather_bytes_,
                         BatchSetupNow(), workers);
    const Stop stop = ReadThrough(input, attempt);
    return Ending(stop, attempt);
  }

  // Reads the input a block at a time, recognises its text, splits it into lines and has them
  // worked on, until something stops the attempt.
  Stop ReadThrough(InputFile& input, AttemptParts& at) {
    for (;;) {
      Block& block = at.reader.Next();
      const std::string_view bytes = block.bytes.view();
      at.read += bytes.size();
      const std::string_view part = bytes.empty() ? at.text.Finish() : at.text.Feed(bytes);
      if (at.text.Contradicted()) return Stop::kContradicted;
      at.work.Split(block, part, at.splitter, bytes.empty(), at.text.Plan().keeps_utf8);
      at.restart = at.work.Turn();
      if (at.restart) return Stop::kRestart;
      if (!view_) host_.InputRead(at.read, input.SizeHint());
      const bool last = (at.work.TooLong() && !read_on_) || at.splitter.Ended() || bytes.empty();
      if (last || (!view_ && at.writer.Failed())) {
        at.restart = at.work.Settle();
        if (at.restart) return Stop::kRestart;
      }
      if (at.work.TooLong() && last) {
        if (!bytes.empty()) ReadTextToItsEnd(input, at.reader, at.text, at.read);
        return at.text.Contradicted() ? Stop::kContradicted : Stop::kTooLong;
      }
      if (at.splitter.Ended()) return Stop::kNulByte;
      // Where the output failed without a view, nobody waits for the remaining lines.
      if (bytes.empty() || (!view_ && at.writer.Failed())) return Stop::kEnd;
    }
  }

  // The one place where an attempt ends: the outcome of what stopped it, or the restart that
  // it asks for.
  Attempt Ending(Stop stop, AttemptParts& at) {
    Attempt end = CommandOutcome{};
    switch (stop) {
      case Stop::kContradicted:
        if (strict_utf8_) {
          end = NotCp1251(at.text.ContradictionPlace());
        } else {
          end = Again(Restart{.place = at.text.ContradictionPlace(), .plan = at.text.Plan()}, at);
        }
        break;
      case Stop::kRestart:
        end = Again(*at.restart, at);
        break;
      case Stop::kTooLong:
        end = TooLong(at.work, at.text);
        break;
      case Stop::kNulByte:
        end = CommandOutcome{.kind = CommandOutcome::Kind::kNulByte,
                             .offset = at.text.NulOffset().value_or(at.splitter.NulOffset())};
        break;
      case Stop::kEnd:
        end = Completed(at);
        break;
    }
    return end;
  }

  // The end of the input: the output committed, unless the input had no lines.
  static CommandOutcome Completed(AttemptParts& at) {
    if (at.work.LinesDone() == 0 && !at.writer.Failed()) {
      return CommandOutcome{.kind = CommandOutcome::Kind::kNoLines};
    }
    at.writer.Finish();
    at.output.Commit();
    CommandOutcome done = Done(at.text);
    done.trashed = at.output.file->Trashed();
    return done;
  }

  // An over-long line stops the run before the rest of the input is read, yet a later byte can
  // still show that the text is in another encoding, which reads its lines otherwise. The rest
  // is read through the recognizer alone, so that the outcome is the whole file's at any block
  // size. The window's count has read the whole file already.
  void ReadTextToItsEnd(const InputFile& input, BlockReader& reader, TextRecognizer& text,
                        std::uint64_t read) {
    if (view_) return;
    bool at_end = false;
    while (!at_end && text.CanChangePlan()) {
      Block& block = reader.Next();
      const std::string_view bytes = block.bytes.view();
      at_end = bytes.empty();
      read += bytes.size();
      if (at_end) {
        text.Finish();
      } else {
        text.Feed(bytes);
      }
      reader.Recycle(block);
      host_.InputRead(read, input.SizeHint());
    }
  }

  BatchSetup BatchSetupNow() {
    return {.direction = direction_,
            .line_end = line_end_,
            .table = host_.Table(),
            .view = view_,
            .prefaulter = prefaulter_ ? &*prefaulter_ : nullptr,
            .gather_bytes = gather_bytes_,
            .read_on = read_on_,
            .judged = judged_,
            .choice = choice_};
  }

  // A restart, unless output that cannot be taken back was written.
  Attempt Again(const Restart& restart, const AttemptParts& at) const {
    if (at.work.Written() > 0 && !at.output.HidesWrites()) return Mixed(restart.place);
    return restart;
  }

  CommandOutcome Mixed(const TextPlace& place) const {
    return {.kind = CommandOutcome::Kind::kMixedText,
            .line = place.line,
            .column = place.column,
            .code_point = place.code_point,
            .retry = direction_.restart_encoding};
  }

  CommandOutcome TooLong(const BatchWork& work, const TextRecognizer& text) const {
    const std::uint64_t line = *work.TooLong();
    if (view_) view_->SetProgressPosition(ProgressValue(line));
    CommandOutcome outcome{.kind = direction_.too_long, .line = line};
    if (read_on_) {
      outcome.long_lines = work.LongLines();
      outcome.more_long_lines = work.MoreLongLines();
      if (text.Plan().keeps_utf8) outcome.first_foreign = text.FirstForeign();
    }
    return outcome;
  }

  static CommandOutcome Done(const TextRecognizer& text) {
    const auto& foreign = text.FirstForeign();
    if (!foreign) return {};
    return {.line = foreign->line,
            .column = foreign->column,
            .code_point = foreign->code_point,
            .kept_utf8 = true};
  }

  CommandHost& host_;
  const CommandSettings& settings_;
  const CommandDirection& direction_;
  ResultView* view_;
  std::size_t block_size_;
  std::string_view line_end_;
  bool strict_utf8_;
  bool read_on_;              // an over-long line is noted, and the lines after it looked at
  std::size_t gather_bytes_;  // the longest line the splitter gathers
  TextPlan plan_;
  bool judged_ = false;  // decrypted text goes through the judge
  DecryptedTextJudge::Choice choice_ = DecryptedTextJudge::Choice::kUndecided;
  std::optional<Prefaulter> prefaulter_;
};

CommandOutcome RunCommand(CommandHost& host, const CommandSettings& settings,
                          const CommandDirection& direction) {
  try {
    return CommandRun(host, settings, direction).Run();
  } catch (const std::bad_alloc&) {
    throw platform::Error("Unable to insert a line");
  }
}

}  // namespace

CommandOutcome EncryptFile(CommandHost& host) { return EncryptFile(host, SystemSettings(true)); }

CommandOutcome EncryptFile(CommandHost& host, const CommandSettings& settings) {
  return RunCommand(host, settings, kEncryptDirection);
}

CommandOutcome DecryptFile(CommandHost& host) { return DecryptFile(host, SystemSettings(false)); }

CommandOutcome DecryptFile(CommandHost& host, const CommandSettings& settings) {
  return RunCommand(host, settings, kDecryptDirection);
}

}  // namespace linecipher
