#include "support/beam_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace kelvo::testsupport {
namespace {

using Real = long double;
using std::size_t;

size_t idx(int i) {
    return static_cast<size_t>(i);
}

// Degrees of freedom: node k has its upward deflection at 2k and its counterclockwise rotation
// at 2k+1.
size_t deflectionDof(size_t node) {
    return 2 * node;
}
size_t rotationDof(size_t node) {
    return 2 * node + 1;
}

struct Mesh {
    std::vector<std::vector<Real>> positions;  // per span 1..n: node abscissae, 0 first, L last
    std::vector<std::vector<size_t>> nodes;    // per span: global node of each position
    size_t nodeCount = 0;
    size_t supportNode(int j) const {
        return j == 0 ? nodes[1].front() : nodes[idx(j)].back();
    }
};

// A load point on the span [0, L]. Points within a relative 1e-12 of an end are put on it: a
// load that ends at the support in double may miss it by an ulp in long double, and the element
// of that length would ruin the conditioning of the stiffness matrix.
Real onSpan(Real x, Real L) {
    constexpr Real kSnap = 1e-12L;
    const Real clamped = std::clamp(x, Real{0}, L);
    if (L - clamped <= kSnap * L) {
        return L;
    }
    return clamped <= kSnap * L ? Real{0} : clamped;
}

Mesh buildMesh(const Beam& beam, const std::vector<Load>& loads) {
    const int n = beam.spans();
    Mesh mesh;
    mesh.positions.resize(idx(n) + 1);
    mesh.nodes.resize(idx(n) + 1);
    for (int s = 1; s <= n; ++s) {
        const Real L = beam.spanLength[idx(s - 1)];
        std::vector<Real>& xs = mesh.positions[idx(s)];
        xs = {0, L};
        auto add = [&](Real x) { xs.push_back(onSpan(x, L)); };
        for (const Load& load : loads) {
            if (load.span != s) {
                continue;
            }
            if (load.kind == Kind::point || load.kind == Kind::couple) {
                add(load.position);
            } else if (load.kind == Kind::linear && load.length != 0) {
                add(load.position);
                add(Real{load.position} + Real{load.length});
            }
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::vector<size_t>& ids = mesh.nodes[idx(s)];
        for (size_t i = 0; i < xs.size(); ++i) {
            // The first node of span s is the last node of span s-1 (the support between them).
            ids.push_back(i == 0 && s > 1 ? mesh.nodes[idx(s - 1)].back() : mesh.nodeCount++);
        }
    }
    return mesh;
}

// Element stiffness of a prismatic Euler-Bernoulli element of length h, dofs (v1, t1, v2, t2).
std::array<std::array<Real, 4>, 4> elementStiffness(Real h, Real EI) {
    const Real c = EI / (h * h * h);
    return {{{12 * c, 6 * h * c, -12 * c, 6 * h * c},
             {6 * h * c, 4 * h * h * c, -6 * h * c, 2 * h * h * c},
             {-12 * c, -6 * h * c, 12 * c, -6 * h * c},
             {6 * h * c, 2 * h * h * c, -6 * h * c, 4 * h * h * c}}};
}

// Consistent nodal loads (upward forces, counterclockwise couples) of the downward intensity of
// one piece over the part of element [x1, x2] that it covers: the integral of each Hermite shape
// function times the intensity, by three-point Gauss-Legendre, exact up to degree 5 (the
// integrand here is of degree 4).
std::array<Real, 4> consistentLoad(Real x1, Real x2, const Solution::Piece& piece) {
    std::array<Real, 4> f{0, 0, 0, 0};
    const Real lo = std::max(x1, piece.from);
    const Real hi = std::min(x2, piece.to);
    if (!(hi > lo)) {
        return f;
    }
    const Real h = x2 - x1;
    const Real half = (hi - lo) / 2;
    const Real mid = (hi + lo) / 2;
    const Real g = std::sqrt(Real{3} / 5);
    const std::array<std::pair<Real, Real>, 3> rule{
        {{-g, Real{5} / 9}, {Real{0}, Real{8} / 9}, {g, Real{5} / 9}}};
    for (const auto& [point, weight] : rule) {
        const Real x = mid + half * point;
        const Real t = (x - x1) / h;
        const Real p = piece.start + piece.slope * (x - piece.from);
        const std::array<Real, 4> shape{1 - 3 * t * t + 2 * t * t * t,
                                        h * (t - 2 * t * t + t * t * t), 3 * t * t - 2 * t * t * t,
                                        h * (t * t * t - t * t)};
        for (size_t i = 0; i < 4; ++i) {
            f[i] -= weight * half * shape[i] * p;  // downward intensity, upward dof
        }
    }
    return f;
}

// Dense Gaussian elimination with partial pivoting; a is n x n row after row.
std::vector<Real> solveDense(std::vector<Real> a, std::vector<Real> b) {
    const size_t n = b.size();
    for (size_t k = 0; k < n; ++k) {
        size_t best = k;
        for (size_t r = k + 1; r < n; ++r) {
            if (std::fabs(a[r * n + k]) > std::fabs(a[best * n + k])) {
                best = r;
            }
        }
        if (a[best * n + k] == 0) {
            throw std::runtime_error("beam solver: singular stiffness matrix");
        }
        if (best != k) {
            for (size_t c = 0; c < n; ++c) {
                std::swap(a[k * n + c], a[best * n + c]);
            }
            std::swap(b[k], b[best]);
        }
        for (size_t r = k + 1; r < n; ++r) {
            const Real factor = a[r * n + k] / a[k * n + k];
            if (factor == 0) {
                continue;
            }
            for (size_t c = k; c < n; ++c) {
                a[r * n + c] -= factor * a[k * n + c];
            }
            b[r] -= factor * b[k];
        }
    }
    std::vector<Real> x(n);
    for (size_t k = n; k-- > 0;) {
        Real sum = b[k];
        for (size_t c = k + 1; c < n; ++c) {
            sum -= a[k * n + c] * x[c];
        }
        x[k] = sum / a[k * n + k];
    }
    return x;
}

// The integral from `from` to min(to, x) of p(eta) (x - eta)^k / k! d eta for a piece of
// intensity p; 0 when x <= from. With t = x - eta the intensity is p(x) - slope * t, and each
// term integrates to a power of t between t0 = x - min(to, x) and t1 = x - from.
Real pieceIntegral(const Solution::Piece& piece, Real x, int k) {
    if (!(x > piece.from)) {
        return 0;
    }
    const Real t1 = x - piece.from;
    const Real t0 = x - std::min(x, piece.to);
    const Real constant = piece.start + piece.slope * t1;  // p = constant - slope * t
    Real factorial = 1;
    for (int i = 2; i <= k; ++i) {
        factorial *= static_cast<Real>(i);
    }
    auto power = [](Real v, int e) {
        Real r = 1;
        for (int i = 0; i < e; ++i) {
            r *= v;
        }
        return r;
    };
    const Real first =
        (power(t1, k + 1) - power(t0, k + 1)) / (static_cast<Real>(k + 1) * factorial);
    const Real second =
        (power(t1, k + 2) - power(t0, k + 2)) / (static_cast<Real>(k + 2) * factorial);
    return constant * first - piece.slope * second;
}

double uniformIn(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

int intIn(std::mt19937_64& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

}  // namespace

Solution::Values Solution::evaluate(int s, double xd, int side) const {
    const SpanState& st = span.at(idx(s));
    const Real x = xd;
    Real m = st.m0 + st.v0Shear * x;
    Real v = st.v0Shear;
    // EI times the upward deflection beyond the rigid motion v0 + theta0 x: the double integral
    // of the moment, term by term.
    Real eiUp = st.m0 * x * x / 2 + st.v0Shear * x * x * x / 6;
    auto acts = [&](Real a) { return a < x || (a == x && side > 0); };
    for (const Action& force : st.forces) {
        if (acts(force.position)) {
            const Real d = x - force.position;
            m -= force.value * d;
            v -= force.value;
            eiUp -= force.value * d * d * d / 6;
        }
    }
    for (const Action& couple : st.couples) {
        if (acts(couple.position)) {
            const Real d = x - couple.position;
            m += couple.value;
            eiUp += couple.value * d * d / 2;
        }
    }
    for (const Piece& piece : st.pieces) {
        v -= pieceIntegral(piece, x, 0);
        m -= pieceIntegral(piece, x, 1);
        eiUp -= pieceIntegral(piece, x, 3);
    }
    return {m, v, st.v0 + st.theta0 * x + eiUp / st.stiffness};
}

double Solution::moment(int s, double x, int side) const {
    return static_cast<double>(evaluate(s, x, side).moment);
}

double Solution::shear(int s, double x, int side) const {
    return static_cast<double>(evaluate(s, x, side).shear);
}

double Solution::deflection(int s, double x) const {
    return static_cast<double>(-evaluate(s, x, +1).up);
}

Solution solve(const Beam& beam, const std::vector<Load>& loads) {
    const int n = beam.spans();
    if (n < 1 || beam.stiffness.size() != idx(n) || beam.supportFlex.size() != idx(n) + 1) {
        throw std::invalid_argument("beam solver: inconsistent beam");
    }
    Solution sol;
    sol.span.resize(idx(n) + 1);
    std::vector<Real> imposed(idx(n) + 1, 0);  // settlements imposed by loads of kind 5
    for (int s = 1; s <= n; ++s) {
        sol.span[idx(s)].length = beam.spanLength[idx(s - 1)];
        sol.span[idx(s)].stiffness = beam.stiffness[idx(s - 1)];
    }
    for (const Load& load : loads) {
        if (load.kind == Kind::settlement) {
            imposed.at(idx(load.span)) += load.value;
            continue;
        }
        Solution::SpanState& st = sol.span.at(idx(load.span));
        switch (load.kind) {
            case Kind::uniform:
                st.pieces.push_back({0, st.length, load.value, 0});
                break;
            case Kind::point:
                st.forces.push_back({onSpan(load.position, st.length), load.value});
                break;
            case Kind::couple:
                st.couples.push_back({onSpan(load.position, st.length), load.value});
                break;
            case Kind::linear: {
                if (load.length == 0) {
                    break;  // a load of no length carries nothing
                }
                const Real from = onSpan(load.position, st.length);
                const Real to = onSpan(Real{load.position} + load.length, st.length);
                const Real slope = (Real{load.endValue} - load.value) / load.length;
                st.pieces.push_back({from, to, load.value, slope});
                break;
            }
            case Kind::settlement:
                break;
        }
    }

    const Mesh mesh = buildMesh(beam, loads);
    const size_t dofs = 2 * mesh.nodeCount;
    std::vector<Real> K(dofs * dofs, 0);
    std::vector<Real> f(dofs, 0);
    auto elementDofs = [&](int s, size_t e) {
        const size_t a = mesh.nodes[idx(s)][e];
        const size_t b = mesh.nodes[idx(s)][e + 1];
        return std::array<size_t, 4>{deflectionDof(a), rotationDof(a), deflectionDof(b),
                                     rotationDof(b)};
    };
    auto elementLoad = [&](int s, size_t e) {
        const std::vector<Real>& xs = mesh.positions[idx(s)];
        std::array<Real, 4> fe{0, 0, 0, 0};
        for (const Solution::Piece& piece : sol.span[idx(s)].pieces) {
            const std::array<Real, 4> part = consistentLoad(xs[e], xs[e + 1], piece);
            for (size_t i = 0; i < 4; ++i) {
                fe[i] += part[i];
            }
        }
        return fe;
    };
    for (int s = 1; s <= n; ++s) {
        const std::vector<Real>& xs = mesh.positions[idx(s)];
        const Solution::SpanState& st = sol.span[idx(s)];
        for (size_t e = 0; e + 1 < xs.size(); ++e) {
            const auto ke = elementStiffness(xs[e + 1] - xs[e], st.stiffness);
            const auto d = elementDofs(s, e);
            const auto fe = elementLoad(s, e);
            for (size_t i = 0; i < 4; ++i) {
                f[d[i]] += fe[i];
                for (size_t j = 0; j < 4; ++j) {
                    K[d[i] * dofs + d[j]] += ke[i][j];
                }
            }
        }
        auto nodeAt = [&](Real a) {
            const auto it = std::find(xs.begin(), xs.end(), a);
            return mesh.nodes[idx(s)][static_cast<size_t>(it - xs.begin())];
        };
        for (const Solution::Action& force : st.forces) {
            f[deflectionDof(nodeAt(force.position))] -= force.value;
        }
        for (const Solution::Action& couple : st.couples) {
            f[rotationDof(nodeAt(couple.position))] -= couple.value;
        }
    }

    // Supports and end restraints: a rigid support prescribes its deflection, an elastic one is a
    // spring whose base has moved by the imposed settlement; a fixed end prescribes its rotation,
    // an elastic one is a rotational spring.
    std::vector<bool> prescribed(dofs, false);
    std::vector<Real> u(dofs, 0);
    for (int j = 0; j <= n; ++j) {
        const size_t dof = deflectionDof(mesh.supportNode(j));
        const Real k = beam.supportFlex[idx(j)];
        if (k == 0) {
            prescribed[dof] = true;
            u[dof] = -imposed[idx(j)];
        } else {
            K[dof * dofs + dof] += 1 / k;
            f[dof] -= imposed[idx(j)] / k;
        }
    }
    const std::array<std::pair<size_t, Real>, 2> ends{
        {{rotationDof(mesh.supportNode(0)), beam.endFlexLeft},
         {rotationDof(mesh.supportNode(n)), beam.endFlexRight}}};
    for (const auto& [dof, e] : ends) {
        if (e == 0) {
            prescribed[dof] = true;
        } else {
            K[dof * dofs + dof] += 1 / e;
        }
    }

    std::vector<size_t> freeDofs;
    for (size_t i = 0; i < dofs; ++i) {
        if (!prescribed[i]) {
            freeDofs.push_back(i);
        }
    }
    const size_t nf = freeDofs.size();
    std::vector<Real> a(nf * nf);
    std::vector<Real> b(nf);
    for (size_t r = 0; r < nf; ++r) {
        b[r] = f[freeDofs[r]];
        for (size_t c = 0; c < dofs; ++c) {
            if (prescribed[c]) {
                b[r] -= K[freeDofs[r] * dofs + c] * u[c];
            }
        }
        for (size_t c = 0; c < nf; ++c) {
            a[r * nf + c] = K[freeDofs[r] * dofs + freeDofs[c]];
        }
    }
    const std::vector<Real> x = solveDense(std::move(a), std::move(b));
    for (size_t r = 0; r < nf; ++r) {
        u[freeDofs[r]] = x[r];
    }

    sol.supportMoment.assign(idx(n) + 1, 0);
    sol.supportReaction.assign(idx(n) + 1, 0);
    sol.settlement.assign(idx(n) + 1, 0);
    sol.leftRotation.assign(idx(n) + 1, 0);
    sol.rightRotation.assign(idx(n) + 1, 0);
    sol.leftShear.assign(idx(n) + 1, 0);
    sol.rightShear.assign(idx(n) + 1, 0);
    for (int j = 0; j <= n; ++j) {
        const size_t dof = deflectionDof(mesh.supportNode(j));
        const Real k = beam.supportFlex[idx(j)];
        Real reaction = 0;
        if (k == 0) {
            // The force the support must add so that the node is in equilibrium.
            reaction = -f[dof];
            for (size_t c = 0; c < dofs; ++c) {
                reaction += K[dof * dofs + c] * u[c];
            }
        } else {
            reaction = (-u[dof] - imposed[idx(j)]) / k;
        }
        sol.supportReaction[idx(j)] = static_cast<double>(reaction);
        sol.settlement[idx(j)] = static_cast<double>(-u[dof]);
    }
    for (int s = 1; s <= n; ++s) {
        Solution::SpanState& st = sol.span[idx(s)];
        const size_t first = mesh.nodes[idx(s)].front();
        const size_t last = mesh.nodes[idx(s)].back();
        st.v0 = u[deflectionDof(first)];
        st.theta0 = u[rotationDof(first)];
        // End forces of the span's first element from its nodal values: the shear and moment
        // just inside it, after every load at the support node. Loads of span s at x = 0 belong
        // to the span, so they are taken back out to get the values at the support point.
        const std::vector<Real>& xs = mesh.positions[idx(s)];
        const auto ke = elementStiffness(xs[1] - xs[0], st.stiffness);
        const auto d = elementDofs(s, 0);
        const auto fe = elementLoad(s, 0);
        std::array<Real, 2> end{-fe[0], -fe[1]};
        for (size_t i = 0; i < 2; ++i) {
            for (size_t j = 0; j < 4; ++j) {
                end[i] += ke[i][j] * u[d[j]];
            }
        }
        st.v0Shear = end[0];
        st.m0 = -end[1];
        for (const Solution::Action& force : st.forces) {
            if (force.position == 0) {
                st.v0Shear += force.value;
            }
        }
        for (const Solution::Action& couple : st.couples) {
            if (couple.position == 0) {
                st.m0 -= couple.value;
            }
        }
        if (s == 1 && beam.endFlexLeft != 0) {
            // The restraint's own law gives the end moment without the cancellation of the
            // element forces, which matters when the end is nearly free and the moment tiny.
            st.m0 = st.theta0 / Real{beam.endFlexLeft};
        }
        sol.leftRotation[idx(s)] = static_cast<double>(st.theta0);
        sol.rightRotation[idx(s)] = static_cast<double>(u[rotationDof(last)]);
        sol.supportMoment[idx(s - 1)] = static_cast<double>(st.m0);
        sol.leftShear[idx(s)] = static_cast<double>(st.v0Shear);
    }
    for (int s = 1; s <= n; ++s) {
        const double L = beam.spanLength[idx(s - 1)];
        sol.rightShear[idx(s)] = sol.shear(s, L, +1);
    }
    sol.supportMoment[idx(n)] =
        beam.endFlexRight != 0
            ? static_cast<double>(-u[rotationDof(mesh.supportNode(n))] / Real{beam.endFlexRight})
            : sol.moment(n, beam.spanLength[idx(n - 1)], +1);
    return sol;
}

Beam randomBeam(std::mt19937_64& rng, int spans) {
    Beam beam;
    for (int s = 0; s < spans; ++s) {
        beam.spanLength.push_back(uniformIn(rng, 1, 10));
        beam.stiffness.push_back(uniformIn(rng, 0.5, 50));
    }
    for (int j = 0; j <= spans; ++j) {
        // Elastic supports settle by about as much as the spans beside them sag under a load.
        const int beside = std::clamp(j, 1, spans) - 1;
        const double own = beam.spanLength[idx(beside)] * beam.spanLength[idx(beside)] *
                           beam.spanLength[idx(beside)] / beam.stiffness[idx(beside)];
        beam.supportFlex.push_back(intIn(rng, 0, 1) == 0 ? 0.0 : own * uniformIn(rng, 0.005, 0.5));
    }
    auto endFlex = [&](int s) {
        const double own = beam.spanLength[idx(s)] / beam.stiffness[idx(s)];
        switch (intIn(rng, 0, 2)) {
            case 0:
                return 0.0;
            case 1:
                return own * uniformIn(rng, 0.05, 5);
            default:
                return own * 1e6;
        }
    };
    beam.endFlexLeft = endFlex(0);
    beam.endFlexRight = endFlex(spans - 1);
    return beam;
}

Load randomLoad(std::mt19937_64& rng, const Beam& beam, Kind kind) {
    const int n = beam.spans();
    Load load{kind, kind == Kind::settlement ? intIn(rng, 0, n) : intIn(rng, 1, n)};
    const double L = kind == Kind::settlement ? 0 : beam.spanLength[idx(load.span - 1)];
    switch (kind) {
        case Kind::uniform:
            load.value = uniformIn(rng, -10, 20);
            break;
        case Kind::point:
        case Kind::couple:
            load.value = uniformIn(rng, -20, 40);
            // Now and then at a support itself, where the load still belongs to the span.
            switch (intIn(rng, 0, 7)) {
                case 0:
                    load.position = 0;
                    break;
                case 1:
                    load.position = L;
                    break;
                default:
                    load.position = uniformIn(rng, 0, L);
            }
            break;
        case Kind::linear:
            load.value = uniformIn(rng, -10, 20);
            load.endValue = uniformIn(rng, -10, 20);
            load.position = uniformIn(rng, 0, 0.8 * L);
            load.length = (L - load.position) * uniformIn(rng, 0.1, 1);
            break;
        case Kind::settlement:
            load.value = uniformIn(rng, -0.05, 0.1);
            break;
    }
    return load;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::uniform:
            return "uniform";
        case Kind::point:
            return "point";
        case Kind::couple:
            return "couple";
        case Kind::linear:
            return "linear";
        case Kind::settlement:
            return "settlement";
    }
    return "?";
}

}  // namespace kelvo::testsupport
