"""The Pythonic layer: envelopes against an independent stiffness-method solver, closed forms,
equilibrium, agreement of the span and support analyses, the plastic-hinge correction, the
partial factors, direct calls of the C functions, and threads."""

import threading

import numpy as np
import pytest

import kelvo
import stiffness
from conftest import example_paths
from kelvo import _native

RELATIVE = 1e-9  # independent solver against the library, relative to the largest value


def close(ours, reference, what):
    scale = max(float(np.max(np.abs(reference))), 1e-300)
    error = float(np.max(np.abs(np.asarray(ours) - np.asarray(reference))))
    assert error <= RELATIVE * scale, f"{what}: off by {error:g} (scale {scale:g})"


def without_hinges():
    return [p for p in example_paths() if kelvo.read_beam(p).hinges.mode == "none"]


@pytest.mark.parametrize("path", without_hinges(), ids=lambda p: p.rsplit("/", 1)[-1])
def test_examples_against_the_stiffness_method(path):
    beam = kelvo.read_beam(path)
    result = kelvo.analyse(beam)
    # Interior sections on both sides, the span ends on their inner side.
    inner = np.ones((beam.sections + 1, 2), dtype=bool)
    inner[0, 0] = inner[-1, 1] = False
    for s, span in enumerate(result.spans):
        for quantity, pick, mask in (("moment", lambda r: r.moment[s], inner),
                                     ("shear", lambda r: r.shear[s], inner),
                                     ("deflection", lambda r: r.deflection[s], Ellipsis)):
            envelope = getattr(span, quantity)
            reference = stiffness.bounds(beam, pick)
            for name, ours, theirs in zip(("permanent", "lower", "upper"),
                                          (envelope.permanent, envelope.lower, envelope.upper),
                                          reference):
                close(ours[mask], theirs[mask], f"span {span.span} {quantity} {name}")
    for quantity, pick in (("reaction", lambda r: r.reaction),
                           ("moment", lambda r: r.support_moment),
                           ("settlement", lambda r: r.settlement)):
        envelope = getattr(result.supports, quantity)
        reference = stiffness.bounds(beam, pick)
        for name, ours, theirs in zip(("permanent", "lower", "upper"),
                                      (envelope.permanent, envelope.lower, envelope.upper),
                                      reference):
            close(ours, theirs, f"support {quantity} {name}")


def test_two_pinned_equal_spans_closed_form():
    q, L = 10.0, 5.0
    beam = kelvo.Beam(spans=[kelvo.Span(L, 2.0e5, 1e-4)] * 2, loads=[kelvo.Uniform("all", q)])
    result = beam.analyse()
    np.testing.assert_allclose(result.supports.moment.permanent, [0.0, -q * L * L / 8, 0.0],
                               atol=1e-9)
    np.testing.assert_allclose(result.supports.reaction.permanent,
                               [3 * q * L / 8, 5 * q * L / 4, 3 * q * L / 8], rtol=1e-12)
    # Largest sagging moment 9qL^2/128 at 3L/8: a section of 8 intervals falls on it.
    beam.sections = 8
    moment = beam.analyse().spans[0].moment.permanent
    assert moment[3, 1] == pytest.approx(9 * q * L * L / 128, rel=1e-12)


def vertical_load(loads, beam):
    total = 0.0
    for load in loads:
        if isinstance(load, kelvo.Uniform):
            spans = beam.spans if load.span == "all" else [beam.spans[load.span - 1]]
            total += load.value * sum(s.length for s in spans)
        elif isinstance(load, kelvo.Point):
            total += load.value
        elif isinstance(load, kelvo.Linear):
            total += (load.start + load.end) * load.length / 2
    return total


@pytest.mark.parametrize("path", example_paths(), ids=lambda p: p.rsplit("/", 1)[-1])
def test_reactions_balance_the_permanent_loads(path):
    beam = kelvo.read_beam(path)
    result = kelvo.analyse(beam)
    permanent = [load for load in beam.loads if load.category == "permanent"]
    assert result.supports.reaction.permanent.sum() == \
        pytest.approx(vertical_load(permanent, beam), rel=1e-12)


@pytest.mark.parametrize("path", example_paths(), ids=lambda p: p.rsplit("/", 1)[-1])
def test_span_ends_carry_the_support_moments(path):
    # Two analyses, one answer: the moment at the ends of each span equals the moment over the
    # support, in every bound, plastic-hinge correction included.
    result = kelvo.analyse(kelvo.read_beam(path))
    supports = result.supports.moment
    scale = float(np.max(np.abs(supports.lower)))
    for span in result.spans:
        s = span.span
        for name in ("permanent", "lower", "upper"):
            ends = getattr(span.moment, name)
            bound = getattr(supports, name)
            assert ends[0, 1] == pytest.approx(bound[s - 1], abs=1e-12 * scale)
            assert ends[-1, 0] == pytest.approx(bound[s], abs=1e-12 * scale)


def test_redistribution_scales_the_permanent_support_moment():
    spans = [kelvo.Span(6.0, 3.0e7, 0.004), kelvo.Span(8.0, 3.0e7, 0.004),
             kelvo.Span(6.0, 3.0e7, 0.004)]
    loads = [kelvo.Uniform("all", 12.0), kelvo.Point(2, 50.0, position=3.0)]
    plain = kelvo.Beam(spans=spans, loads=loads).analyse()
    factors = [1.0, 0.8, 0.9, 1.0]
    hinged = kelvo.Beam(spans=spans, loads=loads,
                        hinges=kelvo.Hinges("redistribution", factors)).analyse()
    np.testing.assert_allclose(hinged.supports.moment.permanent,
                               np.array(factors) * plain.supports.moment.permanent, rtol=1e-12)
    assert hinged.supports.reaction.permanent.sum() == \
        pytest.approx(plain.supports.reaction.permanent.sum(), rel=1e-12)
    # Along each span the correction is the straight line between the two support corrections.
    correction = hinged.supports.moment.permanent - plain.supports.moment.permanent
    for h, p in zip(hinged.spans, plain.spans):
        line = correction[h.span - 1] + (correction[h.span] - correction[h.span - 1]) * \
            h.x / h.length
        np.testing.assert_allclose(h.moment.permanent - p.moment.permanent,
                                   np.stack([line, line], axis=1), atol=1e-9)
    # A factor of 1.0 everywhere changes nothing.
    unit = kelvo.Beam(spans=spans, loads=loads,
                      hinges=kelvo.Hinges("redistribution", [1.0] * 4)).analyse()
    assert np.array_equal(unit.spans[1].moment.upper, plain.spans[1].moment.upper)


def test_factored_bounds_take_the_factor_by_direction():
    # Hogging permanent values take the unfavourable factor in the lower bound and the
    # favourable one in the upper, sagging ones the other way round.
    beam = kelvo.Beam(spans=[kelvo.Span(6.0, 3.0e7, 0.004), kelvo.Span(8.0, 3.0e7, 0.004)],
                      loads=[kelvo.Uniform("all", 12.0),
                             kelvo.Uniform(2, 8.0, category="variable")],
                      factors={"uls": kelvo.Factors(1.35, 0.9, 1.5)})
    result = kelvo.analyse(beam)
    for envelope in [result.supports.moment] + [s.moment for s in result.spans]:
        p = envelope.permanent
        bounds = envelope.factored["uls"]
        assert np.array_equal(bounds.lower, np.where(p < 0.0, 1.35, 0.9) * p +
                              1.5 * envelope.negative_variable)
        assert np.array_equal(bounds.upper, np.where(p > 0.0, 1.35, 0.9) * p +
                              1.5 * envelope.positive_variable)
    assert result.supports.moment.permanent[1] < 0.0 < result.spans[0].moment.permanent[4, 0]


@pytest.mark.parametrize("path", example_paths(), ids=lambda p: p.rsplit("/", 1)[-1])
def test_unit_factors_give_the_bounds(path):
    beam = kelvo.read_beam(path)
    beam.factors = {"unit": kelvo.Factors(1.0, 1.0, 1.0)}
    result = kelvo.analyse(beam)
    for span in result.spans:
        for envelope in (span.moment, span.shear, span.deflection):
            assert np.array_equal(envelope.factored["unit"].lower, envelope.lower)
            assert np.array_equal(envelope.factored["unit"].upper, envelope.upper)
    moment = result.supports.moment
    np.testing.assert_allclose(moment.factored["unit"].lower, moment.lower,
                               atol=1e-12 * np.max(np.abs(moment.lower)))


def same(ours, theirs, scale):
    """Equal within 1e-12 of the largest magnitude of the quantity (the model runs its own
    engine, the C functions theirs)."""
    return np.allclose(ours, theirs, rtol=0.0, atol=1e-12 * scale)


def test_envelopes_equal_direct_calls_of_the_c_functions():
    # The same beam through the raw functions, with the arrays laid out here by hand.
    beam = kelvo.Beam(
        spans=[kelvo.Span(6.0, 3.0e7, 0.004), kelvo.Span(8.0, 2.0e7, 0.006)],
        supports=[0.0, 1e-5, 0.0], ends=("fixed", 1e-4),
        loads=[kelvo.Uniform("all", 12.0),
               kelvo.Point(2, 50.0, position=4.0, category="variable", group="g"),
               kelvo.Linear(2, 2.0, 5.0, position=1.0, length=3.0, category="variable",
                            group="g"),
               kelvo.Couple(1, -10.0, position=2.0, category="variable")],
        hinges=kelvo.Hinges("capacity", [-1e5, -150.0, -1e5]), sections=6)
    result = beam.analyse()
    n = 2
    lengths = np.array([0.0, 6.0, 8.0])
    modulus = np.array([0.0, 3.0e7, 2.0e7])
    inertia = np.array([0.0, 0.004, 0.006])
    flex = np.array([0.0, 1e-5, 0.0])
    arrays = [np.zeros(n + 1) for _ in range(4)]
    matrix = np.zeros(9)
    hinges = np.full(11, -1e5)
    hinges[1] = -150.0
    rows = [[1, 1, 0, 12.0, 0, 0, 0, 1, 0], [2, 2, 2, 50.0, 4.0, 0, 0, 2, 3],
            [3, 4, 2, 2.0, 1.0, 5.0, 3.0, 2, 0], [4, 3, 1, -10.0, 2.0, 0, 0, 2, 0]]
    table = np.zeros(45)
    for r, row in enumerate(rows, start=1):
        table[9 * r:9 * r + 9] = row
    _native.ROTULES_PLASTIQUES(-2, hinges.copy())
    _native.CONSTRUIT_MATRICE(n, *arrays, lengths, modulus, inertia, flex, 0.0, 1e-4, matrix)
    for s in (1, 2):
        _native.ROTULES_PLASTIQUES(-2, hinges.copy())
        run = [np.zeros(n + 1) for _ in range(8)]
        tables = [np.zeros(78) for _ in range(4)]
        _native.CALCULS_TRAVEES(n, 4, 6, lengths[s], 0.0, s, matrix, table.copy(), *run,
                                *tables, *arrays, lengths, modulus, inertia, flex, 0.0, 1e-4)
        moment = tables[0].reshape(3, 26)
        deflection = tables[2].reshape(3, 26)
        span = result.spans[s - 1]
        m_scale = np.max(np.abs(moment[:, :14]))
        assert same(span.moment.permanent.reshape(-1), moment[1, :14], m_scale)
        assert same(span.moment.lower.reshape(-1), moment[1, :14] + moment[0, :14], m_scale)
        assert same(span.deflection.upper, deflection[1, :7] + deflection[2, :7],
                    np.max(np.abs(deflection[:, :7])))
    for code, bound in ((0, "lower"), (1, "permanent"), (2, "upper")):
        _native.ROTULES_PLASTIQUES(-2, hinges.copy())
        out = [np.zeros(n + 1) for _ in range(8)]
        _native.CALCULS_APPUIS(n, 4, code, matrix, table.copy(), *out, *arrays, lengths,
                               modulus, inertia, flex, 0.0, 1e-4)
        for ours, theirs in ((result.supports.reaction, out[4]), (result.supports.moment, out[7]),
                             (result.supports.settlement, out[5])):
            assert same(getattr(ours, bound), theirs, np.max(np.abs(theirs)))


def test_threads_give_the_sequential_results():
    # The hinge state of the library is process-wide: different settings on eight threads must
    # still give each beam its own results.
    beams = []
    for k in range(8):
        mode = ("none", "redistribution", "capacity")[k % 3]
        coefficients = {"none": [], "redistribution": [1.0, 0.7 + 0.03 * k, 1.0],
                        "capacity": [-1e5, -40.0 - k, -1e5]}[mode]
        beams.append(kelvo.Beam(
            spans=[kelvo.Span(5.0 + k, 3.0e7, 0.004), kelvo.Span(6.0, 3.0e7, 0.004)],
            supports=[100.0 if k % 2 else 0.0, 0.0, 0.0],
            loads=[kelvo.Uniform("all", 10.0 + k), kelvo.Uniform(2, 5.0, category="variable")],
            hinges=kelvo.Hinges(mode, coefficients)))
    sequential = [kelvo.analyse(b) for b in beams]
    results = [None] * len(beams)

    def work(i):
        for _ in range(5):
            results[i] = kelvo.analyse(beams[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(beams))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for ours, theirs in zip(results, sequential):
        assert np.array_equal(ours.supports.moment.lower, theirs.supports.moment.lower)
        for a, b in zip(ours.spans, theirs.spans):
            assert np.array_equal(a.moment.upper, b.moment.upper)
            assert np.array_equal(a.deflection.permanent, b.deflection.permanent)
