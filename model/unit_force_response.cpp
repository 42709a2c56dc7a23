#include "model/unit_force_response.h"

#include <cstddef>
#include <vector>

namespace kelvo {
namespace {

// The engine counts spans from 1, the vector from 0: span 1 lands at index 0.
std::vector<double> lengthsOf(const engine::Beam& beam) {
    std::vector<double> lengths;
    for (int s = 1; s <= beam.spans(); ++s) {
        lengths.push_back(beam.length(s));
    }
    return lengths;
}

}  // namespace

EngineUnitForce::EngineUnitForce(const engine::Beam& beam)
    : beam_(beam), geometry_(lengthsOf(beam)) {}

void EngineUnitForce::respond(double p,
                              std::span<const ValueAt> locations,
                              std::span<double> values) const {
    const auto [span, x] = geometry_.locate(p);
    const engine::Response response = beam_.unitForce(span, x);
    for (std::size_t k = 0; k < locations.size(); ++k) {
        const ValueAt& at = locations[k];
        switch (at.quantity) {
            case Quantity::reaction:
                values[k] = response.reactionAt(at.index);
                continue;
            case Quantity::supportMoment:
                values[k] = response.momentAt(at.index);
                continue;
            default:
                break;
        }
        const engine::PointValues v = beam_.valuesAt(response, at.index, at.x);
        switch (at.quantity) {
            case Quantity::momentLeft:
                values[k] = v.momentLeft;
                break;
            case Quantity::momentRight:
                values[k] = v.momentRight;
                break;
            // The span's own values take a section within a fixed distance of a force as lying
            // on it, a distance that no unit of length justifies. Off the force both sides of
            // the section have one shear: the one just left of it when the force stands to its
            // right, the one just right of it when the force stands to its left.
            case Quantity::shearLeft:
                values[k] = span == at.index && at.x > x ? v.shearRight : v.shearLeft;
                break;
            case Quantity::shearRight:
                values[k] = span == at.index && at.x < x ? v.shearLeft : v.shearRight;
                break;
            default:
                values[k] = v.deflection;
                break;
        }
    }
}

}  // namespace kelvo
