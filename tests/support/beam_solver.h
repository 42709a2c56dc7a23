// An independent solver for a continuous beam, written for the tests: the stiffness method with
// Euler-Bernoulli beam elements, nothing shared with the three-moment code of the library.
//
// The beam is meshed with nodes at the supports and at every load point (forces, couples, the
// two ends of each linear load), so every element carries at most a linear distributed load.
// Cubic Hermite elements with consistent nodal loads give the exact nodal deflections and
// rotations of a prismatic Euler-Bernoulli beam; the moment, shear and deflection along a span
// are then integrated in closed form from the values at the span's left support and the loads
// of that span, so they are exact for these polynomial loads too.
//
// Signs are the library's: loads, forces and settlements positive downward, couples positive
// clockwise, moments positive when sagging, shear = dM/dx, rotations positive counterclockwise,
// reactions positive upward, deflections positive downward. A force or couple at x = 0 or x = L
// of span s belongs to span s (just inside it), as in the library's load cases; a support moment
// is the moment at the support point itself.
#pragma once

#include <random>
#include <vector>

namespace kelvo::testsupport {

struct Beam {
    std::vector<double> spanLength, stiffness;  // index 0..n-1 = spans 1..n
    std::vector<double> supportFlex;            // 0..n: settlement per unit reaction, 0 = rigid
    double endFlexLeft = 0, endFlexRight = 0;   // rotation per unit end moment, 0 = fixed
    int spans() const {
        return static_cast<int>(spanLength.size());
    }
};

enum class Kind { uniform = 1, point = 2, couple = 3, linear = 4, settlement = 5 };

struct Load {
    Kind kind;
    int span;  // 1..n, or the support 0..n for a settlement
    double value = 0, position = 0, endValue = 0, length = 0;
};

struct Solution {
    std::vector<double> supportMoment, supportReaction, settlement;  // 0..n, library signs
    std::vector<double> leftRotation, rightRotation;                 // 1..n (index 0 unused, 0)
    std::vector<double> leftShear, rightShear;  // 1..n: shear just right of the left support and
                                                // just left of the right support (index 0 unused)

    // Along span s (1..n) at x from its left support; side -1 just left, +1 just right of x.
    // A point load or couple at exactly x acts on the right side only. At x = 0 side -1 gives
    // the value at the support point (before any load of span s at x = 0).
    double moment(int s, double x, int side = +1) const;
    double shear(int s, double x, int side = +1) const;
    double deflection(int s, double x) const;  // positive downward

    // Internal: what the values along each span are integrated from.
    struct Piece {  // intensity start + slope * (x - from) over [from, to], downward
        long double from, to, start, slope;
    };
    struct Action {  // a downward force or a clockwise couple at a point of the span
        long double position, value;
    };
    struct SpanState {
        long double length = 0, stiffness = 0;
        long double v0 = 0, theta0 = 0;   // upward deflection and slope at the left support
        long double m0 = 0, v0Shear = 0;  // moment and shear at the left support point
        std::vector<Piece> pieces;
        std::vector<Action> forces, couples;
    };
    std::vector<SpanState> span;  // index 1..n

private:
    struct Values {
        long double moment, shear, up;
    };
    Values evaluate(int s, double x, int side) const;
};

// Solves the beam under all the loads at once (superposed).
Solution solve(const Beam& beam, const std::vector<Load>& loads);

// A beam of `spans` spans with lengths 1..10, stiffness 0.5..50, supports rigid or elastic at
// random (flexibilities of the order of a span's own flexibility), and each end fixed, elastic
// or nearly free (flexibility 1e6 times the end span's L/EI).
Beam randomBeam(std::mt19937_64& rng, int spans);

// A load of the given kind on a random span (or support) of the beam, of either sign; positions
// and loaded lengths lie inside the span.
Load randomLoad(std::mt19937_64& rng, const Beam& beam, Kind kind);

// The name of a kind of load, for test messages.
const char* kindName(Kind kind);

}  // namespace kelvo::testsupport
