// linecipher-cli: the file commands and key tools without a window, for scripts and batch work.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/file_workflow.hpp"
#include "cipher/key_tools.hpp"
#include "platform/console.hpp"
#include "platform/cp1251.hpp"
#include "platform/error.hpp"

namespace linecipher {
namespace {

// Draws a progress line on stderr when it is a terminal and the input is large enough for
// progress to matter.
class ProgressLine {
 public:
  explicit ProgressLine(const char* input_name) {
    struct stat st {};
    enabled_ = ::isatty(STDERR_FILENO) && ::stat(input_name, &st) == 0 && st.st_size > (1 << 20);
    input_bytes_ = enabled_ ? static_cast<double>(st.st_size) : 0;
    start_ = last_draw_ = std::chrono::steady_clock::now();
  }

  void SetMax(std::int32_t max) { max_ = max; }

  void SetPosition(std::int32_t position) {
    if (!enabled_ || (position & 1023) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_draw_ < std::chrono::milliseconds(200)) return;
    last_draw_ = now;
    const double fraction = max_ > 0 ? static_cast<double>(position) / max_ : 1.0;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r%3d%%  %d/%d lines  %.1f MB/s", static_cast<int>(fraction * 100),
                 position, max_ + 1, input_bytes_ * fraction / 1e6 / seconds);
    std::fflush(stderr);
    drawn_ = true;
  }

  // Takes the progress line away before any other output.
  void Erase() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

 private:
  bool enabled_ = false;
  bool drawn_ = false;
  double input_bytes_ = 0;
  std::int32_t max_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

class CliHost : public CommandHost {
 public:
  explicit CliHost(const char* input_name) : progress_(input_name) { BuildAlphabetTable(table_); }

  LineList& InputList() override { return input_; }
  LineList& ResultList() override { return result_; }
  const AlphabetTable& Table() const override { return table_; }
  void SetProgressMax(std::int32_t max) override { progress_.SetMax(max); }
  void SetProgressPosition(std::int32_t position) override {
    position_ = position;
    progress_.SetPosition(position);
  }
  platform::FileAccess& Files() override { return platform::SystemFiles(); }

  void ShowMessage(std::string_view text, std::string_view, platform::MessageIcon icon) override {
    progress_.Erase();
    if (icon == platform::MessageIcon::kError) {
      failed_ = true;
      // The over-long line stops the encrypt command with the progress at that line.
      if (text == messages::LineTooLong())
        std::cerr << kPlainFileName << ':' << position_ + 1 << ": ";
      std::cerr << cp1251::ToUtf8(text) << '\n';
    } else {
      std::cout << cp1251::ToUtf8(text) << '\n';
    }
  }

  bool failed() const { return failed_; }

 private:
  AlphabetTable table_;
  LineList input_;
  LineList result_;
  ProgressLine progress_;
  std::int32_t position_ = 0;
  bool failed_ = false;
};

int RunCommand(void (*command)(CommandHost&), const char* input_name) {
  CliHost host(input_name);
  try {
    command(host);
  } catch (const std::exception& e) {
    std::cerr << cp1251::ToUtf8(platform::StandardErrorText(e.what())) << '\n';
    return 1;
  }
  return host.failed() ? 1 : 0;
}

void PrintText(const std::string& text, bool raw) {
  std::cout << (raw ? text : cp1251::ToUtf8(text)) << '\n';
}

}  // namespace
}  // namespace linecipher

int main(int argc, char** argv) {
  using namespace linecipher;
  platform::UseUtf8Console();
  CLI::App app{
      "linecipher-cli: encrypt 1.txt into 2.txt and decrypt 2.txt into 1.txt, line by line"};
  app.require_subcommand(1);
  std::string folder;
  app.add_option("-C", folder, "Work in DIR instead of the current folder")->option_text("DIR");
  app.fallthrough();

  auto* encrypt = app.add_subcommand("encrypt", "Encrypt 1.txt into 2.txt");
  auto* decrypt = app.add_subcommand("decrypt", "Decrypt 2.txt into 1.txt");
  bool raw = false;
  auto* key = app.add_subcommand("key", "Print a fresh random key alphabet");
  key->add_flag("--raw", raw, "Print the code page 1251 bytes instead of UTF-8");
  auto* fingerprint =
      app.add_subcommand("fingerprint", "Print the fingerprint of the built-in key");
  fingerprint->add_flag("--raw", raw, "Print the code page 1251 bytes instead of UTF-8");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every usage error exits 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    std::perror(("linecipher-cli: " + folder).c_str());
    return 1;
  }
  if (*encrypt) return RunCommand(EncryptFile, kPlainFileName);
  if (*decrypt) return RunCommand(DecryptFile, kCipherFileName);
  if (*key) {
    PrintText(MakeKeyAlphabet(), raw);
  } else if (*fingerprint) {
    AlphabetTable table;
    BuildAlphabetTable(table);
    PrintText(KeyFingerprint(table.KeptBaseAlphabet(1), table.KeptBaseAlphabet(2),
                             table.KeptBaseAlphabet(3)),
              raw);
  }
  return 0;
}
