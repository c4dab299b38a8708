// Runs the native benchmarks in rounds (each round runs every benchmark once, in shuffled order), pairs the
// k-th sample of Kernlist with the k-th of its floor, and prints the table lines and growth figures.
// --smoke: the smallest size, one round, a few iterations: it only shows that everything still runs.

#include "bench/Figures.h"
#include "bench/native/NativeBench.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

struct Measurement {
    std::string what;
    long size;
    Pairs pairs;
};
std::vector<Measurement> g_measurements;
std::map<std::string, std::pair<size_t, bool>> g_byBenchmark; // benchmark name -> measurement, Kernlist's side

// Collects each run's time per iteration instead of printing it.
class PairReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            auto found = g_byBenchmark.find(run.run_name.function_name);
            if (found == g_byBenchmark.end()) continue;
            Pairs& p = g_measurements[found->second.first].pairs;
            // Processor time: on a shared machine the wall clock also counts the time others had the processor.
            double ms = run.cpu_accumulated_time / static_cast<double>(run.iterations) * 1e3;
            (found->second.second ? p.kernlist : p.floor).push_back(ms);
        }
    }
};

} // namespace

void RegisterPair(const std::string& what, BenchBody kernlist, BenchBody floor, long size) {
    size_t index = g_measurements.size();
    g_measurements.push_back({what, size, Pairs{what, "ms", {}, {}}});
    std::string a = "K" + std::to_string(index), b = "F" + std::to_string(index);
    g_byBenchmark[a] = {index, true};
    g_byBenchmark[b] = {index, false};
    benchmark::RegisterBenchmark(a.c_str(), kernlist)->Arg(size)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(b.c_str(), floor)->Arg(size)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    std::vector<std::string> options = {argv[0], "--benchmark_enable_random_interleaving=true"};
    if (smoke) {
        options.push_back("--benchmark_repetitions=1");
        options.push_back("--benchmark_min_time=0.001");
    } else {
        options.push_back("--benchmark_repetitions=9");
        options.push_back("--benchmark_min_time=0.2");
    }
    std::vector<char*> args;
    for (std::string& o : options)
        args.push_back(&o[0]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    RegisterSortBenchmarks(smoke);
    RegisterReportBenchmarks(smoke);
    RegisterListBenchmarks(smoke);

    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const Measurement& m : g_measurements)
        PrintPairs(m.pairs);
    // Growth between the sizes of the same measurement family (same text before the size).
    for (size_t i = 0; i < g_measurements.size(); ++i)
        for (size_t j = 0; j < g_measurements.size(); ++j) {
            const Measurement &s = g_measurements[i], &l = g_measurements[j];
            std::string family = s.what.substr(0, s.what.find(','));
            if (i == j || l.size <= s.size || l.what.substr(0, l.what.find(',')) != family) continue;
            PrintGrowth(family + " " + std::to_string(s.size) + " to " + std::to_string(l.size), s.pairs, l.pairs,
                        double(l.size) / double(s.size));
        }
    benchmark::Shutdown();
    return 0;
}
