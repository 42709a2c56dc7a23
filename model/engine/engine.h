// The model's engine: a continuous beam of any number of spans, solved as the banded system its
// three-moment equations are, and the superposition of any number of loads into envelopes.
//
// Numbering: spans 1..n, supports 0..n, span s between supports s-1 and s, abscissae measured
// from the left support of their span. Signs: loads, forces and settlements positive downward,
// couples clockwise, moments sagging, shear dM/dx, rotations counterclockwise, reactions upward,
// deflections downward.
//
// The three-moment matrix T (order n+1, bandwidth two: the entries two apart come from elastic
// supports) is scaled symmetrically by powers of two, S = D T D with unit-order diagonal, and
// factored once, by band LU with partial pivoting (order n+1, no dense inverse). A load's
// response is one banded solve; a load far from a part of the beam has there an effect that
// decays geometrically with the number of spans in between, and the superposition solves each
// variable load in a window of the beam around it, as wide as keeps the error below rounding
// (see superpose()).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/engine/polynomial.h"

namespace kelvo::engine {

// A beam or a request the engine refuses: the field (as the model names it) and the rule.
class Refusal : public std::invalid_argument {
public:
    Refusal(std::string item, std::string rule);
    [[nodiscard]] const std::string& item() const noexcept {
        return item_;
    }
    [[nodiscard]] const std::string& rule() const noexcept {
        return rule_;
    }

private:
    std::string item_;
    std::string rule_;
};

// Rotational end flexibility from which an end is exactly pinned: its moment is 0.
inline constexpr double kPinnedFlexibility = 1e12;
// Condition number (1-norm, of the scaled system) beyond which a beam is refused: its solution
// would keep fewer than about four significant digits.
inline constexpr double kConditionLimit = 1e12;

// The beam: spans 1..n at index 0..n-1 (length, bending stiffness EI), the vertical flexibility
// of each support 0..n (empty: all rigid) and the rotational flexibilities of the two ends.
struct BeamInput {
    std::vector<double> length;
    std::vector<double> stiffness;
    std::vector<double> supportFlex;
    double endLeft = 0.0;
    double endRight = 0.0;
};

enum class Kind : int { uniform = 1, point = 2, couple = 3, linear = 4, settlement = 5 };

// One load on one span: kinds uniform..linear on span 1..n, a settlement of support 0..n (in
// `span`). value: intensity, force, couple, start intensity or settlement; position: abscissa of
// a force or couple, start of a linear load; endValue, length: end intensity and loaded length of
// a linear load.
struct Action {
    Kind kind = Kind::uniform;
    int span = 1;
    double value = 0.0;
    double position = 0.0;
    double endValue = 0.0;
    double length = 0.0;
};

// The five values at a point of a span: moment and shear just left and just right of it (they
// differ at a force or couple placed there), and the deflection.
struct PointValues {
    double momentLeft = 0.0;
    double momentRight = 0.0;
    double shearLeft = 0.0;
    double shearRight = 0.0;
    double deflection = 0.0;
};

// A load's own values on its span, taken as simply supported (a settlement has none).
struct SpanPart {
    int span = 0;
    double leftRotation = 0.0;
    double rightRotation = 0.0;
    double leftShear = 0.0;
    double rightShear = 0.0;
    std::array<double, 9> row{};  // the load as a row of the loads table
};

// The response of the beam to one or several actions together. Support values are held for
// supports first..last and rotations for spans first+1..last; everything outside is zero, and
// there the true values are below errorBound times the support's scale (zero for a response of
// the whole beam).
struct Response {
    int first = 0;
    int last = -1;
    std::vector<double> moment;         // supports first..last
    std::vector<double> reaction;       // supports first..last
    std::vector<double> settlement;     // imposed plus elastic, supports first..last
    std::vector<double> leftRotation;   // spans first+1..last
    std::vector<double> rightRotation;  // spans first+1..last
    std::vector<SpanPart> parts;        // the actions' own values on their spans
    double errorBound = 0.0;

    [[nodiscard]] double momentAt(int support) const {
        return support >= first && support <= last ? moment[index(support)] : 0.0;
    }
    [[nodiscard]] double reactionAt(int support) const {
        return support >= first && support <= last ? reaction[index(support)] : 0.0;
    }
    [[nodiscard]] double settlementAt(int support) const {
        return support >= first && support <= last ? settlement[index(support)] : 0.0;
    }

private:
    [[nodiscard]] std::size_t index(int support) const {
        return static_cast<std::size_t>(support - first);
    }
};

// A point at which the superposition reports: span 1..n and abscissa from its left support.
struct SectionPoint {
    int span = 1;
    double x = 0.0;
};

namespace detail {

// Band LU with partial pivoting of a principal block lo..hi of a matrix of bandwidth two, stored
// as rows of five entries (columns i-2..i+2). U has bandwidth four after the interchanges.
class BandLu {
public:
    // False when a pivot is zero or not finite.
    bool factor(std::span<const double> band, int lo, int hi);
    // Solves in place: b holds hi-lo+1 values.
    void solve(std::span<double> b) const;
    [[nodiscard]] int order() const noexcept {
        return order_;
    }

private:
    int order_ = 0;
    std::vector<double> upper_;  // rows of five: columns i..i+4
    std::vector<double> lower_;  // two multipliers per column
    std::vector<int> pivot_;
};

}  // namespace detail

// A factored beam. Immutable after construction; every member is const and thread-safe.
class Beam {
public:
    // Refusal for a span whose E*I leaves double precision, a singular system, or one whose
    // condition number exceeds kConditionLimit.
    explicit Beam(const BeamInput& input);

    [[nodiscard]] int spans() const noexcept {
        return n_;
    }
    [[nodiscard]] double length(int span) const;
    [[nodiscard]] double stiffness(int span) const;
    [[nodiscard]] double supportFlex(int support) const;
    // The power of two D_j by which the solve scales the moment of support j: a response's
    // errorBound times it bounds the error of that moment.
    [[nodiscard]] double scale(int support) const;
    // Estimated 1-norm condition number of the scaled three-moment system.
    [[nodiscard]] double condition() const noexcept {
        return condition_;
    }
    // Whether end 0 (left) or n (right) is exactly pinned.
    [[nodiscard]] bool pinnedLeft() const noexcept {
        return pinned_[0];
    }
    [[nodiscard]] bool pinnedRight() const noexcept {
        return pinned_[1];
    }

    // The response of the whole beam to the actions together (each checked: Refusal naming
    // "action"). Time linear in n plus the number of actions.
    [[nodiscard]] Response respond(std::span<const Action> actions) const;
    // The same, in a window of supports around the actions just wide enough that the values left
    // out and the error of those kept stay below tolerance times the response's largest support
    // moment (tolerance 0: the whole beam).
    [[nodiscard]] Response respondNear(std::span<const Action> actions, double tolerance) const;
    // The same into a response whose storage is reused.
    void respondNear(std::span<const Action> actions, double tolerance, Response& into) const;
    // The response to a unit downward force at abscissa x of span s (influence lines).
    [[nodiscard]] Response unitForce(int span, double x) const;

    // The values of a response at abscissa x of span s.
    [[nodiscard]] PointValues valuesAt(const Response& response, int span, double x) const;
    // The same with the response's own parts on span s given apart (those of response.parts on
    // span s, in their order), for a response with parts on many spans.
    [[nodiscard]] PointValues valuesAt(const Response& response,
                                       std::span<const SpanPart> partsOnSpan,
                                       int span,
                                       double x) const;

private:
    void checkAction(const Action& action) const;
    void solveWindow(std::span<const Action> actions, int lo, int hi, Response& r) const;

    int n_ = 0;
    std::vector<double> length_;       // index 1..n
    std::vector<double> stiffness_;    // index 1..n
    std::vector<double> flex_;         // L / (3 EI), index 1..n
    std::vector<double> supportFlex_;  // 0..n
    std::vector<double> scale_;        // D: powers of two, 0..n
    double largestScale_ = 0.0;
    std::vector<double> band_;  // S: rows 0..n of five entries, columns i-2..i+2
    detail::BandLu factors_;    // of S over the whole beam
    double inverseNorm_ = 0.0;  // estimated ||S^-1||_1
    double condition_ = 0.0;
    bool pinned_[2] = {false, false};
};

// One load of the superposition: an action (a uniform load with span 0 acts on every span),
// whether it is variable, and its group (-1: none). The loads of one group are summed over all
// of them and all their spans before they are classified; a variable uniform load on every span
// outside a group is classified span by span; every other variable load on its own.
struct Load {
    Action action;
    bool variable = false;
    int group = -1;
    // The caller's label of the load (the model's action): the loads of one unit share it, and
    // the polynomials give each variable unit's (SpanPolynomials::tag).
    int tag = 0;
};

// Plastic hinges: mode 0 none, -1 redistribution factors, -2 moment capacities; one coefficient
// per support 0..n. At an end support of flexibility 99.9 or more the coefficients of that
// support and its neighbour are made neutral (1 for factors, -100000 for capacities).
struct HingeInput {
    int mode = 0;
    std::vector<double> coefficients;
};

// Sums of one value: the permanent loads with the hinge correction, and the variable
// contributions that are negative and positive (lower bound = permanent + negative, upper =
// permanent + positive).
struct Sums {
    double permanent = 0.0;
    double negative = 0.0;
    double positive = 0.0;
};

struct PointSums {
    Sums momentLeft;
    Sums momentRight;
    Sums shearLeft;
    Sums shearRight;
    Sums deflection;
};

struct SupportSums {
    Sums reaction;
    Sums moment;
    Sums settlement;
};

struct Superposition {
    std::vector<SupportSums> supports;  // 0..n
    std::vector<PointSums> points;      // in the order of the points asked for
    // Largest bound, relative to each quantity's largest magnitude over the beam, of what the
    // windows left out; at most 1e-12 (otherwise the sums are formed over the whole beam).
    double skippedBound = 0.0;
    bool windowed = false;
};

// Points 0..intervals of every span, equally spaced (x = i L / N, the last exactly L).
std::vector<SectionPoint> equalSections(const Beam& beam, int intervals);

// Superposes the loads at the supports and at the points (in any order of spans). A variable
// response is solved in a window (Beam::respondNear) with tolerance 1e-14 / (number of variable
// responses); each window's error bound is kept, and when the bounds, carried to every support
// and point, exceed 1e-12 of the quantity's largest magnitude over the beam, the sums are formed
// again over the whole beam. Refusal naming "hinges.coefficients" for a wrong count.
Superposition superpose(const Beam& beam,
                        std::span<const Load> loads,
                        const HingeInput& hinges,
                        std::span<const SectionPoint> points);

// What each contributor adds to the values of one span, as polynomials. Contributor 0 is the
// permanent loads with the hinge correction; contributors 1.. are the variable units whose
// windows reach the span (in the order the superposition adds them), each of which enters a
// bound only where it makes it worse.
//  - A contributor with loads on the span (the permanent loads, and the units with a load there)
//    is one polynomial on each piece between consecutive breaks, where no load starts, stops or
//    acts (degree 3 or less for the moment, 2 for the shear, 5 for the deflection), in the
//    piece's variable u: x = breaks[j] + (breaks[j+1] - breaks[j]) (u + 1) / 2.
//  - A unit whose loads are all off the span is one polynomial over the whole span (its support
//    moments and settlements make it linear in the moment, constant in the shear, cubic in the
//    deflection), in the span's variable 2x/L - 1.
struct SpanPolynomials {
    enum Value : std::size_t { moment = 0, shear = 1, deflection = 2 };
    double length = 0.0;
    std::vector<double> breaks;  // from 0 to length; piece j from breaks[j] to breaks[j+1]
    std::size_t contributors = 0;
    std::vector<int> tag;          // [contributor]: its loads' tag (-1 for contributor 0)
    std::vector<std::size_t> own;  // the contributors with loads on the span, 0 first, ascending
    std::vector<Poly> ownPolys;    // [(piece * own.size() + i) * 3 + value]
    // The same between each one's own breaks (where its own loads start, stop or act), in the
    // variable of that interval: the pieces inside one share its sign changes.
    std::vector<std::size_t> ownPiece;  // [piece * own.size() + i]: the interval holding it
    std::vector<Poly> naturalPolys;     // [interval * 3 + value]
    std::vector<std::array<double, 2>> naturalRange;  // [interval]: its ends
    std::vector<std::size_t> wide;                    // the others, ascending
    std::vector<Poly> widePolys;                      // [i * 3 + value]
    // Whether each of them leaves both supports of the span unsettled: its deflection is then
    // x (L - x) times a linear factor, and its one possible sign change inside the span is that
    // factor's root (the root in the span's variable, or a value outside (-1, 1) for none).
    std::vector<double> wideDeflectionRoot;
    // Each contributor's values just right of the span's start and just left of its end, as the
    // superposition evaluates them there (0 exactly at a rigid support).
    std::vector<std::array<double, 2>> ends;  // [c * 3 + value]

    [[nodiscard]] std::size_t pieces() const noexcept {
        return breaks.empty() ? 0 : breaks.size() - 1;
    }
    [[nodiscard]] const Poly& ownAt(std::size_t piece, std::size_t i, Value value) const {
        return ownPolys[(piece * own.size() + i) * 3 + value];
    }
    [[nodiscard]] const Poly& wideAt(std::size_t i, Value value) const {
        return widePolys[i * 3 + value];
    }
};

// The superposition of superpose() kept for values at any abscissa of any span: the responses
// of the permanent loads and of each variable unit, in the windows chosen for the equal sections
// of `intervals` per span, and the hinge correction of every support moment. A point costs one
// evaluation per response whose window reaches its span; memory grows with the responses'
// windows, not with spans times loads. Immutable; valuesAt() is thread-safe.
class PointSuperposition {
public:
    // atSections (when given) receives superpose() at those equal sections, from the same
    // responses.
    PointSuperposition(std::shared_ptr<const Beam> beam,
                       std::span<const Load> loads,
                       const HingeInput& hinges,
                       int intervals,
                       Superposition* atSections = nullptr);

    [[nodiscard]] const Beam& factoredBeam() const noexcept {
        return *beam_;
    }
    // The sums at abscissa x (0 <= x <= length) of span 1..n, as superpose() forms them.
    [[nodiscard]] PointSums valuesAt(int span, double x) const;
    // The contributions to span 1..n as polynomials between `breaks` (sorted, from 0 to the
    // span's length, holding every abscissa where a load on the span starts, stops or acts),
    // each fitted from its values at six points inside the piece: exact for the polynomials
    // they are, up to rounding. A unit whose loads are all off the span is fitted once over
    // the span (its moment is linear there) and restated on each piece.
    // Into `out`, whose storage is reused.
    void polynomials(int span, std::span<const double> breaks, SpanPolynomials& out) const;

private:
    [[nodiscard]] PointValues permanentAt(int span, double x) const;

    std::shared_ptr<const Beam> beam_;
    Response permanent_;
    std::vector<SpanPart> permanentParts_;  // permanent_.parts by span, in their order
    std::vector<std::size_t> partsStart_;   // span s: permanentParts_[partsStart_[s - 1]..[s])
    std::vector<Response> variable_;
    std::vector<int> variableTag_;                // the tag of each variable response's loads
    std::vector<std::vector<std::size_t>> near_;  // variable responses reaching span s
    std::vector<double> correction_;              // hinge correction of supports 0..n
};

}  // namespace kelvo::engine
