"""A continuous beam described in Python: spans, supports, end restraints, loads, a plastic-hinge
setting, the number of sections and partial factors.

Numbering follows the library: spans 1..n from left to right, supports 0..n, span i between
supports i-1 and i, positions measured from the left support of their span. Signs: loads, forces
and settlements positive downward; couples positive clockwise; moments positive when sagging;
shear the derivative of the moment; rotations positive counterclockwise; reactions positive
upward; span deflections positive downward. Units are the caller's and must be consistent.

``Beam.check()`` applies every rule, in the order of the fields, and raises ``InputError`` at the
first one broken, naming the field as a beam file writes it (``loads[3].position``).
"""

from __future__ import annotations

import copy
import math
import numbers
from dataclasses import dataclass, field
from typing import ClassVar, Optional, Union

import numpy as np

from . import _native
from .errors import InputError, describe, format_number

__all__ = [
    "PERMANENT",
    "VARIABLE",
    "FIXED",
    "PINNED",
    "EVERY_SPAN",
    "FIXED_END",
    "PINNED_END",
    "Span",
    "Ends",
    "Uniform",
    "Point",
    "Couple",
    "Linear",
    "Settlement",
    "LOAD_KINDS",
    "Hinges",
    "Factors",
    "Beam",
]

PERMANENT = "permanent"
VARIABLE = "variable"
CATEGORY_CODES = {PERMANENT: 1, VARIABLE: 2}

FIXED = "fixed"
PINNED = "pinned"
# Rotational flexibility of an end restraint (end rotation per unit end moment): a clamped end
# holds the rotation, a pinned one holds nothing.
FIXED_END = 0.0
PINNED_END = 1e12

# The span of a uniform load that acts on every span, each span on its own.
EVERY_SPAN = "all"

HINGE_MODES = {"none": 0, "redistribution": -1, "capacity": -2}
# Hinge coefficients of the supports beyond the beam's last one: a factor of 1 and a capacity
# that no moment reaches both leave a support uncorrected.
REDISTRIBUTION_PADDING = 1.0
CAPACITY_PADDING = -1e5

MAX_SPANS = _native.MAX_SPANS
MAX_LOADS = _native.MAX_LOADS
MAX_SECTIONS = _native.MAX_SECTIONS

# Slack of a position against the span length, relative to the length: a load that ends at
# 0.1 + 0.2 on a span of 0.3 lies on the span.
POSITION_SLACK = 1e-12

End = Union[str, float]


# ---- Rules shared by the fields ----------------------------------------------------------------


def _is_number(value) -> bool:
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _number(item: str, value) -> float:
    """The form of a number: any real number, also an infinite one or nan (rules come later)."""
    if not _is_number(value):
        raise InputError(item, "expected a number, got " + describe(value))
    return float(value)


def _whole(item: str, value) -> int:
    v = _number(item, value)
    if not (-1e9 <= v <= 1e9) or math.trunc(v) != v:
        raise InputError(item, f"{format_number(v)} is not a whole number")
    return int(v)


def _finite(item: str, value) -> float:
    value = float(value)
    if not math.isfinite(value):
        raise InputError(item, f"{format_number(value)} is not a finite number")
    return value


def _positive(item: str, value) -> float:
    value = _finite(item, value)
    if not value > 0.0:
        raise InputError(item, f"{format_number(value)} is not positive")
    return value


def _not_negative(item: str, value) -> float:
    value = _finite(item, value)
    if value < 0.0:
        raise InputError(item, f"{format_number(value)} is negative")
    return value


# ---- Beam data ---------------------------------------------------------------------------------


@dataclass
class Span:
    """One span: its length, modulus of elasticity E and second moment of area I."""

    length: float
    E: float
    I: float  # noqa: E741 (the engineer's name)

    @property
    def stiffness(self) -> float:
        return self.E * self.I


def end_flexibility(end: End) -> float:
    """The rotational flexibility of an end restraint given as ``"fixed"``, ``"pinned"`` or a
    number."""
    if end == FIXED:
        return FIXED_END
    if end == PINNED:
        return PINNED_END
    return float(end)


@dataclass
class Ends:
    """The two end restraints: ``"fixed"``, ``"pinned"`` or a rotational flexibility >= 0."""

    left: End = PINNED
    right: End = PINNED


@dataclass
class _Load:
    category: str = field(default=PERMANENT, kw_only=True)
    group: Optional[str] = field(default=None, kw_only=True)

    kind: ClassVar[str] = ""
    code: ClassVar[int] = 0

    def _row_fields(self) -> tuple[float, float, float, float, float]:
        """span, value, position, end value, loaded length as the loads row holds them."""
        raise NotImplementedError


@dataclass
class Uniform(_Load):
    """A uniform intensity over the whole of a span; span ``"all"`` loads every span, each on its
    own (a variable load enters each bound only through the spans where it makes it worse)."""

    span: Union[int, str]
    value: float
    kind: ClassVar[str] = "uniform"
    code: ClassVar[int] = 1

    def _row_fields(self):
        span = 0 if self.span == EVERY_SPAN else self.span
        return (span, self.value, 0.0, 0.0, 0.0)


@dataclass
class Point(_Load):
    """A force at ``position`` from the left support of its span."""

    span: int
    value: float
    position: float
    kind: ClassVar[str] = "point"
    code: ClassVar[int] = 2

    def _row_fields(self):
        return (self.span, self.value, self.position, 0.0, 0.0)


@dataclass
class Couple(_Load):
    """A clockwise couple at ``position`` from the left support of its span."""

    span: int
    value: float
    position: float
    kind: ClassVar[str] = "couple"
    code: ClassVar[int] = 3

    def _row_fields(self):
        return (self.span, self.value, self.position, 0.0, 0.0)


@dataclass
class Linear(_Load):
    """A linearly varying intensity, ``start`` at ``position`` to ``end`` at ``position +
    length``."""

    span: int
    start: float
    end: float
    position: float
    length: float
    kind: ClassVar[str] = "linear"
    code: ClassVar[int] = 4

    def _row_fields(self):
        return (self.span, self.start, self.position, self.end, self.length)


@dataclass
class Settlement(_Load):
    """An imposed settlement (downward) of support ``support`` (0..n)."""

    support: int
    value: float
    kind: ClassVar[str] = "settlement"
    code: ClassVar[int] = 5

    def _row_fields(self):
        return (self.support, self.value, 0.0, 0.0, 0.0)


LOAD_KINDS = {cls.kind: cls for cls in (Uniform, Point, Couple, Linear, Settlement)}
# The number fields of each kind, in the order of a beam file.
_LOAD_NUMBERS = {
    "uniform": ("value",),
    "point": ("value", "position"),
    "couple": ("value", "position"),
    "linear": ("start", "end", "position", "length"),
    "settlement": ("value",),
}
Load = Union[Uniform, Point, Couple, Linear, Settlement]


@dataclass
class Hinges:
    """Plastic-hinge setting. ``"redistribution"``: coefficient c of a support scales its
    permanent moment by c. ``"capacity"``: c is the (negative) hogging moment the support can
    carry. One coefficient per support 0..n; ``"none"`` needs none."""

    mode: str = "none"
    coefficients: list[float] = field(default_factory=list)


@dataclass
class Factors:
    """Partial factors of a limit state: the permanent part of a value takes the unfavourable
    factor when it acts in the direction of the bound and the favourable one otherwise; the
    variable part takes the variable factor."""

    permanent_unfavourable: float = 1.0
    permanent_favourable: float = 1.0
    variable: float = 1.0


# Names of the partial factors in a beam file.
FACTOR_FIELDS = {"permanentUnfavourable": "permanent_unfavourable",
                 "permanentFavourable": "permanent_favourable",
                 "variable": "variable"}


@dataclass
class Beam:
    """A continuous beam with its loads and analysis settings."""

    spans: list[Span]
    supports: Optional[list[float]] = None  # vertical flexibility per support 0..n; None: rigid
    ends: Ends = field(default_factory=Ends)
    loads: list[Load] = field(default_factory=list)
    hinges: Hinges = field(default_factory=Hinges)
    sections: int = MAX_SECTIONS  # intervals per span (1..12): sections 0..N
    factors: dict[str, Factors] = field(default_factory=dict)
    title: str = ""
    units: Optional[dict[str, str]] = None

    def __post_init__(self):
        if isinstance(self.ends, (tuple, list)) and len(self.ends) == 2:
            self.ends = Ends(*self.ends)

    # -- rules ------------------------------------------------------------------------------

    def check(self) -> None:
        """Raises InputError at the first rule that the beam breaks: first the form of every
        field in the order of a beam file (types, whole numbers, names, the counts that the
        analyses hold), then the rules of the values (positive lengths and stiffnesses, loads on
        spans that exist and inside them, groups of one category, the hinge coefficients, the
        number of sections)."""
        self._check_form()
        self._check_spans()
        self._check_supports()
        self._check_loads()
        self._check_hinges()
        self._check_sections()

    # The form: what a beam file's reader finds while it reads.

    def _check_form(self) -> None:
        if not isinstance(self.title, str):
            raise InputError("title", "expected a string, got " + describe(self.title))
        if self.units is not None:
            if not isinstance(self.units, dict):
                raise InputError("units", "expected an object, got " + describe(self.units))
            for key, text in self.units.items():
                if key not in ("length", "force"):
                    raise InputError(f"units.{key}", "unknown field (known here: length, force)")
                if not isinstance(text, str):
                    raise InputError(f"units.{key}", "expected a string, got " + describe(text))
        if not isinstance(self.spans, (list, tuple)):
            raise InputError("spans", "expected an array, got " + describe(self.spans))
        for i, span in enumerate(self.spans[:MAX_SPANS + 1]):
            item = f"spans[{i}]"
            if not isinstance(span, Span):
                raise InputError(item, "expected a Span, got " + describe(span))
            for key in ("length", "E", "I"):
                _number(f"{item}.{key}", getattr(span, key))
        if len(self.spans) > MAX_SPANS:
            raise InputError("spans", f"a beam has 1 to {MAX_SPANS} spans, got {len(self.spans)}")
        if self.supports is not None:
            if not isinstance(self.supports, (list, tuple)):
                raise InputError("supports", "expected an array, got " + describe(self.supports))
            for i, flexibility in enumerate(self.supports):
                _number(f"supports[{i}].flexibility", flexibility)
        if not isinstance(self.ends, Ends):
            raise InputError("ends", "expected an Ends, got " + describe(self.ends))
        for side in ("left", "right"):
            end = getattr(self.ends, side)
            if isinstance(end, str):
                if end not in (FIXED, PINNED):
                    raise InputError(f"ends.{side}",
                                     f'"{end}" is not "fixed", "pinned" or {{"flexibility": e}}')
            elif not _is_number(end):
                raise InputError(f"ends.{side}", 'expected "fixed", "pinned" or {"flexibility": '
                                                 'e}, got ' + describe(end))
        if not isinstance(self.loads, (list, tuple)):
            raise InputError("loads", "expected an array, got " + describe(self.loads))
        if len(self.loads) > MAX_LOADS:
            raise InputError("loads", f"a beam carries at most {MAX_LOADS} loads, got "
                                      f"{len(self.loads)}")
        for i, load in enumerate(self.loads):
            self._check_load_form(load, f"loads[{i}]")
        hinges = self.hinges
        if not isinstance(hinges, Hinges):
            raise InputError("hinges", "expected a Hinges, got " + describe(hinges))
        if not isinstance(hinges.mode, str):
            raise InputError("hinges.mode", "expected a string, got " + describe(hinges.mode))
        if hinges.mode not in HINGE_MODES:
            raise InputError("hinges.mode",
                             f'"{hinges.mode}" is not "none", "redistribution" or "capacity"')
        for i, c in enumerate(hinges.coefficients):
            _number(f"hinges.coefficients[{i}]", c)
        _whole("sections", self.sections)
        if not isinstance(self.factors, dict):
            raise InputError("factors", "expected an object, got " + describe(self.factors))
        for name, factors in self.factors.items():
            item = f"factors.{name}"
            if not isinstance(factors, Factors):
                raise InputError(item, "expected a Factors, got " + describe(factors))
            for key, attribute in FACTOR_FIELDS.items():
                factor = _number(f"{item}.{key}", getattr(factors, attribute))
                if not math.isfinite(factor) or factor < 0.0:
                    raise InputError(f"{item}.{key}", f"{format_number(factor)} is not a finite "
                                                      "factor of 0 or more")

    @staticmethod
    def _check_load_form(load, item: str) -> None:
        if not isinstance(load, tuple(LOAD_KINDS.values())):
            raise InputError(item, "expected a load (Uniform, Point, Couple, Linear or "
                                   "Settlement), got " + describe(load))
        if isinstance(load, Settlement):
            _whole(item + ".support", load.support)
        else:
            span = load.span
            if isinstance(span, str):
                if span != EVERY_SPAN:
                    raise InputError(item + ".span",
                                     describe(span) + ' is not a span number or "all"')
                if not isinstance(load, Uniform):
                    raise InputError(item + ".span", 'only a uniform load may act on "all" spans')
            elif _whole(item + ".span", span) == 0:
                raise InputError(item + ".span",
                                 'spans are numbered from 1 (write "all" for every span)')
        for key in _LOAD_NUMBERS[load.kind]:
            _number(f"{item}.{key}", getattr(load, key))
        if not isinstance(load.category, str):
            raise InputError(item + ".category",
                             "expected a string, got " + describe(load.category))
        if load.category not in CATEGORY_CODES:
            raise InputError(item + ".category",
                             f'"{load.category}" is not "permanent" or "variable"')
        if load.group is not None:
            if not isinstance(load.group, str):
                raise InputError(item + ".group", "expected a string, got " + describe(load.group))
            if not load.group:
                raise InputError(item + ".group", "a group needs a name")

    # The rules of the values, in the order of the fields.

    def _check_spans(self) -> None:
        n = len(self.spans)
        if not 1 <= n <= MAX_SPANS:
            raise InputError("spans", f"a beam has 1 to {MAX_SPANS} spans, got {n}")
        for i, span in enumerate(self.spans):
            item = f"spans[{i}]"
            _positive(item + ".length", span.length)
            _positive(item + ".E", span.E)
            _positive(item + ".I", span.I)

    def _check_supports(self) -> None:
        n = len(self.spans)
        if self.supports is not None and len(self.supports) != 0:
            if len(self.supports) != n + 1:
                raise InputError("supports", f"a beam of {n} spans has {n + 1} supports, got "
                                             f"{len(self.supports)}")
            for i, flexibility in enumerate(self.supports):
                _not_negative(f"supports[{i}].flexibility", flexibility)
        for side in ("left", "right"):
            _not_negative(f"ends.{side}", end_flexibility(getattr(self.ends, side)))

    def _check_load(self, load, item: str) -> None:
        n = len(self.spans)
        if isinstance(load, Settlement):
            support = int(load.support)
            if not 0 <= support <= n:
                raise InputError(item + ".support",
                                 f"the beam has no support {support} (supports are 0 to {n})")
            _finite(item + ".value", load.value)
            return
        if isinstance(load, Uniform) and load.span == EVERY_SPAN:
            _finite(item + ".value", load.value)
            return
        span = int(load.span)
        if not 1 <= span <= n:
            raise InputError(item + ".span", f"the beam has no span {span} (spans are 1 to {n})")
        length = float(self.spans[span - 1].length)
        if isinstance(load, Uniform):
            _finite(item + ".value", load.value)
        elif isinstance(load, (Point, Couple)):
            _finite(item + ".value", load.value)
            self._check_position(item + ".position", load.position, span, length)
        else:
            _finite(item + ".start", load.start)
            _finite(item + ".end", load.end)
            position = self._check_position(item + ".position", load.position, span, length)
            loaded = _not_negative(item + ".length", load.length)
            end = position + loaded
            if end > length * (1.0 + POSITION_SLACK):
                raise InputError(item + ".length",
                                 f"the load from {format_number(position)} over "
                                 f"{format_number(loaded)} ends at {format_number(end)}, beyond "
                                 f"span {span}, whose length is {format_number(length)}")

    @staticmethod
    def _check_position(item: str, position, span: int, length: float) -> float:
        position = _finite(item, position)
        if position < 0.0:
            raise InputError(item, f"{format_number(position)} lies before the start of span "
                                   f"{span}")
        if position > length * (1.0 + POSITION_SLACK):
            raise InputError(item, f"{format_number(position)} lies beyond span {span}, whose "
                                   f"length is {format_number(length)}")
        return position

    def _check_loads(self) -> None:
        first_of_group: dict[str, int] = {}
        for i, load in enumerate(self.loads):
            item = f"loads[{i}]"
            self._check_load(load, item)
            if not load.group:
                continue
            first = first_of_group.setdefault(load.group, i)
            leader = self.loads[first]
            if leader.category != load.category:
                raise InputError(item + ".category",
                                 f'{load.category} in group "{load.group}", whose first load '
                                 f"(loads[{first}]) is {leader.category}")

    def _check_hinges(self) -> None:
        if self.hinges.mode == "none":
            return
        n = len(self.spans)
        coefficients = self.hinges.coefficients
        if len(coefficients) != n + 1:
            raise InputError("hinges.coefficients",
                             f"a beam of {n} spans needs {n + 1} coefficients (supports 0 to "
                             f"{n}), got {len(coefficients)}")
        for i, c in enumerate(coefficients):
            _finite(f"hinges.coefficients[{i}]", c)

    def _check_sections(self) -> None:
        sections = int(self.sections)
        if not 1 <= sections <= MAX_SECTIONS:
            raise InputError("sections", f"{sections} is outside 1 to {MAX_SECTIONS}")

    # -- what the library is given ----------------------------------------------------------

    @property
    def span_count(self) -> int:
        return len(self.spans)

    def load_table(self) -> np.ndarray:
        """The loads table of the analyses: rows 0..m of 9 doubles (row 0 unused), row r + 1 for
        load r, the loads of each group linked in list order and closed by the last one."""
        m = len(self.loads)
        table = np.zeros((m + 1) * _native.ROW_SIZE)
        last_row_of_group: dict[str, int] = {}
        for i, load in enumerate(self.loads):
            r = i + 1
            span, value, position, end_value, loaded = load._row_fields()
            row = table[r * _native.ROW_SIZE:(r + 1) * _native.ROW_SIZE]
            row[_native.LOAD_TAG] = r
            row[_native.LOAD_KIND] = load.code
            row[_native.LOAD_SPAN] = span
            row[_native.LOAD_VALUE] = value
            row[_native.LOAD_POSITION] = position
            row[_native.LOAD_END_VALUE] = end_value
            row[_native.LOAD_LENGTH] = loaded
            row[_native.LOAD_CATEGORY] = CATEGORY_CODES[load.category]
            row[_native.LOAD_NEXT] = 0.0
            if load.group:
                previous = last_row_of_group.get(load.group)
                if previous is not None:
                    table[previous * _native.ROW_SIZE + _native.LOAD_NEXT] = r
                last_row_of_group[load.group] = r
        return table

    def hinge_mode(self) -> int:
        return HINGE_MODES[self.hinges.mode]

    def hinge_coefficients(self) -> np.ndarray:
        """The 11 coefficients handed to the library: one per support 0..n, the slots of the
        supports beyond n padded so that they correct nothing."""
        coefficients = np.zeros(_native.HINGE_SLOTS)
        mode = self.hinges.mode
        if mode == "none":
            return coefficients
        padding = REDISTRIBUTION_PADDING if mode == "redistribution" else CAPACITY_PADDING
        coefficients[:] = padding
        given = [float(c) for c in self.hinges.coefficients]
        coefficients[: len(given)] = given
        return coefficients

    def span_arrays(self) -> dict[str, np.ndarray]:
        """spanLength, modulus, inertia (span arrays, element 0 unused) and supportFlex."""
        n = len(self.spans)
        arrays = {name: np.zeros(n + 1) for name in ("spanLength", "modulus", "inertia",
                                                      "supportFlex")}
        for i, span in enumerate(self.spans, start=1):
            arrays["spanLength"][i] = span.length
            arrays["modulus"][i] = span.E
            arrays["inertia"][i] = span.I
        if self.supports:
            arrays["supportFlex"][:] = [float(f) for f in self.supports]
        return arrays

    def support_positions(self) -> np.ndarray:
        """Abscissa of every support 0..n along the beam (cumulative span lengths)."""
        positions = [0.0]
        for span in self.spans:
            positions.append(positions[-1] + float(span.length))
        return np.array(positions)

    # -- conveniences ------------------------------------------------------------------------

    def analyse(self):
        """Checks the beam and returns its envelopes (see ``kelvo.analyse``)."""
        from .analysis import analyse

        return analyse(self)

    def to_dict(self) -> dict:
        from .io import beam_to_dict

        return beam_to_dict(self)

    def to_json(self, indent: int = 2) -> str:
        from .io import beam_to_json

        return beam_to_json(self, indent=indent)

    @classmethod
    def from_dict(cls, data) -> "Beam":
        from .io import beam_from_dict

        return beam_from_dict(data)

    def copy(self) -> "Beam":
        return copy.deepcopy(self)
