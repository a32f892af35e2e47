// Throughput of the line operations, as bytes of plaintext per second, beside the floor that the
// cipher-line format sets (line_workload.hpp), and the table build. Each line operation is timed
// for every set of line kernels that this processor runs, on 1,024 lines laid out as a batch of
// the commands has them: one line an iteration (EncryptLine, DecryptLine, beside EncryptFloor and
// DecryptFloor) and the whole batch an iteration (EncryptLines, DecryptLines, beside
// EncryptLinesFloor and DecryptLinesFloor, the floor of every line of the batch). At the end the
// program prints each line operation's time as a multiple of the floor's in the same run, a
// ratio that depends little on the machine; with --benchmark_repetitions it does so for the
// median and for the least of the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "cipher/line_kernels.hpp"
#include "line_workload.hpp"

namespace {

using linecipher::AlphabetTable;
using linecipher::bench::kLines;
using linecipher::bench::Workload;

const AlphabetTable& Table() {
  static const AlphabetTable table = [] {
    AlphabetTable t;
    linecipher::BuildAlphabetTable(t);
    return t;
  }();
  return table;
}

double Least(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// Runs `work` on the lines in turn; `right` says afterwards whether the results are right.
template <typename Work, typename Right>
void TimeLines(benchmark::State& state, Work work, Right right) {
  Workload lines(Table(), static_cast<std::size_t>(state.range(0)));
  std::size_t k = 0;
  for (auto _ : state) {
    work(lines, k);
    benchmark::ClobberMemory();
    if (++k == kLines) k = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.Length()));
  if (state.iterations() >= static_cast<benchmark::IterationCount>(kLines) && !right(lines)) {
    state.SkipWithError("wrong results");
  }
}

void EncryptLine(benchmark::State& state, const linecipher::detail::LineKernels* kernels) {
  linecipher::detail::UseLineKernels(*kernels);
  TimeLines(
      state, [](Workload& lines, std::size_t k) { lines.Encrypt(k); },
      [](const Workload& lines) { return lines.EncryptedRight(); });
}

void DecryptLine(benchmark::State& state, const linecipher::detail::LineKernels* kernels) {
  linecipher::detail::UseLineKernels(*kernels);
  TimeLines(
      state, [](Workload& lines, std::size_t k) { lines.Decrypt(k); },
      [](const Workload& lines) { return lines.DecryptedRight(); });
}

// Runs `work` on the whole batch at every iteration; `right` as for TimeLines.
template <typename Work, typename Right>
void TimeBatch(benchmark::State& state, Work work, Right right) {
  Workload lines(Table(), static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    work(lines);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLines * lines.Length()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
  if (state.iterations() > 0 && !right(lines)) state.SkipWithError("wrong results");
}

void EncryptLines(benchmark::State& state, const linecipher::detail::LineKernels* kernels) {
  linecipher::detail::UseLineKernels(*kernels);
  TimeBatch(
      state, [](Workload& lines) { lines.EncryptLines(); },
      [](const Workload& lines) { return lines.EncryptedLinesRight(); });
}

void DecryptLines(benchmark::State& state, const linecipher::detail::LineKernels* kernels) {
  linecipher::detail::UseLineKernels(*kernels);
  TimeBatch(
      state, [](Workload& lines) { lines.DecryptLines(); },
      [](const Workload& lines) { return lines.DecryptedLinesRight(); });
}

void BM_EncryptFloor(benchmark::State& state) {
  TimeLines(
      state, [](Workload& lines, std::size_t k) { lines.EncryptFloorOf(k); },
      [](const Workload&) { return true; });
}
BENCHMARK(BM_EncryptFloor)
    ->Name("EncryptFloor")
    ->Arg(60)
    ->Arg(150)
    ->ComputeStatistics("min", Least);

void BM_DecryptFloor(benchmark::State& state) {
  TimeLines(
      state, [](Workload& lines, std::size_t k) { lines.DecryptFloorOf(k); },
      [](const Workload&) { return true; });
}
BENCHMARK(BM_DecryptFloor)
    ->Name("DecryptFloor")
    ->Arg(60)
    ->Arg(150)
    ->ComputeStatistics("min", Least);

void BM_EncryptLinesFloor(benchmark::State& state) {
  TimeBatch(
      state, [](Workload& lines) { lines.EncryptFloorOfLines(); },
      [](const Workload&) { return true; });
}
BENCHMARK(BM_EncryptLinesFloor)
    ->Name("EncryptLinesFloor")
    ->Arg(60)
    ->Arg(150)
    ->ComputeStatistics("min", Least);

void BM_DecryptLinesFloor(benchmark::State& state) {
  TimeBatch(
      state, [](Workload& lines) { lines.DecryptFloorOfLines(); },
      [](const Workload&) { return true; });
}
BENCHMARK(BM_DecryptLinesFloor)
    ->Name("DecryptLinesFloor")
    ->Arg(60)
    ->Arg(150)
    ->ComputeStatistics("min", Least);

void BM_BuildAlphabetTable(benchmark::State& state) {
  for (auto _ : state) {
    AlphabetTable table;
    linecipher::BuildAlphabetTable(table);
    benchmark::DoNotOptimize(table.Count());
  }
}
BENCHMARK(BM_BuildAlphabetTable);

// The console table, then each line operation's time per line as a multiple of its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, their median and least; else the one run.
      std::string statistic;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median" && run.aggregate_name != "min") continue;
        statistic = " " + run.aggregate_name;
      } else if (run.repetitions > 1) {
        continue;
      }
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      times_[{name, statistic}] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nCPU time as a multiple of the floor's in the same run:\n");
    for (const auto& [key, time] : times_) {
      const auto& [name, statistic] = key;
      const std::string operation = name.substr(0, name.find('<'));
      const auto floor_of = kFloors.find(operation);
      if (floor_of == kFloors.end()) continue;
      const std::string floor = floor_of->second + name.substr(name.rfind('/'));
      const auto found = times_.find({floor, statistic});
      if (found == times_.end()) continue;
      std::printf("  %-30s %5.2fx %s%s\n", name.c_str(), time / found->second, floor.c_str(),
                  statistic.c_str());
    }
  }

 private:
  inline static const std::map<std::string, std::string> kFloors = {
      {"EncryptLine", "EncryptFloor"},
      {"DecryptLine", "DecryptFloor"},
      {"EncryptLines", "EncryptLinesFloor"},
      {"DecryptLines", "DecryptLinesFloor"}};
  std::map<std::pair<std::string, std::string>, double> times_;  // by name and statistic
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& kernels : linecipher::detail::RunnableLineKernels()) {
    const std::string name = kernels.name;
    benchmark::RegisterBenchmark(("EncryptLine<" + name + ">").c_str(), EncryptLine, &kernels)
        ->Arg(60)
        ->Arg(150)
        ->ComputeStatistics("min", Least);
    benchmark::RegisterBenchmark(("DecryptLine<" + name + ">").c_str(), DecryptLine, &kernels)
        ->Arg(60)
        ->Arg(150)
        ->ComputeStatistics("min", Least);
    benchmark::RegisterBenchmark(("EncryptLines<" + name + ">").c_str(), EncryptLines, &kernels)
        ->Arg(60)
        ->Arg(150)
        ->ComputeStatistics("min", Least);
    benchmark::RegisterBenchmark(("DecryptLines<" + name + ">").c_str(), DecryptLines, &kernels)
        ->Arg(60)
        ->Arg(150)
        ->ComputeStatistics("min", Least);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
