// The model's engine: agreement with the independent stiffness-method solver on beams of 1 to
// 200 spans, the envelopes of the C functions on the seeded beams of the benchmarks' check,
// groups that act together, long beams, exact pins, windows, and refusals.
#include "model/engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_beams.h"
#include "kelvo/kelvo.h"
#include "kelvo/kelvo.hpp"
#include "support/beam_solver.h"

namespace {

namespace ts = kelvo::testsupport;
namespace en = kelvo::engine;

constexpr double kSolverTolerance = 1e-9;  // relative to each quantity's largest magnitude
constexpr double kCTolerance = 1e-12;

std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

en::BeamInput engineBeamOf(const ts::Beam& beam) {
    return {beam.spanLength, beam.stiffness, beam.supportFlex, beam.endFlexLeft, beam.endFlexRight};
}

en::Action actionOf(const ts::Load& load) {
    return {static_cast<en::Kind>(static_cast<int>(load.kind)),
            load.span,
            load.value,
            load.position,
            load.endValue,
            load.length};
}

// The largest magnitude of each of a set of values, for a tolerance relative to it.
double largest(const std::vector<double>& values) {
    double m = 0.0;
    for (double v : values) {
        m = std::max(m, std::fabs(v));
    }
    return m;
}

// Expects two sequences of one quantity equal within tolerance times its largest magnitude.
void expectClose(const std::vector<double>& actual,
                 const std::vector<double>& expected,
                 double tolerance,
                 const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const double scale = tolerance * std::max(largest(expected), 1e-300);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::fabs(actual[i] - expected[i]) > scale) {
            ADD_FAILURE() << what << "[" << i << "]: " << actual[i] << " against " << expected[i]
                          << " (tolerance " << scale << ")";
            return;
        }
    }
}

// Points of every span away from the ends: where the solver and the engine mean the same side.
std::vector<en::SectionPoint> interiorPoints(const ts::Beam& beam) {
    std::vector<en::SectionPoint> points;
    for (int s = 1; s <= beam.spans(); ++s) {
        for (int i = 0; i < 4; ++i) {
            points.push_back({s, beam.spanLength[idx(s - 1)] * (i + 0.37) / 4});
        }
    }
    return points;
}

struct Quantities {
    std::vector<double> moment, reaction, settlement;           // supports
    std::vector<double> spanMoment, spanShear, spanDeflection;  // points
};

Quantities ofQuantities(const ts::Solution& sol, const std::vector<en::SectionPoint>& points) {
    Quantities q{sol.supportMoment, sol.supportReaction, sol.settlement, {}, {}, {}};
    for (const en::SectionPoint& p : points) {
        q.spanMoment.push_back(sol.moment(p.span, p.x, +1));
        q.spanShear.push_back(sol.shear(p.span, p.x, +1));
        q.spanDeflection.push_back(sol.deflection(p.span, p.x));
    }
    return q;
}

// One of the three sums of the engine: 0 permanent, 1 negative, 2 positive.
double pick(const en::Sums& sums, int which) {
    return which == 0 ? sums.permanent : which == 1 ? sums.negative : sums.positive;
}

Quantities ofSums(const en::Superposition& sums, int which) {
    Quantities q;
    for (const en::SupportSums& s : sums.supports) {
        q.moment.push_back(pick(s.moment, which));
        q.reaction.push_back(pick(s.reaction, which));
        q.settlement.push_back(pick(s.settlement, which));
    }
    for (const en::PointSums& p : sums.points) {
        q.spanMoment.push_back(pick(p.momentRight, which));
        q.spanShear.push_back(pick(p.shearRight, which));
        q.spanDeflection.push_back(pick(p.deflection, which));
    }
    return q;
}

void expectQuantities(const Quantities& actual, const Quantities& expected, double tolerance) {
    expectClose(actual.moment, expected.moment, tolerance, "support moment");
    expectClose(actual.reaction, expected.reaction, tolerance, "reaction");
    expectClose(actual.settlement, expected.settlement, tolerance, "settlement");
    expectClose(actual.spanMoment, expected.spanMoment, tolerance, "span moment");
    expectClose(actual.spanShear, expected.spanShear, tolerance, "span shear");
    expectClose(actual.spanDeflection, expected.spanDeflection, tolerance, "deflection");
}

Quantities clipped(const Quantities& q, bool negative) {
    Quantities out = q;
    for (std::vector<double>* v : {&out.moment, &out.reaction, &out.settlement, &out.spanMoment,
                                   &out.spanShear, &out.spanDeflection}) {
        for (double& x : *v) {
            x = negative ? std::min(x, 0.0) : std::max(x, 0.0);
        }
    }
    return out;
}

class AgainstStiffnessSolver : public testing::TestWithParam<int> {};

// Every kind of load together as permanent loads, then each load alone as a variable load
// (its bounds are its negative and positive parts).
TEST_P(AgainstStiffnessSolver, PermanentValuesAndSingleLoadBounds) {
    const int n = GetParam();
    std::mt19937_64 rng(static_cast<std::uint64_t>(7919 * n + 13));
    for (int trial = 0; trial < (n <= 10 ? 4 : 1); ++trial) {
        const ts::Beam beam = ts::randomBeam(rng, n);
        const en::Beam engine(engineBeamOf(beam));
        const std::vector<en::SectionPoint> points = interiorPoints(beam);
        std::vector<ts::Load> loads;
        for (int k = 0; k < std::min(3 * n + 2, 40); ++k) {
            loads.push_back(ts::randomLoad(rng, beam, static_cast<ts::Kind>(1 + k % 5)));
        }
        std::vector<en::Load> permanent;
        for (const ts::Load& load : loads) {
            permanent.push_back({actionOf(load), false, -1});
        }
        SCOPED_TRACE("spans " + std::to_string(n) + ", trial " + std::to_string(trial));
        expectQuantities(ofSums(en::superpose(engine, permanent, {}, points), 0),
                         ofQuantities(ts::solve(beam, loads), points), kSolverTolerance);
        for (std::size_t k = 0; k < std::min<std::size_t>(loads.size(), 5); ++k) {
            SCOPED_TRACE(std::string("single ") + ts::kindName(loads[k].kind));
            const en::Load single{actionOf(loads[k]), true, -1};
            const en::Superposition sums =
                en::superpose(engine, std::span<const en::Load>(&single, 1), {}, points);
            const Quantities exact = ofQuantities(ts::solve(beam, {loads[k]}), points);
            expectQuantities(ofSums(sums, 1), clipped(exact, true), kSolverTolerance);
            expectQuantities(ofSums(sums, 2), clipped(exact, false), kSolverTolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, AgainstStiffnessSolver, testing::Values(1, 2, 3, 6, 10, 37, 200));

// ---- The model against the C functions on the seeded beams of the bit-for-bit check ----

namespace kb = kelvo::bench;

// A host beam as a kelvo::Beam, as far as the model can say the same thing: every row of a
// linked group takes the category of the row that closes it (the only one the C functions
// read). `mended` tells a group that a uniform load on every span closes (the C loop classifies
// it span by span, the model as one); `inert` a group of a category outside 1 and 2, left out
// (the C functions add it to no sum, but its hogging moments to the capacity check).
struct Converted {
    kelvo::Beam beam;
    kelvo::Hinges hinges;
    bool mended = false;
    bool inert = false;
};

Converted convert(const kb::HostBeam& host) {
    Converted out;
    const int n = host.spanCount;
    for (int i = 1; i <= n; ++i) {
        out.beam.spans.push_back(
            {host.spanLength[idx(i)], host.modulus[idx(i)], host.inertia[idx(i)]});
    }
    for (int j = 0; j <= n; ++j) {
        out.beam.supports.push_back(host.supportFlex[idx(j)]);
    }
    out.beam.ends = {host.endFlexLeft, host.endFlexRight};
    auto field = [&](int r, int f) { return host.loads[idx(r * kb::kRowFields + f)]; };
    std::vector<int> head(idx(host.loadCount) + 1, 0);  // first row of each row's group
    std::vector<int> closing(idx(host.loadCount) + 1, 0);
    for (int r = 1; r <= host.loadCount; ++r) {
        if (head[idx(r)] != 0) {
            continue;
        }
        int last = r;
        for (int k = r; k != 0; k = static_cast<int>(field(k, 8))) {
            head[idx(k)] = r;
            last = k;
        }
        for (int k = r; k != 0; k = static_cast<int>(field(k, 8))) {
            closing[idx(k)] = last;
        }
        const bool everySpan = field(last, 1) == 1.0 && field(last, 2) == 0.0;
        if (last != r && everySpan && n > 1 && field(last, 7) == 2.0) {
            out.mended = true;
        }
    }
    for (int r = 1; r <= host.loadCount; ++r) {
        const double category = field(closing[idx(r)], 7);
        if (category != 1.0 && category != 2.0) {
            out.inert = true;
            continue;
        }
        kelvo::Load load;
        load.kind = static_cast<kelvo::LoadKind>(static_cast<int>(field(r, 1)));
        load.span = static_cast<int>(field(r, 2));
        load.value = field(r, 3);
        load.position = field(r, 4);
        load.endValue = field(r, 5);
        load.length = field(r, 6);
        load.category = category == 1.0 ? kelvo::Category::permanent : kelvo::Category::variable;
        if (closing[idx(r)] != r || head[idx(r)] != r) {
            load.group = "g" + std::to_string(head[idx(r)]);
        }
        out.beam.loads.push_back(load);
    }
    out.hinges.mode = static_cast<kelvo::HingeMode>(host.hingeMode);
    if (host.hingeMode != 0) {
        for (int j = 0; j <= n; ++j) {
            out.hinges.coefficients.push_back(host.hingeCoefficients[idx(j)]);
        }
    }
    return out;
}

// Each quantity of the envelopes as one list: permanent, lower and upper of every support or
// section.
struct EnvelopeLists {
    std::vector<double> reaction, moment, settlement;
    std::vector<double> momentLeft, momentRight, shearLeft, shearRight, deflection;
};

void append(std::vector<double>& list, double permanent, double lower, double upper) {
    list.insert(list.end(), {permanent, lower, upper});
}

EnvelopeLists listsOf(const kelvo::Envelopes& env) {
    EnvelopeLists l;
    for (const kelvo::SupportEnvelope& s : env.supports) {
        append(l.reaction, s.reaction.permanent, s.reaction.lower, s.reaction.upper);
        append(l.moment, s.moment.permanent, s.moment.lower, s.moment.upper);
        append(l.settlement, s.settlement.permanent, s.settlement.lower, s.settlement.upper);
    }
    for (const kelvo::SpanEnvelope& span : env.spans) {
        for (const kelvo::SectionEnvelope& x : span.sections) {
            append(l.momentLeft, x.momentLeft.permanent, x.momentLeft.lower, x.momentLeft.upper);
            append(l.momentRight, x.momentRight.permanent, x.momentRight.lower,
                   x.momentRight.upper);
            append(l.shearLeft, x.shearLeft.permanent, x.shearLeft.lower, x.shearLeft.upper);
            append(l.shearRight, x.shearRight.permanent, x.shearRight.lower, x.shearRight.upper);
            append(l.deflection, x.deflection.permanent, x.deflection.lower, x.deflection.upper);
        }
    }
    return l;
}

// The envelopes as a host forms them from the C functions: ROTULES_PLASTIQUES,
// CONSTRUIT_MATRICE, CALCULS_APPUIS for codes 1, 0 and 2, CALCULS_TRAVEES of every span.
EnvelopeLists cEnvelopes(kb::HostBeam host) {
    kb::Analysis analysis;
    kb::analyseBeam(host, analysis, 0, 2);
    EXPECT_EQ(analysis.failedCalls, 0);
    EnvelopeLists l;
    const auto& lower = analysis.supports[1].arrays;
    const auto& permanent = analysis.supports[2].arrays;
    const auto& upper = analysis.supports[3].arrays;
    for (int j = 0; j <= host.spanCount; ++j) {
        const auto i = idx(j);
        append(l.reaction, permanent[4][i], lower[4][i], upper[4][i]);
        append(l.moment, permanent[7][i], lower[7][i], upper[7][i]);
        append(l.settlement, permanent[5][i], lower[5][i], upper[5][i]);
    }
    for (int s = 0; s < host.spanCount; ++s) {
        const auto& t = analysis.spans[idx(s)].tables;
        auto add = [](std::vector<double>& list, const std::array<double, 78>& table,
                      std::size_t c) {
            append(list, table[26 + c], table[26 + c] + table[c], table[26 + c] + table[52 + c]);
        };
        for (std::size_t i = 0; i <= kb::kIntervals; ++i) {
            add(l.momentLeft, t[0], 2 * i);
            add(l.momentRight, t[0], 2 * i + 1);
            add(l.shearLeft, t[1], 2 * i);
            add(l.shearRight, t[1], 2 * i + 1);
            add(l.deflection, t[2], i);
        }
    }
    return l;
}

void expectSameEnvelopes(const EnvelopeLists& a, const EnvelopeLists& c, double tolerance) {
    expectClose(a.reaction, c.reaction, tolerance, "reaction");
    expectClose(a.moment, c.moment, tolerance, "support moment");
    expectClose(a.settlement, c.settlement, tolerance, "settlement");
    expectClose(a.momentLeft, c.momentLeft, tolerance, "moment left");
    expectClose(a.momentRight, c.momentRight, tolerance, "moment right");
    expectClose(a.shearLeft, c.shearLeft, tolerance, "shear left");
    expectClose(a.shearRight, c.shearRight, tolerance, "shear right");
    expectClose(a.deflection, c.deflection, tolerance, "deflection");
}

// An end support of flexibility 99.9 or more leaves the end practically unsupported: the
// reaction there is a small difference of large terms, which the C functions' inverted matrix
// forms to about 1e-6 to 1e-4 (the test below shows the engine nearer the test solver).
bool floatingEnd(const kb::HostBeam& host) {
    return host.supportFlex[0] >= 99.9 || host.supportFlex[idx(host.spanCount)] >= 99.9;
}

// The C functions leave a moment of rotation / 1e12 at an end of flexibility 1e12, which the
// model pins exactly; where that moment is not below 1e-12 of the beam's largest, the beam's
// moments differ by about as much (a one-span beam with no other moment, a floating end).
bool pinSensitive(const kb::HostBeam& host, const EnvelopeLists& c) {
    const double scale = largest(c.moment);
    const std::size_t last = c.moment.size() - 3;
    for (std::size_t k = 0; k < 3; ++k) {
        if ((host.endFlexLeft == 1e12 && std::fabs(c.moment[k]) > 1e-13 * scale) ||
            (host.endFlexRight == 1e12 && std::fabs(c.moment[last + k]) > 1e-13 * scale)) {
            return true;
        }
    }
    return false;
}
constexpr double kFloatingEndTolerance = 1e-4;

TEST(AgainstCFunctions, EnvelopesOfTheSeededBeamsInEveryHingeMode) {
    int compared = 0;
    int mended = 0;
    int loosely = 0;
    for (int seed = 1; seed <= 400; ++seed) {
        for (const int mode : {0, -1, -2}) {
            const kb::HostBeam host = kb::randomBeam(static_cast<std::uint64_t>(seed), mode);
            const Converted beam = convert(host);
            if (beam.mended) {
                ++mended;
                continue;
            }
            if (beam.inert && mode == -2) {
                continue;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ", hinge mode " + std::to_string(mode));
            const kelvo::Model model(beam.beam);
            EnvelopeLists c = cEnvelopes(host);
            EnvelopeLists e = listsOf(model.envelopes(kb::kIntervals, beam.hinges));
            const bool pin = pinSensitive(host, c);
            const bool loose = floatingEnd(host) || pin;
            if (pin) {
                // The model's pinned end carries exactly no moment; the C functions' the
                // residue, and the other moments follow it.
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_EQ(e.moment[k] * (host.endFlexLeft == 1e12 ? 1 : 0), 0.0);
                    c.moment[k] = e.moment[k] = 0.0;
                    c.moment[c.moment.size() - 1 - k] = e.moment[e.moment.size() - 1 - k] = 0.0;
                }
            }
            expectSameEnvelopes(e, c, loose ? kFloatingEndTolerance : kCTolerance);
            loosely += loose ? 1 : 0;
            ++compared;
        }
    }
    const std::array<double, 11> zeros{};
    ROTULES_PLASTIQUES(0, const_cast<double*>(zeros.data()));
    // Most beams are compared; a few groups closed by a uniform load on every span are not.
    EXPECT_GE(compared, 850);
    EXPECT_LE(mended, 200);
    EXPECT_LE(loosely, 200);
    std::printf("compared %d analyses (%d at 1e-4), %d with a mended group left out\n", compared,
                loosely, mended);
}

// Seeded beam 19 ends on a support of flexibility 129: its settlement there is the small
// reaction times that flexibility. The engine's agrees with the test solver's to 1e-9; the C
// functions' is off by about 1e-6.
TEST(AgainstCFunctions, AFloatingEndIsNearerTheTestSolverThroughTheEngine) {
    kb::HostBeam host = kb::randomBeam(19, 0);
    const int n = host.spanCount;
    ASSERT_GE(host.supportFlex[0], 99.9);
    ts::Beam beam;
    for (int i = 1; i <= n; ++i) {
        beam.spanLength.push_back(host.spanLength[idx(i)]);
        beam.stiffness.push_back(host.modulus[idx(i)] * host.inertia[idx(i)]);
    }
    beam.supportFlex.assign(host.supportFlex.begin(), host.supportFlex.begin() + n + 1);
    beam.endFlexLeft = host.endFlexLeft;
    beam.endFlexRight = host.endFlexRight;
    // Every load permanent and on its own, so that the C code 1 is the plain sum.
    std::vector<ts::Load> loads;
    for (int r = 1; r <= host.loadCount; ++r) {
        double* f = &host.loads[idx(r * kb::kRowFields)];
        f[7] = 1.0;
        f[8] = 0.0;
        const auto kind = static_cast<ts::Kind>(static_cast<int>(f[1]));
        for (int s = 1; s <= n; ++s) {
            if (f[1] == 1.0 && f[2] == 0.0) {
                loads.push_back({kind, s, f[3]});
            }
        }
        if (!(f[1] == 1.0 && f[2] == 0.0)) {
            loads.push_back({kind, static_cast<int>(f[2]), f[3], f[4], f[5], f[6]});
        }
    }
    const Converted converted = convert(host);
    const double engine =
        kelvo::Model(converted.beam).envelopes(12).supports[0].settlement.permanent;
    const double c = cEnvelopes(host).settlement[0];
    const double exact = ts::solve(beam, loads).settlement[0];
    EXPECT_NEAR(engine, exact, 1e-9 * std::fabs(exact));
    EXPECT_GT(std::fabs(c - exact), 1e-7 * std::fabs(exact));
}

// ---- Groups act together ----

// Spans 6, 8, 6 m of equal stiffness, 12 kN/m permanent on every span, a variable group of a
// 50 kN force at mid-span 2 and 8 kN/m on every span, 4 intervals.
kelvo::Beam groupExample(bool uniformFirst) {
    kelvo::Beam beam;
    beam.spans = {{6.0, 3e7, 0.004}, {8.0, 3e7, 0.004}, {6.0, 3e7, 0.004}};
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 12.0)};
    const kelvo::Load force =
        kelvo::Load::point(2, 50.0, 4.0, kelvo::Category::variable).inGroup("traffic");
    const kelvo::Load uniform =
        kelvo::Load::uniform(kelvo::kEverySpan, 8.0, kelvo::Category::variable).inGroup("traffic");
    if (uniformFirst) {
        beam.loads.push_back(uniform);
        beam.loads.push_back(force);
    } else {
        beam.loads.push_back(force);
        beam.loads.push_back(uniform);
    }
    return beam;
}

TEST(Groups, ActTogetherWhateverTheOrderOfTheirLoads) {
    const kelvo::Envelopes a = kelvo::Model(groupExample(false)).envelopes(4);
    const kelvo::Envelopes b = kelvo::Model(groupExample(true)).envelopes(4);
    // The beam and its loads are symmetric, and so are the bounds.
    EXPECT_NEAR(a.supports[1].moment.lower, a.supports[2].moment.lower, 1e-9);
    EXPECT_NEAR(a.supports[1].moment.lower, -134.444444444, 1e-6);
    EXPECT_NEAR(a.supports[0].reaction.upper, a.supports[3].reaction.upper, 1e-9);
    for (std::size_t j = 0; j < a.supports.size(); ++j) {
        EXPECT_NEAR(a.supports[j].moment.lower, b.supports[j].moment.lower, 1e-9);
        EXPECT_NEAR(a.supports[j].reaction.upper, b.supports[j].reaction.upper, 1e-9);
    }
    for (std::size_t s = 0; s < a.spans.size(); ++s) {
        for (std::size_t i = 0; i < a.spans[s].sections.size(); ++i) {
            EXPECT_NEAR(a.spans[s].sections[i].momentRight.upper,
                        b.spans[s].sections[i].momentRight.upper, 1e-9);
        }
    }
}

TEST(Groups, AUniformLoadOnEverySpanInAGroupActsAsOne) {
    auto beamWith = [](std::vector<kelvo::Load> variable) {
        kelvo::Beam beam;
        beam.spans = {{6.0, 3e7, 0.004}, {8.0, 3e7, 0.004}, {6.0, 3e7, 0.004}};
        beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 12.0)};
        for (kelvo::Load& load : variable) {
            beam.loads.push_back(load.inGroup("traffic"));
        }
        return kelvo::Model(beam).envelopes(4);
    };
    const auto v = kelvo::Category::variable;
    const kelvo::Envelopes every = beamWith({kelvo::Load::uniform(kelvo::kEverySpan, 8.0, v)});
    const kelvo::Envelopes three =
        beamWith({kelvo::Load::uniform(1, 8.0, v), kelvo::Load::uniform(2, 8.0, v),
                  kelvo::Load::uniform(3, 8.0, v)});
    EXPECT_NEAR(every.supports[1].moment.lower, -101.111111111, 1e-6);
    EXPECT_NEAR(every.supports[1].moment.lower, three.supports[1].moment.lower, 1e-9);
}

// ---- Long beams ----

TEST(LongBeams, TwoHundredEqualSpansUnderAUniformLoad) {
    constexpr int n = 200;
    constexpr double q = 10.0;
    constexpr double L = 5.0;
    kelvo::Beam beam;
    beam.spans.assign(n, {L, 2e8, 1e-4});
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, q)};
    const kelvo::Envelopes env = kelvo::Model(beam).envelopes(2);
    ASSERT_EQ(env.supports.size(), idx(n) + 1);
    double total = 0.0;
    for (const kelvo::SupportEnvelope& s : env.supports) {
        total += s.reaction.permanent;
    }
    EXPECT_NEAR(total, q * L * n, 1e-9 * q * L * n);
    EXPECT_EQ(env.supports.front().moment.permanent, 0.0);  // pinned ends
    EXPECT_EQ(env.supports.back().moment.permanent, 0.0);
    // Far from the ends the beam is as if it had no end: -qL^2/12 over the supports and
    // +qL^2/24 at mid-span.
    EXPECT_NEAR(env.supports[100].moment.permanent, -q * L * L / 12, 1e-9 * q * L * L);
    EXPECT_NEAR(env.spans[99].sections[1].momentRight.permanent, q * L * L / 24, 1e-9 * q * L * L);
    for (int j = 0; j <= n; ++j) {
        EXPECT_NEAR(env.supports[idx(j)].moment.permanent,
                    env.supports[idx(n - j)].moment.permanent, 1e-9 * q * L * L);
        EXPECT_NEAR(env.supports[idx(j)].reaction.permanent,
                    env.supports[idx(n - j)].reaction.permanent, 1e-9 * q * L);
    }
}

// The windows left out only what stays below rounding: the same sums formed here from responses
// of the whole beam.
TEST(LongBeams, WindowsGiveTheSumsOfTheWholeBeam) {
    std::mt19937_64 rng(99);
    const ts::Beam beam = ts::randomBeam(rng, 300);
    const en::Beam engine(engineBeamOf(beam));
    std::vector<en::Load> loads;
    std::vector<en::Action> permanent, group;
    std::vector<std::vector<en::Action>> single;
    for (int k = 0; k < 600; ++k) {
        const en::Action action =
            actionOf(ts::randomLoad(rng, beam, static_cast<ts::Kind>(1 + k % 5)));
        const bool variable = k % 3 != 0;
        const bool grouped = variable && k % 17 == 1;
        loads.push_back({action, variable, grouped ? 4 : -1});
        (variable ? (grouped ? group : single.emplace_back()) : permanent).push_back(action);
    }
    const std::vector<en::SectionPoint> points = en::equalSections(engine, 4);
    const en::Superposition windowed = en::superpose(engine, loads, {}, points);
    EXPECT_TRUE(windowed.windowed);
    EXPECT_LE(windowed.skippedBound, 1e-12);

    en::Superposition whole;
    whole.supports.resize(windowed.supports.size());
    whole.points.resize(points.size());
    auto add = [&](const en::Response& r, bool variable) {
        auto into = [&](en::Sums& sums, double v) {
            (variable ? (v < 0 ? sums.negative : sums.positive) : sums.permanent) += v;
        };
        for (int j = 0; j <= engine.spans(); ++j) {
            into(whole.supports[idx(j)].moment, r.momentAt(j));
            into(whole.supports[idx(j)].reaction, r.reactionAt(j));
            into(whole.supports[idx(j)].settlement, r.settlementAt(j));
        }
        for (std::size_t p = 0; p < points.size(); ++p) {
            const en::PointValues v = engine.valuesAt(r, points[p].span, points[p].x);
            into(whole.points[p].momentRight, v.momentRight);
            into(whole.points[p].shearRight, v.shearRight);
            into(whole.points[p].deflection, v.deflection);
        }
    };
    add(engine.respond(permanent), false);
    add(engine.respond(group), true);
    for (const std::vector<en::Action>& unit : single) {
        add(engine.respond(unit), true);
    }
    for (int which : {0, 1, 2}) {
        SCOPED_TRACE(which);
        expectQuantities(ofSums(windowed, which), ofSums(whole, which), 1e-12);
    }
}

// ---- Pins and refusals ----

TEST(Ends, APinnedEndCarriesExactlyNoMoment) {
    kelvo::Beam beam;
    beam.spans = {{4.0, 1.0, 1.0}, {4.0, 1.0, 1.0}};
    beam.supports = {0.0, 0.5, 0.0};
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 1.0),
                  kelvo::Load::point(1, 3.0, 1.0, kelvo::Category::variable)};
    const kelvo::Envelopes env = kelvo::Model(beam).envelopes(4);
    for (std::size_t j : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_EQ(env.supports[j].moment.permanent, 0.0);
        EXPECT_EQ(env.supports[j].moment.lower, 0.0);
        EXPECT_EQ(env.supports[j].moment.upper, 0.0);
    }
    EXPECT_EQ(env.spans[0].sections[0].momentRight.permanent, 0.0);
}

struct Refused {
    const char* name;
    std::function<void(kelvo::Beam&)> change;
    std::string item;
    std::string ruleStart;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class Refusals : public testing::TestWithParam<Refused> {};

TEST_P(Refusals, NameTheFieldBeforeAnyWork) {
    kelvo::Beam beam;
    beam.spans = {{6.0, 3e7, 0.004}, {8.0, 3e7, 0.004}};
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 12.0)};
    GetParam().change(beam);
    try {
        const kelvo::Model model(beam);
        static_cast<void>(model.envelopes(4, {kelvo::HingeMode::redistribution, {1.0, 0.9}}));
        FAIL() << "accepted";
    } catch (const kelvo::InputError& error) {
        EXPECT_EQ(error.item(), GetParam().item);
        EXPECT_EQ(error.rule().rfind(GetParam().ruleStart, 0), 0U) << error.rule();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    Refusals,
    testing::Values(Refused{"zeroSpan", [](kelvo::Beam& b) { b.spans[1].length = 0.0; },
                            "spans[1].length", "0 is not positive"},
                    Refused{"negativeSpan", [](kelvo::Beam& b) { b.spans[0].length = -2.0; },
                            "spans[0].length", "-2 is not positive"},
                    Refused{
                        "loadBeyondSpan",
                        [](kelvo::Beam& b) { b.loads.push_back(kelvo::Load::point(1, 5.0, 6.5)); },
                        "loads[1].position", "6.5 lies beyond span 1"},
                    Refused{"wrongHingeCount", [](kelvo::Beam&) {}, "hinges.coefficients",
                            "a beam of 2 spans needs 3 coefficients"},
                    Refused{"floatingFixedBeam",
                            [](kelvo::Beam& b) {
                                b.supports = {1e40, 1e40, 1e40};
                                b.ends = {kelvo::kFixedEnd, kelvo::kFixedEnd};
                            },
                            "spans", "double precision cannot solve"},
                    Refused{"noStiffness", [](kelvo::Beam& b) { b.spans[0].E = 5e-324; },
                            "spans[0].E", "the results are not finite numbers: E = 5e-324"}),
    [](const testing::TestParamInfo<Refused>& p) { return std::string(p.param.name); });

TEST(Refusals, AStiffSpanIsSolvedNotCalledSingular) {
    kelvo::Beam beam;
    beam.spans = {{6.0, 1e308, 1e-4}, {8.0, 3e7, 0.004}};
    beam.ends = {kelvo::kFixedEnd, kelvo::kPinnedEnd};
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 12.0)};
    const kelvo::Envelopes env = kelvo::Model(beam).envelopes(4);
    double total = 0.0;
    for (const kelvo::SupportEnvelope& s : env.supports) {
        total += s.reaction.permanent;
    }
    EXPECT_NEAR(total, 12.0 * 14.0, 1e-9 * 168.0);
}

// With pinned ends, a beam on supports of flexibility 1e40 is a beam on equal springs: what the
// springs decide is well conditioned and solved, the same for any flexibility that swamps the
// beam's own.
TEST(Refusals, APinnedBeamOnVerySoftSupportsIsSolved) {
    auto moments = [](double k) {
        kelvo::Beam beam;
        beam.spans = {{6, 3e7, 4e-3}, {8, 3e7, 4e-3}, {6, 3e7, 4e-3}, {5, 3e7, 4e-3}};
        beam.supports.assign(5, k);
        beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 12), kelvo::Load::point(2, 50, 3)};
        const kelvo::Envelopes env = kelvo::Model(beam).envelopes(4);
        return std::vector<double>{env.supports[1].moment.permanent,
                                   env.supports[2].moment.permanent,
                                   env.supports[3].moment.permanent};
    };
    expectClose(moments(1e40), moments(1e20), 1e-12, "support moment");
}

TEST(Refusals, TheViewsInTheCLayoutTakeOnlyBeamsWithinItsLimits) {
    kelvo::Beam beam;
    beam.spans.assign(11, {5.0, 2e8, 1e-4});
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 1.0)};
    const kelvo::Model model(beam);
    EXPECT_EQ(model.envelopes(3).spans.size(), 11U);
    EXPECT_THROW(static_cast<void>(model.supports(0)), kelvo::InputError);
    EXPECT_THROW(static_cast<void>(model.span(1, 12)), kelvo::InputError);
    EXPECT_THROW(static_cast<void>(model.loadTable()), kelvo::InputError);
}

}  // namespace
