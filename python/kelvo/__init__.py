"""Kelvo for Python: continuous beams analysed by the Kelvo library.

Describe a beam, analyse it, read its envelopes as numpy arrays and plot them::

    import kelvo

    beam = kelvo.Beam(
        spans=[kelvo.Span(6.0, E=3.0e7, I=0.004), kelvo.Span(8.0, E=3.0e7, I=0.004)],
        ends=("fixed", "pinned"),
        loads=[kelvo.Uniform("all", 12.0),
               kelvo.Point(2, 50.0, position=4.0, category="variable")],
        factors={"ultimate": kelvo.Factors(1.35, 1.0, 1.5)},
    )
    result = kelvo.analyse(beam)
    result.supports.moment.lower          # support moments, lower bound, supports 0..n
    result.spans[1].moment.upper[:, 1]    # span 2, moment just right of each section
    result.spans[1].extremes.moment.upper.maximum  # its largest moment, between sections too
    kelvo.plot(result, factored="ultimate").savefig("beam.png")

The package is a thin layer over the model's C interface in the shared library (kelvo_model.h):
the beam goes to the library as a beam file (the JSON format of the ``kelvo`` command), whose
reader applies every rule and raises ``kelvo.InputError`` with the command's message; the
library analyses it and the results come back as arrays. ``kelvo.read_beam`` and
``kelvo.write_beam`` read and write beam files through the same reader and writer. The
C functions of kelvo.h are in ``kelvo._native``.
"""

from .analysis import (BoundExtremes, Bounds, Envelope, Extremes, Model, Result, SpanEnvelope,
                       SpanExtremes, SupportEnvelope, TrafficEnvelope, TrafficExtremes,
                       TrafficResults, TrafficSpan, TrafficSpanBound, TrafficSpanExtreme,
                       TrafficSpanExtremes,
                       InfluenceLine, analyse, influence_line)
from .errors import InputError, format_number
from .io import beam_from_dict, beam_to_dict, parse_beam, read_beam, write_beam
from .model import (EVERY_SPAN, FIXED, PERMANENT, PINNED, VARIABLE, Action, Beam, Combination,
                    CombinationEnvelope, Couple, Ends, Factors, Hinges, Linear, Point, Settlement,
                    Span, Uniform)
from ._native import KelvoError, LibraryNotFoundError
# The module imports matplotlib only inside plot(); importing it here keeps the name kelvo.plot
# bound to the function.
from .plot import plot

__version__ = "1.0.0"

__all__ = [
    "Beam", "Span", "Ends", "Uniform", "Point", "Couple", "Linear", "Settlement", "Hinges",
    "Factors", "Action", "Combination", "CombinationEnvelope", "PERMANENT", "VARIABLE", "FIXED", "PINNED", "EVERY_SPAN", "analyse", "Model",
    "Result", "SpanEnvelope", "SupportEnvelope", "Envelope", "Bounds", "Extremes",
    "BoundExtremes", "SpanExtremes", "read_beam",
    "write_beam", "parse_beam", "beam_from_dict", "beam_to_dict", "plot", "InputError",
    "KelvoError", "LibraryNotFoundError", "format_number", "influence_line",
    "InfluenceLine", "TrafficEnvelope",
    "TrafficExtremes", "TrafficResults", "TrafficSpan", "TrafficSpanExtremes", "TrafficSpanBound",
    "TrafficSpanExtreme",
]
