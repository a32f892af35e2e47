// Any bytes decrypt without a fault, to the same text as the step-by-step rendering under every
// set of line kernels that this processor runs, and never to a NUL, CR or LF.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cipher/built_table.hpp"
#include "cipher/line_cipher.hpp"
#include "cipher/line_kernels.hpp"
#include "cipher/oracle.hpp"

namespace {
const linecipher::AlphabetTable& Table() { return linecipher::testing_support::BuiltTable(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string expected = linecipher::oracle::DecryptLine(text, Table());
  if (expected.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) std::abort();
  for (const auto& kernels : linecipher::detail::RunnableLineKernels()) {
    linecipher::detail::UseLineKernels(kernels);
    if (linecipher::DecryptLine(text, Table()) != expected) std::abort();
  }
  return 0;
}
