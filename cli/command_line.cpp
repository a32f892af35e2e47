/*
 * Builds the command line with CLI11 and parses it in two stages: CLI11 reads the words before
 * "--", and the words after it are placed by hand, first as the command name when none was chosen,
 * then into the chosen command's free positional places. MakeCommandLine registers the shared
 * options and each verb, keeping the option pointers whose counts Parse later reads. Parse then
 * rejects leftover words, an empty -C and options given to a command that does not take them, and
 * finally runs the chosen verb's own check.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/file_verbs.hpp"
#include "cli/help_verb.hpp"
#include "cli/key_verbs.hpp"
#include "cli/usage_errors.hpp"
#include "linecipher_version.h"

namespace linecipher::cli {

namespace {

// The options that apply only to some commands, named where they were given to another.
std::optional<Status> Misplaced(const CommandLine& line) {
  // Parse calls this only after returning on a null chosen, so the command is set here.
  const Verb& verb = *line.chosen;
  const std::string name = verb.command->get_name();
  if (!verb.takes_encoding && line.encoding->count() > 0) {
    return UsageError("option --encoding does not apply to " + name);
  }
  if (!verb.takes_line_ends && line.line_ends->count() > 0) {
    return UsageError("option --line-ends does not apply to " + name +
                      (verb.takes_encoding ? ": the lines of 2.txt always end with CR LF" : ""));
  }
  return std::nullopt;
}

// The words after "--" (`operands`), whatever they look like: the command's name where none was
// given before, then the values of the command's places for words alone (FILE, help's topic).
std::optional<Status> TakeOperands(CommandLine& line, const std::vector<std::string>& operands) {
  auto next = operands.begin();
  if (line.chosen == nullptr && next != operands.end()) {
    for (const Verb& verb : line.verbs) {
      // Every verb is compared, so should two names match, the last one wins.
      if (verb.command->get_name() == *next) line.chosen = &verb;
    }
    if (line.chosen == nullptr) return UsageError(UnexpectedText(*next, WordPlace::kCommandName));
    ++next;
  }
  for (; next != operands.end(); ++next) {
    CLI::Option* free = nullptr;
    // The first positional place not yet filled takes the word; once each place has a value, a
    // further word finds none and is a usage error.
    for (CLI::Option* place : line.chosen->command->get_options()) {
      if (free == nullptr && place->get_positional() && place->count() == 0) free = place;
    }
    if (free == nullptr) return UsageError(UnexpectedText(*next, WordPlace::kOperand));
    free->add_result(*next);
    // The callback stores the added result into the bound variable, as CLI11 does for words it
    // parses itself.
    free->run_callback();
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<CommandLine> MakeCommandLine() {
  auto line = std::make_unique<CommandLine>();
  CLI::App& app = line->app;
  app.description(
      "linecipher-cli: encrypt 1.txt into 2.txt and decrypt 2.txt into 1.txt, line by line, with "
      "the cipher built into linecipher");
  app.name("linecipher-cli");
  app.set_version_flag("-V,--version", std::string("linecipher-cli ") + LINECIPHER_VERSION);
  // CLI11 may accept zero or one command: with none, TakeOperands can still take the name after
  // "--", and Parse reports its absence otherwise.
  app.require_subcommand(0, 1);
  // Unknown words are kept for remaining() so that Parse reports them itself, naming whether they
  // stood before or after the command.
  app.allow_extras();
  // A command hands options it does not know up to this app, so -q, -C, --encoding and --line-ends
  // may follow the command name.
  app.fallthrough();
  CommonOptions& common = line->common;
  line->folder = app.add_option("-C", common.folder, "Work in DIR instead of the current folder")
                     ->option_text("DIR");
  app.add_flag("-q,--quiet", common.quiet, "Print no completion message and no progress line");
  line->encoding =
      app.add_option("--encoding", common.encoding, "encrypt and decrypt: see their help")
          ->option_text("ENC");
  line->line_ends =
      app.add_option("--line-ends", common.line_ends, "decrypt: see its help")->option_text("END");
  line->verbs.push_back(SetupEncrypt(app, common));
  line->verbs.push_back(SetupDecrypt(app, common));
  line->verbs.push_back(SetupKey(app));
  line->verbs.push_back(SetupFingerprint(app));
  line->verbs.push_back(SetupHelp(app));
  app.footer(
      "'--' ends the options: the words after it are the file (or the command), whatever they "
      "look like; - is still standard input.\nExit status: 0 done, 1 failed or stopped (the "
      "message is on stderr), 2 usage error, 3 the output was replaced but could not be made sure "
      "of "
      "on disk (the message is on stderr).");
  return line;
}

std::optional<Status> Parse(CommandLine& line, int argc, char** argv) {
  if (const auto foreign = ForeignWordText(argc, argv)) return UsageError(*foreign);
  // CLI11 reads the options; the words after "--" are the program's to place.
  const int end = OptionsEnd(argc, argv);
  CLI::App& app = line.app;
  try {
    // CLI11 sees only the first `end` words; the operands start after the word at `end`, clipped
    // to argc so that the operand list is empty when `end` is argc.
    app.parse(end, argv);
  } catch (const CLI::CallForHelp& e) {
    // app.exit prints the help or version text; an exit code of 0 ends the program as done.
    return app.exit(e) == 0 ? Status::kDone : Status::kFailed;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? Status::kDone : Status::kFailed;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e) == 0 ? Status::kDone : Status::kFailed;
  } catch (const CLI::ParseError& e) {
    return UsageError(UsageText(e));
  }
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  for (const Verb& verb : line.verbs) {
    // Only the first command chosen counts, since at most one is accepted.
    if (!chosen.empty() && verb.command == chosen.front()) line.chosen = &verb;
  }
  if (const std::vector<std::string> extras = app.remaining(true); !extras.empty()) {
    return UsageError(UnexpectedText(extras.front(), line.chosen != nullptr
                                                         ? WordPlace::kAfterCommand
                                                         : WordPlace::kBeforeCommand));
  }
  if (const auto failed = TakeOperands(line, {argv + std::min(end + 1, argc), argv + argc})) {
    return failed;
  }
  if (line.chosen == nullptr) return UsageError("a command is required");
  // The count tells -C given with an empty value apart from -C not given, which also leaves the
  // folder empty.
  if (line.folder->count() > 0 && line.common.folder.empty()) {
    return UsageError("option -C needs a folder, not an empty name");
  }
  if (const auto misplaced = Misplaced(line)) return misplaced;
  // The verb's own check comes last, after every check that applies to all commands.
  if (const Status status = line.chosen->check(line.common); status != Status::kDone) {
    return status;
  }
  return std::nullopt;
}

}  // namespace linecipher::cli
