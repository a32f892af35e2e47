// linecipher-cli: the file commands and key tools without a window, for scripts and batch work.
#include <CLI/CLI.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cipher/key_tools.hpp"
#include "commands/file_commands.hpp"
#include "commands/messages.hpp"
#include "linecipher_version.h"
#include "platform/system/console.hpp"
#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"
#include "text/cp1251.hpp"

namespace linecipher {
namespace {

constexpr const char* kStandardStream = "-";

// Draws a progress line on stderr while a command runs, when stderr is a terminal, and takes it
// away for good when the command ends.
class ProgressLine {
 public:
  explicit ProgressLine(bool wanted) : enabled_(wanted && platform::StandardErrorIsTerminal()) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Erase(); }

  void Show(std::uint64_t read, std::uint64_t size) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_draw_ < std::chrono::milliseconds(200)) return;
    if (!drawn_) {  // only for commands that take long enough to be watched
      if (now - start_ < std::chrono::milliseconds(300)) return;
    }
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = static_cast<double>(read) / 1e6 / seconds;
    if (size > 0) {
      const auto percent = static_cast<int>(100.0 * static_cast<double>(std::min(read, size)) /
                                            static_cast<double>(size));
      std::fprintf(stderr, "\r%3d%%  %.0f/%.0f MB  %.1f MB/s\033[K", percent,
                   static_cast<double>(read) / 1e6, static_cast<double>(size) / 1e6, rate);
    } else {
      std::fprintf(stderr, "\r%.0f MB  %.1f MB/s\033[K", static_cast<double>(read) / 1e6, rate);
    }
    std::fflush(stderr);
    drawn_ = true;
  }

  void Erase() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw_ = start_;
};

// Standard output, a pipe or a device, written straight through: what was written before a
// stop stays there.
class StreamedOutput : public platform::OutputFile {
 public:
  explicit StreamedOutput(std::unique_ptr<platform::OutputFile> stream)
      : stream_(std::move(stream)) {}
  void Write(std::string_view data) override { stream_->Write(data); }
  void Commit() override { stream_->Commit(); }
  bool ShowsOnlyAtCommit() const override { return false; }

 private:
  std::unique_ptr<platform::OutputFile> stream_;
};

// The system's file access, with "-" for standard input and output. A pipe or a device named
// with -i or -o (as bash's <(...) gives) is read or written as a stream too; under the default
// names only files are.
class CliFiles : public platform::NativeFileAccess {
 public:
  CliFiles(bool streams_in, bool streams_out)
      : streams_in_(streams_in), streams_out_(streams_out) {}

  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    if (name == kStandardStream) return StandardInput();
    if (streams_in_ && IsStream(name)) return OpenStreamInput(name);
    return NativeFileAccess::OpenInput(name);
  }
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity& input) override {
    if (name == kStandardStream) {
      return std::make_unique<StreamedOutput>(StandardOutput("standard output", input));
    }
    if (streams_out_ && IsStream(name)) {
      return std::make_unique<StreamedOutput>(OpenStreamOutput(name, input));
    }
    return NativeFileAccess::CreateOutput(name, input);
  }

 private:
  bool streams_in_;
  bool streams_out_;
};

// Keeps no result lines; shows the bytes read.
class CliHost : public CommandHost {
 public:
  CliHost(bool named_input, bool named_output, bool progress)
      : files_(named_input, named_output), progress_(progress) {
    BuildAlphabetTable(table_);
  }
  const AlphabetTable& Table() const override { return table_; }
  platform::FileAccess& Files() override { return files_; }
  void InputRead(std::uint64_t bytes, std::uint64_t size) override { progress_.Show(bytes, size); }
  ProgressLine& progress() { return progress_; }

 private:
  AlphabetTable table_;
  CliFiles files_;
  ProgressLine progress_;
};

// How the program ends; the one place that gives the exit status.
enum class Status { kDone, kFailed, kUsage };

int ExitCode(Status status) {
  switch (status) {
    case Status::kDone:
      return 0;
    case Status::kFailed:
      return 1;
    case Status::kUsage:
      return 2;
  }
  return 1;
}

constexpr std::string_view kProgram = "linecipher-cli: ";
constexpr std::string_view kUsage =
    "Usage: linecipher-cli [-C DIR] [-q] COMMAND [OPTIONS]   (commands: encrypt, decrypt, key, "
    "fingerprint, help)\nRun 'linecipher-cli --help' for more.";

// An error of the program on stderr (`text` UTF-8).
Status Fail(std::string_view text) {
  std::cerr.flush();
  platform::WriteMessage(2, std::string(kProgram) + std::string(text) + '\n');
  return Status::kFailed;
}

// A wrong command line: the error, then the usage line.
Status UsageError(std::string_view text) {
  std::cerr.flush();
  platform::WriteMessage(
      2, std::string(kProgram) + std::string(text) + '\n' + std::string(kUsage) + '\n');
  return Status::kUsage;
}

// A file name as the command line's texts show it (code page 1251).
std::string NameInText(const std::string& name) {
#ifdef _WIN32
  return name;  // the program's names are code page 1251 there
#else
  return cp1251::FromUtf8(name);
#endif
}

// A file name in a location such as "notes.txt:2:", UTF-8.
std::string NameShown(const std::string& name, bool input) {
  if (name == kStandardStream) return input ? "standard input" : "standard output";
#ifdef _WIN32
  return cp1251::ToUtf8(name);
#else
  return name;
#endif
}

std::string CodeOf(char32_t code_point) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
  return code;
}

// The options of every command.
struct CommonOptions {
  std::string folder;
  bool quiet = false;
};

// The options of encrypt and decrypt; an empty name is the default one.
struct FileOptions {
  std::string input;
  std::string output;
  std::string encoding = "auto";
};

// The options of key and fingerprint.
struct KeyOptions {
  bool raw = false;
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

// The encoding that an --encoding value names, in any of its usual spellings.
std::optional<TextEncoding> EncodingNamed(const std::string& value) {
  std::string word;
  for (const char c : value) {
    if (c == '-' || c == '_') continue;
    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (word == "auto") return TextEncoding::kAuto;
  if (word == "cp1251" || word == "windows1251") return TextEncoding::kCp1251;
  if (word == "utf8") return TextEncoding::kUtf8;
  return std::nullopt;
}

// Runs encrypt or decrypt with options that were checked.
Status RunFileVerb(const FileVerb& verb, const FileOptions& options, const CommonOptions& common) {
  CommandSettings settings;
  settings.input = options.input.empty() ? verb.default_input : options.input;
  settings.output = options.output.empty() ? verb.default_output : options.output;
  settings.plain_encoding = *EncodingNamed(options.encoding);
  // A terminal shows UTF-8 wherever the program runs.
  if (settings.output == kStandardStream && platform::StandardOutputIsTerminal()) {
    settings.utf8_output = true;
  }
  CliHost host(!options.input.empty(), !options.output.empty(), !common.quiet);
  CommandOutcome outcome;
  try {
    outcome = verb.run(host, settings);
  } catch (const platform::Error& e) {
    host.progress().Erase();
    std::string text = cp1251::ToUtf8(platform::StandardErrorText(e.what()));
    // The window shows "Stream write error" alone; here the system's reason follows.
    if (!e.Detail().empty()) text += " " + cp1251::ToUtf8(e.Detail());
    return Fail(text);
  } catch (const std::exception& e) {
    host.progress().Erase();
    return Fail(e.what());
  }
  host.progress().Erase();
  const std::string input = NameShown(settings.input, true);
  auto at = [&](std::uint64_t line, std::uint64_t column) {
    return input + ':' + std::to_string(line + 1) + ':' + std::to_string(column) + ": ";
  };
  using Kind = CommandOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kDone:
      if (outcome.kept_utf8) {
        platform::WriteMessage(
            2, std::string(kProgram) + at(outcome.line, outcome.column) +
                   cp1251::ToUtf8(messages::KeptUtf8(CodeOf(outcome.code_point))) + '\n');
      }
      // Where the output is standard output, the message must not join the data.
      if (!common.quiet) {
        const std::string text =
            settings.output == kStandardStream
                ? std::string(messages::DoneToStandardOutput(verb.encrypts))
                : messages::DoneInFile(verb.encrypts, NameInText(settings.output));
        const int stream = settings.output == kStandardStream ? 2 : 1;
        (stream == 2 ? std::cerr : std::cout).flush();
        if (!platform::WriteMessage(stream, cp1251::ToUtf8(text) + '\n') && stream == 1) {
          std::cout.setstate(std::ios::badbit);  // reported as a failed write to stdout
        }
      }
      return Status::kDone;
    case Kind::kNoLines:
      return Fail(cp1251::ToUtf8(settings.input == kStandardStream
                                     ? std::string(messages::StandardInputEmpty())
                                     : messages::FileEmpty(NameInText(settings.input))));
    case Kind::kLineTooLong:
      return Fail(input + ':' + std::to_string(outcome.line + 1) + ": " +
                  cp1251::ToUtf8(messages::LineTooLong()));
    case Kind::kCipherLineTooLong:
      return Fail(input + ':' + std::to_string(outcome.line + 1) + ": " +
                  cp1251::ToUtf8(messages::CipherLineTooLong()));
    case Kind::kNulByte:
      return Fail(input + ": offset " + std::to_string(outcome.offset) + ": " +
                  cp1251::ToUtf8(messages::NulByteReason()));
    case Kind::kNotCp1251:
      return Fail(at(outcome.line, outcome.column) +
                  cp1251::ToUtf8(outcome.code_point == 0
                                     ? std::string(messages::NotUtf8())
                                     : messages::NotInCp1251(CodeOf(outcome.code_point))));
    case Kind::kMixedText:
      return Fail(at(outcome.line, outcome.column) +
                  cp1251::ToUtf8(messages::MixedText(outcome.retry == CommandOutcome::Retry::kUtf8
                                                         ? "--encoding utf-8"
                                                         : "--encoding cp1251")));
  }
  return Status::kFailed;
}

void PrintText(const std::string& text, bool raw) {
  std::cout << (raw ? text : cp1251::ToUtf8(text)) << '\n';
}

Status RunKey(const KeyOptions& options) {
  PrintText(MakeKeyAlphabet(), options.raw);
  return Status::kDone;
}

Status RunFingerprint(const KeyOptions& options) {
  AlphabetTable table;
  BuildAlphabetTable(table);
  PrintText(KeyFingerprint(table.KeptBaseAlphabet(1), table.KeptBaseAlphabet(2),
                           table.KeptBaseAlphabet(3)),
            options.raw);
  return Status::kDone;
}

// What was printed on standard output must have arrived: a full disk or a closed pipe is a
// failure too.
Status Checked(Status status) {
  std::cout.flush();
  if (!std::cout) return Fail("cannot write to standard output");
  return status;
}

// The option that a CLI11 message begins with ("--input: ..."), in its long form.
std::string OptionOf(const std::string& message) { return message.substr(0, message.find(':')); }

// The usage errors in plain words, for what CLI11 finds.
Status ParseFailure(const CLI::ParseError& e) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    const std::string option = OptionOf(what);
    if (what.find("missing") != std::string::npos) {
      return UsageError("option " + option + " needs a value");
    }
    if (what.find("At Most") != std::string::npos) {
      return UsageError("option " + option + " may be given only once");
    }
  }
  if (what.find("requires at least 1 argument") != std::string::npos ||
      what.find("missing") != std::string::npos) {
    return UsageError("option " + OptionOf(what) + " needs a value");
  }
  return UsageError(what);
}

// The first word that no command took: an unknown command, option or argument.
Status Unexpected(const std::string& word, bool after_command) {
  if (!word.empty() && word[0] == '-' && word != kStandardStream) {
    return UsageError("unknown option '" + word + "'");
  }
  if (after_command) return UsageError("unexpected argument '" + word + "'");
  return UsageError("unknown command '" + word + "'");
}

Status NamedFile(const CLI::App& verb, const char* option, const std::string& value) {
  if (verb.count(option) > 0 && value.empty()) {
    return UsageError(std::string("option ") + option + " needs a file name, not an empty one");
  }
  return Status::kDone;
}

int Main(int argc, char** argv) {
  platform::MakeStandardStreamsValid();
  platform::UseUtf8Console();
  CLI::App app{
      "linecipher-cli: encrypt 1.txt into 2.txt and decrypt 2.txt into 1.txt, line by "
      "line, with the cipher built into linecipher"};
  app.name("linecipher-cli");
  app.set_version_flag("-V,--version", std::string("linecipher-cli ") + LINECIPHER_VERSION);
  app.require_subcommand(0, 1);
  app.allow_extras();
  app.fallthrough();

  CommonOptions common;
  app.add_option("-C", common.folder, "Work in DIR instead of the current folder")
      ->option_text("DIR");
  app.add_flag("-q,--quiet", common.quiet, "Print no completion message and no progress line");

  FileOptions file_options[2];
  CLI::App* file_commands[2];
  const FileVerb* verbs[2] = {&kEncrypt, &kDecrypt};
  for (int k = 0; k < 2; ++k) {
    const FileVerb& verb = *verbs[k];
    FileOptions& options = file_options[k];
    CLI::App* sub = file_commands[k] = app.add_subcommand(verb.name, verb.description);
    sub->allow_extras();
    sub->add_option(
           "-i,--input", options.input,
           std::string("Read FILE (default ") + verb.default_input + "); - is standard input")
        ->option_text("FILE");
    sub->add_option(
           "-o,--output", options.output,
           std::string("Write FILE (default ") + verb.default_output + "); - is standard output")
        ->option_text("FILE");
    sub->add_option("--encoding", options.encoding,
                    verb.encrypts
                        ? "The plain text's encoding: auto (the default: code page 1251, UTF-8 or "
                          "UTF-16, recognised), cp1251 (bytes exactly) or utf-8 (strictly)"
                        : "The plain text's encoding: auto (the default: the system's text), "
                          "cp1251 (bytes exactly) or utf-8")
        ->option_text("ENC");
    sub->footer(
        "A file is replaced only once its new content is complete; standard output cannot be "
        "replaced that way: a command that stops leaves there what it has written so far. With "
        "-o - the completion message goes to stderr.");
  }

  KeyOptions key_options;
  CLI::App* key = app.add_subcommand("key", "Print a fresh random key alphabet");
  key->allow_extras();
  key->add_flag("--raw", key_options.raw, "Print the code page 1251 bytes instead of UTF-8");
  CLI::App* fingerprint =
      app.add_subcommand("fingerprint", "Print the fingerprint of the built-in key");
  fingerprint->allow_extras();
  fingerprint->add_flag("--raw", key_options.raw,
                        "Print the code page 1251 bytes instead of UTF-8");
  std::vector<std::string> help_topic;
  CLI::App* help = app.add_subcommand("help", "Print this help, or with a command that command's");
  help->add_option("command", help_topic, "The command to tell about")->expected(0, 1);
  app.footer("Exit status: 0 done, 1 failed or stopped (the message is on stderr), 2 usage error.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return ExitCode(ParseFailure(e));
  }

  const std::vector<CLI::App*> chosen = app.get_subcommands();
  CLI::App* verb = chosen.empty() ? nullptr : chosen.front();
  if (const std::vector<std::string> extras = app.remaining(true); !extras.empty()) {
    return ExitCode(Unexpected(extras.front(), verb != nullptr));
  }
  if (verb == nullptr) return ExitCode(UsageError("a command is required"));
  if (app.count("-C") > 0 && common.folder.empty()) {
    return ExitCode(UsageError("option -C needs a folder, not an empty name"));
  }
  if (verb == help) {
    if (help_topic.empty()) {
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      return ExitCode(Checked(Status::kDone));
    }
    for (CLI::App* sub : app.get_subcommands({})) {
      if (sub != help && sub->get_name() == help_topic.front()) {
        std::cout << sub->help(app.get_name());
        return ExitCode(Checked(Status::kDone));
      }
    }
    return ExitCode(Unexpected(help_topic.front(), false));
  }
  for (int k = 0; k < 2; ++k) {
    if (verb != file_commands[k]) continue;
    const FileOptions& options = file_options[k];
    for (const Status status : {NamedFile(*verb, "--input", options.input),
                                NamedFile(*verb, "--output", options.output)}) {
      if (status != Status::kDone) return ExitCode(status);
    }
    if (!EncodingNamed(options.encoding)) {
      return ExitCode(UsageError("unknown encoding '" + options.encoding +
                                 "' for --encoding: use auto, cp1251 or utf-8"));
    }
  }

  if (!common.folder.empty()) {
    const std::string failure = platform::ChangeFolder(common.folder);
    if (!failure.empty()) return ExitCode(Fail(common.folder + ": " + failure));
  }
  for (int k = 0; k < 2; ++k) {
    if (verb == file_commands[k]) {
      return ExitCode(Checked(RunFileVerb(*verbs[k], file_options[k], common)));
    }
  }
  return ExitCode(Checked(verb == key ? RunKey(key_options) : RunFingerprint(key_options)));
}

}  // namespace
}  // namespace linecipher

int main(int argc, char** argv) { return linecipher::Main(argc, argv); }
