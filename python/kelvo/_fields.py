"""A Python Beam as the arrays of the library's builder (kelvo_builder_* of kelvo_model.h).

``beam_fields(beam)`` gathers the fields of a beam whose values are of the types a beam file
holds (numbers, names, the load classes of ``kelvo.model``, a traffic dict of the beam-file
form) into the arrays and strings that the builder reads, or returns None for anything else: a
value of another type, a non-finite number, an unknown key, a missing field, a negative span
number, a string that is not UTF-8 text or holds a NUL. Such a beam goes to the library as the
text of a beam file instead, whose reader names the field and the rule. Nothing here checks a
rule: the values go to the library as they are, and the library's checks of the builder are
those of its reader.
"""

from __future__ import annotations

import math
from array import array
from dataclasses import dataclass
from typing import Optional

import numpy as np

from .model import (EVERY_SPAN, FIXED, PINNED, Beam, Couple, Ends, Factors, Hinges, Linear,
                    Point, Settlement, Span, Uniform)

# Codes of kelvo_model.h.
_KINDS = {Uniform: 1, Point: 2, Couple: 3, Linear: 4, Settlement: 5}
_CATEGORIES = {"permanent": 1, "variable": 2}
_HINGE_MODES = {"none": 0, "redistribution": -1, "capacity": -2}
_ALL = -1  # KELVO_ALL: the span "all" of a uniform load
_NAN = math.nan

# The types of numbers that the text of a beam file writes as numbers (bool is not one).
_NUMBERS = frozenset({float, int, np.float64, np.float32, np.float16, np.int64, np.int32,
                      np.int16, np.int8, np.uint64, np.uint32, np.uint16, np.uint8})
_INTEGERS = frozenset({int, np.int64, np.int32, np.int16, np.int8, np.uint64, np.uint32,
                       np.uint16, np.uint8})
_INT_MIN, _INT_MAX = -(1 << 31), (1 << 31) - 1
_END_NAMES = {FIXED: 0.0, PINNED: 1e12}


class _Other(Exception):
    """A value that the builder's arrays do not hold: the beam goes as text."""


@dataclass
class LoadModelFields:
    name: Optional[bytes]
    lane: float
    vehicle: bool
    vehicle_name: Optional[bytes]
    axles: array
    spacing_min: array
    spacing_max: array
    spacing_step: array


@dataclass
class BeamFields:
    title: Optional[bytes]
    length_unit: Optional[bytes]
    force_unit: Optional[bytes]
    spans: list[array]  # length, E, I
    supports: array
    ends: tuple[float, float]
    kinds: array  # of ints
    load_spans: array
    loads: list[array]  # value, position, end value, length
    categories: array
    groups: Optional[list[Optional[bytes]]]
    hinge_mode: int
    hinges: array
    sections: int
    factors: list[tuple[bytes, float, float, float, float]]
    traffic: Optional[tuple[float, float, float]]
    models: list[LoadModelFields]


def _text(value) -> bytes:
    if type(value) is not str or "\0" in value:
        raise _Other
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError:
        raise _Other from None


def _numbers(values) -> array:
    """An array of doubles of finite numbers, or _Other."""
    if not set(map(type, values)) <= _NUMBERS:
        raise _Other
    try:
        # A finite sum has finite terms (an infinity or a NaN stays in it); a sum that is not
        # finite from finite terms only sends the beam as text.
        if not math.isfinite(sum(values)):
            raise _Other
        return array("d", values)
    except OverflowError:
        raise _Other from None


def _ints(values) -> array:
    return array("i", values)


def address(values: array) -> int:
    """The address of an array's first element, for a pointer of the C interface."""
    return values.buffer_info()[0]


_EMPTY = array("d")


def _number(value) -> float:
    if type(value) not in _NUMBERS:
        raise _Other
    try:
        number = float(value)
    except OverflowError:
        raise _Other from None
    if not math.isfinite(number):
        raise _Other
    return number


def _integer(value) -> int:
    if type(value) not in _INTEGERS or not _INT_MIN <= value <= _INT_MAX:
        raise _Other
    return int(value)


def _keys(data, known, required=()) -> dict:
    if type(data) is not dict or not data.keys() <= known or not set(required) <= data.keys():
        raise _Other
    return data


def _end(value) -> float:
    if type(value) is str:
        if value not in _END_NAMES:
            raise _Other
        return _END_NAMES[value]
    return _number(value)


def _load_model(data) -> LoadModelFields:
    model = _keys(data, {"name", "vehicle", "lane"})
    name = _text(model["name"]) if "name" in model else None
    lane = _number(model["lane"]) if "lane" in model else 0.0
    empty = _EMPTY
    if "vehicle" not in model:
        return LoadModelFields(name, lane, False, None, empty, empty, empty, empty)
    vehicle = _keys(model["vehicle"], {"name", "axles", "spacings"}, ("axles",))
    axles = vehicle["axles"]
    spacings = vehicle.get("spacings", [])
    if type(axles) is not list or type(spacings) is not list:
        raise _Other
    low, high, step = [], [], []
    for spacing in spacings:
        if type(spacing) is dict:
            _keys(spacing, {"min", "max", "step"}, ("min", "max"))
            low.append(spacing["min"])
            high.append(spacing["max"])
            step.append(_number(spacing["step"]) if "step" in spacing else _NAN)
        else:
            low.append(spacing)
            high.append(spacing)
            step.append(_NAN)
    return LoadModelFields(name, lane, True,
                           _text(vehicle["name"]) if "name" in vehicle else None,
                           _numbers(axles), _numbers(low), _numbers(high),
                           array("d", step))


def _traffic(data) -> tuple[Optional[tuple[float, float, float]], list[LoadModelFields]]:
    if data is None:
        return None, []
    traffic = _keys(data, {"step", "stretch", "models"}, ("models",))
    step = _number(traffic["step"]) if "step" in traffic else _NAN
    start = end = _NAN
    if "stretch" in traffic:
        stretch = _keys(traffic["stretch"], {"from", "to"}, ("from", "to"))
        start, end = _number(stretch["from"]), _number(stretch["to"])
    if type(traffic["models"]) is not list:
        raise _Other
    return (step, start, end), [_load_model(model) for model in traffic["models"]]


# Each load class's fields as one row: kind, span (or support), value (or start), position, end
# value, length, category, group. The span "all" of a uniform load is _EVERY until the spans are
# checked, so that a negative span number given as such is told apart from it.
_EVERY = -(1 << 40)


def _uniform(d):
    span = d["span"]
    return (1, _EVERY if type(span) is str and span == EVERY_SPAN else span, d["value"], 0.0,
            0.0, 0.0, d["category"], d["group"])


_ROWS = {
    Uniform: _uniform,
    Point: lambda d: (2, d["span"], d["value"], d["position"], 0.0, 0.0, d["category"],
                      d["group"]),
    Couple: lambda d: (3, d["span"], d["value"], d["position"], 0.0, 0.0, d["category"],
                       d["group"]),
    Linear: lambda d: (4, d["span"], d["start"], d["position"], d["end"], d["length"],
                       d["category"], d["group"]),
    Settlement: lambda d: (5, d["support"], d["value"], 0.0, 0.0, 0.0, d["category"],
                           d["group"]),
}


def _load_spans(spans) -> array:
    if not set(map(type, spans)) <= _INTEGERS:
        raise _Other
    if min(spans) < 0:
        # A negative number goes as text, for the reader's own words about it.
        if any(span != _EVERY for span in spans if span < 0):
            raise _Other
        spans = [_ALL if span == _EVERY else span for span in spans]
    if max(spans) > _INT_MAX:
        raise _Other
    return _ints(spans)


def _loads(loads):
    if not loads:
        return _ints([]), _ints([]), [_EMPTY] * 4, _ints([]), None
    rows = [_ROWS[type(load)](load.__dict__) for load in loads]  # KeyError: another class
    kinds, spans, values, positions, ends, lengths, categories, groups = zip(*rows)
    _numbers(values + positions + ends + lengths)
    table = [array("d", values), array("d", positions), array("d", ends), array("d", lengths)]
    codes = [_CATEGORIES[category] for category in categories]
    if groups.count(None) == len(groups):
        groups = None
    else:
        groups = [None if group is None else _text(group) for group in groups]
    return _ints(kinds), _load_spans(spans), table, _ints(codes), groups


def beam_fields(beam: Beam) -> Optional[BeamFields]:
    """The builder's fields of the beam, or None when it goes as text."""
    try:
        return _fields(beam)
    except (_Other, KeyError, TypeError, AttributeError):
        return None


def _fields(beam: Beam) -> BeamFields:
    if type(beam.spans) not in (list, tuple) or type(beam.loads) not in (list, tuple):
        raise _Other
    if not all(type(span) is Span for span in beam.spans):
        raise _Other
    spans = [span.__dict__ for span in beam.spans]
    span_table = [_numbers([s[name] for s in spans]) for name in ("length", "E", "I")]
    supports = _numbers(list(beam.supports)) if beam.supports is not None else _EMPTY
    if type(beam.ends) is not Ends:
        raise _Other
    ends = (_end(beam.ends.left), _end(beam.ends.right))
    kinds, load_spans, loads, categories, groups = _loads(beam.loads)
    hinges = beam.hinges
    if type(hinges) is not Hinges:
        raise _Other
    mode = _HINGE_MODES[hinges.mode]
    coefficients = _numbers(list(hinges.coefficients)) if mode != 0 else _EMPTY
    sections = _integer(beam.sections)
    if type(beam.factors) is not dict:
        raise _Other
    factors = []
    for name, f in beam.factors.items():
        if type(f) is not Factors:
            raise _Other
        factors.append((_text(name), _number(f.permanent_unfavourable),
                        _number(f.permanent_favourable), _number(f.variable),
                        _NAN if f.traffic is None else _number(f.traffic)))
    title = _text(beam.title) if beam.title else None
    length_unit = force_unit = None
    if beam.units is not None:
        units = _keys(beam.units, {"length", "force"})
        length_unit = _text(units["length"]) if "length" in units else None
        force_unit = _text(units["force"]) if "force" in units else None
    traffic, models = _traffic(beam.traffic)
    return BeamFields(title, length_unit, force_unit, span_table, supports,
                      ends, kinds, load_spans, loads, categories, groups, mode, coefficients,
                      sections, factors, traffic, models)
