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

import json
import math
import struct
from array import array
from dataclasses import dataclass
from operator import attrgetter
from typing import Optional

import numpy as np

from .model import (EVERY_SPAN, FIXED, PINNED, Action, Beam, Combination, CombinationEnvelope,
                    Couple, Ends, Factors, Hinges, Linear, Point, Settlement, Span, Uniform)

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


class BeamFields:
    """A beam's fields as the builder reads them: ``packed``, the KelvoBeamFields of
    kelvo_builder_beam, pointing into the arrays that the object keeps; the traffic's step and
    stretch (None without traffic) and load models, for their own builder calls; and the counts
    that size the beam's tables."""

    __slots__ = ("packed", "spans", "sections", "factor_names", "traffic", "models", "actions",
                 "_keep")

    def __init__(self, packed, spans, sections, factor_names, traffic, models, actions, keep):
        self.packed = packed
        self.spans = spans
        self.sections = sections
        self.factor_names = factor_names
        self.traffic = traffic
        self.models = models
        self.actions = actions
        self._keep = keep


@dataclass
class ActionFields:
    """The actions of a beam and what names them, for their builder calls: each action's name,
    kind code and psi; the loads' action names (None without any); the traffic's action (None
    for none); each combination's and envelope's JSON object as the beam file writes it."""

    actions: list
    load_actions: Optional[list]
    traffic_action: Optional[bytes]
    combinations: list
    envelopes: list
    set_names: list  # the names of the sets of factors that they add to the results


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
    traffic = _keys(data, {"step", "stretch", "models", "action"}, ("models",))
    step = _number(traffic["step"]) if "step" in traffic else _NAN
    start = end = _NAN
    if "stretch" in traffic:
        stretch = _keys(traffic["stretch"], {"from", "to"}, ("from", "to"))
        start, end = _number(stretch["from"]), _number(stretch["to"])
    if type(traffic["models"]) is not list:
        raise _Other
    return (step, start, end), [_load_model(model) for model in traffic["models"]]


# Each load class's fields as one row, read by one C-level call per load: span (or support),
# value (or start), position, end value, length, category, group. A kind without a field repeats
# its value there, which the builder does not read for that kind.
_ROW_OF = {
    Uniform: attrgetter("span", "value", "value", "value", "value", "category", "group"),
    Point: attrgetter("span", "value", "position", "value", "value", "category", "group"),
    Couple: attrgetter("span", "value", "position", "value", "value", "category", "group"),
    Linear: attrgetter("span", "start", "position", "end", "length", "category", "group"),
    Settlement: attrgetter("support", "value", "value", "value", "value", "category", "group"),
}
_GET = type(_ROW_OF[Uniform]).__call__  # getter(load), mapped over two sequences
_SPAN_ROW = attrgetter("length", "E", "I")
# The span "all" by its code, for each kind of load (a settlement's support has no "all").
_EVERY_OF = {kind: {EVERY_SPAN: _ALL} for kind in _KINDS.values()}
_EVERY_OF[_KINDS[Settlement]] = {}

# KelvoBeamFields of kelvo_model.h in the platform's layout (struct aligns as the compiler does).
_BEAM_FIELDS = struct.Struct("@PPPiPPPiPddiPPPPPPPPiiPiiPP")
_POINTER = struct.calcsize("P")
_POINTERS = {8: "Q", 4: "I"}[_POINTER]


def _load_spans(kinds, spans) -> tuple:
    """The loaded spans (settled supports), "all" as KELVO_ALL (the builder refuses it for a
    kind other than uniform as the reader does); a negative number goes as text, for the
    reader's own words about it (a -1 would read as "all"), and so does another string, or one
    where a settlement names its support."""
    if set(map(type, spans)) <= _INTEGERS:
        if min(spans) < 0:
            raise _Other
        return spans
    numbers = tuple(map(dict.get, map(_EVERY_OF.__getitem__, kinds), spans, spans))
    if not set(map(type, numbers)) <= _INTEGERS or min(numbers) < _ALL or \
            numbers.count(_ALL) != spans.count(EVERY_SPAN):
        raise _Other
    return numbers


def beam_fields(beam: Beam) -> Optional[BeamFields]:
    """The builder's fields of the beam, or None when it goes as text."""
    try:
        return _fields(beam)
    except (_Other, KeyError, TypeError, AttributeError, OverflowError, struct.error):
        return None


def _fields(beam: Beam) -> BeamFields:
    spans, loads = beam.spans, beam.loads
    if type(spans) not in (list, tuple) or type(loads) not in (list, tuple):
        raise _Other
    if not set(map(type, spans)) <= {Span}:
        raise _Other
    n, m = len(spans), len(loads)
    lengths, e, i = zip(*map(_SPAN_ROW, spans)) if n else ((), (), ())
    supports = tuple(beam.supports) if beam.supports is not None else ()
    if type(beam.ends) is not Ends:
        raise _Other
    ends = (_end(beam.ends.left), _end(beam.ends.right))
    hinges = beam.hinges
    if type(hinges) is not Hinges:
        raise _Other
    mode = _HINGE_MODES[hinges.mode]
    coefficients = tuple(hinges.coefficients) if mode != 0 else ()
    if m:
        classes = list(map(type, loads))
        kinds = tuple(map(_KINDS.__getitem__, classes))  # KeyError: another class
        load_spans, values, positions, end_values, load_lengths, categories, groups = zip(
            *map(_GET, map(_ROW_OF.__getitem__, classes), loads))
        load_spans = _load_spans(kinds, load_spans)
        codes = tuple(map(_CATEGORIES.__getitem__, categories))
    else:
        kinds = load_spans = values = positions = end_values = load_lengths = codes = ()
        groups = ()
    # Every number in one array: finite numbers of the types a beam file holds (a finite sum
    # has finite terms; a sum that is not finite from finite terms only sends the beam as text).
    numbers = (lengths + e + i + supports + values + positions + end_values + load_lengths +
               coefficients)
    if not set(map(type, numbers)) <= _NUMBERS or not math.isfinite(sum(numbers)):
        raise _Other
    sections = _integer(beam.sections)
    if type(beam.factors) is not dict:
        raise _Other
    names, factors = [], []
    for name, f in beam.factors.items():
        if type(f) is not Factors:
            raise _Other
        names.append(name)
        factors += (_number(f.permanent_unfavourable), _number(f.permanent_favourable),
                    _number(f.variable), _NAN if f.traffic is None else _number(f.traffic))
    doubles = array("d")
    doubles.frombytes(struct.pack(f"{len(numbers) + len(factors)}d", *numbers, *factors))
    ints = array("i")
    ints.frombytes(struct.pack(f"{3 * m}i", *kinds, *load_spans, *codes))
    # The texts, each NUL-terminated in one buffer (a group named by many loads once), and the
    # pointers of the loads' groups and of the sets' names.
    title = _text(beam.title) if beam.title else None
    length_unit = force_unit = None
    if beam.units is not None:
        units = _keys(beam.units, {"length", "force"})
        length_unit = _text(units["length"]) if "length" in units else None
        force_unit = _text(units["force"]) if "force" in units else None
    grouped = m > 0 and groups.count(None) != m
    named = sorted(set(groups) - {None}) if grouped else []  # TypeError: unhashable
    texts = [title, length_unit, force_unit, *map(_text, named), *map(_text, names)]
    blob = array("b")
    blob.frombytes(b"\0".join(b"" if t is None else t for t in texts) + b"\0")
    at = blob.buffer_info()[0]
    pointers = []
    for t in texts:  # a None keeps its place in the buffer, as an empty text
        pointers.append(0 if t is None else at)
        at += (0 if t is None else len(t)) + 1
    table = array(_POINTERS)
    if grouped:
        where = dict(zip(named, pointers[3:]))
        where[None] = 0
        table.extend(map(where.__getitem__, groups))
    table.extend(pointers[3 + len(named):])
    d = doubles.buffer_info()[0]
    k = ints.buffer_info()[0]
    p = table.buffer_info()[0]

    def column(offset):  # the address of the doubles from `offset` on
        return d + 8 * offset

    # Offsets of the arrays in `doubles`, in the order of `numbers`.
    at_e, at_i, at_supports = n, 2 * n, 3 * n
    at_values = at_supports + len(supports)
    at_hinges = at_values + 4 * m
    packed = _BEAM_FIELDS.pack(
        pointers[0], pointers[1], pointers[2],
        n, column(0), column(at_e), column(at_i),
        len(supports), column(at_supports), ends[0], ends[1],
        m, k, k + 4 * m, column(at_values), column(at_values + m), column(at_values + 2 * m),
        column(at_values + 3 * m), k + 8 * m, p if grouped else 0,
        mode, len(coefficients), column(at_hinges), sections,
        len(names), p + _POINTER * (m if grouped else 0), column(at_hinges + len(coefficients)))
    traffic, models = _traffic(beam.traffic)
    actions = _actions(beam, loads)
    return BeamFields(packed, n, sections, names, traffic, models, actions,
                      (doubles, ints, blob, table))


def _object_json(data) -> bytes:
    """The JSON text of one object of a beam file (a combination, an envelope), or _Other for
    values that JSON does not write as the reader reads them."""
    try:
        return json.dumps(data, allow_nan=False).encode("utf-8")
    except (TypeError, ValueError, UnicodeEncodeError):
        raise _Other from None


def _actions(beam: Beam, loads) -> Optional[ActionFields]:
    """The actions of the beam and what names them (None for a beam of none)."""
    named = [load.action for load in loads]
    traffic_action = beam.traffic.get("action") if type(beam.traffic) is dict else None
    if not beam.actions and not beam.combinations and not beam.envelopes and \
            named.count(None) == len(named) and traffic_action is None:
        return None
    for values, cls in ((beam.actions, Action), (beam.combinations, Combination),
                        (beam.envelopes, CombinationEnvelope)):
        if type(values) not in (list, tuple) or not set(map(type, values)) <= {cls}:
            raise _Other
    actions = [(_text(a.name), _CATEGORIES[a.kind], _number(a.psi0), _number(a.psi1),
                _number(a.psi2)) for a in beam.actions]
    load_actions = (None if named.count(None) == len(named)
                    else [None if name is None else _text(name) for name in named])
    return ActionFields(actions, load_actions,
                        None if traffic_action is None else _text(traffic_action),
                        [_object_json(c.to_dict()) for c in beam.combinations],
                        [_object_json(e.to_dict()) for e in beam.envelopes],
                        [c.name for c in (*beam.combinations, *beam.envelopes)])
