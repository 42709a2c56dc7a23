// The model's C interface against the C++ model and the beam-file reader: one refusal, the same
// item and rule from all three; the envelopes of the C interface equal the C++ model's bit for
// bit; many handles on many threads give the results of one thread.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"
#include "model/c_api_errors.h"

namespace {

// Ends the life of a handle with the free function that belongs to the create function. As the
// deleter of Handle it also runs when an ASSERT leaves a test early, and unique_ptr skips it for a
// null pointer.
struct Free {
    void operator()(KelvoModel* model) const {
        kelvo_model_free(model);
    }
};
using Handle = std::unique_ptr<KelvoModel, Free>;

// The text goes over as a pointer and a byte count, and "beam.json" is the source name that the
// error parts report back. Creating does not analyse: tests that read values call kelvo_analyse on
// the handle first.
Handle create(const std::string& text) {
    return Handle(kelvo_model_create(text.data(), static_cast<int>(text.size()), "beam.json"));
}

std::string part(const KelvoModel* model, int which) {
    return kelvo::testsupport::errorPart(model, which);
}

// A fragment without its outer braces, so that a case can append its own members. Two spans mean
// supports 0 to 2; the lengths 6 and 8 differ so that a position such as 7.5 fits one span and not
// the other.
const char* const kSpans =
    R"("spans": [{"length": 6, "E": 3e7, "I": 0.004}, {"length": 8, "E": 3e7, "I": 0.004}])";

// One rule broken in one place. The item and the rule are kept apart and without the source name,
// because each interface is asked for them separately and the whole message is built from them in
// the test.
struct RefusalCase {
    const char* name;
    std::string loads;  // the rest of the beam file after the spans
    const char* item;
    const char* rule;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure;
// without it the parameter would appear as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SameRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each beam breaks a rule of the model (its form is right); the reader and the C interface name
// the same item and rule (and the command prints that message: tests/python compares).
TEST_P(SameRefusal, FromModelReaderAndCInterface) {
    const RefusalCase& c = GetParam();
    // Gives one object: the opening brace, the spans, a comma, the members of the case and the
    // closing brace. The reader and the C interface both get this same string.
    const std::string text = std::string("{") + kSpans + ", " + c.loads + "}";
    try {
        static_cast<void>(kelvo::beamfile::parseBeamFile(text, "beam.json"));
        // ADD_FAILURE records the failure and goes on, so the C interface is still checked when
        // the reader wrongly takes the beam.
        ADD_FAILURE() << "the reader took the beam";
    } catch (const kelvo::beamfile::FileError& error) {
        EXPECT_EQ(error.source(), "beam.json");
        EXPECT_EQ(error.item(), c.item);
        EXPECT_EQ(error.rule(), c.rule);
        // The full message is source, item and rule joined by a colon and a space, for example
        // "beam.json: loads[0].position: 7.5 lies beyond span 1, whose length is 6".
        EXPECT_EQ(std::string(error.what()), std::string("beam.json: ") + c.item + ": " + c.rule);
    }
    // The C interface throws nothing here: the refusal is read from the handle, as a status and
    // four separate strings.
    const Handle model = create(text);
    EXPECT_EQ(kelvo_error_status(model.get()), KELVO_INPUT_ERROR);
    EXPECT_EQ(part(model.get(), KELVO_ERROR_ITEM), c.item);
    EXPECT_EQ(part(model.get(), KELVO_ERROR_RULE), c.rule);
    EXPECT_EQ(part(model.get(), KELVO_ERROR_SOURCE), "beam.json");
    EXPECT_EQ(part(model.get(), KELVO_ERROR_MESSAGE),
              std::string("beam.json: ") + c.item + ": " + c.rule);
}

INSTANTIATE_TEST_SUITE_P(
    Rules,
    SameRefusal,
    ::testing::Values(
        RefusalCase{"positionBeyondSpan",
                    R"("loads": [{"kind": "point", "span": 1, "value": 1, "position": 7.5}])",
                    "loads[0].position", "7.5 lies beyond span 1, whose length is 6"},
        RefusalCase{"noSuchSpan", R"("loads": [{"kind": "uniform", "span": 3, "value": 1}])",
                    "loads[0].span", "the beam has no span 3 (spans are 1 to 2)"},
        RefusalCase{"groupOfTwoCategories",
                    R"("loads": [{"kind": "uniform", "span": 1, "value": 1, "group": "g"},
                                 {"kind": "uniform", "span": 2, "value": 1, "group": "g",
                                  "category": "variable"}])",
                    "loads[1].category",
                    "variable in group \"g\", whose first load (loads[0]) is permanent"},
        RefusalCase{"hingeCount", R"("hinges": {"mode": "capacity", "coefficients": [-50]})",
                    "hinges.coefficients",
                    "a beam of 2 spans needs 3 coefficients (supports 0 to 2), got 1"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
        // The name becomes part of the test's name, so it must be unique among the cases and made
        // of letters, digits and underscores.
        return std::string(param.param.name);
    });

// The C++ model refuses the beam of the first case with the same item and rule.
TEST(SameRefusal, CppModelNamesTheSameField) {
    kelvo::Beam beam;
    beam.spans = {{6.0, 3e7, 0.004}, {8.0, 3e7, 0.004}};
    // Span 1, value 1 and position 7.5, as in the JSON of the first case. The item must read the
    // same although no file is involved: the path counts loads from 0, while the rule counts spans
    // from 1.
    beam.loads = {kelvo::Load::point(1, 1.0, 7.5)};
    try {
        const kelvo::Model model(beam);
        FAIL() << "the beam was taken";
    } catch (const kelvo::InputError& error) {
        EXPECT_EQ(error.item(), "loads[0].position");
        EXPECT_EQ(error.rule(), "7.5 lies beyond span 1, whose length is 6");
    }
}

// The sizes used in the tests below follow from this text: 3 spans, 4 supports, 7 sections and so
// 8 section points in a span, and one set of factors, which is index 0. A change here has to be
// carried into the buffer lengths 8, 4 and 12.
const char* const kDeck = R"({"spans": [{"length": 6, "E": 3e7, "I": 0.004},
                                        {"length": 8, "E": 2e7, "I": 0.006},
                                        {"length": 5, "E": 3e7, "I": 0.004}],
  "supports": [{"flexibility": 0}, {"flexibility": 1e-6}, {"flexibility": 0}, {"flexibility": 0}],
  "ends": {"left": "fixed", "right": {"flexibility": 1e-4}},
  "loads": [{"kind": "uniform", "span": "all", "value": 12},
            {"kind": "point", "span": 2, "value": 50, "position": 3.3, "category": "variable",
             "group": "g"},
            {"kind": "linear", "span": 2, "start": 2, "end": 5, "position": 1, "length": 3,
             "category": "variable", "group": "g"},
            {"kind": "couple", "span": 3, "value": -10, "position": 2, "category": "variable"},
            {"kind": "settlement", "support": 1, "value": 0.004}],
  "hinges": {"mode": "redistribution", "coefficients": [1, 0.85, 0.9, 1]},
  "sections": 7,
  "factors": {"uls": {"permanentUnfavourable": 1.35, "permanentFavourable": 1,
                      "variable": 1.5}}})";

// Comparing the patterns as integers is stricter than comparing doubles: 0.0 and -0.0 differ, and
// a NaN equals a NaN of the same pattern.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Every section value of every quantity and bound of a handle, in the order of the interface.
std::vector<double> everySectionValue(KelvoModel* model) {
    std::vector<double> all;
    const int spans = kelvo_count(model, KELVO_SPANS);
    // A span cut into k sections has k + 1 points, both ends included: for kDeck 3 * (7 + 1) = 24
    // values for each pair of quantity and bound.
    const int count = spans * (kelvo_count(model, KELVO_SECTIONS) + 1);
    std::vector<double> values(static_cast<std::size_t>(count));
    // Both loops step through the integer constants of the interface, so they rely on the
    // quantities and the bounds being numbered without gaps between the two ends named here.
    for (int q = KELVO_ABSCISSA; q <= KELVO_DEFLECTION; ++q) {
        for (int b = KELVO_PERMANENT; b <= KELVO_FACTORED_UPPER; ++b) {
            // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
            // The model must already be analysed for the status to be KELVO_OK.
            EXPECT_EQ(kelvo_section_values(model, q, b, 0, KELVO_ALL, values.data(), count),
                      KELVO_OK);
            all.insert(all.end(), values.begin(), values.end());
        }
    }
    return all;
}

TEST(CInterface, EqualsTheCppModelBitForBit) {
    // Both sides start from the same text. The C++ side takes the beam, the sections and the
    // hinges out of the parsed file; the handle reads them for itself.
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::parseBeamFile(kDeck, "deck.json");
    const kelvo::Envelopes envelopes =
        kelvo::Model(file.beam).envelopes(file.sections, file.hinges);
    const Handle model = create(kDeck);
    ASSERT_EQ(kelvo_analyse(model.get()), KELVO_OK);
    std::vector<double> left(8);
    std::vector<double> deflection(8);
    // The C interface counts spans from 1, the envelopes from index 0, hence the s - 1 below.
    for (int s = 1; s <= 3; ++s) {
        ASSERT_EQ(
            kelvo_section_values(model.get(), KELVO_MOMENT_LEFT, KELVO_LOWER, 0, s, left.data(), 8),
            KELVO_OK);
        ASSERT_EQ(kelvo_section_values(model.get(), KELVO_DEFLECTION, KELVO_FACTORED_UPPER, 0, s,
                                       deflection.data(), 8),
                  KELVO_OK);
        for (std::size_t i = 0; i < 8; ++i) {
            const kelvo::SectionEnvelope& section =
                envelopes.spans[static_cast<std::size_t>(s - 1)].sections[i];
            EXPECT_EQ(bits(left[i]), bits(section.momentLeft.lower)) << s << " " << i;
            // The envelope holds unfactored bounds, so the expected value is made here with the
            // file's first set of factors, while the handle returns the factored bound ready made.
            EXPECT_EQ(bits(deflection[i]),
                      bits(kelvo::factored(section.deflection, file.factors[0].factors).upper));
        }
    }
    std::vector<double> reaction(4);
    ASSERT_EQ(kelvo_support_values(model.get(), KELVO_REACTION, KELVO_POSITIVE_VARIABLE, 0,
                                   KELVO_ALL, reaction.data(), 4),
              KELVO_OK);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bits(reaction[i]), bits(envelopes.supports[i].reaction.positiveVariable));
    }
}

// The extremes over each whole span: those of Model::results (which the command's reports
// print) for every quantity and bound, the factored bounds of the file's set included.
TEST(CInterface, SpanExtremesAreTheModelsBitForBit) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::parseBeamFile(kDeck, "deck.json");
    // The file's set is passed on as the single limit state, so factored[0] in the results belongs
    // to the same factors as set 0 of the handle.
    const std::vector<kelvo::LimitState> limitStates = {
        {file.factors[0].name, file.factors[0].factors}};
    const kelvo::Results results =
        kelvo::Model(file.beam).results(file.sections, file.hinges, limitStates);
    const Handle model = create(kDeck);
    ASSERT_EQ(kelvo_analyse(model.get()), KELVO_OK);
    // Pairs a bound of the C interface with the place of the same bound in the C++ results. The
    // factored bounds sit in a list and not in a plain member, so they have a null pointer and are
    // told apart by the flag.
    struct Choice {
        int bound;
        kelvo::BoundExtremes kelvo::ValueExtremes::*member;  // null: the factored bounds
        bool upper;
    };
    const Choice choices[] = {{KELVO_PERMANENT, &kelvo::ValueExtremes::permanent, false},
                              {KELVO_LOWER, &kelvo::ValueExtremes::lower, false},
                              {KELVO_UPPER, &kelvo::ValueExtremes::upper, false},
                              {KELVO_FACTORED_LOWER, nullptr, false},
                              {KELVO_FACTORED_UPPER, nullptr, true}};
    const std::pair<int, kelvo::ValueExtremes kelvo::SpanExtremes::*> quantities[] = {
        {KELVO_MOMENT, &kelvo::SpanExtremes::moment},
        {KELVO_SHEAR, &kelvo::SpanExtremes::shear},
        {KELVO_DEFLECTION, &kelvo::SpanExtremes::deflection}};
    // Three spans with four values each: the minimum, its abscissa, the maximum and its abscissa.
    std::vector<double> values(12);
    for (const auto& [quantity, member] : quantities) {
        for (const Choice& choice : choices) {
            ASSERT_EQ(kelvo_span_extremes(model.get(), quantity, choice.bound, 0, KELVO_ALL,
                                          values.data(), 12),
                      KELVO_OK);
            for (std::size_t s = 0; s < 3; ++s) {
                const kelvo::ValueExtremes& v = results.extremes[s].*member;
                const kelvo::BoundExtremes& e = choice.member != nullptr ? v.*choice.member
                                                : choice.upper           ? v.factored[0].upper
                                                                         : v.factored[0].lower;
                // The spans follow one another in blocks of four, so span 3 (s = 2) starts at
                // index 8.
                const double* got = values.data() + 4 * s;
                EXPECT_EQ(bits(got[0]), bits(e.minimum.value)) << quantity << choice.bound << s;
                EXPECT_EQ(bits(got[1]), bits(e.minimum.x)) << quantity << choice.bound << s;
                EXPECT_EQ(bits(got[2]), bits(e.maximum.value)) << quantity << choice.bound << s;
                EXPECT_EQ(bits(got[3]), bits(e.maximum.x)) << quantity << choice.bound << s;
            }
        }
    }
    // One span alone gives that span's four values.
    std::vector<double> one(4);
    // With a single span asked for, its block starts at index 0 of a buffer of 4. Span 2 of the
    // interface is extremes[1] of the model.
    ASSERT_EQ(kelvo_span_extremes(model.get(), KELVO_SHEAR, KELVO_UPPER, 0, 2, one.data(), 4),
              KELVO_OK);
    EXPECT_EQ(bits(one[2]), bits(results.extremes[1].shear.upper.maximum.value));
}

TEST(CInterface, HandlesOnManyThreadsGiveTheResultsOfOne) {
    const Handle reference = create(kDeck);
    ASSERT_EQ(kelvo_analyse(reference.get()), KELVO_OK);
    const std::vector<double> expected = everySectionValue(reference.get());
    // Sized before any thread starts. Each thread writes its own element, so the vector is not
    // resized or shared in a way that needs a lock.
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // The rounds make handles be created, analysed and freed while other threads do the
            // same. The values of the last round are the ones kept for the comparison.
            for (int round = 0; round < 5; ++round) {
                const Handle model = create(kDeck);
                kelvo_analyse(model.get());
                results[t] = everySectionValue(model.get());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<double>& result : results) {
        // The sizes are checked first, and fatally, because the loop indexes both vectors.
        ASSERT_EQ(result.size(), expected.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            ASSERT_EQ(bits(result[i]), bits(expected[i])) << i;
        }
    }
}

}  // namespace
