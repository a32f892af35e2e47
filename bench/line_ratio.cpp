// The line operations beside the format's floor (line_workload.hpp) without Google Benchmark,
// for builds that lack it (the Windows build): the floors and the line operations of every set
// of kernels that this processor runs, one call a line (EncryptLine, DecryptLine) and one call a
// batch (EncryptLines, DecryptLines), take turns for ROUNDS rounds (default 200) of 1,024 lines
// each, and each keeps its fastest round, so that a busy machine or a slow timer disturbs the
// figures little. Prints the time per line, the plaintext bytes per second and the multiple of
// the floor.
// Usage: line_ratio [ROUNDS [LENGTH...]]   (lines of 60 and of 150 characters unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "cipher/line_kernels.hpp"
#include "line_workload.hpp"

namespace {

using linecipher::bench::kLines;
using linecipher::bench::Workload;

struct Timed {
  std::string name;
  std::function<void(Workload&)> round;  // all kLines lines
  bool encrypt;
  bool floor;
  double best = 1e30;  // ns per line
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  std::vector<std::size_t> lengths;
  for (int a = 2; a < argc; ++a) lengths.push_back(static_cast<std::size_t>(std::atoi(argv[a])));
  if (lengths.empty()) lengths = {60, 150};
  linecipher::AlphabetTable table;
  linecipher::BuildAlphabetTable(table);
  std::vector<Timed> timed;
  timed.push_back({"EncryptFloor", [](Workload& w) { w.EncryptFloorOfLines(); }, true, true});
  timed.push_back({"DecryptFloor", [](Workload& w) { w.DecryptFloorOfLines(); }, false, true});
  for (const auto& kernels : linecipher::detail::RunnableLineKernels()) {
    const auto* const chosen = &kernels;
    const std::string name = std::string("<") + kernels.name + ">";
    timed.push_back({"EncryptLine" + name,
                     [chosen](Workload& w) {
                       linecipher::detail::UseLineKernels(*chosen);
                       for (std::size_t k = 0; k < kLines; ++k) w.Encrypt(k);
                     },
                     true, false});
    timed.push_back({"DecryptLine" + name,
                     [chosen](Workload& w) {
                       linecipher::detail::UseLineKernels(*chosen);
                       for (std::size_t k = 0; k < kLines; ++k) w.Decrypt(k);
                     },
                     false, false});
    timed.push_back({"EncryptLines" + name,
                     [chosen](Workload& w) {
                       linecipher::detail::UseLineKernels(*chosen);
                       w.EncryptLines();
                     },
                     true, false});
    timed.push_back({"DecryptLines" + name,
                     [chosen](Workload& w) {
                       linecipher::detail::UseLineKernels(*chosen);
                       w.DecryptLines();
                     },
                     false, false});
  }
  bool right = true;
  for (const std::size_t length : lengths) {
    Workload lines(table, length);
    for (Timed& t : timed) {
      t.best = 1e30;
      if (t.floor) continue;
      t.round(lines);
      const bool batch = t.name.find("Lines<") != std::string::npos;
      if (!(t.encrypt ? (batch ? lines.EncryptedLinesRight() : lines.EncryptedRight())
                      : (batch ? lines.DecryptedLinesRight() : lines.DecryptedRight()))) {
        std::printf("%s: wrong results\n", t.name.c_str());
        right = false;
      }
    }
    for (int round = 0; round < rounds; ++round) {
      for (Timed& t : timed) {
        const auto start = std::chrono::steady_clock::now();
        t.round(lines);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        t.best = std::min(t.best, took.count() / kLines);
      }
    }
    std::printf("%zu characters a line, fastest of %d rounds of %zu lines:\n", length, rounds,
                kLines);
    for (const Timed& t : timed) {
      const double floor = timed[t.encrypt ? 0 : 1].best;
      std::printf("  %-24s %8.1f ns %8.0f MB/s %6.2fx floor\n", t.name.c_str(), t.best,
                  1e3 * static_cast<double>(length) / t.best, t.best / floor);
    }
  }
  return right ? 0 : 1;
}
