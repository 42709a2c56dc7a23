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
                              "variable": 1.5}},
     "actions": [{"name": "imposed", "kind": "variable", "psi0": 0.7}, ...],  (optional; each
                                                      load then names one, "action": "imposed")
     "combinations": [{"name": "6.10b", "permanent": {"unfavourable": 1.35, "favourable": 1.0},
                       "leading": {"factor": 1.5},
                       "accompanying": {"factor": 1.5, "psi": "psi0"}}, ...],
     "envelopes": [{"name": "STR", "combinations": ["6.10a", "6.10b"]}]}

The library reads every beam file: the text goes to the reader of the ``kelvo`` command, which
applies every rule and gives its messages; a structured beam comes back from the library's
writer, whose text holds every field. Nothing here checks a beam.
"""

from __future__ import annotations

import json
import math
import numbers
import os
from typing import Optional, Union

from . import _fields, _model
from .errors import InputError, format_number
from .model import (EVERY_SPAN, FACTOR_FIELDS, FIXED, PERMANENT, PINNED, Action, Beam,
                    Combination, CombinationEnvelope, Ends, Factors, Hinges, LOAD_KINDS, Span)

__all__ = ["read_beam", "parse_beam", "write_beam", "beam_from_dict", "beam_to_dict",
           "beam_to_json", "beam_handle"]


# ---- Python objects to the JSON of a beam file ---------------------------------------------


def _end_to_json(end):
    if isinstance(end, str):
        return end
    return {"flexibility": end}


def _load_to_json(load):
    if not hasattr(load, "kind") or type(load).kind not in LOAD_KINDS:
        return load  # the reader names what it finds instead of a load
    data = {"kind": load.kind}
    for key, attribute in type(load).fields:
        data[key] = getattr(load, attribute)
    data["category"] = load.category
    if load.group is not None:
        data["group"] = load.group
    if load.action is not None:
        data["action"] = load.action
    return data


def _action_to_json(action):
    if not isinstance(action, Action):
        return action
    data = {"name": action.name, "kind": action.kind}
    if action.kind != PERMANENT:
        data.update(psi0=action.psi0, psi1=action.psi1, psi2=action.psi2)
    return data


def _listed(values, to_json):
    return [to_json(v) for v in values] if isinstance(values, (list, tuple)) else values


def beam_to_dict(beam: Beam) -> dict:
    """The JSON object of a beam file, field for field (the values as they are, unchecked)."""
    data: dict = {}
    if beam.title:
        data["title"] = beam.title
    if beam.units is not None:
        data["units"] = beam.units
    data["spans"] = [{"length": s.length, "E": s.E, "I": s.I} if isinstance(s, Span) else s
                     for s in beam.spans] if isinstance(beam.spans, (list, tuple)) else beam.spans
    if beam.supports is not None:
        data["supports"] = [{"flexibility": f} for f in beam.supports]
    ends = beam.ends
    data["ends"] = ({"left": _end_to_json(ends.left), "right": _end_to_json(ends.right)}
                    if isinstance(ends, Ends) else ends)
    if beam.actions:
        # Before the loads that name them, as the library's writer writes them.
        data["actions"] = _listed(beam.actions, _action_to_json)
    data["loads"] = ([_load_to_json(load) for load in beam.loads]
                     if isinstance(beam.loads, (list, tuple)) else beam.loads)
    hinges = beam.hinges
    if not isinstance(hinges, Hinges):
        data["hinges"] = hinges
    elif hinges.mode != "none":
        data["hinges"] = {"mode": hinges.mode, "coefficients": list(hinges.coefficients)}
    if beam.traffic is not None:
        data["traffic"] = beam.traffic
    data["sections"] = beam.sections
    if beam.factors:
        data["factors"] = (
            {name: _factors_to_json(f) if isinstance(f, Factors) else f
             for name, f in beam.factors.items()}
            if isinstance(beam.factors, dict) else beam.factors)
    for key in ("combinations", "envelopes"):
        if getattr(beam, key):
            data[key] = _listed(getattr(beam, key),
                                lambda c: c.to_dict()
                                if isinstance(c, (Combination, CombinationEnvelope)) else c)
    return data


def _factors_to_json(f: Factors) -> dict:
    data = {key: getattr(f, attribute) for key, attribute in FACTOR_FIELDS.items()}
    if f.traffic is not None:
        data["traffic"] = f.traffic
    return data


def _json_ready(value, item: str):
    """The value with numpy numbers as Python numbers; a number that JSON cannot hold (an
    infinity or NaN) raises InputError naming its field."""
    if isinstance(value, dict):
        return {key: _json_ready(v, f"{item}.{key}" if item else str(key))
                for key, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_json_ready(v, f"{item}[{i}]") for i, v in enumerate(value)]
    if isinstance(value, (str, bool)) or value is None:
        return value
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real):
        value = float(value)
        if not math.isfinite(value):
            raise InputError(item, f"{format_number(value)} is not a finite number (a beam file "
                                   "holds finite numbers only)")
        return value
    return _plain(value)


def _plain(value):
    """json.dumps's fallback for what it cannot write: numpy integers as ints, anything else as
    a string naming its type, which the reader names as the wrong value of its field."""
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real):
        return float(value)
    return f"<{type(value).__name__}>"


def _dumps(data, indent: Optional[int]) -> str:
    try:
        return json.dumps(data, indent=indent, allow_nan=False, default=_plain)
    except ValueError:
        # An infinity or a NaN somewhere: the walk names its field.
        return json.dumps(_json_ready(data, ""), indent=indent, allow_nan=False)


def beam_to_json(beam: Beam, indent: Optional[int] = 2) -> str:
    return _dumps(beam_to_dict(beam), indent) + "\n"


# ---- The library's reader and writer -------------------------------------------------------


def _beam_from_written(data: dict) -> Beam:
    """A Beam from the text of the library's writer, which holds every field."""
    loads = []
    for load in data["loads"]:
        cls = LOAD_KINDS[load["kind"]]
        made = cls(*(load[key] for key, _ in cls.fields), category=load["category"])
        made.group = load.get("group")
        made.action = load.get("action")
        loads.append(made)

    def end(value):
        return value if value in (FIXED, PINNED) else value["flexibility"]

    return Beam(
        spans=[Span(s["length"], s["E"], s["I"]) for s in data["spans"]],
        supports=[s["flexibility"] for s in data["supports"]] if "supports" in data else None,
        ends=Ends(end(data["ends"]["left"]), end(data["ends"]["right"])),
        loads=loads,
        hinges=Hinges(data["hinges"]["mode"], list(data["hinges"]["coefficients"])),
        sections=data["sections"],
        factors={name: Factors(*(f[key] for key in FACTOR_FIELDS), traffic=f.get("traffic"))
                 for name, f in data["factors"].items()},
        title=data["title"],
        units=dict(data["units"]) if "units" in data else None,
        traffic=data.get("traffic"),
        actions=[Action(a["name"], a["kind"], a.get("psi0", 1.0), a.get("psi1", 1.0),
                        a.get("psi2", 1.0)) for a in data.get("actions", [])],
        combinations=[Combination(c["name"], c.get("permanent"), c.get("factors"),
                                  c.get("leading"), c.get("accompanying"))
                      for c in data.get("combinations", [])],
        envelopes=[CombinationEnvelope(e["name"], list(e["combinations"]))
                   for e in data.get("envelopes", [])],
    )


def _handle(text, source: Optional[str]) -> "_model.Handle":
    return _model.Handle(text, source)


def beam_handle(beam: Beam, source: Optional[str] = None) -> "_model.Handle":
    """The library's model of a Python beam (InputError at the first broken rule): built from
    the beam's fields in arrays when they are of the types that a beam file holds, which the
    library checks as its reader checks the beam's text; from that text otherwise, so that the
    reader names a value of another type."""
    fields = _fields.beam_fields(beam)
    if fields is not None:
        return _model.Handle.built(fields, source)
    return _handle(beam_to_json(beam, indent=None), source)


def parse_beam(text: Union[str, bytes], source: str = "<string>") -> Beam:
    """A Beam from the text of a beam file; a syntax error names the source, line and column
    (``deck.json:3:14: ...``), a broken rule the source, the field and the rule."""
    return _beam_from_written(json.loads(_handle(text, source).beam_text()))


def beam_from_dict(data, source: Optional[str] = None) -> Beam:
    """A Beam from the parsed JSON of a beam file; raises InputError at the first broken rule
    (its message starts with ``source``, the file's name, when one is given)."""
    text = _dumps(data, None)
    return _beam_from_written(json.loads(_handle(text, source).beam_text()))


def read_beam(path: Union[str, os.PathLike]) -> Beam:
    """Reads a beam file."""
    path = os.fspath(path)
    try:
        with open(path, "rb") as file:
            raw = file.read(0x7FFFFFFF)
    except OSError as error:
        raise InputError("", f"cannot open beam file {path}: {error.strerror}") from None
    return parse_beam(raw, source=path)


def write_beam(beam: Beam, path: Union[str, os.PathLike]) -> None:
    """Writes a beam file as the library writes it; nothing is written when the beam breaks a
    rule."""
    text = beam_handle(beam).beam_text()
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
