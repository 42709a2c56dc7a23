/*
 * Turns a value's name and a step from the command line into a sampled influence line. The name is
 * split into quantity, index and abscissa; then the model is built, the positions are chosen, and
 * the model supplies the traffic extremes and the listing. Text that does not parse or a bad step
 * ends in ValueSyntaxError, too many positions in InputError, in each case before the position
 * list is allocated.
 */
#include "influence.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "beamfile/format.h"
#include "beamfile/text.h"

namespace kelvo::cli {

ValueAt parseValue(const std::string& text) {
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    Quantity quantity{};
    bool known = false;
    for (int q = 1; q <= 7; ++q) {
        if (name == quantityName(static_cast<Quantity>(q))) {
            quantity = static_cast<Quantity>(q);
            known = true;
        }
    }
    auto syntax = [&] {
        return ValueSyntaxError(
            "the value \"" + text +
            "\" is not reaction:SUPPORT, support-moment:SUPPORT, or moment-left, moment-right, "
            "shear-left, shear-right or deflection:SPAN@X");
    };
    if (!known || colon == std::string::npos) {
        throw syntax();
    }
    const std::string rest = text.substr(colon + 1);
    const auto at = rest.find('@');
    // A support takes no @ and a section needs one, so equal answers here mean a mismatch.
    if (isSupportQuantity(quantity) == (at != std::string::npos)) {
        throw syntax();
    }
    try {
        std::size_t used = 0;
        const std::string index = rest.substr(0, at);
        const int i = std::stoi(index, &used);
        // stoi stops at the first character it cannot use, so "2x" would otherwise pass as 2.
        if (used != index.size()) {
            throw syntax();
        }
        if (isSupportQuantity(quantity)) {
            return ValueAt::support(quantity, i);
        }
        const std::string where = rest.substr(at + 1);
        const double x = std::stod(where, &used);
        if (used != where.size()) {
            throw syntax();
        }
        return ValueAt::section(quantity, i, x);
    } catch (const std::logic_error&) {
        // Covers what stoi and stod throw for no number or one out of range. The syntax errors
        // thrown above are logic errors too and leave again with the same text.
        throw syntax();
    }
}

void checkStep(double step) {
    if (!(std::isfinite(step) && step > 0.0)) {
        throw ValueSyntaxError("--step: " + beamfile::formatNumber(step) +
                               " is not a finite positive number");
    }
}

InfluenceLine influenceLine(const beamfile::BeamFile& file, const std::string& name, double step) {
    InfluenceLine line{file, name, parseValue(name), {}, false, {}};
    const Model model(file.beam);
    const std::vector<double> supports = supportAbscissae(file.beam);
    const double total = supports.back();
    // NaN and negative steps differ from 0 as well, so they reach checkStep instead of the
    // default.
    const bool given = step != 0.0;
    if (given) {
        checkStep(step);
    } else {
        double shortest = total;
        for (const Span& s : file.beam.spans) {
            shortest = std::min(shortest, s.length);
        }
        step = shortest / 200.0;
    }
    // The positions are counted before any is made: every step from 0 to the length, and the
    // supports.
    const double steps = std::floor(total / step);
    // Kept as a double, so a tiny step gives a huge count to refuse, not an integer overflow. A
    // length of 18, a step of 0.5 and 3 supports give 36 + 1 + 3 = 40.
    const double positions = steps + 1.0 + static_cast<double>(supports.size());
    if (positions > beamfile::kMaxInfluencePositions) {
        const std::string count = beamfile::formatCount(positions);
        throw InputError("--step",
                         (given ? "a step of " + beamfile::formatNumber(step)
                                : "the default step of " + beamfile::formatNumber(step) +
                                      " (the shortest span / 200)") +
                             " gives " + count + " positions along the beam's length of " +
                             beamfile::formatNumber(total) + ": " +
                             beamfile::resultsLimitRule(
                                 positions * beamfile::kValuesPerInfluencePosition, "values",
                                 count + " positions x " +
                                     std::to_string(beamfile::kValuesPerInfluencePosition)));
    }
    std::vector<double> p;
    p.reserve(static_cast<std::size_t>(positions));
    const auto count = static_cast<std::size_t>(steps);
    for (std::size_t i = 0; i <= count; ++i) {
        p.push_back(std::min(static_cast<double>(i) * step, total));
    }
    // The supports follow the steps without sorting, so one that falls on a step is in p twice.
    // They also supply the beam's end when its length is not a whole number of steps.
    p.insert(p.end(), supports.begin(), supports.end());
    // The location is checked (InputError "value") before its section is placed.
    line.extremes = model.trafficExtremes(line.value);
    line.traffic = !file.beam.traffic.empty();
    line.points = model.influenceListing(line.value, p);
    return line;
}

}  // namespace kelvo::cli
