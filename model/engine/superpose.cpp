// Superposition of the loads of a beam into permanent values and variable bounds, at the
// supports and at any points of the spans, with the plastic-hinge correction.
//
// The permanent loads act together whatever their signs, so they are solved once, as one
// right-hand side. Each variable response (a group, a load, or one span of a uniform load on
// every span) is solved in a window of the beam around it and classified by the sign of each of
// its values: the negative ones go to the lower bound, the positive ones to the upper bound.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "loads/loads.h"
#include "model/engine/engine.h"
#include "spans/spans.h"

namespace kelvo::engine {
namespace {

constexpr double kSkipTarget = 1e-14;  // tolerance of all windows together
constexpr double kSkipLimit = 1e-12;   // what the skipped parts may reach, relative

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

void addSigned(Sums& sums, double value, bool variable) {
    if (!variable) {
        sums.permanent += value;
    } else if (value < 0.0) {
        sums.negative += value;
    } else if (value > 0.0) {
        sums.positive += value;
    }
}

// The hinge coefficients of one analysis, with the ends of practically unsupported end
// supports made neutral by the rule of the analyses (applied to a beam of at most three spans
// that has the same ends).
std::vector<double> adjustedCoefficients(const Beam& beam, const HingeInput& hinges) {
    const int n = beam.spans();
    std::vector<double> c = hinges.coefficients;
    HingeState state;
    state.mode = hinges.mode;
    const int proxySpans = std::min(n, 3);
    std::array<double, 4> flex{};
    std::array<int, 4> support{};  // the beam's support behind each slot of the proxy
    for (int j = 0; j <= proxySpans; ++j) {
        support[at(j)] = j <= 1 ? j : n - (proxySpans - j);
        flex[at(j)] = (j == 0 || j == proxySpans) ? beam.supportFlex(support[at(j)]) : 0.0;
        state.coefficients[at(j)] = c[at(support[at(j)])];
    }
    adjustHingeEnds(state, std::span<const double>(flex).first(at(proxySpans) + 1), proxySpans);
    for (int j = 0; j <= proxySpans; ++j) {
        c[at(support[at(j)])] = state.coefficients[at(j)];
    }
    return c;
}

double correctionAt(int mode, double coefficient, double permanent, double minimum) {
    HingeState state;
    state.mode = mode;
    state.coefficients[0] = coefficient;
    return momentCorrection(state, 0, permanent, minimum);
}

struct Units {
    std::vector<Action> permanent;
    std::vector<std::vector<Action>> variable;
};

void expand(const Beam& beam, const Action& action, std::vector<Action>& into) {
    if (action.kind == Kind::uniform && action.span == 0) {
        for (int s = 1; s <= beam.spans(); ++s) {
            Action onSpan = action;
            onSpan.span = s;
            into.push_back(onSpan);
        }
    } else {
        into.push_back(action);
    }
}

Units unitsOf(const Beam& beam, std::span<const Load> loads) {
    Units units;
    std::map<int, std::size_t> unitOfGroup;
    for (const Load& load : loads) {
        if (!load.variable) {
            expand(beam, load.action, units.permanent);
            continue;
        }
        if (load.group >= 0) {
            const auto [found, inserted] = unitOfGroup.emplace(load.group, units.variable.size());
            if (inserted) {
                units.variable.emplace_back();
            }
            expand(beam, load.action, units.variable[found->second]);
            continue;
        }
        std::vector<Action> spans;
        expand(beam, load.action, spans);
        for (const Action& action : spans) {
            units.variable.push_back({action});
        }
    }
    return units;
}

class Accumulator {
public:
    Accumulator(const Beam& beam, std::span<const SectionPoint> points)
        : beam_(beam), n_(beam.spans()), order_(points.size()) {
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return points[a].span < points[b].span;
        });
        begin_.assign(at(n_) + 2, 0);
        for (std::size_t p : order_) {
            const int s = points[p].span;
            if (s < 1 || s > n_) {
                throw Refusal("span", std::to_string(s) + " is outside 1 to " +
                                          std::to_string(n_));
            }
            ++begin_[at(s) + 1];
        }
        for (int s = 1; s <= n_; ++s) {
            begin_[at(s) + 1] += begin_[at(s)];
        }
        x_.resize(order_.size());
        geometry_.resize(order_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const SectionPoint& point = points[order_[i]];
            x_[i] = point.x;
            geometry_[i] = sectionGeometry(beam.length(point.span), point.x,
                                           beam.stiffness(point.span));
        }
        clear();
    }

    void clear() {
        supports_.assign(at(n_) + 1, SupportSums{});
        sums_.assign(order_.size(), PointSums{});
        permanentMoment_.assign(at(n_) + 1, 0.0);
        minimumMoment_.assign(at(n_) + 1, 0.0);
        errorBound_ = 0.0;
        windowed_ = false;
    }

    void add(const Response& r, bool variable) {
        errorBound_ += r.errorBound;
        windowed_ = windowed_ || r.first > 0 || r.last < n_;
        for (int j = r.first; j <= r.last; ++j) {
            SupportSums& s = supports_[at(j)];
            addSigned(s.reaction, r.reactionAt(j), variable);
            addSigned(s.moment, r.momentAt(j), variable);
            addSigned(s.settlement, r.settlementAt(j), variable);
            const double M = r.momentAt(j);
            if (!variable) {
                permanentMoment_[at(j)] += M;
                minimumMoment_[at(j)] += M;
            } else if (M < 0.0) {
                minimumMoment_[at(j)] += M;
            }
        }
        auto part = r.parts.begin();
        for (int s = std::max(1, r.first); s <= std::min(n_, r.last + 1); ++s) {
            while (part != r.parts.end() && part->span < s) {
                ++part;
            }
            auto end = part;
            while (end != r.parts.end() && end->span == s) {
                ++end;
            }
            addSpan(r, s, std::span<const SpanPart>(part, end), variable);
        }
    }

    void correct(const HingeInput& hinges) {
        if (hinges.mode == 0) {
            return;
        }
        const std::vector<double> c = adjustedCoefficients(beam_, hinges);
        std::vector<double> dM(at(n_) + 1);
        for (int j = 0; j <= n_; ++j) {
            dM[at(j)] = correctionAt(hinges.mode, c[at(j)], permanentMoment_[at(j)],
                                     minimumMoment_[at(j)]);
        }
        for (int s = 1; s <= n_; ++s) {
            const double L = beam_.length(s);
            const double dMl = dM[at(s - 1)];
            const double dMr = dM[at(s)];
            const double dV = (dMr - dMl) / L;
            supports_[at(s - 1)].reaction.permanent += dV;
            supports_[at(s)].reaction.permanent += -dV;
            const double kLeft = beam_.supportFlex(s - 1);
            const double kRight = beam_.supportFlex(s);
            for (std::size_t i = begin_[at(s)]; i < begin_[at(s) + 1]; ++i) {
                const SectionGeometry& g = geometry_[i];
                const double x = x_[i];
                const double moment = g.xOverL * dMr + g.oneMinusXOverL * dMl;
                const double dy = ((dV * kRight) * x) / L + (dV * kLeft) * g.oneMinusXOverL +
                                  g.sag * (g.twoLMinusX * dMl + g.lPlusX * dMr);
                PointSums& p = sums_[i];
                p.momentLeft.permanent += moment;
                p.momentRight.permanent += moment;
                p.shearLeft.permanent += dV;
                p.shearRight.permanent += dV;
                p.deflection.permanent += dy;
            }
        }
        for (int j = 0; j <= n_; ++j) {
            supports_[at(j)].moment.permanent += dM[at(j)];
        }
    }

    // The largest bound of what the windows left out, relative to each quantity's largest
    // magnitude: every window's solution is within errorBound (scaled) of the exact one at every
    // support, so moments are off by at most D_j times the sum of the bounds, and everything
    // else follows from the moments.
    [[nodiscard]] double skippedBound(double hingeFactor) const {
        if (errorBound_ == 0.0) {
            return 0.0;
        }
        const double E = errorBound_ * hingeFactor;
        auto scale = [&](int j) { return j < 0 || j > n_ ? 0.0 : supportScale(j); };
        std::vector<double> eReaction(at(n_) + 1, 0.0);
        std::array<double, 3> supportError{};  // reaction, moment, settlement
        std::array<double, 3> supportLargest{};
        for (int j = 0; j <= n_; ++j) {
            double e = 0.0;
            if (j >= 1) {
                e += (scale(j - 1) + scale(j)) / beam_.length(j);
            }
            if (j < n_) {
                e += (scale(j) + scale(j + 1)) / beam_.length(j + 1);
            }
            eReaction[at(j)] = E * e;
            const SupportSums& s = supports_[at(j)];
            const std::array<double, 3> errors{eReaction[at(j)], E * scale(j),
                                               beam_.supportFlex(j) * eReaction[at(j)]};
            const std::array<const Sums*, 3> values{&s.reaction, &s.moment, &s.settlement};
            for (std::size_t q = 0; q < 3; ++q) {
                supportError[q] = std::max(supportError[q], errors[q]);
                supportLargest[q] = std::max(supportLargest[q], largest(*values[q]));
            }
        }
        std::array<double, 5> pointError{};
        std::array<double, 5> pointLargest{};
        for (int s = 1; s <= n_; ++s) {
            const double L = beam_.length(s);
            const double dl = scale(s - 1);
            const double dr = scale(s);
            const double eM = E * std::max(dl, dr);
            const double eV = E * (dl + dr) / L;
            const double eY =
                std::max(beam_.supportFlex(s - 1) * eReaction[at(s - 1)],
                         beam_.supportFlex(s) * eReaction[at(s)]) +
                E * L * L * (dl + dr) / (12 * beam_.stiffness(s));
            const std::array<double, 5> errors{eM, eM, eV, eV, eY};
            for (std::size_t i = begin_[at(s)]; i < begin_[at(s) + 1]; ++i) {
                const PointSums& p = sums_[i];
                const std::array<const Sums*, 5> values{&p.momentLeft, &p.momentRight,
                                                        &p.shearLeft, &p.shearRight,
                                                        &p.deflection};
                for (std::size_t q = 0; q < 5; ++q) {
                    pointError[q] = std::max(pointError[q], errors[q]);
                    pointLargest[q] = std::max(pointLargest[q], largest(*values[q]));
                }
            }
        }
        double worst = 0.0;
        auto judge = [&](double error, double size) {
            if (error > 0.0) {
                worst = std::max(worst, size > 0.0 ? error / size : HUGE_VAL);
            }
        };
        for (std::size_t q = 0; q < 3; ++q) {
            judge(supportError[q], supportLargest[q]);
        }
        for (std::size_t q = 0; q < 5; ++q) {
            if (begin_[at(n_) + 1] > 0) {
                judge(pointError[q], pointLargest[q]);
            }
        }
        return worst;
    }

    Superposition result(std::span<const SectionPoint> points) const {
        Superposition out;
        out.supports = supports_;
        out.points.resize(points.size());
        for (std::size_t i = 0; i < order_.size(); ++i) {
            out.points[order_[i]] = sums_[i];
        }
        out.windowed = windowed_;
        return out;
    }

private:
    static double largest(const Sums& s) {
        return std::max({std::fabs(s.permanent), std::fabs(s.permanent + s.negative),
                         std::fabs(s.permanent + s.positive)});
    }

    [[nodiscard]] double supportScale(int j) const {
        return beam_.scale(j);
    }

    void addSpan(const Response& r, int s, std::span<const SpanPart> parts, bool variable) {
        const std::size_t b = begin_[at(s)];
        const std::size_t e = begin_[at(s) + 1];
        if (b == e) {
            return;
        }
        const double L = beam_.length(s);
        const double EI = beam_.stiffness(s);
        const double Ml = r.momentAt(s - 1);
        const double Mr = r.momentAt(s);
        const double Dl = r.settlementAt(s - 1);
        const double Dr = r.settlementAt(s);
        const double V = (Mr - Ml) / L;
        for (std::size_t i = b; i < e; ++i) {
            const SectionGeometry& g = geometry_[i];
            const double x = x_[i];
            double momentLeft = g.xOverL * Mr + g.oneMinusXOverL * Ml;
            double momentRight = momentLeft;
            double shearLeft = V;
            double shearRight = V;
            double deflection =
                (x * Dr / L + g.oneMinusXOverL * Dl) + g.sag * (g.twoLMinusX * Ml + g.lPlusX * Mr);
            for (const SpanPart& part : parts) {
                const SectionValues own =
                    sectionValues(SectionInput{L, x, EI, true, LoadRow(part.row.data(), kRowSize),
                                               part.leftShear, 0.0, 0.0, 0.0, 0.0},
                                  g);
                momentLeft += own.momentLeft;
                momentRight += own.momentRight;
                shearLeft += own.shearLeft;
                shearRight += own.shearRight;
                deflection += own.deflection;
            }
            PointSums& p = sums_[i];
            addSigned(p.momentLeft, momentLeft, variable);
            addSigned(p.momentRight, momentRight, variable);
            addSigned(p.shearLeft, shearLeft, variable);
            addSigned(p.shearRight, shearRight, variable);
            addSigned(p.deflection, deflection, variable);
        }
    }

    const Beam& beam_;
    int n_;
    std::vector<std::size_t> order_;  // points by span
    std::vector<std::size_t> begin_;  // first point of span s in order_, s = 1..n+1
    std::vector<double> x_;
    std::vector<SectionGeometry> geometry_;
    std::vector<SupportSums> supports_;
    std::vector<PointSums> sums_;
    std::vector<double> permanentMoment_;
    std::vector<double> minimumMoment_;
    double errorBound_ = 0.0;
    bool windowed_ = false;
};

void checkHinges(const Beam& beam, const HingeInput& hinges) {
    if (hinges.mode == 0) {
        return;
    }
    if (hinges.mode != -1 && hinges.mode != -2) {
        throw Refusal("hinges.mode", "not none, redistribution or capacity");
    }
    const auto supports = at(beam.spans()) + 1;
    if (hinges.coefficients.size() != supports) {
        throw Refusal("hinges.coefficients",
                      "a beam of " + std::to_string(beam.spans()) + " spans needs " +
                          std::to_string(supports) + " coefficients (supports 0 to " +
                          std::to_string(beam.spans()) + "), got " +
                          std::to_string(hinges.coefficients.size()));
    }
}

// How much a moment error can grow through the hinge correction.
double hingeFactor(const HingeInput& hinges) {
    if (hinges.mode == -1) {
        double largest = 0.0;
        for (double c : hinges.coefficients) {
            largest = std::max(largest, std::fabs(c - 1.0));
        }
        return 2.0 + largest;
    }
    return hinges.mode == -2 ? 3.0 : 1.0;
}

}  // namespace

std::vector<SectionPoint> equalSections(const Beam& beam, int intervals) {
    if (intervals < 1) {
        throw Refusal("sections", std::to_string(intervals) + " is not a positive number");
    }
    std::vector<SectionPoint> points;
    points.reserve(at(beam.spans()) * (at(intervals) + 1));
    for (int s = 1; s <= beam.spans(); ++s) {
        const SpanRequest request{intervals, beam.length(s), 0.0, s};
        for (int i = 0; i <= intervals; ++i) {
            points.push_back({s, sectionAbscissa(request, i)});
        }
    }
    return points;
}

Superposition superpose(const Beam& beam,
                        std::span<const Load> loads,
                        const HingeInput& hinges,
                        std::span<const SectionPoint> points) {
    checkHinges(beam, hinges);
    const Units units = unitsOf(beam, loads);
    Accumulator sums(beam, points);
    const double tolerance =
        units.variable.empty() ? 0.0 : kSkipTarget / static_cast<double>(units.variable.size());
    for (const double windowTolerance : {tolerance, 0.0}) {
        sums.clear();
        sums.add(beam.respond(units.permanent), false);
        for (const std::vector<Action>& unit : units.variable) {
            sums.add(beam.respondNear(unit, windowTolerance), true);
        }
        sums.correct(hinges);
        const double skipped = sums.skippedBound(hingeFactor(hinges));
        if (skipped <= kSkipLimit || windowTolerance == 0.0) {
            Superposition out = sums.result(points);
            out.skippedBound = skipped;
            return out;
        }
    }
    return {};
}

}  // namespace kelvo::engine
