"""Envelope diagrams along the whole beam with matplotlib.

matplotlib is imported only when a diagram is drawn, and only its object-oriented part: the
figure is a ``matplotlib.figure.Figure`` that belongs to no pyplot window, so drawing works on a
machine without a display (``fig.savefig("beam.png")`` renders with Agg) and leaves the caller's
pyplot state alone. Pass ``axes`` (three Axes) to draw into a figure of your own.

As in the diagrams of the kelvo command, moments are drawn sagging (positive) upward and
deflections (positive downward) downward, as the beam bends; shears with positive values upward.
"""

from __future__ import annotations

from typing import Optional, Sequence

import numpy as np

__all__ = ["plot"]

_BAND = "#9ecae1"
_PERMANENT = "#08306b"
_FACTORED = "#cb181d"


def _unit_label(units, quantity: str) -> str:
    if not units:
        return ""
    length = units.get("length")
    force = units.get("force")
    text = {
        "moment": f"{force}·{length}" if force and length else None,
        "shear": force,
        "deflection": length,
    }[quantity]
    return f" [{text}]" if text else ""


def _along(span, values: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """Abscissae along the beam and values, with the two sides of each section one after the
    other for moments and shears, so that a jump at a force or a couple is drawn upright."""
    x = span.start + span.x
    if values.ndim == 2:
        return np.repeat(x, 2), values.reshape(-1)
    return x, values


def plot(result, *, factored: Optional[str] = None, axes: Optional[Sequence] = None,
         figsize=(10.0, 8.0), dpi: float = 100.0):
    """Draws the moment, shear and deflection envelopes of ``result`` (from ``kelvo.analyse``)
    and returns the figure. ``factored`` names a set of partial factors of the beam whose
    factored bounds are drawn as dashed lines."""
    beam = result.beam
    if factored is not None and factored not in beam.factors:
        names = ", ".join(sorted(beam.factors)) or "none"
        raise KeyError(f"the beam has no factors named {factored!r} (it has: {names})")
    if axes is None:
        from matplotlib.figure import Figure

        figure = Figure(figsize=figsize, dpi=dpi, constrained_layout=True)
        axes = figure.subplots(3, 1, sharex=True)
    else:
        if len(axes) != 3:
            raise ValueError("axes: give three Axes (moment, shear, deflection)")
        figure = axes[0].figure
    quantities = (("moment", "Bending moment"), ("shear", "Shear force"),
                  ("deflection", "Deflection"))
    positions = result.supports.position
    for ax, (quantity, label) in zip(axes, quantities):
        for index, span in enumerate(result.spans):
            envelope = getattr(span, quantity)
            x, lower = _along(span, envelope.lower)
            _, upper = _along(span, envelope.upper)
            _, permanent = _along(span, envelope.permanent)
            first = index == 0
            ax.fill_between(x, lower, upper, color=_BAND, linewidth=0.0,
                            label="variable range" if first else None)
            ax.plot(x, lower, color=_BAND, linewidth=0.8)
            ax.plot(x, upper, color=_BAND, linewidth=0.8)
            ax.plot(x, permanent, color=_PERMANENT, linewidth=1.5,
                    label="permanent" if first else None)
            if factored is not None:
                bounds = envelope.factored[factored]
                _, low = _along(span, bounds.lower)
                _, high = _along(span, bounds.upper)
                ax.plot(x, low, color=_FACTORED, linewidth=1.0, linestyle="--",
                        label=f"{factored} bounds" if first else None)
                ax.plot(x, high, color=_FACTORED, linewidth=1.0, linestyle="--")
        ax.axhline(0.0, color="black", linewidth=0.8)
        for position in positions:
            ax.axvline(position, color="grey", linewidth=0.6, linestyle=":")
        ax.plot(positions, np.zeros_like(positions), linestyle="none", marker="^",
                color="black", markersize=7, clip_on=False)
        ax.set_ylabel(label + _unit_label(beam.units, quantity))
        ax.grid(True, linewidth=0.3, alpha=0.6)
        if quantity == "deflection" and not ax.yaxis_inverted():
            ax.invert_yaxis()
    axes[0].legend(loc="best", fontsize="small")
    length_unit = (beam.units or {}).get("length")
    axes[-1].set_xlabel("Position along the beam" + (f" [{length_unit}]" if length_unit else ""))
    axes[-1].set_xlim(positions[0], positions[-1])
    if beam.title:
        axes[0].set_title(beam.title)
    return figure
