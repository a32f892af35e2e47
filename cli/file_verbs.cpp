#include "cli/file_verbs.hpp"

#include <cctype>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "cli/cli_host.hpp"
#include "cli/outcome_text.hpp"
#include "commands/file_commands.hpp"
#include "platform/system/console.hpp"
#include "platform/system/error.hpp"
#include "text/cp1251.hpp"
#include "text/file_name.hpp"

namespace linecipher::cli {

namespace {

// The options of encrypt and decrypt; an empty name is the default one.
struct FileOptions {
  std::string input;  // -i
  std::string file;   // the FILE given alone: the input too
  std::string output;
  bool no_trash = false;  // --no-trash
  CLI::Option* input_option = nullptr;
  CLI::Option* file_option = nullptr;
  CLI::Option* output_option = nullptr;
};

// What tells encrypt from decrypt.
struct FileVerb {
  const char* name;
  const char* description;
  CommandOutcome (*run)(CommandHost&, const CommandSettings&);
  bool encrypts;
  const char* default_input;
  const char* default_output;
};

constexpr FileVerb kEncrypt{
    "encrypt", "Encrypt 1.txt into 2.txt", EncryptFile, true, kPlainFileName, kCipherFileName};
constexpr FileVerb kDecrypt{
    "decrypt", "Decrypt 2.txt into 1.txt", DecryptFile, false, kCipherFileName, kPlainFileName};

// A word of an option's value in its usual spellings: lower case, without '-' and '_'.
std::string Folded(const std::string& value) {
  std::string word;
  for (const char c : value) {
    if (c == '-' || c == '_') continue;
    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return word;
}

// The encoding that an --encoding value names.
std::optional<TextEncoding> EncodingNamed(const std::string& value) {
  const std::string word = Folded(value);
  if (word == "auto") return TextEncoding::kAuto;
  if (word == "cp1251" || word == "windows1251") return TextEncoding::kCp1251;
  if (word == "utf8") return TextEncoding::kUtf8;
  return std::nullopt;
}

// The line end that a --line-ends value names: none for auto (the system's, for the encoding).
std::optional<std::optional<LineEnd>> LineEndNamed(const std::string& value) {
  const std::string word = Folded(value);
  if (word == "auto") return std::optional<LineEnd>();
  if (word == "lf") return LineEnd::kLf;
  if (word == "crlf") return LineEnd::kCrLf;
  return std::nullopt;
}

// The input that the options name, or the default one.
std::string InputOf(const FileVerb& verb, const FileOptions& options) {
  if (!options.input.empty()) return options.input;
  if (!options.file.empty()) return options.file;
  return verb.default_input;
}

Status Check(const FileOptions& options, const CommonOptions& common) {
  for (const char* option : {"--input", "--output"}) {
    const bool input = option[2] == 'i';
    const std::string& value = input ? options.input : options.output;
    if ((input ? options.input_option : options.output_option)->count() > 0 && value.empty()) {
      return UsageError(std::string("option ") + option + " needs a file name, not an empty one");
    }
  }
  const bool file = options.file_option->count() > 0;
  if (file && options.file.empty()) return UsageError("the file name given alone is empty");
  if (options.input_option->count() > 0 && file) {
    return UsageError("-i '" + NameInUtf8(options.input) + "' and the file name '" +
                      NameInUtf8(options.file) + "' both name the input: give only one of them");
  }
  if (!EncodingNamed(common.encoding)) {
    return UsageError("unknown encoding '" + common.encoding +
                      "' for --encoding: use auto, cp1251 or utf-8");
  }
  if (!LineEndNamed(common.line_ends)) {
    return UsageError("unknown line end '" + common.line_ends +
                      "' for --line-ends: use auto, lf or crlf");
  }
  return Status::kDone;
}

// The start of the line that says where an output newer than the input went: "the old 1.txt,
// newer than 2.txt and different, is in ", made before the command runs.
std::string TrashNote(const CommandSettings& settings) {
  const auto shown = [](const std::string& name) { return NameInUtf8(name); };
  if (settings.input == kStandardStream) {
    return "the old " + shown(settings.output) + ", different from the new one, is in ";
  }
  return "the old " + shown(settings.output) + ", newer than " + shown(settings.input) +
         " and different, is in ";
}

CommandSettings SettingsFor(const FileVerb& verb, const FileOptions& options,
                            const CommonOptions& common) {
  CommandSettings settings;
  settings.input = InputOf(verb, options);
  settings.output = options.output.empty() ? verb.default_output : options.output;
  settings.plain_encoding = *EncodingNamed(common.encoding);
  // A refusal names every over-long line, so that one round of edits mends them all.
  settings.name_every_long_line = true;
  // A terminal shows UTF-8 wherever the program runs.
  if (settings.output == kStandardStream && platform::StandardOutputIsTerminal()) {
    settings.utf8_output = true;
  }
  settings.plain_line_end =
      LineEndNamed(common.line_ends)
          ->value_or(SystemLineEnd(settings.plain_encoding, settings.utf8_output));
  settings.keep_newer_in_trash = !options.no_trash;
  return settings;
}

// The line on stderr that says where the replaced output went. The output is in place: the note
// was made before, and the trash's path is shown as every name is, or as it is where memory
// runs out for that.
void WriteTrashed(const std::string& note, const std::string& trashed) {
  std::cerr.flush();
  platform::WriteMessage(2, kProgram);
  platform::WriteMessage(2, note);
#ifdef _WIN32
  platform::WriteMessage(2, "the Recycle Bin: ");  // the item under its name and origin there
#else
  platform::WriteMessage(2, "the trash: ");
#endif
  std::string path;
  try {
    path = NameInUtf8(trashed);
  } catch (const std::bad_alloc&) {
  }
  platform::WriteMessage(2, path.empty() ? trashed : path);
  platform::WriteMessage(2, "\n");
}

// What the CLI says once the command has returned an outcome. The plain completion's text is
// `done`, made before the command ran; any other is made now. Where the output is already in
// place and memory runs out for a note beside the completion, the note is left out rather than
// the completion reported as a failure.
Status Finish(CommandOutcome outcome, const OutcomeText& done, const OutcomeNames& names,
              const std::string& trash_note, bool quiet) {
  const std::optional<std::string> trashed = std::move(outcome.trashed);
  outcome.trashed.reset();
  OutcomeText other;
  const OutcomeText* shown = &done;
  if (!(outcome == CommandOutcome{})) {
    try {
      other = TextOfOutcome(outcome, names);
      shown = &other;
    } catch (const std::bad_alloc&) {
      if (outcome.kind != CommandOutcome::Kind::kDone) throw;
    }
  }
  const OutcomeText& text = *shown;
  if (text.failed) return Fail(text.error);
  // The output is in place: nothing here may take memory, or running out of it would be
  // reported as if no file had been written.
  if (!text.error.empty()) {
    std::cerr.flush();
    platform::WriteMessage(2, kProgram);
    platform::WriteMessage(2, text.error);
    platform::WriteMessage(2, "\n");
  }
  if (trashed) WriteTrashed(trash_note, *trashed);
  // Where the output is standard output, the message must not join the data.
  if (!quiet) {
    const int stream = names.output == kStandardStream ? 2 : 1;
    (stream == 2 ? std::cerr : std::cout).flush();
    const bool written =
        platform::WriteMessage(stream, text.done) && platform::WriteMessage(stream, "\n");
    if (!written && stream == 1) {
      std::cout.setstate(std::ios::badbit);  // reported as a failed write to standard output
    }
  }
  return Status::kDone;
}

// Runs encrypt or decrypt with options that were checked.
Status Run(const FileVerb& verb, const FileOptions& options, const CommonOptions& common) {
  const CommandSettings settings = SettingsFor(verb, options, common);
  const OutcomeNames names{settings.input, settings.output, verb.encrypts};
  const std::string trash_note = TrashNote(settings);
  // Made before the command runs: once the output is in place, nothing is left that could fail
  // for want of memory and be reported as if no file had been written.
  const OutcomeText done = TextOfOutcome(CommandOutcome{}, names);
  CliHost host(!options.input.empty() || !options.file.empty(), !options.output.empty(),
               !common.quiet);
  CommandOutcome outcome;
  try {
    outcome = verb.run(host, settings);
  } catch (const platform::Error& e) {
    host.progress().Erase();
    std::string text = platform::StandardErrorText(e.Utf8());
    // The window shows "Stream write error" alone; here the system's reason follows.
    if (!e.Detail().empty()) text += " " + cp1251::ToUtf8(e.Detail());
    const Status failed = Fail(text);
    return e.GetKind() == platform::Error::Kind::kReplacedUnflushed ? Status::kReplacedUnflushed
                                                                    : failed;
  } catch (const std::bad_alloc&) {
    throw;  // the program's one message for it
  } catch (const std::exception& e) {
    host.progress().Erase();
    return Fail(e.what());
  }
  host.progress().Erase();
  return Finish(std::move(outcome), done, names, trash_note, common.quiet);
}

Verb Setup(CLI::App& app, const FileVerb& verb, CommonOptions& common) {
  auto options = std::make_shared<FileOptions>();
  CLI::App* command = app.add_subcommand(verb.name, verb.description);
  command->allow_extras();
  options->file_option = command->add_option(
      "FILE", options->file,
      std::string("The input, as with -i (default ") + verb.default_input + ")");
  options->input_option = command
                              ->add_option("-i,--input", options->input,
                                           std::string("Read FILE (default ") + verb.default_input +
                                               "); - is standard input")
                              ->option_text("FILE");
  options->output_option = command
                               ->add_option("-o,--output", options->output,
                                            std::string("Write FILE (default ") +
                                                verb.default_output + "); - is standard output")
                               ->option_text("FILE");
  command
      ->add_option("--encoding", common.encoding,
                   verb.encrypts
                       ? "The plain text's encoding: auto (the default: code page 1251, UTF-8 or "
                         "UTF-16, recognised), cp1251 (bytes exactly) or utf-8 (strictly)"
                       : "The plain text's encoding: auto (the default: the system's text), "
                         "cp1251 (bytes exactly) or utf-8")
      ->option_text("ENC");
  command->add_flag("--no-trash", options->no_trash,
                    std::string("Replace an output newer than the input, with other text, without "
                                "putting the old one in the trash first"));
  if (!verb.encrypts) {
    command
        ->add_option("--line-ends", common.line_ends,
                     "How the decrypted lines end: auto (the default: the system's text's, LF "
                     "outside Windows, CR LF on Windows and with --encoding cp1251), lf or crlf")
        ->option_text("END");
  }
  command->footer(
      "A file is replaced only once its new content is complete; standard output cannot be "
      "replaced that way: a command that stops leaves there what it has written so far. With "
      "-o - the completion message goes to stderr. An output newer than the input whose text "
      "would be lost (other text than the new) goes to the trash first, and stderr says where.");
  return {command, [options](const CommonOptions& given) { return Check(*options, given); },
          [&verb, options](const CommonOptions& given) { return Run(verb, *options, given); }, true,
          !verb.encrypts};
}

}  // namespace

Verb SetupEncrypt(CLI::App& app, CommonOptions& common) { return Setup(app, kEncrypt, common); }
Verb SetupDecrypt(CLI::App& app, CommonOptions& common) { return Setup(app, kDecrypt, common); }

}  // namespace linecipher::cli
