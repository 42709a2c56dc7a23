#include "model/engine/polynomial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace kelvo::engine {
namespace {

constexpr std::size_t kTerms = kPolyTerms;
// Relative size below which a fitted coefficient is rounding.
constexpr double kCoefficientNoise = 1e-14;
constexpr int kMaxRootSteps = 200;

using Matrix = std::array<std::array<double, kTerms>, kTerms>;

// The inverse of the Vandermonde matrix of the nodes, by Gauss-Jordan elimination with partial
// pivoting in extended precision (once, on first use).
Matrix inverseVandermonde() {
    const std::array<double, kTerms>& u = fitNodes();
    std::array<std::array<long double, 2 * kTerms>, kTerms> a{};
    for (std::size_t i = 0; i < kTerms; ++i) {
        long double power = 1.0L;
        for (std::size_t j = 0; j < kTerms; ++j) {
            a[i][j] = power;
            power *= u[i];
        }
        a[i][kTerms + i] = 1.0L;
    }
    for (std::size_t c = 0; c < kTerms; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < kTerms; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        std::swap(a[c], a[pivot]);
        const long double d = a[c][c];
        std::transform(a[c].begin(), a[c].end(), a[c].begin(),
                       [d](long double v) { return v / d; });
        for (std::size_t r = 0; r < kTerms; ++r) {
            if (r == c) {
                continue;
            }
            const long double f = a[r][c];
            for (std::size_t k = 0; k < 2 * kTerms; ++k) {
                a[r][k] -= f * a[c][k];
            }
        }
    }
    // a = [I | V^-1] with V[i][j] = u_i^j, so coefficient j = sum_i V^-1[j][i] value_i.
    Matrix inverse{};
    for (std::size_t j = 0; j < kTerms; ++j) {
        for (std::size_t i = 0; i < kTerms; ++i) {
            inverse[j][i] = static_cast<double>(a[j][kTerms + i]);
        }
    }
    return inverse;
}

struct ValueSlope {
    double value;
    double slope;
};

ValueSlope valueAndSlope(const Poly& p, double u) {
    double value = p[kTerms - 1];
    double slope = 0.0;
    for (std::size_t j = kTerms - 1; j-- > 0;) {
        slope = slope * u + value;
        value = value * u + p[j];
    }
    return {value, slope};
}

// The root of p in (a, b), where p is monotone and p(a), p(b) have opposite signs: Newton
// steps from the middle, replaced by bisection whenever one would leave the bracket.
double rootInBracket(const Poly& p, double a, double b, double fa) {
    double x = 0.5 * (a + b);
    for (int step = 0; step < kMaxRootSteps; ++step) {
        const ValueSlope f = valueAndSlope(p, x);
        if (f.value == 0.0) {
            return x;
        }
        if ((f.value < 0.0) == (fa < 0.0)) {
            a = x;
            fa = f.value;
        } else {
            b = x;
        }
        double next = 0.5 * (a + b);
        if (f.slope != 0.0) {
            const double newton = x - f.value / f.slope;
            if (newton > a && newton < b) {
                next = newton;
            }
        }
        if (std::fabs(next - x) <=
                2.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(x)) ||
            next <= a || next >= b) {
            return next <= a || next >= b ? x : next;
        }
        x = next;
    }
    return x;
}

}  // namespace

std::array<double, 2> evaluateWithSlope(const Poly& p, double u) {
    const ValueSlope f = valueAndSlope(p, u);
    return {f.value, f.slope};
}

const std::array<double, kPolyTerms>& fitNodes() {
    static const std::array<double, kPolyTerms> nodes = [] {
        std::array<double, kPolyTerms> u{};
        for (std::size_t i = 0; i < kTerms; ++i) {
            u[i] = -std::cos(static_cast<double>(i) * std::numbers::pi /
                             static_cast<double>(kTerms - 1));
        }
        u.front() = -1.0;
        u.back() = 1.0;
        return u;
    }();
    return nodes;
}

Poly fitPoly(std::span<const double, kPolyTerms> values) {
    static const Matrix inverse = inverseVandermonde();
    double largest = 0.0;
    for (double v : values) {
        largest = std::max(largest, std::fabs(v));
    }
    Poly c{};
    for (std::size_t j = 0; j < kTerms; ++j) {
        double sum = 0.0;
        for (std::size_t i = 0; i < kTerms; ++i) {
            sum += inverse[j][i] * values[i];
        }
        c[j] = std::fabs(sum) <= kCoefficientNoise * largest ? 0.0 : sum;
    }
    return c;
}

Poly compose(const Poly& p, double alpha, double beta) {
    const auto d = static_cast<std::size_t>(degree(p));
    Poly r{};
    r[0] = p[d];
    for (std::size_t j = d; j-- > 0;) {
        // r = r * (alpha + beta u) + p[j], r of degree d - 1 - j so far.
        for (std::size_t k = d - j; k > 0; --k) {
            r[k] = alpha * r[k] + beta * r[k - 1];
        }
        r[0] = alpha * r[0] + p[j];
    }
    return r;
}

double evaluate(const Poly& p, double u) {
    double value = p[kTerms - 1];
    for (std::size_t j = kTerms - 1; j-- > 0;) {
        value = value * u + p[j];
    }
    return value;
}

Poly derivative(const Poly& p) {
    Poly d{};
    for (std::size_t j = 1; j < kTerms; ++j) {
        d[j - 1] = static_cast<double>(j) * p[j];
    }
    return d;
}

int degree(const Poly& p) {
    for (std::size_t j = kTerms - 1; j > 0; --j) {
        if (p[j] != 0.0) {
            return static_cast<int>(j);
        }
    }
    return 0;
}

namespace {

// At most five sign changes: the roots of one polynomial on one interval, without allocating.
struct Roots {
    std::array<double, kTerms - 1> u{};
    std::size_t count = 0;
};

// The sign changes of p on (lo, hi), recursively through those of its derivative (its extremes).
// Values within rounding of 0 (below 1e-14 of the coefficients' magnitudes) count as 0: a
// contribution that vanishes at a rigid support does not change sign there by its last bits.
void signChangesOf(const Poly& p, double lo, double hi, Roots& out) {
    out.count = 0;
    if (!(lo < hi)) {
        return;
    }
    const int d = degree(p);
    if (d == 0) {
        return;
    }
    // On |u| <= m the polynomial stays within sum |c_j| m^j of c_0: no root when that is less
    // than |c_0| (most contributions on most pieces).
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    double reach = 0.0;
    double power = 1.0;
    for (std::size_t j = 1; j <= static_cast<std::size_t>(d); ++j) {
        power *= m;
        reach += std::fabs(p[j]) * power;
    }
    if (reach < std::fabs(p[0])) {
        return;
    }
    const double noise = kCoefficientNoise * (reach + std::fabs(p[0]));
    auto signOf = [noise](double v) { return v < -noise ? -1 : v > noise ? 1 : 0; };
    if (d == 1) {
        const double r = -p[0] / p[1];
        if (r > lo && r < hi && signOf(evaluate(p, lo)) * signOf(evaluate(p, hi)) < 0) {
            out.u[out.count++] = r;
        }
        return;
    }
    // Between consecutive extremes p is monotone: one sign change at most, bracketed.
    Roots turns;
    signChangesOf(derivative(p), lo, hi, turns);
    double a = lo;
    double fa = evaluate(p, lo);
    int sa = signOf(fa);
    for (std::size_t k = 0; k <= turns.count; ++k) {
        const double b = k < turns.count ? turns.u[k] : hi;
        const double fb = evaluate(p, b);
        const int sb = signOf(fb);
        if (sa * sb < 0) {
            out.u[out.count++] = rootInBracket(p, a, b, fa);
        }
        // A value within rounding of 0 at a turn is a root of even multiplicity: no sign
        // change there; the next bracket keeps the sign before it.
        if (sb != 0 || sa == 0) {
            a = b;
            fa = fb;
            sa = sb;
        } else {
            a = b;
        }
    }
}

}  // namespace

void signChanges(const Poly& p, double lo, double hi, std::vector<double>& roots) {
    Roots found;
    signChangesOf(p, lo, hi, found);
    roots.insert(roots.end(), found.u.begin(),
                 found.u.begin() + static_cast<std::ptrdiff_t>(found.count));
}

double curvatureBound(const Poly& p, double lo, double hi) {
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    double bound = 0.0;
    double power = 1.0;
    for (std::size_t j = 2; j < kTerms; ++j) {
        bound += static_cast<double>(j * (j - 1)) * std::fabs(p[j]) * power;
        power *= m;
    }
    return bound;
}

}  // namespace kelvo::engine
