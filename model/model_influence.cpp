// The model's influence lines on either side of a position, and their listing with both limits
// at the value's own section, on the engine's response to a unit force.
#include <cstddef>
#include <string>
#include <vector>

#include "beamfile/format.h"
#include "beamfile/text.h"
#include "kelvo/kelvo.hpp"
#include "model/model.h"
#include "model/traffic/influence_sides.h"
#include "model/unit_force_response.h"

namespace kelvo {
namespace {

// Refuses, before any is computed, lines or a listing that would hold more numbers than the
// limit on the numbers of the results.
void checkValueCount(double values, const std::string& breakdown) {
    if (values > beamfile::kMaxSectionValues) {
        throw InputError("positions", beamfile::resultsLimitRule(values, "values", breakdown));
    }
}

std::string countOf(std::size_t count) {
    return beamfile::formatCount(static_cast<double>(count));
}

}  // namespace

std::vector<std::vector<double>> Model::influenceLines(const std::vector<ValueAt>& values,
                                                       const std::vector<double>& positions,
                                                       InfluenceSide side) const {
    checkValueCount(static_cast<double>(values.size()) * static_cast<double>(positions.size()),
                    countOf(values.size()) + (values.size() == 1 ? " line x " : " lines x ") +
                        countOf(positions.size()) + " positions");
    const EngineUnitForce response(*impl_->solver);
    return traffic::influenceLines(response, values, positions, side);
}

std::vector<InfluencePoint> Model::influenceListing(const ValueAt& value,
                                                    const std::vector<double>& positions) const {
    checkValueCount(static_cast<double>(positions.size()) * beamfile::kValuesPerInfluencePosition,
                    countOf(positions.size()) + " positions x " +
                        std::to_string(beamfile::kValuesPerInfluencePosition));
    const EngineUnitForce response(*impl_->solver);
    return traffic::influenceListing(response, value, positions, "value");
}

}  // namespace kelvo
