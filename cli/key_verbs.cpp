/*
 * Adds the key and fingerprint commands, which differ only in their texts and the function they
 * run. Setup gives each its own KeyOptions in a shared pointer captured by the run lambda, so the
 * --raw flag that CLI11 fills during parsing is read when the command runs. Both print one line of
 * code page 1251 text, converted to UTF-8 unless --raw is given.
 */
#include "cli/key_verbs.hpp"

#include <iostream>
#include <memory>
#include <string>

#include "cipher/alphabet_table.hpp"
#include "cipher/key_tools.hpp"
#include "text/cp1251.hpp"

namespace linecipher::cli {

namespace {

// The options of key and fingerprint.
struct KeyOptions {
  bool raw = false;
};

void PrintText(const std::string& text, bool raw) {
  std::cout << (raw ? text : cp1251::ToUtf8(text)) << '\n';
}

Status RunKey(const KeyOptions& options) {
  PrintText(MakeKeyAlphabet(), options.raw);
  return Status::kDone;
}

Status RunFingerprint(const KeyOptions& options) {
  // The fingerprint comes from base alphabets 1, 2 and 3 kept by a table built afresh for this
  // command.
  AlphabetTable table;
  BuildAlphabetTable(table);
  PrintText(KeyFingerprint(table.KeptBaseAlphabet(1), table.KeptBaseAlphabet(2),
                           table.KeptBaseAlphabet(3)),
            options.raw);
  return Status::kDone;
}

Verb Setup(CLI::App& app, const char* name, const char* description, const char* footer,
           Status (*run)(const KeyOptions&)) {
  auto options = std::make_shared<KeyOptions>();
  CLI::App* command = app.add_subcommand(name, description);
  command->allow_extras();
  command->add_flag("--raw", options->raw, "Print the code page 1251 bytes instead of UTF-8");
  command->footer(footer);
  // The check always returns done, since --raw is a flag and leaves nothing for the program to
  // check beyond CLI11's own parsing.
  return {command, [](const CommonOptions&) { return Status::kDone; },
          [run, options](const CommonOptions&) { return run(*options); }};
}

}  // namespace

Verb SetupKey(CLI::App& app) {
  return Setup(app, "key", "Print a fresh random key alphabet",
               "A key alphabet holds each of the cipher's 160 characters once. The program's key "
               "(three such alphabets) is built in, and no command takes a key: key makes a new "
               "alphabet for someone building their own variant of the program.",
               RunKey);
}

Verb SetupFingerprint(CLI::App& app) {
  return Setup(app, "fingerprint", "Print the fingerprint of the built-in key",
               "The fingerprint identifies the key built into this program (the last and first "
               "characters of its three alphabets): two people whose programs print the same "
               "fingerprint can read each other's 2.txt. No command takes a key.",
               RunFingerprint);
}

}  // namespace linecipher::cli
