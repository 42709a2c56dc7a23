// Span results: the sign tables, the section values of one run, and the span analysis.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

#include "analysis/analysis.h"
#include "common/status.h"
#include "loads/loads.h"
#include "threemoment/three_moment.h"

namespace kelvo {

// A sign table: 3 rows of 26 columns, element (k, c) at 26k + c. Row 0 takes negative variable
// contributions, row 1 permanent ones (and zero variable ones), row 2 positive variable ones.
constexpr std::size_t kSignColumns = 26;
constexpr std::size_t kSignTableSize = 3 * kSignColumns;
using SignTable = std::span<double, kSignTableSize>;

constexpr int kMaxIntervals = 12;

// CLASSE: adds value into row trunc(|value| (category - 1) / value + 1) at column, or row 1 for a
// value equal to zero or not a number, and returns the row. A row outside 0..2 (a category
// outside -1..3, an infinite value) or a column outside 0..25 writes nothing and returns -1.
int CLASSE(double category, double value, SignTable table, int column);

// The body of CLASSE, inline so that the span analysis, which classifies every value of every
// section, does not pay a call for each.
inline int classifyValue(double category, double value, SignTable table, int column) {
    if (column < 0 || column >= static_cast<int>(kSignColumns)) {
        return -1;
    }
    int row = 1;
    if (value != 0.0 && !std::isnan(value)) {
        if (std::isfinite(value) && (category == 1.0 || category == 2.0)) {
            // The two categories in use, without the division: for a finite value |v|/v is
            // exactly +1 or -1, so the rule below gives row 1 for category 1 and row 2 or 0 by
            // the sign for category 2.
            row = category == 1.0 ? 1 : (value > 0.0 ? 2 : 0);
        } else {
            // Category 1 and 2 give exact rows; other codes give trunc(category) for a positive
            // value and trunc(2 - category) for a negative one.
            const double chosen = std::fabs(value) * (category - 1) / value + 1;
            if (!(chosen > -1.0 && chosen < 3.0)) {
                return -1;
            }
            row = static_cast<int>(chosen);
        }
    }
    const auto index =
        static_cast<std::size_t>(row) * kSignColumns + static_cast<std::size_t>(column);
    table[index] = value + table[index];
    return row;
}

// The five values of one run at one section.
struct SectionValues {
    double momentLeft = 0.0;
    double momentRight = 0.0;
    double shearLeft = 0.0;
    double shearRight = 0.0;
    double deflection = 0.0;  // positive downward
};

// One run at one section of the analysed span (length L, stiffness EI, abscissa x from its left
// support). The row's own values apply when the run is on the analysed span; the support
// moments Ml, Mr and settlements Dl, Dr of the span's two supports apply to every run. R0 is the
// left-end shear of the analysed span from the load case alone.
struct SectionInput {
    double L;
    double x;
    double EI;
    bool onSpan;
    LoadRow row;
    double R0;
    double Ml;
    double Mr;
    double Dl;
    double Dr;
};

SectionValues sectionValues(const SectionInput& in);

// The factors of the support part of a section value that depend on the section alone: x/L,
// 1 - x/L, the sag factor (L - x) x / 6 / EI / L, 2L - x and L + x. The span analysis forms them
// once per section rather than once per run and section; they are the same expressions, so the
// section values are the same to the last bit.
struct SectionGeometry {
    double xOverL;
    double oneMinusXOverL;
    double sag;
    double twoLMinusX;
    double lPlusX;
};

SectionGeometry sectionGeometry(double L, double x, double EI);

// sectionValues with the geometry of in.x already formed (by sectionGeometry(in.L, in.x, in.EI)).
SectionValues sectionValues(const SectionInput& in, const SectionGeometry& geometry);

// The span and sections requested of the span analysis.
struct SpanRequest {
    int intervalCount;          // N in 0..12; 0 means one section at abscissa
    double analysedSpanLength;  // L used for the sections and the section values
    double abscissa;
    int analysedSpan;  // s in 1..n
};

// Abscissa of section i: i*L/N, except the last section, which lies exactly at L.
double sectionAbscissa(const SpanRequest& request, int section);

// Checks N and s (the loads are checked by checkLoads).
Status checkSpanRequest(int spanCount, const SpanRequest& request);

struct SpanTables {
    SignTable moment;      // columns 2i, 2i+1: just left and just right of section i
    SignTable shear;       // the same for the shear force
    SignTable deflection;  // column i
    SignTable reaction;    // column 0: support s-1; column 1: support s
};

void clearSpanTables(const SpanTables& tables);

// CALCULS_TRAVEES on checked input, with the caller's run arrays as working storage.
void CALCULS_TRAVEES(const AnalysisBeam& beam,
                     int loadCount,
                     const SpanRequest& request,
                     std::span<double> loads,
                     const RunArrays& run,
                     const SpanTables& tables,
                     HingeState& hinge);

}  // namespace kelvo
