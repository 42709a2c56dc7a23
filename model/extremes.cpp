// The extremes of a span's bounds over its whole length.
//
// Each bound is piecewise smooth along a span: it may jump at a force or a couple, it kinks at
// the ends of a partial load, and it kinks wherever a variable contribution (or, for a factored
// bound, the permanent value) changes sign. Under static loads every piece of it is a polynomial
// (staticSpanExtremes): the span is swept through those points and nothing is sampled. With
// traffic the bounds are searched (findSpanExtremes): each piece is sampled on a grid; a grid
// point that is a local extreme brackets one of the piece's extremes within its two
// neighbouring steps, and Brent's minimisation (parabolic steps where the bound is smooth,
// golden sections where it is not) refines it to a small fraction of the span length.
#include "model/extremes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>

namespace kelvo {
namespace {

// Grid steps over a whole span; a piece gets its share, and never fewer than kMinPieceSteps.
constexpr int kSpanGridSteps = 48;
constexpr int kMinPieceSteps = 8;
// The refinement stops when the extreme is bracketed within this fraction of the span length.
constexpr double kAbscissaTolerance = 1e-13;
// A bracket is refined only when the grid suggests it could beat the best value found by more
// than this fraction of the bound's largest magnitude on the grid.
constexpr double kWorthRefining = 1e-13;
constexpr int kMaxRefineSteps = 200;
// 2 - golden ratio: the golden-section step of Brent's method.
constexpr double kGoldenStep = 0.3819660112501051;

// The bounds searched, in the order of SpanExtremes: for each value (moment, shear,
// deflection), permanent, lower, upper, then the factored lower and upper of each limit state.
class Bounds {
public:
    explicit Bounds(std::span<const LimitState> limitStates)
        : limitStates_(limitStates), perValue_(3 + 2 * limitStates.size()) {}

    [[nodiscard]] std::size_t count() const {
        return 3 * perValue_;
    }

    [[nodiscard]] double read(const SpanValues& v, std::size_t r) const {
        const std::size_t q = r / perValue_;
        const std::size_t b = r % perValue_;
        const Bound& bound = q == 0 ? v.moment : q == 1 ? v.shear : v.deflection;
        switch (b) {
            case 0:
                return bound.permanent;
            case 1:
                return bound.lower;
            case 2:
                return bound.upper;
            default: {
                const FactoredBound f = factored(bound, limitStates_[(b - 3) / 2].factors);
                return (b - 3) % 2 == 0 ? f.lower : f.upper;
            }
        }
    }

    [[nodiscard]] bool isPermanent(std::size_t r) const {
        return r % perValue_ == 0;
    }

    // Stores the extremes of bound r into a span's result.
    void store(SpanExtremes& e, std::size_t r, const BoundExtremes& found) const {
        const std::size_t q = r / perValue_;
        const std::size_t b = r % perValue_;
        ValueExtremes& value = q == 0 ? e.moment : q == 1 ? e.shear : e.deflection;
        switch (b) {
            case 0:
                value.permanent = found;
                break;
            case 1:
                value.lower = found;
                break;
            case 2:
                value.upper = found;
                break;
            default:
                ((b - 3) % 2 == 0 ? value.factored[(b - 3) / 2].lower
                                  : value.factored[(b - 3) / 2].upper) = found;
                break;
        }
    }

private:
    std::span<const LimitState> limitStates_;
    std::size_t perValue_;
};

// The grid of one piece [a, b]: abscissas and the value of every bound at each.
struct Piece {
    double a = 0.0;
    double b = 0.0;
    std::vector<double> x;
    std::vector<double> values;  // values[j * bounds + r]
};

class SpanSearch {
public:
    SpanSearch(double length, const SpanSampler& sample, const Bounds& bounds)
        : length_(length),
          sample_(sample),
          bounds_(bounds),
          best_(2 * bounds.count()),
          scale_(bounds.count(), 0.0) {}

    // Samples every piece and offers every sample; false at a sample that is not finite.
    bool sampleGrid(std::span<const double> breakpoints);
    // Refines every bracket of bound r in one direction (+1 maximum, -1 minimum) that may hold
    // a value better than the best; false at a sample that is not finite.
    bool refine(std::size_t r, double direction);

    [[nodiscard]] double failedAt() const {
        return failedAt_;
    }
    [[nodiscard]] const Extreme& best(std::size_t r, double direction) const {
        return best_[2 * r + (direction > 0.0 ? 1 : 0)];
    }

private:
    bool offer(const SpanValues& values, double x);
    // The value of bound r at x inside piece p, from the side that faces the piece's inside;
    // NaN (and failedAt_ set) when a value there is not finite.
    double valueAt(const Piece& p, std::size_t r, double x);
    bool refineBracket(const Piece& p, std::size_t r, double direction, std::size_t j);

    double length_;
    const SpanSampler& sample_;
    const Bounds& bounds_;
    std::vector<Piece> pieces_;
    std::vector<Extreme> best_;  // 2r: minimum of bound r, 2r + 1: maximum
    std::vector<double> scale_;  // largest magnitude of bound r on the grid
    bool anyOffered_ = false;
    double failedAt_ = 0.0;
};

// Offers the values at x to every bound; a strictly better value, or an equal one further left,
// replaces the best.
bool SpanSearch::offer(const SpanValues& values, double x) {
    for (std::size_t r = 0; r < bounds_.count(); ++r) {
        const double v = bounds_.read(values, r);
        if (!std::isfinite(v)) {
            failedAt_ = x;
            return false;
        }
        Extreme& lo = best_[2 * r];
        Extreme& hi = best_[2 * r + 1];
        if (!anyOffered_ || v < lo.value || (v == lo.value && x < lo.x)) {
            lo = {v, x};
        }
        if (!anyOffered_ || v > hi.value || (v == hi.value && x < hi.x)) {
            hi = {v, x};
        }
    }
    anyOffered_ = true;
    return true;
}

bool SpanSearch::sampleGrid(std::span<const double> breakpoints) {
    const std::size_t count = bounds_.count();
    std::vector<SpanPoint> atBreakpoint;
    atBreakpoint.reserve(breakpoints.size());
    for (double x : breakpoints) {
        atBreakpoint.push_back(sample_(x));
        if (!offer(atBreakpoint.back().left, x) || !offer(atBreakpoint.back().right, x)) {
            return false;
        }
    }
    for (std::size_t k = 0; k + 1 < breakpoints.size(); ++k) {
        Piece piece;
        piece.a = breakpoints[k];
        piece.b = breakpoints[k + 1];
        const double share = kSpanGridSteps * (piece.b - piece.a) / length_;
        const int steps = std::max(kMinPieceSteps, static_cast<int>(std::ceil(share)));
        for (int j = 0; j <= steps; ++j) {
            const double x =
                j == steps ? piece.b : std::min(piece.b, piece.a + (piece.b - piece.a) * j / steps);
            SpanValues values;
            if (j == 0) {
                values = atBreakpoint[k].right;
            } else if (j == steps) {
                values = atBreakpoint[k + 1].left;
            } else {
                const SpanPoint point = sample_(x);
                values = x - piece.a <= piece.b - x ? point.right : point.left;
                if (!offer(values, x)) {
                    return false;
                }
            }
            piece.x.push_back(x);
            for (std::size_t r = 0; r < count; ++r) {
                const double v = bounds_.read(values, r);
                piece.values.push_back(v);
                scale_[r] = std::max(scale_[r], std::fabs(v));
            }
        }
        pieces_.push_back(std::move(piece));
    }
    return true;
}

double SpanSearch::valueAt(const Piece& p, std::size_t r, double x) {
    const SpanPoint point = sample_(x);
    const SpanValues& values = x - p.a <= p.b - x ? point.right : point.left;
    if (!offer(values, x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return bounds_.read(values, r);
}

bool SpanSearch::refine(std::size_t r, double direction) {
    const std::size_t count = bounds_.count();
    const double worth = kWorthRefining * scale_[r];
    for (const Piece& p : pieces_) {
        const std::size_t last = p.x.size() - 1;
        auto f = [&](std::size_t j) { return direction * p.values[j * count + r]; };
        for (std::size_t j = 0; j <= last; ++j) {
            const bool risesLeft = j == 0 || f(j) >= f(j - 1);
            const bool risesRight = j == last || f(j) >= f(j + 1);
            if (!risesLeft || !risesRight) {
                continue;
            }
            // How far the bound may rise above f(j) between the neighbouring grid points: at
            // most one step's change for a smooth peak or a kink inside the grid, at most the
            // second difference (the change of slope) for one between an end and its neighbour.
            double margin = 0.0;
            if (j == 0) {
                margin = 2.0 * std::fabs(f(0) - 2.0 * f(1) + f(2));
            } else if (j == last) {
                margin = 2.0 * std::fabs(f(last) - 2.0 * f(last - 1) + f(last - 2));
            } else {
                margin = std::max(f(j) - f(j - 1), f(j) - f(j + 1));
            }
            if (margin <= worth || f(j) + margin <= direction * best(r, direction).value + worth) {
                continue;
            }
            if (!refineBracket(p, r, direction, j)) {
                return false;
            }
        }
    }
    return true;
}

// Brent's minimisation of g = -direction * bound on [x(j-1), x(j+1)] (clipped to the piece),
// from grid point j. Every sample is offered to every bound, so the best values never fall
// below the grid's.
bool SpanSearch::refineBracket(const Piece& p, std::size_t r, double direction, std::size_t j) {
    const std::size_t last = p.x.size() - 1;
    double lo = p.x[j == 0 ? 0 : j - 1];
    double hi = p.x[j == last ? last : j + 1];
    const double tol = kAbscissaTolerance * length_;
    double x = p.x[j];
    double w = x;
    double v = x;
    double fx = -direction * p.values[j * bounds_.count() + r];
    double fw = fx;
    double fv = fx;
    double d = 0.0;
    double e = 0.0;
    const double worth = kWorthRefining * scale_[r];
    for (int step = 0; step < kMaxRefineSteps; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (std::fabs(x - mid) <= 2.0 * tol - 0.5 * (hi - lo)) {
            break;
        }
        // Three distinct best points that agree within what is worth refining: the bound is
        // as flat as its rounding there, and the bracket holds nothing better worth the steps.
        if (x != w && w != v && x != v && fw - fx <= worth && fv - fx <= worth) {
            break;
        }
        bool golden = true;
        if (std::fabs(e) > tol) {
            // The parabola through (v, fv), (w, fw), (x, fx): its vertex at x + p/q.
            const double t1 = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double num = (x - v) * q - (x - w) * t1;
            q = 2.0 * (q - t1);
            if (q > 0.0) {
                num = -num;
            } else {
                q = -q;
            }
            const double previous = e;
            e = d;
            // Taken only when it falls inside the bracket and moves less than half the step
            // before last, so that the bracket keeps shrinking.
            if (std::fabs(num) < std::fabs(0.5 * q * previous) && num > q * (lo - x) &&
                num < q * (hi - x)) {
                d = num / q;
                const double u = x + d;
                if (u - lo < 2.0 * tol || hi - u < 2.0 * tol) {
                    d = mid > x ? tol : -tol;
                }
                golden = false;
            }
        }
        if (golden) {
            e = x >= mid ? lo - x : hi - x;
            d = kGoldenStep * e;
        }
        // Never outside the bracket, which lies inside the span, even by the last small step.
        const double u =
            std::clamp(std::fabs(d) >= tol ? x + d : x + (d > 0.0 ? tol : -tol), lo, hi);
        const double gu = -direction * valueAt(p, r, u);
        if (std::isnan(gu)) {
            return false;
        }
        if (gu <= fx) {
            (u >= x ? lo : hi) = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = gu;
        } else {
            (u < x ? lo : hi) = u;
            if (gu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = gu;
            } else if (gu <= fv || v == x || v == w) {
                v = u;
                fv = gu;
            }
        }
    }
    return true;
}

// ---- Extremes from the polynomials of the contributions ----

using engine::Poly;
using engine::SpanPolynomials;

// One bound as a linear form of the permanent part P and the variable sum V (none, the negative
// contributions N or the positive ones U): permanentFactor[P < 0 ? 0 : 1] * P + variableFactor
// * V. The factors come from factored() itself, so that the rule of the partial factors is the
// one the envelopes use.
struct BoundForm {
    std::array<double, 2> permanentFactor{1.0, 1.0};
    int variable = 0;  // -1: N, +1: U, 0: none
    double variableFactor = 0.0;
};

std::vector<BoundForm> boundForms(std::span<const LimitState> limitStates) {
    std::vector<BoundForm> forms{{{1.0, 1.0}, 0, 0.0}, {{1.0, 1.0}, -1, 1.0}, {{1.0, 1.0}, 1, 1.0}};
    for (const LimitState& state : limitStates) {
        Bound down;
        down.permanent = -1.0;
        Bound up;
        up.permanent = 1.0;
        Bound negative;
        negative.negativeVariable = 1.0;
        Bound positive;
        positive.positiveVariable = 1.0;
        const PartialFactors& f = state.factors;
        forms.push_back(
            {{-factored(down, f).lower, factored(up, f).lower}, -1, factored(negative, f).lower});
        forms.push_back(
            {{-factored(down, f).upper, factored(up, f).upper}, 1, factored(positive, f).upper});
    }
    return forms;
}

double formValue(const BoundForm& form, double P, double N, double U) {
    const double pf = form.permanentFactor[P < 0.0 ? 0 : 1];
    const double v = form.variable < 0 ? N : form.variable > 0 ? U : 0.0;
    return form.variable == 0 ? pf * P : pf * P + form.variableFactor * v;
}

// Values that differ by less than this fraction of the largest magnitude met so far are one
// value for the rule of the leftmost abscissa (mirror points of a symmetric beam).
constexpr double kTie = 1e-13;

struct Best {
    Extreme min;
    Extreme max;
    bool any = false;
    double scale = 0.0;

    // A more extreme value replaces the best, and so does one further left that ties with it.
    void offer(double v, double x) {
        scale = std::max(scale, std::fabs(v));
        const double tie = kTie * scale;
        if (!any || v < min.value - tie || (v <= min.value + tie && x < min.x) ||
            (v < min.value && x <= min.x)) {
            min = {v, x};
        }
        if (!any || v > max.value + tie || (v >= max.value - tie && x < max.x) ||
            (v > max.value && x <= max.x)) {
            max = {v, x};
        }
        any = true;
    }
};

double abscissaOf(const SpanPolynomials& polys, std::size_t piece, double u) {
    const double a = polys.breaks[piece];
    const double b = polys.breaks[piece + 1];
    if (u <= -1.0) {
        return a;
    }
    if (u >= 1.0) {
        return b;
    }
    return std::clamp(a + (b - a) * (u + 1.0) / 2.0, a, b);
}

int signAt(const Poly& p, double u) {
    const double v = engine::evaluate(p, u);
    return v < 0.0 ? -1 : v > 0.0 ? 1 : 0;
}

void addTo(Poly& sum, const Poly& p, double factor) {
    for (std::size_t j = 0; j < sum.size(); ++j) {
        sum[j] += factor * p[j];
    }
}

// The sums of the variable contributions that keep one sign: N of the negative ones and U of
// the positive ones, each sign of each contribution as it is on the current interval.
struct SignedSums {
    Poly N{};
    Poly U{};
    std::vector<int> sign;

    void reset(std::size_t count) {
        N = Poly{};
        U = Poly{};
        sign.assign(count, 0);
    }
    // Contribution i, of sign s on the interval that begins.
    void enter(std::size_t i, const Poly& c, int s) {
        sign[i] = s;
        if (s < 0) {
            addTo(N, c, 1.0);
        } else if (s > 0) {
            addTo(U, c, 1.0);
        }
    }
    // Contribution i changes sign.
    void flip(std::size_t i, const Poly& c) {
        if (sign[i] > 0) {
            addTo(U, c, -1.0);
            addTo(N, c, 1.0);
            sign[i] = -1;
        } else if (sign[i] < 0) {
            addTo(N, c, -1.0);
            addTo(U, c, 1.0);
            sign[i] = 1;
        }
    }
};

// The sign of p just right of lo, given its sign changes in (lo, hi) (ascending).
int signAfter(const Poly& p, double lo, double hi, const std::vector<double>& roots) {
    const double next = roots.empty() ? hi : roots.front();
    int s = signAt(p, 0.5 * (lo + next));
    if (s == 0 && !roots.empty()) {
        const double after = roots.size() > 1 ? roots[1] : hi;
        s = -signAt(p, 0.5 * (next + after));
    }
    return s;
}

bool allFinite(const SpanPolynomials& polys, double& at) {
    for (std::size_t j = 0; j < polys.pieces(); ++j) {
        for (std::size_t i = 0; i < polys.own.size(); ++i) {
            for (std::size_t q = 0; q < 3; ++q) {
                for (double c : polys.ownAt(j, i, static_cast<SpanPolynomials::Value>(q))) {
                    if (!std::isfinite(c)) {
                        at = 0.5 * (polys.breaks[j] + polys.breaks[j + 1]);
                        return false;
                    }
                }
            }
        }
    }
    for (const Poly& p : polys.widePolys) {
        for (double c : p) {
            if (!std::isfinite(c)) {
                at = 0.5 * polys.length;
                return false;
            }
        }
    }
    return true;
}

// Where a contribution changes sign: a unit off the span (wide) or one with loads on it (own,
// inside one piece).
struct Event {
    double x = 0.0;
    bool wide = false;
    std::size_t index = 0;

    bool operator<(const Event& other) const {
        return x < other.x;
    }
};

// The extremes of each bound of one value. At the span's two ends the values are the
// superposition's own, summed as the envelopes sum them; everywhere else the bounds come from
// the polynomials. The span is swept from left to right through the points where a contribution
// changes sign: between two of them (a segment) every bound is one polynomial, whose value at
// the segment's end is offered, and whose stationary points are searched for only where its
// curvature leaves room for a more extreme value than those found. The permanent bound is one
// polynomial on each piece.
// The working lists of one sweep, kept from one value and one span to the next so that the
// sweep allocates nothing once they have grown to the largest span's size.
struct Sweep {
    std::vector<Best> best;
    std::vector<double> roots;
    std::vector<Event> wideEvents;
    std::vector<Event> events;
    std::vector<double> turns;
    // The sign changes of each contribution with loads on the span on the interval of its own
    // breaks last asked for (five at most: a quintic's).
    std::vector<std::size_t> cachedInterval;
    std::vector<std::array<double, engine::kPolyTerms - 1>> cachedRoots;
    std::vector<std::size_t> cachedCount;
    std::vector<double> found;
    SignedSums wide;
    SignedSums own;
};

const std::vector<Best>& valueExtremes(const SpanPolynomials& polys,
                                       SpanPolynomials::Value value,
                                       const std::vector<BoundForm>& forms,
                                       Sweep& sweep) {
    std::vector<Best>& best = sweep.best;
    best.assign(forms.size(), Best{});
    const double L = polys.length;
    for (std::size_t end = 0; end < 2; ++end) {
        const double P = polys.ends[value][end];
        double N = 0.0;
        double U = 0.0;
        for (std::size_t c = 1; c < polys.contributors; ++c) {
            const double v = polys.ends[c * 3 + value][end];
            if (v < 0.0) {
                N += v;
            } else if (v > 0.0) {
                U += v;
            }
        }
        for (std::size_t b = 0; b < forms.size(); ++b) {
            best[b].offer(formValue(forms[b], P, N, U), end == 0 ? 0.0 : L);
        }
    }
    std::vector<double>& roots = sweep.roots;
    for (std::size_t j = 0; j < polys.pieces(); ++j) {
        const Poly& P = polys.ownAt(j, 0, value);
        // Both limits at a break inside the span (a force's two shears).
        if (j > 0) {
            best[0].offer(engine::evaluate(P, -1.0), polys.breaks[j]);
        }
        if (j + 1 < polys.pieces()) {
            best[0].offer(engine::evaluate(P, 1.0), polys.breaks[j + 1]);
        }
        roots.clear();
        engine::signChanges(engine::derivative(P), -1.0, 1.0, roots);
        for (double u : roots) {
            best[0].offer(engine::evaluate(P, u), abscissaOf(polys, j, u));
        }
    }
    if (forms.size() < 2) {
        return best;
    }
    // The units off the span: their sign changes over the whole span, in order.
    SignedSums& wide = sweep.wide;
    wide.reset(polys.wide.size());
    std::vector<Event>& wideEvents = sweep.wideEvents;
    wideEvents.clear();
    for (std::size_t i = 0; i < polys.wide.size(); ++i) {
        const Poly& c = polys.wideAt(i, value);
        roots.clear();
        const double known = polys.wideDeflectionRoot[i];
        if (value == SpanPolynomials::shear) {
            // Constant along the span: no sign change.
        } else if (value == SpanPolynomials::moment) {
            // Linear along the span: its root, where it lies inside and the ends differ in sign.
            const double lo = c[0] - c[1];
            const double hi = c[0] + c[1];
            if ((lo < 0.0 && hi > 0.0) || (lo > 0.0 && hi < 0.0)) {
                roots.push_back(std::clamp(-c[0] / c[1], -1.0, 1.0));
            }
        } else if (!std::isnan(known)) {
            if (known > -1.0 && known < 1.0) {
                roots.push_back(known);
            }
        } else {
            engine::signChanges(c, -1.0, 1.0, roots);
        }
        wide.enter(i, c, signAfter(c, -1.0, 1.0, roots));
        std::transform(roots.begin(), roots.end(), std::back_inserter(wideEvents),
                       [L, i](double u) {
                           return Event{std::clamp(0.5 * (u + 1.0) * L, 0.0, L), true, i};
                       });
    }
    std::sort(wideEvents.begin(), wideEvents.end());
    std::size_t nextWide = 0;
    // The sign changes of each contribution with loads on the span, found once on each interval
    // between its own breaks, as abscissae.
    std::vector<std::size_t>& cachedInterval = sweep.cachedInterval;
    cachedInterval.assign(polys.own.size(), std::numeric_limits<std::size_t>::max());
    sweep.cachedRoots.resize(polys.own.size());
    sweep.cachedCount.resize(polys.own.size());
    std::vector<double>& found = sweep.found;
    auto naturalRoots = [&](std::size_t i, std::size_t interval) {
        if (cachedInterval[i] != interval) {
            cachedInterval[i] = interval;
            const auto [from, to] = polys.naturalRange[interval];
            found.clear();
            engine::signChanges(polys.naturalPolys[interval * 3 + value], -1.0, 1.0, found);
            std::transform(found.begin(), found.end(), sweep.cachedRoots[i].begin(),
                           [from = from, to = to](double u) {
                               return std::clamp(from + (to - from) * (u + 1.0) / 2.0, from, to);
                           });
            sweep.cachedCount[i] = found.size();
        }
        return std::span<const double>(sweep.cachedRoots[i].data(), sweep.cachedCount[i]);
    };
    SignedSums& own = sweep.own;
    std::vector<Event>& events = sweep.events;
    std::vector<double>& turns = sweep.turns;
    for (std::size_t j = 0; j < polys.pieces(); ++j) {
        const double a = polys.breaks[j];
        const double b = polys.breaks[j + 1];
        const double h = b - a;
        // The span's variable on this piece: alpha + beta u.
        const double alpha = (a + b) / L - 1.0;
        const double beta = h / L;
        auto pieceU = [a, h](double x) { return std::clamp(2.0 * (x - a) / h - 1.0, -1.0, 1.0); };
        events.clear();
        own.reset(polys.own.size());
        // Contribution 0 is in no sum, but where the permanent part changes sign its partial
        // factor changes: an event that flips nothing.
        for (std::size_t i = 0; i < polys.own.size(); ++i) {
            const std::span<const double> inInterval =
                naturalRoots(i, polys.ownPiece[j * polys.own.size() + i]);
            roots.clear();
            for (double x : inInterval) {
                if (x > a && x < b) {
                    events.push_back({x, false, i});
                    roots.push_back(pieceU(x));
                }
            }
            if (i > 0) {
                const Poly& c = polys.ownAt(j, i, value);
                own.enter(i, c, signAfter(c, -1.0, 1.0, roots));
            }
        }
        for (; nextWide < wideEvents.size() && wideEvents[nextWide].x < b; ++nextWide) {
            if (wideEvents[nextWide].x <= a) {
                wide.flip(wideEvents[nextWide].index,
                          polys.wideAt(wideEvents[nextWide].index, value));
            } else {
                events.push_back(wideEvents[nextWide]);
            }
        }
        std::sort(events.begin(), events.end());
        const Poly& P = polys.ownAt(j, 0, value);
        double x0 = a;
        // The bounds are continuous where a contribution changes sign: the values at a
        // segment's start are those at the previous one's end.
        double P0 = engine::evaluate(P, -1.0);
        double N0 = engine::evaluate(own.N, -1.0) + engine::evaluate(wide.N, alpha - beta);
        double U0 = engine::evaluate(own.U, -1.0) + engine::evaluate(wide.U, alpha - beta);
        const double curveP = engine::curvatureBound(P, -1.0, 1.0);
        for (std::size_t e = 0; e <= events.size(); ++e) {
            const double x1 = e < events.size() ? events[e].x : b;
            if (x1 > x0) {
                const double p0 = pieceU(x0);
                const double p1 = x1 >= b ? 1.0 : pieceU(x1);
                const double s0 = alpha + beta * p0;
                const double s1 = alpha + beta * p1;
                const double P1 = engine::evaluate(P, p1);
                const double N1 = engine::evaluate(own.N, p1) + engine::evaluate(wide.N, s1);
                const double U1 = engine::evaluate(own.U, p1) + engine::evaluate(wide.U, s1);
                const int signP = signAt(P, 0.5 * (p0 + p1));
                const double room = (p1 - p0) * (p1 - p0) / 8.0;
                // Slopes in the piece's variable at both ends, of this segment's sums (formed
                // when a bound first needs them).
                auto slopes = [&](double p, double s) {
                    return std::array<double, 3>{
                        engine::evaluateWithSlope(P, p)[1],
                        engine::evaluateWithSlope(own.N, p)[1] +
                            beta * engine::evaluateWithSlope(wide.N, s)[1],
                        engine::evaluateWithSlope(own.U, p)[1] +
                            beta * engine::evaluateWithSlope(wide.U, s)[1]};
                };
                std::array<double, 3> d0{};
                std::array<double, 3> d1{};
                bool sloped = false;
                const double curveN = engine::curvatureBound(own.N, p0, p1) +
                                      beta * beta * engine::curvatureBound(wide.N, s0, s1);
                const double curveU = engine::curvatureBound(own.U, p0, p1) +
                                      beta * beta * engine::curvatureBound(wide.U, s0, s1);
                for (std::size_t f = 1; f < forms.size(); ++f) {
                    const BoundForm& form = forms[f];
                    const double vLo = formValue(form, P0, N0, U0);
                    const double vHi = formValue(form, P1, N1, U1);
                    if (x1 < L) {
                        best[f].offer(vHi, x1);
                    }
                    if (x0 == a && a > 0.0) {
                        best[f].offer(vLo, x0);  // the limit from the right at the break
                    }
                    const double pf = form.permanentFactor[signP < 0 ? 0 : 1];
                    const double curve =
                        std::fabs(pf) * curveP +
                        std::fabs(form.variableFactor) * (form.variable < 0 ? curveN : curveU);
                    const double excess = curve * room;
                    if (excess == 0.0 || (std::max(vLo, vHi) + excess <= best[f].max.value &&
                                          std::min(vLo, vHi) - excess >= best[f].min.value)) {
                        continue;
                    }
                    // A slope of one sign at both ends that the curvature cannot bring to 0 in
                    // between: no stationary point inside.
                    if (!sloped) {
                        d0 = slopes(p0, s0);
                        d1 = slopes(p1, s1);
                        sloped = true;
                    }
                    const std::size_t v = form.variable < 0 ? 1 : 2;
                    const double b0 = pf * d0[0] + form.variableFactor * d0[v];
                    const double b1 = pf * d1[0] + form.variableFactor * d1[v];
                    if (b0 * b1 > 0.0 && std::fabs(b0) + std::fabs(b1) > curve * (p1 - p0)) {
                        continue;
                    }
                    // The bound on this segment as one polynomial of the piece's variable.
                    Poly V = form.variable < 0 ? own.N : own.U;
                    addTo(V, engine::compose(form.variable < 0 ? wide.N : wide.U, alpha, beta),
                          1.0);
                    Poly B{};
                    for (std::size_t k = 0; k < B.size(); ++k) {
                        B[k] = pf * P[k] + form.variableFactor * V[k];
                    }
                    turns.clear();
                    engine::signChanges(engine::derivative(B), p0, p1, turns);
                    for (double u : turns) {
                        best[f].offer(engine::evaluate(B, u), abscissaOf(polys, j, u));
                    }
                }
                x0 = x1;
                P0 = P1;
                N0 = N1;
                U0 = U1;
            }
            if (e == events.size()) {
                break;
            }
            const Event& ev = events[e];
            if (ev.wide) {
                wide.flip(ev.index, polys.wideAt(ev.index, value));
            } else {
                own.flip(ev.index, polys.ownAt(j, ev.index, value));
            }
        }
    }
    return best;
}

// ---- Extremes of combinations of actions ----
//
// A combination's bound is, between two points where a contribution or a permanent action's
// value changes sign, the worst of a few polynomials: one linear form of the action parts for
// each leading choice (or member of an envelope). Its extremes lie at the segment's ends, at the
// stationary points of each form, or, for the extreme on the side of the bound that the worst
// of the forms does not push (the smallest value of an upper bound), where two forms cross.

// One linear form of the action parts: each permanent part times its factor for its sign, plus
// each action's sum of the variable contributions of one sign times its weight.
struct ActionForm {
    std::vector<std::array<double, 2>> permanent;  // [part][P < 0 ? 0 : 1]
    std::vector<double> weight;                    // [action]
};

// A factored bound: the worst of its forms in its direction.
struct FormBound {
    std::vector<std::size_t> forms;
    int direction = 1;  // -1: the smallest of the forms (a lower bound), +1 the largest
};

struct FormSet {
    std::vector<ActionForm> forms;
    std::vector<FormBound> bounds;  // the lower and upper bound of each set, in order
};

void addForms(const CombinationFactors& c,
              const ActionPolynomials& parts,
              int direction,
              FormSet& set,
              FormBound& bound) {
    if (!c.worstOf.empty()) {
        for (const CombinationFactors& member : c.worstOf) {
            addForms(member, parts, direction, set, bound);
        }
        return;
    }
    ActionForm base;
    for (std::size_t a : parts.permanentAction) {
        const ActionFactor& f = c.actions[a];
        // Index 0: a negative value, adverse to a lower bound; index 1: zero or positive.
        base.permanent.push_back(direction < 0 ? std::array{f.unfavourable, f.favourable}
                                               : std::array{f.favourable, f.unfavourable});
    }
    base.weight.assign(c.actions.size(), 0.0);
    std::vector<std::size_t> variable;
    for (std::size_t a = 0; a < c.actions.size(); ++a) {
        if (c.actions[a].kind == Category::variable) {
            base.weight[a] = c.actions[a].accompanying;
            variable.push_back(a);
        }
    }
    if (!c.leadingRule || variable.empty()) {
        bound.forms.push_back(set.forms.size());
        set.forms.push_back(std::move(base));
        return;
    }
    for (std::size_t lead : variable) {
        ActionForm form = base;
        form.weight[lead] = c.actions[lead].leading;
        bound.forms.push_back(set.forms.size());
        set.forms.push_back(std::move(form));
    }
}

FormSet formSet(std::span<const LimitState> limitStates,
                const ActionPolynomials& parts,
                const std::vector<CombinationFactors>& compiled) {
    FormSet set;
    for (std::size_t k = 0; k < limitStates.size(); ++k) {
        for (int direction : {-1, 1}) {
            FormBound bound;
            bound.direction = direction;
            addForms(compiled[k], parts, direction, set, bound);
            set.bounds.push_back(std::move(bound));
        }
    }
    return set;
}

// The variable contributions of each action that keep one sign, as in SignedSums.
struct ActionSums {
    std::vector<Poly> N;
    std::vector<Poly> U;
    std::vector<int> sign;

    void reset(std::size_t actions, std::size_t count) {
        N.assign(actions, Poly{});
        U.assign(actions, Poly{});
        sign.assign(count, 0);
    }
    void enter(std::size_t i, std::size_t action, const Poly& c, int s) {
        sign[i] = s;
        if (s != 0) {
            addTo(s < 0 ? N[action] : U[action], c, 1.0);
        }
    }
    void flip(std::size_t i, std::size_t action, const Poly& c) {
        if (sign[i] == 0) {
            return;
        }
        addTo(sign[i] > 0 ? U[action] : N[action], c, -1.0);
        addTo(sign[i] > 0 ? N[action] : U[action], c, 1.0);
        sign[i] = -sign[i];
    }
};

std::size_t actionOfTag(const SpanPolynomials& polys, std::size_t contributor) {
    return static_cast<std::size_t>(std::max(0, polys.tag[contributor]));
}

// The value of form f from the permanent parts P and each action's sums of the bound's side.
double formAt(const ActionForm& form, std::span<const double> P, std::span<const double> V) {
    double v = 0.0;
    for (std::size_t a = 0; a < P.size(); ++a) {
        v += form.permanent[a][P[a] < 0.0 ? 0 : 1] * P[a];
    }
    for (std::size_t t = 0; t < V.size(); ++t) {
        if (form.weight[t] != 0.0) {
            v += form.weight[t] * V[t];
        }
    }
    return v;
}

void combinationValueExtremes(const ActionPolynomials& parts,
                              SpanPolynomials::Value value,
                              const FormSet& set,
                              std::vector<Best>& best) {
    const SpanPolynomials& polys = *parts.polys;
    const std::size_t A = parts.actions;
    const std::size_t permanentCount = parts.permanent.size();
    const double L = polys.length;
    best.assign(set.bounds.size(), Best{});
    std::vector<double> P(permanentCount);
    std::vector<double> N(A);
    std::vector<double> U(A);
    std::vector<double> formValues(set.forms.size());
    // The bound's value from the values of its forms.
    auto boundOf = [&set](std::size_t b, std::span<const double> values) {
        const FormBound& bound = set.bounds[b];
        double v = values[bound.forms.front()];
        for (std::size_t f : bound.forms) {
            v = bound.direction < 0 ? std::min(v, values[f]) : std::max(v, values[f]);
        }
        return v;
    };
    auto evaluateForms = [&](std::span<const double> Pv, std::span<const double> Nv,
                             std::span<const double> Uv, std::span<double> out) {
        for (const FormBound& bound : set.bounds) {
            for (std::size_t f : bound.forms) {
                out[f] = formAt(set.forms[f], Pv, bound.direction < 0 ? Nv : Uv);
            }
        }
    };
    for (std::size_t end = 0; end < 2; ++end) {
        for (std::size_t a = 0; a < permanentCount; ++a) {
            P[a] = parts.permanent[a]->ends[value][end];
        }
        std::fill(N.begin(), N.end(), 0.0);
        std::fill(U.begin(), U.end(), 0.0);
        for (std::size_t c = 1; c < polys.contributors; ++c) {
            const double v = polys.ends[c * 3 + value][end];
            if (v < 0.0) {
                N[actionOfTag(polys, c)] += v;
            } else if (v > 0.0) {
                U[actionOfTag(polys, c)] += v;
            }
        }
        evaluateForms(P, N, U, formValues);
        for (std::size_t b = 0; b < set.bounds.size(); ++b) {
            best[b].offer(boundOf(b, formValues), end == 0 ? 0.0 : L);
        }
    }
    // The units off the span: their sign changes over the whole span.
    ActionSums wide;
    wide.reset(A, polys.wide.size());
    std::vector<Event> wideEvents;
    std::vector<double> roots;
    for (std::size_t i = 0; i < polys.wide.size(); ++i) {
        const Poly& c = polys.wideAt(i, value);
        roots.clear();
        engine::signChanges(c, -1.0, 1.0, roots);
        wide.enter(i, actionOfTag(polys, polys.wide[i]), c, signAfter(c, -1.0, 1.0, roots));
        std::transform(roots.begin(), roots.end(), std::back_inserter(wideEvents),
                       [L, i](double u) {
                           return Event{std::clamp(0.5 * (u + 1.0) * L, 0.0, L), true, i};
                       });
    }
    std::sort(wideEvents.begin(), wideEvents.end());
    std::size_t nextWide = 0;
    ActionSums own;
    std::vector<Event> events;
    std::vector<Poly> permanentPoly(permanentCount);
    std::vector<Poly> formPoly(set.forms.size());
    std::vector<bool> formReady(set.forms.size());
    std::vector<double> candidates;
    std::vector<double> P0(permanentCount);
    std::vector<double> P1(permanentCount);
    std::vector<int> signP(permanentCount);
    std::vector<double> formLo(set.forms.size());
    std::vector<double> formHi(set.forms.size());
    std::vector<double> excess(set.forms.size());
    std::vector<double> atU(set.forms.size());
    std::vector<double> curveP(permanentCount);
    std::vector<double> curveN(A);
    std::vector<double> curveU(A);
    for (std::size_t j = 0; j < polys.pieces(); ++j) {
        const double a = polys.breaks[j];
        const double b = polys.breaks[j + 1];
        const double h = b - a;
        const double alpha = (a + b) / L - 1.0;
        const double beta = h / L;
        auto pieceU = [a, h](double x) { return std::clamp(2.0 * (x - a) / h - 1.0, -1.0, 1.0); };
        events.clear();
        own.reset(A, polys.own.size());
        for (std::size_t i = 1; i < polys.own.size(); ++i) {
            const Poly& c = polys.ownAt(j, i, value);
            roots.clear();
            engine::signChanges(c, -1.0, 1.0, roots);
            own.enter(i, actionOfTag(polys, polys.own[i]), c, signAfter(c, -1.0, 1.0, roots));
            std::transform(roots.begin(), roots.end(), std::back_inserter(events),
                           [a, h, i](double u) {
                               return Event{a + (u + 1.0) * h / 2.0, false, i};
                           });
        }
        // Where a permanent action changes sign, its factor changes: events that flip nothing.
        for (std::size_t k = 0; k < permanentCount; ++k) {
            permanentPoly[k] = parts.permanent[k]->ownAt(j, 0, value);
            roots.clear();
            engine::signChanges(permanentPoly[k], -1.0, 1.0, roots);
            std::transform(roots.begin(), roots.end(), std::back_inserter(events),
                           [a, h](double u) {
                               return Event{a + (u + 1.0) * h / 2.0, false, 0};
                           });
        }
        for (; nextWide < wideEvents.size() && wideEvents[nextWide].x < b; ++nextWide) {
            const Event& ev = wideEvents[nextWide];
            if (ev.x <= a) {
                wide.flip(ev.index, actionOfTag(polys, polys.wide[ev.index]),
                          polys.wideAt(ev.index, value));
            } else {
                events.push_back(ev);
            }
        }
        std::sort(events.begin(), events.end());
        double x0 = a;
        for (std::size_t e = 0; e <= events.size(); ++e) {
            const double x1 = e < events.size() ? std::min(events[e].x, b) : b;
            if (x1 > x0) {
                const double p0 = pieceU(x0);
                const double p1 = x1 >= b ? 1.0 : pieceU(x1);
                const double s0 = alpha + beta * p0;
                const double s1 = alpha + beta * p1;
                const double room = (p1 - p0) * (p1 - p0) / 8.0;
                for (std::size_t k = 0; k < permanentCount; ++k) {
                    P0[k] = engine::evaluate(permanentPoly[k], p0);
                    P1[k] = engine::evaluate(permanentPoly[k], p1);
                    signP[k] = signAt(permanentPoly[k], 0.5 * (p0 + p1));
                }
                auto sideAt = [&](std::vector<double>& into, const std::vector<Poly>& ownSums,
                                  const std::vector<Poly>& wideSums, double p, double sv) {
                    for (std::size_t t = 0; t < A; ++t) {
                        into[t] =
                            engine::evaluate(ownSums[t], p) + engine::evaluate(wideSums[t], sv);
                    }
                };
                // The forms at both ends of the segment, and how far each may stray between.
                for (bool high : {false, true}) {
                    sideAt(N, own.N, wide.N, high ? p1 : p0, high ? s1 : s0);
                    sideAt(U, own.U, wide.U, high ? p1 : p0, high ? s1 : s0);
                    evaluateForms(high ? P1 : P0, N, U, high ? formHi : formLo);
                }
                // Bounds of the curvature of each part on the segment, formed once for all
                // the forms.
                for (std::size_t k = 0; k < permanentCount; ++k) {
                    curveP[k] = engine::curvatureBound(permanentPoly[k], p0, p1);
                }
                for (std::size_t t = 0; t < A; ++t) {
                    curveN[t] = engine::curvatureBound(own.N[t], p0, p1) +
                                beta * beta * engine::curvatureBound(wide.N[t], s0, s1);
                    curveU[t] = engine::curvatureBound(own.U[t], p0, p1) +
                                beta * beta * engine::curvatureBound(wide.U[t], s0, s1);
                }
                for (const FormBound& bound : set.bounds) {
                    const std::vector<double>& curveV = bound.direction < 0 ? curveN : curveU;
                    for (std::size_t f : bound.forms) {
                        const ActionForm& form = set.forms[f];
                        double curve = 0.0;
                        for (std::size_t k = 0; k < permanentCount; ++k) {
                            curve += std::fabs(form.permanent[k][signP[k] < 0 ? 0 : 1]) * curveP[k];
                        }
                        for (std::size_t t = 0; t < A; ++t) {
                            curve += std::fabs(form.weight[t]) * curveV[t];
                        }
                        excess[f] = curve * room;
                        formReady[f] = false;
                    }
                }
                auto polyOf = [&](std::size_t f, int direction) -> const Poly& {
                    if (!formReady[f]) {
                        const ActionForm& form = set.forms[f];
                        Poly B{};
                        for (std::size_t k = 0; k < permanentCount; ++k) {
                            addTo(B, permanentPoly[k], form.permanent[k][signP[k] < 0 ? 0 : 1]);
                        }
                        const std::vector<Poly>& ownSide = direction < 0 ? own.N : own.U;
                        const std::vector<Poly>& wideSide = direction < 0 ? wide.N : wide.U;
                        for (std::size_t t = 0; t < A; ++t) {
                            if (form.weight[t] != 0.0) {
                                addTo(B, ownSide[t], form.weight[t]);
                                addTo(B, engine::compose(wideSide[t], alpha, beta), form.weight[t]);
                            }
                        }
                        formPoly[f] = B;
                        formReady[f] = true;
                    }
                    return formPoly[f];
                };
                for (std::size_t bi = 0; bi < set.bounds.size(); ++bi) {
                    const FormBound& bound = set.bounds[bi];
                    const double vLo = boundOf(bi, formLo);
                    const double vHi = boundOf(bi, formHi);
                    if (x1 < L) {
                        best[bi].offer(vHi, x1);
                    }
                    if (x0 == a && a > 0.0) {
                        best[bi].offer(vLo, x0);
                    }
                    // The most and the least the bound may reach on the segment.
                    double most = -std::numeric_limits<double>::infinity();
                    double least = std::numeric_limits<double>::infinity();
                    double leastOfWorst = -std::numeric_limits<double>::infinity();
                    double mostOfWorst = std::numeric_limits<double>::infinity();
                    for (std::size_t f : bound.forms) {
                        const double hi = std::max(formLo[f], formHi[f]) + excess[f];
                        const double lo = std::min(formLo[f], formHi[f]) - excess[f];
                        most = std::max(most, hi);
                        least = std::min(least, lo);
                        leastOfWorst = std::max(leastOfWorst, lo);
                        mostOfWorst = std::min(mostOfWorst, hi);
                    }
                    // An upper bound is at least its largest form's least; a lower bound at most
                    // its smallest form's most.
                    const double top = bound.direction > 0 ? most : mostOfWorst;
                    const double bottom = bound.direction > 0 ? leastOfWorst : least;
                    const bool higher = top > best[bi].max.value;
                    const bool lower = bottom < best[bi].min.value;
                    if (!higher && !lower) {
                        continue;
                    }
                    candidates.clear();
                    for (std::size_t f : bound.forms) {
                        const Poly& B = polyOf(f, bound.direction);
                        engine::signChanges(engine::derivative(B), p0, p1, candidates);
                    }
                    // Crossings of two forms matter where the bound is not pushed by the worst.
                    const bool inner = bound.direction > 0 ? lower : higher;
                    if (inner && bound.forms.size() > 1) {
                        for (std::size_t m = 0; m < bound.forms.size(); ++m) {
                            for (std::size_t n2 = m + 1; n2 < bound.forms.size(); ++n2) {
                                Poly D = polyOf(bound.forms[m], bound.direction);
                                addTo(D, polyOf(bound.forms[n2], bound.direction), -1.0);
                                engine::signChanges(D, p0, p1, candidates);
                            }
                        }
                    }
                    for (double u : candidates) {
                        for (std::size_t f : bound.forms) {
                            atU[f] = engine::evaluate(polyOf(f, bound.direction), u);
                        }
                        best[bi].offer(boundOf(bi, atU), abscissaOf(polys, j, u));
                    }
                }
                x0 = x1;
            }
            if (e == events.size()) {
                break;
            }
            const Event& ev = events[e];
            if (ev.wide) {
                wide.flip(ev.index, actionOfTag(polys, polys.wide[ev.index]),
                          polys.wideAt(ev.index, value));
            } else if (ev.index > 0) {
                own.flip(ev.index, actionOfTag(polys, polys.own[ev.index]),
                         polys.ownAt(j, ev.index, value));
            }
        }
    }
}

// The extremes of a span before any is found, with a factored pair for each limit state.
SpanExtremes emptyExtremes(int span, double length, std::size_t limitStates) {
    SpanExtremes result;
    result.span = span;
    result.length = length;
    for (ValueExtremes* value : {&result.moment, &result.shear, &result.deflection}) {
        value->factored.resize(limitStates);
    }
    return result;
}

}  // namespace

std::vector<std::vector<double>> spanBreakpoints(const Beam& beam) {
    std::vector<std::vector<double>> points(beam.spans.size());
    std::transform(beam.spans.begin(), beam.spans.end(), points.begin(), [](const Span& span) {
        return std::vector<double>{0.0, span.length};
    });
    for (const Load& load : beam.loads) {
        if (load.span < 1 || static_cast<std::size_t>(load.span) > points.size() ||
            load.kind == LoadKind::settlement) {
            continue;
        }
        std::vector<double>& p = points[static_cast<std::size_t>(load.span - 1)];
        if (load.kind == LoadKind::point || load.kind == LoadKind::couple) {
            p.push_back(load.position);
        } else if (load.kind == LoadKind::linear) {
            p.push_back(load.position);
            p.push_back(load.position + load.length);
        }
    }
    for (std::size_t s = 0; s < points.size(); ++s) {
        std::vector<double>& p = points[s];
        for (double& x : p) {
            x = std::clamp(x, 0.0, beam.spans[s].length);
        }
        std::sort(p.begin(), p.end());
        p.erase(std::unique(p.begin(), p.end()), p.end());
    }
    return points;
}

SpanExtremes findSpanExtremes(int span,
                              double length,
                              std::span<const double> breakpoints,
                              const SpanSampler& sample,
                              std::span<const LimitState> limitStates) {
    const Bounds bounds(limitStates);
    SpanExtremes result = emptyExtremes(span, length, limitStates.size());
    SpanSearch search(length, sample, bounds);
    bool finite = search.sampleGrid(breakpoints);
    for (std::size_t r = 0; finite && r < bounds.count(); ++r) {
        if (bounds.isPermanent(r)) {
            continue;
        }
        finite = search.refine(r, 1.0) && search.refine(r, -1.0);
    }
    for (std::size_t r = 0; r < bounds.count(); ++r) {
        if (finite) {
            bounds.store(result, r, {search.best(r, -1.0), search.best(r, 1.0)});
        } else {
            const Extreme failed{std::numeric_limits<double>::quiet_NaN(), search.failedAt()};
            bounds.store(result, r, {failed, failed});
        }
    }
    return result;
}

SpanExtremes staticSpanExtremes(int span,
                                double length,
                                const engine::SpanPolynomials& polys,
                                std::span<const LimitState> limitStates) {
    const Bounds bounds(limitStates);
    SpanExtremes result = emptyExtremes(span, length, limitStates.size());
    double failed = 0.0;
    if (!allFinite(polys, failed)) {
        const Extreme nan{std::numeric_limits<double>::quiet_NaN(), failed};
        for (std::size_t r = 0; r < bounds.count(); ++r) {
            bounds.store(result, r, {nan, nan});
        }
        return result;
    }
    const std::vector<BoundForm> forms = boundForms(limitStates);
    std::size_t r = 0;
    std::optional<double> failedAt;
    thread_local Sweep sweep;
    for (auto value :
         {SpanPolynomials::moment, SpanPolynomials::shear, SpanPolynomials::deflection}) {
        for (const Best& best : valueExtremes(polys, value, forms, sweep)) {
            bounds.store(result, r++, {best.min, best.max});
            for (const Extreme& x : {best.min, best.max}) {
                if (!std::isfinite(x.value) && !failedAt) {
                    failedAt = x.x;
                }
            }
        }
    }
    if (failedAt) {
        // Factors that overflow: the first breakpoint where a bound is not finite names the
        // place, else the extreme that is not.
        for (double x : polys.breaks) {
            const SpanPoint point = staticPointAt(polys, x);
            for (std::size_t q = 0; q < bounds.count(); ++q) {
                if (!std::isfinite(bounds.read(point.left, q)) ||
                    !std::isfinite(bounds.read(point.right, q))) {
                    failedAt = std::min(*failedAt, x);
                }
            }
        }
        const Extreme nan{std::numeric_limits<double>::quiet_NaN(), *failedAt};
        for (std::size_t q = 0; q < bounds.count(); ++q) {
            bounds.store(result, q, {nan, nan});
        }
    }
    return result;
}

SpanPoint staticPointAt(const engine::SpanPolynomials& polys, double x) {
    SpanPoint point;
    const double L = polys.length;
    for (int side : {-1, 1}) {
        // The piece on the side asked for (the first or last piece at the span's ends).
        std::size_t j = 0;
        while (j + 1 < polys.pieces() &&
               (side < 0 ? polys.breaks[j + 1] < x : polys.breaks[j + 1] <= x)) {
            ++j;
        }
        const double a = polys.breaks[j];
        const double b = polys.breaks[j + 1];
        const double u = b > a ? std::clamp(2.0 * (x - a) / (b - a) - 1.0, -1.0, 1.0) : 0.0;
        const double s = std::clamp(2.0 * x / L - 1.0, -1.0, 1.0);
        std::array<Bound, 3> values{};
        for (std::size_t q = 0; q < 3; ++q) {
            const auto value = static_cast<SpanPolynomials::Value>(q);
            Bound& bound = values[q];
            bound.permanent = engine::evaluate(polys.ownAt(j, 0, value), u);
            auto add = [&bound](double c) {
                (c < 0.0 ? bound.negativeVariable : bound.positiveVariable) += c;
            };
            for (std::size_t i = 1; i < polys.own.size(); ++i) {
                add(engine::evaluate(polys.ownAt(j, i, value), u));
            }
            for (std::size_t i = 0; i < polys.wide.size(); ++i) {
                add(engine::evaluate(polys.wideAt(i, value), s));
            }
            bound.lower = bound.permanent + bound.negativeVariable;
            bound.upper = bound.permanent + bound.positiveVariable;
        }
        (side < 0 ? point.left : point.right) = {values[0], values[1], values[2]};
    }
    return point;
}

namespace {

void include(BoundExtremes& e, double v, double x, int leading = -1, int governing = -1) {
    if (v < e.minimum.value || (v == e.minimum.value && x < e.minimum.x)) {
        e.minimum = {v, x, leading, governing};
    }
    if (v > e.maximum.value || (v == e.maximum.value && x < e.maximum.x)) {
        e.maximum = {v, x, leading, governing};
    }
}

}  // namespace

void includeSection(SpanExtremes& extremes,
                    const SectionEnvelope& section,
                    std::span<const LimitState> limitStates) {
    const double x = section.x;
    for (const auto& [value, bounds] :
         {std::pair{&extremes.moment, std::array{&section.momentLeft, &section.momentRight}},
          std::pair{&extremes.shear, std::array{&section.shearLeft, &section.shearRight}},
          std::pair{&extremes.deflection, std::array{&section.deflection, &section.deflection}}}) {
        for (const Bound* bound : bounds) {
            include(value->permanent, bound->permanent, x);
            include(value->lower, bound->lower, x);
            include(value->upper, bound->upper, x);
            for (std::size_t k = 0; k < limitStates.size(); ++k) {
                const FactoredBound f = factored(*bound, limitStates[k].factors);
                include(value->factored[k].lower, f.lower, x, f.leadingLower, f.governingLower);
                include(value->factored[k].upper, f.upper, x, f.leadingUpper, f.governingUpper);
            }
        }
    }
}

void combinationSpanExtremes(const ActionPolynomials& parts,
                             std::span<const LimitState> limitStates,
                             SpanExtremes& into) {
    std::vector<CombinationFactors> compiled(limitStates.size());
    std::transform(
        limitStates.begin(), limitStates.end(), compiled.begin(), [](const LimitState& state) {
            return state.factors.combination ? *state.factors.combination : CombinationFactors{};
        });
    const FormSet set = formSet(limitStates, parts, compiled);
    std::vector<Best> best;
    for (auto [value, q] : {std::pair{&into.moment, SpanPolynomials::moment},
                            std::pair{&into.shear, SpanPolynomials::shear},
                            std::pair{&into.deflection, SpanPolynomials::deflection}}) {
        combinationValueExtremes(parts, q, set, best);
        value->factored.resize(limitStates.size());
        for (std::size_t k = 0; k < limitStates.size(); ++k) {
            value->factored[k].lower = {best[2 * k].min, best[2 * k].max};
            value->factored[k].upper = {best[2 * k + 1].min, best[2 * k + 1].max};
        }
    }
}

Bound actionPartsAt(const ActionPolynomials& parts, double x, int value, int side) {
    const SpanPolynomials& polys = *parts.polys;
    const auto q = static_cast<SpanPolynomials::Value>(value);
    std::size_t j = 0;
    while (j + 1 < polys.pieces() &&
           (side < 0 ? polys.breaks[j + 1] < x : polys.breaks[j + 1] <= x)) {
        ++j;
    }
    const double a = polys.breaks[j];
    const double b = polys.breaks[j + 1];
    const double u = b > a ? std::clamp(2.0 * (x - a) / (b - a) - 1.0, -1.0, 1.0) : 0.0;
    const double s = std::clamp(2.0 * x / polys.length - 1.0, -1.0, 1.0);
    Bound bound;
    bound.actions.assign(2 * parts.actions, 0.0);
    for (std::size_t k = 0; k < parts.permanent.size(); ++k) {
        bound.actions[2 * parts.permanentAction[k]] =
            engine::evaluate(parts.permanent[k]->ownAt(j, 0, q), u);
    }
    auto add = [&](std::size_t c, double v) {
        bound.actions[2 * actionOfTag(polys, c) + (v < 0.0 ? 0 : 1)] += v;
    };
    for (std::size_t i = 1; i < polys.own.size(); ++i) {
        add(polys.own[i], engine::evaluate(polys.ownAt(j, i, q), u));
    }
    for (std::size_t i = 0; i < polys.wide.size(); ++i) {
        add(polys.wide[i], engine::evaluate(polys.wideAt(i, q), s));
    }
    return bound;
}

SpanPoint actionPointAt(const ActionPolynomials& parts, double x) {
    SpanPoint point = staticPointAt(*parts.polys, x);
    for (int side : {-1, 1}) {
        SpanValues& values = side < 0 ? point.left : point.right;
        int q = 0;
        for (Bound* bound : {&values.moment, &values.shear, &values.deflection}) {
            bound->actions = actionPartsAt(parts, x, q++, side).actions;
        }
    }
    return point;
}

}  // namespace kelvo
