"""Diagrams: rendered to PNG with Agg, not blank, and matplotlib left alone until asked for."""

import io
import os
import subprocess
import sys

import numpy as np
import pytest

import kelvo
from conftest import ROOT, example_paths

matplotlib = pytest.importorskip("matplotlib")


def rendered(figure, dpi=50):
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=dpi)
    buffer.seek(0)
    import matplotlib.image

    return matplotlib.image.imread(buffer, format="png")


def test_envelope_diagram_is_drawn():
    beam = kelvo.read_beam(example_paths()[0])
    figure = kelvo.plot(kelvo.analyse(beam), factored="ultimate", figsize=(8, 6))
    image = rendered(figure)
    assert image.shape[:2] == (300, 400)
    pixels = image[..., :3].reshape(-1, 3)
    drawn = np.any(pixels < 0.9, axis=1).mean()
    assert drawn > 0.02, "the diagram is almost blank"
    assert len(np.unique(np.round(pixels, 2), axis=0)) > 10
    moment_axes, _, deflection_axes = figure.axes
    assert not moment_axes.yaxis_inverted() and "kN·m" in moment_axes.get_ylabel()
    assert deflection_axes.yaxis_inverted() and "[m]" in deflection_axes.get_ylabel()
    labels = moment_axes.get_legend_handles_labels()[1]
    assert labels == ["variable range", "permanent", "ultimate bounds"]


def test_drawn_into_given_axes():
    from matplotlib.figure import Figure

    figure = Figure()
    axes = figure.subplots(3, 1)
    result = kelvo.analyse(kelvo.Beam(spans=[kelvo.Span(4.0, 1.0, 1.0)],
                                      loads=[kelvo.Point(1, 1.0, position=1.0)]))
    assert result.plot(axes=axes) is figure
    assert all(ax.lines and ax.collections for ax in axes)
    with pytest.raises(KeyError, match="no factors named 'uls'"):
        kelvo.plot(result, factored="uls")


def test_import_leaves_matplotlib_alone():
    code = ("import sys, kelvo\n"
            "assert 'matplotlib' not in sys.modules\n"
            "print('ok')\n")
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))
    env.pop("MPLBACKEND", None)
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    assert done.returncode == 0 and done.stdout == "ok\n", done.stderr
