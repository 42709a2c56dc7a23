"""The envelopes of a Beam, computed by the library's model and read as numpy arrays.

``analyse(beam)`` hands the beam to the library as the text of a beam file, runs the analyses
there and reads every result, the factored bounds included, into arrays: nothing is computed
here. Each call works on a model of its own in the library, which keeps no state outside its
models, and ctypes releases the interpreter lock during the analysis, so Python threads analyse
beams in parallel.
"""

from __future__ import annotations

import json
from dataclasses import dataclass, field

import numpy as np

from . import _model
from .model import Beam

__all__ = ["Bounds", "Envelope", "Extremes", "BoundExtremes", "SpanExtremes", "SpanEnvelope",
           "SupportEnvelope", "Result", "Model", "TrafficExtremes", "TrafficEnvelope",
           "analyse", "influence_line", "InfluenceLine"]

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


@dataclass(frozen=True, eq=False)
class Bounds:
    lower: np.ndarray
    upper: np.ndarray


@dataclass(frozen=True, eq=False)
class Envelope:
    """Envelope of one quantity, arrays of one shape. ``permanent``: the permanent loads alone
    (with the plastic-hinge correction). ``lower``/``upper``: the permanent value plus every
    variable contribution that lowers (raises) it. ``negative_variable``/``positive_variable``:
    those variable contributions alone. ``factored``: the factored bounds of each named set of
    partial factors."""

    permanent: np.ndarray
    lower: np.ndarray
    upper: np.ndarray
    negative_variable: np.ndarray
    positive_variable: np.ndarray
    negative_traffic: np.ndarray  # the traffic's part of the bounds (0 without traffic)
    positive_traffic: np.ndarray
    factored: dict[str, Bounds] = field(default_factory=dict)


@dataclass(frozen=True)
class Extremes:
    """The smallest and the largest value of one bound over a whole span, with their abscissae
    from the span's left support: wherever they fall (at a force, at the end of a partial load,
    between sections), whatever the number of sections; the leftmost of equal values."""

    minimum: float
    minimum_x: float
    maximum: float
    maximum_x: float


@dataclass(frozen=True)
class BoundExtremes:
    """The extremes of one quantity over a span for each bound; ``factored``: the factored lower
    and upper bounds of each named set of partial factors. The envelope's extremes, those the
    ``kelvo`` command reports, are ``lower.minimum`` and ``upper.maximum``."""

    permanent: Extremes
    lower: Extremes
    upper: Extremes
    factored: dict[str, tuple[Extremes, Extremes]] = field(default_factory=dict)


@dataclass(frozen=True)
class SpanExtremes:
    """The extremes of a span's moment, shear (both counting the values just left and just
    right of every point) and deflection over its whole length."""

    moment: BoundExtremes
    shear: BoundExtremes
    deflection: BoundExtremes


@dataclass(frozen=True, eq=False)
class TrafficExtremes:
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
class TrafficEnvelope:
    min: TrafficExtremes
    max: TrafficExtremes


@dataclass(frozen=True, eq=False)
class SpanEnvelope:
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
class SupportEnvelope:
    """Envelopes of the supports 0..n: reaction (positive upward), moment over the support and
    settlement (imposed plus elastic); ``position`` is each support's abscissa along the beam."""

    position: np.ndarray
    reaction: Envelope
    moment: Envelope
    settlement: Envelope


class Result:
    """The envelopes of a beam: ``spans`` (one SpanEnvelope per span, in order), ``supports``,
    ``sections`` (N) and ``beam``, the beam as the library analysed it."""

    def __init__(self, model: "Model", sections: int, spans: list[SpanEnvelope],
                 supports: SupportEnvelope, traffic=None):
        self._model = model
        self.sections = sections
        self.spans = spans
        self.supports = supports
        # None without traffic; else TrafficEnvelopes by name: "moment", "shear" and
        # "deflection" of shape (n, N+1) (the sides of a section share them), "reaction" and
        # "support_moment" of shape (n+1,).
        self.traffic = traffic

    @property
    def beam(self) -> Beam:
        return self._model.beam

    def plot(self, **options):
        from .plot import plot

        return plot(self, **options)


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

    def envelopes(self) -> Result:
        h = self._handle
        h.analyse()
        n = h.count(_model.SPANS)
        sections = h.count(_model.SECTIONS)
        names = [h.factor_set_name(k) for k in range(h.count(_model.FACTOR_SETS))]

        def envelope(read, *quantities):
            """Every bound of the quantities (two: the sides of a section, stacked last)."""
            def values(bound, factor_set=0):
                arrays = [read(q, bound, factor_set) for q in quantities]
                return arrays[0] if len(arrays) == 1 else np.stack(arrays, axis=-1)

            bounds = {name: values(code) for name, code in _BOUNDS}
            factored = {name: Bounds(values(_model.FACTORED_LOWER, k),
                                     values(_model.FACTORED_UPPER, k))
                        for k, name in enumerate(names)}
            return bounds, factored

        shape = (n, sections + 1)

        def sections_of(q, bound, factor_set):
            return h.section_values(q, bound, factor_set, size=n * (sections + 1)).reshape(shape)

        def supports_of(q, bound, factor_set):
            return h.support_values(q, bound, factor_set, size=n + 1)

        per_span = {}
        for name, quantities in (("moment", (_model.MOMENT_LEFT, _model.MOMENT_RIGHT)),
                                 ("shear", (_model.SHEAR_LEFT, _model.SHEAR_RIGHT)),
                                 ("deflection", (_model.DEFLECTION,))):
            per_span[name] = envelope(sections_of, *quantities)
        x = sections_of(_model.ABSCISSA, _model.PERMANENT, 0)
        positions = supports_of(_model.POSITION, _model.PERMANENT, 0)

        def span_envelope(name, s):
            bounds, factored = per_span[name]
            return Envelope(**{b: bounds[b][s] for b, _ in _BOUNDS},
                            factored={k: Bounds(f.lower[s], f.upper[s])
                                      for k, f in factored.items()})

        def extremes_of(quantity):
            """Every bound's extremes of every span: rows of (min, x, max, x) per span."""
            def rows(bound, factor_set=0):
                return [Extremes(*map(float, row))
                        for row in h.span_extremes(quantity, bound, factor_set)]

            bounds = {name: rows(code) for name, code in _BOUNDS[:3]}
            factored = {name: (rows(_model.FACTORED_LOWER, k), rows(_model.FACTORED_UPPER, k))
                        for k, name in enumerate(names)}
            return [BoundExtremes(**{b: bounds[b][s] for b in bounds},
                                  factored={k: (f[0][s], f[1][s]) for k, f in factored.items()})
                    for s in range(n)]

        extremes = {name: extremes_of(code) for name, code in (
            ("moment", _model.MOMENT), ("shear", _model.SHEAR),
            ("deflection", _model.DEFLECTION))}
        spans = [SpanEnvelope(span=s + 1, length=float(x[s, -1]), start=float(positions[s]),
                              x=x[s], moment=span_envelope("moment", s),
                              shear=span_envelope("shear", s),
                              deflection=span_envelope("deflection", s),
                              extremes=SpanExtremes(**{q: e[s] for q, e in extremes.items()}))
                 for s in range(n)]

        def support_envelope(quantity):
            bounds, factored = envelope(supports_of, quantity)
            return Envelope(**bounds, factored=factored)

        supports = SupportEnvelope(positions, support_envelope(_model.REACTION),
                                   support_envelope(_model.SUPPORT_MOMENT),
                                   support_envelope(_model.SETTLEMENT))
        traffic = None
        if json.loads(h.beam_text()).get("traffic"):
            def extremes(quantity, extreme, shape):
                return TrafficExtremes(*(h.traffic_values(quantity, extreme, what).reshape(shape)
                                         for what in range(5)))

            def bound(quantity, shape):
                return TrafficEnvelope(extremes(quantity, _model.TRAFFIC_MIN, shape),
                                       extremes(quantity, _model.TRAFFIC_MAX, shape))

            traffic = {"moment": bound(_model.MOMENT_RIGHT, shape),
                       "shear": bound(_model.SHEAR_RIGHT, shape),
                       "deflection": bound(_model.DEFLECTION, shape),
                       "reaction": bound(_model.REACTION, (n + 1,)),
                       "support_moment": bound(_model.SUPPORT_MOMENT, (n + 1,))}
        return Result(self, sections, spans, supports, traffic)

    def influence_line(self, quantity: str, location: int, positions, x: float = 0.0,
                       side: str | None = None) -> InfluenceLine:
        """The value `quantity` ("reaction" or "support-moment" at support `location`, or
        "moment-left", "moment-right", "shear-left", "shear-right" or "deflection" at abscissa
        x of span `location`) under a unit downward force at positions along the beam.

        Without a side, the library's listing: the positions (one or more) ascending, each
        once, with the value's own section added, and on that section two points of its exact
        abscissa, the limit as the force comes from the left, then from the right (a shear's
        line jumps there by -1, a moment's kinks). With side "left" or "right", that limit at
        each position as given; "at", the force standing on it (on the section, one of the
        limits as the force's abscissa rounds). The limits differ from "at" only on the
        section."""
        if quantity not in QUANTITIES:
            raise ValueError(f"{quantity!r} is not one of {', '.join(QUANTITIES)}")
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


def influence_line(beam: Beam, quantity: str, location: int, positions, x: float = 0.0,
                   side: str | None = None) -> InfluenceLine:
    """The influence line of one value of the beam (see ``Model.influence_line``)."""
    return Model(beam).influence_line(quantity, location, positions, x, side)


def analyse(beam: Beam) -> Result:
    """Checks the beam (InputError at the first broken rule) and returns the envelopes of every
    section of every span and of every support, with the factored bounds of each set of partial
    factors of the beam."""
    return Model(beam).envelopes()
