#include "flop_count.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "analysis/superposition.h"
#include "loads/loads.h"
#include "spans/spans.h"

namespace kelvo::bench {
namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// ---- Costs of the pieces, read off their formulas --------------------------------------------

// FORM on n spans (order m = n+1): the simply supported reactions twice (n-1 each), the
// right-hand side (6 at each end, 13 per interior support), the product by the inverse (m*m
// multiplies and adds), 8 per span for the shears, 14 per span for the slopes (4 of them the
// chord turn) and 2 per support for the settlements.
double formFlops(int n) {
    const double m = n + 1;
    return 2.0 * (n - 1) + 12.0 + 13.0 * (n - 1) + 2.0 * m * m + 22.0 * n + 2.0 * m;
}

// The load case of a row on an n-span beam, as the dispatch chooses it.
double loadCaseFlops(int n, LoadRow row) {
    switch (truncateToInt(row[loadKind])) {
        case kUniform:
            return 18.0;  // two rotations of 6 (L^3 q / 24 / EI) and two shears of 3
        case kConcentrated:
            return 26.0;  // rotations 10 and 9, shears 3 and 4
        case kCouple:
            return 23.0;  // L - a, two rotations of 9, two shears of 2
        case kLinear:
            // Setup 11, two KA kernels of 56 and two KB of 37, 8 to apply them, shears 32; a
            // loaded length of zero returns at once.
            return row[loadLength] == 0.0 ? 0.0 : 11.0 + 2 * 56.0 + 2 * 37.0 + 8.0 + 32.0;
        case kSettlement: {
            const int j = truncateToInt(row[loadSpan]);
            return (j == 0 || j == n) ? 5.0 : 9.0;  // the settlement, then 2 or 4 rotations
        }
        default:
            return 0.0;
    }
}

// One section value of a run: the load's own part on the analysed span (by kind and by the
// region of the abscissa), then the 24 flops of the support moments and settlements (the 10 of
// the section's own factors x/L, 1 - x/L, the sag factor, 2L - x and L + x are formed once per
// section and call, see spanFlops).
double sectionFlops(const SectionInput& in) {
    double flops = 24.0;
    if (!in.onSpan) {
        return flops;
    }
    const double kind = in.row[loadKind];
    const double x = in.x;
    const double a = in.row[loadPosition];
    if (kind == 1.0) {
        flops += 21.0;  // moment 4, shear 2, deflection 15
    } else if (kind == 2.0) {
        // Moment 4 and deflection 12 on either side, |x - a| 1, and R0 - P right of the force.
        flops += 17.0 + (std::fabs(x - a) < 0.0001 || x >= a ? 1.0 : 0.0);
    } else if (kind == 3.0) {
        // Left of the couple (or on it): the deflection 12, |x - a| 1, the moments 2 (4 on it);
        // right of it: |x - a| 1, the moment 3, the deflection 22.
        if (std::fabs(x - a) < 0.0001) {
            flops += 17.0;
        } else if (x <= a) {
            flops += 15.0;
        } else {
            flops += 26.0;
        }
    } else if (kind == 4.0) {
        // Reactions and slope constant 46, the region (7 left of the load, 43 under it, 26
        // right of it, 1 beyond the span), and -Z/EI.
        const double c = in.row[loadLength];
        double region = 1.0;
        if (x <= a) {
            region = 7.0;
        } else if (x <= a + c) {
            region = 43.0;
        } else if (x <= in.L) {
            region = 26.0;
        }
        flops += 46.0 + region + 1.0;
    }
    return flops;
}

// CLASSE: the addition into the table, and for a category other than 1 and 2 (or a value that
// is not finite) the row from the sign, 4 more; categories 1 and 2 choose their row by
// comparisons alone, and a zero value goes to row 1.
double classifyFlops(double category, double value) {
    if (value == 0.0 || std::isnan(value) ||
        (std::isfinite(value) && (category == 1.0 || category == 2.0))) {
        return 1.0;
    }
    return 5.0;
}

// momentCorrection of one support.
double correctionFlops(int mode, double c, double minimumMoment) {
    if (mode == -1) {
        return 2.0;  // (c - 1) P
    }
    if (mode == -2 && minimumMoment < c) {
        return 3.0;  // c - Mmin, P/3, and the cap when it applies (counted always)
    }
    return 0.0;
}

// ---- The counting pass -----------------------------------------------------------------------

// The arrays the analyses read, built by CONSTRUIT_MATRICE, and the beam view over them.
struct CountedBeam {
    HostBeam host;
    Matrix matrix;
    HingeState hinge;
    AnalysisBeam view;

    explicit CountedBeam(const HostBeam& beam) : host(beam) {
        buildMatrix(host, matrix);
        const auto size = at(host.spanCount + 1);
        view = {host.spanCount,
                std::span<const double>(matrix.threeMomentMatrix).first(size * size),
                std::span<const double>(matrix.flexLeft).first(size),
                std::span<const double>(matrix.flexCross).first(size),
                std::span<const double>(matrix.flexRight).first(size),
                std::span<const double>(matrix.spanStiffness).first(size),
                std::span<const double>(host.spanLength).first(size),
                std::span<const double>(host.supportFlex).first(size)};
        hinge.mode = host.hingeMode;
        for (std::size_t i = 0; i < hinge.coefficients.size(); ++i) {
            hinge.coefficients[i] = host.hingeCoefficients[i];
        }
        adjustHingeEnds(hinge, view.supportFlex, host.spanCount);
    }

    std::span<double> loads() {
        return std::span<double>(host.loads).first(at(host.loadCount + 1) * kRowSize);
    }
};

// The loop's own work on a run: the group sums (6 per support, taken or gathered) and, for a
// closing run, the moment totals.
double loopFlops(int n, LoadRow row, const RunArrays& run, bool closing) {
    double flops = 6.0 * (n + 1);
    if (closing) {
        for (int i = 0; i <= n; ++i) {
            flops += row[loadCategory] == 1.0 ? 2.0 : (run.supportMoment[at(i)] < 0.0 ? 1.0 : 0.0);
        }
    }
    return flops;
}

class SupportCounter {
public:
    SupportCounter(int n, int combination) : n_(n), combination_(combination) {}

    void afterDispatch(const RunArrays& /*run*/) {}
    void evaluate(int /*span*/, LoadRow row, const RunArrays& /*run*/) {
        flops += loadCaseFlops(n_, row) + formFlops(n_);
    }
    void open(const RunArrays& run) {
        flops += 6.0 * (n_ + 1);
        (void)run;
    }
    void close(LoadRow row, const RunArrays& run) {
        flops += loopFlops(n_, row, run, true);
        const double category = row[loadCategory];
        const int k = category >= 1.0 && category < 3.0 ? truncateToInt(category) : 0;
        for (int i = 0; i <= n_; ++i) {
            const auto e = at(i);
            flops += taken(k, run.supportReaction[e]) ? 1.0 : 0.0;
            flops += taken(k, run.supportMoment[e]) ? 2.0 : 0.0;
            flops += taken(k, run.leftRotation[e]) ? 1.0 : 0.0;
            flops += taken(k, run.rightRotation[e]) ? 1.0 : 0.0;
            flops += taken(k, run.settlement[e]) ? 1.0 : 0.0;
        }
    }

    double flops = 0.0;

private:
    [[nodiscard]] bool taken(int k, double v) const {
        if (k == 1) {
            return combination_ >= 0 && combination_ <= 2;
        }
        if (k == 2) {
            return ((combination_ == 0 || combination_ == -1) && v < 0.0) ||
                   ((combination_ == 2 || combination_ == 3) && v > 0.0);
        }
        return false;
    }

    int n_;
    int combination_;
};

class SpanCounter {
public:
    SpanCounter(const CountedBeam& beam, int span, int intervals)
        : n_(beam.host.spanCount),
          s_(span),
          request_{intervals, beam.host.spanLength[at(span)], 0.0, span},
          EI_(beam.matrix.spanStiffness[at(span)]) {}

    void afterDispatch(const RunArrays& run) {
        R0_ = run.leftShear[at(s_)];
    }
    void evaluate(int k, LoadRow row, const RunArrays& run) {
        flops += loadCaseFlops(n_, row) + formFlops(n_);
        for (int i = 0; i <= request_.intervalCount; ++i) {
            const SectionInput in{request_.analysedSpanLength,
                                  sectionAbscissa(request_, i),
                                  EI_,
                                  k == s_,
                                  row,
                                  R0_,
                                  run.supportMoment[at(s_ - 1)],
                                  run.supportMoment[at(s_)],
                                  run.settlement[at(s_ - 1)],
                                  run.settlement[at(s_)]};
            flops += sectionFlops(in);
            values_[at(i)] = sectionValues(in);
        }
    }
    void open(const RunArrays& /*run*/) {
        flops += 6.0 * (n_ + 1);
        for (int i = 0; i <= request_.intervalCount; ++i) {
            flops += 5.0;
            add(sums_[at(i)], values_[at(i)]);
        }
    }
    void close(LoadRow row, const RunArrays& run) {
        flops += loopFlops(n_, row, run, true);
        const double category = row[loadCategory];
        for (int i = 0; i <= request_.intervalCount; ++i) {
            SectionValues v = values_[at(i)];
            add(v, sums_[at(i)]);
            sums_[at(i)] = SectionValues{};
            flops += 5.0 + classifyFlops(category, v.momentLeft) +
                     classifyFlops(category, v.momentRight) + classifyFlops(category, v.shearLeft) +
                     classifyFlops(category, v.shearRight) + classifyFlops(category, v.deflection);
        }
        flops += classifyFlops(category, run.supportReaction[at(s_)]) +
                 classifyFlops(category, run.supportReaction[at(s_ - 1)]);
    }

    double flops = 0.0;

private:
    static void add(SectionValues& sum, const SectionValues& v) {
        sum.momentLeft += v.momentLeft;
        sum.momentRight += v.momentRight;
        sum.shearLeft += v.shearLeft;
        sum.shearRight += v.shearRight;
        sum.deflection += v.deflection;
    }

    int n_;
    int s_;
    SpanRequest request_;
    double EI_;
    double R0_ = 0.0;
    std::array<SectionValues, kMaxIntervals + 1> values_{};
    std::array<SectionValues, kMaxIntervals + 1> sums_{};
};

// Abscissae i*L/N of sections 0..N-1 (the last one is L itself).
double abscissaFlops(int intervals) {
    return 2.0 * intervals;
}

}  // namespace

double matrixFlops(int n) {
    const double m = n + 1;
    // Stiffness and flexibilities: 4 per span.
    double flops = 4.0 * n;
    // Band entries: 15 per interior diagonal entry with its two-apart neighbour, 5 for each end
    // of the diagonal, 12 per interior off-diagonal pair and 9 for each end one (4 for n = 1).
    flops += 15.0 * (n - 1) + 10.0 + (n >= 2 ? 12.0 * (n - 2) + 18.0 : 4.0);
    // Gauss-Jordan: per step the pivot product, m divisions of the pivot row, and one multiply
    // and one subtraction per element of the m-1 other rows.
    flops += m * (1.0 + m + 2.0 * m * (m - 1));
    return flops;
}

double supportFlops(const HostBeam& beam, int combination) {
    CountedBeam counted(beam);
    const int n = beam.spanCount;
    RunStorage storage;
    MomentTotals totals;
    SupportCounter counter(n, combination);
    superpose(counted.view, beam.loadCount, counted.loads(), storage.view(n), totals, counter);
    double flops = counter.flops;
    if (counted.hinge.mode != 0) {
        // Per span: both corrections, the shear 2, the reactions 2, L^2 1 and the four rotation
        // terms 7, 5, 5 and 7; then one addition per support moment.
        for (int i = 1; i <= n; ++i) {
            for (const int j : {i - 1, i}) {
                flops += correctionFlops(counted.hinge.mode, counted.hinge.coefficients[at(j)],
                                         totals.minimumMoment[at(j)]);
            }
            flops += 29.0;
        }
        flops += n + 1;
    }
    return flops;
}

double spanFlops(const HostBeam& beam, int span, int intervals) {
    CountedBeam counted(beam);
    const int n = beam.spanCount;
    RunStorage storage;
    MomentTotals totals;
    SpanCounter counter(counted, span, intervals);
    superpose(counted.view, beam.loadCount, counted.loads(), storage.view(n), totals, counter);
    double flops = counter.flops + abscissaFlops(intervals) + 10.0 * (intervals + 1);
    if (counted.hinge.mode != 0) {
        for (const int j : {span - 1, span}) {
            flops += correctionFlops(counted.hinge.mode, counted.hinge.coefficients[at(j)],
                                     totals.minimumMoment[at(j)]);
        }
        // Per section: the moment 6, the shear 2, the deflection 21 and five additions into the
        // tables, with the abscissae again.
        flops += 34.0 * (intervals + 1) + abscissaFlops(intervals);
    }
    return flops;
}

double completeFlops(const HostBeam& beam) {
    double flops = matrixFlops(beam.spanCount);
    for (int code = 0; code <= 2; ++code) {
        flops += supportFlops(beam, code);
    }
    for (int s = 1; s <= beam.spanCount; ++s) {
        flops += spanFlops(beam, s, kIntervals);
    }
    return flops;
}

}  // namespace kelvo::bench
