// The parts of each action in the bounds of a beam with actions (Bound::actions): each action's
// loads superposed alone, the traffic added to its own action.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "model/engine/engine.h"

namespace kelvo {

struct ModelState;

// The actions of a beam with actions that need a superposition of their own: a permanent
// action beside other permanent ones, and every variable action with loads. The only permanent
// action of a beam takes the whole beam's permanent value, hinge correction included, and the
// traffic's action the traffic's extremes.
class ActionParts {
public:
    // Refuses hinges (InputError naming "hinges.mode") where the permanent loads of several
    // actions would share one plastic-hinge correction. Empty for a beam without actions.
    ActionParts(const ModelState& state, const Hinges& hinges);

    [[nodiscard]] bool empty() const noexcept {
        return actions_ == 0;
    }
    // The actions superposed alone, each with its loads (permanent or variable).
    [[nodiscard]] std::size_t ownCount() const noexcept {
        return own_.size();
    }
    [[nodiscard]] std::span<const engine::Load> ownLoads(std::size_t k) const {
        return own_[k].loads;
    }

    // The count of the model's actions, the only permanent action (-1 when there are several),
    // the action of ownLoads(k) and the traffic's action (-1 without traffic).
    [[nodiscard]] std::size_t actionCount() const noexcept {
        return actions_;
    }
    [[nodiscard]] int wholePermanent() const noexcept {
        return wholePermanent_;
    }
    [[nodiscard]] std::size_t ownAction(std::size_t k) const {
        return own_[k].action;
    }
    [[nodiscard]] bool ownIsPermanent(std::size_t k) const {
        return kinds_[own_[k].action] == Category::permanent;
    }
    [[nodiscard]] int trafficAction() const noexcept {
        return traffic_;
    }

    // Sets bound.actions from the bound's own values (the whole beam's, traffic included) and
    // the sums of each action superposed alone at the same point (sums[k] for ownLoads(k)).
    void fill(Bound& bound, std::span<const engine::Sums> sums) const;

private:
    struct Own {
        std::size_t action = 0;
        std::vector<engine::Load> loads;
    };

    std::size_t actions_ = 0;
    std::vector<Category> kinds_;
    int wholePermanent_ = -1;  // the only permanent action: the whole beam's permanent value
    int traffic_ = -1;         // the traffic's action
    std::vector<Own> own_;
};

// The superposition of each action of `parts` alone at the points (engine::superpose).
std::vector<engine::Superposition> superposeActions(const ModelState& state,
                                                    const ActionParts& parts,
                                                    std::span<const engine::SectionPoint> points);

// The point superposition of each action of `parts` alone (for values at any abscissa).
std::vector<engine::PointSuperposition> pointSuperposeActions(const ModelState& state,
                                                              const ActionParts& parts,
                                                              int intervals);

// Fills Bound::actions of every value of `envelopes` (at the equal sections of its intervals).
void addActionParts(const ModelState& state, const Hinges& hinges, Envelopes& envelopes);

}  // namespace kelvo
