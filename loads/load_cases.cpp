#include <cstddef>

#include "loads/loads.h"

namespace kelvo {
namespace {

std::size_t spanOf(LoadRow row) {
    return static_cast<std::size_t>(truncateToInt(row[loadSpan]));
}

double cube(double x) {
    return x * x * x;
}

double fourth(double x) {
    return x * x * x * x;
}

double fifth(double x) {
    return x * x * x * x * x;
}

// KA(alpha, beta) = integral from alpha to beta of (x - alpha) x (L - x)(2L - x) dx. Powers are
// taken of the bounds and then subtracted, and the six terms are summed in a fixed grouping.
double KA(double alpha, double beta, double L) {
    const double t1 = (cube(beta) - cube(alpha)) * L * alpha;
    const double t2 = 0.2 * (fifth(beta) - fifth(alpha));
    const double t3 = (cube(beta) - cube(alpha)) * (2 * L * L) / 3;
    const double t4 = -(fourth(beta) - fourth(alpha)) * (3 * L) / 4;
    const double t5 = -(beta * beta - alpha * alpha) * (L * L) * alpha;
    const double t6 = -(fourth(beta) - fourth(alpha)) * alpha / 4;
    return t1 + (t2 + (t3 + t4) + t5) + t6;
}

// KB(alpha, beta) = integral from alpha to beta of (x - alpha) x (L^2 - x^2) dx.
double KB(double alpha, double beta, double L) {
    const double u1 = (fourth(beta) - fourth(alpha)) * alpha / 4;
    const double u2 = (cube(beta) - cube(alpha)) * (L * L) / 3;
    const double u3 = -(beta * beta - alpha * alpha) * (L * L) * alpha / 2;
    const double u4 = -0.2 * (fifth(beta) - fifth(alpha));
    return u1 + (u2 + u3) + u4;
}

}  // namespace

void CALCUNI(LoadRow row, const SpanAccumulators& acc, const SpanData& span) {
    const std::size_t s = spanOf(row);
    const double L = span.spanLength[s];
    const double EI = span.spanStiffness[s];
    const double q = row[loadValue];
    acc.leftRotation[s] = acc.leftRotation[s] - cube(L) * q / 24 / EI;
    acc.rightRotation[s] = acc.rightRotation[s] + cube(L) * q / 24 / EI;
    acc.leftShear[s] = acc.leftShear[s] + q * L / 2;
    acc.rightShear[s] = acc.rightShear[s] - q * L / 2;
}

void CALCONC(LoadRow row, const SpanAccumulators& acc, const SpanData& span) {
    const std::size_t s = spanOf(row);
    const double L = span.spanLength[s];
    const double EI = span.spanStiffness[s];
    const double P = row[loadValue];
    const double a = row[loadPosition];
    acc.leftRotation[s] = acc.leftRotation[s] - P * a * (L - a) * (2 * L - a) / (6 * L * EI);
    acc.rightRotation[s] = acc.rightRotation[s] + (L * L - a * a) * P * a / (6 * L * EI);
    acc.rightShear[s] = acc.rightShear[s] - P * a / L;
    acc.leftShear[s] = acc.leftShear[s] + (L - a) * P / L;
}

void CALCOUP(LoadRow row, const SpanAccumulators& acc, const SpanData& span) {
    const std::size_t s = spanOf(row);
    const double L = span.spanLength[s];
    const double EI = span.spanStiffness[s];
    const double m = row[loadValue];
    const double a = row[loadPosition];
    const double v = L - a;
    acc.leftRotation[s] = acc.leftRotation[s] + (L * L - 3 * (v * v)) * m / (6 * L * EI);
    acc.rightRotation[s] = acc.rightRotation[s] + (L * L - 3 * (a * a)) * m / (6 * L * EI);
    // The shear of a simply supported span under a couple alone is -m/L along the whole span.
    acc.leftShear[s] = acc.leftShear[s] - m / L;
    acc.rightShear[s] = acc.rightShear[s] - m / L;
}

// The trapezoid is split into a triangle rising from 0 at a to p2 at a + c (steps 1 to 4) and
// one falling from p1 at a to 0 at a + c (steps 5 to 8). The falling one uses the same kernels
// with the abscissa measured from the right support, which swaps the ends and the sign.
void CALCLIN(LoadRow row, const SpanAccumulators& acc, const SpanData& span) {
    const double c = row[loadLength];
    if (c == 0.0) {
        return;
    }
    const std::size_t s = spanOf(row);
    const double L = span.spanLength[s];
    const double EI = span.spanStiffness[s];
    const double p1 = row[loadValue];
    const double a = row[loadPosition];
    const double p2 = row[loadEndValue];
    const double u = a + c;
    const double v = L - a;
    const double b = v - c;
    const double w2 = p2 / (6 * c * L * EI);
    const double w1 = p1 / (6 * c * L * EI);
    acc.leftRotation[s] = acc.leftRotation[s] - KA(a, u, L) * w2;
    acc.rightShear[s] = acc.rightShear[s] - (p2 * c / 2) * (2 * c / 3 + a) / L;
    acc.rightRotation[s] = acc.rightRotation[s] + KB(a, u, L) * w2;
    acc.leftShear[s] = acc.leftShear[s] + (p2 * c / 2) * ((L - a) - 2 * c / 3) / L;
    acc.leftRotation[s] = acc.leftRotation[s] - KB(b, v, L) * w1;
    acc.rightRotation[s] = acc.rightRotation[s] + KA(b, v, L) * w1;
    acc.rightShear[s] = acc.rightShear[s] - (p1 * c / 2) * (c / 3 + a) / L;
    acc.leftShear[s] = acc.leftShear[s] + (p1 * c / 2) * ((L - a) - c / 3) / L;
}

void CALCDENI(int n,
              LoadRow row,
              std::span<double> leftRotation,
              std::span<double> rightRotation,
              std::span<const double> spanLength,
              std::span<double> settlement) {
    const int j = truncateToInt(row[loadSpan]);
    const double d = row[loadValue];
    const auto J = static_cast<std::size_t>(j);
    settlement[J] = settlement[J] + d;
    // The end tests come first, so on a one-span beam support 0 turns span 1 one way and
    // support 1 the other.
    if (j == 0) {
        leftRotation[1] = leftRotation[1] + d / spanLength[1];
        rightRotation[1] = rightRotation[1] + d / spanLength[1];
    } else if (j == n) {
        leftRotation[J] = leftRotation[J] - d / spanLength[J];
        rightRotation[J] = rightRotation[J] - d / spanLength[J];
    } else {
        leftRotation[J] = leftRotation[J] - d / spanLength[J];
        rightRotation[J] = rightRotation[J] - d / spanLength[J];
        leftRotation[J + 1] = leftRotation[J + 1] + d / spanLength[J + 1];
        rightRotation[J + 1] = rightRotation[J + 1] + d / spanLength[J + 1];
    }
}

double AV(double x0, double x1, double x2, double x3) {
    const double inner = 2 * x2 * x1 - x1 * x1;
    return cube(x3) * (x0 * x0 + inner) / 3 + (-fifth(x3)) / 5 - inner * (x0 * x0) * x3;
}

double AP(double x0, double x1, double x2, double x3) {
    return x1 * x1 * x0 * x2 * x3 +
           (cube(x3) * (x1 * x1 + 2 * (x2 * x2) + 3 * x0 * x2) / 3 +
            (fifth(x3) / 5 - fourth(x3) * (3 * x2 + x0) / 4)) -
           x3 * x3 * (x1 * x1 * (x2 + x0) + 2 * x0 * (x2 * x2)) / 2;
}

void CALCROTA(int n,
              LoadRow row,
              const SpanAccumulators& acc,
              std::span<double> settlement,
              const SpanData& span) {
    switch (truncateToInt(row[loadKind])) {
        case kUniform:
            CALCUNI(row, acc, span);
            break;
        case kConcentrated:
            CALCONC(row, acc, span);
            break;
        case kCouple:
            CALCOUP(row, acc, span);
            break;
        case kLinear:
            CALCLIN(row, acc, span);
            break;
        case kSettlement:
            CALCDENI(n, row, acc.leftRotation, acc.rightRotation, span.spanLength, settlement);
            break;
        default:
            break;
    }
}

Status readSpanField(LoadRow row, int& span) {
    const double value = row[loadSpan];
    if (!fitsInt(value)) {
        return Status::loadSpanNotWhole;
    }
    span = truncateToInt(value);
    return span < 0 ? Status::loadSpanNegative : Status::ok;
}

Status checkDispatch(int n, LoadRow row, int& kind) {
    if (!fitsInt(row[loadKind])) {
        return Status::loadKindNotWhole;
    }
    kind = truncateToInt(row[loadKind]);
    if (kind < kUniform || kind > kSettlement) {
        return Status::ok;
    }
    if (n < 1 || n > kMaxMatrixSpans) {
        return Status::spanCountMatrixRange;
    }
    if (!fitsInt(row[loadSpan])) {
        return Status::loadSpanNotWhole;
    }
    const int s = truncateToInt(row[loadSpan]);
    if (kind == kSettlement) {
        return (s >= 0 && s <= n) ? Status::ok : Status::loadSupportRange;
    }
    return (s >= 1 && s <= n) ? Status::ok : Status::loadSpanRange;
}

}  // namespace kelvo
