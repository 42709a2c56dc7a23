// Span load cases: the loads table, the closed-form end rotations and end shears of a simply
// supported span under each kind of load, and the dispatch of one row by its kind.
//
// A row of the loads table is nine doubles; whole numbers (kind, span, category, next row) are
// carried in doubles and truncated toward zero where a whole number is needed. Only values that
// fit a 32-bit integer may be truncated (anything else is undefined in C++), so every path that
// truncates checks with fitsInt first.
#pragma once

#include <cstddef>
#include <span>

#include "common/status.h"

namespace kelvo {

constexpr std::size_t kRowSize = 9;
enum LoadField : std::size_t {
    loadTag = 0,
    loadKind = 1,
    loadSpan = 2,
    loadValue = 3,
    loadPosition = 4,
    loadEndValue = 5,
    loadLength = 6,
    loadCategory = 7,
    loadNext = 8,
};

enum LoadKindCode : int {
    kUniform = 1,
    kConcentrated = 2,
    kCouple = 3,
    kLinear = 4,
    kSettlement = 5,
};

using LoadRow = std::span<const double, kRowSize>;

// True for a number whose truncation toward zero is a 32-bit integer (false for NaN and
// infinities).
constexpr bool fitsInt(double value) {
    return value > -2147483649.0 && value < 2147483648.0;
}

inline int truncateToInt(double value) {
    return static_cast<int>(value);
}

// The four per-span accumulators that the load cases add into (span arrays, index 1..n).
struct SpanAccumulators {
    std::span<double> leftRotation;
    std::span<double> rightRotation;
    std::span<double> leftShear;
    std::span<double> rightShear;
};

// Span data the load cases read (span arrays).
struct SpanData {
    std::span<const double> spanLength;
    std::span<const double> spanStiffness;
};

// Each case adds its load's contribution on span trunc(row[loadSpan]), which the caller has
// checked to be a span of the arrays. They only add: zeroing is the caller's step.
void CALCUNI(LoadRow row, const SpanAccumulators& acc, const SpanData& span);
void CALCONC(LoadRow row, const SpanAccumulators& acc, const SpanData& span);
void CALCOUP(LoadRow row, const SpanAccumulators& acc, const SpanData& span);
// A loaded length of 0 carries nothing and adds nothing.
void CALCLIN(LoadRow row, const SpanAccumulators& acc, const SpanData& span);
// Settlement of support trunc(row[loadSpan]) in 0..n: adds it to settlement and the rigid
// rotation of the spans beside it to their end rotations.
void CALCDENI(int spanCount,
              LoadRow row,
              std::span<double> leftRotation,
              std::span<double> rightRotation,
              std::span<const double> spanLength,
              std::span<double> settlement);

double AV(double x0, double x1, double x2, double x3);
double AP(double x0, double x1, double x2, double x3);

// CALCROTA: sends the row to the case of its kind; kinds outside 1..5 add nothing. The row must
// have passed checkDispatch for the same spanCount.
void CALCROTA(int spanCount,
              LoadRow row,
              const SpanAccumulators& acc,
              std::span<double> settlement,
              const SpanData& span);

// The whole number of a row field that the load cases truncate, checked: loadSpanNotWhole for a
// value that is not a number or does not fit an integer, loadSpanNegative below 0.
Status readSpanField(LoadRow row, int& span);

// Checks a row for CALCROTA on a beam of spanCount spans: the kind must fit an integer; for
// kinds 1..4 the span must lie in 1..n, for kind 5 the support in 0..n. `kind` receives the
// truncated kind.
Status checkDispatch(int spanCount, LoadRow row, int& kind);

}  // namespace kelvo
