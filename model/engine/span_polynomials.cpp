// Each contribution to a span's values as polynomials between the span's breaks.
#include <cstddef>

#include "model/engine/engine.h"

namespace kelvo::engine {
namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

bool loadsOn(const Response& response, int span) {
    for (const SpanPart& part : response.parts) {
        if (part.span == span) {
            return true;
        }
    }
    return false;
}

// The three polynomials of one contributor on [a, b] from its values at the fitting nodes, and
// its values at the two ends: the first node takes the values just right of a, the last those
// just left of b; inside a piece no force or couple acts.
struct Fit {
    std::array<Poly, 3> poly;
    std::array<std::array<double, 2>, 3> ends;
};

template <typename Values>
Fit fitOn(double a, double b, const Values& valuesAt) {
    const std::array<double, kPolyTerms>& u = fitNodes();
    std::array<std::array<double, kPolyTerms>, 3> v{};
    for (std::size_t i = 0; i < at(kPolyTerms); ++i) {
        const double x = i == 0                    ? a
                         : i + 1 == at(kPolyTerms) ? b
                                                   : a + (b - a) * (u[i] + 1.0) / 2.0;
        const PointValues p = valuesAt(x);
        const bool leftOfX = i + 1 == at(kPolyTerms);
        v[0][i] = leftOfX ? p.momentLeft : p.momentRight;
        v[1][i] = leftOfX ? p.shearLeft : p.shearRight;
        v[2][i] = p.deflection;
    }
    Fit fit;
    for (std::size_t q = 0; q < 3; ++q) {
        fit.poly[q] = fitPoly(v[q]);
        fit.ends[q] = {v[q].front(), v[q].back()};
    }
    return fit;
}

}  // namespace

void PointSuperposition::polynomials(int span,
                                     std::span<const double> breaks,
                                     SpanPolynomials& out) const {
    const Beam& beam = *beam_;
    const std::vector<std::size_t>& near = near_[at(span)];
    out.breaks.assign(breaks.begin(), breaks.end());
    out.contributors = 1 + near.size();
    const std::size_t pieces = out.pieces();
    // Every element is written below: the storage of the previous span is reused as it is.
    out.polys.resize(pieces * out.contributors * 3);
    out.ends.resize(pieces * out.contributors * 3);
    const double L = beam.length(span);
    auto store = [&out](std::size_t piece, std::size_t c, const Fit& fit) {
        for (std::size_t q = 0; q < 3; ++q) {
            out.polys[(piece * out.contributors + c) * 3 + q] = fit.poly[q];
            out.ends[(piece * out.contributors + c) * 3 + q] = fit.ends[q];
        }
    };
    for (std::size_t j = 0; j < pieces; ++j) {
        store(j, 0, fitOn(breaks[j], breaks[j + 1], [this, span](double x) {
                  return permanentAt(span, x);
              }));
    }
    for (std::size_t k = 0; k < near.size(); ++k) {
        const Response& r = variable_[near[k]];
        auto values = [&beam, &r, span](double x) { return beam.valuesAt(r, span, x); };
        if (loadsOn(r, span)) {
            for (std::size_t j = 0; j < pieces; ++j) {
                store(j, k + 1, fitOn(breaks[j], breaks[j + 1], values));
            }
            continue;
        }
        const Fit whole = fitOn(0.0, L, values);
        if (pieces == 1) {
            store(0, k + 1, whole);
            continue;
        }
        for (std::size_t j = 0; j < pieces; ++j) {
            // x on piece j in the span's variable 2x/L - 1: alpha + beta u.
            const double alpha = (breaks[j] + breaks[j + 1]) / L - 1.0;
            const double beta = (breaks[j + 1] - breaks[j]) / L;
            Fit fit;
            for (std::size_t q = 0; q < 3; ++q) {
                fit.poly[q] = compose(whole.poly[q], alpha, beta);
                fit.ends[q] = {j == 0 ? whole.ends[q][0] : evaluate(fit.poly[q], -1.0),
                               j + 1 == pieces ? whole.ends[q][1] : evaluate(fit.poly[q], 1.0)};
            }
            store(j, k + 1, fit);
        }
    }
}

}  // namespace kelvo::engine
