// Traffic through the model's C interface: the traffic parts of the bounds, the extremes with
// their placements and the influence lines equal the C++ model's, and the refusals name the
// argument.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"

namespace {

// Checks the traffic calls of the C interface by building one bridge twice from the same text, as
// a C handle and as a C++ model, and comparing their numbers with exact equality. Each test
// creates the handle, checks its status, makes the accepted calls and then the refused ones. The
// refused calls get arrays still filled by earlier calls, so unchanged contents show that nothing
// was written. The first test runs kelvo_analyse before it reads section and traffic values; the
// second asks for influence lines alone and does without it.
struct Free {
    void operator()(KelvoModel* model) const {
        kelvo_model_free(model);
    }
};
using Handle = std::unique_ptr<KelvoModel, Free>;

std::string bridgeText() {
    // The path starts at the source directory, so the test does not depend on where it is run. A
    // file that does not open gives an empty string.
    std::ifstream in(std::filesystem::path(KELVO_SOURCE_DIR) / "examples" / "traffic" /
                     "bridge_deck_traffic.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string errorItem(const KelvoModel* model) {
    std::string text(256, '\0');
    const int length = kelvo_error_text(model, KELVO_ERROR_ITEM, text.data(), 256);
    // Cut to the returned length: the padding zeros would otherwise count in the comparison with a
    // literal and make it fail.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

TEST(TrafficCInterface, GivesTheModelsTrafficAndInfluenceLines) {
    const std::string text = bridgeText();
    const Handle handle(kelvo_model_create(text.data(), static_cast<int>(text.size()), "deck"));
    // Borrowed from the handle, which still frees the model when an ASSERT leaves the test early.
    KelvoModel* m = handle.get();
    ASSERT_EQ(kelvo_error_status(m), KELVO_OK);
    ASSERT_EQ(kelvo_analyse(m), KELVO_OK);
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::parseBeamFile(text, "deck");
    const kelvo::Model model(file.beam);
    const kelvo::Envelopes e = model.envelopes(file.sections);
    // Both ends of a span are sections too, hence one more point than intervals.
    const int perSpan = file.sections + 1;

    std::vector<double> v(static_cast<std::size_t>(3 * perSpan));
    ASSERT_EQ(kelvo_section_values(m, KELVO_MOMENT_RIGHT, KELVO_POSITIVE_TRAFFIC, 0, KELVO_ALL,
                                   v.data(), static_cast<int>(v.size())),
              KELVO_OK);
    // With KELVO_ALL the values lie span after span, so section 6 of the second span is at perSpan
    // + 6.
    EXPECT_EQ(v[static_cast<std::size_t>(perSpan + 6)],
              e.spans[1].sections[6].momentRight.positiveTraffic);
    // Each field comes back as doubles, so the integer direction and model are converted before
    // comparing. The C call's span 2 is spans[1] here, as its spans count from 1.
    for (const auto& [field, expected] :
         {std::pair{KELVO_TRAFFIC_VALUE, e.traffic.spans[1].sections[6].moment.max.value},
          std::pair{KELVO_TRAFFIC_COEXISTING, e.traffic.spans[1].sections[6].moment.max.coexisting},
          std::pair{KELVO_TRAFFIC_POSITION, e.traffic.spans[1].sections[6].moment.max.position},
          std::pair{KELVO_TRAFFIC_DIRECTION,
                    double(e.traffic.spans[1].sections[6].moment.max.direction)},
          std::pair{KELVO_TRAFFIC_MODEL,
                    double(e.traffic.spans[1].sections[6].moment.max.model)}}) {
        ASSERT_EQ(kelvo_traffic_values(m, KELVO_MOMENT_LEFT, KELVO_TRAFFIC_MAX, field, 2, v.data(),
                                       perSpan),
                  KELVO_OK);
        EXPECT_EQ(v[6], expected) << field;
    }
    // Three spans have four supports, and these count from 0.
    double reactions[4];
    ASSERT_EQ(kelvo_traffic_values(m, KELVO_REACTION, KELVO_TRAFFIC_MIN, KELVO_TRAFFIC_VALUE,
                                   KELVO_ALL, reactions, 4),
              KELVO_OK);
    EXPECT_EQ(reactions[1], e.traffic.supports[1].reaction.min.value);

    const std::vector<double> positions{0.0, 12.5, 30.0, 50.0, 99.0, 120.0};
    std::vector<double> line(positions.size());
    ASSERT_EQ(kelvo_influence_line(m, KELVO_SHEAR_RIGHT, 2, 10.0, positions.data(),
                                   static_cast<int>(positions.size()), line.data()),
              KELVO_OK);
    // The C++ call takes a list of locations and returns one line for each; [0] is the only one.
    EXPECT_EQ(line,
              model.influenceLines({kelvo::ValueAt::section(kelvo::Quantity::shearRight, 2, 10.0)},
                                   positions)[0]);
    EXPECT_EQ(line.back(), 0.0);

    // Refusals name the argument and leave the arrays alone.
    EXPECT_EQ(kelvo_influence_line(m, KELVO_REACTION, 4, 0.0, positions.data(), 1, line.data()),
              KELVO_INPUT_ERROR);
    // Support 4 is one past the last, which is 3.
    EXPECT_EQ(errorItem(m), "location");
    // The span exists but x lies beyond its end, so x is named and not the location.
    EXPECT_EQ(kelvo_influence_line(m, KELVO_DEFLECTION, 1, 31.0, positions.data(), 1, line.data()),
              KELVO_INPUT_ERROR);
    EXPECT_EQ(errorItem(m), "x");
    EXPECT_EQ(kelvo_traffic_values(m, KELVO_SETTLEMENT, KELVO_TRAFFIC_MAX, KELVO_TRAFFIC_VALUE, 0,
                                   reactions, 4),
              KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(errorItem(m), "quantity");
    EXPECT_EQ(kelvo_traffic_values(m, KELVO_REACTION, 2, KELVO_TRAFFIC_VALUE, 0, reactions, 4),
              KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(errorItem(m), "extreme");
    // Still the minimum stored by the KELVO_ALL call, although both refused calls were handed this
    // array.
    EXPECT_EQ(reactions[1], e.traffic.supports[1].reaction.min.value);
}

}  // namespace

namespace {

// Both sides of an influence line through the C interface: the one-side values and the listing
// are the C++ model's, kelvo_influence_line keeps the force standing on each position, and the
// refusals name the argument and write nothing.
TEST(TrafficCInterface, GivesBothSidesOfAnInfluenceLine) {
    const std::string text = bridgeText();
    const Handle handle(kelvo_model_create(text.data(), static_cast<int>(text.size()), "deck"));
    KelvoModel* m = handle.get();
    ASSERT_EQ(kelvo_error_status(m), KELVO_OK);
    const kelvo::Model model(kelvo::beamfile::parseBeamFile(text, "deck").beam);
    // Span 2 begins at 30, so this section stands at 35 along the beam, where its shear line
    // jumps.
    const kelvo::ValueAt shear = kelvo::ValueAt::section(kelvo::Quantity::shearLeft, 2, 5.0);
    // Deliberately unsorted, with the section's own position twice and another point just left of
    // it. The side call answers in this order, repeats included.
    const std::vector<double> positions{50.0, 35.0, 34.99999, 0.0, 35.0, 120.0};
    const int count = static_cast<int>(positions.size());

    std::vector<double> values(positions.size());
    for (const auto& [side, code] : {std::pair{kelvo::InfluenceSide::left, KELVO_LEFT_LIMIT},
                                     std::pair{kelvo::InfluenceSide::at, KELVO_AT_POSITION},
                                     std::pair{kelvo::InfluenceSide::right, KELVO_RIGHT_LIMIT}}) {
        ASSERT_EQ(kelvo_influence_side(m, KELVO_SHEAR_LEFT, 2, 5.0, code, positions.data(), count,
                                       values.data()),
                  KELVO_OK);
        EXPECT_EQ(values, model.influenceLines({shear}, positions, side)[0]) << code;
    }
    std::vector<double> standing(positions.size());
    ASSERT_EQ(
        kelvo_influence_line(m, KELVO_SHEAR_LEFT, 2, 5.0, positions.data(), count, standing.data()),
        KELVO_OK);
    // Called without a side on both interfaces, so this also compares their defaults.
    EXPECT_EQ(standing, model.influenceLines({shear}, positions)[0]);

    // Positions ascending, each once, the section twice: at most count + 2 points.
    const std::vector<kelvo::InfluencePoint> expected = model.influenceListing(shear, positions);
    // Five distinct positions remain (0, 34.99999, 35, 50, 120), and 35 is listed once for each
    // side: six points.
    ASSERT_EQ(expected.size(), 6u);
    // Each point takes three doubles: position, value, side. There is room for eight points, and
    // the -1 filling reveals a write past the sixth.
    std::vector<double> listing(3 * (positions.size() + 2), -1.0);
    ASSERT_EQ(kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 5.0, positions.data(), count,
                                      listing.data(), count + 2),
              6);
    // The listing returns a number of points instead of a status, so the status is asked for
    // separately.
    EXPECT_EQ(kelvo_error_status(m), KELVO_OK);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listing[3 * i], expected[i].position) << i;
        EXPECT_EQ(listing[3 * i + 1], expected[i].value) << i;
        EXPECT_EQ(listing[3 * i + 2], static_cast<int>(expected[i].side)) << i;
    }
    // In ascending order the points at index 2 and 3 are the two sides of 35, left before right.
    EXPECT_EQ(listing[3 * 2 + 2], KELVO_LEFT_LIMIT);
    EXPECT_EQ(listing[3 * 3 + 2], KELVO_RIGHT_LIMIT);
    // The first double after the six points (3 * 6 = 18) keeps its filling.
    EXPECT_EQ(listing[3 * 6], -1.0);
    // A support value lists its positions alone; no positions, an empty listing.
    EXPECT_EQ(kelvo_influence_listing(m, KELVO_REACTION, 1, 99.0, positions.data(), count,
                                      listing.data(), count),
              5);
    // With no positions, a null listing of capacity 0 is accepted.
    EXPECT_EQ(kelvo_influence_listing(m, KELVO_REACTION, 1, 0.0, positions.data(), 0, nullptr, 0),
              0);

    // Refusals: a status (the side call) or -1 (the listing), the argument named, nothing
    // written.
    const std::vector<double> before = listing;
    // Copied after the last accepted call, so any later difference comes from a refused one.
    const std::vector<double> beforeValues = values;
    // The first position is valid, so the refusal has to name the index of the bad one.
    const double nan[] = {1.0, std::nan("")};
    // The lambdas capture by reference and run only in the loop below, so they work on the live
    // arrays and not on copies.
    const struct {
        std::function<int()> call;
        int result;
        const char* item;
    } refusals[] = {
        {[&] {
             // 2 is none of the three side codes.
             return kelvo_influence_side(m, KELVO_SHEAR_LEFT, 2, 5.0, 2, positions.data(), count,
                                         values.data());
         },
         KELVO_ARGUMENT_ERROR, "side"},
        {[&] {
             return kelvo_influence_side(m, KELVO_SHEAR_LEFT, 4, 5.0, KELVO_LEFT_LIMIT,
                                         positions.data(), count, values.data());
         },
         KELVO_INPUT_ERROR, "location"},
        {[&] {
             // One point short of the six needed: the call refuses outright and does not fill the
             // first five.
             return kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 5.0, positions.data(), count,
                                            listing.data(), 5);
         },
         -1, "capacity"},
        {[&] {
             return kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 5.0, positions.data(), count,
                                            nullptr, 8);
         },
         -1, "listing"},
        {[&] {
             return kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 5.0, positions.data(), -1,
                                            listing.data(), 8);
         },
         -1, "count"},
        {[&] {
             // Null positions are refused even when the count is 0, unlike the null listing
             // accepted above.
             return kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 5.0, nullptr, 0, listing.data(),
                                            8);
         },
         -1, "positions"},
        {[&] {
             return kelvo_influence_listing(m, KELVO_SETTLEMENT, 2, 5.0, positions.data(), count,
                                            listing.data(), 8);
         },
         -1, "quantity"},
        {[&] {
             return kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 41.0, positions.data(), count,
                                            listing.data(), 8);
         },
         -1, "x"},
        {[&] {
             return kelvo_influence_listing(m, KELVO_SHEAR_LEFT, 2, 5.0, nan, 2, listing.data(), 8);
         },
         -1, "positions[1]"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.call(), r.result) << r.item;
        // A result of -1 does not tell the reason, so the handle must carry an error status as
        // well.
        EXPECT_NE(kelvo_error_status(m), KELVO_OK) << r.item;
        EXPECT_EQ(errorItem(m), r.item);
    }
    // Compared once after all the refusals, so a failure here does not tell which call wrote.
    EXPECT_EQ(values, beforeValues);
    EXPECT_EQ(listing, before);
}

}  // namespace
