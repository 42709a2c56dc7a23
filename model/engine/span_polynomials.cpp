// Each contribution to a span's values as polynomials between the span's breaks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "loads/loads.h"
#include "model/engine/engine.h"

namespace kelvo::engine {
namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

bool loadsOn(const Response& response, int span) {
    return std::any_of(response.parts.begin(), response.parts.end(),
                       [span](const SpanPart& part) { return part.span == span; });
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

using Linear = std::array<double, 2>;

Poly times(const Poly& p, const Linear& l) {
    Poly r{};
    for (std::size_t j = 0; j + 1 < r.size(); ++j) {
        r[j] += l[0] * p[j];
        r[j + 1] += l[1] * p[j];
    }
    return r;
}

// The values on [a, b] of a response whose loads are all off the span: what its support
// moments Ml, Mr and settlements Dl, Dr make there, the same formulas as Beam::valuesAt in the
// piece's variable (x = c + h u): the moment Ml + (Mr - Ml) x / L, the shear (Mr - Ml) / L and
// the deflection Dl + (Dr - Dl) x / L + (L - x) x ((2L - x) Ml + (L + x) Mr) / (6 EI L).
std::array<Poly, 3> supportPart(
    const Response& r, int span, double L, double EI, double a, double b) {
    const double Ml = r.momentAt(span - 1);
    const double Mr = r.momentAt(span);
    const double Dl = r.settlementAt(span - 1);
    const double Dr = r.settlementAt(span);
    const double c = 0.5 * (a + b);
    const double h = 0.5 * (b - a);
    Poly moment{};
    moment[0] = Ml + (Mr - Ml) * (c / L);
    moment[1] = (Mr - Ml) * (h / L);
    Poly shear{};
    shear[0] = (Mr - Ml) / L;
    Poly sag{};
    sag[0] = (L - c) / (6.0 * EI * L);
    sag[1] = -h / (6.0 * EI * L);
    sag = times(times(sag, {c, h}), {(2.0 * L - c) * Ml + (L + c) * Mr, h * (Mr - Ml)});
    sag[0] += Dl + (Dr - Dl) * (c / L);
    sag[1] += (Dr - Dl) * (h / L);
    return {moment, shear, sag};
}

// The breaks of one contributor's own loads on a span of length L: 0, L, the abscissae of its
// forces and couples and both ends of its partial loads, sorted, each once.
void ownBreaks(std::span<const SpanPart> parts, int span, double L, std::vector<double>& out) {
    out.assign({0.0, L});
    for (const SpanPart& part : parts) {
        if (part.span != span) {
            continue;
        }
        const int kind = static_cast<int>(part.row[loadKind]);
        if (kind == kConcentrated || kind == kCouple) {
            out.push_back(part.row[loadPosition]);
        } else if (kind == kLinear) {
            out.push_back(part.row[loadPosition]);
            out.push_back(part.row[loadPosition] + part.row[loadLength]);
        }
    }
    for (double& x : out) {
        x = std::clamp(x, 0.0, L);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

void PointSuperposition::polynomials(int span,
                                     std::span<const double> breaks,
                                     SpanPolynomials& out) const {
    const Beam& beam = *beam_;
    const std::vector<std::size_t>& near = near_[at(span)];
    const double L = beam.length(span);
    const double EI = beam.stiffness(span);
    out.length = L;
    out.breaks.assign(breaks.begin(), breaks.end());
    out.contributors = 1 + near.size();
    out.tag.resize(out.contributors);
    out.tag[0] = -1;
    std::transform(near.begin(), near.end(), out.tag.begin() + 1,
                   [this](std::size_t k) { return variableTag_[k]; });
    out.own.assign(1, 0);
    out.wide.clear();
    for (std::size_t k = 0; k < near.size(); ++k) {
        (loadsOn(variable_[near[k]], span) ? out.own : out.wide).push_back(k + 1);
    }
    const std::size_t pieces = out.pieces();
    // Every element is written below: the storage of the previous span is reused as it is.
    out.ownPolys.resize(pieces * out.own.size() * 3);
    out.widePolys.resize(out.wide.size() * 3);
    out.wideDeflectionRoot.resize(out.wide.size());
    out.ends.resize(out.contributors * 3);
    // A contributor is fitted once on each piece between its own breaks, and restated on each
    // of the span's pieces inside it.
    std::vector<double> natural;
    out.ownPiece.resize(pieces * out.own.size());
    out.naturalPolys.clear();
    out.naturalRange.clear();
    auto keep = [&out](const Fit& fit, double from, double to) {
        out.naturalPolys.insert(out.naturalPolys.end(), fit.poly.begin(), fit.poly.end());
        out.naturalRange.push_back({from, to});
    };
    auto fitOwn = [&](std::size_t i, std::span<const SpanPart> parts, const auto& values) {
        const std::size_t c = out.own[i];
        ownBreaks(parts, span, L, natural);
        std::size_t n = 0;
        Fit fit = fitOn(natural[0], natural[1], values);
        keep(fit, natural[0], natural[1]);
        for (std::size_t q = 0; q < 3; ++q) {
            out.ends[c * 3 + q][0] = fit.ends[q][0];
        }
        for (std::size_t j = 0; j < pieces; ++j) {
            const double a = breaks[j];
            const double b = breaks[j + 1];
            const double middle = 0.5 * (a + b);
            if (middle > natural[n + 1] && n + 2 < natural.size()) {
                while (n + 2 < natural.size() && middle > natural[n + 1]) {
                    ++n;
                }
                fit = fitOn(natural[n], natural[n + 1], values);
                keep(fit, natural[n], natural[n + 1]);
            }
            out.ownPiece[j * out.own.size() + i] = out.naturalRange.size() - 1;
            const double lo = natural[n];
            const double width = natural[n + 1] - lo;
            const bool same = a == lo && b == natural[n + 1];
            const double alpha = (a + b - 2.0 * lo) / width - 1.0;
            const double beta = (b - a) / width;
            for (std::size_t q = 0; q < 3; ++q) {
                out.ownPolys[(j * out.own.size() + i) * 3 + q] =
                    same ? fit.poly[q] : compose(fit.poly[q], alpha, beta);
            }
        }
        for (std::size_t q = 0; q < 3; ++q) {
            out.ends[c * 3 + q][1] = fit.ends[q][1];
        }
    };
    fitOwn(0, permanentParts_, [this, span](double x) { return permanentAt(span, x); });
    for (std::size_t i = 1; i < out.own.size(); ++i) {
        const Response& r = variable_[near[out.own[i] - 1]];
        fitOwn(i, r.parts, [&beam, &r, span](double x) { return beam.valuesAt(r, span, x); });
    }
    for (std::size_t i = 0; i < out.wide.size(); ++i) {
        const std::size_t c = out.wide[i];
        const Response& r = variable_[near[c - 1]];
        const std::array<Poly, 3> p = supportPart(r, span, L, EI, 0.0, L);
        const PointValues atStart = beam.valuesAt(r, span, 0.0);
        const PointValues atEnd = beam.valuesAt(r, span, L);
        for (std::size_t q = 0; q < 3; ++q) {
            out.widePolys[i * 3 + q] = p[q];
        }
        // The deflection's sign changes, where they are known without a search: with both
        // supports unsettled, the root of (2L - x) Ml + (L + x) Mr, at x = -L (2 Ml + Mr) /
        // (Mr - Ml) (2, outside the span, for none); with settlements of one sign that the
        // bending part, at most L^2 / (24 EI) max(|2 Ml + Mr|, |Ml + 2 Mr|), cannot overcome,
        // none. NaN: left to the search.
        const double Ml = r.momentAt(span - 1);
        const double Mr = r.momentAt(span);
        const double Dl = r.settlementAt(span - 1);
        const double Dr = r.settlementAt(span);
        const double bending =
            L * L / (24.0 * EI) * std::max(std::fabs(2.0 * Ml + Mr), std::fabs(Ml + 2.0 * Mr));
        double root = std::numeric_limits<double>::quiet_NaN();
        if (Dl == 0.0 && Dr == 0.0) {
            root = Mr != Ml ? 2.0 * (-(2.0 * Ml + Mr) / (Mr - Ml)) - 1.0 : 2.0;
        } else if (Dl * Dr > 0.0 && std::min(std::fabs(Dl), std::fabs(Dr)) > 2.0 * bending) {
            root = 2.0;
        }
        out.wideDeflectionRoot[i] = root;
        out.ends[c * 3 + 0] = {atStart.momentRight, atEnd.momentLeft};
        out.ends[c * 3 + 1] = {atStart.shearRight, atEnd.shearLeft};
        out.ends[c * 3 + 2] = {atStart.deflection, atEnd.deflection};
    }
}

}  // namespace kelvo::engine
