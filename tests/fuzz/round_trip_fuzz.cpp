// Every line of up to 300 bytes without NUL, CR or LF comes back unchanged under any header
// number, and every set of line kernels that this processor runs makes the same cipher line as
// the step-by-step rendering. The first input byte picks the header number.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "cipher/line_kernels.hpp"
#include "cipher/oracle.hpp"

namespace {
const linecipher::AlphabetTable& Table() { return linecipher::testing_support::BuiltTable(); }
constexpr std::size_t kLongestLine = 300;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int header = data[0] % linecipher::kHeaderNumbers;
  std::string line;
  for (std::size_t i = 1; i < size && line.size() < kLongestLine; ++i) {
    if (data[i] != 0 && data[i] != '\r' && data[i] != '\n') line += static_cast<char>(data[i]);
  }
  const std::string expected = linecipher::oracle::EncryptLine(line, Table(), header);
  for (const auto& kernels : linecipher::detail::RunnableLineKernels()) {
    linecipher::detail::UseLineKernels(kernels);
    const std::string cipher = linecipher::EncryptLine(line, Table(), header);
    if (cipher != expected) std::abort();
    if (linecipher::DecryptLine(cipher, Table()) != line) std::abort();
  }
  return 0;
}
