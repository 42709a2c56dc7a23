"""Python beams built by the library's builder (kelvo_builder_*) against the same beams read from
their text by the library's reader: the same beam, the same tables to the last bit, the same
refusal; values of other types go as text and keep the reader's messages."""

import glob
import os
import random

import numpy as np
import pytest

import kelvo
from kelvo import _fields, _model, analysis, io

from conftest import EXAMPLES


def example_beams():
    paths = sorted(glob.glob(os.path.join(EXAMPLES, "**", "*.json"), recursive=True))
    return [p for p in paths if os.path.basename(os.path.dirname(p)) != "vehicles"]


def tables(handle):
    n, sections, sets = (handle.count(what) for what in (_model.SPANS, _model.SECTIONS,
                                                         _model.FACTOR_SETS))
    parts = [handle.section_table(n, sections, sets), handle.support_table(n, sets),
             handle.extremes_table(n, sets), *handle.traffic_table(n, sections)]
    return [part.tobytes() for part in parts]


def outcome(make):
    """The refusal (item, rule) of making and analysing a model, or its text and tables."""
    try:
        handle = make()
        text = handle.beam_text()
        handle.analyse()
    except kelvo.InputError as refused:
        return ("refused", refused.item, refused.rule)
    return ("taken", text, tables(handle))


def both_routes(beam):
    built = outcome(lambda: io.beam_handle(beam))
    read = outcome(lambda: _model.Handle(io.beam_to_json(beam, indent=None)))
    return built, read


@pytest.mark.parametrize("path", example_beams(), ids=os.path.basename)
def test_every_example_built_equals_read(path):
    beam = kelvo.read_beam(path)
    assert _fields.beam_fields(beam) is not None  # the builder's route, not the text's
    built, read = both_routes(beam)
    assert built[0] == "taken"
    assert built == read


def test_the_examples_are_found():
    assert len(example_beams()) >= 5
    assert any(kelvo.read_beam(p).traffic for p in example_beams())


def random_beam(rng):
    """A beam, mostly within the rules and sometimes outside them."""
    n = rng.randint(1, 5)
    spans = [kelvo.Span(rng.choice([rng.uniform(2, 9), -1.0]) if rng.random() < 0.05
                        else rng.uniform(2, 9), rng.uniform(1e6, 4e7), rng.uniform(1e-3, 1e-2))
             for _ in range(n)]
    loads = []
    for _ in range(rng.randint(0, 10)):
        span = rng.randint(1, n + (1 if rng.random() < 0.05 else 0))
        length = spans[min(span, n) - 1].length
        category = rng.choice([kelvo.PERMANENT, kelvo.VARIABLE])
        group = rng.choice([None, None, None, "g", "h", ""])
        kind = rng.randint(0, 4)
        if kind == 0:
            load = kelvo.Uniform(rng.choice(["all", span]), rng.uniform(-20, 20))
        elif kind == 1:
            load = kelvo.Point(span, rng.uniform(-50, 50), rng.uniform(0, abs(length) * 1.05))
        elif kind == 2:
            load = kelvo.Couple(rng.choice([span, 0]), rng.uniform(-50, 50),
                                rng.uniform(0, abs(length)))
        elif kind == 3:
            start = rng.uniform(0, abs(length) / 2)
            load = kelvo.Linear(span, rng.uniform(-9, 9), rng.uniform(-9, 9), start,
                                rng.uniform(0, abs(length) / 2))
        else:
            load = kelvo.Settlement(rng.randint(0, n), rng.uniform(-0.01, 0.01))
        load.category, load.group = category, group
        loads.append(load)
    beam = kelvo.Beam(spans=spans, loads=loads, sections=rng.choice([1, 4, 12, 0]),
                      ends=(rng.choice(["fixed", "pinned", 1e-4]), "pinned"))
    if rng.random() < 0.3:
        beam.supports = [rng.choice([0.0, 1e-5]) for _ in range(n + 1)]
    if rng.random() < 0.3:
        beam.hinges = kelvo.Hinges("redistribution", [rng.uniform(0.5, 1.0)
                                                      for _ in range(n + rng.choice([0, 1]))])
    for k in range(rng.randint(0, 2)):
        beam.factors[f"set{k}"] = kelvo.Factors(1.35, rng.choice([1.0, -1.0, 0.9]), 1.5,
                                                traffic=rng.choice([None, 1.35]))
    if rng.random() < 0.3:
        vehicle = {"name": "truck", "axles": [35.0, 145.0],
                   "spacings": [rng.choice([4.3, {"min": 4.3, "max": 9.0, "step": 0.5},
                                            {"min": 4.3, "max": 6.0}])]}
        beam.traffic = {"step": 0.25, "models": [{"name": "truck", "vehicle": vehicle,
                                                  "lane": rng.choice([0.0, 9.3])}]}
        if rng.random() < 0.5:
            total = sum(abs(s.length) for s in spans)
            beam.traffic["stretch"] = {"from": 0.0, "to": total * rng.choice([0.5, 1.2])}
    return beam


def test_random_beams_built_equal_read():
    rng = random.Random(20261231)
    kinds = set()
    for trial in range(150):
        beam = random_beam(rng)
        assert _fields.beam_fields(beam) is not None
        built, read = both_routes(beam)
        assert built == read, f"trial {trial}"
        kinds.add(built[0])
    assert kinds == {"taken", "refused"}


def analysed_outcome(analyse):
    """The refusal of an analysis, or the tables of its Result."""
    try:
        tables = analyse()._tables
    except kelvo.InputError as refused:
        return ("refused", refused.item, refused.rule)
    parts = [tables.section, tables.support, tables.extremes, *(tables.traffic or ())]
    return ("taken", tables.names, [part.tobytes() for part in parts])


def text_model(beam):
    """A Model of the beam read from its text (InputError if the reader refuses it)."""
    model = analysis.Model.__new__(analysis.Model)
    model._beam = None
    model._handle = _model.Handle(io.beam_to_json(beam, indent=None))
    return model


def test_kelvo_analyse_in_one_call_equals_the_text_analysed_apart():
    """kelvo.analyse builds, checks, analyses and reads a beam in one call of the library; the
    same beam's text read, analysed and read by the calls of a Model gives the same."""
    rng = random.Random(31122026)
    beams = [kelvo.read_beam(path) for path in example_beams()]
    beams += [random_beam(rng) for _ in range(60)]
    kinds = set()
    for trial, beam in enumerate(beams):
        at_once = analysed_outcome(lambda: kelvo.analyse(beam))
        apart = analysed_outcome(lambda: text_model(beam).envelopes())
        assert at_once == apart, f"beam {trial}"
        kinds.add(at_once[0])
    assert kinds == {"taken", "refused"}


@pytest.mark.parametrize("kind", [kelvo.Point, kelvo.Couple, kelvo.Linear])
def test_all_spans_of_another_kind_are_refused_by_the_builder_as_by_the_reader(kind):
    numbers = (3.0, 1.0) if kind is not kelvo.Linear else (3.0, 1.0, 0.0, 1.0)
    beam = kelvo.Beam(spans=[kelvo.Span(6.0, 3e7, 4e-3)] * 2, loads=[kind("all", *numbers)])
    assert _fields.beam_fields(beam) is not None
    built, read = both_routes(beam)
    assert built == read and built[:2] == ("refused", "loads[0].span")


@pytest.mark.parametrize("loads, item", [
    ([kelvo.Point(1, "3", 1.0)], "loads[0].value"),  # a string
    ([kelvo.Point(1, True, 1.0)], "loads[0].value"),  # a boolean is no number
    ([kelvo.Point(1, 3.0, float("nan"))], "loads[0].position"),
    ([kelvo.Point(-1, 3.0, 1.0)], "loads[0].span"),  # a negative span number
    ([kelvo.Uniform(1.0, 3.0)], None),  # a span given as a float
    ([kelvo.Uniform(1, 3.0, group=7)], "loads[0].group"),
    ([kelvo.Settlement("all", 0.01)], "loads[0].support"),  # "all" names spans only
])
def test_other_types_go_as_text_with_the_readers_message(loads, item):
    beam = kelvo.Beam(spans=[kelvo.Span(6.0, 3e7, 4e-3)], loads=loads)
    assert _fields.beam_fields(beam) is None
    built, read = both_routes(beam)
    assert built == read
    if item is not None:
        assert built[:2] == ("refused", item)


def test_numpy_numbers_are_the_python_numbers():
    plain = kelvo.Beam(spans=[kelvo.Span(6.0, 3e7, 4e-3)] * 2,
                       loads=[kelvo.Point(2, 50.0, 4.0), kelvo.Uniform("all", 12)])
    numpy = kelvo.Beam(spans=[kelvo.Span(np.float64(6.0), np.float32(3e7), 4e-3)] * 2,
                       loads=[kelvo.Point(np.int64(2), np.float64(50.0), 4.0),
                              kelvo.Uniform("all", np.int32(12))])
    assert _fields.beam_fields(numpy) is not None
    assert both_routes(numpy) == both_routes(plain)
