"""Results in a few reads: the tables of the model's C interface against its single reads, the
objects that a Result makes on first use against the ones the constructors make from the single
reads, the traffic's extremes over each span against the command, and threads."""

import copy
import glob
import json
import os
import pickle
import subprocess
import threading

import numpy as np
import pytest

import kelvo
from conftest import EXAMPLES, example_paths
from kelvo import _fields, _model, analysis, io

TRAFFIC_EXAMPLES = sorted(glob.glob(os.path.join(EXAMPLES, "traffic", "*.json")))
PATHS = example_paths() + TRAFFIC_EXAMPLES

# The table's bounds: the seven parts by their codes, then each set's factored pair.
PARTS = [_model.PERMANENT, _model.LOWER, _model.UPPER, _model.NEGATIVE_VARIABLE,
         _model.POSITIVE_VARIABLE, _model.NEGATIVE_TRAFFIC, _model.POSITIVE_TRAFFIC]


def table_bounds(sets):
    """(bound code, set) of each bound of a table, in the table's order."""
    return [(code, 0) for code in PARTS] + [
        (code, k) for k in range(sets) for code in (_model.FACTORED_LOWER, _model.FACTORED_UPPER)]


def extreme_bounds(sets):
    return [(code, 0) for code in (_model.PERMANENT, _model.LOWER, _model.UPPER)] + [
        (code, k) for k in range(sets) for code in (_model.FACTORED_LOWER, _model.FACTORED_UPPER)]


def bits(array):
    """The bit patterns of an array's doubles, so that equality is to the last bit (and -0.0 is
    not 0.0)."""
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64)


def same_bits(a, b):
    return np.shape(a) == np.shape(b) and np.array_equal(bits(a), bits(b))


def analysed(path):
    with open(path, "rb") as file:
        handle = _model.Handle(file.read(), os.path.basename(path))
    handle.analyse()
    return handle


def with_two_sets(path):
    """The example's beam with one more set of partial factors, so that every table has sets to
    lay out (the examples have one or none)."""
    beam = kelvo.read_beam(path)
    beam.factors = dict(beam.factors)
    beam.factors["extra"] = kelvo.Factors(1.2, 0.85, 1.4, traffic=1.1)
    return io.beam_to_json(beam)


def handles():
    for path in PATHS:
        yield os.path.relpath(path, EXAMPLES), path
        yield os.path.relpath(path, EXAMPLES) + "+set", with_two_sets(path)


CASES = list(handles())


def handle_of(case):
    name, source = case
    if source.endswith(".json") and os.path.isfile(source):
        return analysed(source)
    handle = _model.Handle(source, name)
    handle.analyse()
    return handle


@pytest.mark.parametrize("case", CASES, ids=[name for name, _ in CASES])
def test_tables_hold_the_single_reads_bit_for_bit(case):
    h = handle_of(case)
    n, sections = h.count(_model.SPANS), h.count(_model.SECTIONS)
    sets = h.count(_model.FACTOR_SETS)
    bounds = table_bounds(sets)

    section = h.section_table(n, sections, sets)
    assert section.shape == (1 + 5 * len(bounds), n, sections + 1)
    assert same_bits(section[0].ravel(), h.section_values(_model.ABSCISSA, _model.PERMANENT))
    for q in range(_model.MOMENT_LEFT, _model.DEFLECTION + 1):
        for b, (code, k) in enumerate(bounds):
            assert same_bits(section[1 + (q - 1) * len(bounds) + b].ravel(),
                             h.section_values(q, code, k)), (q, code, k)
    # One span alone is that span's part of every plane.
    last = h.section_table(n, sections, sets, span=n)
    assert same_bits(last[:, 0], section[:, n - 1])

    support = h.support_table(n, sets)
    assert same_bits(support[0], h.support_values(_model.POSITION, _model.PERMANENT))
    for q in range(_model.REACTION, _model.SETTLEMENT + 1):
        for b, (code, k) in enumerate(bounds):
            assert same_bits(support[1 + (q - _model.REACTION) * len(bounds) + b],
                             h.support_values(q, code, k)), (q, code, k)
    assert same_bits(h.support_table(n, sets, support=0)[:, 0], support[:, 0])

    extremes = h.extremes_table(n, sets)
    for i, q in enumerate((_model.MOMENT, _model.SHEAR, _model.DEFLECTION)):
        for e, (code, k) in enumerate(extreme_bounds(sets)):
            assert same_bits(extremes[i, e], h.span_extremes(q, code, k)), (q, code, k)

    at_sections, at_supports, over_spans = h.traffic_table(n, sections)
    for i, q in enumerate((_model.MOMENT_RIGHT, _model.SHEAR_RIGHT, _model.DEFLECTION)):
        for x in (_model.TRAFFIC_MIN, _model.TRAFFIC_MAX):
            for f in range(5):
                assert same_bits(at_sections[i, x, f].ravel(), h.traffic_values(q, x, f))
    for i, q in enumerate((_model.REACTION, _model.SUPPORT_MOMENT)):
        for x in (_model.TRAFFIC_MIN, _model.TRAFFIC_MAX):
            for f in range(5):
                assert same_bits(at_supports[i, x, f], h.traffic_values(q, x, f))
    # A span's traffic table: its sections, the supports at its two ends, its extremes.
    one = h.traffic_table(n, sections, span=n)
    assert same_bits(one[0][..., 0, :], at_sections[..., n - 1, :])
    assert same_bits(one[1], at_supports[..., n - 1:])
    assert same_bits(one[2][..., 0], over_spans[..., n - 1])
    if h.count(_model.TRAFFIC_MODELS) == 0:
        # Without traffic: zeros, and -1 for the load model.
        assert not at_sections[:, :, [0, 1, 3, 4]].any() and (at_sections[:, :, 2] == -1).all()
        assert (over_spans[:, :, 2] == -1).all() and not over_spans[:, :, [0, 1, 3, 4, 5]].any()


def test_tables_refuse_what_the_single_reads_refuse():
    h = _model.Handle(json.dumps({"spans": [{"length": 4, "E": 1, "I": 1}] * 2,
                                  "loads": [{"kind": "uniform", "span": "all", "value": 3}]}))
    with pytest.raises(kelvo.KelvoError, match="not analysed"):
        h.section_table(2, 12, 0)
    h.analyse()
    for call in (lambda: h._table("kelvo_section_table", 10, 3),
                 lambda: h._table("kelvo_support_table", 10, -2),
                 lambda: h._table("kelvo_traffic_table", 10, 0)):
        with pytest.raises(kelvo.KelvoError):
            call()
    needed = 2 * (h.count(_model.SECTIONS) + 1) * (1 + 5 * _model.TABLE_PARTS)
    with pytest.raises(kelvo.KelvoError, match=f"count: 100 values cannot hold the {needed} "):
        h._table("kelvo_section_table", 100, _model.ALL)


@pytest.mark.parametrize("case", CASES, ids=[name for name, _ in CASES])
def test_the_one_call_writes_the_four_tables_and_nothing_beyond(case):
    h = handle_of(case)
    n, sections = h.count(_model.SPANS), h.count(_model.SECTIONS)
    sets, traffic = h.count(_model.FACTOR_SETS), h.count(_model.TRAFFIC_MODELS) > 0
    four = [h.section_table(n, sections, sets), h.support_table(n, sets),
            h.extremes_table(n, sets)] + (list(h.traffic_table(n, sections)) if traffic else [])
    sizes = _model.table_sizes(n, sections, sets, traffic)
    assert [sizes[0], sizes[1], sizes[2], sum(t.size for t in four[3:])] == list(sizes)
    # The same handle analysed again, and a handle being built of the same beam, which the call
    # checks first: the same values, and the guard beyond them untouched.
    text = h.beam_text()
    built = _model.Handle.built(_fields.beam_fields(kelvo.parse_beam(text)), finish=False)
    for handle in (h, built):
        values = np.full(sum(sizes) + 1, -7.0)
        assert handle._f.analyse_tables(handle._pointer, values.ctypes.data,
                                        sum(sizes)) == _model.OK
        assert same_bits(values[:-1], np.concatenate([t.ravel() for t in four]))
        assert values[-1] == -7.0
    # The single reads of the handle that the call analysed.
    assert same_bits(built.section_values(_model.MOMENT_RIGHT, _model.UPPER),
                     h.section_values(_model.MOMENT_RIGHT, _model.UPPER))


def test_the_one_call_refuses_as_the_finish_and_the_analysis():
    beam = kelvo.Beam(spans=[kelvo.Span(4.0, 1.0, 1.0)] * 2, loads=[kelvo.Uniform("all", 3.0)])
    fields = _fields.beam_fields(beam)
    sizes = sum(_model.table_sizes(2, 12, 0, False))
    # Too few values: refused before the analysis, nothing written, the handle finished.
    h = _model.Handle.built(fields, finish=False)
    values = np.full(sizes, -7.0)
    with pytest.raises(kelvo.KelvoError, match=f"count: {sizes - 1} values cannot hold the "
                                               f"{sizes} that the call writes"):
        h._check("kelvo_analyse_tables",
                 h._f.analyse_tables(h._pointer, values.ctypes.data, sizes - 1))
    assert (values == -7.0).all() and h.count(_model.SPANS) == 2
    with pytest.raises(kelvo.KelvoError, match="not analysed"):
        h.section_values(_model.MOMENT_RIGHT, _model.UPPER)
    assert h.analyse_tables(2, 12, 0, False).size == sizes
    # A beam the checks refuse: the finish's error; one whose results overflow: the analysis's.
    for broken in (kelvo.Beam(spans=[kelvo.Span(-4.0, 1.0, 1.0)] * 2),
                   kelvo.Beam(spans=[kelvo.Span(4.0, 1.0, 1e-300)] * 2,
                              loads=[kelvo.Uniform("all", 1e300)])):
        finished = _model.Handle.built(_fields.beam_fields(broken), finish=False)
        with pytest.raises(kelvo.InputError) as apart:
            finished.finish()
            finished.analyse()
        at_once = _model.Handle.built(_fields.beam_fields(broken), finish=False)
        with pytest.raises(kelvo.InputError) as together:
            at_once.analyse_tables(2, 12, 0, False)
        assert (together.value.item, together.value.rule) == (apart.value.item,
                                                               apart.value.rule)


# ---- Objects made on first use against the constructors --------------------------------------


def eager_result(path_or_text, name):
    """The objects of a Result as the constructors make them from the single reads (the reading
    that kelvo.analyse did before the tables)."""
    h = _model.Handle(path_or_text, name)
    h.analyse()
    n, sections = h.count(_model.SPANS), h.count(_model.SECTIONS)
    names = [h.factor_set_name(k) for k in range(h.count(_model.FACTOR_SETS))]
    bounds = [(b, code) for b, code in analysis._BOUNDS]
    # The names of the actions and of the sets by their indices, None for -1.
    actions = np.array([h.action_name(k) for k in range(h.count(_model.ACTIONS))] + [None],
                       dtype=object)
    sets = np.array(names + [None], dtype=object)

    def envelope(read, quantities, index):
        def values(code, k=0):
            arrays = [read(q, code, k)[index] for q in quantities]
            return arrays[0] if len(arrays) == 1 else np.stack(arrays, axis=-1)

        def named(table, code, k):
            return table[values(code, k).astype(int)]

        return analysis.Envelope(
            **{b: values(code) for b, code in bounds},
            factored={name: analysis.Bounds(values(_model.FACTORED_LOWER, k),
                                            values(_model.FACTORED_UPPER, k))
                      for k, name in enumerate(names)},
            leading={name: (named(actions, _model.LEADING_LOWER, k),
                            named(actions, _model.LEADING_UPPER, k))
                     for k, name in enumerate(names)},
            governing={name: (named(sets, _model.GOVERNING_LOWER, k),
                              named(sets, _model.GOVERNING_UPPER, k))
                       for k, name in enumerate(names)})

    def sections_of(q, code, k):
        return h.section_values(q, code, k).reshape(n, sections + 1)

    def supports_of(q, code, k):
        return h.support_values(q, code, k)

    def extremes(q, s):
        def row(code, k=0):
            return analysis.Extremes(*map(float, h.span_extremes(q, code, k)[s]))

        def leading(code, k):
            at = h.span_extremes(q, code, k)[s]
            return actions[int(at[0])], actions[int(at[2])]

        return analysis.BoundExtremes(
            row(_model.PERMANENT), row(_model.LOWER), row(_model.UPPER),
            factored={name: (row(_model.FACTORED_LOWER, k), row(_model.FACTORED_UPPER, k))
                      for k, name in enumerate(names)},
            leading={name: (leading(_model.LEADING_LOWER, k), leading(_model.LEADING_UPPER, k))
                     for k, name in enumerate(names)})

    x = sections_of(_model.ABSCISSA, 0, 0)
    positions = supports_of(_model.POSITION, 0, 0)
    spans = [analysis.SpanEnvelope(
        span=s + 1, length=float(x[s, -1]), start=float(positions[s]), x=x[s],
        moment=envelope(sections_of, (_model.MOMENT_LEFT, _model.MOMENT_RIGHT), s),
        shear=envelope(sections_of, (_model.SHEAR_LEFT, _model.SHEAR_RIGHT), s),
        deflection=envelope(sections_of, (_model.DEFLECTION,), s),
        extremes=analysis.SpanExtremes(extremes(_model.MOMENT, s), extremes(_model.SHEAR, s),
                                       extremes(_model.DEFLECTION, s)))
        for s in range(n)]
    every = slice(None)
    supports = analysis.SupportEnvelope(positions,
                                        envelope(supports_of, (_model.REACTION,), every),
                                        envelope(supports_of, (_model.SUPPORT_MOMENT,), every),
                                        envelope(supports_of, (_model.SETTLEMENT,), every))
    traffic = None
    if h.count(_model.TRAFFIC_MODELS):
        def bound(q, shape):
            return analysis.TrafficEnvelope(*(
                analysis.TrafficExtremes(*(h.traffic_values(q, x, f).reshape(shape)
                                           for f in range(5)))
                for x in (_model.TRAFFIC_MIN, _model.TRAFFIC_MAX)))

        grid = (n, sections + 1)
        traffic = {"moment": bound(_model.MOMENT_RIGHT, grid),
                   "shear": bound(_model.SHEAR_RIGHT, grid),
                   "deflection": bound(_model.DEFLECTION, grid),
                   "reaction": bound(_model.REACTION, (n + 1,)),
                   "support_moment": bound(_model.SUPPORT_MOMENT, (n + 1,))}
    return spans, supports, traffic


def assert_same_envelope(ours, theirs, where):
    for name, _ in analysis._BOUNDS:
        assert same_bits(getattr(ours, name), getattr(theirs, name)), f"{where}.{name}"
    assert ours.factored.keys() == theirs.factored.keys()
    for name, pair in theirs.factored.items():
        assert same_bits(ours.factored[name].lower, pair.lower), f"{where}.{name}.lower"
        assert same_bits(ours.factored[name].upper, pair.upper), f"{where}.{name}.upper"
    for given in ("leading", "governing"):
        ours_given, theirs_given = getattr(ours, given), getattr(theirs, given)
        assert ours_given.keys() == theirs_given.keys()
        for name, (lower, upper) in theirs_given.items():
            assert ours_given[name][0].tolist() == lower.tolist(), f"{where}.{given}.{name}"
            assert ours_given[name][1].tolist() == upper.tolist(), f"{where}.{given}.{name}"


def assert_same_result(result, eager):
    spans, supports, traffic = eager
    assert len(result.spans) == len(spans)
    for ours, theirs in zip(result.spans, spans):
        assert (ours.span, ours.length, ours.start) == (theirs.span, theirs.length, theirs.start)
        assert same_bits(ours.x, theirs.x)
        for quantity in ("moment", "shear", "deflection"):
            assert_same_envelope(getattr(ours, quantity), getattr(theirs, quantity),
                                 f"span {ours.span} {quantity}")
        # Dataclass equality: every bound's extremes, factored ones included.
        assert ours.extremes == theirs.extremes
        assert repr(ours.extremes) == repr(theirs.extremes)
    assert same_bits(result.supports.position, supports.position)
    for quantity in ("reaction", "moment", "settlement"):
        assert_same_envelope(getattr(result.supports, quantity), getattr(supports, quantity),
                             f"supports {quantity}")
    if traffic is None:
        assert result.traffic is None
        return
    assert set(result.traffic) == set(traffic)
    for name, envelope in traffic.items():
        for side in ("min", "max"):
            for field in analysis._TRAFFIC_FIELDS:
                assert same_bits(getattr(getattr(result.traffic[name], side), field),
                                 getattr(getattr(envelope, side), field)), (name, side, field)


@pytest.mark.parametrize("case", CASES, ids=[name for name, _ in CASES])
def test_objects_made_on_first_use_equal_the_constructed_ones(case):
    name, source = case
    text = open(source, "rb").read() if os.path.isfile(source) else source
    result = kelvo.analyse(kelvo.parse_beam(text, name))
    assert_same_result(result, eager_result(text, name))


def test_objects_made_on_first_use_copy_pickle_and_compare_as_made_ones():
    result = kelvo.analyse(kelvo.read_beam(os.path.join(EXAMPLES, "bridge_deck.json")))
    span = result.spans[1]
    # Fields that were never read are made by a copy, a pickle and a comparison alike.
    for other in (copy.deepcopy(span), pickle.loads(pickle.dumps(span))):
        assert type(other) is analysis.SpanEnvelope and "_load" not in vars(other)
        assert other.extremes == span.extremes
        assert same_bits(other.moment.upper, span.moment.upper)
    extremes = result.spans[0].extremes.moment
    made = analysis.BoundExtremes(extremes.permanent, extremes.lower, extremes.upper,
                                  dict(extremes.factored), dict(extremes.leading))
    assert made == extremes and extremes == made
    assert result.spans[0] is result.spans[0] and span.moment is span.moment
    with pytest.raises(AttributeError):
        span.no_such_field
    with pytest.raises(AttributeError):
        span.moment = None  # frozen, like the made ones


BRIDGE = os.path.join(EXAMPLES, "traffic", "bridge_deck_traffic.json")


def test_the_traffic_extremes_over_each_span_bound_a_dense_envelope():
    # Brute force: at 600 intervals per span the worst section of the traffic's envelope comes
    # within a small part of the extreme over the span, and never beyond it.
    beam = kelvo.read_beam(BRIDGE)
    result = kelvo.analyse(beam)
    beam.sections = 600
    dense = kelvo.analyse(beam).traffic
    assert len(result.traffic.spans) == len(result.spans)
    for over in result.traffic.spans:
        s = over.span - 1
        assert over.length == result.spans[s].length
        for quantity in ("moment", "shear", "deflection"):
            bound = getattr(over.extremes, quantity)
            sections = dense[quantity]
            scale = max(abs(bound.min.value), abs(bound.max.value))
            top, bottom = sections.max.value[s].max(), sections.min.value[s].min()
            assert top <= bound.max.value * (1 + 1e-12) + 1e-300
            assert bottom >= bound.min.value * (1 + 1e-12) - 1e-300
            assert bound.max.value - top <= 2e-3 * scale, (over.span, quantity)
            assert bottom - bound.min.value <= 2e-3 * scale, (over.span, quantity)
            for extreme in (bound.min, bound.max):
                assert 0.0 <= extreme.x <= over.length
                assert extreme.model in range(len(beam.traffic["models"]))


def test_the_traffic_extremes_over_each_span_equal_the_command(kelvo_command):
    report = json.loads(subprocess.run([kelvo_command, "analyse", BRIDGE, "--format", "json"],
                                       check=True, capture_output=True, text=True).stdout)
    spans = report["traffic"]["spans"]
    if "extremes" not in spans[0]:
        pytest.skip("this kelvo command does not report the traffic's extremes over each span")
    result = kelvo.analyse(kelvo.read_beam(BRIDGE))
    assert len(result.traffic.spans) == len(spans)
    for ours, theirs in zip(result.traffic.spans, spans):
        assert ours.span == theirs["span"]
        for quantity in ("moment", "shear", "deflection"):
            for side in ("min", "max"):
                got = getattr(getattr(ours.extremes, quantity), side)
                want = theirs["extremes"][quantity][side]
                assert (got.x, got.value, got.coexisting) == \
                    (want["x"], want["value"], want["coexisting"]), (ours.span, quantity, side)
                index = want["modelIndex"]
                assert got.model == (-1 if index is None else index)
                assert result.model_name(got.model) == want["model"]
                assert (got.position, got.direction) == \
                    (want.get("position", 0.0), want.get("direction", 0))


# ---- Threads -------------------------------------------------------------------------------


def test_threads_give_the_results_of_one_thread():
    # Every example, with and without a second set, analysed on eight threads at once, each
    # Result's objects first made on the threads; and one Result whose objects eight threads make
    # at the same moment.
    cases = CASES
    texts = [(name, open(source, "rb").read() if os.path.isfile(source) else source)
             for name, source in cases]
    eager = [eager_result(text, name) for name, text in texts]
    results = [[None] * len(texts) for _ in range(8)]
    failures = []
    start = threading.Barrier(8)

    def work(t):
        try:
            start.wait()
            for i in range(len(texts)):
                k = (i + t) % len(texts)
                results[t][k] = kelvo.analyse(kelvo.parse_beam(texts[k][1], texts[k][0]))
                assert_same_result(results[t][k], eager[k])
        except Exception as error:  # noqa: BLE001 (reported below)
            failures.append(error)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures[0]

    shared = kelvo.analyse(kelvo.parse_beam(texts[-1][1], texts[-1][0]))
    start = threading.Barrier(8)

    def touch():
        try:
            start.wait()
            assert_same_result(shared, eager[-1])
        except Exception as error:  # noqa: BLE001
            failures.append(error)

    threads = [threading.Thread(target=touch) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures[0]
