// The tests' stiffness-method solver as a provider of the response to a unit force: one solve
// of the whole beam per force position, nothing shared with the library's engines.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "model/traffic/traffic.h"
#include "support/beam_solver.h"

namespace kelvo::testsupport {

// Answers a unit-force question by solving the whole test beam: respond() finds the span under the
// force, solves once and reads the requested values from that one solution. The geometry is built
// from the beam's own span lengths, so positions and solves agree on where the supports are. The
// call counter lets a test prove that refused input never reached a solve. modelBeam() turns the
// same beam into the model's input, so that both answers can be compared.
class SolverResponse : public traffic::UnitForceResponse {
public:
    // The geometry reads beam_, not the parameter, which has been moved from by then; this needs
    // beam_ declared before geometry_.
    explicit SolverResponse(Beam beam) : beam_(std::move(beam)), geometry_(beam_.spanLength) {}

    [[nodiscard]] const traffic::Geometry& geometry() const override {
        return geometry_;
    }

    void respond(double p,
                 std::span<const ValueAt> locations,
                 std::span<double> values) const override {
        // Counted on entry, so even a call whose solve throws shows up.
        ++calls;
        const auto [span, x] = geometry_.locate(p);
        Load force{Kind::point, span, 1.0, x};
        const Solution s = solve(beam_, {force});
        for (std::size_t k = 0; k < locations.size(); ++k) {
            const ValueAt& at = locations[k];
            const auto j = static_cast<std::size_t>(at.index);
            switch (at.quantity) {
                case Quantity::reaction:
                    values[k] = s.supportReaction[j];
                    break;
                case Quantity::supportMoment:
                    values[k] = s.supportMoment[j];
                    break;
                case Quantity::momentLeft:
                    // -1 and +1 pick the limit just left or just right of the section; a shear
                    // differs by 1 between them when the force stands on it.
                    values[k] = s.moment(at.index, at.x, -1);
                    break;
                case Quantity::momentRight:
                    values[k] = s.moment(at.index, at.x, +1);
                    break;
                case Quantity::shearLeft:
                    values[k] = s.shear(at.index, at.x, -1);
                    break;
                case Quantity::shearRight:
                    values[k] = s.shear(at.index, at.x, +1);
                    break;
                case Quantity::deflection:
                    values[k] = s.deflection(at.index, at.x);
                    break;
            }
        }
    }

    [[nodiscard]] const Beam& beam() const {
        return beam_;
    }

    // Mutable because respond() is const.
    mutable std::size_t calls = 0;

private:
    Beam beam_;
    traffic::Geometry geometry_;
};

// The same beam for the model: its spans (E I as E, I = 1), supports and ends.
inline kelvo::Beam modelBeam(const Beam& beam) {
    kelvo::Beam b;
    for (std::size_t s = 0; s < beam.spanLength.size(); ++s) {
        b.spans.push_back({beam.spanLength[s], beam.stiffness[s], 1.0});
    }
    b.supports = beam.supportFlex;
    b.ends = {beam.endFlexLeft, beam.endFlexRight};
    return b;
}

}  // namespace kelvo::testsupport
