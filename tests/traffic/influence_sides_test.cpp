// Both sides of an influence line. A shear's line jumps by exactly -1 at its own section (the
// limit as the force comes from the left minus the limit as it comes from the right) and nowhere
// else, a moment's line kinks there (its slope drops by 1), a reaction's line is continuous. The
// limits at the section are checked against the line a tiny relative distance away, against the
// vertical equilibrium of the part of the beam left of the section, against the tests'
// stiffness-method solver, and on the same beam in metres and in millimetres, where the listing
// holds the section's own abscissa, never a point some fixed distance beside it.
#include "model/traffic/influence_sides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "support/beam_solver.h"
#include "traffic/solver_response.h"

namespace {

using kelvo::InfluencePoint;
using kelvo::InfluenceSide;
using kelvo::Model;
using kelvo::Quantity;
using kelvo::ValueAt;

constexpr double kSpans[] = {30.0, 40.0, 30.0};

// Three spans on elastic supports, the left end clamped and the right one pinned, in metres and
// kilonewtons (unit 1) or in millimetres and newtons (unit 1000: lengths times 1000, EI times
// 1e9, support flexibilities the same numbers). Its shear and reaction lines are then the same
// numbers in both, its moment lines 1000 times larger.
kelvo::Beam bridge(double unit) {
    kelvo::Beam beam;
    for (double length : kSpans) {
        beam.spans.push_back({length * unit, 3.5e7, 3.2 * unit * unit * unit});
    }
    beam.supports = {0.0, 2e-7, 4e-7, 0.0};
    beam.ends = {kelvo::kFixedEnd, kelvo::kPinnedEnd};
    return beam;
}

// Global abscissa of support j of the bridge in the given unit.
double supportAt(int j, double unit) {
    double p = 0.0;
    for (int s = 0; s < j; ++s) {
        p += kSpans[s] * unit;
    }
    return p;
}

const double kTotal = 100.0;  // the bridge's length in metres

struct SectionCase {
    const char* name;
    Quantity quantity;
    int span;
    double fraction;  // of the span's length
};

void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.name;
}

// A grid of positions every metre (in the bridge's unit), which holds no section of the cases
// but those at supports and at whole metres.
std::vector<double> grid(double unit) {
    std::vector<double> p;
    for (int i = 0; i <= 100; ++i) {
        p.push_back(i * unit);
    }
    return p;
}

// The two points of the listing at the section; fails when there are not exactly two, left first,
// both at the section's own abscissa.
std::vector<InfluencePoint> limitsIn(const std::vector<InfluencePoint>& listing, double at) {
    std::vector<InfluencePoint> limits;
    for (const InfluencePoint& point : listing) {
        if (point.side != InfluenceSide::at) {
            limits.push_back(point);
        }
    }
    EXPECT_EQ(limits.size(), 2u);
    if (limits.size() != 2) {
        return {{at, 0.0, InfluenceSide::left}, {at, 0.0, InfluenceSide::right}};
    }
    EXPECT_EQ(limits[0].side, InfluenceSide::left);
    EXPECT_EQ(limits[1].side, InfluenceSide::right);
    EXPECT_EQ(limits[0].position, at);
    EXPECT_EQ(limits[1].position, at);
    return limits;
}

class ShearAtItsSection : public ::testing::TestWithParam<SectionCase> {};

// The jump is -1 inside the beam (at its ends the limit from outside is the one from inside),
// and the limits are those of vertical equilibrium of the part left of the section: the
// reactions of the supports left of it (those of the span's left support and before; a section
// at x = 0 has its support on its left), less the force when it stands on that part.
TEST_P(ShearAtItsSection, JumpsByMinusOneWithTheEquilibriumOfThePartLeftOfIt) {
    const SectionCase& c = GetParam();
    for (double unit : {1.0, 1000.0}) {
        const Model model(bridge(unit));
        const double L = kSpans[c.span - 1] * unit;
        const ValueAt value = ValueAt::section(c.quantity, c.span, c.fraction * L);
        const double at =
            c.fraction == 1.0 ? supportAt(c.span, unit) : supportAt(c.span - 1, unit) + value.x;
        const std::vector<InfluencePoint> listing = model.influenceListing(value, grid(unit));
        const std::vector<InfluencePoint> limits = limitsIn(listing, at);
        const double left = limits[0].value;
        const double right = limits[1].value;

        std::vector<ValueAt> reactions;
        for (int j = 0; j < c.span; ++j) {
            reactions.push_back(ValueAt::support(Quantity::reaction, j));
        }
        double leftOfSection = 0.0;
        for (const std::vector<double>& r : model.influenceLines(reactions, {at})) {
            leftOfSection += r[0];
        }
        const double total = kTotal * unit;
        const double expectedLeft = at == 0.0 ? leftOfSection : leftOfSection - 1.0;
        const double expectedRight = at == total ? leftOfSection - 1.0 : leftOfSection;
        EXPECT_NEAR(left, expectedLeft, 1e-12) << "unit " << unit;
        EXPECT_NEAR(right, expectedRight, 1e-12) << "unit " << unit;
        if (at > 0.0 && at < total) {
            EXPECT_NEAR(left - right, -1.0, 1e-12) << "unit " << unit;
        }

        // The force a tiny relative distance beside the section, on the beam: the shear line's
        // slope is of the order of 1 / L, so it moves the value by a few times the distance's
        // part of the beam's length. 1e-7 of the beam is 0.01 mm in metres.
        for (double part : {1e-7, 1e-10}) {
            const double d = part * total;
            const std::vector<double> near = model.influenceLines({value}, {at - d, at + d})[0];
            if (at - d >= 0.0) {
                EXPECT_NEAR(near[0], left, 10.0 * part + 1e-12) << "unit " << unit << ", " << part;
            }
            if (at + d <= total) {
                EXPECT_NEAR(near[1], right, 10.0 * part + 1e-12) << "unit " << unit << ", " << part;
            }
        }
        // Asked for one side at a time, the section gives the same limits, and a force standing
        // on it one of them.
        const std::vector<double> one{at};
        EXPECT_EQ(model.influenceLines({value}, one, InfluenceSide::left)[0][0], left);
        EXPECT_EQ(model.influenceLines({value}, one, InfluenceSide::right)[0][0], right);
        const double standing = model.influenceLines({value}, one, InfluenceSide::at)[0][0];
        EXPECT_LE(std::min(std::fabs(standing - left), std::fabs(standing - right)), 1e-12);
    }
}

const SectionCase kShearCases[] = {
    {"LeftInsideSpan2", Quantity::shearLeft, 2, 0.125},
    {"RightInsideSpan2", Quantity::shearRight, 2, 0.125},
    {"LeftAtSupport1FromSpan2", Quantity::shearLeft, 2, 0.0},
    {"RightAtSupport1FromSpan1", Quantity::shearRight, 1, 1.0},
    {"LeftANanometreFromSupport2", Quantity::shearLeft, 3, 1e-9 / 30.0},
    {"RightNearTheRightEnd", Quantity::shearRight, 3, 1.0 - 1e-6},
    {"LeftAtTheLeftEnd", Quantity::shearLeft, 1, 0.0},
    {"RightAtTheRightEnd", Quantity::shearRight, 3, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Sections,
                         ShearAtItsSection,
                         ::testing::ValuesIn(kShearCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The same beam in millimetres lists its positions 1000 times those in metres, exactly, the
// section among them twice, with the same shear values.
TEST(InfluenceListing, KeepsItsPositionsExactWhateverTheUnits) {
    const ValueAt metres = ValueAt::section(Quantity::shearLeft, 2, 5.0);
    const ValueAt millimetres = ValueAt::section(Quantity::shearLeft, 2, 5000.0);
    const std::vector<InfluencePoint> m = Model(bridge(1.0)).influenceListing(metres, grid(1.0));
    const std::vector<InfluencePoint> mm =
        Model(bridge(1000.0)).influenceListing(millimetres, grid(1000.0));
    ASSERT_EQ(m.size(), 102u);  // 101 metres, 35 m twice
    ASSERT_EQ(mm.size(), m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(mm[i].position, 1000.0 * m[i].position) << i;
        EXPECT_EQ(mm[i].side, m[i].side) << i;
        EXPECT_NEAR(mm[i].value, m[i].value, 1e-12) << "at " << m[i].position;
    }
    EXPECT_EQ(m[35].position, 35.0);
    EXPECT_EQ(m[36].position, 35.0);
    EXPECT_EQ(m[37].position, 36.0);
}

// A moment's line has no jump at its section but a kink: its slope as the force crosses the
// section drops by exactly 1 (just left of a section the moment under a force at p changes as
// the reactions on its left times the lever arm, less the force's own lever arm).
TEST(InfluenceListing, MomentKinksAtItsSection) {
    for (double unit : {1.0, 1000.0}) {
        const Model model(bridge(unit));
        for (const ValueAt& value : {ValueAt::section(Quantity::momentRight, 2, 5.0 * unit),
                                     ValueAt::section(Quantity::momentLeft, 2, 0.0)}) {
            const double at = supportAt(1, unit) + value.x;
            const std::vector<InfluencePoint> limits =
                limitsIn(model.influenceListing(value, {at}), at);
            const double scale = 30.0 * unit;
            EXPECT_NEAR(limits[0].value, limits[1].value, 1e-12 * scale) << "unit " << unit;
            // Slopes over a step small enough for the line's curvature (of the order of 1 / L)
            // to change them by 1e-4 at most.
            const double h = 1e-4 * scale;
            const std::vector<double> near = model.influenceLines({value}, {at - h, at + h})[0];
            const double slopeLeft = (limits[0].value - near[0]) / h;
            const double slopeRight = (near[1] - limits[1].value) / h;
            EXPECT_NEAR(slopeRight - slopeLeft, -1.0, 1e-3)
                << "unit " << unit << ", x = " << value.x;
        }
    }
}

// A reaction's line is continuous: its listing holds every position once, and its limits on
// either side of every support equal the force standing there; the reactions of a force on a
// support sum to 1.
TEST(InfluenceListing, ReactionLinesHaveNoJumpInsideTheBeam) {
    const Model model(bridge(1.0));
    const std::vector<double> supports{0.0, 30.0, 70.0, 100.0};
    std::vector<double> sums(supports.size(), 0.0);
    for (int j = 0; j <= 3; ++j) {
        const ValueAt value = ValueAt::support(Quantity::reaction, j);
        const std::vector<InfluencePoint> listing = model.influenceListing(value, grid(1.0));
        ASSERT_EQ(listing.size(), 101u);
        for (const InfluencePoint& point : listing) {
            EXPECT_EQ(point.side, InfluenceSide::at);
        }
        const std::vector<double> at = model.influenceLines({value}, supports)[0];
        const std::vector<double> left =
            model.influenceLines({value}, supports, InfluenceSide::left)[0];
        const std::vector<double> right =
            model.influenceLines({value}, supports, InfluenceSide::right)[0];
        EXPECT_EQ(left, at);
        EXPECT_EQ(right, at);
        for (std::size_t i = 0; i < supports.size(); ++i) {
            sums[i] += at[i];
        }
    }
    for (double sum : sums) {
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

// Maxwell-Betti: the deflection at a section under a force at p is the deflection at p under a
// force at the section, for every point of the listing, its two points at the section included
// (which, the line having no jump, are equal).
TEST(InfluenceListing, DeflectionListingIsReciprocal) {
    const Model model(bridge(1.0));
    const ValueAt value = ValueAt::section(Quantity::deflection, 2, 5.0);
    const std::vector<InfluencePoint> listing = model.influenceListing(value, grid(1.0));
    const double scale = 1e-4;  // a deflection of the order of the line's largest, m/kN
    double largest = 0.0;
    for (const InfluencePoint& point : listing) {
        largest = std::max(largest, std::fabs(point.value));
        if (point.position <= 0.0 || point.position >= kTotal) {
            continue;
        }
        const int span = point.position < 30.0 ? 1 : point.position < 70.0 ? 2 : 3;
        const ValueAt there =
            ValueAt::section(Quantity::deflection, span, point.position - supportAt(span - 1, 1));
        const double reciprocal = model.influenceLines({there}, {35.0})[0][0];
        EXPECT_NEAR(point.value, reciprocal, 1e-12 * std::max(largest, scale))
            << "at " << point.position;
    }
    const std::vector<InfluencePoint> limits = limitsIn(listing, 35.0);
    EXPECT_NEAR(limits[0].value, limits[1].value, 1e-13 * largest);
}

// On random beams with elastic supports and end restraints, the model's limits at the section
// equal those that the same side logic finds on the tests' stiffness-method solver, for shears
// and moments at random sections (some on a support).
TEST(InfluenceListing, LimitsEqualTheStiffnessSolversOnRandomBeams) {
    std::mt19937_64 rng(2207);
    for (int spans : {1, 2, 4, 7}) {
        const kelvo::testsupport::SolverResponse solver(kelvo::testsupport::randomBeam(rng, spans));
        const Model model(modelBeam(solver.beam()));
        for (Quantity q : {Quantity::shearLeft, Quantity::shearRight, Quantity::momentLeft,
                           Quantity::deflection}) {
            for (int k = 0; k < 3; ++k) {
                const int s = std::uniform_int_distribution<int>(1, spans)(rng);
                const double L = solver.beam().spanLength[static_cast<std::size_t>(s - 1)];
                const double x = k == 0 ? 0.0 : std::uniform_real_distribution<double>(0.0, L)(rng);
                const ValueAt value = ValueAt::section(q, s, x);
                const std::vector<double> none;
                const std::vector<InfluencePoint> exact =
                    kelvo::traffic::influenceListing(solver, value, none, "value");
                const std::vector<InfluencePoint> got = model.influenceListing(value, none);
                ASSERT_EQ(got.size(), 2u);
                ASSERT_EQ(exact.size(), 2u);
                const double scale = q == Quantity::deflection   ? std::fabs(exact[0].value) + 1e-12
                                     : q == Quantity::momentLeft ? L
                                                                 : 1.0;
                for (std::size_t i = 0; i < 2; ++i) {
                    EXPECT_EQ(got[i].position, exact[i].position);
                    EXPECT_NEAR(got[i].value, exact[i].value, 1e-9 * scale)
                        << spans << " spans, " << kelvo::quantityName(q) << " at " << s
                        << " x=" << x << ", side " << static_cast<int>(got[i].side);
                }
            }
        }
    }
}

TEST(InfluenceListing, RefusalsNameTheField) {
    const Model model(bridge(1.0));
    const auto item = [&](const ValueAt& value, const std::vector<double>& positions) {
        try {
            (void)model.influenceListing(value, positions);
        } catch (const kelvo::InputError& error) {
            return error.item();
        }
        return std::string("accepted");
    };
    EXPECT_EQ(item(ValueAt::section(Quantity::shearLeft, 4, 1.0), {}), "value.span");
    EXPECT_EQ(item(ValueAt::section(Quantity::shearLeft, 3, 31.0), {}), "value.x");
    EXPECT_EQ(item(ValueAt::support(Quantity::reaction, 5), {}), "value.support");
    EXPECT_EQ(item(ValueAt::support(Quantity::reaction, 1), {1.0, std::nan("")}), "positions[1]");
    EXPECT_EQ(item(ValueAt::support(Quantity::reaction, 1), {-5.0, 200.0}), "accepted");
}

}  // namespace
