// The C++ interface: the same numbers as the C functions to the last bit, envelopes that agree
// with the analyses they come from, the partial factors, the input errors, and analyses on
// several threads at once.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/kelvo.h"
#include "kelvo/kelvo.hpp"

namespace {

using kelvo::Beam;
using kelvo::Category;
using kelvo::HingeMode;
using kelvo::Hinges;
using kelvo::Load;
using kelvo::Model;

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    bits.reserve(values.size());
    for (double v : values) {
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    }
    return bits;
}

// Lets the fixed tables of SignTables, whose lengths differ, go through bitsOf; N is deduced from
// the argument.
template <std::size_t N>
std::vector<double> toVector(const std::array<double, N>& a) {
    return {a.begin(), a.end()};
}

// Three spans with every kind of load, a group and an elastic support.
Beam mixedBeam() {
    // The order of the loads matters to the load table test, which names them by row: loads[1] and
    // loads[2], the traffic group, are rows 2 and 3, the linear load is row 5 and the settlement
    // row 6.
    Beam beam;
    beam.spans = {{6.0, 3.0e7, 0.004}, {8.0, 3.0e7, 0.004}, {6.0, 2.0e7, 0.006}};
    // One value for each support, so one more than the spans: support 1 is the elastic one and the
    // other three have flexibility 0.
    beam.supports = {0.0, 1e-5, 0.0, 0.0};
    beam.ends = {0.0, 1e-4};
    beam.loads = {Load::uniform(kelvo::kEverySpan, 12.0),
                  Load::uniform(2, 8.0, Category::variable).inGroup("traffic"),
                  Load::point(2, 50.0, 4.0, Category::variable).inGroup("traffic"),
                  Load::couple(1, 10.0, 2.0),
                  Load::linear(1, 2.0, 5.0, 1.0, 3.0, Category::variable),
                  Load::settlement(1, 0.005),
                  Load::uniform(kelvo::kEverySpan, 5.0, Category::variable),
                  Load::point(3, -20.0, 6.0, Category::variable)};
    return beam;
}

Beam twoEqualSpans() {
    // Simple enough to check by hand: two spans of 5 under 10 permanent and 6 variable, so 16 per
    // unit of length when both act, with the textbook moment -qL²/8 over the middle support.
    Beam beam;
    beam.spans = {{5.0, 2.1e8, 8e-5}, {5.0, 2.1e8, 8e-5}};
    beam.loads = {Load::uniform(kelvo::kEverySpan, 10.0),
                  Load::uniform(kelvo::kEverySpan, 6.0, Category::variable)};
    return beam;
}

Beam randomBeam(unsigned seed) {
    // The generator is seeded by the argument alone, so the same seed gives the same beam each
    // time in one build, and a failure can be repeated from its seed.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Beam beam;
    // Seeds 1 to 9 give 2 to 10 spans and seed 10 gives a single span, so seeds 1 to 10 go through
    // every span count that the layout of the C functions takes.
    const int n = 1 + static_cast<int>(seed % 10);
    for (int i = 0; i < n; ++i) {
        beam.spans.push_back(
            {2.0 + 8.0 * unit(rng), 1e7 + 3e7 * unit(rng), 1e-3 + 5e-3 * unit(rng)});
    }
    // The left end is fixed or pinned with equal chance and the right end gets a small
    // flexibility. The supports stay empty, which CBeam turns into flexibility 0 everywhere.
    beam.ends = {unit(rng) < 0.5 ? kelvo::kFixedEnd : kelvo::kPinnedEnd, 1e-5 * unit(rng)};
    for (int r = 0; r < 12; ++r) {
        // The cast comes before the remainder: with n = 4 a draw of 0.75 gives 3 and so span 4.
        // The remainder keeps the number within 1 to n even if the product were rounded up to n.
        const int s = 1 + static_cast<int>(unit(rng) * n) % n;
        const double L = beam.spans[static_cast<std::size_t>(s - 1)].length;
        const Category c = unit(rng) < 0.5 ? Category::permanent : Category::variable;
        // Lies between -5 and 15, so loads of both signs occur, which fills the negative and the
        // positive variable parts.
        const double v = 20.0 * unit(rng) - 5.0;
        // Twelve rounds over five kinds give three uniform loads, three points, two couples, two
        // linear loads and two settlements.
        switch (r % 5) {
            case 0:
                // The first load covers every span, so no span is left without load; the later
                // uniform loads cover one span.
                beam.loads.push_back(Load::uniform(r == 0 ? kelvo::kEverySpan : s, v, c));
                break;
            case 1:
                beam.loads.push_back(Load::point(s, v, L * unit(rng), c));
                break;
            case 2:
                beam.loads.push_back(Load::couple(s, v, L * unit(rng), c));
                break;
            case 3: {
                // The load starts in the first half of the span and its length is at most what is
                // left, so it ends inside the span. With L = 8 and a draw of 0.5 it starts at 2
                // and may be up to 6 long.
                const double a = 0.5 * L * unit(rng);
                beam.loads.push_back(Load::linear(s, v, -v / 2, a, (L - a) * unit(rng), c));
                break;
            }
            default:
                // Here s is the number of a support. It runs from 1 to n, so support 0 is not
                // settled by these beams.
                beam.loads.push_back(Load::settlement(s, 1e-3 * unit(rng), c));
                break;
        }
    }
    return beam;
}

std::vector<Hinges> hingeSettings(int n) {
    // There is one coefficient for each support, 0 to n; a list of another length is refused by
    // the model.
    const auto supports = static_cast<std::size_t>(n) + 1;
    Hinges redistribution{HingeMode::redistribution, std::vector<double>(supports, 0.8)};
    // A factor of 1 leaves the permanent moment of support 0 as it is, while the other supports
    // keep 0.8 of theirs. Redistribution factors must lie within 0 to 1.
    redistribution.coefficients.front() = 1.0;
    // Capacities are hogging moments and so must be 0 or negative.
    Hinges capacity{HingeMode::capacity, std::vector<double>(supports, -30.0)};
    // The order is relied on: the thread test picks a setting by its index 0 to 2 and compares it
    // with the reference stored under the same index.
    return {Hinges{}, redistribution, capacity};
}

// The beam handed to the C functions, as a host of kelvo.h fills it.
struct CBeam {
    // The constructor initialises the members in the order of their declaration, not in that of
    // its list. The vectors after spanLength copy it for their size, so spanLength has to stay
    // declared before them.
    int n;
    std::vector<double> spanLength, modulus, inertia, supportFlex;
    std::vector<double> flexLeft, flexCross, flexRight, stiffness, matrix;
    double endLeft, endRight;

    // Every vector gets n + 1 places, which serve both numberings: the span data use 1 to n and
    // leave place 0 at zero, the support data use 0 to n. The matrix has (n + 1) squared places,
    // for example 16 for 3 spans.
    explicit CBeam(const Beam& beam)
        : n(static_cast<int>(beam.spans.size())),
          spanLength(beam.spans.size() + 1, 0.0),
          modulus(spanLength),
          inertia(spanLength),
          supportFlex(spanLength),
          flexLeft(spanLength),
          flexCross(spanLength),
          flexRight(spanLength),
          stiffness(spanLength),
          matrix(spanLength.size() * spanLength.size(), 0.0),
          endLeft(beam.ends.left),
          endRight(beam.ends.right) {
        // Shifts the spans from index 0 in the beam to index 1 in the C layout.
        for (std::size_t i = 0; i < beam.spans.size(); ++i) {
            spanLength[i + 1] = beam.spans[i].length;
            modulus[i + 1] = beam.spans[i].E;
            inertia[i + 1] = beam.spans[i].I;
        }
        // The supports keep their index. A beam that gives none leaves the zeros in place.
        for (std::size_t i = 0; i < beam.supports.size(); ++i) {
            supportFlex[i] = beam.supports[i];
        }
        // Has to come before supports() and span(), which hand the flexibilities, the stiffness
        // and the matrix prepared here to the other C functions.
        CONSTRUIT_MATRICE(n, flexLeft.data(), flexCross.data(), flexRight.data(), stiffness.data(),
                          spanLength.data(), modulus.data(), inertia.data(), supportFlex.data(),
                          endLeft, endRight, matrix.data());
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
    }

    // Runs CALCULS_APPUIS for one code. The loads are taken by value because the C function gets a
    // pointer it could write through, and the caller uses the same table for every code. The hinge
    // setting is not an argument: the caller must have set it with ROTULES_PLASTIQUES before.
    kelvo::SupportSums supports(std::vector<double> loads, int m, int code) {
        const auto size = spanLength.size();
        kelvo::SupportSums out;
        // The C function writes into memory it is given, so the six vectors that are returned must
        // have their full size of n + 1 before the call.
        for (auto* v : {&out.reaction, &out.moment, &out.momentRhs, &out.settlement,
                        &out.leftRotation, &out.rightRotation}) {
            v->assign(size, 0.0);
        }
        // The function wants room for these two tables as well; they are not compared, so they end
        // with the call.
        std::vector<double> leftShear(size), rightShear(size);
        CALCULS_APPUIS(n, m, code, matrix.data(), loads.data(), out.leftRotation.data(),
                       out.rightRotation.data(), leftShear.data(), rightShear.data(),
                       out.reaction.data(), out.settlement.data(), out.momentRhs.data(),
                       out.moment.data(), flexLeft.data(), flexCross.data(), flexRight.data(),
                       stiffness.data(), spanLength.data(), modulus.data(), inertia.data(),
                       supportFlex.data(), endLeft, endRight);
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
        return out;
    }

    // Runs CALCULS_TRAVEES for span s in one of two ways: with a positive number of intervals for
    // the evenly spaced sections, where the test passes x = 0, or with 0 intervals for the single
    // abscissa x. As in supports(), the hinge setting must be in force already.
    kelvo::SignTables span(std::vector<double> loads, int m, int s, int intervals, double x) {
        const auto size = spanLength.size();
        // One block holds the eight work tables of n + 1 places; table k starts at r + k * size.
        // For 3 spans that is 32 places, with the second table at place 4.
        std::vector<double> run(8 * size, 0.0);
        kelvo::SignTables t;
        double* r = run.data();
        CALCULS_TRAVEES(n, m, intervals, spanLength[static_cast<std::size_t>(s)], x, s,
                        matrix.data(), loads.data(), r, r + size, r + 2 * size, r + 3 * size,
                        r + 4 * size, r + 5 * size, r + 6 * size, r + 7 * size, t.moment.data(),
                        t.shear.data(), t.deflection.data(), t.reaction.data(), flexLeft.data(),
                        flexCross.data(), flexRight.data(), stiffness.data(), spanLength.data(),
                        modulus.data(), inertia.data(), supportFlex.data(), endLeft, endRight);
        EXPECT_EQ(DERNIERE_ERREUR(), 0);
        return t;
    }
};

// Compares the four tables bit for bit, each in its own expectation, so a failure shows which
// quantity differs.
void expectSameTables(const kelvo::SignTables& a, const kelvo::SignTables& b) {
    EXPECT_EQ(bitsOf(toVector(a.moment)), bitsOf(toVector(b.moment)));
    EXPECT_EQ(bitsOf(toVector(a.shear)), bitsOf(toVector(b.shear)));
    EXPECT_EQ(bitsOf(toVector(a.deflection)), bitsOf(toVector(b.deflection)));
    EXPECT_EQ(bitsOf(toVector(a.reaction)), bitsOf(toVector(b.reaction)));
}

TEST(CppInterface, GivesTheNumbersOfTheCFunctionsToTheLastBit) {
    std::vector<Beam> beams{mixedBeam(), twoEqualSpans()};
    // With the two fixed beams this makes twelve, among them beams of 1 to 10 spans.
    for (unsigned seed = 1; seed <= 10; ++seed) {
        beams.push_back(randomBeam(seed));
    }
    for (std::size_t b = 0; b < beams.size(); ++b) {
        const Model model(beams[b]);
        const int n = model.spanCount();
        // The C functions are fed with the model's own load table, so a difference found below
        // comes from the analysis and not from two ways of writing the loads.
        const std::vector<double> loads = model.loadTable();
        const int m = static_cast<int>(beams[b].loads.size());
        for (const Hinges& hinges : hingeSettings(n)) {
            SCOPED_TRACE("beam " + std::to_string(b) + ", hinge mode " +
                         std::to_string(static_cast<int>(hinges.mode)));
            // Eleven places hold the coefficients of supports 0 to 10, the most that ten spans can
            // have.
            std::array<double, 11> coefficients = model.hingeCoefficients(hinges);
            // The C functions take the hinges from this call and not from their arguments, so it
            // must come before c.supports() and c.span(), and again for each setting. The model
            // gets the same setting as an argument.
            ROTULES_PLASTIQUES(static_cast<int>(hinges.mode), coefficients.data());
            CBeam c(beams[b]);
            // The envelope test below reads codes 0, 1 and 2 as the lower, the permanent and the
            // upper sums. For the other codes both interfaces simply have to agree.
            for (int code : {-1, 0, 1, 2, 3, 5}) {
                const kelvo::SupportSums expected = c.supports(loads, m, code);
                const kelvo::SupportSums actual = model.supports(code, hinges);
                EXPECT_EQ(bitsOf(actual.reaction), bitsOf(expected.reaction)) << code;
                EXPECT_EQ(bitsOf(actual.moment), bitsOf(expected.moment)) << code;
                EXPECT_EQ(bitsOf(actual.momentRhs), bitsOf(expected.momentRhs)) << code;
                EXPECT_EQ(bitsOf(actual.settlement), bitsOf(expected.settlement)) << code;
                EXPECT_EQ(bitsOf(actual.leftRotation), bitsOf(expected.leftRotation)) << code;
                EXPECT_EQ(bitsOf(actual.rightRotation), bitsOf(expected.rightRotation)) << code;
            }
            for (int s = 1; s <= n; ++s) {
                // 12 is the largest number of sections the C layout takes; 5 checks a table that
                // is filled in part, where the unused places must agree too.
                expectSameTables(model.span(s, 12, hinges), c.span(loads, m, s, 12, 0.0));
                expectSameTables(model.span(s, 5, hinges), c.span(loads, m, s, 5, 0.0));
                // A point inside the span: 1.8 for a length of 6. It goes through the path with 0
                // intervals.
                const double x = 0.3 * beams[b].spans[static_cast<std::size_t>(s - 1)].length;
                expectSameTables(model.spanAt(s, x, hinges), c.span(loads, m, s, 0, x));
            }
        }
    }
    const std::array<double, 11> zeros{};
    // The setting stays in force after a call, so it is put back to mode 0 with zero coefficients;
    // otherwise the last capacity setting would reach later code that uses the C functions.
    ROTULES_PLASTIQUES(0, const_cast<double*>(zeros.data()));
}

TEST(CppInterface, LoadTableLinksEachGroupInOrderAndClosesItWithItsLastLoad) {
    Beam beam = mixedBeam();
    // The ninth load joins the group away from its other members, so the link has to jump over
    // rows 4 to 8.
    beam.loads.push_back(Load::point(1, 5.0, 1.0, Category::variable).inGroup("traffic"));
    const std::vector<double> table = Model(beam).loadTable();
    // The table is stored row by row with nine fields each. Row 0 holds no load, so loads[i] is
    // row i + 1; field(3, 8) is place 35.
    auto field = [&](std::size_t row, std::size_t f) { return table[9 * row + f]; };
    // Nine loads and row 0 make ten rows, that is 90 values.
    EXPECT_EQ(table.size(), 9 * (beam.loads.size() + 1));
    EXPECT_EQ(field(2, 8), 3.0);  // traffic: rows 2 -> 3 -> 9
    EXPECT_EQ(field(3, 8), 9.0);
    EXPECT_EQ(field(9, 8), 0.0);
    EXPECT_EQ(field(1, 2), 0.0);  // a uniform load on every span: loadSpan 0
    // The beam gives the settlement as 0.005 and the table holds 5, a thousand times as much.
    // Field 2, which is the span for other loads, is the number of the support here.
    EXPECT_EQ(field(6, 1), 5.0);  // the settlement of support 1
    EXPECT_EQ(field(6, 2), 1.0);
    // Row 5 is the linear load of span 1 that goes from 2 to 5 in intensity, starts at 1 and is 3
    // long.
    EXPECT_EQ(field(5, 5), 5.0);  // linear: end intensity and loaded length
    EXPECT_EQ(field(5, 6), 3.0);
    EXPECT_EQ(field(2, 7), 2.0);
}

// The envelopes (the model's engine) are the rows of the C functions' analyses to rounding, and
// the two analyses meet at the supports: the moment at the end sections of a span is the
// support moment.
constexpr double kSame = 1e-10;  // forces and moments of the order of 100
TEST(CppInterface, EnvelopesAreTheAnalysesRowsAndMeetAtTheSupports) {
    const Beam beam = mixedBeam();
    const Model model(beam);
    for (const Hinges& hinges : hingeSettings(model.spanCount())) {
        // Twelve sections here and in model.span() below, so that index i means the same point in
        // both.
        const kelvo::Envelopes env = model.envelopes(12, hinges);
        ASSERT_EQ(env.spans.size(), beam.spans.size());
        ASSERT_EQ(env.supports.size(), beam.spans.size() + 1);
        // Three separate analyses give what one envelope holds together: code 0 the lower bound,
        // code 1 the permanent part, code 2 the upper bound.
        const kelvo::SupportSums lower = model.supports(0, hinges);
        const kelvo::SupportSums permanent = model.supports(1, hinges);
        const kelvo::SupportSums upper = model.supports(2, hinges);
        for (std::size_t i = 0; i < env.supports.size(); ++i) {
            const kelvo::Bound& r = env.supports[i].reaction;
            EXPECT_NEAR(r.permanent, permanent.reaction[i], kSame);
            EXPECT_NEAR(r.lower, lower.reaction[i], kSame);
            EXPECT_NEAR(r.upper, upper.reaction[i], kSame);
            // The hinge correction is in the permanent value once, not in the variable parts.
            const double scale = 1e-9 * (1.0 + std::fabs(r.permanent));
            EXPECT_NEAR(r.permanent + r.negativeVariable, r.lower, scale);
            EXPECT_NEAR(r.permanent + r.positiveVariable, r.upper, scale);
            EXPECT_LE(r.negativeVariable, 0.0);
            EXPECT_GE(r.positiveVariable, 0.0);
            const kelvo::Bound& mo = env.supports[i].moment;
            EXPECT_NEAR(mo.permanent + mo.negativeVariable, mo.lower,
                        1e-9 * (1.0 + std::fabs(mo.permanent)));
        }
        for (const kelvo::SpanEnvelope& span : env.spans) {
            // The tables of one span hold three blocks, negative variable, permanent and positive
            // variable, which the envelope is rebuilt from below.
            const kelvo::SignTables t = model.span(span.span, 12, hinges);
            ASSERT_EQ(span.sections.size(), 13U);
            for (std::size_t i = 0; i < span.sections.size(); ++i) {
                const kelvo::Bound& m = span.sections[i].momentRight;
                // A block of moments has 13 sections with a left and a right value, so 26 places:
                // the negative part starts at 0, the permanent at 26 and the positive at 52. The
                // right value of section 3 is at 26 + 6 + 1 = 33 for the permanent part.
                EXPECT_NEAR(m.permanent, t.moment[26 + 2 * i + 1], kSame);
                // The bounds are sums of blocks: the lower one adds the negative variable part to
                // the permanent part, the upper one adds the positive part.
                EXPECT_NEAR(m.lower, t.moment[26 + 2 * i + 1] + t.moment[2 * i + 1], kSame);
                EXPECT_NEAR(m.upper, t.moment[26 + 2 * i + 1] + t.moment[52 + 2 * i + 1], kSame);
                // Deflections have one value for a section, so the index is i without the factor
                // 2. They are far smaller numbers than the moments, hence the much smaller
                // tolerance.
                EXPECT_NEAR(span.sections[i].deflection.negativeVariable, t.deflection[i], 1e-15);
            }
            // Compared exactly: the last section has to be at the span's length itself, not at a
            // sum of steps that rounding has moved.
            EXPECT_EQ(span.sections.back().x, span.length);
            const auto s = static_cast<std::size_t>(span.span);
            const double tolerance = 1e-9 * 100.0;
            // Span s lies between supports s - 1 and s, so its first section meets the one and its
            // last section the other. For span 2 these are supports[1] and supports[2].
            EXPECT_NEAR(span.sections.front().momentLeft.permanent,
                        env.supports[s - 1].moment.permanent, tolerance);
            EXPECT_NEAR(span.sections.back().momentLeft.permanent, env.supports[s].moment.permanent,
                        tolerance);
        }
    }
}

TEST(CppInterface, EnvelopeReactionsCarryThePermanentLoad) {
    Beam beam = twoEqualSpans();
    const kelvo::Envelopes env = Model(beam).envelopes();
    double sum = 0.0;
    for (const kelvo::SupportEnvelope& s : env.supports) {
        sum += s.reaction.permanent;
    }
    // Equilibrium: 10 per unit of length over a total length of 10 gives 100, however the supports
    // share it. The variable load must not enter this sum.
    EXPECT_NEAR(sum, 10.0 * 10.0, 1e-9 * 100.0);
    // Two equal spans, uniform load: -qL^2/8 over the middle support, symmetric reactions.
    EXPECT_NEAR(env.supports[1].moment.permanent, -10.0 * 25.0 / 8.0, 1e-9 * 100.0);
    EXPECT_NEAR(env.supports[0].reaction.permanent, env.supports[2].reaction.permanent, 1e-9);
    // The variable load on one span alone gives the most hogging moment over the middle
    // support only when both spans carry it: both runs are negative there.
    EXPECT_NEAR(env.supports[1].moment.lower, -16.0 * 25.0 / 8.0, 1e-9 * 100.0);
}

TEST(PartialFactors, PermanentPartTakesTheUnfavourableFactorInTheDirectionOfTheBound) {
    // The factors are, in order, permanent unfavourable, permanent favourable, variable and
    // traffic. An empty traffic factor means that the variable one is used for traffic.
    const kelvo::PartialFactors ultimate{1.35, 1.0, 1.5, std::nullopt};
    // The fields are permanent, lower, upper, the negative and positive variable parts, then the
    // negative and positive traffic parts. The numbers fit together: 10 - 6 = 4 and 10 + 8 = 18.
    const kelvo::Bound sagging{10.0, 4.0, 18.0, -6.0, 8.0, 0.0, 0.0};
    const kelvo::FactoredBound f = kelvo::factored(sagging, ultimate);
    // A positive permanent part relieves the lower bound, so it takes the favourable factor: 10 -
    // 9 = 1. For the upper bound it is unfavourable: 13.5 + 12 = 25.5.
    EXPECT_DOUBLE_EQ(f.lower, 1.0 * 10.0 + 1.5 * -6.0);
    EXPECT_DOUBLE_EQ(f.upper, 1.35 * 10.0 + 1.5 * 8.0);
    const kelvo::Bound hogging{-10.0, -18.0, -4.0, -8.0, 6.0, 0.0, 0.0};
    const kelvo::FactoredBound g = kelvo::factored(hogging, ultimate);
    // With a negative permanent part the roles change: the lower bound takes 1.35 and gives -13.5
    // - 12 = -25.5, the upper bound takes 1 and gives -10 + 9 = -1.
    EXPECT_DOUBLE_EQ(g.lower, 1.35 * -10.0 + 1.5 * -8.0);
    EXPECT_DOUBLE_EQ(g.upper, 1.0 * -10.0 + 1.5 * 6.0);
    // Default factors are all neutral, so the factored bounds are the plain ones.
    const kelvo::FactoredBound unit = kelvo::factored(sagging, {});
    EXPECT_DOUBLE_EQ(unit.lower, sagging.lower);
    EXPECT_DOUBLE_EQ(unit.upper, sagging.upper);
    // Traffic takes the variable factor, or its own.
    const kelvo::Bound traffic{10.0, 1.0, 23.0, -6.0, 8.0, -3.0, 5.0};
    const kelvo::FactoredBound t = kelvo::factored(traffic, ultimate);
    // The bounds become 10 - 9 - 4.5 = -3.5 and 13.5 + 12 + 7.5 = 33.
    EXPECT_DOUBLE_EQ(t.lower, 1.0 * 10.0 + 1.5 * -6.0 + 1.5 * -3.0);
    EXPECT_DOUBLE_EQ(t.upper, 1.35 * 10.0 + 1.5 * 8.0 + 1.5 * 5.0);
    const kelvo::FactoredBound own = kelvo::factored(traffic, {1.35, 1.0, 1.5, 1.2});
    // With its own factor of 1.2 the traffic part changes alone: -2.6 below and 31.5 above.
    EXPECT_DOUBLE_EQ(own.lower, 1.0 * 10.0 + 1.5 * -6.0 + 1.2 * -3.0);
    EXPECT_DOUBLE_EQ(own.upper, 1.35 * 10.0 + 1.5 * 8.0 + 1.2 * 5.0);
}

// One way to spoil a valid beam or a call. The change works on a fresh copy of errorBeam(), and
// the message is the full text expected, item and rule together.
struct ErrorCase {
    std::string name;
    std::function<void(Beam&)> change;
    std::string message;
    // Left null when building the model must already fail. It is set for errors that depend on the
    // arguments of an analysis, on the C layout or on the size of the results.
    std::function<void(const Model&)> call = nullptr;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class InputErrors : public testing::TestWithParam<ErrorCase> {};

// A beam of spans 6, 6, 8 with every kind of load.
Beam errorBeam() {
    // The cases address these loads by index: 0 is uniform, 1 and 3 are the traffic group, 2 is
    // the linear load from 1 to 4 on span 1, and 4 settles support 1. A new order would change the
    // paths in the expected messages.
    Beam beam;
    beam.spans = {{6.0, 3.0e7, 0.004}, {6.0, 3.0e7, 0.004}, {8.0, 3.0e7, 0.004}};
    beam.loads = {Load::uniform(kelvo::kEverySpan, 12.0),
                  Load::uniform(2, 8.0, Category::variable).inGroup("traffic"),
                  Load::linear(1, 2.0, 5.0, 1.0, 3.0),
                  Load::point(2, 50.0, 4.0, Category::variable).inGroup("traffic"),
                  Load::settlement(1, 0.005)};
    return beam;
}

TEST_P(InputErrors, NameTheItemAndTheRule) {
    const ErrorCase& c = GetParam();
    Beam beam = errorBeam();
    c.change(beam);
    try {
        if (c.call) {
            // Building and calling stand in one expression, so an error from either is caught; the
            // expected message tells which rule was meant.
            c.call(Model(beam));
        } else {
            const Model model(beam);
        }
        FAIL() << "no error for " << c.name;
    } catch (const kelvo::InputError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
        // Unlike the message of the file reader, this one has no source name in front: it is the
        // item, a colon with a space, and the rule.
        EXPECT_EQ(error.item() + ": " + error.rule(), c.message);
    }
}

// Lets a case write a setting inside a single expression; the model checks it when the analysis is
// called.
Hinges hinges(HingeMode mode, std::vector<double> coefficients) {
    return {mode, std::move(coefficients)};
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    InputErrors,
    testing::Values(
        ErrorCase{"noSpans", [](Beam& b) { b.spans.clear(); },
                  "spans: a beam has at least 1 span, got 0"},
        ErrorCase{"elevenSpansInTheCLayout",
                  [](Beam& b) {
                      // Keeps the three spans and adds eight of length 1, so the existing loads
                      // still fit. The beam is valid as such, and the refusal comes from
                      // supports(), which needs the layout of ten spans.
                      b.spans.resize(11, {1.0, 1.0, 1.0});
                  },
                  "spans: a beam of 11 spans does not fit the layout of the C functions (at most "
                  "10 spans); envelopes() analyses it",
                  [](const Model& m) { static_cast<void>(m.supports(0)); }},
        ErrorCase{"zeroLength", [](Beam& b) { b.spans[1].length = 0.0; },
                  "spans[1].length: 0 is not positive"},
        ErrorCase{"negativeModulus", [](Beam& b) { b.spans[0].E = -3.0; },
                  "spans[0].E: -3 is not positive"},
        ErrorCase{"infiniteInertia", [](Beam& b) { b.spans[2].I = INFINITY; },
                  "spans[2].I: inf is not a finite number"},
        ErrorCase{"supportCount",
                  [](Beam& b) {
                      // Three spans need four supports; an empty list would be accepted, as the
                      // other cases show.
                      b.supports = {0.0, 0.0};
                  },
                  "supports: a beam of 3 spans has 4 supports, got 2"},
        ErrorCase{"negativeSupport",
                  [](Beam& b) {
                      b.supports = {0.0, -0.5, 0.0, 0.0};
                  },
                  "supports[1].flexibility: -0.5 is negative"},
        ErrorCase{"negativeEnd", [](Beam& b) { b.ends.right = -1.0; },
                  "ends.right: -1 is negative"},
        ErrorCase{"spanThatDoesNotExist", [](Beam& b) { b.loads[1].span = 4; },
                  "loads[1].span: the beam has no span 4 (spans are 1 to 3)"},
        ErrorCase{"pointOnEverySpan", [](Beam& b) { b.loads[3].span = 0; },
                  "loads[3].span: the beam has no span 0 (spans are 1 to 3)"},
        ErrorCase{"positionBeyondSpan", [](Beam& b) { b.loads[3].position = 7.5; },
                  "loads[3].position: 7.5 lies beyond span 2, whose length is 6"},
        ErrorCase{"positionBeforeSpan", [](Beam& b) { b.loads[3].position = -0.25; },
                  "loads[3].position: -0.25 lies before the start of span 2"},
        ErrorCase{"loadedLengthBeyondSpan", [](Beam& b) { b.loads[2].position = 4.0; },
                  "loads[2].length: the load from 4 over 3 ends at 7, beyond span 1, whose "
                  "length is 6"},
        ErrorCase{"negativeLoadedLength", [](Beam& b) { b.loads[2].length = -1.0; },
                  "loads[2].length: -1 is negative"},
        ErrorCase{"notANumber", [](Beam& b) { b.loads[0].value = NAN; },
                  "loads[0].value: nan is not a finite number"},
        ErrorCase{"linearEnd", [](Beam& b) { b.loads[2].endValue = -INFINITY; },
                  "loads[2].end: -inf is not a finite number"},
        ErrorCase{"settledSupport", [](Beam& b) { b.loads[4].span = 4; },
                  "loads[4].support: the beam has no support 4 (supports are 0 to 3)"},
        ErrorCase{"groupOfTwoCategories",
                  [](Beam& b) { b.loads[3].category = Category::permanent; },
                  "loads[3].category: permanent in group \"traffic\", whose first load "
                  "(loads[1]) is variable"},
        ErrorCase{"fiftyOneLoadsInTheCLayout",
                  [](Beam& b) { b.loads.resize(51, Load::uniform(1, 1.0)); },
                  "loads: a beam of 51 loads does not fit the layout of the C functions (at most "
                  "50 loads); envelopes() analyses it",
                  [](const Model& m) { static_cast<void>(m.loadTable()); }},
        ErrorCase{
            "hingeCount", [](Beam&) {},
            "hinges.coefficients: a beam of 3 spans needs 4 coefficients (supports 0 to "
            "3), got 3",
            [](const Model& m) {
                // Hinges belong to the analysis and not to the beam, so the model is built without
                // error and the count is checked in the call.
                static_cast<void>(m.envelopes(12, hinges(HingeMode::redistribution, {1, 1, 1})));
            }},
        ErrorCase{
            "hingeValue", [](Beam&) {}, "hinges.coefficients[2]: nan is not a finite number",
            [](const Model& m) {
                // The two capacities in front are valid, so the message has to name index 2 as the
                // first bad one.
                static_cast<void>(m.supports(1, hinges(HingeMode::capacity, {-1, -1, NAN, -1})));
            }},
        ErrorCase{
            "positiveCapacity", [](Beam&) {},
            "hinges.coefficients[1]: 5 is positive: a capacity is the hogging moment the "
            "support carries, 0 or negative",
            [](const Model& m) {
                static_cast<void>(m.envelopes(12, hinges(HingeMode::capacity, {-1, 5, 0, -1})));
            }},
        ErrorCase{
            "negativeRedistribution", [](Beam&) {},
            "hinges.coefficients[1]: -5 is outside 0 to 1: a redistribution factor scales "
            "the permanent support moment down, never reverses or raises it",
            [](const Model& m) {
                static_cast<void>(m.extremes(hinges(HingeMode::redistribution, {1, -5, 0, 1})));
            }},
        ErrorCase{"redistributionAboveOne", [](Beam&) {},
                  "hinges.coefficients[3]: 1.2 is outside 0 to 1: a redistribution factor scales "
                  "the permanent support moment down, never reverses or raises it",
                  [](const Model& m) {
                      // 0.8 and the limit 0 are accepted; 1.2 at index 3 is the first factor
                      // outside the range.
                      static_cast<void>(
                          m.spanAt(1, 0.5, hinges(HingeMode::redistribution, {1, 0.8, 0, 1.2})));
                  }},
        // Magnitudes that pass every rule but whose results do not fit a double.
        ErrorCase{"spanTooSoft", [](Beam& b) { b.spans[1].E = 5e-324; },
                  "spans[1].E: the results are not finite numbers: E = 5e-324 and I = 0.004 make "
                  "the span's flexibility L³/(E·I) exceed the range of a double",
                  [](const Model& m) { static_cast<void>(m.envelopes(4)); }},
        ErrorCase{"spanTooSoftForTheExtremes", [](Beam& b) { b.spans[1].E = 5e-324; },
                  "spans[1].E: the results are not finite numbers: E = 5e-324 and I = 0.004 make "
                  "the span's flexibility L³/(E·I) exceed the range of a double",
                  [](const Model& m) { static_cast<void>(m.extremes()); }},
        ErrorCase{"hugeForce", [](Beam& b) { b.loads[3].value = 1e308; },
                  "loads[3].value: the results are not finite numbers: this load alone gives the "
                  "moment of span 1 at x = 0 beyond the range of a double",
                  [](const Model& m) { static_cast<void>(m.envelopes(12)); }},
        ErrorCase{"hugeTrapezoidEnd", [](Beam& b) { b.loads[2].endValue = -1e308; },
                  "loads[2].end: the results are not finite numbers: this load alone gives the "
                  "moment of span 1 at x = 0 beyond the range of a double",
                  [](const Model& m) { static_cast<void>(m.results(3)); }},
        ErrorCase{"loadsTogether",
                  [](Beam& b) {
                      // The load list is replaced along with the spans, because the old loads
                      // refer to spans 2 and 3, which are gone.
                      b.spans = {{1.0, 1e6, 1.0}};
                      // Each load alone is harmless: its end shear qL/2 is 2.5e307. Fifty together
                      // make 1.25e309, above the largest double of about 1.8e308, so no single
                      // load can be named and the item is the whole list.
                      b.loads.assign(50, Load::uniform(1, 5e307));
                  },
                  "loads: the results are not finite numbers: the loads together give the shear "
                  "of span 1 at x = 0 beyond the range of a double",
                  [](const Model& m) { static_cast<void>(m.envelopes(2)); }},
        ErrorCase{"hugeVariableFactor", [](Beam&) {},
                  "factors.ultimate.variable: the results are not finite numbers: the factored "
                  "lower bound of the shear of span 1 at x = 0 exceeds the range of a double",
                  [](const Model& m) {
                      // The loads give finite results; the product with the factor is what
                      // overflows. The item contains the name of the limit state, here "ultimate".
                      static_cast<void>(m.results(12, {}, {{"ultimate", {1.35, 1.0, 1e308}}}));
                  }},
        ErrorCase{"hugePermanentFactor", [](Beam&) {},
                  "factors.ultimate.permanentUnfavourable: the results are not finite numbers: "
                  "the factored upper bound of the shear of span 1 at x = 0 exceeds the range of "
                  "a double",
                  [](const Model& m) {
                      // The first set has factors of 1 and passes, so the message must name the
                      // second set and not just the first one in the list.
                      static_cast<void>(m.results(
                          1, {}, {{"serviceability", {1, 1, 1}}, {"ultimate", {1e308, 1, 1.5}}}));
                  }},
        ErrorCase{"hugeFactorInTheExtremes", [](Beam&) {},
                  "factors.ultimate.permanentFavourable: the results are not finite numbers: the "
                  "factored lower bound of the shear of span 1 at x = 0 exceeds the range of a "
                  "double",
                  [](const Model& m) {
                      // The favourable factor counts in the lower bound when the permanent shear
                      // is positive, as at the start of span 1, so that bound is the one reported.
                      static_cast<void>(m.extremes({}, {{"ultimate", {1.35, 1e308, 1.5}}}));
                  }},
        ErrorCase{"negativeFactor", [](Beam&) {},
                  "factors.ultimate.variable: -1.5 is not a finite factor of 0 or more",
                  [](const Model& m) {
                      static_cast<void>(m.results(12, {}, {{"ultimate", {1.35, 1.0, -1.5}}}));
                  }},
        ErrorCase{"tooManySectionsInTheCLayout", [](Beam&) {}, "sections: 13 is outside 1 to 12",
                  [](const Model& m) { static_cast<void>(m.span(1, 13)); }},
        ErrorCase{"noEnvelopeSections", [](Beam&) {}, "sections: 0 is not a positive number",
                  [](const Model& m) { static_cast<void>(m.envelopes(0)); }},
        ErrorCase{"noSections", [](Beam&) {}, "sections: 0 is outside 1 to 12",
                  [](const Model& m) { static_cast<void>(m.span(1, 0)); }},
        ErrorCase{"analysedSpan", [](Beam&) {}, "span: the beam has no span 0 (spans are 1 to 3)",
                  [](const Model& m) { static_cast<void>(m.span(0, 12)); }},
        ErrorCase{"abscissa", [](Beam&) {}, "abscissa: 9 lies outside span 3, whose length is 8",
                  [](const Model& m) { static_cast<void>(m.spanAt(3, 9.0)); }}),
    [](const testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

TEST(InputErrors, ALoadThatEndsAtTheSpanEndWithinRoundingIsAccepted) {
    Beam beam = errorBeam();
    beam.spans[0].length = 0.3;
    beam.loads[2] = Load::linear(1, 1.0, 1.0, 0.1, 0.2);  // 0.1 + 0.2 > 0.3 by one ulp
    // The sum is 0.30000000000000004 in double arithmetic, so a strict comparison with the length
    // 0.3 would refuse a load that ends exactly at the support.
    EXPECT_NO_THROW(Model{beam});
}

// Flattens envelopes into one vector of every value, for exact comparison.
std::vector<double> flatten(const kelvo::Envelopes& env) {
    // The order is fixed by the loops, so equal places in two results mean the same quantity. A
    // section adds 26 numbers, its x and five bounds of five; a support adds 15.
    std::vector<double> v;
    auto add = [&v](const kelvo::Bound& b) {
        v.insert(v.end(), {b.permanent, b.lower, b.upper, b.negativeVariable, b.positiveVariable});
    };
    for (const kelvo::SpanEnvelope& span : env.spans) {
        for (const kelvo::SectionEnvelope& s : span.sections) {
            v.push_back(s.x);
            add(s.momentLeft);
            add(s.momentRight);
            add(s.shearLeft);
            add(s.shearRight);
            add(s.deflection);
        }
    }
    for (const kelvo::SupportEnvelope& s : env.supports) {
        add(s.reaction);
        add(s.moment);
        add(s.settlement);
    }
    return v;
}

TEST(Threads, EightThreadsGiveTheSingleThreadedResults) {
    constexpr int kThreads = 8;
    // Eight beams: the mixed one and the random ones of seeds 21 to 27, which have 2 to 8 spans.
    // The list is complete before the threads start, since growing it would move the models.
    std::vector<Model> models;
    for (unsigned seed = 0; seed < kThreads; ++seed) {
        models.emplace_back(seed == 0 ? mixedBeam() : randomBeam(20 + seed));
    }
    // Reference: every beam under every hinge setting, one after the other.
    std::vector<std::vector<std::vector<std::uint64_t>>> reference(kThreads);
    for (int b = 0; b < kThreads; ++b) {
        for (const Hinges& h : hingeSettings(models[static_cast<std::size_t>(b)].spanCount())) {
            // The settings are stored in the order of hingeSettings(), so reference[b][h] is beam
            // b under setting h.
            reference[static_cast<std::size_t>(b)].push_back(
                bitsOf(flatten(models[static_cast<std::size_t>(b)].envelopes(12, h))));
        }
    }
    // One counter for each thread, so no two threads write to the same place and no lock is
    // needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value, as the loop goes on changing it; the models
        // and the reference are shared by reference and only read.
        threads.emplace_back([&, t] {
            // Each thread goes through every beam, starting at its own, with the hinge setting
            // turning round, so the threads share models while their settings differ.
            for (int round = 0; round < 6; ++round) {
                for (int k = 0; k < kThreads; ++k) {
                    // Thread 5 at k = 4 takes beam (5 + 4) % 8 = 1. In its six rounds a thread
                    // uses each setting twice on every beam.
                    const auto b = static_cast<std::size_t>((t + k) % kThreads);
                    const auto h = static_cast<std::size_t>((t + round) % 3);
                    const Hinges setting = hingeSettings(models[b].spanCount())[h];
                    // Exact comparison: the setting of another thread leaking into this analysis
                    // would show as a different bit pattern.
                    if (bitsOf(flatten(models[b].envelopes(12, setting))) != reference[b][h]) {
                        ++mismatches[static_cast<std::size_t>(t)];
                    }
                }
            }
        });
    }
    // Joining comes before the counters are read and before the captured locals go out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // The checks are made here, on the main thread, from the counts the threads left, with the
        // number of the thread that saw a difference.
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

}  // namespace
