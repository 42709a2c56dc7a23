#include <array>

#include "analysis/superposition.h"
#include "spans/spans.h"

namespace kelvo {
namespace {

constexpr std::size_t kSectionSlots = kMaxIntervals + 1;

std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

// Evaluates every run at the sections of the analysed span and classifies each closing run into
// the four sign tables by the category of its closing load.
class SpanStep {
public:
    SpanStep(const AnalysisBeam& beam, const SpanRequest& request, const SpanTables& tables)
        : request_(request),
          tables_(tables),
          s_(request.analysedSpan),
          sectionCount_(request.intervalCount + 1),
          EI_(beam.spanStiffness[idx(request.analysedSpan)]) {
        for (int i = 0; i < sectionCount_; ++i) {
            abscissa_[idx(i)] = sectionAbscissa(request, i);
            geometry_[idx(i)] = sectionGeometry(request.analysedSpanLength, abscissa_[idx(i)], EI_);
        }
    }

    void afterDispatch(const RunArrays& run) {
        // The load case alone: the left-end shear of the analysed span before FORM.
        R0_ = run.leftShear[idx(s_)];
    }

    void evaluate(int span, LoadRow row, const RunArrays& run) {
        // One input for the whole run; only the abscissa changes from section to section.
        SectionInput in{request_.analysedSpanLength,
                        0.0,
                        EI_,
                        span == s_,
                        row,
                        R0_,
                        run.supportMoment[idx(s_ - 1)],
                        run.supportMoment[idx(s_)],
                        run.settlement[idx(s_ - 1)],
                        run.settlement[idx(s_)]};
        for (int i = 0; i < sectionCount_; ++i) {
            in.x = abscissa_[idx(i)];
            values_[idx(i)] = sectionValues(in, geometry_[idx(i)]);
        }
    }

    void open(const RunArrays& /*run*/) {
        for (int i = 0; i < sectionCount_; ++i) {
            SectionValues& sum = sums_[idx(i)];
            const SectionValues& v = values_[idx(i)];
            sum.momentLeft += v.momentLeft;
            sum.momentRight += v.momentRight;
            sum.shearLeft += v.shearLeft;
            sum.shearRight += v.shearRight;
            sum.deflection += v.deflection;
        }
    }

    void close(LoadRow row, const RunArrays& run) {
        // The category goes to the classification as the double it is. A value that it would
        // send outside the table enters none, as loads of other categories do.
        const double category = row[loadCategory];
        for (int i = 0; i < sectionCount_; ++i) {
            SectionValues& sum = sums_[idx(i)];
            SectionValues v = values_[idx(i)];
            v.momentLeft = v.momentLeft + sum.momentLeft;
            v.momentRight = v.momentRight + sum.momentRight;
            v.shearLeft = v.shearLeft + sum.shearLeft;
            v.shearRight = v.shearRight + sum.shearRight;
            v.deflection = v.deflection + sum.deflection;
            sum = SectionValues{};
            classifyValue(category, v.momentLeft, tables_.moment, 2 * i);
            classifyValue(category, v.momentRight, tables_.moment, 2 * i + 1);
            classifyValue(category, v.shearLeft, tables_.shear, 2 * i);
            classifyValue(category, v.shearRight, tables_.shear, 2 * i + 1);
            classifyValue(category, v.deflection, tables_.deflection, i);
        }
        classifyValue(category, run.supportReaction[idx(s_)], tables_.reaction, 1);
        classifyValue(category, run.supportReaction[idx(s_ - 1)], tables_.reaction, 0);
    }

private:
    const SpanRequest& request_;
    const SpanTables& tables_;
    int s_;
    int sectionCount_;
    double EI_;
    double R0_ = 0.0;
    std::array<double, kSectionSlots> abscissa_{};
    std::array<SectionGeometry, kSectionSlots> geometry_{};
    std::array<SectionValues, kSectionSlots> values_{};
    std::array<SectionValues, kSectionSlots> sums_{};
};

void addAt(SignTable table, std::size_t row, std::size_t column, double value) {
    const std::size_t index = row * kSignColumns + column;
    table[index] = table[index] + value;
}

// The corrections dMl, dMr of the span's two support moments spread along the span: a straight
// line of moment, its slope as shear, and the deflection of the span under the two end moments
// plus the chord of the support flexibilities under the shear dV. Always permanent: row 1.
void correctSpan(const AnalysisBeam& beam,
                 const SpanRequest& request,
                 const SpanTables& tables,
                 const HingeState& hinge,
                 const MomentTotals& totals) {
    const int s = request.analysedSpan;
    const double dMl = momentCorrection(hinge, s - 1, totals.permanentMoment[idx(s - 1)],
                                        totals.minimumMoment[idx(s - 1)]);
    const double dMr =
        momentCorrection(hinge, s, totals.permanentMoment[idx(s)], totals.minimumMoment[idx(s)]);
    const double L = request.analysedSpanLength;
    const double EI = beam.spanStiffness[idx(s)];
    const double kLeft = beam.supportFlex[idx(s - 1)];
    const double kRight = beam.supportFlex[idx(s)];
    for (int i = 0; i <= request.intervalCount; ++i) {
        const double x = sectionAbscissa(request, i);
        const double dM = (x / L) * dMr + (1 - x / L) * dMl;
        const double dV = (dMr - dMl) / L;
        const double dy = ((dV * kRight) * x) / L + (dV * kLeft) * (1 - x / L) +
                          ((L - x) * x / 6 / EI / L) * ((2 * L - x) * dMl + (L + x) * dMr);
        const auto column = idx(i);
        addAt(tables.deflection, 1, column, dy);
        addAt(tables.moment, 1, 2 * column, dM);
        addAt(tables.moment, 1, 2 * column + 1, dM);
        addAt(tables.shear, 1, 2 * column, dV);
        addAt(tables.shear, 1, 2 * column + 1, dV);
    }
}

}  // namespace

double sectionAbscissa(const SpanRequest& request, int section) {
    if (request.intervalCount == 0) {
        return request.abscissa;
    }
    if (section == request.intervalCount) {
        // i*L/N can round to just above L for i = N; the last section is the right support.
        return request.analysedSpanLength;
    }
    return section * request.analysedSpanLength / request.intervalCount;
}

Status checkSpanRequest(int spanCount, const SpanRequest& request) {
    if (request.intervalCount < 0 || request.intervalCount > kMaxIntervals) {
        return Status::intervalCountRange;
    }
    if (request.analysedSpan < 1 || request.analysedSpan > spanCount) {
        return Status::analysedSpanRange;
    }
    return Status::ok;
}

void clearSpanTables(const SpanTables& tables) {
    for (std::size_t e = 0; e < kSignTableSize; ++e) {
        tables.moment[e] = 0.0;
        tables.shear[e] = 0.0;
        tables.deflection[e] = 0.0;
        tables.reaction[e] = 0.0;
    }
}

void CALCULS_TRAVEES(const AnalysisBeam& beam,
                     int loadCount,
                     const SpanRequest& request,
                     std::span<double> loads,
                     const RunArrays& run,
                     const SpanTables& tables,
                     HingeState& hinge) {
    adjustHingeEnds(hinge, beam.supportFlex, beam.spanCount);
    clearSpanTables(tables);
    MomentTotals totals;
    SpanStep step(beam, request, tables);
    superpose(beam, loadCount, loads, run, totals, step);
    if (hinge.mode != 0) {
        correctSpan(beam, request, tables, hinge, totals);
    }
}

}  // namespace kelvo
