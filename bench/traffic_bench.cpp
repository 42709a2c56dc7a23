// Moving loads: the traffic envelope of a ten-span viaduct under the design truck with its lane
// load, against the same traverse done as one full static analysis per vehicle position.
//
//   traffic_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kelvo/kelvo.hpp"

namespace {

constexpr int kSections = 100;
constexpr double kStep = 0.1;

// Ten spans of 20 to 40 m, a prestressed box girder's stiffness.
kelvo::Beam viaduct() {
    kelvo::Beam beam;
    for (double L : {20.0, 25.0, 30.0, 35.0, 40.0, 40.0, 35.0, 30.0, 25.0, 20.0}) {
        beam.spans.push_back({L, 3.5e7, 2.5});
    }
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 180.0)};
    return beam;
}

kelvo::Vehicle designTruck() {
    return {"design truck",
            {35.0, 145.0, 145.0},
            {kelvo::AxleSpacing::fixed(4.3), kelvo::AxleSpacing::range(4.3, 9.0, kStep)}};
}

kelvo::Traffic truckWithLane() {
    kelvo::Traffic traffic;
    traffic.models = {{"design truck with its lane load", designTruck(), 9.3}};
    return traffic;
}

void trafficEnvelope(benchmark::State& state) {
    kelvo::Beam beam = viaduct();
    beam.traffic = truckWithLane();
    const kelvo::Model model(beam);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.trafficEnvelopes(kSections));
    }
}

// The vehicle positions of a stepped traverse: every step from where the last axle enters to
// where it leaves, and every position where an axle stands on a support or a section, for each
// rear spacing and both directions.
double steppedPositions() {
    const kelvo::Beam beam = viaduct();
    double total = 0.0;
    double breaks = 1.0;
    for (const kelvo::Span& span : beam.spans) {
        total += span.length;
        breaks += kSections;  // sections 1..N of each span (section 0 is the previous support)
    }
    double positions = 0.0;
    for (double rear = 4.3; rear <= 9.0 + 1e-9; rear += kStep) {
        const double length = 4.3 + rear;
        positions += std::floor((total + 2.0 * length) / kStep) + 1.0 + 3.0 * breaks;
    }
    return 2.0 * positions;
}

// One full static analysis with the truck at one position (its axles as forces, those beyond the
// beam left out), the envelopes of every value at every section kept as a traverse would.
void staticAnalysisPerPosition(benchmark::State& state) {
    const kelvo::Beam base = viaduct();
    std::vector<double> supports{0.0};
    for (const kelvo::Span& span : base.spans) {
        supports.push_back(supports.back() + span.length);
    }
    const std::vector<double> axles{35.0, 145.0, 145.0};
    double position = 13.0;
    double worst = 0.0;
    for (auto _ : state) {
        kelvo::Beam beam = base;
        const std::vector<double> offsets{0.0, 4.3, 8.6};
        for (std::size_t i = 0; i < axles.size(); ++i) {
            const double p = position - offsets[i];
            if (p < 0.0 || p > supports.back()) {
                continue;
            }
            const auto after = std::upper_bound(supports.begin() + 1, supports.end() - 1, p);
            const int s = static_cast<int>(after - supports.begin());
            beam.loads.push_back(kelvo::Load::point(s, axles[i], p - supports[s - 1]));
        }
        const kelvo::Model model(beam);
        const kelvo::Envelopes e = model.envelopes(kSections);
        for (const kelvo::SpanEnvelope& span : e.spans) {
            for (const kelvo::SectionEnvelope& section : span.sections) {
                worst = std::max(worst, section.momentRight.permanent);
            }
        }
        position += kStep;
        if (position > supports.back()) {
            position = 0.0;
        }
    }
    benchmark::DoNotOptimize(worst);
    state.counters["positions"] = steppedPositions();
}

BENCHMARK(trafficEnvelope)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);
BENCHMARK(staticAnalysisPerPosition)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
