// The extremes of a span's bounds over its whole length.
//
// Each bound is piecewise smooth along a span: it may jump at a force or a couple, it kinks at
// the ends of a partial load, and it kinks wherever a variable contribution (or, for a factored
// bound, the permanent value) changes sign. The first two kinds are known from the beam and cut
// the span into pieces; within a piece the bound is continuous, and the sign-change kinks are
// left to a search that needs no derivative. Each piece is sampled on a grid; a grid point that
// is a local extreme brackets one of the piece's extremes within its two neighbouring steps,
// and Brent's minimisation (parabolic steps where the bound is smooth, golden sections where it
// is not) refines it to a small fraction of the span length.
#include "model/extremes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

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

}  // namespace

std::vector<double> spanBreakpoints(const Beam& beam, int span) {
    const double length = beam.spans[static_cast<std::size_t>(span - 1)].length;
    std::vector<double> points{0.0, length};
    for (const Load& load : beam.loads) {
        if (load.span != span || load.kind == LoadKind::settlement) {
            continue;
        }
        if (load.kind == LoadKind::point || load.kind == LoadKind::couple) {
            points.push_back(load.position);
        } else if (load.kind == LoadKind::linear) {
            points.push_back(load.position);
            points.push_back(load.position + load.length);
        }
    }
    for (double& x : points) {
        x = std::clamp(x, 0.0, length);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

SpanExtremes findSpanExtremes(int span,
                              double length,
                              std::span<const double> breakpoints,
                              const SpanSampler& sample,
                              std::span<const LimitState> limitStates) {
    const Bounds bounds(limitStates);
    SpanExtremes result;
    result.span = span;
    result.length = length;
    for (ValueExtremes* value : {&result.moment, &result.shear, &result.deflection}) {
        value->factored.resize(limitStates.size());
    }
    SpanSearch search(length, sample, bounds);
    bool finite = search.sampleGrid(breakpoints);
    for (std::size_t r = 0; finite && r < bounds.count(); ++r) {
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

}  // namespace kelvo
