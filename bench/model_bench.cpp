// Benchmarks of the model on the benchmark beam (10 spans, 50 loads, 12 intervals): the C++
// model's envelopes, its results (the envelopes and the extremes of every span over its whole
// length, the work of kelvo_analyse), and the same through the model's C interface from the text
// of a beam file to every value read into arrays, the path of every host that is not C++ (Python
// included).
//
//   kelvo_model_bench [benchmark flags]   both benchmarks
//   kelvo_model_bench --write-beam FILE   writes the benchmark beam as a beam file and stops
//                                         (bench/python_bench.py times kelvo.analyse on it)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "bench_beams.h"
#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"

namespace kelvo::bench {
namespace {

beamfile::BeamFile benchmarkFile() {
    beamfile::BeamFile file;
    file.title = "benchmark beam";
    file.beam = cppBeam(benchmarkBeam(0));
    file.sections = kIntervals;
    file.factors.push_back({"ultimate", {1.35, 1.0, 1.5}});
    return file;
}

void cppModelEnvelopes(benchmark::State& state) {
    const beamfile::BeamFile file = benchmarkFile();
    for (auto _ : state) {
        const Model model(file.beam);
        benchmark::DoNotOptimize(model.envelopes(file.sections, file.hinges));
    }
}

void cppModelResults(benchmark::State& state) {
    const beamfile::BeamFile file = benchmarkFile();
    const std::vector<LimitState> limitStates = {{file.factors[0].name, file.factors[0].factors}};
    for (auto _ : state) {
        const Model model(file.beam);
        benchmark::DoNotOptimize(model.results(file.sections, file.hinges, limitStates));
    }
}

// From the text to every value that kelvo.analyse reads: five bounds and the factored pair of
// each quantity at every section and support, and the extremes of every span.
void cInterfaceEnvelopes(benchmark::State& state) {
    const std::string text = beamfile::beamFileText(benchmarkFile());
    std::vector<double> values(static_cast<std::size_t>(kSpans * (kIntervals + 1)));
    const int count = static_cast<int>(values.size());
    for (auto _ : state) {
        KelvoModel* model = kelvo_model_create(text.data(), static_cast<int>(text.size()), "b");
        kelvo_analyse(model);
        for (int q = KELVO_ABSCISSA; q <= KELVO_DEFLECTION; ++q) {
            for (int b = KELVO_PERMANENT; b <= KELVO_FACTORED_UPPER; ++b) {
                kelvo_section_values(model, q, b, 0, KELVO_ALL, values.data(), count);
            }
        }
        for (int q = KELVO_POSITION; q <= KELVO_SETTLEMENT; ++q) {
            for (int b = KELVO_PERMANENT; b <= KELVO_FACTORED_UPPER; ++b) {
                kelvo_support_values(model, q, b, 0, KELVO_ALL, values.data(), count);
            }
        }
        for (const int q : {KELVO_MOMENT, KELVO_SHEAR, KELVO_DEFLECTION}) {
            for (const int b : {KELVO_PERMANENT, KELVO_LOWER, KELVO_UPPER, KELVO_FACTORED_LOWER,
                                KELVO_FACTORED_UPPER}) {
                kelvo_span_extremes(model, q, b, 0, KELVO_ALL, values.data(), count);
            }
        }
        benchmark::DoNotOptimize(values.data());
        kelvo_model_free(model);
    }
}

}  // namespace
}  // namespace kelvo::bench

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--write-beam") == 0) {
        const std::string text = kelvo::beamfile::beamFileText(kelvo::bench::benchmarkFile());
        std::FILE* out = std::fopen(argv[2], "wb");
        const bool written = out != nullptr &&
                             std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                             std::fclose(out) == 0;
        return written ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RegisterBenchmark("cpp_model_envelopes", kelvo::bench::cppModelEnvelopes);
    benchmark::RegisterBenchmark("cpp_model_results", kelvo::bench::cppModelResults);
    benchmark::RegisterBenchmark("c_interface_envelopes", kelvo::bench::cInterfaceEnvelopes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
