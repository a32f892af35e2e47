// Throughput of the line operations, as bytes of plaintext per second, and the table build.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "cipher/repertoire.hpp"

namespace {

using linecipher::AlphabetTable;

const AlphabetTable& Table() {
  static const AlphabetTable table = [] {
    AlphabetTable t;
    linecipher::BuildAlphabetTable(t);
    return t;
  }();
  return table;
}

std::vector<std::string> Lines(std::size_t length) {
  std::mt19937 gen(3);
  const auto& repertoire = linecipher::RepertoireBytes();
  std::vector<std::string> lines(256);
  for (auto& line : lines) {
    for (std::size_t i = 0; i < length; ++i) {
      line += static_cast<char>(repertoire[gen() % repertoire.size()]);
    }
  }
  return lines;
}

void BM_EncryptLine(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const auto lines = Lines(length);
  std::string out(linecipher::CipherLineLength(length), '\0');
  linecipher::Random random(1);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    linecipher::EncryptLineTo(line, Table(), random.Draw(linecipher::kHeaderNumbers), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_EncryptLine)->Arg(60)->Arg(150);

void BM_DecryptLine(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> ciphers;
  linecipher::Random random(2);
  for (const auto& line : Lines(length))
    ciphers.push_back(linecipher::EncryptLine(line, Table(), random));
  std::string out(length, '\0');
  std::size_t i = 0;
  for (auto _ : state) {
    linecipher::DecryptLineTo(ciphers[i++ % ciphers.size()], Table(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_DecryptLine)->Arg(60)->Arg(150);

void BM_BuildAlphabetTable(benchmark::State& state) {
  for (auto _ : state) {
    AlphabetTable table;
    linecipher::BuildAlphabetTable(table);
    benchmark::DoNotOptimize(table.Count());
  }
}
BENCHMARK(BM_BuildAlphabetTable);

}  // namespace

BENCHMARK_MAIN();
