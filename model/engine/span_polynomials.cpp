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

// The three polynomials of one contributor on [a, b] from its values at the fitting nodes.
// Inside a piece no force or couple acts, so the values left and right of a node agree.
template <typename Values>
std::array<Poly, 3> fitOn(double a, double b, const Values& valuesAt) {
    const std::array<double, kPolyTerms>& u = fitNodes();
    std::array<double, kPolyTerms> moment{};
    std::array<double, kPolyTerms> shear{};
    std::array<double, kPolyTerms> deflection{};
    for (std::size_t i = 0; i < at(kPolyTerms); ++i) {
        const PointValues v = valuesAt(a + (b - a) * (u[i] + 1.0) / 2.0);
        moment[i] = v.momentRight;
        shear[i] = v.shearRight;
        deflection[i] = v.deflection;
    }
    return {fitPoly(moment), fitPoly(shear), fitPoly(deflection)};
}

}  // namespace

SpanPolynomials PointSuperposition::polynomials(int span, std::span<const double> breaks) const {
    const Beam& beam = *beam_;
    const std::vector<std::size_t>& near = near_[at(span)];
    SpanPolynomials out;
    out.breaks.assign(breaks.begin(), breaks.end());
    out.contributors = 1 + near.size();
    const std::size_t pieces = out.pieces();
    out.polys.resize(pieces * out.contributors * 3);
    const double L = beam.length(span);
    auto store = [&out](std::size_t piece, std::size_t c, const std::array<Poly, 3>& p) {
        for (std::size_t q = 0; q < 3; ++q) {
            out.polys[(piece * out.contributors + c) * 3 + q] = p[q];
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
        if (loadsOn(r, span) || pieces == 1) {
            for (std::size_t j = 0; j < pieces; ++j) {
                store(j, k + 1, fitOn(breaks[j], breaks[j + 1], values));
            }
            continue;
        }
        const std::array<Poly, 3> whole = fitOn(0.0, L, values);
        for (std::size_t j = 0; j < pieces; ++j) {
            // x on piece j in the span's variable 2x/L - 1: alpha + beta u.
            const double alpha = (breaks[j] + breaks[j + 1]) / L - 1.0;
            const double beta = (breaks[j + 1] - breaks[j]) / L;
            store(j, k + 1,
                  {compose(whole[0], alpha, beta), compose(whole[1], alpha, beta),
                   compose(whole[2], alpha, beta)});
        }
    }
    return out;
}

}  // namespace kelvo::engine
