// Any bytes decrypt without a fault, to the same text as the step-by-step rendering under every
// set of line kernels that this processor runs, and never to a NUL, CR or LF: as one line, and
// split at LF into a batch of lines with each line end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
  std::vector<linecipher::BatchLine> lines;
  std::vector<std::string> plain;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back({text.substr(at, end - at)});
    // A line too short to hold a pair gives no text (the oracle takes long to say so, for each
    // of the many short lines that the fuzzer makes).
    const std::size_t length = end - at;
    plain.push_back(length < linecipher::CipherLineLength(1)
                        ? std::string()
                        : linecipher::oracle::DecryptLine(lines.back().text, Table()));
    at = end + 1;
  }
  for (const auto& kernels : linecipher::detail::RunnableLineKernels()) {
    linecipher::detail::UseLineKernels(kernels);
    if (linecipher::DecryptLine(text, Table()) != expected) std::abort();
    for (const std::string_view line_end : {"", "\r\n"}) {
      std::string batch_expected;
      for (const std::string& line : plain) batch_expected += line + std::string(line_end);
      std::string out(batch_expected.size() + 64, '#');
      char* const end = linecipher::DecryptLinesTo(lines, Table(), line_end, out.data());
      if (end != out.data() + batch_expected.size()) std::abort();
      if (out != batch_expected + std::string(64, '#')) std::abort();
    }
  }
  return 0;
}
