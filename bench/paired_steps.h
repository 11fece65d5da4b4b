#pragma once
// Times a subject against its baseline in alternating blocks of steps, so both run under the
// same machine load; the ratio printed at the end comes from these blocks.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace bench {

/// What the alternating blocks measured over every repetition.
struct PairedTotals {
  double subjectSeconds = 0.0;
  double baselineSeconds = 0.0;
  long long steps = 0;
};

/// Runs `blockSteps` subject steps, then as many baseline steps, once per benchmark iteration.
template <class Subject, class Baseline>
void runPairedBlocks(benchmark::State& state, Subject&& subjectStep, Baseline&& baselineStep,
                     int blockSteps, PairedTotals& totals, const char* subjectCounter) {
  using Clock = std::chrono::steady_clock;
  double subjectSeconds = 0.0;
  double baselineSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < blockSteps; ++i) subjectStep();
    const auto t1 = Clock::now();
    for (int i = 0; i < blockSteps; ++i) baselineStep();
    const auto t2 = Clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    const double b = std::chrono::duration<double>(t2 - t1).count();
    subjectSeconds += s;
    baselineSeconds += b;
    state.SetIterationTime(s + b);
  }
  const double steps = static_cast<double>(state.iterations()) * blockSteps;
  state.counters[subjectCounter] = subjectSeconds / steps * 1e6;
  state.counters["raw_us"] = baselineSeconds / steps * 1e6;
  state.counters["ratio"] = baselineSeconds > 0.0 ? subjectSeconds / baselineSeconds : 0.0;
  totals.subjectSeconds += subjectSeconds;
  totals.baselineSeconds += baselineSeconds;
  totals.steps += static_cast<long long>(steps);
}

/// Runs the registered benchmarks, then prints both per-step times and, as the last line,
/// "<ratioLabel>: X.XX".
inline int runAndPrintRatio(int argc, char** argv, const PairedTotals& totals,
                            const char* subjectLine, const char* baselineLine,
                            const char* ratioLabel) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (totals.steps == 0 || totals.baselineSeconds <= 0.0) return 0;
  const double steps = static_cast<double>(totals.steps);
  std::printf("%s: %.1f us\n", subjectLine, totals.subjectSeconds / steps * 1e6);
  std::printf("%s: %.1f us\n", baselineLine, totals.baselineSeconds / steps * 1e6);
  std::printf("%s: %.2f\n", ratioLabel, totals.subjectSeconds / totals.baselineSeconds);
  return 0;
}

}  // namespace bench
