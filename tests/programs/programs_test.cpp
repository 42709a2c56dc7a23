// The kelvo command and its parts: the beam-file reader's messages, the example beams against an
// independent stiffness-method solver, the reports against their expected files, the diagrams,
// the exit statuses and the all-or-nothing outputs.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "beamfile/beam_file.h"
#include "beamfile/format.h"
#include "command_run.h"
#include "programs/progress.h"
#include "programs/report.h"
#include "support/beam_solver.h"

namespace {

namespace fs = std::filesystem;
namespace ts = kelvo::testsupport;
using namespace kelvo::testcommand;  // NOLINT(google-build-using-namespace)
using kelvo::cli::BeamFile;

// Holds one .txt and one .json for every name in kExampleNames. The Reports suite reads them as
// its reference, and writes them itself when updating() is true, so their contents are the
// command's own earlier output and not figures worked out by hand.
const fs::path kExpected = kSource / "tests" / "programs" / "expected";

// Agreement with the stiffness solver: relative to the largest value of the quantity on the
// beam, so that values near zero are held to the same absolute accuracy as the extremes.
constexpr double kSolverTolerance = 1e-9;
// Numbers of the JSON report against the expected file.
constexpr double kJsonTolerance = 1e-9;

// These are file names without the extension, directly under the examples folder. The list feeds
// the Examples suite, both tests of the Reports suite and the report-size test, so a name added
// here also needs its pair of files in kExpected; a run with KELVO_UPDATE_EXPECTED=1 writes them.
const std::vector<std::string> kExampleNames = {"bridge_deck", "elastic_support_settlement",
                                                "trapezoidal_couple", "hinge_redistribution"};

// --- The reader -------------------------------------------------------------------------------

struct ReaderCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold only letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string text;
    // The whole text of the exception, compared for equality. It starts with "beam.json" because
    // that is the source name the test hands to the parser; no file of that name is opened.
    std::string message;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. It keeps
// listings and failures to the case's name, where the default would print the raw bytes of the
// struct.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Has no state of its own: the fixture only ties the parameter type to the table below, and each
// case parses its own text.
class ReaderErrors : public testing::TestWithParam<ReaderCase> {};

// A case passes only if parseBeamFile throws FileError with exactly the expected text. FAIL()
// records a failure and returns from the test, so the handler below does not swallow it; an
// exception of another type passes the handler by, and GoogleTest reports it as a failure.
TEST_P(ReaderErrors, NameThePlaceAndTheRule) {
    const ReaderCase& c = GetParam();
    try {
        static_cast<void>(kelvo::cli::parseBeamFile(c.text, "beam.json"));
        FAIL() << "accepted: " << c.text;
    } catch (const kelvo::cli::FileError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// A fragment without its outer braces, so that a case can add further fields after it. The
// expected messages depend on its numbers: two spans give the supports 0 to 2, and the length of 6
// is what makes a position of 7.5 invalid.
const std::string kSpans = R"("spans": [{"length": 6, "E": 3e7, "I": 0.004},
                                         {"length": 6, "E": 3e7, "I": 0.004}])";

// Takes the loads as JSON objects separated by commas, without the brackets, and gives a complete
// beam file on the two spans of kSpans. The first object is loads[0] in the reader's messages.
std::string withLoads(const std::string& loads) {
    return "{" + kSpans + R"(, "loads": [)" + loads + "]}";
}

// Three valid loads that end in a comma, so another load has to follow. That load is then
// loads[3], which shows that a message counts from 0 and names the load at fault, not merely the
// first in the list.
const std::string kThreeLoads = R"({"kind": "uniform", "span": "all", "value": 12},
    {"kind": "uniform", "span": 2, "value": 8, "category": "variable"},
    {"kind": "couple", "span": 1, "value": 10, "position": 2},)";

INSTANTIATE_TEST_SUITE_P(
    Table,
    ReaderErrors,
    testing::Values(
        ReaderCase{"syntaxError", "{\n  \"spans\": [\n    {\"length\": 6,, \"E\": 1}\n]}",
                   "beam.json:3:18: syntax error while parsing object key - unexpected ','; "
                   "expected string literal"},
        ReaderCase{"emptyFile", "",
                   "beam.json:1:1: syntax error while parsing value - unexpected end of input; "
                   "expected '[', '{', or a literal"},
        ReaderCase{"notAnObject", "[1, 2]",
                   "beam.json: a beam file holds one JSON object, got an array"},
        ReaderCase{"noSpans", "{\"loads\": []}", "beam.json: spans: missing"},
        ReaderCase{"unknownField", "{" + kSpans + ", \"load\": []}",
                   "beam.json: load: unknown field (known here: title, units, spans, supports, "
                   "ends, actions, loads, traffic, hinges, sections, factors, combinations, "
                   "envelopes)"},
        ReaderCase{"positionBeyondSpan",
                   withLoads(kThreeLoads + R"({"kind": "point", "span": 2, "value": 50,
                                              "position": 7.5})"),
                   "beam.json: loads[3].position: 7.5 lies beyond span 2, whose length is 6"},
        ReaderCase{"missingPosition", withLoads(R"({"kind": "point", "span": 2, "value": 50})"),
                   "beam.json: loads[0].position: missing"},
        ReaderCase{"stringForNumber", withLoads(R"({"kind": "uniform", "span": 1, "value": "12"})"),
                   "beam.json: loads[0].value: expected a number, got the string \"12\""},
        ReaderCase{"fractionalSpan", withLoads(R"({"kind": "uniform", "span": 1.5, "value": 1})"),
                   "beam.json: loads[0].span: 1.5 is not a whole number"},
        ReaderCase{"pointOnAllSpans",
                   withLoads(R"({"kind": "point", "span": "all", "value": 1, "position": 1})"),
                   "beam.json: loads[0].span: only a uniform load may act on \"all\" spans"},
        ReaderCase{"unknownKind", withLoads(R"({"kind": "wind", "span": 1, "value": 1})"),
                   "beam.json: loads[0].kind: \"wind\" is not uniform, point, couple, linear or "
                   "settlement"},
        ReaderCase{"fieldOfAnotherKind",
                   withLoads(R"({"kind": "uniform", "span": 1, "value": 1, "position": 2})"),
                   "beam.json: loads[0].position: unknown field (known here: kind, span, value, "
                   "action, category, group)"},
        ReaderCase{"category", withLoads(R"({"kind": "uniform", "span": 1, "value": 1,
                                             "category": "live"})"),
                   "beam.json: loads[0].category: \"live\" is not \"permanent\" or \"variable\""},
        ReaderCase{"groupOfTwoCategories",
                   withLoads(R"({"kind": "uniform", "span": 1, "value": 1, "group": "g"},
                                {"kind": "uniform", "span": 2, "value": 1, "group": "g",
                                 "category": "variable"})"),
                   "beam.json: loads[1].category: variable in group \"g\", whose first load "
                   "(loads[0]) is permanent"},
        ReaderCase{"settledSupport",
                   withLoads(R"({"kind": "settlement", "support": 3, "value": 0.01})"),
                   "beam.json: loads[0].support: the beam has no support 3 (supports are 0 to 2)"},
        ReaderCase{"supportCount", "{" + kSpans + R"(, "supports": [{"flexibility": 0}]})",
                   "beam.json: supports: a beam of 2 spans has 3 supports, got 1"},
        ReaderCase{"endName", "{" + kSpans + R"(, "ends": {"left": "clamped"}})",
                   "beam.json: ends.left: \"clamped\" is not \"fixed\", \"pinned\" or "
                   "{\"flexibility\": e}"},
        ReaderCase{"negativeEnd", "{" + kSpans + R"(, "ends": {"right": {"flexibility": -1}}})",
                   "beam.json: ends.right: -1 is negative"},
        ReaderCase{"zeroStiffness", R"({"spans": [{"length": 6, "E": 0, "I": 1}]})",
                   "beam.json: spans[0].E: 0 is not positive"},
        ReaderCase{"hingeCoefficients", "{" + kSpans + R"(, "hinges": {"mode": "redistribution",
                                                  "coefficients": [1, 0.8]}})",
                   "beam.json: hinges.coefficients: a beam of 2 spans needs 3 coefficients "
                   "(supports 0 to 2), got 2"},
        ReaderCase{"hingeMode", "{" + kSpans + R"(, "hinges": {"mode": "plastic"}})",
                   "beam.json: hinges.mode: \"plastic\" is not \"none\", \"redistribution\" or "
                   "\"capacity\""},
        ReaderCase{"sections", "{" + kSpans + R"(, "sections": 0})",
                   "beam.json: sections: 0 is not 1 or more"},
        ReaderCase{"negativeFactor",
                   "{" + kSpans + R"(, "factors": {"uls": {"permanentUnfavourable": 1.35,
                       "permanentFavourable": 1, "variable": -1.5}}})",
                   "beam.json: factors.uls.variable: -1.5 is not a finite factor of 0 or more"},
        ReaderCase{"numberOverflow", "{" + kSpans + R"(, "sections": 1e999})",
                   "beam.json: sections: number overflow parsing '1e999'"}),
    [](const testing::TestParamInfo<ReaderCase>& param) { return param.param.name; });

// Parses one document and reads back values that mostly differ from the defaults, such as 6
// sections against 12 or a fixed left end against a pinned one, so that a field the reader ignored
// would show up as its default. The second, bare document then checks those defaults themselves.
TEST(Reader, ReadsEveryFieldOfTheFormat) {
    const BeamFile file = kelvo::cli::parseBeamFile(R"({
      "title": "t", "units": {"length": "m", "force": "kN"},
      "spans": [{"length": 6, "E": 3e7, "I": 0.004}, {"length": 8, "E": 3e7, "I": 0.004}],
      "supports": [{"flexibility": 0}, {"flexibility": 1e-5}, {"flexibility": 0}],
      "ends": {"left": "fixed", "right": {"flexibility": 1e-4}},
      "loads": [
        {"kind": "uniform", "span": "all", "value": 12},
        {"kind": "uniform", "span": 2, "value": 8, "category": "variable", "group": "traffic"},
        {"kind": "point", "span": 2, "value": 50, "position": 4, "category": "variable",
         "group": "traffic"},
        {"kind": "linear", "span": 1, "start": 2, "end": 5, "position": 1, "length": 3},
        {"kind": "settlement", "support": 1, "value": 0.005}],
      "hinges": {"mode": "capacity", "coefficients": [-50, -60, -70]},
      "sections": 6,
      "factors": {"uls": {"permanentUnfavourable": 1.35, "permanentFavourable": 1,
                          "variable": 1.5},
                  "sls": {"permanentUnfavourable": 1, "permanentFavourable": 1, "variable": 1}}
    })",
                                                    "beam.json");
    EXPECT_EQ(file.title, "t");
    EXPECT_EQ(file.units.force, "kN");
    ASSERT_EQ(file.beam.spans.size(), 2U);
    EXPECT_EQ(file.beam.spans[1].length, 8.0);
    EXPECT_EQ(file.beam.supports, (std::vector<double>{0.0, 1e-5, 0.0}));
    // The word "fixed" and a numeric flexibility end up in the same field: the beam keeps one
    // number per end, and the named conditions are particular values of it.
    EXPECT_EQ(file.beam.ends.left, kelvo::cli::kFixedFlexibility);
    EXPECT_EQ(file.beam.ends.right, 1e-4);
    ASSERT_EQ(file.beam.loads.size(), 5U);
    // The string "all" is stored as the marker kEverySpan in a single load and is not expanded by
    // the reader, so the count of five loads above is the count in the file. Code that walks the
    // loads has to handle the marker, as permanentLoads does.
    EXPECT_EQ(file.beam.loads[0].span, kelvo::kEverySpan);
    EXPECT_EQ(file.beam.loads[0].category, kelvo::Category::permanent);
    EXPECT_EQ(file.beam.loads[2].group, "traffic");
    // For a linear load the file's "start" and "end" are intensities, 2 and 5 here, and "end" is
    // stored as endValue. The extent of the load is given apart from them, by its position and
    // length.
    EXPECT_EQ(file.beam.loads[3].endValue, 5.0);
    EXPECT_EQ(file.beam.loads[3].length, 3.0);
    EXPECT_EQ(file.beam.loads[4].kind, kelvo::LoadKind::settlement);
    // A settlement belongs to a support and not to a span, yet its support number is kept in the
    // same span field. The number therefore counts from 0 for this kind, while the other loads
    // count spans from 1.
    EXPECT_EQ(file.beam.loads[4].span, 1);
    EXPECT_EQ(file.hinges.mode, kelvo::HingeMode::capacity);
    EXPECT_EQ(file.sections, 6);
    ASSERT_EQ(file.factors.size(), 2U);
    EXPECT_EQ(file.factors[0].name, "uls");  // in the order of the file
    EXPECT_EQ(file.factors[0].factors.permanentUnfavourable, 1.35);
    // Defaults: pinned ends, rigid supports, 12 sections, no hinges.
    const BeamFile bare =
        kelvo::cli::parseBeamFile(R"({"spans": [{"length": 1, "E": 1, "I": 1}]})", "b.json");
    // A pinned end is a large finite flexibility, not an infinity. The left end is checked against
    // the constant and the right against the number 1e12, so a change of the constant is noticed
    // here.
    EXPECT_EQ(bare.beam.ends.left, kelvo::cli::kPinnedFlexibility);
    EXPECT_EQ(bare.beam.ends.right, 1e12);
    // An absent list stays empty and is not filled with zeros. Empty therefore means rigid
    // supports to whoever reads the beam, and solverBeam has to write the zeros out.
    EXPECT_TRUE(bare.beam.supports.empty());
    EXPECT_EQ(bare.sections, 12);
    EXPECT_EQ(bare.hinges.mode, kelvo::HingeMode::none);
}

// --- The examples against the stiffness solver ------------------------------------------------

ts::Beam solverBeam(const kelvo::Beam& beam) {
    ts::Beam b;
    for (const kelvo::Span& s : beam.spans) {
        b.spanLength.push_back(s.length);
        b.stiffness.push_back(s.E * s.I);
    }
    // The solver is given one flexibility per support, and a beam has one support more than it has
    // spans: three spans without a list give four zeros.
    b.supportFlex =
        beam.supports.empty() ? std::vector<double>(beam.spans.size() + 1, 0.0) : beam.supports;
    // The end flexibilities go over unchanged, so both calculations use the same finite numbers
    // for a fixed or a pinned end and their results can agree to the tight tolerance.
    b.endFlexLeft = beam.ends.left;
    b.endFlexRight = beam.ends.right;
    return b;
}

// Keeps only the permanent loads, because the test compares the permanent column of the envelopes,
// and writes a load on every span out as one load per span, since the solver's loads name a single
// span or support.
std::vector<ts::Load> permanentLoads(const kelvo::Beam& beam) {
    std::vector<ts::Load> loads;
    for (const kelvo::Load& l : beam.loads) {
        if (l.category != kelvo::Category::permanent) {
            continue;
        }
        // The kind is carried over by its numeric value, so the two enumerations must list the
        // same kinds in the same order. A kind inserted in just one of them would still compile
        // and would turn one sort of load into another.
        const auto kind = static_cast<ts::Kind>(static_cast<int>(l.kind));
        // The kind is tested along with the span because for a settlement that field holds a
        // support number, which must not be read as a marker for all spans. On a beam of three
        // spans a uniform load of 12 becomes three loads of 12, on spans 1, 2 and 3.
        if (l.kind == kelvo::LoadKind::uniform && l.span == kelvo::kEverySpan) {
            for (std::size_t s = 1; s <= beam.spans.size(); ++s) {
                loads.push_back({kind, static_cast<int>(s), l.value});
            }
        } else {
            loads.push_back({kind, l.span, l.value, l.position, l.endValue, l.length});
        }
    }
    return loads;
}

// Gives the largest absolute value, and 0 for an empty list. The sign is dropped because the
// result serves as a scale: for -80 and 30 it is 80.
double largest(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) {
        m = std::max(m, std::fabs(x));
    }
    return m;
}

// Compares a quantity over the whole beam with the solver, each value against the largest.
void expectAgreement(const std::string& what,
                     const std::vector<double>& actual,
                     const std::vector<double>& expected) {
    // The sizes must match before the loop indexes both lists. A failed ASSERT returns from this
    // helper only, so the calling test goes on to its next quantity.
    ASSERT_EQ(actual.size(), expected.size());
    // If the largest expected moment is 500, every moment on the beam may differ by 5e-7,
    // including those that are nearly zero. If the solver gives nothing but zeros the tolerance is
    // 0 too, and the analysis must then return exact zeros.
    const double tolerance = kSolverTolerance * largest(expected);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " value " << i;
    }
}

// The parameter is the name of an example without its extension. The redistribution test further
// down shares the suite's name but is a plain TEST, so it runs once and not for every example.
class Examples : public testing::TestWithParam<std::string> {};

// Every example's permanent envelope, without the plastic-hinge correction, is the solution of
// the beam under its permanent loads.
TEST_P(Examples, PermanentEnvelopeAgreesWithTheStiffnessSolver) {
    BeamFile file = kelvo::cli::readBeamFile((kExamples / (GetParam() + ".json")).string());
    // The solver is purely elastic, so the correction has to be switched off before the analysis;
    // with it, the support moments of a file that asks for redistribution would differ by design.
    // An empty setting means the mode none.
    file.hinges = {};
    const kelvo::cli::Analysis analysis = kelvo::cli::analyse(file);
    const ts::Solution sol = ts::solve(solverBeam(file.beam), permanentLoads(file.beam));
    // Values of all the spans are gathered in one list per quantity, so that expectAgreement takes
    // its scale from the whole beam. Comparing span by span would tighten the tolerance on a
    // lightly loaded span.
    std::vector<double> moment, momentRef, shear, shearRef, deflection, deflectionRef;
    for (const kelvo::SpanEnvelope& span : analysis.envelopes.spans) {
        for (const kelvo::SectionEnvelope& s : span.sections) {
            // Each section gives two values, its left and right limits, and the solver's -1 and +1
            // ask for the same sides. They differ where a couple makes the moment jump or a point
            // load makes the shear jump, so the order in the two lists must be the same.
            moment.insert(moment.end(), {s.momentLeft.permanent, s.momentRight.permanent});
            momentRef.insert(momentRef.end(),
                             {sol.moment(span.span, s.x, -1), sol.moment(span.span, s.x, +1)});
            shear.insert(shear.end(), {s.shearLeft.permanent, s.shearRight.permanent});
            shearRef.insert(shearRef.end(),
                            {sol.shear(span.span, s.x, -1), sol.shear(span.span, s.x, +1)});
            deflection.push_back(s.deflection.permanent);
            deflectionRef.push_back(sol.deflection(span.span, s.x));
        }
    }
    // The supports of the envelope are read in their own order and set against the solver's
    // vectors by index, so both must run from the left end of the beam to the right, starting at
    // support 0.
    std::vector<double> reaction, supportMoment, settlement;
    for (const kelvo::SupportEnvelope& s : analysis.envelopes.supports) {
        reaction.push_back(s.reaction.permanent);
        supportMoment.push_back(s.moment.permanent);
        settlement.push_back(s.settlement.permanent);
    }
    expectAgreement("moment", moment, momentRef);
    expectAgreement("shear", shear, shearRef);
    expectAgreement("deflection", deflection, deflectionRef);
    expectAgreement("reaction", reaction, sol.supportReaction);
    expectAgreement("support moment", supportMoment, sol.supportMoment);
    expectAgreement("settlement", settlement, sol.settlement);
}

INSTANTIATE_TEST_SUITE_P(All, Examples, testing::ValuesIn(kExampleNames));

// With redistribution, the permanent moment is the elastic one plus the straight line between
// the corrections (c - 1) P of the two supports, and the shear gains its slope.
TEST(Examples, RedistributedPermanentMomentIsTheElasticOnePlusTheSupportCorrections) {
    const BeamFile file =
        kelvo::cli::readBeamFile((kExamples / "hinge_redistribution.json").string());
    // The expected values below hold for this mode only, where the coefficients are multipliers of
    // the elastic support moments. Under the capacity mode the same field holds moments, as in the
    // reader's test with -50, -60 and -70, and the formula would make no sense.
    ASSERT_EQ(file.hinges.mode, kelvo::HingeMode::redistribution);
    const kelvo::cli::Analysis analysis = kelvo::cli::analyse(file);
    const ts::Solution sol = ts::solve(solverBeam(file.beam), permanentLoads(file.beam));
    const std::vector<double>& c = file.hinges.coefficients;
    std::vector<double> moment, momentRef, shear, shearRef;
    for (const kelvo::SpanEnvelope& span : analysis.envelopes.spans) {
        // Spans count from 1 and supports from 0, so span s lies between the supports s - 1 and s.
        // The same number then indexes the coefficients and the solver's support moments.
        const auto s = static_cast<std::size_t>(span.span);
        // With a coefficient of 0.8 and an elastic support moment of -100 the correction is (0.8 -
        // 1) x -100 = +20, which leaves -80 at the support. A coefficient of 1 gives no
        // correction.
        const double dMl = (c[s - 1] - 1.0) * sol.supportMoment[s - 1];
        const double dMr = (c[s] - 1.0) * sol.supportMoment[s];
        for (const kelvo::SectionEnvelope& section : span.sections) {
            // Runs from 0 at the left support to 1 at the right one. At 0 the moment receives the
            // whole of the left correction and none of the right, and halfway along it receives
            // half of each.
            const double t = section.x / span.length;
            moment.push_back(section.momentRight.permanent);
            momentRef.push_back(sol.moment(span.span, section.x) + t * dMr + (1 - t) * dMl);
            shear.push_back(section.shearRight.permanent);
            // The added shear is the slope of the added moment, so it is the same at every section
            // of a span. Corrections of +20 on the left and 0 on the right of a span of 10 change
            // its shear by -2.
            shearRef.push_back(sol.shear(span.span, section.x) + (dMr - dMl) / span.length);
        }
    }
    expectAgreement("moment", moment, momentRef);
    expectAgreement("shear", shear, shearRef);
    // Written with the number 0.8 and not with the coefficient read from the file, so the check
    // does not rest on the same input as the loop above. A different coefficient for support 2 in
    // the example would fail here.
    EXPECT_NEAR(analysis.envelopes.supports[2].moment.permanent, 0.8 * sol.supportMoment[2],
                kSolverTolerance * std::fabs(sol.supportMoment[2]));
}

// --- The command ------------------------------------------------------------------------------

// Numbers of two JSON documents agree to a relative tolerance; everything else is equal.
void expectSameJson(const nlohmann::json& actual,
                    const nlohmann::json& expected,
                    const std::string& path) {
    // Numbers are handled before the types are compared because the JSON library gives 6 and 6.0
    // different types, integer and floating point, though they are the same value in a report.
    if (expected.is_number() && actual.is_number()) {
        const double a = actual.get<double>();
        const double e = expected.get<double>();
        // The tolerance is absolute up to a magnitude of 1 and relative above it: 0.001 may be off
        // by 1e-9, 2500 by 2.5e-6. Without the lower bound of 1, an expected 0 would allow no
        // rounding at all.
        EXPECT_NEAR(a, e, kJsonTolerance * std::max(1.0, std::fabs(e))) << path;
        return;
    }
    ASSERT_EQ(actual.type(), expected.type()) << path;
    if (expected.is_object()) {
        // Equal sizes together with the presence of every expected key mean that the two objects
        // have the same keys, so an extra field in the report is caught as well as one that is
        // absent.
        ASSERT_EQ(actual.size(), expected.size()) << path;
        for (const auto& item : expected.items()) {
            // The key has to be known to exist before the next line, since indexing a constant
            // JSON object with an absent key is undefined behaviour in the library. The ASSERT
            // leaves only this level of the recursion; the levels above carry on.
            ASSERT_TRUE(actual.contains(item.key())) << path << "." << item.key();
            expectSameJson(actual[item.key()], item.value(), path + "." + item.key());
        }
    } else if (expected.is_array()) {
        ASSERT_EQ(actual.size(), expected.size()) << path;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The path grows with the recursion, from an empty string to something like
            // ".supports[1].reaction.lower", so that a failure names the value that differs.
            expectSameJson(actual[i], expected[i], path + "[" + std::to_string(i) + "]");
        }
    } else {
        EXPECT_EQ(actual, expected) << path;
    }
}

// KELVO_UPDATE_EXPECTED=1 rewrites the expected files from the command's output instead.
bool updating() {
    // getenv returns null for an unset variable, which must be tested before a string is made from
    // it. Only the exact text "1" switches the rewriting on; "0", "yes" or an empty value leave
    // the comparison as it is.
    const char* value = std::getenv("KELVO_UPDATE_EXPECTED");
    return value != nullptr && std::string(value) == "1";
}

// Runs the real command on each example. Its two tests are the comparison with the files in
// kExpected and, further down, the reading back of the beam that the JSON report carries.
class Reports : public testing::TestWithParam<std::string> {};

TEST_P(Reports, TextAndJsonMatchTheExpectedFiles) {
    const fs::path dir = scratch();
    const std::string beam = (kExamples / (GetParam() + ".json")).string();
    const CommandRun text = runCommand({"analyse", beam}, dir);
    const CommandRun json = runCommand({"analyse", beam, "--format", "json"}, dir);
    // The statuses are asserted before anything can be written, so that a run that failed in
    // updating mode does not replace the expected files with an empty or partial report.
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(text.err, "");
    const fs::path expectedText = kExpected / (GetParam() + ".txt");
    const fs::path expectedJson = kExpected / (GetParam() + ".json");
    // After a rewrite the comparisons below still run, against the files just written. A passing
    // test in this mode therefore says nothing about the values, and the changes show only in the
    // difference between the old and new files.
    if (updating()) {
        writeText(expectedText, text.out);
        writeText(expectedJson, json.out);
    }
    // The text report is compared character by character, spacing and rounding included, while the
    // JSON report is compared by value with a tolerance, because its numbers carry digits that can
    // vary in the last places.
    EXPECT_EQ(text.out, readText(expectedText));
    expectSameJson(nlohmann::json::parse(json.out), nlohmann::json::parse(readText(expectedJson)),
                   "");
}

INSTANTIATE_TEST_SUITE_P(All, Reports, testing::ValuesIn(kExampleNames));

// A final line break does not produce an empty last line, so "a\nb\n" gives two lines and the size
// of the result is the number of CSV rows with the header.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(Command, CsvHoldsTheValuesOfTheJsonReport) {
    const fs::path dir = scratch();
    const std::string beam = (kExamples / "bridge_deck.json").string();
    const CommandRun csv = runCommand({"analyse", beam, "--format", "csv"}, dir);
    const CommandRun json = runCommand({"analyse", beam, "-f", "json"}, dir);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = splitLines(csv.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "record,number,x_global,x_local,quantity,permanent,lower,upper,ultimate lower,"
              "ultimate upper,serviceability lower,serviceability upper");
    // 4 supports x 3 quantities, 3 spans x 13 sections x 5 quantities, and 3 spans x 3
    // quantities x 6 extremes (the lower and upper bounds', and those of the 2 sets).
    EXPECT_EQ(lines.size(), 1U + 12U + 195U + 54U);
    const nlohmann::json j = nlohmann::json::parse(json.out);
    const nlohmann::json& reaction = j["supports"][1]["reaction"];
    // The expected row takes its numbers from the JSON text by dump(), so both reports must write
    // a value with the same digits. The 6 is the support's abscissa along the beam, and the empty
    // field after it is the local abscissa, which a support lacks.
    std::ostringstream row;
    row << "support,1,6,,reaction," << reaction["permanent"].dump() << ","
        << reaction["lower"].dump() << "," << reaction["upper"].dump() << ","
        << reaction["factored"]["ultimate"]["lower"].dump() << ","
        << reaction["factored"]["ultimate"]["upper"].dump();
    EXPECT_EQ(lines[4].substr(0, row.str().size()), row.str());
    // Every section row gives both abscissas: along the beam, and from its span's left support.
    const std::vector<double> supportAt{0.0, 6.0, 14.0, 20.0};
    // The first 13 lines are the header and the 12 support rows. Those have no local abscissa, and
    // stod would throw on their empty field.
    for (std::size_t i = 13; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string record, number, global, local;
        std::getline(fields, record, ',');
        std::getline(fields, number, ',');
        std::getline(fields, global, ',');
        std::getline(fields, local, ',');
        ASSERT_TRUE(record == "section" || record == "extreme") << lines[i];
        // The number of a section or an extreme is its span, counted from 1, so span 2 starts at
        // supportAt[1]. A section 3 from the left support of span 2 must give 6 + 3 = 9 as its
        // global abscissa.
        EXPECT_NEAR(std::stod(global), supportAt[std::stoul(number) - 1] + std::stod(local), 1e-12)
            << lines[i];
    }
}

// The beam under "beam" in the JSON report is the beam-file writer's text: read back, it is the
// beam that was analysed, every default written out.
TEST_P(Reports, JsonEchoesTheBeamAsRead) {
    const fs::path dir = scratch();
    const std::string beam = (kExamples / (GetParam() + ".json")).string();
    const CommandRun json = runCommand({"analyse", beam, "--format", "json"}, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    // In the order of the report: the sets of partial factors keep the order of the file.
    const auto report = nlohmann::ordered_json::parse(json.out);
    ASSERT_TRUE(report.contains("beam"));
    const BeamFile original = kelvo::cli::readBeamFile(beam);
    const BeamFile echoed = kelvo::cli::parseBeamFile(report["beam"].dump(), "echo");
    EXPECT_EQ(echoed.title, original.title);
    EXPECT_EQ(echoed.units.length, original.units.length);
    EXPECT_EQ(echoed.units.force, original.units.force);
    ASSERT_EQ(echoed.beam.spans.size(), original.beam.spans.size());
    for (std::size_t i = 0; i < original.beam.spans.size(); ++i) {
        // Compared for exact equality, as are the other numbers of the beam: the report has to
        // print enough digits for each double to be read back as the same double.
        EXPECT_EQ(echoed.beam.spans[i].length, original.beam.spans[i].length);
        EXPECT_EQ(echoed.beam.spans[i].E, original.beam.spans[i].E);
        EXPECT_EQ(echoed.beam.spans[i].I, original.beam.spans[i].I);
    }
    // The beam-file writer gives supports only when the file has them (none: rigid).
    EXPECT_EQ(echoed.beam.supports, original.beam.supports);
    EXPECT_EQ(echoed.beam.ends.left, original.beam.ends.left);
    EXPECT_EQ(echoed.beam.ends.right, original.beam.ends.right);
    ASSERT_EQ(echoed.beam.loads.size(), original.beam.loads.size());
    for (std::size_t i = 0; i < original.beam.loads.size(); ++i) {
        const kelvo::Load& a = echoed.beam.loads[i];
        const kelvo::Load& b = original.beam.loads[i];
        // The fields are compared in one condition for every kind of load, including those a kind
        // does not use, so these must come back with the same default values too. The load's index
        // in the message tells which one differs.
        EXPECT_TRUE(a.kind == b.kind && a.span == b.span && a.value == b.value &&
                    a.position == b.position && a.endValue == b.endValue && a.length == b.length &&
                    a.category == b.category && a.group == b.group)
            << "load " << i;
    }
    EXPECT_EQ(echoed.hinges.mode, original.hinges.mode);
    EXPECT_EQ(echoed.hinges.coefficients, original.hinges.coefficients);
    EXPECT_EQ(echoed.sections, original.sections);
    ASSERT_EQ(echoed.factors.size(), original.factors.size());
    for (std::size_t i = 0; i < original.factors.size(); ++i) {
        EXPECT_EQ(echoed.factors[i].name, original.factors[i].name);
        EXPECT_EQ(echoed.factors[i].factors.variable, original.factors[i].factors.variable);
        EXPECT_EQ(echoed.factors[i].factors.permanentFavourable,
                  original.factors[i].factors.permanentFavourable);
        EXPECT_EQ(echoed.factors[i].factors.permanentUnfavourable,
                  original.factors[i].factors.permanentUnfavourable);
    }
}

// A beam of many spans and many sets of partial factors with long names, built without the
// reader (which bounds what a file may ask for).
BeamFile manySets(std::size_t spans, std::size_t sets, std::size_t nameLength) {
    // The lengths run 5, 6, 7 and then again 5. The three loads are one permanent and one variable
    // on every span, and a variable point load at 2 on span 1, which lies within its length of 5;
    // at least one span is therefore needed.
    BeamFile file;
    for (std::size_t i = 0; i < spans; ++i) {
        file.beam.spans.push_back({5.0 + static_cast<double>(i % 3), 3e7, 0.004});
    }
    file.beam.loads.push_back(kelvo::Load::uniform(kelvo::kEverySpan, 10.0));
    file.beam.loads.push_back(
        kelvo::Load::uniform(kelvo::kEverySpan, 5.0, kelvo::Category::variable));
    file.beam.loads.push_back(kelvo::Load::point(1, 20.0, 2.0, kelvo::Category::variable));
    for (std::size_t k = 0; k < sets; ++k) {
        // The quotes and the comma in the name are characters that JSON and CSV have to escape or
        // quote, which makes the written name longer than nameLength. The size estimate has to
        // allow for that.
        std::string name = "set \"" + std::to_string(k) + "\", ";
        // Pads the name with x or cuts it. A length of 60 keeps the set's number and so the names
        // stay distinct, whereas a length of 2 leaves "se" for every set.
        name.resize(nameLength, 'x');
        file.factors.push_back({name, {1.35, 1.0, 1.5}});
    }
    return file;
}

// The estimate that bounds a report is never below the report's size, whatever the format.
TEST(ReportSize, EstimateIsNeverBelowTheReport) {
    // The three built beams cover no set at all, many sets with long names, where names weigh
    // heavily in the size, and a single span with very short names, where the fixed parts of the
    // report weigh most. The examples and the traffic beam add the contents of real files.
    std::vector<BeamFile> files{manySets(3, 0, 0), manySets(10, 40, 60), manySets(1, 3, 2)};
    for (const std::string& name : kExampleNames) {
        files.push_back(kelvo::cli::readBeamFile((kExamples / (name + ".json")).string()));
    }
    files.push_back(
        kelvo::cli::readBeamFile((kExamples / "traffic" / "bridge_deck_traffic.json").string()));
    for (const BeamFile& file : files) {
        const kelvo::cli::Analysis analysis = kelvo::cli::analyse(file);
        for (const auto format : {kelvo::cli::ReportFormat::text, kelvo::cli::ReportFormat::json,
                                  kelvo::cli::ReportFormat::csv}) {
            const std::size_t size = kelvo::cli::report(analysis, format).size();
            const std::size_t estimate = kelvo::cli::reportSizeEstimate(file, format);
            EXPECT_GE(estimate, size) << file.beam.spans.size() << " spans, " << file.factors.size()
                                      << " sets, format " << static_cast<int>(format);
            // The estimate must also stay useful, or it would refuse reports that fit. A report of
            // 10000 bytes may be estimated at up to 56384; the constant part is there for small
            // reports, where a fixed allowance is large beside the report itself.
            EXPECT_LE(estimate, 4 * size + 16384) << "far above the report";
        }
    }
}

// Calls only the check, so no analysis of the 4000 sets takes place and the test stays quick. The
// message has to name both the limit and the quantity that makes the report large, so that the
// user knows what to reduce.
TEST(ReportSize, TooLargeIsRefusedBeforeTheAnalysisWithTheLimit) {
    const BeamFile file = manySets(10, 4000, 60);
    try {
        kelvo::cli::checkReportSize(file, kelvo::cli::ReportFormat::json);
        FAIL() << "accepted";
    } catch (const kelvo::cli::ReportLimitError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("more than the limit of 256 MiB of a report"), std::string::npos)
            << what;
        EXPECT_NE(what.find("4000 sets of partial factors"), std::string::npos) << what;
    }
    // The same spans and name length with 20 sets pass, which ties the refusal above to the number
    // of sets and not to the rest of the beam.
    EXPECT_NO_THROW(
        kelvo::cli::checkReportSize(manySets(10, 20, 60), kelvo::cli::ReportFormat::json));
}

// A viaduct of 40 spans, 300 loads and 50 intervals per span (far beyond the C functions'
// limits) through the reader and the command: every section in the JSON and CSV reports, the
// extremes of each span bound its sections, and the diagrams are drawn.
TEST(Command, AnalysesABeamOfFortySpansThreeHundredLoadsAndFiftyIntervals) {
    const fs::path dir = scratch();
    constexpr int kViaductSpans = 40;
    nlohmann::json beam = {{"title", "Viaduct"}, {"sections", 50}};
    for (int i = 0; i < kViaductSpans; ++i) {
        // The remainder runs from 0 to 12, so the lengths vary between 5 and 11; the second span,
        // with i = 1, measures 5 + 7 x 0.5 = 8.5. The list of spans starts as a null value, which
        // the first push_back turns into an array.
        beam["spans"].push_back({{"length", 5.0 + (i * 7 % 13) * 0.5}, {"E", 3e7}, {"I", 0.004}});
    }
    beam["loads"].push_back({{"kind", "uniform"}, {"span", "all"}, {"value", 12.0}});
    beam["loads"].push_back(
        {{"kind", "uniform"}, {"span", "all"}, {"value", 8.0}, {"category", "variable"}});
    // Two loads are already in the list, so the loop adds 298. It is bounded by the size of the
    // list and not by i, so each pass has to add exactly one load.
    for (int i = 0; beam["loads"].size() < 300; ++i) {
        // Since 17 and 40 have no common factor, 40 successive loads fall on 40 different spans: i
        // = 0, 1, 2, 3 give the spans 1, 18, 35 and 12.
        const int span = 1 + i * 17 % kViaductSpans;
        // Lies between 0.3 and 4.3. As a position it is inside the shortest span of 5, and as the
        // length of a linear load starting at 0.2 it ends at 4.5 at most, so the reader accepts
        // the load on whichever span it falls.
        const double at = 0.3 + (i % 9) * 0.5;
        nlohmann::json load = {{"span", span}, {"category", "variable"}};
        if (i % 3 == 0) {
            load.update({{"kind", "point"}, {"value", 20.0 + i % 50}, {"position", at}});
        } else if (i % 3 == 1) {
            // The value runs from 5 down to -5, so the couples turn both ways. It is 0 when i
            // leaves 5 on division by 11, as for i = 16, and the reader must accept such a load
            // too.
            load.update({{"kind", "couple"}, {"value", 5.0 - i % 11}, {"position", at}});
        } else {
            load.update({{"kind", "linear"},
                         {"start", 2.0},
                         {"end", 6.0},
                         {"position", 0.2},
                         {"length", at}});
        }
        // Puts 30 loads, of all three kinds and on different spans, in one group. They can share
        // it because every load made in this loop is variable; the reader refuses a group that
        // mixes categories.
        if (i % 10 == 0) {
            load["group"] = "crane";
        }
        beam["loads"].push_back(load);
    }
    beam["factors"] = {
        {"ultimate",
         {{"permanentUnfavourable", 1.35}, {"permanentFavourable", 1.0}, {"variable", 1.5}}}};
    const fs::path file = dir / "viaduct.json";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete on disk before the command opens it.
    std::ofstream(file) << beam.dump();
    const CommandRun json = runCommand(
        {"analyse", file.string(), "-f", "json", "--svg", (dir / "viaduct.svg").string()}, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["spans"].size(), static_cast<std::size_t>(kViaductSpans));
    EXPECT_EQ(j["supports"].size(), static_cast<std::size_t>(kViaductSpans) + 1);
    for (const nlohmann::json& span : j["spans"]) {
        ASSERT_EQ(span["sections"].size(), 51U);
        // The extremes belong to the whole span, so a section may equal them but not go beyond.
        // The slack of 1e-9 times the value allows for rounding between two ways of reaching the
        // same number.
        const double upper = span["extremes"]["moment"]["upper"]["value"].get<double>();
        const double lower = span["extremes"]["moment"]["lower"]["value"].get<double>();
        for (const nlohmann::json& section : span["sections"]) {
            for (const char* side : {"momentLeft", "momentRight"}) {
                EXPECT_LE(section[side]["upper"].get<double>(), upper + 1e-9 * std::fabs(upper));
                EXPECT_GE(section[side]["lower"].get<double>(), lower - 1e-9 * std::fabs(lower));
            }
        }
    }
    // Only a rough floor for the drawing of 40 spans: it tells a drawn diagram from an empty or
    // truncated file and says nothing about its contents.
    EXPECT_GT(fs::file_size(dir / "viaduct.svg"), 100000U);
    const CommandRun csv = runCommand({"analyse", file.string(), "--format", "csv"}, dir);
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The header, 41 supports x 3 quantities, 40 spans x 51 sections x 5 quantities, and 40
    // spans x 3 quantities x 4 extremes (the lower and upper bounds' and the set's).
    EXPECT_EQ(splitLines(csv.out).size(), 1U + 123U + 10200U + 480U);
}

// Both help texts say what a beam file is, its units and signs, the formats, the exit statuses
// and where the documentation is; help to a full standard output fails like any output.
TEST(Command, HelpDescribesTheFileTheFormatsAndTheExitStatus) {
    const fs::path dir = scratch();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"analyse", "--help"}}) {
        const CommandRun run = runCommand(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Each text begins with a line break, so the heading must stand at the start of a line;
        // the same words inside a sentence would not count.
        for (const char* start : {"\nA beam file is a JSON object",
                                  "\nUnits: ", "\nSigns: ", "\nFormats: text", "\nExit status: 0",
                                  "\nDocumentation and "
                                  "examples: "}) {
            EXPECT_NE(run.out.find(start), std::string::npos) << start << " in " << args.back();
        }
        // Writes to the Linux device /dev/full fail with "no space left". The command has to
        // notice that its help was not written and exit with 1, although help otherwise ends with
        // 0.
        const CommandRun full = runCommandWith("", args, dir, "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "kelvo: cannot write standard output\n");
    }
}

// What a Progress writes to standard error while `work` runs, the descriptor sent to a pipe.
std::string progressOutput(bool enabled, std::chrono::milliseconds work) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Keeps a copy of the real standard error so that it can be put back afterwards; without it,
    // later messages of the test program would go into a closed pipe.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    {
        // The inner block makes the Progress end before the descriptor is restored, so that
        // whatever it writes up to its destruction goes into the pipe. Its delay is 20 ms, against
        // which the callers choose their 0 or 200 ms of work.
        kelvo::cli::Progress progress(enabled, std::chrono::milliseconds(20));
        progress.stage("analysing 40 spans");
        std::this_thread::sleep_for(work);
        progress.finish();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    // Reading starts only after both copies of the pipe's writing end are gone: the one on
    // standard error, replaced by the saved descriptor, and fds[1]. With either still open the
    // loop would wait for ever for the end of the data. Nothing reads during the work, so the
    // output must also fit in the pipe's buffer, which a few short lines do.
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    return text;
}

// Past its delay the line names the stage and the time, and is erased at the end; a short run,
// or one whose standard error is no terminal, shows nothing.
TEST(Progress, ShowsTheStageOfALongRunAndErasesIt) {
    const std::string shown = progressOutput(true, std::chrono::milliseconds(200));
    // The line starts with a carriage return, so each update overwrites the previous one, and ends
    // with the terminal code that clears the rest of the line. The time is 0 s because the first
    // display comes well before one second has passed.
    EXPECT_EQ(shown.rfind("\rkelvo: analysing 40 spans ... 0 s\033[K", 0), 0U) << shown;
    // The last four characters are the carriage return and the three of the clearing code, with no
    // text between them: the line is left blank for whatever the terminal shows next.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
    // With no work the run ends before the delay of 20 ms, so not even the erasing code may
    // appear. The next call has a long run but a Progress that is switched off.
    EXPECT_EQ(progressOutput(true, std::chrono::milliseconds(0)), "");
    EXPECT_EQ(progressOutput(false, std::chrono::milliseconds(200)), "");
}

// A small well-formedness check of XML: balanced, properly nested tags, quoted attributes.
// Returns the name of the root element, or "" when the text is not well formed.
std::string xmlRoot(const std::string& xml) {
    // Holds the names of the elements opened and not yet closed, the innermost last. A closing tag
    // must match the last one, and the stack must be empty at the end of the text.
    std::vector<std::string> open;
    std::string root;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string::npos) {
        if (xml.compare(i, 4, "<!--") == 0) {
            // The index moves to the end marker of the comment, which contains no "<", so the next
            // search carries on behind it. Tags written inside a comment are skipped this way.
            i = xml.find("-->", i);
            if (i == std::string::npos) {
                return "";
            }
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
            i = xml.find('>', i);
            if (i == std::string::npos) {
                return "";
            }
            continue;
        }
        std::size_t end = i + 1;
        char quoteChar = 0;
        // A ">" inside a quoted attribute does not end the tag. quoteChar remembers which quote
        // opened the value, so the other kind may stand inside it, and 0 means outside any value.
        while (end < xml.size() && (quoteChar != 0 || xml[end] != '>')) {
            if (quoteChar == 0 && (xml[end] == '"' || xml[end] == '\'')) {
                quoteChar = xml[end];
            } else if (quoteChar != 0 && xml[end] == quoteChar) {
                quoteChar = 0;
            }
            ++end;
        }
        // Reached when the text ends inside a tag or inside an attribute whose quote is never
        // closed.
        if (end >= xml.size()) {
            return "";
        }
        const std::string tag = xml.substr(i + 1, end - i - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        const bool selfClosing = !tag.empty() && tag.back() == '/';
        // The name starts after the slash of a closing tag and ends at the first blank or slash:
        // "rect x='1'/" gives "rect" and "/g" gives "g". When no such character follows, the
        // search returns the largest size, and substr then takes everything to the end.
        const std::string name = tag.substr(
            closing ? 1 : 0, tag.find_first_of(" \t\n/>", closing ? 1 : 0) - (closing ? 1 : 0));
        if (closing) {
            if (open.empty() || open.back() != name) {
                return "";
            }
            open.pop_back();
        } else {
            // An element that opens when nothing is open and a root has already been seen would be
            // a second root. The test on the stack alone would also refuse the first element.
            if (open.empty() && !root.empty()) {
                return "";  // a second root
            }
            if (root.empty()) {
                root = name;
            }
            if (!selfClosing) {
                open.push_back(name);
            }
        }
        i = end + 1;
    }
    // Elements still open at the end make the text malformed, and a text without any element gives
    // an empty name as well, so the caller can simply compare with the root it expects.
    return open.empty() ? root : "";
}

TEST(Command, DrawsTheDiagramsAsSvgAndPng) {
    const fs::path dir = scratch();
    const fs::path svg = dir / "deck.svg";
    const fs::path png = dir / "deck.png";
    const CommandRun run = runCommand({"analyse", (kExamples / "trapezoidal_couple.json").string(),
                                       "--svg", svg.string(), "--png", png.string()},
                                      dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The text report still goes to standard output when drawings are asked for.
    EXPECT_NE(run.out.find("Span 3"), std::string::npos);
    const std::string svgText = readText(svg);
    EXPECT_EQ(xmlRoot(svgText), "svg");
    EXPECT_NE(svgText.find("width=\"1200"), std::string::npos);
    EXPECT_EQ(xmlRoot("<svg><g></svg></g>"), "");  // the check itself sees a broken nesting

    // Decoding the file with cairo checks that it is a real PNG. On failure cairo returns a
    // surface in an error state and not a null pointer, so its status is asserted before the size
    // and the pixels are read.
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    EXPECT_EQ(width, 1200);
    EXPECT_EQ(height, 1040);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    long inked = 0;
    long red = 0;
    long blue = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The rows are stride bytes apart, which can be more than 4 times the width. The order
            // of the bytes holds on a little-endian machine, because cairo keeps each pixel as one
            // 32-bit number.
            const unsigned char* p = data + y * stride + 4 * x;  // B, G, R, unused
            // A pixel counts as inked when at least one channel is clearly below white. Red and
            // blue need one strong channel and weak others, so grey and black lines add to the
            // first count but not to the coloured ones.
            inked += (p[0] < 200 || p[1] < 200 || p[2] < 200) ? 1 : 0;
            red += (p[2] > 150 && p[1] < 90 && p[0] < 90) ? 1 : 0;
            blue += (p[0] > 150 && p[2] < 90) ? 1 : 0;
        }
    }
    cairo_surface_destroy(image);
    // Not blank: the beam, axes and text, and both bounds of the envelopes in their colours.
    EXPECT_GT(inked, width * height / 100);
    EXPECT_GT(red, 500);
    EXPECT_GT(blue, 500);
}

// --- Refusals: one line that names the field, before any work --------------------------------

struct RefusalCase {
    std::string name;
    std::string beam;               // the beam file's text; empty: examples/bridge_deck.json
    // The first entry is the command itself and must be present; the others follow the beam file.
    // {"influence", "reaction:1", "--step", "0"} is run as influence BEAM reaction:1 --step 0.
    std::vector<std::string> args;  // after the command and the beam file
    // In this table 1 stands for a beam or a step that cannot be worked with, and the message then
    // carries the path of the beam file; 2 stands for an argument that is wrong whatever the beam,
    // and the message points to the help instead.
    int status;
    std::string line;  // the one line of standard error after "kelvo: BEAM: " (status 1)
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Refusals : public testing::TestWithParam<RefusalCase> {};

// Every case also asks for an output file, which must not exist afterwards: a refusal has to come
// before the output is created, not leave an empty file behind.
TEST_P(Refusals, ExitWithOneLineThatNamesTheField) {
    const RefusalCase& c = GetParam();
    const fs::path dir = scratch();
    fs::path beam = kExamples / "bridge_deck.json";
    if (!c.beam.empty()) {
        beam = dir / "beam.json";
        writeText(beam, c.beam);
    }
    std::vector<std::string> args = {c.args.front(), beam.string()};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    args.insert(args.end(), {"-o", (dir / "out.txt").string()});
    const CommandRun run = runCommand(args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string expected = "kelvo: " + (c.status == 1 ? beam.string() + ": " : "") + c.line;
    EXPECT_EQ(run.err, expected + "\n");
    // Counted separately from the comparison above so that a failure shows directly whether the
    // message spread over several lines.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    // Every number of the message is short: no bound of 300 digits.
    std::size_t digits = 0;
    // Counts the digits in a row and starts again at any other character. The beam's path is
    // scanned along with the message. The longest counts in the table, such as 60000000015, have
    // 11 digits, while 1e300 written in full would have 301.
    for (char ch : run.err) {
        digits = std::isdigit(static_cast<unsigned char>(ch)) != 0 ? digits + 1 : 0;
        EXPECT_LE(digits, 20U) << run.err;
    }
}

// One span as a bare object, for cases that put it beside a span with extreme numbers. Those cases
// check that the message names the extreme span by its index and not the ordinary one.
const std::string kSpan = R"({"length": 6, "E": 3e7, "I": 0.004})";

// The counts of positions are the intervals, one more for the end, and the supports: 20 / 1e-9 + 1
// + 4 = 20000000005, and with the default step 100000.001 / 5e-6 + 1 + 3 = 20000000204. Each
// position holds 3 values. Other cases leave the range of a double, about 1.8e308, only in a
// product: a length of 1e200 is a valid number but its cube is not, and 1e300 x 1e10 overflows
// though neither factor does.
INSTANTIATE_TEST_SUITE_P(
    Table,
    Refusals,
    testing::Values(
        RefusalCase{"stepTooSmall",
                    "",
                    {"influence", "reaction:1", "--step", "1e-9"},
                    1,
                    "--step: a step of 1e-09 gives 20000000005 positions along the beam's length "
                    "of 20: the results would hold 60000000015 values (20000000005 positions x "
                    "3), more than the limit of 10000000"},
        RefusalCase{"stepOfTheSmallestNumber",
                    "",
                    {"influence", "shear-left:2@1", "--step", "5e-324"},
                    1,
                    "--step: a step of 5e-324 gives inf positions along the beam's length of 20: "
                    "the results would hold inf values (inf positions x 3), more than the limit "
                    "of 10000000"},
        // The default step is the shortest span / 200: a short span beside a long one.
        RefusalCase{"defaultStepTooSmall",
                    R"({"spans": [{"length": 0.001, "E": 3e7, "I": 0.004},
                                  {"length": 100000, "E": 3e7, "I": 0.004}]})",
                    {"influence", "reaction:1"},
                    1,
                    "--step: the default step of 5e-06 (the shortest span / 200) gives "
                    "20000000204 positions along the beam's length of 100000.001: the results "
                    "would hold 60000000612 values (20000000204 positions x 3), more than the "
                    "limit of 10000000"},
        RefusalCase{"stepZero",
                    "",
                    {"influence", "reaction:1", "--step", "0"},
                    2,
                    "--step: 0 is not a finite positive number (see kelvo influence --help)"},
        RefusalCase{"stepNegative",
                    "",
                    {"influence", "reaction:1", "--step", "-1e300"},
                    2,
                    "--step: -1e+300 is not a finite positive number (see kelvo influence "
                    "--help)"},
        RefusalCase{"stepNotANumber",
                    "",
                    {"influence", "reaction:1", "--step", "nan"},
                    2,
                    "--step: nan is not a finite positive number (see kelvo influence --help)"},
        RefusalCase{"stepInfinite",
                    "",
                    {"influence", "reaction:1", "--step", "inf"},
                    2,
                    "--step: inf is not a finite positive number (see kelvo influence --help)"},
        RefusalCase{"spanTooLong",
                    R"({"spans": [)" + kSpan + ", " + kSpan +
                        R"(, {"length": 1e300, "E": 3e7, "I": 0.004}],
                        "loads": [{"kind": "uniform", "span": 1, "value": 10}]})",
                    {"analyse"},
                    1,
                    "spans[2].length: the results are not finite numbers: a span of length "
                    "1e+300 has a flexibility L³/(E·I) beyond the range of a double"},
        RefusalCase{"spanTooLongForItsInfluenceLine",
                    R"({"spans": [)" + kSpan + R"(, {"length": 1e200, "E": 3e7, "I": 0.004}]})",
                    {"influence", "reaction:1"},
                    1,
                    "spans[1].length: the results are not finite numbers: a span of length "
                    "1e+200 has a flexibility L³/(E·I) beyond the range of a double"},
        RefusalCase{"stiffnessTooLarge",
                    R"({"spans": [{"length": 6, "E": 1e300, "I": 1e10}]})",
                    {"analyse"},
                    1,
                    "spans[0].E: the results are not finite numbers: E = 1e+300 and I = 1e+10 "
                    "make the span's stiffness E·I exceed the range of a double"},
        RefusalCase{"inertiaTooSmall",
                    R"({"spans": [{"length": 1e100, "E": 3e7, "I": 1e-300}]})",
                    {"analyse"},
                    1,
                    "spans[0].I: the results are not finite numbers: E = 3e+07 and I = 1e-300 "
                    "make the span's flexibility L³/(E·I) exceed the range of a double"},
        RefusalCase{"trafficOfNoLoadModel",
                    R"({"spans": [)" + kSpan + R"(], "traffic": {"models": []}})",
                    {"analyse"},
                    1,
                    "traffic.models: a traffic has at least one load model (a beam without "
                    "traffic leaves out the traffic field)"},
        RefusalCase{"trafficOfNoLoadModelForAnInfluenceLine",
                    R"({"spans": [)" + kSpan + R"(], "traffic": {"step": 0.5, "models": []}})",
                    {"influence", "reaction:0"},
                    1,
                    "traffic.models: a traffic has at least one load model (a beam without "
                    "traffic leaves out the traffic field)"},
        RefusalCase{"tooManySections",
                    R"({"spans": [)" + kSpan + R"(], "sections": 1e9})",
                    {"analyse"},
                    1,
                    "sections: the results would hold 25000000025 section values (1 spans x "
                    "1000000001 sections x 25), more than the limit of 10000000"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// The influence line's header gives the value's unit only where the file names the units.
TEST(InfluenceHeader, NamesNoEmptyUnit) {
    const fs::path dir = scratch();
    const fs::path beam = dir / "beam.json";
    const std::string spans = R"("spans": [{"length": 6, "E": 3e7, "I": 0.004}])";
    for (const auto& [units, header] :
         {std::pair{std::string(), std::string("Value: moment-left at x = 3 of span 1, under")},
          std::pair{
              std::string(R"("units": {"length": "m", "force": "kN"}, )"),
              std::string("Value: moment-left at x = 3 of span 1 (m per unit force), under")}}) {
        // The same file is rewritten for each round. The units text carries its own comma and is
        // empty in the first round, so both rounds give valid JSON.
        writeText(beam, "{" + units + spans + "}");
        const CommandRun run = runCommand({"influence", beam.string(), "moment-left:1@3"}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\n" + header + " a unit downward force"), std::string::npos)
            << run.out.substr(0, 200);
        // A header that always printed its parentheses would leave an empty pair when the file
        // names no units.
        EXPECT_EQ(run.out.find("()"), std::string::npos);
    }
}

// A step too small is refused before its positions are made, in far less memory than they would
// take; the smallest step allowed runs in bounded memory, its report included. (The address
// sanitizer reserves terabytes of address space, so the bound on it is left to the other builds.)
TEST(Refusals, InfluenceMemoryIsBoundedAtTheSmallestStep) {
#if defined(__SANITIZE_ADDRESS__) || defined(KELVO_SANITIZED_BUILD)
    GTEST_SKIP() << "an address-space limit does not apply under the address sanitizer";
#else
    const fs::path dir = scratch();
    const std::string beam = (kExamples / "bridge_deck.json").string();
    // 1e-9 would make 2e10 positions, 160 GB of them alone.
    const CommandRun refused = runCommandWith(
        "ulimit -v 400000; ", {"influence", beam, "reaction:1", "--step", "1e-9"}, dir);
    // The limit set by ulimit -v is in KiB, so this run has about 400 MB. Exit status 1 with the
    // proper message shows that the refusal came from the count; a failed allocation would end
    // differently.
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("more than the limit of 10000000"), std::string::npos)
        << refused.err;
    // The smallest step of the 20 m beam that the limit allows: 3333333 positions with its 4
    // supports. The JSON report, the largest in memory, in 1.5 GB of address space.
    const double smallest = 20.0 / (kelvo::beamfile::kMaxInfluencePositions - 5.0);
    char step[32];
    // The step is widened by one part in 1e9 so that rounding in the division cannot push the
    // count one position over the limit. Seventeen significant digits are enough for the command
    // to read back the same double, and the longest such text, 24 characters, fits the buffer.
    std::snprintf(step, sizeof step, "%.17g", smallest * (1.0 + 1e-9));
    const fs::path line = dir / "line.json";
    const CommandRun run = runCommandWith(
        "ulimit -v 1500000; ",
        {"influence", beam, "reaction:1", "--step", step, "-f", "json", "-o", line.string()}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    // Its report stays within the limit of analyse's reports, as every format does at the limit.
    EXPECT_GT(fs::file_size(line), 3U * 3333333U);
    EXPECT_LT(fs::file_size(line), std::uintmax_t{256} << 20);
#endif
}

struct ExitCase {
    std::string name;
    std::vector<std::string> args;  // "@dir" stands for the scratch directory
    // 0 for success, 1 when a file or its results stop the run, and 2 when the command line itself
    // is wrong. Any status other than 0 also turns on the checks of the outputs at the end of the
    // test.
    int status;
    std::string err;  // the whole of standard error, or its start when it ends with "..."
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitStatus : public testing::TestWithParam<ExitCase> {};

// Every refused call writes none of its outputs, and leaves a file already there as it was.
TEST_P(ExitStatus, AndItsOneLineMessage) {
    // Each case gets the same set of files in its directory, whether it uses them or not, so the
    // table can refer to them by name through "@dir". Expected messages go through the same
    // replacement, since they quote the full path.
    const ExitCase& c = GetParam();
    const fs::path dir = scratch();
    writeText(dir / "bad_syntax.json", "{\n  \"spans\": [\n    {\"length\": 6,, \"E\": 1}\n]}");
    writeText(dir / "bad_rule.json",
              withLoads(kThreeLoads + R"({"kind": "point", "span": 2, "value": 50,
                                         "position": 7.5})"));
    // The load is a valid finite double, so the reader accepts it. The overflow comes in the
    // analysis: half of 1e308 x 4 is 2e308, more than a double can hold.
    writeText(dir / "huge.json", R"({"spans": [{"length": 4, "E": 1, "I": 1}],
        "loads": [{"kind": "uniform", "span": 1, "value": 1e308}]})");
    // A folder whose name looks like a beam file: opening it can succeed where reading fails,
    // which is why its expected message says "cannot read" and not "cannot open".
    fs::create_directories(dir / "folder.json");
    writeText(dir / "kept.svg", "old");
    std::vector<std::string> args;
    // Taken by value because the placeholders are replaced in the copy. Only the first "@dir" of
    // an argument is replaced, and "@examples" only at its start; the 9 is the length of that
    // word.
    for (std::string a : c.args) {
        const auto at = a.find("@dir");
        if (at != std::string::npos) {
            a.replace(at, 4, dir.string());
        }
        if (a.rfind("@examples", 0) == 0) {
            a.replace(0, 9, kExamples.string());
        }
        args.push_back(a);
    }
    const CommandRun run = runCommand(args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string expected = c.err;
    const auto at = expected.find("@dir");
    if (at != std::string::npos) {
        expected.replace(at, 4, dir.string());
    }
    // An expected text that ends in three dots is compared without them and only with the start of
    // the message. It serves where the rest of the line is not part of the check.
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(run.err.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    } else {
        EXPECT_EQ(run.err, expected);
    }
    // The calls that succeed skip this part. For the others the old drawing must still hold its
    // three letters and the new one must not exist, whichever step of the run failed.
    if (c.status != 0) {
        EXPECT_EQ(readText(dir / "kept.svg"), "old");
        EXPECT_FALSE(fs::exists(dir / "new.png"));
        for (const auto& entry : fs::directory_iterator(dir)) {
            // No temporary file is left behind.
            EXPECT_EQ(entry.path().filename().string().find(".svg."), std::string::npos);
        }
    }
}

// The last case is the one that tests the outputs as a whole: the SVG could be written but the PNG
// cannot, because its folder does not exist, and kept.svg must still be unchanged. The command may
// therefore put no output in place until it knows that the others can be written too.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ExitStatus,
    testing::Values(
        ExitCase{"help", {"--help"}, 0, ""},
        ExitCase{"noCommand",
                 {},
                 2,
                 "kelvo: no command given: kelvo analyse BEAM analyses a beam file (see kelvo "
                 "--help)\n"},
        ExitCase{"unknownCommand",
                 {"analyse-all", "@examples/bridge_deck.json"},
                 2,
                 "kelvo: 'analyse-all' is not a kelvo command; the commands are analyse and "
                 "influence (see kelvo --help)\n"},
        ExitCase{"optionBeforeTheCommand",
                 {"--format", "json", "analyse", "@examples/bridge_deck.json"},
                 2,
                 "kelvo: --format is not an option of kelvo; options of the command follow it "
                 "(see kelvo --help)\n"},
        ExitCase{
            "noBeamFile", {"analyse"}, 2, "kelvo: BEAM is required (see kelvo analyse --help)\n"},
        ExitCase{"unknownFormat",
                 {"analyse", "@examples/bridge_deck.json", "--format", "xml"},
                 2,
                 "kelvo: --format: xml not in {text,json,csv} (see kelvo analyse --help)\n"},
        ExitCase{"unknownOption",
                 {"analyse", "@examples/bridge_deck.json", "--pdf", "x"},
                 2,
                 "kelvo: the following arguments were not expected: x --pdf (see kelvo analyse "
                 "--help)\n"},
        ExitCase{"missingFile",
                 {"analyse", "@dir/none.json"},
                 1,
                 "kelvo: cannot open beam file @dir/none.json: No such file or directory\n"},
        ExitCase{"directory",
                 {"analyse", "@dir/folder.json"},
                 1,
                 "kelvo: cannot read beam file @dir/folder.json: Is a directory\n"},
        ExitCase{
            "syntaxError",
            {"analyse", "@dir/bad_syntax.json", "--svg", "@dir/kept.svg", "--png", "@dir/new.png"},
            1,
            "kelvo: @dir/bad_syntax.json:3:18: syntax error while parsing object key - "
            "unexpected ','; expected string literal\n"},
        ExitCase{
            "brokenRule",
            {"analyse", "@dir/bad_rule.json", "--svg", "@dir/kept.svg", "--png", "@dir/new.png"},
            1,
            "kelvo: @dir/bad_rule.json: loads[3].position: 7.5 lies beyond span 2, whose "
            "length is 6\n"},
        ExitCase{"resultsOverflow",
                 {"analyse", "@dir/huge.json", "--svg", "@dir/kept.svg"},
                 1,
                 "kelvo: @dir/huge.json: loads[0].value: the results are not finite numbers..."},
        ExitCase{"unwritableOutput",
                 {"analyse", "@examples/bridge_deck.json", "--svg", "@dir/kept.svg", "--png",
                  "@dir/no/such/folder/new.png"},
                 1,
                 "kelvo: cannot write @dir/no/such/folder/new.png: No such file or directory\n"}),
    [](const testing::TestParamInfo<ExitCase>& param) { return param.param.name; });

}  // namespace
