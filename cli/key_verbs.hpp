#pragma once

#include <CLI/CLI.hpp>

#include "cli/verb.hpp"

namespace linecipher::cli {

/// The key tools: key (a fresh random key alphabet) and fingerprint (the built-in key's).
Verb SetupKey(CLI::App& app);
Verb SetupFingerprint(CLI::App& app);

}  // namespace linecipher::cli
