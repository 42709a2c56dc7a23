// The model's engine as the provider of moving loads: the values at any locations under a unit
// downward force, from one banded solve per force position.
#pragma once

#include <span>

#include "kelvo/kelvo.hpp"
#include "model/engine/engine.h"
#include "model/traffic/traffic.h"

namespace kelvo {

class EngineUnitForce : public traffic::UnitForceResponse {
public:
    explicit EngineUnitForce(const engine::Beam& beam);

    [[nodiscard]] const traffic::Geometry& geometry() const override {
        return geometry_;
    }
    void respond(double p,
                 std::span<const ValueAt> locations,
                 std::span<double> values) const override;

private:
    const engine::Beam& beam_;
    traffic::Geometry geometry_;
};

}  // namespace kelvo
