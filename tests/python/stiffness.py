"""An independent solver for the tests: the displacement (stiffness) method on Euler-Bernoulli
beam elements, written with numpy only.

Every span is cut at its sections and at the points where a load starts, ends or acts, so that
every load is a nodal load or a linear distributed load over whole elements; the nodal
displacements of such a model are exact, and the end forces of each element (stiffness times
displacements minus the fixed-end forces of its load) give the moment and the shear just left
and just right of every node. Supports are vertical springs of stiffness 1/flexibility (a rigid
support prescribes its settlement), end restraints rotational springs of stiffness
1/flexibility (a fixed end prescribes zero rotation).

Signs inside the solver: displacements upward, rotations and nodal moments counterclockwise.
The results use the library's signs: moments positive when sagging, shear the derivative of the
moment, deflections and settlements positive downward, reactions positive upward.
"""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np

import kelvo


def end_flexibility(end) -> float:
    """The rotational flexibility of an end given as "fixed", "pinned" (1e12) or a number."""
    return {"fixed": 0.0, "pinned": 1e12}.get(end, end) if isinstance(end, str) else float(end)


MERGE = 1e-9  # nodes closer than this (relative to the span) are one node


@dataclass
class Response:
    """Response of the beam to one set of loads: per span, arrays over its sections 0..N
    (moment and shear of shape (N+1, 2): just left, just right); per support, reaction, moment
    and downward settlement."""

    moment: list[np.ndarray]
    shear: list[np.ndarray]
    deflection: list[np.ndarray]
    reaction: np.ndarray
    support_moment: np.ndarray
    settlement: np.ndarray


def _element_stiffness(ei: float, length: float) -> np.ndarray:
    L = length
    return ei / L**3 * np.array([
        [12.0, 6.0 * L, -12.0, 6.0 * L],
        [6.0 * L, 4.0 * L * L, -6.0 * L, 2.0 * L * L],
        [-12.0, -6.0 * L, 12.0, -6.0 * L],
        [6.0 * L, 2.0 * L * L, -6.0 * L, 4.0 * L * L],
    ])


def _linear_load_forces(p1: float, p2: float, length: float) -> np.ndarray:
    """Consistent nodal forces of an upward intensity varying from p1 to p2 over an element."""
    L = length
    return np.array([
        L * (7.0 * p1 + 3.0 * p2) / 20.0,
        L * L * (3.0 * p1 + 2.0 * p2) / 60.0,
        L * (3.0 * p1 + 7.0 * p2) / 20.0,
        -L * L * (2.0 * p1 + 3.0 * p2) / 60.0,
    ])


def solve(beam: kelvo.Beam, loads: list, sections: int | None = None) -> Response:
    """The response of ``beam`` to ``loads`` (load objects of the package; a uniform load on
    "all" spans loads every span at once)."""
    n = beam.span_count
    N = beam.sections if sections is None else sections
    lengths = [float(s.length) for s in beam.spans]

    # Node abscissae of each span (local), and the global node number of each.
    span_nodes: list[list[float]] = []
    for s, L in enumerate(lengths, start=1):
        points = {i * L / N for i in range(N + 1)}
        for load in loads:
            if getattr(load, "span", None) != s:
                continue
            if isinstance(load, (kelvo.Point, kelvo.Couple)):
                points.add(float(load.position))
            elif isinstance(load, kelvo.Linear):
                points.add(float(load.position))
                points.add(float(load.position) + float(load.length))
        merged: list[float] = []
        for x in sorted(points):
            if not merged or x - merged[-1] > MERGE * L:
                merged.append(x)
        merged[-1] = L
        span_nodes.append(merged)
    # Each span after the first shares its left node with the span before it.
    node_of: list[list[int]] = []
    count = 0
    for s, xs in enumerate(span_nodes):
        first = count - 1 if s > 0 else 0
        node_of.append(list(range(first, first + len(xs))))
        count = node_of[-1][-1] + 1
    dofs = 2 * count
    K = np.zeros((dofs, dofs))
    F = np.zeros(dofs)
    element_loads: dict[tuple[int, int], np.ndarray] = {}

    def nearest(s: int, x: float) -> int:
        xs = span_nodes[s - 1]
        k = int(np.argmin([abs(x - v) for v in xs]))
        return k

    # Element stiffness and the fixed-end forces of distributed loads.
    for s, xs in enumerate(span_nodes, start=1):
        ei = float(beam.spans[s - 1].E) * float(beam.spans[s - 1].I)
        for e in range(len(xs) - 1):
            a, b = xs[e], xs[e + 1]
            ids = node_of[s - 1]
            index = [2 * ids[e], 2 * ids[e] + 1, 2 * ids[e + 1], 2 * ids[e + 1] + 1]
            K[np.ix_(index, index)] += _element_stiffness(ei, b - a)
            f = np.zeros(4)
            for load in loads:
                if isinstance(load, kelvo.Uniform) and (load.span == "all" or load.span == s):
                    f += _linear_load_forces(-load.value, -load.value, b - a)
                elif isinstance(load, kelvo.Linear) and load.span == s:
                    c0 = float(load.position)
                    c1 = c0 + float(load.length)
                    if a >= c0 - MERGE * lengths[s - 1] and b <= c1 + MERGE * lengths[s - 1] \
                            and load.length > 0.0:
                        slope = (load.end - load.start) / load.length
                        q1 = load.start + slope * (a - c0)
                        q2 = load.start + slope * (b - c0)
                        f += _linear_load_forces(-q1, -q2, b - a)
            element_loads[(s, e)] = f
            F[index] += f
    # Nodal forces and couples.
    for load in loads:
        if isinstance(load, kelvo.Point):
            node = node_of[load.span - 1][nearest(load.span, load.position)]
            F[2 * node] -= load.value
        elif isinstance(load, kelvo.Couple):
            node = node_of[load.span - 1][nearest(load.span, load.position)]
            F[2 * node + 1] -= load.value
    # Supports and end restraints.
    support_nodes = [node_of[0][0]] + [node_of[s][-1] for s in range(n)]
    flexibilities = [float(f) for f in beam.supports] if beam.supports else [0.0] * (n + 1)
    imposed = np.zeros(n + 1)
    for load in loads:
        if isinstance(load, kelvo.Settlement):
            imposed[load.support] += load.value
    prescribed: dict[int, float] = {}
    springs = np.zeros(dofs)
    for j, node in enumerate(support_nodes):
        if flexibilities[j] == 0.0:
            prescribed[2 * node] = -imposed[j]
        else:
            k = 1.0 / flexibilities[j]
            springs[2 * node] += k
            F[2 * node] -= k * imposed[j]
    for node, end in ((support_nodes[0], beam.ends.left), (support_nodes[-1], beam.ends.right)):
        flexibility = end_flexibility(end)
        if flexibility == 0.0:
            prescribed[2 * node + 1] = 0.0
        else:
            springs[2 * node + 1] += 1.0 / flexibility
    Kt = K + np.diag(springs)
    free = [d for d in range(dofs) if d not in prescribed]
    fixed = sorted(prescribed)
    u = np.zeros(dofs)
    u[fixed] = [prescribed[d] for d in fixed]
    u[free] = np.linalg.solve(Kt[np.ix_(free, free)], F[free] - Kt[np.ix_(free, fixed)] @ u[fixed])
    residual = Kt @ u - F  # the forces that the prescribed freedoms take

    moment, shear, deflection = [], [], []
    for s, xs in enumerate(span_nodes, start=1):
        L = lengths[s - 1]
        ei = float(beam.spans[s - 1].E) * float(beam.spans[s - 1].I)
        ids = node_of[s - 1]
        ends = []  # per element: moment and shear at its start and its end
        for e in range(len(xs) - 1):
            index = [2 * ids[e], 2 * ids[e] + 1, 2 * ids[e + 1], 2 * ids[e + 1] + 1]
            f = _element_stiffness(ei, xs[e + 1] - xs[e]) @ u[index] - element_loads[(s, e)]
            ends.append((-f[1], f[0], f[3], -f[2]))
        m = np.zeros((N + 1, 2))
        v = np.zeros((N + 1, 2))
        y = np.zeros(N + 1)
        for i in range(N + 1):
            k = nearest(s, i * L / N)
            left = ends[k - 1] if k > 0 else ends[0]
            right = ends[k] if k < len(ends) else ends[-1]
            m[i] = (left[2] if k > 0 else right[0], right[0] if k < len(ends) else left[2])
            v[i] = (left[3] if k > 0 else right[1], right[1] if k < len(ends) else left[3])
            y[i] = -u[2 * ids[k]]
        moment.append(m)
        shear.append(v)
        deflection.append(y)
    # A rigid support takes the residual force of its prescribed freedom; a spring whose base
    # settles by d pushes the beam with -k (v + d).
    reaction = np.array([-springs[2 * node] * (u[2 * node] + imposed[j])
                         if flexibilities[j] != 0.0 else residual[2 * node]
                         for j, node in enumerate(support_nodes)])
    support_moment = np.array([moment[0][0, 1]] + [moment[s][N, 0] for s in range(n)])
    settlement = np.array([-u[2 * node] for node in support_nodes])
    return Response(moment, shear, deflection, reaction, support_moment, settlement)


def classification_units(beam: kelvo.Beam) -> tuple[list, list[list]]:
    """The permanent loads, and the variable loads as the analyses classify them: each group
    as one unit, each load outside a group as one unit, and a uniform load on "all" spans
    outside a group as one unit per span."""
    permanent, units, groups = [], [], {}
    for load in beam.loads:
        if load.category == kelvo.PERMANENT:
            permanent.append(load)
        elif load.group:
            if load.group not in groups:
                groups[load.group] = []
                units.append(groups[load.group])
            groups[load.group].append(load)
        elif isinstance(load, kelvo.Uniform) and load.span == "all":
            units += [[kelvo.Uniform(s, load.value, category=load.category)]
                      for s in range(1, beam.span_count + 1)]
        else:
            units.append([load])
    return permanent, units


def bounds(beam: kelvo.Beam, quantity) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Permanent value, lower and upper bound of one quantity (a function of a Response): the
    permanent response plus the negative (positive) part of the response of every variable
    unit, value by value."""
    permanent, units = classification_units(beam)
    base = np.asarray(quantity(solve(beam, permanent)))
    lower = base.copy()
    upper = base.copy()
    for unit in units:
        r = np.asarray(quantity(solve(beam, unit)))
        lower = lower + np.minimum(r, 0.0)
        upper = upper + np.maximum(r, 0.0)
    return base, lower, upper
