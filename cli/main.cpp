// linecipher-cli: the file commands and key tools without a window, for scripts and batch work.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "app/file_workflow.hpp"
#include "app/messages.hpp"
#include "cipher/key_tools.hpp"
#include "linecipher_version.h"
#include "platform/system/console.hpp"
#include "platform/system/cp1251.hpp"
#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher {
namespace {

constexpr const char* kStandardStream = "-";

// Draws a progress line on stderr while a command runs, when stderr is a terminal, and takes it
// away for good when the command ends.
class ProgressLine {
 public:
  ProgressLine() : enabled_(platform::StandardErrorIsTerminal()) {}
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
    if (name == kStandardStream) return StandardOutput("standard output", input);
    if (streams_out_ && IsStream(name)) return OpenStreamOutput(name, input);
    return NativeFileAccess::CreateOutput(name, input);
  }

 private:
  bool streams_in_;
  bool streams_out_;
};

// Keeps no result lines; shows the bytes read.
class CliHost : public CommandHost {
 public:
  CliHost(bool named_input, bool named_output) : files_(named_input, named_output) {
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

std::string ShownName(const std::string& name) {
  return name == kStandardStream ? "(standard input)" : name;
}

struct FileCommand {
  CommandOutcome (*run)(CommandHost&, const CommandSettings&);
  std::string_view done_message;
  std::string_view empty_message;
};

// Runs a file command; gives the exit status: 0 done, 1 stopped or failed. `named_input` and
// `named_output` tell whether the files were given with -i and -o.
int RunFileCommand(const FileCommand& command, const CommandSettings& settings, bool named_input,
                   bool named_output, bool quiet) {
  CliHost host(named_input, named_output);
  CommandOutcome outcome;
  try {
    outcome = command.run(host, settings);
  } catch (const platform::Error& e) {
    host.progress().Erase();
    std::cerr << cp1251::ToUtf8(platform::StandardErrorText(e.what())) << '\n';
    // The window shows "Stream write error" alone; here the system's reason follows.
    if (!e.Detail().empty()) std::cerr << cp1251::ToUtf8(e.Detail()) << '\n';
    return 1;
  } catch (const std::exception& e) {
    host.progress().Erase();
    std::cerr << "linecipher-cli: " << e.what() << '\n';
    return 1;
  }
  host.progress().Erase();
  const std::string input = ShownName(settings.input);
  using Kind = CommandOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kDone:
      // Where the output is standard output, the message must not join the data.
      if (!quiet) {
        (settings.output == kStandardStream ? std::cerr : std::cout)
            << cp1251::ToUtf8(command.done_message) << '\n';
      }
      return 0;
    case Kind::kNoLines:
      std::cerr << cp1251::ToUtf8(command.empty_message) << '\n';
      return 1;
    case Kind::kLineTooLong:
      std::cerr << input << ':' << outcome.line + 1 << ": "
                << cp1251::ToUtf8(messages::LineTooLong()) << '\n';
      return 1;
    case Kind::kCipherLineTooLong:
      std::cerr << input << ':' << outcome.line + 1 << ": "
                << cp1251::ToUtf8(messages::CipherLineTooLong()) << '\n';
      return 1;
    case Kind::kNulByte:
      std::cerr << input << ": offset " << outcome.offset << ": "
                << cp1251::ToUtf8(messages::NulByteReason()) << '\n';
      return 1;
    case Kind::kNotCp1251: {
      std::cerr << input << ':' << outcome.line + 1 << ':' << outcome.column << ": ";
      if (outcome.code_point == 0) {
        std::cerr << "это не текст в кодировке UTF-8. Файл не обработан.\n";
      } else {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(outcome.code_point));
        std::cerr << "символа " << code << " нет в кодировке Windows-1251. Файл не обработан.\n";
      }
      return 1;
    }
  }
  return 1;
}

void PrintText(const std::string& text, bool raw) {
  std::cout << (raw ? text : cp1251::ToUtf8(text)) << '\n';
}

// What was printed on standard output must have arrived: a full disk or a closed pipe is a
// failure too.
int CheckedExit(int status) {
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "linecipher-cli: cannot write to standard output\n";
    return 1;
  }
  return status;
}

}  // namespace
}  // namespace linecipher

int main(int argc, char** argv) {
  using namespace linecipher;
  platform::MakeStandardStreamsValid();
  platform::UseUtf8Console();
  CLI::App app{
      "linecipher-cli: encrypt 1.txt into 2.txt and decrypt 2.txt into 1.txt, line by "
      "line, with the cipher built into linecipher"};
  app.set_version_flag("--version", std::string("linecipher-cli ") + LINECIPHER_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  app.footer(
      "FILE may be - for standard input or output. A file is replaced only once its new content "
      "is complete; standard output cannot be replaced that way: a command that stops leaves "
      "there what it has written so far. With -o - the completion message goes to stderr.\n"
      "Exit status: 0 done, 1 failed or stopped (the message is on stderr), 2 usage error.");
  std::string folder;
  bool quiet = false;
  app.add_option("-C", folder, "Work in DIR instead of the current folder")
      ->option_text("DIR")
      ->check([](const std::string& value) {
        return value.empty() ? std::string("the folder must not be empty") : std::string();
      });
  app.add_flag("-q,--quiet", quiet, "Print no completion message");

  struct Verb {
    const char* name;
    const char* description;
    FileCommand command;
    const char* input;
    const char* output;
  };
  const Verb file_verbs[] = {
      {"encrypt",
       "Encrypt 1.txt into 2.txt",
       {EncryptFile, messages::EncryptDone(), messages::PlainFileEmpty()},
       kPlainFileName,
       kCipherFileName},
      {"decrypt",
       "Decrypt 2.txt into 1.txt",
       {DecryptFile, messages::DecryptDone(), messages::CipherFileEmpty()},
       kCipherFileName,
       kPlainFileName},
  };
  std::function<int()> action;
  CommandSettings settings;
  std::string encoding = "cp1251";
  for (const Verb& verb : file_verbs) {
    auto* sub = app.add_subcommand(verb.name, verb.description);
    sub->add_option("-i,--input", settings.input,
                    std::string("Read FILE (default ") + verb.input + ")")
        ->option_text("FILE");
    sub->add_option("-o,--output", settings.output,
                    std::string("Write FILE (default ") + verb.output + ")")
        ->option_text("FILE");
    sub->add_option("--encoding", encoding,
                    "The plaintext's encoding: cp1251 (the default, as the window) or utf-8")
        ->option_text("ENC")
        ->check(CLI::IsMember({"cp1251", "utf-8"}, CLI::ignore_case));
    sub->callback([&, verb] {
      const bool named_input = !settings.input.empty();
      const bool named_output = !settings.output.empty();
      if (!named_input) settings.input = verb.input;
      if (!named_output) settings.output = verb.output;
      settings.plain_encoding = encoding == "utf-8" ? TextEncoding::kUtf8 : TextEncoding::kCp1251;
      action = [&, verb, named_input, named_output] {
        return RunFileCommand(verb.command, settings, named_input, named_output, quiet);
      };
    });
  }

  bool raw = false;
  auto* key = app.add_subcommand("key", "Print a fresh random key alphabet");
  key->add_flag("--raw", raw, "Print the code page 1251 bytes instead of UTF-8");
  key->callback([&] {
    action = [&] {
      PrintText(MakeKeyAlphabet(), raw);
      return 0;
    };
  });
  auto* fingerprint =
      app.add_subcommand("fingerprint", "Print the fingerprint of the built-in key");
  fingerprint->add_flag("--raw", raw, "Print the code page 1251 bytes instead of UTF-8");
  fingerprint->callback([&] {
    action = [&] {
      AlphabetTable table;
      BuildAlphabetTable(table);
      PrintText(KeyFingerprint(table.KeptBaseAlphabet(1), table.KeptBaseAlphabet(2),
                               table.KeptBaseAlphabet(3)),
                raw);
      return 0;
    };
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every usage error exits 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (!folder.empty()) {
    const std::string failure = platform::ChangeFolder(folder);
    if (!failure.empty()) {
      std::cerr << "linecipher-cli: " << folder << ": " << failure << '\n';
      return 1;
    }
  }
  return CheckedExit(action());
}
