"""A continuous beam described in Python: spans, supports, end restraints, loads, a plastic-hinge
setting, the number of sections, partial factors, and the actions of the loads with their
combinations.

Numbering follows the library: spans 1..n from left to right, supports 0..n, span i between
supports i-1 and i, positions measured from the left support of their span. Signs: loads, forces
and settlements positive downward; couples positive clockwise; moments positive when sagging;
shear the derivative of the moment; rotations positive counterclockwise; reactions positive
upward; span deflections positive downward. Units are the caller's and must be consistent.

These classes only describe a beam. ``Beam.to_dict()`` turns one into the JSON object of a beam
file; the library reads that object with the reader of the ``kelvo`` command, which applies every
rule and names the first field that breaks one (``Beam.check()``, ``kelvo.analyse``).
"""

from __future__ import annotations

import copy
from dataclasses import dataclass, field
from typing import ClassVar, Optional, Union

__all__ = [
    "PERMANENT",
    "VARIABLE",
    "FIXED",
    "PINNED",
    "EVERY_SPAN",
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
    "Action",
    "Combination",
    "CombinationEnvelope",
    "Beam",
]

PERMANENT = "permanent"
VARIABLE = "variable"
FIXED = "fixed"
PINNED = "pinned"
# The span of a uniform load that acts on every span.
EVERY_SPAN = "all"

End = Union[str, float]


@dataclass
class Span:
    """One span: its length, modulus of elasticity E and second moment of area I."""

    length: float
    E: float
    I: float  # noqa: E741 (the engineer's name)

    @property
    def stiffness(self) -> float:
        return self.E * self.I


@dataclass
class Ends:
    """The two end restraints: ``"fixed"``, ``"pinned"`` or a rotational flexibility >= 0."""

    left: End = PINNED
    right: End = PINNED


@dataclass
class _Load:
    category: str = field(default=PERMANENT, kw_only=True)
    group: Optional[str] = field(default=None, kw_only=True)
    # The name of the load's action (one of Beam.actions, of the load's category); None for none.
    action: Optional[str] = field(default=None, kw_only=True)

    kind: ClassVar[str] = ""
    # The fields of a beam file after "kind", in its order: (file name, attribute).
    fields: ClassVar[tuple[tuple[str, str], ...]] = ()


@dataclass
class Uniform(_Load):
    """A uniform intensity over the whole of a span; span ``"all"`` loads every span."""

    span: Union[int, str]
    value: float
    kind: ClassVar[str] = "uniform"
    fields: ClassVar = (("span", "span"), ("value", "value"))


@dataclass
class Point(_Load):
    """A force at ``position`` from the left support of its span."""

    span: int
    value: float
    position: float
    kind: ClassVar[str] = "point"
    fields: ClassVar = (("span", "span"), ("value", "value"), ("position", "position"))


@dataclass
class Couple(_Load):
    """A clockwise couple at ``position`` from the left support of its span."""

    span: int
    value: float
    position: float
    kind: ClassVar[str] = "couple"
    fields: ClassVar = (("span", "span"), ("value", "value"), ("position", "position"))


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
    fields: ClassVar = (("span", "span"), ("start", "start"), ("end", "end"),
                        ("position", "position"), ("length", "length"))


@dataclass
class Settlement(_Load):
    """An imposed settlement (downward) of support ``support`` (0..n)."""

    support: int
    value: float
    kind: ClassVar[str] = "settlement"
    fields: ClassVar = (("support", "support"), ("value", "value"))


LOAD_KINDS = {cls.kind: cls for cls in (Uniform, Point, Couple, Linear, Settlement)}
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
    traffic: Optional[float] = None  # the traffic's factor; None: the variable factor


@dataclass
class Action:
    """One action of the combinations: the loads that name it act together, as a permanent or a
    variable action (``kind``); a variable action's accompanying values take its combination
    factors psi0, psi1 and psi2 (0 to 1)."""

    name: str
    kind: str
    psi0: float = 1.0
    psi1: float = 1.0
    psi2: float = 1.0


@dataclass
class Combination:
    """A combination of the beam's actions, field for field as a beam file's "combinations"
    give it (None: the field is not given). ``permanent``: ``{"unfavourable": 1.35,
    "favourable": 1.0}``, with ``"actions": {name: {"unfavourable": ..., "favourable": ...}}``
    for actions of their own factors. The variable part in one of two forms: ``factors``, a fixed
    factor per variable action (``{"imposed": 1.6, "snow": 0.5}``, others 0); or ``leading`` and
    ``accompanying`` (``{"factor": 1.5}``, ``{"factor": 1.5, "psi": "psi0"}``): each variable
    action leads in turn, the worst kept."""

    name: str
    permanent: Optional[dict] = None
    factors: Optional[dict] = None
    leading: Optional[dict] = None
    accompanying: Optional[dict] = None

    def to_dict(self) -> dict:
        """The combination's object of a beam file."""
        data = {"name": self.name}
        for key in ("permanent", "factors", "leading", "accompanying"):
            if getattr(self, key) is not None:
                data[key] = getattr(self, key)
        return data


@dataclass
class CombinationEnvelope:
    """An envelope of combinations (a beam file's "envelopes"): the worst of the combinations
    it names."""

    name: str
    combinations: list[str] = field(default_factory=list)

    def to_dict(self) -> dict:
        return {"name": self.name, "combinations": list(self.combinations)}


# Names of the partial factors in a beam file.
FACTOR_FIELDS = {"permanentUnfavourable": "permanent_unfavourable",
                 "permanentFavourable": "permanent_favourable",
                 "variable": "variable"}
DEFAULT_SECTIONS = 12


@dataclass
class Beam:
    """A continuous beam with its loads and analysis settings."""

    spans: list[Span]
    supports: Optional[list[float]] = None  # vertical flexibility per support 0..n; None: rigid
    ends: Ends = field(default_factory=Ends)
    loads: list[Load] = field(default_factory=list)
    hinges: Hinges = field(default_factory=Hinges)
    sections: int = DEFAULT_SECTIONS  # intervals per span: sections 0..N
    factors: dict[str, Factors] = field(default_factory=dict)
    title: str = ""
    units: Optional[dict[str, str]] = None
    # Moving loads, as the beam file's "traffic" field writes them: {"models": [...], "step":
    # ..., "stretch": {...}, "action": ...}; the library reads and checks them.
    traffic: Optional[dict] = None
    # The actions of the loads (empty: the categories are the actions), the combinations of
    # them and the envelopes of combinations; each combination and envelope is a set of factored
    # bounds of the results, after the sets of `factors`.
    actions: list[Action] = field(default_factory=list)
    combinations: list[Combination] = field(default_factory=list)
    envelopes: list[CombinationEnvelope] = field(default_factory=list)

    def __post_init__(self):
        if isinstance(self.ends, (tuple, list)) and len(self.ends) == 2:
            self.ends = Ends(*self.ends)

    @property
    def span_count(self) -> int:
        return len(self.spans)

    def check(self) -> None:
        """Raises InputError at the first rule that the beam breaks (the library's reader
        decides, with the messages of the kelvo command)."""
        from .io import beam_handle

        beam_handle(self)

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
