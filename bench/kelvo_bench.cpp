// Benchmarks of the analyses, each against the flops it needs and against the machine's scalar
// rate measured in the same run.
//
//   kelvo_bench [benchmark flags]   the bit-for-bit check, then every benchmark
//   kelvo_bench --verify            the bit-for-bit check alone
//   kelvo_bench --profile COUNT     COUNT complete analyses of the benchmark beam and nothing
//                                   else (for valgrind --tool=callgrind)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_beams.h"
#include "bench_verify.h"
#include "flop_count.h"
#include "kelvo/kelvo.h"
#include "kelvo/kelvo.hpp"
#include "memory_count.h"
#include "scalar_reference.h"

namespace kelvo::bench {
namespace {

constexpr const char* kFlopCounter = "flop";

void setFlops(benchmark::State& state, double flops) {
    // Averaged over threads, so a threaded run reports the flops of one analysis.
    state.counters[kFlopCounter] = benchmark::Counter(flops, benchmark::Counter::kAvgThreads);
}

void scalarReference(benchmark::State& state) {
    constexpr std::int64_t kPasses = 1 << 16;
    double seed = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seed = scalarMultiplyAdd(kPasses, seed) * 1e-3);
    }
    setFlops(state, kReferenceFlopsPerPass * kPasses);
}

void constructMatrix(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HostBeam beam = benchmarkBeamSpans(n);
    Matrix matrix;
    for (auto _ : state) {
        buildMatrix(beam, matrix);
        benchmark::ClobberMemory();
    }
    setFlops(state, matrixFlops(n));
}

void supportAnalysis(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    HostBeam beam = benchmarkBeam(static_cast<int>(state.range(1)));
    ROTULES_PLASTIQUES(beam.hingeMode, beam.hingeCoefficients.data());
    Matrix matrix;
    buildMatrix(beam, matrix);
    SupportOutput out;
    for (auto _ : state) {
        analyseSupports(beam, matrix, code, out);
        benchmark::ClobberMemory();
    }
    setFlops(state, supportFlops(beam, code));
}

void spanAnalysis(benchmark::State& state) {
    const int span = static_cast<int>(state.range(0));
    HostBeam beam = benchmarkBeam(0);
    ROTULES_PLASTIQUES(beam.hingeMode, beam.hingeCoefficients.data());
    Matrix matrix;
    buildMatrix(beam, matrix);
    WorkArrays run;
    SpanOutput out;
    for (auto _ : state) {
        analyseSpan(beam, matrix, span, kIntervals, run, out);
        benchmark::ClobberMemory();
    }
    setFlops(state, spanFlops(beam, span, kIntervals));
}

void everySpan(benchmark::State& state) {
    HostBeam beam = benchmarkBeam(0);
    ROTULES_PLASTIQUES(beam.hingeMode, beam.hingeCoefficients.data());
    Matrix matrix;
    buildMatrix(beam, matrix);
    WorkArrays run;
    std::vector<SpanOutput> out(kSpans);
    for (auto _ : state) {
        for (int s = 1; s <= kSpans; ++s) {
            analyseSpan(beam, matrix, s, kIntervals, run, out[static_cast<std::size_t>(s - 1)]);
        }
        benchmark::ClobberMemory();
    }
    double flops = 0.0;
    for (int s = 1; s <= kSpans; ++s) {
        flops += spanFlops(beam, s, kIntervals);
    }
    setFlops(state, flops);
}

void completeAnalysis(benchmark::State& state) {
    HostBeam beam = benchmarkBeam(static_cast<int>(state.range(0)));
    Analysis analysis;
    for (auto _ : state) {
        analyseBeam(beam, analysis, 0, 2);
        benchmark::ClobberMemory();
    }
    if (analysis.failedCalls != 0) {
        state.SkipWithError("an analysis call reported a fault");
    }
    setFlops(state, completeFlops(beam));
}

// The complete analysis through the C++ interface: the model (checks and matrix), codes 0, 1 and
// 2 and every span with 12 intervals. The model is const and shared by nothing, so threads run
// side by side; the rate is in beams per second of wall-clock time.
void cppCompleteAnalysis(benchmark::State& state) {
    const HostBeam host = benchmarkBeam(static_cast<int>(state.range(0)));
    const kelvo::Beam beam = cppBeam(host);
    kelvo::Hinges hinges;
    hinges.mode = static_cast<kelvo::HingeMode>(host.hingeMode);
    for (int j = 0; j <= host.spanCount; ++j) {
        hinges.coefficients.push_back(host.hingeCoefficients[static_cast<std::size_t>(j)]);
    }
    for (auto _ : state) {
        const kelvo::Model model(beam);
        for (int code = 0; code <= 2; ++code) {
            benchmark::DoNotOptimize(model.supports(code, hinges));
        }
        for (int s = 1; s <= model.spanCount(); ++s) {
            benchmark::DoNotOptimize(model.span(s, kIntervals, hinges));
        }
    }
    state.SetItemsProcessed(state.iterations());
    setFlops(state, completeFlops(host));
}

// The complete envelopes of the benchmark beam through the model and its engine: the checks, the
// factored band, and every support and span (12 intervals), on one thread. complete_analysis is
// the same beam through the C functions, in the same run.
kelvo::Hinges hingesOf(const HostBeam& host) {
    kelvo::Hinges hinges;
    hinges.mode = static_cast<kelvo::HingeMode>(host.hingeMode);
    if (host.hingeMode != 0) {
        for (int j = 0; j <= host.spanCount; ++j) {
            hinges.coefficients.push_back(host.hingeCoefficients[static_cast<std::size_t>(j)]);
        }
    }
    return hinges;
}

void modelEnvelopes(benchmark::State& state) {
    const HostBeam host = benchmarkBeam(static_cast<int>(state.range(0)));
    const kelvo::Beam beam = cppBeam(host);
    const kelvo::Hinges hinges = hingesOf(host);
    for (auto _ : state) {
        const kelvo::Model model(beam);
        benchmark::DoNotOptimize(model.envelopes(kIntervals, hinges));
    }
}

// The envelopes and the exact extremes of every span over its whole length, with one set of
// partial factors: what a report of the beam needs.
void modelResults(benchmark::State& state) {
    const HostBeam host = benchmarkBeam(static_cast<int>(state.range(0)));
    const kelvo::Beam beam = cppBeam(host);
    const kelvo::Hinges hinges = hingesOf(host);
    const std::vector<kelvo::LimitState> limitStates{{"ultimate", {1.35, 1.0, 1.5}}};
    for (auto _ : state) {
        const kelvo::Model model(beam);
        benchmark::DoNotOptimize(model.results(kIntervals, hinges, limitStates));
    }
}

// A long beam: spans of 5 to 8 m, each with a permanent uniform load, a variable force and a
// variable partial trapezoidal load (three loads per span), 12 intervals per span.
kelvo::Beam longBeam(int spans) {
    kelvo::Beam beam;
    for (int i = 0; i < spans; ++i) {
        beam.spans.push_back({5.0 + (i % 4), 2.1e8, 2e-4 * (1 + i % 3)});
    }
    beam.supports.assign(static_cast<std::size_t>(spans) + 1, 0.0);
    for (int j = 3; j < spans; j += 7) {
        beam.supports[static_cast<std::size_t>(j)] = 1e-5;
    }
    for (int i = 1; i <= spans; ++i) {
        const double L = 5.0 + ((i - 1) % 4);
        beam.loads.push_back(kelvo::Load::uniform(i, 12.0));
        beam.loads.push_back(kelvo::Load::point(i, 40.0, 0.37 * L, kelvo::Category::variable));
        beam.loads.push_back(
            kelvo::Load::linear(i, 5.0, 10.0, 0.2 * L, 0.5 * L, kelvo::Category::variable));
    }
    return beam;
}

constexpr const char* kPeakCounter = "peak_bytes";

void longBeamEnvelopes(benchmark::State& state) {
    const kelvo::Beam beam = longBeam(static_cast<int>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        resetPeak();
        const kelvo::Model model(beam);
        benchmark::DoNotOptimize(model.envelopes(kIntervals));
        peak = peakSinceReset();
    }
    state.counters[kPeakCounter] = static_cast<double>(peak);
}

void longBeamResults(benchmark::State& state) {
    const kelvo::Beam beam = longBeam(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const kelvo::Model model(beam);
        benchmark::DoNotOptimize(model.results(kIntervals));
    }
}

// The console report, with the achieved rate of every benchmark (flops of one iteration times
// the iterations, over the wall-clock time) and its ratio to the scalar reference; a summary
// table at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            keepTime(run);
            const auto found = run.counters.find(kFlopCounter);
            if (run.error_occurred || found == run.counters.end() ||
                run.real_accumulated_time <= 0.0 || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const double flops = found->second.value;
            const double perSecond =
                static_cast<double>(run.iterations) / run.real_accumulated_time;
            const double rate = flops * perSecond;
            const std::string name = run.run_name.str();
            if (name.rfind("ScalarReference", 0) == 0 && rate > referenceRate_) {
                referenceRate_ = rate;
            }
            run.counters["GFLOPS"] = rate * 1e-9;
            if (referenceRate_ > 0.0) {
                run.counters["vs_scalar"] = rate / referenceRate_;
            }
            // The summary keeps the fastest repetition of each benchmark: on a shared machine
            // the others only measure the neighbours.
            const Row row{name,
                          1e9 / perSecond,
                          flops,
                          rate,
                          referenceRate_ > 0.0 ? rate / referenceRate_ : 0.0,
                          perSecond};
            bool seen = false;
            for (Row& kept : rows_) {
                if (kept.name == name) {
                    seen = true;
                    if (row.nanoseconds < kept.nanoseconds) {
                        kept = row;
                    }
                }
            }
            if (!seen) {
                rows_.push_back(row);
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printModelFigures();
        std::printf("\nfastest repetition of each benchmark:\n%-56s %12s %10s %8s %9s %12s\n",
                    "benchmark", "time/iter", "flop", "GFLOP/s", "vs scalar", "per second");
        for (const Row& row : rows_) {
            std::printf("%-56s %9.3f us %10.0f %8.3f %9.3f %12.0f\n", row.name.c_str(),
                        row.nanoseconds * 1e-3, row.flops, row.rate * 1e-9, row.ratio,
                        row.perSecond);
        }
        if (referenceRate_ > 0.0) {
            std::printf("scalar reference: %.3f GFLOP/s (independent multiplies and adds)\n",
                        referenceRate_ * 1e-9);
        }
    }

private:
    // The fastest time of every run, and the peak memory of the long beams.
    void keepTime(const Run& run) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) {
            return;
        }
        const std::string name = run.run_name.str();
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        auto found = fastest_.find(name);
        if (found == fastest_.end() || seconds < found->second) {
            fastest_[name] = seconds;
        }
        const auto peak = run.counters.find(kPeakCounter);
        if (peak != run.counters.end()) {
            peaks_[name] = peak->second.value;
        }
    }

    // The model against the C functions on the benchmark beam, and the growth of time and
    // memory with the number of spans (least-squares slopes of the logarithms).
    void printModelFigures() const {
        for (const char* hinge : {"0", "-2"}) {
            const auto c = fastest_.find(std::string("complete_analysis/hinge:") + hinge);
            const auto model = fastest_.find(std::string("model_envelopes/hinge:") + hinge);
            if (c != fastest_.end() && model != fastest_.end()) {
                std::printf(
                    "hinge %s: the model's envelopes %.1f us, the C functions %.1f us: "
                    "%.1fx faster\n",
                    hinge, model->second * 1e6, c->second * 1e6, c->second / model->second);
            }
            const auto results = fastest_.find(std::string("model_results/hinge:") + hinge);
            if (results != fastest_.end() && model != fastest_.end()) {
                std::printf(
                    "hinge %s: the model's results (envelopes and extremes) %.1f us: %.1fx "
                    "the envelopes\n",
                    hinge, results->second * 1e6, results->second / model->second);
            }
        }
        std::vector<double> logSpans, logTime, logPeak;
        for (const int spans : {100, 1000, 10000}) {
            // Run names carry the fixed iteration count after the argument.
            const std::string name =
                "model_long_beam/spans:" + std::to_string(spans) + "/iterations:3";
            const auto t = fastest_.find(name);
            const auto p = peaks_.find(name);
            if (t == fastest_.end() || p == peaks_.end()) {
                continue;
            }
            std::printf("%5d spans, %5d loads: %9.2f ms, peak %8.2f MiB\n", spans, 3 * spans,
                        t->second * 1e3, p->second / 1048576.0);
            const auto r = fastest_.find("model_long_beam_results/spans:" + std::to_string(spans) +
                                         "/iterations:3");
            if (r != fastest_.end()) {
                std::printf(
                    "%5d spans: results (envelopes and extremes) %9.2f ms, %.1fx the "
                    "envelopes\n",
                    spans, r->second * 1e3, r->second / t->second);
            }
            logSpans.push_back(std::log(spans));
            logTime.push_back(std::log(t->second));
            logPeak.push_back(std::log(p->second));
        }
        if (logSpans.size() >= 2) {
            std::printf("growth exponents: time %.2f, peak memory %.2f\n", slope(logSpans, logTime),
                        slope(logSpans, logPeak));
        }
    }

    static double slope(const std::vector<double>& x, const std::vector<double>& y) {
        const auto count = static_cast<double>(x.size());
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            sx += x[i];
            sy += y[i];
            sxx += x[i] * x[i];
            sxy += x[i] * y[i];
        }
        return (count * sxy - sx * sy) / (count * sxx - sx * sx);
    }

    std::map<std::string, double> fastest_;
    std::map<std::string, double> peaks_;

    struct Row {
        std::string name;
        double nanoseconds;
        double flops;
        double rate;
        double ratio;
        double perSecond;
    };
    double referenceRate_ = 0.0;
    std::vector<Row> rows_;
};

void registerBenchmarks() {
    // The reference first, so every analysis after it can be compared with it.
    // Seven short repetitions, of which the fastest counts: the ratios of the whole run rest on
    // this one figure, so a neighbour's burst must not lower it.
    benchmark::RegisterBenchmark("ScalarReference", scalarReference)->Repetitions(7)->MinTime(0.1);
    auto* matrix = benchmark::RegisterBenchmark("CONSTRUIT_MATRICE", constructMatrix);
    for (const int n : {1, 2, 5, 10}) {
        matrix->Arg(n);
    }
    matrix->ArgName("n");
    auto* supports = benchmark::RegisterBenchmark("CALCULS_APPUIS", supportAnalysis);
    supports->ArgNames({"code", "hinge"});
    for (const int mode : {0, -2}) {
        for (const int code : {0, 1, 2}) {
            supports->Args({code, mode});
        }
    }
    benchmark::RegisterBenchmark("CALCULS_TRAVEES", spanAnalysis)
        ->DenseRange(1, kSpans)
        ->ArgName("span");
    benchmark::RegisterBenchmark("CALCULS_TRAVEES_every_span", everySpan);
    benchmark::RegisterBenchmark("complete_analysis", completeAnalysis)
        ->Arg(0)
        ->Arg(-2)
        ->ArgName("hinge");
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    benchmark::RegisterBenchmark("cpp_complete_analysis", cppCompleteAnalysis)
        ->Arg(0)
        ->Arg(-2)
        ->ArgName("hinge")
        ->Threads(1)
        ->Threads(cores > 1 ? cores : 1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("model_envelopes", modelEnvelopes)
        ->Arg(0)
        ->Arg(-2)
        ->ArgName("hinge");
    benchmark::RegisterBenchmark("model_results", modelResults)->Arg(0)->Arg(-2)->ArgName("hinge");
    using Run = void (*)(benchmark::State&);
    for (const auto& [name, run] :
         {std::pair<const char*, Run>{"model_long_beam", longBeamEnvelopes},
          std::pair<const char*, Run>{"model_long_beam_results", longBeamResults}}) {
        benchmark::RegisterBenchmark(name, run)
            ->Arg(100)
            ->Arg(1000)
            ->Arg(10000)
            ->ArgName("spans")
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
}

int verify() {
    const VerifyResult result = verifyOutputs(kVerifyBeams);
    const bool same = result.hash == kRecordedHash && result.failedCalls == 0;
    std::printf(
        "bit-for-bit check: %d analyses of %d seeded beams, hash %016llx, recorded %016llx: %s\n",
        result.analyses, kVerifyBeams, static_cast<unsigned long long>(result.hash),
        static_cast<unsigned long long>(kRecordedHash), same ? "identical" : "DIFFERENT");
    if (result.failedCalls != 0) {
        std::printf("%d calls reported a fault\n", result.failedCalls);
    }
    return same ? 0 : 1;
}

int profile(int count) {
    HostBeam beam = benchmarkBeam(-2);
    Analysis analysis;
    for (int i = 0; i < count; ++i) {
        analyseBeam(beam, analysis, 0, 2);
    }
    return analysis.failedCalls == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kelvo::bench

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--verify") == 0) {
        return kelvo::bench::verify();
    }
    if (argc >= 3 && std::strcmp(argv[1], "--profile") == 0) {
        return kelvo::bench::profile(std::atoi(argv[2]));
    }
    if (kelvo::bench::verify() != 0) {
        std::printf("the analyses no longer give the recorded results; not benchmarking\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    kelvo::bench::registerBenchmarks();
    kelvo::bench::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
