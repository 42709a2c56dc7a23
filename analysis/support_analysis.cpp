#include "analysis/superposition.h"

namespace kelvo {
namespace {

// Category of a closing load, truncated toward zero; anything but 1 and 2 counts as neither
// (checked before truncating, so no value can overflow the conversion).
int categoryOf(LoadRow row) {
    const double category = row[loadCategory];
    if (category >= 1.0 && category < 3.0) {
        return truncateToInt(category);
    }
    return 0;
}

// Adds each value of a closing run into the sums when its category and sign push the result in
// the direction of the combination code.
class SupportStep {
public:
    SupportStep(int combination, const SupportResults& out, std::size_t size)
        : combination_(combination), out_(out), size_(size) {}

    void afterDispatch(const RunArrays& /*run*/) {}
    void evaluate(int /*span*/, LoadRow /*row*/, const RunArrays& /*run*/) {}
    void open(const RunArrays& /*run*/) {}

    void close(LoadRow row, const RunArrays& run) {
        const int category = categoryOf(row);
        for (std::size_t i = 0; i < size_; ++i) {
            if (taken(category, run.supportReaction[i])) {
                out_.reaction[i] = out_.reaction[i] + run.supportReaction[i];
            }
            // The load term is sorted by the sign of the moment, not by its own.
            if (taken(category, run.supportMoment[i])) {
                out_.momentRhs[i] = out_.momentRhs[i] + run.momentRhs[i];
                out_.moment[i] = out_.moment[i] + run.supportMoment[i];
            }
            if (taken(category, run.leftRotation[i])) {
                out_.leftRotation[i] = out_.leftRotation[i] + run.leftRotation[i];
            }
            if (taken(category, run.rightRotation[i])) {
                out_.rightRotation[i] = out_.rightRotation[i] + run.rightRotation[i];
            }
            if (taken(category, run.settlement[i])) {
                out_.settlement[i] = out_.settlement[i] + run.settlement[i];
            }
        }
    }

private:
    [[nodiscard]] bool taken(int category, double value) const {
        if (category == 1) {
            return combination_ == 0 || combination_ == 1 || combination_ == 2;
        }
        if (category == 2) {
            if (combination_ == 0 || combination_ == -1) {
                return value < 0.0;
            }
            if (combination_ == 2 || combination_ == 3) {
                return value > 0.0;
            }
        }
        return false;
    }

    int combination_;
    const SupportResults& out_;
    std::size_t size_;
};

// Spreads the moment corrections over the spans: each span gets the end moments dMl and dMr,
// which change its reactions by the shear (dMr - dMl)/L and its end rotations as a simply
// supported span under end moments.
void correctSupports(const AnalysisBeam& beam,
                     const HingeState& hinge,
                     const MomentTotals& totals,
                     const SupportResults& out) {
    const int n = beam.spanCount;
    std::array<double, kSupportSlots> correction{};
    auto correctionAt = [&](int support) {
        const auto i = static_cast<std::size_t>(support);
        return momentCorrection(hinge, support, totals.permanentMoment[i], totals.minimumMoment[i]);
    };
    for (int i = 1; i <= n; ++i) {
        const auto right = static_cast<std::size_t>(i);
        const std::size_t left = right - 1;
        const double L = beam.spanLength[right];
        const double EI = beam.spanStiffness[right];
        const double dMl = correctionAt(i - 1);
        const double dMr = correctionAt(i);
        correction[left] = dMl;
        correction[right] = dMr;
        const double dV = (dMr - dMl) / L;
        out.reaction[left] = out.reaction[left] + dV;
        out.reaction[right] = out.reaction[right] + -dV;
        const double L2 = L * L;
        out.leftRotation[right] = out.leftRotation[right] + (L2 - 3 * L2) * dMl / (6 * L * EI);
        out.leftRotation[right] = out.leftRotation[right] + L2 * (-dMr) / (6 * L * EI);
        out.rightRotation[right] = out.rightRotation[right] + L2 * dMl / (6 * L * EI);
        out.rightRotation[right] = out.rightRotation[right] + (L2 - 3 * L2) * (-dMr) / (6 * L * EI);
    }
    for (std::size_t i = 0; i <= static_cast<std::size_t>(n); ++i) {
        out.moment[i] = out.moment[i] + correction[i];
    }
}

}  // namespace

void clearSupportResults(const SupportResults& out, int n) {
    for (std::size_t i = 0; i <= static_cast<std::size_t>(n); ++i) {
        out.reaction[i] = 0.0;
        out.momentRhs[i] = 0.0;
        out.moment[i] = 0.0;
        out.leftRotation[i] = 0.0;
        out.rightRotation[i] = 0.0;
        out.leftShear[i] = 0.0;
        out.rightShear[i] = 0.0;
        out.settlement[i] = 0.0;
    }
}

void CALCULS_APPUIS(const AnalysisBeam& beam,
                    int loadCount,
                    int combination,
                    std::span<double> loads,
                    const SupportResults& out,
                    HingeState& hinge) {
    const int n = beam.spanCount;
    adjustHingeEnds(hinge, beam.supportFlex, n);
    clearSupportResults(out, n);
    MomentTotals totals;
    RunStorage storage;
    SupportStep step(combination, out, static_cast<std::size_t>(n) + 1);
    superpose(beam, loadCount, loads, storage.view(n), totals, step);
    if (hinge.mode != 0) {
        correctSupports(beam, hinge, totals, out);
    }
}

}  // namespace kelvo
