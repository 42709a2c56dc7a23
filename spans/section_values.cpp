#include <cmath>

#include "spans/spans.h"

namespace kelvo {
namespace {

// A section within this distance of a force or a couple is taken to lie on it: the jump of the
// shear (or of the moment) then shows between its left and right values.
constexpr double kOnLoadTolerance = 0.0001;

void uniformLoad(const SectionInput& in, SectionValues& v) {
    const double L = in.L;
    const double x = in.x;
    const double q = in.row[loadValue];
    v.momentLeft = q * x * (L - x) / 2;
    v.momentRight = v.momentLeft;
    v.shearLeft = in.R0 - q * x;
    v.shearRight = v.shearLeft;
    v.deflection = (L * L * L * x + (x * x * x * x - x * x * x * (2 * L))) * (q / 24 / in.EI);
}

void concentratedLoad(const SectionInput& in, SectionValues& v) {
    const double L = in.L;
    const double x = in.x;
    const double EI = in.EI;
    const double P = in.row[loadValue];
    const double a = in.row[loadPosition];
    if (x <= a) {
        v.momentLeft = P * x * (L - a) / L;
        v.deflection = ((L - a) * P * x / 6 / EI / L) * ((2 * L - a) * a - x * x);
    } else {
        v.momentLeft = P * a * (L - x) / L;
        v.deflection = ((L - x) * P * a / 6 / EI / L) * ((2 * L - x) * x - a * a);
    }
    v.momentRight = v.momentLeft;
    if (std::fabs(x - a) < kOnLoadTolerance) {
        v.shearLeft = in.R0;
        v.shearRight = in.R0 - P;
    } else if (x < a) {
        v.shearLeft = in.R0;
        v.shearRight = in.R0;
    } else {
        v.shearLeft = in.R0 - P;
        v.shearRight = v.shearLeft;
    }
}

void coupleLoad(const SectionInput& in, SectionValues& v) {
    const double L = in.L;
    const double x = in.x;
    const double EI = in.EI;
    const double m = in.row[loadValue];
    const double a = in.row[loadPosition];
    const double leftOfCouple = (m * x / 6 / EI / L) * (3 * ((L - a) * (L - a)) + (x * x - L * L));
    if (std::fabs(x - a) < kOnLoadTolerance) {
        v.momentRight = (L - x) * m / L;
        v.momentLeft = v.momentRight - m;
        v.deflection = leftOfCouple;
    } else if (x <= a) {
        v.momentLeft = (-m) * x / L;
        v.momentRight = v.momentLeft;
        v.deflection = leftOfCouple;
    } else {
        v.momentLeft = (L - x) * m / L;
        v.momentRight = v.momentLeft;
        v.deflection =
            (((x * x * x - x * x * (3 * L)) + (L * L + L * L + 3 * a * a) * x) - a * a * (3 * L)) *
            (m / 6 / EI / L);
    }
    v.shearLeft = in.R0;
    v.shearRight = in.R0;
}

// Trapezoid from p1 at a to p2 at a + c on a simply supported span: RA and RB are the shears
// left and right of the load, Z is EI times the deflection counted upward, C1 its slope constant.
void linearLoad(const SectionInput& in, SectionValues& v) {
    const double L = in.L;
    const double x = in.x;
    const double p1 = in.row[loadValue];
    const double a = in.row[loadPosition];
    const double p2 = in.row[loadEndValue];
    const double c = in.row[loadLength];
    const double b = (L - a) - c;
    const double RA = (c / 6 / L) * ((2 * c + 3 * b) * p1 + (3 * b + c) * p2);
    const double W = (p1 + p2) * c / 2;
    const double RB = RA - W;
    const double C1 = (c * c * c / 120 / L) * ((4 * c + 15 * b) * p1 + (5 * b + c) * p2) +
                      b * b * b * RB / 3 / L - (a + c) * (a + c) * (RA / 6 / L) * (2 * b + L);
    double V = 0.0;
    double M = 0.0;
    double Z = 0.0;
    if (x <= a) {
        V = RA;
        M = RA * x;
        Z = RA * (x * x * x) / 6 + C1 * x;
    } else if (x <= a + c) {
        const double t = x - a;
        V = -p1 * t - (p2 - p1) * (t * t) / 2 / c + RA;
        M = -p1 * (t * t) / 2 - (p2 - p1) * (t * t * t) / 6 / c + RA * x;
        Z = -p1 * (t * t * t * t) / 24 - (p2 - p1) * (t * t * t * t * t) / 120 / c +
            RA * (x * x * x) / 6 + C1 * x;
    } else if (x <= L) {
        const double E = -(3 * p1 + p2) * (c * c * c) / 24 + (a + c) * (a + c) * RA / 2 + C1;
        const double xl = x - L;
        V = RB;
        M = xl * RB;
        Z = xl * xl * xl * RB / 6 + (E - RB * (b * b) / 2) * xl;
    }
    v.momentLeft = M;
    v.momentRight = M;
    v.shearLeft = V;
    v.shearRight = V;
    v.deflection = -Z / in.EI;
}

}  // namespace

SectionGeometry sectionGeometry(double L, double x, double EI) {
    return {x / L, 1 - x / L, (L - x) * x / 6 / EI / L, 2 * L - x, L + x};
}

SectionValues sectionValues(const SectionInput& in) {
    return sectionValues(in, sectionGeometry(in.L, in.x, in.EI));
}

SectionValues sectionValues(const SectionInput& in, const SectionGeometry& g) {
    SectionValues v;
    if (in.onSpan) {
        const double kind = in.row[loadKind];
        if (kind == 1.0) {
            uniformLoad(in, v);
        } else if (kind == 2.0) {
            concentratedLoad(in, v);
        } else if (kind == 3.0) {
            coupleLoad(in, v);
        } else if (kind == 4.0) {
            linearLoad(in, v);
        }
    }
    // Every run: the straight line between the support moments, its slope as shear, and the
    // deflection of the chord between the settlements plus the sag under the end moments.
    const double L = in.L;
    const double x = in.x;
    v.momentLeft = (g.xOverL * in.Mr + v.momentLeft) + g.oneMinusXOverL * in.Ml;
    v.momentRight = (g.xOverL * in.Mr + v.momentRight) + g.oneMinusXOverL * in.Ml;
    v.shearLeft = (in.Mr - in.Ml) / L + v.shearLeft;
    v.shearRight = (in.Mr - in.Ml) / L + v.shearRight;
    v.deflection = ((x * in.Dr / L + v.deflection) + g.oneMinusXOverL * in.Dl) +
                   g.sag * (g.twoLMinusX * in.Ml + g.lPlusX * in.Mr);
    return v;
}

}  // namespace kelvo
