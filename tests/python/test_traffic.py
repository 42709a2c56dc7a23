"""Traffic from Python: the package reads it from the library, with the command's numbers, and
keeps it through read_beam and write_beam."""

import json
import os
import subprocess

import numpy as np
import pytest

import kelvo

from conftest import EXAMPLES

BRIDGE = os.path.join(EXAMPLES, "traffic", "bridge_deck_traffic.json")


def command_json(path):
    command = os.environ.get("KELVO_COMMAND")
    if not command:
        pytest.skip("KELVO_COMMAND is not set")
    out = subprocess.run([command, "analyse", path, "--format", "json"], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def test_traffic_envelopes_equal_the_command():
    beam = kelvo.read_beam(BRIDGE)
    assert beam.traffic["models"][0]["vehicle"]["axles"] == [35.0, 145.0, 145.0]
    assert beam.factors["ultimate"].traffic == 1.35
    result = kelvo.analyse(beam)
    report = command_json(BRIDGE)
    for s, span in enumerate(report["traffic"]["spans"]):
        for i, section in enumerate(span["sections"]):
            for name in ("moment", "shear", "deflection"):
                for extreme in ("min", "max"):
                    got = getattr(result.traffic[name], extreme)
                    want = section[name][extreme]
                    assert got.value[s, i] == want["value"]
                    assert got.coexisting[s, i] == want["coexisting"]
                    index = want["modelIndex"]
                    assert got.model[s, i] == (-1 if index is None else index)
                    assert result.model_name(got.model[s, i]) == want["model"]
                    if "position" in want:
                        assert got.position[s, i] == want["position"]
                        assert got.direction[s, i] == want["direction"]
    reaction = result.traffic["reaction"].max.value
    assert list(reaction) == [s["reaction"]["max"]["value"] for s in report["traffic"]["supports"]]
    # The bounds hold the traffic's part.
    middle = result.spans[1].moment
    still = kelvo.analyse(_without_traffic(beam)).spans[1].moment
    assert np.allclose(middle.upper[:, 1] - middle.positive_traffic[:, 1], still.upper[:, 1],
                       rtol=1e-12, atol=1e-9 * np.abs(still.upper).max())


def _without_traffic(beam):
    other = beam.copy()
    other.traffic = None
    return other


def test_influence_lines_and_the_round_trip(tmp_path):
    beam = kelvo.read_beam(BRIDGE)
    positions = np.linspace(0.0, 100.0, 11)
    # Equilibrium: the reactions under a unit force sum to 1 wherever it stands.
    reactions = sum(kelvo.influence_line(beam, "reaction", j, positions).values
                    for j in range(4))
    assert np.allclose(reactions, 1.0, rtol=0, atol=1e-12)
    beyond = kelvo.influence_line(beam, "reaction", 1, [-1.0, 101.0])
    assert list(beyond.values) == [0.0, 0.0]
    shear = kelvo.influence_line(beam, "shear-right", 2, positions, x=10.0, side="at")
    assert shear.values.shape == positions.shape
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.influence_line(beam, "deflection", 4, positions, x=1.0)
    assert refused.value.item == "location"
    path = tmp_path / "bridge.json"
    kelvo.write_beam(beam, path)
    again = kelvo.read_beam(path)
    assert again.traffic == beam.traffic
    assert again.factors["ultimate"].traffic == 1.35
    assert again.factors["serviceability"].traffic is None


def test_a_beam_without_traffic_has_none():
    beam = kelvo.Beam(spans=[kelvo.Span(6.0, E=3.0e7, I=0.004)],
                      loads=[kelvo.Uniform(1, 10.0)])
    result = kelvo.analyse(beam)
    assert result.traffic is None
    assert not result.spans[0].moment.positive_traffic.any()


def _in_millimetres(beam):
    """The beam with lengths in millimetres (EI times 1e9): its shear lines are the same
    numbers, its moment lines 1000 times larger."""
    other = beam.copy()
    other.spans = [kelvo.Span(s.length * 1000.0, s.E, s.I * 1e9) for s in beam.spans]
    return other


@pytest.mark.parametrize("unit", [1.0, 1000.0])
def test_a_shear_line_lists_both_limits_at_its_section(unit):
    beam = kelvo.read_beam(BRIDGE)
    if unit != 1.0:
        beam = _in_millimetres(beam)
    positions = np.linspace(0.0, 100.0 * unit, 16)  # 35 m is not among them
    line = kelvo.influence_line(beam, "shear-left", 2, positions, x=5.0 * unit)
    assert len(line.positions) == len(positions) + 2
    at = np.flatnonzero(line.sides != "at")
    assert list(line.sides[at]) == ["left", "right"]
    assert list(line.positions[at]) == [35.0 * unit, 35.0 * unit]
    left, right = line.values[at]
    # The jump of a shear line: the left limit minus the right limit is -1.
    assert left - right == pytest.approx(-1.0, abs=1e-12)
    # Equilibrium of the part left of the section: the reactions of supports 0 and 1 under the
    # force on the section, less the force itself when it comes from the left.
    on_the_left = sum(kelvo.influence_line(beam, "reaction", j, 35.0 * unit).values[0]
                      for j in range(2))
    assert right == pytest.approx(on_the_left, abs=1e-12)
    # A force a tiny part of the beam's length beside the section (1e-5 m in metres) is on one
    # side of it, and its value is that side's limit.
    near = kelvo.influence_line(beam, "shear-left", 2, [35.0 * unit - 1e-5 * unit,
                                                        35.0 * unit + 1e-5 * unit],
                                x=5.0 * unit, side="at").values
    assert near == pytest.approx([left, right], abs=1e-6)
    for side, limit in (("left", left), ("right", right)):
        one = kelvo.influence_line(beam, "shear-left", 2, 35.0 * unit, x=5.0 * unit, side=side)
        assert list(one.sides) == [side] and one.values[0] == limit
    # The line of a support value is continuous: one point per position.
    reaction = kelvo.influence_line(beam, "reaction", 1, positions)
    assert list(reaction.positions) == list(positions)
    assert set(reaction.sides) == {"at"}


def test_the_listing_equals_the_commands(tmp_path):
    command = os.environ.get("KELVO_COMMAND")
    if not command:
        pytest.skip("KELVO_COMMAND is not set")
    out = subprocess.run([command, "influence", BRIDGE, "shear-right:2@5", "--format", "json"],
                         check=True, capture_output=True, text=True).stdout
    listing = json.loads(out)
    beam = kelvo.read_beam(BRIDGE)
    line = kelvo.influence_line(beam, "shear-right", 2, listing["positions"], x=5.0)
    assert list(line.positions) == listing["positions"]
    assert list(line.values) == listing["values"]
    assert list(line.sides) == listing["sides"]


def test_an_unknown_side_is_refused():
    beam = kelvo.read_beam(BRIDGE)
    with pytest.raises(ValueError, match="'middle' is not one of left, at, right"):
        kelvo.influence_line(beam, "shear-left", 2, [35.0], x=5.0, side="middle")
