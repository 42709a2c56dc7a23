"""The input error of the package and the number format of messages."""

from __future__ import annotations

import decimal
import math
from typing import Optional

__all__ = ["InputError", "format_number"]


class InputError(ValueError):
    """A beam, or a beam file, breaks a rule. ``item`` names the field the way a beam file writes
    it (``"loads[3].position"``, lists counted from 0; empty for the file as a whole), ``rule``
    says what the value breaks; the message is ``"item: rule"``, preceded by ``"source: "`` for
    a file (``source`` is the file's name, with line and column for a syntax error). The item,
    the rule and the source are the library's, as the ``kelvo`` command prints them."""

    def __init__(self, item: str, rule: str, source: Optional[str] = None):
        parts = [part for part in (source, item) if part] + [rule]
        super().__init__(": ".join(parts))
        self.item = item
        self.rule = rule
        self.source = source


def format_number(value: float) -> str:
    """The shortest decimal text that reads back as the same double, written in fixed notation
    or in scientific notation (``1e+12``, ``2.5e-07``), whichever is shorter, fixed on a tie:
    ``6``, ``7.5``, ``0.001``, ``1e-04``."""
    value = float(value)
    negative = math.copysign(1.0, value) < 0.0
    sign = "-" if negative else ""
    if math.isnan(value):
        return sign + "nan"
    if math.isinf(value):
        return sign + "inf"
    if value == 0.0:
        return sign + "0"
    # repr gives the shortest digits that round-trip; only their layout is chosen here.
    _, digits, exponent = decimal.Decimal(repr(abs(value))).as_tuple()
    digits = list(digits)
    while len(digits) > 1 and digits[-1] == 0:
        digits.pop()
        exponent += 1
    text = "".join(str(d) for d in digits)
    k = len(text)
    if exponent >= 0:
        fixed = text + "0" * exponent
    elif -exponent < k:
        fixed = text[: k + exponent] + "." + text[k + exponent :]
    else:
        fixed = "0." + "0" * (-exponent - k) + text
    power = exponent + k - 1
    mantissa = text[0] + ("." + text[1:] if k > 1 else "")
    scientific = f"{mantissa}e{'-' if power < 0 else '+'}{abs(power):02d}"
    return sign + (fixed if len(fixed) <= len(scientific) else scientific)
