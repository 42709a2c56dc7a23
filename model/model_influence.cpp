// The model's influence lines on either side of a position, and their listing with both limits
// at the value's own section, on the engine's response to a unit force.
#include <vector>

#include "kelvo/kelvo.hpp"
#include "model/model.h"
#include "model/traffic/influence_sides.h"
#include "model/unit_force_response.h"

namespace kelvo {

std::vector<std::vector<double>> Model::influenceLines(const std::vector<ValueAt>& values,
                                                       const std::vector<double>& positions,
                                                       InfluenceSide side) const {
    const EngineUnitForce response(*impl_->solver);
    return traffic::influenceLines(response, values, positions, side);
}

std::vector<InfluencePoint> Model::influenceListing(const ValueAt& value,
                                                    const std::vector<double>& positions) const {
    const EngineUnitForce response(*impl_->solver);
    return traffic::influenceListing(response, value, positions, "value");
}

}  // namespace kelvo
