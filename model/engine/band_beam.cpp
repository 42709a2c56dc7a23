// The factored beam: the three-moment band, its scaling and factors, the condition estimate, and
// the response of the beam to actions over the whole beam or a window of it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/engine/engine.h"
#include "spans/analyses.h"

namespace kelvo::engine {
namespace {

constexpr int kBand = 5;          // entries per row of the band (columns i-2..i+2)
constexpr int kWork = 7;          // entries per row while factoring (columns i-2..i+4)
constexpr int kUpper = 5;         // entries per row of U (columns i..i+4)
constexpr double kSafety = 10.0;  // on the estimated norm of the inverse, which is a lower bound
constexpr int kFirstMargin = 6;   // supports on each side of a load in its first window
// Slack of a position against the span length, as the model's checks allow.
constexpr double kPositionSlack = 1e-12;

// Converts a signed index for container access; a negative one would wrap to a huge value, so
// callers keep it at 0 or more.
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

std::string number(double value) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return {buffer, static_cast<std::size_t>(length > 0 ? length : 0)};
}

// Solves with the factors of S in place, for the condition estimate.
double inverseNormEstimate(const detail::BandLu& lu) {
    const int order = lu.order();
    const auto size = at(order);
    // The start vector has 1-norm 1, so the 1-norm of S^-1 x is a lower bound of the norm of S^-1.
    // The later start vectors are unit vectors, for which the same holds.
    std::vector<double> x(size, 1.0 / order);
    std::vector<double> y(size);
    double estimate = 0.0;
    // The 1-norm estimator of Hager, as refined by Higham: S is symmetric, so S^-T = S^-1.
    for (int iteration = 0; iteration < 5; ++iteration) {
        y = x;
        lu.solve(y);
        double norm = 0.0;
        for (double v : y) {
            norm += std::fabs(v);
        }
        if (iteration > 0 && norm <= estimate) {
            break;
        }
        estimate = norm;
        // The signs of the solution, solved once more, give the gradient of the norm with respect
        // to x. Its largest entry shows which unit vector promises the most growth; when that
        // entry does not exceed the product with x, the search ends.
        for (std::size_t i = 0; i < size; ++i) {
            y[i] = y[i] >= 0.0 ? 1.0 : -1.0;
        }
        lu.solve(y);
        std::size_t largest = 0;
        double zx = 0.0;
        for (std::size_t i = 0; i < size; ++i) {
            zx += y[i] * x[i];
            if (std::fabs(y[i]) > std::fabs(y[largest])) {
                largest = i;
            }
        }
        if (iteration > 0 && std::fabs(y[largest]) <= zx) {
            break;
        }
        std::fill(x.begin(), x.end(), 0.0);
        x[largest] = 1.0;
    }
    // An alternating vector catches what the iteration can miss.
    for (std::size_t i = 0; i < size; ++i) {
        // For order 5 the vector is 1, -1.25, 1.5, -1.75, 2. Its 1-norm is 1.5 times the order,
        // here 7.5, which is why the sum below is divided by 3 * order / 2. Both estimates are
        // lower bounds, so the larger is the better one.
        const double ramp = order > 1 ? static_cast<double>(i) / (order - 1) : 0.0;
        y[i] = (i % 2 == 0 ? 1.0 : -1.0) * (1.0 + ramp);
    }
    lu.solve(y);
    double alternating = 0.0;
    for (double v : y) {
        alternating += std::fabs(v);
    }
    return std::max(estimate, 2.0 * alternating / (3.0 * order));
}

}  // namespace

Refusal::Refusal(std::string item, std::string rule)
    : std::invalid_argument(item + ": " + rule), item_(std::move(item)), rule_(std::move(rule)) {}

namespace detail {

// Factors rows and columns lo to hi of the band, numbered from 0 within the block, by elimination
// with row interchanges; couplings to rows outside are dropped. Returns false on a zero or
// non-finite pivot, and the factors are then incomplete and must not be used by solve.
bool BandLu::factor(std::span<const double> band, int lo, int hi) {
    order_ = hi - lo + 1;
    const auto size = at(order_);
    std::vector<double> work(size * kWork, 0.0);
    // Row i holds the columns i - 2 to i + 4. The two extra columns take the fill from
    // interchanges: the pivot row is at most k + 2, and that row reaches column k + 4.
    auto w = [&](int i, int j) -> double& { return work[at(i) * kWork + at(j - i + 2)]; };
    for (int i = 0; i < order_; ++i) {
        for (int j = std::max(0, i - 2); j <= std::min(order_ - 1, i + 2); ++j) {
            w(i, j) = band[at(i + lo) * kBand + at(j - i + 2)];
        }
    }
    upper_.assign(size * kUpper, 0.0);
    lower_.assign(size * 2, 0.0);
    pivot_.assign(size, 0);
    for (int k = 0; k < order_; ++k) {
        int p = k;
        for (int i = k + 1; i <= std::min(order_ - 1, k + 2); ++i) {
            if (std::fabs(w(i, k)) > std::fabs(w(p, k))) {
                p = i;
            }
        }
        const double pivot = w(p, k);
        if (pivot == 0.0 || !std::isfinite(pivot)) {
            return false;
        }
        pivot_[at(k)] = p;
        const int end = std::min(order_ - 1, k + 4);
        if (p != k) {
            for (int j = k; j <= end; ++j) {
                std::swap(w(k, j), w(p, j));
            }
        }
        for (int i = k + 1; i <= std::min(order_ - 1, k + 2); ++i) {
            const double l = w(i, k) / w(k, k);
            // Later interchanges do not move the stored multipliers, so solve has to do swap k and
            // then elimination k before it goes on to k + 1. Since the pivot is the largest
            // candidate, no multiplier exceeds 1 in magnitude.
            lower_[at(k) * 2 + at(i - k - 1)] = l;
            w(i, k) = 0.0;
            for (int j = k + 1; j <= end; ++j) {
                w(i, j) -= l * w(k, j);
            }
        }
        for (int j = k; j <= end; ++j) {
            upper_[at(k) * kUpper + at(j - k)] = w(k, j);
        }
    }
    return true;
}

// Overwrites b with the solution. Needs a successful factor call and at least as many entries as
// the order of the factored block; b[0] belongs to row lo.
void BandLu::solve(std::span<double> b) const {
    for (int k = 0; k < order_; ++k) {
        const int p = pivot_[at(k)];
        if (p != k) {
            std::swap(b[at(k)], b[at(p)]);
        }
        for (int i = k + 1; i <= std::min(order_ - 1, k + 2); ++i) {
            b[at(i)] -= lower_[at(k) * 2 + at(i - k - 1)] * b[at(k)];
        }
    }
    for (int i = order_ - 1; i >= 0; --i) {
        double sum = b[at(i)];
        for (int j = i + 1; j <= std::min(order_ - 1, i + 4); ++j) {
            sum -= upper_[at(i) * kUpper + at(j - i)] * b[at(j)];
        }
        b[at(i)] = sum / upper_[at(i) * kUpper];
    }
}

}  // namespace detail

// Builds the three-moment matrix T for the support moments, scales it to S, factors S and
// estimates its condition, refusing beams it cannot solve. Spans take slots 1 to n of the arrays,
// with slot 0 unused, and supports take 0 to n, so both kinds of array have n + 1 entries.
Beam::Beam(const BeamInput& input) : n_(static_cast<int>(input.length.size())) {
    if (n_ < 1 || input.stiffness.size() != input.length.size() ||
        (!input.supportFlex.empty() && input.supportFlex.size() != input.length.size() + 1)) {
        throw Refusal("spans",
                      "a beam has at least one span, a stiffness per span and no or "
                      "one flexibility per support");
    }
    const auto size = at(n_) + 1;
    length_.assign(size, 0.0);
    stiffness_.assign(size, 0.0);
    flex_.assign(size, 0.0);
    supportFlex_.assign(size, 0.0);
    for (int s = 1; s <= n_; ++s) {
        const double L = input.length[at(s - 1)];
        const double EI = input.stiffness[at(s - 1)];
        // End rotation of a simply supported span under a unit moment at that end; the far end
        // turns by half of it. With L = 6 and EI = 2, a is 1 and the far end gives 0.5. The test
        // below also refuses a length that is zero, negative or NaN, and an a that underflows to
        // 0.
        const double a = L / 3 / EI;
        if (!(EI > 0.0) || !std::isfinite(EI) || !std::isfinite(a) || !(a > 0.0)) {
            throw Refusal("spans[" + std::to_string(s - 1) + "]",
                          "its bending stiffness E*I = " + number(EI) +
                              " is not a positive number that double precision can hold with "
                              "its length: the span does not carry load");
        }
        length_[at(s)] = L;
        stiffness_[at(s)] = EI;
        flex_[at(s)] = a;
    }
    for (std::size_t j = 0; j < input.supportFlex.size(); ++j) {
        supportFlex_[j] = input.supportFlex[j];
    }
    // An end at or above the limit is treated as an exact hinge, and its flexibility stays out of
    // the matrix, where it would swamp the other terms.
    pinned_[0] = input.endLeft >= kPinnedFlexibility;
    pinned_[1] = input.endRight >= kPinnedFlexibility;

    // T = B + sum over the supports of k_i c_i c_i^T (B: near-end flexibilities on the diagonal,
    // cross flexibilities beside it; c_i: how a unit settlement of support i turns the chords).
    std::vector<double> T(size * kBand, 0.0);
    auto t = [&](int i, int j) -> double& { return T[at(i) * kBand + at(j - i + 2)]; };
    for (int s = 1; s <= n_; ++s) {
        // Each span adds a 2 by 2 block for its two supports. Two spans with flexibility 1 give
        // the diagonal 1, 2, 1 with 0.5 beside it.
        t(s - 1, s - 1) += flex_[at(s)];
        t(s, s) += flex_[at(s)];
        t(s - 1, s) += flex_[at(s)] / 2;
        t(s, s - 1) += flex_[at(s)] / 2;
    }
    t(0, 0) += pinned_[0] ? 0.0 : input.endLeft;
    t(n_, n_) += pinned_[1] ? 0.0 : input.endRight;
    for (int i = 0; i <= n_; ++i) {
        const double k = supportFlex_[at(i)];
        if (k == 0.0) {
            continue;
        }
        // Between spans of 4 and 5, c is -0.25, 0.45, -0.2. The product of c with itself couples
        // supports two apart, which is what widens the band from three entries a row to five.
        std::array<double, 3> c{0.0, 0.0, 0.0};  // rows i-1, i, i+1
        if (i >= 1) {
            c[0] = -1.0 / length_[at(i)];
            c[1] += 1.0 / length_[at(i)];
        }
        if (i < n_) {
            c[1] += 1.0 / length_[at(i + 1)];
            c[2] = -1.0 / length_[at(i + 1)];
        }
        for (int r = 0; r < 3; ++r) {
            for (int q = 0; q < 3; ++q) {
                const int row = i - 1 + r;
                const int column = i - 1 + q;
                if (row >= 0 && row <= n_ && column >= 0 && column <= n_) {
                    t(row, column) += k * c[at(r)] * c[at(q)];
                }
            }
        }
    }
    // An exactly pinned end: its moment is an unknown no more (row and column of the identity).
    for (int side = 0; side < 2; ++side) {
        if (!pinned_[side]) {
            continue;
        }
        const int e = side == 0 ? 0 : n_;
        // Row and column are cleared together to keep T symmetric, which the norm estimate and the
        // window's error bound rely on. solveWindow sets the matching right-hand side to 0, so the
        // equation reads moment = 0.
        for (int j = std::max(0, e - 2); j <= std::min(n_, e + 2); ++j) {
            t(e, j) = 0.0;
            t(j, e) = 0.0;
        }
        t(e, e) = 1.0;
    }
    // Symmetric scaling by powers of two (exact) to a unit-order diagonal.
    scale_.assign(size, 1.0);
    for (int i = 0; i <= n_; ++i) {
        const double diagonal = t(i, i);
        if (!(diagonal > 0.0) || !std::isfinite(diagonal)) {
            throw Refusal("spans",
                          "the three-moment matrix of the beam is singular: the lengths, "
                          "stiffnesses and flexibilities do not make a beam that carries load");
        }
        int exponent = 0;
        static_cast<void>(std::frexp(diagonal, &exponent));
        // frexp gives diagonal = m * 2^e with m from 0.5 up to 1, and the integer division halves
        // the exponent. A diagonal of 20 is 0.625 * 2^5, so the scale is 2^-2 = 0.25 and the
        // scaled diagonal 20 / 16 = 1.25.
        scale_[at(i)] = std::ldexp(1.0, -exponent / 2);
        largestScale_ = std::max(largestScale_, scale_[at(i)]);
    }
    band_.assign(size * kBand, 0.0);
    double norm = 0.0;  // ||S||_1, the largest column sum (S is symmetric)
    for (int i = 0; i <= n_; ++i) {
        double rowSum = 0.0;
        for (int j = std::max(0, i - 2); j <= std::min(n_, i + 2); ++j) {
            // S = D T D with the scales in D. solveWindow therefore solves S x = D rhs and
            // recovers the moments as D x.
            const double v = scale_[at(i)] * t(i, j) * scale_[at(j)];
            band_[at(i) * kBand + at(j - i + 2)] = v;
            rowSum += std::fabs(v);
        }
        norm = std::max(norm, rowSum);
    }
    if (!factors_.factor(band_, 0, n_)) {
        throw Refusal("spans",
                      "the three-moment matrix of the beam is singular: the lengths, "
                      "stiffnesses and flexibilities do not make a beam that carries load");
    }
    inverseNorm_ = inverseNormEstimate(factors_);
    condition_ = norm * inverseNorm_;
    // Negated so that a NaN condition number is refused too.
    if (!(condition_ <= kConditionLimit)) {
        throw Refusal("spans",
                      "double precision cannot solve the three-moment equations of this beam: "
                      "their condition number is about " +
                          number(condition_) + ", beyond " + number(kConditionLimit) +
                          " (the stiffnesses and flexibilities differ by too many orders of "
                          "magnitude)");
    }
}

double Beam::length(int span) const {
    return length_[at(span)];
}

double Beam::stiffness(int span) const {
    return stiffness_[at(span)];
}

double Beam::scale(int support) const {
    return scale_[at(support)];
}

double Beam::supportFlex(int support) const {
    return supportFlex_[at(support)];
}

void Beam::checkAction(const Action& action) const {
    const int lastIndex = n_;
    // A settlement carries a support number from 0 to n in span; the other kinds carry a span
    // number from 1 to n.
    const int firstIndex = action.kind == Kind::settlement ? 0 : 1;
    if (action.kind < Kind::uniform || action.kind > Kind::settlement) {
        throw Refusal("action.kind", "not one of uniform, point, couple, linear, settlement");
    }
    if (action.span < firstIndex || action.span > lastIndex) {
        throw Refusal("action.span", std::to_string(action.span) + " is outside " +
                                         std::to_string(firstIndex) + " to " +
                                         std::to_string(lastIndex));
    }
    if (action.kind == Kind::point || action.kind == Kind::couple || action.kind == Kind::linear) {
        const double L = length_[at(action.span)];
        const double end =
            action.kind == Kind::linear ? action.position + action.length : action.position;
        if (!(action.position >= 0.0) || !(action.length >= 0.0) ||
            !(end <= L * (1.0 + kPositionSlack))) {
            throw Refusal("action.position",
                          "the load does not lie on span " + std::to_string(action.span));
        }
    }
}

// Solves supports lo to hi with the moments outside taken as 0 and replaces the contents of r. The
// supports and spans that the actions touch must lie inside the window, since the slots are
// computed from lo without a check; respondNear chooses windows that satisfy this.
void Beam::solveWindow(std::span<const Action> actions, int lo, int hi, Response& r) const {
    const bool whole = lo == 0 && hi == n_;
    const auto size = at(hi - lo + 1);
    r.parts.clear();
    r.errorBound = 0.0;
    // Simply supported values of the spans inside the window (lo+1..hi) and the imposed
    // settlements of its supports.
    const auto spanCount = size - 1;
    // One block of working storage: four span arrays, then four support arrays.
    std::vector<double> work(4 * spanCount + 4 * size, 0.0);
    const std::span<double> thetaL(work.data(), spanCount);
    const std::span<double> thetaR(work.data() + spanCount, spanCount);
    const std::span<double> shearL(work.data() + 2 * spanCount, spanCount);
    const std::span<double> shearR(work.data() + 3 * spanCount, spanCount);
    const std::span<double> imposed(work.data() + 4 * spanCount, size);
    const std::span<double> rhs(work.data() + 4 * spanCount + size, size);
    const std::span<double> reaction0(work.data() + 4 * spanCount + 2 * size, size);
    const std::span<double> x(work.data() + 4 * spanCount + 3 * size, size);
    auto spanSlot = [&](int s) { return at(s - lo - 1); };
    for (const Action& action : actions) {
        checkAction(action);
        if (action.kind == Kind::settlement) {
            const int j = action.span;
            const double d = action.value;
            imposed[at(j - lo)] += d;
            // The chords of the two spans beside the support turn in opposite senses. A settlement
            // of 0.01 between spans of 4 and 5 changes their rotations by -0.0025 and +0.002, and
            // the right-hand side at the support by 0.002 + 0.0025 = 0.0045.
            if (j >= 1) {
                thetaL[spanSlot(j)] -= d / length_[at(j)];
                thetaR[spanSlot(j)] -= d / length_[at(j)];
            }
            if (j < n_) {
                thetaL[spanSlot(j + 1)] += d / length_[at(j + 1)];
                thetaR[spanSlot(j + 1)] += d / length_[at(j + 1)];
            }
            continue;
        }
        // The library's own load case of this kind, on a one-span window of the beam.
        SpanPart part;
        part.span = action.span;
        part.row = {0.0,
                    static_cast<double>(static_cast<int>(action.kind)),
                    1.0,
                    action.value,
                    action.position,
                    action.endValue,
                    action.length,
                    1.0,
                    0.0};
        std::array<double, 2> left{}, right{}, vl{}, vr{}, settle{};
        const std::array<double, 2> L{0.0, length_[at(action.span)]};
        const std::array<double, 2> EI{0.0, stiffness_[at(action.span)]};
        classic::addSimpleSpanCase(1, LoadRow(part.row), {left, right, vl, vr}, settle, {L, EI});
        part.leftRotation = left[1];
        part.rightRotation = right[1];
        part.leftShear = vl[1];
        part.rightShear = vr[1];
        part.row[loadSpan] = static_cast<double>(action.span);
        const auto slot = spanSlot(action.span);
        thetaL[slot] += part.leftRotation;
        thetaR[slot] += part.rightRotation;
        shearL[slot] += part.leftShear;
        shearR[slot] += part.rightShear;
        // Kept apart from the sums, because valuesAt evaluates the effect of each load at a
        // section x, which the end values cannot give.
        r.parts.push_back(part);
    }
    // Right-hand side: the jump of slope over each support between the simply supported spans,
    // plus the turn of the chords that the simply supported reactions cause on elastic supports.
    for (int s = lo + 1; s <= hi; ++s) {
        rhs[at(s - 1 - lo)] += thetaL[spanSlot(s)];
        rhs[at(s - lo)] -= thetaR[spanSlot(s)];
        // A support's reaction is the shear to its right less the shear to its left. A central
        // force of 10 has end shears 5 and -5 and gives both supports 5.
        reaction0[at(s - 1 - lo)] += shearL[spanSlot(s)];
        reaction0[at(s - lo)] -= shearR[spanSlot(s)];
    }
    for (int i = lo; i <= hi; ++i) {
        // A simply supported reaction R settles an elastic support by k * R, which enters the
        // right-hand side like an imposed settlement of that size, with the same coefficients c as
        // in the constructor. Rows outside the window are left out.
        const double kR = supportFlex_[at(i)] * reaction0[at(i - lo)];
        if (kR == 0.0) {
            continue;
        }
        if (i >= 1) {
            if (i - 1 >= lo) {
                rhs[at(i - 1 - lo)] -= kR / length_[at(i)];
            }
            rhs[at(i - lo)] += kR / length_[at(i)];
        }
        if (i < n_) {
            rhs[at(i - lo)] += kR / length_[at(i + 1)];
            if (i + 1 <= hi) {
                rhs[at(i + 1 - lo)] -= kR / length_[at(i + 1)];
            }
        }
    }
    if (lo == 0 && pinned_[0]) {
        rhs[0] = 0.0;
    }
    if (hi == n_ && pinned_[1]) {
        rhs[size - 1] = 0.0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        x[i] = scale_[at(lo) + i] * rhs[i];
    }
    if (whole) {
        factors_.solve(x);
    } else {
        detail::BandLu lu;
        if (!lu.factor(band_, lo, hi)) {
            // A principal block of a positive definite matrix is positive definite; this cannot
            // happen unless rounding destroyed it, and then the whole beam decides.
            solveWindow(actions, 0, n_, r);
            return;
        }
        lu.solve(x);
        // Residual of the window's solution, extended by zeros, in the rows just outside it;
        // the error anywhere is at most ||S^-1|| times its largest entry.
        double residual = 0.0;
        // The band reaches two columns to each side, so no other outside row sees the window's
        // solution. The loads do not reach these rows, so their right-hand side is 0 and the sum
        // is the whole residual.
        for (int i : {lo - 2, lo - 1, hi + 1, hi + 2}) {
            if (i < 0 || i > n_) {
                continue;
            }
            double sum = 0.0;
            for (int j = std::max(lo, i - 2); j <= std::min(hi, i + 2); ++j) {
                sum += band_[at(i) * kBand + at(j - i + 2)] * x[at(j - lo)];
            }
            residual = std::max(residual, std::fabs(sum));
        }
        // The bound is in the scaled unknowns x; respondNear multiplies it by the largest scale to
        // compare it with moments.
        r.errorBound = kSafety * inverseNorm_ * residual;
    }
    // The response reaches one support beyond the window on each side: the reaction and the
    // settlement there follow from the moment at the window's edge.
    r.first = std::max(0, lo - 1);
    r.last = std::min(n_, hi + 1);
    const auto count = at(r.last - r.first + 1);
    const auto offset = at(lo - r.first);
    r.moment.assign(count, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        r.moment[offset + i] = scale_[at(lo) + i] * x[i];
    }
    if (r.first == 0 && pinned_[0]) {
        r.moment.front() = 0.0;
    }
    if (r.last == n_ && pinned_[1]) {
        r.moment.back() = 0.0;
    }
    auto inWindow = [&](int j) { return j >= lo && j <= hi; };
    // Reactions and settlements of the continuous beam; moments outside the window are zero.
    r.reaction.resize(count);
    r.settlement.resize(count);
    for (int j = r.first; j <= r.last; ++j) {
        // Starts from the simply supported reaction and adds the shear from the end moments. For
        // two spans of 4 under a uniform load of 1, the middle support starts at 4 and has the
        // moment -2, so each side adds 0.5 and R is 5.
        double R = inWindow(j) ? reaction0[at(j - lo)] : 0.0;
        const double Mj = r.momentAt(j);
        if (j >= 1) {
            R -= (Mj - r.momentAt(j - 1)) / length_[at(j)];
        }
        if (j < n_) {
            R += (r.momentAt(j + 1) - Mj) / length_[at(j + 1)];
        }
        r.reaction[at(j - r.first)] = R;
        r.settlement[at(j - r.first)] =
            (inWindow(j) ? imposed[at(j - lo)] : 0.0) + supportFlex_[at(j)] * R;
    }
    // End rotations: the simply supported ones, those of the end moments, and the turn of the
    // chord from the elastic settlements.
    r.leftRotation.assign(count - 1, 0.0);
    r.rightRotation.assign(count - 1, 0.0);
    for (int s = r.first + 1; s <= r.last; ++s) {
        const bool inside = s > lo && s <= hi;
        const double a = flex_[at(s)];
        const double b = a / 2;
        const double Ml = r.momentAt(s - 1);
        const double Mr = r.momentAt(s);
        // Elastic settlements alone: the imposed ones already sit in thetaL and thetaR and would
        // count twice here.
        const double chord = (supportFlex_[at(s - 1)] * r.reactionAt(s - 1) -
                              supportFlex_[at(s)] * r.reactionAt(s)) /
                             length_[at(s)];
        const auto slot = at(s - r.first - 1);
        // Equal rotations on both sides of an inner support are just the three-moment equation
        // solved above, so the signs here must match those of the matrix and the right-hand side.
        r.leftRotation[slot] = (inside ? thetaL[spanSlot(s)] : 0.0) - a * Ml - b * Mr + chord;
        r.rightRotation[slot] = b * Ml + (inside ? thetaR[spanSlot(s)] : 0.0) + a * Mr + chord;
    }
    std::sort(r.parts.begin(), r.parts.end(),
              [](const SpanPart& p, const SpanPart& q) { return p.span < q.span; });
}

Response Beam::respond(std::span<const Action> actions) const {
    Response r;
    solveWindow(actions, 0, n_, r);
    return r;
}

Response Beam::respondNear(std::span<const Action> actions, double tolerance) const {
    Response r;
    respondNear(actions, tolerance, r);
    return r;
}

// Solves a window around the loads and widens it until the error bound is within tolerance times
// the largest moment, or falls back to the whole beam. The effect of a load fades along the spans,
// which is what makes a small window accurate.
void Beam::respondNear(std::span<const Action> actions, double tolerance, Response& r) const {
    if (actions.empty()) {
        solveWindow(actions, 0, n_, r);
        return;
    }
    // The supports whose right-hand side the actions reach.
    int first = n_;
    int last = 0;
    for (const Action& action : actions) {
        checkAction(action);
        // A load on span s acts on supports s - 1 and s, and their elastic settlement reaches one
        // support further: a load on span 20 gives 18 to 21. A settlement of support j turns the
        // spans beside it and reaches j - 1 to j + 1.
        const int a = action.kind == Kind::settlement ? action.span - 1 : action.span - 2;
        const int b = action.span + 1;
        first = std::min(first, std::max(0, a));
        last = std::max(last, std::min(n_, b));
    }
    if (!(tolerance > 0.0)) {
        solveWindow(actions, 0, n_, r);
        return;
    }
    // With supports 18 to 21 the first window is 12 to 27, 16 supports, and is tried on beams of
    // 31 spans or more. Margins grow as 6, 12, 24, and the loop ends at the latest when the window
    // passes half the beam.
    for (int margin = kFirstMargin;; margin *= 2) {
        const int lo = std::max(0, first - margin);
        const int hi = std::min(n_, last + margin);
        // A window of half the beam or more saves less than its own factorization costs.
        if (2 * (hi - lo + 1) > n_ + 1) {
            solveWindow(actions, 0, n_, r);
            return;
        }
        solveWindow(actions, lo, hi, r);
        double peak = 0.0;
        for (double M : r.moment) {
            peak = std::max(peak, std::fabs(M));
        }
        if (r.errorBound * largestScale_ <= tolerance * peak) {
            return;
        }
    }
}

// Influence of a force of 1 at x, solved over the whole beam; respond refuses a span or position
// outside the beam.
Response Beam::unitForce(int span, double x) const {
    Action force;
    force.kind = Kind::point;
    force.span = span;
    force.value = 1.0;
    force.position = x;
    return respond(std::span<const Action>(&force, 1));
}

PointValues Beam::valuesAt(const Response& response, int span, double x) const {
    return valuesAt(response, response.parts, span, x);
}

// Adds up the straight line between the end moments and settlements, the bending by the end
// moments, and the simply supported effect of the loads on the span. partsOnSpan may be the whole
// of response.parts or the slice of this span: parts of other spans are skipped, but a missing
// part would drop its load.
PointValues Beam::valuesAt(const Response& response,
                           std::span<const SpanPart> partsOnSpan,
                           int span,
                           double x) const {
    if (span < 1 || span > n_) {
        throw Refusal("span", std::to_string(span) + " is outside 1 to " + std::to_string(n_));
    }
    const double L = length_[at(span)];
    const double EI = stiffness_[at(span)];
    const double Ml = response.momentAt(span - 1);
    const double Mr = response.momentAt(span);
    const double Dl = response.settlementAt(span - 1);
    const double Dr = response.settlementAt(span);
    const SectionGeometry g = sectionGeometry(L, x, EI);
    PointValues v;
    v.momentLeft = g.xOverL * Mr + g.oneMinusXOverL * Ml;
    v.momentRight = v.momentLeft;
    v.shearLeft = (Mr - Ml) / L;
    v.shearRight = v.shearLeft;
    v.deflection =
        (x * Dr / L + g.oneMinusXOverL * Dl) + g.sag * (g.twoLMinusX * Ml + g.lPlusX * Mr);
    for (const SpanPart& part : partsOnSpan) {
        if (part.span != span) {
            continue;
        }
        const SectionValues own = sectionValues(
            SectionInput{L, x, EI, true, LoadRow(part.row), part.leftShear, 0, 0, 0, 0});
        // The end moments and settlements give the same values on both sides of x; the loads may
        // make left and right differ, as a point load at x does to the shear.
        v.momentLeft += own.momentLeft;
        v.momentRight += own.momentRight;
        v.shearLeft += own.shearLeft;
        v.shearRight += own.shearRight;
        v.deflection += own.deflection;
    }
    return v;
}

}  // namespace kelvo::engine
