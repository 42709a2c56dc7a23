"""Beam files: the JSON format shared with the ``kelvo`` command.

A file is one object::

    {"title": "...", "units": {"length": "m", "force": "kN"},
     "spans": [{"length": 6.0, "E": 3.0e7, "I": 0.004}, ...],
     "supports": [{"flexibility": 0.0}, ...],                  (optional, n+1 entries)
     "ends": {"left": "fixed", "right": {"flexibility": 1e-4}}, (optional, default pinned)
     "loads": [{"kind": "uniform", "span": "all", "value": 12.0, "category": "permanent"},
               {"kind": "point", "span": 2, "value": 50.0, "position": 4.0,
                "category": "variable", "group": "traffic"}, ...],
     "hinges": {"mode": "redistribution", "coefficients": [1.0, 0.85, 1.0]},
     "sections": 12,
     "factors": {"ultimate": {"permanentUnfavourable": 1.35, "permanentFavourable": 1.0,
                              "variable": 1.5}}}

Load kinds and their fields: uniform (span or "all", value), point and couple (span, value,
position), linear (span, start, end, position, length), settlement (support, value); every load
takes "category" ("permanent", the default, or "variable") and an optional "group".
"""

from __future__ import annotations

import json
import math
import os
from typing import Optional, Union

from .errors import InputError, describe, format_number
from .model import (EVERY_SPAN, FACTOR_FIELDS, FIXED, HINGE_MODES, MAX_LOADS, MAX_SPANS,
                    PERMANENT, PINNED, VARIABLE, Beam, Couple, Factors, Hinges, Linear, Point,
                    Settlement, Span, Uniform)

__all__ = ["read_beam", "parse_beam", "write_beam", "beam_from_dict", "beam_to_dict",
           "beam_to_json"]

_TOP_FIELDS = ("title", "units", "spans", "supports", "ends", "loads", "hinges", "sections",
               "factors")
# Larger files are refused before parsing; a beam file is a few kilobytes.
MAX_FILE_BYTES = 1 << 20
_FACTOR_FIELDS = FACTOR_FIELDS


# ---- Reading ---------------------------------------------------------------------------------
#
# The reader takes the fields in the order of the format and stops at the first one that is not
# of its form (a number where a number belongs, a whole number for span and support numbers, a
# known name); Beam.check() then applies the rules of the values. The messages are those of the
# kelvo command.


class _Rule(Exception):
    def __init__(self, path: str, rule: str):
        super().__init__(path, rule)
        self.path = path
        self.rule = rule


def _fail(path: str, rule: str):
    raise _Rule(path, rule)


def _join(path: str, key: str) -> str:
    return f"{path}.{key}" if path else key


def _object(value, path: str) -> dict:
    if not isinstance(value, dict):
        _fail(path, "expected an object, got " + describe(value))
    return value


def _array(value, path: str) -> list:
    if not isinstance(value, list):
        _fail(path, "expected an array, got " + describe(value))
    return value


def _keys(data: dict, path: str, known) -> None:
    for key in data:
        if key not in known:
            _fail(_join(path, key), f"unknown field (known here: {', '.join(known)})")


def _member(data: dict, path: str, key: str):
    if key not in data:
        _fail(_join(path, key), "missing")
    return data[key]


def _number_of(value, path: str) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        _fail(path, "expected a number, got " + describe(value))
    return float(value)


def _whole_of(value, path: str) -> int:
    v = _number_of(value, path)
    if not (-1e9 <= v <= 1e9) or math.trunc(v) != v:
        _fail(path, f"{format_number(v)} is not a whole number")
    return int(v)


def _string_of(value, path: str) -> str:
    if not isinstance(value, str):
        _fail(path, "expected a string, got " + describe(value))
    return value


def _flexibility_object(value, path: str) -> float:
    _object(value, path)
    _keys(value, path, ("flexibility",))
    return _number_of(_member(value, path, "flexibility"), path + ".flexibility")


def _end_of(value, path: str):
    if isinstance(value, str):
        if value in (FIXED, PINNED):
            return value
        _fail(path, f'"{value}" is not "fixed", "pinned" or {{"flexibility": e}}')
    if not isinstance(value, dict):
        _fail(path, 'expected "fixed", "pinned" or {"flexibility": e}, got ' + describe(value))
    return _flexibility_object(value, path)


def _span_of(load: dict, path: str, every_span_allowed: bool):
    span = _member(load, path, "span")
    if isinstance(span, str):
        if span != EVERY_SPAN:
            _fail(path + ".span", describe(span) + ' is not a span number or "all"')
        if not every_span_allowed:
            _fail(path + ".span", 'only a uniform load may act on "all" spans')
        return EVERY_SPAN
    s = _whole_of(span, path + ".span")
    if s == 0:
        _fail(path + ".span", 'spans are numbered from 1 (write "all" for every span)')
    return s


def _category_of(load: dict, path: str) -> str:
    if "category" not in load:
        return PERMANENT
    name = _string_of(load["category"], path + ".category")
    if name not in (PERMANENT, VARIABLE):
        _fail(path + ".category", f'"{name}" is not "permanent" or "variable"')
    return name


_COMMON = ("category", "group")


def _read_load(value, path: str):
    _object(value, path)
    kind = _string_of(_member(value, path, "kind"), path + ".kind")

    def number(key: str) -> float:
        return _number_of(_member(value, path, key), f"{path}.{key}")

    if kind == "uniform":
        _keys(value, path, ("kind", "span", "value") + _COMMON)
        load = Uniform(_span_of(value, path, True), number("value"))
    elif kind == "point":
        _keys(value, path, ("kind", "span", "value", "position") + _COMMON)
        load = Point(_span_of(value, path, False), number("value"), number("position"))
    elif kind == "couple":
        _keys(value, path, ("kind", "span", "value", "position") + _COMMON)
        load = Couple(_span_of(value, path, False), number("value"), number("position"))
    elif kind == "linear":
        _keys(value, path, ("kind", "span", "start", "end", "position", "length") + _COMMON)
        load = Linear(_span_of(value, path, False), number("start"), number("end"),
                      number("position"), number("length"))
    elif kind == "settlement":
        _keys(value, path, ("kind", "support", "value") + _COMMON)
        load = Settlement(_whole_of(_member(value, path, "support"), path + ".support"),
                          number("value"))
    else:
        _fail(path + ".kind", f'"{kind}" is not uniform, point, couple, linear or settlement')
    load.category = _category_of(value, path)
    if "group" in value:
        load.group = _string_of(value["group"], path + ".group")
        if not load.group:
            _fail(path + ".group", "a group needs a name")
    return load


def _read_hinges(value) -> Hinges:
    _object(value, "hinges")
    _keys(value, "hinges", ("mode", "coefficients"))
    mode = _string_of(_member(value, "hinges", "mode"), "hinges.mode")
    if mode not in HINGE_MODES:
        _fail("hinges.mode", f'"{mode}" is not "none", "redistribution" or "capacity"')
    coefficients = []
    if "coefficients" in value:
        given = _array(value["coefficients"], "hinges.coefficients")
        coefficients = [_number_of(c, f"hinges.coefficients[{i}]") for i, c in enumerate(given)]
    elif mode != "none":
        _fail("hinges.coefficients", "missing (one per support 0 to n)")
    return Hinges(mode, [] if mode == "none" else coefficients)


def _read_factors(value, path: str) -> Factors:
    _object(value, path)
    _keys(value, path, tuple(_FACTOR_FIELDS))
    numbers = {key: _number_of(_member(value, path, key), f"{path}.{key}")
               for key in _FACTOR_FIELDS}
    for key, factor in numbers.items():
        if not math.isfinite(factor) or factor < 0.0:
            _fail(f"{path}.{key}", f"{format_number(factor)} is not a finite factor of 0 or more")
    return Factors(**{_FACTOR_FIELDS[key]: factor for key, factor in numbers.items()})


def _read_document(document) -> Beam:
    if not isinstance(document, dict):
        _fail("", "a beam file holds one JSON object, got " + describe(document))
    _keys(document, "", _TOP_FIELDS)
    beam = Beam(spans=[])
    if "title" in document:
        beam.title = _string_of(document["title"], "title")
    if "units" in document:
        units = _object(document["units"], "units")
        _keys(units, "units", ("length", "force"))
        beam.units = {key: _string_of(units[key], f"units.{key}")
                      for key in ("length", "force") if key in units}
    spans = _array(_member(document, "", "spans"), "spans")
    for i, value in enumerate(spans[:MAX_SPANS + 1]):
        path = f"spans[{i}]"
        _object(value, path)
        _keys(value, path, ("length", "E", "I"))
        beam.spans.append(Span(*(_number_of(_member(value, path, key), f"{path}.{key}")
                                 for key in ("length", "E", "I"))))
    if len(spans) > MAX_SPANS:
        _fail("spans", f"a beam has 1 to {MAX_SPANS} spans, got {len(spans)}")
    if "supports" in document:
        supports = _array(document["supports"], "supports")
        beam.supports = [_flexibility_object(value, f"supports[{i}]")
                         for i, value in enumerate(supports)]
    if "ends" in document:
        ends = _object(document["ends"], "ends")
        _keys(ends, "ends", ("left", "right"))
        for side in ("left", "right"):
            if side in ends:
                setattr(beam.ends, side, _end_of(ends[side], f"ends.{side}"))
    if "loads" in document:
        loads = _array(document["loads"], "loads")
        if len(loads) > MAX_LOADS:
            _fail("loads", f"a beam carries at most {MAX_LOADS} loads, got {len(loads)}")
        beam.loads = [_read_load(value, f"loads[{i}]") for i, value in enumerate(loads)]
    if "hinges" in document:
        beam.hinges = _read_hinges(document["hinges"])
    if "sections" in document:
        beam.sections = _whole_of(document["sections"], "sections")
    if "factors" in document:
        sets = _object(document["factors"], "factors")
        beam.factors = {name: _read_factors(value, f"factors.{name}")
                        for name, value in sets.items()}
    return beam


def beam_from_dict(data, source: Optional[str] = None) -> Beam:
    """A Beam from the parsed JSON of a beam file; raises InputError at the first broken rule
    (its message starts with ``source``, the file's name, when one is given)."""
    try:
        beam = _read_document(data)
    except _Rule as error:
        raise InputError(error.path, error.rule, source=source) from None
    try:
        beam.check()
    except InputError as error:
        raise InputError(error.item, error.rule, source=source) from None
    return beam


class _Constant(ValueError):
    """NaN, Infinity or -Infinity: Python's decoder reads them, JSON has no such values."""


def _reject_constant(name: str):
    raise _Constant(name)


def _constant_offset(text: str) -> int:
    """The first N or I outside a string: where Python's decoder met NaN or Infinity, and
    where the command's lexer finds an invalid literal."""
    inside = False
    j = 0
    while j < len(text):
        c = text[j]
        if inside:
            if c == "\\":
                j += 1
            elif c == '"':
                inside = False
        elif c == '"':
            inside = True
        elif c in "NI":
            return j
        j += 1
    return len(text)


def _parse_float(text: str) -> float:
    value = float(text)
    if math.isinf(value):
        raise ValueError(f"number overflow parsing '{text}'")
    return value


def _parse_int(text: str) -> int:
    value = int(text)
    try:
        float(value)
    except OverflowError:
        raise ValueError(f"number overflow parsing '{text}'") from None
    return value


_NUMBER_START = "-0123456789"


def _number_end(text: str, i: int) -> tuple[int, bool]:
    """Scans a JSON number from i; returns the index of its last character, or of the character
    that breaks it (or the text's length at its end) and False."""
    n = len(text)

    def digits(j: int) -> int:
        while j < n and text[j].isdigit() and text[j].isascii():
            j += 1
        return j

    j = i
    if text[j] == "-":
        j += 1
    if j >= n or not (text[j].isascii() and text[j].isdigit()):
        return j, False
    j = j + 1 if text[j] == "0" else digits(j)
    if j < n and text[j] == ".":
        j += 1
        if j >= n or not (text[j].isascii() and text[j].isdigit()):
            return j, False
        j = digits(j)
    if j < n and text[j] in "eE":
        j += 1
        if j < n and text[j] in "+-":
            j += 1
        if j >= n or not (text[j].isascii() and text[j].isdigit()):
            return j, False
        j = digits(j)
    return j - 1, True


def _token_end(text: str, i: int) -> int:
    """Where a lexer that reads whole tokens stops on the token starting at i: the last
    character of a complete token, the character that breaks an invalid one, or the text's
    length at its end. The kelvo command's parser places its syntax errors there."""
    n = len(text)
    if i >= n:
        return n
    c = text[i]
    if c == '"':
        j = i + 1
        while j < n:
            if text[j] == "\\":
                j += 2
                continue
            if text[j] == '"' or ord(text[j]) < 0x20:
                return j
            j += 1
        return n
    if c in _NUMBER_START:
        return _number_end(text, i)[0]
    for word in ("true", "false", "null"):
        if c == word[0]:
            for k, expected in enumerate(word):
                if i + k >= n:
                    return n
                if text[i + k] != expected:
                    return i + k
            return i + len(word) - 1
    return i


def _error_offset(text: str, error: json.JSONDecodeError) -> int:
    """The offset of a syntax error as the kelvo command reports it: Python's decoder points
    at the start of the unexpected token (or, in a number, at the character where its own
    reading stopped); the command at the last character its lexer read."""
    p = error.pos
    if error.msg == "Invalid \\escape":
        return min(p + 1, len(text))  # the character after the backslash
    if error.msg == "Invalid \\uXXXX escape":
        # p is at the "u": the first of the four places that is not a hex digit.
        j = p + 1
        while j < min(p + 5, len(text)) and text[j] in "0123456789abcdefABCDEF":
            j += 1
        return j
    if error.msg.startswith("Invalid"):
        return p
    # A number that Python's decoder ended early ("1." or "1e"): the token starts before p.
    if p < len(text) and text[p] in ".eE":
        start = p
        while start > 0 and (text[start - 1] in "0123456789.eE+-"):
            start -= 1
        while start < p and text[start] not in _NUMBER_START:
            start += 1
        if start < p:
            end, _ = _number_end(text, start)
            if end >= p:
                return end
    return _token_end(text, p)


def _line_and_column(text: str, offset: int) -> tuple[int, int]:
    line = text.count("\n", 0, offset) + 1
    column = offset - (text.rfind("\n", 0, offset) + 1) + 1
    return line, column


def parse_beam(text: str, source: str = "<string>") -> Beam:
    """A Beam from the text of a beam file; a syntax error names the source, line and column
    (``deck.json:3:14: ...``), a broken rule the source, the field and the rule."""
    if len(text.encode("utf-8")) > MAX_FILE_BYTES:
        raise InputError("", "the file is larger than 1 MiB; a beam file is a few kilobytes",
                         source=source)
    try:
        data = json.loads(text, parse_constant=_reject_constant, parse_float=_parse_float,
                          parse_int=_parse_int)
    except json.JSONDecodeError as error:
        line, column = _line_and_column(text, _error_offset(text, error))
        raise InputError("", error.msg, source=f"{source}:{line}:{column}") from None
    except _Constant as error:
        line, column = _line_and_column(text, _constant_offset(text))
        raise InputError("", f"invalid literal {error}", source=f"{source}:{line}:{column}") \
            from None
    except ValueError as error:
        raise InputError("", str(error), source=source) from None
    return beam_from_dict(data, source=source)


def read_beam(path: Union[str, os.PathLike]) -> Beam:
    """Reads a beam file."""
    path = os.fspath(path)
    try:
        with open(path, "rb") as file:
            raw = file.read(MAX_FILE_BYTES + 1)
    except OSError as error:
        raise InputError("", f"cannot open beam file {path}: {error.strerror}") from None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        raise InputError("", f"byte {error.start} is not UTF-8 text", source=path) from None
    return parse_beam(text, source=path)


# ---- Writing ---------------------------------------------------------------------------------


def _number(value) -> Union[int, float]:
    if isinstance(value, int):
        return value
    value = float(value)
    if not math.isfinite(value):
        raise InputError("", f"{value} cannot be written to a beam file")
    return value


def _end_to_json(end):
    if end == FIXED or end == PINNED:
        return end
    return {"flexibility": _number(end)}


def _load_to_json(load) -> dict:
    data: dict = {"kind": load.kind}
    if isinstance(load, Settlement):
        data["support"] = int(load.support)
        data["value"] = _number(load.value)
    elif isinstance(load, Uniform):
        data["span"] = load.span if load.span == EVERY_SPAN else int(load.span)
        data["value"] = _number(load.value)
    elif isinstance(load, (Point, Couple)):
        data.update(span=int(load.span), value=_number(load.value),
                    position=_number(load.position))
    elif isinstance(load, Linear):
        data.update(span=int(load.span), start=_number(load.start), end=_number(load.end),
                    position=_number(load.position), length=_number(load.length))
    data["category"] = load.category
    if load.group:
        data["group"] = load.group
    return data


def beam_to_dict(beam: Beam) -> dict:
    """The JSON object of a beam file (checked first: only a valid beam is written)."""
    beam.check()
    data: dict = {}
    if beam.title:
        data["title"] = beam.title
    if beam.units is not None:
        data["units"] = dict(beam.units)
    data["spans"] = [{"length": _number(s.length), "E": _number(s.E), "I": _number(s.I)}
                     for s in beam.spans]
    if beam.supports is not None:
        data["supports"] = [{"flexibility": _number(f)} for f in beam.supports]
    data["ends"] = {"left": _end_to_json(beam.ends.left), "right": _end_to_json(beam.ends.right)}
    data["loads"] = [_load_to_json(load) for load in beam.loads]
    if beam.hinges.mode != "none":
        data["hinges"] = {"mode": beam.hinges.mode,
                          "coefficients": [_number(c) for c in beam.hinges.coefficients]}
    data["sections"] = int(beam.sections)
    if beam.factors:
        data["factors"] = {
            name: {key: _number(getattr(f, attribute)) for key, attribute in
                   _FACTOR_FIELDS.items()}
            for name, f in beam.factors.items()}
    return data


def beam_to_json(beam: Beam, indent: int = 2) -> str:
    return json.dumps(beam_to_dict(beam), indent=indent) + "\n"


def write_beam(beam: Beam, path: Union[str, os.PathLike]) -> None:
    """Writes a beam file; nothing is written when the beam breaks a rule."""
    text = beam_to_json(beam)
    path = os.fspath(path)
    # Written beside the target and renamed over it, so a failed write leaves no half file.
    partial = path + ".partial"
    try:
        with open(partial, "w", encoding="utf-8") as file:
            file.write(text)
        os.replace(partial, path)
    except BaseException:
        if os.path.exists(partial):
            os.remove(partial)
        raise
