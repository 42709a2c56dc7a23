"""The envelopes of a Beam, computed by the library's model and read as numpy arrays.

``analyse(beam)`` hands the beam's fields to the library's builder in one call
(kelvo_builder_beam; a beam with values of other types goes as the text of a beam file), then
one call (kelvo_analyse_tables) checks them, runs the analyses and writes every result, the
factored bounds included, as whole tables into one numpy array: nothing is computed here. The
objects of a Result (its spans, their envelopes and extremes, the supports, the traffic) are
made when first read, each array a view of a table, so the Python work of an analysis is small
and does not grow with the results. Each call works on a model of its own in the library, which
keeps no state outside its models, and ctypes releases the interpreter lock once, while the
library checks, analyses and writes the tables, so Python threads analyse beams in parallel as
far as the Python part of each (gathering the beam's fields) lets them.
"""

from __future__ import annotations

import ctypes
import json
from dataclasses import dataclass, field
from typing import Optional

import numpy as np

from . import _fields, _model
from .errors import InputError
from .model import Beam

# The most values of the tables allocated for a beam before the library has checked it (16 MB);
# a beam with more is checked first.
_UNCHECKED_VALUES = 1 << 21

__all__ = ["Bounds", "Envelope", "Extremes", "BoundExtremes", "SpanExtremes", "SpanEnvelope",
           "SupportEnvelope", "Result", "Model", "TrafficExtremes", "TrafficEnvelope",
           "TrafficResults", "TrafficSpan", "TrafficSpanExtremes", "TrafficSpanBound",
           "TrafficSpanExtreme", "analyse", "influence_line", "InfluenceLine"]

_BOUNDS = (("permanent", _model.PERMANENT), ("lower", _model.LOWER), ("upper", _model.UPPER),
           ("negative_variable", _model.NEGATIVE_VARIABLE),
           ("positive_variable", _model.POSITIVE_VARIABLE),
           ("negative_traffic", _model.NEGATIVE_TRAFFIC),
           ("positive_traffic", _model.POSITIVE_TRAFFIC))

# The quantities of influence lines by their names in the command and the beam files.
QUANTITIES = {"reaction": _model.REACTION, "support-moment": _model.SUPPORT_MOMENT,
              "moment-left": _model.MOMENT_LEFT, "moment-right": _model.MOMENT_RIGHT,
              "shear-left": _model.SHEAR_LEFT, "shear-right": _model.SHEAR_RIGHT,
              "deflection": _model.DEFLECTION}
# The sides of an influence line at a position by their names in the command's listing.
SIDES = {"left": _model.LEFT_LIMIT, "at": _model.AT_POSITION, "right": _model.RIGHT_LIMIT}
_SIDE_NAMES = {code: name for name, code in SIDES.items()}


class _Lazy:
    """Fields made on first use. An object made by ``_lazy(load)`` holds none of its fields until
    one is read; then ``load(name)`` makes that field and the object keeps it. Equality, repr,
    copies and pickles read every field, so a lazy object behaves as the object that the
    dataclass's constructor makes from the same values."""

    @classmethod
    def _lazy(cls, load):
        made = object.__new__(cls)
        object.__setattr__(made, "_load", load)
        return made

    def __getattr__(self, name):
        # Reached only for an attribute that the object does not hold yet.
        load = self.__dict__.get("_load")
        if load is None or name not in self.__dataclass_fields__:
            raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")
        value = load(name)
        object.__setattr__(self, name, value)
        return value

    def __reduce__(self):
        return type(self), tuple(getattr(self, name) for name in self.__dataclass_fields__)


@dataclass(frozen=True, eq=False)
class Bounds:
    lower: np.ndarray
    upper: np.ndarray


@dataclass(frozen=True, eq=False)
class Envelope(_Lazy):
    """Envelope of one quantity, arrays of one shape. ``permanent``: the permanent loads alone
    (with the plastic-hinge correction). ``lower``/``upper``: the permanent value plus every
    variable contribution that lowers (raises) it. ``negative_variable``/``positive_variable``:
    those variable contributions alone. ``factored``: the factored bounds of each named set of
    factors (the sets of partial factors, then the combinations, then the envelopes of
    combinations). ``leading``: for each set, the names of the actions that lead in its factored
    lower and upper bounds, arrays of the bounds' shape (None where no variable action acts, for
    fixed factors and for a set of partial factors). ``governing``: for each set, the names of
    the combinations that give an envelope's factored lower and upper bounds (None for a set
    that is not an envelope)."""

    permanent: np.ndarray
    lower: np.ndarray
    upper: np.ndarray
    negative_variable: np.ndarray
    positive_variable: np.ndarray
    negative_traffic: np.ndarray  # the traffic's part of the bounds (0 without traffic)
    positive_traffic: np.ndarray
    factored: dict[str, Bounds] = field(default_factory=dict)
    leading: dict[str, tuple[np.ndarray, np.ndarray]] = field(default_factory=dict)
    governing: dict[str, tuple[np.ndarray, np.ndarray]] = field(default_factory=dict)


@dataclass(frozen=True)
class Extremes(_Lazy):
    """The smallest and the largest value of one bound over a whole span, with their abscissae
    from the span's left support: wherever they fall (at a force, at the end of a partial load,
    between sections), whatever the number of sections; the leftmost of equal values."""

    minimum: float
    minimum_x: float
    maximum: float
    maximum_x: float


@dataclass(frozen=True)
class BoundExtremes(_Lazy):
    """The extremes of one quantity over a span for each bound; ``factored``: the factored lower
    and upper bounds of each named set of factors. The envelope's extremes, those the ``kelvo``
    command reports, are ``lower.minimum`` and ``upper.maximum``. ``leading``: for each set, the
    names of the actions that lead at the extremes of ``factored``, ((at the lower bound's
    minimum, at its maximum), (at the upper bound's minimum, at its maximum)), None where none
    does."""

    permanent: Extremes
    lower: Extremes
    upper: Extremes
    factored: dict[str, tuple[Extremes, Extremes]] = field(default_factory=dict)
    leading: dict[str, tuple[tuple[Optional[str], Optional[str]],
                             tuple[Optional[str], Optional[str]]]] = field(default_factory=dict)


@dataclass(frozen=True)
class SpanExtremes(_Lazy):
    """The extremes of a span's moment, shear (both counting the values just left and just
    right of every point) and deflection over its whole length."""

    moment: BoundExtremes
    shear: BoundExtremes
    deflection: BoundExtremes


@dataclass(frozen=True, eq=False)
class TrafficExtremes(_Lazy):
    """The minima or the maxima of a value under traffic and how they arise, arrays of one
    shape: ``value``; ``coexisting``, the value beside it in the same placement; ``model``, the
    index of the load model (-1 where no traffic makes it worse); ``position``, the first axle
    along the beam; ``direction``, +1 heading toward increasing abscissae, -1 back, 0 for a lane
    load alone."""

    value: np.ndarray
    coexisting: np.ndarray
    model: np.ndarray
    position: np.ndarray
    direction: np.ndarray


@dataclass(frozen=True, eq=False)
class TrafficEnvelope(_Lazy):
    min: TrafficExtremes
    max: TrafficExtremes


@dataclass(frozen=True)
class TrafficSpanExtreme(_Lazy):
    """One extreme under the traffic alone over a whole span: ``x``, the abscissa from the span's
    left support of the section where the traffic makes the value most extreme, and how it
    arises there, as in TrafficExtremes (``model`` -1 and the rest 0 where no traffic makes the
    value worse)."""

    x: float
    value: float
    coexisting: float
    model: int
    position: float
    direction: int


@dataclass(frozen=True)
class TrafficSpanBound(_Lazy):
    min: TrafficSpanExtreme
    max: TrafficSpanExtreme


@dataclass(frozen=True)
class TrafficSpanExtremes(_Lazy):
    """The extremes under the traffic over a whole span, whatever the sections: for each value
    the worst section and the worst placement together."""

    moment: TrafficSpanBound
    shear: TrafficSpanBound
    deflection: TrafficSpanBound


@dataclass(frozen=True, eq=False)
class TrafficSpan(_Lazy):
    span: int
    length: float
    extremes: TrafficSpanExtremes


@dataclass(frozen=True, eq=False)
class SpanEnvelope(_Lazy):
    """Envelopes of one span at its sections 0..N. ``x``: abscissae from the span's left
    support (the last is the span's length); ``start``: where the span starts along the beam;
    ``moment`` and ``shear``: arrays of shape (N+1, 2), column 0 just left and column 1 just
    right of each section (they differ at a force or a couple placed there); ``deflection``:
    shape (N+1,), positive downward; ``extremes``: those of each bound over the whole span,
    between the sections too."""

    span: int
    length: float
    start: float
    x: np.ndarray
    moment: Envelope
    shear: Envelope
    deflection: Envelope
    extremes: SpanExtremes


@dataclass(frozen=True, eq=False)
class SupportEnvelope(_Lazy):
    """Envelopes of the supports 0..n: reaction (positive upward), moment over the support and
    settlement (imposed plus elastic); ``position`` is each support's abscissa along the beam."""

    position: np.ndarray
    reaction: Envelope
    moment: Envelope
    settlement: Envelope


class TrafficResults(dict):
    """The traffic's own extremes: a dict of TrafficEnvelope by name ("moment", "shear" and
    "deflection" of shape (n, N+1), the sides of a section sharing them; "reaction" and
    "support_moment" of shape (n+1,)), and ``spans``, one TrafficSpan per span with the extremes
    over its whole length."""

    def __init__(self, envelopes=(), spans=()):
        super().__init__(envelopes)
        self.spans = list(spans)


# What a Result made from tables has not made yet.
_UNREAD = object()


class Result:
    """The envelopes of a beam: ``spans`` (one SpanEnvelope per span, in order), ``supports``,
    ``sections`` (N), ``traffic`` (None without traffic, else a TrafficResults) and ``beam``, the
    beam as the library analysed it. The objects of an analysed beam are made when first read,
    from the tables that the analysis read whole."""

    def __init__(self, model: "Model", sections: int, spans: list[SpanEnvelope],
                 supports: SupportEnvelope, traffic=None):
        self._model = model
        self._tables = None
        self.sections = sections
        self.spans = spans
        self.supports = supports
        self.traffic = traffic

    @classmethod
    def _from_tables(cls, model: "Model", tables: "_Tables") -> "Result":
        made = cls(model, tables.sections, _UNREAD, _UNREAD, _UNREAD)
        made._tables = tables
        return made

    @property
    def spans(self) -> list[SpanEnvelope]:
        if self._spans is _UNREAD:
            self._spans = self._tables.spans()
        return self._spans

    @spans.setter
    def spans(self, value):
        self._spans = value

    @property
    def supports(self) -> SupportEnvelope:
        if self._supports is _UNREAD:
            self._supports = self._tables.supports()
        return self._supports

    @supports.setter
    def supports(self, value):
        self._supports = value

    @property
    def traffic(self) -> Optional[TrafficResults]:
        if self._traffic is _UNREAD:
            self._traffic = self._tables.traffic_results()
        return self._traffic

    @traffic.setter
    def traffic(self, value):
        self._traffic = value

    @property
    def beam(self) -> Beam:
        return self._model.beam

    def plot(self, **options):
        from .plot import plot

        return plot(self, **options)

    # The library's reports of the result: the bytes that `kelvo analyse --format FORMAT` writes
    # for the same beam, from the one report writer of the command, the C interface and Python.
    _REPORT_FORMATS = {"text": 0, "json": 1, "csv": 2}

    def report(self, format: str = "text") -> str:
        """The report of the beam and its results, as the kelvo command writes it: "text" (the
        readable report), "json" (the beam as read, then every result; load models by name,
        with their index as "modelIndex") or "csv" (RFC 4180: one record per support, section
        and extreme)."""
        if format not in Result._REPORT_FORMATS:
            raise ValueError(f"{format!r} is not one of {', '.join(Result._REPORT_FORMATS)}")
        handle = self._model._handle
        return Result._library_text(handle, "kelvo_report", handle._f.report,
                                    Result._REPORT_FORMATS[format])

    def to_csv(self, path=None) -> Optional[str]:
        """The CSV report (``report("csv")``): returned, or written to the file `path` (UTF-8,
        the report's own line ends) when one is given."""
        return Result._written(self.report("csv"), path)

    def to_json(self, path=None) -> Optional[str]:
        """The JSON report (``report("json")``): returned, or written to the file `path` when
        one is given; ``json.loads`` reads it."""
        return Result._written(self.report("json"), path)

    def model_name(self, model: int) -> Optional[str]:
        """The name that the reports give load model `model` of the beam's traffic, the index
        that ``TrafficExtremes.model`` and ``TrafficSpanExtreme.model`` hold: its name in the
        beam, or "model i" for a model without one; None for -1 (no traffic makes the value
        worse)."""
        if model == -1:
            return None
        handle = self._model._handle
        return Result._library_text(handle, "kelvo_load_model_name",
                                    handle._f.load_model_name, int(model))

    @staticmethod
    def _library_text(handle, function: str, call, *arguments) -> str:
        length = call(handle._pointer, *arguments, None, 0)
        if length < 0:
            handle._check(function, handle._f.error_status(handle._pointer))
        # The library keeps a report that the first call measured, so this call only copies it.
        buffer = ctypes.create_string_buffer(length + 1)
        call(handle._pointer, *arguments, buffer, length + 1)
        return ctypes.string_at(buffer, length).decode("utf-8")

    @staticmethod
    def _written(text: str, path) -> Optional[str]:
        if path is None:
            return text
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text)
        return None


# The bounds of a table by name: their order in _BOUNDS is the order of the table's parts.
_BOUND_PLANE = {name: index for index, (name, _) in enumerate(_BOUNDS)}
# The section quantities: the code of the first of their planes and their sides.
_SECTION_QUANTITIES = {"moment": (_model.MOMENT_LEFT, 2), "shear": (_model.SHEAR_LEFT, 2),
                       "deflection": (_model.DEFLECTION, 1)}
_SUPPORT_QUANTITIES = {"reaction": 0, "moment": 1, "settlement": 2}
_EXTREME_BOUNDS = {"permanent": 0, "lower": 1, "upper": 2}
_QUANTITIES_OVER_SPANS = {"moment": 0, "shear": 1, "deflection": 2}
_TRAFFIC_SUPPORTS = {"reaction": 0, "support_moment": 1}
_TRAFFIC_FIELDS = {"value": _model.TRAFFIC_VALUE, "coexisting": _model.TRAFFIC_COEXISTING,
                   "model": _model.TRAFFIC_MODEL, "position": _model.TRAFFIC_POSITION,
                   "direction": _model.TRAFFIC_DIRECTION}
_EXTREME_SIDES = {"min": _model.TRAFFIC_MIN, "max": _model.TRAFFIC_MAX}


class _Tables:
    """The tables of one analysis as the library wrote them, and the objects made from them on
    first use: every array of an object is a view of a table, every number one of its values."""

    def __init__(self, values: np.ndarray, spans: int, sections: int, names: list[str],
                 traffic: bool, handle: "_model.Handle"):
        """The tables in `values` as kelvo_analyse_tables writes them for a beam of these
        counts, with the names of its sets of factors; the handle of the analysed model, for
        what the tables do not hold (the leading actions and governing combinations)."""
        sets = len(names)
        self.sections = sections
        self.names = names
        self.handle = handle
        self._action_names = None
        self.bounds = _model.TABLE_PARTS + 2 * sets
        a, b, c, _ = _model.table_sizes(spans, sections, sets, traffic)
        self.section = values[:a].reshape(1 + 5 * self.bounds, spans, sections + 1)
        self.support = values[a:a + b].reshape(1 + 3 * self.bounds, spans + 1)
        self.extremes = values[a + b:a + b + c].reshape(3, 3 + 2 * sets, spans, 4)
        self.traffic = (_model.traffic_parts(values[a + b + c:], spans, sections)
                        if traffic else None)

    @classmethod
    def analysed(cls, handle: "_model.Handle") -> "_Tables":
        """Analyses a handle's model and reads its tables in one call, the counts asked of
        the handle."""
        n = handle.count(_model.SPANS)
        sections = handle.count(_model.SECTIONS)
        names = [handle.factor_set_name(k) for k in range(handle.count(_model.FACTOR_SETS))]
        traffic = handle.count(_model.TRAFFIC_MODELS) > 0
        return cls(handle.analyse_tables(n, sections, len(names), traffic), n, sections, names,
                   traffic, handle)

    def _named(self, codes: np.ndarray, governing: bool) -> np.ndarray:
        """Indices of actions (of sets, for `governing`) as their names, None for -1."""
        if self._action_names is None:
            count = self.handle.count(_model.ACTIONS)
            self._action_names = np.array(
                [self.handle.action_name(k) for k in range(count)] + [None], dtype=object)
        names = (np.array(self.names + [None], dtype=object) if governing
                 else self._action_names)
        return names[codes.astype(np.intp)]

    def _given(self, codes: tuple, s: Optional[int], first: int) -> dict:
        """For each set, what gives its factored lower and upper bounds of the quantities
        `codes` (their sides, stacked last when two) at the sections of span s, or at every
        support (s None): the leading actions (`first` LEADING_LOWER) or the governing
        combinations (GOVERNING_LOWER), read from the model."""
        handle = self.handle

        def read(code, bound, k):
            if s is None:
                return handle.support_values(code, bound, k)
            return handle.section_values(code, bound, k, s + 1)

        def side(bound, k):
            values = [read(code, bound, k) for code in codes]
            stacked = values[0] if len(values) == 1 else np.stack(values, axis=-1)
            return self._named(stacked, first == _model.GOVERNING_LOWER)

        return {name: (side(first, k), side(first + 1, k)) for k, name in enumerate(self.names)}

    def _envelope(self, table, first: int, sides: int, s: Optional[int],
                  codes: tuple = ()) -> Envelope:
        """The Envelope of the quantity whose planes start at `first`: of span s, with `sides`
        quantities one bound apart stacked last, or of every support (s None); `codes`, the
        quantities of the C interface of its sides."""
        step = self.bounds

        def plane(b):
            if s is None:
                return table[first + b]
            if sides == 1:
                return table[first + b, s]
            # The sides are planes `step` apart: a strided view with the sides last.
            return table[first + b:first + b + sides * step:step, s].T

        def load(name):
            if name == "factored":
                return {k: Bounds(plane(_model.TABLE_PARTS + 2 * j),
                                  plane(_model.TABLE_PARTS + 2 * j + 1))
                        for j, k in enumerate(self.names)}
            if name == "leading":
                return self._given(codes, s, _model.LEADING_LOWER)
            if name == "governing":
                return self._given(codes, s, _model.GOVERNING_LOWER)
            return plane(_BOUND_PLANE[name])

        return Envelope._lazy(load)

    def spans(self) -> list[SpanEnvelope]:
        return [self._span(s) for s in range(self.section.shape[1])]

    def _span(self, s: int) -> SpanEnvelope:
        def load(name):
            if name == "span":
                return s + 1
            if name == "length":
                return float(self.section[0, s, -1])
            if name == "start":
                return float(self.support[0, s])
            if name == "x":
                return self.section[0, s]
            if name == "extremes":
                return SpanExtremes._lazy(lambda quantity: self._extremes(quantity, s))
            code, sides = _SECTION_QUANTITIES[name]
            return self._envelope(self.section, 1 + (code - _model.MOMENT_LEFT) * self.bounds,
                                  sides, s, tuple(range(code, code + sides)))

        return SpanEnvelope._lazy(load)

    def _extremes(self, quantity: str, s: int) -> BoundExtremes:
        rows = self.extremes[_QUANTITIES_OVER_SPANS[quantity], :, s]

        def load(name):
            if name == "factored":
                return {k: (Extremes(*rows[3 + 2 * j].tolist()),
                            Extremes(*rows[4 + 2 * j].tolist()))
                        for j, k in enumerate(self.names)}
            if name == "leading":
                return {k: (self._extreme_leading(quantity, _model.LEADING_LOWER, j, s),
                            self._extreme_leading(quantity, _model.LEADING_UPPER, j, s))
                        for j, k in enumerate(self.names)}
            return Extremes(*rows[_EXTREME_BOUNDS[name]].tolist())

        return BoundExtremes._lazy(load)

    def _extreme_leading(self, quantity: str, bound: int, k: int, s: int):
        """The actions that lead at the minimum and the maximum of a factored bound over span
        s."""
        code = (_model.MOMENT, _model.SHEAR, _model.DEFLECTION)[_QUANTITIES_OVER_SPANS[quantity]]
        row = self.handle.span_extremes(code, bound, k)[s]
        names = self._named(row[[0, 2]], False)
        return names[0], names[1]

    def supports(self) -> SupportEnvelope:
        def load(name):
            if name == "position":
                return self.support[0]
            return self._envelope(self.support, 1 + _SUPPORT_QUANTITIES[name] * self.bounds, 1,
                                  None, (_model.REACTION + _SUPPORT_QUANTITIES[name],))

        return SupportEnvelope._lazy(load)

    def traffic_results(self) -> Optional[TrafficResults]:
        if self.traffic is None:
            return None
        at_sections, at_supports, over_spans = self.traffic

        def envelope(table):
            def extremes(side):
                return TrafficExtremes._lazy(lambda field: table[side, _TRAFFIC_FIELDS[field]])

            return TrafficEnvelope._lazy(lambda side: extremes(_EXTREME_SIDES[side]))

        envelopes = {name: envelope(at_sections[k]) for name, k in _QUANTITIES_OVER_SPANS.items()}
        envelopes.update((name, envelope(at_supports[k])) for name, k in _TRAFFIC_SUPPORTS.items())
        return TrafficResults(envelopes, [self._traffic_span(s, over_spans)
                                          for s in range(self.section.shape[1])])

    def _traffic_span(self, s: int, over_spans) -> TrafficSpan:
        def extreme(k, side):
            v = over_spans[k, side, :, s].tolist()
            return TrafficSpanExtreme(v[_model.TRAFFIC_ABSCISSA], v[_model.TRAFFIC_VALUE],
                                      v[_model.TRAFFIC_COEXISTING], int(v[_model.TRAFFIC_MODEL]),
                                      v[_model.TRAFFIC_POSITION],
                                      int(v[_model.TRAFFIC_DIRECTION]))

        def bound(quantity):
            k = _QUANTITIES_OVER_SPANS[quantity]
            return TrafficSpanBound._lazy(lambda side: extreme(k, _EXTREME_SIDES[side]))

        def load(name):
            if name == "span":
                return s + 1
            if name == "length":
                return float(self.section[0, s, -1])
            return TrafficSpanExtremes._lazy(bound)

        return TrafficSpan._lazy(load)


class Model:
    """A beam taken by the library (InputError at the first broken rule), ready to analyse."""

    def __init__(self, beam: Beam):
        from .io import beam_handle

        self._handle = beam_handle(beam)
        self._beam = None

    @property
    def beam(self) -> Beam:
        """The beam as the library holds it (later changes to the caller's beam do not reach
        it), read back from the library's writer when first asked for."""
        if self._beam is None:
            from .io import _beam_from_written

            self._beam = _beam_from_written(json.loads(self._handle.beam_text()))
        return self._beam

    @classmethod
    def _analysed(cls, beam: Beam) -> Result:
        """The Result of a beam (kelvo.analyse): a beam of the builder's types is built, checked,
        analysed and read in one call that releases the interpreter lock once, the counts of its
        tables those of its fields; any other beam goes as text (Model(beam).envelopes())."""
        fields = _fields.beam_fields(beam)
        if fields is None:
            return cls(beam).envelopes()
        made = cls.__new__(cls)
        made._beam = None
        handle = made._handle = _model.Handle.built(fields, finish=False)
        spans, sections = fields.spans, fields.sections
        names = fields.factor_names + (fields.actions.set_names if fields.actions else [])
        traffic = len(fields.models) > 0
        if sections < 0 or sum(_model.table_sizes(spans, sections, len(names),
                                                  traffic)) > _UNCHECKED_VALUES:
            # Tables this large wait for the library's checks before they are allocated.
            handle.finish()
        values = handle.analyse_tables(spans, sections, len(names), traffic)
        if handle.count(_model.FACTOR_SETS) != len(names):
            # Sets of factors that the fields did not count: the tables are read again, sized
            # by the library's counts.
            return made.envelopes()
        return Result._from_tables(made, _Tables(values, spans, sections, names, traffic,
                                                 handle))

    def envelopes(self) -> Result:
        """Analyses the beam and reads its tables: one call of the library after the counts,
        whatever the size of the beam."""
        return Result._from_tables(self, _Tables.analysed(self._handle))

    def influence_line(self, quantity: str, location: int, positions,
                       x: float | None = None, side: str | None = None) -> InfluenceLine:
        """The value `quantity` ("reaction" or "support-moment" at support `location`, or
        "moment-left", "moment-right", "shear-left", "shear-right" or "deflection" at abscissa
        x of span `location`) under a unit downward force at positions along the beam.

        Without a side, the library's listing: the positions (one or more) ascending, each
        once, with the value's own section added, and on that section two points of its exact
        abscissa, the limit as the force comes from the left, then from the right (a shear's
        line jumps there by -1, a moment's kinks). With side "left" or "right", that limit at
        each position as given; "at", the force standing on it (on the section, one of the
        limits as the force's abscissa rounds). The limits differ from "at" only on the
        section. A value at a point of a span needs its abscissa `x` (InputError "x" without
        it); a support's value has none."""
        if quantity not in QUANTITIES:
            raise ValueError(f"{quantity!r} is not one of {', '.join(QUANTITIES)}")
        if x is None:
            if quantity not in ("reaction", "support-moment"):
                raise InputError("x", f"missing: {quantity} is a value at abscissa x of span "
                                      f"{location}")
            x = 0.0
        if side is None:
            rows = self._handle.influence_listing(QUANTITIES[quantity], location, x, positions)
            return InfluenceLine(rows[:, 0], rows[:, 1],
                                 np.array([_SIDE_NAMES[int(code)] for code in rows[:, 2]],
                                          dtype=object))
        if side not in SIDES:
            raise ValueError(f"{side!r} is not one of {', '.join(SIDES)}")
        where = np.ascontiguousarray(positions, dtype=np.float64).ravel()
        values = self._handle.influence_line(QUANTITIES[quantity], location, x, where,
                                             SIDES[side])
        return InfluenceLine(where.copy(), values, np.full(where.size, side, dtype=object))


@dataclass(frozen=True, eq=False)
class InfluenceLine:
    """An influence line: `values[i]` under a unit downward force at `positions[i]` along the
    beam from support 0 (0 beyond the beam); `sides[i]` says which value of the line it is
    there: "at" (the force standing on the position), or "left" and "right", its limits as the
    force comes from that side."""

    positions: np.ndarray
    values: np.ndarray
    sides: np.ndarray


def influence_line(beam: Beam, quantity: str, location: int, positions,
                   x: float | None = None, side: str | None = None) -> InfluenceLine:
    """The influence line of one value of the beam (see ``Model.influence_line``)."""
    return Model(beam).influence_line(quantity, location, positions, x, side)


def analyse(beam: Beam) -> Result:
    """Checks the beam (InputError at the first broken rule) and returns the envelopes of every
    section of every span and of every support, with the factored bounds of each set of partial
    factors of the beam."""
    return Model._analysed(beam)
