// Every line of up to 300 bytes without NUL, CR or LF comes back unchanged under any header
// number, and every set of line kernels that this processor runs makes the same cipher line as
// the step-by-step rendering. The first input byte picks the header number. The same bytes
// split at LF are also a batch of lines, under header numbers that follow from the first, which
// encrypts as its lines one by one do and decrypts back to them.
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
constexpr std::size_t kLongestLine = 300;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int header = data[0] % linecipher::kHeaderNumbers;
  std::string line;
  for (std::size_t i = 1; i < size && line.size() < kLongestLine; ++i) {
    if (data[i] != 0 && data[i] != '\r' && data[i] != '\n') line += static_cast<char>(data[i]);
  }
  // The batch: the bytes after the first split at LF, without NUL and CR.
  std::string text;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] != 0 && data[i] != '\r') text += static_cast<char>(data[i]);
  }
  std::vector<linecipher::BatchLine> lines;
  std::string expected;
  std::string plain;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const int h = (header + 37 * static_cast<int>(lines.size())) % linecipher::kHeaderNumbers;
    lines.push_back({std::string_view(text).substr(at, end - at), h});
    expected += linecipher::oracle::EncryptLine(lines.back().text, Table(), h) + "\r\n";
    plain += lines.back().text;
    at = end + 1;
  }
  const std::string expected_line = linecipher::oracle::EncryptLine(line, Table(), header);
  for (const auto& kernels : linecipher::detail::RunnableLineKernels()) {
    linecipher::detail::UseLineKernels(kernels);
    const std::string cipher = linecipher::EncryptLine(line, Table(), header);
    if (cipher != expected_line) std::abort();
    if (linecipher::DecryptLine(cipher, Table()) != line) std::abort();

    std::string encrypted(expected.size() + 64, '#');
    char* end = linecipher::EncryptLinesTo(lines, Table(), "\r\n", encrypted.data());
    if (end != encrypted.data() + expected.size()) std::abort();
    if (encrypted != expected + std::string(64, '#')) std::abort();
    std::vector<linecipher::BatchLine> cipher_lines;
    for (std::size_t at = 0; at < expected.size();) {
      const std::size_t cr = expected.find('\r', at);
      cipher_lines.push_back({std::string_view(encrypted).substr(at, cr - at)});
      at = cr + 2;
    }
    std::string decrypted(plain.size() + 64, '#');
    end = linecipher::DecryptLinesTo(cipher_lines, Table(), "", decrypted.data());
    if (end != decrypted.data() + plain.size()) std::abort();
    if (decrypted != plain + std::string(64, '#')) std::abort();
  }
  return 0;
}
