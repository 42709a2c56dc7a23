// kelvo_traffic.hpp: moving loads on a continuous beam (part of the C++ interface, included by
// kelvo.hpp): influence lines, vehicles, lane loads and their envelopes.
//
// Positions along the beam are global abscissae p measured from support 0 (the left end), so
// support j stands at the sum of the lengths of spans 1..j. A vehicle is a train of axles, each a
// downward force; an axle beyond the beam (or beyond the loaded stretch) carries nothing. A lane
// load is a uniform downward load per unit length laid on exactly the parts of the stretch where
// it makes the value worse.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// The values that an influence line can be drawn for: at a support (index 0..n) its reaction or
// moment; at abscissa x of a span (index 1..n) the moment or shear just left or just right of
// the section, or the deflection.
enum class Quantity : int {
    reaction = 1,
    supportMoment = 2,
    momentLeft = 3,
    momentRight = 4,
    shearLeft = 5,
    shearRight = 6,
    deflection = 7
};

// The names that beam files, reports and the command give the quantities ("reaction",
// "support-moment", "moment-left", "moment-right", "shear-left", "shear-right", "deflection");
// null for a value outside the enumeration.
constexpr const char* quantityName(Quantity quantity) {
    switch (quantity) {
        case Quantity::reaction:
            return "reaction";
        case Quantity::supportMoment:
            return "support-moment";
        case Quantity::momentLeft:
            return "moment-left";
        case Quantity::momentRight:
            return "moment-right";
        case Quantity::shearLeft:
            return "shear-left";
        case Quantity::shearRight:
            return "shear-right";
        case Quantity::deflection:
            return "deflection";
    }
    return nullptr;
}

constexpr bool isSupportQuantity(Quantity quantity) {
    return quantity == Quantity::reaction || quantity == Quantity::supportMoment;
}

// One value of the beam: a support quantity at support `index` (0..n), or a span quantity at
// abscissa x (0..L) of span `index` (1..n).
struct ValueAt {
    Quantity quantity = Quantity::reaction;
    int index = 0;
    double x = 0.0;

    static ValueAt support(Quantity quantity, int support) {
        return {quantity, support, 0.0};
    }
    static ValueAt section(Quantity quantity, int span, double x) {
        return {quantity, span, x};
    }
};

// Which value of an influence line a position gives. A line is continuous everywhere but at the
// value's own section, where a shear's line jumps by -1 (the limit as the force comes from the
// left minus the limit as it comes from the right; a moment's line only kinks there), so `left`
// and `right` differ from `at` there alone. `at` is the force standing on the position; on the
// section it gives one of the two limits, as the force's abscissa in the span rounds. At the
// ends of the beam the limit from outside is the one from inside.
enum class InfluenceSide : int { left = -1, at = 0, right = 1 };

// One point of the listing of an influence line: the value under a unit downward force at the
// global abscissa `position`, and which value of the line it is there.
struct InfluencePoint {
    double position = 0.0;
    double value = 0.0;
    InfluenceSide side = InfluenceSide::at;
};

// The spacing between two consecutive axles: fixed (min == max), or a range searched from min
// to max in steps of `step` (absent: the traffic's step), max always included.
struct AxleSpacing {
    double min = 0.0;
    double max = 0.0;
    std::optional<double> step;

    static AxleSpacing fixed(double spacing) {
        return {spacing, spacing, std::nullopt};
    }
    static AxleSpacing range(double min, double max, std::optional<double> step = std::nullopt) {
        return {min, max, step};
    }
};

// A train of axles: their loads (downward, >= 0) from the first axle to the last, and the
// spacings between consecutive axles (one fewer than the axles).
struct Vehicle {
    std::string name;
    std::vector<double> axles;
    std::vector<AxleSpacing> spacings;
};

// A load model: a vehicle, a lane load (per unit length, >= 0), or both acting together, each
// placed where it is worst for the value at hand.
struct LoadModel {
    std::string name;
    std::optional<Vehicle> vehicle;
    double lane = 0.0;
};

// The part of the beam that traffic can reach, in global abscissae (from < to).
struct Stretch {
    double from = 0.0;
    double to = 0.0;
};

// The traffic of a beam: load models that are alternatives (each value takes the worst of
// them), the default search step of spacing ranges (absent: the shortest span / 200), and the
// stretch (absent: the whole beam). Vehicles cross in both directions.
struct Traffic {
    std::vector<LoadModel> models;
    std::optional<double> step;
    std::optional<Stretch> stretch;
    // The variable action the traffic belongs to (kelvo::Beam::actions); empty: "traffic".
    std::string action = {};

    [[nodiscard]] bool empty() const noexcept {
        return models.empty();
    }
};

// One extreme of a value under traffic, and how it arises. model: index into Traffic::models,
// -1 when no traffic makes the value worse than 0 (then everything else is 0 or empty).
// position: global abscissa of the vehicle's first axle; direction +1 when the first axle leads
// toward increasing abscissae, -1 the other way, 0 without a vehicle; spacings: the spacings of
// that placement. coexisting: the partner value in the same placement (the shear with a moment,
// the moment with a shear or a deflection, the support moment with a reaction and the reaction
// with a support moment), lane load included.
struct TrafficExtreme {
    double value = 0.0;
    double coexisting = 0.0;
    int model = -1;
    double position = 0.0;
    int direction = 0;
    std::vector<double> spacings;
};

// min <= 0 <= max: traffic may also be absent.
struct TrafficBound {
    TrafficExtreme min;
    TrafficExtreme max;
};

// Under moving loads the values just left and just right of a section have the same extremes (a
// force just beside the section on either side reaches both), so a section has one moment and
// one shear bound.
struct TrafficSection {
    double x = 0.0;
    TrafficBound moment;
    TrafficBound shear;
    TrafficBound deflection;
};

// One extreme under the traffic alone over a whole span: the abscissa x of the section (from the
// span's left support) where the traffic makes the value most extreme, and how it arises there.
struct TrafficSpanExtreme {
    double x = 0.0;
    TrafficExtreme extreme;
};

struct TrafficSpanBound {
    TrafficSpanExtreme min;
    TrafficSpanExtreme max;
};

// The absolute extremes under the traffic over a whole span, whatever the sections: for each
// value, the worst section and the worst placement together (under a vehicle of two axles on a
// simple span, the largest moment stands under an axle, off mid-span).
struct TrafficSpanExtremes {
    TrafficSpanBound moment;
    TrafficSpanBound shear;
    TrafficSpanBound deflection;
};

struct TrafficSpan {
    int span = 0;
    double length = 0.0;
    std::vector<TrafficSection> sections;  // 0..N, equally spaced, the last exactly at length
    TrafficSpanExtremes extremes;
};

struct TrafficSupport {
    TrafficBound reaction;
    TrafficBound moment;
};

struct TrafficEnvelopes {
    int sections = 0;
    std::vector<TrafficSpan> spans;        // spans 1..n
    std::vector<TrafficSupport> supports;  // supports 0..n
};

}  // namespace kelvo
