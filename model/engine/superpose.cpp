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
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/engine/engine.h"
#include "spans/analyses.h"

namespace kelvo::engine {
namespace {

// Both limits are relative. The target is shared equally among the variable units, so 4 of them
// get 2.5e-15 each. The limit, 100 times larger, decides whether the windowed pass is kept or
// solved again with tolerance 0.
constexpr double kSkipTarget = 1e-14;  // tolerance of all windows together
constexpr double kSkipLimit = 1e-12;   // what the skipped parts may reach, relative

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// A permanent value is added whatever its sign, while a variable one goes to one bound only. A
// variable zero changes neither bound.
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
    // The proxy takes the first two and the last two supports: with n = 5 its slots 0 to 3 stand
    // for supports 0, 1, 4 and 5, and with n = 2 they are supports 0, 1 and 2. Only the two end
    // slots carry a flexibility; the inner ones are given 0.
    for (int j = 0; j <= proxySpans; ++j) {
        support[at(j)] = j <= 1 ? j : n - (proxySpans - j);
        flex[at(j)] = (j == 0 || j == proxySpans) ? beam.supportFlex(support[at(j)]) : 0.0;
        state.coefficients[at(j)] = c[at(support[at(j)])];
    }
    adjustHingeEnds(state, std::span<const double>(flex).first(at(proxySpans) + 1), proxySpans);
    // Written back through the same map, so on a longer beam the coefficients of the supports
    // between the second and the last but one stay as they were given.
    for (int j = 0; j <= proxySpans; ++j) {
        c[at(support[at(j)])] = state.coefficients[at(j)];
    }
    return c;
}

// What the hinge correction of the support moments dMl, dMr adds at abscissa x of a span of
// length L between supports of flexibility kLeft, kRight: the moment and the deflection (the
// shear adds (dMr - dMl) / L along the span).
struct PointCorrection {
    double moment;
    double deflection;
};

PointCorrection pointCorrection(const SectionGeometry& g,
                                double x,
                                double L,
                                std::array<double, 4> ends) {
    const auto [dMl, dMr, kLeft, kRight] = ends;
    const double dV = (dMr - dMl) / L;
    return {g.xOverL * dMr + g.oneMinusXOverL * dMl,
            ((dV * kRight) * x) / L + (dV * kLeft) * g.oneMinusXOverL +
                g.sag * (g.twoLMinusX * dMl + g.lPlusX * dMr)};
}

// Handles one support at a time: its coefficient goes into slot 0 of a fresh state and the
// correction is asked for support 0. The support's real index therefore never has to fit the
// state's own coefficients, however long the beam is.
double correctionAt(int mode, double coefficient, double permanent, double minimum) {
    HingeState state;
    state.mode = mode;
    state.coefficients[0] = coefficient;
    return momentCorrection(state, 0, permanent, minimum);
}

// Each inner vector of `variable` is solved as one response, and its sign is judged on the total
// of its actions. `variableTag` runs parallel to `variable`, so the two must grow together.
struct Units {
    std::vector<Action> permanent;
    std::vector<std::vector<Action>> variable;
    std::vector<int> variableTag;
};

// A uniform action with span 0 stands for every span and becomes one action per span, 1 to n.
// Every other action passes through unchanged.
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

// Decides what acts together, and with it the bounds. Two loads of one group giving +3 and -5 at a
// point put -2 into the lower bound; ungrouped, they put -5 into the lower and +3 into the upper
// bound.
Units unitsOf(const Beam& beam, std::span<const Load> loads) {
    Units units;
    std::map<int, std::size_t> unitOfGroup;
    for (const Load& load : loads) {
        if (!load.variable) {
            expand(beam, load.action, units.permanent);
            continue;
        }
        if (load.group >= 0) {
            // The size before the append is the index the new unit will have. The map keeps it
            // only when the group is new, and then the unit must be appended at once. Later loads
            // of the group find the same index, and the unit keeps the tag of the group's first
            // load.
            const auto [found, inserted] = unitOfGroup.emplace(load.group, units.variable.size());
            if (inserted) {
                units.variable.emplace_back();
                units.variableTag.push_back(load.tag);
            }
            expand(beam, load.action, units.variable[found->second]);
            continue;
        }
        // A load outside any group (negative group number) becomes one unit per expanded action. A
        // uniform load on all of 4 spans thus gives 4 units with the same tag, so each span counts
        // in a bound only where it makes that bound worse.
        std::vector<Action> spans;
        expand(beam, load.action, spans);
        for (const Action& action : spans) {
            units.variable.push_back({action});
            units.variableTag.push_back(load.tag);
        }
    }
    return units;
}

// Sums responses at the supports and at a fixed set of points. The order of one pass is clear, add
// for every response, correct once, then skippedBound and result: the correction needs the
// complete support moments, and the bound is measured against the corrected values. A new pass
// starts with clear, which keeps the point order and geometry. The beam is held by reference and
// must outlive the object.
class Accumulator {
public:
    Accumulator(const Beam& beam, std::span<const SectionPoint> points)
        : beam_(beam), n_(beam.spans()), order_(points.size()) {
        // Sorting by span puts the points of a span side by side, so addSpan can treat them as one
        // run of each array. From here on index i means the sorted position, and order_[i] leads
        // back to the caller's.
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return points[a].span < points[b].span;
        });
        // The count of span s is first stored one place further on, so that the running sum leaves
        // its start in begin_[s] and its end in begin_[s + 1]. With 3 spans and points in spans 1,
        // 1 and 3, begin_[1..4] becomes 0, 2, 2, 3: span 2 is the empty range from 2 to 2.
        begin_.assign(at(n_) + 2, 0);
        for (std::size_t p : order_) {
            const int s = points[p].span;
            if (s < 1 || s > n_) {
                throw Refusal("span", std::to_string(s) + " is outside 1 to " + std::to_string(n_));
            }
            ++begin_[at(s) + 1];
        }
        for (int s = 1; s <= n_; ++s) {
            begin_[at(s) + 1] += begin_[at(s)];
        }
        count_ = order_.size();
        geometry_.assign(6 * count_, 0.0);
        std::size_t widest = 0;
        for (int s = 1; s <= n_; ++s) {
            widest = std::max(widest, begin_[at(s) + 1] - begin_[at(s)]);
        }
        // Scratch space for one span at a time, five values per point, so the span with the most
        // points sets its size and add never allocates it anew.
        values_.assign(5 * widest, 0.0);
        spanOf_.resize(count_);
        for (std::size_t i = 0; i < count_; ++i) {
            const SectionPoint& point = points[order_[i]];
            spanOf_[i] = point.span;
            const SectionGeometry g =
                sectionGeometry(beam.length(point.span), point.x, beam.stiffness(point.span));
            // Six arrays of count_ values one after another, not one record per point: the loops
            // over a span's points then read each factor from consecutive memory. addSpan and
            // geometryAt rely on this same order.
            geometry_[i] = point.x;
            geometry_[count_ + i] = g.xOverL;
            geometry_[2 * count_ + i] = g.oneMinusXOverL;
            geometry_[3 * count_ + i] = g.sag;
            geometry_[4 * count_ + i] = g.twoLMinusX;
            geometry_[5 * count_ + i] = g.lPlusX;
        }
        clear();
    }

    void clear() {
        supports_.assign(at(n_) + 1, SupportSums{});
        // Five quantities of three parts each for every point, 15 values in all. The per-span and
        // per-support vectors have n + 1 entries, so spans can be indexed from 1 and entry 0 of
        // the span shears stays at zero.
        sums_.assign(15 * count_, 0.0);
        spanShear_.assign(3 * (at(n_) + 1), 0.0);
        permanentMoment_.assign(at(n_) + 1, 0.0);
        minimumMoment_.assign(at(n_) + 1, 0.0);
        correction_.clear();
        errorBound_ = 0.0;
        windowed_ = false;
    }

    void add(const Response& r, bool variable) {
        errorBound_ += r.errorBound;
        // Any response that does not reach from support 0 to support n marks the whole result as
        // windowed.
        windowed_ = windowed_ || r.first > 0 || r.last < n_;
        for (int j = r.first; j <= r.last; ++j) {
            SupportSums& s = supports_[at(j)];
            addSigned(s.reaction, r.reactionAt(j), variable);
            addSigned(s.moment, r.momentAt(j), variable);
            addSigned(s.settlement, r.settlementAt(j), variable);
            const double M = r.momentAt(j);
            // The permanent moment enters both sums and a variable one only when negative, so the
            // minimum is the permanent moment plus all negative variable ones. correct passes both
            // to the hinge rule.
            if (!variable) {
                permanentMoment_[at(j)] += M;
                minimumMoment_[at(j)] += M;
            } else if (M < 0.0) {
                minimumMoment_[at(j)] += M;
            }
        }
        auto part = r.parts.begin();
        // Span s lies between supports s - 1 and s, so supports first to last touch the spans
        // first to last + 1. On 10 spans, supports 3 to 5 touch spans 3 to 6; the clamping drops
        // spans 0 and n + 1 at the ends of the beam.
        for (int s = std::max(1, r.first); s <= std::min(n_, r.last + 1); ++s) {
            // `part` only moves forward as s grows, so the parts of a response have to come in
            // order of span for each to be found.
            while (part != r.parts.end() && part->span < s) {
                ++part;
            }
            auto end = part;
            while (end != r.parts.end() && end->span == s) {
                ++end;
            }
            // From a pointer and a count: not every standard library takes an iterator pair.
            const auto first = static_cast<std::size_t>(part - r.parts.begin());
            const auto count = static_cast<std::size_t>(end - part);
            addSpan(r, s, std::span<const SpanPart>(r.parts.data() + first, count), variable);
        }
    }

    void correct(const HingeInput& hinges) {
        if (hinges.mode == 0) {
            return;
        }
        // The corrections are all computed from the summed moments before any sum is changed. They
        // are added to what is there, so a second call without clear would count them twice.
        const std::vector<double> c = adjustedCoefficients(beam_, hinges);
        std::vector<double>& dM = correction_;
        dM.assign(at(n_) + 1, 0.0);
        for (int j = 0; j <= n_; ++j) {
            dM[at(j)] =
                correctionAt(hinges.mode, c[at(j)], permanentMoment_[at(j)], minimumMoment_[at(j)]);
        }
        for (int s = 1; s <= n_; ++s) {
            const double L = beam_.length(s);
            const double dMl = dM[at(s - 1)];
            const double dMr = dM[at(s)];
            const double dV = (dMr - dMl) / L;
            // The moment change of a span adds equal and opposite reactions at its two supports,
            // so their total is unchanged. With dMl = 0, dMr = 20 and L = 5, dV is 4: the left
            // support gains 4 and the right one loses 4. An inner support collects a share from
            // each of its two spans.
            supports_[at(s - 1)].reaction.permanent += dV;
            supports_[at(s)].reaction.permanent += -dV;
            const std::array<double, 4> ends{dMl, dMr, beam_.supportFlex(s - 1),
                                             beam_.supportFlex(s)};
            for (std::size_t i = begin_[at(s)]; i < begin_[at(s) + 1]; ++i) {
                const PointCorrection added = pointCorrection(geometryAt(i), geometry_[i], L, ends);
                // Only the right-hand moment is changed: the left one is stored as a difference
                // from it and follows by itself. In the same way dV goes once into the span's
                // constant shear and reaches both sides of every point. The correction counts as
                // permanent.
                sum(0, 0, i) += added.moment;
                sum(4, 0, i) += added.deflection;
            }
            spanShear_[3 * at(s)] += dV;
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
        // Without any window error nothing was left out, so the check ends here and the pass is
        // accepted.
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
            // A reaction depends on the support moments through their differences over the span
            // lengths, so each adjoining span adds the moment errors at its two ends divided by
            // its length. An end support has one such span.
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
            // The settlement error varies linearly between the supports, so its larger end bounds
            // it. For the bending part, x (L - x) is at most L^2 / 4 and both 2L - x and L + x are
            // at most 2L; over 6 EI L this gives L^2 / (12 EI) for each end moment.
            const double eY = std::max(beam_.supportFlex(s - 1) * eReaction[at(s - 1)],
                                       beam_.supportFlex(s) * eReaction[at(s)]) +
                              E * L * L * (dl + dr) / (12 * beam_.stiffness(s));
            const std::array<double, 5> errors{eM, eM, eV, eV, eY};
            // Errors are taken only from spans that have points, and each quantity is compared
            // with its largest value over all points. A value close to zero at one point therefore
            // does not spoil the ratio.
            for (std::size_t i = begin_[at(s)]; i < begin_[at(s) + 1]; ++i) {
                for (std::size_t q = 0; q < 5; ++q) {
                    pointError[q] = std::max(pointError[q], errors[q]);
                    pointLargest[q] = std::max(pointLargest[q], largest(sumsAt(q, i)));
                }
            }
        }
        double worst = 0.0;
        auto judge = [&](double error, double size) {
            if (error > 0.0) {
                // A possible error in a quantity that is zero everywhere has no finite ratio. The
                // infinite result exceeds the limit and sends the caller to the pass with
                // tolerance 0.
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

    // The hinge correction of every support moment 0..n (empty without hinges).
    [[nodiscard]] const std::vector<double>& correction() const {
        return correction_;
    }

    Superposition result(std::span<const SectionPoint> points) const {
        Superposition out;
        out.supports = supports_;
        out.points.resize(points.size());
        for (std::size_t i = 0; i < count_; ++i) {
            // Puts the sums back in the caller's order, so `points` must be the list given to the
            // constructor. Only its size is read here.
            PointSums& p = out.points[order_[i]];
            p.momentLeft = sumsAt(0, i);
            p.momentRight = sumsAt(1, i);
            p.shearLeft = sumsAt(2, i);
            p.shearRight = sumsAt(3, i);
            p.deflection = sumsAt(4, i);
        }
        out.windowed = windowed_;
        return out;
    }

private:
    static double largest(const Sums& s) {
        // The three load states a point can show: permanent alone, the lower bound and the upper
        // bound. The largest magnitude serves as the size that errors are measured against.
        return std::max({std::fabs(s.permanent), std::fabs(s.permanent + s.negative),
                         std::fabs(s.permanent + s.positive)});
    }

    [[nodiscard]] double supportScale(int j) const {
        return beam_.scale(j);
    }

    // Storage of the point sums, part k (permanent, negative, positive) of array q at point i:
    //   0 moment just right, 1 moment just left minus moment just right,
    //   2 shear just right less the constant shear of its span, 3 shear just left minus shear
    //   just right, 4 deflection.
    // A response with no load of its own on a span adds there the same moment on both sides and
    // one shear along the span, which go to arrays 0 and to the span's constant shear alone.
    double& sum(std::size_t q, std::size_t k, std::size_t i) {
        // The parts of a quantity are separate runs of count_ values, which lets addSpan hand them
        // on as plain arrays. With 10 points, quantity 4, part 1, point 2 is at (3 * 4 + 1) * 10 +
        // 2 = 132.
        return sums_[(3 * q + k) * count_ + i];
    }
    [[nodiscard]] double stored(std::size_t q, std::size_t k, std::size_t i) const {
        return sums_[(3 * q + k) * count_ + i];
    }
    // The public quantity q (moment left, moment right, shear left, shear right, deflection).
    [[nodiscard]] Sums sumsAt(std::size_t q, std::size_t i) const {
        // Here q numbers the public quantities, which is not the numbering of the storage. The
        // left values are rebuilt as right value plus stored difference: 30 on the right and -12
        // stored give 18 on the left. Both shears also need the constant shear of the span.
        std::array<double, 3> v{};
        for (std::size_t k = 0; k < 3; ++k) {
            const double momentRight = stored(0, k, i);
            const double shearRight = stored(2, k, i) + spanShear_[3 * at(spanOf_[i]) + k];
            switch (q) {
                case 0:
                    v[k] = momentRight + stored(1, k, i);
                    break;
                case 1:
                    v[k] = momentRight;
                    break;
                case 2:
                    v[k] = shearRight + stored(3, k, i);
                    break;
                case 3:
                    v[k] = shearRight;
                    break;
                default:
                    v[k] = stored(4, k, i);
                    break;
            }
        }
        return {v[0], v[1], v[2]};
    }
    [[nodiscard]] SectionGeometry geometryAt(std::size_t i) const {
        return {geometry_[count_ + i], geometry_[2 * count_ + i], geometry_[3 * count_ + i],
                geometry_[4 * count_ + i], geometry_[5 * count_ + i]};
    }

    void addSpan(const Response& r, int s, std::span<const SpanPart> parts, bool variable) {
        const std::size_t b = begin_[at(s)];
        const std::size_t count = begin_[at(s) + 1] - b;
        // A span without points needs no work, since add has already booked the response at the
        // supports.
        if (count == 0) {
            return;
        }
        const double L = beam_.length(s);
        const double EI = beam_.stiffness(s);
        const double Ml = r.momentAt(s - 1);
        const double Mr = r.momentAt(s);
        const double Dl = r.settlementAt(s - 1);
        const double Dr = r.settlementAt(s);
        const double V = (Mr - Ml) / L;
        // The support part of the values at every point of the span: the straight lines between
        // the support moments and settlements, and the sag under the end moments.
        const double* x = geometry_.data() + b;
        const double* xOverL = geometry_.data() + count_ + b;
        const double* oneMinus = geometry_.data() + 2 * count_ + b;
        const double* sag = geometry_.data() + 3 * count_ + b;
        const double* twoLMinusX = geometry_.data() + 4 * count_ + b;
        const double* lPlusX = geometry_.data() + 5 * count_ + b;
        // values_ is cut into five runs of `count`: moment, deflection, left moment, right shear
        // and left shear. The first two hold the support part at first, and the right-hand moment
        // and the deflection in the end.
        double* moment = values_.data();
        double* deflection = moment + count;
        supportPart(moment, deflection, xOverL, oneMinus, sag, twoLMinusX, lPlusX, count,
                    {Ml, Mr, Dl, Dr});
        // Without a load of its own on the span, nothing jumps at a point and the shear is the
        // same all along it. Two arrays and one number then hold everything, and the differences
        // stay untouched.
        if (parts.empty()) {
            addClassified(moment, &sum(0, 0, b), &sum(0, 1, b), &sum(0, 2, b), count, variable);
            addClassified(deflection, &sum(4, 0, b), &sum(4, 1, b), &sum(4, 2, b), count, variable);
            double* shear = &spanShear_[3 * at(s)];
            addClassified(&V, shear, shear + 1, shear + 2, 1, variable);
            return;
        }
        double* momentLeft = deflection + count;
        double* shearRight = momentLeft + count;
        double* shearLeft = shearRight + count;
        for (std::size_t i = 0; i < count; ++i) {
            momentLeft[i] = moment[i];
            shearRight[i] = V;
            shearLeft[i] = V;
        }
        // supportPart has already entered the support moments and settlements, which must count
        // once however many loads the span has; the loop adds only what each load makes by itself.
        // Classification waits until all parts are in, because the sign that counts is that of the
        // whole response.
        for (const SpanPart& part : parts) {
            for (std::size_t i = 0; i < count; ++i) {
                const SectionValues own =
                    sectionValues(SectionInput{L, x[i], EI, true, LoadRow(part.row), part.leftShear,
                                               0.0, 0.0, 0.0, 0.0},
                                  geometryAt(b + i));
                momentLeft[i] += own.momentLeft;
                moment[i] += own.momentRight;
                shearLeft[i] += own.shearLeft;
                shearRight[i] += own.shearRight;
                deflection[i] += own.deflection;
            }
        }
        addClassified(moment, &sum(0, 0, b), &sum(0, 1, b), &sum(0, 2, b), count, variable);
        // The shear V is already inside shearRight here, so it must not go to the constant shear
        // of the span as well: sumsAt adds the two.
        addClassified(shearRight, &sum(2, 0, b), &sum(2, 1, b), &sum(2, 2, b), count, variable);
        addClassified(deflection, &sum(4, 0, b), &sum(4, 1, b), &sum(4, 2, b), count, variable);
        // The left values as what they add beyond the right ones.
        for (std::size_t i = 0; i < count; ++i) {
            const std::array<std::pair<double, double>, 2> sides{
                std::pair{momentLeft[i], moment[i]}, std::pair{shearLeft[i], shearRight[i]}};
            for (std::size_t side = 0; side < 2; ++side) {
                const auto [left, right] = sides[side];
                const std::size_t q = side == 0 ? 1 : 3;
                if (!variable) {
                    sum(q, 0, b + i) += left - right;
                } else {
                    // Each side is cut at zero before the difference is taken, because the sides
                    // may differ in sign. With 5 on the left and -3 on the right, the negative
                    // part gets +3 and the positive +5; added to the stored -3 and 0, the left
                    // comes out as 0 and 5. Cutting the difference 8 instead would leave -3 and 8.
                    sum(q, 1, b + i) += std::min(left, 0.0) - std::min(right, 0.0);
                    sum(q, 2, b + i) += std::max(left, 0.0) - std::max(right, 0.0);
                }
            }
        }
    }

    static void supportPart(double* __restrict moment,
                            double* __restrict deflection,
                            const double* __restrict xOverL,
                            const double* __restrict oneMinus,
                            const double* __restrict sag,
                            const double* __restrict twoLMinusX,
                            const double* __restrict lPlusX,
                            std::size_t count,
                            const std::array<double, 4>& ends) {
        const auto [Ml, Mr, Dl, Dr] = ends;
        // Overwrites both arrays rather than adding to them, so it has to run before the loads of
        // the span are added.
        for (std::size_t i = 0; i < count; ++i) {
            moment[i] = xOverL[i] * Mr + oneMinus[i] * Ml;
            deflection[i] = (xOverL[i] * Dr + oneMinus[i] * Dl) +
                            sag[i] * (twoLMinusX[i] * Ml + lPlusX[i] * Mr);
        }
    }

    // The three arrays of a quantity never overlap each other or the values (__restrict lets
    // the compiler use vector instructions).
    static void addClassified(const double* __restrict values,
                              double* __restrict permanent,
                              double* __restrict negative,
                              double* __restrict positive,
                              std::size_t count,
                              bool variable) {
        if (!variable) {
            for (std::size_t i = 0; i < count; ++i) {
                permanent[i] += values[i];
            }
            return;
        }
        // Gives the same split as addSigned, but without a branch: every value goes to both
        // arrays, one of them receiving 0.
        for (std::size_t i = 0; i < count; ++i) {
            negative[i] += std::min(values[i], 0.0);
            positive[i] += std::max(values[i], 0.0);
        }
    }

    const Beam& beam_;
    int n_;
    std::vector<std::size_t> order_;  // points by span
    std::vector<std::size_t> begin_;  // first point of span s in order_, s = 1..n+1
    std::size_t count_ = 0;           // points
    std::vector<double> geometry_;    // x, x/L, 1 - x/L, sag, 2L - x, L + x of every point
    std::vector<double> values_;      // the five values of one response on one span
    std::vector<SupportSums> supports_;
    std::vector<double> sums_;
    std::vector<double> spanShear_;  // constant shear of each span 0..n: three parts
    std::vector<int> spanOf_;        // span of each point
    std::vector<double> permanentMoment_;
    // Permanent plus negative variable moment at each support.
    std::vector<double> minimumMoment_;
    std::vector<double> correction_;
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
    // Supports are numbered 0 to n, so a beam of 4 spans needs 5 coefficients. The exact count
    // matters because the correction indexes them by support; with mode 0 they are not read, and
    // any number is accepted.
    const auto supports = at(beam.spans()) + 1;
    if (hinges.coefficients.size() != supports) {
        throw Refusal("hinges.coefficients", "a beam of " + std::to_string(beam.spans()) +
                                                 " spans needs " + std::to_string(supports) +
                                                 " coefficients (supports 0 to " +
                                                 std::to_string(beam.spans()) + "), got " +
                                                 std::to_string(hinges.coefficients.size()));
    }
}

// How much a moment error can grow through the hinge correction.
double hingeFactor(const HingeInput& hinges) {
    // In mode -1 the factor grows with the coefficient furthest from 1: coefficients 1, 0.8 and 1
    // give 2.2. skippedBound multiplies the summed window errors by it, so a larger factor makes
    // the windowed pass harder to accept.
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
    // Checked before the number is converted to an unsigned size for the reservation.
    if (intervals < 1) {
        throw Refusal("sections", std::to_string(intervals) + " is not a positive number");
    }
    std::vector<SectionPoint> points;
    points.reserve(at(beam.spans()) * (at(intervals) + 1));
    for (int s = 1; s <= beam.spans(); ++s) {
        const SpanRequest request{intervals, beam.length(s), 0.0, s};
        // Both i = 0 and i = intervals are included, so each span has one point more than it has
        // intervals: 3 spans with 10 intervals give 33 points, already in order of span.
        for (int i = 0; i <= intervals; ++i) {
            points.push_back({s, sectionAbscissa(request, i)});
        }
    }
    return points;
}

namespace {

// The responses and the hinge correction of the pass whose sums superpose returns.
struct Kept {
    Response permanent;
    std::vector<Response> variable;
    std::vector<int> variableTag;
    std::vector<double> correction;
};

Superposition superposeKeeping(const Beam& beam,
                               std::span<const Load> loads,
                               const HingeInput& hinges,
                               std::span<const SectionPoint> points,
                               Kept* kept) {
    checkHinges(beam, hinges);
    const Units units = unitsOf(beam, loads);
    Accumulator sums(beam, points);
    const double tolerance =
        units.variable.empty() ? 0.0 : kSkipTarget / static_cast<double>(units.variable.size());
    // The first pass solves the variable units in windows and stands if the bound of what they
    // left out is within the limit. Otherwise everything is summed again with tolerance 0, and
    // that pass is always returned. Without variable units the first tolerance is 0 already.
    for (const double windowTolerance : {tolerance, 0.0}) {
        sums.clear();
        Response permanent = beam.respond(units.permanent);
        sums.add(permanent, false);
        if (kept != nullptr) {
            // Moved only after its values have been summed. A second pass replaces the permanent
            // response and clears the variable ones, so `kept` always matches the sums that are
            // returned.
            kept->permanent = std::move(permanent);
            kept->variable.clear();
            kept->variable.reserve(units.variable.size());
        }
        Response response;
        for (const std::vector<Action>& unit : units.variable) {
            beam.respondNear(unit, windowTolerance, response);
            sums.add(response, true);
            if (kept != nullptr) {
                // Copied, not moved: the same object is handed to respondNear again for the next
                // unit.
                kept->variable.push_back(response);
            }
        }
        // The correction comes before the bound, so that errors are compared with the final
        // values.
        sums.correct(hinges);
        const double skipped = sums.skippedBound(hingeFactor(hinges));
        if (skipped <= kSkipLimit || windowTolerance == 0.0) {
            if (kept != nullptr) {
                kept->correction = sums.correction();
                kept->variableTag = units.variableTag;
            }
            Superposition out = sums.result(points);
            out.skippedBound = skipped;
            return out;
        }
    }
    return {};
}

// Each of the five values is classified by its own sign, so the two sides of a jump may go to
// different bounds.
void addPoint(PointSums& sums, const PointValues& v, bool variable) {
    addSigned(sums.momentLeft, v.momentLeft, variable);
    addSigned(sums.momentRight, v.momentRight, variable);
    addSigned(sums.shearLeft, v.shearLeft, variable);
    addSigned(sums.shearRight, v.shearRight, variable);
    addSigned(sums.deflection, v.deflection, variable);
}

}  // namespace

Superposition superpose(const Beam& beam,
                        std::span<const Load> loads,
                        const HingeInput& hinges,
                        std::span<const SectionPoint> points) {
    return superposeKeeping(beam, loads, hinges, points, nullptr);
}

// Solves the beam once and keeps the responses, so that values at any abscissa can be formed later
// without solving again. The sums at the equal sections are a by-product, handed over only if
// atSections is not null; `intervals` must be at least 1 even when it is.
PointSuperposition::PointSuperposition(std::shared_ptr<const Beam> beam,
                                       std::span<const Load> loads,
                                       const HingeInput& hinges,
                                       int intervals,
                                       Superposition* atSections)
    : beam_(std::move(beam)) {
    Kept kept;
    const std::vector<SectionPoint> points = equalSections(*beam_, intervals);
    Superposition sums = superposeKeeping(*beam_, loads, hinges, points, &kept);
    if (atSections != nullptr) {
        *atSections = std::move(sums);
    }
    permanent_ = std::move(kept.permanent);
    variable_ = std::move(kept.variable);
    variableTag_ = std::move(kept.variableTag);
    correction_ = std::move(kept.correction);
    const int n = beam_->spans();
    permanentParts_ = permanent_.parts;
    // Sorted by span so that the parts of one span form a single range; the stable sort keeps
    // their order within it.
    std::stable_sort(permanentParts_.begin(), permanentParts_.end(),
                     [](const SpanPart& a, const SpanPart& b) { return a.span < b.span; });
    // After the running sum the parts of span s lie from partsStart_[s - 1] up to, but not
    // including, partsStart_[s]. Parts on spans 1, 1 and 3 of a beam of 3 give 0, 2, 2, 3, so span
    // 2 has none.
    partsStart_.assign(at(n) + 1, 0);
    for (const SpanPart& part : permanentParts_) {
        if (part.span >= 1 && part.span <= n) {
            ++partsStart_[at(part.span)];
        }
    }
    for (int s = 1; s <= n; ++s) {
        partsStart_[at(s)] += partsStart_[at(s - 1)];
    }
    // Lists for each span the variable responses whose window touches it, by the same span range
    // as Accumulator::add. Evaluating a point then skips the responses that stay away from its
    // span.
    near_.assign(at(n) + 1, {});
    for (std::size_t k = 0; k < variable_.size(); ++k) {
        const Response& r = variable_[k];
        for (int s = std::max(1, r.first); s <= std::min(n, r.last + 1); ++s) {
            near_[at(s)].push_back(k);
        }
    }
}

PointValues PointSuperposition::permanentAt(int span, double x) const {
    const Beam& beam = *beam_;
    const std::span<const SpanPart> parts(permanentParts_);
    // Only the parts on this span are passed on, which spares a scan of all permanent loads for
    // every abscissa. `span` must be 1 to n, as it indexes the offsets at span - 1 and span.
    PointValues v = beam.valuesAt(
        permanent_,
        parts.subspan(partsStart_[at(span - 1)], partsStart_[at(span)] - partsStart_[at(span - 1)]),
        span, x);
    // The vector is empty without hinges. Otherwise moment and shear change equally on both sides
    // of x, as in Accumulator::correct, because the correction has no jump inside a span.
    if (!correction_.empty()) {
        const double L = beam.length(span);
        const double dMl = correction_[at(span - 1)];
        const double dMr = correction_[at(span)];
        const PointCorrection added =
            pointCorrection(sectionGeometry(L, x, beam.stiffness(span)), x, L,
                            {dMl, dMr, beam.supportFlex(span - 1), beam.supportFlex(span)});
        const double dV = (dMr - dMl) / L;
        v.momentLeft += added.moment;
        v.momentRight += added.moment;
        v.shearLeft += dV;
        v.shearRight += dV;
        v.deflection += added.deflection;
    }
    return v;
}

// Repeats for one abscissa what the accumulator does for a set of points: the corrected permanent
// value first, then each variable response near the span, whole and by its own sign.
PointSums PointSuperposition::valuesAt(int span, double x) const {
    PointSums sums;
    addPoint(sums, permanentAt(span, x), false);
    for (const std::size_t k : near_[at(span)]) {
        addPoint(sums, beam_->valuesAt(variable_[k], span, x), true);
    }
    return sums;
}

}  // namespace kelvo::engine
