/*
 * Adds the help command, whose check and run lambdas share the topic string through a shared
 * pointer that lives as long as they do. The check accepts no topic or the name of another
 * command, and run prints either the program's help or that command's help, each prefixed with the
 * program's name.
 */
#include "cli/help_verb.hpp"

#include <iostream>
#include <memory>
#include <string>

#include "cli/usage_errors.hpp"

namespace linecipher::cli {

namespace {

// The command that `topic` names, other than help itself; null when there is none.
CLI::App* CommandNamed(CLI::App& app, const CLI::App* help, const std::string& topic) {
  // The empty filter lists every command, help included, which the comparison then skips.
  for (CLI::App* command : app.get_subcommands({})) {
    if (command != help && command->get_name() == topic) return command;
  }
  return nullptr;
}

}  // namespace

Verb SetupHelp(CLI::App& app) {
  auto topic = std::make_shared<std::string>();
  CLI::App* help = app.add_subcommand("help", "Print this help, or with a command that command's");
  help->allow_extras();  // a second word is an unexpected argument
  help->add_option("command", *topic, "The command to tell about");
  auto check = [&app, help, topic](const CommonOptions&) {
    if (topic->empty() || CommandNamed(app, help, *topic) != nullptr) {
      return Status::kDone;
    }
    return UsageError(UnexpectedText(*topic, WordPlace::kCommandName));
  };
  auto run = [&app, help, topic](const CommonOptions&) {
    if (topic->empty()) {
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
    } else {
      // CommandNamed is not null here only because check has already accepted the topic, as Parse
      // runs it before the command.
      std::cout << CommandNamed(app, help, *topic)->help(app.get_name());
    }
    return Status::kDone;
  };
  return {help, check, run};
}

}  // namespace linecipher::cli
