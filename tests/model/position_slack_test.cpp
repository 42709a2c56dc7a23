// The tolerance of the beam checks for a load that reaches the end of its span: a position, or
// the end of a linear load, may lie beyond the span by one part in 10^12 of its length (so that
// a load from 0.1 over 0.2 lies on a span of 0.3), and no further. Each case puts the load just
// inside that tolerance, where it must be accepted, and just outside it, where it must be
// refused naming the field; so the tolerance cannot be widened or narrowed by a few per cent
// without a failure.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kelvo/kelvo.hpp"

namespace {

using kelvo::Beam;
using kelvo::InputError;
using kelvo::Load;
using kelvo::Model;

// How far beyond the span end the load reaches, relative to the span length: one per cent
// inside the tolerance of 1e-12 and one per cent outside it.
constexpr double kJustInside = 0.99e-12;
constexpr double kJustOutside = 1.01e-12;

struct EdgeCase {
    const char* name;
    // The field a refusal names.
    const char* item;
    // A load on span 2 that reaches `reach` on a span of length `length`.
    Load (*load)(double length, double reach);
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

const EdgeCase kCases[] = {
    {"PointPosition", "loads[0].position",
     [](double, double reach) { return Load::point(2, 10.0, reach); }},
    {"CouplePosition", "loads[0].position",
     [](double, double reach) { return Load::couple(2, -4.0, reach); }},
    {"LinearStart", "loads[0].position",
     [](double, double reach) { return Load::linear(2, 3.0, 1.0, reach, 0.0); }},
    {"LinearEnd", "loads[0].length",
     [](double length, double reach) {
         const double start = 0.25 * length;
         return Load::linear(2, 3.0, 1.0, start, reach - start);
     }},
};

// Two spans, the loaded one the shorter, so that the slack is measured against the length of
// the span that carries the load.
Beam beamWith(double length, const Load& load) {
    Beam beam;
    beam.spans = {{3.0 * length, 2.1e8, 8e-5}, {length, 2.1e8, 8e-5}};
    beam.loads = {load};
    return beam;
}

class SpanEnd : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SpanEnd, JustInsideTheToleranceIsAcceptedJustOutsideRefused) {
    const EdgeCase& c = GetParam();
    for (double length : {0.3, 6.0, 4096.0, 12345.678}) {
        const Load inside = c.load(length, length * (1.0 + kJustInside));
        EXPECT_NO_THROW(Model{beamWith(length, inside)}) << "span of " << length;

        const Load outside = c.load(length, length * (1.0 + kJustOutside));
        try {
            Model model(beamWith(length, outside));
            ADD_FAILURE() << "accepted a load reaching " << outside.position + outside.length
                          << " on a span of " << length;
        } catch (const InputError& error) {
            EXPECT_EQ(error.item(), c.item) << "span of " << length << ": " << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpanEnd, ::testing::ValuesIn(kCases), [](const auto& p) {
    return std::string(p.param.name);
});

}  // namespace
