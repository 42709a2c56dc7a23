"""ctypes binding of the model's C interface (kelvo_model.h) in the shared library.

A ``Handle`` owns one model of the library: made from the text of a beam file or built from a
beam's fields, analysed, read into numpy arrays (by quantity, bound and location, or every table
in the call that analyses), freed when the handle is collected. The library checks every
argument and every rule; a refused beam raises ``InputError`` with the library's source, item
and rule, a refused call ``KelvoError``. The calls that do the work (reading a beam, its checks,
the analysis) release the interpreter lock, and the library keeps no state outside the handles,
so handles on different threads work in parallel.
"""

from __future__ import annotations

import ctypes
from typing import Optional

import numpy as np

from . import _fields, _native
from .errors import InputError

# Status codes, parts of an error, counts, quantities and bounds of kelvo_model.h.
OK, INPUT_ERROR, ARGUMENT_ERROR, NOT_ANALYSED, OUT_OF_MEMORY, INTERNAL_ERROR = range(6)
ERROR_MESSAGE, ERROR_SOURCE, ERROR_ITEM, ERROR_RULE = range(4)
SPANS, SUPPORTS, SECTIONS, LOADS, FACTOR_SETS, TRAFFIC_MODELS, ACTIONS = range(7)
ABSCISSA, MOMENT_LEFT, MOMENT_RIGHT, SHEAR_LEFT, SHEAR_RIGHT, DEFLECTION = range(6)
POSITION, REACTION, SUPPORT_MOMENT, SETTLEMENT = range(10, 14)
MOMENT, SHEAR = 20, 21  # quantities of the extremes over a span, with DEFLECTION
(PERMANENT, LOWER, UPPER, NEGATIVE_VARIABLE, POSITIVE_VARIABLE, FACTORED_LOWER,
 FACTORED_UPPER, NEGATIVE_TRAFFIC, POSITIVE_TRAFFIC) = range(9)
# What gives the factored bounds of a combination: the leading action, and for an envelope of
# combinations the governing one (its set of factors).
LEADING_LOWER, LEADING_UPPER, GOVERNING_LOWER, GOVERNING_UPPER = range(9, 13)
TRAFFIC_MIN, TRAFFIC_MAX = range(2)
(TRAFFIC_VALUE, TRAFFIC_COEXISTING, TRAFFIC_MODEL, TRAFFIC_POSITION,
 TRAFFIC_DIRECTION, TRAFFIC_ABSCISSA) = range(6)
ALL = -1
# Sides of an influence line at a position: the limits as the force comes from the left and from
# the right, and the force standing on the position.
LEFT_LIMIT, AT_POSITION, RIGHT_LIMIT = -1, 0, 1
# The bounds of the tables before the factored pairs of the sets: permanent, lower, upper, the
# negative and positive variable parts, the negative and positive traffic parts.
TABLE_PARTS = 7

_P = ctypes.c_void_p
_I = ctypes.c_int
_S = ctypes.c_char_p
_D = ctypes.c_void_p  # a double*: the address of a float64 numpy array

# name, result type, argument types: the functions of kelvo_model.h.
FUNCTIONS = [
    ("kelvo_model_create", _P, [_S, _I, _S]),
    ("kelvo_model_free", None, [_P]),
    ("kelvo_builder_create", _P, [_S]),
    ("kelvo_builder_text", _I, [_P, _S, _S, _S]),
    ("kelvo_builder_spans", _I, [_P, _I, _D, _D, _D]),
    ("kelvo_builder_supports", _I, [_P, _I, _D]),
    ("kelvo_builder_ends", _I, [_P, ctypes.c_double, ctypes.c_double]),
    ("kelvo_builder_loads", _I, [_P, _I, _D, _D, _D, _D, _D, _D, _D, _P]),
    ("kelvo_builder_hinges", _I, [_P, _I, _I, _D]),
    ("kelvo_builder_sections", _I, [_P, _I]),
    ("kelvo_builder_factor_set", _I, [_P, _S] + [ctypes.c_double] * 4),
    ("kelvo_builder_traffic", _I, [_P] + [ctypes.c_double] * 3),
    ("kelvo_builder_load_model", _I, [_P, _S, ctypes.c_double, _I, _S, _I, _D, _I, _D, _D, _D]),
    ("kelvo_builder_action", _I, [_P, _S, _I] + [ctypes.c_double] * 3),
    ("kelvo_builder_load_actions", _I, [_P, _I, _P]),
    ("kelvo_builder_traffic_action", _I, [_P, _S]),
    ("kelvo_builder_combination", _I, [_P, _S]),
    ("kelvo_builder_envelope", _I, [_P, _S]),
    ("kelvo_builder_beam", _I, [_P, _S]),
    ("kelvo_builder_finish", _I, [_P]),
    ("kelvo_analyse", _I, [_P]),
    ("kelvo_analyse_tables", _I, [_P, _D, _I]),
    ("kelvo_count", _I, [_P, _I]),
    ("kelvo_section_values", _I, [_P, _I, _I, _I, _I, _D, _I]),
    ("kelvo_support_values", _I, [_P, _I, _I, _I, _I, _D, _I]),
    ("kelvo_span_extremes", _I, [_P, _I, _I, _I, _I, _D, _I]),
    ("kelvo_traffic_values", _I, [_P, _I, _I, _I, _I, _D, _I]),
    ("kelvo_influence_line", _I, [_P, _I, _I, ctypes.c_double, _D, _I, _D]),
    ("kelvo_influence_side", _I, [_P, _I, _I, ctypes.c_double, _I, _D, _I, _D]),
    ("kelvo_influence_listing", _I, [_P, _I, _I, ctypes.c_double, _D, _I, _D, _I]),
    ("kelvo_section_table", _I, [_P, _I, _D, _I]),
    ("kelvo_support_table", _I, [_P, _I, _D, _I]),
    ("kelvo_extremes_table", _I, [_P, _I, _D, _I]),
    ("kelvo_traffic_table", _I, [_P, _I, _D, _I]),
    ("kelvo_factor_set_name", _I, [_P, _I, ctypes.c_char_p, _I]),
    ("kelvo_action_name", _I, [_P, _I, ctypes.c_char_p, _I]),
    ("kelvo_beam_text", _I, [_P, ctypes.c_char_p, _I]),
    ("kelvo_report", _I, [_P, _I, ctypes.c_char_p, _I]),
    ("kelvo_load_model_name", _I, [_P, _I, ctypes.c_char_p, _I]),
    ("kelvo_error_status", _I, [_P]),
    ("kelvo_error_text", _I, [_P, _I, ctypes.c_char_p, _I]),
]


# The calls that take long (reading a beam, the analysis, a report) release the interpreter
# lock, so other threads run meanwhile; the short ones (counts, single reads, texts) keep it:
# releasing and taking it back for a few microseconds of work would make threads queue for it. A table is read
# both ways: holding the lock when it is small, releasing it when it is large (_LARGE_TABLE).
_RELEASING = {"kelvo_model_create", "kelvo_builder_finish", "kelvo_analyse",
              "kelvo_analyse_tables", "kelvo_influence_line",
              "kelvo_influence_side", "kelvo_influence_listing",
              "kelvo_report", "kelvo_influence_report",
              "kelvo_section_table", "kelvo_support_table", "kelvo_extremes_table",
              "kelvo_traffic_table"}
_TABLES = {"kelvo_section_table", "kelvo_support_table", "kelvo_extremes_table",
           "kelvo_traffic_table"}
# Values from which a table is read with the lock released: about a millisecond of copying.
_LARGE_TABLE = 1 << 17


class _Functions:
    def __init__(self, path: str):
        releasing = ctypes.CDLL(path)
        holding = ctypes.PyDLL(path)
        for name, restype, argtypes in FUNCTIONS:
            function = getattr(releasing if name in _RELEASING else holding, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name[len("kelvo_"):], function)
            if name in _TABLES:
                # The same function keeping the lock, for the small tables.
                function = getattr(holding, name)
                function.restype = restype
                function.argtypes = argtypes
                setattr(self, name[len("kelvo_"):] + "_holding", function)


_functions: Optional[_Functions] = None


def functions() -> _Functions:
    global _functions
    if _functions is None:
        _functions = _Functions(_native.library().path)
    return _functions


def _text(call, *arguments) -> str:
    """A string the library writes into a buffer: asked for its length, then read whole."""
    length = call(*arguments, None, 0)
    if length < 0:
        return ""
    buffer = ctypes.create_string_buffer(length + 1)
    call(*arguments, buffer, length + 1)
    return buffer.raw[:length].decode("utf-8", errors="replace")


def table_sizes(spans: int, sections: int, sets: int,
                traffic: bool) -> tuple[int, int, int, int]:
    """The values of the section, support, extremes and traffic tables of every span and support
    of a beam (kelvo_analyse_tables; the traffic table 0 for a beam without traffic)."""
    bounds = TABLE_PARTS + 2 * sets
    points = spans * (sections + 1)
    return (points * (1 + 5 * bounds), (spans + 1) * (1 + 3 * bounds),
            12 * spans * (3 + 2 * sets),
            30 * points + 20 * (spans + 1) + 36 * spans if traffic else 0)


def traffic_parts(values: np.ndarray, spans: int,
                  sections: int) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """The three parts of a traffic table of `spans` spans, as views (see traffic_table)."""
    at_sections = 30 * spans * (sections + 1)
    at_supports = 20 * (spans + 1)
    return (values[:at_sections].reshape(3, 2, 5, spans, sections + 1),
            values[at_sections:at_sections + at_supports].reshape(2, 2, 5, spans + 1),
            values[at_sections + at_supports:at_sections + at_supports + 36 * spans]
            .reshape(3, 2, 6, spans))


class Handle:
    """One model of the library, made from the text (bytes or str) of a beam file."""

    def __init__(self, text, name: Optional[str] = None):
        """name: the beam's name in the messages (a file's name); without one, the messages
        name the field and the rule only."""
        self._f = functions()
        self._named = name is not None
        data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        if len(data) > 0x7FFFFFFF:
            raise InputError("", "the file is larger than the library can read", source=name)
        pointer = self._f.model_create(data, len(data),
                                       (name if name is not None else "beam").encode("utf-8"))
        if not pointer:
            raise MemoryError("the Kelvo library could not allocate a model")
        self._pointer = pointer
        status = self._f.error_status(pointer)
        if status != OK:
            raise self._error("kelvo_model_create", status)

    @classmethod
    def built(cls, fields, name: Optional[str] = None, finish: bool = True) -> "Handle":
        """A model built from the arrays of a beam's fields (``_fields.beam_fields``) with the
        library's builder, which checks them as its reader checks the same beam's text. Without
        ``finish`` the handle is left being built, for ``analyse_tables`` to check and analyse
        in one call."""
        self = cls.__new__(cls)
        f = self._f = functions()
        self._named = name is not None
        pointer = f.builder_create((name if name is not None else "beam").encode("utf-8"))
        if not pointer:
            raise MemoryError("the Kelvo library could not allocate a model")
        self._pointer = pointer
        check = self._check
        at = _fields.address
        check("kelvo_builder_beam", f.builder_beam(pointer, fields.packed))
        if fields.actions is not None:
            self._build_actions(fields.actions)
        if fields.traffic is not None:
            check("kelvo_builder_traffic", f.builder_traffic(pointer, *fields.traffic))
            if fields.actions is not None and fields.actions.traffic_action is not None:
                check("kelvo_builder_traffic_action",
                      f.builder_traffic_action(pointer, fields.actions.traffic_action))
        for m in fields.models:
            check("kelvo_builder_load_model", f.builder_load_model(
                pointer, m.name, m.lane, 1 if m.vehicle else 0, m.vehicle_name, len(m.axles),
                at(m.axles), len(m.spacing_min), at(m.spacing_min), at(m.spacing_max),
                at(m.spacing_step)))
        if finish:
            self.finish()
        return self

    def _build_actions(self, fields) -> None:
        """The builder calls of the actions, the loads' actions, the combinations and the
        envelopes (``_fields.ActionFields``)."""
        f, pointer, check = self._f, self._pointer, self._check
        for name, kind, psi0, psi1, psi2 in fields.actions:
            check("kelvo_builder_action", f.builder_action(pointer, name, kind, psi0, psi1, psi2))
        if fields.load_actions is not None:
            names = (ctypes.c_char_p * len(fields.load_actions))(*fields.load_actions)
            check("kelvo_builder_load_actions",
                  f.builder_load_actions(pointer, len(fields.load_actions), names))
        for json in fields.combinations:
            check("kelvo_builder_combination", f.builder_combination(pointer, json))
        for json in fields.envelopes:
            check("kelvo_builder_envelope", f.builder_envelope(pointer, json))

    def finish(self) -> None:
        """Checks the fields of a handle being built (kelvo_builder_finish)."""
        self._check("kelvo_builder_finish", self._f.builder_finish(self._pointer))

    def __del__(self):
        pointer = getattr(self, "_pointer", None)
        if pointer:
            self._pointer = None
            self._f.model_free(pointer)

    def error_part(self, part: int) -> str:
        return _text(self._f.error_text, self._pointer, part)

    def _error(self, function: str, status: int) -> Exception:
        if status == INPUT_ERROR:
            source = self.error_part(ERROR_SOURCE) if self._named else ""
            return InputError(self.error_part(ERROR_ITEM), self.error_part(ERROR_RULE),
                              source=source or None)
        if status == OUT_OF_MEMORY:
            return MemoryError(self.error_part(ERROR_MESSAGE))
        return _native.KelvoError(function, status, self.error_part(ERROR_MESSAGE))

    def _check(self, function: str, status: int) -> None:
        if status != OK:
            raise self._error(function, status)

    def analyse(self) -> None:
        self._check("kelvo_analyse", self._f.analyse(self._pointer))

    def analyse_tables(self, spans: int, sections: int, sets: int,
                       traffic: bool) -> np.ndarray:
        """The analysis and every table in one call that releases the interpreter lock once
        (kelvo_analyse_tables), finishing a handle that is being built first: the section,
        support and extremes tables and, with traffic, the traffic table, one after the other
        (``table_sizes`` gives their lengths), for a beam of these counts."""
        size = sum(table_sizes(spans, sections, sets, traffic))
        values = np.empty(size)
        self._check("kelvo_analyse_tables",
                    self._f.analyse_tables(self._pointer, values.ctypes.data, size))
        return values

    def count(self, what: int) -> int:
        value = self._f.count(self._pointer, what)
        if value < 0:
            self._check("kelvo_count", self._f.error_status(self._pointer))
        return value

    def section_values(self, quantity: int, bound: int, factor_set: int = 0,
                       span: int = ALL, size: Optional[int] = None) -> np.ndarray:
        if size is None:
            size = (self.count(SECTIONS) + 1) * (self.count(SPANS) if span == ALL else 1)
        values = np.empty(size)
        self._check("kelvo_section_values", self._f.section_values(
            self._pointer, quantity, bound, factor_set, span,
            values.ctypes.data, size))
        return values

    def support_values(self, quantity: int, bound: int, factor_set: int = 0,
                       support: int = ALL, size: Optional[int] = None) -> np.ndarray:
        if size is None:
            size = self.count(SUPPORTS) if support == ALL else 1
        values = np.empty(size)
        self._check("kelvo_support_values", self._f.support_values(
            self._pointer, quantity, bound, factor_set, support,
            values.ctypes.data, size))
        return values

    def span_extremes(self, quantity: int, bound: int, factor_set: int = 0) -> np.ndarray:
        """The extremes of every span over its whole length: shape (n, 4), each row the
        minimum, its abscissa, the maximum and its abscissa."""
        n = self.count(SPANS)
        values = np.empty(4 * n)
        self._check("kelvo_span_extremes", self._f.span_extremes(
            self._pointer, quantity, bound, factor_set, ALL, values.ctypes.data, 4 * n))
        return values.reshape(n, 4)

    def traffic_values(self, quantity: int, extreme: int, what: int,
                       location: int = ALL) -> np.ndarray:
        """One field of the traffic's minima or maxima, at the sections of every span (or one)
        or at every support (or one)."""
        if quantity in (REACTION, SUPPORT_MOMENT):
            size = self.count(SUPPORTS) if location == ALL else 1
        else:
            size = (self.count(SECTIONS) + 1) * (self.count(SPANS) if location == ALL else 1)
        values = np.empty(size)
        self._check("kelvo_traffic_values", self._f.traffic_values(
            self._pointer, quantity, extreme, what, location, values.ctypes.data, size))
        return values

    def _table(self, function: str, size: int, location: int) -> np.ndarray:
        values = np.empty(size)
        name = function[len("kelvo_"):] + ("" if size >= _LARGE_TABLE else "_holding")
        self._check(function, getattr(self._f, name)(self._pointer, location,
                                                      values.ctypes.data, size))
        return values

    def section_table(self, spans: int, sections: int, sets: int,
                      span: int = ALL) -> np.ndarray:
        """Every section value of every quantity and bound (kelvo_section_table): shape
        (1 + 5B, m, N+1) for m spans and B = 7 + 2 * sets bounds; plane 0 the abscissae, plane
        1 + (q - 1)B + b quantity q (MOMENT_LEFT..DEFLECTION) in bound b."""
        m = spans if span == ALL else 1
        planes = 1 + 5 * (TABLE_PARTS + 2 * sets)
        return self._table("kelvo_section_table", planes * m * (sections + 1),
                           span).reshape(planes, m, sections + 1)

    def support_table(self, spans: int, sets: int, support: int = ALL) -> np.ndarray:
        """Every support value of every quantity and bound (kelvo_support_table): shape
        (1 + 3B, m); plane 0 the positions, plane 1 + (q - REACTION)B + b quantity q."""
        m = spans + 1 if support == ALL else 1
        planes = 1 + 3 * (TABLE_PARTS + 2 * sets)
        return self._table("kelvo_support_table", planes * m, support).reshape(planes, m)

    def extremes_table(self, spans: int, sets: int, span: int = ALL) -> np.ndarray:
        """The extremes of every span (kelvo_extremes_table): shape (3, E, m, 4) for the
        quantities moment, shear, deflection and E = 3 + 2 * sets bounds (permanent, lower,
        upper, then each set's factored lower and upper); rows of minimum, its abscissa, maximum,
        its abscissa."""
        m = spans if span == ALL else 1
        bounds = 3 + 2 * sets
        return self._table("kelvo_extremes_table", 12 * bounds * m,
                           span).reshape(3, bounds, m, 4)

    def traffic_table(self, spans: int, sections: int,
                      span: int = ALL) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
        """The traffic's own results (kelvo_traffic_table) in its three parts: at the sections,
        shape (3, 2, 5, m, N+1) (moment, shear, deflection; min, max; the five fields); at the
        supports, shape (2, 2, 5, m+1) (reaction, support moment); over each span, shape
        (3, 2, 6, m) (the five fields and the abscissa)."""
        m = spans if span == ALL else 1
        values = self._table("kelvo_traffic_table", 30 * m * (sections + 1) + 56 * m + 20, span)
        return traffic_parts(values, m, sections)

    def influence_line(self, quantity: int, location: int, x: float,
                       positions, side: int = AT_POSITION) -> np.ndarray:
        """The value at each position on one side (kelvo_influence_side)."""
        where = np.ascontiguousarray(positions, dtype=np.float64).ravel()
        values = np.empty(where.size)
        self._check("kelvo_influence_side", self._f.influence_side(
            self._pointer, quantity, location, float(x), side, where.ctypes.data, where.size,
            values.ctypes.data))
        return values

    def influence_listing(self, quantity: int, location: int, x: float,
                          positions) -> np.ndarray:
        """The listing of the line (kelvo_influence_listing): rows of position, value and side
        (LEFT_LIMIT, AT_POSITION or RIGHT_LIMIT)."""
        where = np.ascontiguousarray(positions, dtype=np.float64).ravel()
        listing = np.empty((where.size + 2, 3))
        written = self._f.influence_listing(self._pointer, quantity, location, float(x),
                                            where.ctypes.data, where.size, listing.ctypes.data,
                                            where.size + 2)
        if written < 0:
            self._check("kelvo_influence_listing", self._f.error_status(self._pointer))
        return listing[:written]

    def factor_set_name(self, index: int) -> str:
        if not 0 <= index < self.count(FACTOR_SETS):
            raise IndexError(f"no set {index} of factors")
        return _text(self._f.factor_set_name, self._pointer, index)

    def action_name(self, index: int) -> str:
        if not 0 <= index < self.count(ACTIONS):
            raise IndexError(f"no action {index}")
        return _text(self._f.action_name, self._pointer, index)

    def beam_text(self) -> str:
        return _text(self._f.beam_text, self._pointer)
