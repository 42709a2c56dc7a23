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
#include <map>
#include <memory>
#include <string>
#include <utility>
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

// The benchmark beam with its loads in five actions (two permanent, three variable; a group's
// loads in one action) and ten combinations of them: the leading-rule and fixed-factor forms of
// the design codes, against cpp_model_results with one set of partial factors.
void cppModelResultsOfCombinations(benchmark::State& state) {
    const beamfile::BeamFile file = benchmarkFile();
    Beam beam = file.beam;
    beam.actions = {{"self", Category::permanent, 1.0, 1.0, 1.0},
                    {"finishes", Category::permanent, 1.0, 1.0, 1.0},
                    {"imposed", Category::variable, 0.7, 0.5, 0.3},
                    {"snow", Category::variable, 0.5, 0.2, 0.0},
                    {"wind", Category::variable, 0.6, 0.2, 0.0}};
    std::size_t next = 0;
    std::map<std::string, std::string> groupAction;
    for (Load& load : beam.loads) {
        const bool permanent = load.category == Category::permanent;
        std::string action = permanent ? (next % 2 == 0 ? "self" : "finishes")
                                       : (next % 3 == 0   ? "imposed"
                                          : next % 3 == 1 ? "snow"
                                                          : "wind");
        ++next;
        if (!load.group.empty()) {
            action = groupAction.emplace(load.group, action).first->second;
        }
        load.action = action;
    }
    auto leading = [](const char* name, double gSup, double lead, Psi leadPsi, double accompany,
                      Psi accompanyPsi) {
        Combination c;
        c.name = name;
        c.permanent = {gSup, 1.0};
        c.leadingRule = true;
        c.leading = {lead, leadPsi};
        c.accompanying = {accompany, accompanyPsi};
        return c;
    };
    auto fixed = [](const char* name, double d, std::vector<std::pair<std::string, double>> f) {
        Combination c;
        c.name = name;
        c.permanent = {d, d};
        c.factors = std::move(f);
        return c;
    };
    const std::vector<Combination> combinations = {
        leading("6.10", 1.35, 1.5, Psi::none, 1.5, Psi::psi0),
        leading("6.10a", 1.35, 1.5, Psi::psi0, 1.5, Psi::psi0),
        leading("6.10b", 1.15, 1.5, Psi::none, 1.5, Psi::psi0),
        leading("characteristic", 1.0, 1.0, Psi::none, 1.0, Psi::psi0),
        leading("frequent", 1.0, 1.0, Psi::psi1, 1.0, Psi::psi2),
        leading("quasi-permanent", 1.0, 1.0, Psi::psi2, 1.0, Psi::psi2),
        fixed("1.4D", 1.4, {}),
        fixed("1.2D + 1.6L + 0.5S", 1.2, {{"imposed", 1.6}, {"snow", 0.5}}),
        fixed("1.2D + 1.6S + L", 1.2, {{"imposed", 1.0}, {"snow", 1.6}}),
        fixed("1.2D + W + L + 0.5S", 1.2, {{"imposed", 1.0}, {"snow", 0.5}, {"wind", 1.0}})};
    std::vector<LimitState> limitStates;
    for (std::size_t k = 0; k < combinations.size(); ++k) {
        PartialFactors factors;
        factors.combination = std::make_shared<const CombinationFactors>(
            combinationFactors(beam, combinations[k], "combinations[" + std::to_string(k) + "]"));
        limitStates.push_back({combinations[k].name, factors});
    }
    for (auto _ : state) {
        const Model model(beam);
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
    benchmark::RegisterBenchmark("cpp_model_results_5_actions_10_combinations",
                                 kelvo::bench::cppModelResultsOfCombinations);
    benchmark::RegisterBenchmark("c_interface_envelopes", kelvo::bench::cInterfaceEnvelopes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
