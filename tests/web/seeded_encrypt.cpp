// The encrypt command of the programs with the header numbers drawn from a generator of a given
// seed: what the page must write, byte for byte, when its test fixes the same seed.
// Usage: seeded_encrypt SEED INPUT OUTPUT
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "cipher/alphabet_table.hpp"
#include "cipher/random.hpp"
#include "commands/file_commands.hpp"
#include "platform/system/file_access.hpp"

namespace {

class Host final : public linecipher::CommandHost {
 public:
  Host() { linecipher::BuildAlphabetTable(table_); }
  const linecipher::AlphabetTable& Table() const override { return table_; }
  linecipher::platform::FileAccess& Files() override { return linecipher::platform::SystemFiles(); }

 private:
  linecipher::AlphabetTable table_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: seeded_encrypt SEED INPUT OUTPUT\n");
    return 2;
  }
  try {
    linecipher::SharedRandom().Seed(std::strtoull(argv[1], nullptr, 10));
    Host host;
    const auto outcome = linecipher::EncryptFile(host, {argv[2], argv[3]});
    if (outcome.kind == linecipher::CommandOutcome::Kind::kDone) return 0;
    std::fprintf(stderr, "seeded_encrypt: the command stopped (outcome %d)\n",
                 static_cast<int>(outcome.kind));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seeded_encrypt: %s\n", e.what());
  }
  return 1;
}
