// The bounds of both analyses contain the result of every load set they stand for (the
// permanent loads alone, and with any one variable load), against the independent solver on
// random beams: the lower and upper bounds of the support analysis (codes 0 and 2), and rows
// 1 + 0 and 1 + 2 of the span analysis' sign tables at every section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/host_beam.h"
#include "analysis/single_load_cases.h"
#include "analysis/solver_bridge.h"

namespace {

using hostbeam::cell;
using hostbeam::Guarded;
using hostbeam::HostBeam;
using hostbeam::LoadTable;
using hostbeam::SpanOut;
using hostbeam::SupportOut;
namespace ts = kelvo::testsupport;

// Relative to the size of each quantity: the solver and the library sum in other orders.
constexpr double kSlack = 1e-9;
constexpr int kIntervals = 12;

// One quantity of an analysis: its bounds at a list of places, and the solver's values there
// for one load set.
struct Bounded {
    std::string what;
    std::vector<double> lower, upper;
    std::function<std::vector<double>(const ts::Solution&)> value;
};

struct BoundsCase {
    const char* name;
    std::vector<Bounded> (*bounds)(const ts::Beam& beam, HostBeam& host, LoadTable& loads);
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<double> from(const std::vector<double>& values, std::size_t first) {
    return {values.begin() + static_cast<std::ptrdiff_t>(first), values.end()};
}

// Support results 0..n (rotations of spans 1..n) for the codes 0 and 2.
std::vector<Bounded> supportBounds(const ts::Beam& /*beam*/, HostBeam& host, LoadTable& loads) {
    SupportOut lower(host.slots());
    SupportOut upper(host.slots());
    EXPECT_EQ(hostbeam::supports(host, loads, 0, lower), 0);
    EXPECT_EQ(hostbeam::supports(host, loads, 2, upper), 0);
    auto quantity = [](const char* what, const Guarded& lo, const Guarded& hi,
                       std::vector<double> ts::Solution::*field, std::size_t first) {
        return Bounded{what, from(lo.values(), first), from(hi.values(), first),
                       [field, first](const ts::Solution& sol) { return from(sol.*field, first); }};
    };
    return {
        quantity("reaction", lower.reaction, upper.reaction, &ts::Solution::supportReaction, 0),
        quantity("moment", lower.moment, upper.moment, &ts::Solution::supportMoment, 0),
        quantity("settlement", lower.settlement, upper.settlement, &ts::Solution::settlement, 0),
        quantity("leftRotation", lower.leftRotation, upper.leftRotation,
                 &ts::Solution::leftRotation, 1),
        quantity("rightRotation", lower.rightRotation, upper.rightRotation,
                 &ts::Solution::rightRotation, 1)};
}

// The sign tables of every span at 12 intervals: moment and shear just left and just right of
// each section, deflection at each section, the reactions of the span's two supports.
std::vector<Bounded> spanBounds(const ts::Beam& beam, HostBeam& host, LoadTable& loads) {
    std::vector<Bounded> all;
    for (int s = 1; s <= host.n; ++s) {
        SpanOut out(host.slots());
        EXPECT_EQ(hostbeam::spanTables(host, loads, kIntervals, s, out), 0);
        const double L = beam.spanLength[static_cast<std::size_t>(s) - 1];
        std::vector<double> x;
        for (int i = 0; i <= kIntervals; ++i) {
            x.push_back(i == kIntervals ? L : i * L / kIntervals);
        }
        auto quantity = [&](const std::string& what, const Guarded& table, std::size_t columns,
                            std::function<std::vector<double>(const ts::Solution&)> value) {
            Bounded b{what + " of span " + std::to_string(s), {}, {}, std::move(value)};
            for (std::size_t c = 0; c < columns; ++c) {
                b.lower.push_back(cell(table, 1, c) + cell(table, 0, c));
                b.upper.push_back(cell(table, 1, c) + cell(table, 2, c));
            }
            return b;
        };
        auto sided = [s, x](double (ts::Solution::*along)(int, double, int) const) {
            return [s, x, along](const ts::Solution& sol) {
                std::vector<double> v;
                for (double at : x) {
                    v.push_back((sol.*along)(s, at, -1));
                    v.push_back((sol.*along)(s, at, +1));
                }
                return v;
            };
        };
        all.push_back(quantity("moment", out.moment, 2 * x.size(), sided(&ts::Solution::moment)));
        all.push_back(quantity("shear", out.shear, 2 * x.size(), sided(&ts::Solution::shear)));
        all.push_back(
            quantity("deflection", out.deflection, x.size(), [s, x](const ts::Solution& sol) {
                std::vector<double> v;
                for (double at : x) {
                    v.push_back(sol.deflection(s, at));
                }
                return v;
            }));
        all.push_back(quantity("reaction", out.reaction, 2, [s](const ts::Solution& sol) {
            return std::vector<double>{sol.supportReaction[static_cast<std::size_t>(s) - 1],
                                       sol.supportReaction[static_cast<std::size_t>(s)]};
        }));
    }
    return all;
}

class BoundsBracket : public ::testing::TestWithParam<BoundsCase> {
protected:
    void SetUp() override {
        hostbeam::setHinge(0);
    }
    void TearDown() override {
        hostbeam::setHinge(0);
    }
};

TEST_P(BoundsBracket, EverySingleVariableLoadWithThePermanentLoads) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
        const hostbeam::SingleLoadCases cases = hostbeam::singleLoadCases(rng, 2 + trial % 3);
        HostBeam host = hostbeam::hostOf(cases.beam);
        ASSERT_EQ(host.status, 0);
        LoadTable loads(cases.rows);
        const std::vector<Bounded> bounds = GetParam().bounds(cases.beam, host, loads);
        const std::vector<std::vector<ts::Load>> sets = cases.sets();
        for (std::size_t k = 0; k < sets.size(); ++k) {
            const ts::Solution sol = ts::solve(cases.beam, sets[k]);
            for (const Bounded& b : bounds) {
                const std::vector<double> v = b.value(sol);
                ASSERT_EQ(v.size(), b.lower.size()) << b.what;
                const double slack =
                    kSlack * std::max(hostbeam::sizeOf(b.lower, 1e-12), hostbeam::sizeOf(b.upper));
                for (std::size_t i = 0; i < v.size(); ++i) {
                    EXPECT_LE(b.lower[i], v[i] + slack)
                        << b.what << " at " << i << ", trial " << trial << ", load set " << k;
                    EXPECT_GE(b.upper[i], v[i] - slack)
                        << b.what << " at " << i << ", trial " << trial << ", load set " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Analyses,
                         BoundsBracket,
                         ::testing::Values(BoundsCase{"SupportBounds", supportBounds},
                                           BoundsCase{"SpanSignTables", spanBounds}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
