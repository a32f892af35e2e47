#include "commands/file_commands.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "commands/batch_work.hpp"
#include "commands/block_pipeline.hpp"
#include "commands/command_direction.hpp"
#include "commands/line_splitter.hpp"
#include "commands/newer_output.hpp"
#include "commands/view_count.hpp"
#include "platform/system/processors.hpp"
#include "text/text_encoding.hpp"

namespace linecipher {

namespace {

using platform::InputFile;
using platform::OutputFile;

constexpr unsigned kMaxLineThreads = 4;

// One line thread for each processor the command may run on (the calling thread among them):
// more would only take turns with the reader's and the writer's.
unsigned LineThreads(unsigned asked) {
  return asked ? asked : std::min(platform::UsableProcessors(), kMaxLineThreads);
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

  // The whole command, as the programs run it.
  CommandOutcome Run() {
    for (;;) {
      if (auto outcome = Step()) return *outcome;
    }
  }

  // One read of the input and the work on what it gave; the outcome once the command has
  // ended. (With a view, the first step reads the whole input once to count its lines.)
  std::optional<CommandOutcome> Step() {
    if (!input_) {
      if (view_) view_->Results().Clear();
      input_ = host_.Files().OpenInput(settings_.input);
      if (view_) {
        const CountSetup count{.direction = direction_,
                               .block_size = block_size_,
                               .line_end = line_end_,
                               .strict_utf8 = strict_utf8_};
        if (auto early = CountAhead(*view_, *input_, count, plan_, prefaulter_)) return early;
      }
      workers_.emplace(LineThreads(settings_.line_threads));
    }
    if (!attempt_) attempt_ = std::make_unique<Attempt>(*this, *input_, *workers_);
    std::optional<AttemptEnd> end = attempt_->Step();
    if (!end) return std::nullopt;
    attempt_.reset();
    if (const auto* outcome = std::get_if<CommandOutcome>(&*end)) return *outcome;
    // A later byte contradicted the encoding: start again from the first byte, when the input
    // can be read again and nothing that cannot be taken back was written.
    const Restart& restart = std::get<Restart>(*end);
    try {
      input_->Rewind();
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
    return std::nullopt;
  }

 private:
  using AttemptEnd = std::variant<CommandOutcome, Restart>;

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

  // One attempt at the whole input from its first byte, a block at a time. The parts are made
  // in this order and go in the reverse one, the line work first: nothing that it uses goes
  // while it runs.
  class Attempt {
   public:
    Attempt(CommandRun& run, InputFile& input, LineWorkers& workers)
        : run_(run),
          input_(input),
          output_(run.OpenOutput(input)),
          writer_(output_.file.get()),
          reader_(input, run.block_size_),
          text_(run.plan_),
          splitter_(run.gather_bytes_),
          work_(run.BatchSetupNow(), reader_, writer_, workers) {}

    // Reads the next block and works on it; how the attempt ended, once it has.
    std::optional<AttemptEnd> Step() {
      const std::optional<Stop> stop = reading_to_end_ ? ReadTextOn() : Advance();
      if (!stop) return std::nullopt;
      return Ending(*stop);
    }

   private:
    // What an attempt is stopped by.
    enum class Stop {
      kContradicted,  // a later byte contradicts the text's encoding
      kRestart,       // the line work asks to start again (restart_)
      kTooLong,       // an over-long line; the rest of the text has been recognised
      kNulByte,       // a NUL byte ends the text
      kEnd,           // the input ended, or the output failed where nobody waits for the lines
    };

    // One block: recognised, split into lines and worked on; what stopped the attempt, if
    // anything did.
    std::optional<Stop> Advance() {
      Block& block = reader_.Next();
      const std::string_view bytes = block.bytes.view();
      read_ += bytes.size();
      const std::string_view part = bytes.empty() ? text_.Finish() : text_.Feed(bytes);
      if (text_.Contradicted()) return Stop::kContradicted;
      work_.Split(block, part, splitter_, bytes.empty(), text_.Plan().keeps_utf8);
      restart_ = work_.Turn();
      if (restart_) return Stop::kRestart;
      const bool shown = run_.view_ != nullptr;
      if (!shown) run_.host_.InputRead(read_, input_.SizeHint());
      const bool last = (work_.TooLong() && !run_.read_on_) || splitter_.Ended() || bytes.empty();
      if (last || (!shown && writer_.Failed())) {
        restart_ = work_.Settle();
        if (restart_) return Stop::kRestart;
      }
      if (work_.TooLong() && last) {
        // An over-long line stops the run before the rest of the input is read, yet a later
        // byte can still show that the text is in another encoding, which reads its lines
        // otherwise. The rest is read through the recognizer alone, so that the outcome is the
        // whole file's at any block size. The window's count has read the whole file already.
        reading_to_end_ = !bytes.empty() && !shown && text_.CanChangePlan();
        if (reading_to_end_) return std::nullopt;
        return text_.Contradicted() ? Stop::kContradicted : Stop::kTooLong;
      }
      if (splitter_.Ended()) return Stop::kNulByte;
      // Once the writes fail, nobody waits for the remaining lines.
      if (bytes.empty() || (!shown && writer_.Failed())) return Stop::kEnd;
      return std::nullopt;
    }

    // After an over-long line: one block more through the recognizer.
    std::optional<Stop> ReadTextOn() {
      Block& block = reader_.Next();
      const std::string_view bytes = block.bytes.view();
      const bool at_end = bytes.empty();
      read_ += bytes.size();
      if (at_end) {
        text_.Finish();
      } else {
        text_.Feed(bytes);
      }
      reader_.Recycle(block);
      run_.host_.InputRead(read_, input_.SizeHint());
      if (!at_end && text_.CanChangePlan()) return std::nullopt;
      return text_.Contradicted() ? Stop::kContradicted : Stop::kTooLong;
    }

    // The one place where an attempt ends: the outcome of what stopped it, or the restart that
    // it asks for.
    AttemptEnd Ending(Stop stop) {
      AttemptEnd end = CommandOutcome{};
      switch (stop) {
        case Stop::kContradicted:
          if (run_.strict_utf8_) {
            end = NotCp1251(text_.ContradictionPlace());
          } else {
            end = Again(Restart{.place = text_.ContradictionPlace(), .plan = text_.Plan()});
          }
          break;
        case Stop::kRestart:
          end = Again(*restart_);
          break;
        case Stop::kTooLong:
          end = run_.TooLong(work_, text_);
          break;
        case Stop::kNulByte:
          end = CommandOutcome{.kind = CommandOutcome::Kind::kNulByte,
                               .offset = text_.NulOffset().value_or(splitter_.NulOffset())};
          break;
        case Stop::kEnd:
          end = Completed();
          break;
      }
      return end;
    }

    // The end of the input: the output committed, unless the input had no lines.
    CommandOutcome Completed() {
      if (work_.LinesDone() == 0 && !writer_.Failed()) {
        return CommandOutcome{.kind = CommandOutcome::Kind::kNoLines};
      }
      writer_.Finish();
      output_.Commit();
      CommandOutcome done = Done(text_);
      done.trashed = output_.file->Trashed();
      return done;
    }

    // A restart, unless output that cannot be taken back was written.
    AttemptEnd Again(const Restart& restart) const {
      if (work_.Written() > 0 && !output_.HidesWrites()) return run_.Mixed(restart.place);
      return restart;
    }

    CommandRun& run_;
    InputFile& input_;
    PendingOutput output_;
    BlockWriter writer_;
    BlockReader reader_;
    TextRecognizer text_;
    LineSplitter splitter_;
    BatchWork work_;
    std::uint64_t read_ = 0;          // the input's bytes read so far
    std::optional<Restart> restart_;  // what the line work asked for, at Stop::kRestart
    bool reading_to_end_ = false;     // the over-long line is known: the rest is only recognized
  };

  BatchSetup BatchSetupNow() {
    return {.direction = direction_,
            .line_end = line_end_,
            .table = host_.Table(),
            .view = view_,
            .prefaulter = prefaulter_ ? &*prefaulter_ : nullptr,
            .gather_bytes = gather_bytes_,
            .block_size = block_size_,
            .read_on = read_on_,
            .judged = judged_,
            .choice = choice_};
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
  std::unique_ptr<InputFile> input_;
  std::optional<LineWorkers> workers_;
  std::unique_ptr<Attempt> attempt_;  // the attempt under way
};

// The programs' words for memory that ran out during a command.
[[noreturn]] void OutOfMemory() { throw platform::Error("Unable to insert a line"); }

CommandOutcome RunCommand(CommandHost& host, const CommandSettings& settings,
                          const CommandDirection& direction) {
  try {
    return CommandRun(host, settings, direction).Run();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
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

struct SteppedCommand::State {
  State(CommandHost& host, const CommandSettings& command_settings, bool encrypt)
      : settings(command_settings),
        run(host, settings, encrypt ? kEncryptDirection : kDecryptDirection) {}
  CommandSettings settings;
  CommandRun run;
};

SteppedCommand::SteppedCommand(CommandHost& host, const CommandSettings& settings, bool encrypt)
    : state_(std::make_unique<State>(host, settings, encrypt)) {}

SteppedCommand::~SteppedCommand() = default;

std::optional<CommandOutcome> SteppedCommand::Step() {
  try {
    return state_->run.Step();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

}  // namespace linecipher
