"""Analyses of a Beam through the library: support sums, span sign tables and envelopes.

Every analysis is the sequence a host of the C interface makes: set the plastic-hinge state,
build and invert the three-moment matrix, then run the support analysis per combination code and
the span analysis per span, each on a fresh copy of the loads table (the analyses write its span
fields). The plastic-hinge state is process-wide in the library and the analyses adjust its end
coefficients, so it is set again before every call, and one lock keeps the calls of different
Python threads from interleaving (ctypes releases the interpreter lock during a call).
"""

from __future__ import annotations

import threading
from dataclasses import dataclass, field
from typing import Optional

import numpy as np

from . import _native
from .errors import InputError, format_number
from .model import Beam, Factors, end_flexibility

__all__ = [
    "COMBINATIONS",
    "Bounds",
    "Envelope",
    "SpanEnvelope",
    "SupportEnvelope",
    "Result",
    "SupportSums",
    "SignTables",
    "Model",
    "analyse",
]

# Combination codes of the support analysis.
COMBINATIONS = {
    "negative variable": -1,
    "lower": 0,
    "permanent": 1,
    "upper": 2,
    "positive variable": 3,
}

# A code that takes no load: the support analysis returns the plastic-hinge correction alone.
CORRECTION_ONLY = 5

_lock = threading.RLock()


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
    factored: dict[str, Bounds] = field(default_factory=dict)


def factored_bounds(permanent, negative, positive, factors: Factors) -> Bounds:
    """Per value: the permanent part takes the unfavourable factor when it acts in the direction
    of the bound (below zero for the lower bound, above zero for the upper) and the favourable
    factor otherwise; the variable part takes the variable factor."""
    unfavourable = float(factors.permanent_unfavourable)
    favourable = float(factors.permanent_favourable)
    variable = float(factors.variable)
    lower_factor = np.where(permanent < 0.0, unfavourable, favourable)
    upper_factor = np.where(permanent > 0.0, unfavourable, favourable)
    return Bounds(lower_factor * permanent + variable * negative,
                  upper_factor * permanent + variable * positive)


def _envelope(permanent, lower, upper, negative, positive, factors) -> Envelope:
    return Envelope(permanent, lower, upper, negative, positive,
                    {name: factored_bounds(permanent, negative, positive, f)
                     for name, f in factors.items()})


def _table_envelope(table: np.ndarray, columns: slice, shape, factors) -> Envelope:
    """Envelope of the given columns of a 3 x 26 sign table."""
    rows = table.reshape(3, _native.SIGN_COLUMNS)
    negative = rows[0, columns].reshape(shape).copy()
    permanent = rows[1, columns].reshape(shape).copy()
    positive = rows[2, columns].reshape(shape).copy()
    return _envelope(permanent, permanent + negative, permanent + positive, negative, positive,
                     factors)


@dataclass(frozen=True, eq=False)
class SupportSums:
    """Support analysis of one combination code. Support arrays (n+1 values, supports 0..n):
    reaction, moment, moment_rhs, settlement; span arrays (n+1 values, element 0 unused):
    left_rotation, right_rotation."""

    combination: int
    reaction: np.ndarray
    moment: np.ndarray
    moment_rhs: np.ndarray
    settlement: np.ndarray
    left_rotation: np.ndarray
    right_rotation: np.ndarray


@dataclass(frozen=True, eq=False)
class SignTables:
    """The four 78-value sign tables of one span analysis (3 rows of 26 columns: row 0 negative
    variable, row 1 permanent, row 2 positive variable)."""

    moment: np.ndarray
    shear: np.ndarray
    deflection: np.ndarray
    reaction: np.ndarray


@dataclass(frozen=True, eq=False)
class SpanEnvelope:
    """Envelopes of one span at its sections 0..N. ``x``: abscissae from the span's left
    support; ``moment`` and ``shear``: arrays of shape (N+1, 2), column 0 just left and column 1
    just right of each section (they differ at a force or a couple placed there);
    ``deflection``: shape (N+1,), positive downward; ``reaction``: the reactions of the span's
    two supports (left, right) under this span analysis, without the plastic-hinge correction
    (the support envelopes carry it)."""

    span: int
    length: float
    start: float
    x: np.ndarray
    moment: Envelope
    shear: Envelope
    deflection: Envelope
    reaction: Envelope
    tables: SignTables


@dataclass(frozen=True, eq=False)
class SupportEnvelope:
    """Envelopes of the supports 0..n: reaction (positive upward), moment over the support and
    settlement (imposed plus elastic); ``position`` is each support's abscissa along the beam."""

    position: np.ndarray
    reaction: Envelope
    moment: Envelope
    settlement: Envelope


@dataclass(frozen=True, eq=False)
class Result:
    beam: Beam
    sections: int
    spans: list[SpanEnvelope]
    supports: SupportEnvelope

    def plot(self, **options):
        from .plot import plot

        return plot(self, **options)


class Model:
    """A checked beam with its inverted three-moment matrix, ready for any number of analyses."""

    def __init__(self, beam: Beam):
        beam.check()
        # A copy: later changes to the caller's beam must not mix with the matrix built here.
        beam = beam.copy()
        self.beam = beam
        n = beam.span_count
        self.n = n
        arrays = beam.span_arrays()
        self.span_length = arrays["spanLength"]
        self.modulus = arrays["modulus"]
        self.inertia = arrays["inertia"]
        self.support_flex = arrays["supportFlex"]
        self.end_left = end_flexibility(beam.ends.left)
        self.end_right = end_flexibility(beam.ends.right)
        self.flex_left = np.zeros(n + 1)
        self.flex_cross = np.zeros(n + 1)
        self.flex_right = np.zeros(n + 1)
        self.stiffness = np.zeros(n + 1)
        self.matrix = np.zeros((n + 1) * (n + 1))
        self.loads = beam.load_table()
        self.load_count = len(beam.loads)
        self.hinge_mode = beam.hinge_mode()
        self.hinge_coefficients = beam.hinge_coefficients()
        try:
            _native.CONSTRUIT_MATRICE(n, self.flex_left, self.flex_cross, self.flex_right,
                                      self.stiffness, self.span_length, self.modulus,
                                      self.inertia, self.support_flex, self.end_left,
                                      self.end_right, self.matrix)
        except _native.KelvoError as error:
            if error.code != _native.STATUS_SINGULAR_MATRIX:
                raise
            raise InputError("spans", "the three-moment matrix of the beam is singular: the "
                                      "lengths, stiffnesses and flexibilities do not make a beam "
                                      "that carries load") from None

    def _set_hinges(self) -> None:
        _native.ROTULES_PLASTIQUES(self.hinge_mode, self.hinge_coefficients.copy())

    def supports(self, combination: int) -> SupportSums:
        """The support analysis for one combination code (-1 negative variable, 0 lower bound,
        1 permanent, 2 upper bound, 3 positive variable)."""
        if isinstance(combination, bool) or not isinstance(combination, (int, np.integer)):
            raise TypeError(f"combination: needs an int, got {type(combination).__name__}")
        n = self.n
        out = {name: np.zeros(n + 1) for name in ("leftRotation", "rightRotation", "leftShear",
                                                   "rightShear", "reaction", "settlement",
                                                   "momentRhs", "moment")}
        loads = self.loads.copy()
        with _lock:
            self._set_hinges()
            _native.CALCULS_APPUIS(n, self.load_count, combination, self.matrix, loads,
                                   out["leftRotation"], out["rightRotation"], out["leftShear"],
                                   out["rightShear"], out["reaction"], out["settlement"],
                                   out["momentRhs"], out["moment"], self.flex_left,
                                   self.flex_cross, self.flex_right, self.stiffness,
                                   self.span_length, self.modulus, self.inertia,
                                   self.support_flex, self.end_left, self.end_right)
        return SupportSums(combination, out["reaction"], out["moment"], out["momentRhs"],
                           out["settlement"], out["leftRotation"], out["rightRotation"])

    def span(self, span: int, intervals: Optional[int] = None,
             abscissa: float = 0.0) -> SignTables:
        """The span analysis of span 1..n at intervals+1 equally spaced sections (1..12), or at
        the single ``abscissa`` when intervals is 0."""
        if intervals is None:
            intervals = self.beam.sections
        if not 1 <= span <= self.n:
            raise InputError("span", f"the beam has no span {span} (spans are 1 to {self.n})")
        if not 0 <= intervals <= _native.MAX_SECTIONS:
            raise InputError("sections", f"{intervals} is outside 1 to {_native.MAX_SECTIONS}")
        length = float(self.span_length[span])
        if intervals == 0 and not 0.0 <= abscissa <= length:
            raise InputError("abscissa", f"{format_number(abscissa)} lies outside span {span}, "
                                         f"whose length is {format_number(length)}")
        n = self.n
        run = [np.zeros(n + 1) for _ in range(8)]
        tables = [np.zeros(_native.SIGN_TABLE_SIZE) for _ in range(4)]
        loads = self.loads.copy()
        with _lock:
            self._set_hinges()
            _native.CALCULS_TRAVEES(n, self.load_count, intervals, self.span_length[span],
                                    abscissa, span, self.matrix, loads, *run, *tables,
                                    self.flex_left, self.flex_cross, self.flex_right,
                                    self.stiffness, self.span_length, self.modulus,
                                    self.inertia, self.support_flex, self.end_left,
                                    self.end_right)
        return SignTables(*tables)

    def envelopes(self) -> Result:
        beam = self.beam
        factors = beam.factors
        sections = int(beam.sections)
        positions = beam.support_positions()
        spans = []
        for s in range(1, self.n + 1):
            tables = self.span(s, sections)
            length = float(self.span_length[s])
            # Section i at i times L, divided by N: the abscissae the library evaluates.
            x = np.array([i * length / sections for i in range(sections + 1)])
            moment_shear = slice(0, 2 * sections + 2)
            spans.append(SpanEnvelope(
                span=s,
                length=length,
                start=float(positions[s - 1]),
                x=x,
                moment=_table_envelope(tables.moment, moment_shear, (sections + 1, 2), factors),
                shear=_table_envelope(tables.shear, moment_shear, (sections + 1, 2), factors),
                deflection=_table_envelope(tables.deflection, slice(0, sections + 1),
                                           (sections + 1,), factors),
                reaction=_table_envelope(tables.reaction, slice(0, 2), (2,), factors),
                tables=tables,
            ))
        permanent = self.supports(1)
        lower = self.supports(0)
        upper = self.supports(2)
        negative = self.supports(-1)
        positive = self.supports(3)
        # The hinge correction enters every combination code, the variable-only codes -1 and 3
        # included; a code that takes no load (5) returns the correction alone, so subtracting
        # it leaves the variable parts, exactly so when there is no correction.
        correction = self.supports(CORRECTION_ONLY)

        def support(name: str) -> Envelope:
            corr = getattr(correction, name)
            return _envelope(getattr(permanent, name), getattr(lower, name),
                             getattr(upper, name), getattr(negative, name) - corr,
                             getattr(positive, name) - corr, factors)

        return Result(beam, sections, spans,
                      SupportEnvelope(positions, support("reaction"), support("moment"),
                                      support("settlement")))


def analyse(beam: Beam) -> Result:
    """Checks the beam (InputError at the first broken rule) and returns the envelopes of every
    section of every span and of every support, with the factored bounds of each set of partial
    factors of the beam."""
    return Model(beam).envelopes()
