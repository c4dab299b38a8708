#pragma once
// The native benchmarks: pure computation, with Google Benchmark. Each measurement is a pair of benchmarks,
// Kernlist's and its floor's, that run interleaved, one of each per round.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

typedef std::function<void(benchmark::State&)> BenchBody;

// Registers Kernlist's benchmark and its floor's under the measurement's name, with one argument: the size.
void RegisterPair(const std::string& what, BenchBody kernlist, BenchBody floor, long size);

void RegisterSortBenchmarks(bool smoke);
void RegisterReportBenchmarks(bool smoke);
void RegisterListBenchmarks(bool smoke);
