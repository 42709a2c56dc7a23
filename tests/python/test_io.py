"""Beam files: every example survives a round trip, written files read back equal, the written
fields keep the values of the file, and a refused beam writes nothing."""

import json
import os

import pytest

import kelvo
from conftest import example_paths
from test_validation import BASE

DEFAULTS = {"ends": {"left": "pinned", "right": "pinned"}, "loads": [], "sections": 12}


def normalised(data):
    """A beam file with the defaults the reader fills in written out."""
    data = {**DEFAULTS, **json.loads(json.dumps(data))}
    data["ends"] = {**DEFAULTS["ends"], **data["ends"]}
    for load in data["loads"]:
        load.setdefault("category", "permanent")
    return data


@pytest.mark.parametrize("path", example_paths() + ["base"], ids=os.path.basename)
def test_round_trip(tmp_path, path):
    original = BASE if path == "base" else json.load(open(path))
    beam = kelvo.beam_from_dict(json.loads(json.dumps(original)))
    written = beam.to_dict()
    assert written == normalised(original)
    target = tmp_path / "beam.json"
    kelvo.write_beam(beam, target)
    again = kelvo.read_beam(target)
    assert again == beam
    # Numbers come back as the same doubles, so the analyses agree exactly.
    assert (kelvo.analyse(again).spans[-1].moment.upper ==
            kelvo.analyse(beam).spans[-1].moment.upper).all()


def test_python_beam_round_trip(tmp_path):
    beam = kelvo.Beam(
        title="Built in Python", units={"length": "m", "force": "kN"},
        spans=[kelvo.Span(5.0, 2.1e8, 8.36e-5), kelvo.Span(0.1 + 0.2, 2.1e8, 8.36e-5)],
        supports=[0.0, 1e-6, 0.0], ends=(1e-4, "fixed"),
        loads=[kelvo.Linear(2, 1.0, 3.0, position=0.1, length=0.2, category="variable"),
               kelvo.Settlement(0, 0.002), kelvo.Couple(1, 4.5, position=5.0)],
        hinges=kelvo.Hinges("capacity", [-1e5, -20.0, -1e5]), sections=5,
        factors={"uls": kelvo.Factors(1.35, 1.0, 1.5)})
    path = tmp_path / "python.json"
    kelvo.write_beam(beam, path)
    assert kelvo.read_beam(path) == beam
    text = path.read_text()
    # The writer's layout: one line for the ends, a flexibility as the reader takes it.
    assert '"ends": {"left": {"flexibility": 1e-04}, "right": "fixed"}' in text


def test_refused_beam_writes_nothing(tmp_path):
    beam = kelvo.Beam(spans=[kelvo.Span(6.0, 1.0, 1.0)],
                      loads=[kelvo.Point(1, 1.0, position=7.5)])
    path = tmp_path / "refused.json"
    with pytest.raises(kelvo.InputError, match="loads\\[0\\].position: 7.5 lies beyond"):
        kelvo.write_beam(beam, path)
    assert not path.exists()
